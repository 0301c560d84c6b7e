/*
 * Gives the CPU a mapped address, pitch and size for a surface, and brings what it wrote back into
 * the surface. RsAllocBackendPair::Init picks the back ends from the surface's kind, planes and
 * placement, and Lock and Unlock go to the one Choose returns. A direct lock maps the memory
 * itself; the others work on a mirror, a staging or system memory copy, or a view stacked on
 * another back end. The copying back ends track with two state bits whether the copy-in and
 * copy-out are done, and raise m_bCopying so that the locks of their own copies reach the real
 * memory. Locks are counted, and the last unlock finishes the write-back.
 */
#include "WDDM/Resources/RsAllocBackend.h"

#include <string.h>

#include "WDDM/RsDevice.h"
#include "WDDM/RsStateEmitter.h"
#include "WDDM/Resources/RsSurface.h"
#include "core/runtime/LogPrintf.h"

namespace {

// All of a surface's texels, a guarded surface's border texels with them.
RsBox WholeBox(RsSurface* s) {
    return RsBox{0,
                 0,
                 0,
                 static_cast<MINT32>(s->GuardedWidth()),
                 static_cast<MINT32>(s->GuardedHeight()),
                 static_cast<MINT32>(s->GuardedDepth())};
}

// The smallest box around both, gaps included: 0-4 joined with 8-12 gives 0-12. An empty box is
// not treated specially, so the caller starts from a real one.
void GrowBox(RsBox& b, const RsBox& o) {
    if (o.x0 < b.x0) b.x0 = o.x0;
    if (o.y0 < b.y0) b.y0 = o.y0;
    if (o.z0 < b.z0) b.z0 = o.z0;
    if (o.x1 > b.x1) b.x1 = o.x1;
    if (o.y1 > b.y1) b.y1 = o.y1;
    if (o.z1 > b.z1) b.z1 = o.z1;
}

// The flags of the back ends' own copies, from the device's option word 42.
MUINT32 CopyFlags(RsDeviceBase* d, RsSurface* target) {
    // Without a device the word is 0 and the copies run with no extra flags. Bit 1 applies to any
    // target, bit 2 only brings a multi-plane target in here, but once here bit 2 also keeps the
    // engine out.
    const MUINT32 w = d != nullptr ? d->OptionWord(kOptWordStaging) : 0;
    MUINT32 f = 0;
    if ((w & 2) || ((w & 4) && target->GetPlaneCount() > 1)) {
        f |= kCopyDirectCpu;
        if (w & 4) f |= kCopyNoEngine;
    }
    return f;
}

// A surface over a resource's image records, freed again when Init fails.
RsSurface* NewSurfaceOver(RsDeviceBase* d, RsResourceBase* r, const RsResourceDesc& desc, const RsSurfaceMemory& m,
                          const Zor::SurfDescInitOpt* opt) {
    // The caller owns the result and must call Free before deleting it. The resource stays the
    // caller's and has to outlive the surface.
    RsSurface* s = MNew<RsSurface>();
    if (s != nullptr && !s->Init(d, r, &desc, &m, opt, nullptr)) {
        delete s;
        s = nullptr;
    }
    return s;
}

}  // namespace

RsAllocBackend::~RsAllocBackend() = default;

// ---------------------------------------------------------------------------
// Device back ends

RsDeviceAllocBackend::~RsDeviceAllocBackend() = default;

// The inner back end is handed over: Release below deletes it. RsLinearViewBackend borrows its
// inner one instead and overrides Release for that reason.
void RsDeviceAllocBackend::SetUp(RsDeviceBase* poDevice, RsAllocBackend* poInner) {
    m_poDevice = poDevice;
    m_poInner = poInner;
}

MUINT32 RsDeviceAllocBackend::Release() {
    if (m_poInner != nullptr) {
        m_poInner->Release();
        delete m_poInner;
        m_poInner = nullptr;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Direct locks

MUINT32 RsDirectLockBackend::OriginOffset(const Zor::MmSurfDescEx& d) {
    // Option words 6 and 7 are the surface's x and y inside its resource. Block formats count in
    // 4x4 blocks of b * 2 bytes, 8 blocks to a row: x 8, y 4 at 4 bits gives (2 + 8) * 8 = 80.
    const MUINT64 x = d.Options().m_auiWord[6], y = d.Options().m_auiWord[7], b = d.m_uiBitsPerPixel;
    const MUINT32 f = d.m_eFormat;
    if (f == 16 || f == 21 || f == 23) return static_cast<MUINT32>((x / 4 + (y / 4) * 8) * (b * 2));
    // Other formats count rows of 32 texels: x 16, y 2 at 32 bits gives 80 texels, or 320 bytes.
    return static_cast<MUINT32>((y * 32 + x) * b / 8);
}

MUINT32 RsDirectLockBackend::GetAddress() {
    const Zor::MmSurfDescEx& d = *m_poSurface->GetDescriptor();
    RsResourceBase* r = m_poSurface->Allocation();
    // Which option word holds the plane's offset depends on how the resource was laid out: word 8
    // with aligned plane offsets, word 3 otherwise. PlanesContiguous makes the same choice.
    const bool aligned = r != nullptr && (r->m_uiMemoryClass & RsResourceBase::kClassPlaneOffsetsAligned);
    return OriginOffset(d) + d.Options().m_auiWord[aligned ? 8 : 3];
}

MUINT32 RsDirectLockBackend::Lock(RsLockRequest* q) {
    if (q == nullptr) return kLockFailed;
    // Only the first lock maps. Nested locks get the same pointer, pitch and size, whatever flags
    // or box they bring.
    if (m_uiLocks == 0) {
        RsResourceBase* r = m_poSurface->Allocation();
        if (r == nullptr) return kLockFailed;
        m_poSurface->BeginEngineAccess();
        const Zor::MmSurfDescEx& d = *m_poSurface->GetDescriptor();
        const MUINT32 res = r->Lock(q, d.Options().m_auiWord[10]);
        // Passed on unchanged, so the caller can tell a busy resource from a failed lock.
        if (res != kLockDone) return res;
        // The resource counts as locked even though it gave no pointer, so it is unlocked before
        // reporting failure.
        if (q->pvData == nullptr) {
            r->Unlock();
            return kLockFailed;
        }
        m_pvAddress = static_cast<MUINT8*>(q->pvData) + OriginOffset(d);
        m_uiPitch = d.m_uiPitch;
        // Bytes of one padded slice, rounded up from bits and held at the 32-bit maximum instead
        // of wrapping. 64x16 at 32 bits gives 4096.
        const MUINT64 size = (MUINT64(d.m_uiAlignedWidth) * d.m_uiBitsPerPixel * d.m_uiAlignedHeight + 7) / 8;
        m_uiSize = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<MUINT32>(size);
    }
    q->pvData = m_pvAddress;
    q->uiPitch = m_uiPitch;
    q->uiSlicePitch = m_uiSize;
    ++m_uiLocks;
    return kLockDone;
}

MUINT32 RsDirectLockBackend::Unlock(RsLockRequest*) {
    if (m_uiLocks == 0) return 0;
    if (m_uiLocks == 1) {
        m_pvAddress = nullptr;
        m_uiPitch = m_uiSize = 0;
        RsResourceBase* r = m_poSurface->Allocation();
        if (r == nullptr || !r->Unlock()) return 0;
        m_poSurface->EndEngineAccess();
    }
    --m_uiLocks;
    return 1;
}

MUINT32 RsDirectLockBackend::Release() {
    // A surface freed while still mapped gives its mapping back.
    if (m_uiLocks != 0 && m_poSurface->Allocation() != nullptr) m_poSurface->Allocation()->Unlock();
    m_uiLocks = 0;
    m_pvAddress = nullptr;
    m_uiPitch = m_uiSize = 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Mirrored locks

RsMirroredLockBackend::~RsMirroredLockBackend() { RsMirroredLockBackend::Release(); }

// Creates a linear one-slice resource of the surface's size and a surface over it. If the resource
// fails it is deleted here; if the surface over it fails, the resource stays for Release to free.
MBOOL RsMirroredLockBackend::SetUp(RsDeviceBase* poDevice) {
    m_poDevice = poDevice;
    RsResourceBase* target = m_poSurface->Allocation();
    RsSurfaceMemory m = RsSurfaceMemory::Of(m_poSurface->GetWidth(), m_poSurface->GetHeight(), 1);
    RsResourceDesc d = RsResourceDesc::Make(m_poSurface->GetFormat(), 4, 17, &m);
    d.uiFlags2 = kDesc2Linear;
    d.auiCopied[0] = target != nullptr ? target->m_auiCopied[0] : 0xFFFFFFFFu;
    // Handed over zeroed; the allocation writes the layout into it, which the mirror surface is
    // then built from.
    Zor::SurfDescInitOpt opt{};
    m_poMirrorResource = MNew<RsResourceBase>();
    if (m_poMirrorResource == nullptr ||
        m_poMirrorResource->AllocateSurface(poDevice, &d, &m, 1, &opt, 0, nullptr, 0)) {
        delete m_poMirrorResource;
        m_poMirrorResource = nullptr;
        return MFALSE;
    }
    m_poMirror = NewSurfaceOver(poDevice, m_poMirrorResource, d, m, &opt);
    return m_poMirror != nullptr ? MTRUE : MFALSE;
}

MUINT32 RsMirroredLockBackend::Lock(RsLockRequest* q) {
    // Sticks for the whole cycle, so one writable lock among nested read-only ones is enough to
    // start the copies at the last unlock.
    if (q != nullptr && !(q->uiFlags & kLockReadOnly)) m_bWritten = 1;
    return RsDirectLockBackend::Lock(q);
}

MUINT32 RsMirroredLockBackend::Unlock(RsLockRequest* q) {
    const MUINT32 r = RsDirectLockBackend::Unlock(q);
    // Runs after the direct unlock has dropped the last lock, so the surface is no longer mapped
    // while it is copied. The content goes to the mirror and back into the surface, and the flush
    // submits both copies.
    if (r && m_bWritten && m_uiLocks == 0 && m_poMirror != nullptr) {
        RsCopyRequest in = RsCopyRequest::Plain(m_poSurface, WholeBox(m_poSurface), WholeBox(m_poSurface));
        m_poMirror->Copy(&in);
        RsCopyRequest out = RsCopyRequest::Plain(m_poMirror, WholeBox(m_poSurface), WholeBox(m_poSurface));
        m_poSurface->Copy(&out);
        if (m_poDevice != nullptr && m_poDevice->Emitter() != nullptr) m_poDevice->Emitter()->Flush(1);
        m_bWritten = 0;
    }
    return r;
}

MUINT32 RsMirroredLockBackend::Release() {
    // The order matters: first the mapping, then the mirror surface, and last the resource that
    // surface lies over.
    RsDirectLockBackend::Release();
    if (m_poMirror != nullptr) {
        m_poMirror->Free();
        delete m_poMirror;
        m_poMirror = nullptr;
    }
    if (m_poMirrorResource != nullptr) {
        m_poMirrorResource->FreeAllocation(1);
        delete m_poMirrorResource;
        m_poMirrorResource = nullptr;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Staging copies

RsStagingBackend::~RsStagingBackend() { RsStagingBackend::Release(); }

MBOOL RsStagingBackend::SetUp(RsDeviceBase* poDevice, const RsResourceDesc* poDesc, const RsSurfaceMemory* poMemory,
                              RsSurface* poTarget) {
    m_poDevice = poDevice;
    m_poTarget = poTarget;
    // Nothing has been written yet, so there is nothing to copy out. The staging resource itself
    // is created by the first Lock.
    m_ucState = kCopyOutDone;
    const MUINT32 f1 = poDesc->uiFlags1;
    RsResourceDesc& s = m_oStagingDesc;
    // The staging copy keeps the target's format and most of its description, but is linear, has a
    // single memory entry and drops the owner and companion words.
    s = *poDesc;
    s.uiKind = 17;
    s.uiFlags1 = 0;
    s.uiFlags2 = (poDesc->uiFlags2 | kDesc2Linear) & ~kDesc2Unchecked;
    s.auiCompanion[0] = s.auiCompanion[1] = 0;
    s.pvOwner = nullptr;
    s.uiOwnerWord = 0;
    s.uiCount = 1;
    // Border texels are part of what is locked, so a guarded 64x64 target gets a 66x66 staging
    // copy. A volume also gains two slices; a depth of 0 counts as 1.
    const bool guard = (poDesc->uiFlags2 & kDesc2Guard) != 0;
    m_oStagingMemory =
        RsSurfaceMemory::Of(poMemory->uiWidth + (guard ? 2 : 0), poMemory->uiHeight + (guard ? 2 : 0),
                            (poMemory->uiDepth != 0 ? poMemory->uiDepth : 1) + (guard && (f1 & kDesc1Volume) ? 2 : 0));
    s.poMemory = &m_oStagingMemory;
    s.uiMemoryCount = 1;
    RsResourceBase* r = poTarget->Allocation();
    const MUINT32 cls = r != nullptr ? r->MemoryClass() : 0;
    // Picks where the staging copy lives. A format that needs no copy-in goes to pool 2 unless the
    // target is in the highest memory class; the rest go to pool 4 with a placement flag.
    if (cls == RsResourceBase::kClassHighest) {
        s.uiPool = 4;
        if (!(f1 & kDesc1NoCopyInFormat)) s.uiFlags2 |= kDesc2Place3;
    } else if (f1 & kDesc1NoCopyInFormat) {
        s.uiPool = 2;
    } else {
        s.uiPool = 4;
        s.uiFlags2 |= (!(f1 & kDesc1RenderTarget) && (f1 & 0x81) != 0x81) ? kDesc2Place4 : kDesc2Place3;
    }
    // With several engines pool 4 wins over the choice above, while the placement flags chosen
    // there stay.
    if (poDevice->EngineCount() > 1) s.uiPool = 4;
    // Reaches the target's own memory, for locks flagged kLockInner and for the locks that this
    // back end's copies make.
    m_poInner = MNew<RsDirectLockBackend>(poTarget);
    if (m_poInner == nullptr) return MFALSE;
    // Decides whether the staging copy survives between lock cycles. Lock also turns this on once
    // the surface has been locked more than kKeepAfterCycles times.
    m_bKeep = ((f1 & (kDesc1Bit2 | kDesc1Keep)) || (poTarget->GetFormatClass() == 8 && !(f1 & kDesc1Levels)) ||
               (r != nullptr && r->m_uiKind == 9) || (f1 & 0x10081) == 0x81)
                  ? 1
                  : 0;
    return MTRUE;
}

MBOOL RsStagingBackend::CreateStaging() {
    // A kept staging copy is used again as it is, along with its state bits.
    if (m_poStagingResource != nullptr) return MTRUE;
    const MUINT32 slices = m_oStagingMemory.uiDepth;
    if (slices > kMaxSlices) return MFALSE;
    const MUINT32 planes = Zor::PlaneCount(m_oStagingDesc.uiFormatId);
    // One option record per plane of each slice, slice after slice. With 2 planes, slice 3 begins
    // at record 6.
    const MUINT32 n = slices * planes;
    auto* opts = static_cast<Zor::SurfDescInitOpt*>(g_poAllocator->Alloc(n * sizeof(Zor::SurfDescInitOpt)));
    m_poStagingResource = MNew<RsResourceBase>();
    m_ppoStaging = static_cast<RsSurface**>(g_poAllocator->Alloc(slices * sizeof(RsSurface*)));
    if (opts == nullptr || m_poStagingResource == nullptr || m_ppoStaging == nullptr) {
        g_poAllocator->Free(opts);
        ReleaseStaging();
        return MFALSE;
    }
    memset(opts, 0, n * sizeof(Zor::SurfDescInitOpt));
    if (m_poStagingResource->AllocateSurface(m_poDevice, &m_oStagingDesc, &m_oStagingMemory, n, opts, 0, nullptr, 0)) {
        // The allocation failed, so the resource is deleted here without FreeAllocation. Clearing
        // the pointer keeps ReleaseStaging from freeing it a second time.
        g_poAllocator->Free(opts);
        delete m_poStagingResource;
        m_poStagingResource = nullptr;
        ReleaseStaging();
        return MFALSE;
    }
    const RsSurfaceMemory slice = RsSurfaceMemory::Of(m_oStagingMemory.uiWidth, m_oStagingMemory.uiHeight, 1);
    for (MUINT32 z = 0; z < slices; ++z) {
        RsSurface* s = NewSurfaceOver(m_poDevice, m_poStagingResource, m_oStagingDesc, slice, &opts[z * planes]);
        if (s == nullptr) {
            g_poAllocator->Free(opts);
            ReleaseStaging();
            return MFALSE;
        }
        // The count grows only after a surface is complete, so a failure halfway lets
        // ReleaseStaging free just the surfaces that exist.
        m_ppoStaging[m_uiStagingCount++] = s;
    }
    g_poAllocator->Free(opts);
    return MTRUE;
}

void RsStagingBackend::ReleaseStaging() {
    // Writes still waiting in the staging copy go out before it is torn down; afterwards they
    // would be lost.
    if (m_poStagingResource != nullptr && m_uiStagingCount != 0 && !(m_ucState & kCopyOutDone)) CopyOut(0);
    EndEngineAccess();
    // The surfaces go before the resource, since they lie over its memory.
    for (MUINT32 i = m_uiStagingCount; i-- > 0;) {
        m_ppoStaging[i]->Free();
        delete m_ppoStaging[i];
    }
    m_uiStagingCount = 0;
    g_poAllocator->Free(m_ppoStaging);
    m_ppoStaging = nullptr;
    if (m_poStagingResource != nullptr) {
        m_poStagingResource->FreeAllocation(1);
        delete m_poStagingResource;
        m_poStagingResource = nullptr;
    }
    g_poAllocator->Free(m_pucSlices);
    m_pucSlices = nullptr;
    m_pvStaging = nullptr;
    m_uiStagingPitch = m_uiStagingSize = 0;
}

MUINT32 RsStagingBackend::CopySliceWindows(bool bIn, MUINT32 uiFlags) {
    // Moves whole slices between the staging resource and the host block, mapping one at a time.
    // With slices of 4096 bytes, slice 2 sits at 8192. m_uiStagingSize and m_pucSlices must be set
    // before the call.
    for (MUINT32 z = 0; z < m_uiStagingCount; ++z) {
        RsLockRequest s{uiFlags, nullptr, nullptr, 0, 0, {0, 0}};
        const MUINT32 r = m_poStagingResource->Lock(&s, z);
        // Busy is reported only while no slice has been copied, when the caller can simply try
        // again. A later slice that is busy counts as a failure.
        if (r == kLockBusy && z == 0) return r;
        if (r != kLockDone || s.pvData == nullptr) {
            if (r == kLockDone) m_poStagingResource->Unlock();
            return kLockFailed;
        }
        MUINT8* pucHost = m_pucSlices + MUINT64(z) * m_uiStagingSize;
        if (bIn)
            memcpy(pucHost, s.pvData, m_uiStagingSize);
        else
            memcpy(s.pvData, pucHost, m_uiStagingSize);
        if (!m_poStagingResource->Unlock()) return kLockFailed;
    }
    return kLockDone;
}

MUINT32 RsStagingBackend::CopySlices(bool bIn, const RsBox& oBox) {
    if (m_uiStagingCount == 0) return 1;
    const MUINT32 flags = CopyFlags(m_poDevice, m_poTarget);
    MUINT32 ok = 1;
    // The box may reach past the slices that exist, so its z range is cut to them at both ends.
    const MINT32 z1 = oBox.z1 < static_cast<MINT32>(m_uiStagingCount) ? oBox.z1 : static_cast<MINT32>(m_uiStagingCount);
    // The copies reach the target's memory as it is, not through this back end.
    m_bCopying = true;
    for (MINT32 z = oBox.z0 < 0 ? 0 : oBox.z0; z < z1; ++z) {
        const RsBox target{oBox.x0, oBox.y0, z, oBox.x1, oBox.y1, z + 1};
        // Each staging surface is one slice deep, so its z range is 0-1 whichever target slice it
        // stands for.
        const RsBox staging{oBox.x0, oBox.y0, 0, oBox.x1, oBox.y1, 1};
        RsSurface* s = m_ppoStaging[z];
        RsCopyRequest r =
            bIn ? RsCopyRequest::Plain(m_poTarget, target, staging) : RsCopyRequest::Plain(s, staging, target);
        r.uiFlags |= flags;
        // The destination surface does the copying. A failed slice does not stop the others, but
        // makes the whole result 0.
        ok &= (bIn ? s : m_poTarget)->Copy(&r);
    }
    m_bCopying = false;
    return ok;
}

bool RsStagingBackend::DirtyIsWhole() const {
    const RsBox w = WholeBox(m_poTarget);
    // A depth of 0 is taken as one slice, so a flat target can count as whole.
    const MINT32 z1 = w.z1 > 0 ? w.z1 : 1;
    return m_oDirty.x0 <= 0 && m_oDirty.y0 <= 0 && m_oDirty.z0 <= 0 && m_oDirty.x1 >= w.x1 && m_oDirty.y1 >= w.y1 &&
           m_oDirty.z1 >= z1;
}

MUINT32 RsStagingBackend::CopyIn() {
    if (m_ucState & kCopyInDone) return 1;
    if (!m_bDirty) return 1;
    // Only the dirty box is read. On a 256x256 target locked at 0-64, the copy-in bit stays clear
    // and the next cycle reads its box again.
    const MUINT32 ok = CopySlices(true, m_oDirty);
    // The copy-in counts as done only when the staging copy now mirrors all
    // of the target; a part copied in serves this cycle alone.
    if (ok && DirtyIsWhole()) m_ucState |= kCopyInDone;
    if (ok) m_bPartIn = true;
    return ok;
}

// Called when a nested lock widens the dirty box after a partial copy-in. The old box is left
// alone because the CPU may already have written there, and copying it again would undo those
// writes.
MUINT32 RsStagingBackend::CopyInGrowth(const RsBox& o) {
    const RsBox& n = m_oDirty;
    // The new dirty box less the old one: slabs in front and behind, bands
    // above and below, and strips left and right of the old box.
    const RsBox parts[6] = {
        {n.x0, n.y0, n.z0, n.x1, n.y1, o.z0}, {n.x0, n.y0, o.z1, n.x1, n.y1, n.z1},
        {n.x0, n.y0, o.z0, n.x1, o.y0, o.z1}, {n.x0, o.y1, o.z0, n.x1, n.y1, o.z1},
        {n.x0, o.y0, o.z0, o.x0, o.y1, o.z1}, {o.x1, o.y0, o.z0, n.x1, o.y1, o.z1},
    };
    // In one slice, growing x 16-32, y 16-32 to x 0-32, y 16-48 leaves two parts: the band y 32-48
    // over the full width and the strip x 0-16 beside the old box. The other four are empty and
    // skipped.
    MUINT32 ok = 1;
    for (const RsBox& b : parts)
        if (b.x0 < b.x1 && b.y0 < b.y1 && b.z0 < b.z1) ok &= CopySlices(true, b);
    // The staging copy is mapped already: the engine's copies finish before
    // the CPU goes on.
    if (ok && !m_poStagingResource->FlushIfPending()) ok = 0;
    if (ok) m_poStagingResource->WaitIdle();
    return ok;
}

MUINT32 RsStagingBackend::CopyOut(MUINT32 bKeep) {
    const MUINT32 ok = m_bDirty ? CopySlices(false, m_oDirty) : 1;
    // On failure the copy-out bit stays clear, so the data still counts as waiting to go out.
    if (!ok) return 0;
    // The staging copy mirrors the target afterwards where it did before,
    // and everywhere when the whole target went out.
    m_ucState |= kCopyOutDone;
    if (m_bDirty && DirtyIsWhole()) m_ucState |= kCopyInDone;
    if (bKeep)
        for (MUINT32 i = 0; i < m_uiStagingCount; ++i) m_ppoStaging[i]->EndEngineAccess();
    // The mapping ended before the copy, so the old pointer must not be handed out; the next cycle
    // maps again.
    m_pvStaging = nullptr;
    m_uiStagingPitch = 0;
    return 1;
}

void RsStagingBackend::EndUnbracketedAccess() {
    // The board writes memory only from what the writers submit: with no
    // submission since the copy-in was waited for, the copy is the target's
    // content still. That count is this process's: a surface under a
    // foreign handle, which another process may draw into, is read afresh.
    const RsResourceBase* r = m_poTarget != nullptr ? m_poTarget->Allocation() : nullptr;
    const bool bOwn = r != nullptr && !(r->m_uiFlags & RsResourceBase::kFlagForeignHandle);
    if (bOwn && (m_ucState & kCopyInDone) && m_ullCopyInAt == CommandStreamBase::SubmissionCount()) return;
    EndEngineAccess();
}

void RsStagingBackend::BeginEngineAccess() {
    // The engine is about to use the target, so waiting CPU writes go out first. While the back
    // end's own copies run this does nothing, which keeps a copy from starting another copy.
    if (m_poStagingResource != nullptr && !(m_ucState & kCopyOutDone) && !m_bCopying) CopyOut(m_bKeep);
}

MUINT32 RsStagingBackend::Lock(RsLockRequest* q) {
    if (q == nullptr) return kLockFailed;
    // These locks are not counted in m_uiLocks and leave the staging copy and the dirty box
    // untouched.
    if ((q->uiFlags & kLockInner) || m_bCopying) return m_poInner != nullptr ? m_poInner->Lock(q) : kLockFailed;
    if (!CreateStaging()) return kLockFailed;
    // No box means the whole target, border texels included.
    const RsBox box = q->poBox != nullptr ? *q->poBox : WholeBox(m_poTarget);
    const RsBox before = m_oDirty;
    // True when the new box sticks out of the dirty box on at least one side. It is judged against
    // the box as it was before this lock widened it.
    const bool grown = m_bDirty && (box.x0 < before.x0 || box.y0 < before.y0 || box.z0 < before.z0 ||
                                    box.x1 > before.x1 || box.y1 > before.y1 || box.z1 > before.z1);
    if (!m_bDirty)
        m_oDirty = box;
    else
        GrowBox(m_oDirty, box);
    m_bDirty = true;
    // Needed only in a nested lock of a cycle that copied in a part. With a full copy-in, the
    // staging copy already holds what the wider box covers.
    if (m_uiLocks != 0 && grown && m_bPartIn && !(m_ucState & kCopyInDone) && !CopyInGrowth(before)) {
        // A nested lock reaching past what this cycle copied in brings the
        // rest of its box in; the parts already held are not overwritten.
        LogPrintf(LOG_LEVEL_ERROR, "RsStagingBackend::Lock: the copy into the staging surface failed\n");
        m_oDirty = before;
        return kLockFailed;
    }
    if (m_uiLocks == 0) {
        m_bPartIn = false;
        m_bReadOnly = q->uiFlags & kLockReadOnly;
        if (++m_uiCycles > kKeepAfterCycles) m_bKeep = 1;
        if (m_poTarget->Flags1() & kDesc1ForgetCopyIn) EndEngineAccess();
        // Whether this lock copies the whole target in.
        bool bCopiesIn = false;
        // The caller gives up the old content, or the format does not need it, so the staging copy
        // counts as current without a copy. kNoCopyIn records that no real copy-in stands behind
        // that.
        if ((q->uiFlags & kLockDiscard) ||
            ((m_poTarget->Flags1() & kDesc1NoCopyInFormat) && !(q->uiFlags & kLockForceCopyIn))) {
            m_ucState |= kCopyInDone;
            m_ullCopyInAt = kNoCopyIn;
        } else if (!(q->uiFlags & kLockNoCopyIn)) {
            bCopiesIn = !(m_ucState & kCopyInDone);
            if (!CopyIn()) {
                LogPrintf(LOG_LEVEL_ERROR, "RsStagingBackend::Lock: the copy into the staging surface failed\n");
                ReleaseStaging();
                return kLockFailed;
            }
            // Stays true only if this lock turned the bit on, meaning the whole target was read
            // just now. A partial copy or an earlier one does not count.
            bCopiesIn = bCopiesIn && (m_ucState & kCopyInDone) != 0;
        }
        // Only these flags reach the staging resource. Discard and the copy-in flags have already
        // been dealt with here.
        const MUINT32 uiFlags = q->uiFlags & (kLockReadOnly | kLockBit1 | kLockNoWait);
        const Zor::MmSurfDescEx& d = *m_ppoStaging[0]->GetDescriptor();
        // Slices are locked one by one, so they cannot be shown to the caller as one range. A host
        // block holds them side by side instead, d.m_uiSize apart.
        if (m_uiStagingCount > 1) {
            // One surface per slice means one plane: the slices lie d.m_uiSize apart.
            const MUINT64 ullBytes = MUINT64(m_uiStagingCount) * d.m_uiSize;
            if (Zor::PlaneCount(m_oStagingDesc.uiFormatId) != 1 || ullBytes == 0 || ullBytes > 0xFFFFFFFFull) {
                LogPrintf(LOG_LEVEL_ERROR, "RsStagingBackend::Lock: %u slices of %u bytes cannot be reached\n",
                          m_uiStagingCount, d.m_uiSize);
                ReleaseStaging();
                return kLockFailed;
            }
            m_pucSlices = static_cast<MUINT8*>(g_poAllocator->Alloc(static_cast<MUINT32>(ullBytes)));
            if (m_pucSlices == nullptr) {
                ReleaseStaging();
                return kLockFailed;
            }
            // Must be set before the slices are copied, since CopySliceWindows takes its offsets
            // and lengths from it.
            m_uiStagingSize = d.m_uiSize;
            const MUINT32 r = CopySliceWindows(true, uiFlags);
            if (r != kLockDone) {
                g_poAllocator->Free(m_pucSlices);
                m_pucSlices = nullptr;
                m_uiStagingSize = 0;
                // Busy keeps the staging copy, with no lock counted, so the caller may try again
                // without a new allocation.
                if (r == kLockBusy) return r;
                ReleaseStaging();
                return kLockFailed;
            }
            m_pvStaging = m_pucSlices;
        } else {
            RsLockRequest s{uiFlags, nullptr, nullptr, 0, 0, {0, 0}};
            const MUINT32 r = m_poStagingResource->Lock(&s, 0);
            if (r == kLockBusy) return r;
            if (r != kLockDone || s.pvData == nullptr) {
                if (r == kLockDone) m_poStagingResource->Unlock();
                ReleaseStaging();
                return kLockFailed;
            }
            m_pvStaging = s.pvData;
        }
        // The staging lock waited for the copy-in's commands.
        if (bCopiesIn) m_ullCopyInAt = CommandStreamBase::SubmissionCount();
        m_uiStagingPitch = d.m_uiPitch;
        m_uiStagingSize = d.m_uiSize;
    }
    // The cycle stays read-only only while each lock in it is. One writable nested lock makes the
    // last unlock write back.
    m_bReadOnly &= q->uiFlags & kLockReadOnly;
    // This is the start of the staging copy, not the corner of the requested box, so the caller
    // adds the box's offset itself.
    q->pvData = m_pvStaging;
    q->uiPitch = m_uiStagingPitch;
    q->uiSlicePitch = m_uiStagingSize;
    ++m_uiLocks;
    return kLockDone;
}

MUINT32 RsStagingBackend::Unlock(RsLockRequest* q) {
    if ((q != nullptr && (q->uiFlags & kLockInner)) || m_bCopying) {
        const MUINT32 r = m_poInner != nullptr ? m_poInner->Unlock(q) : 0;
        // The target was reached directly and may have changed. Marking the copy-out as done keeps
        // older staging content from being written over it.
        if (r && !m_bCopying) {
            m_ucState |= kCopyOutDone;
            EndEngineAccess();
        }
        return r;
    }
    if (m_uiLocks == 0) return 0;
    if (--m_uiLocks != 0) return 1;
    // The last unlock of the cycle writes the staging copy back: the host
    // copy of several slices first into each slice.
    MUINT32 r = 0;
    if (m_poStagingResource != nullptr && m_pucSlices != nullptr) {
        // The host block is only a copy, so a read-only cycle drops it without touching the
        // slices.
        r = m_bReadOnly || CopySliceWindows(false, 0) == kLockDone ? 1 : 0;
        if (!r) LogPrintf(LOG_LEVEL_ERROR, "RsStagingBackend::Unlock: the slices could not be written back\n");
        g_poAllocator->Free(m_pucSlices);
        m_pucSlices = nullptr;
    } else if (m_poStagingResource != nullptr) {
        // The staging resource is unmapped before CopyOut hands it to the copies.
        r = m_poStagingResource->Unlock();
    }
    MUINT32 ok = r;
    if (!m_bReadOnly) {
        // Marks the writes as waiting before trying to send them, so a failed CopyOut leaves them
        // marked so.
        m_ucState &= static_cast<MUINT8>(~kCopyOutDone);
        if (!CopyOut(m_bKeep)) {
            LogPrintf(LOG_LEVEL_ERROR, "RsStagingBackend::Unlock: the copy back into the surface failed\n");
            ok = 0;
        }
    }
    // Cleared only after CopyOut, which needs the dirty box to know what to write. The next cycle
    // then starts with a fresh box.
    m_bDirty = false;
    // A kept staging copy stays and the copies are submitted at once; otherwise it is released and
    // the next lock builds a new one.
    if (ok && m_bKeep) {
        if (m_poDevice->Emitter() != nullptr) m_poDevice->Emitter()->Flush(1);
    } else if (ok) {
        ReleaseStaging();
    }
    return ok;
}

MUINT32 RsStagingBackend::Release() {
    // With a host block in use the slices are not left mapped, so there is no resource lock to
    // give back.
    if (m_uiLocks != 0 && m_poStagingResource != nullptr && m_pucSlices == nullptr) m_poStagingResource->Unlock();
    m_uiLocks = 0;
    ReleaseStaging();
    // The inner back end goes last, because ReleaseStaging may still copy out and the locks of
    // that copy pass through it.
    if (m_poInner != nullptr) {
        m_poInner->Release();
        delete m_poInner;
        m_poInner = nullptr;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// System copies

RsSystemCopyBackend::~RsSystemCopyBackend() { RsSystemCopyBackend::Release(); }

void RsSystemCopyBackend::SetUp(RsDeviceBase* poDevice, const RsResourceDesc* poDesc, const RsSurfaceMemory* poMemory,
                                RsSurface* poTarget) {
    m_poDevice = poDevice;
    m_oDesc = *poDesc;
    m_oMemory = *poMemory;
    m_poTarget = poTarget;
    m_ucState = RsStagingBackend::kCopyOutDone;
}

MUINT64 RsSystemCopyBackend::SystemBytes(const RsResourceDesc& d, const RsSurfaceMemory& m) {
    // Bytes of a tightly packed copy of the planes and slices. It gives 0 when the size does not
    // divide evenly by a plane's divisors, such as an odd width with a divisor of 2, and Lock then
    // fails.
    const MUINT32 fmt = d.uiFormatId;
    const MUINT32 planes = (d.uiFlags2 & kDesc2Planes) ? Zor::PlaneCount(fmt) : 1;
    const MUINT32 depth = m.uiDepth != 0 ? m.uiDepth : 1;
    const MUINT32 bh = Zor::BlockSize(fmt).y;
    MUINT64 total = 0;
    for (MUINT32 p = 0; p < planes; ++p) {
        const Zor::PlaneDivisors div = Zor::PlaneSubsampling(fmt, p != 0);
        if (m.uiWidth % div.x != 0 || m.uiHeight % div.y != 0) return 0;
        // Rows are counted in blocks and rounded up: a height of 6 with blocks 4 high gives 2
        // rows.
        const MUINT64 rows = (MUINT64(m.uiHeight) + bh - 1) / bh;
        total += MUINT64(Zor::RowBytes(fmt, p != 0, m.uiWidth / div.x)) * depth * rows / div.y;
    }
    return total;
}

void RsSystemCopyBackend::ReleaseCopy() {
    if (m_poSystem != nullptr) {
        // If this copy-out fails the bit stays clear, and Unlock looks at it after the release to
        // report the loss.
        if (!(m_ucState & RsStagingBackend::kCopyOutDone)) CopyOut();
        m_poSystem->Free();
        // Must follow CopyOut, which sets this bit again. The next system copy starts without the
        // target's content.
        m_ucState &= static_cast<MUINT8>(~RsStagingBackend::kCopyInDone);
        delete m_poSystem;
        m_poSystem = nullptr;
    }
    // Freed after the surface, which was built over this block.
    g_poAllocator->Free(m_pbBlock);
    m_pbBlock = nullptr;
    m_ullBlock = 0;
}

MUINT32 RsSystemCopyBackend::CopyIn() {
    if (m_ucState & RsStagingBackend::kCopyInDone) return 1;
    RsCopyRequest r = RsCopyRequest::Plain(m_poTarget, WholeBox(m_poTarget), WholeBox(m_poTarget));
    // Copying locks the target, and that lock comes back to this back end. With the flag up, Lock
    // sends it to the direct back end instead of to the system copy.
    m_bCopying = true;
    const MUINT32 ok = m_poSystem->Copy(&r);
    m_bCopying = false;
    if (ok) m_ucState |= RsStagingBackend::kCopyInDone;
    return ok;
}

MUINT32 RsSystemCopyBackend::CopyOut() {
    RsCopyRequest r = RsCopyRequest::Plain(m_poSystem, WholeBox(m_poTarget), WholeBox(m_poTarget));
    m_bCopying = true;
    const MUINT32 ok = m_poTarget->Copy(&r);
    m_bCopying = false;
    // After a full write-back the two hold the same content, so the copy-in counts as done too.
    if (ok) m_ucState |= RsStagingBackend::kCopyOutDone | RsStagingBackend::kCopyInDone;
    return ok;
}

void RsSystemCopyBackend::BeginEngineAccess() {
    if (m_poSystem != nullptr && !(m_ucState & RsStagingBackend::kCopyOutDone) && !m_bCopying) CopyOut();
}

MUINT32 RsSystemCopyBackend::Lock(RsLockRequest* q) {
    if (q == nullptr || m_poTarget == nullptr) return kLockFailed;
    // The copies themselves reach the target's own memory.
    if (m_bCopying) return DirectBackend() != nullptr ? m_poDirect->Lock(q) : kLockFailed;
    // The block and its surface exist together or not at all. If one is missing, the pair is
    // dropped and built again.
    if ((m_pbBlock == nullptr) != (m_poSystem == nullptr)) {
        m_uiLocks = 0;
        ReleaseCopy();
    }
    if (m_poSystem == nullptr) {
        m_ullBlock = SystemBytes(m_oDesc, m_oMemory);
        // Zero means the size cannot be laid out; above 32 bits the allocator's size argument
        // could not hold it.
        if (m_ullBlock == 0 || m_ullBlock > 0xFFFFFFFFull) return kLockFailed;
        m_poSystem = MNew<RsSurface>();
        m_pbBlock = static_cast<MUINT8*>(g_poAllocator->Alloc(static_cast<MUINT32>(m_ullBlock)));
        const MUINT32 depth = m_oMemory.uiDepth != 0 ? m_oMemory.uiDepth : 1;
        RsResourceDesc d = m_oDesc;
        // With pool 1 and a data pointer the surface wraps the block allocated here, with no
        // resource behind it.
        d.uiPool = 1;
        RsSurfaceMemory m = RsSurfaceMemory::Of(m_oMemory.uiWidth, m_oMemory.uiHeight, depth);
        m.SetData(m_pbBlock);
        m.uiPitch = Zor::RowBytes(d.uiFormatId, false, m_oMemory.uiWidth);
        // Size of one slice: a block of 12288 bytes with 3 slices gives 4096.
        m.uiSize = static_cast<MUINT32>(m_ullBlock / depth);
        d.poMemory = &m;
        d.uiMemoryCount = 1;
        if (m_poSystem == nullptr || m_pbBlock == nullptr ||
            !m_poSystem->Init(m_poDevice, nullptr, &d, &m, nullptr, nullptr)) {
            ReleaseCopy();
            return kLockFailed;
        }
        m_ucState &= static_cast<MUINT8>(~RsStagingBackend::kCopyInDone);
    }
    // Only the first lock reads the target; nested locks must see what the CPU has written so far.
    // Discard skips the read.
    if (m_uiLocks == 0 && !(q->uiFlags & kLockDiscard) && !CopyIn()) {
        LogPrintf(LOG_LEVEL_ERROR, "RsSystemCopyBackend::Lock: the copy into system memory failed\n");
        ReleaseCopy();
        return kLockFailed;
    }
    if (m_poSystem->Lock(q) != kLockDone) {
        ReleaseCopy();
        return kLockFailed;
    }
    ++m_uiLocks;
    return kLockDone;
}

MUINT32 RsSystemCopyBackend::Unlock(RsLockRequest* q) {
    if (m_bCopying) return m_poDirect != nullptr ? m_poDirect->Unlock(q) : 0;
    if (m_poSystem == nullptr) return 0;
    // A working copy, so the caller's request stays as it was, and a null request is allowed.
    RsLockRequest copy = q != nullptr ? *q : RsLockRequest{};
    if (!m_poSystem->Unlock(&copy)) {
        if (m_uiLocks == 0) ReleaseCopy();
        return 0;
    }
    if (m_uiLocks != 0) {
        --m_uiLocks;
        // Set for each counted unlock, read-only ones too, so the copy is written back in any
        // case.
        m_ucState &= static_cast<MUINT8>(~RsStagingBackend::kCopyOutDone);
        const MUINT32 f1 = m_poTarget->Flags1();
        // These surfaces are written back at each unlock. Others wait until ReleaseCopy at the
        // last one, or until the engine needs the target.
        if ((f1 & kDesc1Keep) || (m_poTarget->GetFormatClass() == 8 && !(f1 & kDesc1Levels))) {
            if (!CopyOut()) {
                ReleaseCopy();
                return 0;
            }
        }
        m_poSystem->EndEngineAccess();
    }
    if (m_uiLocks == 0) {
        ReleaseCopy();
        // ReleaseCopy returns nothing, so a failed write-back is seen here by the bit that stayed
        // clear.
        if (!(m_ucState & RsStagingBackend::kCopyOutDone)) return 0;
    }
    return 1;
}

RsAllocBackend* RsSystemCopyBackend::DirectBackend() {
    // Made on first need, and only for a target with an allocation. The result can be null, so
    // callers check it.
    if (m_poDirect == nullptr && m_poTarget != nullptr && m_poTarget->Allocation() != nullptr)
        m_poDirect = MNew<RsDirectLockBackend>(m_poTarget);
    return m_poDirect;
}

MUINT32 RsSystemCopyBackend::Release() {
    m_uiLocks = 0;
    // Comes before the direct back end and the target pointer are dropped, since a waiting
    // copy-out needs both.
    ReleaseCopy();
    if (m_poDirect != nullptr) {
        m_poDirect->Release();
        delete m_poDirect;
        m_poDirect = nullptr;
    }
    m_poTarget = nullptr;
    return 1;
}

// ---------------------------------------------------------------------------
// Linear views

RsLinearViewBackend::~RsLinearViewBackend() { RsLinearViewBackend::Release(); }

void RsLinearViewBackend::SetUpView(RsDeviceBase* poDevice, const RsResourceDesc* poDesc,
                                    const RsSurfaceMemory* poMemory, RsAllocBackend* poPrimary) {
    // The primary is borrowed, not taken over: the pair deletes it, and Release here only forgets
    // it.
    SetUp(poDevice, poPrimary);
    m_oDesc = *poDesc;
    m_oMemory = *poMemory;
    // The view gets its address from the primary's mapping at each first lock, so no older pointer
    // may remain.
    m_oMemory.SetData(nullptr);
}

void RsLinearViewBackend::ReleaseView() {
    // Taken down in reverse order of building. Releasing the system copy may still write into the
    // view, and the view lies over the primary's mapping, so the primary is unlocked last.
    if (m_poCopy != nullptr) {
        m_poCopy->Release();
        delete m_poCopy;
        m_poCopy = nullptr;
    }
    if (m_poView != nullptr) {
        m_poView->Free();
        delete m_poView;
        m_poView = nullptr;
    }
    if (m_bPrimaryLocked && m_poInner != nullptr) m_poInner->Unlock(&m_oPrimaryRequest);
    m_bPrimaryLocked = false;
}

MUINT32 RsLinearViewBackend::Lock(RsLockRequest* q) {
    if (q == nullptr || m_poInner == nullptr) return kLockFailed;
    // The first lock builds a chain: the primary maps the surface, a system memory surface wraps
    // that mapping, and a system copy of this surface is what the caller sees. Nested locks use
    // the chain again.
    if (m_poView == nullptr) {
        m_poView = MNew<RsSurface>();
        if (m_poView == nullptr) return kLockFailed;
        m_oPrimaryRequest = RsLockRequest{q->uiFlags, nullptr, nullptr, 0, 0, {0, 0}};
        if (q->poBox != nullptr) {
            // The box is copied because the stored request is used again at unlock, when the
            // caller's box may be gone.
            m_oPrimaryBox = *q->poBox;
            m_oPrimaryRequest.poBox = &m_oPrimaryBox;
        }
        if (m_poInner->Lock(&m_oPrimaryRequest) != kLockDone || m_oPrimaryRequest.pvData == nullptr) {
            ReleaseView();
            return kLockFailed;
        }
        m_bPrimaryLocked = true;
        RsResourceDesc d = m_oDesc;
        d.uiPool = 1;
        RsSurfaceMemory m = m_oMemory;
        // The view takes address, pitch and slice size from the primary's answer, so it holds only
        // while the primary stays locked.
        m.SetData(m_oPrimaryRequest.pvData);
        m.uiPitch = m_oPrimaryRequest.uiPitch;
        m.uiSize = m_oPrimaryRequest.uiSlicePitch;
        d.poMemory = &m;
        d.uiMemoryCount = 1;
        if (!m_poView->Init(m_poDevice, nullptr, &d, &m, nullptr, nullptr)) {
            ReleaseView();
            return kLockFailed;
        }
    }
    if (m_poCopy == nullptr) {
        m_poCopy = MNew<RsSystemCopyBackend>();
        if (m_poCopy == nullptr) {
            ReleaseView();
            return kLockFailed;
        }
        m_poCopy->SetUp(m_poDevice, &m_oDesc, &m_oMemory, m_poView);
    }
    if (m_poCopy->Lock(q) != kLockDone || q->pvData == nullptr) {
        ReleaseView();
        return kLockFailed;
    }
    ++m_uiLocks;
    return kLockDone;
}

MUINT32 RsLinearViewBackend::Unlock(RsLockRequest* q) {
    if (q == nullptr || m_uiLocks == 0 || m_poCopy == nullptr) return 0;
    const MUINT32 r = m_poCopy->Unlock(q);
    if (r) --m_uiLocks;
    // A failed unlock takes the whole chain down, even with nested locks open, and sets the count
    // to 0. Later unlocks of those nested locks then return 0.
    if (!r || m_uiLocks == 0) {
        m_uiLocks = 0;
        ReleaseView();
    }
    return r ? 1 : 0;
}

MUINT32 RsLinearViewBackend::Release() {
    // A view released while locked gives the primary its lock back before forgetting it.
    m_uiLocks = 0;
    ReleaseView();
    m_poInner = nullptr;
    return 1;
}

// ---------------------------------------------------------------------------
// Packed views of formats 70 and 71

MBOOL RsPackedViewBackend::Convert(bool bUnpack) {
    // Moves texels between the packed staging surface and the target's two planes. Unpacking
    // writes the planes and reads the staging surface; packing does the reverse, and the lock
    // flags follow from that.
    RsSurface* staging = m_poInner->GetStagingSurface();
    RsSurface* target = m_poInner->GetTargetSurface();
    if (staging == nullptr || target == nullptr) return MFALSE;
    RsSurface* p0 = target->GetPlane(0);
    RsSurface* p1 = target->GetPlane(1);
    if (p0 == nullptr || p1 == nullptr) return MFALSE;
    const MUINT32 planeFlags = bUnpack ? 0u : kLockReadOnly;
    RsLockRequest l0{planeFlags, nullptr, nullptr, 0, 0, {0, 0}}, l1 = l0;
    RsLockRequest ls{bUnpack ? kLockReadOnly : kLockBit1, nullptr, nullptr, 0, 0, {0, 0}};
    // Each lock is tried only if the one before it succeeded, so the unlocks below can go by the
    // same three results.
    const bool ok0 = p0->Lock(&l0) == kLockDone, ok1 = ok0 && p1->Lock(&l1) == kLockDone;
    const bool oks = ok1 && staging->Lock(&ls) == kLockDone;
    if (oks) {
        for (MUINT32 y = 0; y < target->GetHeight(); ++y) {
            auto* luma = reinterpret_cast<MUINT16*>(static_cast<MUINT8*>(l0.pvData) + MUINT64(y) * l0.uiPitch);
            auto* chroma = reinterpret_cast<MUINT32*>(static_cast<MUINT8*>(l1.pvData) + MUINT64(y) * l1.uiPitch);
            auto* packed = reinterpret_cast<MUINT32*>(static_cast<MUINT8*>(ls.pvData) + MUINT64(y) * ls.uiPitch);
            // Two texels share one chroma word, so the loop moves in pairs and the last column of
            // an odd width is left alone.
            for (MUINT32 x = 0; x + 1 < target->GetWidth(); x += 2) {
                if (!bUnpack) {
                    // Luma 0x1111 and 0x2222 with chroma 0xBBBBAAAA pack into 0xAAAA1111 and
                    // 0xBBBB2222. The unpacking branch reverses exactly this.
                    const MUINT32 q = chroma[x / 2];
                    packed[x] = luma[x] | (q & 0xFFFF) << 16;
                    packed[x + 1] = luma[x + 1] | (q & 0xFFFF0000u);
                } else {
                    const MUINT32 w0 = packed[x], w1 = packed[x + 1];
                    luma[x] = static_cast<MUINT16>(w0);
                    luma[x + 1] = static_cast<MUINT16>(w1);
                    chroma[x / 2] = (w0 >> 16) | (w1 & 0xFFFF0000u);
                }
            }
        }
    }
    if (oks) staging->Unlock(&ls);
    if (ok1) p1->Unlock(&l1);
    if (ok0) p0->Unlock(&l0);
    return oks ? MTRUE : MFALSE;
}

MUINT32 RsPackedViewBackend::Lock(RsLockRequest* q) {
    if (q == nullptr || m_poInner == nullptr) return kLockFailed;
    m_bReadOnly = m_uiLocks == 0 ? (q->uiFlags & kLockReadOnly) : (m_bReadOnly & q->uiFlags & kLockReadOnly);
    // Read-only and discard tell the inner staging back end to copy neither in nor out. Convert
    // does both jobs here, straight between the planes and the packed surface.
    m_oRequest = RsLockRequest{q->uiFlags | kLockReadOnly | kLockDiscard, q->poBox, nullptr, 0, 0, {0, 0}};
    if (m_poInner->Lock(&m_oRequest) != kLockDone) return kLockFailed;
    q->pvData = m_oRequest.pvData;
    q->uiPitch = m_oRequest.uiPitch;
    q->uiSlicePitch = m_oRequest.uiSlicePitch;
    // The caller gets the whole surface, not the part it asked for.
    q->poBox = nullptr;
    RsSurface* target = m_poInner->GetTargetSurface();
    // Packing runs for the first lock only, or a nested lock would overwrite what the CPU has
    // already put in. Discard and formats without copy-in skip it as well.
    const bool pack = m_uiLocks == 0 && !(q->uiFlags & kLockDiscard) &&
                      !(target != nullptr && (target->Flags1() & kDesc1NoCopyInFormat));
    if (pack && !Convert(false)) {
        m_poInner->Unlock(&m_oRequest);
        return kLockFailed;
    }
    ++m_uiLocks;
    return kLockDone;
}

MUINT32 RsPackedViewBackend::Unlock(RsLockRequest* q) {
    if (m_poInner == nullptr) return 0;
    // The planes are written before the inner unlock, since that call may release the staging
    // surface Convert reads from.
    if (m_uiLocks != 0 && --m_uiLocks == 0 && !m_bReadOnly) {
        if (m_poInner->GetStagingSurface() == nullptr) return 0;
        Convert(true);
    }
    return m_poInner->Unlock(q);
}

// ---------------------------------------------------------------------------
// The pair

RsAllocBackendPair::~RsAllocBackendPair() { RsAllocBackendPair::Release(); }

bool RsAllocBackendPair::PlanesContiguous(RsDeviceBase* poDevice, const RsResourceDesc& roDesc,
                                          const RsSurfaceMemory* poMemory) {
    // Finds out by trial: allocates the format linearly, reads where each plane landed, and frees
    // it again. A failed allocation counts as not contiguous, which sends Init to the system copy.
    const MUINT32 planes = Zor::PlaneCount(roDesc.uiFormatId);
    auto* opts = static_cast<Zor::SurfDescInitOpt*>(g_poAllocator->Alloc(planes * sizeof(Zor::SurfDescInitOpt)));
    RsResourceBase* test = MNew<RsResourceBase>();
    bool contiguous = false;
    if (opts != nullptr && test != nullptr) {
        memset(opts, 0, planes * sizeof(Zor::SurfDescInitOpt));
        RsResourceDesc d = roDesc;
        d.uiFlags2 |= kDesc2Linear;
        d.poMemory = const_cast<RsSurfaceMemory*>(poMemory);
        d.uiMemoryCount = 1;
        d.pvOwner = nullptr;
        d.uiOwnerWord = 0;
        if (test->AllocateSurface(poDevice, &d, poMemory, planes, opts, 0, nullptr, 0) == 0) {
            const bool aligned = (test->m_uiMemoryClass & RsResourceBase::kClassPlaneOffsetsAligned) != 0;
            // The layout is already in the option records, so the memory can go before the planes
            // are checked.
            test->FreeAllocation(1);
            contiguous = true;
            MUINT64 expected = 0;
            for (MUINT32 p = 0; p < planes && contiguous; ++p) {
                Zor::MmSurfDescEx desc;
                memset(&desc, 0, sizeof desc);
                for (SurfaceLocation& l : desc.m_aoLocations) SurfaceLocation::Reset(&l);
                desc.Init(opts[p]);
                const MUINT64 offset = opts[p].m_auiWord[aligned ? 8 : 3];
                // A plane must have no padding in its width and begin right where the last one
                // ended. After an unpadded 64x32 plane at 8 bits, the next must start at byte
                // 2048.
                contiguous = desc.IsInitialised() && desc.m_uiWidth == desc.m_uiAlignedWidth && offset == expected;
                expected +=
                    (MUINT64(desc.m_uiWidth) * desc.m_uiHeight * desc.m_uiDepth * desc.m_uiBitsPerPixel + 7) / 8;
            }
        }
    }
    delete test;
    g_poAllocator->Free(opts);
    return contiguous;
}

MUINT32 RsAllocBackendPair::Init(RsDeviceBase* poDevice, const RsResourceDesc* poDesc, const RsSurfaceMemory* poMemory,
                                 RsSurface* poSurface) {
    // The object can be set up again: the old back ends finish and go first.
    Release();
    if (poDevice == nullptr || poDesc == nullptr || poSurface == nullptr) return 0;
    RsResourceDesc d = *poDesc;
    const bool packed = d.uiFormatId == 70 || d.uiFormatId == 71;
    if (packed) {
        // Formats 70 and 71 are staged as format 49 in a single plane. RsPackedViewBackend
        // converts between that form and the real planes.
        d.uiFormatId = 49;
        d.uiFlags2 &= ~kDesc2Planes;
    }
    RsResourceBase* r = poSurface->Allocation();
    bool ok = true;
    if (poDevice->EngineCount() > 1 && ((d.uiFlags1 & kDesc1Mirrored) || d.uiKind == 9)) {
        auto* m = MNew<RsMirroredLockBackend>(poSurface);
        m_poPrimary = m;
        ok = m != nullptr && m->SetUp(poDevice);
    } else if (poSurface->IsMultiPlane() && d.uiKind == 25) {
        // One staging lock shows the planes as one range, which works only if they lie end to end.
        // Otherwise they are gathered in system memory.
        if (PlanesContiguous(poDevice, d, poMemory)) {
            auto* s = MNew<RsStagingBackend>();
            m_poPrimary = s;
            ok = s != nullptr && s->SetUp(poDevice, &d, poMemory, poSurface);
        } else {
            auto* s = MNew<RsSystemCopyBackend>();
            m_poPrimary = s;
            if (s != nullptr) s->SetUp(poDevice, &d, poMemory, poSurface);
            ok = s != nullptr;
        }
        if (ok && packed) {
            auto* v = MNew<RsPackedViewBackend>();
            if (v != nullptr)
                v->SetUp(poDevice, m_poPrimary);
            else
                ok = false;
            // The packed view owns the staging back end from here on. If the view could not be
            // created, the staging one stays as primary so that Release frees it.
            m_poPrimary = v != nullptr ? v : m_poPrimary;
        }
    } else {
        // Any other placement leaves the primary null. The linear view is still made, but its Lock
        // then fails because it has nothing to map.
        const MUINT32 placement = r != nullptr ? r->PlacementKind() : 0;
        if (placement == 1) {
            m_poPrimary = MNew<RsDirectLockBackend>(poSurface);
            ok = m_poPrimary != nullptr;
        } else if (placement == 2) {
            auto* s = MNew<RsStagingBackend>();
            m_poPrimary = s;
            ok = s != nullptr && s->SetUp(poDevice, &d, poMemory, poSurface);
        }
        if (ok) {
            auto* v = MNew<RsLinearViewBackend>();
            if (v != nullptr) v->SetUpView(poDevice, &d, poMemory, m_poPrimary);
            m_poSecondary = v;
            ok = v != nullptr;
        }
    }
    if (!ok) {
        Release();
        return 0;
    }
    return 1;
}

MUINT32 RsAllocBackendPair::Lock(RsLockRequest* q) {
    // Each back end counts its own locks, so the request given to Unlock must lead Choose to the
    // same one as the request given to Lock.
    RsAllocBackend* b = Choose(q);
    return b != nullptr ? b->Lock(q) : kLockFailed;
}

MUINT32 RsAllocBackendPair::Unlock(RsLockRequest* q) {
    RsAllocBackend* b = Choose(q);
    return b != nullptr ? b->Unlock(q) : 0;
}

MUINT32 RsAllocBackendPair::Release() {
    // The secondary first: a view may still hold the primary locked.
    for (RsAllocBackend** pp : {&m_poSecondary, &m_poPrimary}) {
        if (*pp == nullptr) continue;
        (*pp)->Release();
        delete *pp;
        *pp = nullptr;
    }
    return 1;
}

void RsAllocBackendPair::BeginEngineAccess() {
    // Both are told, because either may hold CPU writes the engine has to see. A null one is
    // skipped.
    if (m_poPrimary != nullptr) m_poPrimary->BeginEngineAccess();
    if (m_poSecondary != nullptr) m_poSecondary->BeginEngineAccess();
}

void RsAllocBackendPair::EndEngineAccess() {
    if (m_poPrimary != nullptr) m_poPrimary->EndEngineAccess();
    if (m_poSecondary != nullptr) m_poSecondary->EndEngineAccess();
}

void RsAllocBackendPair::EndUnbracketedAccess() {
    if (m_poPrimary != nullptr) m_poPrimary->EndUnbracketedAccess();
    if (m_poSecondary != nullptr) m_poSecondary->EndUnbracketedAccess();
}
