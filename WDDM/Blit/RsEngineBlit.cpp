// The one-off engine operations of surfaces: the engine blit, the fills
// (engine and built-in program), the upload and download blits, and their
// common emission tail. All of them program the device's scratch state
// record (the first built-in program's) and emit it through the device's
// state emitter on the main engine.
#include <string.h>

#include "WDDM/RsDevice.h"
#include "WDDM/RsStateEmitter.h"
#include "WDDM/Resources/RsSurface.h"
#include "WDDM/EngineContextGroup.h"
#include "core/runtime/LogPrintf.h"

namespace B1 = Group1Blocks;
namespace BU = UnitBlocks;
namespace B4 = Group4Blocks;
namespace B6 = Group6Blocks;

namespace {

// Register that EmitAndStamp writes after the rest of the record, with the packed size as its
// data.
constexpr MUINT32 kRegStart = 0xFC;
// Bits of the device's engine veto option word; either one makes the matching operation return 0
// before any state is touched.
constexpr MUINT32 kVetoFill = 1u << 0, kVetoBlit = 1u << 1;

// Raster operations that read the destination need bit 24.
constexpr MUINT32 ReadsDestination(MUINT32 r) { return (r == 0 || r == 3 || r == 12 || r == 15) ? 0 : 1u << 24; }
// Control-word size field by element width: up to 8 bits takes the first value, anything wider the
// second.
constexpr MUINT32 SizeBits(MUINT32 e) { return e < 9 ? 0x10000000u : 0x8000000u; }
// Keeps the low 16 bits of each half, so negative sizes survive as two's complement: Pack16(-5, 3)
// gives 0x0003FFFB. BlitByEngine relies on this to pass a copy direction in the sign.
constexpr MUINT32 Pack16(MINT64 lo, MINT64 hi) {
    return (static_cast<MUINT32>(lo) & 0xFFFF) | (static_cast<MUINT32>(hi) & 0xFFFF) << 16;
}

// A box lies within a surface (a mirrored box by its rows), a guarded
// surface's border texels counted in.
bool Inside(const RsBox& b, RsSurface* s) {
    // Only the rows may run backwards, so they are sorted before the range test; reversed columns
    // or slices fail it. An empty box within the bounds passes.
    const MINT64 ylo = b.y0 < b.y1 ? b.y0 : b.y1, yhi = b.y0 < b.y1 ? b.y1 : b.y0;
    return b.x0 >= 0 && b.x0 <= b.x1 && b.x1 <= static_cast<MINT64>(s->GuardedWidth()) && ylo >= 0 &&
           yhi <= static_cast<MINT64>(s->GuardedHeight()) && b.z0 >= 0 && b.z0 <= b.z1 &&
           b.z1 <= static_cast<MINT64>(s->GuardedDepth());
}

// Bits of the unit the engine moves. Format class 1 stores 4x4 blocks, so 4 bits per pixel becomes
// a 64-bit element; for other classes it is the pixel itself.
MUINT32 ElementBits(RsSurface* s) { return s->GetBitsPerPixel() * (s->GetFormatClass() == 1 ? 16 : 1); }

// Counts the surfaces whose allocation carries kFlagInfo, as the amount handed to AddPendingWork.
// Null surfaces are skipped, and a surface passed as both a and b counts twice.
MUINT32 AllocationsWithInfo(RsSurface* a, RsSurface* b) {
    MUINT32 n = 0;
    for (RsSurface* s : {a, b})
        if (s != nullptr && s->Allocation() != nullptr && (s->Allocation()->m_uiFlags & RsResourceBase::kFlagInfo)) ++n;
    return n;
}

// The key registers of a colour-keyed blit.
struct Key {
    // Key value and the mask of the bits that take part in the comparison; both zero when the
    // request has no key.
    MUINT32 uiValue, uiMask;
};
// Spreads the key over the 32-bit registers by element width. An 8-bit key 0x5A becomes 0x5A005A00
// with mask 0xFF00FF00, and a 16-bit key 0x1234 becomes 0x12341234 with a full mask.
Key KeyOf(const RsCopyRequest& q, MUINT32 e, MUINT32 fmt) {
    if (!(q.uiFlags & (kCopyKey | kCopyKeyB))) return Key{0, 0};
    const MUINT32 k = q.auiKey[0];
    if (e == 8) return Key{(k & 0xFF) * 0x01010101u & 0xFF00FF00u, 0xFF00FF00u};
    if (e == 16) return Key{((k & 0xFFFF) * 0x10001u), 0xFFFFFFFFu};
    // Wider elements leave their top bits out of the comparison: format 17 keeps 30 bits, the
    // others 24, so the highest byte of a 32-bit texel does not affect the match.
    const MUINT32 m = fmt == 17 ? 0x3FFFFFFFu : 0x00FFFFFFu;
    return Key{k & m, m};
}

// The element mode of a kind-5 target from its location's format byte.
MUINT32 ElementMode(MUINT32 uiWord1) {
    // The format byte is the top byte of the location word. FillByProgram passes the colour target
    // register here, so the target's location must be fetched first.
    switch (uiWord1 >> 24) {
    case 0x3C:
    case 0x38:
    case 0x34: return 2;
    case 0x50:
    case 0x3B:
    case 0x74:
    case 0x54:
    case 0x78:
    case 0x75: return 1;
    default: return 0;
    }
}

// The origin a descriptor with InitFlags 0x08 gives its boxes.
void OffsetByOrigin(RsSurface* s, RsBox& b) {
    // Words 6 and 7 are read as signed, so an origin may move a box left or up. Slices are not
    // shifted, and without the flag the box stays as it is.
    const Zor::SurfDescInitOpt& o = s->GetDescriptor()->Options();
    if (!(o.Flags() & 0x08)) return;
    b.x0 += static_cast<MINT32>(o.m_auiWord[6]), b.x1 += static_cast<MINT32>(o.m_auiWord[6]);
    b.y0 += static_cast<MINT32>(o.m_auiWord[7]), b.y1 += static_cast<MINT32>(o.m_auiWord[7]);
}

// Batches of a rectangle list: as many as the writer's free room holds
// after the record, each emitted with the record and written by `write`.
template <class Write>
MUINT32 EmitBatches(RsDeviceBase* d, HwStateRecordWithParts& s, MUINT32 uiCount, MUINT32 uiPerRect, MUINT32 bWait,
                    Write write) {
    // Returns 1 once the whole list is written, and at once for an empty list. A return of 0 can
    // come after earlier batches are already in the stream, so it does not mean that nothing was
    // emitted.
    RsStateEmitter* e = d->Emitter();
    StreamWriterSubclass* w = d->GetMainWriter();
    MUINT32 done = 0, retries = 0;
    while (done < uiCount) {
        // The count is cleared before the record is measured, so the size asked for belongs to the
        // record without a batch.
        s.r.uiKind6Count = 0;
        const MUINT64 need = s.r.GetDwordCount() + 5;
        const MUINT64 free = w->FreeDwords();
        // Rectangles that fit after the record: with 1000 dwords free, 100 needed and 3 per
        // rectangle, (1000 - 100) / 3 = 300. Testing free against need first keeps the unsigned
        // subtraction from wrapping.
        const MUINT64 per = free > need ? (free - need) / uiPerRect : 0;
        if (per == 0) {
            // No room: after a partial list the caller's fallback takes over.
            if (done != 0 || ++retries > 2) return 0;
            // Before the first batch the stream may be flushed twice to gain room; a third failure
            // gives up.
            e->Flush(1);
            continue;
        }
        MUINT64 batch = uiCount - done;
        if (batch > per) batch = per;
        // The batch count is kept within 24 bits; a longer list goes on in the next round.
        if (batch > 0xFFFFFF) batch = 0xFFFFFF;
        s.r.uiKind6Count = static_cast<MUINT32>(batch);
        s.r.bFixupPending = 1;
        if (!e->Emit(&s.r, 1, 0)) return 0;
        const bool last = done + batch == uiCount;
        // Only the first batch waits for the read sources and only the last one stamps, so the
        // list as a whole gets one wait and one stamp.
        if (!write(done, static_cast<MUINT32>(batch), done == 0 ? bWait : 0, last ? 1u : 0u)) return 0;
        done += static_cast<MUINT32>(batch);
        // Flushing between batches gives the next round fresh room for the record, which is
        // emitted again with every batch.
        if (!last) e->Flush(1);
    }
    return 1;
}

}  // namespace

namespace RsSurfaceOps {

// Decides the join argument of the emission: 1 only on a multi-engine device whose destination
// memory has both 0x18000 bits set and bit 18 clear.
MUINT32 JoinFor(RsDeviceBase* d, RsSurface* poDst) {
    EngineContextGroup* set = d->WriterSet();
    RsResourceBase* r = poDst->Allocation();
    if (set == nullptr || !set->IsMultiEngine() || r == nullptr) return 0;
    return (r->m_uiMemoryClass & 0x18000) == 0x18000 && !(r->m_uiMemoryClass & (1u << 18)) ? 1 : 0;
}

// Common tail of the single-rectangle operations. The order matters: state first, then the wait
// for the sources, then the start register, and only then the stamps on the resources the work
// refers to.
MBOOL EmitAndStamp(RsDeviceBase* d, HwStateRecord* poRecord, MUINT32 uiJoin, MUINT32 bWait, MUINT32 bSync) {
    RsStateEmitter* e = d->Emitter();
    StreamWriterSubclass* w = d->GetMainWriter();
    if (e == nullptr || w == nullptr || !e->Emit(poRecord, 1, uiJoin)) return MFALSE;
    // An unsubmittable stream counts as success, but the wait, start and stamping are left out.
    if (w->IsUnsubmittable()) return MTRUE;
    if (bWait) e->WaitForReadSources();
    if (!w->Room(3)) return MFALSE;
    {
        RsPacket p(*w);
        // The start register repeats the size already held in uiRegF4, so the caller must have
        // packed width and height there before calling.
        p.Index(RegIndex(kRegStart)).Data(poRecord->pGroup1->uiRegF4);
        p.End();
    }
    e->StampReferencedResources();
    // Writes a tag and waits for it in the stream. The emitter's pending sync flag selects the
    // kind of tag and is cleared because this wait has used it up.
    if (bSync) {
        w->EmitTagWait(w->EmitTagWrite(e->m_bPendingSync ? 1 : 0));
        e->m_bPendingSync = 0;
        if (w->FreeDwords() >= 3 || w->FlushForRoomOrDrop(1, 3, 0, 0)) {
            RsPacket p(*w);
            p.Index(RegIndex(kRegCommand)).Data(0x42000000u);
            p.End();
        }
    }
    w->MarkSubmissionStart();
    return MTRUE;
}

// ---------------------------------------------------------------------------
// The engine blit

MUINT32 BlitByEngine(RsSurface* poDst, RsCopyRequest* q) {
    // Returns 1 when the copy is done or nothing is left to draw, and 0 when the caller must take
    // another path. The tests down to the control word change no state, so refusing there costs
    // nothing.
    RsSurface* src = q->poSource;
    RsDeviceBase* d = poDst->Device();
    const MUINT32 f = q->uiFlags;
    if (d == nullptr || src == nullptr || (f & kCopyNoEngine) || (d->OptionWord(kOptWordEngineVeto) & kVetoBlit) ||
        (f & 0x2C080002u))
        return 0;
    if (poDst->Allocation() == nullptr || src->Allocation() == nullptr) return 0;
    const MUINT32 rotation = (f & kCopyRotate) ? q->uiRotation & 3 : 0;
    const MINT64 sw = q->oSrc.x1 - q->oSrc.x0, sh = q->oSrc.y1 - q->oSrc.y0;
    const MINT64 dw = q->oDst.x1 - q->oDst.x0, dh = q->oDst.y1 - q->oDst.y0;
    // Sizes must match exactly, since the engine path does not scale. An odd quarter turn swaps
    // the axes: a 64x32 source needs a 32x64 destination.
    if ((rotation & 1) ? (dh != sw || dw != sh) : (dh != sh || dw != sw)) return 0;
    if (q->oSrc.z1 - q->oSrc.z0 != q->oDst.z1 - q->oDst.z0) return 0;
    // The engine does not clip: a box that leaves its surface is left to the CPU paths.
    if (!Inside(q->oSrc, src) || !Inside(q->oDst, poDst)) return 0;
    if (!poDst->GetDescriptor()->IsInitialised() || !poDst->IsLocationValid(8) ||
        !src->GetDescriptor()->IsInitialised() || !src->IsLocationValid(3))
        return 0;
    // Texels are moved without conversion, so both surfaces must share one format.
    if ((f & (kCopyRefusedF1a | kCopyRefusedF1b | kCopySelector4)) || src->GetFormat() != poDst->GetFormat() ||
        (f & kCopyNoCpu))
        return 0;
    const MUINT32 e = ElementBits(poDst);
    const bool orient = (f & (kCopyRotate | kCopyOrientFlag | kCopyMirror)) != 0;
    if ((orient &&
         (poDst->GetDescriptor()->m_eMode != 1 || poDst->GetFormatClass() == 1 || e == 1 || e == 64 || e == 128)) ||
        e == 96)
        return 0;

    // The control word and the key.
    const MUINT32 R = (f & kCopyRop) ? q->uiRop & 15 : 12;
    const bool keyed = (f & (kCopyKey | kCopyKeyB)) != 0;
    MUINT32 control;
    // Wide elements allow plain copies only: no other raster operation, plane mask or key.
    if (e == 64 || e == 128) {
        if (R != 12 || (f & (kCopyPlaneMask | kCopyKey | kCopyKeyB))) return 0;
        control = 0x25000C;
    } else if (e < 2) {
        if (f & (kCopyPlaneMask | kCopyKey | kCopyKeyB)) return 0;
        control = R | 0x194B0000u;
    } else if (!keyed) {
        // A plain 32-bit copy gives 0xC0000 | 12 | 0x8000000 = 0x80C000C. The plane mask constant
        // already has bit 24 set, because keeping the masked-out bits means reading the
        // destination.
        control = ((f & kCopyPlaneMask) ? 0x1100000u : ReadsDestination(R) | 0xC0000u) | R | SizeBits(e);
    } else {
        if ((f & kCopyKeyB) && (e == 8 || (f & kCopyPlaneMask))) return 0;
        // Both special constants carry bit 24 themselves; only the plain keyed form has to derive
        // it from the raster operation.
        control = ((f & kCopyKeyB)        ? 0x12F0000u
                   : (f & kCopyPlaneMask) ? 0x1370000u
                                          : ReadsDestination(R) | 0x290000u) |
                  R | SizeBits(e);
    }
    if (poDst->GetDescriptor()->m_eMode == 0) control |= 0x20000000u;
    const bool same = src == poDst;
    if (same) control |= 0x2000000u;
    const Key key = KeyOf(*q, e, poDst->GetFormat());

    RsBox dst = q->oDst, srcBox = q->oSrc, clip = q->oClip;
    // Destination and clip boxes move by the same origin, so their intersection stays valid. The
    // bounds were tested earlier on the unshifted boxes.
    OffsetByOrigin(poDst, dst);
    OffsetByOrigin(poDst, clip);
    OffsetByOrigin(src, srcBox);
    // From here on every exit has to pass through EndEngineAccess on the destination, including
    // the early returns for an empty clip and a misaligned orientation.
    src->BeginEngineAccess();
    poDst->BeginEngineAccess();
    RsStateEmitter* em = d->Emitter();
    em->AddPendingWork(AllocationsWithInfo(src, poDst));

    // Geometry.
    MINT64 dx = dst.x0, dy = dst.y0, dz = dst.z0, sx = srcBox.x0, sy = srcBox.y0, sz = srcBox.z0;
    MINT64 w = dw, h = dh, depth = dst.z1 - dst.z0;
    if (f & kCopyClip) {
        const MINT64 x0 = dst.x0 > clip.x0 ? dst.x0 : clip.x0, x1 = dst.x1 < clip.x1 ? dst.x1 : clip.x1;
        const MINT64 y0 = dst.y0 > clip.y0 ? dst.y0 : clip.y0, y1 = dst.y1 < clip.y1 ? dst.y1 : clip.y1;
        const MINT64 z0 = dst.z0 > clip.z0 ? dst.z0 : clip.z0, z1 = dst.z1 < clip.z1 ? dst.z1 : clip.z1;
        // Nothing visible remains, which counts as a finished copy rather than a refusal.
        if (x1 <= x0 || y1 <= y0 || z1 <= z0) {
            poDst->EndEngineAccess();
            return 1;
        }
        // The source start moves by as much as the clip cuts off the destination. With destination
        // x 10 to 50, clip 20 to 40 and source x 100, the copy starts at source 110 and is 20
        // wide.
        sx += x0 - dst.x0, sy += y0 - dst.y0, sz += z0 - dst.z0;
        dx = x0, dy = y0, dz = z0, w = x1 - x0, h = y1 - y0, depth = z1 - z0;
    }
    if (poDst->GetFormatClass() == 1) {
        // Division in this language truncates toward zero, so negative coordinates are rounded
        // down by hand: -1 gives block -1, not 0.
        auto floorDiv = [](MINT64 v) { return v >= 0 ? v / 4 : -((-v + 3) / 4); };
        // The ends are rounded up before the starts are divided. Pixels 5 to 10 (dx 5, w 6) give
        // end block 3 and start block 1, hence two blocks.
        const MINT64 ex = (dx + w + 3) / 4, ey = (dy + h + 3) / 4;
        sx = floorDiv(sx), sy = floorDiv(sy), dx = floorDiv(dx), dy = floorDiv(dy);
        w = ex - dx, h = ey - dy;
    } else if (poDst->GetFormatClass() == 8) {
        const MINT64 end = dx + w;
        // Class 8 is copied in whole pixel pairs: dx 3 with w 4 ends at 7, so the start drops to
        // 2, the end rises to 8 and the width becomes 6.
        sx &= ~1ll, dx &= ~1ll;
        w = ((end + 1) & ~1ll) - dx;
    }
    MINT64 fw = w, fh = h;
    // Within one surface the regions may overlap, so a leftward or upward move is marked by a
    // negative size. The origins are unchanged, and w and h stay positive for the orientation
    // offset below.
    if (same) {
        if (dx < sx) fw = -w;
        if (dy < sy) fh = -h;
    }
    HwStateRecordWithParts& s = d->ScratchState();
    // The scratch record outlives this call and serves the other operations too, so the old
    // orientation is kept to be put back if the copy is refused below.
    const MUINT32 oldC1 = s.g4.uiRegC1;
    RsOrientation::SetCode(&s.g4.uiRegC1, (f & kCopyOrientFlag) ? 1 : 0, (f & kCopyMirror) ? 1 : 0, rotation);
    MUINT32 origin[2] = {static_cast<MUINT32>(sx), static_cast<MUINT32>(sy)};
    const MUINT32 size[2] = {static_cast<MUINT32>(w), static_cast<MUINT32>(h)};
    RsOrientation::AddOffset(s.g4.uiRegC1, origin, size);
    if (RsOrientation::Code(s.g4.uiRegC1) & 4) {
        const MUINT32 m = e == 8 ? 4 : 2;
        // This orientation needs the width and the adjusted source row in multiples of 4 for 8-bit
        // elements and 2 for the others: an 8-bit copy 6 wide is refused, as 6 % 4 is 2.
        if (w % m != 0 || origin[1] % m != 0) {
            s.g4.uiRegC1 = oldC1;
            poDst->EndEngineAccess();
            return 0;
        }
    }
    if (s.g4.uiRegC1 != oldC1) s.g4.uiDirty |= B4::Flag(B4::kControl);

    // The record.
    s.r.uiKind = 1;
    s.r.uiEmitFlags = keyed ? 1 : 0;
    s.g4.uiReg90 = key.uiValue;
    s.g4.uiReg91 = key.uiMask;
    // All ones lets every bit through; it also replaces a mask left by an earlier operation on the
    // shared record.
    s.g4.uiReg92 = (f & kCopyPlaneMask) ? q->uiPlaneMask : 0xFFFFFFFFu;
    s.g4.uiUnitCount = 1;
    s.g4.uiAuxUnitCount = 0;
    if (e == 64 || e == 128) s.g4.uiReg89 = (s.g4.uiReg89 & ~7u) | (e == 64 ? 1 : 2);
    s.g4.uiDirty |= B4::Flag(B4::kControl) | B4::Flag(B4::kKey);
    s.g1.uiRegF0 = control;
    s.g1.uiRegF2 = Pack16(origin[0], origin[1]);
    s.g1.uiRegF3 = Pack16(dx, dy);
    s.g1.uiRegF4 = Pack16(fw, fh);
    s.g1.uiDirty |= B1::Flag(B1::kControl) | B1::Flag(B1::kRectangle);
    HwStateGroup2& u = s.units[0];
    src->GetLocation(1, &u.oTexture, &u.uiReg79, &u.uiReg7A);
    // For a one-bit source in mode 0 the low half of the register takes the copy width instead of
    // the value from the location.
    if (e == 1 && src->GetDescriptor()->m_eMode == 0)
        u.uiReg79 = (u.uiReg79 & 0xFFFF0000u) | (static_cast<MUINT32>(w) & 0xFFFF);
    u.uiDirty |= BU::Flag(BU::kTexture);
    s.r.bProgramPartsChanged = s.r.bContextPartsChanged = 1;

    const bool rects = (f & kCopyRectList) != 0;
    MUINT32 ok = 1;
    // One emission per slice. The target location is fetched anew each time because it follows the
    // slice just selected, while the source slice travels as a number in the low ten bits of
    // uiReg85.
    for (MINT64 z = 0; z < depth && ok; ++z) {
        if (poDst->GetDepth() > 1) poDst->SelectSlice(static_cast<MUINT32>(dz + z));
        if (!poDst->GetLocation(7, &s.g6.aoColorTarget[0], &s.g6.auColorTargetReg[0], nullptr)) {
            ok = 0;
            break;
        }
        s.g6.uiDirty |= B6::Flag(B6::kColorTarget);
        // The slice reaches the board with its register block.
        if (src->GetDepth() > 1) {
            u.uiReg85 = (u.uiReg85 & ~0x3FFu) | (static_cast<MUINT32>(sz + z) & 0x3FF);
            u.uiDirty |= BU::Flag(BU::kReg82);
        }
        s.r.bFixupPending = 1;
        s.r.uiEmitFlags = keyed ? 1 : 0;
        if (!rects) {
            s.r.uiKind = 1;
            ok = EmitAndStamp(d, &s.r, JoinFor(d, poDst), (f & kCopyNoWait) ? 0 : 1, (f & kCopySync) ? 1 : 0);
            continue;
        }
        // A rectangle list, per rectangle negating the sizes of leftward or upward copies.
        const MUINT32* list = q->puiRects;
        RsCopyRect* copy = static_cast<RsCopyRect*>(g_poAllocator->Alloc(q->uiRectCount * sizeof(RsCopyRect)));
        // An empty list ends the loop as a success; a missing list or a failed allocation with
        // rectangles to copy is a failure.
        if (list == nullptr || copy == nullptr || q->uiRectCount == 0) {
            g_poAllocator->Free(copy);
            ok = q->uiRectCount == 0 ? 1 : 0;
            break;
        }
        for (MUINT32 i = 0; i < q->uiRectCount; ++i) {
            const MUINT32* r = list + 6 * i;
            RsCopyRect& c = copy[i];
            // Each entry is source x, y, destination x, y, width, height. The list is copied so
            // that sizes can be negated without changing the caller's data.
            c = RsCopyRect{r[0], r[1], r[2], r[3], r[4], r[5]};
            if (same && r[2] < r[0]) c.uiWidth = static_cast<MUINT32>(-static_cast<MINT32>(r[4]));
            if (same && r[3] < r[1]) c.uiHeight = static_cast<MUINT32>(-static_cast<MINT32>(r[5]));
        }
        s.r.uiKind = 6;
        ok = EmitBatches(d, s, q->uiRectCount, 3, (f & kCopyNoWait) ? 0 : 1,
                         [em, copy](MUINT32 from, MUINT32, MUINT32 bWait, MUINT32 bStamp) {
                             return em->WriteCopyRects(copy + from, bWait, bStamp) != 0;
                         });
        g_poAllocator->Free(copy);
        // The rectangle registers are marked again so that the next record sends them after the
        // list has drawn its own rectangles.
        s.g1.uiDirty |= B1::Flag(B1::kRectangle);
    }
    poDst->EndEngineAccess();
    // The slice number is written only for sources with depth, so it is cleared here; otherwise a
    // later flat source on this unit would inherit it.
    if (src->GetDepth() > 1) u.uiReg85 &= ~0x3FFu;
    return ok;
}

// Copies a list of rectangles between two one-bit surfaces of the same format, in the entry layout
// of the blit's list. It uses the blit's one-bit control word and takes the low four bits of
// uiRop.
MUINT32 CopyRectsMono(RsSurface* poDst, const MUINT32* puiRects, RsSurface* poSrc, MUINT32 uiCount, MUINT32 uiRop) {
    if (poDst == nullptr || poSrc == nullptr || puiRects == nullptr || uiCount == 0) return 0;
    RsDeviceBase* d = poDst->Device();
    if (d == nullptr || poDst->Allocation() == nullptr || poSrc->Allocation() == nullptr ||
        !poDst->GetDescriptor()->IsInitialised() || !poSrc->GetDescriptor()->IsInitialised() ||
        !poDst->IsLocationValid(8) || !poSrc->IsLocationValid(3) || poDst->GetFormat() != poSrc->GetFormat() ||
        poDst->GetBitsPerPixel() != 1)
        return 0;
    HwStateRecordWithParts& s = d->ScratchState();
    poSrc->BeginEngineAccess();
    poDst->BeginEngineAccess();
    RsStateEmitter* em = d->Emitter();
    em->AddPendingWork(AllocationsWithInfo(poSrc, poDst));
    // An orientation left in the shared record by an earlier blit would turn these copies too, so
    // it is removed first.
    if (RsOrientation::Code(s.g4.uiRegC1) != 0) {
        s.g4.uiRegC1 &= ~RsOrientation::kMask;
        s.g4.uiDirty |= B4::Flag(B4::kControl);
    }
    s.g1.uiRegF0 = (uiRop & 15) | 0x194B0000u | (poDst->GetDescriptor()->m_eMode == 0 ? 0x20000000u : 0);
    s.g1.uiDirty |= B1::Flag(B1::kControl);
    HwStateGroup2& u = s.units[0];
    s.g4.uiUnitCount = 1;
    s.g4.uiAuxUnitCount = 0;
    if (!poSrc->GetLocation(1, &u.oTexture, &u.uiReg79, &u.uiReg7A) ||
        !poDst->GetLocation(7, &s.g6.aoColorTarget[0], &s.g6.auColorTargetReg[0], nullptr)) {
        poDst->EndEngineAccess();
        return 0;
    }
    u.uiDirty |= BU::Flag(BU::kTexture);
    s.g6.uiDirty |= B6::Flag(B6::kColorTarget);
    s.r.uiKind = 6;
    s.r.uiEmitFlags = 0;
    s.r.bFixupPending = 1;
    s.r.bProgramPartsChanged = s.r.bContextPartsChanged = 1;
    const RsCopyRect* rects = reinterpret_cast<const RsCopyRect*>(puiRects);
    const MUINT32 ok =
        EmitBatches(d, s, uiCount, 3, 1, [em, rects](MUINT32 from, MUINT32 n, MUINT32 bWait, MUINT32 bStamp) {
            // A batch succeeds only if the emitter reports all of its rectangles written.
            return em->WriteMonoRects(rects + from, bWait, bStamp) == n;
        });
    s.g1.uiDirty |= B1::Flag(B1::kRectangle);
    poDst->EndEngineAccess();
    return ok;
}

// ---------------------------------------------------------------------------
// Fills

MUINT32 FillByEngine(RsSurface* poSurface, RsFillRequest* q) {
    // Returns 1 for a finished or empty fill and 0 when the caller must fill in another way; the
    // request itself is not changed.
    RsDeviceBase* d = poSurface->Device();
    if (d == nullptr || (d->OptionWord(kOptWordEngineVeto) & kVetoFill) ||
        !poSurface->GetDescriptor()->IsInitialised() || !poSurface->IsLocationValid(8) ||
        poSurface->Allocation() == nullptr)
        return 0;
    RsBox b = q->oBox;
    // Slices beyond the depth are cut off rather than refused, so a fill of slices 0 to 8 on a
    // surface of depth 4 covers four.
    if (b.z1 > static_cast<MINT32>(poSurface->GetDepth())) b.z1 = static_cast<MINT32>(poSurface->GetDepth());
    if (b.z1 <= b.z0) return 1;
    const bool list = (q->uiFlags & kFillRectList) != 0;
    // The engine does not clip: boxes and rectangles that leave the surface go to the CPU.
    if (!list && !Inside(b, poSurface)) return 0;
    OffsetByOrigin(poSurface, b);
    if (list) {
        if (q->puiRects == nullptr) return q->uiRectCount == 0 ? 1 : 0;
        for (MUINT32 i = 0; i < q->uiRectCount; ++i) {
            const MUINT32* r = q->puiRects + 4 * i;
            // The sums are taken in 64 bits: x 0xFFFFFFFF plus width 2 would wrap to 1 in 32 bits
            // and pass the test.
            if (MUINT64(r[0]) + r[2] > poSurface->GetWidth() || MUINT64(r[1]) + r[3] > poSurface->GetHeight()) return 0;
        }
    }
    const MUINT32 R = (q->uiFlags & kFillRop) ? q->uiRop & 15 : 12;
    const bool masked = (q->uiFlags & kFillMask) != 0;
    const MUINT32 e = ElementBits(poSurface);
    if (e == 64 || e == 128) {
        if (R != 12 || masked) return 0;
        // With class 4, two different value words go to the program fill. This happens before
        // engine access begins, since FillByProgram opens and closes its own.
        if (poSurface->GetFormatClass() == 4 && q->auiValue[0] != q->auiValue[1]) return FillByProgram(poSurface, q);
    }
    poSurface->BeginEngineAccess();
    RsStateEmitter* em = d->Emitter();
    em->AddPendingWork(AllocationsWithInfo(poSurface, nullptr));
    HwStateRecordWithParts& s = d->ScratchState();
    s.g4.uiUnitCount = s.g4.uiAuxUnitCount = 0;
    MUINT32 control;
    if (e <= 32) {
        // Fills the whole 32-bit register with the element, so 8-bit 0x5A becomes 0x5A5A5A5A. The
        // mask is spread in the same way, so that it lines up with the value.
        auto replicate = [e](MUINT32 v) {
            if (e == 8) return (v & 0xFF) * 0x01010101u;
            if (e == 16) return (v & 0xFFFF) * 0x10001u;
            return v;
        };
        s.g4.uiReg90 = replicate(q->auiValue[0]);
        s.g4.uiReg92 = masked ? replicate(q->auiMask[0]) : 0xFFFFFFFFu;
        s.g4.uiDirty |= B4::Flag(B4::kKey);
        // A plain 32-bit fill gives 12 | 0x6000000 | 0x8000000 = 0xE00000C. The masked constant
        // has bit 24 set, as bits outside the mask must be kept.
        control = R | (masked ? 0x7040000u : 0x6000000u | ReadsDestination(R)) | SizeBits(e);
    } else {
        // Elements above 32 bits take their value from four separate registers, with the low bits
        // of uiReg89 telling 64-bit from 128-bit.
        s.g4.uiReg94 = q->auiValue[0], s.g4.uiReg95 = q->auiValue[1];
        s.g4.uiReg96 = q->auiValue[2], s.g4.uiReg97 = q->auiValue[3];
        s.g4.uiReg89 = (s.g4.uiReg89 & ~7u) | (e == 64 ? 1 : 2);
        s.g4.uiDirty |= B4::Flag(B4::kControl) | B4::Flag(B4::kFillValue);
        control = 0x618000Cu;
    }
    MINT64 x0 = b.x0, y0 = b.y0, w = b.x1 - b.x0, h = b.y1 - b.y0;
    if (poSurface->GetFormatClass() == 1) {
        // As in the blit, ends round up and starts round down: x 5 with width 6 covers blocks 1
        // and 2, so a block touched in part is filled whole.
        const MINT64 ex = (x0 + w + 3) / 4, ey = (y0 + h + 3) / 4;
        x0 /= 4, y0 /= 4;
        w = ex - x0, h = ey - y0;
    }
    s.r.uiKind = 2;
    const SurfaceLocation& l8 = poSurface->GetDescriptor()->GetLocationRecord(8);
    s.g1.uiRegF0 = control | (((l8.m_uiWord1 >> 16) & 7) == 0 ? 0x20000000u : 0);
    s.g1.uiRegEF = (s.g1.uiRegEF & ~3u) | 2;
    s.g1.uiRegF3 = Pack16(x0, y0);
    s.g1.uiRegF4 = Pack16(w, h);
    s.g1.uiDirty |= B1::Flag(B1::kControl) | B1::Flag(B1::kRectangle);
    s.r.bProgramPartsChanged = s.r.bContextPartsChanged = 1;
    RsFillRect* rects = nullptr;
    if (list && q->uiRectCount != 0) {
        // The list's {x, y, width, height} as the emitter's left, top, right, bottom.
        rects = static_cast<RsFillRect*>(g_poAllocator->Alloc(q->uiRectCount * sizeof(RsFillRect)));
        if (rects == nullptr) {
            poSurface->EndEngineAccess();
            return 0;
        }
        for (MUINT32 i = 0; i < q->uiRectCount; ++i) {
            const MUINT32* r = q->puiRects + 4 * i;
            // Turns sizes into edges: {10, 20, 5, 6} becomes {10, 20, 15, 26}. The sums cannot
            // wrap, because the list was checked against the surface above.
            rects[i] = RsFillRect{r[0], r[1], r[0] + r[2], r[1] + r[3]};
        }
    }
    MUINT32 ok = 1;
    // The rectangles are converted once and used again for each slice; only the colour target
    // changes between rounds.
    for (MINT64 z = b.z0; z < b.z1 && ok; ++z) {
        if (poSurface->GetDepth() > 1) poSurface->SelectSlice(static_cast<MUINT32>(z));
        if (!poSurface->GetLocation(7, &s.g6.aoColorTarget[0], &s.g6.auColorTargetReg[0], nullptr)) {
            ok = 0;
            break;
        }
        s.g6.uiDirty |= B6::Flag(B6::kColorTarget);
        s.r.bFixupPending = 1;
        if (!list) {
            s.r.uiKind = 2;
            ok = EmitAndStamp(d, &s.r, JoinFor(d, poSurface), 1, 0);
            continue;
        }
        s.r.uiKind = 6;
        ok = EmitBatches(d, s, q->uiRectCount, 2, 1, [em, rects](MUINT32 from, MUINT32, MUINT32 bWait, MUINT32 bStamp) {
            return em->WriteFillRects(rects + from, bWait, bStamp) != 0;
        });
        s.g1.uiDirty |= B1::Flag(B1::kRectangle);
    }
    g_poAllocator->Free(rects);
    poSurface->EndEngineAccess();
    return ok;
}

// Fills by drawing a quad with the built-in colour program. It returns 0 before engine access
// begins if the program cannot build the fill for this surface.
MUINT32 FillByProgram(RsSurface* poSurface, RsFillRequest* q) {
    RsDeviceBase* d = poSurface->Device();
    if (d == nullptr) return 0;
    RsStateEmitter* em = d->Emitter();
    em->AddPendingWork(AllocationsWithInfo(poSurface, nullptr));
    BuiltinColorProgram& program = d->ColorProgram();
    // The fill's four 16-bit components are the two value words' halves.
    BuiltinColorProgram::FillRequest fill{};
    fill.x0 = q->oBox.x0, fill.y0 = q->oBox.y0, fill.z0 = q->oBox.z0;
    fill.x1 = q->oBox.x1, fill.y1 = q->oBox.y1, fill.z1 = q->oBox.z1;
    // Components 0 and 1 are the low and high halves of word 0, components 2 and 3 those of word
    // 1: a first word of 0x3C001234 gives 0x1234, then 0x3C00.
    for (MUINT32 i = 0; i < 4; ++i) fill.ausColor[i] = static_cast<MUINT16>(q->auiValue[i >> 1] >> (16 * (i & 1)));
    fill.ucFlags = (q->uiFlags & (kFillMask | kFillRop | kFillRectList)) ? 1 : 0;
    fill.uiFormat = poSurface->GetFormat();
    MINT32 rect[4];
    if (poSurface->Allocation() == nullptr || !program.BuildFill(poSurface, fill, rect)) return 0;
    poSurface->BeginEngineAccess();
    HwStateRecordWithParts& s = program.State();
    s.r.uiKind = 5;
    program.SetSourceCount(0);
    // BuildFill returns edges while the quad takes origin and size, hence the differences.
    BuiltinProgram::SetQuad(s.r, static_cast<float>(rect[0]), static_cast<float>(rect[1]),
                            static_cast<float>(rect[2] - rect[0]), static_cast<float>(rect[3] - rect[1]));
    s.g4.uiUnitCount = s.g4.uiAuxUnitCount = 0;
    poSurface->GetLocation(6, &s.g6.aoColorTarget[0], &s.g6.auColorTargetReg[0], nullptr);
    s.g6.uiDirty |= B6::Flag(B6::kColorTarget);
    s.g4.uiReg88 = 0x80000;
    // Reads the register that the location call has just filled, so it must stay after that call.
    s.g4.uiReg89 = (s.g4.uiReg89 & ~7u) | ElementMode(s.g6.auColorTargetReg[0]);
    s.g4.uiDirty |= B4::Flag(B4::kControl);
    s.r.bFixupPending = 1;
    s.r.bProgramPartsChanged = s.r.bContextPartsChanged = 1;
    // The draw is written only if the state went out; otherwise it would run with whatever state
    // came before.
    MUINT32 ok = em->Emit(&s.r, 1, JoinFor(d, poSurface)) && em->WriteQuadDraw(1, 1) ? 1 : 0;
    poSurface->EndEngineAccess();
    return ok;
}

// ---------------------------------------------------------------------------
// Upload and download blits

namespace {

// The common part of the two transfer blits.
MUINT32 Transfer(RsSurface* poSurface, RsResourceBase* poStaging, Zor::MmSurfDescEx* poStagingDesc, MUINT32 x,
                 MUINT32 y, MUINT32 w, MUINT32 h, bool bUpload) {
    // One side is the surface at (x, y), the other the staging memory from its own origin, so one
    // staging buffer serves a rectangle anywhere in the surface.
    RsDeviceBase* d = poSurface->Device();
    if (d == nullptr || poStaging == nullptr || poStagingDesc == nullptr) return 0;
    // The rectangle must lie in the surface and the staging memory must hold it.
    if (MUINT64(x) + w > poSurface->GetWidth() || MUINT64(y) + h > poSurface->GetHeight() ||
        w > poStagingDesc->m_uiWidth || h > poStagingDesc->m_uiHeight)
        return 0;
    const MUINT32 S = SizeBits(poSurface->GetBitsPerPixel());
    poSurface->BeginEngineAccess();
    HwStateRecordWithParts& s = d->ScratchState();
    s.r.uiKind = 1;
    const MUINT32 oldC1 = s.g4.uiRegC1;
    // Resets the orientation an earlier blit may have left in the shared record; the control block
    // is marked only if that changes the register.
    RsOrientation::SetCode(&s.g4.uiRegC1, 0, 0, 0);
    if (s.g4.uiRegC1 != oldC1) s.g4.uiDirty |= B4::Flag(B4::kControl);
    // Key and plane mask are set to neutral values for the same reason: no key, and all bits
    // written.
    s.g4.uiReg90 = s.g4.uiReg91 = 0;
    s.g4.uiReg92 = 0xFFFFFFFFu;
    s.g4.uiUnitCount = 1;
    s.g4.uiAuxUnitCount = 0;
    s.g4.uiDirty |= B4::Flag(B4::kKey);
    HwStateGroup2& u = s.units[0];
    const SurfaceAddress staging = SurfaceAddress::OfResource(poStaging, 0);
    if (bUpload) {
        s.g1.uiRegF0 = 0xC000Cu | S;
        s.g1.uiRegF2 = 0;
        s.g1.uiRegF3 = Pack16(x, y);
        // For an upload the staging memory becomes the texture of unit 0 and the surface the
        // colour target; the download branch swaps the two roles.
        u.oTexture = staging;
        const SurfaceLocation& l3 = poStagingDesc->GetLocationRecord(3);
        u.uiReg79 = l3.m_uiWord1;
        u.uiReg7A = l3.m_uiWord2;
        poSurface->GetLocation(7, &s.g6.aoColorTarget[0], &s.g6.auColorTargetReg[0], nullptr);
        // Sets the three-bit field at bit 16 of the target register to 1, whatever the location
        // gave, and leaves the other bits alone.
        s.g6.auColorTargetReg[0] = (s.g6.auColorTargetReg[0] & ~(7u << 16)) | 1u << 16;
    } else {
        s.g1.uiRegF0 = 0x200C040Cu | S;
        MUINT32 origin[2] = {x, y};
        const MUINT32 none[2] = {0, 0};
        // The read origin passes through the orientation helper with a zero size, as the
        // orientation was reset above.
        RsOrientation::AddOffset(s.g4.uiRegC1, origin, none);
        s.g1.uiRegF2 = Pack16(origin[0], origin[1]);
        s.g1.uiRegF3 = 0;
        poSurface->GetLocation(1, &u.oTexture, &u.uiReg79, &u.uiReg7A);
        s.g6.aoColorTarget[0] = staging;
        s.g6.auColorTargetReg[0] = poStagingDesc->GetLocationRecord(8).m_uiWord1;
    }
    s.g1.uiRegF4 = Pack16(w, h);
    s.g1.uiDirty |= B1::Flag(B1::kControl) | B1::Flag(B1::kRectangle);
    u.uiDirty |= BU::Flag(BU::kTexture);
    s.g6.uiDirty |= B6::Flag(B6::kColorTarget);
    s.r.bFixupPending = 1;
    s.r.bProgramPartsChanged = s.r.bContextPartsChanged = 1;
    EmitAndStamp(d, &s.r, 0, 1, 0);
    // Marks both blocks once more after the emission, so the next user of the scratch record sends
    // its own control word and rectangle.
    s.g1.uiDirty |= B1::Flag(B1::kControl) | B1::Flag(B1::kRectangle);
    poSurface->EndEngineAccess();
    return 1;
}

}  // namespace

// Copies the staging memory's top-left uiWidth by uiHeight texels into the surface at (x, y); the
// size must fit both sides.
MUINT32 UploadRect(RsSurface* poSurface, RsResourceBase* poStaging, Zor::MmSurfDescEx* poStagingDesc, MUINT32 x,
                   MUINT32 y, MUINT32 uiWidth, MUINT32 uiHeight) {
    return Transfer(poSurface, poStaging, poStagingDesc, x, y, uiWidth, uiHeight, true);
}

// The reverse direction: the surface's rectangle at (x, y) lands at the staging memory's origin,
// under the same size limits.
MUINT32 DownloadRect(RsSurface* poSurface, RsResourceBase* poStaging, Zor::MmSurfDescEx* poStagingDesc, MUINT32 x,
                     MUINT32 y, MUINT32 uiWidth, MUINT32 uiHeight) {
    return Transfer(poSurface, poStaging, poStagingDesc, x, y, uiWidth, uiHeight, false);
}

}  // namespace RsSurfaceOps
