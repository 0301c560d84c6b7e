// Functions on zero-terminated strings in caller-owned arrays: bounded
// copies, length, search, comparison, integer parsing and bounded appending
// formatting. None allocates, and none writes past the size it is given.
#pragma once

#include <stdarg.h>

#include "core/runtime/MTypes.h"

enum : MUINT32 {
    PARSE_INTEGER_UNSIGNED = 1,  // flag of ParseInteger
};

// Formats the arguments with printf rules and appends the text, cut to
// kAppendFormatMax characters, to the string in dest, an array of destSize
// characters. The result is cut to what the array holds and always
// terminated. An array without a terminator (or of size 0) is left as it is.
// The arguments may point into dest. Returns dest.
enum : MUINT32 { kAppendFormatMax = 511 };
char* AppendFormat(char* dest, size_t destSize, const char* format, ...) R7V_PRINTF(3, 4);
char* AppendFormatV(char* dest, size_t destSize, const char* format, va_list args) R7V_PRINTF(3, 0);

// Parses an integer as C's strtol family does, in 32 bits:
// - leading spaces (0x20 only), then an optional '-' or '+';
// - base 0 picks 16 for a "0x"/"0X" prefix, 8 for a leading zero, else 10;
//   base 16 also accepts the prefix; bases other than 0 and 2..36 give 0;
// - digits 0-9, then a-z / A-Z for 10..35, up to the first non-digit.
// Out of range: unsigned parses give 0xFFFFFFFF, signed ones 0x7FFFFFFF or
// 0x80000000; a minus sign then negates the (clamped) value, so "-1" parses
// unsigned as 0xFFFFFFFF. *pbOutOfRange, when given, tells whether the value
// was clamped. *end, when given, points after the digits, or at text when
// there were none.
MUINT32 ParseInteger(const char* text, const char** end, MUINT32 base, MUINT32 flags, MBOOL* pbOutOfRange = nullptr);
MINT32 StrToLong(const char* text, const char** end, MUINT32 base, MBOOL* pbOutOfRange = nullptr);
MUINT32 StrToULong(const char* text, const char** end, MUINT32 base, MBOOL* pbOutOfRange = nullptr);

// Copies src, terminator included, into dest, an array of size characters.
// Returns 0 when the whole string fit. Otherwise returns size and leaves the
// longest prefix that fits, terminated (nothing is written for size 0 or a
// null dest or src).
size_t StrCopyN(char* dest, size_t size, const char* src);
size_t StrCopyN32(char32_t* dest, size_t size, const char32_t* src);

// Characters before the terminator; 0 for a null string.
size_t StrLength(const char* s);
// First occurrence of c (the terminator when c is 0); null when absent or
// for a null string.
const char* StrFindChar(const char* s, int c);
// Difference of the first differing characters, taken as signed 8-bit
// values, among the first n (StrCompareN) or all (StrCompare); 0 when equal.
// A null string compares as an empty one.
int StrCompareN(const char* a, const char* b, size_t n);
int StrCompare(const char* a, const char* b);
