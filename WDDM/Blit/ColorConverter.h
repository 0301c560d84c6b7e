// Single colours in the resources' own formats: packing an 8-bit ARGB or a
// YCbCr colour into a texel, unpacking a packed value into four floats, and
// reading one texel back as 8-bit blue, green, red, alpha.
#pragma once

#include "core/runtime/MTypes.h"

// Float to half, truncating toward zero; values beyond the largest finite
// half give the largest finite half of their sign. NaN and infinities keep
// their class (a NaN stays a NaN).
MUINT16 FloatToHalfTruncate(float f);
// Half to float, exact for every finite half, infinities and NaNs.
float HalfToFloat(MUINT16 h);

// The conversion tables by transfer matrix code (0 default, 1 BT.709,
// 2 BT.601, 3 SMPTE 240M; other codes as 0), rows as input channels.
const double (*YCbCrToRgbTable(MUINT32 uiCode))[3];
const double (*RgbToYCbCrTable(MUINT32 uiCode))[3];

class ColorConverter {
public:
    ColorConverter() = default;
    ~ColorConverter() { Reset(); }
    void Reset() { m_pvData = nullptr; }

    // The texel of colour 0xAARRGGBB in a format (16 bytes, unused ones zero); 0 for formats without a case.
    static MBOOL PackColor(MUINT32 uiFormat, MUINT32 auiOut[4], MUINT32 uiArgb);
    // The texel of a colour 0xAAYYUUVV through the YCbCr-to-RGB table of a transfer matrix code (0 to 3).
    static MBOOL PackYCbCrColor(MUINT32 uiAyuv, MUINT32 uiFormat, MUINT32 uiMatrix, MUINT32 auiOut[4]);
    // A packed value as four floats; formats without a case leave them.
    static void UnpackColor(MUINT32 uiFormat, MUINT32 uiValue, float* r, float* g, float* b, float* a);
    // One texel as blue, green, red, alpha bytes. For the 4:2:2 formats the
    // flag's bit 0 marks an odd pixel and uiRowPixels bounds the chroma read
    // of the row's last pixel.
    static void ReadTexelBgra8(MUINT32 uiFormat, const void* pvTexel, MUINT8 aucOut[4], MUINT32 uiOddPixel,
                               MUINT32 uiPixelIndex = 0, MUINT32 uiRowPixels = 0xFFFFFFFFu);

    // A packed value of up to 32 bits read as a texel, as 0xAARRGGBB.
    static MUINT32 TexelToArgb(MUINT32 uiFormat, MUINT32 uiValue) {
        MUINT8 c[4] = {0, 0, 0, 0};
        ReadTexelBgra8(uiFormat, &uiValue, c, 0);
        return MUINT32(c[3]) << 24 | MUINT32(c[2]) << 16 | MUINT32(c[1]) << 8 | c[0];
    }

private:
    MUINT32 m_uiReserved = 0;
    void* m_pvData = nullptr;
};
