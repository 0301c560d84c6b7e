// Terminated texts that stay where they were put until the arena is
// emptied, for records that keep pointers to their names (a linked
// program's uniform and attribute names). Storage comes from the global
// allocator in blocks that never move: a text that does not fit the current
// block starts a new one. A copy that finds no memory answers null and
// leaves every text stored before it as it was.
#pragma once

#include <string.h>

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class TextArena {
public:
    // The smallest block asked for: most programs' names fit one.
    static constexpr MUINT32 kBlockBytes = 4096;

    TextArena() = default;
    ~TextArena() { Clear(); }
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;

    // A copy of the n bytes at pc, terminated; null without memory.
    const char* Add(const char* pc, size_t n) {
        if (n >= 0xFFFFFFFFu - sizeof(Block)) return nullptr;
        const MUINT32 uiNeed = static_cast<MUINT32>(n) + 1;
        if (m_poLast == nullptr || m_poLast->size - m_poLast->used < uiNeed) {
            const MUINT32 uiRoom = uiNeed > kBlockBytes ? uiNeed : kBlockBytes;
            if (g_poAllocator == nullptr) return nullptr;
            void* pv = g_poAllocator->Alloc(static_cast<MUINT32>(sizeof(Block)) + uiRoom);
            if (pv == nullptr) return nullptr;
            Block* po = static_cast<Block*>(pv);
            po->previous = m_poLast;
            po->size = uiRoom;
            po->used = 0;
            m_poLast = po;
        }
        char* pcOut = reinterpret_cast<char*>(m_poLast + 1) + m_poLast->used;
        if (n != 0) memcpy(pcOut, pc, n);
        pcOut[n] = '\0';
        m_poLast->used += uiNeed;
        return pcOut;
    }
    const char* Add(const char* psz) { return Add(psz, strlen(psz)); }

    // Every text given back; pointers to them are no longer valid.
    void Clear() {
        while (m_poLast != nullptr) {
            Block* po = m_poLast;
            m_poLast = po->previous;
            g_poAllocator->Free(po);
        }
    }

private:
    struct Block {
        Block* previous;
        MUINT32 size;  // bytes after the header
        MUINT32 used;
    };
    Block* m_poLast = nullptr;
};
