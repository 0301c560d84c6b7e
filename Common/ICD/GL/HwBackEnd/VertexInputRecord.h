// The vertex fetch unit's register words derived from the first word of the
// vertex path's seven-word vertex record, and the vertex input record that
// keeps them with the per-unit texture-coordinate flags.
#pragma once

#include "core/runtime/MTypes.h"

class GLApiExec;

// A fresh format register word from vertex-record word v.
MUINT32 EncodeVertexFormatWord(MUINT32 v);
// The four 6-bit component selectors of a word updated from the four 3-bit
// codes of v at bits 16, 19, 22 and 25 (codes 5-7 keep the selector).
void EncodeComponentSelectWord(MUINT32* puiWord, MUINT32 v);

struct VertexInputRecord {
    static constexpr MUINT32 kInitialFormatWord = 0x00C60D98u;
    static constexpr MUINT32 kInitialSelectWord = 0x659659u;
    static constexpr MUINT32 kStateBytes = 10;

    // The initial words, the state bytes cleared, nothing filled yet.
    void Init(GLApiExec* poOwner);
    // Copies the selection record's state bytes (0-3, 8-9) and derives the
    // coordinates-from-vertex flags of units 0-3 (bytes 4-7); 1 when the
    // format or select word changed since the previous fill.
    MUINT32 Fill(const MUINT8* pucSelection);

    MUINT32 formatWord = 0;
    MUINT32 selectWord = 0;
    MUINT8 stateBytes[kStateBytes] = {};
    GLApiExec* owner = nullptr;
    MUINT32 lastFormatWord = 0;
    MUINT32 lastSelectWord = 0;
};

// Whether unit coordinates come from the vertex: c coordinates stored
// (0-3) against the generation enables of S, T, R and Q.
MUINT8 CoordinatesFromVertex(MUINT32 c, const MUINT8* pucGenerated);
