// The stand-in X server's mi entries beneath the EXA layer: the copy drivers
// hand their boxes to the copy procedure, the composite region is the
// destination rectangle within the destination drawable, and the drawing
// entries only record that they were called.
#include "testbed/xserver/XServerDix.h"

#include <map>
#include <string>

namespace tb {

std::map<std::string, int>& MiCalls() {
    static std::map<std::string, int> calls;
    return calls;
}

}  // namespace tb

namespace {
void Count(const char* name) { ++tb::MiCalls()[name]; }

BoxRec DrawableBox(DrawablePtr d) {
    return {d->x, d->y, static_cast<short>(d->x + d->width), static_cast<short>(d->y + d->height)};
}
}  // namespace

extern "C" {

void miPolyRectangle(DrawablePtr, GCPtr, int, xRectangle*) { Count("miPolyRectangle"); }
void miFillPolygon(DrawablePtr, GCPtr, int, int, int, DDXPointPtr) { Count("miFillPolygon"); }
void miPolyFillArc(DrawablePtr, GCPtr, int, xArc*) { Count("miPolyFillArc"); }
int miPolyText8(DrawablePtr, GCPtr, int x, int, int, char*) {
    Count("miPolyText8");
    return x;
}
int miPolyText16(DrawablePtr, GCPtr, int x, int, int, unsigned short*) {
    Count("miPolyText16");
    return x;
}
void miImageText8(DrawablePtr, GCPtr, int, int, int, char*) { Count("miImageText8"); }
void miImageText16(DrawablePtr, GCPtr, int, int, int, unsigned short*) { Count("miImageText16"); }

// The destination rectangle, clipped to the destination drawable and the
// GC's composite clip, as one box list.
RegionPtr miDoCopy(DrawablePtr pSrc, DrawablePtr pDst, GCPtr pGC, int xIn, int yIn, int width, int height, int xOut,
                   int yOut, miCopyProc copyProc, Pixel bitplane, void* closure) {
    Count("miDoCopy");
    BoxRec box = {static_cast<short>(pDst->x + xOut), static_cast<short>(pDst->y + yOut),
                  static_cast<short>(pDst->x + xOut + width), static_cast<short>(pDst->y + yOut + height)};
    RegionRec region;
    RegionInit(&region, &box, 1);
    BoxRec dstBox = DrawableBox(pDst);
    RegionRec clip;
    RegionInit(&clip, &dstBox, 1);
    RegionIntersect(&region, &region, &clip);
    if (pGC != nullptr && pGC->pCompositeClip != nullptr) RegionIntersect(&region, &region, pGC->pCompositeClip);
    const int dx = (pSrc->x + xIn) - (pDst->x + xOut), dy = (pSrc->y + yIn) - (pDst->y + yOut);
    if (RegionNotEmpty(&region))
        copyProc(pSrc, pDst, pGC, RegionRects(&region), RegionNumRects(&region), dx, dy, dx < 0, dy < 0, bitplane,
                 closure);
    RegionUninit(&clip);
    RegionUninit(&region);
    return nullptr;
}

void miCopyRegion(DrawablePtr pSrc, DrawablePtr pDst, GCPtr pGC, RegionPtr pDstRegion, int dx, int dy,
                  miCopyProc copyProc, Pixel bitPlane, void* closure) {
    Count("miCopyRegion");
    if (RegionNotEmpty(pDstRegion))
        copyProc(pSrc, pDst, pGC, RegionRects(pDstRegion), RegionNumRects(pDstRegion), dx, dy, dx < 0, dy < 0, bitPlane,
                 closure);
}

Bool miComputeCompositeRegion(RegionPtr pRegion, PicturePtr, PicturePtr, PicturePtr pDst, INT16, INT16, INT16, INT16,
                              INT16 xDst, INT16 yDst, CARD16 width, CARD16 height) {
    Count("miComputeCompositeRegion");
    DrawablePtr d = pDst->pDrawable;
    // Coordinates beyond the 16-bit range are clamped to it, as the server does.
    auto Clamp = [](int v) { return static_cast<short>(v < MINSHORT ? MINSHORT : v > MAXSHORT ? MAXSHORT : v); };
    BoxRec box = {Clamp(d->x + xDst), Clamp(d->y + yDst), Clamp(d->x + xDst + width), Clamp(d->y + yDst + height)};
    RegionInit(pRegion, &box, 1);
    BoxRec dstBox = DrawableBox(d);
    RegionRec clip;
    RegionInit(&clip, &dstBox, 1);
    RegionIntersect(pRegion, pRegion, &clip);
    RegionUninit(&clip);
    if (pDst->pCompositeClip != nullptr) RegionIntersect(pRegion, pRegion, pDst->pCompositeClip);
    return RegionNotEmpty(pRegion);
}

}  // extern "C"
