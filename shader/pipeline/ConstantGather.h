// The data moves of the draw-time update that put constants where the
// hardware reads them: the rows of a stage's constant-buffer texture, the
// blend-matrix groups of the fixed-function path, the pixel stage's sign
// table, the three resource budgets, and the gathering of every program
// record's constant entries into the pipeline's constant buffer.
#pragma once

#include "WDDM/Interface/RsSurfaceAddress.h"
#include "core/runtime/MathMatrix.h"
#include "core/runtime/MTypes.h"

namespace constants {

inline constexpr MUINT32 kBuffers = 15, kRowVectors = 2048, kVectorBytes = 16, kSignEntries = 1024;

// Rows of a constant-buffer texture from the stage's constant windows: row
// i takes sizes[i] vectors of window i when slot bit i is set (else 0);
// the part of a row the previous upload wrote beyond the new size is
// cleared; puiPrevious takes the new sizes. Sizes beyond a row are cut to it.
void UploadBufferRows(MUINT8* pbRows, MUINT32 uiPitch, MUINT32 uiRows, const MUINT8* pbWindows, MUINT32 uiSlotMask,
                      const MUINT32* puiSizes, MUINT32* puiPrevious);

// Group i of 28 floats at byte 112 x i: the world-view matrix, then three
// rows of its inverse transpose.
void WriteBlendMatrices(const Mat4f* paWorldView, const Mat4f* paInverseTranspose, MUINT32 uiCount, float* pfOut);

// 1024 floats: +1.0 for each set bit of the 32 words, -1.0 for each clear one.
void BuildSignTable(const MUINT32* puiBits, float* pfTable);

// The budgets from the first source's bytes per unit q, the second source's
// byte size and the 10-bit figures of the pixel and vertex program sets:
// [0] (q >> 2) / fv - 64, [1] (q >> 5) / fp - 23, both at least 0 (0 with a
// zero figure), [2] (bytes - 320) / (40/7) truncated.
void ComputeBudgets(MUINT32 q, MUINT32 uiSecondBytes, MUINT32 fp, MUINT32 fv, MUINT32* puiBudgets);

// One program record's constants: entries of two floats (header bit 0 the
// clamp to [-1, 1], bits 1-15 the destination index) and packed words
// (destination index in 32-bit units of the packed part).
struct GatherEntry {
    MUINT32 uiHeader;
    const float* pfSource;
};
struct GatherPacked {
    MUINT32 uiIndex;
    const MUINT32* puiSource;
};
struct GatherRecord {
    const GatherEntry* paEntries;
    MUINT32 uiEntryCount;
    const GatherPacked* paPacked;
    MUINT32 uiPackedCount;
    SurfaceAddress oEntryList, oPackedList;  // out: where each part lies
};

// One record's parts from 8-byte unit `uiUnit` on: its constant entries,
// then its packed words; answers the unit where the next record's parts
// begin (the last record's packed part adds nothing).
MUINT32 GatherRecordAt(GatherRecord* poRecord, MUINT32 uiUnit, bool bLast, MUINT8* pbBuffer, MUINT32 uiBufferBytes,
                       const SurfaceAddress& roBase);

// Lays the records' parts end to end from 8-byte unit 0 of the buffer at
// CPU address P and board address A (the address field wraps at 29 bits);
// an entry whose index falls outside its own part is not written. Answers
// the units used.
MUINT32 GatherRecords(GatherRecord* paRecords, MUINT32 uiCount, MUINT8* pbBuffer, MUINT32 uiBufferBytes,
                      const SurfaceAddress& roBase);

}  // namespace constants
