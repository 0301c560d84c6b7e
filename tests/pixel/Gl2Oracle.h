// An oracle of the GL 2.0 pixel rules, written from the published GL 2.0 rules and
// not from the driver: component conversions of Table 2.9 (unpacking) and of
// section 4.3.2 (packing, Table 4.7), the client layouts of Table 3.8, per-
// component byte swapping of section 3.6.4, and the destination texel layouts
// as the texture formats define them. Arithmetic is in long double so that it
// does not share the driver's steps.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gl2 {

enum class Type { Byte, Ubyte, Short, Ushort, Int, Uint, Float };
inline constexpr Type kTypes[] = {Type::Byte, Type::Ubyte, Type::Short, Type::Ushort,
                                  Type::Int,  Type::Uint,  Type::Float};

inline int Bits(Type t) {
    switch (t) {
    case Type::Byte:
    case Type::Ubyte: return 8;
    case Type::Short:
    case Type::Ushort: return 16;
    default: return 32;
    }
}
inline bool Signed(Type t) { return t == Type::Byte || t == Type::Short || t == Type::Int; }
inline int Size(Type t) { return Bits(t) / 8; }

// Reads the component at p as an integer (or the float's value).
inline long double Load(Type t, const void* p) {
    switch (t) {
    case Type::Byte: {
        int8_t v;
        std::memcpy(&v, p, 1);
        return v;
    }
    case Type::Ubyte: {
        uint8_t v;
        std::memcpy(&v, p, 1);
        return v;
    }
    case Type::Short: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case Type::Ushort: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case Type::Int: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case Type::Uint: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case Type::Float: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
    return 0;
}

// Table 2.9: unsigned c / (2^b - 1), signed (2c + 1) / (2^b - 1), float as is.
inline float Unpack(Type t, const void* p) {
    const long double c = Load(t, p);
    if (t == Type::Float) return static_cast<float>(c);
    const long double s = std::ldexp(1.0L, Bits(t)) - 1.0L;
    return static_cast<float>(Signed(t) ? (2.0L * c + 1.0L) / s : c / s);
}

// Table 4.7 for f in [0, 1]: unsigned (2^b - 1) f, signed ((2^b - 1) f - 1) / 2,
// rounded to the nearest integer (halves upward); floats stored as they are.
inline void Pack(Type t, float f, void* p) {
    if (t == Type::Float) {
        std::memcpy(p, &f, 4);
        return;
    }
    const long double s = std::ldexp(1.0L, Bits(t)) - 1.0L;
    const long double v = Signed(t) ? (s * f - 1.0L) / 2.0L : s * f;
    const long long i = static_cast<long long>(std::floor(v + 0.5L));
    const uint32_t u = static_cast<uint32_t>(i);
    std::memcpy(p, &u, Size(t));  // little-endian host: the low bytes
}

// Table 3.8 formats: the component letters in memory order.
struct Format {
    unsigned gl;
    const char* comps;  // R, G, B, A, L
    const char* name;
};
inline constexpr Format kFormats[] = {
    {0x1903, "R", "RED"},       {0x1904, "G", "GREEN"},
    {0x1905, "B", "BLUE"},      {0x1906, "A", "ALPHA"},
    {0x1907, "RGB", "RGB"},     {0x80E0, "BGR", "BGR"},
    {0x1908, "RGBA", "RGBA"},   {0x80E1, "BGRA", "BGRA"},
    {0x1909, "L", "LUMINANCE"}, {0x190A, "LA", "LUMINANCE_ALPHA"},
};

// RGBA of a client pixel after unpacking and the conversion to RGBA of
// section 3.6.4: missing colours 0, missing alpha 1, luminance to R, G, B.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};
inline Rgba UnpackPixel(Type t, const Format& f, const uint8_t* p) {
    Rgba o;
    for (int k = 0; f.comps[k]; ++k) {
        const float v = Unpack(t, p + k * Size(t));
        switch (f.comps[k]) {
        case 'R': o.r = v; break;
        case 'G': o.g = v; break;
        case 'B': o.b = v; break;
        case 'A': o.a = v; break;
        case 'L': o.r = o.g = o.b = v; break;
        }
    }
    return o;
}
// Section 4.3.2: the components of the format taken from RGBA (L is R, or
// R + G + B clamped for ReadPixels' luminance), packed one by one.
inline void PackPixel(Type t, const Format& f, const Rgba& c, uint8_t* p, bool bLuminanceSum = false) {
    for (int k = 0; f.comps[k]; ++k) {
        float v = 0;
        switch (f.comps[k]) {
        case 'R': v = c.r; break;
        case 'G': v = c.g; break;
        case 'B': v = c.b; break;
        case 'A': v = c.a; break;
        case 'L': v = bLuminanceSum ? std::fmin(1.0f, std::fmax(0.0f, (c.r + c.g) + c.b)) : c.r; break;
        }
        Pack(t, v, p + k * Size(t));
    }
}
inline int Components(const Format& f) { return static_cast<int>(std::strlen(f.comps)); }

// Destination texel layouts: fields of (letter, first bit, bits) of a little-
// endian word, or floats (bits 32) and halves (bits 16) at element positions.
struct Field {
    char comp;
    int shift;
    int bits;
};
struct Texel {
    unsigned code;
    int bytes;
    char kind;  // 'u' fixed word, 'f' floats, 'h' halves
    Field fields[4];
    int count;
    const char* reads;  // reader per R, G, B, A: a field index digit, 'z' zero, 'o' one
};
inline constexpr Texel kTexels[] = {
    {28, 1, 'u', {{'A', 0, 8}}, 1, "zzz0"},
    {50, 1, 'u', {{'R', 0, 8}}, 1, "000o"},
    {53, 2, 'u', {{'R', 0, 16}}, 1, "000o"},
    {51, 2, 'u', {{'R', 0, 8}, {'A', 8, 8}}, 2, "0001"},
    {90, 2, 'u', {{'R', 0, 8}, {'R', 8, 8}}, 2, "0001"},
    {26, 2, 'u', {{'B', 0, 4}, {'G', 4, 4}, {'R', 8, 4}, {'A', 12, 4}}, 4, "2103"},
    {24, 2, 'u', {{'B', 0, 5}, {'G', 5, 5}, {'R', 10, 5}, {'A', 15, 1}}, 4, "2103"},
    {23, 2, 'u', {{'B', 0, 5}, {'G', 5, 6}, {'R', 11, 5}}, 3, "210o"},
    {20, 4, 'u', {{'B', 0, 8}, {'G', 8, 8}, {'R', 16, 8}, {'A', 24, 8}}, 4, "2103"},
    {31, 4, 'u', {{'R', 0, 8}, {'G', 8, 8}, {'B', 16, 8}, {'A', 24, 8}}, 4, "0123"},
    {40, 4, 'u', {{'B', 0, 10}, {'G', 10, 10}, {'R', 20, 10}, {'A', 30, 2}}, 4, "2103"},
    {42, 4, 'u', {{'R', 0, 10}, {'G', 10, 10}, {'B', 20, 10}, {'A', 30, 2}}, 4, "0123"},
    {103, 8, 'h', {{'R', 0, 16}, {'G', 1, 16}, {'B', 2, 16}, {'A', 3, 16}}, 4, "0123"},
    {104, 16, 'f', {{'R', 0, 32}, {'G', 1, 32}, {'B', 2, 32}, {'A', 3, 32}}, 4, "0123"},
    // The one- and two-channel floats in texels of four elements, red to
    // alpha, each read as its base format expands (alpha 0, 0, 0, A;
    // luminance L, L, L, 1; luminance-alpha L, L, L, A; intensity I, I, I, I).
    // Alpha's colour elements and luminance's alpha element are no field:
    // the upload fills them after the stages run.
    {108, 16, 'f', {{'A', 3, 32}}, 1, "zzz0"},
    {112, 16, 'f', {{'R', 0, 32}, {'R', 1, 32}, {'R', 2, 32}}, 3, "012o"},
    {110, 16, 'f', {{'R', 0, 32}, {'R', 1, 32}, {'R', 2, 32}, {'R', 3, 32}}, 4, "0123"},
    {114, 16, 'f', {{'R', 0, 32}, {'R', 1, 32}, {'R', 2, 32}, {'A', 3, 32}}, 4, "0123"},
    {107, 8, 'h', {{'A', 3, 16}}, 1, "zzz0"},
    {111, 8, 'h', {{'R', 0, 16}, {'R', 1, 16}, {'R', 2, 16}}, 3, "012o"},
    {109, 8, 'h', {{'R', 0, 16}, {'R', 1, 16}, {'R', 2, 16}, {'R', 3, 16}}, 4, "0123"},
    {113, 8, 'h', {{'R', 0, 16}, {'R', 1, 16}, {'R', 2, 16}, {'A', 3, 16}}, 4, "0123"},
};

// IEEE 754 binary16 value of a half, from its fields.
inline long double HalfValue(uint16_t h) {
    const int e = (h >> 10) & 31, m = h & 0x3FF;
    const long double s = (h & 0x8000) ? -1.0L : 1.0L;
    if (e == 0) return s * std::ldexp(static_cast<long double>(m), -24);
    if (e == 31) return m ? NAN : s * INFINITY;
    return s * std::ldexp(static_cast<long double>(1024 + m), e - 25);
}

// A row of n components of type t in the client's byte order (swap: the
// bytes of each component reversed): random integers with 0 and the largest
// value first; floats in [-0.25, 1.25).
inline std::vector<uint8_t> ClientRow(Type t, int n, uint32_t seed, bool swap) {
    const int size = Size(t);
    std::vector<uint8_t> row(static_cast<size_t>(n) * size);
    for (int i = 0; i < n; ++i) {
        uint8_t* p = &row[static_cast<size_t>(i) * size];
        for (int k = 0; k < size; ++k) p[k] = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
        if (t == Type::Float) {
            const float f = static_cast<float>((seed = seed * 1103515245u + 12345u) >> 8) / 16777216.0f * 1.5f - 0.25f;
            std::memcpy(p, &f, 4);
        } else if (i == 0) {
            std::memset(p, 0, size);
        } else if (i == 1) {
            std::memset(p, 0xFF, size);
            if (Signed(t)) p[size - 1] = 0x7F;
        }
        if (swap) std::reverse(p, p + size);
    }
    return row;
}

}  // namespace gl2
