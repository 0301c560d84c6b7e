// The shader intermediate form read from bytecode token streams built with
// the constants of mingw-w64's d3d9types.h: every opcode of the operand
// table, the version-dependent forms, relative addressing, predication,
// declarations and definitions, and the stream's edge cases.
#include <gtest/gtest.h>

#include <vector>

#include "tests/shader_common/AllocatorFixture.h"
#include "tests/shader_ir/D3d9Types.h"
#include "shader/ir/ShaderIr.h"

namespace {

using Tokens = std::vector<uint32_t>;

// A register type into a token: bits 0-2 at 28, bits 3-4 at 11.
uint32_t RegType(uint32_t type) {
    // The five-bit type is split over two places. Type 15 (loop) gives 7 at bit 28 and 1 at bit
    // 11, so 0x70000800; type 19 (predicate) gives 0x30001000. The masks drop the bits that belong
    // to the other half.
    return ((type << D3DSP_REGTYPE_SHIFT) & D3DSP_REGTYPE_MASK) |
           ((type << D3DSP_REGTYPE_SHIFT2) & D3DSP_REGTYPE_MASK2);
}
uint32_t Dst(uint32_t type, uint32_t reg, uint32_t extra = 0) {
    // Bit 31 marks a parameter token. Since extra is ORed in, it can add a modifier or the
    // relative bit but cannot narrow the full write mask.
    return 0x80000000u | RegType(type) | reg | D3DSP_WRITEMASK_ALL | extra;
}
uint32_t Src(uint32_t type, uint32_t reg, uint32_t extra = 0) {
    // The identity swizzle 0xE4 is always present, and a swizzle passed in extra is merged with it
    // instead of replacing it: D3DVS_X_Z (2) yields 0xE6. A test that needs an exact swizzle has
    // to build its token by hand.
    return 0x80000000u | RegType(type) | reg | D3DSP_NOSWIZZLE | extra;
}

// Gives each test a fresh program on top of the allocator fixture. Tests parse several streams
// into that one program, and each parse replaces the instructions of the one before, so results
// must be read before the next call.
class ShaderIrTest : public shadertest::WithAllocator {
protected:
    void SetUp() override {
        // The base goes first so the allocator is ready when MNew asks for memory; TearDown
        // mirrors this and deletes the program before the base shuts down.
        WithAllocator::SetUp();
        program = MNew<ShaderIrProgram>();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may use program
        // without checking it.
        ASSERT_NE(program, nullptr);
    }
    void TearDown() override {
        delete program;
        WithAllocator::TearDown();
    }
    MBOOL Parse(const Tokens& t) {
        TokenReader r;
        // Init takes the length in bytes, hence four for each token. The reader points into the
        // caller's vector, which lives through this call even when it is a temporary made from a
        // braced list.
        r.Init(t.data(), static_cast<MUINT32>(t.size() * 4));
        return program->ParseTokens(r);
    }
    ShaderIrProgram* program = nullptr;
};

// The operand layout of every opcode, written from the format's description.
struct LayoutCase {
    uint32_t opcode;
    // The low half of the version token, major number in the high byte: 0x300 is 3.0 and 0x104 is
    // 1.4. It matters because some opcodes change their operand count with it.
    uint32_t version;
    uint32_t dests, sources;
    // Whether the layout reads a predicate token when the instruction has its predicated bit set,
    // and whether operands may be followed by an address token. The two are separate: IFC and
    // BREAKC allow addresses but no predicate.
    bool predicate, relative;
};

const LayoutCase kLayouts[] = {
    {D3DSIO_MOV, 0x300, 1, 1, true, true},         {D3DSIO_ADD, 0x300, 1, 2, true, true},
    {D3DSIO_SUB, 0x300, 1, 2, true, true},         {D3DSIO_MAD, 0x300, 1, 3, true, true},
    {D3DSIO_MUL, 0x300, 1, 2, true, true},         {D3DSIO_RCP, 0x300, 1, 1, true, true},
    {D3DSIO_RSQ, 0x300, 1, 1, true, true},         {D3DSIO_DP3, 0x300, 1, 2, true, true},
    {D3DSIO_DP4, 0x300, 1, 2, true, true},         {D3DSIO_MIN, 0x300, 1, 2, true, true},
    {D3DSIO_MAX, 0x300, 1, 2, true, true},         {D3DSIO_SLT, 0x300, 1, 2, true, true},
    {D3DSIO_SGE, 0x300, 1, 2, true, true},         {D3DSIO_EXP, 0x300, 1, 1, true, true},
    {D3DSIO_LOG, 0x300, 1, 1, true, true},         {D3DSIO_LIT, 0x300, 1, 1, true, true},
    {D3DSIO_DST, 0x300, 1, 2, true, true},         {D3DSIO_LRP, 0x300, 1, 3, true, true},
    {D3DSIO_FRC, 0x300, 1, 1, true, true},         {D3DSIO_M4x4, 0x300, 1, 2, true, true},
    {D3DSIO_M4x3, 0x300, 1, 2, true, true},        {D3DSIO_M3x4, 0x300, 1, 2, true, true},
    {D3DSIO_M3x3, 0x300, 1, 2, true, true},        {D3DSIO_M3x2, 0x300, 1, 2, true, true},
    {D3DSIO_CALL, 0x300, 0, 1, false, false},      {D3DSIO_CALLNZ, 0x300, 0, 2, false, false},
    {D3DSIO_LOOP, 0x300, 0, 2, false, false},      {D3DSIO_RET, 0x300, 0, 0, false, false},
    {D3DSIO_ENDLOOP, 0x300, 0, 0, false, false},   {D3DSIO_LABEL, 0x300, 0, 1, false, false},
    {D3DSIO_POW, 0x300, 1, 2, true, true},         {D3DSIO_CRS, 0x300, 1, 2, true, true},
    {D3DSIO_SGN, 0x300, 1, 3, true, true},         {D3DSIO_ABS, 0x300, 1, 1, true, true},
    {D3DSIO_NRM, 0x300, 1, 1, true, true},         {D3DSIO_SINCOS, 0x300, 1, 1, true, true},
    {D3DSIO_SINCOS, 0x200, 1, 3, true, true},      {D3DSIO_REP, 0x300, 0, 1, false, false},
    {D3DSIO_ENDREP, 0x300, 0, 0, false, false},    {D3DSIO_IF, 0x300, 0, 1, false, false},
    {D3DSIO_IFC, 0x300, 0, 2, false, true},        {D3DSIO_ELSE, 0x300, 0, 0, false, false},
    {D3DSIO_ENDIF, 0x300, 0, 0, false, false},     {D3DSIO_BREAK, 0x300, 0, 0, false, false},
    {D3DSIO_BREAKC, 0x300, 0, 2, false, true},     {D3DSIO_MOVA, 0x300, 1, 1, true, true},
    {D3DSIO_TEXCOORD, 0x104, 1, 1, true, true},    {D3DSIO_TEXCOORD, 0x103, 1, 0, true, true},
    {D3DSIO_TEXKILL, 0x300, 1, 0, true, true},     {D3DSIO_TEX, 0x103, 1, 0, false, false},
    {D3DSIO_TEX, 0x104, 1, 1, false, false},       {D3DSIO_TEX, 0x200, 1, 2, true, true},
    {D3DSIO_TEXBEM, 0x103, 1, 1, true, true},      {D3DSIO_TEXBEML, 0x103, 1, 1, true, true},
    {D3DSIO_TEXREG2AR, 0x103, 1, 1, true, true},   {D3DSIO_TEXREG2GB, 0x103, 1, 1, true, true},
    {D3DSIO_TEXM3x2PAD, 0x103, 1, 1, true, true},  {D3DSIO_TEXM3x2TEX, 0x103, 1, 1, true, true},
    {D3DSIO_TEXM3x3PAD, 0x103, 1, 1, true, true},  {D3DSIO_TEXM3x3TEX, 0x103, 1, 1, true, true},
    {D3DSIO_TEXM3x3SPEC, 0x103, 1, 2, true, true}, {D3DSIO_TEXM3x3VSPEC, 0x103, 1, 1, true, true},
    {D3DSIO_EXPP, 0x300, 1, 1, true, true},        {D3DSIO_LOGP, 0x300, 1, 1, true, true},
    {D3DSIO_CND, 0x300, 1, 3, true, true},         {D3DSIO_TEXREG2RGB, 0x103, 1, 1, true, true},
    {D3DSIO_TEXDP3TEX, 0x103, 1, 1, true, true},   {D3DSIO_TEXM3x2DEPTH, 0x103, 1, 1, true, true},
    {D3DSIO_TEXDP3, 0x103, 1, 1, true, true},      {D3DSIO_TEXM3x3, 0x103, 1, 1, true, true},
    {D3DSIO_TEXDEPTH, 0x104, 1, 0, true, true},    {D3DSIO_CMP, 0x300, 1, 3, true, true},
    {D3DSIO_BEM, 0x104, 1, 2, true, true},         {D3DSIO_DP2ADD, 0x300, 1, 3, true, true},
    {D3DSIO_DSX, 0x300, 1, 1, true, true},         {D3DSIO_DSY, 0x300, 1, 1, true, true},
    {D3DSIO_TEXLDD, 0x300, 1, 4, true, true},      {D3DSIO_SETP, 0x300, 1, 2, true, true},
    {D3DSIO_TEXLDL, 0x300, 1, 2, true, true},      {D3DSIO_BREAKP, 0x300, 0, 1, false, false},
};

// Every opcode, predicated and with every operand relatively addressed:
// the predicate and address tokens are read exactly where the layout
// allows them, every operand lands in its place, and nothing is left over.
TEST_F(ShaderIrTest, EveryOpcodeReadsItsLayout) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(testing::Message() << "opcode " << c.opcode << " version 0x" << std::hex << c.version);
        // The predicated bit is set even for opcodes that take no predicate. For those no token is
        // added below, so a parser that trusted the bit alone would swallow the next token.
        Tokens t = {0xFFFF0000u | c.version, c.opcode | D3DSHADER_INSTRUCTION_PREDICATED};
        // Versions below 2.0 carry no address tokens in the stream, so the relative bit is left
        // off for them.
        const uint32_t rel = c.relative && c.version >= 0x200 ? D3DSHADER_ADDRMODE_RELATIVE : 0;
        // The token order is fixed: destination, its address, the predicate, then each source
        // followed at once by its own address.
        if (c.dests != 0) t.push_back(Dst(D3DSPR_TEMP, 5, rel));
        if (c.dests != 0 && rel != 0) t.push_back(Dst(D3DSPR_ADDR, 0));
        if (c.predicate) t.push_back(Src(D3DSPR_PREDICATE, 0, D3DSPSM_NOT));
        for (uint32_t s = 0; s < c.sources; ++s) {
            // Each source has its own register number, 10 upward, so a swapped or skipped operand
            // shows.
            t.push_back(Src(D3DSPR_CONST, 10 + s, rel | D3DSPSM_NEG));
            // Built without Src, whose identity swizzle would be merged in and spoil the exact
            // value 1 expected below.
            if (rel != 0) t.push_back(0x80000000u | RegType(D3DSPR_LOOP) | D3DVS_X_Y);  // swizzle y x x x
        }
        t.push_back(D3DSIO_END);
        // Fatal, since the instruction is dereferenced next; it ends the whole test, leaving later
        // opcodes unchecked.
        ASSERT_EQ(Parse(t), 1u);
        // A token left unread would be taken for another instruction, and one read too many would
        // consume the end token.
        ASSERT_EQ(program->m_uiCount, 1u);
        const ShaderIrInstruction& i = *program->m_apInstructions[0];
        EXPECT_EQ(i.m_uiOpcode, c.opcode);
        EXPECT_EQ(i.m_uiDestCount, c.dests);
        EXPECT_EQ(i.m_uiSourceCount, c.sources);
        // An opcode without a predicate slot must report 0 although its token had the bit set.
        EXPECT_EQ(i.m_uiPredicated, c.predicate ? 1u : 0u);
        if (c.predicate) {
            EXPECT_EQ(i.m_pPredicate->Type(), static_cast<uint32_t>(D3DSPR_PREDICATE));
            // The accessor returns the modifier shifted down to bit 0, so NOT reads as 13 here,
            // and NEG as 1 for the sources below.
            EXPECT_EQ(i.m_pPredicate->SourceMod(), static_cast<uint32_t>(D3DSPSM_NOT) >> D3DSP_SRCMOD_SHIFT);
        }
        if (c.dests != 0) {
            EXPECT_EQ(i.m_pDest->Register(), 5u);
            EXPECT_EQ(i.m_pDest->Mask(), 0xFu);
            EXPECT_EQ(i.m_pDest->IsDestination(), 1u);
        }
        for (uint32_t s = 0; s < c.sources; ++s) {
            EXPECT_EQ(i.m_apSource[s]->Register(), 10 + s);
            EXPECT_EQ(i.m_apSource[s]->Type(), static_cast<uint32_t>(D3DSPR_CONST));
            // Two bits for each component from x upward, so 0xE4 is x y z w, the identity.
            EXPECT_EQ(i.m_apSource[s]->SwizzleBits(), 0xE4u);
            EXPECT_EQ(i.m_apSource[s]->SourceMod(), 1u);
            if (rel != 0) {
                EXPECT_EQ(i.m_apSourceAddress[s]->Type(), static_cast<uint32_t>(D3DSPR_LOOP));
                EXPECT_EQ(i.m_apSourceAddress[s]->SwizzleBits(),
                          static_cast<uint32_t>(D3DVS_X_Y) >> D3DVS_SWIZZLE_SHIFT);
            }
        }
        EXPECT_EQ(i.m_uiHasAddressOperands, rel != 0 && (c.dests + c.sources) != 0 ? 1u : 0u);
    }
}

// The header's opcodes without a layout are refused.
TEST_F(ShaderIrTest, OpcodesOutsideTheTableFail) {
    // 49 and 63 are the ends of a gap in the numbering, 97 follows the last ordinary opcode, and
    // 0xFFFC lies just under the special codes for phase, comment and end.
    for (uint32_t op : {49u, 63u, static_cast<uint32_t>(D3DSIO_TEXM3x3DIFF), 97u, 0xFFFCu}) {
        // Both operand tokens are present and a missing end token is accepted elsewhere, so the
        // opcode itself is what causes the failure.
        EXPECT_EQ(Parse({0xFFFF0300u, op, Dst(D3DSPR_TEMP, 0), Src(D3DSPR_TEMP, 1)}), 0u) << op;
        EXPECT_EQ(program->m_uiCount, 0u);
    }
}

// Declarations come first, in reverse order; definitions take their
// literals; the version token sets both versions.
TEST_F(ShaderIrTest, DeclarationsReversedAndDefinitions) {
    // Usage 5 in the low bits, index 3 at bit 16 and texture type 2 at bit 27 make 0x90030005.
    const uint32_t dcl2 = 0x80000000u | D3DDECLUSAGE_TEXCOORD | (3u << D3DSP_DCL_USAGEINDEX_SHIFT) | D3DSTT_2D;
    // The two declarations are deliberately separated by a definition. The colour input comes
    // first in the stream and the sampler later, so the sampler must end up at index 0 and the
    // input at 1; the other three keep their stream order behind them.
    const Tokens t = {D3DPS_VERSION(3, 0),
                      D3DSIO_DCL,
                      0x80000000u | D3DDECLUSAGE_COLOR,
                      Dst(D3DSPR_INPUT, 1),
                      D3DSIO_DEF,
                      Dst(D3DSPR_CONST, 7),
                      0x3F800000,
                      2,
                      3,
                      4,
                      D3DSIO_DCL,
                      dcl2,
                      Dst(D3DSPR_SAMPLER, 2),
                      D3DSIO_DEFB,
                      Dst(D3DSPR_CONSTBOOL, 1),
                      1,
                      D3DSIO_ADD,
                      Dst(D3DSPR_TEMP, 0),
                      Src(D3DSPR_TEMP, 1),
                      Src(D3DSPR_CONST, 7),
                      D3DSIO_END};
    ASSERT_EQ(Parse(t), 1u);
    // Five, because the end token does not become an instruction.
    ASSERT_EQ(program->m_uiCount, 5u);
    EXPECT_EQ(program->m_uiIrVersion, 0x300u);
    EXPECT_EQ(program->m_uiSourceVersion, 0x300u);
    const ShaderIrInstruction* const* i = program->m_apInstructions;
    EXPECT_EQ(i[0]->m_uiOpcode, static_cast<uint32_t>(D3DSIO_DCL));
    EXPECT_EQ(i[0]->m_pDest->Type(), static_cast<uint32_t>(D3DSPR_SAMPLER));
    EXPECT_EQ(i[0]->m_uiUsage, static_cast<uint32_t>(D3DDECLUSAGE_TEXCOORD));
    EXPECT_EQ(i[0]->m_uiUsageIndex, 3u);
    // The declaration value is stored shifted down, so a 2D texture reads as 2.
    EXPECT_EQ(i[0]->m_uiDeclValue, static_cast<uint32_t>(D3DSTT_2D) >> D3DSP_TEXTURETYPE_SHIFT);
    EXPECT_EQ(i[1]->m_pDest->Type(), static_cast<uint32_t>(D3DSPR_INPUT));
    EXPECT_EQ(i[1]->m_uiUsage, static_cast<uint32_t>(D3DDECLUSAGE_COLOR));
    EXPECT_EQ(i[2]->m_uiOpcode, static_cast<uint32_t>(D3DSIO_DEF));
    // Literals are kept as raw bits: 0x3F800000 is the float 1.0 and is not converted.
    EXPECT_EQ(i[2]->m_auiLiterals[0], 0x3F800000u);
    EXPECT_EQ(i[2]->m_auiLiterals[3], 4u);
    EXPECT_EQ(i[3]->m_uiOpcode, static_cast<uint32_t>(D3DSIO_DEFB));
    EXPECT_EQ(i[3]->m_auiLiterals[0], 1u);
    EXPECT_EQ(i[4]->m_uiOpcode, static_cast<uint32_t>(D3DSIO_ADD));
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(i[k]->m_uiIrVersion, 0x300u);
}

TEST_F(ShaderIrTest, UsageFifteenFails) {
    // The usage field is four bits wide but the header's usages stop at 13, so 15 fits the field
    // without being valid.
    EXPECT_EQ(Parse({D3DPS_VERSION(3, 0), D3DSIO_DCL, 0x8000000Fu, Dst(D3DSPR_INPUT, 0)}), 0u);
}

// Relative addressing: a 1.1 shader's source gets a0.x without a token; a
// 2.0 shader reads the next token, which must name the address or loop
// register.
TEST_F(ShaderIrTest, RelativeAddressingByVersion) {
    // The end token directly follows the source, so a parser that looked for an address token here
    // would consume it and fail.
    ASSERT_EQ(Parse({D3DVS_VERSION(1, 1), D3DSIO_MOV, Dst(D3DSPR_TEMP, 0),
                     Src(D3DSPR_CONST, 4, D3DVS_ADDRMODE_RELATIVE), D3DSIO_END}),
              1u);
    const ShaderIrInstruction& a = *program->m_apInstructions[0];
    EXPECT_EQ(a.m_uiHasAddressOperands, 1u);
    EXPECT_EQ(a.m_apSourceAddress[0]->Type(), static_cast<uint32_t>(D3DSPR_ADDR));
    EXPECT_EQ(a.m_apSourceAddress[0]->Register(), 0u);
    // Swizzle 0 selects x for all four components.
    EXPECT_EQ(a.m_apSourceAddress[0]->SwizzleBits(), 0u);

    ASSERT_EQ(Parse({D3DVS_VERSION(2, 0), D3DSIO_MOV, Dst(D3DSPR_TEMP, 0),
                     Src(D3DSPR_CONST, 4, D3DVS_ADDRMODE_RELATIVE), Src(D3DSPR_ADDR, 0, D3DVS_X_Z), D3DSIO_END}),
              1u);
    // Src merges the z selection (2) into the identity 0xE4, giving 0xE6.
    EXPECT_EQ(program->m_apInstructions[0]->m_apSourceAddress[0]->SwizzleBits(), 0xE6u);

    // The temporary register is a valid source elsewhere, but not as an address.
    EXPECT_EQ(Parse({D3DVS_VERSION(2, 0), D3DSIO_MOV, Dst(D3DSPR_TEMP, 0),
                     Src(D3DSPR_CONST, 4, D3DVS_ADDRMODE_RELATIVE), Src(D3DSPR_TEMP, 0), D3DSIO_END}),
              0u);
    // An address token with a modifier other than 0 or 11 fails too.
    EXPECT_EQ(Parse({D3DVS_VERSION(2, 0), D3DSIO_MOV, Dst(D3DSPR_TEMP, 0),
                     Src(D3DSPR_CONST, 4, D3DVS_ADDRMODE_RELATIVE), Src(D3DSPR_ADDR, 0, D3DSPSM_NEG), D3DSIO_END}),
              0u);
}

// Fields out of range fail the decode.
TEST_F(ShaderIrTest, FieldsOutOfRangeFail) {
    // The source modifier sits at bit 24 and NOT, 13, is its highest value, so 14 is the first one
    // refused.
    EXPECT_EQ(Parse({D3DPS_VERSION(3, 0), D3DSIO_MOV, Dst(D3DSPR_TEMP, 0), Src(D3DSPR_TEMP, 1, 14u << 24)}), 0u);
    // The destination modifier at bit 20 is made of the flags 1, 2 and 4, so 8 is the first value
    // beyond their combinations.
    EXPECT_EQ(Parse({D3DPS_VERSION(3, 0), D3DSIO_MOV, Dst(D3DSPR_TEMP, 0, 8u << 20), Src(D3DSPR_TEMP, 1)}), 0u);
    // Type 20 is one past the predicate register, the last type.
    EXPECT_EQ(Parse({D3DPS_VERSION(3, 0), D3DSIO_MOV, Dst(20, 0), Src(D3DSPR_TEMP, 1)}), 0u);
}

// Stream edges: no end token; the 1025th instruction; a comment running
// past the end; an instruction cut off by the end.
TEST_F(ShaderIrTest, StreamEdges) {
    EXPECT_EQ(Parse({D3DPS_VERSION(2, 0), D3DSIO_NOP, D3DSIO_NOP}), 1u);
    EXPECT_EQ(program->m_uiCount, 2u);

    Tokens full = {D3DPS_VERSION(2, 0)};
    for (int i = 0; i < 1024; ++i) full.push_back(D3DSIO_NOP);
    EXPECT_EQ(Parse(full), 1u);
    EXPECT_EQ(program->m_uiCount, 1024u);
    full.push_back(D3DSIO_NOP);
    EXPECT_EQ(Parse(full), 0u);
    // The instructions read before the limit was hit remain, so a failed parse does not imply an
    // empty program.
    EXPECT_EQ(program->m_uiCount, 1024u);

    // A comment of 2 tokens is skipped; one of 100 in a short stream fails
    // the parse, so its contents are never read as instructions. A comment
    // that ends exactly at the end of the buffer is whole.
    ASSERT_EQ(Parse({D3DPS_VERSION(2, 0), D3DSIO_COMMENT | (2u << 16), 0xDEAD, 0xBEEF, D3DSIO_NOP}), 1u);
    // The comment counts as an instruction itself, while its two body tokens do not.
    ASSERT_EQ(program->m_uiCount, 2u);
    EXPECT_EQ(program->m_apInstructions[0]->m_uiOpcode, static_cast<uint32_t>(D3DSIO_COMMENT));
    EXPECT_EQ(program->m_apInstructions[1]->m_uiOpcode, static_cast<uint32_t>(D3DSIO_NOP));
    EXPECT_EQ(Parse({D3DPS_VERSION(2, 0), D3DSIO_COMMENT | (100u << 16), D3DSIO_NOP, D3DSIO_NOP}), 0u);
    EXPECT_EQ(program->m_uiCount, 0u);
    // Three tokens are announced and two remain, the closest length that must fail.
    EXPECT_EQ(Parse({D3DPS_VERSION(2, 0), D3DSIO_COMMENT | (3u << 16), D3DSIO_NOP, D3DSIO_NOP}), 0u);
    EXPECT_EQ(Parse({D3DPS_VERSION(2, 0), D3DSIO_COMMENT | (2u << 16), D3DSIO_NOP, D3DSIO_NOP}), 1u);
    // Both no-op tokens were the comment's body, so just the comment is left.
    EXPECT_EQ(program->m_uiCount, 1u);

    // A source that would lie past the end of the buffer fails the decode.
    EXPECT_EQ(Parse({D3DPS_VERSION(2, 0), D3DSIO_ADD, Dst(D3DSPR_TEMP, 0), Src(D3DSPR_TEMP, 1)}), 0u);
    // DEF needs four literals and finds two.
    EXPECT_EQ(Parse({D3DPS_VERSION(2, 0), D3DSIO_DEF, Dst(D3DSPR_CONST, 0), 1, 2}), 0u);
    // There is not even a version token to read.
    EXPECT_EQ(Parse({}), 0u);
}

TEST_F(ShaderIrTest, InstructionBuilders) {
    // The new instruction is not part of the program until InsertInstruction below.
    ShaderIrInstruction* i = program->CreateInstruction();
    ASSERT_NE(i, nullptr);
    // The operands stay the test's property: they are passed to several setters and deleted at the
    // end, after the instruction is gone.
    ShaderIrOperand* d = ShaderIrOperand::Create();
    ShaderIrOperand* s = ShaderIrOperand::Create();
    ASSERT_NE(d, nullptr);
    ASSERT_NE(s, nullptr);
    d->SetRegister(D3DSPR_TEMP, 3);
    s->SetRegister(D3DSPR_CONST, 9);
    // The first source is null and the second is given, so the source count is 1 although the
    // operand sits at index 1. The count says how many were given, not where they are.
    i->Set(D3DSIO_ADD, d, nullptr, s, nullptr, 5);
    EXPECT_EQ(i->m_uiDestCount, 1u);
    EXPECT_EQ(i->m_uiSourceCount, 1u);
    EXPECT_EQ(i->m_apSource[1]->Register(), 9u);  // keeps its position
    // The skipped position still holds an operand that can be read, with register 0.
    EXPECT_EQ(i->m_apSource[0]->Register(), 0u);
    EXPECT_EQ(i->m_uiControl, 5u);

    // The destination operand is passed a second time as the address of source 0, hence register 3
    // below.
    i->SetExtraOperands(D3DSIO_MOV, d, s, nullptr, nullptr, d, nullptr, nullptr, 0);
    EXPECT_EQ(i->m_uiHasAddressOperands, 1u);
    EXPECT_EQ(i->m_apSourceAddress[0]->Register(), 3u);

    i->SetDefinition(12, 1, 2, 3, 4);
    EXPECT_EQ(i->m_uiOpcode, static_cast<uint32_t>(D3DSIO_DEF));
    // The four literals count as sources.
    EXPECT_EQ(i->m_uiSourceCount, 4u);
    EXPECT_EQ(i->m_pDest->Type(), static_cast<uint32_t>(D3DSPR_CONST));
    EXPECT_EQ(i->m_auiLiterals[2], 3u);

    // Usage 13 always has index 0; usage 0 (position) in a pixel program too,
    // while a vertex program may declare a second position.
    i->m_uiShaderKind = 0;
    // Index 3 is requested and must be dropped to 0, because the kind is 0 (pixel) and the usage
    // is position.
    i->SetDeclaration(D3DSPR_INPUT, 1, D3DDECLUSAGE_POSITION, 3, 0, 0x3);
    EXPECT_EQ(i->m_uiUsageIndex, 0u);
    EXPECT_EQ(i->m_pDest->Mask(), 0x3u);
    i->m_uiShaderKind = 1;
    i->SetDeclaration(D3DSPR_INPUT, 1, D3DDECLUSAGE_POSITION, 3, 0, 0xF);
    EXPECT_EQ(i->m_uiUsageIndex, 3u);
    // The kind was set beforehand and steers the index rule, so the setter must not reset it.
    EXPECT_EQ(i->m_uiShaderKind, 1u);
    i->SetDeclaration(D3DSPR_INPUT, 1, D3DDECLUSAGE_SAMPLE, 3, 0, 0xF);
    EXPECT_EQ(i->m_uiUsageIndex, 0u);

    // Insertion copies the program's kind and version; removal deletes.
    program->m_uiShaderKind = 1;
    program->m_uiIrVersion = 0x200;
    // An index far past the end is accepted; in this empty program the instruction lands at index
    // 0.
    ASSERT_EQ(program->InsertInstruction(i, 0xFFFFFFFF), 1u);
    EXPECT_EQ(i->m_uiIrVersion, 0x200u);
    EXPECT_EQ(program->InsertInstruction(nullptr, 0), 0u);
    // With one instruction, index 1 is already out of range and nothing is removed.
    EXPECT_EQ(program->RemoveInstruction(1), 0u);
    // This deletes i, so it must not be used from here on.
    EXPECT_EQ(program->RemoveInstruction(0), 1u);
    EXPECT_EQ(program->m_uiCount, 0u);
    delete d;
    delete s;
}

}  // namespace
