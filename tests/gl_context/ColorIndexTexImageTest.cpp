// Colour-index texture images: GL_COLOR_INDEX images of type GL_BITMAP and
// GL_UNSIGNED_BYTE given to glTexImage2D and glTexSubImage2D become RGBA
// texels through the index shift and offset and the GL_PIXEL_MAP_I_TO_R/G/B/A
// maps, under the unpack settings of the image (skipped pixels and rows, row
// length, bit order). Each level is read back with glGetTexImage and
// compared with GL's rule worked out here. (OSMesa is no reference for
// these: its colour-index texture images read bitmaps inverted, lose index
// sub-images and read past rows of a row length.)
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PeerSupport.h"

namespace ctxtest {
namespace {

#define GL(name) R7V_PROC(r, name)

constexpr GLenum kTexture2D = 0x0DE1, kColorIndex = 0x1900, kBitmap = 0x1A00, kUbyte = 0x1401, kRgba = 0x1908;

// What one case leaves: the error after each command and the texels read back.
struct IndexImage {
    std::vector<GLenum> errors;
    std::vector<GLubyte> texels;
};

struct IndexCase {
    const char* text;
    GLint internalFormat;
    GLenum type;
    bool lsbFirst;
};

// 8 x 4 texels. The client rows hold 13 pixels of which 3 are skipped, after
// one skipped row; the bytes are a pattern no bit order or offset maps onto
// itself.
constexpr int kWidth = 8, kHeight = 4, kRowLength = 13, kSkipPixels = 3, kSkipRows = 1;

// Maps of four entries: a bitmap's index (bit << 1) + 1 is 1 or 3, the
// index bytes reach every entry after the mask.
const GLfloat kMaps[4][4] = {
    {0.125f, 0.25f, 0.5f, 1.0f}, {1.0f, 0.75f, 0.0f, 0.375f}, {0.0f, 0.5f, 0.625f, 0.25f}, {1.0f, 0.875f, 0.25f, 0.5f}};

// The client image: GL_BITMAP rows of two bytes (13 bits, alignment 1), or
// one index byte a pixel.
int RowBytes(GLenum eType) { return eType == kBitmap ? (kRowLength + 7) / 8 : kRowLength; }
std::vector<GLubyte> ClientImage(GLenum eType) {
    std::vector<GLubyte> a(static_cast<size_t>(RowBytes(eType)) * (kHeight + kSkipRows));
    for (size_t k = 0; k < a.size(); ++k) a[k] = static_cast<GLubyte>(k * 89 + 0x35);
    return a;
}

// bSubImage: two middle rows replaced by glTexSubImage2D from the image's
// start, with no pixels skipped.
IndexImage RunIndexCase(Resolver r, const IndexCase& c, bool bSubImage) {
    IndexImage o;
    auto note = [&] { o.errors.push_back(GL(glGetError)()); };
    for (GLenum m = 0; m < 4; ++m) GL(glPixelMapfv)(0x0C72 + m, 4, kMaps[m]);  // GL_PIXEL_MAP_I_TO_R to _A
    GL(glPixelTransferi)(0x0D12, 1);                                           // GL_INDEX_SHIFT
    GL(glPixelTransferi)(0x0D13, 1);                                           // GL_INDEX_OFFSET
    note();
    const std::vector<GLubyte> aucImage = ClientImage(c.type);
    GL(glPixelStorei)(0x0CF5, 1);  // GL_UNPACK_ALIGNMENT
    GL(glPixelStorei)(0x0CF2, kRowLength);
    GL(glPixelStorei)(0x0CF4, kSkipPixels);
    GL(glPixelStorei)(0x0CF3, kSkipRows);
    GL(glPixelStorei)(0x0CF1, c.lsbFirst ? 1 : 0);  // GL_UNPACK_LSB_FIRST
    GL(glBindTexture)(kTexture2D, 1);
    GL(glTexImage2D)(kTexture2D, 0, c.internalFormat, kWidth, kHeight, 0, kColorIndex, c.type, aucImage.data());
    note();
    if (bSubImage) {
        GL(glPixelStorei)(0x0CF4, 0);
        GL(glTexSubImage2D)(kTexture2D, 0, 2, 1, 5, 2, kColorIndex, c.type, aucImage.data());
        note();
    }
    GL(glPixelStorei)(0x0CF2, 0);
    GL(glPixelStorei)(0x0CF3, 0);
    GL(glPixelStorei)(0x0CF1, 0);
    GL(glPixelStorei)(0x0D05, 1);  // GL_PACK_ALIGNMENT
    o.texels.assign(kWidth * kHeight * 4, 0x5A);
    GL(glGetTexImage)(kTexture2D, 0, kRgba, kUbyte, o.texels.data());
    note();
    return o;
}

// GL's rule (2.0, 3.6.4 and 3.6.5): the texel's client pixel, its index
// shifted by one and offset by one, masked to the map size, each map's
// entry as an 8-bit value; an RGB texture reads back alpha 1.
std::vector<GLubyte> ExpectedTexels(const IndexCase& c, bool bSubImage) {
    const std::vector<GLubyte> aucImage = ClientImage(c.type);
    std::vector<GLubyte> a;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool bSub = bSubImage && x >= 2 && x < 7 && y >= 1 && y < 3;
            const int iRow = kSkipRows + (bSub ? y - 1 : y), iColumn = bSub ? x - 2 : kSkipPixels + x;
            unsigned uiValue;
            if (c.type == kBitmap) {
                const GLubyte uc = aucImage[static_cast<size_t>(iRow * RowBytes(kBitmap) + iColumn / 8)];
                uiValue = (c.lsbFirst ? uc >> (iColumn % 8) : uc >> (7 - iColumn % 8)) & 1;
            } else {
                uiValue = aucImage[static_cast<size_t>(iRow * kRowLength + iColumn)];
            }
            const unsigned uiEntry = ((uiValue << 1) + 1) & 3;
            for (int m = 0; m < 4; ++m)
                a.push_back(m == 3 && c.internalFormat == 0x1907
                                ? 255
                                : static_cast<GLubyte>(std::lround(kMaps[m][uiEntry] * 255.0f)));
        }
    return a;
}

void ExpectTexels(const std::vector<GLubyte>& aOurs, const std::vector<GLubyte>& aWant, const std::string& sText) {
    ASSERT_EQ(aOurs.size(), aWant.size()) << sText;
    for (size_t k = 0; k < aWant.size(); ++k)
        EXPECT_LE(std::abs(int(aOurs[k]) - int(aWant[k])), 1) << sText << ", texel " << k / 4 << " component " << k % 4
                                                              << ": " << int(aOurs[k]) << ", want " << int(aWant[k]);
}

class ColorIndexTexImageTest : public ContextTest {};

// GL 2.0 takes colour-index images in every texture image command
// (GL_BITMAP among their types) and turns them into RGBA by the index
// arithmetic and the index-to-colour maps, as glDrawPixels does.
TEST_F(ColorIndexTexImageTest, IndexImagesBecomeTexelsThroughTheIndexMaps) {
    const IndexCase kCases[] = {
        {"GL_RGBA, GL_BITMAP", 0x1908, kBitmap, false},
        {"GL_RGBA, GL_BITMAP, LSB first", 0x1908, kBitmap, true},
        {"GL_RGB, GL_BITMAP", 0x1907, kBitmap, false},
        {"GL_RGBA8, GL_UNSIGNED_BYTE", 0x8058, kUbyte, false},
    };
    for (const IndexCase& c : kCases) {
        const IndexImage o = RunIndexCase(OurProc, c, true);
        EXPECT_EQ(o.errors, std::vector<GLenum>(4, 0)) << c.text;
        ExpectTexels(o.texels, ExpectedTexels(c, true), c.text);
    }
}

}  // namespace
}  // namespace ctxtest
