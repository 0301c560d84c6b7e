// The fixed-function texture environment as fragment stages: the chain of
// units 0-3 with disabled and incomplete units, every fixed mode by base
// format, the combine functions with their operands and scales, and the
// constants the stages carry.
#include <cstring>

#include "Common/ICD/GL/Texture/TextureStageBuilder.h"
#include "gl_context/ContextTestSupport.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;

// Sets up texture units through GL commands, lets a TextureStageBuilder turn them into fragment
// stages, and compares the resulting operations, flags and constants with expected ones. Unit
// makes a texture complete and enabled and leaves its unit active, so a following Env call acts on
// that unit; Build then runs the builder on the current state. One builder serves a whole test,
// and the checks on one result come before the next Build. In the argument sources, 0 to 3 are the
// textures of those units, and the constants here name the other inputs, with 255 for an unused
// argument.
constexpr MUINT32 kNone = 255, kPrev = 4, kK = 14, kCB = 15, kPrim = 16;

// One operation as the stage holds it: code, scale and three arguments.
struct Op {
    MUINT32 op;
    MUINT32 source[3];
    // 0 takes the argument as it is. In the cases below, add signed uses 2, or 3 for one minus the
    // colour; dot3 uses 4, or 5 for one minus; and one minus an alpha is 15.
    MUINT32 modifier[3];
    // 0 takes the colour of the source and 4 its alpha.
    MUINT32 select[3];
    // The scale as a power of two: 1 gives 0, 2 gives 1 and 4 gives 2.
    MUINT32 scale;
};

// Compares all three arguments, including those the operation doesn't use, so a value left over
// from an earlier build would show up.
void ExpectOp(const FixedFragmentOp& o, const Op& e, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(o.m_uiOperation, e.op);
    EXPECT_EQ(o.m_uiDestField1, e.scale);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(o.m_aArgs[i].m_uiSource, e.source[i]) << "argument " << i;
        EXPECT_EQ(o.m_aArgs[i].m_uiField1, e.modifier[i]) << "argument " << i;
        EXPECT_EQ(o.m_aArgs[i].m_uiField2, e.select[i]) << "argument " << i;
    }
}

// The alpha operation expected where the colour operation also serves alpha and no separate one is
// written.
const Op kReset = {0, {kNone, kNone, kNone}, {}, {}, 0};

// glTexEnvi on GL_TEXTURE_ENV of the active unit.
void Env(GLenum pname, GLint value) { E::glTexEnvi(0x2300, pname, value); }

class TextureStagesTest : public ContextTest {
protected:
    void SetUp() override {
        // The base class is set up first, since the builder is handed the Exec() object.
        ContextTest::SetUp();
        m_poBuilder = std::make_unique<TextureStageBuilder>(&Exec());
    }
    // A complete 4x4 2-D texture of an internal format on a unit, enabled.
    void Unit(MUINT32 u, GLuint uiName, GLenum eInternal, GLenum eFormat = 0x1908) {
        // The unit stays active after this helper returns, and later Env and glTexParameteri calls
        // rely on that.
        E::glActiveTexture(0x84C0 + u);
        E::glBindTexture(0x0DE1, uiName);
        // Depth data (0x1902) is given as GL_FLOAT, the rest as GL_UNSIGNED_BYTE. The null pointer
        // defines the image without contents, which is enough because the tests read stage records
        // and no texels.
        E::glTexImage2D(0x0DE1, 0, static_cast<GLint>(eInternal), 4, 4, 0, eFormat, eFormat == 0x1902 ? 0x1406 : 0x1401,
                        nullptr);
        E::glTexParameteri(0x0DE1, 0x2801, 0x2601);  // GL_LINEAR: no mipmaps needed
        E::glEnable(0x0DE1);
        // A fatal failure here returns from this helper only; the calling test goes on.
        ASSERT_EQ(Error(), 0u);
    }
    // With bConstant the stages read the primary colour as constant B (source 15) instead of
    // source 16.
    const FixedFragmentState& Build(bool bConstant = false) {
        m_poBuilder->BuildStages(bConstant);
        return m_poBuilder->State();
    }
    // Writes the context's current colour directly, without a GL command.
    void Colour(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
        GLfloat* c = Context().m_oAttribSink.m_oCurrent.color;
        c[0] = r, c[1] = g, c[2] = b, c[3] = a;
    }
    static std::vector<GLfloat> Floats(const MUINT32* w) {
        std::vector<GLfloat> v(4);
        // Copies the bits of four words, 16 bytes, so they are read as floats without converting
        // their integer values.
        std::memcpy(v.data(), w, 16);
        return v;
    }

    std::unique_ptr<TextureStageBuilder> m_poBuilder;
};

TEST_F(TextureStagesTest, NothingEnabledPassesThePrimaryColour) {
    const FixedFragmentState& s = Build();
    // Even with no texture there is one stage: operation 0 passes its first argument through.
    EXPECT_EQ(s.m_uiStageCount, 1u);
    ExpectOp(s.m_aStages[0].m_oColour, {0, {kPrim, kNone, kNone}, {}, {}, 0}, "colour");
    EXPECT_EQ(s.m_aStages[0].m_uiAlphaEnable, 0u);
    EXPECT_EQ(s.m_uiReserved, 0u);
    EXPECT_EQ(s.m_uiBlockCount, 4u);
    for (const FixedFragmentBlock& b : s.m_aBlocks) EXPECT_EQ(b.m_uiEnable, 0u);

    // The current colour as constant B.
    Colour(0.25f, 0.5f, 0.75f, 1.0f);
    const FixedFragmentState& c = Build(true);
    EXPECT_EQ(c.m_uiStageCount, 1u);
    ExpectOp(c.m_aStages[0].m_oColour, {0, {kCB, kNone, kNone}, {}, {}, 0}, "constant colour");
    // Set when the stage carries a constant B; m_uiField1 plays the same part for constant A.
    EXPECT_EQ(c.m_aStages[0].m_uiField2, 1u);
    EXPECT_EQ(Floats(c.m_aStages[0].m_auiWordsB), (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1.0f}));
}

// Unit 0 disabled, unit 1 an incomplete texture, unit 2 GL_MODULATE of an
// RGB texture: one stage, multiplying texture 2 with the primary colour.
TEST_F(TextureStagesTest, DisabledAndIncompleteUnitsBuildNoStage) {
    E::glActiveTexture(0x84C1);
    E::glBindTexture(0x0DE1, 5);  // no image: incomplete
    E::glEnable(0x0DE1);
    Unit(2, 6, 0x1907, 0x1907);
    const FixedFragmentState& s = Build();
    EXPECT_EQ(s.m_uiStageCount, 1u);
    // Unit 2 supplies the first stage that is built, so its previous input is the primary colour
    // and not kPrev.
    ExpectOp(s.m_aStages[0].m_oColour, {3, {2, kPrim, kNone}, {}, {}, 0}, "colour");
    EXPECT_EQ(s.m_aStages[0].m_uiAlphaEnable, 1u);
    ExpectOp(s.m_aStages[0].m_oAlpha, {0, {kPrim, kNone, kNone}, {}, {}, 0}, "alpha: the primary colour's");
    // Blocks are indexed by texture unit, while stages are packed: the texture of unit 2 is block
    // 2 but stage 0.
    EXPECT_EQ(s.m_aBlocks[2].m_uiEnable, 1u) << "texture 2 is read";
    EXPECT_EQ(s.m_aBlocks[0].m_uiEnable, 0u);
    EXPECT_EQ(s.m_aBlocks[1].m_uiEnable, 0u);

    // A second stage reads the first one's result.
    Unit(3, 7, 0x1908);
    // Applies to unit 3, which the Unit call has just made active.
    Env(0x2200, 0x0104);  // GL_ADD
    const FixedFragmentState& t = Build();
    EXPECT_EQ(t.m_uiStageCount, 2u);
    ExpectOp(t.m_aStages[1].m_oColour, {1, {3, kPrev, kNone}, {}, {}, 0}, "second colour");
    // GL_ADD adds the colours but multiplies the alphas, so an RGBA texture needs two different
    // operations.
    ExpectOp(t.m_aStages[1].m_oAlpha, {3, {3, kPrev, kNone}, {}, {}, 0}, "second alpha");
}

// Every fixed mode on unit 0 (T = 0, P = the primary colour 16, K = 14).
TEST_F(TextureStagesTest, FixedModesByBaseFormat) {
    struct Case {
        const char* text;
        // An intensity texture (0x8049) is loaded with luminance data (0x1909), because GL has no
        // intensity pixel format.
        GLenum mode, internal, format;
        Op colour;
        // 0 means the colour operation yields the right alpha as well, as when replacing with
        // RGBA. It is 1 where alpha needs its own operation, for instance because an RGB texture
        // has no alpha and the fragment's must pass.
        MUINT32 alphaEnable;
        Op alpha;
    };
    const Op kDefault = {0, {kPrim, kNone, kNone}, {}, {}, 0};
    const Op kMulTP = {3, {0, kPrim, kNone}, {}, {}, 0};
    const Op kSelectT = {0, {0, kNone, kNone}, {}, {}, 0};
    // Operation 7 mixes its first two arguments by the third: K * T + P * (1 - T). With T = 0.25,
    // K = 1 and P = 0 the result is 0.25. Decal of RGBA uses the same operation with the texel's
    // alpha as the third argument.
    const Op kBlend = {7, {kK, kPrim, 0}, {}, {}, 0};
    const Op kAddTP = {1, {0, kPrim, kNone}, {}, {}, 0};
    const Case kCases[] = {
        {"modulate alpha", 0x2100, 0x1906, 0x1906, kDefault, 1, kMulTP},
        {"modulate RGB: the fragment's alpha passes", 0x2100, 0x1907, 0x1907, kMulTP, 1, kDefault},
        {"modulate luminance: the fragment's alpha passes", 0x2100, 0x1909, 0x1909, kMulTP, 1, kDefault},
        {"modulate luminance alpha", 0x2100, 0x190A, 0x190A, kMulTP, 0, kReset},
        {"decal RGB: the texel's colour", 0x2101, 0x1907, 0x1907, kSelectT, 1, kDefault},
        {"blend RGB", 0x0BE2, 0x1907, 0x1907, kBlend, 1, kDefault},
        {"add RGB", 0x0104, 0x1907, 0x1907, kAddTP, 1, kDefault},
        {"add luminance", 0x0104, 0x1909, 0x1909, kAddTP, 1, kDefault},
        {"decal RGBA", 0x2101, 0x1908, 0x1908, {7, {0, kPrim, 0}, {}, {0, 0, 4}, 0}, 1, kDefault},
        {"blend alpha", 0x0BE2, 0x1906, 0x1906, kDefault, 1, kMulTP},
        {"blend intensity", 0x0BE2, 0x8049, 0x1909, kBlend, 0, kReset},
        {"blend luminance", 0x0BE2, 0x1909, 0x1909, kBlend, 1, kDefault},
        {"blend RGBA", 0x0BE2, 0x1908, 0x1908, kBlend, 1, kMulTP},
        {"add alpha: the colour passes, alphas multiply", 0x0104, 0x1906, 0x1906, kDefault, 1, kMulTP},
        {"add intensity", 0x0104, 0x8049, 0x1909, kAddTP, 0, kReset},
        {"add RGBA", 0x0104, 0x1908, 0x1908, kAddTP, 1, kMulTP},
        {"replace alpha", 0x1E01, 0x1906, 0x1906, kDefault, 1, kSelectT},
        {"replace RGB", 0x1E01, 0x1907, 0x1907, kSelectT, 1, kDefault},
        {"replace luminance", 0x1E01, 0x1909, 0x1909, kSelectT, 1, kDefault},
        {"replace luminance alpha", 0x1E01, 0x190A, 0x190A, kSelectT, 0, kReset},
        {"replace RGBA", 0x1E01, 0x1908, 0x1908, kSelectT, 0, kReset},
    };
    GLuint uiName = 10;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // A new name for each case, so no image or parameter of the previous texture carries over.
        Unit(0, ++uiName, c.internal, c.format);
        Env(0x2200, static_cast<GLint>(c.mode));
        const FixedFragmentState& s = Build();
        ASSERT_EQ(s.m_uiStageCount, 1u);
        ExpectOp(s.m_aStages[0].m_oColour, c.colour, "colour");
        EXPECT_EQ(s.m_aStages[0].m_uiAlphaEnable, c.alphaEnable);
        ExpectOp(s.m_aStages[0].m_oAlpha, c.alpha, "alpha");
        EXPECT_EQ(s.m_aBlocks[0].m_uiEnable, 1u);
    }
}

TEST_F(TextureStagesTest, DepthTexturesReadAsTheirTextureMode) {
    Unit(0, 3, 0x81A6, 0x1902);                  // GL_DEPTH_COMPONENT24
    E::glTexParameteri(0x0DE1, 0x884B, 0x8049);  // GL_DEPTH_TEXTURE_MODE GL_INTENSITY
    Env(0x2200, 0x1E01);
    const FixedFragmentState& s = Build();
    ExpectOp(s.m_aStages[0].m_oColour, {0, {0, kNone, kNone}, {}, {}, 0}, "colour");
    EXPECT_EQ(s.m_aStages[0].m_uiAlphaEnable, 0u);
    // Only the parameter changes, not the image, so the next build has to read the mode again.
    E::glTexParameteri(0x0DE1, 0x884B, 0x1906);  // GL_ALPHA
    const FixedFragmentState& a = Build();
    ExpectOp(a.m_aStages[0].m_oColour, {0, {kPrim, kNone, kNone}, {}, {}, 0}, "alpha mode: colour passes");
}

// GL_BLEND reads the environment colour as constant A; the stage of a unit
// carries its own unit's colour.
TEST_F(TextureStagesTest, BlendCarriesTheEnvironmentColour) {
    Unit(1, 4, 0x1907, 0x1907);
    Env(0x2200, 0x0BE2);
    const GLfloat afColour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    E::glTexEnvfv(0x2300, 0x2201, afColour);
    const FixedFragmentState& s = Build();
    EXPECT_EQ(s.m_aStages[0].m_uiField1, 1u);
    EXPECT_EQ(Floats(s.m_aStages[0].m_auiWordsA), (std::vector<GLfloat>{0.1f, 0.2f, 0.3f, 0.4f}));
    // Asked by unit, not by stage: the constant lies in stage 0, yet it is unit 1 that reports it
    // and unit 0 that has none.
    EXPECT_EQ(m_poBuilder->ConstantAUnit(1), 1u);
    EXPECT_EQ(m_poBuilder->ConstantAUnit(0), TextureStageBuilder::kNoConstantA);
    EXPECT_EQ(s.m_aStages[0].m_uiField2, 0u);
    EXPECT_EQ(Floats(s.m_aStages[0].m_auiWordsB), (std::vector<GLfloat>{0.5f, 0.5f, 0.5f, 0.5f}))
        << "constant B keeps its initial value";
}

TEST_F(TextureStagesTest, CombineFunctionsOperandsAndScales) {
    constexpr GLenum kCombineRgb = 0x8571, kCombineAlpha = 0x8572, kRgbScale = 0x8573, kAlphaScale = 0x0D1C;
    constexpr GLenum kSrc0Rgb = 0x8580, kSrc1Rgb = 0x8581, kSrc2Rgb = 0x8582, kOp0Rgb = 0x8590, kOp1Rgb = 0x8591;
    constexpr GLenum kSrc0Alpha = 0x8588, kOp0Alpha = 0x8598;
    struct Case {
        const char* text;
        // A lambda without captures converts to this plain function pointer, so each case can
        // carry its own GL calls.
        void (*set)();
        bool constantPrimary;
        Op colour;
        // For dot3 RGBA this is 0 although the alpha operation is still filled in, unlike kReset
        // for the fixed modes; the flag decides whether that operation counts.
        MUINT32 alphaEnable;
        Op alpha;
    };
    // The defaults: sources texture, previous, constant; operands colour,
    // colour, alpha; the alpha function GL_MODULATE of texture and previous.
    const Op kAlphaModulate = {3, {0, kPrim, kNone}, {}, {4, 4, 4}, 0};
    const Case kCases[] = {
        {"replace",
         [] { Env(kCombineRgb, 0x1E01); },
         false,
         {0, {0, kNone, kNone}, {}, {0, 0, 4}, 0},
         1,
         kAlphaModulate},
        {"interpolate with scale 2",
         [] {
             // The third source is the constant by default and its operand is alpha, so K's alpha
             // weighs texture against previous.
             Env(kCombineRgb, 0x8575);
             E::glTexEnvf(0x2300, kRgbScale, 2.0f);
         },
         false,
         {7, {0, kPrim, kK}, {}, {0, 0, 4}, 1},
         1,
         kAlphaModulate},
        {"add signed of one minus colour",
         [] {
             // Add signed shares operation 1 with a plain add; the modifier of argument 0 tells
             // them apart, and one minus colour turns it from 2 into 3.
             Env(kCombineRgb, 0x8574);
             Env(kOp0Rgb, 0x0301);
         },
         false,
         {1, {0, kPrim, kNone}, {3, 0, 0}, {0, 0, 4}, 0},
         1,
         kAlphaModulate},
        {"add signed of colour",
         [] { Env(kCombineRgb, 0x8574); },
         false,
         {1, {0, kPrim, kNone}, {2, 0, 0}, {0, 0, 4}, 0},
         1,
         kAlphaModulate},
        {"subtract of constant and primary colour",
         [] {
             Env(kCombineRgb, 0x84E7);
             Env(kSrc0Rgb, 0x8576);
             Env(kSrc1Rgb, 0x8577);
         },
         false,
         {2, {kK, kPrim, kNone}, {}, {0, 0, 4}, 0},
         1,
         kAlphaModulate},
        {"dot3 RGB keeps its scale",
         [] {
             // Dot3 marks both arguments with a modifier: 4 for the plain argument 0, and 5 for
             // argument 1 because of its one minus operand.
             Env(kCombineRgb, 0x86AE);
             Env(kOp1Rgb, 0x0301);
             E::glTexEnvf(0x2300, kRgbScale, 4.0f);
         },
         false,
         {4, {0, kPrim, kNone}, {4, 5, 0}, {0, 0, 4}, 2},
         1,
         kAlphaModulate},
        {"dot3 RGB of the extension ignores a scale of 4",
         [] {
             Env(kCombineRgb, 0x8740);
             E::glTexEnvf(0x2300, kRgbScale, 4.0f);
         },
         false,
         {4, {0, kPrim, kNone}, {4, 4, 0}, {0, 0, 4}, 0},
         1,
         kAlphaModulate},
        {"dot3 RGBA writes alpha too",
         [] { Env(kCombineRgb, 0x86AF); },
         false,
         {4, {0, kPrim, kNone}, {4, 4, 0}, {0, 0, 4}, 0},
         0,
         kAlphaModulate},
        {"alpha: replace of one minus the constant's alpha, scale 4",
         [] {
             // Only the alpha side is set, so the colour keeps its default GL_MODULATE and a scale
             // of 0.
             Env(kCombineAlpha, 0x1E01);
             Env(kSrc0Alpha, 0x8576);
             Env(kOp0Alpha, 0x0303);
             E::glTexEnvf(0x2300, kAlphaScale, 4.0f);
         },
         false,
         {3, {0, kPrim, kNone}, {}, {0, 0, 4}, 0},
         1,
         {0, {kK, kNone, kNone}, {15, 0, 0}, {4, 4, 4}, 2}},
        {"primary colour and previous as constant B",
         [] {
             // On the first stage previous is the primary colour, so both sources become constant
             // B. Source 2 no longer reads the environment constant, so constant A is not carried.
             Env(kSrc1Rgb, 0x8577);
             Env(kSrc2Rgb, 0x8578);
             Env(kCombineRgb, 0x8575);
         },
         true,
         {7, {0, kCB, kCB}, {}, {0, 0, 4}, 0},
         1,
         {3, {0, kCB, kNone}, {}, {4, 4, 4}, 0}},
    };
    GLuint uiName = 40;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        Unit(0, ++uiName, 0x1908);
        E::glPushAttrib(0x40000);  // the environment of each case starts from the defaults
        // GL_COMBINE has to be the mode, or the functions set by the case would not be used.
        Env(0x2200, 0x8570);
        c.set();
        ASSERT_EQ(Error(), 0u);
        const FixedFragmentState& s = Build(c.constantPrimary);
        ExpectOp(s.m_aStages[0].m_oColour, c.colour, "colour");
        EXPECT_EQ(s.m_aStages[0].m_uiAlphaEnable, c.alphaEnable);
        ExpectOp(s.m_aStages[0].m_oAlpha, c.alpha, "alpha");
        // Constant A is expected if an active operation reads it. For alpha, checking the first
        // argument is enough, since no case in the table puts K in another one.
        const bool bConstantA = c.colour.source[0] == kK || c.colour.source[1] == kK || c.colour.source[2] == kK ||
                                (c.alphaEnable && c.alpha.source[0] == kK);
        EXPECT_EQ(s.m_aStages[0].m_uiField1, bConstantA ? 1u : 0u);
        EXPECT_EQ(s.m_aStages[0].m_uiField2, c.constantPrimary ? 1u : 0u);
        // Balances the push above, so the next case finds the default environment again.
        E::glPopAttrib();
    }
}

}  // namespace
}  // namespace ctxtest
