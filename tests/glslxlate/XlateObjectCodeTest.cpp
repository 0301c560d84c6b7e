// The object-code token stream and the declarations in it: the built-in
// variable bindings, generic indices and their limits, output flags and
// resource counts, checked by a reader written apart from the writer.
#include "testbed/glsl/RealShaders.h"
#include "TokenStreamChecker.h"
#include "XlateTestSupport.h"

namespace glsl_xlate_test {
namespace {

// Compiles shaders and checks the token stream they produce, mostly against literal token values.
// The stream goes from the compile result into CheckTokenStream, whose summary lists declarations,
// constants, opcodes and functions; a helper then picks out the declarations of one tag. The
// summary's error text is tested before its details are relied on. Output flags and resource
// counts come from the compile result itself, beside the stream.
class XlateObjectCodeTest : public XlateTest {
protected:
    // Passes no seeds, as these tests look at the code and not at computed values. The answer is
    // left to the caller, because one test expects a compile to fail.
    tb::GlslRun Compile(EShLanguage language, const std::string& text) {
        tb::GlslShaderRunner runner(language);
        return runner.compile(text, {});
    }
    // The declarations of one tag, in stream order.
    static std::vector<StreamDeclaration> Declarations(const StreamSummary& s, uint32_t uiTag) {
        // Stream order is kept because callers depend on it: one reads the last three inputs by
        // position, another compares sampler types as a list.
        std::vector<StreamDeclaration> out;
        for (const StreamDeclaration& d : s.declarations) {
            if (d.tag == uiTag) out.push_back(d);
        }
        return out;
    }
};

TEST_F(XlateObjectCodeTest, ShaderWithoutDeclarations) {
    const tb::GlslRun run = Compile(LanguageFragment, "void main() {}");
    ASSERT_EQ(run.answer, 1) << run.info;
    const StreamSummary s = CheckTokenStream(run.code);
    ASSERT_EQ(s.error, "");
    EXPECT_FALSE(s.vertex);
    EXPECT_TRUE(s.constants.empty());
    EXPECT_TRUE(s.declarations.empty());
    // The root block around main's function markers.
    EXPECT_EQ(s.opcodes, (std::vector<uint32_t>{0x8006, 28, 26, 0x8007}));
    // Must hold before element 0 is read below; main is the only function here.
    ASSERT_EQ(s.functions.size(), 1u);
    // A function without parameters: its id, flags, 0, 1, one record, m and m records.
    EXPECT_EQ(s.functions[0].parameters, 0u);
    // Twenty tokens are fixed and each side-effect record adds fifteen, so two records would give
    // 50.
    EXPECT_EQ(s.functions[0].length, 20u + 15u * s.functions[0].sideEffects);
    EXPECT_EQ(s.functions[0].flags, 1u | 8u) << "defined, main";
    // Found by counting back from the end of the stream: with no side effects the trailer begins
    // 23 tokens before it.
    const size_t uiTrailer = run.code.size() - (s.functions[0].length + 3);
    EXPECT_EQ(run.code[uiTrailer - 1], 0x0000FFFFu);
    EXPECT_EQ(run.code[uiTrailer], 0x0000FFF9u);
    // The shift binds tighter than the or, so the length fills the upper 16 bits: a length of 20
    // gives 0x0014FFFA.
    EXPECT_EQ(run.code[uiTrailer + 1], 0xFFFAu | (20u + 15u * s.functions[0].sideEffects) << 16);
}

TEST_F(XlateObjectCodeTest, LiteralConstantsAndTheirUniforms) {
    // radians() multiplies by a constant no variable names: the writer declares it as a uniform.
    const tb::GlslRun run =
        Compile(LanguageFragment, "varying float x; void main() { gl_FragColor = vec4(radians(x)); }");
    ASSERT_EQ(run.answer, 1) << run.info;
    const StreamSummary s = CheckTokenStream(run.code);
    ASSERT_EQ(s.error, "");
    ASSERT_EQ(s.constants.size(), 1u);
    const std::vector<StreamDeclaration> uniforms = Declarations(s, 0x800A);
    ASSERT_EQ(uniforms.size(), 1u);
    // The uniform and the literal must carry the same number, which ties the declaration to its
    // value.
    EXPECT_EQ(uniforms[0].words[0], s.constants[0]);
    EXPECT_TRUE(uniforms[0].noSymbol());
    EXPECT_EQ(uniforms[0].usage(), 30u);
    // Only the first component is in use, since the factor is a scalar.
    EXPECT_EQ(uniforms[0].mask(), 1u);
    EXPECT_EQ(run.counts.constants, 1u);
    // The literal's word 2: bit 1 clear (declared by the writer), float kind, one component.
    const auto at = std::find(run.code.begin(), run.code.end(), 47u);
    ASSERT_NE(at, run.code.end());
    // Bit 0 is masked out and may have either value; the other bits must equal 0x88 exactly, which
    // also requires bit 1 to be clear.
    EXPECT_EQ(at[2] & ~1u, 2u << 2 | 1u << 7);
    // The single-precision bit pattern of pi / 180, about 0.0174533, compared exactly.
    EXPECT_EQ(at[3], 0x3C8EFA35u);

    // A literal the program reads as an operand is declared with the literal flag already.
    const tb::GlslRun lit = Compile(LanguageFragment, "void main() { gl_FragColor = vec4(0.5, 0.25, 1.0, 1.0); }");
    const StreamSummary t = CheckTokenStream(lit.code);
    ASSERT_EQ(t.error, "");
    for (const StreamDeclaration& d : Declarations(t, 0x800A)) EXPECT_TRUE(d.noSymbol());
}

TEST_F(XlateObjectCodeTest, BuiltInBindingsAndGenericIndices) {
    const tb::GlslRun run = Compile(LanguageVertex,
                                    "attribute vec4 a; attribute mat3 b; attribute float c;"
                                    "void main() { gl_Position = gl_Vertex + vec4(gl_Normal, 0.0) + gl_MultiTexCoord2"
                                    " + a + vec4(b[2], c); gl_ClipVertex = gl_Vertex; gl_FrontSecondaryColor = a; }");
    ASSERT_EQ(run.answer, 1) << run.info;
    const StreamSummary s = CheckTokenStream(run.code);
    ASSERT_EQ(s.error, "");
    EXPECT_TRUE(s.vertex);
    // count is the number of consecutive registers a declaration covers, so a matrix appears as
    // one entry. The comparison operator is needed by std::find and EXPECT_EQ.
    struct Binding {
        uint32_t usage, index, count;
        bool operator==(const Binding&) const = default;
    };
    std::vector<Binding> inputs, outputs;
    for (const StreamDeclaration& d : Declarations(s, 0x8008))
        inputs.push_back({d.usage(), d.usageIndex(), d.words[2]});
    for (const StreamDeclaration& d : Declarations(s, 0x8009))
        outputs.push_back({d.usage(), d.usageIndex(), d.words[2]});
    // In register order: the built-ins (declared by the prelude, lower ids) before a, b, c.
    const std::vector<Binding> expectedInputs = {{0, 0, 1}, {3, 0, 1}, {5, 2, 1}, {15, 0, 1}, {15, 1, 3}, {15, 4, 1}};
    std::vector<Binding> sorted = inputs;
    // The expected entries all differ, so equal sizes together with finding each one mean that no
    // other input is declared.
    EXPECT_EQ(sorted.size(), expectedInputs.size());
    for (const Binding& b : expectedInputs)
        EXPECT_NE(std::find(inputs.begin(), inputs.end(), b), inputs.end()) << b.usage << " " << b.index;
    // The search above ignores order; these three lines fix it for the generic attributes. A mat3
    // takes three indices, so c follows at 1 + 3 = 4.
    EXPECT_EQ(inputs[inputs.size() - 3], (Binding{15, 0, 1})) << "a";
    EXPECT_EQ(inputs[inputs.size() - 2], (Binding{15, 1, 3})) << "b covers 1 to 3";
    EXPECT_EQ(inputs[inputs.size() - 1], (Binding{15, 4, 1})) << "c";
    // Two of these outputs share usage 0 and differ only in their index. Only presence is checked,
    // so order does not matter.
    for (const Binding& b : {Binding{0, 0, 1}, Binding{0, 1, 1}, Binding{10, 1, 1}})
        EXPECT_NE(std::find(outputs.begin(), outputs.end(), b), outputs.end()) << b.usage << " " << b.index;
    EXPECT_EQ(run.outputFlags[0], OutputWritesPosition | OutputWritesClipVertex);
    // Counts registers, not declarations: the six inputs take 1 + 1 + 1 + 1 + 3 + 1 = 8.
    EXPECT_EQ(run.counts.inputs, 8u);
}

TEST_F(XlateObjectCodeTest, FragmentOutputsSamplersAndFlags) {
    const tb::GlslRun data =
        Compile(LanguageFragment,
                "uniform samplerCube c; uniform sampler2DShadow d; uniform sampler3D e;"
                "varying vec4 v; void main() { if (v.x < 0.0) discard;"
                " gl_FragData[1] = textureCube(c, v.xyz) + shadow2D(d, v.xyz) + texture3D(e, v.xyz)"
                " + gl_SecondaryColor; gl_FragDepth = v.z; }");
    ASSERT_EQ(data.answer, 1) << data.info;
    const StreamSummary s = CheckTokenStream(data.code);
    ASSERT_EQ(s.error, "");
    const std::vector<StreamDeclaration> outputs = Declarations(s, 0x8009);
    ASSERT_EQ(outputs.size(), 2u);
    // Either output may come first in the stream, so the depth output is identified by its usage
    // and the other is taken as the colour.
    const bool bDepthFirst = outputs[0].usage() == 12u;
    const StreamDeclaration& fragData = outputs[bDepthFirst ? 1 : 0];
    EXPECT_EQ(outputs[bDepthFirst ? 0 : 1].usage(), 12u) << "gl_FragDepth: depth";
    EXPECT_EQ(fragData.usage(), 10u) << "gl_FragData: colour";
    EXPECT_EQ(fragData.usageIndex(), 0u);
    // The whole array is declared, although the shader writes only element 1.
    EXPECT_EQ(fragData.words[2], 4u) << "gl_MaxDrawBuffers registers";
    EXPECT_EQ(data.outputFlags[0], OutputWritesFragData | OutputWritesFragDepth | OutputDiscards);
    EXPECT_EQ(data.outputFlags[3], 1u) << "gl_SecondaryColor read";
    std::vector<uint32_t> types;
    for (const StreamDeclaration& d : Declarations(s, 29)) types.push_back(d.samplerType());
    // In the order the shader declares them: cube, 2D shadow, 3D.
    EXPECT_EQ(types, (std::vector<uint32_t>{3, 9, 4}));
    EXPECT_EQ(data.counts.samplers, 3u);

    // The counterpart to the flags above: writing gl_FragColor alone must set its flag and no
    // other.
    const tb::GlslRun color = Compile(LanguageFragment, "void main() { gl_FragColor = vec4(1.0); }");
    EXPECT_EQ(color.outputFlags[0], OutputWritesFragColor);
}

TEST_F(XlateObjectCodeTest, ThirtyThirdInputFails) {
    // Six built-in inputs and n generic varyings.
    auto shader = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "varying float v" + std::to_string(i) + ";";
        text +=
            "void main() { float s = gl_Color.x + gl_SecondaryColor.x + gl_TexCoord[0].x + gl_FogFragCoord"
            " + gl_FragCoord.x + float(gl_FrontFacing)";
        for (int i = 0; i < n; ++i) text += " + v" + std::to_string(i);
        return text + "; gl_FragColor = vec4(s); }";
    };
    // 6 + 26 makes 32 inputs, the most that fit; one more varying makes 33 and the compile must
    // answer 0.
    const tb::GlslRun fits = Compile(LanguageFragment, shader(26));
    EXPECT_EQ(fits.answer, 1) << fits.info;
    EXPECT_EQ(CheckTokenStream(fits.code).error, "");
    EXPECT_EQ(Compile(LanguageFragment, shader(27)).answer, 0);
}

TEST_F(XlateObjectCodeTest, RealShadersWriteSoundStreams) {
    for (const auto& [language, text] : {std::pair{LanguageVertex, glsl_api_test::kLightingVertexShader},
                                         std::pair{LanguageVertex, glsl_api_test::kSkinningVertexShader},
                                         std::pair{LanguageFragment, glsl_api_test::kPostProcessFragmentShader}}) {
        const tb::GlslRun run = Compile(language, text);
        ASSERT_EQ(run.answer, 1) << run.info;
        const StreamSummary s = CheckTokenStream(run.code);
        EXPECT_EQ(s.error, "");
        // Keeps a nearly empty stream from passing merely because the reader found no error in it.
        EXPECT_GT(s.records, 100u);
    }
}

}  // namespace
}  // namespace glsl_xlate_test
