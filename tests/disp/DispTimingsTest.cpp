// Mode timings and the timing tables: the library's worked examples, the
// published DMT and CEA-861 values, and the VESA CVT and GTF formulas, with
// every deliberate departure from a standard listed where it is checked.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "DispFixture.h"
#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispTimingTables.h"
#include "Linux/lib/Disp/DispTimings.h"

namespace {

// Looks up or computes display mode timings and compares them with three kinds of reference:
// worked examples, published rows, and the CVT and GTF formulas redone here in floating point.
// Identifiers carry the source in the upper 16 bits and a key in the lower 16, and most tests pass
// one to Get(), which returns the timing by value. Further tests cover encoding, enumeration and
// the search from a timing back to its identifier. The CRTC tests extend the same fixture with
// records that timings are stored in and read from.
struct Expect {
    const char* what;
    DispModeId id;
    const char* name;
    // The initialisers below follow this order: clock in kHz, horizontal then vertical sizes,
    // flags, type, refresh. The refresh is in whole hertz, cut off and not rounded, so 29.97 is
    // given as 29.
    MUINT32 clock, h, hfp, hs, hbp, v, vfp, vs, vbp, flags, type, refresh;
};

// Published VESA DMT rows: clock in kHz, margins given separately.
struct DmtRow {
    // Margins count one side. Row 3 totals 640 + 2 * 8 + 8 + 96 + 40 = 800 pixels per line.
    MUINT32 row, h, v, hz, clock, hMargin, hfp, hs, hbp, vMargin, vfp, vs, vbp;
    char hpol, vpol;
    // reduced marks reduced blanking, which the library shows as flag 128 and timing type 3.
    MUINT32 interlaced, reduced;
};
// The first column is the key within the DMT source, so row 80 is identifier 0x10050. The keys
// follow the library's order, which is not sorted by size.
const DmtRow kPublishedDmt[] = {
    {0, 640, 350, 85, 31500, 0, 32, 64, 96, 0, 32, 3, 60, '+', '-', 0, 0},
    {1, 640, 400, 85, 31500, 0, 32, 64, 96, 0, 1, 3, 41, '-', '+', 0, 0},
    {2, 720, 400, 85, 35500, 0, 36, 72, 108, 0, 1, 3, 42, '-', '+', 0, 0},
    {3, 640, 480, 60, 25175, 8, 8, 96, 40, 8, 2, 2, 25, '-', '-', 0, 0},
    {4, 640, 480, 72, 31500, 8, 16, 40, 120, 8, 1, 3, 20, '-', '-', 0, 0},
    {5, 640, 480, 75, 31500, 0, 16, 64, 120, 0, 1, 3, 16, '-', '-', 0, 0},
    {6, 640, 480, 85, 36000, 0, 56, 56, 80, 0, 1, 3, 25, '-', '-', 0, 0},
    {7, 800, 600, 56, 36000, 0, 24, 72, 128, 0, 1, 2, 22, '+', '+', 0, 0},
    {8, 800, 600, 60, 40000, 0, 40, 128, 88, 0, 1, 4, 23, '+', '+', 0, 0},
    {9, 800, 600, 72, 50000, 0, 56, 120, 64, 0, 37, 6, 23, '+', '+', 0, 0},
    {10, 800, 600, 75, 49500, 0, 16, 80, 160, 0, 1, 3, 21, '+', '+', 0, 0},
    {11, 800, 600, 85, 56250, 0, 32, 64, 152, 0, 1, 3, 27, '+', '+', 0, 0},
    {12, 848, 480, 60, 33750, 0, 16, 112, 112, 0, 6, 8, 23, '+', '+', 0, 0},
    {13, 1024, 768, 43, 44900, 0, 8, 176, 56, 0, 0, 4, 20, '+', '+', 1, 0},
    {14, 1024, 768, 60, 65000, 0, 24, 136, 160, 0, 3, 6, 29, '-', '-', 0, 0},
    {15, 1024, 768, 70, 75000, 0, 24, 136, 144, 0, 3, 6, 29, '-', '-', 0, 0},
    {16, 1024, 768, 75, 78750, 0, 16, 96, 176, 0, 1, 3, 28, '+', '+', 0, 0},
    {17, 1024, 768, 85, 94500, 0, 48, 96, 208, 0, 1, 3, 36, '+', '+', 0, 0},
    {18, 1152, 864, 75, 108000, 0, 64, 128, 256, 0, 1, 3, 32, '+', '+', 0, 0},
    {19, 1280, 768, 60, 68250, 0, 48, 32, 80, 0, 3, 7, 12, '+', '-', 0, 1},
    {20, 1280, 768, 60, 79500, 0, 64, 128, 192, 0, 3, 7, 20, '-', '+', 0, 0},
    {21, 1280, 768, 75, 102250, 0, 80, 128, 208, 0, 3, 7, 27, '-', '+', 0, 0},
    {22, 1280, 768, 85, 117500, 0, 80, 136, 216, 0, 3, 7, 31, '-', '+', 0, 0},
    {23, 1280, 960, 60, 108000, 0, 96, 112, 312, 0, 1, 3, 36, '+', '+', 0, 0},
    {24, 1280, 960, 85, 148500, 0, 64, 160, 224, 0, 1, 3, 47, '+', '+', 0, 0},
    {25, 1280, 1024, 60, 108000, 0, 48, 112, 248, 0, 1, 3, 38, '+', '+', 0, 0},
    {26, 1280, 1024, 75, 135000, 0, 16, 144, 248, 0, 1, 3, 38, '+', '+', 0, 0},
    {27, 1280, 1024, 85, 157500, 0, 64, 160, 224, 0, 1, 3, 44, '+', '+', 0, 0},
    {28, 1360, 768, 60, 85500, 0, 64, 112, 256, 0, 3, 6, 18, '+', '+', 0, 0},
    {29, 1400, 1050, 60, 101000, 0, 48, 32, 80, 0, 3, 4, 23, '+', '-', 0, 1},
    {30, 1400, 1050, 60, 121750, 0, 88, 144, 232, 0, 3, 4, 32, '-', '+', 0, 0},
    {31, 1400, 1050, 75, 156000, 0, 104, 144, 248, 0, 3, 4, 42, '-', '+', 0, 0},
    {32, 1400, 1050, 85, 179500, 0, 104, 152, 256, 0, 3, 4, 48, '-', '+', 0, 0},
    {33, 1440, 900, 60, 88750, 0, 48, 32, 80, 0, 3, 6, 17, '+', '-', 0, 1},
    {34, 1440, 900, 60, 106500, 0, 80, 152, 232, 0, 3, 6, 25, '-', '+', 0, 0},
    {35, 1440, 900, 75, 136750, 0, 96, 152, 248, 0, 3, 6, 33, '-', '+', 0, 0},
    {36, 1440, 900, 85, 157000, 0, 104, 152, 256, 0, 3, 6, 39, '-', '+', 0, 0},
    {37, 1600, 1200, 60, 162000, 0, 64, 192, 304, 0, 1, 3, 46, '+', '+', 0, 0},
    {38, 1600, 1200, 65, 175500, 0, 64, 192, 304, 0, 1, 3, 46, '+', '+', 0, 0},
    {39, 1600, 1200, 70, 189000, 0, 64, 192, 304, 0, 1, 3, 46, '+', '+', 0, 0},
    {40, 1600, 1200, 75, 202500, 0, 64, 192, 304, 0, 1, 3, 46, '+', '+', 0, 0},
    {41, 1600, 1200, 85, 229500, 0, 64, 192, 304, 0, 1, 3, 46, '+', '+', 0, 0},
    {42, 1680, 1050, 60, 119000, 0, 48, 32, 80, 0, 3, 6, 21, '+', '-', 0, 1},
    {43, 1680, 1050, 60, 146250, 0, 104, 176, 280, 0, 3, 6, 30, '-', '+', 0, 0},
    {44, 1680, 1050, 75, 187000, 0, 120, 176, 296, 0, 3, 6, 40, '-', '+', 0, 0},
    {45, 1680, 1050, 85, 214750, 0, 128, 176, 304, 0, 3, 6, 46, '-', '+', 0, 0},
    {46, 1792, 1344, 60, 204750, 0, 128, 200, 328, 0, 1, 3, 46, '-', '+', 0, 0},
    {47, 1792, 1344, 75, 261000, 0, 96, 216, 352, 0, 1, 3, 69, '-', '+', 0, 0},
    {48, 1856, 1392, 60, 218250, 0, 96, 224, 352, 0, 1, 3, 43, '-', '+', 0, 0},
    {49, 1856, 1392, 75, 288000, 0, 128, 224, 352, 0, 1, 3, 104, '-', '+', 0, 0},
    {50, 1920, 1200, 60, 154000, 0, 48, 32, 80, 0, 3, 6, 26, '+', '-', 0, 1},
    {51, 1920, 1200, 60, 193250, 0, 136, 200, 336, 0, 3, 6, 36, '-', '+', 0, 0},
    {52, 1920, 1200, 75, 245250, 0, 136, 208, 344, 0, 3, 6, 46, '-', '+', 0, 0},
    {53, 1920, 1200, 85, 281250, 0, 144, 208, 352, 0, 3, 6, 53, '-', '+', 0, 0},
    {54, 1920, 1440, 60, 234000, 0, 128, 208, 344, 0, 1, 3, 56, '-', '+', 0, 0},
    {55, 1920, 1440, 75, 297000, 0, 144, 224, 352, 0, 1, 3, 56, '-', '+', 0, 0},
    {56, 1280, 800, 60, 83500, 0, 72, 128, 200, 0, 3, 6, 22, '-', '+', 0, 0},
    {57, 1280, 800, 75, 106500, 0, 80, 128, 208, 0, 3, 6, 29, '-', '+', 0, 0},
    {58, 1280, 800, 85, 122500, 0, 80, 136, 216, 0, 3, 6, 34, '-', '+', 0, 0},
    {59, 2560, 1600, 60, 348500, 0, 192, 280, 472, 0, 3, 6, 49, '-', '+', 0, 0},
    {60, 2560, 1600, 75, 443250, 0, 208, 280, 488, 0, 3, 6, 63, '-', '+', 0, 0},
    {61, 2560, 1600, 85, 505250, 0, 208, 280, 488, 0, 3, 6, 73, '-', '+', 0, 0},
    {62, 1280, 800, 60, 71000, 0, 48, 32, 80, 0, 3, 6, 14, '+', '-', 0, 1},
    {63, 2560, 1600, 60, 268500, 0, 48, 32, 80, 0, 3, 6, 37, '+', '-', 0, 1},
    {64, 800, 600, 120, 73250, 0, 48, 32, 80, 0, 3, 4, 29, '+', '-', 0, 1},
    {65, 1024, 768, 120, 115500, 0, 48, 32, 80, 0, 3, 4, 38, '+', '-', 0, 1},
    {66, 1280, 768, 120, 140250, 0, 48, 32, 80, 0, 3, 7, 35, '+', '-', 0, 1},
    {67, 1280, 800, 120, 146250, 0, 48, 32, 80, 0, 3, 6, 38, '+', '-', 0, 1},
    {68, 1280, 960, 120, 175500, 0, 48, 32, 80, 0, 3, 4, 50, '+', '-', 0, 1},
    {69, 1280, 1024, 120, 187250, 0, 48, 32, 80, 0, 3, 7, 50, '+', '-', 0, 1},
    {70, 1360, 768, 120, 148250, 0, 48, 32, 80, 0, 3, 5, 37, '+', '-', 0, 1},
    {71, 1400, 1050, 120, 208000, 0, 48, 32, 80, 0, 3, 4, 55, '+', '-', 0, 1},
    {72, 1440, 900, 120, 182750, 0, 48, 32, 80, 0, 3, 6, 44, '+', '-', 0, 1},
    {73, 1600, 1200, 120, 268250, 0, 48, 32, 80, 0, 3, 4, 64, '+', '-', 0, 1},
    {74, 1680, 1050, 120, 245500, 0, 48, 32, 80, 0, 3, 6, 53, '+', '-', 0, 1},
    {75, 1792, 1344, 120, 333250, 0, 48, 32, 80, 0, 3, 4, 72, '+', '-', 0, 1},
    {76, 1856, 1392, 120, 356500, 0, 48, 32, 80, 0, 3, 4, 75, '+', '-', 0, 1},
    {77, 1920, 1200, 120, 317000, 0, 48, 32, 80, 0, 3, 6, 62, '+', '-', 0, 1},
    {78, 1920, 1440, 120, 380500, 0, 48, 32, 80, 0, 3, 4, 78, '+', '-', 0, 1},
    {79, 2560, 1600, 120, 552750, 0, 48, 32, 80, 0, 3, 6, 85, '+', '-', 0, 1},
    {80, 1366, 768, 60, 85500, 0, 70, 143, 213, 0, 3, 3, 24, '+', '+', 0, 0},
    {81, 1920, 1080, 60, 148500, 0, 88, 44, 148, 0, 4, 5, 36, '+', '+', 0, 0},
    {82, 1280, 720, 60, 74250, 0, 110, 40, 220, 0, 5, 5, 20, '+', '+', 0, 0},
    {83, 1366, 768, 60, 72000, 0, 14, 56, 64, 0, 1, 3, 28, '+', '+', 0, 1},
    {84, 1600, 900, 60, 108000, 0, 24, 80, 96, 0, 1, 3, 96, '+', '+', 0, 1},
    {85, 2048, 1152, 60, 162000, 0, 26, 80, 96, 0, 1, 3, 44, '+', '+', 0, 1},
};

// Published CEA-861 video formats by identification code (1000 + code for
// the 1000/1001-rate variant), clocks in kHz rounded to the nearest kHz.
struct CeaRow {
    // Vertical blanking of an interlaced row counts one field: 540 active lines plus 2, 5 and 15
    // make 562, about half of a 1125-line frame.
    MUINT32 key, h, v, clock, hfp, hs, hbp, vfp, vs, vbp;
    char hpol, vpol;
    MUINT32 interlaced;
};
// Neighbouring codes such as 2 and 3 share one timing, because in CEA-861 they differ only in
// picture aspect ratio.
const CeaRow kPublishedCea[] = {
    {1, 640, 480, 25200, 16, 96, 48, 10, 2, 33, '-', '-', 0},
    {2, 720, 480, 27027, 16, 62, 60, 9, 6, 30, '-', '-', 0},
    {3, 720, 480, 27027, 16, 62, 60, 9, 6, 30, '-', '-', 0},
    {4, 1280, 720, 74250, 110, 40, 220, 5, 5, 20, '+', '+', 0},
    {5, 1920, 1080, 74250, 88, 44, 148, 2, 5, 15, '+', '+', 1},
    {14, 1440, 480, 54054, 32, 124, 120, 9, 6, 30, '-', '-', 0},
    {15, 1440, 480, 54054, 32, 124, 120, 9, 6, 30, '-', '-', 0},
    {16, 1920, 1080, 148500, 88, 44, 148, 4, 5, 36, '+', '+', 0},
    {17, 720, 576, 27000, 12, 64, 68, 5, 5, 39, '-', '-', 0},
    {18, 720, 576, 27000, 12, 64, 68, 5, 5, 39, '-', '-', 0},
    {19, 1280, 720, 74250, 440, 40, 220, 5, 5, 20, '+', '+', 0},
    {20, 1920, 1080, 74250, 528, 44, 148, 2, 5, 15, '+', '+', 1},
    {29, 1440, 576, 54000, 24, 128, 136, 5, 5, 39, '-', '+', 0},
    {30, 1440, 576, 54000, 24, 128, 136, 5, 5, 39, '-', '+', 0},
    {31, 1920, 1080, 148500, 528, 44, 148, 4, 5, 36, '+', '+', 0},
    {32, 1920, 1080, 74250, 638, 44, 148, 4, 5, 36, '+', '+', 0},
    {33, 1920, 1080, 74250, 528, 44, 148, 4, 5, 36, '+', '+', 0},
    {34, 1920, 1080, 74250, 88, 44, 148, 4, 5, 36, '+', '+', 0},
    {1002, 720, 480, 27000, 16, 62, 60, 9, 6, 30, '-', '-', 0},
    {1004, 1280, 720, 74176, 110, 40, 220, 5, 5, 20, '+', '+', 0},
    {1005, 1920, 1080, 74176, 88, 44, 148, 2, 5, 15, '+', '+', 1},
    {1032, 1920, 1080, 74176, 638, 44, 148, 4, 5, 36, '+', '+', 0},
    {1034, 1920, 1080, 74176, 88, 44, 148, 4, 5, 36, '+', '+', 0},
};

// Builds the library's flag bits: 1 for interlaced, 4 for positive horizontal sync, 8 for positive
// vertical sync. A progressive mode with both syncs positive gives 12, an interlaced one 13.
MUINT32 Flags(char hpol, char vpol, MUINT32 interlaced) {
    return (hpol == '+' ? 4u : 0u) | (vpol == '+' ? 8u : 0u) | (interlaced ? 1u : 0u);
}

// The VESA CVT 1.1 formula in real arithmetic, default constants, no margins.
struct Ref {
    // Only what the formulas derive; the active size stays with the caller. The clock is in kHz.
    MUINT32 clock, hfp, hs, hbp, vfp, vs, vbp;
};
// CVT encodes the aspect ratio in the number of vertical sync lines. The tolerance of 0.01 absorbs
// rounded widths and is far smaller than the gaps between the listed ratios; a size that matches
// none gets 10.
MUINT32 CvtVSyncRef(double h, double v) {
    const double a = h / v;
    if (std::fabs(a - 4.0 / 3) < 0.01) return 4;
    if (std::fabs(a - 16.0 / 9) < 0.01) return 5;
    if (std::fabs(a - 16.0 / 10) < 0.01) return 6;
    if (std::fabs(a - 5.0 / 4) < 0.01 || std::fabs(a - 15.0 / 9) < 0.01) return 7;
    return 10;
}
// The width is first cut down to whole 8-pixel cells, yet the sync lines follow the requested
// width. hr enters the totals, so for a width that is no multiple of 8 the clock belongs to the
// rounded line.
Ref CvtRef(MUINT32 w, MUINT32 v, MUINT32 r, bool rb) {
    const double hr = std::floor(w / 8.0) * 8;
    const MUINT32 vs = CvtVSyncRef(w, v);
    Ref o{};
    if (rb) {
        // hp is the line period in microseconds once 460 for vertical blanking are taken off the
        // frame. For 1920 x 1200 at 60 Hz it is 13.506, so blanking needs 34 + 1 = 35 lines, and
        // 35 - 3 - 6 leaves a back porch of 26.
        const double hp = (1e6 / r - 460) / v;
        double vbi = std::floor(460 / hp) + 1;
        if (vbi < 3 + vs + 6) vbi = 3 + vs + 6;
        const double ht = hr + 160, vt = v + vbi;
        // The clock is cut down to a 0.25 MHz step: 60 * 2080 * 1235 is 154.128 MHz, which becomes
        // 154000 kHz.
        o.clock = MUINT32(std::floor(r * ht * vt / 1e6 / 0.25) * 250);
        o.hfp = 48;
        o.hs = 32;
        o.hbp = 80;
        o.vfp = 3;
        o.vs = vs;
        o.vbp = MUINT32(vbi - 3 - vs);
        return o;
    }
    const double hp = (1e6 / r - 550) / (v + 3);
    // Sync and back porch together must last at least 550 microseconds. For 1024 x 768 at 60 Hz
    // the line takes 20.904, so 27 lines are needed, 4 of them sync and 23 back porch.
    double vsbp = std::floor(550 / hp) + 1;
    if (vsbp < vs + 6) vsbp = vs + 6;
    double duty = 30 - 300 * hp / 1000;
    // Slow modes have long lines and would get too little blanking. At 640 x 480 and 50 Hz the
    // line takes 40.27 microseconds, which gives a duty of 17.9 %, so the floor of 20 % applies.
    if (duty < 20) duty = 20;
    // Blanking is a multiple of 16, so that its half, the back porch, is still a whole number of
    // 8-pixel cells.
    const double hb = std::floor(hr * duty / (100 - duty) / 16) * 16;
    const double ht = hr + hb;
    const double hs = std::floor(0.08 * ht / 8) * 8;
    o.clock = MUINT32(std::floor(ht / hp / 0.25) * 250);
    o.hbp = MUINT32(hb / 2);
    o.hs = MUINT32(hs);
    o.hfp = MUINT32(hb - hb / 2 - hs);
    o.vfp = 3;
    o.vs = vs;
    o.vbp = MUINT32(vsbp - vs);
    return o;
}

// The VESA GTF formula in real arithmetic with its default parameters.
Ref GtfRef(MUINT32 w, MUINT32 v, MUINT32 r) {
    const double hr = std::round(w / 8.0) * 8;
    // The first period is only an estimate, because the blanking lines are rounded afterwards. For
    // 1024 x 768 at 60 Hz it is 20.958 microseconds, which gives 26 lines of sync and back porch
    // and 795 lines in total.
    const double hpEst = (1.0 / r - 550e-6) / (v + 1) * 1e6;
    const double vsbp = std::round(550 / hpEst);
    const double vt = v + vsbp + 1;
    const double vfEst = 1e6 / hpEst / vt;
    // Scaling by the ratio of the estimated to the wanted rate makes the rounded line count hit
    // the requested refresh: 20.958 becomes 20.964 in the same example.
    const double hp = hpEst / (r / vfEst);
    const double duty = 30 - 300 * hp / 1000;
    const double hb = std::round(hr * duty / (100 - duty) / 16) * 16;
    const double ht = hr + hb;
    const double hs = std::round(0.08 * ht / 8) * 8;
    Ref o{};
    o.clock = MUINT32(std::lround(ht / hp * 1000));
    o.hbp = MUINT32(hb / 2);
    o.hs = MUINT32(hs);
    o.hfp = MUINT32(hb / 2 - hs);
    o.vfp = 1;
    o.vs = 3;
    o.vbp = MUINT32(vsbp - 3);
    return o;
}

class DispTimings : public DispFixture {
protected:
    // Both out parameters are optional. The timing starts zeroed, so tests can compare what a
    // refused identifier leaves with 0; ok receives the library's own answer, 1 or 0.
    DispModeTiming Get(DispModeId id, MUINT32* ok = nullptr, std::string* name = nullptr) {
        DispModeTiming t = {};
        char buf[DISP_MODE_NAME_SIZE];
        const MUINT32 r = LL_GetModeTiming(&ctx_, id, &t, buf);
        if (ok) *ok = r;
        if (name) *name = buf;
        return t;
    }
};

TEST_F(DispTimings, WorkedExamples) {
    DispModeId cvt1024 = 0, cvt1080 = 0, rb1200 = 0, gtf768 = 0;
    // Formula modes need no table row: the request itself is encoded in the identifier, and Get()
    // computes the timing from that. The table modes below are named by plain source and key
    // numbers.
    ASSERT_TRUE(LL_EncodeModeId(1024, 768, 60, DISP_CAT_CVT, &cvt1024));
    ASSERT_TRUE(LL_EncodeModeId(1920, 1080, 60, DISP_CAT_CVT, &cvt1080));
    ASSERT_TRUE(LL_EncodeModeId(1920, 1200, 60, DISP_CAT_CVT_RB, &rb1200));
    ASSERT_TRUE(LL_EncodeModeId(1024, 768, 60, DISP_CAT_GTF, &gtf768));
    const Expect cases[] = {
        {"CVT 1024x768@60", cvt1024, "CVT - 1024x768p, 60 Hz", 63500, 1024, 48, 104, 152, 768, 3, 4, 23, 8, 4, 60},
        {"CVT 1920x1080@60", cvt1080, "CVT - 1920x1080p, 60 Hz", 173000, 1920, 128, 200, 328, 1080, 3, 5, 32, 8, 4, 60},
        {"CVT RB 1920x1200@60", rb1200, "CVT RB - 1920x1200p, 60 Hz", 154000, 1920, 48, 32, 80, 1200, 3, 6, 26, 4, 5,
         60},
        {"GTF 1024x768@60", gtf768, "GTF - 1024x768p, 60 Hz", 64122, 1024, 56, 104, 160, 768, 1, 3, 23, 8, 7, 60},
        {"DMT key 3", 0x10003, "DMT Industry Standard - 640x480p, 60 Hz", 25175, 640, 16, 96, 48, 480, 10, 2, 33, 0, 2,
         60},
        {"DMT key 13", 0x1000D, "DMT Industry Standard - 1024x768i, 43 Hz", 44900, 1024, 8, 176, 56, 768, 0, 4, 20, 13,
         2, 43},
        {"DMT key 50", 0x10032, "DMT CVTRB - 1920x1200p, 60 Hz", 154000, 1920, 48, 32, 80, 1200, 3, 6, 26, 132, 3, 60},
        {"DMT key 80", 0x10050, "DMT VESA - 1366x768p, 60 Hz", 85500, 1366, 70, 143, 213, 768, 3, 3, 24, 12, 2, 60},
        {"DMT key 85", 0x10055, "DMT CVTRB - 2048x1152p, 60 Hz", 156750, 2048, 48, 32, 80, 1152, 3, 5, 25, 140, 3, 60},
        {"SDTV key 0", 0x20000, "SDTV PAL - 720x576i, 60 fps", 13500, 720, 0, 64, 0, 576, 24, 1, 24, 8, 14, 50},
        {"TV key 1", 0x90001, "SDTV PAL  - 720x576i, 50 fps", 27563, 720, 80, 64, 18, 576, 25, 1, 23, 8, 14, 50},
        {"TV key 0", 0x90000, "SDTV NTSC - 720x480i, 60 fps", 27755, 720, 81, 64, 17, 480, 23, 1, 21, 24, 22, 59},
        {"CEA 0x1001", 0x61001, "DTV CEA861B - 720x480p,    59.94Hz", 27000, 720, 16, 62, 60, 480, 9, 6, 30, 0, 32, 59},
        {"SDI key 1", 0x80001, "SDTV NTSC      - 720x480i,   29.97 fps", 13500, 720, 16, 64, 58, 480, 3, 3, 16,
         0x20000D, 22, 29},
    };
    for (const Expect& c : cases) {
        MUINT32 ok = 0;
        std::string name;
        const DispModeTiming t = Get(c.id, &ok, &name);
        ASSERT_EQ(ok, 1u) << c.what;
        EXPECT_EQ(name, c.name) << c.what;
        EXPECT_EQ(t.uiModeId, c.id) << c.what;
        EXPECT_EQ(t.uiTimingType, c.type) << c.what;
        EXPECT_EQ(t.uiPixelClock, c.clock) << c.what;
        EXPECT_EQ(t.uiRefresh, c.refresh) << c.what;
        // The two arrays list the fields in the same order, so the field number in a failure
        // message is an index into either.
        const MUINT32 got[] = {t.uiHActive,     t.uiHFrontPorch, t.uiHSync,      t.uiHBackPorch, t.uiVActive,
                               t.uiVFrontPorch, t.uiVSync,       t.uiVBackPorch, t.uiFlags};
        const MUINT32 want[] = {c.h, c.hfp, c.hs, c.hbp, c.v, c.vfp, c.vs, c.vbp, c.flags};
        for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], want[i]) << c.what << " field " << i;
        EXPECT_NE(t.uiLineRate, 0u) << c.what;
    }
    // The SDI row carries its split vertical border (top 1, bottom 2).
    EXPECT_EQ(Get(0x80001).uiVBorder, 0x10002u);
}

// Covers a width that is not a multiple of 8. Blanking and clock are worked out for 1360 pixels,
// while the timing still reports 1366 active ones. 1360:768 reduces to 85:48, which is not exactly
// 16:9, so the sync gets the 10 lines meant for other ratios.
TEST_F(DispTimings, Cvt1366UsesTheCellRoundedWidthButKeepsTheActiveWidth) {
    DispModeTiming t;
    EXPECT_EQ(LL_ComputeCvtTiming(&t, 1366, 768, 60, 0), 1u);
    EXPECT_EQ(t.uiVSync, 10u);
    EXPECT_EQ(t.uiPixelClock, 85250u);
    // The unrounded width makes the sum of the fields 6 pixels longer than the rounded line, as
    // 1366 - 1360 shows.
    EXPECT_EQ(t.uiHActive, 1366u);
    // The clock counts 8 pixels more than the total of the rounded width.
    EXPECT_EQ(LL_GetHorizontalTotal(&t), 1360u + t.uiHFrontPorch + t.uiHSync + t.uiHBackPorch + 6);
    DispModeId id = 0;
    EXPECT_EQ(LL_EncodeModeId(1366, 768, 60, DISP_CAT_CVT, &id), 0u) << "1366 decodes to 1360";
    // The default is the GTF timing of 1024 x 768 at 60 Hz, with the same 64122 kHz as in the
    // worked examples.
    EXPECT_EQ(LL_GetGtfDefaultTiming(&t), 1u);
    EXPECT_EQ(t.uiPixelClock, 64122u);
    EXPECT_EQ(LL_GetVerticalTotal(&t), 795u);
}

TEST_F(DispTimings, DmtRowsCarryThePublishedTimings) {
    for (const DmtRow& p : kPublishedDmt) {
        const DispModeTiming t = Get(DispMakeModeId(DISP_SRC_DMT, p.row));
        // A copy, so that one row can be replaced without touching the published table.
        DmtRow want = p;
        if (p.row == 85) {
            // Deliberate: the row holds the CVT reduced-blanking timing of
            // 2048 x 1152 at 60 Hz with both syncs positive, not the published
            // 162 MHz row.
            want = {85, 2048, 1152, 60, 156750, 0, 48, 32, 80, 0, 3, 5, 25, '+', '+', 0, 1};
        }
        // Deliberate: margins (640 x 480 at 60 and 72 Hz) are folded into
        // the porches, since the tables have no horizontal border.
        EXPECT_EQ(t.uiPixelClock, want.clock) << "row " << p.row;
        EXPECT_EQ(t.uiHActive, want.h) << "row " << p.row;
        EXPECT_EQ(t.uiVActive, want.v) << "row " << p.row;
        EXPECT_EQ(t.uiRefresh, want.hz) << "row " << p.row;
        // For row 3 this means 8 + 8 = 16 in front of the sync and 40 + 8 = 48 behind it;
        // vertically 2 + 8 = 10 and 25 + 8 = 33.
        EXPECT_EQ(t.uiHFrontPorch, want.hfp + want.hMargin) << "row " << p.row;
        EXPECT_EQ(t.uiHSync, want.hs) << "row " << p.row;
        EXPECT_EQ(t.uiHBackPorch, want.hbp + want.hMargin) << "row " << p.row;
        EXPECT_EQ(t.uiVFrontPorch, want.vfp + want.vMargin) << "row " << p.row;
        EXPECT_EQ(t.uiVSync, want.vs) << "row " << p.row;
        EXPECT_EQ(t.uiVBackPorch, want.vbp + want.vMargin) << "row " << p.row;
        EXPECT_EQ(t.uiFlags, Flags(want.hpol, want.vpol, want.interlaced) | (want.reduced ? 128u : 0u))
            << "row " << p.row;
        EXPECT_EQ(t.uiTimingType, want.reduced ? 3u : 2u) << "row " << p.row;
        EXPECT_EQ(t.uiHBorder, 0u);
        EXPECT_EQ(t.uiVBorder, 0u);
        // The published refresh (within 1 Hz; 43 Hz interlaced is per frame pair).
        if (!want.interlaced) {
            // The refresh is also kept in thousandths of a hertz. The nominal value can differ
            // from it, as with 25175 kHz over 800 x 525, which gives 59.94 and not 60.
            EXPECT_NEAR(double(t.uiRefreshMilli) / 1000, want.hz, 1.0) << "row " << p.row;
        }
    }
    EXPECT_EQ(Get(0x10056, nullptr).uiPixelClock, 0u);
    // Starts at 1 so that the refusal is seen to write 0. The valid keys end at 85.
    MUINT32 ok = 1;
    Get(0x10056, &ok);
    EXPECT_EQ(ok, 0u) << "index 86 has no timing";
}

// Recomputes the stored CVT rows from nothing but their size and rate, so a wrong number in the
// table or a change in the formula code shows up here.
TEST_F(DispTimings, DmtCvtRowsAreTheCvtFormula) {
    // Every row named "DMT CVT" or "DMT CVTRB" is what the formulas give,
    // except the three reduced-blanking rows that the DMT defines itself.
    MUINT32 uiChecked = 0;
    for (MUINT32 row = 0; row < DISP_DMT_ROWS; ++row) {
        const DispTimingParamRow* p = LL_GetDmtParamRow(row);
        MUINT32 n = 0;
        const std::string name = LL_GetTimingList(DISP_SRC_DMT, &n)[row].pszName;
        // Both tests look for a prefix. The dash in the second keeps it from matching the
        // reduced-blanking names, which begin with the same letters.
        const bool bRb = name.rfind("DMT CVTRB", 0) == 0, bCvt = name.rfind("DMT CVT -", 0) == 0;
        if (!(bRb || bCvt) || row >= 83) continue;
        DispModeTiming f;
        EXPECT_EQ(LL_ComputeCvtTiming(&f, p->uiHActive, p->uiVActive, p->uiRefresh, bRb), 1u) << name;
        DispModeTiming d = Get(DispMakeModeId(DISP_SRC_DMT, row));
        // A computed timing belongs to no table, so the row's identifier is removed before the two
        // are compared.
        d.uiModeId = 0;
        // The comparison has to accept the two rows that differ by one clock step; row 35 computes
        // to 136500 kHz against 136750 in the table.
        EXPECT_EQ(LL_SameTiming(&f, &d), 1u) << name;
        // Deliberate: the estimated line period is taken in whole nanoseconds
        // plus one, which puts two rows one 0.25 MHz clock step below the
        // published clock.
        const bool bOneStepLow = row == 35 || row == 59;
        EXPECT_EQ(f.uiPixelClock + (bOneStepLow ? 250u : 0u), d.uiPixelClock) << name;
        ++uiChecked;
    }
    // Guards against the loop passing because the name test skipped its rows.
    EXPECT_EQ(uiChecked, 44u);
}

TEST_F(DispTimings, CeaRowsCarryThePublishedTimings) {
    // Checks the parameter rows directly, not through an identifier, so codes missing from the
    // source's list, such as 18, are covered too.
    for (const CeaRow& p : kPublishedCea) {
        const DispTimingParamRow* r = LL_FindCeaParamRow(p.key);
        ASSERT_NE(r, nullptr) << p.key;
        // Deliberate: the 1000/1001-rate clocks are truncated to the kHz
        // (74175 for 74175.8) where the published value rounds to 74176.
        const MUINT32 uiClock = p.key > 1000 && p.clock == 74176 ? 74175 : p.clock;
        EXPECT_EQ(r->uiPixelClock, uiClock) << p.key;
        const MUINT32 got[] = {r->uiHActive,     r->uiVActive, r->uiHFrontPorch, r->uiHSync, r->uiHBackPorch,
                               r->uiVFrontPorch, r->uiVSync,   r->uiVBackPorch,  r->uiFlags};
        const MUINT32 want[] = {p.h, p.v, p.hfp, p.hs, p.hbp, p.vfp, p.vs, p.vbp, Flags(p.hpol, p.vpol, p.interlaced)};
        for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], want[i]) << "VIC " << p.key << " field " << i;
    }
    // The list has no key 18; its 59.94 Hz rows are 0x1000 plus the key of the integer-rate row.
    MUINT32 n = 0;
    // List keys and parameter keys are separate numberings: 1080p at 60 Hz is key 7 in the list,
    // seen as 0x60007 elsewhere, but code 16 in the published table.
    const DispTimingListRow* list = LL_GetTimingList(DISP_SRC_CEA, &n);
    std::vector<MUINT32> keys;
    for (MUINT32 i = 0; i < n; ++i) keys.push_back(list[i].uiKey);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 18u), 0);
    for (MUINT32 k : {0x1001u, 0x1003u, 0x1004u, 0x100Fu, 0x1011u})
        EXPECT_EQ(std::count(keys.begin(), keys.end(), k), 1) << k;
}

// Compares the library's integer formulas with the floating-point references over twelve sizes.
// The horizontal CVT fields have to agree exactly; vertical back porch and clock get small
// tolerances where integer line periods make a difference.
TEST_F(DispTimings, FormulasFollowThePublishedVesaFormulas) {
    const MUINT32 sizes[][2] = {{640, 480},  {800, 600},   {1024, 768},  {1280, 1024}, {1280, 800},  {1280, 720},
                                {1440, 900}, {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200}, {2560, 1600}};
    for (auto s : sizes) {
        for (MUINT32 r : {50u, 60u, 75u, 85u, 120u}) {
            DispModeTiming t;
            // CVT: the integer form (line period in whole nanoseconds, plus one)
            // lands on the published values.
            LL_ComputeCvtTiming(&t, s[0], s[1], r, 0);
            Ref c = CvtRef(s[0], s[1], r, false);
            const std::string m = std::to_string(s[0]) + "x" + std::to_string(s[1]) + "@" + std::to_string(r);
            EXPECT_EQ(t.uiHFrontPorch, c.hfp) << "CVT " << m;
            EXPECT_EQ(t.uiHSync, c.hs) << "CVT " << m;
            EXPECT_EQ(t.uiHBackPorch, c.hbp) << "CVT " << m;
            // Deliberate: the line period in whole nanoseconds plus one may
            // give one line less of sync and back porch at high rates.
            EXPECT_TRUE(t.uiVBackPorch == c.vbp || t.uiVBackPorch + 1 == c.vbp) << "CVT " << m;
            EXPECT_EQ(t.uiVSync, c.vs) << "CVT " << m;
            // 250 kHz is one step of the CVT clock, so the result may fall into a neighbouring
            // step but no further.
            EXPECT_NEAR(double(t.uiPixelClock), double(c.clock), 250.0) << "CVT " << m;
            // The reduced-blanking part covers 50, 60 and 120 Hz, since its identifiers refuse 75
            // and 85.
            if (r == 75 || r == 85) continue;
            LL_ComputeCvtTiming(&t, s[0], s[1], r, 1);
            c = CvtRef(s[0], s[1], r, true);
            EXPECT_EQ(t.uiVBackPorch, c.vbp) << "CVT RB " << m;
            // Unlike the normal form, reduced blanking has to match the reference clock exactly.
            EXPECT_EQ(t.uiPixelClock, c.clock) << "CVT RB " << m;
        }
        for (MUINT32 r : {50u, 60u, 75u, 85u}) {
            DispModeTiming t;
            LL_ComputeGtfTiming(&t, s[0], s[1], r);
            const Ref g = GtfRef(s[0], s[1], r);
            const std::string m = std::to_string(s[0]) + "x" + std::to_string(s[1]) + "@" + std::to_string(r);
            const MUINT32 ht = LL_GetHorizontalTotal(&t);
            EXPECT_EQ(ht, s[0] + g.hfp + g.hs + g.hbp) << "GTF total " << m;
            EXPECT_EQ(t.uiHBackPorch, g.hbp) << "GTF " << m;
            // Deliberate: the sync is 8 % of the total rounded to the pixel and
            // then down to a multiple of 8, where GTF rounds to the nearest 8.
            EXPECT_EQ(t.uiHSync, (ht * 80 + 500) / 1000 & ~7u) << "GTF " << m;
            // A total of 1760 shows the gap: GTF rounds 140.8 to 144, while rounding to 141 and
            // cutting down gives 136. The subtraction is unsigned, so a sync longer than the
            // reference would wrap to a huge number and fail too.
            EXPECT_LE(g.hs - t.uiHSync, 8u) << "GTF " << m;
            // Deliberate: the line period is kept in units of 10 ns, so the
            // back porch may be one line off and the clock up to 0.1 % off.
            EXPECT_LE(std::abs(MINT32(t.uiVBackPorch) - MINT32(g.vbp)), 1) << "GTF " << m;
            EXPECT_EQ(t.uiVFrontPorch, 1u) << "GTF " << m;
            // For 1024 x 768 at 60 Hz the period of 20.964 microseconds is held as 20.96, so 1344
            // pixels give 64122 kHz where the exact formula gives 64109.
            EXPECT_NEAR(double(t.uiPixelClock), double(g.clock), g.clock * 0.001) << "GTF " << m;
        }
    }
}

TEST_F(DispTimings, FormulasRefuseEmptyOrImpossibleRequests) {
    DispModeTiming t;
    // At 5000 Hz a frame lasts 200 microseconds, less than the 460 or 550 that blanking alone
    // needs, so no time is left for active lines.
    const struct { MUINT32 w, h, r; } bad[] = {{0, 768, 60}, {1024, 0, 60}, {1024, 768, 0}, {1024, 768, 5000}};
    for (auto b : bad) {
        EXPECT_EQ(LL_ComputeCvtTiming(&t, b.w, b.h, b.r, 0), 0u);
        EXPECT_EQ(LL_ComputeCvtTiming(&t, b.w, b.h, b.r, 1), 0u);
        EXPECT_EQ(LL_ComputeGtfTiming(&t, b.w, b.h, b.r), 0u);
    }
    // Large modes compute without wrapping (the products exceed 32 bits).
    EXPECT_EQ(LL_ComputeCvtTiming(&t, 7680, 4320, 120, 1), 1u);
    EXPECT_EQ(t.uiPixelClock, CvtRef(7680, 4320, 120, true).clock);
    EXPECT_EQ(LL_ComputeCvtTiming(&t, 7680, 4320, 60, 0), 1u);
    // A wider margin than one clock step is needed here. A line lasts only about 3728 ns, so
    // taking it in whole nanoseconds plus one shifts the clock by up to 0.03 %.
    EXPECT_NEAR(double(t.uiPixelClock), double(CvtRef(7680, 4320, 60, false).clock), 2891750 * 0.0005);
    // The entry point takes the height before the width, then the rate. It returns 0 for success,
    // the opposite of the compute functions.
    MUINT32 in[3] = {768, 1024, 60};
    EXPECT_EQ(LL_ComputeCvtEntry(&ctx_, in, &t), 0u);
    EXPECT_EQ(t.uiPixelClock, 63500u);
    EXPECT_EQ(LL_ComputeCvtEntry(&ctx_, nullptr, &t), DISP_ERR_BAD_ARGUMENT);
}

TEST_F(DispTimings, IdentifiersEncodeDecodeAndValidate) {
    DispModeId id = 0;
    ASSERT_TRUE(LL_EncodeModeId(1920, 1080, 60, DISP_CAT_CVT, &id));
    // The key stores the height as powers of 2, 3 and 5: 2^3 * 3^3 * 5 = 1080, in bits 0 to 3, 4
    // to 6 and from bit 7. Bits 10 to 12 index the rates 50, 60, 75, 85 and 120, and from bit 13
    // comes the aspect code, here 16:9. The width is not stored but follows from height and
    // aspect.
    EXPECT_EQ(id, DispMakeModeId(4, 3 | (3 << 4) | (1 << 7) | (1 << 10) | (3 << 13)));
    ASSERT_TRUE(LL_EncodeModeId(1680, 1050, 85, DISP_CAT_GTF, &id));
    MUINT32 w = 0, h = 0, hz = 0, num = 0, den = 0;
    EXPECT_TRUE(LL_DecodeModeSize(id, &w, &h));
    EXPECT_TRUE(LL_GetModeRefresh(id, &hz));
    EXPECT_TRUE(LL_GetModeAspect(id, &num, &den));
    EXPECT_EQ(w, 1680u);
    EXPECT_EQ(h, 1050u);
    EXPECT_EQ(hz, 85u);
    // Cross-multiplied, so the test holds whether the ratio is returned as 16:10 or 8:5.
    EXPECT_EQ(num * 10, den * 16);
    const struct {
        // Each request has something the key cannot express: an aspect ratio or rate that is not
        // listed, a height with prime factors above 5, a table source, or a zero size. 1144 x 858
        // is exactly 4:3 and fails on its height alone.
        MUINT32 w, h, r, kind;
    } refused[] = {
        {1366, 768, 60, DISP_CAT_CVT}, {1024, 768, 59, DISP_CAT_CVT},
        {1000, 768, 60, DISP_CAT_CVT}, {1144, 858, 60, DISP_CAT_CVT},  // 858 = 2 * 3 * 11 * 13
        {1024, 768, 60, DISP_CAT_DMT}, {0, 768, 60, DISP_CAT_CVT},
    };
    for (auto r : refused) EXPECT_EQ(LL_EncodeModeId(r.w, r.h, r.r, r.kind, &id), 0u) << r.w << "x" << r.h;

    // Reduced blanking has no 75 or 85 Hz timing; the same index at 60 Hz has one.
    ASSERT_TRUE(LL_EncodeModeId(1280, 800, 60, DISP_CAT_CVT_RB, &id));
    MUINT32 ok = 0;
    Get(id, &ok);
    EXPECT_EQ(ok, 1u);
    // Swaps only the rate index, from 1 to 2, which turns 60 Hz into 75 while size and aspect stay
    // valid.
    Get((id & ~(7u << 10)) | (2u << 10), &ok);
    EXPECT_EQ(ok, 0u);
    Get(DispMakeModeId(4, 5u << 13), &ok);
    EXPECT_EQ(ok, 0u) << "aspect code 5";
    Get(DispMakeModeId(0x77, 0), &ok);
    EXPECT_EQ(ok, 0u) << "unknown source";
    DispModeTiming t;
    EXPECT_EQ(LL_GetModeTiming(&ctx_, 0x10000, nullptr, nullptr), 0u);
    (void)t;
}

TEST_F(DispTimings, EnumerationFollowsRatesThenAspectsThenHeights) {
    // The position n counts up until the call returns 0, which marks the end of the list.
    std::vector<DispModeId> ids;
    DispModeId id;
    for (MUINT32 n = 0; LL_EnumModeId(&ctx_, DISP_SRC_CVT, n, &id); ++n) ids.push_back(id);
    // The checks below index up to 5, so a short list has to stop the test here.
    ASSERT_GE(ids.size(), 25u);
    for (MUINT32 n = 0; n < 5; ++n) {
        MUINT32 w0, h0, w, h, hz;
        LL_DecodeModeSize(ids[0], &w0, &h0);
        LL_DecodeModeSize(ids[n], &w, &h);
        LL_GetModeRefresh(ids[n], &hz);
        EXPECT_EQ(h, h0);
        EXPECT_EQ(w, w0);
        const MUINT32 rates[] = {50, 60, 75, 85, 120};
        EXPECT_EQ(hz, rates[n]);
    }
    MUINT32 num, den;
    LL_GetModeAspect(ids[0], &num, &den);
    // Ratios are compared by cross-multiplication, as the size alone would not name the aspect.
    EXPECT_EQ(num * 4, den * 5) << "first aspect 5:4";
    LL_GetModeAspect(ids[5], &num, &den);
    EXPECT_EQ(num * 3, den * 4) << "n = 5 moves to 4:3";
    for (DispModeId e : ids) {
        MUINT32 w, h;
        ASSERT_TRUE(LL_DecodeModeSize(e, &w, &h));
        EXPECT_GE(h, 480u);
        EXPECT_LE(h, 1536u);
    }
    std::vector<DispModeId> rb;
    for (MUINT32 n = 0; LL_EnumModeId(&ctx_, DISP_SRC_CVT_RB, n, &id); ++n) rb.push_back(id);
    for (DispModeId e : rb) {
        MUINT32 hz;
        // Rates without a reduced-blanking timing have to be left out of the list, not returned as
        // identifiers that fail later.
        ASSERT_TRUE(LL_GetModeRefresh(e, &hz)) << "every enumerated RB identifier has a valid rate";
    }
    EXPECT_GT(rb.size(), ids.size() * 3 / 5);
    // Table sources enumerate their keys; the television encoder lists do not.
    EXPECT_TRUE(LL_EnumModeId(&ctx_, DISP_SRC_DMT, 85, &id));
    EXPECT_EQ(id, 0x10055u);
    EXPECT_FALSE(LL_EnumModeId(&ctx_, DISP_SRC_DMT, 86, &id));
    // For tables n is a position and not a key: position 18 holds key 0x1001.
    EXPECT_TRUE(LL_EnumModeId(&ctx_, DISP_SRC_CEA, 18, &id));
    EXPECT_EQ(id, 0x61001u);
    EXPECT_FALSE(LL_EnumModeId(&ctx_, DISP_SRC_SDTV, 0, &id));
    // The 40 identifiers of this source are listed although no timing has been stored in this
    // test, so a listed one may still have no timing behind it.
    EXPECT_TRUE(LL_EnumModeId(&ctx_, DISP_SRC_DDC, 39, &id));
    EXPECT_EQ(id, 0xF030027u);
    EXPECT_FALSE(LL_EnumModeId(&ctx_, DISP_SRC_DDC, 40, &id));
}

// A timing may exist under several sources, and the first match decides. DMT comes before CVT, GTF
// and CEA in these cases, so a CEA mode can come back under a DMT identifier.
TEST_F(DispTimings, FindModeIdSearchesTheSourcesInOrder) {
    struct Case {
        const char* what;
        DispModeId from;
        DispModeId expect;
    };
    DispModeId cvt = 0, gtf = 0;
    LL_EncodeModeId(1600, 900, 75, DISP_CAT_CVT, &cvt);
    LL_EncodeModeId(1600, 900, 75, DISP_CAT_GTF, &gtf);
    const Case cases[] = {
        {"a DMT row", 0x10019, 0x10019},
        {"CVT 1920x1200@60 is a DMT row", 0, 0x10033},
        {"a CVT timing that no DMT row has", cvt, cvt},
        {"a GTF timing", gtf, gtf},
        {"a CEA row", 0x60007, 0x10051},  // 1080p60 is DMT row 81 too
        {"a CEA-only row", 0x6000E, 0x6000E},
    };
    for (const Case& c : cases) {
        DispModeTiming t = {};
        // A zero identifier marks the case whose timing is computed on the spot instead of looked
        // up.
        if (c.from == 0)
            LL_ComputeCvtTiming(&t, 1920, 1200, 60, 0);
        else
            t = Get(c.from);
        // The search refuses a timing that already carries an identifier, so it has to be removed
        // first.
        t.uiModeId = 0;
        DispModeId found = 0;
        EXPECT_EQ(LL_FindModeId(&ctx_, &t, &found), 1u) << c.what;
        EXPECT_EQ(found, c.expect) << c.what;
    }
    DispModeTiming t = Get(0x10003);
    DispModeId found = 0;
    EXPECT_EQ(LL_FindModeId(&ctx_, &t, &found), 0u) << "the identifier must be 0 on entry";
    t.uiModeId = 0;
    // Porches have to match exactly; one pixel more is already another mode. Only the clock has a
    // tolerance, as tried below with 50 kHz on 78750, about 0.06 %.
    t.uiHFrontPorch += 1;
    EXPECT_EQ(LL_FindModeId(&ctx_, &t, &found), 0u);
    MUINT32 row = 0;
    t = Get(0x10010);
    t.uiPixelClock += 50;  // within 0.1 %
    EXPECT_EQ(LL_FindDmtRow(&ctx_, &t, &row), 1u);
    EXPECT_EQ(row, 16u);
    // Rows carry the identifiers source 1 gives them: 1080p60 under its CEA
    // identifier is no DMT row, under none or under DMT 81's it is row 81.
    struct Id {
        DispModeId id;
        MUINT32 found, row;
    } ids[] = {{0x60007, 0, 0}, {0, 1, 81}, {0x10051, 1, 81}};
    // The same numbers are tried under three identifiers: a foreign one blocks the match, while
    // none or the row's own allows it.
    for (const Id& c : ids) {
        t = Get(0x60007);
        t.uiModeId = c.id;
        row = 0;
        EXPECT_EQ(LL_FindDmtRow(&ctx_, &t, &row), c.found) << std::hex << c.id;
        if (c.found) {
            EXPECT_EQ(row, c.row) << std::hex << c.id;
        }
    }
}

// The television encoder's HDTV list and the SDI list time the same
// 1080i30 format with the front porch and the sync exchanged; each list
// keeps its own split.
TEST_F(DispTimings, HdtvAndSdiRowsKeepTheirOwnPorchAndSyncSplits) {
    // Front porch and sync add up to 132 pixels either way, so both rows have a 2200-pixel line
    // and differ only in where the sync starts. Merging them would move the sync by 44 pixels.
    struct Row {
        DispModeId id;
        MUINT32 clock, hfp, hs, hbp, vfp, vs, vbp, flags;
    } rows[] = {
        {0x30010, 74250, 88, 44, 148, 2, 5, 15, 77},   // HDTV SMPTE274M 1920x1080i, 30 fps
        {0x80000, 74250, 44, 88, 148, 2, 5, 15, 0xD},  // SDI, the same format
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.id);
        MUINT32 ok = 0;
        const DispModeTiming t = Get(r.id, &ok);
        ASSERT_EQ(ok, 1u);
        EXPECT_EQ(t.uiHActive, 1920u);
        EXPECT_EQ(t.uiVActive, 1080u);
        EXPECT_EQ(t.uiPixelClock, r.clock);
        EXPECT_EQ(t.uiHFrontPorch, r.hfp);
        EXPECT_EQ(t.uiHSync, r.hs);
        EXPECT_EQ(t.uiHBackPorch, r.hbp);
        EXPECT_EQ(t.uiVFrontPorch, r.vfp);
        EXPECT_EQ(t.uiVSync, r.vs);
        EXPECT_EQ(t.uiVBackPorch, r.vbp);
        EXPECT_EQ(t.uiFlags, r.flags);
    }
}

TEST_F(DispTimings, TableKeysOfTelevisionAndSdiRows) {
    const DispTimingListRow* row = nullptr;
    // Maps an identifier of the television list to the key of its parameter row. 0 means no such
    // row, either because the key is past the end or because the source is another one.
    EXPECT_EQ(LL_GetTvParamKey(0x90000, &row), 19u);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(LL_GetTvParamKey(0x90001, nullptr), 22u);
    EXPECT_EQ(LL_GetTvParamKey(0x90002, &row), 0u);
    // On failure the row pointer is reset, so a caller does not go on with the row from an earlier
    // call.
    EXPECT_EQ(row, nullptr);
    EXPECT_EQ(LL_GetTvParamKey(0x20000, nullptr), 0u);
    MUINT32 key = 99;
    // Here success is the return value and the key comes back separately; 21 is the last one.
    EXPECT_EQ(LL_GetSdiParamKey(0x80015, &key), 1u);
    EXPECT_EQ(key, 21u);
    EXPECT_EQ(LL_GetSdiParamKey(0x80016, &key), 0u);
    EXPECT_EQ(LL_FindSdiParamRow(13)->aucSerializer[0], 0x22);
    // Key 0 of source 2 and key 1 of source 9 are both 720 x 576 interlaced PAL.
    const DispModeTiming a = Get(0x20000), b = Get(0x90001);
    EXPECT_EQ(a.uiVActive, 576u);
    EXPECT_EQ(b.uiVActive, 576u);
    EXPECT_TRUE(a.uiFlags & 8);
}

TEST_F(DispTimings, StoredTimingsKeepTheirFlagsAndGetTheSourceName) {
    // Records have to be allocated in index order. The placeholder identifier keeps the neighbours
    // from matching the lookup.
    for (MUINT32 i = 0; i < 3; ++i) {
        auto* rec = LL_AllocRecordAs<DispModeTiming>(&ctx_, DISP_KIND_CUSTOM_MODE, i);
        ASSERT_NE(rec, nullptr);
        rec->uiModeId = 255;
    }
    auto* rec = LL_GetRecordAs<DispModeTiming>(&ctx_, DISP_KIND_CUSTOM_MODE, 1);
    LL_ComputeCvtTiming(rec, 1280, 1024, 60, 0);
    rec->uiFlags |= 0x1000;
    // The record has index 1 but the identifier ends in 2: the lookup goes by the stored
    // identifier, not by the position in the table.
    rec->uiModeId = 0xF030002;
    MUINT32 ok = 0;
    std::string name;
    const DispModeTiming t = Get(0xF030002, &ok, &name);
    EXPECT_EQ(ok, 1u);
    // Name and type come from the source in the identifier, so a timing computed by CVT is still
    // reported as DDC. The extra flag 0x1000 comes back unchanged.
    EXPECT_EQ(name, "DDC - 1280x1024p, 60 Hz");
    EXPECT_EQ(t.uiTimingType, DISP_TYPE_DDC);
    EXPECT_EQ(t.uiFlags, 8u | 0x1000u);
    Get(0xF040002, &ok);
    EXPECT_EQ(ok, 0u) << "the whole identifier must match";
    EXPECT_EQ(Status(), 0u) << "lookups set no status";
}

TEST_F(DispTimings, SourceDescriptionsAndCategories) {
    char text[80];
    MUINT32 src = 0;
    EXPECT_EQ(LL_GetModeSourceInfo(&ctx_, 13, &src, text), 1u);
    EXPECT_EQ(src, 0xF05u);
    EXPECT_STREQ(text, "CVT Reduced Blanking");
    // Positions end at 13, so 14 is refused.
    EXPECT_EQ(LL_GetModeSourceInfo(&ctx_, 14, &src, text), 0u);
    EXPECT_EQ(LL_QueryModeSource(&ctx_, 0, &src, nullptr), DISP_ERR_BAD_ARGUMENT);
    const struct {
        MUINT32 type, cat;
    } types[] = {{2, 1}, {3, 3}, {5, 3}, {4, 2}, {7, 4}, {14, 6}, {22, 6}, {32, 5}, {33, 15}, {6, 0}};
    for (auto c : types) {
        // Preset so that a type without a category, such as 6, is seen to give 0.
        MUINT32 cat = 99;
        LL_GetTimingCategory(&ctx_, c.type, &cat);
        EXPECT_EQ(cat, c.cat) << c.type;
    }
    EXPECT_EQ(LL_GetSourceCategory(0xF04), 2u);
    EXPECT_EQ(LL_GetSourceCategory(6), 0u);
    EXPECT_EQ(LL_GetCategorySource(4), 0xF01u);
    EXPECT_EQ(LL_GetCategorySource(1), 0xF00u);
}

// Adds one CRTC with identifier 7 whose slot 1 points to timing record 0. The other slots used
// below have no timing, which the refusal test relies on. Both records are the first of their kind
// and so need index 0.
class DispCrtcTimings : public DispTimings {
protected:
    DispCrtcTimings() {
        auto* crtc = LL_AllocRecordAs<DispCrtcRecord>(&ctx_, DISP_KIND_CRTC, 0);
        std::memset(crtc->aucScanout, 255, 16);
        crtc->aucTiming[1] = 0;
        crtc->uiId = 7;
        LL_AllocRecordAs<DispCrtcTiming>(&ctx_, DISP_KIND_CRTC_TIMING, 0);
    }
};

TEST_F(DispCrtcTimings, SplitBordersTravelIntoTheCrtcRecordAndBack) {
    DispModeTiming t = Get(0x10019);
    // With the split flag set, a border word holds two 16-bit halves: 3 for left and 5 for right
    // here, then 1 for top and 2 for bottom.
    t.uiHBorder = 0x30005;
    t.uiVBorder = 0x10002;
    t.uiFlags |= DISP_FLAG_HBORDER_SPLIT | DISP_FLAG_VBORDER_SPLIT | 0x1000;
    ASSERT_EQ(LL_SetCrtcTiming(&ctx_, 7, 1, &t), 0u);
    const auto* c = LL_GetRecordAs<DispCrtcTiming>(&ctx_, DISP_KIND_CRTC_TIMING, 0);
    EXPECT_EQ(c->uiModeId, 0x10019u);
    // The combined word is cleared once its halves have fields of their own, so a border is not
    // counted twice.
    EXPECT_EQ(c->uiHBorder, 0u);
    EXPECT_EQ(c->uiLeftBorder, 3u);
    EXPECT_EQ(c->uiRightBorder, 5u);
    EXPECT_EQ(c->uiTopBorder, 1u);
    EXPECT_EQ(c->uiBottomBorder, 2u);
    EXPECT_EQ(c->uiFlags, 12u | 0x1000u | DISP_FLAG_HBORDER_SPLIT | DISP_FLAG_VBORDER_SPLIT | DISP_CRTC_HBORDER_SPLIT |
                              DISP_CRTC_VBORDER_SPLIT);
    EXPECT_EQ(c->uiPixelClock, 108000u);

    DispModeTiming back = {};
    back.uiHActive = 1234;
    // The call fills an existing timing in place and leaves the active sizes to the caller.
    // Reading back also strips the split marks and 0x1000 from the flags, down to the two sync
    // polarities in 12.
    ASSERT_EQ(LL_GetCrtcTiming(&ctx_, 7, 1, &back), 0u);
    EXPECT_EQ(back.uiHActive, 1234u) << "active sizes are not kept in the CRTC record";
    EXPECT_EQ(back.uiFlags, 12u);
    EXPECT_EQ(back.uiHFrontPorch, t.uiHFrontPorch);
    EXPECT_EQ(back.uiRefreshMilli, t.uiRefreshMilli);

    DispSyncPositions h, v;
    LL_GetCrtcSyncPositions(&ctx_, DISP_DIR_HORIZONTAL, c, 1280, 1024, &h);
    // 1280 + 48 + 112 + 248 = 1688. The borders lie inside the blanking interval and do not
    // lengthen it: blanking starts 5 pixels after the active area and ends 3 before the total,
    // while the sync start is unaffected.
    EXPECT_EQ(h.uiTotal, 1688u);
    EXPECT_EQ(h.uiBlankStart, 1280u + 5);
    EXPECT_EQ(h.uiSyncStart, 1280u + 48);
    EXPECT_EQ(h.uiBlankEnd, 1688u - 3);
    LL_GetCrtcSyncPositions(&ctx_, DISP_DIR_VERTICAL, c, 1280, 1024, &v);
    EXPECT_EQ(v.uiTotal, 1066u);
    // v still holds the vertical result, so a total of 0 shows that an unknown direction clears
    // the output.
    LL_GetCrtcSyncPositions(&ctx_, 3, c, 1280, 1024, &v);
    EXPECT_EQ(v.uiTotal, 0u);
}

TEST_F(DispCrtcTimings, SlotsWithoutTimingOrUnknownCrtcsAreRefused) {
    DispModeTiming t = Get(0x10003);
    // A slot without a timing gives the state error, while an unknown CRTC or a slot number past
    // the last one is a bad argument.
    EXPECT_EQ(LL_SetCrtcTiming(&ctx_, 7, 0, &t), DISP_ERR_CRTC_STATE);
    EXPECT_EQ(LL_GetCrtcTiming(&ctx_, 7, 2, &t), DISP_ERR_CRTC_STATE);
    EXPECT_EQ(LL_SetCrtcTiming(&ctx_, 8, 1, &t), DISP_ERR_BAD_ARGUMENT);
    EXPECT_EQ(LL_SetCrtcTiming(&ctx_, 7, 4, &t), DISP_ERR_BAD_ARGUMENT);
    const auto* c = LL_GetRecordAs<DispCrtcTiming>(&ctx_, DISP_KIND_CRTC_TIMING, 0);
    // Still 0, so none of the refused calls wrote to the record.
    EXPECT_EQ(c->uiModeId, 0u);
}

TEST(DispModeFlags, ClearModeFlagsDropsSplitBorders) {
    DispModeTiming t = {};
    // Only the horizontal border is marked as split. It is dropped together with its flag, since
    // its packed value would be misread as one width, while the plain vertical border of 4 stays.
    // Of the flags, 13 remains: interlaced with both syncs positive.
    t.uiHBorder = 0x30005;
    t.uiVBorder = 4;
    t.uiFlags = DISP_FLAG_HBORDER_SPLIT | 0x1000 | 13;
    LL_ClearModeFlags(&t);
    EXPECT_EQ(t.uiHBorder, 0u);
    EXPECT_EQ(t.uiVBorder, 4u);
    EXPECT_EQ(t.uiFlags, 13u);
}

}  // namespace
