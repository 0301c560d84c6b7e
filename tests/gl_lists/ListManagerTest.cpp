// The list commands: glNewList and glEndList with their errors, glCallList
// and glCallLists of every element type with the list base, the nesting
// limit, names that are no lists, deletion and redefinition.
#include <cmath>
#include <limits>

#include "CompileSupport.h"

namespace listtest {
namespace {

constexpr GLenum kCompile = 0x1300, kCompileAndExecute = 0x1301;

class ListManagerTest : public CompileTest {
protected:
    // List uiName holds glLoadName(uiName): running it shows which ran.
    void MarkerList(GLuint uiName) {
        GLEntry::glNewList(uiName, kCompile);
        GLEntry::glLoadName(uiName);
        GLEntry::glEndList();
    }
    // The names of the lists a call ran, in order.
    std::vector<GLuint> Ran(const std::function<void()>& call) {
        RecordExecution();
        recorder.calls.clear();
        call();
        StopRecording();
        std::vector<GLuint> v;
        for (const RecordedCall& c : recorder.calls)
            if (c.index == glslot::glLoadName) v.push_back(static_cast<GLuint>(c.args[0]));
        return v;
    }
};

TEST_F(ListManagerTest, NewListErrorsLeaveTheThreadAsItWas) {
    GLEntry::glNewList(0, kCompile);
    EXPECT_EQ(Error(), 0x501u);
    EXPECT_EQ(Record()->commands, Home());
    GLEntry::glNewList(1, 0x1302);
    EXPECT_EQ(Error(), 0x500u);
    EXPECT_FALSE(Compiler().Compiling());
    GLEntry::glEndList();
    EXPECT_EQ(Error(), 0x502u);

    GLEntry::glNewList(1, kCompile);
    GLEntry::glNewList(2, kCompile);
    EXPECT_EQ(Error(), 0x502u) << "glGetError runs at once inside a list";
    GLint aiState[2];
    GLEntry::glGetIntegerv(0x0B33, aiState);      // GL_LIST_INDEX
    GLEntry::glGetIntegerv(0x0B30, aiState + 1);  // GL_LIST_MODE
    EXPECT_EQ(aiState[0], 1);
    EXPECT_EQ(aiState[1], GLint(kCompile));
    GLEntry::glLoadName(4);
    GLEntry::glEndList();
    EXPECT_EQ(Headers(Named(1)).size(), 1u) << "the open list went on recording";
    EXPECT_EQ(Named(2), nullptr);
    GLint iNesting = 0;
    GLEntry::glGetIntegerv(0x0B31, &iNesting);
    EXPECT_EQ(iNesting, 65);
}

TEST_F(ListManagerTest, CallListsReadsEveryElementType) {
    for (GLuint n : {1u, 2u, 3u, 10u, 11u, 258u, 32768u, 0x030201u, 0x04030201u, 0xFFFFFFFEu}) MarkerList(n);
    const GLbyte ab[] = {1, -2, 2};
    const GLubyte aub[] = {0, 1, 2};
    const GLshort as[] = {258, -1};
    const GLushort aus[] = {258, 0xFFFE};
    const GLint ai[] = {3, -2};
    const GLuint aui[] = {0x04030201u, 10};
    const GLubyte a2[] = {0x01, 0x02, 0x80, 0x00, 0x00, 0x00};
    const GLubyte a3[] = {0x03, 0x02, 0x01};
    const GLubyte a4[] = {0x04, 0x03, 0x02, 0x01};
    const GLfloat af[] = {2.9f, -0.5f, 11.99f};
    struct Row {
        const char* text;
        GLsizei n;
        GLenum type;
        const void* lists;
        std::vector<GLuint> ran;
    };
    const Row rows[] = {
        {"GL_BYTE sign-extended", 3, 0x1400, ab, {1, 0xFFFFFFFEu, 2}},
        {"GL_UNSIGNED_BYTE, name 0 skipped", 3, 0x1401, aub, {1, 2}},
        {"GL_SHORT", 2, 0x1402, as, {258}},  // -1 is 0xFFFFFFFF: no list
        {"GL_UNSIGNED_SHORT", 2, 0x1403, aus, {258}},
        {"GL_INT", 2, 0x1404, ai, {3, 0xFFFFFFFEu}},
        {"GL_UNSIGNED_INT", 2, 0x1405, aui, {0x04030201u, 10}},
        {"GL_FLOAT truncated toward zero", 3, 0x1406, af, {2, 11}},
        {"GL_2_BYTES 258, 32768, 0", 3, 0x1407, a2, {258, 32768}},
        {"GL_3_BYTES", 1, 0x1408, a3, {0x030201u}},
        {"GL_4_BYTES", 1, 0x1409, a4, {0x04030201u}},
        {"n 0", 0, 0x1401, aub, {}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Ran([&] { Compiler().CallLists(r.n, r.type, r.lists); }), r.ran) << r.text;
        EXPECT_EQ(Error(), 0u) << r.text;
    }
    // The base is added to every element, wrapping at 32 bits; glCallList ignores it.
    GLEntry::glListBase(10);
    EXPECT_EQ(Ran([&] { Compiler().CallLists(2, 0x1401, aub); }), (std::vector<GLuint>{10, 11}));
    EXPECT_EQ(Ran([&] { Compiler().CallList(1); }), std::vector<GLuint>{1});
    GLEntry::glListBase(0xFFFFFFFFu);
    EXPECT_EQ(Ran([&] { Compiler().CallLists(3, 0x1401, aub); }), (std::vector<GLuint>{1}))
        << "0 + base names no list, 1 + base wraps to 0 (skipped), 2 + base to 1";
    GLEntry::glListBase(0);
}

TEST_F(ListManagerTest, FloatNamesSaturate) {
    MarkerList(5);
    const GLfloat af[] = {std::numeric_limits<GLfloat>::quiet_NaN(), 1e30f, -1e30f, 5.0f,
                          std::numeric_limits<GLfloat>::infinity()};
    // NaN and -1e30 give name 0; 1e30 and infinity saturate to 0x7FFF...FFFF,
    // whose low 32 bits name no list.
    EXPECT_EQ(Ran([&] { Compiler().CallLists(5, 0x1406, af); }), std::vector<GLuint>{5});
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ListManagerTest, BadCallListsRunNothing) {
    MarkerList(1);
    const GLubyte aub[] = {1};
    EXPECT_TRUE(Ran([&] { Compiler().CallLists(-1, 0x1401, aub); }).empty());
    EXPECT_EQ(Error(), 0x501u);
    EXPECT_TRUE(Ran([&] { Compiler().CallLists(1, 0x140A, aub); }).empty());
    EXPECT_EQ(Error(), 0x500u);
    EXPECT_TRUE(Ran([&] { Compiler().CallLists(1, 0x1401, nullptr); }).empty());
    EXPECT_TRUE(Ran([&] { Compiler().CallList(99); }).empty());
    EXPECT_EQ(Error(), 0u);
}

// A list that moves and calls itself runs 65 times.
TEST_F(ListManagerTest, NestingStopsAt65WithoutAnError) {
    GLEntry::glNewList(1, kCompile);
    GLEntry::glTranslatef(1, 0, 0);
    GLEntry::glCallList(1);
    GLEntry::glEndList();
    GLEntry::glMatrixMode(0x1700);
    GLEntry::glLoadIdentity();
    GLEntry::glCallList(1);
    GLfloat af[16];
    GLEntry::glGetFloatv(0x0BA6, af);
    EXPECT_EQ(af[12], 65.0f);
    EXPECT_EQ(Error(), 0u);
    EXPECT_EQ(Compiler().CallDepth(), 0u);
}

TEST_F(ListManagerTest, NamesAreListsOnlyOnceDefined) {
    EXPECT_EQ(GLEntry::glGenLists(0), 0u);
    EXPECT_EQ(GLEntry::glGenLists(-1), 0u);
    EXPECT_EQ(Error(), 0x501u);
    const GLuint uiFirst = GLEntry::glGenLists(3);
    ASSERT_NE(uiFirst, 0u);
    EXPECT_EQ(GLEntry::glIsList(uiFirst), 0);
    EXPECT_EQ(GLEntry::glIsList(0), 0);
    // Looking names up makes no entry for them.
    GLEntry::glCallList(uiFirst + 1);
    EXPECT_EQ(GLEntry::glIsList(uiFirst + 1), 0);
    EXPECT_EQ(GLEntry::glIsList(777), 0);
    MarkerList(uiFirst);
    EXPECT_EQ(GLEntry::glIsList(uiFirst), 1);
    // A defined name is never handed out again.
    MarkerList(500);
    const GLuint uiMore = GLEntry::glGenLists(600);
    EXPECT_GT(uiMore, 500u);

    MarkerList(1);
    MarkerList(2);
    GLEntry::glDeleteLists(0, 1);
    EXPECT_EQ(GLEntry::glIsList(1), 1) << "name 0 only: nothing";
    GLEntry::glDeleteLists(0, 3);
    EXPECT_EQ(GLEntry::glIsList(1), 0);
    EXPECT_EQ(GLEntry::glIsList(2), 0);
    GLEntry::glDeleteLists(1, -1);
    EXPECT_EQ(Error(), 0x501u);
    EXPECT_EQ(GLEntry::glIsList(500), 1);
}

TEST_F(ListManagerTest, RedefinitionUnderCompileAndExecuteRunsTheOldList) {
    GLEntry::glNewList(5, kCompile);
    GLEntry::glTranslatef(1, 0, 0);
    GLEntry::glEndList();
    GLEntry::glMatrixMode(0x1700);
    GLEntry::glLoadIdentity();
    GLEntry::glNewList(5, kCompileAndExecute);
    GLEntry::glCallList(5);  // the old list runs now and a call node is kept
    GLEntry::glTranslatef(0, 2, 0);
    GLEntry::glEndList();
    GLfloat af[16];
    GLEntry::glGetFloatv(0x0BA6, af);
    EXPECT_EQ(af[12], 1.0f);
    EXPECT_EQ(af[13], 2.0f);
    EXPECT_EQ(Headers(Named(5)),
              (std::vector<MUINT32>{listnode::HeaderOf(DlOpCallList), listnode::HeaderOf(DlOpTranslatef)}));
    // The new list calls itself now: 65 nested runs of its translation.
    GLEntry::glLoadIdentity();
    GLEntry::glCallList(5);
    GLEntry::glGetFloatv(0x0BA6, af);
    EXPECT_EQ(af[13], 130.0f);
}

struct NotedAttachment : DisplayListAttachment {
    void ListReleased(void*) override { ++told; }
    int told = 0;
};

// The old list goes at glEndList, once the new one is complete; deleting
// the name tells the new list's objects.
TEST_F(ListManagerTest, ARedefinedListGoesAtEndList) {
    MarkerList(5);
    NotedAttachment oOld, oNew;
    ASSERT_TRUE(Named(5)->AttachObject(&oOld));
    GLEntry::glNewList(5, kCompile);
    GLEntry::glLoadName(6);
    EXPECT_EQ(oOld.told, 0);
    EXPECT_EQ(GLEntry::glIsList(5), 1);
    GLEntry::glEndList();
    EXPECT_EQ(oOld.told, 1);
    ASSERT_TRUE(Named(5)->AttachObject(&oNew));
    EXPECT_EQ(Ran([&] { Compiler().CallList(5); }), std::vector<GLuint>{6});
    GLEntry::glDeleteLists(5, 1);
    EXPECT_EQ(oNew.told, 1);
    EXPECT_EQ(oOld.told, 1);
}

TEST_F(ListManagerTest, ErrorsAriseWhenTheListRuns) {
    GLEntry::glNewList(1, kCompile);
    GLEntry::glEnable(0x1234);
    GLEntry::glEndList();
    EXPECT_EQ(Error(), 0u);
    GLEntry::glCallList(1);
    EXPECT_EQ(Error(), 0x500u);
    GLEntry::glCallList(1);
    EXPECT_EQ(Error(), 0x500u);
}

// A negative count or size copies nothing at compile and records no error
// there; the called list raises the direct call's GL_INVALID_VALUE.
TEST_F(ListManagerTest, NegativeCountsFailWhenTheListRuns) {
    static const GLfloat af[4] = {1, 2, 3, 4};
    static const GLuint aui[2] = {1, 2};
    static const GLenum ae[2] = {0x0405, 0x0404};
    struct Row {
        const char* text;
        std::function<void()> call;
    };
    const Row rows[] = {
        {"glPixelMapfv mapsize -1", [] { GLEntry::glPixelMapfv(0x0C70, -1, af); }},
        {"glPrioritizeTextures n -1", [] { GLEntry::glPrioritizeTextures(-1, aui, af); }},
        {"glDrawBuffers n -1", [] { GLEntry::glDrawBuffers(-1, ae); }},
        {"glCallLists n -1", [] { GLEntry::glCallLists(-1, 0x1405, aui); }},
        {"glTexImage2D width -1", [] { GLEntry::glTexImage2D(0x0DE1, 0, 0x1908, -1, 1, 0, 0x1908, 0x1401, af); }},
    };
    for (const Row& r : rows) {
        GLEntry::glNewList(1, kCompile);
        r.call();
        GLEntry::glEndList();
        EXPECT_EQ(Error(), 0u) << r.text;
        EXPECT_EQ(Headers(Named(1)).size(), 1u) << r.text;
        GLEntry::glCallList(1);
        EXPECT_EQ(Error(), 0x501u) << r.text;
    }
}

}  // namespace
}  // namespace listtest
