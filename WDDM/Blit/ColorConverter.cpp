/*
 * Converts colours and single texels between 8-bit ARGB, packed surface formats and floats,
 * choosing the bit layout by a numeric format id. PackColor turns an ARGB value into fill words
 * with the help of the rounding and half-float helpers, and PackYCbCrColor converts to RGB before
 * handing over to it. UnpackColor goes from a packed value to floats, while ReadTexelBgra8 reads a
 * texel from memory into bytes ordered B, G, R, A. An unhandled format leaves the caller's output
 * untouched, and only the two packing methods report it.
 */
#include "WDDM/Blit/ColorConverter.h"

#include <cstring>

MUINT16 FloatToHalfTruncate(float f) {
    const MUINT32 x = __builtin_bit_cast(MUINT32, f);
    const MUINT32 s = (x >> 16) & 0x8000;
    const MUINT32 m = x & 0x7FFFFFFFu;
    // Infinity keeps its sign; a NaN gets the quiet bit and the top of its payload, so it cannot
    // turn into infinity.
    if (m >= 0x7F800000u)
        return static_cast<MUINT16>(s | 0x7C00 | (m > 0x7F800000u ? 0x200 | (m & 0x7FFFFF) >> 13 : 0));
    // Finite values above 65504, the largest half, are clamped to it instead of becoming infinity.
    if (m > 0x477FE000u) return static_cast<MUINT16>(s | 0x7BFF);
    if (m < 0x38800000u) {
        // Below 2^-14 the result is a subnormal half, so the implicit leading one is made explicit
        // and shifted down. 2^-15 has k = 1 and gives 0x0200. From k = 24 on no bit would survive,
        // and the test also keeps the shift count below 32.
        const MUINT32 k = 113 - (m >> 23);
        return static_cast<MUINT16>(k < 24 ? s | (((m & 0x7FFFFF) | 0x800000) >> k >> 13) : s);
    }
    // Subtracting 112 from the exponent field rebases it from bias 127 to bias 15, and the shift
    // drops the low 13 mantissa bits: 1.0 gives 0x3C00.
    return static_cast<MUINT16>(s | (m - 0x38000000u) >> 13);
}

float HalfToFloat(MUINT16 h) {
    const MUINT32 s = MUINT32(h & 0x8000) << 16;
    const MUINT32 e = (h >> 10) & 0x1F, m = h & 0x3FF;
    MUINT32 x;
    if (e == 0x1F) {
        x = s | 0x7F800000u | m << 13;
    } else if (e != 0) {
        x = s | (e + 112) << 23 | m << 13;
    } else if (m == 0) {
        x = s;
    } else {
        // A subnormal half: normalise its mantissa.
        MUINT32 k = 0, mm = m;
        while (!(mm & 0x400)) mm <<= 1, ++k;
        // k counts the shifts needed to bring the leading one to bit 10, and the mask then drops
        // it as implicit. 0x0200 needs one shift, giving exponent field 112, which is 2^-15. The
        // loop ends because m is nonzero here.
        x = s | (113 - k) << 23 | (mm & 0x3FF) << 13;
    }
    return __builtin_bit_cast(float, x);
}

namespace {

// trunc(m c / 255 + 0.5) in single precision, cut to the field.
MUINT32 Q(MUINT32 c, MUINT32 m) {
    // m is both the field's largest value and its mask. For c = 128 and m = 31, 3968 / 255 + 0.5
    // is about 16.06, giving 16. Even 65535 * 255 stays below 2^24, so the product is exact as a
    // float.
    const float v = static_cast<float>(m * c) / 255.0f + 0.5f;
    return static_cast<MUINT32>(v) & m;
}
float N(MUINT32 c) { return static_cast<float>(c) / 255.0f; }
MUINT32 H(float x) { return FloatToHalfTruncate(x); }
MUINT32 Bits(float x) { return __builtin_bit_cast(MUINT32, x); }

}  // namespace

// Builds the result in o and copies it only for a handled format, so w is either fully written,
// with zeros in unused words, or not touched.
MBOOL ColorConverter::PackColor(MUINT32 f, MUINT32 w[4], MUINT32 argb) {
    const MUINT32 a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    MUINT32 o[4] = {0, 0, 0, 0};
    // A 16-bit pixel fills both halves of the word: opaque red in format 10 is 0xF800, stored as
    // 0xF800F800.
    auto twice = [&](MUINT32 v) { o[0] = v | v << 16; };
    switch (f) {
    case 6:
    case 7: twice((f == 6 ? Q(a, 15) << 12 : 0) | Q(r, 15) << 8 | Q(g, 15) << 4 | Q(b, 15)); break;
    case 8:
    // The single alpha bit is set for any nonzero alpha, not rounded at the midpoint as Q would
    // do.
    case 9: twice((f == 8 && a != 0 ? 0x8000u : 0) | Q(r, 31) << 10 | Q(g, 31) << 5 | Q(b, 31)); break;
    case 10: twice(Q(r, 31) << 11 | Q(g, 63) << 5 | Q(b, 31)); break;
    case 11: o[0] = Q(r, 65535) | Q(g, 65535) << 16; break;
    case 12:
    case 13: o[0] = (f == 12 ? a << 24 : 0) | r << 16 | g << 8 | b; break;
    case 14:
    case 15: o[0] = (f == 14 ? a << 24 : 0) | b << 16 | g << 8 | r; break;
    case 16: o[0] = Q(r, 1023) | Q(g, 1023) << 10 | Q(b, 1023) << 20 | Q(a, 3) << 30; break;
    case 17:
    case 19: o[0] = Q(b, 1023) | Q(g, 1023) << 10 | Q(r, 1023) << 20 | Q(a, 3) << 30; break;
    case 18:
    case 41:
    case 42: {
        // These channels are truncated after scaling, unlike the rounded 16-bit fields of format
        // 11.
        auto p = [](MUINT32 c) { return static_cast<MUINT32>(N(c) * 65535.0f); };
        o[0] = p(r) | p(g) << 16;
        o[1] = p(b) | p(a) << 16;
        break;
    }
    case 21:
    case 104:
        o[0] = H(N(r)) | H(N(g)) << 16;
        o[1] = H(N(b)) | H(N(a)) << 16;
        break;
    case 22:
    case 99: o[0] = Bits(N(r)), o[1] = Bits(N(g)), o[2] = Bits(N(b)), o[3] = Bits(N(a)); break;
    case 23:
    case 100:
    case 101:
    case 102: o[0] = H(N(r)) | H(N(r)) << 16; break;
    case 24:
    case 95:
    case 96:
    case 97: o[0] = Bits(N(r)); break;
    case 25:
    case 103: o[0] = H(N(r)) | H(N(g)) << 16; break;
    case 26:
    case 98: o[0] = Bits(N(r)), o[1] = Bits(N(g)); break;
    default: return MFALSE;
    }
    std::memcpy(w, o, sizeof o);
    return MTRUE;
}

MBOOL ColorConverter::PackYCbCrColor(MUINT32 ayuv, MUINT32 f, MUINT32 code, MUINT32 w[4]) {
    // Tested before the code is used to look up a table.
    if (code > 3) return MFALSE;
    const double(*T)[3] = YCbCrToRgbTable(code);
    const double x[3] = {static_cast<double>(((ayuv >> 16) & 0xFF)) - 16.0,
                         static_cast<double>((ayuv >> 8) & 0xFF) - 128.0, static_cast<double>(ayuv & 0xFF) - 128.0};
    MUINT32 c[3];
    for (int j = 0; j < 3; ++j) {
        // Rows of T belong to the inputs and columns to red, green and blue. The 0.5 rounds to
        // nearest, and clamping comes before the cast because the sum can leave the byte range. An
        // input of 0xFF108080 makes all three x zero, so the result is black under whichever table
        // is chosen.
        const double v = x[0] * T[0][j] + x[1] * T[1][j] + x[2] * T[2][j] + 0.5;
        c[j] = v <= 0 ? 0 : v >= 255 ? 255 : static_cast<MUINT32>(v);
    }
    const double av = static_cast<double>(ayuv >> 24) + 0.5;
    const MUINT32 a = av >= 255 ? 255 : static_cast<MUINT32>(av);
    return PackColor(f, w, a << 24 | c[0] << 16 | c[1] << 8 | c[2]);
}

// Fields are divided by 2^n, not 2^n - 1, so a full 5-bit field gives 31/32. The opaque constant
// follows the same scale: it is 255/256. Format 8 is the exception, its alpha bit giving exactly 0
// or 1.
void ColorConverter::UnpackColor(MUINT32 f, MUINT32 v, float* r, float* g, float* b, float* a) {
    const float opaque = __builtin_bit_cast(float, 0x3F7F0000u);
    auto bits = [v](int lo, int n) { return static_cast<float>((v >> lo) & ((1u << n) - 1)); };
    switch (f) {
    case 6:
    case 7:
        *r = bits(8, 4) / 16, *g = bits(4, 4) / 16, *b = bits(0, 4) / 16;
        *a = f == 6 ? bits(12, 4) / 16 : opaque;
        break;
    case 8:
    case 9:
        *r = bits(10, 5) / 32, *g = bits(5, 5) / 32, *b = bits(0, 5) / 32;
        *a = f == 8 ? bits(15, 1) : opaque;
        break;
    case 10: *r = bits(11, 5) / 32, *g = bits(5, 6) / 64, *b = bits(0, 5) / 32, *a = opaque; break;
    case 12:
    case 13:
        *r = bits(16, 8) / 256, *g = bits(8, 8) / 256, *b = bits(0, 8) / 256;
        *a = f == 12 ? bits(24, 8) / 256 : opaque;
        break;
    case 43: *r = *g = *b = bits(0, 8) / 256, *a = opaque; break;
    case 44: *r = *g = *b = bits(0, 4) / 16, *a = bits(4, 4) / 16; break;
    case 47: *r = *g = *b = 0, *a = bits(0, 8) / 256; break;
    case 48: *r = *g = *b = bits(0, 8) / 256, *a = bits(8, 8) / 256; break;
    default: break;
    }
}

namespace {

// A signed n-bit field scaled to -127..127, its most negative value giving -128.
MUINT8 Signed(MUINT32 v, int n, MINT32 max) {
    // The left shift discards the bits above the field, so callers need not mask; the right shift
    // then extends the sign. The 5-bit value 0x1F becomes -1 and scales to -8.
    const MINT32 x = static_cast<MINT32>(v << (32 - n)) >> (32 - n);
    if (x == -max - 1) return static_cast<MUINT8>(-128);
    return static_cast<MUINT8>(x * 127 / max);
}

// Clamping comes first, since converting a negative or too large float to an unsigned type is
// undefined. The value is rounded to a whole step, and the last cast truncates.
MUINT8 Channel422(float c) {
    if (c < 0.0f) return 0;
    if (c > 1.0f) return 255;
    const float k = __builtin_bit_cast(float, 0x3B808081u);
    return static_cast<MUINT8>(255.0f * (k * static_cast<float>(static_cast<MUINT32>(c * 255.0f + 0.5f))));
}

}  // namespace

void ColorConverter::ReadTexelBgra8(MUINT32 f, const void* pv, MUINT8 o[4], MUINT32 odd, MUINT32 index,
                                    MUINT32 rowPixels) {
    if (f < 6 || f > 69) return;
    const MUINT8* p = static_cast<const MUINT8*>(pv);
    MUINT32 v = 0;
    // Reads two bytes or one for the small formats, so that the last texel of a buffer is not
    // overrun. Formats not listed read four.
    std::memcpy(&v, p,
                (f == 68 || f == 69 || f <= 10 || f == 48 || f == 53 || f == 54) ? 2
                : (f == 43 || f == 47)                                           ? 1
                                                                                 : 4);
    auto set = [o](MUINT32 b, MUINT32 g, MUINT32 r, MUINT32 a) {
        o[0] = static_cast<MUINT8>(b), o[1] = static_cast<MUINT8>(g), o[2] = static_cast<MUINT8>(r),
        o[3] = static_cast<MUINT8>(a);
    };
    // The 5-bit expansion truncates (16 gives 131), while the 10-bit one rounds (512 gives 128).
    auto f5 = [](MUINT32 x) { return x * 255 / 31; };
    auto f10 = [](MUINT32 x) { return static_cast<MUINT32>(static_cast<float>(x) * 255.0f / 1023.0f + 0.5f); };
    switch (f) {
    case 6:
    case 7:
        set((v & 0xF) * 17, ((v >> 4) & 0xF) * 17, ((v >> 8) & 0xF) * 17, f == 6 ? ((v >> 12) & 0xF) * 17 : 255);
        break;
    case 8:
    case 9: set(f5(v & 31), f5((v >> 5) & 31), f5((v >> 10) & 31), f == 9 || (v & 0x8000) ? 255 : 0); break;
    case 10: set(f5(v & 31), ((v >> 5) & 63) * 255 / 63, f5((v >> 11) & 31), 255); break;
    case 12:
    case 56: set(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24); break;
    case 13: set(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, 255); break;
    case 16:
        set(f10((v >> 20) & 1023), f10((v >> 10) & 1023), f10(v & 1023),
            static_cast<MUINT32>(static_cast<float>(v >> 30) * 255.0f / 3.0f + 0.5f));
        break;
    case 43: set(v & 0xFF, v & 0xFF, v & 0xFF, 255); break;
    case 47: set(0, 0, 0, v & 0xFF); break;
    case 48: set(v & 0xFF, v & 0xFF, v & 0xFF, (v >> 8) & 0xFF); break;
    case 53: set(v & 0xFF, (v >> 8) & 0xFF, 127, 127); break;
    // Signed fields pass through as two's-complement bytes, while the unsigned 6-bit field is
    // scaled to 0..127 to share their positive range.
    case 54: set(Signed(v, 5, 15), Signed(v >> 5, 5, 15), ((v >> 10) & 63) * 127 / 63, 127); break;
    case 55: set(v & 0xFF, (v >> 8) & 0xFF, ((v >> 16) & 0xFF) * 127 / 255, 127); break;
    case 57: set(Signed(v, 16, 32767), Signed(v >> 16, 16, 32767), 127, 127); break;
    case 58: set(Signed(v, 10, 511), Signed(v >> 10, 10, 511), Signed(v >> 20, 10, 511), (v >> 30) * 127 / 3); break;
    case 68:
    case 69: {
        // Each 16-bit pixel: chroma and luma bytes, in the order of the format.
        const MINT32 lumaByte = f == 68 ? 1 : 0, chromaByte = 1 - lumaByte;
        auto chroma = [&](MINT32 k) { return static_cast<float>(p[2 * k + chromaByte]); };
        float cb, cr;
        // Two neighbouring pixels share a chroma pair: the even one holds cb, the odd one cr. An
        // even pixel therefore reads one pixel ahead, and pv must point into the row itself, not
        // at a copied texel.
        if ((odd & 1) == 0) {
            cb = chroma(0) - 128.0f;
            cr = chroma(1) - 128.0f;
        } else {
            // The row's last odd pixel has no pixel after it: its right
            // neighbours are taken as its own pair.
            const bool last = index + 1 >= rowPixels;
            // An odd pixel averages its own pair with the next one, reading from one pixel back to
            // two ahead. In a row of 8, index 5 uses pixels 4 to 7; index 7 has no next pair and
            // repeats its own.
            cb = (chroma(-1) + (last ? chroma(-1) : chroma(1))) * 0.5f - 128.0f;
            cr = (chroma(0) + (last ? chroma(0) : chroma(2))) * 0.5f - 128.0f;
        }
        // Luma 16 gives y = 0. With both chroma bytes at 128, cb and cr are 0 and the three
        // channels equal y, a grey.
        const float y = (static_cast<float>(p[lumaByte]) - 16.0f) * __builtin_bit_cast(float, 0x3B95A025u);
        const float R = y + __builtin_bit_cast(float, 0x3BCD17B6u) * cr;
        const float G = y - __builtin_bit_cast(float, 0x3AC95E58u) * cb - __builtin_bit_cast(float, 0x3B50EF9Cu) * cr;
        const float B = y + __builtin_bit_cast(float, 0x3C019BECu) * cb;
        set(Channel422(B), Channel422(G), Channel422(R), 255);
        break;
    }
    default: break;
    }
}
