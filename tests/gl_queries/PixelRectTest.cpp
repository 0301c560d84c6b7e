// The depth, viewport, list-base and pixel-rectangle commands, and the
// command layers that hand their arguments on.
#include "gl_context/ContextTestSupport.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;

class PixelRectTest : public ContextTest {};

TEST_F(PixelRectTest, DepthCommandsClampAndMarkOnlyOnChange) {
    E::glClearDepth(2.5);
    EXPECT_EQ(Exec().Depth().clearDepth, 1.0);
    E::glClearDepth(-1);
    EXPECT_EQ(Exec().Depth().clearDepth, 0.0);
    Validated();
    E::glClearDepth(-3);
    EXPECT_FALSE(Checking());
    E::glDepthFunc(0x201);  // GL_LESS again
    EXPECT_FALSE(Checking());
    E::glDepthFunc(0x208);
    EXPECT_EQ(Error(), 0x500u);
    E::glDepthRange(0.2, 5.0);
    EXPECT_EQ(Exec().Viewport().depthNear, 0.2f);
    EXPECT_EQ(Exec().Viewport().depthFar, 1.0f);
    EXPECT_TRUE(Checking());
}

TEST_F(PixelRectTest, ViewportRowsThroughGlViewport) {
    struct Row {
        GLint x, y;
        GLsizei w, h;
        std::vector<GLint> read;  // GL_VIEWPORT afterwards
        GLenum error;
    };
    const Row kRows[] = {
        {1, 2, 30, 40, {1, 2, 30, 40}, 0},
        {0, 0, -1, 10, {1, 2, 30, 40}, 0x501},          // refused: the request stays
        {0, 0, 20000, 20000, {0, 0, 16320, 16352}, 0},  // clamped to the largest viewport
        {-20000, 0, 10, 10, {-16319, 0, 10, 10}, 0},
    };
    for (const Row& r : kRows) {
        Validated();
        E::glViewport(r.x, r.y, r.w, r.h);
        EXPECT_EQ(Error(), r.error);
        EXPECT_TRUE(Checking());  // marked on both paths
        GLint ai[4];
        E::glGetIntegerv(0x0BA2, ai);
        EXPECT_EQ(std::vector<GLint>(ai, ai + 4), r.read) << r.x << " " << r.w;
    }
}

TEST_F(PixelRectTest, ListBaseIsStored) {
    E::glListBase(77);
    GLint i;
    E::glGetIntegerv(0x0B32, &i);
    EXPECT_EQ(i, 77);
}

TEST_F(PixelRectTest, RgbDrawPixelsWidensAndRestoresTheUnpackState) {
    // 2 x 2 pixels inside a 3-pixel row, one skipped row and one skipped pixel.
    const GLubyte aucSource[] = {
        0,  0,  0,  0, 0, 0, 0,  0,  0,  // skipped row
        90, 90, 90, 1, 2, 3, 4,  5,  6,  // skip pixel, then two
        90, 90, 90, 7, 8, 9, 10, 11, 12,
    };
    E::glPixelStorei(0x0CF5, 1);  // alignment 1
    E::glPixelStorei(0x0CF2, 3);  // row length
    E::glPixelStorei(0x0CF3, 1);  // skip rows
    E::glPixelStorei(0x0CF4, 1);  // skip pixels
    E::glDrawPixels(2, 2, 0x1907, 0x1401, aucSource);
    // The engine was handed the image widened to four bytes a pixel.
    const GLubyte* pucWide = static_cast<const GLubyte*>(Exec().m_pvScratch);
    ASSERT_NE(pucWide, nullptr);
    EXPECT_EQ(std::vector<GLubyte>(pucWide, pucWide + 16),
              (std::vector<GLubyte>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
    const PixelStoreHalf& u = Exec().PixelStore().unpack;
    EXPECT_EQ((std::vector<MINT32>{u.alignment, u.rowLength, u.skipRows, u.skipPixels}),
              (std::vector<MINT32>{1, 3, 1, 1}));
    // BGR becomes BGRA: the bytes keep their order.
    E::glPixelStorei(0x0CF2, 0);
    E::glPixelStorei(0x0CF3, 0);
    E::glPixelStorei(0x0CF4, 0);
    E::glDrawPixels(1, 1, 0x80E0, 0x1401, aucSource + 12);
    EXPECT_EQ(std::vector<GLubyte>(pucWide, pucWide + 4), (std::vector<GLubyte>{1, 2, 3, 255}));
    EXPECT_EQ(Error(), 0u);
}

TEST_F(PixelRectTest, NegativeSizesAndIncompleteFramebuffers) {
    E::glDrawPixels(-1, 2, 0x1907, 0x1401, nullptr);
    EXPECT_EQ(Error(), 0x501u);
    const GLuint uiPixel = 0;
    E::glBindFramebufferEXT(0x8D40, 4);
    E::glDrawPixels(1, 1, 0x1908, 0x1401, &uiPixel);
    EXPECT_EQ(Error(), 0x506u);
    E::glCopyPixels(0, 0, 1, 1, 0x1800);
    EXPECT_EQ(Error(), 0x506u);
    // glBitmap makes no framebuffer check of its own: it reaches the engine,
    // which moves the raster position.
    const GLfloat fX = Context().m_oAttribSink.CurrentAttributes()->rasterPosition[0];
    const GLubyte aucBits[1] = {0x80};
    E::glBitmap(1, 1, 0, 0, 2, 3, aucBits);
    EXPECT_EQ(Context().m_oAttribSink.CurrentAttributes()->rasterPosition[0], fX + 2);
    Error();
    E::glBindFramebufferEXT(0x8D40, 0);
}

TEST_F(PixelRectTest, FeedbackModeWritesThePixelTokens) {
    GLfloat af[32] = {};
    E::glFeedbackBuffer(32, 0x0600, af);  // GL_2D
    E::glRenderMode(0x1C01);
    E::glWindowPos2i(5, 6);
    const GLubyte aucBits[1] = {0};
    E::glBitmap(1, 1, 0, 0, 0, 0, aucBits);
    E::glCopyPixels(0, 0, 1, 1, 0x1800);
    EXPECT_EQ(E::glRenderMode(0x1C00), 6);
    EXPECT_EQ((std::vector<GLfloat>(af, af + 6)), (std::vector<GLfloat>{0x704, 5, 6, 0x706, 5, 6}));
}

// ---- Command layers -------------------------------------------------------------------

class CommandLayerTest : public ContextTest {};

TEST_F(CommandLayerTest, ClientArraysAreRecordedAndRead) {
    E::glVertexPointer(3, 0x1402, 12, nullptr);
    E::glClientActiveTexture(0x84C2);
    E::glTexCoordPointer(2, 0x1406, 8, nullptr);
    E::glEnableClientState(0x8078);
    GLint ai[4];
    E::glGetIntegerv(0x807A, ai);
    E::glGetIntegerv(0x807B, ai + 1);
    E::glGetIntegerv(0x807C, ai + 2);
    EXPECT_EQ((std::vector<GLint>(ai, ai + 3)), (std::vector<GLint>{3, 0x1402, 12}));
    E::glGetIntegerv(0x8088, ai);
    E::glGetIntegerv(0x8078, ai + 1);
    E::glGetIntegerv(0x84E1, ai + 2);
    EXPECT_EQ((std::vector<GLint>(ai, ai + 3)), (std::vector<GLint>{2, 1, 0x84C2}));
    E::glVertexPointer(5, 0x1406, 0, nullptr);
    EXPECT_EQ(Error(), 0x501u);
    E::glNormalPointer(0x1401, 0, nullptr);
    EXPECT_EQ(Error(), 0x500u);
    E::glLockArraysEXT(2, 5);
    E::glGetIntegerv(0x81A8, ai);
    E::glGetIntegerv(0x81A9, ai + 1);
    EXPECT_EQ((std::vector<GLint>(ai, ai + 2)), (std::vector<GLint>{2, 5}));
    EXPECT_EQ(Error(), 0u);
}

TEST_F(CommandLayerTest, PointersOfFeedbackAndSelection) {
    GLuint auiSelect[4];
    E::glSelectBuffer(4, auiSelect);
    void* pv = nullptr;
    E::glGetPointerv(0x0DF3, &pv);
    EXPECT_EQ(pv, auiSelect);
    E::glGetPointerv(0x1234, &pv);
    EXPECT_EQ(Error(), 0x500u);
}

TEST_F(CommandLayerTest, ObjectBufferQueries) {
    GLint i = 0;
    E::glGetObjectBufferivATI(1, 0x8764, nullptr);
    EXPECT_EQ(Error(), 0x501u);
    E::glGetObjectBufferivATI(1, 0x1234, &i);
    EXPECT_EQ(Error(), 0x500u);
    E::glGetObjectBufferivATI(99, 0x8764, &i);
    EXPECT_EQ(Error(), 0x501u);
    // An array reading from an ARB buffer has no object buffer.
    GLuint uiBuffer;
    E::glGenBuffers(1, &uiBuffer);
    E::glBindBuffer(0x8892, uiBuffer);
    E::glVertexPointer(3, 0x1406, 0, reinterpret_cast<const void*>(32));
    i = 7;
    E::glGetArrayObjectivATI(0x8074, 0x8766, &i);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(Error(), 0u);
    // ARB buffers and object buffers have names of their own: an ARB name
    // is no object buffer.
    i = 7;
    E::glGetObjectBufferivATI(uiBuffer, 0x8765, &i);
    EXPECT_EQ(Error(), 0x501u);
    EXPECT_EQ(i, 7);
    E::glGetArrayObjectivATI(0x1234, 0x8766, &i);
    EXPECT_EQ(Error(), 0x500u);
}

constexpr GLubyte kData[16] = {};

TEST_F(CommandLayerTest, ObjectBuffersAndTheArraysThatReadFromThem) {
    const GLuint uiObject = E::glNewObjectBufferATI(64, nullptr, 0x8761);  // GL_DYNAMIC_ATI
    ASSERT_NE(uiObject, 0u);
    EXPECT_EQ(E::glIsObjectBufferATI(uiObject), 1);
    EXPECT_EQ(E::glIsBuffer(uiObject), 0);  // not an ARB buffer
    GLint i = 0;
    GLfloat f = 0;
    E::glGetObjectBufferivATI(uiObject, 0x8764, &i);
    E::glGetObjectBufferfvATI(uiObject, 0x8765, &f);
    EXPECT_EQ(i, 64);
    EXPECT_EQ(f, static_cast<GLfloat>(0x8761));

    // The array of the client active unit reads from the object buffer.
    E::glClientActiveTexture(0x84C3);
    Validated();
    E::glArrayObjectATI(0x8078, 2, 0x1406, 8, uiObject, 24);
    EXPECT_TRUE(Checking());
    E::glGetArrayObjectivATI(0x8078, 0x8766, &i);
    EXPECT_EQ(static_cast<GLuint>(i), uiObject);
    E::glGetArrayObjectfvATI(0x8078, 0x8767, &f);
    EXPECT_EQ(f, 24.0f);
    E::glGetArrayObjectivATI(0x8078, 0x1234, &i);
    EXPECT_EQ(Error(), 0x500u);
    E::glClientActiveTexture(0x84C0);
    i = 7;
    E::glGetArrayObjectivATI(0x8078, 0x8766, &i);  // unit 0 reads from none
    EXPECT_EQ(i, 0);
    E::glArrayObjectATI(0x8768, 1, 0x1403, 0, uiObject, 4);  // the element array
    E::glGetArrayObjectivATI(0x8768, 0x8767, &i);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(Error(), 0u);

    // Refusals: the usage, the range (in 64 bits), the preserve mode, the buffer and the format.
    struct Refusal {
        const char* what;
        void (*call)(GLuint);
        GLenum error;
    };
    const Refusal kRefusals[] = {
        {"usage", [](GLuint) { EXPECT_EQ(E::glNewObjectBufferATI(4, nullptr, 0x88E4), 0u); }, 0x500},
        {"negative size", [](GLuint) { EXPECT_EQ(E::glNewObjectBufferATI(-1, nullptr, 0x8760), 0u); }, 0x501},
        {"update past the end", [](GLuint o) { E::glUpdateObjectBufferATI(o, 60, 8, kData, 0x8762); }, 0x501},
        {"offset wrapping 32 bits", [](GLuint o) { E::glUpdateObjectBufferATI(o, 0xFFFFFFF8u, 16, kData, 0x8762); },
         0x501},
        {"no data", [](GLuint o) { E::glUpdateObjectBufferATI(o, 0, 8, nullptr, 0x8762); }, 0x501},
        {"preserve mode", [](GLuint o) { E::glUpdateObjectBufferATI(o, 0, 8, kData, 0x1234); }, 0x500},
        {"unknown buffer", [](GLuint) { E::glUpdateObjectBufferATI(999, 0, 8, kData, 0x8763); }, 0x501},
        {"array of an ARB buffer",
         [](GLuint) {
             GLuint b[2];
             E::glGenBuffers(2, b);
             E::glBindBuffer(0x8892, b[1]);
             E::glBindBuffer(0x8892, 0);
             E::glArrayObjectATI(0x8074, 3, 0x1406, 0, b[1], 0);  // no object buffer has that name
         },
         0x501},
        {"array size", [](GLuint o) { E::glArrayObjectATI(0x8074, 5, 0x1406, 0, o, 0); }, 0x501},
        {"array enum", [](GLuint o) { E::glArrayObjectATI(0x1234, 3, 0x1406, 0, o, 0); }, 0x500},
    };
    for (const Refusal& r : kRefusals) {
        r.call(uiObject);
        EXPECT_EQ(Error(), r.error) << r.what;
    }
    E::glUpdateObjectBufferATI(uiObject, 56, 8, kData, 0x8763);  // up to the end
    EXPECT_EQ(Error(), 0u);
    // An ARB buffer of the same name is an object of its own.
    E::glBindBuffer(0x8892, uiObject);
    EXPECT_EQ(Error(), 0u);
    EXPECT_EQ(E::glIsBuffer(uiObject), 1);
    E::glBindBuffer(0x8892, 0);

    // glDeleteBuffers leaves object buffers alone; freed, the name and the arrays answer nothing.
    E::glDeleteBuffers(1, &uiObject);
    EXPECT_EQ(E::glIsBuffer(uiObject), 0);
    EXPECT_EQ(E::glIsObjectBufferATI(uiObject), 1);
    Validated();
    E::glDeleteObjectBufferATI(uiObject);  // glFreeObjectBufferATI
    EXPECT_TRUE(Checking());
    EXPECT_EQ(E::glIsObjectBufferATI(uiObject), 0);
    E::glGetObjectBufferivATI(uiObject, 0x8764, &i);
    EXPECT_EQ(Error(), 0x501u);
    i = 7;
    E::glGetArrayObjectivATI(0x8768, 0x8766, &i);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(CommandLayerTest, InterleavedArraysResetTheDrawEntry) {
    Validated();
    E::glInterleavedArrays(0x2A21, 0, nullptr);
    EXPECT_TRUE(Checking());
    // An offset into a bound ARB buffer is an offset, not an address.
    GLuint uiBuffer;
    E::glGenBuffers(1, &uiBuffer);
    E::glBindBuffer(0x8892, uiBuffer);
    E::glInterleavedArrays(0x2A2C, 0, reinterpret_cast<const void*>(8));
    void* pv = nullptr;
    E::glGetPointerv(0x808E, &pv);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pv), 8u + 36u);  // the vertex after 9 floats
    EXPECT_EQ(Error(), 0u);
}

TEST_F(CommandLayerTest, ListNamesAndRefusals) {
    const GLuint uiFirst = E::glGenLists(3);
    ASSERT_NE(uiFirst, 0u);
    EXPECT_EQ(E::glIsList(uiFirst + 2), 0) << "a generated name is no list until one is defined";
    EXPECT_EQ(E::glGenLists(2), uiFirst + 3);  // the next free run
    E::glDeleteLists(uiFirst + 1, 1);
    EXPECT_EQ(E::glIsList(uiFirst + 1), 0);
    EXPECT_EQ(E::glGenLists(1), uiFirst + 1);  // the freed name is used again
    EXPECT_EQ(Error(), 0u);
    // A range that reaches past the last name stops there.
    E::glDeleteLists(0xFFFFFFF0u, 0x7FFFFFFF);
    EXPECT_EQ(Error(), 0u);
    struct Row {
        const char* text;
        void (*run)();
        GLenum error;
    };
    const Row kRows[] = {
        {"glGenLists(-1)", [] { E::glGenLists(-1); }, 0x501},
        {"glNewList(0)", [] { E::glNewList(0, 0x1300); }, 0x501},
        {"glNewList(1, 0x1234)", [] { E::glNewList(1, 0x1234); }, 0x500},
        {"glCallLists(-1)", [] { E::glCallLists(-1, 0x1401, "a"); }, 0x501},
        {"glCallLists(1, GL_DOUBLE)", [] { E::glCallLists(1, 0x140A, "a"); }, 0x500},
        {"glDeleteLists range -1", [] { E::glDeleteLists(1, -1); }, 0x501},
    };
    for (const Row& r : kRows) {
        r.run();
        EXPECT_EQ(Error(), r.error) << r.text;
    }
    E::glCallLists(2, 0x1409, "abcdefgh");  // GL_4_BYTES: names that hold no list run nothing
    EXPECT_EQ(Error(), 0u);
}

TEST_F(CommandLayerTest, ProgramsListsAndRegions) {
    EXPECT_EQ(E::glGetHandleARB(0x1234), 0u);
    EXPECT_EQ(Error(), 0x500u);
    EXPECT_EQ(E::glGetHandleARB(0x8B40), 0u);
    EXPECT_EQ(Error(), 0u);
    E::glEndFragShaderQEL();
    EXPECT_EQ(Error(), 0x502u);
    EXPECT_EQ(E::glGenFragProcInvariantfvQEL(1), 0u);
    EXPECT_EQ(Error(), 0x502u);
    Validated();
    E::glBindFragShaderQEL(3);
    EXPECT_TRUE(Checking());
    GLint i;
    E::glGetIntegerv(0x8A81, &i);
    EXPECT_EQ(i, 3);
    E::glEndList();
    EXPECT_EQ(Error(), 0x502u);
    E::glGetLightfv(0x4009, 0x1200, nullptr);  // an error pending: glEndList records nothing
    E::glEndList();
    EXPECT_EQ(Error(), 0x500u);
    EXPECT_EQ(E::glBufferRegionEnabled(), 1u);
    const GLuint uiRegion = E::glNewBufferRegion(0x1);
    EXPECT_NE(uiRegion, 0u);
    E::glDeleteBufferRegion(uiRegion);
    EXPECT_EQ(Error(), 0u);
}

}  // namespace
}  // namespace ctxtest
