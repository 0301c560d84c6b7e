// The hardware back end as the context and the dispatch layer drive it: the
// state emitter with its register shadow and command stream (validation of
// the context state before a draw, and what it emits, come with the back
// end; until then each of those operations notes its call, NeighbourCalls.h),
// and the hardware state shadows of a context.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class GLApiExec;
class GLAttribSink;
class GlDeviceAggregate;
class GLContext;
class GLContextBinding;
struct GLCurrentRecord;

// The command stream register writes go to: packets of a register and a
// value, three words each (header, register, value).
class GLCommandStream {
public:
    static constexpr MUINT32 kWords = 1024;
    static constexpr MUINT32 kRegisterPacket = 0xC0000001u;

    // Room for a packet; the stream is sent and started again when full.
    MUINT32* Reserve(MUINT32 uiBytes);
    void Commit(MUINT32 uiBytes) { m_uiUsed += uiBytes / 4; }
    MUINT32 Used() const { return m_uiUsed; }
    const MUINT32* Words() const { return m_auiWords; }
    void Reset() { m_uiUsed = 0; }

private:
    MUINT32 m_auiWords[kWords] = {};
    MUINT32 m_uiUsed = 0;
};

class GLHwStateEmitter {
public:
    static constexpr MUINT32 kRegisters = 256;
    // Process-wide: a register write equal to its shadow is skipped.
    static MUINT8 s_ucRegisterCaching;

    explicit GLHwStateEmitter(GLApiExec* poExec) : m_poExec(poExec) {}

    // Attaches to the record and device; cached registers invalid, all state dirty.
    void AttachDevice(GLCurrentRecord* poRecord, GlDeviceAggregate* poDevice);
    // Returns the two work buffers and every node of the emitted-state map to
    // the global allocator; the emitter holds nothing afterwards.
    void Release();
    // A work buffer of the given size (0 or 1); false when memory runs out.
    bool ReserveWorkBuffer(MUINT32 uiIndex, MUINT32 uiBytes);
    // Records the value last emitted for a state key; false when memory runs out.
    bool RecordState(MUINT32 uiKey, MUINT32 uiValue);
    // The value recorded for a key, or null.
    const MUINT32* EmittedState(MUINT32 uiKey) const;
    // Draw-time validation of the context state and emission of what changed.
    void ValidateAndEmitState();
    void EmitFixedFunctionVertexState();
    void EmitPrograms();
    void EmitProgramConstants();
    void EmitRenderTargets();

    // The register through the shadow: written when it differs from the
    // shadow or caching is off.
    void SetRegister(MUINT32 uiRegister, MUINT32 uiValue);
    void InvalidateRegisters();
    MUINT32 Shadow(MUINT32 uiRegister) const { return m_auiShadow[uiRegister]; }

    GLApiExec*         m_poExec;
    GLCurrentRecord*   m_poRecord = nullptr;
    GlDeviceAggregate* m_poDevice = nullptr;
    GLCommandStream    m_oStream;

private:
    // A node of the emitted-state map: a binary search tree by key.
    struct StateNode {
        MUINT32    key;
        MUINT32    value;
        StateNode* left;
        StateNode* right;
    };

    MUINT32    m_auiShadow[kRegisters] = {};
    MUINT8     m_aucValid[kRegisters] = {};
    void*      m_apvWorkBuffers[2] = {nullptr, nullptr};
    StateNode* m_poStateRoot = nullptr;
};

// Fills the packed hardware header at the start of a vertex format record
// with its initial field values.
void InitVertexFormatHeader(MUINT8* pucHeader, void* pvOwner);

// One hardware state shadow of a context: the register set of one hardware
// context, bound into the context's current record.
class HwStateShadow : public MObject {
public:
    explicit HwStateShadow(GlDeviceAggregate* poDevice) : m_poDevice(poDevice) {}
    // Resets the shadow, emits the default register set and binds it to the record.
    void Initialize(GLCurrentRecord* poRecord, MUINT32 uiHardwareContextId);

    GlDeviceAggregate* m_poDevice;
    MUINT32            m_uiHardwareContextId = 0;
    MUINT8             m_ucSetUp = 0;  // render state 62 set for it
};
