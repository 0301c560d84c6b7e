// Whether a client format and type can describe pixels of a transfer: the
// type is checked against the list of pixel types, and the packed types
// also need a format whose components they carry.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"

// 0 when the pair is legal; GL_INVALID_ENUM for an unknown type,
// GL_INVALID_OPERATION for a packed type with a format it cannot carry.
constexpr GLenum CheckFormatTypeCombination(GLenum eFormat, GLenum eType) {
    switch (eType) {
    case glenum::BYTE:
    case glenum::UNSIGNED_BYTE:
    case glenum::SHORT:
    case glenum::UNSIGNED_SHORT:
    case glenum::INT:
    case glenum::UNSIGNED_INT:
    case glenum::FLOAT:
    case glenum::BITMAP: return 0;
    case glenum::UNSIGNED_BYTE_3_3_2:
    case glenum::UNSIGNED_BYTE_2_3_3_REV:
    case glenum::UNSIGNED_SHORT_5_6_5:
    case glenum::UNSIGNED_SHORT_5_6_5_REV: return eFormat == 0x1907 ? 0 : glenum::INVALID_OPERATION;
    case glenum::UNSIGNED_SHORT_4_4_4_4:
    case glenum::UNSIGNED_SHORT_5_5_5_1:
    case glenum::UNSIGNED_INT_8_8_8_8:
    case glenum::UNSIGNED_INT_10_10_10_2:
    case glenum::UNSIGNED_SHORT_4_4_4_4_REV:
    case glenum::UNSIGNED_SHORT_1_5_5_5_REV:
    case glenum::UNSIGNED_INT_8_8_8_8_REV:
    case glenum::UNSIGNED_INT_2_10_10_10_REV:
        return eFormat == 0x1908 || eFormat == 0x80E1 ? 0 : glenum::INVALID_OPERATION;
    case glenum::UNSIGNED_INT_24_8_EXT: return eFormat == 0x84F9 ? 0 : glenum::INVALID_OPERATION;
    default: return glenum::INVALID_ENUM;
    }
}

static_assert(CheckFormatTypeCombination(0x1907, 0x8363) == 0 && CheckFormatTypeCombination(0x1908, 0x8363) == 0x502 &&
              CheckFormatTypeCombination(0x80E1, 0x8367) == 0 && CheckFormatTypeCombination(0x1908, 0x1234) == 0x500);
