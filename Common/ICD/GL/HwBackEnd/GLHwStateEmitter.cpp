#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"

#include "Common/ICD/GL/NeighbourCalls.h"

void GLHwStateEmitter::AttachDevice(GLCurrentRecord* poRecord, GlDeviceAggregate* poDevice) {
    m_poRecord = poRecord;
    m_poDevice = poDevice;
    NoteNeighbourCall(NeighbourCall::EmitterAttachDevice);
}

void GLHwStateEmitter::Release() { NoteNeighbourCall(NeighbourCall::EmitterRelease); }
void GLHwStateEmitter::ValidateAndEmitState() { NoteNeighbourCall(NeighbourCall::ValidateAndEmitState); }
void GLHwStateEmitter::EmitFixedFunctionVertexState() { NoteNeighbourCall(NeighbourCall::EmitFixedFunctionVertexState); }
void GLHwStateEmitter::EmitPrograms() { NoteNeighbourCall(NeighbourCall::EmitPrograms); }
void GLHwStateEmitter::EmitProgramConstants() { NoteNeighbourCall(NeighbourCall::EmitProgramConstants); }
void GLHwStateEmitter::EmitRenderTargets() { NoteNeighbourCall(NeighbourCall::EmitRenderTargets); }

void GLPixelEngine::ReadPixels(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*) {
    NoteNeighbourCall(NeighbourCall::ReadPixels);
}

void InitVertexFormatHeader(MUINT8* pucHeader, void*) {
    for (int i = 0; i < 16; ++i) pucHeader[i] = 0;
}
