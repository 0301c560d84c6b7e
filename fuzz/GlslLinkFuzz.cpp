// Fuzz target over GLSL programs through the GL entry points: each input is
// a vertex and a fragment shader, as the sections "[vertex shader]" and
// "[fragment shader]" of a shader_test file (or, without those, the text
// before and after the first zero byte). Each source goes in with its length
// in a block of exactly that length; the shaders are compiled, attached and
// linked, and a linked program is made current, its uniforms set and a
// triangle drawn with it.
#include <cstdint>
#include <string_view>

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "fuzz/FuzzSupport.h"

namespace {

namespace E = GLEntry;

constexpr GLenum kFragmentShader = 0x8B30, kVertexShader = 0x8B31, kLinkStatus = 0x8B82, kActiveUniforms = 0x8B86;

// The text of a section: from the line after its header to the next line
// that opens with '['.
std::string_view Section(std::string_view text, std::string_view header) {
    std::size_t at = text.find(header);
    if (at == std::string_view::npos) return {};
    at = text.find('\n', at);
    if (at == std::string_view::npos) return {};
    ++at;
    const std::size_t next = text.find("\n[", at);
    return next == std::string_view::npos ? text.substr(at) : text.substr(at, next + 1 - at);
}

GLuint Shader(GLenum type, std::string_view text) {
    const std::unique_ptr<char[]> block = fuzz::Exact(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const GLuint shader = E::glCreateShader(type);
    const GLchar* source = block.get();
    const GLint length = static_cast<GLint>(text.size());
    E::glShaderSource(shader, 1, &source, &length);
    E::glCompileShader(shader);
    return shader;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::GlContext context;
    if (!context.Ok()) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string_view vertex = Section(text, "[vertex shader]"), fragment = Section(text, "[fragment shader]");
    if (vertex.empty() && fragment.empty()) {
        const std::size_t zero = text.find('\0');
        vertex = text.substr(0, zero);
        fragment = zero == std::string_view::npos ? std::string_view() : text.substr(zero + 1);
    }
    const GLuint program = E::glCreateProgram();
    GLuint shaders[2] = {};
    if (!vertex.empty()) E::glAttachShader(program, shaders[0] = Shader(kVertexShader, vertex));
    if (!fragment.empty()) E::glAttachShader(program, shaders[1] = Shader(kFragmentShader, fragment));
    E::glLinkProgram(program);
    GLint linked = 0;
    E::glGetProgramiv(program, kLinkStatus, &linked);
    char log[256];
    GLsizei length = 0;
    E::glGetProgramInfoLog(program, sizeof log, &length, log);
    if (linked != 0) {
        E::glUseProgram(program);
        E::glValidateProgram(program);
        GLint uniforms = 0;
        E::glGetProgramiv(program, kActiveUniforms, &uniforms);
        for (GLint i = 0; i < uniforms && i < 64; ++i) {
            char name[64];
            GLint count = 0;
            GLenum type = 0;
            E::glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, &length, &count, &type, name);
            const GLint location = E::glGetUniformLocation(program, name);
            E::glUniform4f(location, 0.5f, 0.25f, 1.0f, 2.0f);
            E::glUniform1i(location, 1);
        }
        E::glBegin(4);  // triangles
        E::glVertex2f(-1.0f, -1.0f);
        E::glVertex2f(1.0f, -1.0f);
        E::glVertex2f(0.0f, 1.0f);
        E::glEnd();
        E::glFinish();
        E::glUseProgram(0);
    }
    for (GLuint s : shaders)
        if (s != 0) E::glDeleteShader(s);
    E::glDeleteProgram(program);
    while (E::glGetError() != 0) {
    }
    return 0;
}
