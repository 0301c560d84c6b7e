#include "Common/ICD/GL/Vertex/ClientArraySet.h"

bool BufferObjectTable::SetData(GLuint uiName, const void* pvData, MUINT32 uiSize) {
    pthread_mutex_lock(&m_oLock);
    Entry* poEntry = nullptr;
    for (MUINT32 i = 0; i < m_uiCount && poEntry == nullptr; ++i)
        if (m_aoEntries[i].name == uiName) poEntry = &m_aoEntries[i];
    if (poEntry == nullptr && m_uiCount < kCapacity) poEntry = &m_aoEntries[m_uiCount++];
    if (poEntry != nullptr) *poEntry = {uiName, static_cast<const MUINT8*>(pvData), pvData != nullptr ? uiSize : 0};
    pthread_mutex_unlock(&m_oLock);
    return poEntry != nullptr;
}

const MUINT8* BufferObjectTable::Find(GLuint uiName, MUINT32* puiSize) {
    const MUINT8* pucData = nullptr;
    MUINT32 uiSize = 0;
    pthread_mutex_lock(&m_oLock);
    for (MUINT32 i = 0; i < m_uiCount; ++i) {
        if (m_aoEntries[i].name != uiName) continue;
        pucData = m_aoEntries[i].data;
        uiSize = m_aoEntries[i].size;
        break;
    }
    pthread_mutex_unlock(&m_oLock);
    *puiSize = uiSize;
    return pucData;
}

const MUINT8* ResolveArrayPointer(const ClientArraySet* poArrays, GLuint uiName, MUINT32* puiSize) {
    *puiSize = 0;
    if (poArrays->buffers == nullptr) return nullptr;
    return poArrays->buffers->Find(uiName, puiSize);
}
