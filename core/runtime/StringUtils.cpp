// String and number-parsing utilities.
#include "core/runtime/StringUtils.h"

#include <stdio.h>

namespace {

// The value of c as a digit in bases up to 36, or 36 when it is none.
MUINT32 DigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<MUINT32>(c - '0');
    if (c >= 'a' && c <= 'z') return static_cast<MUINT32>(c - 'a') + 10;
    if (c >= 'A' && c <= 'Z') return static_cast<MUINT32>(c - 'A') + 10;
    return 36;
}

// p[1] is read only after p[0] matched '0', so an empty string is not read past its terminator.
bool IsHexPrefix(const char* p) { return p[0] == '0' && (p[1] == 'x' || p[1] == 'X'); }

template <class Char>
size_t CopyBounded(Char* dest, size_t size, const Char* src) {
    // With size 4, "abc" fits and gives 0, while "abcd" leaves "abc" and gives 4. Reading src[size
    // - 1] after the loop is valid because no terminator was met before it.
    if (size == 0 || dest == nullptr || src == nullptr) return size;
    for (size_t i = 0; i + 1 < size; ++i) {
        dest[i] = src[i];
        if (src[i] == 0) return 0;
    }
    // Room for one more character: only the terminator may take it.
    const bool fits = src[size - 1] == 0;
    dest[size - 1] = 0;
    return fits ? 0 : size;
}

// Whether plain char is signed depends on the platform; the cast makes byte 0x80 count as -128
// everywhere.
int Signed8(char c) { return static_cast<MINT8>(c); }

}  // namespace

char* AppendFormatV(char* dest, size_t destSize, const char* format, va_list args) {
    if (dest == nullptr || format == nullptr) return dest;
    size_t used = 0;
    while (used < destSize && dest[used] != 0) ++used;
    // Past this check destSize - used is at least 1, so the copy below has room for a terminator.
    if (used >= destSize) return dest;  // no terminator within the array: no room
    // The text is formatted apart first, so arguments may point into dest.
    char text[kAppendFormatMax + 1];
    // A negative result is a formatting error and leaves dest unchanged.
    if (vsnprintf(text, sizeof(text), format, args) < 0) return dest;
    StrCopyN(dest + used, destSize - used, text);
    return dest;
}

char* AppendFormat(char* dest, size_t destSize, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(dest, destSize, format, args);
    va_end(args);
    return dest;
}

MUINT32 ParseInteger(const char* text, const char** end, MUINT32 base, MUINT32 flags, MBOOL* pbOutOfRange) {
    // Set before the early returns, so each of them reports that nothing was consumed.
    if (end != nullptr) *end = text;
    if (pbOutOfRange != nullptr) *pbOutOfRange = MFALSE;
    if (text == nullptr) return 0;
    if (base == 1 || base > 36) return 0;

    const char* p = text;
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    if (base == 0) {
        if (IsHexPrefix(p)) {
            base = 16;
            p += 2;
        } else {
            // The leading zero is not skipped: it counts as a digit, so "0" alone parses as a
            // number.
            base = *p == '0' ? 8 : 10;
        }
    } else if (base == 16 && IsHexPrefix(p)) {
        p += 2;
    }

    // These bounds detect overflow before the multiplication can wrap. In base 10 they are
    // 429496729 and 5, so 4294967295 is accepted and 4294967296 is not.
    const MUINT32 limit = 0xFFFFFFFFu / base;
    const MUINT32 lastDigit = 0xFFFFFFFFu % base;
    MUINT32 value = 0;
    bool anyDigit = false, overflow = false;
    for (;; ++p) {
        const MUINT32 d = DigitValue(*p);
        // DigitValue gives 36 for the terminator and other non-digits, which ends the loop in
        // every base up to 36.
        if (d >= base) break;
        anyDigit = true;
        // Going on lets *end point after the whole number even when its value is clamped.
        if (overflow) continue;  // pass over the rest of the digits
        if (value < limit || (value == limit && d <= lastDigit)) {
            value = value * base + d;
        } else {
            overflow = true;
        }
    }
    if (!anyDigit) return 0;  // *end stays at text

    bool clamped = overflow;
    if (flags & PARSE_INTEGER_UNSIGNED) {
        if (overflow) value = 0xFFFFFFFFu;
    } else {
        // The negative range reaches one further: -2147483648 has magnitude 0x80000000 and is not
        // clamped, while -2147483649 is.
        const MUINT32 max = negative ? 0x80000000u : 0x7FFFFFFFu;
        if (overflow || value > max) {
            value = max;
            clamped = true;
        }
    }
    if (end != nullptr) *end = p;
    if (pbOutOfRange != nullptr) *pbOutOfRange = clamped ? MTRUE : MFALSE;
    // Unsigned subtraction wraps by definition, so 5 becomes 0xFFFFFFFB, which StrToLong casts to
    // -5.
    return negative ? 0u - value : value;
}

MINT32 StrToLong(const char* text, const char** end, MUINT32 base, MBOOL* pbOutOfRange) {
    return static_cast<MINT32>(ParseInteger(text, end, base, 0, pbOutOfRange));
}

MUINT32 StrToULong(const char* text, const char** end, MUINT32 base, MBOOL* pbOutOfRange) {
    return ParseInteger(text, end, base, PARSE_INTEGER_UNSIGNED, pbOutOfRange);
}

size_t StrCopyN(char* dest, size_t size, const char* src) { return CopyBounded(dest, size, src); }

size_t StrCopyN32(char32_t* dest, size_t size, const char32_t* src) { return CopyBounded(dest, size, src); }

size_t StrLength(const char* s) {
    if (s == nullptr) return 0;
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

const char* StrFindChar(const char* s, int c) {
    if (s == nullptr) return nullptr;
    // Narrowed to char so that a byte passed as 0xE9 matches even where char is signed.
    const char ch = static_cast<char>(c);
    for (;; ++s) {
        // Tested before the end check, which is how a search for 0 finds the terminator.
        if (*s == ch) return s;
        if (*s == 0) return nullptr;
    }
}

int StrCompareN(const char* a, const char* b, size_t n) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (size_t i = 0; i < n; ++i) {
        // When one string is a prefix of the other, its terminator takes part: "ab" against "abc"
        // gives 0 - 99 = -99.
        if (a[i] != b[i]) return Signed8(a[i]) - Signed8(b[i]);
        if (a[i] == 0) return 0;
    }
    return 0;
}

int StrCompare(const char* a, const char* b) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (size_t i = 0;; ++i) {
        if (a[i] != b[i]) return Signed8(a[i]) - Signed8(b[i]);
        if (a[i] == 0) return 0;
    }
}
