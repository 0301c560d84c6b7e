#include "Linux/lib/Disp/DispEncoder.h"

#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispI2c.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTimingTables.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// ---------------------------------------------------------------------------
// Tables

// Keys of the television parameter table, as ranges.
constexpr MUINT8 kTvKeyRanges[4][2] = {{0, 38}, {48, 60}, {63, 66}, {99, 109}};

// The rows the programming receives (keys 0, 19 and 22); the others carry
// only their key.
constexpr DispTvRegisterRow kGivenRows[3] = {
    {{0, 840, 500, 256, 20, 13, 0x300AE7C4, 0x300AE7C4, 265, 43, 304, 11}},
    {{19, 882, 525, 137, 124, 63, 0x21041041, 0x21041950, 81, 35, 253, 34}},
    {{22, 882, 625, 417, 75, 38, 0x292DEB3A, 0x292DEB3A, 81, 35, 304, 0}},
};

struct TvRegisterTable {
    DispTvRegisterRow aRow[DISP_TV_REGISTER_ROWS];
};
constexpr TvRegisterTable BuildTvRegisters() {
    TvRegisterTable t{};
    MUINT32 n = 0;
    for (const auto& r : kTvKeyRanges)
        for (MUINT32 k = r[0]; k <= r[1]; ++k) {
            t.aRow[n].auiWord[0] = k;
            for (const DispTvRegisterRow& g : kGivenRows)
                if (g.auiWord[0] == k) t.aRow[n] = g;
            ++n;
        }
    return t;
}
constexpr TvRegisterTable kTvRegisters = BuildTvRegisters();
static_assert(kTvRegisters.aRow[DISP_TV_REGISTER_ROWS - 1].auiWord[0] == 109, "67 keys, the last 109");
static_assert(kTvRegisters.aRow[19].auiWord[6] == 0x21041041 && kTvRegisters.aRow[22].auiWord[3] == 417);

// Keys of standard 1 (all other keys 0-36 are standard 0).
constexpr MUINT8 kStandard1Keys[] = {2, 3, 6, 7, 10, 11, 12, 16, 17, 18, 19, 20, 21, 28, 29, 30, 34, 35, 36};

struct TvStandardTable {
    DispTvStandardRow aRow[DISP_TV_STANDARD_ROWS];
};
constexpr TvStandardTable BuildTvStandards() {
    TvStandardTable t{};
    for (MUINT32 k = 0; k < DISP_TV_STANDARD_ROWS / 3; ++k)
        for (MUINT32 r = 0; r < 3; ++r) {
            DispTvStandardRow& row = t.aRow[3 * k + r];
            row.ucKey = MUINT8(k);
            row.ucRow = MUINT8(r + 1);
            for (MUINT8 s : kStandard1Keys)
                if (s == k) row.ucStandard = 1;
        }
    return t;
}
constexpr TvStandardTable kTvStandards = BuildTvStandards();
static_assert(kTvStandards.aRow[3 * 19].ucStandard == 1 && kTvStandards.aRow[0].ucStandard == 0);
static_assert(kTvStandards.aRow[3 * 22].ucStandard == 0 && kTvStandards.aRow[110].ucKey == 36);

// Standard records: number, flags (bit 1 selects word 7 of the register
// row), register 0x01 bits 0-1, -, register 0x07, register 0x08 bits 0-2, -,
// register 0x03 bits 0-2, register 0x01 bits 2-3, -.
constexpr MUINT32 kStandardRecords[2][10] = {
    {0, 0, 3, 0, 109, 2, 0, 5, 1, 109},
    {1, 0, 3, 0, 131, 2, 0, 5, 1, 131},
};

// PLL rows of the digital link (registers 0x31-0x37) by variant and clock.
struct PllRow {
    MUINT32 uiBelowKhz;  // the row serves clocks below this
    MUINT8 aucBytes[7];
};
constexpr PllRow kPllVariant1[3] = {
    {32000, {0x00, 0x23, 0x08, 0x16, 0x30, 0x10, 0x00}},
    {65000, {0x00, 0x23, 0x08, 0x16, 0x30, 0x60, 0x00}},
    {0xFFFFFFFFu, {0x00, 0x2D, 0x06, 0x26, 0x30, 0xA0, 0x00}},
};
constexpr PllRow kPllVariant0[2] = {
    {65000, {0x00, 0x23, 0x08, 0x16, 0x30, 0x60, 0x00}},
    {0xFFFFFFFFu, {0x00, 0x2D, 0x06, 0x26, 0x70, 0xA0, 0x00}},
};

constexpr MUINT8 kTvFixedPairs[4][2] = {{0x1D, 0x48}, {0x02, 0x60}, {0x08, 0x43}, {0x1F, 0x80}};

// Option settings 5-8: register 0x21 bits 3-4 and register 0x01 bit 6.
constexpr MUINT8 kOption21[4] = {0, 0, 0x10, 0};
constexpr MUINT8 kOption01[4] = {0, 0, 0x40, 0};

// The order in which the serializer bytes of an SDI row go to base+1 to base+15.
constexpr MUINT8 kSerializerOrder[15] = {0, 2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11, 13, 14};

// ---------------------------------------------------------------------------
// Register access on the encoder's bus.

MUINT32 Read(DispContext* ctx, MUINT32 uiTarget, MUINT32 uiRegister) {
    MUINT8 v = 0;
    LL_I2cRead(ctx, uiTarget, uiRegister, &v, 1);
    return v;
}
void Write(DispContext* ctx, MUINT32 uiTarget, MUINT32 uiRegister, MUINT32 uiValue) {
    MUINT8 v = MUINT8(uiValue);
    LL_I2cWrite(ctx, uiTarget, uiRegister, &v, 1);
}
// Read-modify-write of a field: (value & ~mask) | (bits & mask).
void Field(DispContext* ctx, MUINT32 uiTarget, MUINT32 uiRegister, MUINT32 uiMask, MUINT32 uiBits) {
    Write(ctx, uiTarget, uiRegister, (Read(ctx, uiTarget, uiRegister) & ~uiMask) | (uiBits & uiMask));
}

// ---------------------------------------------------------------------------
// Set-up steps.

void SetupKind1(DispContext* ctx, MUINT32 uiTarget, MUINT32 uiVariant) {
    Write(ctx, uiTarget, 0x49, 0x10);
    Write(ctx, uiTarget, 0x21, 0x0B);
    Write(ctx, uiTarget, 0x22, 0x16);
    if (uiVariant != 2) return;
    Field(ctx, uiTarget, 0x1E, 0x80, 0);
    Write(ctx, uiTarget, 0x08, 0x20);
}

// False for a variant that has no digital link.
bool SetupKind2(DispContext* ctx, MUINT32 uiTarget, MUINT32 uiClock, MUINT32 uiVariant) {
    if (uiVariant > 1) return false;
    Write(ctx, uiTarget, 0x49, 0xCE);
    Write(ctx, uiTarget, 0x23, 0x04);
    const PllRow* row = kPllVariant1;
    if (uiVariant == 0) {
        Write(ctx, uiTarget, 0x70, 0xA0);
        row = kPllVariant0;
    }
    while (uiClock >= row->uiBelowKhz) ++row;
    for (MUINT32 i = 0; i < 7; ++i) Write(ctx, uiTarget, 0x31 + i, row->aucBytes[i]);
    return true;
}

void ApplySetting(DispContext* ctx, MUINT32 uiTarget, MUINT32 uiSetting) {
    const MUINT32 i = uiSetting - 5;
    const bool bKnown = uiSetting >= 5 && uiSetting <= 8;
    Field(ctx, uiTarget, 0x21, 0x18, bKnown ? kOption21[i] : 0);
    Field(ctx, uiTarget, 0x01, 0x40, bKnown ? kOption01[i] : 0);
}

void ProgramTv(DispContext* ctx, MUINT32 uiTarget, MUINT32 uiKey) {
    Write(ctx, uiTarget, 0x1C, 0x00);
    Write(ctx, uiTarget, 0x1F, 0x80);
    const MUINT32* std = LLCHR_GetTvStandard(uiKey);
    const DispTvRegisterRow* row = LLCHR_GetTvRegisters(uiKey);
    if (std == nullptr) std = kStandardRecords[0];
    if (row == nullptr) return;
    const MUINT32* w = row->auiWord;
    Write(ctx, uiTarget, 0x15, 0x00);
    Write(ctx, uiTarget, 0x49, 0x20);
    for (const auto& p : kTvFixedPairs) Write(ctx, uiTarget, p[0], p[1]);
    const MUINT32 r02 = Read(ctx, uiTarget, 0x02);
    Write(ctx, uiTarget, 0x1C, 0x08);
    Write(ctx, uiTarget, 0x10, 0x44);
    Write(ctx, uiTarget, 0x02, (r02 & 0xE0) | 0x90);
    Write(ctx, uiTarget, 0x21, std[0] == 1 ? 0 : 2);
    ApplySetting(ctx, uiTarget, 5);
    Write(ctx, uiTarget, 0x07, std[4]);
    Field(ctx, uiTarget, 0x08, 0x07, std[5]);
    Field(ctx, uiTarget, 0x03, 0x07, std[7]);
    Field(ctx, uiTarget, 0x01, 0x03, std[2]);
    Field(ctx, uiTarget, 0x01, 0x0C, std[8] << 2);
    Write(ctx, uiTarget, 0x01, 0x67);
    Write(ctx, uiTarget, 0x00, w[3]);
    const MUINT32 uiSubcarrier = (std[1] & 2) ? w[7] : w[6];
    for (MUINT32 i = 0; i < 4; ++i) Write(ctx, uiTarget, 0x0C + i, uiSubcarrier >> (24 - 8 * i));
    Write(ctx, uiTarget, 0x0A, w[5]);
    Write(ctx, uiTarget, 0x0B, w[4]);
    Field(ctx, uiTarget, 0x09, 0x1C, ((w[4] >> 8) & 3) << 3 | ((w[5] >> 8) & 1) << 2);
    Field(ctx, uiTarget, 0x09, 0x01, (w[3] >> 8) & 1);
    Write(ctx, uiTarget, 0x1E, 0x12);
    if (w[8] != 0) {
        Write(ctx, uiTarget, 0x04, w[8]);
        Write(ctx, uiTarget, 0x03, ((Read(ctx, uiTarget, 0x03) & 0xDF) | ((w[8] >> 8) << 5)) & 0xFF);
    }
    Write(ctx, uiTarget, 0x05, w[9]);
    Write(ctx, uiTarget, 0x06, w[10]);
    Field(ctx, uiTarget, 0x03, 0x18, ((w[9] >> 8) & 1) << 4 | ((w[10] >> 8) & 1) << 3);
    Write(ctx, uiTarget, 0x48, 0x18);
    Write(ctx, uiTarget, 0x14, uiKey < 48 ? 0x82 : 0x81);
}

// A pulse on one bit of a register: cleared, then set.
void PulseLow(DispContext* ctx, MUINT32 uiTarget, MUINT32 uiRegister, MUINT32 uiBit) {
    Field(ctx, uiTarget, uiRegister, uiBit, 0);
    Field(ctx, uiTarget, uiRegister, uiBit, uiBit);
}

void Relock(DispContext* ctx, MUINT32 uiTarget, MUINT32 uiLevel) {
    if (uiLevel == 2) PulseLow(ctx, uiTarget, 0x49, 0x40);
    if (uiLevel == 1 || uiLevel == 2) PulseLow(ctx, uiTarget, 0x48, 0x08);
}

bool LockBit(DispContext* ctx, MUINT32 uiTarget) { return (Read(ctx, uiTarget, 0x4D) & 4) != 0; }

// Three consecutive reads with the lock bit within 150 reads.
bool WaitLock(DispContext* ctx, MUINT32 uiTarget) {
    MUINT32 uiRun = 0;
    for (MUINT32 i = 0; i < 150 && uiRun < 3; ++i) uiRun = LockBit(ctx, uiTarget) ? uiRun + 1 : 0;
    return uiRun == 3;
}

// Twenty reads, every one with the lock bit.
bool LockStable(DispContext* ctx, MUINT32 uiTarget) {
    for (MUINT32 i = 0; i < 20; ++i)
        if (!LockBit(ctx, uiTarget)) return false;
    return true;
}

}  // namespace

const DispTvRegisterRow* LLCHR_GetTvRegisters(MUINT32 uiKey) {
    for (const DispTvRegisterRow& r : kTvRegisters.aRow)
        if (r.auiWord[0] == uiKey) return &r;
    return nullptr;
}

const MUINT32* LLCHR_GetTvStandard(MUINT32 uiKey) {
    for (const DispTvStandardRow& r : kTvStandards.aRow)
        if (r.ucKey == uiKey) return kStandardRecords[r.ucStandard];
    return nullptr;
}

void LLCHR_Reset(DispContext* ctx, MUINT32 uiTarget, MUINT32 uiMode) {
    const MUINT32 uiKept = (uiMode & 1) ? Read(ctx, uiTarget, 0x1E) : 0;
    static constexpr MUINT8 kOrder[2][3] = {{0x10, 0x08, 0x18}, {0x08, 0x18, 0x10}};
    for (MUINT8 v : kOrder[(uiMode >> 1) & 1]) Write(ctx, uiTarget, 0x48, v);
    if (!(uiMode & 1)) return;
    Write(ctx, uiTarget, 0x49, 0x1E);
    Write(ctx, uiTarget, 0x1E, (Read(ctx, uiTarget, 0x1E) & 0x0F) | (uiKept & 0xF0));
}

void LLCHR_Disable(DispContext* ctx, DispLinkRecord* link) {
    if (link != nullptr) LLCHR_Reset(ctx, link->uiBus, 1);
}

void LLCHR_Program(DispContext* ctx, DispLinkRecord* link, const DispCrtcTiming* timing, MUINT32 uiConnectorKind,
                   MUINT32 uiTvKey) {
    if (link == nullptr || timing == nullptr) return;
    const MUINT32 uiTarget = link->uiBus, uiVariant = link->uiKindIndex;
    LLCHR_Reset(ctx, uiTarget, 3);
    Write(ctx, uiTarget, 0x1C, 0x00);
    Write(ctx, uiTarget, 0x1F, 0x80);
    bool bNoDigitalLink = false;
    switch (uiConnectorKind) {
    case 1: SetupKind1(ctx, uiTarget, uiVariant); break;
    case 2: bNoDigitalLink = !SetupKind2(ctx, uiTarget, timing->uiPixelClock, uiVariant); break;
    case 3:
    case 4: ProgramTv(ctx, uiTarget, uiTvKey); break;
    default: break;
    }
    Write(ctx, uiTarget, 0x48, uiVariant == 2 ? 0x98 : 0x18);
    if (uiConnectorKind == 2) LLCHR_LockSequence(ctx, uiTarget);
    // Reported last, so that the rest of the set-up still reaches the encoder.
    if (bNoDigitalLink) LL_SetError(ctx, "LLCHR_SetupKind2", "", 0, DISP_ERR_NOT_PERMITTED);
}

MUINT32 LLCHR_LockSequence(DispContext* ctx, MUINT32 uiTarget) {
    MUINT32 uiState = 0, uiFirst = 0, uiSecond = 0, uiStep = 0;
    bool bEnd = false;
    while (!bEnd && uiStep < DISP_LOCK_STEPS) {
        switch (uiState) {
        case 0:
            Field(ctx, uiTarget, 0x23, 0x04, 0x04);
            Field(ctx, uiTarget, 0x35, 0x40, 0x40);
            uiState = 2;
            break;
        case 2: uiState = WaitLock(ctx, uiTarget) ? 3 : 4; break;
        case 3:
            if (LockStable(ctx, uiTarget))
                bEnd = true;
            else
                uiState = 4;
            break;
        case 4:
            if (uiFirst < 4) Relock(ctx, uiTarget, 1);
            uiState = uiFirst < 4 ? 2 : 5;
            ++uiFirst;
            break;
        default:
            if (uiSecond == 0) {
                Relock(ctx, uiTarget, 2);
                uiFirst = 0;
                uiState = 2;
            } else {
                bEnd = true;
            }
            ++uiSecond;
            break;
        }
        ++uiStep;
    }
    return uiStep;
}

void LLCHR_SenseLoad(DispContext* ctx, MUINT32 uiTarget, MUINT32* puiResult) {
    const bool bId81 = Read(ctx, uiTarget, 0x4A) == 0x81;
    const MUINT32 uiKept08 = bId81 ? Read(ctx, uiTarget, 0x08) : 0;
    if (bId81) Write(ctx, uiTarget, 0x08, 0x20);
    const MUINT32 uiKept48 = Read(ctx, uiTarget, 0x48);
    Write(ctx, uiTarget, 0x48, 0x18);
    const MUINT32 uiKept49 = Read(ctx, uiTarget, 0x49);
    Write(ctx, uiTarget, 0x49, uiKept49 & ~0x1Fu);
    const MUINT32 uiKept21 = Read(ctx, uiTarget, 0x21);
    Write(ctx, uiTarget, 0x21, uiKept21 & ~1u);
    Field(ctx, uiTarget, 0x20, 1, 1);
    Field(ctx, uiTarget, 0x20, 1, 0);
    const MUINT32 S = Read(ctx, uiTarget, 0x20);
    static constexpr MUINT32 kChannels[4] = {0, 0x8000, 0x4000, 0xC000};  // by bits 2 and 1
    MUINT32 r = kChannels[(S >> 1) & 3];
    if (S & 8) r |= 0x2000;
    if (S & 0x10) r |= 0x10000;
    Write(ctx, uiTarget, 0x49, uiKept49);
    Write(ctx, uiTarget, 0x21, uiKept21);
    if (uiKept48 != 0x18) Write(ctx, uiTarget, 0x48, uiKept48);
    // The encoder whose identification set register 0x08 for the sense gets
    // its value back.
    if (bId81) Write(ctx, uiTarget, 0x08, uiKept08);
    if (puiResult != nullptr) *puiResult = r;
}

MUINT32 LLCHR_HasInterrupt(DispContext*, const DispLinkRecord* link) {
    return (link != nullptr && (link->uiKindIndex == 128 || link->uiKindIndex == 131)) ? 1 : 0;
}

MUINT32 LL_GetSdiTiming(DispModeTiming* rec, MUINT32 uiKey) {
    const DispSdiParamRow* row = LL_FindSdiParamRow(uiKey);
    if (row == nullptr || rec == nullptr) return 0;
    LL_FillFromParamRow(rec, &row->oTiming);
    LL_ComputeModeRates(rec);
    return 1;
}

MUINT32 LL_SdiSerializerBase(MUINT32 uiIndex) {
    return uiIndex == 0 ? DISP_SDI_BASE0 : uiIndex == 1 ? DISP_SDI_BASE0 + 0x100 : 0;
}

void LL_SdiProgram(DispContext* ctx, DispLinkRecord* link, MUINT32 uiKey) {
    const DispSdiParamRow* row = LL_FindSdiParamRow(uiKey);
    if (link == nullptr || row == nullptr) return;
    const MUINT32 uiBase = LL_SdiSerializerBase(link->ucLaneA);
    for (MUINT32 i = 0; i < 15; ++i) Write(ctx, link->uiBus, uiBase + 1 + i, row->aucSerializer[kSerializerOrder[i]]);
    Write(ctx, link->uiBus, uiBase, 1);
}

void LL_SdiDisable(DispContext* ctx, DispLinkRecord* link) {
    if (link != nullptr) Write(ctx, link->uiBus, LL_SdiSerializerBase(link->ucLaneA), 0);
}
