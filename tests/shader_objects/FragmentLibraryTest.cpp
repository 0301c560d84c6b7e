// The fixed programs of a context holder: their layout end to end under the
// four combinations of the selecting flags, the variants the flags choose,
// the fragments whose words are carried, the auxiliary code words, and a
// build that runs out of memory.
#include <gtest/gtest.h>

#include <memory>

#include "WDDM/Context/RsContextHolder.h"
#include "shader/objects/ProgramFragmentLibrary.h"
#include "tests/shader_store/StoreSupport.h"
#include "testbed/render/DrawDoubles.h"

namespace {

// Builds fixed-program libraries from a draw harness's context holder and checks their sizes,
// start offsets, fragment words and clean-up. Make sets up the harness and writes the two
// selecting config words, and a test then passes h->holder to ProgramFragmentLibrary::Init. The
// flags take effect at Init, so a test can change the words between two libraries on one holder.
// TearDown drops the harness before the base fixture's own teardown.
class FragmentLibrary : public storetest::WithCountingAllocator {
protected:
    void Make(MUINT32 objectCode, MUINT32 flag15) {
        h = std::make_unique<tb::render::DrawHarness>();
        ASSERT_TRUE(h->Make(6, 0));
        h->config->Word(RsDeviceConfig::kExtendedConstants) = objectCode;
        h->config->Word(15) = flag15;
    }
    void TearDown() override {
        h.reset();
        WithCountingAllocator::TearDown();
    }
    std::unique_ptr<tb::render::DrawHarness> h;
};

// Sums the sizes of a list's fragments, 0 for an empty list; the layout test adds this to a
// program's start to find its end.
MUINT32 ListBytes(const FragmentList& l) {
    MUINT32 b = 0;
    for (const FragmentRef& f : l) b += f.uiBytes;
    return b;
}

TEST_F(FragmentLibrary, LayoutUnderEachFlagCombination) {
    struct Row {
        MUINT32 objectCode, flag15, total;
    };
    // Each combination needs its own total because the savings do not simply add up: word 15 takes
    // off 392 bytes with the object-code flag clear (115160 - 114768) but 512 with it set.
    for (const Row& r : {Row{0, 0, 115160}, Row{0, 1, 114768}, Row{1, 0, 106560}, Row{1, 1, 106048}}) {
        SCOPED_TRACE(r.total);
        Make(r.objectCode, r.flag15);
        ProgramFragmentLibrary lib;
        ASSERT_TRUE(lib.Init(h->holder));
        EXPECT_EQ(lib.m_poHolder, h->holder);
        EXPECT_EQ(lib.m_uiTotalBytes, r.total);
        EXPECT_EQ(lib.m_auiProgramStart[0], 0u);
        // Programs lie back to back without padding: each ends where the next starts, and the last
        // ends at the total. With both flags clear, program 56 starts at 115128 and its 32 bytes
        // reach 115160.
        for (MUINT32 k = 0; k < ProgramFragmentLibrary::kPrograms; ++k) {
            EXPECT_EQ(lib.m_auiProgramStart[k] % 8, 0u) << k;
            const MUINT32 end = k + 1 < ProgramFragmentLibrary::kPrograms ? lib.m_auiProgramStart[k + 1] : r.total;
            EXPECT_EQ(lib.m_auiProgramStart[k] + ListBytes(lib.m_avFragments[k]), end) << k;
        }
        EXPECT_EQ(ListBytes(lib.m_avFragments[56]), 32u);
        EXPECT_EQ(lib.m_uiStamp, 0u);
        // Without this, the next Make would construct its new harness before the assignment
        // destroyed the old one.
        h.reset();
    }
}

TEST_F(FragmentLibrary, StartsAndVariants) {
    Make(0, 0);
    ProgramFragmentLibrary plain;
    ASSERT_TRUE(plain.Init(h->holder));
    EXPECT_EQ(plain.m_auiProgramStart[1], 1224u);
    EXPECT_EQ(plain.m_auiProgramStart[28], 62272u);
    EXPECT_EQ(plain.m_auiProgramStart[56], 115128u);
    // Programs 40, 55 and 56 are single 32-byte fragments; 53 one of 56 bytes.
    for (MUINT32 k : {40u, 55u, 56u}) {
        ASSERT_EQ(plain.m_avFragments[k].Size(), 1u) << k;
        EXPECT_EQ(plain.m_avFragments[k][0].uiBytes, 32u) << k;
    }
    ASSERT_EQ(plain.m_avFragments[53].Size(), 1u);
    EXPECT_EQ(plain.m_avFragments[53][0].uiBytes, 56u);
    EXPECT_EQ(plain.ProgramSize(29), 3856u);
    EXPECT_EQ(plain.ProgramSize(12), 2296u);

    // The object-code flag: programs 28 and 29 both fragment 19, one after the other.
    h->config->Word(RsDeviceConfig::kExtendedConstants) = 1;
    // A second library on the same holder picks up the changed word, while plain keeps the lists
    // it was built with.
    ProgramFragmentLibrary gl;
    ASSERT_TRUE(gl.Init(h->holder));
    ASSERT_EQ(gl.m_avFragments[28].Size(), 1u);
    ASSERT_EQ(gl.m_avFragments[29].Size(), 1u);
    // Equal pointers: both programs refer to the same words, yet each takes its own 120 bytes in
    // the layout.
    EXPECT_EQ(gl.m_avFragments[28][0].pqwCode, gl.m_avFragments[29][0].pqwCode);
    EXPECT_EQ(gl.m_auiProgramStart[29], gl.m_auiProgramStart[28] + 120);
    EXPECT_EQ(gl.ProgramSize(31), 2064u);
    EXPECT_EQ(gl.ProgramSize(34), 2128u);
    EXPECT_EQ(gl.ProgramSize(11), 1960u + 40);
    // Word 15 too: the pair 0, 10 of program 11 stays, 14, 16 of program 12 is 0, 11.
    h->config->Word(15) = 1;
    ProgramFragmentLibrary both;
    ASSERT_TRUE(both.Init(h->holder));
    EXPECT_EQ(both.ProgramSize(11), 1960u);
    EXPECT_EQ(both.ProgramSize(12), 2296u - 40);
    EXPECT_EQ(both.ProgramSize(50), 3752u - 24);
    EXPECT_EQ(both.ProgramSize(51), 4048u - 24);
    // Compares pointers across two libraries, so fragment words must be shared storage, not a copy
    // per library.
    EXPECT_EQ(both.m_avFragments[12][0].pqwCode, plain.m_avFragments[0][0].pqwCode);  // fragment 0
}

TEST_F(FragmentLibrary, CarriedWordsAndAuxiliaryTable) {
    Make(0, 0);
    ProgramFragmentLibrary lib;
    ASSERT_TRUE(lib.Init(h->holder));
    // Program 1's third fragment is fragment 6; program 40 is fragment 31, program 56 fragment 47.
    EXPECT_EQ(lib.m_avFragments[1][2].uiBytes, 8u);
    EXPECT_EQ(lib.m_avFragments[1][2].pqwCode[0], 0x8BFFFFC0FFFC0FFFull);
    const MUINT64 f31[4] = {0x1000000000000000ull, 0x8BFFFFC0FFFC0FFFull, 0, 0};
    const MUINT64 f47[4] = {0xCBFFFFC0FFFC0FFFull, 0x8BFFFFC08BF9E03Full, 0, 0};
    for (MUINT32 i = 0; i < 4; ++i) {
        EXPECT_EQ(lib.m_avFragments[40][0].pqwCode[i], f31[i]) << i;
        EXPECT_EQ(lib.m_avFragments[56][0].pqwCode[i], f47[i]) << i;
    }
    // The two zero words at the end count as entries too.
    EXPECT_EQ(lib.m_uiAuxCount, 4u);
    EXPECT_EQ(lib.m_aqwAuxWords[0], 0xE29FFF1FFFC0291Dull);
    EXPECT_EQ(lib.m_aqwAuxWords[1], 0xA29FFF1FFFC1291Eull);
    EXPECT_EQ(lib.m_aqwAuxWords[2], 0u);
    EXPECT_EQ(lib.m_aqwAuxWords[3], 0u);
}

TEST_F(FragmentLibrary, NeverInitialisedAndOutOfMemory) {
    Make(0, 0);
    // Taken after Make, so the harness's own allocations are part of the baseline.
    const size_t base = Live();
    { ProgramFragmentLibrary idle; }
    EXPECT_EQ(Live(), base);
    // Moves the failure one allocation further each round until Init succeeds; if Init made three
    // allocations, rounds 0 to 2 would fail and round 3 would end the loop.
    for (long n = 0;; ++n) {
        MBOOL ok;
        {
            // The inner scope destroys the library before the live count is compared, after a
            // failed Init as well.
            ProgramFragmentLibrary lib;
            Ration(n);
            ok = lib.Init(h->holder);
            Ration(-1);
            if (!ok) {
                EXPECT_EQ(lib.m_uiAuxCount, 0u);
            }
        }
        // Checked before the break, so the successful round is tested for leaks too.
        EXPECT_EQ(Live(), base) << "failing allocation " << n;
        if (ok) break;
    }
}

}  // namespace
