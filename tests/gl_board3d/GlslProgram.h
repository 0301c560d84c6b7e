// A GLSL program of two shader texts, or of one, through the GL calls of G (the
// driver's entry points or OSMesa's), linked and made current, and its end;
// an ARB fragment program of one text, loaded and enabled, and its end.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

namespace ctxtest {

template <class G>
GLuint GlslUse(const GLchar* vs, const GLchar* fs) {
    const GLuint v = G::glCreateShader(GL_VERTEX_SHADER), f = G::glCreateShader(GL_FRAGMENT_SHADER);
    G::glShaderSource(v, 1, &vs, nullptr);
    G::glShaderSource(f, 1, &fs, nullptr);
    G::glCompileShader(v);
    G::glCompileShader(f);
    const GLuint p = G::glCreateProgram();
    G::glAttachShader(p, v);
    G::glAttachShader(p, f);
    G::glLinkProgram(p);
    G::glDeleteShader(v);
    G::glDeleteShader(f);
    G::glUseProgram(p);
    return p;
}
// A GLSL program of one shader text of one stage (the fixed function does
// the other stage's work), linked and made current.
template <class G>
GLuint GlslStageUse(GLenum stage, const GLchar* text) {
    const GLuint s = G::glCreateShader(stage);
    G::glShaderSource(s, 1, &text, nullptr);
    G::glCompileShader(s);
    const GLuint p = G::glCreateProgram();
    G::glAttachShader(p, s);
    G::glLinkProgram(p);
    G::glDeleteShader(s);
    G::glUseProgram(p);
    return p;
}
template <class G>
void GlslEnd(GLuint p) {
    G::glUseProgram(0);
    G::glDeleteProgram(p);
}

template <class G>
GLuint ArbFragmentUse(const char* text) {
    GLuint p = 0;
    G::glGenProgramsARB(1, &p);
    G::glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, p);
    G::glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(std::strlen(text)), text);
    G::glEnable(GL_FRAGMENT_PROGRAM_ARB);
    return p;
}
template <class G>
void ArbFragmentEnd(GLuint p) {
    G::glDisable(GL_FRAGMENT_PROGRAM_ARB);
    G::glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0);
    G::glDeleteProgramsARB(1, &p);
}

}  // namespace ctxtest
