// VertexBuffer: the 64 KiB staging area in which a vertex path assembles
// vertices in the hardware layout, with the primitive list that says which
// ranges of them form which hardware primitives. Emitters reserve room (an
// inline compare and add; ReserveVertices at a buffer boundary), glEnd runs
// the primitive-end handler, which enters the finished primitive in the list,
// and Submit copies the vertices into the vertex DMA buffer at a 64-byte
// aligned offset and hands the list to the device. A primitive open at a
// boundary continues in the emptied buffer with the vertices it still needs
// (the last vertices of a strip, a fan's centre, a line loop's first vertex).
//
// The buffer knows nothing of attributes: a vertex is `stride` opaque bytes.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"

#include "Common/ICD/GL/Vertex/VertexStreams.h"
#include "Common/ICD/OS/WDDM/GLDmaBuffer.h"
#include "core/runtime/MTypes.h"

class RsDrawObject;
struct VertexFormatRecord;

// What a vertex buffer needs of the GL device object that owns it.
class VertexBufferDevice {
public:
    // Called with the device mutex held: takes the device lock for a
    // vertex-buffer submission (the pending upload goes first), hands the
    // list {code, n, n ranges}... {0x07FFFFFF, 0} over with the vertex data's
    // byte offset in the vertex DMA buffer, and releases the lock.
    virtual void SubmitPrimitiveList(MUINT32 uiVertexOffset, MUINT32 uiMirrorOffset, const MUINT32* puiList) = 0;
    // The memory object behind a DMA buffer's handle, or null.
    virtual RsDrawObject* FindResource(MUINT32 uiHandle) = 0;
    // Set once the driver refused a submission: vertices are no longer copied.
    virtual bool SubmissionFailed() = 0;
    // The context's line width (above 1.0 lines are drawn wide).
    virtual GLfloat LineWidth() = 0;
    // The context's draw buffer 0.
    virtual GLenum DrawBuffer0() = 0;
    // A primitive was entered while drawing to a front buffer.
    virtual void NoteFrontBufferRendered() = 0;
    // Rewrites a vertex laid out in one format into another; null: copy.
    virtual void ConvertVertex(const VertexFormatRecord*, const MUINT8*, const VertexFormatRecord*, MUINT8*) {}
    // The owning path's finalize hook, run before every submission.
    virtual void FinalizeVertices() {}
    // Puts the owning path's vertex writing back into mode uiMode.
    virtual void RestoreVertexMode(MUINT32) {}
    virtual bool CanConvert() { return false; }
    // The vertex size the lists submitted from now on are drawn with.
    virtual void SetVertexStride(MUINT32) {}
    // The first vertex-record word of the layout those lists are written in
    // (every attribute in stream 0, one after the other), or kShaderLayout
    // when the bound vertex shader's elements describe them.
    static constexpr MUINT32 kShaderLayout = 0xFFFFFFFFu;
    virtual void SetVertexLayout(MUINT32 /*uiLayoutWord*/) {}

    // Range draws of vertices already in device memory (PrimitiveSubmitter):
    // the pending upload flushed before a draw; the render context's
    // primitive type from a hardware code (0-12); the vertices [first, end)
    // of the bound streams from vertex base on, under the device lock.
    virtual void PrepareDraw() {}
    virtual void SetPrimitiveCode(MUINT32) {}
    virtual void DrawVertexRange(MUINT32, MUINT32, MUINT32) {}

    // Stream-mode draws, queued indexed draws and stored geometry; each
    // takes the device lock itself. The queued indexed draws go to the
    // hardware (a batch holds one primitive type and one index size).
    virtual void FlushPendingUpload() {}
    // The render context's vertex record: the seven words of a layout key.
    virtual void SetVertexDeclaration(const MUINT32* /*puiWords*/) {}
    // Programs one vertex stream (a stride of kStreamUnset: a constant stream).
    virtual void SetStream(const StreamDescriptor&) {}
    // Replaces a buffer object's device copy from byte 0.
    virtual void UploadBufferData(MUINT32 /*uiHandle*/, MUINT32 /*uiBytes*/, const void* /*pvData*/) {}
    // One indexed draw of count indices of size 1, 2 or 4 at a byte offset
    // of an index resource: a buffer object's (bFromBufferObject) or a DMA
    // buffer's, with the primitive of a hardware code.
    virtual void SubmitDraw(MUINT32 /*uiCount*/, MUINT32 /*uiCode*/, MUINT32 /*uiHandle*/, MUINT32 /*uiIndexSize*/,
                            MUINT32 /*uiOffset*/, MUINT32 /*bFromBufferObject*/) {}
    // Queues one indexed draw of the vertices at a byte offset of the
    // vertex DMA buffer (drawn at the stride the lists take) with indices at
    // a byte offset of an index DMA buffer; more than 99 queued go out first.
    virtual void QueueDrawRecord(MUINT32 /*uiCode*/, MUINT32 /*uiVertexOffset*/, MUINT32 /*uiIndexCount*/,
                                 MUINT32 /*uiIndexOffset*/, MUINT32 /*uiIndexHandle*/, MUINT32 /*uiIndexSize*/) {}
    // Draws a compiled list's stored geometry from its list buffer, with a
    // constant stream from a DMA buffer when its handle is not 0.
    virtual void DrawListGeometry(MUINT32 /*uiListBuffer*/, MUINT32 /*uiConstantOffset*/,
                                  MUINT32 /*uiConstantHandle*/) {}

protected:
    ~VertexBufferDevice() = default;
};

// Hardware primitive codes of the list, by GL mode 0-9; 9 is GL_LINES drawn
// wide, 13 no primitive.
inline constexpr MUINT32 kHwCodeByMode[10] = {0, 1, 3, 2, 4, 5, 6, 7, 8, 12};
inline constexpr MUINT32 kHwCodeWideLines = 9;
inline constexpr MUINT32 kHwCodeNone = 13;
inline constexpr MUINT32 kListTerminator = 0x07FFFFFF;
// Codes whose adjacent ranges may be joined: points, lines, triangles, quads, wide lines.
constexpr bool IsMergeableCode(MUINT32 uiCode) {
    return uiCode == 0 || uiCode == 1 || uiCode == 4 || uiCode == 7 || uiCode == 9;
}
// Vertices that form a first complete primitive of each mode.
inline constexpr MUINT32 kCompleteVertices[10] = {1, 2, 2, 2, 3, 3, 3, 4, 4, 3};
// Vertices a primitive of each mode needs before BeginPrimitive aligns it.
inline constexpr MUINT32 kMinVertices[10] = {3, 2, 3, 3, 3, 3, 3, 4, 3, 3};

// The limit of GL_LINES, GL_TRIANGLES and GL_QUADS by stride: the largest
// multiple of the primitive's size whose vertices fit in 64 KiB; any other
// mode and stride uses the capacity.
struct LimitRow {
    MUINT32 stride, lines, triangles, quads;
};
inline constexpr LimitRow kLimitTable[] = {
    {12, 5460, 5460, 5460}, {20, 3276, 3276, 3276}, {24, 2730, 2730, 2728},
    {28, 2340, 2340, 2340}, {32, 2048, 2046, 2048}, {36, 1820, 1818, 1820},
};
static_assert(sizeof(kLimitTable) / sizeof(kLimitTable[0]) == 6);
constexpr bool LimitRowHolds(const LimitRow& r) {
    auto fit = [&](MUINT32 n) { return 65536 / r.stride / n * n; };
    return r.lines == fit(2) && r.triangles == fit(3) && r.quads == fit(4);
}
static_assert(LimitRowHolds(kLimitTable[0]) && LimitRowHolds(kLimitTable[1]) && LimitRowHolds(kLimitTable[2]) &&
              LimitRowHolds(kLimitTable[3]) && LimitRowHolds(kLimitTable[4]) && LimitRowHolds(kLimitTable[5]));

class VertexBuffer {
public:
    static constexpr MUINT32 kStagingBytes = 65536;
    static constexpr MUINT32 kStorageBytes = kStagingBytes + 128;
    static constexpr MUINT32 kListReserve = 65536;
    static constexpr MINT32 kNoMode = -1;

    VertexBuffer(VertexBufferDevice* poDevice, GLDmaBuffer* poVertexDma, GLDmaBuffer* poMirrorDma,
                 GLDmaBuffer* poListBuffer);
    ~VertexBuffer();
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    // False when the staging area could not be had.
    bool IsUsable() const { return base != nullptr; }

    // Records the context and starts a new fill of the list buffer.
    void AttachContext(void* pvContext);
    // A new vertex size and the layout word of the vertices written at it
    // (VertexBufferDevice::SetVertexLayout): the capacity follows; no
    // primitive is open any more.
    void SetStride(MUINT32 uiStride, MUINT32 uiLayoutWord = VertexBufferDevice::kShaderLayout);

    // Prepares the buffer for a primitive of mode: submits when the buffer
    // cannot hold the mode's first vertices, sets the limit and aligns count.
    // The caller then sets mode, beginMode and start (OpenPrimitive does all).
    void BeginPrimitive(MUINT32 uiMode);
    // glBegin's part: BeginPrimitive when the mode changes, then start = count.
    void OpenPrimitive(MUINT32 uiMode);
    // glEnd's part: the primitive-end handler, and Submit when fewer than
    // six vertices are free below the limit.
    void ClosePrimitive();

    // Room for k vertices: the inline fast path, else ReserveVertices.
    MUINT8* Reserve(MUINT32 k) {
        if (limit >= count + k && count + k >= count) {
            MUINT8* p = base + count * stride;
            count += k;
            return p;
        }
        return ReserveVertices(k);
    }
    // The slow path at a buffer boundary: enters what is complete, submits,
    // carries what the open primitive still needs; null only when n vertices
    // cannot fit in an empty buffer.
    MUINT8* ReserveVertices(MUINT32 n);
    // Room for a whole primitive of *n vertices (trimmed to whole primitives),
    // entered in the list at once; null when it cannot fit.
    MUINT8* ReservePrimitive(MUINT32* puiCount, MUINT32 uiMode);

    // The default primitive-end handler: enters the open primitive's complete vertices.
    void EmitPrimitive();
    void NoPrimitive() {}
    void CallPrimitiveEnd() { (this->*primitiveEnd)(); }
    void CloseLineLoop();
    void SaveFirstVertex(const MUINT8* pucVertex);
    void SaveFormatRecord();
    // Forgets the line loop's saved first vertex.
    void DropSavedVertex();
    // A staging-sized area apart from the staging area (made at first use),
    // where a restart keeps the pending vertices; null when it cannot be had.
    MUINT8* Scratch();
    // Copies the vertices to the DMA buffers and hands the list to the device.
    // With bRestoreMode, a buffer in mode 2 is finalized in mode 3 and put
    // back into mode 2 afterwards.
    void Submit(bool bRestoreMode = false);
    // The primitive-end handler, Submit when the list holds records, start = count.
    void EmitAndSubmit(bool bKeepLoop);

    bool ListEmpty() const { return listBuffer->WritePointer() == listBuffer->ReservationStart(); }

    // ---- Fields ----
    void (VertexBuffer::*primitiveEnd)() = &VertexBuffer::EmitPrimitive;
    void* context = nullptr;
    MUINT32 count = 0;
    MUINT32 capacity = 0;
    MUINT32 limit = 0;
    MUINT32 stride = 0;
    MUINT32 layoutWord = VertexBufferDevice::kShaderLayout;  // of the vertices written at the stride
    MUINT8* storage = nullptr;
    MUINT8* base = nullptr;
    MUINT8* scratch = nullptr;
    const VertexFormatRecord* formatRecord = nullptr;
    void* drawingPath = nullptr;
    VertexBufferDevice* device;
    GLDmaBuffer* vertexDma;
    GLDmaBuffer* mirrorDma;
    GLDmaBuffer* listBuffer;
    MINT32 mode = kNoMode;
    MUINT32 beginMode = 0;
    MUINT32 start = 0;
    MUINT32 lastCode = kHwCodeNone;
    MUINT32* lastRecord = nullptr;
    MUINT8 firstSaved = 0;
    MUINT8 formatSaved = 0;
    MUINT8* savedFirstVertex = nullptr;
    VertexFormatRecord* savedFormatRecord = nullptr;
    MUINT32 vertexOffset = 0;
    MUINT32 mirrorOffset = 0;
    MUINT32 modeWord = 2;  // the vertex mode the owning path writes in (2 or 3)
    MUINT32 secondModeWord = 2;
    MUINT32 countSnapshot = 0;  // the vertex count when the last submission ended
    // Set by the owning path while a face of polygons is drawn as lines or
    // points: an open GL_POLYGON is not split at a boundary (the split would
    // draw its inner edges and vertices again) but moves whole into the
    // emptied buffer, as long as it fits there.
    MUINT8 wholePolygons = 0;
    // Set by the owning path while every polygon is drawn as smooth-shaded
    // points: a GL_POLYGON larger than the buffer is split without carrying
    // its first vertex (each part would draw it again); its last vertices
    // move on instead, so that each part is a polygon of vertices it alone
    // draws (the polygon is convex: every part faces as the whole does).
    MUINT8 pointPolygons = 0;

private:
    // Submit's steps under the device lock: the vertices into the DMA
    // buffers, the list to the device.
    void SubmitVertices();
    MUINT32 LimitFor(MUINT32 uiMode) const;
    // Enters {first, first + k} with the mode's code (EmitPrimitive's steps 4 to 9).
    void EnterRange(MUINT32 uiMode, MUINT32 uiFirst, MUINT32 uiCount);
    // Room in the list for one more record and the terminator; when the list
    // is full the vertices before the open primitive go out first.
    void MakeListRoom();
    // The listed vertices submitted; at a wrap with an empty list the
    // unlisted ones are forgotten instead, so the buffer starts again at 0.
    void Restart(bool bWrap);
    bool MirrorInUse() const { return mirrorDma != nullptr && mirrorDma->AllocationHandle() != 0; }
    MUINT8* At(MUINT32 uiIndex) const { return base + uiIndex * stride; }
};

class GLCoreLink;
class GlDeviceRecord;

// A vertex buffer's device on the GL link: its lists are drawn by a device
// record's render context from stream 0, which is bound to the vertex DMA
// buffer at the buffer's stride before each list; the line width and draw
// buffer the list reads are kept here by the owner.
class LinkVertexBufferDevice final : public VertexBufferDevice {
public:
    LinkVertexBufferDevice(GLCoreLink* poLink, GlDeviceRecord* poRecord) : m_poLink(poLink), m_poRecord(poRecord) {}
    ~LinkVertexBufferDevice();
    LinkVertexBufferDevice(const LinkVertexBufferDevice&) = delete;
    LinkVertexBufferDevice& operator=(const LinkVertexBufferDevice&) = delete;
    // The vertex DMA buffer and the vertex size the lists are drawn from.
    void SetVertexSource(const GLDmaBuffer* poVertexDma, MUINT32 uiStride) {
        m_poVertexDma = poVertexDma;
        m_uiStride = uiStride;
    }
    void SetVertexStride(MUINT32 uiStride) override;
    void SetVertexLayout(MUINT32 uiLayoutWord) override;

    void SubmitPrimitiveList(MUINT32 uiVertexOffset, MUINT32 uiMirrorOffset, const MUINT32* puiList) override;
    RsDrawObject* FindResource(MUINT32 uiHandle) override;
    bool SubmissionFailed() override;
    // The render context's line width (render state 20, as the GL state
    // emitter last wrote it): GL_LINES wider than 1 take the wide-line code.
    GLfloat LineWidth() override;
    GLenum DrawBuffer0() override { return m_eDrawBuffer; }
    void NoteFrontBufferRendered() override { m_ucFrontRendered = 1; }
    void SetPrimitiveCode(MUINT32 uiCode) override;
    void DrawVertexRange(MUINT32 uiFirst, MUINT32 uiEnd, MUINT32 uiBase) override;
    void PrepareDraw() override { FlushPendingUpload(); }
    void FlushPendingUpload() override;
    void SetVertexDeclaration(const MUINT32* puiWords) override;
    void SetStream(const StreamDescriptor& roStream) override;
    void UploadBufferData(MUINT32 uiHandle, MUINT32 uiBytes, const void* pvData) override;
    void SubmitDraw(MUINT32 uiCount, MUINT32 uiCode, MUINT32 uiHandle, MUINT32 uiIndexSize, MUINT32 uiOffset,
                    MUINT32 bFromBufferObject) override;
    void QueueDrawRecord(MUINT32 uiCode, MUINT32 uiVertexOffset, MUINT32 uiIndexCount, MUINT32 uiIndexOffset,
                         MUINT32 uiIndexHandle, MUINT32 uiIndexSize) override;
    void DrawListGeometry(MUINT32 uiListBuffer, MUINT32 uiConstantOffset, MUINT32 uiConstantHandle) override;

    GLenum m_eDrawBuffer = 0x405;  // GL_BACK
    MUINT8 m_ucFrontRendered = 0;

private:
    // Makes the record's render context current, binds stream 0 to the
    // vertex DMA buffer at the stride and gives the context the vertex
    // record of the lists' layout (a stream draw may have left its own);
    // false (the link marked) when it cannot.
    bool BindVertexBuffer();

    GLCoreLink* m_poLink;
    GlDeviceRecord* m_poRecord;
    const GLDmaBuffer* m_poVertexDma = nullptr;
    MUINT32 m_uiStride = 0;
    MUINT32 m_uiLayoutWord = kShaderLayout;
    // The record's queue of indexed draws when it has none of its own.
    struct RecordQueue;
    RecordQueue* m_poQueue = nullptr;
};

// Non-indexed draws of a vertex range that already lies in device memory
// (bound vertex streams, processed vertices): the primitive code once, then
// any number of ranges. It keeps no vertices and no list.
class PrimitiveSubmitter {
public:
    static constexpr MUINT32 kNoCode = 255;

    void Init(VertexBufferDevice* poDevice) {
        device = poDevice;
        primitiveCode = kNoCode;
        vertexBase = 0;
    }
    // The hardware path's submitter: its vertex DMA buffers as well.
    void InitForPath(GLDmaBuffer* poVertexDma, GLDmaBuffer* poMirrorDma, VertexBufferDevice* poDevice) {
        Init(poDevice);
        vertexDma = poVertexDma;
        mirrorDma = poMirrorDma;
        lastCode = kHwCodeNone;
        flag = 0;
        count = 0;
    }
    // The device's pending upload goes first; then the primitive type of code.
    void Begin(MUINT32 uiCode, MUINT32 uiBase, MUINT32 /*extra*/) {
        vertexBase = uiBase;
        primitiveCode = uiCode;
        if (device == nullptr) return;
        device->PrepareDraw();
        device->SetPrimitiveCode(uiCode);
    }
    void DrawRange(MUINT32 uiFirst, MUINT32 uiEnd) {
        if (device != nullptr && uiEnd > uiFirst) device->DrawVertexRange(uiFirst, uiEnd, vertexBase);
    }
    // The device's end-of-draw hooks do nothing in this system.
    void Finish() {}
    void ResetCount() { count = 0; }
    // The hardware code of GL mode 0-9 (no wide-line substitution); 13 otherwise.
    static MUINT32 PrimitiveCode(MUINT32 uiMode) { return uiMode < 10 ? kHwCodeByMode[uiMode] : kHwCodeNone; }

    VertexBufferDevice* device = nullptr;
    MUINT32 primitiveCode = kNoCode;
    MUINT32 vertexBase = 0;
    MUINT32 lastCode = kHwCodeNone;
    MUINT8 flag = 0;
    MUINT32 count = 0;
    GLDmaBuffer* vertexDma = nullptr;
    GLDmaBuffer* mirrorDma = nullptr;
};
