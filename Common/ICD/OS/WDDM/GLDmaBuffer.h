// A command DMA buffer of a context (its mapping comes with the buffer sets
// of vertex submission): the fields a context copies between buffer sets.
#pragma once

#include "core/runtime/MTypes.h"

struct GLDmaBuffer {
    void*   tag = nullptr;
    void*   address = nullptr;
    MUINT32 size = 0;
    MUINT8  live = 0;

    void Init() { *this = GLDmaBuffer{.live = 1}; }
    void SetTag(void* pvTag) { tag = pvTag; }
    void Assign(const GLDmaBuffer& oOther) { *this = oOther; }
    void Clear() { *this = GLDmaBuffer{}; }
    void Release() { Clear(); }
};
