// The driver's own EXA acceleration layer (interface 2.5 with four extra
// driver-surface hooks): the driver record the driver fills, the access
// indices and the calls the driver makes into the layer. The layer's names
// stay inside the module; the X server's own EXA may be loaded beside it.
#pragma once

#include "Linux/xdrv/XdrvCompat.h"

#define EXA_VERSION_MAJOR 2
#define EXA_VERSION_MINOR 5

// Flags of the driver record.
enum : int {
    EXA_OFFSCREEN_PIXMAPS = 1 << 0,
    EXA_OFFSCREEN_ALIGN_POT = 1 << 1,
    EXA_TWO_BITBLT_DIRECTIONS = 1 << 2,
    EXA_HANDLES_PIXMAPS = 1 << 3,
    EXA_SUPPORTS_PREPARE_AUX = 1 << 4,
    EXA_MIXED_PIXMAPS = 1 << 6,
};

// Access indices of PrepareAccess and FinishAccess.
enum : int {
    EXA_PREPARE_DEST = 0,
    EXA_PREPARE_SRC = 1,
    EXA_PREPARE_MASK = 2,
    EXA_PREPARE_AUX_DEST = 3,
    EXA_PREPARE_AUX_SRC = 4,
    EXA_PREPARE_AUX_MASK = 5,
    EXA_NUM_PREPARE_INDICES = 6,
};

struct ExaOffscreenBlock;

struct ExaDriverRec {
    int exaMajor, exaMinor;
    CARD8* memoryBase;
    unsigned long offScreenBase;
    unsigned long memorySize;
    int pixmapOffsetAlign;
    int pixmapPitchAlign;
    int flags;
    int maxX, maxY;
    ExaOffscreenBlock* offScreenAreas;
    Bool needsSync;
    int lastMarker;

    Bool (*PrepareSolid)(PixmapPtr pPixmap, int iRop, Pixel uiPlaneMask, Pixel uiFg);
    void (*Solid)(PixmapPtr pPixmap, int iX1, int iY1, int iX2, int iY2);
    void (*DoneSolid)(PixmapPtr pPixmap);
    Bool (*PrepareCopy)(PixmapPtr pSrc, PixmapPtr pDst, int iDx, int iDy, int iRop, Pixel uiPlaneMask);
    void (*Copy)(PixmapPtr pDst, int iSrcX, int iSrcY, int iDstX, int iDstY, int iWidth, int iHeight);
    void (*DoneCopy)(PixmapPtr pDst);
    Bool (*CheckComposite)(int iOp, PicturePtr pSrc, PicturePtr pMask, PicturePtr pDst);
    Bool (*PrepareComposite)(int iOp, PicturePtr pSrcPict, PicturePtr pMaskPict, PicturePtr pDstPict, PixmapPtr pSrc,
                             PixmapPtr pMask, PixmapPtr pDst);
    void (*Composite)(PixmapPtr pDst, int iSrcX, int iSrcY, int iMaskX, int iMaskY, int iDstX, int iDstY, int iWidth,
                      int iHeight);
    void (*DoneComposite)(PixmapPtr pDst);
    Bool (*UploadToScreen)(PixmapPtr pDst, int iX, int iY, int iW, int iH, char* pSrc, int iSrcPitch);
    Bool (*UploadToScratch)(PixmapPtr pSrc, PixmapPtr pDst);
    Bool (*DownloadFromScreen)(PixmapPtr pSrc, int iX, int iY, int iW, int iH, char* pDst, int iDstPitch);
    int (*MarkSync)(ScreenPtr pScreen);
    void (*WaitMarker)(ScreenPtr pScreen, int iMarker);
    Bool (*PrepareAccess)(PixmapPtr pPixmap, int iIndex);
    void (*FinishAccess)(PixmapPtr pPixmap, int iIndex);
    Bool (*PixmapIsOffscreen)(PixmapPtr pPixmap);

    int maxPitchPixels;
    int maxPitchBytes;

    void* (*CreatePixmap)(ScreenPtr pScreen, int iSize, int iAlign);
    void (*DestroyPixmap)(ScreenPtr pScreen, void* pvDriverPriv);
    Bool (*ModifyPixmapHeader)(PixmapPtr pPixmap, int iWidth, int iHeight, int iDepth, int iBpp, int iPitch,
                               void* pvData);
    void* (*CreatePixmap2)(ScreenPtr pScreen, int iWidth, int iHeight, int iDepth, int iUsage, int iBpp, int* piPitch);

    // The board's surfaces behind offscreen blocks.
    void* (*OffscreenAlloc)(PixmapPtr pPixmap, int iWidth, int iHeight, int iDepth, unsigned int uiOffset);
    void (*OffscreenFree)(PixmapPtr pPixmap);
    void (*GetPixmapSurfaceAttribute)(PixmapPtr pPixmap, int iWidth, int iHeight, int iDepth, int* piPitch,
                                      int* piSize);
    Bool (*BoardPresent)(ScreenPtr pScreen);
};

// A zeroed record; null when out of memory. Freed with free().
ExaDriverRec* exaDriverAlloc();
Bool exaDriverInit(ScreenPtr pScreen, ExaDriverRec* pInfo);
void exaDriverFini(ScreenPtr pScreen);
// Before the driver takes its device down at screen close: the glyph caches
// go and every pixmap still in video memory moves to system memory, its
// driver surface freed; nothing moves in again.
void exaReleaseVideoMemory(ScreenPtr pScreen);

void* exaGetPixmapDriverPrivate(PixmapPtr pPixmap);
void exaSetPixmapDriverPrivate(PixmapPtr pPixmap, void* pvSurface);
unsigned long exaGetPixmapOffset(PixmapPtr pPixmap);
unsigned long exaGetPixmapPitch(PixmapPtr pPixmap);
unsigned long exaGetPixmapSize(PixmapPtr pPixmap);
void exaMarkSync(ScreenPtr pScreen);
void exaWaitSync(ScreenPtr pScreen);
