// The shader store: shared program objects and their destruction, value
// lists, vertex declarations and their builder, a program's own constants
// applied to the render context, and the unit test.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "StoreSupport.h"
#include "WDDM/Context/RsContext.h"
#include "shader/codegen/Passes.h"
#include "WDDM/Context/RsContextHolder.h"
#include "shader/program/ShaderCompile.h"
#include "shader/program/ShaderStore.h"
#include "shader/program/VertexDeclaration.h"
#include "testbed/render/DrawDoubles.h"

namespace {

using storetest::WithCountingAllocator;

// Exercises a ShaderStore taken from a DrawHarness while a counting allocator tracks live blocks,
// so comparing the count before and after shows a leak. Program objects are built by hand, entered
// in a size map by token bytes and then under a handle; LookupEntry finds one by content and adds
// a reference for the next handle to take over. Other tests cover value lists, vertex
// declarations, constants and bound units. The store belongs to the harness and must not be used
// once h is reset.
class StoreTest : public WithCountingAllocator {
protected:
    // The harness must go first: its blocks came through the counting allocator, which the base
    // class then takes out of g_poAllocator before it releases the real one.
    void TearDown() override {
        h.reset();
        WithCountingAllocator::TearDown();
    }
    void Make(MUINT32 level = 6) {
        h = std::make_unique<tb::render::DrawHarness>();
        ASSERT_TRUE(h->Make(level));
        store = h->holder->Store();
    }
    // A program object as a compile leaves it, with a copy of the tokens.
    NotifierC* Compiled(const std::vector<MUINT32>& tokens) {
        MUINT8* cursor = nullptr;
        NotifierC* o = NewProgramObject(0, 0, &cursor);
        EXPECT_NE(o, nullptr);
        // Sizes are in bytes here and in LookupEntry, so four tokens are looked up as 16.
        o->uiTokenBytes = static_cast<MUINT32>(tokens.size() * 4);
        // The object owns its tokens, so they come from g_poAllocator and leave the live count
        // when the object is destroyed.
        o->puiTokens = static_cast<MUINT32*>(g_poAllocator->Alloc(o->uiTokenBytes));
        std::memcpy(o->puiTokens, tokens.data(), o->uiTokenBytes);
        return o;
    }
    std::unique_ptr<tb::render::DrawHarness> h;
    ShaderStore* store = nullptr;
};

TEST_F(StoreTest, IdenticalTokensShareOneObjectUntilTheLastHandleGoes) {
    Make();
    const size_t before = Live();
    // Equal lengths with one different word put both objects in the same 16-byte list, so a lookup
    // has to compare contents as well as size.
    const std::vector<MUINT32> a = {0xFFFF0200, 1, 2, 0xFFFF}, b = {0xFFFF0200, 1, 3, 0xFFFF};
    NotifierC* o = Compiled(a);
    // The size map takes no reference of its own. The object's first reference goes to handle 1,
    // and the count stays 1 until the lookup below raises it to 2.
    ASSERT_TRUE(ShaderStore::AddToSizeMap(store->PixelSizes(), o));
    ASSERT_TRUE(store->AddPixelShader(1, o));
    NotifierC* other = Compiled(b);
    ASSERT_TRUE(ShaderStore::AddToSizeMap(store->PixelSizes(), other));
    ASSERT_TRUE(store->AddPixelShader(3, other));

    EXPECT_EQ(ShaderStore::LookupEntry(store->PixelSizes(), a.data(), 12), nullptr);  // no list of that size
    EXPECT_EQ(ShaderStore::LookupEntry(store->VertexSizes(), a.data(), 16), nullptr);
    NotifierC* shared = ShaderStore::LookupEntry(store->PixelSizes(), a.data(), 16);
    ASSERT_EQ(shared, o);
    EXPECT_EQ(o->uiRefCount, 2u);
    ASSERT_TRUE(store->AddPixelShader(2, shared));
    EXPECT_EQ(ShaderStore::LookupEntry(store->PixelSizes(), b.data(), 16), other);  // second of the list
    --other->uiRefCount;                                                            // the reference the lookup took
    EXPECT_TRUE(store->DestroyPixelShader(3));
    EXPECT_EQ(store->FindPixelShader(3, nullptr), nullptr);

    // Either handle may go first; the object lives while one is left.
    EXPECT_TRUE(store->DestroyPixelShader(1));
    bool found = true;
    EXPECT_EQ(store->FindPixelShader(1, &found), nullptr);
    EXPECT_FALSE(found);
    EXPECT_EQ(store->FindPixelShader(2, nullptr), o);
    EXPECT_EQ(o->uiRefCount, 1u);
    EXPECT_EQ(ShaderStore::LookupEntry(store->PixelSizes(), a.data(), 16), o);
    // The bare decrement gives back the lookup's reference without destroying anything, which
    // works only because handle 2 still holds one (2 to 1).
    --o->uiRefCount;
    EXPECT_TRUE(store->DestroyPixelShader(2));
    EXPECT_EQ(ShaderStore::LookupEntry(store->PixelSizes(), a.data(), 16), nullptr);
    EXPECT_TRUE(store->DestroyPixelShader(2));  // a handle without an entry
    EXPECT_TRUE(store->DestroyPixelShader(3));
    EXPECT_EQ(store->PixelSizes().Size(), 0u);
    EXPECT_EQ(Live(), before);
}

TEST_F(StoreTest, TheStoreGivesBackSharedObjectsOnce) {
    Make();
    const size_t before = Live();
    const std::vector<MUINT32> a = {1, 2, 3};
    NotifierC* o = Compiled(a);
    ASSERT_TRUE(ShaderStore::AddToSizeMap(store->VertexSizes(), o));
    ASSERT_TRUE(store->AddVertexProgram(5, o));
    // Three tokens are 12 bytes. The lookup adds a second reference, which handle 6 holds until it
    // is entered again with null.
    ASSERT_TRUE(store->AddVertexProgram(6, ShaderStore::LookupEntry(store->VertexSizes(), a.data(), 12)));
    ASSERT_TRUE(store->AddVertexProgram(7, nullptr));
    // Re-entering a handle drops what it held.
    ASSERT_TRUE(store->AddVertexProgram(6, nullptr));
    EXPECT_EQ(o->uiRefCount, 1u);
    EXPECT_GT(Live(), before);
    h.reset();  // the store goes with its holder
    EXPECT_EQ(Live(), 0u);
}

TEST_F(StoreTest, CreationWithoutACodeGeneratorFailsAndEntersNothing) {
    // No emission installed: every compile answers 3.
    const CodeGenEmission emission = SetCodeGenEmission(nullptr);
    // The emission is process-wide state, so the destructor puts it back even when a failed
    // assertion returns early.
    struct Restore {
        CodeGenEmission pfn;
        ~Restore() { SetCodeGenEmission(pfn); }
    } restore{emission};
    Make();
    const size_t before = Live();
    const MUINT32 tokens[4] = {0xFFFF0200, 0x0000FFFF, 0, 0};
    MUINT32 handle = 9;
    EXPECT_EQ(store->CreatePixelShader(2, &handle, sizeof tokens, tokens, nullptr, nullptr, nullptr, nullptr), 3u);
    EXPECT_EQ(store->CreateVertexShader(1, &handle, sizeof tokens, tokens, 0, nullptr, nullptr, nullptr, nullptr), 3u);
    EXPECT_EQ(store->CreateVertexShader(1, nullptr, sizeof tokens, tokens, 0, nullptr, nullptr, nullptr, nullptr), 3u);
    EXPECT_EQ(store->FindPixelShader(9, nullptr), nullptr);
    EXPECT_EQ(store->VertexShaderCount(), 0u);
    EXPECT_EQ(Live(), before);
}

TEST_F(StoreTest, ValueLists) {
    Make();
    const size_t before = Live();
    MUINT32 values[16];
    for (MUINT32 i = 0; i < 16; ++i) values[i] = 10 + i;
    MUINT32 handle = 0;
    // Sixteen values are one over the limit of 15, and the refusal leaves no block behind.
    EXPECT_FALSE(store->CreateValueList(&handle, values, 16));
    EXPECT_EQ(Live(), before);
    ASSERT_TRUE(store->CreateValueList(&handle, values, 15));
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(handle & 1, 1u);
    MUINT32 second = 0;
    ASSERT_TRUE(store->CreateValueList(&second, values, 1));
    EXPECT_NE(second, handle);
    const NotifierD* l = store->FindValueList(handle);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->uiCount, 15u);
    EXPECT_EQ(l->uiOne, 1u);
    EXPECT_EQ(l->auiValues[14], 24u);
    // A list under a used handle replaces it; a refused one removes it.
    ASSERT_TRUE(store->CreateValueList(&handle, values + 3, 2));
    EXPECT_EQ(store->FindValueList(handle)->auiValues[0], 13u);
    EXPECT_FALSE(store->CreateValueList(&handle, values, 16));
    EXPECT_EQ(store->FindValueList(handle), nullptr);
    EXPECT_TRUE(store->DestroyValueList(second));
    EXPECT_TRUE(store->DestroyValueList(second));
    EXPECT_EQ(Live(), before);
}

TEST_F(StoreTest, DeclarationsFromElements) {
    Make(5);
    const size_t before = Live();
    const VertexElement9 e[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 4, 0, 10, 0}, {1, 0, 1, 0, 5, 1}, {0xFF, 0, 17, 0, 0, 0}};
    const MUINT32 handle = 7;
    // The count of 8 exceeds the four entries, so the walk has to end at the 0xFF stream marker.
    ASSERT_TRUE(store->CreateVertexDeclaration(handle, e, 8));
    const NotifierB* d = store->FindVertexDeclaration(handle);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->uiElementCount, 3u);
    // Stream 0 holds three floats and a four-byte colour, 12 + 4 = 16; stream 1 holds two floats,
    // 8.
    EXPECT_EQ(d->ausStride[0], 16u);
    EXPECT_EQ(d->ausStride[1], 8u);
    // Offset 12 goes in as 3 at bit 6, type 4 at bit 12 and usage 10 at bit 21. Stream, method and
    // usage index are 0 in this element and add nothing.
    EXPECT_EQ(d->aElements[1].uiPacked, (3u << 6) | (4u << 12) | (10u << 21));
    EXPECT_EQ(d->aElements[2].uiComponents, 15u);
    EXPECT_TRUE(store->DestroyVertexDeclaration(handle));
    EXPECT_TRUE(store->DestroyVertexDeclaration(handle));
    EXPECT_EQ(Live(), before);
}

TEST(VertexDeclaration, ElementsStridesAndLimits) {
    // No fixture here, so the test holds the allocator itself, and the inner block destroys the
    // declarations before the release.
    GlobalAllocator::Acquire();
    {
        // Strides add type sizes, even behind a gap or at a repeated offset.
        const VertexElement9 e[] = {
            {0, 0, 3, 0, 0, 0}, {0, 40, 1, 0, 5, 0}, {0, 40, 16, 0, 5, 1}, {0xFF, 0, 17, 0, 0, 0}};
        NotifierB d;
        ASSERT_TRUE(d.SetElements(e, 100));
        // Types 3, 1 and 16 take 16, 8 and 8 bytes, giving 32, although the elements at offset 40
        // end at byte 48.
        EXPECT_EQ(d.ausStride[0], 16u + 8u + 8u);
        EXPECT_FALSE(d.SetElements(e, 100));  // filled once
        NotifierB count;
        ASSERT_TRUE(count.SetElements(e, 2));  // the count ends the walk
        EXPECT_EQ(count.uiElementCount, 2u);
        NotifierB none;
        EXPECT_FALSE(none.SetElements(e + 3, 4));
        EXPECT_FALSE(none.SetElements(e, 0));
        EXPECT_FALSE(none.SetElements(nullptr, 4));
        // Entries 0 to 64 are elements and the marker comes last, one element more than the 64
        // allowed; moving the marker to index 64 makes the array fit.
        std::vector<VertexElement9> many(66, VertexElement9{0, 0, 0, 0, 0, 0});
        many[65] = {0xFF, 0, 17, 0, 0, 0};
        EXPECT_FALSE(none.SetElements(many.data(), 100));  // a 65th element
        many[64] = {0xFF, 0, 17, 0, 0, 0};
        NotifierB full;  // a refused declaration keeps what it made; a fresh one takes 64
        EXPECT_TRUE(full.SetElements(many.data(), 100));
        EXPECT_EQ(full.uiElementCount, 64u);
        EXPECT_EQ(full.ausStride[0], 256u);
    }
    GlobalAllocator::Release();
}

// No harness is made here, so the live count starts at 0 and shows just what the builder
// allocates.
class BuilderTest : public WithCountingAllocator {};

TEST_F(BuilderTest, FailedBuildLeavesNothingAndAHandedOutDeclarationOutlivesTheBuilder) {
    // A non-null dummy that is not dereferenced: finding null afterwards shows that the failed
    // build cleared the caller's pointer.
    NotifierB* d = reinterpret_cast<NotifierB*>(1);
    {
        VertexDeclarationBuilder b;
        EXPECT_FALSE(b.BuildFromFvf(0x103, &d));  // reserved bit 0
        EXPECT_EQ(d, nullptr);
        EXPECT_EQ(b.GetKind(), 0u);
        EXPECT_EQ(Live(), 0u);
        EXPECT_FALSE(b.BuildFromTokens(nullptr, 0, &d));
        // The kind is recorded even though the build failed.
        EXPECT_EQ(b.GetKind(), 0x100u);
        Ration(0);
        EXPECT_FALSE(b.BuildFromElements(nullptr, 1, &d));
        Ration(-1);
        const VertexElement9 e[] = {{0, 0, 2, 0, 0, 0}, {0xFF, 0, 17, 0, 0, 0}};
        ASSERT_TRUE(b.BuildFromElements(e, 4, &d));
        EXPECT_EQ(b.GetKind(), 0x300u);
        ASSERT_NE(d, nullptr);
    }
    // The builder is gone by now. The caller owns the declaration, and deleting it frees the one
    // remaining block.
    EXPECT_EQ(d->uiElementCount, 1u);
    EXPECT_EQ(Live(), 1u);
    delete d;
    EXPECT_EQ(Live(), 0u);
}

TEST_F(StoreTest, ProgramConstantsReachTheRenderContext) {
    Make();
    // The floats are given as bit patterns: 0x40000000 is 2.0, read back as c[3].y, and 0x3F800000
    // is 1.0, read back as c[10].w.
    LinkFloatConstant f[2] = {{3, {0x3F800000, 0x40000000, 0x40400000, 0x40800000}}, {10, {0, 0, 0, 0x3F800000}}};
    LinkIntConstant i[1] = {{4, {7, 8, 9, 10}}};
    LinkBoolConstant b[2] = {{2, 5}, {6, 0}};
    const ProgramLinkTables tables{2, f, 1, i, 2, b};
    for (MUINT32 stage = 0; stage < 2; ++stage) {
        NotifierC* o = Compiled({1, 2});
        o->poLinkTables = static_cast<ProgramLinkTables*>(g_poAllocator->Alloc(sizeof(ProgramLinkTables)));
        // Alloc runs no constructor, so the tables are cleared before CopyFrom fills them.
        o->poLinkTables->Clear();
        ASSERT_TRUE(o->poLinkTables->CopyFrom(tables));
        const float rangeValues[8] = {5, 6, 7, 8, 9, 10, 11, 12};
        // Two rows from register 20: the second lands in c[21], so its x is rangeValues[4] = 9.
        const StoreConstantRange range{20, 2, rangeValues};
        o->poConstantRanges = &range;
        o->uiConstantRangeCount = 1;
        const Vec4f* c = stage == 0 ? h->context->Pixel()->pConstants : h->context->Vertex()->pConstants;
        const float before3 = c[3].y, before21 = c[21].x;
        if (stage == 0) {
            store->AddPixelShader(11, o);
            store->ApplyPixelShaderConstants(0);
            store->ApplyPixelShaderConstants(12);  // no entry
            // Compares bits, not values, so the check holds even if the register contained a NaN
            // before.
            EXPECT_EQ(std::memcmp(&c[3].y, &before3, 4), 0);
            store->ApplyPixelShaderConstants(11);
        } else {
            store->AddVertexProgram(11, o);
            store->ApplyVertexShaderConstants(0);
            EXPECT_EQ(std::memcmp(&c[3].y, &before3, 4), 0);
            store->ApplyVertexShaderConstants(11);
        }
        const MUINT32* bools = stage == 0 ? h->context->Pixel()->puiBool : h->context->Vertex()->puiBool;
        MINT32(*ints)[4] = stage == 0 ? h->context->Pixel()->paiInt : h->context->Vertex()->paiInt;
        EXPECT_EQ(c[3].y, 2.0f);
        EXPECT_EQ(c[10].w, 1.0f);
        EXPECT_EQ(bools[2], 1u);
        EXPECT_EQ(bools[6], 0u);
        EXPECT_EQ(ints[4][3], 10);
        // Only the vertex stage applies the declaration's ranges.
        if (stage == 0) {
            EXPECT_EQ(std::memcmp(&c[21].x, &before21, 4), 0);
        } else {
            EXPECT_EQ(c[21].x, 9.0f);
        }
        // range is local to this pass while the object stays in the store, so the borrowed pointer
        // is dropped before it dangles.
        o->poConstantRanges = nullptr;
        o->uiConstantRangeCount = 0;
    }
}

TEST_F(StoreTest, UnitTest) {
    ShaderStore bare;
    // A store built without a harness answers 2, even with no units passed.
    EXPECT_EQ(bare.TestBoundUnits(1, 0, nullptr, 0), 2u);
    Make();
    BoundUnitState units[10] = {};
    for (BoundUnitState& u : units) u = {1, 2};
    EXPECT_EQ(store->TestBoundUnits(1, 7, units, 10), 0u);
    EXPECT_EQ(store->TestBoundUnits(0, 1, units, 10), 1u);  // the fixed-function answer
    units[9] = {1, 0};                                      // beyond the eight examined
    EXPECT_EQ(store->TestBoundUnits(1, 7, units, 10), 0u);
    units[7] = {0, 0};  // nothing bound
    EXPECT_EQ(store->TestBoundUnits(1, 7, units, 10), 0u);
    // Index 7 is the last unit examined. Its {1, 1} turns the answer from 0 to 1, where {1, 2} and
    // the unbound {0, 0} did not.
    units[7] = {1, 1};
    EXPECT_EQ(store->TestBoundUnits(1, 7, units, 10), 1u);
    EXPECT_TRUE(store->Touch(5));
}

}  // namespace
