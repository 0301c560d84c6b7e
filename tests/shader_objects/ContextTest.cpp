// Shader creation reached through the render context's entry points: the
// bytecode (kind 2) and object-code (kind 1) operations land in the holder's
// store and compile through the code generator, a failing compile of
// bytecode (scripted) lands the fallback, and re-creating the bound handle
// marks the vertex state.
#include <gtest/gtest.h>

#include <memory>

#include "ObjectSupport.h"
#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsContextHolder.h"
#include "testbed/render/DrawDoubles.h"

namespace {

using namespace objtest;

class ContextCreation : public storetest::WithCountingAllocator {
protected:
    void SetUp() override {
        WithCountingAllocator::SetUp();
        g_script = &script;
        h = std::make_unique<tb::render::DrawHarness>();
        ASSERT_TRUE(h->Make(6));
        store = h->holder->Store();
        store->SetCompileHooks(&kCountedCompiles);
    }
    void TearDown() override {
        h.reset();
        g_script = nullptr;
        WithCountingAllocator::TearDown();
    }
    Script script;
    std::unique_ptr<tb::render::DrawHarness> h;
    ShaderStore* store = nullptr;
};

TEST_F(ContextCreation, BytecodeAndObjectCodeReachTheStore) {
    RsContext& c = *h->context;
    ASSERT_TRUE(c.SetVertexProgram(5));
    c.Vertex()->uiFlags = 0;
    const ShaderDescriptor vd{5};
    script.answers = {Answer{1}};  // the bytecode compile asks for the fallback
    ASSERT_EQ(c.CreateVertexProgram(&vd, kVs20.data(), 32, 0, 0, 0), 0u);
    NotifierC* v = store->FindVertexProgram(5, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->uiSubstituted, 1u);
    // The fallback program (position = c0) as the code generator compiled it.
    EXPECT_EQ(Output0OnWords(v, wordsim::Stage::Vertex), (wordsim::Quad{1, 2, 3, 4}));
    EXPECT_EQ(c.Vertex()->uiFlags & 1, 1u);  // the bound program changed

    const ShaderDescriptor pd{7};
    ASSERT_EQ(c.CreatePixelShader(&pd, kPs20.data(), 20, 0, 0, 0), 0u);
    EXPECT_EQ(store->FindPixelShader(7, nullptr)->uiSubstituted, 0u);
    // ps_2_0's mov oC0, c0.
    EXPECT_EQ(Output0OnWords(store->FindPixelShader(7, nullptr), wordsim::Stage::Pixel), (wordsim::Quad{1, 2, 3, 4}));
    // Object code answering 1 stores nothing and answers 1.
    script.answers = {Answer{1}};
    const ShaderDescriptor od{9};
    EXPECT_EQ(c.CreateVertexProgramFromStream(&od, kObjA.data(), 16), 1u);
    EXPECT_EQ(store->FindVertexProgram(9, nullptr), nullptr);
    EXPECT_EQ(c.CreateVertexProgram(nullptr, kVs20.data(), 32, 0, 0, 0), 3u);
    EXPECT_EQ(script.irCompiles, 3);
    EXPECT_EQ(script.tokenCompiles, 1);
    EXPECT_TRUE(c.DeleteVertexProgram(5));
    EXPECT_EQ(store->FindVertexProgram(5, nullptr), nullptr);
}

}  // namespace
