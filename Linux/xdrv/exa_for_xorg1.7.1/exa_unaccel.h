// The EXA layer's software fallbacks: each prepares CPU access to what the
// fb operation touches, runs it, and finishes the access.
#pragma once

#include "Linux/xdrv/exa_for_xorg1.7.1/exa_priv.h"

// Declares the entry points that draw with the CPU in place of the accelerator. Their parameters
// follow the matching GC, screen or picture hooks, with ExaFallbackCopyBoxes as an addition that
// takes a list of boxes. Callers need not prepare access themselves, as the fallbacks do it and
// finish it before returning. The two GC helpers form a pair to be used around an fb call that
// reads the tile or stipple.
void exaPrepareGcAccess(GCPtr pGC);
void exaFinishGcAccess(GCPtr pGC);
// False means the old pixels may be discarded, which lets a caller skip bringing them over.
Bool exaGcReadsDestination(DrawablePtr pDrawable, GCPtr pGC);
// Returns 0 for a pixmap that is not 8, 16 or 32 bits per pixel, which cannot be told from a real
// zero pixel.
CARD32 exaGetPixmapFirstPixel(PixmapPtr pPixmap);

void ExaFallbackFillSpans(DrawablePtr pDrawable, GCPtr pGC, int n, DDXPointPtr ppt, int* pw, int fSorted);
void ExaFallbackSetSpans(DrawablePtr pDrawable, GCPtr pGC, char* psrc, DDXPointPtr ppt, int* pw, int n, int fSorted);
void ExaFallbackPutImage(DrawablePtr pDrawable, GCPtr pGC, int depth, int x, int y, int w, int h, int leftPad,
                         int format, char* bits);
// The caller owns the returned region, which may be null.
RegionPtr ExaFallbackCopyArea(DrawablePtr pSrc, DrawablePtr pDst, GCPtr pGC, int sx, int sy, int w, int h, int dx,
                              int dy);
RegionPtr ExaFallbackCopyPlane(DrawablePtr pSrc, DrawablePtr pDst, GCPtr pGC, int sx, int sy, int w, int h, int dx,
                               int dy, unsigned long bitPlane);
void ExaFallbackPolyPoint(DrawablePtr pDrawable, GCPtr pGC, int mode, int npt, DDXPointPtr ppt);
void ExaFallbackPolylines(DrawablePtr pDrawable, GCPtr pGC, int mode, int npt, DDXPointPtr ppt);
void ExaFallbackPolySegment(DrawablePtr pDrawable, GCPtr pGC, int nseg, xSegment* pSegs);
void ExaFallbackPolyArc(DrawablePtr pDrawable, GCPtr pGC, int narcs, xArc* pArcs);
void ExaFallbackPolyFillRect(DrawablePtr pDrawable, GCPtr pGC, int nrect, xRectangle* pRects);
void ExaFallbackImageGlyphBlt(DrawablePtr pDrawable, GCPtr pGC, int x, int y, unsigned n, CharInfoPtr* ppci,
                              void* pBase);
void ExaFallbackPolyGlyphBlt(DrawablePtr pDrawable, GCPtr pGC, int x, int y, unsigned n, CharInfoPtr* ppci,
                             void* pBase);
void ExaFallbackPushPixels(GCPtr pGC, PixmapPtr pBitmap, DrawablePtr pDrawable, int w, int h, int x, int y);
// dx and dy are added to a box to find its source; any exposures are discarded.
void ExaFallbackCopyBoxes(DrawablePtr pSrc, DrawablePtr pDst, GCPtr pGC, BoxPtr pBox, int n, int dx, int dy);
void ExaFallbackCopyWindow(WindowPtr pWin, DDXPointRec ptOldOrg, RegionPtr prgnSrc);
void ExaFallbackGetImage(DrawablePtr pDrawable, int x, int y, int w, int h, unsigned format, unsigned long planeMask,
                         char* pDst);
void ExaFallbackGetSpans(DrawablePtr pDrawable, int wMax, DDXPointPtr ppt, int* pw, int n, char* pDst);
// pMask may be null, and pSrc or pMask may lack a drawable; pDst must have one.
void ExaFallbackComposite(CARD8 op, PicturePtr pSrc, PicturePtr pMask, PicturePtr pDst, INT16 xSrc, INT16 ySrc,
                          INT16 xMask, INT16 yMask, INT16 xDst, INT16 yDst, CARD16 width, CARD16 height);
void ExaFallbackAddTraps(PicturePtr pPicture, INT16 xOff, INT16 yOff, int ntrap, xTrap* traps);

// The EXA options of the device section, ended by a record of index -1.
const OptionInfoRec* exaAvailableOptions();
