// The hardware pass records of a pipeline: the vertex-pass table, whose
// records hold the pixel-stage and output-stage parts of one pass with their
// unit parts, and the pixel-pass table, whose records hold the program part
// of one pass and the words its primitive setup reads. The draw engine
// chains a pipeline's tables to the ones it emitted last, so that the state
// emitter writes only what differs.
#pragma once

#include "WDDM/HwState.h"
#include "core/runtime/MTypes.h"

// One vertex input element of a pass: size word, address and stride.
struct PassElement {
    MUINT32 uiSize;
    SurfaceAddress oAddress;
    MUINT32 uiStride;  // 16 bits
};

struct VertexPassRecord {
    static constexpr MUINT32 kUnits = HwStateGroup4::kUnits;
    static constexpr MUINT32 kElements = 32;
    static constexpr MUINT32 kChanged = 1u << 6;  // the record's changed bit

    struct APart {
        HwStateGroup2 oPart;
        MUINT32 uiVersion;
        MUINT32 auiWord[2];
    };
    struct BPart {
        HwStateGroup3 oPart;
        MUINT32 uiVersion;
        MUINT32 uiWord;
    };

    // The record part: its unit counts and references are those of the
    // pixel stage (uiUnitCount, apUnit, uiAuxUnitCount, apAuxUnit).
    HwStateGroup4 oRecord;
    HwStateGroup6 oVertexStage;
    MUINT32 auiWord[3];  // the second and third are version words
    APart aA[kUnits];
    BPart aB[kUnits];
    MUINT32 uiWord;
    MUINT32 uiLastOutputPass;
    MUINT32 uiElementCount;
    PassElement aElements[kElements];
    PassElement oExtraElement;

    void Init();
    // Every part of the record and its used unit parts: flags |= valid mask.
    void RaiseAll();
};

struct PixelPassRecord {
    static constexpr MUINT32 kElements = 64;

    HwStateGroup9 oPart;
    MUINT32 uiVersion;
    MUINT32 uiSpriteWord;     // bits 0-4 sprite-output count, 5-28 sprite-output mask
    MUINT32 auiSetup[3][4];   // the three setup blocks
    MUINT32 uiElementCount;
    MUINT8 aucElement[kElements];  // source code of each element

    void Init();
    // Each of the 64 constant items takes its pending value: what is in
    // use is marked to be written again.
    void TakePending();
};

struct VertexPassTable {
    static constexpr MUINT32 kMaxRecords = 4;
    MUINT32 uiFlags;
    MUINT32 auiHead[4];
    MUINT32 uiCount;
    VertexPassRecord aRecords[kMaxRecords];
    MUINT32 auiLimit[2];  // the two limit words
    MUINT32 auiTail[4];

    void Reset();
    void Chain(VertexPassTable* poPrevious, MUINT32* puiSerial);
    void MarkAll();
    void ClearMarks();
    // The smaller non-zero limit word (0 when both are 0).
    MUINT32 Limit() const;
};

struct PixelPassTable {
    static constexpr MUINT32 kMaxRecords = VertexPassTable::kMaxRecords;
    static constexpr MUINT32 kEdgeFlag = 1u << 11;
    static constexpr MUINT32 kOutputSize = 1u << 12;
    MUINT32 uiFlags;
    MUINT32 auiHead[2];
    MUINT32 uiCount;
    PixelPassRecord aRecords[kMaxRecords];
    MUINT32 uiTableFlags;  // the word after the record array: bit 11 edge flag, bit 12 output size
    MUINT32 auiTail[4];

    void Reset();
    void Chain(PixelPassTable* poPrevious, MUINT32* puiSerial);
    void MarkAll();
    void ClearMarks();
};
