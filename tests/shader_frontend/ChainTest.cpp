// Programs carried up the chains: the vertex levels' default input and
// output declarations, the pixel levels' input records, and the 1.x pixel
// conversion's sequences, as listings written by hand.
#include <cstring>

#include "tests/shader_frontend/Encoder.h"

namespace fetest {
namespace {

// Writes shader token streams by hand, runs them through the vertex or pixel front end and
// compares the printed programs with literal listings. Vertex and Pixel do the translation, print
// the 2.x program that the front end keeps and the 3.0 program it hands over, then delete the
// latter. The record tests call the translators' Parse and ConvertProgram directly, since they
// need m_aoRecords rather than text. PixelCases is shared by the sequence test, which compares
// listings, and the truncation test, which cuts the same streams at every length, so a new row
// extends both.
constexpr uint32_t XYZW = 15, XYZ = 7, XY = 3, X_ = 1, W_ = 8;
// Repeats a two-bit component number in the four swizzle fields: 0x55 is 01 01 01 01 in binary, so
// Rep(3) is 0xFF, which the listings print as .w (c2.w, r8.w). c must stay within 0 to 3, or the
// product spills into a neighbouring field.
constexpr uint32_t Rep(uint32_t c) { return c * 0x55; }

// Turns token streams into listing text. The helpers report a failed translation through gtest's
// macros and leave the caller an empty string, so the caller's own comparison fails too instead of
// reading a null program.
class ChainTest : public FrontEndFixture {
protected:
    // The 2.x and 3.0 listings of a pixel stream.
    void Pixel(const Tokens& t, std::string* ps2, std::string* ps3) {
        TokenReader r = Reader(t);
        PixelFrontEnd fe;
        PsTranslator30* out = nullptr;
        // ASSERT_EQ needs a function that returns void, which is why the listings leave through
        // pointers. It ends Pixel alone: after a failure Ps2 carries on with its string still
        // empty.
        ASSERT_EQ(fe.Translate(nullptr, &r, &iface, &out), 1u);
        // The 2.x program is borrowed from fe, so it is printed while fe lives and is not deleted
        // here. The 3.0 program in out passes to the caller, hence the delete below.
        if (ps2 != nullptr) *ps2 = irprint::Program(*fe.Stage2());
        if (ps3 != nullptr) *ps3 = irprint::Program(*out);
        delete out;
    }
    std::string Ps2(const Tokens& t) {
        std::string s;
        Pixel(t, &s, nullptr);
        return s;
    }
    std::string Vertex(const Tokens& t, std::string* vs2 = nullptr) {
        TokenReader r = Reader(t);
        VertexFrontEnd fe;
        VsTranslator30* out = nullptr;
        // Vertex returns a value, so it uses EXPECT_EQ, which does not leave the function; the
        // null test that follows keeps a failed translation from being dereferenced.
        EXPECT_EQ(fe.Translate(nullptr, nullptr, nullptr, &r, nullptr, &out), 1u);
        if (out == nullptr) return "";
        if (vs2 != nullptr) *vs2 = irprint::Program(*fe.Stage2());
        std::string s = irprint::Program(*out);
        delete out;
        return s;
    }
};

// ---- vertex

TEST_F(ChainTest, Vs10DeclaresWhatItReads) {
    std::string vs2;
    const std::string vs3 =
        Vertex({D3DVS_VERSION(1, 0), D3DSIO_ADD, Dst(D3DSPR_TEMP, 0), Src(D3DSPR_INPUT, 0), Src(D3DSPR_INPUT, 3),
                D3DSIO_MOV, Dst(D3DSPR_RASTOUT, 0), Src(D3DSPR_TEMP, 0), D3DSIO_MOV, Dst(D3DSPR_TEXCRDOUT, 0),
                Src(D3DSPR_INPUT, 7), D3DSIO_MOV, Dst(D3DSPR_TEMP, 1), Src(D3DSPR_CONST, 4)},
               &vs2);
    // The 1.0 stream holds no declaration tokens. The three dcl lines come from the reads of v0,
    // v3 and v7, whose register numbers imply position, normal and texcoord0; the read of c4 adds
    // none.
    EXPECT_EQ(vs2, Listing({"dcl_position v0", "dcl_normal v3", "dcl_texcoord0 v7", "add r0, v0, v3", "mov oPos, r0",
                            "mov oT0, v7", "mov r1, c4"}));
    // At 3.0 the written outputs are declared ahead of the inputs and renamed in the body: oPos
    // becomes o0, and oT0 becomes o5. The input declarations carry over unchanged from the 2.x
    // listing.
    EXPECT_EQ(vs3, Listing({"dcl_position o0", "dcl_texcoord0 o5", "dcl_position v0", "dcl_normal v3",
                            "dcl_texcoord0 v7", "add r0, v0, v3", "mov o0, r0", "mov o5, v7", "mov r1, c4"}));
}

// From 1.1 on the stream's own declarations stand. v5 is read here without being declared, and the
// translation succeeds without adding a dcl for it.
TEST_F(ChainTest, Vs11KeepsItsOwnDeclarations) {
    std::string vs2;
    Vertex({D3DVS_VERSION(1, 1), D3DSIO_DCL, Dcl(D3DDECLUSAGE_POSITION), Dst(D3DSPR_INPUT, 0), D3DSIO_MOV,
            Dst(D3DSPR_RASTOUT, 0), Src(D3DSPR_INPUT, 0), D3DSIO_MOV, Dst(D3DSPR_ATTROUT, 0), Src(D3DSPR_INPUT, 5)},
           &vs2);
    EXPECT_EQ(vs2, Listing({"dcl_position v0", "mov oPos, v0", "mov oD0, v5"}));
}

// The output registers: oPos.xyzw, oD0.xyz, oD0.w and oT3.xy give o0, o3 (the OR of the
// two writes) and o8 declarations first; colour writes saturate; a
// texture-coordinate output read as a source becomes o(n + 5).
TEST_F(ChainTest, Vs30OutputDeclarations) {
    const std::string vs3 =
        Vertex({D3DVS_VERSION(2, 0), D3DSIO_MOV, Dst(D3DSPR_RASTOUT, 0), Src(D3DSPR_INPUT, 0), D3DSIO_MOV,
                Dst(D3DSPR_ATTROUT, 0, XYZ), Src(D3DSPR_INPUT, 1), D3DSIO_MOV, Dst(D3DSPR_ATTROUT, 0, W_),
                Src(D3DSPR_CONST, 0), D3DSIO_MOV, Dst(D3DSPR_TEXCRDOUT, 3, XY), Src(D3DSPR_INPUT, 2), D3DSIO_ADD,
                Dst(D3DSPR_TEMP, 0), Src(D3DSPR_TEXCRDOUT, 3, 0x1B, D3DSPSM_NEG), Src(D3DSPR_CONST, 1)});
    // The two oD0 masks combine to 7 | 8 = 15, a full mask, so o3 is declared without a suffix,
    // while o8 keeps .xy. The later read of oT3 does not widen that declaration, since writes
    // alone count. Swizzle 0x1B is 00 01 10 11 in binary; read from the low bits up it selects w,
    // z, y, x.
    EXPECT_EQ(vs3, Listing({"dcl_position o0", "dcl_color0 o3", "dcl_texcoord3 o8.xy", "mov o0, v0",
                            "mov_sat o3.xyz, v1", "mov_sat o3.w, c0", "mov o8.xy, v2", "add r0, -o8.wzyx, c1"}));
    // Nothing written, nothing declared.
    EXPECT_EQ(Vertex({D3DVS_VERSION(2, 0), D3DSIO_MOV, Dst(D3DSPR_TEMP, 0), Src(D3DSPR_INPUT, 0)}),
              Listing({"mov r0, v0"}));
    // oT7 becomes o12, which a parsed 3.0 stream may not name.
    EXPECT_EQ(Vertex({D3DVS_VERSION(2, 0), D3DSIO_MOV, Dst(D3DSPR_TEXCRDOUT, 7), Src(D3DSPR_INPUT, 0)}),
              Listing({"dcl_texcoord7 o12", "mov o12, v0"}));
}

// ---- pixel input records

TEST_F(ChainTest, Ps1xRecords) {
    iface.uiFlags = ShaderInterface::kColourMaskFlag;
    iface.auiSlots[0] = 2u << 6;  // stage 0 reads coordinate set 2
    iface.auiSlots[2] = 1;        // slot 2 projects
    iface.SetCoordMask(2, 0x3);
    const Tokens t = {D3DPS_VERSION(1, 1), D3DSIO_TEXCOORD,     Dst(D3DSPR_TEXTURE, 1),
                      D3DSIO_MOV,          Dst(D3DSPR_TEMP, 0), Src(D3DSPR_TEXTURE, 1)};
    TokenReader r = Reader(t);
    PsTranslator1x* p = MNew<PsTranslator1x>();
    ASSERT_EQ(p->Parse(&r, &iface), 1u);
    EXPECT_EQ(p->m_aoRecords[0].ucField, 0u);
    // The mask byte is 0x0F because kColourMaskFlag was set above. The 2.x test leaves the flag
    // clear and expects 0 in the same byte.
    EXPECT_EQ(p->m_aoRecords[0].ucMasks, 0x0Fu);
    // The & 7 keeps the three low flag bits, where colour, centroid and projection are compared;
    // the bits above them are left unchecked.
    EXPECT_EQ(p->m_aoRecords[0].ucFlags & 7, IrInputRecord::kColour);
    EXPECT_EQ(p->m_aoRecords[4].ucField, 8u);
    EXPECT_EQ(p->m_aoRecords[4].CoordMask(), 0x3u);
    // Record 4 belongs to texture stage 0. Its slot word, 2u << 6 = 128, has bit 0 clear, so the
    // projection is taken from slot 2, the coordinate set the stage reads, just as the mask 0x3
    // is. Looking it up by stage would lose the flag.
    EXPECT_EQ(p->m_aoRecords[4].ucFlags & 7, IrInputRecord::kProjected);
    EXPECT_EQ(p->m_aoRecords[5].ucField, 0xF8u);  // texcoord t1 before 1.4
    EXPECT_EQ(p->m_aoRecords[5].ucFlags & 7, 0u);
    // In 1.4 texcrd changes no record.
    const Tokens t14 = {D3DPS_VERSION(1, 4), D3DSIO_TEXCOORD, Dst(D3DSPR_TEMP, 1), Src(D3DSPR_TEXTURE, 1)};
    TokenReader r14 = Reader(t14);
    // The same translator parses a second stream. Record 5 still held 0xF8 from the first one, so
    // the 8 expected next also shows that Parse sets the records up afresh.
    ASSERT_EQ(p->Parse(&r14, &iface), 1u);
    EXPECT_EQ(p->m_aoRecords[5].ucField, 8u);
    // Predicated instructions parse at 1.x; registers past the files fail.
    const Tokens bad[] = {
        {D3DPS_VERSION(1, 4), D3DSIO_MOV, Dst(D3DSPR_TEMP, 6), Src(D3DSPR_TEMP, 0)},
        {D3DPS_VERSION(1, 4), D3DSIO_MOV, Dst(D3DSPR_TEMP, 0), Src(D3DSPR_CONST, 8)},
        {D3DPS_VERSION(1, 4), D3DSIO_MOV, Dst(D3DSPR_TEMP, 0), Src(D3DSPR_TEXTURE, 6)},
    };
    // Each stream names the first register past a 1.4 file: r6 after r0 to r5, c8 after c0 to c7,
    // t6 after t0 to t5.
    for (const Tokens& b : bad) {
        TokenReader rb = Reader(b);
        EXPECT_EQ(p->Parse(&rb, &iface), 0u);
    }
    delete p;
}

// Checks both ways of filling 3.0 records: p2's parsed program is converted into p3, and then p3
// parses a 3.0 stream of its own.
TEST_F(ChainTest, Ps2xAndPs30Records) {
    iface.auiSlots[1] = 3u << 6;
    iface.SetCoordMask(3, 0x7);
    iface.SetCoordMask(2, 0x5);
    // 2.x: centroid on t2 marks record 6 only; colour records without the
    // flag have byte 1 = 0 and byte 0 = 15.
    const Tokens t2 = {D3DPS_VERSION(2, 0),
                       D3DSIO_DCL,
                       Dcl(0),
                       Dst(D3DSPR_TEXTURE, 2, XYZW, D3DSPDM_MSAMPCENTROID),
                       D3DSIO_DCL,
                       Dcl(0),
                       Dst(D3DSPR_INPUT, 0)};
    TokenReader r2 = Reader(t2);
    PsTranslator2x* p2 = MNew<PsTranslator2x>();
    ASSERT_EQ(p2->Parse(&r2, &iface), 1u);
    EXPECT_EQ(p2->m_aoRecords[0].ucField, 15u);
    EXPECT_EQ(p2->m_aoRecords[0].ucMasks, 0u);
    // The v0 declaration carries no centroid modifier, yet the flag is expected: a colour record
    // gets it without being asked, unlike in the 1.x parse above, where kColour stands alone.
    EXPECT_EQ(p2->m_aoRecords[0].ucFlags & 7, IrInputRecord::kColour | IrInputRecord::kCentroid);
    EXPECT_EQ(p2->m_aoRecords[6].ucFlags & 7, IrInputRecord::kCentroid);
    EXPECT_EQ(p2->m_aoRecords[5].ucFlags & 7, 0u);
    EXPECT_EQ(p2->m_aoRecords[5].CoordMask(), 0x7u);  // stage 1 reads set 3, not its declarations
    // Converted to 3.0: records 2-9 are the texture records, 10 and 11 the
    // colour records again; t2 is read as v4 and declared as texcoord2.
    PsTranslator30* p3 = MNew<PsTranslator30>();
    ASSERT_EQ(p3->ConvertProgram(*p2), 1u);
    // Texture n has record 4 + n at 2.x but is read as v(2 + n) at 3.0, where records follow the
    // input register. So t2 moves from record 6 to record 4, and the bytes must match exactly.
    EXPECT_EQ(memcmp(&p3->m_aoRecords[4], &p2->m_aoRecords[6], 4), 0);
    EXPECT_EQ(memcmp(&p3->m_aoRecords[10], &p2->m_aoRecords[0], 4), 0);
    EXPECT_EQ(memcmp(&p3->m_aoRecords[11], &p2->m_aoRecords[1], 4), 0);
    EXPECT_EQ(irprint::Program(*p3), Listing({"dcl_color0 v0", "dcl_texcoord2_centroid v4"}));
    // 3.0: texcoord2 .xy centroid under field 0b0101 gives 0b0001 and the
    // centroid flag; a colour declaration without the flag keeps mask 0 and
    // sets colour and centroid.
    const Tokens t3 = {D3DPS_VERSION(3, 0),
                       D3DSIO_DCL,
                       Dcl(D3DDECLUSAGE_TEXCOORD, 2),
                       Dst(D3DSPR_INPUT, 4, XY, D3DSPDM_MSAMPCENTROID),
                       D3DSIO_DCL,
                       Dcl(D3DDECLUSAGE_COLOR, 0),
                       Dst(D3DSPR_INPUT, 1)};
    TokenReader r3 = Reader(t3);
    // p3 still holds the converted program, so this parse has to replace its records. Register
    // numbers now index them directly: the declarations of v4 and v1 show up in records 4 and 1.
    ASSERT_EQ(p3->Parse(&r3, &iface), 1u);
    EXPECT_EQ(p3->m_aoRecords[4].CoordMask(), 0x1u);
    EXPECT_EQ(p3->m_aoRecords[4].ucFlags & 7, IrInputRecord::kCentroid);
    EXPECT_EQ(p3->m_aoRecords[1].ColourMask(), 0u);
    EXPECT_EQ(p3->m_aoRecords[1].ucFlags & 7, IrInputRecord::kColour | IrInputRecord::kCentroid);
    // v0 is not declared by this stream, so its record holds what Parse gives an undeclared input.
    EXPECT_EQ(p3->m_aoRecords[0].ucField, 8u);
    delete p3;
    delete p2;
}

// ---- the 1.x conversion's sequences

struct PixelCase {
    const char* name;
    // Must begin with the version token: EveryTruncationIsClean looks at the first token to choose
    // between the pixel and vertex front ends.
    Tokens stream;
    // The expected program after conversion from 1.x to 2.x, before the step to 3.0 renames its
    // registers.
    std::string ps2;
};

// Built once, on the first call, and returned by reference to both tests. To read the listings: a
// 1.x temporary r(n) becomes r(n + 8), so r0 is r8 and r5 is r13, which frees the low numbers for
// texture registers: the value sampled into t0 lives in r0, while t0 itself stays the incoming
// coordinate. r14 holds the first half of a co-issued pair, and r15 to r17 hold sources whose
// modifier needs an instruction of its own.
const std::vector<PixelCase>& PixelCases() {
    // The version changes the result for one opcode: D3DSIO_TEXCOORD at 1.1 saturates the
    // coordinate into r1 and fills w from a constant, while at 1.4 it is a plain move into the
    // masked temporary.
    const uint32_t v11 = D3DPS_VERSION(1, 1), v14 = D3DPS_VERSION(1, 4);
    // The result must end in oC0, saturated. When the last instruction is arithmetic and writes
    // all of r0, as in the cnd row, it is redirected there; otherwise "mov_sat oC0, r8" is
    // appended, as after a texture load, a partial write or a write to another register. In the
    // co-issued row the colour half waits in r14 until the alpha half has run, because both halves
    // must read r0 as it was before the pair.
    static const std::vector<PixelCase> cases = {
        {"tex t0; mov r0, t0",
         {v11, D3DSIO_TEX, Dst(D3DSPR_TEXTURE, 0), D3DSIO_MOV, Dst(D3DSPR_TEMP, 0), Src(D3DSPR_TEXTURE, 0)},
         Listing({"dcl_volume_u2 s0", "dcl t0", "texld r0, t0, s0", "mov_sat oC0, r0"})},
        {"co-issued pair",
         {v11, D3DSIO_MUL, Dst(D3DSPR_TEMP, 0, XYZ), Src(D3DSPR_TEMP, 1), Src(D3DSPR_CONST, 0),
          D3DSIO_ADD | D3DSI_COISSUE, Dst(D3DSPR_TEMP, 0, W_), Src(D3DSPR_TEMP, 0), Src(D3DSPR_CONST, 1)},
         Listing({"mul r14.xyz, r9, c0", "add r8.w, r8, c1", "mov r8.xyz, r14", "mov_sat oC0, r8"})},
        {"add_x2_sat in the middle",
         {v11, D3DSIO_ADD, Dst(D3DSPR_TEMP, 0, XYZW, D3DSPDM_SATURATE, 1), Src(D3DSPR_TEMP, 1), Src(D3DSPR_TEMP, 2),
          D3DSIO_MOV, Dst(D3DSPR_TEMP, 1), Src(D3DSPR_TEMP, 0)},
         Listing({"add_x2 r8, r9, r10", "mov_sat r8, r8", "mov r9, r8", "mov_sat oC0, r8"})},
        {"add_x2_sat last",
         {v11, D3DSIO_ADD, Dst(D3DSPR_TEMP, 0, XYZW, D3DSPDM_SATURATE, 1), Src(D3DSPR_TEMP, 1), Src(D3DSPR_TEMP, 2)},
         Listing({"add_x2 r8, r9, r10", "mov_sat oC0, r8"})},
        {"times-two-negate source",
         {v14, D3DSIO_MOV, Dst(D3DSPR_TEMP, 0), Src(D3DSPR_TEMP, 1, 0xE4, D3DSPSM_X2NEG)},
         Listing({"mov_x2 r15, r9", "mov_sat oC0, -r15"})},
        {"bias, sign-scale and complement",
         {v11, D3DSIO_MAD, Dst(D3DSPR_TEMP, 1), Src(D3DSPR_INPUT, 0, 0xE4, D3DSPSM_BIAS),
          Src(D3DSPR_TEMP, 0, 0xE4, D3DSPSM_SIGNNEG), Src(D3DSPR_CONST, 2, Rep(3), D3DSPSM_COMP)},
         Listing({"dcl v0", "sub r15, v0, c31969.w", "sub_x2 r16, r8, c31969.w", "sub r17, c31969.z, c2.w",
                  "mad r9, r15, -r16, r17", "mov_sat oC0, r8"})},
        {"cnd",
         {v11, D3DSIO_CND, Dst(D3DSPR_TEMP, 0), Src(D3DSPR_TEMP, 0, Rep(3)), Src(D3DSPR_TEMP, 1), Src(D3DSPR_CONST, 0)},
         Listing({"sub r15, r8.w, c31969.w", "cmp_c1_sat oC0, r15, r9, c0"})},
        {"texcoord at 1.1",
         {v11, D3DSIO_TEXCOORD, Dst(D3DSPR_TEXTURE, 1)},
         Listing({"dcl t1", "mov_sat r1, t1", "mov r1.w, c31969.z", "mov_sat oC0, r8"})},
        {"texcrd at 1.4",
         {v14, D3DSIO_TEXCOORD, Dst(D3DSPR_TEMP, 0, XYZ), Src(D3DSPR_TEXTURE, 0)},
         Listing({"dcl t0", "mov r8.xyz, t0", "mov_sat oC0, r8"})},
        {"texld with divide by w at 1.4",
         {v14, D3DSIO_TEX, Dst(D3DSPR_TEMP, 0), Src(D3DSPR_TEXTURE, 0, 0xE4, D3DSPSM_DW)},
         Listing({"dcl_volume_u2 s0", "dcl t0", "mov r15, t0.xyzz", "texldp r8, r15, s0", "mov_sat oC0, r8"})},
        {"texm3x3pad, texm3x3pad, texm3x3tex",
         {v11, D3DSIO_TEX, Dst(D3DSPR_TEXTURE, 0), D3DSIO_TEXM3x3PAD, Dst(D3DSPR_TEXTURE, 1), Src(D3DSPR_TEXTURE, 0),
          D3DSIO_TEXM3x3PAD, Dst(D3DSPR_TEXTURE, 2), Src(D3DSPR_TEXTURE, 0), D3DSIO_TEXM3x3TEX, Dst(D3DSPR_TEXTURE, 3),
          Src(D3DSPR_TEXTURE, 0)},
         Listing({"dcl_volume_u4 s3", "dcl t3", "dcl t2", "dcl t1", "dcl_volume_u2 s0", "dcl t0", "texld r0, t0, s0",
                  "dp3 r1.x, r0, t1", "dp3 r1.y, r0, t2", "dp3 r1.z, r0, t3", "mov r1.w, c31969.x", "texld r3, r1, s3",
                  "mov_sat oC0, r8"})},
        {"texm3x2pad, texm3x2depth",
         {D3DPS_VERSION(1, 3), D3DSIO_TEX, Dst(D3DSPR_TEXTURE, 0), D3DSIO_TEXM3x2PAD, Dst(D3DSPR_TEXTURE, 1),
          Src(D3DSPR_TEXTURE, 0), D3DSIO_TEXM3x2DEPTH, Dst(D3DSPR_TEXTURE, 2), Src(D3DSPR_TEXTURE, 0)},
         Listing({"dcl t2", "dcl t1", "dcl_volume_u2 s0", "dcl t0", "texld r0, t0, s0", "dp3 r1.x, r0, t1",
                  "dp3 r1.y, r0, t2", "mul r1.z, r1.y, r1.y", "cmp r1.xy, -r1.z, c31969.z, r1", "rcp r1.y, r1.y",
                  "mul_sat oDepth.x, r1.y, r1.x", "mov_sat oC0, r8"})},
        {"texbem parsed: its own stage's matrix",
         {v11, D3DSIO_TEX, Dst(D3DSPR_TEXTURE, 0), D3DSIO_TEXBEM, Dst(D3DSPR_TEXTURE, 1), Src(D3DSPR_TEXTURE, 0)},
         Listing({"dcl t1", "dcl_volume_u2 s1", "dcl_volume_u2 s0", "dcl t0", "texld r0, t0, s0",
                  "dp2add r15.x, r0, c31754.xyyy, t1.x", "dp2add r15.y, r0, c31754.zwww, t1.y", "mov r15.zw, t1",
                  "texld r1, r15, s1", "mov_sat oC0, r8"})},
        {"texbeml with a sign-scaled bump",
         {v11, D3DSIO_TEX, Dst(D3DSPR_TEXTURE, 0), D3DSIO_TEXBEML, Dst(D3DSPR_TEXTURE, 1),
          Src(D3DSPR_TEXTURE, 0, 0xE4, D3DSPSM_SIGN)},
         Listing({"dcl t1", "dcl_volume_u2 s1", "dcl_volume_u2 s0", "dcl t0", "texld r0, t0, s0",
                  "sub_x2 r16, r0, c31969.w", "dp2add r15.x, r16, c31754.xyyy, t1.x",
                  "dp2add r15.y, r16, c31754.zwww, t1.y", "mov r15.zw, t1", "texld r1, r15, s1",
                  "mad_sat r16.x, r16.z, c31746.x, c31746.y", "mul r1.xyz, r1, r16.x", "mov_sat oC0, r8"})},
        {"texm3x3spec reads its eye from the constant",
         {v11, D3DSIO_TEX, Dst(D3DSPR_TEXTURE, 0), D3DSIO_TEXM3x3PAD, Dst(D3DSPR_TEXTURE, 1), Src(D3DSPR_TEXTURE, 0),
          D3DSIO_TEXM3x3PAD, Dst(D3DSPR_TEXTURE, 2), Src(D3DSPR_TEXTURE, 0), D3DSIO_TEXM3x3SPEC, Dst(D3DSPR_TEXTURE, 3),
          Src(D3DSPR_TEXTURE, 0), Src(D3DSPR_CONST, 0)},
         Listing({"dcl_volume_u2 s3", "dcl t3", "dcl t2", "dcl t1", "dcl_volume_u2 s0", "dcl t0", "texld r0, t0, s0",
                  "dp3 r1.x, r0, t1", "dp3 r1.y, r0, t2", "dp3 r1.z, r0, t3", "dp3_x2 r2, r1, c0", "mul r2, r1, r2",
                  "dp3 r1, r1, r1", "mul r1, r1, c0", "sub r1, r2, r1", "mov r1.w, t3", "texld r3, r1, s3",
                  "mov_sat oC0, r8"})},
        {"texm3x3vspec builds its eye from the rows' w",
         {v11, D3DSIO_TEX, Dst(D3DSPR_TEXTURE, 0), D3DSIO_TEXM3x3PAD, Dst(D3DSPR_TEXTURE, 1), Src(D3DSPR_TEXTURE, 0),
          D3DSIO_TEXM3x3PAD, Dst(D3DSPR_TEXTURE, 2), Src(D3DSPR_TEXTURE, 0), D3DSIO_TEXM3x3VSPEC,
          Dst(D3DSPR_TEXTURE, 3), Src(D3DSPR_TEXTURE, 0)},
         Listing({"dcl_volume_u2 s3", "dcl t3",
                  "dcl t2",           "dcl t1",
                  "dcl_volume_u2 s0", "dcl t0",
                  "texld r0, t0, s0", "dp3 r1.x, r0, t1",
                  "dp3 r1.y, r0, t2", "dp3 r1.z, r0, t3",
                  "mov r3.x, t1.w",   "mov r3.y, t2.w",
                  "mov r3.z, t3.w",   "dp3_x2 r2, r1, r3",
                  "mul r2, r1, r2",   "dp3 r1, r1, r1",
                  "mul r1, r1, r3",   "sub r1, r2, r1",
                  "mov r1.w, t3",     "texld r3, r1, s3",
                  "mov_sat oC0, r8"})},
        {"texdepth",
         {v14, D3DSIO_TEXDEPTH, Dst(D3DSPR_TEMP, 5)},
         Listing({"mul r13.z, r13.y, r13.y", "cmp r13.xy, -r13.z, c31969.z, r13", "rcp r13.y, r13.y",
                  "mul oDepth.x, r13.y, r13.x", "mov_sat oC0, r8"})},
        {"bem",
         {v14, D3DSIO_BEM, Dst(D3DSPR_TEMP, 0, XY), Src(D3DSPR_TEMP, 1), Src(D3DSPR_TEMP, 2)},
         Listing({"dp2add r8.x, r10, c31753.xyyy, r9.x", "dp2add r8.y, r10, c31753.zwww, r9.y", "mov_sat oC0, r8"})},
    };
    // The spec rows compute 2(N.E)N - (N.N)E with N in r1 and E the eye. For N = (1,0,1), E =
    // (0,0,1): dp3_x2 gives 2, r2 becomes (2,0,2), N.N is 2, and the difference is (2,0,0), the
    // reflection scaled by N.N. The depth rows compute x / y: -(y * y) reaches 0 just when y is 0,
    // and cmp then puts one constant in both x and y, so that rcp does not divide by zero. With x
    // = 1 and y = 4 the depth is 0.25.
    return cases;
}

// Compares the 2.x listing of each row. EXPECT_EQ lets the loop go on after a mismatch, and the
// trace adds the row's name to the report.
TEST_F(ChainTest, Ps1xConversionSequences) {
    for (const PixelCase& c : PixelCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ps2(c.stream), c.ps2);
    }
}

// Every truncation of every stream is read without passing its end; the
// translation fails or succeeds, and the sanitizer run checks the rest.
TEST_F(ChainTest, EveryTruncationIsClean) {
    std::vector<Tokens> streams;
    for (const PixelCase& c : PixelCases()) streams.push_back(c.stream);
    // Adds what the pixel rows lack: a matrix macro, a relative constant, an end token and a
    // comment whose length field announces two tokens. A cut just after the comment token leaves
    // that length pointing beyond the buffer.
    streams.push_back({D3DVS_VERSION(1, 1), D3DSIO_DCL, Dcl(D3DDECLUSAGE_POSITION), Dst(D3DSPR_INPUT, 0), D3DSIO_M4x4,
                       Dst(D3DSPR_RASTOUT, 0), Src(D3DSPR_INPUT, 0), Src(D3DSPR_CONST, 0), D3DSIO_MOV,
                       Dst(D3DSPR_ATTROUT, 0), Src(D3DSPR_CONST, 4) | D3DSHADER_ADDRMODE_RELATIVE,
                       D3DSIO_COMMENT | (2u << 16), 1, 2, D3DSIO_END});
    // A stream that is parsed at 3.0 directly, without conversion. Its two-token declarations and
    // the four literal values of its def give cuts that fall inside an instruction's operands.
    streams.push_back({D3DPS_VERSION(3, 0),
                       D3DSIO_DCL,
                       Dcl(D3DDECLUSAGE_TEXCOORD, 1),
                       Dst(D3DSPR_INPUT, 1),
                       D3DSIO_DCL,
                       Dcl(0, 0, D3DSTT_2D),
                       Dst(D3DSPR_SAMPLER, 0),
                       D3DSIO_DEF,
                       Dst(D3DSPR_CONST, 0),
                       1,
                       2,
                       3,
                       4,
                       D3DSIO_TEX,
                       Dst(D3DSPR_TEMP, 0),
                       Src(D3DSPR_INPUT, 1),
                       Src(D3DSPR_SAMPLER, 0),
                       D3DSIO_MOV,
                       Dst(D3DSPR_COLOROUT, 0),
                       Src(D3DSPR_TEMP, 0)});
    for (const Tokens& full : streams) {
        // The bound is inclusive, so the run goes from an empty stream to the whole one.
        for (size_t n = 0; n <= full.size(); ++n) {
            // A buffer of exactly n tokens, so any read past it is caught.
            std::vector<uint32_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
            TokenReader r;
            // Init takes a length in bytes: 5 tokens are passed as 20.
            r.Init(cut.data(), static_cast<MUINT32>(n * 4));
            // A pixel version token has 0xFFFF in its high half, a vertex one 0xFFFE. The test
            // reads full rather than cut, because cut has no first element when n is 0; that
            // length is passed on as a null reader.
            if ((full[0] & 0xFFFF0000u) == 0xFFFF0000u) {
                PixelFrontEnd fe;
                PsTranslator30* out = nullptr;
                // out is taken over for deletion on success alone. A failed translation is an
                // accepted outcome here, so the return value is not checked.
                if (fe.Translate(nullptr, n != 0 ? &r : nullptr, &iface, &out)) delete out;
            } else {
                VertexFrontEnd fe;
                VsTranslator30* out = nullptr;
                if (fe.Translate(nullptr, nullptr, nullptr, n != 0 ? &r : nullptr, nullptr, &out)) delete out;
            }
        }
    }
}

// A failure in the middle of the chain: the stream parses as 1.1 but has no instruction whose
// result could be moved to oC0.
TEST_F(ChainTest, Ps1xConversionFailures) {
    // Only definitions: nothing to end on.
    const Tokens defs = {D3DPS_VERSION(1, 1), D3DSIO_DEF, Dst(D3DSPR_CONST, 0), 0, 0, 0, 0};
    TokenReader r = Reader(defs);
    PixelFrontEnd fe;
    PsTranslator30* out = nullptr;
    EXPECT_EQ(fe.Translate(nullptr, &r, &iface, &out), 0u);
    // The 2.x program exists although the translation failed, so a non-null Stage2() is no sign of
    // success; the return value and FinalProgram() are.
    EXPECT_NE(fe.Stage2(), nullptr);
    EXPECT_EQ(fe.FinalProgram(), nullptr);
}

// The 1.x chain at 3.0: texture registers read as inputs 2 up, declared as
// texture coordinates; samplers as sample declarations.
TEST_F(ChainTest, Ps1xAtLevel30) {
    std::string ps3;
    Pixel({D3DPS_VERSION(1, 1), D3DSIO_TEX, Dst(D3DSPR_TEXTURE, 0), D3DSIO_MOV, Dst(D3DSPR_TEMP, 0),
           Src(D3DSPR_TEXTURE, 0)},
          nullptr, &ps3);
    // The same stream as the first row of PixelCases. Between the two levels t0 turns into v2 (2 +
    // 0), in the declaration and in the texld alike, while r0, s0 and the saturated write to oC0
    // stay.
    EXPECT_EQ(ps3, Listing({"dcl_volume s0", "dcl_texcoord0 v2", "texld r0, v2, s0", "mov_sat oC0, r0"}));
}

}  // namespace
}  // namespace fetest
