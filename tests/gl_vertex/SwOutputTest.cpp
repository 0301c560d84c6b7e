// The software path's processed-vertex output: the output format the state
// asks for, the depth encoding against a single-precision model of its
// formula, and, in the vertex DMA buffer on the simulated board, the
// vertices written, the write position's alignment, the mirror, the
// reservation and the range draws handed to the device.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "WDDM/Interface/RsDmaTag.h"
#include "gl_vertex/BoardVertexLink.h"
#include "gl_vertex/GuardedBytes.h"
#include "gl_vertex/RangeDevice.h"
#include "tests/rs_e2e/RoadFixture.h"

namespace {

using rsroad::Mode;

// ---- Format --------------------------------------------------------------------------

struct FormatRow {
    const char* what;
    SwOutputInputs in;
    MUINT32 word0;
    MUINT32 size;
    MINT32 depthSet, extraSet;
    MUINT8 clearStipple;
};

SwOutputInputs In(std::initializer_list<MUINT32> units, MINT32 depthUnit = -1) {
    SwOutputInputs r;
    for (MUINT32 u : units) r.textureEnabled[u] = 1;
    if (depthUnit >= 0) r.depthCompare[depthUnit] = 1;
    return r;
}
template <class F>
SwOutputInputs With(SwOutputInputs r, F f) {
    f(r);
    return r;
}

TEST(SwOutputFormat, WordZeroAndSizeFollowTheState) {
    constexpr MUINT32 kCodes01 = (4u << 16) | (4u << 19);
    const FormatRow rows[] = {
        {"position and colour", In({}), 0x0852, 32, -1, -1, 0},
        {"separate specular", With(In({}), [](auto& r) { r.separateSpecular = 1; }), 0x0D52, 48, -1, -1, 0},
        {"fog from a fog coordinate",
         With(In({}),
              [](auto& r) {
                  r.fogEnabled = 1;
                  r.fogCoordFromDepth = 0;
              }),
         0x0D52, 48, -1, -1, 0},
        {"fog from depth", With(In({}), [](auto& r) { r.fogEnabled = 1; }), 0x0852, 32, -1, -1, 0},
        {"colour sum, unlit", With(In({}), [](auto& r) { r.colorSumEnabled = 1; }), 0x0D52, 48, -1, -1, 0},
        {"colour sum, lit",
         With(In({}),
              [](auto& r) {
                  r.colorSumEnabled = 1;
                  r.lightingEnabled = 1;
              }),
         0x0852, 32, -1, -1, 0},
        {"two units", In({0, 1}), 0x0852 | kCodes01, 64, -1, -1, 0},
        {"point size", With(In({}), [](auto& r) { r.pointSize = 1; }), 0x10000852, 36, -1, -1, 0},
        {"depth encoding on unit 0 gets set 1", In({0}, 0), 0x0852 | kCodes01, 64, 1, -1, 0},
        {"depth encoding, all four sets taken", In({0, 1, 2, 3}, 2), 0x0852 | kCodes01 | (4u << 22) | (4u << 25), 96,
         -1, -1, 0},
        {"depth encoding with the fragment-shader extension",
         With(In({0}, 0), [](auto& r) { r.fragmentShaderExt = 1; }), 0x0852 | (4u << 16), 48, -1, -1, 0},
        {"line stipple takes the next set", With(In({0}), [](auto& r) { r.lineStipple = 1; }), 0x0852 | kCodes01, 64,
         -1, 1, 0},
        {"units 0 and 2: no depth set, no stipple set", With(In({0, 2}, 0), [](auto& r) { r.polygonStipple = 1; }),
         0x0852 | (4u << 16) | (4u << 22), 64, -1, 2, 1},
        {"depth set then stipple set", With(In({0}, 0), [](auto& r) { r.polygonStipple = 1; }),
         0x0852 | kCodes01 | (4u << 22), 80, 1, 2, 0},
    };
    for (const FormatRow& r : rows) {
        SCOPED_TRACE(r.what);
        const SwOutputFormat f = DeriveSwOutputFormat(r.in);
        EXPECT_EQ(f.word0, r.word0);
        EXPECT_EQ(f.size, r.size);
        EXPECT_EQ(f.depthSet, r.depthSet);
        EXPECT_EQ(f.extraSet, r.extraSet);
        EXPECT_EQ(f.clearStipple, r.clearStipple);
    }
}

TEST(SwOutputFormat, TheLastDepthUnitWinsAndLequalSetsTheSign) {
    SwOutputInputs r = In({0, 1}, 0);
    r.depthCompare[1] = 1;
    r.compareLequal[1] = 1;
    const SwOutputFormat f = DeriveSwOutputFormat(r);
    EXPECT_EQ(f.depthUnit, 1u);
    EXPECT_EQ(f.depthSign, 1);
    EXPECT_EQ(f.depthSet, 2);
}

// ---- Depth encoding ---------------------------------------------------------------------

// The formula step by step in single precision, bytes scaled by x * 257 / 65536.
void ModelEncode(float r, float q, float s, bool bSign, float* out) {
    const float bias = bSign ? q * (1.0f / 1024.0f) : q * (-1.0f / 1024.0f);
    float t = (r - bias) * s;
    if (std::isnan(t) || t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    double d = std::floor(double(16777216.0f * t));
    if (d > 16777215.0) d = 16777215.0;
    const unsigned u = unsigned(d);
    const unsigned bytes[3] = {u / 65536, (u / 256) % 256, u % 256};
    for (int k = 0; k < 3; ++k) out[k] = float(bytes[k]) * 257.0f / 65536.0f;
    out[3] = q * s;
}

TEST(SwDepthEncoding, WorkedExamplesAndUnsafeInputs) {
    GLfloat af[4];
    // t = 0.5 (r chosen so that r - bias is exactly 0.5 with q = 0).
    SwDepthEncode(0.5f, 0.0f, 1.0f, 0, af);
    EXPECT_EQ(af[0], 128.0f * 257 / 65536);
    EXPECT_EQ(af[1], 0.0f);
    EXPECT_EQ(af[2], 0.0f);
    SwDepthEncode(3.0f, 2.0f, 1.0f, 1, af);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(af[k], 255.0f * 257 / 65536) << "t >= 1";
    EXPECT_EQ(af[3], 2.0f);
    // All-zero r makes the scale infinite; NaN and infinite t clamp before conversion.
    const GLfloat fInf = 1.0f / 0.0f, fNaN = std::nanf("");
    SwDepthEncode(0.0f, 0.0f, fInf, 0, af);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(af[k], 0.0f);
    SwDepthEncode(fNaN, 1.0f, 1.0f, 0, af);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(af[k], 0.0f);
    SwDepthEncode(0.5f, 0.0f, fInf, 0, af);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(af[k], 255.0f * 257 / 65536);
}

TEST(SwDepthEncoding, MatchesTheModelOnADenseGrid) {
    MUINT32 uiMismatches = 0;
    for (int ir = -20; ir <= 1100; ++ir)
        for (int iq = 0; iq <= 8; ++iq)
            for (float s : {0.25f, 0.999f, 1.0f, 1.5f, 3.0f})
                for (bool bSign : {false, true}) {
                    const float r = ir / 1000.0f + 1.0f / 4096, q = iq * 0.375f;
                    GLfloat got[4];
                    float want[4];
                    SwDepthEncode(r, q, s, bSign, got);
                    ModelEncode(r, q, s, bSign, want);
                    if (std::memcmp(got, want, sizeof got) != 0 && ++uiMismatches < 5)
                        ADD_FAILURE() << "r " << r << " q " << q << " s " << s << " sign " << bSign;
                }
    EXPECT_EQ(uiMismatches, 0u);
}

// ---- Output into the vertex buffer -----------------------------------------------------------

class SwOutputRoad : public rsroad::Road {
protected:
    // The board's vertex buffer and mirror, a buffer set whose vertex buffer
    // is a view of the board's, and a path on it.
    void SetUp() override {
        Road::SetUp();
        if (HasFatalFailure()) return;
        board = std::make_unique<BoardVertexLink>(services, memory);
        ASSERT_TRUE(board->Start());
        set = new GLBufferSet;
        ASSERT_TRUE(set->m_oStreams.Usable());
        set->m_oVertices.Assign(board->vertices);
        path = MNew<SoftwareVertexPath>(nullptr, nullptr);
        ASSERT_NE(path, nullptr);
        path->AttachBufferSet(set);
        path->SetOutputDevice(&device);
    }
    void Finish() override {
        delete path;
        path = nullptr;
        delete set;
        set = nullptr;
        // The board maps and releases its vertex and list buffers; the mirror is ours.
        if (board != nullptr) board->mirror.Release();
        board.reset();
        WGLICDLink::Instance() = WGLICDLink();
    }
    SwVertexStream& S(MUINT32 k) { return set->m_oStreams[k]; }
    void Put(MUINT32 k, MUINT32 i, std::initializer_list<GLfloat> v) {
        std::memcpy(S(k).first + size_t(i) * S(k).stride, std::data(v), v.size() * 4);
    }
    static std::vector<GLfloat> Read(const MUINT8* p, MUINT32 n) {
        std::vector<GLfloat> v(n);
        std::memcpy(v.data(), p, n * 4);
        return v;
    }
    // Stored vertex i with distinct window position, colours and coordinates.
    void StoreVertex(MUINT32 i) {
        const GLfloat f = GLfloat(i);
        Put(kSwWindowPosition, i, {10 + f, 20 + f, 0.25f, 2.0f});
        Put(kSwFrontColor, i, {0.1f, 0.2f, 0.3f, 0.4f});
        Put(kSwBackColor, i, {0.5f, 0.6f, 0.7f, 0.8f});
        Put(kSwFrontSecondaryColor, i, {1, 2, 3, 4});
        Put(kSwBackSecondaryColor, i, {5, 6, 7, 8});
        for (MUINT32 u = 0; u < 4; ++u) Put(kSwTexCoordOut0 + u, i, {GLfloat(u), f, 0.5f, 1.0f});
    }

    std::unique_ptr<BoardVertexLink> board;
    GLBufferSet* set = nullptr;
    SoftwareVertexPath* path = nullptr;
    vertexrig::RangeDevice device;
};

TEST_P(SwOutputRoad, AFormatChangeMovesTheWritePositionToTheNextWholeVertex) {
    GLDmaBuffer& b = path->views[0].dma;
    ASSERT_NE(b.Start(), nullptr);
    b.Advance(64 - MUINT32(b.WritePointer() - b.Start()));
    path->ApplyOutputFormat(SwOutputInputs{});
    EXPECT_EQ(b.WritePointer() - b.Start(), 96) << "64 is a whole 32-byte vertex and still advances";
    EXPECT_EQ(device.stride, 32u);
    EXPECT_EQ(path->recordEmissions, 1u);
    path->ApplyOutputFormat(SwOutputInputs{});
    EXPECT_EQ(b.WritePointer() - b.Start(), 96) << "an unchanged record moves nothing";
    EXPECT_EQ(path->recordEmissions, 1u);
    SwOutputInputs r;
    r.separateSpecular = 1;
    path->ApplyOutputFormat(r);
    EXPECT_EQ(b.WritePointer() - b.Start(), 144);
    EXPECT_EQ(path->outputRecord[0], 0x0D52u);
    EXPECT_EQ(path->outputRecord[3], ~0u);
}

TEST_P(SwOutputRoad, ProcessedVerticesInTheirLayout) {
    SwOutputInputs r;
    r.separateSpecular = 1;
    r.textureEnabled[0] = 1;
    r.polygonStipple = 1;  // the extra set is set 1, after unit 0's
    path->ApplyOutputFormat(r);
    ASSERT_EQ(path->format.size, 48u + 16 + 16);
    ASSERT_EQ(path->format.extraSet, 1);
    for (MUINT32 i = 0; i < 3; ++i) StoreVertex(i);
    ASSERT_TRUE(path->EnsureCapacity(3));
    EXPECT_GE(path->views[0].remaining, SoftwareVertexPath::kMinReservation);
    const MUINT8* p = path->views[0].dma.WritePointer();
    path->EmitProcessedVertex(0, false, 0.0f, 1.0f, 0);
    path->EmitProcessedVertex(1, true, 0.9f, 1.0f, 2);
    EXPECT_EQ(path->views[0].dma.WritePointer(), p + 2 * 80);
    // Vertex 0: position, front colour, front secondary, unit 0's
    // coordinates, and without an edge the extra set's own coordinates.
    EXPECT_EQ(Read(p, 20), (std::vector<GLfloat>{10, 20, 0.25f, 2, 0.1f, 0.2f, 0.3f, 0.4f, 1,    2,
                                                 3,  4,  0,     0, 0.5f, 1,    1,    0,    0.5f, 1}));
    // Vertex 1: back colours, z clamped to 1, the edge coordinate 31/32 over w in the extra set.
    EXPECT_EQ(Read(p + 80, 20), (std::vector<GLfloat>{11, 21, 1.0f, 2, 0.5f, 0.6f, 0.7f,           0.8f, 5, 6,
                                                      7,  8,  0,    1, 0.5f, 1,    31.0f / 32 / 2, 0,    0, 0.5f}));
}

TEST_P(SwOutputRoad, TheDepthEncodedSetAndTheMirror) {
    SwOutputInputs r;
    r.textureEnabled[0] = 1;
    r.depthCompare[0] = 1;
    path->ApplyOutputFormat(r);
    ASSERT_EQ(path->format.depthSet, 1);
    constexpr MUINT32 kSystemMemory = 2;
    ASSERT_EQ(board->mirror.Map(kSystemMemory, 1u << 18, 1), 1u);
    path->views[1].dma.Assign(board->mirror);
    path->mirrorInUse = 1;
    StoreVertex(0);
    ASSERT_TRUE(path->EnsureCapacity(1));
    const MUINT32 auiRemaining[2] = {path->views[0].remaining, path->views[1].remaining};
    const MUINT8* p0 = path->views[0].dma.WritePointer();
    const MUINT8* p1 = path->views[1].dma.WritePointer();
    path->EmitProcessedVertex(0, false, 0.0f, 1.0f, 0);
    for (MUINT32 k = 0; k < 2; ++k) {
        EXPECT_EQ(path->views[k].remaining, auiRemaining[k] - 1);
        EXPECT_EQ(path->views[k].nextIndex, path->views[k].firstIndex + 1);
    }
    EXPECT_EQ(path->views[1].dma.WritePointer(), p1 + 64);
    EXPECT_EQ(Read(p0, 16), Read(p1, 16)) << "the mirror holds the same vertex";
    GLfloat afWant[4];
    SwDepthEncode(0.5f, 1.0f, 1.0f, 0, afWant);  // r, q of unit 0 after the matrix
    EXPECT_EQ(Read(p0 + 48, 4), std::vector<GLfloat>(afWant, afWant + 4));
}

TEST_P(SwOutputRoad, RangesDrawnPerPrimitiveCode) {
    path->ApplyOutputFormat(SwOutputInputs{});
    for (MUINT32 i = 0; i < 5; ++i) StoreVertex(i);
    path->SetPrimitiveMode(4);
    ASSERT_TRUE(path->EnsureCapacity(3));
    const MUINT32 uiFirst = path->views[0].firstIndex;
    for (MUINT32 i = 0; i < 3; ++i) path->EmitProcessedVertex(i, false, 0, 1, 0);
    path->SetPrimitiveMode(1);  // a new code: the triangles go first
    path->EmitProcessedVertex(3, false, 0, 1, 0);
    path->EmitProcessedVertex(4, false, 0, 1, 0);
    path->SubmitPending();
    const MUINT32 uiBase = path->views[0].reservationOffset;
    EXPECT_EQ(device.ranges, (std::vector<vertexrig::RangeDevice::Range>{{4, uiFirst, uiFirst + 3, uiBase},
                                                                         {1, uiFirst + 3, uiFirst + 5, uiBase}}));
}

TEST_P(SwOutputRoad, ReciprocalOfTheLargestR) {
    path->ApplyOutputFormat(In({0}, 0));
    Put(kSwTexCoordOut0, 0, {0, 0, 2.0f, 1});
    Put(kSwTexCoordOut0, 1, {0, 0, -2.0f, 1});
    Put(kSwTexCoordOut0, 2, {0, 0, -4.0f, 1});
    EXPECT_EQ(path->ReciprocalOfLargestZ(0, 1, -1), -0.5f) << "equal magnitudes keep the second";
    EXPECT_EQ(path->ReciprocalOfLargestZ(1, 0, -1), 0.5f);
    EXPECT_EQ(path->ReciprocalOfLargestZ(0, 1, 2), -0.25f);
}

// ---- Lists of indices --------------------------------------------------------------------

// The vertices of a list of indices against those of one call per vertex
// with the same arguments, over the layouts (point size, secondary colours,
// one to four sets, the stipple set, the depth-encoded set, the drawable
// origin, the mirror), both sides, a depth offset that clamps either way,
// an edge, lists in and out of order with repeats, and a reservation that
// runs out inside the list. Every source stream holds just the vertices the
// lists name and ends at an inaccessible page, and so does the write of
// the list's last vertex in the vertex buffer.
TEST_P(SwOutputRoad, AListOfIndicesWritesWhatOneCallPerVertexWrites) {
    constexpr MUINT32 kVertices = 300;
    const size_t uiPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    struct Layout {
        const char* what;
        SwOutputInputs in;
        bool origin = false;
        bool mirror = false;
    };
    auto with = [](SwOutputInputs r, auto f) {
        f(r);
        return r;
    };
    const Layout layouts[] = {
        {"position and colour", In({})},
        {"separate specular", With(In({}), [](auto& r) { r.separateSpecular = 1; })},
        {"point size alone", With(In({}), [](auto& r) { r.pointSize = 1; })},
        {"point size, secondary colour and four sets", with(In({0, 1, 2, 3}),
                                                            [](auto& r) {
                                                                r.pointSize = 1;
                                                                r.separateSpecular = 1;
                                                            })},
        {"units 1 and 3, off the drawable's buffer", In({1, 3}), true},
        {"the stipple set after unit 0", With(In({0}), [](auto& r) { r.polygonStipple = 1; })},
        {"the depth-encoded set", In({0}, 0)},
        {"two units and the mirror", In({0, 1}), false, true},
    };
    struct Call {
        bool back;
        GLfloat offset;
        MUINT32 edge;
    };
    const Call calls[] = {{false, 0.0f, 0}, {true, 0.625f, 0}, {false, -0.5f, 2}};
    std::mt19937 g(75);
    std::vector<std::vector<MUINT32>> lists = {{0}, {kVertices - 1, 2}, {3, 3, 1}};
    std::vector<MUINT32> l64(64), l200(200);
    for (MUINT32 k = 0; k < 64; ++k) l64[k] = k;
    std::shuffle(l64.begin(), l64.end(), g);
    l64[10] = l64[11];
    for (MUINT32& i : l200) i = std::uniform_int_distribution<MUINT32>(0, kVertices - 1)(g);
    l200.back() = kVertices - 1;
    lists.push_back(l64);
    lists.push_back(l200);

    // Every stream the output reads, on its own guarded array of the batch's vertices.
    const MUINT32 auiStreams[] = {kSwWindowPosition,      kSwPointSize,          kSwFrontColor,   kSwBackColor,
                                  kSwFrontSecondaryColor, kSwBackSecondaryColor, kSwTexCoordOut0, kSwTexCoordOut0 + 1,
                                  kSwTexCoordOut0 + 2,    kSwTexCoordOut0 + 3};
    std::vector<std::unique_ptr<GuardedBytes>> arrays;
    for (MUINT32 k : auiStreams) {
        arrays.push_back(std::make_unique<GuardedBytes>(size_t(kVertices) * S(k).stride));
        ASSERT_NE(arrays.back()->data, nullptr);
        MUINT8* p = arrays.back()->data;
        for (size_t b = 0; b < size_t(kVertices) * S(k).stride; b += 4) {
            // Any bit pattern for the copied values; positions with z about [-1, 2], a NaN and a -0 among them.
            GLfloat f = std::uniform_real_distribution<GLfloat>(-1.0f, 2.0f)(g);
            if (k != kSwWindowPosition) {
                const MUINT32 u = static_cast<MUINT32>(g());
                std::memcpy(&f, &u, 4);
            }
            std::memcpy(p + b, &f, 4);
        }
        ASSERT_TRUE(S(k).SetWindow(p));
    }
    const GLfloat fNaN = std::nanf(""), fMinusZero = -0.0f;
    std::memcpy(arrays[0]->data + 16 * 3 + 8, &fNaN, 4);
    std::memcpy(arrays[0]->data + 16 * 2, &fMinusZero, 4);

    constexpr MUINT32 kSystemMemory = 2;
    ASSERT_EQ(board->mirror.Map(kSystemMemory, 1u << 20, 1), 1u);
    MUINT32 uiCases = 0;
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.what);
        path->mirrorInUse = 0;
        path->pointSizeFlag = l.in.pointSize;  // as the state gives the format its point size
        path->ApplyOutputFormat(l.in);
        path->drawBufferAvailable = l.origin ? 0 : 1;
        path->originX = 12.5f;
        path->originY = -3.25f;
        if (l.mirror) {
            path->views[1].dma.Assign(board->mirror);
            path->mirrorInUse = 1;
        }
        const MUINT32 uiSize = path->format.size;
        for (const Call& c : calls)
            for (const std::vector<MUINT32>& list : lists)
                for (bool bShort : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << "side " << c.back << " offset " << c.offset << " edge "
                                                      << c.edge << " list of " << list.size() << " short " << bShort);
                    const MUINT32 n = static_cast<MUINT32>(list.size()), uiRoom = bShort ? n / 2 : n;
                    const MUINT32 uiNeed = 2 * n + 2 * static_cast<MUINT32>(uiPage / uiSize) + 4;
                    if (path->views[0].remaining < uiNeed || (l.mirror && path->views[1].remaining < uiNeed)) {
                        path->views[0].remaining = path->views[1].remaining = 0;
                        ASSERT_TRUE(path->EnsureCapacity(uiNeed));
                    }
                    const GLfloat fScale = 1.5f;
                    // Runs the list with uiRoom vertices of room: the bytes
                    // written in each view and how far the counters moved.
                    struct Outcome {
                        std::vector<MUINT8> bytes[2];
                        MUINT32 written[2], indices[2];
                    };
                    auto run = [&](bool bList, Outcome& o) {
                        MUINT32 auiKept[2];
                        const MUINT8* apucAt[2];
                        MUINT32 auiNext[2];
                        for (MUINT32 k = 0; k < 1u + l.mirror; ++k) {
                            SwOutputView& v = path->views[k];
                            auiKept[k] = v.remaining - uiRoom;
                            v.remaining = uiRoom;
                            apucAt[k] = v.dma.WritePointer();
                            auiNext[k] = v.nextIndex;
                        }
                        if (bList)
                            path->EmitProcessedVertices(list.data(), n, c.back, c.offset, fScale, c.edge);
                        else
                            for (MUINT32 i : list) path->EmitProcessedVertex(i, c.back, c.offset, fScale, c.edge);
                        for (MUINT32 k = 0; k < 1u + l.mirror; ++k) {
                            SwOutputView& v = path->views[k];
                            o.written[k] = static_cast<MUINT32>(v.dma.WritePointer() - apucAt[k]);
                            o.indices[k] = v.nextIndex - auiNext[k];
                            o.bytes[k].assign(apucAt[k], apucAt[k] + o.written[k]);
                            EXPECT_EQ(v.remaining, uiRoom - o.indices[k]);
                            v.remaining += auiKept[k];
                        }
                    };
                    Outcome want, got;
                    run(false, want);
                    // The list's last vertex ends where an inaccessible page begins.
                    GLDmaBuffer& b = path->views[0].dma;
                    const std::uintptr_t uiAt = reinterpret_cast<std::uintptr_t>(b.WritePointer());
                    const std::uintptr_t uiEnd = (uiAt + want.written[0] + uiPage - 1) / uiPage * uiPage;
                    const MUINT32 uiSkip = static_cast<MUINT32>(uiEnd - want.written[0] - uiAt);
                    ASSERT_LE(reinterpret_cast<MUINT8*>(uiEnd) + uiPage, b.End());
                    b.Advance(uiSkip);
                    path->views[0].remaining -= (uiSkip + uiSize - 1) / uiSize;
                    if (l.mirror) {
                        path->views[1].dma.Advance(uiSkip);
                        path->views[1].remaining -= (uiSkip + uiSize - 1) / uiSize;
                    }
                    void* pvGuard = reinterpret_cast<void*>(uiEnd);
                    ASSERT_EQ(mprotect(pvGuard, uiPage, PROT_NONE), 0);
                    run(true, got);
                    ASSERT_EQ(mprotect(pvGuard, uiPage, PROT_READ | PROT_WRITE), 0);
                    for (MUINT32 k = 0; k < 1u + l.mirror; ++k) {
                        EXPECT_EQ(got.written[k], want.written[k]) << "view " << k;
                        EXPECT_EQ(got.indices[k], want.indices[k]) << "view " << k;
                        EXPECT_EQ(got.written[k], got.indices[k] * uiSize) << "view " << k;
                        EXPECT_TRUE(got.bytes[k] == want.bytes[k]) << "view " << k;
                    }
                    EXPECT_EQ(want.indices[0], uiRoom);
                    ++uiCases;
                }
    }
    path->mirrorInUse = 0;
    path->pointSizeFlag = 0;
    for (MUINT32 k : auiStreams) S(k).ClearWindow();
    EXPECT_EQ(uiCases, 8u * 3 * 5 * 2);
}

// The set's vertex buffer and its mirror are mapped by lock. The path's
// view of one runs full while the engine still reads its memory, so that
// the view takes fresh memory of the same resource: from then on the
// engine reads only that. After the flush each of the set's buffers (which
// the other paths write through) continues where its view stopped, the one
// in the fresh memory, so that what is written through it next is what the
// engine reads.
TEST_P(SwOutputRoad, TheSetsBuffersFollowTheirViewsIntoFreshMemory) {
    ASSERT_EQ(board->mirror.Map(kBufferSetVertexMirror.usage, 1u << 20, 1), 1u);
    set->m_oVertexMirror.Assign(board->mirror);
    set->m_ucVertexMirror = 1;
    path->AttachBufferSet(set);
    ASSERT_EQ(path->mirrorInUse, 1u);
    path->ApplyOutputFormat(SwOutputInputs{});
    ASSERT_EQ(path->format.size, 32u);
    for (MUINT32 i = 0; i < 3; ++i) StoreVertex(i);
    GLDmaBuffer* const apoSet[2] = {&set->m_oVertices, &set->m_oVertexMirror};
    for (MUINT32 full = 0; full < 2; ++full) {
        SCOPED_TRACE(full == 0 ? "the vertex buffer runs full" : "the mirror runs full");
        GLDmaBuffer& b = *apoSet[full];
        ASSERT_TRUE(b.MappedByLock());
        RsDrawObject* r = nullptr;
        {
            DeviceLockScope lock;
            r = WGLICDLink::Instance().CoreLink()->FindResourceByHandle(b.AllocationHandle());
        }
        ASSERT_NE(r, nullptr);
        const MUINT8* pucOld = b.Start();
        // A tag ahead of every tag the board passed: the old memory is busy.
        r->StampTag(WGLICDLink::Instance().CoreLink()->GetMainWriter()->GetNextTag() + (MUINT64(1) << 36), 0, 1);
        GLDmaBuffer& v = path->views[full].dma;
        v.Advance(MUINT32(v.End() - v.WritePointer()) - 64);
        ASSERT_TRUE(path->EnsureCapacity(3));
        ASSERT_NE(v.Start(), pucOld) << "the view took fresh memory";
        for (MUINT32 i = 0; i < 3; ++i) path->EmitProcessedVertex(i, false, 0, 1, 0);
        MUINT32 auiOffset[2];
        for (MUINT32 k = 0; k < 2; ++k) auiOffset[k] = path->views[k].reservationOffset;
        path->Flush();
        for (MUINT32 k = 0; k < 2; ++k) {
            SCOPED_TRACE(k == 0 ? "the vertex buffer" : "the mirror");
            GLDmaBuffer& c = *apoSet[k];
            EXPECT_EQ(c.Start(), path->views[k].dma.Start());
            EXPECT_EQ(c.End() - c.Start(), 1 << 20);
            EXPECT_EQ(c.WritePointer() - c.Start(), auiOffset[k] + 3 * 32) << "it continues after the view's vertices";
            const MUINT8* pucVertices = board->DmaBytesOnBoard(c.AllocationHandle(), auiOffset[k], 96);
            ASSERT_NE(pucVertices, nullptr);
            EXPECT_EQ(Read(pucVertices, 4), (std::vector<GLfloat>{10, 20, 0.25f, 2})) << "the view's vertices";
            // Another path's vertices through the set's buffer reach the engine.
            ASSERT_EQ(c.Reserve(64), 1u);
            const MUINT32 uiNext = c.GetUsedBytes();
            std::memset(c.WritePointer(), 0x5A + int(full), 64);
            c.Advance(64);
            c.Begin();
            const MUINT8* pucNext = board->DmaBytesOnBoard(c.AllocationHandle(), uiNext, 64);
            ASSERT_NE(pucNext, nullptr);
            EXPECT_EQ(std::vector<MUINT8>(pucNext, pucNext + 64), std::vector<MUINT8>(64, MUINT8(0x5A + full)));
        }
        r->GetTagRecord()->SetTag(0, kDmaTagBoth, 1);
        path->Activate();
    }
    path->mirrorInUse = 0;
}

INSTANTIATE_TEST_SUITE_P(Direct, SwOutputRoad, ::testing::Values(Mode::Direct), rsroad::ModeName);

// Without a mapped vertex buffer no reservation succeeds: nothing is written.
TEST(SwOutputWithoutBuffer, AFailedReservationEmitsNothing) {
    GlobalAllocator::Acquire();
    {
        GLBufferSet oSet;
        SoftwareVertexPath oPath(nullptr, nullptr);
        oSet.m_oVertices.Init();
        oPath.AttachBufferSet(&oSet);
        oPath.ApplyOutputFormat(SwOutputInputs{});
        EXPECT_FALSE(oPath.EnsureCapacity(3));
        oPath.EmitProcessedVertex(0, false, 0, 1, 0);
        EXPECT_EQ(oPath.views[0].nextIndex, 0u);
        EXPECT_EQ(oPath.views[0].dma.WritePointer(), nullptr);
    }
    GlobalAllocator::Release();
}

}  // namespace
