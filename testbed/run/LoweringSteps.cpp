// r7v-run step of the code generator's lowering: a few shader-model-4.0
// instructions (an integer multiply, a float-to-integer conversion, a round
// to nearest even, a MAX with a NaN operand) lowered into records and run on
// the shader-unit model; the records and the values computed are printed
// beside the native results.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "core/runtime/GlobalAllocator.h"
#include "shader/codegen/CodeGenContext.h"
#include "testbed/run/RunSteps.h"
#include "testbed/shaderunit/ShaderUnit.h"

namespace tb {
namespace {

constexpr OperandWord R(MUINT32 n) { return 0xE40000u | (2 * n); }
constexpr OperandWord D(MUINT32 n, MUINT32 mask) { return (mask << 16) | (2 * n); }

const char* FormName(MUINT32 form) {
    static const char* const kNames[] = {"unary", "ternary", "binary", "ternaryB", "setp", "dot", "logic", "powers",
                                         "rcp",   "rsq",     "exp",    "log",      "logp", "sincos", "crs", "sin/cos"};
    return form < sizeof kNames / sizeof kNames[0] ? kNames[form] : "node";
}

void PrintEvents(const shaderunit::Machine& m) {
    for (const auto& e : m.Events()) {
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
    const MUINT32 lo = OperandRegister(IntegerAlias(2 * n)) + (c >> 1);
    const float l = m.Lane(0, lo, c & 1), h = m.Lane(0, lo + 2, c & 1);
    return (static_cast<uint32_t>(static_cast<int32_t>(h)) << 16) + static_cast<uint32_t>(l);
}
void SetInt(shaderunit::Machine& m, MUINT32 n, MUINT32 c, uint32_t v) {
    const MUINT32 lo = OperandRegister(IntegerAlias(2 * n)) + (c >> 1);
    m.SetLane(0, lo, c & 1, static_cast<float>(v & 0xFFFF));
    m.SetLane(0, lo + 2, c & 1, static_cast<float>(v >> 16));
}

bool Step(const char* what, void (CodeGenContext::*emit)(CodeGenInstr&), CodeGenInstr rec,
          void (*setup)(shaderunit::Machine&), bool (*check)(shaderunit::Machine&)) {
    CodeGenContext* ctx = MNew<CodeGenContext>();
    if (ctx == nullptr) return false;
    ctx->m_uiVersion = 0x400;
    shaderunit::Machine m;
    m.Attach(*ctx);
    (ctx->*emit)(rec);
    std::printf("  %s: %zu records and nodes\n", what, m.EventCount());
    PrintEvents(m);
    setup(m);
    m.Run();
    const bool ok = !ctx->HasFailed() && m.errors.empty() && check(m) && m.errors.empty();
    if (!m.errors.empty()) std::printf("%s", m.Errors().c_str());
    MDelete(ctx);
    return ok;
}

CodeGenInstr Rec(MUINT32 op, OperandWord d, OperandWord s0, OperandWord s1 = 0) {
    CodeGenInstr r;
    r.m_uiOpcode = op;
    r.m_auiDest[0] = d;
    r.m_auiSrc[0] = s0;
    r.m_auiSrc[1] = s1;
    return r;
}

}  // namespace

bool RunLowering() {
    GlobalAllocator::Acquire();
    bool ok = true;
    // IMUL 0x80000000 x 0x80000000 and -7 x 9: the 64-bit products.
    CodeGenInstr imul = Rec(38, D(0, 0x3), R(1), R(2));
    imul.m_auiDest[1] = D(3, 0x3);
    ok &= Step(
        "IMUL", &CodeGenContext::EmitIntegerMul, imul,
        [](shaderunit::Machine& m) {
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
        [](shaderunit::Machine& m) { m.Set(0, 1, {{3e9f, -3e9f, -1.5f, 65536.75f}}); },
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
        [](shaderunit::Machine& m) { m.Set(0, 1, {{2.5f, -2.5f, 3.5f, -0.4f}}); },
        [](shaderunit::Machine& m) {
            const shaderunit::Vec4 v = m.Get(0, 0);
            const float in[4] = {2.5f, -2.5f, 3.5f, -0.4f};
            bool good = true;
            for (MUINT32 c = 0; c < 4; ++c) {
                std::printf("    round(%g) = %g (nearbyintf %g)\n", static_cast<double>(in[c]), static_cast<double>(v.v[c]),
                            static_cast<double>(std::nearbyintf(in[c])));
                good = good && std::signbit(v.v[c]) == std::signbit(std::nearbyintf(in[c])) &&
                       v.v[c] == std::nearbyintf(in[c]);
            }
            return good;
        });
    // MAX of NaN and 2: source 1.
    ok &= Step(
        "MAX", &CodeGenContext::EmitMinMax, Rec(11, D(0, 0x1), R(1), R(2)),
        [](shaderunit::Machine& m) {
            m.Set(0, 1, {{std::numeric_limits<float>::quiet_NaN(), 0, 0, 0}});
            m.Set(0, 2, {{2.0f, 0, 0, 0}});
        },
        [](shaderunit::Machine& m) {
            const float v = m.Lane(0, 0, 0);
            std::printf("    max(NaN, 2) = %g\n", static_cast<double>(v));
            return v == 2.0f;
        });
    GlobalAllocator::Release();
    std::printf("  lowering %s\n", ok ? "computes the native results" : "FAILED");
    return ok;
}

}  // namespace tb
