// The emitter's built-in pixel program and the ordered map beneath it.
#include <map>
#include <random>

#include "tests/rsstate/StateFixture.h"

namespace {

using rstest::Bits;
using rstest::Record;
using rstest::StateTest;

// Black height of the subtree, or -1 where a red-black rule is broken.
int BlackHeight(const StateMapTree& t, StateMapTree::Node* n, MUINT32 lo, MUINT32 hi, bool hasLo, bool hasHi) {
    // A nil child counts as one black level, so a lone black root gives 1 + 1 = 2 and every valid
    // tree gives a result above 0.
    if (t.IsNil(n)) return 1;
    // Strict bounds also reject a duplicate key. The flags mark an absent bound, because 0 is
    // itself a valid key and cannot stand for "none".
    if ((hasLo && n->uiKey <= lo) || (hasHi && n->uiKey >= hi)) return -1;
    // Colour 0 is red and 1 is black. The children's colours are read without a nil test, so the
    // nil node must carry a colour other than 0 or every red leaf would fail.
    if (n->uiColour == 0 && (n->pLeft->uiColour == 0 || n->pRight->uiColour == 0)) return -1;
    if (!t.IsNil(n->pLeft) && n->pLeft->pParent != n) return -1;
    const int l = BlackHeight(t, n->pLeft, lo, n->uiKey, hasLo, true);
    const int r = BlackHeight(t, n->pRight, n->uiKey, hi, true, hasHi);
    // A broken right subtree needs no test of its own: with l at 1 or more, r = -1 already makes
    // the two differ.
    if (l < 0 || l != r) return -1;
    return l + (n->uiColour == 1 ? 1 : 0);
}

TEST(StateMap, OrdersLikeAStdMap) {
    // The inner braces destroy the tree, and with it its nodes, before the allocator is released.
    GlobalAllocator::Acquire();
    {
        StateMapTree t;
        std::map<MUINT32, MUINT32> ref;
        std::mt19937 rng(7);
        for (int i = 0; i < 5000; ++i) {
            // With 5000 draws from 3000 keys, at least 2000 are repeats, so Emplace must return a
            // node for a key already present too.
            const MUINT32 k = rng() % 3000, v = rng();
            ASSERT_NE(t.Emplace(k, v), nullptr);
            ref.emplace(k, v);
            if (i % 500 == 0) {
                ASSERT_EQ(t.Root()->uiColour, 1u);
                ASSERT_GT(BlackHeight(t, t.Root(), 0, 0, false, false), 0) << i;
            }
        }
        ASSERT_EQ(t.Size(), ref.size());
        StateMapTree::Node* n = t.First();
        for (const auto& [k, v] : ref) {
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(n->uiKey, k);
            EXPECT_EQ(n->oValue, v);  // the first value of a key stays
            n = t.Next(n);
        }
        EXPECT_EQ(n, nullptr);
        ASSERT_GT(BlackHeight(t, t.Root(), 0, 0, false, false), 0);
        // Descending insertions keep the tree balanced too.
        t.Clear();
        EXPECT_EQ(t.Size(), 0u);
        EXPECT_EQ(t.First(), nullptr);
        for (MUINT32 k = 1000; k > 0; --k) t.Emplace(k, k);
        EXPECT_GT(BlackHeight(t, t.Root(), 0, 0, false, false), 0);
    }
    GlobalAllocator::Release();
}

TEST_F(StateTest, EmitterProgramAndItsBinding) {
    Make();
    EmitterPixelProgram& p = emitter->PixelProgram();
    // In ascending order, since the walk below visits the keys in order; the size check rules out
    // extra ones.
    const MUINT32 keys[23] = {0,  4,  12, 16, 24, 28, 32,  37,  41,  47,  55, 67,
                              71, 76, 80, 88, 92, 96, 102, 108, 113, 117, 151};
    ASSERT_EQ(p.oInstructionFlags.Size(), 23u);
    StateMapTree::Node* n = p.oInstructionFlags.First();
    for (MUINT32 k : keys) {
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->uiKey, k);
        EXPECT_EQ(n->oValue, (k == 41 || k == 47 || k == 55) ? 1u : 0u) << k;
        n = p.oInstructionFlags.Next(n);
    }
    // About 4.266667, compared by bits so that no rounding difference passes.
    EXPECT_EQ(Bits(p.afConstant1[0]), 0x40888889u);
    EXPECT_EQ(p.afConstant0[1], 1.0f);
    // The sequence's register numbers sit in its first two instructions.
    EXPECT_EQ(p.aullInstruction[2 * 6] & 0x7F, 10u);
    // Each instruction takes two words, so instruction 7 starts at word 14; the low seven bits
    // hold the number.
    EXPECT_EQ(p.aullInstruction[2 * 7] & 0x7F, 11u);
    EXPECT_EQ(p.aullInstruction[2 * 61] & 0x7F, 4u);
    EXPECT_EQ(p.AppendSequence(100, 1, 2), 106u);

    Record rec;
    // Non-zero beforehand, so that a cleared field can be told from an untouched one.
    rec.g4.uiDirty = 0x80;
    rec.g4.uiReg8A = 0x55;
    rec.g4.UseEmitterProgram(*emitter);
    EXPECT_EQ(rec.g4.uiDirty, 0u);  // nothing is written before a setter marks it
    EXPECT_EQ(rec.g4.uiInUse, 0x17u);
    EXPECT_EQ(rec.g4.uiReg88, 0x00103303u);
    EXPECT_EQ(rec.g4.uiReg89, 0x10207FF8u);
    EXPECT_EQ(rec.g4.uiReg92, 0xFFFFFFFFu);
    EXPECT_EQ(rec.g4.uiProgramLength, 170u);
    // The same address, not equal contents: the record borrows the emitter's array, which must
    // outlive its use.
    EXPECT_EQ(rec.g4.pProgramWords, p.aullInstruction);
    EXPECT_EQ(rec.g4.uiVectorConstantCount, 2u);
    EXPECT_EQ(rec.g4.aVectorConstant[1].usHeader, 0x22u);
    EXPECT_EQ(rec.g4.aVectorConstant[0].pfValues, p.afConstant0);
    EXPECT_EQ(rec.g4.uiReg8A, 0x55u);  // the rest stays
}

}  // namespace
