// The render context's stores, defaults and life on its holder.
#include <cstring>

#include "tests/rscontext/ContextFixture.h"

namespace {

using rctest::ContextTest;

// One expectation for the uiCount of both constant arrays. In the rows below the extended flag
// gives 700 to each array at level 5 as at level 6. Without it, levels 6 and 7 give 31744 to each,
// and levels 3 and 5 give 224 pixel and 256 vertex vectors.
struct SizeRow {
    MUINT32 level, extended, pixel, vertex;
};

class ContextSizes : public ContextTest, public ::testing::WithParamInterface<SizeRow> {};

TEST_P(ContextSizes, ConstantArraysFollowLevelAndExtendedFlag) {
    const SizeRow r = GetParam();
    Make(r.level, r.extended);
    EXPECT_EQ(C().PixelConstants()->uiCount, r.pixel);
    EXPECT_EQ(C().VertexConstants()->uiCount, r.vertex);
}

// The arrays hold zero vectors before anything writes them, whatever the
// memory they were given held: every block the context takes comes filled
// with a pattern.
class PatternAllocator : public IAllocator {
public:
    explicit PatternAllocator(IAllocator* real) : real(real) {}
    void* Alloc(MUINT32 size) override { return Fill(real->Alloc(size), size); }
    // The fill variants pass through unpatterned, since a and b are contents the caller asked for
    // and overwriting them would break its request.
    void* AllocFill(MUINT32 size, MUINT32 a, MUINT32 b) override { return real->AllocFill(size, a, b); }
    void* AllocReserved(MUINT32 size) override { return Fill(real->AllocReserved(size), size); }
    void* AllocTagged(MUINT32 size, MUINT32 pool, MUINT32 tag) override {
        return Fill(real->AllocTagged(size, pool, tag), size);
    }
    void* AllocTaggedFill(MUINT32 size, MUINT32 pool, MUINT32 tag, MUINT32 a, MUINT32 b) override {
        return real->AllocTaggedFill(size, pool, tag, a, b);
    }
    void Free(void* p) override { real->Free(p); }
    static void* Fill(void* p, MUINT32 size) {
        // Four bytes of 0xA5 read as a float are a tiny negative number, neither zero nor NaN, so
        // a vector the context forgot to clear fails the comparison with 0.0f.
        if (p != nullptr) std::memset(p, 0xA5, size);
        return p;
    }
    IAllocator* real;
};

TEST_P(ContextSizes, ConstantArraysStartAsZeroVectors) {
    const SizeRow r = GetParam();
    IAllocator* saved = g_poAllocator;
    PatternAllocator pattern(saved);
    g_poAllocator = &pattern;
    Make(r.level, r.extended);
    // Put back before the failure check, because that check returns from the test and would leave
    // the global pointing at a dead stack object. Blocks taken meanwhile can still be freed
    // through the real allocator, as the wrapper hands out its pointers unchanged.
    g_poAllocator = saved;
    ASSERT_FALSE(HasFatalFailure());
    for (ConstantArray* a : {C().PixelConstants(), C().VertexConstants()}) {
        // Counted rather than asserted per vector, so a bad array of 31744 vectors reports one
        // failure.
        MUINT32 nonZero = 0;
        for (MUINT32 i = 0; i < a->uiCount; ++i) {
            const Vec4f& v = a->Vectors()[i];
            nonZero += (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f || v.w != 0.0f) ? 1 : 0;
        }
        EXPECT_EQ(nonZero, 0u) << "of " << a->uiCount;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ContextSizes,
                         ::testing::Values(SizeRow{5, 1, 700, 700}, SizeRow{6, 1, 700, 700},
                                           SizeRow{6, 0, 31744, 31744}, SizeRow{7, 0, 31744, 31744},
                                           SizeRow{5, 0, 224, 256}, SizeRow{3, 0, 224, 256}));

TEST_F(ContextTest, DefaultsAreCopiedBackSoDefaultValuesChangeNothing) {
    Make(5);
    EXPECT_EQ(C().RenderState(7), 0u);
    EXPECT_EQ(C().RenderState(23), 4u);
    EXPECT_EQ(C().RenderState(25), 8u);
    EXPECT_EQ(C().RenderState(168), 15u);
    EXPECT_EQ(C().RenderState(13), 0xFFFFFFFFu);
    EXPECT_EQ(C().RenderState(12), 13u);
    EXPECT_EQ(C().RenderState(2), 0u);
    // Drop the marks left by the set-up, so that a bit found set at the end can come only from the
    // setters called below.
    M().ullFlags = 0;
    R().uiFlags = 0;
    c->Vertex()->uiFlags = 0;
    for (MUINT32 s : {7u, 23u, 25u, 168u, 13u, 12u, 8u, 9u, 22u, 137u, 2u}) C().SetRenderState(s, C().RenderState(s));
    C().SetExtendedState(20, C().ExtendedState(20));
    C().SetExtendedState(25, C().ExtendedState(25));
    EXPECT_EQ(M().ullFlags, 0u);
    EXPECT_EQ(R().uiFlags, 0u);
    EXPECT_EQ(c->Vertex()->uiFlags, 0u);
}

TEST_F(ContextTest, TwoContextsTakeConsecutiveSerials) {
    Make();
    RsContext* second = MNew<RsContext>();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(h->holder->Bind(second));
    EXPECT_EQ(second->Serial(), C().Serial() + 1);
    EXPECT_EQ(second->Holder(), h->holder);
    // The harness's own context becomes the bound one again before the second is released and
    // deleted.
    ASSERT_TRUE(h->holder->Bind(c));
    second->Release();
    delete second;
}

TEST_F(ContextTest, FailedDefaultTextureLeavesNothingBound) {
    Make();
    RsContext* other = MNew<RsContext>();
    h->device->failAt = h->device->made;  // the next creation: the default texture
    EXPECT_FALSE(other->Init(h->holder));
    EXPECT_EQ(other->Main(), nullptr);
    EXPECT_EQ(other->Pixel(), nullptr);
    EXPECT_EQ(other->Holder(), nullptr);
    EXPECT_EQ(other->Pipeline(), nullptr);
    // The destructor runs here on a context whose Init failed, so it has to cope with null groups
    // and no holder.
    delete other;
}

TEST_F(ContextTest, VersionCountersWrapAndStillDiffer) {
    Make();
    // The next stamp is 0xFFFFFFFF + 1, which wraps to 0. Stamps therefore have to be compared for
    // inequality, never for order.
    StateGroupVersion::s_auiCounter[kVerScissor] = 0xFFFFFFFFu;
    const MUINT32 before = M().uiScissorVersion;
    C().SetScissorRect(1, 2, 3, 4);
    EXPECT_EQ(M().uiScissorVersion, 0u);
    EXPECT_NE(M().uiScissorVersion, before);
}

}  // namespace
