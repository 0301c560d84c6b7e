/*
 * Moves vertices from eye to clip to window space and cuts primitives at the view volume in
 * between. SwTransformToClip must come first, because clipping picks its planes from the stored
 * codes and reads the stored clip positions. Clipping works on vertex numbers: a crossing appends
 * a vertex to the shared streams and raises the batch's count, and the number replaces the end
 * that was cut off. SwWindowTransform then has to cover the appended vertices as well as the
 * original ones.
 */
#include "Common/ICD/GL/swtnl/SwClipper.h"

#include <cstring>

namespace {

// Near, left, bottom, right, top, far: the clip-code bit numbers.
constexpr int kPlaneOrder[6] = {6, 2, 4, 3, 5, 7};

// True for either zero and for denormals, the same test the clip code applies to w.
bool ExponentZero(GLfloat f) {
    MUINT32 u;
    std::memcpy(&u, &f, sizeof u);
    return (u & 0x7F800000u) == 0;
}

GLfloat Coord(const GLVec4& v, int c) { return *v.ElementAt(c); }

}  // namespace

bool SwClipper::Fits(MUINT32 uiStream, MUINT32 v) const {
    const SwVertexStream& s = m_roStreams[uiStream];
    if (s.first == nullptr || s.stride == 0) return false;
    const std::uintptr_t uRoom = reinterpret_cast<std::uintptr_t>(s.limit) - reinterpret_cast<std::uintptr_t>(s.first);
    // Element v must end at or before the limit: with stride 16 and 64 bytes of room, v = 3 fits
    // and v = 4 does not. Widening before the addition keeps v + 1 from wrapping where pointers
    // have 64 bits.
    return (static_cast<std::uintptr_t>(v) + 1) * s.stride <= uRoom;
}

SwClipper::SwClipper(SwVertexStreamSet& roStreams, MUINT32& ruiVertexCount, MUINT32 uiFormatWord,
                     const GLVec3& roClipScale, bool bBackColours)
    : m_roStreams(roStreams),
      m_ruiVertexCount(ruiVertexCount),
      m_uiFormatWord(uiFormatWord),
      m_oClipScale(roClipScale) {
    MUINT8 aucStreams[8], aucComponents[8], ucUsed = 0;
    auto carry = [&](MUINT32 uiStream, MUINT32 uiComponents) {
        aucStreams[ucUsed] = static_cast<MUINT8>(uiStream);
        aucComponents[ucUsed++] = static_cast<MUINT8>(uiComponents);
    };
    carry(kSwFrontColor, 4);
    if (bBackColours) carry(kSwBackColor, 4);
    if (((uiFormatWord >> 8) & 7) == 5) {
        carry(kSwFrontSecondaryColor, 4);
        if (bBackColours) carry(kSwBackSecondaryColor, 4);
    }
    for (MUINT32 u = 0; u < 4; ++u) {
        // Each unit has three bits from bit 16 up: a word of 0x00110000 gives unit 0 one component
        // and unit 1 two. Sizes 0 and 5 to 7 carry nothing.
        const MUINT32 uiSize = (uiFormatWord >> (16 + 3 * u)) & 7;
        if (uiSize >= 1 && uiSize <= 4) carry(kSwTexCoordOut0 + u, uiSize);
    }
    // Each stream is interpolated on its own: their order does not change a value.
    for (MUINT8 i = 0; i < ucUsed; ++i)
        if (aucComponents[i] == 4) {
            m_aucCarried[m_ucCarried] = aucStreams[i];
            m_aucComponents[m_ucCarried++] = 4;
        }
    // Marks where the four-component streams end. MakeVertex handles those below it as whole
    // vectors and loops over components for the rest, so narrow elements are not overrun.
    m_ucFourComponent = m_ucCarried;
    for (MUINT8 i = 0; i < ucUsed; ++i)
        if (aucComponents[i] != 4) {
            m_aucCarried[m_ucCarried] = aucStreams[i];
            m_aucComponents[m_ucCarried++] = aucComponents[i];
        }
}

MUINT32 SwClipper::Room(MUINT32 uiPositionStream) {
    // Slot 1 caches the room for clip positions, slot 0 that for eye positions. They differ
    // because only clip vertices also need space for a code.
    const bool bClip = uiPositionStream == kSwWorkB;
    if (m_aucRoomKnown[bClip]) return m_auiRoom[bClip];
    // Fits(s, v) holds exactly for v below (limit - first) / stride.
    auto room = [&](MUINT32 uiStream) -> MUINT64 {
        const SwVertexStream& s = m_roStreams[uiStream];
        if (s.first == nullptr || s.stride == 0) return 0;
        return (reinterpret_cast<std::uintptr_t>(s.limit) - reinterpret_cast<std::uintptr_t>(s.first)) / s.stride;
    };
    MUINT64 ull = room(uiPositionStream);
    if (bClip && room(kSwWorkIndices) < ull) ull = room(kSwWorkIndices);
    for (MUINT32 i = 0; i < m_ucCarried; ++i)
        if (room(m_aucCarried[i]) < ull) ull = room(m_aucCarried[i]);
    // Saturates instead of truncating, since a cut-off 64-bit room could look far too small.
    m_auiRoom[bClip] = ull < 0xFFFFFFFFu ? static_cast<MUINT32>(ull) : 0xFFFFFFFFu;
    m_aucRoomKnown[bClip] = 1;
    return m_auiRoom[bClip];
}

MUINT32 SwClipper::MakeVertex(MUINT32 a, MUINT32 b, GLfloat t, MUINT32 uiPositionStream) {
    const MUINT32 n = m_ruiVertexCount;
    const bool bClip = uiPositionStream == kSwWorkB;
    // Tested before the first write, so a refused vertex leaves the streams and the count
    // unchanged.
    if (n >= Room(uiPositionStream)) return kNoVertex;

    // The same three roundings per component, four components at once.
    typedef GLfloat Float4 __attribute__((vector_size(16)));
    auto four = [&](MUINT32 uiStream) {
        Float4 fa, fb;
        std::memcpy(&fa, Element<GLfloat>(uiStream, a), sizeof fa);
        std::memcpy(&fb, Element<GLfloat>(uiStream, b), sizeof fb);
        const Float4 fn = fa + t * (fb - fa);
        std::memcpy(Element<GLfloat>(uiStream, n), &fn, sizeof fn);
    };
    four(uiPositionStream);
    for (MUINT32 i = 0; i < m_ucFourComponent; ++i) four(m_aucCarried[i]);
    for (MUINT32 i = m_ucFourComponent; i < m_ucCarried; ++i) {
        const GLfloat* pa = Element<GLfloat>(m_aucCarried[i], a);
        const GLfloat* pb = Element<GLfloat>(m_aucCarried[i], b);
        GLfloat* pn = Element<GLfloat>(m_aucCarried[i], n);
        for (MUINT32 k = 0; k < m_aucComponents[i]; ++k) pn[k] = pa[k] + t * (pb[k] - pa[k]);
    }
    // The code is computed from the position just stored, so this has to follow the interpolation.
    // Later planes test the new vertex by it.
    if (bClip) Code(n) = SwComputeClipCode(Clip(n), m_oClipScale);
    m_ruiVertexCount = n + 1;
    return n;
}

// One plane of the polygon clip. The crossing point of an edge A->B is A
// itself when A lies on the plane (t = 0), B when B does (t = 1), else a new
// vertex; an end taken as the crossing is not taken a second time. Returns
// the output count, or kNoVertex when the streams are full.
MUINT32 SwClipper::ClipPolygonPlane(const MUINT16* pusIn, MUINT32 uiCount, MUINT16* pusOut, int iPlane) {
    const SwClipCode bit = static_cast<SwClipCode>(1u << iPlane);
    // Bits pair up by coordinate, the low plane even and the high plane odd: near is 6 and far 7,
    // both giving c = 2, while right is 3 and gives c = 0.
    const int c = (iPlane >> 1) - 1;
    const bool bHigh = (iPlane & 1) != 0;
    const GLfloat s = ScaleOf(c);
    MUINT32 uiOut = 0;
    // Drops a vertex equal to the one just written, which happens when a crossing falls on an end
    // already kept.
    auto emit = [&](MUINT32 v) {
        if (uiOut == 0 || pusOut[uiOut - 1] != v) pusOut[uiOut++] = static_cast<MUINT16>(v);
    };
    auto crossing = [&](MUINT32 a, MUINT32 b) -> MUINT32 {
        const GLVec4 A = Clip(a), B = Clip(b);
        GLfloat num, den;
        if (bHigh) {
            num = A.w * s - Coord(A, c);
            den = (Coord(B, c) - Coord(A, c)) - (B.w - A.w) * s;
        } else {
            num = -Coord(A, c);
            // The fraction of the way from A to B at which the coordinate reaches 0. From x = -1
            // to x = 3, num = 1 and den = 4, so t = 0.25.
            den = Coord(B, c) - Coord(A, c);
        }
        if (ExponentZero(num)) return a;
        if (den == num) return b;
        return Interpolate(a, b, num / den);
    };
    // The first vertex goes out before the loop, and each edge then adds only its far end. The
    // closing edge skips that end, as it is this vertex again.
    if (!(Code(pusIn[0]) & bit)) emit(pusIn[0]);
    for (MUINT32 i = 0; i < uiCount; ++i) {
        const MUINT32 a = pusIn[i], b = pusIn[(i + 1) % uiCount];
        const bool bInA = !(Code(a) & bit), bInB = !(Code(b) & bit);
        if (bInA && bInB) {
            if (i + 1 < uiCount) emit(b);
            continue;
        }
        if (bInA == bInB) continue;
        const MUINT32 x = crossing(a, b);
        if (x == kNoVertex) return kNoVertex;
        // For an edge coming back inside, the crossing must precede b to keep the winding order.
        emit(x);
        if (!bInA && i + 1 < uiCount) emit(b);
    }
    // The closing edge may have brought the first vertex back.
    while (uiOut > 1 && pusOut[uiOut - 1] == pusOut[0]) --uiOut;
    return uiOut;
}

MUINT32 SwClipper::ClipPolygon(MUINT16* pusList, MUINT32 uiCount, bool* pbFull) {
    if (pbFull != nullptr) *pbFull = false;
    MUINT16 ausWork[kMaxPolygon];
    for (int iPlane : kPlaneOrder) {
        if (uiCount < 3) return uiCount;
        const SwClipCode bit = static_cast<SwClipCode>(1u << iPlane);
        SwClipCode any = 0;
        // Codes are gathered again for each plane, because a vertex made at an earlier plane can
        // lie outside a later one.
        for (MUINT32 i = 0; i < uiCount; ++i) any |= Code(pusList[i]);
        if (!(any & bit)) continue;
        // A convex polygon grows by at most one vertex per plane, so this keeps the output within
        // ausWork and the caller's list.
        if (uiCount + 1 > kMaxPolygon) return 0;
        const MUINT32 uiOut = ClipPolygonPlane(pusList, uiCount, ausWork, iPlane);
        if (uiOut == kNoVertex) {
            if (pbFull != nullptr) *pbFull = true;
            return 0;
        }
        std::memcpy(pusList, ausWork, uiOut * sizeof(MUINT16));
        uiCount = uiOut;
    }
    return uiCount;
}

// The ends are replaced in place as planes are processed, so after a false return they may already
// name made vertices.
bool SwClipper::ClipSegment(MUINT16& rusA, MUINT16& rusB) {
    for (int iPlane : kPlaneOrder) {
        const SwClipCode bit = static_cast<SwClipCode>(1u << iPlane);
        const bool bInA = !(Code(rusA) & bit), bInB = !(Code(rusB) & bit);
        if (bInA && bInB) continue;
        if (!bInA && !bInB) return false;
        const int c = (iPlane >> 1) - 1;
        const GLVec4 A = Clip(rusA), B = Clip(rusB);
        GLfloat num, den;
        if (iPlane & 1) {
            num = A.w - Coord(A, c);
            den = (Coord(B, c) - Coord(A, c)) - (B.w - A.w);
        } else {
            num = -Coord(A, c);
            den = Coord(B, c) - Coord(A, c);
        }
        MUINT32 x = rusA;
        // With A on the plane the crossing is A itself, so no vertex is made and x keeps its
        // number.
        if (!ExponentZero(num)) {
            x = Interpolate(rusA, rusB, num / den);
            if (x == kNoVertex) return false;
        }
        (bInA ? rusB : rusA) = static_cast<MUINT16>(x);
    }
    return true;
}

namespace {
template <class T>
T* StreamElement(SwVertexStreamSet& roStreams, MUINT32 uiStream, MUINT32 v) {
    const SwVertexStream& s = roStreams[uiStream];
    return reinterpret_cast<T*>(s.first + static_cast<size_t>(v) * s.stride);
}
}  // namespace

bool SwTransformToClip(SwVertexStreamSet& roStreams, MUINT32 uiVertexCount, const GLMatrix4& m,
                       const GLVec3& roClipScale) {
    MUINT32 uiCount = 0;
    // Built only for its Fits test; the format word and the local count play no part in that.
    SwClipper oRoom(roStreams, uiCount, 0, roClipScale);
    // Zero vertices skip the check, as uiVertexCount - 1 would wrap. All three streams are tested
    // before anything is written.
    if (uiVertexCount != 0 && !(oRoom.Fits(kSwWorkA, uiVertexCount - 1) && oRoom.Fits(kSwWorkB, uiVertexCount - 1) &&
                                oRoom.Fits(kSwWorkIndices, uiVertexCount - 1)))
        return false;
    // GLMatrix4::TransformPoint in four lanes: lane j adds to +0 the
    // products with column j's elements in its order, so every component
    // has its bits; the code is taken from the register.
    const __m128 c0 = _mm_loadu_ps(m.e), c1 = _mm_loadu_ps(m.e + 4), c2 = _mm_loadu_ps(m.e + 8),
                 c3 = _mm_loadu_ps(m.e + 12);
    const __m128 scale = _mm_setr_ps(roClipScale.x, roClipScale.y, roClipScale.z, 0.0f);
    for (MUINT32 v = 0; v < uiVertexCount; ++v) {
        // All four eye components are loaded before the clip position is stored, which is what
        // lets both streams share storage.
        const GLfloat* pfEye = &StreamElement<GLVec4>(roStreams, kSwWorkA, v)->x;
        const __m128 x = _mm_set1_ps(pfEye[0]), y = _mm_set1_ps(pfEye[1]), z = _mm_set1_ps(pfEye[2]),
                     w = _mm_set1_ps(pfEye[3]);
        __m128 c = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(x, c0));
        c = _mm_add_ps(c, _mm_mul_ps(y, c1));
        c = _mm_add_ps(c, _mm_mul_ps(z, c2));
        c = _mm_add_ps(c, _mm_mul_ps(w, c3));
        _mm_storeu_ps(&StreamElement<GLVec4>(roStreams, kSwWorkB, v)->x, c);
        *StreamElement<SwClipCode>(roStreams, kSwWorkIndices, v) = SwComputeClipCode(c, scale);
    }
    SwVertexStream& oClip = roStreams[kSwWorkB];
    const SwVertexStream& oEye = roStreams[kSwWorkA];
    // Carries over the distance from the base rather than the pointer, as the two streams may have
    // different storage.
    oClip.cursor = oClip.base + (oEye.cursor - oEye.base);
    return true;
}

bool SwWindowTransform(SwVertexStreamSet& roStreams, MUINT32 uiFirst, MUINT32 uiCount, const SwViewportMap& roMap) {
    if (uiCount == 0) return true;
    MUINT32 uiNone = 0;
    SwClipper oRoom(roStreams, uiNone, 0, GLVec3{1, 1, 1});
    const MUINT32 uiLast = uiFirst + uiCount - 1;
    // The first test catches a range whose end wraps past 32 bits, which would otherwise pass Fits
    // with a small number.
    if (uiLast < uiFirst || !oRoom.Fits(kSwWorkB, uiLast) || !oRoom.Fits(kSwWindowPosition, uiLast)) return false;
    for (MUINT32 v = uiFirst; v <= uiLast; ++v)
        *StreamElement<GLVec4>(roStreams, kSwWindowPosition, v) =
            SwWindowCoordinates(*StreamElement<GLVec4>(roStreams, kSwWorkB, v), roMap);
    return true;
}
