// Assembly programs through their context state: names in the share group's
// table, binding and deletion, environment and local parameters reaching the
// uniforms of the translated program, the program queries and limits, and
// loading program text through the translator, the compiler and the link.
#include <cstring>
#include <map>
#include <string>

#include "Common/ICD/GL/Program/ArbProgram.h"
#include "gl_program/ProgramFixture.h"
#include "tests/RationedAllocator.h"

namespace {

constexpr GLenum kVP = arbprog::kVertexTarget, kFP = arbprog::kFragmentTarget;
constexpr GLenum kAscii = arbprog::kFormatAscii;

// A context as the programs see it: the share group's tables, the constant
// pool, the link into the model shader store, and what was marked.
class TestHost : public ArbProgramHost {
public:
    // The host borrows all four pointers and frees none of them, so the tables, pool, store and
    // error record must outlive it.
    TestHost(SharedObjectNameTable* poNames, ProgramConstantPool* poPool, ModelShaderStore* poStore,
             GLErrorRecord* poErrors)
        : m_poNames(poNames), m_poPool(poPool), m_poStore(poStore), m_poErrors(poErrors) {}
    SharedObjectNameTable* Names() override { return m_poNames; }
    ProgramConstantPool* Pool() override { return m_poPool; }
    // The link calls back through plain function pointers, which cannot capture. The host
    // therefore travels in the state field as a void pointer, and both lambdas cast it back to
    // TestHost.
    void FillLinkContext(GLSLLinkContext& o) override {
        o.state = this;
        o.link = m_poStore;
        o.errors = m_poErrors;
        // Uses find rather than operator[], so asking for a handle that has no record answers null
        // and leaves the map as it was.
        o.findBinding = [](void* pv, MUINT32 h) -> ProgramBinding* {
            auto& m = static_cast<TestHost*>(pv)->bindings;
            auto it = m.find(h);
            return it != m.end() ? &it->second : nullptr;
        };
        // operator[] returns the record already under the handle or makes a value-initialised one.
        // Map nodes do not move, so the returned pointer stays good while records for other
        // programs are added.
        o.createBinding = [](void* pv, GLSLProgramObject* p) -> ProgramBinding* {
            return &static_cast<TestHost*>(pv)->bindings[p->Handle()];
        };
    }
    // The comparison serves as the index: 1 for the fragment target and 0 for anything else, so an
    // invalid target would land in the vertex slot. EffectiveProgram uses the same order.
    void SetActiveProgram(GLenum e, GLSLProgramObject* po) override { active[e == kFP] = po; }
    GLSLProgramObject* ActiveProgram(GLenum e) override { return active[e == kFP]; }
    // No shading-language program takes part in this suite, so the effective program is simply the
    // one active for the target.
    GLSLProgramObject* EffectiveProgram(bool bVertex) override { return active[bVertex ? 0 : 1]; }
    // This counter and the one below only ever rise, so a test compares against zero or against a
    // count it took earlier.
    void CodeChanged() override { codeChanges += 1; }
    void ValueChanged() override { valueChanges += 1; }
    // There is no context here to read tracked state from, and the two stamp calls below do
    // nothing. The suite therefore checks which state a program binds, not the values a draw would
    // send for it.
    GLApiExec* TrackedStateSource() override { return nullptr; }
    void UploadStamps(ArbProgram&, MUINT32 (&)[kUploadGroupCount], MUINT32 (&)[kUploadGroupCount]) override {}
    void CommitStamps(ArbProgram&) override {}

    std::map<MUINT32, ProgramBinding> bindings;
    // Slot 0 is the vertex target and slot 1 the fragment target; null means that no assembly
    // program is active there.
    GLSLProgramObject* active[2] = {};
    int codeChanges = 0, valueChanges = 0;

private:
    SharedObjectNameTable* m_poNames;
    ProgramConstantPool* m_poPool;
    ModelShaderStore* m_poStore;
    GLErrorRecord* m_poErrors;
};

// Puts one ArbProgramState on top of the base fixture's tables, pool and store. State, host and
// link share one error record, so a single Error() call sees a failure from any of them.
class ArbProgramTest : public ProgramFixture {
protected:
    // The order matters: the host takes addresses of objects the base SetUp makes, and Init needs
    // the finished host. The optionals allow both to be built this late.
    void SetUp() override {
        ProgramFixture::SetUp();
        m_oHost.emplace(&*m_oTables, &*m_oPool, &m_oStore, &m_oErrors);
        m_oState.emplace(&m_oErrors);
        ASSERT_TRUE(m_oState->Init(&*m_oHost));
    }
    // Runs in the reverse order of SetUp: the state was initialised with the host, and the host
    // points into the base fixture's tables and pool, so each goes before what it refers to.
    void TearDown() override {
        m_oState.reset();
        m_oHost.reset();
        ProgramFixture::TearDown();
    }
    // Reading the error also clears it, so a second call straight after answers 0 unless something
    // new was recorded.
    GLenum Error() { return m_oErrors.Take(); }
    // Passes the true length. Tests of length 0, a short length or a wrong format call
    // LoadProgramString themselves.
    void Load(GLenum eTarget, const std::string& sText) {
        m_oState->LoadProgramString(eTarget, kAscii, GLsizei(sText.size()), sText.c_str());
    }
    GLint Query(GLenum eTarget, GLenum ePname) {
        // -77 is an answer no query here gives, so finding it afterwards shows that a refused
        // query wrote nothing.
        GLint i = -77;
        m_oState->GetProgramiv(eTarget, ePname, &i);
        return i;
    }
    // The reference is to whichever program is current at the time of the call; a later bind or
    // deletion can make another one current, so it is fetched anew for each use.
    ArbProgram& Current(GLenum e) { return *m_oState->Current(e); }
    // The value of a uniform of the current program.
    std::array<GLfloat, 4> Uniform(GLenum e, const char* pszName) {
        // The -9 filler matches no value the tests set, so a read that writes nothing fails the
        // comparison instead of passing by chance.
        std::array<GLfloat, 4> a{-9, -9, -9, -9};
        Current(e).GetUniformfv(Current(e).GetUniformLocation(pszName), a.data(), &m_oErrors);
        return a;
    }
    // Asks the share group's table, not the state, so it is true only when an object stands under
    // the name; a name that was merely generated gives false.
    bool IsProgram(GLuint ui) { return m_oTables->Find(kArbProgramKind, ui) != nullptr; }

    std::optional<TestHost> m_oHost;
    std::optional<ArbProgramState> m_oState;
};

// The two parameters have different indices, 3 and 5, so mixing up the environment and local sets
// would show. Only ADD and MOV count as instructions; the PARAM lines do not.
const std::string kVertexText =
    "!!ARBvp1.0\n"
    "PARAM e = program.env[3];\n"
    "PARAM l = program.local[5];\n"
    "ADD result.position, vertex.position, e;\n"
    "MOV result.color, l;\n"
    "END\n";
const std::string kFragmentText = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";

TEST_F(ArbProgramTest, FreshStateAnswersTheDefaults) {
    for (GLenum e : {kVP, kFP}) {
        EXPECT_EQ(Query(e, 0x8677), 0);    // GL_PROGRAM_BINDING_ARB
        EXPECT_EQ(Query(e, 0x8627), 0);    // GL_PROGRAM_LENGTH_ARB
        EXPECT_EQ(Query(e, 0x88B5), 512);  // MAX_PROGRAM_ENV_PARAMETERS
        EXPECT_EQ(Query(e, 0x88B4), 512);  // MAX_PROGRAM_LOCAL_PARAMETERS
        EXPECT_EQ(Query(e, 0x8876), GLint(kAscii));
        EXPECT_EQ(Query(e, 0x88B6), 1);
        EXPECT_FALSE(m_oState->Enabled(e));
    }
    EXPECT_EQ(m_oState->ErrorPosition(), -1);
    EXPECT_TRUE(m_oState->ErrorString().empty());
    // Init makes the default programs, vertex first, so they hold handles 1 and 2 and any program
    // bound later gets a higher one.
    EXPECT_EQ(Current(kVP).Handle(), 1u);
    EXPECT_EQ(Current(kFP).Handle(), 2u);
    EXPECT_EQ(Error(), 0u);
}

// Limits and the queries each target takes.
TEST_F(ArbProgramTest, QueriesByTarget) {
    struct Row {
        GLenum pname;
        GLint vertex, fragment;  // -1: GL_INVALID_ENUM
    };
    // Each row is asked on both targets. For {0x8805, -1, 0} the vertex query must fail and leave
    // -77, while the fragment query answers 0 because no text is loaded yet.
    const Row aoRows[] = {
        {0x88A1, 4096, 4096}, {0x88A3, 4096, 4096}, {0x88A5, 256, 256}, {0x88A7, 32, 256},  {0x88A9, 512, 512},
        {0x88AB, 512, 512},   {0x88AD, 16, 16},     {0x88AF, 16, 16},   {0x88B1, 16, -1},   {0x88B3, 16, -1},
        {0x88B0, 0, -1},      {0x88B2, 0, -1},      {0x880B, -1, 4096}, {0x880C, -1, 1024}, {0x880D, -1, 1024},
        {0x8810, -1, 1024},   {0x8805, -1, 0},      {0x8808, -1, 0},    {0x8806, -1, 0},    {0x880A, -1, 0},
        {0x88A0, 0, 0},       {0x8628, -1, -1},     {0x1234, -1, -1},
    };
    for (const Row& r : aoRows) {
        for (GLenum e : {kVP, kFP}) {
            const GLint want = e == kVP ? r.vertex : r.fragment;
            const GLint got = Query(e, r.pname);
            SCOPED_TRACE(testing::Message() << std::hex << r.pname << " target " << e);
            if (want < 0) {
                // The filler still being there proves the output was not written. Taking the error
                // next leaves the record empty for the following row.
                EXPECT_EQ(got, -77);
                EXPECT_EQ(Error(), glenum::INVALID_ENUM);
            } else {
                EXPECT_EQ(got, want);
                EXPECT_EQ(Error(), 0u);
            }
        }
    }
    GLint i = 5;
    m_oState->GetProgramiv(0x8B40, 0x8677, &i);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    EXPECT_EQ(i, 5);
}

TEST_F(ArbProgramTest, NamesBindingAndDeletion) {
    GLuint aui[3] = {};
    m_oState->GenPrograms(3, aui);
    EXPECT_EQ(aui[0], 1u);
    EXPECT_EQ(aui[1], 2u);
    EXPECT_EQ(aui[2], 3u);
    EXPECT_FALSE(IsProgram(1)) << "generated names hold no program";
    GLuint uiUnwritten = 77;
    m_oState->GenPrograms(-1, &uiUnwritten);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    EXPECT_EQ(uiUnwritten, 77u);

    // Binding is what creates the object: name 2 was only reserved until here.
    m_oState->BindProgram(kVP, 2);
    EXPECT_TRUE(IsProgram(2));
    EXPECT_EQ(Query(kVP, 0x8677), 2);
    EXPECT_GT(Current(kVP).Handle(), 2u);  // handles 1 and 2 are the defaults'
    // A vertex program's name on the fragment target.
    m_oState->BindProgram(kFP, 2);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    EXPECT_EQ(Query(kFP, 0x8677), 0);
    m_oState->BindProgram(0x8B40, 2);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);

    // Deleting the current program binds the default one.
    m_oState->DeletePrograms(1, &aui[1]);
    EXPECT_EQ(Query(kVP, 0x8677), 0);
    EXPECT_FALSE(IsProgram(2));
    // A name only generated stays reserved; a released name is handed out again.
    m_oState->DeletePrograms(1, &aui[0]);
    GLuint uiNext = 0;
    m_oState->GenPrograms(1, &uiNext);
    // Name 1 was never bound, so deleting it released nothing, and 3 is still reserved from the
    // first call. Name 2 had a program that was deleted, so it is the one that comes back.
    EXPECT_EQ(uiNext, 2u);
    m_oState->DeletePrograms(-3, aui);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ArbProgramTest, ADeletedProgramLivesWhileAnotherContextBindsIt) {
    // A second state on the same host stands for another context of the share group: both look
    // names up in one table, but each keeps its own bindings.
    ArbProgramState oOther(&m_oErrors);
    ASSERT_TRUE(oOther.Init(&*m_oHost));
    m_oState->BindProgram(kFP, 9);
    Load(kFP, kFragmentText);
    ASSERT_EQ(Error(), 0u);
    oOther.BindProgram(kFP, 9);
    ArbProgram* po = oOther.Current(kFP);
    // The temporary array lives until the end of the full expression, so its pointer is valid for
    // the whole call.
    m_oState->DeletePrograms(1, std::array<GLuint, 1>{9}.data());
    EXPECT_FALSE(IsProgram(9));
    // Deletion removes the name from the table and the binding in the deleting context only; the
    // other context's binding still keeps the object alive.
    EXPECT_EQ(oOther.Current(kFP), po);
    EXPECT_EQ(po->Text(), kFragmentText);  // whole, for the other context
    // The raw pointer must not be used after this call, since the binding that kept the program
    // alive is gone.
    oOther.BindProgram(kFP, 0);            // the last binding goes; the sanitizer run checks the release
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ArbProgramTest, EnvironmentAndLocalParameterIndices) {
    const GLfloat af[4] = {1, 2, 3, 4};
    m_oState->SetEnvParameter(kVP, 511, af);
    EXPECT_EQ(Error(), 0u);
    // 512 is the number of entries, so 511 is the last valid index and 512 the first refused one.
    m_oState->SetEnvParameter(kVP, 512, af);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    // Converts to the largest unsigned value, which a range check done on a signed index would let
    // through as -1.
    m_oState->SetEnvParameter(kVP, GLuint(-1), af);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    m_oState->SetEnvParameter(0x1234, 0, af);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    GLfloat aOut[4] = {7, 7, 7, 7};
    m_oState->GetEnvParameter(kVP, 512, aOut);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    EXPECT_EQ(aOut[0], 7.0f);
    m_oState->GetEnvParameter(kVP, 511, aOut);
    EXPECT_EQ(aOut[3], 4.0f);
    // Index 511 was written for the vertex target only, so the fragment set still holds its
    // initial zero there.
    m_oState->GetEnvParameter(kFP, 511, aOut);
    EXPECT_EQ(aOut[3], 0.0f) << "each target has its own set";
    m_oState->SetLocalParameter(kFP, 512, af);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    // No name is bound to the fragment target, so this writes a local parameter of its default
    // program.
    m_oState->SetLocalParameter(kFP, 0, af);
    m_oState->GetLocalParameter(kFP, 0, aOut);
    EXPECT_EQ(aOut[1], 2.0f);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ArbProgramTest, LoadingProgramText) {
    m_oState->BindProgram(kVP, 1);
    Load(kVP, kVertexText);
    ASSERT_EQ(Error(), 0u) << m_oState->ErrorString();
    EXPECT_EQ(m_oState->ErrorPosition(), -1);
    EXPECT_EQ(Query(kVP, 0x8627), GLint(kVertexText.size()));
    EXPECT_EQ(Query(kVP, 0x88A0), 2);  // two instructions
    // Zero-filled and longer than the 131-character text, so the string made from it ends properly
    // whether or not the call writes a NUL.
    char ach[256] = {};
    m_oState->GetProgramString(kVP, arbprog::kProgramString, ach);
    EXPECT_EQ(std::string(ach), kVertexText);
    // One environment binding (3) and one local binding (5).
    ASSERT_EQ(Current(kVP).EnvBindings().Size(), 1u);
    EXPECT_EQ(Current(kVP).EnvBindings()[0].index, 3);
    ASSERT_EQ(Current(kVP).LocalBindings().Size(), 1u);
    EXPECT_EQ(Current(kVP).LocalBindings()[0].index, 5);
    // The text binds parameters but no state.* item, so nothing in it needs tracking.
    EXPECT_EQ(Current(kVP).Tracked().trackedFlag, 0u);

    // A syntax error: GL_INVALID_OPERATION, the translator's message and
    // position; the previous text stays.
    const std::string sBad = "!!ARBvp1.0\nMOV result.position, vertex.position\nEND\n";
    // The MOV lacks its semicolon. A position of 0 or more tells this failure apart from the -1 of
    // a good load.
    Load(kVP, sBad);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    EXPECT_GE(m_oState->ErrorPosition(), 0);
    EXPECT_LE(m_oState->ErrorPosition(), GLint(sBad.size()));
    EXPECT_FALSE(m_oState->ErrorString().empty());
    EXPECT_EQ(Query(kVP, 0x8627), GLint(kVertexText.size()));

    // Format and target errors leave the string empty and the position at len.
    m_oState->LoadProgramString(kVP, 0, 12, kVertexText.c_str());
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    EXPECT_TRUE(m_oState->ErrorString().empty());
    EXPECT_EQ(m_oState->ErrorPosition(), 12);
    m_oState->LoadProgramString(0x8B31, kAscii, 12, kVertexText.c_str());
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    EXPECT_EQ(m_oState->ErrorPosition(), 12);

    // Length 0 reads up to the NUL.
    m_oState->BindProgram(kFP, 4);
    // The length query below then answers with the measured size. A negative length is different:
    // it loads as an empty program.
    m_oState->LoadProgramString(kFP, kAscii, 0, kFragmentText.c_str());
    EXPECT_EQ(Error(), 0u) << m_oState->ErrorString();
    EXPECT_EQ(Query(kFP, 0x8627), GLint(kFragmentText.size()));
    EXPECT_EQ(Query(kFP, 0x8805), 1);  // one ALU instruction
    EXPECT_EQ(Current(kFP).m_ucLinkStatus, 1u);
}

TEST_F(ArbProgramTest, ParametersReachTheUniforms) {
    const GLfloat afEnv[4] = {0.5f, 1.5f, 2.5f, 3.5f}, afLocal[4] = {4, 5, 6, 7};
    // Both parameters are set before the program has any text, so the load itself must carry the
    // stored values into the new uniforms.
    m_oState->SetEnvParameter(kVP, 3, afEnv);
    m_oState->BindProgram(kVP, 1);
    m_oState->SetLocalParameter(kVP, 5, afLocal);
    Load(kVP, kVertexText);
    ASSERT_EQ(Error(), 0u) << m_oState->ErrorString();
    EXPECT_EQ(Uniform(kVP, "program_env_3"), (std::array<GLfloat, 4>{0.5f, 1.5f, 2.5f, 3.5f}));
    EXPECT_EQ(Uniform(kVP, "program_local_5"), (std::array<GLfloat, 4>{4, 5, 6, 7}));

    // A write to a bound entry reaches the current program at once; the
    // active program's change asks for revalidation.
    m_oState->SetVertexProgramEnabled(1);
    // Counted after the enable, so that a mark made by enabling is not mistaken for one made by
    // the write. The check below asks for more, not exactly one more, since a write may mark more
    // than once.
    const int iBefore = m_oHost->valueChanges;
    const GLfloat afEnv2[4] = {9, 8, 7, 6};
    m_oState->SetEnvParameter(kVP, 3, afEnv2);
    EXPECT_EQ(Uniform(kVP, "program_env_3")[0], 9.0f);
    EXPECT_GT(m_oHost->valueChanges, iBefore);
    const GLfloat afLocal2[4] = {-1, -2, -3, -4};
    m_oState->SetLocalParameter(kVP, 5, afLocal2);
    EXPECT_EQ(Uniform(kVP, "program_local_5")[3], -4.0f);

    // Written while another program is current: the program takes it at its next bind.
    m_oState->BindProgram(kVP, 2);
    const GLfloat afEnv3[4] = {11, 12, 13, 14};
    m_oState->SetEnvParameter(kVP, 3, afEnv3);
    m_oState->BindProgram(kVP, 1);
    EXPECT_EQ(Uniform(kVP, "program_env_3")[0], 11.0f);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ArbProgramTest, SamplersTakeTheirUnits) {
    m_oState->BindProgram(kFP, 1);
    // Texture unit 5 and coordinate set 2 differ on purpose, so a sampler given the coordinate's
    // number would be caught.
    Load(kFP, "!!ARBfp1.0\nTEX result.color, fragment.texcoord[2], texture[5], 2D;\nEND\n");
    ASSERT_EQ(Error(), 0u) << m_oState->ErrorString();
    const GLSLProgramObject& o = Current(kFP);
    // A samplerType of -1 marks an unused slot. Without this flag the loop would pass even if no
    // slot were in use.
    bool bFound = false;
    for (const GLSLSamplerSlot& slot : o.m_aoSamplers)
        if (slot.samplerType != -1) {
            EXPECT_EQ(slot.unit, 5);
            bFound = true;
        }
    EXPECT_TRUE(bFound);
    EXPECT_EQ(Query(kFP, 0x8806), 1);  // one texture instruction
}

TEST_F(ArbProgramTest, AReloadReplacesTheBindings) {
    m_oState->BindProgram(kVP, 1);
    Load(kVP, kVertexText);
    ASSERT_EQ(Error(), 0u);
    Load(kVP, "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n");
    ASSERT_EQ(Error(), 0u);
    EXPECT_TRUE(Current(kVP).LocalBindings().Empty());
    EXPECT_TRUE(Current(kVP).EnvBindings().Empty());
    EXPECT_EQ(Current(kVP).GetUniformLocation("program_local_5"), -1);
    const GLfloat af[4] = {1, 1, 1, 1};
    // The local parameter is still a valid one to set; the new text just has no binding for index
    // 5, so no error is raised.
    m_oState->SetLocalParameter(kVP, 5, af);  // reaches no uniform
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ArbProgramTest, LoadingTheEffectiveProgramMarksTheCode) {
    m_oState->BindProgram(kFP, 3);
    Load(kFP, kFragmentText);
    EXPECT_EQ(m_oHost->codeChanges, 0) << "bound but the target is disabled";
    m_oState->SetFragmentProgramEnabled(1);
    EXPECT_EQ(m_oHost->active[1], &Current(kFP));
    Load(kFP, kFragmentText);
    // Exactly one: enabling the target did not count as a code change, and reloading identical
    // text did.
    EXPECT_EQ(m_oHost->codeChanges, 1);
    m_oState->SetFragmentProgramEnabled(0);
    EXPECT_EQ(m_oHost->active[1], nullptr);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ArbProgramTest, StateBindingsAndConstantsOfALoadedProgram) {
    m_oState->BindProgram(kVP, 1);
    Load(kVP,
         "!!ARBvp1.0\n"
         "PARAM mvp[4] = { state.matrix.mvp };\n"
         "PARAM c = { 0.25, 0.5, 0.75, 1.0 };\n"
         "DP4 result.position.x, mvp[0], vertex.position;\n"
         "DP4 result.position.y, mvp[1], vertex.position;\n"
         "DP4 result.position.z, mvp[2], vertex.position;\n"
         "DP4 result.position.w, mvp[3], vertex.position;\n"
         "MUL result.color, c, state.light[7].diffuse;\n"
         "END\n");
    ASSERT_EQ(Error(), 0u) << m_oState->ErrorString();
    const ArbTrackedBindings& o = Current(kVP).Tracked();
    EXPECT_EQ(o.trackedFlag, 1u);
    // Matrix 8 is the one the text names as mvp. Each of its four rows has a list of its own, and
    // all four are read by the DP4 lines.
    for (MUINT32 r = 0; r < 4; ++r) EXPECT_FALSE(o.lists[arbstate::MatrixRowList(8, r)].Empty()) << r;
    EXPECT_EQ(o.groupFlags[arbstate::kMatrixGroup + 8], 1u);
    // The index is the start of the light lists, plus seven whole lights, plus item 1, which is
    // the diffuse colour that the MUL reads.
    EXPECT_FALSE(o.lists[arbstate::kLightList + 7 * arbstate::kLightItems + 1].Empty());
    EXPECT_EQ(o.groupFlags[arbstate::kLightGroup + 7], 1u);
    // A group the text never reads keeps a flag of 0, so the flags set above come from its
    // bindings and not from a blanket setting.
    EXPECT_EQ(o.groupFlags[arbstate::kFogGroup], 0u);
}

// Loads that run out of memory at each allocation in turn end as the
// failure table of a load says: the translator not made or out of memory is
// GL_OUT_OF_MEMORY, a compile or link that fails is GL_INVALID_OPERATION
// with "Internal compiler error"; a failure before the compile leaves the
// program as it was, and every load that ends without an error is whole.
TEST_F(ArbProgramTest, LoadsRunningOutOfMemoryFailAsTheTableSays) {
    const std::string sFirst = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
    IAllocator* poReal = g_poAllocator;
    std::map<std::string, int> oOutcomes;
    for (int iRation = 0;; ++iRation) {
        // Every round first loads a short text with the real allocator, so the program is whole
        // and its length known before the rationed load is tried.
        m_oState->BindProgram(kVP, 1);
        Load(kVP, sFirst);
        ASSERT_EQ(Error(), 0u);
        testalloc::RationedAllocator oRationed(poReal, iRation);
        g_poAllocator = &oRationed;
        Load(kVP, kVertexText);
        // Restored before anything is checked: a failing ASSERT returns from the test, and the
        // global would then point at a local allocator that no longer exists.
        g_poAllocator = poReal;
        const GLenum e = Error();
        // Copied so that it can be compared and printed without depending on the state's own
        // storage.
        const std::string sString(m_oState->ErrorString());
        const GLint iPosition = m_oState->ErrorPosition(), iLength = Query(kVP, 0x8627);
        SCOPED_TRACE(testing::Message() << "ration " << iRation << ": error 0x" << std::hex << e << ", " << sString);
        if (e == 0) {
            EXPECT_EQ(iLength, GLint(kVertexText.size()));
            EXPECT_EQ(iPosition, -1);
            EXPECT_EQ(Current(kVP).m_ucLinkStatus, 1u);
            // The parameter bindings are whole: environment 3, local 5.
            EXPECT_EQ(Current(kVP).EnvBindings().Size(), 1u);
            EXPECT_EQ(Current(kVP).LocalBindings().Size(), 1u);
            // EXPECT lets the test go on after a failure, so the element is read only if the list
            // has one.
            if (!Current(kVP).EnvBindings().Empty()) {
                EXPECT_EQ(Current(kVP).EnvBindings()[0].index, 3);
            }
            if (!Current(kVP).LocalBindings().Empty()) {
                EXPECT_EQ(Current(kVP).LocalBindings()[0].index, 5);
            }
            ++oOutcomes["loaded"];
            break;
        }
        // The message is 23 characters plus a newline, hence 24. The size is tested first because
        // subtracting 24 from a shorter length would wrap around; only the end is compared, so
        // other text may come before it.
        const bool bInternal =
            sString.size() >= 24 && sString.substr(sString.size() - 24) == "Internal compiler error\n";
        if (bInternal) {
            // The link's own allocations record GL_OUT_OF_MEMORY first.
            EXPECT_TRUE(e == glenum::INVALID_OPERATION || e == glenum::OUT_OF_MEMORY);
            // The program's length is not checked here, because only a failure before the compile
            // promises to leave the old text in place.
            EXPECT_EQ(iPosition, GLint(kVertexText.size()));
            ++oOutcomes["compile or link failed"];
        } else {
            ASSERT_EQ(e, glenum::OUT_OF_MEMORY);
            EXPECT_EQ(iLength, GLint(sFirst.size())) << "the program unchanged";
            EXPECT_EQ(Current(kVP).m_ucLinkStatus, 1u);
            ++oOutcomes[iRation == 0 ? "translator not made" : "translator out of memory"];
            // With ration 0 there is no translator to supply a message or a position, so the
            // string is empty and the position is the text's length.
            if (iRation == 0) {
                EXPECT_EQ(sString, "");
                EXPECT_EQ(iPosition, GLint(kVertexText.size()));
            }
        }
        // A bound on the search, so that a load which fails at every ration ends the test instead
        // of looping for ever.
        ASSERT_LT(iRation, 100000) << "no ration loads the text";
    }
    for (const auto& [s, n] : oOutcomes) std::printf("%s: %d ration(s)\n", s.c_str(), n);
    // Looking up an outcome that never occurred inserts a count of 0, so a missing kind of failure
    // shows up as a failed expectation.
    EXPECT_EQ(oOutcomes["translator not made"], 1);
    EXPECT_GT(oOutcomes["translator out of memory"], 0);
    EXPECT_GT(oOutcomes["compile or link failed"], 0);
    EXPECT_EQ(Error(), 0u);
}

}  // namespace
