// The hardware back end as the dispatch layer drives it: the state emitter
// that validates the context state and emits what changed before a draw, the
// pixel engine behind glReadPixels, and the software path's front table.
// Until the back end is built, each operation notes its call (NeighbourCalls.h).
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

class GLApiExec;
class GlDeviceAggregate;
struct GLCurrentRecord;

class GLHwStateEmitter {
public:
    explicit GLHwStateEmitter(GLApiExec* poExec) : m_poExec(poExec) {}

    void AttachDevice(GLCurrentRecord* poRecord, GlDeviceAggregate* poDevice);
    // Frees the emitter's work buffers.
    void Release();
    // Draw-time validation of the context state and emission of what changed.
    void ValidateAndEmitState();
    void EmitFixedFunctionVertexState();
    void EmitPrograms();
    void EmitProgramConstants();
    void EmitRenderTargets();

    GLApiExec*         m_poExec;
    GLCurrentRecord*   m_poRecord = nullptr;
    GlDeviceAggregate* m_poDevice = nullptr;
};

// Fills the packed hardware header at the start of a vertex format record
// with its initial field values.
void InitVertexFormatHeader(MUINT8* pucHeader, void* pvOwner);

class GLPixelEngine {
public:
    // The core of glReadPixels; checks the read framebuffer and records its
    // own errors.
    void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels);
};
