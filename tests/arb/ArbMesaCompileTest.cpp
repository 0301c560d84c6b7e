// The GLSL text of every accepted corpus program and of every execution-test
// program also compiles with Mesa's compiler (OSMesa), an outside reference.
#include <stdlib.h>

// Hands the GLSL of successfully translated programs to a software Mesa context and expects no
// compile errors back. MesaCompiler sets up the context and looks up the shader functions in its
// constructor, then reports through ready whether both worked. Errors calls through those
// pointers, so ready has to be checked first, which the test does with an ASSERT before its two
// loops.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include "testbed/glsl/ArbCorpus.h"
#include "tests/arb/ArbTestSupport.h"
#include "tests/OSMesaContext.h"

using namespace arbtest;

namespace {

class MesaCompiler {
public:
    MesaCompiler() {
        // Set before the context is created, so that Mesa finds the variable when it starts up; it
        // turns off the on-disk shader cache.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        if (!context.Create(OSMESA_RGBA, 24) || !context.MakeCurrent(pixels, GL_UNSIGNED_BYTE, 16, 16)) return;
        createShader = reinterpret_cast<PFNGLCREATESHADERPROC>(OSMesaGetProcAddress("glCreateShader"));
        shaderSource = reinterpret_cast<PFNGLSHADERSOURCEPROC>(OSMesaGetProcAddress("glShaderSource"));
        compileShader = reinterpret_cast<PFNGLCOMPILESHADERPROC>(OSMesaGetProcAddress("glCompileShader"));
        getShaderiv = reinterpret_cast<PFNGLGETSHADERIVPROC>(OSMesaGetProcAddress("glGetShaderiv"));
        getInfoLog = reinterpret_cast<PFNGLGETSHADERINFOLOGPROC>(OSMesaGetProcAddress("glGetShaderInfoLog"));
        deleteShader = reinterpret_cast<PFNGLDELETESHADERPROC>(OSMesaGetProcAddress("glDeleteShader"));
        ready = createShader && shaderSource && compileShader && getShaderiv && getInfoLog && deleteShader;
    }
    // Mesa's log when the source does not compile, else empty.
    std::string Errors(const std::string& source, bool vertex) {
        const GLuint s = createShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        const GLchar* strings[] = {source.c_str()};
        shaderSource(s, 1, strings, nullptr);
        compileShader(s);
        GLint ok = GL_FALSE;
        getShaderiv(s, GL_COMPILE_STATUS, &ok);
        // Starts as an empty string, so a failed compile with no log text still yields "failed".
        // An empty return value therefore always means success.
        char log[4096] = "";
        if (ok != GL_TRUE) getInfoLog(s, sizeof log, nullptr, log);
        deleteShader(s);
        return ok == GL_TRUE ? "" : (log[0] != '\0' ? log : "failed");
    }
    bool ready = false;

private:
    // Colour buffer for the context, 16 by 16 RGBA bytes. Declared before context, so it is
    // destroyed after it.
    unsigned char pixels[16 * 16 * 4];
    mesapeer::MesaContext context;
    PFNGLCREATESHADERPROC createShader = nullptr;
    PFNGLSHADERSOURCEPROC shaderSource = nullptr;
    PFNGLCOMPILESHADERPROC compileShader = nullptr;
    PFNGLGETSHADERIVPROC getShaderiv = nullptr;
    PFNGLGETSHADERINFOLOGPROC getInfoLog = nullptr;
    PFNGLDELETESHADERPROC deleteShader = nullptr;
};

TEST_F(ArbTest, MesaCompilesEveryAcceptedProgram) {
    MesaCompiler mesa;
    ASSERT_TRUE(mesa.ready) << "no OSMesa context with GL 2.0 shaders";
    int compiled = 0;
    for (const CorpusFile& f : AssemblerCorpus()) {
        const Translation t = Translate(f.vertex ? Lang::Vertex : Lang::Fragment, f.text);
        // Rejected programs are neither compiled nor counted.
        if (t.result != ArbTranslated) continue;
        EXPECT_EQ(mesa.Errors(t.Source(), f.vertex), "") << f.name << "\n" << t.Listing();
        ++compiled;
    }
    for (const ExecutionProgram& p : ExecutionPrograms()) {
        const Translation t = Translate(p.vertex ? Lang::Vertex : Lang::Fragment, p.text);
        if (t.result != ArbTranslated) continue;
        EXPECT_EQ(mesa.Errors(t.Source(), p.vertex), "") << p.file << "\n" << t.Listing();
        ++compiled;
    }
    // Without this floor the test would also pass with empty program lists or with a translator
    // that rejects everything.
    EXPECT_GT(compiled, 140);
}

}  // namespace
