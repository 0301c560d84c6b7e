// The translator frame and the front ends' chains: the levels' instruction
// sets and register rules against the published numbering, the version
// boundaries of the chains, ownership of the programs, and the stream
// edges.
#include <cstring>

#include "tests/shader_frontend/Encoder.h"

namespace fetest {
namespace {

// Streams are built as token vectors and handed to the translators, either directly or through a
// pixel or vertex front end, and the tests then look at the result, the versions, the counts and
// the printed listing. Two tables drive the level tests: one lists accepted opcodes, the other the
// highest register number per register type. Small template helpers create one object, ask it one
// question and delete it, and switch functions turn a run-time level id into the matching template
// argument. The chain tests check which intermediate programs a front end has built and who must
// delete the program it returns.
class FrameTest : public FrontEndFixture {};

// ---- instruction sets: Validate accepts exactly the level's opcodes.

struct OpcodeSetCase {
    // One row per level: the name only labels failure messages, and an opcode missing from the
    // accepted list is expected to be refused.
    const char* name;
    TranslatorId id;
    std::vector<uint32_t> accepted;
};

// Both ends are included, so Range(0, 127) gives 128 values, and a start above the end gives an
// empty list. The end must stay below the largest uint32_t, or the loop condition could never
// become false.
std::vector<uint32_t> Range(uint32_t a, uint32_t b) {
    std::vector<uint32_t> v;
    for (uint32_t i = a; i <= b; ++i) v.push_back(i);
    return v;
}
// The parts are appended in order and duplicates are kept, which does no harm because the lists
// are only searched for membership.
std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// Only the opcode and the predication flag are set after Create, so the answer of Validate depends
// on these two and on what a new instruction holds. The caller owns what Create returns, hence the
// delete before the result is handed back.
template <TranslatorId Id>
bool Accepts(uint32_t opcode, bool predicated = false) {
    auto* i = TranslatorInstruction<Id>::Create();
    i->m_uiOpcode = opcode;
    i->m_uiPredicated = predicated ? 1 : 0;
    const bool ok = i->Validate() != 0;
    delete i;
    return ok;
}

// The level is a template argument of the instruction, so a run-time id needs one call per level.
// An id that is not named falls to Sm4, so a new level needs its own case here or it would be
// tested as Sm4.
bool AcceptsAt(TranslatorId id, uint32_t opcode, bool predicated = false) {
    switch (id) {
    case TranslatorId::Ps1x: return Accepts<TranslatorId::Ps1x>(opcode, predicated);
    case TranslatorId::Ps2x: return Accepts<TranslatorId::Ps2x>(opcode, predicated);
    case TranslatorId::Ps30: return Accepts<TranslatorId::Ps30>(opcode, predicated);
    case TranslatorId::Vs1x: return Accepts<TranslatorId::Vs1x>(opcode, predicated);
    case TranslatorId::Vs2x: return Accepts<TranslatorId::Vs2x>(opcode, predicated);
    case TranslatorId::Vs30: return Accepts<TranslatorId::Vs30>(opcode, predicated);
    default: return Accepts<TranslatorId::Sm4>(opcode, predicated);
    }
}

TEST_F(FrameTest, EachLevelAcceptsExactlyItsInstructionSet) {
    // The ranges run over the numeric order of the published opcodes, so a break between two
    // ranges is itself an expectation. In ps2x, for instance, the list stops at CALLNZ and resumes
    // with RET alone and then LABEL, which says that LOOP and ENDLOOP are refused there.
    const OpcodeSetCase cases[] = {
        {"ps1x", TranslatorId::Ps1x,
         Join({Range(D3DSIO_NOP, D3DSIO_MUL),
               {D3DSIO_DP3, D3DSIO_DP4, D3DSIO_LRP},
               Range(D3DSIO_TEXCOORD, D3DSIO_TEXM3x3TEX),
               {D3DSIO_TEXM3x3SPEC, D3DSIO_TEXM3x3VSPEC},
               Range(D3DSIO_CND, D3DSIO_BEM),
               {D3DSIO_PHASE, D3DSIO_COMMENT}})},
        {"ps2x", TranslatorId::Ps2x,
         Join({Range(D3DSIO_NOP, D3DSIO_MAX),
               {D3DSIO_EXP, D3DSIO_LOG},
               Range(D3DSIO_LRP, D3DSIO_CALLNZ),
               {D3DSIO_RET},
               Range(D3DSIO_LABEL, D3DSIO_DEFI),
               Range(D3DSIO_TEXCOORD, D3DSIO_TEX),
               {D3DSIO_DEF, D3DSIO_CMP},
               Range(D3DSIO_DP2ADD, D3DSIO_SETP),
               {D3DSIO_BREAKP, D3DSIO_COMMENT}})},
        {"ps30", TranslatorId::Ps30,
         Join({Range(D3DSIO_NOP, D3DSIO_MAX),
               {D3DSIO_EXP, D3DSIO_LOG},
               Range(D3DSIO_LRP, D3DSIO_DEFI),
               Range(D3DSIO_TEXCOORD, D3DSIO_TEX),
               {D3DSIO_DEF, D3DSIO_CMP},
               Range(D3DSIO_DP2ADD, D3DSIO_BREAKP),
               {D3DSIO_COMMENT}})},
        {"sm4", TranslatorId::Sm4,
         Join({Range(D3DSIO_NOP, D3DSIO_MAX),
               {D3DSIO_EXP, D3DSIO_LOG},
               Range(D3DSIO_LRP, D3DSIO_DEFI),
               Range(D3DSIO_TEXCOORD, D3DSIO_TEX),
               {D3DSIO_DEF, D3DSIO_CMP},
               Range(D3DSIO_DP2ADD, D3DSIO_BREAKP),
               {D3DSIO_COMMENT}})},
        {"vs1x", TranslatorId::Vs1x,
         Join({Range(D3DSIO_NOP, D3DSIO_M3x2), {D3DSIO_DCL, D3DSIO_EXPP, D3DSIO_LOGP, D3DSIO_DEF, D3DSIO_COMMENT}})},
        {"vs2x", TranslatorId::Vs2x,
         Join({Range(D3DSIO_NOP, D3DSIO_DEFI),
               {D3DSIO_EXPP, D3DSIO_LOGP, D3DSIO_DEF, D3DSIO_SETP, D3DSIO_BREAKP, D3DSIO_COMMENT}})},
        {"vs30", TranslatorId::Vs30,
         Join({Range(D3DSIO_NOP, D3DSIO_DEFI),
               {D3DSIO_EXPP, D3DSIO_LOGP, D3DSIO_DEF},
               Range(D3DSIO_TEXLDD, D3DSIO_BREAKP),
               {D3DSIO_COMMENT}})},
    };
    // The candidates are 0 to 127 plus three tokens far above that range, 131 in all for each
    // level. The end token is in no accepted list, so each level must refuse it, and PHASE is
    // listed for ps1x only.
    std::vector<uint32_t> all = Range(0, 127);
    all.push_back(D3DSIO_PHASE);
    all.push_back(D3DSIO_COMMENT);
    all.push_back(D3DSIO_END);
    for (const OpcodeSetCase& c : cases) {
        for (uint32_t op : all) {
            bool expected = false;
            for (uint32_t a : c.accepted) expected = expected || a == op;
            EXPECT_EQ(AcceptsAt(c.id, op), expected) << c.name << " opcode " << op;
        }
    }
    // Pixel 1.x alone refuses predication.
    EXPECT_FALSE(AcceptsAt(TranslatorId::Ps1x, D3DSIO_ADD, true));
    // ADD is in the accepted list of both levels, so the predication flag alone decides the two
    // results.
    EXPECT_TRUE(AcceptsAt(TranslatorId::Ps2x, D3DSIO_ADD, true));
}

// ---- register rules: each file at its limit parses, one above fails, and
// a refused file fails at number 0.

struct RegisterLevel {
    // A row pairs a level with a version its parser takes; the version becomes the first word of
    // each stream built from the row.
    const char* name;
    TranslatorId id;
    uint32_t version;
    // The index is the register type number of the token, 0 to 19, and the value is the highest
    // register number that still parses, not a count: 31 means 32 registers.
    int limits[20];  // -1 refused, 2047 any (the token's widest number)
};

constexpr int X = -1, ANY = 2047;
// One type number can mean different files in pixel and vertex streams. Type 3 is the texture
// coordinate file in the ps1x row, with limit 5, and the address file in the vertex rows, where 0
// leaves a0 alone.
const RegisterLevel kRegisterLevels[] = {
    {"ps1x", TranslatorId::Ps1x, D3DPS_VERSION(1, 4), {5, 1, 7, 5, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X}},
    {"ps2x", TranslatorId::Ps2x, D3DPS_VERSION(2, 0), {31, 1, 31, 7, X,  X, X, 15, 3,   0,
                                                       15, X, X,  X, 15, X, X, X,  ANY, 0}},
    {"ps30", TranslatorId::Ps30, D3DPS_VERSION(3, 0), {31, 9, 223, X, X,  X, X, 15, 3,   0,
                                                       15, X, X,   X, 15, 0, X, 1,  ANY, 0}},
    {"vs1x", TranslatorId::Vs1x, D3DVS_VERSION(1, 1), {11, 15, 255, 0, 2, 1, 7, X, X, X, X, X, X, X, X, X, X, X, X, X}},
    {"vs2x", TranslatorId::Vs2x, D3DVS_VERSION(2, 0), {31, 15, 255, 0, 2,  1, 7, 15, X,   X,
                                                       X,  X,  X,   X, 15, 0, X, X,  ANY, 0}},
    {"vs30", TranslatorId::Vs30, D3DVS_VERSION(3, 0), {31, 15, 255, 0, X,  X, 11, 15, X,   X,
                                                       3,  X,  X,   X, 15, 0, X,  X,  ANY, 0}},
};

// The reader is given the size in bytes, so three tokens become 12. The translator is deleted
// whether or not the parse succeeded, so a program left half built by a refused token goes with it
// and only the result survives.
template <class T>
MBOOL ParseWith(const Tokens& t) {
    T* p = MNew<T>();
    TokenReader r;
    r.Init(t.data(), static_cast<MUINT32>(t.size() * 4));
    const MBOOL ok = p->ParseTokens(r);
    delete p;
    return ok;
}

// The default case is the vertex 3.0 level. Sm4 has no case and would be parsed as Vs30 too, so it
// must not be passed here.
MBOOL ParseAt(TranslatorId id, const Tokens& t) {
    switch (id) {
    case TranslatorId::Ps1x: return ParseWith<PsTranslator1x>(t);
    case TranslatorId::Ps2x: return ParseWith<PsTranslator2x>(t);
    case TranslatorId::Ps30: return ParseWith<PsTranslator30>(t);
    case TranslatorId::Vs1x: return ParseWith<VsTranslator1x>(t);
    case TranslatorId::Vs2x: return ParseWith<VsTranslator2x>(t);
    default: return ParseWith<VsTranslator30>(t);
    }
}

TEST_F(FrameTest, EachRegisterFileParsesToItsLimit) {
    for (const RegisterLevel& l : kRegisterLevels) {
        for (uint32_t type = 0; type < 20; ++type) {
            SCOPED_TRACE(testing::Message() << l.name << " register type " << type);
            // As a source of mov r0 (the decoder checks the file, not the use).
            auto stream = [&](uint32_t n) { return Tokens{l.version, D3DSIO_MOV, Dst(D3DSPR_TEMP, 0), Src(type, n)}; };
            // Number 0 is the lowest a file has, so its refusal means the whole file is refused.
            // The continue also keeps -1 from reaching the checks below, where it would be
            // converted to a huge unsigned number.
            if (l.limits[type] == X) {
                EXPECT_EQ(ParseAt(l.id, stream(0)), 0u);
                continue;
            }
            EXPECT_EQ(ParseAt(l.id, stream(l.limits[type])), 1u);
            // For a limit of 2047 there is no number above to try: 2048 needs a twelfth bit, and
            // the token's register number has eleven.
            if (l.limits[type] != ANY) {
                EXPECT_EQ(ParseAt(l.id, stream(l.limits[type] + 1)), 0u);
            }
        }
        // Source modifiers up to 13 pass, 14 and 15 fail, at every level.
        EXPECT_EQ(ParseAt(l.id, {l.version, D3DSIO_MOV, Dst(D3DSPR_TEMP, 0), Src(D3DSPR_TEMP, 0, 0xE4, D3DSPSM_NOT)}),
                  1u);
        // The modifier field begins at bit 24 and D3DSPSM_NOT is 13 in it, so this stream differs
        // from the accepted one above in the modifier alone and the pair pins the bound from both
        // sides.
        EXPECT_EQ(ParseAt(l.id, {l.version, D3DSIO_MOV, Dst(D3DSPR_TEMP, 0), Src(D3DSPR_TEMP, 0, 0xE4, 14u << 24)}),
                  0u);
    }
}

// The level rules' own cases: oT7 yes and oT8 no at vertex 1.x, a1 and i0 no;
// the destination goes through the same rules.
TEST_F(FrameTest, VertexLevelCases) {
    const uint32_t v11 = D3DVS_VERSION(1, 1);
    // The source v0 is valid at this level, so the destination decides each of these results. The
    // limits are those of the vs1x row: 7 for type 6, 1 for type 5 and 0 for type 3.
    EXPECT_EQ(ParseAt(TranslatorId::Vs1x, {v11, D3DSIO_MOV, Dst(D3DSPR_TEXCRDOUT, 7), Src(D3DSPR_INPUT, 0)}), 1u);
    EXPECT_EQ(ParseAt(TranslatorId::Vs1x, {v11, D3DSIO_MOV, Dst(D3DSPR_TEXCRDOUT, 8), Src(D3DSPR_INPUT, 0)}), 0u);
    EXPECT_EQ(ParseAt(TranslatorId::Vs1x, {v11, D3DSIO_MOV, Dst(D3DSPR_ATTROUT, 2), Src(D3DSPR_INPUT, 0)}), 0u);
    EXPECT_EQ(ParseAt(TranslatorId::Vs1x, {v11, D3DSIO_MOV, Dst(D3DSPR_ADDR, 1), Src(D3DSPR_INPUT, 0)}), 0u);
    // OUTPUT shares type number 6 with TEXCRDOUT, but the limit belongs to the level: 11 here
    // against 7 at vertex 1.x.
    EXPECT_EQ(
        ParseAt(TranslatorId::Vs30, {D3DVS_VERSION(3, 0), D3DSIO_MOV, Dst(D3DSPR_OUTPUT, 12), Src(D3DSPR_INPUT, 0)}),
        0u);
    EXPECT_EQ(
        ParseAt(TranslatorId::Vs30, {D3DVS_VERSION(3, 0), D3DSIO_MOV, Dst(D3DSPR_OUTPUT, 11), Src(D3DSPR_INPUT, 0)}),
        1u);
    // The pixel 3.0 level's loop register as a relative address passes; the
    // 2.x level refuses it.
    const Tokens rel30 = {D3DPS_VERSION(3, 0), D3DSIO_MOV, Dst(D3DSPR_TEMP, 0),
                          Src(D3DSPR_INPUT, 0) | D3DSHADER_ADDRMODE_RELATIVE, Src(D3DSPR_LOOP, 0, 0)};
    // The relative flag on v0 announces one more token that names the address register, so this
    // mov has two source words. The loop register is type 15, which the ps30 row allows up to
    // number 0.
    EXPECT_EQ(ParseAt(TranslatorId::Ps30, rel30), 1u);
    Tokens rel20 = rel30;
    rel20[0] = D3DPS_VERSION(2, 0);
    // Only the version word was changed. The ps2x row has -1 for type 15, so the address token
    // makes the parse fail.
    EXPECT_EQ(ParseAt(TranslatorId::Ps2x, rel20), 0u);
}

// ---- the translators' own operations

TEST_F(FrameTest, ResetLevelsAndRecords) {
    VsTranslator1x* v1 = MNew<VsTranslator1x>();
    PsTranslator2x* p2 = MNew<PsTranslator2x>();
    PsTranslator30* p3 = MNew<PsTranslator30>();
    // No stream is involved: the kind and versions checked below come from Reset alone, each class
    // stating its own level.
    v1->Reset();
    p2->Reset();
    p3->Reset();
    EXPECT_EQ(v1->m_uiShaderKind, 1u);
    // The major number is in the high byte and the minor in the low one, so 0x101 is 1.1 and 0x200
    // is 2.0.
    EXPECT_EQ(v1->m_uiIrVersion, 0x101u);
    EXPECT_EQ(v1->m_uiSourceVersion, 0x101u);
    EXPECT_EQ(v1->GetMemberCount(), 16u);
    ASSERT_NE(v1->GetMember(15), nullptr);
    // An index equal to the count must give null, so a caller can walk the members until null.
    EXPECT_EQ(v1->GetMember(16), nullptr);
    EXPECT_EQ(v1->GetMember(0)->ucField, 8u);  // reset record
    EXPECT_EQ(p2->GetMemberCount(), 0u);       // holds twelve, offers none
    EXPECT_EQ(p2->GetMember(0), nullptr);
    EXPECT_EQ(p3->GetMemberCount(), 12u);
    EXPECT_EQ(p3->GetMember(12), nullptr);
    EXPECT_EQ(p2->m_uiIrVersion, 0x200u);
    EXPECT_EQ(p3->m_uiShaderKind, 0u);
    // A vertex instruction is of kind 1 from its reset.
    ShaderIrInstruction* i = v1->CreateInstruction();
    EXPECT_EQ(i->m_uiShaderKind, 1u);
    // CreateInstruction hands the instruction to its caller and does not link it into the program;
    // otherwise deleting it here and the translator next would free it twice.
    delete i;
    delete v1;
    delete p2;
    delete p3;
}

TEST_F(FrameTest, InputRecordPacking) {
    IrInputRecord r;
    // The four bytes are joined by OR, so a single set bit in one of them fails the check.
    EXPECT_EQ(r.ucField | r.ucMasks | r.ucFlags | r.ucUnused, 0u);
    // The record is dirtied first so that Reset has something to clear: the masks go from 0x5A to
    // 0, while the flags go from 0xFF to 0xF8, losing only their low three bits.
    r.ucFlags = 0xFF;
    r.ucMasks = 0x5A;
    r.Reset();
    EXPECT_EQ(r.ucField, 8u);
    EXPECT_EQ(r.ucMasks, 0u);
    EXPECT_EQ(r.ucFlags, 0xF8u);  // bits 3-7 are the code generator's
    // The first mask goes into the low four bits and the second into the high four: 3 and 12 give
    // 0xC3.
    r.SetMasks(3, 12);
    uint32_t word;
    memcpy(&word, &r, 4);
    // Read as a little-endian word the bytes are field 08, masks C3, flags F8 and the unused byte
    // 00. This fixes their order in memory as well as their values.
    EXPECT_EQ(word, 0xF8C308u);
}

// Stream edges the frame names: a version alone, the end token, 0xFFFFFFFF,
// declarations reversed, the 1025th instruction.
TEST_F(FrameTest, StreamEdges) {
    // One translator takes all the parses below, so each parse must also drop the program left by
    // the one before.
    VsTranslator2x* p = MNew<VsTranslator2x>();
    auto parse = [&](const Tokens& t) {
        TokenReader r = Reader(t);
        return p->ParseTokens(r);
    };
    EXPECT_EQ(parse({D3DVS_VERSION(2, 0)}), 1u);
    EXPECT_EQ(p->m_uiCount, 0u);
    // The nop behind the end token must not be counted, which shows that reading stops there.
    EXPECT_EQ(parse({D3DVS_VERSION(2, 0), D3DSIO_END, D3DSIO_NOP}), 1u);
    EXPECT_EQ(p->m_uiCount, 0u);
    // 0xFFFFFFFF ends the program as a success, with the one nop before it kept.
    EXPECT_EQ(parse({D3DVS_VERSION(2, 0), D3DSIO_NOP, 0xFFFFFFFFu, D3DSIO_NOP}), 1u);
    EXPECT_EQ(p->m_uiCount, 1u);
    EXPECT_EQ(p->m_uiIrVersion, 0x200u);
    EXPECT_EQ(parse({D3DVS_VERSION(2, 1), D3DSIO_DCL, Dcl(D3DDECLUSAGE_POSITION), Dst(D3DSPR_INPUT, 0), D3DSIO_NOP,
                     D3DSIO_DCL, Dcl(D3DDECLUSAGE_NORMAL), Dst(D3DSPR_INPUT, 3)}),
              1u);
    EXPECT_EQ(p->m_uiIrVersion, 0x201u);
    // Each declaration is put at the head of the list, so the last one read is printed first, and
    // both come before the nop that stood between them in the stream.
    EXPECT_EQ(irprint::Program(*p), Listing({"dcl_normal v3", "dcl_position v0", "nop"}));
    // A conversion keeps that order.
    VsTranslator30* p3 = MNew<VsTranslator30>();
    // Putting each declaration at the head again while converting would turn the pair back to v0,
    // v3, so the conversion has to keep the order it finds.
    ASSERT_EQ(p3->ConvertProgram(*p), 1u);
    EXPECT_EQ(irprint::Program(*p3), Listing({"dcl_normal v3", "dcl_position v0", "nop"}));
    // The source version stays that of the stream, 2.1, through a conversion; only the IR version
    // moves to 3.0.
    EXPECT_EQ(p3->m_uiSourceVersion, 0x201u);
    EXPECT_EQ(p3->m_uiIrVersion, 0x300u);
    Tokens full = {D3DVS_VERSION(2, 0)};
    full.insert(full.end(), 1025, D3DSIO_NOP);
    // The program holds 1024 instructions. The one after that fails the parse, but those already
    // read stay in the program.
    EXPECT_EQ(parse(full), 0u);
    EXPECT_EQ(p->m_uiCount, 1024u);
    delete p3;
    delete p;  // releases the 1024 instructions of the failed parse
}

// ---- the front ends' chains

struct ChainCase {
    // The three stage flags say which programs the front end must hold after Translate, and ok
    // says what the call returns.
    bool pixel;
    uint32_t version;  // low half of the version token
    bool stage1, stage2, final;
    bool ok;
};

TEST_F(FrameTest, ChainsStartByVersion) {
    // The rows sit on both sides of each boundary. Pixel streams enter at stage 1 up to 1.4, at
    // stage 2 up to 2.1 and at the final level up to 3.0; vertex streams leave stage 1 already
    // after 1.1. A version of 3.1 builds nothing.
    const ChainCase cases[] = {
        {true, 0x104, true, true, true, true},      {true, 0x105, false, true, true, true},
        {true, 0x201, false, true, true, true},     {true, 0x202, false, false, true, true},
        {true, 0x300, false, false, true, true},    {true, 0x301, false, false, false, false},
        {false, 0x100, true, true, true, true},     {false, 0x101, true, true, true, true},
        {false, 0x102, false, true, true, true},    {false, 0x201, false, true, true, true},
        {false, 0x202, false, false, true, true},   {false, 0x300, false, false, true, true},
        {false, 0x301, false, false, false, false},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.pixel ? "pixel 0x" : "vertex 0x") << std::hex << c.version);
        const Tokens t = {(c.pixel ? 0xFFFF0000u : 0xFFFE0000u) | c.version, D3DSIO_MOV, Dst(D3DSPR_TEMP, 0),
                          Src(D3DSPR_INPUT, 0)};
        TokenReader r = Reader(t);
        if (c.pixel) {
            PixelFrontEnd fe;
            // The pointer starts as a non-null dummy, so the null check in the failing case proves
            // that Translate wrote to it.
            PsTranslator30* out = reinterpret_cast<PsTranslator30*>(1);
            EXPECT_EQ(fe.Translate(nullptr, &r, &iface, &out), c.ok ? 1u : 0u);
            EXPECT_EQ(fe.Stage1() != nullptr, c.stage1);
            EXPECT_EQ(fe.Stage2() != nullptr, c.stage2);
            EXPECT_EQ(fe.FinalProgram() != nullptr, c.final);
            // The version is reported even for 0x301, which no level takes.
            EXPECT_EQ(fe.GetVersion(), c.version);
            if (c.ok) {
                ASSERT_NE(out, nullptr);
                // A parse keeps the stream's version; a conversion states its level.
                EXPECT_EQ(out->m_uiIrVersion, c.stage2 ? 0x300u : c.version);
                EXPECT_EQ(out->m_uiSourceVersion, c.version);
                // After a success the program belongs to the caller. The front end still reports a
                // final program at this point, yet this delete is what releases the returned one.
                delete out;
            } else {
                EXPECT_EQ(out, nullptr);
            }
        } else {
            VertexFrontEnd fe;
            VsTranslator30* out = nullptr;
            // The vertex chain needs no interface for a stream: every pointer except the reader
            // and the result is null.
            EXPECT_EQ(fe.Translate(nullptr, nullptr, nullptr, &r, nullptr, &out), c.ok ? 1u : 0u);
            EXPECT_EQ(fe.Stage1() != nullptr, c.stage1);
            EXPECT_EQ(fe.Stage2() != nullptr, c.stage2);
            EXPECT_EQ(fe.FinalProgram() != nullptr, c.final);
            if (c.ok) {
                EXPECT_EQ(out->m_uiShaderKind, 1u);
                EXPECT_EQ(out->m_uiSourceVersion, c.version);
                delete out;
            }
        }
    }
}

TEST_F(FrameTest, NoStreamNeedsItsRecords) {
    const Tokens zero = {0xFFFF0000u, D3DSIO_NOP};  // a version of 0 is no stream
    TokenReader r = Reader(zero);
    {
        PixelFrontEnd fe;
        PsTranslator30* out = nullptr;
        // With no usable stream the front end turns to the state records, and those are null here,
        // so the call fails without building a stage.
        EXPECT_EQ(fe.Translate(nullptr, &r, &iface, &out), 0u);
        EXPECT_EQ(fe.Stage1(), nullptr);
        EXPECT_EQ(fe.GetVersion(), 0u);
        EXPECT_EQ(fe.Translate(nullptr, nullptr, &iface, &out), 0u);
    }
    {
        VertexFrontEnd fe;
        VsTranslator30* out = nullptr;
        EXPECT_EQ(fe.Translate(nullptr, nullptr, nullptr, &r, nullptr, &out), 0u);
        EXPECT_EQ(fe.Stage2(), nullptr);
    }
}

// A failure in the last step leaves the final program in the front end,
// which frees it with the others (the sanitizer run checks the leak).
TEST_F(FrameTest, FailedLastStepKeepsFinalProgram) {
    // A 2.x declaration of a colour output cannot be said at 3.0.
    const Tokens t = {D3DPS_VERSION(2, 0), D3DSIO_DCL, Dcl(0), Dst(D3DSPR_COLOROUT, 0)};
    // The ps2x register rules allow colour outputs up to number 3, so the parse passes and it is
    // the conversion to 3.0 that fails.
    TokenReader r = Reader(t);
    PixelFrontEnd fe;
    PsTranslator30* out = nullptr;
    EXPECT_EQ(fe.Translate(nullptr, &r, &iface, &out), 0u);
    EXPECT_EQ(out, nullptr);
    // The result pointer stayed null, so the test has nothing to delete, although the final
    // program had been created before the failure.
    EXPECT_NE(fe.FinalProgram(), nullptr);
    // Pixel streams need the interface.
    const Tokens t2 = {D3DPS_VERSION(1, 1), D3DSIO_NOP};
    TokenReader r2 = Reader(t2);
    PixelFrontEnd fe2;
    EXPECT_EQ(fe2.Translate(nullptr, &r2, nullptr, &out), 0u);
}

}  // namespace
}  // namespace fetest
