// The shader-model-4.0 translator over program records built directly:
// immediates, constant-buffer reads (direct and relative), if, sample
// binding, constant-buffer declarations, dropped and refused opcodes.
#include "tests/shader_frontend/Encoder.h"

#include "shader/frontend/Sm4Records.h"

namespace fetest {
namespace {

using namespace sm4least;
using Sm4Operand = sm4least::Operand;
using Sm4Instruction = sm4least::Instruction;
using Sm4Program = sm4least::Program;
using Sm4BindingInfo = sm4least::BindingInfo;

// The default mask 15 writes all four components. Mask 3 has the low two bits set, which the
// listing prints as .xy.
Sm4Operand Dest(uint32_t type, uint32_t reg, uint32_t mask = 15) {
    Sm4Operand o;
    o.Set(type, reg);
    o.m_ucSelection = kSm4SelectMask;
    o.m_ucComponents = 4;
    o.m_ucMask = static_cast<MUINT8>(mask);
    return o;
}
// The swizzle packs two bits per component, x lowest: 0xE4 is 11 10 01 00, so x, y, z and w each
// read themselves. Leaving out i0 or i1 passes kSm4NoIndex, which is how a temporary gets by with
// one index and a constant buffer read gives two, slot and element.
Sm4Operand Source(uint32_t type, uint32_t i0 = kSm4NoIndex, uint32_t i1 = kSm4NoIndex, uint32_t swizzle = 0xE4) {
    Sm4Operand o;
    o.Set(type, i0, i1);
    o.m_ucSelection = kSm4SelectSwizzle;
    o.m_ucComponents = 4;
    o.m_ucSwizzle = static_cast<MUINT8>(swizzle);
    return o;
}
Sm4Operand Immediate(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Sm4Operand o;
    o.SetImmediate4(a, b, c, d);
    return o;
}
// cb<slot>[r<reg>.<component> + element]
Sm4Operand Relative(uint32_t slot, uint32_t element, uint32_t reg, uint32_t component) {
    // The element stays in the second index as the constant part of the address, and the register
    // operand hangs off that same index. Relative(0, 4, 2, 0) is therefore cb0[r2.x + 4]. With one
    // component selected, the swizzle value is simply the component number.
    Sm4Operand o = Source(kSm4ConstantBuffer, slot, element);
    Sm4Operand* rel = MNew<Sm4Operand>();
    rel->Set(kSm4Temp, reg);
    rel->m_ucSelection = kSm4SelectSwizzle;
    rel->m_ucComponents = 1;
    rel->m_ucSwizzle = static_cast<MUINT8>(component);
    o.m_aIndex[1].m_poRelative = rel;
    return o;
}

class Sm4Test : public FrontEndFixture {
protected:
    void SetUp() override {
        // The base set-up runs before the three objects are made, and TearDown deletes them before
        // the base tear-down, so they live wholly inside the base fixture's lifetime.
        FrontEndFixture::SetUp();
        program = MNew<Sm4Program>();
        program->m_uiKind = 1;
        program->m_uiVersion = 0x400;
        info = MNew<Sm4BindingInfo>();
        translator = MNew<Sm4Translator>();
    }
    void TearDown() override {
        MDelete(translator);
        MDelete(info);
        MDelete(program);
        FrontEndFixture::TearDown();
    }
    // Builds one instruction and appends it to the program. Operands fill the arrays in the order
    // of the lists. The returned reference is to the appended object itself, so a test can still
    // change fields up to its call of Translate. A failed append marks the test as failed but does
    // not stop it.
    Sm4Instruction& Add(uint32_t opcode, std::initializer_list<Sm4Operand> dests,
                        std::initializer_list<Sm4Operand> srcs, uint32_t wordA = 0) {
        Sm4Instruction* in = MNew<Sm4Instruction>();
        in->m_ucOpcode = static_cast<MUINT8>(opcode);
        for (const Sm4Operand& d : dests) in->m_aDest[in->m_ucDestCount++] = d;
        for (const Sm4Operand& s : srcs) in->m_aSrc[in->m_ucSourceCount++] = s;
        in->m_uiWordA = wordA;
        EXPECT_TRUE(program->Append(in));
        return *in;
    }
    // Tests call this repeatedly on one translator. Each run has to start afresh:
    // ConstantBufferLimits expects a one-line listing from its third call, after two refused ones.
    MBOOL Translate() { return translator->Translate(program, info); }
    std::string Listing() { return irprint::Program(*translator); }

    Sm4Program* program = nullptr;
    Sm4BindingInfo* info = nullptr;
    Sm4Translator* translator = nullptr;
};

// Immediates go to the constants from c30720 upward, which is 15 * 2048, the start of slot 15. The
// second immediate's definition is listed first, so a new definition goes in front of the earlier
// ones. It defines four values although its mov writes just xy.
TEST_F(Sm4Test, ImmediatesBecomeDefinitions) {
    Add(kSm4Mov, {Dest(kSm4Temp, 0)}, {Immediate(0x3F800000, 0x40000000, 0x40400000, 0x40800000)});
    Add(kSm4Mov, {Dest(kSm4Temp, 1, 3)}, {Immediate(0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000)});
    ASSERT_EQ(Translate(), 1u);
    EXPECT_EQ(Listing(), fetest::Listing({"def c30721, 1, 1, 1, 1", "def c30720, 1, 2, 3, 4", "mov r0, c30720",
                                          "mov r1.xy, c30721"}));
    // The program's version 0x400 comes out as 0x40000, shifted up by eight bits, while the
    // translated program carries 0x300.
    EXPECT_EQ(translator->m_uiSourceVersion, 0x40000u);
    EXPECT_EQ(translator->m_uiIrVersion, 0x300u);
    EXPECT_EQ(translator->m_uiShaderKind, 1u);
    EXPECT_EQ(translator->GetMemberCount(), 12u);
    EXPECT_EQ(translator->GetMember(11)->ucField, 8u);
    // The source program is untouched.
    EXPECT_EQ(program->At(0)->m_aSrc[0].m_ucType, static_cast<MUINT8>(kSm4Immediate32));
}

TEST_F(Sm4Test, IntegerImmediatesConvertAndDroppedOperationsLeaveThem) {
    // The add yields no line of its own, yet its immediate has already become a definition by
    // then. The integer 3 must be converted to the float 3; its bits taken as a float would print
    // as a tiny number instead.
    Sm4Instruction& iadd = Add(kSm4IAdd, {Dest(kSm4Temp, 0)}, {Source(kSm4Temp, 1), Immediate(3, 3, 3, 3)});
    iadd.m_ucIntegerSources = 1;
    iadd.m_aSrc[1].m_ucComponents = 1;
    Add(kSm4Loop, {}, {});
    Add(kSm4Else, {}, {});
    Add(kSm4EndIf, {}, {});
    ASSERT_EQ(Translate(), 1u);
    EXPECT_EQ(Listing(), fetest::Listing({"def c30720, 3, 3, 3, 3"}));
}

// A direct read of slot s, element e is constant s * 2048 + e, so cb1[5] is c2053. A relative read
// loads a0.x, copies the constant into a fresh temporary from r1000 upward and lets the
// instruction use that temporary.
TEST_F(Sm4Test, ConstantBufferReads) {
    Add(kSm4Mul, {Dest(kSm4Temp, 0)}, {Source(kSm4ConstantBuffer, 1, 5), Source(kSm4Temp, 1)});
    // Two reads of cb0[r2.x + 4]: one mova; after r2 is written, another.
    Add(kSm4Mov, {Dest(kSm4Temp, 3)}, {Relative(0, 4, 2, 0)});
    // The address register still holds r2.x, so no second mova is needed, but the read gets its
    // own temporary r1001.
    Add(kSm4Add, {Dest(kSm4Temp, 4)}, {Relative(0, 4, 2, 0), Source(kSm4Temp, 3)});
    // Writing r2 makes the value in a0.x stale. Without a new mova the next read would use the old
    // index.
    Add(kSm4Mov, {Dest(kSm4Temp, 2)}, {Source(kSm4Temp, 0)});
    Add(kSm4Mov, {Dest(kSm4Temp, 5)}, {Relative(0, 4, 2, 0)});
    // Another component of the same register is another index.
    Add(kSm4Mov, {Dest(kSm4Temp, 6)}, {Relative(0, 4, 2, 1)});
    ASSERT_EQ(Translate(), 1u);
    EXPECT_EQ(Listing(), fetest::Listing({"mul r0, c2053, r1", "mova a0.x, r2.x", "mov r1000, c4[a0.x]",
                                          "mov r3, r1000", "mov r1001, c4[a0.x]", "add r4, r1001, r3", "mov r2, r0",
                                          "mova a0.x, r2.x", "mov r1002, c4[a0.x]", "mov r5, r1002", "mova a0.x, r2.y",
                                          "mov r1003, c4[a0.x]", "mov r6, r1003"}));
}

// Slot 14, element 2047 is 14 * 2048 + 2047 = 30719, the last constant below the immediates.
// Element 2048 of slot 0 would land on c2048, which is element 0 of slot 1, so it has to be
// refused.
TEST_F(Sm4Test, ConstantBufferLimits) {
    // Slot 15 is the immediates' range; elements stop at 2047.
    Add(kSm4Mov, {Dest(kSm4Temp, 0)}, {Source(kSm4ConstantBuffer, 15, 0)});
    EXPECT_EQ(Translate(), 0u);
    // The refused instruction must go, or the next Translate would meet it again and fail for the
    // old reason.
    program->ClearList();
    Add(kSm4Mov, {Dest(kSm4Temp, 0)}, {Source(kSm4ConstantBuffer, 0, 2048)});
    EXPECT_EQ(Translate(), 0u);
    program->ClearList();
    Add(kSm4Mov, {Dest(kSm4Temp, 0)}, {Source(kSm4ConstantBuffer, 14, 2047)});
    ASSERT_EQ(Translate(), 1u);
    EXPECT_EQ(Listing(), fetest::Listing({"mov r0, c30719"}));
}

TEST_F(Sm4Test, IfAndSample) {
    Sm4Operand cond = Source(kSm4Temp, 0);
    cond.m_ucComponents = 1;
    cond.m_ucSwizzle = 0;
    // The last argument picks the comparison: 0 gives ifc_eq and 1 gives ifc_ne, both against the
    // same constant.
    Add(kSm4If, {}, {cond}, 0);
    Add(kSm4If, {}, {cond}, 1);
    // The s register follows the last argument, 0 or 1, and not the resource number 2 or the
    // sampler number 3 of the sources.
    Add(kSm4Sample, {Dest(kSm4Temp, 1)},
        {Source(kSm4Input, 0), Source(kSm4ResourceType, 2), Source(kSm4SamplerType, 3)}, 0);
    Add(kSm4Sample, {Dest(kSm4Temp, 2)},
        {Source(kSm4Input, 0), Source(kSm4ResourceType, 2), Source(kSm4SamplerType, 3)}, 1);
    ASSERT_EQ(Translate(), 1u);
    EXPECT_EQ(Listing(), fetest::Listing({"ifc_eq r0.x, c31969.x", "ifc_ne r0.x, c31969.x", "texld r1, v0, s0",
                                          "texld r2, v0, s1"}));
    // A sample with fewer than three sources, an if without one: refused.
    program->ClearList();
    Add(kSm4Sample, {Dest(kSm4Temp, 1)}, {Source(kSm4Input, 0), Source(kSm4ResourceType, 2)});
    EXPECT_EQ(Translate(), 0u);
    program->ClearList();
    Add(kSm4If, {}, {});
    EXPECT_EQ(Translate(), 0u);
}

TEST_F(Sm4Test, Declarations) {
    // The second index is the declared size: 0 counts as the full 2048, 4096 is cut to 2048 and 16
    // is kept. The last argument 1 on slot 3 marks it as dynamically indexed, which sets bit 3 of
    // the mask.
    Add(kSm4DclConstantBuffer, {}, {Source(kSm4ConstantBuffer, 2, 0)}, 0);
    Add(kSm4DclConstantBuffer, {}, {Source(kSm4ConstantBuffer, 3, 4096)}, 1);
    Add(kSm4DclConstantBuffer, {}, {Source(kSm4ConstantBuffer, 4, 16)}, 0);
    Add(kSm4DclSampler, {}, {Source(kSm4SamplerType, 1)});
    Add(kSm4DclInput, {Dest(kSm4Input, 3)}, {});
    Add(kSm4DclOutput, {Dest(kSm4Output, 2, 3)}, {});
    Add(kSm4DclOutputSiv, {Dest(kSm4Output, 0)}, {});
    ASSERT_EQ(Translate(), 1u);
    EXPECT_EQ(info->m_auiConstantBufferSize[2], 2048u);
    EXPECT_EQ(info->m_auiConstantBufferSize[3], 2048u);
    EXPECT_EQ(info->m_auiConstantBufferSize[4], 16u);
    EXPECT_EQ(info->m_usDynamicIndexMask, 1u << 3);
    // Constant buffer declarations fill the binding information and give no instruction, so four
    // of the seven remain. They stand in reverse order: mask 3 of output 2 is at place 1 and index
    // 3 of input 3 at place 2.
    ASSERT_EQ(translator->m_uiCount, 4u);
    const ShaderIrInstruction& in = *translator->m_apInstructions[2];
    EXPECT_EQ(in.m_uiUsage, 14u);
    EXPECT_EQ(in.m_uiUsageIndex, 3u);
    EXPECT_EQ(translator->m_apInstructions[3]->m_uiUsage, 13u);
    EXPECT_EQ(translator->m_apInstructions[0]->m_uiUsage, 0u);
    EXPECT_EQ(translator->m_apInstructions[1]->m_pDest->Mask(), 3u);
    // A slot above 14 has no place in the binding information.
    program->ClearList();
    Add(kSm4DclConstantBuffer, {}, {Source(kSm4ConstantBuffer, 15, 4)});
    EXPECT_EQ(Translate(), 0u);
}

TEST_F(Sm4Test, RefusedOpcodes) {
    Add(107, {}, {});
    EXPECT_EQ(Translate(), 0u);
    program->ClearList();
    // With two real destinations the multiply is refused. Once the first is the null type, as
    // below, it becomes a plain mul into the second.
    Add(kSm4UMul, {Dest(kSm4Temp, 0), Dest(kSm4Temp, 1)}, {Source(kSm4Temp, 2), Source(kSm4Temp, 3)});
    EXPECT_EQ(Translate(), 0u);
    program->ClearList();
    Sm4Operand null;
    null.Set(kSm4NullType);
    Add(kSm4UMul, {null, Dest(kSm4Temp, 1)}, {Source(kSm4Temp, 2), Source(kSm4Temp, 3)});
    ASSERT_EQ(Translate(), 1u);
    EXPECT_EQ(Listing(), fetest::Listing({"mul r1, r2, r3"}));
}

}  // namespace
}  // namespace fetest
