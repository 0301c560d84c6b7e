// The generic path's layout of a linked program's inputs: conventional
// attributes from their current values, generic ones (matrix columns
// included) from the current value of their bound locations.
#include "Common/ICD/GL/Vertex/ProgramVertexLayout.h"
#include "ProgramFixture.h"

namespace {

class ProgramInputLayoutTest : public ProgramFixture {};

TEST_F(ProgramInputLayoutTest, LinkedInputsCopyFromTheirCurrentValues) {
    GLSLProgramObject* po = Program();
    po->AttachShader(Shader(GLSLShaderObject::kVertexShader,
                            "attribute mat2 m; attribute vec3 g;\n"
                            "void main() { gl_Position = gl_Vertex + gl_Color + vec4(m[0], m[1]) + vec4(g, 1.0); }"));
    po->AttachShader(Shader(GLSLShaderObject::kFragmentShader, kWhiteFragment));
    po->BindAttribLocation(3, "m", &m_oErrors);  // internal locations 2 and 3
    po->BindAttribLocation(7, "g", &m_oErrors);  // internal location 6
    Link(po);
    ASSERT_EQ(po->m_ucLinkStatus, 1) << po->InfoLog();
    BuildProgramVertexLayout(*po);
    const ProgramVertexLayout& l = po->VertexLayout();
    EXPECT_EQ(l.readsPosition, 1);
    ASSERT_EQ(l.position, &l.positionRecord);
    EXPECT_EQ(l.positionRecord.destination, 0u);
    ASSERT_EQ(l.copyCount, 4u);
    ASSERT_NE(l.colour, nullptr);
    EXPECT_EQ(l.colour->kind, 3u);
    EXPECT_EQ(l.colour->source, 0u);
    // Generic values start at byte 184 of the current-attribute block, 16 per location.
    std::map<MUINT32, MUINT32> kinds;  // source -> kind
    for (MUINT32 i = 0; i < l.genericCount; ++i) kinds[l.generics[i]->source] = l.generics[i]->kind;
    const std::map<MUINT32, MUINT32> expected = {{184 + 16 * 2, 1}, {184 + 16 * 3, 1}, {184 + 16 * 6, 2}};
    EXPECT_EQ(kinds, expected);
    // Every destination is the offset of a declared element.
    for (MUINT32 i = 0; i < l.copyCount; ++i) {
        bool found = false;
        for (const VertexInputElement& e : po->Declaration()) found |= e.offset == l.copyRecords[i].destination;
        EXPECT_TRUE(found) << i;
    }
}

// An attribute bound to GL index 0 is copied from the vertex, as gl_Vertex
// is, not from a generic current value.
TEST_F(ProgramInputLayoutTest, AttributeAtIndexZeroCopiesTheVertex) {
    GLSLProgramObject* po = Program();
    po->AttachShader(Shader(GLSLShaderObject::kVertexShader,
                            "attribute vec3 c; attribute vec2 p;\n"
                            "void main() { gl_Position = vec4(p, 0.0, 1.0) + vec4(c, 0.0); }"));
    po->AttachShader(Shader(GLSLShaderObject::kFragmentShader, kWhiteFragment));
    po->BindAttribLocation(0, "p", &m_oErrors);
    Link(po);
    ASSERT_EQ(po->m_ucLinkStatus, 1) << po->InfoLog();
    BuildProgramVertexLayout(*po);
    const ProgramVertexLayout& l = po->VertexLayout();
    EXPECT_EQ(l.readsPosition, 1);
    ASSERT_EQ(l.position, &l.positionRecord);
    EXPECT_EQ(l.positionRecord.destination, 0u);
    EXPECT_EQ(l.positionRecord.kind, 3u);
    // c alone is a generic value: internal location 0, after the vertex's 16 bytes.
    ASSERT_EQ(l.genericCount, 1u);
    EXPECT_EQ(l.generics[0]->source, 184u);
    EXPECT_EQ(l.generics[0]->destination, 16u);
}

}  // namespace
