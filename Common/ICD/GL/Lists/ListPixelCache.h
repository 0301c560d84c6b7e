// The cache records the geometry optimizer gives the pixel nodes of a list
// at its rewrite: a glDrawPixels node's record keeps the converted image the
// pixel engine stores in it, and is registered in the geometry cache so that
// memory pressure can make it give the surface up; a glBitmap node's record
// holds the bitmap surface built for the node. Both live as long as the list
// they are attached to.
#pragma once

#include "Common/ICD/GL/HwBackEnd/PixelEngine.h"
#include "Common/ICD/GL/Lists/GeometryBatch.h"

class DrawingCacheRecord final : public DlBufferInterfaceA, public DlBufferInterfaceB {
public:
    // Drops the surface; the record stays registered and is filled again at
    // the next replay.
    void ReleaseBuffer() override { m_oCache.surface.Release(); }
    // Leaves the geometry cache, drops the surface and frees the record.
    void ListReleased(void*) override;
    PixelListCache* Cache() { return &m_oCache; }

private:
    PixelListCache m_oCache;
};

class BitmapCacheRecord final : public DlBufferInterfaceB {
public:
    // Drops its reference to the surface and frees the record.
    void ListReleased(void*) override;
    GLSurfaceRef* Surface() { return &m_oSurface; }

private:
    GLSurfaceRef m_oSurface;
};

class DisplayList;

// A drawing cache record attached to the list and registered in the
// geometry cache; null when either cannot be had (nothing is kept then).
DrawingCacheRecord* NewDrawingCacheRecord(DisplayList* poList);
// A bitmap cache record holding the surface (none when it is null),
// attached to the list; null when it cannot be had.
BitmapCacheRecord* NewBitmapCacheRecord(DisplayList* poList, GLSurface* poSurface);
