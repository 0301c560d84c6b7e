/*
 * Checks a bit set whose capacity is a whole number of 32-bit words, from construction through
 * searches, algebra, shifts and copying to failed allocation. Sets are built from index lists and
 * read back as ascending index lists, so most expectations compare plain vectors. Random shifts
 * and searches are compared with a simple vector of bools. Set storage comes from the global
 * allocator, which has to be acquired before a test body runs; the last test replaces it for a
 * while and must put it back.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/runtime/BitSet.h"
#include "core/runtime/GlobalAllocator.h"
#include "tests/core/RationedAllocator.h"

namespace {

// Sets must be gone before TearDown releases the allocator. Locals of a test body are, because
// GoogleTest calls TearDown after the body has returned; a static set would not be.
class BitSetTest : public ::testing::Test {
protected:
    void SetUp() override { GlobalAllocator::Acquire(); }
    void TearDown() override { GlobalAllocator::Release(); }
};

// The list is ascending, and it is empty for a set without storage because its BitCount is 0.
std::vector<MUINT32> SetBits(const BitSet& s) {
    std::vector<MUINT32> bits;
    for (MUINT32 i = 0; i < s.BitCount(); ++i)
        if (s.TestBit(i)) bits.push_back(i);
    return bits;
}

// Capacity is nBits rounded up to a multiple of 32. SetBit ignores an index beyond it, so a wrong
// list here loses a bit without any error.
BitSet Of(MUINT32 nBits, std::initializer_list<MUINT32> bits) {
    BitSet s(nBits, nullptr);
    for (MUINT32 b : bits) s.SetBit(b);
    return s;
}

TEST_F(BitSetTest, ConstructionAndCapacity) {
    struct Case {
        BitSet set;
        MUINT32 capacity;
        std::vector<MUINT32> bits;
    };
    // The arguments are a bit count, a word count and the words, lowest first. In the first case
    // 40 rounds up to 64, word 0 = 1 gives bit 0, and word 1 = 2 gives bit 32 + 1 = 33. 65504 is
    // 2047 x 32, the largest multiple of 32 that fits in 16 bits; 65505 would round up to 65536.
    Case cases[] = {
        {BitSet(40, 2, 1u, 2u), 64, {0, 33}},
        {BitSet(40, 0, 5u), 64, {0, 2}},       // word 0 is written even for nInitial 0
        {BitSet(96, 5, 1u, 2u), 96, {0, 33}},  // never reads past the words given
        {BitSet(32, 3, 1u, 2u, 4u), 32, {0}},  // nor past the set
        {BitSet(0, 1, 7u), 0, {}},
        {BitSet(65504, 1, 0u), 65504, {}},
        {BitSet(65505, 1, 1u), 0, {}},  // beyond the 16-bit capacity: refused
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.set.BitCount(), c.capacity);
        EXPECT_EQ(c.set.WordCount(), c.capacity / 32);
        EXPECT_EQ(c.set.HasStorage() != 0, c.capacity != 0);
        EXPECT_EQ(SetBits(c.set), c.bits);
    }
    static_assert(RoundUpTo32(33) == 64);

    BitSet r;
    // 70 rounds up to 96, so there is room for three words: the top bit of word 0 is bit 31 and
    // the low bit of word 2 is bit 64.
    EXPECT_TRUE(r.Reset(70, 3, 0x80000000u, 0u, 1u));
    EXPECT_EQ(SetBits(r), (std::vector<MUINT32>{31, 64}));
    // Resetting to size 0 counts as success even though no storage remains, so the return value
    // alone does not tell that storage exists.
    EXPECT_TRUE(r.Reset(0, 0, 0u));
    EXPECT_FALSE(r.HasStorage());
    EXPECT_FALSE(r.Resize(70000));
    EXPECT_FALSE(r.Grow(70000));
}

TEST_F(BitSetTest, BitsBytesAndWordsStayInRange) {
    BitSet s(64, nullptr);
    // Index 64 is the first one past the end. It must be ignored, not wrapped round to bit 0 or
    // written behind the storage.
    s.SetBit(64);
    s.SetBit(0xFFFFFFFF);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_FALSE(s.TestBit(64));
    s.SetBit(63);
    s.ClearBit(64);
    EXPECT_EQ(SetBits(s), (std::vector<MUINT32>{63}));

    const MUINT32 w = 0x201;
    // SetWord replaces the whole word, so bit 63 set above is lost. Bytes count from the least
    // significant, so 0x201 in word 1 makes byte 4 equal 1 and byte 5 equal 2.
    EXPECT_TRUE(s.SetWord(1, &w));
    EXPECT_FALSE(s.SetWord(2, &w));
    EXPECT_EQ(s.WordAt(2), nullptr);
    ASSERT_NE(s.WordAt(1), nullptr);
    EXPECT_EQ(*s.WordAt(1), 0x201u);
    struct ByteCase {
        MUINT32 i;
        bool ok;
        MUINT8 value;
    };
    for (const ByteCase& c : {ByteCase{4, true, 1}, ByteCase{5, true, 2}, ByteCase{7, true, 0}, ByteCase{0, true, 0},
                              ByteCase{8, false, 0xEE}}) {
        // The 0xEE filler shows that a refused read, at byte 8 of an 8-byte set, leaves the output
        // untouched.
        MUINT8 out = 0xEE;
        EXPECT_EQ(s.GetByte(c.i, out) != 0, c.ok) << c.i;
        EXPECT_EQ(out, c.value) << c.i;
    }

    BitSet none;
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_FALSE(none.TestBit(0));
    none.SetBit(0);
    MUINT8 b;
    EXPECT_FALSE(none.GetByte(0, b));
    MUINT32 out;
    EXPECT_FALSE(none.FindFirst(out));
    EXPECT_FALSE(none.FindNext(0xFFFFFFFF, out));
}

TEST_F(BitSetTest, Searches) {
    const BitSet s = Of(64, {5, 40});
    MUINT32 out = 0;
    // FindNext looks strictly after the given index; 0xFFFFFFFF is the value that starts the
    // search at bit 0.
    EXPECT_TRUE(s.FindNext(0xFFFFFFFF, out));
    EXPECT_EQ(out, 5u);
    EXPECT_TRUE(s.FindNext(5, out));
    EXPECT_EQ(out, 40u);
    EXPECT_FALSE(s.FindNext(40, out));
    EXPECT_FALSE(s.FindNext(63, out));
    EXPECT_TRUE(s.FindFirst(out));
    EXPECT_EQ(out, 5u);

    // Word 1 is left empty on purpose, so that the searches below have to step over it.
    const BitSet t = Of(96, {3, 7, 64});
    struct NthCase {
        MUINT32 n;
        bool ok;
        MUINT32 index;
    };
    for (const NthCase& c : {NthCase{0, true, 3}, NthCase{1, true, 7}, NthCase{2, true, 64}, NthCase{3, false, 0},
                             NthCase{96, false, 0}}) {
        // Cleared before each call because a failed FindNth is expected to leave the output as it
        // was.
        out = 0;
        EXPECT_EQ(t.FindNth(c.n, out) != 0, c.ok) << c.n;
        EXPECT_EQ(out, c.ok ? c.index : 0u) << c.n;
    }

    // The word index goes both in and out: the search starts at word 1, finds it empty, and
    // reports word 2 along with bit 64. Starting at 3, past the end, fails and leaves the index
    // alone.
    MUINT32 word = 1;
    EXPECT_TRUE(t.FindFirstInWords(out, word));
    EXPECT_EQ(out, 64u);
    EXPECT_EQ(word, 2u);
    word = 3;
    EXPECT_FALSE(t.FindFirstInWords(out, word));
    EXPECT_EQ(word, 3u);

    // Single-bit extractions search the words both sets have.
    BitSet one(64, nullptr);
    one.SetBit(1);
    // The output is replaced, not added to: bit 1 set just above is gone.
    EXPECT_TRUE(t.LowestBitOnly(one));
    EXPECT_EQ(SetBits(one), (std::vector<MUINT32>{3}));
    EXPECT_TRUE(t.NthBitOnly(1, one));
    EXPECT_EQ(SetBits(one), (std::vector<MUINT32>{7}));
    EXPECT_FALSE(t.NthBitOnly(2, one)) << "bit 64 is beyond the output's words";
    EXPECT_TRUE(one.IsEmpty());
    BitSet wide(96, nullptr);
    word = 1;
    EXPECT_TRUE(t.LowestBitOnlyFrom(wide, word));
    EXPECT_EQ(SetBits(wide), (std::vector<MUINT32>{64}));
    EXPECT_EQ(word, 2u);
    word = 1;
    EXPECT_FALSE(t.LowestBitOnlyFrom(one, word));
    // On failure the index ends at 3, the word count of the searched set, although the output has
    // two words.
    EXPECT_EQ(word, 3u);
}

TEST_F(BitSetTest, AlgebraAcrossCapacities) {
    const BitSet a = Of(64, {1, 40}), b = Of(32, {1, 2});
    // The result takes the capacity of the left operand, so the operators do not commute across
    // sizes: b | a has no room for bit 40 and drops it.
    EXPECT_EQ((a | b).BitCount(), 64u);
    EXPECT_EQ((b | a).BitCount(), 32u);
    EXPECT_EQ(SetBits(a | b), (std::vector<MUINT32>{1, 2, 40}));
    EXPECT_EQ(SetBits(b | a), (std::vector<MUINT32>{1, 2}));
    EXPECT_EQ(SetBits(a ^ b), (std::vector<MUINT32>{2, 40}));
    EXPECT_EQ(SetBits(a - b), (std::vector<MUINT32>{40}));
    EXPECT_EQ(SetBits(a & b), (std::vector<MUINT32>{1}));  // a's extra word cleared
    EXPECT_EQ(SetBits(~b), [] {
        std::vector<MUINT32> v{0};
        for (MUINT32 i = 3; i < 32; ++i) v.push_back(i);
        return v;
    }());

    // Words that one set lacks count as zero, so different capacities can be equal as long as the
    // extra words are empty.
    EXPECT_TRUE(Of(64, {3}).Equals(Of(32, {3})));
    EXPECT_TRUE(Of(32, {3}) == Of(64, {3}));
    EXPECT_FALSE(Of(64, {3, 40}).Equals(Of(32, {3})));
    EXPECT_FALSE(Of(32, {3}).Equals(Of(64, {3, 40})));
    EXPECT_TRUE(Of(32, {1}).IsSubsetOf(a));
    EXPECT_FALSE(a.IsSubsetOf(Of(32, {1})));
    EXPECT_TRUE(a.Intersects(b));
    EXPECT_FALSE(Of(64, {40}).Intersects(b));
}

TEST_F(BitSetTest, ShiftsMatchABitModel) {
    BitSet s = Of(64, {0});
    EXPECT_EQ(SetBits(s << 33), (std::vector<MUINT32>{33}));
    EXPECT_TRUE((s << 64).IsEmpty());

    // The fixed seed makes a failing round repeat identically on the next run.
    std::mt19937 rng(77);
    for (MUINT32 words : {1u, 2u, 3u, 5u}) {
        for (int round = 0; round < 20; ++round) {
            BitSet r(words * 32, nullptr);
            std::vector<bool> model(words * 32);
            for (MUINT32 i = 0; i < words * 32; ++i)
                if (rng() % 3 == 0) {
                    r.SetBit(i);
                    model[i] = true;
                }
            // The counts sit around word boundaries. At multiples of 32 no bits cross between
            // words, and a carry computed as a shift by 32 - 0 would be undefined in C++. 160 is
            // the full size of the five-word set, and 1000 exceeds all sizes.
            for (MUINT32 n : {0u, 1u, 5u, 31u, 32u, 33u, 63u, 64u, 95u, 159u, 160u, 1000u}) {
                const BitSet down = r >> n, up = r << n;
                for (MUINT32 i = 0; i < words * 32; ++i) {
                    const bool wantDown = i + n < words * 32 && model[i + n];
                    // The i >= n test must come first: i - n is unsigned and would wrap to a huge
                    // index into the model.
                    const bool wantUp = i >= n && model[i - n];
                    ASSERT_EQ(down.TestBit(i) != 0, wantDown) << words << " >> " << n << " bit " << i;
                    ASSERT_EQ(up.TestBit(i) != 0, wantUp) << words << " << " << n << " bit " << i;
                }
            }
            // Searches agree with the model too.
            std::vector<MUINT32> set;
            for (MUINT32 i = 0; i < words * 32; ++i)
                if (model[i]) set.push_back(i);
            ASSERT_EQ(r.CountSet(), set.size());
            MUINT32 at = 0xFFFFFFFF, k = 0, out;
            while (r.FindNext(at, out)) {
                // Checked before set[k] is read, so a search that returns too many bits fails here
                // instead of indexing past the list. The comparison after the loop catches one
                // that stops early.
                ASSERT_LT(k, set.size());
                ASSERT_EQ(out, set[k]);
                ASSERT_TRUE(r.FindNth(k, out));
                ASSERT_EQ(out, set[k]);
                at = set[k++];
            }
            ASSERT_EQ(k, set.size());
        }
    }
}

TEST_F(BitSetTest, CopyingKeepsOrReplacesStorage) {
    BitSet big = Of(96, {0, 70}), small = Of(32, {4});
    MUINT32* const bigWords = big.WordAt(0);
    big = small;  // values into existing storage: extra words cleared
    // An unchanged address shows that assignment reused the storage. The capacity stays 96 as
    // well, and bit 70 is gone because the words the source lacks are cleared.
    EXPECT_EQ(big.WordAt(0), bigWords);
    EXPECT_EQ(big.BitCount(), 96u);
    EXPECT_EQ(SetBits(big), (std::vector<MUINT32>{4}));

    BitSet target = Of(32, {1});
    target = Of(64, {2, 40});  // only the common word is copied
    EXPECT_EQ(SetBits(target), (std::vector<MUINT32>{2}));

    BitSet empty;
    empty = Of(64, {9});  // a set without storage gets a deep copy
    EXPECT_EQ(empty.BitCount(), 64u);
    EXPECT_EQ(SetBits(empty), (std::vector<MUINT32>{9}));

    BitSet kept = Of(32, {5});
    // CopyFrom and assignment differ for a source without storage: CopyFrom leaves the target's
    // bits alone, while assignment clears them but keeps the storage.
    kept.CopyFrom(BitSet());
    EXPECT_EQ(SetBits(kept), (std::vector<MUINT32>{5}));
    kept = BitSet();
    EXPECT_TRUE(kept.IsEmpty());
    EXPECT_TRUE(kept.HasStorage());

    BitSet dst;
    Of(64, {33}).CopyTo(dst);
    EXPECT_EQ(SetBits(dst), (std::vector<MUINT32>{33}));
    // CopyTo goes further than assignment here: a source without storage leaves the destination
    // without any too.
    BitSet().CopyTo(dst);
    EXPECT_FALSE(dst.HasStorage());

    BitSet copy(Of(64, {63}));
    EXPECT_EQ(SetBits(copy), (std::vector<MUINT32>{63}));
    BitSet owner;
    // Adopt takes over the storage and leaves the source with none. Adopting itself, tried below,
    // must therefore not drop the bits.
    EXPECT_TRUE(owner.Adopt(copy));
    EXPECT_FALSE(copy.HasStorage());
    EXPECT_EQ(SetBits(owner), (std::vector<MUINT32>{63}));
    EXPECT_TRUE(owner.Adopt(owner));
    EXPECT_EQ(SetBits(owner), (std::vector<MUINT32>{63}));

    EXPECT_TRUE(owner.Grow(40));  // already large enough
    EXPECT_EQ(owner.BitCount(), 64u);
    // 200 rounds up to 224, which is 7 words. Grow keeps the bits, whereas Resize below clears
    // them even when the size does not change.
    EXPECT_TRUE(owner.Grow(200));
    EXPECT_EQ(owner.BitCount(), 224u);
    EXPECT_EQ(SetBits(owner), (std::vector<MUINT32>{63}));
    EXPECT_TRUE(owner.Resize(224));  // same size: cleared in place
    EXPECT_TRUE(owner.IsEmpty());
}

using coretest::RationedAllocator;

TEST_F(BitSetTest, AllocationFailureIsReportedAndHarmless) {
    // Built before the allocator is replaced, because it needs real storage for the failing
    // operations to work on.
    BitSet keep = Of(64, {7, 50});
    IAllocator* real = g_poAllocator;
    // A ration of 0 makes each allocation fail while this allocator is installed.
    RationedAllocator none(real, 0);
    g_poAllocator = &none;

    BitSet made(64, 1, 3u);
    EXPECT_FALSE(made.HasStorage());
    EXPECT_TRUE(made.IsEmpty());
    EXPECT_FALSE(made.Reset(64, 1, 3u));
    EXPECT_FALSE(made.Resize(64));
    EXPECT_FALSE(keep.Grow(200));
    EXPECT_EQ(keep.BitCount(), 64u) << "Grow keeps the old storage";
    EXPECT_EQ(SetBits(keep), (std::vector<MUINT32>{7, 50}));
    // An operator has no return code for failure; the result is a set without storage, which reads
    // as empty and can still be searched.
    const BitSet joined = keep | keep;
    EXPECT_FALSE(joined.HasStorage());
    EXPECT_TRUE(joined.IsEmpty());
    EXPECT_EQ((~keep).CountSet(), 0u);
    BitSet copy;
    EXPECT_FALSE(copy.Assign(keep));
    EXPECT_FALSE(copy.HasStorage());
    MUINT32 out;
    EXPECT_FALSE(joined.FindFirst(out));

    // Restored before the locals are destroyed and TearDown runs; otherwise the global would point
    // at a dead local. The checks above are EXPECT, not ASSERT, because an ASSERT would return
    // early and skip this line.
    g_poAllocator = real;
}

}  // namespace
