// The GL device's buffer of tagged command packets for the operating
// system's command-stream submission: headers {tag, element count} followed
// by their elements; a header with the tag of the last one only grows its
// count. A reset buffer holds {0xFFFF, 1} at its start with the write
// pointer still there, so that the next header overwrites it. Every
// operation that moves the write pointer takes one process-wide recursive
// lock. This platform has no command-stream submission: a submission ends
// in the link's failing stub, and no path of the driver fills the buffer.
#pragma once

#include "core/runtime/MTypes.h"

class GLContext;

class IcdCommandBuffer {
public:
    static constexpr MUINT32 kResetTag = 0xFFFF;
    static constexpr MUINT32 kHeaderBytes = 8;

    void Init();
    // Storage of uiBytes (at least one header); 0 when there is storage already or none can be had.
    MUINT32 Alloc(MUINT32 uiBytes);
    void Reset();
    // Room for count elements of a size plus extra bytes under a tag: the
    // address to write them at (committed by Commit); null when the request
    // can never fit.
    void* Reserve(MUINT32 uiTag, MUINT32 uiSize, MUINT32 uiCount, MUINT32 uiExtra);
    void* ReserveElements(MUINT32 uiTag, MUINT32 uiSize, MUINT32 uiCount) { return Reserve(uiTag, uiSize, uiCount, 0); }
    void Commit();
    void ClosePacket(MUINT32 uiBytes);
    // Closes the open packet with uiClose bytes and opens one of uiSize under the tag.
    void* OpenPacket(MUINT32 uiClose, MUINT32 uiTag, MUINT32 uiSize);
    // Hands the used bytes to the link's command-stream submission; 0 when empty.
    MUINT32 Submit();
    MUINT32 Flush();
    void Free();
    void Teardown();

    void SetOwner(GLContext* poOwner) { m_poOwner = poOwner; }
    MUINT8 IsEmpty() const { return m_ucEmpty; }
    MUINT8 IsPacketOpen() const { return m_ucPacketOpen; }
    MUINT32 UsedBytes() const { return static_cast<MUINT32>(m_pucWrite - m_pucStart); }
    const MUINT32* LastHeader() const { return reinterpret_cast<const MUINT32*>(m_pucHeader); }
    const MUINT8* Start() const { return m_pucStart; }

private:
    // Room for uiBytes more at the write pointer, flushing when it runs out.
    bool MakeRoom(MUINT64 uiBytes);
    // The last header grown by uiCount when it has the tag, else a new one.
    void Head(MUINT32 uiTag, MUINT32 uiCount);

    MUINT32 m_uiUnused = 0;
    GLContext* m_poOwner = nullptr;
    MUINT8 m_ucEmpty = 1;
    MUINT32 m_uiCapacity = 0;
    MUINT8* m_pucStart = nullptr;
    MUINT8* m_pucWrite = nullptr;
    MUINT8* m_pucHeader = nullptr;
    MUINT32 m_uiPending = 0;
    MUINT8 m_ucPacketOpen = 0;
    MUINT8 m_ucSubmitFlag = 0;
    MUINT32 m_uiLastWord = 0;
};
