// Clipping against the user clip planes in eye space, before the transform:
// triangle lists (a triangle is clipped against all planes at once and the
// polygon left is fanned from its first vertex, the triangles after the first
// appended at the end of the index list), segment lists and points.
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
    static constexpr MUINT32 kMaxPlanes = 6;
    // A triangle gains at most one vertex per plane.
    static constexpr MUINT32 kMaxPolygon = 3 + kMaxPlanes;
    static constexpr MUINT32 kNoCut = ~0u;

    // indexCount is the batch's index-list length, raised by appended
    // triangles. pfDistances, when given, holds room for the distances of
    // uiDistanceRoom vertices: triangles then take each vertex's inside
    // tests once, not once per corner. Without bBackColours the vertices
    // the cuts make carry no back colours.
    SwUserClipper(SwVertexStreamSet& roStreams, MUINT32& ruiVertexCount, MUINT32& ruiIndexCount, MUINT32 uiFormatWord,
                  GLfloat* pfDistances = nullptr, MUINT32 uiDistanceRoom = 0, bool bBackColours = true)
        : m_roStreams(roStreams),
          m_ruiVertexCount(ruiVertexCount),
          m_ruiIndexCount(ruiIndexCount),
          m_oMaker(roStreams, ruiVertexCount, uiFormatWord, GLVec3{1, 1, 1}, bBackColours),
          m_pfDistances(pfDistances),
          m_uiDistanceRoom(pfDistances != nullptr ? uiDistanceRoom : 0) {}

    // The triangles of the range, then those appended before, against the
    // uiPlanes planes (at most kMaxPlanes) at once: a triangle outside one
    // plane is dropped, one that crosses planes is cut by each in turn and
    // the polygon left is fanned from its first vertex. Parts of an edge of a
    // triangle keep its edge flag; edges on a plane and the diagonals of the
    // fan get 0; an end on a plane is taken once. Index streams without room
    // for the fan grow; a triangle whose cut needs room the streams cannot
    // get is dropped.
    void ClipTriangles(const GLVec4* pPlanes, MUINT32 uiPlanes, SwStageRange& r);
    void ClipTriangles(const GLVec4& oPlane, SwStageRange& r) { ClipTriangles(&oPlane, 1, r); }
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
    // Bit i set: v lies outside plane i.
    MUINT32 OutsideMask(MUINT32 v) const;
    MUINT32 KnownOutsideMask(MUINT32 v) const { return v < m_uiKnown ? m_pucOutside[v] : OutsideMask(v); }
    void CopyTriangle(MUINT32 uiTo, MUINT32 uiFrom) const;
    // The three index streams hold entry uiLast, grown when they did not.
    bool RoomForIndices(MUINT32 uiLast);
    // Clips the triangle at index position p in place (appending the rest
    // of its fan); true when it is to be dropped.
    bool ClipTriangle(MUINT32 p, SwStageRange& r);
    // One plane's cut of the polygon pv/pf (n vertices, with the flag of the
    // edge leaving each) into qv/qf; returns the new count, kNoCut when a
    // vertex could not be made.
    MUINT32 CutPolygon(MUINT32 uiPlane, const MUINT32* pv, const MUINT16* pf, MUINT32 n, MUINT32* qv, MUINT16* qf);
    // The crossing of edge a-b (either way) with plane uiPlane: one made for
    // a recent triangle sharing the edge, else a new one at t = -dA / den
    // (divided only then).
    MUINT32 Crossing(MUINT32 uiPlane, MUINT32 a, MUINT32 b, GLfloat fDistanceA, GLfloat fDenominator);

    SwVertexStreamSet& m_roStreams;
    MUINT32& m_ruiVertexCount;
    MUINT32& m_ruiIndexCount;
    SwClipper m_oMaker;
    GLfloat* m_pfDistances;
    MUINT32 m_uiDistanceRoom;
    const GLVec4* m_pPlanes = nullptr;
    MUINT32 m_uiPlanes = 0;
    SwPlaneSet m_oPlaneSet;          // m_pPlanes side by side, for OutsideMask
    MUINT8* m_pucOutside = nullptr;  // the outside masks, in the storage of m_pfDistances
    MUINT32 m_uiKnown = 0;           // vertices whose outside mask is in m_pucOutside
    // The last crossings made: neighbours in a strip or fan share edges.
    // key: the edge's lower and higher vertex numbers (28 bits each) and
    // the plane, one compare per entry.
    struct Made {
        MUINT64 key;
        MUINT32 vertex;
    };
    static constexpr MUINT32 kRecent = 8;
    Made m_aoRecent[kRecent] = {};
    MUINT32 m_uiRecent = 0;  // crossings made, the newest at (m_uiRecent - 1) % kRecent
    MUINT32 m_uiIndexRoom = 0;  // index entries below it fit all three index streams
};
