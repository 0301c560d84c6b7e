// A context's life: creation on the OS layer's road, the render context it
// sets up, binding to threads, surfaces, sharing, teardown, and what every
// allocation failure along the way leaves.
#include <atomic>
#include <barrier>

#include "ContextTestSupport.h"
#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "Common/ICD/OS/WDDM/GLShareGroup.h"
#include "WDDM/Context/GlRenderContext.h"
#include "tests/RationedAllocator.h"

namespace ctxtest {
namespace {

using ContextLifeTest = HeadlessTest;

// Runs f with the allocator rationed to n allocations; whether f hit the end of the ration.
template <class F>
bool WithRation(int n, F f) {
    // The swap lasts only for the call, and f has to return normally for the pointer to come back.
    // What f builds may outlive the ration: the creation test deletes its context after the real
    // allocator is in place again.
    IAllocator* poReal = g_poAllocator;
    testalloc::RationedAllocator oRationed(poReal, n);
    g_poAllocator = &oRationed;
    f();
    g_poAllocator = poReal;
    return oRationed.Spent();
}

TEST_F(ContextLifeTest, CreationSetsUpTheRenderContextAndTheInitialBuffers) {
    // Neither context is made current in this test. The buffers, render state and ids checked
    // below must therefore come from creation alone.
    GLContext* poDouble = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    GLContext* poSingle = tb::ICDCreateContext(tb::kFormatSingle);
    ASSERT_TRUE(poDouble && poSingle);
    EXPECT_EQ(poDouble->m_oExec.DrawBuffer().GetDrawBuffer(0), glenum::BACK_LEFT);
    EXPECT_EQ(poDouble->m_oExec.PixelMode().readBuffer, glenum::BACK_LEFT);
    EXPECT_EQ(poSingle->m_oExec.DrawBuffer().GetDrawBuffer(0), glenum::FRONT_LEFT);
    EXPECT_EQ(poSingle->m_oExec.PixelMode().readBuffer, glenum::FRONT_LEFT);
    // The reference points into the device of poDouble, so its uses have to stay above the
    // deletion of that context.
    const GlRenderContext& oRender = *poDouble->m_poDevice->RenderContext();
    Mat4f oIdentity;
    oIdentity.SetIdentity();
    EXPECT_EQ(Values(&oRender.Transform(2)[0], 16), Values(&oIdentity[0], 16));
    // Render states are held as 32-bit words, so a float state is compared by its bits: 2048.0f is
    // 0x45000000.
    EXPECT_EQ(oRender.RenderState(166), Bits(2048.0f));
    EXPECT_EQ(oRender.RenderState(62), 1u);
    // Ids are handed out from 1 in order of creation, which relies on no context being left over
    // when the test begins.
    EXPECT_EQ(poDouble->m_oBinding.m_uiContextId, 1u);
    EXPECT_EQ(poSingle->m_oBinding.m_uiContextId, 2u);
    EXPECT_EQ(poDouble->m_poCurrentRecord->hwShadow, poDouble->m_apoShadows[0]) << "the main shadow ends up bound";
    // The pair shows both cases: a double-buffered format gets a back surface with a non-zero
    // handle, a single-buffered one keeps 0 in that slot.
    EXPECT_NE(poDouble->m_auiSurfaceHandles[kHandleBack], 0u);
    EXPECT_EQ(poSingle->m_auiSurfaceHandles[kHandleBack], 0u);
    tb::ICDDeleteContext(poDouble);
    // State 62 was 1 while the context lived. Only one context has been deleted so far, so the
    // list must hold exactly one entry.
    EXPECT_EQ(Link().ReleasedShadowStates(), std::vector<MUINT32>{0}) << "teardown sets state 62 back";
    // Id 1 has just been freed while poSingle still holds 2. A plain counter would give 3 here.
    GLContext* poThird = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    EXPECT_EQ(poThird->m_oBinding.m_uiContextId, 1u) << "the smallest id not in use";
    tb::ICDDeleteContext(poThird);
    tb::ICDDeleteContext(poSingle);
    EXPECT_EQ(Link().LiveSurfaces(), 0u);
    EXPECT_EQ(Link().LiveHardwareContextIds(), 0u);
    EXPECT_EQ(WGLContextManager::Instance().Count(), 0u);
}

TEST_F(ContextLifeTest, OfTwoThreadsBindingOneContextOneWins) {
    GLContext* poContext = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_NE(poContext, nullptr);
    for (int iRound = 0; iRound < 200; ++iRound) {
        std::atomic<int> iWins{0};
        // A new barrier for two each round lets both threads go at the same moment, so that the
        // two binds really compete. Threads started without it would mostly run one after the
        // other.
        std::barrier oStart(2);
        auto bind = [&] {
            oStart.arrive_and_wait();
            // Two wins in a round are legal: the first thread may bind and release before the
            // second one tries. If the binds overlap, one is refused and the count stays at 1.
            if (GLContext::MakeCurrent(&poContext->m_oBinding, true)) {
                iWins += 1;
                EXPECT_EQ(ThreadCurrentRecord()->context, poContext);
                // The winner releases on its own thread and before it ends, so the next round
                // starts with a context that nobody holds.
                GLContext::MakeCurrent(&poContext->m_oBinding, false);
            } else {
                // A new thread starts on the default record, and a refused bind must leave it
                // there rather than at null or at the contested context.
                EXPECT_EQ(ThreadCurrentRecord(), &DefaultCurrentRecord) << "the loser's binding is unchanged";
            }
        };
        std::thread a(bind), b(bind);
        a.join();
        b.join();
        EXPECT_GE(iWins.load(), 1);
        EXPECT_LE(iWins.load(), 2) << "a second bind can only follow the first one's release";
    }
    // Held by one thread, refused to another; unbinding an unbound context succeeds.
    ASSERT_TRUE(GLContext::MakeCurrent(&poContext->m_oBinding, true));
    // OnNewThread joins before it returns, so the refusal is complete while this thread still
    // holds the context. The next check shows that the attempt did not disturb the holder.
    OnNewThread([&] { EXPECT_FALSE(GLContext::MakeCurrent(&poContext->m_oBinding, true)); });
    EXPECT_EQ(ThreadCurrentRecord()->context, poContext);
    GLContext::MakeCurrent(&poContext->m_oBinding, false);
    EXPECT_TRUE(GLContext::MakeCurrent(&poContext->m_oBinding, false));
    tb::ICDDeleteContext(poContext);
}

TEST_F(ContextLifeTest, DrawAndReadSurfaces) {
    GLContext* poContext = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    const DrawableSurfaces oSurfaces = WGLICDLink::Instance().FindDrawable(poContext);
    DrawBufferState& oDraw = poContext->m_oExec.DrawBuffer();
    // The draw buffer is written straight into the state, since no context is current here. This
    // tests how GetDrawSurface maps a value, apart from the checks of the GL command.
    oDraw.windowDrawBuffers[0] = glenum::NONE;
    // Even with no draw buffer selected, a double-buffered context answers with its back surface
    // and not with null.
    EXPECT_EQ(poContext->GetDrawSurface(), oSurfaces.back);
    oDraw.windowDrawBuffers[0] = glenum::FRONT_RIGHT;
    EXPECT_EQ(poContext->GetDrawSurface(), nullptr) << "no right buffer without stereo";
    // One value, two answers: FRONT_AND_BACK resolves to the front surface for drawing, while the
    // read side below has no single surface to give and returns null.
    oDraw.windowDrawBuffers[0] = glenum::FRONT_AND_BACK;
    EXPECT_EQ(poContext->GetDrawSurface(), oSurfaces.front);
    poContext->m_oExec.PixelMode().readBuffer = glenum::FRONT_AND_BACK;
    EXPECT_EQ(poContext->GetReadSurface(), nullptr) << "only for drawing";
    EXPECT_EQ(poContext->GetDepthSurface(), oSurfaces.depth);
    // Together with the refused list below this pins the edges of the accepted ranges: 0x8CE3
    // passes and 0x8CE4 does not, 0x408 passes and 0x409 does not, 0x1801 passes and 0x1800 does
    // not.
    for (GLenum e : {0x0u, 0x8CE3u, 0x8D00u, 0x8D20u, 0x400u, 0x408u, 0x1801u, 0x1802u, 0x1901u, 0x1902u})
        EXPECT_TRUE(GLContext::IsBufferAvailable(e)) << std::hex << e;
    for (GLenum e : {0x409u, 0x1800u, 0x8CE4u, 0x1234u}) EXPECT_FALSE(GLContext::IsBufferAvailable(e)) << std::hex << e;
    // Both handles are noted before the first swap, because afterwards the slots no longer tell
    // which surface was which.
    const MUINT32 uiFront = poContext->m_auiSurfaceHandles[kHandleFront];
    const MUINT32 uiBack = poContext->m_auiSurfaceHandles[kHandleBack];
    poContext->SwapSurfaceHandles();
    EXPECT_EQ(poContext->m_auiSurfaceHandles[kHandleFront], uiBack);
    // With the back slot at 0 a swap would move that 0 to the front. The front must keep uiBack,
    // the value it got from the first swap.
    poContext->m_auiSurfaceHandles[kHandleBack] = 0;
    poContext->SwapSurfaceHandles();
    EXPECT_EQ(poContext->m_auiSurfaceHandles[kHandleFront], uiBack) << "no back handle, no swap";
    (void)uiFront;
    tb::ICDDeleteContext(poContext);
}

TEST_F(ContextLifeTest, AnObjectsAttachmentIsTheDrawSurfaceAndTexturesAreValidatedOnTheWay) {
    GLContext* poContext = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_TRUE(tb::ICDMakeCurrent(poContext, 32, 32));
    GLApiExec& e = poContext->m_oExec;
    e.glBindTexture(glenum::TEXTURE_2D, 3);
    // Null pixels define an 8 x 8 image without data. The hardware image is still missing after
    // this, as the assertion further down confirms.
    e.glTexImage2D(glenum::TEXTURE_2D, 0, glenum::RGBA, 8, 8, 0, glenum::RGBA, glenum::UNSIGNED_BYTE, nullptr);
    e.glBindFramebufferEXT(glenum::FRAMEBUFFER_EXT, 1);
    // Attachment 1 is used instead of 0, and the draw buffer is set to match. A lookup that took
    // the first attachment regardless of the draw buffer would find nothing.
    e.glFramebufferTexture2DEXT(glenum::FRAMEBUFFER_EXT, glenum::COLOR_ATTACHMENT0_EXT + 1, glenum::TEXTURE_2D, 3, 0);
    e.glDrawBuffer(glenum::COLOR_ATTACHMENT0_EXT + 1);
    TextureObject* poTexture = e.Texture().Registry()->Find(3);
    // This has to be checked before GetDrawSurface: it proves that the image compared below was
    // made by that call and not by an earlier command.
    ASSERT_EQ(poTexture->HardwareImage(), nullptr);
    GLSurface* poSurface = poContext->GetDrawSurface();
    EXPECT_NE(poSurface, nullptr);
    EXPECT_EQ(poSurface, poTexture->HardwareImage());
    // The context is unbound before it is deleted, and the count at the end then covers the
    // texture's surface as well as the window's.
    tb::ICDMakeCurrent(nullptr, 0, 0);
    tb::ICDDeleteContext(poContext);
    EXPECT_EQ(Link().LiveSurfaces(), 0u);
}

TEST_F(ContextLifeTest, SharingJoinsTheOtherGroupOrRefuses) {
    GLContext* poA = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    GLContext* poB = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    GLContext* poC = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    // Binding an unused name creates the texture object in poC's own registry. That is enough to
    // make poC unable to join another group.
    poC->m_oExec.glBindTexture(glenum::TEXTURE_2D, 4);
    EXPECT_FALSE(poC->ShareLists(poA)) << "its texture would be lost";
    ASSERT_TRUE(poB->ShareLists(poA));
    EXPECT_EQ(poA->m_poShareGroup, poB->m_poShareGroup);
    EXPECT_EQ(poA->m_poShareGroup->MemberCount(), 2u);
    // From here on the pointers themselves are compared. Equal contents would not do: both
    // contexts must use the very same tables, or an object made in one would not show up in the
    // other.
    EXPECT_EQ(poB->m_oListCompiler.ListTable(), poA->m_oListCompiler.ListTable());
    EXPECT_EQ(poB->m_oExec.Texture().Registry(), poA->m_oExec.Texture().Registry());
    EXPECT_EQ(poB->m_oExec.Framebuffer().Renderbuffers(), poA->m_oExec.Framebuffer().Renderbuffers());
    EXPECT_EQ(poB->m_oExec.Framebuffer().Framebuffers(), poA->m_oExec.Framebuffer().Framebuffers());
    EXPECT_EQ(poB->m_oExec.GlslProgram().ObjectTable(), poA->m_oExec.GlslProgram().ObjectTable());
    EXPECT_EQ(poB->m_oExec.GlslProgram().DeclarationCache(), poA->m_oExec.GlslProgram().DeclarationCache());
    EXPECT_EQ(poB->m_oExec.VertexArrays().SharedObjects(), poA->m_oExec.VertexArrays().SharedObjects());
    EXPECT_EQ(poB->m_oExec.m_poBufferRegions, poA->m_oExec.m_poBufferRegions);
    // The object is created through one context and looked up through the other, which shows that
    // the joined tables work and are not merely equal pointers.
    poA->m_oExec.glBindRenderbufferEXT(glenum::RENDERBUFFER_EXT, 6);
    EXPECT_TRUE(poB->m_oExec.glIsRenderbufferEXT(6));
    // A share-group allocation failure refuses and changes nothing.
    bool bShared = true;
    // The operands of || run left to right, so the lambda has set bShared before it is read.
    // bShared starts as true so that only the call's own answer can clear it.
    EXPECT_TRUE(WithRation(0, [&] { bShared = poC->ShareLists(poB); }) || !bShared);
    // poA goes first on purpose: its group is the one poB joined, so the renderbuffer must now
    // live on through poB's membership alone.
    tb::ICDDeleteContext(poA);
    EXPECT_TRUE(poB->m_oExec.glIsRenderbufferEXT(6)) << "the group outlives a member";
    tb::ICDDeleteContext(poB);
    tb::ICDDeleteContext(poC);
    EXPECT_EQ(Link().LiveSurfaces(), 0u);
}

TEST_F(ContextLifeTest, DeletingABufferUnbindsItInEveryContextOfTheGroup) {
    GLContext* poA = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    GLContext* poB = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_TRUE(poB->ShareLists(poA));
    // The name is never generated. Binding it is enough to create the buffer, and poB then finds
    // the same buffer under the same name.
    const GLuint uiName = 3;
    poA->m_oExec.glBindBuffer(0x8892, uiName);  // GL_ARRAY_BUFFER
    poB->m_oExec.glBindBuffer(0x8893, uiName);  // GL_ELEMENT_ARRAY_BUFFER
    poB->m_oExec.glBufferData(0x8893, 16, nullptr, 0x88E4);
    EXPECT_TRUE(poB->m_oExec.VertexArrays().IsBufferBound(0x8893));
    // The bindings are on different targets in different contexts, yet the ids agree, because both
    // name one object in the shared table.
    EXPECT_EQ(poA->m_oExec.VertexArrays().BoundBufferId(0x8892), poB->m_oExec.VertexArrays().BoundBufferId(0x8893));
    // Only poA is told to delete. poB's binding has to be cleared through the group, otherwise it
    // would go on referring to a buffer that no longer exists.
    poA->m_oExec.glDeleteBuffers(1, &uiName);
    EXPECT_FALSE(poA->m_oExec.VertexArrays().IsBufferBound(0x8892));
    EXPECT_FALSE(poB->m_oExec.VertexArrays().IsBufferBound(0x8893)) << "the other context's binding goes too";
    EXPECT_EQ(poB->m_oExec.VertexArrays().m_uiElementBuffer, 0u);
    EXPECT_FALSE(poB->m_oExec.glIsBuffer(uiName));
    tb::ICDDeleteContext(poB);
    tb::ICDDeleteContext(poA);
}

TEST_F(ContextLifeTest, EveryAllocationFailureDuringCreationLeavesNothing) {
    int iSucceededAt = -1;
    // Each round allows one allocation more than the last, so the failure moves step by step
    // through the whole of creation. With n = 0 the first allocation fails, with n = 1 the second,
    // until a round gets by with its ration.
    for (int n = 0; n < 400 && iSucceededAt < 0; ++n) {
        GLContext* poContext = nullptr;
        const bool bSpent = WithRation(n, [&] { poContext = tb::ICDCreateContext(tb::kFormatDoubleAccum); });
        if (poContext != nullptr) {
            iSucceededAt = n;
            // A context that was returned must not have met a failed allocation on the way: a
            // failure has to be reported as null and not passed over.
            EXPECT_FALSE(bSpent);
            tb::ICDDeleteContext(poContext);
        }
        // These counts hold for both outcomes, since a context that did come up has already been
        // deleted above.
        EXPECT_EQ(Link().LiveSurfaces(), 0u) << n;
        EXPECT_EQ(Link().LiveHardwareContextIds(), 0u) << n;
        EXPECT_EQ(WGLContextManager::Instance().Count(), 0u) << n;
    }
    // This fails if creation never succeeded, where the value stays -1, and also if it needed so
    // few allocations that the loop tried hardly any failure points.
    EXPECT_GT(iSucceededAt, 20);
}

TEST_F(ContextLifeTest, ASurfaceFailureIsRetriedOnceAfterTheReclaimList) {
    // Only the first surface creation fails. The retry works, so the caller gets a context and the
    // one trace left is a single reclaim notice.
    Link().FailSurfaceCreationAt(1);
    GLContext* poContext = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_NE(poContext, nullptr);
    EXPECT_EQ(Link().ReclaimNotices(), 1u);
    tb::ICDDeleteContext(poContext);
    // Failing from the first, second or third surface onward leaves zero, one or two surfaces
    // already made, and creation has to give those back.
    for (MUINT32 uiNth : {1u, 2u, 3u}) {
        Link().FailSurfaceIdsFrom(uiNth);  // the retry fails too
        EXPECT_EQ(tb::ICDCreateContext(tb::kFormatDoubleD24S8), nullptr) << uiNth;
        // The notices add up over the test: one from the successful retry above, then one for each
        // refused creation, so 2, 3 and 4. A second retry would push the count higher.
        EXPECT_EQ(Link().ReclaimNotices(), 1u + uiNth);
        EXPECT_EQ(Link().LiveSurfaces(), 0u);
        EXPECT_EQ(WGLContextManager::Instance().Count(), 0u) << "the id is given back";
    }
    Link().FailSurfaceIdsFrom(0);
}

// Context B keeps a renderbuffer bound and attached while context A, on
// another thread, deletes it.
TEST_F(ContextLifeTest, ARenderbufferDeletedOnAnotherThreadIsDroppedOnTheOwnersThread) {
    GLContext* poA = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    GLContext* poB = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_TRUE(poB->ShareLists(poA));
    // The two threads meet twice. At the first meeting poB's framebuffer is complete and the
    // deletion may begin; at the second the deletion is done and its effects may be checked.
    std::barrier oStep(2);
    std::thread oOwner([&] {
        ASSERT_TRUE(tb::ICDMakeCurrent(poB, 16, 16));
        GLApiExec& e = poB->m_oExec;
        e.glBindRenderbufferEXT(glenum::RENDERBUFFER_EXT, 1);
        e.glRenderbufferStorageEXT(glenum::RENDERBUFFER_EXT, 0x8058, 16, 16);
        e.glBindFramebufferEXT(glenum::FRAMEBUFFER_EXT, 1);
        e.glFramebufferRenderbufferEXT(glenum::FRAMEBUFFER_EXT, glenum::COLOR_ATTACHMENT0_EXT, glenum::RENDERBUFFER_EXT,
                                       1);
        // Completeness is established before the deletion, so the different status read later can
        // only come from losing the attachment.
        EXPECT_EQ(e.glCheckFramebufferStatusEXT(glenum::FRAMEBUFFER_EXT), glenum::FRAMEBUFFER_COMPLETE_EXT);
        oStep.arrive_and_wait();
        // The other thread deletes meanwhile; this one keeps checking.
        for (int i = 0; i < 2000; ++i) e.Framebuffer().CheckComplete();
        // Without this second meeting the final checks could run before the deletion and still see
        // the renderbuffer attached.
        oStep.arrive_and_wait();
        EXPECT_EQ(e.glCheckFramebufferStatusEXT(glenum::FRAMEBUFFER_EXT), 0x8CD7u) << "detached";
        // The binding point is separate from the attachment, and both must be gone although no
        // command in poB ever named the deletion.
        EXPECT_EQ(e.Framebuffer().BoundRenderbuffer(), nullptr);
        e.glGetError();
        // Each thread unbinds its own context before it ends, so that the main thread can delete
        // both after the joins.
        tb::ICDMakeCurrent(nullptr, 0, 0);
    });
    std::thread oDeleter([&] {
        ASSERT_TRUE(tb::ICDMakeCurrent(poA, 16, 16));
        oStep.arrive_and_wait();
        const GLuint auiName[1] = {1};
        poA->m_oExec.glDeleteRenderbuffersEXT(1, auiName);
        // For the deleting context the name is free at once, even though poB had the object bound
        // and attached when the deletion began.
        EXPECT_FALSE(poA->m_oExec.glIsRenderbufferEXT(1));
        oStep.arrive_and_wait();
        tb::ICDMakeCurrent(nullptr, 0, 0);
    });
    oOwner.join();
    oDeleter.join();
    tb::ICDDeleteContext(poA);
    tb::ICDDeleteContext(poB);
    EXPECT_EQ(Link().LiveSurfaces(), 0u);
}

TEST_F(ContextLifeTest, FramebufferAndQueryObjectsUnderAllocationFailures) {
    GLContext* poContext = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_TRUE(tb::ICDMakeCurrent(poContext, 16, 16));
    GLApiExec& e = poContext->m_oExec;
    // The rations from 0 to 11 move the point of failure through the command sequence below. One
    // context serves all the rounds, so each has to leave it usable for the next.
    for (int n = 0; n < 12; ++n) {
        GLuint auiNames[4] = {};
        WithRation(n, [&] {
            e.glGenFramebuffersEXT(4, auiNames);
            e.glBindRenderbufferEXT(glenum::RENDERBUFFER_EXT, 9);
            e.glRenderbufferStorageEXT(glenum::RENDERBUFFER_EXT, 0x8058, 4, 4);
            // Name 7 lies outside the four names generated above, so this bind adds a fifth
            // framebuffer if it succeeds.
            e.glBindFramebufferEXT(glenum::FRAMEBUFFER_EXT, 7);
            e.glFramebufferRenderbufferEXT(glenum::FRAMEBUFFER_EXT, glenum::COLOR_ATTACHMENT0_EXT,
                                           glenum::RENDERBUFFER_EXT, 9);
            e.glCheckFramebufferStatusEXT(glenum::FRAMEBUFFER_EXT);
            // The array is reused and the framebuffer names are lost. That does no harm, as the
            // clean-up goes by number and not by these values.
            e.glGenQueries(4, auiNames);
            e.glBeginQuery(glenum::SAMPLES_PASSED, 12);
            e.glEndQuery(glenum::SAMPLES_PASSED);
        });
        const GLenum eError = e.glGetError();
        EXPECT_TRUE(eError == glenum::NO_ERROR || eError == glenum::OUT_OF_MEMORY) << n << " " << eError;
        // Whatever was made is whole: a name either has its object or is free.
        const MUINT32 uiFramebuffers = e.Framebuffer().Framebuffers()->Count();
        // 0 means that no framebuffer was made, 4 that only the generated ones were, and 5 that
        // framebuffer 7 came on top. A count of 1 to 3 would be a generation that stopped half
        // way.
        EXPECT_TRUE(uiFramebuffers == 0 || uiFramebuffers == 4 || uiFramebuffers == 5) << n;
        EXPECT_TRUE(e.Query().m_oTable.Count() == 0 || e.Query().m_oTable.Count() >= 4) << n;
        GLuint auiAll[16];
        // Names 0 to 15 cover all that a round can create, including 7, 9 and 12, along with many
        // that do not exist. The tables must be empty again, or the counts above would be wrong in
        // the next round.
        for (GLuint i = 0; i < 16; ++i) auiAll[i] = i;
        e.glBindFramebufferEXT(glenum::FRAMEBUFFER_EXT, 0);
        e.glDeleteFramebuffersEXT(16, auiAll);
        e.glDeleteRenderbuffersEXT(16, auiAll);
        e.glDeleteQueries(16, auiAll);
        // An error left by the clean-up would otherwise be read as the result of the next round.
        e.glGetError();
    }
    tb::ICDMakeCurrent(nullptr, 0, 0);
    tb::ICDDeleteContext(poContext);
    EXPECT_EQ(Link().LiveSurfaces(), 0u);
}

}  // namespace
}  // namespace ctxtest
