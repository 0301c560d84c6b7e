// Fixed-function fragment state: defaults and keys, checked against zlib's
// CRC-32 over the bytes the keys are made of (inverted where the running
// register has no final inversion).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "shader/fixed/FixedFragmentState.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Appends the least significant byte first whatever the host's byte order: 0x01020304 goes in as
// 04 03 02 01.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
uint32_t Crc(const Bytes& b) { return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size()))); }
// The register after the bytes, without the final inversion.
uint32_t Running(const Bytes& b) { return ~Crc(b); }

// Lays one operation out as it is hashed: three whole words, one byte, then twelve bytes for each
// argument. The order matters, since a CRC changes when fields trade places.
Bytes OpBytes(const FixedFragmentOp& op) {
    Bytes b;
    Put32(b, op.m_uiOperation);
    Put32(b, op.m_uiDestination);
    Put32(b, op.m_uiDestField1);
    // Just the low byte counts, so 1 and 0x101 give one key while 0x102 gives another;
    // WhatEntersTheKeys checks both.
    b.push_back(static_cast<unsigned char>(op.m_uiDestField2));
    for (const FixedFragmentArg& a : op.m_aArgs) {
        Put32(b, a.m_uiSource);
        Put32(b, a.m_uiField1);
        Put32(b, a.m_uiField2);
    }
    return b;
}

// Hashes hashes: each operation is reduced to its finished CRC first, and those four bytes enter
// the stage's own run, which is returned without the final inversion.
uint32_t ExpectedStageKey(const FixedFragmentStage& s) {
    Bytes b;
    Put32(b, Crc(OpBytes(s.m_oColour)));
    b.push_back(static_cast<unsigned char>(s.m_uiAlphaEnable));
    // The test looks at the whole word although only its low byte was pushed. An enable of 0x100
    // therefore adds a zero byte and still brings in the alpha operation.
    if (s.m_uiAlphaEnable != 0) Put32(b, Crc(OpBytes(s.m_oAlpha)));
    b.push_back(static_cast<unsigned char>(s.m_uiField1));
    b.push_back(static_cast<unsigned char>(s.m_uiField2));
    return Running(b);
}

// Both counts are hashed as they stand, while the loops stop at the ten stages and four blocks the
// arrays hold.
uint32_t ExpectedStateKey(const FixedFragmentState& st) {
    Bytes b;
    Put32(b, st.m_uiStageCount);
    // A stage key is the uninverted register, so inverting it here gives back the finished CRC,
    // the form in which a stage enters the state key.
    for (uint32_t i = 0; i < st.m_uiStageCount && i < 10; ++i) Put32(b, ~ExpectedStageKey(st.m_aStages[i]));
    Put32(b, st.m_uiBlockCount);
    for (uint32_t i = 0; i < st.m_uiBlockCount && i < 4; ++i) {
        const FixedFragmentBlock& k = st.m_aBlocks[i];
        Bytes c;
        Put32(c, k.m_uiEnable);
        // Takes three of the four words; the last one, index 3, stays out of the key, as the
        // "block word 6" case expects.
        for (int w = 0; w < 3; ++w) Put32(c, k.m_auiWords3To6[w]);
        Put32(b, Crc(c));
    }
    return Running(b);
}

TEST(FixedFragmentState, ResetState) {
    FixedFragmentState st;
    // A nonzero fill separates what Reset writes from what it leaves alone: an untouched word
    // still reads 0xA5A5A5A5 afterwards.
    std::memset(&st, 0xA5, sizeof st);
    st.Reset();
    EXPECT_EQ(st.m_uiStageCount, 0u);
    EXPECT_EQ(st.m_uiBlockCount, 0u);
    EXPECT_EQ(st.m_uiReserved, 0u);
    // The last of the ten stages, so a reset that stops early shows up here.
    const FixedFragmentStage& s = st.m_aStages[9];
    EXPECT_EQ(s.m_uiAlphaEnable, 1u);
    EXPECT_EQ(s.m_oColour.m_uiDestination, 4u);
    EXPECT_EQ(s.m_oAlpha.m_uiDestField2, 1u);
    EXPECT_EQ(s.m_oAlpha.m_aArgs[2].m_uiSource, 255u);
    EXPECT_EQ(s.m_auiWordsA[0], 0xA5A5A5A5u) << "not reset";
    EXPECT_EQ(st.m_aBlocks[3].m_uiWord1, 1u);
    EXPECT_EQ(st.m_aBlocks[3].m_auiWords3To6[3], 4u);
    EXPECT_EQ(st.m_aBlocks[3].m_auiWords7To9[0], 0xA5A5A5A5u) << "not reset";
    EXPECT_EQ(st.m_aPairs[2].m_fValue, 1.0f);
    MUINT32 key = 0;
    EXPECT_TRUE(st.ComputeKey(&key));
    // With both counts zero no stage or block is hashed, leaving just the two count words. The
    // literal checks the key without relying on the helpers above.
    EXPECT_EQ(key, 0x9ADD2096u) << "eight zero bytes";
    EXPECT_EQ(key, ExpectedStateKey(st));
}

TEST(FixedFragmentState, KeysAgreeWithZlib) {
    // The fixed seed repeats the same states on every run, so the n printed by a failure
    // identifies one state.
    std::mt19937 rng(3);
    // About a quarter of the values use all 32 bits and the rest stay below 300, just past one
    // byte, so fields cut to their low byte are tried on both sides of 255.
    auto small = [&]() { return static_cast<MUINT32>(rng() % 4 == 0 ? rng() : rng() % 300); };
    for (int n = 0; n < 2000; ++n) {
        FixedFragmentState st;
        st.Reset();
        // Counts run from 0 to 10 stages and 0 to 4 blocks, taking in the empty and the full
        // arrays but nothing beyond them.
        st.m_uiStageCount = static_cast<MUINT32>(rng() % 11);
        st.m_uiBlockCount = static_cast<MUINT32>(rng() % 5);
        for (FixedFragmentStage& s : st.m_aStages) {
            for (FixedFragmentOp* op : {&s.m_oColour, &s.m_oAlpha}) {
                op->m_uiOperation = small();
                op->m_uiDestination = small();
                op->m_uiDestField1 = small();
                op->m_uiDestField2 = small();
                for (FixedFragmentArg& a : op->m_aArgs) a = {small(), small(), small()};
            }
            // A third are zero outright. The others lie below 0x300 and can be 0x100 or 0x200,
            // which are nonzero with a zero low byte.
            s.m_uiAlphaEnable = static_cast<MUINT32>(rng() % 3 == 0 ? 0 : rng() % 0x300);
            s.m_uiField1 = small();
            s.m_uiField2 = small();
        }
        for (FixedFragmentBlock& b : st.m_aBlocks) {
            b.m_uiEnable = static_cast<MUINT32>(rng() % 2);
            for (MUINT32& w : b.m_auiWords3To6) w = small();
        }
        MUINT32 key = 0;
        st.ComputeKey(&key);
        ASSERT_EQ(key, ExpectedStateKey(st)) << n;
        MUINT32 stage = 0;
        // Stage 0 is hashed directly, so its key is checked even when the stage count is 0.
        st.m_aStages[0].ComputeKey(&stage);
        ASSERT_EQ(stage, ExpectedStageKey(st.m_aStages[0])) << n;
    }
}

TEST(FixedFragmentState, WhatEntersTheKeys) {
    FixedFragmentState st;
    st.Reset();
    st.m_uiStageCount = 2;
    st.m_uiBlockCount = 2;
    st.m_aBlocks[0].m_uiEnable = 1;
    MUINT32 base = 0, key = 0;
    st.ComputeKey(&base);
    struct Case {
        const char* name;
        void (*change)(FixedFragmentState&);
        bool changes;
    };
    // Each case edits one field of the base state and says whether the key must move. With both
    // counts at 2, index 1 is the last that counts and index 2 the first that does not.
    const Case cases[] = {
        {"alpha operation of a stage without alpha", [](FixedFragmentState& s) { s.m_aStages[0].m_uiAlphaEnable = 0; },
         true},
        {"destination field 2, low byte",
         [](FixedFragmentState& s) { s.m_aStages[1].m_oColour.m_uiDestField2 = 0x101; }, false},
        {"destination field 2, 0x102", [](FixedFragmentState& s) { s.m_aStages[1].m_oColour.m_uiDestField2 = 0x102; },
         true},
        {"a stage past the count", [](FixedFragmentState& s) { s.m_aStages[2].m_oColour.m_uiOperation = 7; }, false},
        {"the stage's unreset words", [](FixedFragmentState& s) { s.m_aStages[0].m_auiWordsB[2] = 7; }, false},
        {"block word 1", [](FixedFragmentState& s) { s.m_aBlocks[0].m_uiWord1 = 9; }, false},
        {"block word 2", [](FixedFragmentState& s) { s.m_aBlocks[0].m_uiWord2 = 9; }, false},
        {"block word 6", [](FixedFragmentState& s) { s.m_aBlocks[0].m_auiWords3To6[3] = 9; }, false},
        {"block word 5", [](FixedFragmentState& s) { s.m_aBlocks[1].m_auiWords3To6[2] = 9; }, true},
        {"a block past the count", [](FixedFragmentState& s) { s.m_aBlocks[2].m_uiEnable = 1; }, false},
        {"the pairs", [](FixedFragmentState& s) { s.m_aPairs[0].m_fValue = 2.0f; }, false},
        {"reserved word", [](FixedFragmentState& s) { s.m_uiReserved = 5; }, false},
        {"stage field 1", [](FixedFragmentState& s) { s.m_aStages[1].m_uiField1 = 3; }, true},
        {"an argument's second field", [](FixedFragmentState& s) { s.m_aStages[0].m_oAlpha.m_aArgs[2].m_uiField2 = 3; },
         true},
    };
    for (const Case& c : cases) {
        // A fresh copy keeps one case's edit from reaching the next.
        FixedFragmentState changed = st;
        c.change(changed);
        changed.ComputeKey(&key);
        EXPECT_EQ(key != base, c.changes) << c.name;
        // Comparing with the expected key as well catches a key that moved, but to a wrong value.
        EXPECT_EQ(key, ExpectedStateKey(changed)) << c.name;
    }
    // Without alpha, the alpha operation does not count.
    FixedFragmentState a = st, b = st;
    a.m_aStages[0].m_uiAlphaEnable = b.m_aStages[0].m_uiAlphaEnable = 0;
    // The two states now differ in an operation that alpha enable 0 keeps out of the stage key.
    b.m_aStages[0].m_oAlpha.m_uiOperation = 42;
    MUINT32 ka = 0, kb = 0;
    a.ComputeKey(&ka);
    b.ComputeKey(&kb);
    EXPECT_EQ(ka, kb);
}

TEST(FixedFragmentState, ActiveBlocks) {
    FixedFragmentState st;
    st.Reset();
    EXPECT_EQ(st.CountActiveBlocks(), 0u);
    st.m_aBlocks[0].m_uiEnable = 1;
    st.m_aBlocks[1].m_uiEnable = 5;
    st.m_aBlocks[3].m_uiEnable = 1;
    // The count ends at the first block that is off. Enables 1, 5, 0, 1 give 2, and block 3 counts
    // only once block 2 is on, which makes it 4. Any nonzero enable will do, as the 5 shows.
    EXPECT_EQ(st.CountActiveBlocks(), 2u);
    st.m_aBlocks[2].m_uiEnable = 1;
    EXPECT_EQ(st.CountActiveBlocks(), 4u);
}

// The blocks a draw uses run to the last enabled one: a unit textured above
// units left off still counts, with those below it.
TEST(FixedFragmentState, BlocksInUseRunToTheLastEnabledBlock) {
    FixedFragmentState st;
    st.Reset();
    EXPECT_EQ(st.CountBlocksInUse(), 0u);
    st.m_aBlocks[1].m_uiEnable = 1;
    // Block 0 is off yet included: the result is the last enabled index plus one, here 1 + 1,
    // where CountActiveBlocks would stop at block 0.
    EXPECT_EQ(st.CountBlocksInUse(), 2u);
    st.m_aBlocks[3].m_uiEnable = 5;
    EXPECT_EQ(st.CountBlocksInUse(), 4u);
    st.m_aBlocks[1].m_uiEnable = st.m_aBlocks[3].m_uiEnable = 0;
    st.m_aBlocks[0].m_uiEnable = 1;
    EXPECT_EQ(st.CountBlocksInUse(), 1u);
}

}  // namespace
