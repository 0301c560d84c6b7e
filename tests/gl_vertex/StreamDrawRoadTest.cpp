// Stream-mode array draws on the simulated board, with either requester:
// arrays in buffer objects are bound as vertex streams the hardware reads in
// place, attributes without an array come from the uploaded constant block,
// and each draw is one range draw or one indexed draw. The link device
// fetches every vertex of those draws from the buffers' device copies as the
// vertex record and the bound streams say, so the primitives compare with
// those of the same data in copy mode, through glArrayElement and in
// immediate mode; the command buffer read back from board memory shows the
// draws the device issued.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <set>
#include <tuple>
#include <vector>

#include "WDDM/Draw/RsDrawPacketBuilder.h"
#include "gl_vertex/VertexRoadRig.h"

namespace {

using rsroad::Mode;
using namespace vertexroad;

constexpr GLenum kVertexArray = 0x8074, kColorArray = 0x8076, kNormalArray = 0x8075, kTexCoordArray = 0x8078,
                 kEdgeFlagArray = 0x8079;
constexpr GLenum kByte = 0x1400, kUByte = 0x1401, kShort = 0x1402, kUShort = 0x1403, kUInt = 0x1405, kFloat = 0x1406;
constexpr GLenum kArrayBuffer = 0x8892, kElementBuffer = 0x8893, kStaticDraw = 0x88E4;
constexpr GLenum kLighting = 0x0B50, kTexture2D = 0x0DE1, kColorSum = 0x8458;
constexpr GLenum kInvalidValue = 0x501, kInvalidOperation = 0x502;
constexpr MUINT32 kStride = 32, kColourAt = 16;
// Draw packet operations (top byte; bit 30 the fetch flag): 16- and 32-bit index draws.
constexpr MUINT32 kIndexDraw16 = 0x26, kIndexDraw32 = 0x27;

// One array format of the rows: position and colour type and size.
struct Format {
    const char* name;
    GLint positionSize;
    GLenum positionType;
    GLint colourSize;
    GLenum colourType;
};
const Format kFormats[] = {
    {"P3f C4ub", 3, kFloat, 4, kUByte}, {"P4f C3f", 4, kFloat, 3, kFloat}, {"P4s C4f", 4, kShort, 4, kFloat},
    {"P2f C4b", 2, kFloat, 4, kByte},   {"P3f C4s", 3, kFloat, 4, kShort}, {"P3f C4us", 3, kFloat, 4, kUShort},
};

class StreamRoad : public VertexRoad {
protected:
    // The primitives, and each drawn position with its colour (a vertex
    // drawn twice, as a closed loop's first, counts once).
    struct Drawn {
        std::vector<Prim> prims;
        std::set<std::array<GLfloat, 8>> colored;
    };
    // n interleaved vertices of the format, 32 bytes apart, distinct values.
    static std::vector<MUINT8> Vertices(const Format& f, MUINT32 n) {
        std::vector<MUINT8> v(size_t(n) * kStride);
        for (MUINT32 i = 0; i < n; ++i) {
            MUINT8* at = v.data() + size_t(i) * kStride;
            for (GLint c = 0; c < f.positionSize; ++c) {
                const MINT32 x = MINT32(i) * 3 + c * 7 - 5;
                if (f.positionType == kShort) {
                    const short s = short(x);
                    std::memcpy(at + 2 * c, &s, 2);
                } else {
                    const GLfloat g = GLfloat(x) * 0.25f + (c == 3 ? 2.0f : 0.0f);
                    std::memcpy(at + 4 * c, &g, 4);
                }
            }
            for (GLint c = 0; c < f.colourSize; ++c) {
                MUINT8* d = at + kColourAt;
                const MUINT32 k = i * 37 + MUINT32(c) * 91;
                switch (f.colourType) {
                case kUByte: d[c] = MUINT8(k); break;
                case kByte: d[c] = MUINT8(k - 128); break;
                case kShort: {
                    const short s = short(k * 301 - 32768);
                    std::memcpy(d + 2 * c, &s, 2);
                    break;
                }
                case kUShort: {
                    const MUINT16 s = MUINT16(k * 401);
                    std::memcpy(d + 2 * c, &s, 2);
                    break;
                }
                default: {
                    const GLfloat g = GLfloat(k % 17) / 16.0f;
                    std::memcpy(d + 4 * c, &g, 4);
                }
                }
            }
        }
        return v;
    }
    // The two arrays at base (a client address or an offset into the bound buffer).
    static void Point(const Format& f, const MUINT8* base) {
        GLEntry::glVertexPointer(f.positionSize, f.positionType, kStride, base);
        GLEntry::glColorPointer(f.colourSize, f.colourType, kStride, base + kColourAt);
        GLEntry::glEnableClientState(kVertexArray);
        GLEntry::glEnableClientState(kColorArray);
    }
    GLuint Buffer(GLenum target, const void* data, size_t bytes) {
        GLuint name = 0;
        GLEntry::glGenBuffers(1, &name);
        GLEntry::glBindBuffer(target, name);
        GLEntry::glBufferData(target, static_cast<GLsizeiptr>(bytes), data, kStaticDraw);
        return name;
    }
    // n vertices of the first format in a buffer object, the arrays pointed
    // at its start and the array binding cleared; the bytes go to *pv.
    GLuint PointedBuffer(MUINT32 n, std::vector<MUINT8>* pv = nullptr) {
        const std::vector<MUINT8> v = Vertices(kFormats[0], n);
        const GLuint vbo = Buffer(kArrayBuffer, v.data(), v.size());
        Point(kFormats[0], nullptr);
        GLEntry::glBindBuffer(kArrayBuffer, 0);
        if (pv != nullptr) *pv = v;
        return vbo;
    }
    // The vertex's colour and position through the vector commands of its types.
    static void Immediate(const Format& f, const MUINT8* at) {
        const MUINT8* c = at + kColourAt;
        switch (f.colourType) {
        case kUByte: GLEntry::glColor4ubv(c); break;
        case kByte: GLEntry::glColor4bv(reinterpret_cast<const GLbyte*>(c)); break;
        case kShort: GLEntry::glColor4sv(reinterpret_cast<const GLshort*>(c)); break;
        case kUShort: GLEntry::glColor4usv(reinterpret_cast<const GLushort*>(c)); break;
        default:
            if (f.colourSize == 3)
                GLEntry::glColor3fv(reinterpret_cast<const GLfloat*>(c));
            else
                GLEntry::glColor4fv(reinterpret_cast<const GLfloat*>(c));
        }
        if (f.positionType == kShort)
            GLEntry::glVertex4sv(reinterpret_cast<const GLshort*>(at));
        else if (f.positionSize == 2)
            GLEntry::glVertex2fv(reinterpret_cast<const GLfloat*>(at));
        else if (f.positionSize == 3)
            GLEntry::glVertex3fv(reinterpret_cast<const GLfloat*>(at));
        else
            GLEntry::glVertex4fv(reinterpret_cast<const GLfloat*>(at));
    }
    // What the board received since the last call.
    Drawn Take() {
        GLEntry::glFinish();
        Drawn d;
        d.prims = device->prims;
        for (const Attributes& a : device->vertices) {
            std::array<GLfloat, 8> v;
            for (int c = 0; c < 4; ++c) v[c] = a[kWriterPosition][c], v[4 + c] = a[kWriterColor][c];
            d.colored.insert(v);
        }
        device->prims.clear();
        device->colors.clear();
        device->vertices.clear();
        std::sort(d.prims.begin(), d.prims.end());
        return d;
    }
    static void ExpectSame(const Drawn& got, const Drawn& want, const char* what) {
        EXPECT_EQ(got.prims.size(), want.prims.size()) << what;
        EXPECT_TRUE(got.prims == want.prims) << what << ": the primitives differ";
        ASSERT_EQ(got.colored.size(), want.colored.size()) << what;
        for (auto g = got.colored.begin(), w = want.colored.begin(); g != got.colored.end(); ++g, ++w)
            for (int c = 0; c < 8; ++c) ASSERT_NEAR((*g)[c], (*w)[c], 1e-6f) << what << ": component " << c;
    }
    static Drawn Sorted(Drawn d) { return d; }
    StreamLayout& Layout() { return path->m_oArrays.stream; }
};

// The differential: every format and mode drawn from a buffer object in
// stream mode (one range draw, nothing copied), from client memory in copy
// mode, through glArrayElement and in immediate mode decodes to the same
// primitives and colours.
TEST_P(StreamRoad, StreamCopyArrayElementAndImmediateModeDrawAlike) {
    Start();
    if (HasFatalFailure()) return;
    struct Draw {
        GLenum mode;
        MUINT32 first, count;
    };
    const Draw kDraws[] = {{TRIANGLES, 0, 7}, {TRIANGLE_STRIP, 2, 9}, {LINE_LOOP, 1, 5},
                           {QUADS, 3, 8},     {POINTS, 0, 3},         {POLYGON, 4, 6}};
    for (const Format& f : kFormats) {
        const std::vector<MUINT8> v = Vertices(f, 16);
        const GLuint vbo = Buffer(kArrayBuffer, v.data(), v.size());
        GLEntry::glBindBuffer(kArrayBuffer, 0);
        for (const Draw& d : kDraws) {
            SCOPED_TRACE(testing::Message() << f.name << " mode " << d.mode << " first " << d.first);
            GLEntry::glDisableClientState(kVertexArray);
            GLEntry::glDisableClientState(kColorArray);
            GLEntry::glBegin(d.mode);
            for (MUINT32 i = d.first; i < d.first + d.count; ++i) Immediate(f, v.data() + size_t(i) * kStride);
            GLEntry::glEnd();
            const Drawn immediate = Sorted(Take());
            ASSERT_FALSE(immediate.prims.empty());

            Point(f, v.data());
            GLEntry::glDrawArrays(d.mode, GLint(d.first), GLsizei(d.count));
            ExpectSame(Sorted(Take()), immediate, "copy mode");
            EXPECT_EQ(path->m_oArrays.sourceMode, kSourceModeCopy);

            GLEntry::glBindBuffer(kArrayBuffer, vbo);
            Point(f, nullptr);
            GLEntry::glBindBuffer(kArrayBuffer, 0);
            const MUINT32 lists = device->lists, ranges = device->rangeDraws;
            GLEntry::glDrawArrays(d.mode, GLint(d.first), GLsizei(d.count));
            ExpectSame(Sorted(Take()), immediate, "stream mode");
            EXPECT_EQ(path->m_oArrays.sourceMode, kSourceModeStream);
            EXPECT_EQ(device->rangeDraws - ranges, 1u) << "one range draw";
            EXPECT_EQ(device->lists, lists) << "no vertex went through the vertex buffer";

            GLEntry::glBegin(d.mode);
            for (MUINT32 i = d.first; i < d.first + d.count; ++i) GLEntry::glArrayElement(GLint(i));
            GLEntry::glEnd();
            ExpectSame(Sorted(Take()), immediate, "glArrayElement");
        }
        GLEntry::glDeleteBuffers(1, &vbo);
    }
    EXPECT_EQ(device->fetchFailures, 0u);
    EXPECT_EQ(device->badCodes, 0u);
    EXPECT_EQ(GLEntry::glGetError(), 0u);
    EXPECT_FALSE(board->DeviceError());
}

// On the board: a stream draw of GL_TRIANGLES with 7 vertices is one range
// draw of vertices 0-5 in the command buffer read back from board memory.
TEST_P(StreamRoad, TheBoardDrawsOneRangeOfWholePrimitives) {
    Start();
    if (HasFatalFailure()) return;
    const GLuint vbo = PointedBuffer(8);
    GLEntry::glDrawArrays(TRIANGLES, 0, 3);
    Take();
    board->SubmitAndReadDraws();
    GLEntry::glDrawArrays(TRIANGLES, 0, 7);
    const std::vector<std::vector<MUINT32>> ranges = board->SubmitAndReadRanges();
    ASSERT_EQ(ranges.size(), 1u);
    ASSERT_GE(ranges[0].size(), 2u);
    EXPECT_EQ(ranges[0][0], 0u);
    EXPECT_GE(ranges[0][1], 6u) << "the range of six vertices (padded)";
    EXPECT_EQ(Take().prims.size(), 2u);
    GLEntry::glDeleteBuffers(1, &vbo);
    EXPECT_FALSE(board->DeviceError());
}

// A draw longer than the vertex buffer is one range draw in stream mode and
// several lists in copy mode: both draw GL's primitives of the range. A line
// loop of more vertices than one batch of the vertex store surely holds
// shares its first vertex across batches: in stream mode it is drawn
// through copy mode too.
TEST_P(StreamRoad, SplitCopyDrawsEqualOneStreamDraw) {
    Start();
    if (HasFatalFailure()) return;
    const Format& f = kFormats[0];
    const std::vector<MUINT8> v = Vertices(f, 4001);
    const GLuint vbo = Buffer(kArrayBuffer, v.data(), v.size());
    GLEntry::glBindBuffer(kArrayBuffer, 0);
    for (GLenum mode : {TRIANGLES, TRIANGLE_STRIP, LINE_LOOP, QUAD_STRIP}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        Point(f, v.data());
        const MUINT32 lists = device->lists;
        GLEntry::glDrawArrays(mode, 1, 4000);
        const Drawn copy = Sorted(Take());
        EXPECT_GT(device->lists - lists, 1u) << "split into several lists";
        GLEntry::glBindBuffer(kArrayBuffer, vbo);
        Point(f, nullptr);
        GLEntry::glBindBuffer(kArrayBuffer, 0);
        const MUINT32 ranges = device->rangeDraws, listsBefore = device->lists;
        GLEntry::glDrawArrays(mode, 1, 4000);
        ExpectSame(Sorted(Take()), copy, "stream mode");
        const bool shared = mode == LINE_LOOP && 4000 > RsDrawPacketBuilder::kFewestStoreVertices;
        EXPECT_EQ(device->rangeDraws - ranges, shared ? 0u : 1u);
        if (shared) {
            EXPECT_GT(device->lists - listsBefore, 1u) << "drawn through copy mode";
        }
    }
    EXPECT_FALSE(board->DeviceError());
}

// The stream layout's key, streams and constant block: arrays numbered
// after the constant stream, the attributes of the layout without an array
// at their words in the block, the block uploaded and fetched.
TEST_P(StreamRoad, AttributesWithoutAnArrayComeFromTheConstantBlock) {
    Start();
    if (HasFatalFailure()) return;
    const std::vector<GLfloat> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const std::vector<GLfloat> tex = {0, 0, 1, 0, 0, 1, 1, 1};
    const GLuint pb = Buffer(kArrayBuffer, positions.data(), positions.size() * 4);
    GLEntry::glVertexPointer(3, kFloat, 0, nullptr);
    const GLuint tb = Buffer(kArrayBuffer, tex.data(), tex.size() * 4);
    GLEntry::glTexCoordPointer(2, kFloat, 0, nullptr);
    GLEntry::glBindBuffer(kArrayBuffer, 0);
    GLEntry::glEnableClientState(kVertexArray);
    GLEntry::glEnableClientState(kTexCoordArray);
    // Lighting needs a normal, texturing unit 0's coordinates; the colour comes along.
    GLEntry::glEnable(kLighting);
    GLEntry::glEnable(kTexture2D);
    GLEntry::glTexCoord2f(0, 0);
    GLEntry::glNormal3f(0.0f, 0.6f, 0.8f);
    GLEntry::glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    GLEntry::glDrawArrays(TRIANGLES, 0, 3);
    GLEntry::glFinish();
    ASSERT_EQ(path->m_oArrays.sourceMode, kSourceModeStream);
    const StreamLayout& L = Layout();
    ASSERT_EQ(L.streamCount, 3u) << "constant, vertex, texture unit 0";
    EXPECT_EQ(L.streams[0].stride, kStreamUnset);
    EXPECT_EQ(L.streams[0].offset, 0u);
    EXPECT_EQ(KeyStream(L.key, kWriterPosition), 1u);
    EXPECT_EQ(KeyStream(L.key, kWriterTexCoord0), 2u);
    EXPECT_EQ(KeyConstantOffset(L.key, kWriterNormal), 0u) << "the normal at word 0";
    EXPECT_EQ(KeyConstantOffset(L.key, kWriterPosition), 0xFFu);
    EXPECT_EQ(KeyConstantOffset(L.key, kWriterTexCoord0), 0xFFu);
    EXPECT_EQ(L.constantWords * 4, 12u) << "the normal alone: lighting takes no colour";
    EXPECT_EQ(L.key[0] & 0x7u << 16, 2u << 16) << "two coordinates from the array";
    // Each vertex fetched the current normal from the block.
    ASSERT_EQ(device->vertices.size(), 3u);
    const Attributes& last = device->vertices.back();
    EXPECT_EQ(last[kWriterNormal][1], 0.6f);
    EXPECT_EQ(last[kWriterNormal][2], 0.8f);
    EXPECT_EQ(last[kWriterTexCoord0][1], 1.0f);
    // A later normal reaches the next stream draw: the block goes up again.
    const MUINT32 uploads = device->uploads;
    GLEntry::glNormal3f(1.0f, 0.0f, 0.0f);
    GLEntry::glDrawArrays(TRIANGLES, 0, 3);
    Take();
    EXPECT_GT(device->uploads, uploads);
    // The same arrays set up again leave the key as it was.
    const MUINT32 updates = L.keyUpdates;
    path->SetSourceMode(kSourceModeStream, 1);
    EXPECT_EQ(L.keyUpdates, updates);
    GLEntry::glDisable(kLighting);
    GLEntry::glDisable(kTexture2D);
    GLuint names[] = {pb, tb};
    GLEntry::glDeleteBuffers(2, names);
    EXPECT_FALSE(board->DeviceError());
}

// Every attribute from an array: no constant stream, streams from 0; a
// colour of four unsigned bytes is format code 2, of three floats code 1.
TEST_P(StreamRoad, LayoutsWithoutConstantAttributesHaveNoConstantStream) {
    Start();
    if (HasFatalFailure()) return;
    for (const auto& [type, size, code] :
         {std::tuple{kUByte, 4, 2u}, std::tuple{kFloat, 3, 1u}, std::tuple{kByte, 4, 6u}}) {
        const Format f{"row", 3, kFloat, size, type};
        const std::vector<MUINT8> v = Vertices(f, 4);
        const GLuint b = Buffer(kArrayBuffer, v.data(), v.size());
        Point(f, nullptr);
        GLEntry::glBindBuffer(kArrayBuffer, 0);
        GLEntry::glDrawArrays(TRIANGLES, 0, 3);
        Take();
        const StreamLayout& L = Layout();
        EXPECT_EQ(L.streamCount, 2u);
        EXPECT_EQ(L.constantWords, 0u);
        EXPECT_NE(L.streams[0].stride, kStreamUnset);
        EXPECT_EQ(KeyStream(L.key, kWriterColor), 1u);
        EXPECT_EQ((L.key[0] >> 4) & 7, code);
        GLEntry::glDeleteBuffers(1, &b);
    }
}

// glDrawElements in stream mode: indices in client memory copied into the
// index buffer (exactly count × size bytes), from an element buffer not
// copied at all; on the board each is one indexed draw whose index data, in
// board memory, holds the draw's indices.
TEST_P(StreamRoad, IndexedStreamDrawsCopyClientIndicesOnly) {
    Start();
    if (HasFatalFailure()) return;
    std::vector<MUINT8> v;
    const GLuint vbo = PointedBuffer(12, &v);
    const GLushort idx[] = {7, 2, 11, 0, 9, 9, 3, 4, 5};
    const GLubyte small[] = {1, 2, 3};
    const GLuint ebo = Buffer(kElementBuffer, idx, sizeof idx);
    GLEntry::glBindBuffer(kElementBuffer, 0);
    board->SubmitAndReadDraws();
    // The indexed draw packet of the submission and the indices its data holds.
    auto boardIndices = [&](size_t n) {
        std::vector<MUINT32> out;
        MUINT32 packets = 0;
        for (const std::vector<MUINT32>& p : board->SubmitAndReadDraws()) {
            const MUINT32 op = (p[0] >> 24) & ~0x40u;
            if (op != kIndexDraw16 && op != kIndexDraw32) continue;
            packets += 1;
            const MUINT32 size = op == kIndexDraw16 ? 2 : 4;
            const MUINT8* at = p.size() == 3 ? board->BoardMemory(p[1], MUINT32(n) * size) : nullptr;
            if (at == nullptr) continue;
            for (size_t i = 0; i < n; ++i) {
                MUINT32 x = 0;
                std::memcpy(&x, at + i * size, size);
                out.push_back(x);
            }
        }
        EXPECT_EQ(packets, 1u) << "one indexed draw";
        return out;
    };
    const MUINT8* before = board->indices.WritePointer();
    const MUINT32 indexed = device->indexedDraws;
    GLEntry::glDrawElements(TRIANGLES, 9, kUShort, idx);
    EXPECT_EQ(board->indices.WritePointer() - before, 18) << "2 × count bytes";
    EXPECT_EQ(boardIndices(9), std::vector<MUINT32>(idx, idx + 9));
    GLEntry::glDrawElements(TRIANGLES, 3, kUByte, small);
    EXPECT_EQ(board->indices.WritePointer() - before, 21) << "one byte an index";
    EXPECT_EQ(boardIndices(3), (std::vector<MUINT32>{1, 2, 3}));
    GLEntry::glBindBuffer(kElementBuffer, ebo);
    GLEntry::glDrawElements(TRIANGLES, 6, kUShort, reinterpret_cast<const void*>(std::uintptr_t(6)));
    EXPECT_EQ(board->indices.WritePointer() - before, 21) << "nothing copied from an element buffer";
    EXPECT_EQ(boardIndices(6), std::vector<MUINT32>(idx + 3, idx + 9)) << "from the buffer's byte offset 6";
    Drawn got = Take();
    EXPECT_EQ(device->indexedDraws - indexed, 3u);
    EXPECT_EQ(path->m_oArrays.sourceMode, kSourceModeStream);
    // GL's triangles of the vertices the indices name.
    std::vector<Prim> want;
    auto add = [&](std::initializer_list<MUINT32> list) {
        std::vector<Position> p;
        for (MUINT32 i : list) {
            GLfloat a[3];
            std::memcpy(a, v.data() + size_t(i) * kStride, sizeof a);
            p.push_back({a[0], a[1], a[2], 1.0f});
        }
        Decompose(kTri, p, &want);
    };
    add({7, 2, 11, 0, 9, 9, 3, 4, 5});
    add({1, 2, 3});
    add({0, 9, 9, 3, 4, 5});
    std::sort(want.begin(), want.end());
    EXPECT_TRUE(got.prims == want);
    GLEntry::glBindBuffer(kElementBuffer, 0);
    GLuint names[] = {vbo, ebo};
    GLEntry::glDeleteBuffers(2, names);
    EXPECT_FALSE(board->DeviceError());
}

// What stream mode cannot draw goes to copy mode: a line loop of indices,
// an array in client memory beside an element buffer (glDrawArrays and
// glDrawElements), byte indices in an element buffer; the element-array
// commands are refused in stream mode.
TEST_P(StreamRoad, DrawsTheStreamsCannotServeFallBackToCopyMode) {
    Start();
    if (HasFatalFailure()) return;
    std::vector<MUINT8> v;
    const GLuint vbo = PointedBuffer(12, &v);
    const GLushort loop[] = {7, 9, 11};
    const MUINT32 lists = device->lists;
    GLEntry::glDrawElements(LINE_LOOP, 3, kUShort, loop);
    Drawn d = Take();
    EXPECT_EQ(d.prims.size(), 3u) << "the loop closes";
    EXPECT_EQ(path->m_oArrays.sourceMode, kSourceModeCopy);
    EXPECT_GT(device->lists + device->records, lists) << "drawn by the copy routines";
    // Stream mode again at the next validation; the element-array commands refuse.
    GLEntry::glEnableClientState(kVertexArray);
    GLEntry::glDrawArrays(TRIANGLES, 0, 3);
    ASSERT_EQ(path->m_oArrays.sourceMode, kSourceModeStream);
    GLEntry::glDrawElementArrayATI(TRIANGLES, 3);
    EXPECT_EQ(GLEntry::glGetError(), kInvalidOperation);
    GLEntry::glDrawRangeElementArrayATI(TRIANGLES, 0, 2, 3);
    EXPECT_EQ(GLEntry::glGetError(), kInvalidOperation);
    Take();
    // Colours in client memory and an element buffer bound: stream mode is
    // chosen for the element buffer, the draws go to copy mode.
    GLEntry::glColorPointer(4, kUByte, kStride, v.data() + kColourAt);
    const GLubyte bytes[] = {0, 1, 2};
    const GLuint ebo = Buffer(kElementBuffer, bytes, sizeof bytes);
    for (int k = 0; k < 2; ++k) {
        const MUINT32 ranges = device->rangeDraws, indexed = device->indexedDraws;
        if (k == 0)
            GLEntry::glDrawArrays(TRIANGLES, 0, 3);
        else
            GLEntry::glDrawElements(TRIANGLES, 3, kUByte, nullptr);
        d = Take();
        EXPECT_EQ(d.prims.size(), 1u) << k;
        EXPECT_EQ(device->rangeDraws, ranges) << k;
        EXPECT_EQ(device->indexedDraws, indexed) << k;
    }
    GLEntry::glBindBuffer(kElementBuffer, 0);
    GLuint names[] = {vbo, ebo};
    GLEntry::glDeleteBuffers(2, names);
    EXPECT_EQ(GLEntry::glGetError(), 0u);
}

// The argument checks and what stream draws skip: negative first or count,
// a bad index type, multi-draw elements past their checks, and draws whose
// vertices or indices pass a buffer's storage (dropped, no error).
TEST_P(StreamRoad, StreamDrawsCheckTheirArgumentsAndStayInsideTheStorage) {
    Start();
    if (HasFatalFailure()) return;
    const GLuint vbo = PointedBuffer(10);
    GLEntry::glDrawArrays(TRIANGLES, 0, 3);
    Take();
    ASSERT_EQ(path->m_oArrays.sourceMode, kSourceModeStream);
    const GLushort idx[] = {0, 1, 2};
    GLEntry::glDrawArrays(TRIANGLES, -1, 3);
    EXPECT_EQ(GLEntry::glGetError(), kInvalidValue);
    GLEntry::glDrawElements(TRIANGLES, -1, kUShort, idx);
    EXPECT_EQ(GLEntry::glGetError(), kInvalidValue);
    GLEntry::glDrawElements(TRIANGLES, 3, kFloat, idx);
    EXPECT_EQ(GLEntry::glGetError(), kInvalidValue);
    GLEntry::glDrawRangeElements(TRIANGLES, 3, 2, 3, kUShort, idx);
    EXPECT_EQ(GLEntry::glGetError(), kInvalidValue);
    const GLint firsts[] = {-1, 0};
    const GLsizei counts[] = {3, 3};
    GLEntry::glMultiDrawArrays(TRIANGLES, firsts, counts, 2);
    EXPECT_EQ(GLEntry::glGetError(), 0u);
    EXPECT_EQ(Take().prims.size(), 1u) << "the element with first -1 is skipped";
    // Past the storage: vertex 10 does not exist.
    const GLushort past[] = {0, 10, 2};
    GLEntry::glDrawArrays(TRIANGLES, 8, 3);
    GLEntry::glDrawElements(TRIANGLES, 3, kUShort, past);
    GLEntry::glDrawArrays(TRIANGLES, 0x7FFFFFFF, 3);
    EXPECT_TRUE(Take().prims.empty());
    EXPECT_EQ(GLEntry::glGetError(), 0u);
    // Indices the index buffer cannot take are drawn by the copy routines,
    // not dropped: every point, each at vertex 1.
    std::vector<GLuint> many(300000, 1);
    GLEntry::glDrawElements(POINTS, GLsizei(many.size()), kUInt, many.data());
    const auto drawn = Take().prims;
    EXPECT_EQ(drawn.size(), many.size());
    EXPECT_EQ(GLEntry::glGetError(), 0u);
    GLEntry::glDeleteBuffers(1, &vbo);
    EXPECT_FALSE(board->DeviceError());
}

// The fixed-function arrays of a deleted buffer: their bindings go back to
// 0 and their pointers are old offsets, which no command reads: the draws
// are refused with GL_INVALID_OPERATION and glArrayElement emits no vertex
// from them. A new buffer that reuses the name, the arrays pointed into it,
// is drawn as immediate mode draws the vertices.
TEST_P(StreamRoad, ADeletedBufferBehindEnabledArraysIsNotReadAndItsNameDrawsAgain) {
    Start();
    if (HasFatalFailure()) return;
    const Format& f = kFormats[0];
    const std::vector<MUINT8> v = Vertices(f, 6);
    GLEntry::glBegin(TRIANGLES);
    for (MUINT32 i = 0; i < 6; ++i) Immediate(f, v.data() + size_t(i) * kStride);
    GLEntry::glEnd();
    const Drawn immediate = Take();
    const GLuint vbo = Buffer(kArrayBuffer, v.data(), v.size());
    Point(f, nullptr);
    GLEntry::glDeleteBuffers(1, &vbo);  // still bound, the arrays enabled
    const GLushort indices[] = {0, 1, 2};
    GLEntry::glDrawArrays(TRIANGLES, 0, 6);
    EXPECT_EQ(GLEntry::glGetError(), kInvalidOperation) << "glDrawArrays";
    GLEntry::glDrawElements(TRIANGLES, 3, kUShort, indices);
    EXPECT_EQ(GLEntry::glGetError(), kInvalidOperation) << "glDrawElements";
    const GLint firsts[] = {0};
    const GLsizei counts[] = {3};
    GLEntry::glMultiDrawArrays(TRIANGLES, firsts, counts, 1);
    EXPECT_EQ(GLEntry::glGetError(), kInvalidOperation) << "glMultiDrawArrays";
    GLEntry::glBegin(TRIANGLES);
    for (GLint i = 0; i < 3; ++i) GLEntry::glArrayElement(i);
    GLEntry::glEnd();
    EXPECT_TRUE(Take().prims.empty()) << "nothing read through the old offsets";
    // The name again, for a new object holding the same vertices.
    EXPECT_EQ(Buffer(kArrayBuffer, v.data(), v.size()), vbo);
    Point(f, nullptr);
    GLEntry::glBindBuffer(kArrayBuffer, 0);
    GLEntry::glDrawArrays(TRIANGLES, 0, 6);
    EXPECT_EQ(GLEntry::glGetError(), 0u);
    ExpectSame(Take(), immediate, "the new object");
    GLEntry::glDeleteBuffers(1, &vbo);
    EXPECT_EQ(device->fetchFailures, 0u);
    EXPECT_FALSE(board->DeviceError());
}

// After glDrawElementArrayATI in copy mode with an element buffer bound,
// the path switches to stream mode for the commands that follow.
TEST_P(StreamRoad, ElementArrayCommandsSwitchToStreamModeAfterwards) {
    Start();
    if (HasFatalFailure()) return;
    const Format& f = kFormats[0];
    const std::vector<MUINT8> v = Vertices(f, 6);
    Point(f, v.data());
    const GLuint idx[] = {0, 1, 2};
    GLEntry::glElementPointerATI(kUInt, idx);
    GLEntry::glDrawArrays(TRIANGLES, 0, 3);
    ASSERT_EQ(path->m_oArrays.sourceMode, kSourceModeCopy);
    Take();
    const GLuint ebo = Buffer(kElementBuffer, idx, sizeof idx);
    path->SetSourceMode(kSourceModeCopy, 1);
    path->DrawElementArrayCopy(TRIANGLES, 3);
    EXPECT_EQ(path->m_oArrays.sourceMode, kSourceModeStream);
    EXPECT_EQ(Take().prims.size(), 1u);
    GLEntry::glBindBuffer(kElementBuffer, 0);
    GLEntry::glDeleteBuffers(1, &ebo);
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, StreamRoad, ::testing::Values(Mode::Direct, Mode::Kernel), rsroad::ModeName);

}  // namespace
