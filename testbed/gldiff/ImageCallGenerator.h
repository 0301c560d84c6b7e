// Seeded random image call sequences for the differential tests against a
// peer implementation: window contents made by scissored, masked clears of
// the colour, depth and stencil buffers, and texture images made from client
// memory and from the window (2D levels, cube faces, 3D, compressed), each
// read back with glGetTexImage. A sequence is plain data, made once and
// replayed on each side by the caller.
//
// Limits the generator stays inside, listed once:
// - the window is 64 x 48 and copies read only inside it (GL 2.0 section
//   3.8.2: texels copied from outside the window are undefined);
// - textures of at most 8 x 8 (3D: 4 x 4 x 4), far below every maximum;
// - clear colours and depths that the buffers hold exactly (multiples of
//   1/255 and of 1/256), so that no rounding rule of the implementation
//   shows in the texels;
// - internal formats whose texels both sides keep exactly (8 bits a
//   component, 16- and 24-bit depth) and the compressed formats of
//   GL_EXT_texture_compression_s3tc.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "testbed/gldiff/ClearArguments.h"

namespace gldiff {

enum class ImageOp : std::uint8_t {
    Clear,            // scissor, masks, values; then glClear
    TexImage,         // glTexImage2D / 3D of a level or face, read back
    TexSubImage,      // glTexSubImage2D / 3D, read back
    CopyTexImage,     // glCopyTexImage2D, read back
    CopyTexSubImage,  // glCopyTexSubImage2D / 3D, read back
    CompressedImage,  // glCompressedTexImage2D, read back raw and decoded
    Count
};

// Texture names and their targets: two 2D textures, a cube map and a 3D texture.
inline constexpr std::uint32_t kTextureNames = 4;
inline constexpr std::int32_t kTextureTargets[kTextureNames] = {0x0DE1, 0x0DE1, 0x8513, 0x806F};

struct ImageCall {
    ImageOp op = ImageOp::Clear;
    // Clear: x, y, w, h of the scissor, the clear bits, colour mask bits,
    //   depth mask, stencil value, stencil mask.
    // Texture calls: texture (0-3), image target, level, internal format or
    //   offsets, size, formats and types as each op's replay reads them.
    std::int32_t i[16] = {};
    float f[8] = {};
    std::vector<std::uint8_t> bytes;  // client texels
    bool reset = false;               // the texture made anew before the call
};

// Enumerants used below.
namespace image_enum {
inline constexpr std::int32_t kTexture2D = 0x0DE1, kCube = 0x8513, kCubeFace0 = 0x8515, kTexture3D = 0x806F;
inline constexpr std::int32_t kRgba = 0x1908, kRgb = 0x1907, kBgra = 0x80E1, kBgr = 0x80E0, kAlpha = 0x1906,
                              kLuminance = 0x1909, kLuminanceAlpha = 0x190A, kRed = 0x1903, kGreen = 0x1904,
                              kBlue = 0x1905, kDepth = 0x1902;
inline constexpr std::int32_t kUbyte = 0x1401, kUshort = 0x1403, kUint = 0x1405, kFloat = 0x1406, kUint8888Rev = 0x8367,
                              kUshort565 = 0x8363, kUshort4444 = 0x8033;
}  // namespace image_enum

// A client format and type with its bytes a pixel.
struct ClientForm {
    std::int32_t format, type, bytes;
};

inline constexpr ClientForm kColorForms[] = {
    {image_enum::kRgba, image_enum::kUbyte, 4},       {image_enum::kRgb, image_enum::kUbyte, 3},
    {image_enum::kBgra, image_enum::kUbyte, 4},       {image_enum::kBgr, image_enum::kUbyte, 3},
    {image_enum::kLuminance, image_enum::kUbyte, 1},  {image_enum::kLuminanceAlpha, image_enum::kUbyte, 2},
    {image_enum::kAlpha, image_enum::kUbyte, 1},      {image_enum::kRed, image_enum::kUbyte, 1},
    {image_enum::kGreen, image_enum::kUbyte, 1},      {image_enum::kBlue, image_enum::kUbyte, 1},
    {image_enum::kRgba, image_enum::kUint8888Rev, 4}, {image_enum::kBgra, image_enum::kUint8888Rev, 4},
    {image_enum::kRgba, image_enum::kUshort, 8},      {image_enum::kRgba, image_enum::kFloat, 16},
};
inline constexpr ClientForm kDepthForms[] = {
    {image_enum::kDepth, image_enum::kUshort, 2},
    {image_enum::kDepth, image_enum::kUint, 4},
};

class ImageGenerator {
public:
    explicit ImageGenerator(std::uint32_t uiSeed) : m_oRandom(uiSeed) {
        // The cube map: one size and one format for every face and level.
        Stack& s = m_aoStack[2];
        s.w = s.h = 4 << Int(0, 1);
        s.d = 1;
    }

    std::vector<ImageCall> Sequence(int iLength) {
        std::vector<ImageCall> out;
        // The window starts cleared, so that no call reads what a side left.
        out.push_back(FullClear());
        for (int n = 0; n < iLength; ++n) out.push_back(Next());
        return out;
    }

private:
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_oRandom); }
    bool Chance(int iPercent) { return Int(0, 99) < iPercent; }
    template <class T, std::size_t N>
    const T& Pick(const T (&a)[N]) {
        return a[static_cast<std::size_t>(Int(0, int(N) - 1))];
    }
    std::vector<std::uint8_t> Bytes(int n) {
        std::vector<std::uint8_t> v(static_cast<std::size_t>(n));
        for (std::uint8_t& b : v) b = static_cast<std::uint8_t>(Int(0, 255));
        return v;
    }

    ImageCall FullClear() {
        ImageCall c;
        c.op = ImageOp::Clear;
        c.i[0] = 0, c.i[1] = 0, c.i[2] = 64, c.i[3] = 48;
        c.i[4] = 0x4000 | 0x0100 | 0x0400;
        c.i[5] = 0xF, c.i[6] = 1, c.i[7] = 0, c.i[8] = 0xFF;
        c.f[4] = 1.0f;
        return c;
    }

    ImageCall Next() {
        ImageCall c;
        c.op = static_cast<ImageOp>(Int(0, int(ImageOp::Count) - 1));
        switch (c.op) {
        case ImageOp::Clear: MakeClear(c); break;
        case ImageOp::TexImage: MakeTexImage(c); break;
        case ImageOp::TexSubImage: MakeTexSubImage(c); break;
        case ImageOp::CopyTexImage: MakeCopy(c, false); break;
        case ImageOp::CopyTexSubImage: MakeCopy(c, true); break;
        case ImageOp::CompressedImage: MakeCompressed(c); break;
        default: break;
        }
        return c;
    }

    void MakeClear(ImageCall& c) {
        MakeClearArguments(c, [this](int lo, int hi) { return Int(lo, hi); });
    }

    // A texture's images: the size of level 0 and the one internal format
    // of every level, so that each texture is a consistent mipmap stack
    // whose levels are independent images (GL 2.0 section 3.8.1); a stack
    // made again at level 0 starts as a new texture (the call's reset).
    struct Stack {
        int w = 0, h = 0, d = 0;
        std::int32_t internal = 0;  // 0: nothing made yet
    };
    static bool IsCompressed(std::int32_t e) { return e >= 0x83F0 && e <= 0x83F3; }
    static bool IsDepth(std::int32_t e) { return e == 0x81A5 || e == 0x81A6 || e == 0x1902; }

    static constexpr std::int32_t kColorInternal[] = {0x8058, 0x8051, 0x8040, 0x8045, 0x804B, 0x803C,
                                                      0x1908, 0x1907, 0x1909, 0x190A, 0x1906};
    static constexpr std::int32_t kDepthInternal[] = {0x81A5, 0x81A6, 0x1902};
    static constexpr std::int32_t kCompressedInternal[] = {0x83F0, 0x83F1, 0x83F2, 0x83F3};

    // A new stack's internal format for an op that makes images.
    // (No intensity 3D texture: the peer gives the alpha of read-backs of
    // such a texture's slices past the first as the intensity, where GL 2.0
    // table 6.1 gives 1, as it does for the first slice.)
    std::int32_t NewFormat(ImageOp eOp, std::int32_t eTarget) {
        if (eOp == ImageOp::CompressedImage) return Pick(kCompressedInternal);
        if (eTarget == image_enum::kTexture2D && Chance(15)) return Pick(kDepthInternal);
        std::int32_t e = Pick(kColorInternal);
        while (eTarget == image_enum::kTexture3D && e == 0x804B) e = Pick(kColorInternal);
        return e;
    }

    // The texture, its image target and level, and the level's size; for
    // the ops that make images, the stack's internal format in i[6].
    void PickImage(ImageCall& c) {
        using namespace image_enum;
        bool bMakes = c.op == ImageOp::TexImage || c.op == ImageOp::CopyTexImage || c.op == ImageOp::CompressedImage;
        c.i[0] = Int(0, kTextureNames - 1);
        // Copies make no 3D image (they replace a slice only), and no 3D
        // image is compressed here.
        if (c.i[0] == 3 && (c.op == ImageOp::CopyTexImage || c.op == ImageOp::CompressedImage)) c.i[0] = Int(0, 2);
        const std::int32_t eTarget = kTextureTargets[c.i[0]];
        const bool bCube = eTarget == kCube;
        c.i[1] = bCube ? kCubeFace0 + Int(0, 5) : eTarget;
        Stack& s = m_aoStack[c.i[0]];
        // Uncompressed texels into a compressed level are compressed by the
        // implementation's own encoder (GL 2.0 section 3.8.3 leaves how): a
        // compressed level is only ever replaced by a compressed image.
        if (!bMakes && IsCompressed(s.internal)) {
            c.op = ImageOp::CompressedImage;
            bMakes = true;
        }
        if (bCube) {
            // The cube's images keep its one format: an op of the other kind
            // becomes one of its own.
            if (s.internal == 0 && bMakes) s.internal = NewFormat(c.op, eTarget);
            if (bMakes && IsCompressed(s.internal) != (c.op == ImageOp::CompressedImage))
                c.op = IsCompressed(s.internal) ? ImageOp::CompressedImage : ImageOp::TexImage;
            c.i[2] = Chance(50) ? 0 : Int(1, IsCompressed(s.internal) ? 1 : 2);
        } else if (bMakes &&
                   (s.internal == 0 || Chance(40) || IsCompressed(s.internal) != (c.op == ImageOp::CompressedImage))) {
            // Level 0 made again: a new texture with a new size and format.
            const int iMax = eTarget == kTexture3D ? 2 : 3;
            const int iMin = c.op == ImageOp::CompressedImage ? 2 : 0;
            s = Stack{1 << Int(iMin, iMax), 1 << Int(iMin, iMax), eTarget == kTexture3D ? 1 << Int(0, iMax) : 1,
                      NewFormat(c.op, eTarget)};
            c.reset = true;
            c.i[2] = 0;
        } else {
            // A level of the stack; compressed levels keep to whole blocks.
            int iTop = 3;
            while (iTop > 0 && IsCompressed(s.internal) && ((s.w >> iTop) < 4 || (s.h >> iTop) < 4)) --iTop;
            c.i[2] = Int(bMakes && iTop > 0 ? 1 : 0, iTop);
        }
        c.i[3] = std::max(1, s.w >> c.i[2]);
        c.i[4] = std::max(1, s.h >> c.i[2]);
        c.i[5] = eTarget == kTexture3D ? std::max(1, s.d >> c.i[2]) : 1;
        if (bMakes) c.i[6] = s.internal;
        // Now and then a cube face not square (refused, the same on both sides).
        if (bCube && bMakes && c.op != ImageOp::CompressedImage && Chance(4)) c.i[4] = c.i[3] == 1 ? 2 : c.i[3] / 2;
    }

    // The read-back form, mostly a colour one; a depth one now and then
    // (refused by colour textures, the same on both sides).
    void PickReadBack(ImageCall& c, bool bDepth) {
        const ClientForm& o = bDepth || Chance(5) ? Pick(kDepthForms) : Pick(kColorForms);
        c.i[14] = o.format;
        c.i[15] = o.type;
    }

    // Client data of a type wider than 8 bits goes only to sized formats:
    // the resolution of a base format is the implementation's choice (GL 2.0
    // section 3.8.1), and the peer takes a wider one for such data.
    static bool IsBase(std::int32_t e) { return e >= 0x1906 && e <= 0x190A; }

    void MakeTexImage(ImageCall& c, bool bPicked = false) {
        if (!bPicked) PickImage(c);
        if (c.op == ImageOp::CompressedImage) return MakeCompressed(c, true);
        const bool bDepth = IsDepth(c.i[6]);
        const ClientForm* up = bDepth ? &Pick(kDepthForms) : &Pick(kColorForms);
        while (!bDepth && IsBase(c.i[6]) && up->type != image_enum::kUbyte) up = &Pick(kColorForms);
        c.i[7] = up->format, c.i[8] = up->type;
        PickReadBack(c, bDepth);
        c.bytes = Bytes(c.i[3] * c.i[4] * c.i[5] * up->bytes);
    }

    void MakeTexSubImage(ImageCall& c) {
        PickImage(c);
        if (c.op == ImageOp::CompressedImage) return MakeCompressed(c, true);
        const int w = c.i[3], h = c.i[4], d = c.i[5];
        // Offsets and a size inside the level, or now and then past it.
        const bool bPast = Chance(8);
        c.i[6] = Int(0, w - 1), c.i[7] = Int(0, h - 1), c.i[8] = Int(0, d - 1);
        c.i[9] = Int(1, w - c.i[6]) + (bPast ? 1 : 0);
        c.i[10] = Int(1, h - c.i[7]);
        c.i[11] = Int(1, d - c.i[8]);
        const std::int32_t eInternal = m_aoStack[c.i[0]].internal;
        const bool bDepth = IsDepth(eInternal);
        const ClientForm* up = bDepth != Chance(5) ? &Pick(kDepthForms) : &Pick(kColorForms);
        while (IsBase(eInternal) && up->type != image_enum::kUbyte) up = &Pick(kColorForms);
        c.i[12] = up->format, c.i[13] = up->type;
        PickReadBack(c, bDepth);
        c.bytes = Bytes(c.i[9] * c.i[10] * c.i[11] * up->bytes);
    }

    void MakeCopy(ImageCall& c, bool bSub) {
        PickImage(c);
        if (c.op == ImageOp::CompressedImage) return MakeCompressed(c, true);
        const int w = c.i[3], h = c.i[4];
        if (!bSub) {
            c.i[7] = Int(0, 64 - w), c.i[8] = Int(0, 48 - h);
            c.i[9] = w, c.i[10] = c.i[4];
            PickReadBack(c, IsDepth(c.i[6]));
            return;
        }
        // CopyTexSubImage: offsets, a window rectangle inside the window.
        c.i[6] = Int(0, w - 1), c.i[7] = Int(0, h - 1), c.i[8] = Int(0, c.i[5] - 1);
        c.i[9] = Int(1, w - c.i[6]) + (Chance(8) ? 1 : 0);
        c.i[10] = Int(1, h - c.i[7]);
        c.i[11] = Int(0, 64 - c.i[9]), c.i[12] = Int(0, 48 - c.i[10]);
        PickReadBack(c, IsDepth(m_aoStack[c.i[0]].internal));
    }

    // bPicked: the texture and level already picked by the op this call became.
    void MakeCompressed(ImageCall& c, bool bPicked = false) {
        if (!bPicked) PickImage(c);
        if (c.op != ImageOp::CompressedImage) return MakeTexImage(c, true);
        const int iBlock = c.i[6] <= 0x83F1 ? 8 : 16;
        c.i[7] = ((c.i[3] + 3) / 4) * ((c.i[4] + 3) / 4) * iBlock;
        c.bytes = Bytes(c.i[7]);
        c.i[14] = image_enum::kRgba, c.i[15] = image_enum::kUbyte;
    }

    std::mt19937 m_oRandom;
    Stack m_aoStack[kTextureNames];
};

}  // namespace gldiff
