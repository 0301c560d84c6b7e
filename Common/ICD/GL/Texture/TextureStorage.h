// A texture's hardware storage: one surface holding every level from the
// base level up (six faces for a cube map), made from an eight-word
// descriptor, and the copies of boxes of texels between the levels' client
// copies and the storage through a CPU mapping of a storage level.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/Texture/TextureImage.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"
#include "core/runtime/MTypes.h"

// Flags of the descriptor's first word.
namespace texstorage {
constexpr MUINT32 kNoClientCopy = 1u << 3;  // the base image has a size but no client storage
constexpr MUINT32 kMipmapped = 1u << 5;     // the storage holds the level chain
constexpr MUINT32 kBorder = 1u << 6;        // the base image has a border
}  // namespace texstorage

// The storage kind of a texture target: 2 one- or two-dimensional, 3
// three-dimensional, 4 cube map, 5 rectangle; 0 for any other target.
MUINT32 TextureStorageKind(GLenum eTarget);

// The descriptor of a storage for a base image: flags, the no-client-copy
// word, the kind, the image's format code, width, height and depth (border
// included) and its maxLog2 as the level count.
GLSurfaceDesc TextureStorageDesc(const TextureImage& oBase, MUINT32 uiKind, bool bMipmapped);

namespace TextureUploader {

// Copies a box of an image between its client copy and a mapped storage
// level (pitches of the mapping): bUpload from the client copy into the
// mapping, else back. Compressed images move in 4 x 4 blocks, the packed
// luminance volumes (codes 54 and 55) in their four-slice layout, bordered
// images with the border texels where the storage keeps them.
bool CopyBox(const TextureImage& oImage, const TexelBox& oSource, const TexelBox& oDestination, MUINT32 uiRowPitch,
             MUINT32 uiSlicePitch, void* pvMapped, bool bUpload);

// Writes a box of an image into a storage level and face through a CPU
// lock of that level; with bRegenerate the board then rebuilds every lower
// level of the storage from the one above it. False when the storage cannot
// be locked or the regeneration fails.
bool WriteLevelBoxMapped(const TextureImage& oImage, const TexelBox& oBox, MUINT32 uiStorageLevel, MUINT32 uiFace,
                         GLSurface* poStorage, bool bRegenerate);

// Brings a box of an image up to date in the storage. The board takes
// texels only through the mapped write: a storage the CPU cannot map fails
// the upload (validation retries later). Bordered and packed-volume images
// are written as a whole.
bool UploadLevelBox(const TextureImage& oImage, const TexelBox& oBox, MUINT32 uiStorageLevel, MUINT32 uiFace,
                    GLSurface* poStorage);

// Reads a whole storage level back into an image's client copy; false when
// the level cannot be locked.
bool ReadLevel(TextureImage& oImage, MUINT32 uiStorageLevel, MUINT32 uiFace, GLSurface* poStorage);

}  // namespace TextureUploader
