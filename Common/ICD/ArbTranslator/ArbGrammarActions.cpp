// Action bodies that both grammars share, and the parsers' message hooks.
// Each helper runs its operations in order and stops at the first status
// that is not 0; the action then applies the status as ARB_TRY does.
#include "Common/ICD/ArbTranslator/ArbParserSupport.h"

#include <stdio.h>

#define ARB_STEP(call)                            \
    do {                                          \
        const ArbStatus arbStep_ = (call);        \
        if (arbStep_ != ArbDone) return arbStep_; \
    } while (0)

namespace {
ArbSemanticValue TextValue(const char* text) {
    ArbSemanticValue v{};
    v.slot[0].text = text;
    return v;
}

// A value that spans first .. last, for an operand built inside an action.
ArbSemanticValue SpanValue(const ArbSourceLocation& first, const ArbSourceLocation& last) {
    ArbSemanticValue v{};
    v.loc = {first.firstLine, first.firstColumn, first.firstChar, last.lastLine, last.lastColumn, last.lastChar};
    return v;
}
}  // namespace

const ArbSemanticValue kArbEmptyText = TextValue("");
const ArbSemanticValue kArbXText = TextValue("x");

void ArbRuleLocation(ArbSourceLocation* current, const ArbSourceLocation* rhs, int n, ArbSemanticValue* result) {
    if (n > 0) {
        *current = {rhs[1].firstLine, rhs[1].firstColumn, rhs[1].firstChar,
                    rhs[n].lastLine,  rhs[n].lastColumn,  rhs[n].lastChar};
    } else {
        *current = {rhs[0].lastLine, rhs[0].lastColumn, rhs[0].lastChar,
                    rhs[0].lastLine, rhs[0].lastColumn, rhs[0].lastChar};
        for (ArbSlot& s : result->slot) s.n = 0;
    }
    result->loc = *current;
}

void ArbParserMessage(ArbTranslator* T, const ArbSourceLocation* at, const char* message) {
    T->ReportError(at, message, T->ScannerText(), nullptr);
}

// "syntax error, unexpected X", with ", expecting A or B ..." for one to four
// expected tokens. Built in a 128-byte buffer, or a heap buffer twice the
// size when longer; without one, the plain "syntax error" and no memory.
int ArbReportSyntaxError(ArbTranslator* T, const ArbSourceLocation* at, const char* unexpected,
                         const char* const* expected, int expectedCount) {
    size_t need = sizeof "syntax error, unexpected " + strlen(unexpected);
    for (int i = 0; i < expectedCount; ++i) need += strlen(", expecting ") + strlen(expected[i]);
    char local[128];
    char* message = local;
    if (need > sizeof local) {
        message = g_poAllocator != nullptr ? static_cast<char*>(g_poAllocator->Alloc(static_cast<MUINT32>(2 * need)))
                                           : nullptr;
        if (message == nullptr) {
            ArbParserMessage(T, at, "syntax error");
            return 2;
        }
    }
    int n = snprintf(message, need, "syntax error, unexpected %s", unexpected);
    for (int i = 0; i < expectedCount; ++i) {
        n +=
            snprintf(message + n, need - static_cast<size_t>(n), "%s%s", i == 0 ? ", expecting " : " or ", expected[i]);
    }
    ArbParserMessage(T, at, message);
    if (message != local) g_poAllocator->Free(message);
    return 0;
}

ArbStatus ArbActSampler(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* unit,
                        const ArbSemanticValue* target) {
    const MINT32 u = ARB_INT(*unit);
    const MINT32 t = static_cast<MINT32>(target->slot[4].n);
    ARB_STEP(T->SetSamplerName(r, u, &t, kArbSamplerName, u));
    return T->DeclareSampler(r, 0);
}

ArbStatus ArbActNamedSource(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* sign,
                            const ArbSemanticValue* name, const ArbSemanticValue* suffix) {
    ArbSemanticValue reg = SpanValue(name->loc, name->loc);
    ARB_STEP(T->UseNameAsSource(&reg, name));
    return T->MakeScalarSource(r, sign, &reg, suffix);
}

ArbStatus ArbActElementSource(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* sign,
                              const ArbSemanticValue* name, const ArbSemanticValue* index, MINT32 isConstant,
                              const ArbSourceLocation* closing, const ArbSemanticValue* suffix) {
    ArbSemanticValue reg = SpanValue(name->loc, *closing);
    ARB_STEP(T->UseArrayElement(&reg, name, index, isConstant));
    return T->MakeScalarSource(r, sign, &reg, suffix);
}

ArbStatus ArbActColorSource(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* sign,
                            const ArbSourceLocation* first, const ArbSourceLocation* last, const char* name,
                            const ArbSemanticValue* suffix) {
    ArbSemanticValue reg = SpanValue(*first, *last);
    if (T->IsFragmentProgram()) {
        ARB_STEP(T->SetNameFormatted(&reg, "%s", name));
        ARB_STEP(T->DeclareFragmentAttrib(&reg, 1));
    } else {
        ARB_STEP(T->SetAttribName(&reg, ArbAttribBuiltIn, 0, "%s", name));
        ARB_STEP(T->DeclareVertexAttrib(&reg, 1));
    }
    return T->MakeScalarSource(r, sign, &reg, suffix);
}

ArbStatus ArbActFragmentAttrib(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* at, MINT32 index,
                               const char* format) {
    // fragment.texcoord without an index checks index 0 at the keyword.
    if (at != nullptr) ARB_STEP(T->CheckArrayIndex(at, index, T->limits.textureCoordLimit));
    ARB_STEP(T->SetNameFormatted(r, format, index));
    return T->DeclareFragmentAttrib(r, 1);
}

ArbStatus ArbActVertexAttrib(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* at, MINT32 index,
                             MINT32 limit, ArbAttribClass attribClass, const char* format) {
    if (at != nullptr) ARB_STEP(T->CheckArrayIndex(at, index, limit));
    ARB_STEP(T->SetAttribName(r, attribClass, index, format, index));
    return T->DeclareVertexAttrib(r, attribClass == ArbAttribBuiltIn ? 1 : 0);
}

ArbStatus ArbActStateItem(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* item) {
    ARB_STEP(T->SetNameFormatted(r, "%s", ARB_TEXT(*item)));
    return T->RegisterStateBinding(r);
}

ArbStatus ArbActKeywordName(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* keyword) {
    return T->SetNameFormatted(r, "%s", ARB_TEXT(*keyword));
}

ArbStatus ArbActLightName(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* index, const char* format,
                          const char* property) {
    const MINT32 n = ARB_INT(*index);
    ARB_STEP(T->CheckArrayIndex(index, n, T->limits.lightLimit));
    return property != nullptr ? T->SetNameFormatted(r, format, property, n) : T->SetNameFormatted(r, format, n);
}

ArbStatus ArbActIndexedName(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* at, MINT32 index,
                            MINT32 limit, const char* format) {
    ARB_STEP(T->CheckArrayIndex(at, index, limit));
    return T->SetNameFormatted(r, format, index);
}

ArbStatus ArbActTexGenName(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* at, MINT32 index,
                           const char* format, const char* coordinate) {
    ARB_STEP(T->CheckArrayIndex(at, index, T->limits.textureCoordLimit));
    return T->SetNameFormatted(r, format, coordinate, index);
}

ArbStatus ArbActMatrixName(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* at, MINT32 index,
                           ArbMatrix matrix) {
    const ArbMatrixName& m = kArbMatrices[matrix];
    if (at != nullptr && m.limit != nullptr) ARB_STEP(T->CheckArrayIndex(at, index, T->limits.*m.limit));
    return T->SetNameWithIndex(r, m.keepsIndex ? index : -1, "%s", m.name);
}

ArbStatus ArbActMatrixRow(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* matrix,
                          const ArbSemanticValue* modifier, const ArbSemanticValue* row) {
    const MINT32 n = ARB_INT(*row);
    ARB_STEP(T->CheckArrayIndex(row, n, kArbMatrixRowLimit));
    const MINT32 index = static_cast<MINT32>(matrix->slot[3].n);
    const char* format = kArbMatrixRow[modifier != nullptr][index != -1];
    const char* name = ARB_TEXT(*matrix);
    if (modifier == nullptr) {
        return index != -1 ? T->SetNameFormatted(r, format, name, index, n) : T->SetNameFormatted(r, format, name, n);
    }
    const char* mod = ARB_TEXT(*modifier);
    return index != -1 ? T->SetNameFormatted(r, format, name, mod, index, n)
                       : T->SetNameFormatted(r, format, name, mod, n);
}

ArbStatus ArbActMatrixRows(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* matrix,
                           const ArbSemanticValue* modifier, const ArbSemanticValue* first,
                           const ArbSemanticValue* last, MINT32 intToken) {
    // Without a row range, all four rows: two integer values located at the rule.
    ArbSemanticValue all[2] = {*r, *r};
    all[0].slot[0].n = 0;
    all[1].slot[0].n = 3;
    all[0].slot[1].n = all[1].slot[1].n = intToken;
    if (first == nullptr) {
        first = &all[0];
        last = &all[1];
    }
    const MINT32 index = static_cast<MINT32>(matrix->slot[3].n);
    const char* format = kArbMatrixRows[modifier != nullptr][index != -1];
    const char* name = ARB_TEXT(*matrix);
    if (modifier == nullptr) {
        return index != -1 ? T->DeclareMatrixRows(r, first, last, kArbMatrixRowLimit, format, name, index)
                           : T->DeclareMatrixRows(r, first, last, kArbMatrixRowLimit, format, name);
    }
    const char* mod = ARB_TEXT(*modifier);
    return index != -1 ? T->DeclareMatrixRows(r, first, last, kArbMatrixRowLimit, format, name, mod, index)
                       : T->DeclareMatrixRows(r, first, last, kArbMatrixRowLimit, format, name, mod);
}

ArbStatus ArbActProgramParameter(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* index,
                                 ArbParameterKind kind) {
    const bool env = kind == ArbEnvParameter;
    const MINT32 n = ARB_INT(*index);
    ARB_STEP(T->CheckArrayIndex(index, n, env ? T->limits.envParamLimit : T->limits.localParamLimit));
    ARB_STEP(T->SetNameFormatted(r, env ? kArbProgramEnv : kArbProgramLocal, n));
    return T->RegisterUniform(r, env ? SymbolEnvUniform : SymbolLocalUniform);
}

ArbStatus ArbActConstant(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* a) {
    const MFLOAT32 v = a->slot[0].f;
    return T->MakeConstant(r, v, v, v, v);
}

ArbStatus ArbActConstantVector(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* a,
                               const ArbSemanticValue* b, const ArbSemanticValue* c, const ArbSemanticValue* d) {
    return T->MakeConstant(r, a->slot[0].f, b != nullptr ? b->slot[0].f : 0.0f, c != nullptr ? c->slot[0].f : 0.0f,
                           d != nullptr ? d->slot[0].f : 1.0f);
}

ArbStatus ArbActResult(ArbTranslator* T, ArbSemanticValue* r, const char* name) {
    ARB_STEP(T->SetNameFormatted(r, "%s", name));
    return T->DeclareResultBinding(r, 1);
}

ArbStatus ArbActIndexedResult(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* at, MINT32 index,
                              const char* format) {
    ARB_STEP(T->CheckArrayIndex(at, index, T->limits.textureCoordLimit));
    ARB_STEP(T->SetNameFormatted(r, format, index));
    return T->DeclareResultBinding(r, 1);
}

ArbStatus ArbActMaskedResult(ArbTranslator* T, ArbSemanticValue* r, const ArbSourceLocation* first,
                             const ArbSourceLocation* last, const char* name, const ArbSemanticValue* mask) {
    ArbSemanticValue reg = SpanValue(*first, *last);
    ARB_STEP(ArbActResult(T, &reg, name));
    return T->MakeMaskedDest(r, &reg, mask);
}

ArbStatus ArbActMaskedName(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* name,
                           const ArbSemanticValue* mask) {
    ArbSemanticValue reg = SpanValue(name->loc, name->loc);
    ARB_STEP(T->UseNameAsDest(&reg, name));
    return T->MakeMaskedDest(r, &reg, mask);
}
