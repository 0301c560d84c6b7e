// Lit and textured vertices in GL_FEEDBACK beside OSMesa: up to eight
// lights of each kind, two-sided lighting with the back colours of back
// faces, separate specular, colour material, texture generation in every
// mode under a texture matrix, user planes and near-plane crossings, each
// script run on both sides with GL_4D_COLOR_TEXTURE records and compared:
// unclipped vertices in order, clipped polygons by their corners and the
// area they cover (the two sides start their fans at different corners).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "gl_context/PeerSupport.h"

namespace ctxtest {
namespace {

#define GL(name) R7V_PROC(r, name)

constexpr GLenum k4DColorTexture = 0x0604, kFeedback = 0x1C01, kRender = 0x1C00;
constexpr GLenum kPointToken = 0x701, kLineToken = 0x702, kPolygonToken = 0x703, kLineResetToken = 0x707;

// x, y, z, w, r, g, b, a, s, t, r, q
using Vertex = std::array<GLfloat, 12>;
struct Primitive {
    GLenum token;
    std::vector<Vertex> v;
};
using Feedback = std::vector<Primitive>;

Feedback Parse(const std::vector<GLfloat>& b, GLint n) {
    Feedback out;
    auto vertex = [&](GLint& i) {
        Vertex v{};
        for (int k = 0; k < 12; ++k) v[k] = b[i + k];
        i += 12;
        return v;
    };
    for (GLint i = 0; i < n;) {
        GLenum e = static_cast<GLenum>(b[i++]);
        Primitive p{e, {}};
        if (e == kPointToken) {
            p.v.push_back(vertex(i));
        } else if (e == kLineToken || e == kLineResetToken) {
            p.token = kLineToken;  // Mesa writes GL_LINE_TOKEN where a reset is due
            p.v.push_back(vertex(i));
            p.v.push_back(vertex(i));
        } else if (e == kPolygonToken) {
            const GLint m = static_cast<GLint>(b[i++]);
            for (GLint k = 0; k < m; ++k) p.v.push_back(vertex(i));
        } else {
            ADD_FAILURE() << "token " << e;
            break;
        }
        out.push_back(p);
    }
    return out;
}

Feedback RunInFeedback(Resolver r, void (*script)(Resolver)) {
    std::vector<GLfloat> b(1 << 14);
    GL(glFeedbackBuffer)(static_cast<GLsizei>(b.size()), k4DColorTexture, b.data());
    GL(glRenderMode)(kFeedback);
    script(r);
    const GLint n = GL(glRenderMode)(kRender);
    EXPECT_GE(n, 0) << "the buffer holds the records";
    return Parse(b, n);
}

::testing::AssertionResult Near(const Vertex& a, const Vertex& b, double dInterpolated) {
    // x, y within 1e-5 of the window size, z 2e-6, w 1e-6 relative; colours
    // 2e-5; texture coordinates 1e-6 relative (interpolated values 1e-5).
    const double tol[12] = {64e-5, 64e-5, 2e-6, 1e-6 * std::max(1.0f, std::fabs(b[3])), 2e-5, 2e-5, 2e-5, 2e-5, 0,
                            0,     0,     0};
    for (int k = 0; k < 12; ++k) {
        const double t =
            k < 8 ? std::max(tol[k], dInterpolated) : std::max(1e-6, dInterpolated) * std::max(1.0f, std::fabs(b[k]));
        if (std::fabs(double(a[k]) - b[k]) > t)
            return ::testing::AssertionFailure() << "component " << k << ": " << a[k] << " vs " << b[k];
    }
    return ::testing::AssertionSuccess();
}

double Area(const std::vector<Vertex>& p) {
    double a = 0;
    for (size_t k = 1; k + 1 < p.size(); ++k)
        a += 0.5 * ((double(p[k][0]) - p[0][0]) * (double(p[k + 1][1]) - p[0][1]) -
                    (double(p[k + 1][0]) - p[0][0]) * (double(p[k][1]) - p[0][1]));
    return a;
}

// The distinct corners of a polygon set.
std::vector<Vertex> Corners(const Feedback& f) {
    std::vector<Vertex> v;
    for (const Primitive& p : f)
        for (const Vertex& x : p.v)
            if (std::none_of(v.begin(), v.end(), [&](const Vertex& y) { return bool(Near(x, y, 1e-5)); }))
                v.push_back(x);
    std::sort(v.begin(), v.end());
    return v;
}

// The vertex lies on the segment between two of the corners, every value
// interpolated along it.
bool OnAnEdge(const Vertex& o, const std::vector<Vertex>& c) {
    for (size_t i = 0; i < c.size(); ++i)
        for (size_t j = 0; j < c.size(); ++j) {
            if (i == j) continue;
            const double dx = double(c[j][0]) - c[i][0], dy = double(c[j][1]) - c[i][1];
            const double l2 = dx * dx + dy * dy;
            if (l2 == 0) continue;
            const double t = ((double(o[0]) - c[i][0]) * dx + (double(o[1]) - c[i][1]) * dy) / l2;
            if (!(t > 0 && t < 1)) continue;
            Vertex v;
            for (int k = 0; k < 12; ++k) v[k] = static_cast<GLfloat>(c[i][k] + t * (double(c[j][k]) - c[i][k]));
            // w and the window z interpolate in clip space, not along the window segment.
            v[2] = o[2];
            v[3] = o[3];
            if (Near(o, v, 1e-3)) return true;
        }
    return false;
}

// ---- scripts --------------------------------------------------------------------------

void View(Resolver r) {
    GL(glMatrixMode)(0x1701);
    GL(glFrustum)(-1, 1, -0.75, 0.75, 1, 20);
    GL(glMatrixMode)(0x1700);
    GL(glTranslatef)(0.25f, -0.125f, -5);
    GL(glRotatef)(25, 0.3f, 1, 0.2f);
}

// A fan of eight triangles around the origin, normals tilting outwards.
void Fan(Resolver r) {
    GL(glBegin)(6);
    GL(glNormal3f)(0, 0, 1);
    GL(glTexCoord4f)(0.5f, 0.5f, 0, 1);
    GL(glVertex3f)(0, 0, 0.25f);
    for (int k = 0; k <= 8; ++k) {
        const float a = 0.785398f * k, c = std::cos(a), s = std::sin(a);
        GL(glNormal3f)(0.6f * c, 0.6f * s, 0.8f);
        GL(glTexCoord4f)(0.5f + 0.5f * c, 0.5f + 0.5f * s, 0.25f * k, 1);
        GL(glVertex3f)(1.25f * c, 1.25f * s, 0.1f * (k & 3));
    }
    GL(glEnd)();
}

// Eight lights of one kind: 0 directional, 1 positional with attenuation,
// 2 spot lights with specular.
void Lights(Resolver r, int kind) {
    for (int i = 0; i < 8; ++i) {
        const GLenum l = 0x4000 + i;
        const float f = 0.125f * (i + 1);
        const GLfloat diffuse[4] = {0.15f * f, 0.1f, 0.12f * (1 - f) + 0.02f, 1},
                      specular[4] = {0.2f, 0.15f * f, 0.1f, 1};
        const GLfloat ambient[4] = {0.02f * i, 0.01f, 0.03f, 1};
        GL(glLightfv)(l, 0x1201, diffuse);
        GL(glLightfv)(l, 0x1202, specular);
        GL(glLightfv)(l, 0x1200, ambient);
        const GLfloat pos[4] = {std::cos(0.8f * i) * 2, std::sin(0.8f * i) * 2, 3.0f + 0.25f * i,
                                kind == 0 ? 0.0f : 1.0f};
        GL(glLightfv)(l, 0x1203, pos);
        if (kind >= 1) {
            GL(glLightf)(l, 0x1207, 0.8f);       // constant
            GL(glLightf)(l, 0x1208, 0.05f * i);  // linear
            GL(glLightf)(l, 0x1209, 0.01f);      // quadratic
        }
        if (kind == 2) {
            const GLfloat dir[3] = {-pos[0] * 0.25f, -pos[1] * 0.25f, -1};
            GL(glLightfv)(l, 0x1204, dir);
            GL(glLightf)(l, 0x1206, 30.0f + 5 * i);  // cutoff
            GL(glLightf)(l, 0x1205, 2.0f * i);       // exponent
        }
        GL(glEnable)(l);
    }
    const GLfloat matSpecular[4] = {0.7f, 0.6f, 0.5f, 1}, matEmission[4] = {0.05f, 0.02f, 0, 1};
    GL(glMaterialfv)(0x0408, 0x1202, matSpecular);
    GL(glMaterialfv)(0x0408, 0x1600, matEmission);
    GL(glMaterialf)(0x0408, 0x1601, 24);
    GL(glEnable)(0x0B50);
}

// Two triangles of each winding with distinct front and back materials.
void BothFacings(Resolver r) {
    const GLfloat front[4] = {0.9f, 0.2f, 0.1f, 1}, back[4] = {0.1f, 0.3f, 0.8f, 0.5f};
    GL(glMaterialfv)(0x0404, 0x1602, front);
    GL(glMaterialfv)(0x0405, 0x1602, back);
    GL(glBegin)(4);
    GL(glNormal3f)(0.1f, 0.2f, 0.97f);
    GL(glVertex3f)(-1, -1, 0);
    GL(glVertex3f)(0, -1, 0.2f);
    GL(glVertex3f)(-0.5f, 0, 0.1f);
    GL(glNormal3f)(-0.2f, 0.1f, 0.97f);
    GL(glVertex3f)(0.2f, 0.2f, 0);
    GL(glVertex3f)(0.6f, 1, 0.3f);
    GL(glVertex3f)(1, 0.1f, -0.2f);  // clockwise: a back face
    GL(glEnd)();
}

void TexGen(Resolver r) {
    const GLfloat object[4] = {1, 2, 0.5f, 0.25f}, eye[4] = {0.5f, -1, 0.25f, 2}, q[4] = {0, 0.125f, 0, 1};
    GL(glTexGeni)(0x2000, 0x2500, 0x2401);  // s: object linear
    GL(glTexGenfv)(0x2000, 0x2501, object);
    GL(glTexGeni)(0x2001, 0x2500, 0x2400);  // t: eye linear
    GL(glTexGenfv)(0x2001, 0x2502, eye);
    GL(glTexGeni)(0x2003, 0x2500, 0x2401);  // q: object linear
    GL(glTexGenfv)(0x2003, 0x2501, q);
    GL(glEnable)(0x0C60);
    GL(glEnable)(0x0C61);
    GL(glEnable)(0x0C63);
    GL(glMatrixMode)(0x1702);
    GL(glTranslatef)(0.25f, 0, 0);
    GL(glScalef)(2, 0.5f, 1);
    GL(glMatrixMode)(0x1700);
}

struct Row {
    const char* what;
    void (*script)(Resolver);
    bool clipped = false;  // compared by corners and covered area
    bool flat = false;     // ours carries the provoking vertex's colour on every vertex
};

const Row kRows[] = {
    {"eight directional lights",
     [](Resolver r) {
         View(r);
         Lights(r, 0);
         Fan(r);
     }},
    {"eight positional lights",
     [](Resolver r) {
         View(r);
         Lights(r, 1);
         Fan(r);
     }},
    {"eight specular spot lights, local viewer",
     [](Resolver r) {
         View(r);
         Lights(r, 2);
         GL(glLightModeli)(0x0B51, 1);
         Fan(r);
     }},
    {"separate specular",
     [](Resolver r) {
         View(r);
         Lights(r, 2);
         GL(glLightModeli)(0x81F8, 0x81FA);
         Fan(r);
     }},
    {"two-sided: back faces take the back colours",
     [](Resolver r) {
         View(r);
         Lights(r, 1);
         GL(glLightModeli)(0x0B52, 1);
         BothFacings(r);
     }},
    {"colour material, normalised normals",
     [](Resolver r) {
         View(r);
         Lights(r, 1);
         GL(glEnable)(0x0BA1);
         GL(glColorMaterial)(0x0408, 0x1201);
         GL(glEnable)(0x0B57);
         GL(glColor4f)(0.8f, 0.4f, 0.2f, 0.6f);
         GL(glScalef)(1.5f, 1.5f, 1.5f);
         Fan(r);
     }},
    {"object, eye and q generation under a texture matrix",
     [](Resolver r) {
         View(r);
         TexGen(r);
         Fan(r);
     }},
    {"normal and reflection maps",
     [](Resolver r) {
         View(r);
         GL(glTexGeni)(0x2000, 0x2500, 0x8511);
         GL(glTexGeni)(0x2001, 0x2500, 0x8512);
         GL(glTexGeni)(0x2002, 0x2500, 0x8511);
         GL(glEnable)(0x0C60);
         GL(glEnable)(0x0C61);
         GL(glEnable)(0x0C62);
         Fan(r);
     }},
    {"lit and generated, flat shaded",
     [](Resolver r) {
         View(r);
         Lights(r, 0);
         TexGen(r);
         GL(glShadeModel)(0x1D00);
         Fan(r);
     },
     false, true},
    {"lit and generated across the near plane",
     [](Resolver r) {
         GL(glMatrixMode)(0x1701);
         GL(glFrustum)(-1, 1, -0.75, 0.75, 1, 20);
         GL(glMatrixMode)(0x1700);
         GL(glTranslatef)(0, 0, -2);
         GL(glRotatef)(70, 1, 0, 0);  // the fan leans through the near plane
         Lights(r, 1);
         TexGen(r);
         Fan(r);
     },
     true},
    {"lit under two user planes",
     [](Resolver r) {
         View(r);
         Lights(r, 0);
         const GLdouble p0[4] = {1, 0.25f, 0, 0.3}, p1[4] = {-0.5, 1, 0, 0.6};
         GL(glClipPlane)(0x3000, p0);
         GL(glClipPlane)(0x3001, p1);
         GL(glEnable)(0x3000);
         GL(glEnable)(0x3001);
         Fan(r);
     },
     true},
};

class FeedbackMesaTest : public HeadlessTest {};

TEST_F(FeedbackMesaTest, LitAndGeneratedVerticesAreMesas) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        const auto [ours, mesa] =
            OnBothSides<Feedback>([&](Resolver r, GLApiExec*) { return RunInFeedback(r, row.script); });
        ASSERT_FALSE(mesa.empty());
        if (row.clipped) {
            const std::vector<Vertex> a = Corners(ours), b = Corners(mesa);
            // Every corner of Mesa's is one of ours, and with the polygon
            // cut by all planes at once the fans have as many triangles;
            // a corner of ours that is not Mesa's lies on an edge between two
            // of Mesa's.
            EXPECT_EQ(ours.size(), mesa.size()) << "triangles after clipping";
            for (const Vertex& m : b)
                EXPECT_TRUE(std::any_of(a.begin(), a.end(), [&](const Vertex& o) { return bool(Near(o, m, 1e-5)); }))
                    << "Mesa's corner at " << m[0] << ", " << m[1];
            for (const Vertex& o : a) {
                if (std::any_of(b.begin(), b.end(), [&](const Vertex& m) { return bool(Near(o, m, 1e-5)); })) continue;
                EXPECT_TRUE(OnAnEdge(o, b)) << "our corner at " << o[0] << ", " << o[1];
            }
            double dOurs = 0, dMesa = 0;
            for (const Primitive& p : ours) dOurs += Area(p.v);
            for (const Primitive& p : mesa) dMesa += Area(p.v);
            EXPECT_NEAR(dOurs, dMesa, 1e-3 * std::max(1.0, std::fabs(dMesa)));
            continue;
        }
        ASSERT_EQ(ours.size(), mesa.size());
        for (size_t i = 0; i < ours.size(); ++i) {
            ASSERT_EQ(ours[i].token, mesa[i].token) << i;
            ASSERT_EQ(ours[i].v.size(), mesa[i].v.size()) << i;
            for (size_t k = 0; k < ours[i].v.size(); ++k) {
                Vertex want = mesa[i].v[k];
                if (row.flat)
                    for (int c = 4; c < 8; ++c) want[c] = mesa[i].v.back()[c];
                EXPECT_TRUE(Near(ours[i].v[k], want, 0)) << "primitive " << i << " vertex " << k;
            }
        }
    }
}

// ---- generated spot and specular powers -------------------------------------------------

// R7V_DIFF_SEEDS=n runs n seeds instead of the default.
int PowerSeeds() {
    const char* psz = std::getenv("R7V_DIFF_SEEDS");
    const int n = psz != nullptr ? std::atoi(psz) : 0;
    return n > 0 ? n : 24;
}

// Two spot lights with their own exponents, a material shininess, and points
// in eye space (the modelview is the identity) that lie clear of both cones'
// edges, where the two sides' roundings could disagree on lit or not.
struct PowerScene {
    GLfloat position[2][4], direction[2][3], cutoff[2], exponent[2], shininess;
    bool localViewer;
    std::vector<std::array<GLfloat, 6>> points;  // x, y, z, normal
};

PowerScene MakePowerScene(std::uint32_t uiSeed) {
    std::mt19937 g(uiSeed);
    const auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); };
    // Half the exponents integers (the common case), half in 64ths of a unit.
    const auto power = [&] {
        const int n = std::uniform_int_distribution<int>(0, 128 * 64)(g);
        return static_cast<GLfloat>(std::uniform_int_distribution<int>(0, 1)(g) ? n / 64 : n / 64.0);
    };
    PowerScene o;
    for (int i = 0; i < 2; ++i) {
        const double px = real(-1.5, 1.5), py = real(-1.5, 1.5), pz = real(-1, 0.5);
        o.position[i][0] = static_cast<GLfloat>(px);
        o.position[i][1] = static_cast<GLfloat>(py);
        o.position[i][2] = static_cast<GLfloat>(pz);
        o.position[i][3] = 1;
        // Towards a point of the scene.
        const double tx = real(-0.5, 0.5), ty = real(-0.5, 0.5), tz = -3;
        o.direction[i][0] = static_cast<GLfloat>(tx - px);
        o.direction[i][1] = static_cast<GLfloat>(ty - py);
        o.direction[i][2] = static_cast<GLfloat>(tz - pz);
        o.cutoff[i] = static_cast<GLfloat>(real(8, 90));
        o.exponent[i] = power();
    }
    o.shininess = power();
    o.localViewer = std::uniform_int_distribution<int>(0, 1)(g) != 0;
    auto clearOfTheEdges = [&](const double* v) {
        for (int i = 0; i < 2; ++i) {
            double ll = 0, dd = 0, c = 0;
            for (int k = 0; k < 3; ++k) {
                const double l = v[k] - o.position[i][k], d = o.direction[i][k];
                ll += l * l;
                dd += d * d;
                c += l * d;
            }
            c /= std::sqrt(ll * dd);
            if (std::fabs(c - std::cos(o.cutoff[i] * 3.14159265358979323846 / 180)) < 1e-4) return false;
        }
        return true;
    };
    while (o.points.size() < 48) {
        const double v[3] = {real(-0.8, 0.8), real(-0.6, 0.6), real(-3.5, -2.5)};
        if (!clearOfTheEdges(v)) continue;
        double n[3] = {real(-0.6, 0.6), real(-0.6, 0.6), 1}, nn = 0;
        for (double c : n) nn += c * c;
        for (double& c : n) c /= std::sqrt(nn);
        o.points.push_back({GLfloat(v[0]), GLfloat(v[1]), GLfloat(v[2]), GLfloat(n[0]), GLfloat(n[1]), GLfloat(n[2])});
    }
    return o;
}

Feedback DrawPowerScene(Resolver r, const PowerScene& o) {
    GL(glMatrixMode)(0x1701);
    GL(glFrustum)(-1, 1, -0.75, 0.75, 1, 20);
    GL(glMatrixMode)(0x1700);
    for (int i = 0; i < 2; ++i) {
        const GLenum l = 0x4000 + i;
        const GLfloat diffuse[4] = {0.2f, 0.15f, 0.1f, 1}, specular[4] = {0.35f, 0.3f * i + 0.1f, 0.25f, 1};
        GL(glLightfv)(l, 0x1201, diffuse);
        GL(glLightfv)(l, 0x1202, specular);
        GL(glLightfv)(l, 0x1203, o.position[i]);
        GL(glLightfv)(l, 0x1204, o.direction[i]);
        GL(glLightf)(l, 0x1206, o.cutoff[i]);
        GL(glLightf)(l, 0x1205, o.exponent[i]);
        GL(glEnable)(l);
    }
    const GLfloat matSpecular[4] = {0.9f, 0.8f, 0.7f, 1};
    GL(glMaterialfv)(0x0408, 0x1202, matSpecular);
    GL(glMaterialf)(0x0408, 0x1601, o.shininess);
    GL(glLightModeli)(0x0B51, o.localViewer ? 1 : 0);
    GL(glEnable)(0x0B50);
    std::vector<GLfloat> b(1 << 12);
    GL(glFeedbackBuffer)(static_cast<GLsizei>(b.size()), k4DColorTexture, b.data());
    GL(glRenderMode)(kFeedback);
    GL(glBegin)(0);
    for (const auto& p : o.points) {
        GL(glNormal3f)(p[3], p[4], p[5]);
        GL(glVertex3f)(p[0], p[1], p[2]);
    }
    GL(glEnd)();
    const GLint n = GL(glRenderMode)(kRender);
    EXPECT_GE(n, 0) << "the buffer holds the records";
    return Parse(b, n);
}

TEST_F(FeedbackMesaTest, GeneratedSpotAndSpecularPowersAreMesas) {
    const int iSeeds = PowerSeeds();
    for (int s = 0; s < iSeeds; ++s) {
        const std::uint32_t uiSeed = std::uint32_t(s) * 2654435761u + 1;
        const PowerScene o = MakePowerScene(uiSeed);
        SCOPED_TRACE(::testing::Message() << "seed " << uiSeed << ": exponents " << o.exponent[0] << ", "
                                          << o.exponent[1] << ", shininess " << o.shininess);
        const auto [ours, mesa] = OnBothSides<Feedback>([&](Resolver r, GLApiExec*) { return DrawPowerScene(r, o); });
        ASSERT_EQ(ours.size(), o.points.size());
        ASSERT_EQ(mesa.size(), o.points.size());
        for (size_t i = 0; i < ours.size(); ++i) EXPECT_TRUE(Near(ours[i].v[0], mesa[i].v[0], 0)) << "point " << i;
    }
}

#undef GL

}  // namespace
}  // namespace ctxtest
