// The driver's EXA hooks and its driver-record set-up: the tables the hooks
// translate with, the composite check, and the set-up, refresh and teardown
// of a screen's record.
#pragma once

#include "Linux/xdrv/XdrvCompat.h"
#include "core/runtime/MTypes.h"

// X raster operation -> the render core's operation code: the four bits of
// the X code in reverse order.
inline constexpr MUINT32 kSorvaneRop[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
constexpr MUINT32 SorvaneReverseRop(MUINT32 uiRop) {
    return ((uiRop & 1u) << 3) | ((uiRop & 2u) << 1) | ((uiRop & 4u) >> 1) | ((uiRop & 8u) >> 3);
}
static_assert(kSorvaneRop[GXcopy] == 12 && kSorvaneRop[GXxor] == 6 && kSorvaneRop[GXinvert] == 5 &&
              kSorvaneRop[GXset] == 15);
static_assert([] {
    for (MUINT32 i = 0; i < 16; ++i)
        if (kSorvaneRop[i] != SorvaneReverseRop(i)) return false;
    return true;
}());

// Render picture format -> the generic format code of the composite set-up.
struct SorvaneExaFormat {
    MUINT32 uiRenderFormat;
    MINT32 iCode;
};
inline constexpr SorvaneExaFormat kSorvaneExaFormats[11] = {
    {0x01011000, 0}, {0x08018000, 1}, {0x10024444, 2}, {0x10020444, 3}, {0x10021555, 4},  {0x10020555, 5},
    {0x10020565, 6}, {0x20028888, 7}, {0x20020888, 8}, {0x20038888, 9}, {0x20030888, 10},
};
static_assert(kSorvaneExaFormats[7].uiRenderFormat == PICT_a8r8g8b8 &&
              kSorvaneExaFormats[6].uiRenderFormat == PICT_r5g6b5 && kSorvaneExaFormats[1].uiRenderFormat == PICT_a8 &&
              kSorvaneExaFormats[10].uiRenderFormat == PICT_x8b8g8r8);
// Render filter index (Nearest, Bilinear, Fast, Good, Best) -> the render core's filter.
inline constexpr MINT32 kSorvaneExaFilters[5] = {0, 2, 1, 2, 3};

constexpr int kSorvaneExaMaxCoordinate = 16382;

// The generic code of a format, -1 for one the board does not composite.
MINT32 SorvaneExaGenFormat(MUINT32 uiRenderFormat);
// The render core's filter of a filter index, -1 above Best.
MINT32 SorvaneExaFilter(int iFilter);
// The byte offset of an allocation: each screen of a board uses its own
// slice of the EXA heap unless the panoramic extension joins them.
MUINT32 SorvaneExaScreenOffset(MUINT32 uiOffset, MUINT32 uiScreen, MUINT32 uiScreens, unsigned long ulMemorySize,
                               MBOOL bNoPanoramiX);
bool SorvaneExaCheckComposite(int iOp, PicturePtr pSrc, PicturePtr pMask, PicturePtr pDst);

Bool SorvaneExaDriverSetup(ScreenPtr pScreen);
void SorvaneExaDriverRefresh(ScrnInfoPtr pScrn);
void SorvaneExaDriverFini(ScreenPtr pScreen, void* pvRecord);
void SorvaneExaFlush(ScreenPtr pScreen);
// Gives the screen code the EXA set-up, teardown, refresh and the screen
// pixmap's surface.
void SorvaneExaInstallHooks();
