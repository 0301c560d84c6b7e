#include "Common/ICD/GL/swtnl/SwUserClip.h"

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

bool SwUserClipper::RoomForIndices(MUINT32 uiLast) const {
    constexpr MUINT32 kIndexStreams[3] = {kSwPrimitiveIndices, kSwStageIndicesB, kSwStageIndices};
    for (MUINT32 uiStream : kIndexStreams) {
        if (m_oMaker.Fits(uiStream, uiLast)) continue;
        SwVertexStream& s = m_roStreams[uiStream];
        const MUINT64 ullWanted = 2 * (static_cast<MUINT64>(uiLast) + 1) * s.stride;
        if (ullWanted > 0xFFFF0000u || !s.Grow(static_cast<MUINT32>(ullWanted)) || !m_oMaker.Fits(uiStream, uiLast))
            return false;
    }
    return true;
}

void SwUserClipper::CopyTriangle(MUINT32 uiTo, MUINT32 uiFrom) const {
    for (MUINT32 k = 0; k < 3; ++k) {
        Index(uiTo + k) = Index(uiFrom + k);
        Edge(uiTo + k) = Edge(uiFrom + k);
        Facing(uiTo + k) = Facing(uiFrom + k);
    }
}

bool SwUserClipper::ClipTriangle(const GLVec4& oPlane, MUINT32 p, SwStageRange& r) {
    MUINT32 v[3];
    GLfloat d[3];
    bool in[3];
    MUINT16 e[3];
    for (MUINT32 k = 0; k < 3; ++k) {
        v[k] = Index(p + k);
        e[k] = Edge(p + k);
        d[k] = KnownDistance(oPlane, v[k]);
        in[k] = !SignSet(d[k]);
    }
    if (in[0] && in[1] && in[2]) return false;
    if (!in[0] && !in[1] && !in[2]) return true;

    // The clipped polygon L and, per vertex, the flag of the edge leaving it:
    // the flag of the triangle's edge while it runs along that edge, 0 along
    // the plane. Every inside vertex is put once, at the start of its edge.
    MUINT32 L[4], n = 0;
    MUINT16 f[4];
    for (MUINT32 k = 0; k < 3; ++k) {
        const MUINT32 kn = (k + 1) % 3;
        const MUINT32 a = v[k], b = v[kn];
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
                x = m_oMaker.InterpolateEye(a, b, -dA / den);
                if (x == SwClipper::kNoVertex) return true;
            }
        }
        if (in[k]) {
            if (in[kn]) {
                L[n] = a, f[n++] = e[k];
            } else if (x == a) {
                L[n] = a, f[n++] = 0;  // the edge leaves A along the plane
            } else {
                L[n] = a, f[n++] = e[k];
                L[n] = x, f[n++] = 0;
            }
        } else if (in[kn] && x != b) {
            L[n] = x, f[n++] = e[k];  // from the crossing on along edge k
        }
    }
    if (n < 3) return true;

    if (n == 3) {
        // Only vertex 2 inside: the triangle starts at the last crossing.
        const MUINT32 s = (in[2] && !in[0] && !in[1]) ? 2 : 0;
        for (MUINT32 k = 0; k < 3; ++k) {
            Index(p + k) = static_cast<MUINT16>(L[(s + k) % 3]);
            Edge(p + k) = f[(s + k) % 3];
        }
        return false;
    }
    // A quadrilateral: (L0, L1, L2) in place, (L0, L2, L3) appended. Full
    // index streams grow (twice their size) so that the second half is kept;
    // where memory is out, the triangle is dropped whole.
    const MUINT16 usFacing = Facing(p);
    const MUINT32 q = m_ruiIndexCount;
    if (!RoomForIndices(q + 2)) return true;
    const MUINT16 ausHalf[3] = {f[0], f[1], 0};
    for (MUINT32 k = 0; k < 3; ++k) {
        Index(p + k) = static_cast<MUINT16>(L[k]);
        Edge(p + k) = ausHalf[k];
    }
    const MUINT32 auiSecond[3] = {L[0], L[2], L[3]};
    const MUINT16 ausSecond[3] = {0, f[2], f[3]};
    for (MUINT32 k = 0; k < 3; ++k) {
        Index(q + k) = static_cast<MUINT16>(auiSecond[k]);
        Edge(q + k) = ausSecond[k];
        Facing(q + k) = usFacing;
    }
    if (r.appendedCount == 0) r.appendedFirst = q;
    r.appendedCount += 3;
    m_ruiIndexCount = q + 3;
    return false;
}

void SwUserClipper::ClipTriangles(const GLVec4& oPlane, SwStageRange& r) {
    // Each vertex of a strip or fan is a corner of up to three triangles:
    // its distance is taken once here (the vertices the cuts make get theirs
    // when a triangle asks).
    m_uiKnown = m_ruiVertexCount < m_uiDistanceRoom ? m_ruiVertexCount : m_uiDistanceRoom;
    for (MUINT32 v = 0; v < m_uiKnown; ++v) m_pfDistances[v] = Distance(oPlane, v);
    // The triangles appended by earlier planes; those this plane appends lie inside it.
    MUINT32 uiOld = r.appendedCount;
    for (MUINT32 i = r.first; i < r.first + r.count;) {
        if (ClipTriangle(oPlane, i, r)) {
            CopyTriangle(i, r.first + r.count - 3);
            r.count -= 3;
        } else {
            i += 3;
        }
    }
    for (MUINT32 j = 0; j < uiOld;) {
        const MUINT32 p = r.appendedFirst + j;
        if (!ClipTriangle(oPlane, p, r)) {
            j += 3;
            continue;
        }
        // Dropped: the last appended triangle takes its place.
        const MUINT32 uiLast = r.appendedFirst + r.appendedCount - 3;
        CopyTriangle(p, uiLast);
        r.appendedCount -= 3;
        m_ruiIndexCount -= 3;
        if (uiLast < r.appendedFirst + uiOld)
            uiOld -= 3;  // an earlier plane's triangle, tested next
        else
            j += 3;  // one this plane appended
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
