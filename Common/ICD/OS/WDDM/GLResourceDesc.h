// How the GL side describes a resource to the render core: its destination
// format codes translated to FormatIDs, the class flag bytes, kind code and
// pool derived from the creation flags and type, and the size records of
// every image (levels, cube faces, texture borders, block-compressed
// pitches) that the device's resource creation hands to the render core.
#pragma once

#include "WDDM/Resources/RsResource.h"
#include "core/runtime/MTypes.h"

namespace GlResourceDesc {

// Creation flags of the GL side's resource creation.
enum : MUINT32 {
    kFlagDepth = 1u << 4,          // 0x10: a Z buffer
    kFlagMipmapped = 1u << 5,      // 0x20
    kFlagBorder = 1u << 6,         // 0x40: a texture border
    kFlagDepthAtLeastOne = 0x88,   // with either bit: one level of depth at least 1
    kFlagPlanar = 1u << 8,         // 0x100: a planar surface
    kFlagStatic = 1u << 17,        // 0x20000
    kFlagDynamic = 1u << 18,       // 0x40000
    kFlagClientMemory = 1u << 19,  // 0x80000: the buffer lies in client memory
    kFlagDmaA = 1u << 22,          // 0x400000: a DMA buffer of usage 1
    kFlagDmaB = 1u << 23,          // 0x800000: a DMA buffer of usage 2
    kFlagBuffer = 1u << 24,        // 0x1000000: a buffer object
    kFlagThirdWord = 1u << 25,     // 0x2000000: the description's third word is 1
};

// Resource types: 2 to 5 are textures, 4 the cube, 3 the volume.
constexpr bool IsTextureType(MUINT32 t) { return t >= 2 && t <= 5; }

// Whether the device's resource creation makes a planar surface of these
// creation flags and type: the planar flag, and neither a texture type nor
// the flag of a DMA buffer, a buffer object or a Z buffer, which the
// creation takes first.
constexpr bool MakesPlanarSurface(MUINT32 uiFlags, MUINT32 uiType) {
    return !IsTextureType(uiType) && !(uiFlags & (kFlagDmaA | kFlagDmaB | kFlagBuffer | kFlagDepth)) &&
           (uiFlags & kFlagPlanar) != 0;
}

// A destination format code (20..104) as a FormatID; -1 (all ones) for any other.
MUINT32 DestFormatToResourceFormat(MUINT32 uiCode);
// The sampling descriptor of a texture of a destination format code, as one
// word (byte 0 lowest), where the texel the unit delivers differs from the
// texel of the GL base format: byte 0 the conversion flags, byte 1 the
// conversion kind. The unit reads GL_ALPHA8's one byte into colour and
// alpha alike, so its colour must read 0 (the alpha kind). The unit has one
// DXT1 texel format, which reads code 3 of a block of three colours as
// transparent black: the colour-only DXT1 form (68), whose base format is
// RGB, has its alpha set to 1 (the alpha flag). Every other format's texel
// is delivered as GL gives it (0).
MUINT32 SamplingDescriptorWord(MUINT32 uiCode);
// The four class-flag bytes of the description, as one word (byte 0 lowest).
MUINT32 BuildResourceFlagBytes(MUINT32 uiFlags, MUINT32 uiReserved, MUINT32 uiType);
MUINT32 ResourceKindCode(MUINT32 uiFlags, MUINT32 uiReserved, MUINT32 uiType);
MUINT32 ResourcePoolCode(MUINT32 uiFlags);

// A texture's clear value as its FormatID takes it: the value with the
// marker all ones when the format holds it (FormatIDs 6-10 and 48 up to
// 0xFFFF, 12 and 13 any value, 43, 44 and 47 up to 0xFF), else the value all
// ones with the marker 0.
struct TextureClearValue {
    MUINT32 value;
    MUINT32 marker;
};
constexpr TextureClearValue ClearValueForFormat(MUINT32 uiFormatId, MUINT32 uiValue) {
    MUINT32 uiLimit = 0;
    if ((uiFormatId >= 6 && uiFormatId <= 10) || uiFormatId == 48)
        uiLimit = 0xFFFFu;
    else if (uiFormatId == 12 || uiFormatId == 13)
        uiLimit = 0xFFFFFFFFu;
    else if (uiFormatId == 43 || uiFormatId == 44 || uiFormatId == 47)
        uiLimit = 0xFFu;
    else
        return {0xFFFFFFFFu, 0};
    return uiValue <= uiLimit ? TextureClearValue{uiValue, 0xFFFFFFFFu} : TextureClearValue{0xFFFFFFFFu, 0};
}

// The size records of a creation: up to 6 faces x 32 levels.
constexpr MUINT32 kMaxSizeRecords = 6 * 32;
struct SizeRecords {
    RsSurfaceMemory aoRecords[kMaxSizeRecords];
    MUINT32 uiCount;
    MUINT32 uiLevelField;  // the description's level count
};

// The records of a creation (type, flags, FormatID, sizes, last level):
// the texture border taken off, levels halved down to 1, cube faces one
// after another, and the pitch and level size of the block-compressed
// FormatIDs 0, 1 (8-byte blocks) and 3, 5 (16-byte blocks). False when the
// level count exceeds what a record set holds.
bool BuildSizeRecords(MUINT32 uiFlags, MUINT32 uiType, MUINT32 uiFormatId, MUINT32 uiWidth, MUINT32 uiHeight,
                      MUINT32 uiDepth, MUINT32 uiLastLevel, SizeRecords* poOut);

}  // namespace GlResourceDesc
