// The record of one draw: filled by the draw engine's execution from the
// bound context's records and the current pipeline, read by the draw packet
// builder.
#pragma once

#include "WDDM/Interface/RsStateGroups.h"

struct OutputPassProgram;
class Sm4Program;

// One record of a record-list draw (seven words).
struct DrawSubRecord {
    MUINT32 uiReserved0;
    MUINT32 uiCount;       // vertices or indices
    MUINT32 uiDwordsUsed;  // written by the index copy: dwords used, rounded up to 4
    MUINT32 uiStart;       // first index; a byte offset once converted
    MUINT32 uiIndexSize;   // 0: the draw's index size, and word 3 is converted
    MUINT32 uiReserved5;
    MUINT32 uiType;  // hardware primitive type, low 4 bits
};
static_assert(sizeof(DrawSubRecord) == 28);

// Draw list modes.
enum : MUINT32 { kListRanges = 0, kListBlock = 1, kListRecords = 2 };

// The end mark of a list block.
inline constexpr MUINT32 kListBlockEnd = 0x7FFFFFF;

// One fetch stream of a draw: a packed element of the context's vertex
// fetch record with what the draw adds to it: the valid window, the CPU
// pointer of its data, its offset in a CPU-fetched vertex, whether its
// buffer was locked, and where a batch's CPU-fetched copy of it lies.
struct DrawStream {
    const PackedElement* poElement;
    uintptr_t auWindow[2];
    const MUINT8* pbData;
    MUINT32 uiInputOffset;
    MUINT32 bLocked;
    SurfaceAddress oBatch;

    RsDrawResource* Buffer() const { return poElement->poBinding->m_poBuffer; }
    const void* ClientData() const { return poElement->poBinding->m_pClientData; }
    MUINT32 Stride() const { return poElement->uiStride; }
    // Where vertex 0 lies in the data (bytes, may be negative).
    MINT64 Start() const { return poElement->iStart; }
    // The bytes of one vertex as the CPU copies it.
    MUINT32 ElementBytes() const { return poElement->uiStride2 != 0 ? poElement->uiStride2 : 16; }
    bool PerInstance() const { return poElement->PerInstance(); }
    MUINT32 Divisor() const { return poElement->usDivider; }
    MUINT32 Frequency() const { return poElement->poBinding->m_uiFrequency; }
};

struct DrawRecord {
    // Flags and caller word: the record's word 0 (bits 0x100 and 0x80000,
    // 0x100000 ask for CPU fetch or refuse the CPU path).
    MUINT32 uiWord0;
    MUINT32 uiType;
    MUINT32 uiClass;
    MUINT32 bStreamOutput;
    MUINT32 bRecordMode;
    MUINT32 bEdgeFlag;
    MUINT32 bFetchFlag;
    MUINT32 bFanConversion;
    MUINT32 bOutputSize;
    MUINT32 bInstancing;
    MUINT32 bCpuFetch;
    MUINT32 bOutOfRange;
    MUINT32 bRestartSeen;
    MUINT32 bSystemValues;
    MUINT32 bPreTransform;
    MUINT32 uiOutputModeBits;  // bit 0 not 3, bit 1 mode 1, bit 2 mode 2
    MUINT32 uiIndexSize;
    MUINT32 uiFirstPass;
    MUINT32 uiPassCount;
    MUINT32 auiBounds[2];
    DrawStream aStreams[VertexFetchRecord::kStreams];
    MUINT32 uiStreamCount;
    MUINT32 uiCount;
    // The sub-draw list: pairs {first, end}, a list block, or DrawSubRecords.
    const void* pvSubDraws;
    MUINT32 uiSubDrawCount;
    MUINT32 uiListMode;
    MUINT32 bTypeChanged;
    MUINT32 bContiguous;
    MUINT32 uiStoredType;
    MUINT32 uiFirstElement;
    const MUINT8* pbIndexData;   // where the draw's first index is read
    const MUINT8* pbIndexFirst;  // the valid index bytes, inclusive
    const MUINT8* pbIndexLast;
    MUINT32 uiMinIndex;
    MUINT32 uiMaxIndex;
    MUINT32 uiInstanceCount;
    MUINT32 uiFirstInstance;
    MUINT32 uiInstance;
    MUINT32 uiInputDwords;   // one vertex's CPU input
    MUINT32 uiVertexDwords;  // with the edge flag and the system values
    MUINT32 uiEdgeOffset;
    MUINT32 uiSystemOffset;
    MUINT32 uiPassLimit;
    MUINT32 uiFirstLimit;
    MUINT32 uiOutputWord;
    OutputPassProgram* apOutputProgram[2];
    const void* pvDrawConstants;
    MUINT32 bLargeVertexStore;
    Sm4Program* poSm4Program;
};
