/*
 * Brings up the video-memory controller from built-in register tables and then tests the memory
 * through the frame buffer. Table entries pass through LL_McWrite, where an entry in the BIOS data
 * replaces the default, while the steps of the mode sequence go straight to the registers.
 * LL_McBringUp depends on its order: defaults first, then the select, the base and mode sequence,
 * and the final refresh value. LL_MemoryTest shares the context's error status with the register
 * access and stops early once an error is recorded.
 */
#include "Linux/lib/Disp/DispMemCtl.h"

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispShared.h"

namespace {

// One table row. Whether usRegister is a direct register or a sub-index depends on the bIndexed
// flag given to WriteTable, not on the row.
struct RegValue {
    MUINT16 usRegister;
    MUINT32 uiValue;
};

constexpr RegValue kTimings[] = {
    {0xF3C, 0x0E0F0420}, {0xF40, 0x081F060C}, {0xF44, 0x0D080C18}, {0xF48, 0x071F0408}, {0xF4C, 0x091F0904},
    {0xF54, 0x40},       {0xF58, 0x32000000}, {0xF5C, 0},          {0xF60, 0},
};
static_assert(sizeof(kTimings) / sizeof(kTimings[0]) == 9);

constexpr RegValue kDirectDefaults[] = {
    {0xF2C, 0x02C8E8A7}, {0xF30, 0x23A63474}, {0xF34, 0x026655A3}, {0xF38, 0x2B}, {0xF04, 0x0440803E},
};

constexpr RegValue kIndexedDefaults[] = {
    {0xFF, 1},     {0x00, 0},          {0x02, 0x5D},       {0x07, 0},          {0x08, 0},          {0x09, 0},
    {0x0A, 0},     {0x0B, 0},          {0x11, 0},          {0x12, 0x249},      {0x13, 0x249},      {0x16, 0x55},
    {0x17, 0x55},  {0x1A, 0xFFFFFFFF}, {0x1B, 0xFFFFFFFF}, {0x1C, 0xFFFFFFFF}, {0x1D, 0xFFFFFFFF}, {0x23, 0x249},
    {0x24, 0x249}, {0x25, 0x90000},    {0x26, 0xDD22EE11}, {0x27, 0x7788BB44}, {0x2A, 0},
};
static_assert(sizeof(kIndexedDefaults) / sizeof(kIndexedDefaults[0]) == 23);

// The drive-strength sub-registers written again when BIOS byte 70 bit 0 is clear.
constexpr RegValue kDriveAgain[] = {{0x12, 0x249}, {0x13, 0x249}, {0x16, 0x55}, {0x17, 0x55}};

// The mode-register sequence that follows the base value B in 0xF14; each
// step is {register, value or'ed into B (0xF14 only) or written (0xF10)}.
struct McStep {
    MUINT16 usRegister;
    MUINT32 uiValue;
};
constexpr McStep kModeSequence[] = {
    {0xF10, 1},         {0xF14, 0x4000000}, {0xF10, 0x10000}, {0xF14, 0x1000000},
    {0xF14, 0x5000000}, {0xF14, 0x9000000}, {0xF14, 0},
};

enum : MUINT32 { kMcBase = 0xF14, kMcMode = 0xF10, kMcRefresh = 0xF0C };

void WriteTable(DispContext* ctx, const RegValue* t, MUINT32 n, MUINT32 bIndexed) {
    for (MUINT32 i = 0; i < n; ++i) LL_McWrite(ctx, t[i].usRegister, t[i].uiValue, bIndexed);
}

template <MUINT32 N>
void WriteTable(DispContext* ctx, const RegValue (&t)[N], MUINT32 bIndexed) {
    WriteTable(ctx, t, N, bIndexed);
}

// The four test-window registers, opened onto the start of video memory.
constexpr RegValue kWindow[] = {{0x0004, 0}, {0x0008, 0xF0000000}, {0x000C, 0x10001}, {0x0000, 0xA0000000}};

// The test pattern: word n of the first half is n; of the second half, n's
// low 16 bits in the upper half.
MUINT32 Pattern(MUINT32 uiHalf, MUINT32 n) { return uiHalf == 0 ? n : n << 16; }

}  // namespace

void LL_McWriteIndexed(DispContext* ctx, MUINT32 uiBase, MUINT32 uiSub, MUINT32 uiValue) {
    // The data goes out before the index word, because the index word carries the write code.
    // Sub-register 0x12 is written with index 0x11F12 and read with 0x10F12, where the index comes
    // first.
    LL_WriteReg32(ctx, DISP_MC_DATA, uiValue);
    LL_WriteReg32(ctx, DISP_MC_INDEX, DISP_MC_INDEX_WRITE + uiBase + uiSub);
}

void LL_McReadIndexed(DispContext* ctx, MUINT32 uiBase, MUINT32 uiSub, MUINT32* puiValue) {
    LL_WriteReg32(ctx, DISP_MC_INDEX, DISP_MC_INDEX_READ + uiBase + uiSub);
    LL_ReadReg32(ctx, DISP_MC_DATA, puiValue);
}

MUINT32 LL_McGetOverride(DispContext* ctx, MUINT32 uiRegister, MUINT32* puiValue) {
    MUINT32 uiValue = 0, uiMask = 0xFFFFFFFFu;
    if (puiValue == nullptr || !LL_BiosFindEntry(LL_GetBiosData(ctx), uiRegister, &uiValue, &uiMask)) return 0;
    // A partial mask merges the entry with the live register: current 0x1234, mask 0xFF and value
    // 0x56 give 0x1256. The value is not masked here, so its bits must already lie within the
    // mask.
    if (uiMask != 0xFFFFFFFFu) {
        MUINT32 cur = 0;
        LL_ReadReg32(ctx, uiRegister, &cur);
        uiValue = (cur & ~uiMask) | uiValue;
    }
    *puiValue = uiValue;
    return 1;
}

void LL_McWrite(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiDefault, MUINT32 bIndexed) {
    MUINT32 uiValue = uiDefault;
    if (bIndexed) {
        MUINT32 uiMask = 0;
        // The result is ignored because uiValue already holds the default. The key is the
        // sub-index plus 0x8000, for example 0x8012, and the entry's mask is not applied to
        // indexed registers.
        LL_BiosFindEntry(LL_GetBiosData(ctx), uiRegister + DISP_MC_INDEXED_KEY, &uiValue, &uiMask);
        LL_McWriteIndexed(ctx, DISP_MC_INDEX_BASE, uiRegister, uiValue);
        return;
    }
    // LL_McGetOverride stores nothing when there is no entry, so the default survives.
    LL_McGetOverride(ctx, uiRegister, &uiValue);
    LL_WriteReg32(ctx, uiRegister, uiValue);
}

void LL_McProgramTimings(DispContext* ctx) { WriteTable(ctx, kTimings, 0); }

void LL_McSelect(DispContext* ctx, MUINT32 bOn) {
    // Written directly, so a BIOS entry cannot replace the select value.
    LL_McWriteIndexed(ctx, DISP_MC_INDEX_BASE, DISP_MC_SELECT_SUB, bOn ? 1 : 0);
}

void LL_McBringUp(DispContext* ctx) {
    WriteTable(ctx, kDirectDefaults, 0);
    WriteTable(ctx, kIndexedDefaults, 1);
    LL_McSelect(ctx, 1);
    LL_WriteReg32(ctx, kMcRefresh, 0x200000);

    MUINT32 b = 0;
    // Clears the top byte of an override to make room for the step codes or'ed in below. With the
    // default 0xD00006, step 0x5000000 writes 0x5D00006.
    b = LL_McGetOverride(ctx, kMcBase, &b) ? (b & ~(0x8000u | 0xFF000000u)) : 0xD00006u;
    b &= ~1u;
    LL_WriteReg32(ctx, kMcBase, b);
    LL_WriteReg32(ctx, kMcBase, b | 0x2000000);
    LL_Delay(ctx, 10);
    // The steps must run in table order. The last one, with value 0, leaves the plain base value
    // in 0xF14.
    for (const McStep& s : kModeSequence)
        LL_WriteReg32(ctx, s.usRegister, s.usRegister == kMcBase ? (b | s.uiValue) : s.uiValue);
    LL_Delay(ctx, 10);

    MUINT32 mode = 0;
    // The mask keeps bits 8-15 and 17-22 of an override, so bit 16, which the sequence above sets
    // in this register, is clear in the final mode.
    mode = LL_McGetOverride(ctx, kMcMode, &mode) ? (mode & 0x7EFF00u) : 0xC7200u;
    LL_WriteReg32(ctx, kMcMode, mode);
    LL_WriteReg32(ctx, kMcBase, b | 0x10000000);

    if (!(LL_BiosRead8(LL_GetBiosData(ctx), 70) & 1)) {
        MUINT32 v = 0;
        LL_ReadReg32(ctx, DISP_MC_WINDOW_CONTROL, &v);
        LL_WriteReg32(ctx, DISP_MC_WINDOW_CONTROL, v | (1u << 30));
        WriteTable(ctx, kDriveAgain, 1);
    }
    LL_Delay(ctx, 10);
    LL_McWrite(ctx, 0xF08, 0x4A00000, 0);
    MUINT32 refresh = 0;
    if (!LL_McGetOverride(ctx, kMcRefresh, &refresh)) refresh = 0;
    // Bit 21 is set again here because this write replaces the value loaded before the sequence.
    LL_WriteReg32(ctx, kMcRefresh, refresh | 0x200000);
    LL_Delay(ctx, 10);
}

MUINT32 LL_MemoryTest(DispContext* ctx) {
    MUINT32 state = 0;
    LL_ReadReg32(ctx, DISP_MC_STATE, &state);
    // A state of all ones returns 1 at once: no window register is written and no memory is
    // touched.
    if (state == 0xFFFFFFFFu) return 1;
    const bool bUsable = (state & DISP_MC_STATE_READY) && !(state & DISP_MC_STATE_FAULT);
    // The window is opened even when the state says unusable; only the pattern test is skipped
    // then, and the result stays 0.
    for (const RegValue& w : kWindow) LL_WriteReg32(ctx, w.usRegister, w.uiValue);
    MUINT32 uiResult = 0;
    if (bUsable) {
        // Write both halves, then read them back in the same order; a loop
        // that a register failure stopped proves nothing and fails the test.
        bool bDiffers = false;
        // The second half starts at byte 0x40000, so its word 5 lies at 0x40014 and holds 0x50000.
        // Both halves are filled before reading because, if the second aliased the first, word 1
        // would read back 0x10000 instead of 1.
        for (MUINT32 h = 0; h < 2 && LL_NoError(ctx); ++h)
            for (MUINT32 n = 0; n < DISP_MC_TEST_WORDS && LL_NoError(ctx); ++n)
                LL_WriteFrameBuffer32(ctx, 4 * (h * 0x10000 + n), Pattern(h, n));
        for (MUINT32 h = 0; h < 2 && LL_NoError(ctx) && !bDiffers; ++h)
            for (MUINT32 n = 0; n < DISP_MC_TEST_WORDS && LL_NoError(ctx); ++n) {
                // Starts as the complement of the expected word, so a read that stores nothing
                // cannot pass as a match.
                MUINT32 v = ~Pattern(h, n);
                LL_ReadFrameBuffer32(ctx, 4 * (h * 0x10000 + n), &v);
                if (LL_NoError(ctx) && v != Pattern(h, n)) {
                    bDiffers = true;
                    break;
                }
            }
        uiResult = (!bDiffers && LL_NoError(ctx)) ? 1 : 0;
    }
    // Only this error is removed; others stay in the context for the caller. The result was
    // settled above and does not change.
    if (LL_GetStatus(ctx) == DISP_ERR_NOT_PERMITTED) LL_ClearStatus(ctx);
    return uiResult;
}
