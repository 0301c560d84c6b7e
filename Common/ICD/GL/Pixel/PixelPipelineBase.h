// The class tree of the pixel path: the pipeline interface and the common
// pipeline base, the two stage interfaces (conversion and byte order) and the
// null byte-order stage. Pipelines and stages come from the global allocator
// and free themselves through it (their deleting destructors); a pipeline owns
// its stages and spans.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class GLDrawTable;
struct PixelStoreHalf;
class PixelModeState;

// The intermediate pixel of every colour path: alpha, blue, green, red.
struct FloatQuad {
    GLfloat c[4];
};
static_assert(sizeof(FloatQuad) == 16);
enum : MUINT32 { kQuadA = 0, kQuadB = 1, kQuadG = 2, kQuadR = 3 };

// Receives the colour of the next pixel a drawing pipeline emits.
class PixelColorSink {
public:
    virtual void Color4f(GLfloat fRed, GLfloat fGreen, GLfloat fBlue, GLfloat fAlpha) = 0;

protected:
    ~PixelColorSink() = default;
};

// The pixel engine's draw target, handed in by the request of a drawing
// transfer: the draw table whose Vertex4f entry emits each vertex of the
// primitive the caller has begun, the colour sink, and one value the drawing
// pipelines read.
struct PixelDrawTarget {
    GLDrawTable* drawTable = nullptr;
    PixelColorSink* colorSink = nullptr;
    MUINT32 value = 0;
};

// Interface of every pipeline: run converts or draws one row.
class PixelRunBase : public MObject {
public:
    virtual ~PixelRunBase() = default;
    // Client row first, surface row second.
    virtual void run(void* pvClient, void* pvSurface) = 0;
    // iRows rows in order, each as one run, the rows llClientStep and
    // llSurfaceStep bytes apart. A pipeline whose rows need no more than one
    // conversion each may take them in one loop of its own.
    virtual void runRows(MUINT8* pbyClient, MINT64 llClientStep, MUINT8* pbySurface, MINT64 llSurfaceStep,
                         MINT32 iRows) {
        for (MINT32 y = 0; y < iRows; ++y, pbyClient += llClientStep, pbySurface += llSurfaceStep)
            run(pbyClient, pbySurface);
    }
    // Store rows mirrored; only the readback pipeline honours it.
    virtual void setReverse(MUINT8 ucReverse) { (void)ucReverse; }

protected:
    PixelRunBase() = default;
};

// Common base of the pipelines: the request's settings that the run methods
// read, and what drawing needs (draw target, row counter, raster position and
// the zoom as it was when the pipeline was built).
class PixelPipeline : public PixelRunBase {
public:
    ~PixelPipeline() override = default;

    const PixelStoreHalf* pixelStore;
    const PixelModeState* pixelMode;
    MINT32 count;
    const PixelDrawTarget* drawTarget = nullptr;
    MUINT32 drawValue = 0;  // the target's value, when a target is given
    PixelColorSink* colorSink = nullptr;
    GLDrawTable* vertexSink = nullptr;
    MINT32 row = 0;
    // The image column of the first pixel of each row: an image clipped to
    // the drawable walks only its visible columns, numbered as in the whole.
    MUINT32 firstColumn = 0;
    GLfloat rasterPos[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GLfloat zoomX;
    GLfloat zoomY;

protected:
    PixelPipeline(const PixelStoreHalf* poStore, const PixelModeState* poMode, MINT32 iCount,
                  const GLfloat* pfRasterPos, const PixelDrawTarget* poTarget);
};

// Emits pixel iColumn of the current row: one vertex at zoom 1/1, else the
// four corners of its zoomed quad. The caller has begun the primitive.
void EmitZoomedPixelSpan(PixelPipeline* poPipeline, MUINT32 uiColumn);

// Base of every conversion stage: process converts count elements from source
// to destination; with reverse set, source element i lands at count - 1 - i.
class PixelConverter : public MObject {
public:
    explicit PixelConverter(MINT32 iCount) : count(iCount) {}
    virtual void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) = 0;
    // iRows rows in order, each as one process.
    virtual void processRows(const MUINT8* pbySource, MINT64 llSourceStep, MUINT8* pbyDest, MINT64 llDestStep,
                             MINT32 iRows, MUINT8 ucReverse) {
        for (MINT32 y = 0; y < iRows; ++y, pbySource += llSourceStep, pbyDest += llDestStep)
            process(pbySource, pbyDest, ucReverse);
    }
    virtual ~PixelConverter() = default;

    MINT32 count;
};

// Base of the byte-order stages: get yields the client pixels in host order,
// swapInPlace puts freshly packed pixels into client order.
class ByteSwapStage : public MObject {
public:
    explicit ByteSwapStage(MINT32 iCount) : count(iCount) {}
    virtual const void* get(const void* pvClient) = 0;
    virtual void swapInPlace(void* pvClient) = 0;
    virtual ~ByteSwapStage() = default;
    // False where get only copies (one-byte components): a run may then read
    // the client row itself.
    virtual bool ReordersBytes() const { return true; }
    // The client row in host order: get's copy, or the row itself where get
    // would only copy it.
    const void* HostRow(const void* pvClient) { return ReordersBytes() ? get(pvClient) : pvClient; }

    MINT32 count;
};

// The byte-order stage of a clear swap-bytes flag.
class NoByteSwap final : public ByteSwapStage {
public:
    using ByteSwapStage::ByteSwapStage;
    const void* get(const void* pvClient) override { return pvClient; }
    void swapInPlace(void*) override {}
    bool ReordersBytes() const override { return false; }
};

// Destroys an owned stage, pipeline or span slot if present and empties it.
template <class T>
inline void ReleaseSlot(T*& p) {
    if (p != nullptr) delete p;
    p = nullptr;
}
inline void ReleaseSpan(void* pv) {
    if (pv != nullptr) g_poAllocator->Free(pv);
}

// The bytes of count elements of a given size as one allocation size (one
// element at least: a span of a count of 0 or less is never read), or 0 when
// the count is above 2^31 - 1 or the size does not fit the allocator's 32 bits.
inline MUINT32 PixelSpanBytes(MINT64 iCount, MUINT32 uiElementSize) {
    if (iCount > 0x7FFFFFFF) return 0;
    if (iCount < 1) iCount = 1;
    const MUINT64 uiBytes = static_cast<MUINT64>(iCount) * uiElementSize;
    return uiBytes > 0xFFFFFFFFu ? 0 : static_cast<MUINT32>(uiBytes);
}
// A zero-filled span of count elements, or null.
void* AllocPixelSpan(MINT64 iCount, MUINT32 uiElementSize);

// Copies a row of bytes between buffers that do not overlap, at the same rate
// whatever the two addresses: loads and stores of sixteen bytes, or of
// thirty-two where the processor has AVX, aligned to the destination. (The C
// library's string copy of a few kilobytes slows to a fifth on some
// processors when the destination lies a few bytes past the source within a
// page, as client rows and texture rows often do.)
void CopyPixelBytes(void* pvDest, const void* pvSource, MUINT64 uiBytes);
// The two forms it chooses between, for rows of 64 bytes or more; the second
// only where the processor has AVX.
void CopyPixelBytes16(void* pvDest, const void* pvSource, MUINT64 uiBytes);
void CopyPixelBytes32(void* pvDest, const void* pvSource, MUINT64 uiBytes);

// The bytes of uiPixels 4-byte pixels moved within each pixel by the shuffle
// aucControl of four pixels at a time (byte k of the output is byte
// aucControl[k] of the input, 0 where aucControl[k] is 0x80 or more; the
// same moves in each of the four pixels), then uiSet ORed into every pixel's
// word. The buffers do not overlap. False, with nothing written, where the
// processor has no byte shuffle (SSSE3): the caller then moves the bytes
// itself.
bool ShufflePixelBytes4(void* pvDest, const void* pvSource, MUINT64 uiPixels, const MUINT8 aucControl[16],
                        MUINT32 uiSet);
// The same over uiRows rows of uiPixels pixels in order, the rows
// llDestStep and llSourceStep bytes apart (no row overlaps a source row).
bool ShufflePixelRows4(MUINT8* pbyDest, MINT64 llDestStep, const MUINT8* pbySource, MINT64 llSourceStep,
                       MUINT64 uiPixels, MUINT32 uiRows, const MUINT8 aucControl[16], MUINT32 uiSet);
// The two forms it chooses between: sixteen bytes a step with SSSE3, and
// thirty-two with AVX2.
void ShufflePixelBytes16(void* pvDest, const void* pvSource, MUINT64 uiPixels, const MUINT8 aucControl[16],
                         MUINT32 uiSet);
void ShufflePixelBytes32(void* pvDest, const void* pvSource, MUINT64 uiPixels, const MUINT8 aucControl[16],
                         MUINT32 uiSet);
// Widens uiPixels 3-byte pixels to 4 bytes, the fourth 255, between buffers
// that do not overlap: sixteen bytes at a time where the processor has
// SSSE3, and the same bytes by the pixel otherwise.
void WidenThreeBytePixels(MUINT8* pucDest, const MUINT8* pucSource, MUINT64 uiPixels);
