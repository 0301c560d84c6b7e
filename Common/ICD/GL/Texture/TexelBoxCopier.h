// Copies a box of texels between a GL image in client memory (image A) and
// the storage of a texture image (image B), in either direction: plain rows
// (4 x 4 blocks for the compressed formats), the four-slice interleaved
// layout of the luminance volumes (codes 54 and 55), and bordered images,
// whose border texels the storage keeps at the far end of each dimension.
// Offsets are computed in 64 bits.
#pragma once

#include "core/runtime/MTypes.h"

struct TexelCopyBox {
    MINT32 x0, y0, z0, x1, y1, z1;
};

class TexelBoxCopier {
public:
    TexelBoxCopier() = default;
    virtual ~TexelBoxCopier() = default;

    // Stores the parameters of the next copy; every copy begins with Set
    // (Execute changes them in place).
    virtual void Set(MINT32 iImageWidth, MINT32 iImageHeight, MINT32 iImageDepth, MINT32 iWidth, MINT32 iHeight,
                     MINT32 iDepth, const TexelCopyBox& oSrcBox, const TexelCopyBox& oDstBox, MINT32 iRowPitch,
                     MINT32 iSlicePitch, MUINT8* pbyImageData, MUINT8* pbyStorageData, MINT32 iBitsPerTexel,
                     MINT32 iBorder, MINT32 iBlocks, MINT32 iUpload, MINT32 iFormat);
    // Non-zero on success.
    virtual MUINT32 Execute();

    MINT32 imageWidth = 0, imageHeight = 0, imageDepth = 0;
    MINT32 width = 0, height = 0, depth = 0;
    TexelCopyBox srcBox = {0, 0, 0, 1, 1, 1};
    TexelCopyBox dstBox = {0, 0, 0, 1, 1, 1};
    MINT32 rowPitch = 0, slicePitch = 0;
    MUINT8* imageData = nullptr;
    MUINT8* storageData = nullptr;
    MINT32 bitsPerTexel = 0;
    MINT32 border = 0;
    MINT32 blocks = 0;
    MINT32 upload = 0;
    MINT32 format = 0;

private:
    MUINT32 CopyLinear();
    MUINT32 CopyInterleaved();
    MUINT32 CopyBordered();
};
