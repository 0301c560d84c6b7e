// The pixel-format table as the GL core reads it: one descriptor per pixel
// format index (1-based, as the window system numbers them). The builders of
// the table come with the rest of the OS layer; until then the formats are
// set by whoever brings the GL side up.
#pragma once

#include "core/runtime/MTypes.h"

struct PixelFormatDescriptor {
    MUINT32 flags = 0;  // bit 0 double-buffered, bit 1 stereo
    MUINT8  colorBits = 0, redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
    MUINT8  accumBits = 0, accumRedBits = 0, accumGreenBits = 0, accumBlueBits = 0, accumAlphaBits = 0;
    MUINT8  depthBits = 0, stencilBits = 0, auxBuffers = 0;
    MUINT32 sampleBuffers = 0;  // nonzero when the format has sample buffers
};

constexpr MUINT32 kPixelFormatDoubleBuffer = 0x1;
constexpr MUINT32 kPixelFormatStereo       = 0x2;

class WGLPixelFormatMgr {
public:
    static constexpr MUINT32 kMaxFormats = 16;

    static WGLPixelFormatMgr& Instance();

    // The descriptor of a format, or null for an index outside the table.
    const PixelFormatDescriptor* Describe(MINT32 iIndex) const;
    // Appends a format; returns its index, or -1 when the table is full.
    MINT32 Add(const PixelFormatDescriptor& oFormat);
    void Clear() { m_uiCount = 0; }

private:
    PixelFormatDescriptor m_aoFormats[kMaxFormats];
    MUINT32 m_uiCount = 0;
};
