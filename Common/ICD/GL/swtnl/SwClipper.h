// Frustum clipping of the software vertex pipeline in biased clip space:
// polygons one plane at a time (near, left, bottom, right, top, far), segments
// likewise, and the vertices made at the crossings, appended to the batch's
// streams after its own vertices with every carried attribute interpolated.
#pragma once

#include "Common/ICD/GL/Vertex/SwVertexStreamSet.h"
#include "Common/ICD/GL/swtnl/SwClip.h"

class SwClipper {
public:
    static constexpr MUINT32 kNoVertex = ~0u;
    // Room of a clip polygon: a triangle gains at most one vertex per plane.
    static constexpr MUINT32 kMaxPolygon = 16;

    // formatWord: bits 8-10 the secondary-colour code (5: carried), bits
    // 16-27 the sizes of texture units 0-3 in 3-bit fields (1-4 present).
    // vertexCount is the batch's, raised by every vertex made here. Without
    // bBackColours the made vertices carry no back colours (for a run in
    // which no primitive reads them).
    SwClipper(SwVertexStreamSet& roStreams, MUINT32& ruiVertexCount, MUINT32 uiFormatWord, const GLVec3& roClipScale,
              bool bBackColours = true);

    // A new vertex a + t (b - a) over the clip position, the colours and the
    // present texture units, with its clip code; kNoVertex (nothing written)
    // when some stream has no room for it.
    MUINT32 Interpolate(MUINT32 a, MUINT32 b, GLfloat t) { return MakeVertex(a, b, t, kSwWorkB); }
    // The same over the eye position (stream 13) instead, without a clip
    // code: the vertices made by the user clip planes, before the transform.
    MUINT32 InterpolateEye(MUINT32 a, MUINT32 b, GLfloat t) { return MakeVertex(a, b, t, kSwWorkA); }

    // Clips the convex polygon of uiCount vertex numbers (list has room for
    // kMaxPolygon) against the view volume; returns the new count, below 3
    // when the polygon vanished. An end on a plane is kept once and makes no
    // new vertex. *pbFull is set when the streams ran out of room (the
    // polygon is then dropped: count 0).
    MUINT32 ClipPolygon(MUINT16* pusList, MUINT32 uiCount, bool* pbFull = nullptr);

    // Clips the segment a-b, the ends kept in their order; false when it
    // lies outside (or the streams ran out of room).
    bool ClipSegment(MUINT16& rusA, MUINT16& rusB);

    SwClipCode CodeOf(MUINT32 v) const { return Code(v); }
    // Stream uiStream has room for element v.
    bool Fits(MUINT32 uiStream, MUINT32 v) const;

private:
    GLVec4& Clip(MUINT32 v) const { return *Element<GLVec4>(kSwWorkB, v); }
    SwClipCode& Code(MUINT32 v) const { return *Element<SwClipCode>(kSwWorkIndices, v); }
    template <class T>
    T* Element(MUINT32 uiStream, MUINT32 v) const {
        const SwVertexStream& s = m_roStreams[uiStream];
        return reinterpret_cast<T*>(s.first + static_cast<size_t>(v) * s.stride);
    }
    MUINT32 MakeVertex(MUINT32 a, MUINT32 b, GLfloat t, MUINT32 uiPositionStream);
    GLfloat ScaleOf(int c) const { return *m_oClipScale.ElementAt(c); }
    MUINT32 ClipPolygonPlane(const MUINT16* pusIn, MUINT32 uiCount, MUINT16* pusOut, int iPlane);

    SwVertexStreamSet& m_roStreams;
    MUINT32& m_ruiVertexCount;
    MUINT32 m_uiFormatWord;
    GLVec3 m_oClipScale;
    // The streams a new vertex carries besides its position, from the
    // format word: those of four components first, then the others with
    // their component counts.
    MUINT8 m_aucCarried[8];
    MUINT8 m_aucComponents[8];
    MUINT8 m_ucCarried = 0;
    MUINT8 m_ucFourComponent = 0;
    // The vertex numbers below which every stream a made vertex writes has
    // room, with the eye or the clip position; worked out at the first
    // vertex made (the vertex streams keep their storage while a clipper
    // works on them).
    MUINT32 Room(MUINT32 uiPositionStream);
    MUINT32 m_auiRoom[2] = {0, 0};
    MUINT8 m_aucRoomKnown[2] = {0, 0};
};

// Before a stage clips and delivers: clip = m x eye (stream 13 into stream 14, which may
// share its storage) and the clip code (stream 20) of vertices 0 to
// uiVertexCount - 1; stream 14's cursor then lies as far as stream 13's
// vertices were written. False (nothing done) when the streams cannot hold
// that many vertices.
bool SwTransformToClip(SwVertexStreamSet& roStreams, MUINT32 uiVertexCount, const GLMatrix4& m,
                       const GLVec3& roClipScale);

// For the render and selection stages: window coordinates (stream 9)
// of the vertices uiFirst to uiFirst + uiCount - 1 from their clip positions.
bool SwWindowTransform(SwVertexStreamSet& roStreams, MUINT32 uiFirst, MUINT32 uiCount, const SwViewportMap& roMap);
