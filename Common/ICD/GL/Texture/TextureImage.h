// One mipmap level of one face of a texture object: its stored texel
// format, its sizes with and without border, the client-side copy of its
// texels and the box changed since the hardware copy was last brought up to
// date. The record holds no lock and no hardware state of its own.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/Texture/TexelFormatDesc.h"
#include "core/runtime/MTypes.h"

// The largest texture side: 16320, or 8192 on adapters that report the
// reduced limit.
MUINT32 MaxTextureSize();

// The shared descriptor of levels never specified (code 50, GL_LUMINANCE8).
const TexelFormatDesc& EmptyLevelFormat();
constexpr GLenum kEmptyLevelInternalFormat = glenum::LUMINANCE8;

// A box of texels, ends exclusive, coordinates including the border.
struct TexelBox {
    GLint x0, y0, z0, x1, y1, z1;
    friend bool operator==(const TexelBox&, const TexelBox&) = default;
};

class TextureImage {
public:
    // A fresh record: no data, the dirty box {0, 0, 0, 0, 1, 1}, undefined.
    void Init();
    // (Re)defines the level: frees its data, stores format and sizes,
    // derives inner sizes and maxLog2, resets the dirty box.
    void Define(const TexelFormatDesc* poFormat, GLint iWidth, GLint iHeight, GLint iDepth, GLint iBorder,
                GLenum eInternalFormat);
    // Sizes the level's storage and allocates it; false (dataSize 0, data
    // null) when the size cannot be held or the allocator refuses. An
    // existing block is not freed.
    bool AllocateData();
    void FreeData();
    // Zero-fills the data of an uncompressed level.
    void ClearData();
    void SetHasClientData(bool bFlag) { hasClientData = bFlag ? 1 : 0; }
    // A dimension the target uses is 0.
    bool IsEmpty(GLenum eTarget) const;

    void MarkAllDirty();
    void UnionDirtyBox(const TexelBox& oBox);
    void UnionDirtyRange(GLint x0, GLint x1) { UnionDirtyBox({x0, 0, 0, x1, 1, 1}); }
    void UnionDirtyRect(GLint x0, GLint y0, GLint x1, GLint y1) { UnionDirtyBox({x0, y0, 0, x1, y1, 1}); }
    void UnionDirtyVolume(GLint x0, GLint y0, GLint z0, GLint x1, GLint y1, GLint z1) {
        UnionDirtyBox({x0, y0, z0, x1, y1, z1});
    }
    void ResetDirtyBox();

    MUINT32 DestFormat() const { return texelFormat->destFormat; }

    const TexelFormatDesc* texelFormat = &EmptyLevelFormat();
    GLenum internalFormat = kEmptyLevelInternalFormat;
    GLint width = 0;
    GLint height = 0;
    GLint depth = 0;
    GLint border = 0;
    GLint innerWidth = 0;
    GLint innerHeight = 0;
    GLint innerDepth = 0;
    GLint maxLog2 = 0;
    MUINT8* data = nullptr;
    MUINT32 isCompressed = 0;
    MUINT64 dataSize = 0;
    MUINT64 rowPitch = 0;
    MUINT64 slicePitch = 0;
    MUINT32 dirtyValid = 0;
    TexelBox dirtyBox = {0, 0, 0, 0, 1, 1};
    MUINT8 hasClientData = 0;
    MUINT8 proxyRejected = 0;
};
