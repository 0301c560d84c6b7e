// The layout of one texel of a driver surface format: which bits of a texel
// word hold which component, their sizes and shifts, the component types and
// the bits one texel takes. Texture images point to one; the level queries
// read sizes and types from it and the DXT encoder reads its RGBA8 source
// through the masks and shifts of code 31.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

// Channels in the order of the size, mask and shift arrays.
enum TexelChannel : MUINT32 {
    kTexelRed,
    kTexelGreen,
    kTexelBlue,
    kTexelAlpha,
    kTexelLuminance,
    kTexelIntensity,
    kTexelDepth,
    kTexelStencil,
    kTexelBumpDu,
    kTexelBumpDv,
    kTexelBumpL,
    kTexelChannelCount
};
// Channels that carry a component type (red to depth).
constexpr MUINT32 kTexelTypedChannels = 7;

constexpr GLenum kUnsignedNormalized = glenum::UNSIGNED_NORMALIZED_ARB;

struct TexelFormatDesc {
    MUINT32 destFormat;
    MUINT32 glFormat;
    MUINT32 size[kTexelChannelCount];
    MUINT32 mask[kTexelChannelCount];
    MUINT32 shift[kTexelChannelCount];
    MUINT32 type[kTexelTypedChannels];
    MUINT32 bitsPerTexel;

    // Clears the record and fills it for a destination format code; a code
    // the format table lacks leaves everything but the first two words 0.
    static void Build(TexelFormatDesc* poDesc, MUINT32 uiDestFormat, MUINT32 uiGlFormat);

    // The channel of texel word t, shifted down: (t & mask) >> shift.
    MUINT32 Extract(MUINT32 uiTexel, TexelChannel eChannel) const {
        return (uiTexel & mask[eChannel]) >> shift[eChannel];
    }
    bool IsBlockCompressed() const { return destFormat >= 67 && destFormat <= 72; }
};
static_assert(sizeof(TexelFormatDesc) == 43 * 4, "the descriptor is 43 words");

// The descriptor of the RGBA8 images the DXT encoder reads and writes (code 31, GL_RGBA).
const TexelFormatDesc& Rgba8TexelFormat();
// The shared descriptor of empty texture images (code 50).
const TexelFormatDesc& EmptyImageTexelFormat();
