// Whether a client format and type can describe pixels of a transfer: the
// type is checked against the list of pixel types, and the packed types
// also need a format whose components they carry.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"

// 0 when the pair is legal; GL_INVALID_ENUM for an unknown type,
// GL_INVALID_OPERATION for a packed type with a format it cannot carry.
constexpr GLenum CheckFormatTypeCombination(GLenum eFormat, GLenum eType) {
    constexpr GLenum kInvalidEnum = 0x500, kInvalidOperation = 0x502;
    switch (eType) {
    case 0x1400: case 0x1401: case 0x1402: case 0x1403: case 0x1404: case 0x1405: case 0x1406:
    case 0x1A00:  // GL_BYTE to GL_FLOAT, GL_BITMAP
        return 0;
    case 0x8032: case 0x8362: case 0x8363: case 0x8364:  // 3_3_2, 2_3_3_REV, 5_6_5, 5_6_5_REV
        return eFormat == 0x1907 ? 0 : kInvalidOperation;
    case 0x8033: case 0x8034: case 0x8035: case 0x8036:  // 4_4_4_4, 5_5_5_1, 8_8_8_8, 10_10_10_2
    case 0x8365: case 0x8366: case 0x8367: case 0x8368:  // and their reversed forms
        return eFormat == 0x1908 || eFormat == 0x80E1 ? 0 : kInvalidOperation;
    case 0x84FA:  // GL_UNSIGNED_INT_24_8
        return eFormat == 0x84F9 ? 0 : kInvalidOperation;
    default: return kInvalidEnum;
    }
}

static_assert(CheckFormatTypeCombination(0x1907, 0x8363) == 0 && CheckFormatTypeCombination(0x1908, 0x8363) == 0x502 &&
              CheckFormatTypeCombination(0x80E1, 0x8367) == 0 && CheckFormatTypeCombination(0x1908, 0x1234) == 0x500);
