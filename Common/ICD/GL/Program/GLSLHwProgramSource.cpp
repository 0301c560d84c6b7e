#include "Common/ICD/GL/Program/GLSLHwProgramSource.h"

#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "Common/ICD/GL/Program/GLSLProgramState.h"
#include "Common/ICD/GL/Program/GLSLShaderObject.h"

HwProgramObject* GLSLHwProgramSource::ActiveProgram(MUINT32 uiStage) {
    if (m_poState == nullptr || uiStage > kHwFragmentStage) return nullptr;
    GLSLProgramObject* po =
        uiStage == kHwVertexStage ? m_poState->EffectiveVertexProgram() : m_poState->EffectiveFragmentProgram();
    if (po == nullptr) return nullptr;
    // One program object active for both stages is one object to the
    // emitter: its two stages are linked together.
    if (uiStage == kHwFragmentStage && po == m_poState->EffectiveVertexProgram()) uiStage = kHwVertexStage;
    StageProgram& s = m_aoStages[uiStage];
    s.source = this;
    s.program = po;
    return &s;
}

// Read from the state again: a stage's view may outlive its program.
void GLSLHwProgramSource::ClearPendingConstants() {
    if (m_poState == nullptr) return;
    for (GLSLProgramObject* po : {m_poState->EffectiveVertexProgram(), m_poState->EffectiveFragmentProgram()}) {
        if (po == nullptr) continue;
        po->VertexUpdates().Clear();
        po->FragmentUpdates().Clear();
    }
}

ProgramBinding* GLSLHwProgramSource::StageProgram::Binding() const {
    ProgramBinding* b = source->m_poState->FindBinding(program->Handle());
    // A record left by a destroyed program under the same handle starts afresh.
    if (b != nullptr && b->owner != program->Identity()) source->m_poState->FindOrCreateBinding(program, &b);
    return b;
}

MUINT32 GLSLHwProgramSource::StageProgram::Handle() const { return program->Handle(); }
bool GLSLHwProgramSource::StageProgram::HasVertexShader() const { return program->m_ucHasVertex != 0; }
bool GLSLHwProgramSource::StageProgram::HasFragmentShader() const { return program->m_ucHasFragment != 0; }
MUINT32 GLSLHwProgramSource::StageProgram::LinkStamp() const { return program->m_uiLinkSerial; }

// The stage's hardware program carries the link serial this context's
// binding built it from; none without a binding (the program never linked
// in this context's share group).
HwProgramBinding* GLSLHwProgramSource::StageProgram::GetHardwareProgram(MUINT32 uiStage) {
    const ProgramBinding* b = Binding();
    if (b == nullptr || uiStage > kHwFragmentStage) return nullptr;
    m_aoHardware[uiStage].linkStamp = b->linkSerial;
    return &m_aoHardware[uiStage];
}

void GLSLHwProgramSource::StageProgram::Rebuild(MUINT32 eShaderType) {
    ProgramBinding* b = Binding();
    if (b == nullptr || source->m_poLink == nullptr) return;
    MUINT32 uiResult = 0;
    program->CreateHardwareShader(b, source->m_poLink, eShaderType, &uiResult);
    b->linkSerial = program->m_uiLinkSerial;
}

void GLSLHwProgramSource::StageProgram::LinkHardwarePrograms() {
    ProgramBinding* b = Binding();
    if (b != nullptr && source->m_poLink != nullptr) program->CreateHardwareProgram(b, source->m_poLink);
}

void GLSLHwProgramSource::StageProgram::UploadBuiltinUniforms(GLContext* poContext, MUINT32 uiA, MUINT32 uiB) {
    program->UploadBuiltinUniforms(poContext, uiA, uiB);
}

// The program's pending runs of the stage move into the queue the emitter
// sends (the values stay in the context's constant pool). When the queue
// cannot grow, the stage sends the span of its constant image that the runs
// cover: the image holds the latest value of every register a run names, so
// the board ends with the same constants and no update is lost. An image
// that a commit could not queue is sent the same way.
HwConstantQueue& GLSLHwProgramSource::StageProgram::Constants(MUINT32 uiStage) {
    const MUINT32 s = uiStage == kHwVertexStage ? 0 : 1;
    RecordArray<ConstantUpdateRecord>& pending = s == 0 ? program->VertexUpdates() : program->FragmentUpdates();
    RecordArray<HwConstantUpdate>& held = m_aoUpdates[s];
    HwConstantQueue& q = m_aoQueues[s];
    if (q.count == 0) {
        held.Clear();
        m_abSpan[s] = false;
    }
    // An image a commit could not queue goes whole.
    const bool bImageDue = program->TakeImageDue(s);
    if (!m_abSpan[s] && !bImageDue && held.MakeRoom(pending.Size())) {
        for (const ConstantUpdateRecord& r : pending) held.Append({r.firstRegister, r.registerCount, r.values, 0});
        pending.Clear();
        q.updates = held.begin();
        q.count = held.Size();
        return q;
    }
    HwConstantUpdate& span = m_aoSpan[s];
    MUINT32 uiFirst = m_abSpan[s] ? span.start : GLSLProgramObject::kImageRegisters;
    MUINT32 uiEnd = m_abSpan[s] ? span.start + span.count : 0;
    const auto Cover = [&](MUINT32 uiStart, MUINT32 uiCount) {
        if (uiStart < uiFirst) uiFirst = uiStart;
        if (uiStart + uiCount > uiEnd) uiEnd = uiStart + uiCount;
    };
    const MINT32 iImageRegisters = s == 0 ? program->m_iVertexRegisterCount : program->m_iFragmentRegisterCount;
    if (bImageDue && iImageRegisters > 0) Cover(0, static_cast<MUINT32>(iImageRegisters));
    for (const HwConstantUpdate& u : held) Cover(u.start, u.count);
    for (const ConstantUpdateRecord& r : pending) Cover(r.firstRegister, r.registerCount);
    held.Clear();
    pending.Clear();
    if (uiEnd > GLSLProgramObject::kImageRegisters) uiEnd = GLSLProgramObject::kImageRegisters;
    if (uiFirst >= uiEnd) {
        q.count = 0;
        return q;
    }
    const float* pfImage = s == 0 ? program->VertexImage() : program->FragmentImage();
    span = {uiFirst, uiEnd - uiFirst, pfImage + uiFirst * 4, 0};
    m_abSpan[s] = true;
    q.updates = &span;
    q.count = 1;
    return q;
}

const float* GLSLHwProgramSource::StageProgram::ConstantImage(MUINT32 uiStage, MUINT32* puiRegisters) {
    *puiRegisters = GLSLProgramObject::kImageRegisters;
    return uiStage == kHwVertexStage ? program->VertexImage() : program->FragmentImage();
}
