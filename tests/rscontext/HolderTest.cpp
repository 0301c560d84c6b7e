// The context holder, the listener lists, and set-ups that fail at any
// allocation without leaking.
#include <cstring>
#include <set>

#include "WDDM/Context/RsStateBlock.h"
#include "shader/objects/ProgramFragmentLibrary.h"
#include "tests/rscontext/ContextFixture.h"

namespace {

using rctest::ContextTest;
using tb::render::TestResource;

// The process allocator with its n-th allocation failing, counting what is live.
class FailingAllocator : public IAllocator {
public:
    explicit FailingAllocator(IAllocator* real) : real_(real) {}
    // Allocations are numbered from 1, so the default of -1 matches none. A refused request is
    // counted too, but never reaches the real allocator.
    long failAt = -1, count = 0;
    std::set<void*> live;
    void* Alloc(MUINT32 n) override { return Track(++count == failAt ? nullptr : real_->Alloc(n)); }
    void* AllocTagged(MUINT32 n, MUINT32 p, MUINT32 t) override {
        return Track(++count == failAt ? nullptr : real_->AllocTagged(n, p, t));
    }
    void Free(void* p) override {
        if (p == nullptr) return;
        // Blocks allocated before this allocator was installed are not in the set; erasing them
        // does nothing and they still go back to the real allocator.
        live.erase(p);
        real_->Free(p);
    }

private:
    void* Track(void* p) {
        if (p != nullptr) live.insert(p);
        return p;
    }
    IAllocator* real_;
};

// Runs a set-up with every allocation failing in turn until one run needs
// no failure; each run must leave nothing behind.
template <class F>
void SweepAllocations(F run) {
    IAllocator* real = g_poAllocator;
    // The baseline is taken on entry because a caller may hold resources of its own, as the draw
    // sweep does with its stream.
    const int resources = TestResource::s_live;
    // A set-up of three allocations runs four times: allocations 1, 2 and 3 fail in turn, then
    // with n = 4 the count stops at 3, which is below n, and the loop ends with 3 recorded.
    for (long n = 1;; ++n) {
        FailingAllocator fa(real);
        fa.failAt = n;
        g_poAllocator = &fa;
        run();
        // Restored before the assertions, which return on failure; otherwise the global would keep
        // pointing at fa after its life ended.
        g_poAllocator = real;
        ASSERT_TRUE(fa.live.empty()) << "allocation " << n << " leaves " << fa.live.size() << " blocks";
        ASSERT_EQ(TestResource::s_live, resources) << "allocation " << n;
        if (fa.count < n) {
            ::testing::Test::RecordProperty("allocations", static_cast<int>(n - 1));
            break;  // no allocation failed: the whole set-up ran
        }
    }
}

TEST(HolderSweep, EveryFailingAllocationOfTheSetUpLeavesNothing) {
    GlobalAllocator::Acquire();
    // The harness lives inside the run so that its construction, Make and Destroy all use the
    // failing allocator. Make's result is ignored because it may fail in these runs; what counts
    // is that Destroy copes with whatever was built.
    SweepAllocations([] {
        tb::render::DrawHarness h;
        h.Make(6, 0, 0);
        h.Destroy();
    });
    GlobalAllocator::Release();
}

TEST(HolderSweep, DrawsAndStateBlocksThatFailLeaveNothing) {
    GlobalAllocator::Acquire();
    tb::render::DrawHarness h;
    // Made before the sweep with the real allocator, so only the allocations of the draw and the
    // state block are made to fail.
    ASSERT_TRUE(h.Make(6, 0, 0));
    auto* stream = tb::render::NewResource(tb::render::ResourceKind::Stream, 1024);
    h.context->SetStreamBuffer(0, stream);
    h.context->SetStreamStride(0, 16, 0);
    h.context->SetDrawInstance(1, 0);
    h.context->SetPrimitiveType(5);
    MUINT32 value = 1;
    SweepAllocations([&] {
        h.context->SetRenderState(24, ++value);  // a new key: a new pipeline each run
        const MUINT32 r[2] = {0, 6};
        h.Engine().DrawB(r, 1);
        // Pipelines outlive the draw that made them, so they are released within the run;
        // otherwise their blocks would still be in the live set and count as a leak.
        h.Engine().ReleasePipelines();
        RsStateBlock* b = RsStateBlock::Create(h.context, 5);
        // Create gives null when its allocation is refused. Capture and Apply may also meet the
        // failure, and the block must still be deletable afterwards.
        if (b != nullptr) {
            b->MarkKind(RsStateBlock::kAllWithSources);
            b->Capture();
            b->Apply();
            delete b;
        }
    });
    // Unbound before the drop, so the context is not left holding a stream the test has given up.
    h.context->SetStreamBuffer(0, nullptr);
    RsDrawResource::Drop(stream);
    h.Destroy();
    GlobalAllocator::Release();
}

TEST_F(ContextTest, BindingTheBoundContextChangesNothing) {
    Make();
    RsPipeline& p = *C().Pipeline();
    p.ClearMarks();
    ASSERT_TRUE(h->holder->Bind(c));
    // The marks were cleared just above, so any low bit set here would come from binding the same
    // context again. Binding it to a different holder sets all 32 of them.
    EXPECT_EQ(M().ullFlags & 0xFFFFFFFFull, 0u);
    EXPECT_FALSE(h->holder->Bind(nullptr));
}

TEST_F(ContextTest, AContextOfAnotherHolderIsInitialisedAgain) {
    Make();
    tb::render::DrawHarness other;
    ASSERT_TRUE(other.Make());
    ASSERT_TRUE(other.holder->Bind(c));
    EXPECT_EQ(C().Holder(), other.holder);
    // Binding marks everything, versions included, for the first draw.
    EXPECT_EQ(M().ullFlags & 0xFFFFFFFFull, 0xFFFFFFFFull);
    EXPECT_EQ(M().uiTargetVersion, 0xFFFFFFFFu);
    // Moving the context home takes it away from the other holder, whose bound context becomes
    // null while its first context stays on record.
    ASSERT_TRUE(h->holder->Bind(c));
    EXPECT_EQ(C().Holder(), h->holder);
    EXPECT_EQ(other.holder->Context(), nullptr) << "the context it lost is no longer its bound one";
    // The other holder's first context, no longer bound, is released with
    // its holder; the context bound here is not.
    ASSERT_EQ(other.holder->FirstContext(), other.context);
    delete other.holder;
    // Cleared so that the harness does not reach the deleted holder when it goes out of scope. Its
    // context is released by the holder but not deleted, which is why it can still be read below.
    other.holder = nullptr;
    EXPECT_EQ(other.context->Holder(), nullptr);
    EXPECT_EQ(C().Holder(), h->holder);
}

TEST_F(ContextTest, AContextDeletedBeforeItsHolderIsForgotten) {
    Make();
    RsContext* second = MNew<RsContext>();
    ASSERT_TRUE(h->holder->Bind(second));
    EXPECT_EQ(h->holder->Context(), second);
    // Deleted while bound: the holder must drop its pointer, yet it does not fall back to its
    // first context by itself, hence the explicit Bind at the end.
    delete second;
    EXPECT_EQ(h->holder->Context(), nullptr);
    EXPECT_EQ(h->holder->FirstContext(), c);
    ASSERT_TRUE(h->holder->Bind(c));
}

TEST_F(ContextTest, InternalResourcesAndTheirContents) {
    Make(6);
    RsContextHolder& holder = *h->holder;
    // Word 25 bit 0 clear by default: no fragment-pointer buffer.
    EXPECT_EQ(holder.InternalResource(RsContextHolder::kFragPtrsBuffer), nullptr);
    EXPECT_EQ(M().poSlot4, nullptr);
    auto* blank = static_cast<TestResource*>(holder.InternalResource(RsContextHolder::kBlankTexture));
    ASSERT_EQ(blank->fills.size(), 1u);
    EXPECT_EQ(blank->fills[0], 0u);  // level 6 without extended constants
    auto* pattern = static_cast<TestResource*>(holder.InternalResource(RsContextHolder::kPatternBuffer));
    const MUINT32* words = reinterpret_cast<const MUINT32*>(pattern->levels[0].data());
    // The 16-word table is stored twice in a row, so word 16 equals kPattern[0] again.
    for (MUINT32 i = 0; i < 32; ++i) EXPECT_EQ(words[i], RsContextHolder::kPattern[i % 16]) << i;
    EXPECT_EQ(P().oSlot5.poValue, blank);
    // The fixed programs end to end (the X side's defaults: neither
    // selecting flag), the last one fragment 47's words; the auxiliary words
    // low half first.
    auto* code = static_cast<TestResource*>(holder.InternalResource(RsContextHolder::kProgramDataBuffer));
    ASSERT_EQ(code->GetSize(), 115160u);
    const MUINT32 last[4] = {0xFFFC0FFFu, 0xCBFFFFC0u, 0x8BF9E03Fu, 0x8BFFFFC0u};
    // The four words cover bytes 115128 to 115143; the 16 bytes after them, up to the size of
    // 115160, are not compared.
    EXPECT_EQ(memcmp(code->levels[0].data() + 115128, last, sizeof last), 0);
    auto* aux = static_cast<TestResource*>(holder.InternalResource(RsContextHolder::kProgramTableBuffer));
    // Two 64-bit words, the first being 0xE29FFF1FFFC0291D; the trailing zero checks that the word
    // after them is clear.
    const MUINT32 auxWords[5] = {0xFFC0291Du, 0xE29FFF1Fu, 0xFFC1291Eu, 0xA29FFF1Fu, 0};
    ASSERT_EQ(aux->GetSize(), 256u);
    EXPECT_EQ(memcmp(aux->levels[0].data(), auxWords, sizeof auxWords), 0);
    EXPECT_EQ(M().poSlot8, holder.InternalResource(RsContextHolder::kEngineScratchBuffer));
    // Disc textures: the small levels are the stored tables.
    auto* a = static_cast<TestResource*>(holder.InternalResource(RsContextHolder::kDiscTextureA));
    auto* b = static_cast<TestResource*>(holder.InternalResource(RsContextHolder::kDiscTextureB));
    // Level 2 of a 32 x 32 texture is 8 x 8, so eight bytes make a row. The first and last rows
    // are the same because the disc is symmetric.
    const std::vector<std::uint8_t> a8row0 = {0x00, 0x26, 0xAA, 0xEF, 0xEF, 0xAA, 0x26, 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(a->levels[2].begin(), a->levels[2].begin() + 8), a8row0);
    EXPECT_EQ(std::vector<std::uint8_t>(a->levels[2].end() - 8, a->levels[2].end()), a8row0);
    EXPECT_EQ(b->levels[3], (std::vector<std::uint8_t>{0x3F, 0xD5, 0xD5, 0x3F, 0xD5, 0xFF, 0xFF, 0xD5, 0xD5, 0xFF, 0xFF,
                                                       0xD5, 0x3F, 0xD5, 0xD5, 0x3F}));
    // Level 5 is a single texel (32 >> 5 = 1) and level 4 is 2 x 2, hence the four bytes compared
    // next.
    EXPECT_EQ(a->levels[5][0], 0xC8);
    EXPECT_EQ(b->levels[4], (std::vector<std::uint8_t>(4, 0xBC)));
    // Levels 0 and 1: discs symmetric about both centre lines, A's fuller than B's.
    const auto& a0 = a->levels[0];
    const auto& b0 = b->levels[0];
    // Walks level 0 only. Column x is paired with 31 - x and row y with 31 - y, so column 3 must
    // match column 28. A may equal B in a texel but never be below it.
    for (MUINT32 y = 0; y < 32; ++y)
        for (MUINT32 x = 0; x < 32; ++x) {
            EXPECT_EQ(a0[y * 32 + x], a0[y * 32 + 31 - x]);
            EXPECT_EQ(a0[y * 32 + x], a0[(31 - y) * 32 + x]);
            EXPECT_GE(a0[y * 32 + x], b0[y * 32 + x]);
        }
    EXPECT_EQ(a0[0], 0);
    EXPECT_EQ(a0[16 * 32 + 16], 255);
}

TEST_F(ContextTest, BlankTextureIsOpaqueBlackBelowLevelSixAndWithExtendedConstants) {
    for (const auto& [level, ext, fill] : {std::tuple{5u, 0u, 0xFF000000u}, {6u, 1u, 0xFF000000u}, {7u, 0u, 0u}}) {
        // Each turn replaces the harness of the previous one, so the blank texture has to be
        // fetched afresh.
        Make(level, ext);
        auto* blank = static_cast<TestResource*>(h->holder->InternalResource(RsContextHolder::kBlankTexture));
        EXPECT_EQ(blank->fills[0], fill) << level << ext;
    }
}

TEST_F(ContextTest, FragmentPointersWithTheMultisampleBit) {
    Make(6);
    h->config->Word(RsDeviceConfig::kMultisample) |= 1u;
    // Make ran with the bit clear and so without the buffer; the Reset after the change is what
    // creates it. The textures checked below must exist again afterwards.
    EXPECT_TRUE(h->holder->Reset(1));
    EXPECT_NE(h->holder->InternalResource(RsContextHolder::kFragPtrsBuffer), nullptr);
    EXPECT_EQ(M().poSlot4, h->holder->InternalResource(RsContextHolder::kFragPtrsBuffer));
    EXPECT_NE(h->holder->InternalResource(RsContextHolder::kBlankTexture), nullptr);
    EXPECT_NE(C().DefaultTexture(), nullptr);
}

// ---------------------------------------------------------------------------
// Listener lists

class Probe : public ListenerList {
public:
    // Static because a destroyed probe can no longer be asked anything.
    static int s_destroyed;
    int detaches = 0;
    ~Probe() override { ++s_destroyed; }
    void Detach(ListenerList* l) override {
        // Counted before the base call, since that call may destroy this object and touching a
        // member afterwards would be a use after free.
        ++detaches;
        ListenerList::Detach(l);
    }
};
int Probe::s_destroyed = 0;

class Listeners : public ::testing::Test {
protected:
    Listeners() {
        GlobalAllocator::Acquire();
        Probe::s_destroyed = 0;
    }
    ~Listeners() override { GlobalAllocator::Release(); }
};

TEST_F(Listeners, DetachDestroysOnlyAfterRemovingALink) {
    Probe* a = MNew<Probe>();
    Probe* b = MNew<Probe>();
    Probe* other = MNew<Probe>();
    // Keeps `other` from destroying itself when a list operation reaches it, so the delete at the
    // end is its only one.
    other->m_uiKeepAlive = 1;
    a->Attach(b);
    a->Attach(other);
    // A stray detach (no node of that listener) leaves the object alive.
    Probe* stray = MNew<Probe>();
    a->Detach(stray);
    EXPECT_EQ(Probe::s_destroyed, 0);
    EXPECT_EQ(a->Count(), 2u);
    // `a` must not be used after this call, so its end is read from the static counter.
    a->Detach(b);  // a destroys itself although `other` remains
    EXPECT_EQ(Probe::s_destroyed, 1);
    // An empty list returns at once.
    Probe* empty = MNew<Probe>();
    empty->Detach(b);
    EXPECT_EQ(Probe::s_destroyed, 1);
    delete empty;
    delete stray;
    delete b;
    delete other;
}

TEST_F(Listeners, DuplicatesAndNotifyAll) {
    Probe* src = MNew<Probe>();
    // NotifyAll and the later Detach both empty this list; without the mark the source could
    // destroy itself while the test still uses it.
    src->m_uiKeepAlive = 1;
    Probe* x = MNew<Probe>();
    Probe* y = MNew<Probe>();
    x->m_uiKeepAlive = y->m_uiKeepAlive = 1;
    src->Attach(x);
    src->Attach(x);
    src->Attach(y);
    EXPECT_EQ(src->Count(), 3u);
    src->NotifyAll();
    EXPECT_EQ(src->Count(), 0u);
    // One call although x was attached twice: the notification takes all nodes of a listener
    // together.
    EXPECT_EQ(x->detaches, 1);
    EXPECT_EQ(y->detaches, 1);
    // Attaching twice and detaching once removes both.
    src->Attach(x);
    src->Attach(x);
    src->Detach(x);
    EXPECT_EQ(src->Count(), 0u);
    delete src;
    delete x;
    delete y;
}

TEST_F(Listeners, ADyingObjectTakesItsDependantsWithIt) {
    Probe* shader = MNew<Probe>();
    Probe* pipeline = MNew<Probe>();
    shader->Attach(pipeline);
    pipeline->Attach(shader);
    // The two objects list each other, so the pipeline's end may lead back to the shader; the mark
    // stops the shader from destroying itself while it is already being deleted. The pipeline has
    // no mark and must not be deleted by the test.
    shader->m_uiKeepAlive = 1;
    delete shader;  // notifies the pipeline, which detaches and dies
    EXPECT_EQ(Probe::s_destroyed, 2);
}

}  // namespace
