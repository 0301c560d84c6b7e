// Per-draw costs of the shader pipeline: the program generator's
// validation unchanged and with one constant changed, a variant key built
// and matched, a binder refresh, and beside them Mesa's cost of one point
// drawn with unchanged state.
#include <benchmark/benchmark.h>

#include "bench/MesaReference.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/RsObjectLinkList.h"
#include "shader/pipeline/ProgramBinders.h"
#include "shader/program/ProgramGenerator.h"
#include "shader/program/ShaderVariantKey.h"
#include "testbed/render/GeneratorDoubles.h"

namespace {

// Each benchmark builds its objects before the timed loop, so the loop repeats little besides the
// call being measured. Setup that can fail is checked first and reported through SkipWithError, so
// a failed setup gives an error instead of a time. The generator and binder benchmarks hold an
// Allocator on the stack around everything they build, which pairs one Acquire with one Release on
// every return path.
struct Allocator {
    Allocator() { GlobalAllocator::Acquire(); }
    ~Allocator() { GlobalAllocator::Release(); }
};

// A blended, alpha-tested draw on one target with a depth surface.
struct GeneratorFixture {
    // Stays the first member: members are built in declaration order and destroyed in reverse, so
    // the global allocator is acquired before g exists and released after g is gone.
    Allocator alloc;
    tb::GeneratorOwner owner;
    tb::FixedTarget target{12, 1024, 768, 0x100000};
    tb::FixedDepth depth{33, 1024, 768, 0x300000};
    // Follows owner, target and depth because it is handed their addresses, so they outlive it.
    ProgramGenerator g;
    bool ok;
    GeneratorFixture() {
        g.InitWithOwner(&owner);
        ProgramGenState& s = g.oState;
        s.apRenderTargets[0] = &target;
        s.poDepthSurface = &depth;
        s.ucDepthControl = 0x22;
        s.aiViewRect[2] = 1024;
        s.aiViewRect[3] = 768;
        s.ucOutputControl = 0x10;
        s.uiAlphaFunction = 5;
        s.uiBlendEnableMask = 1;
        s.uiBlendBits = BlendState::Pack(5, 6, 1);
        // Validation runs only if generation succeeded. This first pass also takes the initial
        // work out of the timed loops, which then start from validated state.
        ok = g.GeneratePrograms() && g.Validate();
    }
};

void BM_GeneratorValidateUnchanged(benchmark::State& state) {
    GeneratorFixture f;
    if (!f.ok) {
        state.SkipWithError("generation failed");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(f.g.Validate());
}
BENCHMARK(BM_GeneratorValidateUnchanged);

void BM_GeneratorValidateOneConstant(benchmark::State& state) {
    GeneratorFixture f;
    if (!f.ok) {
        state.SkipWithError("generation failed");
        return;
    }
    MUINT32 colour = 0;
    for (auto _ : state) {
        // The increment gives each pass a value different from the last, even when it wraps from
        // 0xFFFFFFFF to 0.
        f.g.oState.uiBlendColourPacked = ++colour;
        benchmark::DoNotOptimize(f.g.Validate());
    }
}
BENCHMARK(BM_GeneratorValidateOneConstant);

void BM_VariantKeyBuildAndMatch(benchmark::State& state) {
    VariantSamplerState samplers[8] = {};
    // The eight entries differ only in their fifth field, which runs from 0x40 to 0x47.
    for (MUINT32 i = 0; i < 8; ++i) samplers[i] = VariantSamplerState{4, 0, 1, 1, 0x40 + i, 1};
    const MUINT8 stages[8] = {0, 8, 0, 0, 8, 0, 0, 0};
    VariantKeyState st{6, 3, {1, 2}, {0x11, 0x22}, 2, stages, 8, samplers, 8, 0x123456};
    ShaderVariantKey stored;
    stored.Reset(6);
    stored.Build(&st);
    for (auto _ : state) {
        // A fresh key each pass puts construction, Reset and Build in the figure along with the
        // match. Both keys come from the same st, so equal keys are compared.
        ShaderVariantKey k;
        k.Reset(6);
        k.Build(&st);
        benchmark::DoNotOptimize(ShaderVariantKey::Matches(stored, &k));
    }
}
BENCHMARK(BM_VariantKeyBuildAndMatch);

// Answers every query with constants, so the resource itself adds next to nothing to the refresh
// time.
class BenchResource final : public BinderResource {
public:
    MUINT32 GetFormatCode() override { return 30; }
    MUINT32 GetRegisterFormat() override { return 104; }
    MBOOL GetSurfaceAddress(SurfaceAddress* a, MUINT32* attr, MUINT32* levels) override {
        *a = SurfaceAddress::Make(0, 0x4000, 0);
        *attr = 0;
        *levels = 0x3FF;
        return MTRUE;
    }
    MBOOL GetLocationWords(MUINT32* w1, MUINT32* w2) override {
        *w1 = 0xF0010020, *w2 = 0x00010010;
        return MTRUE;
    }
};

// A pixel program with two samplers, refreshed as before every draw whose
// sampler state changed.
void BM_BinderRefreshPerDraw(benchmark::State& state) {
    Allocator alloc;
    BenchResource tex;
    BinderSamplerRecord samplers[2] = {};
    for (BinderSamplerRecord& r : samplers) {
        r.poResource = &tex;
        r.iLevelLimit = 10;
        r.afLevelOffset[1] = 10.0f;
        r.auiAddress[0] = 4;
    }
    NotifierA decl;
    MUINT32 versions = 0;
    BinderState st{};
    st.uiProfile = 6;
    st.poDeclaration = &decl;
    st.puiVersionCounter = &versions;
    st.paSamplers = samplers;
    st.uiSamplerCount = 2;
    HwProgramSet set{};
    set.Init(nullptr, 0);
    HwProgram* p = HwProgram::Create();
    for (MUINT32 i = 0; i < 2; ++i) {
        HwPairedInput r{};
        // Register pairs do not overlap: slot 0 takes registers 0 and 1, slot 1 takes 2 and 3.
        r.m_ucFirstReg = static_cast<MUINT8>(2 * i);
        r.m_ucSecondReg = static_cast<MUINT8>(2 * i + 1);
        r.m_ucSlot = static_cast<MUINT8>(i);
        r.m_ucCount = r.m_ucEffectiveCount = 2;
        r.m_usFirstLinkSlot = r.m_usSecondLinkSlot = 0x1FF;
        p->AddPairedInput(r);
    }
    p->AppendInstruction(kHwEmptyWord);
    set.AddProgram(0, p, nullptr);
    HwProgram::Destroy(p);
    ProgramStatePart part{};
    StageBinder sb;
    // Failure does not return early, so both Release calls below run on either path.
    if (!sb.Init(&st, &set, &part)) {
        state.SkipWithError("binding failed");
    } else {
        for (auto _ : state) {
            // Marked again before every Update, inside the loop, so these two stores are timed
            // too.
            for (BinderSamplerRecord& r : samplers) r.auiDirty[1] = 0x10;  // the level of detail changed
            benchmark::DoNotOptimize(sb.Update(1));
        }
    }
    // The binder goes before the set it was given, and both before alloc's destructor releases the
    // global allocator.
    sb.Release();
    set.Release();
}
BENCHMARK(BM_BinderRefreshPerDraw);

// Mesa: one point with unchanged state.
void BM_MesaPointDraw(benchmark::State& state) {
    if (!bench::MesaContextReady()) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    glDisable(GL_DEPTH_TEST);
    for (auto _ : state) {
        glBegin(GL_POINTS);
        glVertex2f(0.0f, 0.0f);
        glEnd();
    }
    // Completes outstanding drawing after timing has ended, so the figure has no wait per point.
    glFinish();
}
BENCHMARK(BM_MesaPointDraw);

}  // namespace
