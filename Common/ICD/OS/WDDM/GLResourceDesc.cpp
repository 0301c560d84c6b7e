#include "Common/ICD/OS/WDDM/GLResourceDesc.h"

#include "shader/codegen/TextureUnits.h"

namespace GlResourceDesc {

namespace {

struct FormatRow {
    MUINT8 uiCode;
    MUINT8 uiFormatId;
};

// Destination format codes and their FormatIDs; codes not listed have none.
// The RGB, alpha, intensity, luminance and luminance-alpha halves and floats
// (105 to 114) keep texels of four elements, red to alpha, the ones their
// base format lacks filled: they lie in the RGBA formats of their component
// size, as 103 and 104 do. So do BGR8 (22) and RGB8 (32): the board samples
// the alpha byte of their texels, which must hold one (an RGB texture's
// alpha is 1), and a clear of a format of no alpha would write it zero.
constexpr FormatRow kFormats[] = {
    {20, 13},  {21, 12},  {22, 12},  {23, 10},  {24, 9},   {25, 8},   {26, 6},   {28, 47},  {30, 7},   {31, 14},
    {32, 14},  {50, 43},  {51, 48},  {53, 45},  {60, 53},  {61, 54},  {62, 55},  {64, 57},  {65, 68},  {66, 69},
    {67, 0},   {68, 1},   {69, 2},   {70, 3},   {71, 4},   {72, 5},   {73, 40},  {74, 28},  {75, 29},  {76, 42},
    {77, 29},  {80, 27},  {81, 27},  {90, 48},  {100, 92}, {101, 93}, {102, 94}, {103, 21}, {104, 22}, {105, 21},
    {106, 22}, {107, 21}, {108, 22}, {109, 21}, {110, 22}, {111, 21}, {112, 22}, {113, 21}, {114, 22},
};
static_assert(sizeof(kFormats) / sizeof(kFormats[0]) == 49);

constexpr MUINT32 Bit(MUINT32 v, MUINT32 n) { return (v >> n) & 1; }

}  // namespace

MUINT32 DestFormatToResourceFormat(MUINT32 uiCode) {
    for (const FormatRow& r : kFormats)
        if (r.uiCode == uiCode) return r.uiFormatId;
    return 0xFFFFFFFFu;
}

MUINT32 SamplingDescriptorWord(MUINT32 uiCode) {
    constexpr MUINT32 kAlpha8 = 28, kDxt1Rgb = 68;
    if (uiCode == kAlpha8) return MUINT32{kConvertAlpha} << 8;
    if (uiCode == kDxt1Rgb) return kConvertOneAlpha;
    return 0;
}

MUINT32 BuildResourceFlagBytes(MUINT32 f, MUINT32, MUINT32 t) {
    const MUINT32 byte0 = Bit(f, 8) | Bit(f, 4) << 1;
    const MUINT32 byte2 = ((t >= 2 && t <= 4) || Bit(f, 3) ? 1u : 0u) | (t == 4 ? 2u : 0u) | (t == 3 ? 4u : 0u) |
                          Bit(f, 22) << 3 | Bit(f, 23) << 4;
    return byte0 | byte2 << 16;
}

MUINT32 ResourceKindCode(MUINT32 f, MUINT32, MUINT32 t) {
    if ((t >= 2 && t <= 4) || Bit(f, 3)) return 16;
    if (Bit(f, 8)) return 15;
    if (Bit(f, 4)) return 13;
    if (f & (kFlagDmaA | kFlagDmaB | kFlagBuffer)) return 1;
    return 17;
}

MUINT32 ResourcePoolCode(MUINT32 f) {
    if (Bit(f, 3) || Bit(f, 8)) return 2;
    if (f & kFlagDmaA) return (f & kFlagStatic) ? 3 : 4;
    if (f & kFlagDmaB) return 1;
    if (f & kFlagBuffer) return (f & kFlagClientMemory) ? 1 : (f & kFlagStatic) ? 3 : 2;
    return 2;
}

bool BuildSizeRecords(MUINT32 uiFlags, MUINT32 uiType, MUINT32 uiFormatId, MUINT32 w, MUINT32 h, MUINT32 d,
                      MUINT32 uiLastLevel, SizeRecords* poOut) {
    poOut->uiCount = 0;
    poOut->uiLevelField = 1;
    const bool texture = IsTextureType(uiType);
    // A texture's depth 0 counts as 1; another resource keeps the depth given
    // unless flag 0x88 asks for one of at least 1.
    if (d == 0 && (texture || (uiFlags & kFlagDepthAtLeastOne))) d = 1;
    if (texture && (uiFlags & kFlagBorder)) {
        for (MUINT32* v : {&w, &h, &d})
            if (*v >= 3) *v -= 2;
    }
    MUINT32 faces = 1, levels = 1;
    if (texture) {
        faces = uiType == 4 ? 6 : 1;
        if (uiFlags & kFlagMipmapped) {
            if (uiLastLevel >= 32) return false;
            levels = uiLastLevel + 1;
        }
        poOut->uiLevelField = levels;
    } else {
        poOut->uiLevelField = (uiFlags & kFlagDepthAtLeastOne) ? 1 : 0;
    }
    for (MUINT32 f = 0; f < faces; ++f) {
        MUINT32 lw = w, lh = h, ld = d;
        for (MUINT32 l = 0; l < levels; ++l) {
            RsSurfaceMemory& r = poOut->aoRecords[poOut->uiCount++];
            r = RsSurfaceMemory::Of(lw, lh, ld);
            // Block-compressed images: rows of 4x4 blocks.
            if (uiFormatId == 0 || uiFormatId == 1) {
                r.uiPitch = (2 * lw + 6) & ~7u;
                r.uiSize = (lh + 3) / 4 * r.uiPitch;
            } else if (uiFormatId == 3 || uiFormatId == 5) {
                r.uiPitch = (lw + 3) / 4 * 16;
                r.uiSize = (lh + 3) / 4 * r.uiPitch;
            }
            lw = lw > 1 ? lw >> 1 : 1;
            lh = lh > 1 ? lh >> 1 : 1;
            ld = ld > 1 ? ld >> 1 : ld;
        }
    }
    return true;
}

}  // namespace GlResourceDesc
