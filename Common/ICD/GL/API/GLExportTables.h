// The ways to the entry points besides their exported symbols:
//  - GlProcTable11: the count 336, then the GL 1.1 entry points in the order
//    of the OpenGL 1.1 dispatch table (the display-list executor and the
//    vertex buffer's wrap path call through it);
//  - ServerDispatchTable: 773 positions in the layout of the X server's GL
//    dispatch table, handed to the GLX side at make-current; its positions
//    0-335 are GlProcTable11's, and positions the driver does not carry out
//    hold the OS layer's filler;
//  - the entry points by entry number, for the GetProcAddress table.
// All three are one initialised object that never changes.
#pragma once

#include "core/runtime/MTypes.h"

using GLProc = void (*)();

constexpr MUINT32 kGlProcTable11Count = 336;
constexpr MUINT32 kServerDispatchPositions = 773;

struct GLDispatchTables {
    MUINT32 count;                           // 336: GlProcTable11 is this word and the first 336 procs
    GLProc procs[kServerDispatchPositions];  // ServerDispatchTable
};

extern const GLDispatchTables& GlProcTable11;
inline const GLProc* ServerDispatchTable() { return GlProcTable11.procs; }

// Entry point number e (glentry::<name>).
extern const GLProc* const GLEntryProcs;

// For each server position, the entry number it holds (-1: the filler).
MINT32 ServerPositionEntry(MUINT32 uiPosition);
