// The current raster position through the GL commands: the worked cases,
// the window position, the distance, the saved blocks, selection, and a
// table of scripts beside OSMesa (transformed, clipped, lit and textured),
// with the rows where the position is defined otherwise named.
#include <cmath>
#include <set>

#include "Common/ICD/GL/swtnl/CurrentAttribState.h"
#include "LightingModel.h"
#include "gl_context/PeerSupport.h"

namespace ctxtest {
namespace {

// Checks what the raster position commands leave in the current state. The first group of tests
// drives the GL entry points directly and compares queries, or the live state block, with numbers
// worked out by hand or with the lighting model. One test stands apart and builds the state block
// itself under an allocator that refuses one size. The last part runs a table of scripts on this
// implementation and on OSMesa, reads both sides back into the same record and compares them. A
// script gets its entry points from the resolver it is given, so both sides receive the same
// commands in the same order.
constexpr GLenum kRasterColor = 0x0B04, kRasterTexCoords = 0x0B06, kRasterPosition = 0x0B07, kRasterValid = 0x0B08,
                 kRasterDistance = 0x0B09;

// Gives the tests two views of one state: the GL queries, and the block behind them for values
// such as the clip z and w that are read here directly.
class RasterPosTest : public ContextTest {
protected:
    CurrentAttribState& Current() { return Context().m_oAttribSink.m_oCurrent; }
    // The query writes into four floats, so e must name a state of at most four values and n must
    // not exceed 4. Scalars pass n = 1, so that the unused zeros are not returned.
    std::vector<GLfloat> Get(GLenum e, int n = 4) {
        GLfloat af[4] = {};
        GLEntry::glGetFloatv(e, af);
        return std::vector<GLfloat>(af, af + n);
    }
    bool Valid() {
        GLboolean uc = 9;
        GLEntry::glGetBooleanv(kRasterValid, &uc);
        return uc != 0;
    }
};

TEST_F(RasterPosTest, WorkedCases) {
    GLEntry::glViewport(0, 0, 100, 100);
    GLEntry::glRasterPos2f(0, 0);
    // With identity matrices the clip position is (0, 0, 0, 1). The viewport maps x and y to (0 +
    // 1) * 50 = 50, and the default depth range maps z to 0.5.
    EXPECT_EQ(Get(kRasterPosition), (std::vector<GLfloat>{50, 50, 0.5f, 1}));
    EXPECT_EQ(Current().rasterClipZ, 0.0f);
    EXPECT_EQ(Current().rasterClipW, 1.0f);
    EXPECT_TRUE(Valid());

    // Within the epsilon of the clip volume: valid.
    GLEntry::glRasterPos2f(1.000005f, 0);
    EXPECT_TRUE(Valid());
    // (1.000005 + 1) * 50 = 100.00025: a position let through by the epsilon is not clamped back
    // to the viewport edge at 100.
    EXPECT_FLOAT_EQ(Get(kRasterPosition)[0], 100.00025f);
    // A negative w is tested against |w|.
    GLEntry::glRasterPos4f(0.5f, 0, 0, -1);
    // A test of -w <= x <= w would reject every x when w is -1. Against |w| the test is 0.5 <= 1,
    // which passes.
    EXPECT_TRUE(Valid());
    // The division keeps the sign of w: 0.5 / -1 = -0.5, and (-0.5 + 1) * 50 = 25.
    EXPECT_EQ(Get(kRasterPosition)[0], 25.0f);
    EXPECT_EQ(Current().rasterClipW, -1.0f);

    // Outside: invalid, position and colour kept, texture coordinates taken.
    const std::vector<GLfloat> oBefore = Get(kRasterPosition), oColor = Get(kRasterColor);
    // Both attributes change after the snapshot, so the checks below can tell a kept raster colour
    // from one that was taken again.
    GLEntry::glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
    GLEntry::glTexCoord4f(5, 6, 7, 8);
    GLEntry::glRasterPos2f(1.1f, 0);
    EXPECT_FALSE(Valid());
    EXPECT_EQ(Get(kRasterPosition), oBefore);
    EXPECT_EQ(Get(kRasterColor), oColor);
    EXPECT_EQ(Get(kRasterTexCoords), (std::vector<GLfloat>{5, 6, 7, 8}));
    // An invalid position is a state, not an error, so the error flag stays clear.
    EXPECT_EQ(Error(), 0u);
}

TEST_F(RasterPosTest, WindowPositionsClampDepthAndColours) {
    GLEntry::glColor4f(1.5f, -1, 0.5f, 1);
    GLEntry::glWindowPos3f(10, 20, 2);
    // The window position bypasses matrices and viewport: x and y arrive as given, and only the
    // depth is clamped, from 2 to 1.
    EXPECT_EQ(Get(kRasterPosition), (std::vector<GLfloat>{10, 20, 1, 1}));
    // The clip z is derived back from the clamped depth: 2 * 1 - 1 = 1, with w fixed at 1.
    EXPECT_EQ(Current().rasterClipZ, 1.0f);
    EXPECT_EQ(Current().rasterClipW, 1.0f);
    EXPECT_EQ(Get(kRasterColor), (std::vector<GLfloat>{1, 0, 0.5f, 1}));
    // A depth range of (0.25, 0.75): z 0.5 maps to 0.5, clip z 0.
    GLEntry::glDepthRange(0.25, 0.75);
    GLEntry::glWindowPos3f(1, 2, 0.5f);
    EXPECT_EQ(Get(kRasterPosition)[2], 0.5f);
    EXPECT_EQ(Current().rasterClipZ, 0.0f);
    EXPECT_TRUE(Valid());
}

TEST_F(RasterPosTest, TheDistanceIsTheLastRasterPositionsOrTheStoredOne) {
    // sqrt(9 + 16) = 5. With identity matrices this point is outside the clip volume, so the
    // distance has to be stored for invalid positions too.
    GLEntry::glRasterPos3f(3, 4, 0);
    EXPECT_EQ(Get(kRasterDistance, 1)[0], 5.0f);
    // The model-view matrix of the last glRasterPos, not of the query.
    GLEntry::glTranslatef(0, 0, 12);
    EXPECT_EQ(Get(kRasterDistance, 1)[0], 5.0f);
    GLEntry::glFogCoordf(7);
    GLEntry::glWindowPos2f(1, 1);
    EXPECT_EQ(Get(kRasterDistance, 1)[0], 0.0f) << "depth as the fog coordinate source";
    GLEntry::glFogi(0x8450, 0x8451);  // GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE
    GLEntry::glWindowPos2f(1, 1);
    EXPECT_EQ(Get(kRasterDistance, 1)[0], 7.0f);
    // The translation now counts: eye z is 0.5 + 12 = 12.5. The stored fog coordinate 7 is not
    // used, as that source applies to window positions only.
    GLEntry::glRasterPos3f(0, 0, 0.5f);
    EXPECT_EQ(Get(kRasterDistance, 1)[0], 12.5f);
}

TEST_F(RasterPosTest, PopRestoresTheSavedBlock) {
    GLEntry::glColor4f(0.25f, 0.5f, 0.75f, 1);
    GLEntry::glNormal3f(1, 0, 0);
    GLEntry::glTexCoord2f(3, 4);
    GLEntry::glRasterPos2f(0.5f, 0.5f);
    const std::vector<GLfloat> oPosition = Get(kRasterPosition);
    GLEntry::glPushAttrib(0x1);  // GL_CURRENT_BIT
    GLEntry::glColor4f(0, 0, 0, 0);
    GLEntry::glNormal3f(0, 1, 0);
    GLEntry::glTexCoord2f(9, 9);
    // z = 3 is outside the volume, so this clears the valid flag while the saved block still holds
    // a valid position. The pop has to bring the flag back.
    GLEntry::glRasterPos3f(0, 0, 3);
    EXPECT_FALSE(Valid());
    GLEntry::glPopAttrib();
    EXPECT_TRUE(Valid());
    EXPECT_EQ(Get(kRasterPosition), oPosition);
    EXPECT_EQ(Get(0x0B00), (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1}));  // GL_CURRENT_COLOR
    EXPECT_EQ(Get(0x0B02, 3), (std::vector<GLfloat>{1, 0, 0}));             // GL_CURRENT_NORMAL
    EXPECT_EQ(Get(0x0B03), (std::vector<GLfloat>{3, 4, 0, 1}));             // GL_CURRENT_TEXTURE_COORDS
    EXPECT_EQ(Error(), 0u);
}

TEST_F(RasterPosTest, SelectionRecordsTheDepthOfValidPositionsOnly) {
    GLuint aui[16] = {};
    // The buffer must be given before selection mode is entered, and the name stack is set up
    // after, since name commands are ignored in other modes.
    GLEntry::glSelectBuffer(16, aui);
    GLEntry::glRenderMode(0x1C02);
    GLEntry::glInitNames();
    GLEntry::glPushName(7);
    GLEntry::glRasterPos3f(0, 0, 2);  // outside: no hit
    // Replaces the top name 7 by 8, which needs a non-empty stack. Had the position above counted
    // as a hit, there would be a record carrying 7.
    GLEntry::glLoadName(8);
    GLEntry::glRasterPos3f(0, 0, 0.5f);  // window z 0.75
    // Leaving selection mode returns the number of hit records. A record holds the name count, the
    // smallest and largest depth, then the names.
    EXPECT_EQ(GLEntry::glRenderMode(0x1C00), 1);
    EXPECT_EQ(aui[0], 1u);
    EXPECT_EQ(aui[1], aui[2]);
    // Depths are scaled to the full 32-bit range, so 0.75 is stored as about 0.75 * 4294967295.
    // One point gives equal minimum and maximum.
    EXPECT_NEAR(aui[1] / 4294967295.0, 0.75, 1e-7);
    EXPECT_EQ(aui[3], 8u);
}

TEST_F(RasterPosTest, TheRasterColourIsLitInEyeSpace) {
    // A rotated and translated model-view: lit by the lighting equation in
    // eye space, with the light positions given under the same matrix.
    GLEntry::glTranslatef(0.5f, -0.25f, -6);
    GLEntry::glRotatef(30, 0.2f, 1, 0.1f);
    const GLfloat afPoint[4] = {2, 1, 3, 1}, afSpot[3] = {-0.3f, -0.2f, -1}, afColor[4] = {0.3f, 0.2f, 0.1f, 1};
    GLEntry::glLightfv(0x4001, 0x1203, afPoint);
    GLEntry::glLightfv(0x4001, 0x1204, afSpot);
    GLEntry::glLightfv(0x4001, 0x1201, afColor);
    GLEntry::glLightfv(0x4001, 0x1202, afColor);
    GLEntry::glLightf(0x4001, 0x1206, 60);
    GLEntry::glLightf(0x4001, 0x1205, 3);
    GLEntry::glLightf(0x4001, 0x1208, 0.05f);
    GLEntry::glMaterialf(0x0408, 0x1601, 12);
    GLEntry::glEnable(0x4001);
    GLEntry::glEnable(0x0B50);
    GLEntry::glMatrixMode(0x1701);
    // A wide orthographic volume keeps the translated point, some 6 units away, inside. An invalid
    // position would not take a new colour.
    GLEntry::glOrtho(-20, 20, -20, 20, -20, 20);
    GLEntry::glMatrixMode(0x1700);
    GLEntry::glNormal3f(0.2f, 0.3f, 0.9f);
    GLEntry::glRasterPos3f(0.5f, 0.25f, 0.5f);
    ASSERT_TRUE(Valid());
    // The eye position and normal in double precision.
    const GLMatrix4& m = *Exec().Transform().m_oModelView.Top();
    const double p[4] = {0.5, 0.25, 0.5, 1}, n[3] = {0.2, 0.3, 0.9};
    double v[3], ne[3];
    for (int r = 0; r < 3; ++r) {
        // The matrix is stored by columns, so row r takes elements r, 4 + r, 8 + r and 12 + r. The
        // last one is the translation, added as it is because the point's w is 1.
        v[r] = m.e[r] * p[0] + m.e[4 + r] * p[1] + m.e[8 + r] * p[2] + m.e[12 + r];
        ne[r] = m.e[r] * n[0] + m.e[4 + r] * n[1] + m.e[8 + r] * n[2];  // a rotation keeps normals
    }
    Rgb prim, sec;
    ModelSide(Exec().Lighting(), Exec().Lighting().front, v, ne, false, prim, sec);
    const std::vector<GLfloat> oColor = Get(kRasterColor);
    // Guards the comparison below: the default scene ambient 0.2 times the default material
    // ambient 0.2 gives 0.04, and a match on that alone would say nothing about the spot light.
    EXPECT_GT(prim.c[0], 0.1) << "the spot light reaches the position (0.04 without it)";
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(oColor[c], prim.c[c], 2e-5) << c;
    EXPECT_EQ(oColor[3], 1.0f);  // the diffuse alpha
}

// The 16 saved blocks come with the block: without them it reports itself
// unusable, which fails the creation of its context.
TEST(CurrentAttribStateTest, TheSavedBlocksComeWithTheBlock) {
    // Refuses exactly the size of the 16 saved records and forwards the rest, so the failure hits
    // that one allocation. Frees go to the real allocator, which owns the memory.
    struct Refusing : IAllocator {
        explicit Refusing(IAllocator* po) : real(po) {}
        void* Alloc(MUINT32 n) override { return n == 16 * sizeof(CurrentAttribRecord) ? nullptr : real->Alloc(n); }
        void Free(void* pv) override { real->Free(pv); }
        IAllocator* real;
    };
    GlobalAllocator::Acquire();
    IAllocator* poReal = g_poAllocator;
    {
        CurrentAttribState oWhole(nullptr);
        EXPECT_TRUE(oWhole.Allocated());
        Refusing oRefusing(poReal);
        // The refusing allocator is in place only while oBroken is constructed; later allocations
        // and frees go through the real one again.
        g_poAllocator = &oRefusing;
        CurrentAttribState oBroken(nullptr);
        g_poAllocator = poReal;
        EXPECT_FALSE(oBroken.Allocated());
        oBroken.Push();  // a push and a pop without storage change nothing
        // Written between push and pop: the 0 must survive, since nothing was saved that could
        // replace it.
        oBroken.rasterValid = 0;
        oBroken.Pop();
        EXPECT_EQ(oBroken.rasterValid, 0u);
    }
    // Comes after the inner scope, so both state blocks are destroyed while the allocator is still
    // held.
    GlobalAllocator::Release();
}

// ---- Beside OSMesa ------------------------------------------------------------------

struct RasterReading {
    // The distance -1 and the flag 9 are values no query returns, so a query that writes nothing
    // shows up in the comparison.
    GLfloat position[4] = {}, color[4] = {}, texCoords[4] = {}, distance = -1;
    GLboolean valid = 9;
    GLfloat clipW = 0;  // ours only: the kept clip w (Mesa reports it as the fourth component)
};

using Script = void (*)(Resolver r);

// Needs a Resolver named r in scope, which is why the helpers and scripts below all call their
// parameter r.
#define GL(name) R7V_PROC(r, name)

RasterReading Read(Resolver r, GLApiExec* poExec) {
    RasterReading o;
    GL(glGetFloatv)(kRasterPosition, o.position);
    GL(glGetFloatv)(kRasterColor, o.color);
    GL(glGetFloatv)(kRasterTexCoords, o.texCoords);
    GL(glGetFloatv)(kRasterDistance, &o.distance);
    GL(glGetBooleanv)(kRasterValid, &o.valid);
    // The GL queries do not give the kept clip w here, so it is read from the state block. Without
    // an executor it stays 0.
    if (poExec != nullptr) o.clipW = poExec->m_poAttribSink->m_oCurrent.rasterClipW;
    return o;
}

// Ends in model-view mode, so the transforms and lights that follow act on that matrix and not on
// the projection.
void Projection(Resolver r) {
    GL(glMatrixMode)(0x1701);
    GL(glFrustum)(-1, 1, -0.75, 0.75, 1, 20);
    GL(glMatrixMode)(0x1700);
}

void Perspective(Resolver r) {
    Projection(r);
    GL(glTranslatef)(0.5f, -0.25f, -6);
    GL(glRotatef)(30, 0.2f, 1, 0.1f);
}

void Lights(Resolver r) {
    // The fourth component picks the kind of light: 0 makes a direction, 1 a point in space. The
    // rows that call this have an identity model-view, so the values are eye coordinates as they
    // stand.
    const GLfloat afDirection[4] = {0.3f, 0.5f, 1, 0}, afPoint[4] = {2, 1, 3, 1};
    const GLfloat afDiffuse[4] = {0.3f, 0.2f, 0.1f, 1}, afSpecular[4] = {0.5f, 0.4f, 0.3f, 1};
    const GLfloat afDiffuse0[4] = {0.3f, 0.25f, 0.2f, 1}, afSpecular0[4] = {0.4f, 0.3f, 0.2f, 1};
    GL(glLightfv)(0x4000, 0x1201, afDiffuse0);
    GL(glLightfv)(0x4000, 0x1202, afSpecular0);
    const GLfloat afAmbient[4] = {0.1f, 0.15f, 0.2f, 1}, afSpot[3] = {-0.3f, -0.2f, -1};
    GL(glLightfv)(0x4000, 0x1203, afDirection);
    GL(glLightfv)(0x4001, 0x1203, afPoint);
    GL(glLightfv)(0x4001, 0x1201, afDiffuse);
    GL(glLightfv)(0x4001, 0x1202, afSpecular);
    GL(glLightfv)(0x4001, 0x1200, afAmbient);
    GL(glLightfv)(0x4001, 0x1204, afSpot);
    GL(glLightf)(0x4001, 0x1206, 60);     // GL_SPOT_CUTOFF
    GL(glLightf)(0x4001, 0x1205, 3);      // GL_SPOT_EXPONENT
    GL(glLightf)(0x4001, 0x1208, 0.05f);  // GL_LINEAR_ATTENUATION
    const GLfloat afMatSpecular[4] = {0.6f, 0.6f, 0.6f, 1};
    GL(glMaterialfv)(0x0408, 0x1202, afMatSpecular);
    GL(glMaterialf)(0x0408, 0x1601, 12);
    GL(glEnable)(0x4000);
    GL(glEnable)(0x4001);
    GL(glEnable)(0x0B50);  // GL_LIGHTING
}

// A row without a named check must agree with Mesa in the common comparison. A row with one is
// judged by that check alone.
struct MesaRow {
    const char* what;
    Script script;
    // Set for the rows defined otherwise here; the check of both sides.
    void (*named)(const RasterReading& ours, const RasterReading& mesa);
};

const MesaRow kRows[] = {
    {"identity at the centre",
     [](Resolver r) {
         GL(glViewport)(0, 0, 100, 100);
         GL(glColor4f)(0.2f, 0.4f, 0.6f, 0.8f);
         GL(glRasterPos2f)(0, 0);
     },
     nullptr},
    {"perspective",
     [](Resolver r) {
         Perspective(r);
         GL(glRasterPos3f)(0.25f, -0.5f, 1);
     },
     nullptr},
    {"perspective, outside the far plane",
     [](Resolver r) {
         Perspective(r);
         GL(glRasterPos3f)(0.1f, 0.1f, 0.2f);
         // Far beyond the far plane at 20, so this position is invalid. Both sides must still
         // report the position and colour of the valid one before it.
         GL(glRasterPos3f)(0, 0, -30);
     },
     nullptr},
    {"lit, one light of each kind",
     [](Resolver r) {
         Projection(r);
         Lights(r);
         GL(glNormal3f)(0.2f, 0.3f, 0.9f);
         GL(glRasterPos3f)(0.5f, 0.25f, -5.5f);
     },
     nullptr},
    {"lit, normalised, local viewer, colour material",
     [](Resolver r) {
         Projection(r);
         Lights(r);
         GL(glEnable)(0x0BA1);  // GL_NORMALIZE
         GL(glLightModeli)(0x0B51, 1);
         GL(glEnable)(0x0B57);  // GL_COLOR_MATERIAL
         // Given after colour material is enabled, so the material follows this colour, and its
         // alpha 0.5 shows up as the alpha of the lit colour.
         GL(glColor4f)(0.9f, 0.3f, 0.2f, 0.5f);
         // Length about 2.83: without normalisation the lighting would come out too strong.
         GL(glNormal3f)(0, 2, 2);
         GL(glRasterPos3f)(-0.5f, 0.25f, -4);
     },
     nullptr},
    {"lit, separate specular",
     [](Resolver r) {
         Projection(r);
         Lights(r);
         GL(glLightModeli)(0x81F8, 0x81FA);
         GL(glNormal3f)(0.2f, 0.3f, 0.9f);
         GL(glRasterPos3f)(0.5f, 0.25f, -5.5f);
     },
     nullptr},
    {"texture generation: object and eye planes",
     [](Resolver r) {
         Perspective(r);
         const GLfloat afObject[4] = {1, 2, 0.5f, 0.25f}, afEye[4] = {0.5f, -1, 0.25f, 2};
         GL(glTexGeni)(0x2000, 0x2500, 0x2401);
         // Gives 1 * 0.25 + 2 * 0.5 + 0.5 * -0.5 + 0.25 * 1 = 1.25 at the position below.
         GL(glTexGenfv)(0x2000, 0x2501, afObject);
         GL(glTexGeni)(0x2001, 0x2500, 0x2400);
         // An eye plane is transformed by the inverse of the model-view matrix current at this
         // call, so Perspective has to come first.
         GL(glTexGenfv)(0x2001, 0x2502, afEye);
         GL(glTexGeni)(0x2003, 0x2500, 0x2401);
         GL(glEnable)(0x0C60);
         GL(glEnable)(0x0C61);
         GL(glEnable)(0x0C63);
         // Three of the four coordinates are generated and replace their 9; the one left out must
         // come through as 9.
         GL(glTexCoord4f)(9, 9, 9, 9);
         GL(glRasterPos3f)(0.25f, 0.5f, -0.5f);
     },
     nullptr},
    {"texture generation: sphere map and normal map",
     [](Resolver r) {
         Projection(r);
         GL(glTexGeni)(0x2000, 0x2500, 0x2402);
         GL(glTexGeni)(0x2001, 0x2500, 0x2402);
         GL(glTexGeni)(0x2002, 0x2500, 0x8511);
         GL(glEnable)(0x0C60);
         GL(glEnable)(0x0C61);
         GL(glEnable)(0x0C62);
         // Already of unit length and, under the identity model-view, also the eye normal, so the
         // normal map yields 0.8 for the third coordinate.
         GL(glNormal3f)(0.6f, 0, 0.8f);
         GL(glRasterPos3f)(0.25f, 0.5f, -3);
     },
     nullptr},
    {"valid within the epsilon at 1.000005", [](Resolver r) { GL(glRasterPos2f)
                                                              (1.000005f, 0); },
     [](const RasterReading& o, const RasterReading& m) {
         EXPECT_EQ(o.valid, 1);
         EXPECT_EQ(m.valid, 0);
     }},
    {"w < 0 tested against |w|", [](Resolver r) { GL(glRasterPos4f)
                                                  (0.5f, 0, 0, -1); },
     [](const RasterReading& o, const RasterReading& m) {
         EXPECT_EQ(o.valid, 1);
         EXPECT_EQ(o.position[0], 16.0f);  // x / w = -0.5
         EXPECT_EQ(m.valid, 0);
     }},
    {"outside a user plane: user planes are not tested",
     [](Resolver r) {
         // The plane keeps points with -x >= 0. At x = 0.5 the result is -0.5, outside.
         const GLdouble ad[4] = {-1, 0, 0, 0};
         GL(glClipPlane)(0x3000, ad);
         GL(glEnable)(0x3000);
         GL(glRasterPos2f)(0.5f, 0);
     },
     [](const RasterReading& o, const RasterReading& m) {
         EXPECT_EQ(o.valid, 1);
         EXPECT_EQ(m.valid, 0);
     }},
    {"no texture matrix on the raster coordinates",
     [](Resolver r) {
         GL(glMatrixMode)(0x1702);
         GL(glScalef)(2, 2, 2);
         GL(glTexCoord2f)(0.25f, 0.5f);
         GL(glRasterPos2f)(0, 0);
     },
     [](const RasterReading& o, const RasterReading& m) {
         EXPECT_EQ(std::vector<GLfloat>(o.texCoords, o.texCoords + 4), (std::vector<GLfloat>{0.25f, 0.5f, 0, 1}));
         // Mesa applies the texture matrix: 0.25 * 2 = 0.5.
         EXPECT_EQ(m.texCoords[0], 0.5f);
     }},
    {"the raster distance", [](Resolver r) { GL(glRasterPos3f)
                                             (0.3f, 0.4f, 0); }, nullptr},
};

class RasterPosMesaTest : public HeadlessTest {};

TEST_F(RasterPosMesaTest, PositionsAndColoursAreMesas) {
    for (const MesaRow& row : kRows) {
        SCOPED_TRACE(row.what);
        // Runs the row's script and the reading on each side, so that state set by the script is
        // still current when it is read.
        const auto [ours, mesa] = OnBothSides<RasterReading>([&](Resolver r, GLApiExec* poExec) {
            row.script(r);
            return Read(r, poExec);
        });
        if (row.named != nullptr) {
            row.named(ours, mesa);
            // The common comparison would fail on these rows, since the two sides differ in them
            // by definition.
            continue;
        }
        EXPECT_EQ(ours.valid, mesa.valid);
        // The distance is of the last position given, valid or not (Mesa keeps the last valid one's).
        if (ours.valid) {
            // Relative for large distances and absolute below 1, so that a distance near 0 does
            // not demand an exact match.
            EXPECT_NEAR(ours.distance, mesa.distance, 1e-6 * std::max(1.0f, mesa.distance));
        }
        // Window x and y carry a tolerance scaled to pixels, 0.00064; the depth below lies in 0 to
        // 1 and gets a tighter one.
        for (int k = 0; k < 2; ++k) EXPECT_NEAR(ours.position[k], mesa.position[k], 1e-5 * 64) << k;
        EXPECT_NEAR(ours.position[2], mesa.position[2], 2e-6);
        // The fourth component is 1 here; Mesa reports the clip w, which is kept apart.
        EXPECT_EQ(ours.position[3], 1.0f);
        if (ours.valid) {
            // Checked for valid positions only, with a tolerance relative to w, as perspective
            // rows have a w of several units.
            EXPECT_NEAR(ours.clipW, mesa.position[3], 1e-6 * std::fabs(mesa.position[3]));
        }
        // Compared for invalid positions too: the colour is then the kept one, the texture
        // coordinates the newly taken ones.
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(ours.color[k], mesa.color[k], 2e-5) << "colour " << k;
            EXPECT_NEAR(ours.texCoords[k], mesa.texCoords[k], 1e-6 * std::max(1.0f, std::fabs(mesa.texCoords[k])))
                << "texture coordinate " << k;
        }
    }
}

#undef GL

}  // namespace
}  // namespace ctxtest
