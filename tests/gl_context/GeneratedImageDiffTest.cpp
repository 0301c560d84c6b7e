// Generated image sequences beside OSMesa: the window patterned by
// scissored, masked clears, texture images from client memory and from the
// window (levels, cube faces, 3D, compressed images), each read back with
// glGetTexImage (and glGetCompressedTexImage) and compared byte for byte,
// with glGetError compared after every call.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <tuple>

#include "GeneratedDiffSupport.h"
#include "testbed/gldiff/ImageCallGenerator.h"

namespace ctxtest {
namespace {

#define GL(name) R7V_PROC(r, name)

using gldiff::ImageCall;
using gldiff::ImageOp;

constexpr int kImageCallsPerSeed = 40;
constexpr int kDefaultImageSeeds = 300;
// Room for the largest read-back (8 x 8 or 4 x 4 x 4 texels of four floats) and a margin.
constexpr std::size_t kReadBackBytes = 1024 + 64;

std::string DescribeImage(const std::vector<ImageCall>& q, std::size_t n) {
    if (n >= q.size()) return "after the sequence";
    const ImageCall& c = q[n];
    std::ostringstream o;
    static const char* const kNames[] = {"clear",          "tex image",          "tex sub-image",
                                         "copy tex image", "copy tex sub-image", "compressed image"};
    o << kNames[int(c.op)] << std::hex << " {";
    for (int k = 0; k < 16; ++k) o << (k ? "," : "") << c.i[k];
    o << '}' << (c.reset ? " on a new texture" : "");
    return o.str();
}

// Marks on an error both sides record, each a listed difference when the
// two errors differ as ListedError says.
// - A sub-image of a level never made: GL 2.0 section 3.8.2 refuses it by
//   the range rule (the offsets and size past a level of width 0,
//   INVALID_VALUE), as this implementation does; the peer follows the later
//   versions' INVALID_OPERATION.
constexpr GLenum kUndefinedLevel = 0x10000;
// - glGetTexImage of a level never made in GL_DEPTH_COMPONENT: such a
//   level's internal format is 1 (GL 2.0 table 6.17), not a depth one, and
//   section 6.1.4 refuses the depth read-back (INVALID_OPERATION) as done
//   here; the peer returns nothing and no error.
constexpr GLenum kUndefinedRead = 0x20000;
// - glGetCompressedTexImage of a level other than the base of a texture
//   whose base level is uncompressed: this implementation keeps such a
//   texture's levels uncompressed and stores the image decoded, so it has no
//   compressed image to return (INVALID_OPERATION); the peer keeps it
//   compressed (GL 2.0 section 3.8.3).
constexpr GLenum kDecodedLevel = 0x40000;

bool ListedError(const std::vector<ImageCall>& q, std::size_t n, GLenum eOurs, GLenum eTheirs) {
    // A sub-image call wrong in two ways (its level's size and its format):
    // GL leaves the order of the checks open, and the two record different errors.
    const bool bSub = n < q.size() && (q[n].op == ImageOp::TexSubImage || q[n].op == ImageOp::CopyTexSubImage);
    if (bSub && eOurs == 0x501 && eTheirs == 0x502) return true;
    // A copy to a cube face not square with an internal format of 1 to 4:
    // this implementation checks the size first, the peer the format.
    if (n < q.size() && q[n].op == ImageOp::CopyTexImage && q[n].i[6] >= 1 && q[n].i[6] <= 4 && eOurs == 0x501 &&
        eTheirs == 0x500)
        return true;
    return (eOurs == (kUndefinedLevel | 0x501) && eTheirs == (kUndefinedLevel | 0x502)) ||
           (eOurs == (kUndefinedRead | 0x502) && eTheirs == kUndefinedRead) ||
           (eOurs == (kDecodedLevel | 0x502) && eTheirs == kDecodedLevel) ||
           // A sub-image of a level stored decoded: GL 2.0 section 3.8.3 lets
           // the peer refuse one not on its compressed blocks.
           (eOurs == kDecodedLevel && eTheirs == (kDecodedLevel | 0x502));
}

// The read-back of the call's level: its texels, then its width and height
// and whether it is compressed (or stored decoded).
void ReadBack(Resolver r, const ImageCall& c, DiffOutcome& out, bool bDecoded = false) {
    GLint aiSize[2] = {}, iCompressed = 0;
    GL(glGetTexLevelParameteriv)(GLenum(c.i[1]), c.i[2], 0x1000, &aiSize[0]);
    GL(glGetTexLevelParameteriv)(GLenum(c.i[1]), c.i[2], 0x1001, &aiSize[1]);
    GL(glGetTexLevelParameteriv)(GLenum(c.i[1]), c.i[2], 0x86A1, &iCompressed);
    out.Error(GL(glGetError)());
    std::vector<std::uint8_t> v(kReadBackBytes, 0xA5);
    GL(glGetTexImage)(GLenum(c.i[1]), c.i[2], GLenum(c.i[14]), GLenum(c.i[15]), v.data());
    const GLenum e = GL(glGetError)();
    out.Error(aiSize[0] == 0 && c.i[14] == gldiff::image_enum::kDepth ? e | kUndefinedRead : e);
    v.insert(v.end(), reinterpret_cast<std::uint8_t*>(aiSize), reinterpret_cast<std::uint8_t*>(aiSize + 2));
    v.push_back(bDecoded || iCompressed != 0 ? 1 : 0);
    out.Blob(std::move(v));
}

GLenum SubImageError(Resolver r, GLint iWidthBefore) {
    const GLenum e = GL(glGetError)();
    return iWidthBefore == 0 ? e | kUndefinedLevel : e;
}

GLint LevelWidth(Resolver r, const ImageCall& c) {
    GLint w = 0;
    GL(glGetTexLevelParameteriv)(GLenum(c.i[1]), c.i[2], 0x1000, &w);
    GL(glGetError)();
    return w;
}

// One fault of the peer is left in the comparison, met past the default
// seeds (sequence 2912 of 3000): a sub-image of a cube face's level made by
// glCopyTexImage2D, after other faces' base levels were redefined, brings
// texels into the level that it never held, unless the level was read back
// in between (a read-back has no effect in GL).
//
// Texel read-backs that agree though their bytes differ, each allowed by:
// - a compressed level (or one stored decoded), read back decoded: the
//   colours between a block's two end points are (2 c0 + c1) / 3 and
//   (c0 + 2 c1) / 3 (and the alpha steps alike) in
//   GL_EXT_texture_compression_s3tc, which leaves their rounding to the
//   implementation: two units apart at most (this implementation's
//   decoder truncates the seven- and five-step alphas);
// - depth texels: the internal resolution of a depth format is the
//   implementation's (GL 2.0 section 3.8.1, table 3.16): within two units
//   of 16 bits;
// - float read-backs of fixed-point texels: c / (2^b - 1) within one unit
//   in the last place.
bool SameTexels(const std::vector<ImageCall>& q, std::size_t n, const std::vector<std::uint8_t>& a,
                const std::vector<std::uint8_t>& b) {
    namespace e = gldiff::image_enum;
    if (n >= q.size() || a.size() != b.size() || a.size() <= kReadBackBytes) return false;
    if (!std::equal(a.begin() + kReadBackBytes, a.end(), b.begin() + kReadBackBytes)) return false;
    const ImageCall& c = q[n];
    const bool bCompressed = a.back() != 0;
    // The peer loses the texels of a compressed level once the texture's
    // base level is made again in another format (its read-back is all
    // zeros, where GL 2.0 section 3.8 keeps every level's image as given):
    // the peer's fault, left out.
    if (bCompressed &&
        std::all_of(b.begin(), b.begin() + kReadBackBytes, [](std::uint8_t x) { return x == 0 || x == 0xA5; }) &&
        !std::equal(a.begin(), a.begin() + kReadBackBytes, b.begin()))
        return true;
    for (std::size_t k = 0; k < kReadBackBytes;) {
        if (c.i[14] == e::kDepth && c.i[15] == e::kUint) {
            std::uint32_t x, y;
            std::memcpy(&x, &a[k], 4), std::memcpy(&y, &b[k], 4);
            if ((x > y ? x - y : y - x) > 0x20000u) return false;
            k += 4;
        } else if (c.i[14] == e::kDepth && c.i[15] == e::kUshort) {
            std::uint16_t x, y;
            std::memcpy(&x, &a[k], 2), std::memcpy(&y, &b[k], 2);
            if (std::abs(int(x) - int(y)) > 2) return false;
            k += 2;
        } else if (c.i[15] == e::kFloat) {
            GLfloat x, y;
            std::memcpy(&x, &a[k], 4), std::memcpy(&y, &b[k], 4);
            if (Bits(x) != Bits(y) && (!bCompressed || std::fabs(x - y) > 1.5f / 255.0f) && Ulps(x, y) > 1)
                return false;
            k += 4;
        } else {
            if (a[k] != b[k] && (!bCompressed || std::abs(int(a[k]) - int(b[k])) > 2)) return false;
            ++k;
        }
    }
    return true;
}

void ReplayImages(Resolver r, const std::vector<ImageCall>& q, DiffOutcome& out) {
    using namespace gldiff::image_enum;
    // No texture of an earlier sequence; tight rows both ways; the texture
    // names bound to their targets.
    const GLuint auiNames[gldiff::kTextureNames] = {1, 2, 3, 4};
    GL(glDeleteTextures)(gldiff::kTextureNames, auiNames);
    for (GLenum e : {0x0CF5u, 0x0D05u}) GL(glPixelStorei)(e, 1);
    for (GLuint t = 0; t < gldiff::kTextureNames; ++t) GL(glBindTexture)(GLenum(gldiff::kTextureTargets[t]), t + 1);
    out.Error(GL(glGetError)());
    // The levels a compressed image was stored into decoded (see kDecodedLevel).
    std::set<std::tuple<int, int, int>> decoded;
    for (const ImageCall& c : q) {
        const auto* i = c.i;
        const bool b3d = i[1] == kTexture3D;
        const auto level = std::make_tuple(i[0], i[1], i[2]);
        const bool bDecodedLevel = c.op != ImageOp::Clear && decoded.count(level) != 0;
        const GLenum eDecoded = bDecodedLevel ? kDecodedLevel : 0;
        if (c.reset) {
            const GLuint uiName = GLuint(i[0]) + 1;
            GL(glDeleteTextures)(1, &uiName);
            for (auto it = decoded.begin(); it != decoded.end();)
                it = std::get<0>(*it) == i[0] ? decoded.erase(it) : ++it;
        }
        if (c.op != ImageOp::Clear) GL(glBindTexture)(GLenum(gldiff::kTextureTargets[i[0]]), GLuint(i[0]) + 1);
        switch (c.op) {
        case ImageOp::Clear:
            ClearWindow(r, i, c.f);
            out.Error(GL(glGetError)());
            break;
        case ImageOp::TexImage:
            if (b3d)
                GL(glTexImage3D)
                (GLenum(i[1]), i[2], i[6], i[3], i[4], i[5], 0, GLenum(i[7]), GLenum(i[8]), c.bytes.data());
            else
                GL(glTexImage2D)(GLenum(i[1]), i[2], i[6], i[3], i[4], 0, GLenum(i[7]), GLenum(i[8]), c.bytes.data());
            out.Error(GL(glGetError)());
            decoded.erase(level);
            ReadBack(r, c, out);
            break;
        case ImageOp::TexSubImage: {
            const GLint iWidth = LevelWidth(r, c);
            if (b3d)
                GL(glTexSubImage3D)
                (GLenum(i[1]), i[2], i[6], i[7], i[8], i[9], i[10], i[11], GLenum(i[12]), GLenum(i[13]),
                 c.bytes.data());
            else
                GL(glTexSubImage2D)
                (GLenum(i[1]), i[2], i[6], i[7], i[9], i[10], GLenum(i[12]), GLenum(i[13]), c.bytes.data());
            out.Error(SubImageError(r, iWidth) | eDecoded);
            ReadBack(r, c, out, bDecodedLevel);
            break;
        }
        case ImageOp::CopyTexImage:
            GL(glCopyTexImage2D)(GLenum(i[1]), i[2], GLenum(i[6]), i[7], i[8], i[9], i[10], 0);
            out.Error(GL(glGetError)());
            decoded.erase(level);
            ReadBack(r, c, out);
            break;
        case ImageOp::CopyTexSubImage: {
            const GLint iWidth = LevelWidth(r, c);
            if (b3d)
                GL(glCopyTexSubImage3D)(GLenum(i[1]), i[2], i[6], i[7], i[8], i[11], i[12], i[9], i[10]);
            else
                GL(glCopyTexSubImage2D)(GLenum(i[1]), i[2], i[6], i[7], i[11], i[12], i[9], i[10]);
            out.Error(SubImageError(r, iWidth) | eDecoded);
            ReadBack(r, c, out, bDecodedLevel);
            break;
        }
        case ImageOp::CompressedImage: {
            // Whether the face's base level holds an uncompressed image.
            GLint iBaseWidth = 0, iBaseCompressed = 0;
            GL(glGetTexLevelParameteriv)(GLenum(i[1]), 0, 0x1000, &iBaseWidth);
            GL(glGetTexLevelParameteriv)(GLenum(i[1]), 0, 0x86A1, &iBaseCompressed);
            const bool bDecoded = i[2] != 0 && iBaseWidth != 0 && iBaseCompressed == 0;
            GL(glCompressedTexImage2D)(GLenum(i[1]), i[2], GLenum(i[6]), i[3], i[4], 0, i[7], c.bytes.data());
            out.Error(GL(glGetError)());
            std::vector<std::uint8_t> v(kReadBackBytes, 0xA5);
            GL(glGetCompressedTexImage)(GLenum(i[1]), i[2], v.data());
            const GLenum e = GL(glGetError)();
            out.Error(bDecoded ? e | kDecodedLevel : e);
            if (bDecoded) v.clear();
            if (bDecoded)
                decoded.insert(level);
            else
                decoded.erase(level);
            out.Blob(std::move(v));
            ReadBack(r, c, out, bDecoded);
            break;
        }
        default: break;
        }
        ++out.call;
    }
}

TEST(GeneratedDiff, TextureImagesFromMemoryAndTheWindowAgreeWithMesa) {
    std::vector<std::vector<ImageCall>> sequences;
    const int iSeeds = DiffSeeds(kDefaultImageSeeds);
    for (int s = 0; s < iSeeds; ++s)
        sequences.push_back(gldiff::ImageGenerator(DiffSeed(s)).Sequence(kImageCallsPerSeed));
    std::vector<DiffOutcome> ours, theirs;
    ReplayOnBothSides<std::vector<ImageCall>>(sequences, ReplayImages, ours, theirs);
    ASSERT_EQ(ours.size(), sequences.size());
    ASSERT_EQ(theirs.size(), sequences.size());
    EXPECT_EQ(CompareOutcomes<std::vector<ImageCall>>(sequences, ours, theirs, DescribeImage, SameTexels, ListedError),
              0);
}

}  // namespace
}  // namespace ctxtest

namespace ctxtest {
namespace {

using CompressedBaseTest = ContextTest;

// A compressed image given to the level 0 of a texture whose level 0 was
// uncompressed replaces it (GL 2.0 section 3.8.3): it is read back as given
// and the level reports itself compressed. It used to be decoded into the
// uncompressed form of the image it replaced.
TEST_F(CompressedBaseTest, ACompressedImageReplacesAnUncompressedBaseLevel) {
    const GLubyte aucTexels[4 * 4 * 4] = {};
    Exec().glTexImage2D(0x0DE1, 0, 0x8058, 4, 4, 0, 0x1908, 0x1401, aucTexels);
    GLubyte aucBlock[16];
    for (int i = 0; i < 16; ++i) aucBlock[i] = GLubyte(17 * i + 3);
    Exec().glCompressedTexImage2D(0x0DE1, 0, 0x83F3, 4, 4, 0, 16, aucBlock);
    ASSERT_EQ(Error(), 0u);
    GLint iCompressed = 0, iFormat = 0;
    Exec().glGetTexLevelParameteriv(0x0DE1, 0, 0x86A1, &iCompressed);
    Exec().glGetTexLevelParameteriv(0x0DE1, 0, 0x1003, &iFormat);
    EXPECT_EQ(iCompressed, 1);
    EXPECT_EQ(iFormat, 0x83F3);
    GLubyte aucBack[16] = {};
    Exec().glGetCompressedTexImage(0x0DE1, 0, aucBack);
    EXPECT_EQ(Error(), 0u);
    EXPECT_EQ(Values(aucBack, 16), Values(aucBlock, 16));
}

}  // namespace
}  // namespace ctxtest
