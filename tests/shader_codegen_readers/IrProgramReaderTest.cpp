// The intermediate-form reader: declarations, definitions, input
// descriptors, the loop look-ahead and the generic path.

#include <bit>

#include "ReaderKit.h"
#include "shader/ir/ShaderIr.h"

namespace readertest {
namespace {

// A program whose input descriptors the test gives.
class DescribedProgram : public ShaderIrProgram {
public:
    // GetMember gives out pointers into this vector, so it must not be resized while a read is
    // running.
    std::vector<IrInputRecord> inputs;
    MUINT32 GetMemberCount() const override { return static_cast<MUINT32>(inputs.size()); }
    // An index past the end gives null.
    IrInputRecord* GetMember(MUINT32 i) override { return i < inputs.size() ? &inputs[i] : nullptr; }
};

// A test appends instructions in program order with Add, Dcl and Def, then calls ReadIr and
// inspects ctx. The program outlasts a single read, so a test that wants different instructions
// for its next read deletes the old ones first.
class IrReaderTest : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        program = MNew<DescribedProgram>();
        ASSERT_NE(program, nullptr);
        // Kind 0 is read as a pixel shader, which is why even an empty program ends up with two
        // type 10 declarations.
        program->m_uiShaderKind = 0;
        program->m_uiIrVersion = 0x300;
    }
    // Undoes SetUp in reverse, so the program is gone before the base class takes down what it set
    // up.
    void TearDown() override {
        delete program;
        ReaderTest::TearDown();
    }
    // Inserting at the current count appends. The checks are EXPECT because ASSERT cannot be used
    // in a function that returns a value. The program keeps the instruction; callers only fill it
    // in.
    ShaderIrInstruction* Add(MUINT32 opcode) {
        ShaderIrInstruction* i = ShaderIrInstruction::Create();
        EXPECT_NE(i, nullptr);
        EXPECT_TRUE(program->InsertInstruction(i, program->m_uiCount));
        i->m_uiOpcode = opcode;
        return i;
    }
    ShaderIrInstruction* Dcl(MUINT32 type, MUINT32 reg, MUINT32 usage, MUINT32 index, MUINT32 declValue = 0,
                             MUINT32 mask = 0xF) {
        ShaderIrInstruction* i = Add(31);
        i->SetDeclaration(type, reg, usage, index, declValue, mask);
        return i;
    }
    // The four values are raw bits, so floats come in through Bits and negative integers through a
    // cast. The opcode is written last so that the requested one stands, whether it is 81 for
    // floats, 48 for integers or 47 for booleans.
    ShaderIrInstruction* Def(MUINT32 opcode, MUINT32 reg, MUINT32 x, MUINT32 y = 0, MUINT32 z = 0, MUINT32 w = 0) {
        ShaderIrInstruction* i = Add(81);
        i->SetDefinition(reg, x, y, z, w);
        i->m_uiOpcode = opcode;
        return i;
    }
    MBOOL ReadIr(const void* vectors = nullptr, const void* scalars = nullptr) {
        return ctx->ReadIrProgram(program, &keys, vectors, scalars);
    }
    DescribedProgram* program = nullptr;
};

TEST_F(IrReaderTest, EmptyProgramGetsItsDefaults) {
    // Sixteen vectors of four words and sixteen single words, which yield one record per register.
    uint32_t vectors[64] = {}, scalars[16] = {};
    ASSERT_TRUE(ReadIr(vectors, scalars));
    EXPECT_EQ(ctx->m_vVectorConsts.Size(), 16u);
    EXPECT_EQ(ctx->m_vScalarConsts.Size(), 16u);
    EXPECT_EQ(ctx->m_vType10Decls.Size(), 2u);  // the pixel start-up samplers
    EXPECT_EQ(ctx->m_uiVersion, 0x300u);
    EXPECT_FALSE(ctx->ReadIrProgram(nullptr, &keys, nullptr, nullptr));
}

TEST_F(IrReaderTest, Declarations) {
    keys.m_uiFlags = 0x8;
    Dcl(1, 4, 10, 1);       // input with usage 10, index 1: a second entry {11, ..., index 3}
    Dcl(1, 5, 10, 2);       // index 2: one entry
    Dcl(6, 2, 3, 0, 0, 3);  // output
    Dcl(10, 1, 0, 0, 0);    // sampler of type 0: stored as 4, usage 13
    Dcl(10, 2, 0, 0, 3);
    Dcl(17, 1, 0, 0);  // miscellaneous 0 and 1 file nothing
    Dcl(3, 1, 0, 0);   // other types: nothing
    ASSERT_TRUE(ReadIr());
    // The two input declarations make three entries, and the additional one is filed directly
    // after the declaration that caused it.
    ASSERT_EQ(ctx->m_vType1Decls.Size(), 3u);
    EXPECT_EQ(ctx->m_vType1Decls[0].m_uiRegister, 4u);
    EXPECT_EQ(ctx->m_vType1Decls[0].m_uiFields, 0xFu << 2 | 10u << 9 | 1u << 14);
    EXPECT_EQ(ctx->m_vType1Decls[1].m_uiRegister, 11u);
    EXPECT_EQ(ctx->m_vType1Decls[1].m_uiFields, 0xFu << 2 | 10u << 9 | 3u << 14);
    EXPECT_EQ(ctx->m_vType1Decls[2].m_uiRegister, 5u);
    ASSERT_EQ(ctx->m_vType6Decls.Size(), 1u);
    EXPECT_EQ(ctx->m_vType6Decls[0].m_uiFields, 3u << 2 | 3u << 9);
    // The two start-up samplers come first, so the declared ones are at 2 and 3.
    ASSERT_EQ(ctx->m_vType10Decls.Size(), 4u);
    // Mask 0xF, type 4 and usage 13 make 0x3C | 0x100 | 0x1A00 = 0x1B3C.
    EXPECT_EQ(ctx->m_vType10Decls[2].m_uiFields, 0xFu << 2 | 4u << 6 | 13u << 9);
    EXPECT_EQ(ctx->m_vType10Decls[3].m_uiFields, 0xFu << 2 | 3u << 6 | 13u << 9);
    // A miscellaneous register above 1 fails the read.
    Fresh();
    Dcl(17, 2, 0, 0);
    EXPECT_FALSE(ReadIr());
}

TEST_F(IrReaderTest, Definitions) {
    Def(81, 3, 0x7F800000, 0xFF800000, Bits(2.0f), 0x7FC00000);
    Def(81, 3, 0x7F800000, Bits(1.0f), Bits(2.0f), 0);  // the same register: values replaced
    Def(48, 2, 5, static_cast<MUINT32>(-1), 1, 0);      // DEFI of a register the defaults cover
    Def(47, 4, 7);                                      // DEFB: true
    Def(47, 4, 0);                                      // again: false
    uint32_t vectors[64], scalars[16];
    for (uint32_t i = 0; i < 64; ++i) vectors[i] = 100 + i;
    for (uint32_t i = 0; i < 16; ++i) scalars[i] = 1;
    ASSERT_TRUE(ReadIr(vectors, scalars));
    ASSERT_EQ(ctx->m_vConstants.Size(), 1u);
    // Plus infinity is stored as the largest finite float. Both definitions of register 3 begin
    // with it, so it is the 1.0 in the next value, minus infinity in the first definition, that
    // shows the later one has won.
    EXPECT_EQ(ctx->m_vConstants[0].m_auiValues[0], 0x7F7FFFFFu);
    EXPECT_EQ(ctx->m_vConstants[0].m_auiValues[1], Bits(1.0f));
    // Sixteen and not seventeen: register 2 comes from the program, so the caller's values fill
    // only the other fifteen.
    ASSERT_EQ(ctx->m_vVectorConsts.Size(), 16u);
    EXPECT_EQ(ctx->m_vVectorConsts[0].m_uiRegister, 2u);  // the program's, first
    EXPECT_EQ(ctx->m_vVectorConsts[0].m_aiValues[1], -1);
    EXPECT_EQ(ctx->m_vVectorConsts[0].m_uiSupplied, 0u);
    EXPECT_EQ(ctx->FindVectorConst(2), &ctx->m_vVectorConsts[0]);
    EXPECT_EQ(ctx->m_uiDefinedVectorConsts, 1u);
    ASSERT_EQ(ctx->m_vScalarConsts.Size(), 16u);
    EXPECT_EQ(ctx->m_vScalarConsts[0].m_uiRegister, 4u);
    // Only the second DEFB can give 0 here, because the first set true and the caller's array
    // holds 1 for every scalar.
    EXPECT_EQ(ctx->m_vScalarConsts[0].m_uiValue, 0u);
    // Still 1 after two DEFBs, since the second replaced the record of the first.
    EXPECT_EQ(ctx->m_uiDefinedScalarConsts, 1u);
}

TEST_F(IrReaderTest, InputDescriptorsFillTheDeclarationTable) {
    keys.m_uiFlags = 0x4;  // bit 2 on, bit 3 off
    IrInputRecord r;
    r.ucField = 0x9B;  // bits 0-3 0xB, 4-5 1, 6-7 2
    r.ucMasks = 0x7C;  // bits 0-3 0xC, 4-5 3, 6-7 1
    r.ucFlags = 0x7;
    program->inputs.assign(12, IrInputRecord{});
    program->inputs[3] = r;
    // Fills the upper half beforehand to show that the reader merges into the low 16 bits of this
    // word and leaves the rest.
    ctx->m_auiDeclTable[3][1] = 0x55550000;
    ctx->m_auiDeclTable[20][0] = 0x1234;
    ASSERT_TRUE(ReadIr());
    // All three flags are set in the descriptor, but only two get through. The shared part is
    // 0x330B, which makes the two words 0x3F1B and 0x5555372B.
    const uint32_t common = 0xB | 0xCu << 6 | 1u << 12 | 1u << 13;  // bit 14 needs option bit 3
    EXPECT_EQ(ctx->m_auiDeclTable[3][0], common | 1u << 4 | 3u << 10);
    EXPECT_EQ(ctx->m_auiDeclTable[3][1], 0x55550000u | common | 2u << 4 | 1u << 10);
    EXPECT_EQ(ctx->m_auiDeclTable[20][0], 0x1234u);  // beyond the 12 descriptors
}

TEST_F(IrReaderTest, LoopLookAhead) {
    struct Row {
        const char* what;
        std::vector<MUINT32> ops;
        MUINT32 flag;
    };
    // 27 and 29 open and close a loop, 38 and 39 a rep, and 44, 45 and 96 are breaks. Only a break
    // at the level of the starting loop counts: in {27, 38, 44, 39, 29} the 44 belongs to the
    // inner rep and the answer is 0, while in {27, 38, 39, 96, 29} the rep is closed before the 96
    // and the answer is 1. In {38, 1, 39, 44} the break lies behind the end.
    const Row rows[] = {
        {"break in the body", {27, 1, 44, 29}, 1},          {"conditional break in the body", {27, 1, 45, 29}, 1},
        {"break in a nested rep", {27, 38, 44, 39, 29}, 0}, {"break after the nested rep", {27, 38, 39, 96, 29}, 1},
        {"ret before the end", {27, 28, 44, 29}, 0},        {"no break", {38, 1, 39, 44}, 0},
        {"loop running off the end", {27, 1}, 0},
    };
    for (const Row& r : rows) {
        // Each row needs an empty program, as the look-ahead starts at index 0 and would otherwise
        // find the previous row's loop.
        program->DeleteInstructions();
        for (MUINT32 op : r.ops) Add(op);
        EXPECT_EQ(IrFindLoopBreak(*program, 0), r.flag) << r.what;
    }
    // A start index beyond the last instruction finds no break.
    EXPECT_EQ(IrFindLoopBreak(*program, 99), 0u);
}

TEST_F(IrReaderTest, GenericPath) {
    // An opcode above 96 writing the depth output is counted and builds
    // nothing; after RET there is no block for an instruction.
    ShaderIrInstruction* high = Add(0x7F);
    high->m_pDest->SetRegister(kIrRegDepthOut, 0);
    high->m_pDest->m_uiWord2 = 0xF;
    ASSERT_TRUE(ReadIr());
    EXPECT_EQ(ctx->m_iDepthWriteCount, 1);
    Fresh();
    program->DeleteInstructions();
    Add(28);
    Add(1);
    EXPECT_FALSE(ReadIr());
    // RET then END with nothing open is a well-formed end.
    Fresh();
    program->DeleteInstructions();
    Add(1)->m_pDest->m_uiWord2 = 0x1;
    Add(28);
    Add(0xFFFF);
    EXPECT_TRUE(ReadIr());
    // A flow builder's refusal fails the read: ENDIF with no IF.
    Fresh();
    program->DeleteInstructions();
    Add(43);
    EXPECT_FALSE(ReadIr());
}

}  // namespace
}  // namespace readertest

namespace readertest {
namespace {

using shaderunit::Machine;
using shaderunit::Vec4;

// Goes one step further than the reads above: the blocks the reader builds are executed on the
// machine m and the resulting registers compared, so wrong operands or a wrongly nested loop show
// up as wrong numbers.
class IrReaderRunTest : public OnMachine<IrReaderTest> {
protected:
    static void SetDest(ShaderIrOperand* o, MUINT32 type, MUINT32 reg, MUINT32 mask = 0xF) {
        // Assigns the whole word, so it comes before SetRegister, whose changes it could otherwise
        // wipe out.
        o->m_uiWord1 = ShaderIrOperand::DestFlag::Set(0, 1);
        o->SetRegister(type, reg);
        o->m_uiWord2 = mask;
    }
    // A swizzle has two bits per component, lowest first, so 0xE4 selects x, y, z, w unchanged. It
    // sits from bit 4 of word 3, where it reads 0xE40.
    static void SetSource(ShaderIrOperand* o, MUINT32 type, MUINT32 reg, MUINT32 swizzle = 0xE4) {
        o->m_uiWord1 = 0;
        o->SetRegister(type, reg);
        o->m_uiWord3 = swizzle << 4;
    }
    // Writes all four components of temporary d. k is both the next source slot and, after the
    // loop, the source count, so the list must fit the instruction's source array.
    ShaderIrInstruction* Arith(MUINT32 opcode, MUINT32 d, std::initializer_list<std::pair<MUINT32, MUINT32>> srcs) {
        ShaderIrInstruction* i = Add(opcode);
        SetDest(i->m_pDest, kIrRegTemp, d);
        MUINT32 k = 0;
        for (const auto& s : srcs) SetSource(i->m_apSource[k++], s.first, s.second);
        i->m_uiSourceCount = k;
        i->m_uiDestCount = 1;
        return i;
    }
};

TEST_F(IrReaderRunTest, DefinitionsArithmeticAndARepeatRun) {
    // def c0, 1, 2, 3, 4; defi i0, 3, 0, 0, 0
    // mov r0, c0; rep i0: add r1, r1, r0; endrep; mul r2, r1, c0
    Def(81, 0, Bits(1), Bits(2), Bits(3), Bits(4));
    Def(48, 0, 3);
    Arith(1, 0, {{kIrRegConst, 0}});
    // Clears r1 before the loop adds to it. c1 is defined only after this move, which works
    // because the constants reach the machine once the whole program has been read.
    Arith(1, 1, {{kIrRegConst, 1}});
    Def(81, 1, 0, 0, 0, 0);
    SetSource(Add(38)->m_apSource[0], kIrRegConstInt, 0);
    Arith(2, 1, {{kIrRegTemp, 1}, {kIrRegTemp, 0}});
    Add(39);
    Arith(5, 2, {{kIrRegTemp, 1}, {kIrRegConst, 0}});
    ASSERT_TRUE(ReadIr());
    EXPECT_EQ(ctx->m_uiLoopFlag, 0u);  // the repeat holds no break
    // The records keep constants as raw bits, while the machine takes floats; bit_cast changes the
    // type without converting the value.
    for (const CgConstRecord& c : ctx->m_vConstants)
        m->Set(kKindConstant, c.m_uiRegister,
               Vec4{{std::bit_cast<float>(c.m_auiValues[0]), std::bit_cast<float>(c.m_auiValues[1]),
                     std::bit_cast<float>(c.m_auiValues[2]), std::bit_cast<float>(c.m_auiValues[3])}});
    const CodeGenBlock* main = ctx->m_functions.Find(0);
    ASSERT_NE(main, nullptr);
    m->RunTree(main);
    ASSERT_TRUE(m->errors.empty()) << m->Errors();
    const Vec4 r2 = m->Get(kKindGeneral, 2);
    // r0 is (1, 2, 3, 4), three rounds of adding make r1 (3, 6, 9, 12), and multiplying by c0
    // gives (3, 12, 27, 48). These are small whole numbers, so the exact float comparison holds.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(r2.v[c], 3.0f * (c + 1) * (c + 1)) << c;
}

}  // namespace
}  // namespace readertest
