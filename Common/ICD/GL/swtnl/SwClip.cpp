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
bool SignSet(GLfloat f) { return (Bits(f) & 0x80000000u) != 0; }
}  // namespace

GLMatrix4 SwBiasedClipMatrix(const GLMatrix4& oProjection) {
    GLMatrix4 oBias;
    oBias.SetFromFloats(kSwClipBias);
    return GLMatrix4::Multiply(oProjection, oBias);
}

SwClipCode SwComputeClipCode(const GLVec4& c, const GLVec3& oClipScale) {
    SwClipCode code = 0;
    if (ExponentZero(c.w)) code |= kSwClipWZero;
    if (SignSet(c.w)) code |= kSwClipWNegative;
    const GLfloat afCoord[3] = {c.x, c.y, c.z};
    const GLfloat afScale[3] = {oClipScale.x, oClipScale.y, oClipScale.z};
    for (int k = 0; k < 3; ++k) {
        if (SignSet(afCoord[k])) code |= static_cast<SwClipCode>(kSwClipLeft << (2 * k));
        if (afCoord[k] > c.w * afScale[k]) code |= static_cast<SwClipCode>(kSwClipRight << (2 * k));
    }
    return code;
}

SwViewportMap SwViewportMap::FromViewport(GLfloat x, GLfloat y, GLfloat width, GLfloat height, GLfloat fNear,
                                          GLfloat fFar) {
    return {{width, height, fFar - fNear}, {x, y + height, fNear}};
}

GLVec4 SwWindowCoordinates(const GLVec4& c, const SwViewportMap& oMap) {
    const GLfloat q = 1.0f / c.w;
    return {(c.x * q) * oMap.scale.x + oMap.offset.x, (c.y * q) * -oMap.scale.y + oMap.offset.y,
            (c.z * q) * oMap.scale.z + oMap.offset.z, q};
}

GLfloat SwPolygonOffsetDepth(const GLVec4& p0, const GLVec4& p1, const GLVec4& p2, GLfloat fFactor, GLfloat fUnits) {
    if (ExponentZero(fFactor) && ExponentZero(fUnits)) return 0.0f;
    const GLfloat a = p1.x - p0.x, b = p2.y - p0.y, c = p1.y - p0.y, e = p2.x - p0.x;
    const GLfloat dz1 = p1.z - p0.z, dz2 = p2.z - p0.z;
    const GLfloat k = 1.0f / (a * b - c * e);
    const GLfloat fDx = (b * dz1 - c * dz2) * k;
    const GLfloat fDy = (a * dz2 - e * dz1) * k;
    const GLfloat fSlope = std::sqrt(fDx * fDx + fDy * fDy);
    return fFactor * fSlope + fUnits * 5.9604645e-8f;
}
