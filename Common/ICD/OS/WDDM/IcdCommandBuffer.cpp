/*
 * Collects tagged packets in one block and sends them to the driver link as a single stream. A
 * writer calls Reserve, fills the space and calls Commit, or calls OpenPacket and gives the byte
 * count to the next OpenPacket or ClosePacket. MakeRoom flushes when the block is too full for a
 * request. The lock is recursive because these methods call one another while holding it; it is
 * not held between Reserve and Commit.
 */
#include "Common/ICD/OS/WDDM/IcdCommandBuffer.h"

#include <string.h>

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/Win32Calls.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

// The command-buffer lock: one for the process, recursive.
CRITICAL_SECTION* BufferLock() {
    static StaticCriticalSection s_oLock;
    return &s_oLock.section;
}

void WriteHeader(MUINT8* pucAt, MUINT32 uiTag, MUINT32 uiCount) {
    const MUINT32 header[2] = {uiTag, uiCount};
    memcpy(pucAt, header, sizeof header);
}

}  // namespace

// Drops the pointers without freeing, so it is for a buffer that holds no block.
void IcdCommandBuffer::Init() {
    m_ucSubmitFlag = 0;
    m_uiLastWord = 0;
    m_pucStart = m_pucWrite = m_pucHeader = nullptr;
    m_ucEmpty = 1;
    m_ucPacketOpen = 0;
}

MUINT32 IcdCommandBuffer::Alloc(MUINT32 uiBytes) {
    CriticalSectionGuard oGuard(BufferLock());
    // A block already held is not replaced, and a new one must fit the header that Reset writes at
    // once.
    if (m_pucStart != nullptr || uiBytes < kHeaderBytes) return 0;
    m_pucStart = static_cast<MUINT8*>(g_poAllocator->Alloc(uiBytes));
    if (m_pucStart == nullptr) return 0;
    m_uiCapacity = uiBytes;
    Reset();
    return 1;
}

void IcdCommandBuffer::Reset() {
    CriticalSectionGuard oGuard(BufferLock());
    m_pucWrite = m_pucHeader = m_pucStart;
    // The write position stays in front of this header, so the first packet overwrites it.
    if (m_pucStart != nullptr) WriteHeader(m_pucStart, kResetTag, 1);
    m_ucEmpty = 1;
}

bool IcdCommandBuffer::MakeRoom(MUINT64 uiBytes) {
    if (m_pucStart == nullptr || uiBytes > m_uiCapacity) return false;
    // The comparison is strict: with capacity 100 and 60 bytes used, a request for 40 flushes
    // first.
    if (MUINT64(m_pucWrite - m_pucStart) + uiBytes < m_uiCapacity) return true;
    Flush();
    // Without a submission the buffer cannot empty: the request is refused,
    // never written past the end.
    return MUINT64(m_pucWrite - m_pucStart) + uiBytes < m_uiCapacity;
}

void IcdCommandBuffer::Head(MUINT32 uiTag, MUINT32 uiCount) {
    MUINT32 header[2];
    memcpy(header, m_pucHeader, sizeof header);
    // Packets of the same tag merge: counts 2 and 3 leave one header with count 5 and the data
    // back to back. Equal positions mean that no packet has been started since the reset.
    if (m_pucHeader != m_pucWrite && header[0] == uiTag) {
        WriteHeader(m_pucHeader, uiTag, header[1] + uiCount);
        return;
    }
    WriteHeader(m_pucWrite, uiTag, uiCount);
    m_pucHeader = m_pucWrite;
    m_pucWrite += kHeaderBytes;
}

void* IcdCommandBuffer::Reserve(MUINT32 uiTag, MUINT32 uiSize, MUINT32 uiCount, MUINT32 uiExtra) {
    CriticalSectionGuard oGuard(BufferLock());
    if (m_ucPacketOpen) ClosePacket(0);
    // Worked out in 64 bits so that a large count cannot wrap to a small size; once MakeRoom
    // accepts it, it fits 32 bits.
    const MUINT64 bytes = MUINT64(uiCount) * uiSize + uiExtra;
    if (!MakeRoom(kHeaderBytes + bytes)) return nullptr;
    Head(uiTag, uiCount);
    m_uiPending = static_cast<MUINT32>(bytes);
    return m_pucWrite;
}

void IcdCommandBuffer::Commit() {
    CriticalSectionGuard oGuard(BufferLock());
    m_pucWrite += m_uiPending;
    m_uiPending = 0;
    m_ucEmpty = 0;
}

void IcdCommandBuffer::ClosePacket(MUINT32 uiBytes) {
    CriticalSectionGuard oGuard(BufferLock());
    m_ucPacketOpen = 0;
    // A count that would pass the end of the block is not added, so the write position stays
    // inside.
    if (m_pucStart != nullptr && MUINT64(m_pucWrite - m_pucStart) + uiBytes <= m_uiCapacity) m_pucWrite += uiBytes;
}

void* IcdCommandBuffer::OpenPacket(MUINT32 uiClose, MUINT32 uiTag, MUINT32 uiSize) {
    CriticalSectionGuard oGuard(BufferLock());
    // The previous packet is closed first, so a flush in MakeRoom sends it with its full length.
    ClosePacket(uiClose);
    if (!MakeRoom(MUINT64(kHeaderBytes) + uiSize)) return nullptr;
    Head(uiTag, 1);
    m_ucPacketOpen = 1;
    m_ucEmpty = 0;
    return m_pucWrite;
}

MUINT32 IcdCommandBuffer::Submit() {
    CriticalSectionGuard oGuard(BufferLock());
    if (m_ucEmpty) return 0;
    if (m_ucPacketOpen) ClosePacket(0);
    const MUINT32 status = WGLICDLink::Instance().SendCommandStream(m_pucStart, UsedBytes(), m_poOwner, m_ucSubmitFlag);
    // Runs whatever the status, so the block can be filled again after a failed submission too.
    Reset();
    return status;
}

MUINT32 IcdCommandBuffer::Flush() {
    CriticalSectionGuard oGuard(BufferLock());
    MUINT32 status;
    MUINT8 retry;
    do {
        status = Submit();
        if (status == 0) {
            m_ucSubmitFlag = 1;
            return 0;
        }
        retry = 0;
        status = WGLICDLink::Instance().SendCommandStreamErrorRecovery(m_poOwner, status, &retry);
        // The flag is cleared before any retry, so the next Submit already sends 0; a success sets
        // it to 1 again.
        if (status == 87) m_ucSubmitFlag = 0;
    } while (retry);
    return status;
}

void IcdCommandBuffer::Free() {
    CriticalSectionGuard oGuard(BufferLock());
    if (m_pucStart == nullptr) return;
    // Pending packets are sent before their memory goes; the status is not passed on.
    if (!m_ucEmpty) Flush();
    g_poAllocator->Free(m_pucStart);
    m_pucStart = m_pucWrite = m_pucHeader = nullptr;
    m_uiCapacity = 0;
}

void IcdCommandBuffer::Teardown() {
    Free();
    m_pucStart = m_pucWrite = m_pucHeader = nullptr;
    m_ucEmpty = 1;
}
