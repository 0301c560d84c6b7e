// The software vertex path through the GL entry points in feedback and
// selection mode: the primitives its stages assemble (against GL's own
// decomposition, across batches that outgrow the index budget), its vertex
// commands, glBegin and glEnd, and the rectangle, evaluator and array
// commands with their counts, empty cases and errors.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Common/ICD/GL/State/ViewportState.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"
#include "Common/ICD/GL/Vertex/VertexArrayState.h"
#include "gl_immediate/ImmediateSupport.h"
#include "gl_vertex/GlPrimitives.h"

namespace gltest {
namespace {

using Prim = std::vector<MUINT32>;

constexpr GLenum kFeedback = 0x1C01, kSelect = 0x1C02, kRender = 0x1C00;
constexpr GLenum k3D = 0x0601, k4DColorTexture = 0x0604;
constexpr GLenum kVertexArray = 0x8074, kColorArray = 0x8076, kTexCoordArray = 0x8078;
constexpr GLenum kLighting = 0x0B50, kTexture2D = 0x0DE1;
constexpr GLenum kMap1Vertex3 = 0x0D97, kMap2Vertex3 = 0x0DB7;
constexpr GLenum kMeshPoint = 0x1B00, kMeshLine = 0x1B01, kMeshFill = 0x1B02;

// What the feedback buffer holds, parsed: the primitives as vertex ids (the
// object x of each vertex), triangles rotated as the reference rotates them,
// and the line tokens that reset the stipple. The fixture's viewport and
// orthographic projection put object (x, y) at window (x + 8000, y + 8000)
// and object z in [-8, 8] at window (1 - z / 8) / 2; the parsed vertices
// are taken back to object coordinates.
struct Parsed {
    std::vector<Prim> prims;
    std::vector<std::vector<GLfloat>> vertices;  // every vertex's values, in order
    MUINT32 lineResets = 0;
};

class SwPathTest : public ImmediateTest {
protected:
    void SetUp() override {
        ImmediateTest::SetUp();
        m_afBuffer.assign(1u << 18, -1.0f);
        GLEntry::glViewport(0, 0, 16000, 16000);
        GLEntry::glMatrixMode(0x1701);  // GL_PROJECTION
        GLEntry::glLoadIdentity();
        GLEntry::glOrtho(-8000, 8000, -8000, 8000, -8, 8);
        GLEntry::glMatrixMode(0x1700);
    }
    // Object coordinates of a window position.
    static GLfloat ObjectX(GLfloat x) { return x - 8000.0f; }
    static GLfloat ObjectY(GLfloat y) { return y - 8000.0f; }
    static GLfloat ObjectZ(GLfloat z) { return 8.0f * (1.0f - 2.0f * z); }
    SoftwareVertexPath* Path() { return Device()->GetSoftwareVertexPath(); }
    void StartFeedback(GLenum eType = k3D) {
        m_eType = eType;
        GLEntry::glFeedbackBuffer(static_cast<GLsizei>(m_afBuffer.size()), eType, m_afBuffer.data());
        GLEntry::glRenderMode(kFeedback);
    }
    Parsed EndFeedback() {
        const GLint n = GLEntry::glRenderMode(kRender);
        EXPECT_GE(n, 0) << "the feedback buffer overflowed";
        Parsed p;
        const MUINT32 uiValues = m_eType == k3D ? 3 : 12;
        auto vertex = [&](GLint& i) {
            p.vertices.emplace_back(m_afBuffer.begin() + i, m_afBuffer.begin() + i + uiValues);
            std::vector<GLfloat>& v = p.vertices.back();
            v[0] = ObjectX(v[0]);
            v[1] = ObjectY(v[1]);
            v[2] = ObjectZ(v[2]);
            const MUINT32 id = static_cast<MUINT32>(std::lround(v[0] + m_fIdBase));
            i += static_cast<GLint>(uiValues);
            return id;
        };
        for (GLint i = 0; i < n;) {
            const GLenum eToken = static_cast<GLenum>(m_afBuffer[i++]);
            if (eToken == 0x701) {
                p.prims.push_back({vertex(i)});
            } else if (eToken == 0x702 || eToken == 0x707) {
                p.lineResets += eToken == 0x707;
                const MUINT32 a = vertex(i);
                p.prims.push_back({a, vertex(i)});
            } else if (eToken == 0x703) {
                const GLint m = static_cast<GLint>(m_afBuffer[i++]);
                EXPECT_EQ(m, 3) << "polygons reach feedback as triangles";
                std::vector<MUINT32> v;
                for (GLint k = 0; k < m; ++k) v.push_back(vertex(i));
                if (m == 3) glprim::AddTriangle(&p.prims, v[0], v[1], v[2]);
            } else {
                ADD_FAILURE() << "token " << eToken;
                break;
            }
        }
        return p;
    }
    // GL's primitives of mode over vertex ids 0 .. n - 1.
    static std::vector<Prim> Reference(MUINT32 uiMode, MUINT32 n) {
        std::vector<MUINT32> ids(n);
        for (MUINT32 i = 0; i < n; ++i) ids[i] = i;
        std::vector<Prim> out;
        glprim::Decompose(glprim::GlShape(uiMode), ids, &out);
        return out;
    }
    GLenum Error() { return GLEntry::glGetError(); }

    static void ExpectNearXyz(const std::vector<GLfloat>& v, std::vector<GLfloat> want) {
        for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(v[k], want[k], 1e-3) << "component " << k;
    }

    std::vector<GLfloat> m_afBuffer;
    GLenum m_eType = k3D;
    GLfloat m_fIdBase = 0.0f;  // added to a vertex's x to give its id
};

// ---- Assembly ------------------------------------------------------------------------

struct AssemblyRow {
    MUINT32 mode;
    MUINT32 vertices;
};
// Counts across the index budget of one batch (4608 indices), so that every
// strip, fan and loop continues in a second or third batch from its parked vertices.
const AssemblyRow kAssemblyRows[] = {
    {0, 5000}, {1, 9001}, {2, 5000}, {3, 5000}, {4, 4700}, {5, 3000}, {6, 3000}, {7, 3001},
    {8, 3001}, {9, 3000}, {2, 3},    {5, 2},    {6, 1},    {8, 5},    {7, 3},    {2, 1},
};

TEST_F(SwPathTest, PrimitiveStagesAssembleWhatGLDrawsAcrossBatches) {
    for (const AssemblyRow& r : kAssemblyRows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << ", " << r.vertices << " vertices");
        StartFeedback();
        m_fIdBase = 4500.0f;
        GLEntry::glBegin(r.mode);
        for (MUINT32 k = 0; k < r.vertices; ++k)
            GLEntry::glVertex3f(GLfloat(k) - m_fIdBase, m_fIdBase - GLfloat(k), GLfloat(k % 7));
        GLEntry::glEnd();
        const Parsed p = EndFeedback();
        const std::vector<Prim> want = Reference(r.mode, r.vertices);
        ASSERT_EQ(p.prims.size(), want.size());
        EXPECT_TRUE(p.prims == want);
        // Every vertex reaches feedback where it was given.
        for (const std::vector<GLfloat>& v : p.vertices) {
            ASSERT_NEAR(v[1], -v[0], 2e-3);
            ASSERT_NEAR(v[2], GLfloat(std::lround(v[0] + m_fIdBase) % 7), 1e-5);
        }
        // Independent lines reset the stipple at every segment; strips and
        // loops at the first segment of every batch (2304 segments fill one).
        if (r.mode == 1) {
            EXPECT_EQ(p.lineResets, want.size());
        }
        if ((r.mode == 2 || r.mode == 3) && !want.empty()) {
            EXPECT_EQ(p.lineResets, (want.size() + 2303) / 2304);
        }
        m_fIdBase = 0.0f;
        EXPECT_EQ(Error(), glenum::NO_ERROR);
        EXPECT_EQ(Path()->storedVertices, 0u);
        EXPECT_EQ(Path()->indexBudget, SoftwareVertexPath::kIndexBudget);
    }
}

TEST_F(SwPathTest, SelectionRecordsAHitWithTheDepthRange) {
    // Identity matrices: window z is (z + 1) / 2 in the default depth range.
    GLEntry::glMatrixMode(0x1701);
    GLEntry::glLoadIdentity();
    GLuint auiHits[64] = {};
    GLEntry::glSelectBuffer(64, auiHits);
    GLEntry::glRenderMode(kSelect);
    GLEntry::glInitNames();
    GLEntry::glPushName(7);
    GLEntry::glBegin(4);
    GLEntry::glVertex3f(0, 0, 0.25f);
    GLEntry::glVertex3f(1, 0, 0.75f);
    GLEntry::glVertex3f(0, 1, 0.5f);
    GLEntry::glEnd();
    EXPECT_EQ(GLEntry::glRenderMode(kRender), 1);
    EXPECT_EQ(auiHits[0], 1u) << "one name";
    EXPECT_EQ(auiHits[1], HitDepth(0.625f));
    EXPECT_EQ(auiHits[2], HitDepth(0.875f));
    EXPECT_EQ(auiHits[3], 7u);
}

// A strip of 3000 vertices (more than a batch, its last two vertices carried
// into the next) whose part from vertex 1000 to 1399 lies right of the view
// (x = 10^30, past any guard band), so that the strip stage drops those
// triangles and keeps only its two newest vertices. The depth range of the
// hit is that of the visible vertices: the ones beside the jump are at
// z = 0, so the crossings that clipping makes there are near 0 too, and the
// outside vertices carry depths beyond all others. Without lighting
// selection stores positions only; lit, every attribute: the hit is the
// same.
TEST_F(SwPathTest, SelectionOfALongStripCutByTheViewKeepsTheVisibleDepthRange) {
    GLEntry::glMatrixMode(0x1701);
    GLEntry::glLoadIdentity();
    auto outside = [](int k) { return k >= 1000 && k < 1400; };
    auto z = [&](int k) -> GLfloat {
        if (outside(k)) return k % 2 ? 0.95f : -0.95f;
        if ((k >= 996 && k < 1000) || (k >= 1400 && k < 1404)) return 0.0f;
        if (k == 1450) return -0.625f;
        if (k == 400) return 0.75f;
        return GLfloat((k * 37) % 101) / 101.0f - 0.5f;
    };
    for (bool bLit : {false, true}) {
        SCOPED_TRACE(bLit ? "lit" : "unlit");
        if (bLit) GLEntry::glEnable(0x0B50);  // GL_LIGHTING
        GLuint auiHits[64] = {};
        GLEntry::glSelectBuffer(64, auiHits);
        GLEntry::glRenderMode(kSelect);
        GLEntry::glInitNames();
        GLEntry::glPushName(3);
        GLEntry::glBegin(5);
        for (int k = 0; k < 3000; ++k) {
            GLEntry::glNormal3f(0, 0, 1);
            GLEntry::glColor4f(0.25f, 0.5f, 0.75f, 1);
            const GLfloat x = outside(k) ? 1e30f : -0.9f + 1.8f * GLfloat(k) / 3000.0f;
            GLEntry::glVertex3f(x, k % 2 ? 0.5f : -0.5f, z(k));
        }
        GLEntry::glEnd();
        EXPECT_EQ(GLEntry::glRenderMode(kRender), 1);
        EXPECT_EQ(auiHits[0], 1u);
        // Window z is (z + 1) / 2 in the default depth range.
        EXPECT_EQ(auiHits[1], HitDepth(0.1875f));
        EXPECT_EQ(auiHits[2], HitDepth(0.875f));
        EXPECT_EQ(auiHits[3], 3u);
        if (bLit) GLEntry::glDisable(0x0B50);
        EXPECT_EQ(Error(), glenum::NO_ERROR);
    }
}

// The values of each feedback type at every vertex it writes, those that
// clipping makes included. The vertices carry colours and texture
// coordinates that are affine in the object position, and the projection is
// orthographic (w = 1): clipping interpolates them linearly (GL 2.0 2.14.8),
// so every written vertex holds the colour and coordinate of its own
// position. A user plane and the near and far planes cut the shapes, which
// outgrow a batch (strip, loop and polygon continue from parked vertices);
// a glEvalCoord line takes them from its colour and texture maps (the current
// values are set apart), and a row generates s from the position. Each row
// gives its own values, so that a value left from an earlier row is no match.
TEST_F(SwPathTest, EveryFeedbackTypeHoldsItsValuesAtClippedVertices) {
    constexpr GLenum k2D = 0x0600, k3DColor = 0x0602, k3DColorTexture = 0x0603;
    constexpr GLenum kClipPlane0 = 0x3000, kMap1Color4 = 0x0D90, kMap1TexCoord4 = 0x0D96;
    constexpr GLenum kS = 0x2000, kGenMode = 0x2500, kObjectPlane = 0x2501, kObjectLinear = 0x2401;
    constexpr GLenum kTexGenS = 0x0C60;
    enum class Shape { Strip, Loop, Polygon, EvalLine };
    struct Row {
        GLenum type;
        MUINT32 values;  // a vertex's values in the buffer
        Shape shape;
        bool texGen;  // s from the object-linear plane (x / 500 + 0.5)
    };
    const Row rows[] = {
        {k3DColor, 7, Shape::Strip, false},
        {k3DColorTexture, 11, Shape::Strip, false},
        {k4DColorTexture, 12, Shape::Strip, false},
        {k3DColor, 7, Shape::Loop, false},
        {k3DColorTexture, 11, Shape::Loop, false},
        {k3DColorTexture, 11, Shape::Polygon, false},
        {k4DColorTexture, 12, Shape::Polygon, false},
        {k3DColor, 7, Shape::EvalLine, false},
        {k3DColorTexture, 11, Shape::EvalLine, false},
        {k3DColorTexture, 11, Shape::Strip, true},
        {k2D, 2, Shape::Strip, false},
        {k3D, 3, Shape::Polygon, false},
    };
    // Keeps 3000 - x + y / 2 >= 0; z = 0.0012 x + 0.0008 y passes both
    // depth planes (|z| = 8) inside the view.
    const GLdouble adPlane[4] = {-1, 0.5, 0, 3000};
    GLEntry::glClipPlane(kClipPlane0, adPlane);
    GLEntry::glEnable(kClipPlane0);
    const GLfloat afGenPlane[4] = {1.0f / 500, 0, 0, 0.5f};
    GLEntry::glTexGeni(kS, kGenMode, kObjectLinear);
    GLEntry::glTexGenfv(kS, kObjectPlane, afGenPlane);
    for (size_t r = 0; r < sizeof(rows) / sizeof(rows[0]); ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(testing::Message() << "row " << r << ", type 0x" << std::hex << row.type);
        const GLfloat sg = r % 2 ? -1.0f : 1.0f, a = 1.0f + GLfloat(r);
        auto color = [&](GLfloat x, GLfloat y, GLfloat z) {
            return std::vector<GLfloat>{0.5f + sg * x / 20000, 0.5f + sg * y / 20000, 0.5f + sg * z / 40,
                                        0.75f + sg * x / 40000};
        };
        auto tex = [&](GLfloat x, GLfloat y, GLfloat z) {
            return std::vector<GLfloat>{a * x / 1000, a * y / 1000, z, 1.0f + x / 10000};
        };
        auto depth = [](GLfloat x, GLfloat y) { return 0.0012f * x + 0.0008f * y; };
        auto vertex = [&](GLfloat x, GLfloat y) {
            const GLfloat z = depth(x, y);
            const std::vector<GLfloat> c = color(x, y, z), t = tex(x, y, z);
            GLEntry::glColor4f(c[0], c[1], c[2], c[3]);
            GLEntry::glTexCoord4f(t[0], t[1], t[2], t[3]);
            GLEntry::glVertex3f(x, y, z);
        };
        if (row.texGen) {
            GLEntry::glEnable(kTexGenS);
            GLEntry::glEnable(kTexture2D);
        }
        StartFeedback(row.type);
        switch (row.shape) {
        case Shape::Strip:
            GLEntry::glBegin(5);
            for (int k = 0; k < 5000; ++k) vertex(-7000.0f + 14000.0f * GLfloat(k / 2) / 2500, k % 2 ? 3000 : -3000);
            GLEntry::glEnd();
            break;
        case Shape::Loop:
        case Shape::Polygon: {
            const int n = row.shape == Shape::Loop ? 5000 : 3000;
            GLEntry::glBegin(row.shape == Shape::Loop ? 2 : 9);
            for (int k = 0; k < n; ++k) {
                const double t = 2 * 3.14159265358979 * k / n;
                vertex(GLfloat(7000 * std::cos(t)), GLfloat(7000 * std::sin(t)));
            }
            GLEntry::glEnd();
            break;
        }
        case Shape::EvalLine: {
            // From (-7000, -3000) to (7000, 3000); the current colour and
            // coordinate are none of the maps' values.
            std::vector<GLfloat> afVertex, afColor, afTex;
            for (GLfloat x : {-7000.0f, 7000.0f}) {
                const GLfloat y = 3000.0f * x / 7000.0f, z = depth(x, y);
                afVertex.insert(afVertex.end(), {x, y, z});
                const std::vector<GLfloat> c = color(x, y, z), t = tex(x, y, z);
                afColor.insert(afColor.end(), c.begin(), c.end());
                afTex.insert(afTex.end(), t.begin(), t.end());
            }
            GLEntry::glMap1f(kMap1Vertex3, 0.0f, 1.0f, 3, 2, afVertex.data());
            GLEntry::glMap1f(kMap1Color4, 0.0f, 1.0f, 4, 2, afColor.data());
            GLEntry::glMap1f(kMap1TexCoord4, 0.0f, 1.0f, 4, 2, afTex.data());
            for (GLenum e : {kMap1Vertex3, kMap1Color4, kMap1TexCoord4}) GLEntry::glEnable(e);
            GLEntry::glColor4f(0, 0, 0, 0);
            GLEntry::glTexCoord4f(9, 9, 9, 9);
            GLEntry::glBegin(3);
            for (int k = 0; k <= 200; ++k) GLEntry::glEvalCoord1f(GLfloat(k) / 200);
            GLEntry::glEnd();
            for (GLenum e : {kMap1Vertex3, kMap1Color4, kMap1TexCoord4}) GLEntry::glDisable(e);
            break;
        }
        }
        const GLint n = GLEntry::glRenderMode(kRender);
        if (row.texGen) {
            GLEntry::glDisable(kTexGenS);
            GLEntry::glDisable(kTexture2D);
        }
        EXPECT_EQ(Error(), glenum::NO_ERROR);
        ASSERT_GT(n, 0) << "the buffer holds the records";
        MUINT32 uiVertices = 0, uiOnPlane = 0, uiOnDepthPlane = 0;
        auto check = [&](GLint i) {
            const GLfloat* v = &m_afBuffer[static_cast<size_t>(i)];
            const GLfloat x = ObjectX(v[0]), y = ObjectY(v[1]);
            ++uiVertices;
            EXPECT_GE(adPlane[0] * x + adPlane[1] * y + adPlane[3], -0.05) << "inside the user plane";
            uiOnPlane += std::fabs(adPlane[0] * x + adPlane[1] * y + adPlane[3]) < 0.05;
            if (row.values < 3) return;
            const GLfloat z = ObjectZ(v[2]);
            EXPECT_NEAR(z, depth(x, y), 1e-3) << "at (" << x << ", " << y << ")";
            uiOnDepthPlane += std::fabs(std::fabs(z) - 8.0f) < 1e-3f;
            if (row.values < 7) return;
            const MUINT32 uiColor = row.values == 12 ? 4 : 3;
            if (row.values == 12) {
                EXPECT_EQ(v[3], 1.0f) << "clip w";
            }
            const std::vector<GLfloat> c = color(x, y, z);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(v[uiColor + k], c[k], 1e-4) << "colour " << k << " at (" << x << ", " << y << ")";
            if (row.values < 11) return;
            std::vector<GLfloat> t = tex(x, y, z);
            if (row.texGen) t[0] = x / 500 + 0.5f;
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(v[uiColor + 4 + k], t[k], 1e-4 * std::max(1.0f, std::fabs(t[k])))
                    << "coordinate " << k << " at (" << x << ", " << y << ")";
        };
        // A row stops at its first wrong vertex (once an earlier row failed, it reads all).
        const bool bFailedBefore = HasFailure();
        for (GLint i = 0; i < n && (bFailedBefore || !HasFailure());) {
            const GLenum eToken = static_cast<GLenum>(m_afBuffer[static_cast<size_t>(i++)]);
            GLint m = 0;
            if (eToken == 0x702 || eToken == 0x707) {
                m = 2;
            } else if (eToken == 0x703) {
                m = static_cast<GLint>(m_afBuffer[static_cast<size_t>(i++)]);
            } else {
                ADD_FAILURE() << "token " << eToken;
                break;
            }
            for (GLint k = 0; k < m; ++k, i += static_cast<GLint>(row.values)) check(i);
        }
        EXPECT_GT(uiVertices, 200u);
        EXPECT_GT(uiOnPlane, 0u) << "the user plane made vertices";
        if (row.values >= 3) {
            EXPECT_GT(uiOnDepthPlane, 0u) << "a depth plane made vertices";
        }
    }
}

// ---- glBegin, glEnd and the vertex commands -------------------------------------------

// Each feedback type's records hold GL's values a vertex (2D: x, y; 3D: x,
// y, z; 3D_COLOR: x, y, z, the colour; 3D_COLOR_TEXTURE: and the texture
// coordinate; 4D_COLOR_TEXTURE: x, y, z, w, the colour and the coordinate),
// one after the other with no gap. A buffer exactly as long as the records
// holds them all; one value shorter, the record that does not fit is left
// out whole, glRenderMode reports the overflow and nothing past the
// buffer's end is written.
TEST_F(SwPathTest, FeedbackRecordsFillTheBufferAndNoFurther) {
    struct Type {
        GLenum type;
        bool w, color, texture;
    };
    const Type types[] = {{0x0600, false, false, false},
                          {0x0601, false, false, false},
                          {0x0602, false, true, false},
                          {0x0603, false, true, true},
                          {0x0604, true, true, true}};
    const GLfloat afColor[4] = {0.25f, 0.5f, 0.75f, 1.0f}, afTex[4] = {1, 2, 3, 4};
    const GLfloat aafXy[6][2] = {{100, 200}, {-300, 50}, {40, 60}, {400, 60}, {40, 600}, {-20, -30}};
    for (const Type& t : types) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << t.type);
        // The records: a point, a segment of GL_LINES (a reset token) and a triangle.
        std::vector<GLfloat> afWanted;
        MUINT32 uiNext = 0;
        auto vertex = [&] {
            const GLfloat* xy = aafXy[uiNext++];
            afWanted.insert(afWanted.end(), {xy[0] + 8000, xy[1] + 8000});
            if (t.type != 0x0600) afWanted.push_back(0.5f);
            if (t.w) afWanted.push_back(1.0f);
            if (t.color) afWanted.insert(afWanted.end(), afColor, afColor + 4);
            if (t.texture) afWanted.insert(afWanted.end(), afTex, afTex + 4);
        };
        afWanted.push_back(0x701);
        vertex();
        afWanted.push_back(0x707);
        vertex();
        vertex();
        afWanted.insert(afWanted.end(), {0x703, 3});
        vertex();
        vertex();
        vertex();
        const MUINT32 uiAll = static_cast<MUINT32>(afWanted.size());
        for (const MUINT32 uiSize : {uiAll, uiAll - 1}) {
            m_afBuffer.assign(afWanted.size() + 64, -7.0f);
            GLEntry::glFeedbackBuffer(static_cast<GLsizei>(uiSize), t.type, m_afBuffer.data());
            GLEntry::glRenderMode(kFeedback);
            GLEntry::glColor4fv(afColor);
            GLEntry::glTexCoord4fv(afTex);
            MUINT32 v = 0;
            for (const auto& [eMode, uiCount] : {std::pair<GLenum, MUINT32>{0, 1}, {1, 2}, {4, 3}}) {
                GLEntry::glBegin(eMode);
                for (MUINT32 k = 0; k < uiCount; ++k, ++v) GLEntry::glVertex3f(aafXy[v][0], aafXy[v][1], 0.0f);
                GLEntry::glEnd();
            }
            const GLint n = GLEntry::glRenderMode(kRender);
            // One value short, the triangle's record (half of them) is left out whole.
            const size_t uiWritten = uiSize == afWanted.size() ? uiSize : afWanted.size() / 2;
            if (uiSize == afWanted.size())
                EXPECT_EQ(n, static_cast<GLint>(uiSize));
            else
                EXPECT_LT(n, 0) << "the overflow is reported";
            // (The window positions round in the orthographic mapping.)
            for (size_t i = 0; i < uiWritten; ++i) EXPECT_NEAR(m_afBuffer[i], afWanted[i], 1e-3) << "value " << i;
            for (size_t i = uiWritten; i < m_afBuffer.size(); ++i)
                ASSERT_EQ(m_afBuffer[i], -7.0f) << "value " << i << " lies past the records that fit";
        }
    }
}

struct VertexFormRow {
    const char* form;
    void (*call)();
    GLfloat want[4];
};
const GLshort kS[4] = {-3, 4, -5, 6};
const GLint kI[4] = {70000, -2, 3, -4};
const GLfloat kF[4] = {0.5f, -1.25f, 2.0f, 3.0f};
const GLdouble kD[4] = {1.0 / 3.0, -2.5, 1e10, 0.125};
const VertexFormRow kVertexForms[] = {
    {"2s", [] { GLEntry::glVertex2s(kS[0], kS[1]); }, {-3, 4, 0, 1}},
    {"2i", [] { GLEntry::glVertex2i(kI[0], kI[1]); }, {70000, -2, 0, 1}},
    {"2f", [] { GLEntry::glVertex2f(kF[0], kF[1]); }, {0.5f, -1.25f, 0, 1}},
    {"2d", [] { GLEntry::glVertex2d(kD[0], kD[1]); }, {GLfloat(1.0 / 3.0), -2.5f, 0, 1}},
    {"2sv", [] { GLEntry::glVertex2sv(kS); }, {-3, 4, 0, 1}},
    {"2iv", [] { GLEntry::glVertex2iv(kI); }, {70000, -2, 0, 1}},
    {"2fv", [] { GLEntry::glVertex2fv(kF); }, {0.5f, -1.25f, 0, 1}},
    {"2dv", [] { GLEntry::glVertex2dv(kD); }, {GLfloat(1.0 / 3.0), -2.5f, 0, 1}},
    {"3s", [] { GLEntry::glVertex3s(kS[0], kS[1], kS[2]); }, {-3, 4, -5, 1}},
    {"3i", [] { GLEntry::glVertex3i(kI[0], kI[1], kI[2]); }, {70000, -2, 3, 1}},
    {"3f", [] { GLEntry::glVertex3f(kF[0], kF[1], kF[2]); }, {0.5f, -1.25f, 2, 1}},
    {"3d", [] { GLEntry::glVertex3d(kD[0], kD[1], kD[2]); }, {GLfloat(1.0 / 3.0), -2.5f, 1e10f, 1}},
    {"3sv", [] { GLEntry::glVertex3sv(kS); }, {-3, 4, -5, 1}},
    {"3iv", [] { GLEntry::glVertex3iv(kI); }, {70000, -2, 3, 1}},
    {"3fv", [] { GLEntry::glVertex3fv(kF); }, {0.5f, -1.25f, 2, 1}},
    {"3dv", [] { GLEntry::glVertex3dv(kD); }, {GLfloat(1.0 / 3.0), -2.5f, 1e10f, 1}},
    {"4s", [] { GLEntry::glVertex4s(kS[0], kS[1], kS[2], kS[3]); }, {-3, 4, -5, 6}},
    {"4i", [] { GLEntry::glVertex4i(kI[0], kI[1], kI[2], kI[3]); }, {70000, -2, 3, -4}},
    {"4f", [] { GLEntry::glVertex4f(kF[0], kF[1], kF[2], kF[3]); }, {0.5f, -1.25f, 2, 3}},
    {"4d", [] { GLEntry::glVertex4d(kD[0], kD[1], kD[2], kD[3]); }, {GLfloat(1.0 / 3.0), -2.5f, 1e10f, 0.125f}},
    {"4sv", [] { GLEntry::glVertex4sv(kS); }, {-3, 4, -5, 6}},
    {"4iv", [] { GLEntry::glVertex4iv(kI); }, {70000, -2, 3, -4}},
    {"4fv", [] { GLEntry::glVertex4fv(kF); }, {0.5f, -1.25f, 2, 3}},
    {"4dv", [] { GLEntry::glVertex4dv(kD); }, {GLfloat(1.0 / 3.0), -2.5f, 1e10f, 0.125f}},
};

TEST_F(SwPathTest, EveryVertexFormArrivesAsFourFloatsOnlyInsideBeginEnd) {
    for (const VertexFormRow& r : kVertexForms) {
        SCOPED_TRACE(r.form);
        StartFeedback(k4DColorTexture);
        r.call();  // outside glBegin/glEnd: nothing
        EXPECT_EQ(Path()->storedVertices, 0u);
        // The first vertex of a line is stored as given, before any test.
        GLEntry::glBegin(1);
        r.call();
        ASSERT_EQ(Path()->storedVertices, 1u);
        EXPECT_EQ(Bits(reinterpret_cast<const GLfloat*>((*Path()->Streams())[kSwPosition].first), 4), Bits(r.want, 4));
        GLEntry::glEnd();
        r.call();
        EXPECT_TRUE(EndFeedback().vertices.empty()) << "a lone line vertex draws nothing";
        EXPECT_EQ(Error(), glenum::NO_ERROR);
    }
}

TEST_F(SwPathTest, BeginAndEndErrorsAndTheCommandSet) {
    StartFeedback();
    GLCurrentRecord* r = Record();
    GLEntry::glEnd();
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    EXPECT_FALSE(Path()->InBeginEnd());

    GLEntry::glBegin(1);
    EXPECT_EQ(r->commands, r->insidePrimitiveCommands);
    GLEntry::glVertex2f(1, 1);
    GLEntry::glBegin(1);  // nested
    GLEntry::glVertex2f(2, 2);
    GLEntry::glEnd();
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    EXPECT_EQ(r->commands, r->outsidePrimitiveCommands);
    EXPECT_EQ(Exec().m_ucMaterialPending, 0);

    // A mode past GL_POLYGON opens a primitive that takes no vertices and
    // is an invalid enum, lit or not.
    for (bool bLit : {true, false}) {
        if (bLit) GLEntry::glEnable(kLighting);
        GLEntry::glBegin(10);
        EXPECT_TRUE(Path()->InBeginEnd());
        GLEntry::glVertex2f(3, 3);
        GLEntry::glVertex2f(4, 4);
        GLEntry::glEnd();
        EXPECT_EQ(Error(), glenum::INVALID_ENUM);
        GLEntry::glDisable(kLighting);
    }
    const Parsed p = EndFeedback();
    EXPECT_EQ(p.prims, (std::vector<Prim>{{1, 2}})) << "the nested glBegin left the line open";
}

// ---- Rectangles, evaluators and array draws ----------------------------------------------

TEST_F(SwPathTest, RectanglesAreOnePolygonAndAnErrorInsideAPrimitive) {
    StartFeedback();
    GLEntry::glRecti(1, 2, 3, 4);
    Parsed p = EndFeedback();
    // GL_POLYGON over (1,2), (3,2), (3,4), (1,4), as a fan.
    ASSERT_EQ(p.vertices.size(), 6u);
    ExpectNearXyz(p.vertices[0], {1, 2, 0});
    ExpectNearXyz(p.vertices[1], {3, 2, 0});
    ExpectNearXyz(p.vertices[2], {3, 4, 0});
    ExpectNearXyz(p.vertices[5], {1, 4, 0});

    StartFeedback();
    GLEntry::glBegin(0);
    GLEntry::glVertex2f(9, 9);
    GLEntry::glRectf(5, 6, 7, 8);  // inside glBegin/glEnd: an error with no effect
    EXPECT_TRUE(Path()->InBeginEnd()) << "the open primitive stays open";
    GLEntry::glVertex2f(1, 1);
    GLEntry::glEnd();
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    p = EndFeedback();
    EXPECT_EQ(p.prims, (std::vector<Prim>{{9}, {1}})) << "no corner of the rectangle joins the points";
}

TEST_F(SwPathTest, EvaluatorMeshesAndPoints) {
    // A 1-D line u -> (u, 2u, 0) and a plane (u, v) -> (u, v, 0).
    const GLfloat afLine[6] = {0, 0, 0, 1, 2, 0};
    GLEntry::glMap1f(kMap1Vertex3, 0.0f, 1.0f, 3, 2, afLine);
    GLEntry::glEnable(kMap1Vertex3);
    const GLfloat afPlane[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    GLEntry::glMap2f(kMap2Vertex3, 0.0f, 1.0f, 3, 2, 0.0f, 1.0f, 6, 2, afPlane);
    GLEntry::glEnable(kMap2Vertex3);
    GLEntry::glMapGrid1f(3, 0.0f, 0.3f);
    GLEntry::glMapGrid2f(4, 0.0f, 1.0f, 4, 0.0f, 1.0f);

    struct Row {
        const char* what;
        void (*call)();
        MUINT32 vertices;
        GLenum error;
    };
    const Row rows[] = {
        {"mesh1 points 0..3", [] { GLEntry::glEvalMesh1(kMeshPoint, 0, 3); }, 4, glenum::NO_ERROR},
        {"mesh1 line 1..3", [] { GLEntry::glEvalMesh1(kMeshLine, 1, 3); }, 4, glenum::NO_ERROR},
        {"mesh1 empty range", [] { GLEntry::glEvalMesh1(kMeshLine, 3, 2); }, 0, glenum::NO_ERROR},
        {"mesh1 fill", [] { GLEntry::glEvalMesh1(kMeshFill, 0, 3); }, 0, glenum::INVALID_ENUM},
        {"mesh2 points", [] { GLEntry::glEvalMesh2(kMeshPoint, 0, 1, 0, 2); }, 6, glenum::NO_ERROR},
        {"mesh2 fill, no rows", [] { GLEntry::glEvalMesh2(kMeshFill, 0, 4, 2, 2); }, 0, glenum::NO_ERROR},
        {"mesh2 fill 2 x 1", [] { GLEntry::glEvalMesh2(kMeshFill, 0, 2, 0, 1); }, 12, glenum::NO_ERROR},
        {"mesh2 lines, empty strips, no columns", [] { GLEntry::glEvalMesh2(kMeshLine, 3, 2, 0, 1); }, 0,
         glenum::NO_ERROR},
        {"mesh2 bad mode", [] { GLEntry::glEvalMesh2(0x1B03, 0, 1, 0, 1); }, 0, glenum::INVALID_ENUM},
        {"mesh inside glBegin",
         [] {
             GLEntry::glBegin(0);
             GLEntry::glEvalMesh1(kMeshPoint, 0, 3);
             GLEntry::glEnd();
         },
         0, glenum::INVALID_OPERATION},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        StartFeedback();
        r.call();
        EXPECT_EQ(Error(), r.error);
        const Parsed p = EndFeedback();
        EXPECT_EQ(p.vertices.size(), r.vertices);
    }
    // glEvalPoint1 (n) evaluates at u-end itself: 0.3 (x) and 0.6 (y).
    StartFeedback();
    GLEntry::glBegin(0);
    GLEntry::glEvalPoint1(3);
    GLEntry::glEvalPoint1(1);
    GLEntry::glEnd();
    const Parsed p = EndFeedback();
    ASSERT_EQ(p.vertices.size(), 2u);
    EXPECT_NEAR(p.vertices[0][0], 0.3f, 1e-3);
    EXPECT_NEAR(p.vertices[1][0], 0.0f + 1 * ((0.3f - 0.0f) / 3), 1e-3);
    // Outside glBegin/glEnd a coordinate draws nothing.
    StartFeedback();
    GLEntry::glEvalCoord1f(0.5f);
    EXPECT_TRUE(EndFeedback().vertices.empty());
}

class SwArrayTest : public SwPathTest {
protected:
    void SetUp() override {
        SwPathTest::SetUp();
        for (MUINT32 k = 0; k < 16; ++k) {
            m_afPositions[3 * k] = GLfloat(k);
            m_afPositions[3 * k + 1] = GLfloat(k) * 2;
            m_afPositions[3 * k + 2] = 0.0f;
            for (MUINT32 c = 0; c < 4; ++c) m_afColors[4 * k + c] = GLfloat(k) / 16 + GLfloat(c) / 64;
        }
        GLEntry::glVertexPointer(3, glenum::FLOAT, 0, m_afPositions);
        GLEntry::glEnableClientState(kVertexArray);
        GLEntry::glColorPointer(4, glenum::FLOAT, 0, m_afColors);
        GLEntry::glEnableClientState(kColorArray);
    }
    std::vector<GLfloat> Color(MUINT32 k) { return {m_afColors + 4 * k, m_afColors + 4 * k + 4}; }
    std::vector<GLfloat> CurrentColor() { return {Current().color, Current().color + 4}; }
    static std::vector<Prim> Ids(const Parsed& p) { return p.prims; }

    GLfloat m_afPositions[48];
    GLfloat m_afColors[64];
};

TEST_F(SwArrayTest, DrawCountsAndEmptyCases) {
    static const GLubyte kIdx8[] = {9, 8, 7, 6, 5, 4, 3, 2};
    struct Row {
        const char* what;
        void (*call)();
        std::vector<Prim> prims;
        MINT32 lastElement;  // whose colour is current afterwards (-1: unchanged)
        GLenum error;
    };
    const std::vector<Row> rows = {
        {"arrays: all seven elements, two triangles",
         [] { GLEntry::glDrawArrays(4, 0, 7); },
         {{0, 1, 2}, {3, 4, 5}},
         6,
         glenum::NO_ERROR},
        {"elements: only the first six indices",
         [] { GLEntry::glDrawElements(4, 7, glenum::UNSIGNED_BYTE, kIdx8); },
         {{7, 9, 8}, {4, 6, 5}},
         4,
         glenum::NO_ERROR},
        {"elements of a float type",
         [] { GLEntry::glDrawElements(4, 6, glenum::FLOAT, kIdx8); },
         {},
         -1,
         glenum::INVALID_VALUE},
        {"too few for a triangle", [] { GLEntry::glDrawArrays(4, 0, 2); }, {}, -1, glenum::NO_ERROR},
        {"negative count", [] { GLEntry::glDrawArrays(0, 0, -1); }, {}, -1, glenum::INVALID_VALUE},
        {"mode past GL_POLYGON", [] { GLEntry::glDrawArrays(10, 0, 3); }, {}, -1, glenum::INVALID_ENUM},
        {"elements count 0",
         [] { GLEntry::glDrawElements(0, 0, glenum::UNSIGNED_BYTE, kIdx8); },
         {},
         -1,
         glenum::NO_ERROR},
        {"range below start",
         [] { GLEntry::glDrawRangeElements(0, 5, 4, 2, glenum::UNSIGNED_BYTE, kIdx8); },
         {},
         -1,
         glenum::INVALID_VALUE},
        {"range: indices not compared with it",
         [] { GLEntry::glDrawRangeElements(1, 0, 1, 2, glenum::UNSIGNED_BYTE, kIdx8); },
         {{9, 8}},
         8,
         glenum::NO_ERROR},
        {"multi-draw arrays skips empty counts",
         [] {
             const GLint first[3] = {0, 5, 10};
             const GLsizei count[3] = {2, 0, 3};
             GLEntry::glMultiDrawArrays(1, first, count, 3);
         },
         {{0, 1}, {10, 11}},
         12,
         glenum::NO_ERROR},
        {"multi-draw negative primcount",
         [] { GLEntry::glMultiDrawArrays(1, nullptr, nullptr, -1); },
         {},
         -1,
         glenum::INVALID_VALUE},
        {"multi-draw elements",
         [] {
             const GLsizei count[2] = {1, 1};
             const void* const idx[2] = {kIdx8, kIdx8 + 3};
             GLEntry::glMultiDrawElements(0, count, glenum::UNSIGNED_BYTE, idx, 2);
         },
         {{9}, {6}},
         6,
         glenum::NO_ERROR},
        {"array draw inside glBegin",
         [] {
             GLEntry::glBegin(0);
             GLEntry::glDrawArrays(0, 0, 1);
             GLEntry::glEnd();
         },
         {},
         -1,
         glenum::INVALID_OPERATION},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const GLfloat afSentinel[4] = {0.125f, 0.25f, 0.375f, 0.5f};
        GLEntry::glColor4fv(afSentinel);
        StartFeedback();
        r.call();
        EXPECT_EQ(Error(), r.error);
        EXPECT_EQ(Ids(EndFeedback()), r.prims);
        EXPECT_EQ(CurrentColor(), r.lastElement < 0 ? std::vector<GLfloat>(afSentinel, afSentinel + 4)
                                                    : Color(static_cast<MUINT32>(r.lastElement)));
        const ClientArrayRecord& a = Exec().VertexArrays();
        EXPECT_EQ(a.lockFirst, 0);
        EXPECT_EQ(a.lockCount, 0);
    }
}

TEST_F(SwArrayTest, ArrayElementOutsideBeginUpdatesTheCurrentValuesOnly) {
    StartFeedback();
    GLEntry::glArrayElement(5);
    EXPECT_TRUE(EndFeedback().vertices.empty());
    EXPECT_EQ(CurrentColor(), Color(5));
}

TEST_F(SwArrayTest, TextureArraysOfUnitsFourToSevenAreNotRead) {
    GLfloat afTex[64];
    for (int k = 0; k < 64; ++k) afTex[k] = GLfloat(k);
    for (GLenum u : {0u, 5u}) {
        GLEntry::glActiveTexture(0x84C0 + u);
        GLEntry::glEnable(kTexture2D);
        GLEntry::glClientActiveTexture(0x84C0 + u);
        GLEntry::glTexCoordPointer(4, glenum::FLOAT, 0, afTex);
        GLEntry::glEnableClientState(kTexCoordArray);
    }
    StartFeedback();
    GLEntry::glArrayElement(3);
    EndFeedback();
    EXPECT_EQ(TexBits(0), Bits({12, 13, 14, 15}));
    EXPECT_EQ(TexBits(5), Bits({0, 0, 0, 1})) << "unit 5 keeps its current value";
}

// glArrayElement sends each enabled array as its command would (GL 2.0
// 2.8): a texture unit that does not texture still takes its coordinates,
// and feedback reports unit 0's.
TEST_F(SwArrayTest, TextureArraysOfUnitsThatDoNotTextureAreRead) {
    GLfloat afTex[64];
    for (int k = 0; k < 64; ++k) afTex[k] = GLfloat(100 + k);
    for (GLenum u : {0u, 2u}) {
        GLEntry::glClientActiveTexture(0x84C0 + u);
        GLEntry::glTexCoordPointer(4, glenum::FLOAT, 0, afTex);
        GLEntry::glEnableClientState(kTexCoordArray);
    }
    StartFeedback(k4DColorTexture);
    GLEntry::glBegin(0);
    GLEntry::glArrayElement(3);
    GLEntry::glEnd();
    const Parsed p = EndFeedback();
    ASSERT_EQ(p.vertices.size(), 1u);
    EXPECT_EQ(std::vector<GLfloat>(p.vertices[0].begin() + 8, p.vertices[0].end()),
              (std::vector<GLfloat>{112, 113, 114, 115}));
    EXPECT_EQ(TexBits(0), Bits({112, 113, 114, 115}));
    EXPECT_EQ(TexBits(2), Bits({112, 113, 114, 115}));
}

TEST_F(SwArrayTest, IndicesInAnElementBufferAreReadInsideItsStorage) {
    GLuint uiBuffer = 0;
    GLEntry::glGenBuffers(1, &uiBuffer);
    GLEntry::glBindBuffer(0x8893, uiBuffer);  // GL_ELEMENT_ARRAY_BUFFER
    const GLushort ausIdx[4] = {3, 2, 1, 0};
    GLEntry::glBufferData(0x8893, sizeof ausIdx, ausIdx, 0x88E4);  // GL_STATIC_DRAW
    StartFeedback();
    GLEntry::glDrawElements(0, 2, glenum::UNSIGNED_SHORT, reinterpret_cast<const void*>(4));
    // An offset that leaves only one index in the storage reads that one.
    GLEntry::glDrawElements(0, 4, glenum::UNSIGNED_SHORT, reinterpret_cast<const void*>(6));
    // An offset past the storage reads nothing.
    GLEntry::glDrawElements(0, 4, glenum::UNSIGNED_SHORT, reinterpret_cast<const void*>(4096));
    EXPECT_EQ(Ids(EndFeedback()), (std::vector<Prim>{{1}, {0}, {0}}));
    GLEntry::glBindBuffer(0x8893, 0);
    GLEntry::glDeleteBuffers(1, &uiBuffer);
}

}  // namespace
}  // namespace gltest

namespace gltest {
namespace {

TEST_F(SwArrayTest, ElementsOutsideAnArrayBufferAreNotRead) {
    GLuint uiBuffer = 0;
    GLEntry::glGenBuffers(1, &uiBuffer);
    GLEntry::glBindBuffer(0x8892, uiBuffer);  // GL_ARRAY_BUFFER
    const GLfloat afXY[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    GLEntry::glBufferData(0x8892, sizeof afXY, afXY, 0x88E4);
    GLEntry::glVertexPointer(2, glenum::FLOAT, 0, reinterpret_cast<const void*>(8));  // elements 0-2 inside
    GLEntry::glBindBuffer(0x8892, 0);
    StartFeedback();
    GLEntry::glDrawArrays(0, 1, 4);  // elements 1 to 4: 3 and 4 lie past the storage
    const Parsed p = EndFeedback();
    ASSERT_EQ(p.vertices.size(), 2u);
    EXPECT_EQ(p.vertices[0][0], 5.0f);
    EXPECT_EQ(p.vertices[1][0], 7.0f);
    GLEntry::glDeleteBuffers(1, &uiBuffer);
}

TEST_F(SwPathTest, WithoutABufferSetNothingIsStored) {
    GLContext* poContext = Context().Get();
    GLBufferSet* poSet = poContext->m_poBufferSet;
    poContext->m_poBufferSet = nullptr;
    StartFeedback();
    GLEntry::glBegin(4);
    for (int k = 0; k < 6; ++k) GLEntry::glVertex2f(GLfloat(k), 0);
    GLEntry::glEnd();
    EXPECT_EQ(Error(), glenum::NO_ERROR);
    EXPECT_TRUE(EndFeedback().vertices.empty());
    poContext->m_poBufferSet = poSet;
    StartFeedback();
    GLEntry::glBegin(0);
    GLEntry::glVertex2f(1, 0);
    GLEntry::glEnd();
    EXPECT_EQ(EndFeedback().vertices.size(), 1u) << "the set is taken again at the next glBegin";
}

}  // namespace
}  // namespace gltest

namespace gltest {
namespace {

// A batch that runs out after any number of vertices of any mode: the
// primitive continues in the next batch from what the stage carried.
TEST_F(SwPathTest, AFlushAfterAnyVertexKeepsThePrimitive) {
    constexpr MUINT32 kVertices = 9;
    for (GLenum eShade : {0x1D01u, 0x1D00u})  // smooth, then the flat stages with their copies
        for (MUINT32 uiMode = 0; uiMode < 10; ++uiMode)
            for (MUINT32 uiAfter = 1; uiAfter <= kVertices; ++uiAfter) {
                SCOPED_TRACE(testing::Message()
                             << "shade " << eShade << ", mode " << uiMode << ", flush after vertex " << uiAfter);
                GLEntry::glShadeModel(eShade);
                StartFeedback();
                GLEntry::glBegin(uiMode);
                for (MUINT32 k = 0; k < kVertices; ++k) {
                    GLEntry::glVertex3f(GLfloat(k), -GLfloat(k), GLfloat(k % 7));
                    if (k + 1 == uiAfter) Path()->indexBudget = 0;
                }
                GLEntry::glEnd();
                const Parsed p = EndFeedback();
                EXPECT_EQ(p.prims, Reference(uiMode, kVertices));
            }
}

}  // namespace
}  // namespace gltest

namespace gltest {
namespace {

TEST_F(SwPathTest, TheViewportBlockFollowsTheViewportState) {
    GLEntry::glViewport(4, 6, 20, 10);
    GLEntry::glDepthRange(0.25, 0.75);
    Path()->viewport.monitorWidth = 100.0f;  // a primary monitor 100 wide, of unknown height
    Path()->viewport.monitorHeight = 0.0f;
    Exec().Viewport().originX = -30;
    StartFeedback();
    GLEntry::glBegin(0);  // validates the path
    GLEntry::glEnd();
    EndFeedback();
    const SoftwareViewport& v = Path()->viewport;
    const ViewportRecord& r = Exec().Viewport();
    EXPECT_EQ(v.width, 20.0f);
    EXPECT_EQ(v.height, 10.0f);
    EXPECT_EQ(v.depthSpan, 0.5f);
    EXPECT_EQ(v.x, 4.0f);
    EXPECT_EQ(v.nearZ, 0.25f);
    EXPECT_EQ(v.topY, GLfloat(r.y + 10)) << "the flipped y of the window plus the height";
    EXPECT_EQ(v.clipX, (100.0f - 30.0f) / 20.0f);
    EXPECT_EQ(v.clipY, 1.0f) << "a factor not above 0 is 1";
    EXPECT_EQ(v.one, 1.0f);
}

}  // namespace
}  // namespace gltest
