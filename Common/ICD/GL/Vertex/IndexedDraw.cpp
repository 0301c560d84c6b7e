// The indexed copy draws of glDrawElements on the hardware path. The range
// method writes the vertices the indices span once, from the smallest index
// to the largest, straight into the vertex DMA buffer through the layout's
// copy routine, copies the indices rebased to that range into the index DMA
// buffer and queues one indexed draw record with the device, which hands
// batches of records of one primitive type and index size to the hardware.
// Sparse, very short or very long 32-bit lists are copied vertex by vertex
// in index order through the layout's indexed twin when it has one; a draw
// whose data the DMA buffers cannot take is replayed through glBegin,
// glArrayElement and glEnd.
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Vertex/ArrayCopy.h"
#include "Common/ICD/GL/Vertex/ListGeometry.h"
#include "Common/ICD/GL/Vertex/VertexArrayState.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {

constexpr MUINT32 kHwLineLoop = 3, kHwLineStrip = 2;

bool MirrorActive(const GLDmaBuffer* b) { return b != nullptr && b->AllocationHandle() != 0; }

// The vertex DMA buffer a monitor's draws go to: the first for the link's
// primary monitor (a target of kind 1), the second for any other monitor,
// which has no target of its own on this platform.
bool FirstKind(const WGLMonitor* poMonitor) { return poMonitor == WGLICDLink::Instance().GetPrimaryMonitor(); }

// Whether the context draws on a monitor: always while the state filter is
// off, else when the monitor is in use.
bool DrawsOn(const WGLMonitor* poMonitor) {
    return WGLContextManager::Instance().m_ucStateFilter == 0 || poMonitor->m_ucInUse != 0;
}

}  // namespace

template <class Index>
void VertexPath::ReplayIndexed(GLenum eMode, GLsizei iCount, const Index* pIndices) {
    CallDrawEntry<&GLDrawEntries::Begin>(this, eMode);
    for (GLsizei k = 0; k < iCount; ++k)
        CallDrawEntry<&GLDrawEntries::ArrayElement>(this, static_cast<GLint>(static_cast<MUINT32>(pIndices[k])));
    CallDrawEntry<&GLDrawEntries::End>(this);
}

template <class Index>
void VertexPath::DrawIndexed(GLsizei iCount, const Index* pIndices, GLenum eMode) {
    VertexBuffer* vb = m_poVertexBuffer;
    if (vb == nullptr || !vb->IsUsable()) return ReplayIndexed(eMode, iCount, pIndices);
    PrepareArrayDraw();
    ArrayDrawState& s = m_oArrays;
    const MUINT32 n = static_cast<MUINT32>(iCount);
    bool bReplay = false;
    if (s.vertexEnabled && ResolveArraySources()) {
        // The smallest and largest index; every index names an element inside
        // each array's storage, or nothing is drawn.
        MUINT32 uiSmallest = 0xFFFFFFFFu, uiLargest = 0;
        for (MUINT32 k = 0; k < n; ++k) {
            const MUINT32 v = pIndices[k];
            uiSmallest = v < uiSmallest ? v : uiSmallest;
            uiLargest = v > uiLargest ? v : uiLargest;
        }
        if (uiLargest < ReadableElements(s)) {
            // The range: the locked one (indices outside it are replayed), else the indices'.
            const ClientArrayRecord& r = m_poExec->VertexArrays();
            MUINT64 m = uiSmallest, e = MUINT64(uiLargest) + 1;
            if (r.lockCount > 0) {
                m = static_cast<MUINT32>(r.lockFirst);
                e = m + static_cast<MUINT32>(r.lockCount);
                bReplay = uiSmallest < m || uiLargest >= e;
            }
            const MUINT64 ullRange = e - m;
            // Indices spread wider than a batch of the vertex store holds,
            // or a primitive wider than one: their vertices are copied one
            // per index, through the indexed twin or else through the replay.
            const bool bSpread = IndicesSpreadPastTheStore(uiSmallest, uiLargest, n) ||
                                 APrimitiveSpansPastTheStore(eMode, pIndices, n, sizeof(Index), uiSmallest, uiLargest);
            const bool bArrayDraw =
                sizeof(Index) == 4 && s.indexed != nullptr && (ullRange > n || n - 100 > 900 || bSpread);
            if (bSpread && !bArrayDraw) bReplay = true;
            if (!bReplay && bArrayDraw) {
                // One vertex per index, in index order, through the indexed twin.
                const ArrayCopyRoutine pfnSaved = s.routine;
                s.routine = s.indexed;
                s.copy.indices = pIndices;
                CopyArrayRange(eMode, 0, n);
                s.copy.indices = nullptr;
                s.routine = pfnSaved;
            } else if (!bReplay) {
                bReplay = !DrawIndexRange(n, pIndices, eMode, static_cast<MUINT32>(m), static_cast<MUINT32>(e));
            }
        }
    }
    EndArrayDraw();
    if (bReplay) ReplayIndexed(eMode, iCount, pIndices);
}

template <class Index>
bool VertexPath::DrawIndexRange(MUINT32 uiCount, const Index* pIndices, GLenum eMode, MUINT32 m, MUINT32 e) {
    ArrayDrawState& s = m_oArrays;
    VertexBuffer& vb = *m_poVertexBuffer;
    GLDmaBuffer* poIndices = s.indexDma;
    if (poIndices == nullptr) return false;
    // What the vertex buffer holds is drawn first.
    if (!vb.ListEmpty()) {
        vb.Submit();
        if (m_ucOpen) vb.start = vb.count;
    }
    constexpr MUINT32 S = sizeof(Index);
    const MUINT32 uiVertexSize = s.copy.vertexSize;
    const MUINT64 ullVertexBytes = MUINT64(e - m) * uiVertexSize;
    MUINT32 uiCode = ListPrimitiveCode(eMode);
    MUINT64 n = uiCount;
    // A line loop is a strip closed by its first index again.
    const bool bLoop = uiCode == kHwLineLoop;
    if (bLoop) {
        uiCode = kHwLineStrip;
        n += 1;
    }
    const MUINT64 ullIndexBytes = n * S;
    if (ullVertexBytes > 0xFFFFFFFFu || ullIndexBytes > 0xFFFFFFFFu) return false;
    DeviceLockGuard oLock(nullptr, DeviceLock::kLockQueueDraw);
    GLDmaBuffer* apoVertices[2] = {vb.vertexDma, MirrorActive(vb.mirrorDma) ? vb.mirrorDma : nullptr};
    const MUINT32 uiVertexBytes = static_cast<MUINT32>(ullVertexBytes);
    if (apoVertices[0] == nullptr || apoVertices[0]->Reserve(uiVertexBytes) == 0) return false;
    if (apoVertices[1] != nullptr && apoVertices[1]->Reserve(uiVertexBytes) == 0) {
        apoVertices[0]->Begin();
        return false;
    }
    const auto CloseVertices = [&]() {
        for (GLDmaBuffer* b : apoVertices)
            if (b != nullptr) b->Begin();
    };
    if (poIndices->ReserveAligned(static_cast<MUINT32>(ullIndexBytes), S) == 0) {
        CloseVertices();
        return false;
    }
    // Each monitor the context draws on, at most one of each kind.
    WGLICDLink& l = WGLICDLink::Instance();
    const PtrVector& oMonitors = l.Monitors();
    const MUINT32 uiGeneration = l.Generation();
    bool abUsed[2] = {false, false};
    MUINT32 uiVertexOffset = 0, uiIndexOffset = 0;
    for (MUINT32 i = 0; i < oMonitors.Size() && l.Generation() == uiGeneration; ++i) {
        const WGLMonitor* poMonitor = static_cast<const WGLMonitor*>(oMonitors.At(i));
        if (poMonitor == nullptr) break;
        if (!DrawsOn(poMonitor)) continue;
        const MUINT32 k = FirstKind(poMonitor) ? 0 : 1;
        GLDmaBuffer* B = apoVertices[k];
        if (abUsed[k] || B == nullptr) continue;
        abUsed[k] = true;
        const MUINT32 v = static_cast<MUINT32>(B->WritePointer() - B->Start());
        if (poIndices->IsPending()) {
            // The indices are written once, rebased to the range.
            uiIndexOffset = poIndices->GetUsedBytes();
            Index* pOut = reinterpret_cast<Index*>(poIndices->WritePointer());
            for (MUINT32 j = 0; j < uiCount; ++j) pOut[j] = static_cast<Index>(pIndices[j] - m);
            if (bLoop) pOut[uiCount] = pOut[0];
            poIndices->Advance(static_cast<MUINT32>(ullIndexBytes));
            poIndices->Begin();
        }
        CopyArrayElements(B->WritePointer(), m, e);
        B->Advance(uiVertexBytes);
        B->Begin();
        if (k == 0) uiVertexOffset = v;
    }
    for (MUINT32 k = 0; k < 2; ++k)
        if (!abUsed[k] && apoVertices[k] != nullptr) apoVertices[k]->Begin();
    if (!abUsed[0] && !abUsed[1]) {
        poIndices->Begin();
        return true;  // no monitor to draw on: dropped
    }
    // A batch holds one primitive type and one index size.
    VertexBufferDevice* d = vb.device;
    if (uiCode != s.lastQueuedCode || S != s.lastQueuedIndexSize) d->FlushPendingUpload();
    d->QueueDrawRecord(uiCode, uiVertexOffset, static_cast<MUINT32>(n), uiIndexOffset, poIndices->AllocationHandle(),
                       S);
    s.lastQueuedCode = uiCode;
    s.lastQueuedIndexSize = S;
    return true;
}

template void VertexPath::DrawIndexed<MUINT8>(GLsizei, const MUINT8*, GLenum);
template void VertexPath::DrawIndexed<MUINT16>(GLsizei, const MUINT16*, GLenum);
template void VertexPath::DrawIndexed<MUINT32>(GLsizei, const MUINT32*, GLenum);
