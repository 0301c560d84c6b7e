// The lane plan of the sine and cosine halves.
#pragma once

#include "shader/codegen/CodeGenInstr.h"

// For each node half k (0, 1): which source components its lanes compute
// (entry 2k for lane 0, 2k + 1 for lane 1, when valid), which destination
// components take its results (lane field bits 4k + j) and through which
// lane (routing bit 8k + 2j set: lane 1).
struct SinCosPlan {
    MUINT8 entry[4];
    MUINT8 valid;
    MUINT16 routing;
    MUINT8 lanes;
};

SinCosPlan SinCosPlanLanes(const CodeGenInstr& rec);
