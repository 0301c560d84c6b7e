// Primitive assembly of the software vertex path: every vertex of a
// glBegin/glEnd primitive passes through one primitive stage, which stores
// it in the batch, groups the vertices into points, segments and triangles,
// drops what lies wholly outside the view volume or a user clip plane and
// what face culling removes, and writes the survivors into the batch's lists
// (indices, edge flags, facing and, under flat shading, colour sources).
// Exact clipping happens later, when the batch is flushed.
#pragma once

#include <cmath>

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/swtnl/GLMatrix4.h"
#include "Common/ICD/GL/swtnl/SwClip.h"

class SoftwareVertexPath;

// Trivial-reject code of one clip-space position: bits 2-7 for x < -gx|w|,
// x > gx|w|, then y and z alike (points: w itself, no guard band).
using SwRejectCode = MUINT8;

class SwPrimitiveStage {
public:
    SwPrimitiveStage();
    virtual ~SwPrimitiveStage() = default;

    // The per-primitive set-up: matrices, packed user planes, cull flags,
    // two-sided lighting and guard band from the state at glBegin.
    virtual void Begin(SoftwareVertexPath& p);
    virtual void End(SoftwareVertexPath&) {}
    virtual void Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) = 0;

    // Inline: every vertex of a strip, fan or line takes it. The three
    // limits band * |w| at once, each coordinate compared with -limit and
    // limit (NaN compares false either way, as a scalar compare does).
    SwRejectCode ComputeRejectCode(const GLVec4& c) const {
        const __m128 w = _mm_set1_ps(std::fabs(c.w));
        const __m128 limit = _mm_mul_ps(_mm_setr_ps(guardBand.x, guardBand.y, guardBand.z, 0.0f), w);
        const __m128 coord = _mm_setr_ps(c.x, c.y, c.z, 0.0f);
        const int iLow = _mm_movemask_ps(_mm_cmplt_ps(coord, _mm_xor_ps(limit, _mm_set1_ps(-0.0f)))) & 7;
        const int iHigh = _mm_movemask_ps(_mm_cmpgt_ps(coord, limit)) & 7;
        // Bit k of a mask to bit 2 + 2k of the code.
        static constexpr SwRejectCode kSpread[8] = {0x00, 0x04, 0x10, 0x14, 0x40, 0x44, 0x50, 0x54};
        return static_cast<SwRejectCode>(kSpread[iLow] | kSpread[iHigh] << 1);
    }
    static SwRejectCode ComputePointRejectCode(const GLVec4& c);
    // Orientation of three clip positions: A >= 0 when exactly one 1/w is
    // negative, else A <= 0; a zero area is clockwise.
    static bool IsClockwise(const GLVec4& c0, const GLVec4& c1, const GLVec4& c2);
    // What the orientation and reject tests take from one clip position,
    // worked out once for a vertex that is a corner of several triangles.
    struct Corner {
        GLfloat X, Y;       // x / w, y / w
        bool negative;      // 1 / w is negative
        SwRejectCode code;  // ComputeRejectCode
    };
    Corner CornerOf(const GLVec4& c) const;
    static bool IsClockwise(const Corner& a, const Corner& b, const Corner& c);
    // Bit k set: eye position e lies outside user plane k.
    MUINT32 OutsideMask(const GLVec4& e) const;
    // Triangles (c0, c1, c2) and (c2, c3, c0).
    static void QuadIsClockwise(const GLVec4& c0, const GLVec4& c1, const GLVec4& c2, const GLVec4& c3, bool* pbFirst,
                                bool* pbSecond);

    GLMatrix4 modelview;
    GLMatrix4 projection;
    GLMatrix4 objectToClip;
    GLMatrix4 clipToObject;
    GLVec3 guardBand;
    GLVec4 userPlanes[6];
    MUINT32 userPlaneCount = 0;
    SwPlaneSet userPlaneSet;  // userPlanes side by side, for OutsideMask
    MUINT8 cullEnabled = 0;
    MUINT8 cullClockwise = 0;
    MUINT8 cullCounterClockwise = 0;
    MUINT8 frontFaceClockwise = 0;
    MUINT8 twoSidedLighting = 0;

protected:
    GLVec4 Eye(const GLVec4& p) const { return GLMatrix4::TransformPoint(p, modelview); }
    GLVec4 Clip(const GLVec4& p) const { return GLMatrix4::TransformPoint(p, objectToClip); }
    // Over the eye positions of n vertices: true when some plane has all of
    // them outside; *puiCutting counts the planes with some outside and some
    // inside (the planes after the dropping one are not tested).
    bool OutsideSomePlane(const GLVec4* pEyes, MUINT32 n, MUINT32* puiCutting = nullptr) const;
    // Culled by the cull flags for orientation k.
    bool Culled(bool k) const { return k ? cullClockwise : cullCounterClockwise; }
    MUINT16 BackFace(bool k) const { return static_cast<MUINT16>(k != (frontFaceClockwise != 0)); }
};

class SwNullPrimitiveStage final : public SwPrimitiveStage {
public:
    void Begin(SoftwareVertexPath&) override {}
    void Vertex(SoftwareVertexPath&, GLfloat, GLfloat, GLfloat, GLfloat) override {}
};

class SwPointStage final : public SwPrimitiveStage {
public:
    void Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) override;
};

template <bool Flat>
class SwLineStageOf final : public SwPrimitiveStage {
public:
    void Begin(SoftwareVertexPath& p) override;
    void Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) override;
    MUINT32 counter = 0;
};

// Line strips and loops (Loop: the closing segment back to the first vertex).
template <bool Flat, bool Loop>
class SwLineStripStageOf final : public SwPrimitiveStage {
public:
    void Begin(SoftwareVertexPath& p) override;
    void End(SoftwareVertexPath& p) override;
    void Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) override;
    MUINT32 counter = 0;
    MUINT8 first = 1;
    MUINT8 startMoved = 0;
    GLVec4 previousEye{0, 0, 0, 1};
    GLVec4 previousClip{0, 0, 0, 1};
    MUINT8 pending = 1;
};

template <bool Flat>
class SwTriangleStageOf final : public SwPrimitiveStage {
public:
    void Begin(SoftwareVertexPath& p) override;
    void Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) override;
    MUINT32 counter = 0;
};

template <bool Flat>
class SwTriangleStripStageOf final : public SwPrimitiveStage {
public:
    void Begin(SoftwareVertexPath& p) override;
    void End(SoftwareVertexPath& p) override;
    void Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) override;
    MUINT32 counter = 0;
    MUINT8 first = 1;
    MUINT32 outside[2] = {0, 0};  // bit k: outside user plane k
    Corner corner[2] = {{0, 0, false, 0}, {0, 0, false, 0}};
    MUINT32 parity = 0;
    MUINT32 idle = 2;
    MUINT32 pair[2] = {0, 1};  // vertex numbers of the two previous vertices
};

// Triangle fans and polygons (Polygon: edge flags of the outline, the
// closing edge at End and, flat, the colour of vertex 0 throughout).
template <bool Flat, bool Polygon>
class SwFanStageOf final : public SwPrimitiveStage {
public:
    void Begin(SoftwareVertexPath& p) override;
    void End(SoftwareVertexPath& p) override;
    void Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) override;
    MUINT32 counter = 0;
    MUINT8 first = 1;
    GLVec4 eye0{0, 0, 0, 1}, eyePrevious{0, 0, 0, 1};
    GLVec4 clip0{0, 0, 0, 1}, clipPrevious{0, 0, 0, 1};
    MUINT16 edge0 = 0, edgePrevious = 0;
    MUINT8 pending = 1;
    MINT32 lastTriangle = -1;  // index position of the last written triangle
};

template <bool Flat>
class SwQuadStageOf final : public SwPrimitiveStage {
public:
    void Begin(SoftwareVertexPath& p) override;
    void Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) override;
    MUINT32 counter = 0;
};

template <bool Flat>
class SwQuadStripStageOf final : public SwPrimitiveStage {
public:
    void Begin(SoftwareVertexPath& p) override;
    void End(SoftwareVertexPath& p) override;
    void Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) override;
    MUINT32 counter = 0;
    MUINT8 first = 1;
    GLVec4 eye[2] = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    GLVec4 clip[2] = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    MUINT32 dropped = 1;  // smooth: quads dropped since the last written; flat: a flag
};

using SwLineStage = SwLineStageOf<false>;
using SwLineLoopStage = SwLineStripStageOf<false, true>;
using SwLineStripStage = SwLineStripStageOf<false, false>;
using SwTriangleStage = SwTriangleStageOf<false>;
using SwTriangleFanStage = SwFanStageOf<false, false>;
using SwTriangleStripStage = SwTriangleStripStageOf<false>;
using SwQuadStage = SwQuadStageOf<false>;
using SwQuadStripStage = SwQuadStripStageOf<false>;
using SwPolygonStage = SwFanStageOf<false, true>;
using SwFlatLineStage = SwLineStageOf<true>;
using SwFlatLineLoopStage = SwLineStripStageOf<true, true>;
using SwFlatLineStripStage = SwLineStripStageOf<true, false>;
using SwFlatTriangleStage = SwTriangleStageOf<true>;
using SwFlatTriangleFanStage = SwFanStageOf<true, false>;
using SwFlatTriangleStripStage = SwTriangleStripStageOf<true>;
using SwFlatQuadStage = SwQuadStageOf<true>;
using SwFlatQuadStripStage = SwQuadStripStageOf<true>;
using SwFlatPolygonStage = SwFanStageOf<true, true>;

// The stages of the path, built once with it; the null stage is current
// outside glBegin/glEnd.
class SwPrimitiveStageSet {
public:
    SwPrimitiveStageSet() : current(&null) {}
    SwPrimitiveStageSet(const SwPrimitiveStageSet&) = delete;
    SwPrimitiveStageSet& operator=(const SwPrimitiveStageSet&) = delete;

    // The stage of the mode (flat set under GL_FLAT) made current and begun;
    // a mode above 9 keeps the current stage and begins it again.
    void Select(SoftwareVertexPath& p, MUINT32 uiMode);
    void Reset() { current = &null; }

    SwPrimitiveStage* current;
    SwNullPrimitiveStage null;
    // Smooth set.
    SwPointStage point;
    SwLineStage line;
    SwLineLoopStage lineLoop;
    SwLineStripStage lineStrip;
    SwTriangleStage triangle;
    SwTriangleFanStage triangleFan;
    SwTriangleStripStage triangleStrip;
    SwQuadStage quad;
    SwQuadStripStage quadStrip;
    SwPolygonStage polygon;
    // Flat set.
    SwFlatLineStage flatLine;
    SwFlatLineLoopStage flatLineLoop;
    SwFlatLineStripStage flatLineStrip;
    SwFlatTriangleStage flatTriangle;
    SwFlatTriangleFanStage flatTriangleFan;
    SwFlatTriangleStripStage flatTriangleStrip;
    SwFlatQuadStage flatQuad;
    SwFlatQuadStripStage flatQuadStrip;
    SwFlatPolygonStage flatPolygon;
};
