/*
 * Copies constant data into memory the caller has already mapped, without locking or allocating
 * anything. The gather walks the records with a running position in 8-byte units: each call places
 * one record's entries, then its packed words, and returns where the next record starts. The same
 * position yields the board addresses stored in the record, so CPU writes and addresses stay in
 * step.
 */
#include "shader/pipeline/ConstantGather.h"

#include <string.h>

namespace constants {

void UploadBufferRows(MUINT8* rows, MUINT32 pitch, MUINT32 rowCount, const MUINT8* windows, MUINT32 mask,
                      const MUINT32* sizes, MUINT32* previous) {
    const MUINT32 rowVectors = pitch / kVectorBytes < kRowVectors ? pitch / kVectorBytes : kRowVectors;
    for (MUINT32 i = 0; i < kBuffers; ++i) {
        MUINT32 s = (mask >> i) & 1 ? sizes[i] : 0;
        if (s > rowVectors) s = rowVectors;
        if (i >= rowCount) {
            previous[i] = 0;
            continue;
        }
        MUINT8* row = rows + size_t{pitch} * i;
        if (s != 0) memcpy(row, windows + size_t{i} * kRowVectors * kVectorBytes, size_t{s} * kVectorBytes);
        // The earlier size is cut as well, since the pitch may now be smaller. With 10 vectors
        // before and 4 now, 64 bytes are copied and the 96 after them cleared.
        const MUINT32 before = previous[i] < rowVectors ? previous[i] : rowVectors;
        if (s < before) memset(row + size_t{s} * kVectorBytes, 0, size_t{before - s} * kVectorBytes);
        previous[i] = s;
    }
}

void WriteBlendMatrices(const Mat4f* wv, const Mat4f* wvit, MUINT32 n, float* out) {
    for (MUINT32 i = 0; i < n; ++i) {
        float* g = out + 28 * size_t{i};
        memcpy(g, &wv[i], 16 * sizeof(float));
        memcpy(g + 16, &wvit[i], 12 * sizeof(float));
    }
}

void BuildSignTable(const MUINT32* bits, float* table) {
    for (MUINT32 j = 0; j < 32; ++j)
        for (MUINT32 b = 0; b < 32; ++b) table[32 * j + b] = (bits[j] >> b) & 1 ? 1.0f : -1.0f;
}

void ComputeBudgets(MUINT32 q, MUINT32 bytes, MUINT32 fp, MUINT32 fv, MUINT32* out) {
    // Comparing before subtracting keeps the unsigned result from wrapping: 256 / 2 - 64 gives 64,
    // while 100 / 2 gives 0.
    auto less = [](MUINT32 a, MUINT32 d, MUINT32 sub) { return d == 0 || a / d <= sub ? 0u : a / d - sub; };
    out[0] = less(q >> 2, fv, 64);
    out[1] = less(q >> 5, fp, 23);
    out[2] = static_cast<MUINT32>(static_cast<float>(bytes - 320u) / 5.714286f);
}

namespace {

float Clamp(float v) {
    if (!(v > -1.0f)) return -1.0f;  // NaN too
    if (!(v < 1.0f)) return 1.0f;
    return v;
}

SurfaceAddress At(const SurfaceAddress& a, MUINT32 units) {
    return a.At((a.Field() + 8 * units) & SurfaceAddress::kFieldMask);
}

}  // namespace

MUINT32 GatherRecordAt(GatherRecord* poRecord, MUINT32 o, bool last, MUINT8* p, MUINT32 bytes,
                       const SurfaceAddress& base) {
    GatherRecord& g = *poRecord;
    g.oEntryList = At(base, o);
    for (MUINT32 k = 0; k < g.uiEntryCount; ++k) {
        const GatherEntry& e = g.paEntries[k];
        const MUINT32 index = (e.uiHeader >> 1) & 0x7FFF;
        const MUINT64 at = 8 * (MUINT64{o} + index);
        // The offset is 64-bit so that a large unit cannot wrap past the size test. A skipped
        // entry leaves its bytes as they were.
        if (index >= g.uiEntryCount || at + 8 > bytes || e.pfSource == nullptr) continue;
        float v[2] = {e.pfSource[0], e.pfSource[1]};
        if ((e.uiHeader & 1) != 0) v[0] = Clamp(v[0]), v[1] = Clamp(v[1]);
        memcpy(p + at, v, 8);
    }
    o += g.uiEntryCount;
    g.oPackedList = At(base, o);
    // Packed words are rounded up to whole units: 3 words after 3 entries start at byte 24, take 2
    // units and put the next record at unit 5.
    const MUINT32 packedUnits = (g.uiPackedCount + 1) / 2;
    for (MUINT32 k = 0; k < g.uiPackedCount; ++k) {
        const GatherPacked& e = g.paPacked[k];
        const MUINT32 index = e.uiIndex & 0xFFFF;
        const MUINT64 at = 8 * MUINT64{o} + 4 * MUINT64{index};
        if (index >= 2 * packedUnits || at + 4 > bytes || e.puiSource == nullptr) continue;
        memcpy(p + at, e.puiSource, 4);
    }
    return last ? o : o + packedUnits;
}

MUINT32 GatherRecords(GatherRecord* records, MUINT32 n, MUINT8* p, MUINT32 bytes, const SurfaceAddress& base) {
    MUINT32 o = 0;
    for (MUINT32 r = 0; r < n; ++r) o = GatherRecordAt(&records[r], o, r + 1 == n, p, bytes, base);
    return o;
}

}  // namespace constants
