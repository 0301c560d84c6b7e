#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/NeighbourCalls.h"

MUINT8 GLHwStateEmitter::s_ucRegisterCaching = 1;

MUINT32* GLCommandStream::Reserve(MUINT32 uiBytes) {
    if (m_uiUsed + uiBytes / 4 > kWords) m_uiUsed = 0;
    return m_auiWords + m_uiUsed;
}

void GLHwStateEmitter::AttachDevice(GLCurrentRecord* poRecord, GlDeviceAggregate* poDevice) {
    m_poRecord = poRecord;
    m_poDevice = poDevice;
    InvalidateRegisters();
    NoteNeighbourCall(NeighbourCall::EmitterAttachDevice);
}

void GLHwStateEmitter::InvalidateRegisters() {
    for (MUINT8& ucValid : m_aucValid) ucValid = 0;
}

void GLHwStateEmitter::SetRegister(MUINT32 uiRegister, MUINT32 uiValue) {
    if (uiRegister >= kRegisters) return;
    if (s_ucRegisterCaching && m_aucValid[uiRegister] && m_auiShadow[uiRegister] == uiValue) return;
    m_auiShadow[uiRegister] = uiValue;
    m_aucValid[uiRegister] = 1;
    MUINT32* puiPacket = m_oStream.Reserve(12);
    puiPacket[0] = GLCommandStream::kRegisterPacket;
    puiPacket[1] = uiRegister;
    puiPacket[2] = uiValue;
    m_oStream.Commit(12);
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

void HwStateShadow::Initialize(GLCurrentRecord* poRecord, MUINT32 uiHardwareContextId) {
    m_uiHardwareContextId = uiHardwareContextId;
    if (poRecord->hwShadow == this) return;
    // What the record's live table holds is drawn with the old shadow.
    if (poRecord->drawTable != nullptr) poRecord->drawTable->Flush();
    poRecord->hwShadow = this;
}
