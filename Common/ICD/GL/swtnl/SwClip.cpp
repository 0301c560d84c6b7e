/*
 * Supplies the matrix that takes eye coordinates to biased clip space, the map from there to the
 * window, and a triangle's depth offset, all computed from the arguments without shared state.
 */
#include "Common/ICD/GL/swtnl/SwClip.h"

#include <cmath>
#include <cstring>

namespace {
MUINT32 Bits(GLfloat f) {
    MUINT32 u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
bool ExponentZero(GLfloat f) { return (Bits(f) & 0x7F800000u) == 0; }
}  // namespace

GLMatrix4 SwBiasedClipMatrix(const GLMatrix4& oProjection) {
    GLMatrix4 oBias;
    oBias.SetFromFloats(kSwClipBias);
    return GLMatrix4::Multiply(oProjection, oBias);
}

SwViewportMap SwViewportMap::FromViewport(GLfloat x, GLfloat y, GLfloat width, GLfloat height, GLfloat fNear,
                                          GLfloat fFar) {
    return {{width, height, fFar - fNear}, {x, y + height, fNear}};
}

GLfloat SwPolygonOffsetDepth(const GLVec4& p0, const GLVec4& p1, const GLVec4& p2, GLfloat fFactor, GLfloat fUnits) {
    if (ExponentZero(fFactor) && ExponentZero(fUnits)) return 0.0f;
    const GLfloat a = p1.x - p0.x, b = p2.y - p0.y, c = p1.y - p0.y, e = p2.x - p0.x;
    const GLfloat dz1 = p1.z - p0.z, dz2 = p2.z - p0.z;
    // Solves the triangle's plane for its depth change per unit of x and y. Edges (2,0) and (0,2)
    // with depth steps 1 and 0 give k = 1/4, fDx = 0.5, fDy = 0.
    const GLfloat k = 1.0f / (a * b - c * e);
    const GLfloat fDx = (b * dz1 - c * dz2) * k;
    const GLfloat fDy = (a * dz2 - e * dz1) * k;
    const GLfloat fSlope = std::sqrt(fDx * fDx + fDy * fDy);
    return fFactor * fSlope + fUnits * 5.9604645e-8f;
}
