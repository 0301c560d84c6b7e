// r7v-run step of the shader front ends: a vs_1_1 and a ps_1_3 stream
// carried up their chains, and fixed-function vertex (one light, a texture
// generation stage, fog) and pixel (two texture stages) programs, printed
// level by level.
#include <cstdio>
#include <vector>

#include "WDDM/Context/RsStateGroups.h"
#include "core/runtime/GlobalAllocator.h"
#include "shader/frontend/FrontEnd.h"
#include "shader/frontend/VertexDeclaration.h"
#include "testbed/run/RunSteps.h"
#include "testbed/shaderir/IrPrinter.h"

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

bool Streams() {
    // vs_1_1: transform, a lit colour and a texture coordinate.
    const std::vector<uint32_t> vs = {0xFFFE0101u,
                                      31, 0x80000000u | 0, Dst(1, 0),
                                      31, 0x80000000u | 3, Dst(1, 3),
                                      20, Dst(4, 0), Src(1, 0), Src(2, 0),
                                      8, Dst(0, 0, 1), Src(1, 3), Src(2, 4),
                                      5, Dst(5, 0), Src(0, 0, 0x00), Src(2, 5),
                                      1, Dst(6, 0, 3), Src(1, 7),
                                      0xFFFF};
    TokenReader r;
    r.Init(vs.data(), static_cast<MUINT32>(vs.size() * 4));
    VertexFrontEnd vfe;
    VsTranslator30* vout = nullptr;
    std::printf("  vs_1_1 stream of %zu tokens:\n", vs.size());
    if (!vfe.Translate(nullptr, nullptr, nullptr, &r, nullptr, &vout)) return false;
    PrintChain(vfe);
    delete vout;

    // ps_1_3: a texture, a dependent texm3x2 lookup and a modulate.
    const std::vector<uint32_t> ps = {0xFFFF0103u,
                                      66, Dst(3, 0),
                                      71, Dst(3, 1), Src(3, 0),
                                      72, Dst(3, 2), Src(3, 0),
                                      5, Dst(0, 0), Src(3, 2), Src(1, 0),
                                      0xFFFF};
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
    delete pout;
    return true;
}

bool FixedFunction() {
    // Vertex: one directional light, sphere-map generation on stage 0, linear
    // fog, normals and colours from the vertex.
    PixelStageGroup* pixel = MNew<PixelStageGroup>();
    VertexStageGroup* vertex = MNew<VertexStageGroup>();
    LightingGroup* lighting = MNew<LightingGroup>();
    FogStateGroup* fog = MNew<FogStateGroup>();
    RasterGroup* raster = MNew<RasterGroup>();
    NotifierB* decl = MNew<NotifierB>();
    bool ok = pixel && vertex && lighting && fog && raster && decl;
    if (ok) {
        pixel->Init(nullptr);
        vertex->uiBlend = 0;
        vertex->uiVertexFlags = 0;
        vertex->uiHardwareLevel = 6;
        LightRecord light{};
        light.uiType = 3;
        ok = lighting->oActive.Append(light);
        lighting->uiBits = 1 | (1u << 1);
        fog->uiMode = 1 | (3u << 5);
        raster->uiWord = 4;
        const VertexElement9 e[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 4, 0, 10, 0}, {0xFF, 0, 17, 0, 0, 0}};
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
    desc.Reset();
    desc.m_poPixelState = pixel;
    desc.m_poFogState = fog;
    desc.m_poRasterState = raster;
    desc.m_uiStageCount = 1;
    if (ok) {
        VertexFrontEnd vfe;
        VsTranslator30* vout = nullptr;
        std::printf("  fixed-function vertex: one directional light, sphere map on stage 0, linear fog:\n");
        ok = vfe.Translate(vertex, lighting, decl, nullptr, &desc, &vout);
        if (ok) PrintChain(vfe);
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
        delete pout;
    }
    if (pixel != nullptr) {
        pixel->oStages.Resize(0, TextureStageRecord{});
        pixel->oSamplers.Resize(0, SamplerRecord{});
    }
    MDelete(pixel);
    MDelete(vertex);
    MDelete(lighting);
    MDelete(fog);
    MDelete(raster);
    delete decl;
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
