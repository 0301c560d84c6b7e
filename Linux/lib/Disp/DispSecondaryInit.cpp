// The secondary family's clock and memory bring-up.
#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispBoardId.h"
#include "Linux/lib/Disp/DispBoardInit.h"
#include "Linux/lib/Disp/DispPll.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispSecondary.h"
#include "Linux/lib/Disp/DispShared.h"

namespace {

// BIOS data fields of the secondary family.
enum : MUINT32 {
    // The three synthesiser fields share one 20-byte record: 4 bytes of target, 4 of fixed value,
    // 12 of limits. For n = 3 they start at 96, 100 and 104. All offsets in this list are in
    // bytes.
    kBiosSynthTarget = 36,  // + 20n: wanted frequency of synthesiser n
    kBiosSynthFixed = 40,   // + 20n: fixed control-register value, 0 = compute
    kBiosSynthLimits = 44,  // + 20n: six 16-bit limits in MHz
    kBiosOutputGate = 412,
    kBiosSources = 512,  // values of 0xE00, 0xE04, 0xE08
    kBiosOscillator = 524,
};

// A 0 entry means the index has no register. The clock set-up uses indexes 0 to 3 only; the
// registers of 6 and 7 are carried across a reset by LL_ResetSecondaryChip.
constexpr MUINT32 kSynthRegister[8] = {0xE30, 0xE34, 0xE38, 0xE3C, 0, 0, 0xE40, 0xE44};
constexpr MUINT32 kClockSources[3] = {0xE00, 0xE04, 0xE08};

// The memory-controller load table: {BIOS word, register, bank}.
struct McLoad {
    MUINT8 ucWord;
    MUINT16 usRegister;
    MUINT8 ucBank;
};
constexpr MUINT16 kBankedPair[12] = {0xF14, 0xF18, 0xF48, 0xF4C, 0xF58, 0xF5C,
                                     0xF68, 0xF6C, 0xF70, 0xF74, 0xF8C, 0xF90};
// Built at compile time: 20 registers written with bank 3, then the same 12 registers once for
// bank 1 and once for bank 2. The BIOS words run from 132 to 175 without a gap, so a register's
// place in its array decides which word it gets.
constexpr auto kMcLoad = [] {
    struct Table {
        McLoad a[44];
    } t{};
    constexpr MUINT16 kBoth[20] = {0xF00, 0xF04, 0xF08, 0xF10, 0xF1C, 0xF20, 0xF24, 0xF28, 0xF2C, 0xF44,
                                   0xF94, 0xF98, 0xF9C, 0xFA0, 0xFC0, 0xFC4, 0xFC8, 0xFCC, 0xFF0, 0xFF8};
    for (MUINT32 i = 0; i < 20; ++i) t.a[i] = {MUINT8(132 + i), kBoth[i], 3};
    for (MUINT32 i = 0; i < 12; ++i) t.a[20 + i] = {MUINT8(152 + i), kBankedPair[i], 1};
    for (MUINT32 i = 0; i < 12; ++i) t.a[32 + i] = {MUINT8(164 + i), kBankedPair[i], 2};
    return t;
}();
static_assert(kMcLoad.a[9].ucWord == 141 && kMcLoad.a[9].usRegister == 0xF44 && kMcLoad.a[19].usRegister == 0xFF8);
static_assert(kMcLoad.a[43].ucWord == 175 && kMcLoad.a[43].usRegister == 0xF90 && kMcLoad.a[43].ucBank == 2);

MUINT32 BiosWord(DispContext* ctx, MUINT32 w) { return LL_BiosRead32(LL_GetBiosData(ctx), 4 * w); }

// Read-for-update of the synthesiser search: only the four synthesiser
// registers are valid; the old value is taken as 0.
MUINT32 CheckSynthRegister(DispContext* ctx, MUINT32 reg) {
    if (reg != 0xE30 && reg != 0xE34 && reg != 0xE38 && reg != 0xE3C) LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    return 0;
}

void Delay(DispContext* ctx, MUINT32 us) { LL_Delay(ctx, us); }

void SetControlBank(DispContext* ctx, MUINT32 v) { LL_WriteBankedRegister(ctx, DISP_SEC_BANK_CONTROL, 3, v); }

}  // namespace

MUINT32 LL_SecondarySynthRegister(MUINT32 i) { return i < 8 ? kSynthRegister[i] : 0; }

// v starts at 0, so a read skipped for a pending code counts as not running; a value with bit 31
// alone does too.
MUINT32 LL_IsOscillatorRunning(DispContext* ctx) {
    MUINT32 v = 0;
    LL_ReadReg32(ctx, DISP_SEC_OSCILLATOR, &v);
    return (v != 0 && v != 0x80000000u) ? 1 : 0;
}

void LL_FillSynthesiserRequest(DispContext* ctx, MUINT32 n, PllRequest* req) {
    const MUINT8* bios = LL_GetBiosData(ctx);
    const MUINT32 base = kBiosSynthLimits + 20 * n;
    // Limits are stored in MHz and handed over in kHz: a stored 400 becomes 400000. For n = 1,
    // base is 64 and mhz(4) reads the 16 bits at 72.
    auto mhz = [&](MUINT32 i) { return MINT32(LL_BiosRead16(bios, base + 2 * i) * 1000); };
    *req = PllRequest{};
    req->iSynth = MINT32(n);
    req->iInFreq = PLL_REFERENCE_KHZ;
    req->uiRegister = LL_SecondarySynthRegister(n);
    req->iSearchMode = 1;
    // Stage 1 takes limits 0, 1, 4 and 5, while stage 2 takes 2 and 3 and ends in fixed numbers,
    // so the BIOS order is not the order of use.
    req->oStage1 = {0, 0, 1, 64, 1, -1, 1, 32, 1, 1, 64, 1, 32, mhz(0), mhz(1), mhz(4), mhz(5)};
    req->iLockWaitCount = 100;
    req->iMaxUnlockPercent = 0;
    req->iSettleDelay = 10;
    req->oStage2 = {1, 0, 1, 32, 1, -1, 1, 16, 1, 1, 32, 1, 16, mhz(2), mhz(3), 1, 1600000};
    req->iMaxErrorPercent = 512;
    req->pfnRead = LL_ReadRegValue;
    req->pfnWrite = LL_WriteRegArgs;
    req->pfnReadForUpdate = CheckSynthRegister;
    req->pfnDelay = Delay;
}

MUINT32 LL_SetupSynthesiser(DispContext* ctx, MUINT32 n, MUINT32 uiFrequency) {
    PllRequest req;
    LL_FillSynthesiserRequest(ctx, n, &req);
    LL_OscillatorOn(ctx, &req);
    return PllCompute(ctx, 0, uiFrequency, &req) == PLL_OK ? 1 : 0;
}

void LL_SetupClocks(DispContext* ctx) {
    MUINT32 v[3] = {};
    for (MUINT32 i = 0; i < 3; ++i) LL_ReadReg32(ctx, kClockSources[i], &v[i]);
    // Bit 0 is set while the other bits still hold, then the others are dropped, then bit 0
    // itself. The end of the function walks the same steps backwards, so the other bits change
    // only while bit 0 is set.
    for (MUINT32 i = 0; i < 3; ++i) LL_WriteReg32(ctx, kClockSources[i], v[i] | 1);
    for (MUINT32 r : kClockSources) LL_WriteReg32(ctx, r, 1);
    for (MUINT32 r : kClockSources) LL_WriteReg32(ctx, r, 0);
    LL_Delay(ctx, 1000);
    const MUINT8* bios = LL_GetBiosData(ctx);
    const MUINT32 s0 = LL_BiosRead32(bios, kBiosSources), s1 = LL_BiosRead32(bios, kBiosSources + 4),
                  s2 = LL_BiosRead32(bios, kBiosSources + 8);
    for (MUINT32 n = 0; n < 4; ++n) {
        if (!LL_IsPairedPin(s0, s1, s2, n)) continue;
        const MUINT32 fixed = LL_BiosRead32(bios, kBiosSynthFixed + 20 * n);
        if (fixed != 0) {
            // A fixed value goes in with bit 31 set and, after the delay, with it clear: 0x1234 is
            // written as 0x80001234 and then as 0x1234. Bit 31 of the BIOS value makes no
            // difference to what is written.
            LL_WriteReg32(ctx, LL_SecondarySynthRegister(n), fixed | 0x80000000u);
            LL_Delay(ctx, 100);
            LL_WriteReg32(ctx, LL_SecondarySynthRegister(n), fixed & ~0x80000000u);
        } else {
            LL_SetupSynthesiser(ctx, n, LL_BiosRead32(bios, kBiosSynthTarget + 20 * n));
        }
    }
    LL_Delay(ctx, 10000);
    for (MUINT32 r : kClockSources) LL_WriteReg32(ctx, r, 1);
    const MUINT32 s[3] = {s0, s1, s2};
    for (MUINT32 i = 0; i < 3; ++i) LL_WriteReg32(ctx, kClockSources[i], s[i] | 1);
    for (MUINT32 i = 0; i < 3; ++i) LL_WriteReg32(ctx, kClockSources[i], s[i]);
    LL_WriteReg32(ctx, DISP_SEC_OSCILLATOR, LL_BiosRead32(bios, kBiosOscillator));
}

void LL_ResetSecondaryChip(DispContext* ctx) {
    constexpr MUINT32 kSaved[4] = {0x360, 0x364, 0xE40, 0xE44};
    MUINT32 regs[4] = {}, config[64] = {};
    for (MUINT32 i = 0; i < 4; ++i) LL_ReadReg32(ctx, kSaved[i], &regs[i]);
    for (MUINT32 i = 0; i < 64; ++i) LL_ReadConfig32(ctx, 4 * i, &config[i]);
    MUINT32 v300 = 0;
    LL_ReadReg32(ctx, 0x300, &v300);
    const MUINT32 c84 = config[0x84 / 4], c8c = config[0x8C / 4];
    // Bits 7 and 10 end up clear; bit 0 and the three 3-bit fields are refilled from configuration
    // words 0x84 and 0x8C. With 0x84 holding 0x241 and 0x8C holding 0, the merged bits are
    // 0x110001.
    v300 &= ~((1u << 7) | (1u << 10) | 1u | (7u << 16) | (7u << 20) | (7u << 24));
    v300 |= (c84 & 1) | (((c84 >> 6) & 7) << 16) | (((c84 >> 9) & 7) << 20) | (((c8c >> 12) & 7) << 24);
    LL_WriteReg32(ctx, 0x300, 0x80);
    LL_WriteConfig32(ctx, 0xE0, 3);
    LL_Delay(ctx, 10000);
    LL_WriteConfig32(ctx, 0xE0, 0);
    LL_Delay(ctx, 10000);
    for (MUINT32 i = 0; i < 64; ++i) {
        const MUINT32 off = 4 * i;
        // 0x44 and 0x48 are the address and data of the register window LL_SecondaryBoardProbe
        // uses, so replaying them would be a register access. Offset 4, the PCI command register,
        // waits until the other words, base addresses included, are back.
        if (off == 4 || off == 0x44 || off == 0x48) continue;
        LL_WriteConfig32(ctx, off, config[i]);
    }
    LL_WriteConfig32(ctx, 4, config[1]);
    constexpr MUINT32 kOrder[4] = {2, 3, 0, 1};
    for (MUINT32 i : kOrder) LL_WriteReg32(ctx, kSaved[i], regs[i]);
    LL_WriteReg32(ctx, 0x300, v300);
}

void LL_SecondaryMemoryStep2(DispContext* ctx) {
    MUINT32 a = 0, b = 0;
    LL_ReadReg32(ctx, DISP_SEC_CONTROLLER_A, &a);
    LL_ReadReg32(ctx, DISP_SEC_CONTROLLER_B, &b);
    LL_WriteReg32(ctx, DISP_SEC_CONTROLLER_A, a | (1u << 5) | (1u << 12) | (1u << 15) | (1u << 23));
    LL_WriteReg32(ctx, DISP_SEC_CONTROLLER_B, b | (1u << 5));
    LL_Delay(ctx, 10);
    LL_WriteReg32(ctx, DISP_SEC_DISPLAY, 2);
    LL_WriteReg32(ctx, DISP_SEC_CLOCK_GATE, 7);
    LL_WriteReg32(ctx, DISP_SEC_OUTPUT_GATE, 0);
    LL_WriteReg32(ctx, 0x1C50, LL_BiosRead32(LL_GetBiosData(ctx), kBiosOutputGate));
}

void LL_SecondaryMemoryStep3(DispContext* ctx) {
    LL_WriteReg32(ctx, 0x8FC, 0);
    LL_ModifyReg32(ctx, 0x920, 1u << 31, 0);
    LL_WriteReg32(ctx, 0x10B0, 64);
}

MUINT32 LL_SecondaryMemoryStep4(DispContext* ctx) {
    LL_WriteReg32(ctx, 0x12B8, 0x70601);
    LL_WriteReg32(ctx, 0x12B0, 0);
    return 0;
}

// Saves four registers, changes them for the duration, and puts the saved values back last, once
// clocks and controller have been programmed. The control register is at 0 while the clocks and
// the table change; LL_LoadMemoryController sets it to 1 itself.
void LL_SecondaryMemoryProgram(DispContext* ctx) {
    constexpr MUINT32 kRegs[4] = {0x1C00, 0x1C04, 0x1800, 0x1A00};
    MUINT32 v[4] = {};
    for (MUINT32 i = 0; i < 4; ++i) LL_ReadReg32(ctx, kRegs[i], &v[i]);
    LL_WriteReg32(ctx, kRegs[0], v[0] | DISP_SEC_DISABLE);
    LL_WriteReg32(ctx, kRegs[1], v[1] | DISP_SEC_DISABLE);
    LL_WriteReg32(ctx, kRegs[2], v[2] & ~1u);
    LL_WriteReg32(ctx, kRegs[3], v[3] & ~1u);
    LL_Delay(ctx, 1000);
    SetControlBank(ctx, 0);
    LL_SetupClocks(ctx);
    LL_LoadMemoryController(ctx);
    for (MUINT32 i = 0; i < 4; ++i) LL_WriteReg32(ctx, kRegs[i], v[i]);
}

void LL_SecondaryFinalStep(DispContext* ctx, MUINT32 uiExtended) {
    // Only bit 0 of uiExtended counts: 3 sets bit 31 and 2 clears it. LL_SecondaryBoardProbe reads
    // the same bit back.
    LL_ModifyReg32(ctx, 0x31C, 1u << 31, (uiExtended & 1) << 31);
}

MUINT32 LL_SecondaryBoardProbe(DispContext* ctx) {
    // Register 0x31C through the configuration-space window.
    MUINT32 v = 0;
    LL_WriteConfig32(ctx, 0x44, 0x31C);
    LL_ReadConfig32(ctx, 0x48, &v);
    return v >> 31;
}

namespace {
// Runs an access with the bank selection set to bank, then puts the old
// selection back when the access left another one.
template <class Access>
void InBank(DispContext* ctx, MUINT32 uiBank, Access access) {
    MUINT32 saved = 0, now = 0;
    LL_ReadReg32(ctx, DISP_SEC_BANK_SELECT, &saved);
    LL_WriteReg32(ctx, DISP_SEC_BANK_SELECT, uiBank & 3);
    access();
    LL_ReadReg32(ctx, DISP_SEC_BANK_SELECT, &now);
    if (now != saved) LL_WriteReg32(ctx, DISP_SEC_BANK_SELECT, saved);
}
}  // namespace

void LL_ReadBankedRegister(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiBank, MUINT32* puiValue) {
    *puiValue = 0;
    InBank(ctx, uiBank, [&] { LL_ReadReg32(ctx, uiRegister, puiValue); });
}

void LL_WriteBankedRegister(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiBank, MUINT32 uiValue) {
    InBank(ctx, uiBank, [&] { LL_WriteReg32(ctx, uiRegister, uiValue); });
}

// Polls in bank 1 until bits 9 and 10 are no longer both set; one clear bit is enough, so 0x200
// ends the wait. After 100000 reads, or on a pending code, the loop simply ends and sets no code
// of its own.
void LL_WaitBankIdle(DispContext* ctx) {
    MUINT32 saved = 0;
    LL_ReadReg32(ctx, DISP_SEC_BANK_SELECT, &saved);
    LL_WriteReg32(ctx, DISP_SEC_BANK_SELECT, 1);
    for (MUINT32 i = 0; i < 100000 && LL_NoError(ctx); ++i) {
        MUINT32 s = 0;
        LL_ReadReg32(ctx, DISP_SEC_BANK_STATUS, &s);
        if ((s & 0x600) != 0x600) break;
    }
    LL_WriteReg32(ctx, DISP_SEC_BANK_SELECT, saved);
}

void LL_LoadMemoryController(DispContext* ctx) {
    MUINT32 id = 0;
    LL_ReadConfig32(ctx, 0, &id);
    for (const McLoad& e : kMcLoad.a) LL_WriteBankedRegister(ctx, e.usRegister, e.ucBank, BiosWord(ctx, e.ucWord));
    SetControlBank(ctx, 1);
    LL_Delay(ctx, 5);
    LL_WaitBankIdle(ctx);
    MUINT32 f00 = 0;
    LL_ReadBankedRegister(ctx, 0xF00, 1, &f00);
    // The old value is read from bank 1 alone, but the result with bit 30 added is written with
    // bank 3.
    LL_WriteBankedRegister(ctx, 0xF00, 3, f00 | (1u << 30));
    LL_WaitBankIdle(ctx);
    SetControlBank(ctx, 0);
    // With the control register at 0 again, 0xF48, 0xF4C, 0xF58 and 0xF5C get the same BIOS words
    // as in the table load: 154 to 157 for bank 1, 166 to 169 for bank 2. If the table's word
    // numbers change, these must follow.
    for (MUINT32 i = 0; i < 4; ++i) LL_WriteBankedRegister(ctx, kBankedPair[2 + i], 1, BiosWord(ctx, 154 + i));
    for (MUINT32 i = 0; i < 4; ++i) LL_WriteBankedRegister(ctx, kBankedPair[2 + i], 2, BiosWord(ctx, 166 + i));
    SetControlBank(ctx, 1);
    LL_Delay(ctx, 5);
    LL_WaitBankIdle(ctx);
}
