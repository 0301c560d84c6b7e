// A cursor over a stream of 32-bit shader tokens. The cursor never passes
// the end: advancing at the end does nothing, and a decoder that needs a
// token there fails instead of reading past the buffer.
#pragma once

#include "core/runtime/MTypes.h"

struct TokenReader {
    const MUINT32* m_puiStart;
    const MUINT32* m_puiCursor;
    const MUINT32* m_puiEnd;

    // Start and cursor at the buffer; the end is the size rounded down to
    // whole tokens.
    void Init(const void* pvBuffer, MUINT32 uiSizeInBytes) {
        m_puiStart = static_cast<const MUINT32*>(pvBuffer);
        m_puiCursor = m_puiStart;
        m_puiEnd = m_puiStart + uiSizeInBytes / 4;
    }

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
