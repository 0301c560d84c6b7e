// The built-in program passes of a linked surface set: the depth buffer's
// pass over a rectangle (third program), its linked clear (fourth) and the
// sub-surface's linked colour fill (fifth). Each fills its program's own
// record, emits it once and closes the draw on the device's writer.
#include <string.h>

#include "WDDM/RsDevice.h"
#include "WDDM/RsStateEmitter.h"
#include "WDDM/Resources/RsZBuffer.h"
#include "shader/hw/HwInstructionWord.h"

namespace B4 = Group4Blocks;
namespace B6 = Group6Blocks;

namespace {

constexpr MUINT32 kOne = 0x3F800000u;  // 1.0f
// ORed, never assigned, into the raster part's uiDirty by Finish, so bits already pending there
// stay set. The bits give 0x2171; LinkedDepthPass adds bit 9 for 0x2371.
constexpr MUINT32 kDirtyAll = 1u << 0 | 1u << 4 | 1u << 5 | 1u << 6 | 1u << 8 | 1u << 13;

MUINT32 Bits(float f) { return __builtin_bit_cast(MUINT32, f); }

// One use of a link record for the length of a pass.
class LinkUse {
public:
    // The share is held as a member so that each early return of a pass releases it through the
    // destructor. A null handle shares nothing, and the passes test Group() before using it.
    explicit LinkUse(RsLinkGroupHandle* h) {
        if (h != nullptr) m_oHandle.Share(*h);
    }
    ~LinkUse() { m_oHandle.ReleaseHandle(); }
    RsLinkGroup* Group() const { return m_oHandle.poGroup; }

private:
    RsLinkGroupHandle m_oHandle;
};

// What every pass writes into its record.
struct PassTargets {
    HwStateRecordWithParts& s;

    void Rectangle(MINT32 x0, MINT32 y0, MINT32 w, MINT32 h) {
        // x goes in the low half and y in the high half, then width and height likewise: a 640 by
        // 480 box at (8, 16) gives 0x00100008 and 0x01E00280. x is masked so that a negative value
        // cannot spill into y; the shift itself drops the upper bits of y.
        s.g1.uiRegF3 = (static_cast<MUINT32>(x0) & 0xFFFF) | static_cast<MUINT32>(y0) << 16;
        s.g1.uiRegF4 = (static_cast<MUINT32>(w) & 0xFFFF) | (static_cast<MUINT32>(h) & 0xFFFF) << 16;
        BuiltinProgram::SetQuad(s.r, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(w),
                                static_cast<float>(h));
        // The quad is drawn with no source-coordinate records, so the count is cleared.
        s.r.uiKind5Count = 0;
    }
    void Depth(Zor::RsZBuffer* d) {
        d->GetLocation(11, &s.g6.oRegB8Surface, &s.g6.uiRegB9, nullptr);
        const MUINT32 a8 = s.g6.uiRegA8;
        const MUINT32 tiles = d->GetTileBufferAddress(&s.g6.oRegBASurface, &s.g6.uiRegBB);
        // Bits 12 and 13 are dropped first and return only when the depth buffer has a tile buffer
        // and uiRegA8 has bit 0 or bit 5 set. Finish copies uiRegEFPart on to the output part, so
        // this must run before it.
        s.g6.uiRegEFPart &= ~(3u << 12);
        if (tiles != 0 && (a8 & 0x21)) s.g6.uiRegEFPart |= 3u << 12;
    }
    // The dword buffer, its partner and its further object; false when one is missing.
    bool Buffer(RsDwordBuffer* b, bool bFurtherRequired) {
        if (b == nullptr) return false;
        b->GetLocation(12, &s.g6.oRegBCSurface, &s.g6.uiAuxWord, nullptr);
        // The size goes in as 32-byte units in the low 21 bits, with the upper 11 kept: 4096 bytes
        // give 128.
        s.g6.uiRegAD = (s.g6.uiRegAD & ~0x1FFFFFu) | ((b->GetByteSize() / 32) & 0x1FFFFF);
        RsSurface* further = b->GetFurther();
        if (further != nullptr) {
            further->GetLocation(5, &s.g6.oReg24Surface, nullptr, nullptr);
            // The raster and output parts each carry this address, so both are written together.
            s.g1.oStoreAuxSurface = s.g6.oReg24Surface;
        } else if (bFurtherRequired) {
            return false;
        }
        RsDwordBuffer* partner = b->GetPartner();
        // The partner is needed whatever bFurtherRequired says. A false return leaves the record
        // partly written, so the caller must stop before emitting it.
        if (partner == nullptr) return false;
        partner->GetLocation(12, &s.g6.oRegBDSurface, nullptr, nullptr);
        return true;
    }
    // Must come last among the helpers: it copies the raster part's control words into the output
    // part, and Depth still edits one of them. Marking the program block as changed and in use
    // also covers callers that patch the instruction words.
    void Finish(MUINT32 uiKind, MUINT32 uiDirty) {
        s.g1.uiRegF0 = s.g6.uiRegF0Part;
        s.g1.uiRegEF = s.g6.uiRegEFPart;
        s.g4.oProgramSurface = kDefaultSurfaceAddress;
        s.g4.uiChanged |= B4::Flag(B4::kProgram);
        s.g4.uiInUse |= s.g4.uiChanged;
        s.r.uiKind = uiKind;
        s.g6.uiDirty |= uiDirty;
        s.r.bFixupPending = 1;
    }
};

// The packet that closes a clear: four ones, then the draw's start.
bool WriteClosingPacket(StreamWriterSubclass& w, MUINT32 uiSecondIndex, MUINT32 uiSecond, MINT32 x0, MINT32 y0) {
    if (!w.HasBuffer()) return false;
    // Room for both packets is asked for at once, before anything is written, so a failure leaves
    // neither of them half done.
    if (w.FreeDwords() < 11 && !w.FlushForRoomOrDrop(1, 11, 0, 0)) return false;
    RsPacket p(w);
    p.Index(0x514E4C4Bu).Data(kOne).Data(kOne).Data(kOne).Data(kOne);
    p.Index(uiSecondIndex)
        .Data(kOne)
        .Data(uiSecond)
        .Data(Bits(static_cast<float>(y0)))
        .Data(Bits(static_cast<float>(x0)));
    p.End();
    return true;
}

// The emission and the tail of a clear: the record, then the start packet
// of the draw with its waits and stamps.
void EmitClear(RsDeviceBase* d, HwStateRecordWithParts& s) {
    RsStateEmitter* e = d->Emitter();
    // Pending part changes are folded into the record's masks before Emit, the program parts and
    // the context parts each under their own flag.
    if (s.r.bProgramPartsChanged) RsStateEmitter::FoldMasks(&s.r, true, true);
    if (s.r.bContextPartsChanged) RsStateEmitter::FoldMasks(&s.r, false, true);
    e->Emit(&s.r, 1, 0);
    s.g1.uiActions |= HwStateGroup1::kActionCounters;
    StreamWriterSubclass* w = d->GetMainWriter();
    // Once the writer cannot be submitted, the waits, the start packet and the stamps are all
    // skipped.
    if (w->IsUnsubmittable()) return;
    e->WaitForReadSources();
    if (w->Room(3)) {
        RsPacket p(*w);
        // The data word is the packed width and height that Rectangle stored. The waits on read
        // sources come before it, because this write starts the draw.
        p.Index(RegIndex(0xFC)).Data(s.g1.uiRegF4);
        p.End();
    }
    e->StampReferencedResources();
}

}  // namespace

namespace RsLinkedPasses {

// Returns 0 when something required is absent and 1 when the rectangle is done or empty. When the
// whole surface is covered and the group is linked, it returns the source's marker value instead.
// q[0] to q[3] hold left, top, right and bottom; q[4] and q[6] only steer the shortcut without a
// draw.
MUINT32 LinkedDepthPass(RsSurface* poSurface, const MINT32* q, RsLinkGroupHandle* poLink) {
    LinkUse use(poLink);
    RsLinkGroup* g = use.Group();
    if (poSurface == nullptr || q == nullptr || g == nullptr || g->poSource == nullptr) return 0;
    RsDeviceBase* d = poSurface->Device();
    if (d == nullptr || d->Emitter() == nullptr || d->GetMainWriter() == nullptr) return 0;
    RsSubSurface* src = g->poSource;
    const MINT32 sw = static_cast<MINT32>(poSurface->GetWidth()), sh = static_cast<MINT32>(poSurface->GetHeight());
    // The rectangle is clipped to both the source and the surface. With both 640 by 480, (-4, 0,
    // 700, 500) becomes (0, 0, 640, 480).
    MINT32 x1 = q[2];
    if (x1 > static_cast<MINT32>(src->GetWidth())) x1 = static_cast<MINT32>(src->GetWidth());
    if (x1 > sw) x1 = sw;
    const MINT32 x0 = q[0] > 0 ? q[0] : 0;
    MINT32 y0 = 0, y1 = 0;
    // With no columns left, y0 and y1 stay 0, so the empty test further down catches the case.
    if (x0 < x1) {
        y0 = q[1] > 0 ? q[1] : 0;
        y1 = q[3];
        if (y1 > static_cast<MINT32>(src->GetHeight())) y1 = static_cast<MINT32>(src->GetHeight());
        if (y1 > sh) y1 = sh;
    }
    const MINT32 w = x1 - x0, h = y1 - y0;
    HwStateRecordWithParts& s = d->Program(2).State();
    if (g->poMarker == nullptr) return 0;
    g->poMarker->GetLocation(5, &s.g1.oSyncSurfaceB, nullptr, nullptr);
    // Comparing sizes is enough: the corners are clipped to the surface, so a full width and
    // height can only start at (0, 0). A source smaller than the surface never counts as whole.
    const bool whole = w == sw && h == sh;
    RsStateEmitter* e = d->Emitter();
    // Here a whole-surface pass needs no draw: the fragment pointers are reset and the result is
    // the same as after drawing.
    if (whole && q[6] != 0 && static_cast<MUINT32>(q[4]) == 0xFFFFFFFFu) {
        e->ResetFragmentPointers();
        return g->bLinked ? src->GetMarkerValue() : 1;
    }
    // An empty rectangle draws nothing.
    if (w <= 0 || h <= 0) return 1;
    PassTargets t{s};
    t.Rectangle(x0, y0, w, h);
    if (!t.Buffer(g->poFirstBuffer, false)) return 0;
    // Without a target in the group, the surface itself is taken as the depth buffer. The cast is
    // unchecked, so callers must then pass an RsZBuffer.
    t.Depth(g->poTarget != nullptr ? g->poTarget : static_cast<Zor::RsZBuffer*>(poSurface));
    s.g6.aoColorTarget[0] = kDefaultSurfaceAddress;
    // Takes its low half from uiRegB9, which Depth has just filled, so this must stay after that
    // call.
    s.g6.auColorTargetReg[0] = 0xCC010000u | (s.g6.uiRegB9 & 0xFFFF);
    src->GetLocation(6, &s.g6.aoColorTarget[0], &s.g6.auColorTargetReg[0], nullptr);
    s.g6.uiRegA8 = 0x1F;
    s.g6.uiRegAB = 0;
    t.Finish(3, kDirtyAll | 1u << 9);
    e->Emit(&s.r, 1, 0);
    s.g1.uiActions |= HwStateGroup1::kActionCounters;
    e->WriteQuadDraw(1, 1);
    if (whole) {
        e->ResetFragmentPointers();
        return g->bLinked ? src->GetMarkerValue() : 1;
    }
    return 1;
}

MUINT32 LinkedDepthClear(RsSurface* poSurface, const LinkedFillRecord* a, Zor::RsZBuffer* poDepth,
                         RsDwordBuffer* poBuffer) {
    if (poSurface == nullptr || a == nullptr || poDepth == nullptr || poBuffer == nullptr) return 0;
    RsDeviceBase* d = poSurface->Device();
    if (d == nullptr || d->Emitter() == nullptr || d->GetMainWriter() == nullptr) return 0;
    HwStateRecordWithParts& s = d->Program(3).State();
    const RsLinkGroupHandle& depthLink = poDepth->LinkHandle();
    // The default address replaces whatever an earlier clear left in this shared record when the
    // depth buffer has no marker.
    if (depthLink.IsLinked() && depthLink.poGroup->poMarker != nullptr)
        depthLink.poGroup->poMarker->GetLocation(5, &s.g1.oSyncSurfaceB, nullptr, nullptr);
    else
        s.g1.oSyncSurfaceB = kDefaultSurfaceAddress;
    // Settles pending work before the clear. A buffer linked to another depth target has that
    // target's pass run; one linked to poDepth needs none here; an unlinked buffer runs poDepth's
    // own.
    if (poBuffer->Link().IsLinked()) {
        Zor::RsZBuffer* target = poBuffer->Link().poGroup->poTarget;
        if (target == nullptr) return 0;
        if (target != poDepth) target->PendingPass(nullptr);
    } else {
        poDepth->PendingPass(nullptr);
    }
    PassTargets t{s};
    t.Rectangle(a->iX0, a->iY0, a->iX1 - a->iX0, a->iY1 - a->iY0);
    if (!t.Buffer(poBuffer, true)) return 0;
    t.Depth(poDepth);
    MUINT32& a8 = s.g6.uiRegA8;
    // Bits 2 to 4 are cleared only for flags (1, 0), a stencil-only clear; (0, 0), (0, 1) and (1,
    // 1) set them.
    if (a->auiClearFlag[0] == 0 || a->auiClearFlag[1] != 0)
        a8 |= 7u << 2;
    else
        a8 &= ~(7u << 2);
    if (a->auiClearFlag[0] != 0) {
        a8 |= 7u << 7 | 1u << 5;
        s.g6.uiRegA9 = (s.g6.uiRegA9 & ~0xFFu) | (a->uiStencil & 0xFF);
    } else {
        a8 &= ~(1u << 5);
    }
    s.g6.uiInUse |= B6::Flag(B6::kRegA8);
    // An unlinked depth buffer draws into the request's target, which may not exceed it in width
    // or height. A linked one uses its group's source.
    if (!depthLink.IsLinked()) {
        RsSubSurface* target = a->poTarget;
        if (target == nullptr || target->GetWidth() > poDepth->GetWidth() || target->GetHeight() > poDepth->GetHeight())
            return 0;
        target->GetLocation(6, &s.g6.aoColorTarget[0], &s.g6.auColorTargetReg[0], nullptr);
    } else if (depthLink.poGroup->poSource != nullptr) {
        depthLink.poGroup->poSource->GetLocation(6, &s.g6.aoColorTarget[0], &s.g6.auColorTargetReg[0], nullptr);
    }
    t.Finish(4, kDirtyAll);
    // The depth value travels as raw bits, not converted from a number.
    WriteClosingPacket(*d->GetMainWriter(), 0x504E4C48u, a->uiDepthBits, a->iX0, a->iY0);
    EmitClear(d, s);
    return 1;
}

MUINT32 LinkedColourFill(RsSurface* poSurface, const LinkedFillRecord* a, RsLinkGroupHandle* poLink) {
    LinkUse use(poLink);
    RsLinkGroup* g = use.Group();
    if (poSurface == nullptr || a == nullptr || g == nullptr || g->poTarget == nullptr || g->poSource == nullptr ||
        g->poFirstBuffer == nullptr)
        return 0;
    RsDeviceBase* d = poSurface->Device();
    if (d == nullptr || d->Emitter() == nullptr || d->GetMainWriter() == nullptr || g->poMarker == nullptr) return 0;
    BuiltinSubSurfaceProgram& program = d->SubSurfaceProgram();
    HwStateRecordWithParts& s = program.State();
    g->poMarker->GetLocation(5, &s.g1.oSyncSurfaceB, nullptr, nullptr);
    float* c0 = program.VectorConstant(0);
    float* c1 = program.VectorConstant(1);
    // The colour is split over two pairs: red and green in the first, blue and alpha in the
    // second.
    c0[0] = a->fRed, c0[1] = a->fGreen;
    c1[0] = a->fBlue, c1[1] = a->fAlpha;
    PassTargets t{s};
    t.Rectangle(a->iX0, a->iY0, a->iX1 - a->iX0, a->iY1 - a->iY0);
    if (!t.Buffer(g->poFirstBuffer, false)) return 0;
    t.Depth(g->poTarget);
    g->poSource->GetLocation(6, &s.g6.aoColorTarget[0], &s.g6.auColorTargetReg[0], nullptr);
    // The first two instructions by the source's channel width; the first
    // is built with sync nibble 0xA and stepped once.
    const bool wide = g->poSource->HasWideChannels() != 0;
    HwInstructionWord i0{MUINT64(0xA280331Fu) << 32 | (wide ? 0xFFFF901Cu : 0xFFFFAD1Du)};
    HwInstructionWord::StepSyncNibble(&i0, 1);
    MUINT32* words = program.ProgramWords();
    // Only the first two instructions are rewritten, low half first; words 4 to 7 keep their
    // loaded values. Both are written on each fill, since the previous one may have used the other
    // channel width.
    words[0] = static_cast<MUINT32>(i0.m_ullBits);
    words[1] = static_cast<MUINT32>(i0.m_ullBits >> 32);
    words[2] = wide ? 0xFFFF921Cu : 0xFFFFAD1Eu;
    words[3] = 0xA280731Fu;
    t.Finish(4, kDirtyAll);
    WriteClosingPacket(*d->GetMainWriter(), 0x504F4C48u, kOne, a->iX0, a->iY0);
    EmitClear(d, s);
    return 1;
}

}  // namespace RsLinkedPasses
