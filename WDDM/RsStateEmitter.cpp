/*
 * Turns a state record into command-stream packets and tracks which resources those packets use.
 * Emit folds the record's dirty masks, makes room, binds the record, merges register values that
 * several parts share, and then writes either every part or a short fixed packet. Addresses given
 * to ReferenceResource collect their tag records in a read list and a write list, from which Emit
 * takes the tag to wait for and Submit the records to stamp. Init must supply a writer first. A
 * step may cost the writer its buffer, so HasBuffer is tested again between steps.
 */
#include "WDDM/RsStateEmitter.h"

#include "WDDM/EngineContextGroup.h"
#include "core/runtime/GlobalAllocator.h"

namespace {
constexpr MUINT64 kAllOnes = ~0ull;
}

IRsStateEmitter::~IRsStateEmitter() = default;

RsStateEmitter::RsStateEmitter() {
    // The default addresses set here are also what ForgetSnapshotAddress puts back.
    m_oSnapshot = Snapshot{0, 0, 0, kDefaultSurfaceAddress, kDefaultSurfaceAddress, SurfaceAddress{0, 0}, 0, 0, 0};
}

// The bound record outlives the emitter, so its owner pointer is cleared. Nothing pending is
// written at this point.
RsStateEmitter::~RsStateEmitter() {
    m_poWriter = nullptr;
    if (m_poBound != nullptr) m_poBound->pOwner = nullptr;
    m_oWriteList.FreeStorage();
    m_oReadList.FreeStorage();
}

// A null writer is refused before any state changes. The emitter may be initialised again: records
// held from before are let go without writing their pending packets, unlike in Unbind.
MBOOL RsStateEmitter::Init(StreamWriterSubclass* poWriter, MUINT32 uiOptions) {
    if (poWriter == nullptr) return MFALSE;
    m_poWriter = poWriter;
    for (HwStateRecord** pp : {&m_poBound, &m_poSpare}) {
        if (*pp != nullptr) (*pp)->pOwner = nullptr;
        *pp = nullptr;
    }
    m_uiWorkaroundRequests = m_uiWorkaroundMemory = m_uiWorkaroundRestore = 0;
    m_uiOptions = uiOptions;
    m_bPendingSync = 0;
    const MUINT32* puiOptions = poWriter->GetOptions();
    // Bit 0 of the mask byte is required only when bit 0 of the writer's first option word is set;
    // a writer without options counts as having it clear.
    m_ucRequiredMaskByte = (puiOptions != nullptr && (puiOptions[0] & 1)) ? 0xFF : 0xFE;
    poWriter->m_bLongTagPacket = (uiOptions & kOptTwoWordSync) ? 1 : 0;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Resources and tags

void RsStateEmitter::ReferenceResource(const SurfaceAddress& a, MUINT32 bRead) {
    // Stays null for a zero target and for the address kinds not handled below; such an address
    // enters neither list.
    DmaTagRecord* r = nullptr;
    switch (a.Kind()) {
    case kSurfAddrResource: r = a.Record(); break;
    case kSurfAddrIndirect:
        if (a.m_uTarget != 0) r = reinterpret_cast<const SurfaceAddressPair*>(a.m_uTarget)->m_poRecord;
        break;
    case kSurfAddrMapped:
        if (a.m_uTarget != 0)
            r = reinterpret_cast<ISurfaceAddressMap*>(a.m_uTarget)->Resolve(a.SignedField()).m_poRecord;
        break;
    default: break;
    }
    if (r == nullptr || m_poWriter == nullptr) return;
    // The writer is told of the record as well as the emitter's own list, which serves the later
    // waits and stamps.
    m_poWriter->ReferenceResource(r, bRead ? 1 : 0);
    (bRead ? m_oReadList : m_oWriteList).Append(r);
}

// Answers the highest write tag among the records read, so a single wait covers them together:
// write tags 5, 9 and 7 give 9. An empty list gives 0.
MUINT64 RsStateEmitter::LastReadSourceWrite() const {
    MUINT64 t = 0;
    const MUINT32 e = m_poWriter != nullptr ? m_poWriter->GetEngineIndex() : 1;
    for (MUINT32 i = 0; i < m_oReadList.Size(); ++i) {
        const MUINT64 v = static_cast<DmaTagRecord*>(m_oReadList.At(i))->GetTag(kDmaTagWrite, e);
        if (v > t) t = v;
    }
    return t;
}

// Marks the records with the tag of the submission about to be made, so this has to run before the
// flush. The lists are kept; Emit empties them when asked to.
void RsStateEmitter::StampReferencedResources() {
    if (m_poWriter == nullptr) return;
    const MUINT64 tag = m_poWriter->GetNextTag();
    const MUINT32 e = m_poWriter->GetEngineIndex();
    for (MUINT32 i = 0; i < m_oReadList.Size(); ++i)
        static_cast<DmaTagRecord*>(m_oReadList.At(i))->SetTag(tag, kDmaTagRead, e);
    for (MUINT32 i = 0; i < m_oWriteList.Size(); ++i)
        static_cast<DmaTagRecord*>(m_oWriteList.At(i))->SetTag(tag, kDmaTagWrite, e);
    m_poWriter->MarkSubmissionStart();
}

void RsStateEmitter::WaitForReadSources() {
    if (m_poWriter != nullptr) m_poWriter->EmitTagWait(LastReadSourceWrite());
}

MBOOL RsStateEmitter::Submit(MUINT32 bFlushWhenBusy) {
    if (m_poWriter == nullptr) return MFALSE;
    StampReferencedResources();
    IRsEngine* ring = m_poWriter->UploadRing();
    // Waiting needs both the caller's consent and a backlogged ring; a writer without a ring is
    // flushed without waiting.
    return Flush(bFlushWhenBusy && ring != nullptr && ring->IsBacklogged() ? 1 : 0);
}

MBOOL RsStateEmitter::Flush(MUINT32 bWait) {
    if (m_poWriter == nullptr) return MFALSE;
    if (bWait && (m_uiOptions & kOptRebindOnFlush)) {
        // Unbinding can still write the bound record's sync and counter packets, so it comes
        // before the flush and they leave with this buffer. The next Emit then binds its record
        // anew.
        m_poWriter->SetEndReserve(1);
        Unbind();
    }
    const MBOOL r = m_poWriter->FlushNow(bWait);
    // A flush that does not wait leaves the count of AddPendingWork as it was.
    if (bWait) m_uiPendingWork = 0;
    return r;
}

// Having nothing to submit counts as success. The referenced resources are not stamped here, as
// they are in Submit.
MBOOL RsStateEmitter::SubmitPending() {
    if (m_poWriter == nullptr || !m_poWriter->HasBuffer() || m_poWriter->IsEmpty()) return MTRUE;
    return Flush(1);
}

// Lets at most 3 units of work gather before a waiting flush. With 2 pending, adding 1 gives 3 and
// answers 0; adding 1 more would give 4, so the old work is flushed, the count restarts at 1 and
// the answer is 1. A single count above 3 also flushes first and is then kept whole.
MUINT32 RsStateEmitter::AddPendingWork(MUINT32 uiCount) {
    if (m_uiPendingWork + uiCount > 3) {
        Flush(1);
        m_uiPendingWork = uiCount;
        return 1;
    }
    m_uiPendingWork += uiCount;
    return 0;
}

// Answers 1 when the runs, patches and dwords asked for fit in the buffer, 0 when that could not
// be secured. The writer must be set, which Emit checks beforehand. Emit hands the answer on to
// DecideSync.
MUINT32 RsStateEmitter::Reserve(MUINT32 uiDwords, MUINT32 uiPatches, MUINT32 uiRuns) {
    StreamWriterSubclass& w = *m_poWriter;
    const MUINT32 a = w.EnsureRunRoom(uiRuns);
    const MUINT32 b = w.EnsurePatchRoom(uiPatches);
    bool c = false;
    if (w.FreeDwords() < uiDwords) {
        w.FlushForRoomOrDrop(1, uiDwords, 0, 0);
        c = true;
    }
    if (!a && !b && !c) return 1;
    // Making room may have started a new buffer, so the record is unbound and Emit binds it again.
    if (m_uiOptions & kOptRebindOnFlush) Unbind();
    // Unbinding may itself have written packets, so each kind of room is checked a second time.
    if (w.EnsureRunRoom(uiRuns) || w.EnsurePatchRoom(uiPatches)) return 0;
    if (w.HasBuffer() && w.FreeDwords() >= uiDwords) return 1;
    w.FlushForRoomOrDrop(1, uiDwords, 0, 0);
    return 0;
}

// ---------------------------------------------------------------------------
// Binding and emission

void RsStateEmitter::Unbind() { BindRecord(nullptr); }

// Moves block flags between the two masks of a record's parts. Towards dirty, blocks in use will
// be written again; the other way, blocks now dirty are remembered as in use. With in use 0110 and
// dirty 0001, the first makes dirty 0111 and the second makes in use 0111.
void RsStateEmitter::FoldMasks(HwStateRecord* r, bool bProgramSide, bool bToDirty) {
    auto fold = [bToDirty](auto* p) {
        if (p == nullptr) return;
        if (bToDirty)
            p->uiDirty |= p->uiInUse;
        else
            p->uiInUse |= p->uiDirty;
    };
    if (!bProgramSide) {
        fold(r->pGroup5);
        fold(r->pGroup1);
        return;
    }
    fold(r->pGroup6);
    if (HwStateGroup4* g4 = r->pGroup4) {
        fold(g4);
        // The counts are also bounded by the array size, so a larger count cannot run past the
        // unit pointers.
        for (MUINT32 u = 0; u < g4->uiUnitCount && u < HwStateGroup4::kUnits; ++u) fold(g4->apUnit[u]);
        for (MUINT32 u = 0; u < g4->uiAuxUnitCount && u < HwStateGroup4::kUnits; ++u) fold(g4->apAuxUnit[u]);
    }
    if (HwStateGroup9* p = r->pProgramPart) {
        fold(p);
        // Tested after the fold above, so towards dirty a constant block that was merely in use
        // also brings its slots along.
        if (p->uiDirty & ProgramBlocks::Flag(ProgramBlocks::kConstantSlots))
            for (HwConstantSlot& s : p->aConstant) {
                if (bToDirty)
                    s.bDirty |= s.bInUse;
                else
                    s.bInUse |= s.bDirty;
            }
    }
}

// Makes a record the current one, or none when null. Binding the record already bound does
// nothing, so its masks keep their meaning of changes since the last emission.
void RsStateEmitter::BindRecord(HwStateRecord* r) {
    if (r == m_poBound && r != nullptr) return;
    if (m_poBound != nullptr) {
        // The outgoing record's pending packets are written while it is still bound and owned;
        // they need a buffer and are skipped without one.
        if (m_poBound->pGroup1 != nullptr && HasBuffer()) {
            m_poBound->pGroup1->FlushSyncSurface(*this);
            m_poBound->pGroup1->EmitPendingCounterStores(*this);
        }
        m_poBound->pOwner = nullptr;
    }
    if (r == nullptr) {
        m_bUnbound = 1;
        m_poBound = nullptr;
        return;
    }
    r->pOwner = this;
    // The stream may hold another record's state by now, so what this record uses is marked dirty
    // again, not just what changed.
    if (r->bProgramPartsChanged) FoldMasks(r, true, true);
    if (r->bContextPartsChanged) {
        FoldMasks(r, false, true);
        if (r->pGroup1 != nullptr) r->pGroup1->uiActions |= r->pGroup1->uiActionsInUse;
    }
    m_bUnbound = 0;
    m_poBound = r;
    if (r->pGroup1 != nullptr && HasBuffer()) r->pGroup1->EmitPendingSyncCopyB(*this);
}

MBOOL RsStateEmitter::SeparateEngines() {
    if (m_poWriter == nullptr) return MFALSE;
    EngineContextGroup* set = m_poWriter->GetWriterSet();
    if (set == nullptr || !set->IsMultiEngine()) return MFALSE;
    // Inside a section, unbinding comes first so that its packets are written before the section
    // ends.
    if (set->IsInSection() && (m_uiOptions & kOptRebindOnFlush)) {
        m_poWriter->SetEndReserve(1);
        Unbind();
    }
    return set->EndSection();
}

MBOOL RsStateEmitter::JoinEngines() {
    if (m_poWriter == nullptr) return MFALSE;
    EngineContextGroup* set = m_poWriter->GetWriterSet();
    return (set != nullptr && set->IsMultiEngine()) ? set->BeginSection() : MFALSE;
}

// Writes a record's state and answers MFALSE when the writer, its buffer or one of the five parts
// is missing, or when the buffer is lost on the way. The order matters: masks are folded before
// binding, and shared registers are merged before the parts are written.
MBOOL RsStateEmitter::Emit(HwStateRecord* r, MUINT32 bClearLists, MUINT32 bJoinEngines) {
    if (r == nullptr || m_poWriter == nullptr || m_poWriter->IsUnsubmittable() || !m_poWriter->HasBuffer())
        return MFALSE;
    if (r->pGroup1 == nullptr || r->pGroup4 == nullptr || r->pGroup5 == nullptr || r->pGroup6 == nullptr ||
        r->pProgramPart == nullptr)
        return MFALSE;
    EngineContextGroup* set = m_poWriter->GetWriterSet();
    if (set != nullptr && set->IsMultiEngine()) {
        if (bJoinEngines)
            set->BeginSection();
        else
            SeparateEngines();
    }
    // Requests are gathered anew for each emission, whereas the restore mask carries over from
    // earlier ones.
    m_uiWorkaroundRequests = 0;
    // Without clearing, the lists grow over several emissions and one Submit stamps the records of
    // them together.
    if (bClearLists) {
        m_oReadList.Clear();
        m_oWriteList.Clear();
    }
    // Dirty blocks are noted as in use before they are written and their dirty bits go; otherwise
    // a later rebind would not know to write them again.
    if (r->bProgramPartsChanged) FoldMasks(r, true, false);
    if (r->bContextPartsChanged) FoldMasks(r, false, false);
    // A one-time request: program, constants and textures are written again even if unchanged,
    // then the flag drops.
    if (m_bForceFull) {
        r->pGroup4->uiDirty |= Group4Blocks::Flag(Group4Blocks::kProgram) |
                               Group4Blocks::Flag(Group4Blocks::kConstants) |
                               Group4Blocks::Flag(Group4Blocks::kTextures);
        for (MUINT32 u = 0; u < r->pGroup4->uiUnitCount && u < HwStateGroup4::kUnits; ++u)
            if (r->pGroup4->apUnit[u] != nullptr)
                r->pGroup4->apUnit[u]->uiDirty |= UnitBlocks::Flag(UnitBlocks::kTexture);
        m_bForceFull = 0;
    }
    // Without the reserve option the value is 0, the same as for a reservation that failed.
    const MUINT32 uiReservation =
        (m_uiOptions & kOptReserve) ? Reserve(r->GetDwordCount(), r->GetAllocationCount(), 0) : 0;
    if (!HasBuffer()) return MFALSE;
    // Compared after Reserve, which may have unbound this very record. It then counts as rebound
    // and is not written in a short form.
    const bool bRebound = r != m_poBound;
    if (bRebound) BindRecord(r);

    HwStateGroup1& g1 = *r->pGroup1;
    HwStateGroup4& g4 = *r->pGroup4;
    HwStateGroup6& g6 = *r->pGroup6;
    HwStateGroup9& g9 = *r->pProgramPart;
    // Three parts each hold some bits of the same registers. A change in one rebuilds the words
    // from all three, for example 0x1 | 0x4 | 0x10 = 0x15, since writing one part's bits alone
    // would drop the others'.
    if (r->pStateLink != nullptr && ((g6.uiDirty & Group6Blocks::Flag(Group6Blocks::kContributions)) ||
                                     (g4.uiDirty & Group4Blocks::Flag(Group4Blocks::kContributions)) ||
                                     (g9.uiDirty & ProgramBlocks::Flag(ProgramBlocks::kContributions)))) {
        g1.uiRegF0 = g6.uiRegF0Part | g4.uiRegF0Part | g9.uiRegF0Part;
        g1.uiRegEF = g6.uiRegEFPart | g4.uiRegEFPart | g9.uiRegEFPart;
        g1.uiRegD7 = g9.uiRegD7Part;
        g1.uiDirty |= Group1Blocks::Flag(Group1Blocks::kControl);
        // The fold into the in-use mask has already run, so blocks made dirty from here on must be
        // marked in use by hand.
        g1.uiInUse |= Group1Blocks::Flag(Group1Blocks::kControl);
        // The contributions are now in group 1; clearing their flags keeps the next emission from
        // merging them again without a change.
        g6.uiDirty &= ~Group6Blocks::Flag(Group6Blocks::kContributions);
        g4.uiDirty &= ~Group4Blocks::Flag(Group4Blocks::kContributions);
        g9.uiDirty &= ~ProgramBlocks::Flag(ProgramBlocks::kContributions);
    }
    g1.bRawMasks = (g6.uiRegA9 & 0x80000000u) ? 0 : 1;
    // The same merge for a register shared by the program part and group 5, done whether or not
    // the record has a state link.
    if ((g9.uiDirty & ProgramBlocks::Flag(ProgramBlocks::kReg22Part)) ||
        (r->pGroup5->uiDirty & Group5Blocks::Flag(Group5Blocks::kReg22Part))) {
        g1.uiReg22 = g9.uiReg22Part | r->pGroup5->uiReg22Part;
        g1.uiDirty |= Group1Blocks::Flag(Group1Blocks::kReg22);
        g1.uiInUse |= Group1Blocks::Flag(Group1Blocks::kReg22);
        g9.uiDirty &= ~ProgramBlocks::Flag(ProgramBlocks::kReg22Part);
        r->pGroup5->uiDirty &= ~Group5Blocks::Flag(Group5Blocks::kReg22Part);
    }
    if (r->bFixupPending) {
        // Cleared before the call, so a request raised while the fixups run would survive it.
        r->bFixupPending = 0;
        RunDrawFixups(r);
    }
    DetectWorkarounds();
    // A restore left from an earlier emission is enough to get here, even when this record
    // requests nothing.
    if (m_uiWorkaroundRequests != 0 || m_uiWorkaroundRestore != 0) ApplyWorkarounds();
    DecideSync(uiReservation);
    if (!HasBuffer()) return MFALSE;
    WriteByKind(r, bRebound);
    if (!HasBuffer()) return MFALSE;
    // Passes after the first return without the wait. Index 0 stands both for the first pass and
    // for drawing outside passes.
    if (m_uiPassIndex != 0) return MTRUE;
    // The read list is looked at after the state is written, so records referenced during the
    // writing count too.
    m_poWriter->EmitTagWait(LastReadSourceWrite());
    return HasBuffer() ? MTRUE : MFALSE;
}

// Writes the parts in a fixed order and stops writing as soon as the buffer is gone. The emit
// flags are cleared in either case.
void RsStateEmitter::WriteGeneral(HwStateRecord* r) {
    r->pGroup1->Emit(*this);
    if (HasBuffer()) r->pGroup6->Emit(*this);
    if (HasBuffer()) r->pGroup4->Emit(*this, &r->pGroup1->uiRegF0);
    if (HasBuffer()) r->pProgramPart->Emit(*this);
    if (HasBuffer()) r->pGroup5->Emit(*this);
    r->uiEmitFlags = 0;
}

void RsStateEmitter::WriteByKind(HwStateRecord* r, bool bRebound) {
    StreamWriterSubclass& w = *m_poWriter;
    HwStateGroup1& g1 = *r->pGroup1;
    const HwStateGroup4& g4 = *r->pGroup4;
    const HwStateGroup2* unit0 = g4.apUnit[0];
    bool bShort = false;
    using namespace Group4Blocks;
    // The short forms carry a fixed set of registers, so they serve only a record that was already
    // bound and whose blocks outside that set are unchanged. After a rebind the general path must
    // write everything in use.
    if (r->uiKind == 8) bShort = !bRebound && !(g4.uiDirty & (Flag(kProgram) | Flag(kConstants) | Flag(kFillValue)));
    if (r->uiKind == 7)
        bShort = !bRebound && !(g4.uiDirty & (Flag(kControl) | Flag(kProgram))) && unit0 != nullptr &&
                 !(unit0->uiDirty & UnitBlocks::Flag(UnitBlocks::kReg82)) &&
                 !(r->pGroup6->uiDirty & Group6Blocks::Flag(Group6Blocks::kBounds));
    // Both short forms read unit 0, so a record without one takes the general path.
    if (bShort && unit0 != nullptr) {
        if (r->uiKind == 8)
            WriteShortKind8(r);
        else
            WriteShortKind7(r);
        return;
    }
    WriteGeneral(r);
    if (!HasBuffer()) return;
    if ((r->uiKind == 9 || r->uiKind == 10) && w.Room(5)) {
        RsPacket p(w);
        p.Index(RegIndex(0xEC, 0xF3, 0xFC)).Data(0).Data(g1.uiRegF3).Data(g1.uiRegF4);
        p.End();
    }
    // For kinds 7 and 8 the wait precedes the write of register 0xFC, an order the short forms
    // keep as well.
    if (r->ullWaitTag != 0) w.EmitTagWait(r->ullWaitTag);
    if ((r->uiKind == 7 || r->uiKind == 8) && w.Room(3)) {
        RsPacket p(w);
        p.Index(RegIndex(0xFC)).Data(g1.uiRegF4);
        p.End();
    }
}

void RsStateEmitter::WriteShortKind8(HwStateRecord* r) {
    StreamWriterSubclass& w = *m_poWriter;
    HwStateGroup1& g1 = *r->pGroup1;
    HwStateGroup4& g4 = *r->pGroup4;
    HwStateGroup6& g6 = *r->pGroup6;
    HwStateGroup2& u0 = *g4.apUnit[0];
    if (r->ullWaitTag != 0) w.EmitTagWait(r->ullWaitTag);
    // Unit 0's texture is normally left out of this form; it is written only when the workaround
    // asks for it.
    if (m_uiWorkaroundRequests & Workarounds::Flag(Workarounds::kFirstUnit)) {
        if (!w.Room(8)) return;
        RsPacket p(w);
        p.Index(0x7A7978F0u).Data(g1.uiRegF0).Address(u0.oTexture, 11).Data(u0.uiReg79).Data(u0.uiReg7A);
        p.Index(RegIndex(0xF2)).Data(g1.uiRegF2);
        p.End();
    }
    // Returning here leaves the dirty bits set, so the changes are still due at the next emission.
    // The 14 dwords are a header, two index words with four data words each, and a last index word
    // with two.
    if (!w.Room(14)) return;
    RsPacket p(w);
    // An index word names its registers from the lowest byte up, so the data must follow as 0xB0,
    // 0xB1, 0xF0, 0xF3. The 0x45 bytes in the last index word take no data.
    p.Index(0xF3F0B1B0u).Address(g6.aoColorTarget[0], 2).Data(g6.auColorTargetReg[0]).Data(g1.uiRegF0).Data(g1.uiRegF3);
    p.Index(0x92908FE6u).Data(0x04000001u).Data(0xC0000600u).Data(g4.uiReg90).Data(g4.uiReg92);
    p.Index(0x4545FCEFu).Data(g1.uiRegEF).Data(g1.uiRegF4);
    p.End();
    g6.uiDirty = g1.uiDirty = g4.uiDirty = 0;
    // Combined with the old value, so a sync already pending from another target is not lost.
    m_bPendingSync |= IsSyncTargetWord(g6.auColorTargetReg[0]) ? 1 : 0;
}

void RsStateEmitter::WriteShortKind7(HwStateRecord* r) {
    StreamWriterSubclass& w = *m_poWriter;
    HwStateGroup1& g1 = *r->pGroup1;
    HwStateGroup4& g4 = *r->pGroup4;
    HwStateGroup6& g6 = *r->pGroup6;
    HwStateGroup2& u0 = *g4.apUnit[0];
    if (r->ullWaitTag != 0) w.EmitTagWait(r->ullWaitTag);
    // One header, three index words with four data words each and one with two: 1 + 15 + 3 = 19
    // dwords.
    if (!w.Room(19)) return;
    RsPacket p(w);
    // The last two registers are named in the opposite order to the kind 8 form, and the data
    // words are swapped to match.
    p.Index(0x90928FE6u).Data(0x04000001u).Data(0xC0000600u).Data(g4.uiReg92).Data(g4.uiReg90);
    p.Index(0xF0B1B091u).Data(g4.uiReg91).Address(g6.aoColorTarget[0], 2).Data(g6.auColorTargetReg[0]).Data(g1.uiRegF0);
    p.Index(0xF2F37978u).Address(u0.oTexture, 11).Data(u0.uiReg79).Data(g1.uiRegF3).Data(g1.uiRegF2);
    p.Index(0x4545FCEFu).Data(g1.uiRegEF).Data(g1.uiRegF4);
    p.End();
    g6.uiDirty = g1.uiDirty = u0.uiDirty = 0;
    m_bPendingSync |= IsSyncTargetWord(g6.auColorTargetReg[0]) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The default state

MBOOL RsStateEmitter::EmitDefaults() {
    // The parts live on the stack and the record points into them, so the record must be released
    // and unbound before this function returns.
    HwStateParts parts;
    MBOOL bResult = MFALSE;
    HwStateRecord* r =
        g_poAllocator != nullptr ? static_cast<HwStateRecord*>(g_poAllocator->Alloc(sizeof(HwStateRecord))) : nullptr;
    if (r == nullptr) return MFALSE;
    *r = HwStateRecord{};
    r->Init();
    if (HwStateRecord::IsSupported()) {
        parts.Attach(r);
        // Both flags make Emit and BindRecord fold the masks of this new record.
        r->bProgramPartsChanged = 1;
        r->bContextPartsChanged = 1;
        r->InitParts();
        // Every block of every part dirty, the four units of each kind
        // counted, all four colour targets; block 3 of the units and block 7
        // of the pixel stage are left out.
        parts.g4.uiUnitCount = parts.g4.uiAuxUnitCount = HwStateGroup4::kUnits;
        for (MUINT32 u = 0; u < HwStateGroup4::kUnits; ++u) {
            parts.g4.apUnit[u] = &parts.units[u];
            parts.g4.apAuxUnit[u] = &parts.aux[u];
            parts.units[u].uiDirty = ~UnitBlocks::Flag(UnitBlocks::kReg82);
            parts.aux[u].uiDirty = 0xFFFFFFFFu;
        }
        parts.g6.uiColorTargetCount = HwStateGroup6::kTargets;
        parts.g6.uiDirty = 0xFFFFFFFFu;
        parts.g4.uiDirty = ~Group4Blocks::Flag(Group4Blocks::kReg9C);
        parts.g9.uiDirty = parts.g5.uiDirty = parts.g1.uiDirty = 0xFFFFFFFFu;
        Emit(r, 1, 0);
        bResult = HasBuffer() ? Submit(1) : MFALSE;
    }
    r->Release();
    // Submit unbinds only on some paths, so the record may still be bound; the pointer must go
    // before the memory is freed.
    if (m_poBound == r) m_poBound = nullptr;
    g_poAllocator->Free(r);
    return bResult;
}

// ---------------------------------------------------------------------------
// Passes and the fragment-pointer reset

void RsStateEmitter::BeginPass(MUINT32 uiValue, MUINT32 uiPass, MUINT32 uiPassCount) {
    // Recorded even for a single pass or without a buffer, because Emit goes by the index.
    m_uiPassIndex = uiPass;
    m_uiPassCount = uiPassCount;
    if (uiPassCount < 2 || !HasBuffer()) return;
    StreamWriterSubclass& w = *m_poWriter;
    // Written ahead of the loop word, so these packets are not counted in the pass's length.
    if (m_poBound != nullptr && m_poBound->pGroup1 != nullptr) m_poBound->pGroup1->EmitPendingCounterStores(*this);
    // The last pass gets a word of its own: pass 1 of 2 takes the first value, pass 1 of 3 the
    // second.
    const MUINT32 L = uiPass == uiPassCount - 1 ? 0x604FFF9Fu : 0x60600060u;
    MUINT32 uiLoopWord = 0;
    if (uiPass == 0) {
        if (!w.Room(3)) return;
        {
            RsPacket p(w);
            // Limited to 16 bits: 70000 is written as 65535.
            p.Index(RegIndex(0xC7)).Data(uiValue < 0xFFFF ? uiValue : 0xFFFF);
            p.End();
        }
        if (!w.Room(5)) return;
        RsPacket p(w);
        p.Index(RegIndex(0xE6, 0xE6, 0xE6)).Data(0x60600060u).Data(0x2C000002u);
        // Keeps a slot whose index is relative to this packet's start; it is filled in below,
        // before the next packet is opened.
        uiLoopWord = p.Reserve();
        p.End();
    } else if (uiPass == 1) {
        if (!w.Room(7)) return;
        RsPacket p(w);
        p.Index(RegIndex(0xE6)).Data(0x0C000000u);
        p.Index(RegIndex(0xE6, 0xE6, 0xE6)).Data(L).Data(0x2C000000u);
        uiLoopWord = p.Reserve();
        p.End();
    } else {
        if (!w.Room(5)) return;
        RsPacket p(w);
        p.Index(RegIndex(0xE6, 0xE6, 0xE6)).Data(L).Data(0x2C000000u);
        uiLoopWord = p.Reserve();
        p.End();
    }
    // The loop word: a marker relocation makes it the writer's length
    // location, whose low 20 bits receive the pass's length at EndPass.
    w.m_puiPacketStart[uiLoopWord] = 0x49D00000u;
    w.NextMarker(&m_oLoopAddress);
    w.Relocate(uiLoopWord, m_oLoopAddress, 1);
    if (!w.Room(3)) return;
    RsPacket p(w);
    p.Index(RegIndex(0xE6)).Data(0x08000000u);
    p.End();
}

// Closes what BeginPass opened and needs the same pass and count, since they decide which closing
// packets are written.
void RsStateEmitter::EndPass(MUINT32 uiPass, MUINT32 uiPassCount) {
    if (uiPassCount >= 2 && HasBuffer()) {
        StreamWriterSubclass& w = *m_poWriter;
        if (uiPass == uiPassCount - 1) {
            // The length is patched first, so the packet that sets register 0xC7 back to 0 stays
            // outside the pass.
            w.PatchLength();
            if (w.Room(3)) {
                RsPacket p(w);
                p.Index(RegIndex(0xC7)).Data(0);
                p.End();
            }
        } else if (w.Room(3)) {
            {
                RsPacket p(w);
                // This word still belongs to the pass and is written before the length is patched;
                // the three words after the patch do not count.
                p.Index(RegIndex(0xE6)).Data(0x38000000u);
                p.End();
            }
            w.PatchLength();
            if (w.Room(5)) {
                RsPacket p(w);
                p.Index(RegIndex(0xE6, 0x44, 0x44)).Data(0x40004000u).Data(0x40004000u).Data(0x40004000u);
                p.End();
            }
        }
    }
    // Reset even when nothing was written, so that later emissions include their tag wait again.
    m_uiPassIndex = 0;
}

MBOOL RsStateEmitter::ResetFragmentPointers() {
    if (m_poWriter == nullptr) return MFALSE;
    StreamWriterSubclass& w = *m_poWriter;
    w.DebugMarker("RESET_FRAG_PTR");
    // One header, an index word with two data words and another with three make 8 dwords.
    if (!w.Room(8)) return MFALSE;
    RsPacket p(w);
    p.Index(RegIndex(0xE6, 0xE6)).Data(3).Data(3);
    p.Index(RegIndex(0xA1, 0xA3, 0xA4)).Data(0).Data(0).Data(0);
    p.End();
    // Goes straight to the writer, so the bound record stays bound and the pending work count is
    // unchanged.
    return w.FlushNow(1);
}

// Replaces the remembered sync surface only if it is the given address; the rest of the snapshot
// stays.
void RsStateEmitter::ForgetSnapshotAddress(const SurfaceAddress& a) {
    if (m_oSnapshot.oSyncSurface.SameAs(a)) m_oSnapshot.oSyncSurface = kDefaultSurfaceAddress;
}
