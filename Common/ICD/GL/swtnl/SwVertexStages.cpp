#include "Common/ICD/GL/swtnl/SwVertexStages.h"

#include <xmmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/State/RasterState.h"
#include "Common/ICD/GL/State/RenderModeState.h"
#include "Common/ICD/GL/State/TransformState.h"
#include "Common/ICD/GL/State/ViewportState.h"
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"
#include "Common/ICD/GL/swtnl/SwVertexWork.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {

// Output primitive code of each GL primitive mode (line loop 3, strip 2).
constexpr MUINT32 kPathCodes[10] = {0, 1, 3, 2, 4, 5, 6, 7, 8, 12};
static_assert(kPathCodes[2] == 3 && kPathCodes[3] == 2 && kPathCodes[9] == 12);

// Set in a vertex's clip code by the polygon-as-points stages: the vertex
// lies outside a user clip plane.
constexpr SwClipCode kOutsidePlane = 0x100;

enum class Kind { Points, Segments, Triangles, TrianglePoints };

constexpr Kind KindOf(SwStageId id) {
    switch (id) {
    case SwStageId::RenderPoint:
    case SwStageId::RenderSizedPoint:
    case SwStageId::SelectPoint:
    case SwStageId::FeedbackPoint: return Kind::Points;
    case SwStageId::RenderLine:
    case SwStageId::RenderWideLine:
    case SwStageId::SelectLine:
    case SwStageId::FeedbackLine:
    case SwStageId::FeedbackLineStrip: return Kind::Segments;
    case SwStageId::RenderPolygonPoint:
    case SwStageId::RenderPolygonSizedPoint:
    case SwStageId::FeedbackPolygonPoint: return Kind::TrianglePoints;
    default: return Kind::Triangles;
    }
}

bool SignSet(GLfloat f) {
    MUINT32 u;
    std::memcpy(&u, &f, sizeof u);
    return (u & 0x80000000u) != 0;
}

// One run of a stage over its range: user clipping, the transform to clip
// space with codes, window coordinates, and access to the batch.
class Chain {
public:
    // Without bBackColours the vertices clipping makes carry no back
    // colours: no primitive of the run reads them.
    Chain(SoftwareVertexPath& p, SwVertexStage& st, MUINT32 uiFormat, bool bBackColours = true)
        : m_p(p),
          m_s(*p.Streams()),
          m_r(st.range),
          m_uiFormat(uiFormat),
          m_bBackColours(bBackColours),
          m_oClipper(m_s, p.storedVertices, uiFormat, st.clipScale, bBackColours),
          m_oScale(st.clipScale) {
        const SoftwareViewport& v = p.viewport;
        m_oMap = {{v.width, v.height, v.depthSpan}, {v.x, v.topY, v.nearZ}};
    }

    bool Prepare(Kind eKind, bool bWindow) {
        m_r.appendedCount = m_r.appendedFirst = 0;
        TransformState& t = m_p.Exec()->Transform();
        MUINT8 aucOutside[9216 / 8] = {};
        const MUINT32 n = m_p.storedVertices;
        if (n > 9216) return false;
        // Triangles are clipped against the enabled planes at once.
        static_assert(kClipPlanes <= SwUserClipper::kMaxPlanes);
        GLVec4 aoPlanes[kClipPlanes];
        MUINT32 uiPlanes = 0;
        for (MUINT32 i = 0; i < kClipPlanes; ++i) {
            if (!t.clipPlaneEnabled[i]) continue;
            const GLVec4 oPlane = GLVec4::Load(t.clipPlanes[i]);
            aoPlanes[uiPlanes++] = oPlane;
            switch (eKind) {
            case Kind::Points: UserClipper(nullptr).ClipPoints(oPlane, m_r); break;
            case Kind::Segments: UserClipper(nullptr).ClipSegments(oPlane, m_r); break;
            case Kind::Triangles: break;
            case Kind::TrianglePoints:
                // Tested per vertex when the points are delivered: removing
                // index entries would regroup the triangles after them.
                for (MUINT32 v = 0; v < n; ++v)
                    if (SignSet(oPlane.Dot(*At<GLVec4>(kSwWorkA, v)))) aucOutside[v >> 3] |= 1u << (v & 7);
                break;
            }
        }
        if (eKind == Kind::Triangles && uiPlanes != 0)
            UserClipper(m_p.PlaneDistances()).ClipTriangles(aoPlanes, uiPlanes, m_r);
        const GLMatrix4 m = SwBiasedClipMatrix(*t.m_oProjection.Top());
        if (!SwTransformToClip(m_s, m_p.storedVertices, m, m_oScale)) return false;
        if (eKind == Kind::TrianglePoints)
            for (MUINT32 v = 0; v < n; ++v)
                if (aucOutside[v >> 3] & (1u << (v & 7))) Code(v) |= kOutsidePlane;
        return !bWindow || Window(0);
    }
    SwUserClipper UserClipper(GLfloat* pfDistances) {
        return SwUserClipper(m_s, m_p.storedVertices, m_p.indexCount, m_uiFormat, pfDistances,
                             SoftwareVertexPath::kPlaneDistances, m_bBackColours);
    }
    // Window coordinates of the vertices from uiFirst on.
    bool Window(MUINT32 uiFirst) {
        return uiFirst >= m_p.storedVertices || SwWindowTransform(m_s, uiFirst, m_p.storedVertices - uiFirst, m_oMap);
    }

    MUINT32 Index(MUINT32 q) const { return *At<MUINT16>(kSwPrimitiveIndices, q); }
    MUINT16 Edge(MUINT32 q) const { return *At<MUINT16>(kSwStageIndicesB, q); }
    // The edge flag vertex v was given.
    MUINT16 VertexEdge(MUINT32 v) const { return *At<MUINT16>(kSwEdgeFlag, v); }
    MUINT16 Facing(MUINT32 q) const { return *At<MUINT16>(kSwStageIndices, q); }
    SwClipCode& Code(MUINT32 v) const { return *At<SwClipCode>(kSwWorkIndices, v); }
    GLVec4& Win(MUINT32 v) const { return *At<GLVec4>(kSwWindowPosition, v); }
    const GLVec4& ClipPos(MUINT32 v) const { return *At<GLVec4>(kSwWorkB, v); }
    GLVec4& Tex(MUINT32 uiUnit, MUINT32 v) const { return *At<GLVec4>(kSwTexCoordOut0 + uiUnit, v); }
    template <class T>
    T* At(MUINT32 uiStream, MUINT32 i) const {
        const SwVertexStream& s = m_s[uiStream];
        return reinterpret_cast<T*>(s.first + static_cast<size_t>(i) * s.stride);
    }

    // Every triangle of the range, then those user clipping appended.
    template <class F>
    void ForTriangles(F f) {
        for (MUINT32 q = m_r.first; q + 3 <= m_r.first + m_r.count; q += 3) f(q);
        for (MUINT32 q = m_r.appendedFirst; q + 3 <= m_r.appendedFirst + m_r.appendedCount; q += 3) f(q);
        m_r.appendedCount = 0;
    }
    template <class F>
    void ForSegments(F f) {
        for (MUINT32 q = m_r.first; q + 2 <= m_r.first + m_r.count; q += 2) f(q);
    }

    SoftwareVertexPath& m_p;
    SwVertexStreamSet& m_s;
    SwStageRange& m_r;
    MUINT32 m_uiFormat;
    bool m_bBackColours;
    SwClipper m_oClipper;
    GLVec3 m_oScale;
    SwViewportMap m_oMap;
};

// Separate triangles, quads and polygons drawn as points: each vertex once,
// in the triangle where its edge entry marks it as the start of a boundary
// edge (the entry carries the vertex's edge flag).
bool SplitPrimitiveDrawsEachVertexOnce(MUINT32 uiMode) {
    return uiMode == glenum::TRIANGLES || uiMode == glenum::QUADS || uiMode == glenum::POLYGON;
}

// Restores the path's vertex count when it leaves the scope: the vertices
// frustum clipping makes live only until their primitive is delivered.
struct KeepVertexCount {
    explicit KeepVertexCount(SoftwareVertexPath& p) : m_p(p), m_uiCount(p.storedVertices) {}
    ~KeepVertexCount() { m_p.storedVertices = m_uiCount; }
    MUINT32 Before() const { return m_uiCount; }
    SoftwareVertexPath& m_p;
    MUINT32 m_uiCount;
};

// ---- GL_RENDER -------------------------------------------------------------------------

namespace {

// The window coordinates of the path run downwards in y: GL's move of the
// ends by (-e, -e^2) is (-e, +e^2) here.
//
// Whether a moved point lies inside the open diamond |x - xc| + |y - yc| <
// 1/2 of the pixel that then holds it. On the diamond's edge the move in x
// decides: it enters when the point lies right of the centre. Exact for
// coordinates on the 1/16 grid.
bool InsideDiamond(GLfloat x, GLfloat y) {
    const GLfloat dx = x - (std::ceil(x) - 0.5f), dy = y - (std::floor(y) + 0.5f);
    const GLfloat s = std::fabs(dx) + std::fabs(dy);
    return s < 0.5f || (s == 0.5f && dx > 0.0f);
}

}  // namespace

void SwDiamondExitRun(GLfloat ax, GLfloat ay, GLfloat bx, GLfloat by, bool bXMajor, GLfloat* pfFirst,
                      GLfloat* pfCount) {
    // A fragment is produced when the segment meets its pixel's diamond and
    // does not end inside it (GL's diamond-exit rule with the ends moved by
    // an infinitesimal -e along x). Along the major axis each pixel between
    // the ends has one fragment, whose diamond the segment crosses at the
    // pixel's centre line; the end pixels count when the segment starts
    // inside the diamond or crosses the centre line, and, at the far end,
    // when it crosses the centre line without ending inside the diamond.
    const GLfloat a = bXMajor ? ax : ay, b = bXMajor ? bx : by;
    const GLfloat d = b >= a ? 1.0f : -1.0f;
    // The pixel holding a moved end: x - e falls into the pixel left of an
    // integer, y + e^2 into the one below it.
    auto pixel = [bXMajor](GLfloat v) { return bXMajor ? std::ceil(v) - 1.0f : std::floor(v); };
    // The moved segment crosses the pixel's centre line m on its way.
    auto crosses = [&](GLfloat c) {
        const GLfloat m = c + 0.5f;
        if (bXMajor) return d > 0 ? (a <= m && b > m) : (a > m && b <= m);
        return d > 0 ? (a < m && b >= m) : (a >= m && b < m);
    };
    const GLfloat ca = pixel(a), cb = pixel(b);
    const GLfloat fFirst = InsideDiamond(ax, ay) || crosses(ca) ? ca : ca + d;
    const GLfloat fLast = !InsideDiamond(bx, by) && crosses(cb) ? cb : cb - d;
    const GLfloat n = d * (fLast - fFirst) + 1.0f;
    *pfFirst = fFirst;
    *pfCount = n > 0.0f ? n : 0.0f;
}

class Renderer {
public:
    Renderer(SoftwareVertexPath& p, Chain& c) : m_p(p), m_c(c), m_x(*p.Exec()) {
        const MINT32 iSet = p.format.extraSet;
        m_iStipple = (iSet >= 0 && iSet < 4 && !p.format.clearStipple) ? iSet : -1;
    }

    GLfloat QScale(MUINT32 a, MUINT32 b, MINT32 c = -1) const {
        return m_p.format.depthEncode ? m_p.ReciprocalOfLargestZ(a, b, c) : 1.0f;
    }
    GLfloat Offset(bool bEnabled, MUINT32 a, MUINT32 b, MUINT32 c) const {
        if (!bEnabled) return 0.0f;
        const PolygonRecord& r = m_x.Polygon();
        return SwPolygonOffsetDepth(m_c.Win(a), m_c.Win(b), m_c.Win(c), r.offsetFactor, r.offsetUnits);
    }

    // Polygon stipple as window-space coordinates on the stipple unit.
    void PolygonStipple(const MUINT32* pv, MUINT16 usFacing) const {
        const PolygonRecord& r = m_x.Polygon();
        if (!r.stippleEnabled || m_iStipple < 0 || (usFacing ? r.backMode : r.frontMode) != glenum::FILL) return;
        // A doubled screen shows the pattern's rows twice as high.
        const GLfloat fH = static_cast<GLfloat>(m_x.Viewport().drawableHeight) *
                           (WGLICDLink::Instance().DoubledScreen() ? 2.0f : 1.0f);
        for (int k = 0; k < 3; ++k) {
            const GLVec4& w = m_c.Win(pv[k]);
            const GLfloat fW = m_c.ClipPos(pv[k]).w;
            m_c.Tex(static_cast<MUINT32>(m_iStipple), pv[k]) = {(w.x / 32.0f) * fW, ((fH - w.y) / 32.0f) * fW, 0.0f,
                                                                fW};
        }
    }

    void Triangle(const MUINT32* pv, MUINT16 usFacing, GLfloat fOffset) {
        PolygonStipple(pv, usFacing);
        const GLfloat fQ = QScale(pv[0], pv[1], static_cast<MINT32>(pv[2]));
        m_p.EmitProcessedVertices(pv, 3, usFacing != 0, fOffset, fQ, 0);
    }

    // Line stipple as a 1-D coordinate along the segment's major axis.
    void LineStipple(MUINT32 a, MUINT32 b) {
        const LineRecord& l = m_x.Line();
        if (m_p.stippleReset) m_p.stippleCounter = 0.0f;
        auto snap = [](GLfloat v) { return std::floor(16.0f * v + 0.5f) / 16.0f; };
        const GLfloat ax = snap(m_c.Win(a).x), ay = snap(m_c.Win(a).y);
        const GLfloat bx = snap(m_c.Win(b).x), by = snap(m_c.Win(b).y);
        GLVec4& ta = m_c.Tex(static_cast<MUINT32>(m_iStipple), a);
        GLVec4& tb = m_c.Tex(static_cast<MUINT32>(m_iStipple), b);
        if (ax == bx && ay == by) {
            ta = tb = {0, 0, 0, 1};
            return;
        }
        const GLfloat dx = bx - ax, dy = by - ay;
        const bool bXMajor = std::fabs(dx) > std::fabs(dy) || (std::fabs(dx) == std::fabs(dy) && dx * dy >= 0.0f);
        const GLfloat fA = bXMajor ? ax : ay, fB = bXMajor ? bx : by;
        const GLfloat u = 1.0f / (16.0f * static_cast<GLfloat>(l.stippleRepeat != 0 ? l.stippleRepeat : 1));
        // The segment produces one fragment per pixel along its major axis
        // between the first and the last that the diamond-exit rule gives.
        GLfloat fFirst, fCount;
        SwDiamondExitRun(ax, ay, bx, by, bXMajor, &fFirst, &fCount);
        const GLfloat d = fB >= fA ? 1.0f : -1.0f;
        // From A to the first fragment's centre, in fragments along the travel.
        const GLfloat fDistance = d * (fFirst + 0.5f - fA);
        const GLfloat sA = m_p.stippleCounter + 0.5f * u - fDistance * u;
        ta = {sA, 0, 0, 1};
        tb = {sA + std::fabs(fB - fA) * u, 0, 0, 1};
        m_p.stippleCounter += fCount * u;
    }

    void Segment(MUINT32 a, MUINT32 b, MUINT16 usFacing, GLfloat fOffset, bool bWide) {
        const GLfloat fQ = QScale(a, b);
        const LineRecord& l = m_x.Line();
        const bool bStipple = l.stippleEnabled && l.stipplePattern != 0xFFFF && m_iStipple >= 0;
        const GLfloat qa = m_c.Win(a).w, qb = m_c.Win(b).w;
        if (bStipple) {
            m_c.Win(a).w = m_c.Win(b).w = 1.0f;
            LineStipple(a, b);
        }
        if (bWide) {
            WideSegment(a, b, usFacing, fOffset, fQ);
        } else {
            const MUINT32 auiEnds[2] = {a, b};
            m_p.EmitProcessedVertices(auiEnds, 2, usFacing != 0, fOffset, fQ, 0);
        }
        m_c.Win(a).w = qa;
        m_c.Win(b).w = qb;
        if (m_p.primitiveMode != 1) m_p.stippleReset = 0;
    }

    // A wide segment as two triangles (A1, B1, B2), (B2, A2, A1).
    void WideSegment(MUINT32 a, MUINT32 b, MUINT16 usFacing, GLfloat fOffset, GLfloat fQ) {
        const LineRecord& l = m_x.Line();
        GLfloat h = 8.0f;
        MUINT32 auiSelector[3] = {0, 1, 2};
        if (m_p.lineQuads) {
            h = 0.5f * (l.smoothEnabled ? l.width : static_cast<GLfloat>(l.roundedWidth));
            auiSelector[1] = auiSelector[2] = 0;
        }
        const GLVec4 A = m_c.Win(a), B = m_c.Win(b);
        const GLfloat dx = B.x - A.x, dy = B.y - A.y;
        GLfloat ox, oy;  // the offset of side 1; side 2 is its negative
        if (l.smoothEnabled) {
            const GLfloat fLength = std::sqrt(dx * dx + dy * dy);
            const GLfloat f = fLength > 0.0f ? h / fLength : 0.0f;
            ox = -dy * f;
            oy = dx * f;
        } else if (std::fabs(dx) >= std::fabs(dy)) {
            ox = 0.0f;
            oy = -h;
        } else {
            ox = -h;
            oy = 0.0f;
        }
        struct Corner {
            MUINT32 v;
            int side;
        };
        const Corner aCorners[6] = {{a, 1}, {b, 1}, {b, 2}, {b, 2}, {a, 2}, {a, 1}};
        for (const Corner& k : aCorners) {
            GLVec4& w = m_c.Win(k.v);
            const GLVec4 oKept = w;
            const GLfloat s = k.side == 1 ? 1.0f : -1.0f;
            w.x = oKept.x + s * ox;
            w.y = oKept.y + s * oy;
            m_p.EmitProcessedVertex(k.v, usFacing != 0, fOffset, fQ, auiSelector[k.side]);
            w = oKept;
        }
    }

    SoftwareVertexPath& m_p;
    Chain& m_c;
    GLApiExec& m_x;
    MINT32 m_iStipple;
};

// Snaps window positions of sized points to pixel centres (odd sizes) or corners (even).
void SnapPoints(Chain& c, GLfloat fSize) {
    const int n = static_cast<int>(fSize + 0.5f);
    for (MUINT32 v = 0; v < c.m_p.storedVertices; ++v) {
        GLVec4& w = c.Win(v);
        if (n % 2 != 0) {
            w.x = std::floor(w.x) + 0.5f;
            w.y = std::ceil(w.y) - 0.5f;
        } else {
            w.x = std::floor(w.x + 0.500001f);
            w.y = std::ceil(w.y - 0.5f);
        }
    }
}

template <SwStageId Id>
void RunRender(SoftwareVertexPath& p, SwVertexStage& st) {
    constexpr Kind kKind = KindOf(Id);
    Chain c(p, st, p.format.word0);
    if (!c.Prepare(kKind, true)) return;
    Renderer r(p, c);
    GLApiExec& x = *p.Exec();
    const PolygonRecord& g = x.Polygon();
    SwStageRange& range = st.range;

    if constexpr (Id == SwStageId::RenderPoint || Id == SwStageId::RenderSizedPoint) {
        if (Id == SwStageId::RenderSizedPoint && !x.Point().smoothEnabled && !p.pointSizeFlag)
            SnapPoints(c, x.Point().size);
        p.SetPrimitiveMode(0);
        // The points a list at a time, each list at most the room reserved:
        // the reservations fall where one point at a time would make them.
        MUINT32 auiIndices[256];
        for (MUINT32 q = range.first; q < range.first + range.count;) {
            if (!p.EnsureCapacity(1)) return;
            MUINT32 n = range.first + range.count - q;
            if (n > 256) n = 256;
            if (n > p.views[0].remaining) n = p.views[0].remaining;
            if (p.mirrorInUse && n > p.views[1].remaining) n = p.views[1].remaining;
            if (n == 0) return;
            for (MUINT32 k = 0; k < n; ++k) auiIndices[k] = c.Index(q + k);
            p.EmitProcessedVertices(auiIndices, n, false, 0.0f, 1.0f, 0);
            q += n;
        }
    } else if constexpr (kKind == Kind::TrianglePoints) {
        p.SetPrimitiveMode(0);
        // Separate triangles, quads and polygons: a vertex is drawn where it
        // starts a boundary edge (the triangle's edge entry, which carries
        // the vertex's flag), so each vertex once, in one of the triangles
        // the primitive is split into, and a vertex flagged off not at all.
        // Strips and fans: the entries draw each shared edge once, so a
        // vertex is also drawn where it carries a flag itself.
        const bool bBoundaryOnly = SplitPrimitiveDrawsEachVertexOnce(p.primitiveMode);
        c.ForTriangles([&](MUINT32 q) {
            const MUINT32 v[3] = {c.Index(q), c.Index(q + 1), c.Index(q + 2)};
            if (c.Code(v[0]) & c.Code(v[1]) & c.Code(v[2])) return;
            if (!p.EnsureCapacity(3)) return;
            const GLfloat fOffset = r.Offset(g.offsetPointEnabled, v[0], v[1], v[2]);
            const GLfloat fQ = r.QScale(v[0], v[1], static_cast<MINT32>(v[2]));
            MUINT32 auiKept[3], n = 0;
            for (MUINT32 e = 0; e < 3; ++e)
                if (!(c.Code(v[e]) & (kSwClipFrustum | kOutsidePlane)) &&
                    (c.Edge(q + e) != 0 || (!bBoundaryOnly && c.VertexEdge(v[e]) != 0)))
                    auiKept[n++] = v[e];
            p.EmitProcessedVertices(auiKept, n, c.Facing(q) != 0, fOffset, fQ, 0);
        });
    } else if constexpr (kKind == Kind::Segments) {
        constexpr bool kWide = Id == SwStageId::RenderWideLine;
        p.SetPrimitiveMode(kWide ? 9 : 1);
        p.stippleReset = 1;
        c.ForSegments([&](MUINT32 q) {
            MUINT16 a = static_cast<MUINT16>(c.Index(q)), b = static_cast<MUINT16>(c.Index(q + 1));
            if (c.Code(a) & c.Code(b)) return;
            if (!p.EnsureCapacity(kWide ? 6 : 2)) return;
            if (!((c.Code(a) | c.Code(b)) & kSwClipFrustum)) return r.Segment(a, b, 0, 0.0f, kWide);
            KeepVertexCount k(p);
            if (c.m_oClipper.ClipSegment(a, b) && c.Window(k.Before())) r.Segment(a, b, 0, 0.0f, kWide);
        });
    } else if constexpr (Id == SwStageId::RenderPolygonLine || Id == SwStageId::RenderPolygonWideLine) {
        constexpr bool kWide = Id == SwStageId::RenderPolygonWideLine;
        p.SetPrimitiveMode(kWide ? 9 : 1);
        p.stippleReset = 1;
        c.ForTriangles([&](MUINT32 q) {
            const MUINT32 v[3] = {c.Index(q), c.Index(q + 1), c.Index(q + 2)};
            if (c.Code(v[0]) & c.Code(v[1]) & c.Code(v[2])) return;
            if (!p.EnsureCapacity(kWide ? 72 : 6)) return;
            const GLfloat fOffset = r.Offset(g.offsetLineEnabled, v[0], v[1], v[2]);
            const bool bInside = !((c.Code(v[0]) | c.Code(v[1]) | c.Code(v[2])) & kSwClipFrustum);
            KeepVertexCount keep(p);
            for (MUINT32 e = 0; e < 3; ++e) {
                if (!c.Edge(q + e)) continue;
                MUINT16 a = static_cast<MUINT16>(v[e]), b = static_cast<MUINT16>(v[(e + 1) % 3]);
                if (bInside) {
                    r.Segment(a, b, c.Facing(q), fOffset, kWide);
                } else if (!(c.Code(a) & c.Code(b))) {
                    const MUINT32 uiBefore = p.storedVertices;
                    if (c.m_oClipper.ClipSegment(a, b) && c.Window(uiBefore))
                        r.Segment(a, b, c.Facing(q), fOffset, kWide);
                }
            }
        });
    } else {
        static_assert(Id == SwStageId::RenderFill);
        bool bClips = false;
        for (MUINT32 q = range.first; q < range.first + range.count; ++q)
            bClips |= (c.Code(c.Index(q)) & kSwClipFrustum) != 0;
        p.SetPrimitiveMode(bClips || p.primitiveMode > 9 ? 4 : kPathCodes[p.primitiveMode]);
        p.SetPrimitiveMode(4);
        c.ForTriangles([&](MUINT32 q) {
            MUINT16 v[SwClipper::kMaxPolygon] = {static_cast<MUINT16>(c.Index(q)), static_cast<MUINT16>(c.Index(q + 1)),
                                                 static_cast<MUINT16>(c.Index(q + 2))};
            if (c.Code(v[0]) & c.Code(v[1]) & c.Code(v[2])) return;
            if (!p.EnsureCapacity(12)) return;
            const GLfloat fOffset = r.Offset(g.offsetFillEnabled, v[0], v[1], v[2]);
            const MUINT16 usFacing = c.Facing(q);
            if (!((c.Code(v[0]) | c.Code(v[1]) | c.Code(v[2])) & kSwClipFrustum)) {
                const MUINT32 t[3] = {v[0], v[1], v[2]};
                return r.Triangle(t, usFacing, fOffset);
            }
            KeepVertexCount keep(p);
            const MUINT32 n = c.m_oClipper.ClipPolygon(v, 3);
            if (n < 3 || !c.Window(keep.Before()) || !p.EnsureCapacity(3 * (n - 2))) return;
            for (MUINT32 k = 1; k + 1 < n; ++k) {
                const MUINT32 t[3] = {v[0], v[k], v[k + 1]};
                r.Triangle(t, usFacing, fOffset);
            }
        });
    }
}

// ---- GL_FEEDBACK ----------------------------------------------------------------------

// The values of a feedback type's vertex: the first Window of window x, y,
// z and clip w, then the colour and unit 0's coordinate when the type holds
// them, in the order of FeedbackState's writer for the type.
template <MUINT32 Window, bool Colour, bool Texture>
struct FeedbackLayout {
    static constexpr MUINT32 kWindow = Window;
    static constexpr bool kColour = Colour, kTexture = Texture;
    static constexpr MUINT32 kValues = Window + (Colour ? 4 : 0) + (Texture ? 4 : 0);
};
using Feedback2D = FeedbackLayout<2, false, false>;
using Feedback3D = FeedbackLayout<3, false, false>;
using Feedback3DColor = FeedbackLayout<3, true, false>;
using Feedback3DColorTexture = FeedbackLayout<3, true, true>;
using Feedback4DColorTexture = FeedbackLayout<4, true, true>;
static_assert(Feedback2D::kValues == FeedbackWriter2D::kValues && Feedback3D::kValues == FeedbackWriter3D::kValues &&
              Feedback3DColor::kValues == FeedbackWriter3DColor::kValues &&
              Feedback3DColorTexture::kValues == FeedbackWriter3DColorTexture::kValues &&
              Feedback4DColorTexture::kValues == FeedbackWriter4DColorTexture::kValues);

// The records of one feedback type. A vertex's window x, y, z (y not
// mirrored) and clip w are worked out once, into stream 9, before the
// primitives that share it are written; its colour (of the facing) and
// unit 0's coordinate after generation and the texture matrix are copied
// from their streams.
template <class L>
class FeedbackWriter {
public:
    FeedbackWriter(SoftwareVertexPath& p, Chain& c)
        : m_c(c), m_f(p.Exec()->Feedback()), m_uiBackColor(p.frontColoursOnly ? kSwFrontColor : kSwBackColor) {
        const ViewportRecord& v = p.Exec()->Viewport();
        m_oScale = _mm_setr_ps(p.viewport.width, p.viewport.height, p.viewport.depthSpan, 0.0f);
        m_oOffset = _mm_setr_ps(static_cast<GLfloat>(v.x), static_cast<GLfloat>(v.glY), v.depthNear, 0.0f);
    }
    // The window values of the vertices from uiFirst on; false (nothing
    // done) when stream 9 cannot hold them. The three quotients by w in one
    // SSE division: each lane rounds as the scalar (c.x / c.w) * width + x
    // does.
    bool Window(MUINT32 uiFirst) {
        const MUINT32 n = m_c.m_p.storedVertices;
        if (uiFirst >= n) return true;
        if (!m_c.m_oClipper.Fits(kSwWindowPosition, n - 1)) return false;
        for (MUINT32 v = uiFirst; v < n; ++v) {
            const GLVec4& oClip = m_c.ClipPos(v);
            const __m128 c = _mm_loadu_ps(&oClip.x);
            const __m128 q = _mm_div_ps(c, _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3)));
            GLVec4& oWindow = m_c.Win(v);
            _mm_storeu_ps(&oWindow.x, _mm_add_ps(_mm_mul_ps(q, m_oScale), m_oOffset));
            oWindow.w = oClip.w;
        }
        return true;
    }
    void Point(MUINT32 a, MUINT16 f) {
        GLfloat* pf = m_f.Claim(L::kValues + 1);
        if (pf == nullptr) return;
        *pf = static_cast<GLfloat>(kPointToken);
        Put(pf + 1, a, f);
    }
    void Line(MUINT32 a, MUINT32 b, MUINT16 f, bool bReset) {
        GLfloat* pf = m_f.Claim(2 * L::kValues + 1);
        if (pf == nullptr) return;
        *pf = static_cast<GLfloat>(bReset ? kLineResetToken : kLineToken);
        Put(Put(pf + 1, a, f), b, f);
    }
    void Triangle(MUINT32 a, MUINT32 b, MUINT32 c, MUINT16 f) {
        GLfloat* pf = m_f.Claim(3 * L::kValues + 2);
        if (pf == nullptr) return;
        pf[0] = static_cast<GLfloat>(kPolygonToken);
        pf[1] = 3.0f;
        Put(Put(Put(pf + 2, a, f), b, f), c, f);
    }

private:
    // Vertex v's values at pf; returns the place after them.
    GLfloat* Put(GLfloat* pf, MUINT32 v, MUINT16 usFacing) const {
        std::memcpy(pf, &m_c.Win(v), sizeof(GLfloat) * L::kWindow);
        pf += L::kWindow;
        if constexpr (L::kColour) {
            std::memcpy(pf, m_c.At<GLVec4>(usFacing ? m_uiBackColor : kSwFrontColor, v), sizeof(GLVec4));
            pf += 4;
        }
        if constexpr (L::kTexture) {
            std::memcpy(pf, &m_c.Tex(0, v), sizeof(GLVec4));
            pf += 4;
        }
        return pf;
    }

    Chain& m_c;
    FeedbackState& m_f;
    __m128 m_oScale, m_oOffset;  // width, height, depth span; x, y, near
    MUINT32 m_uiBackColor;       // the stream a back-facing record's colour comes from
};

// The format whose streams the clipper carries to the vertices it makes in
// feedback: those a feedback record reads. The secondary colours and units
// 1 to 3 reach none, and unit 0 only the types with texture coordinates (11
// values a vertex on). Those read unit 0 after generation: without unit 0
// in the output, its fetched coordinate stands there, carried whole.
MUINT32 FeedbackFormat(SoftwareVertexPath& p) {
    const MUINT32 uiShift = SwSetCodeShift(0);
    MUINT32 uiWord = p.format.word0 & ~(7u << 8);
    for (MUINT32 u = 1; u < 4; ++u) uiWord &= ~(7u << SwSetCodeShift(u));
    if (p.Exec()->Feedback().m_uiValuesPerVertex < 11) return uiWord & ~(7u << uiShift);
    const MUINT32 uiSize = (uiWord >> uiShift) & 7;
    if (uiSize >= 1 && uiSize <= 4) return uiWord;
    SwVertexStreamSet& s = *p.Streams();
    std::memcpy(s[kSwTexCoordOut0].first, s[kSwTexCoord0].first, static_cast<size_t>(p.storedVertices) * 16);
    return (uiWord & ~(7u << uiShift)) | (4u << uiShift);
}

template <SwStageId Id, class L>
void DeliverFeedback(SoftwareVertexPath& p, SwVertexStage& st, Chain& c) {
    constexpr Kind kKind = KindOf(Id);
    FeedbackWriter<L> w(p, c);
    if (!w.Window(0)) return;
    SwStageRange& range = st.range;
    if constexpr (Id == SwStageId::FeedbackPoint) {
        for (MUINT32 q = range.first; q < range.first + range.count; ++q) w.Point(c.Index(q), 0);
    } else if constexpr (Id == SwStageId::FeedbackPolygonPoint) {
        // As when drawn: a vertex of a separate triangle, quad or polygon
        // once, where it starts a boundary edge.
        const bool bBoundaryOnly = SplitPrimitiveDrawsEachVertexOnce(p.primitiveMode);
        c.ForTriangles([&](MUINT32 q) {
            const MUINT32 v[3] = {c.Index(q), c.Index(q + 1), c.Index(q + 2)};
            if (c.Code(v[0]) & c.Code(v[1]) & c.Code(v[2])) return;
            for (MUINT32 e = 0; e < 3; ++e)
                if (!(c.Code(v[e]) & (kSwClipFrustum | kOutsidePlane)) && (!bBoundaryOnly || c.Edge(q + e) != 0))
                    w.Point(v[e], c.Facing(q));
        });
    } else if constexpr (kKind == Kind::Segments) {
        // Every GL_LINES segment resets the stipple; a strip resets at its
        // first written segment of the run.
        bool bFirst = true;
        c.ForSegments([&](MUINT32 q) {
            MUINT16 a = static_cast<MUINT16>(c.Index(q)), b = static_cast<MUINT16>(c.Index(q + 1));
            if (c.Code(a) & c.Code(b)) return;
            KeepVertexCount keep(p);
            if ((c.Code(a) | c.Code(b)) & kSwClipFrustum)
                if (!c.m_oClipper.ClipSegment(a, b) || !w.Window(keep.Before())) return;
            w.Line(a, b, 0, Id == SwStageId::FeedbackLine || bFirst);
            bFirst = false;
        });
    } else if constexpr (Id == SwStageId::FeedbackPolygonLine) {
        c.ForTriangles([&](MUINT32 q) {
            const MUINT32 v[3] = {c.Index(q), c.Index(q + 1), c.Index(q + 2)};
            if (c.Code(v[0]) & c.Code(v[1]) & c.Code(v[2])) return;
            const bool bInside = !((c.Code(v[0]) | c.Code(v[1]) | c.Code(v[2])) & kSwClipFrustum);
            KeepVertexCount keep(p);
            for (MUINT32 e = 0; e < 3; ++e) {
                if (!c.Edge(q + e)) continue;
                MUINT16 a = static_cast<MUINT16>(v[e]), b = static_cast<MUINT16>(v[(e + 1) % 3]);
                const MUINT32 uiBefore = p.storedVertices;
                if (!bInside && ((c.Code(a) & c.Code(b)) || !c.m_oClipper.ClipSegment(a, b) || !w.Window(uiBefore)))
                    continue;
                w.Line(a, b, c.Facing(q), e == 0);
            }
        });
    } else {
        static_assert(Id == SwStageId::FeedbackFill);
        c.ForTriangles([&](MUINT32 q) {
            MUINT16 v[SwClipper::kMaxPolygon] = {static_cast<MUINT16>(c.Index(q)), static_cast<MUINT16>(c.Index(q + 1)),
                                                 static_cast<MUINT16>(c.Index(q + 2))};
            if (c.Code(v[0]) & c.Code(v[1]) & c.Code(v[2])) return;
            const MUINT16 f = c.Facing(q);
            if (!((c.Code(v[0]) | c.Code(v[1]) | c.Code(v[2])) & kSwClipFrustum))
                return w.Triangle(v[0], v[1], v[2], f);
            KeepVertexCount keep(p);
            const MUINT32 n = c.m_oClipper.ClipPolygon(v, 3);
            if (n < 3 || !w.Window(keep.Before())) return;
            for (MUINT32 k = 2; k < n; ++k) w.Triangle(v[0], v[k - 1], v[k], f);
        });
    }
}

// A record takes the back colour of a back-facing triangle only, and not
// when the batch is unlit: points and segments are written with the front
// colour.
bool FeedbackReadsBackColours(SwStageId id, SoftwareVertexPath& p, const SwStageRange& r) {
    const Kind eKind = KindOf(id);
    if (eKind == Kind::Points || eKind == Kind::Segments || p.frontColoursOnly) return false;
    const SwVertexStream& s = (*p.Streams())[kSwStageIndices];
    MUINT32 uiAny = 0;
    for (MUINT32 q = r.first; q < r.first + r.count; ++q)
        uiAny |= *reinterpret_cast<const MUINT16*>(s.first + static_cast<size_t>(q) * s.stride);
    return uiAny != 0;
}

template <SwStageId Id>
void RunFeedback(SoftwareVertexPath& p, SwVertexStage& st) {
    // The triangles user clipping appends take the facing of the one they
    // came from: the range tells whether any record reads a back colour.
    Chain c(p, st, FeedbackFormat(p), FeedbackReadsBackColours(Id, p, st.range));
    if (!c.Prepare(KindOf(Id), false)) return;
    switch (p.Exec()->Feedback().m_uiValuesPerVertex) {
    case Feedback2D::kValues: return DeliverFeedback<Id, Feedback2D>(p, st, c);
    case Feedback3D::kValues: return DeliverFeedback<Id, Feedback3D>(p, st, c);
    case Feedback3DColor::kValues: return DeliverFeedback<Id, Feedback3DColor>(p, st, c);
    case Feedback3DColorTexture::kValues: return DeliverFeedback<Id, Feedback3DColorTexture>(p, st, c);
    case Feedback4DColorTexture::kValues: return DeliverFeedback<Id, Feedback4DColorTexture>(p, st, c);
    default: return;  // no feedback type set: no record
    }
}

// ---- GL_SELECT -------------------------------------------------------------------------

template <SwStageId Id>
void RunSelect(SoftwareVertexPath& p, SwVertexStage& st) {
    constexpr Kind kKind = KindOf(Id);
    Chain c(p, st, p.format.word0);
    if (!c.Prepare(kKind, true)) return;
    GLfloat fMin = FLT_MAX, fMax = FLT_MIN;
    bool bHit = false;
    auto take = [&](MUINT32 v) {
        const GLfloat z = c.Win(v).z;
        if (z < fMin) fMin = z;
        if (z > fMax) fMax = z;
        bHit = true;
    };
    SwStageRange& range = st.range;
    if constexpr (kKind == Kind::Points) {
        for (MUINT32 q = range.first; q < range.first + range.count; ++q) take(c.Index(q));
    } else if constexpr (kKind == Kind::Segments) {
        c.ForSegments([&](MUINT32 q) {
            MUINT16 a = static_cast<MUINT16>(c.Index(q)), b = static_cast<MUINT16>(c.Index(q + 1));
            if (c.Code(a) & c.Code(b)) return;
            KeepVertexCount keep(p);
            if ((c.Code(a) | c.Code(b)) & kSwClipFrustum)
                if (!c.m_oClipper.ClipSegment(a, b) || !c.Window(keep.Before())) return;
            take(a);
            take(b);
        });
    } else {
        c.ForTriangles([&](MUINT32 q) {
            MUINT16 v[SwClipper::kMaxPolygon] = {static_cast<MUINT16>(c.Index(q)), static_cast<MUINT16>(c.Index(q + 1)),
                                                 static_cast<MUINT16>(c.Index(q + 2))};
            if (c.Code(v[0]) & c.Code(v[1]) & c.Code(v[2])) return;
            MUINT32 n = 3;
            KeepVertexCount keep(p);
            if ((c.Code(v[0]) | c.Code(v[1]) | c.Code(v[2])) & kSwClipFrustum) {
                n = c.m_oClipper.ClipPolygon(v, 3);
                if (n < 3 || !c.Window(keep.Before())) return;
            }
            // The range in locals: the running pair stays out of memory.
            GLfloat fLow = fMin, fHigh = fMax;
            for (MUINT32 k = 0; k < n; ++k) {
                const GLfloat z = c.Win(v[k]).z;
                fLow = z < fLow ? z : fLow;
                fHigh = z > fHigh ? z : fHigh;
            }
            fMin = fLow;
            fMax = fHigh;
            bHit = true;
        });
    }
    if (bHit) p.Exec()->Selection().RecordHit(fMin, fMax);
}

}  // namespace

template <SwStageId Id>
void SwVertexStageOf<Id>::Run(SoftwareVertexPath& p) {
    if constexpr (Id == SwStageId::Null) {
        (void)p;
    } else if constexpr (Id >= SwStageId::FeedbackFill) {
        RunFeedback<Id>(p, *this);
    } else if constexpr (Id >= SwStageId::SelectPolygon) {
        RunSelect<Id>(p, *this);
    } else {
        RunRender<Id>(p, *this);
    }
}

#define R7V_SW_STAGE_INSTANCE(Name) template class SwVertexStageOf<SwStageId::Name>;
R7V_SW_STAGE_INSTANCE(Null)
R7V_SW_STAGE_INSTANCE(RenderFill)
R7V_SW_STAGE_INSTANCE(RenderPolygonLine)
R7V_SW_STAGE_INSTANCE(RenderPolygonWideLine)
R7V_SW_STAGE_INSTANCE(RenderPolygonPoint)
R7V_SW_STAGE_INSTANCE(RenderPolygonSizedPoint)
R7V_SW_STAGE_INSTANCE(RenderLine)
R7V_SW_STAGE_INSTANCE(RenderWideLine)
R7V_SW_STAGE_INSTANCE(RenderPoint)
R7V_SW_STAGE_INSTANCE(RenderSizedPoint)
R7V_SW_STAGE_INSTANCE(SelectPolygon)
R7V_SW_STAGE_INSTANCE(SelectLine)
R7V_SW_STAGE_INSTANCE(SelectPoint)
R7V_SW_STAGE_INSTANCE(FeedbackFill)
R7V_SW_STAGE_INSTANCE(FeedbackPolygonLine)
R7V_SW_STAGE_INSTANCE(FeedbackPolygonPoint)
R7V_SW_STAGE_INSTANCE(FeedbackLine)
R7V_SW_STAGE_INSTANCE(FeedbackLineStrip)
R7V_SW_STAGE_INSTANCE(FeedbackPoint)
#undef R7V_SW_STAGE_INSTANCE

// ---- The stage set ---------------------------------------------------------------------

SwVertexStage* SwVertexStageSet::Stage(SwStageId id) {
    SwVertexStage* const ap[kSwStageCount + 1] = {nullptr,
                                                  &null,
                                                  &renderFill,
                                                  &renderPolygonLine,
                                                  &renderPolygonWideLine,
                                                  &renderPolygonPoint,
                                                  &renderPolygonSizedPoint,
                                                  &renderLine,
                                                  &renderWideLine,
                                                  &renderPoint,
                                                  &renderSizedPoint,
                                                  &selectPolygon,
                                                  &selectLine,
                                                  &selectPoint,
                                                  &feedbackFill,
                                                  &feedbackPolygonLine,
                                                  &feedbackPolygonPoint,
                                                  &feedbackLine,
                                                  &feedbackLineStrip,
                                                  &feedbackPoint};
    return ap[static_cast<MUINT32>(id)];
}

namespace {

SwStageInputs InputsOf(SoftwareVertexPath& p) {
    GLApiExec& x = *p.Exec();
    const PolygonRecord& g = x.Polygon();
    return {
        p.RenderMode(),        g.frontMode,    g.backMode,      g.cullFaceEnabled,       g.cullFaceMode,
        x.Line().roundedWidth, x.Point().size, p.primitiveMode, x.Lighting().shadeModel, x.Point().attenuationActive};
}

}  // namespace

void SwVertexStageSet::SelectStages(SoftwareVertexPath& p) {
    SwVertexStage* SwVertexStageSet::*const apSlots[6] = {&SwVertexStageSet::current, &SwVertexStageSet::front,
                                                          &SwVertexStageSet::back,    &SwVertexStageSet::lines,
                                                          &SwVertexStageSet::strips,  &SwVertexStageSet::points};
    SwStageId SwStageSlots::*const apIds[6] = {&SwStageSlots::current, &SwStageSlots::front,  &SwStageSlots::back,
                                               &SwStageSlots::lines,   &SwStageSlots::strips, &SwStageSlots::points};
    // The slots as ids (None for an empty slot), chosen, and back.
    SwStageSlots oSlots;
    for (int k = 0; k < 6; ++k) {
        SwStageId id = SwStageId::None;
        for (MUINT32 i = 1; i <= kSwStageCount; ++i)
            if (Stage(static_cast<SwStageId>(i)) == this->*apSlots[k]) id = static_cast<SwStageId>(i);
        oSlots.*apIds[k] = id;
    }
    SwSelectStages(InputsOf(p), oSlots, p.Exec()->m_oErrorRecord);
    for (int k = 0; k < 6; ++k) this->*apSlots[k] = Stage(oSlots.*apIds[k]);
    const GLVec3 oScale{p.viewport.clipX, p.viewport.clipY, 1.0f};
    if (current != nullptr) current->SetClipScale(oScale);
    if (back != nullptr) back->SetClipScale(oScale);
}

void SwVertexStageSet::RunCurrent(SoftwareVertexPath& p) { RunRange(p, 0, p.indexCount); }

void SwVertexStageSet::RunRange(SoftwareVertexPath& p, MUINT32 uiFirst, MUINT32 uiCount) {
    if (current == nullptr) return;
    current->range.first = uiFirst;
    current->range.count = uiCount;
    current->Run(p);
}

// ---- Drivers ---------------------------------------------------------------------------

namespace {

// Two-mode drivers: runs of equally facing triangles, each through the
// stage of its facing, every run seeing the untouched batch.
void RunFacingRuns(SoftwareVertexPath& p) {
    SwVertexStreamSet& s = *p.Streams();
    MUINT16* pusSaved = p.TwoModeStorage(p.indexCount);
    if (pusSaved == nullptr) return;  // without its storage the batch draws nothing
    const MUINT32 n = p.indexCount;
    const MUINT32 auiLists[3] = {kSwPrimitiveIndices, kSwStageIndicesB, kSwStageIndices};
    for (MUINT32 k = 0; k < 3; ++k) std::memcpy(pusSaved + k * n, s[auiLists[k]].first, n * 2u);
    SwVertexStream& oClip = s[kSwWorkB];
    const SwVertexStream& oEye = s[kSwWorkA];
    oClip.AttachExternal(p.twoModeClip);
    oClip.cursor = oClip.base + (oEye.cursor - oEye.base);
    const MUINT32 uiVertices = p.storedVertices;
    const bool bRender = p.RenderMode() == glenum::RENDER;
    for (MUINT32 f = 0; f + 3 <= n;) {
        const MUINT16 usFacing = pusSaved[2 * n + f];
        MUINT32 e = f + 3;
        while (e + 3 <= n && (pusSaved[2 * n + e] != 0) == (usFacing != 0)) e += 3;
        if (usFacing)
            p.vertexStages.UseBackStage();
        else
            p.vertexStages.UseFrontStage();
        p.vertexStages.RunRange(p, f, e - f);
        if (bRender) p.CommitAndFlush();
        for (MUINT32 k = 0; k < 3; ++k) std::memcpy(s[auiLists[k]].first + f * 2u, pusSaved + k * n + f, (e - f) * 2u);
        p.storedVertices = uiVertices;
        p.indexCount = n;
        f = e;
    }
    oClip.AttachExternal(s[kSwWorkA]);
    oClip.cursor = s[kSwWorkA].cursor;
}

}  // namespace

template <SwDriverId Id>
void SwRenderModeStageOf<Id>::Run(SoftwareVertexPath& p) {
    if constexpr (Id == SwDriverId::Empty) {
        (void)p;
    } else {
        constexpr bool kFlat = Id == SwDriverId::Flat || Id == SwDriverId::FlatTwo;
        SwVertexWorkEyeSpace(p);
        // GL_SELECT reads only the window depth of what is visible: it makes
        // no texture coordinates, point sizes or colours. Lighting still runs
        // when colour material makes it set the material state.
        const LightingState& l = p.Exec()->Lighting();
        if (p.RenderMode() != glenum::SELECT || (l.lightingEnabled && l.colorMaterialEnabled)) {
            SwVertexWorkTexGen(p);
            if constexpr (kFlat) {
                SwVertexWorkLightFlat(p, 0, p.storedVertices);
            } else {
                // Unlit, a feedback record's colour is the front one whatever
                // the facing: the back colour streams are left unwritten.
                const bool bFrontOnly = p.RenderMode() == glenum::FEEDBACK && !l.lightingEnabled;
                SwVertexWorkPointSizes(p, p.pointSizeFlag);
                SwVertexWorkLight(p, 0, p.storedVertices, !bFrontOnly);
                p.frontColoursOnly = bFrontOnly;
            }
        }
        if constexpr (Id == SwDriverId::SmoothTwo || Id == SwDriverId::FlatTwo)
            RunFacingRuns(p);
        else
            p.vertexStages.RunCurrent(p);
        p.frontColoursOnly = 0;
    }
}

template class SwRenderModeStageOf<SwDriverId::Empty>;
template class SwRenderModeStageOf<SwDriverId::Smooth>;
template class SwRenderModeStageOf<SwDriverId::SmoothTwo>;
template class SwRenderModeStageOf<SwDriverId::Flat>;
template class SwRenderModeStageOf<SwDriverId::FlatTwo>;

void SelectRenderModeStage(SwRenderModeStageSet& roSet, SoftwareVertexPath& p) {
    bool bPointSize = false;
    const SwDriverId id = SwSelectDriver(InputsOf(p), &bPointSize);
    SwRenderModeStage* const ap[5] = {&roSet.empty, &roSet.smooth, &roSet.smoothTwo, &roSet.flat, &roSet.flatTwo};
    roSet.current = ap[static_cast<MUINT32>(id)];
    if (static_cast<MUINT8>(bPointSize) != p.pointSizeFlag) {
        p.pointSizeFlag = bPointSize;
        p.UpdateOutputFormat();
    }
}
