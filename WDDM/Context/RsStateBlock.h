// The render state block: a chosen set of a render context's states,
// captured from the context and applied back through its own setters. A
// block is a set of ordered maps, one per state group, keyed by the state's
// number or index: a key in a map means the block covers that state, the
// value beside it is the captured value. The maps' nodes come from one
// arena the block sizes for its kind, then from each map's two reserve
// nodes, then from the global allocator.
//
// The state guard brackets a client's drawing on a borrowed context with a
// save and a restore of the whole context state.
#pragma once

#include "WDDM/Context/RsContext.h"
#include "core/runtime/StateMapTree.h"

// The values the maps hold.
struct StateWords16 {
    MUINT32 w[16];
};
struct StateWords4 {
    MUINT32 w[4];
};
struct StateMaterial {
    float f[17];
};
struct StateLight {
    MUINT32 w[RsLightRecord::kDescriptionWords];
};
struct StateWindowRect {
    MINT32 x, y, w, h;
};
struct StateScissorRect {
    MINT32 x, y, w, h;
};
struct StateFloatPair {
    float a, b;
};
struct StateIntVector {
    MINT32 v[4];
};
// Pointers keep their natural width: the stream and draw-source values and
// the texture maps hold them beside their words.
struct StateStream {
    MUINT32 uiStream;
    RsDrawResource* poBuffer;
    MUINT32 uiStride;
    MUINT32 uiSecond;
};
struct StateDrawSources {
    MUINT32 uiZero;
    RsDrawResource* poVertexSource;
    RsDrawResource* poIndexSource;
    MUINT32 uiZero2;
};
struct StateStreamValue {
    MUINT32 w[2];
};
struct StateBytePair {
    MUINT8 b[2];
};
static_assert(sizeof(StateMaterial) == 68 && sizeof(StateLight) == 104 && sizeof(StateBytePair) == 2);

template <class V>
using StateBlockMap = RbMap<V, RbArenaNodes>;

class IRsStateBlock : public MObject {
public:
    virtual ~IRsStateBlock() = default;
    virtual MBOOL MarkKind(MUINT32 uiKind) = 0;
    virtual MBOOL InitFromType(MUINT32 uiType) = 0;
    virtual MBOOL Capture() = 0;
    virtual MBOOL Apply() = 0;
    virtual MBOOL IsRecording() = 0;
    virtual MBOOL BeginRecording() = 0;
    virtual MBOOL EndRecording() = 0;
    virtual MBOOL RecordState(MUINT32 uiGroup, MUINT32 uiKey, MUINT32 uiIndex) = 0;
    virtual void UpdateStreamBuffer(MUINT32 uiStream, RsDrawResource* poBuffer) = 0;
    virtual void UpdateVertexSource(RsDrawResource* poSource) = 0;
    virtual void UpdateSamplerTexture(MUINT32 uiSampler, RsDrawResource* poTexture) = 0;
    virtual void UpdateVertexTexture(MUINT32 uiSampler, RsDrawResource* poTexture) = 0;
};

class RsStateBlock final : public IRsStateBlock {
public:
    enum Kind : MUINT32 { kAll = 0, kVertex = 1, kPixel = 2, kRecorded = 3, kAllWithSources = 4 };

    static RsStateBlock* Create(RsContext* poContext, MUINT32 uiLevel);
    RsStateBlock(RsContext* poContext, MUINT32 uiLevel);
    ~RsStateBlock() override;

    MBOOL MarkKind(MUINT32 uiKind) override;
    MBOOL InitFromType(MUINT32 uiType) override;
    MBOOL Capture() override;
    MBOOL Apply() override;
    MBOOL IsRecording() override { return m_uiRecording; }
    MBOOL BeginRecording() override {
        m_uiRecording = 1;
        return MTRUE;
    }
    MBOOL EndRecording() override {
        m_uiRecording = 0;
        return MTRUE;
    }
    MBOOL RecordState(MUINT32 uiGroup, MUINT32 uiKey, MUINT32 uiIndex) override;
    void UpdateStreamBuffer(MUINT32 uiStream, RsDrawResource* poBuffer) override;
    void UpdateVertexSource(RsDrawResource* poSource) override;
    void UpdateSamplerTexture(MUINT32 uiSampler, RsDrawResource* poTexture) override;
    void UpdateVertexTexture(MUINT32 uiSampler, RsDrawResource* poTexture) override;

    // The bytes of the arena and the number of keys covered (views for tests).
    MUINT64 ArenaBytes() const { return MUINT64(m_oArena.pEnd - m_oArena.pBegin); }
    MUINT64 ArenaUsed() const { return MUINT64(m_oArena.pNext - m_oArena.pBegin); }
    MUINT32 CoveredKeys() const;

    StateBlockMap<MUINT32> renderStates;
    StateBlockMap<MUINT32> samplerStates[RsContext::kPixelSamplers];
    StateBlockMap<MUINT32> vertexSamplerStates[RsContext::kVertexSamplers];
    StateBlockMap<RsDrawResource*> samplerTextures[RsContext::kPixelSamplers];
    StateBlockMap<RsDrawResource*> vertexTextures[RsContext::kVertexSamplers];
    StateBlockMap<StateWords16> transforms;
    StateBlockMap<StateWords4> clipPlanes;
    StateBlockMap<StateMaterial> material;
    StateBlockMap<StateLight> lights;
    StateBlockMap<MUINT32> lightEnables;
    StateBlockMap<StateWindowRect> windowRect;
    StateBlockMap<StateScissorRect> scissorRect;
    StateBlockMap<StateFloatPair> depthRange;
    StateBlockMap<MUINT32> pixelShader;
    StateBlockMap<MUINT32> vertexShaderAndProgram;
    StateBlockMap<MUINT32> vertexShader;
    StateBlockMap<MUINT32> vertexProgram;
    StateBlockMap<StateWords4> pixelFloatConstants;
    StateBlockMap<MUINT32> pixelBoolConstants;
    StateBlockMap<StateIntVector> pixelIntConstants;
    StateBlockMap<StateWords4> vertexFloatConstants;
    StateBlockMap<MUINT32> vertexBoolConstants;
    StateBlockMap<StateIntVector> vertexIntConstants;
    StateBlockMap<StateStream> streams;
    StateBlockMap<StateStreamValue> streamValues;
    StateBlockMap<StateDrawSources> drawSources;
    StateBlockMap<StateBytePair> pixelModeBytes;

private:
    template <class F>
    void ForEachMap(F f);
    // Adds the keys of a kind (or only counts their node bytes).
    MUINT64 MarkKeys(MUINT32 uiKind, bool bCount);

    RsContext* m_poContext;
    MUINT32 m_uiRecording = 0;
    MUINT32 m_uiLevel;
    StateMapArena m_oArena;
};

// The participant a guard brackets: its begin and end operations.
class IRsGuardParticipant {
public:
    virtual void GuardBegin() = 0;
    virtual void GuardEnd() = 0;

protected:
    ~IRsGuardParticipant() = default;
};

class RsStateGuard : public MObject {
public:
    explicit RsStateGuard(RsContext* poContext) : m_poContext(poContext) {}
    ~RsStateGuard() { delete m_poBlock; }
    MBOOL Begin(IRsGuardParticipant* poParticipant, MUINT32 uiLevel);
    MBOOL End(IRsGuardParticipant* poParticipant);
    MBOOL IsOutermost() const { return m_uiCount == 1 ? MTRUE : MFALSE; }
    MBOOL IsIdle(MUINT32* puiCount = nullptr) const {
        if (puiCount != nullptr) *puiCount = m_uiCount;
        return m_uiCount == 0 ? MTRUE : MFALSE;
    }
    MBOOL Enable() {
        m_uiEnable = 1;
        return MTRUE;
    }
    MBOOL Disable() {
        m_uiEnable = 0;
        return MTRUE;
    }
    MUINT32 Enabled() const { return m_uiEnable; }

private:
    MUINT32 m_uiCount = 0;
    RsContext* m_poContext;
    RsStateBlock* m_poBlock = nullptr;
    MUINT32 m_uiEnable = 0;
};
