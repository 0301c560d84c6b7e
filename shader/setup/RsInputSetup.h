// The draw-time vertex input set-up: the render context's stream and index
// bindings (the stream-state record) become the hardware vertex-fetch layout
// (the input-layout record): one binding per stream and one for the index
// source, one packed element per vertex input the current program reads,
// each element's start offset, the valid vertex-index range, the byte offset
// of the first index and the primitive-assembly control bytes. Beside it the
// line-pattern set-up writes the pattern word and two addresses when lines
// are drawn.
//
// Both objects remember the build serial of the pipeline they saw last, so
// that a change of pipeline rebuilds what depends on it. What they read of
// the pipeline comes through InputPipelineView.
#pragma once

#include "WDDM/RsSurfaceAddress.h"
#include "core/runtime/MTypes.h"

class RsContextHolder;
class RsDrawResource;
class NotifierB;
struct SetupTable;

// One stream or index binding.
struct StreamBinding {
    MUINT32 m_uiResidency;  // 1 system placement or client data, 2 other placement, 0 none
    MUINT32 m_uiSize;       // bytes that may be read
    MUINT32 m_uiExtent;     // bytes added for client data: stride x vertex count
    MUINT32 m_uiStride;
    MUINT32 m_uiWordB;
    MUINT32 m_uiWordC;
    MUINT32 m_uiFrequency;  // bit 31 per-instance, bits 0-15 the divider
    MUINT32 m_uiType;       // 0 buffer object, 1 client pointer
    RsDrawResource* m_poBuffer;
    const void* m_pClientData;

    // The address of a byte of the binding: the buffer's, or none (all
    // zero) for client data; 0 for a null out or another type.
    MBOOL GetAddress(MUINT32 uiOffset, SurfaceAddress* poOut) const;
    // The buffer's synchronisation for a use mode; 0 without a buffer.
    MUINT32 Sync(MUINT32 uiMode);
};

// The render context's stream and index state of a draw.
struct StreamStateRecord {
    static constexpr MUINT32 kStreams = 16;
    static constexpr MUINT32 kIndexBit = 1u << 16;      // index source changed
    static constexpr MUINT32 kAssemblyBits = 7u << 17;  // primitive type, fill, shade changed
    static constexpr MUINT32 kRangeBit = 1u << 20;      // draw words changed
    struct Stream {
        MUINT32 uiType;  // 0 buffer, 1 client data
        RsDrawResource* poBuffer;
        const void* pvData;
        MUINT32 uiStride;
        MUINT32 uiVertexCount;
        MUINT32 uiExtra;
        MUINT32 uiFrequency;
    };
    struct Index {
        MUINT32 uiType;
        RsDrawResource* poBuffer;
        const void* pvData;
        MUINT32 uiIndexSize;  // bytes
        MUINT32 uiSize;       // bytes of client data, or the buffer's word
    };

    MUINT32 uiDirty;  // bits 0-15 changed streams, 16 index, 17-19 assembly, 20 draw words
    MUINT32 uiPrimitive;
    MUINT8 ucPrimitiveOption;  // bits 0-1 index mode, bits 2-3 restart mode
    Stream aStreams[kStreams];
    Index oIndex;
    MUINT32 auiOffset[kStreams];
    MUINT32 auiFirst[kStreams];
    MUINT32 uiCount;
    MINT32 iBias;
    MUINT32 uiFirst;
    MUINT32 uiInstance;
    MUINT32 auiIndexDraw[4];  // D1-D4
    MUINT32 uiLevel;
    MUINT32 uiOption;

    void Reset();
};

// One vertex input as the fetch unit reads it.
struct PackedElement {
    StreamBinding* poBinding;
    SurfaceAddress oAddress;
    MINT32 iStart;
    MUINT32 uiStride;
    MUINT32 uiStride2;
    MUINT16 usDivider;
    MUINT8 ucStream;  // bits 0-4 the stream, bit 5 per-instance
};

struct InputLayoutRecord {
    static constexpr MUINT32 kElements = 16;
    static constexpr MUINT32 kNoHighest = 0x7FFFFFFFu;
    MUINT8 aucDirty[16];
    MUINT32 uiUseCount;
    PackedElement aElements[kElements];
    MUINT8 aucMap[StreamStateRecord::kStreams];  // element number of each stream
    MUINT32 uiElementCount;
    StreamBinding oIndex;
    MUINT32 uiFirstIndexOffset;
    MUINT32 uiLowest, uiHighest;
    MUINT32 bCpuData;
    MUINT8 aucControl[3];  // C0-C2
    MUINT32 abAssemblyFlag[2];

    void Reset();
};

// What the set-ups read of the pipeline of the draw.
struct InputPipelineView {
    MUINT32 uiSerial;           // the pipeline's build serial
    const SetupTable* poSetup;  // the set-up stage's table
    MUINT32 uiPixelModeFlag;
    const NotifierB* poVertexDecl;
    MUINT8 ucVertexSetOption;  // bit 5
    // A CPU-run shader-model-4.0 vertex program reads the streams of this
    // mask (its input signature against the declaration) in place of the
    // set-up table's input mask.
    MUINT32 bCpuProgram;
    MUINT32 uiCpuProgramMask;
    // The set-up code of set-up record 0, the front fill mode and a separate
    // back fill mode of lines (line pattern).
    MUINT32 uiSetupCode;
    MUINT32 uiFrontFill;
    MUINT32 bBackLines;
    // The auxiliary state record's two packed addresses, or null without
    // the record.
    const SurfaceAddress* paAuxAddress;
};

class RsInputSetup {
public:
    enum : MUINT32 {
        kRebuild = 1u << 0, kPipelineChanged = 1u << 1, kStreamsBuilt = 1u << 2, kIndexBuilt = 1u << 3,
        kElementsBuilt = 1u << 4,
    };
    // Holder capability word: the CPU reads the vertex data.
    static constexpr MUINT32 kCapCpuData = 18;

    RsInputSetup() = default;
    ~RsInputSetup() = default;
    RsInputSetup(const RsInputSetup&) = delete;
    RsInputSetup& operator=(const RsInputSetup&) = delete;

    MBOOL Init(RsContextHolder* poHolder);
    // The binding of inputs without a stream (the holder's default buffer).
    MBOOL SetDefaultStream(RsDrawResource* poBuffer);
    // Resets the records of a render context; the first validation rebuilds all.
    MBOOL Bind(const InputPipelineView* poPipeline, StreamStateRecord* poState, InputLayoutRecord* poLayout);
    // Brings the layout up to date for a draw; 0 when an input the program
    // reads has no stream where the device needs one.
    MBOOL Validate(const InputPipelineView* poPipeline, StreamStateRecord* poState, InputLayoutRecord* poLayout);

    MUINT32 Flags() const { return m_uiFlags; }
    const StreamBinding& Stream(MUINT32 i) const { return m_aoStream[i]; }

private:
    void BuildStreams();
    void BuildIndexSource();
    MBOOL BuildElements();
    void ComputeElementRanges();
    void ComputeIndexOffset();
    void BuildAssemblyControl();
    MUINT32 ElementStride(const PackedElement& e) const;
    MUINT32 ElementStride2(const PackedElement& e, MUINT32 i) const;

    MUINT32 m_uiFlags = 0;
    RsContextHolder* m_poContextHolder = nullptr;
    const InputPipelineView* m_poPipeline = nullptr;
    StreamBinding m_oDefaultStream{};
    MUINT32 m_uiPipelineSerial = 0;
    StreamStateRecord* m_poStreamState = nullptr;
    InputLayoutRecord* m_poLayout = nullptr;
    StreamBinding m_aoStream[StreamStateRecord::kStreams] = {};
};

// The line-pattern state of a render context and its hardware part.
struct LinePatternRecord {
    MUINT32 uiDirty;  // bits 0-1 pattern and enable changed
    MUINT32 uiPattern;
    MUINT32 bEnable;
    void Reset() { uiDirty = uiPattern = bEnable = 0; }
};
struct LinePatternPart {
    MUINT8 aucDirty[16];
    MUINT32 uiUseCount;
    MUINT32 uiPattern;
    SurfaceAddress aoAddress[2];
    void Reset();
};

class RsLinePatternSetup {
public:
    enum : MUINT32 { kRebuild = 1u << 0, kPipelineChanged = 1u << 1 };
    static constexpr MUINT32 kDisabledPattern = 0xFFFF0000u;

    MBOOL Init(RsContextHolder* poHolder);
    MBOOL Bind(const InputPipelineView* poPipeline, LinePatternRecord* poState, LinePatternPart* poPart);
    MBOOL Validate(const InputPipelineView* poPipeline, LinePatternRecord* poState, LinePatternPart* poPart);
    MUINT32 Flags() const { return m_uiFlags; }

private:
    MUINT32 m_uiFlags = 0;
    RsContextHolder* m_poContextHolder = nullptr;
    const InputPipelineView* m_poPipeline = nullptr;
    MUINT32 m_uiPipelineSerial = 0;
};
