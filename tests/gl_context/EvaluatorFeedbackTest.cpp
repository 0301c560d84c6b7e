// Evaluators, render modes with feedback and selection, and occlusion queries.
#include <cmath>

#include "ContextTestSupport.h"
#include "core/mm/MmTagCounter.h"

namespace ctxtest {
namespace {

using EvaluatorTest = ContextTest;

TEST_F(EvaluatorTest, TheRatioTableRowSeven) {
    // Entry i is (8 - i) / i, the ratio of one binomial coefficient of degree 7 to the one before
    // it: 7/1, 6/2, 5/3 and so on to 1/7. Entry 0 is 1. Running products give 1, 7, 21, 35 and so
    // on.
    const GLfloat afRow7[8] = {1, 7, 3, 1.6666666f, 1, 0.6f, 0.33333334f, 0.14285715f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(kBernsteinRatios.rows[7][i], afRow7[i]) << i;
    // Degree 2 has coefficients only up to index 2, so the entry after them is 0.
    EXPECT_EQ(kBernsteinRatios.rows[2][3], 0.0f);
}

TEST_F(EvaluatorTest, MapChecks) {
    GLfloat afPoints[64] = {};
    Exec().glMap1f(0x0D97, 0, 1, 2, 4, afPoints);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE) << "stride below k";
    // The stride of 3 is good this time, which leaves the order of 9 as the reason for the
    // refusal.
    Exec().glMap1f(0x0D97, 0, 1, 3, 9, afPoints);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    // The domain, stride and order are wrong here too. INVALID_ENUM shows that the target is
    // judged before any of them.
    Exec().glMap1f(0x0D99, 0, 0, 0, 0, afPoints);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM) << "the target first";
    // The domain is empty in u here and in v in the next map. Either one is refused, while the
    // strides and orders are valid.
    Exec().glMap2f(0x0DB7, 0, 0, 3, 2, 0, 1, 6, 2, afPoints);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    Exec().glMap2f(0x0DB7, 0, 1, 3, 2, 1, 1, 6, 2, afPoints);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    // Both refused maps asked for an order of 2 in u. The initial 1 shows that nothing is stored
    // before all checks have passed.
    EXPECT_EQ(Exec().Evaluator().maps2[7].uorder, 1) << "a refused map is unchanged";
    Exec().glMapGrid1f(0, 0, 1);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    Exec().glMapGrid2f(4, 0, 1, 0, 0, 1);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    // The grid differs from the map domain here: u runs from 1 to 1 and v from 0 to 0, and both
    // are taken.
    Exec().glMapGrid2f(4, 1, 1, 2, 0, 0);
    EXPECT_EQ(Error(), glenum::NO_ERROR) << "equal grid bounds are accepted";
}

TEST_F(EvaluatorTest, Selectors) {
    EvaluatorState& oState = Exec().Evaluator();
    // The last hex digit of a target is its map index, so these two enable maps 7 and 8. With both
    // on, the higher index wins.
    Exec().glEnable(0x0D97);
    Exec().glEnable(0x0D98);
    EXPECT_EQ(oState.selectors1.vertex, 8u);
    // Turning off the winner has to bring back map 7, which is still enabled, and not clear the
    // selector.
    Exec().glDisable(0x0D98);
    EXPECT_EQ(oState.selectors1.vertex, 7u);
    Exec().glEnable(0x0D93);
    Exec().glEnable(0x0D95);
    EXPECT_EQ(oState.selectors1.texture, 5u);
    Exec().glDisable(0x0D95);
    EXPECT_EQ(oState.selectors1.texture, 3u);
    // Index 0 is a real map. An empty selector therefore needs a value of its own, kNoMap, and
    // cannot be shown as 0.
    Exec().glEnable(0x0D90);
    EXPECT_EQ(oState.selectors1.color, 0u);
}

TEST_F(EvaluatorTest, OneDimensionalEvaluation) {
    EvaluatorState& oState = Exec().Evaluator();
    const GLfloat afPoints[] = {0, 0, 0, 1, 2, 3, 4, 4, 4};
    Exec().glMap1f(0x0D97, 0, 1, 3, 3, afPoints);
    // The -1 values are markers: a disabled map must return 0 and leave the output alone.
    GLfloat af[3] = {-1, -1, -1};
    EXPECT_EQ(oState.maps1[7].Evaluate(af, 0.5f), 0u) << "disabled";
    EXPECT_EQ(af[0], -1.0f);
    Exec().glEnable(0x0D97);
    ASSERT_EQ(oState.maps1[7].Evaluate(af, 0.0f), 1u);
    EXPECT_EQ(Values(af, 3), (std::vector<GLfloat>{0, 0, 0}));
    oState.maps1[7].Evaluate(af, 1.0f);
    EXPECT_EQ(Values(af, 3), (std::vector<GLfloat>{4, 4, 4}));
    // At the middle of the domain the weights are 1/4, 2/4 and 1/4, so x is (0 + 2 * 1 + 4) / 4 =
    // 1.5. The values are exact in binary, which allows a plain comparison.
    oState.maps1[7].Evaluate(af, 0.5f);
    EXPECT_EQ(Values(af, 3), (std::vector<GLfloat>{1.5f, 2, 2.5f}));  // (P0 + 2 P1 + P2) / 4
    // An order-1 map is its control point everywhere.
    Exec().glEnable(0x0D90);
    GLfloat afColor[4];
    // The parameter 12.5 lies far outside the domain from 0 to 1, yet the answer is still the
    // initial white, because order 1 leaves nothing to interpolate.
    oState.maps1[0].Evaluate(afColor, 12.5f);
    EXPECT_EQ(Values(afColor, 4), (std::vector<GLfloat>{1, 1, 1, 1}));
}

TEST_F(EvaluatorTest, TwoDimensionalEvaluationAndNormals) {
    EvaluatorState& oState = Exec().Evaluator();
    // A bilinear patch in the z = 0 plane, x along u, y along v.
    const GLfloat afPatch[] = {0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 2, 0};
    // The strides of 6 in u and 3 in v mean that the patch lists both v points for u = 0 and then
    // both for u = 1. Swapping them would exchange x and y in the results.
    Exec().glMap2f(0x0DB7, 0, 1, 6, 2, 0, 1, 3, 2, afPatch);
    Exec().glEnable(0x0DB7);
    EvaluatorMap2& oMap = oState.maps2[7];
    GLfloat afPoint[3], afNormal[3];
    // Each side of the patch is 2 long, so u = 0.25 gives x = 0.5 and v = 0.5 gives y = 1.
    oMap.Evaluate(afPoint, 0.25f, 0.5f);
    EXPECT_EQ(Values(afPoint, 3), (std::vector<GLfloat>{0.5f, 1, 0}));
    oMap.EvaluateWithNormal(afPoint, afNormal, true, 0.25f, 0.5f);
    EXPECT_EQ(Values(afPoint, 3), (std::vector<GLfloat>{0.5f, 1, 0}));
    EXPECT_EQ(Values(afNormal, 3), (std::vector<GLfloat>{0, 0, 1}));
    // Without normalising, the result is the bare cross product of the tangents (2, 0, 0) and (0,
    // 2, 0), which is (0, 0, 4).
    oMap.EvaluateWithNormal(afPoint, afNormal, false, 0.25f, 0.5f);
    EXPECT_EQ(Values(afNormal, 3), (std::vector<GLfloat>{0, 0, 4})) << "not scaled by order or domain";
    // A degenerate patch: parallel tangents give the zero normal, normalised or not.
    const GLfloat afLine[] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2};
    // Both tangents are (1, 1, 1) here, so their cross product has length 0. Normalising must not
    // divide by it, or the result would be NaN instead of zero.
    Exec().glMap2f(0x0DB7, 0, 1, 6, 2, 0, 1, 3, 2, afLine);
    oMap.EvaluateWithNormal(afPoint, afNormal, true, 0.5f, 0.5f);
    EXPECT_EQ(Values(afNormal, 3), (std::vector<GLfloat>{0, 0, 0}));
}

TEST_F(EvaluatorTest, PushAndPopRestoreMapsAndSelectors) {
    const GLfloat afPoints[] = {1, 2, 3, 4, 5, 6};
    Exec().glPushAttrib(0x10000);
    // The order, the upper bound and the enable all move away from their initial values, so each
    // check after the pop can tell restored from untouched.
    Exec().glMap1f(0x0D97, 0, 2, 3, 2, afPoints);
    Exec().glEnable(0x0D97);
    Exec().glPopAttrib();
    const EvaluatorState& oState = Exec().Evaluator();
    EXPECT_EQ(oState.maps1[7].order, 1);
    EXPECT_EQ(oState.maps1[7].u2, 1.0f);
    EXPECT_EQ(oState.maps1[7].enabled, 0);
    // The selector follows from the enables. If the pop restored the flags alone, it would still
    // name map 7, which is off again.
    EXPECT_EQ(oState.selectors1.vertex, kNoMap);
}

// ---- Render mode, feedback and selection ---------------------------------------

using RenderModeTest = ContextTest;

// Only the position is filled in and all else stays zero, which is enough for the feedback formats
// used here.
FeedbackVertex Vertex(GLfloat x, GLfloat y, GLfloat z) {
    FeedbackVertex v{};
    v.values[0] = x;
    v.values[1] = y;
    v.values[2] = z;
    v.values[3] = 1;
    return v;
}

TEST_F(RenderModeTest, ModeChangesAndTheirCounts) {
    // No selection buffer has been given yet, so the change is refused and the mode remains
    // RENDER.
    EXPECT_EQ(Exec().glRenderMode(glenum::SELECT), 0);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    EXPECT_EQ(Exec().RenderMode().m_eRenderMode, glenum::RENDER);
    EXPECT_EQ(Exec().glRenderMode(0x1234), 0);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);

    GLfloat afBuffer[8];
    Exec().glFeedbackBuffer(8, 0x600, afBuffer);
    // The draw state is cleaned first, so that the dirty bit and the checking table seen below can
    // only come from the mode change.
    Validated();
    EXPECT_EQ(Exec().glRenderMode(glenum::FEEDBACK), 0);
    EXPECT_TRUE(Checking());
    EXPECT_TRUE(Exec().m_uiDirtyA & kDirtyRenderMode);
    Exec().glFeedbackBuffer(8, 0x600, afBuffer);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION) << "not while in feedback mode";
    Exec().Feedback().WriteTriangle(Vertex(1, 2, 0), Vertex(3, 4, 0), Vertex(5, 6, 0));  // 8 floats: fits
    // A triangle is a token, the vertex count 3 and three x, y pairs: 1 + 1 + 6 = 8 floats, the
    // exact size of the buffer. Format 0x600 leaves z out.
    EXPECT_EQ(Values(afBuffer, 8), (std::vector<GLfloat>{1795, 3, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Exec().glRenderMode(glenum::RENDER), 8);
    Exec().glRenderMode(glenum::FEEDBACK);
    Exec().Feedback().WriteLineReset(Vertex(1, 2, 0), Vertex(3, 4, 0));
    Exec().glPassThrough(5.0f);
    // Leaving feedback mode returns the floats written: 5 for the line (a token and two pairs) and
    // 2 for the pass-through. Entering the mode again has restarted at the front of the buffer.
    EXPECT_EQ(Exec().glRenderMode(glenum::RENDER), 7);
    EXPECT_EQ(Values(afBuffer, 7), (std::vector<GLfloat>{1799, 1, 2, 3, 4, 1792, 5}));
    Exec().glPassThrough(5.0f);
    EXPECT_EQ(Exec().Feedback().m_iCount, 0) << "nothing outside feedback mode";
}

TEST_F(RenderModeTest, FeedbackOverflowNeverWritesARecordInPart) {
    GLfloat afBuffer[16] = {};
    // With format 0x601 a point takes a token and x, y, z, so 4 floats against room for 3. The
    // buffer stays untouched, token included, and the overflow is reported as -1.
    Exec().glFeedbackBuffer(3, 0x601, afBuffer);
    Exec().glRenderMode(glenum::FEEDBACK);
    Exec().Feedback().WritePoint(Vertex(1, 1, 1));
    EXPECT_EQ(afBuffer[0], 0.0f);
    EXPECT_EQ(Exec().glRenderMode(glenum::RENDER), -1);
    Exec().glFeedbackBuffer(7, 0x600, afBuffer);
    Exec().glRenderMode(glenum::FEEDBACK);
    Exec().Feedback().WriteTriangle(Vertex(1, 2, 0), Vertex(3, 4, 0), Vertex(5, 6, 0));
    // Two floats would fit in the buffer by themselves, but once a record has been dropped the
    // pass ends with -1 whatever follows.
    Exec().glPassThrough(5.0f);
    EXPECT_EQ(Exec().glRenderMode(glenum::RENDER), -1) << "7 floats do not take an 8-float triangle";
    Exec().glFeedbackBuffer(-1, 0x600, afBuffer);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    Exec().glFeedbackBuffer(4, 0x605, afBuffer);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    // The mode change is accepted since the 7-float buffer is still in place after the two refused
    // calls. The earlier overflow does not carry over into this pass.
    Exec().glRenderMode(glenum::FEEDBACK);
    Exec().glPassThrough(5.0f);
    EXPECT_EQ(Values(afBuffer, 2), (std::vector<GLfloat>{1792, 5})) << "the previous buffer is kept";
}

TEST_F(RenderModeTest, SelectionHitsAndNameStack) {
    // Depths from 0 to 1 are scaled to the whole unsigned range. The ends matter most: 1.0 must
    // not wrap round to 0, and a negative depth is held at 0.
    EXPECT_EQ(HitDepth(0.5f), 0x80000000u);
    EXPECT_EQ(HitDepth(1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(HitDepth(0.0f), 0u);
    EXPECT_EQ(HitDepth(-0.5f), 0u);
    GLuint auiBuffer[16] = {};
    Exec().glPushName(1);
    EXPECT_EQ(Error(), glenum::NO_ERROR) << "name commands do nothing outside selection";
    Exec().glSelectBuffer(16, auiBuffer);
    Exec().glRenderMode(glenum::SELECT);
    // Loading replaces the top name, so it needs a stack that is not empty, and popping needs one
    // as well. Each has its own error.
    Exec().glLoadName(1);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    Exec().glPopName();
    EXPECT_EQ(Error(), glenum::STACK_UNDERFLOW);
    Exec().glPushName(7);
    // The two hits come with no change of names between them, so they merge into one record with
    // the smallest near depth, 0.5, and the largest far depth, 1.0.
    Exec().Selection().RecordHit(0.75f, 0.75f);
    Exec().Selection().RecordHit(0.5f, 1.0f);
    // The record has to carry the stack as it was when the hits happened, so it lists one name, 7,
    // and not 8.
    Exec().glPushName(8);  // writes the pending hit first
    EXPECT_EQ(Values(auiBuffer, 4), (std::vector<GLuint>{1, 0x80000000u, 0xFFFFFFFFu, 7}));
    // The stack already holds 7 and 8. After 62 more names it is full at 64, and the last push of
    // the loop is the one refused. None of these pushes writes a record, as no new hit is pending.
    for (int i = 0; i < 63; ++i) Exec().glPushName(i);
    EXPECT_EQ(Error(), glenum::STACK_OVERFLOW) << "the 65th name";
    EXPECT_EQ(Exec().glRenderMode(glenum::RENDER), 1);
    // A second pass starts at the buffer start again.
    Exec().glRenderMode(glenum::SELECT);
    // The earlier pass ended with a full stack. This push succeeds and the record lists 9 alone,
    // so entering selection mode must empty the stack.
    Exec().glPushName(9);
    Exec().Selection().RecordHit(0.0f, 0.0f);
    EXPECT_EQ(Exec().glRenderMode(glenum::RENDER), 1);
    EXPECT_EQ(Values(auiBuffer, 4), (std::vector<GLuint>{1, 0, 0, 9}));
}

TEST_F(RenderModeTest, ASelectionBufferTooSmallReportsMinusOne) {
    GLuint auiBuffer[8] = {};
    // The hit needs a count, two depths and three names, 6 entries in all, one more than there is
    // room for. Unlike feedback, selection writes what fits, and the sixth element stays 0.
    Exec().glSelectBuffer(5, auiBuffer);
    Exec().glRenderMode(glenum::SELECT);
    Exec().glPushName(1);
    Exec().glPushName(2);
    Exec().glPushName(3);
    Exec().Selection().RecordHit(0, 0);
    EXPECT_EQ(Exec().glRenderMode(glenum::RENDER), -1);
    EXPECT_EQ(Values(auiBuffer, 6), (std::vector<GLuint>{3, 0, 0, 1, 2, 0})) << "as much as fits";
}

// ---- Query objects -------------------------------------------------------------

using QueryTest = ContextTest;

TEST_F(QueryTest, NamesAreSmallestFreeAndAliveFromGeneration) {
    GLuint auiIds[3];
    Exec().glGenQueries(3, auiIds);
    EXPECT_EQ(Values(auiIds, 3), (std::vector<GLuint>{1, 2, 3}));
    EXPECT_TRUE(Exec().glIsQuery(1)) << "alive before it is ever begun";
    // Freeing name 2 leaves a gap between 1 and 3, and the next generation must fill it instead of
    // going on to 4.
    Exec().glDeleteQueries(1, &auiIds[1]);
    Exec().glGenQueries(1, auiIds);
    EXPECT_EQ(auiIds[0], 2u);
    EXPECT_FALSE(Exec().glIsQuery(0));
    Exec().glBeginQuery(glenum::SAMPLES_PASSED, 77);
    EXPECT_TRUE(Exec().glIsQuery(77)) << "begun without glGenQueries";
    // Query 77 is still active, and for that time generating, deleting and beginning another query
    // are all refused.
    Exec().glGenQueries(1, auiIds);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    Exec().glDeleteQueries(1, auiIds);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    Exec().glBeginQuery(glenum::SAMPLES_PASSED, 1);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    // The 5 is a marker. Asking for the result of the active query is an error, and yet the value
    // is overwritten with 0.
    GLint iValue = 5;
    Exec().glGetQueryObjectiv(77, glenum::QUERY_RESULT, &iValue);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    EXPECT_EQ(iValue, 0);
    Exec().glEndQuery(glenum::SAMPLES_PASSED);
    // The first end closes query 77. The second finds none active and is the one that raises the
    // error.
    Exec().glEndQuery(glenum::SAMPLES_PASSED);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    Exec().glGetQueryObjectiv(3, glenum::QUERY_RESULT_AVAILABLE, &iValue);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION) << "generated, never ended";
    Exec().glBeginQuery(glenum::SAMPLES_PASSED, 0);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    Exec().glBeginQuery(0x8915, 4);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
}

TEST_F(QueryTest, GetQueryiv) {
    GLint iValue = 5;
    Exec().glGetQueryiv(0x8915, glenum::CURRENT_QUERY, &iValue);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    EXPECT_EQ(iValue, 0) << "a wrong target writes 0";
    iValue = 5;
    Exec().glGetQueryiv(glenum::SAMPLES_PASSED, 0x1234, &iValue);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    EXPECT_EQ(iValue, 5) << "a wrong pname writes nothing";
    Exec().glGetQueryiv(glenum::SAMPLES_PASSED, glenum::QUERY_COUNTER_BITS, &iValue);
    EXPECT_EQ(iValue, 32);
    // The bind by name alone creates query 6, and CURRENT_QUERY reports that name for as long as
    // the query is active.
    Exec().glBeginQuery(glenum::SAMPLES_PASSED, 6);
    Exec().glGetQueryiv(glenum::SAMPLES_PASSED, glenum::CURRENT_QUERY, &iValue);
    EXPECT_EQ(iValue, 6);
    Exec().glEndQuery(glenum::SAMPLES_PASSED);
}

TEST_F(QueryTest, ResultsComeFromTheDeviceFlush) {
    Link().ScriptSamples(1234);
    Exec().glBeginQuery(glenum::SAMPLES_PASSED, 1);
    Exec().glEndQuery(glenum::SAMPLES_PASSED);
    // The first begin creates the hardware query, so one begin and end pair makes three device
    // calls, all on the same handle.
    ASSERT_EQ(Link().QueryCalls().size(), 3u);
    const MUINT32 uiHandle = Link().QueryCalls()[0].second;
    EXPECT_EQ(Link().QueryCalls(),
              (std::vector<std::pair<char, MUINT32>>{{'C', uiHandle}, {'B', uiHandle}, {'E', uiHandle}}));
    EXPECT_TRUE(Exec().Query().HasWaiting());
    GLint iValue = -1;
    // The first question is answered before the flush it causes, so it says 0. The second one
    // finds the result that this flush brought in, and the query is then no longer waiting.
    Exec().glGetQueryObjectiv(1, glenum::QUERY_RESULT_AVAILABLE, &iValue);
    EXPECT_EQ(iValue, 0) << "the flush that answers comes after";
    Exec().glGetQueryObjectiv(1, glenum::QUERY_RESULT_AVAILABLE, &iValue);
    EXPECT_EQ(iValue, 1);
    EXPECT_FALSE(Exec().Query().HasWaiting());
    Exec().glGetQueryObjectiv(1, glenum::QUERY_RESULT, &iValue);
    EXPECT_EQ(iValue, 1234);
    // Begun again: the same hardware query, a new result.
    Link().ScriptSamples(5);
    Exec().glBeginQuery(glenum::SAMPLES_PASSED, 1);
    Exec().glEndQuery(glenum::SAMPLES_PASSED);
    // Here the result is asked for directly, with no look at its availability first, so the call
    // itself has to wait until the new count is there. The old 1234 must not come back.
    Exec().glGetQueryObjectiv(1, glenum::QUERY_RESULT, &iValue);
    EXPECT_EQ(iValue, 5);
    // The temporary vector lives until the end of the full statement, so the pointer stays valid
    // during the call.
    Exec().glDeleteQueries(1, std::vector<GLuint>{1}.data());
    EXPECT_EQ(Link().QueryCalls().back(), (std::pair<char, MUINT32>{'D', uiHandle}));
    EXPECT_EQ(Exec().Query().m_oHandles.Count(), 0u);
}

TEST_F(QueryTest, AResultThatNeverComesEndsTheWaitWithZero) {
    // The limit is static and so outlives this test's context. It is saved and put back to keep
    // the small value from reaching the tests that follow.
    const MUINT32 uiSaved = QueryState::s_uiMaxResultWaits;
    QueryState::s_uiMaxResultWaits = 8;
    Link().HoldFinishedQueries(true);
    Exec().glBeginQuery(glenum::SAMPLES_PASSED, 1);
    Exec().glEndQuery(glenum::SAMPLES_PASSED);
    // Starting from -1 tells a 0 that was written from a value never touched. The device holds the
    // result back, so only the limit of 8 waits can end this call.
    GLint iValue = -1;
    Exec().glGetQueryObjectiv(1, glenum::QUERY_RESULT, &iValue);
    EXPECT_EQ(iValue, 0);
    QueryState::s_uiMaxResultWaits = uiSaved;
    Link().HoldFinishedQueries(false);
}

TEST_F(QueryTest, ForcedMultisampleMultipliesOnlyWithSamples) {
    Link().ScriptSamples(10);
    // The setting is on in both rounds and only the sample buffers change. With 0 the count of 10
    // passes unchanged, with 1 it is multiplied by 8 to 80.
    Exec().Multisample().m_ucForcedMultisample = 1;
    for (MUINT8 ucSampleBuffers : {0, 1}) {
        Exec().Multisample().SetSampleBuffers(ucSampleBuffers);
        Exec().glBeginQuery(glenum::SAMPLES_PASSED, 1);
        Exec().glEndQuery(glenum::SAMPLES_PASSED);
        GLint iValue = -1;
        Exec().glGetQueryObjectiv(1, glenum::QUERY_RESULT, &iValue);
        EXPECT_EQ(iValue, ucSampleBuffers ? 80 : 10) << "0 samples leave the count alone";
    }
}

}  // namespace
}  // namespace ctxtest
