// The buffer-set pool: a context takes the first free set of the pool (a new
// one at the tail when none is free), its buffers tagged with the context
// while it holds the set; a released set is the next one taken; destroying a
// context clears the tag of exactly the sets it last held.
#include <gtest/gtest.h>

#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "tests/gl_dispatch/GLDispatchSupport.h"

namespace {

using gltest::GLDispatchTest;
using gltest::TestContext;

class BufferSets : public GLDispatchTest {};

TEST_F(BufferSets, ReleasedSetsAreTakenFirstAndTagsFollowTheirContexts) {
    TestContext a, b, c, d;
    GLBufferSetPool* pool = MNew<GLBufferSetPool>();
    ASSERT_NE(pool, nullptr);
    GLBufferSet* sa = GLBufferSetPool::Acquire(pool, a.Get());
    GLBufferSet* sb = GLBufferSetPool::Acquire(pool, b.Get());
    ASSERT_NE(sa, nullptr);
    ASSERT_NE(sb, nullptr);
    EXPECT_NE(sa, sb) << "two contexts held at once hold two sets";
    EXPECT_EQ(pool->SetCount(), 2u);
    EXPECT_EQ(sa->m_ucInUse, 1);
    EXPECT_EQ(sa->m_oVertices.Tag(), a.Get());
    EXPECT_EQ(sa->m_oCommands.Tag(), a.Get());
    EXPECT_EQ(sb->m_oIndices.Tag(), b.Get());
    EXPECT_EQ(GLBufferSetPool::Acquire(pool, b.Get()), sb) << "bound again without a release";

    sa->m_uiReleaseMark = 7;
    GLBufferSetPool::Release(pool, a.Get());
    EXPECT_EQ(sa->m_ucInUse, 0);
    EXPECT_EQ(sa->m_poOwner, nullptr);
    EXPECT_EQ(sa->m_uiReleaseMark, 0u);
    EXPECT_EQ(sa->m_oVertices.Tag(), nullptr);
    EXPECT_EQ(GLBufferSetPool::Acquire(pool, c.Get()), sa) << "the released set is the first free one";
    EXPECT_EQ(pool->SetCount(), 2u);

    // Both free: the set first made is taken first; a third context gets a new set at the tail.
    GLBufferSetPool::Release(pool, c.Get());
    GLBufferSetPool::Release(pool, b.Get());
    EXPECT_EQ(GLBufferSetPool::Acquire(pool, d.Get()), sa);
    GLBufferSet* sNew = GLBufferSetPool::Acquire(pool, a.Get());
    EXPECT_EQ(sNew, sb);
    GLBufferSet* sThird = GLBufferSetPool::Acquire(pool, c.Get());
    EXPECT_NE(sThird, sa);
    EXPECT_NE(sThird, sb);
    EXPECT_EQ(pool->SetCount(), 3u);

    // Destroying d: the set it last held forgets it; no set's use changes.
    GLBufferSetPool::Release(pool, d.Get());
    GLBufferSetPool::ClearContextTag(pool, d.Get());
    EXPECT_EQ(sa->m_poContextTag, nullptr);
    EXPECT_EQ(sb->m_poContextTag, a.Get());
    EXPECT_EQ(sThird->m_poContextTag, c.Get());
    EXPECT_EQ(sb->m_ucInUse, 1);
    EXPECT_EQ(sThird->m_ucInUse, 1);
    GLBufferSetPool::Remove(pool, c.Get());
    EXPECT_EQ(sThird->m_ucInUse, 0);
    EXPECT_EQ(sThird->m_poContextTag, nullptr);
    MDelete(pool);
}

}  // namespace
