/*
 * Keeps a growable text whose capacity counts the terminator. Append grows it through Reserve, and
 * Assign builds a separate buffer and swaps it in, so a failed allocation leaves the old text
 * intact.
 */
#include "core/runtime/TextBuffer.h"

#include <string.h>

#include "core/runtime/GlobalAllocator.h"

const char TextBuffer::kEmpty[1] = {};

bool TextBuffer::Reserve(size_t n) {
    if (n > kMaxSize) return false;
    const MUINT32 uiNeed = static_cast<MUINT32>(n) + 1;
    if (uiNeed <= m_uiCapacity) return true;
    // Doubling keeps a text built by many appends linear; the doubled size
    // is taken only while it stays in range.
    MUINT32 uiNew = m_uiCapacity > kMaxSize / 2 ? kMaxSize + 1 : m_uiCapacity * 2;
    // From capacity 8, a need of 20 exceeds the doubled 16, so 20 is taken.
    if (uiNew < uiNeed) uiNew = uiNeed;
    char* pcNew = g_poAllocator != nullptr ? static_cast<char*>(g_poAllocator->Alloc(uiNew)) : nullptr;
    if (pcNew == nullptr) return false;
    if (m_uiSize != 0) memcpy(pcNew, m_pcText, m_uiSize);
    pcNew[m_uiSize] = '\0';
    if (m_pcText != nullptr) g_poAllocator->Free(m_pcText);
    m_pcText = pcNew;
    m_uiCapacity = uiNew;
    return true;
}

bool TextBuffer::Append(const char* pc, size_t n) {
    if (n == 0) return true;
    // Comparing with the room left keeps m_uiSize + n from overflowing. pc must not point into
    // this buffer, since Reserve may free the old storage.
    if (n > kMaxSize - m_uiSize || !Reserve(m_uiSize + n)) return false;
    memcpy(m_pcText + m_uiSize, pc, n);
    m_uiSize += static_cast<MUINT32>(n);
    m_pcText[m_uiSize] = '\0';
    return true;
}

// pc may point into this buffer's own text, which stays in place until the swap.
bool TextBuffer::Assign(const char* pc, size_t n) {
    TextBuffer oNew;
    if (!oNew.Append(pc, n)) return false;
    Swap(oNew);
    return true;
}

// Keeps the storage and capacity for reuse; FreeStorage gives them up.
void TextBuffer::Clear() {
    m_uiSize = 0;
    if (m_pcText != nullptr) m_pcText[0] = '\0';
}

void TextBuffer::Swap(TextBuffer& o) {
    char* const pc = m_pcText;
    const MUINT32 uiSize = m_uiSize, uiCapacity = m_uiCapacity;
    m_pcText = o.m_pcText;
    m_uiSize = o.m_uiSize;
    m_uiCapacity = o.m_uiCapacity;
    o.m_pcText = pc;
    o.m_uiSize = uiSize;
    o.m_uiCapacity = uiCapacity;
}

void TextBuffer::FreeStorage() {
    if (m_pcText != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(m_pcText);
    m_pcText = nullptr;
    m_uiSize = m_uiCapacity = 0;
}
