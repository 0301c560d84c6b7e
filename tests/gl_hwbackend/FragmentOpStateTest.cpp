// The fragment-operation states of the colour-buffer group as the render
// context receives them through the shadow: the worked values, the write
// masks per draw buffer, the alpha reference held in range, and the
// redundancy switch.
#include <functional>
#include <limits>

#include "Common/ICD/GL/swtnl/SwFragmentOps.h"
#include "HwBackEndSupport.h"

namespace hwtest {
namespace {

// A test changes the colour-buffer state, through GL entries or straight in the group, then calls
// Emit with the dirty bits it wants handled. In these tests bit 0 brings out the alpha, blend,
// dither and logic-operation states, bit 1 the blend colour, and bits 2 and 3 the write masks.
class FragmentOpStateTest : public BackEndTest {
protected:
    // The call list is emptied first, so afterwards it holds only what this one emission sent.
    void Emit(MUINT32 uiDirty) {
        calls.clear();
        EmitFragmentOpState(Emitter(), uiDirty);
    }
    DrawBufferState& Colors() { return Exec().DrawBuffer(); }
    void DrawBuffers(MUINT32 n) {
        const GLenum ae[4] = {glenum::FRONT_LEFT, glenum::BACK_LEFT, glenum::NONE, glenum::NONE};
        // Slots from n on are set back to none, so a smaller count leaves nothing behind from an
        // earlier, larger one. The table names two real buffers, so the useful counts are 0 to 2.
        for (MUINT32 i = 0; i < 4; ++i) Colors().windowDrawBuffers[i] = i < n ? ae[i] : glenum::NONE;
        Colors().windowDrawBufferCount = n;
    }
};

// The rows build on each other, as no change is undone: the last row only enables the logic
// operation and relies on the code set by the row before it. Rows can't be reordered freely.
TEST_F(FragmentOpStateTest, TheGroupsValuesReachTheRenderContext) {
    const GLfloat fNaN = std::numeric_limits<GLfloat>::quiet_NaN();
    struct Row {
        const char* what;
        std::function<void(GLApiExec&)> change;
        // Pairs of render state number and expected value. Rows with out-of-range or NaN
        // references write the field directly, since glAlphaFunc clamps what it stores.
        std::vector<std::pair<MUINT32, MUINT32>> states;
    };
    const Row rows[] = {
        {"glAlphaFunc(GL_GEQUAL, 0.5): 127.5 + 0.5 = 128",
         [](GLApiExec& x) { x.glAlphaFunc(0x206, 0.5f); },
         {{25, 7}, {24, 128}}},
        {"alpha reference 1 and 0", [](GLApiExec& x) { x.glAlphaFunc(0x201, 1.0f); }, {{25, 2}, {24, 255}}},
        {"alpha reference 0", [](GLApiExec& x) { x.glAlphaFunc(0x207, 0.0f); }, {{25, 8}, {24, 0}}},
        {"a stored reference above 1 is held at 1", [](GLApiExec& x) { x.DrawBuffer().alphaRef = 3.5f; }, {{24, 255}}},
        {"a stored reference below 0 is held at 0", [](GLApiExec& x) { x.DrawBuffer().alphaRef = -2.0f; }, {{24, 0}}},
        {"a stored NaN reference is 0", [&](GLApiExec& x) { x.DrawBuffer().alphaRef = fNaN; }, {{24, 0}}},
        {"a stray alpha function is always", [](GLApiExec& x) { x.DrawBuffer().alphaFunc = 0x1234; }, {{25, 8}}},
        {"alpha test and dither on",
         [](GLApiExec& x) {
             x.glEnable(0x0BC0);
             x.glEnable(0x0BD0);
         },
         {{15, 1}, {26, 1}}},
        {"glBlendEquation(GL_FUNC_REVERSE_SUBTRACT)",
         [](GLApiExec& x) { x.glBlendEquation(0x800B); },
         {{171, 3}, {209, 3}}},
        {"glBlendEquationSeparate(GL_MIN, GL_FUNC_SUBTRACT)",
         [](GLApiExec& x) { x.glBlendEquationSeparate(0x8007, 0x800A); },
         {{171, 4}, {209, 2}}},
        {"blending with separate factors",
         [](GLApiExec& x) {
             // The expected factors come from the translation functions themselves, so this row
             // checks which state each factor lands in, not the codes.
             x.glEnable(0x0BE2);
             x.glBlendFuncSeparate(0x0302, 0x0303, 1, 0);
         },
         {{27, 1},
          {19, SrcBlendFactorCode(0x0302)},
          {20, DstBlendFactorCode(0x0303)},
          {207, SrcBlendFactorCode(1)},
          {208, DstBlendFactorCode(0)}}},
        {"logic operation off: copy whatever the code", [](GLApiExec& x) { x.glLogicOp(0x1506); }, {{12, 13}}},
        {"logic operation on: its code", [](GLApiExec& x) { x.glEnable(0x0BF2); }, {{12, LogicOpCode(0x1506)}}},
    };
    for (const Row& r : rows) {
        r.change(Exec());
        Emit(0x1);
        // Values are read from the board, not from the call list, because a value equal to the
        // previous one need not be sent again.
        for (auto [n, v] : r.states) EXPECT_EQ(board.RenderState(n), v) << r.what << ": render state " << n;
    }
    EXPECT_EQ(Target().MisLockedCalls(), 0u);
}

// A mask adds 1 for red, 2 for green, 4 for blue and 8 for alpha, so {1, 0, 1, 1} gives 1 + 4 + 8
// = 13. Targets beyond the draw-buffer count get 0.
TEST_F(FragmentOpStateTest, WriteMasksFollowTheDrawBuffers) {
    struct Row {
        const char* what;
        MUINT8 mask[4];
        MUINT32 buffers;
        MUINT32 dirty;
        MUINT32 expected[4];
    } rows[] = {
        {"red, blue, alpha on two draw buffers", {1, 0, 1, 1}, 2, 0x8, {13, 13, 0, 0}},
        {"everything masked", {0, 0, 0, 0}, 2, 0x8, {0, 0, 0, 0}},
        {"one draw buffer, full mask", {1, 1, 1, 1}, 1, 0x8, {15, 0, 0, 0}},
        {"a draw-buffer change alone rewrites them", {1, 1, 0, 0}, 2, 0x4, {3, 3, 0, 0}},
    };
    for (const Row& r : rows) {
        Exec().glColorMask(r.mask[0], r.mask[1], r.mask[2], r.mask[3]);
        DrawBuffers(r.buffers);
        Emit(r.dirty);
        for (MUINT32 i = 0; i < 4; ++i)
            EXPECT_EQ(board.RenderState(fragop::kColorWriteMasks[i]), r.expected[i]) << r.what << ", target " << i;
    }
    // Without dirty bits 2 and 3 the masks are left alone.
    Exec().glColorMask(0, 0, 0, 1);
    // Had the new mask been sent, the state would read 8 for alpha alone; it keeps the 3 from the
    // last row.
    Emit(0x1);
    EXPECT_EQ(board.RenderState(168), 3u);
    DrawBuffers(1);
}

TEST_F(FragmentOpStateTest, UnchangedValuesAreSentOnlyWithTheSwitchOff) {
    Exec().glAlphaFunc(0x203, 0.25f);
    Exec().glBlendColor(0.25f, 0.5f, 0.75f, 1.0f);
    // All four bits are set so that every value is sent once and later emissions have something to
    // be compared with.
    Emit(0xF);
    EXPECT_FALSE(Sent(HwStateTarget::kRenderState).empty());
    EXPECT_EQ(Sent(HwStateTarget::kBlendColor).size(), 1u);
    // Unchanged: only the blend colour, which is not compared.
    Emit(0x2);
    EXPECT_TRUE(Sent(HwStateTarget::kRenderState).empty());
    EXPECT_EQ(Sent(HwStateTarget::kBlendColor).size(), 1u);
    Emit(0x1);
    EXPECT_TRUE(calls.empty());
    // The switch off: every state again (12 values without the masks).
    MUINT8& ucFilter = WGLContextManager::Instance().m_ucStateFilter;
    // The switch belongs to a process-wide object, so it is put back right after the emission;
    // left at 0, it would make later tests resend unchanged states.
    const MUINT8 ucBefore = ucFilter;
    ucFilter = 0;
    Emit(0x1);
    ucFilter = ucBefore;
    // The comparison covers the order as well as the set: a state sent earlier, later or twice
    // fails it.
    EXPECT_EQ(Sent(HwStateTarget::kRenderState),
              (std::vector<MUINT32>{15, 25, 24, 27, 19, 207, 20, 208, 171, 209, 26, 12}));
    EXPECT_EQ(Target().MisLockedCalls(), 0u);
    // No device lock may still be held once the emissions are over.
    EXPECT_EQ(DeviceLock::HeldDepth(), 0u);
}

}  // namespace
}  // namespace hwtest
