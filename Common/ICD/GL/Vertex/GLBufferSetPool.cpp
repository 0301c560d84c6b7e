#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"

#include "Common/ICD/GL/Context/GLContext.h"

namespace {
class PoolLock {
public:
    explicit PoolLock(pthread_mutex_t* poLock) : m_poLock(poLock) { pthread_mutex_lock(m_poLock); }
    ~PoolLock() { pthread_mutex_unlock(m_poLock); }

private:
    pthread_mutex_t* m_poLock;
};
}  // namespace

GLBufferSetPool::GLBufferSetPool() { pthread_mutex_init(&m_oLock, nullptr); }

GLBufferSetPool::~GLBufferSetPool() {
    while (m_poSets != nullptr) {
        GLBufferSet* poNext = m_poSets->m_poNext;
        MDelete(m_poSets);
        m_poSets = poNext;
    }
    pthread_mutex_destroy(&m_oLock);
}

GLBufferSet* GLBufferSetPool::FindOwnedBy(GLContext* poContext) {
    for (GLBufferSet* poSet = m_poSets; poSet != nullptr; poSet = poSet->m_poNext)
        if (poSet->m_poOwner == poContext) return poSet;
    return nullptr;
}

GLBufferSet* GLBufferSetPool::Acquire(GLBufferSetPool* poPool, GLContext* poContext) {
    PoolLock oLock(&poPool->m_oLock);
    GLBufferSet* poSet = poPool->FindOwnedBy(poContext);
    if (poSet == nullptr) poSet = poPool->FindOwnedBy(nullptr);
    if (poSet == nullptr) {
        poSet = MNew<GLBufferSet>();
        if (poSet == nullptr) return nullptr;
        poSet->m_poNext = poPool->m_poSets;
        poPool->m_poSets = poSet;
    }
    poSet->m_poOwner = poContext;
    poContext->TakeDmaBuffers(poSet);
    return poSet;
}

void GLBufferSetPool::Release(GLBufferSetPool* poPool, GLContext* poContext) {
    PoolLock oLock(&poPool->m_oLock);
    if (GLBufferSet* poSet = poPool->FindOwnedBy(poContext)) poSet->m_poOwner = nullptr;
}

void GLBufferSetPool::Remove(GLBufferSetPool* poPool, GLContext* poContext) { Release(poPool, poContext); }

MUINT32 GLBufferSetPool::SetCount() {
    PoolLock oLock(&m_oLock);
    MUINT32 uiCount = 0;
    for (GLBufferSet* poSet = m_poSets; poSet != nullptr; poSet = poSet->m_poNext) uiCount += 1;
    return uiCount;
}
