// The geometry-shader part of a render pipeline's state: the selected
// geometry-shader handle, five stream-output targets, 16 viewports and 16
// scissor rectangles with change flags; merged from incoming state, folded
// into the draw-time program key and applied to the emulator before a draw.
#pragma once

#include <string.h>

#include "core/runtime/Crc32.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class RsDrawResource;
class RsPipeline;
class RsContextHolder;
class GsEmulator;
struct CpuVertexRun;

struct GsStateBlock {
    static constexpr MUINT32 kTargets = 5;
    static constexpr MUINT32 kViewports = 16;
    // Change flags.
    static constexpr MUINT32 kShaderChanged = 1u << 0;
    static constexpr MUINT32 kTargetsChanged = 1u << 5;
    static constexpr MUINT32 kViewportsGiven = 1u << 6;
    static constexpr MUINT32 kScissorsGiven = 1u << 7;

    struct Target {
        RsDrawResource* poBuffer;
        MUINT32 uiOffset;
        MUINT32 uiSize;  // the third word: the buffer's stream offset on append
    };
    struct Viewport {
        MINT32 aiRect[4];  // TopLeftX, TopLeftY, Width, Height
        float fMinDepth, fMaxDepth;
    };

    MUINT32 uiFlags;
    MUINT32 auiReserved[2];
    MUINT32 uiProgram;     // the shader handle, 0 none
    MUINT32 uiOutputType;  // output primitive type of the selected shader
    Target aTargets[kTargets];
    Viewport aViewports[kViewports];
    MINT32 aaiScissor[kViewports][4];  // left, top, width, height
    MUINT32 uiViewportCount;
    MUINT32 uiScissorCount;

    // Everything cleared.
    void Init();
    // Handle, viewport count and scissor count 0.
    void Reset() { uiProgram = uiViewportCount = uiScissorCount = 0; }
    // Flags, reserved words, handle, output type and targets; not viewports
    // and rectangles.
    static MBOOL CopyHead(GsStateBlock* poDest, const GsStateBlock& oSource);
    // Takes what differs (handle, targets) or what is given (viewports,
    // scissors) from the incoming block and flags it.
    static void Merge(GsStateBlock* poCurrent, const GsStateBlock& oIncoming);
    // With the handle or targets changed: the key word becomes the running
    // CRC of handle, module address, output type and target buffers.
    MBOOL UpdateKey(MUINT32* puiKeyWord, GsEmulator* poEmulator) const;
    static bool SameShader(const GsStateBlock& a, const GsStateBlock& b) { return a.uiProgram == b.uiProgram; }
};

// What the render context reads at draw time about the selected shader.
struct GsStageKey {
    MUINT32 auiWord[4];  // [2] output primitive type, [3] a shader with instructions is selected
    void Reset() { auiWord[2] = 0; }
};

class GsStageState {
public:
    static constexpr MUINT32 kApplyAll = 1;

    GsStageState() : uiStageFlags(0), poHolder(nullptr), poPipeline(nullptr) {
        for (GsStateBlock::Target& t : oBlock.aTargets) t = {nullptr, 0, 0};
    }
    ~GsStageState() = default;

    // Links the pipeline's group pointer to the block, resets block and key
    // and asks for a full application; 0 without a pipeline.
    MBOOL Init(RsPipeline* poPipeline);

    // The pipeline's uses. Marking everything also refreshes the selected
    // shader's output primitive type in the key.
    void MarkAll();
    void ClearFlags() { oBlock.uiFlags = 0; }
    // A new pipeline starts from the complete state: the head, and the
    // viewports and scissor rectangles with their counts, which a merge
    // takes only when they are given anew (without them the CPU processing
    // of a pipeline built after they were set would have no viewport).
    void CopyFrom(const GsStageState& s) {
        GsStateBlock::CopyHead(&oBlock, s.oBlock);
        memcpy(oBlock.aViewports, s.oBlock.aViewports, sizeof oBlock.aViewports);
        memcpy(oBlock.aaiScissor, s.oBlock.aaiScissor, sizeof oBlock.aaiScissor);
        oBlock.uiViewportCount = s.oBlock.uiViewportCount;
        oBlock.uiScissorCount = s.oBlock.uiScissorCount;
    }
    void UpdateFrom(const GsStageState& s) { GsStateBlock::Merge(&oBlock, s.oBlock); }
    MBOOL Generate() { return MTRUE; }
    // Before each draw: the emulator takes the stage's state (shader,
    // stream-output targets, viewports, scissors).
    MBOOL Finish();
    // The geometry sub-key of the program key (its running register).
    MBOOL ComputeKey(Crc32* poKey, GsEmulator* poEmulator) const {
        return oBlock.UpdateKey(&poKey->m_uiValue, poEmulator);
    }

    MUINT32 uiStageFlags;
    RsContextHolder* poHolder;
    RsPipeline* poPipeline;
    GsStateBlock oBlock;
    GsStageKey oKey{};
};

// The holder's hook object beside the emulator: two hooks that do nothing,
// a readiness answer, and the CPU run of a draw's vertex program, which the
// emulator's interpreter carries out.
class SwShaderHooks : public MObject {
public:
    static SwShaderHooks* Create() { return MNew<SwShaderHooks>(); }
    static void Release(SwShaderHooks* p) { delete p; }
    virtual void HookA() {}
    virtual void HookB() {}
    virtual MBOOL IsReady() { return MTRUE; }
    virtual ~SwShaderHooks() = default;
    MBOOL Run(GsEmulator* poEmulator, const CpuVertexRun& roRun);
};
