// Where the linked programs of a pipeline read their link-time constants:
// the pipeline's shader state stands as the link object. Its pixel-sampler
// constants are the pixel block (and their reciprocal sizes the vertex
// stage's extra block), its vertex-sampler constants the parameter block,
// its clip planes, viewport constants and point constants the link object's
// blocks and vectors; the stage's user constants are the pipeline's copies
// of the context's constant arrays, and the render-state value slots are the
// program generator's constant block as last handed to the hardware.
#pragma once

#include "shader/pipeline/ConstantSources.h"

class RsPipeline;
class RsContextHolder;

// The vectors of a stage's constant array as the render context allocates
// it: 224 pixel and 256 vertex registers, 700 with extended constants,
// 31744 from hardware level 6; 0 without a holder.
MUINT32 StageConstantVectors(const RsContextHolder* poHolder, MUINT32 bVertex);

// The constant areas of one stage of a pipeline (bVertex: the vertex
// stage); areas the pipeline does not hold read as zero. The addresses stay
// valid as long as the pipeline and the context's constant arrays live.
void FillPipelineConstantAreas(const RsPipeline& roPipeline, MUINT32 bVertex, ConstantAreas* poAreas);
