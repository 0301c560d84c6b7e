// The cache records of a tracked list's pixel nodes on the simulated board:
// the first execution gives each glDrawPixels node a drawing cache record,
// registered in the geometry cache, in which the pixel engine keeps the
// converted image, so that later executions draw from it without converting
// again; memory pressure drops the image and the next execution converts it
// anew. Each glBitmap node gets the bitmap surface built under its recorded
// unpack settings, and is drawn from it as one colour-keyed quad.
#include <cstring>

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Lists/DisplayList.h"
#include "Common/ICD/GL/Lists/ListPixelCache.h"
#include "Common/ICD/GL/Lists/ListReplay.h"
#include "gl_context/ContextTestSupport.h"
#include "gl_hwbackend/CoreContextView.h"
#include "testbed/glboard/BoardGL.h"

namespace listtest {
namespace {

namespace E = GLEntry;

constexpr GLenum kRgba = 0x1908, kUbyte = 0x1401, kCompile = 0x1300;
constexpr GLenum kUnpackLsbFirst = 0x0CF1, kUnpackAlignment = 0x0CF5;

class PixelCacheTest : public ctxtest::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ASSERT_TRUE(board.Start());
        context = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(tb::ICDMakeCurrent(context, 64, 48));
        saved = g_oDisplayListOptions;
        g_oDisplayListOptions.optionByte = 0;  // tracked lists
    }
    void TearDown() override {
        g_oDisplayListOptions = saved;
        tb::ICDMakeCurrent(nullptr, 0, 0);
        if (context != nullptr) tb::ICDDeleteContext(context);
    }
    // The cache-record word of the first node of the opcode in list n.
    template <MUINT32 Op>
    void* CacheRecord(GLuint n) {
        GLNameTable* poNames = &context->m_oListCompiler.ListTable()->names;
        const DisplayListEntry* e = GLNameTable::IsName(poNames, n) ? GLNameTable::Find(poNames, n) : nullptr;
        DisplayList* l = e != nullptr ? static_cast<DisplayList*>(e->poList) : nullptr;
        if (l == nullptr) return nullptr;
        for (MUINT32* p = l->FirstNode(); p != nullptr; p = DisplayList::NextNode(p))
            if (p[0] != listnode::kNextBlock && listnode::Opcode(p[0]) == Op) {
                void* pv;
                std::memcpy(&pv, CacheRecordWordOf<Op>(p + 2), sizeof pv);
                return pv;
            }
        return nullptr;
    }
    // Every byte of a surface's first rows set to a value.
    static void Scribble(GLSurface* s, MUINT32 uiRows, MUINT32 uiBytes, MUINT8 ucValue) {
        SurfaceLockRecord oLock;
        oLock.write = 1;
        ASSERT_TRUE(s->Lock(&oLock));
        for (MUINT32 r = 0; r < uiRows; ++r)
            std::memset(static_cast<MUINT8*>(oLock.mapped) + r * oLock.rowPitch, ucValue, uiBytes);
        s->Unlock();
    }
    static std::vector<MUINT8> Rows(GLSurface* s, MUINT32 uiRows, MUINT32 uiBytes) {
        std::vector<MUINT8> v;
        SurfaceLockRecord oLock;
        if (!s->Lock(&oLock)) return v;
        for (MUINT32 r = 0; r < uiRows; ++r) {
            const MUINT8* p = static_cast<const MUINT8*>(oLock.mapped) + r * oLock.rowPitch;
            v.insert(v.end(), p, p + uiBytes);
        }
        s->Unlock();
        return v;
    }
    GLenum Error() { return context->m_oExec.glGetError(); }

    BoardGL board;
    GLContext* context = nullptr;
    DisplayListOptions saved;
};

TEST_F(PixelCacheTest, DrawPixelsReplaysFromItsCachedSurface) {
    constexpr MINT32 w = 3, h = 2;
    std::vector<MUINT8> image(size_t(w) * h * 4);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<MUINT8>(17 * i + 3);
    E::glNewList(1, kCompile);
    E::glWindowPos2i(5, 6);
    E::glDrawPixels(w, h, kRgba, kUbyte, image.data());
    E::glEndList();
    EXPECT_EQ(CacheRecord<DlOpDrawPixels>(1), nullptr) << "a compiled node holds no record";
    const MUINT32 uiBefore = GeometryCache::Instance().Count();

    // The first execution attaches the record and the engine fills it.
    E::glCallList(1);
    ASSERT_EQ(Error(), 0u);
    auto* r = static_cast<DrawingCacheRecord*>(CacheRecord<DlOpDrawPixels>(1));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(GeometryCache::Instance().Contains(r));
    EXPECT_EQ(GeometryCache::Instance().Count(), uiBefore + 1);
    GLSurface* s = r->Cache()->surface.Get();
    ASSERT_NE(s, nullptr) << "the converted image is kept";
    const std::vector<MUINT8> converted = Rows(s, h, 4 * w);

    // Later executions draw the kept surface as it is: what was written into
    // it stays, nothing is converted again.
    Scribble(s, h, 4 * w, 0x5A);
    const MUINT32 uiSmall = context->m_oPixelEngine.SmallCacheSize();
    E::glCallList(1);
    EXPECT_EQ(r->Cache()->surface.Get(), s);
    EXPECT_EQ(Rows(s, h, 4 * w), std::vector<MUINT8>(size_t(4) * w * h, 0x5A));
    EXPECT_EQ(context->m_oPixelEngine.SmallCacheSize(), uiSmall);

    // Memory pressure drops the surface; the record stays registered and the
    // next execution converts the image again.
    GeometryCache::Instance().ReleaseAll();
    EXPECT_EQ(r->Cache()->surface.Get(), nullptr);
    EXPECT_TRUE(GeometryCache::Instance().Contains(r));
    E::glCallList(1);
    ASSERT_NE(r->Cache()->surface.Get(), nullptr);
    EXPECT_EQ(Rows(r->Cache()->surface.Get(), h, 4 * w), converted);

    // The record goes with the list.
    E::glDeleteLists(1, 1);
    EXPECT_FALSE(GeometryCache::Instance().Contains(r));
    EXPECT_EQ(GeometryCache::Instance().Count(), uiBefore);
}

// The bitmap's surface is built under the settings recorded with it
// (LSB first, rows of one byte), whatever the context's are at the first
// execution, and the bitmap is drawn from it as one colour-keyed quad.
TEST_F(PixelCacheTest, ABitmapIsDrawnFromTheSurfaceBuiltUnderItsRecordedSettings) {
    // 5 x 3 bits, rows of one byte read from the lowest bit.
    const GLubyte aucBits[3] = {0x0D, 0x12, 0x1F};
    E::glPixelStorei(kUnpackLsbFirst, 1);
    E::glPixelStorei(kUnpackAlignment, 1);
    E::glNewList(2, kCompile);
    E::glWindowPos2i(10, 20);
    E::glBitmap(5, 3, 0.0f, 0.0f, 6.0f, 0.0f, aucBits);
    E::glEndList();
    E::glPixelStorei(kUnpackLsbFirst, 0);
    E::glPixelStorei(kUnpackAlignment, 4);
    E::glColor4f(0.25f, 0.5f, 0.75f, 1.0f);

    E::glCallList(2);
    ASSERT_EQ(Error(), 0u);
    auto* r = static_cast<BitmapCacheRecord*>(CacheRecord<DlOpBitmap>(2));
    ASSERT_NE(r, nullptr);
    GLSurface* s = r->Surface()->Get();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Width(), 8u);
    EXPECT_EQ(s->Height(), 4u);
    // Surface row k holds bitmap row 2 - k; a set bit is 0xFF.
    const std::vector<MUINT8> rows = Rows(s, 3, 8);
    for (MUINT32 k = 0; k < 3; ++k)
        for (MUINT32 c = 0; c < 8; ++c)
            EXPECT_EQ(rows[k * 8 + c], c < 5 && ((aucBits[2 - k] >> c) & 1) ? 0xFF : 0) << k << "," << c;
    RsContext* poAux = hwtest::CoreAux(context->m_poDevice->CoreRecord());
    EXPECT_EQ(hwtest::CoreRenderState(poAux, 41), 1u) << "drawn as a keyed quad";
    EXPECT_EQ(context->m_oAttribSink.CurrentAttributes()->rasterPosition[0], 16.0f);
    // The context's settings are its own again.
    GLint iLsb = -1, iAlign = -1;
    E::glGetIntegerv(kUnpackLsbFirst, &iLsb);
    E::glGetIntegerv(kUnpackAlignment, &iAlign);
    EXPECT_EQ(iLsb, 0);
    EXPECT_EQ(iAlign, 4);
    E::glDeleteLists(2, 1);
}

}  // namespace
}  // namespace listtest
