// The register-slot files: the worked cases, and random operation streams
// beside a model kept slot by slot and lane by lane.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "shader/codegen/RegisterFiles.h"

namespace {

// Drives the register files through fixed cases first, then runs RegisterLaneFile32 and a plain
// Model through the same random operations and compares them after each step. Op builds the
// operand words for both parts: the lane mask goes in bits 26 and 27, the register number below.
// The files answer in two ways: the return value is 0 for a bad slot range, while the word written
// through the pointer is the caller's lanes plus a slot index, or kNoRegister when there is no
// slot to give. State carries over from call to call within a test, so the order of the calls
// matters.
constexpr OperandWord Op(uint32_t reg, uint32_t lanes = 3) { return (lanes << 26) | reg; }

TEST(RegisterFileTest, MatchingIgnoresLanes) {
    RegisterLaneFile32 f;
    f.Init();
    OperandWord r;
    ASSERT_EQ(f.Acquire(1, Op(0x8000), 0, 0, 0, 0, &r, 0, 32), 1u);
    EXPECT_EQ(r, Op(0x8000) & 0xFC000000);
    // The same register with lane 0 alone has to hit slot 0 again. A lane-sensitive match would
    // place it a second time and set another bit in single.
    ASSERT_EQ(f.Acquire(1, Op(0x8000, 1), 0, 0, 0, 0, &r, 0, 32), 1u);
    EXPECT_EQ(r, 0x04000000u);  // the slot of the lanes-11 placement, the caller's lanes
    EXPECT_EQ(f.single, 1u);
}

TEST(RegisterFileTest, Pairs) {
    for (uint32_t upward : {1u, 0u}) {
        RegisterLaneFile32 f;
        f.Init();
        OperandWord r;
        ASSERT_EQ(f.Acquire(7, Op(0x8010), 1, upward, 0, 0, &r, 0, 32), 1u);
        EXPECT_EQ(r, 0x0C000000u);
        // The partner goes in the next free slot and holds the register above or below. Upward,
        // slot 1 has the higher register and pairUpper is 2; downward, slot 0 has it and pairUpper
        // is 1.
        EXPECT_EQ(f.slot[1], upward != 0 ? Op(0x8011) : Op(0x800F));
        EXPECT_EQ(f.pairUpper, upward != 0 ? 2u : 1u);
        EXPECT_EQ(f.owner[1], 7);
        EXPECT_EQ(f.pairCount, 1u);
    }
    // Slots 1 and 3 free only.
    RegisterLaneFile32 f;
    f.Init();
    // 0xA leaves bits 1 and 3 clear, so the two halves of a pair cannot be neighbours here and
    // need not be.
    f.used0 = f.used1 = ~0xAu;
    OperandWord r;
    ASSERT_EQ(f.Acquire(1, Op(0x8020), 1, 1, 0, 0, &r, 0, 32), 1u);
    EXPECT_EQ(r & 0xFFFF, 1u);
    EXPECT_EQ(f.slot[3], Op(0x8021));
    // Four pairs (three with the limit flag) and no more.
    for (uint32_t limit : {0u, 1u}) {
        RegisterLaneFile32 g;
        g.Init();
        const uint32_t allowed = limit != 0 ? 3 : 4;
        for (uint32_t k = 0; k < 6; ++k) {
            // Registers are four apart, so no request hits an earlier one or its partner. Four
            // pairs fill 8 of the 32 slots, so the refusal comes from the pair count and not from
            // lack of space.
            g.Acquire(1, Op(0x8100 + 4 * k), 1, 1, limit, 0, &r, 0, 32);
            EXPECT_EQ(r == kNoRegister, k >= allowed) << k;
        }
    }
}

TEST(RegisterFileTest, ReleaseStampsAndExclusion) {
    RegisterLaneFile32 f;
    f.Init();
    f.stampClock = 41;
    OperandWord r;
    f.Acquire(1, Op(0x8000), 0, 0, 0, 1, &r, 0, 32);
    f.Release(&r, Op(0x8000), 0, 32);
    EXPECT_EQ(r, 0x0C000000u);
    // The stamp takes the clock's value as it stood before this release.
    EXPECT_EQ(f.stamps[0][0], 41);
    EXPECT_EQ(f.released, 1u);
    EXPECT_EQ(f.owner[0], 0xFFFF);
    EXPECT_EQ(f.locked0 | f.locked1 | f.used0 | f.used1, 0u);
    // The excluding acquisition skips the released slot; the plain one not.
    f.AcquireExcludingReleased(1, Op(0x8002), 0, 0, 1, &r, 0, 32);
    EXPECT_EQ(r & 0xFFFF, 1u);
    EXPECT_EQ(f.held0 & 2, 2u);
    f.Acquire(1, Op(0x8004), 0, 0, 0, 0, &r, 0, 32);
    EXPECT_EQ(r & 0xFFFF, 0u);
    f.Release(&r, Op(0x9999), 0, 32);
    EXPECT_EQ(r, kNoRegister);
}

TEST(RegisterFileTest, RangesAndMoves) {
    RegisterLaneFile32 f;
    f.Init();
    OperandWord r;
    // An empty range is valid: the call succeeds and gives no slot. The ranges after it, past the
    // file's size, reversed or negative, make the call itself fail.
    EXPECT_EQ(f.Acquire(1, Op(1), 0, 0, 0, 0, &r, 5, 5), 1u);
    EXPECT_EQ(r, kNoRegister);
    EXPECT_EQ(f.Acquire(1, Op(1), 0, 0, 0, 0, &r, 0, 33), 0u);
    EXPECT_EQ(f.Acquire(1, Op(1), 0, 0, 0, 0, &r, 6, 5), 0u);
    EXPECT_EQ(f.Acquire(1, Op(1), 0, 0, 0, 0, &r, -1, 5), 0u);
    RegisterLaneFile2 two;
    two.Init();
    EXPECT_EQ(two.Acquire(1, Op(1), 0, 0, 0, 0, &r, 0, 3), 0u);
    // A move onto a used or locked target gives none and changes nothing.
    f.Acquire(1, Op(0x10), 0, 0, 0, 0, &r, 0, 32);
    f.Acquire(1, Op(0x12), 0, 0, 0, 0, &r, 0, 32);
    const RegisterLaneFile32 before = f;
    OperandWord w = Op(1);
    EXPECT_EQ(f.MoveTo(Op(0x10), &w, 0, 32), 1u);
    EXPECT_EQ(w, kNoRegister);
    EXPECT_EQ(std::memcmp(&before, &f, sizeof f), 0);
    // Slot 4 is unused, and the lock alone is enough to refuse it.
    f.locked0 |= 1u << 4;
    w = Op(4);
    f.MoveTo(Op(0x10), &w, 0, 32);
    EXPECT_EQ(w, kNoRegister);
    // A target outside the file.
    w = Op(40);
    EXPECT_EQ(f.MoveTo(Op(0x10), &w, 0, 32), 1u);
    EXPECT_EQ(w, kNoRegister);
    // A move to a free slot with the same lanes keeps everything but the slot.
    w = Op(9);
    ASSERT_EQ(f.MoveTo(Op(0x12), &w, 0, 32), 1u);
    EXPECT_EQ(w, Op(9));
    EXPECT_EQ(f.slot[9], Op(0x12));
    EXPECT_EQ(f.slot[1], kNoRegister);
    EXPECT_EQ(f.valid0 & (1u << 9), 1u << 9);
    EXPECT_EQ(f.owner[9], 0xFFFF);  // the owner is left as it was
}

TEST(RegisterFileTest, SlotFilesAddTheirBase) {
    RegisterSlotFile23 a;
    a.Init();
    OperandWord r;
    ASSERT_EQ(a.Acquire(1, Op(0x8000), 1, &r, 0, 23), 1u);
    // The result carries the file's base, 8 here and 4 for RegisterSlotFile4High, while the masks
    // are indexed from 0. Index 0 thus gives 8 in the result and bit 0 in locked.
    EXPECT_EQ(r & 0xFFFF, 8u);
    EXPECT_EQ(a.locked, 1u);
    RegisterSlotFile4High b;
    b.Init();
    b.released = 1;
    ASSERT_EQ(b.AcquireExcludingReleased(1, Op(0x8000), 1, &r, 0, 4), 1u);
    EXPECT_EQ(r & 0xFFFF, 5u);
    // The hit comes from owner 2 on a slot that owner 1 locked, so it first loses its valid bit
    // and then its lock.
    ASSERT_EQ(b.AcquireExcludingReleased(2, Op(0x8000), 0, &r, 0, 4), 1u);
    EXPECT_EQ(b.locked, 0u);  // a hit drops the lock
    EXPECT_EQ(b.valid, 0u);   // another owner's locked slot is no longer valid
    EXPECT_EQ(b.Acquire(1, Op(0x8000), 0, &r, 0, 5), 0u);
    RegisterSlotFile4Low c;
    c.Init();
    c.used = 0xF;
    // A full file is no error: the call returns 1 with no register.
    ASSERT_EQ(c.Acquire(1, Op(0x8000), 0, &r, 0, 4), 1u);
    EXPECT_EQ(r, kNoRegister);
}

TEST(RegisterFileTest, ReserveFirst) {
    RegisterLaneFile32 f;
    f.Init();
    OperandWord r;
    // Mask 0xF0 allows slots 4 to 7 and the range starts at 5, so slot 5 is taken. Only the
    // operand's lane is locked and no word is stored: the slot is set aside, not filled. From 8
    // on, the mask has nothing left.
    f.ReserveFirst(&r, 0xF0, Op(0x8000, 2), 5, 32);
    EXPECT_EQ(r, Op(5, 2));
    EXPECT_EQ(f.released, 1u << 5);
    EXPECT_EQ(f.locked1, 1u << 5);
    EXPECT_EQ(f.locked0, 0u);
    EXPECT_EQ(f.slot[5], kNoRegister);
    f.ReserveFirst(&r, 0xF0, Op(0x8000), 8, 32);
    EXPECT_EQ(r, kNoRegister);
}

// ---- the model

struct Model {
    static constexpr int N = 32;
    struct Slot {
        OperandWord word = kNoRegister;
        // Newest first. Compare sees only the first two; the third matters once a move shifts it
        // forward.
        std::array<uint16_t, 3> stamps{};
        bool used[2] = {}, locked[2] = {}, valid[2] = {}, held[2] = {};
        uint16_t owner = 0xFFFF;
        bool released = false, single = false, upper = false;
    };
    std::array<Slot, N> s;
    uint32_t pairs = 0, clock = 0;

    // The mask leaves out bits 16 to 27, so lanes play no part: 0x04008000 and 0x0C008000 are the
    // same register.
    static bool Same(OperandWord a, OperandWord b) { return ((a ^ b) & 0xF000FFFF) == 0; }
    static bool Lane(OperandWord w, int l) { return (w >> (26 + l)) & 1; }
    // One used lane is enough, and the lowest index in the range wins. That matters because a
    // register can sit in two slots: placed in slot 0, it is not seen by a request that starts at
    // 3 and is placed again.
    int Find(OperandWord op, int first, int limit) const {
        for (int i = first; i < limit; ++i)
            if ((s[i].used[0] || s[i].used[1]) && Same(s[i].word, op)) return i;
        return -1;
    }
    bool Free(int i, bool excludeReleased) const {
        return !s[i].used[0] && !s[i].used[1] && !s[i].locked[0] && !s[i].locked[1] &&
               !(excludeReleased && s[i].released);
    }
    // A hit by the same owner changes nothing. Another owner clears valid only in lanes that the
    // operand names and that are locked at that moment, so this has to run before any unlocking.
    void Invalidate(int i, uint16_t owner, OperandWord op) {
        if (s[i].owner == owner) return;
        for (int l = 0; l < 2; ++l)
            if (Lane(op, l) && s[i].locked[l]) s[i].valid[l] = false;
    }
    // Both slots get both lanes, whatever lanes the operand names.
    void Pair(int i, int j, uint16_t owner, OperandWord op, bool up) {
        s[i].word = op;
        s[j].word = up ? op + 1 : op - 1;
        for (int k : {i, j}) {
            for (int l = 0; l < 2; ++l) s[k].used[l] = s[k].valid[l] = true;
            s[k].single = false;
            s[k].owner = owner;
        }
        s[i].upper = !up;
        s[j].upper = up;
    }
    bool FindPair(bool excl, int first, int limit, int* pi, int* pj) const {
        for (int i = first; i < limit; ++i) {
            if (!Free(i, excl)) continue;
            for (int j = i + 1; j < limit; ++j)
                if (Free(j, excl)) {
                    *pi = i, *pj = j;
                    return true;
                }
            // If nothing is free after the first free slot, a later start cannot find two either.
            return false;
        }
        return false;
    }
    OperandWord Result(OperandWord op, int i) const { return (op & 0xFC000000) | static_cast<uint32_t>(i); }

    OperandWord Acquire(uint16_t owner, OperandWord op, bool pair, bool up, bool limitFlag, bool lock, int first,
                        int limit) {
        int i = Find(op, first, limit);
        if (i >= 0) {
            Invalidate(i, owner, op);
        } else if (pair) {
            // The limit applies to new pairs only; a hit was handled above. Release never lowers
            // the count, so it bounds the pairs placed over the life of the file, not those
            // present now.
            if (pairs >= (limitFlag ? 3u : 4u)) return kNoRegister;
            int j;
            if (!FindPair(false, first, limit, &i, &j)) return kNoRegister;
            Pair(i, j, owner, op, up);
            ++pairs;
        } else {
            for (i = first; i < limit && !Free(i, false); ++i) {
            }
            if (i >= limit) return kNoRegister;
            s[i].word = op;
            // Both lanes are taken even for a one-lane operand, unlike in AcquireExcluding, which
            // marks just the lanes named.
            for (int l = 0; l < 2; ++l) s[i].used[l] = s[i].valid[l] = true;
            s[i].single = true;
            s[i].upper = false;
            s[i].owner = owner;
        }
        // Reached by hits and new placements alike. It locks only the operand's lanes and leaves
        // held alone.
        if (lock)
            for (int l = 0; l < 2; ++l)
                if (Lane(op, l)) s[i].locked[l] = true;
        return Result(op, i);
    }
    OperandWord AcquireExcluding(uint16_t owner, OperandWord op, bool pair, bool up, bool lock, int first, int limit) {
        int i = Find(op, first, limit);
        if (i >= 0) {
            Invalidate(i, owner, op);
            // A hit drops held and lock on both lanes, even when the caller asked for a lock.
            for (int l = 0; l < 2; ++l) s[i].held[l] = s[i].locked[l] = false;
            return Result(op, i);
        }
        if (pair) {
            int j;
            if (!FindPair(true, first, limit, &i, &j)) return kNoRegister;
            Pair(i, j, owner, op, up);
            for (int l = 0; l < 2; ++l) {
                // The partner slot is held and locked in any case; the flag decides only about the
                // first slot. This path neither checks nor raises the pair count.
                s[j].held[l] = s[j].locked[l] = true;
                if (lock) s[i].held[l] = s[i].locked[l] = true;
            }
        } else {
            for (i = first; i < limit && !Free(i, true); ++i) {
            }
            if (i >= limit) return kNoRegister;
            s[i].word = op;
            for (int l = 0; l < 2; ++l)
                if (Lane(op, l)) {
                    s[i].used[l] = s[i].valid[l] = true;
                    if (lock) s[i].held[l] = s[i].locked[l] = true;
                }
            s[i].single = true;
            s[i].upper = false;
            s[i].owner = owner;
        }
        // The slot is looked up again instead of using i. An operand without lanes marks nothing
        // as used in the single case, so it would give kNoRegister here.
        i = Find(op, first, limit);
        return i >= 0 ? Result(op, i) : kNoRegister;
    }
    OperandWord Release(OperandWord op, int first, int limit) {
        const int i = Find(op, first, limit);
        if (i < 0) return kNoRegister;
        Slot& x = s[i];
        // The whole slot is freed, whatever lanes the operand names. The held bits stay.
        for (int l = 0; l < 2; ++l) x.locked[l] = x.used[l] = x.valid[l] = false;
        x.single = x.upper = false;
        x.stamps = {static_cast<uint16_t>(clock++), x.stamps[0], x.stamps[1]};
        x.owner = 0xFFFF;
        x.word = kNoRegister;
        x.released = true;
        return Result(op, i);
    }
    // The low 16 bits of w name the target slot and its lane bits the wanted lanes. The range
    // limits only where the source is looked for; the target is checked against the file size.
    OperandWord Move(OperandWord op, OperandWord w, int first, int limit) {
        const int t = static_cast<int>(w & 0xFFFF);
        if (t >= N) return kNoRegister;
        const int i = Find(op, first, limit);
        auto busy = [&](int k) { return s[k].used[0] || s[k].used[1] || s[k].locked[0] || s[k].locked[1]; };
        if (i < 0 || busy(t)) return kNoRegister;
        const OperandWord T = w & 0x0C000000, L = op & 0x0C000000;
        // True when the source's newest stamp is below the target's second one. On its own it
        // refuses nothing; it counts only together with a locked lane.
        const bool older = s[i].stamps[0] < s[t].stamps[1];
        // When the lanes change, the opposite lane must be unlocked and is then locked. With both
        // lanes named, the first pass can lock lane 1 before the second refuses because lane 0 was
        // locked; that lock stays, and the comparison expects it.
        if (T != L) {
            for (int l = 0; l < 2; ++l) {
                if (!Lane(op, l)) continue;
                if (s[i].locked[1 - l] || (s[i].locked[l] && older)) return kNoRegister;
                s[i].locked[1 - l] = true;
            }
        } else {
            for (int l = 0; l < 2; ++l) {
                if (!Lane(op, l)) continue;
                // With equal lanes, each named lane must be valid. The lock and stamp test is
                // waived for an operand with both lanes.
                if (!s[i].valid[l] || (s[i].locked[1 - l] && older && L != 0x0C000000)) return kNoRegister;
            }
        }
        if (busy(t)) return kNoRegister;
        // Release wipes the source slot, so its flags have to be copied first.
        const Slot keep = s[i];
        Release(op, first, limit);
        bool keepValid = true;
        // Only a move of both lanes to both lanes carries valid over. Any other one also drops the
        // target's newest stamp.
        if (T != L || T != 0x0C000000) {
            s[t].stamps = {s[t].stamps[1], s[t].stamps[2], s[t].stamps[2]};
            keepValid = false;
        }
        // Takes back the stamp that Release just put in front: {a, b, c} became {clock, a, b} and
        // is now {a, b, b}. The clock tick and the released mark remain.
        s[i].stamps = {s[i].stamps[1], s[i].stamps[2], s[i].stamps[2]};
        s[t].word = op;
        for (int l = 0; l < 2; ++l) {
            s[t].used[l] = s[t].used[l] || keep.used[l];
            s[t].locked[l] = s[t].locked[l] || keep.locked[l];
            if (keepValid) s[t].valid[l] = s[t].valid[l] || keep.valid[l];
        }
        // Owner and held bits are not carried over, so the target keeps its own.
        s[t].single = s[t].single || keep.single;
        s[t].upper = s[t].upper || keep.upper;
        return Result(op, t);
    }

    // A failed ASSERT leaves only this function, so the caller has to ask for the failure itself.
    void Compare(const RegisterLaneFile32& f) const {
        for (int i = 0; i < N; ++i) {
            const uint32_t b = 1u << i;
            ASSERT_EQ(f.slot[i], s[i].word) << i;
            ASSERT_EQ(f.owner[i], s[i].owner) << i;
            ASSERT_EQ(f.stamps[i][0], s[i].stamps[0]) << i;
            ASSERT_EQ(f.stamps[i][1], s[i].stamps[1]) << i;
            ASSERT_EQ((f.used0 & b) != 0, s[i].used[0]) << i;
            ASSERT_EQ((f.used1 & b) != 0, s[i].used[1]) << i;
            ASSERT_EQ((f.locked0 & b) != 0, s[i].locked[0]) << i;
            ASSERT_EQ((f.locked1 & b) != 0, s[i].locked[1]) << i;
            ASSERT_EQ((f.valid0 & b) != 0, s[i].valid[0]) << i;
            ASSERT_EQ((f.valid1 & b) != 0, s[i].valid[1]) << i;
            ASSERT_EQ((f.held0 & b) != 0, s[i].held[0]) << i;
            ASSERT_EQ((f.held1 & b) != 0, s[i].held[1]) << i;
            ASSERT_EQ((f.released & b) != 0, s[i].released) << i;
            ASSERT_EQ((f.single & b) != 0, s[i].single) << i;
            ASSERT_EQ((f.pairUpper & b) != 0, s[i].upper) << i;
        }
        ASSERT_EQ(f.pairCount, pairs);
    }
};

TEST(RegisterFileTest, BesideTheModel) {
    // A fixed seed repeats the same stream on each run, so the round and step in a failure message
    // can be found again.
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        RegisterLaneFile32 f;
        f.Init();
        Model m;
        for (int step = 0; step < 200; ++step) {
            // Only even registers are requested, 24 of them, so the partners at plus or minus one
            // are odd and never hit by a later request. The varying range below lets a register
            // fall outside it and be placed twice.
            const OperandWord op = Op(0x8000 + 2 * (rng() % 24), 1 + rng() % 3);
            const uint16_t owner = static_cast<uint16_t>(rng() % 3);
            const int first = static_cast<int>(rng() % 4), limit = 28 + static_cast<int>(rng() % 5);
            OperandWord got = 0, want = 0;
            switch (rng() % 6) {
            case 0:
            case 1: {
                const bool pair = rng() % 3 == 0, up = rng() % 2, lim = rng() % 2, lock = rng() % 2;
                f.Acquire(owner, op, pair, up, lim, lock, &got, first, limit);
                want = m.Acquire(owner, op, pair, up, lim, lock, first, limit);
                break;
            }
            case 2: {
                const bool pair = rng() % 3 == 0, up = rng() % 2, lock = rng() % 2;
                f.AcquireExcludingReleased(owner, op, pair, up, lock, &got, first, limit);
                want = m.AcquireExcluding(owner, op, pair, up, lock, first, limit);
                break;
            }
            case 3:
                f.Release(&got, op, first, limit);
                want = m.Release(op, first, limit);
                break;
            case 4: {
                // Targets go up to 33, so 32 and 33 try a slot outside the file. The word is
                // copied because MoveTo writes its answer over it.
                got = Op(rng() % 34, 1 + rng() % 3);
                const OperandWord w = got;
                f.MoveTo(op, &got, first, limit);
                want = m.Move(op, w, first, limit);
                break;
            }
            default:
                // Between instructions the caller clears the released and lock masks.
                f.released = f.locked0 = f.locked1 = f.held0 = f.held1 = 0;
                for (Model::Slot& s : m.s) s.released = s.locked[0] = s.locked[1] = s.held[0] = s.held[1] = false;
                break;
            }
            ASSERT_EQ(got, want) << "round " << round << " step " << step;
            m.Compare(f);
            // Stops at the first difference; later steps would only repeat it from states that no
            // longer agree.
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
