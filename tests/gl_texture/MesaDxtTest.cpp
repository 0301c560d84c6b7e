// DXT decoding beside Mesa through OSMesa: the same blocks uploaded with
// glCompressedTexImage2D and read back with glGetTexImage. Endpoints, the
// block layout and DXT3 alpha are equal; the interpolated colours within 1
// and the interpolated DXT5 alphas within 2, since Mesa rounds its own way.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/ICD/GL/Texture/DxtEncoder.h"
#include "tests/OSMesaContext.h"

namespace {

// The fixture gives each test a current OSMesa context and skips it where Mesa lacks S3TC. The
// tests build blocks or texels whose position tells which endpoints, code or alpha they hold, pass
// the same input to Mesa and to DxtEncoder, and compare the RGBA8 results texel by texel. The
// expected code is worked out again from the texel's coordinates, so the loops that fill and the
// loops that check must keep the same layout.
class MesaDxt : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.Create(OSMESA_RGBA, 0));
        ASSERT_TRUE(context.MakeCurrent(frame.data(), GL_UNSIGNED_BYTE, 4, 4));
        // The extension string can be asked for once a context is current, so this check has to
        // follow MakeCurrent.
        const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        if (ext == nullptr || std::strstr(ext, "GL_EXT_texture_compression_s3tc") == nullptr)
            GTEST_SKIP() << "Mesa was built without S3TC";
    }

    // Mesa's RGBA8 texels of a compressed image.
    std::vector<uint8_t> MesaDecode(GLenum format, int w, int h, const std::vector<uint8_t>& blocks) {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        // GL takes the data if its size is exactly that of a w x h image in this format, so a
        // wrong block count shows up as an error on the next line.
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, GLsizei(blocks.size()), blocks.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint8_t> out(size_t(w) * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glDeleteTextures(1, &tex);
        return out;
    }

    // OSMesa draws into this buffer and keeps its address. It is declared before the context and
    // so outlives it when the fixture is destroyed.
    std::vector<uint8_t> frame = std::vector<uint8_t>(4 * 4 * 4);
    mesapeer::MesaContext context;
};

// Writes the eight colour bytes of a block, low byte first: an endpoint of 0xF800 becomes 00 F8.
// Both endpoints must fit 16 bits. Texel 0 has the lowest two bits of `indices`, so each index
// byte is one row of four texels.
void PutColorHalf(uint8_t* p, unsigned c0, unsigned c1, uint32_t indices) {
    p[0] = c0 & 0xFF, p[1] = c0 >> 8, p[2] = c1 & 0xFF, p[3] = c1 >> 8;
    for (int i = 0; i < 4; ++i) p[4 + i] = uint8_t(indices >> (8 * i));
}

// Every endpoint pair of each channel, every code, in the three block kinds.
TEST_F(MesaDxt, ColourBlocksAgreeWithinRounding) {
    struct Channel {
        int bits, shift;
    };
    const Channel channels[] = {{5, 11}, {6, 5}, {5, 0}};
    uint32_t indices = 0;
    // Texel i gets code i & 3, so each row of a block holds codes 0, 1, 2, 3 and each index byte
    // is 0xE4.
    for (int i = 0; i < 16; ++i) indices |= uint32_t(i & 3) << (2 * i);
    for (GLenum format : {GLenum(dxt::kRgbDxt1), GLenum(dxt::kRgbaDxt1), GLenum(dxt::kRgbaDxt3)}) {
        const int bytes = int(DxtEncoder::BlockBytes(format));
        for (const Channel& ch : channels) {
            // Blocks run through both orders of the endpoints, so DXT1 is tried in its four-colour
            // mode (colour0 > colour1) and in its three-colour mode.
            const int n = 1 << ch.bits;  // n x n blocks: colour0 across, colour1 down
            std::vector<uint8_t> blocks(size_t(n) * n * bytes);
            for (int b = 0; b < n; ++b)
                for (int a = 0; a < n; ++a) {
                    uint8_t* p = &blocks[(size_t(b) * n + a) * bytes];
                    if (bytes == 16)
                        for (int k = 0; k < 8; ++k) p[k] = uint8_t(0x10 * k + 0x87);  // every nibble value
                    // The colour half is the last eight bytes: offset 8 in a 16-byte block, offset
                    // 0 in an 8-byte one. Shifting the counter into one field leaves the other two
                    // channels at zero.
                    PutColorHalf(p + bytes - 8, unsigned(a) << ch.shift, unsigned(b) << ch.shift, indices);
                }
            const int side = 4 * n;
            const std::vector<uint8_t> mesa = MesaDecode(format, side, side, blocks);
            std::vector<uint8_t> ours(mesa.size());
            DxtEncoder::DecodeImage(side, side, format, blocks.data(), ours.data());
            int bad = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    // The texel's number within its block, 0 to 15; its low two bits are the code
                    // stored for it above.
                    const int code = (y & 3) * 4 + (x & 3);
                    const bool endpoint = (code & 3) < 2;
                    const size_t at = (size_t(y) * side + x) * 4;
                    for (int k = 0; k < 4; ++k) {
                        const int diff = std::abs(int(mesa[at + k]) - int(ours[at + k]));
                        const int allowed = k == 3 || endpoint ? 0 : 1;
                        // Each mismatch is counted, but the first nine alone are printed, so a
                        // broken decoder does not flood the log.
                        if (diff > allowed && ++bad < 10)
                            ADD_FAILURE() << std::hex << "format " << format << " pair " << x / 4 << "," << y / 4
                                          << " code " << (code & 3) << " channel " << k << ": ours "
                                          << int(ours[at + k]) << " Mesa " << int(mesa[at + k]);
                    }
                }
            EXPECT_EQ(bad, 0);
        }
    }
}

TEST_F(MesaDxt, Dxt5AlphasAgreeWithinRounding) {
    constexpr int n = 256;
    std::vector<uint8_t> blocks(size_t(n) * n * 16);
    uint64_t codes = 0;
    // Sixteen 3-bit codes fill 48 bits, 0 to 7 twice over. The first three bytes are 88 C6 FA and
    // the next three repeat them.
    for (int i = 0; i < 16; ++i) codes |= uint64_t(i & 7) << (3 * i);
    for (int a1 = 0; a1 < n; ++a1)
        for (int a0 = 0; a0 < n; ++a0) {
            uint8_t* p = &blocks[(size_t(a1) * n + a0) * 16];
            p[0] = uint8_t(a0), p[1] = uint8_t(a1);
            for (int b = 0; b < 6; ++b) p[2 + b] = uint8_t(codes >> (8 * b));
            // White with index 0 throughout: the colours play no part, since the comparison below
            // reads alpha alone.
            PutColorHalf(p + 8, 0xFFFF, 0, 0);
        }
    const int side = 4 * n;
    const std::vector<uint8_t> mesa = MesaDecode(dxt::kRgbaDxt5, side, side, blocks);
    std::vector<uint8_t> ours(mesa.size());
    DxtEncoder::DecodeImage(side, side, dxt::kRgbaDxt5, blocks.data(), ours.data());
    int bad = 0;
    for (size_t t = 0; t < size_t(side) * side; ++t) {
        const int x = int(t % side), y = int(t / side);
        const int code = ((y & 3) * 4 + (x & 3)) & 7;
        const int a0 = x / 4, a1 = y / 4;
        // With a0 <= a1, codes 6 and 7 are the constants 0 and 255, so no rounding enters. For 20,
        // 10 code 7 is (20 + 6 * 10) / 7 = 11.4, and the tolerance applies.
        const bool exact = code < 2 || (a0 <= a1 && code >= 6);
        const int diff = std::abs(int(mesa[t * 4 + 3]) - int(ours[t * 4 + 3]));
        if (diff > (exact ? 0 : 2) && ++bad < 10)
            ADD_FAILURE() << "alphas " << a0 << "," << a1 << " code " << code << ": ours " << int(ours[t * 4 + 3])
                          << " Mesa " << int(mesa[t * 4 + 3]);
    }
    EXPECT_EQ(bad, 0);
}

// The one-bit alpha of DXT1 encoded from RGBA8 texels: every alpha from 0
// to 255 once, each block holding sixteen of them spread over the range
// (transparent and opaque texels side by side) in one colour 5:6:5 holds
// exactly. Both encoders' texels decode as Mesa's encoder makes them.
TEST_F(MesaDxt, Dxt1OneBitAlphaEncodesAsMesaEncodesIt) {
    constexpr int w = 64, h = 4;  // 16 blocks
    std::vector<uint8_t> image(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &image[(size_t(y) * w + x) * 4];
            p[0] = 0x42, p[1] = 0x82, p[2] = 0x18;
            // The texel's place in the block gives the high four bits and the block number the low
            // four: texel 5 of block 3 has alpha 16 * 5 + 3 = 83.
            p[3] = uint8_t(16 * ((y % 4) * 4 + x % 4) + x / 4);
        }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // The compressed internal format makes Mesa compress the RGBA texels itself; the read-back
    // then decodes its blocks.
    glTexImage2D(GL_TEXTURE_2D, 0, dxt::kRgbaDxt1, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    std::vector<uint8_t> mesa(image.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, mesa.data());
    glDeleteTextures(1, &tex);
    // GL keeps the first error until it is read, so this one check covers the calls since the
    // upload.
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (bool nicest : {false, true}) {
        std::vector<uint8_t> blocks(DxtEncoder::ImageSize(w, h, dxt::kRgbaDxt1)), ours(image.size());
        if (nicest)
            DxtEncoder::CompressNicest(w, h, dxt::kRgbaDxt1, image.data(), blocks.data());
        else
            DxtEncoder::CompressFast(w, h, dxt::kRgbaDxt1, image.data(), blocks.data());
        DxtEncoder::DecodeImage(w, h, dxt::kRgbaDxt1, blocks.data(), ours.data());
        int bad = 0;
        for (size_t t = 0; t < size_t(w) * h; ++t)
            for (int k = 0; k < 4; ++k)
                if (ours[t * 4 + k] != mesa[t * 4 + k] && ++bad < 10)
                    ADD_FAILURE() << (nicest ? "nicest" : "fast") << " alpha " << int(image[t * 4 + 3]) << " channel "
                                  << k << ": ours " << int(ours[t * 4 + k]) << " Mesa " << int(mesa[t * 4 + k]);
        EXPECT_EQ(bad, 0);
    }
}

}  // namespace
