// The shader stages of a pipeline in the form the render core needs until
// the shader objects land: the vertex-stage, lighting and pixel-stage
// groups, the stage table and the vertex-pass table, and what the link step
// decides for the draw path. Its link step leaves one main pass of default
// records, so that draws write their packets.
#pragma once

#include "WDDM/Context/RsPassRecords.h"
#include "WDDM/Context/RsStateGroups.h"

class Sm4Program;

class RsPipeline;

// One entry of the stage table: ten flag words and the textures it samples.
struct StageTableEntry {
    MUINT32 auiFlags[10];
    RsDrawResource* apTexture[4];
};

struct StageTableGroup {
    static constexpr MUINT32 kMaxEntries = 8;
    MUINT32 uiFlags;
    MUINT32 uiCount;
    StageTableEntry aEntries[kMaxEntries];

    void Init();
    void MarkAll();
};

// An output-pass program: its count list of emulation outputs (a count,
// then 8-byte entries: low 6 bits the output register, bits 5-9 of the
// second half-word the format class).
struct OutputPassProgram {
    MUINT32 uiFlags;
    MUINT32 uiProgramWord;
    MUINT32* puiCountList;
};

// What the link step decides for the draw path.
struct PipelineDrawInfo {
    MUINT32 bUnusable;           // linking left no usable program
    MUINT32 bCpuVertex;          // the vertex program runs on the CPU
    MUINT32 uiTransformedPosition;
    MUINT32 uiMainPassCount;
    MUINT32 uiOutputPassCount;
    MUINT32 bHasMainProgram;
    MUINT32 uiMainFlags;         // bit 3 system values, bit 5 output size
    MUINT32 uiMainProgramWord;
    MUINT32 uiOutputPassFlags;   // bit 3 refuses the CPU path
    OutputPassProgram* apOutputProgram[2];
    MUINT32 uiOutputMode;        // 1, 2 or 3
    MUINT32 bPreTransform;
    const void* pvDrawConstants;
    MUINT32 bHasVertexOutputRecord;
    MUINT32 uiVertexOutputCount;
    MUINT32 uiVertexOutputBytes;  // the size of the pipeline's vertex output buffer
    RsDrawResource* poNullStream;
    MUINT8 ucShadowMask;          // bit i: colour target i is shadowed
    RsDrawResource* poShadowDepth;
    Sm4Program* poSm4Program;     // the parsed program of the CPU path (owned)
    MUINT32 bGeometryActive;
    MUINT32 uiGeometryOutputTarget;
};

class ShaderStageSet {
public:
    ShaderStageSet() = default;
    ~ShaderStageSet();
    ShaderStageSet(const ShaderStageSet&) = delete;
    ShaderStageSet& operator=(const ShaderStageSet&) = delete;

    // Points group pointers 5-8 at the groups, sets their defaults, links
    // the bound context's stores, resets the fixed fragment state; 0 on failure.
    MBOOL Init(RsPipeline* poPipeline);
    MBOOL Prepare();
    MBOOL Link();
    void ResetDraw();
    MBOOL Finish() { return MTRUE; }

    VertexStageGroup oVertex{};
    LightingGroup oLighting{};
    PixelStageGroup oPixel{};
    StageTableGroup oStageTable{};
    VertexPassTable oVertexPasses{};
    PipelineDrawInfo oDraw{};
    // The stage set's four bound buffers, and the written-texture rule.
    RsDrawResource* apBound[4] = {};
    MUINT32 bCountWritten = 0;
    MUINT32 uiWrittenLimit = 0;

private:
    RsPipeline* m_poPipeline = nullptr;
};

// Texture stages in use: at most 8 and at most the sizes of both arrays; 0
// when stage 0's colour operation is 1 (disable); otherwise stages count up
// to the next disabled stage or, from stage 1 on, a stage that would sample
// its sampler while no texture is bound.
MUINT32 CountActiveTextureStages(const RecordArray<TextureStageRecord>& roStages,
                                 const RecordArray<SamplerRecord>& roSamplers, MUINT32 uiHardwareLevel);
