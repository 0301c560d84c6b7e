// The passes keep what a program computes, over block trees: random GLSL
// programs (nested conditionals, loops with and without a count known at
// compile time, partial and one-lane writes, selections, relative reads and
// writes of an array, copies, the colour output) are compiled to object code
// and read into the block tree by the builders and their appenders; the
// compile's watch runs the pass form after the walk and after every pass
// on random inputs. No output lane may change. For one-region programs the
// final group read backward computes the same outputs.
//
// Control flow: a conditional block (markers 11 and 13) is taken or skipped
// on a random bit keyed by its opener and how often it was met; the body of a
// predicated conditional (20 and 22) runs whole, its predicated writes with
// the predicate on (see the evaluator); a hardware loop runs its
// static count, or a keyed random count of 1 to 3 when the count is known
// only when the program runs. Inline loops and regions stand unrolled in
// the pass form; plain and function markers only bracket.

#include <map>
#include <random>
#include <set>
#include <string>

#include "PassEvaluator.h"
#include "tests/shader_codegen_readers/PipelineCheck.h"
#include "tests/shader_codegen_readers/ReaderKit.h"
#include "glslxlate/XlateTestSupport.h"
#include "testbed/glsl/GlslShaderRunner.h"

namespace readertest {
namespace {

using passeval::Evaluator;
using passeval::Lanes2;
using passeval::Mix;
using Outputs = std::map<OperandWord, Lanes2>;

// The index of the closer that matches the opener at i.
MUINT32 MatchingCloser(const PassContext& P, MUINT32 i) {
    MUINT32 depth = 0;
    for (MUINT32 k = i; k < P.m_passForm.Size(); ++k) {
        const MUINT32 kind = P.m_passForm[k].m_uiKind;
        if (pfw::IsOpener(kind)) ++depth;
        if (pfw::IsCloser(kind) && --depth == 0) return k;
    }
    return P.m_passForm.Size();
}

// Values crossing a block's edge: once the renaming has given every
// definition a number of its own, operand k of a loop's or conditional's
// opener names the value that enters the block and operand k of its closer
// the value that leaves it, the two tied into one register. So a skipped
// conditional leaves each leaving value equal to its entering value, and a
// loop's back edge carries each leaving value into its entering one. (Before
// the renaming the pairs name one register and the copies change nothing.)
void CopyPairs(Evaluator& e, const IrInstr& to, const IrInstr& from, MUINT32 pairs) {
    std::vector<std::pair<OperandWord, passeval::Lanes2>> moves;
    for (MUINT32 k = 0; k < pairs && k < to.OperandCount() && k < from.OperandCount(); ++k) {
        const OperandWord t = to.m_operands.Entry(k).m_uiWord, f = from.m_operands.Entry(k).m_uiWord;
        if (!pfw::IsRegisterKind(OperandKindOf(t)) || !pfw::IsRegisterKind(OperandKindOf(f)) || SameRegister(t, f))
            continue;
        passeval::Lanes2 v = e.regs.count(OperandIdentity(t)) != 0
                                 ? e.regs[OperandIdentity(t)]
                                 : passeval::Lanes2{passeval::kUndefined, passeval::kUndefined};
        for (MUINT32 L = 0; L < 2; ++L)
            if (Evaluator::Has(t, L)) v[L] = e.Read(f, L);
        moves.emplace_back(OperandIdentity(t), v);
    }
    for (const auto& [r, v] : moves) e.regs[r] = v;
}

Outputs RunForm(const PassContext& P, uint64_t seed, std::string* error) {
    Evaluator e(seed);
    std::map<MUINT32, uint64_t> met;  // per opener (its label), how often it was met
    struct Loop {
        MUINT32 opener;
        MUINT32 left;
    };
    std::vector<Loop> loops;
    const auto keyed = [&](const IrInstr& I) { return Mix(Mix(seed, I.m_usSpareLabel), met[I.m_usSpareLabel]++); };
    MUINT64 steps = 0;
    for (MUINT32 pc = 0; pc < P.m_passForm.Size(); ++pc) {
        if (++steps > 1000000) {
            *error = "the evaluation does not end";
            break;
        }
        const IrInstr& I = P.m_passForm[pc];
        switch (I.m_uiKind) {
        case 11:
            if ((keyed(I) & 1) == 0) {
                pc = MatchingCloser(P, pc);
                if (pc >= P.m_passForm.Size()) {
                    *error = "a conditional is never closed";
                    return {};
                }
                const IrInstr& Q = P.m_passForm[pc];
                CopyPairs(e, Q, I, Q.OperandCount());
            }
            break;
        case 7: {
            // A count known only when the program runs is 1 to 3 here.
            const MUINT32 count =
                LoopMarkerStaticCount(I) != 0 ? LoopMarkerIterationCount(I) : 1 + static_cast<MUINT32>(keyed(I) % 3);
            if (count == 0)
                pc = MatchingCloser(P, pc);
            else
                loops.push_back({pc, count});
            break;
        }
        case 8:
            if (loops.empty()) {
                *error = "a loop closer without its opener";
                return {};
            }
            if (--loops.back().left != 0) {
                const IrInstr& O = P.m_passForm[loops.back().opener];
                CopyPairs(e, O, I, O.OperandCount());
                pc = loops.back().opener;
            } else {
                loops.pop_back();
            }
            break;
        default:
            if (!pfw::IsOpener(I.m_uiKind) && !pfw::IsCloser(I.m_uiKind)) e.Run(I);
        }
    }
    return e.Outputs();
}

constexpr uint64_t kSeeds[] = {1, 0x5EED5EED};

// Watches a compile: labels every record the walks append, takes the
// outputs after the walk and compares after every later step.
class MeaningWatch : public CodeGenPassWatch {
public:
    std::vector<std::string> failures;
    bool finalGroupChecked = false;
    MUINT32 regions = 0;
    uint64_t definedOutputs = 0;  // comparisons with a defined output lane
    std::set<MUINT32> markers;    // the marker kinds the walk appended

    void OnStep(const char* pszStep, const PassContext& P, MUINT32 uiResult) override {
        const std::string step = pszStep;
        if (uiResult == 0 || step == "EmitProgram") return;
        if (step == "walk" || step == "walk of the output moves") {
            // Ids for the evaluator's hashes; the passes only copy them.
            auto& form = const_cast<PassContext&>(P).m_passForm;
            for (; m_labelled < form.Size(); ++m_labelled)
                form[m_labelled].m_usSpareLabel = static_cast<MUINT16>(m_labelled);
            if (step == "walk") return;
            for (MUINT32 i = 0; i < form.Size(); ++i)
                if (pfw::IsOpener(form[i].m_uiKind)) markers.insert(form[i].m_uiKind);
            for (uint64_t s : kSeeds) m_expected.push_back(Run(step, P, s));
            return;
        }
        if (step == "BuildRegionList") regions = P.m_regionList.Size();
        if (step == "FlattenGroups") {
            CheckFinalGroup(P);
            return;
        }
        for (size_t k = 0; k < std::size(kSeeds); ++k)
            if (!Same(Run(step, P, kSeeds[k]), m_expected[k]))
                Fail(step, "an output lane changed (seed " + std::to_string(k) + ")");
    }

private:
    MUINT32 m_labelled = 0;
    std::vector<Outputs> m_expected;

    // Every output lane the program defined keeps its value; a lane the
    // program left undefined may become anything (the renaming initialises
    // or nulls reads that no definition reaches).
    bool Same(const Outputs& got, const Outputs& want) {
        for (const auto& [r, v] : want) {
            if (v[0] != passeval::kUndefined || v[1] != passeval::kUndefined) ++definedOutputs;
            const auto it = got.find(r);
            for (MUINT32 L = 0; L < 2; ++L)
                if (v[L] != passeval::kUndefined && (it == got.end() || it->second[L] != v[L])) return false;
        }
        return true;
    }

    void Fail(const std::string& step, const std::string& what) {
        if (failures.size() < 10) failures.push_back("after " + step + ": " + what);
    }
    Outputs Run(const std::string& step, const PassContext& P, uint64_t seed) {
        std::string error;
        Outputs o = RunForm(P, seed, &error);
        if (!error.empty()) Fail(step, error);
        return o;
    }
    void CheckFinalGroup(const PassContext& P) {
        if (P.m_groupList.Size() != 1) return Fail("FlattenGroups", "not one group");
        const InstrGroup& F = *P.m_groupList.First()->value;
        for (size_t k = 0; k < std::size(kSeeds); ++k) {
            Evaluator e(kSeeds[k]);
            for (MUINT32 i = F.m_vInstructions.Size(); i-- > 0;) e.Run(P.m_passForm[F.m_vInstructions[i]]);
            if (!Same(e.Outputs(), m_expected[k])) Fail("FlattenGroups", "the final group read backward differs");
        }
        finalGroupChecked = true;
    }
};

// Random fragment programs over four temporaries.
class ProgramMaker {
public:
    explicit ProgramMaker(uint32_t seed) : m_rng(seed) {}

    std::string Make() {
        std::string s =
            "uniform vec4 u0, u1, u2, u3;\nuniform int n, m;\nuniform bool b;\nvarying vec4 v0, v1;\n"
            "void main() {\n    vec4 t0 = v0;\n    vec4 t1 = v1 * u0;\n    vec4 t2 = u1;\n    vec4 t3 = v0 + u2;\n"
            "    vec4 a[3];\n    a[0] = v1;\n    a[1] = u3;\n    a[2] = v0 * v1;\n";
        Block(s, 1, 4 + Pick(6));
        s += "    gl_FragColor = " + T() + " + " + T() + " * " + T() + ";\n}\n";
        return s;
    }

private:
    std::mt19937 m_rng;

    int Pick(int n) { return static_cast<int>(m_rng() % static_cast<uint32_t>(n)); }
    std::string T() { return "t" + std::to_string(Pick(4)); }
    std::string U() { return "u" + std::to_string(Pick(4)); }
    std::string Swizzle() {
        static const char* kSw[] = {"", ".yxwz", ".xxyy", ".wzyx", ".zwxy"};
        return kSw[Pick(5)];
    }
    std::string Mask() {
        static const char* kMask[] = {".xy", ".zw", ".xz", ".yw", ".x", ".y", ".z", ".w", ".xyz"};
        return kMask[Pick(9)];
    }
    static std::string Pad(int depth) { return std::string(4 * (depth + 1), ' '); }

    void Statement(std::string& s, int depth) {
        const std::string pad = Pad(depth);
        const int c = Pick(depth < 3 ? 100 : 70);
        const std::string d = T();
        if (c < 18) {
            s += pad + d + " = " + T() + Swizzle() + " * " + T() + " + " + U() + ";\n";
        } else if (c < 30) {
            // A partial write: the other lanes keep their values.
            const std::string mask = Mask();
            const size_t lanes = mask.size() - 1;
            const std::string v = lanes == 1 ? "float" : "vec" + std::to_string(lanes);
            s += pad + d + mask + " = " + v + "(" + T() + mask + " * " + U() + mask + ");\n";
        } else if (c < 38) {
            s += pad + d + ".w = dot(" + T() + ".xyz, " + T() + ".zyx);\n";
        } else if (c < 46) {
            s += pad + d + " = " + T() + Swizzle() + ";\n";  // a copy
        } else if (c < 54) {
            s += pad + d + " = " + T() + ".x > " + T() + ".y ? " + T() + " : " + T() + Swizzle() + ";\n";
        } else if (c < 60) {
            s += pad + d + " = max(" + T() + ", a[" + (Pick(2) ? "n" : "m") + "]);\n";  // a relative read
        } else if (c < 64) {
            s += pad + "a[" + std::string(Pick(2) ? "n" : "m") + "] = " + T() + ";\n";  // a relative write
        } else if (c < 70) {
            s += pad + d + " = " + d + " + abs(" + T() + ");\n";
        } else if (c < 80) {
            s += pad + "if (" + T() + ".x > " + T() + ".y) {\n";
            Block(s, depth + 1, 1 + Pick(3));
            if (Pick(2)) {
                s += pad + "} else {\n";
                Block(s, depth + 1, 1 + Pick(3));
            }
            s += pad + "}\n";
        } else if (c < 85) {
            s += pad + "if (b) {\n";
            Block(s, depth + 1, 1 + Pick(3));
            s += pad + "}\n";
        } else if (c < 93) {
            // A loop of a count known when compiling.
            const std::string i = "i" + std::to_string(depth);
            s += pad + "for (int " + i + " = 0; " + i + " < " + std::to_string(1 + Pick(4)) + "; ++" + i + ") {\n";
            Block(s, depth + 1, 1 + Pick(3));
            s += pad + "}\n";
        } else {
            // A loop whose count comes with the program's inputs.
            const std::string i = "j" + std::to_string(depth);
            s += pad + "for (int " + i + " = 0; " + i + " < n; ++" + i + ") {\n";
            Block(s, depth + 1, 1 + Pick(3));
            s += pad + "}\n";
        }
    }
    void Block(std::string& s, int depth, int count) {
        for (int k = 0; k < count; ++k) Statement(s, depth);
    }
};

class BlockTreeMeaning : public glsl_xlate_test::CompilerSetUp<::testing::Test> {};

TEST_F(BlockTreeMeaning, PassesKeepTheOutputsOfRandomBlockTrees) {
    pipelinecheck::EmissionScope emission(pipelinecheck::AcceptingEmission);
    constexpr int kPrograms = 100;
    int compiled = 0, oneRegion = 0, withBlocks = 0, definedOutputs = 0;
    std::map<MUINT32, int> withMarker;  // programs per marker kind
    for (int round = 0; round < kPrograms; ++round) {
        const std::string source = ProgramMaker(20261218u + static_cast<uint32_t>(round)).Make();
        SCOPED_TRACE("round " + std::to_string(round) + ":\n" + source);
        tb::GlslShaderRunner runner(LanguageFragment);
        const tb::GlslRun run = runner.compile(source);
        ASSERT_EQ(run.answer, 1) << run.info;
        CodeGenContext* ctx = MNew<CodeGenContext>();
        ASSERT_NE(ctx, nullptr);
        TextureUnitKeyTable keys{};
        const PixelInputSettings settings{1, ~0ull};
        ASSERT_TRUE(ctx->ReadTokenStream(static_cast<MUINT32>(run.code.size()), run.code.data(), &settings, &keys,
                                         nullptr, nullptr));
        MeaningWatch watch;
        ctx->m_pPassWatch = &watch;
        const MUINT32 answer = ctx->Compile();
        ctx->m_pPassWatch = nullptr;
        MDelete(ctx);
        EXPECT_EQ(answer, 0u);
        for (const std::string& f : watch.failures) ADD_FAILURE() << f;
        if (!watch.failures.empty()) break;
        ++compiled;
        oneRegion += watch.finalGroupChecked;
        definedOutputs += watch.definedOutputs != 0;
        for (MUINT32 k : watch.markers) ++withMarker[k];
        withBlocks += watch.regions > 1;
    }
    EXPECT_EQ(compiled, kPrograms);
    // The comparisons are not empty: most programs define their outputs.
    EXPECT_GT(definedOutputs, kPrograms * 3 / 4);
    // Both roads of the compile are taken.
    EXPECT_GT(oneRegion, 0);
    // Hardware loops and predicated conditionals occur (the object code's
    // conditionals all take the predicated form).
    for (MUINT32 kind : {7u, 20u}) EXPECT_GT(withMarker[kind], 10) << "few programs with marker " << kind;
    EXPECT_GT(withBlocks, 0);
}

}  // namespace
}  // namespace readertest
