/*
 * Treats the geometry group as one unit: UpdateFrom raises every flag on a difference and clears
 * them otherwise, and ComputeKey rehashes only while a flag is set.
 */
#include "shader/sw/GsStageUnit.h"

#include <string.h>

#include "WDDM/Context/RsPipeline.h"
#include "core/runtime/Crc32.h"

MBOOL GsStageUnit::Init(RsPipeline* p) {
    if (p == nullptr) return MFALSE;
    p->pGeometry = &oGroup;
    oGroup.Init();
    return MTRUE;
}

void GsStageUnit::UpdateFrom(const GsStageUnit& s) {
    const MUINT32 flags = oGroup.uiFlags;
    oGroup.uiFlags = 0;
    GeometryStageGroup src = s.oGroup;
    // Both flag words are zero before the byte comparison, so differing flags alone don't count as
    // a change.
    src.uiFlags = 0;
    if (memcmp(&oGroup, &src, sizeof src) != 0) {
        oGroup = src;
        oGroup.uiFlags = 0xFFFFFFFFu;
    } else {
        oGroup.uiFlags = flags & 0;
    }
}

// The geometry program and the counts of its selector state.
MBOOL GsStageUnit::ComputeKey(Crc32* poKey, GsEmulator*) {
    if (oGroup.uiFlags == 0) return MTRUE;
    Crc32 c;
    c.Add(oGroup.uiProgram);
    c.Add(oGroup.uiViewportCount);
    c.Add(oGroup.uiScissorCount);
    *poKey = c;
    return MTRUE;
}
