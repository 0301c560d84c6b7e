#include "shader/pipeline/DrawRoutines.h"

#include <string.h>

#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/RsCommandStream.h"

namespace DrawRoutines {

namespace {

// Patch types of the index-data addresses.
constexpr MUINT32 kPatchIndexStart = 44, kPatchIndexEnd = 45;

MUINT32 Header(MUINT32 uiOp, MUINT32 uiFlag) { return uiOp | (uiFlag & kPacketFetchFlag); }

// An index-buffer packet over n indices of the given size at the address.
void IndexPacket(RsDrawPacketBuilder& b, MUINT32 uiOp, const SurfaceAddress& a, MUINT32 uiSize, MUINT32 n, MUINT32 uiFlag) {
    StreamWriterSubclass& w = *b.Engine();
    MUINT32 end;
    if (uiSize == 4) end = 4 * n;
    else end = ((n >> 1) + (n & 1)) * 4 | (n & 1) * 2;
    const MUINT32 data[2] = {0, 0};
    if (!b.WritePacket(Header(uiOp, uiFlag), data, 2)) return;
    w.Relocate(2, a, kPatchIndexStart);
    w.Relocate(3, a.At(a.Field() & ~3u).Plus(end), kPatchIndexEnd);
}

void IndexedDraw(RsDrawPacketBuilder& b, MUINT32 uiOp, MUINT32 uiPass, MUINT32 n, MUINT32 uiFlag) {
    const DrawRecord& d = *b.GetDrawRecord();
    RsDrawEngine& e = *b.DrawEngine();
    if (b.uiSubDrawCount == 0) {
        IndexPacket(b, uiOp, b.oBatchData, d.uiIndexSize, n, uiFlag);
        return;
    }
    // One packet per sub-draw record, each over its part of the batch's block.
    const DrawSubRecord* r = static_cast<const DrawSubRecord*>(d.pvSubDraws);
    MUINT32 at = 0, type = d.uiType;
    for (MUINT32 i = 0; i < b.uiSubDrawCount; ++i) {
        const MUINT32 t = r[i].uiType & 15;
        if (t != type) {
            e.EmitPrimitiveSetup(b.Engine(), uiPass, t);
            type = t;
        }
        const MUINT32 size = r[i].uiIndexSize != 0 ? r[i].uiIndexSize : d.uiIndexSize;
        IndexPacket(b, size == 4 ? kPacketIndex32 : kPacketIndex16, b.oBatchData.Plus(4 * at), size, r[i].uiCount, uiFlag);
        at += r[i].uiDwordsUsed;
    }
}

// Copies count indices (8-bit ones widened to 16 bits) into a data block;
// an index outside the draw's valid index bytes reads 0.
MBOOL CopyIndices(RsDrawPacketBuilder& b, MUINT32 uiSize, const MUINT8* src, MUINT32 count, MUINT32 total, MUINT32 uiRebase) {
    const DrawRecord& d = *b.GetDrawRecord();
    const MUINT32 outSize = uiSize == 4 ? 4 : 2;
    const MUINT32 dwords = outSize == 4 ? total : (total + 1) / 2;
    MUINT32* p = OpenDataBlock(b, dwords == 0 ? 1 : dwords, &b.oBatchData);
    if (p == nullptr) return MFALSE;
    memset(p, 0, 4 * (dwords == 0 ? 1 : dwords));
    MUINT32 last = 0;
    for (MUINT32 i = 0; i < total; ++i) {
        MUINT32 v = last;
        if (i < count) {
            const MUINT8* at = src + MUINT64(i) * uiSize;
            if (at < d.pbIndexFirst || at > d.pbIndexLast) v = 0;
            else if (uiSize == 1) v = at[0] - uiRebase;
            else if (uiSize == 2) {
                MUINT16 h;
                memcpy(&h, at, 2);
                v = h - uiRebase;
            } else {
                memcpy(&v, at, 4);
                v -= uiRebase;
            }
            last = v;
        }
        if (outSize == 4) p[i] = v;
        else p[i / 2] |= (v & 0xFFFF) << (16 * (i & 1));
    }
    return MTRUE;
}

MBOOL IndexCopy(RsDrawPacketBuilder& b) {
    const DrawRecord& d = *b.GetDrawRecord();
    const MUINT32 size = d.uiIndexSize != 0 ? d.uiIndexSize : 2;
    if (b.pbIndexCursor == nullptr) return MFALSE;
    const MUINT32 rebase = b.bCpuPath ? d.uiMinIndex : 0;
    if (!CopyIndices(b, size, b.pbIndexCursor, b.uiBatchCount, b.uiBatchCount + b.uiPadding, rebase)) return MFALSE;
    b.pbIndexCursor += MUINT64(b.uiBatchCount) * size;
    return MTRUE;
}

}  // namespace

MUINT32* OpenDataBlock(RsDrawPacketBuilder& b, MUINT32 n, SurfaceAddress* poAddress) {
    StreamWriterSubclass& w = *b.Engine();
    const bool counted = w.IsCounting();
    if (n == 0 || !w.Room(n + 2)) return nullptr;
    MUINT32* p = w.m_puiWrite;
    if (counted) *p++ = n;
    *p++ = kPacketData | ((n - 1) & 0xFFFFFF);
    if (!w.GetBufferAddress(p, poAddress)) return nullptr;
    w.m_puiWrite = p + n;
    return p;
}

void PlainRange(RsDrawPacketBuilder& b, MUINT32, MUINT32, MUINT32, MUINT32 n, MUINT32 uiFlag) {
    const MUINT32 r[2] = {b.uiBatchStart, b.uiBatchStart + n};
    b.WritePacket(Header(kPacketRange, uiFlag), r, 2);
}

void Indexed16(RsDrawPacketBuilder& b, MUINT32, MUINT32 uiPass, MUINT32, MUINT32 n, MUINT32 uiFlag) {
    IndexedDraw(b, kPacketIndex16, uiPass, n, uiFlag);
}

void Indexed32(RsDrawPacketBuilder& b, MUINT32, MUINT32 uiPass, MUINT32, MUINT32 n, MUINT32 uiFlag) {
    IndexedDraw(b, kPacketIndex32, uiPass, n, uiFlag);
}

// The ranges of a sub-draw list: pairs, a list block with its mode
// changes, or records (each drawn from 0 over its count).
void SubDrawRanges(RsDrawPacketBuilder& b, MUINT32, MUINT32 uiPass, MUINT32, MUINT32, MUINT32 uiFlag) {
    const DrawRecord& d = *b.GetDrawRecord();
    RsDrawEngine& e = *b.DrawEngine();
    const MUINT32 header = Header(kPacketRange, uiFlag);
    if (d.uiListMode == kListRecords) {
        const DrawSubRecord* r = static_cast<const DrawSubRecord*>(d.pvSubDraws);
        MUINT32 type = d.uiType;
        for (MUINT32 i = 0; i < b.uiSubDrawCount; ++i) {
            if ((r[i].uiType & 15) != type) {
                type = r[i].uiType & 15;
                e.EmitPrimitiveSetup(b.Engine(), uiPass, type);
            }
            const MUINT32 w[2] = {0, r[i].uiCount};
            b.WritePacket(header, w, 2);
        }
        return;
    }
    const MUINT32* p = static_cast<const MUINT32*>(d.pvSubDraws);
    if (d.uiListMode == kListRanges) {
        for (MUINT32 i = 0; i < b.uiSubDrawCount; ++i) b.WritePacket(header, p + 2 * i, 2);
        return;
    }
    MUINT32 group = p[1];
    const MUINT32* q = p + 2;
    for (MUINT32 i = 0; i < b.uiSubDrawCount;) {
        if (group == 0) {
            const MUINT32 t = q[0] < 13 ? RsDrawEngine::kModeToType[q[0]] : q[0] & 15;
            e.EmitPrimitiveSetup(b.Engine(), uiPass, t);
            group = q[1];
            q += 2;
            continue;
        }
        b.WritePacket(header, q, 2);
        q += 2;
        --group;
        ++i;
    }
}

MBOOL IndexCopy16(RsDrawPacketBuilder& b) { return IndexCopy(b); }
MBOOL IndexCopy32(RsDrawPacketBuilder& b) { return IndexCopy(b); }
MBOOL IndexCopyGeneric(RsDrawPacketBuilder& b) { return IndexCopy(b); }

MBOOL SubDrawIndex(RsDrawPacketBuilder& b) {
    b.auiSubDrawExtra[0] = 7 * b.uiSubDrawCount;
    b.auiSubDrawExtra[1] = 0;
    return MTRUE;
}

MUINT32 SubDrawFit(RsDrawPacketBuilder&, MUINT32 n) { return n; }

}  // namespace DrawRoutines
