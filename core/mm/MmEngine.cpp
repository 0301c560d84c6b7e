/*
 * Writes the command stream that the board's engine reads, in buffers taken from a pool. Words are
 * reserved at m_puiWrite, filled and then committed; level 0 is the stream itself, while words
 * written at levels 1 and 2 become segments that PopLevel calls from the level below. When a
 * buffer is full, level 0 jumps to a new one, and a nested level closes its segment and goes on in
 * another buffer. Retired buffers are stamped with a tag of the first counter; the second counter
 * serves drains and waits. Init must succeed before anything is written, and Shutdown drains the
 * engine before freeing.
 */
#include "core/mm/MmEngine.h"

#include "core/mm/CoreSession.h"
#include "core/runtime/IOsServices.h"
#include "core/runtime/LogPrintf.h"
#include "core/mm/MmAllocation.h"
#include "core/mm/MmCommandRing.h"
#include "core/runtime/RegSettings.h"

namespace {

// Least number of words kept free at the end of each buffer. 128 words are 512 bytes, the same as
// kTailBytes, so the tail that SetTailReserve lends does not run past the buffer.
constexpr MUINT32 kMinReserveWords = 128;
constexpr MUINT32 kRingBlocks = 1024;
constexpr MUINT32 kTailBytes = 512;
constexpr MUINT32 kJumpWords = 4;
constexpr MUINT32 kPopRoomWords = 12;  // the longest packet leaving a level writes

constexpr MUINT32 kCallTail[9] = {MM_PKT_CALL_TAIL, 0x63000008, 0x2C000000, 0x62000020, 0xAC000002,
                                  0x45E6E6E6,       0x62804020, 0xE04F7FFF, 0xB0000000};

// The location code of a tag counter: its no-kick flag is the memory type
// its word was placed in (0 local, 2 system memory).
inline MUINT32 CounterAddress(const MmTagCounter& c) { return c.m_uiGpuAddress | (c.m_bNoKick & 3); }

inline MUINT32 Low(MUINT64 v) { return static_cast<MUINT32>(v); }

MUINT32 SettingOf(const CoreDevice* d, RegNumberSetting* RegSettings::*pm) {
    if (d == nullptr || d->m_poSettings == nullptr || d->m_poSettings->*pm == nullptr) return 0;
    return (d->m_poSettings->*pm)->Get();
}

// 5000 gives 8192 and 0 gives 1; above 0x80000000 no power fits in 32 bits and the result is 0.
MUINT32 NextPowerOfTwo(MUINT32 v) {
    MUINT32 p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p < v ? 0 : p;
}

// Replaces the low `bits` bits of byte `byte` of *w by v.
inline void SetByteBits(MUINT32* w, MUINT32 byte, MUINT32 bits, MUINT32 v) {
    const MUINT32 mask = ((1u << bits) - 1) << (8 * byte);
    *w = (*w & ~mask) | ((v << (8 * byte)) & mask);
}

}  // namespace

// Builds no buffers; that waits for Init. The counters belong to the device and may already have
// advanced, so the engine's tag marks start from their present values instead of 0.
MmEngine::MmEngine(CoreDevice* poDevice, MUINT32 uiOwner, const MmEngineConfig* poConfig)
    : m_poDevice(poDevice), m_uiOwner(uiOwner) {
    if (poConfig != nullptr) m_oConfig = *poConfig;
    if (m_oConfig.m_uiReserveWords < kMinReserveWords) m_oConfig.m_uiReserveWords = kMinReserveWords;
    if (MmTagRecord* t = Tags()) {
        m_ullDrainTag = m_ullFlushedSecond = t->m_oSecond.m_ullEmitted;
        m_ullLastTag = m_ullFlushedFirst = t->m_oFirst.m_ullEmitted;
    }
    m_uiDebugInfo = SettingOf(poDevice, &RegSettings::m_poBmDebugInfo) & 0xFFFF;
    ComputeFifo(this);
    if (m_oConfig.m_uiFlags & MM_ENGINE_CFG_SYNCHRONOUS) m_uiStateFlags |= MM_ENGINE_SYNCHRONOUS;
    if (m_oConfig.m_uiFlags & MM_ENGINE_CFG_WAIT_IDLE) m_uiStateFlags |= MM_ENGINE_WAIT_IDLE;
}

// Frees the buffers without waiting for the engine to finish with them; that wait is part of
// Shutdown, which has to come first after a successful Init.
MmEngine::~MmEngine() {
    ReleasePool(this);
    delete m_poRing;
    m_poRing = nullptr;
    m_oChain.Reset();
    m_oPool.FreeStorage();
    m_oFilled.FreeStorage();
}

MmTagRecord* MmEngine::Tags() const { return m_poDevice != nullptr ? m_poDevice->m_poTagRecord : nullptr; }

void MmEngine::WriteRegister(MUINT32 uiOffset, MUINT32 uiValue) const {
    if (m_poDevice != nullptr && m_poDevice->m_poOs != nullptr) m_poDevice->m_poOs->WriteRegister32(uiOffset, uiValue);
}

MUINT32 MmEngine::ReadRegister(MUINT32 uiOffset) const {
    // Without an OS interface the answer has every bit set, which Submit's idle wait takes for
    // busy.
    MUINT32 v = 0xFFFFFFFFu;
    if (m_poDevice != nullptr && m_poDevice->m_poOs != nullptr) m_poDevice->m_poOs->ReadRegister32(uiOffset, &v);
    return v;
}

// A 65536-byte buffer with 128 reserve words has 65024 usable bytes. One no larger than the
// reserve counts as 0, and CreatePool refuses it.
MUINT32 MmEngine::UsableBytes(const MmBuffer* b) const {
    const MUINT32 uiReserve = m_oConfig.m_uiReserveWords * 4;
    return b != nullptr && b->m_uiSize > uiReserve ? b->m_uiSize - uiReserve : 0;
}

MUINT32 MmEngine::CurrentGpu(const MUINT32* puiAt) const {
    return m_poCurrent != nullptr && m_poCurrent->Cpu() != nullptr ? m_poCurrent->GpuOf(puiAt) : 0;
}

void MmEngine::UpdateLocationFlag() {
    if (m_poCurrent != nullptr && m_poCurrent->m_uiCurLocation == 0)
        m_uiStateFlags |= MM_ENGINE_NO_LOCATION;
    else
        m_uiStateFlags &= ~MM_ENGINE_NO_LOCATION;
}

// ---- FIFO partition

void MmEngine::ComputeFifo(MmEngine* e) {
    // Bytes 0 to 2 of the FIFO setting are three partition sizes and byte 3 is a separate count;
    // zeros select the defaults.
    const CoreDevice* d = e->m_poDevice;
    MUINT32 a = 0, b = 0, c = 0, dd = 0, r[3] = {0, 0, 0};
    if (d != nullptr && d->m_poSettings != nullptr) {
        if (const RegByteFieldsSetting* s = d->m_poSettings->m_poBmCacheFifoSize) {
            a = s->GetByte(0);
            b = s->GetByte(1);
            c = s->GetByte(2);
            dd = s->GetByte(3);
        }
        if (const RegNibbleFieldsSetting* s = d->m_poSettings->m_poBmRequestSize)
            for (MUINT32 i = 0; i < 3; ++i) r[i] = s->GetNibble(i);
    }
    MUINT32 s1, s2, e1, e2, e3;
    // Partitions lie one after another in 64 positions: sizes 8, 32 and 24 start at 0, 8 and 40
    // and end at 7, 39 and 63. Adding 63 modulo 64 subtracts 1. A zero size or a sum above 64
    // rejects all three.
    if (a + b + c <= 64 && a != 0 && b != 0 && c != 0) {
        s1 = a % 64;
        s2 = (a + b) % 64;
        e1 = (s1 + 63) % 64;
        e2 = (s2 + 63) % 64;
        e3 = (s2 + c + 63) % 64;
    } else {
        a = 8, b = 32, c = 24;
        s1 = 8, s2 = 40, e1 = 7, e2 = 39, e3 = 63;
    }
    const MUINT32 n = dd >= 1 && dd <= 32 ? dd - 1 : 31;
    // A configured request size is used only if it fits its partition. It is stored minus one, so
    // the fallbacks 3, 7 and 7 mean 4, 8 and 8.
    const MUINT32 q0 = r[0] >= 1 && r[0] <= 4 && r[0] <= a ? r[0] - 1 : 3;
    const MUINT32 q1 = r[1] >= 1 && r[1] <= 8 && r[1] <= b ? r[1] - 1 : 7;
    const MUINT32 q2 = r[2] >= 1 && r[2] <= 8 && r[2] <= c ? r[2] - 1 : 7;
    MUINT32* w = e->m_uiFifoWords;
    SetByteBits(&w[0], 0, 6, 0);
    SetByteBits(&w[0], 1, 6, s1);
    SetByteBits(&w[0], 2, 6, s2);
    SetByteBits(&w[0], 3, 5, 0);
    SetByteBits(&w[1], 0, 6, e1);
    SetByteBits(&w[1], 1, 6, e2);
    SetByteBits(&w[1], 2, 6, e3);
    SetByteBits(&w[1], 3, 5, n);
    SetByteBits(&w[2], 0, 6, q0);
    SetByteBits(&w[2], 1, 6, q1);
    SetByteBits(&w[2], 2, 6, q2);
}

// ---- pool

MBOOL MmEngine::CreatePool(MmEngine* e) {
    // An existing pool is kept. A pool that comes out smaller than configured still counts as
    // success; only an empty one fails.
    if (!e->m_oPool.IsEmpty()) return MTRUE;
    MmBufferRequest r = e->m_oConfig.m_oRequest;
    for (MUINT32 i = 0; i < e->m_oConfig.m_uiPoolBuffers; ++i) {
        MmBuffer* b = MmBuffer::Create(e->m_poDevice, e->m_uiOwner, &r);
        if (b == nullptr) break;
        if (b->Cpu() == nullptr || e->UsableBytes(b) == 0 || !e->m_oPool.Append(b)) {
            // The engine writes every buffer through the CPU: one it cannot
            // reach is of no use to it.
            delete b;
            break;
        }
        // The first buffer shows which candidate could really be placed. Unless the candidates are
        // to be kept, the others ask for just that memory type and size.
        if (!(e->m_oConfig.m_uiFlags & MM_ENGINE_CFG_KEEP_CANDIDATES) && i == 0) {
            r.m_uiCount = 1;
            r.m_auiKind[0] =
                b->m_poAllocation != nullptr ? b->m_poAllocation->m_oLayout.m_uiMemoryType : r.m_auiKind[0];
            r.m_auiSize[0] = b->m_uiSize;
        }
    }
    if (e->m_oPool.IsEmpty()) {
        LogPrintf(LOG_LEVEL_ERROR, "MmEngine::CreatePool: no command buffer could be placed\n");
        return MFALSE;
    }
    return MTRUE;
}

// uiBytes includes the reserve. For 2000 words and a reserve of 128 words the caller passes 8512,
// which is rounded up to 16384.
MBOOL MmEngine::GrowPool(MmEngine* e, MUINT32 uiBytes) {
    const MUINT32 uiSize = NextPowerOfTwo(uiBytes);
    if (uiSize == 0) return MFALSE;
    MmBufferRequest r = e->m_oConfig.m_oRequest;
    if (!(e->m_oConfig.m_uiFlags & MM_ENGINE_CFG_KEEP_CANDIDATES) && !e->m_oPool.IsEmpty()) {
        const MmBuffer* f = e->m_oPool.Get(0);
        r.m_uiCount = 1;
        if (f->m_poAllocation != nullptr) r.m_auiKind[0] = f->m_poAllocation->m_oLayout.m_uiMemoryType;
    }
    for (MUINT32 i = 0; i < MmBufferRequest::kMaxCandidates; ++i)
        if (r.m_auiSize[i] < uiSize) r.m_auiSize[i] = uiSize;
    MmBuffer* b = MmBuffer::Create(e->m_poDevice, e->m_uiOwner, &r);
    if (b == nullptr) return MFALSE;
    if (b->Cpu() == nullptr || e->UsableBytes(b) + e->m_oConfig.m_uiReserveWords * 4 < uiBytes ||
        !e->m_oPool.Append(b)) {
        delete b;
        return MFALSE;
    }
    return MTRUE;
}

// Levels, chain and filled list refer to pool buffers, so they are cleared before the buffers are
// deleted. Nothing is waited for here, so the engine must already be done with them.
void MmEngine::ReleasePool(MmEngine* e) {
    for (Level& l : e->m_aoLevel) l = Level{};
    e->m_poCurrent = nullptr;
    e->m_puiBase = e->m_puiWrite = e->m_puiEnd = nullptr;
    e->m_bTailReserved = 0;
    e->m_oChain.Reset();
    e->m_oFilled.Clear();
    for (MUINT32 i = 0; i < e->m_oPool.Size(); ++i) delete e->m_oPool.Get(i);
    e->m_oPool.Clear();
    e->m_uiNextTake = 0;
}

// Answers a buffer with one use added, which the taker gives up through DropUse. A minimum of 0
// accepts any size.
MmBuffer* MmEngine::TakeIdle(MUINT32 uiMinBytes) {
    const MUINT32 n = m_oPool.Size();
    MBOOL bAnyFits = MFALSE;
    // Without this check a request too big for every buffer would use up all wait passes in vain.
    // It also turns an empty pool away before the modulo by n.
    for (MUINT32 i = 0; i < n; ++i)
        if (UsableBytes(m_oPool.Get(i)) >= uiMinBytes) bAnyFits = MTRUE;
    if (!bAnyFits) return nullptr;
    MmTagRecord* t = Tags();
    for (MUINT32 uiPass = 0; uiPass < g_uiMmMaxWaitPasses; ++uiPass) {
        for (MUINT32 k = 0; k < n; ++k) {
            // Starts behind the last buffer taken, so those handed out longest ago are tried
            // first: with n 4 and m_uiNextTake 3 the order is 3, 0, 1, 2.
            const MUINT32 i = (m_uiNextTake + k) % n;
            MmBuffer* b = m_oPool.Get(i);
            if (UsableBytes(b) < uiMinBytes || !b->IsTakeable(MFALSE)) continue;
            m_uiNextTake = (i + 1) % n;
            b->AddUse();
            b->m_uiTimesTaken += 1;
            return b;
        }
        if (t == nullptr || t->m_oFirst.m_bNoKick == 0) WriteRegister(kMmKickRegister, 1);
    }
    LogPrintf(LOG_LEVEL_ERROR, "MmEngine: no command buffer became idle\n");
    return nullptr;
}

// ---- levels

void MmEngine::SetLevelBuffer(Level* l, MmBuffer* b) const {
    // The level's end stops short of the reserve, which leaves room for the jump packet and the
    // lent tail.
    l->m_poBuffer = b;
    MUINT8* pvCpu = b != nullptr ? b->Cpu() : nullptr;
    l->m_puiBase = l->m_puiWrite = reinterpret_cast<MUINT32*>(pvCpu);
    l->m_puiEnd = pvCpu != nullptr ? reinterpret_cast<MUINT32*>(pvCpu + UsableBytes(b)) : nullptr;
}

void MmEngine::LoadLevel(const Level& l) {
    m_poCurrent = l.m_poBuffer;
    m_puiBase = l.m_puiBase;
    m_puiWrite = l.m_puiWrite;
    m_puiEnd = l.m_puiEnd;
    m_uiLevelValue = l.m_uiValue;
    if (m_uiLevel != 0)
        m_uiStateFlags |= MM_ENGINE_NESTED;
    else
        m_uiStateFlags &= ~MM_ENGINE_NESTED;
    if (m_uiLevelValue != 0)
        m_uiStateFlags |= MM_ENGINE_LEVEL_VALUE;
    else
        m_uiStateFlags &= ~MM_ENGINE_LEVEL_VALUE;
}

void MmEngine::SaveLevel(Level* l) const {
    l->m_poBuffer = m_poCurrent;
    l->m_puiBase = m_puiBase;
    l->m_puiWrite = m_puiWrite;
    l->m_puiEnd = m_puiEnd;
    l->m_uiValue = m_uiLevelValue;
}

// A level keeps its buffer between visits, so a push normally continues where the last segment
// ended. Failures come before m_uiLevel changes and leave the current level in place.
MBOOL MmEngine::PushLevel(MmEngine* e) {
    if (e->m_uiLevel >= 2) return MFALSE;
    e->SaveLevel(&e->m_aoLevel[e->m_uiLevel]);
    Level& next = e->m_aoLevel[e->m_uiLevel + 1];
    if (next.m_poBuffer == nullptr || next.m_puiWrite == nullptr) {
        // The level lost its buffer to a submission: give it a fresh one.
        MmBuffer* b = e->TakeIdle(0);
        if (b == nullptr) return MFALSE;
        e->SetLevelBuffer(&next, b);
    }
    // Raised before LoadLevel, which derives the nested flag from it.
    e->m_uiLevel += 1;
    e->LoadLevel(next);
    return MTRUE;
}

// Closes the segment between the level's base and write pointers and writes a call to it into the
// enclosing level. An empty segment gets no call.
MBOOL MmEngine::PopLevel(MmEngine* e) {
    if (e->m_uiLevel == 0) return MFALSE;
    const MUINT32 uiLeft = e->m_uiLevel;
    Level& left = e->m_aoLevel[uiLeft];
    e->SaveLevel(&left);
    MUINT32* puiStart = left.m_puiBase;
    MUINT32* puiEnd = left.m_puiWrite;
    MmBuffer* b = left.m_poBuffer;
    const MUINT32 uiValue = left.m_uiValue;
    left.m_puiBase = left.m_puiWrite;  // the next push continues after the segment
    // The level drops before the call is written, so SetLevel's loop ends even when there is no
    // room for the call.
    e->m_uiLevel -= 1;
    e->LoadLevel(e->m_aoLevel[e->m_uiLevel]);
    if (puiStart == nullptr || b == nullptr || puiStart >= puiEnd) return MTRUE;

    const MUINT32 uiStart = b->GpuOf(puiStart) | b->m_uiCurLocation;
    MUINT32 uiEnd = b->GpuOf(puiEnd);
    if (uiLeft == 1) {
        // A value of 2 appends the nine words of kCallTail, 12 in all, which is what kPopRoomWords
        // allows for.
        const MUINT32 n = uiValue == 2 ? 3 + 9 : 3;
        MUINT32* p = e->Reserve(n);
        if (p == nullptr) return MFALSE;
        if (uiValue != 0) uiEnd |= 2;
        p[0] = MM_PKT_CALL;
        p[1] = uiStart;
        p[2] = uiEnd;
        if (uiValue == 2)
            for (MUINT32 i = 0; i < 9; ++i) p[3 + i] = kCallTail[i];
        e->Commit(n);
    } else {
        MUINT32* p = e->Reserve(3);
        if (p == nullptr) return MFALSE;
        p[0] = MM_PKT_CALL_NESTED;
        p[1] = uiStart;
        p[2] = uiEnd;
        e->Commit(3);
    }
    return MTRUE;
}

MBOOL MmEngine::EnsureRoom(MUINT32 uiWords) { return Reserve(uiWords) != nullptr ? MTRUE : MFALSE; }

MBOOL MmEngine::SetLevel(MUINT32 uiLevel, MUINT32 uiValue) {
    if (uiLevel > 2) return MFALSE;
    // Room for the call is secured before the push, so the later pop finds it in the enclosing
    // buffer and does not have to switch buffers halfway.
    while (m_uiLevel < uiLevel)
        if (!EnsureRoom(kPopRoomWords) || !PushLevel(this)) return MFALSE;
    while (m_uiLevel > uiLevel) PopLevel(this);
    // PopLevel applies the value to a whole segment when it calls it. Going from value 0 to 2 at
    // level 1 therefore closes the first segment with a plain call before new words are written.
    if (m_uiLevel != 0 && m_uiLevelValue != uiValue) {
        // The words written at the old value become one segment.
        PopLevel(this);
        if (!EnsureRoom(kPopRoomWords) || !PushLevel(this)) return MFALSE;
    }
    m_uiLevelValue = uiValue;
    if (uiValue != 0)
        m_uiStateFlags |= MM_ENGINE_LEVEL_VALUE;
    else
        m_uiStateFlags &= ~MM_ENGINE_LEVEL_VALUE;
    return MTRUE;
}

// Lends 512 bytes of the reserve to the current buffer or takes them back. m_bTailReserved keeps a
// repeated call from moving the end twice.
void MmEngine::SetTailReserve(MBOOL bOn) {
    if (m_puiEnd == nullptr) return;
    if (bOn && !m_bTailReserved) {
        m_puiEnd += kTailBytes / 4;
        m_bTailReserved = 1;
    } else if (!bOn && m_bTailReserved) {
        m_puiEnd -= kTailBytes / 4;
        m_bTailReserved = 0;
    }
}

// ---- reservation

MUINT32* MmEngine::Reserve(MUINT32 uiWords) {
    // Only looks for room; the write pointer moves in Commit or EndPacket, so two reservations in
    // a row can answer the same words.
    if (m_puiWrite != nullptr && MUINT64(m_puiEnd - m_puiWrite) >= uiWords) return m_puiWrite;
    return m_uiLevel == 0 ? ReserveLevel0(uiWords) : ReserveNested(uiWords);
}

// Ends the current buffer with a jump to a new one, retires it under the tag that the jump
// carries, and submits at once.
MUINT32* MmEngine::ReserveLevel0(MUINT32 uiWords) {
    MmTagRecord* t = Tags();
    MmBuffer* poOld = m_poCurrent;
    if (t == nullptr || poOld == nullptr || m_puiWrite == nullptr) return nullptr;
    const MUINT64 ullBytes = MUINT64(uiWords) * 4;
    if (ullBytes > 0xFFFFFFFFull) return nullptr;
    // The jump to the next buffer goes into the words kept free at the end.
    const MUINT32* puiTrueEnd = reinterpret_cast<const MUINT32*>(poOld->Cpu() + poOld->m_uiSize);
    if (puiTrueEnd - m_puiWrite < MINT64(kJumpWords)) {
        LogPrintf(LOG_LEVEL_ERROR, "MmEngine::Reserve: no room left for the jump to the next buffer\n");
        return nullptr;
    }
    // Taken before the tag counter or the stream changes, so a failure leaves both as they were.
    MmBuffer* poNew = TakeIdle(static_cast<MUINT32>(ullBytes));
    if (poNew == nullptr) {
        LogPrintf(LOG_LEVEL_ERROR, "MmEngine::Reserve: no command buffer for %u words\n", uiWords);
        return nullptr;
    }
    MmTagCounter& c = t->m_oFirst;
    // Tags advance by 16, which leaves the low four bits free: after 0x40 comes 0x50, and the word
    // written is 0x51.
    c.m_ullEmitted += 16;
    const MUINT64 ullTag = c.m_ullEmitted;
    m_ullLastTag = ullTag;
    m_puiWrite[0] = MM_PKT_JUMP;
    m_puiWrite[1] = CounterAddress(c);
    m_puiWrite[2] = Low(ullTag) | 1;
    m_puiWrite[3] = poNew->m_uiGpuAddress | poNew->m_uiCurLocation;
    m_puiWrite += kJumpWords;
    // Stamped before the use is dropped, so that the buffer is not up for reuse while the engine
    // may still be reading it.
    poOld->StampLastUse(ullTag);
    poOld->DropUse();

    SetLevelBuffer(&m_aoLevel[0], poNew);
    m_aoLevel[0].m_uiValue = m_uiLevelValue;
    LoadLevel(m_aoLevel[0]);
    // The new buffer's end was computed without the lent tail.
    m_bTailReserved = 0;
    UpdateLocationFlag();
    Kick(1);
    // Kick may have put chain words or a tag into the new buffer, so the room is checked again.
    if (m_puiWrite == nullptr || MUINT64(m_puiEnd - m_puiWrite) < uiWords) return nullptr;
    return m_puiWrite;
}

MUINT32* MmEngine::ReserveNested(MUINT32 uiWords) {
    const MUINT64 ullBytes = MUINT64(uiWords) * 4;
    MBOOL bFits = MFALSE;
    for (MUINT32 i = 0; i < m_oPool.Size(); ++i)
        if (UsableBytes(m_oPool.Get(i)) >= ullBytes) bFits = MTRUE;
    // GrowPool works with whole buffer sizes, so the reserve is added here. The cap keeps the cast
    // to 32 bits exact.
    if (!bFits && (ullBytes > 0x7FFFFFFFull ||
                   !GrowPool(this, static_cast<MUINT32>(ullBytes) + m_oConfig.m_uiReserveWords * 4))) {
        LogPrintf(LOG_LEVEL_ERROR, "MmEngine::Reserve: cannot grow the pool to %llu bytes\n",
                  static_cast<unsigned long long>(ullBytes));
        return nullptr;
    }
    const MUINT32 uiBytes = static_cast<MUINT32>(ullBytes);
    // The new buffer is taken first, so that a failure leaves the level as it was.
    MmBuffer* poNew = TakeIdle(uiBytes);
    if (poNew == nullptr) return nullptr;
    MmBuffer* poOld = m_poCurrent;
    m_uiStateFlags |= MM_ENGINE_SWITCHED_NESTED;
    // PopLevel changes both, and they are needed to put the new buffer at the same level with the
    // same value.
    const MUINT32 uiLevel = m_uiLevel;
    const MUINT32 uiValue = m_uiLevelValue;
    PopLevel(this);
    // Filed only once the enclosing level calls its segment: a submission
    // that the pop itself causes must not tag it ahead of that call.
    if (poOld != nullptr && !m_oFilled.Append(poOld)) {
        // No room to file it: stamp it with the next tag, which follows the call.
        if (MmTagRecord* t = Tags()) poOld->StampLastUse(t->m_oFirst.m_ullEmitted + 16);
        poOld->DropUse();
    }
    SetLevelBuffer(&m_aoLevel[uiLevel], poNew);
    m_aoLevel[uiLevel].m_uiValue = uiValue;
    if (!EnsureRoom(kPopRoomWords) || !PushLevel(this)) return nullptr;
    if (m_puiWrite == nullptr || MUINT64(m_puiEnd - m_puiWrite) < uiWords) return nullptr;
    return m_puiWrite;
}

// A length word, where wanted, precedes the packet and holds its word count minus one: 2 for a
// 3-word packet. The answer points behind it, and EndPacket must get that same pointer.
MUINT32* MmEngine::ReservePacket(MUINT32 uiWords) {
    const MBOOL bLength = WantsLengthWord();
    MUINT32* p = Reserve(uiWords + (bLength ? 1 : 0));
    if (p == nullptr) return nullptr;
    if (bLength) {
        p[0] = uiWords - 1;
        m_puiHeader = p;
        return p + 1;
    }
    m_puiHeader = p - 1;
    return p;
}

void MmEngine::EndPacket(MUINT32* puiPacket, MUINT32 uiWords) { m_puiWrite = puiPacket + uiWords; }

// ---- tags and waits

MUINT64 MmEngine::EmitTag(MUINT32 bSeparate) {
    MmTagRecord* t = Tags();
    if (t == nullptr) return 0;
    MUINT32* p = ReservePacket(3);
    if (p == nullptr) {
        LogPrintf(LOG_LEVEL_ERROR, "MmEngine::EmitTag: no room for the tag\n");
        return t->m_oFirst.m_ullEmitted;
    }
    MmTagCounter& c = t->m_oFirst;
    // Advanced only after the reservation, because switching buffers there can itself emit a tag,
    // and tags must rise in stream order.
    c.m_ullEmitted += 16;
    p[0] = bSeparate ? MM_PKT_TAG_SEPARATE : MM_PKT_TAG;
    p[1] = CounterAddress(c);
    p[2] = Low(c.m_ullEmitted) | 1;
    EndPacket(p, 3);
    m_ullLastTag = c.m_ullEmitted;
    return c.m_ullEmitted;
}

MUINT64 MmEngine::EmitDrainTag(MUINT32 uiFlags) {
    MmTagRecord* t = Tags();
    if (t == nullptr) return 0;
    MmTagCounter& c = t->m_oSecond;
    // Both packets in one reservation, so the pair never straddles buffers.
    if (Reserve(2 + 4 + 2) == nullptr) {
        LogPrintf(LOG_LEVEL_ERROR, "MmEngine::EmitDrainTag: no room for the tag\n");
        return c.m_ullEmitted;
    }
    // The eight words reserved cover the target packet, the longer tag packet and a length word
    // for each, so neither ReservePacket has to switch buffers.
    MUINT32* p = ReservePacket(2);
    p[0] = MM_PKT_DRAIN_TARGET;
    p[1] = CounterAddress(c);
    EndPacket(p, 2);
    c.m_ullEmitted += 16;
    const MUINT64 ullTag = c.m_ullEmitted;
    if (uiFlags & 1) {
        p = ReservePacket(4);
        p[0] = MM_PKT_DRAIN_TAG2;
        p[1] = 3;
        p[2] = 2;
        p[3] = Low(ullTag) | 1;
        EndPacket(p, 4);
    } else {
        p = ReservePacket(3);
        p[0] = MM_PKT_DRAIN_TAG;
        p[1] = 3;
        p[2] = Low(ullTag) | 1;
        EndPacket(p, 3);
    }
    m_ullDrainTag = ullTag;
    return ullTag;
}

// Makes the engine hold at the second counter; the CPU does not wait here. All ones stands for
// everything so far: a new drain tag is emitted and waited for.
void MmEngine::EmitWait(MUINT64 ullTag) {
    MmTagRecord* t = Tags();
    if (t == nullptr || t->m_oSecond.m_puiCounter == nullptr) return;
    if (ullTag != ~0ull && ullTag <= m_ullKnownDone) return;
    if (ullTag == ~0ull) ullTag = EmitDrainTag(0);
    if (!IsTagPending(&t->m_oSecond, m_poDevice, ullTag)) {
        m_ullKnownDone = ullTag;
        return;
    }
    MUINT32* p = ReservePacket(2);
    if (p == nullptr) {
        LogPrintf(LOG_LEVEL_ERROR, "MmEngine::EmitWait: no room for the wait\n");
        return;
    }
    p[0] = MM_PKT_WAIT;
    p[1] = Low(ullTag);
    EndPacket(p, 2);
    // The tag may not be reached yet, but whatever follows in the stream runs behind this wait.
    // After a wait for 0x60, one for 0x40 returns without a packet.
    m_ullKnownDone = ullTag;
}

MUINT64 MmEngine::LastDrainTag() const {
    const MmTagRecord* t = Tags();
    return t != nullptr ? t->m_oSecond.m_ullEmitted : 0;
}

// ---- submission

MBOOL MmEngine::Submit(MmEngine* e) {
    MmTagRecord* t = e->Tags();
    // An engine that was never started has no stream to hand over.
    if (t == nullptr || e->m_poCurrent == nullptr || e->m_poCurrent->Cpu() == nullptr) return MFALSE;
    MUINT64 ullSyncTag = 0;
    // The drain and its wait go in before the write position is sampled; otherwise the CPU wait at
    // the end would be for a tag that was not handed over.
    if (e->m_uiStateFlags & MM_ENGINE_SYNCHRONOUS) {
        ullSyncTag = e->EmitDrainTag(0);
        e->EmitWait(ullSyncTag);
    }
    const MUINT32 uiGpu = e->CurrentGpu(e->m_puiWrite);
    t->m_uiStreamWritePtrGpu = uiGpu;
    e->m_uiPending += 1;
    // With a compare value of 3 every third submission writes the register; with 0 each one does.
    // The others just leave their position in the tag record.
    if (e->m_uiPending >= t->m_uiSubmitCompare) {
        if (e->m_poCurrent != nullptr && e->m_poCurrent->m_uiCurLocation == 0) e->WriteRegister(MM_REG_LOCAL_FLUSH, 0);
        e->WriteRegister(MM_REG_STREAM_WRITE, uiGpu);
        e->m_uiPending = 0;
    }
    if (t->m_uiSubmitCompare != 0)
        e->m_uiStateFlags |= MM_ENGINE_COMPARE_SET;
    else
        e->m_uiStateFlags &= ~MM_ENGINE_COMPARE_SET;

    MBOOL bOk = MTRUE;
    if (e->m_uiStateFlags & MM_ENGINE_WAIT_IDLE) {
        // One pass budget serves both waits: passes spent until the compare value turns 0 are
        // missing from the busy wait. Running out makes the result false, though the stream was
        // already handed over.
        MUINT32 uiPass = 0;
        while (t->m_uiSubmitCompare != 0 && uiPass < g_uiMmMaxWaitPasses) ++uiPass;
        while ((e->ReadRegister(kMmPresenceRegister) & kMmEngineBusyBits) != 0 && uiPass < g_uiMmMaxWaitPasses)
            ++uiPass;
        if (uiPass >= g_uiMmMaxWaitPasses) {
            LogPrintf(LOG_LEVEL_ERROR, "MmEngine::Submit: the engine did not become idle\n");
            bOk = MFALSE;
        }
    }
    if (e->m_uiStateFlags & MM_ENGINE_SYNCHRONOUS) {
        if (!WaitSecond(t, e->m_poDevice, ullSyncTag, MFALSE)) bOk = MFALSE;
    }
    e->m_ullFlushedSecond = t->m_oSecond.m_ullEmitted;
    e->m_ullFlushedFirst = t->m_oFirst.m_ullEmitted;
    return bOk;
}

// Retires the filled buffers under one tag, and submits only when bWait is set. The caller's level
// and value are put back at the end.
MBOOL MmEngine::Kick(MUINT32 bWait) {
    const MUINT32 uiLevel = m_uiLevel;
    const MUINT32 uiValue = m_uiLevelValue;
    // Going to level 0 writes the calls for all open segments, so the tag below comes after the
    // calls into the filled buffers.
    SetLevel(0, 0);
    MBOOL bOk = MTRUE;
    if (!m_oFilled.IsEmpty() || m_oChain.HasFilled()) {
        // Lets the closing words use the tail instead of forcing a buffer switch, which would call
        // Kick again from inside itself.
        if (bWait) SetTailReserve(MTRUE);
        if (m_puiWrite != nullptr && (m_puiEnd - m_puiWrite) < 4) Reserve(4);
        m_oChain.Flush();
        const MUINT64 ullTag = EmitTag(0);
        for (MUINT32 i = 0; i < m_oFilled.Size(); ++i) {
            MmBuffer* b = m_oFilled.Get(i);
            b->StampLastUse(ullTag);
            b->DropUse();
            // A level still holding a retired buffer must let go of it; the next push then takes a
            // fresh one. The value survives.
            for (Level& l : m_aoLevel)
                if (l.m_poBuffer == b) l = Level{nullptr, nullptr, nullptr, nullptr, l.m_uiValue};
        }
        m_oFilled.Clear();
        m_uiStateFlags &= ~MM_ENGINE_SWITCHED_NESTED;
    }
    if (bWait) {
        bOk = Submit(this);
        SetTailReserve(MFALSE);
    }
    SetLevel(uiLevel, uiValue);
    return bOk;
}

// ---- start and stop

void MmEngine::Start(MmEngine* e) {
    e->SetLevel(0, 0);
    MmTagRecord* t = e->Tags();
    const MUINT32 uiGpu = e->CurrentGpu(e->m_puiWrite);
    const MUINT32 uiLocation = e->m_poCurrent != nullptr ? e->m_poCurrent->m_uiCurLocation : 0;
    if (t != nullptr) t->m_uiStreamWritePtrGpu = uiGpu;
    // Uses the write position, not the buffer's start, so a repeated Init goes on where the stream
    // stands.
    e->WriteRegister(MM_REG_STREAM_START, (uiGpu & ~3u) | (uiLocation & 3));
    e->WriteRegister(MM_REG_109C, 0x80000);
    e->WriteRegister(MM_REG_448, 0);
    if (t != nullptr) {
        e->WriteRegister(MM_REG_FIRST_COUNTER, CounterAddress(t->m_oFirst));
        e->WriteRegister(MM_REG_SECOND_COUNTER, CounterAddress(t->m_oSecond));
    }
    MUINT32 uiBase = 0, uiStart = 0, uiEnd = 0;
    if (e->m_poRing != nullptr && e->m_poRing->m_poBuffer != nullptr) {
        const MUINT32 g = e->m_poRing->GpuAddress();
        // The ring leaves 512 bytes free at the front, rounded down to 32: an address of 0x10010
        // starts at 0x10200. Without a ring all three registers get 0.
        uiStart = (g + 512) & ~31u;
        uiBase = uiStart | e->m_poRing->Location();
        uiEnd = ((g + e->m_poRing->m_uiBlocks * kMmRingBlockBytes - 1024) & ~31u) + 6;
    }
    e->WriteRegister(MM_REG_RING_BASE, uiBase);
    e->WriteRegister(MM_REG_RING_START, uiStart);
    e->WriteRegister(MM_REG_RING_END, uiEnd);
    e->WriteRegister(MM_REG_FIFO0, e->m_uiFifoWords[0]);
    e->WriteRegister(MM_REG_FIFO1, e->m_uiFifoWords[1]);
    e->WriteRegister(MM_REG_FIFO2, e->m_uiFifoWords[2]);
}

// Starts are counted. The first builds pool, levels, ring and chain; later ones just program the
// registers again, and uiRequester is kept from the first.
MBOOL MmEngine::Init(MmEngine* e, MUINT32 uiRequester) {
    MmTagRecord* t = e->Tags();
    if (t == nullptr || t->m_oFirst.m_puiCounter == nullptr || t->m_oSecond.m_puiCounter == nullptr) {
        LogPrintf(LOG_LEVEL_ERROR, "MmEngine::Init: the tag counters are not placed\n");
        return MFALSE;
    }
    if (e->m_uiStartCount == 0) {
        e->m_poChainRef = &e->m_oChain;
        for (Level& l : e->m_aoLevel) l = Level{};
        if (!CreatePool(e)) return MFALSE;
        // Each level holds a buffer from the start, so the pool must offer one takeable buffer per
        // level.
        for (Level& l : e->m_aoLevel) {
            MmBuffer* b = e->TakeIdle(0);
            if (b == nullptr) {
                ReleasePool(e);
                return MFALSE;
            }
            e->SetLevelBuffer(&l, b);
        }
        e->m_uiLevel = 0;
        e->LoadLevel(e->m_aoLevel[0]);
        e->m_poRing = MNew<MmCommandRing>(e->m_poDevice, 1u);
        if (e->m_poRing == nullptr || !e->m_poRing->Resize(kRingBlocks) || !e->m_oChain.Init(&e->m_oPool, t)) {
            LogPrintf(LOG_LEVEL_ERROR, "MmEngine::Init: the command ring could not be built\n");
            // What was built so far is undone and the start count stays 0, so Init can be tried
            // again.
            delete e->m_poRing;
            e->m_poRing = nullptr;
            ReleasePool(e);
            return MFALSE;
        }
        e->m_uiRequester = uiRequester;
    }
    e->m_uiStartCount += 1;
    ComputeFifo(e);
    Start(e);
    e->UpdateLocationFlag();
    e->m_iGpuDelta = e->m_poCurrent != nullptr && e->m_poCurrent->Cpu() != nullptr ? e->m_poCurrent->m_iGpuMinusCpu : 0;
    return MTRUE;
}

void MmEngine::Shutdown(MmEngine* e) {
    if (e->m_uiStartCount == 1) {
        MmTagRecord* t = e->Tags();
        // Three steps come before anything is freed: the drain tag goes into the stream, Kick
        // submits it, and WaitSecond holds the CPU for it.
        const MUINT64 ullTag = e->EmitDrainTag(0);
        e->EmitWait(ullTag);
        e->Kick(1);
        if (t != nullptr) WaitSecond(t, e->m_poDevice, ullTag, MFALSE);
        delete e->m_poRing;
        e->m_poRing = nullptr;
        ReleasePool(e);
        e->m_oFilled.Clear();
    }
    if (e->m_uiStartCount != 0) e->m_uiStartCount -= 1;
}

// ---- the rest of the stream operations

MUINT32 MmEngine::BuffersInUse() const {
    MUINT32 n = 0;
    for (MUINT32 i = 0; i < m_oPool.Size(); ++i)
        if (m_oPool.Get(i)->m_uiInUse != 0) ++n;
    return n;
}

MUINT32 MmEngine::IdleBuffers() const {
    MUINT32 n = 0;
    for (MUINT32 i = 0; i < m_oPool.Size(); ++i) {
        MmBuffer* b = m_oPool.Get(i);
        // A buffer given up but still pending in the engine is in neither count, so BuffersInUse
        // and IdleBuffers need not add up to the pool size.
        if (b->m_uiInUse == 0 && (b->m_poAllocation == nullptr || b->m_poAllocation->IsIdle())) ++n;
    }
    return n;
}

MBOOL MmEngine::EmitPrologue(MUINT32 uiA, MUINT32 uiB) {
    (void)uiA;
    (void)uiB;
    // The four packets take 2 + 4 + 10 + 3 words and up to four length words, 23 in all, so
    // ReservePacket below finds its room.
    if (Reserve(36) == nullptr) return MFALSE;
    // The register-block words stay 0: this engine has no register-block
    // operation to fill them.
    static constexpr MUINT32 kP1[2] = {0x45454524, 0};
    static constexpr MUINT32 kP2[4] = {0x453CE6E6, 0x6DC00000, 0x42000000, 161};
    static constexpr MUINT32 kP3[10] = {0x44444444, 0x30081898, 0x30081898, 0x30081898, 0x30081898,
                                        0x44444444, 0x30081898, 0x30081898, 0x30081898, 0x30081898};
    static constexpr MUINT32 kP4[3] = {0x45452F2E, 0, 0};
    const struct {
        const MUINT32* w;
        MUINT32 n;
    } aPackets[] = {{kP1, 2}, {kP2, 4}, {kP3, 10}, {kP4, 3}};
    for (const auto& pk : aPackets) {
        MUINT32* p = ReservePacket(pk.n);
        for (MUINT32 i = 0; i < pk.n; ++i) p[i] = pk.w[i];
        EndPacket(p, pk.n);
    }
    return MTRUE;
}

// The device word that follows the mapped board memory's address.
MUINT32* MmEngine::StatusAddress() const { return m_poDevice != nullptr ? &m_poDevice->m_uiBoardFlags : nullptr; }

void MmEngine::ResetHeader(MUINT32* puiRecord, MUINT32 uiWords) {
    if (puiRecord == nullptr || uiWords == 0) return;
    // The top three bits of the first word survive: 0x6DC00010 becomes 0x60000000.
    puiRecord[0] &= 0xE0000000u;
    for (MUINT32 i = 1; i < uiWords; ++i) puiRecord[i] = 0;
}

void MmEngine::ApplyRelocation() {
    // Patches the remembered word with the distance to the current write position, then forgets it
    // so that it is patched just once.
    if (m_puiRelocation == nullptr) return;
    Relocate(m_puiRelocation, 1, reinterpret_cast<MUINT64>(m_puiWrite));
    m_puiRelocation = nullptr;
}

void MmEngine::Relocate(MUINT32* puiWord, MUINT32 uiType, MUINT64 ullAddress) {
    if (puiWord == nullptr) return;
    const MUINT32 w = *puiWord;
    const MUINT32 a = static_cast<MUINT32>(ullAddress);
    switch (uiType) {
    case 0: return;
    case 1: {
        // Counted in words from the patched word itself: a target 0x40 bytes further on gives 16.
        // Only the low 20 bits are replaced.
        const MUINT32 uiDistance = static_cast<MUINT32>((ullAddress - reinterpret_cast<MUINT64>(puiWord)) / 4);
        *puiWord = (w & ~0xFFFFFu) | (uiDistance & 0xFFFFFu);
        return;
    }
    case 15:
    case 16:
    case 17:
    case 18: *puiWord = (w & 3) | 4 | (a & ~127u); return;
    // Keeps the 4 KiB page of the address and the word's two low bits; bit 2 is set only for
    // address 0.
    case 19:
    case 21:
    case 25: *puiWord = (w & 3) | (a & ~0xFFFu) | (a == 0 ? 4u : 0u); return;
    // The offset inside the 4 KiB page in units of 8 bytes: 0x12345 gives 0x345 >> 3, which is
    // 0x68.
    case 20:
    case 22: *puiWord = (a & 0xFFF) >> 3; return;
    case 23:
    case 24:
    case 26: *puiWord = a | (w & 3); return;
    case 46: *puiWord = a & ~3u; return;
    case 47: *puiWord = a + 1; return;
    default: *puiWord = a; return;  // 45 and every other type: the address itself
    }
}
