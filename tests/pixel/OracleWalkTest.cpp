// Images of every plain type and colour format walked row by row under the
// store settings (row length, skip pixels and rows, alignment 1 to 8, images
// starting at every byte offset of an eight-byte block) through factory
// pipelines: uploads store at each destination row the texels of the client
// pixels the GL 2.0 addressing of section 3.6.4 picks; readbacks write exactly
// those client bytes and leave every other byte as it was.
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

class OracleWalkTest : public PixelTest {
protected:
    PixelPipeline* Create(const PixelStoreHalf& s, GLenum eFormat, GLenum eType, MUINT32 uiCode, MINT32 iMode) {
        request.init(&s, mode, nullptr);
        return CreatePixelPipeline(&request, kW, eFormat, eType, uiCode, iMode);
    }
    PixelRequest request;
};

TEST_F(OracleWalkTest, RowsComeFromTheAddressesOfTheStoreSettings) {
    const gl2::Texel& rgba8 = gl2::kTexels[9];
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
            for (const Settings st : {Settings{1, 0, 0, 0}, Settings{2, 7, 2, 1}, Settings{4, 0, 1, 2},
                                      Settings{8, 6, 0, 1}, Settings{8, 0, 3, 0}, Settings{4, 9, 1, 1}}) {
                for (int offset = 0; offset < 8; offset += size) {
                    PixelStoreHalf store;
                    store.alignment = st.alignment;
                    store.rowLength = st.rowLength;
                    store.skipPixels = st.skipPixels;
                    store.skipRows = st.skipRows;
                    // The client image at a byte offset within an aligned block.
                    const size_t bytes = PixelOffset(st, size, comps, kW, kH) + 64;
                    std::vector<uint64_t> block(bytes / 8 + 2);
                    uint8_t* client = reinterpret_cast<uint8_t*>(block.data()) + offset;
                    uint32_t seed = 977u * ti + f.gl + offset;
                    for (size_t i = 0; i < bytes; ++i) client[i] = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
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
                            const gl2::Rgba c = gl2::ReadTexel(tx, &texels[(static_cast<size_t>(y) * kW + x) * tx.bytes]);
                            gl2::PackPixel(t, f, c, &expect[PixelOffset(st, size, comps, x, y)]);
                        }
                    // 32-bit integers may move by one (the product is formed in float).
                    for (size_t i = 0; i + size <= bytes; i += size) {
                        const long double a = gl2::Load(t, &out[i]), b = gl2::Load(t, &expect[i]);
                        ASSERT_LE(std::fabs(a - b), gl2::Bits(t) == 32 && t != gl2::Type::Float ? 1.0L + std::fabs(b) * 0x1p-23L : 0.0L)
                            << what << " byte " << i;
                    }
                    ++walks;
                }
            }
        }
    }
    EXPECT_GT(walks, 7 * 10 * 6);
}

}  // namespace
