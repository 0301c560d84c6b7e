// Eye space, texture-coordinate generation and point-size attenuation of a
// software batch against a double-precision model of the GL definitions.
#include <cmath>

#include "SwStageFixture.h"

namespace {

// Each test writes vertices straight into the batch streams, sets GL state fields by hand, runs a
// stage, and compares the streams it leaves with values recomputed in double. The eye-space stage
// fills kSwWorkA with positions and kSwWorkC with normals, so it runs before texture generation in
// the tests that run both over a batch. A sentinel written beforehand shows which components a
// stage left alone. The helpers read the input streams again after the run, so the expected values
// rely on the stages not changing positions or normals.
constexpr GLenum kEye = 0x2400, kObject = 0x2401, kSphere = 0x2402, kNormalMap = 0x8511, kReflection = 0x8512;
constexpr GLfloat kSentinel = -12345.0f;

class SwEyeSpaceTest : public SwStageFixture {
protected:
    // A rotation about (1, 2, 3) by 40 degrees, a non-uniform scale and a translation.
    void LoadModelView() {
        transform->SetMatrixMode(glenum::MODELVIEW);
        transform->LoadIdentity();
        transform->Rotatef(40.0f, 1.0f, 2.0f, 3.0f);
        // The matrix is stored by columns, so 1, -2, 0.25 is the translation. The unequal scales
        // 2, 0.5 and 3 matter for normals: multiplying them by this matrix instead of its inverse
        // transpose would turn them the wrong way.
        GLfloat afScale[16] = {2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 3, 0, 1, -2, 0.25f, 1};
        ModelView().MultiplyByFloats(afScale);
    }
    void AddVertices() {
        // Each row holds x, y, z, w and then the normal. Vertex 1 has w = 2, so a missing division
        // by w shows up, and vertex 2 has a normal of length √3, so a missing normalisation does.
        const GLfloat v[3][7] = {{1, 2, 3, 1, 0, 0, 1}, {-0.5f, 0.25f, 2, 2, 0.6f, 0.8f, 0}, {3, -1, -4, 1, 1, 1, 1}};
        for (MUINT32 i = 0; i < 3; ++i) {
            Put(kSwPosition, i, v[i][0], v[i][1], v[i][2], v[i][3]);
            Put(kSwNormal, i, v[i][4], v[i][5], v[i][6], 0);
            Put(kSwWorkC, i, kSentinel, kSentinel, kSentinel, kSentinel);
        }
    }
    void Eye(MUINT32 i, double* e) {
        double p[4];
        for (int k = 0; k < 4; ++k) p[k] = At(kSwPosition, i)[k];
        DMat::Of(ModelView()).Apply(p, e);
    }
    // Without bNormalise the result keeps the length the transform gives it, which is what the
    // lighting row without GL_NORMALIZE expects.
    void EyeNormal(MUINT32 i, double* n, bool bNormalise) {
        double o[3] = {At(kSwNormal, i)[0], At(kSwNormal, i)[1], At(kSwNormal, i)[2]};
        DMat::Of(ModelView()).NormalTransform(o, n);
        if (!bNormalise) return;
        const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; ++k) n[k] /= l;
    }
    SwEyeSpaceTransform stage;
};

TEST_F(SwEyeSpaceTest, PositionsAndNormalsGoToEyeSpace) {
    struct Row {
        const char* what;
        MUINT8 lighting, normalize, rescale;
        bool normals, normalised;
    } rows[] = {
        {"lighting, normals as transformed", 1, 0, 0, true, false},
        {"GL_NORMALIZE", 1, 1, 0, true, true},
        {"GL_RESCALE_NORMAL normalises fully", 1, 0, 1, true, true},
        {"no lighting, no normal-based generation: no normals", 0, 1, 0, false, false},
    };
    LoadModelView();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Refilling for each row puts the sentinel back into kSwWorkC. Otherwise the last row,
        // which expects no normals, would find those of the row before.
        AddVertices();
        lighting->lightingEnabled = r.lighting;
        transform->normalize = r.normalize;
        transform->rescaleNormal = r.rescale;
        stage.Run(state, Batch(3));
        for (MUINT32 i = 0; i < 3; ++i) {
            double e[4], n[3];
            Eye(i, e);
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(NearRel(At(kSwWorkA, i)[k], e[k], 1e-6)) << i << " " << k;
            if (!r.normals) {
                for (int k = 0; k < 4; ++k) EXPECT_EQ(At(kSwWorkC, i)[k], kSentinel);
                continue;
            }
            EyeNormal(i, n, r.normalised);
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(NearRel(At(kSwWorkC, i)[k], n[k], 1e-6)) << i << " " << k;
            EXPECT_EQ(At(kSwWorkC, i)[3], kSentinel) << "w of a normal is not written";
        }
    }
}

// A flattened z leaves the matrix without an inverse, so normals cannot be transformed and are
// expected to stay in object space, still normalised. Multiplying (1, 1, 1) by the matrix would
// give 0.707, 0.707, 0 instead of 0.577 three times.
TEST_F(SwEyeSpaceTest, SingularModelViewKeepsObjectNormals) {
    ModelView().SetElements(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);  // z flattened
    AddVertices();
    lighting->lightingEnabled = 1;
    transform->normalize = 1;
    stage.Run(state, Batch(3));
    // Vertex 1's normal (0.6, 0.8, 0) is unit already; vertex 2's (1, 1, 1) normalised.
    EXPECT_FLOAT_EQ(At(kSwWorkC, 1)[0], 0.6f);
    EXPECT_FLOAT_EQ(At(kSwWorkC, 1)[1], 0.8f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(At(kSwWorkC, 2)[k], 1 / std::sqrt(3.0), 1e-7);
    EXPECT_EQ(At(kSwWorkA, 0)[2], 0.0f);
}

// The texture-coordinate stages: one row per mode and coordinate.
class SwTexGenTest : public SwEyeSpaceTest {
protected:
    void SetUp() override {
        SwEyeSpaceTest::SetUp();
        LoadModelView();
        for (int k = 0; k < 4; ++k) {
            for (int j = 0; j < 4; ++j) {
                // Planes go directly into the record, so no inverse modelview is applied to the
                // eye planes and Model uses them as stored. The values are multiples of 1/8, exact
                // in float, and differ from plane to plane, so using another coordinate's plane
                // changes the result.
                texture->units[0].env.eyePlanes[k][j] = 0.25f * (k + 1) - 0.5f * j + 0.125f;
                texture->units[0].env.objectPlanes[k][j] = 1.0f - 0.375f * k + 0.25f * j;
            }
        }
    }
    // Generated coordinate c of vertex i in double precision.
    double Model(GLenum eMode, int c, MUINT32 i) {
        double e[4], n[3];
        Eye(i, e);
        // The normal is normalised whatever the GL state says, so a test that compares against
        // Model for a normal-based mode must set transform->normalize or rescaleNormal.
        EyeNormal(i, n, true);
        const GLfloat* o = At(kSwPosition, i);
        const TextureEnvRecord& t = texture->units[0].env;
        if (eMode == kEye)
            return t.eyePlanes[c][0] * e[0] + t.eyePlanes[c][1] * e[1] + t.eyePlanes[c][2] * e[2] +
                   t.eyePlanes[c][3] * e[3];
        if (eMode == kObject)
            return t.objectPlanes[c][0] * o[0] + t.objectPlanes[c][1] * o[1] + t.objectPlanes[c][2] * o[2] +
                   t.objectPlanes[c][3] * o[3];
        // Here and for reflection c must be below 3, because n and r have three elements. The
        // caller checks its generated flag first and so never asks for q.
        if (eMode == kNormalMap) return n[c];
        // u is the unit direction from the eye to the vertex. The division needs a nonzero eye w,
        // and the normalisation below needs a vertex away from the eye.
        double u[3] = {e[0] / e[3], e[1] / e[3], e[2] / e[3]};
        const double l = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (double& x : u) x /= l;
        const double d = n[0] * u[0] + n[1] * u[1] + n[2] * u[2];
        double r[3];
        for (int k = 0; k < 3; ++k) r[k] = u[k] - 2 * n[k] * d;
        if (eMode == kReflection) return r[c];
        // For r = (0, 0, 1) m is 4 and both coordinates are 0.5; for r = (1, 0, 0) m is 2√2 and s
        // is about 0.854.
        const double m = 2 * std::sqrt(r[0] * r[0] + r[1] * r[1] + (r[2] + 1) * (r[2] + 1));
        return r[c] / m + 0.5;
    }
};

TEST_F(SwTexGenTest, EveryModeOnEveryCoordinate) {
    struct Row {
        GLenum mode;
        int coord;
        bool generated;  // false: the incoming value stays
    } rows[] = {
        {kEye, 0, true},        {kEye, 1, true},        {kEye, 2, true},        {kEye, 3, true},
        {kObject, 0, true},     {kObject, 1, true},     {kObject, 2, true},     {kObject, 3, true},
        {kSphere, 0, true},     {kSphere, 1, true},     {kSphere, 2, false},    {kSphere, 3, false},
        {kNormalMap, 0, true},  {kNormalMap, 1, true},  {kNormalMap, 2, true},  {kNormalMap, 3, false},
        {kReflection, 0, true}, {kReflection, 1, true}, {kReflection, 2, true}, {kReflection, 3, false},
    };
    TextureUnit& u = texture->units[0];
    u.enables = 0x2;
    // With lighting off, the generation mode alone must make the eye-space stage produce normals
    // for the sphere, normal and reflection rows.
    lighting->lightingEnabled = 0;
    transform->normalize = 1;
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "mode 0x" << std::hex << r.mode << " coordinate " << r.coord);
        // Clearing all flags first leaves one generated coordinate per row; the other three must
        // keep their incoming 7 + c.
        for (MUINT8& b : u.texGenEnabled) b = 0;
        u.texGenEnabled[r.coord] = 1;
        u.env.genModes[r.coord] = r.mode;
        AddVertices();
        for (MUINT32 i = 0; i < 3; ++i) Put(kSwTexCoord0, i, 7, 8, 9, 10);
        stage.Run(state, Batch(3));
        SwTexGenUnit0().Run(state, Batch(3));
        for (MUINT32 i = 0; i < 3; ++i) {
            for (int c = 0; c < 4; ++c) {
                const double dExpected = (c == r.coord && r.generated) ? Model(r.mode, c, i) : 7.0 + c;
                EXPECT_TRUE(NearRel(At(kSwTexCoord0, i)[c], dExpected, 2e-6)) << "vertex " << i << " c " << c;
                // Identity texture matrix: the output stream holds the same.
                EXPECT_EQ(At(kSwTexCoordOut0, i)[c], At(kSwTexCoord0, i)[c]);
            }
        }
    }
}

TEST_F(SwTexGenTest, SphereMapSharesOneReflectionAndHandlesWZero) {
    // A vertex at infinity: u = 0, so r = 0 and both coordinates are 0.5.
    GLfloat afObject[4] = {1, 2, 3, 0}, afEye[4] = {1, 2, 3, 0}, afNormal[3] = {0, 0, 1}, afCoord[4] = {9, 9, 9, 9};
    TextureUnit& u = texture->units[0];
    u.texGenEnabled[0] = u.texGenEnabled[1] = u.texGenEnabled[2] = 1;
    u.env.genModes[0] = u.env.genModes[1] = u.env.genModes[2] = kSphere;
    // With r = 0 the divisor is 2 * sqrt(0 + 0 + 1) = 2, and 0 / 2 + 0.5 gives exactly 0.5. The
    // third coordinate is enabled too, but sphere mode does not define it, so it stays 9.
    SwTexGenStage::GenerateCoords(*texture, afObject, afEye, afNormal, 0, afCoord);
    EXPECT_EQ(afCoord[0], 0.5f);
    EXPECT_EQ(afCoord[1], 0.5f);
    EXPECT_EQ(afCoord[2], 9.0f);
    // t alone in sphere mode computes its own reflection: same value as with s.
    GLfloat afEye2[4] = {0.3f, -0.4f, -2.0f, 1.0f}, afN2[3] = {0.6f, 0.0f, 0.8f};
    GLfloat afBoth[4] = {0, 0, 0, 1}, afTOnly[4] = {0, 0, 0, 1};
    SwTexGenStage::GenerateCoords(*texture, afObject, afEye2, afN2, 0, afBoth);
    u.texGenEnabled[0] = 0;
    SwTexGenStage::GenerateCoords(*texture, afObject, afEye2, afN2, 0, afTOnly);
    EXPECT_EQ(afTOnly[0], 0.0f);
    EXPECT_EQ(afTOnly[1], afBoth[1]);
    // The value is about 0.436. Ruling out 0.5 shows that the equality above compares a real
    // reflection and not two results of r = 0.
    EXPECT_NE(afBoth[1], 0.5f);
}

TEST_F(SwTexGenTest, UnitsAreSkippedWithoutTexturingAndTakeTheirMatrix) {
    AddVertices();
    for (MUINT32 k = 0; k < 4; ++k)
        for (MUINT32 i = 0; i < 3; ++i) {
            Put(kSwTexCoord0 + k, i, 1, 2, 3, 1);
            Put(kSwTexCoordOut0 + k, i, kSentinel, kSentinel, kSentinel, kSentinel);
        }
    // Generation is enabled on every unit but only unit 2 is textured.
    for (MUINT32 k = 0; k < 4; ++k) {
        // Unit 0 has object planes from SetUp, so generating there by mistake would turn s of
        // vertex 0 from 1 into 1 + 2.5 + 4.5 + 1.75 = 9.75.
        texture->units[k].texGenEnabled[0] = 1;
        texture->units[k].env.genModes[0] = kObject;
    }
    texture->units[2].enables = 0x8;
    texture->units[2].texGenEnabled[0] = 0;  // no generation: the matrix only
    transform->m_aoTexture[2].Top()->SetElements(2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1);
    SwTexGenStageSet set;
    // Selection depends on the unit enables, so it has to be repeated after they change. A
    // textured unit 2 needs the stage for all units; with no unit textured the choice falls back
    // to unit0.
    set.SelectForState(*texture);
    ASSERT_EQ(set.texGen, &set.allUnits);
    set.eyeSpace->Run(state, Batch(3));
    set.texGen->Run(state, Batch(3));
    for (MUINT32 i = 0; i < 3; ++i) {
        EXPECT_EQ(At(kSwTexCoordOut0 + 2, i)[0], 2.5f);  // 2 s + 0.5 q
        EXPECT_EQ(At(kSwTexCoordOut0 + 2, i)[1], 2.0f);
        for (MUINT32 k : {0u, 1u, 3u}) {
            EXPECT_EQ(At(kSwTexCoord0 + k, i)[0], 1.0f) << "unit " << k << " generates nothing untextured";
            EXPECT_EQ(At(kSwTexCoordOut0 + k, i)[0], kSentinel);
        }
    }
    texture->units[2].enables = 0;
    set.SelectForState(*texture);
    EXPECT_EQ(set.texGen, &set.unit0);
}

TEST_F(SwEyeSpaceTest, PointSizesFollowTheDistanceAttenuation) {
    struct Row {
        GLfloat a, b, c, size;
    } rows[] = {{1, 0, 0, 4}, {1, 0.5f, 0, 3}, {0.25f, 0.1f, 0.02f, 10}, {0, 0, 1, 1}};
    // Once divided by w the distances are 5, about 3.2 and 0. Eye positions are written directly
    // into kSwWorkA, so neither the modelview nor the eye-space stage plays a part.
    const GLfloat eyes[3][4] = {{3, 4, 0, 1}, {1, 2, -6, 2}, {0, 0, 0, 1}};
    for (const Row& r : rows) {
        point->attenuation[0] = r.a;
        point->attenuation[1] = r.b;
        point->attenuation[2] = r.c;
        point->size = r.size;
        for (MUINT32 i = 0; i < 3; ++i) {
            Put(kSwWorkA, i, eyes[i][0], eyes[i][1], eyes[i][2], eyes[i][3]);
            *At(kSwPointSize, i) = kSentinel;
        }
        SwEyeSpaceStage::AttenuatePointSizes(state, Batch(3), false);
        EXPECT_EQ(*At(kSwPointSize, 0), kSentinel) << "without per-vertex sizes nothing is written";
        SwEyeSpaceStage::AttenuatePointSizes(state, Batch(3), true);
        for (MUINT32 i = 0; i < 3; ++i) {
            const double x = eyes[i][0] / eyes[i][3], y = eyes[i][1] / eyes[i][3], z = eyes[i][2] / eyes[i][3];
            const double d = std::sqrt(x * x + y * y + z * z);
            // For size 3 and factors 1, 0.5, 0 at distance 5 this is 3 * sqrt(1 / 3.5), about
            // 1.604. No clamping is expected: the last row gives 0.2 at the same distance.
            const double dSize = r.size * std::sqrt(1 / (r.a + r.b * d + r.c * d * d));
            // Factors 0, 0, 1 at distance 0 divide by zero and give infinity. It is tested
            // separately because the difference of two infinities is NaN, which no tolerance
            // accepts.
            if (std::isinf(dSize))
                EXPECT_TRUE(std::isinf(*At(kSwPointSize, i)));
            else
                EXPECT_TRUE(NearRel(*At(kSwPointSize, i), dSize, 1e-6)) << i;
        }
    }
}

}  // namespace
