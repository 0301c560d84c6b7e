// Instruction translation: every ARB instruction becomes one GLSL statement
// from its template, followed by a clamp statement when it saturates.
//
// Template markers: $D the destination, $a $b $c the sources, $S the suffix
// that repeats the write mask on the vec4 value, $1 to $4 the components of
// an extended swizzle, $F the sampling function, $T the sampler, $Q the
// coordinate swizzle of the target.
#include <string.h>

#include "Common/ICD/ArbTranslator/ArbTranslator.h"

namespace {

enum OpGroup : MUINT8 {
    GroupVector,
    GroupScalar,
    GroupBinScalar,
    GroupBinary,
    GroupTernary,
    GroupSwizzle,
    GroupArl,
    GroupSample,
    GroupKill
};

struct StatementTemplate {
    OpGroup group;
    const char* text;
};

constexpr StatementTemplate kStatements[ArbOpCount] = {
    /* ABS */ {GroupVector, "$D = abs($a)$S;"},
    /* FLR */ {GroupVector, "$D = floor($a)$S;"},
    /* FRC */ {GroupVector, "$D = fract($a)$S;"},
    /* LIT */ {GroupVector, "$D = lit($a)$S;"},
    /* MOV */ {GroupVector, "$D = ($a)$S;"},
    /* COS */ {GroupScalar, "$D = vec4(cos($a))$S;"},
    /* EX2 */ {GroupScalar, "$D = vec4(exp2($a))$S;"},
    /* EXP */ {GroupScalar, "$D = exp2a($a)$S;"},
    /* LG2 */ {GroupScalar, "$D = vec4(log2($a))$S;"},
    /* LOG */ {GroupScalar, "$D = log2a($a)$S;"},
    /* RCP */ {GroupScalar, "$D = vec4(1.0/$a)$S;"},
    // Reciprocal square root of the absolute value, as ARB programs define it.
    /* RSQ */ {GroupScalar, "$D = vec4(inversesqrt(abs($a)))$S;"},
    /* SIN */ {GroupScalar, "$D = vec4(sin($a))$S;"},
    /* SCS */ {GroupScalar, "$D = vec4(cos($a), sin($a), 0.0, 0.0)$S;"},
    /* POW */ {GroupBinScalar, "$D = vec4(pow($a,$b))$S;"},
    /* ADD */ {GroupBinary, "$D = ($a + $b)$S;"},
    /* DP3 */ {GroupBinary, "$D = vec4(dot($a.xyz,$b.xyz))$S;"},
    /* DP4 */ {GroupBinary, "$D = vec4(dot($a,$b))$S;"},
    /* DPH */ {GroupBinary, "$D = vec4(dot(vec4($a.xyz,1.0),$b))$S;"},
    /* DST */ {GroupBinary, "$D = vec4(1.0,$a.y*$b.y,$a.z,$b.w)$S;"},
    /* MAX */ {GroupBinary, "$D = max($a,$b)$S;"},
    /* MIN */ {GroupBinary, "$D = min($a,$b)$S;"},
    /* MUL */ {GroupBinary, "$D = ($a * $b)$S;"},
    /* SGE */ {GroupBinary, "$D = vec4(greaterThanEqual($a,$b))$S;"},
    /* SLT */ {GroupBinary, "$D = vec4(lessThan($a,$b))$S;"},
    /* SUB */ {GroupBinary, "$D = ($a - $b)$S;"},
    /* XPD */ {GroupBinary, "$D = vec4(cross($a.xyz,$b.xyz),0.0)$S;"},
    /* CMP */ {GroupTernary, "$D = (vec4(lessThan($a, vec4(0.0)))*($b - $c) + $c)$S;"},
    /* LRP */ {GroupTernary, "$D = mix($c, $b, $a)$S;"},
    /* MAD */ {GroupTernary, "$D = ($a*$b + $c)$S;"},
    /* SWZ */ {GroupSwizzle, "$D = vec4($1,$2,$3,$4)$S;"},
    /* ARL */ {GroupArl, "$D = int(floor($a));"},
    /* TEX */ {GroupSample, "$D = $F($T, $a$Q)$S;"},
    /* TXP */ {GroupSample, "$D = $FProj($T, $a)$S;"},
    /* TXB */ {GroupSample, "$D = $F($T, $a$Q, $a.w)$S;"},
    /* KIL */ {GroupKill, "if(any(lessThan($a, vec4(0.0)))) discard;"},
};
static_assert(sizeof kStatements / sizeof kStatements[0] == ArbOpCount, "one template per opcode");

// Sampling by target: the function and the coordinate swizzle.
struct SampleTarget {
    const char* function;
    const char* coordinates;
    const char* samplerType;
};
constexpr SampleTarget kTargets[ArbTargetCount] = {
    {"texture1D", ".x", "sampler1D"},          {"texture2D", ".xy", "sampler2D"},
    {"texture3D", ".xyz", "sampler3D"},        {"textureCube", ".xyz", "samplerCube"},
    {"texture2DRect", ".xy", "sampler2DRect"}, {"shadow1D", ".xyz", "sampler1DShadow"},
    {"shadow2D", ".xyz", "sampler2DShadow"},   {"shadow2DRect", ".xyz", "sampler2DRectShadow"},
};
// A cube map divides by w itself; rectangle targets take no bias.
constexpr char kTxpCube[] = "$D = $F($T, $a$Q / $a.w)$S;";

struct Pieces {
    const char* text[128];  // indexed by marker character
};

// Writes the template with its markers replaced (or only measures it when
// out is null); gives the length.
size_t Expand(const char* tmpl, const Pieces& p, char* out) {
    size_t n = 0;
    for (const char* c = tmpl; *c != '\0'; ++c) {
        if (*c == '$' && c[1] != '\0') {
            const char* piece = p.text[static_cast<unsigned char>(*++c) & 127];
            const size_t k = piece != nullptr ? strlen(piece) : 0;
            if (out != nullptr && k != 0) memcpy(out + n, piece, k);
            n += k;
        } else {
            if (out != nullptr) out[n] = *c;
            ++n;
        }
    }
    return n;
}

}  // namespace

const char* ArbSamplerType(ArbTextureTarget target) {
    return static_cast<MUINT32>(target) < ArbTargetCount ? kTargets[target].samplerType : nullptr;
}

// Builds the statement of one instruction into result's text: the template,
// then "\n$D = clamp($D, 0.0, 1.0);" when it saturates; one pool allocation.
ArbStatus ArbTranslator::EmitStatement(ArbSemanticValue* result, const ArbSemanticValue* op,
                                       const ArbSemanticValue* dest, const ArbSemanticValue* const* sources,
                                       int sourceCount, const char* const* swizzle) {
    const MINT32 opcode = static_cast<MINT32>(op->slot[1].n);
    const StatementTemplate& statement = kStatements[opcode];
    Pieces p{};
    const char* tmpl = statement.text;
    static const char kSourceMarkers[] = "abc";
    for (int i = 0; i < sourceCount; ++i)
        p.text[static_cast<unsigned char>(kSourceMarkers[i])] = sources[i]->slot[0].text;
    for (int i = 0; swizzle != nullptr && i < 4; ++i) p.text['1' + i] = swizzle[i];
    bool saturate = false;
    if (dest != nullptr) {
        p.text['D'] = dest->slot[0].text;
        saturate = statement.group != GroupArl && op->slot[2].n != 0;
        // The suffix repeats the mask; the scalar outputs take one component.
        const char* reg = dest->slot[1].text;
        const char* mask = dest->slot[2].text != nullptr ? dest->slot[2].text : "";
        const char* dot = strchr(dest->slot[0].text, '.');
        p.text['S'] = dot != nullptr ? dot : "";
        if (strcmp(reg, "gl_PointSize") == 0 || strcmp(reg, "gl_FogFragCoord") == 0) p.text['S'] = ".x";
        if (strcmp(reg, "gl_FragDepth") == 0) {
            if (mask[0] != '\0' && strchr(mask, 'z') == nullptr) {
                result->slot[0].text = nullptr;  // the write reaches no component of the depth
                return ArbDone;
            }
            p.text['S'] = ".z";
        }
    }
    if (statement.group == GroupSample) {
        const ArbSemanticValue* texture = sources[1];
        const MINT32 target = static_cast<MINT32>(texture->slot[4].n);
        if (static_cast<MUINT32>(target) >= ArbTargetCount) return ArbFatal;
        p.text['F'] = kTargets[target].function;
        p.text['Q'] = kTargets[target].coordinates;
        p.text['T'] = texture->slot[0].text;
        if (opcode == ArbOpTXP && target == ArbTargetCube) tmpl = kTxpCube;
        if (opcode == ArbOpTXB && (target == ArbTargetRect || target == ArbTargetShadowRect)) {
            tmpl = kStatements[ArbOpTEX].text;
        }
    }
    static const char kClamp[] = "\n$D = clamp($D, 0.0, 1.0);";
    const size_t main = Expand(tmpl, p, nullptr);
    const size_t clamp = saturate ? Expand(kClamp, p, nullptr) : 0;
    char* text = static_cast<char*>(pool.Allocate(main + clamp + 1));
    if (text == nullptr) return ArbFatal;
    Expand(tmpl, p, text);
    if (saturate) Expand(kClamp, p, text + main);
    text[main + clamp] = '\0';
    result->slot[0].text = text;
    if (statement.group == GroupSample) {
        counts.texInstructions += 1;
        counts.texIndirections += 1;
    } else {
        counts.instructions += 1;
    }
    return ArbDone;
}

namespace {
bool InGroup(const ArbSemanticValue* op, OpGroup group) {
    const MINT32 opcode = static_cast<MINT32>(op->slot[1].n);
    return opcode >= 0 && opcode < ArbOpCount && kStatements[opcode].group == group;
}
}  // namespace

ArbStatus ArbTranslator::EmitVectorOp(ArbSemanticValue* result, const ArbSemanticValue* op,
                                      const ArbSemanticValue* dest, const ArbSemanticValue* a) {
    if (!InGroup(op, GroupVector)) return ArbFatal;
    return EmitStatement(result, op, dest, &a, 1, nullptr);
}

ArbStatus ArbTranslator::EmitScalarOp(ArbSemanticValue* result, const ArbSemanticValue* op,
                                      const ArbSemanticValue* dest, const ArbSemanticValue* a) {
    if (!InGroup(op, GroupScalar)) return ArbFatal;
    return EmitStatement(result, op, dest, &a, 1, nullptr);
}

ArbStatus ArbTranslator::EmitBinScalarOp(ArbSemanticValue* result, const ArbSemanticValue* op,
                                         const ArbSemanticValue* dest, const ArbSemanticValue* a,
                                         const ArbSemanticValue* b) {
    if (!InGroup(op, GroupBinScalar)) return ArbFatal;
    const ArbSemanticValue* sources[] = {a, b};
    return EmitStatement(result, op, dest, sources, 2, nullptr);
}

ArbStatus ArbTranslator::EmitBinOp(ArbSemanticValue* result, const ArbSemanticValue* op, const ArbSemanticValue* dest,
                                   const ArbSemanticValue* a, const ArbSemanticValue* b) {
    if (!InGroup(op, GroupBinary)) return ArbFatal;
    const ArbSemanticValue* sources[] = {a, b};
    return EmitStatement(result, op, dest, sources, 2, nullptr);
}

ArbStatus ArbTranslator::EmitTriOp(ArbSemanticValue* result, const ArbSemanticValue* op, const ArbSemanticValue* dest,
                                   const ArbSemanticValue* a, const ArbSemanticValue* b, const ArbSemanticValue* c) {
    if (!InGroup(op, GroupTernary)) return ArbFatal;
    const ArbSemanticValue* sources[] = {a, b, c};
    return EmitStatement(result, op, dest, sources, 3, nullptr);
}

// SWZ: each component is its sign and either a constant or a component of
// the plain source register.
ArbStatus ArbTranslator::EmitSwizzle(ArbSemanticValue* result, const ArbSemanticValue* op, const ArbSemanticValue* dest,
                                     const ArbSemanticValue* source, const ArbSemanticValue* swizzle) {
    const char* components[4] = {};
    const ArbValueList* list = static_cast<const ArbValueList*>(swizzle->slot[0].ptr);
    const ArbValueNode* node = list->head;
    for (int i = 0; i < 4 && node != nullptr; ++i, node = node->next) {
        const char* sign = node->value.slot[1].text;
        const char* c = node->value.slot[3].text;
        const bool constant = c[0] == '0' || c[0] == '1';
        const size_t n = strlen(sign) + (constant ? 0 : strlen(source->slot[0].text) + 1) + strlen(c) + 1;
        char* text = static_cast<char*>(pool.Allocate(n));
        if (text == nullptr) return ArbFatal;
        strcpy(text, sign);
        if (!constant) {
            strcat(text, source->slot[0].text);
            strcat(text, ".");
        }
        strcat(text, c);
        components[i] = text;
    }
    ArbSemanticValue swz = *op;
    swz.slot[1].n = ArbOpSWZ;
    return EmitStatement(result, &swz, dest, nullptr, 0, components);
}

ArbStatus ArbTranslator::EmitArl(ArbSemanticValue* result, const ArbSemanticValue* op, const ArbSemanticValue* dest,
                                 const ArbSemanticValue* a) {
    ArbSemanticValue arl = *op;
    arl.slot[1].n = ArbOpARL;
    arl.slot[2].n = 0;
    return EmitStatement(result, &arl, dest, &a, 1, nullptr);
}

ArbStatus ArbTranslator::EmitKill(ArbSemanticValue* result, const ArbSemanticValue* op, const ArbSemanticValue* a) {
    if (!InGroup(op, GroupKill)) return ArbFatal;
    return EmitStatement(result, op, nullptr, &a, 1, nullptr);
}

// TEX, TXP, TXB. A texture unit is sampled with one target only; the first
// use records the unit for the sampler declarations.
ArbStatus ArbTranslator::EmitSample(ArbSemanticValue* result, const ArbSemanticValue* op, const ArbSemanticValue* dest,
                                    const ArbSemanticValue* a, const ArbSemanticValue* texture) {
    if (!InGroup(op, GroupSample)) return ArbFatal;
    const MINT32 unit = static_cast<MINT32>(texture->slot[3].n);
    const MINT32 target = static_cast<MINT32>(texture->slot[4].n);
    if (static_cast<MUINT32>(target) >= ArbTargetCount) return ArbFatal;
    TextureUnitUse* use = nullptr;
    bool inserted = false;
    const TextureUnitUse fresh = {texture->slot[0].text, unit, static_cast<ArbTextureTarget>(target)};
    if (!textureUnits.Insert(unit, fresh, &use, &inserted)) {
        allocationFailed = true;
        return ArbFatal;
    }
    if (!inserted && use->target != target) {
        ReportError(&texture->loc, "Texture unit cannot be sampled with more than one texture targets", nullptr,
                    nullptr);
        return ArbReported;
    }
    const ArbSemanticValue* sources[] = {a, texture};
    return EmitStatement(result, op, dest, sources, 1, nullptr);
}
