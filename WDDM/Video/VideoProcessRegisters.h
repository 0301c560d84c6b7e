// The register set of one video-processing operation, kept in memory and
// written out as register pairs {register, value} into a video-processing
// context, with a relocation for every surface address.
#pragma once

#include "WDDM/RsCommandStream.h"
#include "WDDM/Video/VideoCoefficients.h"

// A register write as the command buffer holds it.
struct RegisterPair {
    MUINT32 uiRegister;
    MUINT32 uiValue;
};
static_assert(sizeof(RegisterPair) == 8);

struct VideoProcessRegisters {
    // One input plane: its offset word and address.
    struct Plane {
        MUINT32 uiOffset;
        SurfaceAddress oAddress;
    };
    static constexpr MUINT32 kSlots = 3, kPlanes = 3;

    MUINT32 uiControl;                // 0x1500, written last
    MUINT32 uiSourceSize;             // 0x1504
    MUINT32 uiSourceChunk;            // 0x1508
    MUINT32 uiSourcePitch;            // 0x1530
    Plane aoInput[kSlots * kPlanes];  // 0x150C + 4k, k = 3 slot + plane
    MUINT32 uiDestOrigin;             // 0x1534
    MUINT32 uiDestPitch;              // 0x153C
    MUINT32 uiDestOffset;             // 0x1538
    SurfaceAddress oDestAddress;
    MUINT32 uiOutputParam;                             // 0x1540
    MUINT32 uiScaleX, uiOffsetX, uiScaleY, uiOffsetY;  // 0x156C-0x1578
    MUINT32 uiDeinterlace;                             // 0x158C
    MUINT32 uiHistoryAOffset;                          // 0x1584
    SurfaceAddress oHistoryAAddress;
    MUINT32 uiHistoryBOffset;  // 0x1588
    SurfaceAddress oHistoryBAddress;
    SurfaceAddress oDeviceAddress;  // relocation only
    ColorMatrixRegisters oColor;    // 0x1544-0x1568
    ScalerFilter::Tables auiFilter;

    // Relocation slot ids.
    static constexpr MUINT32 kSlotInput = 49, kSlotDest = 58, kSlotHistoryA = 59, kSlotHistoryB = 60, kSlotDevice = 64;

    // Every field 0, steps of 1.0, the colour block cleared; the filter
    // tables stay.
    void Reset();
    // The image into a context, in the engine's order; 0 when the context
    // refuses a write or a relocation.
    MBOOL Write(StreamWriterAux* poStream) const;
};

// An address field is empty when its offset, kind and record are all zero.
inline bool IsEmptyAddress(const SurfaceAddress& a) { return a.m_uiAddress == 0 && a.m_uTarget == 0; }
