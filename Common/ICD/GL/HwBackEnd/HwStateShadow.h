// HwStateShadow: the values the GL side last sent to one hardware context of
// the render core (numbered render states, per-stage states, extended
// states, per-stage extras, stage textures, the last vertex record). Every
// emitter of the back end writes through it, so a value reaches the render
// context only when it differs from the one mirrored here. A context owns
// two: one for its main hardware context, one for the auxiliary hardware
// context of the pixel operations.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class GlDeviceAggregate;
struct DeclarationEntry;
class HwStateTarget;
struct GLCurrentRecord;

// Stage numbers the render context gives the vertex stages: the shadow's
// stages 16 to 19 are the vertex samplers (a program's sampler slots 16 to
// 19, registers 257 to 260) and travel as the render context's 257 to 260.
inline constexpr MUINT32 kFirstVertexStage = 16;
constexpr MUINT32 HwStageNumber(MUINT32 uiStage) { return uiStage >= kFirstVertexStage ? uiStage + 241 : uiStage; }
static_assert(HwStageNumber(15) == 15 && HwStageNumber(16) == 257 && HwStageNumber(19) == 260);

class HwStateShadow : public MObject {
public:
    static constexpr MUINT32 kRenderStates = 256;
    static constexpr MUINT32 kStages = 20;
    static constexpr MUINT32 kStageStateWords = 64;
    static constexpr MUINT32 kExtendedStates = 32;
    static constexpr MUINT32 kStageExtras = 14;
    static constexpr MUINT32 kVertexRecordWords = 7;
    // What a cached word holds until a value is stored in it.
    static constexpr MUINT32 kUnset = 0xCDCDCDCDu;

    // Every cached word unset; the vertex record of a fresh shadow.
    explicit HwStateShadow(GlDeviceAggregate* poDevice);

    // Resets the vertex record and the pending vertex program, stores the
    // defaults, makes this shadow the record's current one and sends the
    // defaults to its hardware context.
    void Initialize(GLCurrentRecord* poRecord, MUINT32 uiHardwareContextId);
    // Sends every defaulted value, whatever the cache holds, in five groups
    // (render states, stage states, extended states, stage extras, stage
    // textures), each under one hold of the device lock.
    void EmitDefaults();

    // The write rule of every emitter: a value equal to the cached word is
    // skipped while the context manager's state filter is on; otherwise it
    // is cached and sent by one setter call under the device lock. Indices
    // outside the caches are refused (nothing cached, nothing sent).
    void WriteRenderState(MUINT32 n, MUINT32 uiValue);
    void WriteStageState(MUINT32 uiStage, MUINT32 uiType, MUINT32 uiValue);
    void WriteExtendedState(MUINT32 uiType, MUINT32 uiValue);
    void WriteStageExtra(MUINT32 uiStage, MUINT32 uiExtra, MUINT32 uiValue);
    void WriteStageTexture(MUINT32 uiStage, MUINT32 uiHandle);
    // The vertex record (seven words) by the same rule, then the vertex
    // mode its first word's bit 31 names.
    void WriteVertexRecord(const MUINT32 (&auiWords)[kVertexRecordWords]);
    // Binds a vertex-program cache entry (its hardware vertex shader made in
    // the render context at its first bind, then made current, and its
    // edge-flag switch), or with none shader 0 and the stored layout's
    // switch; each value sent only when it changes or the filter is off.
    // False, with nothing bound and the entry left to be made at its next
    // bind, when the render context refuses to make its shader: the caller
    // draws nothing with it.
    bool BindVertexShader(const DeclarationEntry* poEntry);

    GlDeviceAggregate* m_poDevice;
    MUINT32 renderStates[kRenderStates];
    MUINT32 stageStates[kStages][kStageStateWords];
    MUINT32 extendedStates[kExtendedStates];
    MUINT32 stageExtras[kStages][kStageExtras];
    MUINT32 stageTextures[kStages] = {};
    MUINT32 vertexRecord[kVertexRecordWords];
    MUINT32 pendingVertexProgram = 0;  // the bound vertex shader's id (0 none)
    MUINT32 m_uiHardwareContextId = 0;
    MUINT8 vertexModeBit = 0;  // the bound edge-flag switch
    MUINT8 m_ucSetUp = 0;      // the render context knows this shadow is set up

private:
    HwStateTarget* Target() const;
    void StoreDefaults();
};
