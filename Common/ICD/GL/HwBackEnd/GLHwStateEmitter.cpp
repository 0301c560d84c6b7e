#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"

#include <cstring>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "core/runtime/GlobalAllocator.h"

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

void GLHwStateEmitter::Release() {
    NoteNeighbourCall(NeighbourCall::EmitterRelease);
    for (void*& pvBuffer : m_apvWorkBuffers) {
        if (pvBuffer != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(pvBuffer);
        pvBuffer = nullptr;
    }
    // Frees the tree without a stack: a node with a left child is rotated
    // right until the smallest node is on top, which then goes.
    StateNode* poNode = m_poStateRoot;
    while (poNode != nullptr) {
        if (poNode->left != nullptr) {
            StateNode* poLeft = poNode->left;
            poNode->left = poLeft->right;
            poLeft->right = poNode;
            poNode = poLeft;
            continue;
        }
        StateNode* poNext = poNode->right;
        if (g_poAllocator != nullptr) g_poAllocator->Free(poNode);
        poNode = poNext;
    }
    m_poStateRoot = nullptr;
}

bool GLHwStateEmitter::ReserveWorkBuffer(MUINT32 uiIndex, MUINT32 uiBytes) {
    if (uiIndex >= 2 || g_poAllocator == nullptr) return false;
    void* pvBuffer = g_poAllocator->Alloc(uiBytes);
    if (pvBuffer == nullptr) return false;
    if (m_apvWorkBuffers[uiIndex] != nullptr) g_poAllocator->Free(m_apvWorkBuffers[uiIndex]);
    m_apvWorkBuffers[uiIndex] = pvBuffer;
    return true;
}

bool GLHwStateEmitter::RecordState(MUINT32 uiKey, MUINT32 uiValue) {
    StateNode** ppoAt = &m_poStateRoot;
    while (*ppoAt != nullptr && (*ppoAt)->key != uiKey)
        ppoAt = uiKey < (*ppoAt)->key ? &(*ppoAt)->left : &(*ppoAt)->right;
    if (*ppoAt != nullptr) {
        (*ppoAt)->value = uiValue;
        return true;
    }
    StateNode* poNode = MNew<StateNode>(StateNode{uiKey, uiValue, nullptr, nullptr});
    if (poNode == nullptr) return false;
    *ppoAt = poNode;
    return true;
}

const MUINT32* GLHwStateEmitter::EmittedState(MUINT32 uiKey) const {
    for (const StateNode* poNode = m_poStateRoot; poNode != nullptr;
         poNode = uiKey < poNode->key ? poNode->left : poNode->right) {
        if (poNode->key == uiKey) return &poNode->value;
    }
    return nullptr;
}
void GLHwStateEmitter::ValidateAndEmitState() { NoteNeighbourCall(NeighbourCall::ValidateAndEmitState); }
void GLHwStateEmitter::EmitFixedFunctionVertexState() { NoteNeighbourCall(NeighbourCall::EmitFixedFunctionVertexState); }
void GLHwStateEmitter::EmitPrograms() { NoteNeighbourCall(NeighbourCall::EmitPrograms); }
void GLHwStateEmitter::EmitProgramConstants() { NoteNeighbourCall(NeighbourCall::EmitProgramConstants); }
void GLHwStateEmitter::EmitRenderTargets() { NoteNeighbourCall(NeighbourCall::EmitRenderTargets); }

void InitVertexFormatHeader(MUINT8* pucHeader, void*) {
    for (int i = 0; i < 16; ++i) pucHeader[i] = 0;
}

void HwStateShadow::Initialize(GLCurrentRecord* poRecord, MUINT32 uiHardwareContextId) {
    m_uiHardwareContextId = uiHardwareContextId;
    BindHwStateShadow(poRecord, this);
}
