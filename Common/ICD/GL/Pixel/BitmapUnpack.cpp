/*
 * Copies a client bitmap bit by bit into rows packed high bit first, resolving the unpack skips,
 * row stride and bit order on the way.
 */
#include "Common/ICD/GL/Pixel/BitmapUnpack.h"

#include "Common/ICD/GL/State/PixelState.h"

void UnpackBitmap(const PixelStoreHalf& oUnpack, GLsizei iWidth, GLsizei iHeight, const GLubyte* pucSource,
                  MUINT8* pucDest, MUINT32 uiDestBytesPerRow) {
    const MUINT64 uiRowPixels = static_cast<MUINT64>(oUnpack.rowLength > 0 ? oUnpack.rowLength : iWidth);
    // Must not be 0, as it divides below. With alignment 4, 33 pixels take 4 * (64 / 32) = 8
    // bytes.
    const MUINT64 uiAlign = static_cast<MUINT64>(oUnpack.alignment);
    // A row takes whole alignment units of bytes.
    const MUINT64 uiRowBytes = uiAlign * ((uiRowPixels + 8 * uiAlign - 1) / (8 * uiAlign));
    const GLubyte* pucFirst = pucSource + static_cast<MUINT64>(oUnpack.skipRows) * uiRowBytes;
    for (GLsizei y = 0; y < iHeight; ++y) {
        const GLubyte* pucRow = pucFirst + static_cast<MUINT64>(y) * uiRowBytes;
        MUINT8* pucOut = pucDest + static_cast<MUINT64>(y) * uiDestBytesPerRow;
        // Pixels are only ORed in, so stale bits and row padding must be cleared first.
        for (MUINT32 i = 0; i < uiDestBytesPerRow; ++i) pucOut[i] = 0;
        for (GLsizei x = 0; x < iWidth; ++x) {
            const MUINT64 uiBit = static_cast<MUINT64>(oUnpack.skipPixels) + static_cast<MUINT64>(x);
            const MUINT8 ucByte = pucRow[uiBit / 8];
            // Bit 9 sits in byte 1, at shift 1 when lsbFirst is set, otherwise at shift 6.
            const MUINT32 uiShift = oUnpack.lsbFirst ? uiBit % 8 : 7 - uiBit % 8;
            if ((ucByte >> uiShift) & 1) pucOut[x / 8] |= static_cast<MUINT8>(0x80u >> (x % 8));
        }
    }
}
