// Object-code operands and instruction records into instruction records.

#include "ReaderKit.h"

namespace readertest {
namespace {

class ConversionTest : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        // Inputs id 40 (register 3) and 41 (usage 31, index 1); constants
        // id 50 (register 7); outputs id 60 (register 2, usage 10) and 61
        // (usage 12); sampler id 70 (register 5).
        ctx->m_vType1Decls.PushBack(CgDeclRecord{3, {40, 0}, 0});
        ctx->m_vType1Decls.PushBack(CgDeclRecord{4, {41, 0}, 31u << 9 | 1u << 14});
        ctx->m_vConstDecls.PushBack(CgDeclRecord{7, {50, 0}, 0});
        ctx->m_vType6Decls.PushBack(CgDeclRecord{2, {60, 0}, 10u << 9});
        ctx->m_vType6Decls.PushBack(CgDeclRecord{0, {61, 0}, 12u << 9});
        ctx->m_vType10Decls.PushBack(CgDeclRecord{5, {70, 0}, 0});
    }
    uint32_t Src(const Operand& o, MBOOL* ok = nullptr) {
        uint32_t w[14] = {};
        o.Write(w);
        OperandWord out = 0;
        const MBOOL r = ConvertTokenSourceOperand(*ctx, w, &out);
        if (ok != nullptr) *ok = r;
        return r ? out : 0xDEAD;
    }
    uint32_t Dst(const Operand& o) {
        uint32_t w[14] = {};
        o.Write(w);
        OperandWord out = 0;
        return ConvertTokenDestOperand(*ctx, w, &out) ? out : 0xDEAD;
    }
    uint32_t Pred(const Operand& o) {
        uint32_t w[14] = {};
        o.Write(w);
        OperandWord out = 0;
        return ConvertTokenPredicateOperand(*ctx, w, &out) ? out : 0xDEAD;
    }
    uint32_t Index(const Operand& o) {
        uint32_t w[14] = {};
        o.Write(w);
        OperandWord out = 0;
        return ConvertTokenIndexOperand(*ctx, w, &out) ? out : 0xDEAD;
    }
};
constexpr uint32_t kRefused = 0xDEAD;

Operand Relative(Operand o, uint32_t offset, uint32_t relSize = 1, uint32_t indexKind = 7) {
    o.relative = true;
    o.offset = offset;
    o.relSize = relSize;
    o.indexKind = indexKind;
    return o;
}

TEST_F(ConversionTest, TemporariesTakeRangesInOrderOfFirstUse) {
    Operand t5 = Reg(0, 5, 0x1B);
    t5.size = 2;
    EXPECT_EQ(Src(t5), 0x001B0000u);
    ASSERT_NE(ctx->m_mTemporaries.Find(0), nullptr);
    EXPECT_EQ(ctx->m_mTemporaries.Find(0)->m_uiFirstIndex, 2u);
    EXPECT_EQ(ctx->m_mTemporaries.Find(5)->m_uiFirstIndex, 0u);
    EXPECT_EQ(ctx->m_mTemporaries.Find(5)->m_uiId, 5u);
    EXPECT_EQ(Src(Reg(31, 9)), 0x00E40004u);  // the next one: index 2
    // Element 1 of temporary 5 through a relative read.
    EXPECT_EQ(Src(Relative(Reg(0, 5), 1, 2)), 0x00E40002u);
    // A size that would carry the counter past the register range.
    Operand huge = Reg(0, 11);
    huge.size = 0x4000;
    EXPECT_EQ(Src(huge), kRefused);
    // A register number of 0x4000 after the offset.
    EXPECT_EQ(Src(Relative(Reg(0, 5), 0x4000)), kRefused);
    EXPECT_EQ(Src(Relative(Reg(0, 5), 0x3FFF)), 0x00E40000u | 0x7FFE);
}

// A program may declare thousands of constants: an operand names the first
// declaration of its id however many there are, also among declarations
// filed after earlier operands were converted, and an id none declares is
// refused.
TEST_F(ConversionTest, ConstantsFindTheFirstDeclarationOfTheirIdAmongMany) {
    // Records 1 to 40 (record 0 is id 50's): ids 100, 100, 101, 101, ...,
    // each declaration of two registers; the register is the record's index.
    const auto file = [&](uint32_t id) {
        const MUINT32 r = ctx->m_vConstDecls.Size();
        ASSERT_TRUE(ctx->m_vConstDecls.PushBack(CgDeclRecord{r, {id, 0}, 0}));
    };
    for (uint32_t i = 0; i < 40; ++i) file(100 + i / 2);
    const auto constant = [](uint32_t r) { return 0x20E40000u | 2 * r; };
    EXPECT_EQ(Src(Reg(2, 50, 0xE4)), constant(7));
    EXPECT_EQ(Src(Reg(2, 100, 0xE4)), constant(1));
    EXPECT_EQ(Src(Reg(2, 119, 0xE4)), constant(39));
    EXPECT_EQ(Src(Relative(Reg(2, 110, 0xE4), 1)), constant(22));
    EXPECT_EQ(Src(Reg(2, 120, 0xE4)), kRefused);
    // Filed after those lookups: a new id and a second declaration of id 100.
    file(120);
    file(100);
    EXPECT_EQ(Src(Reg(2, 120, 0xE4)), constant(41));
    EXPECT_EQ(Src(Reg(2, 100, 0xE4)), constant(1));
    EXPECT_EQ(Src(Reg(2, 121, 0xE4)), kRefused);
}

TEST_F(ConversionTest, RegisterKindsOfSourcesDestinationsAndPredicates) {
    struct Row {
        const char* what;
        int role;  // 0 source, 1 destination, 2 predicate
        Operand op;
        uint32_t expected;
    };
    const Row rows[] = {
        {"input", 0, Reg(1, 40, 0xE4), 0x10E40006},
        {"input as destination", 1, Reg(1, 40, 0xF), kRefused},
        {"misc input by usage 31", 0, Reg(17, 41, 0x00), 0x40000001},
        {"misc input by usage 31, relative", 0, Relative(Reg(17, 41), 0), kRefused},
        {"misc input", 0, Reg(17, 40, 0x00), 0x40000003},
        {"constant", 0, Reg(2, 50, 0x55), 0x2055000E},
        {"integer constant", 0, Reg(7, 50, 0x55), 0x2055000E},
        {"constant element 2", 0, Relative(Reg(2, 50, 0xE4), 2), 0x20E40012},
        {"constant as destination", 1, Reg(2, 50, 0xF), kRefused},
        {"boolean constant as predicate", 2, Reg(14, 50, 0x00), 0x2000000E},
        {"output", 0, Reg(6, 60, 0xE4), 0x00E4FFDC},
        {"output destination", 1, Reg(6, 60, 0x3), 0x0003FFDC},
        {"depth output", 1, Reg(6, 61, 0x1), 0x0001FFF8},
        {"depth output, relative", 1, Relative(Reg(6, 61, 0x1), 0), kRefused},
        {"output element past the outputs", 1, Relative(Reg(6, 60, 0xF), 14), kRefused},
        {"output element 15", 1, Relative(Reg(6, 60, 0xF), 13), 0x000FFFF6},
        {"sampler", 0, Reg(10, 70, 0xE4), 0x70E40005},
        {"label", 0, Reg(18, 9, 0x00), 0xE0000009},
        {"label, relative", 0, Relative(Reg(18, 9), 0), kRefused},
        {"predicate as source", 0, Reg(19, 0, 0xE4), kRefused},
        {"predicate destination", 1, Reg(19, 1, 0xF), 0x600F0002},
        {"predicate operand", 2, Reg(19, 0, 0x1B), 0x601B0000},
        {"relative predicate operand", 2, Relative(Reg(19, 0, 0x1B), 0), kRefused},
        {"address register as source", 0, Reg(3, 77, 0xE4), 0x00E40000},
        {"address register, relative", 0, Relative(Reg(3, 77), 0), kRefused},
        {"undeclared input", 0, Reg(1, 99), kRefused},
        {"unknown kind", 0, Reg(28, 1), kRefused},
        {"temporary predicate", 2, Reg(30, 8, 0xAA), 0x00AA0000},
    };
    for (const Row& r : rows) {
        ctx->m_mTemporaries.Clear();
        const uint32_t got = r.role == 0 ? Src(r.op) : r.role == 1 ? Dst(r.op) : Pred(r.op);
        EXPECT_EQ(got, r.expected) << r.what;
    }
    // Only a written output of usage 10 is marked.
    EXPECT_NE(ctx->m_vType6Decls[0].m_uiFields & 1u << 19, 0u);
    EXPECT_EQ(ctx->m_vType6Decls[1].m_uiFields & 1u << 19, 0u);
}

TEST_F(ConversionTest, IndexRegisters) {
    Operand loop = Relative(Reg(2, 50), 0, 1, 15);
    loop.indexComponent = 2;
    EXPECT_EQ(Index(loop), 0xA002FFFFu);
    Operand none = Relative(Reg(2, 50), 0, 1, 7);
    none.indexComponent = 1;
    EXPECT_EQ(Index(none), 0xF0010000u);
    Operand address = Relative(Reg(2, 50), 0, 3, 3);
    address.indexId = 12;
    address.indexComponent = 3;
    EXPECT_EQ(Index(address), 0x00030000u);
    EXPECT_EQ(ctx->m_mTemporaries.Find(0)->m_uiFirstIndex, 3u);  // the indexed operand's word 6
    Operand temp = Relative(Reg(2, 50), 0, 1, 0);
    EXPECT_EQ(Index(temp), kRefused);
}

TEST_F(ConversionTest, InstructionRecords) {
    Instr i = Op(0x2005, Reg(0, 3, 0x5), Reg(1, 40, 0x1B), Reg(2, 50, 0xE4));
    i.control = 0x42;
    i.destModifier = 0x21;  // saturate, scale 2
    i.srcModifier[0] = 0x1D;
    i.flags = 3;
    i.pred = Reg(19, 0, 0x55);
    i.predModifier = 0xD;
    std::vector<uint32_t> w = i.Words();
    CodeGenInstr rec;
    ASSERT_TRUE(ConvertTokenInstruction(*ctx, w.data(), w.data() + 91, rec));
    EXPECT_EQ(rec.m_uiModeWord, 1u);
    EXPECT_EQ(rec.m_uiPredicated, 1u);
    EXPECT_EQ(rec.m_uiOpcode, 0x2005u);
    EXPECT_EQ(rec.m_uiControl, 0x420000u);
    EXPECT_EQ(rec.m_auiDest[0], 0x02150000u);
    EXPECT_EQ(rec.m_auiSrc[0], 0x0D1B0006u | 0x10000000u);
    EXPECT_EQ(rec.m_auiSrc[1], 0x20E4000Eu);
    EXPECT_EQ(rec.m_auiSrc[2], kEmptyOperand);
    EXPECT_EQ(rec.m_uiPredicate, 0x6D550000u);
    EXPECT_EQ(rec.m_uiDestIndex0, kEmptyOperand);
    EXPECT_EQ(rec.m_uiRelative, 0u);

    // No destination: still converts the sources. A source indexed by "no
    // index register" does not set the flag; one indexed by the loop
    // counter does, with its reach copied.
    Instr j = Op(1, {}, Relative(Reg(2, 50), 1, 1, 7), Relative(Reg(2, 50), 0, 1, 15));
    j.src[1].first = 2;
    j.src[1].last = 9;
    w = j.Words();
    ASSERT_TRUE(ConvertTokenInstruction(*ctx, w.data(), w.data() + 91, rec));
    EXPECT_EQ(rec.m_auiDest[0], kEmptyOperand);
    EXPECT_EQ(rec.m_auiSrc[0], 0x20E40010u);
    EXPECT_EQ(rec.m_auiSrcIndex[0], kEmptyOperand);
    EXPECT_EQ(rec.m_auiSrcIndex[1], kLoopCounterOperand);
    EXPECT_EQ(rec.m_auiSrcReach[1][0], 2u);
    EXPECT_EQ(rec.m_auiSrcReach[1][1], 9u);
    EXPECT_EQ(rec.m_uiRelative, 1u);

    // A refused operand anywhere fails the conversion.
    Instr bad = Op(1, Reg(1, 40, 0xF), Reg(0, 1));
    w = bad.Words();
    EXPECT_FALSE(ConvertTokenInstruction(*ctx, w.data(), w.data() + 91, rec));
}

}  // namespace
}  // namespace readertest
