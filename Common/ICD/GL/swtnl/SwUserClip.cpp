#include "Common/ICD/GL/swtnl/SwUserClip.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

bool SignSet(GLfloat f) {
    MUINT32 u;
    std::memcpy(&u, &f, sizeof u);
    return (u & 0x80000000u) != 0;
}

bool ExponentZero(GLfloat f) {
    MUINT32 u;
    std::memcpy(&u, &f, sizeof u);
    return (u & 0x7F800000u) == 0;
}

}  // namespace

bool SwUserClipper::RoomForIndices(MUINT32 uiLast) {
    if (uiLast < m_uiIndexRoom) return true;
    constexpr MUINT32 kIndexStreams[3] = {kSwPrimitiveIndices, kSwStageIndicesB, kSwStageIndices};
    for (MUINT32 uiStream : kIndexStreams) {
        if (m_oMaker.Fits(uiStream, uiLast)) continue;
        SwVertexStream& s = m_roStreams[uiStream];
        const MUINT64 ullWanted = 2 * (static_cast<MUINT64>(uiLast) + 1) * s.stride;
        if (ullWanted > 0xFFFF0000u || !s.Grow(static_cast<MUINT32>(ullWanted)) || !m_oMaker.Fits(uiStream, uiLast))
            return false;
    }
    // The entries all three streams hold now (Fits(s, v) for v below it).
    MUINT64 ullRoom = ~0ull;
    for (MUINT32 uiStream : kIndexStreams) {
        const SwVertexStream& s = m_roStreams[uiStream];
        const MUINT64 ull =
            (reinterpret_cast<std::uintptr_t>(s.limit) - reinterpret_cast<std::uintptr_t>(s.first)) / s.stride;
        if (ull < ullRoom) ullRoom = ull;
    }
    m_uiIndexRoom = ullRoom < 0xFFFFFFFFu ? static_cast<MUINT32>(ullRoom) : 0xFFFFFFFFu;
    return true;
}

void SwUserClipper::CopyTriangle(MUINT32 uiTo, MUINT32 uiFrom) const {
    for (MUINT32 k = 0; k < 3; ++k) {
        Index(uiTo + k) = Index(uiFrom + k);
        Edge(uiTo + k) = Edge(uiFrom + k);
        Facing(uiTo + k) = Facing(uiFrom + k);
    }
}

MUINT32 SwUserClipper::OutsideMask(MUINT32 v) const { return m_oPlaneSet.OutsideMask(At<GLVec4>(kSwWorkA, v)); }

MUINT32 SwUserClipper::Crossing(MUINT32 uiPlane, MUINT32 a, MUINT32 b, GLfloat fDistanceA, GLfloat fDenominator) {
    const MUINT64 lo = a < b ? a : b, hi = a < b ? b : a;
    // Vertex numbers stay below 2^28: the eye stream (16 bytes a vertex)
    // holds less than 2^32 bytes.
    const MUINT64 ullKey = lo | hi << 28 | static_cast<MUINT64>(uiPlane) << 56;
    // Newest first: a neighbour's crossing was made a cut or two ago. A key
    // is kept once (only a miss adds it), so the order finds the same entry.
    const MUINT32 uiKept = m_uiRecent < kRecent ? m_uiRecent : kRecent;
    for (MUINT32 j = 1; j <= uiKept; ++j) {
        const Made& o = m_aoRecent[(m_uiRecent - j) % kRecent];
        if (o.key == ullKey) return o.vertex;
    }
    const MUINT32 x = m_oMaker.InterpolateEye(a, b, -fDistanceA / fDenominator);
    if (x != SwClipper::kNoVertex) m_aoRecent[m_uiRecent++ % kRecent] = {ullKey, x};
    return x;
}

MUINT32 SwUserClipper::CutPolygon(MUINT32 uiPlane, const MUINT32* pv, const MUINT16* pf, MUINT32 n, MUINT32* qv,
                                  MUINT16* qf) {
    const GLVec4& oPlane = m_pPlanes[uiPlane];
    GLfloat d[kMaxPolygon];
    bool in[kMaxPolygon];
    for (MUINT32 k = 0; k < n; ++k) {
        d[k] = Distance(oPlane, pv[k]);
        in[k] = !SignSet(d[k]);
    }
    // The cut polygon and, per vertex, the flag of the edge leaving it: the
    // flag of the polygon's edge while it runs along that edge, 0 along the
    // plane. Every inside vertex is put once, at the start of its edge; a
    // vertex put twice in a row (an end on the plane) keeps the later flag.
    // A convex polygon gains at most one vertex a cut; one that rounding
    // left so far from convex that it would outgrow its room is not cut
    // (the triangle is dropped).
    MUINT32 m = 0;
    bool bOver = false;
    auto put = [&](MUINT32 v, MUINT16 f) {
        if (m != 0 && qv[m - 1] == v) {
            qf[m - 1] = f;
        } else if (m == kMaxPolygon) {
            bOver = true;
        } else {
            qv[m] = v;
            qf[m++] = f;
        }
    };
    for (MUINT32 k = 0; k < n; ++k) {
        const MUINT32 kn = k + 1 == n ? 0 : k + 1;
        const MUINT32 a = pv[k], b = pv[kn];
        MUINT32 x = a;
        if (in[k] != in[kn]) {
            // The crossing: A itself when it lies on the plane (t = 0), B when
            // t = 1, else a new vertex.
            const GLfloat dA = d[k];
            const GLfloat den = oPlane.Dot(At<GLVec4>(kSwWorkA, b) - At<GLVec4>(kSwWorkA, a));
            if (ExponentZero(-dA)) {
                x = a;
            } else if (den == -dA) {
                x = b;
            } else {
                x = Crossing(uiPlane, a, b, dA, den);
                if (x == SwClipper::kNoVertex) return kNoCut;
            }
        }
        if (in[k]) {
            if (in[kn]) {
                put(a, pf[k]);
            } else if (x == a) {
                put(a, 0);  // the edge leaves A along the plane
            } else {
                put(a, pf[k]);
                put(x, 0);
            }
        } else if (in[kn] && x != b) {
            put(x, pf[k]);  // from the crossing on along edge k
        }
    }
    if (bOver) return kNoCut;
    // The closing edge may have brought the first vertex back.
    while (m > 1 && qv[m - 1] == qv[0]) --m;
    if (m == 3 && n == 3 && in[2] && !in[0] && !in[1]) {
        // Only vertex 2 of a triangle inside: the triangle starts at the last crossing.
        const MUINT32 v = qv[2];
        const MUINT16 f = qf[2];
        qv[2] = qv[1], qf[2] = qf[1];
        qv[1] = qv[0], qf[1] = qf[0];
        qv[0] = v, qf[0] = f;
    }
    return m;
}

bool SwUserClipper::ClipTriangle(MUINT32 p, SwStageRange& r) {
    MUINT32 av[2][kMaxPolygon];
    MUINT16 af[2][kMaxPolygon];
    MUINT32 uiAny = 0, uiAll = ~0u;
    for (MUINT32 k = 0; k < 3; ++k) {
        av[0][k] = Index(p + k);
        af[0][k] = Edge(p + k);
        const MUINT32 m = KnownOutsideMask(av[0][k]);
        uiAny |= m;
        uiAll &= m;
    }
    if (uiAny == 0) return false;
    if (uiAll != 0) return true;

    // The planes the triangle crosses cut the polygon in plane order.
    MUINT32 n = 3, c = 0;
    for (MUINT32 i = 0; i < m_uiPlanes; ++i) {
        if (!(uiAny & (1u << i))) continue;
        const MUINT32 m = CutPolygon(i, av[c], af[c], n, av[c ^ 1], af[c ^ 1]);
        if (m == kNoCut || m < 3) return true;
        c ^= 1;
        n = m;
    }
    const MUINT32* L = av[c];
    const MUINT16* f = af[c];

    // The fan from L0: (L0, L1, L2) in place, (L0, Lj, Lj+1) appended. Full
    // index streams grow (twice their size) so that the fan is kept whole;
    // where memory is out, the triangle is dropped.
    const MUINT16 usFacing = Facing(p);
    const MUINT32 q = m_ruiIndexCount, uiAppended = 3 * (n - 3);
    if (uiAppended != 0 && !RoomForIndices(q + uiAppended - 1)) return true;
    for (MUINT32 k = 0; k < 3; ++k) Index(p + k) = static_cast<MUINT16>(L[k]);
    Edge(p) = f[0];
    Edge(p + 1) = f[1];
    Edge(p + 2) = n == 3 ? f[2] : 0;
    for (MUINT32 j = 2; j + 1 < n; ++j) {
        const MUINT32 e = q + 3 * (j - 2);
        Index(e) = static_cast<MUINT16>(L[0]);
        Index(e + 1) = static_cast<MUINT16>(L[j]);
        Index(e + 2) = static_cast<MUINT16>(L[j + 1]);
        Edge(e) = 0;
        Edge(e + 1) = f[j];
        Edge(e + 2) = j + 2 == n ? f[j + 1] : 0;
        for (MUINT32 k = 0; k < 3; ++k) Facing(e + k) = usFacing;
    }
    if (uiAppended != 0) {
        if (r.appendedCount == 0) r.appendedFirst = q;
        r.appendedCount += uiAppended;
        m_ruiIndexCount = q + uiAppended;
    }
    return false;
}

void SwUserClipper::ClipTriangles(const GLVec4* pPlanes, MUINT32 uiPlanes, SwStageRange& r) {
    m_pPlanes = pPlanes;
    m_uiPlanes = uiPlanes < kMaxPlanes ? uiPlanes : kMaxPlanes;
    m_uiRecent = 0;
    if (m_uiPlanes == 0) return;
    m_oPlaneSet.Load(m_pPlanes, m_uiPlanes);
    // Each vertex of a strip or fan is a corner of up to three triangles:
    // its inside tests are taken once here (the vertices the cuts make get
    // theirs when a triangle asks).
    m_pucOutside = reinterpret_cast<MUINT8*>(m_pfDistances);
    m_uiKnown = m_ruiVertexCount < m_uiDistanceRoom ? m_ruiVertexCount : m_uiDistanceRoom;
    for (MUINT32 v = 0; v < m_uiKnown; ++v) m_pucOutside[v] = static_cast<MUINT8>(OutsideMask(v));
    // The triangles appended before; those appended here lie inside every plane.
    MUINT32 uiOld = r.appendedCount;
    for (MUINT32 i = r.first; i < r.first + r.count;) {
        if (ClipTriangle(i, r)) {
            CopyTriangle(i, r.first + r.count - 3);
            r.count -= 3;
        } else {
            i += 3;
        }
    }
    for (MUINT32 j = 0; j < uiOld;) {
        const MUINT32 p = r.appendedFirst + j;
        if (!ClipTriangle(p, r)) {
            j += 3;
            continue;
        }
        // Dropped: the last appended triangle takes its place.
        const MUINT32 uiLast = r.appendedFirst + r.appendedCount - 3;
        CopyTriangle(p, uiLast);
        r.appendedCount -= 3;
        m_ruiIndexCount -= 3;
        if (uiLast < r.appendedFirst + uiOld)
            uiOld -= 3;  // an earlier call's triangle, tested next
        else
            j += 3;  // one appended here
    }
    m_uiKnown = 0;
}

void SwUserClipper::ClipSegments(const GLVec4& oPlane, SwStageRange& r) {
    for (MUINT32 i = r.first; i < r.first + r.count;) {
        const MUINT32 a = Index(i), b = Index(i + 1);
        const GLfloat dA = Distance(oPlane, a), dB = Distance(oPlane, b);
        const bool bInA = !SignSet(dA), bInB = !SignSet(dB);
        if (bInA && bInB) {
            i += 2;
            continue;
        }
        if (!bInA && !bInB) {
            const MUINT32 uiLast = r.first + r.count - 2;
            for (MUINT32 k = 0; k < 2; ++k) {
                Index(i + k) = Index(uiLast + k);
                Edge(i + k) = Edge(uiLast + k);
                Facing(i + k) = Facing(uiLast + k);
            }
            r.count -= 2;
            continue;
        }
        // The outside end moves to the crossing, measured from the first end:
        // the first end itself on the plane, the second at t = 1.
        const GLfloat t = -dA / (dB - dA);
        MUINT32 x;
        if (ExponentZero(dA)) {
            x = a;
        } else if (t == 1.0f) {
            x = b;
        } else {
            x = m_oMaker.InterpolateEye(a, b, t);
        }
        if (x == SwClipper::kNoVertex) {
            // No room for the crossing: the segment is dropped.
            const MUINT32 uiLast = r.first + r.count - 2;
            Index(i) = Index(uiLast);
            Index(i + 1) = Index(uiLast + 1);
            r.count -= 2;
            continue;
        }
        Index(bInA ? i + 1 : i) = static_cast<MUINT16>(x);
        i += 2;
    }
}

void SwUserClipper::ClipPoints(const GLVec4& oPlane, SwStageRange& r) {
    for (MUINT32 i = r.first; i < r.first + r.count;) {
        if (!SignSet(Distance(oPlane, Index(i)))) {
            ++i;
            continue;
        }
        const MUINT32 uiLast = r.first + r.count - 1;
        Index(i) = Index(uiLast);
        --r.count;
        if (uiLast + 1 == m_ruiIndexCount) --m_ruiIndexCount;
    }
}
