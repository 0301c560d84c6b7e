/*
 * Creates the cache records for a list's pixel nodes and ties their lifetime to the list: once
 * attached, a record is freed through ListReleased, while a creation that fails undoes its earlier
 * steps and returns null.
 */
#include "Common/ICD/GL/Lists/ListPixelCache.h"

#include "Common/ICD/GL/Lists/DisplayList.h"

void DrawingCacheRecord::ListReleased(void*) {
    // Must come before the delete, or the geometry cache would keep a pointer to freed memory.
    GeometryCache::Instance().Remove(this);
    MDelete(this);
}

void BitmapCacheRecord::ListReleased(void*) { MDelete(this); }

DrawingCacheRecord* NewDrawingCacheRecord(DisplayList* poList) {
    DrawingCacheRecord* r = MNew<DrawingCacheRecord>();
    if (r == nullptr) return nullptr;
    if (!poList->AttachObject(r)) {
        MDelete(r);
        return nullptr;
    }
    if (!GeometryCache::Instance().Add(r)) {
        // Unregistered, its surface could not be given up: none is kept.
        poList->DetachObject(r);
        MDelete(r);
        return nullptr;
    }
    return r;
}

BitmapCacheRecord* NewBitmapCacheRecord(DisplayList* poList, GLSurface* poSurface) {
    BitmapCacheRecord* r = MNew<BitmapCacheRecord>();
    if (r == nullptr) return nullptr;
    if (!poList->AttachObject(r)) {
        MDelete(r);
        return nullptr;
    }
    r->Surface()->Assign(poSurface);
    return r;
}
