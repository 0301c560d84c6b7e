/*
 * Manages one texture level: its dimensions, its client-memory texels and the box of texels
 * changed. Define releases the old texels and records the new shape with zero sizes; AllocateData
 * then computes the pitches and obtains memory from what Define stored, so it must come second.
 * Writers grow the dirty box through UnionDirtyBox or MarkAllDirty, and ResetDirtyBox empties it.
 */
#include "Common/ICD/GL/Texture/TextureImage.h"

#include <algorithm>
#include <cstring>

#include "Common/ICD/GL/Texture/DxtEncoder.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

// The log value of one dimension: 0 for a zero outer or inner size, -1 for
// a negative inner size, else floor(log2(inner)).
GLint LogOf(GLint iOuter, GLint iBorder, GLint* piInner) {
    if (iOuter == 0) {
        *piInner = 0;
        return 0;
    }
    // The border lies on both sides: outer 66 with border 1 gives inner 64 and log 6. Outer 1 with
    // border 1 gives inner -1 and log -1.
    const GLint iInner = iOuter - 2 * iBorder;
    *piInner = iInner;
    if (iInner <= 0) return iInner == 0 ? 0 : -1;
    GLint iLog = 0;
    // p is 64-bit because for an inner size of 2^30 or more it must reach 2^31 to end the loop.
    for (MINT64 p = 2; p <= iInner; p *= 2) ++iLog;
    return iLog;
}

struct EmptyFormat {
    TexelFormatDesc desc;
    EmptyFormat() { TexelFormatDesc::Build(&desc, 50, kEmptyLevelInternalFormat); }
};

}  // namespace

MUINT32 MaxTextureSize() {
    const AdapterCaps& caps = WGLICDLink::Instance().PrimaryCaps();
    return caps.valid && caps.reducedTextureSize ? 8192 : 16320;
}

const TexelFormatDesc& EmptyLevelFormat() {
    static const EmptyFormat s_oFormat;
    return s_oFormat.desc;
}

void TextureImage::Init() {
    data = nullptr;
    dirtyBox = {0, 0, 0, 0, 1, 1};
}

void TextureImage::Define(const TexelFormatDesc* poFormat, GLint iWidth, GLint iHeight, GLint iDepth, GLint iBorder,
                          GLenum eInternalFormat) {
    // Reads the old pointer, so data must already be null or an allocator block; Init provides the
    // null.
    FreeData();
    proxyRejected = 0;
    data = nullptr;
    texelFormat = poFormat;
    width = iWidth;
    height = iHeight;
    depth = iDepth;
    border = iBorder;
    internalFormat = eInternalFormat;
    maxLog2 = std::max({LogOf(iWidth, iBorder, &innerWidth), LogOf(iHeight, iBorder, &innerHeight),
                        LogOf(iDepth, iBorder, &innerDepth)});
    dataSize = rowPitch = slicePitch = 0;
    isCompressed = poFormat->IsBlockCompressed() ? 1 : 0;
    hasClientData = 1;
    ResetDirtyBox();
}

// Overwrites data without freeing it, so call it after Define or FreeData.
bool TextureImage::AllocateData() {
    const MUINT64 bits = texelFormat->bitsPerTexel;
    if (isCompressed) {
        const MUINT64 w = static_cast<MUINT64>(std::max(width, 4)), h = static_cast<MUINT64>(std::max(height, 4));
        dataSize = DxtEncoder::ImageSize(width, height, internalFormat);
        // One pitch spans a row of 4 x 4 blocks: DXT1 at width 10 has 3 blocks of 8 bytes, 24 in
        // all.
        rowPitch = 16 * bits * ((w + 3) / 4) / 8;
        slicePitch = rowPitch * ((h + 3) / 4);
    } else {
        // Sizes are at most 16320 x 16320 x 1024 texels of 128 bits: 64 bits hold them.
        const MUINT64 w = width > 0 ? width : 1, h = height > 0 ? height : 1, d = depth > 0 ? depth : 1;
        dataSize = w * h * bits * d / 8;
        rowPitch = w * bits / 8;
        slicePitch = rowPitch * h;
    }
    // The allocator takes 32-bit sizes: a larger level cannot be held.
    data = dataSize != 0 && dataSize <= 0xFFFFFFFFu && g_poAllocator != nullptr
               ? static_cast<MUINT8*>(g_poAllocator->Alloc(static_cast<MUINT32>(dataSize)))
               : nullptr;
    // The pitches keep their computed values on failure; data and dataSize are what show that no
    // storage exists.
    if (data == nullptr) {
        dataSize = 0;
        return false;
    }
    return true;
}

void TextureImage::FreeData() {
    if (data != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(data);
    data = nullptr;
    dataSize = 0;
}

void TextureImage::ClearData() {
    if (!isCompressed && data != nullptr) std::memset(data, 0, static_cast<size_t>(dataSize));
}

bool TextureImage::IsEmpty(GLenum eTarget) const {
    // Only the dimensions the target uses count: a 1D level with height 0 is not empty.
    switch (eTarget) {
    case glenum::TEXTURE_1D: return width == 0;
    case glenum::TEXTURE_2D:
    case glenum::TEXTURE_RECTANGLE_ARB:
    case glenum::TEXTURE_CUBE_MAP: return width == 0 || height == 0;
    case glenum::TEXTURE_3D: return width == 0 || height == 0 || depth == 0;
    default: return false;
    }
}

void TextureImage::MarkAllDirty() {
    dirtyValid = 1;
    dirtyBox = {0, 0, 0, width, height > 1 ? height : 1, depth > 1 ? depth : 1};
}

void TextureImage::UnionDirtyBox(const TexelBox& oBox) {
    if (!dirtyValid) {
        dirtyBox = oBox;
        dirtyValid = 1;
        return;
    }
    // Keeps one bounding box, so two distant updates also cover the texels between them.
    dirtyBox = {std::min(dirtyBox.x0, oBox.x0), std::min(dirtyBox.y0, oBox.y0), std::min(dirtyBox.z0, oBox.z0),
                std::max(dirtyBox.x1, oBox.x1), std::max(dirtyBox.y1, oBox.y1), std::max(dirtyBox.z1, oBox.z1)};
}

void TextureImage::ResetDirtyBox() {
    // Signed, so that -m is negative. The inverted box is neutral under min and max.
    const GLint m = static_cast<GLint>(MaxTextureSize());
    dirtyValid = 0;
    dirtyBox = {m, m, 1024, -m, -m, -1024};
}
