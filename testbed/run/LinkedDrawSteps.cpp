// r7v-run step of a draw with a bytecode vertex and pixel shader pair on the
// render core's device: the pair is created through the render context's
// bytecode operations (compiled by the store's code generator), bound with a
// declaration and c0, and drawn twice; the step prints the code generator's
// sub-programs of both shaders decoded, and their outputs on the word
// simulator (the vertex program at three corners, the pixel program with the
// c0 gathered into board memory), the linked programs, their set-up records,
// the instruction buffer read back from board memory, the constants gathered
// into the constant buffer and the program and constant writes the stream
// decoder finds in the command buffer.
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "WDDM/Context/RsContextHolder.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/objects/ProgramFragmentLibrary.h"
#include "shader/program/ShaderStore.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/render/StreamDecoder.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"
#include "testbed/shaderunit/ProgramSetRun.h"

namespace tb {
namespace {

// vs_2_0; dcl_position v0; mov oPos, v0
constexpr MUINT32 kVs20[] = {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000,
                             0x02000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};
// ps_2_0; mov oC0, c0
constexpr MUINT32 kPs20[] = {0xFFFF0200, 0x02000001, 0x800F0800, 0xA0E40000, 0x0000FFFF};
const VertexElement9 kPositionOnly[] = {{0, 0, 2, 0, 0, 0}, {0xFF, 0, 17, 0, 0, 0}};

// A compiled shader's sub-programs decoded.
void PrintListing(const char* what, const NotifierC* object) {
    if (object == nullptr || object->poSet == nullptr) return;
    std::printf("   %s:\n", what);
    const std::string listing = wordsim::ListProgramSet(*object->poSet);
    for (size_t at = 0, end = 0; at < listing.size(); at = end + 1) {
        end = listing.find('\n', at);
        if (end == std::string::npos) end = listing.size();
        std::printf("     %s\n", listing.substr(at, end - at).c_str());
    }
}

// A compiled shader's sub-programs run on the word simulator: its hardware
// output 0 printed and compared with what the shader gives.
bool RunOnWords(const char* what, const NotifierC* object, wordsim::Stage stage,
                const wordsim::RegisterSource& constants, const wordsim::RegisterSource& inputs,
                const wordsim::Quad& want) {
    if (object == nullptr || object->poSet == nullptr) return RenderCheck(false, what);
    const wordsim::SetRun r = wordsim::RunProgramSet(*object->poSet, stage, constants, inputs);
    const auto it = r.outputs.find(0);
    if (!r.run.ok || it == r.outputs.end()) {
        std::printf("   word simulator: %s\n", r.run.ok ? "no output 0" : r.run.error.c_str());
        return RenderCheck(false, what);
    }
    const wordsim::Quad& q = it->second;
    std::printf("   word simulator: output 0 (%g, %g, %g, %g), the shader gives (%g, %g, %g, %g)\n", q[0], q[1], q[2],
                q[3], want[0], want[1], want[2], want[3]);
    return RenderCheck(q == want, what);
}

bool LinkedDrawSteps(RunServices* services, const render::RenderRoad::Memory& memory,
                     const render::RenderRoad::Tick& tick) {
    const MUINT32 before = services->LiveAllocations();
    render::DrawRoad road(services, memory, tick);
    if (!RenderCheck(road.Start(), "device, draw link, context and holder")) return false;
    RsDrawEngine& e = road.Engine();
    RsContext& c = road.Context();
    ShaderStore& store = *e.Holder()->Store();
    RsDrawResource* stream = road.Link().CreateStreamBuffer(64 * 16, 3);
    RsDrawResource* target = road.Link().CreateTexture(64, 64, 1, 1, 12, 3);
    bool ok = RenderCheck(stream != nullptr && target != nullptr, "a stream and a 64x64 target");
    const ShaderDescriptor vd{5}, pd{7};
    ok = ok && RenderCheck(store.CreateVertexDeclaration(9, kPositionOnly, 2) && c.SetVertexShader(9) &&
                               c.SetVertexProgram(5) && c.CreateVertexProgram(&vd, kVs20, sizeof kVs20, 0, 0, 0) == 0 &&
                               c.CreatePixelShader(&pd, kPs20, sizeof kPs20, 0, 0, 0) == 0 && c.SetPixelShader(7),
                           "vs_2_0 and ps_2_0 created and bound with a position declaration");
    const float c0[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const MUINT32 list[2] = {0, 12};
    RsPipeline* p = nullptr;
    if (ok) {
        c.SetStreamBuffer(0, stream);
        c.SetStreamStride(0, 16, 0);
        c.SetDrawInstance(1, 0);
        c.SetPrimitiveType(5);
        c.SetRenderTarget(0, target);
        c.SetWindowRect(0, 0, 64, 64);
        c.SetPixelShaderConstants(0, 1, c0, 0);
        ok = RenderCheck(e.DrawB(list, 1), "a list drawn");
        p = e.CurrentPipeline();
        ok = ok && RenderCheck(p != nullptr && p->DrawsLinkedPrograms(), "the pipeline draws its linked programs");
        const MUINT32 serial = e.PipelineSerial();
        ok =
            ok && RenderCheck(e.DrawB(list, 1) && e.PipelineSerial() == serial, "the same list again, no new pipeline");
    }
    if (ok) {
        const PipelineShaderState& s = p->oShader;
        std::printf("   linked: %u pixel and %u vertex programs, %u program records, %u set-up records\n",
                    s.m_oPixelPrograms.m_usCount, s.m_oVertexPrograms.m_usCount, s.m_oProgramTable.m_uiRecordCount,
                    p->oSetup.Table().m_uiCount);
        for (MUINT32 i = 0; i < p->oSetup.Table().m_uiCount; ++i) {
            SetupRecord& r = p->oSetup.Record(i);
            std::printf("   set-up record %u: code %u, class %u, programs at %u and %u\n", i, r.SetupCode(),
                        r.ClassByte() & 15, r.FirstStart(), r.SecondStart());
        }
    }
    ok = ok && RenderCheck(road.SubmitAndWait(), "submit and wait for the tag");
    if (ok) {
        const PipelineShaderState& s = p->oShader;
        const BoardPrograms b = ReadProgramsFromBoard(*p, memory);
        const MUINT32 base = b.base;
        std::printf("   instruction buffer at board address 0x%X: %u of %u words as linked, in record order\n", base,
                    b.matched, b.words);
        ok = RenderCheck(base != 0 && b.words != 0 && b.matched == b.words, "the linked words in board memory");
        // Each record's constants, gathered into the constant buffer.
        bool c0Gathered = false;
        for (MUINT32 i = 0; i < b.records.size(); ++i) {
            std::printf("   record %u: %zu constant pairs gathered at board address 0x%X:", i,
                        b.records[i].pairs.size(), b.records[i].address);
            for (const auto& f : b.records[i].pairs) {
                std::printf(" (%g, %g)", f[0], f[1]);
                c0Gathered |= i == 0 && ((f[0] == c0[0] && f[1] == c0[1]) || (f[0] == c0[2] && f[1] == c0[3]));
            }
            std::printf("\n");
        }
        ok = ok && RenderCheck(!b.records.empty() && c0Gathered, "c0 gathered into the pixel program's constant list");
        // The code generator's sub-programs of both shaders on the word
        // simulator: the vertex program moves the position of each corner
        // to output 0; the pixel program reads its c0 from board memory,
        // each half where the linked pixel program's constant map places it.
        const NotifierC* vs = store.FindVertexProgram(5, nullptr);
        PrintListing("the vertex shader's sub-programs", vs);
        for (const wordsim::Quad corner : {wordsim::Quad{-1, -1, 0, 1}, wordsim::Quad{1, -1, 0.5f, 1}})
            ok = RunOnWords(
                     "the vertex program's position is its input", vs, wordsim::Stage::Vertex, nullptr,
                     [&](uint32_t reg, wordsim::Quad* q) { return reg == 0 && (*q = corner, true); }, corner) &&
                 ok;
        const HwProgram& linked = s.m_oPixelPrograms.m_pPrograms[0];
        const auto gathered = [&](uint32_t reg, wordsim::Quad* q) {
            bool half[2] = {false, false};
            for (MUINT32 k = 0; !b.records.empty() && k < linked.m_ucConstEntryCount; ++k) {
                const MUINT32 entry = linked.ConstantEntries()[k], value = entry & 0x3FFFFF, at = entry >> 22;
                if (value >> 1 != reg || at >= b.records[0].pairs.size()) continue;
                (*q)[2 * (value & 1)] = b.records[0].pairs[at][0];
                (*q)[2 * (value & 1) + 1] = b.records[0].pairs[at][1];
                half[value & 1] = true;
            }
            return half[0] && half[1];
        };
        const NotifierC* ps = store.FindPixelShader(7, nullptr);
        PrintListing("the pixel shader's sub-programs", ps);
        ok = RunOnWords("the pixel program's colour is the gathered c0", ps, wordsim::Stage::Pixel, gathered, nullptr,
                        {c0[0], c0[1], c0[2], c0[3]}) &&
             ok;
        render::CapturedBuffer board;
        render::StreamDecoder d;
        ok = ok && RenderCheck(road.LastFromBoard(&board) && d.Decode(board), "the command buffer decoded");
        // Two draws of one pass per program record: the vertex program's
        // pass writes the vertex store, the pixel program's draws it.
        const MUINT32 passes = s.m_oProgramTable.m_uiRecordCount;
        if (ok && passes != 0 && d.Draws().size() == 2 * passes) {
            RsDrawResource* vstore = e.Builder()->apOutput[0];
            const auto addressOf = [](RsDrawResource* r) {
                SurfaceAddress sa = kDefaultSurfaceAddress;
                return r != nullptr && r->GetAddress(0, &sa) && r->GetTagRecord() != nullptr
                           ? r->GetTagRecord()->m_uiBaseAddress + sa.Field()
                           : 0u;
            };
            const ProgramFragmentLibrary& lib = *e.Holder()->Library();
            const MUINT32 starts = (lib.m_auiProgramStart[0] >> 3) | (lib.m_auiProgramStart[38] >> 3) << 16;
            bool shaped = true;
            std::uint32_t from = 0;
            for (size_t k = 0; k < d.Draws().size(); ++k) {
                const std::uint32_t to = d.Draws()[k].offset;
                MUINT32 program = 0, offset = 0, colour = 0, setup = 0, constants = 0, control = 0;
                for (const render::Event& w : d.Events()) {
                    if (w.kind != render::Event::Write || w.offset < from || w.offset >= to) continue;
                    if (w.reg == 0xC2)
                        program = w.value;
                    else if (w.reg == 0xC3)
                        offset = w.value;
                    else if (w.reg == 0xB0)
                        colour = w.value;
                    else if (w.reg == 0x6A)
                        setup = w.value;
                    else if (w.reg == 0x8F)
                        control = w.value;
                    else if (w.reg >= 0x90 && w.reg < 0xA0 && control >> 30 == 3)
                        ++constants;
                }
                const MUINT32 record = (k % passes) < passes - s.m_oPixelPrograms.m_usCount
                                           ? s.m_oPixelPrograms.m_usCount + MUINT32(k % passes)
                                           : MUINT32(k % passes) - (passes - s.m_oPixelPrograms.m_usCount);
                const bool pixel = record < s.m_oPixelPrograms.m_usCount;
                std::printf(
                    "   draw %zu, %s pass: program at 0x%X + %u words, target 0x%X (%s), set-up programs 0x%X, "
                    "%u constant words\n",
                    k / passes + 1, pixel ? "pixel" : "vertex", program, offset, colour,
                    pixel ? "the render target" : "the vertex store", setup, constants);
                shaped = shaped && program == base && colour == (pixel ? addressOf(target) : addressOf(vstore)) &&
                         setup == starts;
                from = to;
            }
            ok = RenderCheck(shaped, "each pass names its program, its target and the chosen set-up programs");
        } else if (ok) {
            ok = RenderCheck(false, "one draw packet per pass of the two draws in the command buffer");
        }
    }
    RsDrawResource::Drop(stream);
    RsDrawResource::Drop(target);
    const int left = road.Shutdown();
    std::printf("   allocations: %u before the device, %d of the road left after its shutdown\n", before, left);
    return RenderCheck(ok && left == 0, "every allocation given back");
}

}  // namespace

bool RunLinkedDraw() { return RunOnRenderBoard(LinkedDrawSteps); }

}  // namespace tb
