// RESINFO on the shader-unit model: sizes of mip levels from the unit's size
// constant, array sizes, mip counts, reciprocals, levels beyond the mip
// count, resource swizzles and the unsigned-integer return type.
#include <limits>

#include "shader/codegen/Sm4Input.h"
#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

constexpr uint32_t kResource = 5, kSlot = 3;
const float kInf = std::numeric_limits<float>::infinity();

class ResInfoTest : public LoweringTest {
protected:
    // RESINFO of resource 5 (bound to slot 3) at an integer level, with the
    // resource swizzle and return type; the declaration's dimension class
    // and array flag; the unit's size constant (w, h, d or array, mips).
    Vec4 ResInfo(uint32_t dim, bool array, Vec4 size, uint32_t level, uint32_t swizzle, uint32_t type) {
        Restart();
        ctx->m_iProgramKind = 0;
        EXPECT_TRUE(ctx->m_vResourceDecls.PushBack({kResource, {0, 0}, (dim << 6) | (array ? 1u << 20 : 0)}));
        m->Set(kKindConstant, 31853 + kSlot, size);
        const uint32_t lv[4] = {level, level, level, level};
        SetInt(1, lv);
        Sm4BindingInfo binding;
        binding.m_aUnits.Append(Sm4BindingInfo::MakeUnit(3, Sm4BindingInfo::kNoSampler, kResource, 0, 0));
        CodeGenInstr rec = Record(61, D(0, 0xF), R(1, 0x00), 0x70000000u | (swizzle << 16) | kResource);
        ctx->EmitResInfo(rec, &binding, type);
        RunClean();
        return m->Get(0, 0);
    }
    static void Expect(const Vec4& v, Vec4 want, const char* what) {
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(Same(v.v[c], want.v[c]))
                << what << " component " << c << ": " << v.v[c] << " want " << want.v[c];
    }
};

TEST_F(ResInfoTest, LevelsArraysAndReciprocals) {
    const Vec4 size = {{256, 64, 6, 9}};
    Expect(ResInfo(2, true, size, 0, 0xE4, 0), {{256, 64, 6, 9}}, "level 0");
    Expect(ResInfo(2, true, size, 2, 0xE4, 0), {{64, 16, 6, 9}}, "level 2");
    Expect(ResInfo(2, true, size, 8, 0xE4, 0), {{1, 1, 6, 9}}, "level 8");
    Expect(ResInfo(2, true, size, 9, 0xE4, 0), {{0, 0, 0, 9}}, "level 9, beyond the count");
    Expect(ResInfo(2, true, size, 2, 0xE4, 1), {{1.0f / 64, 1.0f / 16, 6, 9}}, "reciprocal");
    Expect(ResInfo(2, true, size, 12, 0xE4, 1), {{kInf, kInf, 0, 9}}, "reciprocal beyond the count");
    // A level-0 size of 1 stays 1.
    Expect(ResInfo(2, false, {{1, 32, 0, 6}}, 4, 0xE4, 0), {{1, 2, 0, 6}}, "width 1");
    // One-dimensional arrays: the array size in y; cube: no array size;
    // three-dimensional: depth halves too.
    Expect(ResInfo(1, true, {{128, 1, 4, 8}}, 1, 0xE4, 0), {{64, 4, 0, 8}}, "1D array");
    Expect(ResInfo(3, false, {{32, 32, 6, 6}}, 1, 0xE4, 0), {{16, 16, 0, 6}}, "cube");
    Expect(ResInfo(4, false, {{32, 16, 8, 6}}, 2, 0xE4, 0), {{8, 4, 2, 6}}, "3D");
}

TEST_F(ResInfoTest, SwizzlesAndIntegers) {
    const Vec4 size = {{256, 64, 6, 9}};
    Expect(ResInfo(2, true, size, 1, 0xFF, 0), {{9, 9, 9, 9}}, ".wwww");
    Expect(ResInfo(2, true, size, 1, 0xAA, 0), {{6, 6, 6, 6}}, ".zzzz on an array");
    Expect(ResInfo(2, true, size, 1, 0x1B, 0), {{9, 6, 32, 128}}, ".wzyx");
    ResInfo(2, true, size, 0, 0xE4, 2);
    const uint32_t want[4] = {256, 64, 6, 9};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(GetInt(0, c), want[c]);
    // No declaration, or a slot beyond the groups: the compile fails.
    Restart();
    CodeGenInstr rec = Record(61, D(0, 0xF), R(1, 0x00), 0x70000000u | 0xE40000u | kResource);
    Sm4BindingInfo binding;
    binding.m_aUnits.Append(Sm4BindingInfo::MakeUnit(0, Sm4BindingInfo::kNoSampler, kResource, 0, 0));
    ctx->EmitResInfo(rec, &binding, 0);
    EXPECT_TRUE(ctx->HasFailed());
    Restart();
    ASSERT_TRUE(ctx->m_vResourceDecls.PushBack({kResource, {0, 0}, 2u << 6}));
    ctx->EmitResInfo(rec, nullptr, 0);
    EXPECT_TRUE(ctx->HasFailed());
}

}  // namespace
