/*
 * Looks a surface-format code up in a constant table, copies the row's channel masks to the
 * caller's record and derives the shifts from them. The record is cleared first, so a code that
 * has no row, or whose row needs an option bit that is off, leaves it all 0. The option bit is
 * read from the primary monitor at each lookup that needs it.
 */
#include "Common/ICD/OS/WDDM/GLSurfaceMasks.h"

#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {

// Both ends of the range are inclusive. The search is linear, so rows need no order, but ranges
// must not overlap: the first match ends the search.
struct MaskRow {
    MUINT8 first, last;  // the codes the row covers
    MUINT8 bpp;
    MUINT32 masks[9];  // red, green, blue, alpha, luminance, du, dv, depth, stencil
    MUINT8 flags;
};
// Code 52 gets its masks 0xF0 and 0xF, yet its alpha shift stays 0, not 4.
constexpr MUINT8 kNoShifts = 0x1;   // bits per pixel and shifts stay 0
constexpr MUINT8 kOptionBit = 0x2;  // only with the primary monitor's option bit

// In the rows for codes 67 to 72 the masks reach beyond the bits per pixel, so neither value can
// be worked out from the other.
constexpr MaskRow kMaskRows[] = {
    {20, 20, 24, {0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0, 0, 0}, 0},
    {21, 21, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0, 0, 0}, 0},
    {22, 22, 32, {0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0, 0, 0}, 0},
    {23, 23, 16, {0xF800, 0x7E0, 0x1F, 0, 0, 0, 0, 0, 0}, 0},
    {24, 24, 16, {0x7C00, 0x3E0, 0x1F, 0, 0, 0, 0, 0, 0}, 0},
    {25, 25, 16, {0x7C00, 0x3E0, 0x1F, 0x8000, 0, 0, 0, 0, 0}, 0},
    {26, 26, 16, {0xF00, 0xF0, 0xF, 0xF000, 0, 0, 0, 0, 0}, 0},
    {27, 27, 8, {0xE0, 0x1C, 0x3, 0, 0, 0, 0, 0, 0}, 0},
    {28, 28, 8, {0, 0, 0, 0xFF, 0, 0, 0, 0, 0}, 0},
    {29, 29, 16, {0xE0, 0x1C, 0x3, 0xFF00, 0, 0, 0, 0, 0}, 0},
    {30, 30, 16, {0xF00, 0xF0, 0xF, 0, 0, 0, 0, 0, 0}, 0},
    {31, 31, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0, 0, 0, 0, 0}, 0},
    {32, 32, 32, {0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0, 0, 0}, 0},
    {50, 50, 8, {0, 0, 0, 0, 0xFF, 0, 0, 0, 0}, 0},
    {54, 54, 8, {0, 0, 0, 0, 0xFF, 0, 0, 0, 0}, 0},
    {51, 51, 16, {0, 0, 0, 0xFF00, 0xFF, 0, 0, 0, 0}, 0},
    {52, 52, 0, {0, 0, 0, 0xF0, 0xF, 0, 0, 0, 0}, kNoShifts},
    {53, 53, 16, {0, 0, 0, 0, 0xFFFF, 0, 0, 0, 0}, 0},
    {55, 55, 16, {0, 0, 0, 0, 0xFFFF, 0, 0, 0, 0}, 0},
    {60, 60, 16, {0, 0, 0, 0, 0, 0xFF, 0xFF00, 0, 0}, 0},
    {61, 61, 16, {0, 0, 0, 0, 0xFC00, 0x1F, 0x3E0, 0, 0}, 0},
    {62, 62, 32, {0, 0, 0, 0, 0xFF0000, 0xFF, 0xFF00, 0, 0}, 0},
    {64, 64, 32, {0, 0, 0, 0, 0, 0xFFFF, 0xFFFF0000, 0, 0}, 0},
    {67, 68, 4, {0xF800, 0x7E0, 0x1F, 0x8000, 0, 0, 0, 0, 0}, kOptionBit},
    {70, 70, 8, {0xF800, 0x7E0, 0x1F, 0xF0000000, 0, 0, 0, 0, 0}, kOptionBit},
    {72, 72, 8, {0xF800, 0x7E0, 0x1F, 0xFF000000, 0, 0, 0, 0, 0}, kOptionBit},
    {73, 73, 32, {0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0}, 0},
    {74, 74, 16, {0, 0, 0, 0, 0, 0, 0, 0xFFFE, 1}, 0},
    {75, 75, 32, {0, 0, 0, 0, 0, 0, 0, 0xFFFFFF00, 0xFF}, 0},
    {77, 77, 32, {0, 0, 0, 0, 0, 0, 0, 0xFFFFFF00, 0}, 0},
    {79, 79, 32, {0, 0, 0, 0, 0, 0, 0, 0xFFFFFF00, 0x7F}, 0},
    {80, 81, 16, {0, 0, 0, 0, 0, 0, 0, 0xFFFF, 0}, 0},
};

// The shift of a mask's lowest bit; 0 for an empty mask.
MUINT32 LowestBit(MUINT32 uiMask) { return uiMask == 0 ? 0 : static_cast<MUINT32>(__builtin_ctz(uiMask)); }

// No primary monitor, or one not marked valid, counts as the bit being off.
bool OptionBit() {
    const WGLMonitor* poMonitor = WGLICDLink::Instance().GetPrimaryMonitor();
    return poMonitor != nullptr && poMonitor->m_ucValid != 0 && (poMonitor->m_auiCaps[45] & 1u) != 0;
}

}  // namespace

void FillPixelFormatMasks(PixelFormatMasks* poMasks, MINT32 iFormat) {
    poMasks->Clear();
    for (const MaskRow& r : kMaskRows) {
        if (iFormat < r.first || iFormat > r.last) continue;
        if ((r.flags & kOptionBit) != 0 && !OptionBit()) return;
        for (MUINT32 i = 0; i < 9; ++i) poMasks->masks[i] = r.masks[i];
        if ((r.flags & kNoShifts) != 0) return;
        poMasks->bitsPerPixel = r.bpp;
        // Code 23 has masks 0xF800, 0x7E0 and 0x1F, which give shifts 11, 5 and 0. An empty mask
        // also gives 0, so a missing channel shows only in its mask. LowestBit tests for 0 itself
        // because __builtin_ctz is undefined there.
        for (MUINT32 i = 0; i < 9; ++i) poMasks->shifts[i] = LowestBit(r.masks[i]);
        return;
    }
}
