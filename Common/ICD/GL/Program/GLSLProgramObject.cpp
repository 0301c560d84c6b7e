/*
 * Keeps one GLSL program's attached shaders, its link results and the register images of its two
 * stages. Attaching files a shader in the list of its stage; a reset clears what a link produces
 * but leaves those lists alone, so the program can be linked again. For a bind, the built-in
 * uniforms are refreshed first, then each stage's image is copied to a pool block and noted as an
 * update for the draw. The info log and the parameter queries read the state that the last reset
 * and link left behind.
 */
#include "Common/ICD/GL/Program/GLSLProgramObject.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Program/BuiltInUniforms.h"
#include "Common/ICD/GL/Program/GLSLShaderObject.h"
#include "Common/ICD/GL/Program/ProgramBinding.h"
#include "Common/ICD/GL/Program/ProgramConstantPool.h"

namespace {
// Starts at 1, so a program's identity is never 0. Relaxed order is enough because only uniqueness
// matters, and unlike an address the number is not reused after a program is deleted.
std::atomic<MUINT64> g_uiNextProgramIdentity{1};
}

GLSLProgramObject::GLSLProgramObject()
    : GLSLObject(kProgramObjectType), m_uiIdentity(g_uiNextProgramIdentity.fetch_add(1, std::memory_order_relaxed)) {
    // Room kept across links and draws; without it the lists grow on use.
    m_aoVertexUpdates.Reserve(kUpdateListRoom);
    m_aoFragmentUpdates.Reserve(kUpdateListRoom);
    // The fills from here on match those in ResetLinkState; change both together, or a new program
    // and a reset one will differ.
    std::memset(m_afVertexImage, 0, sizeof(m_afVertexImage));
    std::memset(m_afFragmentImage, 0, sizeof(m_afFragmentImage));
    for (MINT32& i : m_aiVaryingMap) i = -1;
    std::memset(m_aucElementTable, 0xFF, sizeof(m_aucElementTable));
    for (MINT32& i : m_aiBuiltinSlots) i = -1;
    for (MINT32& i : m_aiTexRectSlots) i = -1;
}

// Only the code blocks are freed here. Releasing attachments or hardware objects takes the name
// tables or a binding and link, which a destructor is not given, so that has to happen earlier.
GLSLProgramObject::~GLSLProgramObject() { FreeObjectCode(); }

// The built-ins read from the context's state, by this program's upload
// stamps in the context's binding against the context's change counters.
void GLSLProgramObject::UploadBuiltinUniforms(GLContext* poContext, MUINT32 uiRecord, MUINT32 uiForce) {
    if (poContext == nullptr) return;
    GLApiExec& oExec = poContext->m_oExec;
    GLSLProgramState& oState = oExec.GlslProgram();
    ProgramBinding* poBinding = nullptr;
    // The upload stamps live in the binding, not in the program, so each context tracks for itself
    // which built-ins are out of date.
    oState.FindOrCreateBinding(this, &poBinding);
    if (poBinding == nullptr) return;  // GL_OUT_OF_MEMORY recorded
    // The loop below uses one index for both counters and upload groups; a counter added without
    // its group stops the build here.
    static_assert(MUINT32(ChangeCounter::Count) == kUploadGroupCount);
    MUINT32 auiCounters[kUploadGroupCount];
    for (MUINT32 i = 0; i < kUploadGroupCount; ++i) auiCounters[i] = oExec.Counter(ChangeCounter(i));
    // In the call that follows, the leading :: is needed: without it the name would find this
    // member function, not the free one.
    ExecBuiltInState oSource(oExec);
    ::UploadBuiltinUniforms(*this, oSource, &oState.ConstantPool(), poBinding->stamps, auiCounters, uiRecord, uiForce);
}

void GLSLProgramObject::InitForShareGroup(void* pvShareGroup) {
    m_pvShareGroup = pvShareGroup;
    ResetLinkState();
}

// Both the reset and the destructor come through here; nulling the pointers keeps the second call
// from freeing the blocks again.
void GLSLProgramObject::FreeObjectCode() {
    if (m_puiVertexCode != nullptr) g_poAllocator->Free(m_puiVertexCode);
    if (m_puiFragmentCode != nullptr) g_poAllocator->Free(m_puiFragmentCode);
    m_puiVertexCode = m_puiFragmentCode = nullptr;
    m_uiVertexCodeSize = m_uiFragmentCodeSize = 0;
}

void GLSLProgramObject::ResetLinkState(ProgramBinding* poBinding, ProgramHardwareLink* poLink) {
    m_poVertexShader = m_poFragmentShader = nullptr;
    m_ucHasVertex = m_ucHasFragment = 0;
    m_iAttributeCount = 0;
    m_iLongestAttributeName = 0;
    for (GLSLAttributeEntry& o : m_aoAttributes) o = GLSLAttributeEntry();
    m_uiVertexStride = 0;
    m_uiVaryingSlotCount = 0;
    for (MINT32& i : m_aiVaryingMap) i = -1;
    m_uiFragmentTexCoordReads = 0;
    m_uiDeclarationSize = 0;
    // Needs both the binding and the link; a reset without them leaves the hardware objects as
    // they are.
    if (poBinding != nullptr && poLink != nullptr) ReleaseHardwareObjects(poBinding, poLink);
    FreeObjectCode();
    for (GLSLSamplerSlot& o : m_aoSamplers) o = GLSLSamplerSlot();
    m_iVertexSamplerCount = m_iFragmentSamplerCount = 0;
    m_oUniformNames.Clear();
    m_iLongestUniformName = 0;
    m_uiActiveUniformCount = m_uiUniformRecordCount = 0;
    m_iVertexRegisterCount = m_iFragmentRegisterCount = 0;
    m_ucUsesBuiltins = 0;
    m_uiBuiltinMask = 0;
    m_uiTexRectMask = 0;
    for (MINT32& i : m_aiBuiltinSlots) i = -1;
    for (MINT32& i : m_aiTexRectSlots) i = -1;
    m_aoUniforms.Clear();
    m_auiActiveUniforms.Clear();
    // The names above pointed into the link texts.
    m_oLinkText.Clear();
    // These updates and due flags describe the old link's registers; dropping them together keeps
    // a draw from sending those constants.
    m_aoVertexUpdates.Clear();
    m_aoFragmentUpdates.Clear();
    m_abImageDue[0] = m_abImageDue[1] = false;
    std::memset(m_afVertexImage, 0, sizeof(m_afVertexImage));
    std::memset(m_afFragmentImage, 0, sizeof(m_afFragmentImage));
    m_uiOutputFlags = 0;
    m_ucSamplerConflict = 0;
    m_ucValidateStatus = 1;
    m_ucLinkStatus = 0;
    m_oInfoLog.info.erase();
    std::memset(m_aucElementTable, 0xFF, sizeof(m_aucElementTable));
}

// Any type other than vertex goes to the fragment list. The attachment is counted only after the
// append succeeds, so a failure leaves nothing to undo. Duplicates are not refused here;
// IsAttached is the test for that.
bool GLSLProgramObject::AttachShader(GLSLShaderObject* poShader) {
    auto& oList = poShader->ShaderType() == GLSLShaderObject::kVertexShader ? m_oVertexShaders : m_oFragmentShaders;
    if (!oList.Append(poShader)) return false;
    poShader->AddAttachment();
    return true;
}

bool GLSLProgramObject::IsAttached(const GLSLShaderObject* poShader) const {
    const auto& oList =
        poShader->ShaderType() == GLSLShaderObject::kVertexShader ? m_oVertexShaders : m_oFragmentShaders;
    for (const GLSLShaderObject* po : oList)
        if (po == poShader) return true;
    return false;
}

void GLSLProgramObject::DetachShader(GLSLShaderObject* poShader, SharedObjectNameTable* poTables) {
    auto& oList = poShader->ShaderType() == GLSLShaderObject::kVertexShader ? m_oVertexShaders : m_oFragmentShaders;
    // Walks backwards so that an erase does not shift entries still to be visited.
    for (MUINT32 i = oList.Size(); i-- > 0;)
        if (oList[i] == poShader) oList.Erase(i);
    // One attachment is released whatever the loop found, so the shader must be attached when this
    // is called.
    poShader->ReleaseAttachment(poTables);
}

void GLSLProgramObject::DetachAllShaders(SharedObjectNameTable* poTables) {
    for (auto* poList : {&m_oVertexShaders, &m_oFragmentShaders})
        for (GLSLShaderObject* po : *poList)
            if (po != nullptr) po->ReleaseAttachment(poTables);
    m_oVertexShaders.FreeStorage();
    m_oFragmentShaders.FreeStorage();
}

// An unknown name records INVALID_ENUM and leaves *piResult untouched.
bool GLSLProgramObject::GetParameter(GLenum ePname, GLint* piResult, GLErrorRecord* poErrors) const {
    GLint iValue;
    switch (ePname) {
    case glsl_pname::DELETE_STATUS: iValue = m_ucDeleteStatus; break;
    case glsl_pname::LINK_STATUS: iValue = m_ucLinkStatus; break;
    case glsl_pname::VALIDATE_STATUS: iValue = m_ucValidateStatus; break;
    case glsl_pname::INFO_LOG_LENGTH: {
        const size_t n = m_oInfoLog.info.size();
        // The length includes the terminating NUL: a 20-character log reports 21, an empty one 0.
        iValue = n != 0 ? static_cast<GLint>(n + 1) : 0;
        break;
    }
    case glsl_pname::ATTACHED_OBJECTS:
        iValue = static_cast<GLint>(m_oVertexShaders.Size() + m_oFragmentShaders.Size());
        break;
    case glsl_pname::ACTIVE_UNIFORMS: iValue = static_cast<GLint>(m_uiActiveUniformCount); break;
    case glsl_pname::ACTIVE_UNIFORM_MAX_LENGTH: iValue = m_iLongestUniformName + 1; break;
    case glsl_pname::ACTIVE_ATTRIBUTES: iValue = m_iAttributeCount; break;
    case glsl_pname::ACTIVE_ATTRIBUTE_MAX_LENGTH: iValue = m_iLongestAttributeName + 1; break;
    default: poErrors->Record(glenum::INVALID_ENUM); return false;
    }
    *piResult = iValue;
    return true;
}

void GLSLProgramObject::GetInfoLog(GLsizei iMaxLength, GLsizei* piLength, GLchar* pszText,
                                   GLErrorRecord* poErrors) const {
    const std::string& s = m_oInfoLog.info.getText();
    CopyGLText(s.data(), s.size(), iMaxLength, piLength, pszText, poErrors);
}

void GLSLProgramObject::GetAttachedShaders(GLsizei iMaxCount, GLsizei* piCount, GLuint* puiShaders) const {
    const GLsizei iTotal = static_cast<GLsizei>(m_oVertexShaders.Size() + m_oFragmentShaders.Size());
    // Vertex shaders come first: with two vertex shaders, one fragment shader and room for two,
    // only the vertex names are returned and the count is 2.
    const GLsizei n = iTotal <= iMaxCount ? iTotal : iMaxCount;
    GLsizei i = 0;
    if (puiShaders != nullptr)
        for (const auto* poList : {&m_oVertexShaders, &m_oFragmentShaders})
            for (const GLSLShaderObject* po : *poList) {
                // Leaves only the inner loop; the fragment list then stops at its own first test.
                if (i >= n) break;
                puiShaders[i++] = po->Name();
            }
    if (piCount != nullptr) *piCount = n;
}

// Replaces all pending updates with one per stage that covers its registers from 0 up, so earlier
// partial updates are no longer needed.
void GLSLProgramObject::CommitConstants(ProgramConstantPool* poPool) {
    m_aoVertexUpdates.Clear();
    m_aoFragmentUpdates.Clear();
    m_abImageDue[0] = m_abImageDue[1] = false;
    struct Stage {
        MINT32 registers;
        float (*image)[4];
        RecordArray<ConstantUpdateRecord>* list;
        bool* due;
    };
    const Stage aoStages[] = {{m_iVertexRegisterCount, m_afVertexImage, &m_aoVertexUpdates, &m_abImageDue[0]},
                              {m_iFragmentRegisterCount, m_afFragmentImage, &m_aoFragmentUpdates, &m_abImageDue[1]}};
    for (const Stage& o : aoStages) {
        if (o.registers <= 0) continue;
        // The clamp keeps the copy below inside the image.
        const MUINT32 r = static_cast<MUINT32>(o.registers) <= kImageRegisters ? o.registers : kImageRegisters;
        // Without room or a block the image is still due: the draw sends it
        // from the image itself.
        if (!o.list->MakeRoom(1)) {
            poPool->RecordNoMemory();
            *o.due = true;
            continue;
        }
        // Room in the list was secured first, so a block obtained here can be recorded by the
        // append below.
        float* pf = poPool->AllocConstants(r);
        if (pf == nullptr) {
            *o.due = true;
            continue;
        }
        // A register is four floats, 16 bytes: 12 registers copy 192 bytes.
        std::memcpy(pf, o.image, r * 16);
        o.list->Append({0, r, pf});
    }
}

void GLSLProgramObject::PrepareForBind(GLContext* poContext, ProgramConstantPool* poPool) {
    // Must come before the commit, which copies the images: in the other order the draw would get
    // the previous built-in values.
    UploadBuiltinUniforms(poContext, 0, 0);
    CommitConstants(poPool);
}

void GLSLProgramObject::LogMessage(MUINT32 uiSeverity, const char* pszFormat, ...) {
    AppendInfoLogPrefix(m_oInfoLog, uiSeverity);
    // Longer messages are cut to 511 characters plus the NUL. The prefix goes to the sink directly
    // and takes no room here.
    char ach[512];
    va_list ap;
    va_start(ap, pszFormat);
    std::vsnprintf(ach, sizeof(ach), pszFormat, ap);
    va_end(ap);
    m_oInfoLog.info.write(ach);
}
