// The draw-time vertex input set-up: the render context's stream and index
// bindings (its draw set-up record) become the hardware vertex-fetch layout
// (its vertex fetch record): one binding per stream and one for the index
// source, one packed element per vertex input the current program reads,
// each element's start offset, the valid vertex-index range, the byte offset
// of the first index and the primitive-assembly control bytes. Beside it the
// line-pattern set-up writes the pattern word and two addresses into the
// context's output set-up record when lines are drawn.
//
// The context holder owns one of each. The render context's initialisation
// binds them to its records; the draw engine's validation brings the records
// up to date for the pipeline of the draw. Both remember the build serial of
// the pipeline they saw last, so that a change of pipeline rebuilds what
// depends on it.
#pragma once

#include "WDDM/Interface/RsStateGroups.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class RsContextHolder;
class RsDrawResource;
class RsPipeline;

class RsInputSetup : public MObject {
public:
    enum : MUINT32 {
        kRebuild = 1u << 0,
        kPipelineChanged = 1u << 1,
        kStreamsBuilt = 1u << 2,
        kIndexBuilt = 1u << 3,
        kElementsBuilt = 1u << 4,
    };
    // Bits of the draw set-up record's change word.
    static constexpr MUINT32 kStreamMask = 0xFFFF;
    static constexpr MUINT32 kIndexBit = 1u << 16;      // index or vertex source changed
    static constexpr MUINT32 kAssemblyBits = 7u << 17;  // primitive type, fill, shade changed
    static constexpr MUINT32 kRangeBit = 1u << 20;      // draw bounds, stream offsets, source pair changed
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
    MBOOL Bind(RsPipeline* poPipeline, DrawSetupRecord* poState, VertexFetchRecord* poLayout);
    // Brings the layout up to date for a draw; 0 when an input the program
    // reads has no stream where the device needs one.
    MBOOL Validate(RsPipeline* poPipeline, DrawSetupRecord* poState, VertexFetchRecord* poLayout);

    MUINT32 Flags() const { return m_uiFlags; }
    const StreamBinding& Stream(MUINT32 i) const { return m_aoStream[i]; }
    const StreamBinding& DefaultStream() const { return m_oDefaultStream; }

private:
    void BuildStreams();
    void BuildIndexSource();
    MBOOL BuildElements();
    MUINT32 InputMask();
    void ComputeElementRanges();
    void ComputeIndexOffset();
    void BuildAssemblyControl();
    MUINT32 ElementStride(const PackedElement& e) const;
    MUINT32 ElementStride2(const PackedElement& e, MUINT32 i) const;
    // The bytes of one vertex that stream i's declared elements read (the
    // end of the furthest), 0 when the declaration names none of them.
    MUINT32 StreamSpan(MUINT32 i) const;

    MUINT32 m_uiFlags = 0;
    RsContextHolder* m_poContextHolder = nullptr;
    RsPipeline* m_poPipeline = nullptr;
    StreamBinding m_oDefaultStream{};
    MUINT32 m_uiPipelineSerial = 0;
    DrawSetupRecord* m_poStreamState = nullptr;
    VertexFetchRecord* m_poLayout = nullptr;
    StreamBinding m_aoStream[VertexFetchRecord::kStreams] = {};
};

class RsLinePatternSetup : public MObject {
public:
    enum : MUINT32 { kRebuild = 1u << 0, kPipelineChanged = 1u << 1 };
    static constexpr MUINT32 kDisabledPattern = 0xFFFF0000u;

    MBOOL Init(RsContextHolder* poHolder);
    // 1 for a null pipeline (nothing done), 0 for one without a holder.
    MBOOL Bind(RsPipeline* poPipeline, PixelSetupRecord* poState, OutputSetupRecord* poPart);
    // 0 without the pipeline's auxiliary state record.
    MBOOL Validate(RsPipeline* poPipeline, PixelSetupRecord* poState, OutputSetupRecord* poPart);
    MUINT32 Flags() const { return m_uiFlags; }

private:
    MUINT32 m_uiFlags = 0;
    RsContextHolder* m_poContextHolder = nullptr;
    RsPipeline* m_poPipeline = nullptr;
    MUINT32 m_uiPipelineSerial = 0;
};
