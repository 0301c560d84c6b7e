// The codes under which the texture environment and the sampler word keep
// GL enums: one table per item, read both ways (enum to code when a command
// stores, code to enum when a query answers).
#pragma once

#include <cstddef>

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

namespace texcodes {

struct Code {
    GLenum value;
    MUINT32 code;
};

template <size_t N>
constexpr bool CodeOf(const Code (&aTable)[N], GLenum eValue, MUINT32* puiCode) {
    for (const Code& c : aTable) {
        if (c.value != eValue) continue;
        *puiCode = c.code;
        return true;
    }
    return false;
}

// The enum of a code; GL_NONE for a code the table lacks.
template <size_t N>
constexpr GLenum EnumOf(const Code (&aTable)[N], MUINT32 uiCode) {
    for (const Code& c : aTable)
        if (c.code == uiCode) return c.value;
    return glenum::NONE;
}

// Environment modes: GL_MODULATE, GL_DECAL, GL_BLEND, GL_ADD, GL_REPLACE, GL_COMBINE; and their classes.
constexpr Code kEnvModes[] = {{0x2100, 1}, {0x2101, 2}, {0x0BE2, 3}, {0x0104, 4}, {0x1E01, 5}, {0x8570, 6}};
constexpr Code kEnvClasses[] = {{0x2100, 1}, {0x0104, 2}, {0x0BE2, 3}, {0x1E01, 5}, {0x2101, 0}, {0x8570, 0}};
// Combine functions: GL_REPLACE, GL_MODULATE, GL_ADD, GL_ADD_SIGNED, GL_SUBTRACT, GL_INTERPOLATE, the
// two DOT3 functions of the ARB and of the EXT extension; alpha takes the first six.
constexpr Code kCombine[] = {{0x1E01, 1}, {0x2100, 2}, {0x0104, 3}, {0x8574, 4}, {0x84E7, 5},
                             {0x8575, 6}, {0x86AE, 7}, {0x86AF, 8}, {0x8740, 9}, {0x8741, 10}};
constexpr Code kCombineAlpha[] = {{0x1E01, 1}, {0x2100, 2}, {0x0104, 3}, {0x8574, 4}, {0x84E7, 5}, {0x8575, 6}};
// Sources: GL_TEXTURE, GL_CONSTANT, GL_PRIMARY_COLOR, GL_PREVIOUS.
constexpr Code kSources[] = {{0x1702, 0}, {0x8576, 1}, {0x8577, 2}, {0x8578, 3}};
// Operands: colour, one minus colour, alpha, one minus alpha; alpha operands the last two.
constexpr Code kOperandsRgb[] = {{0x0300, 0}, {0x0301, 1}, {0x0302, 2}, {0x0303, 3}};
constexpr Code kOperandsAlpha[] = {{0x0302, 0}, {0x0303, 1}};
// Filters and wrap modes of the sampler word.
constexpr Code kMinFilters[] = {{0x2600, 1}, {0x2601, 2}, {0x2700, 5}, {0x2701, 6}, {0x2702, 9}, {0x2703, 10}};
constexpr Code kMagFilters[] = {{0x2600, 1}, {0x2601, 2}};
// GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER, GL_CLAMP; rectangles the last three.
constexpr Code kWrapModes[] = {{0x2901, 1}, {0x8370, 2}, {0x812F, 3}, {0x812D, 4}, {0x2900, 6}};
constexpr Code kRectWrapModes[] = {{0x812F, 3}, {0x812D, 4}, {0x2900, 6}};

// Scale codes 0, 1, 2 for 1.0, 2.0 and 4.0.
constexpr GLfloat ScaleOf(MUINT32 uiCode) { return uiCode == 0 ? 1.0f : (uiCode == 1 ? 2.0f : 4.0f); }

static_assert(EnumOf(kCombine, 8) == 0x86AF && EnumOf(kEnvModes, 1) == 0x2100 && ScaleOf(2) == 4.0f);

}  // namespace texcodes
