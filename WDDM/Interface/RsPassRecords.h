// The hardware pass records of a pipeline: the vertex-pass table, whose
// records hold the pixel-stage and output-stage parts of one pass with their
// unit parts, and the pixel-pass table, whose records hold the program part
// of one pass and the words its primitive setup reads. The draw engine
// chains a pipeline's tables to the ones it emitted last, so that the state
// emitter writes only what differs.
#pragma once

#include "WDDM/Interface/HwState.h"
#include "core/runtime/InlineRecordArray.h"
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
    // The record's changed bit: its streams, block 6 of the pixel stage.
    static constexpr MUINT32 kChanged = Group4Blocks::Flag(Group4Blocks::kTextures);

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

// The pixel-pass record is the set-up record of its pass: its hardware part
// holds the set-up unit's state as the pipeline's set-up stage writes it.
// The change masks M0-M2 are the part's dirty, changed and in-use words;
// the interpolator descriptors its stream words (their number the stream
// count), followed by the count word (second byte: the count - 1); the
// control words C0-C3 the words 30, F0, EF and D7 (C1's top byte the set-up
// code in bits 1-7, C2's the cull byte, C3 the class byte, the flags byte
// and 0x2000); the active size block the words F4, EC, EA and EB; the depth
// bias and slope-scale bias the words D0 and D1; resource A's address the
// program surface; the two set-up program starts (8-byte units) word 6A,
// the first in the low half; the constant block the constant surface, its
// stamp word 6B; the special program's start word 6D; the eight viewport
// words and the 24 clip words the two fixed-vector arrays, then the
// clip-enable word and the quad-line word; the target constants the
// auxiliary values (width and height, the target's address, its next word
// and two target words, the kind word, resource B's address); the four
// point-coordinate flags the block-present flags, the option copy the
// alternate-block flag, the special-program present word the split flag;
// a record's own code the CPU block, its two program offsets the trailers.
// After the part: the record's own dirty word (the version word), the
// packed input word (the sprite word), the input table (the element list)
// and the three size blocks (points, wide lines, none).
struct PixelPassRecord {
    static constexpr MUINT32 kElements = 64;
    enum : MUINT32 { kPointBlock, kLineBlock, kNoneBlock, kSizeBlocks };

    HwStateGroup9 oPart;
    MUINT32 uiVersion;                 // the record's own dirty word
    MUINT32 uiSpriteWord;              // bits 0-4 sprite-output count, 5-28 sprite-output mask
    MUINT32 auiSetup[kSizeBlocks][4];  // the three size blocks
    MUINT32 uiElementCount;
    MUINT8 aucElement[kElements];        // source code of each element
    MUINT8 aucElementOffset[kElements];  // where a stream element's input starts in it, 4-byte units

    void Init();
    // Each of the 64 constant items takes its pending value: what is in
    // use is marked to be written again.
    void TakePending();

    // Named bytes of the count word and the control words.
    MUINT8 CountByte() const { return static_cast<MUINT8>(oPart.uiReg22Part >> 8); }
    MUINT8 SetupCode() const { return static_cast<MUINT8>(oPart.uiRegF0Part >> 25); }
    MUINT8 CullByte() const { return static_cast<MUINT8>(oPart.uiRegEFPart >> 24); }
    MUINT8 ClassByte() const { return static_cast<MUINT8>(oPart.uiRegD7Part); }
    MUINT8 FlagsByte() const { return static_cast<MUINT8>(oPart.uiRegD7Part >> 8); }
    // The two set-up program starts.
    MUINT16 FirstStart() const { return static_cast<MUINT16>(oPart.uiReg6A); }
    MUINT16 SecondStart() const { return static_cast<MUINT16>(oPart.uiReg6A >> 16); }
};

struct VertexPassTable {
    // A linked pipeline has one pass per program record, and the board runs
    // the passes one after another with no count of its own: the number is
    // the pipeline's. A hardware program writes at most four outputs, so a
    // vertex program that writes both colours, the fog coordinate and all
    // eight texture coordinates beside the position takes four programs of
    // its own, the main output program and three copy programs; with the
    // pixel stage's programs that is ten passes or more, and a pixel program
    // of many samples or a long chain of steps splits into a program per
    // few samples. The table holds kInlineRecords records in place and grows
    // to the pipeline's count when it has more (Reserve).
    static constexpr MUINT32 kInlineRecords = 16;
    MUINT32 uiFlags;
    MUINT32 auiHead[4];
    MUINT32 uiCount;
    InlineRecordArray<VertexPassRecord, kInlineRecords> aRecords;
    MUINT32 auiLimit[2];  // the two limit words
    MUINT32 auiTail[4];

    // Room for n records; when the table grows, every record is
    // initialised. False, the table as it was, without memory.
    MBOOL Reserve(MUINT32 n);
    MUINT32 Capacity() const { return aRecords.Capacity(); }
    void Reset();
    void Chain(VertexPassTable* poPrevious, MUINT32* puiSerial);
    void MarkAll();
    void ClearMarks();
    // The smaller non-zero limit word (0 when both are 0).
    MUINT32 Limit() const;
};

struct PixelPassTable {
    static constexpr MUINT32 kInlineRecords = VertexPassTable::kInlineRecords;
    static constexpr MUINT32 kEdgeFlag = 1u << 11;
    static constexpr MUINT32 kOutputSize = 1u << 12;
    MUINT32 uiFlags;
    MUINT32 auiHead[2];
    MUINT32 uiCount;
    InlineRecordArray<PixelPassRecord, kInlineRecords> aRecords;
    MUINT32 uiTableFlags;  // the word after the record array: bit 11 edge flag, bit 12 output size
    MUINT32 auiTail[4];

    // As VertexPassTable::Reserve.
    MBOOL Reserve(MUINT32 n);
    MUINT32 Capacity() const { return aRecords.Capacity(); }
    void Reset();
    void Chain(PixelPassTable* poPrevious, MUINT32* puiSerial);
    void MarkAll();
    void ClearMarks();
};
