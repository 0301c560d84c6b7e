// GL teardown releases the contexts the link's context manager still holds:
// in id order, the one current on this thread unbound first, each removed
// from the manager and torn down. Ids run from 1, a freed one handed out first.
#include <gtest/gtest.h>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/gl/HeadlessCoreLink.h"

namespace {

TEST(ContextRelease, TeardownReleasesEveryContextOnceCurrentOnesFirstUnbound) {
    tb::HeadlessGL gl(tb::BoardGlCapabilities());
    ASSERT_TRUE(gl.Up());
    WGLContextManager& m = WGLContextManager::Instance();
    GLContext* a = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    GLContext* b = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    GLContext* c = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    EXPECT_EQ(m.Count(), 3u);
    EXPECT_EQ(a->m_oBinding.m_uiContextId, 1u);
    EXPECT_EQ(b->m_oBinding.m_uiContextId, 2u);
    EXPECT_EQ(c->m_oBinding.m_uiContextId, 3u);
    EXPECT_EQ(m.Find(0), nullptr);
    EXPECT_EQ(m.Find(2), b);
    // A freed id is the next one handed out.
    tb::ICDDeleteContext(b);
    EXPECT_EQ(m.Find(2), nullptr);
    b = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_oBinding.m_uiContextId, 2u);
    // The middle id leaves by itself: its id is free when the teardown walks.
    tb::ICDDeleteContext(b);
    EXPECT_EQ(m.Find(2), nullptr);
    ASSERT_TRUE(tb::ICDMakeCurrent(c, 32, 32));
    EXPECT_NE(a->m_oBinding.m_ucCurrent.load(), 1);
    EXPECT_EQ(c->m_oBinding.m_ucCurrent.load(), 1);
    WGLICDLink::ReleaseContexts();
    EXPECT_EQ(m.Count(), 0u);
    EXPECT_EQ(m.IdBound(), 0u) << "the register's storage went with its last context";
    EXPECT_EQ(m.Find(1), nullptr);
    EXPECT_EQ(m.Find(3), nullptr);
    // Nothing is left to release a second time.
    WGLICDLink::ReleaseContexts();
    m.Destroy();
    EXPECT_EQ(m.IdBound(), 0u);
}

}  // namespace
