// The shader side of a pipeline build on the reuse path: a new pipeline's
// shader state is initialised from the holder, resolves a stored vs_2_0 and
// ps_2_0 pair and its FVF declaration, decides its stages, finds both
// objects' keys matching (no compile), links them (copies, merges the
// generator's and the vertex output programs, attaches), builds the output
// declaration, allocates its program records and buffers and uploads the
// instruction words. The compile paths hand out single-program objects.
// Beside it, Mesa's glLinkProgram of a GLSL vertex and fragment pair through
// OSMesa in the same run. Each reports builds (links) per second.
#include <benchmark/benchmark.h>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "bench/MesaReference.h"
#include "shader/hw/HwProgram.h"
#include "shader/objects/ShaderCreation.h"
#include "shader/program/ShaderCompile.h"
#include "shader/program/ShaderStore.h"
#include "shader/program/StageVariantKeys.h"
#include "testbed/render/DrawDoubles.h"

namespace {

// vs_2_0; dcl_position v0; mov oPos, v0; end
constexpr MUINT32 kVs20[8] = {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000,
                              0x02000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};
// ps_2_0; mov oC0, c0; end
constexpr MUINT32 kPs20[5] = {0xFFFF0200, 0x02000001, 0x800F0800, 0xA0E40000, 0x0000FFFF};

MUINT32 OneProgram(NotifierC** o) {
    *o = nullptr;
    HwProgram* p = HwProgram::Create();
    if (p == nullptr) return kCompileFailed;
    MUINT8* cursor = nullptr;
    *o = NewProgramObject(sizeof(HwProgramSet) + sizeof(HwProgram) + p->GetBlockSize(1), 1, &cursor);
    if (*o != nullptr) {
        (*o)->poSet->m_uiVersion = 0x300;
        (*o)->poSet->AddProgram(0, p, &cursor);
    }
    HwProgram::Destroy(p);
    return *o != nullptr ? kCompileOk : kCompileFailed;
}

const ShaderCompileHooks kOneProgram = {
    [](MUINT32, const MUINT32*, const ShaderVariantKey*, const ProgramDesc*, NotifierC** o, const void*,
       const void*) -> MUINT32 { return OneProgram(o); },
    [](const ShaderIrProgram*, const ProgramDesc*, NotifierC** o, const void*, const void*) -> MUINT32 {
        return OneProgram(o);
    },
    [](const MUINT32*, MUINT32*, Sm4BindingInfo*, const ProgramDesc*, NotifierC** o,
       const Sm4ExecutionMemory*) -> MUINT32 { return OneProgram(o); },
    [](NotifierC*, NotifierC** o, const void*) -> MUINT32 { return OneProgram(o); },
};

// A render target of format class 0.
class Target final : public RenderTargetSurface {
public:
    MUINT32 GetFormatCode() override { return 12; }
    MUINT32 GetWidth() override { return 256; }
    MUINT32 GetHeight() override { return 256; }
    MBOOL DescribeTarget(MUINT32, SurfaceAddress*, MUINT32*) override { return MFALSE; }
};

void Configure(RsPipeline& p, Target* target) {
    PipelineShaderState& s = p.oShader;
    s.m_oVertexRecord.uiShader = 0x042;  // position and diffuse colour
    s.m_oVertexRecord.uiProgram = 3;
    s.m_oPixelRecord.uiPixelShader = 5;
    p.oGenerator.oState.apRenderTargets[0] = target;
}

void PipelineShaderBuild(benchmark::State& state) {
    GlobalAllocator::Acquire();
    {
        tb::render::DrawHarness h;
        Target target;
        if (!h.Make(4)) {
            state.SkipWithError("no holder");
        } else {
            h.config->Word(11) = 0;
            ShaderStore* store = h.holder->Store();
            store->SetCompileHooks(&kOneProgram);
            MUINT32 vh = 3, ph = 5;
            store->CreateVertexShader(2, &vh, sizeof kVs20, kVs20, 0, nullptr, nullptr, nullptr, nullptr);
            store->CreatePixelShader(2, &ph, sizeof kPs20, kPs20, nullptr, nullptr, nullptr, nullptr);
            NotifierC* vo = store->FindVertexProgram(3, nullptr);
            NotifierC* po = store->FindPixelShader(5, nullptr);
            // The position output, and the keys of the pipeline's own state:
            // every build reuses both objects.
            vo->poSet->InsertBinding(6, 0, 15, 0, 0, 0, ~0u);
            {
                RsPipeline* probe = MNew<RsPipeline>();
                probe->Init(h.holder, 0);
                Configure(*probe, &target);
                BuildVertexVariantKey(probe->oShader.m_oVertexRecord, &vo->oKey);
                BuildPixelVariantKey(probe->oShader.m_oPixelRecord, &po->oKey);
                probe->oGenerator.oState.apRenderTargets[0] = nullptr;
                delete probe;
            }
            bool ok = true;
            for (auto _ : state) {
                RsPipeline* p = MNew<RsPipeline>();
                ok = p != nullptr && p->Init(h.holder, 0);
                if (ok) {
                    Configure(*p, &target);
                    ok = p->oShader.ResolveShaders() && p->oShader.Prepare();
                    p->oGenerator.oState.apRenderTargets[0] = nullptr;
                }
                delete p;
                if (!ok) break;
            }
            if (!ok)
                state.SkipWithError("the pipeline build failed");
            else
                state.counters["builds/s"] =
                    benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        }
    }
    GlobalAllocator::Release();
}
BENCHMARK(PipelineShaderBuild)->Unit(benchmark::kMicrosecond);

void MesaPipelineLink(benchmark::State& state) {
    // A pass-through vertex shader and a constant-colour fragment shader,
    // the GLSL pair closest to the bytecode pair above.
    bench::MesaRelinkLoop(state, "void main() { gl_Position = gl_Vertex; gl_FrontColor = gl_Color; }",
                          "uniform vec4 c0; void main() { gl_FragColor = c0; }");
}
BENCHMARK(MesaPipelineLink)->Unit(benchmark::kMicrosecond);

}  // namespace
