// The draw submitter's range emitters, size estimators and batch choosers.
// A batch is ranges 0 to m_uiLast of the range list, which comes in three
// formats: {start, end} pairs (0), groups of pairs under a header
// {primitive mode, count} (1), and seven-word records with a primitive type
// of their own (2). One walker reads all three; the emitters write one
// range packet (or index-buffer packet) per range, the packed ones laying
// index data out so that every new run starts 4-byte aligned.
#include "WDDM/RsCommandStream.h"
#include "WDDM/RsStateEmitter.h"
#include "shader/setup/RsDrawSubmitter.h"

namespace {

constexpr MUINT32 kTypedWords = 7, kRelocIndexStart = 44, kRelocIndexEnd = 45;

struct Range {
    MUINT32 start, end, count, aligned, type;
    bool header;  // a group header was read before it (format 1)
};

// Walks the ranges of the list from its current position.
class RangeWalk {
public:
    explicit RangeWalk(const RsDrawSubmitter& s)
        : format_(s.RangeFormat()), p_(s.m_pRanges), groupEnd_(s.m_uiGroupLeft), type_(s.NextGroupType()) {}

    // The next range; false past the list's end (at most `limit` ranges).
    bool Next(Range* r, MUINT32 limit) {
        if (p_ == nullptr || i_ >= limit) return false;
        r->header = false;
        if (format_ == 2) {
            *r = Range{p_[0], p_[0] + p_[1], p_[1], p_[2], p_[6] & 0xF, false};
            p_ += kTypedWords;
        } else {
            // Format 1: group headers in passing (an empty group is skipped).
            for (MUINT32 guard = 0; format_ == 1 && i_ == groupEnd_ && guard < 64; ++guard) {
                const MUINT32 mode = p_[0];
                type_ = RsDrawSubmitter::TypeOfMode(mode);
                groupEnd_ += p_[1];
                p_ += 2;
                r->header = true;
            }
            r->start = p_[0];
            r->end = p_[1] > p_[0] ? p_[1] : p_[0];
            r->count = r->end - r->start;
            r->aligned = (r->count + 3) & ~3u;
            r->type = type_;
            p_ += 2;
        }
        ++i_;
        return true;
    }
    // Where the walk stands: past i ranges, at a group's end or not.
    const MUINT32* Position() const { return p_; }
    MUINT32 Count() const { return i_; }
    bool AtGroupEnd() const { return i_ == groupEnd_; }
    MUINT32 GroupLeft() const { return groupEnd_ - i_; }
    MUINT32 Type() const { return type_; }

private:
    MUINT32 format_;
    const MUINT32* p_;
    MUINT32 i_ = 0;
    MUINT32 groupEnd_;
    MUINT32 type_;
};

// One packet of a header and two data words at the write position.
bool Packet(StreamWriterSubclass* w, MUINT32 header, MUINT32 a, MUINT32 b) {
    const bool counted = w->IsCounting();
    if (!w->Room(3 + (counted ? 1 : 0))) return false;
    MUINT32* p = w->m_puiWrite;
    w->m_puiPacketStart = counted ? p : p - 1;
    if (counted) *p++ = 2;
    *p++ = header;
    *p++ = a;
    *p++ = b;
    w->m_puiWrite = p;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared rules

namespace {

// Type tracking at one range or group header; answers whether the type changed.
bool Track(RsDrawSubmitter& s, MUINT32 type) {
    if (type != s.RangeType()) {
        s.m_ucRangeFlags |= 4;
        s.SetRangeType(type);
        return true;
    }
    s.m_ucRangeFlags &= ~4u;
    return false;
}

// The primitive change rule of the emitters.
void Change(RsDrawSubmitter& s, MUINT32 m, MUINT32 c, MUINT32 type) {
    if (Track(s, type) && m == 0 && s.m_poEngine != nullptr) s.m_poEngine->BuildInputLayout(s.m_poCommands, c, type);
}

// The start of a walk: the change bit cleared, and a format 1 walk begun at
// the current group with its type.
void BeginWalk(RsDrawSubmitter& s) {
    s.m_ucRangeFlags &= ~4u;
    if (s.RangeFormat() == 1) {
        s.m_uiGroupEnd = s.m_uiGroupLeft;
        s.m_uiGroupsDone = 0;
        s.m_uiGroupStart = 0;
        s.SetRangeType(s.NextGroupType());
    }
}

MUINT32 BatchCount(const RsDrawSubmitter& s) {
    const MUINT32 n = s.m_uiLast + 1;
    return n < s.m_uiRangeCount ? n : s.m_uiRangeCount;
}

// The type of the range after the batch, or the current type when none follows.
MUINT32 NextType(const RsDrawSubmitter& s) {
    const MUINT32 n = s.m_uiLast + 1;
    if (s.m_uiRangeCount <= n || s.m_pRanges == nullptr) return s.RangeType();
    RangeWalk w(s);
    Range r{};
    for (MUINT32 i = 0; i <= n; ++i)
        if (!w.Next(&r, n + 1)) return s.RangeType();
    return r.type;
}

// The advance rule: the batch's ranges leave the list.
void Advance(RsDrawSubmitter& s, MUINT32 uiBytes) {
    const MUINT32 format = s.RangeFormat();
    MUINT32 n = s.m_uiLast + 1;
    if (format == 2) {
        if (s.m_uiContinue != 0)
            n = s.m_uiLast;  // the partly written range stays first
        else if (s.m_uiRangeCount <= n)
            return;
    } else if (s.m_uiRangeCount <= n) {
        return;
    }
    if (n == 0) return;
    RangeWalk w(s);
    Range r{};
    for (MUINT32 i = 0; i < n; ++i) w.Next(&r, n);
    s.m_pRanges = w.Position();
    s.m_uiRangeCount -= n;
    s.m_uiRangesLeftTotal -= n < s.m_uiRangesLeftTotal ? n : s.m_uiRangesLeftTotal;
    s.m_uiRemainingBytes -= uiBytes < s.m_uiRemainingBytes ? uiBytes : s.m_uiRemainingBytes;
    s.m_uiRemaining = s.m_uiRemainingBytes;
    if (format == 1) {
        if (w.AtGroupEnd() && s.m_uiRangeCount != 0) {
            // The next group's header: its type is the next batch's.
            const MUINT32 mode = s.m_pRanges[0];
            s.SetNextGroupType(RsDrawSubmitter::TypeOfMode(mode));
            s.m_uiGroupLeft = s.m_pRanges[1];
            s.m_pRanges += 2;
        } else {
            s.m_uiGroupLeft = w.GroupLeft();
            s.SetNextGroupType(w.Type());
        }
    }
}

// After a format 1 or 2 batch: the next range's type, when it differs.
void AfterBatch(RsDrawSubmitter& s, MUINT32 c, MUINT32 a, MUINT32 uiNext) {
    if (uiNext == s.RangeType()) return;
    if (s.m_poEngine != nullptr) s.m_poEngine->MarkNextRecordDirty(c);
    if (a != 0) s.m_ucPrimType = static_cast<MUINT8>((s.m_ucPrimType & ~0xFu) | uiNext);
}

// Room for the batch's packets before any is written.
bool Reserve(RsDrawSubmitter& s, MUINT32 uiPackets) {
    return s.m_poCommands != nullptr && s.m_poCommands->Room(4 * uiPackets);
}

}  // namespace

// ---------------------------------------------------------------------------
// Range emitters

MBOOL RsDrawSubmitter::EmitSingleRange(MUINT32, MUINT32, MUINT32 a, MUINT32 s, MUINT32 h) {
    if (!Reserve(*this, 1) || !Packet(m_poCommands, h | kRangePacket, m_uiRunOffset, m_uiRunOffset + s)) return MFALSE;
    if (a != 0) m_uiRunOffset = 0;
    return MTRUE;
}

MBOOL RsDrawSubmitter::EmitRanges(MUINT32, MUINT32, MUINT32 a, MUINT32, MUINT32 h) {
    const MUINT32 n = BatchCount(*this);
    if (!Reserve(*this, n)) return MFALSE;
    RangeWalk w(*this);
    Range r{};
    MUINT32 total = 0;
    while (w.Next(&r, n)) {
        Packet(m_poCommands, h | kRangePacket, r.start, r.end);
        total += r.count;
    }
    if (a != 0) Advance(*this, total);
    return MTRUE;
}

namespace {

// The packed emitters of formats 0 and 1: without m every new run starts
// 4-byte aligned in the output; with m contiguous ranges merge into one
// packet per run, each run's length rounded up to 4.
MBOOL EmitPacked(RsDrawSubmitter& s, MUINT32 m, MUINT32 c, MUINT32 a, MUINT32 h, bool bGroups) {
    const MUINT32 n = BatchCount(s);
    if (!Reserve(s, n)) return MFALSE;
    if (bGroups) BeginWalk(s);
    RangeWalk w(s);
    Range r{};
    StreamWriterSubclass* cmd = s.m_poCommands;
    const MUINT32 header = h | RsDrawSubmitter::kRangePacket;
    if (m != 0 && (s.m_ucRangeFlags & 0x10) != 0) {
        // One contiguous run: a single packet over the batch.
        MUINT32 first = 0, last = 0;
        for (MUINT32 i = 0; w.Next(&r, n); ++i) {
            if (i == 0) first = r.start;
            last = r.end;
            if (bGroups && r.header) Track(s, r.type);
        }
        Packet(cmd, header, first, first + ((last - first + 3) & ~3u));
        return MTRUE;
    }
    if (m != 0) {
        bool open = false;
        MUINT32 runStart = 0, runEnd = 0;
        while (w.Next(&r, n)) {
            if (bGroups && r.header) Track(s, r.type);
            if (open && r.start != runEnd) Packet(cmd, header, runStart, runStart + ((runEnd - runStart + 3) & ~3u));
            if (!open || r.start != runEnd) runStart = r.start;
            runEnd = r.end;
            open = true;
        }
        if (open) Packet(cmd, header, runStart, runStart + ((runEnd - runStart + 3) & ~3u));
        return MTRUE;
    }
    MUINT32 out = 0, run = 0, prevEnd = 0, prevLength = 0, total = 0;
    while (w.Next(&r, n)) {
        if (bGroups && r.header) Change(s, m, c, r.type);
        out += prevLength;
        run += prevLength;
        if (r.start != prevEnd) {
            out += (0u - run) & 3;
            run = 0;
        }
        prevEnd = r.end;
        prevLength = r.count;
        total += r.count;
        Packet(cmd, header, out, out + r.count);
    }
    if (a != 0) {
        const MUINT32 next = bGroups ? NextType(s) : 0;
        Advance(s, total);
        if (bGroups) AfterBatch(s, c, a, next);
    } else if (bGroups) {
        AfterBatch(s, c, a, NextType(s));
    }
    return MTRUE;
}

// The end of a batch of the group formats: the next group's type is read
// before the indices advance past this batch's `total`.
void CloseBatch(RsDrawSubmitter& s, MUINT32 c, MUINT32 a, MUINT32 total) {
    const MUINT32 next = NextType(s);
    if (a != 0) Advance(s, total);
    AfterBatch(s, c, a, next);
}

}  // namespace

MBOOL RsDrawSubmitter::EmitRangesPacked(MUINT32 m, MUINT32 c, MUINT32 a, MUINT32, MUINT32 h) {
    return EmitPacked(*this, m, c, a, h, false);
}

MBOOL RsDrawSubmitter::EmitGroupsPacked(MUINT32 m, MUINT32 c, MUINT32 a, MUINT32, MUINT32 h) {
    return EmitPacked(*this, m, c, a, h, true);
}

MBOOL RsDrawSubmitter::EmitGroups(MUINT32 m, MUINT32 c, MUINT32 a, MUINT32, MUINT32 h) {
    const MUINT32 n = BatchCount(*this);
    if (!Reserve(*this, n)) return MFALSE;
    BeginWalk(*this);
    RangeWalk w(*this);
    Range r{};
    MUINT32 total = 0;
    while (w.Next(&r, n)) {
        if (r.header) Change(*this, m, c, r.type);
        Packet(m_poCommands, h | kRangePacket, r.start, r.end);
        total += r.count;
    }
    if (m == 0) CloseBatch(*this, c, a, total);
    return MTRUE;
}

MBOOL RsDrawSubmitter::EmitTyped(MUINT32 m, MUINT32 c, MUINT32 a, MUINT32, MUINT32 h) {
    const MUINT32 n = BatchCount(*this);
    if (!Reserve(*this, n)) return MFALSE;
    m_ucRangeFlags &= ~4u;
    RangeWalk w(*this);
    Range r{};
    MUINT32 total = 0;
    while (w.Next(&r, n)) {
        Change(*this, m, c, r.type);
        Packet(m_poCommands, h | kRangePacket, 0, r.count);
        total += r.count;
    }
    if (m == 0) CloseBatch(*this, c, a, total);
    return MTRUE;
}

MBOOL RsDrawSubmitter::EmitTypedPacked(MUINT32 m, MUINT32 c, MUINT32 a, MUINT32, MUINT32 h) {
    const MUINT32 n = BatchCount(*this);
    if (!Reserve(*this, n)) return MFALSE;
    m_ucRangeFlags &= ~4u;
    RangeWalk w(*this);
    Range r{};
    const MUINT32 header = h | kRangePacket;
    if (m != 0) {
        // Runs of contiguous ranges of one type merge.
        bool open = false;
        MUINT32 runStart = 0, runEnd = 0, runType = 0;
        while (w.Next(&r, n)) {
            Track(*this, r.type);
            const bool joins = open && r.start == runEnd && r.type == runType;
            if (open && !joins) Packet(m_poCommands, header, runStart, runStart + ((runEnd - runStart + 3) & ~3u));
            if (!joins) runStart = r.start;
            runEnd = r.end;
            runType = r.type;
            open = true;
        }
        if (open) Packet(m_poCommands, header, runStart, runStart + ((runEnd - runStart + 3) & ~3u));
        return MTRUE;
    }
    MUINT32 prevStart = 0, prevEnd = 0, total = 0;
    while (w.Next(&r, n)) {
        Change(*this, m, c, r.type);
        const MUINT32 start = prevEnd + ((prevStart - prevEnd) & 3);
        const MUINT32 end = start + r.count;
        Packet(m_poCommands, header, start, end);
        total += r.count;
        prevStart = start;
        prevEnd = end;
    }
    CloseBatch(*this, c, a, total);
    return MTRUE;
}

namespace {

// The end of s indices from the start of the index data, from its dword:
// 4-byte indices 4s; narrower ones (widened to 16 bits) the dwords they
// fill, bit 1 marking an end inside a dword.
MUINT32 IndexEnd(MUINT32 uiSize, MUINT32 s) { return uiSize == 4 ? 4 * s : (((s >> 1) + (s & 1)) * 4) | ((s & 1) * 2); }

// One index-buffer packet from address A to the end B, the index buffer
// referenced for reading.
bool IndexPacket(RsDrawSubmitter& s, MUINT32 h, const SurfaceAddress& a, const SurfaceAddress& b) {
    StreamWriterSubclass* w = s.m_poCommands;
    const MUINT32 header =
        h | (s.m_ucIndexSize == 4 ? RsDrawSubmitter::kIndexPacket32 : RsDrawSubmitter::kIndexPacket16);
    if (!Packet(w, header, 0, 0)) return false;
    if (s.m_poEmitter != nullptr) s.m_poEmitter->ReferenceResource(s.m_oIndexAddress, 1);
    w->Relocate(2, a, kRelocIndexStart);
    w->Relocate(3, b, kRelocIndexEnd);
    return true;
}

MBOOL EmitIndexBuffer(RsDrawSubmitter& s, MUINT32 n, MUINT32 h) {
    if (!Reserve(s, 1)) return MFALSE;
    const SurfaceAddress& base = s.m_oIndexAddress;
    const SurfaceAddress end = base.At(base.Field() & ~3u).Plus(IndexEnd(s.m_ucIndexSize, n));
    return IndexPacket(s, h, base, end) ? MTRUE : MFALSE;
}

MBOOL EmitTypedIndexBuffer(RsDrawSubmitter& s, MUINT32 m, MUINT32 c, MUINT32 a, MUINT32 h) {
    const MUINT32 n = BatchCount(s);
    if (!Reserve(s, n)) return MFALSE;
    DrawSubmitterEngine* e = s.m_poEngine;
    const MUINT32 slot = e != nullptr && !(m == 0 && s.m_uiIndexed != 0) ? e->FindStreamSlot(c) : 0;
    s.m_ucRangeFlags &= ~4u;
    RangeWalk w(s);
    Range r{};
    const SurfaceAddress& base = s.m_oIndexAddress;
    const SurfaceAddress aligned = base.At(base.Field() & ~3u);
    const bool wide = s.m_ucIndexSize == 4;
    MUINT32 p = 0, total = 0;
    while (w.Next(&r, n)) {
        Change(s, m, c, r.type);
        if (slot != 0) e->BuildStreamAddress(slot - 1, r.start);
        const MUINT32 end = p + (m != 0 ? r.aligned : r.count);
        const SurfaceAddress from = wide ? base.Plus(4 * p) : base.Plus(4 * (p >> 1));
        const SurfaceAddress to = wide ? aligned.Plus(4 * end) : aligned.Plus(IndexEnd(2, end) | (p & 1));
        IndexPacket(s, h, from, to);
        total += r.count;
        p = end;
    }
    const MUINT32 next = NextType(s);
    if (a != 0 && m == 0) Advance(s, total);
    if (slot != 0) e->MarkStreamDirty(c);
    if (m == 0) AfterBatch(s, c, a, next);
    return MTRUE;
}

}  // namespace

MBOOL RsDrawSubmitter::EmitIndexBuffer16(MUINT32, MUINT32, MUINT32, MUINT32 s, MUINT32 h) {
    return EmitIndexBuffer(*this, s, h);
}
MBOOL RsDrawSubmitter::EmitIndexBuffer32(MUINT32, MUINT32, MUINT32, MUINT32 s, MUINT32 h) {
    return EmitIndexBuffer(*this, s, h);
}
MBOOL RsDrawSubmitter::EmitTypedIndexBuffer16(MUINT32 m, MUINT32 c, MUINT32 a, MUINT32, MUINT32 h) {
    return EmitTypedIndexBuffer(*this, m, c, a, h);
}
MBOOL RsDrawSubmitter::EmitTypedIndexBuffer32(MUINT32 m, MUINT32 c, MUINT32 a, MUINT32, MUINT32 h) {
    return EmitTypedIndexBuffer(*this, m, c, a, h);
}

// ---------------------------------------------------------------------------
// Size estimators

namespace {

// With bit 3 of the range flags, each primitive change among the batch's
// ranges (or group headers) adds the engine's per-change counts.
void AddChanges(RsDrawSubmitter& s, MUINT32* k) {
    if ((s.m_ucRangeFlags & 8) == 0 || s.m_poEngine == nullptr) return;
    MUINT32 per[4] = {};
    s.m_poEngine->ChangeCounts(per);
    BeginWalk(s);
    RangeWalk w(s);
    Range r{};
    const MUINT32 n = BatchCount(s);
    const bool groups = s.RangeFormat() == 1;
    while (w.Next(&r, n)) {
        if (groups && !r.header) continue;
        if (!Track(s, r.type)) continue;
        k[0] += per[0] * s.m_uiIndexed;
        k[1] += per[1] * s.m_uiIndexed;
        k[2] += per[2] * s.m_uiUnitSize;
        k[3] += per[3] * s.m_uiUnitSize;
    }
}

}  // namespace

void RsDrawSubmitter::EstimateRanges(MUINT32* k1, MUINT32* k2, MUINT32* k3, MUINT32* k4) {
    const MUINT32 L = m_uiLast;
    *k1 = ((m_ucRangeFlags & 0x10) != 0 ? 0 : 3) * L * m_uiIndexed;
    *k2 = 0;
    *k3 = 3 * L * m_uiUnitSize;
    *k4 = 0;
    // Format 0 has no primitive changes: the engine's counts add nothing.
}

void RsDrawSubmitter::EstimateGroups(MUINT32* k1, MUINT32* k2, MUINT32* k3, MUINT32* k4) {
    const MUINT32 L = m_uiLast;
    MUINT32 k[4] = {3 * L * m_uiIndexed, 0, 3 * L * m_uiUnitSize, 0};
    AddChanges(*this, k);
    *k1 = k[0], *k2 = k[1], *k3 = k[2], *k4 = k[3];
}

void RsDrawSubmitter::EstimateTyped(MUINT32* k1, MUINT32* k2, MUINT32* k3, MUINT32* k4, MUINT32 bFlag) {
    const MUINT32 L = m_uiLast;
    MUINT32 k[4] = {7 * L * m_uiIndexed, 3 * L * m_uiIndexed, (m_uiIndexed != 0 ? 3u : 7u) * L * m_uiUnitSize,
                    (m_uiIndexed != 0 ? (bFlag != 0 ? 2u : 0u) : 3u) * L * m_uiUnitSize};
    AddChanges(*this, k);
    *k1 = k[0], *k2 = k[1], *k3 = k[2], *k4 = k[3];
}

// ---------------------------------------------------------------------------
// Batch choosers

namespace {

// Formats 0 and 1: ranges counted until the lengths and the paddings of the
// runs reach the budget; a run begins where a range's start differs from
// the start of the range before it.
void ChooseRuns(RsDrawSubmitter& s, MUINT32 b) {
    s.m_uiPad = 0;
    if (s.m_uiRangeCount == 0 || b == 0 || s.m_pRanges == nullptr) {
        s.m_uiLast = 0;
        return;
    }
    const bool groups = s.RangeFormat() == 1;
    if (groups) BeginWalk(s);
    RangeWalk w(s);
    Range r{};
    MUINT64 sum = 0, pad = 0;
    MUINT32 run = 0, prevStart = 0, k = 0;
    while (w.Next(&r, s.m_uiRangeCount)) {
        if (groups && r.header) Track(s, r.type);
        if (k != 0 && r.start != prevStart) {
            pad += (0u - run) & 3;
            run = 0;
        }
        prevStart = r.start;
        sum += r.count;
        run += r.count;
        ++k;
        if (pad + sum + ((0u - run) & 3) >= b) break;
    }
    pad += (0u - run) & 3;
    s.m_uiPad = static_cast<MUINT32>(pad);
    s.m_uiLast = k > 2 ? (s.m_uiLast < k - 2 ? s.m_uiLast : k - 2) : 0;
}

}  // namespace

void RsDrawSubmitter::ChooseRanges(MUINT32 b) { ChooseRuns(*this, b); }
void RsDrawSubmitter::ChooseGroups(MUINT32 b) { ChooseRuns(*this, b); }

MUINT32 RsDrawSubmitter::ChooseTyped(MUINT32 b) {
    m_uiPad = 0;
    m_ucRangeFlags &= ~4u;
    RangeWalk w(*this);
    Range r{};
    MUINT64 sum = 0, pad = 0;
    while (w.Next(&r, m_uiRangeCount)) {
        Track(*this, r.type);
        sum += r.count;
        pad += (0u - r.count) & 3;
        if (sum + pad >= b) {
            m_uiPad = static_cast<MUINT32>(pad);
            // What of the stopping range still fits; never below zero.
            const MINT64 fit = MINT64{r.count} + b - MINT64(pad) - MINT64(sum);
            return sum + pad > b && fit > 0 ? static_cast<MUINT32>(fit) : 0;
        }
    }
    m_uiPad = static_cast<MUINT32>(pad);
    return 0;
}
