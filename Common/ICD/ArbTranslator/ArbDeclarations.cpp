// Identifiers, declarations, the grammar's lists, literal constants, binding
// name formatting and index checks.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "Common/ICD/ArbTranslator/ArbNames.h"
#include "Common/ICD/ArbTranslator/ArbTranslator.h"

namespace {
// Only valid for values whose slot 0 holds a list, such as the results of StartNameList,
// StartParamList or DeclareRange; nothing here checks that.
ArbValueList* ListOf(const ArbSemanticValue* v) { return static_cast<ArbValueList*>(v->slot[0].ptr); }

void Decimal(char (&out)[16], MINT64 n) { snprintf(out, sizeof out, "%lld", static_cast<long long>(n)); }

// A float as a GLSL literal that reads back as the same float: nine
// significant digits, with a decimal point or exponent.
void FloatLiteral(char (&out)[32], MFLOAT32 v) {
    // printf would write "inf", which is no GLSL literal. 1e+39 lies above the largest float,
    // about 3.4e38.
    if (isinf(v)) {
        snprintf(out, sizeof out, "%s", v > 0 ? "1e+39" : "-1e+39");
        return;
    }
    const int n = snprintf(out, sizeof out, "%.9g", static_cast<double>(v));
    // Without a point, "2" would be an integer literal in GLSL, so it becomes "2.0", while
    // "0.100000001" and "1e+10" stay as they are. The 'n' in the set keeps the suffix off "nan".
    if (strpbrk(out, ".en") == nullptr && n + 2 < static_cast<int>(sizeof out)) strcat(out, ".0");
}
}  // namespace

ArbStatus ArbTranslator::InternText(const ArbSourceLocation* at, const char* text, MINT32* atom) {
    *atom = atoms.AddAtom(text);
    // Atom 0 is the table's failure value. Running out of atoms is reported and then ends the
    // translation as fatal, unlike a mistake in the program text, which gives ArbReported.
    if (*atom != 0) return ArbDone;
    ReportAtomTableFull(at, text);
    return ArbFatal;
}

ArbValueList* ArbTranslator::NewValueList() {
    ArbValueList* list = static_cast<ArbValueList*>(pool.Allocate(sizeof(ArbValueList)));
    if (list != nullptr) *list = {nullptr, nullptr, 0};
    return list;
}

// Appends a copy of value's location and first `words` payload slots.
ArbStatus ArbTranslator::AppendValue(ArbValueList* into, const ArbSemanticValue& value, int words) {
    ArbValueNode* node = static_cast<ArbValueNode*>(pool.Allocate(sizeof(ArbValueNode)));
    if (node == nullptr) return ArbFatal;
    node->next = nullptr;
    node->value = ArbSemanticValue{};
    node->value.loc = value.loc;
    // Slots from `words` on stay zero. The callers here pass 3 (text, atom, size), so the class,
    // index, unit or target in slots 3 and 4 does not survive in a list.
    for (int i = 0; i < words; ++i) node->value.slot[i] = value.slot[i];
    (into->tail != nullptr ? into->tail->next : into->head) = node;
    into->tail = node;
    into->count += 1;
    return ArbDone;
}

// Appends copies of every value of from.
ArbStatus ArbTranslator::CopyValueList(ArbValueList* into, const ArbValueList* from, int words) {
    // into and from must be different lists: appending a list to itself would keep extending the
    // chain this loop walks and never end.
    for (const ArbValueNode* n = from->head; n != nullptr; n = n->next) {
        if (AppendValue(into, n->value, words) != ArbDone) return ArbFatal;
    }
    return ArbDone;
}

// ---- names

// The atom of an identifier's GLSL name; the result starts as an empty name.
ArbStatus ArbTranslator::NameAtom(ArbSemanticValue* result, const ArbSemanticValue* id, MINT32* atom) {
    // Cleared before anything can fail, so an error leaves an empty name with atom 0 instead of
    // old contents. The size of 1 marks a single vector, which DeclareParam checks.
    result->slot[0].n = 0;
    result->slot[1].n = 0;
    result->slot[2].n = 1;
    const char* glsl = MangleName(id->slot[0].text, &pool);
    if (glsl == nullptr) return ArbFatal;
    *atom = atoms.AddAtom(glsl);
    if (*atom != 0) return ArbDone;
    ReportAtomTableFull(&id->loc, id->slot[0].text);  // quoting the identifier as written
    return ArbFatal;
}

ArbStatus ArbTranslator::EstablishName(ArbSemanticValue* result, const ArbSemanticValue* id) {
    MINT32 atom = 0;
    const ArbStatus named = NameAtom(result, id, &atom);
    if (named != ArbDone) return named;
    // Symbols are keyed by the atom of the GLSL name, and bindings and constants live in the same
    // table, so this catches a clash with any of them.
    if (symbols.Find(atom) != nullptr) {
        ReportError(&id->loc, "identifier already exist", id->slot[0].text, nullptr);
        return ArbReported;
    }
    ArbSymbol symbol{};
    symbol.nameAtom = atom;
    // A placeholder until the declaration is complete: DeclareNamed, DeclareParamArray or
    // DeclareList must put in the real kind, because DeclareSymbol treats one left as
    // SymbolDeclared as fatal.
    symbol.kind = SymbolDeclared;
    symbol.size = 1;
    symbol.needsDeclaration = true;
    if (!InsertSymbol(atom, symbol, nullptr, nullptr)) return ArbFatal;
    result->slot[0].text = atoms.AtomText(atom);
    result->slot[1].n = atom;
    return ArbDone;
}

// Follows aliases from *symbol to the symbol they name. A walk longer than the
// table is a cycle (ALIAS a = a;) and reports like a missing target.
ArbStatus ArbTranslator::ResolveAlias(const ArbSemanticValue* at, const char* quoted, ArbSymbol** symbol) {
    for (MUINT32 steps = 0; (*symbol)->kind == SymbolAlias; ++steps) {
        // A chain without a cycle can't have more steps than there are symbols. ALIAS a = a; keeps
        // finding itself until steps reaches the table size, and then counts as not found.
        ArbSymbol* target = steps < symbols.Size() ? symbols.Find((*symbol)->binding) : nullptr;
        if (target == nullptr) {
            ReportError(&at->loc, "alias target not found", quoted, nullptr);
            return ArbReported;
        }
        *symbol = target;
    }
    return ArbDone;
}

ArbStatus ArbTranslator::LookUpName(ArbSemanticValue* result, const ArbSemanticValue* id) {
    MINT32 atom = 0;
    const ArbStatus named = NameAtom(result, id, &atom);
    if (named != ArbDone) return named;
    ArbSymbol* symbol = symbols.Find(atom);
    if (symbol == nullptr) {
        ReportError(&id->loc, "identifier not found", id->slot[0].text, nullptr);
        return ArbReported;
    }
    const ArbStatus s = ResolveAlias(id, id->slot[0].text, &symbol);
    if (s != ArbDone) return s;
    // The result names the symbol at the end of the chain: with b an alias of a, a use of b yields
    // the text and atom of a, so aliases never reach the GLSL text and need no declaration.
    result->slot[0].text = atoms.AtomText(symbol->nameAtom);
    result->slot[1].n = symbol->nameAtom;
    return result->slot[0].text != nullptr ? ArbDone : ArbFatal;
}

// ---- declarations

ArbStatus ArbTranslator::DeclareNamed(ArbSemanticValue* result, const ArbSemanticValue* name, ArbSymbolKind kind,
                                      MINT32 binding) {
    result->slot[0].n = 0;
    // name must come from EstablishName, which entered the symbol. A miss is therefore an internal
    // error and fatal, not a mistake in the program.
    ArbSymbol* symbol = symbols.Find(static_cast<MINT32>(name->slot[1].n));
    if (symbol == nullptr) {
        ReportError(&name->loc, "internal", name->slot[0].text, nullptr);
        return ArbFatal;
    }
    symbol->kind = kind;
    // For an attribute or output this is the atom of the bound name; for an alias it is the atom
    // of its target, which ResolveAlias follows.
    symbol->binding = binding;
    return ArbDone;
}

ArbStatus ArbTranslator::DeclareAttrib(ArbSemanticValue* result, const ArbSemanticValue* name,
                                       const ArbSemanticValue* binding) {
    return DeclareNamed(result, name, SymbolAttrib, static_cast<MINT32>(binding->slot[1].n));
}

ArbStatus ArbTranslator::DeclareOutput(ArbSemanticValue* result, const ArbSemanticValue* name,
                                       const ArbSemanticValue* binding) {
    return DeclareNamed(result, name, SymbolOutput, static_cast<MINT32>(binding->slot[1].n));
}

ArbStatus ArbTranslator::DeclareAlias(ArbSemanticValue* result, const ArbSemanticValue* name,
                                      const ArbSemanticValue* target) {
    return DeclareNamed(result, name, SymbolAlias, static_cast<MINT32>(target->slot[1].n));
}

ArbStatus ArbTranslator::DeclareParam(ArbSemanticValue* result, const ArbSemanticValue* name,
                                      const ArbSemanticValue* binding) {
    result->slot[0].n = 0;
    // Slot 2 is the number of vectors the binding stands for. A PARAM that is not an array takes
    // exactly one.
    if (binding->slot[2].n != 1) {
        char count[16];
        Decimal(count, binding->slot[2].n);
        ReportError(&binding->loc, "invalid param target size", count, nullptr);
        return ArbReported;
    }
    const ArbStatus s = DeclareNamed(result, name, SymbolParam, static_cast<MINT32>(binding->slot[1].n));
    if (s == ArbDone) {
        // No null check is needed, since DeclareNamed has just found the same symbol.
        ArbSymbol* symbol = symbols.Find(static_cast<MINT32>(name->slot[1].n));
        symbol->size = 1;
        symbol->relativeUse = 0;
    }
    return s;
}

ArbStatus ArbTranslator::DeclareParamArray(ArbSemanticValue* result, const ArbSemanticValue* name, MINT32 declaredSize,
                                           const ArbSemanticValue* list) {
    result->slot[0].n = 0;
    const ArbValueList* items = ListOf(list);
    const MINT32 n = items != nullptr ? items->count : 0;
    if (n == 0) {
        ReportError(&name->loc, "invalid param target", nullptr, nullptr);
        return ArbReported;
    }
    // A declared size of 0 means that none was given, and the list decides. Otherwise both must
    // agree: size 4 with three items is reported with the count found, 3.
    if (declaredSize != 0 && declaredSize != n) {
        char count[16];
        Decimal(count, n);
        ReportError(&name->loc, "invalid param target size", count, nullptr);
        return ArbReported;
    }
    ArbSymbol* symbol = symbols.Find(static_cast<MINT32>(name->slot[1].n));
    if (symbol == nullptr) {
        ReportError(&name->loc, "internal", name->slot[0].text, nullptr);
        return ArbFatal;
    }
    symbol->kind = SymbolParam;
    // DeclareSymbol writes a uniform array only when this has become nonzero by assembly time; an
    // array never addressed through a register gets no declaration of its own.
    symbol->relativeUse = 0;
    symbol->size = n;
    symbol->isArray = true;
    ArbElementList* elements = MNew<ArbElementList>();
    if (elements == nullptr) {
        allocationFailed = true;
        return ArbFatal;
    }
    // Attached before it is filled, so the list stays reachable through the symbol if a Push
    // fails. It comes from MNew rather than the pool, hence the allocationFailed flag.
    symbol->elements = elements;
    for (const ArbValueNode* item = items->head; item != nullptr; item = item->next) {
        // One atom per array index, in source order and with repeats kept. DeclareSymbol later
        // turns them into the element names in paramArrays, where the position is the index.
        if (!elements->Push(static_cast<MINT32>(item->value.slot[1].n))) {
            allocationFailed = true;
            return ArbFatal;
        }
    }
    return ArbDone;
}

// TEMP and ADDRESS: each name takes its kind and counts; the result is the
// GLSL declaration of them all ("vec4 __ARB__a, __ARB__b;").
ArbStatus ArbTranslator::DeclareList(ArbSemanticValue* result, const ArbSemanticValue* list, ArbSymbolKind kind) {
    result->slot[0].n = 0;
    const char* type = kind == SymbolTemp ? "vec4" : "ivec4";
    // Exact size for a list of at least one name, which StartNameList guarantees. Each name adds 2
    // for its separator; the first needs only a space, and the byte it saves plus the 1 here hold
    // the semicolon and the terminator. For "vec4 __ARB__a, __ARB__b;" that is 5 + 10 + 10 = 25
    // bytes for 24 characters.
    size_t length = strlen(type) + 1;
    for (const ArbValueNode* item = ListOf(list)->head; item != nullptr; item = item->next) {
        ArbSymbol* symbol = symbols.Find(static_cast<MINT32>(item->value.slot[1].n));
        if (symbol == nullptr) {
            ReportError(&item->value.loc, "internal", item->value.slot[0].text, nullptr);
            return ArbFatal;
        }
        symbol->kind = kind;
        (kind == SymbolTemp ? counts.temporaries : counts.addressRegisters) += 1;
        length += strlen(item->value.slot[0].text) + 2;
    }
    char* text = static_cast<char*>(pool.Allocate(length));
    if (text == nullptr) return ArbFatal;
    char* at = text + sprintf(text, "%s", type);
    for (const ArbValueNode* item = ListOf(list)->head; item != nullptr; item = item->next) {
        // The first name follows the type after a space, the others after a comma and a space. at
        // moves to the terminator each time, so each write continues the text.
        at += sprintf(at, "%s %s", item == ListOf(list)->head ? "" : ",", item->value.slot[0].text);
    }
    strcpy(at, ";");
    result->slot[0].text = text;
    return ArbDone;
}

ArbStatus ArbTranslator::DeclareTemps(ArbSemanticValue* result, const ArbSemanticValue* list) {
    return DeclareList(result, list, SymbolTemp);
}

ArbStatus ArbTranslator::DeclareAddresses(ArbSemanticValue* result, const ArbSemanticValue* list) {
    return DeclareList(result, list, SymbolAddress);
}

// ---- the grammar's lists

ArbStatus ArbTranslator::StartNameList(ArbSemanticValue* result, const ArbSemanticValue* value) {
    ArbValueList* list = NewValueList();
    if (list == nullptr) return ArbFatal;
    result->slot[0].ptr = list;
    return AppendValue(list, *value, 3);
}

ArbStatus ArbTranslator::AppendName(ArbSemanticValue* result, const ArbSemanticValue* list,
                                    const ArbSemanticValue* value) {
    // The list grows in place, and the result points to the same object, so the shorter list the
    // caller passed in has changed too.
    result->slot[0].ptr = ListOf(list);
    return AppendValue(ListOf(list), *value, 3);
}

ArbStatus ArbTranslator::StartParamList(ArbSemanticValue* result, const ArbSemanticValue* list) {
    // A fresh list, so that later items added by AppendParamItem don't alter the one passed in.
    ArbValueList* copy = NewValueList();
    if (copy == nullptr) return ArbFatal;
    result->slot[0].ptr = copy;
    return CopyValueList(copy, ListOf(list), 3);
}

ArbStatus ArbTranslator::AppendParamItem(ArbSemanticValue* result, const ArbSemanticValue* list,
                                         const ArbSemanticValue* more) {
    result->slot[0].ptr = ListOf(list);
    // more is itself a list, often a whole range, and is joined flat: two items followed by a
    // range of three give five, the count DeclareParamArray compares with the declared size.
    return CopyValueList(ListOf(list), ListOf(more), 3);
}

// ---- constants

ArbStatus ArbTranslator::ApplySign(ArbSemanticValue* result, const ArbSemanticValue* sign,
                                   const ArbSemanticValue* constant) {
    result->slot[1] = constant->slot[1];
    result->slot[2] = constant->slot[2];
    // Read before slot 0 is cleared, so result and constant may be the same value. Clearing
    // through n first leaves no stale bits beside the narrower float.
    const MFLOAT32 v = constant->slot[0].f;
    result->slot[0].n = 0;
    result->slot[0].f = sign->slot[0].text[0] == '-' ? -v : v;
    return ArbDone;
}

// One uniform per distinct vec4: the key is the vector's GLSL text, in which
// each float reads back as itself, so equal constants share one entry.
ArbStatus ArbTranslator::MakeConstant(ArbSemanticValue* result, MFLOAT32 x, MFLOAT32 y, MFLOAT32 z, MFLOAT32 w) {
    char f[4][32];
    FloatLiteral(f[0], x);
    FloatLiteral(f[1], y);
    FloatLiteral(f[2], z);
    FloatLiteral(f[3], w);
    char text[256];
    // Four literals of at most 31 characters and the 9 around them make 133, so the text is never
    // cut and two different vectors can't meet in one key. Zero and negative zero stay apart as
    // "0.0" and "-0.0".
    snprintf(text, sizeof text, "vec4(%s,%s,%s,%s)", f[0], f[1], f[2], f[3]);
    MINT32 valueAtom = 0;
    ArbStatus s = InternText(&result->loc, text, &valueAtom);
    if (s != ArbDone) return s;
    char name[256];
    // The name is built from the atom of the value, so equal vectors arrive at the same name, and
    // the lookup below finds the symbol the first one made.
    snprintf(name, sizeof name, kArbConstantName, valueAtom);
    result->slot[0].n = 0;
    result->slot[1].n = 0;
    result->slot[2].n = 1;
    MINT32 nameAtom = 0;
    s = InternText(&result->loc, name, &nameAtom);
    if (s != ArbDone) return s;
    result->slot[1].n = nameAtom;
    if (symbols.Find(nameAtom) == nullptr) {
        s = EnterSymbol(nameAtom, SymbolConstant, true, 0, 0);
        if (s != ArbDone) return s;
        ArbSymbol* symbol = symbols.Find(nameAtom);
        // EnterSymbol made the name its own binding. DeclareSymbol needs the vector text here, as
        // it writes the constant's name from nameAtom and the initialiser from binding.
        symbol->binding = valueAtom;
        // Kept as numbers as well, because DeclareSymbol copies them into the constants table
        // beside the GLSL declaration.
        symbol->value[0] = x;
        symbol->value[1] = y;
        symbol->value[2] = z;
        symbol->value[3] = w;
    }
    result->slot[0].text = atoms.AtomText(nameAtom);
    return ArbDone;
}

// ---- binding names

ArbStatus ArbTranslator::SetNameFormattedV(ArbSemanticValue* result, const char* format, va_list args) {
    char text[256];
    vsnprintf(text, sizeof text, format, args);  // longer names are cut at 255 characters
    result->slot[2].n = 1;
    MINT32 atom = 0;
    const ArbStatus s = InternText(&result->loc, text, &atom);
    // Written on failure too: the atom is then 0 and the text null, so no earlier name remains in
    // result. Two names that agree in their first 255 characters share one atom.
    result->slot[1].n = atom;
    result->slot[0].text = atom != 0 ? atoms.AtomText(atom) : nullptr;
    return s;
}

ArbStatus ArbTranslator::SetNameFormatted(ArbSemanticValue* result, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const ArbStatus s = SetNameFormattedV(result, format, args);
    va_end(args);
    return s;
}

ArbStatus ArbTranslator::SetAttribName(ArbSemanticValue* result, MINT32 attribClass, MINT32 index, const char* format,
                                       ...) {
    // The class and index ride along with the name until DeclareVertexAttrib reads them from these
    // slots.
    result->slot[3].n = attribClass;
    result->slot[4].n = index;
    va_list args;
    va_start(args, format);
    const ArbStatus s = SetNameFormattedV(result, format, args);
    va_end(args);
    return s;
}

ArbStatus ArbTranslator::SetNameWithIndex(ArbSemanticValue* result, MINT32 index, const char* format, ...) {
    result->slot[3].n = index;
    va_list args;
    va_start(args, format);
    const ArbStatus s = SetNameFormattedV(result, format, args);
    va_end(args);
    return s;
}

ArbStatus ArbTranslator::SetSamplerName(ArbSemanticValue* result, MINT32 unit, const MINT32* target, const char* format,
                                        ...) {
    result->slot[3].n = unit;
    // Copied out at once, so the pointer need not outlive the call. DeclareSampler reads unit and
    // target back from slots 3 and 4.
    result->slot[4].n = *target;
    va_list args;
    va_start(args, format);
    const ArbStatus s = SetNameFormattedV(result, format, args);
    va_end(args);
    return s;
}

ArbStatus ArbTranslator::CheckArrayIndex(const ArbSemanticValue* at, MINT32 index, MINT32 limit) {
    // Valid indices run from 0 to limit - 1: with a limit of 96, 95 passes and 96 is reported. A
    // limit of zero or less rejects every index, which DeclareRange uses for reversed ranges.
    if (index >= 0 && index < limit) return ArbDone;
    char text[16];
    Decimal(text, index);
    ReportError(&at->loc, "invalid array index", text, nullptr);
    return ArbReported;
}
