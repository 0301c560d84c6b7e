// Clipping against the user clip planes in eye space, before the transform:
// triangle lists (a triangle cut into a quadrilateral becomes two, the
// second appended at the end of the index list), segment lists and points.
// A vertex is inside a plane when the sign bit of its distance
// dot(plane, eye position) is clear.
#pragma once

#include "Common/ICD/GL/swtnl/SwClipper.h"

// The index range a primitive stage works on, and the triangles user
// clipping appended at the end of the index list.
struct SwStageRange {
    MUINT32 first;
    MUINT32 count;
    MUINT32 appendedCount;
    MUINT32 appendedFirst;
};

class SwUserClipper {
public:
    // indexCount is the batch's index-list length, raised by appended
    // triangles. pfDistances, when given, holds room for the distances of
    // uiDistanceRoom vertices: triangles then take each vertex's distance
    // once, not once per corner.
    SwUserClipper(SwVertexStreamSet& roStreams, MUINT32& ruiVertexCount, MUINT32& ruiIndexCount, MUINT32 uiFormatWord,
                  GLfloat* pfDistances = nullptr, MUINT32 uiDistanceRoom = 0)
        : m_roStreams(roStreams),
          m_ruiVertexCount(ruiVertexCount),
          m_ruiIndexCount(ruiIndexCount),
          m_oMaker(roStreams, ruiVertexCount, uiFormatWord, GLVec3{1, 1, 1}),
          m_pfDistances(pfDistances),
          m_uiDistanceRoom(pfDistances != nullptr ? uiDistanceRoom : 0) {}

    // The triangles of the range, then those appended before, against one
    // plane. Parts of an edge of a triangle keep its edge flag; edges on the
    // plane and the diagonal of a split get 0; an end on the plane is taken
    // once. Index streams without room for a split's second half grow; a
    // triangle whose cut needs room the streams cannot get is dropped.
    void ClipTriangles(const GLVec4& oPlane, SwStageRange& r);
    // Segments (index pairs): the outside end moves to the crossing.
    void ClipSegments(const GLVec4& oPlane, SwStageRange& r);
    // Points outside are removed; the last index entry takes their place.
    void ClipPoints(const GLVec4& oPlane, SwStageRange& r);

private:
    template <class T>
    T& At(MUINT32 uiStream, MUINT32 i) const {
        const SwVertexStream& s = m_roStreams[uiStream];
        return *reinterpret_cast<T*>(s.first + static_cast<size_t>(i) * s.stride);
    }
    MUINT16& Index(MUINT32 i) const { return At<MUINT16>(kSwPrimitiveIndices, i); }
    MUINT16& Edge(MUINT32 i) const { return At<MUINT16>(kSwStageIndicesB, i); }
    MUINT16& Facing(MUINT32 i) const { return At<MUINT16>(kSwStageIndices, i); }
    GLfloat Distance(const GLVec4& oPlane, MUINT32 v) const { return oPlane.Dot(At<GLVec4>(kSwWorkA, v)); }
    // The distance of v, taken from those computed for the plane when v has one there.
    GLfloat KnownDistance(const GLVec4& oPlane, MUINT32 v) const {
        return v < m_uiKnown ? m_pfDistances[v] : Distance(oPlane, v);
    }
    void CopyTriangle(MUINT32 uiTo, MUINT32 uiFrom) const;
    // The three index streams hold entry uiLast, grown when they did not.
    bool RoomForIndices(MUINT32 uiLast) const;
    // Clips the triangle at index position p in place (appending its second
    // half when it splits); true when it is to be dropped.
    bool ClipTriangle(const GLVec4& oPlane, MUINT32 p, SwStageRange& r);

    SwVertexStreamSet& m_roStreams;
    MUINT32& m_ruiVertexCount;
    MUINT32& m_ruiIndexCount;
    SwClipper m_oMaker;
    GLfloat* m_pfDistances;
    MUINT32 m_uiDistanceRoom;
    MUINT32 m_uiKnown = 0;  // vertices whose distance to the current plane is in m_pfDistances
};
