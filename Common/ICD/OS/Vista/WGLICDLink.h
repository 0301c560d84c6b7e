// The process-wide link of the GL side to the boards: the primary adapter's
// capability record and the link's capability flags, as the GL core reads
// them. Only what the GL core reads is here yet; enumeration of the adapters,
// monitors, id pools and escapes come with the rest of the OS layer.
#pragma once

#include "core/runtime/MTypes.h"

// Capability record of an adapter, filled by the hardware layer; read-only
// for the GL side.
struct AdapterCaps {
    MUINT8  valid = 0;               // 0: the adapter has not filled the record
    MUINT32 featureLevel = 0;        // 5: queries and buffer objects; 6 and above: programmable pipeline
    MUINT8  vendorStyle = 0;         // selects between the two vendor texts
    MUINT8  floatTextures = 0;       // floating-point textures and colour buffers
    MUINT32 textureFormatBits = 0;   // bit 0 DXT compression, bit 1 anisotropic filtering
    MUINT8  vertexBufferObjects = 0;
    MUINT8  reducedTextureSize = 0;  // largest texture side 8192 instead of 16320
};

constexpr MUINT32 kTextureFormatDxt         = 0x1;
constexpr MUINT32 kTextureFormatAnisotropic = 0x2;

class WGLICDLink {
public:
    static WGLICDLink& Instance();

    // The primary adapter's record (the first adapter flagged primary, else
    // the first adapter); it always exists.
    const AdapterCaps& PrimaryCaps() const { return m_oPrimaryCaps; }

    AdapterCaps m_oPrimaryCaps;
    // Doubled pixel operations: set once while the link is initialised from
    // the adapters' capabilities; glGetScaleFactorQEL reports 2.0 while set.
    MUINT8 m_ucDoubleScale = 0;
    // AND over the adapters of their non-power-of-two texture capability (an
    // adapter whose record is not valid lacks it).
    MUINT8 allAdaptersNonPowerOfTwo = 0;
};

// Per-drawable back buffers: 1 from the start; nothing in the driver changes it.
extern MUINT8 PerDrawableBackBuffers;

// Fills the positions of the server's dispatch table that the driver does not
// carry out: takes no notice of its arguments and returns 0.
extern "C" MUINT32 DispatchFiller();
