// A cursor over a stream of 32-bit shader tokens. The cursor never passes
// the end: advancing at the end does nothing, and a decoder that needs a
// token there fails instead of reading past the buffer.
#pragma once

#include "core/runtime/MTypes.h"

struct TokenReader {
    const MUINT32* m_puiStart;
    const MUINT32* m_puiCursor;
    const MUINT32* m_puiEnd;
    // The end of the caller's buffer: the end never moves past it.
    const MUINT32* m_puiLimit;

    // The size a caller passes when its stream carries its own length and the
    // buffer's size is not known to it.
    static constexpr MUINT32 kUnknownSize = 0xFFFFFFFCu;

    // Start and cursor at the buffer; the end is the size rounded down to
    // whole tokens.
    void Init(const void* pvBuffer, MUINT32 uiSizeInBytes) {
        m_puiStart = static_cast<const MUINT32*>(pvBuffer);
        m_puiCursor = m_puiStart;
        m_puiEnd = m_puiStart + uiSizeInBytes / 4;
        m_puiLimit = m_puiEnd;
    }

    // Start and cursor at the first token of a stream whose length is read
    // from the stream itself: only the first token is in range until
    // SetLength. The buffer's size bounds every later SetLength.
    void InitHeader(const void* pvBuffer, MUINT32 uiBufferBytes = kUnknownSize) {
        m_puiStart = static_cast<const MUINT32*>(pvBuffer);
        m_puiCursor = m_puiStart;
        const MUINT32 uiTokens = uiBufferBytes / 4;
        m_puiLimit = m_puiStart + uiTokens;
        m_puiEnd = m_puiStart + (uiTokens < 1 ? uiTokens : 1);
    }

    // End = start + length rounded down to whole tokens; false (end kept)
    // when that lies past the caller's buffer.
    bool SetLength(MUINT32 uiBytes) {
        if (uiBytes / 4 > static_cast<MUINT64>(m_puiLimit - m_puiStart)) return false;
        m_puiEnd = m_puiStart + uiBytes / 4;
        return true;
    }

    // The stream's size in bytes: end minus start.
    MUINT32 GetSize() const { return static_cast<MUINT32>(m_puiEnd - m_puiStart) * 4; }

    bool AtEnd() const { return m_puiCursor >= m_puiEnd; }
    MUINT32 Remaining() const { return AtEnd() ? 0 : static_cast<MUINT32>(m_puiEnd - m_puiCursor); }
    void Advance() {
        if (!AtEnd()) ++m_puiCursor;
    }
    // The token under the cursor; false at the end.
    bool Peek(MUINT32* puiToken) const {
        if (AtEnd()) return false;
        *puiToken = *m_puiCursor;
        return true;
    }
    // The token under the cursor, then advance; false at the end.
    bool Take(MUINT32* puiToken) {
        if (!Peek(puiToken)) return false;
        ++m_puiCursor;
        return true;
    }
};
