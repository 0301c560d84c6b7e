// The render state block and the state guard.
#include <cstring>

#include "WDDM/Context/RsStateBlock.h"
#include "tests/rscontext/ContextFixture.h"

namespace {

using rctest::Bits;
using rctest::ContextTest;

// Holds the one block a test works on and deletes it at the end, also when an assertion has ended
// the test early.
class StateBlockTest : public ContextTest {
protected:
    void TearDown() override {
        delete b;
        b = nullptr;
    }
    // Overwrites b without freeing the old block, so a test that calls this twice must delete b
    // first. Kind 99 is a marker of this helper: the block is left without a kind.
    RsStateBlock* New(MUINT32 kind, MUINT32 level = 5) {
        b = RsStateBlock::Create(c, level);
        // The fatal GoogleTest assertions need a function that returns void, so failures here are
        // only recorded and the test goes on.
        EXPECT_NE(b, nullptr);
        if (kind != 99) {
            EXPECT_TRUE(b->MarkKind(kind));
        }
        return b;
    }
    RsStateBlock* b = nullptr;
};

TEST_F(StateBlockTest, CreationAndKinds) {
    Make();
    EXPECT_EQ(RsStateBlock::Create(nullptr, 0), nullptr);
    New(99);
    EXPECT_EQ(b->CoveredKeys(), 0u);
    // A block that covers nothing still applies successfully.
    EXPECT_TRUE(b->Apply());
    EXPECT_FALSE(b->MarkKind(5));
    EXPECT_FALSE(b->InitFromType(4));
    delete b;
    // Type 2 (pixel state) covers what kind 2 covers.
    New(2);
    const MUINT32 kind2 = b->CoveredKeys();
    delete b;
    New(99);
    ASSERT_TRUE(b->InitFromType(2));
    // The block filled by type is compared with the number remembered from the block filled by
    // kind, since only one of them exists at a time.
    EXPECT_EQ(b->CoveredKeys(), kind2);
    EXPECT_EQ(b->renderStates.Size(), 56u);
}

TEST_F(StateBlockTest, KindZeroArenaHoldsEveryNodeAndCoversTheListedKeys) {
    Make();
    New(RsStateBlock::kAll, 5);
    EXPECT_EQ(b->renderStates.Size(), 95u);
    EXPECT_EQ(b->samplerStates[27].Size(), 29u);
    EXPECT_EQ(b->transforms.Size(), 46u);
    EXPECT_EQ(b->vertexFloatConstants.Size(), 256u);
    EXPECT_EQ(b->pixelFloatConstants.Size(), 224u);
    EXPECT_EQ(b->pixelShader.Size(), 0u);  // shader bindings only up to level 4
    EXPECT_EQ(b->streams.Size(), 0u);
    // The arena was sized for what the kind adds and holds it all.
    EXPECT_EQ(b->ArenaUsed(), b->ArenaBytes() - 0);
    delete b;
    // Level 4 against level 5 above: the same kind now gets one node for the pixel shader and one
    // for the vertex shader and program.
    New(RsStateBlock::kAll, 4);
    EXPECT_EQ(b->pixelShader.Size(), 1u);
    EXPECT_EQ(b->vertexShaderAndProgram.Size(), 1u);
    delete b;
    New(RsStateBlock::kPixel, 9);
    EXPECT_EQ(b->pixelShader.Size(), 1u);  // kind 2 at any level
    EXPECT_EQ(b->pixelModeBytes.Size(), 1u);
}

TEST_F(StateBlockTest, RecordedKeys) {
    Make();
    New(RsStateBlock::kRecorded);
    // Keys of a recorded block arrive one by one, so there is nothing to size an arena for.
    EXPECT_EQ(b->ArenaBytes(), 0u);
    // The arguments are group, key and index within the group. The result tells whether a node was
    // added: a key already present, sampler 28 and the nonexistent group 25 all give false.
    EXPECT_TRUE(b->RecordState(0, 27, 0));
    EXPECT_FALSE(b->RecordState(0, 27, 0));
    EXPECT_FALSE(b->RecordState(1, 5, 28));
    EXPECT_FALSE(b->RecordState(25, 0, 0));
    // Group 2 is the vertex samplers counted from 0; SetSamplerState reaches the same sampler 15
    // as 257 + 15 = 272.
    EXPECT_TRUE(b->RecordState(2, 13, 15));
    C().SetRenderState(27, 1);
    C().SetSamplerState(272, 13, 3);
    // Recording a key only marks it. The value is taken here, so the states must be set before and
    // changed after for Apply to have something to restore.
    b->Capture();
    C().SetRenderState(27, 0);
    C().SetSamplerState(272, 13, 1);
    b->Apply();
    EXPECT_EQ(C().RenderState(27), 1u);
    EXPECT_EQ(SamplerBits::kAddressU.Get(c->Vertex()->oSamplers[15].uiPacked), 3u);
    // RecordState worked without BeginRecording: this mark is separate and only the two calls
    // below switch it.
    EXPECT_FALSE(b->IsRecording());
    b->BeginRecording();
    EXPECT_TRUE(b->IsRecording());
    b->EndRecording();
    EXPECT_FALSE(b->IsRecording());
}

TEST_F(StateBlockTest, KindFourRestoresEveryCoveredState) {
    Make(6, 1);
    auto* tex = tb::render::NewResource(tb::render::ResourceKind::Texture, 0, 4, 4, 1, 12);
    auto* buf = tb::render::NewResource(tb::render::ResourceKind::Stream, 256);
    MUINT32 light[26] = {};
    light[0] = 1;
    light[1] = Bits(0.5f);
    // The light must be defined before the block is made, because the block creates its light
    // nodes from what the table holds at that time.
    C().SetLight(3, light);
    C().EnableLight(3);
    C().SetRenderState(23, 6);
    C().SetRenderState(168, 7);
    C().SetSamplerState(5, 17, 3);
    C().SetSamplerTexture(5, tex);
    C().SetVertexTexture(2, tex);
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i) * 0.5f;
    C().SetTransform(1, m);
    const float plane[4] = {1, 2, 3, 4};
    C().SetClipPlane(4, plane);
    const float v[4] = {9, 8, 7, 6};
    C().SetVertexShaderConstants(10, 1, v, 0);
    C().SetPixelShaderConstants(200, 1, v, 0);
    const MINT32 iv[4] = {1, 2, 3, 4};
    C().SetPixelShaderIntConstants(3, 1, iv);
    C().SetWindowRect(1, 2, 30, 40);
    C().SetDepthRangeTransform(0.5f, 0.25f);
    C().SetStreamBuffer(2, buf);
    C().SetStreamStride(2, 12, 1);
    C().SetIndexSource(buf);
    float mat[17] = {};
    mat[0] = 0.75f;
    mat[16] = 3.0f;
    C().SetMaterial(mat);
    New(RsStateBlock::kAllWithSources, 5);
    EXPECT_EQ(b->streams.Size(), 16u);
    // Defining light 3 makes a table of (3 + 64) rounded down to 64 entries. One is defined, which
    // leaves the 63 unused node pairs counted below.
    EXPECT_EQ(b->lights.Size(), 1u);
    // The arena counts a light node for every table entry, defined or not.
    EXPECT_EQ(b->ArenaBytes() - b->ArenaUsed(),
              63 * (sizeof(StateBlockMap<StateLight>::Node) + sizeof(StateBlockMap<MUINT32>::Node)));
    // From here the block holds its own values. What follows changes the context only, and Apply
    // has to bring back the earlier state.
    ASSERT_TRUE(b->Capture());
    // Change everything, then apply.
    C().SetRenderState(23, 2);
    C().SetRenderState(168, 15);
    C().SetSamplerState(5, 17, 1);
    C().SetSamplerTexture(5, nullptr);
    C().SetVertexTexture(2, nullptr);
    float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    C().SetTransform(1, id);
    const float zero[4] = {0, 0, 0, 0};
    C().SetClipPlane(4, zero);
    C().SetVertexShaderConstants(10, 1, zero, 0);
    C().SetPixelShaderConstants(200, 1, zero, 0);
    const MINT32 iz[4] = {};
    C().SetPixelShaderIntConstants(3, 1, iz);
    C().SetWindowRect(0, 0, 5, 5);
    C().SetDepthRangeTransform(1.0f, 0.0f);
    C().SetStreamBuffer(2, nullptr);
    C().SetStreamStride(2, 4, 0);
    C().SetIndexSource(nullptr);
    // Disabled but still defined, so Apply has to restore the enabling as well as the light's
    // contents.
    C().DisableLight(3);
    float mat2[17] = {};
    C().SetMaterial(mat2);
    ASSERT_TRUE(b->Apply());
    EXPECT_EQ(C().RenderState(23), 6u);
    EXPECT_EQ(C().RenderState(168), 7u);
    EXPECT_EQ(SamplerBits::kMinFilter.Get(P().oSamplers[5].uiPacked), 3u);
    EXPECT_EQ(P().oSamplers[5].poTexture, tex);
    EXPECT_EQ(c->Vertex()->oSamplers[2].poTexture, tex);
    // The transform comes back element for element.
    const Mat4f* t = C().Transform(1);
    // The context stores the transpose of what SetTransform gets. A block that fed the stored
    // matrix back unturned would swap rows and columns, which this matrix shows because it isn't
    // symmetric.
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) EXPECT_EQ(t->m_aElements[4 * r + col], m[4 * col + r]);
    EXPECT_EQ(c->Vertex()->avClipPlane[4].w, 4.0f);
    EXPECT_EQ(C().VertexConstants()->Vectors()[10].x, 9.0f);
    EXPECT_EQ(C().PixelConstants()->Vectors()[200].w, 6.0f);
    EXPECT_EQ(C().PixelBlock()->aaiInt[3][2], 3);
    // The window rectangle also sets the clip rectangle; the covered scissor
    // rectangle, applied after it, overrides the scissor.
    EXPECT_EQ(M().aiWindow[2], 30);
    EXPECT_EQ(M().aiWindowClip[0], 1);
    // The test never sets a scissor, so the captured one is still the initial, widest rectangle.
    EXPECT_EQ(M().aiScissor[3], 0x7FFFFFFF);
    EXPECT_EQ(M().afDepthRange[0], 0.5f);
    EXPECT_EQ(C().DrawSetup()->aStreams[2].poBuffer, buf);
    EXPECT_EQ(C().DrawSetup()->aStreams[2].uiStride, 12u);
    EXPECT_EQ(C().DrawSetup()->oSource.poIndexBuffer, buf);
    // The light is active again, and once only.
    EXPECT_EQ(LightingBits::kCount.Get(c->Lighting()->uiBits), 1u);
    EXPECT_EQ(c->Lighting()->oFront.afDiffuse[0], 0.75f);
    EXPECT_EQ(c->Lighting()->oFront.fPower, 3.0f);
    // Updates reach what the next apply binds.
    b->UpdateStreamBuffer(2, nullptr);
    b->UpdateSamplerTexture(5, nullptr);
    // Sampler 40 doesn't exist, so this update must do nothing.
    b->UpdateSamplerTexture(40, tex);
    b->Apply();
    EXPECT_EQ(C().DrawSetup()->aStreams[2].poBuffer, nullptr);
    EXPECT_EQ(P().oSamplers[5].poTexture, nullptr);
    C().SetStreamBuffer(2, nullptr);
    C().SetIndexSource(nullptr);
    C().SetVertexTexture(2, nullptr);
    RsDrawResource::Drop(tex);
    RsDrawResource::Drop(buf);
}

TEST_F(StateBlockTest, KindZeroLeavesStreamsAlone) {
    Make();
    auto* buf = tb::render::NewResource(tb::render::ResourceKind::Stream, 64);
    New(RsStateBlock::kAll);
    b->Capture();
    // Bound after the capture: had the block covered streams, Apply would have put the empty
    // binding back.
    C().SetStreamBuffer(0, buf);
    b->Apply();
    EXPECT_EQ(C().DrawSetup()->aStreams[0].poBuffer, buf);
    C().SetStreamBuffer(0, nullptr);
    RsDrawResource::Drop(buf);
}

TEST_F(StateBlockTest, WithoutAnArenaNodesComeFromReservesAndTheHeap) {
    Make();
    New(99);
    // A recorded block: the first two nodes of a map are its reserve.
    for (MUINT32 k = 0; k < 5; ++k) ASSERT_TRUE(b->RecordState(0, 100 + k, 0));
    // Five nodes in all: two from the reserve, the other three from the heap.
    EXPECT_EQ(b->renderStates.ReserveUsed(), 2u);
    EXPECT_EQ(b->renderStates.Size(), 5u);
}

// Counts its callbacks to show that the guard calls it for every bracket, nested ones included.
class Participant : public IRsGuardParticipant {
public:
    int begins = 0, ends = 0;
    void GuardBegin() override { ++begins; }
    void GuardEnd() override { ++ends; }
};

TEST_F(ContextTest, GuardRestoresTheOutermostBracket) {
    Make();
    RsStateGuard g(c);
    Participant p;
    EXPECT_TRUE(g.IsIdle());
    // The value in force when the outer bracket opens is the one that must come back.
    C().SetRenderState(26, 1);
    ASSERT_TRUE(g.Begin(&p, 5));
    ASSERT_TRUE(g.Begin(&p, 5));
    EXPECT_FALSE(g.IsOutermost());
    C().SetRenderState(26, 0);
    // Closing the inner bracket restores nothing: state 26 keeps its 0 until the outer End.
    g.End(&p);
    EXPECT_TRUE(g.IsOutermost());
    EXPECT_EQ(C().RenderState(26), 0u);
    g.End(&p);
    EXPECT_EQ(C().RenderState(26), 1u);
    EXPECT_EQ(p.begins, 2);
    EXPECT_EQ(p.ends, 2);
    // Starts at 9 so that a 0 afterwards proves the guard wrote it.
    MUINT32 count = 9;
    EXPECT_TRUE(g.IsIdle(&count));
    EXPECT_EQ(count, 0u);
}

}  // namespace
