// The primary family's display pipeline registers: four heads in two pairs,
// each with a CRTC block (timing and line counter), a scan-out block (frame
// buffer window, address, pitch and format), an output control (hold bit and
// clock select) and a bandwidth register; two DACs and four on-chip digital
// transmitters; the VGA registers and the native/VGA mode switch. The commit
// of the CRTC records drives outputs through these operations; monitor
// detection uses the DAC load sensing and the retrace wait.
//
// A "slot" is an output slot of the CRTC records; its connector record gives
// the hardware head (byte 0), DAC (byte 3), transmitters (bytes 4 and 5),
// transmitter device (byte 6) and sink type (word 6: 1 analog, 2 digital,
// 3 television, 4 serial-digital).
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct DispScanout;
struct DispViewport;

inline constexpr MUINT32 DISP_MODE_REGISTER =
    0x1C10;  // bit 0 VGA mode, bit 1 native mode, bit 10 bridge, bit 31 clock reset
inline constexpr MUINT32 DISP_SYNC_SOURCE = 0x1C24;
inline constexpr MUINT32 DISP_CLOCK_SOURCES = 0x1C28;
inline constexpr MUINT32 DISP_DAC_CONTROL0 = 0x1C80;  // DAC 1 at 0x1C84
inline constexpr MUINT32 DISP_DAC_SENSE = 0x1C88;
inline constexpr MUINT32 DISP_TRANSMITTER0 = 0x1C9C;  // transmitters 1-3 follow at 4-byte steps
inline constexpr MUINT32 DISP_NATIVE_FLAG = 0x1FDC;   // bit 16 set in native mode
inline constexpr MUINT32 DISP_VGA_MISC_WRITE = 0x1FC2;
inline constexpr MUINT32 DISP_VGA_SEQ_INDEX = 0x1FC4;
inline constexpr MUINT32 DISP_VGA_CRTC_INDEX = 0x1FD4;
inline constexpr MUINT32 DISP_VGA_STATUS = 0x1FDA;  // bit 3 vertical retrace
// DAC control bits.
inline constexpr MUINT32 DISP_DAC_OFF_BITS = (1u << 10) | (1u << 12) | (1u << 24);
inline constexpr MUINT32 DISP_DAC_BLANK = 1u << 24;
inline constexpr MUINT32 DISP_DAC_SENSE_ENABLE = 1u << 28;
inline constexpr MUINT32 DISP_DAC_TEST_ENABLE = 1u << 12;
// Transmitter control bits.
inline constexpr MUINT32 DISP_TX_BLANK = 1u << 18;
inline constexpr MUINT32 DISP_TX_POWER_BITS = (1u << 18) | (1u << 19) | (1u << 21);
inline constexpr MUINT32 DISP_TX_DUAL_LINK = 1u << 25;
inline constexpr MUINT32 DISP_SENSE_LEVEL = 558;  // DAC test level of monitor detection

// Registers of one head.
struct DispHeadRegs {
    MUINT32 uiPair, uiIndex;  // pair 0 or 1, index within the pair
    MUINT32 uiCrtc;           // CRTC block
    MUINT32 uiScanout;        // scan-out block
    MUINT32 uiOutputControl;
    MUINT32 uiBandwidth;
    MUINT32 uiSecondControl;  // 0x1700, 0x1780, 0x1740, 0x17C0
};
// Heads above 3 fall back to head 0's registers.
const DispHeadRegs& LL_GetHeadRegs(MUINT32 uiHead);

// CRTC block offsets.
inline constexpr MUINT32 DISP_CRTC_CONTROL = 0x00;
inline constexpr MUINT32 DISP_CRTC_HBLANK = 0x08;
inline constexpr MUINT32 DISP_CRTC_HTOTAL = 0x10;
inline constexpr MUINT32 DISP_CRTC_HSYNC = 0x14;
inline constexpr MUINT32 DISP_CRTC_VTOTAL_HI = 0x18;
inline constexpr MUINT32 DISP_CRTC_OFFSET = 0x1C;
inline constexpr MUINT32 DISP_CRTC_VBLANK = 0x20;
inline constexpr MUINT32 DISP_CRTC_LINE = 0x24;
inline constexpr MUINT32 DISP_CRTC_INTERLACE = 0x28;
inline constexpr MUINT32 DISP_CRTC_VTOTAL = 0x2C;
inline constexpr MUINT32 DISP_CRTC_VSYNC = 0x30;
inline constexpr MUINT32 DISP_CRTC_HALFLINE = 0x34;
inline constexpr MUINT32 DISP_CRTC_VSYNC_END = 0x5C;
inline constexpr MUINT32 DISP_CRTC_EXTRA_H = 0x60;  // written for a transmitter device that asks for them
inline constexpr MUINT32 DISP_CRTC_EXTRA_V = 0x64;
inline constexpr MUINT32 DISP_CRTC_HOLD = 3u << 16;

// Hardware pixel-format code of a scan-out format (0 for other formats) and
// the bytes per pixel of a format.
MUINT32 LL_GetPixelFormatCode(MUINT32 uiFormat);
MUINT32 LL_GetElementSize(MUINT32 uiFormat);
// Source head codes of the DAC and transmitter controls.
MUINT32 LL_DacSourceCode(MUINT32 uiHead);
MUINT32 LL_TransmitterSourceCode(MUINT32 uiHead);

void LL_ProgramScanout(DispContext* ctx, const DispCrtcTiming* timing, const DispScanout* scanout,
                       const DispViewport* viewport, MUINT32 uiHead);
void LL_ProgramCrtcTiming(DispContext* ctx, MUINT32 uiSlot, const DispCrtcTiming* timing, const DispScanout* scanout,
                          const DispViewport* viewport, MUINT32 uiForce, MUINT32* puiClockSelect);
void LL_ProgramOutput(DispContext* ctx, MUINT32 uiSlot, const DispCrtcTiming* timing, const DispScanout* scanout,
                      const DispViewport* viewport);
void LL_EnableOutput(DispContext* ctx, MUINT32 uiSlot, const DispCrtcTiming* timing);
void LL_OutputOff(DispContext* ctx, MUINT32 uiSlot);
void LL_OutputPowerDown(DispContext* ctx, MUINT32 uiSlot);
void LL_SetOutputPowerState(DispContext* ctx, MUINT32 uiSlot, MUINT32 bOn);
void LL_SetOutputEnableBit(DispContext* ctx, MUINT32 uiSlot, MUINT32 bOn);
void LL_SetOutputBlank(DispContext* ctx, MUINT32 uiOutput, MUINT32 bBlank);
void LL_SetOutputClock(DispContext* ctx, MUINT32 uiHead, MUINT32 uiSelect);
void LL_StopHead(DispContext* ctx, MUINT32 uiSlot, MUINT32 uiMode);
void LL_StopAllHeads(DispContext* ctx, MUINT32 uiMode);
void LL_ClearBandwidth(DispContext* ctx, MUINT32 uiHead);

// Synchronisation groups of the commit: two groups of a master and up to
// three followers, 255 = empty.
struct DispSyncGroups {
    MUINT8 aucHead[2][4];  // [group][0] master, [1..3] followers
};
void LL_SyncHeads(DispContext* ctx, const DispSyncGroups* groups, const MUINT32 auiCloneFlags[3]);
// Line offset of every head of a group with master uiMaster.
void LL_ComputeLineOffsets(DispContext* ctx, MUINT32 uiMaster, const MUINT32 auiCloneFlags[3], MUINT32 auiOffset[4]);
void LL_SetupBoardSync(DispContext* ctx, const DispSyncGroups* groups);
void LL_SetBridgeBit(DispContext* ctx);

void LL_EnterNativeMode(DispContext* ctx);
void LL_ReturnToVgaRegs(DispContext* ctx);
void LL_WaitVgaRetrace(DispContext* ctx);
// Loads the VGA from a table of {port, index, value} triples ending with port 0.
void LL_LoadVgaRegisters(DispContext* ctx, const MUINT16* table);

// 1 on arrival, 0 on a time-out.
MUINT32 LL_WaitLine(DispContext* ctx, MUINT32 uiHead, MUINT32 uiMode, MUINT32 uiLines);
void LL_WaitFrames(DispContext* ctx, MUINT32 uiHead, MUINT32 n);

void LL_SenseDacLoad(DispContext* ctx, MUINT32 uiSlot, MUINT32 uiLevel, MUINT32* puiResult);
void LL_ResetClockGenerator(DispContext* ctx, MUINT32 uiWhich);

void LL_IsDac0Driven(DispContext* ctx, MUINT32* puiDriven);
void LL_IsVgaMode(DispContext* ctx, MUINT32* puiVga);
