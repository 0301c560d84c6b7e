// The CPU primitive processing after a geometry-shader run (assembly,
// culling, clipping, viewports, triangle set-up and scan conversion) is not
// part of this build: the processor accepts its set-up and processes
// nothing, so the draw engine draws a run's output store directly.
#pragma once

#include "core/runtime/MTypes.h"

class RsContextHolder;
class RsDrawPacketBuilder;
class RsPipeline;

class CpuVertexProcessor {
public:
    MBOOL Init(RsContextHolder* poHolder, RsDrawPacketBuilder* poBuilder) {
        return (poHolder != nullptr && poBuilder != nullptr) ? MTRUE : MFALSE;
    }
    MBOOL ProcessVertices(RsPipeline*) { return MTRUE; }
};
