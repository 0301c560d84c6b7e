// A fixed-function draw through the render context and the draw engine on
// the render core's device, on the simulated board: a format-12 render
// target with a depth surface, alpha blending, alpha test and fog. The new
// pipeline generates its program; validation hands the program and the
// output state to the draw's pass, and the command buffer read back from
// board memory holds the target's and the depth surface's board addresses,
// the rectangles of the view and the scissor, and the program's words. A
// second draw with the same state sends none of it again; a new scissor and
// a new target of the same format, on the same pipeline, are sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "WDDM/RsDrawLink.h"
#include "WDDM/Resources/RsSurface.h"
#include "WDDM/Resources/RsTexture.h"
#include "shader/pipeline/PipelineConstantAreas.h"
#include "tests/rs_e2e/DirectDrawRoad.h"

namespace {

class DrawEngineRoadTest : public rsroad::DirectDrawRoad {
protected:
    void SetUp() override {
        DirectDrawRoad::SetUp();
        if (HasFatalFailure()) return;
        stream = road->Link().CreateStreamBuffer(64 * 16, 3);
        target = road->Link().CreateTexture(64, 64, 1, 1, 12, 3);
        second = road->Link().CreateTexture(64, 64, 1, 1, 12, 3);
        depth = road->Link().CreateTexture(64, 64, 1, 1, 33, 3);
        ASSERT_TRUE(stream != nullptr && target != nullptr && second != nullptr && depth != nullptr);
    }
    std::vector<RsDrawResource**> Resources() override { return {&stream, &target, &second, &depth}; }

    RsDrawResource* stream = nullptr;
    RsDrawResource* target = nullptr;
    RsDrawResource* second = nullptr;
    RsDrawResource* depth = nullptr;
};

TEST_F(DrawEngineRoadTest, FixedFunctionDrawSendsTheGeneratedProgramAndOutputState) {
    RsDrawEngine& e = road->Engine();
    RsContext& c = road->Context();
    c.SetStreamBuffer(0, stream);
    c.SetStreamStride(0, 16, 0);
    c.SetDrawInstance(1, 0);
    c.SetPrimitiveType(5);
    ASSERT_TRUE(c.SetRenderTarget(0, target));
    ASSERT_TRUE(c.SetDepthSurface(depth));
    c.SetRenderState(7, 1);   // depth test
    c.SetRenderState(14, 1);  // depth write
    c.SetRenderState(23, 4);  // less or equal
    c.SetRenderState(27, 1);  // blending: source alpha, one minus source alpha, add
    c.SetRenderState(19, 5);
    c.SetRenderState(20, 6);
    c.SetRenderState(171, 1);
    c.SetRenderState(15, 1);  // alpha test: greater or equal 128
    c.SetRenderState(24, 128);
    c.SetRenderState(25, 7);
    c.SetRenderState(28, 1);  // linear table fog from 10 to 100
    c.SetRenderState(35, 3);
    c.SetRenderState(36, std::bit_cast<MUINT32>(10.0f));
    c.SetRenderState(37, std::bit_cast<MUINT32>(100.0f));
    c.SetRenderState(174, 1);  // scissor test
    c.SetWindowRect(0, 0, 64, 64);
    c.SetScissorRect(8, 4, 32, 26);

    // Three draws in one command buffer: the state above, the same state
    // again, then a new scissor and another target of the same format.
    const MUINT32 list[2] = {0, 12};
    ASSERT_TRUE(e.DrawB(list, 1));
    RsPipeline* p = e.CurrentPipeline();
    ASSERT_NE(p, nullptr);
    const HwProgramSet& set = p->oGenerator.oProgramSet;
    ASSERT_EQ(set.m_usCount, 1u) << "one program for the one bound target";
    const HwProgram& prog = set.m_pPrograms[0];
    EXPECT_EQ(prog.m_ucExtraCount, 2u) << "blending reads the destination";
    // Alpha test, fog and blending make a program of more than a few words.
    ASSERT_GT(prog.m_uiWordCount, 8u);
    const MUINT32 serial = e.PipelineSerial();
    ASSERT_TRUE(e.DrawB(list, 1));
    EXPECT_EQ(e.PipelineSerial(), serial) << "the same state builds no pipeline";
    c.SetScissorRect(0, 0, 16, 16);
    ASSERT_TRUE(c.SetRenderTarget(0, second));
    ASSERT_TRUE(e.DrawB(list, 1));
    EXPECT_EQ(e.PipelineSerial(), serial) << "same key, same pipeline";
    EXPECT_EQ(e.CurrentPipeline(), p);

    tb::render::StreamDecoder d;
    ASSERT_TRUE(Submitted(&d)) << d.Error();
    ASSERT_EQ(d.Draws().size(), 3u) << d.Listing();
    const std::uint32_t draw1 = d.Draws()[0].offset, draw2 = d.Draws()[1].offset, draw3 = d.Draws()[2].offset;
    // The writes of a register between two byte offsets.
    const auto between = [&](std::uint8_t reg, std::uint32_t from, std::uint32_t to) {
        std::vector<MUINT32> v;
        for (const tb::render::Event& w : d.Writes(reg))
            if (w.offset >= from && w.offset < to) v.push_back(w.value);
        return v;
    };
    using V = std::vector<MUINT32>;

    // First draw: the target's and the depth surface's board addresses with
    // their format words; the view (0, 0)-(64, 64) within the scissor
    // (8, 4)-(40, 30), inside the target and the depth surface, as the draw
    // and the scissor rectangle.
    EXPECT_EQ(between(0xB0, 0, draw1), V{BoardAddress(target)}) << d.Listing();
    // The format words are the second word of each surface's own hardware
    // location (selector 6 for a colour target, 11 for a depth surface):
    // the 64-pixel pitch in bits 0-15, the mode and the register format
    // above it, as the surface's descriptor computes them.
    const auto locationWord = [](RsDrawResource* r, MUINT32 selector) {
        RsSurface* s = static_cast<RsDrawObject*>(r)->Texture()->GetSubresourceSurface(0);
        MUINT32 w = 0;
        EXPECT_EQ(s->GetLocation(selector, nullptr, &w, nullptr), 1u);
        return w;
    };
    const MUINT32 targetWord = locationWord(target, 6), depthWord = locationWord(depth, 11);
    EXPECT_EQ(targetWord & 0xFFFF, 64u);
    EXPECT_EQ(depthWord & 0xFFFF, 64u);
    EXPECT_NE(targetWord >> 25, depthWord >> 25) << "a colour and a depth format";
    EXPECT_EQ(between(0xB1, 0, draw1), V{targetWord});
    EXPECT_EQ(between(0xB8, 0, draw1), V{BoardAddress(depth)});
    EXPECT_EQ(between(0xB9, 0, draw1), V{depthWord});
    EXPECT_EQ(between(0xF5, 0, draw1), V{8u | 4u << 16});
    EXPECT_EQ(between(0xF6, 0, draw1), V{40u | 30u << 16});
    EXPECT_EQ(between(0xC4, 0, draw1), V{8u | 4u << 16});
    EXPECT_EQ(between(0xC5, 0, draw1), V{40u | 30u << 16});
    // The data ports 0x90-0x9F carry program words after a control word
    // 0x8F with bits 31-30 = 10, constant pairs after one with 11.
    const auto portWrites = [&](std::uint32_t from, std::uint32_t to, MUINT32 kind) {
        std::vector<const tb::render::Event*> v;
        MUINT32 control = 0;
        for (const tb::render::Event& w : d.Events()) {
            if (w.kind != tb::render::Event::Write) continue;
            if (w.reg == 0x8F)
                control = w.value;
            else if (w.reg >= 0x90 && w.reg < 0xA0 && w.offset >= from && w.offset < to && control >> 30 == kind)
                v.push_back(&w);
        }
        return v;
    };
    // Every word of the program, low dword then high dword, in order.
    const std::vector<const tb::render::Event*> words = portWrites(0, draw1, 2);
    ASSERT_EQ(words.size(), 2u * prog.m_uiWordCount) << d.Listing();
    for (MUINT32 k = 0; k < prog.m_uiWordCount; ++k) {
        EXPECT_EQ(words[2 * k]->reg, 0x90 + ((2 * k) & 15)) << k;
        EXPECT_EQ(words[2 * k]->value, static_cast<MUINT32>(prog.m_pWords[k].m_ullBits)) << k;
        EXPECT_EQ(words[2 * k + 1]->value, static_cast<MUINT32>(prog.m_pWords[k].m_ullBits >> 32)) << k;
    }

    // The program's constants, one pair per mapped register, among them the
    // fog start and end (10, 10) and (100, 100) of the constant block and the
    // built-in (0, 1) the output conversion reads.
    const std::vector<const tb::render::Event*> constants = portWrites(0, draw1, 3);
    ASSERT_EQ(constants.size(), 2u * prog.m_ucConstEntryCount) << d.Listing();
    std::vector<std::pair<float, float>> pairs;
    for (size_t k = 0; k + 1 < constants.size(); k += 2)
        pairs.emplace_back(std::bit_cast<float>(constants[k]->value), std::bit_cast<float>(constants[k + 1]->value));
    for (const std::pair<float, float>& want :
         {std::pair{10.0f, 10.0f}, std::pair{100.0f, 100.0f}, std::pair{0.0f, 1.0f}})
        EXPECT_NE(std::find(pairs.begin(), pairs.end(), want), pairs.end()) << want.first << ", " << want.second;

    // Second draw: nothing of it is sent again.
    for (std::uint8_t reg : {0xB0, 0xB8, 0xF5, 0xF6, 0x90})
        EXPECT_TRUE(between(reg, draw1, draw2).empty()) << int(reg) << d.Listing(draw1, draw2);
    // Third draw: the new target and rectangles (the scissor (0, 0)-(16, 16)
    // within the view), not the program.
    EXPECT_EQ(between(0xB0, draw2, draw3), V{BoardAddress(second)}) << d.Listing(draw2, draw3);
    EXPECT_EQ(between(0xF5, draw2, draw3), V{0});
    EXPECT_EQ(between(0xF6, draw2, draw3), V{16u | 16u << 16});
    EXPECT_TRUE(between(0x90, draw2, draw3).empty());
    EXPECT_TRUE(between(0xB8, draw2, draw3).empty()) << "the depth surface stays";
    EXPECT_TRUE(portWrites(draw1, draw3, 3).empty()) << "unchanged constants are not sent again";
}

// A new fog end on the same pipeline moves the constant version once: the
// next draw sends the program's constants again, with (200, 200) for the
// end, and not its words.
TEST_F(DrawEngineRoadTest, ChangedConstantsAreSentAgain) {
    RsDrawEngine& e = road->Engine();
    RsContext& c = road->Context();
    c.SetStreamBuffer(0, stream);
    c.SetStreamStride(0, 16, 0);
    c.SetDrawInstance(1, 0);
    c.SetPrimitiveType(5);
    ASSERT_TRUE(c.SetRenderTarget(0, target));
    c.SetRenderState(28, 1);
    c.SetRenderState(35, 3);
    c.SetRenderState(36, std::bit_cast<MUINT32>(10.0f));
    c.SetRenderState(37, std::bit_cast<MUINT32>(100.0f));
    c.SetWindowRect(0, 0, 64, 64);
    const MUINT32 list[2] = {0, 12};
    ASSERT_TRUE(e.DrawB(list, 1));
    RsPipeline* p = e.CurrentPipeline();
    ASSERT_NE(p, nullptr);
    const MUINT32 version = p->oGenerator.uiConstantVersion;
    c.SetRenderState(37, std::bit_cast<MUINT32>(200.0f));
    ASSERT_TRUE(e.DrawB(list, 1));
    ASSERT_EQ(e.CurrentPipeline(), p) << "fog values are not part of the key";
    EXPECT_NE(p->oGenerator.uiConstantVersion, version);
    const MUINT32 moved = p->oGenerator.uiConstantVersion;
    ASSERT_TRUE(e.DrawB(list, 1));
    EXPECT_EQ(p->oGenerator.uiConstantVersion, moved) << "an unchanged validation moves no counter";

    tb::render::StreamDecoder d;
    ASSERT_TRUE(Submitted(&d)) << d.Error();
    ASSERT_EQ(d.Draws().size(), 3u) << d.Listing();
    const std::uint32_t draw1 = d.Draws()[0].offset, draw2 = d.Draws()[1].offset, draw3 = d.Draws()[2].offset;
    std::vector<std::pair<float, float>> second;
    MUINT32 control = 0, programWords = 0;
    std::vector<MUINT32> values;
    for (const tb::render::Event& w : d.Events()) {
        if (w.kind != tb::render::Event::Write) continue;
        if (w.reg == 0x8F)
            control = w.value;
        else if (w.reg >= 0x90 && w.reg < 0xA0 && w.offset >= draw1 && w.offset < draw2) {
            if (control >> 30 == 3)
                values.push_back(w.value);
            else
                ++programWords;
        } else if (w.reg >= 0x90 && w.reg < 0xA0 && w.offset >= draw2 && w.offset < draw3) {
            ADD_FAILURE() << "the third draw sends nothing of the program part";
        }
    }
    EXPECT_EQ(programWords, 0u);
    for (size_t k = 0; k + 1 < values.size(); k += 2)
        second.emplace_back(std::bit_cast<float>(values[k]), std::bit_cast<float>(values[k + 1]));
    EXPECT_NE(std::find(second.begin(), second.end(), std::pair{200.0f, 200.0f}), second.end())
        << d.Listing(draw1, draw2);
    EXPECT_EQ(std::find(second.begin(), second.end(), std::pair{100.0f, 100.0f}), second.end());
}

// A geometry-shader selector's viewport and scissor reach the pass through
// the pipeline's rectangle rule: intersected when the scissor test is on,
// clipped to the 64 x 64 target, clamped at 0.
TEST_F(DrawEngineRoadTest, SelectorRectanglesFollowTheDrawRectangleRule) {
    RsDrawEngine& e = road->Engine();
    RsContext& c = road->Context();
    c.SetStreamBuffer(0, stream);
    c.SetStreamStride(0, 16, 0);
    c.SetDrawInstance(1, 0);
    c.SetPrimitiveType(5);
    ASSERT_TRUE(c.SetRenderTarget(0, target));
    c.SetWindowRect(0, 0, 64, 64);
    const MUINT32 list[2] = {0, 12};
    struct Row {
        MUINT32 bScissor;
        MUINT32 auiExpected[4];  // the draw rectangle and the scissor output
    };
    const MINT32 rects[8] = {-8, -8, 100, 50, 4, 2, 30, 80};
    for (const Row& r : {Row{1, {4u | 2u << 16, 30u | 50u << 16, 4u | 2u << 16, 30u | 50u << 16}},
                         Row{0, {0u, 64u | 50u << 16, 0u, 64u | 50u << 16}}}) {
        c.SetRenderState(174, r.bScissor);
        ASSERT_TRUE(e.DrawB(list, 1));
        RsPipeline* p = e.CurrentPipeline();
        ASSERT_NE(p, nullptr);
        const MUINT32 pass = p->Draw().uiOutputPassCount;
        ASSERT_LT(pass, p->VertexPasses().uiCount);
        e.ApplySelectorOutputs(pass, 2, rects);
        const HwStateGroup6& v = p->VertexPasses().aRecords[pass].oVertexStage;
        EXPECT_EQ(v.uiRegF5, r.auiExpected[0]) << r.bScissor;
        EXPECT_EQ(v.uiRegF6, r.auiExpected[1]) << r.bScissor;
        EXPECT_EQ(v.uiRegC4, r.auiExpected[2]) << r.bScissor;
        EXPECT_EQ(v.uiRegC5, r.auiExpected[3]) << r.bScissor;
        EXPECT_NE(v.uiDirty & 1u << 10, 0u);
    }
}

// A drawn pipeline as the link object of its linked programs: the
// generator's constant block is the render-state value block (the fog start
// of the draw at code 31778), the context's constant arrays are the user
// constants, and the pipeline's sampler, clip-plane, viewport and point
// constants are the link object's blocks.
TEST_F(DrawEngineRoadTest, PipelineIsTheLinkObjectOfItsPrograms) {
    RsDrawEngine& e = road->Engine();
    RsContext& c = road->Context();
    c.SetStreamBuffer(0, stream);
    c.SetStreamStride(0, 16, 0);
    c.SetDrawInstance(1, 0);
    c.SetPrimitiveType(5);
    ASSERT_TRUE(c.SetRenderTarget(0, target));
    c.SetRenderState(28, 1);
    c.SetRenderState(35, 3);
    c.SetRenderState(36, std::bit_cast<MUINT32>(10.0f));
    c.SetRenderState(37, std::bit_cast<MUINT32>(100.0f));
    c.SetWindowRect(0, 0, 64, 64);
    const float c3[4] = {1, 2, 3, 4}, v7[4] = {5, 6, 7, 8};
    c.SetPixelShaderConstants(3, 1, c3, 0);
    c.SetVertexShaderConstants(7, 1, v7, 0);
    const MUINT32 list[2] = {0, 12};
    ASSERT_TRUE(e.DrawB(list, 1));
    RsPipeline* p = e.CurrentPipeline();
    ASSERT_NE(p, nullptr);
    ConstantAreas px, vx;
    FillPipelineConstantAreas(*p, 0, &px);
    FillPipelineConstantAreas(*p, 1, &vx);
    ConstantSourceInfo info{};
    MUINT32 clamp = 0;
    const auto floats = [](const MUINT32* w) {
        return std::pair{std::bit_cast<float>(w[0]), std::bit_cast<float>(w[1])};
    };
    const MUINT32* fog = ResolvePixelConstant(31778, 0, 0x300, px, &info, &clamp);
    EXPECT_EQ(fog, &p->oGenerator.auiSavedConstants[18]);
    EXPECT_EQ(floats(fog), (std::pair{10.0f, 10.0f}));
    EXPECT_EQ(floats(ResolvePixelConstant(3, 1, 0x300, px, &info, &clamp)), (std::pair{3.0f, 4.0f}));
    // Without a vertex shader the fixed-function mode applies below level 6.
    EXPECT_EQ(vx.bFixedFunction, p->Holder()->Level() >= 6 ? 0u : 1u);
    vx.bFixedFunction = 0;
    EXPECT_EQ(floats(ResolveVertexConstant(7, 0, vx, &info)), (std::pair{5.0f, 6.0f})) << "user-constant mode";
    PipelineShaderState& s = p->oShader;
    EXPECT_EQ(ResolvePixelConstant(31797 + 30, 1, 0x300, px, &info, &clamp),
              reinterpret_cast<const MUINT32*>(&s.m_aoPsSamplerConst[1][2]) + 2);
    EXPECT_EQ(info.bPixelBlock, 1u);
    EXPECT_EQ(ResolveVertexConstant(31859 + 17, 0, vx, &info),
              reinterpret_cast<const MUINT32*>(&s.m_aoVsSamplerConst[1][1]));
    EXPECT_EQ(ResolveVertexConstant(31939 + 3, 0, vx, &info),
              reinterpret_cast<const MUINT32*>(&s.m_aoPsSamplerConst[1][3]));
    EXPECT_EQ(ResolveVertexConstant(31842 + 5, 1, vx, &info),
              reinterpret_cast<const MUINT32*>(&s.m_aoClipPlaneConst[5]) + 2);
    EXPECT_EQ(ResolveVertexConstant(31856, 0, vx, &info), reinterpret_cast<const MUINT32*>(&s.m_oPointConst));
}

}  // namespace
