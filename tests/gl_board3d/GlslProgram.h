// A GLSL program of two shader texts through the GL calls of G (the
// driver's entry points or OSMesa's), linked and made current, and its end.
#pragma once

#include <GL/gl.h>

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
template <class G>
void GlslEnd(GLuint p) {
    G::glUseProgram(0);
    G::glDeleteProgram(p);
}

}  // namespace ctxtest
