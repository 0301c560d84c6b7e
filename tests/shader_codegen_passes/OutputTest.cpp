// The output of a compile: its size, and the program set written from it in
// the store's layout (flags, version, binding records, sub-programs with their
// data, the literal-constant table).

#include "tests/shader_codegen_readers/ReaderKit.h"
#include "shader/hw/HwProgramSet.h"
#include "shader/program/ShaderCompile.h"
#include "shader/program/ShaderVariantKey.h"

namespace readertest {
namespace {

// Each test fills a CodeGenContext by hand, has Layout make a program object from the context's
// own size and sub-program count, and passes that object's set and cursor to Serialize. The
// written set and the link table are then compared with what went into the context. Layout has to
// come after the records and sub-programs are added, because it reads both numbers at the time of
// the call. The test owns both results: the table goes back through FreeTable and the program
// object is deleted.
class Output : public shadertest::WithAllocator {
protected:
    // A program object laid out for the context's output, as the store does.
    NotifierC* Layout(const CodeGenContext& ctx, MUINT8** ppCursor) {
        return NewProgramObject(ctx.GetOutputSize(), ctx.GetSubPrograms(nullptr), ppCursor);
    }
    // Release runs while the table's storage still exists, and only then is the storage given
    // back. Null is accepted, as no table comes out of a failed Serialize.
    static void FreeTable(ProgramLinkTables* t) {
        if (t == nullptr) return;
        t->Release();
        g_poAllocator->Free(t);
    }
    // Packs group from bit 2, kind from bit 9 and slot from bit 14. Decl(5, 3, 17, 9) gives 0xC |
    // 0x2200 | 0x24000 = 0x2620C. Nothing is masked, so a value too wide for its field would spill
    // into the next one.
    static CgDeclRecord Decl(MUINT32 reg, MUINT32 group, MUINT32 kind, MUINT32 slot) {
        return {reg, {0, 0}, group << 2 | kind << 9 | slot << 14};
    }
};

TEST_F(Output, EmptyContextWritesAHeaderAndAnEmptyTable) {
    CodeGenContext ctx;
    EXPECT_EQ(ctx.GetOutputSize(), sizeof(HwProgramSet));
    EXPECT_EQ(ctx.GetSubPrograms(nullptr), 0u);
    ctx.m_iProgramKind = 1;
    ctx.m_uiVersion = 0x0110;
    ctx.m_uiReaderFlags = 3;          // bit 0 carried
    ctx.m_auiTranslatorFlags[1] = 1;  // bit 4
    ctx.m_vType1Decls.PushBack(Decl(5, 3, 17, 9));
    MUINT8* cursor = nullptr;
    NotifierC* o = Layout(ctx, &cursor);
    ASSERT_NE(o, nullptr);
    o->poSet->m_ucFlags = 0xC4 | 0x38;  // bits 2, 6, 7 kept; 3-5 rewritten
    ProgramLinkTables* table = nullptr;
    ASSERT_EQ(ctx.Serialize(o->poSet, &table, &cursor), 0u);
    // 0xFC goes in and 0xD7 comes out: bits 3 and 5 were set beforehand and end up clear, so old
    // contents of the rewritten bits do not survive.
    EXPECT_EQ(o->poSet->m_ucFlags, 0xC4 | 0x01 | 0x02 | 0x10);
    EXPECT_EQ(o->poSet->m_uiVersion, 0x0110u);
    EXPECT_EQ(o->poSet->m_usCount, 0u);
    ASSERT_EQ(o->poSet->m_ucBindingCount, 1u);
    const HwBinding& b = o->poSet->m_aBindings[0];
    EXPECT_EQ(b.m_ucType, 1u);
    EXPECT_EQ(b.m_usValue, 5u);
    EXPECT_EQ(b.m_ucGroup, 3u);
    EXPECT_EQ(b.m_ucKind, 17u);
    EXPECT_EQ(b.m_ucSlot, 9u);
    // A table is made even when there are no constants, so the empty case has one to free too.
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->uiFloatCount + table->uiIntCount + table->uiBoolCount, 0u);
    FreeTable(table);
    delete o;
}

TEST_F(Output, BindingFlagMarksHighType1RegistersOnly) {
    struct Row {
        MUINT32 type, reg, flag;
    };
    // 0x1FFF and 0x2000 lie on either side of the boundary; the last two rows repeat the high
    // register in the other lists, where the flag stays 0.
    for (const Row r : {Row{1, 0x2000, 1}, Row{1, 0x1FFF, 0}, Row{6, 0x2000, 0}, Row{10, 0x2000, 0}}) {
        CodeGenContext ctx;
        (r.type == 1   ? ctx.m_vType1Decls
         : r.type == 6 ? ctx.m_vType6Decls
                       : ctx.m_vType10Decls)
            .PushBack(Decl(r.reg, 0, 0, 0));
        MUINT8* cursor = nullptr;
        NotifierC* o = Layout(ctx, &cursor);
        ASSERT_NE(o, nullptr);
        ProgramLinkTables* table = nullptr;
        ASSERT_EQ(ctx.Serialize(o->poSet, &table, &cursor), 0u);
        EXPECT_EQ(o->poSet->m_aBindings[0].m_ucType, r.type);
        EXPECT_EQ(o->poSet->m_aBindings[0].m_ucFlag, r.flag) << r.type << " " << r.reg;
        FreeTable(table);
        delete o;
    }
}

TEST_F(Output, SubProgramsAndConstantsAreWritten) {
    CodeGenContext ctx;
    for (MUINT32 n : {3u, 5u}) {
        HwProgram* p = HwProgram::Create();
        ASSERT_NE(p, nullptr);
        // The words depend on the sub-program: 0x300 to 0x302 in the first, 0x500 to 0x504 in the
        // second. Swapped or mixed data would therefore show.
        for (MUINT32 i = 0; i < n; ++i) ASSERT_TRUE(p->AppendInstruction(0x100 * n + i));
        ASSERT_TRUE(ctx.m_vSubPrograms.PushBack(p));
    }
    EXPECT_EQ(ctx.GetSubPrograms(nullptr), 2u);
    EXPECT_EQ(ctx.GetOutputSize(), sizeof(HwProgramSet) + 2 * sizeof(HwProgram) +
                                       ctx.m_vSubPrograms[0]->GetBlockSize(1) + ctx.m_vSubPrograms[1]->GetBlockSize(1));
    ctx.m_vConstants.PushBack({0x2000F000, 7, {1, 2, 3, 4}});
    ctx.m_vVectorConsts.PushBack({3, 0, {4, 0, 1, 0}, 1, 0});  // supplied by the caller: not carried
    ctx.m_vVectorConsts.PushBack({5, 0, {8, 0, 2, 0}, 0, 1});
    // Two vector records are in the list but one counts as defined, so the table is expected to
    // hold a single integer entry, register 5.
    ctx.m_uiDefinedVectorConsts = 1;
    ctx.m_vScalarConsts.PushBack({2, 0, 1, 0, 0});
    ctx.m_uiDefinedScalarConsts = 1;
    MUINT8* cursor = nullptr;
    NotifierC* o = Layout(ctx, &cursor);
    ASSERT_NE(o, nullptr);
    ProgramLinkTables* table = nullptr;
    ASSERT_EQ(ctx.Serialize(o->poSet, &table, &cursor), 0u);
    ASSERT_EQ(o->poSet->m_usCount, 2u);
    for (MUINT32 k = 0; k < 2; ++k) {
        const HwProgram& q = o->poSet->m_pPrograms[k];
        const MUINT32 n = k == 0 ? 3 : 5;
        ASSERT_EQ(q.m_uiWordCount, n);
        for (MUINT32 i = 0; i < n; ++i) EXPECT_EQ(q.m_pWords[i].m_ullBits, 0x100ull * n + i);
    }
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->uiFloatCount, 1u);
    EXPECT_EQ(table->pFloats[0].uiRegister, 0x2000F000u);  // word 1 of the record is not carried
    EXPECT_EQ(table->pFloats[0].auiValue[3], 4u);
    ASSERT_EQ(table->uiIntCount, 1u);
    EXPECT_EQ(table->pInts[0].uiRegister, 5u);
    EXPECT_EQ(table->pInts[0].aiValue[0], 8);
    ASSERT_EQ(table->uiBoolCount, 1u);
    EXPECT_EQ(table->pBools[0].uiValue, 1u);
    FreeTable(table);
    delete o;
}

TEST_F(Output, FullBindingTableOrMissingSetFails) {
    CodeGenContext ctx;
    // 65 declarations are more than the binding table takes, which makes Serialize return 3.
    for (MUINT32 k = 0; k < 65; ++k) ctx.m_vType10Decls.PushBack(Decl(k, 0, 0, 0));
    MUINT8* cursor = nullptr;
    NotifierC* o = Layout(ctx, &cursor);
    ASSERT_NE(o, nullptr);
    // Starts as a non-null value that is never followed, so the null check after the call proves
    // that Serialize clears the pointer on failure.
    ProgramLinkTables* table = reinterpret_cast<ProgramLinkTables*>(1);
    EXPECT_EQ(ctx.Serialize(o->poSet, &table, &cursor), 3u);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(ctx.Serialize(nullptr, &table, &cursor), 3u);
    EXPECT_EQ(table, nullptr);
    delete o;
}

}  // namespace
}  // namespace readertest
