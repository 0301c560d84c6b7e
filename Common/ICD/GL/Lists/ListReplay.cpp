/*
 * Runs the image commands of a display list under the unpack settings recorded with them instead
 * of the context's own. The image functions pass their record and a small lambda to
 * WithRecordedUnpack, which installs the decoded settings, runs the command on the calling
 * thread's command implementation and restores what was there. Pixel rectangles and bitmaps also
 * validate pending state first and hand on the surface holder of their cache record, if they have
 * one. A geometry batch needs no unpack settings and goes straight to the current draw table.
 */
#include "Common/ICD/GL/Lists/ListReplay.h"

#include <string.h>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Lists/GeometryBatch.h"
#include "Common/ICD/GL/Lists/ListPixelCache.h"

void WriteUnpackRecord(MUINT8* pucOut, const PixelStoreHalf& oUnpack) {
    // Both flags share word 0: swapBytes 1 with lsbFirst 1 gives 1 | 1 << 8 = 257. The order of
    // the words must match the indices in ReadUnpackRecord.
    const MINT32 aiWords[7] = {static_cast<MINT32>(oUnpack.swapBytes | oUnpack.lsbFirst << 8),
                               oUnpack.imageHeight,
                               oUnpack.skipImages,
                               oUnpack.rowLength,
                               oUnpack.skipRows,
                               oUnpack.skipPixels,
                               oUnpack.alignment};
    // Seven 4-byte words make 28 bytes; a word added here without changing the constant stops the
    // build.
    static_assert(sizeof aiWords == kUnpackRecordBytes);
    memcpy(pucOut, aiWords, sizeof aiWords);
}

PixelStoreHalf ReadUnpackRecord(const MUINT8* pucRecord) {
    MINT32 aiWords[7];
    // Copied rather than read through a cast pointer, since the record follows image bytes of any
    // length and may be unaligned.
    memcpy(aiWords, pucRecord, sizeof aiWords);
    PixelStoreHalf o;
    memset(static_cast<void*>(&o), 0, sizeof o);  // the padding too: settings are compared byte for byte
    o.swapBytes = static_cast<MUINT8>(aiWords[0] & 0xFF);
    o.lsbFirst = static_cast<MUINT8>(aiWords[0] >> 8 & 0xFF);
    o.imageHeight = aiWords[1];
    o.skipImages = aiWords[2];
    o.rowLength = aiWords[3];
    o.skipRows = aiWords[4];
    o.skipPixels = aiWords[5];
    o.alignment = aiWords[6];
    return o;
}

namespace {

// Runs fn on the context's command implementation with the recorded unpack
// settings installed, and puts the context's own back afterwards.
template <class Fn>
void WithRecordedUnpack(const MUINT8* pucUnpack, Fn fn) {
    // Without a command implementation that has state, fn is never called and the replayed command
    // has no effect.
    GLApiExec* poExec = ThreadCurrentRecord()->homeCommands;
    if (poExec == nullptr || !poExec->HasState()) return;
    PixelStoreState& oStore = poExec->PixelStore();
    PixelStoreHalf oSaved;
    // The result tells whether the recorded settings replaced different ones; oSaved is put back
    // only in that case.
    const bool bSwapped = oStore.CompareUnpack(ReadUnpackRecord(pucUnpack), &oSaved);
    // fn runs before this function returns, so the lambdas below can capture their caller's
    // parameters by reference.
    fn(poExec);
    // Without this, image commands issued after the replay would read their pixels with the list's
    // settings.
    if (bSwapped) oStore.CompareUnpack(oSaved, nullptr);
}

// A pixel rectangle replayed right after a state change (the checking
// draw table is live) validates the state first, as a draw would.
void ValidatePendingState() {
    GLCurrentRecord* poRecord = ThreadCurrentRecord();
    GLDrawTable* poTable = poRecord->drawTable;
    // When another table is current, nothing is validated here.
    if (poTable != nullptr && poTable == poRecord->checkingDrawTable) poTable->Validate();
}

}  // namespace

void ReplayDrawPixels(const MUINT8* pucUnpack, GLsizei width, GLsizei height, GLenum format, GLenum type,
                      const void* pixels, void* pvReserved) {
    // Done before the recorded settings go in, so validation sees the context's own unpack state.
    ValidatePendingState();
    // A node without a record still draws; the engine just gets a null cache.
    PixelListCache* poCache = pvReserved != nullptr ? static_cast<DrawingCacheRecord*>(pvReserved)->Cache() : nullptr;
    WithRecordedUnpack(pucUnpack,
                       [&](GLApiExec* e) { e->ReplayDrawPixels(width, height, format, type, pixels, poCache); });
}

void ReplayBitmap(const MUINT8* pucUnpack, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                  GLfloat ymove, const GLubyte* bitmap, void* pvReference) {
    ValidatePendingState();
    // This is the address of the reference inside the record, not of the surface, so it can be
    // non-null while the reference itself is empty.
    GLSurfaceRef* poSurface =
        pvReference != nullptr ? static_cast<BitmapCacheRecord*>(pvReference)->Surface() : nullptr;
    WithRecordedUnpack(pucUnpack, [&](GLApiExec* e) {
        e->ReplayBitmap(width, height, xorig, yorig, xmove, ymove, bitmap, poSurface);
    });
}

bool BuildListBitmapSurface(const MUINT8* pucUnpack, GLsizei width, GLsizei height, const GLubyte* bitmap,
                            GLSurfaceRef* poOut) {
    if (bitmap == nullptr || width <= 0 || height <= 0) return false;
    // Stays false when the lambda is not run or finds no context, so those cases count as a failed
    // build too.
    bool bBuilt = false;
    WithRecordedUnpack(pucUnpack, [&](GLApiExec* e) {
        if (e->m_poContext != nullptr)
            bBuilt = e->m_poContext->m_oPixelEngine.BuildBitmapSurface(width, height, bitmap, poOut);
    });
    // A failed build leaves no surface behind in the caller's reference.
    if (!bBuilt) poOut->Release();
    return bBuilt;
}

void ReplayTexImage1D(const MUINT8* pucUnpack, GLenum target, GLint level, GLint internalformat, GLsizei width,
                      GLint border, GLenum format, GLenum type, const void* pixels) {
    // Texture images go through the ordinary entry point of the command implementation, with no
    // ValidatePendingState call and no cache record.
    WithRecordedUnpack(pucUnpack, [&](GLApiExec* e) {
        e->glTexImage1D(target, level, internalformat, width, border, format, type, pixels);
    });
}

void ReplayTexImage2D(const MUINT8* pucUnpack, GLenum target, GLint level, GLint internalformat, GLsizei width,
                      GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
    WithRecordedUnpack(pucUnpack, [&](GLApiExec* e) {
        e->glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
    });
}

void ReplayTexImage3D(const MUINT8* pucUnpack, GLenum target, GLint level, GLint internalformat, GLsizei width,
                      GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const void* pixels) {
    WithRecordedUnpack(pucUnpack, [&](GLApiExec* e) {
        e->glTexImage3D(target, level, internalformat, width, height, depth, border, format, type, pixels);
    });
}

void ReplayTexSubImage1D(const MUINT8* pucUnpack, GLenum target, GLint level, GLint xoffset, GLsizei width,
                         GLenum format, GLenum type, const void* pixels) {
    WithRecordedUnpack(pucUnpack,
                       [&](GLApiExec* e) { e->glTexSubImage1D(target, level, xoffset, width, format, type, pixels); });
}

void ReplayTexSubImage2D(const MUINT8* pucUnpack, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                         GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels) {
    WithRecordedUnpack(pucUnpack, [&](GLApiExec* e) {
        e->glTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
    });
}

void ReplayTexSubImage3D(const MUINT8* pucUnpack, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                         GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                         const void* pixels) {
    WithRecordedUnpack(pucUnpack, [&](GLApiExec* e) {
        e->glTexSubImage3D(target, level, xoffset, yoffset, zoffset, width, height, depth, format, type, pixels);
    });
}

void ReplayPolygonStipple(const MUINT8* pucUnpack, const GLubyte* mask) {
    // The mask is unpacked like an image, so it too needs the settings recorded with it.
    WithRecordedUnpack(pucUnpack, [&](GLApiExec* e) { e->glPolygonStipple(mask); });
}

void ReplayGeometryBatch(const void* pvBatch) {
    // The draw table receives the batch record, whose word 12 is its first mode.
    GLDrawTable* poTable = ThreadCurrentRecord()->drawTable;
    // With no current draw table the batch is skipped.
    if (poTable != nullptr)
        poTable->ExecuteListNode(
            reinterpret_cast<const MUINT32*>(GeometryBatch::FromPayload(static_cast<const MUINT32*>(pvBatch))));
}
