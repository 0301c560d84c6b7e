// Stream-mode array draws of the hardware vertex path: the enabled arrays
// are vertex streams the hardware reads from their buffer objects, the
// attributes of the layout that no array feeds come from the constant
// block, and a draw is one range draw or one indexed draw. No vertex passes
// through the CPU; indices in client memory are copied into the path's
// index DMA buffer. Draws the streams cannot serve go to copy mode.
#include <string.h>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/swtnl/CurrentAttribState.h"
#include "Common/ICD/GL/Vertex/GenericVertexPath.h"
#include "Common/ICD/GL/Vertex/ListGeometry.h"
#include "Common/ICD/GL/Vertex/VertexArrayState.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "WDDM/Draw/RsDrawPacketBuilder.h"

namespace {

constexpr MUINT32 kDeviceLockConstantUpload = 80;

// A fan, a polygon or a line loop drawn in batches shares its first vertex
// (the centre, the loop's closing end) with every later batch, and the
// vertex store holds a batch's vertices by their number from the batch's
// first: a range draw cannot name that vertex from a later batch. Such a
// draw of more vertices than one batch surely holds goes through copy
// mode, whose vertex buffer carries the shared vertex into each batch.
bool SharesFirstVertexAcrossBatches(GLenum eMode, GLsizei iCount) {
    const bool shared = eMode == glenum::LINE_LOOP || eMode == glenum::TRIANGLE_FAN || eMode == glenum::POLYGON;
    return shared && iCount > 0 && MUINT32(iCount) > RsDrawPacketBuilder::kFewestStoreVertices;
}

// The field of each writer slot in the layout word.
constexpr MUINT32 kLayoutFieldMasks[kArraySlots] = {
    0x3u, 0x3u << 2, 0x7u << 4, 0x7u << 8, 0x3u << 29, 0x7u << 16, 0x7u << 19, 0x7u << 22, 0x7u << 25, 1u << 31,
};

void SetKeyStream(MUINT32* puiKey, MUINT32 uiSlot, MUINT32 uiStream) {
    const StreamKeyField& f = kStreamKeyFields[uiSlot];
    puiKey[f.word] = (puiKey[f.word] & ~(7u << f.shift)) | (uiStream & 7) << f.shift;
}

void SetKeyConstant(MUINT32* puiKey, MUINT32 uiSlot, MUINT32 uiWords) {
    const MUINT32 b = kStreamKeyFields[uiSlot].constantByte;
    MUINT32& w = puiKey[3 + b / 4];
    w = (w & ~(0xFFu << (8 * (b % 4)))) | (uiWords & 0xFF) << (8 * (b % 4));
}

// The layout word's field of an attribute read from an array.
MUINT32 ArrayField(MUINT32 uiSlot, const ClientArrayFormat& f) {
    using namespace vertexlayout;
    switch (uiSlot) {
    case kWriterPosition: return f.size == 4 && f.type == glenum::SHORT ? 3 : static_cast<MUINT32>(f.size - 2) & 3;
    case kWriterNormal: return 1u << kNormalShift;
    case kWriterColor: return ColorFormatCode(f.type, f.size, 0) << kColorShift;
    case kWriterSecondaryColor: return 1u << kSecondaryColorShift;
    case kWriterFogCoord: return 1u << kFogCoordShift;
    case kArraySlotEdgeFlag: return kEdgeFlagBit;
    default: return (static_cast<MUINT32>(f.size) & 7) << TexCoordShift(uiSlot - kWriterTexCoord0);
    }
}

// The 32-bit words of an attribute of the immediate-mode layout.
MUINT32 LayoutWords(const VertexLayout& l, MUINT32 uiSlot) {
    const MUINT8 aucSizes[kArraySlots] = {l.position,    l.normal,      l.color,       l.secondaryColor, l.fogCoord,
                                          l.texCoord[0], l.texCoord[1], l.texCoord[2], l.texCoord[3],    l.edgeFlag};
    return aucSizes[uiSlot];
}

// The buffer object and its storage of an internal id (null when none).
GLObjectBuffer* RetainObject(const VertexArrayState& a, MUINT32 uiId) {
    return a.SharedObjects() != nullptr && uiId != 0 ? a.SharedObjects()->RetainId(uiId) : nullptr;
}

}  // namespace

bool IndicesSpreadPastTheStore(MUINT32 uiSmallest, MUINT32 uiLargest, MUINT32 uiCount) {
    if (uiCount == 0 || uiLargest < uiSmallest) return false;
    const MUINT64 ullSpan = MUINT64(uiLargest) - uiSmallest + 1;
    return ullSpan > RsDrawPacketBuilder::kFewestStoreVertices && ullSpan > uiCount;
}

namespace {

// The primitives of an indexed draw as windows of its indices: window k
// starts at index k * step and holds width indices, and a fan, a polygon or
// a loop adds its first index to each.
struct PrimitiveWindow {
    MUINT32 width, step;
    bool first;
};

bool WindowOfMode(GLenum eMode, PrimitiveWindow* w) {
    // GL_TRIANGLE_STRIP by its mode number (modes 0 to 9, as the vertex
    // buffer counts them).
    constexpr MUINT32 kTriangleStrip = 5;
    switch (eMode) {
    case glenum::LINES: *w = {2, 2, false}; return true;
    case glenum::LINE_STRIP: *w = {2, 1, false}; return true;
    case glenum::LINE_LOOP: *w = {2, 1, true}; return true;
    case glenum::TRIANGLES: *w = {3, 3, false}; return true;
    case kTriangleStrip: *w = {3, 1, false}; return true;
    case glenum::TRIANGLE_FAN:
    case glenum::POLYGON: *w = {2, 1, true}; return true;
    case glenum::QUADS: *w = {4, 4, false}; return true;
    case glenum::QUAD_STRIP: *w = {4, 2, false}; return true;
    default: return false;  // points: one vertex each
    }
}

template <class Index>
bool WindowSpansPastTheStore(const PrimitiveWindow& w, const MUINT8* pucIndices, MUINT32 uiCount) {
    const auto At = [&](MUINT64 k) {
        Index v;
        memcpy(&v, pucIndices + k * sizeof(Index), sizeof v);
        return MUINT32{v};
    };
    const MUINT32 uiStore = RsDrawPacketBuilder::kFewestStoreVertices;
    const MUINT32 uiFirst = At(0);
    // The windows of a fan, a polygon or a loop start after its first index.
    for (MUINT64 k = w.first ? 1 : 0; k + w.width <= uiCount; k += w.step) {
        MUINT32 lo = w.first ? uiFirst : At(k), hi = lo;
        for (MUINT32 j = 0; j < w.width; ++j) {
            const MUINT32 v = At(k + j);
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        if (hi - lo >= uiStore) return true;
    }
    return false;
}

}  // namespace

bool APrimitiveSpansPastTheStore(GLenum eMode, const void* pvIndices, MUINT32 uiCount, MUINT32 uiSize,
                                 MUINT32 uiSmallest, MUINT32 uiLargest) {
    PrimitiveWindow w;
    if (pvIndices == nullptr || uiCount == 0 || uiLargest < uiSmallest) return false;
    if (uiLargest - uiSmallest < RsDrawPacketBuilder::kFewestStoreVertices || !WindowOfMode(eMode, &w)) return false;
    const MUINT8* p = static_cast<const MUINT8*>(pvIndices);
    switch (uiSize) {
    case 1: return WindowSpansPastTheStore<MUINT8>(w, p, uiCount);
    case 2: return WindowSpansPastTheStore<MUINT16>(w, p, uiCount);
    default: return WindowSpansPastTheStore<MUINT32>(w, p, uiCount);
    }
}

// ---- The stream layout's helpers -----------------------------------------------------

MUINT32 ArrayElementStride(const ClientArrayFormat& f) {
    const MUINT32 uiBytes = (f.size > 0 ? static_cast<MUINT32>(f.size) : 1) * GLTypeBytes(f.type);
    return f.stride != 0 ? static_cast<MUINT32>(f.stride) : uiBytes;
}

MUINT32 ArrayDeviceId(const VertexArrayState& a, const ClientArrayFormat& f) {
    GLObjectBuffer* po = RetainObject(a, f.objectId);
    if (po == nullptr) return 0;
    const MUINT32 uiId =
        po->m_ucDeviceLost || po->m_uiAllocStatus == glbuffer::kAllocationFailed ? 0 : po->m_uiDeviceId;
    po->Release();
    return uiId;
}

MUINT32 VertexStreamDeviceId(const VertexArrayState& a, const ClientArrayFormat& f) {
    GLObjectBuffer* po = RetainObject(a, f.objectId);
    if (po == nullptr) return 0;
    const bool bIndices = po->m_ucIndexPlacement != 0;
    po->Release();
    return bIndices ? 0 : ArrayDeviceId(a, f);
}

MUINT64 ArrayStoredElements(const VertexArrayState& a, const ClientArrayFormat& f) {
    MUINT32 uiSize = 0;
    if (a.SharedObjects() == nullptr || a.SharedObjects()->StorageOf(f.objectId, &uiSize) == nullptr) return 0;
    const MUINT64 ullBytes = MUINT64(f.size > 0 ? f.size : 1) * GLTypeBytes(f.type);
    if (MUINT64(f.offset) + ullBytes > uiSize) return 0;
    return (uiSize - f.offset - ullBytes) / ArrayElementStride(f) + 1;
}

bool DirectFetchable(const VertexArrayState& a, MUINT32 uiArray, const ClientArrayFormat& f) {
    if (f.objectId == 0) return false;
    const bool bStreams = WGLICDLink::Instance().PrimaryCaps().vertexBufferObjects != 0;
    const MUINT32 uiMaxStride = bStreams ? kMaxStreamStride : 0;
    const bool bFloat = f.type == glenum::FLOAT;
    bool bListed = false;
    if (uiArray == kArrayVertex)
        bListed = bFloat || (f.type == glenum::SHORT && f.size == 4);
    else if (uiArray == kArrayNormal || uiArray == kArrayFogCoord ||
             (uiArray >= kArrayTexCoord0 && uiArray < kArrayTexCoord0 + 8))
        bListed = bFloat;
    else if (uiArray == kArrayColor)
        bListed = bFloat || (f.size == 4 && (f.type == glenum::BYTE || f.type == glenum::UNSIGNED_BYTE ||
                                             f.type == glenum::SHORT || f.type == glenum::UNSIGNED_SHORT));
    else if (uiArray == kArraySecondaryColor)
        bListed = bFloat && f.size == 3;
    else if (uiArray == kArrayElement)
        bListed = f.type == glenum::UNSIGNED_SHORT || f.type == glenum::UNSIGNED_INT;
    if (!bListed) return false;
    if (uiArray != kArrayElement) {
        const MUINT32 uiStride = ArrayElementStride(f);
        if (uiStride > uiMaxStride || uiStride % 4 != 0 || f.offset % 4 != 0) return false;
    } else if (!bStreams) {
        return false;
    } else {
        return ArrayDeviceId(a, f) != 0;
    }
    return VertexStreamDeviceId(a, f) != 0;
}

// ---- Layout and constant block ---------------------------------------------------------

void VertexPath::SetupStreamLayout() {
    const VertexArrayState& a = m_poExec->VertexArrays();
    const ClientArrayRecord& r = a;
    ArrayDrawState& s = m_oArrays;
    StreamLayout& L = s.stream;
    MUINT32 auiBefore[kLayoutKeyWords];
    memcpy(auiBefore, L.key, sizeof auiBefore);
    L.key[0] = L.key[1] = L.key[2] = 0;
    L.key[3] = L.key[4] = L.key[5] = L.key[6] = ~0u;
    L.constantWords = 0;
    MUINT32 n = 0;
    if (s.constantNeeded) {
        const MUINT32 uiHandle = s.constantBlock != nullptr ? s.constantBlock->Handle() : 0;
        L.streams[n++] = {0, uiHandle, kStreamUnset, 0};
    }
    s.vertexEnabled = r.enabled[kArrayVertex];
    const MUINT32 uiImmediate = PackLayout(m_oLayout);
    for (MUINT32 k = 0; k < kArraySlots; ++k) {
        const MUINT32 uiArray = kSlotArrays[k];
        L.constantOffset[k] = kNoConstant;
        if (k == kWriterPosition || r.enabled[uiArray]) {
            const ClientArrayFormat& f = r.formats[uiArray];
            L.key[0] |= ArrayField(k, f) & kLayoutFieldMasks[k];
            if (n < kMaxStreams) {
                L.streams[n] = {n, ArrayDeviceId(a, f), ArrayElementStride(f), f.offset};
                SetKeyStream(L.key, k, n);
                n += 1;
            }
            continue;
        }
        const MUINT32 uiWords = LayoutWords(m_oLayout, k);
        if (uiWords == 0) continue;
        // The attribute keeps its immediate-mode format, at the next words of the block.
        L.key[0] |= uiImmediate & kLayoutFieldMasks[k];
        if (L.constantWords + uiWords > kConstantBlockWords) continue;
        L.constantOffset[k] = static_cast<MUINT8>(L.constantWords);
        SetKeyConstant(L.key, k, L.constantWords);
        L.constantWords += uiWords;
    }
    L.streamCount = n;
    if (memcmp(auiBefore, L.key, sizeof auiBefore) != 0) L.keyUpdates += 1;
}

void VertexPath::UploadConstantAttributes() {
    VertexBuffer* vb = m_poVertexBuffer;
    StreamLayout& L = m_oArrays.stream;
    if (vb == nullptr || m_oArrays.constantBlock == nullptr || m_poCurrent == nullptr) return;
    if (!vb->ListEmpty()) vb->Submit();
    DeviceLockGuard oLock(nullptr, kDeviceLockConstantUpload);
    const GLfloat fEdge = (m_poCurrent->edgeFlag & 0xFF) == 1 ? 0.0f : 1.0f;
    const GLfloat afEdge[2] = {fEdge, fEdge};
    const GLfloat* apfSources[kWriterCount];
    CurrentSources(nullptr, afEdge, apfSources);
    for (MUINT32 k = 1; k < kArraySlots; ++k)
        if (L.constantOffset[k] != kNoConstant)
            m_apoWriters[k]->Write(apfSources[k], reinterpret_cast<MUINT8*>(L.constantBlock + L.constantOffset[k]));
    vb->device->UploadBufferData(m_oArrays.constantBlock->Handle(), 4 * L.constantWords, L.constantBlock);
}

void VertexPath::ApplyStreamState() {
    VertexBufferDevice* d = m_poVertexBuffer->device;
    StreamLayout& L = m_oArrays.stream;
    d->SetVertexDeclaration(L.key);
    for (MUINT32 i = 0; i < L.streamCount; ++i) d->SetStream(L.streams[i]);
    // A stream of an earlier layout is bound to nothing.
    for (MUINT32 i = L.streamCount; i < m_oArrays.boundStreams; ++i) d->SetStream({i, 0, 0, 0});
    m_oArrays.boundStreams = L.streamCount;
}

// ---- The draws -----------------------------------------------------------------------
//
// One algorithm for both paths that draw streams; a path offers what the
// draws read of it: whether every array is fetchable and the vertex array
// enabled, the change to copy mode, the prologue, the vertices the streams'
// storage holds, the device and the index DMA buffer.

namespace {

template <class Index>
MUINT32 LargestIndex(const MUINT8* pucIndices, MUINT32 uiCount) {
    MUINT32 m = 0;
    for (MUINT32 i = 0; i < uiCount; ++i) {
        Index v;
        memcpy(&v, pucIndices + MUINT64(i) * sizeof(Index), sizeof v);
        if (v > m) m = v;
    }
    return m;
}

template <class Index>
MUINT32 SmallestIndex(const MUINT8* pucIndices, MUINT32 uiCount) {
    MUINT32 m = 0xFFFFFFFFu;
    for (MUINT32 i = 0; i < uiCount; ++i) {
        Index v;
        memcpy(&v, pucIndices + MUINT64(i) * sizeof(Index), sizeof v);
        if (v < m) m = v;
    }
    return m;
}

MUINT32 LargestIndex(const MUINT8* pucIndices, MUINT32 uiCount, MUINT32 uiBytes) {
    switch (uiBytes) {
    case 1: return LargestIndex<MUINT8>(pucIndices, uiCount);
    case 2: return LargestIndex<MUINT16>(pucIndices, uiCount);
    default: return LargestIndex<MUINT32>(pucIndices, uiCount);
    }
}

MUINT32 SmallestIndex(const MUINT8* pucIndices, MUINT32 uiCount, MUINT32 uiBytes) {
    switch (uiBytes) {
    case 1: return SmallestIndex<MUINT8>(pucIndices, uiCount);
    case 2: return SmallestIndex<MUINT16>(pucIndices, uiCount);
    default: return SmallestIndex<MUINT32>(pucIndices, uiCount);
    }
}

template <class P>
void StreamDrawArrays(P& p, GLenum eMode, GLint iFirst, GLsizei iCount) {
    GLErrorRecord& e = p.m_poExec->m_oErrorRecord;
    if (iFirst < 0 || iCount < 0) return e.Record(glenum::INVALID_VALUE);
    if (ArrayDrawFailsValidation(*p.m_poExec)) return e.Record(glenum::INVALID_OPERATION);
    if (!p.StreamFetchable() || !p.StreamDrawable() || SharesFirstVertexAcrossBatches(eMode, iCount)) {
        // Chosen for a bound element buffer while some array lies in client
        // memory, or no device can draw the streams, or the primitive's
        // batches would share its first vertex.
        p.StreamToCopy();
        return CallDrawEntry<&GLDrawEntries::DrawArrays>(&p, eMode, iFirst, iCount);
    }
    GLsizei n = iCount;
    const MUINT32 uiCode = CheckPrimitiveCount(&e, eMode, &n);
    if (uiCode == kHwCodeNone || !p.StreamVertexEnabled() || CullsEveryPolygon(*p.m_poExec, eMode)) return;
    // The hardware reads no element past a buffer's storage: such a draw is dropped.
    if (MUINT64(iFirst) + MUINT64(n) > p.StreamedVertices()) return;
    if (!p.StreamPrologue()) return;
    PrimitiveSubmitter oSubmitter;
    oSubmitter.Init(p.StreamDevice());
    oSubmitter.Begin(uiCode, 0, 0);
    oSubmitter.DrawRange(static_cast<MUINT32>(iFirst), static_cast<MUINT32>(iFirst) + static_cast<MUINT32>(n));
}

template <class P>
void StreamMultiDrawArrays(P& p, GLenum eMode, const GLint* piFirst, const GLsizei* piCount, GLsizei iPrimcount) {
    if (!CheckMultiDraw(*p.m_poExec, eMode, iPrimcount) || !p.StreamVertexEnabled() ||
        CullsEveryPolygon(*p.m_poExec, eMode))
        return;
    bool shared = false;
    for (GLsizei i = 0; piCount != nullptr && i < iPrimcount && !shared; ++i)
        shared = SharesFirstVertexAcrossBatches(eMode, piCount[i]);
    if (!p.StreamFetchable() || !p.StreamDrawable() || shared) {
        p.StreamToCopy();
        return CallDrawEntry<&GLDrawEntries::MultiDrawArrays>(&p, eMode, piFirst, piCount, iPrimcount);
    }
    if (!p.StreamPrologue()) return;
    if (iPrimcount == 0) return;
    const MUINT64 ullStored = p.StreamedVertices();
    PrimitiveSubmitter oSubmitter;
    oSubmitter.Init(p.StreamDevice());
    for (GLsizei i = 0; i < iPrimcount; ++i) {
        GLsizei n = piCount[i];
        const MUINT32 uiCode = CheckPrimitiveCount(&p.m_poExec->m_oErrorRecord, eMode, &n);
        if (piFirst[i] < 0 || uiCode == kHwCodeNone || n <= 0) continue;
        if (MUINT64(piFirst[i]) + MUINT64(n) > ullStored) continue;
        oSubmitter.Begin(uiCode, 0, 0);
        oSubmitter.DrawRange(static_cast<MUINT32>(piFirst[i]),
                             static_cast<MUINT32>(piFirst[i]) + static_cast<MUINT32>(n));
    }
}

template <class P>
void StreamDrawElements(P& p, GLenum eMode, GLsizei iCount, GLenum eType, const void* pvIndices) {
    GLErrorRecord& e = p.m_poExec->m_oErrorRecord;
    if (iCount < 0) return e.Record(glenum::INVALID_VALUE);
    if (ArrayDrawFailsValidation(*p.m_poExec)) return e.Record(glenum::INVALID_OPERATION);
    VertexArrayState& a = p.m_poExec->VertexArrays();
    const bool bBound = a.IsBufferBound(glbuffer::ELEMENT_ARRAY_BUFFER);
    ClientArrayFormat oElements;
    oElements.type = eType;
    oElements.size = 1;
    oElements.objectId = bBound ? a.BoundBufferId(glbuffer::ELEMENT_ARRAY_BUFFER) : 0;
    if ((bBound && (!DirectFetchable(a, kArrayElement, oElements) || !p.StreamFetchable())) ||
        eMode == glenum::LINE_LOOP || !p.StreamDrawable()) {
        // Drawn by the copy routines, which read a bound element buffer themselves.
        p.StreamToCopy();
        return CallDrawEntry<&GLDrawEntries::DrawElements>(&p, eMode, iCount, eType, pvIndices);
    }
    GLsizei n = iCount;
    const MUINT32 uiCode = CheckPrimitiveCount(&e, eMode, &n);
    if (uiCode == kHwCodeNone) return;
    const MUINT32 uiCount = static_cast<MUINT32>(n);
    const MUINT32 uiSize =
        eType == glenum::UNSIGNED_BYTE || eType == glenum::UNSIGNED_SHORT || eType == glenum::UNSIGNED_INT
            ? GLTypeBytes(eType)
            : 0;
    // A bad index type is an error whether or not the vertex array is enabled.
    if (uiSize == 0) return e.Record(glenum::INVALID_VALUE);
    if (!p.StreamVertexEnabled() || CullsEveryPolygon(*p.m_poExec, eMode)) return;
    const MUINT64 ullBytes = MUINT64(uiCount) * uiSize;
    // The indices as the CPU sees them, to keep the hardware inside the arrays' storage.
    const MUINT8* pucIndices = static_cast<const MUINT8*>(pvIndices);
    MUINT64 ullOffset = 0;
    if (bBound) {
        MUINT32 uiStored = 0;
        const MUINT8* pucData = a.SharedObjects()->StorageOf(oElements.objectId, &uiStored);
        ullOffset = reinterpret_cast<uintptr_t>(pvIndices);
        if (pucData == nullptr || ullOffset + ullBytes > uiStored) return;
        pucIndices = pucData + ullOffset;
    } else if (pucIndices == nullptr) {
        return;
    }
    const MUINT32 uiLargest = LargestIndex(pucIndices, uiCount, uiSize);
    if (uiLargest >= p.StreamedVertices()) return;
    const MUINT32 uiSmallest = SmallestIndex(pucIndices, uiCount, uiSize);
    if (IndicesSpreadPastTheStore(uiSmallest, uiLargest, uiCount) ||
        APrimitiveSpansPastTheStore(eMode, pucIndices, uiCount, uiSize, uiSmallest, uiLargest)) {
        // The copy routines take the vertices the indices name one by one.
        p.StreamToCopy();
        return CallDrawEntry<&GLDrawEntries::DrawElements>(&p, eMode, iCount, eType, pvIndices);
    }
    GLDmaBuffer* poIndexDma = p.StreamIndices();
    if (!bBound && (poIndexDma == nullptr || ullBytes > 0xFFFFFFFFu ||
                    poIndexDma->ReserveAligned(static_cast<MUINT32>(ullBytes), uiSize) == 0)) {
        // The indices cannot be placed: the copy routines draw the vertices
        // they name instead.
        p.StreamToCopy();
        return CallDrawEntry<&GLDrawEntries::DrawElements>(&p, eMode, iCount, eType, pvIndices);
    }
    if (!p.StreamPrologue()) return;
    MUINT32 uiHandle, uiOffset;
    if (bBound) {
        uiHandle = ArrayDeviceId(a, oElements);
        uiOffset = static_cast<MUINT32>(ullOffset);
    } else {
        // The reservation stands: the prologue reserves only in the vertex buffer's buffers.
        uiOffset = poIndexDma->GetUsedBytes();
        memcpy(poIndexDma->WritePointer(), pucIndices, static_cast<size_t>(ullBytes));
        poIndexDma->Advance(static_cast<MUINT32>(ullBytes));
        poIndexDma->Begin();
        uiHandle = poIndexDma->AllocationHandle();
    }
    p.StreamDevice()->SubmitDraw(uiCount, uiCode, uiHandle, uiSize, uiOffset, bBound ? 1 : 0);
}

}  // namespace

// ---- The hardware path's stream draws ------------------------------------------------

MUINT64 VertexPath::StreamedVertices() const {
    const VertexArrayState& a = m_poExec->VertexArrays();
    const ClientArrayRecord& r = a;
    MUINT64 n = ~0ull;
    for (MUINT32 k = 0; k < kArraySlots; ++k) {
        const MUINT32 uiArray = kSlotArrays[k];
        if (k != kWriterPosition && !r.enabled[uiArray]) continue;
        const MUINT64 m = ArrayStoredElements(a, r.formats[uiArray]);
        if (m < n) n = m;
    }
    return n;
}

void VertexPath::StreamToCopy() { SetSourceMode(kSourceModeCopy, 1); }

bool VertexPath::StreamDrawable() {
    if (m_poVertexBuffer == nullptr || !m_poVertexBuffer->IsUsable()) return false;
    return m_oArrays.stream.constantWords == 0 ||
           (m_oArrays.constantBlock != nullptr && m_oArrays.constantBlock->Handle() != 0);
}
VertexBufferDevice* VertexPath::StreamDevice() const { return m_poVertexBuffer->device; }

void VertexPath::RefuseStreamDraw() { m_poExec->m_oErrorRecord.Record(glenum::INVALID_OPERATION); }

void VertexPath::SwitchToStreamForElementBuffer() {
    if (m_poExec->VertexArrays().IsBufferBound(glbuffer::ELEMENT_ARRAY_BUFFER) &&
        m_oArrays.sourceMode != kSourceModeStream)
        SetSourceMode(kSourceModeStream, 1);
}

bool VertexPath::StreamPrologue() {
    // The vertex buffer's primitives are drawn first.
    VertexBuffer& vb = *m_poVertexBuffer;
    if (!vb.ListEmpty()) {
        vb.Submit();
        if (m_ucOpen) vb.start = vb.count;
    }
    // The current values may have changed since the block was filled: it
    // goes up before every draw that reads it.
    if (m_oArrays.stream.constantWords != 0) UploadConstantAttributes();
    ApplyStreamState();
    return true;
}

void VertexPath::DrawArraysStream(GLenum eMode, GLint iFirst, GLsizei iCount) {
    m_uiDraws += 1;
    StreamDrawArrays(*this, eMode, iFirst, iCount);
}

void VertexPath::MultiDrawArraysStream(GLenum eMode, const GLint* piFirst, const GLsizei* piCount, GLsizei iPrimcount) {
    m_uiDraws += 1;
    StreamMultiDrawArrays(*this, eMode, piFirst, piCount, iPrimcount);
}

void VertexPath::DrawElementsStream(GLenum eMode, GLsizei iCount, GLenum eType, const void* pvIndices) {
    m_uiDraws += 1;
    StreamDrawElements(*this, eMode, iCount, eType, pvIndices);
}

void VertexPath::DrawRangeElementsStream(GLenum eMode, GLuint uiStart, GLuint uiEnd, GLsizei iCount, GLenum eType,
                                         const void* pvIndices) {
    if (uiEnd < uiStart) return m_poExec->m_oErrorRecord.Record(glenum::INVALID_VALUE);
    DrawElementsStream(eMode, iCount, eType, pvIndices);
}

// ---- The generic path's stream draws -------------------------------------------------

MUINT64 GenericVertexPath::StreamedVertices() const {
    MUINT64 n = ~0ull;
    for (const ClientArrayFormat* f : m_apoStreamArrays) {
        if (f == nullptr) continue;
        MUINT64 uiReadable = 0;
        const MUINT32 uiStride = ArrayElementStride(*f);
        const MUINT64 ullBytes = MUINT64(f->size > 0 ? f->size : 1) * GLTypeBytes(f->type);
        if (ArrayData(*f, &uiReadable) == nullptr || uiReadable < ullBytes) return 0;
        const MUINT64 m = (uiReadable - ullBytes) / uiStride + 1;
        if (m < n) n = m;
    }
    return n;
}

void GenericVertexPath::StreamToCopy() { SetSourceMode(kSourceCopy, true); }

bool GenericVertexPath::StreamDrawable() {
    if (m_poVertexBuffer == nullptr || !m_poVertexBuffer->IsUsable()) return false;
    return !m_ucConstantStreamNeeded || m_uiSharedBlock != 0;
}
VertexBufferDevice* GenericVertexPath::StreamDevice() const { return m_poVertexBuffer->device; }

bool GenericVertexPath::StreamPrologue() {
    VertexBuffer& vb = *m_poVertexBuffer;
    if (!vb.ListEmpty()) {
        vb.Submit();
        if (m_ucOpen) vb.start = vb.count;
    }
    VertexBufferDevice* d = vb.device;
    const ProgramSourceRecord* r = SourceRecord();
    if (m_ucConstantStreamNeeded && r != nullptr && r->constantSize != 0) {
        UploadConstantAttributes();
        d->UploadBufferData(m_uiSharedBlock, r->constantSize, m_aucConstantBlock);
    }
    // The array layout's vertex shader, then its streams.
    if (!ApplyDirtyState(m_oArrayFormat, kGroupMasks[1])) return false;
    for (MUINT32 i = 0; i < m_oArrayFormat.streamCount; ++i) d->SetStream(m_oArrayFormat.streams[i]);
    for (MUINT32 i = m_oArrayFormat.streamCount; i < m_uiBoundStreams; ++i) d->SetStream({i, 0, 0, 0});
    m_uiBoundStreams = m_oArrayFormat.streamCount;
    return true;
}

// Polygons drawn as their flagged edges are written into the vertex buffer
// one output vertex at a time: such draws take the copy entries.
void GenericVertexPath::DrawArraysStream(GLenum eMode, GLint iFirst, GLsizei iCount) {
    bool bPoints;
    if (ExpandsFlaggedEdges(*m_poExec, eMode, &bPoints)) return DrawArraysCopy(eMode, iFirst, iCount);
    m_uiDraws += 1;
    StreamDrawArrays(*this, eMode, iFirst, iCount);
}

void GenericVertexPath::MultiDrawArraysStream(GLenum eMode, const GLint* piFirst, const GLsizei* piCount,
                                              GLsizei iPrimcount) {
    bool bPoints;
    if (ExpandsFlaggedEdges(*m_poExec, eMode, &bPoints))
        return MultiDrawArraysCopy(eMode, piFirst, piCount, iPrimcount);
    m_uiDraws += 1;
    StreamMultiDrawArrays(*this, eMode, piFirst, piCount, iPrimcount);
}

void GenericVertexPath::DrawElementsStream(GLenum eMode, GLsizei iCount, GLenum eType, const void* pvIndices) {
    bool bPoints;
    if (ExpandsFlaggedEdges(*m_poExec, eMode, &bPoints)) return DrawElementsCopy(eMode, iCount, eType, pvIndices);
    m_uiDraws += 1;
    StreamDrawElements(*this, eMode, iCount, eType, pvIndices);
}

void GenericVertexPath::DrawRangeElementsStream(GLenum eMode, GLuint uiStart, GLuint uiEnd, GLsizei iCount,
                                                GLenum eType, const void* pvIndices) {
    if (uiEnd < uiStart) return m_poExec->m_oErrorRecord.Record(glenum::INVALID_VALUE);
    DrawElementsStream(eMode, iCount, eType, pvIndices);
}

void GenericVertexPath::RefuseStreamDraw() { m_poExec->m_oErrorRecord.Record(glenum::INVALID_OPERATION); }
