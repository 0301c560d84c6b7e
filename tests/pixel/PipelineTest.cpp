// Colour pipelines assembled from the stages: the transfer step, the direct
// path against the quad path, readback with reverse and byte order, drawing
// with the zoom, the pipelines against the GL 2.0 oracle, and allocation
// failures.
#include <cmath>
#include <vector>

#include "Common/ICD/GL/API/GLDrawTable.h"
#include "PipelineAssembly.h"

using namespace pixeltest;

namespace {

// FloatQuad is stored alpha first, so the arguments are reversed here. The tests read components
// back through kQuadR, kQuadG and kQuadA and not by position.
FloatQuad Quad(float r, float g, float b, float a) { return FloatQuad{{a, b, g, r}}; }

// Equality is the exact comparison of four floats, with no tolerance. The zooms and raster
// positions used below are multiples of a half or a quarter, so the expected corners have no
// rounding error.
struct Vertex {
    float x, y, z, w;
    bool operator==(const Vertex&) const = default;
};
// Found by argument-dependent lookup when a vertex comparison fails, so it has to stay in the same
// namespace as Vertex.
std::ostream& operator<<(std::ostream& o, const Vertex& v) {
    return o << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}

// A draw table that records the vertices it is given, and a colour sink.
class RecordingTable final : public GLInertDrawTable, public PixelColorSink {
public:
    RecordingTable() {
        // The draw table calls through a pointer to a GLDrawTable member, so the derived member
        // pointer is cast to the base type. That is valid because the object it is called on is a
        // RecordingTable.
        entries.Vertex4f =
            static_cast<void (GLDrawTable::*)(GLfloat, GLfloat, GLfloat, GLfloat)>(&RecordingTable::OnVertex);
    }
    void OnVertex(GLfloat x, GLfloat y, GLfloat z, GLfloat w) { vertices.push_back({x, y, z, w}); }
    void Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) override { colors.push_back(Quad(r, g, b, a)); }
    // Vertices and colours go to separate lists. A test can match them by index, four vertices to
    // one colour for a quad, but their relative order is not recorded.
    std::vector<Vertex> vertices;
    std::vector<FloatQuad> colors;
};

// The fixture adds a store, a draw target and a raster position to the transfer mode of PixelTest.
// Tests change the store and the mode first and build the pipeline afterwards, since the zoom, for
// one, is read at construction.
class PipelineTest : public PixelTest {
protected:
    PixelStoreHalf store;
    RecordingTable table;
    // The same table serves as vertex sink and colour sink, and 7 is the value a pipeline must
    // hand on as drawValue. The table is declared first because its address is converted to two
    // base pointers here.
    PixelDrawTarget target{&table, &table, 7};
    GLfloat raster[4] = {10.0f, 20.0f, 0.25f, 1.0f};

    // Taking the vector by value lets a test pass a braced list as well as a named vector. The map
    // size comes from the list, which matters because the look-up scales by size minus one.
    void SetMap(GLenum eMap, std::vector<float> values) {
        mode->SetMap(eMap, static_cast<GLsizei>(values.size()), values.data());
    }
};

// ---------------------------------------------------------------------------
// The pipeline base and the zoomed emission.
struct ZoomRow {
    // The inputs are the two zoom factors and the row and column of one pixel. The wanted list
    // holds one vertex for a zoom of exactly 1 by 1 and four corners for the other zooms tried
    // here.
    float zx, zy;
    MINT32 row;
    MUINT32 column;
    std::vector<Vertex> want;
};

// A corner is the raster position plus zoom times column or row, and the opposite one uses column
// + 1 and row + 1. For zoom 2.5, row 1, column 2, x runs from 10 + 5 = 15 to 17.5 and y from 20 +
// 2.5 = 22.5 to 25. Depth and w come unchanged from the raster position.
TEST_F(PipelineTest, EmitZoomedPixelSpanRows) {
    const ZoomRow rows[] = {
        {1.0f, 1.0f, 3, 5, {{15, 23, 0.25f, 1}}},
        {2.0f, 1.0f, 0, 2, {{14, 20, 0.25f, 1}, {16, 20, 0.25f, 1}, {16, 21, 0.25f, 1}, {14, 21, 0.25f, 1}}},
        {1.0f, 2.0f, 1, 0, {{10, 22, 0.25f, 1}, {11, 22, 0.25f, 1}, {11, 24, 0.25f, 1}, {10, 24, 0.25f, 1}}},
        {2.5f,
         2.5f,
         1,
         2,
         {{15, 22.5f, 0.25f, 1}, {17.5f, 22.5f, 0.25f, 1}, {17.5f, 25, 0.25f, 1}, {15, 25, 0.25f, 1}}},
        {0.5f,
         0.5f,
         3,
         3,
         {{11.5f, 21.5f, 0.25f, 1}, {12, 21.5f, 0.25f, 1}, {12, 22, 0.25f, 1}, {11.5f, 22, 0.25f, 1}}},
        // Mirrored: the quad extends to the left and downwards, same order.
        {-1.0f, -1.0f, 2, 4, {{6, 18, 0.25f, 1}, {5, 18, 0.25f, 1}, {5, 17, 0.25f, 1}, {6, 17, 0.25f, 1}}},
    };
    for (const ZoomRow& r : rows) {
        mode->SetZoom(r.zx, r.zy);
        UnpackToQuadsPipeline p(&store, mode, 8, raster, &target);
        EXPECT_EQ(p.drawValue, 7u);
        // The row is set by hand because no run takes place here. Emitting a pixel must leave it
        // alone, as checked below: a row has many pixels, and the row advances once per run.
        p.row = r.row;
        table.vertices.clear();
        EmitZoomedPixelSpan(&p, r.column);
        EXPECT_EQ(table.vertices, r.want) << "zoom " << r.zx << " " << r.zy;
        EXPECT_EQ(p.row, r.row);
    }
    // The zoom is taken when the pipeline is built.
    mode->SetZoom(1.0f, 1.0f);
    UnpackToQuadsPipeline p(&store, mode, 1, raster, &target);
    mode->SetZoom(3.0f, 3.0f);
    table.vertices.clear();
    // One vertex means the 1 by 1 zoom is still in force. If the later zoom of 3 were read at
    // emission, a quad of four vertices would be recorded.
    EmitZoomedPixelSpan(&p, 0);
    EXPECT_EQ(table.vertices.size(), 1u);
    // Without mode-4 arguments there is no sink and no raster position.
    UnpackToQuadsPipeline q(&store, mode, 1, nullptr, nullptr);
    EXPECT_EQ(q.vertexSink, nullptr);
    EXPECT_EQ(q.colorSink, nullptr);
    EXPECT_EQ(q.rasterPos[0], 0.0f);
}

// ---------------------------------------------------------------------------
// The colour transfer step.
TEST_F(PipelineTest, ColorTransferRows) {
    // Red becomes 0.75 x 2 = 1.5 and is clamped to 1, alpha becomes 0.25 - 0.5 = -0.25 and is
    // clamped to 0, and green passes through untouched.
    mode->scale[0] = 2.0f;
    mode->bias[3] = -0.5f;
    FloatQuad q = Quad(0.75f, 0.5f, 0.5f, 0.25f);
    ApplyColorTransfer(*mode, q);
    EXPECT_EQ(q.c[kQuadR], 1.0f);
    EXPECT_EQ(q.c[kQuadA], 0.0f);
    EXPECT_EQ(q.c[kQuadG], 0.5f);
    // Scale and bias go back to neutral so that the next results come from the maps alone.
    ResetTransfer();

    std::vector<float> map(256);
    // Entry i holds i / 1000, so the result itself tells which entry was read.
    for (int i = 0; i < 256; ++i) map[i] = i / 1000.0f;
    SetMap(0x0C76, map);
    mode->mapColor = 1;
    q = Quad(0.5f, 0.0f, 0.0f, 1.0f);
    ApplyColorTransfer(*mode, q);
    EXPECT_EQ(q.c[kQuadR], 128 / 1000.0f);  // 0.5 x 255 = 127.5: the nearest entry, a tie to the even one
    SetMap(0x0C76, {0.0f, 0.25f, 0.5f, 1.0f});
    q = Quad(0.9f, 0.0f, 0.0f, 1.0f);  // 0.9 x 3 = 2.7: entry 3, not 2
    ApplyColorTransfer(*mode, q);
    EXPECT_EQ(q.c[kQuadR], 1.0f);
    q = Quad(0.5f, 0.0f, 0.0f, 1.0f);  // 0.5 x 3 = 1.5: the tie goes to entry 2
    ApplyColorTransfer(*mode, q);
    EXPECT_EQ(q.c[kQuadR], 0.5f);
    SetMap(0x0C76, map);
    // The scale of 14 stays set for the checks that follow, until the NaN case puts it back to 1.
    mode->scale[0] = 14.0f;  // 7.0 is clamped before the look-up
    q = Quad(0.5f, 0.0f, 0.0f, 1.0f);
    ApplyColorTransfer(*mode, q);
    EXPECT_EQ(q.c[kQuadR], 255 / 1000.0f);
    // With a single entry the index is scaled by zero, so whatever the input, the look-up lands on
    // entry 0.
    SetMap(0x0C76, {0.75f});
    q = Quad(0.9f, 0.0f, 0.0f, 1.0f);
    ApplyColorTransfer(*mode, q);
    EXPECT_EQ(q.c[kQuadR], 0.75f);
    // A map entry outside [0, 1] is clamped after the maps.
    SetMap(0x0C79, {2.0f, -3.0f});
    // Alpha 1 selects entry 1, which is -3, and the result is clamped to 0. The alpha of 0 in the
    // next case selects entry 0, which is 2, and is clamped to 1.
    q = Quad(0.0f, 0.0f, 0.0f, 1.0f);
    ApplyColorTransfer(*mode, q);
    EXPECT_EQ(q.c[kQuadA], 0.0f);
    // NaN looks up entry 0.
    q = Quad(NAN, 0.0f, 0.0f, 0.0f);
    mode->scale[0] = 1.0f;
    ApplyColorTransfer(*mode, q);
    EXPECT_EQ(q.c[kQuadA], 1.0f);
    // The one-entry red map is still in place, so NaN must come out as 0.75. Converting NaN to an
    // integer index is undefined in C++, which is why the look-up needs a defined answer for it.
    EXPECT_EQ(q.c[kQuadR], 0.75f);
}

// ---------------------------------------------------------------------------
// Direct stages equal unpack, identity transfer and writer for every plain
// type, format and group, on every 8- and 16-bit code (wider types sampled).
template <PlainType K>
std::vector<uint8_t> ClientSamples(MUINT32 uiPixelBytes, MINT32& iCount) {
    constexpr MUINT32 kSize = kComponentBytes<K>;
    std::vector<uint32_t> codes;
    if constexpr (K == PlainType::Float) {
        // The list mixes both zeros, a denormal, values outside [0, 1] and NaN, the inputs on
        // which a shortcut could differ from the long route.
        for (float f : {0.0f, -0.0f, 1.0f, 0.5f, -1.0f, 2.0f, 1.0e-40f, 0.999f, 65504.0f, 1.0e30f, -7.0f, NAN})
            codes.push_back(F2Bits(f));
    } else if constexpr (kSize <= 2) {
        for (uint32_t c = 0; c < (1u << (8 * kSize)); ++c) codes.push_back(c);
    } else {
        // The counter has 64 bits because a 32-bit one would wrap and the loop would not end. The
        // step gives 4096 codes, and being odd it changes the low bits as well as the high ones.
        // The extremes are added by hand.
        for (uint64_t c = 0; c <= 0xFFFFFFFFull; c += 0x100007) codes.push_back(static_cast<uint32_t>(c));
        for (uint32_t c : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) codes.push_back(c);
    }
    iCount = static_cast<MINT32>(codes.size());
    // Component k of pixel i takes code i + 31k, wrapped at the end of the list. Pixel 0 of a
    // four-component byte format holds codes 0, 31, 62 and 93, so a mixed-up component shows,
    // while each position still runs through the whole list. Copying the low bytes of the code
    // relies on little-endian order.
    const MUINT32 n = uiPixelBytes / kSize;
    std::vector<uint8_t> v(codes.size() * uiPixelBytes);
    for (size_t i = 0; i < codes.size(); ++i)
        for (MUINT32 k = 0; k < n; ++k)
            std::memcpy(&v[i * uiPixelBytes + k * kSize], &codes[(i + 31 * k) % codes.size()], kSize);
    return v;
}

template <PlainType K>
void CheckDirectEqualsQuadPath(PixelModeState& oMode) {
    ForEach<kClientFormats>([&](auto F) {
        MINT32 n = 0;
        const std::vector<uint8_t> client = ClientSamples<K>(kClientPixelBytes<K, F>, n);
        // The client data is decoded once per format. The transfer works in place, so each group
        // below starts from its own copy of these quads.
        std::vector<FloatQuad> quads(n);
        ClientToQuadStage<K, F>(n).process(client.data(), quads.data(), 0);
        ForEach<kColorGroups>([&](auto G) {
            std::vector<FloatQuad> q = quads;
            // The last argument tells fixed groups from float ones. Float groups keep values
            // outside [0, 1], so clamping them here would make the two routes disagree.
            for (FloatQuad& x : q) ApplyColorTransfer(oMode, x, IsFixedGroup(G));
            const size_t uiTexel = kColorGroupLayouts[G].texelBytes;
            // The direct buffer starts at 0xEE and the other at zero, so a byte that the direct
            // stage leaves unwritten does not pass as equal by chance.
            std::vector<uint8_t> viaQuads(n * uiTexel), direct(n * uiTexel, 0xEE);
            QuadToDestStage<G>(n).process(q.data(), viaQuads.data(), 0);
            DirectStage<K, F, G>(n).process(client.data(), direct.data(), 0);
            // Texels are compared as bytes, so -0.0 differs from 0.0 and equal NaN patterns match.
            // A failing assertion returns from this lambda only, and the sweep goes on with the
            // next group.
            for (MINT32 i = 0; i < n; ++i)
                ASSERT_EQ(0, std::memcmp(&viaQuads[i * uiTexel], &direct[i * uiTexel], uiTexel))
                    << "type " << int(K) << " format " << F << " group " << kColorGroupLayouts[G].code << " pixel "
                    << i;
        });
    });
}

TEST_F(PipelineTest, DirectStagesEqualTheQuadPath) {
    // Direct stages have no transfer step, so the comparison holds only while the mode is the
    // identity.
    ASSERT_TRUE(mode->identity);
    CheckDirectEqualsQuadPath<PlainType::Byte>(*mode);
    CheckDirectEqualsQuadPath<PlainType::Ubyte>(*mode);
    CheckDirectEqualsQuadPath<PlainType::Short>(*mode);
    CheckDirectEqualsQuadPath<PlainType::Ushort>(*mode);
    CheckDirectEqualsQuadPath<PlainType::Int>(*mode);
    CheckDirectEqualsQuadPath<PlainType::Uint>(*mode);
    CheckDirectEqualsQuadPath<PlainType::Float>(*mode);
}

// Direct readbacks equal the quad route (reader, clamp or identity transfer,
// writer or luminance sum) in modes 2 and 3, forward and reversed: every texel
// of 8- and 16-bit groups into GL_UNSIGNED_BYTE (the byte-move and table
// routes), every 13th for the other types, random 32-bit texels, and float and half texels with
// -0.0, NaN, infinities and values outside [0, 1].
// The sanitizer build, there for memory faults, samples every 13th texel of
// every type.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kDenseReadbackSweep = false;
#else
constexpr bool kDenseReadbackSweep = true;
#endif
template <MUINT32 G>
std::vector<uint8_t> TexelSamples(bool bDense, MINT32& iCount) {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    std::vector<uint8_t> v;
    // Appends one texel, taking texelBytes bytes from the address given. For the integer counters
    // and words below these are the low bytes on a little-endian machine.
    auto push = [&](const void* pv) {
        v.insert(v.end(), static_cast<const uint8_t*>(pv), static_cast<const uint8_t*>(pv) + L.texelBytes);
    };
    if constexpr (L.kind == TexelKind::Fixed && L.texelBytes <= 2) {
        for (uint32_t c = 0; c < (1u << (8 * L.texelBytes)); c += bDense ? 1 : 13) push(&c);
    } else if constexpr (L.kind == TexelKind::Fixed) {
        // A fixed seed gives the same texels on every run, so a failing pixel index can be
        // reproduced. The low bits of such a generator repeat quickly, so higher bits are
        // multiplied and mixed into them.
        uint32_t s = 12345;
        for (int i = 0; i < 4096; ++i) {
            s = s * 1103515245u + 12345u;
            const uint32_t w = s ^ (s >> 13) * 2654435761u;
            push(&w);
        }
        for (uint32_t w : {0u, 0xFFFFFFFFu, 0x80808080u, 0x7F7F7F7Fu}) push(&w);
    } else {
        const float specials[] = {0.0f,     -0.0f,    1.0f,      0.5f, -1.0f, 2.0f,    1.0e-40f, 0.999f,
                                  65504.0f, INFINITY, -INFINITY, NAN,  0.25f, 1.0e-5f, 0.7f,     3.0f};
        constexpr MUINT32 kLanes = L.kind == TexelKind::Float32 ? L.texelBytes / 4 : L.texelBytes / 2;
        for (MUINT32 i = 0; i < 64; ++i) {
            uint8_t t[16];
            for (MUINT32 k = 0; k < kLanes; ++k) {
                // Lane k is shifted by 5k, so the lanes of a texel hold different values: texel 0
                // of a four-lane group is 0, 2, minus infinity and 3. The pattern repeats after 16
                // texels, and each lane meets each special value.
                const float f = specials[(i + 5 * k) % 16];
                if constexpr (L.kind == TexelKind::Float32)
                    std::memcpy(t + 4 * k, &f, 4);
                else {
                    uint16_t h;
                    FloatToHalf(&h, &f);
                    std::memcpy(t + 2 * k, &h, 2);
                }
            }
            push(t);
        }
    }
    iCount = static_cast<MINT32>(v.size() / L.texelBytes);
    return v;
}

template <PlainType K>
void CheckDirectReadbackEqualsQuadRoute(const PixelStoreHalf& oStore, PixelModeState& oMode) {
    ForEach<kClientFormats>([&](auto F) {
        ForEach<kColorGroups>([&](auto G) {
            MINT32 n = 0;
            const std::vector<uint8_t> texels = TexelSamples<G>(kDenseReadbackSweep && K == PlainType::Ubyte, n);
            for (MINT32 iMode : {2, 3}) {
                PixelPipeline* direct = AssembleColor<K, F, G>(&oStore, &oMode, n, iMode);
                PixelPipeline* quads = AssembleColor<K, F, G>(&oStore, &oMode, n, iMode, nullptr, nullptr, false);
                ASSERT_TRUE(direct != nullptr && quads != nullptr);
                // Without this check a builder that fell back to quads would be compared with
                // itself and the test would prove nothing. The cast relies on modes 2 and 3
                // building a ReadbackPipeline.
                ASSERT_NE(static_cast<ReadbackPipeline*>(direct)->directStage, nullptr);
                const size_t uiPixel = kClientPixelBytes<K, F>;
                // Three different fill values make a byte that one route leaves unwritten show up
                // as a mismatch.
                std::vector<uint8_t> a(n * uiPixel, 0xEE), b(n * uiPixel, 0x11), r(n * uiPixel, 0x22);
                // The first argument of run is client memory and the second the texels, for
                // readback as for upload. Texels are only the source here, but the parameter is
                // not const, hence the cast.
                quads->run(b.data(), const_cast<uint8_t*>(texels.data()));
                direct->run(a.data(), const_cast<uint8_t*>(texels.data()));
                // Reverse is switched on after construction and affects the next run of the same
                // pipeline. Texel i then lands at pixel n - 1 - i: of three texels, the first goes
                // to pixel 2.
                direct->setReverse(1);
                direct->run(r.data(), const_cast<uint8_t*>(texels.data()));
                for (MINT32 i = 0; i < n; ++i) {
                    ASSERT_EQ(0, std::memcmp(&a[i * uiPixel], &b[i * uiPixel], uiPixel))
                        << "type " << int(K) << " format " << F << " group " << kColorGroupLayouts[G].code << " mode "
                        << iMode << " pixel " << i;
                    ASSERT_EQ(0, std::memcmp(&r[(n - 1 - i) * uiPixel], &b[i * uiPixel], uiPixel))
                        << "reversed: type " << int(K) << " format " << F << " group " << kColorGroupLayouts[G].code
                        << " mode " << iMode << " pixel " << i;
                }
                delete direct;
                delete quads;
            }
        });
    });
}

TEST_F(PipelineTest, DirectReadbackEqualsTheQuadRoute) {
    ASSERT_TRUE(mode->identity);
    CheckDirectReadbackEqualsQuadRoute<PlainType::Byte>(store, *mode);
    CheckDirectReadbackEqualsQuadRoute<PlainType::Ubyte>(store, *mode);
    CheckDirectReadbackEqualsQuadRoute<PlainType::Short>(store, *mode);
    CheckDirectReadbackEqualsQuadRoute<PlainType::Ushort>(store, *mode);
    CheckDirectReadbackEqualsQuadRoute<PlainType::Int>(store, *mode);
    CheckDirectReadbackEqualsQuadRoute<PlainType::Uint>(store, *mode);
    CheckDirectReadbackEqualsQuadRoute<PlainType::Float>(store, *mode);
}

// ReadPixels' luminance sum into GL_UNSIGNED_BYTE from RGBA8 texels takes the
// byte sum: equal to the quad route on every red, green and blue (alpha
// varying beside them).
TEST_F(PipelineTest, ByteLuminanceSumEqualsTheQuadRouteOnEveryColour) {
    ASSERT_TRUE(mode->identity);
#if defined(__SANITIZE_ADDRESS__)
    constexpr uint32_t kStep = 97;
#else
    constexpr uint32_t kStep = 1;
#endif
    // One run covers every green and blue pair for a single red value, so 256 runs reach all
    // 16,777,216 colours.
    constexpr MINT32 n = 65536;
    auto check = [&]<MUINT32 F>() {
        PixelPipeline* direct = AssembleColor<PlainType::Ubyte, F, 9>(&store, mode, n, 3);
        PixelPipeline* quads = AssembleColor<PlainType::Ubyte, F, 9>(&store, mode, n, 3, nullptr, nullptr, false);
        ASSERT_TRUE(direct != nullptr && quads != nullptr);
        ASSERT_NE(static_cast<ReadbackPipeline*>(direct)->directStage, nullptr);
        constexpr size_t uiPixel = kClientPixelBytes<PlainType::Ubyte, F>;
        std::vector<uint32_t> texels(n);
        std::vector<uint8_t> a(n * uiPixel), b(n * uiPixel);
        for (uint32_t r = 0; r < 256; r += kStep) {
            // Red is the low byte, then green, blue and alpha, with alpha equal to red xor green.
            // Red 1 with gb 0x0203 gives 0x02020301. A sum that took in alpha by mistake would
            // differ from the quad route.
            for (uint32_t gb = 0; gb < 65536; ++gb) texels[gb] = r | gb << 8 | ((r ^ gb) & 0xFF) << 24;
            direct->run(a.data(), texels.data());
            quads->run(b.data(), texels.data());
            ASSERT_EQ(a, b) << "format " << F << " red " << r;
        }
        delete direct;
        delete quads;
    };
    // The format is a template parameter of the lambda and cannot be deduced from arguments, so
    // the call operator is named explicitly.
    check.template operator()<kFormatLuminance>();
    check.template operator()<kFormatLuminanceAlpha>();
}

// The route follows the transfer: ReadPixels under a bias reads through
// quads, a texture readback (no transfer) and an identity ReadPixels directly.
TEST_F(PipelineTest, ReadbackTakesTheDirectRouteOnlyWithoutTransfer) {
    auto direct = [&](MINT32 iMode) {
        PixelPipeline* p = AssembleColor<PlainType::Ubyte, kFormatRgba, 9>(&store, mode, 4, iMode);
        const bool b = p != nullptr && static_cast<ReadbackPipeline*>(p)->directStage != nullptr;
        delete p;
        return b;
    };
    EXPECT_TRUE(direct(2));
    EXPECT_TRUE(direct(3));
    mode->bias[1] = 0.125f;
    // The bias was written straight into its field. IsDefaultTransfer is called for its effect on
    // the mode, its result unused, before the next pipelines are built.
    mode->IsDefaultTransfer();
    EXPECT_TRUE(direct(2));
    EXPECT_FALSE(direct(3));
}

TEST(DirectStageRows, ByteRows) {
    // Red -128 would clamp to 0, so the 255 wanted below is not red: it is the 1.0 that GL
    // supplies for a missing alpha. Presetting t8 to 9 later makes sure that the expected 0 is
    // really written.
    const int8_t any[4] = {-128, 5, 127, 0};
    uint8_t t8 = 0;
    ByteRedToDest28(1).process(any, &t8, 0);
    EXPECT_EQ(t8, 255);
    t8 = 9;
    ByteAlphaToDest50(1).process(any, &t8, 0);
    EXPECT_EQ(t8, 0);
    const int8_t l127 = 127, l0 = 0;
    uint16_t t16 = 0;
    ByteLuminanceToDest23(1).process(&l127, &t16, 0);
    EXPECT_EQ(t16, 0xFFFF);
    ByteLuminanceToDest23(1).process(&l0, &t16, 0);
    EXPECT_EQ(t16, 0x0000);
    // A signed byte c stands for (2c + 1) / 255. So 127 is 1.0, -128 is -1.0 and clamps to 0, and
    // 0 is 1/255, which gives 1 in an 8-bit component, not 0.
    const int8_t rgba[4] = {127, -128, 0, 127};
    uint8_t t31[4];
    ByteRgbaToDest31(1).process(rgba, t31, 0);
    EXPECT_EQ(t31[0], 255);
    EXPECT_EQ(t31[1], 0);
    EXPECT_EQ(t31[2], 1);
    EXPECT_EQ(t31[3], 255);
    // The same pixel goes to two byte orders: group 20 puts blue first and group 31 puts red
    // first, so 1 and 255 change places between the two results.
    const int8_t bgra[4] = {0, 64, 127, 127};  // B, G, R, A
    uint8_t t20[4], t31b[4];
    ByteBgraToDest20(1).process(bgra, t20, 0);
    ByteBgraToDest31(1).process(bgra, t31b, 0);
    EXPECT_EQ(t20[0], 1);
    EXPECT_EQ(t20[2], 255);
    EXPECT_EQ(t31b[0], 255);
    EXPECT_EQ(t31b[2], 1);
    // Float groups take negative values unclamped; half groups too.
    float f[4];
    ByteRgbaToDest104(1).process(rgba, f, 0);
    EXPECT_EQ(f[1], -1.0f);
    uint16_t h[4];
    ByteRgbaToDest103(1).process(rgba, h, 0);
    // 0xBC00 is -1.0 as a half float.
    EXPECT_EQ(h[1], 0xBC00);
    uint16_t la = 0;
    const int8_t lum_a[2] = {127, -128};
    ByteLuminanceAlphaToDest90(1).process(lum_a, &la, 0);
    EXPECT_EQ(la, 0xFFFF);  // L in both bytes, A dropped
}

// ---------------------------------------------------------------------------
// Pipelines assembled from stages.
TEST_F(PipelineTest, UploadTakesTheDirectPathOnlyForIdentityAndNoSwap) {
    const float client[4] = {2.0f, 0.5f, -1.0f, 1.0f};
    uint8_t t31[4];
    float t104[4];
    for (MUINT8 swap : {0, 1}) {
        store.swapBytes = swap;
        float in[4];
        std::memcpy(in, client, 16);
        // The input is swapped beforehand so that the pipeline's own swap restores it. The
        // expected texels are therefore the same in both rounds, whichever route is built.
        if (swap)
            for (float& x : in) {
                uint32_t b = F2Bits(x);
                b = __builtin_bswap32(b);
                x = Bits2F(b);
            }
        PixelPipeline* p = AssembleColor<PlainType::Float, kFormatRgba, 9>(&store, mode, 1, 1);
        ASSERT_NE(p, nullptr);
        p->run(in, t31);
        delete p;
        EXPECT_EQ(t31[0], 255) << int(swap);  // 2.0 arrives as 1.0
        EXPECT_EQ(t31[2], 0);
        PixelPipeline* f = AssembleColor<PlainType::Float, kFormatRgba, 13>(&store, mode, 1, 1);
        f->run(in, t104);
        delete f;
        EXPECT_EQ(t104[0], 2.0f) << int(swap);  // float groups keep it, either route
        EXPECT_EQ(t104[2], -1.0f);
    }
}

TEST_F(PipelineTest, ReadbackReversesAndSwapsAfterTheWriter) {
    // Three RGBA8 texels read into GL_SHORT GL_RED with swap-bytes set.
    const uint8_t texels[12] = {255, 0, 0, 255, 0, 0, 0, 255, 128, 0, 0, 255};
    store.swapBytes = 1;
    PixelPipeline* p = AssembleColor<PlainType::Short, kFormatRed, 9>(&store, mode, 3, 2);
    ASSERT_NE(p, nullptr);
    int16_t out[3];
    p->run(out, const_cast<uint8_t*>(texels));
    // GL 2.0 converts c to a short as (65535c - 1) / 2, so 1.0 gives 32767 and 0 gives -0.5,
    // expected as 0. For 128/255 the result is 16447.5, midway between two integers, so the oracle
    // supplies the rounded value.
    const int16_t t0 = 32767, t1 = 0;
    int16_t t2;
    gl2::Pack(gl2::Type::Short, static_cast<float>(128 / 255.0), &t2);
    // Bytes are swapped inside each 16-bit element. Reversal moves whole elements, so the same
    // swapped values are expected in the opposite order.
    auto swapped = [](int16_t v) { return static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(v))); };
    EXPECT_EQ(out[0], swapped(t0));
    EXPECT_EQ(out[2], swapped(t2));
    p->setReverse(1);
    p->run(out, const_cast<uint8_t*>(texels));
    EXPECT_EQ(out[0], swapped(t2));
    EXPECT_EQ(out[1], swapped(t1));
    EXPECT_EQ(out[2], swapped(t0));
    delete p;
}

TEST_F(PipelineTest, TextureReadbackSkipsTransferReadPixelsAppliesIt) {
    mode->scale[0] = 0.5f;
    mode->IsDefaultTransfer();
    const uint8_t texel[4] = {200, 100, 50, 255};
    uint8_t out2[4], out3[4];
    PixelPipeline* p2 = AssembleColor<PlainType::Ubyte, kFormatRgba, 9>(&store, mode, 1, 2);
    PixelPipeline* p3 = AssembleColor<PlainType::Ubyte, kFormatRgba, 9>(&store, mode, 1, 3);
    p2->run(out2, const_cast<uint8_t*>(texel));
    p3->run(out3, const_cast<uint8_t*>(texel));
    delete p2;
    delete p3;
    // Mode 2 returns red as stored, while mode 3 halves 200 to 100. Green has neutral scale and
    // bias and stays 100.
    EXPECT_EQ(out2[0], 200);
    EXPECT_EQ(out3[0], 100);
    EXPECT_EQ(out3[1], 100);
}

TEST_F(PipelineTest, UnpackToQuadsDrawsEveryPixelAndAdvancesTheRow) {
    mode->SetZoom(2.0f, 3.0f);
    mode->bias[1] = 0.5f;  // green
    const uint8_t row[2][2] = {{0, 255}, {51, 102}};
    PixelPipeline* p = AssembleColor<PlainType::Ubyte, kFormatLuminance, 9>(&store, mode, 2, 4, raster, &target);
    ASSERT_NE(p, nullptr);
    // Drawing has no destination memory, so the second argument is null. Each run draws one row,
    // and the pipeline keeps the row number between runs.
    p->run(const_cast<uint8_t*>(row[0]), nullptr);
    p->run(const_cast<uint8_t*>(row[1]), nullptr);
    // Two rows of two pixels give four quads of four vertices, with one colour for each quad.
    // Pixel 1 of row 1 is the fourth quad, so its corners start at index 12.
    ASSERT_EQ(table.vertices.size(), 16u);
    ASSERT_EQ(table.colors.size(), 4u);
    // Pixel 1 of row 1: corners of [10 + 2, 10 + 4] x [20 + 3, 20 + 6].
    EXPECT_EQ(table.vertices[12], (Vertex{12, 23, 0.25f, 1}));
    EXPECT_EQ(table.vertices[13], (Vertex{14, 23, 0.25f, 1}));
    EXPECT_EQ(table.vertices[14], (Vertex{14, 26, 0.25f, 1}));
    EXPECT_EQ(table.vertices[15], (Vertex{12, 26, 0.25f, 1}));
    EXPECT_EQ(table.colors[1].c[kQuadR], 1.0f);
    EXPECT_EQ(table.colors[1].c[kQuadG], 1.0f);  // 1.0 + 0.5 clamped
    EXPECT_EQ(table.colors[0].c[kQuadG], 0.5f);
    // Luminance 51 is 51/255 = 0.2 and is copied to red, which has no bias.
    EXPECT_EQ(table.colors[2].c[kQuadR], 0.2f);
    EXPECT_EQ(p->row, 2);
    delete p;
    // count 0: nothing drawn, the row still advances.
    table.vertices.clear();
    PixelPipeline* z = AssembleColor<PlainType::Ubyte, kFormatLuminance, 9>(&store, mode, 0, 4, raster, &target);
    // An empty row is a valid request, so the builder must return a pipeline and not null.
    ASSERT_NE(z, nullptr);
    z->run(const_cast<uint8_t*>(row[0]), nullptr);
    EXPECT_TRUE(table.vertices.empty());
    EXPECT_EQ(z->row, 1);
    delete z;
}

// ---------------------------------------------------------------------------
// Pipelines against the GL 2.0 oracle: uploads into RGBA8 and ReadPixels from
// it, with scale and bias, for every plain type and the formats that show the
// component choice and the luminance sum.
template <PlainType K, MUINT32 F>
void CheckAgainstOracle(const PixelStoreHalf& oStore, PixelModeState& oMode) {
    const gl2::Type t = OracleType(K);
    const gl2::Format& f = gl2::kFormats[F];
    MINT32 n = 0;
    std::vector<uint8_t> client = ClientSamples<K>(kClientPixelBytes<K, F>, n);
    // The cap keeps the sweep short: of the 65536 codes of a 16-bit type, the first 4096 pixels
    // are used.
    n = std::min<MINT32>(n, 4096);
    auto transfer = [&](gl2::Rgba c) {
        const float* s = oMode.scale;
        const float* b = oMode.bias;
        // The order of fmax and fmin matters for NaN: fmax returns its other argument, so a NaN
        // client value becomes 0.
        auto one = [](float v, float sc, float bi) { return std::fmin(1.0f, std::fmax(0.0f, v * sc + bi)); };
        return gl2::Rgba{one(c.r, s[0], b[0]), one(c.g, s[1], b[1]), one(c.b, s[2], b[2]), one(c.a, s[3], b[3])};
    };
    // Upload (the quad path, as the transfer is not the identity).
    PixelPipeline* up = AssembleColor<K, F, 9>(&oStore, &oMode, n, 1);
    ASSERT_NE(up, nullptr);
    std::vector<uint8_t> texels(4 * n);
    up->run(client.data(), texels.data());
    delete up;
    for (MINT32 i = 0; i < n; ++i) {
        const gl2::Rgba c = transfer(gl2::UnpackPixel(t, f, &client[i * kClientPixelBytes<K, F>]));
        const float v[4] = {c.r, c.g, c.b, c.a};
        for (int k = 0; k < 4; ++k) {
            uint8_t want;
            gl2::Pack(gl2::Type::Ubyte, v[k], &want);
            ASSERT_EQ(texels[4 * i + k], want) << f.name << " type " << int(K) << " pixel " << i << " component " << k;
        }
    }
    // ReadPixels of those texels.
    PixelPipeline* rd = AssembleColor<K, F, 9>(&oStore, &oMode, n, 3);
    ASSERT_NE(rd, nullptr);
    std::vector<uint8_t> out(client.size()), want(client.size());
    rd->run(out.data(), texels.data());
    delete rd;
    for (MINT32 i = 0; i < n; ++i) {
        // The expectation starts from the texels the upload produced and not from the client data,
        // so rounding in the upload does not count against the readback.
        const gl2::Rgba c = transfer({texels[4 * i] / 255.0f, texels[4 * i + 1] / 255.0f, texels[4 * i + 2] / 255.0f,
                                      texels[4 * i + 3] / 255.0f});
        gl2::PackPixel(t, f, c, &want[i * kClientPixelBytes<K, F>], true);
    }
    for (size_t i = 0; i < static_cast<size_t>(n) * gl2::Components(f); ++i) {
        // Components are compared as numbers, because 32-bit integer types may differ by one: a
        // float cannot hold every 32-bit integer. The other types must match exactly. Long double
        // holds all these values without loss.
        const long double g = gl2::Load(t, &out[i * gl2::Size(t)]), w = gl2::Load(t, &want[i * gl2::Size(t)]);
        ASSERT_LE(std::fabs(g - w), gl2::Size(t) == 4 && t != gl2::Type::Float ? 1.0L : 0.0L)
            << f.name << " type " << int(K) << " component " << i;
    }
}

TEST_F(PipelineTest, PipelinesEqualGl2UnderScaleAndBias) {
    // Each channel gets a different change, so exchanged components show up. The blue scale of 1.5
    // pushes values above 1 and the alpha bias pushes some below 0, which brings in both clamps.
    mode->scale[0] = 0.5f;
    mode->bias[1] = 0.25f;
    mode->scale[2] = 1.5f;
    mode->bias[3] = -0.125f;
    mode->IsDefaultTransfer();
    auto perType = [&](auto K) {
        // A lambda argument is not a constant, so the plain type travels inside the type of the
        // argument and is read back from it as a template argument.
        constexpr PlainType T = decltype(K)::value;
        CheckAgainstOracle<T, kFormatRgba>(store, *mode);
        CheckAgainstOracle<T, kFormatBgr>(store, *mode);
        CheckAgainstOracle<T, kFormatLuminance>(store, *mode);
        CheckAgainstOracle<T, kFormatLuminanceAlpha>(store, *mode);
    };
    perType(std::integral_constant<PlainType, PlainType::Byte>{});
    perType(std::integral_constant<PlainType, PlainType::Ubyte>{});
    perType(std::integral_constant<PlainType, PlainType::Short>{});
    perType(std::integral_constant<PlainType, PlainType::Ushort>{});
    perType(std::integral_constant<PlainType, PlainType::Int>{});
    perType(std::integral_constant<PlainType, PlainType::Uint>{});
    perType(std::integral_constant<PlainType, PlainType::Float>{});
}

// ---------------------------------------------------------------------------
// Failing each allocation in turn gives null and leaves nothing; the
// pipeline frees each stage once.
TEST_F(PipelineTest, FailingEachAllocationLeavesNothing) {
    for (MINT32 iMode = 1; iMode <= 4; ++iMode)
        for (MUINT8 swap : {0, 1}) {
            store.swapBytes = swap;
            long failures = 0;
            for (long n = 0;; ++n) {
                const long live = counting.live;
                // The allocation n places from now fails. The loop raises n until a build
                // succeeds, which happens once n reaches the number of allocations a build makes,
                // so each one has failed in turn.
                counting.failAt = counting.made + n;
                PixelPipeline* p =
                    AssembleColor<PlainType::Short, kFormatRgb, 11>(&store, mode, 16, iMode, raster, &target);
                // Injection is switched off at once, so that the delete and the checks below run
                // with working allocations.
                counting.failAt = -1;
                if (p == nullptr) {
                    EXPECT_EQ(counting.live, live) << "mode " << iMode << " failing allocation " << n;
                    ++failures;
                    continue;
                }
                const long frees = counting.frees;
                // The blocks still live are those the pipeline holds. Deleting it must free
                // exactly that many: fewer would be a leak, more a second free.
                const long blocks = counting.live - live;
                delete p;
                EXPECT_EQ(counting.live, live);
                EXPECT_EQ(counting.frees - frees, blocks);
                break;
            }
            // At least two failures mean that at least two allocations were reached, so the
            // cleanup of a partly built pipeline was exercised.
            EXPECT_GE(failures, 2) << "mode " << iMode;
        }
    // A span above 2^31 - 1 elements is refused.
    EXPECT_EQ(AllocPixelSpan(0x80000000LL, 1), nullptr);
    // Here the product is 2^32 although each factor is small. In 32 bits it would wrap to 0 and
    // pass as an empty span, so the size has to be checked in 64 bits.
    EXPECT_EQ(AllocPixelSpan(0x10000000LL, 16), nullptr);
}

}  // namespace
