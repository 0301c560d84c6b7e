// The program steps of draw-time validation: the hardware programs of the
// active program objects bound (rebuilt first when a relink changed their
// link stamp), and their queued constant updates sent.
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"
#include "Common/ICD/GL/HwBackEnd/HwProgramSource.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"

namespace {
constexpr MUINT32 kDeviceLockEmit = 12;
constexpr MUINT32 kGlVertexShader = 0x8B31, kGlFragmentShader = 0x8B30;
}  // namespace

bool GLHwStateEmitter::SharedDevice() const { return WGLContextManager::Instance().Count() > 1; }

void GLHwStateEmitter::EmitPrograms() {
    NoteNeighbourCall(NeighbourCall::EmitPrograms);
    if (m_poPrograms == nullptr || m_poDevice == nullptr || !(m_poExec->m_uiDirtyA & kDirtyPrograms)) return;
    HwProgramObject* v = m_poPrograms->ActiveProgram(kHwVertexStage);
    HwProgramObject* f = m_poPrograms->ActiveProgram(kHwFragmentStage);
    HwProgramBinding* hv = v != nullptr ? v->GetHardwareProgram(kHwVertexStage) : nullptr;
    HwProgramBinding* hf = f != nullptr ? f->GetHardwareProgram(kHwFragmentStage) : nullptr;
    const bool bUseV = hv != nullptr && v->HasVertexShader();
    const bool bUseF = hf != nullptr && f->HasFragmentShader();
    const bool bShared = bUseV && f != nullptr && f->HasFragmentShader();
    const bool bStaleV = bUseV && hv->linkStamp != v->LinkStamp();
    const bool bStaleF = bUseF && hf->linkStamp != f->LinkStamp();
    const MUINT32 uiVertex = bUseV ? v->Handle() : 0;
    const MUINT32 uiFragment = bUseF ? f->Handle() : 0;
    const MUINT32 uiPair = bUseF && bShared && v == f ? f->Handle() : 0;
    if (bStaleV || bStaleF) {
        if (SharedDevice()) m_poDevice->Flush();
        if (bStaleV) {
            hv->linkStamp = v->LinkStamp();
            v->Rebuild(kGlVertexShader);
        }
        if (bStaleF) {
            hf->linkStamp = f->LinkStamp();
            f->Rebuild(kGlFragmentShader);
        }
        if (v != nullptr && v == f) v->LinkHardwarePrograms();
        if (SharedDevice()) m_poDevice->Flush();
    }
    {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
        Target()->SetGLVertexProgram(uiVertex);
        Target()->SetGLPixelProgram(uiFragment);
    }
    DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
    Target()->SetGLProgramPair(uiPair);
}

void GLHwStateEmitter::SendConstantQueue(HwConstantQueue& q, bool bVertex) {
    for (MUINT32 uiDone = 0; uiDone < q.count;) {
        const MUINT32 uiChunk = q.count - uiDone < kConstantChunk ? q.count - uiDone : kConstantChunk;
        DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
        for (MUINT32 k = uiDone; k < uiDone + uiChunk; ++k) {
            const HwConstantUpdate& u = q.updates[k];
            if (bVertex)
                Target()->SetVertexShaderConstants(u.start, u.count, u.values);
            else
                Target()->SetPixelShaderConstants(u.start, u.count, u.values);
        }
        uiDone += uiChunk;
    }
    q.count = 0;
}

void GLHwStateEmitter::EmitProgramConstants() {
    NoteNeighbourCall(NeighbourCall::EmitProgramConstants);
    if (m_poPrograms == nullptr || m_poDevice == nullptr) return;
    HwProgramObject* v = m_poPrograms->ActiveProgram(kHwVertexStage);
    HwProgramObject* f = m_poPrograms->ActiveProgram(kHwFragmentStage);
    auto empty = [&] {
        return (v == nullptr || v->Constants(kHwVertexStage).count == 0) &&
               (f == nullptr || f->Constants(kHwFragmentStage).count == 0);
    };
    if (v == nullptr && f == nullptr) {
        m_poPrograms->ClearPendingConstants();
        return;
    }
    GLContext* poContext = m_poRecord != nullptr ? m_poRecord->context : nullptr;
    if (v != nullptr) v->UploadBuiltinUniforms(poContext, 1, 0);
    if (f != nullptr && f != v) f->UploadBuiltinUniforms(poContext, 1, 0);
    if (v != nullptr) SendConstantQueue(v->Constants(kHwVertexStage), true);
    if (f != nullptr) SendConstantQueue(f->Constants(kHwFragmentStage), false);
    if (empty()) m_poPrograms->ClearPendingConstants();
}
