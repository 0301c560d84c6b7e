// Images of every plain type and colour format walked row by row under the
// store settings (row length, skip pixels and rows, alignment 1 to 8, images
// starting at every byte offset of an eight-byte block) through factory
// pipelines: uploads store at each destination row the texels of the client
// pixels the GL 2.0 addressing of section 3.6.4 picks; readbacks write exactly
// those client bytes and leave every other byte as it was. Colour-index and
// stencil images likewise, through the index shift and offset and the I_TO
// and S_TO_S maps.
#include <vector>

#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/Texture/PixelImageWalk.h"
#include "Gl2Transfer.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

namespace {

constexpr int kW = 5, kH = 3;
constexpr GLenum kTypeEnums[] = {0x1400, 0x1401, 0x1402, 0x1403, 0x1404, 0x1405, 0x1406};

struct Settings {
    int alignment, rowLength, skipPixels, skipRows;
};

// Section 3.6.4: the byte offset of pixel (x, y) of the image.
size_t PixelOffset(const Settings& st, int size, int comps, int x, int y) {
    const long l = st.rowLength > 0 ? st.rowLength : kW;
    const long a = st.alignment;
    const long k = size >= a ? comps * l : a / size * ((size * comps * l + a - 1) / a);
    return static_cast<size_t>((static_cast<long>(st.skipPixels + x) * comps + (st.skipRows + y) * k) * size);
}

constexpr Settings kSettings[] = {{1, 0, 0, 0}, {2, 7, 2, 1}, {4, 0, 1, 2}, {8, 6, 0, 1}, {8, 0, 3, 0}, {4, 9, 1, 1}};

std::string Describe(int ti, const char* what, const Settings& st, int offset) {
    return std::string(what) + " type " + std::to_string(ti) + " alignment " + std::to_string(st.alignment) +
           " row length " + std::to_string(st.rowLength) + " skip " + std::to_string(st.skipPixels) + "," +
           std::to_string(st.skipRows) + " offset " + std::to_string(offset);
}

PixelStoreHalf StoreOf(const Settings& st) {
    PixelStoreHalf store;
    store.alignment = st.alignment;
    store.rowLength = st.rowLength;
    store.skipPixels = st.skipPixels;
    store.skipRows = st.skipRows;
    return store;
}

class OracleWalkTest : public PixelTest {
protected:
    PixelPipeline* Create(const PixelStoreHalf& s, GLenum eFormat, GLenum eType, MUINT32 uiCode, MINT32 iMode) {
        request.init(&s, mode, nullptr);
        return CreatePixelPipeline(&request, kW, eFormat, eType, uiCode, iMode);
    }
    PixelRequest request;
};

TEST_F(OracleWalkTest, RowsComeFromTheAddressesOfTheStoreSettings) {
    const gl2::Texel& rgba8 = gl2::kTexels[9];  // code 31
    const gl2::Texel& rgba32f = gl2::kTexels[13];
    ASSERT_EQ(rgba8.code, 31u);
    ASSERT_EQ(rgba32f.code, 104u);
    long walks = 0;
    for (int ti = 0; ti < 7; ++ti) {
        const gl2::Type t = gl2::kTypes[ti];
        const int size = gl2::Size(t);
        const gl2::Texel& tx = t == gl2::Type::Float ? rgba32f : rgba8;
        for (const gl2::Format& f : gl2::kFormats) {
            const int comps = gl2::Components(f);
            for (const Settings& st : kSettings) {
                for (int offset = 0; offset < 8; offset += size) {
                    PixelStoreHalf store = StoreOf(st);
                    // The client image at a byte offset within an aligned block.
                    const size_t bytes = PixelOffset(st, size, comps, kW, kH) + 64;
                    std::vector<uint64_t> block(bytes / 8 + 2);
                    uint8_t* client = reinterpret_cast<uint8_t*>(block.data()) + offset;
                    uint32_t seed = 977u * ti + f.gl + offset;
                    for (size_t i = 0; i < bytes; ++i)
                        client[i] = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
                    if (t == gl2::Type::Float)
                        for (size_t i = 0; i + 4 <= bytes; i += 4) {
                            const float v = static_cast<float>(client[i]) / 255.0f;
                            std::memcpy(client + i, &v, 4);
                        }
                    const std::string what = std::string("type ") + std::to_string(ti) + " " + f.name + " alignment " +
                                             std::to_string(st.alignment) + " row length " +
                                             std::to_string(st.rowLength) + " skip " + std::to_string(st.skipPixels) +
                                             "," + std::to_string(st.skipRows) + " offset " + std::to_string(offset);
                    // Upload.
                    PixelPipeline* up = Create(store, f.gl, kTypeEnums[ti], tx.code, 1);
                    ASSERT_NE(up, nullptr) << what;
                    std::vector<uint8_t> texels(static_cast<size_t>(kW) * kH * tx.bytes, 0), want(texels.size());
                    PixelPipelineRequest walk;
                    walk.span.Set(up, &store, 0);
                    walk.Init(kW, kH, f.gl, kTypeEnums[ti], kW * tx.bytes, client, texels.data());
                    delete up;
                    for (int y = 0; y < kH; ++y)
                        for (int x = 0; x < kW; ++x) {
                            const gl2::Rgba c = gl2::UnpackPixel(t, f, client + PixelOffset(st, size, comps, x, y));
                            gl2::StoreTexel(tx, c, &want[(static_cast<size_t>(y) * kW + x) * tx.bytes]);
                        }
                    ASSERT_EQ(texels, want) << what;
                    // Readback of those texels into a copy of the client block.
                    PixelPipeline* rd = Create(store, f.gl, kTypeEnums[ti], tx.code, 2);
                    ASSERT_NE(rd, nullptr) << what;
                    std::vector<uint8_t> before(client, client + bytes), out(before);
                    walk.span.Set(rd, &store, 0);
                    walk.Init(kW, kH, f.gl, kTypeEnums[ti], kW * tx.bytes, out.data(), texels.data());
                    delete rd;
                    std::vector<uint8_t> expect = before;
                    for (int y = 0; y < kH; ++y)
                        for (int x = 0; x < kW; ++x) {
                            const gl2::Rgba c =
                                gl2::ReadTexel(tx, &texels[(static_cast<size_t>(y) * kW + x) * tx.bytes]);
                            gl2::PackPixel(t, f, c, &expect[PixelOffset(st, size, comps, x, y)]);
                        }
                    // 32-bit integers may move by one (the product is formed in float).
                    for (size_t i = 0; i + size <= bytes; i += size) {
                        const long double a = gl2::Load(t, &out[i]), b = gl2::Load(t, &expect[i]);
                        ASSERT_LE(std::fabs(a - b),
                                  gl2::Bits(t) == 32 && t != gl2::Type::Float ? 1.0L + std::fabs(b) * 0x1p-23L : 0.0L)
                            << what << " byte " << i;
                    }
                    ++walks;
                }
            }
        }
    }
    EXPECT_GT(walks, 7 * 10 * 6);
}

// Colour indices (shift 1, offset 3, the four I_TO maps of 4, 8, 16 and 2
// entries) uploaded into RGBA8 texels, stencil indices (shift 2 and offset 5,
// or S_TO_S) drawn into an 8-bit stencil surface at zoom 1 and read back
// from it: each from or to the client addresses of the store settings. An
// index is the integer part of the client value (through a float: a 32-bit
// integer colour index keeps its high 24 bits, the named difference of the
// colour-index stage); stencil values are integers, and a stencil index read
// into an integer type is masked to the type's positive range.
TEST_F(OracleWalkTest, IndexAndStencilImagesFollowTheStoreSettingsAndMaps) {
    const gl2::Texel& rgba8 = gl2::kTexels[9];
    ASSERT_EQ(rgba8.code, 31u);
    const int sizes[4] = {4, 8, 16, 2};
    std::vector<float> maps[4];
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < sizes[k]; ++i) maps[k].push_back(static_cast<float>(i + 1) / (sizes[k] + 1));
    const GLuint sMap[8] = {200, 1, 129, 255, 0, 77, 128, 254};
    long walks = 0;
    for (int ti = 0; ti < 7; ++ti) {
        const gl2::Type t = gl2::kTypes[ti];
        const int size = gl2::Size(t);
        for (const Settings& st : kSettings) {
            for (int offset = 0; offset < 8; offset += size) {
                PixelStoreHalf store = StoreOf(st);
                const size_t bytes = PixelOffset(st, size, 1, kW, kH) + 64;
                std::vector<uint64_t> block(bytes / 8 + 2);
                uint8_t* client = reinterpret_cast<uint8_t*>(block.data()) + offset;
                const std::vector<uint8_t> values =
                    gl2::ClientRow(t, static_cast<int>(bytes / size), 31u * ti + offset, false);
                std::memcpy(client, values.data(), values.size());
                auto index = [&](int x, int y) { return gl2::Load(t, client + PixelOffset(st, size, 1, x, y)); };

                // Colour indices into RGBA8.
                ResetTransfer();
                mode->indexShift = 1;
                mode->indexOffset = 3;
                for (int k = 0; k < 4; ++k) mode->SetMap(0x0C72 + k, sizes[k], maps[k].data());
                mode->IsDefaultTransfer();
                PixelPipeline* up = Create(store, 0x1900, kTypeEnums[ti], 31, 1);
                ASSERT_NE(up, nullptr);
                std::vector<uint8_t> texels(static_cast<size_t>(kW) * kH * 4, 0), want(texels.size());
                PixelPipelineRequest walk;
                walk.span.Set(up, &store, 0);
                walk.Init(kW, kH, 0x1900, kTypeEnums[ti], kW * 4, client, texels.data());
                delete up;
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        const long double cf = static_cast<float>(index(x, y));
                        const uint32_t i = (static_cast<uint32_t>(static_cast<int64_t>(std::trunc(cf))) << 1) + 3;
                        const gl2::Rgba q{maps[0][i & 3], maps[1][i & 7], maps[2][i & 15], maps[3][i & 1]};
                        gl2::StoreTexel(rgba8, q, &want[(static_cast<size_t>(y) * kW + x) * 4]);
                    }
                ASSERT_EQ(texels, want) << Describe(ti, "colour index", st, offset);

                for (bool bMap : {false, true}) {
                    ResetTransfer();
                    mode->indexShift = bMap ? 0 : 2;
                    mode->indexOffset = bMap ? 0 : 5;
                    mode->SetMap(0x0C71, 8, sMap);
                    mode->mapStencil = bMap;
                    mode->IsDefaultTransfer();
                    auto transfer = [&](uint32_t v) { return bMap ? sMap[v & 7] : (v << 2) + 5; };
                    const std::string what = Describe(ti, bMap ? "stencil S_TO_S" : "stencil shift", st, offset);

                    // Drawn at the origin of a kW x kH 8-bit stencil surface.
                    const MUINT32 mask = 0xFF;
                    PixelScissor scissor;
                    const MINT32 viewport[4] = {0, 0, kW, kH};
                    const GLfloat raster[4] = {0, 0, 0, 1};
                    PixelDrawTarget target;
                    request.initFull(&store, mode, &mask, &scissor, viewport, kW, raster, kW, kH, &target, 0);
                    PixelPipeline* draw = CreatePixelPipeline(&request, kW, 0x1901, kTypeEnums[ti], 50, 4);
                    ASSERT_NE(draw, nullptr) << what;
                    std::vector<uint8_t> surface(static_cast<size_t>(kW) * kH, 0xEE), drawn(surface.size());
                    walk.span.Set(draw, &store, 0);
                    walk.Init(kW, kH, 0x1901, kTypeEnums[ti], kW, client, surface.data());
                    delete draw;
                    for (int y = 0; y < kH; ++y)
                        for (int x = 0; x < kW; ++x) {
                            const long double c = index(x, y);
                            const uint32_t v = static_cast<uint32_t>(static_cast<int64_t>(std::trunc(c)));
                            drawn[static_cast<size_t>(y) * kW + x] = static_cast<uint8_t>(transfer(v) & mask);
                        }
                    ASSERT_EQ(surface, drawn) << what;

                    // Read back into a copy of the client block.
                    PixelPipeline* rd = Create(store, 0x1901, kTypeEnums[ti], 50, 3);
                    ASSERT_NE(rd, nullptr) << what;
                    std::vector<uint8_t> out(client, client + bytes), expect(out);
                    walk.span.Set(rd, &store, 0);
                    walk.Init(kW, kH, 0x1901, kTypeEnums[ti], kW, out.data(), surface.data());
                    delete rd;
                    const uint32_t positive =
                        gl2::Signed(t) ? (1u << (gl2::Bits(t) - 1)) - 1 : 0xFFFFFFFFu >> (32 - gl2::Bits(t));
                    for (int y = 0; y < kH; ++y)
                        for (int x = 0; x < kW; ++x) {
                            const uint32_t v = transfer(surface[static_cast<size_t>(y) * kW + x]);
                            uint8_t* p = &expect[PixelOffset(st, size, 1, x, y)];
                            if (t == gl2::Type::Float) {
                                const float f = static_cast<float>(v);
                                std::memcpy(p, &f, 4);
                            } else {
                                const uint32_t u = v & positive;
                                std::memcpy(p, &u, size);
                            }
                        }
                    ASSERT_EQ(out, expect) << what;
                }
                ++walks;
            }
        }
    }
    EXPECT_GT(walks, 7 * 6);
}

}  // namespace
