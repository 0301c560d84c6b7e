// Display lists drawn from stored geometry on the simulated board, with
// either requester: a tracked list is rebuilt into batches at its first
// glCallList; later calls draw each batch from its list buffer with the
// vertex declaration of its stored format (the attributes the state requires
// but the batch lacks from a constant stream of the current values), and
// leave the current attributes of the batch's last vertex. The link device
// reads every such draw back through the list buffer, the vertex shader
// current in the render context and the constant stream in the DMA memory.
#include <gtest/gtest.h>

#include <vector>

#include "Common/ICD/GL/Lists/DisplayList.h"
#include "gl_vertex/VertexRoadRig.h"
#include "tests/RationedAllocator.h"

namespace {

using rsroad::Mode;
using namespace vertexroad;

constexpr GLenum kCompile = 0x1300, kColorSum = 0x8458, kCurrentColor = 0x0B00;

class StoredListRoad : public VertexRoad {
protected:
    void TearDown() override {
        g_oDisplayListOptions = saved;
        VertexRoad::TearDown();
    }
    // Lists tracked, their batches kept in video memory.
    void Track() {
        saved = g_oDisplayListOptions;
        g_oDisplayListOptions.optionByte = 0;
    }
    // A strip, a line loop and a polygon, each vertex with its colour.
    void Commands() {
        for (GLenum mode : {TRIANGLE_STRIP, LINE_LOOP, POLYGON}) {
            GLEntry::glBegin(mode);
            for (MUINT32 i = 0; i < 5; ++i) {
                GLEntry::glColor4f(GLfloat(i) * 0.25f, GLfloat(mode) * 0.1f, 1.0f - GLfloat(i) * 0.125f, 1.0f);
                GLEntry::glVertex3f(GLfloat(i + mode), GLfloat(i % 2), 0.5f);
            }
            GLEntry::glEnd();
        }
    }
    std::vector<Prim> Take() {
        GLEntry::glFinish();
        std::vector<Prim> p = device->prims;
        device->prims.clear();
        device->vertices.clear();
        std::sort(p.begin(), p.end());
        return p;
    }
    DisplayListOptions saved = g_oDisplayListOptions;
};

// The first call rebuilds the list (replayed), the later ones draw it from
// its list buffer: the same primitives as the immediate commands (loops,
// strips and polygons keep their kind), and the current colour that of the
// last vertex, as a replay leaves it.
TEST_P(StoredListRoad, CallsAfterTheFirstDrawTheListBufferLikeTheCommands) {
    Track();
    Start();
    if (HasFatalFailure()) return;
    Commands();
    const std::vector<Prim> immediate = Take();
    GLfloat afAfterImmediate[4];
    GLEntry::glGetFloatv(kCurrentColor, afAfterImmediate);
    GLEntry::glNewList(1, kCompile);
    Commands();
    GLEntry::glEndList();
    GLEntry::glCallList(1);
    EXPECT_TRUE(Take() == immediate) << "the rebuilding call";
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        GLEntry::glColor4f(0, 0, 0, 0);
        const size_t draws = device->listDraws.size();
        GLEntry::glCallList(1);
        EXPECT_GT(device->listDraws.size(), draws) << "drawn from the list buffer";
        EXPECT_TRUE(Take() == immediate) << "the stored geometry";
        GLfloat af[4];
        GLEntry::glGetFloatv(kCurrentColor, af);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(af[c], afAfterImmediate[c]);
    }
    EXPECT_EQ(device->fetchFailures, 0u);
    EXPECT_EQ(GLEntry::glGetError(), 0u);
    EXPECT_FALSE(board->DeviceError());
}

// A list stored with position and colour only, drawn while GL_COLOR_SUM is
// on, gets its secondary colour from the constant stream (the current
// one); after glEdgeFlag(GL_FALSE) the edge flag comes from it too.
TEST_P(StoredListRoad, TheConstantStreamSuppliesWhatTheStateRequires) {
    Track();
    Start();
    if (HasFatalFailure()) return;
    GLEntry::glNewList(2, kCompile);
    Commands();
    GLEntry::glEndList();
    GLEntry::glCallList(2);
    Take();
    GLEntry::glEnable(kColorSum);
    GLEntry::glSecondaryColor3f(0.25f, 0.5f, 0.75f);
    GLEntry::glEdgeFlag(0);
    GLEntry::glCallList(2);
    GLEntry::glFinish();
    ASSERT_FALSE(device->listDraws.empty());
    EXPECT_NE(device->listDraws.back().handle, 0u) << "a constant stream";
    ASSERT_FALSE(device->vertices.empty());
    for (const Attributes& a : device->vertices) {
        EXPECT_EQ(a[kWriterSecondaryColor][0], 0.25f);
        EXPECT_EQ(a[kWriterSecondaryColor][2], 0.75f);
        EXPECT_EQ(a[kWriterEdgeFlag][0], 1.0f) << "GL_FALSE";
    }
    Take();
    GLEntry::glDisable(kColorSum);
    EXPECT_FALSE(board->DeviceError());
}

// The fault left open: a constant block that cannot be allocated skips the
// draw from the list buffer; the batch is replayed, nothing is lost.
TEST_P(StoredListRoad, WithoutTheConstantBlockTheBatchIsReplayed) {
    Track();
    Start();
    if (HasFatalFailure()) return;
    Commands();
    const std::vector<Prim> immediate = Take();
    GLEntry::glNewList(3, kCompile);
    Commands();
    GLEntry::glEndList();
    GLEntry::glCallList(3);  // rebuilt
    GLEntry::glCallList(3);  // its buffer made and drawn
    Take();
    ASSERT_FALSE(device->listDraws.empty());
    GLEntry::glEnable(kColorSum);  // a constant stream is needed
    IAllocator* real = g_poAllocator;
    testalloc::RationedAllocator refusing(real, 0);
    const size_t draws = device->listDraws.size();
    g_poAllocator = &refusing;
    GLEntry::glCallList(3);
    g_poAllocator = real;
    EXPECT_EQ(device->listDraws.size(), draws) << "not drawn from the list buffer";
    EXPECT_TRUE(Take() == immediate) << "replayed";
    GLEntry::glDisable(kColorSum);
    GLEntry::glCallList(3);
    EXPECT_GT(device->listDraws.size(), draws) << "the next call draws from it again";
    Take();
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, StoredListRoad, ::testing::Values(Mode::Direct, Mode::Kernel),
                         rsroad::ModeName);

}  // namespace
