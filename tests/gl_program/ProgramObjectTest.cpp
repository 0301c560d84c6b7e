// Program objects: the state a new program answers, queries, attachment,
// and the commit of the constant images.
#include <cstring>

#include "ProgramFixture.h"

namespace {

using ProgramObjectTest = ProgramFixture;

TEST_F(ProgramObjectTest, NewProgramAnswers) {
    GLSLProgramObject* po = Program();
    struct Row {
        GLenum pname;
        GLint value;
    };
    // An empty log answers 0 for 0x8B84, not 1: the terminator is counted once there is text, as
    // the next test shows.
    const Row kRows[] = {{0x8B82, 0}, {0x8B83, 1}, {0x8B84, 0}, {0x8B87, 1}, {0x8B8A, 1},
                         {0x8B80, 0}, {0x8B85, 0}, {0x8B86, 0}, {0x8B89, 0}};
    for (const Row& r : kRows) EXPECT_EQ(Param(po, r.pname), r.value) << std::hex << r.pname;
    EXPECT_FALSE(m_oErrors.pending);
    // A refused name leaves the output alone, so Param hands back its -77. The error is taken in
    // each pass, right after the query that raised it.
    for (GLenum e : {0x8B81u, 0x8B88u, 0x8B4Fu}) {
        EXPECT_EQ(Param(po, e), -77);
        EXPECT_EQ(m_oErrors.Take(), glenum::INVALID_ENUM) << std::hex << e;
    }
    EXPECT_EQ(po->Target(), 0x8B40u);
    EXPECT_EQ(po->Type(), 0x8B40u);
}

TEST_F(ProgramObjectTest, InfoLogReadsCutToTheBuffer) {
    GLSLProgramObject* po = Program();
    po->LogMessage(0, "abc");
    // Three characters and the terminator.
    EXPECT_EQ(Param(po, 0x8B84), 4);
    struct Row {
        GLsizei max;
        const char* text;
        GLsizei length;
    };
    // The maximum includes the terminator, the returned length does not: a maximum of 2 leaves
    // room for "a" and reports 1, and a maximum of 1 yields an empty string.
    for (const Row& r : {Row{2, "a", 1}, Row{10, "abc", 3}, Row{1, "", 0}}) {
        // Filled with z so that a missing terminator would show in the string comparison.
        char ach[16] = "zzzzzzzzzzzzzzz";
        GLsizei iLength = -1;
        po->GetInfoLog(r.max, &iLength, ach, &m_oErrors);
        EXPECT_STREQ(ach, r.text);
        EXPECT_EQ(iLength, r.length);
    }
    char ach[4] = "zz";
    GLsizei iLength = 9;
    // With no room even for a terminator the buffer stays untouched, but the length is still
    // written.
    po->GetInfoLog(0, &iLength, ach, &m_oErrors);
    EXPECT_EQ(iLength, 0);
    EXPECT_STREQ(ach, "zz");
    po->GetInfoLog(-1, &iLength, ach, &m_oErrors);
    EXPECT_EQ(m_oErrors.Take(), glenum::INVALID_VALUE);
}

TEST_F(ProgramObjectTest, AttachedShadersVertexListFirst) {
    GLSLProgramObject* po = Program();
    GLSLShaderObject* poFragment = Shader(GLSLShaderObject::kFragmentShader, kWhiteFragment);
    GLSLShaderObject* poVertex1 = Shader(GLSLShaderObject::kVertexShader, kPassVertex);
    GLSLShaderObject* poVertex2 = Shader(GLSLShaderObject::kVertexShader, kPassVertex);
    GLSLShaderObject* poOdd = Shader(0x1234, kWhiteFragment);
    // The fragment shader is attached first on purpose: the names must come back by stage and not
    // in order of attachment.
    po->AttachShader(poFragment);
    po->AttachShader(poVertex1);
    po->AttachShader(poVertex2);
    EXPECT_EQ(Param(po, 0x8B85), 3);
    GLuint auiNames[4] = {};
    GLsizei iCount = -1;
    // Two places are taken up by the two vertex shaders, so the fragment shader is cut off and the
    // count reports the names written, not the three attached.
    po->GetAttachedShaders(2, &iCount, auiNames);
    EXPECT_EQ(iCount, 2);
    EXPECT_EQ(auiNames[0], poVertex1->Name());
    EXPECT_EQ(auiNames[1], poVertex2->Name());
    po->GetAttachedShaders(4, &iCount, auiNames);
    EXPECT_EQ(iCount, 3);
    EXPECT_EQ(auiNames[2], poFragment->Name());
    // Any type but the vertex type goes to the fragment list.
    po->AttachShader(poOdd);
    EXPECT_TRUE(po->IsAttached(poOdd));
    EXPECT_EQ(po->FragmentShaders().Size(), 2u);
    EXPECT_EQ(poOdd->Attachments(), 1u);
    po->DetachShader(poOdd, &*m_oTables);
    EXPECT_FALSE(po->IsAttached(poOdd));
    EXPECT_EQ(poOdd->Attachments(), 0u);
    // A negative maximum writes no name.
    auiNames[0] = 77;
    // The count comes back as the negative maximum itself, so a caller can't use it as a number of
    // names without checking its sign.
    po->GetAttachedShaders(-2, &iCount, auiNames);
    EXPECT_EQ(iCount, -2);
    EXPECT_EQ(auiNames[0], 77u);
}

TEST_F(ProgramObjectTest, DetachAllReleasesPendingDeletions) {
    GLSLProgramObject* po = Program();
    GLSLShaderObject* poVertex = Shader(GLSLShaderObject::kVertexShader, kPassVertex);
    // The name is kept up front because the shader object must not be used once the detach below
    // has completed its deletion.
    const MUINT32 uiName = poVertex->Name();
    po->AttachShader(poVertex);
    // Deleting an attached shader leaves it registered under its name. Dropping its last
    // attachment finishes the deletion, after which the lookup gives null.
    poVertex->Delete(&*m_oTables);
    EXPECT_EQ(m_oTables->Find(kGlslObjectKind, uiName), poVertex);
    po->DetachAllShaders(&*m_oTables);
    EXPECT_EQ(m_oTables->Find(kGlslObjectKind, uiName), nullptr);
    EXPECT_EQ(Param(po, 0x8B85), 0);
}

TEST_F(ProgramObjectTest, CommitQueuesWholeImages) {
    GLSLProgramObject* po = Program();
    // A program that was not linked has no constants to queue, so a commit leaves both lists
    // empty.
    po->CommitConstants(&*m_oPool);
    EXPECT_TRUE(po->VertexUpdates().IsEmpty());
    EXPECT_TRUE(po->FragmentUpdates().IsEmpty());
    po = Linked("uniform vec4 a; uniform vec4 b; void main() { gl_Position = gl_Vertex * a + b; }",
                "uniform vec4 c; void main() { gl_FragColor = c; }");
    ASSERT_EQ(po->m_ucLinkStatus, 1) << po->InfoLog();
    const GLfloat af[4] = {1, 2, 3, 4};
    // Just b is set, yet the commit queues one record that starts at register 0 and spans the
    // whole vertex image, a included.
    po->SetUniformFloats(&*m_oPool, po->GetUniform(po->GetUniformLocation("b")), 1, 4, af);
    po->CommitConstants(&*m_oPool);
    ASSERT_EQ(po->VertexUpdates().Size(), 1u);
    const ConstantUpdateRecord& o = po->VertexUpdates()[0];
    EXPECT_EQ(o.firstRegister, 0u);
    EXPECT_EQ(o.registerCount, static_cast<MUINT32>(po->m_iVertexRegisterCount));
    // A register is four floats of 4 bytes, hence 16 bytes each.
    EXPECT_EQ(std::memcmp(o.values, po->VertexImage(), o.registerCount * 16), 0);
    // The fragment image is queued as well, although c was not set.
    ASSERT_EQ(po->FragmentUpdates().Size(), 1u);
}

TEST_F(ProgramObjectTest, ConstantPoolTakes700ThenOneFromTwoBlocks) {
    // Counts are in registers of four floats, so 700 take 2800 floats. The first block has no room
    // left for one more, and the second request opens block 1.
    float* pfA = m_oPool->AllocConstants(700);
    float* pfB = m_oPool->AllocConstants(1);
    ASSERT_NE(pfA, nullptr);
    ASSERT_NE(pfB, nullptr);
    EXPECT_EQ(m_oPool->BlockCount(), 2u);
    EXPECT_EQ(m_oPool->CurrentBlock(), 1u);
    EXPECT_FALSE(pfB >= pfA && pfB < pfA + 700 * 4);
    // Rewound, the blocks are reused.
    m_oPool->Rewind();
    // The same requests in the same order give the same addresses again, so pointers obtained
    // before a Rewind alias the new allocations and must not be kept.
    EXPECT_EQ(m_oPool->AllocConstants(700), pfA);
    EXPECT_EQ(m_oPool->AllocConstants(1), pfB);
    EXPECT_EQ(m_oPool->BlockCount(), 2u);
}

}  // namespace
