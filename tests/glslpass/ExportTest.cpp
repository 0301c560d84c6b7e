// The varying and uniform lists a compiled shader hands the GL link, read
// through the compiler interface as the link reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glslxlate/XlateTestSupport.h"

namespace {

using glsl_xlate_test::XlateTest;

// Compiles small shaders and compares the uniform and varying records that the compiler interface
// returns with exact expected lists. The uniform tests go through compileUniforms, which copies
// the records into Leaf values while the runner behind the handle is still alive. Where a whole
// list is compared, Describe turns it into text, so one string comparison covers names, keys,
// samplers, locations, offsets and array fields as well as their order. The varying test reads its
// lists straight from ShGetVaryingMap, so its runners stay in scope in the test body. The expected
// rows repeat the exact format Describe writes and have to change with it.
struct Leaf {
    std::string name;
    std::string base;
    std::string key;
    int sampler;
    MUINT32 location;
    MUINT32 offset;
    MUINT32 element;
    MUINT32 arraySize;
};

// Copies the records in list order. A null list gives an empty vector, just as a count of 0 does,
// so a caller has to check the size before it indexes the result.
std::vector<Leaf> Uniforms(ShHandle h) {
    std::vector<Leaf> out;
    const auto* pList = static_cast<const TUniformList*>(ShGetSymbolMapB(h));
    if (pList == nullptr) return out;
    for (MUINT32 i = 0; i < pList->count; ++i) {
        const UniformExportRecord& r = pList->records[i];
        // The sampler ordinal is the low byte of samplerWord read as a signed number: 0xFF becomes
        // -1, which the expected rows show for uniforms that are not samplers, while 0 and 1 stay
        // as they are. Without the narrow cast, 0xFF would print as 255.
        out.push_back(Leaf{r.name, r.arrayBaseName, r.typeKey, static_cast<MINT8>(r.samplerWord & 0xFF), r.location,
                           r.offset, r.elementIndex, r.arraySize});
    }
    return out;
}

// Writes one line per leaf, each ended by a line break. Location and offset stay apart instead of
// being summed, so "at 0+2" is the register two past the start of the uniform at location 0. The
// tests also print this text when an assertion on the list fails.
std::string Describe(const std::vector<Leaf>& leaves) {
    std::string s;
    for (const Leaf& l : leaves) {
        s += l.name + " base=" + l.base + " key=" + l.key + " sampler=" + std::to_string(l.sampler) + " at " +
             std::to_string(l.location) + "+" + std::to_string(l.offset) + " element " + std::to_string(l.element) +
             " of " + std::to_string(l.arraySize) + "\n";
    }
    return s;
}

class ExportTest : public XlateTest {
protected:
    // Returns copies: the strings in each Leaf are its own, so the list outlives the local runner
    // whose handle it was read from. The answer is checked with EXPECT because gtest's ASSERT
    // macros return without a value and so need a void function.
    std::vector<Leaf> compileUniforms(EShLanguage language, const std::string& text) {
        tb::GlslShaderRunner runner(language);
        const tb::GlslRun run = runner.compile(text);
        EXPECT_EQ(run.answer, 1) << run.info;
        return Uniforms(runner.handle());
    }
};

// The numbers follow from register sizes. A vec4[3] takes offsets 0, 1 and 2, so the next uniform
// is at location 3; a mat3[2] has its elements at 0 and 3 and the next uniform at 6. In the array
// of structures, float, vec2 and mat2 take 1, 1 and 2 registers, so s[1].a is at offset 4 and i at
// location 8.
TEST_F(ExportTest, ArraysAndStructuresExpandIntoLeavesWithOffsets) {
    struct Row {
        const char* title;
        const char* source;
        const char* expected;
    };
    // A base name marks element 0 of a leaf that is itself an array, as with s.b[0]. The leaves of
    // s[2] are not arrays, so their base stays empty and they read "element 0 of 0" although the
    // structure repeats.
    static const Row kRows[] = {
        {"a vec4 array: one record per element, the whole array's key, the base name on element 0 only",
         "uniform vec4 c[3];\nuniform int i;\nvoid main() { gl_FragColor = c[i]; }\n",
         "c[0] base=c key=vf4[3]; sampler=-1 at 0+0 element 0 of 3\n"
         "c[1] base= key=vf4[3]; sampler=-1 at 0+1 element 1 of 3\n"
         "c[2] base= key=vf4[3]; sampler=-1 at 0+2 element 2 of 3\n"
         "i base= key=i1; sampler=-1 at 3+0 element 0 of 0\n"},
        {"a mat3 array strides by its columns",
         "uniform mat3 m[2];\nuniform int i;\nvoid main() { gl_FragColor = vec4(m[i][0], 1.0); }\n",
         "m[0] base=m key=mf3[2]; sampler=-1 at 0+0 element 0 of 2\n"
         "m[1] base= key=mf3[2]; sampler=-1 at 0+3 element 1 of 2\n"
         "i base= key=i1; sampler=-1 at 6+0 element 0 of 0\n"},
        {"a structure's fields follow each other at one location",
         "struct S { float a; vec4 b[2]; };\nuniform S s;\nuniform int i;\n"
         "void main() { gl_FragColor = s.b[i] * s.a; }\n",
         "s.a base= key=f1; sampler=-1 at 0+0 element 0 of 0\n"
         "s.b[0] base=s.b key=vf4[2]; sampler=-1 at 0+1 element 0 of 2\n"
         "s.b[1] base= key=vf4[2]; sampler=-1 at 0+2 element 1 of 2\n"
         "i base= key=i1; sampler=-1 at 3+0 element 0 of 0\n"},
        {"an array of structures: elements of three registers, no base names",
         "struct T { float a; vec2 b; mat2 m; };\nuniform T s[2];\nuniform int i;\n"
         "void main() { gl_FragColor = vec4(s[i].a, s[i].b, s[i].m[1].x); }\n",
         "s[0].a base= key=f1; sampler=-1 at 0+0 element 0 of 0\n"
         "s[0].b base= key=vf2; sampler=-1 at 0+1 element 0 of 0\n"
         "s[0].m base= key=mf2; sampler=-1 at 0+2 element 0 of 0\n"
         "s[1].a base= key=f1; sampler=-1 at 0+4 element 0 of 0\n"
         "s[1].b base= key=vf2; sampler=-1 at 0+5 element 0 of 0\n"
         "s[1].m base= key=mf2; sampler=-1 at 0+6 element 0 of 0\n"
         "i base= key=i1; sampler=-1 at 8+0 element 0 of 0\n"},
        {"a sampler's key and ordinal; fragment samplers count from 0",
         "uniform sampler2D t;\nuniform sampler2D u;\n"
         "void main() { gl_FragColor = texture2D(t, vec2(0.5)) + texture2D(u, vec2(0.5)); }\n",
         "t base= key=s21; sampler=0 at 0+0 element 0 of 0\n"
         "u base= key=s21; sampler=1 at 1+0 element 0 of 0\n"},
    };
    for (const Row& row : kRows) {
        // The title goes into any failure message from this row, and EXPECT lets the remaining
        // rows run after a mismatch.
        SCOPED_TRACE(row.title);
        EXPECT_EQ(Describe(compileUniforms(LanguageFragment, row.source)), row.expected);
    }
}

// The same two declarations get locations 0 and 1 in a fragment shader, as the last row of the
// table above shows; in a vertex shader they get 257 and 258.
TEST_F(ExportTest, VertexSamplersStartAt257) {
    const std::vector<Leaf> leaves = compileUniforms(LanguageVertex,
                                                     "uniform sampler2D t;\nuniform sampler2D u;\n"
                                                     "void main() { gl_Position = texture2DLod(t, vec2(0.5), 0.0) +\n"
                                                     "  texture2DLod(u, vec2(0.25), 0.0); }\n");
    // Has to be an ASSERT: the lines below index the list, which is empty when no uniform list
    // came back.
    ASSERT_EQ(leaves.size(), 2u) << Describe(leaves);
    EXPECT_EQ(leaves[0].location, 257u);
    EXPECT_EQ(leaves[1].location, 258u);
}

// The colon in each expected string is added here, while the semicolon belongs to the exported
// key: "m:mf3;" is the uniform m with the key "mf3;".
TEST_F(ExportTest, ScalarsVectorsAndMatricesCarryTheirTypeKeys) {
    const std::vector<Leaf> leaves = compileUniforms(LanguageFragment,
                                                     "uniform float f;\nuniform vec4 v;\nuniform mat3 m;\n"
                                                     "void main() { gl_FragColor = v * f + vec4(m[2], 0.0); }\n");
    std::vector<std::string> keys;
    for (const Leaf& l : leaves) keys.push_back(l.name + ":" + l.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"f:f1;", "v:vf4;", "m:mf3;"})) << Describe(leaves);
}

// GLSL sizes an unsized array from the constant indices used on it. With no index in the shader, u
// has no element to expand into, and v is the only leaf.
TEST_F(ExportTest, AnUnsizedArrayNeverIndexedGivesNoRecord) {
    const std::vector<Leaf> leaves = compileUniforms(LanguageFragment,
                                                     "uniform vec4 u[];\nuniform vec4 v;\n"
                                                     "void main() { gl_FragColor = v; }\n");
    ASSERT_EQ(leaves.size(), 1u) << Describe(leaves);
    EXPECT_EQ(leaves[0].name, "v");
}

TEST_F(ExportTest, LiteralRegistersGiveNoRecordButCountTowardsLocations) {
    // The literal's register lies among the uniform registers: it has no
    // record, but the uniforms after it are placed past it.
    const std::vector<Leaf> leaves = compileUniforms(LanguageFragment,
                                                     "uniform vec4 a;\nuniform vec4 b;\n"
                                                     "void main() { vec4 t = a * 3.5; gl_FragColor = t + b; }\n");
    ASSERT_EQ(leaves.size(), 2u) << Describe(leaves);
    EXPECT_EQ(leaves[0].name, "a");
    EXPECT_EQ(leaves[1].name, "b");
    EXPECT_EQ(leaves[0].location, 0u);
    // Any location past a's is accepted; the exact place of b is left open.
    EXPECT_GE(leaves[1].location, 1u);
}

TEST_F(ExportTest, VertexVaryingsSortByNameFragmentVaryingsKeepTheirOrder) {
    // The declared order is itself out of byte order (zeta before alpha), so a sorted list and one
    // kept in this order can be told apart.
    static const char kVaryings[] =
        "varying vec4 zeta;\nvarying float alpha;\nvarying vec4 Beta;\nvarying mat2 gamma;\nvarying vec3 alphabet;\n";
    // Gives each record as name, type key and slot count: the mat2 reads "gamma:mf2;:2" because it
    // takes a slot per column. A null list gives an empty vector, since the loop tests the pointer
    // before it reads the count.
    const auto names = [](ShHandle h) {
        std::vector<std::string> out;
        const auto* pList = static_cast<const TVaryingList*>(ShGetVaryingMap(h));
        for (MUINT32 i = 0; pList != nullptr && i < pList->count; ++i)
            out.push_back(std::string(pList->records[i].name) + ":" + pList->records[i].typeKey + ":" +
                          std::to_string(pList->records[i].slotCount));
        return out;
    };
    tb::GlslShaderRunner vertex(LanguageVertex);
    const tb::GlslRun vs = vertex.compile(std::string(kVaryings) +
                                          "void main() { zeta = gl_Vertex; alpha = 1.0; Beta = gl_Vertex;\n"
                                          "  gamma = mat2(1.0); alphabet = gl_Vertex.xyz; gl_Position = gl_Vertex;\n"
                                          "  gl_TexCoord[0] = gl_Vertex; }\n");
    ASSERT_EQ(vs.answer, 1) << vs.info;
    // Byte order: capitals first, a prefix before its extensions; built-in
    // varyings have no record. The hidden clip z and w that a write of
    // gl_Position brings sort among them.
    EXPECT_EQ(names(vertex.handle()),
              (std::vector<std::string>{"Beta:vf4;:1", std::string(kFragCoordDepthVarying) + ":vf2;:1", "alpha:f1;:1",
                                        "alphabet:vf3;:1", "gamma:mf2;:2", "zeta:vf4;:1"}));
    tb::GlslShaderRunner fragment(LanguageFragment);
    const tb::GlslRun fs =
        fragment.compile(std::string(kVaryings) +
                         "void main() { gl_FragColor = zeta * alpha + Beta + vec4(gamma[1], alphabet.xy)\n"
                         "  + gl_TexCoord[0]; }\n");
    ASSERT_EQ(fs.answer, 1) << fs.info;
    const std::vector<std::string> fragmentNames = names(fragment.handle());
    // The five declared varyings and nothing else: gl_TexCoord is read here but gets no record,
    // and the hidden clip varying appears in the vertex list only.
    EXPECT_EQ(fragmentNames.size(), 5u);
    EXPECT_FALSE(std::is_sorted(fragmentNames.begin(), fragmentNames.end())) << "kept in registration order";
}

}  // namespace
