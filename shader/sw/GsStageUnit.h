// The software shader execution as the render core needs it until it
// lands: the pipeline's geometry-stage unit with its group, a geometry-
// shader emulation that never has a shader selected, the CPU vertex
// processor, a shader-model-4.0 program whose parse fails, and software
// shader hooks that answer failure, so that nothing stale is ever drawn.
#pragma once

#include "WDDM/Context/RsStateGroups.h"
#include "shader/sw/Sm4Program.h"

class RsPipeline;
class RsContextHolder;
class RsDrawPacketBuilder;
class Crc32;

class GsEmulator;

class GsStageUnit {
public:
    // Points group pointer 9 at the group.
    MBOOL Init(RsPipeline* poPipeline);
    MBOOL Generate() { return MTRUE; }
    MBOOL Finish() { return MTRUE; }
    void CopyFrom(const GsStageUnit& s) { oGroup = s.oGroup; }
    void UpdateFrom(const GsStageUnit& s);
    // The geometry-stage sub-key (recomputed when its flags are set); 0 on failure.
    MBOOL ComputeKey(Crc32* poKey, GsEmulator* poEmulator);
    void MarkAll() { oGroup.uiFlags = 0xFFFFFFFFu; }
    void ClearFlags() { oGroup.uiFlags = 0; }

    GeometryStageGroup oGroup{};
};

// A module of a geometry program: its output primitives.
struct GsModule {
    MUINT32 uiOutputBegin, uiOutputEnd;
    MUINT32 uiOutputType;
};

class GsEmulator : public MObject {
public:
    MBOOL Init(RsContextHolder* poHolder) { return poHolder != nullptr ? MTRUE : MFALSE; }
    GsModule* FindModule(MUINT32) { return nullptr; }
    MUINT32 CreateSm40Shader(MUINT32) { return 0; }
    MUINT32 Delete(MUINT32) { return 0; }
    MUINT32 Forward(MUINT32, MUINT32) { return 0; }
    MBOOL HasShader() const { return MFALSE; }
    MBOOL HasStreamOutput() const { return MFALSE; }
    MBOOL WritesSelectorOutputs() const { return MFALSE; }
    void MapStreamOutputBuffers(MUINT32) {}
    void UnmapStreamOutputBuffers() {}
    void ResetDrawCounter() { m_uiDrawCounter = 0; }
    MBOOL VerticesPerPrimitive(MUINT32, MUINT32* puiRemaining) {
        if (puiRemaining != nullptr) *puiRemaining = 0;
        return MFALSE;
    }
    MBOOL Finish() { return MFALSE; }
    MBOOL SetInput(void* pv) { return pv != nullptr ? MTRUE : MFALSE; }
    MBOOL SetLayout(void* pv) { return pv != nullptr ? MTRUE : MFALSE; }
    MUINT32 ViewportIndex() const { return 0; }
    MUINT32 VertexCount() const { return 0; }

private:
    MUINT32 m_uiDrawCounter = 0;
};

class CpuVertexProcessor {
public:
    MBOOL Init(RsContextHolder* poHolder, RsDrawPacketBuilder* poBuilder) {
        return (poHolder != nullptr && poBuilder != nullptr) ? MTRUE : MFALSE;
    }
    MBOOL ProcessVertices(RsPipeline*) { return MTRUE; }
};

// The CPU execution of vertex programs: not available, so every run fails
// and the draw is skipped.
class SwShaderHooks : public MObject {
public:
    static SwShaderHooks* Create() { return MNew<SwShaderHooks>(); }
    static void Release(SwShaderHooks* p) { delete p; }
    virtual ~SwShaderHooks() = default;
    virtual MBOOL Run() { return MFALSE; }
};
