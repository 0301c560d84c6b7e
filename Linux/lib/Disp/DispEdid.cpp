/*
 * Checks, edits and decodes the EDID a monitor supplies and turns it into a list of mode ids.
 * LL_ReadEdidOverDdc fills the caller's buffer with blocks whose sums have been checked;
 * LL_BuildEdidModeList then walks the base block and a CEA extension and gives a mode id and a
 * flag word per entry. LL_DecodeModeReference takes such a flag word back to the descriptor it
 * came from and returns the timing. Nothing is kept between calls, so the same EDID bytes must be
 * at hand when a flag word is decoded.
 */
#include "Linux/lib/Disp/DispEdid.h"

#include "Linux/lib/Disp/DispFormats.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispI2c.h"
#include "Linux/lib/Disp/DispMonitorNames.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTimings.h"

namespace {

// VESA DMT standard-timing codes of the library's DMT rows.
struct StandardCode {
    // The two bytes as they stand in the EDID: 0x61, 0x40 is (97 + 31) * 8 = 1024 pixels wide,
    // 4:3, 60 Hz. ucDmt is a row of the library's table, not VESA's own DMT ID.
    MUINT8 ucB0, ucB1;
    MUINT8 ucDmt;
};
constexpr StandardCode kStandardCodes[] = {
    {0x31, 0xD9, 0},  {0x31, 0x04, 4},  {0x31, 0x40, 3},  {0x31, 0x4F, 5},  {0x31, 0x59, 6},  {0x45, 0x40, 8},
    {0x45, 0x4C, 9},  {0x45, 0x4F, 10}, {0x45, 0x59, 11}, {0x4B, 0xC0, 12}, {0x61, 0x40, 14}, {0x61, 0x4A, 15},
    {0x61, 0x4F, 16}, {0x61, 0x59, 17}, {0x71, 0x4F, 18}, {0x81, 0x40, 23}, {0x81, 0x59, 24}, {0x81, 0x80, 25},
    {0x81, 0x8F, 26}, {0x81, 0x99, 27}, {0x8B, 0xC0, 28}, {0x90, 0x40, 30}, {0x90, 0x4F, 31}, {0x90, 0x59, 32},
    {0x95, 0x00, 34}, {0x95, 0x0F, 35}, {0x95, 0x19, 36}, {0xA9, 0x40, 37}, {0xA9, 0x45, 38}, {0xA9, 0x4A, 39},
    {0xA9, 0x4F, 40}, {0xA9, 0x59, 41}, {0xB3, 0x00, 43}, {0xB3, 0x0F, 44}, {0xB3, 0x19, 45}, {0xC1, 0x40, 46},
    {0xC1, 0x4F, 47}, {0xC9, 0x40, 48}, {0xC9, 0x4F, 49}, {0xD1, 0x00, 50}, {0xD1, 0x0F, 52}, {0xD1, 0x19, 53},
    {0xD1, 0x40, 54}, {0xD1, 0x4F, 55}, {0x81, 0x00, 56}, {0x81, 0x0F, 57}, {0x81, 0x19, 58}, {0xD1, 0xC0, 81},
    {0x81, 0xC0, 82}, {0xA9, 0xC0, 84}, {0xE1, 0xC0, 85},
};
static_assert(sizeof(kStandardCodes) / sizeof(kStandardCodes[0]) == 51);

constexpr MUINT8 kNone = 0xFF;
// Established timings: bytes 35-36 as one little-endian word, bit -> DMT row.
constexpr MUINT8 kEstablished[16] = {8, 7, 5, 4, kNone, 3, kNone, kNone, 26, 16, 15, 14, 13, kNone, 10, 9};
// CEA short video codes 0-34 -> CEA row.
constexpr MUINT8 kShortVideo[35] = {
    kNone, 0,  1,  1,     3,     4,     kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, 5,  5,  7,  8,
    8,     10, 11, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, 12,    12,    14,    15, 16, 17,
};

// The size is tested first, so byte 128 is read just when a second block is there. Exactly one
// extension is accepted, and it must carry tag 2, the CEA extension.
const MUINT8* Extension(const MUINT8* edid, MUINT32 uiSize) {
    return (uiSize >= DISP_EDID_SIZE && edid[126] == 1 && edid[128] == 2) ? edid + 128 : nullptr;
}

// The offset of an extension's first detailed descriptor when it is sane.
bool ExtensionDescriptorStart(const MUINT8* ext, MUINT32* puiD) {
    const MUINT32 d = ext[2];
    // An 18-byte descriptor at 109 ends at byte 126, just before the checksum byte 127; below 4
    // the offset would point into the block's own header.
    if (d < 4 || d > 109) return false;
    *puiD = d;
    return true;
}

// The n-th detailed descriptor of an extension (offset at most 109).
const MUINT8* ExtensionDescriptor(const MUINT8* ext, MUINT32 n) {
    MUINT32 d = 0;
    if (ext == nullptr || ext[0] != 2 || !ExtensionDescriptorStart(ext, &d)) return nullptr;
    for (MUINT32 i = 0;; ++i) {
        const MUINT32 off = d + 18 * i;
        // A zero pixel clock ends the list. With d = 4 the offsets run 4, 22, 40, 58, 76, 94; the
        // next, 112, is past 109, so the walk stops even in a block without an end mark.
        if (off > 109 || (ext[off] == 0 && ext[off + 1] == 0)) return nullptr;
        if (i == n) return ext + off;
    }
}

bool ValidBlock(const MUINT8* block, bool bHeader) {
    return LL_EdidBlockSum(block) && (!bHeader || LL_EdidHasHeader(block));
}

}  // namespace

MUINT32 LL_EdidBlockSum(const MUINT8* block) {
    MUINT32 s = 0;
    for (MUINT32 i = 0; i < DISP_EDID_BLOCK; ++i) s += block[i];
    return (s & 0xFF) == 0 ? 1 : 0;
}

MUINT32 LL_EdidSetChecksum(MUINT8* buffer, MUINT32 uiPosition, MUINT32 uiLength) {
    buffer[uiPosition] = 0;
    MUINT32 s = 0;
    for (MUINT32 i = 0; i < uiLength; ++i) s += buffer[i];
    // The old checksum byte was zeroed before summing so that it does not count. A sum of 0x1234
    // stores 0xCC, as 0x34 + 0xCC = 0x100.
    buffer[uiPosition] = MUINT8(0u - s);
    return 1;
}

MUINT32 LL_EdidHasHeader(const MUINT8* e) {
    static constexpr MUINT8 kHeader[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    return LL_MemCmp(e, kHeader, 8) == 0 ? 1 : 0;
}

MUINT32 LL_EdidIsValid(const MUINT8* edid, MUINT32 uiSize, MUINT32 bSkipHeader) {
    if (uiSize > DISP_EDID_SIZE) return 0;
    if (!bSkipHeader && !LL_EdidHasHeader(edid)) return 0;
    for (MUINT32 b = 0; b + DISP_EDID_BLOCK <= uiSize; b += DISP_EDID_BLOCK)
        if (!LL_EdidBlockSum(edid + b)) return 0;
    return 1;
}

MUINT32 LL_EdidIsValidBlocks(const MUINT8* edid, MUINT32 uiSize) {
    if (uiSize < DISP_EDID_BLOCK || uiSize > DISP_EDID_SIZE) return 0;
    for (MUINT32 b = 0; b + DISP_EDID_BLOCK <= uiSize; b += DISP_EDID_BLOCK)
        if (!ValidBlock(edid + b, b == 0)) return 0;
    return 1;
}

// With the header the result is 16 plus the revision, so 1.3 gives 19 and 1.4 gives 20, the
// threshold of the two tests below. Without it byte 0 is returned.
MUINT32 LL_EdidVersion(const MUINT8* e) { return LL_EdidHasHeader(e) ? (e[19] & 15) + 16u : e[0]; }
MUINT32 LL_EdidIsDisplayPort(const MUINT8* e) { return (LL_EdidVersion(e) >= 20 && (e[20] & 15) == 5) ? 1 : 0; }
// 0xB0 is the digital bit 0x80 plus depth code 3 in bits 4 to 6, which EDID 1.4 defines as 10 bits
// per colour.
MUINT32 LL_EdidIs10Bit(const MUINT8* e) { return (LL_EdidVersion(e) >= 20 && (e[20] & 0xF0) == 0xB0) ? 1 : 0; }
MUINT32 LL_EdidIsDigital(const MUINT8* e) { return (LL_EdidHasHeader(e) && (e[20] & 0x80)) ? 1 : 0; }

namespace {
// Replacing byte 20 breaks the block sum, so the checksum in byte 127 is worked out again. A null
// pointer or a missing header gives 0 and leaves the buffer alone.
MUINT32 SetInput(MUINT8* e, MUINT32 uiLength, MUINT8 v) {
    if (e == nullptr || !LL_EdidHasHeader(e)) return 0;
    e[20] = v;
    return LL_EdidSetChecksum(e, 127, uiLength < DISP_EDID_BLOCK ? uiLength : DISP_EDID_BLOCK);
}
}  // namespace

MUINT32 LL_EdidSetAnalog(MUINT8* e, MUINT32 uiLength) { return SetInput(e, uiLength, 0x68); }
MUINT32 LL_EdidSetDigital(MUINT8* e, MUINT32 uiLength) { return SetInput(e, uiLength, 0x80); }

MUINT32 LL_IsAllZero(const MUINT8* b, MUINT32 n) {
    for (MUINT32 i = 0; b != nullptr && i < n; ++i)
        if (b[i] != 0) return 0;
    return 1;
}

MUINT32 LL_EdidExtensionOffset(const MUINT8* e, MUINT32 uiSize) {
    return (uiSize >= DISP_EDID_BLOCK && e[126] == 1) ? 128 : 0;
}

MUINT32 LL_DecodeDetailedTiming(const MUINT8* d, DispModeTiming* t) {
    // A zero clock marks a descriptor that holds text or limits instead of a timing.
    if (d[0] == 0 && d[1] == 0) return 0;
    bool bAllOnes = true;
    for (MUINT32 i = 0; i < 18; ++i) bAllOnes = bAllOnes && d[i] == 0xFF;
    if (bAllOnes) return 0;
    LL_MemSet(t, 0, sizeof(*t));
    // The EDID stores units of 10 kHz: bytes 0x02, 0x3A are 0x3A02 = 14850, giving 148500 kHz.
    t->uiPixelClock = (MUINT32(d[1]) << 8 | d[0]) * 10;
    const MUINT32 hBlank = (MUINT32(d[4] & 0x0F) << 8) | d[3];
    const MUINT32 vBlank = (MUINT32(d[7] & 0x0F) << 8) | d[6];
    // The upper four bits sit in a shared byte: d[2] = 0x80 with d[4] = 0x70 gives 0x700 | 0x80 =
    // 1920.
    t->uiHActive = (MUINT32(d[4] & 0xF0) << 4) | d[2];
    t->uiHFrontPorch = (MUINT32(d[11] & 0xC0) << 2) | d[8];
    t->uiHSync = (MUINT32(d[11] & 0x30) << 4) | d[9];
    // This wraps when porch and sync exceed the blanking; bOk below catches it and zeroes both
    // back porches.
    t->uiHBackPorch = hBlank - t->uiHFrontPorch - t->uiHSync;
    t->uiHBorder = d[15];
    t->uiVActive = (MUINT32(d[7] & 0xF0) << 4) | d[5];
    t->uiVFrontPorch = (MUINT32(d[11] & 0x0C) << 2) | (d[10] >> 4);
    t->uiVSync = (MUINT32(d[11] & 0x03) << 4) | (d[10] & 0x0F);
    t->uiVBackPorch = vBlank - t->uiVFrontPorch - t->uiVSync;
    t->uiVBorder = d[16];
    if (d[17] & 0x80) {
        t->uiFlags |= DISP_FLAG_INTERLACED;
        t->uiVActive *= 2;
    }
    if (d[17] & 0x02) t->uiFlags |= DISP_FLAG_HSYNC_POS;
    if (d[17] & 0x04) t->uiFlags |= DISP_FLAG_VSYNC_POS;
    const bool bOk = vBlank >= t->uiVFrontPorch + t->uiVSync && hBlank >= t->uiHFrontPorch + t->uiHSync;
    if (!bOk) t->uiHBackPorch = t->uiVBackPorch = 0;
    LL_ComputeModeRates(t);
    return bOk ? 1 : 0;
}

// Inverse of LL_DecodeDetailedTiming for the clock and geometry. Bytes 12 to 14 and 17 are not
// written, so the image size and the interlace and sync bits stay as the caller's buffer has them.
void LL_EncodeDetailedTiming(MUINT8* d, const DispModeTiming* t) {
    const MUINT32 c = t->uiPixelClock / 10;
    const MUINT32 hBlank = t->uiHFrontPorch + t->uiHSync + t->uiHBackPorch;
    const MUINT32 vBlank = t->uiVFrontPorch + t->uiVSync + t->uiVBackPorch;
    const MUINT32 vActive = (t->uiFlags & DISP_FLAG_INTERLACED) ? t->uiVActive / 2 : t->uiVActive;
    d[0] = MUINT8(c);
    d[1] = MUINT8(c >> 8);
    d[2] = MUINT8(t->uiHActive);
    d[3] = MUINT8(hBlank);
    d[4] = MUINT8(((t->uiHActive >> 4) & 0xF0) | ((hBlank >> 8) & 0x0F));
    d[5] = MUINT8(vActive);
    d[6] = MUINT8(vBlank);
    d[7] = MUINT8(((vActive >> 4) & 0xF0) | ((vBlank >> 8) & 0x0F));
    d[8] = MUINT8(t->uiHFrontPorch);
    d[9] = MUINT8(t->uiHSync);
    d[10] = MUINT8(((t->uiVFrontPorch & 15) << 4) | (t->uiVSync & 15));
    d[11] = MUINT8(((t->uiHFrontPorch >> 2) & 0xC0) | ((t->uiHSync >> 4) & 0x30) | ((t->uiVFrontPorch >> 2) & 0x0C) |
                   ((t->uiVSync >> 4) & 0x03));
    d[15] = MUINT8(t->uiHBorder);
    d[16] = MUINT8(t->uiVBorder);
}

MUINT32 LL_DecodeStandardTiming(MUINT32 b0, MUINT32 b1, DispStandardTiming* out) {
    if ((b0 == 1 && b1 == 0) || (b0 == 0 && b1 == 1) || (b0 == 1 && b1 == 1) || (b0 == 0 && b1 == 0)) return 0;
    // 0xD1, 0xC0 gives (209 + 31) * 8 = 1920, 16:9 and so 1080 lines, at 0 + 60 Hz.
    const MUINT32 w = (b0 + 31) * 8;
    MUINT32 h;
    switch (b1 >> 6) {
    case 0: h = w * 5 / 8; break;
    case 1: h = w * 3 / 4; break;
    case 2: h = w * 4 / 5; break;
    // Integer results can miss the real mode: 1360 * 9 / 16 is 765, not 768. LL_BuildEdidModeList
    // asks the exact code table first.
    default: h = w * 9 / 16; break;
    }
    if (out != nullptr) *out = {h, w, (b1 & 63) + 60};
    return 1;
}

MUINT32 LL_LookupStandardCode(MUINT32 b0, MUINT32 b1, DispModeId* puiMode) {
    for (const StandardCode& s : kStandardCodes)
        if (s.ucB0 == b0 && s.ucB1 == b1) {
            if (puiMode) *puiMode = DispMakeModeId(DISP_SRC_DMT, s.ucDmt);
            return 1;
        }
    return 0;
}

MUINT32 LL_LookupEstablished(MUINT32 uiBit, DispModeId* puiMode) {
    if (uiBit > 15 || kEstablished[uiBit] == kNone) return 0;
    if (puiMode) *puiMode = DispMakeModeId(DISP_SRC_DMT, kEstablished[uiBit]);
    return 1;
}

MUINT32 LL_LookupShortVideoCode(MUINT32 uiVic, DispModeId* puiMode) {
    if (uiVic > 34 || kShortVideo[uiVic] == kNone) return 0;
    if (puiMode) *puiMode = DispMakeModeId(DISP_SRC_CEA, kShortVideo[uiVic]);
    return 1;
}

// Unpacks the flag word of LL_BuildEdidModeList: descriptor index in bits 2 to 7, block in bits 16
// to 23, standard index in bits 9 to 14. If both the detailed and the standard flag are set the
// detailed timing wins; with neither the result is 0.
MUINT32 LL_DecodeModeReference(DispContext*, const MUINT8* edid, MUINT32 uiFlags, DispModeTiming* t) {
    if (uiFlags & DISP_EDID_DETAILED) {
        const MUINT32 idx = (uiFlags >> 2) & 63;
        const MUINT8* d;
        if (((uiFlags >> 16) & 0xFF) == 1) {
            const MUINT8* ext = edid + 128;
            MUINT32 start = 0;
            // The extension's descriptor offset comes from the monitor: it
            // must leave the descriptor inside the block.
            if (ext[0] != 2 || !ExtensionDescriptorStart(ext, &start) || start + 18 * idx > 109) return 0;
            d = ext + start + 18 * idx;
        } else {
            if (idx > 3) return 0;
            d = edid + 54 + 18 * idx;
        }
        return LL_DecodeDetailedTiming(d, t);
    }
    if (uiFlags & DISP_EDID_STANDARD) {
        const MUINT32 idx = (uiFlags >> 9) & 63;
        DispStandardTiming s;
        if (idx > 7 || !LL_DecodeStandardTiming(edid[38 + 2 * idx], edid[39 + 2 * idx], &s)) return 0;
        return LL_ComputeCvtTiming(t, s.uiWidth, s.uiHeight, s.uiRefresh, 0);
    }
    return 0;
}

// Returns 1 for a descriptor that decodes, even if no mode id fits; the id is then 0, and
// LL_BuildEdidModeList still lists the entry so that its flags can lead back to the timing.
MUINT32 LL_MatchDetailedTiming(DispContext* ctx, const MUINT8* desc, MUINT32 uiMonitorId, DispModeId* puiMode) {
    DispModeTiming t;
    if (!LL_DecodeDetailedTiming(desc, &t)) return 0;
    const MUINT32 uiFlags = t.uiFlags;
    DispMonitorMode m{t.uiVActive, t.uiHActive, t.uiRefresh};
    const MUINT32 f = LL_FindMonitorFormat(ctx, uiMonitorId, &m, &t);
    DispModeId id = 0;
    if ((f == 0 || f == 0xFFFFFFFFu) && t.uiFlags == uiFlags) LL_FindModeId(ctx, &t, &id);
    if (puiMode != nullptr) *puiMode = id;
    return 1;
}

MUINT32 LL_GetExtensionTiming(DispContext* ctx, const MUINT8* ext, MUINT32 n, MUINT32 uiMonitorId,
                              DispModeId* puiMode) {
    const MUINT8* d = ExtensionDescriptor(ext, n);
    return d != nullptr ? LL_MatchDetailedTiming(ctx, d, uiMonitorId, puiMode) : 0;
}

MUINT32 LL_GetShortVideoModes(DispContext*, const MUINT8* ext, DispModeId* puiModes, MUINT32 uiMax) {
    MUINT32 d = 0, n = 0;
    if (ext == nullptr || !ExtensionDescriptorStart(ext, &d)) return 0;
    const MUINT32 uiEnd = (d - 1) < 126 ? d - 1 : 126;
    for (MUINT32 p = 4; p < uiEnd && n < uiMax;) {
        // A data block opens with its tag in the top three bits and its length in the low five:
        // 0x47 is a video block (tag 2) of seven codes.
        const MUINT32 uiTag = ext[p] >> 5, uiLen = ext[p] & 31;
        if (uiTag == 2)
            for (MUINT32 i = 1; i <= uiLen && p + i < uiEnd && n < uiMax; ++i) {
                DispModeId id;
                // Bit 7 marks a native mode and is masked off: 0x90 is code 16.
                if (LL_LookupShortVideoCode(ext[p + i] & 0x7F, &id)) puiModes[n++] = id;
            }
        p += 1 + uiLen;
    }
    return n;
}

// Order matters: detailed timings come first, then short codes, standard and established timings,
// since duplicates fold into the first entry. Entries beyond uiMax are dropped.
MUINT32 LL_BuildEdidModeList(DispContext* ctx, MUINT32 uiSize, const MUINT8* edid, MUINT32 uiMax, DispModeId* puiModes,
                             MUINT32* puiFlags) {
    if (edid == nullptr || puiModes == nullptr || puiFlags == nullptr || uiSize < DISP_EDID_BLOCK) return 0;
    LL_MemSet(puiModes, 0, uiMax * sizeof(DispModeId));
    LL_MemSet(puiFlags, 0, uiMax * sizeof(MUINT32));
    const MUINT32 uiId = LL_GetMonitorId(edid);
    MUINT32 n = 0;
    auto add = [&](DispModeId id, MUINT32 f) {
        if (n < uiMax) {
            puiModes[n] = id;
            puiFlags[n++] = f;
        }
    };
    for (MUINT32 i = 0; i < 4; ++i) {
        DispModeId id = 0;
        if (!LL_MatchDetailedTiming(ctx, edid + 54 + 18 * i, uiId, &id)) continue;
        MUINT32 f = DISP_EDID_DETAILED | i << 2;
        // The preferred flag goes to the first descriptor that decodes, which need not be
        // descriptor 0; later ones find n above 0.
        if (n == 0 && (edid[24] & 2)) f |= DISP_EDID_PREFERRED;
        add(id, f);
    }
    if (const MUINT8* ext = Extension(edid, uiSize)) {
        for (MUINT32 i = 0;; ++i) {
            DispModeId id = 0;
            if (!ExtensionDescriptor(ext, i)) break;
            // A descriptor that fails to decode is skipped, but i still counts it, so the index in
            // the flags stays the position in the block.
            if (LL_GetExtensionTiming(ctx, ext, i, uiId, &id))
                add(id, DISP_EDID_DETAILED | i << 2 | DISP_EDID_EXTENSION);
        }
        DispModeId svd[DISP_EDID_MAX_MODES];
        const MUINT32 c = LL_GetShortVideoModes(ctx, ext, svd, DISP_EDID_MAX_MODES);
        for (MUINT32 i = 0; i < c; ++i) add(svd[i], DISP_EDID_SHORT | DISP_EDID_EXTENSION);
    }
    MUINT32 uiRules = 0;
    LL_GetProperty(ctx, 3, &uiRules);
    for (MUINT32 i = 0; i < 8; ++i) {
        const MUINT32 b0 = edid[38 + 2 * i], b1 = edid[39 + 2 * i];
        const MUINT32 f = DISP_EDID_STANDARD | i << 9;
        DispModeId id = 0;
        if (LL_LookupStandardCode(b0, b1, &id)) {
            add(id, f);
            continue;
        }
        DispStandardTiming s;
        if (b0 == 1 || b1 == 1 || !LL_DecodeStandardTiming(b0, b1, &s)) continue;
        if ((uiRules & 8) && (s.uiWidth < 640 || s.uiHeight < 480)) continue;
        if ((uiRules & 2) && s.uiWidth == 832 && s.uiHeight == 624) continue;
        if (LL_EncodeModeId(s.uiWidth, s.uiHeight, s.uiRefresh, DISP_CAT_CVT, &id)) add(id, f);
    }
    const MUINT32 est = MUINT32(edid[35]) | MUINT32(edid[36]) << 8;
    for (MUINT32 bit = 0; bit < 16; ++bit) {
        DispModeId id = 0;
        if ((est & (1u << bit)) && LL_LookupEstablished(bit, &id)) add(id, DISP_EDID_SHORT);
    }
    // Later duplicates of a mode fold their flags into the first.
    for (MUINT32 i = 0; i < n; ++i) {
        // Entries with id 0 are separate timings without a known mode, so they are not merged.
        if (puiModes[i] == 0) continue;
        for (MUINT32 j = i + 1; j < n;) {
            if (puiModes[j] != puiModes[i]) {
                ++j;
                continue;
            }
            // j stays put after the shift, because the next entry has moved into its place.
            puiFlags[i] |= puiFlags[j];
            for (MUINT32 k = j; k + 1 < n; ++k) {
                puiModes[k] = puiModes[k + 1];
                puiFlags[k] = puiFlags[k + 1];
            }
            --n;
            puiModes[n] = 0;
            puiFlags[n] = 0;
        }
    }
    return n;
}

MUINT32 LL_ReadEdidOverDdc(DispContext* ctx, MUINT32 uiBus, MUINT8* pucBuffer, MUINT32 uiSize, MUINT32* puiLength) {
    if (pucBuffer == nullptr || puiLength == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return 0;
    }
    *puiLength = 0;
    auto readBlock = [&](MUINT32 uiOffset, bool bHeader) {
        MUINT8* p = pucBuffer + uiOffset;
        // One read of the whole block is tried first; if it fails or the block is not valid, it is
        // read again in 16 pieces of 8 bytes, and ValidBlock alone judges those.
        if (LL_I2cRead(ctx, uiBus, uiOffset, p, DISP_EDID_BLOCK) && ValidBlock(p, bHeader)) return true;
        for (MUINT32 i = 0; i < DISP_EDID_BLOCK; i += 8) LL_I2cRead(ctx, uiBus, uiOffset + i, p + i, 8);
        return ValidBlock(p, bHeader);
    };
    bool bValid = uiSize >= DISP_EDID_BLOCK && readBlock(0, true);
    if (bValid) {
        *puiLength = DISP_EDID_BLOCK;
        if (uiSize >= DISP_EDID_SIZE && pucBuffer[126] == 1) {
            bValid = readBlock(DISP_EDID_BLOCK, false);
            if (bValid) *puiLength = DISP_EDID_SIZE;
        }
    }
    // Bytes of a block that failed are cleared. A bad extension thus gives length 128 with the
    // result 0, so callers can still use the base block.
    if (uiSize >= DISP_EDID_SIZE) LL_MemSet(pucBuffer + *puiLength, 0, DISP_EDID_SIZE - *puiLength);
    return bValid ? 1 : 0;
}
