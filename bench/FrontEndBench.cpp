// The shader front ends, beside Mesa's glProgramStringARB of equivalent
// assembly programs through OSMesa, in one run: a vs_1_1 and a ps_1_4
// translated through their chains, a vs_3_0 parsed at its level, and a
// fixed-function vertex program (one light, a generated texture coordinate,
// fog) built from state.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "WDDM/Interface/RsStateGroups.h"
#include "core/runtime/GlobalAllocator.h"
#include "shader/frontend/FrontEnd.h"
#include "shader/frontend/VertexDeclaration.h"
#include "testbed/frontend/FixedFunctionGroups.h"

namespace {

// Packs a register token: bit 31 is set, the low three bits of type go to bits 28 to 30, its
// higher bits start at bit 11, and n fills the bottom. n has to stay below 2048, or it runs into
// the type bits. Reg(6, 1) gives 0xE0000001.
uint32_t Reg(uint32_t type, uint32_t n) { return 0x80000000u | ((type & 7) << 28) | ((type >> 3) << 11) | n; }
// The write mask sits at bit 16, one bit per component from x = 1 to w = 8; the default 15 writes
// all four. Dst(6, 1) is 0xE00F0001, and Dst(6, 0, 8) writes w alone.
uint32_t Dst(uint32_t type, uint32_t n, uint32_t mask = 15) { return Reg(type, n) | mask << 16; }
// The swizzle holds two bits per component, x lowest. 0xE4 is binary 11 10 01 00, which reads xyzw
// in order; 0x00 repeats x and 0xFF repeats w in all four places.
uint32_t Src(uint32_t type, uint32_t n, uint32_t swizzle = 0xE4) { return Reg(type, n) | swizzle << 16; }

// vs_1_1: transform, a diffuse light term and a texture coordinate.
const std::vector<uint32_t> kVs11 = {0xFFFE0101u,
                                     31,
                                     0x80000000u,
                                     Dst(1, 0),
                                     31,
                                     0x80000003u,
                                     Dst(1, 3),
                                     31,
                                     0x80000005u,
                                     Dst(1, 7),
                                     20,
                                     Dst(4, 0),
                                     Src(1, 0),
                                     Src(2, 0),
                                     8,
                                     Dst(0, 0, 1),
                                     Src(1, 3),
                                     Src(2, 4),
                                     11,
                                     Dst(0, 0, 1),
                                     Src(0, 0, 0x00),
                                     Src(2, 5, 0x00),
                                     5,
                                     Dst(5, 0),
                                     Src(0, 0, 0x00),
                                     Src(2, 6),
                                     1,
                                     Dst(6, 0, 3),
                                     Src(1, 7),
                                     0xFFFF};
// ps_1_4: two samples, a modulate and a lerp.
const std::vector<uint32_t> kPs14 = {0xFFFF0104u, 66,        Dst(0, 0), Src(3, 0), 66, Dst(0, 1), Src(3, 1),
                                     5,           Dst(0, 0), Src(0, 0), Src(1, 0), 18, Dst(0, 0), Src(2, 0, 0xFF),
                                     Src(0, 0),   Src(0, 1), 0xFFFF};
// vs_3_0: declarations, transform, a colour and a texture coordinate.
const std::vector<uint32_t> kVs30 = {0xFFFE0300u,
                                     31,
                                     0x80000000u,
                                     Dst(1, 0),
                                     31,
                                     0x80000005u,
                                     Dst(1, 1),
                                     31,
                                     0x80000000u,
                                     Dst(6, 0),
                                     31,
                                     0x8000000Au,
                                     Dst(6, 1),
                                     31,
                                     0x80000005u,
                                     Dst(6, 2, 3),
                                     9,
                                     Dst(6, 0, 1),
                                     Src(1, 0),
                                     Src(2, 0),
                                     9,
                                     Dst(6, 0, 2),
                                     Src(1, 0),
                                     Src(2, 1),
                                     9,
                                     Dst(6, 0, 4),
                                     Src(1, 0),
                                     Src(2, 2),
                                     9,
                                     Dst(6, 0, 8),
                                     Src(1, 0),
                                     Src(2, 3),
                                     1,
                                     Dst(6, 1),
                                     Src(2, 4),
                                     1,
                                     Dst(6, 2, 3),
                                     Src(1, 1),
                                     0xFFFF};

// Serves both the vs_1_1 and the vs_3_0 Mesa rows, so an edit here moves both. The program is only
// loaded and never drawn with, which is why nothing sets its program.local values.
const char* const kArbVertex =
    "!!ARBvp1.0\n"
    "PARAM m[4] = { program.local[0..3] };\n"
    "PARAM l = program.local[4]; PARAM d = program.local[5]; PARAM k = program.local[6];\n"
    "TEMP r0;\n"
    "DP4 result.position.x, m[0], vertex.position; DP4 result.position.y, m[1], vertex.position;\n"
    "DP4 result.position.z, m[2], vertex.position; DP4 result.position.w, m[3], vertex.position;\n"
    "DP3 r0.x, vertex.normal, l; MAX r0.x, r0.x, k.x;\n"
    "MUL result.color, r0.x, d; MOV result.texcoord[0].xy, vertex.texcoord[0];\nEND\n";
// LRP blends by its first operand: with an alpha of 0.25 the result is 0.25 * r0 + 0.75 * r1. The
// weight comes from the interpolated colour here, while kPs14 takes it from the w of a type 2
// register.
const char* const kArbFragment =
    "!!ARBfp1.0\n"
    "TEMP r0, r1;\n"
    "TEX r0, fragment.texcoord[0], texture[0], 2D; TEX r1, fragment.texcoord[1], texture[1], 2D;\n"
    "MUL r0, r0, fragment.color; LRP result.color, fragment.color.a, r0, r1;\nEND\n";
// Under ARB_position_invariant the program may not write result.position; the fixed-function
// transform supplies it. f has three uses: f.w is the floor of the light term, the whole of f is
// added to the colour, and f.y and f.z are the fog offset and scale. With f.y = 1, f.z = 0.1 and
// an eye z of -4, the fog coordinate is 1 - 0.4 = 0.6.
const char* const kArbFixedVertex =
    "!!ARBvp1.0\nOPTION ARB_position_invariant;\n"
    "PARAM l = program.local[4]; PARAM d = program.local[5]; PARAM f = program.local[6];\n"
    "PARAM nm[3] = { program.local[7..9] }; PARAM t[2] = { program.local[10..11] };\n"
    "TEMP n, r0, e;\n"
    "DP3 n.x, nm[0], vertex.normal; DP3 n.y, nm[1], vertex.normal; DP3 n.z, nm[2], vertex.normal;\n"
    "DP3 r0.x, n, l; MAX r0.x, r0.x, f.w; MAD result.color, r0.x, d, f;\n"
    "DP4 result.texcoord[0].x, t[0], vertex.texcoord[0]; DP4 result.texcoord[0].y, t[1], vertex.texcoord[0];\n"
    "DP4 e.z, state.matrix.modelview.row[2], vertex.position; ABS e.z, e.z; MAD result.fogcoord.x, f.z, -e.z, f.y;\n"
    "END\n";

// Ties the global allocator to a scope, so early returns release it too. Declare it first in a
// benchmark: locals are destroyed in reverse order, so those declared after it go while the
// allocator is still held.
struct Allocator {
    Allocator() { GlobalAllocator::Acquire(); }
    ~Allocator() { GlobalAllocator::Release(); }
};

// Times one whole translation of a token stream. The state groups and the fixed-function
// description are passed as null, since the reader is the only source.
void VertexStream(benchmark::State& state, const std::vector<uint32_t>& tokens) {
    Allocator a;
    for (auto _ : state) {
        // Reader and front end are made anew each round, so no read position or translator state
        // carries over; their construction is part of the measured time.
        TokenReader r;
        // The length is in bytes: kVs11 has 30 tokens, so 120 is passed.
        r.Init(tokens.data(), static_cast<MUINT32>(tokens.size() * 4));
        VertexFrontEnd fe;
        VsTranslator30* out = nullptr;
        if (!fe.Translate(nullptr, nullptr, nullptr, &r, nullptr, &out)) state.SkipWithError("translation failed");
        benchmark::DoNotOptimize(out);
        // The caller owns the translated program. Freeing it every round keeps memory flat and
        // counts its destruction in the timing; if Translate left out null, the delete does
        // nothing.
        delete out;
    }
}

void PixelStream(benchmark::State& state) {
    Allocator a;
    ShaderInterface iface;
    // Reset once, outside the timing. Every round passes this same object to Translate, so
    // whatever a translation leaves in it is seen by the next one.
    iface.Reset(6);
    for (auto _ : state) {
        TokenReader r;
        r.Init(kPs14.data(), static_cast<MUINT32>(kPs14.size() * 4));
        PixelFrontEnd fe;
        PsTranslator30* out = nullptr;
        if (!fe.Translate(nullptr, &r, &iface, &out)) state.SkipWithError("translation failed");
        benchmark::DoNotOptimize(out);
        delete out;
    }
}

// Sets up the state once and then times describing it and building a program from it. Both exits
// after Make call g.Release() by hand, so a new early return needs that call as well.
void FixedFunctionVertex(benchmark::State& state) {
    Allocator a;
    tb::FixedFunctionGroups g;
    // The declaration is allocated only if Make succeeded, because || stops at the first true
    // operand. Either failure takes the same path out.
    if (!g.Make() || (g.decl = MNew<NotifierB>()) == nullptr) {
        g.Release();
        state.SkipWithError("no memory for the state groups");
        return;
    }
    PixelStageGroup* pixel = g.pixel;
    LightingGroup* lighting = g.lighting;
    RsLightRecord light{};
    light.uiType = 3;
    lighting->oActive.Append(light);
    lighting->uiBits = 1 | (1u << 1);
    g.fog->uiMode = 1 | (3u << 5);
    // Offsets 0, 12 and 24 pack three floats, three floats and two floats into a 32-byte vertex.
    // The fifth field carries the same 0, 3 and 5 as the declaration tokens of kVs11, and the 0xFF
    // entry ends the list.
    const VertexElement9 e[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 1, 0, 5, 0}, {0xFF, 0, 17, 0, 0, 0}};
    g.decl->SetElements(e, 64);
    TextureStageRecord t{};
    t.uiOp1 = 2 | 2u << 11;
    t.uiTexCoord = 2;  // a two-row transform of the vertex's coordinate
    // One stage and one sampler are appended, matching the stage count of 1 set in the loop;
    // change them together.
    pixel->oStages.Append(t);
    pixel->oSamplers.Append(SamplerRecord{});
    for (auto _ : state) {
        VsFixedFunctionDesc desc;
        g.Describe(&desc);
        // Set after Describe, so this value stands whatever Describe wrote to the field.
        desc.m_uiStageCount = 1;
        VertexFrontEnd fe;
        VsTranslator30* out = nullptr;
        // The reverse of VertexStream: the reader is null, and the groups, declaration and
        // description supply the input.
        if (!fe.Translate(g.vertex, lighting, g.decl, nullptr, &desc, &out)) state.SkipWithError("build failed");
        benchmark::DoNotOptimize(out);
        delete out;
    }
    g.Release();
}

// Creates the context on the first call and remembers the outcome, failure included, so a failed
// creation is not tried again. The context stays current on the thread that made that first call.
bool MesaReady() {
    static const bool s_ready = [] {
        OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
        // Static because OSMesa keeps the pointer and the context outlives this call; 16 x 16 RGBA
        // pixels take 1024 bytes.
        static unsigned char s_pixels[16 * 16 * 4];
        return ctx != nullptr && OSMesaMakeCurrent(ctx, s_pixels, GL_UNSIGNED_BYTE, 16, 16);
    }();
    return s_ready;
}

// Times Mesa's parsing of one program text for the given target, loading it again and again into a
// single program object.
void MesaProgram(benchmark::State& state, GLenum target, const char* text) {
    if (!MesaReady()) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    auto gen = reinterpret_cast<PFNGLGENPROGRAMSARBPROC>(OSMesaGetProcAddress("glGenProgramsARB"));
    auto bind = reinterpret_cast<PFNGLBINDPROGRAMARBPROC>(OSMesaGetProcAddress("glBindProgramARB"));
    auto string = reinterpret_cast<PFNGLPROGRAMSTRINGARBPROC>(OSMesaGetProcAddress("glProgramStringARB"));
    auto del = reinterpret_cast<PFNGLDELETEPROGRAMSARBPROC>(OSMesaGetProcAddress("glDeleteProgramsARB"));
    if (gen == nullptr || bind == nullptr || string == nullptr || del == nullptr) {
        state.SkipWithError("OSMesa lacks the ARB program entries");
        return;
    }
    GLuint id;
    gen(1, &id);
    bind(target, id);
    const GLsizei n = static_cast<GLsizei>(std::strlen(text));
    string(target, GL_PROGRAM_FORMAT_ASCII_ARB, n, text);
    // The load before the loop is a check, so that the rows do not time the refusal of a bad text.
    // glGetError would also report an error raised by the gen or bind call above.
    if (glGetError() != GL_NO_ERROR) {
        state.SkipWithError("Mesa refused the program");
        del(1, &id);
        return;
    }
    for (auto _ : state) {
        // Each load replaces the program held under the same id, so no names pile up over the
        // rounds.
        string(target, GL_PROGRAM_FORMAT_ASCII_ARB, n, text);
        benchmark::DoNotOptimize(glGetError());
    }
    del(1, &id);
}

// Runs during static initialisation, before main looks for benchmarks. It has to stay below kVs11
// and kVs30: those vectors are also filled at start-up, in order of definition, and they are
// handed over here.
const bool s_registered = [] {
    benchmark::RegisterBenchmark("FrontEnd/ours/vs_1_1", VertexStream, kVs11)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FrontEnd/mesa/vs_1_1", MesaProgram, GL_VERTEX_PROGRAM_ARB, kArbVertex)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FrontEnd/ours/ps_1_4", PixelStream)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FrontEnd/mesa/ps_1_4", MesaProgram, GL_FRAGMENT_PROGRAM_ARB, kArbFragment)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FrontEnd/ours/vs_3_0", VertexStream, kVs30)->Unit(benchmark::kMicrosecond);
    // Loads the same text as the mesa/vs_1_1 row, so the two Mesa figures should agree apart from
    // noise.
    benchmark::RegisterBenchmark("FrontEnd/mesa/vs_3_0", MesaProgram, GL_VERTEX_PROGRAM_ARB, kArbVertex)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FrontEnd/ours/fixed_function_vertex", FixedFunctionVertex)
        ->Unit(benchmark::kMicrosecond);
    // The Mesa side only parses a finished text, while our row also counts gathering the state
    // into a description.
    benchmark::RegisterBenchmark("FrontEnd/mesa/fixed_function_vertex", MesaProgram, GL_VERTEX_PROGRAM_ARB,
                                 kArbFixedVertex)
        ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
