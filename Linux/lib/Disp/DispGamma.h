// Colour lookup tables (LUTs) of the four CRTCs. A table is loaded from a
// gamma ramp (256 or 1024 entries per channel) or filled with an identity
// ramp, in the layout the scan-out pixel format needs: 256 entries written
// in order for 8-bit formats, 32/64/32 entries at encoded indexes for 5:6:5,
// 1024 entries for 10-bit formats, one of them through a segmented address
// layout. Bit 14 of a CRTC's scan-out control bypasses its LUT. CRTC 4
// stands for all four, in turn.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

inline constexpr MUINT32 DISP_LUT_ENTRIES = 1024;
inline constexpr MUINT32 DISP_LUT_BYPASS = 1u << 14;
inline constexpr MUINT32 DISP_LUT_ALL_CRTCS = 4;
inline constexpr MUINT32 DISP_LUT_WORK_ENTRIES = 2 + 3 * 1024;  // header and three channels of 16-bit entries
inline constexpr MUINT32 DISP_GAMMA_RAMP_1024 = 2;              // size code of a 1024-entry ramp

// A table of three channels, each entry a 10-bit value in bits 6-15.
struct DispLutTable {
    MUINT16 ausHeader[2];
    MUINT16 ausChannel[3][DISP_LUT_ENTRIES];
};
static_assert(sizeof(DispLutTable) == 6148);

// The caller's gamma record: a size code (2: 1024 entries per channel,
// otherwise 256), then the three channels one after the other.
struct DispGammaRamp256 {
    MUINT32 uiSize;
    MUINT16 ausChannel[3][256];
};
struct DispGammaRamp1024 {
    MUINT32 uiSize;
    MUINT16 ausChannel[3][1024];
};

// LUT registers of a CRTC (heads above 3 use CRTC 0's).
struct DispLutRegs {
    MUINT32 uiControl, uiIndex, uiRed, uiGreen, uiBlue;
};
const DispLutRegs& LL_GetLutRegs(MUINT32 uiCrtc);

void LL_SetLutBypass(DispContext* ctx, MUINT32 uiCrtc, MUINT32 bOn);
void LL_WriteLut(DispContext* ctx, const DispLutTable* table, MUINT32 uiCrtc, MUINT32 bSequential,
                 const MUINT32 auiDepth[3]);
// Writes entries 0-255 of the three channels in order, each AND mask, the
// blue write (with bit 31) completing the entry.
void LL_WriteLutSequential(DispContext* ctx, MUINT32 uiCrtc, const MUINT16* red, const MUINT16* green,
                           const MUINT16* blue, MUINT32 uiMask);
void LL_LoadIdentityGamma(DispContext* ctx, MUINT32 uiCrtc, MUINT32 uiFormatCode);
void LL_LoadGammaRamp(DispContext* ctx, const void* pvRamp, MUINT32 uiCrtc, MUINT32 uiFormatCode);

// The conversions, exposed for their tests.
MUINT32 LL_EncodeLutIndex(DispContext* ctx, MUINT32 i, MUINT32 uiDepth);
void LL_IdentityChannel(DispContext* ctx, MUINT16* out, MUINT32 uiDepth);
void LL_Resample1024To256(const MUINT16* in, MUINT16* out);
void LL_Expand256To1024(const MUINT16* in, MUINT16* out);
void LL_SegmentLayout(const MUINT16* in, MUINT16* out);
MUINT32 LL_SegmentSource(MUINT32 a);
