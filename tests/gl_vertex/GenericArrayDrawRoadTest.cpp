// Array draws of a GLSL program on the simulated board, with either
// requester: the generic path converts the program's array-fed inputs into
// its array vertex in the vertex buffer, and the device double reads every
// listed vertex back from the DMA memory. The values each input receives
// must equal those of the same vertices drawn in immediate mode.
#include "gl_vertex/GenericRoadRig.h"

#include <cstdint>
#include <functional>

namespace {

using namespace genericroad;

constexpr GLenum kFloat = 0x1406, kUShort = 0x1403;
constexpr GLenum kArrayBuffer = 0x8892, kElementBuffer = 0x8893, kStaticDraw = 0x88E4;
constexpr GLenum kVertexArray = 0x8074, kColorArray = 0x8076;
constexpr GLuint kGenericLocation = 4;
constexpr MUINT8 kUsePosition = 0, kUseColour = 10, kUseGeneric = 15;

// Six vertices, interleaved: position xyz, colour rgba, the generic pair.
struct Vertex {
    GLfloat position[3];
    GLfloat colour[4];
    GLfloat pair[2];
};
constexpr Vertex kVertices[6] = {
    {{0, 0, 0.5f}, {1, 0, 0, 1}, {0.5f, -1}},  {{1, 0, 0.25f}, {0, 1, 0, 0.5f}, {1.5f, -2}},
    {{0, 1, 0}, {0, 0, 1, 0.25f}, {2.5f, -3}}, {{2, 2, -1}, {0.125f, 0.25f, 0.5f, 1}, {3.5f, 4}},
    {{3, 2, 1}, {1, 1, 0, 0}, {-0.5f, 5}},     {{2, 3, 2}, {0.75f, 0.5f, 0.25f, 0.125f}, {6, 7.25f}},
};

// One vertex as the program's inputs receive it: four components per input,
// missing ones filled with 0, 0, 0, 1.
struct Received {
    Quad position, colour, pair;
    bool operator==(const Received&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Received& r) {
    auto q = [&o](const Quad& v) { o << '(' << v[0] << ',' << v[1] << ',' << v[2] << ',' << v[3] << ')'; };
    q(r.position), q(r.colour), q(r.pair);
    return o;
}

class GenericArrayRoad : public GenericRoad {
protected:
    // An input of the given usage read from a vertex laid out by elements.
    static Quad Read(const std::vector<MUINT8>& v, const VertexInputElement* e, MUINT32 n, MUINT8 ucUsage) {
        Quad q = {0, 0, 0, 1};
        for (MUINT32 i = 0; i < n; ++i) {
            if (e[i].usage != ucUsage) continue;
            EXPECT_LE(e[i].type, 3) << "a float element";
            const MUINT32 uiComponents = (e[i].type & 3) + 1u;
            if (e[i].offset + 4 * uiComponents <= v.size())
                std::memcpy(q.data(), v.data() + e[i].offset, 4 * uiComponents);
            return q;
        }
        ADD_FAILURE() << "no input of usage " << int(ucUsage);
        return q;
    }
    static Received Decode(const std::vector<MUINT8>& v, const VertexInputElement* e, MUINT32 n) {
        Received r{Read(v, e, n, kUsePosition), Read(v, e, n, kUseColour), Read(v, e, n, kUseGeneric)};
        r.pair[2] = 0, r.pair[3] = 1;  // the program reads a vec2
        return r;
    }
    // The vertices the device received from index uiFrom on, in the array layout.
    std::vector<Received> ArrayVertices(size_t uiFrom) {
        std::vector<Received> out;
        for (size_t i = uiFrom; i < device->vertices.size(); ++i)
            out.push_back(device->fetched[i] ? Decode(device->vertices[i], kFetched, 3)
                                             : Decode(device->vertices[i], path->m_poElements, path->m_uiSourceCount));
        return out;
    }
    // The six vertices drawn in immediate mode, in index order, as received.
    std::vector<Received> Immediate(std::initializer_list<MUINT32> order) {
        const size_t uiFrom = device->vertices.size();
        E::glBegin(kTriangles);
        for (MUINT32 i : order) {
            E::glColor4fv(kVertices[i].colour);
            E::glVertexAttrib2fv(kGenericLocation, kVertices[i].pair);
            E::glVertex3fv(kVertices[i].position);
        }
        E::glEnd();
        E::glFinish();
        std::vector<Received> out;
        const std::span<const VertexInputElement> d = program->Declaration();
        for (size_t i = uiFrom; i < device->vertices.size(); ++i)
            out.push_back(Decode(device->vertices[i], d.data(), MUINT32(d.size())));
        return out;
    }
    // The three arrays at base (a client pointer, or an offset into the bound array buffer).
    static void Point(const MUINT8* base) {
        E::glVertexPointer(3, kFloat, sizeof(Vertex), base + offsetof(Vertex, position));
        E::glColorPointer(4, kFloat, sizeof(Vertex), base + offsetof(Vertex, colour));
        E::glVertexAttribPointer(kGenericLocation, 2, kFloat, 0, sizeof(Vertex), base + offsetof(Vertex, pair));
        E::glEnableClientState(kVertexArray);
        E::glEnableClientState(kColorArray);
        E::glEnableVertexAttribArray(kGenericLocation);
    }
    static GLuint Buffer(GLenum eTarget, const void* pv, size_t uiBytes) {
        GLuint uiName = 0;
        E::glGenBuffers(1, &uiName);
        E::glBindBuffer(eTarget, uiName);
        E::glBufferData(eTarget, static_cast<GLsizeiptr>(uiBytes), pv, kStaticDraw);
        return uiName;
    }
};

// glDrawArrays from client memory, with a generic array beside the
// fixed-function ones: each input receives what immediate mode gives it.
TEST_P(GenericArrayRoad, ClientArraysDrawTheVerticesImmediateModeDraws) {
    Start(kPositionColourGeneric);
    if (HasFatalFailure()) return;
    const std::vector<Received> expected = Immediate({0, 1, 2, 3, 4, 5});
    ASSERT_EQ(expected.size(), 6u);
    Point(reinterpret_cast<const MUINT8*>(kVertices));
    const size_t uiFrom = device->vertices.size();
    E::glDrawArrays(kTriangles, 0, 6);
    E::glFinish();
    EXPECT_EQ(E::glGetError(), 0u);
    EXPECT_EQ(ArrayVertices(uiFrom), expected);
    // A range that starts inside and a count trimmed to whole triangles.
    const size_t uiSecond = device->vertices.size();
    E::glDrawArrays(kTriangles, 3, 3);
    E::glDrawArrays(kTriangles, 1, 4);
    E::glFinish();
    const std::vector<Received> got = ArrayVertices(uiSecond);
    EXPECT_EQ(got,
              (std::vector<Received>{expected[3], expected[4], expected[5], expected[1], expected[2], expected[3]}));
    // Immediate mode after the array draws is again laid out by the program.
    EXPECT_EQ(Immediate({5, 4, 3}), (std::vector<Received>{expected[5], expected[4], expected[3]}));
    EXPECT_FALSE(board->DeviceError());
}

// glArrayElement makes element i of every array (the generic one with the
// fixed-function ones) the current values and emits the program's vertex.
TEST_P(GenericArrayRoad, ArrayElementDrawsTheVertexImmediateModeDraws) {
    Start(kPositionColourGeneric);
    if (HasFatalFailure()) return;
    const std::vector<Received> expected = Immediate({4, 0, 2});
    Point(reinterpret_cast<const MUINT8*>(kVertices));
    const size_t uiFrom = device->vertices.size();
    E::glBegin(kTriangles);
    for (GLint i : {4, 0, 2}) E::glArrayElement(i);
    E::glEnd();
    E::glFinish();
    EXPECT_EQ(E::glGetError(), 0u);
    std::vector<Received> got;
    const std::span<const VertexInputElement> d = program->Declaration();
    for (size_t i = uiFrom; i < device->vertices.size(); ++i)
        got.push_back(Decode(device->vertices[i], d.data(), MUINT32(d.size())));
    EXPECT_EQ(got, expected);
    // The last element's values stay current.
    GLfloat afPair[4] = {};
    E::glGetVertexAttribfv(kGenericLocation, 0x8626, afPair);  // GL_CURRENT_VERTEX_ATTRIB
    EXPECT_EQ(afPair[0], kVertices[2].pair[0]);
    EXPECT_EQ(afPair[1], kVertices[2].pair[1]);
    EXPECT_FALSE(board->DeviceError());
}

// The arrays in a buffer object, drawn by range and through 16-bit indices
// read from an element buffer's storage.
TEST_P(GenericArrayRoad, BufferObjectArraysAndElementBufferIndicesDrawLikeImmediateMode) {
    Start(kPositionColourGeneric);
    if (HasFatalFailure()) return;
    const std::vector<Received> ordered = Immediate({0, 1, 2, 3, 4, 5});
    const std::vector<Received> indexed = Immediate({5, 0, 3, 2, 2, 4});
    Buffer(kArrayBuffer, kVertices, sizeof kVertices);
    Point(nullptr);
    size_t uiFrom = device->vertices.size();
    E::glDrawArrays(kTriangles, 0, 6);
    E::glFinish();
    EXPECT_EQ(ArrayVertices(uiFrom), ordered);

    const GLushort ausIndices[8] = {9, 9, 5, 0, 3, 2, 2, 4};
    Buffer(kElementBuffer, ausIndices, sizeof ausIndices);
    uiFrom = device->vertices.size();
    E::glDrawElements(kTriangles, 6, kUShort, reinterpret_cast<const void*>(std::uintptr_t(4)));
    E::glFinish();
    EXPECT_EQ(E::glGetError(), 0u);
    EXPECT_EQ(ArrayVertices(uiFrom), indexed);
    // glMultiDrawElements runs each list through glDrawElements.
    const GLsizei aiCounts[2] = {3, 0};
    const void* apvLists[2] = {reinterpret_cast<const void*>(std::uintptr_t(10)), nullptr};
    uiFrom = device->vertices.size();
    E::glMultiDrawElements(kTriangles, aiCounts, kUShort, apvLists, 2);
    E::glFinish();
    EXPECT_EQ(ArrayVertices(uiFrom), (std::vector<Received>{indexed[3], indexed[4], indexed[5]}));
    EXPECT_FALSE(board->DeviceError());
}

// Reads that would pass the end of a buffer's storage draw nothing: an
// index naming a vertex past the array buffer, an index list passing the
// element buffer's end, a range past the array buffer.
TEST_P(GenericArrayRoad, ReadsPastABuffersStorageDrawNothing) {
    Start(kPositionColourGeneric);
    if (HasFatalFailure()) return;
    Buffer(kArrayBuffer, kVertices, sizeof kVertices);
    Point(nullptr);
    const GLushort ausIndices[6] = {0, 1, 2, 0, 1, 6};
    Buffer(kElementBuffer, ausIndices, sizeof ausIndices);
    const size_t uiFrom = device->vertices.size();
    E::glDrawElements(kTriangles, 6, kUShort, nullptr);                                           // index 6
    E::glDrawElements(kTriangles, 3, kUShort, reinterpret_cast<const void*>(std::uintptr_t(8)));  // past the list
    E::glDrawArrays(kTriangles, 3, 6);
    E::glFinish();
    EXPECT_EQ(device->vertices.size(), uiFrom);
    EXPECT_EQ(E::glGetError(), 0u);
    // The same buffers inside their storage draw.
    E::glDrawElements(kTriangles, 3, kUShort, nullptr);
    E::glDrawArrays(kTriangles, 3, 3);
    E::glFinish();
    EXPECT_EQ(device->vertices.size(), uiFrom + 6);
    EXPECT_FALSE(board->DeviceError());
}

// Deleting the buffer behind enabled arrays resets their bindings to 0
// (GL 2.0 section 2.9): their pointers are then old offsets, which no draw
// reads; the draws are refused with GL_INVALID_OPERATION and draw nothing.
// A new buffer that reuses the name, the arrays pointed into it again,
// draws the vertices.
TEST_P(GenericArrayRoad, ADeletedBufferBehindEnabledArraysIsNotReadAndItsNameDrawsAgain) {
    Start(kPositionColourGeneric);
    if (HasFatalFailure()) return;
    const std::vector<Received> expected = Immediate({0, 1, 2, 3, 4, 5});
    const GLuint uiName = Buffer(kArrayBuffer, kVertices, sizeof kVertices);
    Point(nullptr);
    E::glDeleteBuffers(1, &uiName);
    GLint iBinding = -1;
    E::glGetVertexAttribiv(kGenericLocation, 0x889F, &iBinding);  // GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING
    EXPECT_EQ(iBinding, 0);
    const GLushort ausIndices[3] = {0, 1, 2};
    const size_t uiFrom = device->vertices.size();
    E::glDrawArrays(kTriangles, 0, 6);
    EXPECT_EQ(E::glGetError(), 0x502u) << "glDrawArrays";
    E::glDrawElements(kTriangles, 3, kUShort, ausIndices);
    EXPECT_EQ(E::glGetError(), 0x502u) << "glDrawElements";
    E::glFinish();
    EXPECT_EQ(device->vertices.size(), uiFrom) << "nothing drawn";
    // The name again, for a new object holding the same vertices.
    EXPECT_EQ(Buffer(kArrayBuffer, kVertices, sizeof kVertices), uiName);
    Point(nullptr);
    E::glGetVertexAttribiv(kGenericLocation, 0x889F, &iBinding);
    EXPECT_EQ(GLuint(iBinding), uiName);
    E::glDrawArrays(kTriangles, 0, 6);
    E::glFinish();
    EXPECT_EQ(E::glGetError(), 0u);
    EXPECT_EQ(ArrayVertices(uiFrom), expected);
    EXPECT_FALSE(board->DeviceError());
}

// With the vertex array disabled a program's array draws specify no vertex
// (GL 2.0 section 2.8): nothing is drawn, from client memory or a buffer
// object, and the arrays the previous draws read are not read again.
TEST_P(GenericArrayRoad, WithoutTheVertexArrayTheArrayDrawsDrawNothing) {
    Start(kPositionColourGeneric);
    if (HasFatalFailure()) return;
    const GLuint uiName = Buffer(kArrayBuffer, kVertices, sizeof kVertices);
    for (const MUINT8* base : {reinterpret_cast<const MUINT8*>(kVertices), static_cast<const MUINT8*>(nullptr)}) {
        SCOPED_TRACE(base != nullptr ? "client memory" : "buffer object");
        E::glBindBuffer(kArrayBuffer, base != nullptr ? 0 : uiName);
        Point(base);
        size_t uiFrom = device->vertices.size();
        E::glDrawArrays(kTriangles, 0, 3);
        E::glFinish();
        EXPECT_EQ(device->vertices.size(), uiFrom + 3);
        E::glDisableClientState(kVertexArray);
        uiFrom = device->vertices.size();
        E::glDrawArrays(kTriangles, 0, 6);
        const GLushort ausIndices[3] = {0, 1, 2};
        E::glBindBuffer(kArrayBuffer, 0);
        E::glDrawElements(kTriangles, 3, kUShort, ausIndices);
        E::glFinish();
        EXPECT_EQ(device->vertices.size(), uiFrom) << "nothing drawn";
        EXPECT_EQ(E::glGetError(), 0u);
    }
    E::glDeleteBuffers(1, &uiName);
    EXPECT_FALSE(board->DeviceError());
}

// The argument checks of the hardware path's draws apply unchanged.
TEST_P(GenericArrayRoad, TheDrawsCheckTheirArguments) {
    Start(kPositionColourGeneric);
    if (HasFatalFailure()) return;
    Point(reinterpret_cast<const MUINT8*>(kVertices));
    const GLushort ausIndices[3] = {0, 1, 2};
    const GLsizei aiCounts[1] = {3};
    const void* apvLists[1] = {ausIndices};
    struct Row {
        const char* what;
        std::function<void()> call;
        GLenum error;
    };
    const Row rows[] = {
        {"glDrawArrays mode 10", [] { E::glDrawArrays(10, 0, 3); }, 0x500},
        {"glDrawArrays first -1", [] { E::glDrawArrays(kTriangles, -1, 3); }, 0x501},
        {"glDrawArrays count 0", [] { E::glDrawArrays(kTriangles, 0, 0); }, 0},
        {"glDrawElements type GL_FLOAT", [&] { E::glDrawElements(kTriangles, 3, kFloat, ausIndices); }, 0x501},
        {"glDrawElements count -1", [&] { E::glDrawElements(kTriangles, -1, kUShort, ausIndices); }, 0x501},
        {"glDrawRangeElements end below start",
         [&] { E::glDrawRangeElements(kTriangles, 2, 1, 3, kUShort, ausIndices); }, 0x501},
        {"glMultiDrawElements primcount -1",
         [&] { E::glMultiDrawElements(kTriangles, aiCounts, kUShort, apvLists, -1); }, 0x501},
        {"glMultiDrawArrays mode 11", [&] { E::glMultiDrawArrays(11, nullptr, aiCounts, 0); }, 0x500},
    };
    const size_t uiFrom = device->vertices.size();
    for (const Row& r : rows) {
        r.call();
        EXPECT_EQ(E::glGetError(), r.error) << r.what;
    }
    E::glFinish();
    EXPECT_EQ(device->vertices.size(), uiFrom) << "nothing drawn";
    // Inside glBegin/glEnd an array draw is refused.
    E::glBegin(kTriangles);
    E::glDrawArrays(kTriangles, 0, 3);
    E::glEnd();
    EXPECT_EQ(E::glGetError(), 0x502u);
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, GenericArrayRoad, ::testing::Values(Mode::Direct, Mode::Kernel),
                         rsroad::ModeName);

}  // namespace
