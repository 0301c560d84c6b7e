// A compiled display list's geometry in video memory: one vertex buffer of
// the GL device and its primitives, either as one record per primitive or
// merged into a primitive list {GL mode, pair count, pairs of (first,
// count)} ending with the mode word 0x7FFFFFF. Consecutive primitives of
// the joinable modes (points, lines, triangles, quads, polygon) share one
// pair; the others add a pair to their entry.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class GLCoreLink;
class GlDeviceRecord;
class RsDrawObject;

// One primitive of a request: a word not read here, GL mode, first, count.
struct DlPrimitive {
    MUINT32 uiUnused, uiMode, uiFirst, uiCount;
};

// What the list-buffer allocation passes.
struct DlListBufferRequest {
    MUINT32 uiPrimitiveCount;
    const DlPrimitive* poPrimitives;
    MUINT32 uiVertexCount;
    MUINT32 uiStride;
    const void* pvVertices;
    MUINT32 uiId;
    MUINT32 uiCopiedWord;
    MUINT32 bPerPrimitive;  // nonzero: one record per primitive
};

class DlListBuffer : public MObject {
public:
    static constexpr MUINT32 kListEnd = 0x7FFFFFF;

    DlListBuffer() = default;
    virtual ~DlListBuffer();

    // The vertex buffer created on the link and filled, then the primitive
    // list; 0 on failure, with everything released.
    MUINT32 Init(GLCoreLink* poLink, const DlListBufferRequest& roRequest);
    void Release();
    // Binds the vertex buffer as stream 0 (and a DMA buffer as stream 1 when
    // uiSecondHandle is not 0) on the device's render context and draws the
    // merged list once; per-primitive records are drawn by the caller.
    void Draw(GlDeviceRecord* poDevice, MUINT32 uiSecondOffset, MUINT32 uiSecondHandle);
    // Builds the records or the merged list of the request's primitives; false when out of memory.
    bool BuildPrimitives(const DlListBufferRequest& roRequest);

    RsDrawObject* Resource() const { return m_poResource; }
    MUINT32 Stride() const { return m_uiStride; }
    MUINT32 VertexCount() const { return m_uiVertexCount; }
    const MUINT32* Records() const { return m_puiRecords; }
    const MUINT32* MergedList() const { return m_puiList; }
    MUINT32 RecordCount() const { return m_uiRecordCount; }
    // Words of the merged list, its end entry included.
    MUINT32 MergedWords() const { return m_uiListWords; }

private:
    GLCoreLink* m_poLink = nullptr;
    RsDrawObject* m_poResource = nullptr;
    MUINT32 m_uiPrimitiveCount = 0;
    MUINT32 m_uiVertexCount = 0;
    MUINT32 m_uiCopiedWord = 0;
    MUINT32 m_uiStride = 0;
    MUINT32* m_puiRecords = nullptr;
    MUINT32* m_puiList = nullptr;
    MUINT32 m_uiRecordCount = 0;
    MUINT32 m_uiListWords = 0;
};
