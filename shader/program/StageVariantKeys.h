// The variant keys of the render context's two shader stages: a key built
// from a stage group's state, and the test of a program object against it
// (its variant key and the constants it folded).
#pragma once

#include "shader/program/ProgramObject.h"

struct PixelStageGroup;
struct VertexStageGroup;

MBOOL BuildPixelVariantKey(const PixelStageGroup& g, ShaderVariantKey* poKey);
MBOOL BuildVertexVariantKey(const VertexStageGroup& g, ShaderVariantKey* poKey);
// Whether the object serves the group's state: its key matches the key of
// the state and its folded constants the group's integer and boolean ones.
MBOOL PixelProgramMatches(const NotifierC& o, const PixelStageGroup& g);
MBOOL VertexProgramMatches(const NotifierC& o, const VertexStageGroup& g);
