// The CPU strategies of the surface copy and fill: equal-size copies (with
// the red-blue exchange between the two 8:8:8:8 orders), point-sampled
// stretches, and fills, all through the surfaces' locks.
#include <string.h>

#include "WDDM/RsDevice.h"
#include "WDDM/Resources/RsSurface.h"
#include "WDDM/Resources/SurfaceAddressWalker.h"

namespace {

// A box with its coordinates clamped into a surface, its border texels included.
RsBox Clamped(const RsBox& b, RsSurface* s) {
    // Each coordinate is clamped on its own, so a mirrored box stays mirrored: on a 64-row surface
    // y0 = 70, y1 = 10 becomes 64 and 10. The other box of a copy is not cut to match, which can
    // leave the two sizes unequal.
    auto c = [](MINT32 v, MUINT32 hi) { return v < 0 ? 0 : v > static_cast<MINT32>(hi) ? static_cast<MINT32>(hi) : v; };
    const MUINT32 w = s->GuardedWidth(), h = s->GuardedHeight(), d = s->GuardedDepth();
    return RsBox{c(b.x0, w), c(b.y0, h), c(b.z0, d), c(b.x1, w), c(b.y1, h), c(b.z1, d)};
}

MINT64 Abs(MINT64 v) { return v < 0 ? -v : v; }
// Only y1 == y0 counts as empty vertically, because y1 below y0 marks a mirrored box; x and z have
// no mirrored form here.
bool IsEmpty(const RsBox& b) { return b.x1 <= b.x0 || b.y1 == b.y0 || b.z1 <= b.z0; }
// Meant for the box as requested, before clamping: one reaching past the surface, or a mirrored
// one, does not count as whole.
bool CoversWhole(const RsBox& b, RsSurface* s) {
    return b.x0 == 0 && b.y0 == 0 && b.z0 == 0 && b.x1 == static_cast<MINT32>(s->GuardedWidth()) &&
           b.y1 == static_cast<MINT32>(s->GuardedHeight()) && b.z1 == static_cast<MINT32>(s->GuardedDepth());
}

// The rows of a box: the first row and the count; a mirrored box (y1
// below y0) covers rows y1 .. y0 - 1 and is walked from its last row up.
struct Rows {
    MINT64 first;
    MINT64 count;
    MINT64 step;  // +1 or -1
};
// Expects a clamped box. For y0 = 8, y1 = 4 it gives first 7, count 4, step -1, so rows 7, 6, 5, 4
// are visited.
Rows RowsOf(const RsBox& b) {
    if (b.y1 >= b.y0) return Rows{b.y0, b.y1 - b.y0, 1};
    return Rows{b.y0 - 1, b.y0 - b.y1, -1};
}

// True only across the two pairs, 12 or 13 against 14 or 15; a copy from 12 to 13 keeps its byte
// order.
bool IsRgbSwap(MUINT32 s, MUINT32 d) {
    const bool sA = s == 12 || s == 13, sB = s == 14 || s == 15, dA = d == 12 || d == 13, dB = d == 14 || d == 15;
    return (sA && dB) || (sB && dA);
}

// The locks of a CPU copy: the source read-only, then the destination.
class CpuLocks {
public:
    // The destination is locked only once the source lock has succeeded and given a pointer, so a
    // failed source leaves the destination untouched. Callers must test Ok() before using either
    // request.
    CpuLocks(RsSurface* src, RsSurface* dst, MUINT32 srcFlags, MUINT32 dstFlags) : m_poSrc(src), m_poDst(dst) {
        m_oSrc.uiFlags = srcFlags;
        m_oDst.uiFlags = dstFlags;
        m_bSrc = src->Lock(&m_oSrc) == kLockDone && m_oSrc.pvData != nullptr;
        m_bDst = m_bSrc && dst->Lock(&m_oDst) == kLockDone && m_oDst.pvData != nullptr;
    }
    // Releases whatever was obtained, so callers may return at any point after construction.
    // Unlock receives the same request object that Lock filled in, which is why both requests live
    // in this class.
    ~CpuLocks() {
        if (m_bSrc) m_poSrc->Unlock(&m_oSrc);
        if (m_bDst) m_poDst->Unlock(&m_oDst);
    }
    bool Ok() const { return m_bSrc && m_bDst; }
    RsLockRequest& Src() { return m_oSrc; }
    RsLockRequest& Dst() { return m_oDst; }

private:
    RsSurface* m_poSrc;
    RsSurface* m_poDst;
    RsLockRequest m_oSrc{};
    RsLockRequest m_oDst{};
    bool m_bSrc = false, m_bDst = false;
};

// One bit per pixel, least significant bit the leftmost pixel.
void CopyBits(const RsBox& sb, const RsBox& db, RsLockRequest& s, RsLockRequest& d) {
    const Rows sr = RowsOf(sb), dr = RowsOf(db);
    // The last byte that holds a pixel of the source box. Reads beyond it yield 0 instead of
    // running past the end of the row.
    const MINT64 lastSrcByte = (MINT64(sb.x1) - 1) / 8;
    for (MINT64 z = 0; z < db.z1 - db.z0; ++z) {
        for (MINT64 r = 0; r < dr.count; ++r) {
            const MUINT8* srow = static_cast<const MUINT8*>(s.pvData) + (sb.z0 + z) * MINT64(s.uiSlicePitch) +
                                 (sr.first + sr.step * r) * MINT64(s.uiPitch);
            MUINT8* drow = static_cast<MUINT8*>(d.pvData) + (db.z0 + z) * MINT64(d.uiSlicePitch) +
                           (dr.first + dr.step * r) * MINT64(d.uiPitch);
            // The loop includes byte x1 / 8 even when the box ends on a byte edge; the end mask is
            // then (1 << 0) - 1 = 0 and the byte is skipped without being touched.
            for (MINT64 j = db.x0 / 8; j <= db.x1 / 8; ++j) {
                MUINT32 mask = 0xFF;
                if (j == db.x0 / 8) mask &= 0xFFu << (db.x0 % 8);
                if (j == db.x1 / 8) mask &= (1u << (db.x1 % 8)) - 1;
                if (mask == 0) continue;
                // Source bit of destination bit 0 of this byte.
                const MINT64 bit = MINT64(sb.x0) - db.x0 + 8 * j;
                // Rounds down for negative values too, which keeps the shift within 0 to 7. With
                // source x0 = 0, destination x0 = 3 and j = 0, bit is -3, k is -1 and the shift is
                // 5, so source pixel 0 (window bit 8) lands on destination bit 3.
                const MINT64 k = bit >= 0 ? bit / 8 : (bit - 7) / 8;
                const MUINT32 shift = static_cast<MUINT32>(bit - 8 * k);
                auto at = [&](MINT64 i) -> MUINT32 { return i >= 0 && i <= lastSrcByte ? srow[i] : 0; };
                // Eight wanted bits can straddle two source bytes, so both are joined with the
                // later byte on top before shifting.
                const MUINT32 window = at(k) | at(k + 1) << 8;
                const MUINT32 v = (window >> shift) & 0xFF;
                // Pixels of this byte outside the box keep their old values through the inverted
                // mask.
                drow[j] = static_cast<MUINT8>((drow[j] & ~mask) | (v & mask));
            }
        }
    }
}

// One row of a fill: rowBytes bytes of elements of bpp bits (8 and up); word
// k of an element takes value and mask word k. Unmasked rows only store.
template <bool kMasked>
void FillRow(MUINT8* p, MUINT64 rowBytes, MUINT64 bpp, const MUINT32 value[4], const MUINT32 mask[4]) {
    // Despite its name, the set bits of keep are those taken from v; the clear bits keep what
    // memory holds. Going through memcpy makes the access valid at unaligned addresses.
    auto put = [](MUINT8* at, auto v, decltype(v) keep) {
        if constexpr (kMasked) {
            decltype(v) old;
            memcpy(&old, at, sizeof old);
            v = static_cast<decltype(v)>((old & ~keep) | (v & keep));
        }
        memcpy(at, &v, sizeof v);
    };
    switch (bpp) {
    case 8:
        if constexpr (!kMasked) {
            memset(p, static_cast<int>(value[0] & 0xFF), rowBytes);
        } else {
            for (MUINT64 i = 0; i < rowBytes; ++i) put(p + i, MUINT8(value[0]), MUINT8(mask[0]));
        }
        break;
    case 16:
        for (MUINT64 i = 0; i + 2 <= rowBytes; i += 2) put(p + i, MUINT16(value[0]), MUINT16(mask[0]));
        break;
    case 32:
        for (MUINT64 i = 0; i + 4 <= rowBytes; i += 4) put(p + i, value[0], mask[0]);
        break;
    // Elements wider than 32 bits repeat their value words in turn: at 64 bits words is 2, so the
    // row receives value[0], value[1], value[0] and so on. The & 3 keeps the index inside the
    // four-word arrays.
    default: {
        const MUINT32 words = static_cast<MUINT32>(bpp / 32 != 0 ? bpp / 32 : 1);
        for (MUINT64 i = 0; i + 4 <= rowBytes; i += 4) {
            const MUINT32 k = static_cast<MUINT32>((i / 4) % words) & 3;
            put(p + i, value[k], mask[k]);
        }
        break;
    }
    }
}

}  // namespace

namespace RsSurfaceOps {

// Decides whether an equal-size copy by lock and pitch can serve the request, without locking
// anything. CopyByCpu calls it with clamped boxes, so boxes that clamping made unequal are refused
// there.
MUINT32 CanCopyByCpu(RsSurface* poDst, const RsCopyRequest* q) {
    RsSurface* src = q->poSource;
    const MUINT32 f = q->uiFlags;
    if (src == nullptr || src == poDst || (f & (kCopyPlaneMask | kCopyRotate | kCopyNoCpuA | kCopyNoCpuB))) return 0;
    // Heights are compared by magnitude so that either box may be mirrored; widths and depths must
    // match with their sign.
    if (q->oSrc.x1 - q->oSrc.x0 != q->oDst.x1 - q->oDst.x0 ||
        Abs(MINT64(q->oSrc.y1) - q->oSrc.y0) != Abs(MINT64(q->oDst.y1) - q->oDst.y0) ||
        q->oSrc.z1 - q->oSrc.z0 != q->oDst.z1 - q->oDst.z0)
        return 0;
    if (f & kCopyNoCpu) return 0;
    // Differing formats pass only if the request allows them, the pixel sizes agree, and strict
    // formats are not combined with a conversion word.
    if (src->GetFormat() != poDst->GetFormat() &&
        (((f & kCopyStrictFormats) && q->uiConversion != 0) || src->GetBitsPerPixel() != poDst->GetBitsPerPixel() ||
         !(f & kCopyFormatsMayDiffer)))
        return 0;
    // With direct access, an allocation in descriptor mode 1 without kClassLock64 needs the
    // address walker. CopyByCpuStretch has one, whereas CopyByCpu steps by pitch alone, so such
    // surfaces are refused here. A surface in caller memory has no allocation and passes.
    if (f & kCopyDirectCpu) {
        for (RsSurface* s : {src, poDst}) {
            RsResourceBase* r = s->Allocation();
            if (r != nullptr && !(r->m_uiMemoryClass & RsResourceBase::kClassLock64) &&
                s->GetDescriptor()->m_eMode == 1)
                return 0;
        }
    }
    return 1;
}

// Answers 1 when the copy is done or nothing is left to copy, and 0 when this strategy cannot do
// it.
MUINT32 CopyByCpu(RsSurface* poDst, RsCopyRequest* q) {
    RsSurface* src = q->poSource;
    if (src == nullptr) return 0;
    const bool direct = (q->uiFlags & kCopyDirectCpu) != 0;
    const MUINT32 srcFlags = kLockReadOnly | (direct ? kLockInner : 0);
    const MUINT32 dstFlags = kLockNoCopyIn | (CoversWhole(q->oDst, poDst) ? kLockBit1 : 0) | (direct ? kLockInner : 0);
    // Works on a private copy of the request, so the caller's boxes stay as they were.
    RsCopyRequest c = *q;
    c.oSrc = Clamped(q->oSrc, src);
    c.oDst = Clamped(q->oDst, poDst);
    // Tested before CanCopyByCpu, so a box clamped away entirely counts as done even where the
    // copy itself would be refused.
    if (IsEmpty(c.oSrc) || IsEmpty(c.oDst)) return 1;
    if (!CanCopyByCpu(poDst, &c)) return 0;
    CpuLocks locks(src, poDst, srcFlags, dstFlags);
    if (!locks.Ok()) return 0;
    RsLockRequest& s = locks.Src();
    RsLockRequest& d = locks.Dst();
    // One-bit pixels can start inside a byte, which the byte-based row copy below cannot express.
    if (poDst->GetFormat() == 51) {
        CopyBits(c.oSrc, c.oDst, s, d);
        return 1;
    }
    const Zor::PlaneDivisors block = Zor::BlockSize(poDst->GetFormat());
    // Class 1 stores blocks of 4 by 4 texels, so one stored row carries four texel rows. Other
    // classes group texels horizontally at most.
    const MUINT64 bw = poDst->GetFormatClass() == 1 ? 4 : block.x, bh = poDst->GetFormatClass() == 1 ? 4 : 1;
    const MUINT64 bpp = poDst->GetBitsPerPixel();
    // Widens a box to whole blocks, since part of a block cannot be copied: with blocks 4 wide, x
    // from 5 to 9 becomes 4 to 12. In a mirrored box y1 is the upper edge, so it is y1 that rounds
    // down and y0 that rounds up.
    auto round = [bw, bh](RsBox b) {
        auto down = [](MINT64 v, MUINT64 m) { return static_cast<MINT32>(v / MINT64(m) * MINT64(m)); };
        auto up = [](MINT64 v, MUINT64 m) { return static_cast<MINT32>((v + MINT64(m) - 1) / MINT64(m) * MINT64(m)); };
        const bool mirrored = b.y1 < b.y0;
        b.x0 = down(b.x0, bw), b.x1 = up(b.x1, bw);
        if (mirrored)
            b.y1 = down(b.y1, bh), b.y0 = up(b.y0, bh);
        else
            b.y0 = down(b.y0, bh), b.y1 = up(b.y1, bh);
        return b;
    };
    const RsBox sb = round(c.oSrc), db = round(c.oDst);
    // The factor bh accounts for the texel rows packed into one block row: 16 texels at 4 bits in
    // class 1 give 16 * 4 * 4 / 8 = 32 bytes.
    const MUINT64 rowBytes = ((MUINT64(db.x1) - db.x0) * bh * bpp + 7) / 8;
    const Rows sr = RowsOf(sb), dr = RowsOf(db);
    const MINT64 rows = dr.count / MINT64(bh);
    const bool swap = IsRgbSwap(src->GetFormat(), poDst->GetFormat());
    const MUINT64 px = bpp / 8;
    for (MINT64 z = 0; z < db.z1 - db.z0; ++z) {
        for (MINT64 r = 0; r < rows; ++r) {
            // Texel rows become block rows: a mirrored box from y0 = 8 to y1 = 0 with bh = 4
            // starts at 7 / 4 = 1 and then steps to 0.
            const MINT64 srow = sr.first / MINT64(bh) + sr.step * r, drow = dr.first / MINT64(bh) + dr.step * r;
            const MUINT8* sp = static_cast<const MUINT8*>(s.pvData) + (MUINT64(sb.x0) * bh * bpp) / 8 +
                               srow * MINT64(s.uiPitch) + (sb.z0 + z) * MINT64(s.uiSlicePitch);
            MUINT8* dp = static_cast<MUINT8*>(d.pvData) + (MUINT64(db.x0) * bh * bpp) / 8 + drow * MINT64(d.uiPitch) +
                         (db.z0 + z) * MINT64(d.uiSlicePitch);
            // memmove, unlike memcpy, stays defined if the two rows overlap in memory.
            memmove(dp, sp, rowBytes);
            // The exchange is done in the destination after the copy, so the source, locked
            // read-only, is never written. Bytes 0 and 2 of each pixel trade places; bytes 1 and 3
            // stay.
            if (swap)
                for (MUINT64 i = 0; i + px <= rowBytes; i += px) {
                    const MUINT8 t = dp[i];
                    dp[i] = dp[i + 2];
                    dp[i + 2] = t;
                }
        }
    }
    return 1;
}

// Scales by picking one source texel for each destination texel, without blending. Formats must be
// equal, as bytes are moved unchanged. The refusals that need no mapping come before the locks are
// taken.
MUINT32 CopyByCpuStretch(RsSurface* poDst, RsCopyRequest* q) {
    RsSurface* src = q->poSource;
    if (src == nullptr || src->GetFormat() != poDst->GetFormat() || (q->uiFlags & kCopyNoCpu)) return 0;
    const bool direct = (q->uiFlags & kCopyDirectCpu) != 0;
    MUINT32 srcFlags = kLockReadOnly, dstFlags = CoversWhole(q->oDst, poDst) ? kLockBit1 : 0;
    SurfaceAddressWalker walkers[2];
    bool swizzled[2] = {false, false};
    RsSurface* sides[2] = {src, poDst};
    if (direct) {
        srcFlags |= kLockInner;
        dstFlags |= kLockInner;
        for (MUINT32 i = 0; i < 2; ++i) {
            RsResourceBase* r = sides[i]->Allocation();
            const Zor::MmSurfDescEx& d = *sides[i]->GetDescriptor();
            if (r == nullptr || (r->m_uiMemoryClass & RsResourceBase::kClassLock64) || d.m_eMode != 1) continue;
            swizzled[i] = true;
            // The walker is set up from the descriptor's memory configuration while nothing is
            // locked yet, so a layout it cannot handle simply refuses the copy.
            if (!walkers[i].Select(d, SurfaceAddressWalker::ConfigOf(d.m_uiMEMCONFIG),
                                   SurfaceAddressWalker::BankModeOf(d.m_uiMEMCONFIG)))
                return 0;
        }
    }
    const RsBox sb = Clamped(q->oSrc, src), db = Clamped(q->oDst, poDst);
    if (IsEmpty(sb) || IsEmpty(db)) return 1;
    // Mirrored boxes are left to the equal-size copy.
    if (sb.y1 < sb.y0 || db.y1 < db.y0) return 0;
    // A surface is not stretched onto itself, because rows already written could be read again as
    // source.
    if (src == poDst ||
        (q->uiFlags & (kCopyKey | kCopyKeyB | kCopyRotate | kCopyOrientFlag | kCopyMirror | kCopyFilter)))
        return 0;
    if ((swizzled[0] || swizzled[1]) && poDst->Device() != nullptr && poDst->Device()->FourthWord() != 0) return 0;
    const MUINT32 bpp = poDst->GetBitsPerPixel();
    // Addresses below are whole bytes, so pixels smaller than a byte cannot be reached.
    if (bpp == 1 || bpp == 4 || bpp < 8) return 0;
    CpuLocks locks(src, poDst, srcFlags, dstFlags);
    if (!locks.Ok()) return 0;
    // 13.19 fixed point, in 64 bits: widths from 8192 up would wrap in 32.
    const MINT64 stepX = (MINT64(sb.x1 - sb.x0) << 19) / (db.x1 - db.x0);
    const MINT64 stepY = (MINT64(sb.y1 - sb.y0) << 19) / (db.y1 - db.y0);
    const MINT64 stepZ = (MINT64(sb.z1 - sb.z0) << 19) / (db.z1 - db.z0);
    // A step of 0 means an enlargement beyond what 19 fraction bits can express.
    if (stepX == 0 || stepY == 0 || stepZ == 0) return 0;
    // The area walked: the clip box (within the destination) or the destination box.
    RsBox area = db;
    // Clipping narrows only the area walked. Source positions are still measured from the
    // destination box's origin, so the clipped picture does not shift or change scale.
    if (q->uiFlags & kCopyClip) {
        const RsBox c = Clamped(q->oClip, poDst);
        area = RsBox{c.x0 > db.x0 ? c.x0 : db.x0, c.y0 > db.y0 ? c.y0 : db.y0, c.z0 > db.z0 ? c.z0 : db.z0,
                     c.x1 < db.x1 ? c.x1 : db.x1, c.y1 < db.y1 ? c.y1 : db.y1, c.z1 < db.z1 ? c.z1 : db.z1};
    }
    const MUINT32 bytes = bpp / 8;
    RsLockRequest* l[2] = {&locks.Src(), &locks.Dst()};
    MUINT64 base[2] = {0, 0};
    // The walker is given this base and address() subtracts it again, which leaves an offset that
    // can be added to the mapped pointer.
    for (MUINT32 i = 0; i < 2; ++i)
        if (swizzled[i])
            base[i] = sides[i]->Allocation()->m_uiBaseAddress + sides[i]->GetDescriptor()->Options().m_auiWord[3];
    auto address = [&](MUINT32 i, MINT64 x, MINT64 y, MINT64 z) -> MUINT8* {
        MUINT8* p = static_cast<MUINT8*>(l[i]->pvData);
        if (swizzled[i])
            return p + (walkers[i].Address(static_cast<MUINT32>(base[i]), static_cast<MUINT32>(x),
                                           static_cast<MUINT32>(y), static_cast<MUINT32>(z)) -
                        base[i]);
        return p + x * bpp / 8 + y * MINT64(l[i]->uiPitch) + z * MINT64(l[i]->uiSlicePitch);
    };
    // Maps a destination coordinate to a source coordinate, dropping the fraction: origin 10,
    // distance 3 and a step of one half give 11.5, hence 11. The result is held between origin and
    // last, so sampling stays inside the source box.
    auto source = [](MINT64 origin, MINT64 d, MINT64 dOrigin, MINT64 step, MINT64 last) {
        const MINT64 v = ((origin << 19) + (d - dOrigin) * step) >> 19;
        return v < origin ? origin : v > last ? last : v;
    };
    const bool linear = !swizzled[0] && !swizzled[1];
    const MUINT64 areaBytes = MUINT64(area.x1 - area.x0) * bytes;
    for (MINT64 z = area.z0; z < area.z1; ++z) {
        const MINT64 sz = source(sb.z0, z, db.z0, stepZ, sb.z1 - 1);
        // Reset for each slice, as rows of the previous one may come from another source slice.
        // The -1 matches no source row because clamped coordinates are not negative.
        const MUINT8* previous = nullptr;
        MINT64 previousY = -1;
        for (MINT64 y = area.y0; y < area.y1; ++y) {
            const MINT64 sy = source(sb.y0, y, db.y0, stepY, sb.y1 - 1);
            if (!linear) {
                for (MINT64 x = area.x0; x < area.x1; ++x) {
                    const MINT64 sx = source(sb.x0, x, db.x0, stepX, sb.x1 - 1);
                    memcpy(address(1, x, y, z), address(0, sx, sy, sz), bytes);
                }
                continue;
            }
            // Linear on both sides: a row that reads the source row its
            // predecessor read copies that row; the others walk the columns.
            MUINT8* row = address(1, area.x0, y, z);
            // In a twofold vertical enlargement every second row takes this path. The bytes come
            // from the destination row written earlier, which already has the horizontal scaling
            // applied.
            if (sy == previousY) {
                memcpy(row, previous, areaBytes);
                continue;
            }
            // Taken at column 0, because source() answers columns counted from the surface's edge
            // and not from the box.
            const MUINT8* from = address(0, 0, sy, sz);
            // The element type fixes the memcpy size at compile time, which lets the common pixel
            // sizes be moved without a variable-length copy for each texel.
            auto columns = [&](auto element) {
                using E = decltype(element);
                for (MINT64 x = area.x0; x < area.x1; ++x)
                    memcpy(row + (x - area.x0) * sizeof(E),
                           from + source(sb.x0, x, db.x0, stepX, sb.x1 - 1) * sizeof(E), sizeof(E));
            };
            switch (bytes) {
            case 1: columns(MUINT8{}); break;
            case 2: columns(MUINT16{}); break;
            case 4: columns(MUINT32{}); break;
            case 8: columns(MUINT64{}); break;
            default:
                for (MINT64 x = area.x0; x < area.x1; ++x)
                    memcpy(row + (x - area.x0) * bytes, from + source(sb.x0, x, db.x0, stepX, sb.x1 - 1) * bytes,
                           bytes);
                break;
            }
            previous = row;
            previousY = sy;
        }
    }
    return 1;
}

// Fills one box with a repeated value, optionally under a bit mask. A result of 0 means nothing
// was written and another strategy is needed; an empty box answers 1.
MUINT32 FillByCpu(RsSurface* poSurface, RsFillRequest* q) {
    if (q->uiFlags & kFillRectList) return 0;
    MUINT32 w = poSurface->GetWidth(), h = poSurface->GetHeight(), d = poSurface->GetDepth();
    // For this kind the limits are the descriptor's aligned sizes, so the fill can reach the
    // padding beyond the nominal width and height, in a single slice.
    if (poSurface->Kind() == 14) {
        w = poSurface->GetDescriptor()->m_uiAlignedWidth;
        h = poSurface->GetDescriptor()->m_uiAlignedHeight;
        d = 1;
    }
    auto c = [](MINT32 v, MUINT32 hi) { return v < 0 ? 0 : v > static_cast<MINT32>(hi) ? static_cast<MINT32>(hi) : v; };
    RsBox b{c(q->oBox.x0, w), c(q->oBox.y0, h), c(q->oBox.z0, d), c(q->oBox.x1, w), c(q->oBox.y1, h), c(q->oBox.z1, d)};
    // Unlike in a copy, y1 below y0 has no mirrored meaning here and counts as empty.
    if (b.x1 <= b.x0 || b.y1 <= b.y0 || b.z1 <= b.z0) return 1;
    const bool masked = (q->uiFlags & kFillMask) != 0;
    const bool whole = b.x0 == 0 && b.y0 == 0 && b.z0 == 0 && b.x1 == static_cast<MINT32>(w) &&
                       b.y1 == static_cast<MINT32>(h) && b.z1 == static_cast<MINT32>(d);
    // The flag is passed only if all texels are replaced outright; a masked fill still needs the
    // old contents.
    RsLockRequest l{(whole && !masked) ? kLockBit1 : 0u, nullptr, nullptr, 0, 0, {0, 0}};
    if (poSurface->Lock(&l) != kLockDone || l.pvData == nullptr) return 0;
    const MUINT32 cls = poSurface->GetFormatClass();
    const MUINT32 gw = cls == 1 ? 4 : cls == 8 ? 2 : 1, gh = cls == 1 ? 4 : 1;
    // Rounds outward to whole texel groups, after clamping, so the box may pass the nominal size:
    // a 2 by 2 surface of class 1 is filled as one full 4 by 4 block.
    b.x0 = b.x0 / gw * gw, b.y0 = b.y0 / gh * gh;
    b.x1 = (b.x1 + gw - 1) / gw * gw, b.y1 = (b.y1 + gh - 1) / gh * gh;
    const MUINT64 bpp = poSurface->GetBitsPerPixel();
    const MUINT64 rowBytes = (gh * bpp * (MUINT64(b.x1) - b.x0) + 7) / 8;
    const MUINT64 rows = (MUINT64(b.y1) - b.y0) / gh;
    MUINT32 value[4], mask[4];
    for (MUINT32 i = 0; i < 4; ++i) {
        value[i] = q->auiValue[i];
        // An unmasked fill gets all-ones masks because the one-bit path below reads the mask
        // whatever the flag says.
        mask[i] = masked ? q->auiMask[i] : 0xFFFFFFFFu;
    }
    const MUINT8* first = nullptr;
    for (MINT64 z = b.z0; z < b.z1; ++z) {
        for (MUINT64 r = 0; r < rows; ++r) {
            MUINT8* row = static_cast<MUINT8*>(l.pvData) + (b.y0 / gh + r) * l.uiPitch + z * MINT64(l.uiSlicePitch);
            if (bpp == 1) {
                const bool set = ((value[0] & mask[0]) & 1) != 0;
                // Bytes x0 / 8 to (x1 - 1) / 8: a box ending on a byte edge leaves the next byte alone.
                const MINT64 last = (b.x1 - 1) / 8;
                for (MINT64 j = b.x0 / 8; j <= last; ++j) {
                    MUINT32 m = 0xFF;
                    if (j == b.x0 / 8) m &= 0xFFu << (b.x0 % 8);
                    // The % 8 test matters here because last is itself inside the box: for x1 = 16
                    // the mask would otherwise become 0 and byte 1 would stay unfilled. For x0 =
                    // 3, x1 = 13 the masks are F8 for byte 0 and 1F for byte 1.
                    if (j == last && b.x1 % 8 != 0) m &= (1u << (b.x1 % 8)) - 1;
                    row[j] = static_cast<MUINT8>(set ? row[j] | m : row[j] & ~m);
                }
                continue;
            }
            MUINT8* p = row + (MUINT64(b.x0) * gh * bpp) / 8;
            // Unmasked rows are all alike: the first is written, the others copy it.
            if (first != nullptr) {
                memcpy(p, first, rowBytes);
                continue;
            }
            if (masked) {
                FillRow<true>(p, rowBytes, bpp, value, mask);
            } else {
                FillRow<false>(p, rowBytes, bpp, value, mask);
                first = p;
            }
        }
    }
    // This lock has no guard object: a return added between Lock and here would leave the surface
    // locked.
    poSurface->Unlock(&l);
    return 1;
}

}  // namespace RsSurfaceOps
