// One shading-language shader: its source text, the compiler handle that
// compiles it and keeps the results and info log, and the compile status,
// attachment count and delete status the GL queries answer.
#pragma once

#include <string_view>

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/Program/GLSLObject.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "core/runtime/TextBuffer.h"

class SharedObjectNameTable;

class GLSLShaderObject final : public GLSLObject {
public:
    static constexpr GLenum kVertexShader = glenum::VERTEX_SHADER;
    static constexpr GLenum kFragmentShader = glenum::FRAGMENT_SHADER;
    // The options every compiler handle is made and compiled with.
    static constexpr MUINT32 kCompilerOptions = 4;

    GLSLShaderObject() : GLSLObject(kShaderObjectType) {}
    ~GLSLShaderObject() override;

    // Stores the type and makes the compiler handle: the vertex language for
    // GL_VERTEX_SHADER, the fragment language for every other value.
    void SetShaderType(GLenum eType);
    // glShaderSource: the strings concatenated (a negative length means up
    // to the NUL, a null length array means every string up to its NUL).
    // False, the source as it was, when there is no memory for the text.
    bool SetSource(GLsizei iCount, const GLchar* const* ppszStrings, const GLint* piLengths);
    // glCompileShader; nothing without a compiler handle.
    void Compile();
    // False (GL_INVALID_ENUM recorded, nothing written) for a pname outside the table.
    bool GetParameter(GLenum ePname, GLint* piResult, GLErrorRecord* poErrors) const;
    void GetInfoLog(GLsizei iMaxLength, GLsizei* piLength, GLchar* pszText, GLErrorRecord* poErrors) const;
    void GetSource(GLsizei iBufSize, GLsizei* piLength, GLchar* pszText, GLErrorRecord* poErrors) const;

    void AddAttachment() { m_uiAttachments += 1; }
    // One attachment fewer; the last one of a shader whose deletion is
    // pending unregisters (and so destroys) it.
    void ReleaseAttachment(SharedObjectNameTable* poTables);
    // glDeleteShader on this shader: pending while attached, else gone now.
    void Delete(SharedObjectNameTable* poTables);

    GLenum ShaderType() const { return m_eShaderType; }
    ShHandle Compiler() const { return m_hCompiler; }
    std::string_view Source() const { return m_oSource.View(); }
    MUINT32 Attachments() const { return m_uiAttachments; }
    MUINT8 CompileStatus() const { return m_ucCompileStatus; }
    MUINT8 DeleteStatus() const { return m_ucDeleteStatus; }

private:
    GLenum m_eShaderType = kVertexShader;
    ShHandle m_hCompiler = nullptr;
    TextBuffer m_oSource;
    MUINT32 m_uiAttachments = 0;
    MUINT8 m_ucCompileStatus = 0;
    // The log of a compile that failed before the compiler could say why
    // (a constant text), or null.
    const char* m_pszFailureLog = nullptr;
    MUINT8 m_ucDeleteStatus = 0;
};

// The GL enums of shader and program queries.
namespace glsl_pname {
constexpr GLenum OBJECT_TYPE = 0x8B4E;
constexpr GLenum SHADER_TYPE = 0x8B4F;
constexpr GLenum DELETE_STATUS = 0x8B80;
constexpr GLenum COMPILE_STATUS = 0x8B81;
constexpr GLenum LINK_STATUS = 0x8B82;
constexpr GLenum VALIDATE_STATUS = 0x8B83;
constexpr GLenum INFO_LOG_LENGTH = 0x8B84;
constexpr GLenum ATTACHED_OBJECTS = 0x8B85;
constexpr GLenum ACTIVE_UNIFORMS = 0x8B86;
constexpr GLenum ACTIVE_UNIFORM_MAX_LENGTH = 0x8B87;
constexpr GLenum SHADER_SOURCE_LENGTH = 0x8B88;
constexpr GLenum ACTIVE_ATTRIBUTES = 0x8B89;
constexpr GLenum ACTIVE_ATTRIBUTE_MAX_LENGTH = 0x8B8A;
}  // namespace glsl_pname

// Copies at most iMaxLength - 1 bytes of a log or source and a NUL, as the
// GL text queries do: nothing for a negative size (GL_INVALID_VALUE), only
// the length 0 for size 0.
void CopyGLText(const char* pchText, size_t cchText, GLsizei iMaxLength, GLsizei* piLength, GLchar* pszOut,
                GLErrorRecord* poErrors);
