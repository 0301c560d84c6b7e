/*
 * Keeps the emitter's ties to its record and device, and the memory it owns. Register, extended
 * and stage writes go through the state shadow of the current record and are dropped while there
 * is none. Target reaches the device directly, so AttachDevice has to come first. The target
 * lists, the two work buffers and a search tree of recorded state values live until Release, which
 * leaves the emitter empty and ready to be filled again.
 */
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"

#include <bit>
#include <cstring>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "core/runtime/GlobalAllocator.h"

void GLHwStateEmitter::AttachDevice(GLCurrentRecord* poRecord, GlDeviceAggregate* poDevice) {
    m_poRecord = poRecord;
    m_poDevice = poDevice;
    // The primary adapter's record, when filled, selects the centre-third
    // drawing of window viewports and scissors and says whether the board
    // draws antialiased points itself.
    const AdapterCaps& oCaps = WGLICDLink::Instance().PrimaryCaps();
    m_ucCapsValid = oCaps.valid;
    m_ucWideSpanMode = oCaps.valid ? oCaps.middleThirdClears : 0;
    m_ucAntialiasedPoints = oCaps.antialiasedPoints;
    m_uiFlags = 0;
    for (MUINT32& ui : m_auiStageSlots) ui &= ~kSlotStale;
    m_auiUnitKeys[4][0] |= kKeyStale;
    NoteNeighbourCall(NeighbourCall::EmitterAttachDevice);
}

HwStateShadow* GLHwStateEmitter::CurrentShadow() const {
    return m_poRecord != nullptr ? m_poRecord->hwShadow : nullptr;
}

// Needs an attached device: unlike the shadow writers below, it makes no null test.
HwStateTarget* GLHwStateEmitter::Target() const { return &m_poDevice->HwState(); }

void GLHwStateEmitter::SetRegister(MUINT32 uiRenderState, MUINT32 uiValue) {
    if (HwStateShadow* po = CurrentShadow()) po->WriteRenderState(uiRenderState, uiValue);
}
void GLHwStateEmitter::WriteExtendedState(MUINT32 uiType, MUINT32 uiValue) {
    if (HwStateShadow* po = CurrentShadow()) po->WriteExtendedState(uiType, uiValue);
}
void GLHwStateEmitter::WriteStageState(MUINT32 uiStage, MUINT32 uiType, MUINT32 uiValue) {
    if (HwStateShadow* po = CurrentShadow()) po->WriteStageState(uiStage, uiType, uiValue);
}
void GLHwStateEmitter::WriteStageExtra(MUINT32 uiStage, MUINT32 uiExtra, MUINT32 uiValue) {
    if (HwStateShadow* po = CurrentShadow()) po->WriteStageExtra(uiStage, uiExtra, uiValue);
}

void GLHwStateEmitter::Release() {
    NoteNeighbourCall(NeighbourCall::EmitterRelease);
    for (TargetBuffer& b : m_aoTargetBuffers) {
        if (b.data != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(b.data);
        b = TargetBuffer{};
    }
    for (void*& pvBuffer : m_apvWorkBuffers) {
        if (pvBuffer != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(pvBuffer);
        pvBuffer = nullptr;
    }
    // Frees the tree without a stack: a node with a left child is rotated
    // right until the smallest node is on top, which then goes.
    StateNode* poNode = m_poStateRoot;
    // Example: 5 with left child 3, whose right child is 4. The rotation puts 3 on top with 5 to
    // its right and 4 to the left of 5; 3 is freed, then 4 is rotated above 5, and both go in
    // turn. No recursion is needed however deep the tree is.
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

// Replaces the buffer with a new block on each call, without carrying over the contents. The new
// block is obtained before the old one is freed, so on failure the old buffer remains usable.
bool GLHwStateEmitter::ReserveWorkBuffer(MUINT32 uiIndex, MUINT32 uiBytes) {
    if (uiIndex >= 2 || g_poAllocator == nullptr) return false;
    void* pvBuffer = g_poAllocator->Alloc(uiBytes);
    if (pvBuffer == nullptr) return false;
    if (m_apvWorkBuffers[uiIndex] != nullptr) g_poAllocator->Free(m_apvWorkBuffers[uiIndex]);
    m_apvWorkBuffers[uiIndex] = pvBuffer;
    return true;
}

bool GLHwStateEmitter::RecordState(MUINT32 uiKey, MUINT32 uiValue) {
    // ppoAt points at the link rather than the node, so a new node can be hung in place without
    // knowing its parent, the root included. A key already present only has its value replaced.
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

// Null means the key was never recorded, which differs from a recorded 0. The pointer refers into
// the node, so it shows later values of that key and must not be used after Release.
const MUINT32* GLHwStateEmitter::EmittedState(MUINT32 uiKey) const {
    for (const StateNode* poNode = m_poStateRoot; poNode != nullptr;
         poNode = uiKey < poNode->key ? poNode->left : poNode->right) {
        if (poNode->key == uiKey) return &poNode->value;
    }
    return nullptr;
}

void InitVertexFormatHeader(MUINT8* pucHeader, void*) {
    for (int i = 0; i < 16; ++i) pucHeader[i] = 0;
}
