// DXT1, DXT3 and DXT5 block compression of RGBA8 images and their decoding.
// Two colour encoders: a fast one on luma (GL_FASTEST and GL_DONT_CARE) and
// a high-quality one that clusters in YUV and searches a colour octree
// (GL_NICEST). Both read RGBA8 texels (bytes R, G, B, A) through the texel
// descriptor of code 31; rows are width x 4 bytes apart.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

namespace dxt {
constexpr GLenum kRgbDxt1 = glenum::COMPRESSED_RGB_S3TC_DXT1_EXT;
constexpr GLenum kRgbaDxt1 = glenum::COMPRESSED_RGBA_S3TC_DXT1_EXT;
constexpr GLenum kRgbaDxt3 = glenum::COMPRESSED_RGBA_S3TC_DXT3_EXT;
constexpr GLenum kRgbaDxt5 = glenum::COMPRESSED_RGBA_S3TC_DXT5_EXT;
}  // namespace dxt

// Modes of the fast colour encoder.
enum class DxtColorMode : MUINT32 {
    FourColor = 0,    // colour half of DXT3 and DXT5: always decodes as four colours
    Opaque = 1,       // DXT1 without alpha
    PunchThrough = 2  // DXT1 with one-bit alpha: alpha 0 is transparent
};

class DxtEncoder {
public:
    // Bytes of one block: 8 for the DXT1 formats, 16 for DXT3 and DXT5, 0 for any other value.
    static MUINT32 BlockBytes(GLenum eFormat);
    // Bytes of a width x height image in whole blocks; 0 for an unknown format
    // or a size below 1. Computed in 64 bits.
    static MUINT64 ImageSize(GLsizei iWidth, GLsizei iHeight, GLenum eFormat);
    // A compressed region of a level of uLevelWidth x uLevelHeight texels:
    // offsets not negative and multiples of 4, sizes at least 1, and each
    // size a multiple of 4 unless the region reaches the level's right or
    // bottom edge there (a region that stops short of the edge at a partial
    // block would rewrite texels it does not cover).
    static bool CheckSubRegion(GLint iX, GLint iY, GLsizei iWidth, GLsizei iHeight, GLsizei iLevelWidth,
                               GLsizei iLevelHeight);

    // Compresses a whole image with the encoder the calling thread's current
    // context asks for (GL_TEXTURE_COMPRESSION_HINT: GL_NICEST the
    // high-quality one, anything else the fast one).
    static void CompressImage(GLsizei iWidth, GLsizei iHeight, GLenum eFormat, const void* pSource, void* pDestination);
    static void CompressFast(GLsizei iWidth, GLsizei iHeight, GLenum eFormat, const void* pSource, void* pDestination);
    // Reentrant: the working area lives on the calling thread's stack.
    static void CompressNicest(GLsizei iWidth, GLsizei iHeight, GLenum eFormat, const void* pSource,
                               void* pDestination);
    // Decodes the width x height texels of an image of blocks into RGBA8.
    static void DecodeImage(GLsizei iWidth, GLsizei iHeight, GLenum eFormat, const void* pSource, void* pDestination);

    // Per-block operations. A block is kept in gathered order: entry 4x + y
    // holds texel (x, y) as a packed colour A8R8G8B8. The blocks written are
    // in the published layout, little-endian.
    static void GatherBlock(const MUINT8* pbySource, GLsizei iWidth, GLsizei iHeight, GLsizei iBlockX, GLsizei iBlockY,
                            MUINT32 auiColors[16]);
    static void EncodeColorFast(MUINT8 abyOut[8], const MUINT32 auiColors[16], DxtColorMode eMode);
    static void EncodeColorNicest(MUINT8 abyOut[8], const MUINT32 auiColors[16]);
    static void EncodeColorPunchThrough(MUINT8 abyOut[8], const MUINT32 auiColors[16]);
    static void EncodeAlphaExplicit(MUINT8 abyOut[8], const MUINT32 auiColors[16]);
    static void EncodeAlphaInterpolated(MUINT8 abyOut[8], const MUINT32 auiColors[16]);
};
