// Programs built from fixed-function state: texture stages and the fixed
// fragment state for pixels; transform, blending, lighting, texture
// coordinates, fog and point size for vertices. Listings are the expected
// sequences in the printer's notation.
#include <cstring>

#include "tests/shader_frontend/Encoder.h"

#include "WDDM/Interface/RsStateGroups.h"
#include "shader/fixed/FixedFragmentState.h"
#include "shader/frontend/IrOperandBuilder.h"
#include "shader/frontend/VertexDeclaration.h"
#include "testbed/frontend/FixedFunctionGroups.h"

namespace fetest {
namespace {

// Stands for "some texture is bound": the tests put it in a sampler record, where the stage
// builder tells null from non-null. The address 16 has no object behind it, so code under test
// that dereferences it would crash.
RsDrawResource* const kBound = reinterpret_cast<RsDrawResource*>(16);

// Texture-stage operation fields.
uint32_t ColourField(uint32_t op, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a0 = 0, uint32_t result = D3DTA_CURRENT) {
    // Five bits of operation, then six-bit arguments at bits 5, 11 and 17, and the result register
    // from bit 23. Modulate (4) of texture (2) and diffuse (0) into current (1) gives 4 | 2 << 11
    // | 1 << 23 = 0x801004. Nothing is masked, so an argument above 63 would spill into the next
    // field. Six bits leave room for D3DTA_COMPLEMENT (0x10) beside the argument number.
    return op | a0 << 5 | a1 << 11 | a2 << 17 | result << 23;
}
// Same layout as the colour word but with no result field, because the destination is chosen in
// the colour word alone. An operation of 0 is not D3DTOP_DISABLE (1): the listings below show a
// nop where the alpha instruction would stand.
uint32_t AlphaField(uint32_t op, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a0 = 0) {
    return op | a0 << 5 | a1 << 11 | a2 << 17;
}

// One stage as SetStages takes it: two words from ColourField and AlphaField, whether a texture is
// bound, and the coordinate generation word, which stays 0 unless a test is about texture
// coordinates.
struct Stage {
    uint32_t colour, alpha;
    bool bound;
    uint32_t texCoord = 0;
};

// Gives each test a fresh set of state groups and a description of them. Tests change the groups
// through the reference members, build a program from them, and compare its printed form with a
// listing. The program objects are made with MNew and deleted by the test, not by the fixture.
class FixedFunctionTest : public FrontEndFixture {
protected:
    void SetUp() override {
        // The base goes first so that its allocator set-up is in place before Make creates the
        // groups. TearDown runs in the opposite order and releases the groups while the base is
        // still set up.
        FrontEndFixture::SetUp();
        ASSERT_TRUE(m_oGroups.Make());
        // Tests that later call desc.Reset() lose what is filled in here, and have to set the
        // pixel, fog and raster pointers again before building.
        m_oGroups.Describe(&desc);
    }
    void TearDown() override {
        m_oGroups.Release();
        FrontEndFixture::TearDown();
    }
    // Appends and never clears, so repeated calls extend the stage list; a test that runs several
    // cases has to empty both lists in between. Each stage adds one record to oStages and one to
    // oSamplers, which keeps the two lists at the same index.
    void SetStages(std::initializer_list<Stage> stages) {
        TextureStageRecord t{};
        SamplerRecord s{};
        for (const Stage& st : stages) {
            t.uiOp1 = st.colour;
            t.uiOp2 = st.alpha;
            t.uiTexCoord = st.texCoord;
            s.poTexture = st.bound ? kBound : nullptr;
            // ASSERT_TRUE returns from this helper only, so after a failure the calling test still
            // runs on with fewer stages.
            ASSERT_TRUE(pixel->oStages.Append(t));
            ASSERT_TRUE(pixel->oSamplers.Append(s));
        }
    }
    std::string FromStages() {
        PsTranslator1x* p = MNew<PsTranslator1x>();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void. The program is built anew from the current groups and iface on each call, so a
        // test may change either and call again.
        EXPECT_EQ(p->BuildFromStages(pixel, &iface), 1u);
        std::string s = irprint::Program(*p);
        delete p;
        return s;
    }
    // Makes a new declaration and stores it in the groups through the decl reference. The old
    // pointer is overwritten without being freed, so a test that declares twice deletes the first
    // one itself.
    void Declare(std::initializer_list<VertexElement9> elements) {
        std::vector<VertexElement9> e(elements);
        // The end marker of a Direct3D 9 element list, the same values as D3DDECL_END: stream 0xFF
        // and type 17, D3DDECLTYPE_UNUSED. Without it SetElements could not tell where the list
        // stops.
        e.push_back({0xFF, 0, 17, 0, 0, 0});
        decl = MNew<NotifierB>();
        ASSERT_EQ(decl->SetElements(e.data(), 64), 1u);
    }
    // The fixed-function vertex program at the 2.x level, declarations left
    // out.
    std::string Body(VsTranslator2x& p) {
        std::string s;
        // The declarations are skipped only in the text; m_uiCount still includes them, which is
        // why a body of one line can belong to a program of 14 instructions.
        for (MUINT32 i = 0; i < p.m_uiCount; ++i)
            if (p.m_apInstructions[i]->m_uiOpcode != D3DSIO_DCL)
                s += irprint::Instruction(*p.m_apInstructions[i]) + "\n";
        return s;
    }

    // Has to stay above the references below: members are initialised in declaration order, and
    // the references bind to this object's pointers.
    tb::FixedFunctionGroups m_oGroups;
    PixelStageGroup*& pixel = m_oGroups.pixel;
    VertexStageGroup*& vertex = m_oGroups.vertex;
    LightingGroup*& lighting = m_oGroups.lighting;
    FogStateGroup*& fog = m_oGroups.fog;
    RasterGroup*& raster = m_oGroups.raster;
    // A reference to the pointer, not a copy of it, so that assigning decl in Declare also changes
    // the pointer held by m_oGroups.
    NotifierB*& decl = m_oGroups.decl;
    VsFixedFunctionDesc desc;
};

// ---- the texture stages' colour and alpha operations

TEST_F(FixedFunctionTest, StagesDisabledGiveTheDiffuseColour) {
    // The texture is bound on purpose: here the disabled operation ends the stages, not a missing
    // texture, which has its own case in StageCases.
    SetStages({{ColourField(D3DTOP_DISABLE), AlphaField(D3DTOP_DISABLE), true}});
    EXPECT_EQ(FromStages(), Listing({"mov_sat r0, v0"}));
    iface.uiFlags = ShaderInterface::kSpecularAddFlag;
    // The specular add is limited to xyz, so the alpha stays that of the diffuse colour.
    EXPECT_EQ(FromStages(), Listing({"mov_sat r0, v0", "add_sat r0.xyz, r0, v1"}));
}

// The listings use r0 for the current colour and r1 for the temp register, v0 and v1 for diffuse
// and specular, and tN for the texture of stage N. Until a stage has written r0, reading "current"
// gives v0, which is why the modulate after a bump stage reads t1 and v0.
TEST_F(FixedFunctionTest, StageCases) {
    struct Case {
        const char* name;
        std::vector<Stage> stages;
        std::string listing;
    };
    // Add signed is a + b - 0.5, here with b = 1 - f for a complemented factor f. The expected mad
    // computes a - 0.5 * (2f - 1), the same value when c31969.w is 0.5: with a = 0.5 and f = 0.25
    // both give 0.75. The dot product writes all four components, so the alpha operation of its
    // stage has nothing left to do and becomes a nop. In the temp case, colour and alpha both
    // select the same register and merge into one mov.
    const Case cases[] = {
        {"modulate texture and diffuse, alpha from the texture",
         {{ColourField(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE), AlphaField(D3DTOP_SELECTARG1, D3DTA_TEXTURE),
           true},
          {ColourField(D3DTOP_DISABLE), AlphaField(D3DTOP_DISABLE), true}},
         Listing({"tex t0", "mul_sat r0.xyz, t0, v0", "mov_sat r0.w, t0.w"})},
        {"bump map then modulate",
         {{ColourField(D3DTOP_BUMPENVMAP, D3DTA_TEXTURE, D3DTA_CURRENT), AlphaField(D3DTOP_DISABLE), true},
          {ColourField(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT), AlphaField(0), true},
          {ColourField(D3DTOP_DISABLE), AlphaField(D3DTOP_DISABLE), true}},
         Listing({"tex t0", "texbem t1, t0", "nop", "mul_sat r0.xyz, t1, v0", "nop", "mov_sat r0.w, v0.w"})},
        {"temp read before any write is 0",
         {{ColourField(D3DTOP_SELECTARG1, D3DTA_TEMP), AlphaField(D3DTOP_SELECTARG1, D3DTA_DIFFUSE), true}},
         Listing({"mov_sat r0.xyz, c31969.x", "mov_sat r0.w, v0.w"})},
        {"temp after a stage wrote it",
         {{ColourField(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, 0, D3DTA_TEMP), AlphaField(0), true},
          {ColourField(D3DTOP_SELECTARG1, D3DTA_TEMP), AlphaField(D3DTOP_SELECTARG1, D3DTA_TEMP), true}},
         Listing({"mov_sat r1.xyz, v0", "nop", "mov_sat r0, r1"})},
        {"an unbound texture ends the stages",
         {{ColourField(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE), AlphaField(D3DTOP_SELECTARG1, D3DTA_TEXTURE),
           false}},
         Listing({"mov_sat r0, v0"})},
        {"a last bump stage samples nothing",
         {{ColourField(D3DTOP_BUMPENVMAP, D3DTA_TEXTURE, D3DTA_CURRENT), AlphaField(D3DTOP_DISABLE), true}},
         Listing({"nop", "mov_sat r0, v0"})},
        {"add signed with a complemented argument, dot3 with sign-scaled arguments",
         {{ColourField(D3DTOP_ADDSIGNED, D3DTA_DIFFUSE, D3DTA_TFACTOR | D3DTA_COMPLEMENT), AlphaField(0), true},
          {ColourField(D3DTOP_DOTPRODUCT3, D3DTA_CURRENT, D3DTA_SPECULAR), AlphaField(D3DTOP_SELECTARG1, D3DTA_DIFFUSE),
           true}},
         Listing({"mad_sat r0.xyz, c31969.w, -c31744_bx2, v0", "nop", "dp3_sat r0, r0_bx2, v1_bx2", "nop"})},
        {"blend current alpha and the stage constant",
         {{ColourField(D3DTOP_BLENDCURRENTALPHA, D3DTA_CONSTANT, D3DTA_DIFFUSE),
           AlphaField(D3DTOP_ADD, D3DTA_DIFFUSE, D3DTA_SPECULAR), true}},
         Listing({"lrp_sat r0.xyz, v0.w, c31761, v0", "add_sat r0.w, v0.w, v1.w"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are emptied together, since stage and sampler records are matched by index; a
        // leftover from the previous case would shift the new stages.
        pixel->oStages.Resize(0, TextureStageRecord{});
        pixel->oSamplers.Resize(0, SamplerRecord{});
        for (const Stage& s : c.stages) SetStages({s});
        EXPECT_EQ(FromStages(), c.listing);
    }
}

// A texbem built from stages carries its bump stage: the 2.x conversion
// reads that stage's matrix (c31753 + 0), where a parsed texbem t1 reads its
// own (c31754).
TEST_F(FixedFunctionTest, BuiltTexbemReadsTheBumpStage) {
    SetStages({{ColourField(D3DTOP_BUMPENVMAP, D3DTA_TEXTURE, D3DTA_CURRENT), AlphaField(D3DTOP_DISABLE), true},
               {ColourField(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT), AlphaField(0), true},
               {ColourField(D3DTOP_DISABLE), AlphaField(D3DTOP_DISABLE), true}});
    PixelFrontEnd fe;
    PsTranslator30* out = nullptr;
    ASSERT_EQ(fe.Translate(pixel, nullptr, &iface, &out), 1u);
    // Index 1 because the tex t0 of the bump stage comes first. The cast is needed since
    // m_uiBumpStage belongs to the 1.x instruction type, not to the common base.
    const ShaderIrInstruction* texbem = fe.Stage1()->m_apInstructions[1];
    EXPECT_EQ(static_cast<const PsTranslator1x::Instruction*>(texbem)->m_uiBumpStage, 0u);
    const std::string ps2 = irprint::Program(*fe.Stage2());
    // Only the line that reads the matrix is searched for, so that other changes to the converted
    // program do not break this test. The coordinates are still those of t1; only the matrix comes
    // from stage 0.
    EXPECT_NE(ps2.find("dp2add r15.x, r0, c31753.xyyy, t1.x"), std::string::npos) << ps2;
    delete out;
}

TEST_F(FixedFunctionTest, StageProgramsThroughTheChain) {
    SetStages({{ColourField(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE),
                AlphaField(D3DTOP_SELECTARG1, D3DTA_TEXTURE), true},
               {ColourField(D3DTOP_DISABLE), AlphaField(D3DTOP_DISABLE), true}});
    // Mask 3 says that coordinate set 0 carries x and y only. It has to be set before Translate,
    // and the check on the output's CoordMask below shows it reaching the 3.0 program.
    iface.SetCoordMask(0, 3);
    PixelFrontEnd fe;
    PsTranslator30* out = nullptr;
    ASSERT_EQ(fe.Translate(pixel, nullptr, &iface, &out), 1u);
    // Source version 0 marks a program built from stage records. One built from the fragment state
    // record reports 0x103 instead, as the FragmentState test checks.
    EXPECT_EQ(fe.Stage1()->m_uiSourceVersion, 0u);
    // A program built from stages ends with an unsaturated move to oC0.
    EXPECT_EQ(irprint::Program(*fe.Stage2()), Listing({"dcl v0", "dcl_volume_u2 s0", "dcl t0", "texld r0, t0, s0",
                                                       "mul_sat r8.xyz, r0, v0", "mov_sat r8.w, r0.w", "mov oC0, r8"}));
    EXPECT_EQ(out->GetMember(2)->CoordMask(), 3u);
    delete out;
}

TEST_F(FixedFunctionTest, AStageProgramsLastWholeWriteStillEndsWithAMove) {
    // One stage whose colour and alpha operations merge into one write of
    // all four components: the move to oC0 still follows it, unsaturated,
    // rather than the write going to oC0 itself.
    SetStages({{ColourField(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE),
                AlphaField(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE), true},
               {ColourField(D3DTOP_DISABLE), AlphaField(D3DTOP_DISABLE), true}});
    iface.SetCoordMask(0, 3);
    PixelFrontEnd fe;
    PsTranslator30* out = nullptr;
    ASSERT_EQ(fe.Translate(pixel, nullptr, &iface, &out), 1u);
    // Contrast this with the FragmentState test, where a lone mov is turned into a saturated write
    // of oC0. Here r8 is already saturated by the mul, so the closing move needs no _sat.
    EXPECT_EQ(irprint::Program(*fe.Stage2()), Listing({"dcl v0", "dcl_volume_u2 s0", "dcl t0", "texld r0, t0, s0",
                                                       "mul_sat r8, r0, v0", "mov oC0, r8"}));
    delete out;
}

// ---- the fragment state record

TEST_F(FixedFunctionTest, FragmentState) {
    // Lives on the stack while pixel->poFixed points at it, so the pointer has to be cleared
    // before this function returns and TearDown handles the groups.
    FixedFragmentState f;
    f.Reset();
    f.m_uiBlockCount = 1;
    // Enabling block 0 is what puts tex t0 at the head of the listing; the stages that follow only
    // read the register.
    f.m_aBlocks[0].m_uiEnable = 1;
    f.m_uiStageCount = 3;
    // Operation 0 is mov and destination 4 is r0. With both destination fields 0 there is no shift
    // or saturation, and with separate alpha off the write covers all four components.
    FixedFragmentOp& mov = f.m_aStages[0].m_oColour;
    mov.m_uiOperation = 0;
    mov.m_uiDestination = 4;
    mov.m_uiDestField1 = mov.m_uiDestField2 = 0;
    mov.m_aArgs[0] = {0, 0, 0};
    f.m_aStages[0].m_uiAlphaEnable = 0;
    // Separate alpha: two instructions; register kind 255 reads r0 with its
    // modifier and swizzle; lrp takes the third triple as its factor.
    FixedFragmentStage& s1 = f.m_aStages[1];
    // Reads as lrp (7) into r1 (5) with _x2 and _sat. The argument triples become v0, -v1.w and
    // 1-c31946.x, and the last one is printed first because lrp takes its factor as the first
    // source.
    s1.m_oColour = {7, 5, 1, 1, {{16, 0, 0}, {17, 1, 4}, {14, 15, 3}}};
    s1.m_uiAlphaEnable = 1;
    // Reads as mul (3) into r0 (4), where 7 in the first destination field gives _d2. The first
    // triple prints as r0.y_bx2 and the second as c31947; mul has two sources, so the third triple
    // leaves no trace in the listing.
    s1.m_oAlpha = {3, 4, 7, 0, {{255, 4, 2}, {15, 0, 0}, {255, 0, 0}}};
    // Operation 6 yields the closing nop.
    f.m_aStages[2].m_oColour.m_uiOperation = 6;
    f.m_aStages[2].m_uiAlphaEnable = 0;
    pixel->poFixed = &f;
    pixel->uiExtendedFlag = 1;
    PsTranslator1x* p = MNew<PsTranslator1x>();
    ASSERT_EQ(p->BuildFromFragmentState(pixel, &iface), 1u);
    EXPECT_EQ(p->m_uiSourceVersion, 0x103u);
    EXPECT_EQ(irprint::Program(*p), Listing({"tex t0", "mov r0, t0", "lrp_x2_sat r1.xyz, 1-c31946.x, v0, -v1.w",
                                             "mul_d2 r0.w, r0.y_bx2, c31947", "nop"}));
    delete p;
    // Through the chain: a lone mov of t0 ends saturated in oC0.
    f.m_uiStageCount = 1;
    // The pixel group holds no stage records here, so this program can come only from the fragment
    // state record.
    PixelFrontEnd fe;
    PsTranslator30* out = nullptr;
    ASSERT_EQ(fe.Translate(pixel, nullptr, &iface, &out), 1u);
    EXPECT_EQ(irprint::Program(*fe.Stage2()),
              Listing({"dcl_volume_u2 s0", "dcl t0", "texld r0, t0, s0", "mov_sat oC0, r0"}));
    delete out;
    // Drops the pointer to the local record before it goes out of scope.
    pixel->poFixed = nullptr;
}

// ---- the texture-coordinate row emitters

TEST_F(FixedFunctionTest, TexCoordRowEmitters) {
    // The component picks the table and the matrix row, the index picks the entry, which decides
    // the source and the component written. Entries 2 of table 0 and 26 of table 1 write w
    // although their rows are c38 and c39.
    struct Case {
        uint32_t component, index;
        std::string listing;
    };
    // The calls below pass stage 1 and coordinate set 2. Stage matrices start at c34 and take four
    // registers, so stage 1 has c38 to c41, and component 3 reads 34 + 4 + 3 = c41. Set 0 is v7,
    // so set 2 is v9.
    const Case cases[] = {
        {0, 0, Listing({"dp4 oT1.x, v9, c38"})},
        // The scaled coordinate goes through r7, never r0 (the normal).
        {0, 1, Listing({"mul r7, v9, c31943", "dp4 oT1.x, r7, c38"})},
        {0, 2, Listing({"dp4 oT1.w, v9, c38"})},
        {1, 26, Listing({"dp4 oT1.w, r6, c39"})},
        {1, 5, Listing({"dp4 oT1.y, r0, c39"})},
        {2, 10, Listing({"dp4 oT1.z, r3, c40"})},
        {3, 8, Listing({"dp4 oT1.w, v0, c41"})},
        {3, 7, Listing({"dp4 oT1.w, r5, c41"})},
        {2, 12, ""},
        {3, 13, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "table " << c.component << " entry " << c.index);
        VsTranslator2x* p = MNew<VsTranslator2x>();
        // BuildFixedFunction is not involved here, so the test resets the new program itself
        // before calling a single emitter.
        p->Reset();
        EXPECT_EQ(p->EmitTexCoordRow(c.component, c.index, 1, 2), 1u);
        EXPECT_EQ(irprint::Program(*p), c.listing);
        delete p;
    }
}

// ---- the fixed-function vertex programs by declaration

TEST_F(FixedFunctionTest, PointListWithNothingElse) {
    Declare({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}});
    raster->uiWord = 0;  // point list
    VsTranslator2x* p = MNew<VsTranslator2x>();
    ASSERT_EQ(p->BuildFixedFunction(vertex, lighting, decl, &desc), 1u);
    // The inputs are declared whether or not the vertex declaration has them: here it holds a
    // position and nothing else. Without a point size element the size is the constant c31856.w,
    // written without a clamp.
    EXPECT_EQ(irprint::Program(*p),
              Listing({"dcl_psize v4", "dcl_fog v15", "dcl_texcoord7 v14", "dcl_texcoord6 v13", "dcl_texcoord5 v12",
                       "dcl_texcoord4 v11", "dcl_texcoord3 v10", "dcl_texcoord2 v9", "dcl_texcoord1 v8",
                       "dcl_texcoord0 v7", "dcl_color1 v6", "dcl_color0 v5", "dcl_normal v1", "dcl_position v0",
                       "m4x4 oPos, v0, c2", "mov oPts, c31856.w"}));
    EXPECT_EQ(p->m_uiSourceVersion, 0u);
    delete p;
    // A triangle list: no point size, no psize declaration.
    raster->uiWord = 4;
    p = MNew<VsTranslator2x>();
    ASSERT_EQ(p->BuildFixedFunction(vertex, lighting, decl, &desc), 1u);
    EXPECT_EQ(Body(*p), Listing({"m4x4 oPos, v0, c2"}));
    // Thirteen declarations, one fewer than above because psize is gone, plus the m4x4.
    EXPECT_EQ(p->m_uiCount, 14u);
    delete p;
}

TEST_F(FixedFunctionTest, BlendingAndTweening) {
    Declare({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
             {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0}});
    struct Case {
        const char* name;
        uint32_t matrices, indices;
        uint16_t flags;
        std::string listing;
    };
    using D = VsFixedFunctionDesc;
    // Each matrix set takes seven registers, four for the position and three for the normal, so
    // the second set starts at c9 and c13 after c2 and c6. The last weight is not stored but
    // computed as 1 minus the others: stored weights 0.5, 0.25 and 0.125 leave 0.125 for the
    // fourth matrix. Input v2 holds weights and v3 indices when blending, but when tweening they
    // hold the second position and normal.
    const Case cases[] = {
        {"two matrices with the normal", 2, 2, D::kNormal,
         Listing({"m4x4 r3, v0, c2", "m3x3 r0.xyz, v1, c6", "sub r5.x, c31969.z, v2.x", "mul r3, r3, v2.x",
                  "m4x4 r6, v0, c9", "mul r0, r0, v2.x", "m3x3 r7.xyz, v1, c13", "mad r3, r6, r5.x, r3",
                  "mad r0, r7, r5.x, r0", "m4x4 oPos, r3, c30"})},
        {"zero-weight indexed blending", 1, 1, D::kIndexedBlend,
         Listing({"mul r0.x, v3, c0.x", "mova a0.x, r0", "m4x4 r3, v0, c0[a0.x]", "m4x4 oPos, r3, c30"})},
        {"four indexed matrices", 4, 4, D::kIndexedBlend,
         Listing({"mul r0, v3, c0.x", "mova a0, r0", "m4x4 r3, v0, c0[a0.x]", "sub r5.x, c31969.z, v2.x",
                  "sub r5.x, r5.x, v2.y", "sub r5.x, r5.x, v2.z", "mul r3, r3, v2.x", "m4x4 r6, v0, c0[a0.y]",
                  "mad r3, r6, v2.y, r3", "m4x4 r6, v0, c0[a0.z]", "mad r3, r6, v2.z, r3", "m4x4 r6, v0, c0[a0.w]",
                  "mad r3, r6, r5.x, r3", "m4x4 oPos, r3, c30"})},
        {"tweening with the eye position", 5, 0, D::kEyePosition | D::kNormal | D::kGenUsesNormal,
         Listing({"mul r2, v0, c66.y", "mad r2, v2, c66.x, r2", "m4x4 r3, r2, c2", "mul r0, v1, c66.y",
                  "mad r0, v3, c66.x, r0", "m3x3 r0.xyz, r0, c6", "mov r0.w, c31969.z", "m4x4 oPos, r2, c30"})},
        {"eye position without blending", 1, 0, D::kEyePosition, Listing({"m4x4 r3, v0, c2", "m4x4 oPos, v0, c30"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Just these three fields change from case to case; the rest of desc stays as SetUp left
        // it.
        desc.m_uiBlendMatrices = c.matrices;
        desc.m_uiBlendIndices = c.indices;
        desc.m_usFlags = c.flags;
        VsTranslator2x* p = MNew<VsTranslator2x>();
        p->Reset();
        EXPECT_EQ(p->EmitPosition(vertex, decl, desc), 1u);
        EXPECT_EQ(irprint::Program(*p), c.listing);
        delete p;
    }
    // Without a normal element: mov r0, c1 and no normal blending.
    delete decl;
    // Declare overwrites the pointer without freeing it, hence the delete before the second
    // declaration.
    decl = nullptr;
    Declare({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}});
    desc.m_uiBlendMatrices = 2;
    // The normal is requested but the declaration has none, so r0 is loaded from a constant and
    // the blend covers the position alone.
    desc.m_usFlags = D::kNormal;
    VsTranslator2x* p = MNew<VsTranslator2x>();
    p->Reset();
    EXPECT_EQ(p->EmitPosition(vertex, decl, desc), 1u);
    EXPECT_EQ(irprint::Program(*p),
              Listing({"m4x4 r3, v0, c2", "mov r0, c1", "sub r5.x, c31969.z, v2.x", "mul r3, r3, v2.x",
                       "m4x4 r6, v0, c9", "mad r3, r6, r5.x, r3", "m4x4 oPos, r3, c30"}));
    delete p;
}

TEST_F(FixedFunctionTest, OneDirectionalLight) {
    Declare({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
             {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0}});
    RsLightRecord l{};
    // Type 3 is D3DLIGHT_DIRECTIONAL. Such a light has no distance falloff, which is why the
    // listing sets the attenuation r5.x to the constant 1.
    l.uiType = 3;
    ASSERT_TRUE(lighting->oActive.Append(l));
    lighting->uiBits = 1 | (1u << 1);  // on, one light
    VsTranslator2x* p = MNew<VsTranslator2x>();
    ASSERT_EQ(p->BuildFixedFunction(vertex, lighting, decl, &desc), 1u);
    // r12 starts as the ambient and emissive sum and r13 as zero; the light adds its diffuse and
    // specular parts to them. The normal is multiplied by c190.x before the dot products and again
    // afterwards: with a sign of -1 the second multiplication restores it. Without separate
    // specular the two sums are added into oD0.
    EXPECT_EQ(Body(*p),
              Listing({"m3x3 r0.xyz, v1, c6", "m4x4 oPos, v0, c2", "mad r12.xyz, c68, c75, c70", "mov r13, c31969.x",
                       "mov r5.x, c31969.z", "mul r0.xyz, r0, c190.x", "dp3 r6.x, r0, c77", "dp3 r6.y, r0, c81",
                       "mov r6.w, c69.w", "lit r6, r6", "mad r10, c78, r6.y, c80", "mul r11, c79, r6.z",
                       "mad r12, r10, r5.x, r12", "mad r13, r11, r5.x, r13", "mul r0.xyz, r0, c190.x",
                       "add_sat oD0.xyz, r12, r13", "mov oD0.w, c67"}));
    delete p;
    // On with no lights and separate specular.
    lighting->uiBits = 1 | (1u << 10);
    p = MNew<VsTranslator2x>();
    ASSERT_EQ(p->BuildFixedFunction(vertex, lighting, decl, &desc), 1u);
    // With no light to accumulate, the ambient sum goes straight to oD0.xyz and r12 is not used.
    EXPECT_EQ(Body(*p), Listing({"m4x4 oPos, v0, c2", "mad oD0.xyz, c68, c75, c70", "mov oD1, c1", "mov oD0.w, c67"}));
    delete p;
    // The light count never passes the records.
    lighting->uiBits = 1 | (5u << 1);
    p = MNew<VsTranslator2x>();
    ASSERT_EQ(p->BuildFixedFunction(vertex, lighting, decl, &desc), 1u);
    // The count field asks for 5 but one record exists. The build writes the count it used back
    // into desc, so desc is output as well as input.
    EXPECT_EQ(desc.m_uiDirectionalLights, 1u);
    delete p;
}

// OpenGL's lit secondary colour has alpha 0 (the colour sum keeps the
// primary alpha): with the separate specular colour the specular sum goes
// to oD1.xyz and oD1.w is 0; Direct3D's conventions write the whole sum.
TEST_F(FixedFunctionTest, OpenGlSeparateSpecularHasAlphaZero) {
    Declare({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
             {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0}});
    RsLightRecord l{};
    l.uiType = 3;
    ASSERT_TRUE(lighting->oActive.Append(l));
    lighting->uiBits = 1 | (1u << 1) | (1u << 10);  // on, one light, separate specular
    for (const bool gl : {false, true}) {
        SCOPED_TRACE(gl ? "OpenGL" : "Direct3D");
        // Put replaces this one field and keeps the other flags. It is the only state that differs
        // between the two passes.
        vertex->uiVertexFlags = VertexBits::kExtended.Put(vertex->uiVertexFlags, gl ? 1 : 0);
        VsTranslator2x* p = MNew<VsTranslator2x>();
        ASSERT_EQ(p->BuildFixedFunction(vertex, lighting, decl, &desc), 1u);
        const std::string body = Body(*p);
        const std::string tail = gl ? Listing({"mov_sat oD0.xyz, r12", "mov_sat oD1.xyz, r13", "mov oD1.w, c31969.x"})
                                    : Listing({"mov_sat oD0.xyz, r12", "mov_sat oD1, r13"});
        // The alpha move is joined to the tail so that the search also proves the order: the
        // colours first, then oD0.w directly after them.
        EXPECT_NE(body.find(tail + Listing({"mov oD0.w, c67"})), std::string::npos) << body;
        delete p;
    }
}

TEST_F(FixedFunctionTest, LightingOffCopiesColours) {
    Declare({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
             {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 1}});
    VsTranslator2x* p = MNew<VsTranslator2x>();
    ASSERT_EQ(p->BuildFixedFunction(vertex, lighting, decl, &desc), 1u);
    // The declaration has colour 1 but no colour 0, so oD1 is copied from v6 and oD0 is not
    // written.
    EXPECT_EQ(Body(*p), Listing({"m4x4 oPos, v0, c2", "mov oD1, v6"}));
    delete p;
}

TEST_F(FixedFunctionTest, TexCoordCases) {
    struct Case {
        const char* name;
        bool gl;
        uint16_t flags;
        std::vector<uint32_t> texCoord;  // generation words of the stages
        // Three bits per stage name the coordinate set, which selects both the input and the
        // output register. The value 1 | 2 << 3 = 17 sends stage 0 to set 1 (v8 to oT1), stage 1
        // to set 2 (v9 to oT2) and stage 2 to set 0 (v7 to oT0). Two stages on the same set
        // therefore give one move, as in the second case.
        uint64_t index;
        std::string listing;
    };
    using D = VsFixedFunctionDesc;
    // In the projected case the last transformed coordinate is the divisor, so with a count of 2
    // the second row, c35, goes to w instead of y, and y and z are filled from a constant.
    const Case cases[] = {
        {"transform count 2, projected",
         false,
         D::kProjection,
         {2 | 8},
         0,
         Listing({"mov oT0.yz, c1", "dp4 oT0.x, v7, c34", "dp4 oT0.w, v7, c35"})},
        {"two pass-through stages on set 0", false, 0, {0, 0}, 0, Listing({"mov oT0, v7"})},
        {"index fields 1, 2, 0",
         false,
         0,
         {0, 0, 0},
         1 | 2 << 3,
         Listing({"mov oT1, v8", "mov oT2, v9", "mov oT0, v7"})},
        {"object-linear s and t",
         true,
         0,
         {(1u << 7) | (1u << 8) | (1u << 11) | (1u << 15)},
         0,
         Listing({"mov oT0.zw, v7", "mov oT0.xy, v0"})},
        {"camera-space normal",
         false,
         0,
         {1u << 4},
         0,
         Listing(
             {"m3x3 r0.xyz, v1, c6", "mov r0.w, c31969.z", "m4x4 oPos, v0, c2", "mov oT0.w, c1", "mov oT0.xyz, r0"})},
    };
    Declare({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
             {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
             {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pixel->oStages.Resize(0, TextureStageRecord{});
        pixel->oSamplers.Resize(0, SamplerRecord{});
        for (uint32_t g : c.texCoord) SetStages({{ColourField(D3DTOP_SELECTARG1), 0, true, g}});
        pixel->ullTexCoordIndex = c.index;
        vertex->uiVertexFlags = c.gl ? 0x80 : 0;
        // Reset also drops the group pointers, so they are set again, and the stage count has to
        // match the records just appended.
        desc.Reset();
        desc.m_poPixelState = pixel;
        desc.m_poFogState = fog;
        desc.m_poRasterState = raster;
        desc.m_uiStageCount = static_cast<uint32_t>(c.texCoord.size());
        desc.m_usFlags = c.flags;
        VsTranslator2x* p = MNew<VsTranslator2x>();
        ASSERT_EQ(p->BuildFixedFunction(vertex, lighting, decl, &desc), 1u);
        std::string body = Body(*p);
        const std::string pos = "m4x4 oPos, v0, c2\n";
        // rfind with position 0 can match only at the start, so this is a prefix test. The
        // camera-space normal case keeps its position line because the normal transform comes
        // before it.
        if (std::string(c.name) != "camera-space normal" && body.rfind(pos, 0) == 0) body = body.substr(pos.size());
        EXPECT_EQ(body, c.listing);
        if (std::string(c.name) == "transform count 2, projected") {
            EXPECT_EQ(p->GetMember(7)->ucField & 0xF, 4u);
        }
        delete p;
    }
}

TEST_F(FixedFunctionTest, FogAndPointSize) {
    struct Case {
        const char* name;
        bool gl;
        uint32_t fogByte;
        uint32_t generation;
        std::string listing;
    };
    // Bit 0 turns fog on, bit 1 asks for range fog and the mode sits in the two bits from bit 5,
    // so on | range | linear is 1 + 2 + 96 = 99. The cases also use bit 3 for table fog and 0x80
    // for the fog coordinate.
    const uint32_t on = 1, range = 2, exp = 1 << 5, exp2 = 2 << 5, linear = 3 << 5;
    // Range fog needs the distance d from the eye. For r3 = (0, 3, 4) the dp3 gives 25, rsq gives
    // 0.2 and rcp gives 5. Range exp2 works on the square and skips the root. Linear fog is c188.y
    // - c188.z * depth: with 1 and 0.1, a depth of 4 gives 0.6. It is saturated for generation 4
    // and for GL, but not for Direct3D at generation 6.
    const Case cases[] = {
        {"d3d exp", false, on | exp, 6, Listing({"mul r9.x, c188.w, r3.z", "exp oFog, -r9.x"})},
        {"d3d exp2", false, on | exp2, 6,
         Listing({"mul r9.x, r3.z, r3.z", "mul r9.x, c188.w, r9.x", "exp oFog, -r9.x"})},
        {"d3d linear, new hardware", false, on | linear, 6,
         Listing({"abs r9.x, r3.z", "mad oFog, c188.z, -r9.x, c188.y"})},
        {"d3d linear, generation 4", false, on | linear, 4,
         Listing({"abs r9.x, r3.z", "mad_sat oFog, c188.z, -r9.x, c188.y"})},
        {"d3d range exp", false, on | range | exp, 6,
         Listing({"dp3 r8.z, r3, r3", "rsq r9.x, r8.z", "dst r8, r8.z, r9.x", "rcp r8.y, r9.x",
                  "mul r9.x, c188.w, r8.y", "exp oFog, -r9.x"})},
        {"d3d range exp2", false, on | range | exp2, 6,
         Listing({"dp3 r8.z, r3, r3", "mul r9.x, c188.w, r8.z", "exp oFog, -r9.x"})},
        {"d3d range linear", false, on | range | linear, 6,
         Listing({"dp3 r8.z, r3, r3", "rsq r9.x, r8.z", "dst r8, r8.z, r9.x", "rcp r8.y, r9.x",
                  "mad oFog, c188.z, -r8.y, c188.y"})},
        {"gl exp", true, on | exp, 6, Listing({"abs r9.x, r3.z", "mul r9.x, c188.w, r9.x", "exp oFog, -r9.x"})},
        {"gl exp2 from the fog coordinate", true, on | exp2 | 0x80, 6,
         Listing({"mul r9.x, v15.x, v15.x", "mul r9.x, c188.w, r9.x", "exp oFog, -r9.x"})},
        {"gl linear, range ignored", true, on | range | linear, 6,
         Listing({"abs r9.x, r3.z", "mad_sat oFog, c188.z, -r9.x, c188.y"})},
        {"table fog: nothing", false, on | exp | (1 << 3), 6, ""},
        {"mode 0", false, on, 6, Listing({"mov oFog, v15.w"})},
    };
    Declare({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fog->uiMode = c.fogByte;
        vertex->uiVertexFlags = c.gl ? 0x80 : 0;
        vertex->uiHardwareLevel = c.generation;
        desc.Reset();
        desc.m_poPixelState = pixel;
        desc.m_poFogState = fog;
        desc.m_poRasterState = raster;
        VsTranslator2x* p = MNew<VsTranslator2x>();
        ASSERT_EQ(p->BuildFixedFunction(vertex, lighting, decl, &desc), 1u);
        std::string body = Body(*p);
        // The position pass comes first; the eye position when fog needs it.
        for (const char* pos : {"m4x4 r3, v0, c2\nm4x4 oPos, v0, c30\n", "m4x4 oPos, v0, c2\n"})
            if (body.rfind(pos, 0) == 0) body = body.substr(strlen(pos));
        EXPECT_EQ(body, c.listing);
        delete p;
    }
    // Point sizes: attenuated, per vertex, constant.
    fog->uiMode = 0;
    vertex->uiVertexFlags = 0;
    raster->uiWord = 0 | (1u << 10);  // points, scale on
    desc.Reset();
    desc.m_poFogState = fog;
    desc.m_poRasterState = raster;
    VsTranslator2x* p = MNew<VsTranslator2x>();
    ASSERT_EQ(p->BuildFixedFunction(vertex, lighting, decl, &desc), 1u);
    // After dst and rcp, r8 holds (1, d, d * d), so the dp3 with c31856 evaluates the attenuation
    // polynomial A + B * d + C * d * d. The size is scaled by the inverse root of that: with d = 5
    // and factors (0, 0, 1) the sum is 25 and the scale 0.2. The result is then clamped between
    // c189.x and c189.y.
    EXPECT_EQ(Body(*p), Listing({"m4x4 r3, v0, c2", "m4x4 oPos, v0, c30", "dp3 r8.z, r3, r3", "rsq r9.x, r8.z",
                                 "dst r8, r8.z, r9.x", "rcp r8.y, r9.x", "dp3 r5.x, r8, c31856", "rsq r5.x, r5.x",
                                 "mul r5.x, r5.x, c31856.w", "mul r5.x, r5.x, c31839.w", "max r5.x, r5.x, c189.x",
                                 "min oPts, r5.x, c189.y"}));
    delete p;
    delete decl;
    decl = nullptr;
    Declare({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
             {0, 12, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_PSIZE, 0}});
    raster->uiWord = 0;
    p = MNew<VsTranslator2x>();
    ASSERT_EQ(p->BuildFixedFunction(vertex, lighting, decl, &desc), 1u);
    // A size from the vertex is clamped to the same limits, but with scaling off it needs no eye
    // position.
    EXPECT_EQ(Body(*p), Listing({"m4x4 oPos, v0, c2", "max r5.x, v4.x, c189.x", "min oPts, r5.x, c189.y"}));
    delete p;
}

TEST_F(FixedFunctionTest, Pretransformed) {
    Declare({{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
             {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 1}});
    desc.m_bPretransformed = 1;
    desc.m_bPositionOffset = 1;
    VsTranslator2x* p = MNew<VsTranslator2x>();
    ASSERT_EQ(p->BuildFixedFunction(vertex, lighting, decl, &desc), 1u);
    // The position has already been transformed, so no matrix is applied, just the offset that
    // m_bPositionOffset asks for.
    EXPECT_EQ(Body(*p), Listing({"add oPos, v0, c31858", "mov oD1, v6"}));
    delete p;
    // Without the fixed-function record or the declaration: refused.
    p = MNew<VsTranslator2x>();
    EXPECT_EQ(p->BuildFixedFunction(vertex, nullptr, decl, &desc), 0u);
    EXPECT_EQ(p->BuildFixedFunction(vertex, lighting, nullptr, &desc), 0u);
    delete p;
}

// Two-sided lighting writes the back colours to attribute outputs 10 and 11,
// the 3.0 level's o13 and o14 (colours 2 and 3).
TEST_F(FixedFunctionTest, TwoSidedBackColours) {
    Declare({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}});
    lighting->uiBits = 1 | (1u << 10) | (1u << 11);  // on, no lights, separate specular, two-sided
    raster->uiWord = 5;                              // a triangle list
    VertexFrontEnd fe;
    VsTranslator30* out = nullptr;
    ASSERT_EQ(fe.Translate(vertex, lighting, decl, nullptr, &desc, &out), 1u);
    // Stage2 returns a const program while Body takes a plain reference; the cast is harmless
    // because Body only reads.
    EXPECT_EQ(Body(*const_cast<VsTranslator2x*>(fe.Stage2())),
              Listing({"m4x4 oPos, v0, c2", "mad oD0.xyz, c68, c75, c70", "mov oD1, c1", "mad oD10.xyz, c72, c75, c74",
                       "mov oD11, c1", "mov oD0.w, c67", "mov oD10.w, c71"}));
    const std::string s = irprint::Program(*out);
    EXPECT_EQ(s.substr(0, s.find("dcl_fog")),
              "dcl_position o0\ndcl_color0 o3\ndcl_color1 o4\ndcl_color2 o13\ndcl_color3 o14\n");
    delete out;
}

// Two-sided lighting with a light: each side multiplies the light's own
// colours by its material (front c67-c70, back c71-c74) and takes its own
// material's specular power, front c69.w and back c73.w, with the normal
// signed by c190.x and c190.y.
TEST_F(FixedFunctionTest, TwoSidedLightEachSideItsOwnMaterial) {
    Declare({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
             {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0}});
    RsLightRecord l{};
    l.uiType = 3;
    ASSERT_TRUE(lighting->oActive.Append(l));
    lighting->uiBits = 1 | (1u << 1) | (1u << 11);  // on, one light, two-sided
    raster->uiWord = 5;                             // a triangle list
    VsTranslator2x* p = MNew<VsTranslator2x>();
    ASSERT_EQ(p->BuildFixedFunction(vertex, lighting, decl, &desc), 1u);
    // Unlike the one-sided program, which reads c78 to c80 directly, these multiply them by the
    // side's material first. The front adds to r12 and r13, the back to r14 and r15. The closing
    // mul by the same sign restores the normal, without which the back side would start from a
    // flipped one.
    const std::string side[2] = {
        Listing({"mul r0.xyz, r0, c190.x", "dp3 r6.x, r0, c77", "dp3 r6.y, r0, c81", "mov r6.w, c69.w", "lit r6, r6",
                 "mul r10, c67, c78", "mul r11, c69, c79", "mul r10, r10, r6.y", "mad r10, c68, c80, r10",
                 "mul r11, r11, r6.z", "mad r12, r10, r5.x, r12", "mad r13, r11, r5.x, r13", "mul r0.xyz, r0, c190.x"}),
        Listing({"mul r0.xyz, r0, c190.y", "dp3 r6.x, r0, c77", "dp3 r6.y, r0, c81", "mov r6.w, c73.w", "lit r6, r6",
                 "mul r10, c71, c78", "mul r11, c73, c79", "mul r10, r10, r6.y", "mad r10, c72, c80, r10",
                 "mul r11, r11, r6.z", "mad r14, r10, r5.x, r14", "mad r15, r11, r5.x, r15", "mul r0.xyz, r0, c190.y"}),
    };
    const std::string body = Body(*p);
    EXPECT_NE(body.find(side[0] + side[1]), std::string::npos) << body;
    delete p;
}

// The whole vertex chain from fixed-function state.
TEST_F(FixedFunctionTest, VertexChainFromState) {
    Declare({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
             {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}});
    VertexFrontEnd fe;
    VsTranslator30* out = nullptr;
    ASSERT_EQ(fe.Translate(vertex, lighting, decl, nullptr, &desc, &out), 1u);
    EXPECT_EQ(fe.GetVersion(), 0u);
    std::string s = irprint::Program(*out);
    EXPECT_EQ(s.substr(0, s.find("dcl_fog")), "dcl_position o0\ndcl_color0 o3\n");
    // The 2.x body copies a colour with a plain mov; in the 3.0 program the move to o3 carries
    // _sat.
    EXPECT_NE(s.find("mov_sat o3, v5"), std::string::npos);
    delete out;
}

// Under a GL fragment program that reads its window depth or 1/w, the
// position is computed into a free temporary; o0 takes it at the end, and a
// generic output of the program's usage index its clip z and w as x and y.
TEST_F(FixedFunctionTest, VertexChainWritesTheClipDepth) {
    Declare({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}});
    desc.m_bClipDepthOutput = 1;
    desc.m_uiClipDepthIndex = 3;
    VertexFrontEnd fe;
    VsTranslator30* out = nullptr;
    ASSERT_EQ(fe.Translate(vertex, lighting, decl, nullptr, &desc, &out), 1u);
    const std::string s = irprint::Program(*out);
    // The position goes through r0 because a 3.0 output register cannot be read back. The swizzle
    // zwzw puts clip z in x and clip w in y, the two components that the mask writes.
    EXPECT_EQ(s.substr(s.find("m4x4")), Listing({"m4x4 r0, v0, c2", "mov o0, r0", "mov o15.xy, r0.zwzw"})) << s;
    // Declared as the fifteenth usage, index 3, x and y.
    const ShaderIrInstruction* d = nullptr;
    for (MUINT32 i = 0; i < out->m_uiCount; ++i) {
        const ShaderIrInstruction* p = out->m_apInstructions[i];
        if (p->m_uiOpcode == D3DSIO_DCL && p->m_pDest->Type() == kIrRegOutput && p->m_pDest->Register() == 15) d = p;
    }
    ASSERT_NE(d, nullptr) << s;
    EXPECT_EQ(d->m_uiUsage, 15u);
    EXPECT_EQ(d->m_uiUsageIndex, 3u);
    EXPECT_EQ(d->m_pDest->Mask(), 0x3u);
    delete out;
}

// A program whose outputs already take the fifteen registers, or that
// leaves no temporary free, has no room for the clip z and w: it fails
// rather than leave the fragment program reading nothing.
TEST_F(FixedFunctionTest, ClipDepthNeedsARegister) {
    using frontend::Opnd;
    // uiOutputs counts the position too, so 13 means oPos and the twelve below. uiTemp is the one
    // temporary the program uses. EXPECT is used since the lambda returns a value, and the caller
    // deletes the converted program.
    const auto build = [](MUINT32 uiOutputs, MUINT32 uiTemp) {
        VsTranslator2x* p = MNew<VsTranslator2x>();
        p->Reset();
        EXPECT_NE(p->Append(D3DSIO_M4x4, &Opnd().Dst(kIrRegTemp, uiTemp), &Opnd().Src(kIrRegInput, 0),
                            &Opnd().Src(kIrRegConst, 2), nullptr, 0),
                  nullptr);
        EXPECT_NE(p->Append(D3DSIO_MOV, &Opnd().Dst(4, 0), &Opnd().Src(kIrRegTemp, uiTemp), nullptr, nullptr, 0),
                  nullptr);
        // oFog, oPts, oD0 and oD1, oT0 to oT7: up to twelve more.
        const MUINT32 regs[][2] = {{4, 1}, {4, 2}, {5, 0}, {5, 1}, {6, 0}, {6, 1},
                                   {6, 2}, {6, 3}, {6, 4}, {6, 5}, {6, 6}, {6, 7}};
        for (MUINT32 k = 0; k + 1 < uiOutputs && k < 12; ++k)
            EXPECT_NE(p->Append(D3DSIO_MOV, &Opnd().Dst(regs[k][0], regs[k][1]), &Opnd().Src(kIrRegInput, 5), nullptr,
                                nullptr, 0),
                      nullptr);
        VsTranslator30* f = MNew<VsTranslator30>();
        EXPECT_EQ(f->ConvertProgram(*p), 1u);
        delete p;
        return f;
    };
    // r30 is the highest temporary in use, so r31 is still free, and thirteen outputs leave room
    // for one more.
    VsTranslator30* f = build(13, 30);
    EXPECT_EQ(f->WriteClipDepth(0), 1u) << irprint::Program(*f);
    delete f;
    // Fails although r0 to r30 are unused: a free temporary is looked for above the highest one in
    // use, not in the gaps below it.
    f = build(13, 31);
    EXPECT_EQ(f->WriteClipDepth(0), 0u) << "no temporary past r31";
    delete f;
    // Two more outputs (o13, o14: the back colours) fill the fifteen.
    f = build(13, 0);
    for (MUINT32 r : {13u, 14u})
        ASSERT_NE(f->Append(D3DSIO_MOV, &Opnd().Dst(kIrRegOutput, r), &Opnd().Src(kIrRegInput, 5), nullptr, nullptr, 0),
                  nullptr);
    // These moves were appended after ConvertProgram, so the test records the outputs as written
    // itself, with all four components.
    f->MarkOutputWritten(kIrRegOutput, 13, 0xF);
    f->MarkOutputWritten(kIrRegOutput, 14, 0xF);
    EXPECT_EQ(f->WriteClipDepth(0), 0u) << irprint::Program(*f);
    delete f;
}

}  // namespace
}  // namespace fetest
