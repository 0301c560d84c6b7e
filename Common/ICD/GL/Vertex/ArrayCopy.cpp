#include "Common/ICD/GL/Vertex/ArrayCopy.h"

#include <string.h>

#include <array>
#include <mutex>
#include <new>
#include <utility>

#include "Common/ICD/GL/Vertex/AttributeConverterSet.h"

AttributeConverterSet& ArrayConverters() {
    // Built on first use by whichever context gets there first; never torn
    // down, as the converters hold nothing.
    alignas(AttributeConverterSet) static unsigned char s_aucStorage[sizeof(AttributeConverterSet)];
    static std::once_flag s_oOnce;
    std::call_once(s_oOnce, [] { (new (s_aucStorage) AttributeConverterSet)->Install(); });
    return *std::launder(reinterpret_cast<AttributeConverterSet*>(s_aucStorage));
}

namespace {

// Index k of a list of 32-bit indices (read bytewise: the list need not be aligned).
inline MUINT32 IndexAt(const void* pvIndices, MUINT32 k) {
    MUINT32 v;
    memcpy(&v, static_cast<const MUINT8*>(pvIndices) + size_t(k) * sizeof v, sizeof v);
    return v;
}

// Element i of a source: its address (the current value for stride 0).
inline const MUINT8* At(const ArraySlotSource& s, MUINT32 i) { return s.base + MUINT64(i) * s.stride; }

// N floats of a source into the vertex.
template <MUINT32 N>
inline void Move(const ArraySlotSource& s, MUINT32 i, MUINT8*& pucDest) {
    if constexpr (N > 0) {
        memcpy(pucDest, At(s, i), N * sizeof(GLfloat));
        pucDest += N * sizeof(GLfloat);
    }
}

// A fast row: the sources fixed, then word moves per vertex.
template <MUINT32 Row, bool Indexed>
void CopyFast(const ArrayCopySetup& o, MUINT8* pucDest, MUINT32 uiFirst, MUINT32 uiEnd) {
    constexpr FastCopyRow r = kFastCopyRows[Row];
    const ArraySlotSource &p = o.slots[0], &n = o.slots[1], &c = o.slots[2], &f = o.slots[4];
    const ArraySlotSource &t0 = o.slots[5], &t1 = o.slots[6], &t2 = o.slots[7];
    for (MUINT32 k = uiFirst; k < uiEnd; ++k) {
        const MUINT32 i = Indexed ? IndexAt(o.indices, k) : k;
        if constexpr (r.positionDouble) {
            GLdouble ad[3];
            memcpy(ad, At(p, i), sizeof ad);
            const GLfloat af[3] = {static_cast<GLfloat>(ad[0]), static_cast<GLfloat>(ad[1]),
                                   static_cast<GLfloat>(ad[2])};
            memcpy(pucDest, af, sizeof af);
            pucDest += sizeof af;
        } else {
            Move<3>(p, i, pucDest);
        }
        Move<r.normal>(n, i, pucDest);
        Move<r.color>(c, i, pucDest);
        Move<r.fog>(f, i, pucDest);
        Move<r.tex0>(t0, i, pucDest);
        Move<r.tex1>(t1, i, pucDest);
        Move<r.tex2>(t2, i, pucDest);
    }
}

template <MUINT32... R>
constexpr auto FastTable(std::integer_sequence<MUINT32, R...>) {
    struct Pair {
        ArrayCopyRoutine plain, indexed;
    };
    return std::array<Pair, sizeof...(R)>{
        Pair{&CopyFast<R, false>, kFastCopyRows[R].twin != kNoTwin ? &CopyFast<R, true> : nullptr}...};
}
constexpr auto kFastRoutines = FastTable(std::make_integer_sequence<MUINT32, kFastCopyRowCount>{});

}  // namespace

MUINT32 FindFastCopyRow(const ArrayDrawState& s) {
    if (s.sizes[0] != 3 || s.sizes[3] != 0 || s.sizes[8] != 0 || s.sizes[kArraySlotEdgeFlag] != 0) return 0;
    // Every attribute read from an array is of floats (the position may be of doubles).
    for (MUINT32 k = 1; k < kArraySlots; ++k)
        if (s.arrays[k] && s.sizes[k] != 0 && s.types[k] != glenum::FLOAT) return 0;
    const bool bDouble = s.types[0] == glenum::DOUBLE;
    if (!bDouble && s.types[0] != glenum::FLOAT) return 0;
    for (MUINT32 uiRow = 0; uiRow < kFastCopyRowCount; ++uiRow) {
        const FastCopyRow& r = kFastCopyRows[uiRow];
        if (r.positionDouble == bDouble && r.normal == s.sizes[1] && r.color == s.sizes[2] && r.fog == s.sizes[4] &&
            r.tex0 == s.sizes[5] && r.tex1 == s.sizes[6] && r.tex2 == s.sizes[7])
            return uiRow + 1;
    }
    return 0;
}

ArrayCopyRoutine FastCopyRoutine(MUINT32 uiRow) {
    return uiRow >= 1 && uiRow <= kFastCopyRowCount ? kFastRoutines[uiRow - 1].plain : nullptr;
}

ArrayCopyRoutine FastCopyTwin(MUINT32 uiRow) {
    return uiRow >= 1 && uiRow <= kFastCopyRowCount ? kFastRoutines[uiRow - 1].indexed : nullptr;
}
