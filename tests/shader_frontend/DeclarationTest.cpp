// The vertex declaration from bytecode vertex elements and FVF codes, with
// the published values of d3d9types.h, and from the packed fixed-function
// vertex format.
#include <vector>

#include "tests/shader_ir/D3d9Types.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "shader/frontend/VertexDeclaration.h"

namespace {

namespace B = VertexElementBits;

// Fills NotifierB objects from vertex elements, FVF codes, packed format words and the builder,
// then checks the layout that results. ExpectElements unpacks the fields of each element's word
// and compares them with rows of Expected, whose offsets are in 4-byte units, so byte 12 is
// written as 3. An object can be filled once, so nearly every case starts with a new one. Strides
// and vertex sizes are checked apart from the elements, in bytes.
struct Expected {
    uint32_t stream, offsetUnits, type, usage, index;
};

void ExpectElements(const NotifierB& d, std::initializer_list<Expected> want) {
    // Guards the loop against reading past the filled elements. A failure returns from this
    // helper, not from the test that called it.
    ASSERT_EQ(d.uiElementCount, want.size());
    uint32_t i = 0;
    for (const Expected& e : want) {
        SCOPED_TRACE(testing::Message() << "element " << i);
        const uint32_t w = d.aElements[i].uiPacked;
        EXPECT_EQ(B::kStream.Get(w), e.stream);
        EXPECT_EQ(B::kOffset.Get(w), e.offsetUnits);
        EXPECT_EQ(B::kType.Get(w), e.type);
        EXPECT_EQ(B::kUsage.Get(w), e.usage);
        EXPECT_EQ(B::kUsageIndex.Get(w), e.index);
        // The component mask is full for each element whatever its type, even for FLOAT1 and
        // FLOAT2.
        EXPECT_EQ(d.aElements[i].uiComponents, 15u);
        ++i;
    }
}

// The allocator is held from SetUp to TearDown, so a NotifierB must be gone by the end of the test
// body, whether it is a local or comes from the builder.
class DeclarationTest : public shadertest::WithAllocator {};

TEST_F(DeclarationTest, Elements) {
    const VertexElement9 e[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
                                {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}};
    NotifierB d;
    // 64 is an upper limit, not the array's length: reading stops at the element with stream 0xFF.
    // Without such an end the count has to be exact, as in the calls with 1 below.
    ASSERT_EQ(d.SetElements(e, 64), 1u);
    ExpectElements(d, {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                       {0, 3, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
                       {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}});
    EXPECT_EQ(d.ausStride[0], 24u);
    EXPECT_EQ(d.ausStride[1], 8u);
    EXPECT_EQ(d.SetElements(e, 64), 0u);  // filled once
    NotifierB empty;
    // e + 3 is the end marker itself, so there are no elements and the call fails.
    EXPECT_EQ(empty.SetElements(e + 3, 64), 0u);
    // Elements the layout cannot hold are refused.
    const VertexElement9 bad[] = {{16, 0, D3DDECLTYPE_FLOAT3, 0, 0, 0},
                                  {0, 0, kDeclDriver23, 0, 0, 0},
                                  {0, 256, D3DDECLTYPE_FLOAT1, 0, 0, 0},
                                  {0, 6, D3DDECLTYPE_FLOAT1, 0, 0, 0}};
    for (const VertexElement9& b : bad) {
        NotifierB x;
        EXPECT_EQ(x.SetElements(&b, 1), 0u) << b.usStream << " " << b.usOffset << " " << int(b.ucType);
    }
    // The driver's own types past the published ones, which the GL arrays of
    // signed bytes and unsigned 16-bit integers use, are held with their sizes.
    const VertexElement9 own[] = {
        {0, 0, kDeclDriver18, 0, D3DDECLUSAGE_TEXCOORD, 1}, {0, 4, kDeclDriverColour, 0, D3DDECLUSAGE_COLOR, 0},
        {0, 8, kDeclDriver20, 0, D3DDECLUSAGE_TEXCOORD, 2}, {0, 12, kDeclDriver21, 0, D3DDECLUSAGE_TEXCOORD, 3},
        {0, 20, kDeclDriver22, 0, D3DDECLUSAGE_PSIZE, 0},   {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}};
    NotifierB driver;
    ASSERT_EQ(driver.SetElements(own, 64), 1u);
    ExpectElements(driver, {{0, 0, kDeclDriver18, D3DDECLUSAGE_TEXCOORD, 1},
                            {0, 1, kDeclDriverColour, D3DDECLUSAGE_COLOR, 0},
                            {0, 2, kDeclDriver20, D3DDECLUSAGE_TEXCOORD, 2},
                            {0, 3, kDeclDriver21, D3DDECLUSAGE_TEXCOORD, 3},
                            {0, 5, kDeclDriver22, D3DDECLUSAGE_PSIZE, 0}});
    // The stride is the sum of the element sizes, not the end of the furthest element: the last
    // one here starts at byte 20, and the stride is still 20.
    EXPECT_EQ(driver.ausStride[0], 20u);
    NotifierB edge;
    const VertexElement9 last = {15, 252, D3DDECLTYPE_FLOAT1, 0, 0, 0};
    EXPECT_EQ(edge.SetElements(&last, 1), 1u);
    // A FLOAT1 at byte 252 gives a stride of 4, not 256, for the same reason.
    EXPECT_EQ(edge.ausStride[15], 4u);
}

TEST_F(DeclarationTest, FvfCodes) {
    {
        NotifierB d;
        ASSERT_EQ(d.SetFvf(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE2(0)), 1u);
        ExpectElements(d, {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                           {0, 3, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
                           {0, 6, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
                           {0, 7, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}});
        // 12 + 12 + 4 + 8 bytes. An FVF code reports its size here and leaves ausStride at 0, so
        // code that needs the stride of such a declaration must read uiVertexSize.
        EXPECT_EQ(d.uiVertexSize, 36u);
        EXPECT_EQ(d.ausStride[0], 0u);
    }
    {
        NotifierB d;
        ASSERT_EQ(d.SetFvf(D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4), 1u);
        // The last of the three blend values is taken as packed indices, which leaves two weights
        // as a FLOAT2: 12 + 8 + 4 = 24 bytes.
        ExpectElements(d, {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                           {0, 3, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_BLENDWEIGHT, 0},
                           {0, 5, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 0}});
        EXPECT_EQ(d.uiVertexSize, 24u);
    }
    {
        NotifierB d;
        ASSERT_EQ(d.SetFvf(D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4), 1u);
        // The single blend value becomes the indices, so no weight element is made at all.
        ExpectElements(d, {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                           {0, 3, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 0}});
        EXPECT_EQ(d.uiVertexSize, 16u);
    }
    {
        // XYZRHW, point size, specular, the driver's fog bit 0x2000 and two
        // texture sets of sizes 1 and 4.
        NotifierB d;
        const uint32_t code = D3DFVF_XYZRHW | D3DFVF_PSIZE | D3DFVF_SPECULAR | 0x2000 | D3DFVF_TEX2 |
                              D3DFVF_TEXCOORDSIZE1(0) | D3DFVF_TEXCOORDSIZE4(1);
        ASSERT_EQ(d.SetFvf(code), 1u);
        // The specular colour keeps usage index 1 although the code has no diffuse colour. The
        // sizes add up to 16 + 4 + 4 + 4 + 4 + 16 = 48 bytes.
        ExpectElements(d, {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0},
                           {0, 4, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0},
                           {0, 5, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1},
                           {0, 6, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_FOG, 0},
                           {0, 7, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_TEXCOORD, 0},
                           {0, 8, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD, 1}});
        uint32_t size = 0;
        // The static function must agree with the size that SetFvf stores, since it gives callers
        // the size without building a declaration.
        EXPECT_EQ(NotifierB::GetFvfVertexSize(code, &size), 1u);
        EXPECT_EQ(size, d.uiVertexSize);
        EXPECT_EQ(size, 48u);
    }
    // The first code sets the lowest bit next to a valid position; the second is the XYZW
    // position, which is refused although the header defines it.
    for (uint32_t code : {D3DFVF_XYZ | 1u, uint32_t(D3DFVF_XYZW)}) {
        NotifierB d;
        EXPECT_EQ(d.SetFvf(code), 0u);
        EXPECT_EQ(d.uiFvf, code);  // stored even when refused
        uint32_t size = 1;
        EXPECT_EQ(NotifierB::GetFvfVertexSize(code, &size), 0u);
    }
}

TEST_F(DeclarationTest, PackedFormat) {
    // FLOAT3 position on stream 0; a normal with an explicit offset of 6
    // units; UBYTE4N diffuse; point size; texture set 0 FLOAT2 on stream 1;
    // the generic element on stream 2.
    uint32_t w[7] = {};
    // The position code is in the lowest bits, the normal at bit 2, the diffuse code at bit 4 and
    // the code of texture set 0 at bit 16.
    w[0] = 1u | (1u << 2) | (2u << 4) | (2u << 16) | (1u << 28) | (1u << 31);
    // Stream numbers: 1 for texture set 0 and 2 for the generic element. The others stay on stream
    // 0.
    w[2] = (1u << 0) | (2u << 16);
    // One offset per byte, in units: position 0, normal 6. 0xFF stands for no explicit offset, and
    // the element is then placed after the sizes counted so far on its stream.
    w[3] = 0x00u | (6u << 8) | (0xFFu << 16) | (0xFFu << 24);
    w[4] = w[5] = w[6] = 0xFFFFFFFFu;
    NotifierB d;
    ASSERT_EQ(d.SetFromFormat(w), 1u);
    // The normal's explicit offset does not move the running position, which counts sizes: 3 for
    // the position plus 3 for the normal. The point size is therefore placed at unit 6 as well,
    // and the diffuse colour follows it at 7.
    ExpectElements(d, {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                       {0, 6, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
                       {0, 6, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0},
                       {0, 7, D3DDECLTYPE_UBYTE4N, D3DDECLUSAGE_COLOR, 0},
                       {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
                       {2, 0, D3DDECLTYPE_FLOAT1, 16, 0}});
    EXPECT_EQ(d.ausStride[0], 32u);  // 3 + 3 + 1 + 1 units
    EXPECT_EQ(d.ausStride[1], 8u);
    EXPECT_EQ(d.ausStride[2], 4u);
    // The format words are kept as they were passed in, next to the elements made from them.
    EXPECT_EQ(d.auiFormatRecord[3], w[3]);
    // Specular code 6 is the driver's colour type 19.
    uint32_t driver[7] = {1u | (6u << 8), 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    NotifierB z;
    ASSERT_EQ(z.SetFromFormat(driver), 1u);
    // The colour follows the FLOAT3 position at unit 3 and has usage index 1 as the specular one;
    // 12 + 4 bytes give the stride of 16.
    ExpectElements(z, {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0}, {0, 3, 19, D3DDECLUSAGE_COLOR, 1}});
    EXPECT_EQ(z.ausStride[0], 16u);
    // A diffuse code of 7 or a texture code above 4 is refused.
    uint32_t bad[7] = {7u << 4, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    NotifierB x;
    EXPECT_EQ(x.SetFromFormat(bad), 0u);
    // Replaces the whole word, so the diffuse code from the case before is gone and the texture
    // code 5 is what remains.
    bad[0] = 5u << 16;
    NotifierB y;
    EXPECT_EQ(y.SetFromFormat(bad), 0u);
}

TEST_F(DeclarationTest, BuilderVersionsAndOwnership) {
    NotifierB* d = nullptr;
    {
        // The inner scope destroys the builder before d is used: the declaration belongs to the
        // caller, who has to delete it.
        VertexDeclarationBuilder b;
        EXPECT_EQ(b.BuildFromFvf(D3DFVF_XYZ, &d), 1u);
        EXPECT_EQ(b.GetVersion(), 0u);
    }
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->uiElementCount, 1u);
    delete d;
    VertexDeclarationBuilder b;
    const uint32_t tok[] = {0xFFFFu};
    EXPECT_EQ(b.BuildFromTokens(tok, 4, &d), 0u);
    // The version tells which kind of input was used and is set even when the build fails: 0 after
    // an FVF code, 256 after tokens, 768 after elements.
    EXPECT_EQ(b.GetVersion(), 256u);
    // d still held the address of the object deleted above, so null here shows that a failed build
    // resets the caller's pointer.
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(b.BuildFromElements(nullptr, 4, &d), 0u);
    EXPECT_EQ(b.GetVersion(), 768u);
}

}  // namespace
