// The packed types' pipelines beside Mesa through OSMesa: glTexImage2D then
// glGetTexImage, and glDrawPixels then glReadPixels, in the same type and
// format with swap-bytes clear and set, give the client bytes that our upload
// and readback pipelines give; 8_8_8_8_REV uploads with swap-bytes set store
// what Mesa stores. Named difference: a 10-bit field through an 8-bit frame
// buffer comes back within 4 steps (Mesa narrows by dropping bits and widens
// by repeating them, the pixel path rounds both ways).
#include <vector>

#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/Texture/TexelFormats.h"
#include "PackedOracle.h"
#include "MesaRow.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

namespace {

constexpr int kW = MesaRowTest<0, 0>::kW;

class PackedMesaTest : public MesaRowTest<0, 0> {
public:
    // Our round trip: the row uploaded into the destination code, read back.
    std::vector<uint8_t> Ours(const PackedVariant& v, MUINT32 uiCode, MINT32 iReadMode, MUINT8 swap,
                              const std::vector<uint8_t>& row) {
        store.swapBytes = swap;
        PixelRequest r;
        r.init(&store, mode, nullptr);
        std::vector<uint8_t> texels(kW * 16, 0);
        PixelPipeline* up = CreatePixelPipeline(&r, kW, v.format, v.type, uiCode, 1);
        PixelPipeline* rd = CreatePixelPipeline(&r, kW, v.format, v.type, uiCode, iReadMode);
        std::vector<uint8_t> out(row.size(), 0xEE);
        if (up != nullptr && rd != nullptr) {
            up->run(const_cast<uint8_t*>(row.data()), texels.data());
            rd->run(out.data(), texels.data());
        }
        delete up;
        delete rd;
        return out;
    }

    PixelStoreHalf store;
};

std::vector<uint8_t> RandomRow(MUINT32 uiBytes, uint32_t seed) {
    std::vector<uint8_t> row(kW * uiBytes);
    for (uint8_t& b : row) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    std::memset(row.data(), 0, uiBytes);
    std::memset(row.data() + uiBytes, 0xFF, uiBytes);
    return row;
}

// Each field of two client rows within its tolerance (the pixels read in the
// client's byte order, swapped when swap-bytes is set).
void ExpectFieldsNear(const PackedVariant& v, MUINT32 uiBytes, MUINT8 swap, const std::vector<uint8_t>& ours,
                      const std::vector<uint8_t>& mesa, int iTenBitSteps, const char* what) {
    // GL_BGRA bytes are the 8_8_8_8_REV layout.
    const OracleFields f =
        GlPackedFields(v.type == GL_UNSIGNED_BYTE ? PackedVariant{GL_UNSIGNED_INT_8_8_8_8_REV, GL_BGRA} : v);
    for (int i = 0; i < kW; ++i) {
        uint32_t a = 0, b = 0;
        std::memcpy(&a, &ours[i * uiBytes], uiBytes);
        std::memcpy(&b, &mesa[i * uiBytes], uiBytes);
        if (swap && uiBytes == 2) {
            a = static_cast<uint16_t>((a >> 8) | (a << 8));
            b = static_cast<uint16_t>((b >> 8) | (b << 8));
        } else if (swap && uiBytes == 4) {
            a = __builtin_bswap32(a);
            b = __builtin_bswap32(b);
        }
        for (int c = 0; c < 4; ++c) {
            if (f.width[c] == 0) continue;
            const int x = static_cast<int>((a >> f.lo[c]) & ((1u << f.width[c]) - 1));
            const int y = static_cast<int>((b >> f.lo[c]) & ((1u << f.width[c]) - 1));
            EXPECT_LE(std::abs(x - y), f.width[c] > 8 ? iTenBitSteps : 0)
                << what << std::hex << " type " << v.type << " format " << v.format << std::dec << " swap " << int(swap)
                << " pixel " << i << " component " << c;
        }
    }
}

// The twelve types in their GL_BGRA (GL_RGB) data and the eight GL_RGBA forms.
std::vector<PackedVariant> Variants() {
    std::vector<PackedVariant> v(std::begin(kPackedVariants), std::end(kPackedVariants));
    v.push_back({GL_UNSIGNED_BYTE, GL_BGRA});
    return v;
}
MUINT32 PixelBytes(const PackedVariant& v) { return v.type == GL_UNSIGNED_BYTE ? 4 : GlPackedFields(v).bits / 8; }

// Texture images: RGBA8 (code 31) for fields up to 8 bits, RGB10_A2 (42) for
// the 10-bit types; both keep every client field, so the round trip gives the
// client bytes back on both sides.
TEST_F(PackedMesaTest, TexImageRoundTripsEqualMesa) {
    if (!ready) GTEST_SKIP() << "no OSMesa context";
    for (const PackedVariant& v : Variants()) {
        const MUINT32 B = PixelBytes(v);
        const bool bTen = v.type == GL_UNSIGNED_INT_10_10_10_2 || v.type == GL_UNSIGNED_INT_2_10_10_10_REV;
        const std::vector<uint8_t> row = RandomRow(B, v.type + v.format);
        for (MUINT8 swap : {0, 1}) {
            glPixelStorei(GL_UNPACK_SWAP_BYTES, swap);
            glPixelStorei(GL_PACK_SWAP_BYTES, swap);
            GLuint tex = 0;
            glGenTextures(1, &tex);
            glBindTexture(GL_TEXTURE_2D, tex);
            glTexImage2D(GL_TEXTURE_2D, 0, bTen ? GL_RGB10_A2 : GL_RGBA8, kW, 1, 0, v.format, v.type, row.data());
            std::vector<uint8_t> mesa(row.size(), 0xEE);
            glGetTexImage(GL_TEXTURE_2D, 0, v.format, v.type, mesa.data());
            glDeleteTextures(1, &tex);
            ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            const std::vector<uint8_t> ours = Ours(v, bTen ? 42 : 31, 2, swap, row);
            ExpectFieldsNear(v, B, swap, ours, mesa, 0, "texture image");
            ExpectFieldsNear(v, B, swap, ours, row, 0, "texture image against the client row");
        }
    }
    glPixelStorei(GL_UNPACK_SWAP_BYTES, 0);
    glPixelStorei(GL_PACK_SWAP_BYTES, 0);
}

// Pixel rectangles through Mesa's RGBA8 frame buffer and through an RGBA8
// surface (code 31) with ReadPixels (mode 3).
TEST_F(PackedMesaTest, DrawPixelsReadPixelsRoundTripsEqualMesa) {
    if (!ready) GTEST_SKIP() << "no OSMesa context";
    for (const PackedVariant& v : Variants()) {
        const MUINT32 B = PixelBytes(v);
        const std::vector<uint8_t> row = RandomRow(B, 3 * v.type + v.format);
        for (MUINT8 swap : {0, 1}) {
            glPixelStorei(GL_UNPACK_SWAP_BYTES, swap);
            glPixelStorei(GL_PACK_SWAP_BYTES, swap);
            glRasterPos2i(0, 0);
            glDrawPixels(kW, 1, v.format, v.type, row.data());
            std::vector<uint8_t> mesa(row.size(), 0xEE);
            glReadPixels(0, 0, kW, 1, v.format, v.type, mesa.data());
            ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            const std::vector<uint8_t> ours = Ours(v, 31, 3, swap, row);
            ExpectFieldsNear(v, B, swap, ours, mesa, 4, "pixel rectangle");
        }
    }
    glPixelStorei(GL_UNPACK_SWAP_BYTES, 0);
    glPixelStorei(GL_PACK_SWAP_BYTES, 0);
}

// 8_8_8_8_REV words with swap-bytes set store what Mesa stores, in GL_BGRA
// (code 21) and GL_RGBA (code 31) data; GL_UNSIGNED_BYTE GL_BGRA ignores it.
TEST_F(PackedMesaTest, SwappedReversedWordsEqualMesa) {
    if (!ready) GTEST_SKIP() << "no OSMesa context";
    const std::vector<uint8_t> row = RandomRow(4, 11);
    for (const PackedVariant& v :
         {PackedVariant{GL_UNSIGNED_INT_8_8_8_8_REV, GL_BGRA}, PackedVariant{GL_UNSIGNED_INT_8_8_8_8_REV, GL_RGBA},
          PackedVariant{GL_UNSIGNED_BYTE, GL_BGRA}}) {
        glPixelStorei(GL_UNPACK_SWAP_BYTES, 1);
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, 1, 0, v.format, v.type, row.data());
        glPixelStorei(GL_UNPACK_SWAP_BYTES, 0);
        std::vector<uint8_t> mesa(kW * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, mesa.data());
        glDeleteTextures(1, &tex);
        store.swapBytes = 1;
        PixelRequest r;
        r.init(&store, mode, nullptr);
        PixelPipeline* p = CreatePixelPipeline(&r, kW, v.format, v.type, v.format == GL_BGRA ? 21 : 31, 1);
        ASSERT_NE(p, nullptr);
        std::vector<uint8_t> texels(kW * 4);
        p->run(const_cast<uint8_t*>(row.data()), texels.data());
        delete p;
        // Code 21 stores B, G, R, A; Mesa's read gives R, G, B, A.
        if (v.format == GL_BGRA)
            for (int i = 0; i < kW; ++i) std::swap(texels[4 * i], texels[4 * i + 2]);
        EXPECT_EQ(texels, mesa) << std::hex << v.type << " " << v.format;
    }
}

// Every packed type in every format it takes, swap-bytes clear and set, into
// each colour texel format a texture keeps (the storage the texture would
// choose for that client format, BGRA data included): the texels read as
// GL_RGBA bytes equal what Mesa reads from a texture of the same internal
// format, within one step of the narrower storage (Mesa keeps GL_RGB5 in
// five bits of green). An RGB storage's spare field is set to one by the
// level's upload and by glGetTexImage, not by these pipelines: its alpha is
// not compared.
TEST_F(PackedMesaTest, UploadsIntoEveryColourStorageEqualMesa) {
    if (!ready) GTEST_SKIP() << "no OSMesa context";
    struct Storage {
        GLenum internal;
        int bits[4];  // the R, G, B, A widths compared within (A 0: no alpha)
    };
    static constexpr Storage kStorages[] = {
        {GL_RGBA8, {8, 8, 8, 8}},    {GL_RGB8, {8, 8, 8, 0}},    {GL_RGB5, {5, 5, 5, 0}},
        {GL_RGBA4, {4, 4, 4, 4}},    {GL_RGB5_A1, {5, 5, 5, 1}}, {GL_RGB10_A2, {10, 10, 10, 2}},
        {GL_RGB10, {10, 10, 10, 0}},
    };
    for (const PackedVariant& v : Variants()) {
        const MUINT32 B = PixelBytes(v);
        const std::vector<uint8_t> row = RandomRow(B, 7 * v.type + v.format);
        for (const Storage& s : kStorages) {
            const MUINT32 uiCode = MapInternalFormatToDestFormat(s.internal, v.format, TexelFormatCaps{});
            ASSERT_NE(uiCode, 0u) << std::hex << s.internal;
            for (MUINT8 swap : {0, 1}) {
                glPixelStorei(GL_UNPACK_SWAP_BYTES, swap);
                GLuint tex = 0;
                glGenTextures(1, &tex);
                glBindTexture(GL_TEXTURE_2D, tex);
                glTexImage2D(GL_TEXTURE_2D, 0, s.internal, kW, 1, 0, v.format, v.type, row.data());
                glPixelStorei(GL_UNPACK_SWAP_BYTES, 0);
                std::vector<uint8_t> mesa(kW * 4, 0xEE);
                glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, mesa.data());
                glDeleteTextures(1, &tex);
                ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

                store.swapBytes = swap;
                PixelRequest r;
                r.init(&store, mode, nullptr);
                std::vector<uint8_t> texels(kW * 16, 0);
                std::vector<uint8_t> ours(kW * 4, 0xEE);
                PixelPipeline* up = CreatePixelPipeline(&r, kW, v.format, v.type, uiCode, 1);
                store.swapBytes = 0;
                PixelRequest rd;
                rd.init(&store, mode, nullptr);
                PixelPipeline* back = CreatePixelPipeline(&rd, kW, GL_RGBA, GL_UNSIGNED_BYTE, uiCode, 2);
                ASSERT_NE(up, nullptr);
                ASSERT_NE(back, nullptr);
                up->run(const_cast<uint8_t*>(row.data()), texels.data());
                back->run(ours.data(), texels.data());
                delete up;
                delete back;
                int iOff = 0;
                std::string first;
                for (int i = 0; i < kW * 4; ++i) {
                    const int w = s.bits[i % 4];
                    if (i % 4 == 3 && w == 0) continue;
                    const int tol = w == 0 || w >= 8 ? 1 : (255 + (1 << w) - 2) / ((1 << w) - 1);
                    if (std::abs(int(ours[i]) - int(mesa[i])) > tol && iOff++ == 0)
                        first = "pixel " + std::to_string(i / 4) + " channel " + std::to_string(i % 4) + ": " +
                                std::to_string(ours[i]) + " not " + std::to_string(mesa[i]);
                }
                EXPECT_EQ(iOff, 0) << std::hex << "type " << v.type << " format " << v.format << " internal "
                                   << s.internal << std::dec << " code " << uiCode << " swap " << int(swap) << ": "
                                   << first;
            }
        }
    }
}

}  // namespace
