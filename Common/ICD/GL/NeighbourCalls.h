// Calls into the parts of the GL core that are still represented by their
// least forms (hardware back end, vertex submission, textures). Each least
// form notes its call here, on the calling thread, so that the order in which
// the dispatch layer drives them can be followed; the notes go away with the
// least forms as those parts are built.
#pragma once

#include "core/runtime/MTypes.h"

enum class NeighbourCall : MUINT8 {
    ValidateAndEmitState,
    EmitFixedFunctionVertexState,
    EmitPrograms,
    EmitProgramConstants,
    EmitRenderTargets,
    EmitterAttachDevice,
    EmitterRelease,
    UpdateChangedFlags,
    CheckUnitEnableChange,
    ReadPixels,
    DeviceFlush,
    FinishPendingVertices,
    PathFlush,
    PathValidate,
    PathActivate,
    PathAccum,
    PathVertex,
    PathDraw,
    BindShadowContext,
};

struct NeighbourCallLog {
    static constexpr MUINT32 kCapacity = 64;
    NeighbourCall aeCalls[kCapacity];
    MUINT32 uiCount = 0;  // calls noted; those past the capacity are counted only
};

// The calling thread's log.
NeighbourCallLog& ThreadNeighbourCalls();
void NoteNeighbourCall(NeighbourCall eCall);
