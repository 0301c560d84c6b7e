// The per-vertex work a batch driver runs before the primitive stage: eye
// positions (stream 13) and eye normals (15), generated and transformed
// texture coordinates (16-19), attenuated point sizes (8), lighting of the
// colour streams and the flat-shading colour copy (stream 24 names the
// vertex whose colours each vertex takes).
#pragma once

#include "core/runtime/MTypes.h"

class SoftwareVertexPath;

void SwRunEyeSpace(SoftwareVertexPath& p);
void SwRunTexGen(SoftwareVertexPath& p);
void SwAttenuatePointSizes(SoftwareVertexPath& p);
void SwLightRange(SoftwareVertexPath& p, MUINT32 uiFirst, MUINT32 uiCount);
void SwLightFlatRange(SoftwareVertexPath& p, MUINT32 uiFirst, MUINT32 uiCount);
