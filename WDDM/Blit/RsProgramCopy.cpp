// The program copy: the destination drawn as a textured rectangle by the
// device's second built-in program, with up to four source surfaces as its
// texture units. It stretches, filters, converts formats, rotates, keys on
// the source, and takes the plane chains the multi-plane strategy builds.
#include "WDDM/Blit/ColorConverter.h"
#include "WDDM/RsDevice.h"
#include "WDDM/RsStateEmitter.h"
#include "WDDM/Resources/RsSurface.h"
#include "WDDM/Resources/RsTexture.h"

namespace BU = UnitBlocks;

namespace B1 = Group1Blocks;
namespace B4 = Group4Blocks;
namespace B6 = Group6Blocks;

namespace {

constexpr MUINT32 kVetoProgram = 1u << 3;
constexpr MUINT32 kMaxSources = 4;

// Without kCopyRotate the rotation field is ignored, so it may hold anything. With the flag only
// its low two bits count, so 5 acts as 1.
MUINT32 RotationOf(const RsCopyRequest& q) { return (q.uiFlags & kCopyRotate) ? q.uiRotation & 3 : 0; }

// The sampling word's low bits by filter word (those that sample the constant texture: 4 and 5).
MUINT32 FilterBits(MUINT32 uiFilter) {
    switch (uiFilter) {
    case 0: return 0;
    case 1: return 0x12;
    case 3: return 0x1B;
    case 4:
    case 5: return 0x24;
    // Filter 2 and every word not listed above share this value.
    default: return 9;
    }
}

// The colour program's view of a copy request: its four flag bytes, key,
// rotation, conversion word and parameters.
BlitRequest ToBlitRequest(const RsCopyRequest& q) {
    BlitRequest b{};
    b.poSource = q.poSource;
    const RsBox* boxes[2] = {&q.oSrc, &q.oDst};
    MINT32* out[2] = {b.aiSourceBox, b.aiDestBox};
    for (int k = 0; k < 2; ++k) {
        const RsBox& x = *boxes[k];
        out[k][0] = x.x0, out[k][1] = x.y0, out[k][2] = x.z0, out[k][3] = x.x1, out[k][4] = x.y1, out[k][5] = x.z1;
    }
    b.ucFlags0 = static_cast<MUINT8>(q.uiFlags);
    b.ucFlags1 = static_cast<MUINT8>(q.uiFlags >> 8);
    b.ucFlags2 = static_cast<MUINT8>(q.uiFlags >> 16);
    b.ucFlags3 = static_cast<MUINT8>(q.uiFlags >> 24);
    b.uiKeyColor = q.auiKey[0];
    b.uiRotation = q.uiRotation;
    b.auiParams[0] = q.uiConversion;
    // The conversion word took slot 0, so auiReserved[0..4] land in slots 1 to 5.
    for (int i = 1; i < 6; ++i) b.auiParams[i] = q.auiReserved[i - 1];
    // Neutral controls: contrast and saturation are factors and must be 1, while brightness and
    // hue are left at the zero of the initialiser.
    b.adProcAmp[1] = b.adProcAmp[3] = 1.0;
    if (q.uiFlags & kCopyProcAmp)  // Flags3 bit 0 came with the flag byte
        for (int i = 0; i < 4; ++i) b.adProcAmp[i] = q.adProcAmp[i];
    return b;
}

// Drops z. Slices are chosen one at a time in the draw loop.
MRECT32 RectOf(const RsBox& b) { return MRECT32{b.x0, b.y0, b.x1, b.y1}; }

// The two overloads let SetIfChanged compare plain registers and surface addresses alike.
bool Same(MUINT32 a, MUINT32 b) { return a == b; }
bool Same(const SurfaceAddress& a, const SurfaceAddress& b) { return a.SameAs(b); }

// A unit field written only when it changes, marking its block.
template <class T>
void SetIfChanged(T& field, T value, MUINT32& dirty, MUINT32 bit) {
    if (!Same(field, value)) {
        field = value;
        // The bit is only ever added, so a mark left by an earlier change survives an equal write.
        dirty |= bit;
    }
}

}  // namespace

namespace RsSurfaceOps {

// Returns 1 when the copy was drawn or nothing was left to draw, and 0 when it is declined or
// fails. RsSubSurface::Blit answers 0 by converting on the CPU. A 0 does not promise an untouched
// destination: with several slices, those before the failing one have already been emitted.
MUINT32 ProgramCopy(RsSurface* poDst, RsCopyRequest* q) {
    RsDeviceBase* d = poDst->Device();
    const MUINT32 f = q->uiFlags;
    // The null test must stay first, since the option word is read through d.
    if (d == nullptr || (f & kCopyNoEngine) || (d->OptionWord(kOptWordEngineVeto) & kVetoProgram) ||
        (f & kCopyRectList) || ((f & kCopyPlaneMask) && !(f & kCopyRefused0)) ||
        !poDst->GetDescriptor()->IsInitialised() || !poDst->IsLocationValid(9))
        return 0;
    RsSurface* first = q->poSource;
    if (first == nullptr) return 0;
    // With this flag set the copy goes on only if both formats are equal.
    if ((f & kCopyFormatsMayDiffer) && first->GetFormat() != poDst->GetFormat()) return 0;
    BuiltinColorProgram& program = d->ColorProgram();
    const MUINT32 dstFmt = poDst->GetFormat();
    MUINT32 flag = 0;
    // Destination formats 41 and 42 pass through here once: the request is split into pieces and
    // handed back to this function with kCopyNoConvert set, which skips this branch the second
    // time.
    if ((dstFmt == 41 || dstFmt == 42) && !(f & kCopyNoConvert)) {
        // A shifted copy: up to four fetches of the source, chained.
        const BlitRequest b = ToBlitRequest(*q);
        BlitRequest scratch[5];
        program.SetSourceCount(1);
        if (!program.PrepareShiftedCopy(poDst, &b, scratch)) return 0;
        RsCopyRequest chain[5];
        MUINT32 n = 0;
        for (const BlitRequest* r = &scratch[0]; r != nullptr && n < kMaxSources; r = r->poNext, ++n) {
            chain[n] = *q;
            // Only the columns differ between pieces. Rows, slices and the other settings stay
            // those of the request.
            chain[n].oSrc.x0 = r->aiSourceBox[0], chain[n].oSrc.x1 = r->aiSourceBox[3];
            chain[n].oDst.x0 = r->aiDestBox[0], chain[n].oDst.x1 = r->aiDestBox[3];
            // The chain flag is rebuilt to agree with poNext, because the walk below follows the
            // pointer only when the flag is set.
            chain[n].uiFlags = (q->uiFlags & ~kCopyChain) | (r->poNext != nullptr ? kCopyChain : 0);
            // A fourth piece with a successor would point at chain[4], which is not filled. The
            // walk stops after four members, before reading it.
            chain[n].poNext = r->poNext != nullptr ? &chain[n + 1] : nullptr;
        }
        // The head alone needs the mark, as the nested call takes f from its first request.
        chain[0].uiFlags |= kCopyNoConvert;
        return ProgramCopy(poDst, &chain[0]);
    }
    // The chain of sources (at most four).
    const RsCopyRequest* members[kMaxSources];
    MUINT32 n = 0;
    for (const RsCopyRequest* m = q; m != nullptr && n < kMaxSources;
         m = (m->uiFlags & kCopyChain) ? m->poNext : nullptr)
        members[n++] = m;
    if (!(dstFmt == 41 || dstFmt == 42)) {
        // The flag becomes 1 if the destination or any source is of format class 3, or if any
        // member has a filter other than 0. It later selects bit 15 of the sampling word and the
        // low bits of uiRegEF.
        flag = poDst->GetFormatClass() == 3 ? 1 : 0;
        for (MUINT32 i = 0; i < n; ++i) {
            const RsCopyRequest& m = *members[i];
            if (m.poSource == nullptr) return 0;
            if (m.poSource->GetFormatClass() == 3 || ((m.uiFlags & kCopyFilter) && m.uiFilter != 0)) flag = 1;
        }
        program.SetSourceCount(n);
        const BlitRequest b = ToBlitRequest(*q);
        if (!program.Prepare(poDst, &b, &flag)) return 0;
    }
    if (poDst->Allocation() == nullptr || first->Allocation() == nullptr || first == poDst) return 0;
    // One quad is drawn for all sources, so they must share its rotation.
    for (MUINT32 i = 1; i < n; ++i)
        if (RotationOf(*members[i]) != RotationOf(*q)) return 0;

    // Destination geometry.
    RsBox dst = q->oDst;
    const Zor::SurfDescInitOpt& dOpt = poDst->GetDescriptor()->Options();
    if (dOpt.Flags() & 0x08) {
        // Both edges move by the same amount, so the box keeps its size.
        dst.x0 += static_cast<MINT32>(dOpt.m_auiWord[6]), dst.x1 += static_cast<MINT32>(dOpt.m_auiWord[6]);
        dst.y0 += static_cast<MINT32>(dOpt.m_auiWord[7]), dst.y1 += static_cast<MINT32>(dOpt.m_auiWord[7]);
    }
    // Kept from before clipping: the coordinates are computed from the full and the clipped box
    // together, so clipping does not change the scale.
    const RsBox full = dst;
    MINT32 clipZ = 0;
    if (f & kCopyClip) {
        const RsBox& c = q->oClip;
        const RsBox i{dst.x0 > c.x0 ? dst.x0 : c.x0, dst.y0 > c.y0 ? dst.y0 : c.y0, dst.z0 > c.z0 ? dst.z0 : c.z0,
                      dst.x1 < c.x1 ? dst.x1 : c.x1, dst.y1 < c.y1 ? dst.y1 : c.y1, dst.z1 < c.z1 ? dst.z1 : c.z1};
        // An empty intersection counts as success, and returns before any engine access has begun.
        if (i.x1 <= i.x0 || i.y1 <= i.y0 || i.z1 <= i.z0) return 1;
        clipZ = i.z0 - dst.z0;
        dst = i;
    }
    const MINT32 depth = dst.z1 - dst.z0;
    for (MUINT32 i = 0; i < n; ++i)
        if (members[i]->oSrc.z1 - members[i]->oSrc.z0 != depth) return 0;

    // Refusals above can simply return. From here on, every exit must end the destination's engine
    // access.
    first->BeginEngineAccess();
    poDst->BeginEngineAccess();
    RsStateEmitter* em = d->Emitter();
    MUINT32 info = 0;
    for (RsSurface* s : {first, poDst})
        if (s->Allocation() != nullptr && (s->Allocation()->m_uiFlags & RsResourceBase::kFlagInfo)) ++info;
    em->AddPendingWork(info);

    HwStateRecordWithParts& s = program.State();
    MUINT32 enables = 0;
    const MUINT32 firstClass = first->GetFormatClass();
    const MUINT32 rotation = RotationOf(*q);
    for (MUINT32 i = 0; i < n; ++i) {
        const RsCopyRequest& m = *members[i];
        RsSurface* src = m.poSource;
        MUINT32 selector;
        if (firstClass == 6 || firstClass == 7) {
            const MINT32 sw = q->oSrc.x1 - q->oSrc.x0, sh = q->oSrc.y1 - q->oSrc.y0;
            const MINT32 dw = q->oDst.x1 - q->oDst.x0, dh = q->oDst.y1 - q->oDst.y0;
            // An odd rotation swaps the axes: a 64x32 source is unscaled when the destination is
            // 32x64.
            const bool agree = (rotation & 1) ? (sw == dh && sh == dw) : (sw == dw && sh == dh);
            selector = agree && src->GetFormat() == dstFmt && !(q->uiFlags & kCopySelector4) ? 3 : 4;
        } else {
            selector = src->GetFormat() == dstFmt ? 3 : 4;
        }
        SurfaceAddress address = kDefaultSurfaceAddress;
        MUINT32 w1 = 0, w2 = 0;
        if (!src->GetLocation(selector, &address, &w1, &w2)) {
            poDst->EndEngineAccess();
            return 0;
        }
        HwStateGroup2& u = s.units[i];
        MUINT32 mode = 0x18, divisor = 1;
        const Zor::SurfDescInitOpt& sOpt = src->GetDescriptor()->Options();
        if (sOpt.Flags() & 0x08) {
            mode |= 0x80000;
            // The divisor reduces the sizes in the low halves of w1 and w2. With word 5 equal to 2
            // it is 4, and a low half of 400 is passed on as 100. A zero word gives 1, which
            // avoids dividing by zero.
            divisor = 2 * sOpt.m_auiWord[5] != 0 ? 2 * sOpt.m_auiWord[5] : 1;
            const MUINT32 v = sOpt.m_auiWord[5] & 0xF;
            SetIfChanged(u.uiReg7D, v << 15 | v << 24, u.uiDirty, BU::Flag(BU::kReg7C));
        } else {
            w2 &= 0x0FFFFFFFu;
        }
        if (f & kCopyKey) mode |= 0x200000;
        mode |= (src->GetDepth() < 2 ? 1u : 2u) << 8;
        const MUINT32 filter = (m.uiFlags & kCopyFilter) ? m.uiFilter : 0;
        // Example: filter 1 has set flag for an ordinary destination, so the base becomes
        // 0x12409080 and, with 0x12 in its low seven bits, 0x12409092.
        MUINT32 sampling = 0x12401080u | ((flag || firstClass == 1) ? 1u << 15 : 0);
        sampling = (sampling & ~0x7Fu) | FilterBits(filter);
        SurfaceAddress aux = kDefaultSurfaceAddress;
        if (filter == 4 || filter == 5) {
            // Without a constant texture the default address stays in place.
            if (d->ConstantTexture() != nullptr) d->ConstantTexture()->GetLocation(5, &aux, nullptr, nullptr);
            if (filter == 4) mode |= 3u << 14;
        }
        MUINT32 key = 0, keyMask = 0;
        if (f & kCopyKey) {
            // The key is given as a texel of the source format, so it is expanded for each source.
            // Alpha is dropped from key and mask, leaving only colour to be compared.
            key = ColorConverter::TexelToArgb(src->GetFormat(), q->auiKey[0]) & 0xFFFFFF;
            keyMask = 0xFFFFFF;
        }
        SetIfChanged(u.uiUnitReg, mode, u.uiDirty, BU::Flag(BU::kUnitReg));
        SetIfChanged(u.oTexture, address, u.uiDirty, BU::Flag(BU::kTexture));
        SetIfChanged(u.uiReg79, w1, u.uiDirty, BU::Flag(BU::kTexture));
        SetIfChanged(u.uiReg7A, w2, u.uiDirty, BU::Flag(BU::kTexture));
        SetIfChanged(u.uiReg7C, sampling, u.uiDirty, BU::Flag(BU::kReg7C));
        SetIfChanged(u.oAuxSurface, aux, u.uiDirty, BU::Flag(BU::kAuxSurface));
        // Without keying both values are zero, which clears a key left by an earlier copy.
        SetIfChanged(u.uiReg80, key, u.uiDirty, BU::Flag(BU::kReg80));
        SetIfChanged(u.uiReg81, keyMask, u.uiDirty, BU::Flag(BU::kReg80));
        if (!program.ComputeSourceCoords(i, RectOf(full), RectOf(dst), (w1 & 0xFFFF) / divisor, (w2 & 0xFFFF) / divisor,
                                         RectOf(m.oSrc), (f & kCopyOrientFlag) ? 1 : 0, (f & kCopyMirror) ? 1 : 0,
                                         rotation, filter, (f & (1u << 18)) ? 1 : 0)) {
            poDst->EndEngineAccess();
            return 0;
        }
        // Each unit takes two low bits and one from bit 20 up: two sources give 0x30000F.
        enables |= 3u << (2 * i) | 1u << (20 + i);
    }
    // Units that were not in use last time are marked whole, since SetIfChanged may have found
    // equal stale values and marked nothing. This must run before the count is overwritten: going
    // from 1 to 3 marks units 1 and 2.
    for (MUINT32 i = s.g4.uiUnitCount; i < n; ++i) s.units[i].uiChanged = 0xFFFFFFFFu;
    s.g4.uiUnitCount = n;
    // Needed for formats 41 and 42, which skipped the count set before Prepare.
    program.SetSourceCount(n);
    s.g4.uiAuxUnitCount = 0;
    s.g4.uiReg88 = enables | ((f & kCopyNoConvert) ? 1u << 19 : 0);
    s.g4.uiDirty |= B4::Flag(B4::kControl);
    s.r.uiKind = 5;
    s.g1.uiRegEF = (s.g1.uiRegEF & ~3u) | (flag ? 1 : 2);
    s.g1.uiDirty |= B1::Flag(B1::kControl);
    const float w = static_cast<float>(dst.x1 - dst.x0), h = static_cast<float>(dst.y1 - dst.y0);
    static constexpr float kSign[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    // Rotation is expressed through the signs of the extents: rotation 2 of a 100x50 box passes
    // -100 and -50.
    BuiltinProgram::SetQuad(s.r, static_cast<float>(dst.x0), static_cast<float>(dst.y0), w * kSign[rotation][0],
                            h * kSign[rotation][1]);
    const MUINT32 mask = (f & kCopyPlaneMask) ? q->uiPlaneMask & 0xFFFF : 0xFFFF;
    if ((s.g6.uiRegAB & 0xFFFF) != mask) {
        s.g6.uiRegAB = (s.g6.uiRegAB & ~0xFFFFu) | mask;
        s.g6.uiDirty |= B6::Flag(B6::kRegAB);
    }
    s.r.bProgramPartsChanged = s.r.bContextPartsChanged = 1;
    MUINT32 ok = 1;
    for (MINT32 z = 0; z < depth && ok; ++z) {
        // The slice is selected before the location is read, so that each pass gets its own
        // target.
        if (poDst->GetDepth() > 1) poDst->SelectSlice(static_cast<MUINT32>(dst.z0 + z));
        poDst->GetLocation(6, &s.g6.aoColorTarget[0], &s.g6.auColorTargetReg[0], nullptr);
        s.g6.uiDirty |= B6::Flag(B6::kColorTarget);
        const MUINT32 target = s.g6.auColorTargetReg[0] >> 24;
        const MUINT32 element =
            (target == 0x3C || target == 0x38 || target == 0x34) ? 2
            : (target == 0x50 || target == 0x3B || target == 0x74 || target == 0x54 || target == 0x78 || target == 0x75)
                ? 1
                : 0;
        s.g4.uiReg89 = (s.g4.uiReg89 & ~7u) | element;
        // Also bounded by n, so that members is not read past its filled entries.
        const MUINT32 slices = s.r.uiKind5Count < n ? s.r.uiKind5Count : n;
        for (MUINT32 i = 0; i < slices; ++i)
            program.SetSourceSlice(i, static_cast<MUINT32>(clipZ + members[i]->oSrc.z0 + z),
                                   members[i]->poSource->GetDepth());
        s.r.bFixupPending = 1;
        // The draw is written only if the state was emitted. Either failure ends the loop.
        ok = em->Emit(&s.r, 1, JoinFor(d, poDst)) && em->WriteQuadDraw((f & kCopyNoWait) ? 0 : 1, 1) ? 1 : 0;
    }
    poDst->EndEngineAccess();
    return ok;
}

}  // namespace RsSurfaceOps
