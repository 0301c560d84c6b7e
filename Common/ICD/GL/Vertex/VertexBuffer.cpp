#include "Common/ICD/GL/Vertex/VertexBuffer.h"

#include <stdint.h>
#include <string.h>

#include "Common/ICD/GL/Vertex/VertexFormatRecord.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "WDDM/RsDrawLink.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

constexpr MUINT32 kPoints = 0, kLines = 1, kLineLoop = 2, kLineStrip = 3, kTriangles = 4, kTriangleStrip = 5,
                  kTriangleFan = 6, kQuads = 7, kQuadStrip = 8, kPolygon = 9;
// The lock record of the vertex DMA buffer's unlock and relock: keep the contents.
constexpr MUINT32 kLockKeep = 4;
// One record with one range, and the terminator behind it.
constexpr MUINT32 kRecordBytes = 16, kTerminatorBytes = 8;

// The vertices of p that form whole primitives of the mode (what the
// primitive-end handler enters).
MUINT32 CompletePart(MUINT32 uiMode, MUINT32 p) {
    switch (uiMode) {
    case kPoints: return p;
    case kLines: return p & ~1u;
    case kLineLoop:
    case kLineStrip: return p >= 2 ? p : 0;
    case kTriangles: return p >= 3 ? p - p % 3 : 0;
    case kTriangleStrip:
    case kTriangleFan:
    case kPolygon: return p >= 3 ? p : 0;
    case kQuads: return p & ~3u;
    case kQuadStrip: return p >= 4 ? p & ~1u : 0;
    default: return 0;
    }
}

// Whole primitives of a count, for ReservePrimitive.
MUINT32 TrimToPrimitives(MUINT32 uiMode, MUINT32 n) {
    switch (uiMode) {
    case kPoints: return n;
    case kLines: return n & ~1u;
    case kLineLoop:
    case kLineStrip: return n >= 2 ? n : 0;
    case kTriangles: return n - n % 3;
    case kTriangleStrip:
    case kTriangleFan:
    case kPolygon: return n >= 3 ? n : 0;
    case kQuads: return n & ~3u;
    case kQuadStrip: return n >= 4 ? n & ~1u : 0;
    default: return 0;
    }
}

bool IsFrontBuffer(GLenum e) {
    return e == 0x400 || e == 0x401 || e == 0x404 || e == 0x406 || e == 0x407 || e == 0x408;
}

void* Allocate(MUINT32 uiBytes) { return g_poAllocator != nullptr ? g_poAllocator->Alloc(uiBytes) : nullptr; }
void Release(void* pv) {
    if (pv != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(pv);
}

MUINT8* AlignUp(MUINT8* p, uintptr_t a) {
    return reinterpret_cast<MUINT8*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1));
}

}  // namespace

VertexBuffer::VertexBuffer(VertexBufferDevice* poDevice, GLDmaBuffer* poVertexDma, GLDmaBuffer* poMirrorDma,
                           GLDmaBuffer* poListBuffer)
    : device(poDevice), vertexDma(poVertexDma), mirrorDma(poMirrorDma), listBuffer(poListBuffer) {
    storage = static_cast<MUINT8*>(Allocate(kStorageBytes));
    base = storage != nullptr ? AlignUp(storage, 128) : nullptr;
}

VertexBuffer::~VertexBuffer() {
    DropSavedVertex();
    Release(storage);
    Release(scratch);
}

MUINT8* VertexBuffer::Scratch() {
    if (scratch == nullptr) scratch = static_cast<MUINT8*>(Allocate(kStagingBytes));
    return scratch;
}

void VertexBuffer::AttachContext(void* pvContext) {
    context = pvContext;
    listBuffer->Begin();
}

void VertexBuffer::SetStride(MUINT32 uiStride, MUINT32 uiLayoutWord) {
    if (!ListEmpty()) Submit();
    // Vertices written at the old stride mean nothing at the new one.
    count = start = 0;
    stride = uiStride;
    layoutWord = uiLayoutWord;
    device->SetVertexLayout(uiLayoutWord);
    device->SetVertexStride(uiStride);
    capacity = uiStride == 0 ? 0xFFFFFFFFu : kStagingBytes / uiStride;
    limit = capacity;
    mode = kNoMode;
}

MUINT32 VertexBuffer::LimitFor(MUINT32 uiMode) const {
    if (uiMode == kLines || uiMode == kTriangles || uiMode == kQuads)
        for (const LimitRow& r : kLimitTable)
            if (r.stride == stride) return uiMode == kLines ? r.lines : uiMode == kTriangles ? r.triangles : r.quads;
    return capacity;
}

void VertexBuffer::BeginPrimitive(MUINT32 uiMode) {
    if (uiMode > kPolygon) return;
    const MUINT32 m = kMinVertices[uiMode];
    const MUINT32 newLimit = LimitFor(uiMode);
    // A buffer that cannot take the mode's first vertices, or whose count is
    // already past the new limit, starts again.
    if (capacity < count + m || count > newLimit) Restart(true);
    limit = newLimit;
    const MUINT32 r = limit - count;
    count += (uiMode == kLines || uiMode == kLineStrip) ? r % 2 : r % m;
}

void VertexBuffer::OpenPrimitive(MUINT32 uiMode) {
    if (static_cast<MINT32>(uiMode) != mode) BeginPrimitive(uiMode);
    mode = static_cast<MINT32>(uiMode);
    beginMode = uiMode;
    start = count;
}

void VertexBuffer::ClosePrimitive() {
    CallPrimitiveEnd();
    if (limit < count + 6 || count + 6 < count) {
        Submit();
        start = count;
    }
}

void VertexBuffer::Restart(bool bWrap) {
    if (!ListEmpty())
        Submit();
    else if (bWrap)
        count = 0;
}

void VertexBuffer::MakeListRoom() {
    if (listBuffer->CommittedLimit() - listBuffer->WritePointer() >= kRecordBytes + kTerminatorBytes) return;
    if (ListEmpty()) return;  // a fresh list is reserved by the caller
    // The list is full: it goes out with the vertices so far, which stay in
    // place; the next submission carries them again, so every index of the
    // new list keeps its meaning.
    const MUINT32 n = count;
    Submit();
    count = n;
}

void VertexBuffer::EnterRange(MUINT32 uiMode, MUINT32 uiFirst, MUINT32 k) {
    MUINT32 code = kHwCodeByMode[uiMode];
    if (code == 1 && device->LineWidth() > 1.0f) code = kHwCodeWideLines;
    GLDmaBuffer& l = *listBuffer;
    if (lastCode == kHwCodeNone && l.WritePointer() == l.ReservationStart() && l.WritePointer() == l.CommittedLimit())
        l.Reserve(kListReserve);
    if (l.WritePointer() == nullptr || l.CommittedLimit() - l.WritePointer() < kRecordBytes + kTerminatorBytes) {
        // No list memory: the primitive cannot be drawn.
        lastCode = kHwCodeNone;
        return;
    }
    MUINT32* w = reinterpret_cast<MUINT32*>(l.WritePointer());
    if (code == lastCode && IsMergeableCode(code) && lastRecord != nullptr &&
        lastRecord[2 * lastRecord[1] + 1] == uiFirst) {
        lastRecord[2 * lastRecord[1] + 1] = uiFirst + k;
    } else if (code == lastCode && lastRecord != nullptr) {
        lastRecord[1] += 1;
        w[0] = uiFirst;
        w[1] = uiFirst + k;
        l.Advance(8);
    } else {
        w[0] = code;
        w[1] = 1;
        w[2] = uiFirst;
        w[3] = uiFirst + k;
        lastRecord = w;
        l.Advance(16);
    }
    if (mode == static_cast<MINT32>(kLineStrip) && beginMode == kLineLoop) mode = kLineLoop;
    lastCode = code;
    if (IsFrontBuffer(device->DrawBuffer0())) device->NoteFrontBufferRendered();
}

void VertexBuffer::EmitPrimitive() {
    if (mode == static_cast<MINT32>(kLineLoop)) CloseLineLoop();
    const MUINT32 p = count - start;
    const MUINT32 k = mode >= 0 ? CompletePart(static_cast<MUINT32>(mode), p) : 0;
    if (k == 0) {
        if (mode < 0 || lastCode != kHwCodeByMode[mode]) lastCode = kHwCodeNone;
        return;
    }
    if (!ListEmpty()) MakeListRoom();
    EnterRange(static_cast<MUINT32>(mode), start, k);
}

void VertexBuffer::CloseLineLoop() {
    if (!firstSaved && count - start >= 2 && limit < count + 1) {
        // The closing vertex starts a new buffer: keep the first vertex before it goes.
        SaveFirstVertex(At(start));
    }
    if (firstSaved) {
        MUINT8* v = Reserve(1);
        if (v != nullptr && savedFirstVertex != nullptr) {
            if (formatSaved && device->CanConvert())
                device->ConvertVertex(savedFormatRecord, savedFirstVertex, formatRecord, v);
            else
                memcpy(v, savedFirstVertex, stride);
        }
        mode = kLineStrip;
    } else if (count - start >= 2) {
        // A loop of one vertex draws nothing and gets no closing vertex.
        MUINT8* v = Reserve(1);
        if (v != nullptr) memcpy(v, At(start), stride);
        mode = kLineStrip;
    }
    DropSavedVertex();
}

void VertexBuffer::DropSavedVertex() {
    Release(savedFirstVertex);
    Release(savedFormatRecord);
    savedFirstVertex = nullptr;
    savedFormatRecord = nullptr;
    firstSaved = formatSaved = 0;
}

void VertexBuffer::SaveFirstVertex(const MUINT8* pucVertex) {
    if (firstSaved) return;
    savedFirstVertex = static_cast<MUINT8*>(Allocate(stride == 0 ? 1 : stride));
    // Without the copy the loop closes on nothing rather than on a wrong vertex.
    if (savedFirstVertex == nullptr) return;
    memcpy(savedFirstVertex, pucVertex, stride);
    firstSaved = 1;
}

void VertexBuffer::SaveFormatRecord() {
    if (!firstSaved || formatSaved || formatRecord == nullptr) return;
    savedFormatRecord = static_cast<VertexFormatRecord*>(Allocate(sizeof(VertexFormatRecord)));
    if (savedFormatRecord == nullptr) return;
    memcpy(static_cast<void*>(savedFormatRecord), formatRecord, sizeof(VertexFormatRecord));
    formatSaved = 1;
}

void VertexBuffer::EmitAndSubmit(bool bKeepLoop) {
    const bool loop = bKeepLoop && mode == static_cast<MINT32>(kLineLoop);
    if (loop) mode = kLineStrip;
    CallPrimitiveEnd();
    if (!ListEmpty()) Submit();
    if (loop && mode != static_cast<MINT32>(kLineLoop)) {
        BeginPrimitive(kLineLoop);
        mode = kLineLoop;
        beginMode = kLineLoop;
    }
    start = count;
}

MUINT8* VertexBuffer::ReserveVertices(MUINT32 n) {
    const MUINT32 p = count - start;
    const MUINT32 m = mode >= 0 ? static_cast<MUINT32>(mode) : ~0u;
    // The vertices the open primitive needs in the next buffer, by their
    // index now; they stay readable in the staging area after a submission.
    MUINT32 carry[3] = {};
    MUINT32 c = 0;
    auto carryLast = [&](MUINT32 uiCount) {
        for (MUINT32 i = 0; i < uiCount; ++i) carry[c++] = count - uiCount + i;
    };
    bool saveLoopFirst = false;
    const MUINT32 oldStart = start;
    const bool wrap = count + n > limit || count + n < count;
    auto restart = [&] { Restart(wrap); };
    if (m == kPolygon && wholePolygons && p > 0 && p + n <= capacity && p + n >= p) {
        // An outline polygon goes on whole: nothing of it is entered, the
        // list before it goes out, and its vertices move to the start.
        if (!ListEmpty()) Submit();
        memmove(At(0), At(oldStart), size_t(p) * stride);
        start = 0;
        count = p;
        limit = capacity;
        MUINT8* v = At(count);
        count += n;
        return v;
    }

    switch (m) {
    case kLines:
        if (p & 1) carryLast(1);
        break;
    case kTriangles: carryLast(p < 3 ? p : p % 3); break;
    case kQuads: carryLast(p % 4); break;
    default: break;
    }
    const bool simple = m == kPoints || m == kLines || m == kTriangles || m == kQuads || m == ~0u;
    if (p == 0 || simple) {
        CallPrimitiveEnd();
        restart();
        start = count;
    } else {
        switch (m) {
        case kLineStrip:
            carryLast(1);
            CallPrimitiveEnd();
            restart();
            start = count;
            break;
        case kLineLoop:
            carryLast(1);
            mode = kLineStrip;
            CallPrimitiveEnd();
            restart();
            if (mode != static_cast<MINT32>(kLineLoop)) {
                BeginPrimitive(kLineLoop);
                mode = kLineLoop;
                beginMode = kLineLoop;
            }
            start = count;
            saveLoopFirst = true;
            break;
        case kTriangleStrip:
            if (p > 3) {
                carryLast((p & 1) ? 3 : 2);
                if (p & 1) count -= 1;
                EmitAndSubmit(false);
            } else {
                carryLast(p);
                count -= p;
                CallPrimitiveEnd();
                restart();
                start = count;
            }
            break;
        case kTriangleFan:
        case kPolygon:
            if (m == kPolygon && pointPolygons) {
                // This part ends two vertices early (or draws nothing when
                // it holds fewer than five), so the next is a polygon too.
                const MUINT32 k = p >= 5 ? 2 : p;
                carryLast(k);
                count -= k;
                CallPrimitiveEnd();
                restart();
                start = count;
            } else if (p >= 3) {
                carry[0] = oldStart;
                carry[1] = count - 1;
                c = 2;
            } else {
                carryLast(p);
            }
            CallPrimitiveEnd();
            restart();
            start = count;
            break;
        case kQuadStrip:
            carryLast((p & 1) ? (p < 3 ? p : 3) : (p < 2 ? p : 2));
            CallPrimitiveEnd();
            restart();
            start = count;
            break;
        default: break;
        }
    }
    if (saveLoopFirst) {
        const bool had = firstSaved != 0;
        SaveFirstVertex(At(oldStart));
        // A single vertex is the loop's first: it is carried, not saved.
        if (p == 1 && !had) DropSavedVertex();
    }
    if (start + c + n > limit || start + c + n < start) {
        // Nothing fits behind the carried vertices in this buffer.
        if (start + c + n > capacity) return nullptr;
        limit = capacity;
    }
    for (MUINT32 i = 0; i < c; ++i)
        if (carry[i] != start + i) memmove(At(start + i), At(carry[i]), stride);
    count = start + c;
    MUINT8* v = At(count);
    count += n;
    return v;
}

MUINT8* VertexBuffer::ReservePrimitive(MUINT32* puiCount, MUINT32 uiMode) {
    if (uiMode > kPolygon) {
        *puiCount = 0;
        return nullptr;
    }
    MUINT32 n = *puiCount;
    if (static_cast<MINT32>(uiMode) != mode) {
        BeginPrimitive(uiMode);
        mode = static_cast<MINT32>(uiMode);
    }
    if (count + n > limit || count + n < count) {
        // The list goes out; with an empty list the unlisted vertices are forgotten.
        Restart(true);
        start = count;
    }
    n = TrimToPrimitives(uiMode, n);
    *puiCount = n;
    if (count + n > limit || count + n < count) return nullptr;
    start = count;
    count += n;
    if (n > 0) {
        if (!ListEmpty()) MakeListRoom();
        EnterRange(uiMode, start, n);
    } else if (lastCode != kHwCodeByMode[uiMode]) {
        lastCode = kHwCodeNone;
    }
    return At(start);
}

void VertexBuffer::Submit(bool bRestoreMode) {
    const bool bRestore = bRestoreMode && modeWord == 2;
    if (bRestore) modeWord = 3;
    device->FinalizeVertices();
    SubmitVertices();
    if (bRestore && modeWord != 2) {
        device->RestoreVertexMode(2);
        modeWord = secondModeWord = 2;
    }
    countSnapshot = count;
}

void VertexBuffer::SubmitVertices() {
    DeviceLock::Enter();
    const MUINT32 bytes = (stride * count + 63) & ~63u;
    const bool mirror = MirrorInUse();
    const bool reserved = vertexDma->Reserve(bytes + 63) != 0;
    const bool mirrorReserved = mirror && mirrorDma->Reserve(bytes + 63) != 0;
    // The offset from the buffer's start is what the hardware adds to the
    // buffer's device address: it is the offset that is aligned.
    auto place = [&](GLDmaBuffer* b, MUINT32* puiOffset) {
        const MUINT32 at = static_cast<MUINT32>(b->WritePointer() - b->Start());
        const MUINT32 aligned = (at + 63) & ~63u;
        b->Advance(aligned - at);
        *puiOffset = aligned;
    };
    if (reserved) place(vertexDma, &vertexOffset);
    if (mirrorReserved) place(mirrorDma, &mirrorOffset);
    const bool copy = !device->SubmissionFailed();
    if (reserved && copy && vertexDma->Start() != nullptr) memcpy(vertexDma->WritePointer(), base, bytes);
    if (mirrorReserved && copy && mirrorDma->Start() != nullptr) memcpy(mirrorDma->WritePointer(), base, bytes);
    count = 0;
    if (reserved) {
        vertexDma->Advance(bytes);
        vertexDma->Begin();
    }
    if (mirrorReserved) {
        mirrorDma->Advance(bytes);
        mirrorDma->Begin();
    }
    // The vertex memory's resource is handed to the engine unlocked and
    // locked again as it was; the buffer keeps its mapped address.
    RsDrawObject* r = device->FindResource(vertexDma->AllocationHandle());
    if (r != nullptr && !r->IsLocked()) r = nullptr;
    RsDrawLock oLock{kLockKeep, r != nullptr ? r->LockedOffset() : 0, r != nullptr ? r->LockedSize() : 0, nullptr, 0};
    if (r != nullptr) r->Unlock();
    if (!ListEmpty()) {
        MUINT32* w = reinterpret_cast<MUINT32*>(listBuffer->WritePointer());
        w[0] = kListTerminator;
        w[1] = 0;
        listBuffer->Advance(kTerminatorBytes);
        const MUINT32* list = reinterpret_cast<const MUINT32*>(listBuffer->ReservationStart());
        listBuffer->Begin();
        // Without the vertices in device memory the list would draw stale data.
        if (reserved) device->SubmitPrimitiveList(vertexOffset, mirrorOffset, list);
    }
    lastCode = kHwCodeNone;
    lastRecord = nullptr;
    if (r != nullptr) r->Lock(&oLock);
    DeviceLock::Leave();
}

struct LinkVertexBufferDevice::RecordQueue {
    GlDrawRecordBatch batch;
};

LinkVertexBufferDevice::~LinkVertexBufferDevice() {
    if (m_poQueue == nullptr) return;
    // The record keeps no batch that is gone.
    if (m_poRecord != nullptr && m_poRecord->Batch() == &m_poQueue->batch) m_poRecord->AttachUploadRecord(nullptr);
    MDelete(m_poQueue);
}

bool LinkVertexBufferDevice::BindVertexBuffer() {
    m_poLink->SetCurrentContext(m_poRecord->Context());
    // Other draws bind stream 0 too: it is bound again for every list.
    if (m_poLink->SetStreamSource(0, m_poVertexDma->AllocationHandle(), m_uiStride, kStreamUnset) != 1) {
        m_poLink->SetDeviceError();
        return false;
    }
    // Stream draws set the record of their own streams: the lists' layout,
    // every attribute in stream 0 at the next offset, is set again.
    if (m_uiLayoutWord != kShaderLayout) {
        const MUINT32 auiRecord[7] = {m_uiLayoutWord, 0, 0, ~0u, ~0u, ~0u, ~0u};
        m_poRecord->SetVertexRecord(auiRecord);
    }
    return true;
}

void LinkVertexBufferDevice::SubmitPrimitiveList(MUINT32 uiVertexOffset, MUINT32, const MUINT32* puiList) {
    if (m_poLink == nullptr || m_poRecord == nullptr || m_poVertexDma == nullptr) return;
    DeviceLockScope oLock;
    // Indexed draws queued before the list are drawn before it.
    FlushPendingUpload();
    if (BindVertexBuffer()) m_poRecord->SubmitPrimitiveList(uiVertexOffset, puiList);
}

void LinkVertexBufferDevice::SetVertexStride(MUINT32 uiStride) {
    // Queued draws read their vertices at the stride they were written at.
    if (uiStride != m_uiStride) FlushPendingUpload();
    m_uiStride = uiStride;
}

void LinkVertexBufferDevice::SetVertexLayout(MUINT32 uiLayoutWord) {
    // Queued draws read their vertices in the layout they were written in.
    if (uiLayoutWord != m_uiLayoutWord) FlushPendingUpload();
    m_uiLayoutWord = uiLayoutWord;
}

void LinkVertexBufferDevice::FlushPendingUpload() {
    if (m_poLink == nullptr || m_poRecord == nullptr) return;
    const GlDrawRecordBatch* b = m_poRecord->Batch();
    if (b == nullptr || b->uiCount == 0) return;
    DeviceLockScope oLock;
    if (m_poVertexDma != nullptr && BindVertexBuffer()) m_poRecord->FlushDrawRecords();
}

void LinkVertexBufferDevice::QueueDrawRecord(MUINT32 uiCode, MUINT32 uiVertexOffset, MUINT32 uiIndexCount,
                                             MUINT32 uiIndexOffset, MUINT32 uiIndexHandle, MUINT32 uiIndexSize) {
    if (m_poLink == nullptr || m_poRecord == nullptr || m_poVertexDma == nullptr) return;
    DeviceLockScope oLock;
    if (m_poRecord->Batch() == nullptr) {
        if (m_poQueue == nullptr && (m_poQueue = MNew<RecordQueue>()) == nullptr) return;
        m_poRecord->AttachUploadRecord(&m_poQueue->batch);
    }
    // A batch is drawn at its first record's vertex offset: a record of
    // another offset, or one past the hundredth, starts a new batch.
    const GlDrawRecordBatch& b = *m_poRecord->Batch();
    if (b.uiCount != 0 && (b.uiCount >= GlDrawRecordBatch::kRecords || b.aoRecords[0].uiReserved0 != uiVertexOffset))
        FlushPendingUpload();
    m_poRecord->QueueDrawRecord(m_poVertexDma->AllocationHandle(), uiCode, uiVertexOffset, uiIndexOffset, uiIndexHandle,
                                uiIndexCount, uiIndexSize);
}

void LinkVertexBufferDevice::SetVertexDeclaration(const MUINT32* puiWords) {
    if (m_poLink == nullptr || m_poRecord == nullptr) return;
    DeviceLockScope oLock;
    FlushPendingUpload();
    m_poLink->SetCurrentContext(m_poRecord->Context());
    m_poRecord->SetVertexRecord(puiWords);
}

void LinkVertexBufferDevice::SetStream(const StreamDescriptor& s) {
    if (m_poLink == nullptr || m_poRecord == nullptr) return;
    DeviceLockScope oLock;
    FlushPendingUpload();
    m_poLink->SetCurrentContext(m_poRecord->Context());
    if (m_poLink->SetStreamSource(s.stream, s.handle, s.stride, s.offset) != 1) m_poLink->SetDeviceError();
}

void LinkVertexBufferDevice::UploadBufferData(MUINT32 uiHandle, MUINT32 uiBytes, const void* pvData) {
    if (m_poRecord == nullptr || m_poLink == nullptr) return;
    DeviceLockScope oLock;
    FlushPendingUpload();
    if (m_poRecord->UploadBufferData(uiHandle, uiBytes, pvData) != kGlStatusOk) m_poLink->SetDeviceError();
}

void LinkVertexBufferDevice::SubmitDraw(MUINT32 uiCount, MUINT32 uiCode, MUINT32 uiHandle, MUINT32 uiIndexSize,
                                        MUINT32 uiOffset, MUINT32 bFromBufferObject) {
    if (m_poLink == nullptr || m_poRecord == nullptr) return;
    DeviceLockScope oLock;
    FlushPendingUpload();
    m_poLink->SetCurrentContext(m_poRecord->Context());
    m_poRecord->SubmitDraw(uiCount, uiCode, uiHandle, uiIndexSize, uiOffset, bFromBufferObject);
}

void LinkVertexBufferDevice::DrawListGeometry(MUINT32 uiListBuffer, MUINT32 uiConstantOffset,
                                              MUINT32 uiConstantHandle) {
    if (m_poLink == nullptr || m_poRecord == nullptr) return;
    DeviceLockScope oLock;
    FlushPendingUpload();
    m_poLink->SetCurrentContext(m_poRecord->Context());
    m_poRecord->DrawListBuffer(uiListBuffer, uiConstantOffset, uiConstantHandle);
}

RsDrawObject* LinkVertexBufferDevice::FindResource(MUINT32 uiHandle) {
    return m_poLink != nullptr ? m_poLink->FindResourceByHandle(uiHandle) : nullptr;
}

bool LinkVertexBufferDevice::SubmissionFailed() { return m_poLink == nullptr || m_poLink->DeviceError(); }

GLfloat LinkVertexBufferDevice::LineWidth() {
    const RsContext* poContext = m_poRecord != nullptr ? m_poRecord->Context() : nullptr;
    const RasterGroup* poRaster = poContext != nullptr ? poContext->Raster() : nullptr;
    return poRaster != nullptr ? poRaster->fLineWidth : 1.0f;
}

void LinkVertexBufferDevice::SetPrimitiveCode(MUINT32 uiCode) {
    if (m_poRecord != nullptr) m_poRecord->SetPrimitiveMode(uiCode);
}

void LinkVertexBufferDevice::DrawVertexRange(MUINT32 uiFirst, MUINT32 uiEnd, MUINT32 uiBase) {
    if (m_poRecord != nullptr) m_poRecord->DrawRange(uiFirst, uiEnd, uiBase);
}
