// Host-descriptor groups: several host-aperture descriptors mapped into one
// common range of the CPU window, each member at its own offset, so that a
// client reaches all of them through one mapping. The aperture mapper maps
// and unmaps the group; these are the operations on the group record.
#pragma once

#include "core/runtime/MTypes.h"

class MmBlock;
class MmHostDesc;
class MmSurfaceMapper;

class MmHostDescGroup {
public:
    static constexpr MUINT32 kMaxMembers = 20;

    struct Member {
        MmHostDesc* m_poDesc;
        MUINT32 m_uiOffset;  // of the member within the common range
    };

    void Init(MmSurfaceMapper* poMapper, MUINT32 uiTotalSize, MUINT32 bEvictable);
    // Adds a member at an offset; false (nothing changed) past 20 members.
    MBOOL Add(MmHostDesc* poDesc, MUINT32 uiOffset);
    // Maps the group when needed and pins every member that is mapped; the
    // common range's window address and CPU address go to the outputs.
    MBOOL Lock(MUINT32* puiAddress, MUINT8** ppucCpu);
    void Unlock();
    // Releases the mapping and detaches every member; the record stays usable.
    void Dissolve();

    MmSurfaceMapper* m_poMapper = nullptr;
    MUINT32 m_uiTotalSize = 0;
    MUINT32 m_bEvictable = 0;
    MmBlock* m_poBlock = nullptr;  // the common window range while mapped
    MUINT32 m_uiCount = 0;
    Member m_aoMember[kMaxMembers] = {};
};
