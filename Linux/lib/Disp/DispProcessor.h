// The external display processor: an I2C device (device type 6 in the BIOS
// data) that some boards put between a head and its connector. It applies
// its own output format and control bits, and a 1024-entry look-up table
// that the library loads in band: the table is drawn as a stripe of coded
// pixels, shown through the head's overlay window and captured by the
// processor. Its registers are 16-bit sub-addresses on its bus; the table
// memory is registers 256-2047.
//
// The library also drives it as the connector's transmitter device: off, on,
// and programmed for the output's format when the output is programmed.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct DispProcessorRecord;
struct DispHeadProcessor;
struct DispViewport;

enum : MUINT32 {
    DISP_PROCESSOR_TYPE = 6,
    DISP_PROCESSOR_TYPE_B = 29,  // only identified
    DISP_PROCESSOR_POLLS = 5000,
    DISP_STRIPE_HEADER_PIXELS = 6,
    DISP_STRIPE_ENTRIES = 1024,
    DISP_PROCESSOR_SHORT_STRIPE = 0x01021C,  // firmware 1.2.28: the short stripe
    DISP_PROCESSOR_RECENT = 0x010418,        // firmware 1.4.24
    DISP_PROCESSOR_TABLE_FIRST = 256,
    DISP_PROCESSOR_TABLE_END = 2048,
};

// Gamma record of an upload: a kind, then 16-bit entries: kind 0 red, green
// and blue tables of 256; kind 1 one grey table of 1024; kind 2 red, green
// and blue tables of 1024.
struct DispProcessorGamma {
    MUINT32 uiKind;
    MUINT16 ausEntry[3 * 1024];
};

// Lookups; null or all ones when there is none.
DispProcessorRecord* LL_GetOutputProcessor(DispContext* ctx, MUINT32 uiOutput);
DispProcessorRecord* LL_GetHeadProcessor(DispContext* ctx, MUINT32 uiHead, MUINT32* puiOutput);
MUINT32 LL_GetOutputProcessorBus(DispContext* ctx, MUINT32 uiOutput);
DispHeadProcessor* LL_GetHeadProcessorRecord(DispContext* ctx, MUINT32 uiHead);

// The firmware version read from the device: 1, or 0 on a failed read.
MUINT32 LL_ReadProcessorVersion(DispContext* ctx, MUINT32 uiProcessor, MUINT32* puiVersion);
// The code of register 43 for an output format; all ones for a format the
// processor does not take. uiMinor is the firmware's minor version.
MUINT32 LL_ProcessorFormatCode(MUINT32 uiFormat, MUINT32 uiMinor);

// Register operations (error 14 for a record that is not of type 6).
void LL_ProcessorApplyFormat(DispContext* ctx, DispProcessorRecord* p, MUINT32 uiFlag, MUINT32 uiIgnored,
                             MUINT32 uiFormat);
void LL_ProcessorSetProcessing(DispContext* ctx, DispProcessorRecord* p, MUINT32 bOn);
void LL_ProcessorStart(DispContext* ctx, DispProcessorRecord* p);
void LL_ProcessorEnableTable(DispContext* ctx, DispProcessorRecord* p, MUINT32 uiHead, MUINT32 bOn);
void LL_ProcessorTablePath(DispContext* ctx, DispProcessorRecord* p, MUINT32 uiHead, MUINT32 bEnable, MUINT32 uiMode);
void LL_ProcessorWindowParameters(DispContext* ctx, DispProcessorRecord* p, MUINT32 a, MUINT32 b);
void LL_ProcessorEnable(DispContext* ctx, DispProcessorRecord* p, MUINT32 bOn);
// Clock parameters: written only when a / 2 and b are non-zero.
void LL_ProcessorClock(DispContext* ctx, DispProcessorRecord* p, MUINT32 a, MUINT32 b);

// An output whose connector carries the processor on the digital signal of
// a board that has it; its capability (9, 5 or 0); its busy bit.
MUINT32 LL_ProcessorPresent(DispContext* ctx, MUINT32 uiOutput);
MUINT32 LL_ProcessorCapability(DispContext* ctx, MUINT32 uiOutput);
MUINT32 LL_ProcessorReady(DispContext* ctx, MUINT32 uiOutput);
// The table written straight into table memory (at least 2048 bytes).
MUINT32 LL_ProcessorLoadTable(DispContext* ctx, MUINT32 uiOutput, const MUINT8* pucTable, MUINT32 uiSize);
// The head's scan window and reported value for the short-stripe protocol: 1, or 0.
MUINT32 LL_ProcessorWindowSize(DispContext* ctx, MUINT32 uiHead, MUINT32* puiWidth, MUINT32* puiHeight,
                               MUINT32* puiReported);

// The stripe: shown through the head's overlay (1, or 0 when the processor
// or the window is not ready); built into pixels (aligned width x lines);
// uploaded for a gamma record (0 when it could not be written).
MUINT32 LL_ProcessorShowStripe(DispContext* ctx, MUINT32 uiHead, MUINT32 uiOffset, MUINT32 uiAlignedWidth,
                               MUINT32 uiWidth, MUINT32 uiFirstLine, MUINT32 uiLastLine);
void LL_BuildStripe(MUINT32* puiPixels, MUINT32 uiAlignedWidth, MUINT32 uiWidth, MUINT32 uiLines, MUINT32 bPacking10,
                    MUINT32 bShort, const DispProcessorGamma* gamma, MUINT32 uiParameter);
MUINT32 LL_ProcessorUploadGamma(DispContext* ctx, MUINT32 uiOutput, const DispProcessorGamma* gamma,
                                MUINT32 uiParameter);
void LL_ProcessorFrameUpdate(DispContext* ctx, MUINT32 uiHead, const MUINT32 auiStripe[5]);

// The connector's transmitter device: switched off or on, and programmed
// for the output (its format code, scan-out format and viewport); 0 or a code.
MUINT32 LL_SetTransmitterDevicePower(DispContext* ctx, MUINT32 uiDevice, MUINT32 bOn);
MUINT32 LL_ProgramTransmitterDevice(DispContext* ctx, MUINT32 uiDevice, MUINT32 uiOutput, MUINT32 uiScanoutFormat,
                                    const DispViewport* viewport, const DispCrtcTiming* timing);
// 1 and the board's capability value when the output's device wants the
// extra CRTC timing words.
MUINT32 LL_GetOutputDeviceValue(DispContext* ctx, MUINT32 uiOutput, MUINT32* puiValue);
