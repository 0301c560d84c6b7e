// The object-code token-stream reader: declarations, constants, records
// handed to their builders, the block structure and malformed streams.

#include "ReaderKit.h"

namespace readertest {
namespace {

using shaderunit::Machine;
using shaderunit::Vec4;

constexpr uint32_t kVertex = 0xFFFC0100, kPixel = 0xFFFD0100;

TEST_F(ReaderTest, VersionTokenAndEmptyProgram) {
    struct Row {
        uint32_t version;
        bool ok;
        int kind;
    };
    for (const Row r :
         {Row{kVertex, true, 1}, Row{0xFFFD0205, true, 0}, Row{0xFFFE0100, false, 0}, Row{0x00000100, false, 0}}) {
        Fresh();
        EXPECT_EQ(Read(Stream(r.version)) != 0, r.ok) << std::hex << r.version;
        EXPECT_EQ(ctx->m_uiVersion, 0x300u);
        EXPECT_EQ(ctx->m_uiObjectCodeVersion, r.version & 0xFFFF);
        if (r.ok) {
            EXPECT_EQ(ctx->m_iProgramKind, r.kind);
        }
    }
    // Word count 1 with both defaults: 16 supplied vector and boolean
    // constants; the start-up declarations of a vertex program.
    Fresh();
    uint32_t vectors[64], scalars[16];
    for (uint32_t i = 0; i < 64; ++i) vectors[i] = i;
    for (uint32_t i = 0; i < 16; ++i) scalars[i] = i & 1;
    ASSERT_TRUE(Read(Stream(kVertex), vectors, scalars));
    ASSERT_EQ(ctx->m_vVectorConsts.Size(), 16u);
    ASSERT_EQ(ctx->m_vScalarConsts.Size(), 16u);
    EXPECT_EQ(ctx->m_vVectorConsts[5].m_uiRegister, 5u);
    EXPECT_EQ(ctx->m_vVectorConsts[5].m_aiValues[2], 22);
    EXPECT_EQ(ctx->m_vVectorConsts[5].m_uiSupplied, 1u);
    EXPECT_EQ(ctx->m_vScalarConsts[3].m_uiValue, 1u);
    ASSERT_EQ(ctx->m_vType10Decls.Size(), 1u);
    EXPECT_EQ(ctx->m_vType10Decls[0].m_uiRegister, 16u);
    EXPECT_EQ(ctx->m_vType10Decls[0].m_uiFields, 0xFu << 2 | 1u << 6 | 13u << 9);
    EXPECT_EQ(ctx->BlockDepth(), 1u);  // the main program, never ended
    EXPECT_EQ(ctx->CurrentBlock(), ctx->m_functions.Find(0));
    EXPECT_EQ(ctx->GetOption(CodeGenContext::kOptionRetry), 1u);
    // A null stream changes nothing.
    Fresh();
    EXPECT_FALSE(ctx->ReadTokenStream(3, nullptr, &settings, &keys, nullptr, nullptr));
    EXPECT_EQ(ctx->m_uiVersion, 0u);
}

TEST_F(ReaderTest, Declarations) {
    // A record of count 0 files nothing; the constant behind it is read.
    Stream s(kVertex);
    s.Decl(0x8008, 7, DeclWord(0xF, 0, 0, 0), 0).Constant(3, 2, Bits(1.5f)).Word(0xFFFF);
    ASSERT_TRUE(Read(s));
    EXPECT_EQ(ctx->m_vType1Decls.Size(), 0u);
    ASSERT_EQ(ctx->m_vConstants.Size(), 1u);
    EXPECT_EQ(ctx->m_vConstants[0].m_auiValues[0], Bits(1.5f));

    // Entries of a record: consecutive register numbers and usage indices,
    // the fields packed into word 3.
    Fresh();
    Stream t(kVertex);
    t.Decl(0x8009, 9, DeclWord(0x7, 5, 3, 30, 2), 3).Word(0xFFFF);
    ASSERT_TRUE(Read(t));
    ASSERT_EQ(ctx->m_vType6Decls.Size(), 3u);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(ctx->m_vType6Decls[k].m_uiRegister, k);
        EXPECT_EQ(ctx->m_vType6Decls[k].m_auiReaderWords[0], 9u);
        EXPECT_EQ(ctx->m_vType6Decls[k].m_uiFields, 2u | 7u << 2 | 5u << 6 | 3u << 9 | ((30 + k) & 31) << 14);
    }

    // Sampler types: 8 and 9 become 4, others their low three bits, 0 is 4;
    // sampler numbers count every entry of the read.
    Fresh();
    Stream u(kPixel);
    u.Decl(29, 1, DeclWord(0xF, 9, 31, 0), 1)
        .Decl(29, 2, DeclWord(0xF, 0xB, 31, 0), 2)
        .Decl(29, 3, DeclWord(0xF, 0, 31, 0), 1);
    u.Word(0xFFFF);
    ASSERT_TRUE(Read(u));
    ASSERT_EQ(ctx->m_vType10Decls.Size(), 2u + 4u);  // the start-up samplers 31 and 28 first
    const uint32_t types[4] = {4, 3, 3, 4};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(ctx->m_vType10Decls[2 + k].m_uiRegister, k);
        EXPECT_EQ((ctx->m_vType10Decls[2 + k].m_uiFields >> 6) & 7, types[k]) << k;
    }
}

TEST_F(ReaderTest, PixelInputsWriteTheDeclarationTable) {
    keys.m_uiFlags = 0x14;  // option bits 2 and 4
    settings.uiUseUsage10Mask = 1;
    settings.ulInputMask = 0x6ull << 12;  // usage index 3 of usage 5: mask 0b0110
    ctx->m_auiDeclTable[5][0] = 0xABCD0000;
    Stream s(kPixel);
    s.Decl(0x8008, 7, DeclWord(0x3, 0, 10, 0), 1)     // register 0, and a second entry with index 2
        .Decl(0x8008, 8, DeclWord(0x5, 0, 10, 2), 1)  // register 2, no second entry
        .Decl(0x8008, 9, DeclWord(0xF, 0, 5, 3), 1)   // register 3
        .Word(0xFFFF);
    ASSERT_TRUE(Read(s));
    ASSERT_EQ(ctx->m_vType1Decls.Size(), 4u);
    EXPECT_EQ(ctx->m_vType1Decls[1].m_uiRegister, 1u);
    EXPECT_EQ((ctx->m_vType1Decls[1].m_uiFields >> 14) & 31, 2u);
    EXPECT_EQ((ctx->m_vType1Decls[2].m_uiFields >> 14) & 31, 2u);
    EXPECT_EQ(ctx->m_vType1Decls[2].m_uiRegister, 2u);
    const uint32_t usage10 = 8 | 1u << 13 | 1u << 14;
    EXPECT_EQ(ctx->m_auiDeclTable[0][0], usage10 | 0x3u << 6);
    EXPECT_EQ(ctx->m_auiDeclTable[0][1], usage10 | 0x3u << 6);
    EXPECT_EQ(ctx->m_auiDeclTable[1][0], 8u);  // the second entry is not looked at
    EXPECT_EQ(ctx->m_auiDeclTable[2][0], usage10 | 0x5u << 6);
    EXPECT_EQ(ctx->m_auiDeclTable[3][0], 8u | 0x2u << 10);  // mask bits 0-1 of 0b0110
    EXPECT_EQ(ctx->m_auiDeclTable[3][1], 8u | 0x1u << 10);  // mask bits 2-3
    EXPECT_EQ(ctx->m_auiDeclTable[5][0], 0xABCD0008u);      // the high half is not the reader's
    // A vertex program's inputs leave the table alone.
    Fresh();
    ctx->m_auiDeclTable[0][0] = 0x3F;
    Stream v(kVertex);
    v.Decl(0x8008, 7, DeclWord(0x3, 0, 10, 0), 1).Word(0xFFFF);
    ASSERT_TRUE(Read(v));
    EXPECT_EQ(ctx->m_auiDeclTable[0][0], 8u);
    EXPECT_EQ(ctx->m_vType1Decls.Size(), 1u);
}

TEST_F(ReaderTest, DeclarationLimits) {
    struct Row {
        const char* what;
        uint32_t version, tag, first, second;
        bool ok;
    };
    const Row rows[] = {
        {"16 outputs", kVertex, 0x8009, 10, 6, true},
        {"17 outputs", kVertex, 0x8009, 10, 7, false},
        {"32 inputs", kVertex, 0x8008, 30, 2, true},
        {"33 inputs", kVertex, 0x8008, 30, 3, false},
        {"pixel input register 32", kPixel, 0x8008, 31, 2, false},
        {"31744 constants", kVertex, 0x800A, 31000, 744, true},
        {"31745 constants", kVertex, 0x800A, 31000, 745, false},
    };
    for (const Row& r : rows) {
        Fresh();
        Stream s(r.version);
        s.Decl(r.tag, 1, DeclWord(0xF, 0, 0, 0), r.first).Decl(r.tag, 2, DeclWord(0xF, 0, 0, 0), r.second).Word(0xFFFF);
        EXPECT_EQ(Read(s) != 0, r.ok) << r.what;
    }
}

TEST_F(ReaderTest, ConstantRecords) {
    Stream s(kVertex);
    s.Constant(4, 2, 0x7F800000, 0xFF800000, 0x7FC00000, Bits(-2.5f))
        .Constant(5, 7, 0xFFFFFFFF, 7, 0x80000000, 0)
        .Constant(6, 14, 1)
        .Constant(5, 2, Bits(9.0f))  // the same id again: values overwritten
        .Word(0xFFFF);
    ASSERT_TRUE(Read(s));
    ASSERT_EQ(ctx->m_vConstants.Size(), 3u);
    const CgConstRecord& a = ctx->m_vConstants[0];
    EXPECT_EQ(a.m_uiRegister, 4u);
    EXPECT_EQ(a.m_uiReaderWord, 4u);
    EXPECT_EQ(a.m_auiValues[0], 0x7F7FFFFFu);
    EXPECT_EQ(a.m_auiValues[1], 0xFF7FFFFFu);
    EXPECT_EQ(a.m_auiValues[2], 0x7FC00000u);
    EXPECT_EQ(a.m_auiValues[3], Bits(-2.5f));
    EXPECT_EQ(ctx->m_vConstants[1].m_auiValues[0], Bits(9.0f));
    EXPECT_EQ(ctx->m_vConstants[1].m_auiValues[1], 0u);
    EXPECT_EQ(ctx->m_vConstants[2].m_auiValues[0], Bits(1.0f));
    Fresh();
    Stream i(kVertex);
    i.Constant(5, 7, 0xFFFFFFFF, 7, 0x80000000, 0).Word(0xFFFF);
    ASSERT_TRUE(Read(i));
    EXPECT_EQ(ctx->m_vConstants[0].m_auiValues[0], Bits(-1.0f));
    EXPECT_EQ(ctx->m_vConstants[0].m_auiValues[2], Bits(-2147483648.0f));
    // Another value type fails the read.
    Fresh();
    Stream bad(kVertex);
    bad.Constant(5, 3, 0).Word(0xFFFF);
    EXPECT_FALSE(Read(bad));
}

TEST_F(ReaderTest, BoundConstantDeclarationsRenumberTheirConstants) {
    Stream s(kVertex);
    s.Constant(20, 2, 0).Constant(21, 2, 0).Constant(22, 2, 0).Constant(23, 2, 0);
    s.Decl(0x800A, 99, DeclWord(0xF, 0, 30, 0), 1);                     // register 0, not bound
    s.Decl(0x800A, 21, DeclWord(0xF, 0, 30, 0, 0, 1), 2).Word(0xFFFF);  // registers 1 and 2, bound
    ASSERT_TRUE(Read(s));
    EXPECT_EQ(ctx->m_vConstants[0].m_uiRegister, 20u);
    EXPECT_EQ(ctx->m_vConstants[1].m_uiRegister, 1u);
    EXPECT_EQ(ctx->m_vConstants[2].m_uiRegister, 2u);
    EXPECT_EQ(ctx->m_vConstants[3].m_uiRegister, 23u);
}

TEST_F(ReaderTest, MalformedStreamsFail) {
    const Instr mov = Op(1, Reg(0, 1, 0xF), Reg(0, 1));
    struct Row {
        const char* what;
        Stream s;
        bool ok;
    };
    std::vector<Row> rows;
    rows.push_back({"declaration with its end", Stream(kVertex).Decl(0x8008, 1, 0, 1).Word(0xFFFF), true});
    rows.push_back({"declaration as the last words", Stream(kVertex).Decl(0x8008, 1, 0, 1), false});
    rows.push_back({"constant with its end", Stream(kVertex).Constant(1, 2, 0).Word(0xFFFF), true});
    rows.push_back({"constant as the last words", Stream(kVertex).Constant(1, 2, 0), false});
    rows.push_back({"program with its end", Stream(kVertex).Begin().Add(mov).End().Word(0xFFFF), true});
    // A record must be followed by a word of the stream: the end tag.
    rows.push_back({"program stopping without its end tag", Stream(kVertex).Begin().Add(mov).End(), false});
    rows.push_back({"instruction as the last words", Stream(kVertex).Begin().Add(mov), false});
    rows.push_back({"refused tag", Stream(kVertex).Word(0xFFFE).Word(0xFFFF), false});
    rows.push_back({"words behind the end tag", Stream(kVertex).Word(0xFFFF).Word(0xFFFE), true});
    rows.push_back({"instruction straight into the main program", Stream(kVertex).Add(mov).Word(0xFFFF), true});
    rows.push_back({"group end closing the main program", Stream(kVertex).Add(Op(26)).Word(0xFFFF), false});
    rows.push_back({"block end without a block", Stream(kVertex).Add(Op(0x8007)).Word(0xFFFF), false});
    rows.push_back(
        {"block end closing a group", Stream(kVertex).Add(Op(28, {}, Reg(18, 0))).Add(Op(0x8007)).Word(0xFFFF), false});
    rows.push_back(
        {"instruction after the main program's end", Stream(kVertex).Begin().End().Add(mov).Word(0xFFFF), false});
    rows.push_back({"function left open", Stream(kVertex).Begin().Add(mov).Word(0xFFFF), false});
    rows.push_back({"loop left open", Stream(kVertex).Begin().Add(Op(35)).End().Word(0xFFFF), false});
    rows.push_back(
        {"unconvertible operand", Stream(kVertex).Begin().Add(Op(1, Reg(1, 5, 0xF))).End().Word(0xFFFF), false});
    rows.push_back({"unconvertible operand of an unknown opcode",
                    Stream(kVertex).Begin().Add(Op(0x103, {}, Reg(2, 5))).End().Word(0xFFFF), false});
    for (Row& r : rows) {
        Fresh();
        EXPECT_EQ(Read(r.s) != 0, r.ok) << r.what;
    }
}

TEST(TokenFindConstructBreak, LookAheadAtTheConstructsLevel) {
    auto record = [](std::vector<uint32_t>& w, uint32_t opcode, uint32_t kind = 0) {
        std::vector<uint32_t> r(93, 0);
        r[0] = opcode | kind << 16;
        w.insert(w.end(), r.begin(), r.end());
    };
    struct Row {
        const char* what;
        std::vector<uint32_t> body;
        uint32_t kind;
        bool ok;
        uint32_t flag;
    };
    std::vector<Row> rows;
    {
        std::vector<uint32_t> w;
        record(w, 1);
        record(w, 41, 0xFF);
        record(w, 26);
        w.push_back(0xFFFF);
        rows.push_back({"break at the group's level", w, 0xFF, true, 1});
        rows.push_back({"break of another kind", w, 0xFE, true, 0});
    }
    {
        std::vector<uint32_t> w;
        record(w, 28);
        record(w, 41, 0xFF);
        record(w, 26);
        record(w, 26);
        record(w, 41, 0xFF);  // behind the construct's end
        w.push_back(0xFFFF);
        rows.push_back({"break of a nested group", w, 0xFF, true, 0});
    }
    {
        // A return from inside a loop, a continue from inside a loop of the
        // plain block's body: both leave the construct scanned for.
        for (uint32_t kind : {0xFFu, 0xFEu}) {
            std::vector<uint32_t> w;
            record(w, 35);
            record(w, 37);
            record(w, 41, kind);
            record(w, 40);
            record(w, 36);
            record(w, kind == 0xFF ? 26 : 0x8007);
            w.push_back(0xFFFF);
            rows.push_back({kind == 0xFF ? "return inside a loop" : "continue inside a loop", w, kind, true, 1});
        }
        std::vector<uint32_t> w;
        record(w, 0x8006);
        record(w, 41, 0xFE);
        record(w, 0x8007);
        record(w, 0x8007);
        w.push_back(0xFFFF);
        rows.push_back({"continue of a nested plain block", w, 0xFE, true, 0});
    }
    {
        std::vector<uint32_t> w;
        record(w, 1);
        w.push_back(0xFFFE);
        rows.push_back({"refused tag", w, 0xFF, false, 0});
    }
    {
        std::vector<uint32_t> w;
        record(w, 1);
        record(w, 1);
        w.resize(w.size() - 1);
        rows.push_back({"truncated record", w, 0xFF, false, 0});
    }
    {
        std::vector<uint32_t> w;
        record(w, 1);
        w.push_back(0xFFFF);
        rows.push_back({"end tag before the construct's end", w, 0xFF, false, 0});
    }
    rows.push_back({"nothing to scan", {}, 0xFF, true, 0});
    for (const Row& r : rows) {
        MUINT32 flag = 7;
        EXPECT_EQ(TokenFindConstructBreak(r.body.data(), static_cast<MUINT32>(r.body.size()), 0, r.kind, &flag) != 0,
                  r.ok)
            << r.what;
        EXPECT_EQ(flag, r.flag) << r.what;
    }
}

// Streams read into the tree and run on the shader-unit model.
class ReaderRunTest : public OnMachine<ReaderTest> {
protected:
    void Run() {
        const CodeGenBlock* main = ctx->m_functions.Find(0);
        ASSERT_NE(main, nullptr);
        m->RunTree(main);
        ASSERT_TRUE(m->errors.empty()) << m->Errors();
    }
};

TEST_F(ReaderRunTest, Dp2ReadsItsOwnAddend) {
    // dp2 r1.x, r0, c0 (+ whatever the stream had in source 2): source 2
    // is replaced by 0.
    Stream s(kPixel);
    s.Decl(0x800A, 50, DeclWord(0xF, 0, 30, 0), 1);
    s.Begin();
    Instr dp2 = Op(0x8004, Reg(0, 2, 0x1), Reg(0, 1), Reg(2, 50), Reg(2, 50));
    s.Add(dp2).End().Word(0xFFFF);
    // The destination r2 is met first (index 0), then r1 (index 1).
    m->Set(kKindGeneral, 1, Vec4{{2, 3, 100, 100}});
    m->Set(kKindConstant, 0, Vec4{{5, 7, 100, 100}});
    ASSERT_TRUE(Read(s));
    Run();
    EXPECT_EQ(m->Lane(kKindGeneral, 0, 0), 2.0f * 5 + 3.0f * 7);
}

TEST_F(ReaderRunTest, UnknownOpcodesBuildNothing) {
    Stream s(kPixel);
    s.Begin().Add(Op(0x103, Reg(0, 1, 0xF), Reg(0, 1))).End().Word(0xFFFF);
    ASSERT_TRUE(Read(s));
    const CodeGenBlock* main = ctx->m_functions.Find(0);
    ASSERT_NE(main, nullptr);
    // The start-up nodes and the function's own label and end; nothing of
    // the dropped record.
    for (const Machine::Event& e : m->Events())
        if (e.form < kTraceFlowNodes) {
            EXPECT_NE(e.rec.Opcode(), 0x103u);
        }
}

TEST_F(ReaderRunTest, VertexOutputsOfUsage10AreSaturated) {
    // mov o0, c0 with o0 of usage 10 and o1 of usage 0: only o0 saturates.
    Stream s(kVertex);
    s.Decl(0x800A, 50, DeclWord(0xF, 0, 30, 0), 1);
    s.Decl(0x8009, 60, DeclWord(0xF, 0, 10, 0), 1).Decl(0x8009, 61, DeclWord(0xF, 0, 0, 0), 1);
    s.Begin().Add(Op(1, Reg(6, 60, 0xF), Reg(2, 50))).Add(Op(1, Reg(6, 61, 0xF), Reg(2, 50))).End().Word(0xFFFF);
    m->Set(kKindConstant, 0, Vec4{{2, -1, 0.5f, 1}});
    ASSERT_TRUE(Read(s));
    Run();
    const Vec4 o0 = m->Get(kKindGeneral, kOutputBase / 2), o1 = m->Get(kKindGeneral, kOutputBase / 2 + 1);
    EXPECT_EQ(o0.v[0], 1.0f);
    EXPECT_EQ(o0.v[1], 0.0f);
    EXPECT_EQ(o0.v[2], 0.5f);
    EXPECT_EQ(o1.v[0], 2.0f);
    EXPECT_EQ(o1.v[1], -1.0f);
}

TEST_F(ReaderRunTest, RelativeSourceThroughTheStream) {
    // mov r9, r0[a0.x] over an array of three: the element the address
    // temporary names.
    Stream s(kPixel);
    s.Decl(0x800A, 50, DeclWord(0xF, 0, 30, 0), 1);
    Operand arr = Reg(0, 1);
    arr.relative = true;
    arr.relSize = 3;
    arr.indexKind = 3;
    arr.indexId = 2;
    arr.first = 0;
    arr.last = 2;
    Operand a = Reg(0, 2, 0xF);
    s.Begin().Add(Op(1, a, Reg(2, 50))).Add(Op(1, Reg(0, 9, 0xF), arr)).End().Word(0xFFFF);
    // Temporaries in order of first use: a at index 0, r9 at 1, the
    // array at 2 to 4.
    for (uint32_t e = 0; e < 3; ++e) m->Set(kKindGeneral, 2 + e, Vec4{{1.0f + e, 0, 0, 0}});
    m->Set(kKindConstant, 0, Vec4{{2, 0, 0, 0}});
    ASSERT_TRUE(Read(s));
    // The expanded source leaves no index word: the flag is not kept.
    EXPECT_EQ(ctx->m_uiReaderFlags, 0u);
    Run();
    EXPECT_EQ(m->Lane(kKindGeneral, 2, 0), 3.0f);
}

}  // namespace
}  // namespace readertest
