#include "testbed/glsl/CodeGenRoads.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrLoopBound.h"
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Emission.h"
#include "shader/codegen/Passes.h"
#include "shader/codegen/TextureUnits.h"
#include "shader/codegen/TokenReader.h"
#include "shader/hw/HwProgram.h"
#include "testbed/shaderunit/ShaderUnit.h"
#include "testbed/shaderunit/WordSimulator.h"

namespace tb {

namespace {

// ---- the object code's declarations and literal constants

// Usages of the object code's declarations.
enum : MUINT32 {
    kUsagePosition = 0,
    kUsagePointSize = 4,
    kUsageNormal = 3,
    kUsageTexCoord = 5,
    kUsageColor = 10,
    kUsageFog = 11,
    kUsageDepth = 12,
    kUsageGeneric = 15,
    kUsageSpecial = 31,
};

struct DeclEntry {
    MUINT32 id;  // the object-code register id of the declaration
    MUINT32 k;   // the entry's register within the declaration
    MUINT32 usage;
    MUINT32 index;  // the usage index of the entry
    MUINT32 mask;   // the component mask
};

struct Literal {
    MUINT32 id;
    MUINT32 type;
    MUINT32 values[4];
};

struct ObjectCode {
    bool vertex = false;
    std::vector<DeclEntry> inputs, outputs, constants;
    std::vector<Literal> literals;
    // The object-code loops in stream order: the register id of each
    // loop's count (0 for none).
    std::vector<MUINT32> loopCounts;
    std::string error;
};

ObjectCode ReadObjectCode(const std::vector<MUINT32>& w) {
    ObjectCode oc;
    if (w.empty() || (w[0] >> 16 != 0xFFFC && w[0] >> 16 != 0xFFFD)) {
        oc.error = "no object code";
        return oc;
    }
    oc.vertex = w[0] >> 16 == 0xFFFC;
    size_t i = 1;
    while (i < w.size()) {
        const MUINT32 tag = w[i] & 0xFFFF;
        if (tag == 0xFFFF) break;
        if (tag == 47) {
            if (i + 7 > w.size()) break;
            oc.literals.push_back({w[i + 1], (w[i + 2] >> 2) & 31, {w[i + 3], w[i + 4], w[i + 5], w[i + 6]}});
            i += 7;
            continue;
        }
        if (tag == 29 || tag == 0x8008 || tag == 0x8009 || tag == 0x800A) {
            if (i + 6 > w.size()) break;
            std::vector<DeclEntry>* list = tag == 0x8008   ? &oc.inputs
                                           : tag == 0x8009 ? &oc.outputs
                                           : tag == 0x800A ? &oc.constants
                                                           : nullptr;
            const MUINT32 w1 = w[i + 2];
            for (MUINT32 k = 0; list != nullptr && k < (w[i + 3] & 0xFFFF); ++k)
                list->push_back({w[i + 1], k, (w1 >> 22) & 31, ((w1 >> 27) + k) & 31, (w1 >> 14) & 15});
            i += 6;
            continue;
        }
        if (i + 93 > w.size()) break;
        if (tag == 35) oc.loopCounts.push_back((w[i + 31] & 31) != 0 ? w[i + 33] : 0);
        i += 93;
    }
    return oc;
}

// ---- names

// A value of the IR runs: register r of a named variable.
struct NamedRegister {
    std::string name;
    MUINT32 reg = 0;
};

const GlslQuad* Lookup(const GlslValues& values, const NamedRegister& n) {
    const auto it = values.find(n.name);
    if (it == values.end() || n.reg >= it->second.size()) return nullptr;
    return &it->second[n.reg];
}

// The number of registers of a type key ("mf3", "vf4[2]"): a matrix's
// columns, else 1.
MUINT32 RegistersOf(const char* key) {
    if (key != nullptr && key[0] == 'm' && key[1] != 0 && key[2] >= '2' && key[2] <= '4')
        return static_cast<MUINT32>(key[2] - '0');
    return 1;
}

// The variable a leaf name belongs to ("s" of "s[1].m").
std::string TopName(const std::string& leaf) { return leaf.substr(0, leaf.find_first_of(".[")); }

class Names {
public:
    Names(EShLanguage language, const ObjectCode& oc, ShHandle h) : m_vertex(language == LanguageVertex) {
        if (const auto* u = static_cast<const TUniformList*>(ShGetSymbolMapB(h)))
            for (MUINT32 i = 0; i < u->count; ++i) {
                const UniformExportRecord& r = u->records[i];
                // A sampler's location numbers samplers, not constant registers.
                if (r.basicType >= 5 && r.basicType <= 12) continue;
                for (MUINT32 c = 0; c < RegistersOf(r.typeKey); ++c)
                    m_uniforms[r.location + r.offset + c] = {r.name, r.offset + c, c};
            }
        if (const auto* v = static_cast<const TVaryingList*>(ShGetVaryingMap(h)))
            for (MUINT32 i = 0; i < v->count; ++i)
                m_varyings.push_back({v->records[i].name, v->records[i].firstSlot, v->records[i].slotCount});
        if (const auto* a = static_cast<const TAttributeList*>(ShGetAttributeMap(h)))
            for (MUINT32 i = 0; i < a->count; ++i)
                m_attributes.push_back({a->records[i].name, a->records[i].usageIndex});
        (void)oc;
    }

    // An input or output entry's variable.
    bool Entry(const DeclEntry& e, bool input, NamedRegister* out) const {
        switch (e.usage) {
        case kUsagePosition:
            *out = {input ? "gl_Vertex" : e.index == 0 ? "gl_Position" : "gl_ClipVertex", 0};
            return true;
        case kUsageNormal: *out = {"gl_Normal", 0}; return input;
        case kUsagePointSize: *out = {"gl_PointSize", 0}; return !input;
        case kUsageColor: {
            static const char* const kIn[] = {"gl_Color", "gl_SecondaryColor"};
            static const char* const kOut[] = {"gl_FrontColor", "gl_FrontSecondaryColor", "gl_BackColor",
                                               "gl_BackSecondaryColor"};
            if (!m_vertex && !input) {  // the fragment's colours
                *out = {"gl_FragColor", 0};
                return e.index == 0;
            }
            if (input) {
                if (e.index > 1) return false;
                *out = {kIn[e.index], 0};
            } else {
                if (e.index > 3) return false;
                *out = {kOut[e.index], 0};
            }
            return true;
        }
        case kUsageTexCoord:
            if (input && m_vertex)
                *out = {"gl_MultiTexCoord" + std::to_string(e.index), 0};
            else
                *out = {"gl_TexCoord", e.index};
            return true;
        case kUsageFog: *out = {input && m_vertex ? "gl_FogCoord" : "gl_FogFragCoord", 0}; return true;
        case kUsageDepth: *out = {"gl_FragDepth", 0}; return !input;
        case kUsageGeneric:
            if (input && m_vertex) {
                const Attribute* best = nullptr;
                for (const Attribute& a : m_attributes)
                    if (a.usageIndex <= e.index && (best == nullptr || a.usageIndex > best->usageIndex)) best = &a;
                if (best == nullptr) return false;
                *out = {best->name, e.index - best->usageIndex};
                return true;
            }
            for (const Varying& v : m_varyings)
                if (e.index >= v.first && e.index < v.first + v.count) {
                    *out = {v.name, e.index - v.first};
                    return true;
                }
            return false;
        case kUsageSpecial: *out = {e.index == 0 ? kGlslRawFragCoord : kGlslRawFace, 0}; return true;
        default: return false;
        }
    }

    // A uniform register by its location: the leaf's name, and the register
    // within its variable.
    bool Uniform(MUINT32 location, const GlslValues& values, GlslQuad* out) const {
        const auto it = m_uniforms.find(location);
        if (it == m_uniforms.end()) return false;
        const Leaf& l = it->second;
        // The leaf set on its own, else its register within the variable.
        const auto exact = values.find(l.name);
        if (exact != values.end()) {
            *out = l.column < exact->second.size() ? exact->second[l.column] : GlslQuad{0, 0, 0, 0};
            return true;
        }
        const auto whole = values.find(TopName(l.name));
        *out =
            whole != values.end() && l.offset < whole->second.size() ? whole->second[l.offset] : GlslQuad{0, 0, 0, 0};
        return true;
    }

private:
    struct Leaf {
        std::string name;
        MUINT32 offset;  // the register within the variable
        MUINT32 column;  // the register within the leaf
    };
    struct Varying {
        std::string name;
        MUINT32 first, count;
    };
    struct Attribute {
        std::string name;
        MUINT32 usageIndex;
    };
    bool m_vertex;
    std::map<MUINT32, Leaf> m_uniforms;
    std::vector<Varying> m_varyings;
    std::vector<Attribute> m_attributes;
};

float LiteralValue(const Literal& l, MUINT32 c) {
    if (l.type == 2) {
        float f;
        std::memcpy(&f, &l.values[c], 4);
        // The reader bounds float literals to the finite range.
        if (f > 3.4028235e38f) return 3.4028235e38f;
        if (f < -3.4028235e38f) return -3.4028235e38f;
        return f;
    }
    return static_cast<float>(static_cast<MINT32>(l.values[c]));
}

}  // namespace

struct StageRoads::Impl {
    EShLanguage language;
    ObjectCode oc;
    Names names;
    std::string nodesRefusal, wordsRefusal;
    // The node evaluator's read.
    CodeGenContext* treeCtx = nullptr;
    shaderunit::Machine machine;
    // The emission's sub-programs.
    CodeGenContext* wordCtx = nullptr;
    bool retried = false;
    StageRoads::Textures textures;
    // The word road's derivatives while a quad runs.
    std::function<bool(uint32_t secondary, uint32_t source, uint32_t* out)> wordDerivative;

    Impl(EShLanguage l, const std::vector<MUINT32>& code, ShHandle h)
        : language(l), oc(ReadObjectCode(code)), names(l, oc, h) {}

    ~Impl() {
        machine.DropEvents();
        if (treeCtx != nullptr) MDelete(treeCtx);
        if (wordCtx != nullptr) MDelete(wordCtx);
    }

    // The constant declaration entry of a register number, and the value of
    // one of its registers for these inputs.
    bool ConstantRegister(MUINT32 N, const GlslValues& in, GlslQuad* out) const {
        if (N >= oc.constants.size()) return false;
        const DeclEntry& e = oc.constants[N];
        // The literals of a declaration of several registers (a folded
        // matrix) follow one another from the one of the declaration's id,
        // as the reader numbers them: entry k takes the k-th after it.
        for (size_t j = 0; j < oc.literals.size(); ++j)
            if (oc.literals[j].id == e.id) {
                if (j + e.k >= oc.literals.size()) return false;
                for (MUINT32 c = 0; c < 4; ++c) (*out)[c] = LiteralValue(oc.literals[j + e.k], c);
                return true;
            }
        return names.Uniform(N, in, out);
    }
    bool InputRegister(MUINT32 N, const GlslValues& in, GlslQuad* out) const {
        // A relative read may reach past the last declared input: the
        // register holds nothing of meaning (NaN shows where it is used).
        if (N >= oc.inputs.size()) {
            *out = {NAN, NAN, NAN, NAN};
            return true;
        }
        NamedRegister n;
        if (!names.Entry(oc.inputs[N], true, &n)) return false;
        const GlslQuad* q = Lookup(in, n);
        *out = q != nullptr ? *q : GlslQuad{0, 0, 0, 0};
        return true;
    }
    // The count of the p-th object-code loop: the value of its literal
    // count register, as the first attempt reads it from the value table,
    // or 32.
    MUINT32 LoopCount(MUINT32 p) const {
        if (p >= oc.loopCounts.size() || oc.loopCounts[p] == 0) return 32;
        for (MUINT32 N = 0; N < oc.constants.size(); ++N)
            if (oc.constants[N].id == oc.loopCounts[p])
                for (const Literal& l : oc.literals)
                    if (l.id == oc.constants[N].id)
                        return static_cast<MUINT32>(static_cast<MINT32>(LiteralValue(l, 0)));
        return 32;
    }

    // The integer constants of the loops that a uniform bounds, as a draw
    // loads them from the uniform's value: n passes as an outer loop of
    // ceil(n / 255) around an inner one of ceil(n / outer), 0 and 0 when
    // the loop never runs.
    std::map<MUINT32, MINT32> BoundCounts(const CodeGenContext* ctx, const GlslValues& in) const {
        std::map<MUINT32, MINT32> counts;
        if (ctx == nullptr) return counts;
        for (const CgLoopBound& b : ctx->m_vLoopBounds) {
            GlslQuad q;
            if (b.m_uiComponent > 3 || b.m_iDivisor < 1 || !ConstantRegister(b.m_uiUniform, in, &q)) continue;
            const IrLoopBoundCounts n = IrLoopBoundCountsFor(b.m_iStart, b.m_iStep, b.m_uiCompare, b.m_iScale,
                                                             q[b.m_uiComponent], b.m_iDivisor, b.m_iAdded);
            counts[b.m_uiOuter] = static_cast<MINT32>(n.outer);
            counts[b.m_uiInner] = static_cast<MINT32>(n.inner);
        }
        return counts;
    }

    // The outputs of a stage: entry k's register through a reader.
    template <class Read>
    void Outputs(GlslValues& values, Read read) const {
        for (MUINT32 k = 0; k < oc.outputs.size(); ++k) {
            NamedRegister n;
            if (!names.Entry(oc.outputs[k], false, &n)) continue;
            GlslQuad q;
            if (!read(k, oc.outputs[k], &q)) continue;
            // Components outside the declaration's mask carry nothing the
            // stage wrote: 0 on both roads.
            for (MUINT32 c = 0; c < 4; ++c)
                if (((oc.outputs[k].mask >> c) & 1) == 0) q[c] = 0.0f;
            std::vector<GlslQuad>& quads = values[n.name];
            if (quads.size() <= n.reg) quads.resize(n.reg + 1, GlslQuad{0, 0, 0, 0});
            quads[n.reg] = q;
        }
    }
};

namespace {

// The constant-store tables the pipeline fills: base addresses from
// constant 32004, bank rows from 32516.
constexpr uint32_t kStoreBases = 32004, kStoreRows = 32516;

constexpr MUINT32 kFirstOptions[] = {CodeGenContext::kOptionCountFromRegister};
constexpr MUINT32 kRetryOptions[] = {CodeGenContext::kOptionRetry, CodeGenContext::kOptionCountFromRegister,
                                     CodeGenContext::kOptionStaticLoops};
// The last attempt: loops bounded by a uniform as loops without a count.
constexpr MUINT32 kLastOptions[] = {CodeGenContext::kOptionRetry, CodeGenContext::kOptionCountFromRegister,
                                    CodeGenContext::kOptionStaticLoops, CodeGenContext::kOptionNoUniformBounds};

// A context that read the object code with the options of an attempt.
template <size_t N>
CodeGenContext* Read(const std::vector<MUINT32>& code, const MUINT32 (&options)[N], const TextureUnitKeyTable& keys,
                     shaderunit::Machine* watch) {
    CodeGenContext* ctx = MNew<CodeGenContext>();
    if (ctx == nullptr) return nullptr;
    for (MUINT32 bit : options) ctx->SetOption(bit, 1);
    if (watch != nullptr) watch->Attach(*ctx);
    // The inputs as the GL driver's compiles read them.
    if (ctx->ReadTokenStream(static_cast<MUINT32>(code.size()), code.data(), &kGlPixelInputSettings, &keys, nullptr,
                             nullptr) == 0 ||
        ctx->BlockDepth() != 0) {
        ctx->m_pTrace = nullptr;
        MDelete(ctx);
        return nullptr;
    }
    ctx->m_pTrace = nullptr;
    return ctx;
}

}  // namespace

StageRoads::StageRoads(EShLanguage language, const std::vector<MUINT32>& code, ShHandle compiled,
                       const UnitKeys& unitKeys)
    : m(std::make_unique<Impl>(language, code, compiled)) {
    if (!m->oc.error.empty()) {
        m->nodesRefusal = m->wordsRefusal = m->oc.error;
        return;
    }
    TextureUnitKeyTable keys{};
    for (const auto& [slot, key] : unitKeys) {
        if (slot >= TextureUnitKeyTable::kSlots) {
            m->nodesRefusal = m->wordsRefusal = "a unit key of slot " + std::to_string(slot) + ": no such slot";
            return;
        }
        keys.SetKey(slot, key);
    }
    m->machine.m_vertexInputs = language == LanguageVertex;
    // Select chains and whole-register moves read lanes nothing wrote; a
    // value that reaches an output shows as NaN there.
    m->machine.strictReads = false;
    m->treeCtx = Read(code, kFirstOptions, keys, &m->machine);
    if (m->treeCtx == nullptr || m->treeCtx->m_functions.Find(0) == nullptr)
        m->nodesRefusal = "the reader refuses the object code";
    const CodeGenEmission old = SetCodeGenEmission(EmitProgram);
    m->wordCtx = Read(code, kFirstOptions, keys, nullptr);
    MUINT32 answer = m->wordCtx != nullptr ? m->wordCtx->Compile() : 3;
    if (answer != 0) {
        if (m->wordCtx != nullptr) MDelete(m->wordCtx);
        m->wordCtx = Read(code, kRetryOptions, keys, nullptr);
        answer = m->wordCtx != nullptr ? m->wordCtx->Compile() : 3;
        m->retried = true;
    }
    if (answer != 0 && m->wordCtx != nullptr && m->wordCtx->m_vLoopBounds.Size() != 0) {
        MDelete(m->wordCtx);
        m->wordCtx = Read(code, kLastOptions, keys, nullptr);
        answer = m->wordCtx != nullptr ? m->wordCtx->Compile() : 3;
    }
    SetCodeGenEmission(old);
    if (answer != 0) m->wordsRefusal = "the compile answers " + std::to_string(answer);
}

StageRoads::~StageRoads() = default;

const std::string& StageRoads::NodesRefusal() const { return m->nodesRefusal; }
const std::string& StageRoads::WordsRefusal() const { return m->wordsRefusal; }

StageRoadResult StageRoads::RunNodes(const GlslValues& inputs) {
    StageRoadResult r;
    if (!m->nodesRefusal.empty()) {
        r.error = m->nodesRefusal;
        return r;
    }
    shaderunit::Machine& mc = m->machine;
    mc.ClearRegisters();
    // Miscellaneous input 6: the fixed pair (0, 1) that the flow patterns
    // and loop exits compare against, as the word simulator reads it.
    mc.SetLane(kKindMisc, 6, 0, 0.0f);
    mc.SetLane(kKindMisc, 6, 1, 1.0f);
    // The constant store as the word road has it: register N at column N.
    mc.constantStore.clear();
    mc.LoadConstantBases(static_cast<MUINT32>(m->oc.constants.size()), 1.0f / 2048.0f);
    for (MUINT32 N = 0; N < m->oc.constants.size(); ++N) {
        GlslQuad q;
        if (!m->ConstantRegister(N, inputs, &q)) continue;
        mc.Set(kKindConstant, N, {{q[0], q[1], q[2], q[3]}});
        mc.constantStore[N] = {{q[0], q[1], q[2], q[3]}};
    }
    // Every input register a relative read may reach (the board's 16),
    // those past the declarations holding NaN as on the word road.
    for (MUINT32 N = 0; N < 16 || N <= m->oc.inputs.size(); ++N) {
        GlslQuad q;
        if (m->InputRegister(N, inputs, &q)) mc.Set(kKindInput, N, {{q[0], q[1], q[2], q[3]}});
    }
    // The raw position and facing: kind-4 registers 0 and 1.
    if (const auto fc = inputs.find(kGlslRawFragCoord); fc != inputs.end() && !fc->second.empty()) {
        mc.SetLane(kKindMisc, 0, 0, fc->second[0][0]);
        mc.SetLane(kKindMisc, 0, 1, fc->second[0][1]);
    }
    if (const auto face = inputs.find(kGlslRawFace); face != inputs.end() && !face->second.empty()) {
        mc.SetLane(kKindMisc, 1, 0, face->second[0][0]);
        mc.SetLane(kKindMisc, 1, 1, face->second[0][1]);
    }
    mc.intConstants.clear();
    for (const auto& [reg, n] : m->BoundCounts(m->treeCtx, inputs)) mc.intConstants[reg] = {n, n, n, n};
    mc.RunTree(m->treeCtx->m_functions.Find(0), true);
    if (!mc.errors.empty()) {
        r.error = mc.errors.front();
        return r;
    }
    m->Outputs(r.values, [&](MUINT32 k, const DeclEntry& e, GlslQuad* q) {
        const MUINT32 half = e.usage == kUsageDepth ? 0xFFF8 : 0xFFD8 + 2 * k;
        bool any = false;
        for (MUINT32 c = 0; c < 4; ++c) {
            const MUINT32 h = half + (c >> 1), lane = c & 1;
            const bool w = mc.Written(kKindGeneral, h, lane);
            (*q)[c] = w ? mc.Lane(kKindGeneral, h, lane) : 0.0f;
            any = any || w;
        }
        return any;
    });
    for (MUINT32 lane = 0; lane < 2; ++lane)
        if (mc.Written(kKindGeneral, 0xFFF9, lane) && mc.Lane(kKindGeneral, 0xFFF9, lane) != 0.0f) r.killed = true;
    r.ok = true;
    return r;
}

StageRoadResult StageRoads::RunWords(const GlslValues& inputs) {
    if (!m->wordsRefusal.empty()) {
        StageRoadResult r;
        r.error = m->wordsRefusal;
        return r;
    }
    const CgVector<HwProgram*>& list = m->wordCtx->m_vSubPrograms;
    return RunWords(inputs, list.begin(), list.Size(), nullptr);
}

StageRoadResult StageRoads::RunWords(const GlslValues& inputs, const HwProgram* const* programs, unsigned count,
                                     const std::function<bool(uint32_t value, wordsim::Pair* out)>& constant) {
    StageRoadResult r;
    if (!m->oc.error.empty()) {
        r.error = m->oc.error;
        return r;
    }
    wordsim::Environment env;
    env.stage = m->language == LanguageVertex ? wordsim::Stage::Vertex : wordsim::Stage::Pixel;
    const auto pair = [](const GlslQuad& q, MUINT32 h) {
        wordsim::Pair p;
        p.v[0] = wordsim::AsBits(q[2 * h]);
        p.v[1] = wordsim::AsBits(q[2 * h + 1]);
        return p;
    };
    // What the pipeline writes when it draws: the constant store holds
    // constant register k at column k of bank row 0, so the base address
    // of register k (code 32004 + k / 4, component k % 4) is k / 2048 and
    // every bank row (code 32516 + b / 4) is 0.
    env.constant = [&](uint32_t value, wordsim::Pair* out) {
        const uint32_t code = value >> 1;
        if (code >= kStoreBases && code < kStoreBases + 256) {
            const uint32_t k = 4 * (code - kStoreBases) + 2 * (value & 1);
            out->v[0] = wordsim::AsBits(static_cast<float>(k) / 2048.0f);
            out->v[1] = wordsim::AsBits(static_cast<float>(k + 1) / 2048.0f);
            return true;
        }
        if (code >= kStoreRows && code < kStoreRows + 4) {
            *out = wordsim::Pair{{0, 0}};
            return true;
        }
        GlslQuad q;
        if (code >= 31744 || !m->ConstantRegister(code, inputs, &q)) return false;
        *out = pair(q, value & 1);
        return true;
    };
    if (constant) env.constant = constant;
    env.store = [&](uint32_t column, uint32_t row, std::array<uint32_t, 4>* out) {
        GlslQuad q;
        if (row != 0 || !m->ConstantRegister(column, inputs, &q)) return false;
        for (MUINT32 c = 0; c < 4; ++c) (*out)[c] = wordsim::AsBits(q[c]);
        return true;
    };
    env.texture = m->textures;
    env.derivative = m->wordDerivative;
    env.input = [&](uint32_t value, wordsim::Pair* out) {
        GlslQuad q;
        if (!m->InputRegister(value >> 1, inputs, &q)) return false;
        *out = pair(q, value & 1);
        return true;
    };
    // A loop's count register: the integer constant the compile leaves for
    // it, as the draw loads it; else the count of the value-th object-code
    // loop.
    const std::map<MUINT32, MINT32> bounds = m->BoundCounts(m->wordCtx, inputs);
    env.scalar = [&](uint32_t value, uint32_t* out) {
        if (const auto it = bounds.find(value); it != bounds.end()) {
            *out = static_cast<uint32_t>(it->second);
            return true;
        }
        const CgVector<CgVectorConst>* counts = m->wordCtx != nullptr ? &m->wordCtx->m_vVectorConsts : nullptr;
        *out = counts != nullptr && value < counts->Size() ? static_cast<uint32_t>((*counts)[value].m_aiValues[0])
                                                           : m->LoopCount(value);
        return true;
    };
    if (const auto fc = inputs.find(kGlslRawFragCoord); fc != inputs.end() && !fc->second.empty())
        env.position = pair(fc->second[0], 0);
    // Both lanes of the facing register, as the node road takes them.
    if (const auto face = inputs.find(kGlslRawFace); face != inputs.end() && !face->second.empty())
        env.face = pair(face->second[0], 0);
    if (getenv("WORDSIM_TRACE") != nullptr)
        env.trace = [](const std::string& line) { fprintf(stderr, "%s\n", line.c_str()); };
    wordsim::WordMachine wm(env);
    const wordsim::RunResult run = wm.Run(programs, count);
    if (!run.ok) {
        r.error = run.error;
        return r;
    }
    // Hardware output k half h is link 0xFFC2 + 2k + h; the depth-and-kill
    // result 0xFFE2 (depth), 0xFFE4 (kill) or 0xFFE8 (both).
    m->Outputs(r.values, [&](MUINT32 k, const DeclEntry& e, GlslQuad* q) {
        if (e.usage == kUsageDepth) {
            wordsim::Pair p;
            if (!wm.Link(0xFFE8, &p) && !wm.Link(0xFFE2, &p)) return false;
            *q = {wordsim::AsFloat(p.v[0]), 0, 0, 0};
            return true;
        }
        bool any = false;
        for (MUINT32 h = 0; h < 2; ++h) {
            wordsim::Pair p;
            // A lane that no word wrote reads 0, as on the node evaluator.
            const bool got = wm.Link(0xFFC2 + 2 * k + h, &p);
            const unsigned lanes = got ? wm.LinkLanes(0xFFC2 + 2 * k + h) : 0;
            (*q)[2 * h] = (lanes & 1) != 0 ? wordsim::AsFloat(p.v[0]) : 0.0f;
            (*q)[2 * h + 1] = (lanes & 2) != 0 ? wordsim::AsFloat(p.v[1]) : 0.0f;
            any = any || got;
        }
        return any;
    });
    wordsim::Pair kill;
    if ((wm.Link(0xFFE8, &kill) || wm.Link(0xFFE4, &kill)) && wordsim::AsFloat(kill.v[1]) != 0.0f) r.killed = true;
    r.ok = true;
    return r;
}

namespace {

// The derivatives' sources of a quad's four fragments, in the order each
// fragment's run took them: those of the round before and of this one.
struct QuadSources {
    std::vector<float> before[4], now[4];

    // Fragment k's next derivative of its source own: the difference to its
    // neighbour's source of the same derivative in the round before (its
    // own when the neighbour took none, which is 0).
    float Take(int k, bool acrossX, float own) {
        const size_t i = now[k].size();
        now[k].push_back(own);
        const int bit = acrossX ? 1 : 2;
        const std::vector<float>& other = before[k ^ bit];
        const float theirs = i < other.size() ? other[i] : own;
        return (k & bit) != 0 ? own - theirs : theirs - own;
    }
    // Whether this round took the sources of the round before, bit for
    // bit; then starts the next round.
    bool Settle() {
        bool same = true;
        for (int k = 0; k < 4; ++k) {
            same = same && now[k].size() == before[k].size() &&
                   (now[k].empty() || std::memcmp(now[k].data(), before[k].data(), now[k].size() * sizeof(float)) == 0);
            before[k].swap(now[k]);
            now[k].clear();
        }
        return same;
    }
};

}  // namespace

bool StageRoads::RunQuad(int road, const GlslValues* const (&inputs)[4], StageRoadResult (&out)[4], std::string* pWhy) {
    constexpr int kRounds = 8;
    QuadSources sources;
    int corner = 0;
    m->machine.derivative = [&](MUINT32 uiOpcode, float source, float* pResult) {
        *pResult = sources.Take(corner, uiOpcode == 91, source);
        return true;
    };
    m->wordDerivative = [&](uint32_t secondary, uint32_t source, uint32_t* pResult) {
        *pResult = wordsim::AsBits(sources.Take(corner, secondary == 136, wordsim::AsFloat(source)));
        return true;
    };
    bool ok = false;
    for (int r = 0; r < kRounds && !ok; ++r) {
        for (corner = 0; corner < 4; ++corner) {
            out[corner] = road == 0 ? RunNodes(*inputs[corner]) : RunWords(*inputs[corner]);
            if (!out[corner].ok) break;
        }
        if (corner < 4) {
            *pWhy = out[corner].error;
            break;
        }
        ok = sources.Settle();
        if (!ok && r + 1 == kRounds) *pWhy = "the quad's derivatives do not settle";
    }
    m->machine.derivative = nullptr;
    m->wordDerivative = nullptr;
    return ok;
}

void StageRoads::SetTextures(Textures textures) { m->textures = std::move(textures); }

void StageRoads::SetNodeTexture(uint32_t unit, uint32_t width, uint32_t height, const std::vector<GlslQuad>& texels,
                                const GlslQuad* pBorder, uint32_t slices) {
    shaderunit::Machine::Texture t;
    t.volumeSlices = slices;
    t.width = width;
    t.height = height;
    t.addressing = pBorder != nullptr ? shaderunit::Machine::kBorder : shaderunit::Machine::kClamp;
    if (pBorder != nullptr) t.border = {{(*pBorder)[0], (*pBorder)[1], (*pBorder)[2], (*pBorder)[3]}};
    t.levels.emplace_back();
    for (const GlslQuad& q : texels) t.levels.back().push_back({{q[0], q[1], q[2], q[3]}});
    m->machine.textures[unit] = std::move(t);
}

void StageRoads::CompareNodeTexture(uint32_t unit, uint32_t comparison) {
    shaderunit::Machine::Texture& t = m->machine.textures[unit];
    t.compare = true;
    t.comparison = comparison;
}

std::string StageRoads::Listing() const {
    if (m->wordCtx == nullptr) return "";
    std::string s;
    const CgVector<HwProgram*>& list = m->wordCtx->m_vSubPrograms;
    for (MUINT32 i = 0; i < list.Size(); ++i)
        s += "sub-program " + std::to_string(i) + ":\n" + wordsim::ListProgram(*list[i]);
    return s;
}

unsigned StageRoads::Programs() const { return m->wordCtx != nullptr ? m->wordCtx->m_vSubPrograms.Size() : 0; }

unsigned StageRoads::Words() const {
    unsigned n = 0;
    if (m->wordCtx != nullptr)
        for (const HwProgram* p : m->wordCtx->m_vSubPrograms) n += p->m_uiWordCount;
    return n;
}

}  // namespace tb
