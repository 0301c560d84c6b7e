// The shader-model-4.0 two-component dot product goes through the DP2ADD
// builder with the negated built-in zero as its addend, whatever the record
// held in its third source: on the shader-unit model it is a dot of the x
// and y lanes alone, and a sum of negative zeros stays negative.

#include <cmath>

#include "ReaderKit.h"
#include "shader/codegen/Sm4Input.h"

namespace readertest {
namespace {

using shaderunit::Vec4;

Sm4Operand Temp(MUINT32 r, bool dest, MUINT32 maskOrSwizzle) {
    Sm4Operand o;
    o.Set(kSm4Temp, r);
    o.m_ucComponents = 4;
    o.m_ucSaturate = 0;
    if (dest) {
        o.m_ucSelection = kSm4SelectMask;
        o.m_ucMask = static_cast<MUINT8>(maskOrSwizzle);
    } else {
        o.m_ucSelection = kSm4SelectSwizzle;
        o.m_ucSwizzle = static_cast<MUINT8>(maskOrSwizzle);
    }
    return o;
}

class Sm4Dp2 : public OnMachine<ReaderTest> {
protected:
    // dp2 r2.<mask>, r0, r1 (a third source naming r3 as a stale record
    // would), then ret; translated and run with r0 and r1 preset.
    void RunDp2(Vec4 a, Vec4 b, MUINT32 mask = 0x1) {
        Sm4Program p;
        p.m_uiKind = 0;
        p.m_uiVersion = 0x400;
        Sm4Instruction* dp2 = p.CreateInstruction();
        dp2->m_ucOpcode = kSm4Dp2;
        dp2->m_ucDestCount = 1;
        dp2->m_ucSourceCount = 2;
        dp2->m_aDest[0] = Temp(2, true, mask);
        dp2->m_aSrc[0] = Temp(0, false, kSm4IdentitySwizzle);
        dp2->m_aSrc[1] = Temp(1, false, kSm4IdentitySwizzle);
        dp2->m_aSrc[2] = Temp(3, false, kSm4IdentitySwizzle);
        ASSERT_TRUE(p.Append(dp2));
        Sm4Instruction* ret = p.CreateInstruction();
        ret->m_ucOpcode = kSm4Ret;
        ASSERT_TRUE(p.Append(ret));
        // Temporary n is general register 2n (its x, y half).
        m->Set(kKindGeneral, 0, a);
        m->Set(kKindGeneral, 1, b);
        m->Set(kKindGeneral, 3, Vec4{{1000, 1000, 1000, 1000}});
        ASSERT_TRUE(ctx->TranslateSm4Program(&p, nullptr, nullptr, nullptr, nullptr));
        const CodeGenBlock* main = ctx->m_functions.Find(0);
        ASSERT_NE(main, nullptr);
        m->RunTree(main);
        ASSERT_TRUE(m->errors.empty()) << m->Errors();
    }
};

// r3 holds 1000 in every lane: an addend read from the record's third
// source would show in every row.
TEST_F(Sm4Dp2, ComputesTheDotOfXAndY) {
    const struct {
        Vec4 a, b;
        float dot;
    } rows[] = {
        {{{2, 3, 100, 100}}, {{5, 7, 100, 100}}, 31.0f},
        {{{-1.5f, 4, 9, 9}}, {{2, 0.25f, 9, 9}}, -2.0f},
        {{{1e20f, 1, 0, 0}}, {{1e20f, 1, 0, 0}}, INFINITY},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.dot);
        m->DropEvents();
        m->errors.clear();
        Fresh();
        RunDp2(r.a, r.b);
        EXPECT_EQ(m->Lane(kKindGeneral, 4, 0), r.dot);
        // The other lanes of the destination are left as they were.
        EXPECT_FALSE(m->Written(kKindGeneral, 4, 1));
    }
}

TEST_F(Sm4Dp2, NegativeZeroProductsStayNegative) {
    // (0, 0) . (-1, -1) is -0 + -0: only a -0 addend keeps the sign.
    RunDp2(Vec4{{0, 0, 5, 5}}, Vec4{{-1, -1, 5, 5}});
    const float r = m->Lane(kKindGeneral, 4, 0);
    EXPECT_EQ(r, 0.0f);
    EXPECT_TRUE(std::signbit(r));
}

}  // namespace
}  // namespace readertest
