// Generated feedback and selection beside OSMesa: random primitives drawn in
// GL_FEEDBACK (every feedback type) and in GL_SELECT mode (names pushed and
// loaded between primitives) under a random transform, lighting, fog and
// user clip plane. glGetError is compared after every step, the feedback
// values within a tolerance (1e-3 relative to their size: the two sides
// transform, light and clip in single precision, in their own order), the
// selection hits' names exactly and their depths within 1e-4 of the range.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <random>

#include "GeneratedDiffSupport.h"

namespace ctxtest {
namespace {

#define GL(name) R7V_PROC(r, name)

constexpr int kDefaultFeedbackSeeds = 300;

struct Primitive {
    GLenum mode = 4;
    std::vector<GLfloat> vertices;  // x, y, z, r, g, b, s, t, nx, ny, nz each
};

struct FeedbackScene {
    GLfloat translate[3], rotate[4], scale[3];
    bool perspective = false;
    bool lighting = false, fog = false, clip = false;
    GLfloat light[4], plane[4], fogEnd = 2;
    GLenum feedbackType = 0x0602;
    std::vector<Primitive> primitives;
};

FeedbackScene MakeScene(std::uint32_t uiSeed) {
    std::mt19937 g(uiSeed);
    const auto Int = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
    const auto Real = [&](float lo, float hi) { return float(Int(int(lo * 64), int(hi * 64))) / 64.0f; };
    FeedbackScene o;
    for (GLfloat& v : o.translate) v = Real(-0.5f, 0.5f);
    o.translate[2] -= 0.0f;
    o.rotate[0] = Real(-90, 90);
    for (int k = 1; k < 4; ++k) o.rotate[k] = Real(-1, 1);
    if (o.rotate[1] == 0 && o.rotate[2] == 0 && o.rotate[3] == 0) o.rotate[3] = 1;
    for (GLfloat& v : o.scale) v = Real(0.5f, 1.5f);
    o.perspective = Int(0, 1) != 0;
    o.lighting = Int(0, 2) == 0;
    o.fog = Int(0, 2) == 0;
    o.clip = Int(0, 2) == 0;
    for (GLfloat& v : o.light) v = Real(-1, 1);
    o.light[3] = float(Int(0, 1));
    for (GLfloat& v : o.plane) v = Real(-1, 1);
    o.fogEnd = Real(1, 4);
    static constexpr GLenum kTypes[] = {0x0600, 0x0601, 0x0602, 0x0603, 0x0604};
    o.feedbackType = kTypes[Int(0, 4)];
    static constexpr GLenum kModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    static constexpr int kCounts[] = {1, 2, 2, 2, 3, 3, 3, 4, 4, 3};
    const int iPrimitives = Int(1, 3);
    for (int p = 0; p < iPrimitives; ++p) {
        Primitive q;
        const int m = Int(0, 9);
        q.mode = kModes[m];
        const int n = kCounts[m] * Int(1, 2);
        // Quadrilaterals and polygons convex and planar (GL 2.0 section
        // 2.6.1 leaves the others undefined): corners in angle order on a
        // circle of a plane, quad strips as a ladder of such quadrilaterals.
        const GLfloat cx = Real(-0.6f, 0.6f), cy = Real(-0.6f, 0.6f), rad = Real(0.3f, 1.0f);
        const GLfloat za = Real(-0.5f, 0.5f), zb = Real(-0.5f, 0.5f), zc = Real(-0.5f, 0.5f);
        const GLfloat fStart = Real(0, 6);
        for (int v = 0; v < n; ++v) {
            if (q.mode >= 7) {
                GLfloat x, y;
                if (q.mode == 8) {
                    x = cx - rad + 2 * rad * GLfloat(v / 2) / GLfloat(n / 2);
                    y = cy + (v % 2 ? rad : -rad) * (1.0f + 0.1f * GLfloat(v / 2));
                } else {
                    const int iCorners = q.mode == 7 ? 4 : n;
                    const GLfloat a =
                        fStart + 6.2831853f * GLfloat(v % iCorners) / GLfloat(iCorners) + 0.3f * GLfloat(v / iCorners);
                    x = cx + rad * std::cos(a);
                    y = cy + rad * std::sin(a);
                }
                q.vertices.push_back(x);
                q.vertices.push_back(y);
                q.vertices.push_back(za * x + zb * y + zc);
            } else {
                for (int k = 0; k < 3; ++k) q.vertices.push_back(Real(-1.2f, 1.2f));
            }
            for (int k = 0; k < 3; ++k) q.vertices.push_back(float(Int(0, 255)) / 255.0f);
            for (int k = 0; k < 2; ++k) q.vertices.push_back(Real(0, 1));
            for (int k = 0; k < 3; ++k) q.vertices.push_back(Real(-1, 1));
        }
        o.primitives.push_back(std::move(q));
    }
    return o;
}

void SetUpScene(Resolver r, const FeedbackScene& o) {
    GL(glMatrixMode)(0x1701);
    GL(glLoadIdentity)();
    if (o.perspective)
        GL(glFrustum)(-1, 1, -1, 1, 1, 5);
    else
        GL(glOrtho)(-1.5, 1.5, -1.5, 1.5, -3, 3);
    GL(glMatrixMode)(0x1700);
    GL(glLoadIdentity)();
    if (o.perspective) GL(glTranslatef)(0, 0, -2.5f);
    GL(glTranslatef)(o.translate[0], o.translate[1], o.translate[2]);
    GL(glRotatef)(o.rotate[0], o.rotate[1], o.rotate[2], o.rotate[3]);
    GL(glScalef)(o.scale[0], o.scale[1], o.scale[2]);
    GL(glViewport)(0, 0, 64, 48);
    GL(glDepthRange)(0, 1);
    GL(glShadeModel)(0x1D01);
    GL(glPolygonMode)(0x408, 0x1B02);
    GL(glDisable)(0x0B44);  // no culling
    if (o.lighting) {
        GL(glEnable)(0x0B50);
        GL(glEnable)(0x4000);
        GL(glLightfv)(0x4000, 0x1203, o.light);
        GL(glEnable)(0x0B57);  // colour material
        // Normals made unit length after the transform: with unit normals
        // the two sides' lighting is compared (without, it differs: open).
        GL(glEnable)(0x0BA1);
    } else {
        GL(glDisable)(0x0B50);
    }
    if (o.fog) {
        GL(glEnable)(0x0B60);
        GL(glFogi)(0x0B65, 0x2601);  // linear
        GL(glFogf)(0x0B63, 0.0f);
        GL(glFogf)(0x0B64, o.fogEnd);
    } else {
        GL(glDisable)(0x0B60);
    }
    if (o.clip) {
        const GLdouble ad[4] = {o.plane[0], o.plane[1], o.plane[2], o.plane[3]};
        GL(glClipPlane)(0x3000, ad);
        GL(glEnable)(0x3000);
    } else {
        GL(glDisable)(0x3000);
    }
}

void Draw(Resolver r, const FeedbackScene& o, bool bNames) {
    GLuint uiName = 1;
    for (const Primitive& p : o.primitives) {
        if (bNames)
            GL(glLoadName)(uiName++);
        else
            GL(glPassThrough)(GLfloat(uiName++));  // the primitive's records follow
        GL(glBegin)(p.mode);
        for (size_t v = 0; v + 10 < p.vertices.size(); v += 11) {
            GL(glColor3f)(p.vertices[v + 3], p.vertices[v + 4], p.vertices[v + 5]);
            GL(glTexCoord2f)(p.vertices[v + 6], p.vertices[v + 7]);
            GL(glNormal3f)(p.vertices[v + 8], p.vertices[v + 9], p.vertices[v + 10]);
            GL(glVertex3f)(p.vertices[v], p.vertices[v + 1], p.vertices[v + 2]);
        }
        GL(glEnd)();
    }
}

void ReplayScene(Resolver r, const FeedbackScene& o, DiffOutcome& out) {
    SetUpScene(r, o);
    out.Error(GL(glGetError)());
    static thread_local GLfloat afFeedback[2048];
    GL(glFeedbackBuffer)(2048, o.feedbackType, afFeedback);
    GL(glRenderMode)(0x1C01);
    Draw(r, o, false);
    const GLint iValues = GL(glRenderMode)(0x1C00);
    out.Error(GL(glGetError)());
    std::vector<GLfloat> feedback(1, GLfloat(iValues));
    for (GLint k = 0; k < iValues && k < 2048; ++k) feedback.push_back(afFeedback[k]);
    out.Values(feedback.data(), feedback.size());
    static thread_local GLuint auiSelect[256];
    GL(glSelectBuffer)(256, auiSelect);
    GL(glRenderMode)(0x1C02);
    GL(glInitNames)();
    GL(glPushName)(0);
    Draw(r, o, true);
    const GLint iHits = GL(glRenderMode)(0x1C00);
    out.Error(GL(glGetError)());
    std::vector<GLuint> hits(1, GLuint(iHits));
    // Each hit: the name count, the smallest and largest depth, the names.
    GLuint k = 0;
    for (GLint h = 0; h < iHits && k < 256; ++h) {
        const GLuint n = auiSelect[k];
        for (GLuint j = 0; j < n + 3 && k < 256; ++j) hits.push_back(auiSelect[k++]);
    }
    out.Values(hits.data(), hits.size());
    ++out.call;
}

bool Near3(GLfloat x, GLfloat y) { return std::fabs(x - y) <= 1e-3f * (1.0f + std::fabs(y)); }

// A primitive's feedback records in a form both sides must agree on: the
// points' and lines' vertices in order, and the distinct vertices of its
// polygons. GL 2.0 section 5.3 leaves to the implementation how a clipped
// polygon (or a quadrilateral) is cut into the polygons it returns; and a
// line segment that restarts the stipple is a GL_LINE_RESET_TOKEN (as here:
// the first segment of every strip and loop), which the peer returns as a
// GL_LINE_TOKEN: the two are taken as one.
// Where a clipped quadrilateral or polygon is cut along other diagonals,
// the two sides' vertex sets differ by points on the clip edges (where a
// diagonal meets them) and by polygons of no area (a diagonal through a
// corner), which the peer leaves out. The second form of a primitive
// compares what such cuts keep: the corners of the hull of its polygons'
// vertices (x, y in the window, the vertex values kept) and the sum of
// their areas.
struct Hull {
    int primitive = -1;  // index in the scene (from the pass-through before it)
    std::vector<GLfloat> lines;
    GLfloat area = 0;
    std::vector<std::vector<GLfloat>> corners;  // in no particular order
};
struct Records {
    std::vector<std::vector<GLfloat>> groups;  // per primitive: token, vertex values..., then polygon vertices
    std::vector<Hull> hulls;                   // per primitive
    bool ok = true;
};

// Twice the signed area of the triangle a, b, c in (x, y).
double Cross(const std::vector<GLfloat>& a, const std::vector<GLfloat>& b, const std::vector<GLfloat>& c) {
    return (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]);
}

// Distance of b from the segment a, c in (x, y).
double SegmentDistance(const std::vector<GLfloat>& a, const std::vector<GLfloat>& b, const std::vector<GLfloat>& c) {
    const double dx = double(c[0]) - a[0], dy = double(c[1]) - a[1], ex = double(b[0]) - a[0], ey = double(b[1]) - a[1];
    const double dd = dx * dx + dy * dy;
    const double t = dd > 0 ? std::clamp((ex * dx + ey * dy) / dd, 0.0, 1.0) : 0.0;
    return std::hypot(ex - t * dx, ey - t * dy);
}

// The corners of the convex hull of the vertices (monotone chain, exact),
// then without those that lie within 1e-3 of their size from the segment
// joining their neighbours (points cut on one clip edge a rounding apart,
// or a run of them along a near-straight side), the nearest first: taken
// one by one in hull order, which of such a run stays would depend on
// which points of it each side happened to make.
std::vector<std::vector<GLfloat>> HullCorners(std::vector<std::vector<GLfloat>> v) {
    std::sort(v.begin(), v.end());
    if (v.size() < 3) return v;
    std::vector<std::vector<GLfloat>> h;
    for (int pass = 0; pass < 2; ++pass) {
        const size_t first = h.size();
        for (size_t i = 0; i < v.size(); ++i) {
            const auto& p = pass == 0 ? v[i] : v[v.size() - 1 - i];
            while (h.size() >= first + 2 && !(Cross(h[h.size() - 2], h.back(), p) > 0)) h.pop_back();
            h.push_back(p);
        }
        h.pop_back();
    }
    while (h.size() > 2) {
        size_t best = h.size();
        double dBest = 0;
        for (size_t i = 0; i < h.size(); ++i) {
            const auto& b = h[i];
            const double d = SegmentDistance(h[(i + h.size() - 1) % h.size()], b, h[(i + 1) % h.size()]);
            const double near = 1e-3 * (1 + std::fabs(double(b[0])) + std::fabs(double(b[1])));
            if (d <= near && (best == h.size() || d < dBest)) best = i, dBest = d;
        }
        if (best == h.size()) break;
        h.erase(h.begin() + long(best));
    }
    return h;
}

Records Parse(const std::vector<GLfloat>& f, GLenum eType) {
    const size_t n = eType == 0x0600 ? 2 : eType == 0x0601 ? 3 : eType == 0x0602 ? 7 : eType == 0x0603 ? 11 : 12;
    Records o;
    std::vector<GLfloat> lines;
    std::vector<std::vector<GLfloat>> polygon;
    double dArea = 0;
    int iPrimitive = -1;
    const auto close = [&] {
        if (lines.empty() && polygon.empty()) return;
        o.hulls.push_back(Hull{iPrimitive, lines, GLfloat(dArea), HullCorners(polygon)});
        dArea = 0;
        std::sort(polygon.begin(), polygon.end());
        std::vector<std::vector<GLfloat>> distinct;
        for (auto& v : polygon) {
            bool bSeen = false;
            for (auto& d : distinct) {
                bool bSame = true;
                for (size_t k = 0; k < n; ++k) bSame = bSame && Near3(v[k], d[k]);
                bSeen = bSeen || bSame;
            }
            if (!bSeen) distinct.push_back(v);
        }
        std::vector<GLfloat> g = lines;
        g.push_back(-1.0f);
        for (auto& d : distinct) g.insert(g.end(), d.begin(), d.end());
        o.groups.push_back(std::move(g));
        lines.clear();
        polygon.clear();
    };
    size_t k = 1;  // f[0]: the count
    while (k < f.size()) {
        const GLenum eToken = GLenum(f[k++]);
        const auto vertex = [&](std::vector<GLfloat>* pv) {
            if (k + n > f.size()) return o.ok = false;
            pv->insert(pv->end(), f.begin() + long(k), f.begin() + long(k + n));
            k += n;
            return true;
        };
        if (eToken == 0x0700 && k < f.size()) {  // pass-through: the next primitive's number
            close();
            iPrimitive = int(f[k++]) - 1;
        } else if (eToken == 0x0701 || eToken == 0x0702 || eToken == 0x0707) {
            lines.push_back(eToken == 0x0701 ? 1.0f : 2.0f);
            for (int v = 0; v < (eToken == 0x0701 ? 1 : 2); ++v)
                if (!vertex(&lines)) return o;
        } else if (eToken == 0x0703 && k < f.size()) {
            const int iCount = int(f[k++]);
            const size_t first = polygon.size();
            for (int v = 0; v < iCount; ++v) {
                polygon.emplace_back();
                if (!vertex(&polygon.back())) return o;
            }
            for (int v = 1; v + 1 < iCount; ++v)
                dArea +=
                    std::fabs(Cross(polygon[first], polygon[first + size_t(v)], polygon[first + size_t(v) + 1])) / 2;
        } else {
            o.ok = false;
            return o;
        }
    }
    close();
    return o;
}

// The window place (x, y) and clip w of a scene vertex, in double precision
// from the transform SetUpScene loads.
struct WindowPoint {
    double x, y, w;
};
WindowPoint WindowOf(const FeedbackScene& o, const GLfloat* pv) {
    double v[3];
    for (int k = 0; k < 3; ++k) v[k] = double(pv[k]) * o.scale[k];
    double a[3] = {o.rotate[1], o.rotate[2], o.rotate[3]};
    const double dLength = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    for (double& d : a) d /= dLength;
    const double c = std::cos(double(o.rotate[0]) * M_PI / 180), sn = std::sin(double(o.rotate[0]) * M_PI / 180);
    const double dot = a[0] * v[0] + a[1] * v[1] + a[2] * v[2];
    const double cross[3] = {a[1] * v[2] - a[2] * v[1], a[2] * v[0] - a[0] * v[2], a[0] * v[1] - a[1] * v[0]};
    double e[3];
    for (int k = 0; k < 3; ++k) e[k] = c * v[k] + (1 - c) * dot * a[k] + sn * cross[k] + o.translate[k];
    if (o.perspective) e[2] -= 2.5;
    // glFrustum(-1, 1, -1, 1, 1, 5): x, y kept, w = -z; glOrtho(+-1.5, +-1.5, -3, 3): x, y / 1.5, w = 1.
    const double w = o.perspective ? -e[2] : 1.0, s = o.perspective ? 1.0 : 1 / 1.5;
    return {(e[0] * s / w + 1) * 32, (e[1] * s / w + 1) * 24, w};
}

// Whether a hull corner lies inside one of the primitive's quadrilaterals
// or polygons of more than three corners, off every edge: a point where two
// clip boundaries meet (a window edge or the near or far plane, and the user
// plane or another of them). GL 2.0 section 2.14.8 gives clipped vertices
// the values interpolated along the edge that was clipped, and that edge
// depends on how the polygon was cut into triangles, which GL leaves open
// (section 3.5.5: no interpolation is fixed across a polygon of more than
// three corners); on a triangle, or on an edge of the polygon, the values
// are fixed. False when a corner lies behind the eye (no window place).
bool InteriorCorner(const FeedbackScene& o, int iPrimitive, const std::vector<GLfloat>& corner) {
    if (iPrimitive < 0 || size_t(iPrimitive) >= o.primitives.size()) return false;
    const Primitive& p = o.primitives[size_t(iPrimitive)];
    const size_t n = p.vertices.size() / 11;
    // The corners of each polygon in order.
    std::vector<std::vector<size_t>> polygons;
    if (p.mode == 7) {
        for (size_t v = 0; v + 4 <= n; v += 4) polygons.push_back({v, v + 1, v + 2, v + 3});
    } else if (p.mode == 8) {
        for (size_t v = 0; v + 4 <= n; v += 2) polygons.push_back({v, v + 1, v + 3, v + 2});
    } else if (p.mode == 9 && n > 3) {
        polygons.emplace_back();
        for (size_t v = 0; v < n; ++v) polygons.back().push_back(v);
    }
    if (polygons.empty()) return false;
    std::vector<WindowPoint> w;
    for (size_t v = 0; v < n; ++v) {
        w.push_back(WindowOf(o, &p.vertices[11 * v]));
        if (!(w.back().w > 0)) return false;
    }
    const double tolerance = 1e-3 * (1 + std::fabs(double(corner[0])) + std::fabs(double(corner[1])));
    for (const auto& polygon : polygons)
        for (size_t k = 0; k < polygon.size(); ++k) {
            const WindowPoint& a = w[polygon[k]];
            const WindowPoint& b = w[polygon[(k + 1) % polygon.size()]];
            const std::vector<GLfloat> fa = {GLfloat(a.x), GLfloat(a.y)}, fb = {GLfloat(b.x), GLfloat(b.y)};
            if (SegmentDistance(fa, corner, fb) <= tolerance) return false;
        }
    return true;
}

// Feedback values within 1e-3 of the peer's relative to their size, in the
// form Parse gives; selection depths within 1e-4 of the range.
bool Close(const std::vector<FeedbackScene>& q, std::size_t, const std::vector<std::uint8_t>& a,
           const std::vector<std::uint8_t>& b) {
    if (a.size() % 4 != 0 || b.size() % 4 != 0 || a.size() < 4 || b.size() < 4) return false;
    {
        std::vector<GLfloat> x(a.size() / 4), y(b.size() / 4);
        std::memcpy(x.data(), a.data(), a.size()), std::memcpy(y.data(), b.data(), b.size());
        const Records u = Parse(x, q.front().feedbackType), v = Parse(y, q.front().feedbackType);
        const auto same = [](const std::vector<std::vector<GLfloat>>& p, const std::vector<std::vector<GLfloat>>& q) {
            bool bSame = p.size() == q.size();
            for (size_t g = 0; bSame && g < p.size(); ++g) {
                bSame = p[g].size() == q[g].size();
                for (size_t k = 0; bSame && k < p[g].size(); ++k) bSame = Near3(p[g][k], q[g][k]);
            }
            return bSame;
        };
        // Hulls: the lines and the area alike, each corner matched by one of the other's.
        const FeedbackScene& scene = q.front();
        const GLenum eType = scene.feedbackType;
        const size_t uiPlace = eType == 0x0600 ? 2 : eType == 0x0604 ? 4 : 3;  // x, y (z, w)
        const auto sameHulls = [&](const std::vector<Hull>& p, const std::vector<Hull>& q) {
            if (p.size() != q.size()) return false;
            for (size_t g = 0; g < p.size(); ++g) {
                // The area within what moving the corners by their tolerance
                // (1e-3 of their size) sweeps along the hull's perimeter.
                double dPerimeter = 0, dSize = 0;
                const auto& c = p[g].corners;
                for (size_t k = 0; k < c.size(); ++k) {
                    const auto& d = c[(k + 1) % c.size()];
                    dPerimeter += std::hypot(double(d[0]) - c[k][0], double(d[1]) - c[k][1]);
                    dSize = std::max({dSize, std::fabs(double(c[k][0])), std::fabs(double(c[k][1]))});
                }
                const double dArea = 1e-3 * (1 + dSize) * dPerimeter + 1e-3 * (1 + std::fabs(double(q[g].area)));
                if (p[g].primitive != q[g].primitive || !same({p[g].lines}, {q[g].lines}) ||
                    std::fabs(double(p[g].area) - q[g].area) > dArea || c.size() != q[g].corners.size())
                    return false;
                // A corner inside a quadrilateral or polygon, where two clip
                // boundaries meet, is compared by its place (x, y, and z and w
                // where given, which a planar polygon fixes): its colours and
                // texture coordinates follow the decomposition.
                std::vector<bool> taken(q[g].corners.size());
                for (const auto& corner : c) {
                    bool bFound = false;
                    for (size_t k = 0; k < q[g].corners.size() && !bFound; ++k) {
                        const auto& d = q[g].corners[k];
                        bool bPlace = true;
                        for (size_t j = 0; j < uiPlace; ++j) bPlace = bPlace && Near3(corner[j], d[j]);
                        if (!taken[k] && (same({corner}, {d}) || (bPlace && InteriorCorner(scene, q[g].primitive, d))))
                            taken[k] = bFound = true;
                    }
                    if (!bFound) return false;
                }
            }
            return true;
        };
        if (u.ok && v.ok && (same(u.groups, v.groups) || sameHulls(u.hulls, v.hulls))) return true;
    }
    if (a.size() != b.size()) return false;
    // The feedback blob holds floats, the selection blob integers: both
    // readings are tried.
    bool bFloats = true, bInts = true;
    for (std::size_t k = 0; k + 3 < a.size(); k += 4) {
        GLfloat x, y;
        std::memcpy(&x, &a[k], 4), std::memcpy(&y, &b[k], 4);
        if (!(std::fabs(x - y) <= 1e-3f * (1.0f + std::fabs(y)))) bFloats = false;
        std::uint32_t u, v;
        std::memcpy(&u, &a[k], 4), std::memcpy(&v, &b[k], 4);
        // Distance around 2^32: the peer's depth of a vertex clipped at
        // the near plane comes out a rounding below 0 (GL 2.0 section 2.11
        // keeps it in [0, 1]), which its conversion to an integer wraps to
        // the top of the range.
        const std::uint32_t d = std::min(u - v, v - u);
        if (d > 430000u) bInts = false;  // 1e-4 of 2^32 - 1
    }
    return bFloats || bInts;
}

std::string DescribeScene(const std::vector<FeedbackScene>& q, std::size_t) {
    const FeedbackScene& o = q.front();
    return std::string("scene of ") + std::to_string(o.primitives.size()) + " primitives, feedback type " +
           std::to_string(o.feedbackType) + (o.lighting ? ", lit" : "") + (o.fog ? ", fog" : "") +
           (o.clip ? ", clip plane" : "") + (o.perspective ? ", perspective" : "");
}

TEST(GeneratedDiff, FeedbackAndSelectionOfRandomPrimitivesAgreeWithMesa) {
    // The peer's softpipe, which an earlier comparison of this process may
    // have chosen, crashes in its feedback path: CTest runs each test in a
    // process of its own.
    if (const char* psz = std::getenv("GALLIUM_DRIVER"); psz != nullptr && std::string(psz) == "softpipe")
        GTEST_SKIP() << "the peer's softpipe has no working feedback path; run this test alone";
    const int iSeeds = DiffSeeds(kDefaultFeedbackSeeds);
    std::vector<std::vector<FeedbackScene>> sequences;
    for (int s = 0; s < iSeeds; ++s) sequences.push_back({MakeScene(DiffSeed(s) ^ 0xFEEDu)});
    std::vector<DiffOutcome> ours, theirs;
    ReplayOnBothSides<std::vector<FeedbackScene>>(
        sequences,
        [](Resolver r, const std::vector<FeedbackScene>& q, DiffOutcome& out) {
            for (const FeedbackScene& o : q) ReplayScene(r, o, out);
        },
        ours, theirs, false);
    ASSERT_EQ(ours.size(), sequences.size());
    EXPECT_EQ(CompareOutcomes<std::vector<FeedbackScene>>(sequences, ours, theirs, DescribeScene, Close), 0);
}

}  // namespace
}  // namespace ctxtest
