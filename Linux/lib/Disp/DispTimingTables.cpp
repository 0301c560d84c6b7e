/*
 * Holds the fixed timing tables of the display library and the lookups over them. A list row gives
 * a mode its name, its type and a key; the key leads to a parameter row with the pixel clock,
 * porches and flags, which LL_FillFromParamRow copies into a timing record. Only the DMT list is
 * generated, at compile time, from its parameter and name tables; the rest are written out by
 * hand. Table sizes and name lengths are checked at compile time, so a slip there stops the build.
 * The tables are constants, so returned pointers stay valid and need no release.
 */
#include "Linux/lib/Disp/DispTimingTables.h"

#include <utility>

#include "Linux/lib/Disp/DispHelpers.h"

namespace {

// VESA Display Monitor Timings, version 1.0: margins folded into the porches,
// flags from the sync polarities (bit 7 on the reduced-blanking rows). Row 85
// holds the CVT reduced-blanking timing of 2048 x 1152 with both syncs
// positive in place of the published row.
constexpr DispTimingParamRow kDmtParams[] = {
    {0, 640, 350, 85, 31500, 32, 64, 96, 32, 3, 60, 0, 4},
    {1, 640, 400, 85, 31500, 32, 64, 96, 1, 3, 41, 0, 8},
    {2, 720, 400, 85, 35500, 36, 72, 108, 1, 3, 42, 0, 8},
    {3, 640, 480, 60, 25175, 16, 96, 48, 10, 2, 33, 0, 0},
    {4, 640, 480, 72, 31500, 24, 40, 128, 9, 3, 28, 0, 0},
    {5, 640, 480, 75, 31500, 16, 64, 120, 1, 3, 16, 0, 0},
    {6, 640, 480, 85, 36000, 56, 56, 80, 1, 3, 25, 0, 0},
    {7, 800, 600, 56, 36000, 24, 72, 128, 1, 2, 22, 0, 12},
    {8, 800, 600, 60, 40000, 40, 128, 88, 1, 4, 23, 0, 12},
    {9, 800, 600, 72, 50000, 56, 120, 64, 37, 6, 23, 0, 12},
    {10, 800, 600, 75, 49500, 16, 80, 160, 1, 3, 21, 0, 12},
    {11, 800, 600, 85, 56250, 32, 64, 152, 1, 3, 27, 0, 12},
    {12, 848, 480, 60, 33750, 16, 112, 112, 6, 8, 23, 0, 12},
    {13, 1024, 768, 43, 44900, 8, 176, 56, 0, 4, 20, 0, 13},
    {14, 1024, 768, 60, 65000, 24, 136, 160, 3, 6, 29, 0, 0},
    {15, 1024, 768, 70, 75000, 24, 136, 144, 3, 6, 29, 0, 0},
    {16, 1024, 768, 75, 78750, 16, 96, 176, 1, 3, 28, 0, 12},
    {17, 1024, 768, 85, 94500, 48, 96, 208, 1, 3, 36, 0, 12},
    {18, 1152, 864, 75, 108000, 64, 128, 256, 1, 3, 32, 0, 12},
    {19, 1280, 768, 60, 68250, 48, 32, 80, 3, 7, 12, 0, 132},
    {20, 1280, 768, 60, 79500, 64, 128, 192, 3, 7, 20, 0, 8},
    {21, 1280, 768, 75, 102250, 80, 128, 208, 3, 7, 27, 0, 8},
    {22, 1280, 768, 85, 117500, 80, 136, 216, 3, 7, 31, 0, 8},
    {23, 1280, 960, 60, 108000, 96, 112, 312, 1, 3, 36, 0, 12},
    {24, 1280, 960, 85, 148500, 64, 160, 224, 1, 3, 47, 0, 12},
    {25, 1280, 1024, 60, 108000, 48, 112, 248, 1, 3, 38, 0, 12},
    {26, 1280, 1024, 75, 135000, 16, 144, 248, 1, 3, 38, 0, 12},
    {27, 1280, 1024, 85, 157500, 64, 160, 224, 1, 3, 44, 0, 12},
    {28, 1360, 768, 60, 85500, 64, 112, 256, 3, 6, 18, 0, 12},
    {29, 1400, 1050, 60, 101000, 48, 32, 80, 3, 4, 23, 0, 132},
    {30, 1400, 1050, 60, 121750, 88, 144, 232, 3, 4, 32, 0, 8},
    {31, 1400, 1050, 75, 156000, 104, 144, 248, 3, 4, 42, 0, 8},
    {32, 1400, 1050, 85, 179500, 104, 152, 256, 3, 4, 48, 0, 8},
    {33, 1440, 900, 60, 88750, 48, 32, 80, 3, 6, 17, 0, 132},
    {34, 1440, 900, 60, 106500, 80, 152, 232, 3, 6, 25, 0, 8},
    {35, 1440, 900, 75, 136750, 96, 152, 248, 3, 6, 33, 0, 8},
    {36, 1440, 900, 85, 157000, 104, 152, 256, 3, 6, 39, 0, 8},
    {37, 1600, 1200, 60, 162000, 64, 192, 304, 1, 3, 46, 0, 12},
    {38, 1600, 1200, 65, 175500, 64, 192, 304, 1, 3, 46, 0, 12},
    {39, 1600, 1200, 70, 189000, 64, 192, 304, 1, 3, 46, 0, 12},
    {40, 1600, 1200, 75, 202500, 64, 192, 304, 1, 3, 46, 0, 12},
    {41, 1600, 1200, 85, 229500, 64, 192, 304, 1, 3, 46, 0, 12},
    {42, 1680, 1050, 60, 119000, 48, 32, 80, 3, 6, 21, 0, 132},
    {43, 1680, 1050, 60, 146250, 104, 176, 280, 3, 6, 30, 0, 8},
    {44, 1680, 1050, 75, 187000, 120, 176, 296, 3, 6, 40, 0, 8},
    {45, 1680, 1050, 85, 214750, 128, 176, 304, 3, 6, 46, 0, 8},
    {46, 1792, 1344, 60, 204750, 128, 200, 328, 1, 3, 46, 0, 8},
    {47, 1792, 1344, 75, 261000, 96, 216, 352, 1, 3, 69, 0, 8},
    {48, 1856, 1392, 60, 218250, 96, 224, 352, 1, 3, 43, 0, 8},
    {49, 1856, 1392, 75, 288000, 128, 224, 352, 1, 3, 104, 0, 8},
    {50, 1920, 1200, 60, 154000, 48, 32, 80, 3, 6, 26, 0, 132},
    {51, 1920, 1200, 60, 193250, 136, 200, 336, 3, 6, 36, 0, 8},
    {52, 1920, 1200, 75, 245250, 136, 208, 344, 3, 6, 46, 0, 8},
    {53, 1920, 1200, 85, 281250, 144, 208, 352, 3, 6, 53, 0, 8},
    {54, 1920, 1440, 60, 234000, 128, 208, 344, 1, 3, 56, 0, 8},
    {55, 1920, 1440, 75, 297000, 144, 224, 352, 1, 3, 56, 0, 8},
    {56, 1280, 800, 60, 83500, 72, 128, 200, 3, 6, 22, 0, 8},
    {57, 1280, 800, 75, 106500, 80, 128, 208, 3, 6, 29, 0, 8},
    {58, 1280, 800, 85, 122500, 80, 136, 216, 3, 6, 34, 0, 8},
    {59, 2560, 1600, 60, 348500, 192, 280, 472, 3, 6, 49, 0, 8},
    {60, 2560, 1600, 75, 443250, 208, 280, 488, 3, 6, 63, 0, 8},
    {61, 2560, 1600, 85, 505250, 208, 280, 488, 3, 6, 73, 0, 8},
    {62, 1280, 800, 60, 71000, 48, 32, 80, 3, 6, 14, 0, 132},
    {63, 2560, 1600, 60, 268500, 48, 32, 80, 3, 6, 37, 0, 132},
    {64, 800, 600, 120, 73250, 48, 32, 80, 3, 4, 29, 0, 132},
    {65, 1024, 768, 120, 115500, 48, 32, 80, 3, 4, 38, 0, 132},
    {66, 1280, 768, 120, 140250, 48, 32, 80, 3, 7, 35, 0, 132},
    {67, 1280, 800, 120, 146250, 48, 32, 80, 3, 6, 38, 0, 132},
    {68, 1280, 960, 120, 175500, 48, 32, 80, 3, 4, 50, 0, 132},
    {69, 1280, 1024, 120, 187250, 48, 32, 80, 3, 7, 50, 0, 132},
    {70, 1360, 768, 120, 148250, 48, 32, 80, 3, 5, 37, 0, 132},
    {71, 1400, 1050, 120, 208000, 48, 32, 80, 3, 4, 55, 0, 132},
    {72, 1440, 900, 120, 182750, 48, 32, 80, 3, 6, 44, 0, 132},
    {73, 1600, 1200, 120, 268250, 48, 32, 80, 3, 4, 64, 0, 132},
    {74, 1680, 1050, 120, 245500, 48, 32, 80, 3, 6, 53, 0, 132},
    {75, 1792, 1344, 120, 333250, 48, 32, 80, 3, 4, 72, 0, 132},
    {76, 1856, 1392, 120, 356500, 48, 32, 80, 3, 4, 75, 0, 132},
    {77, 1920, 1200, 120, 317000, 48, 32, 80, 3, 6, 62, 0, 132},
    {78, 1920, 1440, 120, 380500, 48, 32, 80, 3, 4, 78, 0, 132},
    {79, 2560, 1600, 120, 552750, 48, 32, 80, 3, 6, 85, 0, 132},
    {80, 1366, 768, 60, 85500, 70, 143, 213, 3, 3, 24, 0, 12},
    {81, 1920, 1080, 60, 148500, 88, 44, 148, 4, 5, 36, 0, 12},
    {82, 1280, 720, 60, 74250, 110, 40, 220, 5, 5, 20, 0, 12},
    {83, 1366, 768, 60, 72000, 14, 56, 64, 1, 3, 28, 0, 140},
    {84, 1600, 900, 60, 108000, 24, 80, 96, 1, 3, 96, 0, 140},
    {85, 2048, 1152, 60, 156750, 48, 32, 80, 3, 5, 25, 0, 140},
};

// Joins a parameter row and a name into a list row, using i both as the row's number and as its
// key, which works because kDmtParams is keyed by position. The type follows from the flags: row
// 19 has 132 = 128 + 4, so bit 7 makes it reduced blanking, while row 20 has 8 and stays plain
// DMT. Changing a row's flags can therefore change its type in the list as well.
constexpr DispTimingListRow MakeDmtRow(MUINT32 i, const char* pszName) {
    return {i, i,
            (kDmtParams[i].uiFlags & DISP_FLAG_REDUCED_BLANK) ? MUINT32(DISP_TYPE_DMT_RB) : MUINT32(DISP_TYPE_DMT),
            pszName};
}

// 39 rows
constexpr DispTimingListRow kSdtvList[] = {
    {0, 37, 14, "SDTV PAL - 720x576i, 60 fps"},           {1, 38, 22, "SDTV NTSC - 720x480i, 60 fps"},
    {2, 0, 17, "SDTV PAL - 512x384i, 60 fps, Sc5/4"},     {3, 1, 15, "SDTV PAL - 512x384i, 60 fps, Sc1/1"},
    {4, 2, 26, "SDTV NTSC - 512x384i, 60 fps, Sc5/4"},    {5, 3, 23, "SDTV NTSC - 512x384i, 60 fps, Sc1/1"},
    {6, 4, 17, "SDTV PAL - 720x400i, 60 fps, Sc5/4"},     {7, 5, 15, "SDTV PAL - 720x400i, 60 fps, Sc1/1"},
    {8, 6, 26, "SDTV NTSC - 720x400i, 60 fps, Sc5/4"},    {9, 7, 23, "SDTV NTSC - 720x400i, 60 fps, Sc1/1"},
    {10, 8, 17, "SDTV PAL - 640x480i, 60 fps, Sc5/4"},    {11, 9, 15, "SDTV PAL - 640x480i, 60 fps, Sc1/1"},
    {12, 10, 26, "SDTV NTSC - 640x400i, 60 fps, Sc5/4"},  {13, 11, 23, "SDTV NTSC - 640x400i, 60 fps, Sc1/1"},
    {14, 12, 30, "SDTV NTSC - 640x400i, 60 fps, Sc7/8"},  {15, 13, 17, "SDTV PAL - 640x480i, 60 fps, Sc5/4"},
    {16, 14, 16, "SDTV PAL - 640x480i, 60 fps, Sc1/4"},   {17, 15, 18, "SDTV PAL - 640x480i, 60 fps, Sc5/6"},
    {18, 16, 23, "SDTV NTSC - 640x480i, 60 fps, Sc1/1"},  {19, 17, 30, "SDTV NTSC - 640x480i, 60 fps, Sc7/8"},
    {20, 18, 27, "SDTV NTSC - 640x480i, 60 fps, Sc5/6"},  {21, 19, 23, "SDTV NTSC - 720x480i, 60 fps, Sc1/1"},
    {22, 20, 30, "SDTV NTSC - 720x480i, 60 fps, Sc7/8"},  {23, 21, 27, "SDTV NTSC - 720x480i, 60 fps, Sc5/6"},
    {24, 22, 15, "SDTV PAL - 720x576i, 60 fps, Sc1/1"},   {25, 23, 18, "SDTV PAL - 720x576i, 60 fps, Sc5/6"},
    {26, 24, 19, "SDTV PAL - 720x576i, 60 fps, Sc5/7"},   {27, 25, 15, "SDTV PAL - 800x600i, 60 fps, Sc1/1"},
    {28, 26, 18, "SDTV PAL - 800x600i, 60 fps, Sc5/6"},   {29, 27, 19, "SDTV PAL - 800x600i, 60 fps, Sc5/7"},
    {30, 28, 25, "SDTV NTSC - 800x600i, 60 fps, Sc3/4"},  {31, 29, 31, "SDTV NTSC - 800x600i, 60 fps, Sc7/10"},
    {32, 30, 28, "SDTV NTSC - 800x600i, 60 fps, Sc5/8"},  {33, 31, 19, "SDTV PAL - 1024x768i, 60 fps, Sc5/7"},
    {34, 32, 20, "SDTV PAL - 1024x768i, 60 fps, Sc5/8"},  {35, 33, 21, "SDTV PAL - 1024x768i, 60 fps, Sc5/9"},
    {36, 34, 28, "SDTV NTSC - 1024x768i, 60 fps, Sc5/8"}, {37, 35, 29, "SDTV NTSC - 1024x768i, 60 fps, Sc5/9"},
    {38, 36, 24, "SDTV NTSC - 1024x768i, 60 fps, Sc1/2"},
};
// 24 rows
constexpr DispTimingListRow kHdtvList[] = {
    {0, 48, 8, "EDTV ATSC/EIA-770.2-A - 720x480p, 59.94 fps"},
    {1, 49, 9, "EDTV SMPTE293M - NTSC"},
    {2, 60, 10, "EDTV ITU-R BT.1358 - PAL"},
    {3, 50, 11, "HDTV SMPTE296M - 1280x720p, 60 fps"},
    {4, 103, 11, "HDTV SMPTE296M - 1280x720p, 59.94 fps"},
    {5, 99, 11, "HDTV SMPTE296M - 1280x720p, 50 fps"},
    {6, 100, 11, "HDTV SMPTE296M - 1280x720p, 30 fps"},
    {7, 104, 11, "HDTV SMPTE296M - 1280x720p, 29.97 fps"},
    {8, 101, 11, "HDTV SMPTE296M - 1280x720p, 25 fps"},
    {9, 102, 11, "HDTV SMPTE296M - 1280x720p, 24 fps"},
    {10, 105, 11, "HDTV SMPTE296M - 1280x720p, 23.98 fps"},
    {11, 52, 12, "HDTV SMPTE295M - 1920x1080p, 50 fps"},
    {12, 51, 12, "HDTV SMPTE295M - 1920x1080i, 25 fps"},
    {13, 55, 13, "HDTV SMPTE274M - 1920x1080p, 60 fps"},
    {14, 106, 13, "HDTV SMPTE274M - 1920x1080p, 59.94 fps"},
    {15, 56, 13, "HDTV SMPTE274M - 1920x1080p, 50 fps"},
    {16, 53, 13, "HDTV SMPTE274M - 1920x1080i, 30 fps"},
    {17, 107, 13, "HDTV SMPTE274M - 1920x1080i, 29.97 fps"},
    {18, 54, 13, "HDTV SMPTE274M - 1920x1080i, 25 fps"},
    {19, 57, 13, "HDTV SMPTE274M - 1920x1080p, 30 fps"},
    {20, 108, 13, "HDTV SMPTE274M - 1920x1080p, 29.97 fps"},
    {21, 59, 13, "HDTV SMPTE274M - 1920x1080p, 25 fps"},
    {22, 58, 13, "HDTV SMPTE274M - 1920x1080p, 24 fps"},
    {23, 109, 13, "HDTV SMPTE274M - 1920x1080p, 23.98 fps"},
};
// 23 rows
constexpr DispTimingListRow kCeaList[] = {
    {0, 1, 32, "DTV CEA861B - 640x480p,    60Hz"},          {1, 2, 32, "DTV CEA861B - 720x480p,    60Hz"},
    {2, 3, 32, "DTV CEA861B - 720x480p,    60Hz"},          {3, 4, 32, "DTV CEA861B - 1280x720p,   60Hz"},
    {4, 5, 32, "DTV CEA861B - 1920x1080i,  60Hz"},          {5, 14, 32, "DTV CEA861B - 1440x480p,   60Hz"},
    {6, 15, 32, "DTV CEA861B - 1440x480p,   60Hz"},         {7, 16, 32, "DTV CEA861B - 1920x1080p,  60Hz"},
    {8, 17, 32, "DTV CEA861B - 720x576p,    50Hz"},         {9, 18, 32, "DTV CEA861B - 720x576p,    50Hz"},
    {10, 19, 32, "DTV CEA861B - 1280x720p,   50Hz"},        {11, 20, 32, "DTV CEA861B - 1920x1080i,  50Hz"},
    {12, 29, 32, "DTV CEA861B - 1440x576p,   50Hz"},        {13, 30, 32, "DTV CEA861B - 1440x576p,   50Hz"},
    {14, 31, 32, "DTV CEA861B - 1920x1080p,  50Hz"},        {15, 32, 32, "DTV CEA861B - 1920x1080p,  24Hz"},
    {16, 33, 32, "DTV CEA861B - 1920x1080p,  25Hz"},        {17, 34, 32, "DTV CEA861B - 1920x1080p,  30Hz"},
    {4097, 1002, 32, "DTV CEA861B - 720x480p,    59.94Hz"}, {4099, 1004, 32, "DTV CEA861B - 1280x720p,   59.94Hz"},
    {4100, 1005, 32, "DTV CEA861B - 1920x1080i,  59.94Hz"}, {4111, 1032, 32, "DTV CEA861B - 1920x1080p,  23.97Hz"},
    {4113, 1034, 32, "DTV CEA861B - 1920x1080p,  29.97Hz"},
};
// 22 rows
constexpr DispTimingListRow kSdiList[] = {
    {0, 0, 13, "HDTV SMPTE274M - 1920x1080i, 30 fps"},      {1, 1, 22, "SDTV NTSC      - 720x480i,   29.97 fps"},
    {2, 2, 14, "SDTV PAL       - 720x576i,   25 fps"},      {3, 3, 11, "HDTV SMPTE296M - 1280x720p,  60 fps"},
    {4, 4, 11, "HDTV SMPTE296M - 1280x720p,  59.94 fps"},   {5, 5, 11, "HDTV SMPTE296M - 1280x720p,  50 fps"},
    {6, 6, 11, "HDTV SMPTE296M - 1280x720p,  30 fps"},      {7, 7, 11, "HDTV SMPTE296M - 1280x720p,  29.97 fps"},
    {8, 8, 11, "HDTV SMPTE296M - 1280x720p,  25 fps"},      {9, 9, 11, "HDTV SMPTE296M - 1280x720p,  24 fps"},
    {10, 10, 11, "HDTV SMPTE296M - 1280x720p,  23.98 fps"}, {11, 11, 13, "HDTV SMPTE274M - 1920x1080i, 29.97 fps"},
    {12, 12, 13, "HDTV SMPTE274M - 1920x1080i, 25 fps"},    {13, 13, 13, "HDTV SMPTE274M - 1920x1080p, 60 fps"},
    {14, 14, 13, "HDTV SMPTE274M - 1920x1080p, 59.94 fps"}, {15, 15, 13, "HDTV SMPTE274M - 1920x1080p, 50 fps"},
    {16, 16, 13, "HDTV SMPTE274M - 1920x1080p, 30 fps"},    {17, 17, 13, "HDTV SMPTE274M - 1920x1080p, 29.97 fps"},
    {18, 18, 13, "HDTV SMPTE274M - 1920x1080p, 25 fps"},    {19, 19, 13, "HDTV SMPTE274M - 1920x1080p, 24 fps"},
    {20, 20, 13, "HDTV SMPTE274M - 1920x1080p, 23.98 fps"}, {21, 21, 22, "SDTV NTSC      - 720x486i,   29.97 fps"},
};
// 2 rows
constexpr DispTimingListRow kTvList[] = {
    {0, 19, 22, "SDTV NTSC - 720x480i, 60 fps"},
    {1, 22, 14, "SDTV PAL  - 720x576i, 50 fps"},
};
// Shared by the SDTV, HDTV and TV lists, whose second value is a key into this table. Keys rise
// but have gaps: 38 is followed by 48, 60 by 63 and 66 by 99, so a key is not a row number and
// lookups must search. The refresh may be cut rather than rounded: key 103 has 1650 dots by 750
// lines, and 74176 kHz over that gives 59.94, stored as 59.
constexpr DispTimingParamRow kTvParams[] = {
    {0, 512, 384, 50, 21000, 4, 64, 260, 56, 1, 59, 0, 8},
    {1, 512, 384, 50, 26250, 164, 64, 100, 120, 1, 120, 0, 8},
    {2, 512, 384, 59, 20140, 4, 64, 220, 16, 1, 19, 0, 24},
    {3, 512, 384, 59, 24671, 136, 64, 72, 70, 1, 70, 0, 24},
    {4, 720, 400, 50, 28125, 5, 64, 336, 48, 1, 51, 0, 8},
    {5, 720, 400, 50, 36000, 216, 64, 152, 112, 1, 112, 0, 8},
    {6, 720, 400, 59, 23790, 5, 64, 156, 8, 1, 11, 0, 24},
    {7, 720, 400, 59, 29455, 108, 64, 44, 62, 1, 62, 0, 24},
    {8, 640, 400, 50, 25000, 4, 64, 292, 48, 1, 51, 0, 8},
    {9, 640, 400, 50, 31500, 184, 64, 120, 112, 1, 112, 0, 8},
    {10, 640, 400, 59, 21147, 4, 64, 132, 8, 1, 11, 0, 24},
    {11, 640, 400, 59, 26182, 96, 64, 32, 62, 1, 62, 0, 24},
    {12, 640, 400, 59, 30210, 4, 64, 132, 98, 1, 101, 0, 24},
    {13, 640, 480, 50, 21000, 4, 64, 132, 8, 1, 11, 0, 8},
    {14, 640, 480, 50, 26250, 100, 64, 36, 72, 1, 72, 0, 8},
    {15, 640, 480, 50, 31500, 4, 64, 132, 134, 1, 135, 0, 8},
    {16, 640, 480, 59, 24671, 72, 64, 8, 22, 1, 22, 0, 24},
    {17, 640, 480, 59, 28196, 4, 64, 76, 58, 1, 61, 0, 24},
    {18, 640, 480, 59, 30210, 4, 64, 92, 74, 1, 75, 0, 24},
    {19, 720, 480, 59, 27755, 81, 64, 17, 23, 1, 21, 0, 24},
    {20, 720, 480, 59, 31720, 4, 64, 94, 58, 1, 61, 0, 24},
    {21, 720, 480, 59, 33986, 4, 64, 112, 74, 1, 75, 0, 24},
    {22, 720, 576, 50, 27563, 80, 64, 18, 25, 1, 23, 0, 8},
    {23, 720, 576, 50, 33750, 4, 64, 112, 86, 1, 87, 0, 8},
    {24, 720, 576, 50, 39375, 4, 64, 112, 148, 1, 150, 0, 8},
    {25, 800, 600, 50, 29500, 72, 64, 8, 12, 1, 12, 0, 8},
    {26, 800, 600, 50, 36000, 4, 64, 92, 74, 1, 75, 0, 8},
    {27, 800, 600, 50, 42000, 4, 64, 92, 136, 1, 138, 0, 8},
    {28, 800, 600, 59, 43636, 4, 64, 172, 48, 1, 51, 0, 24},
    {29, 800, 600, 59, 47832, 4, 64, 196, 74, 1, 75, 0, 24},
    {30, 800, 600, 59, 52363, 4, 64, 172, 118, 1, 121, 0, 24},
    {31, 1024, 768, 50, 61250, 4, 64, 308, 52, 3, 52, 0, 8},
    {32, 1024, 768, 50, 70000, 4, 64, 308, 114, 3, 115, 0, 8},
    {33, 1024, 768, 50, 78750, 4, 64, 308, 176, 3, 178, 0, 8},
    {34, 1024, 768, 59, 58406, 4, 64, 68, 34, 1, 37, 0, 24},
    {35, 1024, 768, 59, 65706, 4, 64, 68, 88, 1, 88, 0, 24},
    {36, 1024, 768, 59, 73510, 4, 64, 76, 140, 1, 141, 0, 24},
    {37, 720, 576, 50, 13500, 0, 64, 0, 24, 1, 24, 0, 8},
    {38, 720, 480, 60, 13500, 0, 64, 0, 22, 1, 22, 0, 24},
    {48, 720, 480, 59, 27000, 16, 62, 60, 10, 5, 30, 0, 76},
    {49, 720, 483, 60, 27027, 16, 64, 58, 6, 6, 30, 0, 76},
    {50, 1280, 720, 60, 74250, 110, 40, 220, 4, 5, 21, 0, 76},
    {51, 1920, 1080, 0, 74250, 148, 66, 242, 6, 5, 74, 0, 77},
    {52, 1920, 1080, 50, 148500, 148, 66, 242, 10, 5, 155, 0, 76},
    {53, 1920, 1080, 60, 74250, 88, 44, 148, 2, 5, 15, 0, 77},
    {54, 1920, 1080, 50, 74250, 528, 44, 148, 2, 5, 15, 0, 77},
    {55, 1920, 1080, 60, 148500, 88, 44, 148, 4, 5, 36, 0, 76},
    {56, 1920, 1080, 50, 148500, 528, 44, 148, 4, 5, 36, 0, 76},
    {57, 1920, 1080, 30, 74250, 88, 44, 148, 4, 5, 36, 0, 76},
    {58, 1920, 1080, 24, 74250, 638, 44, 148, 4, 5, 36, 0, 76},
    {59, 1920, 1080, 25, 74250, 528, 44, 148, 4, 5, 36, 0, 76},
    {60, 720, 576, 50, 27000, 12, 64, 68, 4, 5, 40, 0, 76},
    {63, 720, 480, 59, 26937, 16, 62, 60, 6, 6, 33, 0, 76},
    {64, 720, 483, 60, 26964, 16, 62, 58, 6, 6, 30, 0, 76},
    {65, 1280, 720, 60, 74160, 108, 40, 220, 4, 6, 20, 0, 76},
    {66, 1920, 1080, 24, 74304, 640, 44, 148, 4, 5, 36, 0, 76},
    {99, 1280, 720, 60, 74250, 110, 40, 220, 4, 5, 21, 0, 76},
    {100, 1280, 720, 30, 74250, 110, 40, 220, 4, 5, 21, 0, 76},
    {101, 1280, 720, 25, 74250, 110, 40, 220, 4, 5, 21, 0, 76},
    {102, 1280, 720, 24, 74250, 110, 40, 220, 4, 5, 21, 0, 76},
    {103, 1280, 720, 59, 74176, 110, 40, 220, 4, 5, 21, 0, 76},
    {104, 1280, 720, 29, 74176, 110, 40, 220, 4, 5, 21, 0, 76},
    {105, 1280, 720, 23, 74176, 110, 40, 220, 4, 5, 21, 0, 76},
    {106, 1920, 1080, 59, 148351, 88, 44, 148, 4, 5, 36, 0, 76},
    {107, 1920, 1080, 29, 74176, 88, 44, 148, 2, 5, 15, 0, 77},
    {108, 1920, 1080, 29, 74176, 88, 44, 148, 4, 5, 36, 0, 76},
    {109, 1920, 1080, 23, 74176, 638, 44, 148, 4, 5, 36, 0, 76},
};
// Keys from 1002 up are 1000 plus the key of the mode they vary: 1004 is key 4 slowed from 74250
// to 74175 kHz, which takes 60 Hz down to 59.94. Keys 5, 20 and 1005 are the interlaced rows. They
// count vertical blanking per field, so 540 + 2 + 5 + 15 gives 562 lines, half of a 1125-line
// frame rounded down, and their refresh is the frame rate, 30 and not 60 for key 5.
constexpr DispTimingParamRow kCeaParams[] = {
    {1, 640, 480, 60, 25200, 16, 96, 48, 10, 2, 33, 0, 0},
    {2, 720, 480, 60, 27027, 16, 62, 60, 9, 6, 30, 0, 0},
    {3, 720, 480, 60, 27027, 16, 62, 60, 9, 6, 30, 0, 0},
    {4, 1280, 720, 60, 74250, 110, 40, 220, 5, 5, 20, 0, 12},
    {5, 1920, 1080, 30, 74250, 88, 44, 148, 2, 5, 15, 0, 13},
    {14, 1440, 480, 60, 54054, 32, 124, 120, 9, 6, 30, 0, 0},
    {15, 1440, 480, 60, 54054, 32, 124, 120, 9, 6, 30, 0, 0},
    {16, 1920, 1080, 60, 148500, 88, 44, 148, 4, 5, 36, 0, 12},
    {17, 720, 576, 50, 27000, 12, 64, 68, 5, 5, 39, 0, 0},
    {18, 720, 576, 50, 27000, 12, 64, 68, 5, 5, 39, 0, 0},
    {19, 1280, 720, 50, 74250, 440, 40, 220, 5, 5, 20, 0, 12},
    {20, 1920, 1080, 25, 74250, 528, 44, 148, 2, 5, 15, 0, 13},
    {29, 1440, 576, 50, 54000, 24, 128, 136, 5, 5, 39, 0, 8},
    {30, 1440, 576, 50, 54000, 24, 128, 136, 5, 5, 39, 0, 8},
    {31, 1920, 1080, 50, 148500, 528, 44, 148, 4, 5, 36, 0, 12},
    {32, 1920, 1080, 24, 74250, 638, 44, 148, 4, 5, 36, 0, 12},
    {33, 1920, 1080, 25, 74250, 528, 44, 148, 4, 5, 36, 0, 12},
    {34, 1920, 1080, 30, 74250, 88, 44, 148, 4, 5, 36, 0, 12},
    {1002, 720, 480, 59, 27000, 16, 62, 60, 9, 6, 30, 0, 0},
    {1004, 1280, 720, 59, 74175, 110, 40, 220, 5, 5, 20, 0, 12},
    {1005, 1920, 1080, 29, 74175, 88, 44, 148, 2, 5, 15, 0, 13},
    {1032, 1920, 1080, 23, 74175, 638, 44, 148, 4, 5, 36, 0, 12},
    {1034, 1920, 1080, 29, 74175, 88, 44, 148, 4, 5, 36, 0, 12},
};
// Each row pairs a timing with 16 bytes kept for the same mode, so a row that is moved or added
// needs both halves. Keys equal row positions here, 0 to 21, in step with kSdiList. Blanking is
// divided differently from the CEA table: row 13 has 44, 88 and 148 where CEA key 16 has 88, 44
// and 148, yet both add up to 280 and give a line of 2200 dots.
constexpr DispSdiParamRow kSdiParams[] = {
    {{0, 1920, 1080, 30, 74250, 44, 88, 148, 2, 5, 15, 0, 0xd},
     {0x60, 0x02, 0x1b, 0x02, 0x1b, 0x00, 0x15, 0x00, 0x16, 0x07, 0x7f, 0x08, 0x97, 0x1a, 0x02, 0x00}},
    {{1, 720, 480, 29, 13500, 16, 64, 58, 3, 3, 16, 0x10002, 0x20000d},
     {0x61, 0x00, 0xf2, 0x00, 0xf2, 0x00, 0x13, 0x00, 0x12, 0x02, 0xcf, 0x03, 0x59, 0x13, 0x00, 0x00}},
    {{2, 720, 576, 25, 13500, 12, 64, 68, 10, 4, 10, 0, 0xd},
     {0x61, 0x01, 0x1f, 0x01, 0x1f, 0x00, 0x17, 0x00, 0x18, 0x02, 0xcf, 0x03, 0x5f, 0x12, 0x02, 0x00}},
    {{3, 1280, 720, 60, 74250, 70, 80, 220, 5, 5, 20, 0, 0xc},
     {0x20, 0x02, 0xcf, 0x00, 0x00, 0x00, 0x1d, 0x00, 0x00, 0x04, 0xff, 0x06, 0x71, 0x00, 0x05, 0x00}},
    {{4, 1280, 720, 59, 74175, 70, 80, 220, 5, 5, 20, 0, 0xc},
     {0x24, 0x02, 0xcf, 0x00, 0x00, 0x00, 0x1d, 0x00, 0x00, 0x04, 0xff, 0x06, 0x71, 0x00, 0x05, 0x00}},
    {{5, 1280, 720, 50, 74250, 400, 80, 220, 5, 5, 20, 0, 0xc},
     {0x20, 0x02, 0xcf, 0x00, 0x00, 0x00, 0x1d, 0x00, 0x00, 0x04, 0xff, 0x07, 0xbb, 0x00, 0x05, 0x00}},
    {{6, 1280, 720, 30, 74250, 1720, 80, 220, 5, 5, 20, 0, 0xc},
     {0x20, 0x02, 0xcf, 0x00, 0x00, 0x00, 0x1d, 0x00, 0x00, 0x04, 0xff, 0x0c, 0xe3, 0x00, 0x05, 0x00}},
    {{7, 1280, 720, 29, 74175, 1720, 80, 220, 5, 5, 20, 0, 0xc},
     {0x24, 0x02, 0xcf, 0x00, 0x00, 0x00, 0x1d, 0x00, 0x00, 0x04, 0xff, 0x0c, 0xe3, 0x00, 0x05, 0x00}},
    {{8, 1280, 720, 25, 74250, 2380, 80, 220, 5, 5, 20, 0, 0xc},
     {0x20, 0x02, 0xcf, 0x00, 0x00, 0x00, 0x1d, 0x00, 0x00, 0x04, 0xff, 0x0f, 0x77, 0x00, 0x05, 0x00}},
    {{9, 1280, 720, 24, 74250, 2545, 80, 220, 5, 5, 20, 0, 0xc},
     {0x20, 0x02, 0xcf, 0x00, 0x00, 0x00, 0x1d, 0x00, 0x00, 0x04, 0xff, 0x10, 0x1c, 0x00, 0x05, 0x00}},
    {{10, 1280, 720, 23, 74175, 2545, 80, 220, 5, 5, 20, 0, 0xc},
     {0x24, 0x02, 0xcf, 0x00, 0x00, 0x00, 0x1d, 0x00, 0x00, 0x04, 0xff, 0x10, 0x1c, 0x00, 0x05, 0x00}},
    {{11, 1920, 1080, 29, 74175, 44, 88, 148, 2, 5, 15, 0, 0xd},
     {0x64, 0x02, 0x1b, 0x02, 0x1b, 0x00, 0x15, 0x00, 0x16, 0x07, 0x7f, 0x08, 0x97, 0x1a, 0x02, 0x00}},
    {{12, 1920, 1080, 25, 74250, 484, 88, 148, 2, 5, 15, 0, 0xd},
     {0x60, 0x02, 0x1b, 0x02, 0x1b, 0x00, 0x15, 0x00, 0x16, 0x07, 0x7f, 0x0a, 0x4f, 0x1a, 0x02, 0x00}},
    {{13, 1920, 1080, 60, 148500, 44, 88, 148, 4, 5, 36, 0, 0xc},
     {0x22, 0x04, 0x37, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x07, 0x7f, 0x08, 0x97, 0x00, 0x04, 0x00}},
    {{14, 1920, 1080, 59, 148351, 44, 88, 148, 4, 5, 36, 0, 0xc},
     {0x26, 0x04, 0x37, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x07, 0x7f, 0x08, 0x97, 0x00, 0x04, 0x00}},
    {{15, 1920, 1080, 50, 148500, 484, 88, 148, 4, 5, 36, 0, 0xc},
     {0x22, 0x04, 0x37, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x07, 0x7f, 0x0a, 0x4f, 0x00, 0x04, 0x00}},
    {{16, 1920, 1080, 30, 74250, 44, 88, 148, 4, 5, 36, 0, 0xc},
     {0x20, 0x04, 0x37, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x07, 0x7f, 0x08, 0x97, 0x00, 0x04, 0x00}},
    {{17, 1920, 1080, 29, 74175, 44, 88, 148, 4, 5, 36, 0, 0xc},
     {0x24, 0x04, 0x37, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x07, 0x7f, 0x08, 0x97, 0x00, 0x04, 0x00}},
    {{18, 1920, 1080, 25, 74250, 484, 88, 148, 4, 5, 36, 0, 0xc},
     {0x20, 0x04, 0x37, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x07, 0x7f, 0x0a, 0x4f, 0x00, 0x04, 0x00}},
    {{19, 1920, 1080, 24, 74250, 594, 88, 148, 4, 5, 36, 0, 0xc},
     {0x20, 0x04, 0x37, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x07, 0x7f, 0x0a, 0xbd, 0x00, 0x04, 0x00}},
    {{20, 1920, 1080, 23, 74175, 594, 88, 148, 4, 5, 36, 0, 0xc},
     {0x24, 0x04, 0x37, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x07, 0x7f, 0x0a, 0xbd, 0x00, 0x04, 0x00}},
    {{21, 720, 486, 29, 13500, 16, 64, 58, 3, 3, 13, 0, 0xd},
     {0x61, 0x00, 0xf2, 0x00, 0xf2, 0x00, 0x13, 0x00, 0x12, 0x02, 0xcf, 0x03, 0x59, 0x13, 0x00, 0x00}},
};
// Matched to kDmtParams by position alone: name i describes parameter row i. The compile-time
// check compares only the lengths, so two swapped names would still build and would label the
// wrong modes. A new mode goes at the same place in both tables; one put in the middle also
// renumbers the rows after it, and with them the mode identifiers made from the row number.
constexpr const char* kDmtNames[] = {
    "DMT VESA - 640x350p, 85 Hz",
    "DMT VESA - 640x400p, 85 Hz",
    "DMT VESA - 720x400p, 85 Hz",
    "DMT Industry Standard - 640x480p, 60 Hz",
    "DMT VESA - 640x480p, 72 Hz",
    "DMT VESA - 640x480p, 75 Hz",
    "DMT VESA - 640x480p, 85 Hz",
    "DMT VESA Guidelines - 800x600p, 56 Hz",
    "DMT VESA Guidelines - 800x600p, 60 Hz",
    "DMT VESA - 800x600p, 72 Hz",
    "DMT VESA - 800x600p, 75 Hz",
    "DMT VESA - 800x600p, 85 Hz",
    "DMT VESA - 848x480p, 60 Hz",
    "DMT Industry Standard - 1024x768i, 43 Hz",
    "DMT VESA Guidelines - 1024x768p, 60 Hz",
    "DMT VESA - 1024x768p, 70 Hz",
    "DMT VESA - 1024x768p, 75 Hz",
    "DMT VESA - 1024x768p, 85 Hz",
    "DMT VESA - 1152x864p, 75 Hz",
    "DMT CVTRB - 1280x768p, 60 Hz",
    "DMT CVT - 1280x768p, 60 Hz",
    "DMT CVT - 1280x768p, 75 Hz",
    "DMT CVT - 1280x768p, 85 Hz",
    "DMT VESA - 1280x960p, 60 Hz",
    "DMT VESA - 1280x960p, 85 Hz",
    "DMT VESA - 1280x1024p, 60 Hz",
    "DMT VESA - 1280x1024p, 75 Hz",
    "DMT VESA - 1280x1024p, 85 Hz",
    "DMT VESA - 1360x768p, 60 Hz",
    "DMT CVTRB - 1400x1050p, 60 Hz",
    "DMT CVT - 1400x1050p, 60 Hz",
    "DMT CVT - 1400x1050p, 75 Hz",
    "DMT CVT - 1400x1050p, 85 Hz",
    "DMT CVTRB - 1440x900p, 60 Hz",
    "DMT CVT - 1440x900p, 60 Hz",
    "DMT CVT - 1440x900p, 75 Hz",
    "DMT CVT - 1440x900p, 85 Hz",
    "DMT VESA - 1600x1200p, 60 Hz",
    "DMT VESA - 1600x1200p, 65 Hz",
    "DMT VESA - 1600x1200p, 70 Hz",
    "DMT VESA - 1600x1200p, 75 Hz",
    "DMT VESA - 1600x1200p, 85 Hz",
    "DMT CVTRB - 1680x1050p, 60 Hz",
    "DMT CVT - 1680x1050p, 60 Hz",
    "DMT CVT - 1680x1050p, 75 Hz",
    "DMT CVT - 1680x1050p, 85 Hz",
    "DMT VESA - 1792x1344p, 60 Hz",
    "DMT VESA - 1792x1344p, 75 Hz",
    "DMT VESA - 1856x1392p, 60 Hz",
    "DMT VESA - 1856x1392p, 75 Hz",
    "DMT CVTRB - 1920x1200p, 60 Hz",
    "DMT CVT - 1920x1200p, 60 Hz",
    "DMT CVT - 1920x1200p, 75 Hz",
    "DMT CVT - 1920x1200p, 85 Hz",
    "DMT VESA - 1920x1440p, 60 Hz",
    "DMT VESA - 1920x1440p, 75 Hz",
    "DMT CVT - 1280x800p, 60 Hz",
    "DMT CVT - 1280x800p, 75 Hz",
    "DMT CVT - 1280x800p, 85 Hz",
    "DMT CVT - 2560x1600p, 60 Hz",
    "DMT CVT - 2560x1600p, 75 Hz",
    "DMT CVT - 2560x1600p, 85 Hz",
    "DMT CVTRB - 1280x800p, 60 Hz",
    "DMT CVTRB - 2560x1600p, 60 Hz",
    "DMT CVTRB - 800x600p, 120 Hz",
    "DMT CVTRB - 1024x768p, 120 Hz",
    "DMT CVTRB - 1280x768p, 120 Hz",
    "DMT CVTRB - 1280x800p, 120 Hz",
    "DMT CVTRB - 1280x960p, 120 Hz",
    "DMT CVTRB - 1280x1024p, 120 Hz",
    "DMT CVTRB - 1360x768p, 120 Hz",
    "DMT CVTRB - 1400x1050p, 120 Hz",
    "DMT CVTRB - 1440x900p, 120 Hz",
    "DMT CVTRB - 1600x1200p, 120 Hz",
    "DMT CVTRB - 1680x1050p, 120 Hz",
    "DMT CVTRB - 1792x1344p, 120 Hz",
    "DMT CVTRB - 1856x1392p, 120 Hz",
    "DMT CVTRB - 1920x1200p, 120 Hz",
    "DMT CVTRB - 1920x1440p, 120 Hz",
    "DMT CVTRB - 2560x1600p, 120 Hz",
    "DMT VESA - 1366x768p, 60 Hz",
    "DMT VESA - 1920x1080p, 60 Hz",
    "DMT VESA - 1280x720p, 60 Hz",
    "DMT CVTRB - 1366x768p, 60 Hz",
    "DMT CVTRB - 1600x900p, 60 Hz",
    "DMT CVTRB - 2048x1152p, 60 Hz",
};

// Takes the array by reference, so N is deduced from its type and the count is known at compile
// time. A pointer does not match the parameter, so a table that has decayed to one is refused
// instead of being miscounted.
template <class T, MUINT32 N>
constexpr MUINT32 CountOf(const T (&)[N]) {
    return N;
}

// The lookups below loop up to these DISP_ constants and not up to the real array sizes, so a
// mismatch would read past a table or leave rows unseen. Adding or removing a row means changing
// the constant as well.
static_assert(CountOf(kDmtParams) == DISP_DMT_ROWS);
static_assert(CountOf(kDmtNames) == DISP_DMT_ROWS);
static_assert(CountOf(kTvParams) == DISP_TV_PARAM_ROWS);
// The CEA constant sizes both this parameter table and kCeaList, since the two hold the same 23
// modes in the same order; the SDI constant does likewise for its two tables of 22.
static_assert(CountOf(kCeaParams) == DISP_CEA_ROWS);
static_assert(CountOf(kSdiParams) == DISP_SDI_ROWS);
static_assert(CountOf(kSdtvList) == DISP_SDTV_ROWS);
static_assert(CountOf(kHdtvList) == DISP_HDTV_ROWS);
static_assert(CountOf(kCeaList) == DISP_CEA_ROWS);
static_assert(CountOf(kSdiList) == DISP_SDI_ROWS);
static_assert(CountOf(kTvList) == DISP_TV_ROWS);

// Expands the sequence 0, 1, 2 and so on into one MakeDmtRow call per index, so the first element
// is MakeDmtRow(0, kDmtNames[0]). Because the result initialises a constexpr variable, an index
// beyond either table is a compile error and not a bad read.
template <MUINT32... I>
constexpr auto MakeDmtList(std::integer_sequence<MUINT32, I...>) {
    // A function cannot return a bare array, so the rows travel inside this struct and users reach
    // them through its member a.
    struct List {
        DispTimingListRow a[sizeof...(I)];
    };
    return List{{MakeDmtRow(I, kDmtNames[I])...}};
}
constexpr auto kDmtList = MakeDmtList(std::make_integer_sequence<MUINT32, DISP_DMT_ROWS>{});

// Walks the names at compile time and fails if one, with its closing zero, would not fit into
// DISP_ROW_NAME_SIZE characters. The length n excludes the zero, hence the test with >=: if the
// size were 40, 39 characters would pass and 40 would not.
constexpr bool NamesFit() {
    // The two arrays run in parallel: counts[l] belongs to lists[l], and the 6 in the loop covers
    // both. A new list needs an entry in each and a larger bound, or its names go unchecked.
    const DispTimingListRow* lists[] = {kDmtList.a, kSdtvList, kHdtvList, kCeaList, kSdiList, kTvList};
    const MUINT32 counts[] = {DISP_DMT_ROWS, DISP_SDTV_ROWS, DISP_HDTV_ROWS,
                              DISP_CEA_ROWS, DISP_SDI_ROWS,  DISP_TV_ROWS};
    for (MUINT32 l = 0; l < 6; ++l)
        for (MUINT32 i = 0; i < counts[l]; ++i) {
            MUINT32 n = 0;
            while (lists[l][i].pszName[n] != 0) ++n;
            if (n >= DISP_ROW_NAME_SIZE) return false;
        }
    return true;
}
static_assert(NamesFit());

// The examples the tables are built to: DMT 640 x 480 at 60 Hz with its
// margins in the porches, the interlaced 1024 x 768, and the changed row 85.
static_assert(kDmtParams[3].uiPixelClock == 25175 && kDmtParams[3].uiHFrontPorch == 16 &&
              kDmtParams[3].uiVFrontPorch == 10 && kDmtParams[3].uiVBackPorch == 33 && kDmtParams[3].uiFlags == 0);
// The interlaced row: 1024 + 8 + 176 + 56 gives 1264 dots a line, and a field has 384 + 0 + 4 + 20
// = 408 whole lines, which with the extra half line makes a frame of 817. 44900 kHz over 1264 x
// 817 is about 43.5, stored as 43. The flags, 13, are 12 with bit 0 added.
static_assert(kDmtParams[13].uiPixelClock == 44900 && kDmtParams[13].uiFlags == 13);
// The horizontal blanking is only 48 + 32 + 80 = 160, so the frame is 2080 dots by 1235 lines, and
// 154000 kHz over that is 59.95 Hz. The flags are 128 + 4.
static_assert(kDmtParams[50].uiPixelClock == 154000 && kDmtParams[50].uiFlags == 132);
static_assert(kDmtParams[80].uiPixelClock == 85500 && kDmtParams[80].uiHSync == 143 && kDmtParams[80].uiFlags == 12);
// Here 2208 dots by 1185 lines at 156750 kHz come to 59.9 Hz. The flags, 140, are 128 for reduced
// blanking plus 12, against 128 plus 4 on row 50.
static_assert(kDmtParams[85].uiPixelClock == 156750 && kDmtParams[85].uiVSync == 5 && kDmtParams[85].uiFlags == 140);
static_assert(kDmtList.a[19].uiType == DISP_TYPE_DMT_RB && kDmtList.a[20].uiType == DISP_TYPE_DMT);

// Searches front to back and returns the first row whose key matches, or null, so a duplicate key
// further down would stay hidden. The key is read through a function pointer, which lets one
// search serve rows that keep the key at different depths, as the SDI rows do. Callers name Row
// explicitly because a lambda is not converted to a function pointer while template arguments are
// being deduced.
template <class Row>
const Row* FindByKey(const Row* rows, MUINT32 n, MUINT32 uiKey, MUINT32 (*key)(const Row&)) {
    for (MUINT32 i = 0; i < n; ++i)
        if (key(rows[i]) == uiKey) return &rows[i];
    return nullptr;
}

}  // namespace

// Turns a source number into its list and length. The count is written even for an unknown source,
// as 0 beside a null list, so a loop over the count does nothing and callers need not treat that
// case apart. A caller that does not want the count may pass null.
const DispTimingListRow* LL_GetTimingList(MUINT32 uiSource, MUINT32* puiCount) {
    const DispTimingListRow* p = nullptr;
    MUINT32 n = 0;
    switch (uiSource) {
    case DISP_SRC_DMT:
        p = kDmtList.a;
        n = DISP_DMT_ROWS;
        break;
    case DISP_SRC_SDTV:
        p = kSdtvList;
        n = DISP_SDTV_ROWS;
        break;
    case DISP_SRC_HDTV:
        p = kHdtvList;
        n = DISP_HDTV_ROWS;
        break;
    case DISP_SRC_CEA:
        // Row positions and leading values part ways in this list: row 18 starts with 4097 and not
        // 18. Code that walks the list must not take one for the other.
        p = kCeaList;
        n = DISP_CEA_ROWS;
        break;
    case DISP_SRC_SDI:
        p = kSdiList;
        n = DISP_SDI_ROWS;
        break;
    case DISP_SRC_TV:
        p = kTvList;
        n = DISP_TV_ROWS;
        break;
    default: break;
    }
    if (puiCount != nullptr) *puiCount = n;
    return p;
}

// Indexes directly, which is right only while kDmtParams keeps each row at the position its key
// names, 0 to 85. The other parameter tables are searched by key. uiRow is unsigned, so the one
// comparison covers every bad value.
const DispTimingParamRow* LL_GetDmtParamRow(MUINT32 uiRow) {
    return uiRow < DISP_DMT_ROWS ? &kDmtParams[uiRow] : nullptr;
}

// Key 48 is found at position 39, because the keys jump there; key 39 falls into the gap and gives
// null. The keys held in the SDTV, HDTV and TV lists are meant for this finder.
const DispTimingParamRow* LL_FindTvParamRow(MUINT32 uiKey) {
    return FindByKey<DispTimingParamRow>(kTvParams, DISP_TV_PARAM_ROWS, uiKey,
                                         [](const DispTimingParamRow& r) { return r.uiKey; });
}

// Key 16 lies at position 7 and key 1002 at position 18. The same number can mean another mode in
// the TV table, where key 16 is a 640 x 480 row and here 1920 x 1080, so a key must go to the
// finder of its own list.
const DispTimingParamRow* LL_FindCeaParamRow(MUINT32 uiKey) {
    return FindByKey<DispTimingParamRow>(kCeaParams, DISP_CEA_ROWS, uiKey,
                                         [](const DispTimingParamRow& r) { return r.uiKey; });
}

// The key is read from oTiming, since an SDI row wraps its timing. The result therefore gives
// access to both the timing and the 16 bytes stored with it.
const DispSdiParamRow* LL_FindSdiParamRow(MUINT32 uiKey) {
    return FindByKey<DispSdiParamRow>(kSdiParams, DISP_SDI_ROWS, uiKey,
                                      [](const DispSdiParamRow& r) { return r.oTiming.uiKey; });
}

// Hands out the whole table for walking, in stored order. The count is of rows and not the highest
// key: there are 67 rows, while keys reach 109.
const DispTimingParamRow* LL_GetTvParamTable(MUINT32* puiCount) {
    if (puiCount != nullptr) *puiCount = DISP_TV_PARAM_ROWS;
    return kTvParams;
}

// Overwrites timing numbers and flags in rec but leaves uiModeId alone, so the caller sets the
// identifier, as LL_FindDmtRow does. Neither pointer is tested, and the finders above return null
// for an unknown key, so their result must be checked before it is passed on.
void LL_FillFromParamRow(DispModeTiming* rec, const DispTimingParamRow* row) {
    rec->uiPixelClock = row->uiPixelClock;
    rec->uiRefresh = row->uiRefresh;
    rec->uiHActive = row->uiHActive;
    rec->uiHFrontPorch = row->uiHFrontPorch;
    rec->uiHSync = row->uiHSync;
    rec->uiHBackPorch = row->uiHBackPorch;
    // The horizontal border is always 0, while the vertical one comes from the row. In the DMT
    // rows the margins are already part of the porches, so adding a border for them as well would
    // count them twice.
    rec->uiHBorder = 0;
    rec->uiVActive = row->uiVActive;
    rec->uiVFrontPorch = row->uiVFrontPorch;
    rec->uiVSync = row->uiVSync;
    rec->uiVBackPorch = row->uiVBackPorch;
    rec->uiVBorder = row->uiVBorder;
    rec->uiFlags = row->uiFlags;
}

// Gives the parameter key of a TV mode, or 0 when the identifier belongs to another source or its
// index is beyond the list. Although kTvParams does have a key 0, that value is free to mean
// failure here because the two TV rows use 19 and 22. Index 1, the PAL row, gives 22, which
// LL_FindTvParamRow turns into 720 x 576 at 50 Hz.
MUINT32 LL_GetTvParamKey(DispModeId id, const DispTimingListRow** ppRow) {
    // Cleared before the checks, so that a refused identifier leaves null behind and not a stale
    // pointer.
    if (ppRow != nullptr) *ppRow = nullptr;
    if (DispModeSource(id) != DISP_SRC_TV || DispModeIndex(id) >= DISP_TV_ROWS) return 0;
    const DispTimingListRow* row = &kTvList[DispModeIndex(id)];
    if (ppRow != nullptr) *ppRow = row;
    return row->uiParam;
}

// Reports success in the return value and the key through puiKey, unlike LL_GetTvParamKey, because
// key 0 is a real SDI mode, the 1920 x 1080 interlaced row at 30 frames. On a refused identifier
// *puiKey is left as it was, so test the result first. A null puiKey turns the call into a plain
// test of the identifier.
MUINT32 LL_GetSdiParamKey(DispModeId id, MUINT32* puiKey) {
    if (DispModeSource(id) != DISP_SRC_SDI || DispModeIndex(id) >= DISP_SDI_ROWS) return 0;
    if (puiKey != nullptr) *puiKey = kSdiList[DispModeIndex(id)].uiParam;
    return 1;
}

// Finds the DMT row equal to a timing by rebuilding the rows one after another as full timing
// records and leaving the comparison to LL_SameTiming. The scan stops at the first match. *puiRow
// is written only on success; a null argument gives 0 just as an unmatched timing does.
MUINT32 LL_FindDmtRow(DispContext* ctx, const DispModeTiming* t, MUINT32* puiRow) {
    if (ctx == nullptr || t == nullptr || puiRow == nullptr) return 0;
    for (MUINT32 i = 0; i < DISP_DMT_ROWS; ++i) {
        // Each row as source 1 gives it, its identifier included.
        DispModeTiming row = {};
        // row is zeroed afresh in each pass because the fill does not set every field; without
        // that the comparison could meet indeterminate values.
        LL_FillFromParamRow(&row, &kDmtParams[i]);
        // The fill leaves the identifier alone, so it is made here from the row number: row 3
        // becomes index 3 of the DMT source.
        row.uiModeId = DispMakeModeId(DISP_SRC_DMT, i);
        if (LL_SameTiming(t, &row)) {
            *puiRow = i;
            return 1;
        }
    }
    return 0;
}
