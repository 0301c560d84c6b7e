// Immediate mode of a GLSL program on the simulated board, with either
// requester: with the program current the generic vertex path builds each
// vertex in the layout of the program's inputs in a vertex buffer whose
// lists the GL link draws from the vertex DMA buffer. The device double
// reads every listed vertex back from the DMA memory as it is handed over,
// so the tests compare the attributes the program's inputs would receive
// with the values the GL calls gave.
#include "gl_vertex/GenericRoadRig.h"

namespace {

using namespace genericroad;

// The 24 vertex entries convert their position: s and i to the nearest
// float, f bit for bit, d rounded to the nearest float; missing z is 0 and
// missing w is 1.
struct PositionRow {
    const char* name;
    void (*draw)();
    Quad expected;
};
const GLshort kS[4] = {-1, 2, -3, 32767};
const GLint kI[4] = {16777217, -2, 3, -4};
const GLfloat kF[4] = {0.1f, -0.0f, 1e-30f, 7.5f};
const GLdouble kD[4] = {0.1, 1.0 / 3.0, -1e-50, 2.5};
const PositionRow kPositionRows[] = {
    {"Vertex2s", [] { E::glVertex2s(-1, 2); }, {-1, 2, 0, 1}},
    {"Vertex2iv", [] { E::glVertex2iv(kI); }, {16777216.0f, -2, 0, 1}},
    {"Vertex2fv", [] { E::glVertex2fv(kF); }, {0.1f, -0.0f, 0, 1}},
    {"Vertex2d", [] { E::glVertex2d(0.1, 1.0 / 3.0); }, {0.1f, 1.0f / 3.0f, 0, 1}},
    {"Vertex3sv", [] { E::glVertex3sv(kS); }, {-1, 2, -3, 1}},
    {"Vertex3i", [] { E::glVertex3i(16777217, -2, 3); }, {16777216.0f, -2, 3, 1}},
    {"Vertex3f", [] { E::glVertex3f(0.1f, -0.0f, 1e-30f); }, {0.1f, -0.0f, 1e-30f, 1}},
    {"Vertex3dv", [] { E::glVertex3dv(kD); }, {0.1f, 1.0f / 3.0f, -0.0f, 1}},
    {"Vertex4s", [] { E::glVertex4s(-1, 2, -3, 32767); }, {-1, 2, -3, 32767}},
    {"Vertex4iv", [] { E::glVertex4iv(kI); }, {16777216.0f, -2, 3, -4}},
    {"Vertex4fv", [] { E::glVertex4fv(kF); }, {0.1f, -0.0f, 1e-30f, 7.5f}},
    {"Vertex4d", [] { E::glVertex4d(0.1, 1.0 / 3.0, -1e-50, 2.5); }, {0.1f, 1.0f / 3.0f, -0.0f, 2.5f}},
};

TEST_P(GenericRoad, EveryVertexEntryWritesItsPositionIntoTheProgramsVertex) {
    Start(kPositionOnly);
    if (HasFatalFailure()) return;
    ASSERT_EQ(program->m_uiVertexStride, 16u) << "the position alone";
    E::glBegin(kPoints);
    for (const PositionRow& r : kPositionRows) r.draw();
    E::glEnd();
    E::glFinish();
    ASSERT_EQ(device->vertices.size(), std::size(kPositionRows));
    EXPECT_EQ(device->stride, 16u);
    for (size_t i = 0; i < std::size(kPositionRows); ++i) {
        SCOPED_TRACE(kPositionRows[i].name);
        const std::vector<GLfloat> got = Floats(device->vertices[i], 0, 4);
        for (MUINT32 k = 0; k < 4; ++k)
            EXPECT_EQ(gltest::Bits(got[k]), gltest::Bits(kPositionRows[i].expected[k])) << "component " << k;
    }
    EXPECT_EQ(device->codes, (std::vector<MUINT32>{0})) << "one point list";
    EXPECT_EQ(board->SubmitAndReadRanges().size(), 1u) << "one range draw in the command buffer";
    EXPECT_FALSE(board->DeviceError());
}

// The program's inputs reach the board with their vertices: the position,
// the current colour as four floats and the generic pair from its slot's
// current value, at the offsets the link gave them.
TEST_P(GenericRoad, AProgramsAttributesReachTheBoardWithTheirVertices) {
    Start(kPositionColourGeneric);
    if (HasFatalFailure()) return;
    const VertexInputElement& p = Input(0);
    const VertexInputElement& c = Input(10);
    const VertexInputElement& a = Input(15);
    EXPECT_EQ(program->m_uiVertexStride, 40u);
    const Quad colours[3] = {{1, 0, 0, 1}, {0, 1, 0, 0.5f}, {0, 0, 1, 0.25f}};
    E::glBegin(kTriangles);
    for (MUINT32 i = 0; i < 3; ++i) {
        E::glColor4fv(colours[i].data());
        E::glVertexAttrib2f(4, GLfloat(i) + 0.5f, -GLfloat(i));
        E::glVertex3f(GLfloat(i), GLfloat(2 * i), 0.5f);
    }
    E::glEnd();
    E::glFinish();
    ASSERT_EQ(device->vertices.size(), 3u);
    EXPECT_EQ(device->stride, 40u);
    for (MUINT32 i = 0; i < 3; ++i) {
        const std::vector<MUINT8>& v = device->vertices[i];
        EXPECT_EQ(Floats(v, p.offset, 4), (std::vector<GLfloat>{GLfloat(i), GLfloat(2 * i), 0.5f, 1}));
        EXPECT_EQ(Floats(v, c.offset, 4), std::vector<GLfloat>(colours[i].begin(), colours[i].end()));
        EXPECT_EQ(Floats(v, a.offset, 2), (std::vector<GLfloat>{GLfloat(i) + 0.5f, -GLfloat(i)}));
    }
    EXPECT_EQ(device->codes, (std::vector<MUINT32>{4}));
    EXPECT_EQ(board->SubmitAndReadRanges().size(), 1u);
    EXPECT_FALSE(board->DeviceError());
}

// An evaluator vertex: the position from the vertex map, the colour from
// the colour map, the generic pair from its current value; without a vertex
// map nothing is reserved.
TEST_P(GenericRoad, EvaluatorVerticesFillTheProgramsInputsFromTheMaps) {
    Start(kPositionColourGeneric);
    if (HasFatalFailure()) return;
    const VertexInputElement& p = Input(0);
    const VertexInputElement& c = Input(10);
    const VertexInputElement& a = Input(15);
    const GLfloat afLine[6] = {0, 0, 0, 4, 8, 2};
    const GLfloat afColours[8] = {1, 0, 0, 1, 0, 1, 0, 0};
    E::glVertexAttrib2f(4, 6.0f, 7.0f);
    E::glBegin(kPoints);
    E::glEvalCoord1f(0.5f);  // no vertex map: nothing
    E::glEnd();
    E::glMap1f(0x0D97, 0, 1, 3, 2, afLine);     // GL_MAP1_VERTEX_3
    E::glMap1f(0x0D90, 0, 1, 4, 2, afColours);  // GL_MAP1_COLOR_4
    E::glEnable(0x0D97);
    E::glEnable(0x0D90);
    E::glBegin(kPoints);
    E::glEvalCoord1f(0.25f);
    E::glEvalCoord1f(1.0f);
    E::glEnd();
    E::glFinish();
    ASSERT_EQ(device->vertices.size(), 2u);
    EXPECT_EQ(Floats(device->vertices[0], p.offset, 4), (std::vector<GLfloat>{1, 2, 0.5f, 1}));
    EXPECT_EQ(Floats(device->vertices[0], c.offset, 4), (std::vector<GLfloat>{0.75f, 0.25f, 0, 0.75f}));
    EXPECT_EQ(Floats(device->vertices[1], p.offset, 4), (std::vector<GLfloat>{4, 8, 2, 1}));
    EXPECT_EQ(Floats(device->vertices[1], a.offset, 2), (std::vector<GLfloat>{6, 7}));
    EXPECT_FALSE(board->DeviceError());
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, GenericRoad, ::testing::Values(Mode::Direct, Mode::Kernel), rsroad::ModeName);

}  // namespace
