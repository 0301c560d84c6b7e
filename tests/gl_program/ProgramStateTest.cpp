// The per-context program state on its own: which program runs each stage
// when GLSL and assembly programs are bound together, bindings per program,
// and the constant pool's rewind.
#include "Common/ICD/GL/Program/GLSLProgramState.h"
#include "ProgramFixture.h"

namespace {

// Binds hand-made programs to a fresh GLSLProgramState and checks what each stage then runs. Made
// registers a program in the state's own object table and marks it linked without compiling
// anything. The tests bind it to one of three targets and read the effective vertex and fragment
// programs, the binding records and the update queues. Refused binds are seen through m_oErrors,
// which the state receives when it is built. The state is made after the base SetUp and deleted
// before the base TearDown, so it lives entirely inside the fixture.
class ProgramStateTest : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        m_poState = new GLSLProgramState(nullptr, &m_oErrors);
        ASSERT_TRUE(m_poState->Allocated());
    }
    void TearDown() override {
        delete m_poState;
        ProgramFixture::TearDown();
    }
    // A linked program of the given stages (its object lives in the state's tables).
    GLSLProgramObject* Made(bool bVertex, bool bFragment) {
        // The stage flags and the link status are written directly, so a test picks the stages
        // without shader text. The object is registered before it is initialised, and the link
        // status of 1 is what lets BindProgram accept it.
        auto* po = MNew<GLSLProgramObject>();
        m_poState->ObjectTable()->Register(po, kGlslObjectKind);
        po->InitForShareGroup(nullptr);
        po->m_ucHasVertex = bVertex;
        po->m_ucHasFragment = bFragment;
        po->m_ucLinkStatus = 1;
        return po;
    }
    GLSLProgramState* m_poState = nullptr;
};

TEST_F(ProgramStateTest, GlslProgramReplacesAssemblyProgramsStageByStage) {
    GLSLProgramState& s = *m_poState;
    GLSLProgramObject* poArbVertex = Made(true, false);
    GLSLProgramObject* poArbFragment = Made(false, true);
    GLSLProgramObject* poBoth = Made(true, true);
    GLSLProgramObject* poFragmentOnly = Made(false, true);
    s.BindProgram(GLSLProgramState::kVertexProgram, poArbVertex);
    s.BindProgram(GLSLProgramState::kFragmentProgram, poArbFragment);
    struct Row {
        GLSLProgramObject* glsl;
        GLSLProgramObject* vertex;
        GLSLProgramObject* fragment;
    };
    // The rows build on each other, while both assembly programs stay bound throughout. Unbinding
    // the GLSL program in the second row brings both back. The third row's program has no vertex
    // stage, so that stage keeps poArbVertex while the fragment stage moves over.
    const Row kRows[] = {
        {poBoth, poBoth, poBoth}, {nullptr, poArbVertex, poArbFragment}, {poFragmentOnly, poArbVertex, poFragmentOnly}};
    for (const Row& r : kRows) {
        s.BindProgram(GLSLProgramState::kProgramObject, r.glsl);
        EXPECT_EQ(s.EffectiveVertexProgram(), r.vertex);
        EXPECT_EQ(s.EffectiveFragmentProgram(), r.fragment);
        EXPECT_EQ(s.ProgramForTarget(GLSLProgramState::kProgramObject), r.glsl);
    }
    // The current GLSL program is still poFragmentOnly, which leaves the vertex stage to the
    // assembly slot. With that slot empty there is neither a program nor a binding for the stage.
    s.BindProgram(GLSLProgramState::kVertexProgram, nullptr);
    EXPECT_EQ(s.EffectiveVertexProgram(), nullptr);
    EXPECT_EQ(s.GetVertexBinding(), nullptr);
    // One binding per program, made on first use; the effective slots find them.
    ProgramBinding* poBinding = s.GetFragmentBinding();
    ASSERT_NE(poBinding, nullptr);
    EXPECT_EQ(s.FindBinding(poFragmentOnly->Handle()), poBinding);
    // One record each for poArbVertex, poArbFragment, poBoth and poFragmentOnly. Binding null adds
    // none, and programs that are no longer bound keep theirs.
    EXPECT_EQ(s.BindingCount(), 4u);
    EXPECT_EQ(s.ProgramForTarget(0x1234), nullptr);
    s.BindProgram(0x1234, poBoth);  // no such target: nothing
    EXPECT_EQ(s.CurrentProgram(), poFragmentOnly);
    EXPECT_FALSE(m_oErrors.pending);
}

TEST_F(ProgramStateTest, UnlinkedProgramIsRefusedAndNothingChanges) {
    GLSLProgramState& s = *m_poState;
    GLSLProgramObject* poGood = Made(true, true);
    GLSLProgramObject* poBad = Made(true, true);
    poBad->m_ucLinkStatus = 0;
    s.BindProgram(GLSLProgramState::kProgramObject, poGood);
    s.BindProgram(GLSLProgramState::kProgramObject, poBad);
    EXPECT_EQ(m_oErrors.Take(), glenum::INVALID_OPERATION);
    EXPECT_EQ(s.CurrentProgram(), poGood);
    // The single record is poGood's: the link status is refused before a record for poBad is
    // added.
    EXPECT_EQ(s.BindingCount(), 1u);
}

TEST_F(ProgramStateTest, LeavingProgramsDropTheirQueuedUpdates) {
    GLSLProgramState& s = *m_poState;
    GLSLProgramObject* poA = Made(true, true);
    GLSLProgramObject* poB = Made(true, true);
    s.BindProgram(GLSLProgramState::kProgramObject, poA);
    const float af[4] = {};
    // The values are irrelevant here; the entries just make both queues non-empty, so that the
    // switch to poB has something to drop.
    poA->VertexUpdates().Append({0, 1, af});
    poA->FragmentUpdates().Append({0, 1, af});
    s.BindProgram(GLSLProgramState::kProgramObject, poB);
    EXPECT_TRUE(poA->VertexUpdates().IsEmpty());
    EXPECT_TRUE(poA->FragmentUpdates().IsEmpty());
}

TEST_F(ProgramStateTest, ConstantPoolRewindsOnlyWhenNothingWaits) {
    GLSLProgramState& s = *m_poState;
    GLSLProgramObject* po = Made(true, true);
    s.BindProgram(GLSLProgramState::kProgramObject, po);
    float* pf = s.AllocConstants(10);
    // The queued update points into the pool. Rewinding now would let the next allocation
    // overwrite constants that are still waiting, so the first ResetConstantPool leaves all 10 in
    // use.
    po->VertexUpdates().Append({0, 10, pf});
    s.ResetConstantPool();
    EXPECT_EQ(s.ConstantPool().Used(), 10u);
    po->VertexUpdates().Clear();
    s.ResetConstantPool();
    EXPECT_EQ(s.ConstantPool().Used(), 0u);
    // Getting the first address again shows that the pool went back to its start and reuses the
    // same memory.
    EXPECT_EQ(s.AllocConstants(1), pf);
}

// A bind whose program record cannot be made records GL_OUT_OF_MEMORY and
// leaves every stage with the program it had.
TEST_F(ProgramStateTest, ABindWithoutMemoryRecordsItAndChangesNothing) {
    GLSLProgramState& s = *m_poState;
    GLSLProgramObject* poOld = Made(true, true);
    GLSLProgramObject* poNew = Made(true, true);
    s.BindProgram(GLSLProgramState::kProgramObject, poOld);
    ASSERT_FALSE(m_oErrors.pending);
    IAllocator* poReal = g_poAllocator;
    IAllocator oNone;  // hands out nothing
    // The swap surrounds just the second bind: both programs and poOld's record exist by then. The
    // real allocator returns before the checks, so a failing check cannot leave the empty one in
    // place.
    g_poAllocator = &oNone;
    s.BindProgram(GLSLProgramState::kProgramObject, poNew);
    g_poAllocator = poReal;
    EXPECT_EQ(m_oErrors.Take(), glenum::OUT_OF_MEMORY);
    EXPECT_EQ(s.CurrentProgram(), poOld);
    EXPECT_EQ(s.EffectiveVertexProgram(), poOld);
    EXPECT_EQ(s.EffectiveFragmentProgram(), poOld);
    // The failed bind leaves no half-made record behind, which is also why the retry below can
    // start afresh.
    EXPECT_EQ(s.BindingCount(), 1u);
    // With memory again the same bind goes through.
    s.BindProgram(GLSLProgramState::kProgramObject, poNew);
    EXPECT_FALSE(m_oErrors.pending);
    EXPECT_EQ(s.CurrentProgram(), poNew);
}

}  // namespace
