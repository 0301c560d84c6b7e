// The shader store's shader-model-4.0 compile path with the real parser and
// preparation: a program that needs flattening answers 2 without execution
// memory, and with it the code generator is handed the flattened program.
#include <gtest/gtest.h>

#include <vector>

#include "shader/program/CompileSeams.h"
#include "tests/shader_store/StoreSupport.h"
#include "testbed/sm4/Sm4Builder.h"

namespace {

using namespace sm4tb;

std::vector<std::vector<uint32_t>>* g_seen = nullptr;

// The code generator as far as these paths go: it records the opcodes of
// the program it is handed and refuses it.
class RecordingSession : public CodeGenSession {
public:
    template <class Program, class Binding>
    MBOOL TranslateSm4Instruction(const Program& p, const void*, Binding*, const void*) {
        std::vector<uint32_t> ops;
        for (MUINT32 i = 0; i < p.Count(); ++i) ops.push_back(p.At(i)->m_ucOpcode);
        g_seen->push_back(ops);
        return MFALSE;
    }
};

using Paths = ShaderCompilePaths<RecordingSession, Sm4CompileProgram>;

class StorePath : public storetest::WithCountingAllocator {
protected:
    void SetUp() override {
        WithCountingAllocator::SetUp();
        g_seen = &seen;
    }
    std::vector<std::vector<uint32_t>> seen;
};

TEST_F(StorePath, FlatteningNeedsExecutionMemory) {
    // 32 IFs on a constant: beyond the code generator, so flattened.
    Builder b(1);
    b.DclConstantBuffer(0, 4).DclInput(V(0)).DclOutput(O(0)).DclTemps(1).Op(kSm4Mov, {R(0), V(0).Swz("xyzw")});
    for (int i = 0; i < 32; ++i)
        b.Op(kSm4If, {CB(0, 0).Swz("x")}, Builder::Nz())
            .Op(kSm4Add, {R(0), R(0).Swz("xyzw"), ImmF(1, 1, 1, 1)})
            .Op(kSm4EndIf);
    b.Op(kSm4Mov, {O(0), R(0).Swz("xyzw")}).Op(kSm4Ret);
    const std::vector<uint32_t> t = b.Tokens();
    Sm4BindingInfo binding;
    NotifierC* o = nullptr;
    MUINT32 size = 0;
    const MUINT32 stage = 0;
    EXPECT_EQ(Paths::CompileSm4Program(t.data(), &size, &binding, &stage, &o, nullptr, nullptr), 2u);
    EXPECT_EQ(size, t.size() * 4);
    EXPECT_TRUE(seen.empty());

    std::vector<MUINT8> memory(15 * 32768, 0);
    memory[0] = 1;  // cb0[0].x = 1: every IF is taken
    const Sm4ExecutionMemory whole{memory.data(), static_cast<MUINT32>(memory.size())};
    EXPECT_EQ(Paths::CompileSm4Program(t.data(), &size, &binding, &stage, &o, &whole, nullptr), 3u);
    ASSERT_FALSE(seen.empty());
    // The flattened program: declarations, the input move and 32 adds, no IFs.
    int adds = 0;
    for (uint32_t op : seen[0]) {
        EXPECT_NE(op, kSm4If);
        adds += op == kSm4Add;
    }
    EXPECT_EQ(adds, 32);
    EXPECT_EQ(binding.m_auiConstantBufferSize[0], 4u);
}

}  // namespace
