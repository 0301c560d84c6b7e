// The sinks beside the immediate-mode one: the null sink of threads without
// a context, the sink that refuses attributes during a vendor fragment-shader
// definition, and which sink each thread reaches; the record operations the
// immediate-mode machinery uses (the hardware state shadow).
#include <atomic>

#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"
#include "ImmediateSupport.h"

namespace gltest {
namespace {

// Every attribute command once, through the entry points.
void IssueEveryKind() {
    GLEntry::glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
    GLEntry::glColor3ub(1, 2, 3);
    GLEntry::glNormal3d(0.1, 0.2, 0.3);
    GLEntry::glSecondaryColor3ub(4, 5, 6);
    GLEntry::glSecondaryColor3d(0.1, 0.2, 0.3);
    GLEntry::glFogCoordf(3);
    GLEntry::glFogCoordd(4);
    GLEntry::glIndexi(9);
    GLEntry::glEdgeFlag(0);
    GLEntry::glTexCoord2s(1, 2);
    GLEntry::glTexCoord4s(1, 2, 3, 4);
    const GLdouble adCoord[4] = {1, 2, 3, 4};
    // Two of these targets are deliberately odd: 0x1234 names no texture unit and the SGIS range
    // has its own base. A live sink takes them as units 0 and 2, so with the plain targets the
    // calls reach units 0, 7, 0 and 2.
    for (GLenum eTarget : {glenum::TEXTURE0, glenum::TEXTURE0 + 7, 0x1234u, glenum::TEXTURE0_SGIS + 2})
        GLEntry::glMultiTexCoord4dv(eTarget, adCoord);
    GLEntry::glMultiTexCoord2f(glenum::TEXTURE0 + 3, 1, 2);
    GLEntry::glVertexAttrib4f(3, 1, 2, 3, 4);
    GLEntry::glVertexAttrib4Nub(15, 1, 2, 3, 4);
}

const GLfloat adFour[4] = {1, 2, 3, 4};
const GLfloat adFourF[3] = {1, 0, 0};

class SinkKindsTest : public ImmediateTest {};

TEST_F(SinkKindsTest, WithoutAContextEveryAttributeCommandIsHarmless) {
    // A copy by value, not a reference, so the byte comparison further down has something
    // independent to compare with.
    const CurrentAttribRecord oBefore = Current();
    Context().Release();
    EXPECT_EQ(ThreadAttribSink(), &NullAttribSink);
    IssueEveryKind();
    // The context must be current again before its attributes and its error can be read back.
    ASSERT_TRUE(Context().MakeCurrent());
    EXPECT_EQ(memcmp(&Current(), &oBefore, sizeof oBefore), 0);
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
    // A live sink sets this field to 1 on glEdgeFlag(0), which IssueEveryKind() issues. Still 0
    // here means that the call never reached the context.
    EXPECT_EQ(Exec().m_ucEdgeFlagUsed, 0);
}

TEST_F(SinkKindsTest, AThreadThatNeverBoundARecordReachesTheNullSink) {
    const CurrentAttribRecord oBefore = Current();
    // The fixture's context stays current on the test's own thread meanwhile, so anything the new
    // thread leaked would show in Current().
    OnNewThread([] {
        EXPECT_EQ(ThreadBoundRecord(), nullptr);
        EXPECT_EQ(ThreadAttribSink(), &NullAttribSink);
        IssueEveryKind();
        GLEntry::glBegin(glenum::TRIANGLES);
        GLEntry::glVertex3f(1, 2, 3);
        GLEntry::glEnd();
    });
    EXPECT_EQ(memcmp(&Current(), &oBefore, sizeof oBefore), 0);
}

TEST_F(SinkKindsTest, TwoContextsOnTwoThreadsStayApart) {
    TestContext oOther;
    std::atomic<int> step{0};
    std::thread oThread([&] {
        // A failed ASSERT in a lambda leaves only the lambda. The step counter would then stay 0,
        // and the check after the join reports it.
        ASSERT_TRUE(oOther.MakeCurrent());
        for (int i = 0; i < 2000; ++i) {
            GLEntry::glColor4f(0, 0, 1, 0.25f);
            GLEntry::glMultiTexCoord3f(glenum::TEXTURE0 + 5, 7, 7, 7);
        }
        step = 1;
        oOther.Release();
    });
    // Both loops may overlap in time. They use different colours and different units (5 there, 0
    // here), so a store into the wrong context leaves a value that neither loop should have
    // produced.
    for (int i = 0; i < 2000; ++i) {
        GLEntry::glColor3f(1, 0, 0);
        GLEntry::glTexCoord2f(1, 1);
    }
    // The join orders the other thread's plain stores before the reads below. Without it, looking
    // into oOther here would be a data race.
    oThread.join();
    EXPECT_EQ(step.load(), 1);
    EXPECT_EQ(ColorBits(), Bits({1, 0, 0, 1}));
    EXPECT_EQ(TexBits(5), Bits({0, 0, 0, 1}));
    // This thread sent three-component colours only. The other thread's alpha of 0.25 would have
    // widened the mode had it reached this sink.
    EXPECT_EQ(Sink().ColorModeInstalled(), kColorModeRgb);
    const CurrentAttribRecord& o = *oOther->m_oAttribSink.CurrentAttributes();
    EXPECT_EQ(Bits(o.color, 4), Bits({0, 0, 1, 0.25f}));
    EXPECT_EQ(Bits(o.texCoords[5], 4), Bits({7, 7, 7, 1}));
    EXPECT_EQ(Bits(o.texCoords[0], 4), Bits({0, 0, 0, 1}));
}

TEST_F(SinkKindsTest, DuringAFragmentShaderDefinitionEveryAttributeIsRefused) {
    GLContext* poContext = m_poContext->Get();
    // Gives the snapshot a colour that is neither the default nor the red sent below, so both a
    // reset and an accepted command would be noticed.
    GLEntry::glColor3f(0.5f, 0.5f, 0.5f);
    const CurrentAttribRecord oBefore = Current();
    // Push installs the refusing sink in the thread's record until the matching PopAttribSink().
    PushAttribSink(Record(), &poContext->m_oExec, Device()->GetInvalidOperationDrawTable(),
                   &poContext->m_oInvalidOperationSink);
    EXPECT_EQ(ThreadAttribSink(), &poContext->m_oInvalidOperationSink);
    GLEntry::glColor3f(1, 0, 0);
    EXPECT_EQ(Exec().m_oErrorRecord.code, glenum::INVALID_OPERATION);
    IssueEveryKind();
    // IssueEveryKind() reaches only units 0, 2, 3 and 7, so this loop adds the rest.
    for (GLenum u = 0; u < 8; ++u) GLEntry::glMultiTexCoord2f(glenum::TEXTURE0 + u, 1, 1);
    GLEntry::glVertexAttrib4fv(2, adFour);
    PopAttribSink(Record());
    EXPECT_EQ(memcmp(&Current(), &oBefore, sizeof oBefore), 0);
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_OPERATION) << "one error from the first refusal";
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
    GLEntry::glColor3f(1, 0, 0);
    EXPECT_EQ(ColorBits(), Bits({1, 0, 0, 1})) << "accepted again after the definition";
}

TEST_F(SinkKindsTest, APendingErrorStaysWhileAttributesAreRefused) {
    GLContext* poContext = m_poContext->Get();
    // Puts an error in place before the sink is pushed. The refusals that follow would record
    // INVALID_OPERATION, but the first error has to stay until glGetError() reads and clears it.
    Exec().m_oErrorRecord.Record(glenum::INVALID_ENUM);
    PushAttribSink(Record(), &poContext->m_oExec, Device()->GetInvalidOperationDrawTable(),
                   &poContext->m_oInvalidOperationSink);
    IssueEveryKind();
    PopAttribSink(Record());
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_ENUM);
    // A later definition records again once the error was read.
    PushAttribSink(Record(), &poContext->m_oExec, Device()->GetInvalidOperationDrawTable(),
                   &poContext->m_oInvalidOperationSink);
    GLEntry::glNormal3fv(adFourF);
    PopAttribSink(Record());
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_OPERATION);
}

TEST_F(SinkKindsTest, ARefusingSinkSurvivesReleaseAndMakeCurrent) {
    GLContext* poContext = m_poContext->Get();
    PushAttribSink(Record(), &poContext->m_oExec, Device()->GetInvalidOperationDrawTable(),
                   &poContext->m_oInvalidOperationSink);
    // Released with the push still open: the context has to remember the refusing sink, not its
    // immediate-mode one.
    Context().Release();
    EXPECT_EQ(ThreadAttribSink(), &NullAttribSink);
    ASSERT_TRUE(Context().MakeCurrent());
    EXPECT_EQ(ThreadAttribSink(), &poContext->m_oInvalidOperationSink) << "the sink the context had at release";
    GLEntry::glFogCoordd(1);
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_OPERATION);
    // The pop still finds the immediate-mode sink, so the state of the push outlived the release
    // as well.
    PopAttribSink(Record());
    EXPECT_EQ(ThreadAttribSink(), &Sink());
}

TEST_F(SinkKindsTest, BindingAStateShadowFlushesAndLocksOnlyForANewShadow) {
    HwStateShadow oShadow(Device());
    oShadow.m_uiHardwareContextId = 7;
    ClearNeighbourCalls();
    BindHwStateShadow(Record(), &oShadow);
    EXPECT_EQ(Record()->hwShadow, &oShadow);
    // Comparing whole vectors fixes the order as well as the calls: the flush comes first, then
    // the binding of the shadow context.
    const std::vector<NeighbourCall> expected = {NeighbourCall::PathFlush, NeighbourCall::BindShadowContext};
    // The live table is the front (nothing drawn yet) or the path; either flushes the path.
    EXPECT_EQ(NeighbourCalls(), expected);
    // Whatever lock the binding took has been given back by the time it returns.
    EXPECT_EQ(DeviceLock::HeldDepth(), 0u);
    ClearNeighbourCalls();
    BindHwStateShadow(Record(), &oShadow);
    EXPECT_EQ(NeighbourCalls(), std::vector<NeighbourCall>{}) << "already bound: no flush, no lock";
}

}  // namespace
}  // namespace gltest
