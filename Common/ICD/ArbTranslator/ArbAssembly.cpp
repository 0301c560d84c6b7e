// The statement list and the assembly of the GLSL program: main() around the
// statements, the option code, one declaration per symbol that needs one,
// the helper functions, and the binding tables the program state reads.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "Common/ICD/ArbTranslator/ArbTranslator.h"

namespace {

// The helper functions every program carries: a prototype above the
// declarations and a body after main. lit gives 1 for an exponent of 0
// itself: the ARB languages define 0 to the power 0 as 1, where GLSL's pow
// leaves it undefined and the code generator's power gives 0 for a zero base.
struct GlslFunction {
    const char* prototype;
    const char* body[11];
};
constexpr GlslFunction kFunctions[] = {
    {"vec4 lit(in vec4 s);",
     {"", "vec4 lit(in vec4 s)", "{", "  vec4 tmp, res;", "  tmp.xy = max(s.xy,vec2(0.0,0.0)).xy;",
      "  tmp.w  = clamp(s.w,-127.99,127.99);", "  res.xw = vec2(1.0,1.0);", "  res.y  = tmp.x;",
      "  res.z  = tmp.x>0.0?(tmp.w==0.0?1.0:pow(tmp.y,tmp.w)):0.0;", "  return res;", "}"}},
    {"vec4 exp2a(in float s);",
     {"", "vec4 exp2a(in float s)", "{", "  vec4 res;", "  res.w = 1.0;", "  res.z = exp2(s);", "  res.y = fract(s);",
      "  res.x = exp2(floor(s));", "  return res;", "}", nullptr}},
    {"vec4 log2a(in float s);",
     {"", "vec4 log2a(in float s)", "{", "  vec4 res;", "  res.w = 1.0;", "  res.z = log2(abs(s));",
      "  res.x = floor(res.z);", "  res.y = abs(s)/exp2(res.x);", "  return res;", "}", nullptr}},
};

// The fog options: the line that computes the fog factor and what it costs.
struct FogOption {
    bool ArbTranslator::*flag;
    const char* line;
    MINT32 instructions;
};
constexpr FogOption kFog[] = {
    {&ArbTranslator::fogExp, "__QelFog = exp(-gl_Fog.density * gl_FogFragCoord);", 3},
    {&ArbTranslator::fogExp2, "__QelFog = gl_Fog.density * gl_FogFragCoord;\n__QelFog = exp(-__QelFog * __QelFog);", 4},
    {&ArbTranslator::fogLinear, "__QelFog = (gl_Fog.end - gl_FogFragCoord) * gl_Fog.scale;", 2},
};

constexpr MINT32 kMaxParamArray = 9998;

}  // namespace

ArbStatus ArbTranslator::NewStatementList(ArbSemanticValue* result) {
    ArbStatementList* list = static_cast<ArbStatementList*>(pool.Allocate(sizeof(ArbStatementList)));
    if (list == nullptr) return ArbFatal;
    list->pool = &pool;
    list->head.next = list->head.prev = &list->head;
    list->head.text = nullptr;
    list->count = 0;
    result->slot[0].ptr = list;
    return ArbDone;
}

ArbStatus ArbTranslator::AppendStatement(ArbSemanticValue* result, const ArbSemanticValue* list,
                                         const ArbSemanticValue* item) {
    ArbStatementList* l = static_cast<ArbStatementList*>(list->slot[0].ptr);
    ArbStatement* node = static_cast<ArbStatement*>(l->pool->Allocate(sizeof(ArbStatement)));
    if (node == nullptr) return ArbFatal;
    node->location = item->loc;
    node->text = item->slot[0].text;
    node->next = &l->head;
    node->prev = l->head.prev;
    l->head.prev->next = node;
    l->head.prev = node;
    l->count += 1;
    result->slot[0].ptr = l;
    return ArbDone;
}

bool ArbTranslator::Front(ArbStatementList* list, const char* text) {
    ArbStatement* node = static_cast<ArbStatement*>(pool.Allocate(sizeof(ArbStatement)));
    const char* copy = pool.CopyText(text);
    if (node == nullptr || copy == nullptr) return false;
    *node = {list->head.next, &list->head, {}, copy};
    list->head.next->prev = node;
    list->head.next = node;
    list->count += 1;
    return true;
}

bool ArbTranslator::Back(ArbStatementList* list, const char* text) {
    ArbStatement* node = static_cast<ArbStatement*>(pool.Allocate(sizeof(ArbStatement)));
    const char* copy = pool.CopyText(text);
    if (node == nullptr || copy == nullptr) return false;
    *node = {&list->head, list->head.prev, {}, copy};
    list->head.prev->next = node;
    list->head.prev = node;
    list->count += 1;
    return true;
}

namespace {
// A line formatted into a buffer that holds any declaration the assembly
// writes (names are at most 255 characters).
struct Line {
    char text[600];
    explicit Line(const char* format, ...) R7V_PRINTF(2, 3) {
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
};
}  // namespace

// The declaration of one symbol, put in front of the lines so far.
ArbStatus ArbTranslator::DeclareSymbol(ArbStatementList* list, const ArbSymbol& symbol) {
    const char* bound = atoms.AtomText(symbol.binding);
    switch (symbol.kind) {
    case SymbolDeclared: return ArbFatal;
    case SymbolAttrib:
    case SymbolOutput:
    case SymbolAddress:
    case SymbolTemp:
    case SymbolAlias: return ArbDone;
    case SymbolParam: {
        // A PARAM array addressed through a register is a uniform array
        // whose elements the program state binds one by one.
        if (!symbol.isArray || symbol.relativeUse == 0) return ArbDone;
        const char* name = atoms.AtomText(symbol.nameAtom);
        if (name == nullptr || symbol.size > kMaxParamArray || symbol.elements == nullptr) return ArbFatal;
        if (!Front(list, Line("uniform vec4 %s[%d];", name, symbol.size).text)) return ArbFatal;
        ArbArray<const char*>* elements = MNew<ArbArray<const char*>>();
        if (elements == nullptr || !paramArrays.Push({name, elements})) {
            MDelete(elements);
            allocationFailed = true;
            return ArbFatal;
        }
        for (MINT32 atom : *symbol.elements) {
            const char* element = atoms.AtomText(atom);
            if (element == nullptr) return ArbFatal;
            if (!elements->Push(element)) {
                allocationFailed = true;
                return ArbFatal;
            }
            counts.parameters += 1;
        }
        return ArbDone;
    }
    case SymbolStateUniform:
    case SymbolLocalUniform:
    case SymbolEnvUniform:
        if (symbol.size != 1 || bound == nullptr) return ArbFatal;
        counts.parameters += 1;
        return Front(list, Line("uniform vec4 %s;", bound).text) ? ArbDone : ArbFatal;
    case SymbolConstant: {
        const char* name = atoms.AtomText(symbol.nameAtom);
        if (symbol.size != 1 || name == nullptr || bound == nullptr) return ArbFatal;
        if (!Front(list, Line("const vec4 %s = %s;", name, bound).text)) return ArbFatal;
        ArbConstant constant = {name, {symbol.value[0], symbol.value[1], symbol.value[2], symbol.value[3]}};
        if (!constants.Push(constant)) {
            allocationFailed = true;
            return ArbFatal;
        }
        return ArbDone;
    }
    case SymbolAttribBinding:
        if (symbol.size != 1 || bound == nullptr) return ArbFatal;
        counts.attributes += 1;
        if (!attribBindings.Push({bound, symbol.attribClass, symbol.attribIndex})) {
            allocationFailed = true;
            return ArbFatal;
        }
        return Front(list, Line("attribute vec4 %s;", bound).text) ? ArbDone : ArbFatal;
    case SymbolResultBinding:
        if (symbol.size != 1 || bound == nullptr) return ArbFatal;
        return Front(list, Line("varying vec4 %s;", bound).text) ? ArbDone : ArbFatal;
    case SymbolSampler: {
        const char* type = ArbSamplerType(static_cast<ArbTextureTarget>(symbol.attribIndex));
        if (symbol.size != 1 || bound == nullptr || type == nullptr) return ArbFatal;
        return Front(list, Line("uniform %s %s;", type, bound).text) ? ArbDone : ArbFatal;
    }
    }
    return ArbDone;
}

ArbStatus ArbTranslator::AssembleProgram(ArbSemanticValue* result, const ArbSemanticValue*,
                                         const ArbSemanticValue* statementSequence) {
    ArbStatementList* list = static_cast<ArbStatementList*>(statementSequence->slot[0].ptr);
    result->slot[0].ptr = list;
    programLocation = result->loc;
    statements = list;
    if (IsFragmentProgram() && !Front(list, "gl_FragColor.xyzw = vec4(0.0);")) return ArbFatal;
    if (!Front(list, "{") || !Front(list, "void main(void)") || !Front(list, "")) return ArbFatal;
    // A position-invariant program is transformed as the fixed-function
    // stage would and is clipped by the user planes in eye coordinates as
    // well; the eye-space vertex is the clip vertex that enables them.
    if (positionInvariant) {
        if (!Back(list, "gl_Position = ftransform();") ||
            !Back(list, "gl_ClipVertex = gl_ModelViewMatrix * gl_Vertex;"))
            return ArbFatal;
        counts.instructions += 4;
    }
    for (const FogOption& fog : kFog) {
        if (!(this->*fog.flag)) continue;
        if (!Back(list, "float __QelFog;") || !Back(list, fog.line) ||
            !Back(list, "__QelFog = clamp(__QelFog, 0.0, 1.0);") ||
            !Back(list, "gl_FragColor.xyz = mix(gl_Fog.color.xyz, gl_FragColor.xyz, __QelFog);")) {
            return ArbFatal;
        }
        counts.instructions += fog.instructions;
        counts.temporaries += 1;
        counts.attributes += 1;
        counts.parameters += 2;
        break;
    }
    if (!Back(list, "}")) return ArbFatal;
    for (const auto* node = symbols.First(); node != nullptr; node = symbols.Next(node)) {
        const ArbSymbol& symbol = node->value;
        if (!symbol.needsDeclaration || static_cast<MUINT32>(symbol.kind) > SymbolSampler) continue;
        const ArbStatus s = DeclareSymbol(list, symbol);
        if (s != ArbDone) return s;
    }
    for (const GlslFunction& f : kFunctions) {
        if (!Front(list, f.prototype)) return ArbFatal;
        for (const char* line : f.body) {
            if (line != nullptr && !Back(list, line)) return ArbFatal;
        }
    }
    MUINT32 lines = 0;
    for (const ArbStatement* s = list->head.next; s != &list->head; s = s->next) lines += s->text != nullptr;
    if (!sourceStrings.Reserve(sourceStrings.Size() + lines)) {
        allocationFailed = true;
        return ArbFatal;
    }
    for (const ArbStatement* s = list->head.next; s != &list->head; s = s->next) {
        if (s->text != nullptr) sourceStrings.Push(s->text);
    }
    return ArbDone;
}
