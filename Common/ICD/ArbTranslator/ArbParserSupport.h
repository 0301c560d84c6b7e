// Included by both generated parsers: the parse-stack limit, rule locations,
// the action protocol, and the action helpers that both grammars share.
#pragma once

#include <string.h>

#include "Common/ICD/ArbTranslator/ArbNames.h"
#include "Common/ICD/ArbTranslator/ArbScannerSupport.h"
#include "Common/ICD/ArbTranslator/ArbTranslator.h"

// Three parallel stacks of 200 entries that never grow: a deeper parse ends
// with "memory exhausted".
#define YYINITDEPTH 200
#define YYMAXDEPTH 200

// The rule's location spans its symbols (an empty rule sits at the end of the
// symbol before it); the result value carries it in its own location, and an
// empty rule's payload starts clear.
void ArbRuleLocation(ArbSourceLocation* current, const ArbSourceLocation* rhs, int n, ArbSemanticValue* result);
#define YYLLOC_DEFAULT(Current, Rhs, N) ArbRuleLocation(&(Current), (Rhs), (N), &yyval)

// The parser's messages ("memory exhausted") and syntax errors, reported
// with the scanner's current token text.
void ArbParserMessage(ArbTranslator* T, const ArbSourceLocation* at, const char* message);
int ArbReportSyntaxError(ArbTranslator* T, const ArbSourceLocation* at, const char* unexpected,
                         const char* const* expected, int expectedCount);
static inline void yyerror(ArbSourceLocation* at, ArbTranslator* T, void*, const char* message) {
    ArbParserMessage(T, at, message);
}

// An operation's status: 0 goes on; otherwise the rule's location becomes the
// first error location when none is recorded, and 1 recovers at the next
// statement while 2 ends the parse.
// clang-format off
#define ARB_TRY(call)                                          \
    do {                                                       \
        const ArbStatus arbStatus_ = (call);                   \
        if (arbStatus_ != ArbDone) {                           \
            T->RecordActionError(&yyloc);                      \
            if (arbStatus_ == ArbReported) YYERROR;            \
            YYABORT;                                           \
        }                                                      \
    } while (0)
// clang-format on

// A check of the action itself: the message, then recovery.
// clang-format off
#define ARB_REQUIRE(condition, at, message, token)             \
    do {                                                       \
        if (!(condition)) {                                    \
            T->ReportError(&(at), message, token, nullptr);    \
            T->RecordActionError(&yyloc);                      \
            YYERROR;                                           \
        }                                                      \
    } while (0)
// clang-format on

// The error rule: skip the rest of the statement up to and including its
// ';'; the end of the input ends the parse.
// clang-format off
#define ARB_SKIP_STATEMENT()                                   \
    do {                                                       \
        if (yychar == ARB_YYEOF) YYABORT;                      \
        if (T->SkipToSemicolon() == 0) YYABORT;                \
        yyclearin;                                             \
    } while (0)
// clang-format on

#define ARB_INT(v) static_cast<MINT32>((v).slot[0].n)
#define ARB_TEXT(v) ((v).slot[0].text)
#define ARB_IS_INT(v) ((v).slot[1].n == ARB_INTCONSTANT)

// The epilogue of each grammar: its state count and its syntax-error hook.
// clang-format off
#define ARB_PARSER_EPILOGUE(states)                                                                       \
    static_assert(YYNSTATES == (states), "the grammar's LALR(1) automaton");                              \
    static const char* ArbSymbolName(yysymbol_kind_t kind) {                                              \
        return kind == YYSYMBOL_YYEOF ? "$end" : kind == YYSYMBOL_YYUNDEF ? "$undefined" : yysymbol_name(kind); \
    }                                                                                                     \
    static int yyreport_syntax_error(const yypcontext_t* context, ArbTranslator* T, void*) {              \
        yysymbol_kind_t expected[4];                                                                      \
        const int n = yypcontext_expected_tokens(context, expected, 4);                                   \
        const char* names[4];                                                                             \
        for (int i = 0; i < n; ++i) names[i] = ArbSymbolName(expected[i]);                                \
        return ArbReportSyntaxError(T, yypcontext_location(context),                                      \
                                    ArbSymbolName(yypcontext_token(context)), names, n < 0 ? 0 : n);       \
    }
// clang-format on

// ---- action helpers shared by both grammars

extern const ArbSemanticValue kArbEmptyText;  // an empty suffix or mask
extern const ArbSemanticValue kArbXText;      // the suffix "x"

enum ArbParameterKind { ArbEnvParameter, ArbLocalParameter };
enum ArbAttribClass : MINT32 {
    ArbAttribBuiltIn = 0,
    ArbAttribWeight = 1,
    ArbAttribMatrixIndex = 2,
    ArbAttribGeneric = 3
};

inline bool ArbHasRectangle(const ArbTranslator* T) {
    return (T->extensionFlags & (ArbExtTextureRectangle | ArbExtTextureRectangleExt)) != 0;
}
inline bool ArbHasVertexWeighting(const ArbTranslator* T) {
    return (T->extensionFlags & (ArbExtVertexWeighting | ArbExtVertexBlend)) != 0;
}
inline void ArbIntToFloat(ArbSemanticValue* v, MINT32 floatToken) {
    v->slot[0].f = static_cast<MFLOAT32>(static_cast<MINT32>(v->slot[0].n));
    v->slot[1].n = floatToken;
}

ArbStatus ArbActSampler(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* unit,
                        const ArbSemanticValue* target);
ArbStatus ArbActNamedSource(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* sign,
                            const ArbSemanticValue* name, const ArbSemanticValue* suffix);
ArbStatus ArbActElementSource(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* sign,
                              const ArbSemanticValue* name, const ArbSemanticValue* index, MINT32 isConstant,
                              const ArbSourceLocation* closing, const ArbSemanticValue* suffix);
ArbStatus ArbActColorSource(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* sign,
                            const ArbSourceLocation* first, const ArbSourceLocation* last, const char* name,
                            const ArbSemanticValue* suffix);
ArbStatus ArbActFragmentAttrib(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* at, MINT32 index,
                               const char* format);
ArbStatus ArbActVertexAttrib(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* at, MINT32 index,
                             MINT32 limit, ArbAttribClass attribClass, const char* format);
ArbStatus ArbActStateItem(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* item);
ArbStatus ArbActKeywordName(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* keyword);
ArbStatus ArbActLightName(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* index, const char* format,
                          const char* property);
ArbStatus ArbActIndexedName(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* at, MINT32 index,
                            MINT32 limit, const char* format);
ArbStatus ArbActTexGenName(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* at, MINT32 index,
                           const char* format, const char* coordinate);
ArbStatus ArbActMatrixName(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* at, MINT32 index,
                           ArbMatrix matrix);
ArbStatus ArbActMatrixRow(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* matrix,
                          const ArbSemanticValue* modifier, const ArbSemanticValue* row);
ArbStatus ArbActMatrixRows(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* matrix,
                           const ArbSemanticValue* modifier, const ArbSemanticValue* first,
                           const ArbSemanticValue* last, MINT32 intToken);
ArbStatus ArbActProgramParameter(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* index,
                                 ArbParameterKind kind);
ArbStatus ArbActConstant(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* a);
ArbStatus ArbActConstantVector(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* a,
                               const ArbSemanticValue* b, const ArbSemanticValue* c, const ArbSemanticValue* d);
ArbStatus ArbActResult(ArbTranslator* T, ArbSemanticValue* r, const char* name);
ArbStatus ArbActIndexedResult(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* at, MINT32 index,
                              const char* format);
ArbStatus ArbActMaskedResult(ArbTranslator* T, ArbSemanticValue* r, const ArbSourceLocation* first,
                             const ArbSourceLocation* last, const char* name, const ArbSemanticValue* mask);
ArbStatus ArbActMaskedName(ArbTranslator* T, ArbSemanticValue* r, const ArbSemanticValue* name,
                           const ArbSemanticValue* mask);
