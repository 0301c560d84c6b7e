// Reading a one-bit-per-pixel GL_BITMAP image from client memory with the
// unpack settings (row length, skip rows and pixels, alignment, bit order),
// as the pixel path reads any image: the rows of width bits are written
// first row first, the first pixel in the high bit of each byte.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

struct PixelStoreHalf;

void UnpackBitmap(const PixelStoreHalf& oUnpack, GLsizei iWidth, GLsizei iHeight, const GLubyte* pucSource,
                  MUINT8* pucDest, MUINT32 uiDestBytesPerRow);
