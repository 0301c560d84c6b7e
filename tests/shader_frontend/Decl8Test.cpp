// The vertex declaration from older-format declaration tokens, built with
// the constants of mingw-w64's d3d8types.h.
#include <cstdint>
#include <cstring>
#include <vector>

#undef D3D9TYPES_H
#define D3D9TYPES_H D3D8TYPES_H
#include "tests/shader_ir/D3d9Types.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "shader/frontend/VertexDeclaration.h"

namespace {

namespace B = VertexElementBits;

uint32_t Token(uint32_t type) { return type << D3DVSD_TOKENTYPESHIFT; }
uint32_t Stream(uint32_t n) { return Token(D3DVSD_TOKEN_STREAM) | (n << D3DVSD_STREAMNUMBERSHIFT); }
// The arguments are not masked, which lets the refusal list pass register 17 and data type 8.
uint32_t Reg(uint32_t reg, uint32_t type) {
    return Token(D3DVSD_TOKEN_STREAMDATA) | (reg << D3DVSD_VERTEXREGSHIFT) | (type << D3DVSD_DATATYPESHIFT);
}
// Shares its kind with Reg; the load-type bit tells them apart. n counts 4-byte units.
uint32_t Skip(uint32_t n) {
    return Token(D3DVSD_TOKEN_STREAMDATA) | D3DVSD_DATALOADTYPEMASK | (n << D3DVSD_SKIPCOUNTSHIFT);
}
// count is in vectors of four values, so Const(10, 2) has to be followed by eight data tokens.
uint32_t Const(uint32_t address, uint32_t count) {
    return Token(D3DVSD_TOKEN_CONSTMEM) | (count << D3DVSD_CONSTCOUNTSHIFT) | (address << D3DVSD_CONSTADDRESSSHIFT);
}
const uint32_t kEnd = 0xFFFFFFFFu;

// Holds the allocator for the length of a test. The NotifierB locals are destroyed at the end of
// the test body, before TearDown releases it.
class Decl8Test : public shadertest::WithAllocator {
protected:
    MBOOL Fill(NotifierB& d, const std::vector<uint32_t>& t) {
        return d.SetDeclarationTokens(t.data(), static_cast<MUINT32>(t.size() * 4));
    }
};

TEST_F(Decl8Test, StreamsRegistersAndSkips) {
    NotifierB d;
    ASSERT_EQ(
        Fill(d, {Stream(0), Reg(D3DVSDE_POSITION, D3DVSDT_FLOAT3), Skip(1), Reg(D3DVSDE_NORMAL, D3DVSDT_FLOAT3),
                 Stream(1), Reg(D3DVSDE_TEXCOORD2, D3DVSDT_SHORT2), Reg(D3DVSDE_NORMAL2, D3DVSDT_D3DCOLOR), kEnd}),
        1u);
    ASSERT_EQ(d.uiElementCount, 4u);
    EXPECT_EQ(B::kOffset.Get(d.aElements[1].uiPacked), 4u);  // 16 bytes
    EXPECT_EQ(B::kUsage.Get(d.aElements[1].uiPacked), 3u);
    EXPECT_EQ(B::kType.Get(d.aElements[2].uiPacked), uint32_t(D3DVSDT_SHORT2));
    EXPECT_EQ(B::kUsage.Get(d.aElements[2].uiPacked), 5u);
    EXPECT_EQ(B::kUsageIndex.Get(d.aElements[2].uiPacked), 2u);
    EXPECT_EQ(B::kUsageIndex.Get(d.aElements[3].uiPacked), 1u);  // the second normal
    EXPECT_EQ(B::kStream.Get(d.aElements[3].uiPacked), 1u);
    // FLOAT3, one skipped unit and FLOAT3 make 12 + 4 + 12 = 28 bytes; on stream 1, SHORT2 and
    // D3DCOLOR make 4 + 4 = 8.
    EXPECT_EQ(d.ausStride[0], 28u);
    EXPECT_EQ(d.ausStride[1], 8u);
}

TEST_F(Decl8Test, ConstantBlocksAndRefusals) {
    NotifierB d;
    std::vector<uint32_t> t = {Const(10, 2)};
    for (uint32_t i = 0; i < 8; ++i) t.push_back(0x3F800000u + i);
    t.push_back(Stream(0));
    t.push_back(Reg(D3DVSDE_POSITION, D3DVSDT_FLOAT4));
    t.push_back(kEnd);
    ASSERT_EQ(Fill(d, t), 1u);
    EXPECT_EQ(d.uiElementCount, 1u);
    ASSERT_EQ(d.uiBlockCount, 1u);
    // oBlocks is the list's head, so the first block is its pNext.
    EXPECT_EQ(d.oBlocks.pNext->uiAddress, 10u);
    EXPECT_EQ(d.oBlocks.pNext->uiCount, 2u);
    uint32_t last;
    // Vector 1, component 3 is data token 1 * 4 + 3 = 7, the last one pushed. Copying the bytes
    // compares the bit pattern without a conversion.
    memcpy(&last, &d.oBlocks.pNext->pVectors[1][3], 4);
    EXPECT_EQ(last, 0x3F800007u);
    // Only constants: no element, refused (the block is freed with d).
    NotifierB onlyConst;
    EXPECT_EQ(Fill(onlyConst, {Const(0, 1), 0, 0, 0, 0, kEnd}), 0u);
    const std::vector<std::vector<uint32_t>> bad = {
        {Reg(0, D3DVSDT_FLOAT3)},                        // no stream
        {Stream(0), Reg(17, D3DVSDT_FLOAT3)},            // register above 16
        {Stream(0), Reg(0, 8)},                          // data type above 7
        {Stream(0), Reg(0, D3DVSDT_FLOAT1), Stream(0)},  // a stream selected again
        {Stream(0) | D3DVSD_STREAMTESSMASK},             // tessellator stream
        {Token(D3DVSD_TOKEN_TESSELLATOR)},
        {Token(D3DVSD_TOKEN_EXT)},
        {Stream(0), Reg(0, D3DVSDT_FLOAT1), Const(0, 0)},           // constant count 0
        {Stream(0), Reg(0, D3DVSDT_FLOAT1), Const(0, 2), 1, 2, 3},  // data past the buffer
    };
    for (const auto& b : bad) {
        NotifierB x;
        EXPECT_EQ(Fill(x, b), 0u) << "token " << std::hex << b.back();
    }
    NotifierB none;
    EXPECT_EQ(none.SetDeclarationTokens(nullptr, 4), 0u);
    // A no-op and the end token: well formed, but without an element, so refused.
    const uint32_t nop[] = {0, kEnd};
    EXPECT_EQ(none.SetDeclarationTokens(nop, 8), 0u);
}

}  // namespace
