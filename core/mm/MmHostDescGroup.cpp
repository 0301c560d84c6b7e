/*
 * Keeps the member table of a descriptor group and drives its mapping through the surface mapper.
 * Add ties a descriptor to the group and gives it its offset, Lock maps what is missing and counts
 * one user on the mapped members, and Unlock takes that user off again. Dissolve hands the mapping
 * back and unties the members.
 */
#include "core/mm/MmHostDescGroup.h"

#include "core/mm/MmHostDesc.h"
#include "core/mm/MmRegion.h"
#include "core/mm/MmSurfaceMapper.h"

void MmHostDescGroup::Init(MmSurfaceMapper* poMapper, MUINT32 uiTotalSize, MUINT32 bEvictable) {
    m_poMapper = poMapper;
    m_uiTotalSize = uiTotalSize;
    m_bEvictable = bEvictable;
    m_poBlock = nullptr;
    m_uiCount = 0;
}

MBOOL MmHostDescGroup::Add(MmHostDesc* poDesc, MUINT32 uiOffset) {
    if (m_uiCount >= kMaxMembers) return MFALSE;
    m_aoMember[m_uiCount] = {poDesc, uiOffset};
    poDesc->m_poGroup = this;
    poDesc->m_uiBlockOffset = uiOffset;
    ++m_uiCount;
    return MTRUE;
}

MBOOL MmHostDescGroup::Lock(MUINT32* puiAddress, MUINT8** ppucCpu) {
    // A failure here returns before any member's use count has moved.
    if (m_poBlock == nullptr && (m_poMapper == nullptr || !m_poMapper->AllocateGroup(this))) return MFALSE;
    for (MUINT32 i = 0; i < m_uiCount; ++i) {
        MmHostDesc* poDesc = m_aoMember[i].m_poDesc;
        if (poDesc->m_poBlock == nullptr) {
            MmSurfaceMapper* poMapper = static_cast<MmSurfaceMapper*>(poDesc->m_poMapper);
            if (poMapper == nullptr || !poMapper->AllocateAperture(poDesc, MTRUE)) continue;
        }
        ++poDesc->m_uiUseCount;
        poDesc->m_bIdle = 0;
    }
    if (puiAddress != nullptr) *puiAddress = m_poBlock->m_uiAddress;
    if (ppucCpu != nullptr) *ppucCpu = m_poBlock->m_pvCpu;
    return MTRUE;
}

void MmHostDescGroup::Unlock() {
    for (MUINT32 i = 0; i < m_uiCount; ++i) {
        MmHostDesc* poDesc = m_aoMember[i].m_poDesc;
        // A member without users is passed over, so the unsigned count cannot wrap below zero.
        if (poDesc->m_uiUseCount == 0) continue;
        if (--poDesc->m_uiUseCount == 0) poDesc->m_bIdle = 1;
        // Members outside the emergency buffer stay mapped when idle. For one inside it, a count
        // going from 2 to 1 syncs the buffer, and from 1 to 0 releases it.
        if (poDesc->m_iDescIndex != MM_HOSTDESC_EMERGENCY) continue;
        MmSurfaceMapper* poMapper = static_cast<MmSurfaceMapper*>(poDesc->m_poMapper);
        if (poMapper == nullptr) continue;
        if (poDesc->m_bIdle)
            poMapper->ReleaseAperture(poDesc);
        else
            MmEmergencyPool::Sync(poMapper->m_poEmergency, poDesc);
    }
}

void MmHostDescGroup::Dissolve() {
    if (m_poBlock != nullptr && m_uiCount != 0) {
        MmHostDesc* poFirst = m_aoMember[0].m_poDesc;
        MmSurfaceMapper* poMapper =
            poFirst->m_poMapper != nullptr ? static_cast<MmSurfaceMapper*>(poFirst->m_poMapper) : m_poMapper;
        // Must come before the loop below, while the descriptor's m_poGroup still leads to this
        // group.
        poMapper->ReleaseAperture(poFirst);
    }
    for (MUINT32 i = 0; i < m_uiCount; ++i) {
        if (m_aoMember[i].m_poDesc != nullptr) {
            m_aoMember[i].m_poDesc->m_poGroup = nullptr;
            m_aoMember[i].m_poDesc->m_uiBlockOffset = 0;
        }
        m_aoMember[i].m_poDesc = nullptr;
    }
    m_uiCount = 0;
}
