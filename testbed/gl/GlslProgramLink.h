// GLSL programs made through the driver's GL entry points, as the test rigs,
// the run's steps and the benchmarks make them: shaders compiled from one
// text each, attached in order, attribute locations bound, then linked.
#pragma once

#include <initializer_list>

#include "Common/ICD/GL/API/GLEntryCalls.h"

namespace tb::gl {

struct ShaderText {
    GLenum type;  // GL_VERTEX_SHADER or GL_FRAGMENT_SHADER
    const char* text;
};
struct AttribName {
    GLuint index;
    const char* name;
};

// A shader of the type compiled from the text (its status unchecked).
inline GLuint CompiledShader(GLenum eType, const char* pszText) {
    const GLuint s = GLEntry::glCreateShader(eType);
    GLEntry::glShaderSource(s, 1, &pszText, nullptr);
    GLEntry::glCompileShader(s);
    return s;
}

// A new program with the shaders compiled and attached in order (a null
// text is passed over), not linked.
inline GLuint ProgramOf(std::initializer_list<ShaderText> shaders) {
    const GLuint p = GLEntry::glCreateProgram();
    for (const ShaderText& s : shaders)
        if (s.text != nullptr) GLEntry::glAttachShader(p, CompiledShader(s.type, s.text));
    return p;
}

// ProgramOf the shaders, the attributes' locations bound, linked. *pbLinked
// (when given) says whether the link succeeded.
inline GLuint LinkedProgram(std::initializer_list<ShaderText> shaders, std::initializer_list<AttribName> attribs = {},
                            bool* pbLinked = nullptr) {
    const GLuint p = ProgramOf(shaders);
    for (const AttribName& a : attribs) GLEntry::glBindAttribLocation(p, a.index, a.name);
    GLEntry::glLinkProgram(p);
    GLint iStatus = 0;
    GLEntry::glGetProgramiv(p, 0x8B82, &iStatus);  // GL_LINK_STATUS
    if (pbLinked != nullptr) *pbLinked = iStatus == 1;
    return p;
}

}  // namespace tb::gl
