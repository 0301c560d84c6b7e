// The shader half of a pipeline: its state when constructed, its binding to
// the pipeline and the holder, the stage decision from the input
// declaration, the declaration built from an FVF code on older devices, the
// control block, the blend-matrix arrays, and the upload of the programs'
// instruction words into board memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "ObjectSupport.h"
#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "shader/fixed/FixedFragmentState.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/hw/HwProgram.h"
#include "shader/pipeline/PipelineConstantAreas.h"
#include "testbed/shaderunit/ProgramKit.h"
#include "shader/program/StageVariantKeys.h"
#include "testbed/render/DrawDoubles.h"

namespace {

using namespace objtest;

TEST(PipelineShaderStateFresh, ConstructedState) {
    storetest::LiveAllocator live;
    PipelineShaderState s;
    Mat4f id;
    id.SetIdentity();
    Mat4d idd;
    idd.SetIdentity();
    EXPECT_EQ(memcmp(&s.m_aoTransformF[0], &id, sizeof id), 0);
    EXPECT_EQ(memcmp(&s.m_aoTransformD[0], &idd, sizeof idd), 0);
    EXPECT_EQ(s.m_oVsFixedDesc.m_uiApi, 2u);
    const MUINT32 record[7] = {0x40000000u, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_EQ(memcmp(s.m_oVertexRecord.auiRecord, record, sizeof record), 0);
    EXPECT_TRUE(s.m_vLightOut.IsEmpty() && s.m_vWorldView.IsEmpty() && s.m_vWorldViewInvT.IsEmpty());
    EXPECT_TRUE(s.m_oPixelRecord.oSamplers.IsEmpty() && s.m_oVertexRecord.oSamplers.IsEmpty());
    EXPECT_EQ(s.m_oPixelPrograms.m_usCount, 0u);
    EXPECT_EQ(s.m_oVertexPrograms.m_usCount, 0u);
    EXPECT_EQ(s.m_uiDirty, 0u);
    // An object never initialised is destroyed with nothing to release.
}

// A pipeline whose vertex stage is off (pre-transformed vertices) computes
// no viewport constants, yet its set-up copies them into every pass's
// constant block: they start as zeros, whatever the memory held before.
TEST(PipelineShaderStateFresh, ViewportConstantsStartAsZeros) {
    storetest::LiveAllocator live;
    alignas(PipelineShaderState) static unsigned char memory[sizeof(PipelineShaderState)];
    std::memset(memory, 0xFF, sizeof memory);
    PipelineShaderState* s = new (memory) PipelineShaderState;
    const ViewportConstants zero{};
    EXPECT_EQ(std::memcmp(&s->m_oViewportConst, &zero, sizeof zero), 0);
    s->~PipelineShaderState();
}

class PipelineState : public storetest::WithCountingAllocator {
protected:
    void Make(MUINT32 level, MUINT32 extended = 0) {
        h = std::make_unique<tb::render::DrawHarness>();
        ASSERT_TRUE(h->Make(level, extended));
        store = h->holder->Store();
        store->SetCompileHooks(&kCountedCompiles);
        h->config->Word(11) = 0;
        p.reset(MNew<RsPipeline>());
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->Init(h->holder, 0));
    }
    void SetUp() override {
        WithCountingAllocator::SetUp();
        g_script = &script;
    }
    void TearDown() override {
        p.reset();
        h.reset();
        g_script = nullptr;
        WithCountingAllocator::TearDown();
    }
    PipelineShaderState& S() { return p->oShader; }
    // The memory-space resources the context holds, as a pipeline copies
    // them from the context: the budget step needs both.
    void GiveBudgetSources() {
        S().m_oPixelRecord.oSlot1.poValue = h->holder->InternalResource(RsContextHolder::kSpace5Resource);
        S().m_oPixelRecord.oSlot2.poValue = h->holder->InternalResource(RsContextHolder::kSpace4Resource);
    }

    Script script;
    std::unique_ptr<tb::render::DrawHarness> h;
    std::unique_ptr<RsPipeline> p;
    ShaderStore* store = nullptr;
};

TEST_F(PipelineState, InitPublishesTheRecordsAndReadsTheHolder) {
    Make(6);
    PipelineShaderState& s = S();
    EXPECT_EQ(p->pVertex, &s.m_oVertexRecord);
    EXPECT_EQ(p->pLighting, &s.m_oFixedRecord);
    EXPECT_EQ(p->pPixel, &s.m_oPixelRecord);
    EXPECT_EQ(p->pProgramTable, &s.m_oProgramTable);
    EXPECT_EQ(s.m_poShaderStore, store);
    EXPECT_EQ(s.m_poContextHolder, h->holder);
    EXPECT_EQ(s.m_poGsEmulator, h->holder->Emulator());
    EXPECT_EQ(s.m_uiDirty & 1, 1u);
    // The Direct3D side has no fixed fragment state.
    EXPECT_EQ(s.m_oPixelRecord.poFixed, nullptr);
}

TEST_F(PipelineState, ObjectCodeSideGetsAResetFixedFragmentState) {
    Make(6, 1);
    ASSERT_NE(S().m_oPixelRecord.poFixed, nullptr);
    FixedFragmentState reset;
    memset(static_cast<void*>(&reset), 0, sizeof reset);
    reset.Reset();
    EXPECT_EQ(memcmp(S().m_oPixelRecord.poFixed, &reset, sizeof reset), 0);
}

TEST_F(PipelineState, InitRefusals) {
    Make(6);
    PipelineShaderState lone;
    EXPECT_FALSE(lone.Init(nullptr));
    // A pipeline that has no holder: its record pointers stay untouched.
    RsPipeline orphan;
    EXPECT_FALSE(orphan.oShader.Init(&orphan));
    EXPECT_EQ(orphan.pPixel, nullptr);
    EXPECT_EQ(orphan.pVertex, nullptr);
}

TEST_F(PipelineState, FailedAllocationsInInitLeakNothing) {
    Make(6, 1);
    const size_t base = Live();
    for (long n = 0;; ++n) {
        Ration(n);
        MBOOL ok;
        {
            RsPipeline q;
            ok = q.Init(h->holder, 0);
        }
        Ration(-1);
        EXPECT_EQ(Live(), base) << "failing allocation " << n;
        if (ok) break;
    }
}

// Elements: position (transformed or not) and a colour.
const VertexElement9 kTransformed[] = {{0, 0, 3, 0, 9, 0}, {0, 16, 4, 0, 10, 0}, {0xFF, 0, 17, 0, 0, 0}};
const VertexElement9 kUntransformed[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 4, 0, 10, 0}, {0xFF, 0, 17, 0, 0, 0}};

TEST_F(PipelineState, StageDecisionFromTheDeclaration) {
    struct Row {
        const char* name;
        const VertexElement9* elements;
        MUINT32 vertexFlags;  // option byte B in bits 8-15
        MUINT32 pixelFlags;   // option byte B in bits 8-15
        MUINT32 deviceWord;
        MUINT32 vertexStage, passThrough, fog;
    };
    const Row rows[] = {
        {"untransformed", kUntransformed, 0, 0, 0, 1, 0, 0},
        {"transformed, no request", kTransformed, 0, 0, 0, 0, 0, 0},
        {"transformed, vertex B bit 2", kTransformed, 0x0400, 0, 0, 1, 1, 0},
        {"transformed, vertex B bit 3 carries fog", kTransformed, 0x0800, 0, 0, 1, 1, 1},
        {"transformed, pixel B bit 2", kTransformed, 0, 0x0400, 0, 1, 1, 0},
        {"transformed, device word set", kTransformed, 0x0800, 0, 1, 0, 0, 0},
    };
    Make(6);
    ASSERT_TRUE(store->CreateVertexDeclaration(3, kTransformed, 3));
    ASSERT_TRUE(store->CreateVertexDeclaration(5, kUntransformed, 3));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RsPipeline q;
        ASSERT_TRUE(q.Init(h->holder, 0));
        PipelineShaderState& s = q.oShader;
        s.m_oVertexRecord.uiShader = r.elements == kTransformed ? 3 : 5;
        s.m_oVertexRecord.uiVertexFlags = r.vertexFlags;
        s.m_oPixelRecord.uiPixelFlags = r.pixelFlags;
        s.m_uiDeviceWord = r.deviceWord;
        ASSERT_TRUE(s.ResolveShaders());
        EXPECT_EQ(s.m_poVertexDecl, store->FindVertexDeclaration(s.m_oVertexRecord.uiShader));
        EXPECT_EQ(s.m_bVertexStage, r.vertexStage);
        EXPECT_EQ(s.m_bVsPassThrough, r.passThrough);
        EXPECT_EQ(s.m_bVsPassThroughFog, r.fog);
    }
}

TEST_F(PipelineState, PixelStageNeedsATargetAndOnNewDevicesAShaderOrRasterFlags) {
    Make(6);
    ASSERT_TRUE(store->CreateVertexDeclaration(5, kUntransformed, 3));
    PipelineShaderState& s = S();
    s.m_oVertexRecord.uiShader = 5;
    ProgramGenState& gs = p->oGenerator.oState;
    gs.apRenderTargets[0] = nullptr;
    gs.poDepthSurface = nullptr;
    gs.ucOutputControl = 0x08;
    ASSERT_TRUE(s.ResolveShaders());
    EXPECT_EQ(s.m_bPixelStage, 0u);  // nothing to write
    DrawTargetAdapter target;
    gs.apRenderTargets[0] = &target;
    ASSERT_TRUE(s.ResolveShaders());
    EXPECT_EQ(s.m_bPixelStage, 1u);
    gs.ucOutputControl = 0x10;  // none of the raster bits that need a pixel program
    ASSERT_TRUE(s.ResolveShaders());
    EXPECT_EQ(s.m_bPixelStage, 0u);
    gs.apRenderTargets[0] = nullptr;
}

TEST_F(PipelineState, NamedPixelShaderMissingFromTheStoreFails) {
    Make(6);
    ASSERT_TRUE(store->CreateVertexDeclaration(5, kUntransformed, 3));
    S().m_oVertexRecord.uiShader = 5;
    S().m_oPixelRecord.uiPixelShader = 9;
    EXPECT_FALSE(S().ResolveShaders());
    EXPECT_EQ(S().m_poPixelEntry, nullptr);
}

TEST_F(PipelineState, OlderDevicesTakeEvenHandlesAsFvfCodes) {
    Make(4);
    PipelineShaderState& s = S();
    // Position and diffuse colour as an FVF code.
    s.m_oVertexRecord.uiShader = 0x042;
    ASSERT_TRUE(s.ResolveShaders());
    ASSERT_NE(s.m_poVertexDecl, nullptr);
    EXPECT_EQ(s.m_poVertexDecl->uiFvf, 0x042u);
    EXPECT_EQ(s.m_poVertexDecl->uiElementCount, 2u);
    EXPECT_EQ(s.m_bVertexStage, 1u);
    // An odd handle the store does not hold fails the pipeline.
    RsPipeline q;
    ASSERT_TRUE(q.Init(h->holder, 0));
    q.oShader.m_oVertexRecord.uiShader = 0x043;
    EXPECT_FALSE(q.oShader.ResolveShaders());
    EXPECT_EQ(q.oShader.m_poVertexDecl, nullptr);
}

TEST_F(PipelineState, ControlBlockReset) {
    Make(6);
    PipelineShaderState& s = S();
    s.m_oControlBlock.ucExtra = 0xA5;
    ASSERT_TRUE(s.ResetControlBlock());
    const MUINT32 words[14] = {0x00041E7E, 0, 0x0000000E, 0,          0x0000005F, 0x0FD30000, 0x00006000,
                               0,          0, 0x0000001F, 0x000017F8, 0x00000204, 0x00020100, 0x01C00000};
    EXPECT_EQ(memcmp(s.m_oControlBlock.auiWords, words, sizeof words), 0);
    EXPECT_EQ(s.m_oControlBlock.ucExtra, 0xA5);
    EXPECT_EQ(s.m_oControlBlock.uiTail, 5u);
}

TEST_F(PipelineState, BlendMatrixArrays) {
    struct Row {
        MUINT32 selector;
        bool indexed;
        MUINT32 count, entries;
    };
    const Row rows[] = {{0, false, 0, 0}, {3, false, 3, 3}, {4, false, 4, 4}, {5, false, 0, 1}, {2, true, 32, 32}};
    Make(4);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.selector);
        PipelineShaderState& s = S();
        s.m_oVsFixedDesc.m_uiBlendMatrices = r.selector;
        s.m_oVsFixedDesc.m_usFlags = r.indexed ? VsFixedFunctionDesc::kIndexedBlend : 0;
        ASSERT_TRUE(s.SizeBlendMatrices());
        EXPECT_EQ(s.m_uiMatrixCount, r.count);
        EXPECT_EQ(s.m_vWorldView.Size(), r.entries);
        EXPECT_EQ(s.m_vWorldViewInvT.Size(), r.entries);
    }
}

// The fixed-function vertex link on an older device: the light outputs
// sized to the light count, one compile, the object's programs followed by
// the vertex output programs, one record per program, and every program's
// words in the instruction buffer in record order.
TEST_F(PipelineState, FixedFunctionVertexLinkAndUpload) {
    Make(4);
    struct Row {
        MUINT32 before, lights;
    };
    for (const Row& r : {Row{8, 3}, Row{0, 2}}) {
        SCOPED_TRACE(r.lights);
        RsPipeline q;
        ASSERT_TRUE(q.Init(h->holder, 0));
        PipelineShaderState& s = q.oShader;
        s.m_oVertexRecord.uiShader = 0x002;
        LightOutputRecord marked{};
        marked.auiWords[0] = 7;
        ASSERT_TRUE(s.m_vLightOut.Resize(r.before, marked));
        s.m_oFixedRecord.uiBits = (s.m_oFixedRecord.uiBits & ~0x3Eu) | r.lights << 1;
        const int compiles = script.irCompiles;
        ASSERT_TRUE(s.ResolveShaders());
        ASSERT_TRUE(s.Prepare());
        EXPECT_EQ(script.irCompiles, compiles + 1);
        ASSERT_EQ(s.m_vLightOut.Size(), r.lights);
        if (r.before == 0) {
            for (const LightOutputRecord& l : s.m_vLightOut) EXPECT_EQ(l.auiWords[0], 0u);
        }
        ASSERT_NE(s.m_poVertexEntry, nullptr);
        ASSERT_GE(s.m_oVertexPrograms.m_usCount, 1u);
        MUINT32 words = 0;
        for (MUINT32 i = 0; i < s.m_oVertexPrograms.m_usCount; ++i)
            words += s.m_oVertexPrograms.m_pPrograms[i].m_uiWordCount;
        EXPECT_GT(words, 0u);
        EXPECT_EQ(s.m_oPixelPrograms.m_usCount, 0u);
        EXPECT_EQ(s.m_uiProgramCount, s.m_oVertexPrograms.m_usCount);
        EXPECT_EQ(s.m_oProgramTable.m_uiRecordCount, s.m_uiProgramCount);
        auto* buffer = static_cast<tb::render::TestResource*>(s.m_oProgramTable.m_poInstructionBuffer);
        ASSERT_NE(buffer, nullptr);
        ASSERT_NE(s.m_oProgramTable.m_poConstantBuffer, nullptr);
        std::vector<std::uint8_t> expected;
        for (MUINT32 i = 0; i < s.m_oVertexPrograms.m_usCount; ++i) {
            const HwProgram& pr = s.m_oVertexPrograms.m_pPrograms[i];
            EXPECT_EQ(s.m_oProgramTable.m_poProgramRecords[i].oProgram.uiProgramLength, pr.m_uiWordCount);
            const auto* b = reinterpret_cast<const std::uint8_t*>(pr.m_pWords);
            expected.insert(expected.end(), b, b + 8 * pr.m_uiWordCount);
        }
        ASSERT_EQ(buffer->GetSize(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer->levels[0].begin()));
        EXPECT_EQ(buffer->locks, 1u);
        EXPECT_EQ(buffer->unlocks, 1u);
    }
}

TEST_F(PipelineState, FixedFunctionCompileAnsweringOneFailsTheLink) {
    Make(4);
    PipelineShaderState& s = S();
    s.m_oVertexRecord.uiShader = 0x002;
    ASSERT_TRUE(s.ResolveShaders());
    script.answers = {Answer{kCompileFallback}};
    EXPECT_FALSE(s.Prepare());
    EXPECT_EQ(s.m_poVertexEntry, nullptr);
}

// Failing the n-th allocation of a preparation leaks nothing once the
// pipeline is gone. The vertex store the vertex program's link makes on this
// device, and the link store its programs hand each other their values
// through, live with the draw engine: they are made before the count is
// taken.
TEST_F(PipelineState, FailedAllocationsInPreparationLeakNothing) {
    Make(4);
    ASSERT_NE(h->Engine().Builder()->VertexStore(), nullptr);
    ASSERT_NE(h->Engine().Builder()->LinkStore(1), nullptr);
    const size_t base = Live();
    for (long n = 0;; ++n) {
        MBOOL ok;
        {
            RsPipeline q;
            ASSERT_TRUE(q.Init(h->holder, 0));
            q.oShader.m_oVertexRecord.uiShader = 0x002;
            Ration(n);
            ok = q.oShader.ResolveShaders() && q.oShader.Prepare();
            Ration(-1);
        }
        EXPECT_EQ(Live(), base) << "failing allocation " << n;
        if (ok) break;
    }
}

// The sampler entry written from the bit table's rows one by one.
// A texture whose format-set query answers what the test sets.
struct SetTexture : tb::render::TestResource {
    SetTexture() : TestResource(tb::render::ResourceKind::Texture, 64, 4, 4) {}
    MUINT32 IsFormatInSet() override { return inSet; }
    MUINT32 inSet = 0;
};

MUINT64 ExpectedEntry(const SamplerRecord& r, bool pixel, MUINT32 samplerOption, MUINT32 pixelOption = 0) {
    if (r.poTexture == nullptr) return 0;
    auto* t = static_cast<SetTexture*>(r.poTexture);
    const MUINT32 d0 = t->descriptor[0], d1 = t->descriptor[1], d2 = t->descriptor[2];
    const MUINT32 s0 = r.uiPacked & 0xFF, s1 = (r.uiPacked >> 8) & 0xFF, s2 = (r.uiPacked >> 16) & 0xFF,
                  s3 = r.uiPacked >> 24;
    const MUINT32 fA = r.uiLastWord & 0xFF, fB = (r.uiLastWord >> 8) & 0xFF;
    auto bit = [](MUINT32 v, MUINT32 b) { return MUINT64{(v >> b) & 1}; };
    MUINT64 e = 0;
    e |= MUINT64{d0 & 0x1F};
    e |= bit(fA, 5) << 5;
    e |= bit(d0, 5) << 7;
    if (pixel) {
        e |= bit(fB, 0) << 8;
        e |= MUINT64{(fA >> 6) & 3} << 9;
        if (((s2 >> 3) & 0xF) == 8 && (s2 & 7) * 2 + (s1 >> 7) == 8) e |= MUINT64{1} << 11;
        if (pixelOption & 4) e |= MUINT64{t->inSet & 1} << 6;
    }
    if (samplerOption & 2) e |= bit(d0, 6) << 12;
    if (samplerOption & 4) e |= bit(d0, 7) << 13;
    e |= MUINT64{d1 & 0xF} << 14;
    e |= MUINT64{t->textureKind & 0x3FF} << 19;
    e |= MUINT64{d1 >> 5} << 29;
    e |= bit(d2, 0) << 32;
    e |= bit(fB, 2) << 33;
    e |= MUINT64{(s1 >> 1) & 0xF} << 34;
    e |= MUINT64{t->formatCode == 45} << 38;
    e |= MUINT64{(s2 >> 3) & 3} << 39;
    e |= bit(s1, 7) << 41;
    e |= bit(s2, 0) << 42;
    e |= bit(s2, 7) << 43;
    e |= bit(s3, 0) << 44;
    e |= bit(fB, 4) << 45;
    e |= bit(fB, 5) << 46;
    e |= MUINT64{s0 & 7} << 47;
    e |= MUINT64{(s0 >> 3) & 7} << 50;
    e |= MUINT64{s0 >> 6} << 53;
    e |= bit(s1, 0) << 55;
    return e;
}

TEST(ProgramDescEntries, RandomBindingRecordsFollowTheBitTable) {
    storetest::LiveAllocator live;
    SetTexture texture;
    MUINT32 seed = 0x2545F491u;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (int i = 0; i < 400; ++i) {
        SamplerRecord r{};
        r.uiPacked = next();
        r.uiLastWord = next();
        const MUINT32 d = next();
        for (int k = 0; k < 4; ++k) texture.descriptor[k] = static_cast<std::uint8_t>(d >> (8 * k));
        texture.textureKind = next() & 0xFFF;
        texture.formatCode = (next() & 1) != 0 ? 45 : next() & 0x7F;
        r.poTexture = (i % 7) != 0 ? &texture : nullptr;  // entries without a texture stay zero
        const bool pixel = (i & 1) != 0;
        const MUINT32 option = next() & 6;
        const MUINT32 pixelOption = next() & 4;
        texture.inSet = next() & 1;
        ASSERT_EQ(SamplerDescEntry(r, pixel, pixelOption, option), ExpectedEntry(r, pixel, option, pixelOption))
            << "record " << i;
    }
}

TEST_F(PipelineState, VertexDescCarriesTheMethod7Mask) {
    Make(6);
    // Position, and a texture coordinate fetched by method 7 at usage index 3.
    const VertexElement9 elements[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 1, 7, 5, 3}, {0xFF, 0, 17, 0, 0, 0}};
    ASSERT_TRUE(store->CreateVertexDeclaration(5, elements, 3));
    PipelineShaderState& s = S();
    s.m_oVertexRecord.uiShader = 5;
    ASSERT_TRUE(s.ResolveShaders());
    ProgramDesc d;
    s.BuildVertexDesc(&d);
    EXPECT_EQ(d.auiWords[72], 0x00004000u);
    for (MUINT32 w = 0; w < 72; ++w) EXPECT_EQ(d.auiWords[w], 0u) << w;
}

// A render target of a given format class.
class ClassTarget final : public RenderTargetSurface {
public:
    explicit ClassTarget(MUINT32 c) : cls(c) {}
    MUINT32 GetFormatCode() override { return 12; }
    MUINT32 GetWidth() override { return 64; }
    MUINT32 GetHeight() override { return 64; }
    MBOOL DescribeTarget(MUINT32, SurfaceAddress*, MUINT32*) override { return MFALSE; }
    MUINT32 GetFormatClass() override { return cls; }
    MUINT32 cls;
};

// The pixel link against a ps_2_0 object of the store whose stored key is
// the pipeline's own: reused as it is with targets of classes 0 and 4,
// derived for a class-1 target, and replaced by the fallback when that
// compile answers 1.
class PixelLink : public PipelineState {
protected:
    void Prepare(MUINT32 targetClass) {
        Make(6);
        ASSERT_TRUE(store->CreateVertexDeclaration(5, kUntransformed, 3));
        handle = 0;
        ASSERT_EQ(store->CreatePixelShader(2, &handle, 20, kPs20.data(), nullptr, nullptr, nullptr, nullptr), 0u);
        shader = store->FindPixelShader(handle, nullptr);
        ASSERT_NE(shader, nullptr);
        target.cls = targetClass;
        p->oGenerator.oState.apRenderTargets[0] = &target;
        PipelineShaderState& s = S();
        s.m_oVertexRecord.uiShader = 5;
        s.m_oPixelRecord.uiPixelShader = handle;
        ASSERT_TRUE(BuildPixelVariantKey(s.m_oPixelRecord, &key));
        shader->oKey = key;
        ASSERT_TRUE(s.ResolveShaders());
        compiles = script.irCompiles;
    }
    void TearDown() override {
        if (p != nullptr) p->oGenerator.oState.apRenderTargets[0] = nullptr;
        PipelineState::TearDown();
    }
    ClassTarget target{0};
    NotifierC* shader = nullptr;
    MUINT32 handle = 0;
    ShaderVariantKey key;
    int compiles = 0;
};

TEST_F(PixelLink, MatchingObjectIsReusedWithoutACompile) {
    for (MUINT32 cls : {0u, 4u}) {
        SCOPED_TRACE(cls);
        Prepare(cls);
        const MUINT32 listeners = shader->Count();
        ASSERT_TRUE(S().LinkPixelProgram(&key));
        EXPECT_EQ(script.irCompiles, compiles);
        EXPECT_EQ(S().m_poPixelEntry, shader);
        EXPECT_EQ(S().m_oPixelPrograms.m_usCount, shader->poSet->m_usCount);
        EXPECT_EQ(shader->Count(), listeners + 1);  // the pipeline
        EXPECT_EQ(p->uiSubstitutedProgram, 0u);
        p.reset();
        EXPECT_EQ(shader->Count(), listeners);
        h.reset();
    }
}

TEST_F(PixelLink, FormatClassOneForcesACompile) {
    Prepare(1);
    ProgramDesc d;
    MUINT32 force = 0;
    S().BuildPixelDesc(&d, &force);
    EXPECT_EQ(force, 1u);
    EXPECT_EQ(d.auiWords[64], 1u);
    ASSERT_TRUE(S().LinkPixelProgram(&key));
    EXPECT_EQ(script.irCompiles, compiles + 1);
    ASSERT_NE(S().m_poPixelEntry, nullptr);
    EXPECT_NE(S().m_poPixelEntry, shader);
    EXPECT_EQ(S().m_poPixelEntry->uiSubstituted, 0u);
}

TEST_F(PixelLink, CompileAnsweringOneDrawsWithTheFallback) {
    Prepare(1);
    script.answers = {Answer{kCompileFallback}};
    ASSERT_TRUE(S().LinkPixelProgram(&key));
    ASSERT_NE(S().m_poPixelEntry, nullptr);
    EXPECT_NE(S().m_poPixelEntry, shader);
    EXPECT_EQ(S().m_poPixelEntry->uiSubstituted, 1u);
    EXPECT_EQ(p->uiSubstitutedProgram, 1u);
    // The fallback program is the one-move 3.0 stream (colour = c0), as the
    // code generator compiled it.
    EXPECT_EQ(script.irVersions.back(), 0x300u);
    EXPECT_EQ(Output0OnWords(S().m_poPixelEntry, wordsim::Stage::Pixel), (wordsim::Quad{1, 2, 3, 4}));
}

// Without a pixel shader the link builds the fixed-function program; the
// pixel state's specular bit (the separate specular colour, the colour sum)
// makes it add the interpolated specular colour at its end.
TEST_F(PixelLink, FixedFunctionProgramAddsTheSpecularColourWhenItIsOn) {
    std::string listing[2];
    for (const MUINT32 specular : {0u, 1u}) {
        SCOPED_TRACE(specular);
        Prepare(0);
        PipelineShaderState& s = S();
        s.m_oPixelRecord.uiPixelShader = 0;
        s.m_oPixelRecord.uiModeBits = PixelBits::kSpecular.Put(s.m_oPixelRecord.uiModeBits, specular);
        ASSERT_TRUE(BuildPixelVariantKey(s.m_oPixelRecord, &key));
        ASSERT_TRUE(s.LinkPixelProgram(&key));
        ASSERT_NE(s.m_poPixelEntry, nullptr);
        ASSERT_NE(s.m_poPixelEntry->poSet, nullptr);
        listing[specular] = wordsim::ListProgramSet(*s.m_poPixelEntry->poSet);
        p.reset();
        h.reset();
    }
    // The diffuse colour is input register 0, the specular colour 1.
    EXPECT_NE(listing[0].find("input register 0"), std::string::npos) << listing[0];
    EXPECT_EQ(listing[0].find("input register 1"), std::string::npos) << listing[0];
    EXPECT_NE(listing[1].find("input register 1"), std::string::npos) << listing[1];
}

// A fixed-function stage whose coordinates are projected (its stage state
// says the last coordinate divides the others) samples with the projected
// fetch: the sample record's first flag. The same stage unprojected does not.
TEST_F(PixelLink, FixedFunctionProgramProjectsTheStagesThatAreProjected) {
    std::string listing[2];
    for (const MUINT32 projected : {0u, 1u}) {
        SCOPED_TRACE(projected);
        Prepare(0);
        PipelineShaderState& s = S();
        FixedFragmentState f;
        f.Reset();
        f.m_uiBlockCount = 1;
        f.m_aBlocks[0].m_uiEnable = 1;
        f.m_uiStageCount = 1;
        f.m_aStages[0].m_oColour.m_uiOperation = 0;
        f.m_aStages[0].m_oColour.m_uiDestination = 4;
        f.m_aStages[0].m_oColour.m_aArgs[0] = {0, 0, 0};
        f.m_aStages[0].m_uiAlphaEnable = 0;
        s.m_oPixelRecord.uiPixelShader = 0;
        s.m_oPixelRecord.poFixed = &f;
        s.m_oPixelRecord.uiExtendedFlag = 1;
        // Four coordinates, divided by the last one when projected.
        if (s.m_oPixelRecord.oStages.Size() == 0) {
            ASSERT_TRUE(s.m_oPixelRecord.oStages.Resize(1, TextureStageRecord{}));
        }
        if (s.m_oPixelRecord.oSamplers.Size() == 0) {
            ASSERT_TRUE(s.m_oPixelRecord.oSamplers.Resize(1, SamplerRecord{}));
        }
        s.m_oPixelRecord.oStages[0].uiTexCoord = 4 | projected << 3;
        ASSERT_TRUE(BuildPixelVariantKey(s.m_oPixelRecord, &key));
        ASSERT_TRUE(s.LinkPixelProgram(&key));
        s.m_oPixelRecord.poFixed = nullptr;
        ASSERT_NE(s.m_poPixelEntry, nullptr);
        ASSERT_NE(s.m_poPixelEntry->poSet, nullptr);
        listing[projected] = wordsim::ListProgramSet(*s.m_poPixelEntry->poSet);
        p.reset();
        h.reset();
    }
    for (const MUINT32 projected : {0u, 1u}) {
        const std::string& l = listing[projected];
        const size_t at = l.find("sample of unit 0");
        ASSERT_NE(at, std::string::npos) << l;
        const size_t flags = l.find("flags ", at);
        ASSERT_NE(flags, std::string::npos) << l;
        EXPECT_EQ(l[flags + 6], projected != 0 ? '1' : '0') << l.substr(at, l.find('\n', at) - at);
    }
}

// A pass that reads the vertex streams itself declares each stage's
// coordinates with the components its own declaration gives the set: the
// sample's paired record carries them (its fourth field, which the unit's
// control bits 16-19 take).
TEST_F(PixelLink, FixedFunctionProgramDeclaresTheCoordinatesThePassGives) {
    const VertexElement9 two[] = {{0, 0, 3, 0, 9, 0}, {0, 16, 1, 0, 5, 0}, {0xFF, 0, 17, 0, 0, 0}};
    const VertexElement9 four[] = {{0, 0, 3, 0, 9, 0}, {0, 16, 3, 0, 5, 0}, {0xFF, 0, 17, 0, 0, 0}};
    const VertexElement9 otherSet[] = {{0, 0, 3, 0, 9, 0}, {0, 16, 1, 0, 5, 1}, {0xFF, 0, 17, 0, 0, 0}};
    struct Row {
        const char* name;
        const VertexElement9* elements;
        MUINT32 mask;
    };
    const Row rows[] = {
        {"set 0 of two floats", two, 0x3}, {"set 0 of four floats", four, 0xF}, {"only set 1 declared", otherSet, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Prepare(0);
        ASSERT_TRUE(store->CreateVertexDeclaration(7, r.elements, 3));
        PipelineShaderState& s = S();
        s.m_poVertexDecl = store->FindVertexDeclaration(7);
        s.m_bVertexStage = 0;
        // One stage: the diffuse colour, and the texture's alpha alone (a
        // mask's or an a8 source's stage), then a disabled stage.
        SetTexture texture;
        TextureStageRecord stage{};
        stage.uiOp1 = 2 | 0u << 11 | 1u << 23;  // select argument 1: the diffuse colour
        stage.uiOp2 = 2 | 2u << 11;             // select argument 1: the texture
        TextureStageRecord off{};
        off.uiOp1 = off.uiOp2 = 1;
        SamplerRecord sampler{};
        sampler.poTexture = &texture;
        s.m_oPixelRecord.uiPixelShader = 0;
        s.m_oPixelRecord.oStages.Clear();
        s.m_oPixelRecord.oSamplers.Clear();
        ASSERT_TRUE(s.m_oPixelRecord.oStages.Append(stage));
        ASSERT_TRUE(s.m_oPixelRecord.oStages.Append(off));
        ASSERT_TRUE(s.m_oPixelRecord.oSamplers.Append(sampler));
        ASSERT_TRUE(s.m_oPixelRecord.oSamplers.Append(SamplerRecord{}));
        ASSERT_TRUE(BuildPixelVariantKey(s.m_oPixelRecord, &key));
        ASSERT_TRUE(s.LinkPixelProgram(&key));
        ASSERT_NE(s.m_poPixelEntry, nullptr);
        const HwProgramSet* set = s.m_poPixelEntry->poSet;
        ASSERT_NE(set, nullptr);
        ASSERT_GE(set->m_usCount, 1u);
        const HwProgram& program = set->m_pPrograms[0];
        ASSERT_EQ(program.m_ucPairedCount, 1u) << wordsim::ListProgramSet(*set);
        EXPECT_EQ(program.m_aPaired[0].m_aucField[3], r.mask);
        s.m_oPixelRecord.oSamplers[0].poTexture = nullptr;
        p.reset();
        h.reset();
    }
}

TEST_F(PixelLink, FailedAllocationsLeakNothing) {
    Prepare(1);
    p.reset();
    const size_t base = Live();
    for (long n = 0;; ++n) {
        MBOOL ok;
        {
            std::unique_ptr<RsPipeline> q(MNew<RsPipeline>());
            ASSERT_TRUE(q->Init(h->holder, 0));
            q->oGenerator.oState.apRenderTargets[0] = &target;
            q->oShader.m_oVertexRecord.uiShader = 5;
            q->oShader.m_oPixelRecord.uiPixelShader = handle;
            Ration(n);
            ok = q->oShader.ResolveShaders() && q->oShader.LinkPixelProgram(&key);
            Ration(-1);
            q->oGenerator.oState.apRenderTargets[0] = nullptr;
        }
        EXPECT_EQ(Live(), base) << "failing allocation " << n;
        if (ok) break;
    }
}

// The facts the preparation publishes to the program generator: the pixel
// shader's level, register flags and declared inputs, the option bits that
// ask for the second register flag, and the vertex stage bit.
TEST_F(PixelLink, ShaderFactsForTheProgramGenerator) {
    struct Row {
        const char* name;
        bool shader;
        MUINT32 version, flagA, flagB, inputs;
        MUINT32 optionWord;  // the pixel option word (bit 2)
        MUINT32 optionA;     // pixel option byte A
        MUINT32 formatClass;
        MUINT32 facts;
    };
    const Row rows[] = {
        {"no shader", false, 0, 0, 0, 0, 0, 0, 0, 0x01},
        {"no shader, option word bit 2", false, 0, 0, 0, 0, 4, 0, 0, 0x09},
        {"ps_2_0 with register flag A and inputs", true, 0x200, 1, 0, 0x13, 0, 0, 0, 0x37},
        {"ps_2_x", true, 0x201, 0, 0, 0, 0, 0, 0, 0x01},
        {"ps_3_0 register flag B", true, 0x300, 0, 1, 0, 0, 0, 0, 0x08},
        {"ps_3_0, option A bit 5, class 6", true, 0x300, 0, 0, 0, 0, 0x20, 6, 0x08},
        {"ps_3_0, option A bit 5, class 13", true, 0x300, 0, 0, 0, 0, 0x20, 13, 0x08},
        {"ps_3_0, option A bit 5, class 1", true, 0x300, 0, 0, 0, 0, 0x20, 1, 0x00},
        {"ps_3_0, option A bit 3", true, 0x300, 0, 0, 0, 0, 0x08, 0, 0x08},
        {"ps_3_0, nothing", true, 0x300, 0, 0, 0, 0, 0x02, 0, 0x00},
    };
    Prepare(0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PipelineShaderState& s = S();
        s.m_oPixelRecord.uiPixelShader = r.shader ? handle : 0;
        shader->uiVersion = r.version;
        shader->uiOutputFlagA = r.flagA;
        shader->uiOutputFlagB = r.flagB;
        shader->uiDeclaredInputs = r.inputs;
        s.m_oPixelRecord.uiModeBits = r.optionWord;
        s.m_oPixelRecord.uiPixelFlags = r.optionA;
        ProgramGenState& gs = p->oGenerator.oState;
        gs.ucFormatClass = static_cast<MUINT8>(r.formatClass);
        gs.ucShaderFacts = 0xFF;
        ASSERT_TRUE(s.ResolveShaders());
        EXPECT_EQ(gs.ucShaderFacts, r.facts);
        EXPECT_EQ(gs.ucStageFlags & 1, s.m_bVertexStage);
        // The description's flag bit 1 follows the same format-class test.
        ProgramDesc d;
        MUINT32 force = 0;
        s.BuildPixelDesc(&d, &force);
        EXPECT_EQ((d.auiWords[72] >> 1) & 1,
                  (r.optionA & 0x20) != 0 && r.formatClass != 0 && r.formatClass != 1 ? 1u : 0u);
    }
}

// A stage whose programs read constant buffers through a texture: a zeroed
// 2048-texel texture of format 22 (15 rows and pool 4 on the newer devices,
// one row and pool 5 before), bound to the stage's record 16 (vertex) or
// 31 (pixel) only when the stage holds more records than that.
TEST_F(PipelineState, ConstantBufferTextures) {
    struct Row {
        MUINT32 level;
        bool flag;
        MUINT32 records;
        MUINT32 height, pool;
        bool bound;
    };
    const Row rows[] = {{6, true, 17, 15, 4, true},
                        {6, true, 16, 15, 4, false},
                        {4, true, 20, 1, 5, true},
                        {6, false, 20, 0, 0, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.level * 100 + r.records);
        Make(r.level);
        PipelineShaderState& s = S();
        HwProgramSet set;
        set.Init(nullptr, 0);
        set.m_ucFlags = r.flag ? PipelineShaderState::kSetConstantBufferTexture : 0;
        SamplerRecord blank{};
        blank.Init();
        ASSERT_TRUE(s.m_oVertexRecord.oSamplers.Resize(r.records, blank));
        RsDrawResource* tex = nullptr;
        ASSERT_TRUE(s.CreateConstantTexture(set, &tex, s.m_oVertexRecord.oSamplers, 16));
        if (!r.flag) {
            EXPECT_EQ(tex, nullptr);
        } else {
            auto* t = static_cast<tb::render::TestResource*>(tex);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->width, 2048u);
            EXPECT_EQ(t->height, r.height);
            EXPECT_EQ(t->format, 22u);
            EXPECT_EQ(t->pool, r.pool);
            EXPECT_EQ(t->locks, 1u);
            EXPECT_EQ(t->unlocks, 1u);
            EXPECT_TRUE(std::all_of(t->levels[0].begin(), t->levels[0].end(), [](std::uint8_t b) { return b == 0; }));
            for (MUINT32 i = 0; i < r.records; ++i)
                EXPECT_EQ(s.m_oVertexRecord.oSamplers[i].poTexture, i == 16 && r.bound ? tex : nullptr) << i;
            s.m_oProgramTable.m_poVsConstTexture = tex;  // the table owns and frees it
        }
        set.Release();
        p.reset();
        h.reset();
    }
}

// A texture the device refuses, or one that will not lock, fails the step.
TEST_F(PipelineState, ConstantBufferTextureFailures) {
    Make(6);
    PipelineShaderState& s = S();
    HwProgramSet set;
    set.Init(nullptr, 0);
    set.m_ucFlags = PipelineShaderState::kSetConstantBufferTexture;
    RsDrawResource* tex = nullptr;
    h->device->failAt = h->device->made;
    EXPECT_FALSE(s.CreateConstantTexture(set, &tex, s.m_oPixelRecord.oSamplers, 31));
    EXPECT_EQ(tex, nullptr);
    set.Release();
}

// The pixel unit's wide mode: only for point sprites (class bits 4-5 both
// set, kind 5 or 6) on the X side of the newer devices with the sampler
// option's bit 3 clear; the device's answer or a pixel object longer than
// 255 programs turn it on, and a change marks the pixel record.
TEST_F(PipelineState, PixelModeFlag) {
    struct Row {
        const char* name;
        MUINT32 level, extended, mode, samplerOption, device, maxPrograms;
        MUINT32 flag;
    };
    const Row rows[] = {
        {"sprites, device answers 1", 6, 0, 0x35, 0, 1, 0, 1},
        {"sprites kind 6, long pixel object", 6, 0, 0x36, 0, 0, 256, 1},
        {"sprites, 255 programs", 6, 0, 0x36, 0, 0, 255, 0},
        {"kind 9", 6, 0, 0x39, 0, 1, 0, 0},
        {"class bits not both set", 6, 0, 0x15, 0, 1, 0, 0},
        {"sampler option bit 3", 6, 0, 0x35, 8, 1, 0, 0},
        {"older device", 5, 0, 0x35, 0, 1, 0, 0},
        {"object-code side", 6, 1, 0x35, 0, 1, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Make(r.level, r.extended);
        h->config->Word(41) = r.samplerOption;
        h->device->pixelMode = r.device;
        store->m_uiMaxPixelPrograms = r.maxPrograms;
        PipelineShaderState& s = S();
        if (r.extended != 0) s.m_oVertexRecord.uiVertexFlags |= 0x80;
        p->pRaster->uiWord = (p->pRaster->uiWord & ~0xFFu) | r.mode;
        s.m_oPixelRecord.auiFlagWords[0] = 0;
        ASSERT_TRUE(s.UpdatePixelModeFlag());
        EXPECT_EQ(s.m_uiPixelModeFlag, r.flag);
        EXPECT_EQ((s.m_oPixelRecord.auiFlagWords[0] >> 14) & 1, r.flag);  // changed from 0
        s.m_oPixelRecord.auiFlagWords[0] = 0;
        ASSERT_TRUE(s.UpdatePixelModeFlag());
        EXPECT_EQ(s.m_oPixelRecord.auiFlagWords[0], 0u);  // unchanged: no mark
        store->m_uiMaxPixelPrograms = 0;
        p.reset();
        h.reset();
    }
}

// On the object-code side a pipeline whose pixel record names a value list
// keeps it attached both ways; a name the store lacks fails the preparation.
TEST_F(PipelineState, ValueListOfTheObjectCodeSide) {
    Make(4, 1);
    MUINT32 list = 0;
    const MUINT32 values[2] = {1, 2};
    ASSERT_TRUE(store->CreateValueList(&list, values, 2));
    NotifierD* l = store->FindValueList(list);
    ASSERT_NE(l, nullptr);
    const MUINT32 before = l->Count();
    {
        RsPipeline q;
        ASSERT_TRUE(q.Init(h->holder, 0));
        q.oShader.m_oVertexRecord.uiShader = 0x002;
        q.oShader.m_oPixelRecord.uiValueList = list;
        ASSERT_TRUE(q.oShader.ResolveShaders());
        ASSERT_TRUE(q.oShader.Prepare());
        EXPECT_EQ(l->Count(), before + 1);
    }
    EXPECT_EQ(l->Count(), before);  // the pipeline went, its attachment with it
    RsPipeline q;
    ASSERT_TRUE(q.Init(h->holder, 0));
    q.oShader.m_oVertexRecord.uiShader = 0x002;
    q.oShader.m_oPixelRecord.uiValueList = list + 2;
    ASSERT_TRUE(q.oShader.ResolveShaders());
    EXPECT_FALSE(q.oShader.Prepare());
}

// The draw-time update on a prepared fixed-function pipeline: the first
// draw computes the raster constants from the records, a draw that changed
// nothing recomputes none, and a changed record recomputes its own.
TEST_F(PipelineState, DrawUpdateComputesRasterConstantsOnlyWhenTheirRecordsChanged) {
    Make(4);
    PipelineShaderState& s = S();
    s.m_oVertexRecord.uiShader = 0x002;
    ASSERT_TRUE(s.ResolveShaders());
    ASSERT_TRUE(s.Prepare());
    ASSERT_TRUE(s.m_bVertexStage);
    GiveBudgetSources();
    auto clearChanges = [&] {
        p->pMain->ullFlags = 0;
        p->pFog->uiFlags = 0;
        p->pRaster->uiFlags = 0;
        s.m_oVertexRecord.ClearFlags();
        s.m_oFixedRecord.ClearFlags();
        for (MUINT32& w : s.m_oPixelRecord.auiFlagWords) w = 0;
    };
    MainStateGroup& m = *p->pMain;
    m.aiWindow[0] = m.aiWindow[1] = 0;
    m.aiWindow[2] = 640;
    m.aiWindow[3] = 480;
    m.afDepthRange[0] = 0.75f;  // scale
    m.afDepthRange[1] = 0.25f;  // offset: the minimum
    const float start = 2.0f;
    memcpy(&p->pFog->uiStart, &start, 4);
    memcpy(&p->pFog->uiEnd, &start, 4);
    ASSERT_TRUE(s.UpdateForDraw());
    EXPECT_EQ(s.m_uiDirty, 0u);
    const float v0[8] = {320.0f, -240.0f, 0.75f, 1.0f, 320.0f, 240.0f, 0.25f, 480.0f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(s.m_oViewportConst.afV0[i], v0[i]) << i;
    EXPECT_FLOAT_EQ(s.m_oPixelOffset.x, 0.015625f);
    EXPECT_FLOAT_EQ(s.m_oPixelOffset.y, 14.984375f);
    // Fog start equal to end: no division, zero terms.
    EXPECT_EQ(s.m_oFogConst.x, 2.0f);
    EXPECT_EQ(s.m_oFogConst.y, 0.0f);
    EXPECT_EQ(s.m_oFogConst.z, 0.0f);
    EXPECT_EQ(s.m_oFaceSign.x, 1.0f);

    // Nothing marked changed: the moved window is not seen.
    clearChanges();
    m.aiWindow[2] = 800;
    m.aiWindow[3] = 600;
    s.m_oPixelRecord.uiPixelFlags |= 0x20;
    s.m_oPixelRecord.uiPrimitiveType = 5;
    ASSERT_TRUE(s.UpdateForDraw());
    EXPECT_EQ(s.m_oViewportConst.afV0[0], 320.0f);
    EXPECT_EQ(s.m_oFaceSign.x, 1.0f);
    // The window setter's bit recomputes the viewport, the face-sign bit the sign.
    m.ullFlags |= 1ull << 23;
    s.m_oPixelRecord.auiFlagWords[0] |= 1u << 31;
    ASSERT_TRUE(s.UpdateForDraw());
    EXPECT_EQ(s.m_oViewportConst.afV0[0], 400.0f);
    EXPECT_EQ(s.m_oViewportConst.afV0[1], -300.0f);
    EXPECT_EQ(s.m_oFaceSign.x, -1.0f);
    EXPECT_EQ(s.m_uiDirty, 0u);
}

// User clip planes: the enabled ones packed in plane order into clip space
// (row i of the clip matrix dotted with the plane), with the guard band's
// scale of each; a guard-band change alone rescales without moving planes.
TEST_F(PipelineState, ClipPlanesPackTransformAndScale) {
    Make(4);  // no vertex shader: the planes are transformed
    PipelineShaderState& s = S();
    s.m_oVertexRecord.uiVertexFlags = (1u << 2) | (1u << 5);  // planes 1 and 4
    s.m_oVertexRecord.avClipPlane[1] = Vec4f(1.0f, 1.0f, 0.0f, 1.0f);
    s.m_oVertexRecord.avClipPlane[4] = Vec4f(0.0f, 0.0f, 1.0f, 2.0f);
    s.m_oVertexRecord.avClipPlane[0] = Vec4f(9.0f, 9.0f, 9.0f, 9.0f);
    // Element (r, c) at 4r + c: rows (2 0 0 5), (0 3 0 0), (0 0 1 0), (0 0 0 1).
    Mat4f& m = s.m_aoTransformF[2];
    m.SetIdentity();
    m[0] = 2.0f, m[3] = 5.0f, m[5] = 3.0f;
    const Vec4f sentinel(-7.0f, -7.0f, -7.0f, -7.0f);
    for (Vec4f& c : s.m_aoClipPlaneConst) c = sentinel;
    s.m_fGuardBandClipScale = 2.0f;
    s.m_uiDirty = 1;
    s.UpdateClipPlanesFloat();
    const float want[2][4] = {{7.0f, 3.0f, 0.0f, 1.0f}, {10.0f, 0.0f, 1.0f, 2.0f}};
    for (int j = 0; j < 2; ++j) {
        const Vec4f& c = s.m_aoClipPlaneConst[j];
        EXPECT_EQ((std::vector<float>{c.x, c.y, c.z, c.w}), (std::vector<float>(want[j], want[j] + 4))) << j;
    }
    EXPECT_FLOAT_EQ(s.m_afClipPlaneScale[0], 2.0f * std::sqrt(58.0f));
    EXPECT_FLOAT_EQ(s.m_afClipPlaneScale[1], 20.0f);
    for (int j = 2; j < 6; ++j) EXPECT_EQ(s.m_aoClipPlaneConst[j].x, -7.0f) << j;

    // The guard band alone: scales follow, planes stay.
    s.m_oVertexRecord.uiFlags = 0;
    s.m_oVertexRecord.avClipPlane[4] = Vec4f(0.0f, 0.0f, 0.0f, 0.0f);
    s.m_fGuardBandClipScale = 0.5f;
    s.m_uiDirty = 0x40;
    s.UpdateClipPlanesFloat();
    EXPECT_EQ(s.m_aoClipPlaneConst[1].x, 10.0f);
    EXPECT_FLOAT_EQ(s.m_afClipPlaneScale[1], 5.0f);
    // A changed plane (change bit 12) with a' = b' = 0 scales to 0; the
    // double-precision planes go through the double matrix.
    s.m_oVertexRecord.uiFlags = 1u << 12;
    s.m_oVertexRecord.avClipPlaneD[1] = Vec4d(0.0, 0.0, 1.0, 0.0);
    s.m_oVertexRecord.avClipPlaneD[4] = Vec4d(1.0, 0.0, 0.0, 0.0);
    s.m_aoTransformD[2].SetIdentity();
    s.m_aoTransformD[2][1] = 4.0;  // row 0 = (1 4 0 0)
    s.UpdateClipPlanesDouble();
    EXPECT_EQ(s.m_aoClipPlaneConst[0].z, 1.0f);
    EXPECT_EQ(s.m_afClipPlaneScale[0], 0.0f);
    EXPECT_EQ(s.m_aoClipPlaneConst[1].x, 1.0f);
    EXPECT_FLOAT_EQ(s.m_afClipPlaneScale[1], 0.5f);
}

// The slots past the enabled planes reach the set-up's constant block as
// they are: a new state holds zeros there, whatever its memory held.
TEST(PipelineShaderStateSlots, TheUserPlaneSlotsStartAsZeros) {
    void* mem = ::operator new (sizeof(PipelineShaderState), std::align_val_t{alignof(PipelineShaderState)});
    std::memset(mem, 0xA5, sizeof(PipelineShaderState));
    PipelineShaderState* s = new (mem) PipelineShaderState();
    for (int j = 0; j < 6; ++j) {
        const Vec4f& c = s->m_aoClipPlaneConst[j];
        EXPECT_EQ((std::vector<float>{c.x, c.y, c.z, c.w}), (std::vector<float>{0, 0, 0, 0})) << j;
        EXPECT_EQ(s->m_afClipPlaneScale[j], 0.0f) << j;
    }
    s->~PipelineShaderState();
    ::operator delete (mem, std::align_val_t{alignof(PipelineShaderState)});
}

TEST_F(PipelineState, ClipPlanesOfAVertexShaderAreCopiedUnchanged) {
    Make(6);  // a vertex shader is always in use
    PipelineShaderState& s = S();
    s.m_oVertexRecord.uiVertexFlags = 1u << 1;
    s.m_oVertexRecord.avClipPlane[0] = Vec4f(3.0f, 4.0f, 5.0f, 6.0f);
    s.m_aoTransformF[2].SetIdentity();
    s.m_aoTransformF[2][0] = 10.0f;
    s.m_fGuardBandClipScale = 1.0f;
    s.m_uiDirty = 1;
    s.UpdateClipPlanesFloat();
    EXPECT_EQ(s.m_aoClipPlaneConst[0].x, 3.0f);
    EXPECT_EQ(s.m_aoClipPlaneConst[0].w, 6.0f);
    EXPECT_FLOAT_EQ(s.m_afClipPlaneScale[0], 5.0f);
}

// A matrix from its elements (r, c) at 4r + c: it acts on column vectors.
Mat4f Rows(std::initializer_list<float> e) {
    Mat4f m;
    int i = 0;
    for (float f : e) m[i++] = f;
    return m;
}
void ExpectMatrix(const Mat4f& m, const Mat4f& want, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], want[i]) << what << " element " << i;
}

// The transform step on the Direct3D side: the light-direction matrix
// InvT(View), the clip matrix InvT(Proj View) (the view applied first),
// and the single-matrix form's T = View World and P = Proj T.
TEST_F(PipelineState, TransformsApplyWorldThenViewThenProjection) {
    Make(4);
    PipelineShaderState& s = S();
    VertexStageGroup& v = s.m_oVertexRecord;
    v.uiVertexFlags = 1u << 1;  // clip plane 0
    s.m_oFixedRecord.uiBits = LightingBits::kEnable.Put(LightingBits::kCount.Put(0, 1), 1);
    v.pWorld[0] = Rows({3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1});
    *v.pView = Rows({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1});
    *v.pProjection = Rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    s.m_oVsFixedDesc.m_uiBlendMatrices = 5;
    s.m_oVsFixedDesc.m_usFlags = VsFixedFunctionDesc::kEyePosition;
    s.m_uiDirty = 1;
    ASSERT_TRUE(s.UpdateTransformsFloat(false));
    ExpectMatrix(s.m_aoTransformF[0], Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}), "light");
    ExpectMatrix(s.m_aoTransformF[2], Rows({0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}), "clip");
    EXPECT_EQ(s.m_uiDirty & 0x10, 0x10u);
    ASSERT_EQ(s.m_vWorldView.Size(), 1u);
    ExpectMatrix(s.m_vWorldView[0], Rows({3, 0, 0, 1, 0, 3, 0, 2, 0, 0, 3, 3, 0, 0, 0, 1}), "world-view");
    ExpectMatrix(s.m_oProjection, Rows({6, 0, 0, 2, 0, 6, 0, 4, 0, 0, 3, 3, 0, 0, 0, 1}), "world-view-projection");

    // Lighting off: the light-direction matrix stays and bit 4 is not set.
    // A change of world matrix 1 alone recomputes nothing in this form.
    s.m_oFixedRecord.uiBits = 0;
    s.m_uiDirty = 0;
    v.uiWorldChanged = 2;
    const Mat4f light = s.m_aoTransformF[0];
    *v.pView = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    v.uiFlags = 0x08;
    ASSERT_TRUE(s.UpdateTransformsFloat(false));
    ExpectMatrix(s.m_aoTransformF[0], light, "light kept");
    EXPECT_EQ(s.m_uiDirty, 0u);
    EXPECT_FLOAT_EQ(s.m_vWorldView[0][3], 1.0f);
}

TEST_F(PipelineState, MultiMatrixFormRecomputesOnlyChangedWorldMatrices) {
    Make(4);
    PipelineShaderState& s = S();
    VertexStageGroup& v = s.m_oVertexRecord;
    v.uiVertexFlags = 0;
    s.m_oVsFixedDesc.m_uiBlendMatrices = 1;
    s.m_oVsFixedDesc.m_usFlags = VsFixedFunctionDesc::kIndexedBlend;  // multi-matrix even for one
    s.m_uiMatrixCount = 2;
    *v.pView = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    v.pWorld[0] = Rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    v.pWorld[1] = Rows({4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
    s.m_uiDirty = 0;
    v.uiFlags = 0x08;
    v.uiWorldChanged = 2;
    ASSERT_TRUE(s.UpdateTransformsFloat(false));
    ASSERT_EQ(s.m_vWorldView.Size(), 2u);
    EXPECT_EQ(s.m_vWorldView[0][0], 0.0f);  // matrix 0 not marked
    EXPECT_EQ(s.m_vWorldView[1][0], 4.0f);
    EXPECT_FLOAT_EQ(s.m_vWorldViewInvT[1][0], 0.25f);
    EXPECT_EQ(s.m_uiDirty & 0x20, 0x20u);
    // No world matrix at all: a view change still marks the world-views.
    s.m_uiMatrixCount = 0;
    s.m_uiDirty = 0;
    v.uiFlags = 0x10;
    ASSERT_TRUE(s.UpdateTransformsFloat(false));
    EXPECT_EQ(s.m_uiDirty & 0x20, 0x20u);
}

TEST_F(PipelineState, OpenGlSideUsesTheCombinedTransformAndTheProjectionClipMatrix) {
    Make(4);
    PipelineShaderState& s = S();
    VertexStageGroup& v = s.m_oVertexRecord;
    v.uiVertexFlags = 0x80 | (1u << 1);
    s.m_oFixedRecord.uiBits = LightingBits::kEnable.Put(LightingBits::kCount.Put(0, 1), 1);
    const Mat4f sentinel = Rows({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
    s.m_aoTransformF[0] = s.m_aoTransformF[2] = sentinel;
    *v.pProjection = Rows({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    *v.pAux = Rows({5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1});
    s.m_oVsFixedDesc.m_uiBlendMatrices = 5;
    s.m_oVsFixedDesc.m_usFlags = 0;
    s.m_uiDirty = 1;
    ASSERT_TRUE(s.UpdateTransformsFloat(false));
    ExpectMatrix(s.m_aoTransformF[1], Rows({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), "clip");
    ExpectMatrix(s.m_aoTransformF[0], sentinel, "no light matrix");
    ExpectMatrix(s.m_aoTransformF[2], sentinel, "no Direct3D clip matrix");
    ExpectMatrix(s.m_vWorldView[0], *v.pAux, "the combined transform itself");
    // The double update converts the texture matrices even for lights only.
    v.pTextureD[3] = Mat4d();
    v.pTextureD[3].SetIdentity();
    v.pTextureD[3][1] = 0.1;
    ASSERT_TRUE(s.UpdateTransformsDouble(true));
    EXPECT_EQ(v.pTexture[3][1], static_cast<float>(0.1));
    EXPECT_EQ(v.pTexture[3][0], 1.0f);
}

// Light constants: eye-space position and direction, spot terms, half
// vector and colour products, each light type writing only its own words.
class LightConstants : public PipelineState {
protected:
    void SetUp() override {
        PipelineState::SetUp();
        Make(4);
        RsLightRecord l{};
        ASSERT_TRUE(S().m_oFixedRecord.oActive.Resize(1, l));
        LightOutputRecord marked{};
        const float seven = 7.0f;
        for (MUINT32& w : marked.auiWords) std::memcpy(&w, &seven, 4);
        ASSERT_TRUE(S().m_vLightOut.Resize(1, marked));
        S().m_aoTransformF[0].SetIdentity();
        S().m_oVertexRecord.pView->SetIdentity();
        RsMaterialRecord& m = S().m_oFixedRecord.oFront;
        for (int c = 0; c < 4; ++c) m.afDiffuse[c] = 0.5f, m.afAmbient[c] = 0.25f;
        for (int c = 0; c < 3; ++c) m.afSpecular[c] = 2.0f;
        m.fPower = 9.0f;
    }
    RsLightRecord& L() { return S().m_oFixedRecord.oActive[0]; }
    float Out(int k) {
        float f;
        std::memcpy(&f, &S().m_vLightOut[0].auiWords[k], 4);
        return f;
    }
};

TEST_F(LightConstants, Direct3DSpotLight) {
    RsLightRecord& l = L();
    l.uiType = RsLightRecord::kSpot;
    l.afPosition[0] = 1.0f, l.afPosition[1] = 2.0f, l.afPosition[2] = 3.0f;
    l.afDirection[2] = -4.0f;  // pointing down -z
    l.fTheta = l.fPhi = 1.0f;
    l.fFalloff = 0.75f;
    l.afAttenuation[1] = 0.125f;
    l.fRange = 100.0f;
    for (int c = 0; c < 4; ++c) l.afDiffuse[c] = 1.0f, l.afSpecular[c] = 1.0f, l.afAmbient[c] = 1.0f;
    // The view moves everything by (10, 0, 0).
    S().m_oVertexRecord.pView->SetIdentity();
    (*S().m_oVertexRecord.pView)[3] = 10.0f;
    S().UpdatePointLight(0, false);
    EXPECT_EQ(Out(0), 11.0f);
    EXPECT_EQ(Out(1), 2.0f);
    EXPECT_EQ(Out(3), -1.0f);
    EXPECT_EQ(Out(6), 1.0f);  // (0, 0, 4) normalised
    EXPECT_EQ(Out(7), 0.0f);
    // Theta equal to phi: no division.
    EXPECT_FLOAT_EQ(Out(26), -std::cos(0.5f));
    EXPECT_EQ(Out(27), 1.0f);
    EXPECT_EQ(Out(23), 0.0f);
    EXPECT_EQ(Out(19), 0.75f);
    EXPECT_EQ(Out(21), 0.125f);
    EXPECT_EQ(Out(25), 100.0f);
    EXPECT_EQ(Out(24), 7.0f);  // never written
    // Colour products with the material; the fourth specular float is the power.
    EXPECT_EQ(Out(8), 0.5f);
    EXPECT_EQ(Out(12), 2.0f);
    EXPECT_EQ(Out(15), 9.0f);
    EXPECT_EQ(Out(16), 0.25f);
    // Distinct cone angles: scale 1/(cos(theta/2) - cos(phi/2)).
    l.fTheta = 0.5f;
    S().UpdatePointLight(0, false);
    const float k = 1.0f / (std::cos(0.25f) - std::cos(0.5f));
    EXPECT_FLOAT_EQ(Out(27), k);
    EXPECT_FLOAT_EQ(Out(26), -std::cos(0.5f) * k);
    // Turned into a point light: the spot words keep their values.
    l.uiType = RsLightRecord::kPoint;
    l.fFalloff = 3.0f;
    S().UpdatePointLight(0, false);
    EXPECT_FLOAT_EQ(Out(27), k);
    EXPECT_EQ(Out(19), 0.75f);
    EXPECT_EQ(Out(6), 1.0f);
}

TEST_F(LightConstants, OpenGlSpotAndDirectionalLights) {
    S().m_oVertexRecord.uiVertexFlags |= 0x80;
    S().m_oFixedRecord.uiBits &= ~LightingBits::kLocalViewer.Put(0, 1);  // a viewer at infinity
    RsLightRecord& l = L();
    l.uiType = RsLightRecord::kSpot;
    l.afPosition[0] = 1.0f;
    l.afDirection[0] = 2.0f;
    l.fPhi = 90.0f;
    S().UpdatePointLight(0, false);
    EXPECT_EQ(Out(0), 1.0f);
    EXPECT_EQ(Out(3), 1.0f);
    EXPECT_EQ(Out(4), -1.0f);
    EXPECT_EQ(Out(23), std::cos(3.1415927f * 90.0f / 180.0f));
    EXPECT_LT(std::fabs(Out(23)), 1e-7f);
    EXPECT_EQ(Out(26), 0.0f);
    EXPECT_EQ(Out(27), 1.0f);
    // A directional light carries its direction in the position; with a
    // viewer at infinity the half vector is (d + (0, 0, 1)) normalised.
    l.uiType = 3;
    l.afPosition[0] = 0.0f, l.afPosition[1] = 3.0f, l.afPosition[2] = 0.0f;
    S().UpdateDirectionalLight(0, false);
    EXPECT_EQ(Out(5), 1.0f);
    EXPECT_FLOAT_EQ(Out(21), std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(Out(22), std::sqrt(0.5f));
    EXPECT_EQ(Out(23), 0.0f);
    EXPECT_EQ(Out(0), 1.0f);  // the position words are not written
    // A local viewer keeps the half-vector words.
    S().m_oFixedRecord.uiBits |= LightingBits::kLocalViewer.Put(0, 1);
    l.afPosition[0] = 5.0f, l.afPosition[1] = 0.0f;
    S().UpdateDirectionalLight(0, false);
    EXPECT_EQ(Out(4), 1.0f);
    EXPECT_FLOAT_EQ(Out(21), std::sqrt(0.5f));
    // A zero-length direction stays zero.
    l.afPosition[0] = 0.0f;
    S().UpdateDirectionalLight(0, false);
    EXPECT_EQ(Out(4), 0.0f);
    EXPECT_EQ(Out(5), 0.0f);
}

// Under two-sided lighting the program multiplies each side's material
// in, so the light's colours are stored as they are; the fourth specular
// float stays the front material's power.
TEST_F(LightConstants, TwoSidedLightingKeepsTheLightsOwnColours) {
    S().m_oVertexRecord.uiVertexFlags |= 0x80;
    S().m_oVsFixedDesc.m_usFlags |= VsFixedFunctionDesc::kTwoSided;
    RsLightRecord& l = L();
    l.uiType = RsLightRecord::kPoint;
    for (int c = 0; c < 4; ++c) l.afDiffuse[c] = 0.6f, l.afSpecular[c] = 0.3f, l.afAmbient[c] = 0.05f;
    S().UpdatePointLight(0, false);
    EXPECT_EQ(Out(8), 0.6f);
    EXPECT_EQ(Out(11), 0.6f);
    EXPECT_EQ(Out(12), 0.3f);
    EXPECT_EQ(Out(15), 9.0f);
    EXPECT_EQ(Out(16), 0.05f);
    // One-sided again: the products with the front material.
    S().m_oVsFixedDesc.m_usFlags &= ~VsFixedFunctionDesc::kTwoSided;
    S().UpdatePointLight(0, false);
    EXPECT_EQ(Out(8), 0.3f);
    EXPECT_EQ(Out(12), 0.6f);
    EXPECT_EQ(Out(16), 0.0125f);
}

// The linked programs read their link-time constants from the pipeline:
// every fixed-function and link-object code of the vertex stage names the
// member that the draw-time update writes, and codes past what the
// pipeline sized read the zero source.
TEST_F(PipelineState, VertexConstantCodesNameThePipelinesMembers) {
    Make(4);
    PipelineShaderState& s = S();
    s.m_oVertexRecord.uiShader = 0x002;
    s.m_oFixedRecord.uiBits = (s.m_oFixedRecord.uiBits & ~0x3Eu) | 2u << 1;  // two lights
    ASSERT_TRUE(s.ResolveShaders());
    ASSERT_TRUE(s.Prepare());
    ASSERT_EQ(s.m_vLightOut.Size(), 2u);
    ConstantAreas a;
    FillPipelineConstantAreas(*p, 1, &a);
    ASSERT_TRUE(a.bFixedFunction);
    const auto at = [](const void* base, size_t floats) { return static_cast<const float*>(base) + floats; };
    const ViewportConstants& vp = s.m_oViewportConst;
    const Mat4f* tex = s.m_oVertexRecord.pTexture;
    ASSERT_NE(tex, nullptr);
    struct Row {
        MUINT32 code, half;
        const float* expected;  // null: the zero source
    };
    const Row rows[] = {
        // c2-c5 world-view rows, c6-c8 its inverse transpose; matrix 1 is not sized.
        {2, 0, at(&s.m_vWorldView[0], 0)},
        {5, 1, at(&s.m_vWorldView[0], 14)},
        {6, 0, at(&s.m_vWorldViewInvT[0], 0)},
        {8, 1, at(&s.m_vWorldViewInvT[0], 10)},
        {9, 0, nullptr},
        // c30-c33 the projection or world-view-projection, c34 on the texture matrices.
        {30, 0, at(&s.m_oProjection, 0)},
        {33, 1, at(&s.m_oProjection, 14)},
        {34, 0, at(&tex[0], 0)},
        {65, 1, at(&tex[7], 14)},
        // c66 the weight pair; c67-c74 front then back material, c75 the scene ambient.
        {66, 0, &s.m_oVertexFactorConst.x},
        {66, 1, &s.m_oVertexFactorConst.x},
        {67, 0, s.m_oFixedRecord.oFront.afDiffuse},
        {69, 1, &s.m_oFixedRecord.oFront.fPower - 1},
        {70, 0, s.m_oFixedRecord.oFront.afEmissive},
        {71, 0, s.m_oFixedRecord.oBack.afDiffuse},
        {75, 1, s.m_oFixedRecord.afAmbient + 2},
        // c76 + 7i light i's seven vectors; the third light is not sized.
        {76, 0, at(&s.m_vLightOut[0], 0)},
        {82, 1, at(&s.m_vLightOut[0], 26)},
        {83, 0, at(&s.m_vLightOut[1], 0)},
        {90, 0, nullptr},
        // c188 fog, c189 the point-size limits.
        {188, 0, &s.m_oFogConst.x},
        {189, 1, &s.m_oPointSizeRange.x},
        // The viewport: scale, offset with the height, guard band, origin.
        {31840, 0, &vp.afV0[0]},
        {31840, 1, &vp.afV0[2]},
        {31839, 1, &vp.afV0[6]},
        {31841, 0, &vp.fGuardX},
        {31841, 1, &vp.fGuardY},
        {31858, 0, &vp.fOriginX},
        {31858, 1, vp.afZero},
        // The clip planes and their guard-band scales two by two.
        {31842, 0, &s.m_aoClipPlaneConst[0].x},
        {31847, 1, &s.m_aoClipPlaneConst[5].z},
        {31848, 0, &s.m_afClipPlaneScale[0]},
        {31850, 1, &s.m_afClipPlaneScale[4]},
        {31856, 1, &s.m_oPointConst.z},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.code << "." << r.half);
        const MUINT32* got = ResolveVertexConstant(r.code, r.half, a, nullptr);
        if (r.expected == nullptr)
            EXPECT_TRUE(IsZeroSource(got));
        else
            EXPECT_EQ(static_cast<const void*>(got), static_cast<const void*>(r.expected));
    }
    // Pixel programs read the pixel-centre offset and the face sign after the pixel block.
    FillPipelineConstantAreas(*p, 0, &a);
    MUINT32 clamp = 0;
    EXPECT_EQ(static_cast<const void*>(ResolvePixelConstant(31939, 1, 0x300, a, nullptr, &clamp)), &s.m_oPixelOffset);
    EXPECT_EQ(static_cast<const void*>(ResolvePixelConstant(31967, 0, 0x300, a, nullptr, &clamp)), &s.m_oFaceSign);
    // Code 31968 reads the forward viewport scales in both halves, which a
    // pass-through pipeline keeps while it inverts the working mapping.
    EXPECT_EQ(static_cast<const void*>(ResolvePixelConstant(31968, 0, 0x300, a, nullptr, &clamp)), &vp.afV1[0]);
    EXPECT_EQ(static_cast<const void*>(ResolvePixelConstant(31968, 1, 0x300, a, nullptr, &clamp)), &vp.afV1[0]);
    // The texture stages' own constants: stage k's bump matrix (31753 + k),
    // luminance scale and offset (31745 + k) and constant colour (31761 +
    // k, which the fixed-function stages' constant argument reads); a stage
    // past the records reads the zero source.
    if (s.m_oPixelRecord.oStages.Size() < 2) {
        ASSERT_TRUE(s.m_oPixelRecord.oStages.Resize(2, TextureStageRecord{}));
    }
    FillPipelineConstantAreas(*p, 0, &a);
    const TextureStageRecord& t = s.m_oPixelRecord.oStages[1];
    EXPECT_EQ(static_cast<const void*>(ResolvePixelConstant(31762, 0, 0x300, a, nullptr, &clamp)), &t.afConstant[0]);
    EXPECT_EQ(static_cast<const void*>(ResolvePixelConstant(31762, 1, 0x300, a, nullptr, &clamp)), &t.afConstant[2]);
    EXPECT_EQ(static_cast<const void*>(ResolvePixelConstant(31754, 1, 0x300, a, nullptr, &clamp)), &t.afBump[2]);
    EXPECT_EQ(static_cast<const void*>(ResolvePixelConstant(31746, 1, 0x300, a, nullptr, &clamp)), &t.fLuminanceScale);
    EXPECT_TRUE(
        IsZeroSource(ResolvePixelConstant(31761 + s.m_oPixelRecord.oStages.Size(), 0, 0x300, a, nullptr, &clamp)));
}

// A program's loop registers read the stage's scalar array: the packed
// words of the context's integer constants (a count of 0 before).
TEST_F(PipelineState, LoopRegistersReadTheContextsPackedIntegers) {
    Make(4);
    PipelineShaderState& s = S();
    HwProgram* prog = HwProgram::Create();
    ASSERT_NE(prog, nullptr);
    prog->m_aSpecials[0] = {3, 0};
    prog->m_aSpecials[1] = {16, 1};  // past the sixteen integer registers
    prog->m_ucSpecialCount = 2;
    for (MUINT32 bVertex = 0; bVertex < 2; ++bVertex) {
        SCOPED_TRACE(bVertex);
        const MUINT32* packed = bVertex ? s.m_oVertexRecord.puiPackedInt : s.m_oPixelRecord.puiPackedInt;
        ASSERT_NE(packed, nullptr);
        ConstantAreas a;
        FillPipelineConstantAreas(*p, bVertex, &a);
        HwStateGroup4 part{};
        ConstantSourceInfo info{};
        ASSERT_TRUE(BuildConstantSources(*prog, bVertex, 0x300, a, &part, &info));
        EXPECT_EQ(part.aScalarConstant[0].puiValue, packed + 3);
        EXPECT_TRUE(IsZeroSource(part.aScalarConstant[1].puiValue));
    }
    HwProgram::Destroy(prog);
}

// Two-sided lighting swaps the material pair (c67-c70 read the back
// material, c71-c74 the front, c190 turns into (-1, 1)) unless the face
// selection names the front (1) or the back (2) face alone.
TEST_F(PipelineState, TwoSidedLightingSwapsTheMaterialPairByFaceSelection) {
    Make(4);
    PipelineShaderState& s = S();
    s.m_oVertexRecord.uiShader = 0x002;
    ASSERT_TRUE(s.ResolveShaders());
    ASSERT_TRUE(s.Prepare());
    const float* front = s.m_oFixedRecord.oFront.afDiffuse;
    const float* back = s.m_oFixedRecord.oBack.afDiffuse;
    struct Case {
        MUINT32 twoSided, face;
        bool swapped;
    };
    const Case cases[] = {
        {0, 0, false}, {0, 3, false}, {1, 1, false}, {1, 2, false}, {1, 0, true}, {1, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "two-sided " << c.twoSided << " face " << c.face);
        s.m_oFixedRecord.uiBits = LightingBits::kExtended2.Put(s.m_oFixedRecord.uiBits, c.twoSided);
        p->pMain->uiOutputBits = MainBits::kExtended5.Put(p->pMain->uiOutputBits, c.face);
        ConstantAreas a;
        FillPipelineConstantAreas(*p, 1, &a);
        ASSERT_TRUE(a.bFixedFunction);
        EXPECT_EQ(static_cast<const void*>(ResolveVertexConstant(67, 0, a, nullptr)), c.swapped ? back : front);
        EXPECT_EQ(static_cast<const void*>(ResolveVertexConstant(74, 1, a, nullptr)), (c.swapped ? front : back) + 14);
        const MUINT32* sign = ResolveVertexConstant(190, 0, a, nullptr);
        float v[2];
        memcpy(v, sign, sizeof v);
        EXPECT_EQ(v[0], c.swapped ? -1.0f : 1.0f);
        EXPECT_EQ(v[1], c.swapped ? 1.0f : -1.0f);
    }
}

// The preparation binds each stage's programs into the program records;
// the output programs' viewport and guard-band constants then load what
// the draw-time update computed, and the refresh before a draw runs once.
TEST_F(PipelineState, PreparationBindsTheProgramsToThePipelinesConstants) {
    Make(4);
    PipelineShaderState& s = S();
    s.m_oVertexRecord.uiShader = 0x002;
    ASSERT_TRUE(s.ResolveShaders());
    const MUINT32 versions = store->m_uiProgramVersion;
    ASSERT_TRUE(s.Prepare());
    ASSERT_EQ(s.m_oPixelPrograms.m_usCount, 0u);
    const MUINT32 n = s.m_oVertexPrograms.m_usCount;
    ASSERT_GE(n, 1u);
    EXPECT_EQ(s.m_oVertexBinding.Count(), n);
    EXPECT_EQ(s.m_oVertexBinding.Records(), s.m_oProgramTable.m_poProgramRecords);
    EXPECT_TRUE(s.m_oVertexBinding.Ready());
    // Each program took a state version, and its record the program's words.
    EXPECT_EQ(store->m_uiProgramVersion, versions + n);
    for (MUINT32 i = 0; i < n; ++i) {
        const ProgramStatePart& r = s.m_oProgramTable.m_poProgramRecords[i];
        EXPECT_EQ(r.poDeclaration, s.m_poVertexDecl);
        EXPECT_EQ(r.uiInstructionCount, s.m_oVertexPrograms.m_pPrograms[i].m_uiWordCount);
        EXPECT_EQ(r.oProgram.uiProgramLength, r.uiInstructionCount);
    }
    // The output programs' position transform reads the working viewport
    // (31840 scale, 31839 offset and height), their guard-band test 31841.
    GiveBudgetSources();
    MainStateGroup& m = *p->pMain;
    m.aiWindow[0] = m.aiWindow[1] = 0;
    m.aiWindow[2] = 640;
    m.aiWindow[3] = 480;
    m.afDepthRange[0] = 0.75f;
    m.afDepthRange[1] = 0.25f;
    ASSERT_TRUE(s.UpdateForDraw());
    EXPECT_FALSE(s.m_oVertexBinding.Ready());
    // Each record's constant list follows its program's constant map.
    std::map<MUINT32, const float*> bySource;
    for (MUINT32 i = 0; i < n; ++i) {
        const HwProgram& pr = s.m_oVertexPrograms.m_pPrograms[i];
        const HwStateGroup4& g = s.m_oProgramTable.m_poProgramRecords[i].oProgram;
        ASSERT_EQ(g.uiVectorConstantCount, pr.m_ucConstEntryCount);
        for (MUINT32 k = 0; k < g.uiVectorConstantCount; ++k) {
            EXPECT_EQ(g.aVectorConstant[k].usHeader >> 1, pr.ConstantEntries()[k] >> 22);
            bySource.emplace(pr.ConstantEntries()[k] & 0x3FFFFF, g.aVectorConstant[k].pfValues);
        }
    }
    struct Row {
        MUINT32 code, half;
        float x, y;
    };
    for (const Row& r : {Row{31840, 0, 320.0f, -240.0f}, Row{31840, 1, 0.75f, 1.0f}, Row{31839, 0, 320.0f, 240.0f},
                         Row{31839, 1, 0.25f, 480.0f}}) {
        SCOPED_TRACE(testing::Message() << r.code << "." << r.half);
        ASSERT_TRUE(bySource.count(r.code << 1 | r.half));
        EXPECT_EQ(bySource[r.code << 1 | r.half][0], r.x);
        EXPECT_EQ(bySource[r.code << 1 | r.half][1], r.y);
    }
    ASSERT_TRUE(bySource.count(31841 << 1) && bySource.count(31841 << 1 | 1));
    EXPECT_EQ(bySource[31841 << 1], &s.m_oViewportConst.fGuardX);
    EXPECT_EQ(bySource[31841 << 1 | 1], &s.m_oViewportConst.fGuardY);
    // A second preparation binds afresh over new records.
    ASSERT_TRUE(s.Prepare());
    EXPECT_EQ(s.m_oVertexBinding.Records(), s.m_oProgramTable.m_poProgramRecords);
}

// A program the binders refuse fails the binding, which keeps nothing.
TEST_F(PipelineState, RefusedProgramLeavesNoBinding) {
    Make(4);
    PipelineShaderState& s = S();
    s.m_oVertexRecord.uiShader = 0x002;
    ASSERT_TRUE(s.ResolveShaders());
    ASSERT_TRUE(s.Prepare());
    ASSERT_GE(s.m_oVertexPrograms.m_usCount, 1u);
    s.m_oVertexPrograms.m_pPrograms[0].m_ucPairedCount = 5;
    EXPECT_FALSE(s.m_oVertexBinding.Bind(&s, p.get(), &s.m_oVertexPrograms, s.m_oProgramTable.m_poProgramRecords));
    s.m_oVertexPrograms.m_pPrograms[0].m_ucPairedCount = 0;
    EXPECT_EQ(s.m_oVertexBinding.Count(), 0u);
    EXPECT_EQ(s.m_oVertexBinding.Records(), nullptr);
    EXPECT_TRUE(s.m_oVertexBinding.Refresh()) << "nothing bound, nothing to refresh";
    // Without a current declaration the inputs cannot be fetched.
    s.m_poCurrentDecl = nullptr;
    EXPECT_FALSE(s.m_oVertexBinding.Bind(&s, p.get(), &s.m_oVertexPrograms, s.m_oProgramTable.m_poProgramRecords));
}

// A set of two programs, the first handing the second one value in link
// slot 2 of `slots`: its output declaration and the second's input
// declaration name one buffer. A vertex set when `vertexStage`.
void MakeLinkedPair(shadertest::OwnedSet& set, MUINT32 slots, bool vertexStage) {
    if (vertexStage) set->m_ucFlags |= HwProgramSet::kFlagVertexStage;
    shadertest::ProgramPtr a = shadertest::NewProgram(), b = shadertest::NewProgram();
    a->AppendInstruction(kHwEmptyWord);
    ASSERT_TRUE(a->AddOutputDeclaration(16, 100, 2 * 2));
    b->AppendInstruction(kHwEmptyWord);
    b->m_aInputDecls[0] = HwLinkDecl{100, 0, 0, 2 * 2};
    b->m_ucInputDeclCount = 1;
    ASSERT_EQ(set->AddProgram(0, a.get(), nullptr), 0u);
    ASSERT_EQ(set->AddProgram(1, b.get(), nullptr), 0u);
    set->m_usLinkSlotCount = static_cast<MUINT16>(slots);
}

// A vertex set of two programs, the first handing the second one value in
// link slot 2 of 3: the first program's output declaration (its colour
// slot) and the second's input declaration (its unit slot) name one board
// buffer, sized for three 16-byte slots of every vertex a batch of the
// vertex store holds. A set whose buffer cannot be made refuses its draws.
TEST_F(PipelineState, AVertexSetsProgramsHandTheirValuesThroughOneBuffer) {
    Make(4);
    PipelineShaderState& s = S();
    s.m_oVertexRecord.uiShader = 0x002;
    ASSERT_TRUE(s.ResolveShaders());
    ASSERT_TRUE(s.Prepare());
    const auto makeSet = [](shadertest::OwnedSet& set, MUINT32 slots) { MakeLinkedPair(set, slots, true); };
    shadertest::OwnedSet set;
    makeSet(set, 3);
    ProgramStatePart parts[2]{};
    {
        StageProgramBinding b;
        ASSERT_TRUE(b.Bind(&s, p.get(), &set.set, parts));
        ASSERT_TRUE(b.Refresh());
    }
    const SurfaceAddress& written = parts[0].oOutput.aoColour[0];
    ASSERT_EQ(parts[1].uiUnitCount, 1u);
    const SurfaceAddress& read = parts[1].aUnits[0].oAddress;
    EXPECT_TRUE(written.IsSet()) << "the first program's values go nowhere";
    EXPECT_TRUE(written.SameAs(read)) << "the second program reads elsewhere than the first wrote";
    EXPECT_EQ(parts[0].oOutput.auiColourFormat[0] & 0xFFFFu, 3u | 4u << 8) << "slot count and link slot";
    EXPECT_EQ(OutputFormatBits::kMode.Get(parts[0].oOutput.auiColourFormat[0]), 1u);
    EXPECT_EQ(parts[1].aUnits[0].uiCoordinateSource, 3u);
    // The buffer behind the address: made on the device, as large as three
    // slots of the largest batch (one output element: 0x80000 / 20 bytes,
    // in whole 64-vertex blocks).
    RsDrawResource* made = h->Engine().Builder()->LinkStore(3);
    ASSERT_NE(made, nullptr);
    SurfaceAddress at = kDefaultSurfaceAddress;
    ASSERT_TRUE(made->GetAddress(0, &at));
    EXPECT_TRUE(at.SameAs(written));
    EXPECT_GE(static_cast<const tb::render::TestResource*>(made)->levels[0].size(),
              std::size_t{0x80000 / 20 / 64 * 64} * 3 * 16);

    // A set of more slots than the buffer holds gets a larger one; the
    // earlier buffer stays for the bindings that name it.
    shadertest::OwnedSet wide;
    makeSet(wide, 40);
    ProgramStatePart wideParts[2]{};
    {
        StageProgramBinding b;
        ASSERT_TRUE(b.Bind(&s, p.get(), &wide.set, wideParts));
        ASSERT_TRUE(b.Refresh());
    }
    EXPECT_TRUE(wideParts[0].oOutput.aoColour[0].SameAs(wideParts[1].aUnits[0].oAddress));
    EXPECT_FALSE(wideParts[0].oOutput.aoColour[0].SameAs(written));
    RsDrawResource* larger = h->Engine().Builder()->LinkStore(40);
    ASSERT_NE(larger, nullptr);
    EXPECT_GE(static_cast<const tb::render::TestResource*>(larger)->levels[0].size(),
              std::size_t{0x80000 / 20 / 64 * 64} * 40 * 16);

    // A buffer the device cannot make: the binding holds, its refresh
    // refuses the draw.
    shadertest::OwnedSet widest;
    makeSet(widest, 100);
    ProgramStatePart widestParts[2]{};
    h->device->made = 0;
    h->device->failAt = 0;
    StageProgramBinding b;
    ASSERT_TRUE(b.Bind(&s, p.get(), &widest.set, widestParts));
    EXPECT_FALSE(b.Refresh());
    h->device->failAt = -1;
    EXPECT_FALSE(widestParts[0].oOutput.aoColour[0].IsSet());
}

// A pixel set of two programs, the first handing the second one value in
// link slot 2 of 3: the first program's output declaration (its colour
// slot, in the link store's format) and the second's input declaration
// (its unit slot) name one board buffer, sized for three 16-byte slots of
// every pixel of the draw bounds. Bounds that outgrow it move both to a
// larger one at the next refresh; bounds no store can hold refuse the
// draws; a set whose programs repeat takes no store.
TEST_F(PipelineState, APixelSetsProgramsHandTheirValuesThroughTheBoundsPixels) {
    Make(4);
    PipelineShaderState& s = S();
    s.m_oVertexRecord.uiShader = 0x002;
    ASSERT_TRUE(s.ResolveShaders());
    ASSERT_TRUE(s.Prepare());
    shadertest::OwnedSet set;
    MakeLinkedPair(set, 3, false);
    ASSERT_FALSE(HasFatalFailure());
    PipelineOutputRecord& out = p->oGenerator.oRecord;
    const auto bounds = [&out](MUINT16 w, MUINT16 h) {
        out.ausDrawRect[0] = out.ausDrawRect[1] = 0;
        out.ausDrawRect[2] = w;
        out.ausDrawRect[3] = h;
    };
    bounds(64, 32);
    RsDrawPacketBuilder& builder = *h->Engine().Builder();
    ProgramStatePart parts[2]{};
    StageProgramBinding binding;
    ASSERT_TRUE(binding.Bind(&s, p.get(), &set.set, parts));
    ASSERT_TRUE(binding.Refresh());
    const SurfaceAddress written = parts[0].oOutput.aoColour[0];
    ASSERT_EQ(parts[1].uiUnitCount, 1u);
    EXPECT_TRUE(written.IsSet()) << "the first program's values go nowhere";
    EXPECT_TRUE(written.SameAs(parts[1].aUnits[0].oAddress)) << "the second program reads elsewhere";
    EXPECT_EQ(parts[0].oOutput.uiLinkGroups, 1u) << "colour slot 0 hands the value on";
    EXPECT_EQ(parts[0].oOutput.auiColourFormat[0] & 0xFFFFu, 3u | 4u << 8) << "slot count and link slot";
    EXPECT_EQ(OutputFormatBits::kMode.Get(parts[0].oOutput.auiColourFormat[0]), 1u);
    EXPECT_EQ(parts[1].aUnits[0].uiCoordinateSource, 3u);
    // Not the vertex sets' store: the vertex passes of a batch run before
    // its pixel passes, each over entries of its own.
    RsDrawResource* vertexStore = builder.LinkStore(3);
    ASSERT_NE(vertexStore, nullptr);
    SurfaceAddress v = kDefaultSurfaceAddress;
    ASSERT_TRUE(vertexStore->GetAddress(0, &v));
    EXPECT_FALSE(v.SameAs(written));
    RsDrawResource* made = builder.PixelLinkStore(64 * 32 * 3 * 16);
    ASSERT_NE(made, nullptr);
    SurfaceAddress at = kDefaultSurfaceAddress;
    ASSERT_TRUE(made->GetAddress(0, &at));
    EXPECT_TRUE(at.SameAs(written));
    EXPECT_GE(static_cast<const tb::render::TestResource*>(made)->levels[0].size(), std::size_t{64} * 32 * 3 * 16);

    // Bounds of 1024 x 512 pixels need 24 MB: a larger store, named by
    // both programs after the next refresh.
    bounds(1024, 512);
    ASSERT_TRUE(binding.Refresh());
    const SurfaceAddress larger = parts[0].oOutput.aoColour[0];
    EXPECT_FALSE(larger.SameAs(written));
    EXPECT_TRUE(larger.SameAs(parts[1].aUnits[0].oAddress));
    EXPECT_GE(builder.PixelLinkStoreBytes(), MUINT64{1024} * 512 * 3 * 16);
    // Bounds past the largest store: the draws are refused, and smaller
    // bounds draw again.
    bounds(4096, 4096);
    EXPECT_FALSE(binding.Refresh());
    bounds(64, 32);
    EXPECT_TRUE(binding.Refresh());
    EXPECT_TRUE(parts[1].aUnits[0].oAddress.IsSet());

    // A set whose programs repeat keeps the default output buffer.
    s.m_bPixelProgramsRepeat = 1;
    ProgramStatePart repeated[2]{};
    StageProgramBinding loop;
    ASSERT_TRUE(loop.Bind(&s, p.get(), &set.set, repeated));
    ASSERT_TRUE(loop.Refresh());
    EXPECT_FALSE(repeated[1].aUnits[0].oAddress.IsSet());
    s.m_bPixelProgramsRepeat = 0;
}

// A pixel program sampling sampler 2 reads the texture the stage state
// binds there, as it is at each refresh; with none bound, the context's
// default texture; with neither, the draw is refused.
TEST_F(PipelineState, PixelBindingSamplesTheStageStatesTextures) {
    Make(4);
    PipelineShaderState& s = S();
    s.m_oVertexRecord.uiShader = 0x002;
    ASSERT_TRUE(s.ResolveShaders());
    ASSERT_TRUE(s.Prepare());
    ASSERT_NE(s.m_poCurrentDecl, nullptr);
    shadertest::OwnedSet set;
    shadertest::ProgramPtr pr = shadertest::NewProgram();
    pr->AppendInstruction(kHwEmptyWord);
    HwPairedInput in = shadertest::Paired(0, 1, 0x40);
    in.m_ucSlot = 2;
    in.m_ucFlag = 1;  // sampled without an interpolator unit
    ASSERT_TRUE(pr->AddPairedInput(in));
    ASSERT_EQ(set->AddProgram(0, pr.get(), nullptr), 0u);
    SamplerRecord blank{};
    ASSERT_TRUE(s.m_oPixelRecord.oSamplers.Resize(3, blank));
    tb::render::TestResource first(tb::render::ResourceKind::Texture, 64, 4, 4),
        second(tb::render::ResourceKind::Texture, 64, 4, 4);
    SurfaceAddress a1{}, a2{};
    ASSERT_TRUE(first.GetAddress(0, &a1) && second.GetAddress(0, &a2));
    ASSERT_FALSE(a1.SameAs(a2));
    RsDrawResource* const savedDefault = s.m_oPixelRecord.oStipple.poValue;
    s.m_oPixelRecord.oSamplers[2].poTexture = &first;
    ProgramStatePart part{};
    StageProgramBinding binding;
    ASSERT_TRUE(binding.Bind(&s, p.get(), &set.set, &part));
    ASSERT_EQ(part.uiSamplerCount, 1u);
    ASSERT_TRUE(binding.Refresh());
    EXPECT_TRUE(part.aSamplers[0].oAddress.SameAs(a1));
    // Another texture bound, its record marked changed: the next refresh reads it.
    s.m_oPixelRecord.oSamplers[2].poTexture = &second;
    s.m_oPixelRecord.oSamplers[2].auiFlags[1] |= 1;
    ASSERT_TRUE(binding.Refresh());
    EXPECT_TRUE(part.aSamplers[0].oAddress.SameAs(a2));
    // None bound: the default texture; no default either: refused.
    s.m_oPixelRecord.oSamplers[2].poTexture = nullptr;
    s.m_oPixelRecord.oStipple.poValue = &first;
    ASSERT_TRUE(binding.Refresh());
    EXPECT_TRUE(part.aSamplers[0].oAddress.SameAs(a1));
    s.m_oPixelRecord.oStipple.poValue = nullptr;
    EXPECT_FALSE(binding.Refresh());
    s.m_oPixelRecord.oStipple.poValue = savedDefault;
}

}  // namespace
