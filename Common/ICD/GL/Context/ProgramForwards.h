// The program commands that the command implementation hands on with their
// GL arguments unchanged: slot, name, result, parameters, arguments, the
// state that carries the command out, the leading selector the
// shading-language state receives, and whether the vendor fragment-shader
// area is marked afterwards. The signatures are checked against the GLApi
// slots where the commands are defined.
//
// Selectors: 0 names the shading-language objects of the shared object
// table; GL_PROGRAM_OBJECT_ARB (0x8B40) makes the uniform commands act on
// the current program object.
#pragma once

// X(Slot, Name, Result, Params, Args, State, Selector, Mark)
#define R7V_GL_PROGRAM_FORWARDS(X)                                                                                    \
    X(305, glDeleteObjectARB, void, (GLhandleARB obj), (obj), Glsl, 0, false)                                         \
    X(306, glDeleteProgram, void, (GLuint program), (program), Glsl, 0, false)                                        \
    X(307, glDeleteShader, void, (GLuint shader), (shader), Glsl, 0, false)                                           \
    X(309, glDetachShader, void, (GLuint program, GLuint shader), (program, shader), Glsl, 0, false)                  \
    X(310, glCreateShader, GLuint, (GLenum type), (type), Glsl, 0, false)                                             \
    X(311, glShaderSource, void, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length),    \
      (shader, count, string, length), Glsl, 0, false)                                                                \
    X(312, glCompileShader, void, (GLuint shader), (shader), Glsl, 0, false)                                          \
    X(313, glCreateProgram, GLuint, (), (), Glsl, 0, false)                                                           \
    X(314, glAttachShader, void, (GLuint program, GLuint shader), (program, shader), Glsl, 0, false)                  \
    X(315, glLinkProgram, void, (GLuint program), (program), Glsl, 0, false)                                          \
    X(317, glValidateProgram, void, (GLuint program), (program), Glsl, 0, false)                                      \
    X(318, glUniform1fv, void, (GLint location, GLsizei count, const GLfloat* value), (location, count, value), Glsl, \
      0x8B40, false)                                                                                                  \
    X(319, glUniform2fv, void, (GLint location, GLsizei count, const GLfloat* value), (location, count, value), Glsl, \
      0x8B40, false)                                                                                                  \
    X(320, glUniform3fv, void, (GLint location, GLsizei count, const GLfloat* value), (location, count, value), Glsl, \
      0x8B40, false)                                                                                                  \
    X(321, glUniform4fv, void, (GLint location, GLsizei count, const GLfloat* value), (location, count, value), Glsl, \
      0x8B40, false)                                                                                                  \
    X(322, glUniform1iv, void, (GLint location, GLsizei count, const GLint* value), (location, count, value), Glsl,   \
      0x8B40, false)                                                                                                  \
    X(323, glUniform2iv, void, (GLint location, GLsizei count, const GLint* value), (location, count, value), Glsl,   \
      0x8B40, false)                                                                                                  \
    X(324, glUniform3iv, void, (GLint location, GLsizei count, const GLint* value), (location, count, value), Glsl,   \
      0x8B40, false)                                                                                                  \
    X(325, glUniform4iv, void, (GLint location, GLsizei count, const GLint* value), (location, count, value), Glsl,   \
      0x8B40, false)                                                                                                  \
    X(326, glUniformMatrix2fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),      \
      (location, count, transpose, value), Glsl, 0x8B40, false)                                                       \
    X(327, glUniformMatrix3fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),      \
      (location, count, transpose, value), Glsl, 0x8B40, false)                                                       \
    X(328, glUniformMatrix4fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),      \
      (location, count, transpose, value), Glsl, 0x8B40, false)                                                       \
    X(331, glGetInfoLogARB, void, (GLhandleARB obj, GLsizei maxLength, GLsizei * length, GLcharARB * infoLog),        \
      (obj, maxLength, length, infoLog), Glsl, 0, false)                                                              \
    X(332, glGetProgramInfoLog, void, (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * infoLog),          \
      (program, bufSize, length, infoLog), Glsl, 0, false)                                                            \
    X(333, glGetShaderInfoLog, void, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * infoLog),            \
      (shader, bufSize, length, infoLog), Glsl, 0, false)                                                             \
    X(334, glGetAttachedShaders, void, (GLuint program, GLsizei maxCount, GLsizei * count, GLuint * shaders),         \
      (program, maxCount, count, shaders), Glsl, 0, false)                                                            \
    X(335, glGetUniformLocation, GLint, (GLuint program, const GLchar* name), (program, name), Glsl, 0, false)        \
    X(336, glGetActiveUniform, void,                                                                                  \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei * length, GLint * size, GLenum * type, GLchar * name),  \
      (program, index, bufSize, length, size, type, name), Glsl, 0, false)                                            \
    X(337, glGetUniformfv, void, (GLuint program, GLint location, GLfloat * params), (program, location, params),     \
      Glsl, 0, false)                                                                                                 \
    X(338, glGetUniformiv, void, (GLuint program, GLint location, GLint * params), (program, location, params), Glsl, \
      0, false)                                                                                                       \
    X(339, glGetShaderSource, void, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * source),              \
      (shader, bufSize, length, source), Glsl, 0, false)                                                              \
    X(340, glGetProgramiv, void, (GLuint program, GLenum pname, GLint * params), (program, pname, params), Glsl, 0,   \
      false)                                                                                                          \
    X(341, glGetShaderiv, void, (GLuint shader, GLenum pname, GLint * params), (shader, pname, params), Glsl, 0,      \
      false)                                                                                                          \
    X(350, glBindAttribLocation, void, (GLuint program, GLuint index, const GLchar* name), (program, index, name),    \
      Glsl, 0, false)                                                                                                 \
    X(351, glGetActiveAttrib, void,                                                                                   \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei * length, GLint * size, GLenum * type, GLchar * name),  \
      (program, index, bufSize, length, size, type, name), Glsl, 0, false)                                            \
    X(352, glGetAttribLocation, GLint, (GLuint program, const GLchar* name), (program, name), Glsl, 0, false)
