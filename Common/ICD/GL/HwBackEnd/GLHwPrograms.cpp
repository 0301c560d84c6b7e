// The program steps of draw-time validation: the hardware programs of the
// active program objects bound (rebuilt first when a relink changed their
// link stamp), and their queued constant updates sent.
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"
#include "Common/ICD/GL/HwBackEnd/HwProgramSource.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrLoopBound.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"
#include "shader/program/ShaderVariantKey.h"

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
    m_uiPixelProgram = uiFragment;
    SendPassShaders();
    m_abLoopCountsStale[kHwVertexStage] = m_abLoopCountsStale[kHwFragmentStage] = true;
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
    // Which loop counts to load is found before the queues go out (sending
    // empties them); the counts follow the uniforms.
    const LoopCounts oVertexLoops =
        v != nullptr ? DueLoopCounts(v, kHwVertexStage, v->Constants(kHwVertexStage)) : LoopCounts{};
    const LoopCounts oFragmentLoops =
        f != nullptr ? DueLoopCounts(f, kHwFragmentStage, f->Constants(kHwFragmentStage)) : LoopCounts{};
    if (v != nullptr) SendConstantQueue(v->Constants(kHwVertexStage), true);
    if (f != nullptr) SendConstantQueue(f->Constants(kHwFragmentStage), false);
    if (v != nullptr) LoadLoopCounts(v, kHwVertexStage, oVertexLoops);
    if (f != nullptr) LoadLoopCounts(f, kHwFragmentStage, oFragmentLoops);
    if (empty()) m_poPrograms->ClearPendingConstants();
}

// A loop bounded by a uniform names the uniform by the code generator's float
// constant register. The code generator numbers those registers by the
// object code's constant declarations in order, each declaration taking its
// register count (the literal constants' declarations among them), and the
// compiler's export gives each uniform its location by the same walk over the
// same declarations; that location (plus the member's offset) is the register
// of the program's constant image the uniform's values are kept in. So the
// register of a bound is the image register as it stands.
//
// A bound's counts load when its uniform's register is among the queued
// updates, and all of a stage's after its program was selected (which loaded
// the program's own counts).
GLHwStateEmitter::LoopCounts GLHwStateEmitter::DueLoopCounts(HwProgramObject* poObject, MUINT32 uiStage,
                                                             const HwConstantQueue& q) {
    LoopCounts r;
    const bool bStale = m_abLoopCountsStale[uiStage];
    m_abLoopCountsStale[uiStage] = false;
    const bool bHas = uiStage == kHwVertexStage ? poObject->HasVertexShader() : poObject->HasFragmentShader();
    if (!bHas) return r;
    r.count = Target()->GLLoopBounds(uiStage, poObject->Handle(), &r.bounds);
    for (MUINT32 i = 0; i < r.count && i < 64; ++i) {
        const MUINT32 uiRegister = r.bounds[i].uiUniformRegister;
        bool bDue = bStale;
        for (MUINT32 k = 0; k < q.count && !bDue; ++k)
            bDue = uiRegister >= q.updates[k].start && uiRegister - q.updates[k].start < q.updates[k].count;
        if (bDue) r.due |= MUINT64{1} << i;
    }
    return r;
}

// n passes of the loop for the uniform's current value, as the outer and
// inner counts; a bound whose registers lie outside the image or the board's
// integer registers keeps the program's own counts.
void GLHwStateEmitter::LoadLoopCounts(HwProgramObject* poObject, MUINT32 uiStage, const LoopCounts& c) {
    constexpr MUINT32 kIntRegisters = 16;
    if (c.count == 0 || (c.due == 0 && c.count <= 64)) return;
    MUINT32 uiRegisters = 0;
    const float* pfImage = poObject->ConstantImage(uiStage, &uiRegisters);
    if (pfImage == nullptr) return;
    DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
    for (MUINT32 i = 0; i < c.count; ++i) {
        if (i < 64 && ((c.due >> i) & 1) == 0) continue;
        const LinkLoopBound& b = c.bounds[i];
        if (b.uiUniformRegister >= uiRegisters || b.uiComponent > 3 || b.uiOuterRegister >= kIntRegisters ||
            b.uiInnerRegister >= kIntRegisters || b.iDivisor < 1)
            continue;
        const IrLoopBoundCounts n =
            IrLoopBoundCountsFor(b.iStart, b.iStep, b.uiCompare, b.iScale,
                                 pfImage[b.uiUniformRegister * 4 + b.uiComponent], b.iDivisor, b.iAdded);
        const MINT32 iOuter = static_cast<MINT32>(n.outer), iInner = static_cast<MINT32>(n.inner);
        const MINT32 aiOuter[4] = {iOuter, iOuter, iOuter, iOuter}, aiInner[4] = {iInner, iInner, iInner, iInner};
        if (uiStage == kHwVertexStage) {
            Target()->SetVertexShaderIntConstants(b.uiOuterRegister, 1, aiOuter);
            Target()->SetVertexShaderIntConstants(b.uiInnerRegister, 1, aiInner);
        } else {
            Target()->SetPixelShaderIntConstants(b.uiOuterRegister, 1, aiOuter);
            Target()->SetPixelShaderIntConstants(b.uiInnerRegister, 1, aiInner);
        }
    }
}
