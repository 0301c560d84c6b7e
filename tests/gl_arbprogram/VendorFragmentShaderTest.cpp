// The vendor fragment-shader extension through the GL entry points: names,
// binding and deletion across a share group, recording into the fixed
// fragment description, invariants and their conversions, texture-address
// parameters, and the validation at glEndFragShaderQEL.
#include <cmath>
#include <limits>

#include "Common/ICD/GL/Program/VendorFragmentShader.h"
#include "gl_context/ContextTestSupport.h"
#include "testbed/gl/HeadlessCoreLink.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;

// The four texture units, numbered consecutively. 0x84C4 would be a fifth unit, and
// TextureAddressParameters expects it to be refused.
constexpr GLenum kTex0 = 0x84C0, kTex1 = 0x84C1, kTex2 = 0x84C2, kTex3 = 0x84C3;
// The two writable destinations. In the recorded description kOut becomes destination code 4 and
// kTemp becomes code 5.
constexpr GLenum kOut = 0x8AB0, kTemp = 0x8AB1;
// Readable as an operand but not writable: as a destination it is refused with INVALID_VALUE. As a
// source it is recorded as code 16.
constexpr GLenum kPrimary = 0x0B00;
// kOp0 takes one argument and kOp1 needs two, so kOp1 through the one-argument call is refused.
// kOp4 is a dot kind, which an alpha operation may not use when its colour operation is kOp1.
constexpr GLenum kOp0 = 0x8AA0, kOp1 = 0x8AA1, kOp4 = 0x8AA4, kOp5 = 0x8AA5;
// Texture-address operation of a kind.
constexpr GLenum Addr(MUINT32 k) { return k <= 10 ? 0x8A8E + k : 0x8A99 + (k - 12); }

// Fixture that drives the GL entry points and then looks directly into the bound shader's recorded
// state. The accessors look the objects up on each call, so they follow a change of binding, while
// a reference kept from them stays with the old shader.
class VendorFragmentShaderTest : public ContextTest {
protected:
    GLApiFragShaderRecord& Frag() { return Exec().FragShader(); }
    // Follows the current binding. With no name bound this is shader 0, which most recordings
    // below are made into.
    FragShader& Shader() { return *Frag().Current(); }
    const FixedFragmentState& State() { return Shader().m_oState; }
    // A recording from Begin to End; the error End recorded.
    template <class F>
    GLenum Recorded(F body) {
        // The error is read once, after End, so a body that fails also shows up in the result
        // instead of passing silently.
        E::glBeginFragShaderQEL();
        body();
        E::glEndFragShaderQEL();
        return Error();
    }
};

TEST_F(VendorFragmentShaderTest, NamesBindingAndDeletion) {
    // Generation returns the first name of a consecutive block, here 1 for the names 1 and 2. The
    // names are reserved but have no shader yet, so the query for 1 stays false until the bind
    // below.
    EXPECT_EQ(E::glGenFragShadersQEL(2), 1u);
    EXPECT_FALSE(E::glIsFragShaderQEL(1));
    EXPECT_TRUE(E::glIsFragShaderQEL(0));
    // An empty request returns 0, which is not a generated name, and records an error.
    EXPECT_EQ(E::glGenFragShadersQEL(0), 0u);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);

    E::glBindFragShaderQEL(1);
    EXPECT_TRUE(E::glIsFragShaderQEL(1));
    EXPECT_EQ(Frag().BoundName(), 1u);
    // A name never generated is made by the bind; the next generation starts above it.
    E::glBindFragShaderQEL(10);
    EXPECT_TRUE(E::glIsFragShaderQEL(10));
    // Names 11 to 13 are handed out although 3 to 9 are free, because generation continues above
    // the highest name in use, the 10 that the bind made.
    EXPECT_EQ(E::glGenFragShadersQEL(3), 11u);
    GLint iBinding = -1;
    E::glGetIntegerv(0x8A81, &iBinding);
    EXPECT_EQ(iBinding, 10);

    // Deleting the bound shader binds shader 0; deleting name 0 does nothing.
    E::glDeleteFragShadersQEL(10, 1);
    EXPECT_EQ(Frag().BoundName(), 0u);
    EXPECT_FALSE(E::glIsFragShaderQEL(10));
    E::glDeleteFragShadersQEL(0, 1);
    EXPECT_TRUE(E::glIsFragShaderQEL(0));
    // A reserved name stays reserved after its neighbour goes.
    E::glDeleteFragShadersQEL(1, 1);
    // 11 to 13 are still reserved, though never bound, so the next name is 14. The freed name 1 is
    // not reused.
    EXPECT_EQ(E::glGenFragShadersQEL(1), 14u);
    // A range as wide as the names walks only the listed ones.
    E::glBindFragShaderQEL(30);
    // The range starts at 12 and takes the reserved 12, 13 and 14 as well as the bound 30. Walking
    // it number by number would mean about two billion steps.
    E::glDeleteFragShadersQEL(12, 0x7FFFFFFF);
    EXPECT_FALSE(E::glIsFragShaderQEL(30));
    EXPECT_EQ(Frag().BoundName(), 0u);
    // With everything from 12 up gone, 11 is the highest name left and generation resumes right
    // after it.
    EXPECT_EQ(E::glGenFragShadersQEL(1), 12u);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(VendorFragmentShaderTest, GenerationFallsBackToTheLastGapWhenNamesRunOut) {
    // A map of its own, outside any context, so that names close to the 32-bit limit can be placed
    // without creating anything through GL.
    FragShaderMap oMap;
    // These names leave gaps of 4 names (1 to 4), 34 names (6 to 39) and a huge one from 41 to
    // 0xFFFFFFEF, plus 14 usable names at the top.
    for (GLuint uiName : {5u, 40u, 0xFFFFFFF0u}) {
        FragShader* po = oMap.FindOrCreate(uiName);
        ASSERT_NE(po, nullptr);
        // Gives back the reference that FindOrCreate handed out. No context is involved, hence the
        // null argument.
        oMap.Unbind(po, nullptr);  // only the map holds it
    }
    // 15 names do not fit above 0xFFFFFFF0; they would fit at 6, but the last gap that fits wins.
    EXPECT_EQ(oMap.Generate(15), 41u);
    // Exactly 14 names remain above 0xFFFFFFF0 when 0xFFFFFFFF is left out, so this request fits
    // at the top while the one for 15 did not.
    EXPECT_EQ(oMap.Generate(14), 0xFFFFFFF1u);  // up to 0xFFFFFFFE
    // No gap is this wide, and counting on from the highest name would wrap past 32 bits. The
    // answer is 0 rather than a block that overlaps used names.
    EXPECT_EQ(oMap.Generate(0xFFFFFFF0u), 0u);
    // Name 41 was reserved by the first generation but has no shader object. Name 40 got one from
    // FindOrCreate.
    EXPECT_FALSE(oMap.HasShader(41));
    EXPECT_TRUE(oMap.HasShader(40));
}

TEST_F(VendorFragmentShaderTest, RecordingCommandsOnlyInsideBeginEnd) {
    // Outside a recording both an operation and End are refused.
    E::glFragProcRGBAOp1QEL(kOp0, kOut, kPrimary);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    E::glEndFragShaderQEL();
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    E::glBeginFragShaderQEL();
    // Binding during a recording would swap the shader being written, so it is refused and the
    // binding stays at 0.
    E::glBindFragShaderQEL(3);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    EXPECT_EQ(Frag().BoundName(), 0u);
    E::glBegin(glenum::TRIANGLES);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    // A nested Begin is refused without restarting or ending the recording that is already open.
    E::glBeginFragShaderQEL();
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    // The three refused commands did not spoil the recording: an operation is still accepted and
    // End passes without an error.
    E::glFragProcRGBAOp1QEL(kOp0, kOut, kPrimary);
    E::glEndFragShaderQEL();
    EXPECT_EQ(Error(), 0u);
    // The executing command set is back.
    E::glBindFragShaderQEL(3);
    EXPECT_EQ(Frag().BoundName(), 3u);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(VendorFragmentShaderTest, StagesAreRecordedIntoTheFragmentDescription) {
    EXPECT_EQ(Recorded([] {
                  E::glFragProcOpParamQEL(0x8AC3, 0x8AC8, 0x8ACF);  // destination scale code 7
                  E::glFragProcOpParamQEL(0x8AC3, 0x8AC7, 0);       // no clamp
                  E::glFragProcOpParamQEL(0x8AC5, 0x8AC9, 0x8ABA);  // argument 2 select code 3
                  E::glFragProcOpParamQEL(0x8AC4, 0x8ACA, 0x8AB4);  // argument 1 modifier 15
                  // Takes all the parameters waiting from the four calls above. They apply to this
                  // one operation and are then reset.
                  E::glFragProcRGBAOp2QEL(kOp1, kTemp, kPrimary, 0x8459);
                  // A second colour operation while the first still waits for its alpha partner
                  // closes stage 0 and opens stage 1.
                  E::glFragProcRGBAOp2QEL(kOp1, kOut, kTemp, kPrimary);
                  // Joins the waiting colour operation, so it lands in stage 1 and adds no third
                  // stage.
                  E::glFragProcAlphaOp1QEL(kOp0, kOut, kPrimary);
              }),
              0u);
    const FixedFragmentState& s = State();
    ASSERT_EQ(s.m_uiStageCount, 2u);  // the first stage closed without its alpha operation
    const FixedFragmentStage& a = s.m_aStages[0];
    EXPECT_EQ(a.m_uiAlphaEnable, 0u);
    EXPECT_EQ(a.m_oColour.m_uiOperation, 1u);
    EXPECT_EQ(a.m_oColour.m_uiDestination, 5u);
    EXPECT_EQ(a.m_oColour.m_uiDestField1, 7u);
    // The clamp was switched off by parameter. Stage 1, recorded without parameters, shows the
    // default of 1.
    EXPECT_EQ(a.m_oColour.m_uiDestField2, 0u);
    EXPECT_EQ(a.m_oColour.m_aArgs[0].m_uiSource, 16u);
    EXPECT_EQ(a.m_oColour.m_aArgs[0].m_uiField1, 15u);
    EXPECT_EQ(a.m_oColour.m_aArgs[1].m_uiSource, 17u);
    EXPECT_EQ(a.m_oColour.m_aArgs[1].m_uiField2, 3u);
    // The operation has two arguments, and the unused third slot is marked with 255.
    EXPECT_EQ(a.m_oColour.m_aArgs[2].m_uiSource, 255u);
    const FixedFragmentStage& b = s.m_aStages[1];
    EXPECT_EQ(b.m_uiAlphaEnable, 1u);
    EXPECT_EQ(b.m_oColour.m_uiDestField1, 0u);  // the parameters went with the first operation
    EXPECT_EQ(b.m_oColour.m_uiDestField2, 1u);
    EXPECT_EQ(b.m_oAlpha.m_uiDestination, 4u);
    EXPECT_EQ(Shader().m_uiRecordingState, 0u);
}

// Recording errors: the code recorded and whether the recording is spoiled.
TEST_F(VendorFragmentShaderTest, RecordingErrors) {
    struct Row {
        const char* what;
        void (*call)();
        GLenum error;
        // The recording state expected after the call: 0 means the recording can go on, 2 means it
        // is spoiled. The refused parameter calls leave it at 0, as does an alpha operation that
        // has no colour operation to join.
        MUINT32 state;
    };
    const Row aoRows[] = {
        {"operation outside the table", [] { E::glFragProcRGBAOp1QEL(0x8AAB, kOut, kPrimary); }, glenum::INVALID_VALUE,
         2},
        {"unknown source", [] { E::glFragProcRGBAOp1QEL(kOp0, kOut, 0x1234); }, glenum::INVALID_VALUE, 2},
        {"destination not writable", [] { E::glFragProcRGBAOp1QEL(kOp0, kPrimary, kPrimary); }, glenum::INVALID_VALUE,
         2},
        {"missing second argument", [] { E::glFragProcRGBAOp1QEL(kOp1, kOut, kPrimary); }, glenum::INVALID_VALUE, 2},
        {"alpha with no colour waiting", [] { E::glFragProcAlphaOp1QEL(kOp0, kOut, kPrimary); },
         glenum::INVALID_OPERATION, 0},
        {"alpha dot kind differing from colour",
         [] {
             // The colour operation is valid and waits for its alpha partner, so the error comes
             // from the pairing with the dot kind and not from either call alone.
             E::glFragProcRGBAOp2QEL(kOp1, kOut, kPrimary, kPrimary);
             E::glFragProcAlphaOp2QEL(kOp4, kOut, kPrimary, kPrimary);
         },
         glenum::INVALID_OPERATION, 2},
        {"parameter target outside the table", [] { E::glFragProcOpParamQEL(0x8AC2, 0x8AC7, 1); },
         glenum::INVALID_VALUE, 0},
        {"scale on an argument", [] { E::glFragProcOpParamQEL(0x8AC4, 0x8AC8, 0x8ACB); }, glenum::INVALID_VALUE, 0},
        {"scale value outside the table", [] { E::glFragProcOpParamQEL(0x8AC3, 0x8AC8, 0x8AB4); },
         glenum::INVALID_VALUE, 0},
        {"texture unit as a source of a lower unit", [] { E::glTexAddressOp2QEL(Addr(6), kTex0, kTex1); },
         glenum::INVALID_VALUE, 2},
        {"kind 14 in unit 2 (four units below 3 do not exist)",
         [] { E::glTexAddressOp4QEL(Addr(14), kTex2, kTex1, kTex0, kTex0); }, glenum::INVALID_VALUE, 2},
        {"texture-address operation unknown", [] { E::glTexAddressOp1QEL(0x8A9E, kTex0); }, glenum::INVALID_OPERATION,
         2},
    };
    for (const Row& r : aoRows) {
        SCOPED_TRACE(r.what);
        // Begin also clears the spoiled state left by the previous row, which lets rows expecting
        // 0 follow rows expecting 2.
        E::glBeginFragShaderQEL();
        r.call();
        EXPECT_EQ(Error(), r.error);
        EXPECT_EQ(Shader().m_uiRecordingState, r.state);
        if (r.state == 2) {
            // Every later recording command fails, and so does End.
            E::glFragProcRGBAOp1QEL(kOp0, kOut, kPrimary);
            EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
        }
        // End fails in each row, either because the recording is spoiled or because it holds no
        // stage. The error is read and dropped so that the next row starts without one.
        E::glEndFragShaderQEL();
        Error();
    }
}

TEST_F(VendorFragmentShaderTest, ElevenStagesDoNotFit) {
    E::glBeginFragShaderQEL();
    // Each colour operation without an alpha partner takes a stage of its own, so ten calls fill
    // ten stages.
    for (int i = 0; i < 10; ++i) E::glFragProcRGBAOp1QEL(kOp0, kOut, kPrimary);
    EXPECT_EQ(Error(), 0u);
    E::glFragProcRGBAOp1QEL(kOp0, kOut, kPrimary);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    // The refused eleventh operation spoiled the recording, so End fails too instead of accepting
    // the ten stages that did fit.
    E::glEndFragShaderQEL();
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
}

TEST_F(VendorFragmentShaderTest, InvariantsTakeStageConstantSlots) {
    GLuint a = 0, b = 0, c = 0;
    E::glBeginFragShaderQEL();
    // Invariant names count up from 0x10000, so the three are 0x10000, 0x10001 and 0x10002.
    a = E::glGenFragProcInvariantfvQEL(0);
    b = E::glGenFragProcInvariantfvQEL(0);
    c = E::glGenFragProcInvariantfvQEL(0);
    EXPECT_EQ(a, 0x10000u);
    EXPECT_EQ(c, 0x10002u);
    const GLfloat afA[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    E::glSetFragProcInvariantfvQEL(a, afA);  // refused while recording
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    // A stage has room for two different constants. The alpha operation below names the same two
    // in the other order and needs no further room.
    E::glFragProcRGBAOp2QEL(kOp1, kTemp, a, b);
    E::glFragProcAlphaOp2QEL(kOp1, kTemp, b, a);  // the same two constants, same slots
    EXPECT_EQ(Error(), 0u);
    E::glFragProcRGBAOp3QEL(0x8AA6, kOut, a, b, c);  // a third in one stage
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    EXPECT_EQ(Shader().m_uiRecordingState, 2u);
    E::glEndFragShaderQEL();
    Error();

    E::glBeginFragShaderQEL();
    a = E::glGenFragProcInvariantfvQEL(0);  // Begin destroyed the old ones
    b = E::glGenFragProcInvariantfvQEL(0);
    EXPECT_EQ(a, 0x10000u);
    E::glFragProcRGBAOp2QEL(kOp1, kTemp, a, b);
    E::glFragProcAlphaOp2QEL(kOp1, kTemp, b, a);
    E::glFragProcRGBAOp2QEL(kOp1, kOut, kTemp, b);
    E::glEndFragShaderQEL();
    ASSERT_EQ(Error(), 0u);
    const FixedFragmentStage& s0 = State().m_aStages[0];
    // 14 is the stage's first constant slot and 15 its second, given out in order of first use.
    // The alpha operation used b first, yet it reads 15 and then 14 because colour had already
    // placed a and b.
    EXPECT_EQ(s0.m_oColour.m_aArgs[0].m_uiSource, 14u);
    EXPECT_EQ(s0.m_oColour.m_aArgs[1].m_uiSource, 15u);
    EXPECT_EQ(s0.m_oAlpha.m_aArgs[0].m_uiSource, 15u);
    EXPECT_EQ(s0.m_oAlpha.m_aArgs[1].m_uiSource, 14u);
    EXPECT_EQ(State().m_aStages[1].m_oColour.m_aArgs[1].m_uiSource, 14u);  // b is the first of stage 1

    // A value set later reaches every stage constant using it.
    Validated();
    // Four different values, so that a swapped component or a mixed-up slot shows in the checks
    // below.
    const GLfloat afB[4] = {2.0f, 3.0f, 4.0f, 5.0f};
    E::glSetFragProcInvariantfvQEL(b, afB);
    EXPECT_EQ(Error(), 0u);
    // Changing the value after the recording must flag the state as dirty, or a draw would go on
    // with the old constants.
    EXPECT_NE(Exec().m_uiDirtyA & 0x8000u, 0u);
    // The stage words hold the raw bits of the floats, so they are reinterpreted and not
    // converted.
    auto constant = [](const MUINT32* pui, int i) { return std::bit_cast<GLfloat>(pui[i]); };
    // In stage 0, b sits in the second slot, whose values are in m_auiWordsB. In stage 1 it is the
    // first constant and sits in m_auiWordsA.
    EXPECT_EQ(constant(State().m_aStages[0].m_auiWordsB, 2), 4.0f);
    EXPECT_EQ(constant(State().m_aStages[1].m_auiWordsA, 3), 5.0f);
    EXPECT_EQ(State().m_aStages[0].m_uiField2, 1u);
    // The 9s show that the failing read below writes nothing into the caller's array.
    GLfloat afOut[4] = {9, 9, 9, 9};
    // 0x10005 was never generated in this recording.
    E::glGetFragProcInvariantfvQEL(0x10005, afOut);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    EXPECT_EQ(afOut[0], 9.0f);
    E::glGetFragProcInvariantfvQEL(b, afOut);
    EXPECT_EQ(afOut[3], 5.0f);
}

TEST_F(VendorFragmentShaderTest, InvariantConversions) {
    E::glBeginFragShaderQEL();
    // No operation uses this invariant. It can still be set and read once the recording has ended,
    // which is all the conversions need.
    const GLuint id = E::glGenFragProcInvariantfvQEL(0);
    // A recording without a stage would fail at End, so one operation writes the output.
    E::glFragProcRGBAOp1QEL(kOp0, kOut, kPrimary);
    E::glEndFragShaderQEL();
    ASSERT_EQ(Error(), 0u);
    const GLbyte acIn[4] = {127, -128, 0, 1};
    // The entry point is declared with GLboolean, but the data counts as signed bytes. A value c
    // becomes (2c + 1) / 255, so 127 gives 1, -128 gives -1 and 0 gives 1/255.
    E::glSetFragProcInvariantbvQEL(id, reinterpret_cast<const GLboolean*>(acIn));
    GLfloat af[4];
    E::glGetFragProcInvariantfvQEL(id, af);
    EXPECT_EQ(af[0], 1.0f);
    EXPECT_EQ(af[1], -1.0f);
    EXPECT_EQ(af[2], static_cast<GLfloat>(1.0 / 255.0));
    EXPECT_EQ(af[3], static_cast<GLfloat>(3.0 / 255.0));
    GLbyte acOut[4];
    E::glGetFragProcInvariantbvQEL(id, reinterpret_cast<GLboolean*>(acOut));
    // The way back is trunc((f * 255 - 1) * 0.5 + 0.5). For 1.0 that is trunc(127.5) = 127. The
    // lowest value does not survive the round trip: -128 comes back as -127.
    EXPECT_EQ(acOut[0], 127);
    EXPECT_EQ(acOut[1], -127);  // trunc((-255 - 1) * 0.5 + 0.5)
    EXPECT_EQ(acOut[2], 0);
    EXPECT_EQ(acOut[3], 1);

    // Reads clamp to the integer type's range; NaN reads as 0.
    const GLfloat afWide[4] = {4.0f, -4.0f, std::numeric_limits<GLfloat>::quiet_NaN(), 0.5f};
    E::glSetFragProcInvariantfvQEL(id, afWide);
    GLshort asOut[4];
    E::glGetFragProcInvariantsvQEL(id, asOut);
    // 4.0 works out as (4 * 65535 - 1) * 0.5 + 0.5 = 131070, far beyond a short, and is held at
    // 32767. Likewise -4.0 is held at -32768.
    EXPECT_EQ(asOut[0], 32767);
    EXPECT_EQ(asOut[1], -32768);
    EXPECT_EQ(asOut[2], 0);
    EXPECT_EQ(asOut[3], 16383);  // trunc((0.5 * 65535 - 1) * 0.5 + 0.5)
    GLint aiOut[4];
    E::glGetFragProcInvariantivQEL(id, aiOut);
    EXPECT_EQ(aiOut[0], std::numeric_limits<GLint>::max());
    EXPECT_EQ(aiOut[1], std::numeric_limits<GLint>::min());
    EXPECT_EQ(aiOut[2], 0);
    // Integers use the same rule with 4294967295 as divisor: -1 gives -1 / 4294967295, and the
    // largest integer gives exactly 1.
    const GLint aiIn[4] = {-1, 0, 1, std::numeric_limits<GLint>::max()};
    E::glSetFragProcInvariantivQEL(id, aiIn);
    GLdouble ad[4];
    E::glGetFragProcInvariantdvQEL(id, ad);
    // The expected value is rounded to float first, because the invariant is stored as float and a
    // double read returns that rounded value.
    EXPECT_EQ(ad[0], static_cast<GLfloat>(-1.0 / 4294967295.0));
    EXPECT_EQ(ad[3], 1.0);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(VendorFragmentShaderTest, TextureAddressParameters) {
    const GLfloat afScale3[1] = {3.0f}, afHalf[1] = {0.5f};
    // A scale of 3 is accepted but reads back as 2.
    E::glTexAddressParamfvQEL(kTex1, 0x8AA3, afScale3);
    GLfloat af[4] = {};
    E::glGetTexAddressParamfvQEL(kTex1, 0x8AA3, af);
    EXPECT_EQ(af[0], 2.0f);
    // A scale of 0.5 is an error, and the refused call leaves the earlier 2 in place.
    E::glTexAddressParamfvQEL(kTex1, 0x8AA3, afHalf);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    E::glGetTexAddressParamfvQEL(kTex1, 0x8AA3, af);
    EXPECT_EQ(af[0], 2.0f);
    // Unit 2 was never set, so its matrix reads as the identity, 1 on the diagonal at elements 0
    // and 3.
    E::glGetTexAddressParamfvQEL(kTex2, 0x8A9E, af);
    EXPECT_EQ(af[0], 1.0f);
    EXPECT_EQ(af[1], 0.0f);
    EXPECT_EQ(af[3], 1.0f);
    E::glGetTexAddressParamfvQEL(0x84C4, 0x8A9E, af);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);

    // Options and mode, recorded in the unit's addressing word and block.
    E::glBeginFragShaderQEL();
    E::glTexAddressParamuiQEL(kTex2, 0x8AA0, 0x8AC6);
    E::glTexAddressParamuiQEL(kTex2, 0x8AA1, 0x8AC5);
    E::glTexAddressParamuiQEL(kTex2, 0x8AA2, 0x8AC4);
    E::glTexAddressParamuiQEL(kTex2, 0x8A9F, 0x8AC2);
    EXPECT_EQ(Error(), 0u);
    E::glTexAddressParamuiQEL(kTex2, 0x8AA0, 0x8AC4);  // setting 0 only for the third option
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    // The whole word is compared, so a stray bit fails too. It is read after the refused call
    // above and shows that the refusal changed nothing.
    EXPECT_EQ(State().m_aPairs[2].m_uiWord, (1u << 6) | 2u | (1u << 8) | (1u << 4) | (1u << 7));
    EXPECT_EQ(State().m_aBlocks[2].m_auiWords7To9[1], 2u);
    EXPECT_EQ(State().m_aBlocks[2].m_auiWords7To9[2], 1u);
    E::glTexAddressHintsQEL(kTex2, 0x84);
    EXPECT_EQ(State().m_aBlocks[2].m_auiWords3To6[3], 2u);
    EXPECT_EQ(State().m_aBlocks[2].m_auiWords7To9[0], 1u);
    EXPECT_EQ(State().m_uiReserved, 1u);
    // The parameters alone make no stage, so an operation is needed for End to pass.
    E::glFragProcRGBAOp1QEL(kOp0, kOut, kPrimary);
    E::glEndFragShaderQEL();
    ASSERT_EQ(Error(), 0u);
    GLuint aui[1] = {};
    const std::pair<GLenum, GLuint> aoReads[] = {
        {0x8AA0, 0x8AC6}, {0x8AA1, 0x8AC5}, {0x8AA2, 0x8AC4}, {0x8A9F, 0x8AC2}};
    for (const auto& [pname, expected] : aoReads) {
        // The reads return the enumerants that were set, translated back from the packed bits
        // checked above.
        E::glGetTexAddressParamuivQEL(kTex2, pname, aui);
        EXPECT_EQ(aui[0], expected) << std::hex << pname;
    }
    // Unit 3 was not touched by the recording and shows the defaults.
    E::glGetTexAddressParamuivQEL(kTex3, 0x8AA1, aui);
    EXPECT_EQ(aui[0], 0x8AC3u);
    E::glGetTexAddressParamuivQEL(kTex3, 0x8A9F, aui);
    EXPECT_EQ(aui[0], 0x8AC0u);  // mode 1 by default
    EXPECT_EQ(Error(), 0u);
}

// Validation at glEndFragShaderQEL: recordings and whether they pass.
struct ValidationRow {
    const char* what;
    // Has to record without any error of its own, since Validation checks for that before it calls
    // End.
    void (*record)();
    bool valid;
};

const ValidationRow kValidationRows[] = {
    {"colour writes the output, no alpha operation", [] { E::glFragProcRGBAOp1QEL(kOp0, kOut, kPrimary); }, true},
    {"no stage", [] {}, false},
    {"only the temporary written", [] { E::glFragProcRGBAOp1QEL(kOp0, kTemp, kPrimary); }, false},
    {"output read before written", [] { E::glFragProcRGBAOp2QEL(kOp1, kOut, kOut, kPrimary); }, false},
    {"alpha reads the output's blue after a colour write",
     [] {
         E::glFragProcRGBAOp1QEL(kOp0, kOut, kPrimary);
         E::glFragProcAlphaOp1QEL(kOp0, kOut, kPrimary);
         E::glFragProcRGBAOp1QEL(kOp0, kTemp, kPrimary);
         // Makes the next operation's first argument read blue, the component at issue in this
         // row.
         E::glFragProcOpParamQEL(0x8AC4, 0x8AC9, 0x8ABA);
         E::glFragProcAlphaOp1QEL(kOp0, kOut, kOut);
         E::glFragProcRGBAOp1QEL(kOp0, kOut, kPrimary);
     },
     true},
    {"alpha reads the output's blue after only an alpha write",
     [] {
         E::glFragProcRGBAOp1QEL(kOp0, kTemp, kPrimary);
         // Writes just the output's alpha, so its blue is still undefined when the later alpha
         // operation reads it.
         E::glFragProcAlphaOp1QEL(kOp0, kOut, kPrimary);
         E::glFragProcRGBAOp1QEL(kOp0, kTemp, kPrimary);
         E::glFragProcOpParamQEL(0x8AC4, 0x8AC9, 0x8ABA);
         E::glFragProcAlphaOp1QEL(kOp0, kOut, kOut);
         // Writes the output's colour at the end, so the early blue read is left as the reason for
         // the failure.
         E::glFragProcRGBAOp1QEL(kOp0, kOut, kPrimary);
     },
     false},
    {"sampled unit read",
     [] {
         E::glTexAddressOp1QEL(Addr(1), kTex0);
         E::glFragProcRGBAOp1QEL(kOp0, kOut, kTex0);
     },
     true},
    {"unit without an operation read", [] { E::glFragProcRGBAOp1QEL(kOp0, kOut, kTex0); }, false},
    {"offset in unit 1 over a sampled unit 0",
     [] {
         E::glTexAddressOp1QEL(Addr(1), kTex0);
         E::glTexAddressOp2QEL(Addr(5), kTex1, kTex0);
         // Unit 0 stays readable as a colour although unit 1 also uses it as an offset. The last
         // row shows the opposite for kind 8.
         E::glFragProcRGBAOp2QEL(kOp1, kOut, kTex1, kTex0);
     },
     true},
    {"offset in unit 2",
     [] {
         E::glTexAddressOp1QEL(Addr(1), kTex0);
         // The same operation that passes in unit 1 above. The call itself records no error, and
         // the placement is refused at End.
         E::glTexAddressOp2QEL(Addr(5), kTex2, kTex0);
         E::glFragProcRGBAOp1QEL(kOp0, kOut, kTex2);
     },
     false},
    {"kind 12 over a claimed first source",
     [] {
         E::glTexAddressOp1QEL(Addr(2), kTex0);
         // Kind 1 on the first source is what makes this row fail. The next row differs just in
         // using kind 2 here, and it passes.
         E::glTexAddressOp1QEL(Addr(1), kTex1);
         E::glTexAddressOp3QEL(Addr(12), kTex2, kTex1, kTex0);
         E::glFragProcRGBAOp1QEL(kOp0, kOut, kTex2);
     },
     false},
    {"kind 12 over used sources",
     [] {
         E::glTexAddressOp1QEL(Addr(2), kTex0);
         E::glTexAddressOp1QEL(Addr(2), kTex1);
         E::glTexAddressOp3QEL(Addr(12), kTex2, kTex1, kTex0);
         E::glFragProcRGBAOp1QEL(kOp0, kOut, kTex2);
     },
     true},
    {"a unit consumed as an address is not readable",
     [] {
         E::glTexAddressOp1QEL(Addr(2), kTex0);
         // Kind 8 consumes unit 0 as an address, so the read of kTex0 as a colour below fails.
         E::glTexAddressOp2QEL(Addr(8), kTex1, kTex0);
         E::glFragProcRGBAOp2QEL(kOp1, kOut, kTex1, kTex0);
     },
     false},
};

TEST_F(VendorFragmentShaderTest, Validation) {
    for (const ValidationRow& r : kValidationRows) {
        SCOPED_TRACE(r.what);
        E::glBeginFragShaderQEL();
        r.record();
        // Nothing may fail before End, otherwise the error checked below could come from a
        // recording command and not from validation.
        ASSERT_EQ(Error(), 0u);
        E::glEndFragShaderQEL();
        EXPECT_EQ(Error(), r.valid ? 0u : glenum::INVALID_OPERATION);
        EXPECT_EQ(Shader().m_uiRecordingState, r.valid ? 0u : 2u);
        // The recording is closed whether validation passes or not, so the next row can call Begin
        // again.
        EXPECT_EQ(Shader().m_ucRecording, 0u);
    }
}

TEST_F(VendorFragmentShaderTest, ValidationCompletesTheUnits) {
    E::glBeginFragShaderQEL();
    E::glTexAddressOp1QEL(Addr(1), kTex0);
    E::glTexAddressOp2QEL(Addr(5), kTex1, kTex0);
    E::glTexAddressHintsQEL(kTex1, 0x80);             // expects a cube map: unit 1 samples 2D only
    // Applies to the first argument of the next operation, which is kTex1.
    E::glFragProcOpParamQEL(0x8AC4, 0x8ACA, 0x8AB8);  // modifier 4
    E::glFragProcRGBAOp2QEL(kOp1, kOut, kTex1, kTex0);
    E::glEndFragShaderQEL();
    ASSERT_EQ(Error(), 0u);
    const FragShader& s = Shader();
    // The set of texture targets each unit may sample, worked out at End. The two differ because
    // the offset operation limits unit 1 to 2D.
    EXPECT_EQ(s.m_aoTrackers[0].targets, 0x100u);
    EXPECT_EQ(s.m_aoTrackers[1].targets, 0x20u);
    EXPECT_EQ(s.m_ucUsesOffsetMatrix, 1u);
    EXPECT_EQ(State().m_uiBlockCount, 2u);
    EXPECT_EQ(State().m_aBlocks[0].m_uiWord1, 1u);
    EXPECT_EQ(State().m_aBlocks[1].m_uiWord1, 1u);
    EXPECT_EQ(State().m_uiReserved, 0u);  // the hint does not fit
    // The offset source read as colour takes select 4; mode 1 keeps the modifier.
    EXPECT_EQ(State().m_aStages[0].m_oColour.m_aArgs[1].m_uiField2, 4u);
    // The modifier asked for above is still 4, as unit 1 was left in its default mode 1.
    EXPECT_EQ(State().m_aStages[0].m_oColour.m_aArgs[0].m_uiField1, 4u);
    // Addressing mode 0 maps the modifier to 0 or 1.
    E::glBeginFragShaderQEL();
    E::glTexAddressOp1QEL(Addr(1), kTex0);
    E::glTexAddressParamuiQEL(kTex0, 0x8A9F, 0x8AC1);
    E::glFragProcOpParamQEL(0x8AC4, 0x8ACA, 0x8AB7);  // modifier 3
    E::glFragProcRGBAOp1QEL(kOp0, kOut, kTex0);
    E::glEndFragShaderQEL();
    ASSERT_EQ(Error(), 0u);
    // Modifier 3 was recorded, and End rewrote it to 1 because unit 0 is in mode 0.
    EXPECT_EQ(State().m_aStages[0].m_oColour.m_aArgs[0].m_uiField1, 1u);
}

TEST_F(VendorFragmentShaderTest, DrawTimeTextureCheck) {
    E::glBeginFragShaderQEL();
    E::glTexAddressOp1QEL(Addr(1), kTex0);
    E::glTexAddressOp2QEL(Addr(6), kTex1, kTex0);  // unit 1 samples 2D only
    // Just unit 1 is read as a colour, but unit 0 has an operation too and needs a usable texture
    // as well.
    E::glFragProcRGBAOp1QEL(kOp0, kOut, kTex1);
    E::glEndFragShaderQEL();
    ASSERT_EQ(Error(), 0u);
    TextureState& oTexture = Exec().Texture();
    EXPECT_FALSE(Shader().CheckTextureOperands(oTexture));  // nothing enabled on unit 0
    const GLubyte aucTexels[16] = {};
    for (GLenum eUnit : {kTex0, kTex1}) {
        E::glActiveTexture(eUnit);
        E::glTexImage2D(glenum::TEXTURE_2D, 0, glenum::RGBA, 2, 2, 0, glenum::RGBA, glenum::UNSIGNED_BYTE, aucTexels);
        // GL's default minification filter needs mipmaps and only level 0 is loaded, so the
        // texture becomes complete with this change.
        E::glTexParameteri(glenum::TEXTURE_2D, 0x2801, 0x2600);
        E::glEnable(glenum::TEXTURE_2D);
    }
    EXPECT_TRUE(Shader().CheckTextureOperands(oTexture));
    // A cube map enabled on unit 1 wins over 2D and does not fit its target set.
    E::glActiveTexture(kTex1);
    E::glEnable(glenum::TEXTURE_CUBE_MAP);
    EXPECT_FALSE(Shader().CheckTextureOperands(oTexture));
    // Without this the cube map would still make the check fail, and the mipmap case below would
    // prove nothing.
    E::glDisable(glenum::TEXTURE_CUBE_MAP);
    // A texture incomplete under a mipmap filter (level 1 missing) fails.
    E::glTexParameteri(glenum::TEXTURE_2D, 0x2801, 0x2700);
    EXPECT_FALSE(Shader().CheckTextureOperands(oTexture));
    // The check reports through its return value and records no GL error, even when it fails.
    EXPECT_EQ(Error(), 0u);
}

// A shader deleted by one context while another binds it lives until that binding goes.
TEST_F(VendorFragmentShaderTest, DeletionAcrossTheShareGroup) {
    GLContext* poOther = tb::ICDCreateContext(m_iFormat);
    ASSERT_NE(poOther, nullptr);
    // Sharing is set up before any shader is made, so both contexts work on one table from the
    // start.
    ASSERT_TRUE(poOther->ShareLists(m_poContext));
    // The entry points act on the test's own context, so the other one is driven directly through
    // its record.
    GLApiFragShaderRecord& oOther = poOther->m_oExec.FragShader();
    ASSERT_EQ(oOther.Table(), Frag().Table());
    E::glBindFragShaderQEL(5);
    E::glBeginFragShaderQEL();
    E::glFragProcRGBAOp1QEL(kOp0, kOut, kPrimary);
    E::glEndFragShaderQEL();
    oOther.BindFragShader(5);
    FragShader* poShared = oOther.Current();
    EXPECT_EQ(poShared, Frag().Current());
    // Unbinds the shader in this context and removes the name, but leaves the other context's
    // binding alone.
    E::glDeleteFragShadersQEL(5, 1);
    EXPECT_EQ(Frag().BoundName(), 0u);
    EXPECT_FALSE(E::glIsFragShaderQEL(5));
    // Still whole for the other context.
    EXPECT_EQ(oOther.Current(), poShared);
    EXPECT_EQ(poShared->m_oState.m_uiStageCount, 1u);
    oOther.BindFragShader(0);  // the last binding goes; the sanitizer run checks the release
    EXPECT_EQ(oOther.BoundName(), 0u);
    // oOther refers into this context and must not be used after this line.
    tb::ICDDeleteContext(poOther);
    EXPECT_EQ(Error(), 0u);
}

}  // namespace
}  // namespace ctxtest
