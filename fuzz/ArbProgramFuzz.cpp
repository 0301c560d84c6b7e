// Fuzz target over the assembly programs through the GL entry points: each
// input is one program string, loaded with its length from a block of
// exactly that length (an empty one as a terminated string) into a named program of the target its header names
// (a fragment program for "!!ARBfp", else a vertex program); a program that
// loads is enabled and a triangle drawn with it.
#include <cstdint>
#include <string_view>

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "fuzz/FuzzSupport.h"

namespace {
namespace E = GLEntry;
constexpr GLenum kVertexProgram = 0x8620, kFragmentProgram = 0x8804, kAscii = 0x8875, kErrorPosition = 0x864B;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::GlContext context;
    if (!context.Ok()) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const GLenum target = text.substr(0, 7) == "!!ARBfp" ? kFragmentProgram : kVertexProgram;
    const std::unique_ptr<char[]> block = fuzz::Exact(data, size);
    E::glBindProgramARB(target, 1);
    // A length of 0 names a terminated string.
    E::glProgramStringARB(target, kAscii, static_cast<GLsizei>(size), size != 0 ? block.get() : "");
    GLint position = 0;
    E::glGetIntegerv(kErrorPosition, &position);
    if (position == -1) {
        E::glEnable(target);
        E::glProgramEnvParameter4fARB(target, 0, 1.0f, 0.5f, 0.25f, 1.0f);
        E::glProgramLocalParameter4fARB(target, 0, 0.5f, 0.5f, 0.5f, 0.5f);
        E::glBegin(4);  // triangles
        E::glVertex2f(-1.0f, -1.0f);
        E::glVertex2f(1.0f, -1.0f);
        E::glVertex2f(0.0f, 1.0f);
        E::glEnd();
        E::glFinish();
        E::glDisable(target);
    }
    GLuint name = 1;
    E::glDeleteProgramsARB(1, &name);
    while (E::glGetError() != 0) {
    }
    return 0;
}
