// Array draws end to end on the simulated board, with either requester:
// glDrawArrays, glDrawElements and their sisters through the GL entry points
// reach the hardware vertex path, which copies the vertices the arrays hold
// (client memory or buffer objects) into its vertex buffer. The link's device
// decodes every list against the DMA memory, so the tests compare what the
// hardware would draw with GL 2.0's primitives of the same vertices, and the
// attributes with GL 2.0's conversion of the array data.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "gl_vertex/VertexRoadRig.h"

namespace {

using rsroad::Mode;
using namespace vertexroad;

constexpr GLenum kVertexArray = 0x8074, kColorArray = 0x8076;
constexpr GLenum kByte = 0x1400, kUByte = 0x1401, kShort = 0x1402, kUShort = 0x1403, kUInt = 0x1405, kFloat = 0x1406,
                 kDouble = 0x140A;
constexpr GLenum kArrayBuffer = 0x8892, kElementBuffer = 0x8893, kStaticDraw = 0x88E4;
constexpr GLenum kInvalidEnum = 0x500, kInvalidValue = 0x501, kInvalidOperation = 0x502;

class ArrayRoad : public VertexRoad {
protected:
    // Three floats per vertex, distinct per vertex.
    static std::vector<GLfloat> Points(MUINT32 n) {
        std::vector<GLfloat> v;
        for (MUINT32 i = 0; i < n; ++i) {
            v.push_back(GLfloat(i));
            v.push_back(GLfloat(i % 7) * 0.5f);
            v.push_back(0.25f);
        }
        return v;
    }
    static Position At(const std::vector<GLfloat>& v, MUINT32 i) {
        return {v[3 * i], v[3 * i + 1], v[3 * i + 2], 1.0f};
    }
    // GL's primitives of the vertices the indices name.
    void Expect(GLenum mode, const std::vector<GLfloat>& v, const std::vector<MUINT32>& indices) {
        std::vector<Position> p;
        for (MUINT32 i : indices) p.push_back(At(v, i));
        Decompose(GlShape(mode), p, &expected);
    }
    static std::vector<MUINT32> Range(MUINT32 first, MUINT32 count) {
        std::vector<MUINT32> r(count);
        std::iota(r.begin(), r.end(), first);
        return r;
    }
    void UsePositions(const std::vector<GLfloat>& v) {
        GLEntry::glVertexPointer(3, kFloat, 0, v.data());
        GLEntry::glEnableClientState(kVertexArray);
    }
    void Settle() {
        GLEntry::glFinish();
        ExpectDrawn();
        EXPECT_EQ(GLEntry::glGetError(), 0u);
        device->prims.clear();
        expected.clear();
    }
    GLuint Buffer(GLenum target, const void* data, size_t bytes) {
        GLuint name = 0;
        GLEntry::glGenBuffers(1, &name);
        GLEntry::glBindBuffer(target, name);
        GLEntry::glBufferData(target, static_cast<GLsizeiptr>(bytes), data, kStaticDraw);
        return name;
    }
};

// Each mode, with counts that leave incomplete primitives behind and a first
// vertex past 0: GL draws whole primitives only, a loop closes on its first.
struct RangeRow {
    GLenum mode;
    MUINT32 first, count;
};
const RangeRow kRangeRows[] = {
    {POINTS, 2, 3},     {LINES, 1, 7},      {LINE_LOOP, 3, 5},      {LINE_LOOP, 0, 2},
    {LINE_STRIP, 4, 6}, {TRIANGLES, 0, 7},  {TRIANGLE_STRIP, 2, 9}, {TRIANGLE_FAN, 5, 6},
    {QUADS, 1, 11},     {QUAD_STRIP, 0, 9}, {POLYGON, 3, 5},        {TRIANGLES, 0, 2},
};

TEST_P(ArrayRoad, DrawArraysDrawsGlsPrimitivesOfTheRange) {
    Start();
    if (HasFatalFailure()) return;
    const std::vector<GLfloat> v = Points(32);
    UsePositions(v);
    for (const RangeRow& r : kRangeRows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " first " << r.first << " count " << r.count);
        GLEntry::glDrawArrays(r.mode, GLint(r.first), GLsizei(r.count));
        Expect(r.mode, v, Range(r.first, r.count));
        Settle();
    }
    EXPECT_FALSE(BoardRanges().empty());
}

TEST_P(ArrayRoad, TrianglesLeaveTheirIncompleteVertexUncopied) {
    Start();
    if (HasFatalFailure()) return;
    const std::vector<GLfloat> v = Points(7);
    UsePositions(v);
    const size_t before = device->vertices.size();
    GLEntry::glDrawArrays(TRIANGLES, 0, 7);
    Expect(TRIANGLES, v, Range(0, 7));
    GLEntry::glFinish();
    ExpectDrawn();
    EXPECT_EQ(device->vertices.size() - before, 6u) << "vertex 6 makes no triangle";
}

// Draws longer than the vertex buffer (2730 vertices of this layout) are
// split into chunks of whole primitives; the carried vertices keep strips,
// fans and loops whole. (The board's vertex memory holds about 40000.)
TEST_P(ArrayRoad, SplitDrawsEqualUnsplitOnes) {
    Start();
    if (HasFatalFailure()) return;
    const std::vector<GLfloat> v = Points(4001);
    UsePositions(v);
    for (GLenum mode = POINTS; mode <= POLYGON; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        const MUINT32 lists = device->lists;
        GLEntry::glDrawArrays(mode, 1, 4000);
        Expect(mode, v, Range(1, 4000));
        Settle();
        EXPECT_GT(device->lists - lists, 1u) << "the draw did not fit in one buffer";
    }
}

TEST_P(ArrayRoad, MultiDrawArraysSkipsEmptyAndNegativeElements) {
    Start();
    if (HasFatalFailure()) return;
    const std::vector<GLfloat> v = Points(20);
    UsePositions(v);
    const GLint firsts[] = {0, -1, 4, 2, 9};
    const GLsizei counts[] = {3, 3, 0, 6, 4};
    GLEntry::glMultiDrawArrays(TRIANGLE_STRIP, firsts, counts, 5);
    Expect(TRIANGLE_STRIP, v, Range(0, 3));
    Expect(TRIANGLE_STRIP, v, Range(2, 6));
    Expect(TRIANGLE_STRIP, v, Range(9, 4));
    Settle();
}

// Every index type, from client memory and from an element buffer.
TEST_P(ArrayRoad, DrawElementsOfEveryIndexTypeDrawsTheVerticesNamed) {
    Start();
    if (HasFatalFailure()) return;
    const std::vector<GLfloat> v = Points(300);
    UsePositions(v);
    const std::vector<MUINT32> idx = {7, 2, 255, 0, 9, 9, 3, 254, 1, 6, 5, 4, 8};
    const std::vector<GLubyte> u8(idx.begin(), idx.end());
    const std::vector<GLushort> u16(idx.begin(), idx.end());
    const std::vector<GLuint> u32(idx.begin(), idx.end());
    struct Form {
        GLenum type;
        const void* data;
        size_t bytes;
    };
    const Form forms[] = {{kUByte, u8.data(), 1}, {kUShort, u16.data(), 2}, {kUInt, u32.data(), 4}};
    for (GLenum mode : {TRIANGLES, TRIANGLE_STRIP, LINE_LOOP, QUADS, POINTS}) {
        for (const Form& f : forms) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " type " << std::hex << f.type);
            GLEntry::glDrawElements(mode, GLsizei(idx.size()), f.type, f.data);
            GLsizei n = GLsizei(idx.size());
            Expect(mode, v, idx);
            Settle();
            const GLuint name = Buffer(kElementBuffer, f.data, idx.size() * f.bytes);
            // From the second index on: the offset is in bytes.
            GLEntry::glDrawElements(mode, n - 1, f.type, reinterpret_cast<const void*>(std::uintptr_t(f.bytes)));
            Expect(mode, v, std::vector<MUINT32>(idx.begin() + 1, idx.end()));
            Settle();
            GLEntry::glBindBuffer(kElementBuffer, 0);
            GLEntry::glDeleteBuffers(1, &name);
        }
    }
}

TEST_P(ArrayRoad, RangeAndMultiElementDrawsDrawLikeDrawElements) {
    Start();
    if (HasFatalFailure()) return;
    const std::vector<GLfloat> v = Points(40);
    UsePositions(v);
    const GLushort a[] = {1, 2, 3}, b[] = {9, 8, 7, 6, 5, 4};
    const void* lists[] = {a, b, b, b};
    const GLsizei counts[] = {3, 0, -2, 6};
    GLEntry::glMultiDrawElements(TRIANGLES, counts, kUShort, lists, 4);
    Expect(TRIANGLES, v, {1, 2, 3});
    Expect(TRIANGLES, v, {9, 8, 7, 6, 5, 4});
    Settle();
    // Indices outside the range are still drawn: the range only locks the arrays.
    GLEntry::glDrawRangeElements(TRIANGLE_FAN, 4, 4, 6, kUShort, b);
    Expect(TRIANGLE_FAN, v, {9, 8, 7, 6, 5, 4});
    Settle();
}

// The ATI element array: client memory or an object buffer, any index type.
TEST_P(ArrayRoad, ElementArrayDrawsReadTheElementArray) {
    Start();
    if (HasFatalFailure()) return;
    const std::vector<GLfloat> v = Points(20);
    UsePositions(v);
    const GLuint idx[] = {4, 3, 2, 1, 0, 5};
    GLEntry::glElementPointerATI(kUInt, idx);
    GLEntry::glDrawElementArrayATI(TRIANGLE_STRIP, 6);
    Expect(TRIANGLE_STRIP, v, {4, 3, 2, 1, 0, 5});
    Settle();
    GLEntry::glDrawRangeElementArrayATI(TRIANGLES, 0, 5, 3);
    Expect(TRIANGLES, v, {4, 3, 2});
    Settle();
}

// Vertex arrays in buffer objects: every element the draw reads must lie in
// the storage; a draw that passes its end draws nothing and records nothing.
TEST_P(ArrayRoad, BufferArraysDrawInsideTheirStorageOnly) {
    Start();
    if (HasFatalFailure()) return;
    const std::vector<GLfloat> v = Points(10);
    const GLuint vbo = Buffer(kArrayBuffer, v.data(), v.size() * sizeof(GLfloat));
    GLEntry::glVertexPointer(3, kFloat, 0, nullptr);
    GLEntry::glEnableClientState(kVertexArray);
    GLEntry::glBindBuffer(kArrayBuffer, 0);
    GLEntry::glDrawArrays(TRIANGLE_FAN, 4, 6);
    Expect(TRIANGLE_FAN, v, Range(4, 6));
    Settle();
    GLEntry::glDrawArrays(TRIANGLES, 8, 3);  // vertex 10 is past the end
    const GLushort inside[] = {0, 9, 5}, past[] = {0, 10, 5};
    GLEntry::glDrawElements(TRIANGLES, 3, kUShort, past);
    Settle();
    GLEntry::glDrawElements(TRIANGLES, 3, kUShort, inside);
    Expect(TRIANGLES, v, {0, 9, 5});
    Settle();
    // An element buffer too short for the count draws nothing.
    const GLuint ebo = Buffer(kElementBuffer, inside, sizeof inside);
    GLEntry::glDrawElements(TRIANGLES, 3, kUShort, reinterpret_cast<const void*>(std::uintptr_t(2)));
    GLEntry::glDrawElements(TRIANGLES, 6, kUShort, nullptr);
    Settle();
    GLEntry::glBindBuffer(kElementBuffer, 0);
    GLuint names[] = {vbo, ebo};
    GLEntry::glDeleteBuffers(2, names);
    // A deleted buffer resets the array's binding to 0 and leaves it without
    // data: nothing is read, and the draw says so.
    GLEntry::glDrawArrays(TRIANGLES, 0, 3);
    EXPECT_EQ(GLEntry::glGetError(), kInvalidOperation);
    Settle();
}

// GL 2.0's conversion of array data: colours of integer types normalised
// (c / (2^b - 1) unsigned, (2c + 1) / (2^b - 1) signed), alpha 1 for three
// components, and the current values for attributes without an array.
TEST_P(ArrayRoad, ArrayAttributesReachTheBoardConvertedAsGlSays) {
    Start();
    if (HasFatalFailure()) return;
    const std::vector<GLfloat> v = Points(3);
    UsePositions(v);
    static const GLubyte ub[] = {0, 51, 255, 102, 255, 0, 0, 255, 17, 34, 51, 68};
    static const GLbyte sb[] = {-128, 0, 127, 1, -1, 64, 0, 0, 0};
    static const GLshort ss[] = {-32768, 32767, 0, 0, 0, 0, 100, -100, 1};
    static const GLdouble dd[] = {0.125, 0.5, 1.0, 0.75, 0.25, 0.0, 1.5, -0.5, 0.3};
    struct Row {
        GLint size;
        GLenum type;
        const void* data;
        double (*ref)(MUINT32 i);
    };
    const Row rows[] = {
        {4, kUByte, ub, [](MUINT32 i) { return ub[i] / 255.0; }},
        {3, kByte, sb, [](MUINT32 i) { return (2.0 * sb[i] + 1.0) / 255.0; }},
        {3, kShort, ss, [](MUINT32 i) { return (2.0 * ss[i] + 1.0) / 65535.0; }},
        {3, kDouble, dd, [](MUINT32 i) { return dd[i]; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "colour " << r.size << " of " << std::hex << r.type);
        GLEntry::glColorPointer(r.size, r.type, 0, r.data);
        GLEntry::glEnableClientState(kColorArray);
        device->vertices.clear();
        GLEntry::glDrawArrays(TRIANGLES, 0, 3);
        GLEntry::glFinish();
        ASSERT_EQ(device->vertices.size(), 3u);
        for (MUINT32 i = 0; i < 3; ++i) {
            for (MUINT32 c = 0; c < 4; ++c) {
                const GLfloat want = c < MUINT32(r.size) ? GLfloat(r.ref(i * r.size + c)) : 1.0f;
                EXPECT_FLOAT_EQ(device->vertices[i][kWriterColor][c], want) << "vertex " << i << " component " << c;
            }
        }
    }
    // Without the colour array every vertex carries the current colour.
    GLEntry::glDisableClientState(kColorArray);
    GLEntry::glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    device->vertices.clear();
    GLEntry::glDrawArrays(POINTS, 0, 3);
    GLEntry::glFinish();
    ASSERT_EQ(device->vertices.size(), 3u);
    for (const Attributes& a : device->vertices)
        EXPECT_EQ(a[kWriterColor], (std::array<GLfloat, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
}

// A draw from arrays and the same vertices through glBegin/glVertex/glEnd
// reach the board as the same primitives; so do glArrayElement calls.
TEST_P(ArrayRoad, ArrayElementAndImmediateModeDrawTheSame) {
    Start();
    if (HasFatalFailure()) return;
    const std::vector<GLfloat> v = Points(8);
    UsePositions(v);
    GLEntry::glBegin(TRIANGLE_STRIP);
    for (GLint i = 0; i < 8; ++i) GLEntry::glArrayElement(i);
    GLEntry::glEnd();
    Expect(TRIANGLE_STRIP, v, Range(0, 8));
    Settle();
    GLEntry::glDrawArrays(TRIANGLE_STRIP, 0, 8);
    const std::vector<Attributes> arrays = device->vertices;
    Expect(TRIANGLE_STRIP, v, Range(0, 8));
    Settle();
    device->vertices.clear();
    GLEntry::glBegin(TRIANGLE_STRIP);
    for (MUINT32 i = 0; i < 8; ++i) GLEntry::glVertex3fv(&v[3 * i]);
    GLEntry::glEnd();
    Expect(TRIANGLE_STRIP, v, Range(0, 8));
    Settle();
    ASSERT_GE(arrays.size(), 8u);
    ASSERT_GE(device->vertices.size(), 8u);
    for (MUINT32 i = 0; i < 8; ++i)
        EXPECT_EQ(arrays[arrays.size() - 8 + i], device->vertices[device->vertices.size() - 8 + i]);
}

// glArrayElement feeds element i of every enabled array through the
// attribute sink and emits the vertex; a fast routine takes over for a float
// position when the layout holds nothing else.
TEST_P(ArrayRoad, ArrayElementSetsCurrentValuesAndChoosesItsRoutineOnce) {
    Start();
    if (HasFatalFailure()) return;
    constexpr GLenum kFogArray = 0x8457, kCurrentColor = 0x0B00, kCurrentFog = 0x8453;
    // With the vertex array disabled only the current values change.
    const GLubyte rgba[] = {255, 0, 51, 102, 0, 255, 0, 255};
    const GLdouble fog[] = {0.1, 1.0 / 3.0};
    GLEntry::glColorPointer(4, kUByte, 0, rgba);
    GLEntry::glEnableClientState(kColorArray);
    GLEntry::glFogCoordPointer(kDouble, 0, fog);
    GLEntry::glEnableClientState(kFogArray);
    GLEntry::glArrayElement(1);
    GLfloat color[4] = {}, fogCoord = 0;
    GLEntry::glGetFloatv(kCurrentColor, color);
    GLEntry::glGetFloatv(kCurrentFog, &fogCoord);
    EXPECT_FLOAT_EQ(color[0], 0.0f);
    EXPECT_FLOAT_EQ(color[1], 1.0f);
    EXPECT_FLOAT_EQ(color[3], 1.0f);
    EXPECT_EQ(fogCoord, static_cast<GLfloat>(1.0 / 3.0)) << "a double fog coordinate as its nearest float";
    GLEntry::glDisableClientState(kColorArray);
    GLEntry::glDisableClientState(kFogArray);
    // Doubles go through glVertex3dv; the primitives are GL's.
    const GLdouble dv[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    GLEntry::glVertexPointer(3, kDouble, 0, dv);
    GLEntry::glEnableClientState(kVertexArray);
    GLEntry::glBegin(TRIANGLES);
    for (GLint i = 0; i < 3; ++i) GLEntry::glArrayElement(i);
    GLEntry::glEnd();
    Expect(TRIANGLES, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    Settle();
    // Position only: the second call reaches the fast routine directly.
    AttributePresence none;
    none.color = false;
    path->SetAttributePresence(none);
    path->SelectVertexModeForEval(false);
    const std::vector<GLfloat> v = Points(4);
    UsePositions(v);
    GLEntry::glBegin(TRIANGLE_STRIP);
    for (GLint i = 0; i < 4; ++i) {
        GLEntry::glArrayElement(i);
        if (i == 0) {
            EXPECT_TRUE(path->entries.ArrayElement ==
                        static_cast<void (GLDrawTable::*)(GLint)>(&VertexPath::ArrayElementPosition));
        }
    }
    GLEntry::glEnd();
    Expect(TRIANGLE_STRIP, v, Range(0, 4));
    Settle();
}

// The argument checks, in their order, each recording only the first error.
TEST_P(ArrayRoad, BadArgumentsRecordTheirErrorAndDrawNothing) {
    Start();
    if (HasFatalFailure()) return;
    const std::vector<GLfloat> v = Points(8);
    UsePositions(v);
    const GLushort idx[] = {0, 1, 2};
    struct Row {
        const char* what;
        void (*call)(const GLushort*);
        GLenum error;
    };
    const Row rows[] = {
        {"mode 10", [](const GLushort*) { GLEntry::glDrawArrays(10, 0, 3); }, kInvalidEnum},
        {"first -1", [](const GLushort*) { GLEntry::glDrawArrays(TRIANGLES, -1, 3); }, kInvalidValue},
        {"count -1", [](const GLushort*) { GLEntry::glDrawArrays(TRIANGLES, 0, -1); }, kInvalidValue},
        {"count 0", [](const GLushort*) { GLEntry::glDrawArrays(TRIANGLES, 0, 0); }, 0},
        {"elements count 0", [](const GLushort* p) { GLEntry::glDrawElements(TRIANGLES, 0, kUShort, p); }, 0},
        {"float indices", [](const GLushort* p) { GLEntry::glDrawElements(TRIANGLES, 3, kFloat, p); }, kInvalidValue},
        {"elements mode 10", [](const GLushort* p) { GLEntry::glDrawElements(10, 3, kUShort, p); }, kInvalidEnum},
        {"end below start", [](const GLushort* p) { GLEntry::glDrawRangeElements(TRIANGLES, 2, 1, 3, kUShort, p); },
         kInvalidValue},
        {"multi primcount -1", [](const GLushort*) { GLEntry::glMultiDrawArrays(TRIANGLES, nullptr, nullptr, -1); },
         kInvalidValue},
    };
    while (GLEntry::glGetError() != 0) {
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        r.call(idx);
        EXPECT_EQ(GLEntry::glGetError(), r.error);
    }
    GLEntry::glBegin(TRIANGLES);
    GLEntry::glDrawArrays(TRIANGLES, 0, 3);
    GLEntry::glDrawElements(TRIANGLES, 3, kUShort, idx);
    GLEntry::glEnd();
    EXPECT_EQ(GLEntry::glGetError(), kInvalidOperation);
    // With the vertex array disabled nothing is drawn, without an error;
    // a bad index type is an error all the same.
    GLEntry::glDisableClientState(kVertexArray);
    GLEntry::glDrawArrays(TRIANGLES, 0, 3);
    GLEntry::glDrawElements(TRIANGLES, 3, kUShort, idx);
    GLEntry::glFinish();
    EXPECT_EQ(GLEntry::glGetError(), 0u);
    GLEntry::glDrawElements(TRIANGLES, 3, kFloat, idx);
    EXPECT_EQ(GLEntry::glGetError(), kInvalidValue);
    EXPECT_TRUE(device->prims.empty());
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, ArrayRoad, ::testing::Values(Mode::Direct, Mode::Kernel), rsroad::ModeName);

}  // namespace
