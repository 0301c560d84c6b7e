// What the state emitter runs on the bound record just before the parts are
// written (draw-state fix-ups, hardware workarounds, the synchronisation
// decision), and the rectangle and quad packets written after an emission.
#include "WDDM/RsStateEmitter.h"
#include "WDDM/EngineContextGroup.h"

namespace {

// Rewrites fields of the record's register words in place, then compares the result with a
// snapshot of the previous draw to choose a full wait, up to two synchronisation commands, or
// nothing. The fix-ups therefore have to run before the synchronisation decision, which reads the
// modes they store. Workaround detection collects requests in one word and keeps what earlier
// draws showed in a second one; applying them only reads the requests, so detection comes first.
// The rectangle and quad writers take their counts from the bound record, wait if asked, make room
// before opening a packet, and end by stamping resources or marking the submission start.
constexpr MUINT32 Field(MUINT32 v, MUINT32 low, MUINT32 bits) { return (v >> low) & ((1u << bits) - 1); }

}  // namespace

// ---------------------------------------------------------------------------
// Draw-state fix-ups: a 2-bit mode per colour target.

void RsStateEmitter::RunDrawFixups(HwStateRecord* r) {
    HwStateGroup1& g1 = *r->pGroup1;
    const HwStateGroup4& g4 = *r->pGroup4;
    const HwStateGroup6& g6 = *r->pGroup6;
    auto low = [&](MUINT32 c) { return IsSyncTargetWord(g6.auColorTargetReg[c & 3]); };
    // Registers 0xAB and 0xAC each hold two 16-bit sizes: targets 0 and 1 share the first, 2 and 3
    // the second, odd targets in the high half. Both 0 and 0xFFFF count as no size.
    auto sized = [&](MUINT32 c) {
        const MUINT32 pair = (c & 3) < 2 ? g6.uiRegAB : g6.uiRegAC;
        const MUINT32 size = (c & 1) ? pair >> 16 : pair & 0xFFFF;
        return size != 0 && size != 0xFFFF;
    };
    const bool P = (g6.uiRegAF & (3u << 10)) != 0;
    const MUINT32 T = Field(g1.uiRegEF, 29, 3);
    const MUINT32 N = Field(g1.uiRegEF, 9, 2);
    const bool B = (g1.uiRegF0 >> 31) != 0;
    const bool O = (g1.uiRegF0 >> 24) & 1;
    const bool E = r->uiEmitFlags != 0;
    MUINT32 m[4] = {0, 0, 0, 0};
    // With bit 31 of register 0xF0 clear, only mode 0 is worked out, from the target selected by
    // bits 11-12; the other three modes stay 0.
    if (!B) {
        const MUINT32 s = Field(g1.uiRegF0, 11, 2);
        m[0] = O ? 1 : low(s) ? (sized(s) ? 1 : 3) : 2;
    } else {
        const bool T03 = T == 0 || T == 3;
        for (MUINT32 c = 0; c < 4; ++c) {
            // A target whose 3-bit field in register 0x89 is 7 keeps mode 0. The skip also passes
            // over the bit 24 override below, so target 0 is not forced to 1 in that case.
            if (Field(g4.uiReg89, 3 * c, 3) == 7) continue;
            const bool l = low(c);
            const MUINT32 sz = sized(c) ? 1 : 3;
            bool oForces = true;
            if (N == 1 || N == 2) {
                m[c] = l ? 3 : 2;
                oForces = false;
            } else if (E) {
                m[c] = T03 ? (l ? 1 : 2) : !P ? (l ? 1 : 3) : 1;
            } else {
                m[c] = T03 ? (l ? sz : 2) : !P ? (l ? sz : 3) : (l ? sz : 1);
            }
            // Bit 24 forces mode 1 on target 0 alone, and not when N is 1 or 2, where the mode
            // just chosen must stand.
            if (c == 0 && O && oForces) m[0] = 1;
        }
    }
    // Mode 0 goes to bits 9-10 of register 0xF0, modes 1 to 3 to bits 18-23 of register 0xEF.
    // Modes 3, 2, 1, 3 give 0x600 in the first and 0x00D80000 in the second. DecideSync compares
    // these same bits with the previous draw.
    g1.uiRegF0 = (g1.uiRegF0 & ~(3u << 9)) | m[0] << 9;
    g1.uiRegEF = (g1.uiRegEF & ~(0x3Fu << 18)) | m[1] << 18 | m[2] << 20 | m[3] << 22;
}

// ---------------------------------------------------------------------------
// Workarounds

bool RsStateEmitter::IsSyncDepthFormat(MUINT32 f) {
    return f == 54 || f == 55 || f == 62 || f == 90 || f == 91 || f == 93 || f == 125;
}

// Counts a unit only if it lies below the unit count and its register block is in use, so stale
// words in unused units do not match. DetectWorkarounds relies on this to tell whether a draw
// already has a working unit.
bool RsStateEmitter::AnyUnitMatches(const HwStateRecord* r) {
    const HwStateGroup4& g4 = *r->pGroup4;
    for (MUINT32 u = 0; u < g4.uiUnitCount && u < HwStateGroup4::kUnits; ++u) {
        const HwStateGroup2* p = g4.apUnit[u];
        if (p != nullptr && (p->uiInUse & UnitBlocks::Flag(UnitBlocks::kUnitReg)) && (p->uiUnitReg & 0xF18))
            return true;
    }
    return false;
}

bool RsStateEmitter::AnyAuxUnitMatches(const HwStateRecord* r) {
    const HwStateGroup4& g4 = *r->pGroup4;
    for (MUINT32 u = 0; u < g4.uiAuxUnitCount && u < HwStateGroup4::kUnits; ++u) {
        const HwStateGroup3* p = g4.apAuxUnit[u];
        if (p != nullptr && (p->uiInUse & AuxUnitBlocks::Flag(AuxUnitBlocks::kUnitReg)) && (p->uiUnitReg & 0x1C))
            return true;
    }
    return false;
}

void RsStateEmitter::DetectWorkarounds() {
    using namespace Workarounds;
    const HwStateRecord* r = m_poBound;
    if (r == nullptr) return;
    const HwStateGroup1& g1 = *r->pGroup1;
    const HwStateGroup4& g4 = *r->pGroup4;
    MUINT32& req = m_uiWorkaroundRequests;
    MUINT32& mem = m_uiWorkaroundMemory;

    // Unlike AnyUnitMatches, this scan takes in every non-null unit, whatever the unit count or
    // the in-use flags say.
    bool mid = false, high = false, bit26 = false;
    for (const HwStateGroup2* p : g4.apUnit) {
        if (p == nullptr) continue;
        const MUINT32 f = Field(p->uiUnitReg, 8, 4);
        mid |= f >= 5 && f <= 7;
        high |= f >= 8;
        bit26 |= (p->uiUnitReg >> 26) & 1;
    }
    // The mix may be spread over different units: one with field value 6 and another with 9 is
    // enough.
    if (mid && high) req |= Flag(kFilterMix);
    if (bit26) req |= Flag(kUnitBit26);
    if (AnyAuxUnitMatches(r)) {
        // The memory bit outlives the draw that set it. Later draws without a matching auxiliary
        // unit raise the request from it, until DecideSync drops it after a full wait.
        mem |= Flag(kFirstUnit);
    } else if (mem & Flag(kFirstUnit)) {
        const MUINT32 x = g1.uiRegF0 >> 25;
        // x holds bits 25-31 of the register. The request needs either bit 31 set with no matching
        // unit, or bits 31 and 30 clear with bits 25 and 26 both set.
        if (((x & 0x40) && !AnyUnitMatches(r)) || (x & 0x63) == 3) req |= Flag(kFirstUnit);
    }
    if ((g4.uiReg89 >> 24) != m_ucRequiredMaskByte) req |= Flag(kMaskByte);

    const MUINT32* puiOptions = m_poWriter->GetOptions();
    // The items above are detected whatever the writer's options are; those below need bit 0 of
    // its first option word. Returning here also leaves their memory bits as they were.
    if (puiOptions == nullptr || !(puiOptions[0] & 1)) return;
    if ((m_uiOptions & kOptWorkaround2) && g4.uiProgramLength < 32) req |= Flag(kShortProgram);
    if (m_uiOptions & kOptWorkaround3) req |= Flag(kOptionItem3);
    if (g4.pProgramWords != nullptr) {
        // Adding 0x30 modulo 128 moves registers 80-83 to 0-3, so one comparison tests the range:
        // 80 becomes 0, 83 becomes 3, 84 becomes 4 and 79 becomes 127.
        auto reg = [](MUINT32 w, MUINT32 s) { return ((w >> s) + 0x30) & 0x7F; };
        for (MUINT32 i = 0; i < g4.uiProgramLength; ++i) {
            const MUINT32 w0 = g4.pProgramWords[2 * i], w1 = g4.pProgramWords[2 * i + 1];
            // The top four bits of an instruction's second word decide which of its two register
            // fields are looked at; for other values neither is tested.
            const MUINT32 k = w1 >> 28;
            bool hit = false;
            if (k == 8 || k == 0xC)
                hit = reg(w1, 14) <= 3 || reg(w0, 15) <= 3;
            else if (k == 9 || k == 0xD)
                hit = reg(w1, 14) <= 3;
            else if (k == 4 || k == 6 || k == 0xA || k == 0xE)
                hit = reg(w0, 15) <= 3;
            if (hit) {
                req |= Flag(kProgramRegisters);
                break;
            }
        }
    }
    // The previous draw's note is turned into a request before this draw leaves its own. In the
    // opposite order a draw would raise the request for itself.
    if (mem & Flag(kAuxUnit)) {
        req |= Flag(kAuxUnit);
        mem &= ~Flag(kAuxUnit);
    }
    if (AnyAuxUnitMatches(r)) mem |= Flag(kAuxUnit);
    if (g1.uiRegF0 >> 31) {
        mem |= Flag(kBit31Cleared);
        // Runs only on the first draw after bit 31 went from set to clear, because the memory bit
        // is dropped here; a second such draw requests neither item.
        req |= Flag(kTagChoice);
    } else if (mem & Flag(kBit31Cleared)) {
        req |= Flag(kTagChoice) | Flag(kBit31Cleared);
        mem &= ~Flag(kBit31Cleared);
    }
}

void RsStateEmitter::ApplyWorkarounds() {
    HwStateRecord* r = m_poBound;
    if (r == nullptr) return;
    StreamWriterSubclass& w = *m_poWriter;
    HwStateGroup1& g1 = *r->pGroup1;
    HwStateGroup4& g4 = *r->pGroup4;
    const MUINT32 req = m_uiWorkaroundRequests;
    if (req & Workarounds::Flag(Workarounds::kFilterMix))
        for (HwStateGroup2* p : g4.apUnit)
            if (p != nullptr) p->uiUnitReg &= ~(1u << 23);
    if (req & Workarounds::Flag(Workarounds::kShortProgram)) {
        g4.uiReg89 |= 1u << 22;
        // Marking the block dirty gets the changed word written, and also makes the group dirty
        // for the option item 3 test that follows.
        g4.uiDirty |= Group4Blocks::Flag(Group4Blocks::kControl);
    }
    // Three dwords are one index, one data word and one more; the other Room calls for packets
    // here likewise ask for one dword beyond index and data.
    if ((req & Workarounds::Flag(Workarounds::kOptionItem3)) && g4.uiDirty != 0 && w.Room(3)) {
        RsPacket p(w);
        p.Index(RegIndex(0xE6)).Data(0x04000001u);
        p.End();
    }
    HwStateGroup2* u0 = g4.apUnit[0];
    if (((req & Workarounds::Flag(Workarounds::kFirstUnit)) ||
         (m_uiWorkaroundRestore & Workarounds::Flag(Workarounds::kFirstUnit))) &&
        u0 != nullptr) {
        auto dirtyAll = [](HwStateGroup2* p) {
            p->uiDirty = 0xFFFFFFFFu;
            p->uiInUse |= p->uiDirty;
            p->uiChanged |= p->uiInUse;
        };
        auto markBlock0 = [&] {
            g4.uiDirty |= Group4Blocks::Flag(Group4Blocks::kControl);
            g4.uiInUse |= Group4Blocks::Flag(Group4Blocks::kControl);
            g4.uiChanged |= Group4Blocks::Flag(Group4Blocks::kControl);
        };
        // An earlier draw replaced the first unit and this one does not ask for it, so the unit is
        // marked wholly dirty to have the bound record's values written over the replacement. The
        // restore bit is then done with.
        if ((m_uiWorkaroundRestore & Workarounds::Flag(Workarounds::kFirstUnit)) &&
            !(req & Workarounds::Flag(Workarounds::kFirstUnit))) {
            dirtyAll(u0);
            markBlock0();
            m_uiWorkaroundRestore &= ~Workarounds::Flag(Workarounds::kFirstUnit);
        } else {
            // A unit count of 0 would leave the replacement outside the counted units.
            if (g4.uiUnitCount == 0) g4.uiUnitCount = 1;
            if (g1.uiRegF0 >> 31) {
                u0->oTexture = kSpace3SurfaceAddress;
                // Bits 3, 4 and 8 of this value fall in the mask AnyUnitMatches tests, and
                // dirtyAll marks the unit in use, so the record now counts as having a matching
                // unit.
                u0->uiUnitReg = 0x00040118u;
                dirtyAll(u0);
                g4.uiReg88 = (g4.uiReg88 & ~0x00F00003u) | 1u << 20;
                markBlock0();
                m_uiWorkaroundRestore |= Workarounds::Flag(Workarounds::kFirstUnit);
            } else {
                const MUINT32 s = Field(g1.uiRegF0, 11, 2);
                // The selected colour target itself becomes the first unit's texture, with only
                // the top seven bits of its register word carried over.
                u0->oTexture = r->pGroup6->aoColorTarget[s];
                u0->uiReg79 = (r->pGroup6->auColorTargetReg[s] & 0xFE000000u) | 1;
                u0->uiReg7A = 0x00010001u;
                u0->uiDirty |= UnitBlocks::Flag(UnitBlocks::kTexture);
                // Clearing bits 13-14 selects unit 0, the one just filled (WriteMonoRects reads
                // the same field as a unit index). Clearing bits 25-26 removes the condition that
                // raised the request.
                g1.uiRegF0 &= ~((3u << 25) | (3u << 13));
                g1.uiRegF2 = 0;
                g1.uiDirty |= Group1Blocks::Flag(Group1Blocks::kControl);
            }
        }
    }
    if (req & Workarounds::Flag(Workarounds::kTagChoice)) {
        const MUINT32 f0 = g1.uiRegF0;
        // The choice is 0 only when bit 31 is set and the top seven bits are not 0x60: 0x78 gives
        // 0, while 0x60, or bit 31 clear, gives 1. It stays on the writer until another request
        // changes it.
        w.m_uiTagPacketChoice = (f0 >> 31) ? ((f0 >> 25) == 0x60 ? 1 : 0) : 1;
    }
    if (req & Workarounds::Flag(Workarounds::kBit31Cleared)) {
        const bool two = (m_uiOptions & kOptTwoWordSync) != 0;
        if (w.Room(two ? 4 : 3)) {
            RsPacket p(w);
            p.Index(two ? RegIndex(0xE6, 0xE6) : RegIndex(0xE6)).Data(1);
            if (two) p.Data(1);
            p.End();
        }
    }
    if (req & Workarounds::Flag(Workarounds::kMaskByte)) {
        // Only the top byte is replaced, so the per-target fields and bit 22 set above survive:
        // with 0xFE required, 0x12345678 becomes 0xFE345678.
        g4.uiReg89 = (g4.uiReg89 & 0x00FFFFFFu) | MUINT32(m_ucRequiredMaskByte) << 24;
        g4.uiDirty |= Group4Blocks::Flag(Group4Blocks::kControl);
    }
}

// ---------------------------------------------------------------------------
// Synchronisation between draws

MUINT64 RsStateEmitter::WriteSyncFence(MUINT32 uiVariant) {
    const MUINT64 tag = m_poWriter->EmitTagWrite(uiVariant ? 1 : 0);
    EngineContextGroup* set = m_poWriter->GetWriterSet();
    // Inside a section the other writers of the set are made to wait for this tag too. The
    // writer's own wait is left to the caller, which gets the tag back.
    if (set != nullptr && set->IsInSection()) set->WaitOthers(tag, uiVariant);
    return tag;
}

void RsStateEmitter::WriteSyncCommand() {
    StreamWriterSubclass& w = *m_poWriter;
    const bool two = (m_uiOptions & kOptTwoWordSync) != 0;
    if (!w.Room(two ? 4 : 3)) return;
    RsPacket p(w);
    p.Index(two ? RegIndex(0xE6, 0xE6) : RegIndex(0xE6)).Data(3);
    if (two) p.Data(3);
    p.End();
}

void RsStateEmitter::DecideSync(MUINT32 uiReservation) {
    HwStateRecord* r = m_poBound;
    if (r == nullptr) return;
    StreamWriterSubclass& w = *m_poWriter;
    const HwStateGroup1& g1 = *r->pGroup1;
    const HwStateGroup6& g6 = *r->pGroup6;
    const Snapshot& s = m_oSnapshot;
    const MUINT32 A8 = g6.uiRegA8, EF = g1.uiRegEF, F0 = g1.uiRegF0, B9 = g6.uiRegB9;
    const SurfaceAddress& BD = g6.oRegBDSurface;

    // Any of these conditions takes the strongest path, a fence followed by a wait for its own
    // tag, and no graded commands are needed after it.
    if (m_uiPassIndex != 0 ||
        (m_uiWorkaroundRequests &
         (Workarounds::Flag(Workarounds::kUnitBit26) | Workarounds::Flag(Workarounds::kAuxUnit))) ||
        Field(EF, 12, 2) != Field(s.uiRegEF, 12, 2)) {
        w.EmitTagWait(WriteSyncFence(m_bPendingSync));
        m_bPendingSync = 0;
        // The full wait settles what earlier auxiliary units left behind, so the memory bit goes,
        // unless this draw has such a unit itself.
        if (!AnyAuxUnitMatches(r)) m_uiWorkaroundMemory &= ~Workarounds::Flag(Workarounds::kFirstUnit);
    } else {
        // want is the number of commands required and done the number a fence already stands for.
        // With a reservation both levels are 2; without one they run from 0 for an unchanged draw
        // to 1 for changed target modes.
        const MUINT32 hi = uiReservation ? 2 : 1;
        MUINT32 lo = uiReservation ? 2 : 0;
        MUINT32 want = hi, done = 0;
        if (g6.uiDirty & g6.uiInUse & Group6Blocks::kColorTargets) {
            WriteSyncFence(m_bPendingSync);
            done = m_bPendingSync ? 2 : 1;
            m_bPendingSync = 0;
        }
        // Matters only without a reservation, where it lifts the unchanged case from 0 to 1.
        if ((g6.uiRegEFPart & (1u << 12)) && (A8 & 0x21) && Field(A8, 2, 3) != Field(s.uiRegA8, 2, 3)) lo = hi;
        if (Field(F0, 9, 2) == Field(s.uiRegF0, 9, 2)) want = (EF & 0x00FCC000u) == (s.uiRegEF & 0x00FCC000u) ? lo : hi;
        if (BD.m_uTarget != s.oRegBDSurface.m_uTarget || BD.m_uiAddress != s.oRegBDSurface.m_uiAddress ||
            Field(EF, 29, 3) != Field(s.uiRegEF, 29, 3) || g6.uiSyncStamp != s.uiStamp || g6.uiRegAD != s.uiRegAD)
            want = 2;
        if (IsSyncDepthFormat(B9 >> 25) != IsSyncDepthFormat(s.uiRegB9 >> 25)) want = 2;
        if (Field(EF, 29, 3) != 0 && ((F0 >> 24) & 1) != ((s.uiRegF0 >> 24) & 1) && want < 1) want = 1;
        // Writes only the difference. If a fence counted as 1 and a moved surface asks for 2, one
        // command follows; a fence that counted as 2 leaves nothing to write.
        for (MUINT32 i = done; i < want; ++i) WriteSyncCommand();
    }
    // Leaving the state whose top seven bits are 0x78 needs its own fence, wait and command,
    // whichever path was taken above.
    if ((s.uiRegF0 >> 25) == 0x78 && (F0 >> 25) != 0x78) {
        w.EmitTagWait(WriteSyncFence(m_bPendingSync));
        m_bPendingSync = 0;
        if (w.Room(3)) {
            RsPacket p(w);
            p.Index(RegIndex(0xE6)).Data(0x42000000u);
            p.End();
        }
    }
    // s refers to this same snapshot, so it may be overwritten only after the last comparison. The
    // words stored are those after fix-ups and workarounds, which is what the next draw has to be
    // compared with.
    m_oSnapshot.uiRegA8 = A8;
    m_oSnapshot.uiRegEF = EF;
    m_oSnapshot.uiRegF0 = F0;
    m_oSnapshot.oRegBDSurface = BD;
    m_oSnapshot.uiRegB9 = B9;
    m_oSnapshot.uiStamp = g6.uiSyncStamp;
    m_oSnapshot.uiRegAD = g6.uiRegAD;
    m_oSnapshot.oSyncSurface = g1.oSyncSurfaceB;
    m_oSnapshot.oStoreSurface = g1.oStoreAuxSurface;
}

// ---------------------------------------------------------------------------
// Rectangle and quad packets

namespace {

// Rectangle packets: 0x2B, the layout word (register 0x2A) and the draw
// command (register 0xE6), then k dwords per rectangle in layout order.
constexpr MUINT32 kRectIndex = RegIndex(0x2B, 0x2A, 0xE6);
// RegIndex packs register numbers lowest byte first and fills unused bytes with 0x45, as the
// assertions below show. The order of registers here fixes the order of the dwords per rectangle.
constexpr MUINT32 kFillLayout = RegIndex(0xF3, 0xFC);
constexpr MUINT32 kCopyLayout = RegIndex(0xF3, 0xF2, 0xFC);
constexpr MUINT32 kMonoLayout = RegIndex(0x79, 0xF3, 0xF2, 0xFC);
static_assert(kRectIndex == 0x45E62A2B && kFillLayout == 0x4545FCF3 && kCopyLayout == 0x45FCF2F3 &&
              kMonoLayout == 0xFCF2F379);

constexpr MUINT32 Pack(MUINT32 lo, MUINT32 hi) { return (hi & 0xFFFF) << 16 | (lo & 0xFFFF); }

template <class F>
void WriteRects(StreamWriterSubclass& w, MUINT32 uiLayout, MUINT32 n, F dwordsOf) {
    RsPacket p(w);
    // The count is stored less one, so three rectangles give 0x20000002. n must be at least 1,
    // which the callers ensure.
    p.Index(kRectIndex).Data(0x00FFFFFF).Data(uiLayout).Data(0x20000000u | ((n - 1) & 0xFFFF));
    for (MUINT32 i = 0; i < n; ++i) dwordsOf(p, i);
    p.End();
}

void CopyDwords(RsPacket& p, const RsCopyRect& r) {
    p.Data(Pack(r.uiDstX, r.uiDstY)).Data(Pack(r.uiSrcX, r.uiSrcY)).Data(Pack(r.uiWidth, r.uiHeight));
}

}  // namespace

void RsStateEmitter::BeginPrimitive(MUINT32 bWait) {
    // One wait for the largest write tag on the read list takes the place of a wait per resource.
    if (bWait) m_poWriter->EmitTagWait(LastReadSourceWrite());
}

MBOOL RsStateEmitter::EndPrimitive(MUINT32 bStamp) {
    // The buffer can be lost while the packets are written, so it is tested again before success
    // is reported. Stamping marks the submission start itself, hence the separate call only
    // without it.
    if (!HasBuffer()) return MFALSE;
    if (bStamp) {
        StampReferencedResources();
        return MTRUE;
    }
    m_poWriter->MarkSubmissionStart();
    return MTRUE;
}

MBOOL RsStateEmitter::WriteFillRects(const RsFillRect* poRects, MUINT32 bWait, MUINT32 bStamp) {
    const MUINT32 n = m_poBound != nullptr ? m_poBound->uiKind6Count : 0;
    // A missing buffer fails even for zero rectangles, whereas a null array is accepted when there
    // are none.
    if (!HasBuffer()) return MFALSE;
    if (n == 0) return MTRUE;  // no rectangle, nothing written
    if (poRects == nullptr) return MFALSE;
    BeginPrimitive(bWait);
    // Index, three fixed data words and one spare dword make 5, plus two per rectangle: 11 for
    // three. Asked for after the wait, which may itself use up room.
    if (!m_poWriter->Room(2 * n + 5)) return MFALSE;
    WriteRects(*m_poWriter, kFillLayout, n, [poRects](RsPacket& p, MUINT32 i) {
        const RsFillRect& r = poRects[i];
        // Corners become origin and size: left 10 and right 30 send a width of 20.
        p.Data(Pack(r.uiLeft, r.uiTop)).Data(Pack(r.uiRight - r.uiLeft, r.uiBottom - r.uiTop));
    });
    return EndPrimitive(bStamp);
}

MBOOL RsStateEmitter::WriteCopyRects(const RsCopyRect* poRects, MUINT32 bWait, MUINT32 bStamp) {
    const MUINT32 n = m_poBound != nullptr ? m_poBound->uiKind6Count : 0;
    if (!HasBuffer()) return MFALSE;
    if (n == 0) return MTRUE;
    if (poRects == nullptr) return MFALSE;
    BeginPrimitive(bWait);
    if (!m_poWriter->Room(3 * n + 5)) return MFALSE;
    WriteRects(*m_poWriter, kCopyLayout, n, [poRects](RsPacket& p, MUINT32 i) { CopyDwords(p, poRects[i]); });
    return EndPrimitive(bStamp);
}

MUINT32 RsStateEmitter::WriteMonoRects(const RsCopyRect* poRects, MUINT32 bWait, MUINT32 bStamp) {
    MUINT32 n = m_poBound != nullptr ? m_poBound->uiKind6Count : 0;
    if (n == 0 || poRects == nullptr || !HasBuffer()) return 0;
    const HwStateGroup2* unit = m_poBound->pGroup4->apUnit[Field(m_poBound->pGroup1->uiRegF0, 13, 2)];
    const MUINT32 U = unit != nullptr ? unit->uiReg79 : 0;
    // The four-dword form needs a format of 0 or 1 in the top seven bits and bits 16-18 clear. A
    // missing unit reads as 0 and so takes this form.
    const bool four = (U >> 25) <= 1 && Field(U, 16, 3) == 0;
    const MUINT32 k = four ? 4 : 3;
    BeginPrimitive(bWait);
    StreamWriterSubclass& w = *m_poWriter;
    // Computed in 64 bits so that a large count cannot wrap to a small need.
    const MUINT64 need = MUINT64(k) * n + 5;
    // When room cannot be made for all of them (the flush failed but left
    // the buffer, or no buffer is that large), as many as fit are written.
    if (w.HasBuffer() && w.FreeDwords() < need)
        w.FlushForRoom(1, need > 0xFFFFFFFFull ? 0xFFFFFFFFu : MUINT32(need), 0, 0);
    if (!w.HasBuffer() || w.FreeDwords() < k + 5) return 0;
    // At least one rectangle fits after the test above. With 47 dwords free and four per
    // rectangle, (47 - 5) / 4 gives 10, and the caller learns from the result how many were
    // written.
    if (w.FreeDwords() < need) n = (w.FreeDwords() - 5) / k;
    WriteRects(w, four ? kMonoLayout : kCopyLayout, n, [&](RsPacket& p, MUINT32 i) {
        // Each rectangle sends register 0x79 again with its own width in the low half: 0x02000040
        // with width 24 becomes 0x02000018.
        if (four) p.Data((U & 0xFFFF0000u) | (poRects[i].uiWidth & 0xFFFF));
        CopyDwords(p, poRects[i]);
    });
    return EndPrimitive(bStamp) ? n : 0;
}

MBOOL RsStateEmitter::WriteQuadDraw(MUINT32 bWait, MUINT32 bStamp) {
    if (m_poBound == nullptr || !HasBuffer()) return MFALSE;
    BeginPrimitive(bWait);
    StreamWriterSubclass& w = *m_poWriter;
    const MUINT32* d = m_poBound->auDrawParams;
    // The parameter array has room for four items of seven words before the position words at
    // index 28, so a larger count is cut to 4. Zero items still write the final packet.
    const MUINT32 items = m_poBound->uiKind5Count < 4 ? m_poBound->uiKind5Count : 4;
    for (MUINT32 i = 0; i < items; ++i) {
        if (!w.Room(16)) return MFALSE;
        const MUINT32* q = d + 7 * i;
        // The top byte names the register that differs per item, 0x55 to 0x58. As the lowest byte
        // takes the first data word, this register receives the last of the four.
        const MUINT32 R = (0x55u + i) << 24;
        RsPacket p(w);
        p.Index(0x4E4C48u | R).Data(0).Data(q[6]).Data(q[1]).Data(q[0]);
        p.Index(0x4E4C49u | R).Data(0).Data(q[6]).Data(q[3]).Data(q[2]);
        p.Index(0x4E4C4Au | R).Data(0).Data(q[6]).Data(q[5]).Data(q[4]);
        p.End();
    }
    // If room fails here, the item packets already written stay in the buffer although the call
    // returns failure.
    if (!w.Room(11)) return MFALSE;
    const MUINT32* pp = d + 28;
    RsPacket p(w);
    p.Index(0x504E4C48u).Data(0x3F800000u).Data(0).Data(pp[1]).Data(pp[0]);
    p.Index(0x5E4F4C48u).Data(0x3F800000u).Data(0).Data(pp[3]).Data(pp[2]);
    p.End();
    return EndPrimitive(bStamp);
}
