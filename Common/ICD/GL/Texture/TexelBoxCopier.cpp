/*
 * Copies a box of texels between an image and its storage, in the direction upload selects.
 * Execute picks one of three paths: interleaved slices, bordered images, or plain rows. The
 * bordered path splits the box into parts and sends each back through Execute with the border flag
 * cleared. Paths may rewrite the boxes, sizes and pitches in place, so Set has to run before each
 * Execute.
 */
#include "Common/ICD/GL/Texture/TexelBoxCopier.h"

#include <algorithm>
#include <cstring>

void TexelBoxCopier::Set(MINT32 iImageWidth, MINT32 iImageHeight, MINT32 iImageDepth, MINT32 iWidth, MINT32 iHeight,
                         MINT32 iDepth, const TexelCopyBox& oSrcBox, const TexelCopyBox& oDstBox, MINT32 iRowPitch,
                         MINT32 iSlicePitch, MUINT8* pbyImageData, MUINT8* pbyStorageData, MINT32 iBitsPerTexel,
                         MINT32 iBorder, MINT32 iBlocks, MINT32 iUpload, MINT32 iFormat) {
    imageWidth = iImageWidth;
    imageHeight = iImageHeight;
    imageDepth = iImageDepth;
    width = iWidth;
    height = iHeight;
    depth = iDepth;
    srcBox = oSrcBox;
    dstBox = oDstBox;
    rowPitch = iRowPitch;
    slicePitch = iSlicePitch;
    imageData = pbyImageData;
    storageData = pbyStorageData;
    bitsPerTexel = iBitsPerTexel;
    border = iBorder;
    blocks = iBlocks;
    upload = iUpload;
    format = iFormat;
}

MUINT32 TexelBoxCopier::Execute() {
    // Tested before the border because the interleaved copy moves border texels itself.
    if (format == 54 || format == 55) return CopyInterleaved();
    if (border) return CopyBordered();
    return CopyLinear();
}

// srcBox addresses the image and dstBox the storage in both directions; upload only swaps the
// memcpy arguments.
MUINT32 TexelBoxCopier::CopyLinear() {
    MINT64 bpp = bitsPerTexel / 8;
    MINT64 boxWidth, boxHeight;
    if (blocks) {
        auto toBlocks = [](MINT32 n) { return (n + 3) / 4; };
        imageWidth = toBlocks(imageWidth);
        imageHeight = toBlocks(imageHeight);
        width = toBlocks(width);
        height = toBlocks(height);
        // The start rounds down and the end up, so partly covered blocks are copied whole: x0 = 4,
        // x1 = 10 gives 3 - 1 = 2 blocks.
        boxWidth = (srcBox.x1 + 3) / 4 - srcBox.x0 / 4;
        boxHeight = (srcBox.y1 + 3) / 4 - srcBox.y0 / 4;
        srcBox.x0 /= 4;
        srcBox.y0 /= 4;
        dstBox.x0 /= 4;
        dstBox.y0 /= 4;
        // Bytes of a 4 x 4 block, taken from the bits because 4 bits per texel would give 0 whole
        // bytes; here they give 8.
        bpp = static_cast<MINT64>(bitsPerTexel) * 16 / 8;
    } else {
        boxWidth = srcBox.x1 - srcBox.x0;
        boxHeight = srcBox.y1 - srcBox.y0;
    }
    const MINT64 imageRowPitch = imageWidth * bpp, imageSlicePitch = imageRowPitch * imageHeight;
    // A zero row pitch means storage is packed like the image, and the slice pitch is then
    // replaced too.
    if (rowPitch == 0) {
        rowPitch = static_cast<MINT32>(imageRowPitch);
        slicePitch = static_cast<MINT32>(imageSlicePitch);
    }
    const MINT64 bytes = boxWidth * bpp;
    // A negative width would turn into a huge size_t in memcpy.
    if (bytes <= 0) return 1;
    for (MINT64 s = 0; s < srcBox.z1 - srcBox.z0; ++s) {
        for (MINT64 r = 0; r < boxHeight; ++r) {
            MUINT8* a =
                imageData + (srcBox.z0 + s) * imageSlicePitch + (srcBox.y0 + r) * imageRowPitch + srcBox.x0 * bpp;
            MUINT8* b = storageData + (dstBox.z0 + s) * static_cast<MINT64>(slicePitch) +
                        (dstBox.y0 + r) * static_cast<MINT64>(rowPitch) + dstBox.x0 * bpp;
            if (upload)
                std::memcpy(b, a, static_cast<size_t>(bytes));
            else
                std::memcpy(a, b, static_cast<size_t>(bytes));
        }
    }
    return 1;
}

// Image A is a packed stream of width x height x depth texels; each group of
// four slices keeps the four texels of one (x, y) next to each other. The
// copy back reads the same positions.
MUINT32 TexelBoxCopier::CopyInterleaved() {
    const MINT64 bpp = format == 54 ? 1 : 2;
    const MINT64 w = width, h = height, d = depth;
    // With a border, texel 0 moves to the end and the others shift down by one: for size 6, 0 goes
    // to 5 and 1 to 0.
    auto rotate = [this](MINT64 c, MINT64 size) { return border ? (c == 0 ? size - 1 : c - 1) : c; };
    for (MINT64 z = 0; z < d; ++z)
        for (MINT64 y = 0; y < h; ++y)
            for (MINT64 x = 0; x < w; ++x) {
                const MINT64 sx = rotate(x, w), sy = rotate(y, h), sz = rotate(z, d);
                MUINT8* a = imageData + ((z * h + y) * w + x) * bpp;
                // For w = h = 4, storage texel (1, 0, 5) lands at 4 * 16 + 4 * 1 + 1 = 69 texels.
                // A last group of fewer than four slices keeps the same spacing.
                MUINT8* b = storageData + bpp * ((sz & ~MINT64{3}) * w * h + 4 * (sy * w + sx) + (sz & 3));
                if (upload)
                    std::memcpy(b, a, static_cast<size_t>(bpp));
                else
                    std::memcpy(a, b, static_cast<size_t>(bpp));
            }
    return 1;
}

MUINT32 TexelBoxCopier::CopyBordered() {
    // Without this, Execute would come straight back here and recurse without end.
    border = 0;
    const MINT32 extent[3] = {dstBox.x1 - dstBox.x0, dstBox.y1 - dstBox.y0, dstBox.z1 - dstBox.z0};
    const TexelCopyBox whole = srcBox;
    const MINT32 c0[3] = {whole.x0, whole.y0, whole.z0}, c1[3] = {whole.x1, whole.y1, whole.z1};
    // Per dimension: part 0 the border texel, part 1 the inner texels.
    MINT32 lo[3][2], hi[3][2];
    for (int k = 0; k < 3; ++k) {
        lo[k][0] = std::max(c0[k], 0);
        hi[k][0] = std::min(c1[k], 1);
        lo[k][1] = std::max(c0[k], 1);
        hi[k][1] = std::min(c1[k], extent[k]);
    }
    // Bit k of combo picks the part for dimension k, so 0 is the border corner and 7 the inner
    // texels.
    for (int combo = 0; combo < 8; ++combo) {
        MINT32 s0[3], s1[3], d0[3], d1[3];
        bool bEmpty = false;
        for (int k = 0; k < 3; ++k) {
            const int part = (combo >> k) & 1;
            s0[k] = lo[k][part];
            s1[k] = hi[k][part];
            if (s0[k] >= s1[k]) bEmpty = true;
            // The same rotation as in the interleaved copy: with extent 6, image range [0, 1) goes
            // to [5, 6) and [1, 6) to [0, 5). An extent of 1 stays at 0.
            const MINT32 shift = part == 0 ? extent[k] - 1 : -1;
            d0[k] = s0[k] + shift;
            d1[k] = s1[k] + shift;
        }
        // A box starting past texel 0 has no border part in that dimension.
        if (bEmpty) continue;
        srcBox = {s0[0], s0[1], s0[2], s1[0], s1[1], s1[2]};
        dstBox = {d0[0], d0[1], d0[2], d1[0], d1[1], d1[2]};
        if (Execute() == 0) return 0;
    }
    return 1;
}
