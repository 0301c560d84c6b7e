// The attributes the hardware path's vertices carry follow the GL state at
// every validation: what lighting, colour material, the colour mask, alpha
// test, texturing with coordinate generation, colour sum and fog consume,
// read back from the vertices the path submits; and the render-mode bits
// that choose the path.
#include <cstring>

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "gl_immediate/ImmediateSupport.h"

namespace gltest {
namespace {

constexpr GLenum kLighting = 0x0B50, kColorMaterial = 0x0B57, kTexture2D = 0x0DE1, kAlphaTest = 0x0BC0, kGenS = 0x0C60,
                 kGenT = 0x0C61, kS = 0x2000, kT = 0x2001, kGenMode = 0x2500, kSphereMap = 0x2402,
                 kObjectLinear = 0x2401, kColorSum = 0x8458, kFog = 0x0B60, kFogSource = 0x8450,
                 kFogCoordinate = 0x8451;

// The rows have no undo step: each runs as its own test and counts on the fixture starting from
// the GL defaults.
struct LayoutRow {
    const char* state;
    void (*set)();
    // Expected component counts: normal, colour (0 absent, else carried),
    // secondary colour, fog coordinate, unit 0.
    MUINT8 normal, color, secondary, fog, tex0;
};
// A count of 0 means the state computes that attribute itself or has no use for it, so the vertex
// need not carry it.
const LayoutRow kLayoutRows[] = {
    {"defaults", [] {}, 0, 1, 0, 0, 0},
    {"lighting", [] { GLEntry::glEnable(kLighting); }, 3, 0, 0, 0, 0},
    {"lighting with colour material",
     [] {
         GLEntry::glEnable(kLighting);
         // Lighting alone takes its colours from the material. Colour material makes the material
         // follow the current colour, so the vertex has to carry the colour again.
         GLEntry::glEnable(kColorMaterial);
     },
     3, 1, 0, 0, 0},
    {"colour mask all false", [] { GLEntry::glColorMask(0, 0, 0, 0); }, 0, 0, 0, 0, 0},
    {"colour mask all false with alpha test",
     [] {
         GLEntry::glColorMask(0, 0, 0, 0);
         // The alpha test compares the fragment's alpha even when no colour is written, which
         // brings the colour back.
         GLEntry::glEnable(kAlphaTest);
     },
     0, 1, 0, 0, 0},
    {"texturing", [] { GLEntry::glEnable(kTexture2D); }, 0, 1, 0, 0, 2},
    {"sphere map on s",
     [] {
         GLEntry::glEnable(kTexture2D);
         GLEntry::glTexGeni(kS, kGenMode, kSphereMap);
         // The sphere map is computed from the normal, hence 3 normal components. With t not
         // generated, the unit still needs the vertex's coordinates and stays at 2.
         GLEntry::glEnable(kGenS);
     },
     3, 1, 0, 0, 2},
    {"s and t generated",
     [] {
         GLEntry::glEnable(kTexture2D);
         GLEntry::glTexGeni(kS, kGenMode, kObjectLinear);
         GLEntry::glTexGeni(kT, kGenMode, kObjectLinear);
         GLEntry::glEnable(kGenS);
         // With both coordinates generated from the object position, nothing of glTexCoord2f is
         // consumed and unit 0 drops to 0.
         GLEntry::glEnable(kGenT);
     },
     0, 1, 0, 0, 0},
    {"colour sum", [] { GLEntry::glEnable(kColorSum); }, 0, 1, 3, 0, 0},
    {"colour sum with lighting",
     [] {
         GLEntry::glEnable(kColorSum);
         // Under lighting the secondary colour comes from the lighting result, so the current one
         // is not carried, unlike in the row before.
         GLEntry::glEnable(kLighting);
     },
     3, 0, 0, 0, 0},
    {"fog from the fog coordinate",
     [] {
         GLEntry::glEnable(kFog);
         GLEntry::glFogi(kFogSource, kFogCoordinate);
     },
     0, 1, 0, 1, 0},
    {"fog from the fragment depth", [] { GLEntry::glEnable(kFog); }, 0, 1, 0, 0, 0},
};

// ImmediateTest is also used with TEST_F and has no parameter of its own; WithParamInterface adds
// it here.
class RequiredLayoutTest : public ImmediateTest, public ::testing::WithParamInterface<LayoutRow> {};

// Sets the row's state, draws one triangle and compares the layout of the last submitted batch,
// then the values of the attributes present.
TEST_P(RequiredLayoutTest, VerticesCarryWhatTheStateConsumes) {
    const LayoutRow& r = GetParam();
    BatchRecorder recorder;
    recorder.Attach(Hardware());
    r.set();
    // Colour, normal and coordinates are given in each row, used or not, so that an absent
    // attribute shows the state's choice and not a missing call.
    GLEntry::glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    GLEntry::glNormal3f(0.0f, 0.0f, 1.0f);
    GLEntry::glTexCoord2f(0.5f, 0.25f);
    GLEntry::glBegin(glenum::TRIANGLES);
    for (int i = 0; i < 3; ++i) GLEntry::glVertex3f(GLfloat(i), 1.0f, 0.0f);
    GLEntry::glEnd();
    ASSERT_FALSE(recorder.batches.empty());
    const SubmittedBatch& b = recorder.batches.back();
    EXPECT_EQ(b.Count(), 3u);
    EXPECT_EQ(b.layout.normal, r.normal);
    // Colour is compared as present or absent, because the row's 1 is a marker and not a component
    // count.
    EXPECT_EQ(b.layout.color != 0, r.color != 0);
    EXPECT_EQ(b.layout.secondaryColor, r.secondary);
    EXPECT_EQ(b.layout.fogCoord, r.fog);
    EXPECT_EQ(b.layout.texCoord[0], r.tex0);
    // Slot returns four components with the missing ones filled in: vertex 1, given as (1, 1, 0),
    // reads back with w = 1, and the two coordinates below as {0.5, 0.25, 0, 1}.
    EXPECT_EQ(b.Slot(1, kWriterPosition), (std::vector<GLfloat>{1, 1, 0, 1}));
    if (r.normal) {
        EXPECT_EQ(b.Slot(2, kWriterNormal), (std::vector<GLfloat>{0, 0, 1, 1}));
    }
    if (r.tex0) {
        EXPECT_EQ(b.Slot(0, kWriterTexCoord0), (std::vector<GLfloat>{0.5f, 0.25f, 0, 1}));
    }
    if (r.color) {
        EXPECT_EQ(b.Slot(0, kWriterColor)[1], 0.5f);
    }
}

// Named by index because the state texts contain spaces, which a test name may not.
INSTANTIATE_TEST_SUITE_P(States, RequiredLayoutTest, ::testing::ValuesIn(kLayoutRows),
                         [](const ::testing::TestParamInfo<LayoutRow>& i) { return "row" + std::to_string(i.index); });

// Once the first glEdgeFlag(GL_FALSE) was seen, every later vertex carries its edge flag.
TEST_F(ImmediateTest, AfterAFalseEdgeFlagEveryLayoutCarriesTheFlag) {
    BatchRecorder recorder;
    recorder.Attach(Hardware());
    GLEntry::glEdgeFlag(0);
    // The current flag is TRUE again when the vertices come, so it is the earlier FALSE, not the
    // current value, that makes the layouts carry it.
    GLEntry::glEdgeFlag(1);
    for (GLenum mode : {glenum::TRIANGLES, glenum::POINTS}) {
        GLEntry::glBegin(mode);
        for (int i = 0; i < 3; ++i) GLEntry::glVertex3f(GLfloat(i), 0.0f, 0.0f);
        GLEntry::glEnd();
        ASSERT_FALSE(recorder.batches.empty());
        EXPECT_NE(recorder.batches.back().layout.edgeFlag, 0u) << mode;
    }
}

}  // namespace
}  // namespace gltest

namespace gltest {
namespace {

// The path choice: all render-mode bits clear keep the hardware path; a
// render mode other than GL_RENDER, a device without hardware vertex
// processing and a split primitive choose the software path; a vertex
// program the generic path, and so does a fragment program that reads a
// coordinate set past the four of the hardware vertex format under the
// fixed-function vertex stage, lit or not, its points attenuated or not.
constexpr GLenum kFragmentProgram = 0x8804, kVertexProgram = 0x8620, kProgramAscii = 0x8875;
// Holds the program of the row in progress. The two Use functions overwrite it and the matching
// End function deletes it, so each Use needs its End before the next.
GLuint g_uiRowProgram = 0;
// The text is loaded into whatever program is bound to the target, so the bind has to come before
// glProgramStringARB.
void UseArbFragment(const char* pszText) {
    GLEntry::glGenProgramsARB(1, &g_uiRowProgram);
    GLEntry::glBindProgramARB(kFragmentProgram, g_uiRowProgram);
    GLEntry::glProgramStringARB(kFragmentProgram, kProgramAscii, GLsizei(std::strlen(pszText)), pszText);
    GLEntry::glEnable(kFragmentProgram);
}
void EndArbFragment() {
    GLEntry::glDisable(kFragmentProgram);
    GLEntry::glBindProgramARB(kFragmentProgram, 0);
    GLEntry::glDeleteProgramsARB(1, &g_uiRowProgram);
}
// Links a program with a fragment shader alone, which leaves the vertex stage to the fixed
// function.
void UseGlslFragment(const char* pszText) {
    const GLuint s = GLEntry::glCreateShader(0x8B30);
    GLEntry::glShaderSource(s, 1, &pszText, nullptr);
    GLEntry::glCompileShader(s);
    g_uiRowProgram = GLEntry::glCreateProgram();
    GLEntry::glAttachShader(g_uiRowProgram, s);
    GLEntry::glLinkProgram(g_uiRowProgram);
    // The shader is still attached, so this marks it for deletion and it lives on until the
    // program goes.
    GLEntry::glDeleteShader(s);
    GLEntry::glUseProgram(g_uiRowProgram);
}
void EndGlslFragment() {
    // A program in use would merely be marked for deletion, so it is taken out of use first.
    GLEntry::glUseProgram(0);
    GLEntry::glDeleteProgram(g_uiRowProgram);
}
constexpr char kReadsSet5[] = "!!ARBfp1.0\nMOV result.color, fragment.texcoord[5];\nEND\n";
constexpr GLenum kPointDistanceAttenuation = 0x8129, kVertexProgramPointSize = 0x8642;
// Called in pairs, true to set and false to undo. The second call leaves the light positions and
// generation modes changed, but disables the lights and the generation that read them.
void SetEveryFixedFunctionFeature(bool bOn) {
    constexpr GLenum kLight0 = 0x4000, kPosition = 0x1203, kSpotCutoff = 0x1206, kLocalViewer = 0x0B51,
                     kTwoSide = 0x0B52, kColorControl = 0x81F8, kSeparate = 0x81FA, kSingle = 0x81F9,
                     kTexture0 = 0x84C0, kR = 0x2002, kQ = 0x2003, kGenR = 0x0C62, kGenQ = 0x0C63,
                     kReflectionMap = 0x8512;
    // A w of 1 makes the light positional and 0 directional; a cutoff of 180 degrees means no spot
    // cone.
    const GLfloat afPosition[4] = {0.1f, 0.2f, 1, bOn ? 1.0f : 0.0f}, afSpot = bOn ? 30.0f : 180.0f;
    // The point size is scaled by 1 / sqrt(a + b * d + c * d * d). With {1, 0.5, 0} a point at
    // distance 6 is drawn at half size, as 1 + 3 = 4; {1, 0, 0} leaves the size alone.
    const GLfloat afAttenuation[3] = {1, bOn ? 0.5f : 0.0f, 0};
    for (GLenum l = kLight0; l < kLight0 + 8; ++l) {
        GLEntry::glLightfv(l, kPosition, afPosition);
        GLEntry::glLightfv(l, kSpotCutoff, &afSpot);
        bOn ? GLEntry::glEnable(l) : GLEntry::glDisable(l);
    }
    GLEntry::glLightModeli(kLocalViewer, bOn);
    GLEntry::glLightModeli(kTwoSide, bOn);
    GLEntry::glLightModeli(kColorControl, bOn ? kSeparate : kSingle);
    GLEntry::glPointParameterfv(kPointDistanceAttenuation, afAttenuation);
    for (GLenum u = kTexture0; u < kTexture0 + 8; ++u) {
        GLEntry::glActiveTexture(u);
        for (GLenum c : {kS, kT, kR}) GLEntry::glTexGeni(c, kGenMode, kReflectionMap);
        // GL does not accept the reflection map for q, so q gets object-linear generation.
        GLEntry::glTexGeni(kQ, kGenMode, kObjectLinear);
        for (GLenum e : {kGenS, kGenT, kGenR, kGenQ}) bOn ? GLEntry::glEnable(e) : GLEntry::glDisable(e);
    }
    // The loop ends with the eighth unit active; later texture calls expect unit 0.
    GLEntry::glActiveTexture(kTexture0);
    if (bOn) {
        GLEntry::glEnable(kColorMaterial);
        GLEntry::glEnable(kLighting);
        UseArbFragment(
            "!!ARBfp1.0\nTEMP a;\nADD a, fragment.texcoord[4], fragment.texcoord[5];\n"
            "ADD result.color, a, fragment.texcoord[6];\nEND\n");
    } else {
        // Deletes the program the call with true created, through g_uiRowProgram.
        EndArbFragment();
        GLEntry::glDisable(kLighting);
        GLEntry::glDisable(kColorMaterial);
    }
}

// Unlike LayoutRow, these rows share one context within one test, so each needs a reset. Both
// functions take the GLApiExec because some rows change state that no GL call reaches.
struct SelectionRow {
    const char* state;
    void (*set)(GLApiExec&);
    void (*reset)(GLApiExec&);
    MUINT32 bits;
};
const SelectionRow kSelectionRows[] = {
    {"defaults", [](GLApiExec&) {}, [](GLApiExec&) {}, 0},
    {"GL_SELECT",
     [](GLApiExec&) {
         // Static because GL keeps the pointer and may write hits to it after this lambda has
         // returned.
         static GLuint s_auiNames[8];
         // The buffer must be given before selection mode is entered, or glRenderMode fails with
         // an error.
         GLEntry::glSelectBuffer(8, s_auiNames);
         GLEntry::glRenderMode(0x1C02);
     },
     [](GLApiExec&) { GLEntry::glRenderMode(0x1C00); }, kModeBitRenderMode},
    {"GL_VERTEX_PROGRAM_ARB", [](GLApiExec&) { GLEntry::glEnable(0x8620); },
     [](GLApiExec&) { GLEntry::glDisable(0x8620); }, kModeBitGeneric},
    {"a split primitive", [](GLApiExec& x) { x.SetDirtyModeFlag(1); }, [](GLApiExec& x) { x.SetDirtyModeFlag(0); },
     kModeBitSplitPrimitive},
    {"no hardware vertex processing",
     [](GLApiExec& x) {
         WGLICDLink::Instance().m_oPrimaryCaps.vertexProcessing = 0;
         // The capability record is written directly and nothing notes the change, so the area is
         // marked dirty by hand; otherwise the derived bits would stay as they were.
         x.m_uiDirtyA |= kDirtyRenderModeBits;
     },
     [](GLApiExec& x) {
         WGLICDLink::Instance().m_oPrimaryCaps.vertexProcessing = 1;
         x.m_uiDirtyA |= kDirtyRenderModeBits;
     },
     kModeBitNoHwVertices},
    {"an unfilled capability record",
     [](GLApiExec& x) {
         // An invalid record counts as no hardware vertex processing, even though its
         // vertexProcessing field is left as it was.
         WGLICDLink::Instance().m_oPrimaryCaps.valid = 0;
         x.m_uiDirtyA |= kDirtyRenderModeBits;
     },
     [](GLApiExec& x) {
         WGLICDLink::Instance().m_oPrimaryCaps.valid = 1;
         x.m_uiDirtyA |= kDirtyRenderModeBits;
     },
     kModeBitNoHwVertices},
    {"an ARB fragment program reading set 5", [](GLApiExec&) { UseArbFragment(kReadsSet5); },
     [](GLApiExec&) { EndArbFragment(); }, kModeBitGeneric},
    {"an ARB fragment program reading sets 0 to 3",
     [](GLApiExec&) {
         // The counterpart of the row before: set 3 is the highest read and still fits the four
         // sets of the hardware vertex format, so no bit is set.
         UseArbFragment(
             "!!ARBfp1.0\nTEMP a;\nADD a, fragment.texcoord[0], fragment.texcoord[3];\n"
             "MAD result.color, fragment.texcoord[1], fragment.texcoord[2], a;\nEND\n");
     },
     [](GLApiExec&) { EndArbFragment(); }, 0},
    {"an ARB fragment program reading set 5, lit",
     [](GLApiExec&) {
         GLEntry::glEnable(kLighting);
         UseArbFragment(kReadsSet5);
     },
     [](GLApiExec&) {
         EndArbFragment();
         GLEntry::glDisable(kLighting);
     },
     kModeBitGeneric},
    {"an ARB fragment program reading set 5, points attenuated",
     [](GLApiExec&) {
         const GLfloat afAttenuation[3] = {1, 0.5f, 0};
         GLEntry::glPointParameterfv(kPointDistanceAttenuation, afAttenuation);
         UseArbFragment(kReadsSet5);
     },
     [](GLApiExec&) {
         EndArbFragment();
         // Constant attenuation again, so the rows that follow draw their points unscaled.
         const GLfloat afNone[3] = {1, 0, 0};
         GLEntry::glPointParameterfv(kPointDistanceAttenuation, afNone);
     },
     kModeBitGeneric},
    {"an ARB fragment program reading set 5, GL_VERTEX_PROGRAM_POINT_SIZE",
     [](GLApiExec&) {
         GLEntry::glEnable(kVertexProgramPointSize);
         UseArbFragment(kReadsSet5);
     },
     [](GLApiExec&) {
         EndArbFragment();
         GLEntry::glDisable(kVertexProgramPointSize);
     },
     kModeBitGeneric},
    // A long text of the stage: eight spot lights at positions on both
    // sides, a local viewer, the separate specular colour, colour material,
    // attenuated points, sets 4 to 6 read and generated on every unit.
    {"sets 4 to 6 read and generated under eight two-sided spot lights",
     [](GLApiExec&) { SetEveryFixedFunctionFeature(true); }, [](GLApiExec&) { SetEveryFixedFunctionFeature(false); },
     kModeBitGeneric},
    {"a GLSL fragment shader alone reading gl_TexCoord[7]",
     [](GLApiExec&) { UseGlslFragment("void main() { gl_FragColor = gl_TexCoord[7]; }\n"); },
     [](GLApiExec&) { EndGlslFragment(); }, kModeBitGeneric},
};

// Walks the rows on one context, checking the derived bits and then the table they install, and
// ends with the driver's own vertex program and the bits' dependence on dirty state.
TEST_F(ImmediateTest, TheRenderModeBitsChooseThePath) {
    VertexPathSelector& s = m_poContext->Get()->m_oSelection;
    for (const SelectionRow& r : kSelectionRows) {
        SCOPED_TRACE(r.state);
        r.set(Exec());
        EXPECT_EQ(VertexPath::DeriveRenderModeBits(&s, 255), r.bits);
        // Deriving computes the bits; the record's draw table is checked after they have been
        // applied.
        VertexPath::ApplyRenderModeBits(&s);
        // No bits give the hardware path and the generic bit alone the generic path; the other
        // rows, each with a single different bit, expect the software path.
        GLDrawTable* poWant = r.bits == 0 ? static_cast<GLDrawTable*>(Hardware())
                              : r.bits == kModeBitGeneric
                                  ? static_cast<GLDrawTable*>(Device()->GetGenericVertexPath())
                                  : static_cast<GLDrawTable*>(Device()->GetSoftwareVertexPath());
        EXPECT_EQ(Record()->directDrawTable, poWant);
        r.reset(Exec());
        EXPECT_EQ(VertexPath::DeriveRenderModeBits(&s, 255), 0u) << "back to the hardware path";
        // Applied after the reset as well, so that the next row starts from the hardware path.
        VertexPath::ApplyRenderModeBits(&s);
    }
    // The driver's own vertex program is none of the application's: no
    // error, GL_VERTEX_PROGRAM_ARB off and no program bound to it.
    UseArbFragment(kReadsSet5);
    EXPECT_EQ(VertexPath::DeriveRenderModeBits(&s, 255), kModeBitGeneric);
    VertexPath::ApplyRenderModeBits(&s);
    EXPECT_EQ(GLEntry::glGetError(), 0u);
    EXPECT_FALSE(GLEntry::glIsEnabled(kVertexProgram));
    // Starts at -1 so that a query that writes nothing cannot pass for the expected 0.
    GLint iBound = -1;
    GLEntry::glGetProgramivARB(kVertexProgram, 0x8677, &iBound);
    EXPECT_EQ(iBound, 0);
    // An application's vertex program takes the stage over, and its end
    // leaves the fragment program's draws on the generic path still.
    GLEntry::glEnable(kVertexProgram);
    // With the target enabled, the effective program is the application's current one and no
    // longer the driver's.
    EXPECT_EQ(Exec().GlslProgram().EffectiveVertexProgram(), Exec().ArbProgram().Current(kVertexProgram));
    GLEntry::glDisable(kVertexProgram);
    EXPECT_EQ(VertexPath::DeriveRenderModeBits(&s, 255), kModeBitGeneric);
    EndArbFragment();
    EXPECT_EQ(VertexPath::DeriveRenderModeBits(&s, 255), 0u);
    // With the fragment program gone the driver's vertex program is no longer in effect either.
    EXPECT_EQ(Exec().GlslProgram().EffectiveVertexProgram(), nullptr);
    VertexPath::ApplyRenderModeBits(&s);
    // The bits stand until an area that bears on them changes.
    Exec().ClearDirtyState();
    // The same change as in the row without hardware vertex processing, but with no dirty bit set,
    // so the earlier result of 0 is returned.
    WGLICDLink::Instance().m_oPrimaryCaps.vertexProcessing = 0;
    EXPECT_EQ(VertexPath::DeriveRenderModeBits(&s, 255), 0u);
    // The link instance is reached statically and is not part of this context, so the value is put
    // back for later tests.
    WGLICDLink::Instance().m_oPrimaryCaps.vertexProcessing = 1;
}

}  // namespace
}  // namespace gltest
