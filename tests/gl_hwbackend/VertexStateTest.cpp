// The vertex side of validation: cull and fill codes, depth range, point
// attenuation, texture-coordinate generation, lights and materials.
#include "HwBackEndSupport.h"

namespace hwtest {
namespace {

constexpr GLenum kPoint = 0x1B00, kLine = 0x1B01, kFill = 0x1B02;
constexpr GLenum kFront = 0x404, kBack = 0x405, kFrontAndBack = 0x408, kCw = 0x900, kCcw = 0x901;

// Each row pins one outcome. Counterclockwise front faces give face code 3 in a window and 2
// elsewhere, and clockwise ones give the reverse. Cull code 1 means that culling is off. Point,
// line and fill modes are 1, 2 and 3. A back fill of 0 means that one mode is enough, because both
// faces share it or one of them is culled.
TEST(CullFillTest, CodesFollowFaceCullAndDestination) {
    struct Row {
        bool cull;
        GLenum cullFace, frontFace, frontMode, backMode;
        bool window;
        MUINT32 frontFaceCode, cullCode, fill, backFill;
    };
    // In the first two rows only the winding differs, yet fill and back fill trade places: line in
    // front gives 2 and 3 when counterclockwise, 3 and 2 when clockwise. Culling front faces
    // leaves the back mode as the fill, so kLine there gives 2. With both faces culled, the cull
    // code in these rows follows the destination alone: 3 for a window, 2 otherwise. The unknown
    // mode 0x1234 is taken as fill.
    const Row rows[] = {
        {false, kBack, kCcw, kLine, kFill, true, 3, 1, 2, 3},
        {false, kBack, kCw, kLine, kFill, true, 2, 1, 3, 2},
        {false, kBack, kCcw, kPoint, kPoint, true, 3, 1, 1, 0},
        {true, kBack, kCcw, kFill, kLine, true, 3, 2, 3, 0},
        {true, kBack, kCcw, kFill, kLine, false, 2, 3, 3, 0},
        {true, kFront, kCw, kFill, kLine, true, 2, 2, 2, 0},
        {true, kFront, kCcw, kFill, kLine, true, 3, 3, 2, 0},
        {true, kFrontAndBack, kCcw, kFill, kLine, true, 3, 3, 3, 0},
        {true, kFrontAndBack, kCcw, kFill, kLine, false, 2, 2, 3, 0},
        // No polygon is left to draw: lines and points are not set up as a polygon mode's.
        {true, kFrontAndBack, kCcw, kPoint, kLine, true, 3, 3, 3, 0},
        {true, kFrontAndBack, kCw, kLine, kPoint, true, 2, 3, 3, 0},
        {false, kBack, kCw, 0x1234, kFill, false, 3, 1, 3, 0},
    };
    for (const Row& r : rows) {
        const CullFill c = DeriveCullFill(r.cull, r.cullFace, r.frontFace, r.frontMode, r.backMode, r.window);
        // The subtraction binds tighter than the stream operator, so a failure prints the index of
        // its row.
        EXPECT_EQ(c.frontFace, r.frontFaceCode) << &r - rows;
        EXPECT_EQ(c.cull, r.cullCode) << &r - rows;
        EXPECT_EQ(c.fill, r.fill) << &r - rows;
        EXPECT_EQ(c.backFill, r.backFill) << &r - rows;
    }
}

// The expected types are 1 for a point light, 2 for a spot and 3 for a directional light. The
// cutoff is looked at first: only 180 lets w choose between 1 and 3, and a cutoff of NaN counts as
// a cone just as 45 does.
TEST(LightRecordTest, TypeFromPositionAndCutoff) {
    struct Row {
        GLfloat w, cutoff;
        MUINT32 type;
    };
    const Row rows[] = {
        {1.0f, 180.0f, 1}, {1.0f, 45.0f, 2}, {1.0f, __builtin_nanf(""), 2}, {0.0f, 45.0f, 2}, {0.0f, 180.0f, 3}};
    for (const Row& r : rows) {
        LightRecord l;
        l.position[3] = r.w;
        l.spotCutoff = r.cutoff;
        l.spotExponent = 2.0f;
        l.derivedPosition[0] = 7.0f, l.derivedPosition[1] = l.derivedPosition[2] = 0.0f;
        l.linearAttenuation = 0.5f;
        MUINT32 w[kLightRecordWords];
        BuildLightRecord(l, w);
        EXPECT_EQ(w[0], r.type) << r.w << " " << r.cutoff;
        EXPECT_EQ(w[20], F(2.0f));
        EXPECT_EQ(w[21], F(1.0f)) << "constant attenuation";
        EXPECT_EQ(w[25], F(r.cutoff)) << "cutoff in degrees";
        // Only the row with w 0 and cutoff 45 comes here. Its derived position (7, 0, 0) is
        // reduced to unit length before it is scaled, so the x word is 2^60 and not 7 times that.
        if (r.w == 0.0f && r.type == 2) {
            // A directional light with a cone: a spot light far along its
            // direction (2^60), not attenuated.
            EXPECT_EQ(w[13], F(0x1p60f));
            EXPECT_EQ(w[14], F(0.0f));
            EXPECT_EQ(w[22], F(0.0f)) << "linear attenuation";
        } else {
            EXPECT_EQ(w[13], F(7.0f));
            EXPECT_EQ(w[22], F(0.5f)) << "linear attenuation";
        }
    }
}

TEST(CodeTablesTest, MaterialSourceAndTexGenCodes) {
    EXPECT_EQ(MaterialFaceCode(kFrontAndBack), 3u);
    EXPECT_EQ(MaterialFaceCode(kFront), 1u);
    EXPECT_EQ(MaterialFaceCode(0x1234), 2u);
    // The last two values are not material parameters, yet they get the codes of GL_AMBIENT and
    // GL_EMISSION. A caller cannot tell an unknown mode from the result.
    const std::pair<GLenum, MUINT32> modes[] = {{0x1201, 1}, {0x1200, 2}, {0x1202, 3}, {0x1600, 4},
                                                {0x1602, 5}, {0x0100, 2}, {0x1700, 4}};
    for (auto [e, code] : modes) EXPECT_EQ(MaterialModeCode(e), code) << std::hex << e;
    // Here an unknown mode does show, as code 0. Code 4 is not among the results expected.
    const std::pair<GLenum, MUINT32> gen[] = {{0x2401, 1}, {0x2400, 2}, {0x2402, 3},
                                              {0x8512, 5}, {0x8511, 6}, {0x1234, 0}};
    for (auto [e, code] : gen) EXPECT_EQ(TexGenModeCode(e), code) << std::hex << e;
}

using VertexStateTest = BackEndTest;

TEST_F(VertexStateTest, PointAttenuationScalesByTheViewportHeightSquared) {
    const GLfloat afAttenuation[3] = {1.0f, 0.0f, 0.0f};
    Exec().glViewport(0, 0, 600, 600);
    Exec().glPointParameterfv(0x8129, afAttenuation);  // GL_POINT_DISTANCE_ATTENUATION
    // The three factors are constant, linear and quadratic. With a height of 600 each is
    // multiplied by 360000, so 1, 0.5 and 0 become 360000, 180000 and 0 in states 158 to 160.
    const GLfloat afOn[3] = {1.0f, 0.5f, 0.0f};
    Exec().glPointParameterfv(0x8129, afOn);
    ASSERT_EQ(Exec().Viewport().height, 600);
    // The set-up calls leave dirty bits of their own. Clearing them and then raising just one
    // keeps the emitter to the group under test.
    Exec().ClearDirtyState();
    Exec().m_uiDirtyA = kDirtyPoint;
    calls.clear();
    Emitter().EmitFixedFunctionVertexState();
    EXPECT_EQ(board.RenderState(157), 1u);
    EXPECT_EQ(board.RenderState(158), F(360000.0f));
    EXPECT_EQ(board.RenderState(159), F(180000.0f));
    EXPECT_EQ(board.RenderState(160), F(0.0f));
}

TEST_F(VertexStateTest, DepthRangeGoesAsScaleAndOffset) {
    Exec().glDepthRange(0.2, 0.8);
    Exec().ClearDirtyState();
    Exec().m_uiDirtyA = kDirtyViewport;
    calls.clear();
    Emitter().EmitVertexProgramRasterState();
    EXPECT_EQ(Sent(HwStateTarget::kDepthRange).size(), 1u);
    // The total is checked as well as the depth range's own count, so a viewport change may send
    // nothing else along with it.
    EXPECT_EQ(calls.size(), 1u);
    // Polygon dirty sends it once too, with the offsets, not twice.
    Exec().m_uiDirtyA = kDirtyViewport | kDirtyPolygon;
    calls.clear();
    Emitter().EmitVertexProgramRasterState();
    EXPECT_EQ(Sent(HwStateTarget::kDepthRange).size(), 1u);
    EXPECT_EQ(Target().MisLockedCalls(), 0u);
}

TEST_F(VertexStateTest, CullAndFillReachTheRenderContext) {
    Exec().glPolygonMode(kFront, kLine);
    Exec().glFrontFace(kCw);
    // This state is the second row of the cull and fill table: culling off, clockwise front faces,
    // line in front and fill behind. State 22 holds the cull code, state 8 the fill, extended
    // state 21 the back fill and extended state 5 the front face.
    Exec().ClearDirtyState();
    Exec().m_uiDirtyA = kDirtyPolygon;
    Emitter().EmitVertexProgramRasterState();
    EXPECT_EQ(board.RenderState(22), 1u);
    EXPECT_EQ(board.RenderState(8), 3u);
    EXPECT_EQ(board.ExtendedState(21), 2u);
    EXPECT_EQ(board.ExtendedState(5), 2u);
    Exec().glEnable(0x0B44);  // GL_CULL_FACE, back faces, window
    Exec().glFrontFace(kCcw);
    // With back faces culled only the front mode counts, so the fill becomes line (2). The back
    // fill must return to 0, or the value 2 of the first pass would stay in force.
    Exec().m_uiDirtyA = kDirtyPolygon;
    Emitter().EmitVertexProgramRasterState();
    EXPECT_EQ(board.RenderState(22), 2u);
    EXPECT_EQ(board.RenderState(8), 2u);
    EXPECT_EQ(board.ExtendedState(21), 0u);
}

TEST_F(VertexStateTest, SphereMapGenerationAndProjectiveUnits) {
    Exec().glTexGeni(0x2000, 0x2500, 0x2402);  // S: GL_SPHERE_MAP
    Exec().glTexGeni(0x2001, 0x2500, 0x2402);  // T
    Exec().glEnable(0x0C60);
    Exec().glEnable(0x0C61);
    Exec().ClearDirtyState();
    // Only the generation state is marked here, yet the texture transforms of the first four
    // units, states 16 to 19, are expected to go out with it.
    Exec().Texture().MarkDirty(kDirtyTexGen, false);
    Exec().m_uiDirtyA = 0;
    calls.clear();
    Emitter().EmitFixedFunctionVertexState();
    EXPECT_EQ(Shadow().stageExtras[0][0], 3u);
    EXPECT_EQ(Shadow().stageExtras[0][1], 3u);
    EXPECT_EQ(Shadow().stageExtras[0][2], 3u);
    EXPECT_EQ(Shadow().stageExtras[0][3], 2u) << "R keeps its eye-linear mode, disabled";
    EXPECT_EQ(Sent(HwStateTarget::kTransform), (std::vector<MUINT32>{16, 17, 18, 19}));
    EXPECT_EQ(Exec().Texture().projectiveUnit[0], 0);
    // A perspective row in unit 0's texture matrix makes it projective.
    const GLfloat afPerspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
    Exec().glMatrixMode(0x1702);  // GL_TEXTURE
    // GL matrices are stored by column, so the 1 at element 11 lies in the fourth row and makes q
    // equal to z. Element 15 is 0, so q has no constant part.
    Exec().glLoadMatrixf(afPerspective);
    Exec().ClearDirtyState();
    Exec().Transform().m_uiDirty = kTransformTexture0;
    calls.clear();
    Emitter().EmitFixedFunctionVertexState();
    EXPECT_EQ(Sent(HwStateTarget::kTransform), std::vector<MUINT32>{16});
    EXPECT_EQ(Exec().Texture().projectiveUnit[0], 1);
    // The projective flag has to fall again with an identity matrix; a flag that was only ever
    // raised would pass the check above and fail here.
    Exec().glLoadIdentity();
    Exec().ClearDirtyState();
    Exec().Transform().m_uiDirty = kTransformTexture0;
    Emitter().EmitFixedFunctionVertexState();
    EXPECT_EQ(Exec().Texture().projectiveUnit[0], 0);
}

TEST_F(VertexStateTest, LightsAndMaterialsGoByOneBasedIndex) {
    const GLfloat afSpot[4] = {0, 0, 1, 1};
    Exec().glEnable(0x0B50);                   // GL_LIGHTING
    Exec().glEnable(0x4000);                   // GL_LIGHT0
    Exec().glEnable(0x4007);                   // GL_LIGHT7
    Exec().glLightfv(0x4007, 0x1203, afSpot);  // GL_POSITION, positional
    Exec().glLightf(0x4007, 0x1206, 45.0f);    // GL_SPOT_CUTOFF
    Exec().glColorMaterial(kFrontAndBack, 0x1602);
    Exec().glEnable(0x0B57);  // GL_COLOR_MATERIAL
    Exec().ClearDirtyState();
    // All lighting bits are raised at once, so enables, light records and material sources go out
    // in one pass. Light 0 keeps its GL default position (0, 0, 1, 0), whose w of 0 makes it type
    // 3.
    Exec().Lighting().m_uiDirty = ~0u;
    calls.clear();
    Emitter().EmitFixedFunctionVertexState();
    EXPECT_EQ(board.RenderState(137), 1u);
    EXPECT_EQ(board.RenderState(141), 1u);
    EXPECT_TRUE(board.LightActive(1));
    EXPECT_TRUE(board.LightActive(8));
    EXPECT_FALSE(board.LightActive(2));
    EXPECT_EQ(board.LightType(1), 3u) << "light 0 is directional";
    EXPECT_EQ(board.LightType(8), 2u) << "light 7 is a spot";
    std::vector<MUINT32> lit = Sent(HwStateTarget::kLighting);
    EXPECT_EQ(std::count(lit.begin(), lit.end(), 8u), 2) << "enable and record of light 7 as 8";
    EXPECT_EQ(Target().MisLockedCalls(), 0u);
    // Nothing changed: nothing more than the lighting enable check.
    Exec().Lighting().m_uiDirty = 0;
    calls.clear();
    Emitter().EmitFixedFunctionVertexState();
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace hwtest
