/*
 * Draws one fixed scene three times through the GL entry points, in render, feedback and selection
 * mode, and checks that the results agree. In render mode the software vertex path writes
 * processed vertices into the caller's DMA buffer, and the device object notes each range drawn;
 * those ranges are decoded back to window coordinates. Feedback supplies the expected geometry in
 * the same form, so both sides can be compared as triangles, thin lines and wide lines. The entry
 * function swaps in the buffer, device and capability value first, and puts them back after the
 * checks whether or not they pass.
 */
#include "testbed/run/SwRoad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDispatchBringUp.h"
#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/run/GlRoadSession.h"

namespace tb {

bool RenderCheck(bool ok, const char* what);

namespace {

namespace E = GLEntry;

// GL_3D_COLOR feedback gives seven floats a vertex in RGBA mode: x, y, z and four colour values.
// The vertex type V and the feedback parser depend on that size.
constexpr GLenum kFeedback = 0x1C01, kSelect = 0x1C02, kRender = 0x1C00, k3DColor = 0x0602;
// Has to stay half of the wide glLineWidth in Scene, since Processed tests the quads' sides
// against twice this value.
constexpr GLfloat kHalfWidth = 1.5f;  // of the 3-pixel lines

// The user plane keeps x <= 50.
const GLdouble kPlane[4] = {-1, 0, 0, 50};
// The line strip, in window coordinates.
const GLfloat kStrip[3][2] = {{4.25f, 40.5f}, {30.75f, 44.25f}, {36.5f, 20.125f}};

// Fragment operations whose render states the road reads back.
void FragmentState() {
    E::glEnable(0x0BC0);           // GL_ALPHA_TEST
    // 0.5 of 255 is 127.5, which rounds up to the reference 128.
    E::glAlphaFunc(0x0206, 0.5f);  // GL_GEQUAL: states 25 = 7, 24 = 128
    E::glEnable(0x0BE2);           // GL_BLEND
    E::glBlendEquation(0x800B);    // GL_FUNC_REVERSE_SUBTRACT: state 171 = 3
    // Red is bit 1, green 2, blue 4 and alpha 8, so leaving out green gives 1 + 4 + 8 = 13.
    E::glColorMask(1, 0, 1, 1);    // state 168 = 13; the other targets 0
}

// An orthographic view of the 64 x 48 window: object coordinates are
// window coordinates.
void View() {
    E::glViewport(0, 0, 64, 48);
    E::glMatrixMode(0x1701);
    E::glLoadIdentity();
    // Near -1 and far 1 negate z: window z is (1 - z) / 2, so object z 0.25 lands at 0.375.
    E::glOrtho(0, 64, 0, 48, -1, 1);
    E::glMatrixMode(0x1700);
    // The identity modelview stays current, so the clip plane given in Scene is also in window
    // units.
    E::glLoadIdentity();
}

// Runs once per render mode, so it sets the modes it needs itself and switches off the plane and
// the stipple again.
void Scene() {
    E::glShadeModel(0x1D00);           // GL_FLAT
    E::glPolygonMode(0x0404, 0x1B01);  // front faces as lines
    E::glPolygonMode(0x0405, 0x1B02);  // back faces filled
    E::glClipPlane(0x3000, kPlane);
    E::glEnable(0x3000);
    E::glLineWidth(1.0f);
    E::glBegin(4);
    // A front face, drawn as its edges.
    E::glColor4f(1, 0, 0, 1);
    // The signed area of this triangle is +78: counterclockwise, so a front face under GL's
    // default winding.
    E::glVertex3f(6, 6, 0.25f);
    E::glColor4f(0, 1, 0, 1);
    E::glVertex3f(20, 8, 0.25f);
    E::glColor4f(0.25f, 0.5f, 0.75f, 1);  // the provoking vertex
    E::glVertex3f(12, 18, 0.5f);
    // A back face, filled.
    E::glColor4f(0, 0, 1, 1);
    // Signed area -90, clockwise, hence a back face. Its x stays at or below 40, so the enabled
    // plane leaves it whole.
    E::glVertex3f(24, 4, 0);
    E::glVertex3f(30, 16, 0.5f);
    E::glColor4f(1, 1, 0, 1);
    E::glVertex3f(40, 6, -0.5f);
    // A back face that the user plane cuts.
    E::glColor4f(0, 1, 1, 1);
    E::glVertex3f(44, 10, 0);
    E::glVertex3f(48, 30, 0);
    E::glColor4f(1, 0, 1, 1);
    // The edges to this corner cross x = 50 at y = 27 and y = 10.75. What remains is a quad of
    // area 74.75, still in this last vertex's colour because of flat shading.
    E::glVertex3f(60, 12, 0);
    E::glEnd();
    E::glDisable(0x3000);
    // Wide stippled lines.
    E::glLineWidth(3.0f);
    E::glEnable(0x0B24);
    // Each pattern bit covers two pixels, so the line runs 8 pixels on, 8 off. Feedback ignores
    // stippling and still reports whole segments.
    E::glLineStipple(2, 0x0F0F);
    E::glBegin(3);
    for (int k = 0; k < 3; ++k) {
        // A flat segment takes its second vertex's colour: the first segment gets k = 1, (0.125,
        // 0.5, 0.75), and the colour of k = 0 is never seen.
        E::glColor4f(0.125f * k, 0.5f, 1 - 0.25f * k, 1);
        E::glVertex2f(kStrip[k][0], kStrip[k][1]);
    }
    E::glEnd();
    E::glDisable(0x0B24);
}

using V = std::array<GLfloat, 7>;  // window x, y, z, r, g, b, a
using Segment = std::array<V, 2>;

// Window x and y may differ by a thousandth of a pixel; z and colour are held to 1e-5.
bool Same(const V& a, const V& b) {
    for (int k = 0; k < 7; ++k)
        if (std::fabs(a[k] - b[k]) > (k < 2 ? 1e-3f : 1e-5f)) return false;
    return true;
}
// Direction is ignored, but each end must still match in depth and colour as well as position.
bool SameSegment(const Segment& a, const Segment& b) {
    return (Same(a[0], b[0]) && Same(a[1], b[1])) || (Same(a[0], b[1]) && Same(a[1], b[0]));
}
// Signed: positive for counterclockwise corners with y pointing up. Swapping two corners flips the
// sign.
double Area(const V& a, const V& b, const V& c) {
    return 0.5 * ((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(c[0]) - a[0]) * (double(b[1]) - a[1]));
}

// Common form for feedback and processed vertices; wide holds the strip's segments by their centre
// lines.
struct Scene3 {
    std::vector<std::array<V, 3>> triangles;
    std::vector<Segment> lines, wide;
};

// The feedback of the scene: polygons, the edges of the front face, and
// the strip's segments (the ones that end on strip vertices).
Scene3 SceneFeedback(GLint* piValues) {
    std::vector<GLfloat> b(4096);
    // GL requires the buffer to be set before feedback mode is entered, and b must live until the
    // mode is left.
    E::glFeedbackBuffer(static_cast<GLsizei>(b.size()), k3DColor, b.data());
    E::glRenderMode(kFeedback);
    Scene();
    // Leaving feedback mode returns the number of floats written, or a negative value on overflow;
    // the loop below then runs zero times and the result stays empty.
    const GLint n = E::glRenderMode(kRender);
    *piValues = n;
    Scene3 s;
    auto vertex = [&](GLint& i) {
        V v;
        for (int k = 0; k < 7; ++k) v[k] = b[i + k];
        i += 7;
        return v;
    };
    // Line tokens carry no width, so position tells the strip from the front face's edges, which
    // share no vertex with it.
    auto onStrip = [](const V& v) {
        for (const auto& p : kStrip)
            if (std::fabs(v[0] - p[0]) < 1e-3f && std::fabs(v[1] - p[1]) < 1e-3f) return true;
        return false;
    };
    for (GLint i = 0; i < n;) {
        const GLenum e = static_cast<GLenum>(b[i++]);
        if (e == 0x703) {
            // A polygon token is followed by its vertex count, itself stored as a float.
            const GLint m = static_cast<GLint>(b[i++]);
            std::vector<V> p;
            for (GLint k = 0; k < m; ++k) p.push_back(vertex(i));
            // Fans the convex polygon from its first corner: m corners give m - 2 triangles, so
            // the cut quad gives two.
            for (GLint k = 1; k + 1 < m; ++k) s.triangles.push_back({p[0], p[k], p[k + 1]});
        } else if (e == 0x702 || e == 0x707) {
            const V a = vertex(i), c = vertex(i);
            (onStrip(a) && onStrip(c) ? s.wide : s.lines).push_back({a, c});
        } else {
            // The length of any other token is not known here, so parsing cannot step over it.
            break;
        }
    }
    return s;
}

// The processed vertices of the ranges drawn, back in GL window
// coordinates: triangles (code 4), thin lines (code 1) and wide lines
// (code 9, six vertices a segment, whose ends are the middles of the sides).
Scene3 Processed(SoftwareVertexPath* poPath, const SwRoadDevice& oDevice, MUINT32* puiVertices, bool* pbSides) {
    Scene3 s;
    const MUINT8* pucBase = poPath->views[0].dma.Start();
    const GLfloat fTop = poPath->viewport.topY;
    auto at = [&](const SwRoadDevice::Range& r, MUINT32 k) {
        // Processed y runs downwards from topY, so it is flipped to GL's upward y. The fourth
        // float, f[3], has no place in V.
        GLfloat f[8];
        std::memcpy(f, pucBase + r.base + size_t(k) * r.stride, sizeof f);
        return V{f[0], fTop - f[1], f[2], f[4], f[5], f[6], f[7]};
    };
    *puiVertices = 0;
    *pbSides = true;
    // Vertex numbers count from the range's own base, and end is exclusive.
    for (const SwRoadDevice::Range& r : oDevice.ranges) {
        *puiVertices += r.end - r.first;
        if (r.code == 4)
            for (MUINT32 k = r.first; k + 2 < r.end; k += 3)
                s.triangles.push_back({at(r, k), at(r, k + 1), at(r, k + 2)});
        if (r.code == 1)
            for (MUINT32 k = r.first; k + 1 < r.end; k += 2) s.lines.push_back({at(r, k), at(r, k + 1)});
        if (r.code == 9)
            for (MUINT32 k = r.first; k + 5 < r.end; k += 6) {
                // (A1, B1, B2), (B2, A2, A1): the sides lie h either way of the segment.
                const V a1 = at(r, k), b1 = at(r, k + 1), b2 = at(r, k + 2), a2 = at(r, k + 4);
                // Depth and colour are taken from the first side; only x and y are averaged to
                // reach the centre line.
                V a = a1, b = b1;
                for (int c = 0; c < 2; ++c) {
                    a[c] = 0.5f * (a1[c] + a2[c]);
                    b[c] = 0.5f * (b1[c] + b2[c]);
                }
                // A side must span 3 pixels along one axis and none along the other. The first
                // strip segment is mostly horizontal, so at x = 4.25 its corners lie at y = 39 and
                // 42, with 40.5 in the middle.
                const GLfloat dx = std::fabs(a2[0] - a1[0]), dy = std::fabs(a2[1] - a1[1]);
                *pbSides = *pbSides && std::fabs(std::max(dx, dy) - 2 * kHalfWidth) < 1e-3f && std::min(dx, dy) < 1e-3f;
                s.wide.push_back({a, b});
            }
    }
    return s;
}

// Same triangle sets: every corner of one among the other's, the same area.
bool SameTriangles(const std::vector<std::array<V, 3>>& a, const std::vector<std::array<V, 3>>& b) {
    // The two sides may split the cut quad along different diagonals, so triangles are not paired
    // up. Equal total area catches a missing or repeated triangle that matching corners alone
    // would let through.
    double dA = 0, dB = 0;
    for (const auto& t : a) dA += Area(t[0], t[1], t[2]);
    for (const auto& t : b) dB += Area(t[0], t[1], t[2]);
    auto covered = [](const std::vector<std::array<V, 3>>& x, const std::vector<std::array<V, 3>>& y) {
        for (const auto& t : x)
            for (const V& v : t) {
                bool bFound = false;
                for (const auto& u : y)
                    for (const V& w : u) bFound = bFound || Same(v, w);
                if (!bFound) return false;
            }
        return true;
    };
    return std::fabs(dA - dB) < 1e-3 && covered(a, b) && covered(b, a);
}
bool SameSegments(const std::vector<Segment>& a, const std::vector<Segment>& b) {
    if (a.size() != b.size()) return false;
    for (const Segment& s : a)
        if (std::none_of(b.begin(), b.end(), [&](const Segment& t) { return SameSegment(s, t); })) return false;
    return true;
}

bool CheckScene(GLContext* poContext, SwRoadDevice& oDevice, const SwRoadHooks& h) {
    GlDeviceAggregate* poDevice = poContext->m_poDevice;
    SoftwareVertexPath* poPath = poDevice->GetSoftwareVertexPath();
    // Drops ranges recorded before the scene, so that the count can be compared with the command
    // buffer's.
    oDevice.ranges.clear();
    Scene();
    // Ensures the scene's draws have been issued before the ranges and the board's memory are
    // read.
    E::glFinish();
    // Sampled while still in render mode, before the feedback pass changes it.
    const bool bSoftware = poContext->m_poCurrentRecord->directDrawTable == poPath;
    std::vector<std::array<MUINT32, 2>> aSent;
    if (!h.submitted(h.user, &aSent)) return false;
    MUINT32 uiVertices = 0;
    bool bSides = false;
    // Has to come before SceneFeedback, which sends the scene through GL again.
    const Scene3 drawn = Processed(poPath, oDevice, &uiVertices, &bSides);
    std::printf(
        "   GL_RENDER on the software path (%s): %zu range draws of %u processed vertices, %zu read back from "
        "board memory\n",
        bSoftware ? "current" : "NOT current", oDevice.ranges.size(), uiVertices, aSent.size());
    std::printf("   processed: %zu filled triangles, %zu edges, %zu wide stippled segments\n", drawn.triangles.size(),
                drawn.lines.size(), drawn.wide.size());
    GLint iValues = 0;
    const Scene3 fed = SceneFeedback(&iValues);
    std::printf("   its feedback: %d values, %zu triangles, %zu edges, %zu strip segments\n", iValues,
                fed.triangles.size(), fed.lines.size(), fed.wide.size());
    bool ok = RenderCheck(bSoftware && aSent.size() == oDevice.ranges.size() && !oDevice.ranges.empty(),
                          "the software path's range draws in the command buffer");
    // Fixed counts for the feedback keep the comparisons below from passing on two empty sets.
    ok = ok && RenderCheck(fed.triangles.size() >= 2 && fed.lines.size() == 3 && fed.wide.size() == 2,
                           "the scene's feedback: two filled faces (one cut), three edges, two segments");
    ok = ok && RenderCheck(SameTriangles(drawn.triangles, fed.triangles),
                           "the filled faces' processed vertices equal their feedback, flat colours included");
    ok = ok && RenderCheck(SameSegments(drawn.lines, fed.lines), "the front face's edges equal their feedback");
    ok = ok && RenderCheck(SameSegments(drawn.wide, fed.wide) && bSides,
                           "each wide segment's quad lies 1.5 pixels either side of its fed-back segment");
    return ok;
}

bool SelectionAndRaster() {
    GLuint auiHits[16] = {};
    E::glSelectBuffer(16, auiHits);
    E::glRenderMode(kSelect);
    E::glInitNames();
    // GL ignores name stack calls outside selection mode, so this follows glRenderMode.
    E::glPushName(7);
    Scene();
    // Scene never touches the name stack, so all its primitives merge into one record: name count,
    // nearest depth, farthest depth, name.
    const GLint iHits = E::glRenderMode(kRender);
    std::printf("   GL_SELECT: %d hit, %u name(s), depth 0x%08X to 0x%08X, name %u\n", iHits, auiHits[0], auiHits[1],
                auiHits[2], auiHits[3]);
    bool ok = RenderCheck(iHits == 1 && auiHits[0] == 1 && auiHits[3] == 7 && auiHits[1] <= auiHits[2],
                          "one hit named 7 with its depth range");
    // glRasterPos latches the current colour, so the colour must be set first.
    E::glColor4f(0.5f, 0.25f, 1, 1);
    E::glRasterPos3f(12.5f, 20.25f, 0.5f);
    GLfloat afPos[4] = {}, afColor[4] = {};
    GLboolean ucValid = 0;
    E::glGetFloatv(0x0B07, afPos);
    E::glGetFloatv(0x0B04, afColor);
    E::glGetBooleanv(0x0B08, &ucValid);
    std::printf("   raster position (%.4g, %.4g, %.4g, %.4g), %s, colour %.3g %.3g %.3g %.3g\n", afPos[0], afPos[1],
                afPos[2], afPos[3], ucValid ? "valid" : "INVALID", afColor[0], afColor[1], afColor[2], afColor[3]);
    // Window z of object z 0.5 under the ortho's (-1, 1) depth range: 0.25.
    ok = ok && RenderCheck(ucValid && afPos[0] == 12.5f && afPos[1] == 20.25f && std::fabs(afPos[2] - 0.25f) < 1e-6f &&
                               afColor[1] == 0.25f,
                           "the raster position in window coordinates, with the current colour");
    return ok;
}

}  // namespace

bool DrawSoftwareSceneThroughGL(GLCoreLink* poLink, GLDmaBuffer* poVertices, const SwRoadHooks& roHooks) {
    GlRoadSession oSession;
    GLContext* poContext = oSession.Context();
    bool bOk = poContext != nullptr;
    GlDeviceAggregate* poDevice = oSession.Device();
    GlDeviceRecord* poRecord = oSession.Record();
    GLBufferSet* poSet = bOk ? poContext->m_poBufferSet : nullptr;
    // The hook runs before poRecord is tested, so it must cope with a null record itself.
    bOk = bOk && poSet != nullptr && roHooks.bound(roHooks.user, poRecord) && poRecord != nullptr;
    if (bOk) {
        SoftwareVertexPath* poPath = poDevice->GetSoftwareVertexPath();
        SwRoadDevice oDevice(poLink, poRecord, poVertices);
        // The set's vertex memory is the road's DMA buffer: the path writes
        // its processed vertices there and the record draws them from it.
        poSet->m_oVertices.Release();
        // The memory remains the caller's.
        poSet->m_oVertices.Assign(*poVertices);
        poPath->AttachBufferSet(poSet);
        poPath->SetOutputDevice(&oDevice);
        // A device that cannot process vertices draws through the software path.
        VertexPathSelector& s = poContext->m_oSelection;
        // These capabilities are reached through a shared instance, so the old value is saved and
        // must be restored on the way out.
        AdapterCaps& oCaps = WGLICDLink::Instance().m_oPrimaryCaps;
        const MUINT8 ucProcessing = oCaps.vertexProcessing;
        // Changing the capability does not by itself pick another path: the bits are marked dirty,
        // derived again, then applied, in that order.
        const auto choose = [&s]() {
            s.m_poExec->m_uiDirtyA |= kDirtyRenderModeBits;
            VertexPath::DeriveRenderModeBits(&s, 255);
            VertexPath::ApplyRenderModeBits(&s);
        };
        oCaps.vertexProcessing = 0;
        choose();
        View();
        FragmentState();
        // A failure is only kept in bOk, with no early return, so the restoring steps below still
        // run.
        bOk = CheckScene(poContext, oDevice, roHooks) && SelectionAndRaster();
        oCaps.vertexProcessing = ucProcessing;
        choose();
        // oDevice is local to this block, so the path must let go of it before the block ends.
        poPath->SetOutputDevice(nullptr);
        poPath->AttachBufferSet(nullptr);
        poSet->m_oVertices.Clear();
    }
    return bOk;
}

}  // namespace tb
