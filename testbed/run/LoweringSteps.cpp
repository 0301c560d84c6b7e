// r7v-run step of the code generator's lowering: a few shader-model-4.0
// instructions (an integer multiply, a float-to-integer conversion, a round
// to nearest even, a MAX with a NaN operand) lowered into records and run on
// the shader-unit model; the records and the values computed are printed
// beside the native results.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "core/runtime/GlobalAllocator.h"
#include "testbed/shaderunit/BorrowedProgram.h"
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Sm4Input.h"
#include "shader/codegen/TextureUnits.h"
#include "shader/ir/ShaderIr.h"
#include "testbed/run/RunSteps.h"
#include "testbed/shaderunit/ShaderUnit.h"

namespace tb {
namespace {

// A source operand: twice the register number in the low bits and a swizzle in bits 16 to 23, two
// bits per component. 0xE4 reads x, y, z, w in order, so R(3) is 0xE40006; clearing those eight
// bits makes every component read x.
constexpr OperandWord R(MUINT32 n) { return 0xE40000u | (2 * n); }
// A destination operand keeps the doubled register number but has a write mask where a source has
// its swizzle: D(3, 0x3) is 0x30006, which writes x and y of r3.
constexpr OperandWord D(MUINT32 n, MUINT32 mask) { return (mask << 16) | (2 * n); }

const char* FormName(MUINT32 form) {
    static const char* const kNames[] = {"unary", "ternary", "binary", "ternaryB", "setp", "dot",
                                         "logic", "powers",  "rcp",    "rsq",      "exp",  "log",
                                         "logp",  "sincos",  "crs",    "sin/cos"};
    // The form indexes the table directly, so the names must stay in the order of the form values;
    // a form past the 16 names prints as "node".
    return form < sizeof kNames / sizeof kNames[0] ? kNames[form] : "node";
}

void PrintEvents(const shaderunit::Machine& m) {
    for (const auto& e : m.Events()) {
        // An event holds either a tree node or an instruction record, and only the latter has
        // operands to print.
        if (e.node != nullptr) {
            std::printf("      node\n");
            continue;
        }
        std::printf("      %-8s op 0x%04X dest %08X src %08X %08X %08X\n", FormName(e.form), e.rec.m_uiOpcode & 0xFFFF,
                    e.rec.m_auiDest[0], e.rec.m_auiSrc[0], e.rec.m_auiSrc[1], e.rec.m_auiSrc[2]);
    }
}

// The split form of register n.
uint32_t IntOf(shaderunit::Machine& m, MUINT32 n, MUINT32 c) {
    // A 32-bit integer is held as two floats of 16 bits each, which a float represents exactly.
    // Two components share a register and the high halves lie two registers after the low ones:
    // component 3 has its low half in lane 1 of the alias's second register and its high half in
    // lane 1 of the fourth.
    const MUINT32 lo = OperandRegister(IntegerAlias(2 * n)) + (c >> 1);
    const float l = m.Lane(0, lo, c & 1), h = m.Lane(0, lo + 2, c & 1);
    // The high half may be signed or unsigned, as the shift drops everything above 16 bits. For -7
    // the halves are -1 (or 65535) and 65529, and both give 0xFFFFFFF9. The low half must not be
    // negative, since converting a negative float to unsigned is undefined.
    return (static_cast<uint32_t>(static_cast<int32_t>(h)) << 16) + static_cast<uint32_t>(l);
}
void SetInt(shaderunit::Machine& m, MUINT32 n, MUINT32 c, uint32_t v) {
    // Must keep the same layout as IntOf, which reads these halves back. Both are written as
    // values from 0 to 65535, so a negative number gets a large high half and not a negative one.
    const MUINT32 lo = OperandRegister(IntegerAlias(2 * n)) + (c >> 1);
    m.SetLane(0, lo, c & 1, static_cast<float>(v & 0xFFFF));
    m.SetLane(0, lo + 2, c & 1, static_cast<float>(v >> 16));
}

// Lowers one instruction and runs the result. The record is taken by value because the emitter
// gets a reference and may change it, which leaves the caller's copy as it was.
bool Step(const char* what, void (CodeGenContext::*emit)(CodeGenInstr&), CodeGenInstr rec,
          void (*setup)(shaderunit::Machine&), bool (*check)(shaderunit::Machine&)) {
    CodeGenContext* ctx = MNew<CodeGenContext>();
    if (ctx == nullptr) return false;
    ctx->m_uiVersion = 0x400;
    shaderunit::Machine m;
    // Attached before the emitter runs, so that the machine has the records to print and run.
    m.Attach(*ctx);
    (ctx->*emit)(rec);
    std::printf("  %s: %zu records and nodes\n", what, m.EventCount());
    PrintEvents(m);
    // Inputs are set after lowering and just before the run; the emitter sees only operands, never
    // these values.
    setup(m);
    m.Run();
    // The check runs only after a clean lowering and run. The errors are tested again behind it
    // because the check reads its results through the same machine.
    const bool ok = !ctx->HasFailed() && m.errors.empty() && check(m) && m.errors.empty();
    if (!m.errors.empty()) std::printf("%s", m.Errors().c_str());
    MDelete(ctx);
    return ok;
}

// Only the first destination and two sources are filled in; callers with a second result or more
// sources set those fields themselves.
CodeGenInstr Rec(MUINT32 op, OperandWord d, OperandWord s0, OperandWord s1 = 0) {
    CodeGenInstr r;
    r.m_uiOpcode = op;
    r.m_auiDest[0] = d;
    r.m_auiSrc[0] = s0;
    r.m_auiSrc[1] = s1;
    return r;
}

// The block tree under a block: kind, id, divergence flag, nodes.
void PrintTree(const CodeGenBlock* b, int depth) {
    static const char* const kKinds[] = {"condition", "REP loop", "LOOP region", "function", "switch", "plain block"};
    int nodes = 0;
    // Counts direct children that are not blocks. Nested blocks are left to the recursion, where
    // each prints its own count one level deeper.
    for (MINT32 i = 0; i < b->ChildCount(); ++i) nodes += shaderunit::IsBlock(b->Child(i)) ? 0 : 1;
    std::printf("      %*s%s %d (divergent %u): %d nodes\n", 2 * depth, "", b->m_uiKind < 6 ? kKinds[b->m_uiKind] : "?",
                b->m_iIdentifier, b->m_uiModeWord, nodes);
    for (MINT32 i = 0; i < b->ChildCount(); ++i)
        if (shaderunit::IsBlock(b->Child(i))) PrintTree(static_cast<const CodeGenBlock*>(b->Child(i)), depth + 1);
}

// The CASE labels of the switch step carry their value's register in the
// first index.
// The labels decoded as the translator decodes them.
constexpr CodeGenContext::Sm4Decoder DecodeCase = CodeGenContext::DecodeSm4;

// One lowering of control flow: the builders' calls, then the tree printed
// and run on the model, checked against the native result.
bool FlowStep(const char* what, bool (*lower)(CodeGenContext&, shaderunit::Machine&),
              bool (*check)(shaderunit::Machine&)) {
    // The counterpart of Step for code with branches: the lowering callback makes several builder
    // calls and sets the registers itself, and the result is run as a block tree and not as a flat
    // sequence.
    CodeGenContext* ctx = MNew<CodeGenContext>();
    if (ctx == nullptr) return false;
    ctx->m_uiVersion = 0x400;
    shaderunit::Machine m;
    m.Attach(*ctx);
    // A failed lowering does not return here, so the part of the tree that was built still gets
    // printed; only the run and the check are skipped.
    bool ok = lower(*ctx, m) && !ctx->HasFailed();
    const CodeGenBlock* root = ctx->FirstBlock();
    std::printf("  %s: %zu records and nodes in the tree\n", what, m.EventCount());
    if (root != nullptr) PrintTree(root, 0);
    if (ok && root != nullptr) m.RunTree(root);
    ok = ok && m.errors.empty() && check(m) && m.errors.empty();
    if (!m.errors.empty()) std::printf("%s", m.Errors().c_str());
    MDelete(ctx);
    return ok;
}

// Adds a constant to r.x alone. The callers' operands name c20, as 0x28 is 2 x 20, and pick one
// component by swizzle: 0x00 is x, 0x55 is y and 0xAA is z.
void AddTo(CodeGenContext& ctx, MUINT32 r, OperandWord k) {
    CodeGenInstr rec = Rec(2, D(r, 1), R(r), k);
    ctx.EmitAdd(rec);
}

}  // namespace

// The depth texture of the SAMPLE_C rows: resource t6 on unit 4, no sampler.
void ResetShadowUnit(Sm4BindingInfo& binding, TextureUnitKeyTable& keys) {
    // The callers keep the binding and keys in static variables, so without the reset a second run
    // would append unit 4 again. Keys are cleared as well, so a caller has to set its key after
    // this call.
    binding.Reset();
    binding.m_aUnits.Append(Sm4BindingInfo::MakeUnit(4, Sm4BindingInfo::kNoSampler, 6, 0, 0));
    keys = {};
}

// SAMPLE_C_LZ r0.x, r1 (coordinates), t6, against r2.x = 0.4.
bool LowerShadowSample(CodeGenContext& ctx, shaderunit::Machine& m, Sm4BindingInfo& binding,
                       const TextureUnitKeyTable& keys) {
    m.Set(0, 2, {{0.4f, 0, 0, 0}});
    // The resource's declaration is added before the instruction that reads it is emitted. A
    // PushBack result of 0 counts as failure and ends the lowering.
    if (ctx.m_vResourceDecls.PushBack({6, {0, 0}, 2u << 6}) == 0) return false;
    CodeGenInstr rec = Rec(71, D(0, 1), R(1), 0x70E40006);
    rec.m_auiSrc[2] = 0x60000001;
    // With the swizzle bits cleared, the operand reads r2.x, the reference value set above, in
    // every component.
    rec.m_auiSrc[3] = R(2) & ~0xFF0000u;
    rec.m_auiSrc[4] = kEmptyOperand;
    ctx.EmitSampleCompare(rec, &binding, &keys, kEmptyOperand);
    // An error inside EmitSampleCompare is not reported here; FlowStep picks it up through
    // HasFailed.
    return true;
}

bool RunLoweringFlow() {
    // Taken before the first MNew of a step and released after the last MDelete. Results are
    // joined with &=, which does not short-circuit, so a failed step still lets the later ones run
    // and print.
    GlobalAllocator::Acquire();
    bool ok = true;
    // UDIV of four pairs: the 32-iteration loop on its integer constant.
    ok &= FlowStep(
        "UDIV",
        [](CodeGenContext& ctx, shaderunit::Machine& m) {
            // The pairs cover an ordinary case (100 / 7 = 14 rem 2), a full 16-bit quotient with
            // no remainder (0xFFFF x 0x10001 = 0xFFFFFFFF), a dividend just below its divisor (0
            // rem 0xFFFFFFFE) and a zero divisor.
            const uint32_t a[4] = {100, 0xFFFFFFFF, 0xFFFFFFFE, 12345}, b[4] = {7, 0x10001, 0xFFFFFFFF, 0};
            for (MUINT32 c = 0; c < 4; ++c) SetInt(m, 1, c, a[c]), SetInt(m, 2, c, b[c]);
            CodeGenInstr rec = Rec(78, D(0, 0xF), R(1), R(2));
            // The quotient goes to r0 and the remainder to r3, where the check below looks for
            // them.
            rec.m_auiDest[1] = D(3, 0xF);
            return ctx.EmitUnsignedDivide(rec) != 0;
        },
        [](shaderunit::Machine& m) {
            const uint32_t a[4] = {100, 0xFFFFFFFF, 0xFFFFFFFE, 12345}, b[4] = {7, 0x10001, 0xFFFFFFFF, 0};
            bool good = true;
            for (MUINT32 c = 0; c < 4; ++c) {
                const uint32_t q = IntOf(m, 0, c), r = IntOf(m, 3, c);
                // Dividing by zero is undefined in C++, so that pair is handled apart: UDIV gives
                // all ones for both quotient and remainder.
                const uint32_t wq = b[c] == 0 ? 0xFFFFFFFF : a[c] / b[c], wr = b[c] == 0 ? 0xFFFFFFFF : a[c] % b[c];
                std::printf("    %08X / %08X = %08X rem %08X (native %08X rem %08X)\n", a[c], b[c], q, r, wq, wr);
                good = good && q == wq && r == wr;
            }
            return good;
        });
    // switch (r9.x) { case 1: r0 += 1; case 2: r0 += 3; break; default: r0 += 5; }
    // for r9.x = 1, then the same tree again for 2 and 7.
    for (uint32_t sel : {1u, 2u, 7u}) {
        // FlowStep takes plain function pointers, to which only lambdas without captures convert.
        // The selector therefore reaches both of them through a static, set before each step.
        static uint32_t s_sel;
        s_sel = sel;
        ok &= FlowStep(
            sel == 1   ? "SWITCH (selector 1)"
            : sel == 2 ? "SWITCH (selector 2)"
                       : "SWITCH (selector 7)",
            [](CodeGenContext& ctx, shaderunit::Machine& m) {
                // c20 holds the three amounts to add. They are picked so that each path ends in
                // its own sum: selector 1 falls through to 1 + 3 = 4, selector 2 gives 3, and 7
                // takes the default's 5.
                m.Set(2, 20, {{1, 3, 5, 0}});
                m.Set(0, 0, {{0, 0, 0, 0}});
                SetInt(m, 9, 0, s_sel);
                SetInt(m, 10, 0, 1);
                SetInt(m, 11, 0, 2);
                static Sm4Instruction prog[5] = {};
                static Sm4Instruction* list[5];
                // The switch's own instructions in program order, with the additions left out.
                // Entries 0, 1 and 3 are decoded below, and EmitDefault is told index 3, so a
                // change in this order has to be made there too.
                const MUINT8 ops[5] = {kSm4Case, kSm4Case, kSm4Break, kSm4Default, kSm4EndSwitch};
                for (int i = 0; i < 5; ++i) {
                    prog[i].m_ucOpcode = ops[i];
                    prog[i].m_ucSourceCount = 1;
                    // Entry i reads r(10 + i), which ties the two CASE entries to the label values
                    // 1 and 2 put into r10 and r11 above.
                    prog[i].m_aSrc[0].Set(kSm4Temp, 10 + static_cast<MUINT32>(i));
                    prog[i].m_aSrc[0].m_ucComponents = 1;
                    list[i] = &prog[i];
                }
                const shaderunit::BorrowedProgram view(list, 5);
                const Sm4Program& program = view.Program();
                // r9 with its swizzle cleared, so the selector is r9.x.
                CodeGenInstr sw = Rec(76, 0, R(9) & ~0xFF0000u);
                CodeGenInstr c1, c2, d;
                DecodeCase(ctx, prog[0], c1);
                DecodeCase(ctx, prog[1], c2);
                DecodeCase(ctx, prog[3], d);
                bool ok = ctx.EmitSwitch(sw) && ctx.EmitCase(c1);
                // The builders append to whichever block is open, so each addition has to stand
                // between its label and the next one. No break follows this one, which makes case
                // 1 run on into case 2.
                AddTo(ctx, 0, 0x20000028);
                ok = ok && ctx.EmitCase(c2);
                AddTo(ctx, 0, 0x20550028);
                ok = ok && ctx.EmitBreakSm4() && ctx.EmitDefault(d, program, 3, DecodeCase);
                AddTo(ctx, 0, 0x20AA0028);
                return ok && ctx.EmitEndSwitch();
            },
            [](shaderunit::Machine& m) {
                // The same switch in C++, fall-through included. The sums are small whole numbers,
                // exact in a float, so the comparison needs no tolerance.
                float want = 0;
                switch (s_sel) {
                case 1: want += 1; [[fallthrough]];
                case 2: want += 3; break;
                default: want += 5;
                }
                const float v = m.Lane(0, 0, 0);
                std::printf("    r0.x = %g (C++ switch: %g)\n", static_cast<double>(v), static_cast<double>(want));
                return v == want;
            });
    }
    // if (r1.x < c20.z) r0.x += 1; else r0.x += 3;  for r1.x = 2 and 9.
    for (float x : {2.0f, 9.0f}) {
        // Static for the same reason as the selector above: the lambdas may not capture x.
        static float s_x;
        s_x = x;
        ok &= FlowStep(
            x == 2.0f ? "IF/ELSE (r1.x = 2)" : "IF/ELSE (r1.x = 9)",
            [](CodeGenContext& ctx, shaderunit::Machine& m) {
                m.Set(2, 20, {{1, 3, 5, 0}});
                m.Set(0, 0, {{0, 0, 0, 0}});
                m.Set(0, 1, {{s_x, 0, 0, 0}});
                ShaderIrInstruction* ifc = ShaderIrInstruction::Create();
                // Returning false makes FlowStep report the step as failed without running it.
                if (ifc == nullptr) return false;
                ifc->m_uiOpcode = 41;
                ifc->m_uiControl = 4;  // LT
                ifc->m_apSource[0]->SetRegister(kIrRegTemp, 1);
                ifc->m_apSource[0]->m_uiWord3 = ShaderIrOperand::Swizzle::Set(0, 0x00);
                ifc->m_apSource[1]->SetRegister(kIrRegConst, 20);
                // 0xAA replicates z, so the comparison is against c20.z = 5: 2 takes the IF branch
                // and adds 1, 9 takes the ELSE branch and adds 3.
                ifc->m_apSource[1]->m_uiWord3 = ShaderIrOperand::Swizzle::Set(0, 0xAA);
                bool ok = ctx.EmitIf(*ifc) != 0;
                // Freed right after EmitIf, whatever it returned; the blocks built from here on
                // must not depend on this instruction.
                MDelete(ifc);
                AddTo(ctx, 0, 0x20000028);
                ok = ok && ctx.EmitElse();
                AddTo(ctx, 0, 0x20550028);
                return ok && ctx.EmitEndIf();
            },
            [](shaderunit::Machine& m) {
                const float want = s_x < 5.0f ? 1.0f : 3.0f, v = m.Lane(0, 0, 0);
                std::printf("    r0.x = %g (C++: %g)\n", static_cast<double>(v), static_cast<double>(want));
                return v == want;
            });
    }
    // SAMPLE_C_LZ with 2 x 2 percentage-closer filtering (LT) of an 8 x 4
    // depth texture at (0.4, 0.49) against 0.4, beside the reference
    // compare-and-blend.
    ok &= FlowStep(
        "SAMPLE_C (linear filters, LESS)",
        [](CodeGenContext& ctx, shaderunit::Machine& m) {
            static Sm4BindingInfo binding;
            static TextureUnitKeyTable keys;
            ResetShadowUnit(binding, keys);
            // Set after ResetShadowUnit, which would wipe it. The key's index 4 is the unit number
            // given to MakeUnit, and it also selects the texture and the offset into the constants
            // below.
            keys.SetKey(4, (uint64_t{2} << 34) | (uint64_t{2} << 39) | (uint64_t{2} << 41));
            shaderunit::Machine::Texture t;
            t.width = 8;
            t.height = 4;
            std::vector<shaderunit::Vec4> level;
            for (uint32_t j = 0; j < 4; ++j)
                for (uint32_t i = 0; i < 8; ++i) {
                    // Depths are multiples of 1/8 and so exact. As 5 is odd, the eight texels of a
                    // row all differ, and the comparison with 0.4 changes from texel to texel.
                    const float d = static_cast<float>((i * 5 + j * 3) % 8) / 8.0f;
                    level.push_back({{d, d, d, d}});
                }
            t.levels.push_back(level);
            m.textures[4] = t;
            m.Set(2, 31797 + 4, {{64, 16, 1, 0}});
            m.Set(2, 31853 + 4, {{8, 4, 1, 1}});
            m.Set(2, 31881 + 4, {{0, 0.5f, 0, 100}});
            m.Set(0, 1, {{0.4f, 0.49f, 0, 0}});
            return LowerShadowSample(ctx, m, binding, keys);
        },
        [](shaderunit::Machine& m) {
            // Must stay the same formula as the one that filled the texture.
            const auto depth = [](uint32_t i, uint32_t j) { return static_cast<float>((i * 5 + j * 3) % 8) / 8.0f; };
            // Worked through: x = 3.2 - 0.5 = 2.7 and y = 1.96 - 0.5 = 1.46, so the weights are
            // 0.7 and 0.46 and the first texel is (2, 1). Texels (2, 1) and (3, 2) hold 0.625 and
            // pass, (3, 1) and (2, 2) hold 0.25 and 0 and fail: 0.3 x 0.54 + 0.7 x 0.46 = 0.484.
            const float x = 0.4f * 8 - 0.5f, y = 0.49f * 4 - 0.5f, fx = x - std::floor(x), fy = y - std::floor(y);
            // Truncation equals floor here only because both coordinates are positive. The four
            // texels also lie inside the texture, so the reference needs no edge handling.
            const uint32_t x0 = static_cast<uint32_t>(x), y0 = static_cast<uint32_t>(y);
            const auto c = [&](uint32_t i, uint32_t j) { return 0.4f < depth(i, j) ? 1.0f : 0.0f; };
            const float want = (c(x0, y0) * (1 - fx) + c(x0 + 1, y0) * fx) * (1 - fy) +
                               (c(x0, y0 + 1) * (1 - fx) + c(x0 + 1, y0 + 1) * fx) * fy;
            const float v = m.Lane(0, 0, 0);
            std::printf("    shadow = %g (reference compare-and-blend %g)\n", static_cast<double>(v),
                        static_cast<double>(want));
            // The blend rounds in a different order on the model than here, so a small tolerance
            // is allowed.
            return std::fabs(v - want) < 1e-6f;
        });
    // SAMPLE_C_LZ (point filters, LESS) on a unit whose addressing is
    // emulated: a 12 x 4 depth texture kept as three blocks of 4 x 4 texels
    // (slices of 5 x 5 with the next texel beside each block), u mirrored
    // once: (-0.62, 0.49) reads texel (7, 1).
    ok &= FlowStep(
        "SAMPLE_C (emulated addressing, mirror once, LESS)",
        [](CodeGenContext& ctx, shaderunit::Machine& m) {
            static Sm4BindingInfo binding;
            static TextureUnitKeyTable keys;
            ResetShadowUnit(binding, keys);
            keys.SetKey(4, (uint64_t{2} << 34) | (uint64_t{1} << 45) | (uint64_t{5} << 47) | (uint64_t{3} << 50) |
                               (uint64_t{3} << 53) | (uint64_t{3} << 19));
            shaderunit::Machine::Texture t;
            t.width = 5, t.height = 5;
            t.addressing = shaderunit::Machine::kClamp;
            for (uint32_t b = 0; b < 3; ++b) {
                std::vector<shaderunit::Vec4> slice;
                for (uint32_t y = 0; y < 5; ++y)
                    for (uint32_t x = 0; x < 5; ++x) {
                        // Slice 1 holds columns 4 to 8, the last being the first column of slice
                        // 2. At the outer edge there is no next texel, so column 12 repeats column
                        // 11 and row 4 repeats row 3.
                        const uint32_t i = std::min(4 * b + x, 11u), j = std::min(y, 3u);
                        const float d = static_cast<float>((i * 5 + j * 3) % 8) / 8.0f;
                        slice.push_back({{d, d, d, d}});
                    }
                t.slices.push_back(slice);
            }
            m.textures[4] = t;
            m.Set(2, 31797 + 4, {{144, 16, 1, 0}});
            m.Set(2, 31825 + 4, {{0.2f, 0.2f, 1, 4}});
            m.Set(2, 31853 + 4, {{12, 4, 1, 1}});
            m.Set(2, 31881 + 4, {{0, 0.5f, 0, 100}});
            m.Set(2, 31909 + 4, {{3, 1, 1, 0.25f}});
            m.Set(0, 1, {{-0.62f, 0.49f, 0, 0}});
            return LowerShadowSample(ctx, m, binding, keys);
        },
        [](shaderunit::Machine& m) {
            // Mirroring gives 0.62 x 12 = 7.44 and 0.49 x 4 = 1.96, hence texel (7, 1), column 3
            // of slice 1. It holds 38 % 8 / 8 = 0.75, so the result is 1; clamping u to 0 would
            // read 0.375 and give 0.
            const float d = static_cast<float>((7 * 5 + 1 * 3) % 8) / 8.0f, want = 0.4f < d ? 1.0f : 0.0f;
            const float v = m.Lane(0, 0, 0);
            std::printf("    shadow = %g (texel (7, 1) holds %g: 0.4 < %g is %g)\n", static_cast<double>(v),
                        static_cast<double>(d), static_cast<double>(d), static_cast<double>(want));
            // Point filtering leaves a plain 0 or 1, so the values are compared exactly.
            return v == want;
        });
    GlobalAllocator::Release();
    std::printf("  control flow %s\n", ok ? "runs as the C++ it was written from" : "FAILED");
    return ok;
}

bool RunLowering() {
    GlobalAllocator::Acquire();
    bool ok = true;
    // IMUL 0x80000000 x 0x80000000 and -7 x 9: the 64-bit products.
    CodeGenInstr imul = Rec(38, D(0, 0x3), R(1), R(2));
    // The first destination, r0, receives the high halves of the products and this second one, r3,
    // the low halves.
    imul.m_auiDest[1] = D(3, 0x3);
    ok &= Step(
        "IMUL", &CodeGenContext::EmitIntegerMul, imul,
        [](shaderunit::Machine& m) {
            // The x pair is the largest signed product, 2^62, or 40000000:00000000. The y pair
            // shows that signs are honoured: -63 has a high half of FFFFFFFF, where an unsigned
            // multiply would leave 8.
            SetInt(m, 1, 0, 0x80000000), SetInt(m, 2, 0, 0x80000000);
            SetInt(m, 1, 1, static_cast<uint32_t>(-7)), SetInt(m, 2, 1, 9);
        },
        [](shaderunit::Machine& m) {
            const uint32_t hi = IntOf(m, 0, 0), lo = IntOf(m, 3, 0), hi2 = IntOf(m, 0, 1), lo2 = IntOf(m, 3, 1);
            std::printf("    0x80000000 x 0x80000000 = %08X:%08X; -7 x 9 = %08X:%08X (%d)\n", hi, lo, hi2, lo2,
                        static_cast<int32_t>(lo2));
            return hi == 0x40000000 && lo == 0 && hi2 == 0xFFFFFFFF && static_cast<int32_t>(lo2) == -63;
        });
    // FTOI of values beyond the range, negative and fractional.
    ok &= Step(
        "FTOI", &CodeGenContext::EmitFloatToInt, Rec(27, D(0, 0xF), R(1)),
        [](shaderunit::Machine& m) {
            // The first two lie outside the signed 32-bit range and must clamp to its ends. -1.5
            // has to become -1, not the -2 of a floor, and 65536.75 becomes 0x10000, whose low
            // half is 0 and high half 1.
            m.Set(0, 1, {{3e9f, -3e9f, -1.5f, 65536.75f}});
        },
        [](shaderunit::Machine& m) {
            const uint32_t want[4] = {0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x10000};
            bool good = true;
            for (MUINT32 c = 0; c < 4; ++c) {
                std::printf("    component %u: %08X (native clamp %08X)\n", c, IntOf(m, 0, c), want[c]);
                good = good && IntOf(m, 0, c) == want[c];
            }
            return good;
        });
    // ROUND_NE against nearbyintf.
    ok &= Step(
        "ROUND_NE", &CodeGenContext::EmitRoundNearestEven, Rec(64, D(0, 0xF), R(1)),
        [](shaderunit::Machine& m) {
            // Three ties and a small negative: 2.5 goes to 2, -2.5 to -2 and 3.5 to 4, while -0.4
            // has to give negative zero.
            m.Set(0, 1, {{2.5f, -2.5f, 3.5f, -0.4f}});
        },
        [](shaderunit::Machine& m) {
            const shaderunit::Vec4 v = m.Get(0, 0);
            const float in[4] = {2.5f, -2.5f, 3.5f, -0.4f};
            bool good = true;
            for (MUINT32 c = 0; c < 4; ++c) {
                std::printf("    round(%g) = %g (nearbyintf %g)\n", static_cast<double>(in[c]),
                            static_cast<double>(v.v[c]), static_cast<double>(std::nearbyintf(in[c])));
                // The sign bits are compared separately because -0.0 == 0.0 holds, so the value
                // test alone would accept a lost sign.
                good = good && std::signbit(v.v[c]) == std::signbit(std::nearbyintf(in[c])) &&
                       v.v[c] == std::nearbyintf(in[c]);
            }
            return good;
        });
    // MAX of NaN and 2: source 1.
    ok &= Step(
        "MAX", &CodeGenContext::EmitMinMax, Rec(11, D(0, 0x1), R(1), R(2)),
        [](shaderunit::Machine& m) {
            // The NaN is in the first source; MAX has to return the other operand and not pass the
            // NaN on.
            m.Set(0, 1, {{std::numeric_limits<float>::quiet_NaN(), 0, 0, 0}});
            m.Set(0, 2, {{2.0f, 0, 0, 0}});
        },
        [](shaderunit::Machine& m) {
            const float v = m.Lane(0, 0, 0);
            std::printf("    max(NaN, 2) = %g\n", static_cast<double>(v));
            // A NaN result compares unequal to everything, so it fails here without a test of its
            // own.
            return v == 2.0f;
        });
    GlobalAllocator::Release();
    std::printf("  lowering %s\n", ok ? "computes the native results" : "FAILED");
    return ok;
}

}  // namespace tb
