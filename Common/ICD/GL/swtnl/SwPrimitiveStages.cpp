/*
 * Turns the vertices of a glBegin/glEnd primitive into batch contents: stored vertices plus 16-bit
 * indices, edge flags and facing for the points, segments and triangles that pass the user planes,
 * culling and reject codes. Select picks the stage for mode and shade model and calls its Begin,
 * which copies matrices, planes and cull state; Vertex then runs once per vertex, and End clears
 * leftovers or closes the figure. Vertices, index count and budget live in the path and are
 * reached through Batch, while the stage keeps the running primitive. When the budget runs short a
 * stage flushes, and connected primitives carry their shared vertices across in save slots.
 */
#include "Common/ICD/GL/swtnl/SwPrimitiveStages.h"

#include <cmath>
#include <cstring>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/State/RasterState.h"
#include "Common/ICD/GL/State/TransformState.h"
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"

namespace {

// Looks at the sign bit itself and not at f < 0, so -0.0 counts as set. A vertex whose plane
// product is +0.0 is therefore inside, and one at -0.0 outside.
bool SignSet(GLfloat f) {
    MUINT32 u;
    std::memcpy(&u, &f, sizeof u);
    return (u & 0x80000000u) != 0;
}

// The set bits of a plane mask (eight bits at most), in registers: the builtin is a
// library call on this target.
MUINT32 PlaneCount(MUINT32 m) {
    // Adds neighbouring bits in pairs, then the pairs, then the two halves. For m = 0x3F the steps
    // give 0x2A, then 0x24, and at last 0x26 & 0x0F = 6.
    m = m - ((m >> 1) & 0x55u);
    m = (m & 0x33u) + ((m >> 2) & 0x33u);
    return (m + (m >> 4)) & 0x0Fu;
}

// The batch as the stages write it: stored vertices through the path's
// store operations, the lists by index position.
class Batch {
public:
    // Holds references only, so making a new Batch in each call costs no state: the counts,
    // streams and budget stay in the path.
    explicit Batch(SoftwareVertexPath& p) : m_p(p), m_s(*p.Streams()) {}

    MUINT32 N() const { return m_p.storedVertices; }
    // A signed reference into the path's budget. Stages compare it with an estimate before they
    // store and lower it directly after they emit.
    MINT32& Capacity() { return m_p.indexBudget; }
    void Add(const GLVec4& v) {
        m_p.AddVertex(v.x, v.y, v.z, v.w);
        ++m_p.storedVertices;
    }
    // Takes back the last k stored vertices. The index lists are left alone, so only vertices that
    // no emitted primitive names may be removed.
    void Remove(MUINT32 k) {
        m_p.RewindStreams(k);
        m_p.storedVertices -= k;
    }
    // Appends a copy of vertex i and returns the copy's index, which is the count before the
    // increment.
    MUINT32 Copy(MUINT32 i) {
        m_p.DuplicateVertex(i);
        return m_p.storedVertices++;
    }
    // The slots carry vertices over a flush: Save comes before Flush, Restore after it. The index
    // Restore returns replaces the old one, which belonged to the batch that was flushed.
    void Save(MUINT32 uiSlot, MUINT32 i) { m_p.SaveVertex(uiSlot, i); }
    MUINT32 Restore(MUINT32 uiSlot) {
        m_p.RestoreVertex(uiSlot);
        return m_p.storedVertices++;
    }
    void Flush() { m_p.FlushStage(); }

    GLVec4 Position(MUINT32 v) const { return GLVec4::Load(At<GLfloat>(kSwPosition, v)); }
    MUINT16 Edge(MUINT32 v) const { return *At<MUINT16>(kSwEdgeFlag, v); }

    void Point(MUINT32 a) {
        const MUINT32 v[1] = {a};
        const MUINT16 e[1] = {1};
        Put(v, e, 0);
    }
    void Segment(MUINT32 a, MUINT32 b) {
        const MUINT32 v[2] = {a, b};
        const MUINT16 e[2] = {1, 1};
        Put(v, e, 0);
    }
    void Triangle(MUINT32 a, MUINT32 b, MUINT32 c, MUINT16 e0, MUINT16 e1, MUINT16 e2, MUINT16 usBack) {
        const MUINT32 v[3] = {a, b, c};
        const MUINT16 e[3] = {e0, e1, e2};
        Put(v, e, usBack);
    }
    // q is a position in the index list, not a vertex number. The reference lets a stage correct
    // an edge flag after its triangle was written.
    MUINT16& EdgeEntry(MUINT32 q) const { return *At<MUINT16>(kSwStageIndicesB, q); }

    // Colour sources: one entry per stored vertex, in store order.
    MUINT32 Entries() const {
        // The byte distance divided by the stride. Entries are appended in store order without
        // gaps, so a vertex has one exactly when its index is below this count.
        const SwVertexStream& s = m_s[kSwStageIndicesC];
        return static_cast<MUINT32>((s.cursor - s.first) / s.stride);
    }
    bool HasEntry(MUINT32 v) const { return v < Entries(); }
    // Entries naming uiSource for every stored vertex below uiEnd that has none.
    void FillEntries(MUINT32 uiEnd, MUINT32 uiSource) {
        // Existing entries stay as they are, so the first primitive to colour a vertex fixes its
        // source. For a first flat triangle 0, 1, 2 the call FillEntries(3, 2) writes 2, 2, 2. A
        // vertex needed again with another colour has to be copied first.
        SwVertexStream& s = m_s[kSwStageIndicesC];
        for (MUINT32 v = Entries(); v < uiEnd; ++v) {
            const MUINT16 us = static_cast<MUINT16>(uiSource);
            std::memcpy(s.cursor, &us, 2);
            s.cursor += s.stride;
        }
    }

private:
    template <class T>
    T* At(MUINT32 uiStream, MUINT32 i) const {
        const SwVertexStream& s = m_s[uiStream];
        return reinterpret_cast<T*>(s.first + static_cast<size_t>(i) * s.stride);
    }
    // The N entries of a primitive at the end of the three index lists
    // (vertex, edge flag, facing), whose cursors then lie past them. Each
    // list's place is worked out once, not once per entry.
    template <MUINT32 N>
    void Put(const MUINT32 (&v)[N], const MUINT16 (&e)[N], MUINT16 usBack) {
        // The places come from indexCount and not from the cursors, and all three lists advance by
        // N together, so entry q describes the same corner in each. Vertex numbers are narrowed to
        // 16 bits below, so an index above 65535 would not survive.
        const MUINT32 q = m_p.indexCount;
        SwVertexStream& oIndices = m_s[kSwPrimitiveIndices];
        SwVertexStream& oEdges = m_s[kSwStageIndicesB];
        SwVertexStream& oFacing = m_s[kSwStageIndices];
        MUINT8* pucIndex = oIndices.first + static_cast<size_t>(q) * oIndices.stride;
        MUINT8* pucEdge = oEdges.first + static_cast<size_t>(q) * oEdges.stride;
        MUINT8* pucFacing = oFacing.first + static_cast<size_t>(q) * oFacing.stride;
        for (MUINT32 k = 0; k < N; ++k) {
            *reinterpret_cast<MUINT16*>(pucIndex) = static_cast<MUINT16>(v[k]);
            *reinterpret_cast<MUINT16*>(pucEdge) = e[k];
            *reinterpret_cast<MUINT16*>(pucFacing) = usBack;
            pucIndex += oIndices.stride;
            pucEdge += oEdges.stride;
            pucFacing += oFacing.stride;
        }
        m_p.indexCount = q + N;
        oIndices.cursor = pucIndex;
        oEdges.cursor = pucEdge;
        oFacing.cursor = pucFacing;
    }

    SoftwareVertexPath& m_p;
    SwVertexStreamSet& m_s;
};

}  // namespace

// ---- Base ----------------------------------------------------------------------------

SwPrimitiveStage::SwPrimitiveStage() {
    modelview.SetIdentity();
    projection.SetIdentity();
    objectToClip.SetIdentity();
    clipToObject.SetIdentity();
    guardBand.SetZero();
    for (GLVec4& v : userPlanes) v = {0, 0, 0, 1};
}

void SwPrimitiveStage::Begin(SoftwareVertexPath& p) {
    GLApiExec& x = *p.Exec();
    TransformState& t = x.Transform();
    modelview = *t.m_oModelView.Top();
    projection = *t.m_oProjection.Top();
    objectToClip = GLMatrix4::Multiply(modelview, projection);
    // The inverse of a product is the product of the inverses in reverse order, so this leads from
    // clip space back to object space.
    clipToObject = GLMatrix4::Multiply(GLMatrix4::Invert(projection), GLMatrix4::Invert(modelview));
    userPlaneCount = 0;
    // Enabled planes are packed to the front: with GL planes 1 and 4 enabled they become entries 0
    // and 1 and the count is 2. Later loops need no enable test, but entry k is not GL plane k.
    for (MUINT32 i = 0; i < kClipPlanes; ++i)
        if (t.clipPlaneEnabled[i]) userPlanes[userPlaneCount++] = GLVec4::Load(t.clipPlanes[i]);
    userPlaneSet.Load(userPlanes, userPlaneCount);
    const PolygonRecord& r = x.Polygon();
    const bool bCw = r.frontFace == glenum::CW, bCcw = r.frontFace == glenum::CCW;
    // GL names the culled faces by front and back, the triangle tests by winding, so the mapping
    // is done once here. With counter-clockwise front faces, GL_BACK sets cullClockwise alone.
    if (!r.cullFaceEnabled) {
        cullClockwise = cullCounterClockwise = 0;
    } else if (r.cullFaceMode == glenum::BACK) {
        cullClockwise = bCcw;
        cullCounterClockwise = bCw;
    } else if (r.cullFaceMode == glenum::FRONT) {
        cullClockwise = bCw;
        cullCounterClockwise = bCcw;
    } else if (r.cullFaceMode == glenum::FRONT_AND_BACK) {
        cullClockwise = cullCounterClockwise = 1;
    }
    cullEnabled = r.cullFaceEnabled;
    frontFaceClockwise = bCw;
    twoSidedLighting = x.Lighting().twoSide;
    guardBand = {p.viewport.clipX, p.viewport.clipY, p.viewport.one};
}

// Compares with -w and w themselves and gives each axis two bits from 0x04 up. The position (2, 0,
// -3, 1) gives 0x08 for x and 0x40 for z, together 0x48. With a negative w at least one comparison
// per axis holds, so a point behind the eye gets a nonzero code too.
SwRejectCode SwPrimitiveStage::ComputePointRejectCode(const GLVec4& c) {
    const GLfloat afCoord[3] = {c.x, c.y, c.z};
    SwRejectCode code = 0;
    for (int k = 0; k < 3; ++k) {
        if (afCoord[k] < -c.w) code |= static_cast<SwRejectCode>(0x04 << (2 * k));
        if (afCoord[k] > c.w) code |= static_cast<SwRejectCode>(0x08 << (2 * k));
    }
    return code;
}

namespace {
SwPrimitiveStage::Corner Projected(const GLVec4& c) {
    // The sign of 1/w is kept beside the divided x and y, because dividing by a negative w mirrors
    // the vertex and the winding test has to allow for that. The code stays 0 here and is filled
    // in by CornerOf.
    const GLfloat r = 1.0f / c.w;
    return {c.x * r, c.y * r, SignSet(r), 0};
}
}  // namespace

SwPrimitiveStage::Corner SwPrimitiveStage::CornerOf(const GLVec4& c) const {
    Corner o = Projected(c);
    o.code = ComputeRejectCode(c);
    return o;
}

bool SwPrimitiveStage::IsClockwise(const Corner& a, const Corner& b, const Corner& c) {
    // Twice the signed area of the projected triangle: (0,0), (1,0), (0,1) gives 1, which is
    // counter-clockwise. If exactly one corner has a negative w, its mirrored projection reverses
    // the apparent winding, so the comparison is turned round. A zero area counts as clockwise in
    // both cases.
    const GLfloat fA = (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
    const int n = int(a.negative) + int(b.negative) + int(c.negative);
    return n == 1 ? fA >= 0.0f : fA <= 0.0f;
}

bool SwPrimitiveStage::IsClockwise(const GLVec4& c0, const GLVec4& c1, const GLVec4& c2) {
    return IsClockwise(Projected(c0), Projected(c1), Projected(c2));
}

void SwPrimitiveStage::QuadIsClockwise(const GLVec4& c0, const GLVec4& c1, const GLVec4& c2, const GLVec4& c3,
                                       bool* pbFirst, bool* pbSecond) {
    *pbFirst = IsClockwise(c0, c1, c2);
    *pbSecond = IsClockwise(c2, c3, c0);
}

bool SwPrimitiveStage::OutsideSomePlane(const GLVec4* pEyes, MUINT32 n, MUINT32* puiCutting) const {
    MUINT32 uiCutting = 0;
    bool bDropped = false;
    // Drops only when one single plane has all n points outside; points outside different planes
    // may still span a visible part. Planes with some but not all points outside are counted as
    // cutting. The loop stops at the first dropping plane, so the count is complete only when the
    // result is false.
    for (MUINT32 k = 0; k < userPlaneCount && !bDropped; ++k) {
        MUINT32 uiOut = 0;
        for (MUINT32 i = 0; i < n; ++i) uiOut += SignSet(userPlanes[k].Dot(pEyes[i]));
        if (uiOut == n)
            bDropped = true;
        else if (uiOut != 0)
            ++uiCutting;
    }
    if (puiCutting != nullptr) *puiCutting = uiCutting;
    return bDropped;
}

MUINT32 SwPrimitiveStage::OutsideMask(const GLVec4& e) const { return userPlaneSet.OutsideMask(e); }

// ---- Points ----------------------------------------------------------------------------

void SwPointStage::Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    Batch b(p);
    if (b.Capacity() <= 0) b.Flush();
    const GLVec4 P{x, y, z, w};
    // One plane with the point outside is enough, and nothing has been stored yet, so the early
    // returns have no vertex to take back.
    if (userPlaneCount != 0) {
        const GLVec4 e = Eye(P);
        for (MUINT32 k = 0; k < userPlaneCount; ++k)
            if (SignSet(userPlanes[k].Dot(e))) return;
    }
    if (ComputePointRejectCode(Clip(P)) != 0) return;
    const MUINT32 n = b.N();
    // The index is written before the vertex: n is the place that Add gives P next.
    b.Point(n);
    b.Add(P);
    // A point takes its own colour, also when flat polygons become points.
    b.FillEntries(n + 1, n);
    b.Capacity() -= 1;
}

// ---- Lines -----------------------------------------------------------------------------

template <bool Flat>
void SwLineStageOf<Flat>::Begin(SoftwareVertexPath& p) {
    SwPrimitiveStage::Begin(p);
    counter = 0;
}

template <bool Flat>
void SwLineStageOf<Flat>::Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    Batch b(p);
    const GLVec4 P{x, y, z, w};
    // Two for the segment and one for each enabled plane, charged in full whether or not a plane
    // cuts it: 5 with three planes.
    const MINT32 iEstimate = 2 + static_cast<MINT32>(userPlaneCount);
    if (counter == 0) {
        // Space is tested only at the first vertex of a pair, so no flush can come between the two
        // ends of a segment.
        if (b.Capacity() < iEstimate) b.Flush();
        b.Add(P);
        counter = 1;
        return;
    }
    counter = 0;
    const GLVec4 A = b.Position(b.N() - 1);
    if (userPlaneCount != 0) {
        const GLVec4 aEyes[2] = {Eye(A), Eye(P)};
        // P is not stored until the segment has passed its tests, so dropping it takes back A
        // alone.
        if (OutsideSomePlane(aEyes, 2)) return b.Remove(1);
    }
    if (ComputeRejectCode(Clip(A)) & ComputeRejectCode(Clip(P))) return b.Remove(1);
    const MUINT32 n = b.N();
    b.Segment(n - 1, n);
    b.Add(P);
    if constexpr (Flat) b.FillEntries(n + 1, n);
    b.Capacity() -= iEstimate;
}

// ---- Line strips and loops ---------------------------------------------------------------

template <bool Flat, bool Loop>
void SwLineStripStageOf<Flat, Loop>::Begin(SoftwareVertexPath& p) {
    SwPrimitiveStage::Begin(p);
    counter = 0;
    // first holds until a segment is emitted. pending says that the last stored vertex belongs to
    // no segment yet, and startMoved that index 0 no longer holds the loop's first vertex.
    first = 1;
    pending = 1;
    startMoved = 0;
}

template <bool Flat, bool Loop>
void SwLineStripStageOf<Flat, Loop>::Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    Batch b(p);
    const GLVec4 P{x, y, z, w};
    const MINT32 iEstimate = 2 + static_cast<MINT32>(userPlaneCount);
    if (counter++ == 0) {
        b.Add(P);
        if constexpr (Loop) b.Save(0, b.N() - 1);  // the loop closes back to it
        if (userPlaneCount != 0) previousEye = Eye(P);
        previousClip = Clip(P);
        return;
    }
    if (b.Capacity() < iEstimate) {
        // The last vertex starts the next segment: carried into the next batch.
        const MUINT32 uiSlot = Loop ? 1 : 0;
        // A loop keeps its first vertex in slot 0 until End, so its carried vertex has to use slot
        // 1.
        b.Save(uiSlot, b.N() - 1);
        if constexpr (Loop) startMoved = 1;
        b.Flush();
        b.Restore(uiSlot);
    }
    // P takes over as the start of the next segment. The vertex before it may leave only while
    // pending is set; otherwise it ends an emitted segment whose indices still name it.
    auto drop = [&] {
        if (pending) {
            b.Remove(1);
            // Before the first segment that vertex may be the loop's
            // first, which the closing segment then takes from its copy.
            if constexpr (Loop)
                if (first) startMoved = 1;
        }
        b.Add(P);
        pending = 1;
    };
    if (userPlaneCount != 0) {
        const GLVec4 aEyes[2] = {previousEye, Eye(P)};
        // The cached positions move on to P even when the segment is dropped, because the next
        // segment starts at P in either case.
        previousEye = aEyes[1];
        if (OutsideSomePlane(aEyes, 2)) {
            previousClip = Clip(P);
            return drop();
        }
    }
    const GLVec4 oOld = previousClip;
    previousClip = Clip(P);
    if (ComputeRejectCode(oOld) & ComputeRejectCode(previousClip)) return drop();
    MUINT32 a = b.N() - 1;
    if constexpr (Flat) {
        // A vertex that a segment of this batch took already keeps that colour: copied.
        if (b.HasEntry(a)) a = b.Copy(a);
    }
    // In a flat strip the first segment is 0-1 with colour entries 1, 1. The next one finds an
    // entry for vertex 1, copies it to 2 and stores P as 3, giving segment 2-3 with entries 3, 3.
    const MUINT32 n = b.N();
    b.Segment(a, n);
    b.Add(P);
    if constexpr (Flat) b.FillEntries(n + 1, n);
    b.Capacity() -= iEstimate;
    first = 0;
    pending = 0;
}

template <bool Flat, bool Loop>
void SwLineStripStageOf<Flat, Loop>::End(SoftwareVertexPath& p) {
    Batch b(p);
    if constexpr (!Loop) {
        // The last vertex goes if the segment leading to it was dropped, as nothing names it.
        if (pending && !first) b.Remove(1);
        return;
    }
    // A single vertex has nothing to close; a loop whose other segments
    // were all dropped still closes from its last vertex to its first.
    if (counter < 2) return;
    MUINT32 a = b.N() - 1;
    // The closing segment needs two indices. After a flush the last vertex comes back from slot 1,
    // and the loop's first vertex is no longer in the batch, so startMoved forces its copy in as
    // well.
    if (b.Capacity() < 2) {
        b.Save(1, a);
        b.Flush();
        a = b.Restore(1);
        startMoved = 1;
    } else if (Flat && b.HasEntry(a)) {
        a = b.Copy(a);
    }
    MUINT32 uiFirst = 0;
    // A flat loop takes a new copy of the first vertex every time: the closing segment has that
    // vertex's colour, while the stored original may already have an entry naming another source.
    if (Flat || startMoved) uiFirst = b.Restore(0);
    b.Segment(a, uiFirst);
    if constexpr (Flat) b.FillEntries(b.N(), uiFirst);
    if constexpr (Flat) b.Capacity() -= 2;
}

// ---- Triangles -------------------------------------------------------------------------

template <bool Flat>
void SwTriangleStageOf<Flat>::Begin(SoftwareVertexPath& p) {
    SwPrimitiveStage::Begin(p);
    counter = 0;
}

template <bool Flat>
void SwTriangleStageOf<Flat>::Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    Batch b(p);
    const GLVec4 P{x, y, z, w};
    if (counter < 2) {
        // The test asks for the worst case, a cut by every enabled plane, but only the planes that
        // really cut are charged at the end. With two planes it wants room for 7, and a triangle
        // cut by one of them uses 5. Testing at the first vertex alone keeps the triangle within
        // one batch.
        if (counter == 0 && b.Capacity() < 3 + 2 * static_cast<MINT32>(userPlaneCount)) b.Flush();
        b.Add(P);
        ++counter;
        return;
    }
    counter = 0;
    const MUINT32 n = b.N();
    const GLVec4 A = b.Position(n - 2), B = b.Position(n - 1);
    MUINT32 uiCutting = 0;
    if (userPlaneCount != 0) {
        const GLVec4 aEyes[3] = {Eye(A), Eye(B), Eye(P)};
        if (OutsideSomePlane(aEyes, 3, &uiCutting)) return b.Remove(2);
    }
    const GLVec4 ca = Clip(A), cb = Clip(B), cc = Clip(P);
    const bool k = IsClockwise(ca, cb, cc);
    if (Culled(k)) return b.Remove(2);
    if (ComputeRejectCode(ca) & ComputeRejectCode(cb) & ComputeRejectCode(cc)) return b.Remove(2);
    b.Add(P);
    // P's edge flag is read back from its stored place, so this has to follow Add.
    b.Triangle(n - 2, n - 1, n, b.Edge(n - 2), b.Edge(n - 1), b.Edge(n), BackFace(k));
    if constexpr (Flat) b.FillEntries(n + 1, n);
    b.Capacity() -= 3 + 2 * static_cast<MINT32>(uiCutting);
}

// ---- Triangle strips -----------------------------------------------------------------------

template <bool Flat>
void SwTriangleStripStageOf<Flat>::Begin(SoftwareVertexPath& p) {
    SwPrimitiveStage::Begin(p);
    counter = 0;
    first = 1;
    parity = 0;
    // idle counts the newest stored vertices that no triangle uses. It starts at 2 because the
    // first pair is stored before any triangle can be.
    idle = 2;
    outside[0] = outside[1] = 0;
}

template <bool Flat>
void SwTriangleStripStageOf<Flat>::Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    Batch b(p);
    const GLVec4 P{x, y, z, w};
    if (counter < 2) {
        if (userPlaneCount != 0) outside[counter] = OutsideMask(Eye(P));
        corner[counter] = CornerOf(Clip(P));
        b.Add(P);
        pair[counter++] = b.N() - 1;
        return;
    }
    // The capacity is signed and flushes before an estimate (3, and 2 per
    // plane the triangle may cut) that does not fit.
    if (b.Capacity() < 3 + 2 * static_cast<MINT32>(userPlaneCount)) {
        // The two previous vertices go on into the next batch.
        b.Save(0, pair[0]);
        b.Save(1, pair[1]);
        b.Flush();
        pair[0] = b.Restore(0);
        pair[1] = b.Restore(1);
    }
    // The new vertex replaces the oldest cached one (slot parity).
    const MUINT32 uiOldOutside = outside[parity];
    // Taken out before the slot is overwritten, since the present triangle still needs the oldest
    // corner.
    const Corner oOld = corner[parity];
    if (userPlaneCount != 0) outside[parity] = OutsideMask(Eye(P));
    corner[parity] = CornerOf(Clip(P));
    // Dropped when outside one plane; else the planes it crosses.
    const MUINT32 uiAny = uiOldOutside | outside[0] | outside[1];
    bool bDrop = (uiOldOutside & outside[0] & outside[1]) != 0;
    const MUINT32 uiCutting = bDrop ? 0 : PlaneCount(uiAny);
    bool k = false;
    if (!bDrop) {
        // Slot order gives the strip's alternating winding by itself. For v0, v1, v2 the slots
        // yield (v0, v1, v2). For the next triangle they yield (v1, v3, v2), which turns the same
        // way as (v2, v1, v3), the order emitted below when parity is 1.
        k = IsClockwise(oOld, corner[1], corner[0]);
        bDrop = Culled(k) || (oOld.code & corner[1].code & corner[0].code) != 0;
    }
    if (bDrop) {
        if (idle < 2) {
            b.Add(P);
            ++idle;
        } else {
            // The oldest idle vertex leaves the batch.
            const MUINT32 n = b.N();
            // With n = 5 the idle vertices are 3 and 4. Removing both leaves 3 stored, the copy
            // then brings vertex 4 down to place 3, and P follows at 4. The copy reads from beyond
            // the rewound end, so it must come before anything else is stored there.
            b.Remove(2);
            b.Copy(n - 1);
            b.Add(P);
            ++idle;
        }
        pair[0] = b.N() - 2;
        pair[1] = b.N() - 1;
    } else {
        MUINT32 uiOlder = pair[0], uiNewer = pair[1];
        if constexpr (Flat) {
            if (b.HasEntry(uiOlder)) uiOlder = b.Copy(uiOlder);
            if (b.HasEntry(uiNewer)) uiNewer = b.Copy(uiNewer);
        }
        const MUINT32 n = b.N();
        b.Add(P);
        // The edge between the two older vertices was already flagged by the preceding triangle if
        // that one was emitted. It is flagged here only when no such triangle drew it, so that
        // outlines do not get it twice.
        const MUINT16 usFirst = (first || idle != 0) ? 1 : 0;
        if (parity == 0)
            b.Triangle(uiOlder, uiNewer, n, usFirst, 1, 1, BackFace(k));
        else
            b.Triangle(uiNewer, uiOlder, n, usFirst, 1, 1, BackFace(k));
        if constexpr (Flat) b.FillEntries(n + 1, n);
        b.Capacity() -= 3 + 2 * static_cast<MINT32>(uiCutting);
        idle = 0;
        pair[0] = uiNewer;
        pair[1] = n;
    }
    first = 0;
    parity = 1 - parity;
}

template <bool Flat>
void SwTriangleStripStageOf<Flat>::End(SoftwareVertexPath& p) {
    // idle keeps growing through a long run of dropped triangles, but no more than two unused
    // vertices are kept in the batch, hence the limit.
    if (!first) Batch(p).Remove(idle < 2 ? idle : 2);
}

// ---- Triangle fans and polygons ------------------------------------------------------------

template <bool Flat, bool Polygon>
void SwFanStageOf<Flat, Polygon>::Begin(SoftwareVertexPath& p) {
    SwPrimitiveStage::Begin(p);
    counter = 0;
    first = 1;
    pending = 1;
    // The index-list position of the newest triangle in this batch, or -1 when there is none whose
    // closing edge could still be set.
    lastTriangle = -1;
}

template <bool Flat, bool Polygon>
void SwFanStageOf<Flat, Polygon>::Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    Batch b(p);
    const GLVec4 P{x, y, z, w};
    if (counter < 2) {
        const GLVec4 e = userPlaneCount != 0 ? Eye(P) : GLVec4{0, 0, 0, 1};
        b.Add(P);
        (counter == 0 ? eye0 : eyePrevious) = e;
        (counter == 0 ? clip0 : clipPrevious) = Clip(P);
        (counter == 0 ? edge0 : edgePrevious) = b.Edge(b.N() - 1);
        ++counter;
        return;
    }
    ++counter;
    if (b.Capacity() < 3 + 2 * static_cast<MINT32>(userPlaneCount)) {
        // Vertex 0 and the previous vertex go on into the next batch.
        b.Save(0, 0);
        b.Save(1, b.N() - 1);
        if constexpr (Polygon) {
            if (p.indexCount != 0) b.EdgeEntry(p.indexCount - 1) = 0;
            // A flat polygon has the colour of vertex 0 throughout, and the entries have to be
            // there before the batch is flushed.
            if constexpr (Flat) b.FillEntries(b.N(), 0);
        }
        b.Flush();
        // The centre is restored first because the triangles below take it from index 0.
        b.Restore(0);
        b.Restore(1);
        lastTriangle = -1;
    }
    const GLVec4 ePrevious = eyePrevious, cPrevious = clipPrevious;
    if (userPlaneCount != 0) eyePrevious = Eye(P);
    clipPrevious = Clip(P);
    MUINT32 uiCutting = 0;
    bool bDrop = false, k = false;
    if (userPlaneCount != 0) {
        const GLVec4 aEyes[3] = {eye0, ePrevious, eyePrevious};
        bDrop = OutsideSomePlane(aEyes, 3, &uiCutting);
    }
    if (!bDrop) {
        k = IsClockwise(clip0, cPrevious, clipPrevious);
        bDrop = Culled(k) ||
                (ComputeRejectCode(clip0) & ComputeRejectCode(cPrevious) & ComputeRejectCode(clipPrevious)) != 0;
    }
    if (bDrop) {
        // An unused previous vertex makes room for P; one that a triangle names stays.
        if (pending) b.Remove(1);
        b.Add(P);
        pending = 1;
        if constexpr (Polygon) edgePrevious = b.Edge(b.N() - 1);
    } else {
        MUINT32 a = 0, c = b.N() - 1;
        if constexpr (Flat) {
            // Vertices earlier triangles took keep their colour: the triangle uses copies.
            const bool bCopy0 = Polygon ? !first : b.HasEntry(0);
            const bool bCopyPrevious = Polygon ? (!first && !pending) : b.HasEntry(c);
            if (bCopy0) a = b.Copy(0);
            if (bCopyPrevious) c = b.Copy(c);
        }
        const MUINT32 n = b.N();
        b.Add(P);
        const MUINT16 usNew = b.Edge(n);
        const MUINT32 q = p.indexCount;
        if constexpr (Polygon) {
            // Only outline edges carry a flag. For vertices 0 to 4 the triangles get (e0, e1, 0),
            // (0, e2, 0) and (0, e3, 0); the edges to the centre are inner ones. End puts e4 into
            // the last zero.
            b.Triangle(a, c, n, first ? edge0 : 0, edgePrevious, 0, BackFace(k));
            edgePrevious = usNew;
        } else {
            // The edge from the centre to the previous vertex is shared with the triangle before,
            // so it is flagged only when that triangle was not emitted.
            b.Triangle(a, c, n, (first || pending) ? 1 : 0, 1, 1, BackFace(k));
        }
        if constexpr (Flat && !Polygon) b.FillEntries(n + 1, n);
        lastTriangle = static_cast<MINT32>(q);
        b.Capacity() -= 3 + 2 * static_cast<MINT32>(uiCutting);
        pending = 0;
    }
    first = 0;
}

template <bool Flat, bool Polygon>
void SwFanStageOf<Flat, Polygon>::End(SoftwareVertexPath& p) {
    Batch b(p);
    if (counter < 3) {
        // Fewer than three vertices make no triangle, so whatever was stored is taken back.
        b.Remove(counter);
        return;
    }
    // edgePrevious now holds the flag of the last vertex, and lastTriangle + 2 is the third
    // corner's entry, where the edge to the centre begins.
    if (Polygon && !pending) {
        // The closing edge back to vertex 0.
        if (lastTriangle >= 0) b.EdgeEntry(static_cast<MUINT32>(lastTriangle) + 2) = edgePrevious;
    } else if (pending) {
        b.Remove(1);  // used by no triangle
    }
    if constexpr (Flat && Polygon) b.FillEntries(b.N(), 0);
}

// ---- Quads -----------------------------------------------------------------------------

namespace {

// The tests of a quad (a, b, c, d) split as T1 = (a, b, c) and T2 = (c, d, a)
// in its clip positions and eye positions.
struct QuadResult {
    // skip1 and skip2 leave out one half, drop the whole quad; k1 and k2 are the halves' windings.
    bool drop = false, skip1 = false, skip2 = false, k1 = false, k2 = false;
    MUINT32 estimate = 4;
};

QuadResult TestQuad(const SwPrimitiveStage& s, const GLVec4* pEyes, const GLVec4* pClips, auto culled, auto reject) {
    QuadResult r;
    for (MUINT32 k = 0; k < s.userPlaneCount; ++k) {
        bool abOut[4];
        MUINT32 uiOut = 0;
        for (int i = 0; i < 4; ++i) uiOut += abOut[i] = SignSet(s.userPlanes[k].Dot(pEyes[i]));
        if (uiOut == 4) {
            r.drop = true;
            return r;
        }
        // A plane with one to three corners outside may cut the quad and adds 2 to the estimate,
        // so two such planes make it 8.
        if (uiOut != 0) r.estimate += 2;
        r.skip1 |= abOut[0] && abOut[1] && abOut[2];
        r.skip2 |= abOut[2] && abOut[3] && abOut[0];
    }
    SwPrimitiveStage::QuadIsClockwise(pClips[0], pClips[1], pClips[2], pClips[3], &r.k1, &r.k2);
    r.skip1 |= culled(r.k1);
    r.skip2 |= culled(r.k2);
    // drop covers only a common reason: one plane, culling of both halves, or a shared reject bit.
    // Halves skipped for different reasons leave drop false, so callers have to test skip1 and
    // skip2 themselves.
    if (culled(r.k1) && culled(r.k2)) r.drop = true;
    const SwRejectCode a = reject(pClips[0]), b = reject(pClips[1]), c = reject(pClips[2]), d = reject(pClips[3]);
    if (a & b & c & d) r.drop = true;
    r.skip1 |= (a & b & c) != 0;
    r.skip2 |= (c & d & a) != 0;
    return r;
}

}  // namespace

template <bool Flat>
void SwQuadStageOf<Flat>::Begin(SoftwareVertexPath& p) {
    SwPrimitiveStage::Begin(p);
    counter = 0;
}

template <bool Flat>
void SwQuadStageOf<Flat>::Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    Batch b(p);
    const GLVec4 P{x, y, z, w};
    if (counter == 0 && b.Capacity() < 4 + 2 * static_cast<MINT32>(userPlaneCount)) b.Flush();
    if (counter < 3) {
        b.Add(P);
        ++counter;
        return;
    }
    counter = 0;
    const MUINT32 n = b.N();
    const GLVec4 aPos[4] = {b.Position(n - 3), b.Position(n - 2), b.Position(n - 1), P};
    GLVec4 aEyes[4], aClips[4];
    for (int i = 0; i < 4; ++i) {
        if (userPlaneCount != 0) aEyes[i] = Eye(aPos[i]);
        aClips[i] = Clip(aPos[i]);
    }
    const QuadResult r = TestQuad(
        *this, aEyes, aClips, [this](bool k) { return Culled(k); },
        [this](const GLVec4& c) { return ComputeRejectCode(c); });
    if (r.drop) return b.Remove(3);
    b.Add(P);
    // The third flag of both halves is 0 because that edge is the diagonal, which an outlined quad
    // must not show.
    if (!r.skip1) b.Triangle(n - 3, n - 2, n - 1, b.Edge(n - 3), b.Edge(n - 2), 0, BackFace(r.k1));
    if (!r.skip2) b.Triangle(n - 1, n, n - 3, b.Edge(n - 1), b.Edge(n), 0, BackFace(r.k2));
    if constexpr (Flat) b.FillEntries(n + 1, n);
    b.Capacity() -= static_cast<MINT32>(r.estimate);
}

// ---- Quad strips -----------------------------------------------------------------------

template <bool Flat>
void SwQuadStripStageOf<Flat>::Begin(SoftwareVertexPath& p) {
    SwPrimitiveStage::Begin(p);
    counter = 0;
    first = 1;
    // Counts the quads dropped since the last emitted one. The smooth strip starts at 1 so that
    // its first pair, used by no quad yet, is treated as removable.
    dropped = Flat ? 0 : 1;
}

template <bool Flat>
void SwQuadStripStageOf<Flat>::Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    Batch b(p);
    const GLVec4 P{x, y, z, w};
    if (counter < 2) {
        if (userPlaneCount != 0) eye[counter] = Eye(P);
        clip[counter] = Clip(P);
        b.Add(P);
        ++counter;
        return;
    }
    if (counter % 2 == 0) {
        // The first vertex of a pair: the previous pair goes on into the next batch.
        if (b.Capacity() < 4 + 2 * static_cast<MINT32>(userPlaneCount)) {
            // The flush falls between pairs, when the last two stored vertices are exactly the
            // shared edge of the next quad.
            b.Save(0, b.N() - 2);
            b.Save(1, b.N() - 1);
            b.Flush();
            b.Restore(0);
            b.Restore(1);
        }
        b.Add(P);
        ++counter;
        return;
    }
    ++counter;
    const MUINT32 n = b.N();
    const GLVec4 C = b.Position(n - 1);
    const GLVec4 eC = userPlaneCount != 0 ? Eye(C) : GLVec4{}, eD = userPlaneCount != 0 ? Eye(P) : GLVec4{};
    const GLVec4 cC = Clip(C), cD = Clip(P);
    // The quad (a, b, d, c): T1 = (a, b, d), T2 = (d, c, a).
    const GLVec4 aEyes[4] = {eye[0], eye[1], eD, eC};
    const GLVec4 aClips[4] = {clip[0], clip[1], cD, cC};
    const QuadResult r = TestQuad(
        *this, aEyes, aClips, [this](bool k) { return Culled(k); },
        [this](const GLVec4& c) { return ComputeRejectCode(c); });
    // c and d become the next quad's a and b whether or not this quad is dropped, so the cache
    // moves on before the test.
    eye[0] = eC, eye[1] = eD;
    clip[0] = cC, clip[1] = cD;
    if (r.drop) {
        // In a smooth strip after an emitted quad, a and b are still named by its triangles and
        // have to stay. A flat strip holds them as unused copies, so they can go every time.
        if (Flat || dropped != 0) {
            // a and b serve nobody: c is kept, then d.
            b.Save(0, n - 1);
            b.Remove(3);
            b.Restore(0);
        }
        b.Add(P);
        dropped = Flat ? 1 : dropped + 1;
        first = 0;
        return;
    }
    b.Add(P);
    // The edge a-b was the far edge of the preceding quad and is flagged here only if that quad
    // did not draw it.
    const MUINT16 usStart = (first || dropped != 0) ? 1 : 0;
    if (!r.skip1) b.Triangle(n - 3, n - 2, n, usStart, 1, 0, BackFace(r.k1));
    if constexpr (Flat) {
        b.FillEntries(n + 1, n);
        MUINT32 d = n;
        if (!r.skip1) {
            // With n = 3 the first half is (0, 1, 3), a is copied to 4 and d to 5, and the second
            // half is (5, 2, 4). The copies of c and d at 6 and 7 have no colour entry yet, so the
            // next quad can give them its own colour.
            const MUINT32 a2 = b.Copy(n - 3);
            d = b.Copy(n);
            if (!r.skip2) b.Triangle(d, n - 1, a2, 1, 1, 0, BackFace(r.k2));
            b.FillEntries(d + 1, d);
        } else if (!r.skip2) {
            b.Triangle(n, n - 1, n - 3, 1, 1, 0, BackFace(r.k2));
        }
        // Fresh copies of c and d are the pair of the next quad.
        b.Copy(n - 1);
        b.Copy(d);
    } else if (!r.skip2) {
        b.Triangle(n, n - 1, n - 3, 1, 1, 0, BackFace(r.k2));
    }
    b.Capacity() -= static_cast<MINT32>(r.estimate);
    first = 0;
    dropped = 0;
}

template <bool Flat>
void SwQuadStripStageOf<Flat>::End(SoftwareVertexPath& p) {
    // The remaining pair is unused in a flat strip, where it consists of copies, and in a smooth
    // one after a dropped quad or when no quad came at all. Otherwise the last quad's triangles
    // name it.
    if (Flat || dropped != 0) {
        Batch b(p);
        b.Remove(b.N() < 2 ? b.N() : 2);
    }
}

// The member templates are defined in this source file, so each combination that other sources use
// has to be instantiated here or it will not link.
template class SwLineStageOf<false>;
template class SwLineStageOf<true>;
template class SwLineStripStageOf<false, false>;
template class SwLineStripStageOf<false, true>;
template class SwLineStripStageOf<true, false>;
template class SwLineStripStageOf<true, true>;
template class SwTriangleStageOf<false>;
template class SwTriangleStageOf<true>;
template class SwTriangleStripStageOf<false>;
template class SwTriangleStripStageOf<true>;
template class SwFanStageOf<false, false>;
template class SwFanStageOf<false, true>;
template class SwFanStageOf<true, false>;
template class SwFanStageOf<true, true>;
template class SwQuadStageOf<false>;
template class SwQuadStageOf<true>;
template class SwQuadStripStageOf<false>;
template class SwQuadStripStageOf<true>;

// ---- The set -----------------------------------------------------------------------------

void SwPrimitiveStageSet::Select(SoftwareVertexPath& p, MUINT32 uiMode) {
    if (uiMode > 9) {
        // An invalid mode keeps the selected stage but still restarts it, so current must already
        // point to one.
        current->Begin(p);
        return;
    }
    GLApiExec& x = *p.Exec();
    const bool bFlat = x.Lighting().shadeModel == glenum::FLAT;
    // Indexed by the GL primitive mode, from GL_POINTS = 0 to GL_POLYGON = 9, so the order of both
    // tables is fixed. The point stage appears in both, since a point has its own colour under
    // either shade model.
    SwPrimitiveStage* const apSmooth[10] = {&point,         &line,        &lineLoop, &lineStrip, &triangle,
                                            &triangleStrip, &triangleFan, &quad,     &quadStrip, &polygon};
    SwPrimitiveStage* const apFlat[10] = {&point,         &flatLine,          &flatLineLoop,    &flatLineStrip,
                                          &flatTriangle,  &flatTriangleStrip, &flatTriangleFan, &flatQuad,
                                          &flatQuadStrip, &flatPolygon};
    current = (bFlat ? apFlat : apSmooth)[uiMode];
    if (uiMode >= 4) {
        // Polygons drawn as smooth points wider than 1.5 go through the point stage.
        const PointRecord& r = x.Point();
        const PolygonRecord& g = x.Polygon();
        if (r.smoothEnabled && r.size > 1.5f && p.smoothPointCaps[0] && p.smoothPointCaps[1] &&
            g.frontMode == glenum::POINT && g.backMode == glenum::POINT)
            current = &point;
    }
    current->Begin(p);
}
