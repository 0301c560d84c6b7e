#include "Common/ICD/GL/Vertex/TexCoordTransform.h"

MUINT32 TexCoordTransformFlag(const TexCoordUnitState& u, GLfloat fProjection) {
    if (!u.enabled) return 0;
    const MUINT32 Q = fProjection == 1.0f ? kTransformProjected4 : 4;
    if (u.projected) return Q;
    const MUINT32 n = u.coordinates;
    const bool bS = u.generated[0], bT = u.generated[1], bR = u.generated[2], bQ = u.generated[3];
    if (!bS && !bT && !bR) {
        if (bQ) return Q;
        constexpr MUINT32 kByCount[5] = {0, 1, 2, 3, kTransformProjected4};
        return n <= 4 ? kByCount[n] : 0;
    }
    if (bQ || n == 4) return Q;
    if (bR) return 3;
    return n == 3 ? 3 : 2;
}
