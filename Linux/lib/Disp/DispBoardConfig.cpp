/*
 * Builds the description of what the board permits and tests head configurations against it.
 * LL_LoadBoardDescription reads the EEPROM and LL_DecodeBoardEeprom fills the description: it
 * collects the feature codes, lets LL_ConfigureBoardType set defaults and the type's values, then
 * applies the features on top. That order matters, because the type step overwrites fields that
 * features change. The type and feature tables name fields by word number, resolved by
 * LL_BoardWord. LL_CheckBoardConfig reads the result, and LL_SwitchToFourHeads may still alter it
 * once the monitors are known.
 */
#include "Linux/lib/Disp/DispBoardConfig.h"

#include "Linux/lib/Disp/DispBoardId.h"
#include "Linux/lib/Disp/DispBringUp.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispFamily.h"
#include "Linux/lib/Disp/DispGpio.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispI2c.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispTopology.h"

// Words 0-14 and 20-83 hold other fields (texts, lists): they are reached by
// name, and a word access to them lands in a scratch word.
MUINT32& LL_BoardWord(DispBoardDesc* d, MUINT32 n) {
    static MUINT32 s_uiUnnamed;
    if (n == 15) return d->uiCheckFlags;
    if (n >= 16 && n <= 19) return d->auiFrameLimit[n - 16];
    if (n == 84) return d->uiSizeCount;
    if (n == 85) return d->uiMaxAnalogClock;
    if (n == 86) return d->uiMaxDigitalClock;
    if (n == 103) return d->uiMonitorIdCount;
    if (n == 104) return d->uiHeads;
    // Word 105 is the first element, so word 107 is auiWord[2] and word 173 is auiWord[68].
    if (n >= 105 && n <= 173) return d->auiWord[n - 105];
    // Cleared on each such access, so an unnamed word reads as 0 whatever was last written to it.
    s_uiUnnamed = 0;
    return s_uiUnnamed;
}

namespace {

// The cast lets read-only checks share the word mapping; the value is copied out and nothing is
// written to the description.
MUINT32 W(const DispBoardDesc* d, MUINT32 n) { return LL_BoardWord(const_cast<DispBoardDesc*>(d), n); }

// ---------------------------------------------------------------------------
// The board-type and feature-code tables as lists of operations.

enum OpKind : MUINT8 { SET, ASSIGN, SIZE, ID, FEAT, HEADS_MIN, DIGITAL };
// SET ors a into the word and ASSIGN replaces the word with a. SIZE takes a as width and b as
// height, ID and FEAT take a as the code to add, and HEADS_MIN takes it as a lower bound. DIGITAL
// uses no operand. Rows with the same key run in table order.
struct Op {
    MUINT16 usKey;  // board type or feature code
    OpKind eKind;
    MUINT8 ucWord;  // word number (SET, ASSIGN)
    MUINT32 a, b;
};

constexpr MUINT32 B(MUINT32 n) { return 1u << n; }

// "Common digital": word 15 bit 0, word 173 bit 1, words 109, 110, 113, 111 = 1, 112 = 0.
constexpr Op kTypeOps[] = {
    {38, ASSIGN, 107, 31, 0},
    {38, ASSIGN, 110, 1, 0},
    {38, ASSIGN, 114, 1, 0},
    {38, SET, 173, B(1), 0},
    {38, ASSIGN, 105, 32, 0},
    {39, ASSIGN, 109, 0, 0},
    {39, ASSIGN, 107, 283, 0},
    {39, ASSIGN, 16, 0x24B000, 0},
    {39, ASSIGN, 17, 0x24B000, 0},
    {39, ASSIGN, 18, 0x24B000, 0},
    {39, ASSIGN, 19, 0x24B000, 0},
    {39, SET, 173, B(2) | B(3) | B(4), 0},
    {41, FEAT, 0, 6, 0},
    {41, DIGITAL, 0, 0, 0},
    {41, SET, 107, B(5), 0},
    {42, FEAT, 0, 6, 0},
    {42, DIGITAL, 0, 0, 0},
    {42, SET, 107, B(5) | B(8), 0},
    {44, FEAT, 0, 6, 0},
    {44, ASSIGN, 85, 165000, 0},
    {44, ASSIGN, 86, 165000, 0},
    {44, ASSIGN, 104, 4, 0},
    {44, DIGITAL, 0, 0, 0},
    {44, SET, 107, B(2) | B(5) | B(11), 0},
    {46, FEAT, 0, 6, 0},
    {46, DIGITAL, 0, 0, 0},
    {46, SET, 107, B(2) | B(5) | B(11) | B(15), 0},
    {48, FEAT, 0, 6, 0},
    {48, ASSIGN, 104, 2, 0},
    {48, SET, 15, B(0), 0},
    {48, SET, 173, B(1), 0},
    {48, ASSIGN, 109, 1, 0},
    {48, ASSIGN, 110, 0, 0},
    {48, ASSIGN, 113, 1, 0},
    {48, ASSIGN, 111, 1, 0},
    {48, ASSIGN, 112, 1, 0},
    {48, ASSIGN, 121, 1, 0},
    {49, FEAT, 0, 6, 0},
    {49, ASSIGN, 86, 340000, 0},
    {49, ASSIGN, 104, 3, 0},
    {49, DIGITAL, 0, 0, 0},
    {50, FEAT, 0, 6, 0},
    {50, ASSIGN, 86, 340000, 0},
    {50, ASSIGN, 104, 4, 0},
    {50, DIGITAL, 0, 0, 0},
    {52, FEAT, 0, 6, 0},
    {52, ASSIGN, 86, 340000, 0},
    {52, ASSIGN, 104, 2, 0},
    {52, DIGITAL, 0, 0, 0},
    {51, FEAT, 0, 6, 0},
    {51, ASSIGN, 86, 340000, 0},
    {51, ASSIGN, 104, 4, 0},
    {51, ASSIGN, 109, 1, 0},
    {51, ASSIGN, 110, 1, 0},
    {51, ASSIGN, 113, 1, 0},
    {51, ASSIGN, 111, 1, 0},
    {51, ASSIGN, 112, 1, 0},
    {51, SET, 15, B(0), 0},
    {51, SET, 173, B(1), 0},
    {51, ASSIGN, 120, 2, 0},
    {56, FEAT, 0, 6, 0},
    {56, ASSIGN, 86, 340000, 0},
    {56, ASSIGN, 104, 3, 0},
    {56, ASSIGN, 109, 1, 0},
    {56, ASSIGN, 110, 0, 0},
    {56, ASSIGN, 113, 0, 0},
    {56, ASSIGN, 111, 0, 0},
    {56, ASSIGN, 112, 0, 0},
    {56, SET, 15, B(0), 0},
    {56, SET, 107, B(8), 0},
    {56, SET, 108, B(4), 0},
    {56, SET, 173, B(1), 0},
    {65, FEAT, 0, 6, 0},
    {65, SET, 15, B(0), 0},
    {65, SET, 173, B(1), 0},
    {65, SET, 107, B(5) | B(15), 0},
    {65, ASSIGN, 104, 2, 0},
    {65, ASSIGN, 109, 1, 0},
    {65, ASSIGN, 110, 1, 0},
    {65, ASSIGN, 113, 1, 0},
    {65, ASSIGN, 111, 1, 0},
    {65, ASSIGN, 112, 0, 0},
};

// Types that share a row with another: {type, row, heads}.
struct TypeAlias {
    MUINT16 usType, usRow;
    MUINT32 uiHeads;  // 0: the row's own
};
// An alias borrows the row but keeps its own number in usType, so LL_IsBoardTypeInSet can still
// tell these types apart.
constexpr TypeAlias kTypeAliases[] = {
    {61, 48, 2},
    {62, 48, 2},
    {63, 48, 2},
    {64, 48, 2},
};

// Features run in the order of the board's list, not of this table. Where two assign the same
// word, such as 8 and 9 with word 17, the later one in the list wins. Codes without a row here,
// such as 46 and 57, act only through LL_HasFeatureCode.
constexpr Op kFeatureOps[] = {
    {1, SET, 15, B(0), 0},
    {1, SET, 107, B(8), 0},
    {2, SET, 15, B(1), 0},
    {4, SET, 173, B(0), 0},
    {5, SET, 108, B(2), 0},
    {6, ASSIGN, 117, 1, 0},
    {7, SET, 108, B(3), 0},
    {8, ASSIGN, 17, 0x34B000, 0},
    {8, ASSIGN, 19, 0x34B000, 0},
    {8, SET, 107, B(8), 0},
    {9, ASSIGN, 17, 0x54B000, 0},
    {9, ASSIGN, 19, 0x54B000, 0},
    {9, SET, 107, B(8), 0},
    {13, ASSIGN, 17, 0x94B000, 0},
    {13, ASSIGN, 19, 0x94B000, 0},
    {13, SET, 107, B(8), 0},
    {10, ASSIGN, 16, 0x54B000, 0},
    {10, ASSIGN, 18, 0x54B000, 0},
    {14, ASSIGN, 16, 0x34B000, 0},
    {14, ASSIGN, 18, 0x34B000, 0},
    {24, ASSIGN, 16, 0x44B000, 0},
    {24, ASSIGN, 18, 0x44B000, 0},
    {11, HEADS_MIN, 0, 3, 0},
    {12, ASSIGN, 111, 1, 0},
    {15, HEADS_MIN, 0, 4, 0},
    {55, HEADS_MIN, 0, 4, 0},
    {61, HEADS_MIN, 0, 4, 0},
    {77, HEADS_MIN, 0, 4, 0},
    {16, SET, 173, B(1), 0},
    {16, ASSIGN, 105, 32, 0},
    {19, SIZE, 0, 3840, 2400},
    {19, SIZE, 0, 1920, 2400},
    {19, SIZE, 0, 1920, 1200},
    {19, SIZE, 0, 960, 2400},
    {19, SET, 107, B(8), 0},
    {20, SET, 108, B(4), 0},
    {23, ASSIGN, 17, 0x44B000, 0},
    {23, ASSIGN, 19, 0x44B000, 0},
    {23, ASSIGN, 86, 330000, 0},
    {23, SET, 107, B(8), 0},
    {25, SIZE, 0, 2048, 2048},
    {25, SIZE, 0, 2048, 1024},
    {25, ASSIGN, 86, 330000, 0},
    {25, SET, 107, B(8), 0},
    {26, SIZE, 0, 2560, 2048},
    {26, SIZE, 0, 2560, 1024},
    {26, ASSIGN, 86, 330000, 0},
    {26, SET, 107, B(8), 0},
    {27, SET, 15, B(5), 0},
    {28, ID, 0, 4, 0},
    {28, ID, 0, 7, 0},
    {29, ID, 0, 5, 0},
    {29, ID, 0, 8, 0},
    {30, ID, 0, 6, 0},
    {30, ID, 0, 9, 0},
    {31, ID, 0, 10, 0},
    {31, ID, 0, 13, 0},
    {32, ID, 0, 11, 0},
    {32, ID, 0, 14, 0},
    {33, ID, 0, 12, 0},
    {33, ID, 0, 15, 0},
    {34, SIZE, 0, 2048, 2048},
    {35, SET, 107, B(6), 0},
    {36, SET, 107, B(7), 0},
    {37, ASSIGN, 122, 1920, 0},
    {37, ASSIGN, 123, 1200, 0},
    {37, ASSIGN, 115, 1, 0},
    {37, ASSIGN, 116, 1, 0},
    {37, ASSIGN, 124, 1, 0},
    {38, SET, 107, B(5), 0},
    {48, ID, 0, 16, 0},
    {48, ID, 0, 17, 0},
    {49, SET, 173, B(2), 0},
    {50, ASSIGN, 122, 1024, 0},
    {50, ASSIGN, 123, 768, 0},
    {50, ASSIGN, 115, 1, 0},
    {50, ASSIGN, 116, 0, 0},
    {50, ASSIGN, 124, 0, 0},
    {54, SET, 173, B(3), 0},
    {56, SET, 107, B(9) | B(10), 0},
    {59, ID, 0, 19, 0},
    {59, ID, 0, 20, 0},
    {60, ASSIGN, 16, 0x24B000, 0},
    {60, ASSIGN, 17, 0x24B000, 0},
    {60, ASSIGN, 18, 0x24B000, 0},
    {60, ASSIGN, 19, 0x24B000, 0},
    {62, HEADS_MIN, 0, 8, 0},
    {63, ASSIGN, 106, 128, 0},
    {64, ASSIGN, 106, 16, 0},
    {65, ID, 0, 27, 0},
    {65, ID, 0, 22, 0},
    {66, ID, 0, 23, 0},
    {67, ASSIGN, 113, 1, 0},
    {68, ID, 0, 28, 0},
    {68, ID, 0, 24, 0},
    {76, ID, 0, 28, 0},
    {76, ID, 0, 26, 0},
    {70, SIZE, 0, 1920, 1080},
    {71, SIZE, 0, 1920, 1200},
    {72, SIZE, 0, 2048, 1536},
    {73, SIZE, 0, 1280, 800},
    {73, SIZE, 0, 2560, 1600},
    {73, ASSIGN, 86, 330000, 0},
    {74, SET, 107, B(9), 0},
    {75, ID, 0, 25, 0},
    {80, ASSIGN, 17, 0x34B000, 0},
    {81, ASSIGN, 17, 0x44B000, 0},
    {82, ASSIGN, 17, 0x54B000, 0},
    {83, ASSIGN, 19, 0x34B000, 0},
    {84, ASSIGN, 19, 0x44B000, 0},
    {85, ASSIGN, 19, 0x54B000, 0},
    {86, ASSIGN, 19, 0x84B000, 0},
    {87, SET, 107, B(12), 0},
};

// Duplicates and sizes beyond the capacity are dropped silently. A listed size passes CheckFrame
// whatever the pixel limits are.
void AddSize(DispBoardDesc* d, MUINT32 w, MUINT32 h) {
    for (MUINT32 i = 0; i < d->uiSizeCount; ++i)
        if (d->auiSize[i][0] == w && d->auiSize[i][1] == h) return;
    if (d->uiSizeCount >= DISP_BOARD_SIZES) return;
    d->auiSize[d->uiSizeCount][0] = w;
    d->auiSize[d->uiSizeCount][1] = h;
    ++d->uiSizeCount;
}

// Follows the same rule as AddSize: a known identifier or a full list changes nothing.
void AddId(DispBoardDesc* d, MUINT32 id) {
    for (MUINT32 i = 0; i < d->uiMonitorIdCount; ++i)
        if (d->auiMonitorId[i] == id) return;
    if (d->uiMonitorIdCount >= DISP_BOARD_IDS) return;
    d->auiMonitorId[d->uiMonitorIdCount++] = id;
}

void Run(DispBoardDesc* d, const Op& op) {
    switch (op.eKind) {
    case SET: LL_BoardWord(d, op.ucWord) |= op.a; break;
    case ASSIGN: LL_BoardWord(d, op.ucWord) = op.a; break;
    case SIZE: AddSize(d, op.a, op.b); break;
    case ID: AddId(d, op.a); break;
    case FEAT: LL_AddFeatureCode(d, op.a); break;
    case HEADS_MIN:
        // Raises the count but does not lower it, so the order of such features is irrelevant: 8
        // heads from feature 62 survive feature 15, which asks for 4.
        if (d->uiHeads < op.a) d->uiHeads = op.a;
        break;
    case DIGITAL:
        // Check flag bit 0 lifts the aspect and frame size tests, and the pixel clock test too
        // unless bit 2 is also set.
        d->uiCheckFlags |= B(0);
        LL_BoardWord(d, 173) |= B(1);
        LL_BoardWord(d, 109) = LL_BoardWord(d, 110) = LL_BoardWord(d, 113) = LL_BoardWord(d, 111) = 1;
        LL_BoardWord(d, 112) = 0;
        break;
    }
}

// Scans the whole table, so the rows of one key need not be adjacent. The result tells whether the
// key had a row at all, which LL_ConfigureBoardType needs to detect an unknown type.
template <size_t N>
bool RunRows(DispBoardDesc* d, const Op (&ops)[N], MUINT32 uiKey) {
    bool bAny = false;
    for (const Op& op : ops)
        if (op.usKey == uiKey) {
            Run(d, op);
            bAny = true;
        }
    return bAny;
}

// Types 45 and 47, 53/59/60, 54, 55, 57/58 and 66/67 differ only in a few
// values: written as code with the values as parameters.
void TypeDualHead(DispBoardDesc* d, MUINT32 uiType) {
    const bool b47 = uiType == 47;
    LL_AddFeatureCode(d, 6);
    // Bit 1 waives the aspect ratio test and bit 5 the monitor identifier test in CheckEntry.
    d->uiCheckFlags |= B(1) | B(5);
    // Elements 0 and 1 are the analog and digital limits of slot 0, elements 2 and 3 those of the
    // other slots, in pixels per frame. 1920 by 1200 is 2304000 pixels and fits 0x24B000
    // (2404352); 2048 by 1536 is 3145728 and needs at least 0x34B000.
    d->auiFrameLimit[0] = d->auiFrameLimit[2] = 0x24B000;
    d->auiFrameLimit[1] = b47 ? 0x44B000 : 0x34B000;
    d->auiFrameLimit[3] = b47 ? 0x84B000 : 0x34B000;
    d->uiHeads = 3;
    LL_BoardWord(d, 109) = LL_BoardWord(d, 110) = 1;
    LL_BoardWord(d, 113) = LL_BoardWord(d, 111) = LL_BoardWord(d, 112) = 0;
    AddSize(d, 1280, 480);
    AddSize(d, 1920, 480);
    LL_BoardWord(d, 108) |= B(1) | B(2) | B(3);
    // Bits 13 and 14 are what LL_GetBoardVariantCode later turns into 5 for type 45 and 9 for type
    // 47.
    LL_BoardWord(d, 107) |= B(12) | (b47 ? B(14) : B(13));
    LL_BoardWord(d, 173) |= B(0) | B(2) | B(5);
    d->uiMaxDigitalClock = 330000;
}

// Returns true once the type has been configured here; false sends the caller on to the table. No
// type handled here has rows in kTypeOps.
bool TypeByCode(DispBoardDesc* d, MUINT32 t) {
    // The arguments follow the order 109, 110, 113, 111, 112, which is not the numeric order of
    // the words.
    auto caps = [d](MUINT32 c109, MUINT32 c110, MUINT32 c113, MUINT32 c111, MUINT32 c112) {
        LL_BoardWord(d, 109) = c109;
        LL_BoardWord(d, 110) = c110;
        LL_BoardWord(d, 113) = c113;
        LL_BoardWord(d, 111) = c111;
        LL_BoardWord(d, 112) = c112;
    };
    switch (t) {
    case 45:
    case 47: TypeDualHead(d, t); return true;
    case 53:
    case 59:
    case 60:
        LL_AddFeatureCode(d, 6);
        d->uiMaxDigitalClock = 340000;
        d->uiHeads = t == 60 ? 2 : 4;
        d->uiCheckFlags |= B(0);
        LL_BoardWord(d, 173) |= B(1);
        caps(1, 1, 1, 1, 0);
        LL_BoardWord(d, 120) = 2;
        return true;
    case 54:
        LL_AddFeatureCode(d, 6);
        AddId(d, 30);
        d->uiCheckFlags |= B(1) | B(5);
        for (MUINT32& l : d->auiFrameLimit) l = 0x54B000;
        d->uiHeads = 2;
        caps(1, 1, 0, 0, 0);
        AddSize(d, 1280, 480);
        AddSize(d, 1920, 480);
        LL_BoardWord(d, 108) |= B(1) | B(2) | B(3);
        d->uiMaxDigitalClock = 330000;
        LL_BoardWord(d, 173) |= B(0) | B(2) | B(5);
        return true;
    case 55:
        LL_AddFeatureCode(d, 6);
        d->uiCheckFlags |= B(1);
        // Here the limits differ by slot rather than by signal: slot 0 gets the small limit for
        // both kinds, the other slots the large one.
        d->auiFrameLimit[0] = d->auiFrameLimit[1] = 0x24B000;
        d->auiFrameLimit[2] = d->auiFrameLimit[3] = 0x54B000;
        d->uiHeads = 3;
        caps(1, 0, 0, 0, 0);
        AddSize(d, 1280, 480);
        AddSize(d, 1920, 480);
        LL_BoardWord(d, 173) |= B(2) | B(5);
        d->uiMaxDigitalClock = 330000;
        return true;
    case 57:
    case 58:
        LL_AddFeatureCode(d, 6);
        d->uiHeads = t == 57 ? 2 : 4;
        caps(1, 1, 0, 0, 0);
        d->uiCheckFlags |= B(0);
        LL_BoardWord(d, 173) |= B(1);
        return true;
    case 66:
    case 67:
        LL_AddFeatureCode(d, 6);
        d->uiMaxDigitalClock = 165000;
        d->uiHeads = t == 66 ? 2 : 4;
        // Bit 2 brings back the pixel clock test that bit 0 alone would lift, so the 165000 set
        // above takes effect for these types.
        d->uiCheckFlags |= B(0) | B(2);
        LL_BoardWord(d, 173) |= B(1);
        caps(1, 1, 1, 1, 0);
        return true;
    default: return false;
    }
}

bool Listed(const DispBoardDesc* d, MUINT32 w, MUINT32 h) {
    // The count can also be written through word 84, so the array's capacity bounds the loop as
    // well.
    for (MUINT32 i = 0; i < d->uiSizeCount && i < DISP_BOARD_SIZES; ++i)
        if (d->auiSize[i][0] == w && d->auiSize[i][1] == h) return true;
    return false;
}

bool IdListed(const DispBoardDesc* d, MUINT32 id) {
    for (MUINT32 i = 0; i < d->uiMonitorIdCount && i < DISP_BOARD_IDS; ++i)
        if (d->auiMonitorId[i] == id) return true;
    return false;
}

// Accepts a rotated picture: 1200 by 1920 fits a box of 1920 by 1200.
bool FitsEitherWay(MUINT32 w, MUINT32 h, MUINT32 a, MUINT32 b) { return (w <= a && h <= b) || (w <= b && h <= a); }

// Tests the picture size for one slot. Check flag bit 0 or a listed size settles it at once.
// Otherwise a non-zero limit is compared with the pixel count, and a limit of 0 selects a built-in
// box instead.
bool CheckFrame(const DispBoardDesc* d, MUINT32 uiSlot, const DispHeadCheck& e) {
    if ((d->uiCheckFlags & B(0)) || Listed(d, e.uiWidth, e.uiHeight)) return true;
    const MUINT32 la = d->auiFrameLimit[uiSlot == 0 ? 0 : 2], ld = d->auiFrameLimit[uiSlot == 0 ? 1 : 3];
    // The product is taken in 64 bits, since two 32-bit sizes can overflow 32.
    const MUINT64 px = MUINT64(e.uiWidth) * e.uiHeight;
    const MUINT32 w = e.uiWidth, h = e.uiHeight;
    auto analogRule = [&](MUINT32 limit) {
        if (limit != 0) return px <= limit;
        // This is the box of 2048 by 1536 in either orientation, written as its negation: 1536 by
        // 2048 passes, 2048 by 2048 does not.
        return !((h >= 1537 || w >= 2049) && (h >= 2049 || w >= 1537));
    };
    auto digitalRule = [&](MUINT32 limit) {
        if (limit != 0) return px <= limit;
        // The digital default is 1920 by 1200 or the same rotated, so 1200 by 1920 passes and 1920
        // by 1920 does not.
        if (h > 1200 || w > 1920) return h <= 1920 && w <= 1200;
        return true;
    };
    // An entry may carry both bits, and then it has to pass both rules.
    const bool bDigital = e.uiSinkFlags & B(1), bAnalog = e.uiSinkFlags & B(0);
    if (bDigital && !digitalRule(ld)) return false;
    if (bAnalog && !analogRule(la)) return false;
    // With neither signal named, the larger of the two limits applies, and the analog box when
    // both are 0.
    if (!bDigital && !bAnalog) {
        const MUINT32 l = la > ld ? la : ld;
        return l != 0 ? px <= l : analogRule(0);
    }
    return true;
}

// Tests one enabled entry; the first rule broken refuses it. Most rules are gated by a flag or a
// non-zero word, so a word left at 0 can either lift a size limit (118, 119, 122, 123) or withhold
// a permission (109 to 116).
bool CheckEntry(const DispBoardDesc* d, MUINT32 uiSlot, const DispHeadCheck& e) {
    const MUINT32 f = e.uiHeadFlags, s = e.uiSinkFlags;
    // Word 107 is the mask of permitted sink flags. Its default of 27 has bits 0, 1, 3 and 4, so
    // an entry with bit 2 is refused until a type or feature adds that bit.
    if ((s & ~W(d, 107)) != 0) return false;
    if (e.uiWidth != 0 && e.uiHeight != 0 && !(d->uiCheckFlags & (B(0) | B(1))) && !Listed(d, e.uiWidth, e.uiHeight)) {
        // The ratio is kept in hundredths, rounded down: 1280 by 1024 gives 125 and passes, 2560
        // by 1080 gives 237 and fails. A rotated 1080 by 1920 gives 56 and fails too, unless it is
        // listed.
        const MUINT32 r = MUINT32(MUINT64(e.uiWidth) * 100 / e.uiHeight);
        if (r < 120 || r > 180) return false;
    }
    if (!CheckFrame(d, uiSlot, e)) return false;
    if ((e.uiClassMask & ~W(d, 108)) != 0) return false;
    // Monitor identifiers matter for digital sinks only, and an identifier of 0 counts as unknown
    // and passes.
    if ((s & B(1)) && e.uiMonitorId != 0 && !(d->uiCheckFlags & B(5)) && !IdListed(d, e.uiMonitorId)) return false;
    // These rules cover head flag bit 1 without bit 0; the two bits together are handled in the
    // last block.
    if ((f & B(1)) && !(f & B(0))) {
        // The box applies only when both of its sides are set. Feature 37 sets it to 1920 by 1200,
        // feature 50 to 1024 by 768.
        if (W(d, 122) != 0 && W(d, 123) != 0 && !FitsEitherWay(e.uiWidth, e.uiHeight, W(d, 122), W(d, 123)))
            return false;
        if (W(d, 124) != 0 && (s & (B(1) | B(2)))) return false;
        // Bit 5 needs word 115 or word 110 in any case; bit 6 insists on word 115 and bit 3 on
        // word 116.
        if (f & B(5)) {
            if ((f & B(6)) && !W(d, 115)) return false;
            if ((f & B(3)) && !W(d, 116)) return false;
            if (!W(d, 115) && !W(d, 110)) return false;
        }
        if ((f & B(2)) && !W(d, 114)) return false;
        // Bit 7 is refused outright here. It can pass only together with bits 0 and 1 and feature
        // 57, as tested below.
        if (f & B(7)) return false;
    }
    // The clock is not tested when it is unknown (0), when check flag bit 0 is set without bit 2,
    // or when the board has no maximum at all.
    if (e.uiPixelClock != 0 && !((d->uiCheckFlags & B(0)) && !(d->uiCheckFlags & B(2))) &&
        !(d->uiMaxAnalogClock == 0 && d->uiMaxDigitalClock == 0)) {
        // The larger maximum binds an entry that names no signal; the two tests after it bind the
        // named ones. With maxima of 400000 analog and 165000 digital, a digital clock of 170000
        // passes the first test and fails the last.
        const MUINT32 top = d->uiMaxAnalogClock > d->uiMaxDigitalClock ? d->uiMaxAnalogClock : d->uiMaxDigitalClock;
        if (e.uiPixelClock > top) return false;
        if ((s & B(0)) && e.uiPixelClock > d->uiMaxAnalogClock) return false;
        if ((s & B(1)) && e.uiPixelClock > d->uiMaxDigitalClock) return false;
    }
    if (f & B(0)) {
        // Slots count from 0, so with two heads slots 0 and 1 pass. Head flag bit 8 exempts an
        // entry from this test, but not from the count in LL_CheckBoardConfig.
        if (!(f & B(8)) && uiSlot >= d->uiHeads) return false;
        if (f & B(3)) {
            if (!LL_HasFeatureCode(d, 6)) return false;
            if (W(d, 118) != 0 && W(d, 119) != 0 && !FitsEitherWay(e.uiWidth, e.uiHeight, W(d, 118), W(d, 119)))
                return false;
            // Feature 55 confines entries with bit 3 to the first two slots.
            if (LL_HasFeatureCode(d, 55) && uiSlot > 1) return false;
        }
        if ((f & B(1)) && !W(d, 109)) return false;
        // Bits 1 and 5 together need either sink flag bit 2 or feature 46.
        if ((f & B(1)) && (f & B(5)) && !(s & B(2)) && !LL_HasFeatureCode(d, 46)) return false;
        if ((f & B(4)) && !W(d, 111)) return false;
        if ((f & B(13)) && !W(d, 112)) return false;
        if ((f & B(10)) && !W(d, 113)) return false;
        if ((f & B(7)) && (!(f & B(1)) || !LL_HasFeatureCode(d, 57))) return false;
    }
    return true;
}

}  // namespace

MUINT32 LL_AddFeatureCode(DispBoardDesc* d, MUINT32 uiCode) {
    // Returns 1 only when the code was appended. Code 0 is refused, which lets the decoder pass
    // empty EEPROM slots through without a test of its own.
    if (uiCode < 1 || uiCode > DISP_FEATURE_MAX || LL_HasFeatureCode(d, uiCode)) return 0;
    if (d->usFeatureCount >= DISP_BOARD_FEATURES) return 0;
    d->ausFeature[d->usFeatureCount++] = MUINT16(uiCode);
    return 1;
}

MUINT32 LL_HasFeatureCode(const DispBoardDesc* d, MUINT32 uiCode) {
    for (MUINT32 i = 0; i < d->usFeatureCount && i < DISP_BOARD_FEATURES; ++i)
        if (d->ausFeature[i] == uiCode) return 1;
    return 0;
}

void LL_RemoveFeatureCode(DispBoardDesc* d, MUINT32 uiCode) {
    // The slot is zeroed in place, so the codes after it keep their positions and the count stays.
    // Fields that the feature has already changed are not restored.
    for (MUINT32 i = 0; i < d->usFeatureCount && i < DISP_BOARD_FEATURES; ++i)
        if (d->ausFeature[i] == uiCode) d->ausFeature[i] = 0;
}

// Applies the code's rows whether or not it is in the list; a code without rows changes nothing.
void LL_ApplyFeatureCode(DispBoardDesc* d, MUINT32 uiCode) {
    if (uiCode <= DISP_FEATURE_MAX) RunRows(d, kFeatureOps, uiCode);
}

// Value 16 is the only one with an effect: feature 16 is listed and its rows set word 173 bit 1
// and word 105 to 32. Running it twice gives the same result as once. The return value is 1 for
// any input.
MUINT32 LL_ApplyBoardSetting(DispBoardDesc* d, MUINT32 uiValue) {
    if (uiValue == 16) {
        LL_AddFeatureCode(d, 16);
        LL_ApplyFeatureCode(d, 16);
    }
    return 1;
}

// Sets the defaults, then overlays the type's values. The feature list is not cleared, because the
// decoder has filled it before and the type only appends to it. Words not named here, such as 110
// and 173, keep what they held unless the type writes them.
void LL_ConfigureBoardType(DispBoardDesc* d, MUINT32 uiType) {
    d->usType = MUINT16(uiType);
    d->uiSizeCount = 0;
    d->uiMonitorIdCount = 0;
    // These identifiers are accepted for every type; types and features can only add to them.
    static constexpr MUINT32 kIds[] = {1, 2, 3, 18};
    for (MUINT32 id : kIds) AddId(d, id);
    d->uiCheckFlags = 0;
    for (MUINT32& l : d->auiFrameLimit) l = 0;
    d->uiMaxAnalogClock = 400000;
    d->uiMaxDigitalClock = 165000;
    d->uiHeads = 2;
    LL_BoardWord(d, 107) = 27;
    LL_BoardWord(d, 108) = 1;
    LL_BoardWord(d, 109) = 1;
    for (MUINT32 n = 118; n <= 121; ++n) LL_BoardWord(d, n) = 0;

    // The alias is resolved into a separate variable so that usType keeps the real type.
    MUINT32 uiRow = uiType;
    for (const TypeAlias& a : kTypeAliases)
        if (a.usType == uiType) uiRow = a.usRow;
    // The coded types are tried first, and the table is searched only when they do not know the
    // row.
    if (TypeByCode(d, uiRow) || RunRows(d, kTypeOps, uiRow)) {
        for (const TypeAlias& a : kTypeAliases)
            if (a.usType == uiType && a.uiHeads != 0) d->uiHeads = a.uiHeads;
        return;
    }
    // Types 40, 43 and every type outside 38-67: one conservative head.
    d->uiHeads = 1;
    // 0xC0000 is 786432 pixels, exactly 1024 by 768; 1280 by 1024 is refused unless a feature
    // lists that size or raises the limit.
    for (MUINT32& l : d->auiFrameLimit) l = 0xC0000;
}

// Byte layout used here: signature at 0 to 3, type at 10 and 11, text from 12, feature codes from
// 28 in two bytes each, all little-endian. Returns 1 when the description was configured.
MUINT32 LL_DecodeBoardEeprom(DispBoardDesc* d, const MUINT8* img, MUINT32 uiBytesRead) {
    if (!(d->uiFlags & DISP_BOARD_INITIALISED)) return 0;
    d->usFeatureCount = 0;
    LL_MemSet(d->ausFeature, 0, sizeof(d->ausFeature));
    const MUINT32 uiSignature = MUINT32(img[0]) | MUINT32(img[1]) << 8 | MUINT32(img[2]) << 16 | MUINT32(img[3]) << 24;
    // uiBytesRead counts the bytes that were read successfully, so a single failed byte is enough
    // to reject the image.
    if (uiBytesRead >= DISP_EEPROM_IMAGE_SIZE && uiSignature == DISP_EEPROM_SIGNATURE) {
        d->uiFlags |= DISP_BOARD_FROM_EEPROM;
        const MUINT32 uiType = MUINT32(img[10]) | MUINT32(img[11]) << 8;
        LL_MemCpy(d->acText, img + 12, 15);
        d->acText[15] = 0;
        // The EEPROM's codes enter before the type adds its own and therefore come first in the
        // list. If they fill it, the type's code finds no room.
        for (MUINT32 i = 0; i < DISP_BOARD_FEATURES; ++i)
            LL_AddFeatureCode(d, MUINT32(img[28 + 2 * i]) | MUINT32(img[29 + 2 * i]) << 8);
        LL_ConfigureBoardType(d, uiType);
    } else if (d->uiDeviceId == DISP_PRIMARY_DEVICE_ID || d->uiDeviceId == DISP_SECONDARY_DEVICE_ID) {
        // A known device without a valid image still gets a description, but without the flag that
        // marks it as read from the EEPROM. Any other device fails.
        LL_ConfigureBoardType(d, DISP_BOARD_TYPE_NONE);
    } else {
        return 0;
    }
    // Features added by the type apply too; the list only grows at its end.
    for (MUINT32 i = 0; i < d->usFeatureCount && i < DISP_BOARD_FEATURES; ++i) LL_ApplyFeatureCode(d, d->ausFeature[i]);
    return 1;
}

// Both records are allocated through the context, and the image stays there after decoding.
MUINT32 LL_LoadBoardDescription(DispContext* ctx) {
    MUINT8* img = static_cast<MUINT8*>(LL_AllocRecord(ctx, DISP_KIND_EEPROM, 0, DISP_EEPROM_IMAGE_SIZE));
    DispBoardDesc* d = LL_AllocRecordAs<DispBoardDesc>(ctx, DISP_KIND_BOARD_DESC, 0);
    if (img == nullptr || d == nullptr) return 0;
    // Must be set before the decoding, which refuses a description without this flag.
    d->uiFlags = DISP_BOARD_INITIALISED;
    d->uiDeviceId = LL_GetDeviceId(ctx);
    MUINT32 uiRead = 0, uiCount = 0;
    DispI2cBusDesc bus;
    // No bus of this kind or no match on it leaves uiRead at 0, and the decoder then falls back on
    // the device identifier set above.
    if (LL_GetBusCount(ctx, DISP_BUS_EEPROM, &uiCount) && uiCount != 0 &&
        LL_FindI2cBus(ctx, DISP_BUS_EEPROM, 0, &bus) && bus.uiFound) {
        // Read one byte at a time so that successes can be counted; a failure does not stop the
        // loop.
        for (MUINT32 a = 0; a < DISP_EEPROM_IMAGE_SIZE; ++a)
            if (LL_I2cRead(ctx, bus.uiIndex, a, img + a, 1)) ++uiRead;
    }
    return LL_DecodeBoardEeprom(d, img, uiRead);
}

MUINT32 LL_GetBoardFlagWord(const DispBoardDesc* d) { return W(d, 173); }

// pszOut must have room for 16 bytes; the last is forced to zero, so the text has at most 15
// characters.
void LL_CopyBoardText(const DispBoardDesc* d, char* pszOut) {
    LL_MemCpy(pszOut, d->acText, 16);
    pszOut[15] = 0;
}

MUINT32 LL_GetBoardType(const DispBoardDesc* d, MUINT16* pusType) {
    // Without a usable description the type is reported as 0xFFFF, so a caller that ignores the
    // result does not read an old value.
    if (d == nullptr || !(d->uiFlags & DISP_BOARD_INITIALISED)) {
        if (pusType) *pusType = 0xFFFF;
        return 0;
    }
    if (pusType) *pusType = d->usType;
    return 1;
}

// The sets may overlap: types 14 and 15 are in both 1 and 2. A set number outside 1 to 4 yields 0,
// and d must not be null.
MUINT32 LL_IsBoardTypeInSet(const DispBoardDesc* d, MUINT32 uiSet) {
    static constexpr MUINT8 kSet1[] = {5, 6, 8, 9, 13, 14, 15, 22, 24, 25, 26, 30, 33, 34, 35, 44, 46};
    static constexpr MUINT8 kSet2[] = {2, 3, 7, 14, 15, 16, 19, 20, 23, 27, 31, 45, 47, 54, 55};
    static constexpr MUINT8 kSet3[] = {53, 59, 60};
    static constexpr MUINT8 kSet4[] = {48, 61, 62, 63, 64};
    auto in = [d](const auto& set) {
        for (MUINT8 t : set)
            if (d->usType == t) return 1u;
        return 0u;
    };
    switch (uiSet) {
    case 1: return in(kSet1);
    case 2: return in(kSet2);
    case 3: return in(kSet3);
    case 4: return in(kSet4);
    default: return 0;
    }
}

void LL_SwitchToFourHeads(DispBoardDesc* d, MUINT32 uiKind) {
    // Word 107 bit 15 marks the types that can switch; in the type table these are 46 and 65.
    if (uiKind != 2 || !(W(d, 107) & B(15))) return;
    // Check flag bit 2 keeps the pixel clock test active even when bit 0 would lift it, so the
    // lower analog maximum set below is enforced.
    d->uiCheckFlags |= B(2);
    d->uiHeads = 4;
    d->uiMaxAnalogClock = 165000;
}

MUINT32 LL_CheckSizeByFeatures(const DispBoardDesc* d, MUINT32 w, MUINT32 h, MUINT32 uiHeads) {
    // Limits apply only from three heads upwards; a size of 0 and the types in sets 1 and 2 pass
    // untested.
    if (LL_IsBoardTypeInSet(d, 1) || LL_IsBoardTypeInSet(d, 2) || h == 0 || w == 0 || uiHeads < 3) return 1;
    // Feature 77 is tested first, so its larger box wins when feature 45 or 55 is present too.
    if (LL_HasFeatureCode(d, 77)) return (w <= 1920 && h <= 1200) ? 1 : 0;
    if (LL_HasFeatureCode(d, 45) || LL_HasFeatureCode(d, 55))
        return ((h <= 1200 && w <= 1600) || (h <= 1050 && w <= 1680)) ? 1 : 0;
    return (h <= 1024 && w <= 1280) ? 1 : 0;
}

// The array index is the slot number, which selects the frame limits and is compared with the head
// count.
MUINT32 LL_CheckBoardConfig(const DispBoardDesc* d, const DispHeadCheck entries[8]) {
    MUINT32 uiEnabled = 0;
    for (MUINT32 i = 0; i < 8; ++i) {
        if (!entries[i].uiEnabled) continue;
        ++uiEnabled;
        if (!CheckEntry(d, i, entries[i])) return 0;
    }
    // A head count of 0 lifts this limit on the number of enabled entries; the slot test in
    // CheckEntry stays in force.
    return (d->uiHeads == 0 || uiEnabled <= d->uiHeads) ? 1 : 0;
}

// ---------------------------------------------------------------------------

DispBoardDesc* LL_GetBoardDesc(DispContext* ctx) {
    // Asking for the count first lets a missing description come back as null without a request
    // for a record.
    if (LL_GetTableCount(ctx, DISP_KIND_BOARD_DESC) == 0) return nullptr;
    return LL_GetRecordAs<DispBoardDesc>(ctx, DISP_KIND_BOARD_DESC, 0);
}

// Fills the presence flags as 1 for the first heads and 0 for the rest: two heads with uiEntries =
// 4 give 1, 1, 0, 0. The array may be null; the count may not.
MUINT32 LL_GetBoardHeads(DispContext* ctx, MUINT32* puiCount, MUINT32* puiPresence, MUINT32 uiEntries) {
    DispBoardDesc* d = LL_GetBoardDesc(ctx);
    if (d == nullptr || puiCount == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return LL_GetStatus(ctx);
    }
    // Capped at 4 even when feature 62 has raised the board to 8; LL_GetBoardOutputCount returns
    // the number without the cap.
    const MUINT32 n = d->uiHeads < 4 ? d->uiHeads : 4;
    *puiCount = n;
    for (MUINT32 i = 0; puiPresence != nullptr && i < uiEntries; ++i) puiPresence[i] = i < n ? 1 : 0;
    return LL_GetStatus(ctx);
}

MUINT32 LL_GetBoardOutputCount(DispContext* ctx) {
    const DispBoardDesc* d = LL_GetBoardDesc(ctx);
    return d != nullptr ? d->uiHeads : 0;
}

// Returns word 107, the same word that CheckEntry uses as its mask of permitted sink flags, or 0
// without a description.
MUINT32 LL_GetBoardMemoryValue(DispContext* ctx) {
    DispBoardDesc* d = LL_GetBoardDesc(ctx);
    return d != nullptr ? W(d, 107) : 0;
}

MUINT32 LL_GetBoardVariantCode(DispContext* ctx) {
    const MUINT32 w = LL_GetBoardMemoryValue(ctx);
    // Bit 14 takes precedence over bit 13; with neither, or without a description, the code is 0.
    return (w & B(14)) ? 9 : (w & B(13)) ? 5 : 0;
}

MUINT32 LL_CheckBoardMonitorId(DispContext* ctx, MUINT32 uiId) {
    DispBoardDesc* d = LL_GetBoardDesc(ctx);
    // Without a description only the unknown identifier 0 passes.
    if (d == nullptr) return uiId == 0 ? 1 : 0;
    // A board whose word 107 lacks bit 1 does not permit digital sinks, so there is no list to
    // enforce and any identifier passes.
    if (!(W(d, 107) & B(1)) || uiId == 0) return 1;
    if (d->uiCheckFlags & B(5)) return 1;
    return IdListed(d, uiId) ? 1 : 0;
}

MUINT32 LL_BoardTypeAllowsDefaults(DispContext* ctx) {
    DispBoardDesc* d = LL_GetBoardDesc(ctx);
    return d != nullptr ? LL_IsBoardTypeInSet(d, 4) : 0;
}

MUINT32 LL_MatchSystem(DispContext*, const char*, const char*) {
    // The description lists no {manufacturer, product} pairs: every system matches.
    return 1;
}

// Writes 1 when the mode is allowed, 2 when the output's own hardware cannot carry the clock, and
// 3 when the board's rules refuse it. With a null argument or no connector the result is left as
// it was.
void LL_CheckModeOnOutput(DispContext* ctx, MUINT32 uiSlot, const DispModeTiming* t, MUINT8* pucResult) {
    if (pucResult == nullptr || t == nullptr) return;
    const DispConnector* k = LL_GetConnector(ctx, uiSlot);
    if (k == nullptr) return;
    const MUINT32 clk = t->uiPixelClock;
    bool bPossible = false;
    // In these fields 255 means none.
    if (k->uiSignalChosen == 2 && k->ucLink != 255) {
        const DispLinkRecord* a = LL_GetLink(ctx, k->ucLink);
        const DispLinkRecord* b = k->ucSecondLink != 255 ? LL_GetLink(ctx, k->ucSecondLink) : nullptr;
        // Two links add up their clocks, summed in 64 bits so that the total cannot wrap. The
        // bound is exclusive: two links of 165000 carry 329999 but not 330000. A link without a
        // record counts as 0.
        const MUINT64 cap = MUINT64(a ? a->uiMaxClock : 0) + (b ? b->uiMaxClock : 0);
        bPossible = clk < cap;
    } else if (k->ucDac == 255 && k->ucAnalogLink != 255) {
        const DispLinkRecord* a = LL_GetLink(ctx, k->ucAnalogLink);
        bPossible = a != nullptr && clk < a->uiSecondClock;
    } else if (k->ucDac != 255) {
        bPossible = clk < 400000;
    }
    if (!bPossible) {
        *pucResult = 2;
        return;
    }
    *pucResult = LL_CheckHeadConfig(ctx, uiSlot, t->uiHActive, t->uiVActive, clk, 0, 0) ? 1 : 3;
}

// Detects all four outputs before it classifies the first, then adapts the board to the pairing
// found.
MUINT32 LL_ApplyOutputPairing(DispContext* ctx) {
    for (MUINT32 n = 0; n < 4; ++n) LL_DetectMonitor(ctx, n);
    for (MUINT32 n = 0; n < 4; ++n) LL_ClassifyOutput(ctx, n);
    const MUINT32 uiPair = LL_CheckLetteredOutputs(ctx);
    if (uiPair) {
        // The switch still depends on the board type, so a pairing alone does not guarantee four
        // heads.
        if (DispBoardDesc* d = LL_GetBoardDesc(ctx)) LL_SwitchToFourHeads(d, 2);
    }
    MUINT32 uiDone = 0;
    // Written in both cases, so that 0 replaces an earlier 1 when the pairing is gone. The result
    // returned is that of this write, not the pairing.
    return LL_WriteGpioFunction10(ctx, MUINT8(uiPair ? 1 : 0), &uiDone);
}
