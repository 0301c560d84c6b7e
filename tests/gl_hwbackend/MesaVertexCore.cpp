#include "tests/gl_hwbackend/MesaVertexCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "CoreContextView.h"
#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "shader/frontend/FrontEnd.h"
#include "shader/pipeline/ConstantSources.h"
#include "shader/pipeline/PipelineConstantAreas.h"
#include "shader/program/ShaderStore.h"
#include "testbed/shaderir/IrInterpreter.h"
#include "testbed/shaderunit/ProgramSetRun.h"

namespace mesavertex {
namespace {

using irrun::Vec;

// Declaration usages of the program's inputs and outputs.
enum : MUINT32 { kUsagePosition = 0, kUsageNormal = 3, kUsageTexture = 5, kUsageColour = 10, kUsageFog = 11 };

// The 16 bytes a constant register of the vertex program loads: the two
// 8-byte halves its code resolves to.
Vec Constant(MUINT32 code, const ConstantAreas& a) {
    Vec v{};
    std::memcpy(&v[0], ResolveVertexConstant(code, 0, a, nullptr), 8);
    std::memcpy(&v[2], ResolveVertexConstant(code, 1, a, nullptr), 8);
    return v;
}

// The code generator's sub-programs of the vertex program on the word
// simulator, with the inputs and constants the interpreter ran on: every
// output they write agrees with the interpreter's within a relative 1e-5,
// the position among them.
bool WordsAgree(const NotifierC* object, const irrun::Machine& m, const ConstantAreas& a, std::string* why) {
    if (object == nullptr || object->poSet == nullptr) return (*why = "no compiled vertex program", false);
    const wordsim::SetRun w = wordsim::RunProgramSet(
        *object->poSet, wordsim::Stage::Vertex,
        [&](uint32_t code, wordsim::Quad* q) { return *q = Constant(code, a), true; },
        [&](uint32_t reg, wordsim::Quad* q) { return reg < m.inputs.size() && (*q = m.inputs[reg], true); });
    if (!w.run.ok) return (*why = "word simulator: " + w.run.error, false);
    if (w.outputs.count(0) == 0) return (*why = "the sub-programs write no position", false);
    for (const auto& [k, q] : w.outputs)
        for (MUINT32 c = 0; c < 4; ++c) {
            const float want = k < m.outputs.size() ? m.outputs[k][c] : 0.0f;
            if (!(std::fabs(q[c] - want) <= 1e-5f * std::max(1.0f, std::fabs(want)))) {
                *why = "word simulator output " + std::to_string(k) + "." + "xyzw"[c] + " = " + std::to_string(q[c]) +
                       ", the interpreter's " + std::to_string(want);
                return false;
            }
        }
    return true;
}

// The pipeline a draw with the render context's state would build, its
// programs compiled by the store's code generator, prepared and updated for
// the draw (the interpreter runs the translated program).
struct CorePipeline {
    bool Make(RsContext& c, std::string* why) {
        RsContextHolder* h = c.Holder();
        ShaderStore* store = h != nullptr ? h->Store() : nullptr;
        if (store == nullptr) return Fail(why, "no shader store");
        p.reset(MNew<RsPipeline>());
        if (p == nullptr || !p->Init(h, 0x7FFF0000u) || !p->CopyFrom(*c.Pipeline())) return Fail(why, "no pipeline");
        p->oGenerator.LoadState(*p->pMain);
        const bool ok = p->oShader.ResolveShaders() && p->oGenerator.GeneratePrograms() && p->oShader.Prepare();
        if (!ok) return Fail(why, "the pipeline's shader state did not prepare");
        if (!p->oShader.UpdateForDraw()) return Fail(why, "the draw-time update failed");
        return true;
    }
    static bool Fail(std::string* why, const char* what) {
        *why = what;
        return false;
    }
    struct Deleter {
        void operator()(RsPipeline* q) const { delete q; }
    };
    std::unique_ptr<RsPipeline, Deleter> p;
};

}  // namespace

bool RunCoreProgram(GlDeviceRecord* poRecord, Result* out, std::string* why) {
    RsContext* c = hwtest::CoreMain(poRecord);
    if (c == nullptr) return CorePipeline::Fail(why, "no render context");
    CorePipeline cp;
    if (!cp.Make(*c, why)) return false;
    PipelineShaderState& s = cp.p->oShader;
    if ((s.m_oVertexRecord.uiVertexFlags & 0x80) == 0) return CorePipeline::Fail(why, "not the OpenGL conventions");
    // The fixed-function vertex program the link translated, again from the
    // description the link completed.
    VertexFrontEnd front;
    VsTranslator30* program = nullptr;
    if (!front.Translate(&s.m_oVertexRecord, &s.m_oFixedRecord, s.m_poVertexDecl, nullptr, &s.m_oVsFixedDesc,
                         &program) ||
        program == nullptr)
        return CorePipeline::Fail(why, "no fixed-function vertex program");
    std::unique_ptr<VsTranslator30> owned(program);
    ConstantAreas areas;
    FillPipelineConstantAreas(*cp.p, 1, &areas);

    irrun::Machine m;
    // Every constant register the program reads, with the rows of the
    // matrix instructions.
    std::set<MUINT32> codes;
    int position = -1, colour[4] = {-1, -1, -1, -1}, texture = -1, fog = -1;
    struct In {
        MUINT32 reg, usage, index;
    };
    std::vector<In> inputs;
    std::set<MUINT32> read;  // the input registers the program reads
    for (MUINT32 i = 0; i < program->m_uiCount; ++i) {
        const ShaderIrInstruction& in = *program->m_apInstructions[i];
        if (in.m_uiOpcode == kIrOpDcl && in.m_pDest != nullptr) {
            const MUINT32 reg = in.m_pDest->Register();
            if (in.m_pDest->Type() == kIrRegInput) inputs.push_back({reg, in.m_uiUsage, in.m_uiUsageIndex});
            if (in.m_pDest->Type() == kIrRegOutput) {
                if (in.m_uiUsage == kUsagePosition && in.m_uiUsageIndex == 0) position = static_cast<int>(reg);
                if (in.m_uiUsage == kUsageColour && in.m_uiUsageIndex < 4)
                    colour[in.m_uiUsageIndex] = static_cast<int>(reg);
                if (in.m_uiUsage == kUsageTexture && in.m_uiUsageIndex == 0) texture = static_cast<int>(reg);
                if (in.m_uiUsage == kUsageFog && in.m_uiUsageIndex == 0) fog = static_cast<int>(reg);
            }
            continue;
        }
        for (MUINT32 k = 0; k < in.m_uiSourceCount; ++k) {
            const ShaderIrOperand* o = in.m_apSource[k];
            if (o != nullptr && o->Type() == kIrRegInput) read.insert(o->Register() & 15);
            if (o == nullptr || o->Type() != kIrRegConst) continue;
            const MUINT32 rows = in.m_uiOpcode >= 20 && in.m_uiOpcode <= 24 && k == 1 ? 4 : 1;
            for (MUINT32 r = 0; r < rows; ++r) codes.insert(o->Register() + r);
        }
    }
    if (position < 0) return CorePipeline::Fail(why, "the program declares no position output");
    // Every input the program reads is fetched from the vertices the GL side
    // wrote: the declaration carries an element of its usage and index.
    const NotifierB* decl = s.m_poVertexDecl;
    for (const In& in : inputs) {
        if (read.count(in.reg & 15) == 0) continue;
        bool found = false;
        for (MUINT32 e = 0; decl != nullptr && e < decl->uiElementCount && e < NotifierA::kMaxElements; ++e) {
            const MUINT32 w = decl->aElements[e].uiPacked;
            found = found ||
                    (VertexElementBits::kUsage.Get(w) == in.usage && VertexElementBits::kUsageIndex.Get(w) == in.index);
        }
        if (!found) {
            *why = "the vertex declaration lacks the input of usage " + std::to_string(in.usage) + " index " +
                   std::to_string(in.index) + " the program reads";
            return false;
        }
    }
    for (MUINT32 code : codes) m.constants[code] = Constant(code, areas);

    // The viewport constants: x and y scales, the depth scale, then the
    // offsets and the window height; rows count from the top.
    const float* v0 = s.m_oViewportConst.afV0;
    float back[6][4] = {}, board[6][2] = {};
    for (int n = 0; n < 6; ++n) {
        const Vertex& x = kVertices[n];
        m.inputs = {};
        for (const In& in : inputs) {
            Vec& r = m.inputs[in.reg & 15];
            if (in.usage == kUsagePosition)
                r = {x.position[0], x.position[1], x.position[2], 1.0f};
            else if (in.usage == kUsageNormal)
                r = {x.normal[0], x.normal[1], x.normal[2], 0.0f};
            else if (in.usage == kUsageColour && in.index == 0)
                r = {x.colour[0], x.colour[1], x.colour[2], x.colour[3]};
            else if (in.usage == kUsageTexture && in.index == 0)
                r = {x.texture[0], x.texture[1], x.texture[2], x.texture[3]};
            else if (in.usage == kUsageFog && in.index == 0)
                r = {kFogCoordinates[n], 0.0f, 0.0f, 1.0f};
        }
        m.outputs = {};
        if (!m.Run(*program)) return CorePipeline::Fail(why, "the interpreter met an instruction it does not know");
        if (!WordsAgree(s.m_poVertexEntry, m, areas, why)) return false;
        const Vec& clip = m.outputs[position];
        Result& o = out[n];
        const float w = clip[3];
        o.window[0] = clip[0] / w * v0[0] + v0[4];
        const float y = clip[1] / w * v0[1] + v0[5];
        board[n][0] = o.window[0], board[n][1] = y;
        o.window[1] = v0[1] < 0 ? v0[7] - y : y;
        o.window[2] = clip[2] / w * v0[2] + v0[6];
        o.window[3] = w;
        for (int k = 0; k < 4; ++k) o.texture[k] = texture >= 0 ? m.outputs[texture][k] : 0.0f;
        // The rasteriser clamps the fog factor it blends with.
        o.fog = fog >= 0 ? std::clamp(m.outputs[fog][0], 0.0f, 1.0f) : 1.0f;
        // The rasteriser's colours, each clamped to [0, 1]; the specular
        // colour adds to the diffuse one.
        for (int side = 0; side < 2; ++side) {
            const int d = colour[2 * side], sp = colour[2 * side + 1];
            for (int k = 0; k < 4; ++k) {
                float f = d >= 0 ? std::clamp(m.outputs[d][k], 0.0f, 1.0f) : 1.0f;
                if (k < 3 && sp >= 0) f = std::min(1.0f, f + std::clamp(m.outputs[sp][k], 0.0f, 1.0f));
                (side == 0 ? o.colour : back[n])[k] = f;
            }
        }
    }
    // Under two-sided lighting the board takes the first colour pair for a
    // triangle clockwise on the screen in its own coordinates (the winding
    // that cull mode 2 removes) and the second pair for one
    // counter-clockwise (cull mode 3's); the front-face state tells the
    // program which pair gets which material, not the board which pair to
    // take.
    const bool twoSided = LightingBits::kExtended2.Get(s.m_oFixedRecord.uiBits) != 0;
    for (int t = 0; twoSided && t < 2; ++t) {
        const float(*v)[2] = board + 3 * t;
        const float area = (v[1][0] - v[0][0]) * (v[2][1] - v[0][1]) - (v[1][1] - v[0][1]) * (v[2][0] - v[0][0]);
        if (area < 0)
            for (int k = 0; k < 3; ++k) std::memcpy(out[3 * t + k].colour, back[3 * t + k], sizeof back[0]);
    }
    return true;
}

}  // namespace mesavertex
