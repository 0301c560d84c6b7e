// The raster-position routines of the software vertex pipeline: from a point
// in object coordinates through the model-view and projection matrices, the
// clip volume and the viewport to the current raster position, or directly
// from window coordinates; and the eye distance of the kept point.
//
// Lighting and texture-coordinate generation of the raster position come
// with the software pipeline; until then the raster colour and texture
// coordinates are the current ones.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

class CurrentAttribStack;

// pfPoint: x, y, z, w in object coordinates.
void TransformRasterPos(CurrentAttribStack* poBlock, const GLfloat* pfPoint);
// pfPoint: x, y, z in window coordinates (z in [0, 1] is mapped through the depth range), w unused.
void SetWindowRasterPos(CurrentAttribStack* poBlock, const GLfloat* pfPoint);
// The length of x, y, z of the kept point transformed by the current model-view matrix.
GLfloat ComputeEyeDistance(CurrentAttribStack* poBlock);

// The last call of the two routines above on the calling thread: 'T' or 'W'
// and the four floats it received (what the commands hand on, for checks).
struct RasterPosNote {
    char    routine = 0;
    GLfloat point[4] = {};
};
RasterPosNote& ThreadRasterPosNote();
