// The vertex output programs: flags and checks, the main program's fixed
// words, the copy programs of at most four outputs, and cleanup on failure.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/runtime/GlobalAllocator.h"
#include "shader/pipeline/VertexOutputPrograms.h"
#include "tests/shader_store/StoreSupport.h"

namespace {

using storetest::WithCountingAllocator;

// An output binding record of a vertex program set (type 6).
struct Out {
    MUINT32 value, usage, index, mask;
};

class VertexOutput : public WithCountingAllocator {
protected:
    void SetUp() override {
        WithCountingAllocator::SetUp();
        base = Live();
        vs = HwProgramSet{};
        vs.Init(nullptr, 0);
    }
    void TearDown() override {
        Drop();
        vs.Release();
        owned.reset();  // the templates' words
        EXPECT_EQ(Live(), base);
        WithCountingAllocator::TearDown();
    }
    void Records(const std::vector<Out>& outs) {
        for (const Out& o : outs) vs.InsertBinding(6, o.value, o.mask, o.usage, o.index, 0, 0xFFFFFFFFu);
    }
    MBOOL Build() {
        Drop();
        return BuildVertexOutputPrograms(st, tpl, &vs, &out);
    }
    // The main program before the copies are merged (the merge assigns link
    // slots and rewrites registers in the words).
    MBOOL BuildMain() {
        Drop();
        const HwBinding* skip = nullptr;
        return BuildVertexOutputMain(st, tpl, &vs, &out, &skip);
    }
    void Drop() {
        if (out == nullptr) return;
        out->Release();
        MDelete(out);
        out = nullptr;
    }
    static std::vector<MUINT64> Words(const HwProgram& p) {
        std::vector<MUINT64> w;
        for (MUINT32 i = 0; i < p.m_uiWordCount; ++i) w.push_back(p.m_pWords[i].m_ullBits);
        return w;
    }
    static bool HasWord(const HwProgram& p, MUINT64 word) {
        for (MUINT64 w : Words(p))
            if (w == word) return true;
        return false;
    }
    // The main program: the one that declares the output pair of 0xFFFE.
    static const HwProgram& Main(const HwProgramSet& s) {
        for (MUINT32 i = 0; i < s.m_usCount; ++i)
            for (MUINT32 k = 0; k < s.m_pPrograms[i].m_ucOutputPairCount; ++k)
                if (s.m_pPrograms[i].m_aOutputPairs[k].m_usValue == 0xFFFE) return s.m_pPrograms[i];
        ADD_FAILURE() << "no main program";
        return s.m_pPrograms[0];
    }
    const HwBinding* Binding(const HwProgramSet& s, MUINT32 type, MUINT32 value) const {
        for (MUINT32 i = 0; i < s.m_ucBindingCount; ++i)
            if (s.m_aBindings[i].m_ucType == type && s.m_aBindings[i].m_usValue == value) return &s.m_aBindings[i];
        return nullptr;
    }

    size_t base = 0;
    HwProgramSet vs{};
    VertexOutputState st{};
    std::unique_ptr<VertexOutputTemplates> owned = std::make_unique<VertexOutputTemplates>();
    VertexOutputTemplates& tpl = *owned;
    HwProgramSet* out = nullptr;
};

TEST_F(VertexOutput, OutputMoveWords) {
    struct Row {
        MUINT32 d, s, flag;
        MUINT64 word;
    };
    const Row rows[] = {
        {28, 12, 0, 0xA29FFF1FFFC61C1Cull}, {30, 14, 0, 0xA29FFF1FFFC71E1Cull},     {20, 8, 0, 0xA29FFF1FFFC4141Cull},
        {16, 0, 1, 0xAE9FCF1FFFC0101Cull},  {0x7F, 0x7F, 1, 0xAE9FCF1FFFFFFF1Cull},
    };
    HwProgram* p = HwProgram::Create();
    ASSERT_NE(p, nullptr);
    for (const Row& r : rows) AppendOutputMove(p, r.d, r.s, r.flag);
    ASSERT_EQ(p->m_uiWordCount, 5u);
    for (MUINT32 i = 0; i < 5; ++i) EXPECT_EQ(p->m_pWords[i].m_ullBits, rows[i].word) << i;
    HwProgram::Destroy(p);
}

// Without records: pixel stage off gives the main program alone; on, the
// missing position fails the build.
TEST_F(VertexOutput, MissingPositionFailsOnlyWithThePixelStage) {
    ASSERT_TRUE(Build());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->m_usCount, 1u);
    const HwProgram& m = Main(*out);
    ASSERT_GE(m.m_uiWordCount, 2u);
    // The transform form moves the position to the rasteriser's registers first.
    EXPECT_EQ(m.m_pWords[0].m_ullBits, 0xA29FFF1FFFC61C1Cull);
    EXPECT_EQ(m.m_pWords[1].m_ullBits, 0xA29FFF1FFFC71E1Cull);
    // Position (usage 9) and the output-size record.
    const HwBinding* p = Binding(*out, 6, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_ucKind, 9u);
    EXPECT_EQ(p->m_ucGroup, 15u);
    ASSERT_NE(Binding(*out, 6, 17), nullptr);
    EXPECT_EQ(Binding(*out, 6, 17)->m_ucKind, 16u);

    st.bPixelStage = 1;
    EXPECT_FALSE(Build());
    EXPECT_EQ(out, nullptr);
    st.uiGsFlag = 1;  // a geometry shader supplies the position
    EXPECT_TRUE(Build());
}

TEST_F(VertexOutput, ChecksAndPassThrough) {
    // The OpenGL side with a shader and clip planes needs a second position.
    st.ucVertexOptionA = 0x80 | 0x02;
    st.bShaderInUse = 1;
    Records({{0, 0, 0, 15}});
    EXPECT_FALSE(Build());
    Records({{1, 0, 1, 15}});
    EXPECT_TRUE(Build());

    // A third index of one colour usage fails.
    vs.Release();
    vs = HwProgramSet{};
    vs.Init(nullptr, 0);
    st = VertexOutputState{};
    Records({{0, 0, 0, 15}, {2, 18, 0, 3}, {3, 18, 1, 3}, {4, 18, 0, 12}});
    EXPECT_TRUE(Build());
    Records({{5, 18, 2, 1}});
    EXPECT_FALSE(Build());
    EXPECT_EQ(out, nullptr);

    // Pass-through: the shader's own position record becomes usage 9 and no
    // moves are added before the template.
    vs.Release();
    vs = HwProgramSet{};
    vs.Init(nullptr, 0);
    Records({{0, 0, 0, 15}});
    st.bPassThrough = 1;
    ASSERT_TRUE(Build());
    EXPECT_EQ(vs.m_aBindings[0].m_ucKind, 9u);
    EXPECT_EQ(Binding(*out, 6, 16)->m_ucKind, 0u);
    EXPECT_FALSE(HasWord(Main(*out), 0xA29FFF1FFFC61C1Cull));
}

TEST_F(VertexOutput, PointSizeAndPointExtraWords) {
    // The X side with a point-size-less shader and sprites on.
    Records({{0, 0, 0, 15}, {1, 0, 1, 15}});
    st.bShaderInUse = 1;
    st.ucPointOptionB = 0x10;
    st.ucPointMode = 0x10;
    ASSERT_TRUE(BuildMain());
    ASSERT_EQ(out->m_usCount, 1u);
    const HwProgram& m = out->m_pPrograms[0];
    EXPECT_EQ(m.m_pWords[0].m_ullBits, 0xA287F33FFFFF941Dull);
    EXPECT_EQ(m.m_pWords[1].m_ullBits, 0xA29FFF1FFFC61C1Cull);  // then the position moves
    ASSERT_NE(Binding(*out, 6, 10), nullptr);
    EXPECT_EQ(Binding(*out, 6, 10)->m_ucKind, 4u);
    EXPECT_FALSE(HasWord(m, 0xB56002414500161Cull));  // point extra is the OpenGL side's
    ASSERT_TRUE(Build());                             // and the whole build merges the copy of the second position

    // The OpenGL side with clip planes and sprites: the extra words end the program.
    st.ucVertexOptionA = 0x80 | 0x04;
    ASSERT_TRUE(BuildMain());
    const std::vector<MUINT64> w = Words(out->m_pPrograms[0]);
    ASSERT_GE(w.size(), 3u);
    EXPECT_EQ(w[0], 0xA287F33FFFFF941Dull);
    EXPECT_EQ(w[w.size() - 2], 0xB56002414500161Cull);
    EXPECT_EQ(w[w.size() - 1], 0xA29FFF1FFFC4141Cull);
    // With its own point-size output: the add form while the pixel program
    // does not write the size, the keep form (and no point-size word) when it does.
    Records({{2, 4, 0, 1}});
    ASSERT_TRUE(BuildMain());
    const std::vector<MUINT64> k = Words(out->m_pPrograms[0]);
    EXPECT_EQ(k[0], 0xA287F33FFFFF941Dull);
    EXPECT_EQ(k[k.size() - 2], 0xB56002414500161Cull);
    st.ucPixelOptionA = 0x40;
    ASSERT_TRUE(BuildMain());
    const std::vector<MUINT64> k2 = Words(out->m_pPrograms[0]);
    EXPECT_EQ(k2[k2.size() - 2], 0xB56002414400161Cull);
    EXPECT_NE(k2[0], 0xA287F33FFFFF941Dull);
    ASSERT_TRUE(Build());
}

// Nine distinct outputs below 16 besides the position: 4 + 4 + 1 copies.
TEST_F(VertexOutput, CopyProgramsHoldFourOutputsEach) {
    std::vector<Out> outs = {{0, 0, 0, 15}};
    for (MUINT32 v = 1; v <= 9; ++v) outs.push_back({v, 5, v, 15});
    outs.push_back({3, 5, 3, 15});   // a repeated value below 16: once
    outs.push_back({20, 5, 9, 15});  // 16 and above: every time
    outs.push_back({20, 5, 9, 15});
    Records(outs);
    HwProgramSet copies{};
    copies.Init(nullptr, 0);
    ASSERT_TRUE(BuildOutputCopyPrograms(vs, &vs.m_aBindings[0], 1, copies));
    ASSERT_EQ(copies.m_usCount, 3u);
    const MUINT32 counts[3] = {4, 4, 3};
    const MUINT32 firstValue[3] = {1, 5, 9};
    for (MUINT32 i = 0; i < 3; ++i) {
        const HwProgram& p = copies.m_pPrograms[i];
        ASSERT_EQ(p.m_ucOutputPairCount, counts[i]) << i;
        EXPECT_EQ(p.m_aOutputPairs[0].m_usValue, 0xFFC2 + 2 * firstValue[i]);
        for (MUINT32 k = 0; k < counts[i]; ++k) {
            EXPECT_EQ(p.m_aOutputPairs[k].m_ucFirstReg, 2 * k + 16);
            EXPECT_EQ(p.m_aOutputPairs[k].m_ucSecondReg, 2 * k + 17);
            EXPECT_EQ(p.m_pWords[2 * k].m_ullBits, VertexOutputWords::OutputMove(2 * k + 16, 2 * k, 1));
        }
    }
    EXPECT_EQ(copies.m_pPrograms[2].m_aOutputPairs[1].m_usValue, 0xFFC2 + 40u);
    EXPECT_EQ(copies.m_pPrograms[2].m_aOutputPairs[2].m_usValue, 0xFFC2 + 40u);
    copies.Release();

    // The whole build merges them after the main program.
    ASSERT_TRUE(Build());
    EXPECT_GT(out->m_usCount, 1u);
}

TEST_F(VertexOutput, FailedAllocationsLeaveNothing) {
    std::vector<Out> outs = {{0, 0, 0, 15}, {1, 0, 1, 15}, {2, 18, 0, 3}, {3, 19, 0, 15}};
    for (MUINT32 v = 4; v <= 9; ++v) outs.push_back({v, 5, v, 15});
    Records(outs);
    st.ucVertexOptionA = 0x80 | 0x04;
    st.bShaderInUse = 1;
    st.ucPointOptionB = 0x10;
    st.ucPointMode = 0x10;
    bool built = false;
    for (long n = 0; n < 2000 && !built; ++n) {
        Ration(n);
        built = Build() == MTRUE;
        Ration(-1);
        if (!built) {
            EXPECT_EQ(out, nullptr);
        }
        Drop();
        EXPECT_EQ(vs.m_usCount, 0u);
    }
    EXPECT_TRUE(built);
}

}  // namespace
