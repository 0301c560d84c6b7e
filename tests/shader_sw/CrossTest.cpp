// Flattening against the interpreter: random straight-line programs over
// known constant buffers give the same output bits whether they are run as
// written or flattened first (after flushing; RSQ is left out, as the two
// define it differently).
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <vector>

#include "shader/sw/GsEmulator.h"
#include "shader/sw/ShaderMath.h"
#include "shader/sw/Sm4Flatten.h"
#include "tests/shader_store/StoreSupport.h"
#include "testbed/sm4/Sm4Builder.h"

namespace {

using namespace sm4tb;

// A draw resource backed by host memory. Lock hands out the vector's own storage, so the test can
// read what the emulator wrote straight from data. The vector must not be resized while such a
// pointer is in use.
class HostStore : public RsDrawResource {
public:
    explicit HostStore(size_t n) : data(n, 0) {}
    MUINT32 Lock(RsDrawLock* l) override {
        l->pvData = data.data();
        return 1;
    }
    MUINT32 GetSize() override { return static_cast<MUINT32>(data.size()); }
    std::vector<uint8_t> data;
};

struct Op {
    // The number of source operands decides which operand list is built further down, so a wrong
    // count in the table would produce a malformed instruction.
    uint32_t opcode, sources;
    // Set for opcodes whose sources are integers. It keeps negate and absolute value off them.
    bool integer;
};
const Op kOps[] = {
    {kSm4Add, 2, false},    {kSm4Mul, 2, false},     {kSm4Mad, 3, false},     {kSm4Min, 2, false},
    {kSm4Max, 2, false},    {kSm4Dp2, 2, false},     {kSm4Dp3, 2, false},     {kSm4Dp4, 2, false},
    {kSm4Frc, 1, false},    {kSm4RoundNe, 1, false}, {kSm4RoundNi, 1, false}, {kSm4RoundPi, 1, false},
    {kSm4RoundZ, 1, false}, {kSm4Div, 2, false},     {kSm4Exp, 1, false},     {kSm4Log, 1, false},
    {kSm4Sqrt, 1, false},   {kSm4Eq, 2, false},      {kSm4Lt, 2, false},      {kSm4Ge, 2, false},
    {kSm4Ne, 2, false},     {kSm4FtoI, 1, false},    {kSm4FtoU, 1, false},    {kSm4Mov, 1, false},
    {kSm4Movc, 3, false},   {kSm4IAdd, 2, true},     {kSm4And, 2, true},      {kSm4Or, 2, true},
    {kSm4Xor, 2, true},     {kSm4IShl, 2, true},     {kSm4UShr, 2, true},     {kSm4IShr, 2, true},
    {kSm4IEq, 2, true},     {kSm4ILt, 2, true},      {kSm4ULt, 2, true},      {kSm4ItoF, 1, true},
    {kSm4UtoF, 1, true},    {kSm4IMax, 2, true},     {kSm4UMin, 2, true},     {kSm4INeg, 1, true},
    {kSm4Not, 1, true},
};

class Cross : public storetest::WithCountingAllocator {};

TEST_F(Cross, FlattenedProgramsMatchTheInterpreter) {
    // The fixed seed makes each run draw the same programs, so the program number in a failure
    // message is enough to reproduce it.
    std::mt19937 rng(77);
    std::vector<uint32_t> cb(2048 * 4, 0);
    const char* swz[] = {"xyzw", "wzyx", "xxyy", "zwxy", "yyyy", "x", "z"};
    for (int program = 0; program < 60; ++program) {
        for (int i = 0; i < 64; ++i) {
            // Four kinds of word are mixed: arbitrary bits, eighths from -12.5 to 12.375, integers
            // from 0 to 63, and words with the exponent cleared, which are zeros or denormals of
            // either sign. The 64 words fill the 16 declared registers.
            const uint32_t kind = rng() % 4;
            cb[i] = kind == 0   ? rng()
                    : kind == 1 ? F(float(int(rng() % 200) - 100) / 8.0f)
                    : kind == 2 ? (rng() % 64)
                                : (rng() & 0x807FFFFFu);
        }
        Builder b(2);
        b.Op(kSm4DclGsInputPrimitive, {}, 1u << 11)
            .Op(kSm4DclGsOutputTopology, {}, 1u << 11)
            .Op(kSm4DclMaxOutputVertexCount, {}, 0, {1})
            .DclConstantBuffer(0, 16)
            .DclTemps(8);
        for (uint32_t o = 0; o < 4; ++o) b.DclOutput(O(o));
        // Every temporary gets a value from the buffer first. No instruction then reads an unset
        // register, and flattening knows all inputs and can fold the whole program.
        for (uint32_t r = 0; r < 8; ++r) b.Op(kSm4Mov, {R(r), CB(0, r).Swz("xyzw")});
        auto source = [&](const Op& op) {
            Operand s = rng() % 4 == 0 ? CB(0, rng() % 16) : R(rng() % 8);
            const char* z = swz[rng() % 7];
            s.Swz(z);
            // This replaces the random swizzle chosen just above. The draw has still been made, so
            // the random sequence moves on by the same amount.
            if (op.opcode == kSm4IShl || op.opcode == kSm4UShr || op.opcode == kSm4IShr) s.Swz("x");
            if (!op.integer && op.opcode != kSm4Movc && op.opcode != kSm4FtoU && rng() % 4 == 0) s.Neg();
            if (!op.integer && op.opcode != kSm4Movc && rng() % 6 == 0) s.Abs();
            return s;
        };
        for (int k = 0; k < 40; ++k) {
            const Op& op = kOps[rng() % (sizeof kOps / sizeof kOps[0])];
            // The range is 1 to 15, so a destination mask is never empty.
            const uint32_t mask = 1 + rng() % 15;
            Operand d = R(rng() % 8).Mask(mask);
            if (op.sources == 1)
                b.Op(op.opcode, {d, source(op)});
            else if (op.sources == 2) {
                Operand a = source(op), c = source(op);
                if (op.opcode == kSm4IShl || op.opcode == kSm4UShr || op.opcode == kSm4IShr) {
                    // The shifted value is read with all four lanes and the shift amount from x
                    // alone, whatever swizzles the operands were drawn with.
                    a.Swz("xyzw");
                    c.Swz("x");
                }
                b.Op(op.opcode, {d, a, c});
            } else {
                Operand a = source(op);
                if (op.opcode == kSm4Movc) a = R(rng() % 8).Swz("xyzw");
                // A braced list is evaluated from left to right, so the two draws happen in a
                // fixed order and the program does not depend on the compiler.
                b.Op(op.opcode, {d, a, source(op), source(op)});
            }
        }
        // Only r0 to r3 are compared. Results in r4 to r7 count when a later instruction carries
        // them into one of these.
        for (uint32_t o = 0; o < 4; ++o) b.Op(kSm4Mov, {O(o), R(o).Swz("xyzw")});
        b.Op(kSm4Emit).Op(kSm4Ret);
        const std::vector<uint32_t> tokens = b.Tokens();

        // Run as written, then flattened, through the interpreter.
        std::vector<uint32_t> results[2];
        for (int flat = 0; flat < 2; ++flat) {
            GsEmulator* gs = MNew<GsEmulator>();
            ASSERT_NE(gs, nullptr);
            ASSERT_TRUE(gs->AllocateRegisters());
            MUINT32 h = 1;
            ASSERT_TRUE(gs->CreateSm40Shader(&h, tokens.data(), nullptr, nullptr, 0, 0,
                                             static_cast<MUINT32>(tokens.size() * 4)))
                << program;
            GsModule* m = gs->FindModule(1);
            if (flat) {
                // Slot 0 is the only buffer given and the other fourteen are null. It must be the
                // same data as SetConstants receives below, or the two runs would compute from
                // different inputs.
                const MUINT32* windows[15] = {cb.data()};
                Sm4FlattenState* s = MNew<Sm4FlattenState>();
                s->m_ppWindows = windows;
                ASSERT_TRUE(m->oProgram.Flatten(s)) << program;
                delete s;
                // Flattening has replaced the instruction list, so the module is prepared again
                // before it runs.
                ASSERT_TRUE(m->Prepare());
                // Nothing but declarations, constant moves and the emit remain.
                for (MUINT32 i = 0; i < m->oProgram.Count(); ++i) {
                    const Sm4Instruction& in = *m->oProgram.At(i);
                    EXPECT_TRUE(in.IsDeclaration() || in.m_ucOpcode == kSm4Mov || in.m_ucOpcode == kSm4Emit)
                        << program << " " << unsigned(in.m_ucOpcode);
                }
            }
            ASSERT_TRUE(gs->SetShader(1));
            ASSERT_TRUE(gs->SetConstants(0, 16, reinterpret_cast<const GsVec4*>(cb.data())));
            HostStore in(8192), out(8192);
            GsInputLayout layout{};
            layout.uiCount = 1;
            gs->SetInputBuffer(&in);
            gs->SetInputLayout(&layout);
            gs->SetOutputBuffer(&out);
            MUINT32 count = 1;
            ASSERT_TRUE(gs->Run(0, &count)) << program << " flat " << flat;
            ASSERT_TRUE(gs->FinishRun());
            ASSERT_EQ(gs->VerticesSent(), 1u);
            const MUINT32 n = m->aOutputs.Size();
            // A vertex takes 16 bytes per output register plus 4, and the count is rounded down to
            // a multiple of 64. With four registers, 8192 / 68 is 120, giving 64. Output is
            // grouped by register, so o1 of the first vertex starts at byte 64 * 16 = 1024.
            const MUINT32 cap = 8192 / (16 * n + 4) / 64 * 64;
            for (MUINT32 o = 0; o < 4; ++o)
                for (MUINT32 c = 0; c < 4; ++c) {
                    uint32_t w;
                    memcpy(&w, out.data.data() + (size_t(o) * cap) * 16 + 4 * c, 4);
                    // Flushing puts denormals and zeros on equal terms. The words are then
                    // compared as integers, so equal NaN patterns count as equal.
                    results[flat].push_back(FlushedFloat::Flush(w));
                }
            // The emulator goes first, while the two buffers it was given still exist. They leave
            // scope at the end of this pass.
            delete gs;
        }
        EXPECT_EQ(results[0], results[1]) << "program " << program;
    }
}

}  // namespace
