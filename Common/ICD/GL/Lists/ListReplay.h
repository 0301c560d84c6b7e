// Replay of the display-list nodes that do not simply call their entry
// point: the image nodes, which run their command with the unpack settings
// recorded beside the image (pucUnpack: the 7-word record, possibly
// unaligned), and the geometry batch node.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/Lists/ListNodes.h"
#include "Common/ICD/GL/State/PixelState.h"

class GLSurfaceRef;

// The 7-word unpack record of an image node: word 0 holds the swap-bytes
// flag in byte 0 and the LSB-first flag in byte 1; then image height, skip
// images, row length, skip rows, skip pixels, alignment.
constexpr MUINT32 kUnpackRecordBytes = 28;
void WriteUnpackRecord(MUINT8* pucOut, const PixelStoreHalf& oUnpack);
PixelStoreHalf ReadUnpackRecord(const MUINT8* pucRecord);

// The image record of an image node of opcode Op, P pointing at the node's
// third word (as its executor gets it): after the fixed words, the byte
// count N, the N bytes, then the unpack record.
struct ListImageRecord {
    const MUINT8* data;
    const MUINT8* unpack;
};
template <MUINT32 Op>
ListImageRecord ImageRecordOf(const MUINT32* P) {
    const MUINT32* puiRecord = P + 1 + listnode::kFixedWords[Op];
    const MUINT8* pucData = reinterpret_cast<const MUINT8*>(puiRecord + 1);
    return {pucData, pucData + puiRecord[0]};
}
// The cache-record word of a glDrawPixels or glBitmap node (its last fixed
// words), P as above.
template <MUINT32 Op>
MUINT32* CacheRecordWordOf(MUINT32* P) {
    static_assert(Op == DlOpDrawPixels || Op == DlOpBitmap);
    return P + 1 + listnode::kFixedWords[Op] - listnode::kPointerWords;
}

// pvReserved: the node's drawing cache record, pvReference its bitmap cache
// record (null: none); the pixel engine keeps the converted image or draws
// from the bitmap surface through them.
void ReplayDrawPixels(const MUINT8* pucUnpack, GLsizei width, GLsizei height, GLenum format, GLenum type,
                      const void* pixels, void* pvReserved);
void ReplayBitmap(const MUINT8* pucUnpack, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                  GLfloat ymove, const GLubyte* bitmap, void* pvReference);
// The surface the pixel engine keeps for a list's bitmap, built with the
// recorded unpack settings installed; false (reference empty) when there is
// no bitmap or it cannot be built.
bool BuildListBitmapSurface(const MUINT8* pucUnpack, GLsizei width, GLsizei height, const GLubyte* bitmap,
                            GLSurfaceRef* poOut);
void ReplayTexImage1D(const MUINT8* pucUnpack, GLenum target, GLint level, GLint internalformat, GLsizei width,
                      GLint border, GLenum format, GLenum type, const void* pixels);
void ReplayTexImage2D(const MUINT8* pucUnpack, GLenum target, GLint level, GLint internalformat, GLsizei width,
                      GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels);
void ReplayTexImage3D(const MUINT8* pucUnpack, GLenum target, GLint level, GLint internalformat, GLsizei width,
                      GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const void* pixels);
void ReplayTexSubImage1D(const MUINT8* pucUnpack, GLenum target, GLint level, GLint xoffset, GLsizei width,
                         GLenum format, GLenum type, const void* pixels);
void ReplayTexSubImage2D(const MUINT8* pucUnpack, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                         GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels);
void ReplayTexSubImage3D(const MUINT8* pucUnpack, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                         GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                         const void* pixels);
void ReplayPolygonStipple(const MUINT8* pucUnpack, const GLubyte* mask);
void ReplayGeometryBatch(const void* pvBatch);
