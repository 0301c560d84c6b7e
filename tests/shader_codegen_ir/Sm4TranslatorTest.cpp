// The shader-model-4.0 translator: declarations into the context's tables,
// flow, the saturated and depth destinations, loop counts from literals and
// from the binding's register map, the refusals, and a small program that
// translates and compiles through the pass pipeline.
#include "tests/shader_codegen_ir/CodeGenKit.h"

#include <bit>
#include <string>
#include <vector>

#include "shader/codegen/Sm4Input.h"
#include "shader/codegen/Sm4Views.h"
#include "testbed/sm4/Sm4Builder.h"

namespace {

using namespace cgtest;

// A program built record by record.
class Sm4Builder {
public:
    explicit Sm4Builder(MUINT32 kind = 0) {
        p.m_uiKind = kind;
        p.m_uiVersion = 0x400;
    }
    Sm4Instruction& Add(MUINT32 op, MUINT32 dests = 0, MUINT32 srcs = 0, MUINT32 wordA = 0, MUINT32 wordB = 0) {
        Sm4Instruction* i = p.CreateInstruction();
        i->m_ucOpcode = static_cast<MUINT8>(op);
        i->m_ucDestCount = static_cast<MUINT8>(dests);
        i->m_ucSourceCount = static_cast<MUINT8>(srcs);
        i->m_uiWordA = wordA;
        i->m_uiWordB = wordB;
        EXPECT_TRUE(p.Append(i));
        return *i;
    }
    Sm4Program p;
};

Sm4Operand Dest(MUINT32 type, MUINT32 r, MUINT32 mask = 0xF, MUINT32 sat = 0) {
    Sm4Operand o;
    o.Set(type, r);
    o.m_ucComponents = 4;
    o.m_ucSelection = kSm4SelectMask;
    o.m_ucMask = static_cast<MUINT8>(mask);
    o.m_ucSaturate = static_cast<MUINT8>(sat);
    return o;
}
Sm4Operand Src(MUINT32 type, MUINT32 r, MUINT32 r1 = kSm4NoIndex) {
    Sm4Operand o;
    o.Set(type, r, r1);
    o.m_ucComponents = 4;
    o.m_ucSelection = kSm4SelectSwizzle;
    o.m_ucSwizzle = kSm4IdentitySwizzle;
    o.m_ucSaturate = 0;
    return o;
}
Sm4Operand Literal(float x) {
    Sm4Operand o;
    const MUINT32 b = std::bit_cast<MUINT32>(x);
    o.SetImmediate4(b, b, b, b);
    o.m_ucSaturate = 0;
    return o;
}

class Sm4TranslatorTest : public CodeGenTest {
protected:
    MBOOL Translate(Sm4Builder& b, Sm4BindingInfo* binding = nullptr, const MUINT32* defaults = nullptr) {
        return ctx->TranslateSm4Program(&b.p, nullptr, nullptr, binding, defaults);
    }
};

// A pixel program: an interpolated input scaled by a literal into output 0.
// Its input declaration is recorded, the literal takes an entry, and the
// program compiles through the pass pipeline.
TEST_F(Sm4TranslatorTest, SmallPixelProgramTranslatesAndCompiles) {
    Sm4Builder b;
    b.Add(kSm4DclInputPs, 1, 0, 0, 2).m_aDest[0] = Dest(kSm4Input, 1);
    b.Add(kSm4DclOutput, 1).m_aDest[0] = Dest(kSm4Output, 0);
    Sm4Instruction& mul = b.Add(kSm4Mul, 1, 2);
    mul.m_aDest[0] = Dest(kSm4Output, 0);
    mul.m_aSrc[0] = Src(kSm4Input, 1);
    mul.m_aSrc[1] = Literal(2.0f);
    b.Add(kSm4Ret);
    ASSERT_TRUE(Translate(b));
    ASSERT_EQ(ctx->m_vType1Decls.Size(), 1u);
    EXPECT_EQ(ctx->m_vType1Decls[0].m_uiRegister, 1u);
    EXPECT_EQ((ctx->m_vType1Decls[0].m_uiFields >> 2) & 0xF, 0xFu);
    EXPECT_EQ((ctx->m_vType1Decls[0].m_uiFields >> 9) & 0x1F, 14u);
    EXPECT_EQ(ctx->m_vType6Decls.Size(), 0u) << "pixel outputs are not declared";
    ASSERT_EQ(ctx->m_vConstants.Size(), 1u);
    EXPECT_EQ(ctx->m_vConstants[0].m_uiRegister, 0x7800u);
    // Linear interpolation: neither constant nor centroid nor without perspective.
    EXPECT_EQ(ctx->m_auiDeclTable[1][0] & (0xFu << 6 | 1u << 13 | 1u << 15), 0u);
    EXPECT_EQ(ctx->m_auiDeclTable[0][0] & 0xFFFF, 8u);
    // Every step of the compile up to the emission succeeds (the emission
    // itself is not installed in this program).
    struct Watch final : CodeGenPassWatch {
        std::vector<std::string> failed;
        MUINT32 steps = 0;
        void OnStep(const char* name, const PassContext&, MUINT32 r) override {
            ++steps;
            if (r == 0 && std::string(name) != "EmitProgram") failed.push_back(name);
        }
    } watch;
    ctx->m_pPassWatch = &watch;
    ctx->Compile();
    ctx->m_pPassWatch = nullptr;
    EXPECT_GT(watch.steps, 10u);
    EXPECT_TRUE(watch.failed.empty()) << watch.failed.front();
}

// A parsed stream sampling texture 4 with sampler 4: the resource record
// names register 4, and the sample binds resource 4 and sampler 4 to a unit.
TEST_F(Sm4TranslatorTest, ParsedResourceDeclarationNamesItsRegister) {
    using namespace sm4tb;
    Builder b(0);
    b.DclResource(4, 3)
        .DclSampler(4)
        .DclOutput(O(0))
        .Op(kSm4Sample, {O(0), ImmF(0.5f, 0.5f, 0, 0), T(4).Swz("xyzw"), sm4tb::S(4)})
        .Op(kSm4Ret);
    const std::vector<uint32_t> tokens = b.Tokens();
    Sm4Builder parsed;
    ASSERT_TRUE(parsed.p.Parse(tokens.data(), static_cast<MUINT32>(4 * tokens.size())));
    Sm4BindingInfo binding;
    ASSERT_TRUE(Translate(parsed, &binding));
    ASSERT_EQ(ctx->m_vResourceDecls.Size(), 1u);
    EXPECT_EQ(ctx->m_vResourceDecls[0].m_uiRegister, 4u);
    const MUINT32 unit = binding.FindResource(4);
    ASSERT_LT(unit, 32u);
    ASSERT_EQ(binding.m_aUnits.Size(), 1u);
    EXPECT_EQ(Sm4BindingInfo::Sampler(binding.m_aUnits[0]), 4u);
}

// Declarations: arrays of 3 and 5 registers at 0x2000 - 6 and - 16 (the
// same array twice refused); resource records with their class and flags;
// index ranges marked; interpolation bits; vertex outputs merged by
// register and usage.
TEST_F(Sm4TranslatorTest, Declarations) {
    Sm4Builder b(1);
    b.Add(kSm4DclIndexableTemp, 0, 0, 0 | 3u << 12);
    b.Add(kSm4DclIndexableTemp, 0, 0, 1 | 5u << 12);
    // A resource declaration's register is its source operand, as the parser
    // leaves it.
    b.Add(kSm4DclResource, 0, 1, 8 | 0x5555u << 4).m_aSrc[0] = Src(kSm4ResourceType, 2);  // 2D array
    b.Add(kSm4DclResource, 0, 1, 1).m_aSrc[0] = Src(kSm4ResourceType, 3);                 // buffer
    Sm4Instruction& range = b.Add(kSm4DclIndexRange, 1, 0, 3u << 12);
    range.m_aDest[0] = Dest(kSm4Output, 4);
    b.Add(kSm4DclOutput, 1).m_aDest[0] = Dest(kSm4Output, 1, 0x3);
    b.Add(kSm4DclOutput, 1).m_aDest[0] = Dest(kSm4Output, 1, 0xC);
    b.Add(kSm4Ret);
    ASSERT_TRUE(Translate(b));
    const CgIndexableArray* a0 = ctx->m_mIndexableTemps.Find(0);
    const CgIndexableArray* a1 = ctx->m_mIndexableTemps.Find(1);
    ASSERT_TRUE(a0 != nullptr && a1 != nullptr);
    EXPECT_EQ(a0->m_uiFirstRegister, 0x2000u - 6);
    EXPECT_EQ(a1->m_uiFirstRegister, 0x2000u - 16);
    EXPECT_EQ(a1->m_uiLength, 5u);
    // The conversion planning keeps no resource records of its own.
    ASSERT_EQ(ctx->m_vResourceDecls.Size(), 2u);
    const CgDeclRecord& arr = ctx->m_vResourceDecls[0];
    EXPECT_EQ(arr.m_uiRegister, 2u);
    EXPECT_EQ(arr.m_auiReaderWords[1], 0x5555u);
    EXPECT_EQ(arr.m_uiFields, 0xFu << 2 | 2u << 6 | 13u << 9 | 1u << 20 | 1u << 22);
    EXPECT_EQ(ctx->m_vResourceDecls[1].m_uiFields, 0xFu << 2 | 2u << 6 | 13u << 9 | 1u << 21 | 1u << 22);
    for (MUINT32 r = 0; r < 32; ++r) EXPECT_EQ(ctx->m_auiOutputRanges[r], r >= 4 && r < 7 ? 1u : 0u) << r;
    ASSERT_EQ(ctx->m_vType6Decls.Size(), 1u);
    EXPECT_EQ((ctx->m_vType6Decls[0].m_uiFields >> 2) & 0xF, 0xFu) << "masks of one register and usage merge";

    ctx->Reset();
    Sm4Builder twice;
    twice.Add(kSm4DclIndexableTemp, 0, 0, 0 | 3u << 12);
    twice.Add(kSm4DclIndexableTemp, 0, 0, 0 | 2u << 12);
    EXPECT_FALSE(Translate(twice));

    // Interpolation modes: constant sets bits 6-9, centroid no-perspective
    // bits 13 and 15 (both words); mode 0 is refused.
    ctx->Reset();
    Sm4Builder ps;
    ps.Add(kSm4DclInputPs, 1, 0, 0, 1).m_aDest[0] = Dest(kSm4Input, 2);
    ps.Add(kSm4DclInputPs, 1, 0, 0, 5).m_aDest[0] = Dest(kSm4Input, 3);
    ps.Add(kSm4Ret);
    ASSERT_TRUE(Translate(ps));
    for (MUINT32 h = 0; h < 2; ++h) {
        EXPECT_EQ(ctx->m_auiDeclTable[2][h] & (0xFu << 6 | 1u << 13 | 1u << 15), 0xFu << 6);
        EXPECT_EQ(ctx->m_auiDeclTable[3][h] & (0xFu << 6 | 1u << 13 | 1u << 15), 1u << 13 | 1u << 15);
    }
    // The constant-interpolated input arrives as an integer: two alias records.
    ASSERT_EQ(ctx->m_vType1Decls.Size(), 3u);
    EXPECT_EQ(ctx->m_vType1Decls[0].m_uiRegister, 0x2004u);
    EXPECT_EQ(ctx->m_vType1Decls[1].m_uiRegister, 0x2005u);
    EXPECT_EQ(ctx->m_vType1Decls[2].m_uiRegister, 3u);
}

// What the translation refuses: geometry instructions and declarations,
// index ranges past register 32, pixel inputs without interpolation, and
// operands outside their fields (input 32, output 16, a temporary among
// the arrays, constant-buffer slot 16, an array below the declared
// temporaries).
TEST_F(Sm4TranslatorTest, Refusals) {
    using Build = void (*)(Sm4Builder&);
    const Build cases[] = {
        [](Sm4Builder& b) { b.Add(kSm4Emit); },
        [](Sm4Builder& b) { b.Add(kSm4DclGsInputPrimitive); },
        [](Sm4Builder& b) { b.Add(kSm4DclIndexRange, 1, 0, 4u << 12).m_aDest[0] = Dest(kSm4Input, 30); },
        [](Sm4Builder& b) { b.Add(kSm4DclIndexRange, 1, 0, 1u << 12).m_aDest[0] = Dest(kSm4Temp, 0); },
        [](Sm4Builder& b) { b.Add(kSm4DclInputPs, 1, 0, 0, 0).m_aDest[0] = Dest(kSm4Input, 1); },
        [](Sm4Builder& b) {
            Sm4Instruction& m = b.Add(kSm4Mov, 1, 1);
            m.m_aDest[0] = Dest(kSm4Temp, 0);
            m.m_aSrc[0] = Src(kSm4Input, 32);
        },
        [](Sm4Builder& b) {
            Sm4Instruction& m = b.Add(kSm4Mov, 1, 1);
            m.m_aDest[0] = Dest(kSm4Output, 16);
            m.m_aSrc[0] = Literal(1.0f);
        },
        [](Sm4Builder& b) {
            b.Add(kSm4DclIndexableTemp, 0, 0, 0 | 4u << 12);
            Sm4Instruction& m = b.Add(kSm4Mov, 1, 1);
            m.m_aDest[0] = Dest(kSm4Temp, 0x1000 - 2);
            m.m_aSrc[0] = Literal(1.0f);
        },
        [](Sm4Builder& b) {
            Sm4Instruction& m = b.Add(kSm4Mov, 1, 1);
            m.m_aDest[0] = Dest(kSm4Temp, 0);
            m.m_aSrc[0] = Src(kSm4ConstantBuffer, 16, 0);
        },
        [](Sm4Builder& b) {
            b.Add(kSm4DclTemps, 0, 0, 4095);
            b.Add(kSm4DclIndexableTemp, 0, 0, 0 | 2u << 12);
        },
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        ctx->Reset();
        Sm4Builder b;
        cases[k](b);
        b.Add(kSm4Ret);
        EXPECT_FALSE(Translate(b)) << k;
    }
    EXPECT_FALSE(ctx->TranslateSm4Program(nullptr, nullptr, nullptr, nullptr, nullptr));
}

// BREAK leaves an uncounted loop with a jump and adds nothing inside a
// counted one.
TEST_F(Sm4TranslatorTest, BreakInsideCountedLoopEmitsNothing) {
    for (const bool counted : {true, false}) {
        size_t nodes[2];
        for (const bool brk : {false, true}) {
            ctx->Reset();
            Sm4Builder b;
            Sm4Instruction& loop = b.Add(kSm4Loop, 0, counted ? 1 : 0);
            if (counted) {
                loop.m_aSrc[0] = Literal(0.0f);
                loop.m_aSrc[0].m_auiValue[0] = 4;
            }
            if (brk) b.Add(kSm4Break);
            ASSERT_TRUE(Translate(b)) << counted << brk;
            nodes[brk] = Children().size();
        }
        EXPECT_EQ(nodes[1], nodes[0] + (counted ? 0 : 1)) << "counted " << counted;
    }
}

// Loop counts: a literal count becomes a program-defined vector constant;
// a constant-buffer count names the binding's register-map entry, whose
// supplied constants carry the default values (or 1, 0, 0, 0).
TEST_F(Sm4TranslatorTest, LoopCounts) {
    Sm4BindingInfo binding;
    binding.Reset();
    ASSERT_TRUE(binding.m_aLoopLimits.Append(Sm4BindingInfo::MakeLimit(0, 0, 0, 0)));
    ASSERT_TRUE(binding.m_aLoopLimits.Append(Sm4BindingInfo::MakeLimit(2, 5, 1, 1)));
    const MUINT32 defaults[8] = {7, 8, 9, 10, 11, 12, 13, 14};
    Sm4Builder b;
    Sm4Instruction& l1 = b.Add(kSm4Loop, 0, 1);
    l1.m_aSrc[0] = Literal(0.0f);
    l1.m_aSrc[0].m_auiValue[0] = 6;
    b.Add(kSm4EndLoop);
    Sm4Instruction& l2 = b.Add(kSm4Loop, 0, 1);
    l2.m_ucIntegerSources = 1;
    l2.m_aSrc[0] = Src(kSm4ConstantBuffer, 2, 5);
    l2.m_aSrc[0].m_ucSwizzle = 1;
    b.Add(kSm4EndLoop);
    b.Add(kSm4Ret);
    ASSERT_TRUE(Translate(b, &binding, defaults));
    ASSERT_GE(ctx->m_vVectorConsts.Size(), 3u);
    for (MUINT32 k = 0; k < 2; ++k) {
        EXPECT_EQ(ctx->m_vVectorConsts[k].m_uiSupplied, 1u);
        for (MUINT32 j = 0; j < 4; ++j) EXPECT_EQ(ctx->m_vVectorConsts[k].m_aiValues[j], MINT32(defaults[4 * k + j]));
    }
    EXPECT_EQ(ctx->m_vVectorConsts[2].m_uiSupplied, 0u);
    EXPECT_EQ(ctx->m_vVectorConsts[2].m_aiValues[0], 6);
    EXPECT_EQ(ctx->m_uiDefinedVectorConsts, 1u);

    // Without defaults the entries hold 1, 0, 0, 0; a count no entry names is refused.
    ctx->Reset();
    Sm4Builder none;
    Sm4Instruction& l3 = none.Add(kSm4Loop, 0, 1);
    l3.m_aSrc[0] = Src(kSm4ConstantBuffer, 3, 0);
    EXPECT_FALSE(Translate(none, &binding));
    ASSERT_GE(ctx->m_vVectorConsts.Size(), 2u);
    EXPECT_EQ(ctx->m_vVectorConsts[1].m_aiValues[0], 1);
    EXPECT_EQ(ctx->m_vVectorConsts[1].m_aiValues[3], 0);
}

// The depth output counts its writes, but a saturated one goes through a
// temporary first and is not counted; the saturation's move writes the
// depth register.
TEST_F(Sm4TranslatorTest, DepthWritesAndSaturation) {
    for (const MUINT32 sat : {0u, 1u}) {
        ctx->Reset();
        Sm4Builder b;
        Sm4Instruction& m = b.Add(kSm4Mov, 1, 1);
        m.m_aDest[0] = Dest(kSm4OutputDepth, 0, 1, sat);
        m.m_aDest[0].m_ucComponents = 1;
        m.m_aSrc[0] = Literal(0.5f);
        ASSERT_TRUE(Translate(b));
        EXPECT_EQ(ctx->m_iDepthWriteCount, sat ? 0 : 1);
        bool depth = false;
        for (const CodeGenHwInstr* n : HwNodes()) depth |= (n->m_uiDest & 0xFFFF) == 0xFFF8;
        EXPECT_TRUE(depth) << sat;
    }
}

// The two scans, as rows.
TEST_F(Sm4TranslatorTest, ContinueAndReturnScans) {
    Sm4Builder b;
    b.Add(kSm4Loop);       // 0
    b.Add(kSm4Loop);       // 1
    b.Add(kSm4Continue);   // 2: the inner loop's
    b.Add(kSm4EndLoop);    // 3
    b.Add(kSm4ContinueC);  // 4: the outer loop's
    b.Add(kSm4EndLoop);    // 5
    b.Add(kSm4Ret);        // 6
    b.Add(kSm4Label);      // 7
    b.Add(kSm4RetC);       // 8
    b.Add(kSm4Mov);        // 9
    b.Add(kSm4Ret);        // 10
    EXPECT_EQ(Sm4LoopHasDirectContinue(b.p, 0), 1u);
    EXPECT_EQ(Sm4LoopHasDirectContinue(b.p, 1), 1u);
    Sm4Builder plain;
    plain.Add(kSm4Loop);
    plain.Add(kSm4Loop);
    plain.Add(kSm4Continue);
    plain.Add(kSm4EndLoop);
    plain.Add(kSm4EndLoop);
    EXPECT_EQ(Sm4LoopHasDirectContinue(plain.p, 0), 0u);
    EXPECT_EQ(Sm4CodeFollowsReturn(b.p, 0), 0u) << "a label follows the first RET";
    EXPECT_EQ(Sm4CodeFollowsReturn(b.p, 7), 1u) << "code follows the RETC";
    EXPECT_EQ(Sm4CodeFollowsReturn(b.p, 9), 0u) << "the last RET ends the program";
}

}  // namespace
