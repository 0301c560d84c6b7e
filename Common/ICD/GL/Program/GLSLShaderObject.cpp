/*
 * Runs one shader through its life: type, source, compile, queries and deferred deletion.
 * SetShaderType makes the compiler handle that Compile feeds with the text stored by SetSource, so
 * both come before a useful compile. The outcome stays in the compile status and, where the
 * compiler has no log to give, in a fixed failure text that the log queries prefer over the
 * compiler's own. Text queries all go out through CopyGLText, and deletion waits until the
 * attachment count reaches zero.
 */
#include "Common/ICD/GL/Program/GLSLShaderObject.h"

#include <algorithm>
#include <cstring>

#include "Common/ICD/GL/Program/ObjectNameTable.h"

// Copies at most iMaxLength - 1 characters and always terminates what it writes; the reported
// length leaves out the terminator. With 10 characters and iMaxLength 4, it writes 3 plus the null
// and reports 3.
void CopyGLText(const char* pchText, size_t cchText, GLsizei iMaxLength, GLsizei* piLength, GLchar* pszOut,
                GLErrorRecord* poErrors) {
    if (iMaxLength < 0) {
        poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    // Returning here keeps the subtraction below from wrapping around, as size_t is unsigned.
    if (iMaxLength == 0) {
        if (piLength != nullptr) *piLength = 0;
        return;
    }
    const size_t n = std::min(cchText, static_cast<size_t>(iMaxLength) - 1);
    if (pszOut != nullptr) {
        if (n != 0) std::memcpy(pszOut, pchText, n);
        pszOut[n] = '\0';
    }
    if (piLength != nullptr) *piLength = static_cast<GLsizei>(n);
}

GLSLShaderObject::~GLSLShaderObject() { ShDeleteHandle(m_hCompiler); }

// Any type other than kVertexShader gets a fragment compiler. The old handle goes first, and its
// log with it.
void GLSLShaderObject::SetShaderType(GLenum eType) {
    m_eShaderType = eType;
    ShDeleteHandle(m_hCompiler);
    m_hCompiler = ShCreateCompiler(eType == kVertexShader ? LanguageVertex : LanguageFragment, kCompilerOptions);
}

bool GLSLShaderObject::SetSource(GLsizei iCount, const GLchar* const* ppszStrings, const GLint* piLengths) {
    // The text is put together apart and takes the old one's place whole.
    TextBuffer oText;
    if (iCount >= 1 && ppszStrings != nullptr)
        for (GLsizei i = 0; i < iCount; ++i) {
            const GLchar* psz = ppszStrings[i];
            const GLint iLength = piLengths != nullptr ? piLengths[i] : -1;
            // A negative length, or no length array, means the string is null-terminated;
            // zero-length and null entries add nothing.
            if (iLength == 0 || psz == nullptr) continue;
            // Failing before the swap leaves the previous source intact.
            if (!oText.Append(psz, iLength < 0 ? std::strlen(psz) : static_cast<size_t>(iLength))) return false;
        }
    m_oSource.Swap(oText);
    return true;
}

namespace {
// What a failed compile whose compiler left no log says.
constexpr const char* kNoCompilerLog = "Internal compiler error\n";
}  // namespace

void GLSLShaderObject::Compile() {
    // Cleared first, or a stale text would hide the log of this compile.
    m_pszFailureLog = nullptr;
    if (m_hCompiler == nullptr) {
        m_ucCompileStatus = 0;
        m_pszFailureLog = kNoCompilerLog;
        return;
    }
    const char* apsz[1] = {m_oSource.CStr()};
    m_ucCompileStatus =
        ShCompileShader(m_hCompiler, apsz, 1, 1, &kDefaultBuiltInResource, kCompilerOptions) != 0 ? 1 : 0;
    // A failed compile always says why.
    if (!m_ucCompileStatus && ShGetInfoLogLength(m_hCompiler) <= 0) m_pszFailureLog = kNoCompilerLog;
}

bool GLSLShaderObject::GetParameter(GLenum ePname, GLint* piResult, GLErrorRecord* poErrors) const {
    GLint iValue;
    switch (ePname) {
    case glsl_pname::SHADER_TYPE: iValue = static_cast<GLint>(m_eShaderType); break;
    case glsl_pname::DELETE_STATUS: iValue = m_ucDeleteStatus; break;
    case glsl_pname::COMPILE_STATUS: iValue = m_ucCompileStatus; break;
    case glsl_pname::INFO_LOG_LENGTH: {
        const MINT32 iLength = m_pszFailureLog != nullptr ? static_cast<MINT32>(std::strlen(m_pszFailureLog))
                                                          : ShGetInfoLogLength(m_hCompiler);
        // The count includes the terminator, but an empty log gives 0. The 24 characters of
        // kNoCompilerLog give 25.
        iValue = iLength > 0 ? iLength + 1 : 0;
        break;
    }
    case glsl_pname::SHADER_SOURCE_LENGTH: iValue = static_cast<GLint>(m_oSource.Size() + 1); break;
    // An unknown name leaves *piResult untouched.
    default: poErrors->Record(glenum::INVALID_ENUM); return false;
    }
    *piResult = iValue;
    return true;
}

void GLSLShaderObject::GetInfoLog(GLsizei iMaxLength, GLsizei* piLength, GLchar* pszText,
                                  GLErrorRecord* poErrors) const {
    if (m_pszFailureLog != nullptr)
        return CopyGLText(m_pszFailureLog, std::strlen(m_pszFailureLog), iMaxLength, piLength, pszText, poErrors);
    // A null log is fine here: its length becomes 0, so CopyGLText never reads the pointer.
    const char* pszLog = iMaxLength > 0 ? ShGetInfoLogText(m_hCompiler) : nullptr;
    const MINT32 iLength = pszLog != nullptr ? ShGetInfoLogLength(m_hCompiler) : 0;
    CopyGLText(pszLog, iLength > 0 ? static_cast<size_t>(iLength) : 0, iMaxLength, piLength, pszText, poErrors);
}

void GLSLShaderObject::GetSource(GLsizei iBufSize, GLsizei* piLength, GLchar* pszText, GLErrorRecord* poErrors) const {
    CopyGLText(m_oSource.CStr(), m_oSource.Size(), iBufSize, piLength, pszText, poErrors);
}

void GLSLShaderObject::ReleaseAttachment(SharedObjectNameTable* poTables) {
    if (m_uiAttachments != 0) m_uiAttachments -= 1;
    // Completes a Delete that was put off: only the last detach of a flagged shader unregisters
    // it.
    if (m_ucDeleteStatus == 1 && m_uiAttachments == 0 && poTables != nullptr) poTables->Unregister(this);
}

void GLSLShaderObject::Delete(SharedObjectNameTable* poTables) {
    if (m_uiAttachments != 0) {
        m_ucDeleteStatus = 1;
        return;
    }
    if (poTables != nullptr) poTables->Unregister(this);
}
