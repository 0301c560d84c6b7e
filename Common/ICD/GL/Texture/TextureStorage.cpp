/*
 * Maps texture targets to storage kinds, fills the descriptor a storage surface is made from, and
 * moves texels between an image's client copy and a CPU-locked level of that surface. Uploads come
 * in through UploadLevelBox, which widens the box where the layout asks for it and hands it to
 * WriteLevelBoxMapped; that clips, locks, copies, unlocks and, when asked, has the board rebuild
 * the lower levels. ReadLevel takes the same path of lock, copy and unlock the other way. Both
 * directions meet in CopyBox, which works only between a successful Lock and its Unlock.
 */
#include "Common/ICD/GL/Texture/TextureStorage.h"

#include <algorithm>

#include "Common/ICD/GL/Texture/TexelBoxCopier.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"

namespace {

struct StorageKindRow {
    GLenum target;
    MUINT32 kind;
};
constexpr StorageKindRow kStorageKinds[] = {
    {0x0DE0, 2},  // GL_TEXTURE_1D
    {0x0DE1, 2},  // GL_TEXTURE_2D
    {0x806F, 3},  // GL_TEXTURE_3D
    {0x8513, 4},  // GL_TEXTURE_CUBE_MAP
    {0x84F5, 5},  // GL_TEXTURE_RECTANGLE_ARB
};
static_assert(sizeof kStorageKinds / sizeof kStorageKinds[0] == 5, "one kind per texture target");

// The whole of an image as a box (sizes below 1 count 1).
TexelBox WholeBox(const TextureImage& oImage) {
    return {0, 0, 0, oImage.width, std::max(oImage.height, 1), std::max(oImage.depth, 1)};
}

// The part of a box inside the image; false when nothing is left.
bool ClipToImage(const TextureImage& oImage, TexelBox* poBox) {
    // Each side is clipped on its own, so the box is altered even when the result is false. In an
    // image 64 texels wide, x from 48 to 80 becomes 48 to 64, while x from 70 to 80 becomes 70 to
    // 64 and counts as empty.
    const TexelBox w = WholeBox(oImage);
    poBox->x0 = std::max(poBox->x0, w.x0);
    poBox->y0 = std::max(poBox->y0, w.y0);
    poBox->z0 = std::max(poBox->z0, w.z0);
    poBox->x1 = std::min(poBox->x1, w.x1);
    poBox->y1 = std::min(poBox->y1, w.y1);
    poBox->z1 = std::min(poBox->z1, w.z1);
    return poBox->x0 < poBox->x1 && poBox->y0 < poBox->y1 && poBox->z0 < poBox->z1;
}

TexelCopyBox AsCopyBox(const TexelBox& b) { return {b.x0, b.y0, b.z0, b.x1, b.y1, b.z1}; }

}  // namespace

MUINT32 TextureStorageKind(GLenum eTarget) {
    for (const StorageKindRow& r : kStorageKinds)
        if (r.target == eTarget) return r.kind;
    return 0;
}

GLSurfaceDesc TextureStorageDesc(const TextureImage& oBase, MUINT32 uiKind, bool bMipmapped) {
    MUINT32 uiFlags = 0, uiNoClientCopy = 0;
    if (bMipmapped) uiFlags |= texstorage::kMipmapped;
    if (oBase.border != 0) uiFlags |= texstorage::kBorder;
    // An image with a width but no data bytes is told to the descriptor twice, as a flag bit and
    // as a word of its own, and the two have to agree. An image of width 0 sets neither.
    if (oBase.width != 0 && oBase.dataSize == 0) {
        uiFlags |= texstorage::kNoClientCopy;
        uiNoClientCopy = 1;
    }
    return GLSurfaceDesc{uiFlags,
                         uiNoClientCopy,
                         uiKind,
                         oBase.DestFormat(),
                         static_cast<MUINT32>(oBase.width),
                         static_cast<MUINT32>(oBase.height),
                         static_cast<MUINT32>(oBase.depth),
                         static_cast<MUINT32>(oBase.maxLog2)};
}

namespace TextureUploader {

bool CopyBox(const TextureImage& oImage, const TexelBox& oSource, const TexelBox& oDestination, MUINT32 uiRowPitch,
             MUINT32 uiSlicePitch, void* pvMapped, bool bUpload) {
    if (oImage.data == nullptr || pvMapped == nullptr) return false;
    TexelBoxCopier oCopier;
    // The extent of the copy is taken from the source box alone, so the destination box must be of
    // the same size; the callers in this namespace pass one box for both.
    oCopier.Set(oImage.width, std::max(oImage.height, 1), std::max(oImage.depth, 1), oSource.x1 - oSource.x0,
                oSource.y1 - oSource.y0, oSource.z1 - oSource.z0, AsCopyBox(oSource), AsCopyBox(oDestination),
                static_cast<MINT32>(uiRowPitch), static_cast<MINT32>(uiSlicePitch), oImage.data,
                static_cast<MUINT8*>(pvMapped), static_cast<MINT32>(oImage.texelFormat->bitsPerTexel), oImage.border,
                oImage.isCompressed ? 1 : 0, bUpload ? 1 : 0, static_cast<MINT32>(oImage.DestFormat()));
    return oCopier.Execute() != 0;
}

bool WriteLevelBoxMapped(const TextureImage& oImage, const TexelBox& oBox, MUINT32 uiStorageLevel, MUINT32 uiFace,
                         GLSurface* poStorage, bool bRegenerate) {
    if (poStorage == nullptr) return false;
    TexelBox oClipped = oBox;
    // Nothing of the image to write: the storage is up to date.
    const bool bWrite = oImage.data != nullptr && ClipToImage(oImage, &oClipped);
    // With nothing to write the lock is skipped, but a regeneration that was asked for still runs.
    if (bWrite) {
        SurfaceLockRecord oLock;
        oLock.level = uiStorageLevel;
        oLock.face = uiFace;
        oLock.write = 1;
        // A plain two-dimensional box is locked as a rectangle, so that only
        // its texels travel; the copier places borders, blocks and the
        // four-slice layouts by the whole level, which is then locked whole.
        if (oImage.border == 0 && !oImage.isCompressed && oImage.DestFormat() != 54 && oImage.DestFormat() != 55 &&
            oClipped.z0 == 0 && oClipped.z1 == 1 && std::max(oImage.depth, 1) == 1) {
            oLock.rect[0] = oClipped.x0;
            oLock.rect[1] = oClipped.y0;
            oLock.rect[2] = oClipped.x1;
            oLock.rect[3] = oClipped.y1;
        }
        if (!poStorage->Lock(&oLock)) return false;
        const bool bCopied = CopyBox(oImage, oClipped, oClipped, oLock.rowPitch, oLock.slicePitch, oLock.mapped, true);
        const MUINT32 auiLevelFace[2] = {uiStorageLevel, uiFace};
        // The level is unlocked before the result of the copy is looked at, so a failed copy does
        // not leave it locked.
        poStorage->Unlock(0, auiLevelFace);
        if (!bCopied) return false;
    }
    if (!bRegenerate) return true;
    CQelOglEscGenerateMipmaps oEscape(poStorage->Id());
    if (WGLICDLink::Instance().CallDriver(oEscape) != kGlStatusOk) return false;
    // The board's copies run once submitted; the levels are read back next.
    IGLCoreLink* poDevice = WGLICDLink::Instance().Device();
    return poDevice != nullptr && poDevice->Submit() == 0;
}

bool UploadLevelBox(const TextureImage& oImage, const TexelBox& oBox, MUINT32 uiStorageLevel, MUINT32 uiFace,
                    GLSurface* poStorage) {
    // The copier places border texels and the four-slice layout by the whole
    // level: those levels go up whole.
    const bool bWhole = oImage.border != 0 || oImage.DestFormat() == 54 || oImage.DestFormat() == 55;
    // The last argument is false, so only the given level changes; lower levels are rebuilt only
    // by a direct call of WriteLevelBoxMapped.
    return WriteLevelBoxMapped(oImage, bWhole ? WholeBox(oImage) : oBox, uiStorageLevel, uiFace, poStorage, false);
}

bool ReadLevel(TextureImage& oImage, MUINT32 uiStorageLevel, MUINT32 uiFace, GLSurface* poStorage) {
    // Without a client copy there is nowhere to read to, and that is a failure here, while
    // WriteLevelBoxMapped takes the same state as nothing to write.
    if (poStorage == nullptr || oImage.data == nullptr) return false;
    SurfaceLockRecord oLock;
    oLock.level = uiStorageLevel;
    oLock.face = uiFace;
    if (!poStorage->Lock(&oLock)) return false;
    const TexelBox oWhole = WholeBox(oImage);
    const bool bCopied = CopyBox(oImage, oWhole, oWhole, oLock.rowPitch, oLock.slicePitch, oLock.mapped, false);
    const MUINT32 auiLevelFace[2] = {uiStorageLevel, uiFace};
    poStorage->Unlock(0, auiLevelFace);
    return bCopied;
}

}  // namespace TextureUploader
