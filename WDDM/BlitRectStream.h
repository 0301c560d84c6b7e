// Rectangle vertex streams: rectangles collected for a draw of rectangle
// primitives (three vertices each: top-left, top-right, bottom-left) into
// two vertex buffers, one of positions and one of texture coordinates.
// BlitRectStreamA packs destination x in units of four pixels and carries a
// colour and three further words per vertex; BlitRectStreamB only positions
// and one texture coordinate.
#pragma once

#include "Linux/lib/services/IServices.h"
#include "WDDM/RsResource.h"

class RsDeviceBase;
class RsSurface;

// A surface made the way every render-core surface of the blit engine is:
// resource, allocation, surface initialisation; null on failure, with
// nothing left allocated. Kinds 1 and 23 make rotating auxiliary surfaces,
// kind 36 nothing; pool 1 gives a surface without memory of its own.
namespace BlitSurfaces {
RsSurface* Make(RsDeviceBase* poDevice, MUINT32 uiFormatId, MUINT32 uiPool, MUINT32 uiKind, bool bLinear, MUINT32 w,
                MUINT32 h, MUINT32 d, MUINT32 uiLevels);
void Release(RsSurface*& s);
}  // namespace BlitSurfaces

// The common part of both streams.
class BlitRectStreamBase : public MObject {
public:
    virtual ~BlitRectStreamBase();
    MBOOL SetTextureScale(MUINT32 w, MUINT32 h);
    MBOOL Create(RsDeviceBase* poDevice, MUINT32 uiRects);
    MBOOL Begin();
    MBOOL End();
    MUINT32 GetVertexCount() const { return m_uiVertices; }

    MUINT32 Capacity() const { return m_uiCapacity; }
    bool Locked() const { return m_bLocked; }
    RsSurface* Buffer(MUINT32 i) const { return m_apoBuffer[i & 1]; }
    MUINT32 BytesWritten(MUINT32 i) const { return m_auiBytes[i & 1]; }
    float ScaleX() const { return m_fScaleX; }
    float ScaleY() const { return m_fScaleY; }

protected:
    BlitRectStreamBase(MUINT32 uiPositionStride, MUINT32 uiTexStride)
        : m_auiStride{uiPositionStride, uiTexStride} {}
    // Room for three more vertices in both buffers.
    bool HasRoom() const { return m_uiVertices + 3 <= 3 * m_uiCapacity; }
    // Appends one vertex's bytes to buffer i.
    void Put(MUINT32 i, const void* pvData);
    static bool Fits16(MINT64 v) { return v >= 0 && v <= 0xFFFF; }

    float m_fScaleX = 1.0f, m_fScaleY = 1.0f;
    bool m_bLocked = false;
    MUINT32 m_uiCapacity = 0;
    MUINT32 m_auiStride[2];
    RsSurface* m_apoBuffer[2] = {};
    RsLockRequest m_aoLock[2] = {};
    MUINT32 m_auiBytes[2] = {};
    MUINT32 m_uiVertices = 0;

private:
    void ReleaseBuffers();
};

class IBlitEnginePartA : public BlitRectStreamBase {
protected:
    using BlitRectStreamBase::BlitRectStreamBase;
};
class IBlitEnginePartB : public BlitRectStreamBase {
protected:
    using BlitRectStreamBase::BlitRectStreamBase;
};

class BlitRectStreamA : public IBlitEnginePartA {
public:
    static constexpr MUINT32 kPositionStride = 24, kTexStride = 16;
    BlitRectStreamA() : IBlitEnginePartA(kPositionStride, kTexStride) {}
    // A destination rectangle drawn from a source rectangle with a colour
    // (0xAARRGGBB) and three further words.
    MBOOL AddRect(const MRECT32& roDest, const MRECT32& roSource, const MUINT32* puiColor, MUINT32 e1, MUINT32 e2,
                  MUINT32 e3);
};

class BlitRectStreamB : public IBlitEnginePartB {
public:
    static constexpr MUINT32 kPositionStride = 8, kTexStride = 8;
    BlitRectStreamB() : IBlitEnginePartB(kPositionStride, kTexStride) {}
    MBOOL AddRect(const MRECT32& roDest, const MRECT32& roSource);
};

// A vertex of each buffer as it lies in memory.
struct BlitVertexA {
    MUINT16 x, y, w, h;
    MUINT32 uiColor;  // 0xAAGGRRBB
    MUINT32 e2, e3, e1;
};
struct BlitTexA {
    float u, v, u2, v2;
};
struct BlitVertexB {
    MUINT16 x, y, w, h;
};
struct BlitTexB {
    float u, v;
};
static_assert(sizeof(BlitVertexA) == BlitRectStreamA::kPositionStride && sizeof(BlitTexA) == BlitRectStreamA::kTexStride);
static_assert(sizeof(BlitVertexB) == BlitRectStreamB::kPositionStride && sizeof(BlitTexB) == BlitRectStreamB::kTexStride);
