// The GL side's resource classes: the render core's textures, planar
// surfaces, Z buffers, stream buffers and space-3 regions as the GL device
// link makes them. Each carries the GL interface part, whose first word is
// its kind (1 texture, 2 planar surface, 3 Z buffer, 4 stream buffer): the
// link's surface operations apply by that kind. What a class adds to its
// render-core base is listed with it; everything else is the base's.
#pragma once

#include "WDDM/Resources/RsObject.h"
#include "WDDM/Resources/RsStreamBuffer.h"
#include "WDDM/Resources/RsTexture.h"
#include "WDDM/Resources/RsZBuffer.h"
#include "shader/program/ShaderVariantKey.h"

class RsDrawObject;

class GlServiceWrapper {
public:
    enum : MUINT32 { kTexture = 1, kPlanar = 2, kZBuffer = 3, kStream = 4 };
    virtual ~GlServiceWrapper();
    MUINT32 GetGlKind() const { return m_uiGlKind; }

protected:
    MUINT32 m_uiGlKind = 0;
};

class GLTexture final : public RsTexture, public GlServiceWrapper {
public:
    // Kind 1, then the base's initialisation (0 on success).
    MUINT32 Init(RsDeviceBase* poDevice, const RsResourceDesc* poDesc);
    // The image of a level and face: a cube's faces one after another, each
    // with its levels in order; any other texture's levels in order. Null
    // past the texture's images.
    RsSurface* LevelSurface(MUINT32 uiLevel, MUINT32 uiFace);
    MUINT32 LevelIndex(MUINT32 uiLevel, MUINT32 uiFace) {
        return GetKind() == kCube ? uiFace * GetLevelCount() + uiLevel : uiLevel;
    }
    // The value kept with the marker all ones when the texture's format
    // holds it; otherwise all ones with the marker 0.
    void SetClearValue(MUINT32 uiValue);
    MUINT32 ClearValue() const { return m_uiClearValue; }
    MUINT32 ClearMarker() const { return m_uiClearMarker; }

private:
    MUINT32 m_uiClearValue = 0;
    MUINT32 m_uiClearMarker = 0;
};

class GLPlanarSurface final : public RsPlanarSurface, public GlServiceWrapper {
public:
    // Kind 2, then the base's initialisation (0 on success).
    MUINT32 Init(RsDeviceBase* poDevice, RsResourceDesc* poDesc);
};

class GLZBuffer final : public Zor::RsZBuffer, public GlServiceWrapper {
public:
    // Kind 3, then the base's initialisation (0 on success).
    MUINT32 InitDepth(RsDeviceBase* poDevice, RsResourceDesc* poDesc);
};

// A stream buffer that knows whether the CPU holds it locked: the draw
// submission hands a locked buffer to the engine unlocked and locks it
// again afterwards.
class GLStreamBuffer : public RsStreamBuffer, public GlServiceWrapper {
public:
    // Kind 4, then the base's initialisation (0 on success).
    MUINT32 Init(RsDeviceBase* poDevice, RsResourceDesc* poDesc) override;
    MUINT32 Lock(RsStreamLockRequest* poRequest) override;
    MUINT32 Unlock(RsStreamLockRequest* poRequest) override;
    MUINT32 IsLocked() const { return m_ucLocked; }

private:
    MUINT8 m_ucLocked = 0;
};

// The stream buffer of a vertex store: it also keeps the vertex elements
// its data is laid out by, as stream 0's.
class GLNotifyingStreamBuffer final : public GLStreamBuffer {
public:
    // The element list emptied, then up to 64 elements of the given list
    // taken, of each element's first byte only its top two bits (its stream
    // number cleared).
    void RecordElements(const NotifierA::Element* poElements, MUINT32 uiCount);
    const NotifierA& Elements() const { return m_oElements; }

private:
    NotifierA m_oElements;
};

// The GL side's region of space 3: its element layout part is its vertex
// element list; it takes no notification.
class GLSpace3Resource final : public RsSpace3Resource {
public:
    void* GetElementPart() override { return &m_oElements; }
    void Notify() override {}

private:
    NotifierA m_oElements;
};

// The GL interface part of a resource the link made, and its classes by
// kind (null for another kind or none).
GlServiceWrapper* GlPartOf(const RsDrawObject* poResource);
GLTexture* GlTextureOf(const RsDrawObject* poResource);
GLPlanarSurface* GlPlanarOf(const RsDrawObject* poResource);
GLZBuffer* GlZBufferOf(const RsDrawObject* poResource);
GLStreamBuffer* GlStreamOf(const RsDrawObject* poResource);
