// Lighting of a software batch and the per-vertex fog factor against a
// double-precision model of the lighting equation: every stage class, the
// colour-material paths, spot cones, flat shading and the selection at glBegin.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "Common/ICD/GL/swtnl/SwLighting.h"
#include "LightingModel.h"
#include "SwStageFixture.h"

namespace {

// Lights vertices held in the software path's streams and compares the colours written back with
// the double-precision model. A test sets the lighting and fog state, calls SelectForPrimitive as
// glBegin would, fills the vertices and runs LightRange; Check then reads position and normal back
// from the streams and evaluates the model on the same state. Lighting overwrites the colour
// streams, which some stages also take as input, so vertices are filled again before another run.
// The last test stands apart and measures the power function alone.
class SwLightingTest : public SwStageFixture {
protected:
    // Front and back get different diffuse, specular and shininess values, so a result computed
    // with the wrong side's material doesn't pass.
    void SetUp() override {
        SwStageFixture::SetUp();
        set = std::make_unique<SwLightingStageSet>(lighting.get(), fog.get());
        set->BindStreams(&streams);
        lighting->lightingEnabled = 1;
        const GLfloat afDiffuse[4] = {0.5f, 0.75f, 0.25f, 0.6f}, afSpecular[4] = {0.9f, 0.8f, 0.7f, 1.0f},
                      afAmbient[4] = {0.1f, 0.2f, 0.3f, 1.0f}, afEmission[4] = {0.05f, 0.0f, 0.1f, 1.0f};
        lighting->SetMaterialfv(glenum::FRONT_AND_BACK, glenum::DIFFUSE, afDiffuse);
        lighting->SetMaterialfv(glenum::FRONT, glenum::SPECULAR, afSpecular);
        lighting->SetMaterialfv(glenum::FRONT, glenum::AMBIENT, afAmbient);
        lighting->SetMaterialfv(glenum::FRONT, glenum::EMISSION, afEmission);
        lighting->SetMaterialf(glenum::FRONT, glenum::SHININESS, 20.0f);
        const GLfloat afBackDiffuse[4] = {0.2f, 0.9f, 0.4f, 0.3f};
        // Has to follow the call for both faces above, which would otherwise replace the back
        // diffuse again.
        lighting->SetMaterialfv(glenum::BACK, glenum::DIFFUSE, afBackDiffuse);
        lighting->SetMaterialf(glenum::BACK, glenum::SHININESS, 5.0f);
        const GLfloat afBackSpecular[4] = {0.3f, 0.3f, 0.9f, 1.0f};
        lighting->SetMaterialfv(glenum::BACK, glenum::SPECULAR, afBackSpecular);
    }
    // Light k: directional, point with attenuation, or a spot light towards -z.
    void Light(MUINT32 k, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
        // Each light gets its own ambient red and diffuse green, so lights mixed up with one
        // another change the sum. A w of 0 makes the light directional.
        const GLenum e = glenum::LIGHT0 + k;
        const GLfloat afPosition[4] = {x, y, z, w};
        const GLfloat afAmbient[4] = {0.1f * (k + 1), 0.05f, 0.2f, 1}, afColor[4] = {0.9f, 0.6f - 0.1f * k, 0.4f, 1};
        lighting->SetLightfv(e, glenum::POSITION, afPosition);
        lighting->SetLightfv(e, glenum::AMBIENT, afAmbient);
        lighting->SetLightfv(e, glenum::DIFFUSE, afColor);
        lighting->SetLightfv(e, glenum::SPECULAR, afColor);
        lighting->lights[k].enabled = 1;
    }
    void Spot(MUINT32 k, GLfloat fCutoff, GLfloat fExponent) {
        // Deliberately not of unit length and not on an axis, so the code under test has to
        // normalize it.
        const GLfloat afDirection[3] = {0.1f, -0.2f, -1};
        lighting->SetLightfv(glenum::LIGHT0 + k, glenum::SPOT_DIRECTION, afDirection);
        lighting->lights[k].spotCutoff = fCutoff;
        lighting->lights[k].spotExponent = fExponent;
    }
    // Position goes to work stream A and the normal to C. The secondary colours are preset to 0.3,
    // so a stage that leaves them unwritten is noticed, and the fog coordinate to 2, which has an
    // effect only once fog is enabled.
    void Vertex(MUINT32 i, const GLfloat* v, const GLfloat* n, const GLfloat* color) {
        Put(kSwWorkA, i, v[0], v[1], v[2], 1);
        Put(kSwWorkC, i, n[0], n[1], n[2], 0);
        for (MUINT32 s : {kSwFrontColor, kSwBackColor}) Put(s, i, color[0], color[1], color[2], color[3]);
        for (MUINT32 s : {kSwFrontSecondaryColor, kSwBackSecondaryColor}) Put(s, i, 0.3f, 0.3f, 0.3f, 0.3f);
        *At(kSwFogCoord, i) = 2.0f;
    }
    // The vertices of the checks: normals facing the lights, away from them, and sideways.
    void Vertices() {
        // Vertex 3 has a normal along -z, so with the lights used here it is the back side that
        // receives most of the light.
        const GLfloat v[4][3] = {{0, 0, -5}, {1, -1, -3}, {-2, 0.5f, -8}, {0.2f, 0.1f, -1}};
        const GLfloat n[4][3] = {{0, 0, 1}, {0.6f, 0, 0.8f}, {0, -1, 0}, {0, 0, -1}};
        const GLfloat c[4] = {0.4f, 0.5f, 0.6f, 0.7f};
        for (MUINT32 i = 0; i < 4; ++i) Vertex(i, v[i], n[i], c);
    }
    void Check(MUINT32 i, const LightingState& l, bool bTwoSided, bool bSeparate, const MaterialRecord& front,
               const MaterialRecord& back, GLfloat fFog = 1.0f) {
        // The inputs are read back from the streams, so this holds only as long as lighting leaves
        // position and normal untouched. The state is taken as it is now, not as it was during the
        // lighting call.
        double v[3], n[3], nb[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = At(kSwWorkA, i)[k];
            n[k] = At(kSwWorkC, i)[k];
            nb[k] = -n[k];
        }
        Rgb p, s, bp, bs;
        ModelSide(l, front, v, n, bSeparate, p, s);
        if (bTwoSided)
            ModelSide(l, back, v, nb, bSeparate, bp, bs);
        else
            bp = p, bs = s;
        // Outside two-sided lighting the back streams must repeat the front colours; they are
        // never left unwritten.
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(At(kSwFrontColor, i)[c], p.c[c], 2e-5) << "vertex " << i << " c " << c;
            EXPECT_NEAR(At(kSwFrontSecondaryColor, i)[c], s.c[c], 2e-5) << "vertex " << i << " c " << c;
            EXPECT_NEAR(At(kSwBackColor, i)[c], bp.c[c], 2e-5) << "vertex " << i << " c " << c;
            EXPECT_NEAR(At(kSwBackSecondaryColor, i)[c], bs.c[c], 2e-5) << "vertex " << i << " c " << c;
        }
        // Alpha is not lit: it is the diffuse alpha of the side's material. The alpha of the
        // secondary colour is free for the fog factor, 1 without fog.
        EXPECT_EQ(At(kSwFrontColor, i)[3], std::min(front.diffuse[3], 1.0f));
        EXPECT_EQ(At(kSwBackColor, i)[3], std::min((bTwoSided ? back : front).diffuse[3], 1.0f));
        EXPECT_FLOAT_EQ(At(kSwFrontSecondaryColor, i)[3], fFog) << "the fog factor";
        EXPECT_FLOAT_EQ(At(kSwBackSecondaryColor, i)[3], fFog);
    }
    // Works on the fixture's lighting and fog objects through raw pointers. As a member of the
    // derived class it is destroyed before them.
    std::unique_ptr<SwLightingStageSet> set;
};

TEST_F(SwLightingTest, EveryStateMaterialClassFollowsTheEquation) {
    struct Row {
        const char* what;
        MUINT8 twoSide, localViewer;
        GLenum control;
        MUINT32 mode;
        SwLightingStage* SwLightingStageSet::*expected;
    };
    const Row rows[] = {
        {"one-sided", 0, 0, glenum::SINGLE_COLOR, 4, nullptr},
        {"one-sided, separate, local viewer", 0, 1, glenum::SEPARATE_SPECULAR_COLOR, 5, nullptr},
        {"two-sided", 1, 0, glenum::SINGLE_COLOR, 9, nullptr},
        {"two-sided, separate", 1, 1, glenum::SEPARATE_SPECULAR_COLOR, 6, nullptr},
        {"two-side flag on lines: one-sided", 1, 0, glenum::SINGLE_COLOR, 3, nullptr},
    };
    Light(0, 0.3f, 0.4f, 1.0f, 0.0f);  // directional
    Light(1, 2.0f, 1.0f, 0.0f, 1.0f);  // point light with attenuation
    // At distance 5 these factors give 1 / (1 + 0.5 + 0.5) = 0.5, a clear effect on the sum.
    lighting->lights[1].linearAttenuation = 0.1f;
    lighting->lights[1].quadraticAttenuation = 0.02f;
    Light(2, 0.0f, 0.0f, 2.0f, 1.0f);  // spot light inside its cone for some vertices
    Spot(2, 30.0f, 4.0f);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        lighting->twoSide = r.twoSide;
        lighting->localViewer = r.localViewer;
        lighting->colorControl = r.control;
        // Must come after the state writes above, since the stage is chosen from them.
        set->SelectForPrimitive(r.mode, &errors);
        // Sides exist only for polygons, modes 4 and up. Mode 3, a line strip, has to stay
        // one-sided even with the flag set.
        const bool bTwo = r.twoSide && r.mode >= 4;
        const bool bSeparate = r.control == glenum::SEPARATE_SPECULAR_COLOR;
        SwLightingStage* poExpected =
            bTwo ? (bSeparate ? static_cast<SwLightingStage*>(&set->twoSidedSeparate) : &set->twoSided)
                 : (bSeparate ? static_cast<SwLightingStage*>(&set->oneSidedSeparate) : &set->oneSided);
        EXPECT_EQ(set->selected, poExpected);
        // Loads fresh inputs for each row, so no colour of the previous stage can pass for a
        // result of this one.
        Vertices();
        set->LightRange(0, 4);
        for (MUINT32 i = 0; i < 4; ++i) Check(i, *lighting, bTwo, bSeparate, lighting->front, lighting->back);
    }
    EXPECT_FALSE(errors.pending);
}

// A range of vertices is lit four at a time: on generated lights, materials
// and vertices (eye w of 0, vertices on a light, zero normals, fractional
// exponents among them) every colour bit equals lighting the vertices one
// by one.
TEST_F(SwLightingTest, ARangeLightsEveryVertexAsOneByOne) {
    constexpr MUINT32 kCount = 11;  // two groups of four and three more
    const MUINT32 auiStreams[4] = {kSwFrontColor, kSwFrontSecondaryColor, kSwBackColor, kSwBackSecondaryColor};
    for (MUINT32 uiSeed = 1; uiSeed <= 40; ++uiSeed) {
        SCOPED_TRACE(uiSeed);
        std::mt19937 g(uiSeed);
        auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(g); };
        // True once in n draws on average.
        auto chance = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(g) == 0; };
        for (MUINT32 k = 0; k < kLights; ++k) {
            // The state carries over from seed to seed, so each light is switched off first. A
            // light that comes back without a new cone keeps the one of an earlier seed; a failing
            // seed run alone may therefore see other lights.
            lighting->lights[k].enabled = 0;
            if (chance(3)) continue;
            Light(k, uniform(-3, 3), uniform(-3, 3), uniform(-2, 4), chance(4) ? 0.0f : 1.0f);
            LightRecord& r = lighting->lights[k];
            r.linearAttenuation = chance(2) ? uniform(0, 0.3f) : 0.0f;
            r.quadraticAttenuation = chance(2) ? uniform(0, 0.1f) : 0.0f;
            if (!chance(3)) {
                const GLfloat afDirection[3] = {uniform(-1, 1), uniform(-1, 1), uniform(-1.5f, 0.5f)};
                lighting->SetLightfv(glenum::LIGHT0 + k, glenum::SPOT_DIRECTION, afDirection);
                r.spotCutoff = uniform(5, 90);
                // Two thirds of the exponents are whole numbers from 0 to 16, the others
                // fractional, so both ways of raising to a power are reached.
                r.spotExponent =
                    chance(3) ? uniform(0, 20) : static_cast<GLfloat>(std::uniform_int_distribution<int>(0, 16)(g));
            }
        }
        lighting->SetMaterialf(glenum::FRONT, glenum::SHININESS, chance(3) ? uniform(0, 60) : 32.0f);
        lighting->twoSide = chance(2);
        lighting->localViewer = chance(2);
        lighting->colorControl = chance(2) ? glenum::SEPARATE_SPECULAR_COLOR : glenum::SINGLE_COLOR;
        // Seven floats per vertex: x, y, z, w and the normal. Vertex 5, moved onto a light below,
        // falls in the second group of four, so the zero vector meets the grouped code and not the
        // remainder.
        GLfloat afInputs[kCount][7];
        for (auto& v : afInputs) {
            for (int c = 0; c < 3; ++c) v[c] = uniform(-3, 3);
            v[3] = chance(8) ? 0.0f : 1.0f;
            for (int c = 4; c < 7; ++c) v[c] = chance(10) ? 0.0f : uniform(-1, 1);
        }
        // One vertex on a positional light: a zero vector to it.
        for (const LightRecord& r : lighting->lights)
            if (r.enabled && !r.directional) std::memcpy(afInputs[5], r.position, 12), afInputs[5][3] = 1.0f;
        const GLfloat afColor[4] = {0.4f, 0.5f, 0.6f, 0.7f};
        auto fill = [&] {
            for (MUINT32 i = 0; i < kCount; ++i) {
                Vertex(i, afInputs[i], afInputs[i] + 4, afColor);
                // The helper writes w = 1, so the generated w, 0 for some vertices, has to be put
                // in afterwards.
                At(kSwWorkA, i)[3] = afInputs[i][3];
            }
        };
        // Cycles through modes 4 to 9, the polygon kinds, so the two-side flag takes effect
        // wherever it is set.
        set->SelectForPrimitive(4 + uiSeed % 6, &errors);
        fill();
        set->LightRange(0, kCount);
        GLfloat afRange[4][kCount][4];
        for (int s = 0; s < 4; ++s)
            for (MUINT32 i = 0; i < kCount; ++i) std::memcpy(afRange[s][i], At(auiStreams[s], i), 16);
        // The range run has replaced the colours, so the second run needs the same inputs loaded
        // again.
        fill();
        for (MUINT32 i = 0; i < kCount; ++i) {
            // Seek places the stage on vertex i and Run lights that one vertex; this is the
            // reference the grouped run is held to.
            set->selected->Seek(i);
            set->selected->Run();
        }
        // Compares bytes, not values: NaN results with equal bits pass, while 0 and -0 count as
        // different.
        for (int s = 0; s < 4; ++s)
            for (MUINT32 i = 0; i < kCount; ++i)
                EXPECT_EQ(std::memcmp(afRange[s][i], At(auiStreams[s], i), 16), 0)
                    << "stream " << auiStreams[s] << " vertex " << i << ": " << afRange[s][i][0] << " "
                    << At(auiStreams[s], i)[0];
    }
    EXPECT_FALSE(errors.pending);
}

// The off-axis vertex tells the cases apart: it is either lit or exactly black, since emission and
// model ambient are set to zero and only the one light can add colour.
TEST_F(SwLightingTest, SpotConesAndTheSpecialCases) {
    // One spot light at the origin pointing down -z, vertex on the axis at
    // z = -4 facing it, and a vertex well outside the cone.
    struct Row {
        const char* what;
        GLfloat cutoff, exponent, shininess;
        MUINT8 directional;  // 1: the light from +z, on the cone's axis; 2: from +x, outside the cone
        bool litOffAxis;  // the off-axis vertex gets anything at all
    } rows[] = {
        {"cutoff 180: no spot factor whatever the exponent", 180.0f, 50.0f, 0.0f, 0, true},
        {"outside the cone: nothing, not even ambient", 10.0f, 2.0f, 10.0f, 0, false},
        {"exponent 0 inside the cone: factor 1", 45.0f, 0.0f, 10.0f, 0, false},
        {"a directional light in its cone: one factor at every vertex", 10.0f, 2.0f, 10.0f, 1, true},
        {"a directional light outside its cone: nothing at any vertex", 10.0f, 2.0f, 10.0f, 2, false},
        {"shininess 0: full specular", 180.0f, 0.0f, 0.0f, 0, true},
        {"NaN cutoff: no comparison excludes the light", std::numeric_limits<GLfloat>::quiet_NaN(), 1.0f, 1.0f, 0,
         true},
    };
    const GLfloat afNone[4] = {0, 0, 0, 0};
    lighting->SetMaterialfv(glenum::FRONT_AND_BACK, glenum::EMISSION, afNone);
    lighting->modelAmbient[0] = lighting->modelAmbient[1] = lighting->modelAmbient[2] = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Light(0, 0, 0, 0, r.directional ? 0.0f : 1.0f);
        // Replaces the position just set: value 1 puts the light towards +z, whose rays run along
        // the cone's axis, and value 2 towards +x, at 90 degrees to it.
        if (r.directional != 0) Light(0, r.directional == 2 ? 1.0f : 0.0f, 0, r.directional == 1 ? 1.0f : 0.0f, 0);
        const GLfloat afDown[3] = {0, 0, -1};
        lighting->SetLightfv(glenum::LIGHT0, glenum::SPOT_DIRECTION, afDown);
        lighting->lights[0].spotCutoff = r.cutoff;
        lighting->lights[0].spotExponent = r.exponent;
        lighting->front.shininess = r.shininess;
        // Seen from the light, the second vertex lies about 76 degrees off the axis, as tan 76 is
        // about 4. That is outside cones of 10 and 45 degrees and inside one of 90, and its normal
        // still faces the light.
        const GLfloat vOn[3] = {0, 0, -4}, vOff[3] = {4, 0, -1}, nUp[3] = {0, 0, 1}, c[4] = {1, 1, 1, 1};
        Vertex(0, vOn, nUp, c);
        Vertex(1, vOff, nUp, c);
        set->SelectForPrimitive(0, &errors);
        set->LightRange(0, 2);
        // NaN is the one value that differs from itself.
        const bool bNanCutoff = r.cutoff != r.cutoff;
        if (!bNanCutoff) {
            Check(0, *lighting, false, false, lighting->front, lighting->back);
            if (r.litOffAxis) Check(1, *lighting, false, false, lighting->front, lighting->back);
        }
        const GLfloat fOff = At(kSwFrontColor, 1)[0];
        if (r.litOffAxis)
            EXPECT_GT(fOff, 0.0f);
        else
            EXPECT_EQ(fOff, 0.0f);
        if (bNanCutoff) {
            // Lit as by a cone of 90 degrees, which holds the vertex, with the spot power applied.
            lighting->lights[0].spotCutoff = 90.0f;
            // The vertex is not lit again here. Only the model sees the cutoff of 90, and its
            // result must match the colours already computed with NaN.
            Check(1, *lighting, false, false, lighting->front, lighting->back);
        }
    }
}

// The cone follows the light's cutoff and direction from one batch to the
// next: the same vertices lit again after each change are lit by the new cone.
TEST_F(SwLightingTest, ASpotConeChangedBetweenBatchesLightsByTheNewCone) {
    struct Step {
        const char* what;
        GLfloat cutoff;
        GLfloat direction[3];
        bool litOnAxis, litOffAxis;
    } steps[] = {
        {"narrow cone down -z", 10.0f, {0, 0, -1}, true, false},
        {"wide cone down -z", 80.0f, {0, 0, -1}, true, true},
        {"wide cone along +x", 80.0f, {1, 0, 0}, false, true},
        {"narrow cone along +x", 10.0f, {1, 0, 0}, false, false},
        {"back down -z", 10.0f, {0, 0, -1}, true, false},
    };
    const GLfloat afNone[4] = {0, 0, 0, 0};
    lighting->SetMaterialfv(glenum::FRONT_AND_BACK, glenum::EMISSION, afNone);
    lighting->modelAmbient[0] = lighting->modelAmbient[1] = lighting->modelAmbient[2] = 0;
    Light(0, 0, 0, 0, 1);
    lighting->lights[0].spotExponent = 2.0f;
    // One stage set serves all steps. A cone value kept from the step before would light a vertex
    // the new cone excludes, or the reverse; the last step returns to the first cone to test the
    // way back.
    for (const Step& r : steps) {
        SCOPED_TRACE(r.what);
        lighting->SetLightfv(glenum::LIGHT0, glenum::SPOT_DIRECTION, r.direction);
        lighting->lights[0].spotCutoff = r.cutoff;
        // On the axis below the light, and off it at 45 degrees below +x.
        const GLfloat vOn[3] = {0, 0, -4}, vOff[3] = {4, 0, -4}, nToLight[3] = {0, 0, 1}, c[4] = {1, 1, 1, 1};
        Vertex(0, vOn, nToLight, c);
        Vertex(1, vOff, nToLight, c);
        // Selecting again after the change is what a new glBegin would do; the test asks for the
        // new cone only from that point on.
        set->SelectForPrimitive(0, &errors);
        set->LightRange(0, 2);
        Check(0, *lighting, false, false, lighting->front, lighting->back);
        Check(1, *lighting, false, false, lighting->front, lighting->back);
        EXPECT_EQ(At(kSwFrontColor, 0)[0] > 0.0f, r.litOnAxis);
        EXPECT_EQ(At(kSwFrontColor, 1)[0] > 0.0f, r.litOffAxis);
    }
}

// Two vertices that differ only in colour go through one range. If the material were taken once
// for the range, the first would carry the wrong alpha.
TEST_F(SwLightingTest, ColorMaterialFeedsTheMaterialVertexByVertex) {
    Light(0, 0, 0, 1, 0);
    lighting->colorMaterialEnabled = 1;
    lighting->colorMaterialFace = glenum::FRONT_AND_BACK;
    lighting->colorMaterialMode = glenum::AMBIENT_AND_DIFFUSE;
    lighting->twoSide = 1;
    set->SelectForPrimitive(4, &errors);
    const GLfloat v[3] = {0, 0, -2}, n[3] = {0, 0.6f, 0.8f};
    const GLfloat c0[4] = {0.9f, 0.1f, 0.2f, 0.25f}, c1[4] = {0.1f, 0.8f, 0.3f, 0.5f};
    Vertex(0, v, n, c0);
    Vertex(1, v, n, c1);
    // Cleared just before lighting, so the material bit found below was set by LightRange and not
    // by the setup.
    lighting->m_uiDirty = 0;
    set->LightRange(0, 2);
    // The alpha is the vertex colour's; the state keeps the last colour.
    EXPECT_EQ(At(kSwFrontColor, 0)[3], 0.25f);
    EXPECT_EQ(At(kSwBackColor, 1)[3], 0.5f);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(lighting->front.diffuse[c], c1[c]);
        EXPECT_EQ(lighting->back.ambient[c], c1[c]);
    }
    EXPECT_NE(lighting->m_uiDirty & kLightingDirtyMaterial, 0u);
    // Only vertex 1 can be compared with the state: the material now holds its colour, while
    // vertex 0 was lit with one that has since been replaced.
    Check(1, *lighting, true, false, lighting->front, lighting->back);
}

TEST_F(SwLightingTest, PerVertexMaterialsComeFromTheStreams) {
    Light(0, 0.3f, 0.4f, 1.0f, 0.0f);
    Light(3, -1.0f, 2.0f, 1.0f, 1.0f);
    lighting->twoSide = 1;
    set->SelectForPrimitive(4, &errors);
    // Switches the selection made just before to the stage that reads materials from the streams,
    // so the order of the two calls matters.
    set->UsePerVertexMaterial();
    ASSERT_EQ(set->selected, &set->perVertexMaterial);
    Vertices();
    MaterialRecord front[4], back[4];
    for (MUINT32 i = 0; i < 4; ++i) {
        front[i] = lighting->front;
        back[i] = lighting->back;
        // Front diffuse red, back specular green and front shininess change from vertex to vertex,
        // so using one record for all four would fail.
        front[i].diffuse[0] = 0.2f * i;
        back[i].specular[1] = 0.25f * i;
        front[i].shininess = 3.0f + i;
    }
    // Colour material on the back face only, with GL_SPECULAR.
    lighting->colorMaterialEnabled = 1;
    lighting->colorMaterialFace = glenum::BACK;
    lighting->colorMaterialMode = glenum::SPECULAR;
    for (MUINT32 i = 0; i < 4; ++i) {
        *SwElement<MaterialRecord>(streams[kSwFrontMaterial], i) = front[i];
        *SwElement<MaterialRecord>(streams[kSwBackMaterial], i) = back[i];
    }
    const MaterialRecord oStateFront = lighting->front;
    for (GLenum eControl : {glenum::SINGLE_COLOR, glenum::SEPARATE_SPECULAR_COLOR}) {
        // Changed without selecting again: the per-vertex stage has to read the colour control
        // when it lights.
        lighting->colorControl = eControl;
        // Colour material takes the vertex colour as input, and the previous pass has overwritten
        // it with lit colours, so it must be reloaded.
        Vertices();
        set->LightRange(0, 4);
        for (MUINT32 i = 0; i < 4; ++i) {
            MaterialRecord b = back[i];
            // Colour material wins over the stream: the 0.25 * i put into back specular green
            // gives way to the vertex colour 0.5. The front keeps its stream values.
            for (int c = 0; c < 4; ++c) b.specular[c] = 0.4f + 0.1f * c;  // the vertex colour of Vertices()
            Check(i, *lighting, true, eControl == glenum::SEPARATE_SPECULAR_COLOR, front[i], b);
        }
    }
    // With materials from the streams, colour material changes the values used for a vertex but
    // not the material kept in the lighting state.
    EXPECT_EQ(std::memcmp(&lighting->front, &oStateFront, sizeof oStateFront), 0) << "the state is not written";
}

TEST_F(SwLightingTest, UnlitColoursAreClampedAndCarryTheFogFactor) {
    lighting->lightingEnabled = 0;
    set->SelectForPrimitive(10, &errors);
    EXPECT_EQ(set->selected, &set->unlit);
    EXPECT_FALSE(errors.pending) << "mode 10 is refused only with lighting on";
    const GLfloat v[3] = {0, 0, -3}, n[3] = {0, 0, 1}, c[4] = {1.5f, -0.5f, 0.5f, 2.0f};
    Vertex(0, v, n, c);
    // Follows Vertex, which would reset this stream to 0.3. Only the front is given these values,
    // yet both sides are expected to show them clamped, so the back is made from the front. The
    // alpha of 0.5 must give way to the fog factor.
    Put(kSwFrontSecondaryColor, 0, -1, 0.25f, 7, 0.5f);
    fog->enabled = 1;
    fog->mode = glenum::LINEAR;
    fog->coordinateSource = glenum::FOG_COORDINATE;
    fog->start = 1;
    fog->end = 5;
    // A second vertex: NaN and -0 pass the clamp as they are.
    const GLfloat fNaN = std::numeric_limits<GLfloat>::quiet_NaN(), c1[4] = {fNaN, -0.0f, 1.0f, 0.0f};
    Vertex(1, v, n, c1);
    set->LightRange(0, 2);
    const GLfloat afPrimary[4] = {1, 0, 0.5f, 1}, afSecondary[4] = {0, 0.25f, 1, 0.75f};  // (5 - 2) / 4
    // Colour components are clamped to 0 to 1, so 1.5 gives 1 and -0.5 gives 0; the fourth
    // secondary value is the fog factor.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(At(kSwFrontColor, 0)[k], afPrimary[k]);
        EXPECT_EQ(At(kSwBackColor, 0)[k], afPrimary[k]);
        EXPECT_EQ(At(kSwFrontSecondaryColor, 0)[k], afSecondary[k]);
        EXPECT_EQ(At(kSwBackSecondaryColor, 0)[k], afSecondary[k]);
    }
    for (MUINT32 s : {kSwFrontColor, kSwBackColor}) {
        EXPECT_TRUE(std::isnan(At(s, 1)[0]));
        // A negative zero equals zero, so the sign bit is tested separately.
        EXPECT_TRUE(std::signbit(At(s, 1)[1]) && At(s, 1)[1] == 0.0f);
        EXPECT_EQ(At(s, 1)[2], 1.0f);
    }
    lighting->lightingEnabled = 1;
    set->SelectForPrimitive(10, &errors);
    // Take returns the error raised by the refused mode.
    EXPECT_EQ(errors.Take(), glenum::INVALID_ENUM);
    EXPECT_EQ(set->selected, &set->unlit) << "the selection stays";
}

// Calls the fog function directly with an eye z and a fog coordinate, so no vertex or stream is
// involved. The rows give the two different magnitudes where both could apply, which shows up the
// wrong source.
TEST_F(SwLightingTest, FogFactors) {
    struct Row {
        const char* what;
        MUINT8 enabled, depthFlag;
        GLenum mode, source;
        GLfloat density, start, end, eyeZ, coord;
        double expected;
    } rows[] = {
        {"disabled", 0, 0, glenum::EXP, glenum::FOG_COORDINATE, 1, 0, 1, -3, 2, 1.0},
        {"depth without the per-vertex flag", 1, 0, glenum::EXP, glenum::FRAGMENT_DEPTH, 1, 0, 1, -3, 2, 1.0},
        {"EXP, depth, negative z as positive", 1, 1, glenum::EXP, glenum::FRAGMENT_DEPTH, 0.5f, 0, 1, -3, 2,
         std::exp(-1.5)},
        {"EXP2, fog coordinate", 1, 0, glenum::EXP2, glenum::FOG_COORDINATE, 0.5f, 0, 1, -3, 2, std::exp(-1.0)},
        {"LINEAR, depth, negative z", 1, 1, glenum::LINEAR, glenum::FRAGMENT_DEPTH, 1, 1, 5, -2, 0, 0.75},
        {"LINEAR, start = end", 1, 0, glenum::LINEAR, glenum::FOG_COORDINATE, 1, 3, 3, 0, 2, 1.0},
        {"LINEAR clamped to 0", 1, 0, glenum::LINEAR, glenum::FOG_COORDINATE, 1, 0, 1, 0, 9, 0.0},
        {"LINEAR clamped to 1", 1, 0, glenum::LINEAR, glenum::FOG_COORDINATE, 1, 2, 3, 0, 0.5f, 1.0},
    };
    // By hand: EXP gives exp(-0.5 * 3), EXP2 gives exp(-(0.5 * 2)^2) and LINEAR gives (5 - 2) / (5
    // - 1) = 0.75. Equal start and end would divide by zero and are expected to give 1. The
    // clamped rows come to -8 and 2.5 before clamping.
    for (const Row& r : rows) {
        fog->enabled = r.enabled;
        // This flag matters for fragment depth only; the rows with a fog coordinate have it at 0
        // and still get fog.
        fog->rangeFlag = r.depthFlag;
        fog->mode = r.mode;
        fog->coordinateSource = r.source;
        fog->density = r.density;
        fog->start = r.start;
        fog->end = r.end;
        EXPECT_NEAR(set->unlit.FogFactor(r.eyeZ, r.coord), r.expected, 1e-7) << r.what;
    }
}

TEST_F(SwLightingTest, FlatShadingCopiesTheSourceWithItsOwnFog) {
    Light(0, 0.3f, 0.4f, 1.0f, 0.0f);
    Vertices();
    // A different fog coordinate for each vertex, so a factor copied along with the colour can be
    // told from the vertex's own.
    for (MUINT32 i = 0; i < 4; ++i) *At(kSwFogCoord, i) = static_cast<GLfloat>(i);
    fog->enabled = 1;
    fog->mode = glenum::EXP;
    fog->coordinateSource = glenum::FOG_COORDINATE;
    set->SelectForPrimitive(4, &errors);
    // Vertices 0-2 take vertex 2's colours, vertex 3 its own.
    const MUINT16 aus[4] = {2, 2, 2, 3};
    // Entry i names the vertex whose colour vertex i takes. Vertices 0 and 1 come before their
    // source, so its colour must be available before they are filled in.
    set->LightFlatRange(0, 4, aus);
    for (MUINT32 i = 0; i < 3; ++i) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(At(kSwFrontColor, i)[c], At(kSwFrontColor, 2)[c]) << i;
        EXPECT_NEAR(At(kSwFrontSecondaryColor, i)[3], std::exp(-double(i)), 1e-7) << "its own fog factor";
        EXPECT_EQ(At(kSwBackSecondaryColor, i)[3], At(kSwFrontSecondaryColor, i)[3]);
    }
    // The source itself is checked against the model, which makes the copies compared above
    // correct as well. Its fog coordinate is 2, hence exp(-2).
    Check(2, *lighting, false, false, lighting->front, lighting->back, static_cast<GLfloat>(std::exp(-2.0)));
}

TEST_F(SwLightingTest, TheRasterVertexIsLitWithoutTheBatchStreams) {
    Light(0, 0.3f, 0.4f, 1.0f, 0.0f);
    Light(1, 2.0f, 1.0f, 0.0f, 1.0f);
    // Any access to the batch's streams would now have no storage behind it; position, normal and
    // colour must come from the arguments.
    streams.Destroy();  // a path whose streams have no storage
    const GLfloat afEye[4] = {1, -1, -3, 1}, afNormal[3] = {0.6f, 0, 0.8f};
    for (GLenum eControl : {glenum::SINGLE_COLOR, glenum::SEPARATE_SPECULAR_COLOR}) {
        lighting->colorControl = eControl;
        GLfloat afColor[4] = {0.3f, 0.3f, 0.3f, 0.3f};
        SwLightRasterVertex(lighting.get(), fog.get(), afEye, afNormal, afColor);
        const double v[3] = {1, -1, -3}, n[3] = {0.6, 0, 0.8};
        Rgb p, s;
        ModelSide(*lighting, lighting->front, v, n, eControl == glenum::SEPARATE_SPECULAR_COLOR, p, s);
        // Only the primary colour comes back. With separate specular the expected value therefore
        // lacks the specular part, which the model puts into s.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(afColor[c], p.c[c], 2e-5);
        EXPECT_EQ(afColor[3], lighting->front.diffuse[3]);
    }
    // Gives the fixture its stream storage back after the Destroy above.
    ASSERT_TRUE(streams.Build());
}

// The spot and specular power against libm's pow in double, rounded to
// float: integer exponents (by squarings) and others (by powf) within one
// unit in the last place on generated bases, and the cases GL leaves at
// their limits exact.
TEST(SwLightingPowerTest, WithinOneUnitInTheLastPlaceOfPowInDouble) {
    std::mt19937 g(75);
    std::uniform_real_distribution<float> base(0.0f, 1.0f);
    // The fixed bases cover both ends of the range, a value just below 1, where a high power
    // magnifies rounding errors, and the smallest denormal, whose powers underflow.
    std::vector<GLfloat> bases = {0.0f, 1.0f, 0.5f, 0.999999f, 1e-3f, std::numeric_limits<GLfloat>::denorm_min()};
    for (int k = 0; k < 2000; ++k) bases.push_back(base(g));
    std::vector<GLfloat> exponents;
    for (int n = 0; n <= 128; ++n) exponents.push_back(static_cast<GLfloat>(n));
    // Drawn in 64ths up to 128, so each exponent is an exact float and the double reference uses
    // the same one.
    std::uniform_int_distribution<int> sixtyFourths(0, 128 * 64);
    for (int k = 0; k < 64; ++k) exponents.push_back(static_cast<GLfloat>(sixtyFourths(g)) / 64.0f);
    // These two are not multiples of 1/64.
    exponents.push_back(0.3f);
    exponents.push_back(127.99f);
    for (GLfloat e : exponents)
        for (GLfloat x : bases) {
            const GLfloat want = static_cast<GLfloat>(std::pow(static_cast<double>(x), static_cast<double>(e)));
            const GLfloat got = SwLightingPower(x, e);
            // The distance to the next float above the expected value. For an expected 0 it is the
            // smallest denormal, so a result that underflows may be off by that much at most.
            const GLfloat ulp = std::nextafter(want, 2.0f) - want;
            ASSERT_LE(std::fabs(got - want), ulp) << x << " ^ " << e;
        }
    // 0^0 is 1, NaN stays NaN (1 with exponent 0), exponents outside GL's range still give powers.
    EXPECT_EQ(SwLightingPower(0.0f, 0.0f), 1.0f);
    EXPECT_EQ(SwLightingPower(std::numeric_limits<GLfloat>::quiet_NaN(), 0.0f), 1.0f);
    EXPECT_TRUE(std::isnan(SwLightingPower(std::numeric_limits<GLfloat>::quiet_NaN(), 2.0f)));
    // 0.5 to the 200th lies far below the smallest float denormal, so the expected value is 0.
    EXPECT_FLOAT_EQ(SwLightingPower(0.5f, 200.0f), static_cast<GLfloat>(std::pow(0.5, 200.0)));
    EXPECT_FLOAT_EQ(SwLightingPower(0.5f, -2.0f), 4.0f);
}

}  // namespace
