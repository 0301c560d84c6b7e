// A draw with a bytecode vertex and pixel shader pair through the render
// context and the draw engine on the simulated board: the store compiles
// both through the code generator, and their sub-programs run on the word
// simulator (the vertex program gives its corner positions, the pixel
// program the c0 the draw gathered into board memory); the new pipeline
// resolves and links both programs, uploads their words into its
// instruction buffer and builds its set-up records; the draw's program part
// carries the linked pixel program and its constants (the application's c0),
// and the command buffer read back from board memory holds them. An
// identical second draw builds and sends nothing of it again; a new c0 sends
// the constants alone. A fixed-function draw keeps the program generator's
// program.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "WDDM/Context/RsContextHolder.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/objects/ProgramFragmentLibrary.h"
#include "shader/program/ShaderStore.h"
#include "testbed/render/StreamDecoder.h"
#include "testbed/shaderunit/ProgramSetRun.h"
#include "tests/rs_e2e/DirectDrawRoad.h"

namespace {

// vs_2_0; dcl_position v0; mov oPos, v0
const std::vector<MUINT32> kVs20 = {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000,
                                    0x02000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};
// ps_2_0; mov oC0, c0
const std::vector<MUINT32> kPs20 = {0xFFFF0200, 0x02000001, 0x800F0800, 0xA0E40000, 0x0000FFFF};
// vs_2_0; dcl_position v0; mov oPos, v0; mov oT0, v0
const std::vector<MUINT32> kVs20Coordinates = {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000, 0x02000001, 0xC00F0000,
                                               0x90E40000, 0x02000001, 0xE00F0000, 0x90E40000, 0x0000FFFF};
// ps_2_0; dcl t0; dcl_2d s0; texld r0, t0, s0; mov oC0, r0
const std::vector<MUINT32> kPs20Sampling = {0xFFFF0200, 0x0200001F, 0x80000000, 0xB00F0000, 0x0200001F,
                                            0x90000000, 0xA00F0800, 0x03000042, 0x800F0000, 0xB0E40000,
                                            0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000, 0x0000FFFF};
constexpr MUINT32 kVertexHandle = 5, kPixelHandle = 7, kDeclarationHandle = 9;
// Stream 0: a position of three floats at offset 0, then the end marker.
const VertexElement9 kPositionOnly[] = {{0, 0, 2, 0, 0, 0}, {0xFF, 0, 17, 0, 0, 0}};

using Pairs = std::vector<std::pair<float, float>>;

using wordsim::Quad;

class LinkedDrawRoadTest : public rsroad::DirectDrawRoad {
protected:
    void SetUp() override {
        DirectDrawRoad::SetUp();
        if (HasFatalFailure()) return;
        stream = road->Link().CreateStreamBuffer(64 * 16, 3);
        target = road->Link().CreateTexture(64, 64, 1, 1, 12, 3);
        ASSERT_TRUE(stream != nullptr && target != nullptr);
        RsContext& c = road->Context();
        c.SetStreamBuffer(0, stream);
        c.SetStreamStride(0, 16, 0);
        c.SetDrawInstance(1, 0);
        c.SetPrimitiveType(5);
        ASSERT_TRUE(c.SetRenderTarget(0, target));
        c.SetWindowRect(0, 0, 64, 64);
    }
    std::vector<RsDrawResource**> Resources() override { return {&stream, &target}; }
    const MUINT32 list[2] = {0, 12};  // one quad
    // A shader's sub-programs as the store's code generator compiled them,
    // run on the word simulator: hardware output 0.
    static Quad Output0(const NotifierC* object, wordsim::Stage stage, const wordsim::RegisterSource& constants,
                        const wordsim::RegisterSource& inputs) {
        Quad q{-1, -1, -1, -1};
        if (object == nullptr || object->poSet == nullptr) {
            ADD_FAILURE() << "no compiled object";
            return q;
        }
        const wordsim::SetRun r = wordsim::RunProgramSet(*object->poSet, stage, constants, inputs);
        EXPECT_TRUE(r.run.ok) << r.run.error << "\n" << wordsim::ListProgramSet(*object->poSet);
        const auto it = r.outputs.find(0);
        EXPECT_NE(it, r.outputs.end()) << wordsim::ListProgramSet(*object->poSet);
        return it != r.outputs.end() ? it->second : q;
    }
    // Draws the quad list once: the pipeline it drew with, when that draws
    // linked programs; else null, with the failure said.
    RsPipeline* DrawLinked() {
        if (!road->Engine().DrawB(list, 1)) {
            ADD_FAILURE() << "the draw failed";
            return nullptr;
        }
        RsPipeline* p = road->Engine().CurrentPipeline();
        if (p == nullptr || !p->DrawsLinkedPrograms()) {
            ADD_FAILURE() << "the draw's pipeline draws no linked programs";
            return nullptr;
        }
        return p;
    }
    // The bytecode pair through the context's bytecode operations, bound.
    void BindShaders(const std::vector<MUINT32>& vs = kVs20, const std::vector<MUINT32>& ps = kPs20) {
        ShaderStore& s = *road->Engine().Holder()->Store();
        ASSERT_TRUE(s.CreateVertexDeclaration(kDeclarationHandle, kPositionOnly, 2));
        RsContext& c = road->Context();
        ASSERT_TRUE(c.SetVertexShader(kDeclarationHandle));
        const ShaderDescriptor vd{kVertexHandle}, pd{kPixelHandle};
        ASSERT_TRUE(c.SetVertexProgram(kVertexHandle));
        ASSERT_EQ(c.CreateVertexProgram(&vd, vs.data(), MUINT32(vs.size() * 4), 0, 0, 0), 0u);
        ASSERT_EQ(c.CreatePixelShader(&pd, ps.data(), MUINT32(ps.size() * 4), 0, 0, 0), 0u);
        ASSERT_TRUE(c.SetPixelShader(kPixelHandle));
        ASSERT_NE(s.FindVertexProgram(kVertexHandle, nullptr), nullptr);
        ASSERT_NE(s.FindPixelShader(kPixelHandle, nullptr), nullptr);
    }
    // The data ports 0x90-0x9F between two offsets: program words after a
    // control word 0x8F with bits 31-30 = 10, constant pairs after 11.
    static std::vector<MUINT32> Ports(const tb::render::StreamDecoder& d, std::uint32_t from, std::uint32_t to,
                                      MUINT32 kind) {
        std::vector<MUINT32> v;
        MUINT32 control = 0;
        for (const tb::render::Event& w : d.Events()) {
            if (w.kind != tb::render::Event::Write) continue;
            if (w.reg == 0x8F)
                control = w.value;
            else if (w.reg >= 0x90 && w.reg < 0xA0 && w.offset >= from && w.offset < to && control >> 30 == kind)
                v.push_back(w.value);
        }
        return v;
    }
    static Pairs AsPairs(const std::vector<MUINT32>& v) {
        Pairs p;
        for (size_t k = 0; k + 1 < v.size(); k += 2)
            p.emplace_back(std::bit_cast<float>(v[k]), std::bit_cast<float>(v[k + 1]));
        return p;
    }
    static bool Has(const Pairs& p, std::pair<float, float> want) {
        for (const auto& q : p)
            if (q == want) return true;
        return false;
    }

    RsDrawResource* stream = nullptr;
    RsDrawResource* target = nullptr;
};

TEST_F(LinkedDrawRoadTest, BytecodePairDrawsWithItsLinkedPrograms) {
    BindShaders();
    RsDrawEngine& e = road->Engine();
    RsContext& c = road->Context();
    const float c0[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    c.SetPixelShaderConstants(0, 1, c0, 0);
    // Each draw is submitted on its own and read back from board memory: a
    // command buffer's patch list holds the addresses of two passes with
    // room to spare, not those of every pass of three draws.
    ASSERT_TRUE(road->SubmitAndWait());
    tb::render::StreamDecoder ds[3];
    RsPipeline* p = DrawLinked();
    ASSERT_NE(p, nullptr);
    PipelineShaderState& s = p->oShader;
    EXPECT_EQ(s.m_bPixelStage, 1u);
    EXPECT_EQ(s.m_bVertexStage, 1u);
    ASSERT_GE(s.m_oPixelPrograms.m_usCount, 1u);
    ASSERT_GE(s.m_oVertexPrograms.m_usCount, 1u);
    ASSERT_EQ(s.m_oProgramTable.m_uiRecordCount, s.m_uiProgramCount);
    // Both bindings stand, one record per program, pixel programs first.
    ProgramStatePart* records = s.m_oProgramTable.m_poProgramRecords;
    EXPECT_EQ(s.m_oPixelBinding.Count(), s.m_oPixelPrograms.m_usCount);
    EXPECT_EQ(s.m_oPixelBinding.Records(), records);
    EXPECT_EQ(s.m_oVertexBinding.Count(), s.m_oVertexPrograms.m_usCount);
    EXPECT_EQ(s.m_oVertexBinding.Records(), records + s.m_oPixelPrograms.m_usCount);

    // The instruction buffer in board memory: every program's words in
    // record order, pixel programs first.
    std::vector<MUINT64> words;
    for (const HwProgramSet* set : {&s.m_oPixelPrograms, &s.m_oVertexPrograms})
        for (MUINT32 i = 0; i < set->m_usCount; ++i)
            for (MUINT32 k = 0; k < set->m_pPrograms[i].m_uiWordCount; ++k)
                words.push_back(set->m_pPrograms[i].m_pWords[k].m_ullBits);
    ASSERT_FALSE(words.empty());
    // The code generator's vertex program passes its input to the position:
    // at each corner, output 0 is the stream's position, bit for bit.
    const NotifierC* vs = road->Engine().Holder()->Store()->FindVertexProgram(kVertexHandle, nullptr);
    for (const Quad corner : {Quad{-1, -1, 0, 1}, Quad{1, -1, 0.5f, 1}, Quad{0.25f, 0.75f, 1, 1}}) {
        const auto input = [&](uint32_t reg, Quad* q) { return reg == 0 && (*q = corner, true); };
        EXPECT_EQ(Output0(vs, wordsim::Stage::Vertex, nullptr, input), corner);
    }
    RsDrawResource* code = s.m_oProgramTable.m_poInstructionBuffer;
    ASSERT_NE(code, nullptr);

    // The set-up stage: one record per program record; a solid triangle
    // list sets up under code 98, the vertex program's record under 120,
    // class 14.
    SetupTable& t = p->oSetup.Table();
    ASSERT_EQ(t.m_uiCount, s.m_oProgramTable.m_uiRecordCount);
    EXPECT_EQ(p->oSetup.Record(0).SetupCode(), 98);
    const MUINT32 firstVertex = s.m_oPixelPrograms.m_usCount;
    EXPECT_EQ(p->oSetup.Record(firstVertex).SetupCode(), 120);
    EXPECT_EQ(p->oSetup.Record(firstVertex).ClassByte() & 15, 14);

    ASSERT_TRUE(Submitted(&ds[0])) << ds[0].Error();

    // The same state again, then a new c0 on the same pipeline.
    const MUINT32 serial = e.PipelineSerial();
    ASSERT_TRUE(e.DrawB(list, 1));
    EXPECT_EQ(e.PipelineSerial(), serial) << "an identical second draw builds nothing";
    EXPECT_EQ(e.CurrentPipeline(), p);
    ASSERT_TRUE(Submitted(&ds[1])) << ds[1].Error();
    const float moved[4] = {2.0f, 3.0f, 4.0f, 5.0f};
    c.SetPixelShaderConstants(0, 1, moved, 0);
    ASSERT_TRUE(e.DrawB(list, 1));
    EXPECT_EQ(e.PipelineSerial(), serial) << "constant values are not part of the key";
    ASSERT_TRUE(Submitted(&ds[2])) << ds[2].Error();

    // Each draw runs one pass per program record: the vertex program's pass
    // first (it writes the vertex store), then the pixel program's (it draws
    // the store's vertices), each with a draw packet of its own. In draw
    // k's buffer, pass j runs from at[k][j] to at[k][j + 1].
    ASSERT_EQ(s.m_oProgramTable.m_uiRecordCount, 2u);
    std::uint32_t at[3][3] = {};
    for (MUINT32 k = 0; k < 3; ++k) {
        ASSERT_EQ(ds[k].Draws().size(), 2u) << ds[k].Listing();
        for (size_t j = 0; j < 2; ++j) at[k][j + 1] = ds[k].Draws()[j].offset;
    }
    const tb::render::StreamDecoder& d = ds[0];

    const MUINT32 base = BoardAddress(code);
    ASSERT_NE(base, 0u);
    const std::uint8_t* board = Board(base, MUINT32(8 * words.size()));
    ASSERT_NE(board, nullptr);
    for (size_t k = 0; k < words.size(); ++k) {
        MUINT64 w = 0;
        std::memcpy(&w, board + 8 * k, 8);
        EXPECT_EQ(w, words[k]) << "instruction word " << k;
    }

    // The program a pass names: its record's words in the instruction
    // buffer (the pixel program's first, the vertex program's after them:
    // the buffer's address, then the offset in words) when the records have
    // their addresses there, else its words inline.
    const HwProgram& pixel = s.m_oPixelPrograms.m_pPrograms[0];
    const HwProgram& vertex = s.m_oVertexPrograms.m_pPrograms[0];
    const bool addressed = records[0].oProgram.oProgramSurface.IsSet();
    const auto names = [&](const tb::render::StreamDecoder& d, std::uint32_t from, std::uint32_t to,
                           const HwProgram& prog, MUINT32 offset) {
        SCOPED_TRACE(d.Listing(from, to));
        if (addressed) {
            std::vector<MUINT32> sent;
            for (MUINT32 reg : {0xC2u, 0xC3u})
                for (const tb::render::Event& w : d.Writes(reg))
                    if (w.offset >= from && w.offset < to) sent.push_back(w.value);
            EXPECT_EQ(sent, (std::vector<MUINT32>{base, offset}));
            return;
        }
        const std::vector<MUINT32> sent = Ports(d, from, to, 2);
        ASSERT_EQ(sent.size(), 2u * prog.m_uiWordCount);
        for (MUINT32 k = 0; k < prog.m_uiWordCount; ++k) {
            EXPECT_EQ(sent[2 * k], static_cast<MUINT32>(prog.m_pWords[k].m_ullBits)) << k;
            EXPECT_EQ(sent[2 * k + 1], static_cast<MUINT32>(prog.m_pWords[k].m_ullBits >> 32)) << k;
        }
    };
    for (MUINT32 draw = 0; draw < 3; ++draw) {
        SCOPED_TRACE(draw);
        names(ds[draw], at[draw][0], at[draw][1], vertex, pixel.m_uiWordCount);
        names(ds[draw], at[draw][1], at[draw][2], pixel, 0);
    }
    // The pixel pass's constants: c0 as two pairs; the moved c0 in the third draw.
    const Pairs first = AsPairs(Ports(d, at[0][1], at[0][2], 3));
    EXPECT_TRUE(Has(first, {0.25f, 0.5f})) << d.Listing(at[0][1], at[0][2]);
    EXPECT_TRUE(Has(first, {0.75f, 1.0f})) << d.Listing(at[0][1], at[0][2]);
    const Pairs third = AsPairs(Ports(ds[2], at[2][1], at[2][2], 3));
    EXPECT_TRUE(Has(third, {2.0f, 3.0f})) << ds[2].Listing(at[2][1], at[2][2]);
    EXPECT_TRUE(Has(third, {4.0f, 5.0f})) << ds[2].Listing(at[2][1], at[2][2]);
    EXPECT_FALSE(Has(third, {0.25f, 0.5f}));
    // The vertex pass's constants: the viewport of the 64 x 64 window, (32,
    // -32) and (32, 32) for its scale and offset.
    const Pairs vertexConstants = AsPairs(Ports(d, at[0][0], at[0][1], 3));
    EXPECT_TRUE(Has(vertexConstants, {32.0f, -32.0f})) << d.Listing(at[0][0], at[0][1]);
    EXPECT_TRUE(Has(vertexConstants, {32.0f, 32.0f})) << d.Listing(at[0][0], at[0][1]);
    // Each pass's set-up record: the code buffer the set-up programs run
    // from, and the starts of the two programs a solid triangle list chooses
    // (0 and 38) in it.
    const ProgramFragmentLibrary& lib = *road->Engine().Holder()->Library();
    const MUINT32 starts = (lib.m_auiProgramStart[0] >> 3) | (lib.m_auiProgramStart[38] >> 3) << 16;
    RsDrawResource* codeBuffer = p->pRaster->poSlot6;
    ASSERT_NE(codeBuffer, nullptr);
    for (MUINT32 pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(d.Listing(at[0][pass], at[0][pass + 1]));
        std::vector<MUINT32> a69, a6A;
        for (const tb::render::Event& w : d.Writes(0x69))
            if (w.offset >= at[0][pass] && w.offset < at[0][pass + 1]) a69.push_back(w.value);
        for (const tb::render::Event& w : d.Writes(0x6A))
            if (w.offset >= at[0][pass] && w.offset < at[0][pass + 1]) a6A.push_back(w.value);
        EXPECT_EQ(a69, std::vector<MUINT32>{BoardAddress(codeBuffer)});
        ASSERT_FALSE(a6A.empty());
        for (MUINT32 v : a6A) EXPECT_EQ(v, starts);
    }
    // The vertex pass's input layout: its set-up record's input table names
    // stream 0, and the pass binds the stream's buffer as its element 0.
    // Each pass's set-up record lists, in first-use order, the streams its
    // program record's fetch records read.
    for (MUINT32 r = 0; r < 2; ++r) {
        std::vector<MUINT8> streams;
        for (MUINT32 k = 0; k < records[r].uiFetchCount; ++k) {
            const MUINT32 st = records[r].aFetch[k].uiStream;
            if (st < 36 && std::find(streams.begin(), streams.end(), st) == streams.end())
                streams.push_back(MUINT8(st));
        }
        const SetupRecord& sr = p->oSetup.Record(r);
        EXPECT_EQ(std::vector<MUINT8>(sr.aucElement, sr.aucElement + sr.uiElementCount), streams) << r;
    }
    // The pixel pass reads the vertex store the vertex pass wrote: its
    // colour target is the store's first output plane, and the pixel pass's
    // target is the render target.
    RsDrawResource* store = e.Builder()->apOutput[0];
    ASSERT_NE(store, nullptr);
    const MUINT32 storeAt = BoardAddress(store);
    const auto target0 = [&](std::uint32_t from, std::uint32_t to) {
        MUINT32 v = 0;
        for (const tb::render::Event& w : d.Writes(0xB0))
            if (w.offset >= from && w.offset < to) v = w.value;
        return v;
    };
    EXPECT_EQ(target0(at[0][0], at[0][1]), storeAt) << d.Listing(at[0][0], at[0][1]);
    EXPECT_EQ(target0(at[0][1], at[0][2]), BoardAddress(target)) << d.Listing(at[0][1], at[0][2]);
}

// A pixel program that samples, on a device below level 6 and on a level-6
// device: each draw runs the vertex program's pass and then the pixel
// program's, and the command buffer read back from board memory gives the
// pixel program's sampler unit the texture's board address (relocated) in
// that second pass.
class LinkedSamplerRoadTest : public LinkedDrawRoadTest, public ::testing::WithParamInterface<std::uint32_t> {
protected:
    std::uint32_t Level() const override { return GetParam(); }
    std::vector<RsDrawResource**> Resources() override { return {&stream, &target, &texture}; }
    // A 4x4 texture on sampler 0 and the sampling shader pair bound.
    void BindSamplingPair() {
        texture = road->Link().CreateTexture(4, 4, 1, 1, 12, 3);
        ASSERT_NE(texture, nullptr);
        ASSERT_TRUE(road->Context().SetSamplerTexture(0, texture));
        BindShaders(kVs20Coordinates, kPs20Sampling);
    }
    // Whether a unit-surface write between two stream offsets holds the
    // texture's board address (relocated); any unit when unit < 0. The unit
    // is the bank's low two bits (its auxiliary bit follows the top bit of
    // the set-up mode the vertex program's pass left in the select register).
    bool NamesTexture(const tb::render::StreamDecoder& d, std::uint32_t from, std::uint32_t to, int unit) const {
        const MUINT32 address = BoardAddress(texture);
        bool named = false;
        for (const tb::render::Event& w : d.Writes(0x78))
            named |= address != 0 && w.offset > from && w.offset < to && (unit < 0 || int(w.bank & 3) == unit) &&
                     w.patch >= 0 && w.value == address;
        return named;
    }
    RsDrawResource* texture = nullptr;
};

TEST_P(LinkedSamplerRoadTest, ThePixelProgramsPassNamesItsTexture) {
    BindSamplingPair();
    if (HasFatalFailure()) return;
    RsPipeline* p = DrawLinked();
    ASSERT_NE(p, nullptr);
    const PipelineShaderState& s = p->oShader;
    ASSERT_EQ(s.m_oProgramTable.m_uiRecordCount, 2u);
    ASSERT_EQ(s.m_oPixelPrograms.m_usCount, 1u);
    const HwProgram& pixel = s.m_oPixelPrograms.m_pPrograms[0];
    ASSERT_EQ(pixel.m_ucPairedCount, 1u) << "one sample record";

    tb::render::StreamDecoder d;
    ASSERT_TRUE(Submitted(&d)) << d.Error();
    ASSERT_EQ(d.Draws().size(), 2u) << d.Listing();
    EXPECT_TRUE(NamesTexture(d, d.Draws()[0].offset, d.Draws()[1].offset, pixel.m_aPaired[0].m_ucSlot)) << d.Listing();
}

// With the board's memory used up the first draw cannot make what its
// linked programs need (on a device below level 6, the vertex store its
// passes meet in among them): it is refused rather than drawn without its
// pixel program's pass, and once memory is back the same draw sends both
// passes.
TEST_P(LinkedSamplerRoadTest, ADrawWithoutMemoryIsRefusedAndThenDrawsBothPasses) {
    BindSamplingPair();
    if (HasFatalFailure()) return;
    RsDrawEngine& e = road->Engine();
    road->Capture().memoryFull = true;
    EXPECT_FALSE(e.DrawB(list, 1));
    road->Capture().memoryFull = false;
    ASSERT_TRUE(e.DrawB(list, 1));
    tb::render::StreamDecoder d;
    ASSERT_TRUE(Submitted(&d)) << d.Error();
    ASSERT_GE(d.Draws().size(), 2u) << d.Listing();
    const size_t n = d.Draws().size();
    EXPECT_TRUE(NamesTexture(d, d.Draws()[n - 2].offset, d.Draws()[n - 1].offset, -1))
        << "the pixel program's pass names its texture\n"
        << d.Listing();
}

INSTANTIATE_TEST_SUITE_P(Levels, LinkedSamplerRoadTest, ::testing::Values(5u, 6u));

// Each program record's constants gathered into the pipeline's constant
// buffer: the record's list address names its part, and the board holds
// there the value of every entry at its index (the application's c0 in the
// pixel program's part). An identical draw gathers nothing again; a new c0
// is gathered before the next draw.
TEST_F(LinkedDrawRoadTest, RecordConstantsAreGatheredIntoBoardMemory) {
    BindShaders();
    RsDrawEngine& e = road->Engine();
    RsContext& c = road->Context();
    const float c0[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    c.SetPixelShaderConstants(0, 1, c0, 0);
    RsPipeline* p = DrawLinked();
    ASSERT_NE(p, nullptr);
    PipelineShaderState& s = p->oShader;
    RsDrawResource* buffer = s.m_oProgramTable.m_poConstantBuffer;
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(road->SubmitAndWait());
    const MUINT32 base = BoardAddress(buffer);
    ASSERT_NE(base, 0u);
    SurfaceAddress whole = kDefaultSurfaceAddress;
    ASSERT_TRUE(buffer->GetAddress(0, &whole));

    // Record i's part: its entries' pairs, one 8-byte unit each, from the
    // unit after the parts of the records before it.
    const auto part = [&](MUINT32 i) {
        const HwStateGroup4& g = s.m_oProgramTable.m_poProgramRecords[i].oProgram;
        Pairs v;
        const std::uint8_t* at = Board(base + (g.oReg8DSurface.Field() - whole.Field()), 8 * g.uiVectorConstantCount);
        if (at == nullptr) return v;
        for (MUINT32 k = 0; k < g.uiVectorConstantCount; ++k) {
            float f[2];
            std::memcpy(f, at + 8 * k, 8);
            v.emplace_back(f[0], f[1]);
        }
        return v;
    };
    MUINT32 unit = 0;
    for (MUINT32 i = 0; i < s.m_oProgramTable.m_uiRecordCount; ++i) {
        SCOPED_TRACE(i);
        const HwStateGroup4& g = s.m_oProgramTable.m_poProgramRecords[i].oProgram;
        EXPECT_EQ(g.oReg8DSurface.Field(), whole.Field() + 8 * unit);
        EXPECT_EQ(g.oReg8ESurface.Field(), whole.Field() + 8 * (unit + g.uiVectorConstantCount));
        EXPECT_TRUE(g.uiInUse & 4) << "the constant lists are in use";
        const Pairs got = part(i);
        for (MUINT32 k = 0; k < g.uiVectorConstantCount; ++k) {
            const MUINT32 index = g.aVectorConstant[k].usHeader >> 1;
            if (index >= g.uiVectorConstantCount) continue;
            float want[2];
            HwStateGroup4::ReadVectorConstant(g.aVectorConstant[k], want);
            EXPECT_EQ(got[index], std::make_pair(want[0], want[1])) << "entry " << k;
        }
        unit += g.uiVectorConstantCount + (g.uiScalarConstantCount + 1) / 2;
    }
    const Pairs pixel = part(0);
    EXPECT_TRUE(Has(pixel, {0.25f, 0.5f}));
    EXPECT_TRUE(Has(pixel, {0.75f, 1.0f}));
    // The code generator's pixel program on the word simulator, its
    // constant register read from board memory where the linked pixel
    // program's constant map places that half: output 0 is c0.
    const HwProgram& linked = s.m_oPixelPrograms.m_pPrograms[0];
    const NotifierC* ps = road->Engine().Holder()->Store()->FindPixelShader(kPixelHandle, nullptr);
    const auto gathered = [&](uint32_t reg, Quad* q) {
        const Pairs board = part(0);
        bool half[2] = {false, false};
        for (MUINT32 k = 0; k < linked.m_ucConstEntryCount; ++k) {
            const MUINT32 e = linked.ConstantEntries()[k], value = e & 0x3FFFFF, at = e >> 22;
            if (value >> 1 != reg || at >= board.size()) continue;
            (*q)[2 * (value & 1)] = board[at].first;
            (*q)[2 * (value & 1) + 1] = board[at].second;
            half[value & 1] = true;
        }
        return half[0] && half[1];
    };
    EXPECT_EQ(Output0(ps, wordsim::Stage::Pixel, gathered, nullptr), (Quad{0.25f, 0.5f, 0.75f, 1.0f}));

    // A mark in the block survives an identical draw: nothing is gathered.
    const HwStateGroup4& g0 = s.m_oProgramTable.m_poProgramRecords[0].oProgram;
    std::uint8_t* block = Board(base + (g0.oReg8DSurface.Field() - whole.Field()), 8);
    ASSERT_NE(block, nullptr);
    const float mark[2] = {-9.0f, -9.0f};
    std::memcpy(block, mark, 8);
    ASSERT_TRUE(e.DrawB(list, 1));
    ASSERT_TRUE(road->SubmitAndWait());
    EXPECT_TRUE(Has(part(0), {-9.0f, -9.0f})) << "an identical draw gathers again";
    const float moved[4] = {2.0f, 3.0f, 4.0f, 5.0f};
    c.SetPixelShaderConstants(0, 1, moved, 0);
    ASSERT_TRUE(e.DrawB(list, 1));
    ASSERT_TRUE(road->SubmitAndWait());
    const Pairs after = part(0);
    EXPECT_TRUE(Has(after, {2.0f, 3.0f}));
    EXPECT_TRUE(Has(after, {4.0f, 5.0f}));
    EXPECT_FALSE(Has(after, {-9.0f, -9.0f}));
    EXPECT_EQ(Output0(ps, wordsim::Stage::Pixel, gathered, nullptr), (Quad{2.0f, 3.0f, 4.0f, 5.0f}));
}

// The pair drawn as an indexed strip from client memory, long enough to be
// cut into batches: the command buffers hold each batch's indices in a data
// block ahead of its index packets, and every batch after the first starts
// with the two indices that end the batch before, so that the strip's
// triangles across the cut are drawn.
TEST_F(LinkedDrawRoadTest, ClientIndicesOfAStripAreRewrittenBatchByBatch) {
    BindShaders();
    RsDrawEngine& e = road->Engine();
    RsContext& c = road->Context();
    const MUINT32 n = 60000;
    std::vector<std::uint16_t> indices(n);
    for (MUINT32 i = 0; i < n; ++i) indices[i] = static_cast<std::uint16_t>(i);
    ASSERT_TRUE(c.SetIndexClientData(indices.data(), n * 2));
    c.SetIndexSize(2);
    c.SetPrimitiveType(6);
    DrawSubRecord strip[1] = {{0, n, 0, 0, 2, 0, 6}};
    ASSERT_TRUE(road->SubmitAndWait());
    const size_t before = road->Capture().submitted.size();
    ASSERT_TRUE(e.DrawA(strip, 1));
    ASSERT_TRUE(e.CurrentPipeline() != nullptr && e.CurrentPipeline()->DrawsLinkedPrograms());
    ASSERT_TRUE(road->SubmitAndWait());
    // The data blocks of every command buffer the draw filled, in order. A
    // block right after another is the copy of its indices, counted from
    // their lowest, that the batch's output passes draw.
    std::vector<std::vector<MUINT32>> blocks;
    const auto& sent = road->Capture().submitted;
    for (size_t b = before; b < sent.size(); ++b) {
        tb::render::StreamDecoder d;
        ASSERT_TRUE(d.Decode(sent[b])) << d.Error();
        bool afterBlock = false;
        for (const tb::render::DrawPacket& p : d.Draws()) {
            const bool block = (p.header >> 24) == 0x24;
            const bool copy = block && afterBlock;
            afterBlock = block;
            if (!block || copy) continue;
            std::vector<MUINT32> v;
            for (std::uint32_t w : p.data) v.push_back(w & 0xFFFF), v.push_back(w >> 16);
            blocks.push_back(v);
        }
    }
    ASSERT_GE(blocks.size(), 2u) << "the draw is cut into batches";
    MUINT32 next = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        SCOPED_TRACE(b);
        const std::vector<MUINT32>& v = blocks[b];
        ASSERT_GE(v.size(), 3u);
        if (b != 0) {
            EXPECT_EQ(v[0], next - 2);
            EXPECT_EQ(v[1], next - 1);
        }
        MUINT32 k = 0;
        while (k + 1 < v.size() && v[k + 1] == v[k] + 1) ++k;
        next = v[0] + k + 1;
    }
    EXPECT_EQ(next, n) << "the batches cover the strip";
}

// The refresh before a draw binds the linked pixel program's colour output
// to the bound render target and its depth slot to the (absent) depth
// surface; a new target of the same format on the same pipeline moves the
// colour slot to it before the next draw.
TEST_F(LinkedDrawRoadTest, PixelOutputsFollowTheBoundTargets) {
    BindShaders();
    RsDrawEngine& e = road->Engine();
    RsContext& c = road->Context();
    RsPipeline* p = DrawLinked();
    ASSERT_NE(p, nullptr);
    const PipelineShaderState& s = p->oShader;
    ASSERT_GE(s.m_oPixelPrograms.m_usCount, 1u);
    const HwProgram& pixel = s.m_oPixelPrograms.m_pPrograms[0];
    MUINT32 group = 4;
    for (MUINT32 i = 0; i < pixel.m_ucOutputPairCount; ++i)
        if (pixel.m_aOutputPairs[i].m_usValue == 0) group = (pixel.m_aOutputPairs[i].m_ucFirstReg - 16u) / 4;
    ASSERT_LT(group, 4u) << "the program writes render target 0";
    const auto names = [](const SurfaceAddress& got, RsDrawResource* r) {
        SurfaceAddress a = kDefaultSurfaceAddress;
        return r->GetAddress(0, &a) && got.Record() == r->GetTagRecord() && got.Field() == a.Field();
    };
    const OutputPart& o = s.m_oProgramTable.m_poProgramRecords[0].oOutput;
    EXPECT_TRUE(names(o.aoColour[group], target));
    EXPECT_GE(o.uiGroupCount, group + 1);
    EXPECT_TRUE(o.auiFieldBits[0] >> group & 1);
    // No depth surface: the null address and the no-depth format word.
    EXPECT_FALSE(o.aDepth[0].oAddress.IsSet());
    EXPECT_EQ(o.aDepth[0].uiExtra, 0xB8010001u);
    // The group's sample word is the target's lane mask: a format-12 target
    // writing all four channels gives 0x4444 | 0x2222 | 0x1111 | 0x8888; the
    // mask word is the multisample mask (all ones) with its top bit taken by
    // the pass toggle (0).
    EXPECT_EQ(o.ausSample[group], 0xFFFFu);
    EXPECT_EQ(o.uiMask, 0x7FFFFFFFu);
    // A target whose kind query answers 1 to 3 gives its group the target
    // code 2; a plain texture answers 0, and the code comes from the kind
    // byte: its bit 7 plus twice bit 0 of the byte after it.
    const MUINT8 K = p->oGenerator.oRecord.aucDirty[4], after = p->oGenerator.oRecord.aucDirty[5];
    EXPECT_EQ((o.auiKind[1] >> (8 + 2 * group)) & 3, MUINT32((K >> 7) & 1) + 2u * (after & 1));

    RsDrawResource* next = road->Link().CreateTexture(64, 64, 1, 1, 12, 3);
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(c.SetRenderTarget(0, next));
    const MUINT32 serial = e.PipelineSerial();
    ASSERT_TRUE(e.DrawB(list, 1));
    EXPECT_EQ(e.PipelineSerial(), serial) << "a target of the same format keeps the pipeline";
    ASSERT_EQ(e.CurrentPipeline(), p);
    EXPECT_TRUE(names(s.m_oProgramTable.m_poProgramRecords[0].oOutput.aoColour[group], next));
    ASSERT_TRUE(road->SubmitAndWait());
    ASSERT_TRUE(c.SetRenderTarget(0, target));
    RsDrawResource::Drop(next);
}

// Without shaders the pipeline draws the program generator's program, and
// binding the pair afterwards builds a new pipeline of linked programs.
TEST_F(LinkedDrawRoadTest, FixedFunctionKeepsTheGeneratedProgram) {
    RsDrawEngine& e = road->Engine();
    ASSERT_TRUE(e.DrawB(list, 1));
    RsPipeline* fixed = e.CurrentPipeline();
    ASSERT_NE(fixed, nullptr);
    EXPECT_FALSE(fixed->DrawsLinkedPrograms());
    EXPECT_EQ(fixed->oShader.m_oProgramTable.m_uiRecordCount, 0u);
    const VertexPassRecord& pass = fixed->VertexPasses().aRecords[fixed->Draw().uiOutputPassCount];
    ASSERT_GE(fixed->oGenerator.oProgramSet.m_usCount, 1u);
    EXPECT_EQ(pass.oRecord.pProgramWords,
              reinterpret_cast<const MUINT32*>(fixed->oGenerator.oProgramSet.m_pPrograms[0].m_pWords));

    BindShaders();
    const MUINT32 serial = e.PipelineSerial();
    ASSERT_TRUE(e.DrawB(list, 1));
    RsPipeline* linked = e.CurrentPipeline();
    ASSERT_NE(linked, nullptr);
    EXPECT_NE(e.PipelineSerial(), serial);
    EXPECT_TRUE(linked->DrawsLinkedPrograms());
    // One pass per program record, the pixel program's first.
    EXPECT_EQ(linked->Draw().uiOutputPassCount, linked->oShader.m_oPixelPrograms.m_usCount);
    EXPECT_EQ(linked->Draw().uiMainPassCount, linked->oShader.m_oVertexPrograms.m_usCount);
    const VertexPassRecord& lp = linked->VertexPasses().aRecords[0];
    EXPECT_EQ(lp.oRecord.uiProgramLength, linked->oShader.m_oPixelPrograms.m_pPrograms[0].m_uiWordCount);
}

}  // namespace
