// A growable text whose storage comes from the global allocator, always
// terminated, for the texts GL calls hand over (shader sources, program
// strings). The driver is built without exceptions, so a standard string
// that cannot grow ends the process; this one answers false instead and
// keeps the text it held, so that the caller can record GL_OUT_OF_MEMORY.
#pragma once

#include <stddef.h>

#include <string_view>

#include "core/runtime/MTypes.h"

class TextBuffer {
public:
    // The longest text: its size and terminator fit in 32 bits.
    static constexpr MUINT32 kMaxSize = 0xFFFFFFFEu;

    TextBuffer() = default;
    ~TextBuffer() { FreeStorage(); }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    // The text, terminated; the one empty text while nothing is stored, so
    // that an empty text has the same address wherever it is asked for (a
    // literal in an inline function may have one per translation unit).
    const char* CStr() const { return m_pcText != nullptr ? m_pcText : kEmpty; }
    MUINT32 Size() const { return m_uiSize; }
    bool IsEmpty() const { return m_uiSize == 0; }
    std::string_view View() const { return std::string_view(CStr(), m_uiSize); }

    // Appends n bytes from pc (which may not point into this text). False,
    // the text unchanged, when the size would pass kMaxSize or the storage
    // cannot grow.
    bool Append(const char* pc, size_t n);
    // Replaces the text with the n bytes from pc; false, the text
    // unchanged, as for Append.
    bool Assign(const char* pc, size_t n);
    // Room for a text of n bytes without growing; false, the text as it
    // was, when the storage cannot grow.
    bool Reserve(size_t n);
    // Empties the text, keeping its storage.
    void Clear();
    void Swap(TextBuffer& o);
    // Empties the text and gives its storage back.
    void FreeStorage();

private:
    static const char kEmpty[1];
    char* m_pcText = nullptr;
    MUINT32 m_uiSize = 0;
    MUINT32 m_uiCapacity = 0;  // bytes of storage, the terminator's included
};
