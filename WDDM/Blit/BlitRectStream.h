// Rectangle vertex streams: rectangles collected for a draw of rectangle
// primitives (three vertices each: top-left, top-right, bottom-left) into
// two vertex buffers, one of positions and one of texture coordinates.
// BlitRectStreamA packs destination x in units of four pixels and carries a
// colour and three further words per vertex; BlitRectStreamB only positions
// and one texture coordinate.
#pragma once

#include "Linux/lib/services/IServices.h"
#include "WDDM/Resources/RsResource.h"

class RsDeviceBase;
class RsSurface;
struct HwStateRecord;

// A vertex element descriptor from its four bytes in memory order.
constexpr MUINT32 VertexElement(MUINT8 a, MUINT8 b, MUINT8 c, MUINT8 d) {
    return MUINT32(a) | MUINT32(b) << 8 | MUINT32(c) << 16 | MUINT32(d) << 24;
}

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
    // Binds both buffers as vertex streams 0 and 1 of the record's program
    // part, writes the element layout into its vertex-input part and sets
    // the draw word and primitive kind of its primitive part; false while
    // locked or without buffers.
    MBOOL Bind(HwStateRecord* poRecord);
    MUINT32 GetVertexCount() const { return m_uiVertices; }

    MUINT32 Capacity() const { return m_uiCapacity; }
    bool Locked() const { return m_bLocked; }
    RsSurface* Buffer(MUINT32 i) const { return m_apoBuffer[i & 1]; }
    MUINT32 BytesWritten(MUINT32 i) const { return m_auiBytes[i & 1]; }
    float ScaleX() const { return m_fScaleX; }
    float ScaleY() const { return m_fScaleY; }

protected:
    BlitRectStreamBase(MUINT32 uiPositionStride, MUINT32 uiTexStride, const MUINT32* puiElements, MUINT32 uiElements,
                       MUINT32 uiPrimitive)
        : m_auiStride{uiPositionStride, uiTexStride},
          m_puiElements(puiElements),
          m_uiElements(uiElements),
          m_uiPrimitive(uiPrimitive) {}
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
    const MUINT32* m_puiElements;
    MUINT32 m_uiElements;
    MUINT32 m_uiPrimitive;  // the primitive kind of the draw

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
    static constexpr MUINT32 kPrimitive = 5;
    static constexpr MUINT32 kElements[6] = {
        VertexElement(0x08, 0x4B, 0x00, 0x00), VertexElement(0x08, 0x4B, 0xE0, 0x01),
        VertexElement(0x88, 0xD6, 0x10, 0x02), VertexElement(0x88, 0x08, 0x20, 0x03),
        VertexElement(0x08, 0x09, 0x51, 0x00), VertexElement(0x08, 0x09, 0x61, 0x02)};
    BlitRectStreamA() : IBlitEnginePartA(kPositionStride, kTexStride, kElements, 6, kPrimitive) {}
    // A destination rectangle drawn from a source rectangle with a colour
    // (0xAARRGGBB) and three further words.
    MBOOL AddRect(const MRECT32& roDest, const MRECT32& roSource, const MUINT32* puiColor, MUINT32 e1, MUINT32 e2,
                  MUINT32 e3);
};

class BlitRectStreamB : public IBlitEnginePartB {
public:
    static constexpr MUINT32 kPositionStride = 8, kTexStride = 8;
    static constexpr MUINT32 kPrimitive = 2;
    static constexpr MUINT32 kElements[3] = {VertexElement(0x08, 0x4B, 0x00, 0x00),
                                             VertexElement(0x08, 0x4B, 0xE0, 0x01),
                                             VertexElement(0x08, 0x09, 0x51, 0x00)};
    BlitRectStreamB() : IBlitEnginePartB(kPositionStride, kTexStride, kElements, 3, kPrimitive) {}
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
static_assert(sizeof(BlitVertexA) == BlitRectStreamA::kPositionStride &&
              sizeof(BlitTexA) == BlitRectStreamA::kTexStride);
static_assert(VertexElement(0x88, 0xD6, 0x10, 0x02) == 0x0210D688u);
static_assert(sizeof(BlitVertexB) == BlitRectStreamB::kPositionStride &&
              sizeof(BlitTexB) == BlitRectStreamB::kTexStride);
