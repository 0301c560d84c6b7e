// When video memory runs out, the context manager asks the texture registries
// of its contexts to give up one texture's storage: first those of contexts
// current on no thread, the current ones only when the idle ones had nothing.
#include <gtest/gtest.h>

#include <vector>

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/State/SharedNameTable.h"
#include "Common/ICD/GL/Texture/TextureState.h"
#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/gl/HeadlessCoreLink.h"

namespace {

// A registry evicts while it holds resident storage: each context's count of
// textures with storage left to drop stands in for the resident list.
struct EvictionLog {
    std::vector<GLContext*> asked;
    std::vector<std::pair<GLContext*, int>> resident;
    bool Evict(GLContext* c) {
        asked.push_back(c);
        for (auto& [ctx, n] : resident)
            if (ctx == c && n > 0) return --n, true;
        return false;
    }
};
EvictionLog* g_poLog = nullptr;
bool RecordingEvictor(SharedNameTable<TextureObject>*, GLContext* c) { return g_poLog->Evict(c); }

class TextureEviction : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.Up());
        g_poLog = &log;
        for (GLContext*& c : ctx) {
            c = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
            ASSERT_NE(c, nullptr);
            TextureObject* t = c->m_oExec.Texture().Registry()->Create(1, GLenum{0x0DE1});
            ASSERT_NE(t, nullptr);
            t->Release();
        }
        manager.SetTextureEvictor(&RecordingEvictor);
    }
    void TearDown() override {
        manager.SetTextureEvictor(nullptr);
        WGLICDLink::ReleaseContexts();
        manager.Destroy();
        g_poLog = nullptr;
    }
    tb::HeadlessGL gl{tb::BoardGlCapabilities()};
    WGLContextManager& manager = WGLContextManager::Instance();
    GLContext* ctx[3] = {};
    EvictionLog log;
};

TEST_F(TextureEviction, IdleContextsGiveStorageBeforeTheCurrentOne) {
    ASSERT_TRUE(tb::ICDMakeCurrent(ctx[1], 32, 32));
    log.resident = {{ctx[0], 0}, {ctx[1], 5}, {ctx[2], 1}};
    EXPECT_EQ(manager.EvictTextures(), 1);
    // Every idle context is asked in id order; the current one is spared.
    EXPECT_EQ(log.asked, (std::vector<GLContext*>{ctx[0], ctx[2]}));
    EXPECT_EQ(log.resident[1].second, 5);

    // The idle ones have nothing left: the current context gives up one.
    log.asked.clear();
    EXPECT_EQ(manager.EvictTextures(), 1);
    EXPECT_EQ(log.asked, (std::vector<GLContext*>{ctx[0], ctx[2], ctx[1]}));
    EXPECT_EQ(log.resident[1].second, 4);
}

TEST_F(TextureEviction, NothingToGiveAnswersZero) {
    log.resident = {{ctx[0], 0}, {ctx[1], 0}, {ctx[2], 0}};
    EXPECT_EQ(manager.EvictTextures(), 0);
    // No context is current: the second pass has no one to ask.
    EXPECT_EQ(log.asked.size(), 3u);
}

TEST_F(TextureEviction, RegistriesWithoutTexturesAndDeletedContextsAreSkipped) {
    log.resident = {{ctx[0], 1}, {ctx[1], 1}, {ctx[2], 1}};
    TextureObject* t = ctx[0]->m_oExec.Texture().Registry()->Remove(1);
    if (t != nullptr) t->Release();
    tb::ICDDeleteContext(ctx[1]);
    ctx[1] = nullptr;
    EXPECT_EQ(manager.EvictTextures(), 1);
    EXPECT_EQ(log.asked, (std::vector<GLContext*>{ctx[2]}));
}

TEST(TextureEvictionEmpty, NoContextAnswersZero) {
    WGLContextManager& m = WGLContextManager::Instance();
    m.SetTextureEvictor(&RecordingEvictor);
    EXPECT_EQ(m.Count(), 0u);
    EXPECT_EQ(m.EvictTextures(), 0);
    m.SetTextureEvictor(nullptr);
}

}  // namespace
