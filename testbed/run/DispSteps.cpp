// r7v-run step of the display library: the timings it computes for a few
// modes of each standard, through the library's mode identifiers.
#include <cstdio>

#include "Linux/lib/Disp/DispTimings.h"

namespace tb {

// Every entry is tried even after one has failed, so a single run lists all the modes without a
// timing; any such entry turns the result to false.
bool RunDispTimings() {
    struct Mode {
        MUINT32 uiSource, w, h, hz, index;
    };
    // Formula sources give width, height and rate; table sources an index.
    const Mode modes[] = {
        {DISP_SRC_DMT, 0, 0, 0, 3},           {DISP_SRC_DMT, 0, 0, 0, 25},       {DISP_SRC_DMT, 0, 0, 0, 81},
        {DISP_SRC_CVT, 1024, 768, 60, 0},     {DISP_SRC_CVT, 1920, 1080, 60, 0}, {DISP_SRC_CVT_RB, 1920, 1200, 60, 0},
        {DISP_SRC_CVT_RB, 2560, 1600, 60, 0}, {DISP_SRC_GTF, 1024, 768, 60, 0},  {DISP_SRC_GTF, 1280, 1024, 75, 0},
        {DISP_SRC_CEA, 0, 0, 0, 7},           {DISP_SRC_CEA, 0, 0, 0, 0x1004},   {DISP_SRC_SDI, 0, 0, 0, 0},
        {DISP_SRC_SDI, 0, 0, 0, 13},          {DISP_SRC_TV, 0, 0, 0, 0},         {DISP_SRC_TV, 0, 0, 0, 1},
    };
    bool ok = true;
    for (const Mode& m : modes) {
        // This identifier is final for table sources. For formula sources the index is 0 and
        // LL_EncodeModeId replaces the value below.
        DispModeId id = DispMakeModeId(m.uiSource, m.index);
        // A nonzero width marks a formula entry; the table entries leave width, height and rate at
        // 0.
        if (m.w != 0) {
            // The encoder takes a category, not a source. Anything that is neither CVT nor
            // reduced-blanking CVT becomes GTF, which holds because GTF is the only other source
            // listed with a width.
            const MUINT32 kind = m.uiSource == DISP_SRC_CVT      ? DISP_CAT_CVT
                                 : m.uiSource == DISP_SRC_CVT_RB ? DISP_CAT_CVT_RB
                                                                 : DISP_CAT_GTF;
            if (!LL_EncodeModeId(m.w, m.h, m.hz, kind, &id)) {
                std::printf("   %ux%u@%u has no identifier\n", m.w, m.h, m.hz);
                ok = false;
                continue;
            }
        }
        DispModeTiming t = {};
        char name[DISP_MODE_NAME_SIZE];
        // No display context exists in this step, so null is passed; the timing comes from the
        // identifier alone.
        if (!LL_GetModeTiming(nullptr, id, &t, name)) {
            std::printf("   0x%08X: no timing\n", id);
            ok = false;
            continue;
        }
        // The rate is split into whole hertz and three padded decimals, so 59940 prints as 59.940
        // and 60003 as 60.003.
        std::printf("   0x%08X %-42s %7u kHz  H %4u %4u %4u %4u  V %4u %3u %2u %3u  %c%c%s  %u.%03u Hz\n", id, name,
                    t.uiPixelClock, t.uiHActive, t.uiHFrontPorch, t.uiHSync, t.uiHBackPorch, t.uiVActive,
                    t.uiVFrontPorch, t.uiVSync, t.uiVBackPorch, (t.uiFlags & DISP_FLAG_HSYNC_POS) ? '+' : '-',
                    (t.uiFlags & DISP_FLAG_VSYNC_POS) ? '+' : '-', (t.uiFlags & DISP_FLAG_INTERLACED) ? " i" : "  ",
                    t.uiRefreshMilli / 1000, t.uiRefreshMilli % 1000);
    }
    return ok;
}

}  // namespace tb
