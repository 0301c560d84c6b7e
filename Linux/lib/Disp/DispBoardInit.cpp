/*
 * Takes the board from its BIOS data to tested video memory: board facts go into the shared
 * oBoardInfo, the board is reset around a saved configuration space, and display, bus and GPIO
 * registers are written. LL_InitMemory is the largest step: it quiets the displays, has
 * LL_InitMemoryClocks set up the clock synthesisers, brings the controller up and runs the memory
 * test. A synthesiser is set through LL_ProgramClockSynth, which builds a PllRequest from the BIOS
 * limits. LL_InitMiscRegisters depends on the firmware word that LL_InitBoardInfoFromBios stores,
 * so the board info has to be filled first.
 */
#include "Linux/lib/Disp/DispBoardInit.h"

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispBoardId.h"
#include "Linux/lib/Disp/DispBoardConfig.h"
#include "Linux/lib/Disp/DispGpio.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispMemCtl.h"
#include "Linux/lib/Disp/DispPll.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispShared.h"

namespace {

// BIOS data fields of the board bring-up.
enum : MUINT32 {
    kBiosBoardWord = 20,
    kBiosSerial = 22,
    kBiosVersionCode = 44,
    kBiosSecondText = 46,
    kBiosLayout = 64,
    kBiosMemorySizes = 68,
    kBiosVco1Min = 224,  // then VCO1 max, VCO2 min, VCO2 max, FOUT1 min, FOUT1 max (MHz)
    kBiosTargets = 248,  // synthesisers 0-6, kHz
    kBiosSelects = 284,  // final values of the nine clock selects
    kBiosClockMux = 320,
};

// Bytes per 4-bit size code: 32 MiB for code 1, doubling up to 1 GiB for code 6.
constexpr MUINT32 kMemorySizeByCode[7] = {0, 0x2000000, 0x4000000, 0x8000000, 0x10000000, 0x20000000, 0x40000000};
constexpr MUINT32 kSelectCode[5] = {6, 8, 4, 10, 12};
// First of three mux codes, 4 apart, for synthesisers 0-6; the 0 marks synthesiser 2, which has
// none.
constexpr MUINT8 kMuxFirstCode[7] = {0x10, 0x1C, 0, 0x28, 0x34, 0x40, 0x4C};

// The display blocks that stop while the memory comes up: output controls
// get bit 0 set (held), scan-out controls bit 0 cleared.
constexpr MUINT32 kHeldOutputs[4] = {0x1C00, 0x1C04, 0x1C08, 0x1C0C};
constexpr MUINT32 kStoppedScanouts[4] = {0x1800, 0x1A00, 0x1980, 0x1B80};

constexpr MUINT32 kBiosRegisterKeys[4] = {0x1C9C, 0x1CA0, 0x1CA4, 0x1CA8};

MUINT32 Mhz(const MUINT8* bios, MUINT32 uiOffset) { return LL_BiosRead16(bios, uiOffset) * 1000; }

}  // namespace

// Code 0x5781 has 0x578 = 1400 in bits 4-15, which is above 1000, so the high half becomes 7400
// and the low half 1. Code 0x1234 gives 291 and 4 without the addition.
MUINT32 LL_FirmwareVersionWord(MUINT32 v) {
    MUINT32 w = ((v & 0xFFF0) << 12) + (v & 0xF);
    if ((v >> 4) > 1000) w += 6000u << 16;
    return w;
}

void LL_CopyBoardTexts(DispBoardInfo* bi, const MUINT8* pucSerial, const MUINT8* pucSecond) {
    // A serial number is printable text; anything else is no serial number.
    const MUINT8 c = pucSerial[0];
    if (c >= 0x20 && c <= 0x80) {
        LL_MemCpy(bi->szSerial, pucSerial, sizeof(bi->szSerial));
    } else {
        static constexpr char kNoSerial[16] = "* No Serial # *";
        LL_MemSet(bi->szSerial, 0, sizeof(bi->szSerial));
        LL_MemCpy(bi->szSerial, kNoSerial, sizeof(kNoSerial));
    }
    // The source text need not be terminated, so the last byte is forced to 0 and at most 31
    // characters are kept.
    bi->szSerial[sizeof(bi->szSerial) - 1] = 0;
    LL_MemCpy(bi->szSecondText, pucSecond, sizeof(bi->szSecondText));
    bi->szSecondText[sizeof(bi->szSecondText) - 1] = 0;
}

void LL_InitBoardInfoFromBios(DispContext* ctx) {
    const MUINT8* bios = LL_GetBiosData(ctx);
    if (bios == nullptr) {
        LL_Fail(ctx, DISP_ERR_NO_DEVICE_ID);
        return;
    }
    DispBoardInfo& bi = ctx->poShared->oBoardInfo;
    bi.uiBoardWord = LL_BiosRead16(bios, kBiosBoardWord);
    bi.uiFirmwareVersion = LL_FirmwareVersionWord(LL_BiosRead16(bios, kBiosVersionCode));
    LL_CopyBoardTexts(&bi, bios + kBiosSerial, bios + kBiosSecondText);
    const MUINT32 sizes = LL_BiosRead32(bios, kBiosMemorySizes);
    // All ones stands for 512 MiB. Otherwise the four low nibbles are size codes that add up:
    // 0x0033 gives 128 + 128 = 256 MiB, and codes 7-15 add nothing.
    if (sizes == 0xFFFFFFFFu) {
        bi.uiMemorySize = 0x20000000;
    } else {
        MUINT32 total = 0;
        for (MUINT32 i = 0; i < 4; ++i) {
            const MUINT32 code = (sizes >> (4 * i)) & 0xF;
            total += code < 7 ? kMemorySizeByCode[code] : 0;
        }
        bi.uiMemorySize = total;
    }
    switch (LL_BiosRead32(bios, kBiosLayout) & 3) {
    case 1: bi.uiFirstHalfSize = 0, bi.uiSecondHalfSize = 2; break;
    case 2: bi.uiFirstHalfSize = 1, bi.uiSecondHalfSize = 2; break;
    default: bi.uiFirstHalfSize = 0, bi.uiSecondHalfSize = 1; break;
    }
}

MUINT32 LL_IsClockMuxConfigured(DispContext* ctx) {
    MUINT32 v = 0;
    LL_ReadReg32(ctx, DISP_CLOCK_MUX, &v);
    return v != DISP_CLOCK_MUX_RESET ? 1 : 0;
}

void LL_SaveConfigSpace(DispContext* ctx, DispConfigSave* area) {
    LL_ReadReg32(ctx, 0xE4C, &area->uiReg0E4C);
    LL_ReadReg32(ctx, 0xE50, &area->uiReg0E50);
    for (MUINT32 i = 0; i < 64; ++i) LL_ReadConfig32(ctx, 4 * i, &area->auiConfig[i]);
}

void LL_RestoreConfigSpace(DispContext* ctx, const DispConfigSave* area) {
    for (MUINT32 i = 0; i < 64; ++i) {
        const MUINT32 off = 4 * i;
        // Offsets 0x44 and 0x48 are the index and data window used by LL_GetReg318Bit31, so
        // restoring them would write into a register. The PCI command word at 4 waits until the
        // base addresses are back, so that decoding is not enabled with wrong addresses.
        if (off == 4 || off == 0x44 || off == 0x48) continue;
        LL_WriteConfig32(ctx, off, area->auiConfig[i]);
    }
    LL_WriteConfig32(ctx, 4, area->auiConfig[1]);
    LL_WriteReg32(ctx, 0xE4C, area->uiReg0E4C);
    LL_WriteReg32(ctx, 0xE50, area->uiReg0E50);
}

void LL_ResetBoardKeepConfig(DispContext* ctx) {
    DispConfigSave area{};
    // The save has to come before bit 0 of 0x358 is set, and the restore happens while that bit is
    // still set. Only then is the bit cleared, and the board gets 5 ms to settle.
    LL_SaveConfigSpace(ctx, &area);
    MUINT32 v = 0;
    LL_ReadReg32(ctx, 0x358, &v);
    v = (v & ~((1u << 17) | (1u << 18))) | 1u;
    LL_WriteReg32(ctx, 0x358, v);
    LL_RestoreConfigSpace(ctx, &area);
    v = (v | (7u << 16)) & ~1u;
    LL_WriteReg32(ctx, 0x358, v);
    LL_Delay(ctx, 5000);
    LL_ModifyReg32(ctx, 0x318, 0, (1u << 28) | (1u << 29));
}

void LL_InitBoardRegisters(DispContext* ctx) {
    constexpr MUINT32 kRegs[5] = {0x1C00, 0x1C04, 0x1C08, 0x1C0C, 0x1C24};
    constexpr MUINT32 kExtra[5] = {1u << 25, 0, 1u << 25, 0, 1u << 8};
    MUINT32 v[5] = {};
    for (MUINT32 i = 0; i < 5; ++i) LL_ReadReg32(ctx, kRegs[i], &v[i]);
    // Bit 0 holds the four outputs, as in LL_InitMemory. That function writes back the values it
    // finds, so when it runs after this one the outputs stay held.
    for (MUINT32 i = 0; i < 5; ++i) LL_WriteReg32(ctx, kRegs[i], v[i] | 1u | kExtra[i]);
    LL_Delay(ctx, 10);
    LL_WriteReg32(ctx, 0x1C10, 2);
    LL_WriteReg32(ctx, 0x1C80, 0x1001400);
    LL_WriteReg32(ctx, 0x1C84, 0x1001400);
    const MUINT8* bios = LL_GetBiosData(ctx);
    MUINT32 value = 0, mask = 0;
    if (LL_BiosFindEntry(bios, 0x1C68, &value, &mask)) {
        MUINT32 cur = 0;
        LL_ReadReg32(ctx, 0x1C68, &cur);
        LL_WriteReg32(ctx, 0x1C68, (cur & mask) | value);
    }
    for (MUINT32 key : kBiosRegisterKeys)
        if (LL_BiosFindEntry(bios, key, &value, &mask)) LL_ModifyReg32(ctx, key, mask, value);
}

void LL_InitMiscRegisters(DispContext* ctx) {
    LL_WriteReg32(ctx, 0x8FC, 0);
    LL_WriteReg32(ctx, 0x8F8, 0x32F7F1F);
    LL_WriteReg32(ctx, 0x8DC, 0);
    LL_WriteReg32(ctx, 0x3A8, 0x20A05);
    // This is version code 0x5380 after LL_FirmwareVersionWord: 0x538 = 1336, plus 6000 is 7336 =
    // 0x1CA8, with a low half of 0.
    if (ctx->poShared->oBoardInfo.uiFirmwareVersion == 0x1CA80000u)
        LL_ModifyReg32(ctx, DISP_GPIO_BANK_A, 1u << 3, 1u << 13);
}

void LL_EnableGpioFunctions(DispContext* ctx) {
    const MUINT8* bios = LL_GetBiosData(ctx);
    // A function the BIOS data does not assign leaves the bank alone; for the others bits are only
    // set, since the clear mask is 0.
    for (MUINT32 f = 0x20; f <= 0x23; ++f) {
        MUINT32 enable = 0, level = 0;
        if (LL_FindGpioFunction(bios, f, 0, nullptr, &enable, &level))
            LL_ModifyReg32(ctx, DISP_GPIO_BANK_A, 0, enable | level);
    }
}

MUINT32 LL_SetOutputPairGpio(DispContext* ctx) {
    MUINT32 uiDone = 0;
    return LL_WriteGpioFunction10(ctx, MUINT8(LL_CheckLetteredOutputs(ctx) ? 1 : 0), &uiDone);
}

MUINT32 LL_GetReg318Bit31(DispContext* ctx) {
    MUINT32 v = 0;
    // The register is read through the configuration window: its offset goes to 0x44 first, then
    // its value appears at 0x48.
    LL_WriteConfig32(ctx, 0x44, 0x318);
    LL_ReadConfig32(ctx, 0x48, &v);
    return v >> 31;
}

void LL_SetReg318Bit31(DispContext* ctx, MUINT32 uiValue) { LL_ModifyReg32(ctx, 0x318, 1u << 31, (uiValue & 1) << 31); }

MUINT32 LL_InitMemory(DispContext* ctx) {
    MUINT32 held[4] = {}, stopped[4] = {};
    // Both groups are read before either is changed, so the end of the function can put back the
    // state found here, whether or not the memory test passed.
    for (MUINT32 i = 0; i < 4; ++i) LL_ReadReg32(ctx, kHeldOutputs[i], &held[i]);
    for (MUINT32 i = 0; i < 4; ++i) LL_ReadReg32(ctx, kStoppedScanouts[i], &stopped[i]);
    for (MUINT32 i = 0; i < 4; ++i) LL_WriteReg32(ctx, kHeldOutputs[i], held[i] | 1u);
    for (MUINT32 i = 0; i < 4; ++i) LL_WriteReg32(ctx, kStoppedScanouts[i], stopped[i] & ~1u);
    // The displays get 1 ms to stop before the memory is touched. The clocks are set up before the
    // controller is brought up, and the test needs both.
    LL_Delay(ctx, 1000);
    LL_McProgramTimings(ctx);
    LL_McSelect(ctx, 0);
    LL_InitMemoryClocks(ctx);
    LL_McBringUp(ctx);
    const MUINT32 uiPassed = LL_MemoryTest(ctx);
    LL_ReportError(ctx, "",
                   uiPassed ? "| ------------   MEMORY INITIALIZED  " : "| -------   ERROR: MEMORY INIT PROBLEM!!!  ",
                   0, 0);
    for (MUINT32 i = 0; i < 4; ++i) LL_WriteReg32(ctx, kHeldOutputs[i], held[i]);
    for (MUINT32 i = 0; i < 4; ++i) LL_WriteReg32(ctx, kStoppedScanouts[i], stopped[i]);
    return uiPassed;
}

MUINT32 LL_ClockSelectUses(const MUINT32 auiSelect[9], MUINT32 uiIndex) {
    if (uiIndex > 4) return 0;
    // Bit 0 is masked off because LL_InitMemoryClocks switches it separately. A select of 0x0B
    // leaves 0x0A = 10, the code of synthesiser 3.
    for (MUINT32 i = 0; i < 9; ++i)
        if ((auiSelect[i] & 0x0E) == kSelectCode[uiIndex]) return 1;
    return 0;
}

MUINT32 LL_ClockMuxUses(MUINT32 uiValue, MUINT32 uiIndex) {
    if (uiIndex > 6 || kMuxFirstCode[uiIndex] == 0) return 0;
    // The two low bits do not matter: 0x47 becomes 0x44, which lies in 0x40-0x48 and so means
    // synthesiser 5. The ranges do not overlap, so a mux value names at most one synthesiser.
    const MUINT32 c = uiValue & 0xFC;
    return (c >= kMuxFirstCode[uiIndex] && c <= kMuxFirstCode[uiIndex] + 8u) ? 1 : 0;
}

MUINT32 LL_InitMemoryClocks(DispContext* ctx) {
    const MUINT8* bios = LL_GetBiosData(ctx);
    const MUINT32 mux = LL_BiosRead32(bios, kBiosClockMux);
    MUINT32 s[9];
    for (MUINT32 i = 0; i < 9; ++i) s[i] = LL_BiosRead32(bios, kBiosSelects + 4 * i);
    LL_WriteReg32(ctx, DISP_CLOCK_MUX, mux);
    LL_Delay(ctx, 100);
    MUINT32 cur[9] = {};
    for (MUINT32 i = 0; i < 9; ++i) LL_ReadReg32(ctx, DISP_CLOCK_SELECT0 + 4 * i, &cur[i]);
    for (MUINT32 i = 1; i < 9; ++i) LL_WriteReg32(ctx, DISP_CLOCK_SELECT0 + 4 * i, cur[i] | 1u);
    // The source bits of 0x20000 are 0, which matches no entry of kSelectCode, so no select names
    // a synthesiser while these are reprogrammed.
    for (MUINT32 i = 0; i < 9; ++i) LL_WriteReg32(ctx, DISP_CLOCK_SELECT0 + 4 * i, 0x20000);
    LL_Delay(ctx, 1000);
    for (MUINT32 n = 0; n < 7; ++n) {
        // Synthesisers 0-4 count as used when a select names them, 5 and 6 when the mux does. The
        // final BIOS values are tested, because the select registers are parked at this point.
        const bool bUsed = n < 5 ? LL_ClockSelectUses(s, n) != 0 : LL_ClockMuxUses(mux, n) != 0;
        if (bUsed) LL_ProgramClockSynth(ctx, n, 0, LL_BiosRead32(bios, kBiosTargets + 4 * n));
    }
    LL_Delay(ctx, 100);
    // Selects 1-8 take their new source with bit 0 set; the second pass then drops that bit unless
    // the BIOS value has it.
    for (MUINT32 i = 1; i < 9; ++i) LL_WriteReg32(ctx, DISP_CLOCK_SELECT0 + 4 * i, s[i] | 1u);
    for (MUINT32 i = 0; i < 9; ++i) LL_WriteReg32(ctx, DISP_CLOCK_SELECT0 + 4 * i, s[i] | 0x20000);
    LL_Delay(ctx, 100);
    return 0;
}

// Adapter for pfnWrite, which takes the value before the register, the reverse of LL_WriteReg32.
void LL_WriteRegArgs(DispContext* ctx, MUINT32 uiValue, MUINT32 uiRegister) { LL_WriteReg32(ctx, uiRegister, uiValue); }

namespace {
void DelayArgs(DispContext* ctx, MUINT32 us) { LL_Delay(ctx, us); }
}  // namespace

// The request is cleared first, so fields not set here are 0. The search works in kHz and the BIOS
// limits are in MHz, so a BIOS value of 1600 becomes 1600000. The second stage takes its VCO range
// from the BIOS but has a fixed output range.
void LL_FillClockSynthRequest(DispContext* ctx, MUINT32 uiIndex, MUINT32 uiFlag, PllRequest* req) {
    const MUINT8* bios = LL_GetBiosData(ctx);
    *req = PllRequest{};
    req->iSynth = MINT32(uiIndex);
    req->iWord1 = 1;
    req->iInFreq = PLL_REFERENCE_KHZ;
    // Synthesiser 4 sits at 0xE30 + 16 = 0xE40; an index of 9 or more gets register 0.
    req->uiRegister = uiIndex < DISP_SYNTHESISERS ? DISP_SYNTH_REGISTER0 + 4 * uiIndex : 0;
    req->iSearchMode = 1;
    req->iOption = (uiFlag && (uiIndex == 3 || uiIndex == 4)) ? 1 : 0;
    req->oStage1 = {0,
                    0,
                    1,
                    64,
                    1,
                    -1,
                    1,
                    32,
                    1,
                    1,
                    64,
                    1,
                    32,
                    MINT32(Mhz(bios, kBiosVco1Min)),
                    MINT32(Mhz(bios, kBiosVco1Min + 4)),
                    MINT32(Mhz(bios, kBiosVco1Min + 16)),
                    MINT32(Mhz(bios, kBiosVco1Min + 20))};
    req->iLockWaitCount = 100;
    req->iMaxUnlockPercent = 0;
    req->iSettleDelay = 10;
    req->oStage2 = {1,
                    0,
                    1,
                    32,
                    1,
                    -1,
                    1,
                    16,
                    1,
                    1,
                    32,
                    1,
                    16,
                    MINT32(Mhz(bios, kBiosVco1Min + 8)),
                    MINT32(Mhz(bios, kBiosVco1Min + 12)),
                    1,
                    1600000};
    req->aiOther[0] = 100;
    req->aiOther[2] = 10;
    req->aiOther[4] = 75000;
    req->aiOther[5] = 300000;
    req->aiOther[6] = 5000;
    req->iMaxErrorPercent = 512;
    req->pfnRead = LL_ReadRegValue;
    req->pfnWrite = LL_WriteRegArgs;
    req->pfnDelay = DelayArgs;
}

MUINT32 LL_ProgramClockSynth(DispContext* ctx, MUINT32 uiIndex, MUINT32 uiFlag, MUINT32 uiFrequency) {
    PllRequest req;
    LL_FillClockSynthRequest(ctx, uiIndex, uiFlag, &req);
    LL_OscillatorOn(ctx, &req);
    return LL_ProgramPll(ctx, 0, uiFrequency, &req) == PLL_OK ? 1 : 0;
}
