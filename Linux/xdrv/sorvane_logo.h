// The start-up picture: painted centred on every active head of a screen over
// its first colour, and a pause at the end of the last screen's set-up so
// that it can be seen.
#pragma once

#include "core/runtime/MTypes.h"

constexpr int kSorvaneLogoWidth = 440;
constexpr int kSorvaneLogoHeight = 127;
constexpr int kSorvaneLogoColours = 17;

// The picture as an XPM 3 body: the values line, the colour lines, then the
// rows. The rows are shared by both variants.
extern const char* const kSorvaneLogoRows[kSorvaneLogoHeight];
extern const char* const kSorvaneLogoBlue[1 + kSorvaneLogoColours];
extern const char* const kSorvaneLogoPurple[1 + kSorvaneLogoColours];

// A head to paint: its pixels at `pvOrigin` with `uiPitch` pixels a row,
// `iWidth` x `iHeight` of them that may be written; the mode's size; the
// rotation (RandR value).
struct LogoTarget {
    void* pvOrigin;
    MUINT32 uiPitch;
    int iWidth, iHeight;
    int iModeWidth, iModeHeight;
    MUINT32 uiRotation;
};

// Colour 0xRRGGBB as a pixel of `iDepth`; the bytes per pixel out (0: the
// depth paints nothing). Depth 8 answers the palette index.
MUINT32 SorvaneLogoPixel(int iDepth, MUINT32 uiColour, int* piBytes);
// Paints the picture (`ppszColours`: values and colour lines) on one head.
// False when the picture's text cannot be read.
bool SorvaneLogoPaint(const char* const* ppszColours, int iDepth, const LogoTarget& oTarget);
// The pause of the last screen (tests replace it).
extern void (*g_pfnSorvaneLogoSleep)(MUINT32 uiSeconds);

typedef struct _ScrnInfoRec* ScrnInfoPtr;
void SORVANELogo(ScrnInfoPtr pScrn);
void XdrvLogoPause(ScrnInfoPtr pScrn);
void SorvaneLogoInstallHooks();
