// Binding registration: every binding a program uses enters the symbol table
// under its own name, with the kind that tells the assembly how to declare
// it; ranges expand into one name per index.
#include <stdio.h>

#include "Common/ICD/ArbTranslator/ArbTranslator.h"

// Enters a binding name under its own atom; the first registration of a
// name decides its entry.
ArbStatus ArbTranslator::EnterSymbol(MINT32 atom, ArbSymbolKind kind, bool needsDeclaration, MINT32 extraA,
                                     MINT32 extraB) {
    if (symbols.Find(atom) != nullptr) return ArbDone;
    ArbSymbol symbol{};
    symbol.nameAtom = atom;
    symbol.kind = kind;
    symbol.size = 1;
    // A binding is its own text, so DeclareSymbol prints the name straight from this atom.
    // MakeConstant replaces it afterwards with the atom of the value.
    symbol.binding = atom;
    symbol.attribClass = extraA;
    symbol.attribIndex = extraB;
    symbol.needsDeclaration = needsDeclaration;
    return InsertSymbol(atom, symbol, nullptr, nullptr) ? ArbDone : ArbFatal;
}

ArbStatus ArbTranslator::RegisterStateBinding(const ArbSemanticValue* value) {
    // Slot 1 carries the atom of the name, as SetNameFormattedV and DeclareRange leave it.
    return EnterSymbol(static_cast<MINT32>(value->slot[1].n), SymbolStateUniform, true, 0, 0);
}

ArbStatus ArbTranslator::RegisterUniform(const ArbSemanticValue* value, ArbSymbolKind kind) {
    return EnterSymbol(static_cast<MINT32>(value->slot[1].n), kind, true, 0, 0);
}

ArbStatus ArbTranslator::DeclareBinding(const ArbSemanticValue* value, ArbSymbolKind kind, MINT32 builtIn,
                                        MINT32 extraA, MINT32 extraB) {
    // A nonzero builtIn clears needsDeclaration, and AssembleProgram then passes over the symbol:
    // no GLSL declaration, no count and no entry in attribBindings.
    return EnterSymbol(static_cast<MINT32>(value->slot[1].n), kind, builtIn == 0, extraA, extraB);
}

ArbStatus ArbTranslator::DeclareResultBinding(const ArbSemanticValue* value, MINT32 builtIn) {
    return DeclareBinding(value, SymbolResultBinding, builtIn, 0, 0);
}

ArbStatus ArbTranslator::DeclareSampler(const ArbSemanticValue* value, MINT32 builtIn) {
    // Slots 3 and 4 hold the unit and the target from SetSamplerName. The target lands in
    // attribIndex, from which DeclareSymbol picks the sampler type.
    return DeclareBinding(value, SymbolSampler, builtIn, static_cast<MINT32>(value->slot[3].n),
                          static_cast<MINT32>(value->slot[4].n));
}

ArbStatus ArbTranslator::DeclareFragmentAttrib(const ArbSemanticValue* value, MINT32 builtIn) {
    return DeclareBinding(value, SymbolAttribBinding, builtIn, 0, 0);
}

ArbStatus ArbTranslator::DeclareVertexAttrib(const ArbSemanticValue* value, MINT32 builtIn) {
    // SetAttribName must have filled slots 3 and 4 of this value. They travel through the symbol
    // into attribBindings when the attribute is declared.
    return DeclareBinding(value, SymbolAttribBinding, builtIn, static_cast<MINT32>(value->slot[3].n),
                          static_cast<MINT32>(value->slot[4].n));
}

// Expands first..last (both within 0 .. limit-1, first <= last) through a
// pattern that leaves one "%d" open, entering each name; the result is the
// list of the names, for a PARAM initialiser.
ArbStatus ArbTranslator::DeclareRange(ArbSemanticValue* result, const ArbSemanticValue* first,
                                      const ArbSemanticValue* last, MINT32 limit, ArbSymbolKind kind,
                                      const char* format, va_list args) {
    const MINT32 from = static_cast<MINT32>(first->slot[0].n);
    const MINT32 to = static_cast<MINT32>(last->slot[0].n);
    ArbStatus s = CheckArrayIndex(first, from, limit);
    if (s != ArbDone) return s;
    // A limit of -1 lets no index pass, so a reversed range such as 5..2 is reported with its last
    // index, 2, although 2 alone would be within the limit.
    if (to < from) return CheckArrayIndex(last, to, -1);  // reported whatever the limit
    s = CheckArrayIndex(last, to, limit);
    if (s != ArbDone) return s;
    ArbValueList* list = NewValueList();
    if (list == nullptr) return ArbFatal;
    result->slot[0].ptr = list;
    char pattern[256];
    // Formatting runs twice. The caller's arguments are used up here, and the index must be
    // written as "%%d" to survive: "x%d_%%d" with 2 gives "x2_%d", which the loop turns into
    // "x2_0", "x2_1" and so on.
    vsnprintf(pattern, sizeof pattern, format, args);
    for (MINT32 i = from; i <= to; ++i) {
        ArbSemanticValue name{};
        name.loc = result->loc;
        char text[256];
        snprintf(text, sizeof text, pattern, i);
        MINT32 atom = 0;
        s = InternText(&result->loc, text, &atom);
        if (s != ArbDone) return s;
        name.slot[0].text = atoms.AtomText(atom);
        // The same three slots a single binding name has: text, atom and a size of 1.
        // DeclareParamArray later reads the atom from each list item.
        name.slot[1].n = atom;
        name.slot[2].n = 1;
        // A name that an earlier range or single binding entered keeps its first symbol, but it
        // still joins this list, so overlapping ranges share uniforms and each keeps its full
        // length.
        s = kind == SymbolStateUniform ? RegisterStateBinding(&name) : EnterSymbol(atom, kind, true, 0, 0);
        if (s != ArbDone) return s;
        s = AppendValue(list, name, 3);
        if (s != ArbDone) return s;
    }
    return ArbDone;
}

// Variable arguments can't be handed on as "...", so each public operation opens a va_list, and
// DeclareRange does the work with it. The status is kept in s so that va_end runs before the
// return, on errors too.
#define ARB_RANGE_OPERATION(Name, Kind)                                                                  \
    ArbStatus ArbTranslator::Name(ArbSemanticValue* result, const ArbSemanticValue* first,               \
                                  const ArbSemanticValue* last, MINT32 limit, const char* format, ...) { \
        va_list args;                                                                                    \
        va_start(args, format);                                                                          \
        const ArbStatus s = DeclareRange(result, first, last, limit, Kind, format, args);                \
        va_end(args);                                                                                    \
        return s;                                                                                        \
    }
// The three operations differ only in the kind they enter. Matrix rows count as state uniforms,
// like the bindings from RegisterStateBinding.
ARB_RANGE_OPERATION(DeclareEnvRange, SymbolEnvUniform)
ARB_RANGE_OPERATION(DeclareLocalRange, SymbolLocalUniform)
ARB_RANGE_OPERATION(DeclareMatrixRows, SymbolStateUniform)
