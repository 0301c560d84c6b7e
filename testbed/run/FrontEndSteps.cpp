// r7v-run step of the shader front ends: a vs_1_1 and a ps_1_3 stream
// carried up their chains, and fixed-function vertex (one light, a texture
// generation stage, fog) and pixel (two texture stages) programs, printed
// level by level; each then compiles through the code generator, its
// sub-programs listed, and the vertex programs' sub-programs run on the
// word simulator beside the IR interpreter.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "WDDM/Interface/RsStateGroups.h"
#include "core/runtime/GlobalAllocator.h"
#include "shader/frontend/FrontEnd.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/objects/ShaderCreation.h"
#include "shader/program/ShaderCompile.h"
#include "testbed/frontend/FixedFunctionGroups.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"
#include "testbed/shaderir/IrInterpreter.h"
#include "testbed/shaderir/IrPrinter.h"
#include "testbed/shaderunit/ProgramSetRun.h"
#include "testbed/shaderunit/ShaderUnit.h"

namespace tb {
namespace {

// Token helpers: register type split over bits 28-30 and 11-12.
uint32_t Reg(uint32_t type, uint32_t n) { return 0x80000000u | ((type & 7) << 28) | ((type >> 3) << 11) | n; }
uint32_t Dst(uint32_t type, uint32_t n, uint32_t mask = 15) { return Reg(type, n) | mask << 16; }
uint32_t Src(uint32_t type, uint32_t n, uint32_t swizzle = 0xE4) { return Reg(type, n) | swizzle << 16; }

void Print(const char* level, const ShaderIrProgram* p) {
    if (p == nullptr) return;
    std::printf("   %s (level 0x%X, from 0x%X, %u instructions):\n", level, p->m_uiIrVersion, p->m_uiSourceVersion,
                p->m_uiCount);
    const std::string s = irprint::Program(*p);
    size_t start = 0;
    while (start < s.size()) {
        const size_t end = s.find('\n', start);
        std::printf("      %s\n", s.substr(start, end - start).c_str());
        start = end + 1;
    }
}

template <class FrontEnd>
void PrintChain(const FrontEnd& fe) {
    Print("1.x", fe.Stage1());
    Print("2.x", fe.Stage2());
    Print("3.0", fe.FinalProgram());
}

// The seeded value of component c of register k of a file: steps of 1/8
// in [-0.5, 0.75].
float Seed(MUINT32 file, MUINT32 k, MUINT32 c) {
    return 0.125f * static_cast<float>((file * 7 + k * 5 + c * 3) % 11) - 0.5f;
}
irrun::Vec SeedVec(MUINT32 file, MUINT32 k) {
    return {Seed(file, k, 0), Seed(file, k, 1), Seed(file, k, 2), Seed(file, k, 3)};
}
// A constant register: a built-in one's fixed value, else a seed.
irrun::Vec ConstantVec(MUINT32 code) {
    uint32_t bits[4];
    if (!shaderunit::BuiltinConstantBits(code, bits)) return SeedVec(1, code);
    irrun::Vec v;
    for (MUINT32 c = 0; c < 4; ++c) v[c] = wordsim::AsFloat(bits[c]);
    return v;
}

// A 3.0-level program compiled through the code generator and its
// sub-programs listed; a vertex program's then run on the word simulator
// beside the IR interpreter over seeded inputs and constants, every output
// they write agreeing within a relative 1e-5 (the pixel programs here set
// up the second lane of each texture coordinate's high half from the unit
// entry 64 + 8p + 2h + 1, whose contents no rule gives, so the word
// simulator would stop there; their other entries come from their unit
// bindings).
bool CompiledOnWords(const ShaderIrProgram* p) {
    if (p == nullptr) return false;
    ProgramDesc desc = {};
    NotifierC* o = nullptr;
    const MUINT32 r = g_oCodeGenCompileHooks.pfnIrProgram(p, &desc, &o, nullptr, nullptr);
    if (r != kCompileOk || o == nullptr || o->poSet == nullptr) {
        std::printf("   the code generator answers %u\n", r);
        delete o;
        return false;
    }
    std::printf("   compiled by the code generator: %u sub-programs\n", o->poSet->m_usCount);
    const std::string listing = wordsim::ListProgramSet(*o->poSet);
    for (size_t at = 0, end = 0; at < listing.size(); at = end + 1) {
        end = listing.find('\n', at);
        if (end == std::string::npos) end = listing.size();
        std::printf("      %s\n", listing.substr(at, end - at).c_str());
    }
    if (p->m_uiShaderKind != 1) {
        delete o;
        return true;
    }
    irrun::Machine m;
    for (MUINT32 k = 0; k < m.inputs.size(); ++k) m.inputs[k] = SeedVec(0, k);
    // Every constant register the program reads, with the rows of the
    // matrix products.
    for (MUINT32 i = 0; i < p->m_uiCount; ++i) {
        const ShaderIrInstruction& in = *p->m_apInstructions[i];
        for (MUINT32 k = 0; k < in.m_uiSourceCount; ++k) {
            const ShaderIrOperand* s = in.m_apSource[k];
            if (s == nullptr || s->Type() != kIrRegConst) continue;
            const MUINT32 rows = in.m_uiOpcode >= 20 && in.m_uiOpcode <= 24 && k == 1 ? 4 : 1;
            for (MUINT32 q = 0; q < rows; ++q) m.constants[s->Register() + q] = ConstantVec(s->Register() + q);
        }
    }
    const bool ran = m.Run(*p);
    const wordsim::SetRun w = wordsim::RunProgramSet(
        *o->poSet, wordsim::Stage::Vertex, [](uint32_t code, wordsim::Quad* q) { return *q = ConstantVec(code), true; },
        [&](uint32_t reg, wordsim::Quad* q) { return reg < m.inputs.size() && (*q = m.inputs[reg], true); });
    delete o;
    if (!ran || !w.run.ok) {
        std::printf("   %s\n", !ran ? "the interpreter met an instruction it does not know"
                                    : ("word simulator: " + w.run.error).c_str());
        return false;
    }
    bool agree = !w.outputs.empty();
    for (const auto& [k, q] : w.outputs) {
        const irrun::Vec& want = m.outputs[k < m.outputs.size() ? k : 0];
        std::printf("   output %2u: word simulator (%g, %g, %g, %g), interpreter (%g, %g, %g, %g)\n", k, q[0], q[1],
                    q[2], q[3], want[0], want[1], want[2], want[3]);
        for (MUINT32 c = 0; c < 4; ++c)
            agree = agree && k < m.outputs.size() &&
                    std::fabs(q[c] - want[c]) <= 1e-5f * std::max(1.0f, std::fabs(want[c]));
    }
    return RenderCheck(agree, "the sub-programs' outputs are the interpreter's");
}

bool Streams() {
    // vs_1_1: transform, a lit colour and a texture coordinate.
    const std::vector<uint32_t> vs = {0xFFFE0101u,  31,        0x80000000u | 0, Dst(1, 0), 31,        0x80000000u | 3,
                                      Dst(1, 3),    20,        Dst(4, 0),       Src(1, 0), Src(2, 0), 8,
                                      Dst(0, 0, 1), Src(1, 3), Src(2, 4),       5,         Dst(5, 0), Src(0, 0, 0x00),
                                      Src(2, 5),    1,         Dst(6, 0, 3),    Src(1, 7), 0xFFFF};
    TokenReader r;
    r.Init(vs.data(), static_cast<MUINT32>(vs.size() * 4));
    VertexFrontEnd vfe;
    VsTranslator30* vout = nullptr;
    std::printf("  vs_1_1 stream of %zu tokens:\n", vs.size());
    if (!vfe.Translate(nullptr, nullptr, nullptr, &r, nullptr, &vout)) return false;
    PrintChain(vfe);
    const bool words = CompiledOnWords(vfe.FinalProgram());
    delete vout;
    if (!words) return false;

    // ps_1_3: a texture, a dependent texm3x2 lookup and a modulate.
    const std::vector<uint32_t> ps = {0xFFFF0103u, 66,        Dst(3, 0), 71,        Dst(3, 1), Src(3, 0), 72,
                                      Dst(3, 2),   Src(3, 0), 5,         Dst(0, 0), Src(3, 2), Src(1, 0), 0xFFFF};
    r.Init(ps.data(), static_cast<MUINT32>(ps.size() * 4));
    ShaderInterface iface;
    iface.Reset(6);
    iface.uiFlags = ShaderInterface::kColourMaskFlag;
    for (MUINT32 k = 0; k < 8; ++k) iface.SetCoordMask(k, 3);
    PixelFrontEnd pfe;
    PsTranslator30* pout = nullptr;
    std::printf("  ps_1_3 stream of %zu tokens:\n", ps.size());
    if (!pfe.Translate(nullptr, &r, &iface, &pout)) return false;
    PrintChain(pfe);
    const bool pixelWords = CompiledOnWords(pfe.FinalProgram());
    delete pout;
    return pixelWords;
}

bool FixedFunction() {
    // Vertex: one directional light, sphere-map generation on stage 0, linear
    // fog, normals and colours from the vertex.
    FixedFunctionGroups g;
    bool ok = g.Make() && (g.decl = MNew<NotifierB>()) != nullptr;
    PixelStageGroup* const pixel = g.pixel;
    LightingGroup* const lighting = g.lighting;
    NotifierB* const decl = g.decl;
    if (ok) {
        RsLightRecord light{};
        light.uiType = 3;
        ok = lighting->oActive.Append(light);
        lighting->uiBits = 1 | (1u << 1);
        g.fog->uiMode = 1 | (3u << 5);
        const VertexElement9 e[] = {
            {0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 4, 0, 10, 0}, {0xFF, 0, 17, 0, 0, 0}};
        ok = ok && decl->SetElements(e, 64);
        // Two stages: modulate texture 0 with diffuse, then add texture 1.
        TextureStageRecord t{};
        SamplerRecord s{};
        s.poTexture = reinterpret_cast<RsDrawResource*>(16);
        t.uiOp1 = 4 | 2u << 11 | 0u << 17 | 1u << 23;
        t.uiOp2 = 2 | 2u << 11;
        t.uiTexCoord = 4u << 4;  // sphere map
        ok = ok && pixel->oStages.Append(t) && pixel->oSamplers.Append(s);
        t.uiOp1 = 7 | 2u << 11 | 1u << 17 | 1u << 23;
        t.uiOp2 = 2 | 1u << 11;
        t.uiTexCoord = 0;
        ok = ok && pixel->oStages.Append(t) && pixel->oSamplers.Append(s);
    }
    VsFixedFunctionDesc desc;
    g.Describe(&desc);
    desc.m_uiStageCount = 1;
    if (ok) {
        VertexFrontEnd vfe;
        VsTranslator30* vout = nullptr;
        std::printf("  fixed-function vertex: one directional light, sphere map on stage 0, linear fog:\n");
        ok = vfe.Translate(g.vertex, lighting, decl, nullptr, &desc, &vout);
        if (ok) PrintChain(vfe);
        ok = ok && CompiledOnWords(vfe.FinalProgram());
        delete vout;
    }
    if (ok) {
        ShaderInterface iface;
        iface.Reset(6);
        iface.uiFlags = ShaderInterface::kColourMaskFlag | ShaderInterface::kSpecularAddFlag;
        iface.SetCoordMask(0, 3);
        iface.SetCoordMask(1, 3);
        iface.auiSlots[1] = 1u << 6;
        PixelFrontEnd pfe;
        PsTranslator30* pout = nullptr;
        std::printf("  fixed-function pixel: modulate texture 0 by diffuse, add texture 1, specular add:\n");
        ok = pfe.Translate(pixel, nullptr, &iface, &pout);
        if (ok) PrintChain(pfe);
        ok = ok && CompiledOnWords(pfe.FinalProgram());
        delete pout;
    }
    g.Release();
    return ok;
}

}  // namespace

bool RunFrontEnds() {
    GlobalAllocator::Acquire();
    const bool ok = Streams() && FixedFunction();
    GlobalAllocator::Release();
    if (!ok) std::printf("   a translation failed\n");
    return ok;
}

}  // namespace tb
