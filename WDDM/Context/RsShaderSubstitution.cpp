#include "WDDM/Context/RsShaderSubstitution.h"

#include <string.h>

void SubstituteFromTable(const ShaderSubstitution* t, MUINT32 n, MUINT32* puiBytes, const MUINT32** ppuiStream) {
    for (MUINT32 i = 0; i < n; ++i) {
        if (t[i].uiKnownBytes != *puiBytes || t[i].puiKnown == nullptr || *ppuiStream == nullptr) continue;
        if (memcmp(t[i].puiKnown, *ppuiStream, *puiBytes) != 0) return;
        *ppuiStream = t[i].puiReplacement;
        *puiBytes = t[i].uiReplacementBytes;
        return;
    }
}

void SubstitutePixelShader(MUINT32* puiBytes, const MUINT32** ppuiStream) {
    SubstituteFromTable(kPixelSubstitutions, 8, puiBytes, ppuiStream);
}

namespace {

// A channel of a layout: where it lies, its width, and the shift that
// takes it to a byte (a negative shift: the byte is fixed).
struct Channel {
    MINT8 iShift;  // bit position in the value; -1: the channel's byte is fixed
    MUINT8 uiWidth;
    MUINT8 uiFixed;  // the byte when iShift is -1
};
// Blue, green, red, alpha in the result's byte order.
struct Layout {
    MUINT32 uiFormat;
    Channel aChannels[4];
    MUINT32 uiMask;
    MUINT8 uiAlphaOne;  // the one-bit alpha's byte (format 8)
};
constexpr Channel C(MINT32 s, MUINT32 w, MUINT32 fixed = 0) {
    return Channel{static_cast<MINT8>(s), static_cast<MUINT8>(w), static_cast<MUINT8>(fixed)};
}
constexpr Layout kLayouts[] = {
    {6, {C(0, 4), C(4, 4), C(8, 4), C(12, 4)}, 0xFFFF0000u, 0},
    {7, {C(0, 4), C(4, 4), C(8, 4), C(-1, 0, 0xFF)}, 0xFFFF0000u, 0},
    {8, {C(0, 5), C(5, 5), C(10, 5), C(15, 1)}, 0xFFFF0000u, 0xF0},
    {9, {C(0, 5), C(5, 5), C(10, 5), C(-1, 0, 0xFF)}, 0xFFFF0000u, 0},
    {10, {C(0, 5), C(5, 6), C(11, 5), C(-1, 0, 0xFF)}, 0xFFFF0000u, 0},
    {12, {C(0, 8), C(8, 8), C(16, 8), C(24, 8)}, 0, 0},
    {13, {C(0, 8), C(8, 8), C(16, 8), C(-1, 0, 0xFF)}, 0, 0},
    {43, {C(0, 8), C(0, 8), C(0, 8), C(-1, 0, 0xFF)}, 0xFFFFFF00u, 0},
    {44, {C(0, 4), C(0, 4), C(0, 4), C(4, 4)}, 0xFFFFFF00u, 0},
    {47, {C(-1, 0, 0), C(-1, 0, 0), C(-1, 0, 0), C(0, 8)}, 0xFFFFFF00u, 0},
    {48, {C(0, 8), C(0, 8), C(0, 8), C(8, 8)}, 0xFFFF0000u, 0},
};

const Layout* Find(MUINT32 f) {
    for (const Layout& l : kLayouts)
        if (l.uiFormat == f) return &l;
    return nullptr;
}

constexpr MUINT32 Expand(MUINT32 v, const Channel& c, MUINT32 uiAlphaOne) {
    if (c.iShift < 0) return c.uiFixed;
    const MUINT32 x = (v >> c.iShift) & ((1u << c.uiWidth) - 1);
    if (c.uiWidth == 1) return x ? uiAlphaOne : 0;
    return c.uiWidth >= 8 ? x : x << (8 - c.uiWidth);
}

}  // namespace

bool IsPackedColourFormat(MUINT32 uiFormat) { return Find(uiFormat) != nullptr; }

MBOOL ConvertFormatColor(MUINT32* puiOut, MUINT32 v, MUINT32 uiFormat) {
    const Layout* l = Find(uiFormat);
    if (l == nullptr) return MFALSE;
    MUINT32 r = 0;
    for (MUINT32 i = 0; i < 4; ++i) r |= Expand(v, l->aChannels[i], l->uiAlphaOne) << (8 * i);
    *puiOut = r;
    return (v & l->uiMask) == 0 ? MTRUE : MFALSE;
}
