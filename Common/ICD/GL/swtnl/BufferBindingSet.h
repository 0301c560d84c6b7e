// The buffer objects one draw reads, held for the draw's life: up to five
// references taken at construction and dropped in reverse order when the
// set ends, so that no buffer is freed while a draw still uses it.
#pragma once

#include "Common/ICD/GL/Vertex/BufferObjects.h"
#include "core/runtime/GlobalAllocator.h"

class BufferBindingSet : public MObject {
public:
    static constexpr MUINT32 kBuffers = 5;

    // Each non-null buffer gains a reference; the first is the set's main buffer.
    BufferBindingSet(GLObjectBuffer* poFirst, GLObjectBuffer* po1, GLObjectBuffer* po2, GLObjectBuffer* po3,
                     GLObjectBuffer* po4)
        : m_apoBuffers{poFirst, po1, po2, po3, po4} {
        for (GLObjectBuffer* po : m_apoBuffers)
            if (po != nullptr) po->AddRef();
    }
    // The fifth reference is dropped first, the first last; the last
    // reference of a buffer frees it.
    ~BufferBindingSet() {
        for (MUINT32 i = kBuffers; i-- > 0;)
            if (m_apoBuffers[i] != nullptr) m_apoBuffers[i]->Release();
    }
    BufferBindingSet(const BufferBindingSet&) = delete;
    BufferBindingSet& operator=(const BufferBindingSet&) = delete;

    GLObjectBuffer* Buffer(MUINT32 i) const { return i < kBuffers ? m_apoBuffers[i] : nullptr; }

private:
    GLObjectBuffer* m_apoBuffers[kBuffers];
};
