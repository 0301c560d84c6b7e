/*
 * Stamps each resource with its kind and passes initialisation on to the render-core base, whose
 * status comes back unchanged. In the other direction, GlPartOf picks the GL part by the draw
 * object's kind, and the typed getters go through OfKind, which checks the stamped kind before
 * casting down. A resource whose initialisation has not run still has kind 0, so those getters
 * answer null for it.
 */
#include "Common/ICD/OS/WDDM/GLResources.h"

#include "Common/ICD/OS/WDDM/GLResourceDesc.h"
#include "WDDM/RsDrawLink.h"

GlServiceWrapper::~GlServiceWrapper() = default;

MUINT32 GLTexture::Init(RsDeviceBase* poDevice, const RsResourceDesc* poDesc) {
    m_uiGlKind = kTexture;
    return RsTexture::Init(poDevice, poDesc);
}

RsSurface* GLTexture::LevelSurface(MUINT32 uiLevel, MUINT32 uiFace) {
    // A cube with 3 levels maps face 2, level 1 to image 2 * 3 + 1 = 7; other textures ignore the
    // face.
    return GetSubresourceSurface(LevelIndex(uiLevel, uiFace));
}

void GLTexture::SetClearValue(MUINT32 uiValue) {
    const GlResourceDesc::TextureClearValue v = GlResourceDesc::ClearValueForFormat(GetFormat(), uiValue);
    m_uiClearValue = v.value;
    m_uiClearMarker = v.marker;
}

MUINT32 GLPlanarSurface::Init(RsDeviceBase* poDevice, RsResourceDesc* poDesc) {
    m_uiGlKind = kPlanar;
    return RsPlanarSurface::Init(poDevice, poDesc);
}

MUINT32 GLZBuffer::InitDepth(RsDeviceBase* poDevice, RsResourceDesc* poDesc) {
    m_uiGlKind = kZBuffer;
    return RsZBuffer::InitDepth(poDevice, poDesc);
}

MUINT32 GLStreamBuffer::Init(RsDeviceBase* poDevice, RsResourceDesc* poDesc) {
    m_uiGlKind = kStream;
    return RsStreamBuffer::Init(poDevice, poDesc);
}

MUINT32 GLStreamBuffer::Lock(RsStreamLockRequest* poRequest) {
    // Set before the base call, so IsLocked answers 1 while the base works; every result but
    // kLockDone takes it back.
    m_ucLocked = 1;
    const MUINT32 r = RsStreamBuffer::Lock(poRequest);
    if (r != kLockDone) m_ucLocked = 0;
    return r;
}

MUINT32 GLStreamBuffer::Unlock(RsStreamLockRequest* poRequest) {
    m_ucLocked = 0;
    return RsStreamBuffer::Unlock(poRequest);
}

void GLNotifyingStreamBuffer::RecordElements(const NotifierA::Element* poElements, MUINT32 uiCount) {
    // Emptied first, so a null list leaves no elements behind.
    m_oElements.uiElementCount = 0;
    if (poElements == nullptr) return;
    const MUINT32 n = uiCount < NotifierA::kMaxElements ? uiCount : NotifierA::kMaxElements;
    for (MUINT32 i = 0; i < n; ++i) {
        m_oElements.aElements[i] = poElements[i];
        // Only the low six bits go: 0x47 becomes 0x40, and the higher bits of the word stay.
        m_oElements.aElements[i].uiPacked &= ~0x3Fu;
    }
    m_oElements.uiElementCount = n;
}

// Every resource of these draw kinds was made by the link as the GL class
// of that kind.
GlServiceWrapper* GlPartOf(const RsDrawObject* r) {
    if (r == nullptr) return nullptr;
    switch (r->GetObjectKind()) {
    // The cast must name the full GL class: GlServiceWrapper is its second base, so the conversion
    // on return may shift the pointer, which a reinterpreting cast would miss.
    case RsDrawObject::Kind::Texture: return static_cast<GLTexture*>(r->Texture());
    case RsDrawObject::Kind::Planar: return static_cast<GLPlanarSurface*>(r->Planar());
    case RsDrawObject::Kind::ZBuffer: return static_cast<GLZBuffer*>(r->ZBuffer());
    case RsDrawObject::Kind::Stream: return static_cast<GLStreamBuffer*>(r->Stream());
    default: return nullptr;
    }
}

namespace {
template <class T>
T* OfKind(const RsDrawObject* r, MUINT32 uiKind) {
    GlServiceWrapper* p = GlPartOf(r);
    return p != nullptr && p->GetGlKind() == uiKind ? static_cast<T*>(p) : nullptr;
}
}  // namespace

GLTexture* GlTextureOf(const RsDrawObject* r) { return OfKind<GLTexture>(r, GlServiceWrapper::kTexture); }
GLPlanarSurface* GlPlanarOf(const RsDrawObject* r) { return OfKind<GLPlanarSurface>(r, GlServiceWrapper::kPlanar); }
GLZBuffer* GlZBufferOf(const RsDrawObject* r) { return OfKind<GLZBuffer>(r, GlServiceWrapper::kZBuffer); }
GLStreamBuffer* GlStreamOf(const RsDrawObject* r) { return OfKind<GLStreamBuffer>(r, GlServiceWrapper::kStream); }
