/*
 * Turns matched source text into tokens and semantic values, and keeps the scanners' memory in a
 * list. Positions come from running counters in the translator, so text must pass through them
 * once and in source order. Words are looked up as keywords first and interned as identifiers
 * otherwise, while numbers are converted here. A returned token of 0 ends the token stream, which
 * is how a failed interning or a lexical error stops the scan.
 */
#include "Common/ICD/ArbTranslator/ArbScannerSupport.h"

#include <locale.h>
#include <stdlib.h>
#include <string.h>

void ArbAdvanceOne(ArbTranslator* translator, int c) {
    // A newline counts as a character of the line it ends; only then does the column restart at 0,
    // so the next character gets column 1.
    translator->characterNumber += 1;
    translator->column += 1;
    if (c == '\n') {
        translator->line += 1;
        translator->column = 0;
    }
}

void ArbTokenLocation(ArbTranslator* translator, const char* text, int length, ArbSourceLocation* loc, FILE* echo) {
    // The counters stand on the last character consumed, so the token starts one past them; this
    // must be read before the loop moves them. From column 4, a three-letter token spans columns 5
    // to 7. An empty text gives a last character one below the first.
    loc->firstLine = translator->line;
    loc->firstColumn = translator->column + 1;
    loc->firstChar = translator->characterNumber + 1;
    for (int i = 0; i < length; ++i) ArbAdvanceOne(translator, static_cast<unsigned char>(text[i]));
    loc->lastLine = translator->line;
    loc->lastColumn = translator->column;
    loc->lastChar = translator->characterNumber;
    if (translator->tokenEcho != 0 && echo != nullptr && length > 0) fwrite(text, 1, static_cast<size_t>(length), echo);
}

int ArbKeywordToken(const ArbKeyword* keyword, ArbSemanticValue* value) {
    // Only the slots of the word's class are written; the others keep what they held. An opcode
    // has its token in slot 0 and its detail in slot 1, where the other classes keep the token.
    switch (keyword->wordClass) {
    case ArbWordPlain: value->slot[1].n = keyword->token; break;
    case ArbWordOpcode:
        value->slot[0].n = keyword->token;
        value->slot[1].n = keyword->detail;
        value->slot[2].n = keyword->saturate;
        break;
    case ArbWordTarget:
        value->slot[1].n = keyword->token;
        value->slot[4].n = keyword->detail;
        break;
    case ArbWordNamed:
        value->slot[0].text = keyword->text;
        value->slot[1].n = keyword->token;
        break;
    }
    return keyword->token;
}

int ArbInternedToken(ArbTranslator* translator, int token, const char* text, int length, ArbSemanticValue* value) {
    // yytext is NUL-terminated at the token's end while the action runs.
    (void)length;
    const char* interned = translator->InternIdentifier(&value->loc, text);
    if (interned == nullptr) return 0;
    value->slot[0].text = interned;
    value->slot[1].n = token;
    return token;
}

int ArbWordToken(ArbTranslator* translator, const ArbLanguage& language, const char* text, int length,
                 ArbSemanticValue* value) {
    const ArbKeyword* keyword = ArbFindWord(language, text, static_cast<MUINT32>(length));
    if (keyword != nullptr) return ArbKeywordToken(keyword, value);
    return ArbInternedToken(translator, language.identifier, text, length, value);
}

int ArbIntegerToken(const ArbLanguage& language, const char* text, int length, ArbSemanticValue* value) {
    int base = 10;
    int at = 0;
    // "0x1F" is read in base 16 as 31 and "017" in base 8 as 15, while a lone "0" stays decimal.
    // Digits are not checked against the base, so the caller must pass text that matches it.
    if (length > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        at = 2;
    } else if (length > 1 && text[0] == '0') {
        base = 8;
        at = 1;
    }
    MINT64 v = 0;
    for (; at < length; ++at) {
        const char c = text[at];
        // Setting bit 0x20 folds upper-case letters to lower case, so 'F' and 'f' both give 15.
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        v = v * base + digit;
        // From the clamped value, one more hexadecimal digit reaches at most 34359738367, far
        // inside 64 bits, and is clamped again, so any length of input works.
        if (v > 2147483647) v = 2147483647;  // saturates; stays small enough to keep going
    }
    value->slot[0].n = static_cast<MINT32>(v);
    value->slot[1].n = language.intConstant;
    return language.intConstant;
}

int ArbFloatToken(const ArbLanguage& language, const char* text, int length, ArbSemanticValue* value) {
    // The C locale: a program means the same whatever locale the application runs in.
    static const locale_t s_c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char buffer[128];
    const char* digits = text;
    // The copy ends the number exactly at length. Texts of 128 characters or more are parsed in
    // place and rely on their own terminator.
    if (length < static_cast<int>(sizeof buffer)) {
        memcpy(buffer, text, static_cast<size_t>(length));
        buffer[length] = '\0';
        digits = buffer;
    }
    // In a locale with a decimal comma, strtod would stop at the point and read "0.5" as 0. The
    // process locale is used only if the C locale could not be created.
    const double d = s_c != static_cast<locale_t>(nullptr) ? strtod_l(digits, nullptr, s_c) : strtod(digits, nullptr);
    value->slot[0].f = static_cast<MFLOAT32>(d);
    value->slot[1].n = language.floatConstant;
    return language.floatConstant;
}

int ArbLexicalError(ArbTranslator* translator, const char* message, const char* text, int length,
                    ArbSemanticValue* value) {
    char offending[2] = {length > 0 ? text[0] : '\0', '\0'};
    // Needs the location in value filled in beforehand. A single offending character is passed as
    // its own terminated string, a longer text as it stands.
    translator->ReportError(&value->loc, message, length == 1 ? offending : text, nullptr);
    for (ArbSlot& s : value->slot) s.n = 0;
    return 0;
}

ArbFieldMatch ArbMatchField(const ArbLanguage& language, const char* text, int length) {
    ArbFieldMatch best = {0, nullptr, 0};
    for (MUINT32 i = 0; i < language.fieldCount; ++i) {
        const ArbKeyword& k = language.fields[i];
        const int n = static_cast<int>(strlen(k.text));
        // The length tests come before memcmp, so it never reads past the word. A longer keyword
        // replaces a shorter one, and among equals the first in the table stays.
        if (n > best.length && n <= length && memcmp(text, k.text, static_cast<size_t>(n)) == 0) {
            best = {n, &k, 0};
        }
    }
    // A swizzle: one to four letters of one family; a keyword of the same
    // length wins.
    const char* family = strchr("xyzw", text[0]) != nullptr                                ? "xyzw"
                         : language.rgbaSwizzle != 0 && strchr("rgba", text[0]) != nullptr ? "rgba"
                                                                                           : nullptr;
    if (family != nullptr) {
        int n = 0;
        while (n < 4 && n < length && strchr(family, text[n]) != nullptr) ++n;
        // Letters of two families do not mix: "xyr" gives a swizzle of length 2, unless a keyword
        // of at least that length matched.
        if (n > best.length) best = {n, nullptr, family[0] == 'x' ? language.xyzwSwizzle : language.rgbaSwizzle};
    }
    return best;
}

int ArbFieldToken(ArbTranslator* translator, const ArbFieldMatch& match, const char* text, ArbSemanticValue* value) {
    if (match.keyword != nullptr) return ArbKeywordToken(match.keyword, value);
    // Interning ignores the length, so text must already end after match.length characters.
    return ArbInternedToken(translator, match.swizzleToken, text, match.length, value);
}

namespace {
// Sits directly in front of the data handed out, so a data pointer alone is enough to find the
// size and the list neighbours.
struct ScannerBlock {
    ScannerBlock* next;
    ScannerBlock* prev;
    size_t size;
    size_t pad;  // keeps the data 16-byte aligned
};
static_assert(sizeof(ScannerBlock) == 32, "block header");
ScannerBlock* HeaderOf(void* data) {
    return reinterpret_cast<ScannerBlock*>(static_cast<char*>(data) - sizeof(ScannerBlock));
}
}  // namespace

void* ArbScannerAlloc(ArbTranslator* translator, size_t size) {
    // The limit leaves room for the header: 0xFFFFFF00 + 32 still fits the allocator's 32-bit
    // size.
    if (g_poAllocator == nullptr || size > 0xFFFFFF00u) return nullptr;
    ScannerBlock* block =
        static_cast<ScannerBlock*>(g_poAllocator->Alloc(static_cast<MUINT32>(size + sizeof(ScannerBlock))));
    if (block == nullptr) return nullptr;
    // A reference to the translator's own field, so assigning head changes the list itself.
    ScannerBlock*& head = reinterpret_cast<ScannerBlock*&>(translator->scannerBlocks);
    *block = {head, nullptr, size, 0};
    if (head != nullptr) head->prev = block;
    head = block;
    return block + 1;
}

void ArbScannerFree(ArbTranslator* translator, void* data) {
    if (data == nullptr) return;
    ScannerBlock* block = HeaderOf(data);
    // A block without a predecessor is the head, so the list start moves to its successor. The
    // data must come from ArbScannerAlloc, since the header is found by stepping back from it.
    ScannerBlock*& head = reinterpret_cast<ScannerBlock*&>(translator->scannerBlocks);
    (block->prev != nullptr ? block->prev->next : head) = block->next;
    if (block->next != nullptr) block->next->prev = block->prev;
    g_poAllocator->Free(block);
}

void* ArbScannerRealloc(ArbTranslator* translator, void* data, size_t size) {
    void* fresh = ArbScannerAlloc(translator, size);
    // On failure the old block stays valid and listed; with null data this is a plain allocation.
    if (fresh == nullptr || data == nullptr) return fresh;
    const size_t old = HeaderOf(data)->size;
    // Copies the smaller of both sizes, so shrinking does not overrun the new block.
    memcpy(fresh, data, old < size ? old : size);
    ArbScannerFree(translator, data);
    return fresh;
}

void ArbScannerReleaseAll(ArbTranslator* translator) {
    while (translator->scannerBlocks != nullptr) {
        // Freeing the head moves scannerBlocks on, which ends the loop; the + 1 turns the header
        // address back into the data pointer that ArbScannerFree expects.
        ArbScannerFree(translator, static_cast<ScannerBlock*>(translator->scannerBlocks) + 1);
    }
}
