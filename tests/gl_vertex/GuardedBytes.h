// Memory of n bytes that ends where an inaccessible page begins, for tests
// that show a read or a write past an array's end: either faults.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

#include "core/runtime/MTypes.h"

class GuardedBytes {
public:
    explicit GuardedBytes(std::size_t uiBytes) {
        const std::size_t uiPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        m_uiMapped = (uiBytes + uiPage - 1) / uiPage * uiPage + uiPage;
        void* pv = mmap(nullptr, m_uiMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_pucBase = pv == MAP_FAILED ? nullptr : static_cast<MUINT8*>(pv);
        if (m_pucBase == nullptr) return;
        mprotect(m_pucBase + m_uiMapped - uiPage, uiPage, PROT_NONE);
        data = m_pucBase + m_uiMapped - uiPage - uiBytes;
    }
    ~GuardedBytes() {
        if (m_pucBase != nullptr) munmap(m_pucBase, m_uiMapped);
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    MUINT8* data = nullptr;

private:
    MUINT8* m_pucBase = nullptr;
    std::size_t m_uiMapped = 0;
};
