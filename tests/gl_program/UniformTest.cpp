// The uniform table of linked programs: merged stages, arrays and their
// alias names, name normalisation, values set, compared and read back.
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ProgramFixture.h"

namespace {

// Links small shader pairs and checks the uniform table that results. A test turns a name into a
// location, the location into a record, and passes the record to a setter, which takes memory from
// m_oPool. The setter compares with the stored value, writes the register image of the stages that
// use the uniform, and queues an update. Reads go back through the location and report errors in
// m_oErrors. Samplers take another path: their register selects an entry of m_aoSamplers, and
// setting one stores a texture unit.
class UniformTest : public ProgramFixture {
protected:
    GLSLProgramObject* LinkedOk(const std::string& v, const std::string& f) {
        GLSLProgramObject* po = Linked(v, f);
        // The check does not stop the test; it prints the link log and still returns the program.
        EXPECT_EQ(po->m_ucLinkStatus, 1) << po->InfoLog();
        return po;
    }
};

TEST_F(UniformTest, UniformInBothStagesIsOneRecord) {
    GLSLProgramObject* po = LinkedOk("uniform float f; void main() { gl_Position = gl_Vertex * f; }",
                                     "uniform float f; void main() { gl_FragColor = vec4(f); }");
    const GLSLUniformRecord* poRecord = po->GetUniform(po->GetUniformLocation("f"));
    ASSERT_NE(poRecord, nullptr);
    EXPECT_EQ(poRecord->stageCount, 2u);
    // A register of -1 marks a stage that does not use the uniform. The two stages have registers
    // of their own, which need not be equal.
    EXPECT_NE(poRecord->vertexRegister, -1);
    EXPECT_NE(poRecord->fragmentRegister, -1);
    EXPECT_EQ(Param(po, 0x8B86), 1);
    EXPECT_EQ(Param(po, 0x8B87), 2);
    // A value reaches both images and both update lists.
    const GLfloat f = 0.5f;
    // The result is 1 for the one stored change, although it goes to two stages.
    EXPECT_EQ(po->SetUniformFloats(&*m_oPool, poRecord, 1, 1, &f), 1u);
    // A register holds four floats, so register r begins at float r * 4 of the image; a scalar
    // sits in the first of them.
    EXPECT_EQ(po->VertexImage()[poRecord->vertexRegister * 4], 0.5f);
    EXPECT_EQ(po->FragmentImage()[poRecord->fragmentRegister * 4], 0.5f);
    EXPECT_EQ(po->VertexUpdates().Size(), 1u);
    EXPECT_EQ(po->FragmentUpdates().Size(), 1u);
}

TEST_F(UniformTest, DifferentTypesInTheStagesFailTheLink) {
    GLSLProgramObject* po = Linked("uniform vec3 v; void main() { gl_Position = vec4(v, 1.0); }",
                                   "uniform vec4 v; void main() { gl_FragColor = v; }");
    EXPECT_EQ(po->m_ucLinkStatus, 0);
    // The whole log is compared, so the wording and the closing newline are both fixed by this
    // test.
    EXPECT_EQ(po->InfoLog(),
              "ERROR: Uniform \"v\" is defined with different types in the vertex and the fragment shader.\n");
}

TEST_F(UniformTest, ArrayElementsAndTheirAlias) {
    GLSLProgramObject* po =
        LinkedOk("uniform vec4 a[3]; void main() { gl_Position = a[0] + a[1] + a[2]; }", kWhiteFragment);
    const GLint a0 = po->GetUniformLocation("a[0]");
    ASSERT_GE(a0, 0);
    // Elements take consecutive locations, which lets a caller reach a[k] by adding k to the
    // location of a[0].
    for (GLint k = 0; k < 3; ++k) {
        const std::string s = "a[" + std::to_string(k) + "]";
        EXPECT_EQ(po->GetUniformLocation(s.c_str()), a0 + k) << s;
    }
    // The bare name is a second way to reach element 0. It adds no location and no active uniform
    // of its own.
    EXPECT_EQ(po->GetUniformLocation("a"), a0);
    EXPECT_EQ(Param(po, 0x8B86), 1);
    char ach[16];
    GLsizei iLength = -1;
    GLint iSize = -1;
    GLenum eType = 0;
    // An array is one active uniform: it is listed without its subscript, with the element count
    // as its size. The length of 1 leaves out the terminator.
    po->GetActiveUniform(0, sizeof(ach), &iLength, &iSize, &eType, ach, &m_oErrors);
    EXPECT_STREQ(ach, "a");
    EXPECT_EQ(iLength, 1);
    EXPECT_EQ(iSize, 3);
    EXPECT_EQ(eType, 0x8B52u);
    // Index 1 is already past the end, because the three elements share index 0.
    po->GetActiveUniform(1, sizeof(ach), &iLength, &iSize, &eType, ach, &m_oErrors);
    EXPECT_EQ(m_oErrors.Take(), glenum::INVALID_VALUE);
    po->GetActiveUniform(0, -1, &iLength, &iSize, &eType, ach, &m_oErrors);
    EXPECT_EQ(m_oErrors.Take(), glenum::INVALID_VALUE);

    // Names with blanks.
    struct Row {
        const char* name;
        GLint location;
    };
    // Blanks around the name, the brackets and the subscript are dropped before the lookup. a[3]
    // is one past the last element and must not run on into a neighbouring location.
    const Row kRows[] = {{" a [ 1 ] ", a0 + 1}, {"a[ 2]", a0 + 2}, {"a [0]", a0}, {"a[3]", -1}, {"b", -1}};
    for (const Row& r : kRows) EXPECT_EQ(po->GetUniformLocation(r.name), r.location) << r.name;

    // glUniform4fv on a[1] with count 5 stores two registers.
    const GLfloat af[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const GLSLUniformRecord* po1 = po->GetUniform(a0 + 1);
    // From a[1] only elements 1 and 2 remain, so a count of 5 becomes 2. The setter is given this
    // reduced count.
    const MUINT32 n = po->UniformRegisters(po1, 5);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(po->SetUniformFloats(&*m_oPool, po1, n, 4, af), 1u);
    GLfloat afRead[4];
    po->GetUniformfv(a0 + 2, afRead, &m_oErrors);
    // The run starts at a[1], which takes 1 to 4; a[2] therefore gets the second group, 5 to 8.
    // a[0] lies before the run and keeps its 0.
    EXPECT_EQ(afRead[0], 5.0f);
    EXPECT_EQ(afRead[3], 8.0f);
    po->GetUniformfv(a0, afRead, &m_oErrors);
    EXPECT_EQ(afRead[0], 0.0f);
    EXPECT_FALSE(m_oErrors.pending);
}

TEST_F(UniformTest, BlankBetweenLettersIsKept) {
    GLSLProgramObject* po =
        LinkedOk("uniform float myvar; void main() { gl_Position = gl_Vertex * myvar; }", kWhiteFragment);
    // Removing every blank would turn this into "myvar" and find it. Just the blanks at the ends
    // may go, as the next check shows.
    EXPECT_EQ(po->GetUniformLocation("my var"), -1);
    EXPECT_GE(po->GetUniformLocation(" myvar "), 0);
}

TEST_F(UniformTest, SameValueTwiceQueuesOnce) {
    GLSLProgramObject* po = LinkedOk("uniform vec4 u; void main() { gl_Position = u; }", kWhiteFragment);
    const GLSLUniformRecord* poRecord = po->GetUniform(po->GetUniformLocation("u"));
    const GLfloat af[4] = {1, 2, 3, 4};
    EXPECT_EQ(po->SetUniformFloats(&*m_oPool, poRecord, 1, 4, af), 1u);
    // An equal value is neither stored nor queued: the setter returns 0 and the list stays at one
    // entry.
    EXPECT_EQ(po->SetUniformFloats(&*m_oPool, poRecord, 1, 4, af), 0u);
    EXPECT_EQ(po->VertexUpdates().Size(), 1u);
    // Integers compare as floats: 0 equals -0.
    const GLint ai[4] = {1, 2, 3, 4};
    EXPECT_EQ(po->SetUniformInts(&*m_oPool, poRecord, 1, 4, ai), 0u);
    const GLfloat afZero[4] = {-0.0f, 0, 0, 0};
    const GLint aiZero[4] = {0, 0, 0, 0};
    // The stored value changes from 1, 2, 3, 4, so this counts as a change. The integer zeros that
    // follow equal -0.0 as numbers; comparing the bits would wrongly see a difference.
    EXPECT_EQ(po->SetUniformFloats(&*m_oPool, poRecord, 1, 4, afZero), 1u);
    EXPECT_EQ(po->SetUniformInts(&*m_oPool, poRecord, 1, 4, aiZero), 0u);
    // A NaN never equals.
    const GLfloat afNaN[4] = {NAN, 0, 0, 0};
    EXPECT_EQ(po->SetUniformFloats(&*m_oPool, poRecord, 1, 4, afNaN), 1u);
    // The same call returned 0 a moment ago. It returns 1 now because the first stored component
    // is a NaN, which differs from 0.
    EXPECT_EQ(po->SetUniformInts(&*m_oPool, poRecord, 1, 4, aiZero), 1u);
}

TEST_F(UniformTest, IntegerReadTruncates) {
    GLSLProgramObject* po = LinkedOk("uniform float f; void main() { gl_Position = gl_Vertex * f; }", kWhiteFragment);
    const GLint iLocation = po->GetUniformLocation("f");
    const GLfloat f = -2.7f;
    po->SetUniformFloats(&*m_oPool, po->GetUniform(iLocation), 1, 1, &f);
    GLint i = 0;
    po->GetUniformiv(iLocation, &i, &m_oErrors);
    // The conversion cuts towards zero; rounding down or to the nearest would give -3.
    EXPECT_EQ(i, -2);
    // A location past the table and the -1 of a failed name lookup are both errors on reading.
    po->GetUniformiv(iLocation + 5, &i, &m_oErrors);
    EXPECT_EQ(m_oErrors.Take(), glenum::INVALID_OPERATION);
    po->GetUniformiv(-1, &i, &m_oErrors);
    EXPECT_EQ(m_oErrors.Take(), glenum::INVALID_OPERATION);
}

// A sampler names any of the GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS (20) units
// glActiveTexture selects, the ones past the fragment stage's 16 included; a
// value naming no unit stores unit 0.
TEST_F(UniformTest, SamplerUnitsOutOfRangeBecomeZero) {
    GLSLProgramObject* po =
        LinkedOk(kPassVertex, "uniform sampler2D s; void main() { gl_FragColor = texture2D(s, vec2(0.0)); }");
    const GLSLUniformRecord* poRecord = po->GetUniform(po->GetUniformLocation("s"));
    ASSERT_NE(poRecord, nullptr);
    ASSERT_GE(poRecord->fragmentRegister, 0);
    // For a sampler the register is an index into the sampler slots, not a constant register. The
    // reference stays on that slot, so the loop sees what each call stores.
    GLSLSamplerSlot& oSlot = po->m_aoSamplers[poRecord->fragmentRegister];
    EXPECT_EQ(oSlot.samplerType, 6);  // 2D
    // 15 and 16 lie on either side of the fragment stage's own limit and both are kept. 19 is the
    // last valid unit, and 20 is the first that falls back to 0.
    const struct { GLint value, unit; } rows[] = {{20, 0}, {-3, 0}, {7, 7}, {15, 15}, {16, 16}, {19, 19}};
    for (const auto& row : rows) {
        po->SetSamplerUnits(poRecord, 1, &row.value);
        EXPECT_EQ(oSlot.unit, row.unit) << row.value;
        GLint iRead = -1;
        po->GetUniformiv(po->GetUniformLocation("s"), &iRead, &m_oErrors);
        EXPECT_EQ(iRead, row.unit) << row.value;
    }
    GLenum eType = 0;
    char ach[8];
    // Length and size are passed as null: a caller may leave out the results it does not want.
    po->GetActiveUniform(0, sizeof(ach), nullptr, nullptr, &eType, ach, &m_oErrors);
    EXPECT_EQ(eType, 0x8B5Eu);
}

// A sampler held by a uniform structure (read directly, through a function,
// nested, in an array field, in an array of structures) is a sampler uniform
// of its own under the field's name: a sampler slot of its type, apart from
// every other sampler's, whose unit glUniform1i sets and glGetUniformiv
// reads; the structure's other fields keep their constant registers.
TEST_F(UniformTest, SamplersInStructuresAreSamplerUniforms) {
    // A row gives the shader, the samplers it must expose with their types, and one ordinary field
    // of the same structure. The last row is the widest: two fields from different array elements
    // plus a free-standing sampler, which need three different slots.
    const struct {
        const char* fragment;
        std::vector<std::pair<const char*, MUINT32>> samplers;  // name, basic type
        const char* floatField;
    } rows[] = {
        {"struct S { vec4 m; sampler2D s; }; uniform S u;"
         " void main() { gl_FragColor = texture2D(u.s, gl_TexCoord[0].xy) * u.m; }",
         {{"u.s", 6}},
         "u.m"},
        {"struct S { float f; sampler2D s; }; uniform S u;"
         " vec4 g(S a, vec2 c) { return texture2D(a.s, c) * a.f; } void main() { gl_FragColor = g(u, gl_TexCoord[0].xy); }",
         {{"u.s", 6}},
         "u.f"},
        {"struct A { float f; sampler2D s; }; struct B { float f; A a; }; uniform B u;"
         " vec4 g(in B b, vec2 c) { return texture2D(b.a.s, c) * b.a.f * b.f; }"
         " void main() { gl_FragColor = g(u, gl_TexCoord[0].xy); }",
         {{"u.a.s", 6}},
         "u.a.f"},
        {"struct S { float f; sampler2D s[1]; }; uniform S u;"
         " vec4 g(in S a, vec2 c) { return texture2D(a.s[0], c) * a.f; } void main() { gl_FragColor = g(u, gl_TexCoord[0].xy); }",
         {{"u.s[0]", 6}},
         "u.f"},
        {"struct S { float f; samplerCube c; sampler2D s; }; uniform S u[2]; uniform sampler2D p;"
         " void main() { gl_FragColor = textureCube(u[1].c, gl_TexCoord[0].xyz) * u[0].f"
         " + texture2D(u[0].s, gl_TexCoord[0].xy) + texture2D(p, gl_TexCoord[0].xy); }",
         {{"u[1].c", 8}, {"u[0].s", 6}, {"p", 6}},
         "u[0].f"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fragment);
        GLSLProgramObject* po = LinkedOk(kPassVertex, row.fragment);
        // Collects the slots of one program. insert reports false for a slot already present,
        // which would mean that two samplers share it.
        std::set<MINT32> oSlots;
        // Units start at 3 and rise by one, so the last row sets 3, 4 and 5. A unit left at 0, or
        // written to another sampler's slot, then shows up.
        GLint iUnit = 3;
        for (const auto& [pszName, uiType] : row.samplers) {
            SCOPED_TRACE(pszName);
            const GLint iLocation = po->GetUniformLocation(pszName);
            const GLSLUniformRecord* poRecord = po->GetUniform(iLocation);
            ASSERT_NE(poRecord, nullptr);
            EXPECT_TRUE(poRecord->IsSampler());
            // Both bounds are asserted before the register is used as an index into m_aoSamplers.
            ASSERT_GE(poRecord->fragmentRegister, 0);
            ASSERT_LT(poRecord->fragmentRegister, 16);
            EXPECT_TRUE(oSlots.insert(poRecord->fragmentRegister).second) << "a slot of its own";
            EXPECT_EQ(po->m_aoSamplers[poRecord->fragmentRegister].samplerType, static_cast<MINT32>(uiType));
            po->SetSamplerUnits(poRecord, 1, &iUnit);
            GLint iRead = -1;
            po->GetUniformiv(iLocation, &iRead, &m_oErrors);
            EXPECT_EQ(iRead, iUnit);
            EXPECT_EQ(po->m_aoSamplers[poRecord->fragmentRegister].unit, iUnit);
            ++iUnit;
        }
        // The neighbouring float must still be an ordinary uniform: taking the samplers out must
        // not remove or retype the other fields.
        const GLSLUniformRecord* poFloat = po->GetUniform(po->GetUniformLocation(row.floatField));
        ASSERT_NE(poFloat, nullptr);
        EXPECT_FALSE(poFloat->IsSampler());
        EXPECT_EQ(m_oErrors.Take(), glenum::NO_ERROR);
    }
}

TEST_F(UniformTest, TransposedMatrixStoresColumns) {
    GLSLProgramObject* po =
        LinkedOk("uniform mat3 m; void main() { gl_Position = vec4(m * gl_Vertex.xyz, 1.0); }", kWhiteFragment);
    const GLint iLocation = po->GetUniformLocation("m");
    const GLfloat afRows[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The fifth argument asks for transposition. The input is read as rows 1 2 3, 4 5 6, 7 8 9 and
    // stored by columns, so the first three values read back are 1, 4, 7.
    EXPECT_EQ(po->SetUniformMatrix(&*m_oPool, 3, iLocation, 1, 1, afRows), 1u);
    GLfloat af[9] = {};
    po->GetUniformfv(iLocation, af, &m_oErrors);
    const GLfloat kColumns[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(af[i], kColumns[i]) << i;
    // Not transposed: as given.
    EXPECT_EQ(po->SetUniformMatrix(&*m_oPool, 3, iLocation, 1, 0, afRows), 1u);
    po->GetUniformfv(iLocation, af, &m_oErrors);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(af[i], afRows[i]) << i;

    GLSLProgramObject* po4 = LinkedOk("uniform mat4 w; void main() { gl_Position = w * gl_Vertex; }", kWhiteFragment);
    const GLint i4 = po4->GetUniformLocation("w");
    GLfloat af16[16], afRead[16];
    for (int i = 0; i < 16; ++i) af16[i] = static_cast<GLfloat>(i);
    EXPECT_EQ(po4->SetUniformMatrix(&*m_oPool, 4, i4, 1, 1, af16), 1u);
    // The second identical call returns 0, so the input is compared after it has been transposed.
    // Comparing the raw input would find a difference here.
    EXPECT_EQ(po4->SetUniformMatrix(&*m_oPool, 4, i4, 1, 1, af16), 0u);
    po4->GetUniformfv(i4, afRead, &m_oErrors);
    // Row r, column c is element r * 4 + c of the input and c * 4 + r of the result. For r = 1, c
    // = 2 the value 6 moves from index 6 to index 9.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(afRead[c * 4 + r], af16[r * 4 + c]);
}

TEST_F(UniformTest, BuiltinAndTexRectNamesAreRecognised) {
    GLSLProgramObject* po =
        LinkedOk("void main() { gl_Position = gl_ModelViewMatrix * gl_Vertex * gl_NormalScale; }", kWhiteFragment);
    EXPECT_EQ(po->m_ucUsesBuiltins, 1);
    // Bit 0 and bit 17 of the mask go with entries 0 and 17 of m_aiBuiltinSlots, whose values are
    // locations that GetUniform accepts.
    EXPECT_NE(po->m_uiBuiltinMask & 1u, 0u);
    EXPECT_NE(po->m_uiBuiltinMask & (1u << 17), 0u);
    ASSERT_GE(po->m_aiBuiltinSlots[0], 0);
    EXPECT_STREQ(po->GetUniform(po->m_aiBuiltinSlots[0])->activeName, "gl_ModelViewMatrix");
    EXPECT_STREQ(po->GetUniform(po->m_aiBuiltinSlots[17])->activeName, "gl_NormalScale");
    // The irregular rows of the table.
    EXPECT_STREQ(kGLSLBuiltinUniforms[20].name, "gl_Point.size");
    // Row, bit and slot numbers may differ: row 20 uses slot 21, while row 40 uses bit 43 and slot
    // 20. Code has to take them from the table and not from the row index.
    EXPECT_EQ(kGLSLBuiltinUniforms[20].slot, 21);
    EXPECT_EQ(kGLSLBuiltinUniforms[40].bit, 43);
    EXPECT_EQ(kGLSLBuiltinUniforms[40].slot, 20);

    GLSLProgramObject* poPlain = LinkedOk(kPassVertex, kWhiteFragment);
    EXPECT_EQ(poPlain->m_ucUsesBuiltins, 0);
    EXPECT_EQ(poPlain->m_uiBuiltinMask, 0u);
}

TEST_F(UniformTest, SetterWithoutRecordOrRegisterStoresNothing) {
    GLSLProgramObject* po = LinkedOk(kPassVertex, kWhiteFragment);
    const GLfloat af[4] = {1, 2, 3, 4};
    EXPECT_EQ(po->SetUniformFloats(&*m_oPool, nullptr, 1, 4, af), 0u);
    // A default record has no register in either stage, so there is nowhere to store and the
    // result is 0, as for a null record.
    GLSLUniformRecord oNowhere;
    EXPECT_EQ(po->SetUniformFloats(&*m_oPool, &oNowhere, 1, 4, af), 0u);
    // A run that would reach past the image is refused.
    GLSLUniformRecord oEdge;
    // Two registers from 699 would cover 699 and 700, and 700 is past the end; one register just
    // fits. af holds values for a single register, so the refusal has to come before any copying.
    oEdge.vertexRegister = 699;
    EXPECT_EQ(po->SetUniformFloats(&*m_oPool, &oEdge, 2, 4, af), 0u);
    EXPECT_EQ(po->SetUniformFloats(&*m_oPool, &oEdge, 1, 4, af), 1u);
    // oEdge names a vertex register alone, so its accepted write must not reach the fragment list.
    EXPECT_TRUE(po->FragmentUpdates().IsEmpty());
}

}  // namespace
