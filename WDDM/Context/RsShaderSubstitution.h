// Two small services of the shader store and the program generator: the
// replacement of known pixel-shader token streams by stored alternatives,
// and the expansion of a colour stored in a packed texture format into an
// A8R8G8B8 word.
#pragma once

#include "core/runtime/MTypes.h"

// One entry of a substitution table: a known stream and its replacement.
struct ShaderSubstitution {
    MUINT32 uiKnownBytes;
    const MUINT32* puiKnown;  // null: the entry has no stored stream
    MUINT32 uiReplacementBytes;
    const MUINT32* puiReplacement;
};

// The pixel-shader table: eight version-3.0 streams, selected by size and
// confirmed by comparing every byte. This build stores no streams.
inline constexpr ShaderSubstitution kPixelSubstitutions[8] = {
    {2196, nullptr, 6752, nullptr}, {2260, nullptr, 6816, nullptr}, {2276, nullptr, 6812, nullptr},
    {2184, nullptr, 6764, nullptr}, {2248, nullptr, 6828, nullptr}, {2232, nullptr, 6940, nullptr},
    {2700, nullptr, 2700, nullptr}, {2656, nullptr, 2656, nullptr},
};

// Replaces the stream when it is byte for byte a known stream of the table.
void SubstituteFromTable(const ShaderSubstitution* poTable, MUINT32 uiEntries, MUINT32* puiBytes,
                         const MUINT32** ppuiStream);
void SubstitutePixelShader(MUINT32* puiBytes, const MUINT32** ppuiStream);
// Vertex shaders are never replaced.
inline void SubstituteVertexShader(MUINT32*, const MUINT32**) {}

// The A8R8G8B8 word of a value in one of the packed formats 6-10, 12, 13,
// 43, 44, 47, 48: written for those codes, 1 when the value fits the
// format, 0 when it does not; any other code leaves out alone and answers 0.
MBOOL ConvertFormatColor(MUINT32* puiOut, MUINT32 uiValue, MUINT32 uiFormat);
// The formats ConvertFormatColor knows (the textures' packed-colour query).
bool IsPackedColourFormat(MUINT32 uiFormat);
