// Matrix stacks and commands, clip planes, lights, materials and the light
// model.
#include <cmath>

#include "ContextTestSupport.h"

namespace ctxtest {
namespace {

using TransformTest = ContextTest;

// Each pass translates the top by 1 and then pushes a copy, so the 31 pushes fill levels 1 to 31
// above the bottom one. The bottom holds x = 1, the next level 2, and the two highest both hold
// 31. The 32nd push must overflow, and after 31 pops one more must underflow.
TEST_F(TransformTest, StacksHoldThirtyTwoMatrices) {
    for (GLenum eMode : {glenum::MODELVIEW, glenum::PROJECTION, glenum::TEXTURE, glenum::PRIVATE_MATRIX_QEL, 0x88C3u}) {
        Exec().glMatrixMode(eMode);
        for (int i = 0; i < 31; ++i) {
            Exec().glTranslatef(1, 0, 0);
            Exec().glPushMatrix();
        }
        EXPECT_EQ(Error(), glenum::NO_ERROR) << std::hex << eMode;
        // Element 12 is the x translation in column-major order, 31 at this point. Reading it
        // before and after the refused push shows that an overflow leaves the top as it was.
        const GLfloat fTop = Exec().Transform().CurrentMatrix()[12];
        Exec().glPushMatrix();
        EXPECT_EQ(Error(), glenum::STACK_OVERFLOW) << std::hex << eMode;
        EXPECT_EQ(Exec().Transform().CurrentMatrix()[12], fTop);
        for (int i = 0; i < 31; ++i) Exec().glPopMatrix();
        EXPECT_EQ(Exec().Transform().CurrentMatrix()[12], 1.0f) << "the bottom was translated once";
        Exec().glPopMatrix();
        EXPECT_EQ(Error(), glenum::STACK_UNDERFLOW) << std::hex << eMode;
    }
}

// 0x88C7 is accepted and 0x88C8 refused, which fixes the upper end of that range. 0x9999 raises no
// error, so an unfamiliar value is not refused merely for being unfamiliar.
TEST_F(TransformTest, MatrixModes) {
    const std::pair<GLenum, GLenum> kModes[] = {
        {glenum::MODELVIEW, 0},
        {glenum::PROJECTION, 0},
        {glenum::TEXTURE, 0},
        {0x9999, 0},
        {0x88C0, 0},
        {0x88C7, 0},
        {0x88C8, glenum::INVALID_ENUM},
        {glenum::COLOR, glenum::INVALID_ENUM},
    };
    for (const auto& [eMode, eError] : kModes) {
        // Run before each mode, so that a mark found in m_uiDirtyA can only come from the
        // glMatrixMode call under test, whether it was accepted or refused.
        Validated();
        Exec().glMatrixMode(eMode);
        EXPECT_EQ(Error(), eError) << std::hex << eMode;
        EXPECT_EQ(Exec().m_uiDirtyA, 0u) << "glMatrixMode marks nothing";
    }
}

// A zero angle, a zero axis and an axis of length 1e-7 are each skipped, leaving the matrix
// exactly the identity. The skip concerns the multiplication only: state is still marked and the
// Transform counter rises once for each of the three calls.
TEST_F(TransformTest, RotationsSkippedFastAndGeneral) {
    Validated();
    Exec().glRotatef(0, 1, 0, 0);
    Exec().glRotatef(90, 0, 0, 0);
    Exec().glRotatef(90, 1e-7f, 0, 0);
    GLMatrix4 oIdentity;
    oIdentity.SetIdentity();
    EXPECT_EQ(Values(&Exec().Transform().CurrentMatrix()[0], 16), Values(&oIdentity[0], 16));
    EXPECT_TRUE(Checking()) << "a skipped rotation still marks";
    EXPECT_EQ(Exec().Counter(ChangeCounter::Transform), 3u);

    Exec().glRotatef(90, 0, 0, 1);
    const GLMatrix4& m = Exec().Transform().CurrentMatrix();
    // The angle is converted to radians in double, narrowed to float and only then passed to the
    // float cosine. The float nearest to pi / 2 lies slightly above it, so the result is about
    // -4.37e-8 and not 0. The exact comparisons below hold only if the implementation rounds in
    // the same order.
    const GLfloat c = std::cos(static_cast<GLfloat>(90 * 0.017453292519943295));
    EXPECT_EQ(m[0], c);
    EXPECT_EQ(m[1], 1.0f);
    EXPECT_EQ(m[4], -1.0f);
    EXPECT_EQ(m[5], c);
    EXPECT_NEAR(c, -4.37e-8f, 1e-9f);

    Exec().glLoadIdentity();
    Exec().glRotatef(30, 0, 2, 0);  // the general path, same axis as (0, 1, 0)
    // Taken by value, since the next glLoadIdentity and glRotatef replace the current matrix that
    // it is compared with.
    const GLMatrix4 oGeneral = Exec().Transform().CurrentMatrix();
    Exec().glLoadIdentity();
    Exec().glRotatef(30, 0, 1, 0);
    // An axis of length 2 has to be brought to unit length first, and that extra arithmetic may
    // round differently from the single-axis path. Hence a tolerance of 2 units in the last place
    // instead of equality.
    for (int i = 0; i < 16; ++i) EXPECT_LE(Ulps(oGeneral[i], Exec().Transform().CurrentMatrix()[i]), 2) << i;
}

// One projection call: frustum selects glFrustum or glOrtho, the six numbers are its arguments in
// order, and error is the expected code, with 0 for an accepted call.
struct ProjectionCase {
    bool frustum;
    GLdouble l, r, b, t, n, f;
    GLenum error;
};
// Both calls refuse left = right and bottom = top. The frustum also refuses a near or far distance
// that is not positive, as the rows with 0 and -1 show. Equal near and far distances raise no
// error in either call.
TEST_F(TransformTest, FrustumAndOrthoRefusals) {
    const ProjectionCase kCases[] = {
        {true, -1, 1, -1, 1, 0, 10, glenum::INVALID_VALUE},
        {true, -1, 1, -1, 1, 1, -1, glenum::INVALID_VALUE},
        {true, 1, 1, -1, 1, 1, 10, glenum::INVALID_VALUE},
        {true, -1, 1, 2, 2, 1, 10, glenum::INVALID_VALUE},
        {true, -1, 1, -1, 1, 1, 1, 0},
        {false, 1, 1, -1, 1, 1, 10, glenum::INVALID_VALUE},
        {false, -1, 1, 3, 3, 1, 10, glenum::INVALID_VALUE},
        {false, -1, 1, -1, 1, 5, 5, 0},
    };
    for (const ProjectionCase& c : kCases) {
        // The identity is loaded before Validated(), because the load itself may mark state. The
        // mark checked below then belongs to the projection call alone.
        Exec().glLoadIdentity();
        Validated();
        if (c.frustum)
            Exec().glFrustum(c.l, c.r, c.b, c.t, c.n, c.f);
        else
            Exec().glOrtho(c.l, c.r, c.b, c.t, c.n, c.f);
        EXPECT_EQ(Error(), c.error) << c.frustum << " " << c.l << c.r << c.b << c.t << c.n << c.f;
        EXPECT_TRUE(Checking()) << "marked also after an error";
        if (c.error != 0) {
            // Element 0 of the identity is still 1, so a refused call did not multiply its matrix
            // in. For accepted rows only the error and the mark are checked.
            EXPECT_EQ(Exec().Transform().CurrentMatrix()[0], 1.0f);
        }
    }
}

// A plane is multiplied by the inverse of the model-view current at the call and stored that way,
// so later matrix changes do not move it. The two accepted calls use different plane indices,
// which also shows that each lands in its own slot.
TEST_F(TransformTest, ClipPlanesAreKeptInEyeSpace) {
    const GLdouble adPlane[4] = {1, 2, 3, 4};
    const GLfloat afSingular[16] = {};
    Exec().glLoadMatrixf(afSingular);
    Exec().glClipPlane(glenum::CLIP_PLANE0 + 1, adPlane);
    EXPECT_EQ(Values(Exec().Transform().clipPlanes[1], 4), (std::vector<GLfloat>{1, 2, 3, 4}))
        << "a singular model-view inverts to the identity";
    Exec().glLoadIdentity();
    Exec().glTranslatef(0, 0, -5);
    Exec().glClipPlane(glenum::CLIP_PLANE0, adPlane);
    // p x M^-1 with M^-1 translating by +5: d = 4 + 3 x 5.
    EXPECT_EQ(Values(Exec().Transform().clipPlanes[0], 4), (std::vector<GLfloat>{1, 2, 3, 19}));
    EXPECT_TRUE(Exec().Transform().m_uiDirty & kTransformClipPlanes);
    // Planes are numbered from 0, so index 6 asks for a seventh and is refused.
    Exec().glClipPlane(glenum::CLIP_PLANE0 + 6, adPlane);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
}

TEST_F(TransformTest, DirtyBitsFollowTheModeAndTheUnit) {
    Exec().glMatrixMode(0x88C3);
    // Cleared after the mode is chosen, so the zero checked below speaks only for the push, the
    // pop and the load on the program matrix stack.
    Exec().Transform().m_uiDirty = 0;
    Exec().glPushMatrix();
    Exec().glPopMatrix();
    Exec().glLoadIdentity();
    EXPECT_EQ(Exec().Transform().m_uiDirty, 0u) << "program matrices have no bit";
    Exec().glMatrixMode(glenum::TEXTURE);
    Exec().glActiveTexture(glenum::TEXTURE0 + 5);
    const GLfloat afScale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    Exec().glLoadMatrixf(afScale);
    // Equality, not a mask: since the last clearing, the mode change and the change of active unit
    // have added no bit of their own. The raster word is masked instead, as other bits may be set
    // there.
    EXPECT_EQ(Exec().Transform().m_uiDirty, 0x80u);
    EXPECT_EQ(Exec().Transform().m_uiRasterDirty & 0x80u, 0x80u);
    EXPECT_EQ((*Exec().Transform().m_aoTexture[5].Top())[0], 2.0f);
    // The load went to the stack of the active unit 5 only; unit 0 still has its identity.
    EXPECT_EQ((*Exec().Transform().m_aoTexture[0].Top())[0], 1.0f);
}

// Each input element holds its own index, so a stored value names its source. Element 1 must come
// from input 4, element 4 from input 1 and element 12 from input 3.
TEST_F(TransformTest, TransposedLoadsStoreTheTranspose) {
    GLfloat af[16];
    for (int i = 0; i < 16; ++i) af[i] = static_cast<GLfloat>(i);
    Exec().glLoadTransposeMatrixf(af);
    const GLMatrix4& m = Exec().Transform().CurrentMatrix();
    EXPECT_EQ(m[1], 4.0f);
    EXPECT_EQ(m[4], 1.0f);
    EXPECT_EQ(m[12], 3.0f);
}

// ---- Lighting -----------------------------------------------------------------

using LightingTest = ContextTest;

// A labelled call with its expected error. The label is more than a message: the test compares it
// with "light 8" to choose the expected dirty bits, so renaming that row changes what is checked.
struct LightCase {
    const char* text;
    std::function<void(GLApiExec&)> call;
    GLenum error;
};

// A spot cutoff is accepted up to 90 and at exactly 180, but not between them or below 0. The rows
// share one context and run in order, which the final check of the cutoff depends on.
TEST_F(LightingTest, LightParameterChecks) {
    const GLfloat afColor[4] = {1, 0, 0, 1};
    const LightCase kCases[] = {
        {"cutoff 90", [](GLApiExec& e) { e.glLightf(glenum::LIGHT0, glenum::SPOT_CUTOFF, 90.0f); }, 0},
        {"cutoff 180", [](GLApiExec& e) { e.glLightf(glenum::LIGHT0, glenum::SPOT_CUTOFF, 180.0f); }, 0},
        {"cutoff 90.5", [](GLApiExec& e) { e.glLightf(glenum::LIGHT0, glenum::SPOT_CUTOFF, 90.5f); }, 0x501},
        {"cutoff -1", [](GLApiExec& e) { e.glLightf(glenum::LIGHT0, glenum::SPOT_CUTOFF, -1.0f); }, 0x501},
        {"cutoff -5 int", [](GLApiExec& e) { e.glLighti(glenum::LIGHT0, glenum::SPOT_CUTOFF, -5); }, 0x501},
        {"exponent 129", [](GLApiExec& e) { e.glLighti(glenum::LIGHT0, glenum::SPOT_EXPONENT, 129); }, 0x501},
        {"attenuation -1", [](GLApiExec& e) { e.glLightf(glenum::LIGHT0, glenum::LINEAR_ATTENUATION, -1); }, 0x501},
        {"light 8", [](GLApiExec& e) { e.glLightf(glenum::LIGHT0 + 8, glenum::SPOT_CUTOFF, 9.0f); }, 0x500},
        {"scalar ambient", [](GLApiExec& e) { e.glLightf(glenum::LIGHT0, glenum::AMBIENT, 1.0f); }, 0x500},
        {"vector ambient", [&](GLApiExec& e) { e.glLightfv(glenum::LIGHT0, glenum::AMBIENT, afColor); }, 0},
    };
    for (const LightCase& c : kCases) {
        Exec().Lighting().m_uiDirty = 0;
        c.call(Exec());
        EXPECT_EQ(Error(), c.error) << c.text;
        // Bit 0x40 is set as soon as the light exists, even if the parameter name or value is then
        // refused. Light 8 is out of range and is turned away before anything is marked.
        EXPECT_EQ(Exec().Lighting().m_uiDirty, std::strcmp(c.text, "light 8") == 0 ? 0u : 0x40u) << c.text;
    }
    // The 180 comes from the second row, the last accepted cutoff; the refused 90.5, -1 and -5
    // after it did not overwrite it.
    EXPECT_EQ(Exec().Lighting().lights[0].spotCutoff, 180.0f);
}

TEST_F(LightingTest, PositionsAndDirectionsTakeTheModelViewOfTheMoment) {
    const GLfloat afDirectional[4] = {1, 2, 3, 0};
    const GLfloat afPoint[4] = {2, 4, 6, 2};
    Exec().glLightfv(glenum::LIGHT0 + 1, glenum::POSITION, afDirectional);
    // A reference, so the checks below see each later glLightfv without fetching the record again.
    const LightRecord& oLight = Exec().Lighting().lights[1];
    EXPECT_EQ(Values(oLight.position, 4), (std::vector<GLfloat>{1, 2, 3, 0}));
    EXPECT_EQ(oLight.directional, 1);
    EXPECT_EQ(Values(oLight.derivedPosition, 4), (std::vector<GLfloat>{1, 2, 3, 0}));
    Exec().glLightfv(glenum::LIGHT0 + 1, glenum::POSITION, afPoint);
    EXPECT_EQ(Values(oLight.position, 4), (std::vector<GLfloat>{2, 4, 6, 2}));
    EXPECT_EQ(oLight.directional, 0);
    // With w = 2 the derived position is divided through: (2, 4, 6, 2) becomes (1, 2, 3, 1). The
    // position field keeps the undivided values, and a light with w = 0 is not divided at all.
    EXPECT_EQ(Values(oLight.derivedPosition, 4), (std::vector<GLfloat>{1, 2, 3, 1}));
    // A direction under a scale that differs by axis is carried by the
    // matrix itself, as a position is: (2 x 1, 1, 0), not (1 / 2, 1, 0).
    Exec().glPushMatrix();
    Exec().glScalef(2, 1, 1);
    const GLfloat afSlanted[4] = {1, 1, 0, 0};
    Exec().glLightfv(glenum::LIGHT0 + 1, glenum::POSITION, afSlanted);
    EXPECT_EQ(Values(oLight.derivedPosition, 4), (std::vector<GLfloat>{2, 1, 0, 0}));
    Exec().glPopMatrix();

    Exec().glTranslatef(10, 0, 0);
    Exec().glRotatef(90, 0, 0, 1);
    const GLfloat afDirection[3] = {1, 0, 0};
    Exec().glLightfv(glenum::LIGHT0 + 1, glenum::SPOT_DIRECTION, afDirection);
    // The model-view's upper 3x3 times d: the rotation only.
    EXPECT_NEAR(oLight.spotDirection[0], 0.0f, 1e-7f);
    EXPECT_EQ(oLight.spotDirection[1], 1.0f);
    EXPECT_EQ(oLight.spotDirection[2], 0.0f);
    Exec().glLightfv(glenum::LIGHT0 + 1, glenum::POSITION, afDirectional);
    // Since w is 0 the translation drops out, and the z term is 0 under this rotation. Only
    // elements 0 and 4 are left, giving about -2 for the direction (1, 2, 3).
    EXPECT_EQ(oLight.position[0],
              Exec().Transform().CurrentMatrix()[0] * 1 + Exec().Transform().CurrentMatrix()[4] * 2);
}

TEST_F(LightingTest, LightModelRows) {
    const GLfloat afFive[1] = {5.0f};
    Validated();
    Exec().glLightModelf(glenum::LIGHT_MODEL_COLOR_CONTROL, 5.0f);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    Exec().glLightModelfv(glenum::LIGHT_MODEL_COLOR_CONTROL, afFive);
    EXPECT_EQ(Error(), glenum::NO_ERROR) << "the vector form ignores it";
    // Checked after both forms: the scalar one reported an error and the vector one stayed silent,
    // yet neither marked state.
    EXPECT_FALSE(Checking()) << "nothing changed, nothing marked";
    Exec().glLightModelf(glenum::LIGHT_MODEL_TWO_SIDE, 0.9f);
    // The float is cut to an integer before use, so 0.9 counts as 0. By the same route 257 is
    // 0x101, whose low byte is 1.
    EXPECT_EQ(Exec().Lighting().twoSide, 0);
    Exec().glLightModelf(glenum::LIGHT_MODEL_TWO_SIDE, 257.0f);
    EXPECT_EQ(Exec().Lighting().twoSide, 1) << "the low byte";
    EXPECT_TRUE(Checking());
    Exec().glLightModelf(glenum::LIGHT_MODEL_AMBIENT, 1.0f);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    // The extremes of the int range must map to exactly 1 and -1. The smallest is written as a
    // subtraction because 2147483648 on its own does not fit an int literal.
    const GLint aiAmbient[4] = {2147483647, 0, -2147483647 - 1, 0};
    Exec().glLightModeliv(glenum::LIGHT_MODEL_AMBIENT, aiAmbient);
    EXPECT_EQ(Exec().Lighting().modelAmbient[0], 1.0f);
    EXPECT_EQ(Exec().Lighting().modelAmbient[2], -1.0f);
}

TEST_F(LightingTest, MaterialRows) {
    Exec().glMaterialf(glenum::FRONT_AND_BACK, glenum::SHININESS, 200.0f);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    // A value above the limit is refused for both faces of FRONT_AND_BACK, so neither keeps part
    // of the change.
    EXPECT_EQ(Exec().Lighting().front.shininess, 0.0f);
    EXPECT_EQ(Exec().Lighting().back.shininess, 0.0f);
    Exec().glMateriali(glenum::FRONT, glenum::SHININESS, -1);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    const GLfloat afColor[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    Exec().glMaterialfv(glenum::BACK, glenum::AMBIENT_AND_DIFFUSE, afColor);
    EXPECT_EQ(Values(Exec().Lighting().back.ambient, 4), Values(afColor, 4));
    EXPECT_EQ(Values(Exec().Lighting().back.diffuse, 4), Values(afColor, 4));
    // The combined name wrote ambient and diffuse of the back face only; the front keeps its
    // default diffuse of 0.8.
    EXPECT_EQ(Exec().Lighting().front.diffuse[0], 0.8f);
    Exec().Lighting().m_uiDirty = 0;
    Exec().glMaterialf(glenum::FRONT, glenum::EMISSION, 1.0f);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    EXPECT_EQ(Exec().Lighting().m_uiDirty, kLightingDirtyMaterial) << "a refused pname still marks the face";
    Exec().Lighting().m_uiDirty = 0;
    // An unknown face is rejected before marking, unlike the refused parameter name above, where
    // the face was already known.
    Exec().glMaterialf(glenum::LEFT, glenum::SHININESS, 1.0f);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    EXPECT_EQ(Exec().Lighting().m_uiDirty, 0u);
}

TEST_F(LightingTest, ColorMaterialAndShadeModel) {
    Exec().glColorMaterial(glenum::FRONT, glenum::SHININESS);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    Exec().glColorMaterial(glenum::FRONT, glenum::EMISSION);
    EXPECT_EQ(Error(), glenum::NO_ERROR);
    Exec().glEnable(0x0B57);
    GLfloat* pfColor = Context().m_oAttribSink.m_oCurrent.color;
    // Written straight into the current attributes, so no colour command has passed the value on
    // to the material yet. Changing the tracking must do that first, or the front emission would
    // miss the last colour.
    pfColor[0] = 0.5f;
    Exec().glColorMaterial(glenum::BACK, glenum::SPECULAR);
    EXPECT_EQ(Exec().Lighting().front.emission[0], 0.5f) << "the old tracking took the colour";
    // The new target has not received the colour 0.5 from the switch itself and still holds its
    // default.
    EXPECT_EQ(Exec().Lighting().back.specular[0], 0.0f);
    Validated();
    // Smooth is already the current model, so setting it again must mark nothing; only the change
    // to flat does.
    Exec().glShadeModel(glenum::SMOOTH);
    EXPECT_FALSE(Checking());
    Exec().glShadeModel(glenum::FLAT);
    EXPECT_TRUE(Checking());
    Exec().glShadeModel(0x1234);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
}

}  // namespace
}  // namespace ctxtest
