// The shader-model-4.0 parser and instruction decoder: streams written from
// readable rows; every stream the parser accepts is also read by the outside
// reader, and truncated or overlong streams are refused by both.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "shader/sw/Sm4Program.h"
#include "tests/shader_store/StoreSupport.h"
#include "testbed/sm4/Sm4Builder.h"

namespace {

using namespace sm4tb;

// Turns hand-written token streams into records through Sm4Program::Parse and compares the records
// field by field. Parse puts declarations at the front in reverse order, so the indices given to
// At() follow that order and not the order of writing. Single-case tests build their own stream,
// while the decode table sends each row through one shared body: write into a Builder, parse, then
// compare the decoded word and, where the row asks for it, run the outside reader. The allocator
// inherited by the fixture lets the last tests compare Live() before and after, and make
// allocations fail through Ration().
class Sm4Parse : public storetest::WithCountingAllocator {
protected:
    // Parse takes its size in bytes, hence the factor of 4: the two-token header goes in as 8
    // bytes.
    MBOOL Parse(const std::vector<uint32_t>& t, Sm4Program* p) {
        return p->Parse(t.data(), static_cast<MUINT32>(t.size() * 4));
    }
};

// The outside reader takes the container: exit 0 and no unhandled opcode.
void ExpectOutsideAccepts(const Builder& b, const char* what) {
    // Without the outside reader the check passes silently, so a green run alone does not show
    // that the reader was consulted.
    if (!OutsideReaderAvailable()) return;
    std::string out;
    const int rc = RunOutsideReader(b.Container(), &out);
    EXPECT_EQ(rc, 0) << what << ": " << out;
    // The exit code is not enough on its own: the output is also searched for a report of an
    // opcode the reader could not handle.
    EXPECT_EQ(out.find("Unhandled"), std::string::npos) << what << ": " << out;
}

TEST_F(Sm4Parse, HeaderOnlyStreamIsAnEmptyProgram) {
    Sm4Program p;
    // The upper half of the first token is the program kind, here 2, and its low byte 0x40 holds
    // major 4 and minor 0, which the program reports as 0x400. The second token is the stream
    // length in tokens and counts the two header tokens, so 2 means that no instruction follows.
    const std::vector<uint32_t> t = {0x00020040, 2};
    ASSERT_TRUE(Parse(t, &p));
    EXPECT_EQ(p.m_uiKind, 2u);
    EXPECT_EQ(p.m_uiVersion, 0x400u);
    EXPECT_EQ(p.m_uiVersionCopy, 0x400u);
    EXPECT_EQ(p.Count(), 0u);
}

TEST_F(Sm4Parse, OperandForms) {
    // mov r0.x, -r1.z (select-one z, with an extended token of another kind
    // ahead of the negate). The outside reader takes one extended operand
    // token only, so it reads the same move without the first one.
    Operand src = R(1).Swz("z").Neg();
    // Placed ahead of the negate, this token makes the parser walk a chain of two extended tokens;
    // if it stopped after the first, the modifier check below would fail.
    src.rawExtended = {0x3};
    Builder b(1);
    b.DclTemps(2).Op(kSm4Mov, {R(0).Mask(1), src}).Op(kSm4Ret);
    Builder single(1);
    single.DclTemps(2).Op(kSm4Mov, {R(0).Mask(1), R(1).Swz("z").Neg()}).Op(kSm4Ret);
    Sm4Program p;
    ASSERT_TRUE(Parse(b.Tokens(), &p));
    // The declaration counts as a record too: dcl_temps is record 0, the mov record 1 and the ret
    // record 2.
    ASSERT_EQ(p.Count(), 3u);
    const Sm4Instruction& mov = *p.At(1);
    EXPECT_EQ(mov.m_ucOpcode, kSm4Mov);
    EXPECT_EQ(mov.m_usVersion, 0x400u);
    const Sm4Operand& s = mov.m_aSrc[0];
    EXPECT_EQ(s.m_ucComponents, 1u);
    EXPECT_EQ(s.m_ucSelection, kSm4SelectSwizzle);
    // For a select-one operand this field holds the bare lane number, 2 for z, and not a packed
    // pattern of four lanes.
    EXPECT_EQ(s.m_ucSwizzle, 2u);
    EXPECT_EQ(s.m_ucModifier, kSm4ModNeg);
    // With one lane selected, the lane asked for does not matter: lane 3 reads z as well.
    EXPECT_EQ(s.SourceComponent(3), 2u);
    // WrittenComponent gives a lane number and WriteMask a bit set, so a write to x alone is 0 in
    // one and 1 in the other.
    EXPECT_EQ(mov.m_aDest[0].WrittenComponent(), 0u);
    EXPECT_EQ(mov.m_aDest[0].WriteMask(), 1u);
    ExpectOutsideAccepts(single, "operand forms");
}

TEST_F(Sm4Parse, IndexForms) {
    // An index representation of 4 reads as a plain immediate (only two bits count);
    // x1[r0.x + 2] carries an immediate part and a relative operand.
    Builder b(1);
    b.DclTemps(2).DclIndexableTemp(1, 8).Op(kSm4Mov, {R(1), X(1, 0).Rel(1, R(0).Swz("x"), 2).Swz("xyzw")});
    std::vector<uint32_t> t = b.Tokens();
    // mov r0.xyzw, cb0[3] with the index representation of index 1 set to 4.
    const uint32_t cbTok = 0x00008E46u | (1u << 21) | (4u << 25);
    // Bits 24 and up give the instruction length, 6 tokens: the opcode, the destination and its
    // index 0, then the constant buffer operand with its indices 0 and 3.
    std::vector<uint32_t> mov = {kSm4Mov | (6u << 24), 0x000000F2u | (1u << 20), 0, cbTok, 0, 3};
    t.insert(t.end(), mov.begin(), mov.end());
    // The mov was appended behind the Builder's back, so the header's length token has to be
    // rewritten; with the old length the new tokens would lie outside the program.
    t[1] = static_cast<uint32_t>(t.size());
    Sm4Program p;
    ASSERT_TRUE(Parse(t, &p));
    ASSERT_EQ(p.Count(), 4u);
    // Two declarations stand in front, so the first mov is record 2 and the appended one record 3.
    const Sm4Operand& x = p.At(2)->m_aSrc[0];
    EXPECT_EQ(x.m_ucType, kSm4IndexableTemp);
    EXPECT_EQ(x.m_ucDimension, 2u);
    EXPECT_EQ(x.m_aIndex[0].m_uiValue, 1u);
    // The immediate part of x1[r0.x + 2] is kept apart from the relative operand, which hangs off
    // the same index.
    EXPECT_EQ(x.m_aIndex[1].m_uiValue, 2u);
    ASSERT_NE(x.m_aIndex[1].m_poRelative, nullptr);
    EXPECT_EQ(x.m_aIndex[1].m_poRelative->m_ucType, kSm4Temp);
    const Sm4Operand& cb = p.At(3)->m_aSrc[0];
    EXPECT_EQ(cb.m_ucType, kSm4ConstantBuffer);
    EXPECT_EQ(cb.m_aIndex[1].m_uiValue, 3u);
    // Representation 4 has its low two bits clear, 4 & 3 = 0, so no relative operand may be read
    // for this index.
    EXPECT_EQ(cb.m_aIndex[1].m_poRelative, nullptr);
    // The reader gets the Builder's own stream, without the mov appended by hand.
    ExpectOutsideAccepts(b, "relative index");
}

TEST_F(Sm4Parse, DeclarationsStandFirstInReverseOrder) {
    Builder b(0);
    b.DclTemps(1)
        .Op(kSm4Mov, {R(0), ImmF(1, 2, 3, 4)})
        .CustomData(3, {1, 2, 3, 4})
        .CustomData(0, {7})
        .DclOutput(O(0))
        .Op(kSm4Mov, {O(0), R(0).Swz("xyzw")})
        .Op(kSm4Ret);
    Sm4Program p;
    ASSERT_TRUE(Parse(b.Tokens(), &p));
    // Declarations are pushed to the front one by one, so the last one written, the output, comes
    // first. Custom data of class 3 moves with them, while the class 0 block keeps its place
    // between the two movs.
    const uint32_t expect[] = {kSm4DclOutput, kSm4CustomData, kSm4DclTemps, kSm4Mov, kSm4CustomData, kSm4Mov, kSm4Ret};
    ASSERT_EQ(p.Count(), 7u);
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(p.At(i)->m_ucOpcode, expect[i]) << i;
    EXPECT_EQ(p.At(1)->m_uiWordA, 3u);
    // The count covers the payload alone, not the block's opcode and length tokens.
    ASSERT_EQ(p.At(1)->m_aSrc[0].m_uiDataCount, 4u);
    EXPECT_EQ(p.At(1)->m_aSrc[0].m_puiData[3], 4u);
    EXPECT_EQ(p.At(4)->m_uiWordA, 0u);
}

TEST_F(Sm4Parse, OpcodeIsTheLowSevenBits) {
    // Bits 7 to 10 play no part: 128 | ADD reads as ADD.
    Builder b(1);
    b.DclTemps(1).Op(128 | kSm4Add, {R(0), R(0).Swz("xyzw"), R(0).Swz("xyzw")});
    Sm4Program p;
    ASSERT_TRUE(Parse(b.Tokens(), &p));
    EXPECT_EQ(p.At(1)->m_ucOpcode, kSm4Add);
    // The result type follows from the masked opcode as well, so the stray bit does not turn the
    // add into a non-float instruction.
    EXPECT_EQ(p.At(1)->m_ucFloatResult, 1u);
}

TEST_F(Sm4Parse, ResetRecordIsAnOperandlessRet) {
    Sm4Instruction i;
    i.m_ucOpcode = kSm4Add;
    i.m_ucDestCount = 1;
    i.m_aSrc[0].Set(kSm4Temp, 3);
    // Reset has to reach into the operands too: source 0 was given a register above, and its
    // dimension must drop back to 0.
    i.Reset();
    EXPECT_EQ(i.m_ucOpcode, kSm4Ret);
    EXPECT_EQ(i.m_ucDestCount, 0u);
    EXPECT_EQ(i.m_ucSourceCount, 0u);
    EXPECT_EQ(i.m_aSrc[0].m_ucDimension, 0u);
    // The default swizzle is the identity pattern and not zero, which would read x in all four
    // lanes.
    EXPECT_EQ(i.m_aSrc[0].m_ucSwizzle, kSm4IdentitySwizzle);
}

// Streams the parser must refuse, and the outside reader with it.
TEST_F(Sm4Parse, TruncatedAndOverlongStreamsAreRefused) {
    Builder b(1);
    b.DclTemps(2).Op(kSm4Add, {R(0), R(1).Swz("xyzw"), ImmF(1, 2, 3, 4)}).Op(kSm4Ret);
    const std::vector<uint32_t> whole = b.Tokens();
    Sm4Program p;
    ASSERT_TRUE(Parse(whole, &p));
    // Every shorter buffer is refused: the length token lies past its end.
    for (size_t n = 0; n < whole.size(); ++n) {
        std::vector<uint32_t> cut(whole.begin(), whole.begin() + n);
        EXPECT_FALSE(p.Parse(cut.data(), static_cast<MUINT32>(n * 4))) << n;
    }
    // A length token that cuts an instruction short is refused.
    std::vector<uint32_t> shortLen = whole;
    // The closing ret takes one token, so a length shorter by 3 also cuts two words off the
    // immediate operand of the add. The buffer itself stays whole, which shows that the length
    // token is the limit that counts.
    shortLen[1] -= 3;
    EXPECT_FALSE(Parse(shortLen, &p));
    // A custom-data block longer than the stream is refused.
    std::vector<uint32_t> cd = {0x00010040, 5, kSm4CustomData, 100, 1};
    EXPECT_FALSE(Parse(cd, &p));
    // Relative indices nested past a few levels are refused.
    Operand deep = R(0).Swz("x");
    // Six rounds wrap r0.x in six relative x0 operands, one inside the other, which is deeper than
    // the parser will follow.
    for (int i = 0; i < 6; ++i) deep = X(0, 0).Rel(1, deep).Swz("x");
    Builder nest(1);
    nest.DclIndexableTemp(0, 4).Op(kSm4Mov, {R(0), deep});
    EXPECT_FALSE(Parse(nest.Tokens(), &p));

    if (OutsideReaderAvailable()) {
        Builder cutShort = b;
        std::vector<uint8_t> c = cutShort.Container();
        // The program chunk claims more tokens than it holds.
        std::vector<uint32_t> t = whole;
        t[1] += 4;
        std::vector<uint8_t> bad = c;
        // Counted from the end, since the program is the last thing in the container: step back
        // over its bytes, then 4 forward past the version token. With a 15-token program that is
        // 56 bytes before the end.
        const size_t lenAt = bad.size() - whole.size() * 4 + 4;
        // The new length is stored low byte first, as the container's words are.
        for (int k = 0; k < 4; ++k) bad[lenAt + k] = static_cast<uint8_t>(t[1] >> (8 * k));
        uint32_t sum[4];
        // The checksum covers the bytes from 20 on and is stored in bytes 4 to 19. It must be made
        // right again after the edit, or the refusal would be due to the checksum and prove
        // nothing about the length.
        ContainerChecksum(bad.data() + 20, bad.size() - 20, sum);
        memcpy(bad.data() + 4, sum, 16);
        std::string out;
        EXPECT_NE(RunOutsideReader(bad, &out), 0) << out;
        // A wrong checksum is refused too.
        std::vector<uint8_t> wrong = c;
        wrong[4] ^= 1;
        EXPECT_NE(RunOutsideReader(wrong, &out), 0);
        // The untouched container still passes, so the two refusals above come from the edits.
        EXPECT_EQ(RunOutsideReader(c, &out), 0) << out;
    }
}

// ---- decoding: one row per case of the opcode table

struct DecodeRow {
    // Also picks the program kind through its first letter and becomes part of the test's name, so
    // it must be unique and made of letters, digits and underscores.
    const char* name;
    // Appends to a stream that already declares 8 temporaries.
    std::function<void(Builder&)> write;
    bool accepted;
    uint32_t wordA;  // checked when accepted and not kAny
    // False means not asked, which is not the same as refused; in a row that is not accepted it is
    // never looked at.
    bool outside;    // the outside reader takes it too
};
// A marker and not an expected value: a row that really wanted this word would go unchecked.
constexpr uint32_t kAny = 0xDEADBEEF;

class Sm4Decode : public Sm4Parse, public ::testing::WithParamInterface<DecodeRow> {};

TEST_P(Sm4Decode, Row) {
    const DecodeRow& row = GetParam();
    // Rows whose name starts with G are written as programs of kind 2, the others as kind 0.
    Builder b(row.name[0] == 'G' ? 2 : 0);
    b.DclTemps(8);
    row.write(b);
    Sm4Program p;
    // Parse is compared with exactly 1 or 0, so another nonzero result would fail here.
    ASSERT_EQ(Parse(b.Tokens(), &p), row.accepted ? 1u : 0u);
    if (!row.accepted) return;
    // The row's instruction: the last record when the row wrote one that is
    // not a declaration, else the row's last declaration (they stand
    // reversed at the front).
    const Sm4Instruction* in = p.At(p.Count() - 1);
    // Example: the row for 4096 temporaries leaves two records, 4096 then the 8 declared above, so
    // the last record would be the wrong one.
    if (in->IsDeclaration()) in = p.At(0);
    if (row.wordA != kAny) {
        EXPECT_EQ(in->m_uiWordA, row.wordA) << row.name;
    }
    if (row.outside) ExpectOutsideAccepts(b, row.name);
}

// A row that checks its word must write the instruction it is about last, which is why endif comes
// before if in the first rows; the parser does not insist on paired blocks. Many rows come in
// pairs around one rule, such as 4096 temporaries accepted and 4097 refused. Packed words are
// spelled out as shifts so that the fields stay readable.
const DecodeRow kDecodeRows[] = {
    {"IfOnSwizzledFourComponents", [](Builder& b) { b.Op(kSm4If, {R(0).Swz("xyzw")}, Builder::Nz()).Op(kSm4EndIf); },
     false, 0, false},
    {"IfNonzeroOnOneLane", [](Builder& b) { b.Op(kSm4EndIf).Op(kSm4If, {R(0).Swz("y")}, Builder::Nz()); }, true, 1,
     false},
    {"IfZeroOnOneLane", [](Builder& b) { b.Op(kSm4EndIf).Op(kSm4If, {R(0).Swz("y")}); }, true, 0, false},
    {"IshlFourComponentCount",
     [](Builder& b) {
         // The shift count must be a single lane; the same instruction with r2.x passes in the
         // next row.
         b.Op(kSm4IShl, {R(0), R(1).Swz("xyzw"), R(2).Swz("xyzw")});
     },
     false, 0, false},
    {"IshlOneComponentCount",
     [](Builder& b) {
         b.Op(kSm4IShl, {R(0), R(1).Swz("xyzw"), R(2).Swz("x")});
     },
     true, kAny, true},
    {"IaddNegated",
     [](Builder& b) {
         // Integer add accepts a negated source, while the bitwise and below refuses the same
         // modifier.
         b.Op(kSm4IAdd, {R(0), R(1).Swz("xyzw").Neg(), R(2).Swz("xyzw")});
     },
     true, kAny, true},
    {"AndNegated",
     [](Builder& b) {
         b.Op(kSm4And, {R(0), R(1).Swz("xyzw").Neg(), R(2).Swz("xyzw")});
     },
     false, 0, false},
    {"FtouAbsolute",
     [](Builder& b) {
         // Conversion to unsigned takes an absolute source but not a negated one.
         b.Op(kSm4FtoU, {R(0), R(1).Swz("xyzw").Abs()});
     },
     true, kAny, true},
    // The outside reader 1.2 cannot saturate an integer result.
    {"FtouSaturatedAbsolute",
     [](Builder& b) {
         b.Op(kSm4FtoU, {R(0), R(1).Swz("xyzw").Abs()}, Builder::Sat());
     },
     true, kAny, false},
    {"FtouNegated",
     [](Builder& b) {
         b.Op(kSm4FtoU, {R(0), R(1).Swz("xyzw").Neg()});
     },
     false, 0, false},
    {"ItofNegated",
     [](Builder& b) {
         // The signed conversion accepts a negate that the unsigned one in the next row refuses.
         b.Op(kSm4ItoF, {R(0), R(1).Swz("xyzw").Neg()});
     },
     true, kAny, true},
    {"UtofNegated",
     [](Builder& b) {
         b.Op(kSm4UtoF, {R(0), R(1).Swz("xyzw").Neg()});
     },
     false, 0, false},
    {"MovcModifiedCondition",
     [](Builder& b) {
         // The condition may carry no modifier; the next row shows that the values chosen between
         // may.
         b.Op(kSm4Movc, {R(0), R(1).Swz("xyzw").Abs(), R(2).Swz("xyzw"), R(3).Swz("xyzw")});
     },
     false, 0, false},
    {"MovcPlain",
     [](Builder& b) {
         b.Op(kSm4Movc, {R(0), R(1).Swz("xyzw"), R(2).Swz("xyzw").Neg(), R(3).Swz("xyzw")});
     },
     true, kAny, true},
    {"SampleLModifiedLevel",
     [](Builder& b) {
         // The level operand may carry an absolute modifier, unlike the bias operand of the next
         // row.
         b.DclResource(0, 3).DclSampler(0).Op(kSm4SampleL,
                                              {R(0), R(1).Swz("xyzw"), T(0).Swz("xyzw"), S(0), R(2).Swz("x").Abs()});
     },
     true, kAny, true},
    {"SampleBAbsoluteBias",
     [](Builder& b) {
         b.DclResource(0, 3).DclSampler(0).Op(kSm4SampleB,
                                              {R(0), R(1).Swz("xyzw"), T(0).Swz("xyzw"), S(0), R(2).Swz("x").Abs()});
     },
     false, 0, false},
    {"SampleOffsetsLastControlsWins",
     [](Builder& b) {
         // Offsets are packed four bits each: the last controls token gives 3, 15 and 5, so 3 | 15
         // << 4 | 5 << 8 = 0x5F3. The offsets 1 and 2 of the first token are replaced, not merged,
         // and the token of another kind in between is passed over.
         b.DclResource(0, 3).DclSampler(0).Op(
             kSm4Sample, {R(0), R(1).Swz("xyzw"), T(0).Swz("xyzw"), S(0)}, 0, {},
             {1u | (1u << 9) | (2u << 13), 2u, 1u | (3u << 9) | (15u << 13) | (5u << 17)});
     },
     true, 0x5F3, true},
    {"SampleSamplerWithComponents",
     [](Builder& b) {
         b.Op(kSm4Sample, {R(0), R(1).Swz("xyzw"), T(0).Swz("xyzw"), S(0).Swz("xyzw")});
     },
     false, 0, false},
    {"LdIntoConstantBuffer",
     [](Builder& b) {
         // A constant buffer cannot be written to, so it is refused as a destination.
         b.Op(kSm4Ld, {CB(0, 0), R(1).Swz("xyzw"), T(0).Swz("xyzw")});
     },
     false, 0, false},
    {"LdRelativeResource",
     [](Builder& b) {
         b.Op(kSm4Ld, {R(0), R(1).Swz("xyzw"), T(0).Rel(0, R(2).Swz("x")).Swz("xyzw")});
     },
     false, 0, false},
    {"ResinfoUint",
     [](Builder& b) {
         // The return type sits at bit 11 of the opcode token and ends up in the word as plain 2;
         // the value 3 in the next row is refused.
         b.DclResource(0, 3).Op(kSm4ResInfo, {R(0), R(1).Swz("x"), T(0).Swz("xyzw")}, 2u << 11);
     },
     true, 2, true},
    {"ResinfoReturnType3",
     [](Builder& b) {
         b.Op(kSm4ResInfo, {R(0), R(1).Swz("x"), T(0).Swz("xyzw")}, 3u << 11);
     },
     false, 0, false},
    {"DclTemps4096", [](Builder& b) { b.DclTemps(4096); }, true, 4096, false},
    {"DclTemps4097", [](Builder& b) { b.DclTemps(4097); }, false, 0, false},
    {"DclIndexableTemp10x4086", [](Builder& b) { b.DclIndexableTemp(10, 4086); }, true,
     10u | (4086u << 12) | (4u << 25), false},
    {"DclIndexableTemp10x4087", [](Builder& b) { b.DclIndexableTemp(10, 4087); }, false, 0, false},
    {"DclResourceMultisampleCount0", [](Builder& b) { b.Op(kSm4DclResource, {T(0)}, 4u << 11, {0x5555}); }, false, 0,
     false},
    {"DclResourceMultisampleCount4",
     [](Builder& b) { b.Op(kSm4DclResource, {T(0)}, (4u << 11) | (4u << 16), {0x5555}); }, true,
     4u | (0x5555u << 4) | (4u << 20), false},
    {"DclResourceDimension11", [](Builder& b) { b.Op(kSm4DclResource, {T(0)}, 11u << 11, {0x5555}); }, false, 0, false},
    {"DclConstantBufferDynamic", [](Builder& b) { b.DclConstantBuffer(2, 16, true); }, true, 1, true},
    {"DclSamplerMode3", [](Builder& b) { b.DclSampler(0, 3); }, false, 0, false},
    {"DclIndexRangeOutputs", [](Builder& b) { b.Op(kSm4DclIndexRange, {O(1)}, 0, {3}); }, true, 3u << 12, false},
    {"DclIndexRangePartialMask", [](Builder& b) { b.Op(kSm4DclIndexRange, {O(1).Mask(3)}, 0, {3}); }, false, 0, false},
    {"GsOutputLineList", [](Builder& b) { b.Op(kSm4DclGsOutputTopology, {}, 2u << 11); }, false, 0, false},
    {"GsOutputTriangleList", [](Builder& b) { b.Op(kSm4DclGsOutputTopology, {}, 4u << 11); }, false, 0, false},
    {"GsOutputTriangleStrip", [](Builder& b) { b.Op(kSm4DclGsOutputTopology, {}, 5u << 11); }, true, 5, false},
    {"GsInputTriangleAdjacency", [](Builder& b) { b.Op(kSm4DclGsInputPrimitive, {}, 7u << 11); }, true, 7, false},
    {"GsInputLineStrip", [](Builder& b) { b.Op(kSm4DclGsInputPrimitive, {}, 4u << 11); }, false, 0, false},
    {"DclInputSgvTwoLanes", [](Builder& b) { b.Op(kSm4DclInputSgv, {V(0).Mask(3)}, 0, {6}); }, false, 0, false},
    {"DclInputSgvOneLane", [](Builder& b) { b.Op(kSm4DclInputSgv, {V(0).Mask(2)}, 0, {6}); }, true, 6, false},
    {"DclOutputSivName11", [](Builder& b) { b.Op(kSm4DclOutputSiv, {O(0)}, 0, {11}); }, false, 0, false},
    {"DclInputPsLinear", [](Builder& b) { b.Op(kSm4DclInputPs, {V(1)}, 2u << 11); }, true, 0, true},
    {"DclInputPsInterpolation8", [](Builder& b) { b.Op(kSm4DclInputPs, {V(1)}, 8u << 11); }, false, 0, false},
    {"DclGlobalFlags", [](Builder& b) { b.Op(kSm4DclGlobalFlags, {}, 0xFFFFF800u & 0xFFFFFFu); }, true, 0xFFF800,
     false},
    {"CaseNotImmediate", [](Builder& b) { b.Op(kSm4Case, {R(0).Swz("x")}); }, false, 0, false},
    {"CallNotLabel", [](Builder& b) { b.Op(kSm4Call, {R(0).Swz("x")}); }, false, 0, false},
    {"CallcOnLabel",
     [](Builder& b) {
         // The condition comes first and the label second; a plain call takes the label alone.
         b.Op(kSm4CallC, {R(0).Swz("x"), L(1)}, Builder::Nz());
     },
     true, 1, false},
    {"Opcode107", [](Builder& b) { b.Op(107); }, false, 0, false},
    {"Immediate64Operand",
     [](Builder& b) {
         Operand d = R(1).Swz("x");
         // Overwriting the type leaves the rest of the register operand as it was, so the refusal
         // rests on the type.
         d.type = 5;
         b.Op(kSm4Mov, {R(0), d});
     },
     false, 0, false},
    {"SelectModeThree",
     [](Builder& b) {
         Operand s = R(1);
         // The selection mode is a two-bit field, and 3 is the one value left without a meaning.
         s.select = 3;
         b.Op(kSm4Mov, {R(0), s});
     },
     false, 0, false},
    {"DoubleIndexRepresentation",
     [](Builder& b) {
         // Index representation 1 survives the two-bit reading, unlike the 4 in IndexForms, and is
         // refused. The length of 5 tokens matches what is there, so the stream is not refused for
         // being cut short.
         b.Raw({kSm4Mov | (5u << 24), 0x000000F2u | (1u << 20), 0, 0x00100E46u | (1u << 22), 0});
     },
     false, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Table, Sm4Decode, ::testing::ValuesIn(kDecodeRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A saturate bit on an instruction that cannot use it is dropped without refusing the stream.
TEST_F(Sm4Parse, SaturateKeptOnlyWhereAllowed) {
    Builder b(1);
    b.DclTemps(2)
        .Op(kSm4FtoU, {R(0), R(1).Swz("xyzw")}, Builder::Sat())
        .Op(kSm4FtoI, {R(0), R(1).Swz("xyzw")}, Builder::Sat())
        .Op(kSm4IAdd, {R(0), R(1).Swz("xyzw"), R(1).Swz("xyzw")}, Builder::Sat())
        .Op(kSm4Lt, {R(0), R(1).Swz("xyzw"), R(1).Swz("xyzw")}, Builder::Sat())
        .Op(kSm4Mad, {R(0), R(1).Swz("xyzw"), R(1).Swz("xyzw"), R(1).Swz("xyzw")}, Builder::Sat());
    Sm4Program p;
    ASSERT_TRUE(Parse(b.Tokens(), &p));
    const uint32_t expect[] = {1, 0, 0, 0, 1};
    // Record 0 is the declaration of the temporaries, so instruction i is record 1 + i.
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(p.At(1 + i)->m_ucSaturate, expect[i]) << i;
        // The flag is held twice, on the instruction and on its destination, and the two must
        // agree.
        EXPECT_EQ(p.At(1 + i)->m_aDest[0].m_ucSaturate, expect[i]) << i;
    }
}

TEST_F(Sm4Parse, RecordBuilders) {
    Builder b(0);
    b.DclTemps(2).Op(kSm4Add, {R(3).Mask(5), R(1).Swz("xyzw").Neg(), R(1).Swz("xyzw")}, Builder::Sat());
    Sm4Program p;
    ASSERT_TRUE(Parse(b.Tokens(), &p));
    // A copy, so that rewriting it leaves the parsed program as it was.
    Sm4Instruction move = *p.At(1);
    ASSERT_TRUE(move.MakeImmediateMove(1, 2, 3, 4));
    EXPECT_EQ(move.m_ucOpcode, kSm4Mov);
    EXPECT_EQ(move.m_ucSaturate, 0u);
    EXPECT_EQ(move.m_ucFloatResult, 0u);
    EXPECT_EQ(move.m_ucSourceCount, 1u);
    // The destination survives the rewrite: register 3 and mask 5, that is x and z, are those of
    // the add.
    EXPECT_EQ(move.m_aDest[0].m_aIndex[0].m_uiValue, 3u);
    EXPECT_EQ(move.m_aDest[0].m_ucMask, 5u);
    const Sm4Operand& imm = move.m_aSrc[0];
    EXPECT_EQ(imm.m_ucType, kSm4Immediate32);
    EXPECT_EQ(imm.m_ucComponents, 4u);
    // The old source 0 was negated; a modifier left behind would change the sign of the immediate.
    EXPECT_EQ(imm.m_ucModifier, kSm4ModNone);
    EXPECT_EQ(imm.m_ucSwizzle, kSm4IdentitySwizzle);
    EXPECT_EQ(imm.m_auiValue[3], 4u);

    Sm4Instruction loop;
    loop.m_ucOpcode = kSm4Loop;
    loop.SetImmediateSource(8);
    EXPECT_EQ(loop.m_ucSourceCount, 1u);
    EXPECT_EQ(loop.m_ucIntegerSources, 1u);
    EXPECT_EQ(loop.m_aSrc[0].m_ucComponents, 1u);
    EXPECT_EQ(loop.m_aSrc[0].SourceComponent(0), 0u);
    EXPECT_EQ(loop.m_aSrc[0].m_auiValue[0], 8u);
    // Replaces the immediate in the same slot: the mark for integer sources has to go, and 5
    // becomes the second index of the buffer operand.
    loop.SetConstantBufferSource(2, 5, 2, 0);
    EXPECT_EQ(loop.m_ucIntegerSources, 0u);
    EXPECT_EQ(loop.m_aSrc[0].m_ucType, kSm4ConstantBuffer);
    EXPECT_EQ(loop.m_aSrc[0].m_ucDimension, 2u);
    EXPECT_EQ(loop.m_aSrc[0].m_aIndex[1].m_uiValue, 5u);
    EXPECT_EQ(loop.m_aSrc[0].SourceComponent(0), 2u);
}

TEST_F(Sm4Parse, DeclarationUsage) {
    // The usage depends on the opcode and the name together: name 1 is the position on an output
    // but other on a pixel shader input. Depth is told from the operand itself, as a plain output
    // has no name.
    struct Row {
        uint32_t opcode;
        Operand dest;
        uint32_t name;
        uint32_t usage;
    } rows[] = {
        {kSm4DclOutput, ODepth(), 0, kSm4UsageDepth},
        {kSm4DclOutput, O(3), 0, kSm4UsageOther},
        {kSm4DclOutputSiv, O(0), 1, kSm4UsagePosition},
        {kSm4DclOutputSiv, O(1), 2, kSm4UsageClipDistance},
        {kSm4DclInputPsSiv, V(1), 3, kSm4UsageCullDistance},
        {kSm4DclInputPsSiv, V(1), 1, kSm4UsageOther},
        {kSm4DclInputSgv, V(0).Mask(1), 6, kSm4UsageSystemId},
        {kSm4DclInputSgv, V(0).Mask(1), 8, kSm4UsageSystemId},
        {kSm4DclInputPsSgv, V(0).Mask(1), 7, kSm4UsageSystemId},
        {kSm4DclInputPsSgv, V(0).Mask(1), 9, kSm4UsageOther},
    };
    for (const Row& r : rows) {
        Builder b(0);
        // A plain output declaration has no name token; adding one would make the instruction
        // longer than its operands.
        const bool named = r.opcode != kSm4DclOutput;
        if (named)
            b.Op(r.opcode, {r.dest}, 0, {r.name});
        else
            b.Op(r.opcode, {r.dest});
        Sm4Program p;
        ASSERT_TRUE(Parse(b.Tokens(), &p)) << r.opcode;
        EXPECT_EQ(p.At(0)->GetDeclarationUsage(), r.usage) << r.opcode << " " << r.name;
    }
}

TEST_F(Sm4Parse, CopiesAreDeep) {
    Builder b(1);
    b.DclIndexableTemp(0, 4).CustomData(3, {9, 8, 7, 6}).Op(kSm4Mov, {R(0), X(0, 1).Rel(1, R(1).Swz("x")).Swz("xyzw")});
    Sm4Program p;
    ASSERT_TRUE(Parse(b.Tokens(), &p));
    // Taken after the parse, so the program's own storage is part of the baseline and only the
    // copies can change the figure.
    const size_t before = Live();
    {
        Sm4Instruction a = *p.At(2);
        Sm4Instruction c = *p.At(0);
        ASSERT_NE(a.m_aSrc[0].m_aIndex[1].m_poRelative, nullptr);
        // Differing pointers show that the relative operand was duplicated; a shared one would be
        // released twice when both records go.
        EXPECT_NE(a.m_aSrc[0].m_aIndex[1].m_poRelative, p.At(2)->m_aSrc[0].m_aIndex[1].m_poRelative);
        EXPECT_NE(c.m_aSrc[0].m_puiData, p.At(0)->m_aSrc[0].m_puiData);
        EXPECT_EQ(c.m_aSrc[0].m_puiData[2], 7u);
        // Assignment has to release the relative operand that a held and take its own copy of the
        // data block of c.
        a = c;
        EXPECT_EQ(a.m_aSrc[0].m_aIndex[1].m_poRelative, nullptr);
    }
    EXPECT_EQ(Live(), before);
}

// Every allocation of a parse failing in turn: the parse fails and, once the
// program is gone, nothing is left behind.
TEST_F(Sm4Parse, AllocationFailuresLeakNothing) {
    Builder b(2);
    b.DclTemps(4)
        .DclIndexableTemp(0, 4)
        .CustomData(3, {1, 2, 3, 4, 5, 6, 7, 8})
        .Op(kSm4Mov, {R(0), X(0, 1).Rel(1, R(1).Swz("x")).Swz("xyzw")});
    // Twelve more records, so that failures are also met well into the stream and not just at its
    // start.
    for (int i = 0; i < 12; ++i) b.Op(kSm4Add, {R(i % 4), R(1).Swz("xyzw"), ImmF(1, 2, 3, 4)});
    const std::vector<uint32_t> t = b.Tokens();
    bool passed = false;
    // Each round lets one more allocation through, and the loop stops at the first parse that
    // succeeds. The bound of 200 keeps it finite.
    for (long ration = 0; ration < 200 && !passed; ++ration) {
        const size_t before = Live();
        {
            // Created before the ration is set, so that the failures fall inside the parse.
            Sm4Program* p = MNew<Sm4Program>();
            if (p != nullptr) {
                Ration(ration);
                passed = Parse(t, p) != 0;
                // Lifts the limit before the program is deleted and before the next round
                // allocates a new one.
                Ration(-1);
                // A program whose parse stopped halfway must still be fit to destroy.
                delete p;
            }
        }
        EXPECT_EQ(Live(), before) << ration;
    }
    // Without a final success the loop might have ended before the later allocations had their
    // turn to fail.
    EXPECT_TRUE(passed);
}

}  // namespace
