// A fixed-function draw end to end: a format-12 render target with alpha
// blending, alpha test and fog generates its program, validates its output
// state, and the state emitter writes it; the decoded stream names the
// target's and the depth surface's board addresses, the rectangles and the
// program's words. An unchanged second validation moves no counter.
#include <gtest/gtest.h>

#include <bit>

#include "core/runtime/RsObjectLinkList.h"
#include "shader/program/ProgramGenerator.h"
#include "testbed/render/GeneratorDoubles.h"
#include "tests/rsstate/StateFixture.h"

namespace {

class GeneratorRoadTest : public rstest::StateTest {};

TEST_F(GeneratorRoadTest, FixedFunctionDrawGeneratesValidatesAndEmits) {
    Make(0);
    tb::GeneratorOwner owner;
    tb::FixedTarget target(12, 640, 480, 0x00140000, true);
    tb::FixedDepth depth(33, 640, 480, 0x00280000, true);
    ProgramGenerator g;
    ASSERT_TRUE(g.InitWithOwner(&owner));
    ProgramGenState& s = g.oState;
    s.apRenderTargets[0] = &target;
    s.poDepthSurface = &depth;
    s.ucDepthControl = 0x20 | 0x02 | 0x04;  // depth test and write, scissor
    s.uiDepthFunction = 4;
    s.aiViewRect[2] = 640;
    s.aiViewRect[3] = 480;
    s.aiClipRect[0] = 16;
    s.aiClipRect[1] = 8;
    s.aiClipRect[2] = 600;
    s.aiClipRect[3] = 400;
    s.ucOutputControl = 0x10;  // alpha test: greater or equal 128
    s.uiAlphaFunction = 7;
    s.iAlphaReference = 128;
    s.ucStageControl = 0x01;  // fog
    s.uiBlendEnableMask = 1;
    s.uiBlendBits = BlendState::Pack(5, 6, 1);
    g.oFog.uiFlags = 0xFFFFFFFFu;
    g.oFog.uiMode = FogBits::kEnable.Put(FogBits::kTableMode.Put(0, 3), 1);
    g.oFog.uiStart = std::bit_cast<MUINT32>(10.0f);
    g.oFog.uiEnd = std::bit_cast<MUINT32>(100.0f);

    ASSERT_TRUE(g.GeneratePrograms());
    ASSERT_TRUE(g.Validate());
    ASSERT_EQ(g.oProgramSet.m_usCount, 1u);
    const HwProgram& p = g.oProgramSet.m_pPrograms[0];
    ASSERT_GT(p.m_uiWordCount, 2u);
    // Blending reads the destination: both extra inputs are declared.
    EXPECT_EQ(p.m_ucExtraCount, 2u);

    rstest::Record rec;
    rec.r.uiKind = 0;
    g.FillStateParts(&rec.g6, &rec.g4);
    rec.r.bProgramPartsChanged = rec.r.bContextPartsChanged = 1;
    emitter->ForceFullEmit();
    tb::render::StreamDecoder d = Written([&] { EXPECT_TRUE(emitter->Emit(&rec.r, 1, 0)); });

    // The writer puts in what the services would patch in: the surface's
    // board address.
    const auto relocatedTo = [&](std::uint8_t reg, MUINT32 address) {
        for (const tb::render::Event& w : d.Writes(reg))
            if (w.value == address) return true;
        return false;
    };
    EXPECT_TRUE(relocatedTo(0xB0, 0x00140000)) << d.Listing();
    EXPECT_TRUE(relocatedTo(0xB8, 0x00280000)) << d.Listing();
    // The rectangles: the view intersected with the scissor.
    ASSERT_FALSE(d.Writes(0xF5).empty());
    EXPECT_EQ(d.Writes(0xF5).back().value, 16u | 8u << 16);
    EXPECT_EQ(d.Writes(0xF6).back().value, 616u | 408u << 16);
    EXPECT_EQ(d.Writes(0xC4).back().value, 16u | 8u << 16);
    // The output stage's state: 0xA8 the depth test on (bit 0), depth
    // writes (bit 1), less-or-equal as the comparison code 3 (bits 2-4),
    // no stencil test (bit 5) and both faces' stencil functions at the
    // state's default, always (code 7, bits 7-9 and 19-21); 0xA9 the stencil mask bytes with the
    // format-33 depth code 2 in byte 3; 0xAB target 0's lane mask, every
    // byte of a format-12 element written, in its low half.
    const auto last = [&](std::uint8_t reg) {
        const auto w = d.Writes(reg);
        return w.empty() ? ~0ull : std::uint64_t{w.back().value};
    };
    EXPECT_EQ(last(0xA8), 1u | 2u | 3u << 2 | 7u << 7 | 7u << 19) << d.Listing();
    EXPECT_EQ(last(0xA9), 2u << 24);
    EXPECT_EQ(last(0xAA), 0u);
    EXPECT_EQ(last(0xAB), 0xFFFFu);
    EXPECT_EQ(last(0xAC), 0u);
    // The program's first words, two dwords each.
    ASSERT_GE(d.Writes(0x90).size(), 1u) << d.Listing();
    EXPECT_EQ(d.Writes(0x90).front().value, static_cast<MUINT32>(p.m_pWords[0].m_ullBits));
    EXPECT_EQ(d.Writes(0x91).front().value, static_cast<MUINT32>(p.m_pWords[0].m_ullBits >> 32));
    EXPECT_EQ(d.Writes(0x92).front().value, static_cast<MUINT32>(p.m_pWords[1].m_ullBits));

    // An unchanged second validation moves no counter and marks nothing.
    const MUINT32 counter = owner.counter;
    memset(g.oRecord.aucDirty, 0, sizeof g.oRecord.aucDirty);
    ASSERT_TRUE(g.Validate());
    EXPECT_EQ(owner.counter, counter);
    for (MUINT8 b : g.oRecord.aucDirty) EXPECT_EQ(b, 0u);
}

}  // namespace
