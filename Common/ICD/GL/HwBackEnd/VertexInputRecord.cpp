/*
 * Packs vertex-format fields into two register words and reports when either word has changed.
 * Init sets the starting words; Fill then copies state bytes, works out one flag per texture unit
 * from the select word and the owner's generation enables, and compares both words with those of
 * the previous fill. Init comes first, since without an owner the unit flags stay 0.
 */
#include "Common/ICD/GL/HwBackEnd/VertexInputRecord.h"

#include <cstring>

#include "Common/ICD/GL/Context/GLApiExec.h"

namespace {

constexpr MUINT32 kPositionCodes[4] = {24, 25, 26, 10};
constexpr MUINT32 kColourCodes[8] = {13, 12, 3, 5, 7, 13, 0, 0};
constexpr MUINT32 kSelectorCodes[8] = {27, 24, 25, 26, 27, 0, 0, 0};  // 5-7 keep the field
constexpr MUINT32 kSelectorShifts[4] = {0, 6, 12, 18};

constexpr MUINT32 SixWhenLow(MUINT32 uiField) { return uiField <= 1 ? 6 : 0; }

constexpr MUINT32 Encode(MUINT32 v) {
    return kPositionCodes[v & 3] | SixWhenLow(v >> 2 & 3) << 6 | kColourCodes[v >> 4 & 7] << 10 |
           SixWhenLow(v >> 8 & 7) << 16 | SixWhenLow(v >> 29 & 3) << 21 | (v >> 31) << 25;
}
static_assert(Encode(0) == 0x00C63598u && Encode(0x80000003u) == 0x02C6358Au);
static_assert(Encode(0x20) == VertexInputRecord::kInitialFormatWord);

}  // namespace

MUINT32 EncodeVertexFormatWord(MUINT32 v) { return Encode(v); }

void EncodeComponentSelectWord(MUINT32* puiWord, MUINT32 v) {
    for (MUINT32 i = 0; i < 4; ++i) {
        const MUINT32 uiCode = v >> (16 + 3 * i) & 7;
        if (uiCode >= 5) continue;
        *puiWord = (*puiWord & ~(0x3Fu << kSelectorShifts[i])) | kSelectorCodes[uiCode] << kSelectorShifts[i];
    }
}

MUINT8 CoordinatesFromVertex(MUINT32 c, const MUINT8* g) {
    switch (c) {
    case 0: return g[0] ? 0 : 1;
    case 1: return g[0] && g[1] ? 0 : 1;
    case 2: return g[0] && g[1] && g[2] ? 0 : 1;
    default: return g[0] && g[1] && g[2] && g[3] ? 0 : 1;
    }
}

void VertexInputRecord::Init(GLApiExec* poOwner) {
    formatWord = kInitialFormatWord;
    selectWord = kInitialSelectWord;
    std::memset(stateBytes, 0, sizeof stateBytes);
    lastFormatWord = lastSelectWord = 0;
    owner = poOwner;
}

MUINT32 VertexInputRecord::Fill(const MUINT8* pucSelection) {
    for (MUINT32 k : {0u, 1u, 2u, 3u, 8u, 9u}) stateBytes[k] = pucSelection[k];
    for (MUINT32 u = 0; u < 4; ++u) {
        if (pucSelection[4 + u] == 0 || owner == nullptr) {
            stateBytes[4 + u] = 0;
            continue;
        }
        // Selector codes 24 to 27 hold 0 to 3 in their low two bits, so the initial selector 25
        // gives c = 1, which tests the S and T enables.
        const MUINT32 c = selectWord >> (6 * u) & 3;
        stateBytes[4 + u] = CoordinatesFromVertex(c, owner->Texture().units[u].texGenEnabled);
    }
    // Init zeroes the last words and both initial words are non-zero, so a first fill with them
    // returns 1. A change in the state bytes alone returns 0.
    if (formatWord == lastFormatWord && selectWord == lastSelectWord) return 0;
    lastFormatWord = formatWord;
    lastSelectWord = selectWord;
    return 1;
}
