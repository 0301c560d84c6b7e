// The process-wide link of the GL side to the boards: the primary adapter's
// capability record, the link's capability flags and the link device through
// which the GL core reaches surfaces, render contexts and hardware queries.
// Enumeration of the adapters, monitors, id pools and escapes come with the
// rest of the OS layer; until then whoever brings the GL side up fills the
// records and installs the link device.
#pragma once

#include "Common/ICD/OS/WDDM/GLCoreLink.h"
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
    MUINT8  dither = 0;              // initial GL_DITHER
    MUINT8  readsAdapterBack = 0;    // reads of a drawable record's back buffer use the adapter's back surface
    MUINT8  middleThirdClears = 0;   // scissored clears map into the middle third of the drawable
    MUINT8  doubledPixelOps = 0;     // pixel rectangles at twice their scale
    GLSurface* backSurface = nullptr;
    GLSurface* alternateBackSurface = nullptr;
    GLSurface* frontRightSurface = nullptr;
    GLSurface* multisampleDepthSurface = nullptr;
};

constexpr MUINT32 kTextureFormatDxt         = 0x1;
constexpr MUINT32 kTextureFormatAnisotropic = 0x2;

class WGLICDLink {
public:
    static WGLICDLink& Instance();

    // The primary adapter's record (the first adapter flagged primary, else
    // the first adapter); it always exists.
    const AdapterCaps& PrimaryCaps() const { return m_oPrimaryCaps; }
    // The second adapter's record, or null with a single adapter.
    const AdapterCaps* SecondCaps() const { return m_ucHasSecondAdapter ? &m_oSecondCaps : nullptr; }

    IGLCoreLink* Device() const { return m_poDevice; }
    void SetDevice(IGLCoreLink* poDevice) { m_poDevice = poDevice; }

    // No restore is ever pending on this platform.
    bool RestoreIfNeeded() { return false; }
    void PrepareRenderContext(RsContext* poContext);
    void ReleaseRenderContext(RsContext* poContext);
    bool CreateContextSurfaces(GLContext* poContext, MUINT32 uiWidth, MUINT32 uiHeight);
    void ReleaseContextSurfaces(GLContext* poContext);
    DrawableSurfaces FindDrawable(GLContext* poContext);
    void NotifyReclaim();
    // Runs one escape under the link's call lock; the escape's status.
    MUINT32 CallDriver(CQelOglEscQueryResult& oEscape, GlDeviceAggregate* poDevice);

    AdapterCaps m_oPrimaryCaps;
    AdapterCaps m_oSecondCaps;
    MUINT8 m_ucHasSecondAdapter = 0;
    // Doubled pixel operations: set once while the link is initialised from
    // the adapters' capabilities; glGetScaleFactorQEL reports 2.0 while set.
    MUINT8 m_ucDoubleScale = 0;
    // AND over the adapters of their non-power-of-two texture capability (an
    // adapter whose record is not valid lacks it).
    MUINT8 allAdaptersNonPowerOfTwo = 0;

private:
    IGLCoreLink* m_poDevice = nullptr;
    CRITICAL_SECTION* CallLock();
};

// Per-drawable back buffers: 1 from the start; nothing in the driver changes it.
extern MUINT8 PerDrawableBackBuffers;

// Fills the positions of the server's dispatch table that the driver does not
// carry out: takes no notice of its arguments and returns 0.
extern "C" MUINT32 DispatchFiller();
