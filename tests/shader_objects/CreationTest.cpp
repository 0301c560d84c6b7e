// Shader object creation in the store: sharing by content with one reference
// per handle, store-made handles, re-creation under a handle, the kinds and
// their compile paths, the fallback programs, the declared-input mask, and
// allocation failures at every point of a creation. Bytecode and the
// fallback programs compile through the code generator; object code and
// shader-model-4.0 streams, whose bytes the store only keeps, answer as
// scripted.
#include <gtest/gtest.h>

#include <cstring>

#include "ObjectSupport.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/sw/Sm4BindingInfo.h"

namespace {

using namespace objtest;

class Creation : public StoreFixture {};

TEST_F(Creation, IdenticalBytesCompileOnceAndEveryHandleHoldsAReference) {
    MUINT32 h1 = 3, h2 = 5;
    ASSERT_EQ(Vertex(1, &h1, kObjA), 0u);
    ASSERT_EQ(Vertex(1, &h2, kObjA), 0u);
    EXPECT_EQ(script.tokenCompiles, 1);
    EXPECT_EQ(h1, 3u);  // a caller's handle is never changed
    EXPECT_EQ(h2, 5u);
    NotifierC* o = V(3);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(V(5), o);
    EXPECT_EQ(o->uiRefCount, 2u);
    EXPECT_EQ(o->m_uiKeepAlive, 1u);
    EXPECT_EQ(o->uiTokenBytes, 16u);
    EXPECT_EQ(0, std::memcmp(o->puiTokens, kObjA.data(), 16));
    EXPECT_EQ(o->oKey.uiVersion, 0x300u);  // the set's version word

    const size_t withOne = Live();
    EXPECT_TRUE(store->DestroyVertexShader(3));
    EXPECT_EQ(V(5), o);
    EXPECT_EQ(o->uiRefCount, 1u);
    EXPECT_EQ(Live(), withOne - 1);  // only the map node went
    EXPECT_TRUE(store->DestroyVertexShader(5));
    EXPECT_EQ(Live(), base);
}

// A creation with handle 0 gets an odd id of the store's, held as every
// other handle: destroying the handle that created the object no longer
// frees it under the store-made one.
TEST_F(Creation, StoreMadeHandlesAreOddIdsWithReferencesOfTheirOwn) {
    MUINT32 h = 7;
    ASSERT_EQ(Vertex(1, &h, kObjA), 0u);
    MUINT32 made = 0;
    ASSERT_EQ(Vertex(1, &made, kObjA), 0u);
    EXPECT_EQ(script.tokenCompiles, 1);
    EXPECT_EQ(made & 1, 1u);
    EXPECT_NE(made, 7u);
    NotifierC* o = V(7);
    EXPECT_NE(made, static_cast<MUINT32>(reinterpret_cast<uintptr_t>(o) | 1));
    EXPECT_EQ(V(made), o);
    EXPECT_EQ(o->uiRefCount, 2u);
    EXPECT_TRUE(store->DestroyVertexShader(7));
    ASSERT_EQ(V(made), o);
    EXPECT_EQ(o->uiRefCount, 1u);
    EXPECT_EQ(0, std::memcmp(o->puiTokens, kObjA.data(), 16));  // still alive and whole

    // Pixel handles made by the store are ids too, distinct per creation.
    MUINT32 p1 = 0, p2 = 0;
    ASSERT_EQ(Pixel(1, &p1, kObjB), 0u);
    ASSERT_EQ(Pixel(1, &p2, kObjB), 0u);
    EXPECT_NE(p1, 0u);
    EXPECT_NE(p1, p2);
    EXPECT_EQ(P(p1), P(p2));
    EXPECT_TRUE(store->DestroyPixelShader(p1));
    EXPECT_TRUE(store->DestroyPixelShader(p2));
    EXPECT_TRUE(store->DestroyVertexShader(made));
    EXPECT_EQ(Live(), base);
}

TEST_F(Creation, RecreationUnderAHandleDropsWhatItNamed) {
    MUINT32 h = 9;
    ASSERT_EQ(Vertex(1, &h, kObjA), 0u);
    NotifierC* a = V(9);
    const size_t withA = Live();
    // The same bytes again: the lookup comes before the drop, so the object
    // lives on without a compile.
    ASSERT_EQ(Vertex(1, &h, kObjA), 0u);
    EXPECT_EQ(script.tokenCompiles, 1);
    EXPECT_EQ(V(9), a);
    EXPECT_EQ(a->uiRefCount, 1u);
    EXPECT_EQ(Live(), withA);
    // Other bytes: the old object goes, the new one takes the handle.
    ASSERT_EQ(Vertex(1, &h, kObjLong), 0u);
    EXPECT_EQ(script.tokenCompiles, 2);
    ASSERT_NE(V(9), nullptr);
    EXPECT_EQ(V(9)->uiTokenBytes, 24u);
    EXPECT_EQ(store->VertexShaderCount(), 1u);
    EXPECT_EQ(ShaderStore::LookupEntry(store->VertexSizes(), kObjA.data(), 16), nullptr);  // gone from its bucket
}

TEST_F(Creation, KindsAndFallbacks) {
    struct Row {
        const char* name;
        bool pixel;
        MUINT32 kind;
        std::vector<MUINT32> tokens;
        std::vector<MUINT32> results;  // scripted answers in order; bytecode then compiles
        MUINT32 expect;
        int tokenCompiles, irCompiles;
        std::vector<MUINT32> irVersions;
        bool stored, substituted;
    };
    const std::vector<Row> rows = {
        {"vs_2_0 compiled", false, 2, kVs20, {}, 0, 0, 1, {0x200}, true, false},
        {"vs_2_0 answering 1 gets the fallback", false, 2, kVs20, {1}, 0, 0, 2, {0x200, 0x300}, true, true},
        {"vs fallback itself answering 1", false, 2, kVs20, {1, 1}, 1, 0, 2, {0x200, 0x300}, false, false},
        {"vs fallback failing", false, 2, kVs20, {1, 3}, 3, 0, 2, {0x200, 0x300}, false, false},
        {"ps_2_0 answering 1 gets the fallback", true, 2, kPs20, {1}, 0, 0, 2, {0x200, 0x300}, true, true},
        {"kind 1 answering 1 has no fallback", false, 1, kObjA, {1}, 1, 1, 0, {}, false, false},
        {"kind 1 answering 2", true, 1, kObjA, {2}, 2, 1, 0, {}, false, false},
        {"pixel version word 0", true, 2, {0xFFFF0000, 0x0000FFFF}, {}, 3, 0, 0, {}, false, false},
        {"unknown kind", false, 7, kObjA, {}, 3, 0, 0, {}, false, false},
        {"vertex stream above 3.0", false, 2, {0xFFFE0400, 0x0000FFFF}, {}, 3, 0, 0, {}, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        script = Script{};
        // Object code is opaque to the store: its compile answers as scripted.
        script.fixed = r.kind != 2;
        for (MUINT32 x : r.results) script.answers.push_back(Answer{x});
        MUINT32 h = 11;
        const MUINT32 got = r.pixel ? Pixel(r.kind, &h, r.tokens) : Vertex(r.kind, &h, r.tokens);
        EXPECT_EQ(got, r.expect);
        EXPECT_EQ(script.tokenCompiles, r.tokenCompiles);
        EXPECT_EQ(script.irCompiles, r.irCompiles);
        EXPECT_EQ(script.irVersions, r.irVersions);
        NotifierC* o = r.pixel ? P(11) : V(11);
        ASSERT_EQ(o != nullptr, r.stored);
        if (o != nullptr) {
            EXPECT_EQ(o->uiSubstituted, r.substituted ? 1u : 0u);
            // A fallback object keeps the caller's bytes.
            ASSERT_EQ(o->uiTokenBytes, r.tokens.size() * 4);
            EXPECT_EQ(0, std::memcmp(o->puiTokens, r.tokens.data(), o->uiTokenBytes));
            r.pixel ? store->DestroyPixelShader(11) : store->DestroyVertexShader(11);
        }
        EXPECT_EQ(Live(), base);
    }
}

// The content lookup ignores the kind: an unknown kind with known bytes
// reuses the object; without them it fails after dropping the handle's shader.
TEST_F(Creation, UnknownKindReusesContentOrFailsAfterTheDrop) {
    MUINT32 h = 13, other = 15;
    ASSERT_EQ(Vertex(1, &h, kObjA), 0u);
    ASSERT_EQ(Vertex(1, &other, kObjB), 0u);
    MUINT32 again = 17;
    EXPECT_EQ(Vertex(9, &again, kObjA), 0u);
    EXPECT_EQ(V(17), V(13));
    EXPECT_EQ(Vertex(9, &other, kObjLong), 3u);
    EXPECT_EQ(V(15), nullptr);
    EXPECT_EQ(ShaderStore::LookupEntry(store->VertexSizes(), kObjB.data(), 16), nullptr);
}

// A fallback object is found by the caller's bytes later and reused.
TEST_F(Creation, FallbackObjectsAreReusedByTheCallersBytes) {
    script.fixed = false;  // the fallback compiles through the code generator
    script.answers = {Answer{1}};
    MUINT32 a = 21, b = 23;
    ASSERT_EQ(Pixel(2, &a, kPs20), 0u);
    ASSERT_EQ(Pixel(2, &b, kPs20), 0u);
    EXPECT_EQ(script.irCompiles, 2);
    EXPECT_EQ(P(a), P(b));
    EXPECT_EQ(P(b)->uiSubstituted, 1u);
}

TEST_F(Creation, DeclaredInputMaskOfPixelObjects) {
    struct Row {
        std::vector<std::vector<MUINT32>> programs;
        MUINT32 mask;
    };
    const Row rows[] = {
        {{{0xFFC2, 0xFFE1}}, 0x8001},    {{{0xFFC3}, {0xFFE0}}, 0x8001},  // across programs
        {{{0xFFC1, 0xFFE2, 0x0004}}, 0}, {{{0xFFC4, 0xFFC5, 0xFFD0}}, 0x0082}, {{}, 0},
    };
    MUINT32 word = 1;
    for (const Row& r : rows) {
        Answer a;
        a.programs = r.programs;
        script.answers = {a};
        MUINT32 h = 31;
        const std::vector<MUINT32> tokens = {0xFFFC0100, word++};
        ASSERT_EQ(Pixel(1, &h, tokens), 0u);
        EXPECT_EQ(P(31)->uiDeclaredInputs, r.mask);
        EXPECT_EQ(store->m_uiMaxPixelPrograms >= r.programs.size(), true);
        // Vertex objects compute none.
        script.answers = {a};
        ASSERT_EQ(Vertex(1, &h, tokens), 0u);
        EXPECT_EQ(V(31)->uiDeclaredInputs, 0u);
    }
    EXPECT_EQ(store->m_uiMaxPixelPrograms, 2u);
    EXPECT_EQ(store->m_uiMaxVertexPrograms, 2u);
}

TEST_F(Creation, VertexObjectsTakeTheDeclarationOfTheirHandle) {
    const VertexElement9 e[] = {{0, 0, 2, 0, 0, 0}, {0xFF, 0, 17, 0, 0, 0}};
    ASSERT_TRUE(store->CreateVertexDeclaration(41, e, 2));
    MUINT32 h = 41;
    ASSERT_EQ(store->CreateVertexShader(1, &h, 16, kObjA.data(), 1, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(V(41)->poDeclaration, store->FindVertexDeclaration(41));
    MUINT32 plain = 43;
    ASSERT_EQ(store->CreateVertexShader(1, &plain, 16, kObjB.data(), 1, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(V(43)->poDeclaration, nullptr);  // no declaration under that handle
    // A destroyed declaration is no longer named by the object.
    EXPECT_TRUE(store->DestroyVertexDeclaration(41));
    EXPECT_EQ(V(41)->poDeclaration, nullptr);
}

// A shader-model-4.0 length token above the given size is refused before
// the stream is read; the stored size is the program's own length.
TEST_F(Creation, Sm4LengthIsBoundedByTheGivenSize) {
    Sm4BindingInfo binding;
    const std::vector<MUINT32> tooLong = {0x00010040, 9, 0, 0};
    MUINT32 h = 51;
    EXPECT_EQ(Vertex(2, &h, tooLong, &binding), 3u);
    EXPECT_EQ(script.sm4Compiles, 0);
    const std::vector<MUINT32> shortStream = {0x00010040};
    EXPECT_EQ(Vertex(2, &h, shortStream, &binding), 3u);
    EXPECT_EQ(script.sm4Compiles, 0);
    // Trailing bytes beyond the length are not the program's.
    const std::vector<MUINT32> fits = {0x00010040, 3, 0x12345678, 0xDEADBEEF};
    script.sm4Length = 12;
    ASSERT_EQ(Vertex(2, &h, fits, &binding), 0u);
    EXPECT_EQ(script.sm4Compiles, 1);
    EXPECT_EQ(V(51)->uiTokenBytes, 12u);
    EXPECT_EQ(V(51)->pvBindingInfo, &binding);
    // Sm4 answering 1 takes the fallback too.
    script.answers = {Answer{1}, Answer{0}};
    MUINT32 p = 53;
    ASSERT_EQ(Pixel(2, &p, fits, &binding), 0u);
    EXPECT_EQ(P(53)->uiSubstituted, 1u);
    EXPECT_EQ(script.irVersions, (std::vector<MUINT32>{0x300}));
}

// Every allocation of a creation failing in turn: the creation answers 3,
// nothing is stored, nothing leaks; later allocations succeed again.
TEST_F(Creation, FailedAllocationsLeaveNothingBehind) {
    struct Case {
        const char* name;
        bool pixel;
        MUINT32 kind;
        std::vector<MUINT32> tokens;
        std::vector<MUINT32> results;
        bool shareFirst;  // an object with the same bytes exists under handle 3
    };
    const Case cases[] = {
        {"object code", false, 1, kObjA, {0}, false},
        {"bytecode", false, 2, kVs20, {}, false},
        {"bytecode with fallback", false, 2, kVs20, {1}, false},
        {"pixel bytecode with fallback", true, 2, kPs20, {1}, false},
        {"shared", true, 1, kObjA, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool succeeded = false;
        script.fixed = c.kind != 2;  // bytecode compiles through the code generator
        for (long n = 0; n < 400 && !succeeded; ++n) {
            if (c.shareFirst) {
                MUINT32 first = 3;
                ASSERT_EQ(c.pixel ? Pixel(c.kind, &first, c.tokens) : Vertex(c.kind, &first, c.tokens), 0u);
            }
            const size_t before = Live();
            script.answers.clear();
            for (MUINT32 x : c.results) script.answers.push_back(Answer{x});
            Ration(n);
            MUINT32 h = 5;
            const MUINT32 r = c.pixel ? Pixel(c.kind, &h, c.tokens) : Vertex(c.kind, &h, c.tokens);
            Ration(-1);
            NotifierC* o = c.pixel ? P(5) : V(5);
            if (r == 0) {
                succeeded = true;
                ASSERT_NE(o, nullptr);
                c.pixel ? store->DestroyPixelShader(5) : store->DestroyVertexShader(5);
            } else {
                EXPECT_EQ(r, 3u) << n;
                EXPECT_EQ(o, nullptr) << n;
            }
            EXPECT_EQ(Live(), before) << n;
            if (c.shareFirst) {
                EXPECT_EQ((c.pixel ? P(3) : V(3))->uiRefCount, 1u) << n;
                c.pixel ? store->DestroyPixelShader(3) : store->DestroyVertexShader(3);
            }
            EXPECT_EQ(Live(), base) << n;
        }
        EXPECT_TRUE(succeeded);
    }
}

}  // namespace
