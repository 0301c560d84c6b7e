// The state items of assembly programs: the name table's lists and groups,
// and the values the tracked-state upload computes from a context's GL state
// (checked against the GL definitions, matrices against a double-precision
// model).
#include <array>
#include <cmath>
#include <map>
#include <string>

#include "Common/ICD/GL/Program/ArbTrackedState.h"
#include "gl_context/ContextTestSupport.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;
using arbstate::StateUniformEntry;

// Checks the state items first as a bare name table, then through the upload that turns GL state
// into four-float vectors. The fixture looks names up in that same table, binds them at a location
// equal to their list index and lets the upload write into a recording sink, so a test can read a
// value back by name. Tests bind first, then set GL state, upload and read. The stamp and counter
// arrays live in the fixture, start equal at zero and matter only when the upload is not forced.
TEST(ArbStateUniformTable, NamesListsAndGroups) {
    EXPECT_EQ(arbstate::StateUniformCount(), 504u);
    struct Row {
        const char* name;
        MUINT32 list, group;
    };
    const Row aoRows[] = {
        {"material_front_ambient", 0, 0},
        {"material_back_shininess", 9, 1},
        {"light_ambient_0", 10, 2},
        {"light_half_7", 65, 9},
        {"lightmodel_back_scenecolor", 68, 10},
        {"lightprod_front_ambient_0", 69, 11},
        {"lightprod_back_specular_7", 116, 18},
        {"texgen_eye_t_0", 118, 19},
        {"texgen_object_q_7", 180, 26},
        {"texenv_color_0", 181, 27},
        {"texenv_color_7", 188, 27},
        {"fog_params", 190, 28},
        {"clip_plane_5", 196, 34},
        {"point_attenuation", 198, 35},
        {"depth_range", 199, 36},
        {"modelview_0", 200, 37},
        {"mvp_invtrans_3", 247, 48},
        {"texture_0_3", 251, 49},
        {"texture_inverse_3_2", 302, 62},
        {"program_0_0", 376, 81},
        {"program_invtrans_7_3", 503, 112},
    };
    for (const Row& r : aoRows) {
        StateUniformEntry o{};
        ASSERT_TRUE(arbstate::FindStateUniform(r.name, &o)) << r.name;
        EXPECT_EQ(o.list, r.list) << r.name;
        EXPECT_EQ(o.group, r.group) << r.name;
    }
    // Near misses must fail the lookup: a unit or light past 7 (texture_8_0), a matrix row past 3
    // (modelview_4), a cut-off name (fog_param), a missing row number (texture_0_) and the empty
    // string.
    for (const char* psz : {"program_env_3", "program_local_0", "texture_8_0", "modelview_4", "fog_param",
                            "light_ambient_8", "texture_0_", "__constant__0", ""}) {
        StateUniformEntry o{};
        EXPECT_FALSE(arbstate::FindStateUniform(psz, &o)) << psz;
    }
}

// Every list has one name, and groups are contiguous runs of lists.
TEST(ArbStateUniformTable, EveryListOnceInGroupRuns) {
    MUINT32 uiLastGroup = 0;
    std::map<std::string, MUINT32> oSeen;
    for (MUINT32 i = 0; i < arbstate::kItems; ++i) {
        const std::string name(arbstate::StateUniformName(i));
        ASSERT_FALSE(name.empty()) << i;
        // emplace reports false for a key already present, which is how a name shared by two lists
        // shows up.
        EXPECT_TRUE(oSeen.emplace(name, i).second) << name;
        StateUniformEntry o{};
        ASSERT_TRUE(arbstate::FindStateUniform(name, &o));
        EXPECT_EQ(o.list, i);
        // Matrix rows interleave kinds by row, so only the non-matrix lists run in group order.
        if (i < arbstate::kMatrixList) {
            // A group may continue or advance by one, so a skipped group or a return to an earlier
            // one fails.
            EXPECT_TRUE(o.group == uiLastGroup || o.group == uiLastGroup + 1) << name;
            uiLastGroup = o.group;
        } else {
            // Four consecutive lists share a group here. List 302 (texture_inverse_3_2) gives 37 +
            // (302 - 200) / 4 = 37 + 25 = 62.
            EXPECT_EQ(o.group, arbstate::kMatrixGroup + (i - arbstate::kMatrixList) / 4) << name;
        }
    }
    // Indices run from 0 to 503, so 504 is the first one out of range and must give an empty name.
    EXPECT_TRUE(arbstate::StateUniformName(504).empty());
}

// Collects what the upload writes, by the first location of each list.
class RecordingSink : public ArbUniformSink {
public:
    void SetBoundUniforms(const ArbLocationList& o, const GLfloat af[4]) override {
        // The fixture binds one location per list, equal to the list index, so this key is also
        // the list index. A second write to the same list replaces the first.
        writes[o[0]] = {af[0], af[1], af[2], af[3]};
        // Counts calls rather than map entries, so a list written twice in one upload is noticed.
        count += 1;
    }
    std::map<MINT32, std::array<GLfloat, 4>> writes;
    MUINT32 count = 0;
};

class ArbTrackedStateTest : public ContextTest {
protected:
    // Binds the named items, each at the location equal to its list index.
    void Bind(std::initializer_list<const char*> names) {
        for (const char* psz : names) {
            StateUniformEntry o{};
            // A fatal assertion leaves only this helper. The calling test runs on with the
            // remaining names unbound.
            ASSERT_TRUE(arbstate::FindStateUniform(psz, &o)) << psz;
            ASSERT_TRUE(m_oBindings.Bind(o, o.list));
        }
    }
    std::array<GLfloat, 4> Value(const char* psz) {
        StateUniformEntry o{};
        // ASSERT_TRUE cannot be used in a function that returns a value, so an unknown name is
        // recorded as a failure and the lookup goes on with list 0.
        EXPECT_TRUE(arbstate::FindStateUniform(psz, &o));
        const auto it = m_oSink.writes.find(o.list);
        // -99 in all four components marks a list the upload did not write; the tests choose state
        // that does not produce it.
        return it != m_oSink.writes.end() ? it->second : std::array<GLfloat, 4>{-99, -99, -99, -99};
    }
    void Upload(bool bForce = true) {
        UploadTrackedState(m_oBindings, Exec(), m_auiStamps, m_auiCounters, bForce, m_oSink);
    }

    ArbTrackedBindings m_oBindings;
    RecordingSink m_oSink;
    MUINT32 m_auiStamps[kUploadGroupCount] = {};
    MUINT32 m_auiCounters[kUploadGroupCount] = {};
};

using Vec = std::array<GLfloat, 4>;

TEST_F(ArbTrackedStateTest, NothingBoundReturnsAtOnce) {
    // The upload is forced here, so the zero count comes from the empty bindings and not from
    // matching stamps.
    Upload();
    EXPECT_EQ(m_oSink.count, 0u);
}

TEST_F(ArbTrackedStateTest, DefaultsAndEdgeValues) {
    Bind({"depth_range", "point_attenuation", "point_size", "light_spot_direction_0", "fog_params", "light_half_0"});
    E::glFogf(0x0B63, 2.0f);  // GL_FOG_START
    // End equals start on purpose: the fog scale 1 / (end - start) becomes 1 / 0, which is
    // expected as infinity in the fourth component.
    E::glFogf(0x0B64, 2.0f);  // GL_FOG_END
    Upload();
    // Near, far, far - near, and 1.
    EXPECT_EQ(Value("depth_range"), (Vec{0, 1, 1, 1}));
    EXPECT_EQ(Value("point_attenuation"), (Vec{1, 0, 0, 1}));
    // Size, minimum, maximum and fade threshold.
    EXPECT_EQ(Value("point_size"), (Vec{1, 0, 2048, 1}));
    // Cutoff 180: cos(pi) in single precision.
    EXPECT_EQ(Value("light_spot_direction_0"), (Vec{0, 0, -1, -1}));
    const Vec fog = Value("fog_params");
    EXPECT_EQ(fog[0], 1.0f);
    EXPECT_TRUE(std::isinf(fog[3]));
    // The default light position (0, 0, 1, 0): the half vector is +z.
    EXPECT_EQ(Value("light_half_0"), (Vec{0, 0, 1, 1}));
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ArbTrackedStateTest, LightingItemsFromTheirOwnState) {
    Bind({"lightprod_front_ambient_7", "texgen_eye_t_0", "lightmodel_front_scenecolor", "light_half_3",
          "light_attenuation_3", "material_back_shininess"});
    const GLfloat afLight[4] = {0.5f, 0.25f, 2.0f, 0.75f}, afMaterial[4] = {0.3f, 0.6f, 0.9f, 0.4f};
    const GLfloat afPlane[4] = {1.5f, -2.0f, 0.25f, 3.0f}, afModel[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    const GLfloat afEmission[4] = {0.05f, 0.0f, 0.5f, 1.0f}, afPosition[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    E::glLightfv(0x4007, 0x1200, afLight);        // GL_LIGHT7, GL_AMBIENT
    E::glMaterialfv(0x0404, 0x1200, afMaterial);  // GL_FRONT, GL_AMBIENT
    E::glMaterialfv(0x0404, 0x1600, afEmission);  // GL_EMISSION
    E::glMaterialf(0x0405, 0x1601, 17.0f);        // GL_BACK, GL_SHININESS
    E::glLightModelfv(0x0B53, afModel);           // GL_LIGHT_MODEL_AMBIENT
    E::glTexGenfv(0x2001, 0x2502, afPlane);       // GL_T, GL_EYE_PLANE (identity model-view)
    // GL transforms a light position by the model-view current at this call, here the identity.
    // With w = 0 the light is directional, so the position serves as its direction.
    E::glLightfv(0x4003, 0x1203, afPosition);     // GL_LIGHT3, GL_POSITION
    E::glLightf(0x4003, 0x1207, 2.0f);            // GL_CONSTANT_ATTENUATION
    E::glLightf(0x4003, 0x1205, 8.0f);            // GL_SPOT_EXPONENT
    ASSERT_EQ(Error(), 0u);
    Upload();
    // The colours multiply per component, but alpha is the material's alone: 0.4, not 0.4 * 0.75 =
    // 0.3.
    EXPECT_EQ(Value("lightprod_front_ambient_7"), (Vec{0.3f * 0.5f, 0.6f * 0.25f, 0.9f * 2.0f, 0.4f}));
    EXPECT_EQ(Value("texgen_eye_t_0"), (Vec{1.5f, -2.0f, 0.25f, 3.0f}));
    // Material ambient times model ambient plus emission; blue is 0.9 * 0.3 + 0.5 = 0.77. Alpha
    // ignores the ambient material's 0.4.
    EXPECT_EQ(Value("lightmodel_front_scenecolor"),
              (Vec{0.3f * 0.1f + 0.05f, 0.6f * 0.2f + 0.0f, 0.9f * 0.3f + 0.5f, 1.0f}));  // front diffuse alpha
    // Constant, linear and quadratic attenuation, with the spot exponent in the fourth component.
    EXPECT_EQ(Value("light_attenuation_3"), (Vec{2, 0, 0, 8}));
    EXPECT_EQ(Value("material_back_shininess"), (Vec{17, 0, 0, 1}));
    // normalize(normalize(1, 0, 1) + (0, 0, 1)) = (sin 22.5, 0, cos 22.5).
    const Vec half = Value("light_half_3");
    // By numbers: (0.7071, 0, 0.7071) + (0, 0, 1) = (0.7071, 0, 1.7071), of length 1.8478, which
    // normalizes to (0.3827, 0, 0.9239).
    EXPECT_NEAR(half[0], std::sin(M_PI / 8), 1e-6);
    EXPECT_EQ(half[1], 0.0f);
    EXPECT_NEAR(half[2], std::cos(M_PI / 8), 1e-6);
    EXPECT_EQ(half[3], 1.0f);
}

// The rows of a 4x4 matrix given in GL's column-major order, in double precision.
using Mat = std::array<double, 16>;
Mat Product(const Mat& a, const Mat& b) {  // a·b, column-major
    Mat r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r[j * 4 + i] += a[k * 4 + i] * b[j * 4 + k];
    return r;
}
// Applies the same row operations to m and to an identity r; once m is reduced to the identity, r
// holds the inverse. The input must be invertible, as a zero pivot would be divided by.
Mat Inverse(Mat m) {  // Gauss-Jordan with partial pivoting
    Mat r{};
    for (int i = 0; i < 4; ++i) r[i * 5] = 1;
    auto at = [](Mat& x, int row, int col) -> double& { return x[col * 4 + row]; };
    for (int c = 0; c < 4; ++c) {
        // Takes the row at or below the diagonal with the largest entry in this column, which
        // avoids a zero pivot and limits rounding error.
        int p = c;
        for (int k = c + 1; k < 4; ++k)
            if (std::fabs(at(m, k, c)) > std::fabs(at(m, p, c))) p = k;
        for (int k = 0; k < 4; ++k) {
            std::swap(at(m, c, k), at(m, p, k));
            std::swap(at(r, c, k), at(r, p, k));
        }
        // Copied before the loop, because the step k == c overwrites the pivot with 1 and later
        // columns would then be divided by 1.
        const double d = at(m, c, c);
        for (int k = 0; k < 4; ++k) {
            at(m, c, k) /= d;
            at(r, c, k) /= d;
        }
        for (int row = 0; row < 4; ++row) {
            if (row == c) continue;
            // Copied for the same reason: the subtraction at k == c clears this entry, and the
            // columns after it still need the factor.
            const double f = at(m, row, c);
            for (int k = 0; k < 4; ++k) {
                at(m, row, k) -= f * at(m, c, k);
                at(r, row, k) -= f * at(r, c, k);
            }
        }
    }
    return r;
}

TEST_F(ArbTrackedStateTest, MatrixRowsAgainstADoublePrecisionModel) {
    Bind({"mvp_0", "mvp_1", "mvp_2", "mvp_3", "modelview_inverse_0", "modelview_inverse_2", "modelview_invtrans_1",
          "projection_transpose_3", "texture_inverse_3_2", "program_1_0"});
    // Well conditioned: a rotation-like block with a translation and a scale.
    const GLfloat afMV[16] = {0.8f, 0.6f, 0.0f, 0.0f, -0.6f, 0.8f,  0.0f, 0.0f,
                              0.0f, 0.0f, 2.0f, 0.0f, 1.0f,  -2.0f, 3.0f, 1.0f};
    const GLfloat afTex[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 0.25f, 0.5f, 0, 1};
    // Distinct elements show which ones a row picks: row 0 in column-major order is elements 0, 4,
    // 8 and 12, so 1, 5, 9, 13.
    const GLfloat afProgram[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    E::glMatrixMode(0x1700);
    E::glLoadMatrixf(afMV);
    E::glMatrixMode(0x1701);
    // glFrustum multiplies the current matrix, so the model below relies on the projection still
    // being the identity here.
    E::glFrustum(-1, 1, -0.75, 0.75, 1, 10);
    // Selects unit 3 before the load, since the texture matrix mode addresses the active unit's
    // matrix.
    E::glActiveTexture(0x84C3);
    E::glMatrixMode(0x1702);
    E::glLoadMatrixf(afTex);
    E::glMatrixMode(0x88C1);  // GL_MATRIX1_ARB
    E::glLoadMatrixf(afProgram);
    ASSERT_EQ(Error(), 0u);
    Upload();

    Mat mv, proj{}, tex;
    for (int i = 0; i < 16; ++i) mv[i] = afMV[i], tex[i] = afTex[i];
    proj[0] = 1.0;  // glFrustum(-1, 1, -0.75, 0.75, 1, 10)
    proj[5] = 1.0 / 0.75;
    // -(far + near) / (far - near) with near 1 and far 10; element 14 is -2 * far * near / (far -
    // near) = -20 / 9.
    proj[10] = -11.0 / 9.0;
    proj[11] = -1.0;
    proj[14] = -20.0 / 9.0;
    const Mat mvp = Product(proj, mv);
    const Mat mvInv = Inverse(mv);
    auto expectRow = [&](const char* name, const Mat& m, int row, bool transpose = false) {
        SCOPED_TRACE(name);
        const Vec v = Value(name);
        for (int c = 0; c < 4; ++c) {
            // Row r of a transpose is column r of the matrix, which lies contiguously at row * 4.
            // Inverse transposes are therefore checked against the plain inverse.
            const double want = transpose ? m[row * 4 + c] : m[c * 4 + row];
            // The tolerance is absolute up to magnitude 1 and relative above it.
            EXPECT_NEAR(v[c], want, 1e-5 * std::max(1.0, std::fabs(want)));
        }
    };
    for (int r = 0; r < 4; ++r) expectRow(("mvp_" + std::to_string(r)).c_str(), mvp, r);
    expectRow("modelview_inverse_0", mvInv, 0);
    expectRow("modelview_inverse_2", mvInv, 2);
    expectRow("modelview_invtrans_1", mvInv, 1, true);
    expectRow("projection_transpose_3", proj, 3, true);
    expectRow("texture_inverse_3_2", Inverse(tex), 2);
    EXPECT_EQ(Value("program_1_0"), (Vec{1, 5, 9, 13}));

    // With the projection the identity, the mvp rows are the model-view rows.
    E::glMatrixMode(0x1701);
    E::glLoadIdentity();
    Upload();
    for (int r = 0; r < 4; ++r) {
        const Vec v = Value(("mvp_" + std::to_string(r)).c_str());
        // Compared exactly, because products with 1 and 0 add no rounding.
        EXPECT_EQ(v, (Vec{afMV[r], afMV[4 + r], afMV[8 + r], afMV[12 + r]}));
    }
}

// Stamps select the upload groups; the forced call writes everything bound.
TEST_F(ArbTrackedStateTest, StampsSkipGroupsWhoseStateDidNotMove) {
    Bind({"fog_color", "light_diffuse_2", "modelview_1", "clip_plane_0", "depth_range", "texenv_color_4"});
    // Stamps and counters are all zero, so an unforced upload writes nothing although six items
    // are bound.
    Upload(false);
    EXPECT_EQ(m_oSink.count, 0u);
    struct Row {
        ArbUploadGroup group;
        std::vector<const char*> written;
    };
    const Row aoRows[] = {
        {kUploadFog, {"fog_color"}},
        {kUploadLighting, {"light_diffuse_2"}},
        {kUploadTransform, {"modelview_1", "clip_plane_0"}},
        {kUploadViewport, {"depth_range"}},
        {kUploadTexture, {"texenv_color_4"}},
        {kUploadFrontFace, {}},
    };
    for (const Row& r : aoRows) {
        m_oSink = RecordingSink();
        m_auiCounters[r.group] += 1;
        Upload(false);
        // Puts the counter back to zero so that the next row again moves one group alone.
        m_auiCounters[r.group] -= 1;
        // The count catches writes from other groups, and the loop after it catches a missing
        // item. The transform row expects two writes; the front-face row expects none, as nothing
        // bound depends on it.
        EXPECT_EQ(m_oSink.count, r.written.size()) << r.group;
        for (const char* psz : r.written) EXPECT_NE(Value(psz)[0], -99.0f) << psz;
    }
    m_oSink = RecordingSink();
    Upload(true);
    // One write for each of the six bound items, even though the stamps match the counters.
    EXPECT_EQ(m_oSink.count, 6u);
    m_oBindings.Reset();
    EXPECT_EQ(m_oBindings.trackedFlag, 0u);
}

}  // namespace
}  // namespace ctxtest
