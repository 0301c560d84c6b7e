// The register-slot files of register assignment: for one group of physical
// registers, which operand word each register holds, which lanes are in
// use, locked for the instruction being assigned or valid, and the stamps of
// its last releases. Lookup is by operand (kind and register number, lanes
// ignored), never by age; the stamps only order conflicting moves.
//
// Every operation takes a slot range [first, limit): a range outside the
// file fails (result none, status 0); an empty one gives none with status 1.
// A result is the operand's kind and lane bits with the physical register.
#pragma once

#include "shader/codegen/CodeGenInstr.h"

inline constexpr OperandWord kNoRegister = kEmptyOperand;

namespace regfile {

constexpr OperandWord Result(OperandWord op, MUINT32 reg) { return (op & 0xFC000000) | reg; }
constexpr bool HasLane0(OperandWord w) { return (w & kLane0) != 0; }
constexpr bool HasLane1(OperandWord w) { return (w & kLane1) != 0; }
constexpr MUINT32 Bit(MINT32 i) { return 1u << i; }
constexpr bool RangeOk(MINT32 first, MINT32 limit, MUINT32 n) {
    return first >= 0 && first <= limit && static_cast<MUINT32>(first) <= n && static_cast<MUINT32>(limit) <= n;
}
// The bits of [first, limit), a range within 0 to 32.
constexpr MUINT32 RangeBits(MINT32 first, MINT32 limit) {
    if (first < 0) first = 0;
    if (limit > 32) limit = 32;
    if (first >= limit) return 0;
    const MUINT32 below = limit == 32 ? ~0u : Bit(limit) - 1;
    return below & ~(Bit(first) - 1);
}
static_assert(RangeBits(0, 32) == ~0u && RangeBits(8, 31) == 0x7FFFFF00u && RangeBits(4, 4) == 0);
// The lowest i in [first, limit) whose bit is set in the mask, or -1.
constexpr MINT32 Lowest(MUINT32 mask, MINT32 first, MINT32 limit) {
    const MUINT32 m = mask & RangeBits(first, limit);
    return m != 0 ? __builtin_ctz(m) : -1;
}

}  // namespace regfile

// A file of N slots (N at most 32) whose two lanes are kept apart.
template <MUINT32 N>
struct RegisterLaneFile {
    static_assert(N >= 1 && N <= 32);

    OperandWord slot[N];
    MUINT16 stamps[N][3];  // the last three release stamps, newest first
    MUINT32 used0, used1;
    MUINT32 locked0, locked1;
    MUINT32 valid0, valid1;
    MUINT16 owner[N];
    MUINT32 held0, held1;  // lanes locked by AcquireExcludingReleased
    MUINT32 released;      // released or reserved since the caller last cleared it
    MUINT32 pairCount;
    MUINT32 stampClock;
    MUINT32 single;     // slot placed alone
    MUINT32 pairUpper;  // slot holding the higher register number of a pair

    // Free slots, owners 0xFFFF, masks and stamps 0.
    void Init() {
        for (MUINT32 i = 0; i < N; ++i) {
            slot[i] = kNoRegister;
            stamps[i][0] = stamps[i][1] = stamps[i][2] = 0;
            owner[i] = 0xFFFF;
        }
        used0 = used1 = locked0 = locked1 = valid0 = valid1 = 0;
        held0 = held1 = released = pairCount = stampClock = single = pairUpper = 0;
    }

    // The slot holding the operand in the range, or -1.
    MINT32 Search(OperandWord op, MINT32 first, MINT32 limit) const {
        for (MUINT32 m = (used0 | used1) & regfile::RangeBits(first, limit); m != 0; m &= m - 1)
            if (SameRegister(slot[__builtin_ctz(m)], op)) return __builtin_ctz(m);
        return -1;
    }

    // Finds the operand or places it (alone, or as a pair with the next or
    // previous register number in a second free slot); optionally locks its
    // lanes.
    MBOOL Acquire(MUINT16 uiOwner, OperandWord op, MUINT32 uiPair, MUINT32 uiUpward, MUINT32 uiPairLimit,
                  MUINT32 uiLock, OperandWord* pResult, MINT32 first, MINT32 limit) {
        if (!regfile::RangeOk(first, limit, N)) {
            *pResult = kNoRegister;
            return MFALSE;
        }
        return AcquireFound(Search(op, first, limit), uiOwner, op, uiPair, uiUpward, uiPairLimit, uiLock, pResult,
                            first, limit);
    }
    // Acquire with the range's search already made: i is the slot it gave
    // (-1: no slot of the range holds the operand).
    MBOOL AcquireFound(MINT32 i, MUINT16 uiOwner, OperandWord op, MUINT32 uiPair, MUINT32 uiUpward, MUINT32 uiPairLimit,
                       MUINT32 uiLock, OperandWord* pResult, MINT32 first, MINT32 limit) {
        *pResult = kNoRegister;
        if (!regfile::RangeOk(first, limit, N)) return MFALSE;
        if (i >= 0) {
            DropForeignValid(i, uiOwner, op);
        } else if (uiPair != 0) {
            if (pairCount >= (uiPairLimit != 0 ? 3u : 4u)) return MTRUE;
            const MUINT32 free = ~(used0 | used1 | locked0 | locked1);
            MINT32 j;
            i = LowestPair(free, first, limit, &j);
            if (i < 0) return MTRUE;
            PlacePair(i, j, uiOwner, op, uiUpward);
            ++pairCount;
        } else {
            const MINT32 k = regfile::Lowest(~(used0 | used1 | locked0 | locked1), first, limit);
            if (k < 0) return MTRUE;
            slot[k] = op;
            used0 |= regfile::Bit(k), used1 |= regfile::Bit(k), valid0 |= regfile::Bit(k), valid1 |= regfile::Bit(k);
            single |= regfile::Bit(k);
            pairUpper &= ~regfile::Bit(k);
            owner[k] = uiOwner;
            i = k;  // no slot of the range held it before
        }
        if (uiLock != 0) {
            if (regfile::HasLane0(op)) locked0 |= regfile::Bit(i);
            if (regfile::HasLane1(op)) locked1 |= regfile::Bit(i);
        }
        *pResult = regfile::Result(op, static_cast<MUINT32>(i));
        return MTRUE;
    }

    // As Acquire, but a new placement avoids the released slots, a hit
    // drops the operand's locks, and the locks are kept in the held masks.
    MBOOL AcquireExcludingReleased(MUINT16 uiOwner, OperandWord op, MUINT32 uiPair, MUINT32 uiUpward, MUINT32 uiLock,
                                   OperandWord* pResult, MINT32 first, MINT32 limit) {
        *pResult = kNoRegister;
        if (!regfile::RangeOk(first, limit, N)) return MFALSE;
        MINT32 i = Search(op, first, limit);
        if (i >= 0) {
            DropForeignValid(i, uiOwner, op);
            const MUINT32 b = ~regfile::Bit(i);
            held0 &= b, held1 &= b, locked0 &= b, locked1 &= b;
            *pResult = regfile::Result(op, static_cast<MUINT32>(i));
            return MTRUE;
        }
        const MUINT32 free = ~(used0 | used1 | locked0 | locked1 | released);
        if (uiPair != 0) {
            MINT32 j;
            i = LowestPair(free, first, limit, &j);
            if (i < 0) return MTRUE;
            PlacePair(i, j, uiOwner, op, uiUpward);
            const MUINT32 bits = (uiLock != 0 ? regfile::Bit(i) : 0) | regfile::Bit(j);
            held0 |= bits, held1 |= bits, locked0 |= bits, locked1 |= bits;
            // The range held the operand nowhere, and j holds the next or the
            // previous register number: i is where a search finds it.
            *pResult = regfile::Result(op, static_cast<MUINT32>(i));
            return MTRUE;
        }
        i = regfile::Lowest(free, first, limit);
        if (i < 0) return MTRUE;
        const MUINT32 b = regfile::Bit(i);
        slot[i] = op;
        if (regfile::HasLane0(op)) used0 |= b, valid0 |= b;
        if (regfile::HasLane1(op)) used1 |= b, valid1 |= b;
        single |= b;
        pairUpper &= ~b;
        owner[i] = uiOwner;
        if (uiLock != 0) {
            if (regfile::HasLane0(op)) held0 |= b, locked0 |= b;
            if (regfile::HasLane1(op)) held1 |= b, locked1 |= b;
        }
        // A search finds it there once one of its lanes is used.
        if (regfile::HasLane0(op) || regfile::HasLane1(op)) *pResult = regfile::Result(op, static_cast<MUINT32>(i));
        return MTRUE;
    }

    // Frees the slot holding the operand and stamps it.
    void Release(OperandWord* pResult, OperandWord op, MINT32 first, MINT32 limit) {
        *pResult = kNoRegister;
        if (!regfile::RangeOk(first, limit, N)) return;
        const MINT32 i = Search(op, first, limit);
        if (i >= 0) ReleaseFound(i, pResult, op);
    }
    // Release with the range's search already made: slot i holds it.
    void ReleaseFound(MINT32 i, OperandWord* pResult, OperandWord op) {
        const MUINT32 b = ~regfile::Bit(i);
        locked0 &= b, locked1 &= b, used0 &= b, used1 &= b, valid0 &= b, valid1 &= b, single &= b, pairUpper &= b;
        stamps[i][2] = stamps[i][1];
        stamps[i][1] = stamps[i][0];
        stamps[i][0] = static_cast<MUINT16>(stampClock);
        ++stampClock;
        owner[i] = 0xFFFF;
        slot[i] = kNoRegister;
        released |= regfile::Bit(i);
        *pResult = regfile::Result(op, static_cast<MUINT32>(i));
    }

    // Moves the held operand to the target slot and lanes named by the word
    // (register in the low 16 bits, lanes in bits 26-27); the word receives
    // the result. A target outside the file, used or locked, or a move the
    // locks and stamps forbid, gives none.
    MBOOL MoveTo(OperandWord op, OperandWord* pWord, MINT32 first, MINT32 limit) {
        const OperandWord w = *pWord;
        *pWord = kNoRegister;
        if (!regfile::RangeOk(first, limit, N)) return MFALSE;
        const MUINT32 t = OperandRegister(w);
        if (t >= N) return MTRUE;
        const MINT32 i = Search(op, first, limit);
        const MUINT32 bt = regfile::Bit(static_cast<MINT32>(t));
        if (i < 0 || ((used0 | used1 | locked0 | locked1) & bt) != 0) return MTRUE;
        const MUINT32 bi = regfile::Bit(i);
        const OperandWord T = w & kBothLanes, L = op & kBothLanes;
        const bool older = stamps[i][0] < stamps[t][1];
        if (T != L) {
            if (regfile::HasLane0(op)) {
                if ((locked1 & bi) != 0 || ((locked0 & bi) != 0 && older)) return MTRUE;
                locked1 |= bi;
            }
            if (regfile::HasLane1(op)) {
                if ((locked0 & bi) != 0 || ((locked1 & bi) != 0 && older)) return MTRUE;
                locked0 |= bi;
            }
        } else {
            if (regfile::HasLane0(op) && ((valid0 & bi) == 0 || ((locked1 & bi) != 0 && older && L != kBothLanes)))
                return MTRUE;
            if (regfile::HasLane1(op) && ((valid1 & bi) == 0 || ((locked0 & bi) != 0 && older && L != kBothLanes)))
                return MTRUE;
        }
        if (((used0 | used1 | locked0 | locked1) & bt) != 0) return MTRUE;
        const MUINT32 kept[8] = {used0 & bi,  used1 & bi,  single & bi,  pairUpper & bi,
                                 valid0 & bi, valid1 & bi, locked0 & bi, locked1 & bi};
        OperandWord dropped;
        Release(&dropped, op, first, limit);
        bool keepValid = true;
        if (T != L || T != kBothLanes) {
            PopStamp(t);
            keepValid = false;
        }
        PopStamp(static_cast<MUINT32>(i));  // takes back the release's stamp
        slot[t] = op;
        MUINT32* const masks[8] = {&used0, &used1, &single, &pairUpper, &valid0, &valid1, &locked0, &locked1};
        for (MUINT32 k = 0; k < 8; ++k) {
            if ((k == 4 || k == 5) && !keepValid) continue;
            if (kept[k] != 0) *masks[k] |= bt;
        }
        *pWord = regfile::Result(op, t);
        return MTRUE;
    }

    // Clears both locks of the register and stamps it.
    void Unpin(MUINT32 r) {
        if (r >= N) return;
        locked0 &= ~regfile::Bit(static_cast<MINT32>(r)), locked1 &= ~regfile::Bit(static_cast<MINT32>(r));
        PushStamp(r);
    }

    // Reserves the lowest candidate slot of the range for the operand's
    // lanes without placing it.
    void ReserveFirst(OperandWord* pResult, MUINT32 uiCandidates, OperandWord op, MINT32 first, MINT32 limit) {
        *pResult = kNoRegister;
        if (!regfile::RangeOk(first, limit, N)) return;
        const MINT32 i = regfile::Lowest(uiCandidates, first, limit);
        if (i < 0) return;
        const MUINT32 b = regfile::Bit(i);
        released |= b;
        if (regfile::HasLane0(op)) locked0 |= b, valid0 |= b;
        if (regfile::HasLane1(op)) locked1 |= b, valid1 |= b;
        *pResult = regfile::Result(op, static_cast<MUINT32>(i));
    }

private:
    // Another owner's locked lanes of the slot stop being valid.
    void DropForeignValid(MINT32 i, MUINT16 uiOwner, OperandWord op) {
        if (owner[i] == uiOwner) return;
        const MUINT32 b = regfile::Bit(i);
        if (regfile::HasLane0(op)) valid0 &= ~(locked0 & b);
        if (regfile::HasLane1(op)) valid1 &= ~(locked1 & b);
    }
    // The lowest free i with a free j above it (the lowest such j).
    static MINT32 LowestPair(MUINT32 free, MINT32 first, MINT32 limit, MINT32* pj) {
        const MINT32 i = regfile::Lowest(free, first, limit);
        if (i < 0) return -1;
        *pj = regfile::Lowest(free, i + 1, limit);
        return *pj < 0 ? -1 : i;
    }
    void PlacePair(MINT32 i, MINT32 j, MUINT16 uiOwner, OperandWord op, MUINT32 uiUpward) {
        const MUINT32 bi = regfile::Bit(i), bj = regfile::Bit(j);
        slot[i] = op;
        slot[j] = uiUpward != 0 ? op + 1 : op - 1;
        used0 |= bi | bj, used1 |= bi | bj, valid0 |= bi | bj, valid1 |= bi | bj;
        single &= ~(bi | bj);
        pairUpper = (pairUpper & ~(bi | bj)) | (uiUpward != 0 ? bj : bi);
        owner[i] = owner[j] = uiOwner;
    }
    void PopStamp(MUINT32 s) {
        stamps[s][0] = stamps[s][1];
        stamps[s][1] = stamps[s][2];
    }
    void PushStamp(MUINT32 s) {
        stamps[s][2] = stamps[s][1];
        stamps[s][1] = stamps[s][0];
        stamps[s][0] = static_cast<MUINT16>(stampClock);
        ++stampClock;
    }
};

// A file of N slots with one mask per meaning, whose registers start at Base.
template <MUINT32 N, MUINT32 Base>
struct RegisterSlotFile {
    static_assert(N >= 1 && N <= 32);

    OperandWord slot[N];
    MUINT16 stamps[N][3];
    MUINT32 used;
    MUINT32 locked;
    MUINT32 valid;
    MUINT16 owner[N];
    MUINT32 released;
    MUINT32 stampClock;

    void Init() {
        for (MUINT32 i = 0; i < N; ++i) {
            slot[i] = kNoRegister;
            stamps[i][0] = stamps[i][1] = stamps[i][2] = 0;
            owner[i] = 0xFFFF;
        }
        used = locked = valid = released = stampClock = 0;
    }

    // The lowest slot holding the operand, or -1.
    MINT32 Find(OperandWord op) const { return Search(op, 0, static_cast<MINT32>(N)); }

    // Frees the lowest slot holding the operand and stamps it; the result is
    // its register word, or none (nothing changes) when it is not held.
    OperandWord Release(OperandWord op) {
        const MINT32 i = Find(op);
        if (i < 0) return kNoRegister;
        const MUINT32 b = regfile::Bit(i);
        locked &= ~b, used &= ~b, valid &= ~b;
        released |= b;
        PushStamp(static_cast<MUINT32>(i));
        owner[i] = 0xFFFF;
        slot[i] = kNoRegister;
        return regfile::Result(op, static_cast<MUINT32>(i) + Base);
    }

    // Moves the held operand into the free register the word names (its
    // low 16 bits); the word becomes the new register word, or none when the
    // operand is not held, the target is outside the file, used or locked,
    // or the operand may no longer move.
    void MoveTo(OperandWord op, OperandWord* pWord) {
        const MUINT32 r = *pWord & 0xFFFF;
        *pWord = kNoRegister;
        const MINT32 i = Find(op);
        if (i < 0 || r < Base || r - Base >= N) return;
        const MUINT32 s = r - Base, bs = regfile::Bit(static_cast<MINT32>(s)), bi = regfile::Bit(i);
        if (((used | locked) & bs) != 0 || (valid & bi) == 0) return;
        const bool wasLocked = (locked & bi) != 0;
        Release(op);
        PopStamp(static_cast<MUINT32>(i));  // the move is no release of the value
        used |= bs, valid |= bs;
        if (wasLocked) locked |= bs;
        slot[s] = op;
        *pWord = (op & 0xFC000000) | r;
    }

    // Clears the slot's lock and stamps it.
    void Unpin(MUINT32 s) {
        if (s >= N) return;
        locked &= ~regfile::Bit(static_cast<MINT32>(s));
        PushStamp(s);
    }

    MINT32 Search(OperandWord op, MINT32 first, MINT32 limit) const {
        for (MUINT32 m = used & regfile::RangeBits(first, limit); m != 0; m &= m - 1)
            if (SameRegister(slot[__builtin_ctz(m)], op)) return __builtin_ctz(m);
        return -1;
    }

    MBOOL Acquire(MUINT16 uiOwner, OperandWord op, MUINT32 uiLock, OperandWord* pResult, MINT32 first, MINT32 limit) {
        return Place(uiOwner, op, uiLock, pResult, first, limit, false);
    }
    MBOOL AcquireExcludingReleased(MUINT16 uiOwner, OperandWord op, MUINT32 uiLock, OperandWord* pResult, MINT32 first,
                                   MINT32 limit) {
        return Place(uiOwner, op, uiLock, pResult, first, limit, true);
    }

private:
    // The two acquisitions differ only in whether a hit drops the lock
    // (otherwise it takes one), whether released slots are avoided, and
    // whether the second search locks.
    MBOOL Place(MUINT16 uiOwner, OperandWord op, MUINT32 uiLock, OperandWord* pResult, MINT32 first, MINT32 limit,
                bool bExcluding) {
        *pResult = kNoRegister;
        if (!regfile::RangeOk(first, limit, N)) return MFALSE;
        MINT32 i = Search(op, first, limit);
        if (i >= 0) {
            const MUINT32 b = regfile::Bit(i);
            if (owner[i] != uiOwner) valid &= ~(locked & b);
            if (bExcluding)
                locked &= ~b;
            else if (uiLock != 0)
                locked |= b;
            *pResult = regfile::Result(op, static_cast<MUINT32>(i) + Base);
            return MTRUE;
        }
        const MINT32 k = regfile::Lowest(~(used | locked | (bExcluding ? released : 0)), first, limit);
        if (k < 0) return MTRUE;
        used |= regfile::Bit(k);
        slot[k] = op;
        valid |= regfile::Bit(k);
        owner[k] = uiOwner;
        if (bExcluding && uiLock != 0) locked |= regfile::Bit(k);
        i = Search(op, first, limit);
        if (i < 0) return MTRUE;
        if (!bExcluding && uiLock != 0) locked |= regfile::Bit(i);
        *pResult = regfile::Result(op, static_cast<MUINT32>(i) + Base);
        return MTRUE;
    }
    void PushStamp(MUINT32 s) {
        stamps[s][2] = stamps[s][1];
        stamps[s][1] = stamps[s][0];
        stamps[s][0] = static_cast<MUINT16>(stampClock);
        ++stampClock;
    }
    void PopStamp(MUINT32 s) {
        stamps[s][0] = stamps[s][1];
        stamps[s][1] = stamps[s][2];
    }
};

// The instances of register assignment.
using RegisterLaneFile32 = RegisterLaneFile<32>;
using RegisterLaneFile2 = RegisterLaneFile<2>;
using RegisterLaneFile1 = RegisterLaneFile<1>;
using RegisterSlotFile23 = RegisterSlotFile<23, 8>;
using RegisterSlotFile4Low = RegisterSlotFile<4, 0>;
using RegisterSlotFile4High = RegisterSlotFile<4, 4>;
