// The board's command engine as the shared core sees it: command streams
// written into a pool of command buffers at three nesting levels, handed to
// the board's command processor by moving its write pointer, and progress
// marked with DMA tags written into the two tag counters.
//
// Level 0 is the main stream the board reads. Levels 1 and 2 collect
// segments that the enclosing level calls: leaving a level writes a packet
// into the enclosing one that refers to the words written there.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmBuffer.h"
#include "core/mm/MmBufferChain.h"
#include "core/mm/MmTagCounter.h"
#include "core/runtime/MTypes.h"
#include "core/runtime/PtrVector.h"

class MmCommandRing;
struct CoreDevice;

// The engine's configuration: fifteen words.
struct MmEngineConfig {
    MUINT32 m_uiFlags = 0;  // bit 0: pool buffers keep every candidate; bit 1: wait for idle
                            // after each submission; bit 2: submit synchronously
    MUINT32 m_uiPoolBuffers = 8;
    MUINT32 m_uiReserveWords = 128;  // kept free at the end of each buffer (at least 128)
    MmBufferRequest m_oRequest;      // the pool buffers' request
};
static_assert(sizeof(MmEngineConfig) == 60, "the engine configuration is fifteen words");

enum : MUINT32 {
    MM_ENGINE_CFG_KEEP_CANDIDATES = 1u << 0,
    MM_ENGINE_CFG_WAIT_IDLE = 1u << 1,
    MM_ENGINE_CFG_SYNCHRONOUS = 1u << 2,
};

// m_uiStateFlags bits.
enum : MUINT32 {
    MM_ENGINE_WAIT_IDLE = 1u << 0,
    MM_ENGINE_SYNCHRONOUS = 1u << 1,
    MM_ENGINE_NESTED = 1u << 2,
    MM_ENGINE_LEVEL_VALUE = 1u << 3,
    MM_ENGINE_COMPARE_SET = 1u << 5,
    MM_ENGINE_NO_LOCATION = 1u << 6,
    MM_ENGINE_SWITCHED_NESTED = 1u << 7,
};

// Engine registers (byte offsets into the register space).
enum : MUINT32 {
    MM_REG_STREAM_START = 0x400,  // read pointer the engine starts from (GPU | location)
    MM_REG_STREAM_WRITE = 0x404,  // write pointer: the engine runs up to it
    MM_REG_FIFO0 = 0x44C,
    MM_REG_FIFO1 = 0x450,
    MM_REG_FIFO2 = 0x454,
    MM_REG_448 = 0x448,
    MM_REG_LOCAL_FLUSH = 0x31C,  // written 0 before a submission from local memory
    MM_REG_FIRST_COUNTER = 0x1068,
    MM_REG_SECOND_COUNTER = 0x106C,
    MM_REG_RING_BASE = 0x10EC,
    MM_REG_RING_START = 0x1094,
    MM_REG_RING_END = 0x1098,
    MM_REG_109C = 0x109C,
};
constexpr MUINT32 kMmEngineBusyBits = 3u << 16;  // register 0x8F0: the engine has work

// Packet headers of the engine's command streams.
enum : MUINT32 {
    MM_PKT_TAG = 0x4545421A,  // {header, counter | location, tag | 1}
    MM_PKT_TAG_SEPARATE = 0x4545401C,
    MM_PKT_JUMP = 0x453E421A,          // {header, counter | location, tag | 1, next buffer | location}
    MM_PKT_DRAIN_TARGET = 0x4545451B,  // {header, counter | location}
    MM_PKT_DRAIN_TAG = 0x4545E3E6,     // {header, 3, tag | 1}
    MM_PKT_DRAIN_TAG2 = 0x45E3E6E6,    // {header, 3, 2, tag | 1}
    MM_PKT_WAIT = 0x45454543,          // {header, tag low word}: "CEEE"
    MM_PKT_CALL = 0x45452D2C,          // {header, start | location, end | bit 1 with length words}
    MM_PKT_CALL_NESTED = 0x04000001,   // {header, start | location, end}
    MM_PKT_CALL_TAIL = 0xE6E6E6E6,     // eight words after a call of a level-1 value of 2
};

class MmEngine : public MmTagEngine, public MObject {
public:
    struct Level {
        MmBuffer* m_poBuffer;
        MUINT32* m_puiBase;
        MUINT32* m_puiWrite;
        MUINT32* m_puiEnd;
        MUINT32 m_uiValue;
    };

    MmEngine(CoreDevice* poDevice, MUINT32 uiOwner, const MmEngineConfig* poConfig);
    // Releases the pool, the ring and the vectors' storage.
    ~MmEngine() override;

    // MmTagEngine: what the tag waits use.
    MUINT64 EmitTag(MUINT32 uiCounter, MUINT32 uiArg) override {
        return uiCounter == 0 ? EmitTag(uiArg) : EmitDrainTag(uiArg);
    }
    void EmitWaitForTag(MUINT64 ullTag) override { EmitWait(ullTag); }
    void KickStream(MUINT32 uiArg) override { Kick(uiArg); }
    MUINT64 GetFlushedTag() override { return m_ullFlushedFirst; }
    MUINT64 GetCompletedTag() override { return CompletedTag(); }
    MUINT64 GetLastEmittedSecond() override { return LastDrainTag(); }

    MBOOL IsEmpty() const { return m_puiWrite == m_puiBase ? MTRUE : MFALSE; }
    MUINT32 CapacityWords() const { return static_cast<MUINT32>(m_puiEnd - m_puiBase); }
    void SetTailReserve(MBOOL bOn);
    void ApplyRelocation();
    static void ResetHeader(MUINT32* puiRecord, MUINT32 uiWords);
    // Pushes or pops levels until `uiLevel` is current, then keeps uiValue
    // with it; 0 when a level could not get a buffer.
    MBOOL SetLevel(MUINT32 uiLevel, MUINT32 uiValue);
    MUINT64 EmitTag(MUINT32 bSeparate);
    MUINT64 EmitDrainTag(MUINT32 uiFlags);
    void EmitWait(MUINT64 ullTag);
    MUINT64 LastDrainTag() const;
    MUINT64 NextDrainTag() const { return LastDrainTag() + 16; }
    MUINT64 CompletedTag() const { return m_ullFlushedSecond; }
    // Submits the current buffer; with bWait the filled buffers are tagged
    // and the write pointer handed to the board. 1 unless a wait it makes
    // (configuration bits 1 and 2) ran out.
    MBOOL Kick(MUINT32 bWait);
    MUINT32 BuffersInUse() const;
    MUINT32 IdleBuffers() const;
    MUINT32 PoolSize() const { return m_oPool.Size(); }
    MBOOL EmitPrologue(MUINT32 uiA, MUINT32 uiB);
    MUINT32* StatusAddress() const;
    // Makes room for uiWords words at the current level and answers where
    // they go; null (nothing written) when no buffer can hold them.
    MUINT32* Reserve(MUINT32 uiWords);
    // Marks uiWords words at the write pointer as written.
    void Commit(MUINT32 uiWords) { m_puiWrite += uiWords; }

    static MBOOL Init(MmEngine* poEngine, MUINT32 uiRequester);
    static void Shutdown(MmEngine* poEngine);
    static void Start(MmEngine* poEngine);
    static void ComputeFifo(MmEngine* poEngine);
    static MBOOL CreatePool(MmEngine* poEngine);
    static MBOOL GrowPool(MmEngine* poEngine, MUINT32 uiBytes);
    static void ReleasePool(MmEngine* poEngine);
    static MBOOL PushLevel(MmEngine* poEngine);
    static MBOOL PopLevel(MmEngine* poEngine);
    static MBOOL Submit(MmEngine* poEngine);
    // Patches one command word by relocation type; type 1 takes a CPU
    // address, the others a GPU address.
    static void Relocate(MUINT32* puiWord, MUINT32 uiType, MUINT64 ullAddress);

    // The GPU address of a CPU address in the current buffer (0 without one).
    MUINT32 CurrentGpu(const MUINT32* puiAt) const;
    MUINT32 UsableBytes(const MmBuffer* poBuffer) const;
    MBOOL IsStarted() const { return m_uiStartCount != 0 ? MTRUE : MFALSE; }

    MUINT32* m_puiWrite = nullptr;
    MUINT32* m_puiBase = nullptr;
    MUINT32* m_puiEnd = nullptr;
    MUINT32 m_uiLevel = 0;
    MUINT32 m_uiLevelValue = 0;
    MUINT32* m_puiHeader = nullptr;         // word before the last tag or wait packet's header
    MmBufferChain* m_poChainRef = nullptr;  // Init points it at m_oChain
    CoreDevice* m_poDevice;
    MUINT32 m_uiPending = 0;
    MINT64 m_iGpuDelta = 0;
    MUINT32 m_uiDebugInfo = 0;
    MUINT32 m_uiFifoWords[3] = {};
    MUINT32 m_uiStateFlags = 0;
    MmEngineConfig m_oConfig;
    MUINT32 m_uiStartCount = 0;
    MUINT32 m_uiOwner;
    MUINT32 m_uiRequester = 0;
    TPtrVector<MmBuffer> m_oPool;
    TPtrVector<MmBuffer> m_oFilled;
    MmBuffer* m_poCurrent = nullptr;
    Level m_aoLevel[3] = {};
    MUINT32 m_bTailReserved = 0;
    MUINT64 m_ullKnownDone = 0;
    MUINT64 m_ullDrainTag = 0;
    MUINT64 m_ullFlushedSecond = 0;
    MUINT64 m_ullLastTag = 0;
    MUINT64 m_ullFlushedFirst = 0;
    MmBufferChain m_oChain;
    MUINT32* m_puiRelocation = nullptr;
    MmCommandRing* m_poRing = nullptr;
    MUINT32 m_uiNextTake = 0;  // round-robin position of the idle-buffer walk

private:
    MmTagRecord* Tags() const;
    void WriteRegister(MUINT32 uiOffset, MUINT32 uiValue) const;
    MUINT32 ReadRegister(MUINT32 uiOffset) const;
    // Takes the next idle pool buffer of at least uiMinBytes usable bytes,
    // round robin, kicking the board after each unsuccessful pass; null
    // after g_uiMmMaxWaitPasses passes or when no buffer is large enough.
    MmBuffer* TakeIdle(MUINT32 uiMinBytes);
    void LoadLevel(const Level& roLevel);
    void SaveLevel(Level* poLevel) const;
    void SetLevelBuffer(Level* poLevel, MmBuffer* poBuffer) const;
    MUINT32* ReserveLevel0(MUINT32 uiWords);
    MUINT32* ReserveNested(MUINT32 uiWords);
    // Reserves a packet of uiWords words, with the length word in front when
    // the current level wants one; answers where the packet's header goes.
    MUINT32* ReservePacket(MUINT32 uiWords);
    void EndPacket(MUINT32* puiPacket, MUINT32 uiWords);
    MBOOL EnsureRoom(MUINT32 uiWords);
    MBOOL WantsLengthWord() const { return m_uiLevel == 1 && m_uiLevelValue != 0 ? MTRUE : MFALSE; }
    void UpdateLocationFlag();
};
