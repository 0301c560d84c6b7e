// Operands: registers as sources, destinations and address registers, array
// elements, relative indices, signs and suffixes, write masks and the
// components of extended swizzles.
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "Common/ICD/ArbTranslator/ArbTranslator.h"

namespace {

// What a register stands for in one use, by the kind of its symbol.
enum RegisterText : MUINT8 {
    RegFatal,    // not an operand at all: an internal inconsistency
    RegBinding,  // the bound GLSL text
    RegKey,      // the symbol's own GLSL name
    RegInvalidSource,
    RegInvalidDest,
};
// The values are the column numbers of the table below, so their order has to match its columns.
enum RegisterUse { UseSource, UseDest, UseAddress };

// Rows follow the symbol kinds, columns the uses. A Temp, for example, reads and writes under its
// own name but is an invalid source as an address, while an Output can be written and not read.
// Alias is fatal because aliases are resolved before the lookup.
constexpr RegisterText kRegisterText[][3] = {
    /* Declared        */ {RegFatal, RegFatal, RegFatal},
    /* Attrib          */ {RegBinding, RegInvalidDest, RegInvalidSource},
    /* Param           */ {RegBinding, RegInvalidDest, RegInvalidSource},
    /* Output          */ {RegInvalidSource, RegBinding, RegInvalidSource},
    /* Address         */ {RegInvalidSource, RegInvalidDest, RegKey},
    /* Temp            */ {RegKey, RegKey, RegInvalidSource},
    /* Alias           */ {RegFatal, RegFatal, RegFatal},
    /* StateUniform    */ {RegFatal, RegFatal, RegFatal},
    /* LocalUniform    */ {RegInvalidSource, RegInvalidDest, RegInvalidSource},
    /* EnvUniform      */ {RegInvalidSource, RegInvalidDest, RegInvalidSource},
    /* Constant        */ {RegInvalidSource, RegInvalidDest, RegInvalidSource},
    /* AttribBinding   */ {RegInvalidSource, RegInvalidDest, RegInvalidSource},
    /* ResultBinding   */ {RegInvalidSource, RegInvalidDest, RegInvalidSource},
    /* Sampler         */ {RegFatal, RegFatal, RegFatal},
};
// This checks the number of rows, not their order: a new kind needs its row at the same position
// as in the enum, and SymbolSampler has to stay the last kind.
static_assert(sizeof kRegisterText / sizeof kRegisterText[0] == SymbolSampler + 1, "one row per symbol kind");

// The two scalar outputs of GLSL: a destination naming them keeps no mask.
bool IsScalarOutput(const char* reg) { return strcmp(reg, "gl_PointSize") == 0 || strcmp(reg, "gl_FogFragCoord") == 0; }

// Joins the pieces into one pool string, or returns null when the pool fails. The count starts at
// 1 for the terminator: "A0", "." and "x" take 1 + 2 + 1 + 1 = 5 bytes. No piece may be null.
char* Concat(ArbPool& pool, std::initializer_list<const char*> pieces) {
    size_t n = 1;
    for (const char* p : pieces) n += strlen(p);
    char* text = static_cast<char*>(pool.Allocate(n));
    if (text == nullptr) return nullptr;
    char* at = text;
    for (const char* p : pieces) {
        const size_t k = strlen(p);
        memcpy(at, p, k);
        at += k;
    }
    *at = '\0';
    return text;
}

// The position of a component letter in x, y, z, w.
int ComponentIndex(char c) {
    static const char kXyzw[] = "xyzw";
    // strchr also finds the terminator, so without the test a '\0' would come back as index 4
    // instead of -1.
    const char* at = c != '\0' ? strchr(kXyzw, c) : nullptr;
    return at != nullptr ? static_cast<int>(at - kXyzw) : -1;
}

}  // namespace

// Finds the symbol a name value stands for, through aliases.
ArbStatus ArbTranslator::ResolveName(const ArbSemanticValue* name, ArbSymbol** symbol) {
    *symbol = symbols.Find(static_cast<MINT32>(name->slot[1].n));
    if (*symbol == nullptr) {
        ReportError(&name->loc, "identifier not found", name->slot[0].text, nullptr);
        return ArbReported;
    }
    return ResolveAlias(name, name->slot[0].text, symbol);
}

namespace {
// The register text of a resolved symbol in one use; an error cell reports.
ArbStatus RegisterOf(ArbTranslator* t, const ArbSemanticValue* name, const ArbSymbol* symbol, RegisterUse use,
                     const char** text) {
    // The cast turns a negative kind into a large number, so one comparison guards both ends of
    // the table.
    const RegisterText what =
        static_cast<MUINT32>(symbol->kind) <= SymbolSampler ? kRegisterText[symbol->kind][use] : RegFatal;
    switch (what) {
    case RegFatal: return ArbFatal;
    case RegBinding: *text = t->atoms.AtomText(symbol->binding); return *text != nullptr ? ArbDone : ArbFatal;
    case RegKey: *text = t->atoms.AtomText(symbol->nameAtom); return *text != nullptr ? ArbDone : ArbFatal;
    case RegInvalidSource:
        t->ReportError(&name->loc, "invalid source", name->slot[0].text, nullptr);
        return ArbReported;
    case RegInvalidDest:
        t->ReportError(&name->loc, "invalid destination", name->slot[0].text, nullptr);
        return ArbReported;
    }
    return ArbFatal;
}
}  // namespace

// Rejects arrays before asking for the register text. Both array tests count: a PARAM declared
// with brackets and a single element has size 1 but still needs an index. The result slot is
// zeroed first, so an error return leaves no stale text in it.
ArbStatus ArbTranslator::UseNameAsSource(ArbSemanticValue* result, const ArbSemanticValue* name) {
    result->slot[0].n = 0;
    ArbSymbol* symbol = nullptr;
    ArbStatus s = ResolveName(name, &symbol);
    if (s != ArbDone) return s;
    // A PARAM array, of any size, is read one element at a time.
    if (symbol->isArray || symbol->size >= 2) {
        ReportError(&name->loc, "array must be indexed", name->slot[0].text, nullptr);
        return ArbReported;
    }
    return RegisterOf(this, name, symbol, UseSource, &result->slot[0].text);
}

// No array test is needed here, because the table refuses a Param as a destination whatever its
// size.
ArbStatus ArbTranslator::UseNameAsDest(ArbSemanticValue* result, const ArbSemanticValue* name) {
    result->slot[0].n = 0;
    ArbSymbol* symbol = nullptr;
    const ArbStatus s = ResolveName(name, &symbol);
    return s != ArbDone ? s : RegisterOf(this, name, symbol, UseDest, &result->slot[0].text);
}

// Only an Address symbol passes; the other kinds give "invalid source" or a fatal status.
ArbStatus ArbTranslator::UseNameAsAddress(ArbSemanticValue* result, const ArbSemanticValue* name) {
    result->slot[0].n = 0;
    ArbSymbol* symbol = nullptr;
    const ArbStatus s = ResolveName(name, &symbol);
    return s != ArbDone ? s : RegisterOf(this, name, symbol, UseAddress, &result->slot[0].text);
}

// Has two outcomes. A constant index picks the element now and yields that element's own text, so
// no brackets appear. A relative index yields an expression such as "name[A0.x+3]", built from the
// text made by MakeRelativeIndex or MakeRelativeIndexOffset.
ArbStatus ArbTranslator::UseArrayElement(ArbSemanticValue* result, const ArbSemanticValue* name,
                                         const ArbSemanticValue* index, MINT32 isConstant) {
    result->slot[0].n = 0;
    ArbSymbol* symbol = nullptr;
    const ArbStatus s = ResolveName(name, &symbol);
    if (s != ArbDone) return s;
    // These are the same kinds whose rows are fatal in the register table: meeting one here is an
    // internal inconsistency, not a mistake in the program.
    if (symbol->kind == SymbolDeclared || symbol->kind == SymbolStateUniform || symbol->kind == SymbolSampler ||
        symbol->kind == SymbolAlias) {
        return ArbFatal;
    }
    // Only a PARAM declared with brackets has elements to index.
    if (symbol->kind != SymbolParam || !symbol->isArray || symbol->elements == nullptr) {
        ReportError(&name->loc, "invalid indexed source", name->slot[0].text, nullptr);
        return ArbReported;
    }
    if (isConstant == 0) {
        // The index is known only at run time, so there is no range check on this path. The mark
        // records that the array is addressed as a whole and not just through single elements.
        symbol->relativeUse = 1;
        result->slot[0].text = Concat(pool, {name->slot[0].text, "[", index->slot[0].text, "]"});
        return result->slot[0].text != nullptr ? ArbDone : ArbFatal;
    }
    const MINT32 i = static_cast<MINT32>(index->slot[0].n);
    // With size 4, indices 0 to 3 pass and 4 is reported. The negative test has to come before the
    // unsigned cast below, which would turn -1 into a huge index.
    if (i < 0 || i >= symbol->size) {
        char text[16];
        // The longest 32-bit value, -2147483648, needs 12 bytes with its terminator, so 16 are
        // enough.
        snprintf(text, sizeof text, "%d", i);
        ReportError(&index->loc, "invalid index value", text, nullptr);
        return ArbReported;
    }
    result->slot[0].text = atoms.AtomText((*symbol->elements)[static_cast<MUINT32>(i)]);
    return result->slot[0].text != nullptr ? ArbDone : ArbFatal;
}

ArbStatus ArbTranslator::MakeRelativeIndex(ArbSemanticValue* result, const ArbSemanticValue* address,
                                           const ArbSemanticValue* component) {
    result->slot[0].n = result->slot[1].n = result->slot[2].n = 0;
    result->slot[0].text = Concat(pool, {address->slot[0].text, ".", component->slot[0].text});
    return result->slot[0].text != nullptr ? ArbDone : ArbFatal;
}

ArbStatus ArbTranslator::MakeRelativeIndexOffset(ArbSemanticValue* result, const ArbSemanticValue* address,
                                                 const ArbSemanticValue* component, const char* sign,
                                                 const ArbSemanticValue* offset) {
    result->slot[0].n = result->slot[1].n = result->slot[2].n = 0;
    const MINT32 k = static_cast<MINT32>(offset->slot[0].n);
    // A larger offset ends as a fatal status without a message. The sign comes as separate text:
    // "A0", "x", "+" and 3 give "A0.x+3".
    if (k > 9999) return ArbFatal;
    char number[16];
    snprintf(number, sizeof number, "%d", k);
    result->slot[0].text = Concat(pool, {address->slot[0].text, ".", component->slot[0].text, sign, number});
    return result->slot[0].text != nullptr ? ArbDone : ArbFatal;
}

ArbStatus ArbTranslator::MakeScalarSource(ArbSemanticValue* result, const ArbSemanticValue* sign,
                                          const ArbSemanticValue* reg, const ArbSemanticValue* suffix) {
    result->slot[0].n = 0;
    // Slots 1 to 3 keep the sign, register and suffix apart, while slot 0 holds them joined: "-",
    // "R0" and "x" become "-R0.x". An empty suffix also drops the dot, giving "-R0".
    result->slot[1].text = sign->slot[0].text;
    result->slot[2].text = reg->slot[0].text;
    result->slot[3].text = suffix->slot[0].text;
    const bool hasSuffix = suffix->slot[0].text[0] != '\0';
    result->slot[0].text =
        Concat(pool, {sign->slot[0].text, reg->slot[0].text, hasSuffix ? "." : "", suffix->slot[0].text});
    return result->slot[0].text != nullptr ? ArbDone : ArbFatal;
}

ArbStatus ArbTranslator::MakeMaskedDest(ArbSemanticValue* result, const ArbSemanticValue* reg,
                                        const ArbSemanticValue* mask) {
    // The scalar outputs, gl_FragDepth among them, take no mask: the
    // instruction stores one component of its value into them.
    const char* r = reg->slot[0].text;
    const bool bare = IsScalarOutput(r) || strcmp(r, "gl_FragDepth") == 0;
    ArbSemanticValue noMask{};
    noMask.slot[0].text = "";
    const ArbStatus s = MakeMaskedAddress(result, reg, bare ? &noMask : mask);
    // This has to follow the call above, which puts the empty mask into slot 2 for a bare output.
    // For gl_PointSize written with mask x, slot 0 is "gl_PointSize" and slot 2 is "x".
    result->slot[2].text = mask->slot[0].text;  // the mask as written
    return s;
}

// Joins register and mask, so "R0" and "xy" give "R0.xy" and an empty mask gives plain "R0".
// MakeMaskedDest uses it for ordinary destinations too.
ArbStatus ArbTranslator::MakeMaskedAddress(ArbSemanticValue* result, const ArbSemanticValue* reg,
                                           const ArbSemanticValue* mask) {
    result->slot[0].n = 0;
    result->slot[1].text = reg->slot[0].text;
    result->slot[2].text = mask->slot[0].text;
    const bool hasMask = mask->slot[0].text[0] != '\0';
    result->slot[0].text = Concat(pool, {reg->slot[0].text, hasMask ? "." : "", mask->slot[0].text});
    return result->slot[0].text != nullptr ? ArbDone : ArbFatal;
}

// The suffix and mask checks; an accepted text is interned into the result.
enum SuffixRule { RuleAddressComponent, RuleAddressMask, RuleScalar, RuleSwizzle, RuleWriteMask };

ArbStatus ArbTranslator::CheckSuffix(ArbSemanticValue* result, const ArbSemanticValue* token, int rule) {
    // Indexed by the rule, so the messages have to stay in the order of SuffixRule.
    static const char* const kMessages[] = {"invalid x scalar swizzling", "invalid x write mask",
                                            "invalid scalar swizzling", "invalid swizzling", "invalid write mask"};
    result->slot[0].n = 0;
    const char* text = token->slot[0].text;
    const size_t n = strlen(text);
    char replicated[5] = "";
    bool ok = false;
    switch (rule) {
    case RuleAddressComponent:
    case RuleAddressMask: ok = strcmp(text, "x") == 0; break;
    case RuleScalar: ok = n == 1; break;
    case RuleSwizzle:
        if (n == 1) {
            // A single letter outside the two component sets is fatal rather than reported. For
            // four letters only the length is tested here.
            if (strchr("abgrwxyz", text[0]) == nullptr) return ArbFatal;
            // A lone component is spread over all four: "x" becomes "xxxx". The buffer's fifth
            // byte stays the terminator.
            memset(replicated, text[0], 4);
            text = replicated;
        }
        ok = n == 1 || n == 4;
        break;
    case RuleWriteMask:
        ok = true;
        // Starting at 1 lets an empty or one-letter mask pass. "xzw" has positions 0, 2, 3 and
        // passes; "yx" and "xx" do not rise and fail. Positions are needed because w has a lower
        // character code than x. A mixed "xr" fails too, since r has position -1.
        for (size_t i = 1; i < n; ++i) {
            // x, y, z, w in that order; r, g, b, a in that order (falling codes).
            const bool rising =
                text[0] > 'v' ? ComponentIndex(text[i]) > ComponentIndex(text[i - 1]) : text[i] < text[i - 1];
            ok = ok && rising;
        }
        break;
    }
    if (!ok) {
        // Reports the token as written, not the replicated text.
        ReportError(&token->loc, kMessages[rule], token->slot[0].text, nullptr);
        return ArbReported;
    }
    MINT32 atom = 0;
    // Interning gives the text a life beyond this call, which the local buffer lacks. If it fails,
    // slot 0 keeps the zero from above.
    const ArbStatus s = InternText(&token->loc, text, &atom);
    if (s == ArbDone) result->slot[0].text = atoms.AtomText(atom);
    return s;
}

// An ARB address register has the single component x, so this check and the address write mask
// accept exactly that text.
ArbStatus ArbTranslator::CheckAddressComponent(ArbSemanticValue* result, const ArbSemanticValue* token) {
    return CheckSuffix(result, token, RuleAddressComponent);
}
ArbStatus ArbTranslator::CheckAddressWriteMask(ArbSemanticValue* result, const ArbSemanticValue* token) {
    return CheckSuffix(result, token, RuleAddressMask);
}
ArbStatus ArbTranslator::CheckScalarSuffix(ArbSemanticValue* result, const ArbSemanticValue* token) {
    return CheckSuffix(result, token, RuleScalar);
}
ArbStatus ArbTranslator::CheckSwizzleSuffix(ArbSemanticValue* result, const ArbSemanticValue* token) {
    return CheckSuffix(result, token, RuleSwizzle);
}
ArbStatus ArbTranslator::CheckWriteMask(ArbSemanticValue* result, const ArbSemanticValue* token) {
    return CheckSuffix(result, token, RuleWriteMask);
}

// ---- extended swizzles

ArbStatus ArbTranslator::MakeExtSwizzleComponent(ArbSemanticValue* result, const ArbSemanticValue* sign,
                                                 const ArbSemanticValue* id, const char* allowed) {
    // Slot 1 takes the sign and slot 3 the component; MakeExtSwizzleConstant fills the same slots,
    // so MakeExtendedSwizzle can treat letters and constants alike.
    result->slot[0].n = result->slot[2].n = result->slot[3].n = 0;
    result->slot[1].text = sign->slot[0].text;
    const char* text = id->slot[0].text;
    // The empty text has to be ruled out first: text[1] would lie past its end, and strchr would
    // accept the terminator as an allowed letter.
    if (text[0] == '\0' || text[1] != '\0' || strchr(allowed, text[0]) == nullptr) {
        ReportError(&id->loc, "invalid extended swizzling component", text, nullptr);
        return ArbReported;
    }
    result->slot[3].text = text;
    return ArbDone;
}

ArbStatus ArbTranslator::MakeExtSwizzleConstant(ArbSemanticValue* result, const ArbSemanticValue* sign,
                                                const ArbSemanticValue* constant) {
    result->slot[0].n = result->slot[2].n = result->slot[3].n = 0;
    result->slot[1].text = sign->slot[0].text;
    const MINT32 v = static_cast<MINT32>(constant->slot[0].n);
    if (v != 0 && v != 1) {
        char text[16];
        snprintf(text, sizeof text, "%d", v);
        ReportError(&constant->loc, "invalid extended swizzling constant", text, nullptr);
        return ArbReported;
    }
    // The text is a GLSL float literal, and its first character, '0' or '1', is what
    // MakeExtendedSwizzle tests to recognize a constant.
    result->slot[3].text = v == 0 ? "0.0" : "1.0";
    return ArbDone;
}

ArbStatus ArbTranslator::MakeExtendedSwizzle(ArbSemanticValue* result, const ArbSemanticValue* c1,
                                             const ArbSemanticValue* c2, const ArbSemanticValue* c3,
                                             const ArbSemanticValue* c4) {
    const ArbSemanticValue* components[4] = {c1, c2, c3, c4};
    // Both sets start as possible and each component can rule one out. x, 0, 1, w leaves xyzw; x,
    // g, 0, 1 leaves neither and is reported; four constants leave both, which is accepted.
    bool xyzw = true;
    bool rgba = true;
    for (const ArbSemanticValue* c : components) {
        const char first = c->slot[3].text[0];
        // Of the component letters, only w, x, y and z lie above 'v'.
        xyzw = xyzw && (first == '0' || first == '1' || first > 'v');
        // The digits need no test of their own, because their codes lie below the letters and so
        // below 'r'.
        rgba = rgba && first <= 'r';
    }
    if (!xyzw && !rgba) {
        ReportError(&result->loc, "xyzw and rgba swizzle component cannot be mixed", nullptr, nullptr);
        return ArbReported;
    }
    ArbValueList* list = NewValueList();
    if (list == nullptr) return ArbFatal;
    // Appended in the order c1 to c4, so the position in the list is the destination component
    // that the entry feeds.
    for (const ArbSemanticValue* c : components) {
        if (AppendValue(list, *c, 5) != ArbDone) return ArbFatal;
    }
    result->slot[0].ptr = list;
    return ArbDone;
}
