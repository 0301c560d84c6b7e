// The per-vertex work of one software batch on the path's streams, in the
// order a batch driver runs it: eye space, texture coordinates, point sizes,
// then lighting of the whole batch or, under flat shading, of each colour
// source with the copies. Each call selects its stage from the state of the
// moment (the state cannot change inside glBegin/glEnd but for materials,
// which the path's per-vertex-material flag carries).
#pragma once

#include "core/runtime/MTypes.h"

class SoftwareVertexPath;

void SwVertexWorkEyeSpace(SoftwareVertexPath& p);
void SwVertexWorkTexGen(SoftwareVertexPath& p);
void SwVertexWorkPointSizes(SoftwareVertexPath& p, bool bPerVertexSize);
// Without bUnlitBackColours, lighting off leaves the back colour streams
// unwritten (the lit stages write them all the same).
void SwVertexWorkLight(SoftwareVertexPath& p, MUINT32 uiFirst, MUINT32 uiCount, bool bUnlitBackColours = true);
// Vertex first + k takes the lit colours of the vertex entry k of stream 24 names.
void SwVertexWorkLightFlat(SoftwareVertexPath& p, MUINT32 uiFirst, MUINT32 uiCount);
