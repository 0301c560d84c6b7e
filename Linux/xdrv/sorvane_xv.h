// The Xv textured-video adaptor: one per X screen, 32 ports putting YUV
// images into windows through the video back end, four colour attributes,
// and two window wrappers that stop video whose window moves under another
// or stops being exposed.
#pragma once

#include "Linux/xdrv/XdrvCompat.h"
#include "core/runtime/MTypes.h"

struct QarnVideoPort;

constexpr int kSorvaneXvPorts = 32;
constexpr int kSorvaneXvMaxSize = 2048;

struct SorvaneXvPort {
    DrawablePtr pDrawable;  // the drawable of the last put-image, null at start
    QarnVideoPort* poVideo;
    INT32 iBrightness, iContrast, iHue, iSaturation;
    INT32 iColourKey;
    INT32 iAutopaint;
    RegionRec oClip;
    int iBoxCount;
    BoxPtr pBoxes;  // the last put-image's clip boxes (grown with realloc)
};

// The Xv screen private: the port block, the wrapped window functions.
struct SorvaneXvScreen {
    SorvaneXvPort* poPorts;  // 32 records followed by the 32 port-private words
    WindowExposuresProcPtr pfnWindowExposures;
    PositionWindowProcPtr pfnPositionWindow;
};

void SorvaneXvScreenInit(ScreenPtr pScreen);
// Stops every port, frees the ports and unwraps the window functions (the
// screen's close, before the board's device goes).
void SorvaneXvScreenFini(ScreenPtr pScreen);

int XvGetPortAttribute(ScrnInfoPtr pScrn, Atom attribute, INT32* piValue, void* pvData);
int XvSetPortAttribute(ScrnInfoPtr pScrn, Atom attribute, INT32 iValue, void* pvData);
void XvQueryBestSize(ScrnInfoPtr pScrn, Bool bMotion, short sVidW, short sVidH, short sDrwW, short sDrwH,
                     unsigned int* puiW, unsigned int* puiH, void* pvData);
int XvQueryImageAttributes(ScrnInfoPtr pScrn, int iImage, unsigned short* pusW, unsigned short* pusH, int* piPitches,
                           int* piOffsets);
int XvPutImage(ScrnInfoPtr pScrn, short sSrcX, short sSrcY, short sDrwX, short sDrwY, short sSrcW, short sSrcH,
               short sDrwW, short sDrwH, int iImage, unsigned char* pucBuf, short sWidth, short sHeight, Bool bSync,
               RegionPtr pClipBoxes, void* pvData, DrawablePtr pDraw);
void XvStopVideo(ScrnInfoPtr pScrn, void* pvData, Bool bShutdown);
Bool XvPositionWindow(WindowPtr pWindow, int x, int y);
void XvWindowExposures(WindowPtr pWindow, RegionPtr pRegion);

// The screen's Xv private (null without an adaptor).
SorvaneXvScreen* SorvaneXvPrivate(ScreenPtr pScreen);
void SorvaneXvInstallHooks();
