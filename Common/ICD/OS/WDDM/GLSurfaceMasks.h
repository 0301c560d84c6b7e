// The channel layout of a surface-format code: bits per pixel and the masks
// of the colour, luminance, bump-map, depth and stencil channels, each with
// the shift of its lowest bit.
#pragma once

#include "core/runtime/MTypes.h"

struct PixelFormatMasks {
    MUINT32 bitsPerPixel;
    // red, green, blue, alpha, luminance, du, dv, depth, stencil
    MUINT32 masks[9];
    MUINT32 shifts[9];

    PixelFormatMasks() { Clear(); }
    void Clear() {
        bitsPerPixel = 0;
        for (MUINT32 i = 0; i < 9; ++i) masks[i] = shifts[i] = 0;
    }
};
static_assert(sizeof(PixelFormatMasks) == 19 * 4);

enum PixelMaskChannel : MUINT32 {
    kMaskRed,
    kMaskGreen,
    kMaskBlue,
    kMaskAlpha,
    kMaskLuminance,
    kMaskDu,
    kMaskDv,
    kMaskDepth,
    kMaskStencil,
};

// Fills the record for a surface-format code; codes without a layout leave it
// clear. Codes 67, 68, 70 and 72 have one only when the primary monitor is
// valid and its ICD option bit 0 is set.
void FillPixelFormatMasks(PixelFormatMasks* poMasks, MINT32 iFormat);
