#include "shader/pipeline/DrawRoutines.h"

#include <string.h>

#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/Draw/RsDrawPacketBuilder.h"
#include "WDDM/RsCommandStream.h"
#include "shader/setup/RsDrawSubmitter.h"

namespace DrawRoutines {

namespace {

// Patch types of the index-data addresses.
constexpr MUINT32 kPatchIndexStart = 44, kPatchIndexEnd = 45;

MUINT32 Header(MUINT32 uiOp, MUINT32 uiFlag) { return uiOp | (uiFlag & kPacketFetchFlag); }

// An index-buffer packet over n indices of the given size at the address.
void IndexPacket(RsDrawPacketBuilder& b, MUINT32 uiOp, const SurfaceAddress& a, MUINT32 uiSize, MUINT32 n,
                 MUINT32 uiFlag) {
    StreamWriterSubclass& w = *b.Engine();
    MUINT32 end;
    if (uiSize == 4)
        end = 4 * n;
    else
        end = ((n >> 1) + (n & 1)) * 4 | (n & 1) * 2;
    const MUINT32 data[2] = {0, 0};
    if (!b.WritePacket(Header(uiOp, uiFlag), data, 2)) return;
    w.Relocate(2, a, kPatchIndexStart);
    w.Relocate(3, a.At(a.Field() & ~3u).Plus(end), kPatchIndexEnd);
}

void IndexedDraw(RsDrawPacketBuilder& b, MUINT32 bOutputPass, MUINT32 uiOp, MUINT32 uiPass, MUINT32 n, MUINT32 uiFlag) {
    const DrawRecord& d = *b.GetDrawRecord();
    RsDrawEngine& e = *b.DrawEngine();
    if (b.uiSubDrawCount == 0) {
        IndexPacket(b, uiOp, bOutputPass && b.bRebasedOutput ? b.oOutputIndices : b.oBatchData, d.uiIndexSize, n,
                    uiFlag);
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
        IndexPacket(b, size == 4 ? kPacketIndex32 : kPacketIndex16, b.oBatchData.Plus(4 * at), size, r[i].uiCount,
                    uiFlag);
        at += r[i].uiDwordsUsed;
    }
}

// Copies count indices (8-bit ones widened to 16 bits) into a data block;
// an index outside the draw's valid index bytes reads 0.
MBOOL CopyIndices(RsDrawPacketBuilder& b, MUINT32 uiSize, const MUINT8* src, MUINT32 count, MUINT32 total,
                  MUINT32 uiRebase) {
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
            if (at < d.pbIndexFirst || at > d.pbIndexLast)
                v = 0;
            else if (uiSize == 1)
                v = at[0] - uiRebase;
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
        if (outSize == 4)
            p[i] = v;
        else
            p[i / 2] |= (v & 0xFFFF) << (16 * (i & 1));
    }
    return MTRUE;
}

// The indices a batch of type t takes again from the batch before: the
// last two of a strip, a fan's centre and last index, a line strip's last.
MUINT32 RepeatedIndices(MUINT32 t) {
    if (t == 6 || t == 7 || t == 8 || t == 10 || t == 13) return 2;
    return t == 3 || t == 4 ? 1 : 0;
}

// A batch of client indices through the submitter's rewriter of their
// width. The submitter lives for the draw: a continued strip, fan or line
// strip first repeats what its primitive needs from where the batch before
// left off, then the batch's own indices follow; the padding repeats the
// last index. On a level-6 device 16- and 32-bit indices go through the
// restart variants: a restart index ends the batch's copy there (the slots
// left repeat the last index) and the next batch starts a new primitive
// after it. Answers false (nothing written) when an index the batch would
// read lies outside the draw's index data: the plain copy then reads those
// as 0.
bool RewriteBatch(RsDrawPacketBuilder& b, MUINT32 size) {
    const DrawRecord& d = *b.GetDrawRecord();
    const MUINT32 t = d.uiType & 15;
    RsDrawSubmitter& s = b.oClientIndices;
    const MUINT8* c = b.pbIndexCursor;
    const MUINT8* first = d.pbIndexFirst;
    const MUINT8* last = d.pbIndexLast;
    if (c == d.pbIndexData) {
        s = RsDrawSubmitter{};
        s.m_ucPrimType = static_cast<MUINT8>(t);
        s.m_ucIndexSize = static_cast<MUINT8>(size);
        s.m_pSource = c;
        s.m_pFirstSaved = c;
        s.m_pSecondSaved = c + size;
        s.m_uiFreshStart = 1;
    }
    const auto inside = [&](const MUINT8* p) { return p >= first && p <= last; };
    const MUINT32 repeats = s.m_uiFreshStart != 0 ? 0 : RepeatedIndices(t);
    if (s.m_pSource != c || repeats > b.uiBatchCount || (repeats >= 1 && !inside(s.m_pFirstSaved)) ||
        (repeats == 2 && !inside(s.m_pSecondSaved)))
        return false;
    const MUINT64 reads = b.uiBatchCount - repeats;
    if (reads != 0 && (!inside(c) || MUINT64(last - c) / size + 1 < reads)) return false;

    const MUINT32 outSize = size == 4 ? 4 : 2;
    const MUINT32 total = b.uiBatchCount + b.uiPadding;
    const MUINT32 dwords = outSize == 4 ? total : (total + 1) / 2;
    MUINT32* p = OpenDataBlock(b, dwords == 0 ? 1 : dwords, &b.oBatchData);
    if (p == nullptr) return false;
    memset(p, 0, 4 * size_t{dwords == 0 ? 1 : dwords});
    // A fresh primitive reads its first vertices where the batch begins.
    if (s.m_uiFreshStart != 0) {
        s.m_pFirstSaved = c;
        s.m_pSecondSaved = c + size;
    }
    s.m_uiBatchIndices = b.uiBatchCount;
    s.m_uiRemaining = b.uiRemaining;
    s.m_uiOutCount = 0;
    s.m_uiPad = 0;
    s.m_pOutIndices = reinterpret_cast<MUINT8*>(p);
    const bool restart = b.IsLevel6();
    if (size == 4)
        restart ? s.RewriteIndices32Restart(0) : s.RewriteIndices32(0);
    else if (size == 2)
        restart ? s.RewriteIndices16Restart(0) : s.RewriteIndices16(0);
    else
        s.RewriteIndices8(0);
    // The padding slots repeat the last index written.
    const MUINT32 written = s.m_uiOutCount;
    MUINT8* out = reinterpret_cast<MUINT8*>(p);
    for (MUINT32 i = written; written != 0 && i < total; ++i)
        memcpy(out + size_t{i} * outSize, out + size_t{written - 1} * outSize, outSize);
    b.pbIndexCursor = s.m_pCursor;
    b.bRewritten = 1;
    return true;
}

// A batch of one odd triangle (a, b, c) of a strip cut a triangle a batch
// (the builder's bOddTriangle), its `entries` indices copied: written again
// as (a, a, b, c). The batch's strip starts with the even winding, so its
// first triangle (a, a, b) covers no pixel and its second is drawn as
// (b, a, c), GL's order for an odd triangle, c provoking. The batch holds
// four entries (the builder pads it so); a batch a restart index cut short
// draws no triangle and stays as written.
void KeepOddWinding(RsDrawPacketBuilder& b, MUINT32 uiSize, MUINT32 entries) {
    MUINT32* p = b.puiBatchBlock;
    if (b.bOddTriangle == 0 || p == nullptr || entries != 3 || b.uiBatchCount + b.uiPadding < 4) return;
    if (uiSize == 4) {
        p[3] = p[2];
        p[2] = p[1];
        p[1] = p[0];
    } else {
        const MUINT32 a = p[0] & 0xFFFF, bb = p[0] >> 16, c = p[1] & 0xFFFF;
        p[0] = a | a << 16;
        p[1] = bb | c << 16;
    }
}

MBOOL IndexCopy(RsDrawPacketBuilder& b) {
    const DrawRecord& d = *b.GetDrawRecord();
    const MUINT32 size = d.uiIndexSize != 0 ? d.uiIndexSize : 2;
    if (b.pbIndexCursor == nullptr) return MFALSE;
    // The CPU path rebases its indices: the plain copy does that.
    if (!b.bCpuPath && d.uiIndexSize != 0 && (size == 1 || size == 2 || size == 4)) {
        if (RewriteBatch(b, size)) {
            KeepOddWinding(b, size, b.oClientIndices.m_uiOutCount);
            return MTRUE;
        }
    }
    const MUINT32 rebase = b.bCpuPath ? d.uiMinIndex : 0;
    if (!CopyIndices(b, size, b.pbIndexCursor, b.uiBatchCount, b.uiBatchCount + b.uiPadding, rebase)) return MFALSE;
    KeepOddWinding(b, size, b.uiBatchCount);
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
    if (poAddress == &b.oBatchData) b.puiBatchBlock = p;
    return p;
}

void PlainRange(RsDrawPacketBuilder& b, MUINT32, MUINT32, MUINT32, MUINT32 n, MUINT32 uiFlag) {
    const MUINT32 r[2] = {b.uiBatchStart, b.uiBatchStart + n};
    b.WritePacket(Header(kPacketRange, uiFlag), r, 2);
}

void Indexed16(RsDrawPacketBuilder& b, MUINT32 bOutputPass, MUINT32 uiPass, MUINT32, MUINT32 n, MUINT32 uiFlag) {
    IndexedDraw(b, bOutputPass, kPacketIndex16, uiPass, n, uiFlag);
}

void Indexed32(RsDrawPacketBuilder& b, MUINT32 bOutputPass, MUINT32 uiPass, MUINT32, MUINT32 n, MUINT32 uiFlag) {
    IndexedDraw(b, bOutputPass, kPacketIndex32, uiPass, n, uiFlag);
}

namespace {

// The draw engine as the submitter's range emitters reach it while one pass
// of a batch is written: a new primitive type sends the pass's primitive
// set-up; every range of the list goes into the batch, so nothing is left
// to mark for the next one.
class PassEngine final : public DrawSubmitterEngine {
public:
    PassEngine(RsDrawEngine& e, MUINT32 uiPass) : m_e(e), m_uiPass(uiPass) {}
    void BuildInputLayout(StreamWriterSubclass* w, MUINT32, MUINT32 t) override {
        m_e.EmitPrimitiveSetup(w, m_uiPass, t);
    }
    void MarkNextRecordDirty(MUINT32) override {}
    MUINT32 FindStreamSlot(MUINT32) override { return 0; }
    void BuildStreamAddress(MUINT32, MUINT32) override {}
    void MarkStreamDirty(MUINT32) override {}
    void ChangeCounts(MUINT32* k) override { k[0] = k[1] = k[2] = k[3] = 0; }

private:
    RsDrawEngine& m_e;
    MUINT32 m_uiPass;
};

}  // namespace

// The ranges of a sub-draw list through the submitter's emitters, the whole
// list as one batch that stays in place for the next pass: pairs (format
// 0), a list block whose groups follow mode changes (format 1; the first
// group's mode is the draw's), or records each drawn from 0 over its count
// with a primitive type of its own (format 2).
void SubDrawRanges(RsDrawPacketBuilder& b, MUINT32, MUINT32 uiPass, MUINT32, MUINT32, MUINT32 uiFlag) {
    const DrawRecord& d = *b.GetDrawRecord();
    if (b.uiSubDrawCount == 0 || d.pvSubDraws == nullptr) return;
    PassEngine engine(*b.DrawEngine(), uiPass);
    RsDrawSubmitter s;
    s.m_poCommands = b.Engine();
    s.m_poEngine = &engine;
    s.m_ucPrimType = static_cast<MUINT8>(d.uiType & 15);
    s.m_uiRangeCount = s.m_uiRangesLeftTotal = b.uiSubDrawCount;
    s.m_uiLast = b.uiSubDrawCount - 1;
    s.SetRangeType(d.uiType);
    const MUINT32* p = static_cast<const MUINT32*>(d.pvSubDraws);
    const MUINT32 h = kDrawFlagOff | (uiFlag & kPacketFetchFlag);
    if (d.uiListMode == kListRecords) {
        s.m_ucRangeMode = static_cast<MUINT16>((s.m_ucRangeMode & ~3u) | 2);
        s.m_pRanges = p;
        s.EmitTyped(0, 0, 0, 0, h);
    } else if (d.uiListMode == kListRanges) {
        s.m_pRanges = p;
        s.EmitRanges(0, 0, 0, 0, h);
    } else {
        s.m_ucRangeMode = static_cast<MUINT16>((s.m_ucRangeMode & ~3u) | 1);
        s.m_uiGroupLeft = p[1];
        s.SetNextGroupType(d.uiType);
        s.m_pRanges = p + 2;
        s.EmitGroups(0, 0, 0, 0, h);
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
