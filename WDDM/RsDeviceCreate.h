// The standard Create operations of a device, for the sides that implement
// RsDevice: each tests the pool, builds the description on the stack,
// allocates and constructs the object and initialises it against the device
// base; a failed initialisation destroys the object and answers null. The
// class to make is a template argument where a side puts its own subclass.
#pragma once

#include "WDDM/Resources/RsBuffer.h"
#include "WDDM/RsDevice.h"
#include "WDDM/Resources/RsStreamBuffer.h"
#include "WDDM/Resources/RsTexture.h"
#include "WDDM/Resources/RsZBuffer.h"

namespace RsCreate {

// Rows of 1024 elements for a byte size of 4-byte elements.
constexpr MUINT32 DwordRows(MUINT32 uiBytes) { return ((uiBytes + 3) / 4 + 1023) / 1024; }
// Rows of 8192 16-byte elements.
constexpr MUINT32 Vec4Rows(MUINT32 uiBytes) { return ((uiBytes + 15) / 16 + 8191) / 8192; }
static_assert(DwordRows(4096) == 1 && DwordRows(4097) == 2 && Vec4Rows(131072) == 1 && Vec4Rows(131073) == 2);

}  // namespace RsCreate

template <class T>
T* RsDeviceBase::NewTexture(MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiDepth, MUINT32 uiLevels, MUINT32 uiFormatId,
                            MUINT32 uiPool) {
    if (uiPool == 6) return nullptr;
    const MUINT32 levels = uiLevels != 0 ? uiLevels : 1;
    if (levels > 32) return nullptr;
    RsSurfaceMemory sizes[32];
    for (MUINT32 i = 0; i < levels; ++i) sizes[i] = RsSurfaceMemory::Of(uiWidth >> i, uiHeight >> i, uiDepth >> i);
    RsResourceDesc d = RsResourceDesc::Make(uiFormatId, uiPool == 5 ? 3 : uiPool, 16, sizes, levels, levels);
    d.uiFlags1 = kDesc1Levels;
    T* t = MNew<T>();
    if (t == nullptr) return nullptr;
    if (uiWidth == 0 || uiHeight == 0 || t->Init(this, &d) == 0) return t;
    t->ReleaseAll();
    delete t;
    return nullptr;
}

template <class T>
T* RsDeviceBase::NewPlanarSurface(MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiFormatId, MUINT32 uiPool) {
    if (uiPool == 5 || uiPool == 6) return nullptr;
    RsSurfaceMemory m = RsSurfaceMemory::Of(uiWidth, uiHeight, 1);
    RsResourceDesc d = RsResourceDesc::Make(uiFormatId, uiPool, 15, &m);
    d.uiFlags1 = kDesc1Bit0;
    T* p = MNew<T>();
    if (p == nullptr) return nullptr;
    if (p->Init(this, &d) == 0) return p;
    delete p;
    return nullptr;
}

template <class T>
T* RsDeviceBase::NewZBuffer(MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiFormatId, MUINT32 uiPool) {
    if (uiPool == 5 || uiPool == 6) return nullptr;
    RsSurfaceMemory m = RsSurfaceMemory::Of(uiWidth, uiHeight, 1);
    RsResourceDesc d = RsResourceDesc::Make(uiFormatId, uiPool, 13, &m);
    T* z = MNew<T>();
    if (z == nullptr) return nullptr;
    if (z->InitDepth(this, &d) == 0) return z;
    delete z;
    return nullptr;
}

template <class T>
T* RsDeviceBase::NewStreamBuffer(MUINT32 uiBytes, MUINT32 uiPool) {
    RsSurfaceMemory m = RsSurfaceMemory::Of(8192, RsCreate::Vec4Rows(uiBytes), 1);
    RsResourceDesc d = RsResourceDesc::Make(22, uiPool, 1, &m);
    T* b = MNew<T>();
    if (b == nullptr) return nullptr;
    if (b->Init(this, &d) == 0) return b;
    delete b;
    return nullptr;
}

template <class TSpace3, class TBuffer>
RsObject* RsDeviceBase::NewVec4Store(MUINT32 uiBytes, MUINT32 uiPool) {
    if (uiPool == 6) {
        TSpace3* r = MNew<TSpace3>();
        if (r != nullptr && r->Init(uiBytes)) return r;
        delete r;
        return nullptr;
    }
    return NewStreamBuffer<TBuffer>(uiBytes, uiPool);
}
