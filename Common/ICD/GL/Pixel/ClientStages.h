// Client-side stages of the seven plain GL types, each one template over the
// component type and the client format: unpack into FloatQuads, pack from
// them, the summing luminance writers of ReadPixels, the depth, stencil and
// colour-index stages; the byte-order stages over component size and count;
// and the direct stages that take client pixels straight to texels.
#pragma once

#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "Common/ICD/GL/Pixel/DestStages.h"

// Client colour formats, in the order of the builder blocks.
struct ClientFormatLayout {
    GLenum format;
    MUINT8 comps;      // components per pixel
    MUINT8 order[4];   // the quad component of each, in memory order
    MUINT8 luminance;  // the first component is a luminance (R = G = B on unpack, R on pack)
};
constexpr MUINT32 kClientFormats = 10;
inline constexpr ClientFormatLayout kClientFormatLayouts[kClientFormats] = {
    {0x1903, 1, {kQuadR}, 0},                          // GL_RED
    {0x1904, 1, {kQuadG}, 0},                          // GL_GREEN
    {0x1905, 1, {kQuadB}, 0},                          // GL_BLUE
    {0x1906, 1, {kQuadA}, 0},                          // GL_ALPHA
    {0x1907, 3, {kQuadR, kQuadG, kQuadB}, 0},          // GL_RGB
    {0x80E0, 3, {kQuadB, kQuadG, kQuadR}, 0},          // GL_BGR
    {0x1908, 4, {kQuadR, kQuadG, kQuadB, kQuadA}, 0},  // GL_RGBA
    {0x80E1, 4, {kQuadB, kQuadG, kQuadR, kQuadA}, 0},  // GL_BGRA
    {0x1909, 1, {kQuadR}, 1},                          // GL_LUMINANCE
    {0x190A, 2, {kQuadR, kQuadA}, 1},                  // GL_LUMINANCE_ALPHA
};
enum : MUINT32 {
    kFormatRed,
    kFormatGreen,
    kFormatBlue,
    kFormatAlpha,
    kFormatRgb,
    kFormatBgr,
    kFormatRgba,
    kFormatBgra,
    kFormatLuminance,
    kFormatLuminanceAlpha
};
// Position of a colour format in the blocks, or -1.
constexpr MINT32 ClientFormatOf(GLenum eFormat) {
    for (MUINT32 f = 0; f < kClientFormats; ++f)
        if (kClientFormatLayouts[f].format == eFormat) return static_cast<MINT32>(f);
    return -1;
}

template <PlainType K>
constexpr MUINT32 kComponentBytes = sizeof(typename ClientComponent<K>::T);
template <PlainType K, MUINT32 F>
constexpr MUINT32 kClientPixelBytes = kComponentBytes<K>* kClientFormatLayouts[F].comps;

// One client pixel to a quad: missing colour components 0.0, missing alpha 1.0.
template <PlainType K, MUINT32 F>
inline FloatQuad UnpackClientPixel(const MUINT8* p) {
    constexpr ClientFormatLayout L = kClientFormatLayouts[F];
    FloatQuad q{{1.0f, 0.0f, 0.0f, 0.0f}};
    for (MUINT32 k = 0; k < L.comps; ++k) q.c[L.order[k]] = UnpackClientComponent<K>(p + k * kComponentBytes<K>);
    if constexpr (L.luminance) q.c[kQuadG] = q.c[kQuadB] = q.c[kQuadR];
    return q;
}

template <PlainType K, MUINT32 F>
inline void PackClientPixel(const FloatQuad& q, MUINT8* p) {
    constexpr ClientFormatLayout L = kClientFormatLayouts[F];
    using C = ClientComponent<K>;
    if constexpr (!C::kSigned && C::kBits <= 16) {
        // The unsigned rule on all four components at once.
        static constexpr QuadFieldScales kScales = {
            {FieldScale(C::kBits), FieldScale(C::kBits), FieldScale(C::kBits), FieldScale(C::kBits)},
            {FieldScale(C::kBits), FieldScale(C::kBits), FieldScale(C::kBits), FieldScale(C::kBits)}};
        if constexpr (C::kBits == 8 && L.comps == 4) {
            // Four bytes in client order as one store.
            constexpr int kOrder = L.order[0] | L.order[1] << 2 | L.order[2] << 4 | L.order[3] << 6;
            StoreUnaligned(p, UnitsToBytes4<kOrder>(q.c, kScales));
        } else {
            MUINT32 auiCode[4];
            UnitsToFields4(q.c, kScales, auiCode);
            for (MUINT32 k = 0; k < L.comps; ++k)
                StoreUnaligned(p + k * kComponentBytes<K>, static_cast<typename C::T>(auiCode[L.order[k]]));
        }
    } else {
        for (MUINT32 k = 0; k < L.comps; ++k) PackClientComponent<K>(q.c[L.order[k]], p + k * kComponentBytes<K>);
    }
}

template <PlainType K, MUINT32 F>
class ClientToQuadStage final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<kClientPixelBytes<K, F>, sizeof(FloatQuad)>(
            pvSource, pvDest, count, ucReverse,
            [](const MUINT8* s, MUINT8* d) { StoreQuad(d, UnpackClientPixel<K, F>(s)); });
    }
};

template <PlainType K, MUINT32 F>
class QuadToClientStage final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<sizeof(FloatQuad), kClientPixelBytes<K, F>>(
            pvSource, pvDest, count, ucReverse,
            [](const MUINT8* s, MUINT8* d) { PackClientPixel<K, F>(LoadQuad(s), d); });
    }
};

// ReadPixels' luminance writers: L = (R + G) + B in single precision,
// clamped to [0, 1], packed like any component.
template <PlainType K, MUINT32 F>
class QuadToClientSumStage final : public PixelConverter {
    static_assert(F == kFormatLuminance || F == kFormatLuminanceAlpha);

public:
    using PixelConverter::PixelConverter;
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<sizeof(FloatQuad), kClientPixelBytes<K, F>>(pvSource, pvDest, count, ucReverse,
                                                                [](const MUINT8* s, MUINT8* d) {
                                                                    FloatQuad q = LoadQuad(s);
                                                                    const GLfloat fRg = q.c[kQuadR] + q.c[kQuadG];
                                                                    q.c[kQuadR] = ClampUnitFloat(fRg + q.c[kQuadB]);
                                                                    PackClientPixel<K, F>(q, d);
                                                                });
    }
};

// Depth: one client component to one float and back, by the type's rule.
template <PlainType K>
class ClientDepthToFloatStage final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<kComponentBytes<K>, 4>(pvSource, pvDest, count, ucReverse, [](const MUINT8* s, MUINT8* d) {
            StoreUnaligned(d, UnpackClientComponent<K>(s));
        });
    }
};
template <PlainType K>
class FloatToClientDepthStage final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<4, kComponentBytes<K>>(pvSource, pvDest, count, ucReverse, [](const MUINT8* s, MUINT8* d) {
            PackClientComponent<K>(LoadUnaligned<GLfloat>(s), d);
        });
    }
};

// Stencil: client integers widened to 32 bits, unscaled; back masked to the
// type's non-negative range (2^b - 1 unsigned, 2^(b-1) - 1 signed, as GL packs
// indices), a float client receiving the value as a float.
template <PlainType K>
class ClientStencilUnpackStage final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<kComponentBytes<K>, 4>(pvSource, pvDest, count, ucReverse, [](const MUINT8* s, MUINT8* d) {
            StoreUnaligned(d, WidenClientInteger<K>(s));
        });
    }
};
template <PlainType K>
class ClientStencilPackStage final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<4, kComponentBytes<K>>(pvSource, pvDest, count, ucReverse, [](const MUINT8* s, MUINT8* d) {
            using T = typename ClientComponent<K>::T;
            const MUINT32 v = LoadUnaligned<MUINT32>(s);
            // GL_FLOAT takes the index as the signed integer the shift
            // and offset made of it (an offset can take it below 0).
            if constexpr (ClientComponent<K>::kFloat)
                StoreUnaligned<T>(d, static_cast<GLfloat>(static_cast<MINT32>(v)));
            else if constexpr (std::is_signed_v<T>)
                StoreUnaligned<T>(d, static_cast<T>(v & static_cast<MUINT32>(std::numeric_limits<T>::max())));
            else
                StoreUnaligned<T>(d, static_cast<T>(v));
        });
    }
};

// Colour indices: the float of the client value, unscaled.
template <PlainType K>
class ClientIndexStage final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<kComponentBytes<K>, 4>(pvSource, pvDest, count, ucReverse, [](const MUINT8* s, MUINT8* d) {
            using T = typename ClientComponent<K>::T;
            StoreUnaligned(d, static_cast<GLfloat>(LoadUnaligned<T>(s)));
        });
    }
};

// ---------------------------------------------------------------------------
// The bytes of n elements of N (2 or 4) bytes reversed from s to d (which may
// be s), sixteen bytes at a time: a 32-bit word exchanges its halves, then
// every 16-bit half its bytes.
template <MUINT32 N>
inline void ReverseElementBytes(const MUINT8* s, MUINT8* d, MUINT64 n) {
    static_assert(N == 2 || N == 4);
    constexpr MUINT64 kLanes = 16 / N;
    MUINT64 i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * N));
        if constexpr (N == 4) x = _mm_or_si128(_mm_slli_epi32(x, 16), _mm_srli_epi32(x, 16));
        x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * N), x);
    }
    for (; i < n; ++i) {
        if constexpr (N == 2)
            StoreUnaligned(d + i * N, static_cast<MUINT16>(__builtin_bswap16(LoadUnaligned<MUINT16>(s + i * N))));
        else
            StoreUnaligned(d + i * N, __builtin_bswap32(LoadUnaligned<MUINT32>(s + i * N)));
    }
}

// ---------------------------------------------------------------------------
// Byte order: the copying stage reverses every component of size Size while
// it copies count pixels of Comps components into its own buffer; in place
// after a pack. One-byte components only copy.
template <MUINT32 Size, MUINT32 Comps>
class SwapCopyStage final : public ByteSwapStage {
public:
    SwapCopyStage(MINT32 iCount, void* pvBuffer) : ByteSwapStage(iCount), buffer(pvBuffer) {}
    ~SwapCopyStage() override { ReleaseSpan(buffer); }
    static constexpr MUINT32 kPixelBytes = Size * Comps;
    bool ReordersBytes() const override { return Size > 1; }

    const void* get(const void* pvClient) override {
        const MUINT8* s = static_cast<const MUINT8*>(pvClient);
        MUINT8* d = static_cast<MUINT8*>(buffer);
        if (count < 1) return buffer;
        const MUINT64 uiComps = static_cast<MUINT64>(count) * Comps;
        if constexpr (Size == 1)
            CopyPixelBytes(d, s, uiComps);
        else
            ReverseElementBytes<Size>(s, d, uiComps);
        return buffer;
    }
    void swapInPlace(void* pvClient) override {
        if constexpr (Size > 1) {
            MUINT8* p = static_cast<MUINT8*>(pvClient);
            if (count < 1) return;
            ReverseElementBytes<Size>(p, p, static_cast<MUINT64>(count) * Comps);
        } else {
            (void)pvClient;
        }
    }

    void* buffer;
};
template <PlainType K, MUINT32 Comps>
using ClientSwapStage = SwapCopyStage<kComponentBytes<K>, Comps>;

// ---------------------------------------------------------------------------
// Direct stages: a client pixel unpacked by the type's rule, clamped to
// [0, 1] for fixed-point groups (float and half groups take it as it is), and
// written by the group's writer: the quad path's texel without the quads.

// Where a writer finds quad component c in a client pixel of format F: the
// component's place in the pixel, or -1 when the format lacks it (colour 0.0,
// alpha 1.0).
template <MUINT32 F>
constexpr MINT32 ClientPlaceOf(MUINT8 c) {
    constexpr ClientFormatLayout L = kClientFormatLayouts[F];
    for (MUINT32 k = 0; k < L.comps; ++k)
        if (L.order[k] == c) return static_cast<MINT32>(k);
    if (L.luminance && (c == kQuadG || c == kQuadB)) return 0;
    return -1;
}
constexpr GLfloat MissingComponent(MUINT8 c) { return c == kQuadA ? 1.0f : 0.0f; }

// For the one-byte types every texel field depends on one byte of the pixel:
// the writers' field codes and half codes of all 256 bytes, as tables.
template <PlainType K, MUINT32 W>
inline constexpr auto kByteFieldCodes = [] {
    struct {
        MUINT16 v[256];
    } t{};
    for (MUINT32 b = 0; b < 256; ++b)
        t.v[b] = static_cast<MUINT16>(UnitToField(ClampUnitFloat(kByteComponentValues<K>.v[b]), W) & FieldMask(W));
    return t;
}();
template <PlainType K>
inline constexpr auto kByteHalfCodes = [] {
    struct {
        MUINT16 v[256];
    } t{};
    for (MUINT32 b = 0; b < 256; ++b)
        t.v[b] = FloatBitsToHalf(std::bit_cast<MUINT32>(kByteComponentValues<K>.v[b] + 0.0f));
    return t;
}();

// GL_UNSIGNED_BYTE pixels whose bytes are the texel's 8-bit fields in order:
// the writer's code of byte b is b, so the row is a copy.
template <PlainType K, MUINT32 F, MUINT32 G>
constexpr bool IsByteCopy() {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    if (K != PlainType::Ubyte || L.kind != TexelKind::Fixed || L.texelBytes != kClientPixelBytes<K, F> ||
        L.fieldCount != L.texelBytes)
        return false;
    for (MUINT32 f = 0; f < L.fieldCount; ++f)
        if (L.fields[f].width != 8 || L.fields[f].shift != 8 * ClientPlaceOf<F>(L.fields[f].comp)) return false;
    for (MUINT32 b = 0; b < 256; ++b)
        if (kByteFieldCodes<PlainType::Ubyte, 8>.v[b] != b) return false;
    return true;
}

template <PlainType K, MUINT32 F, MUINT32 G>
inline void ByteDirectTexel(const MUINT8* s, MUINT8* d) {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    [&]<MUINT32... f>(std::integer_sequence<MUINT32, f...>) {
        constexpr MINT32 aiPlace[] = {ClientPlaceOf<F>(L.fields[f].comp)...};
        if constexpr (L.kind == TexelKind::Fixed) {
            MUINT32 uiWord = 0;
            auto field = [&]<MUINT32 k>() -> MUINT32 {
                constexpr TexelField T = L.fields[k];
                if constexpr (aiPlace[k] < 0)
                    return (UnitToField(MissingComponent(T.comp), T.width) & FieldMask(T.width)) << T.shift;
                else
                    return static_cast<MUINT32>(kByteFieldCodes<K, T.width>.v[s[aiPlace[k]]]) << T.shift;
            };
            ((uiWord |= field.template operator()<f>()), ...);
            if constexpr (L.texelBytes == 1)
                d[0] = static_cast<MUINT8>(uiWord);
            else if constexpr (L.texelBytes == 2)
                StoreUnaligned(d, static_cast<MUINT16>(uiWord));
            else
                StoreUnaligned(d, uiWord);
        } else if constexpr (L.kind == TexelKind::Float32) {
            ((StoreUnaligned(d + 4 * L.fields[f].shift,
                             aiPlace[f] < 0 ? MissingComponent(L.fields[f].comp)
                                            : kByteComponentValues<K>.v[s[aiPlace[f] < 0 ? 0 : aiPlace[f]]] + 0.0f)),
             ...);
        } else {
            ((StoreUnaligned(d + 2 * L.fields[f].shift,
                             aiPlace[f] < 0
                                 ? FloatBitsToHalf(std::bit_cast<MUINT32>(MissingComponent(L.fields[f].comp)))
                                 : kByteHalfCodes<K>.v[s[aiPlace[f] < 0 ? 0 : aiPlace[f]]])),
             ...);
        }
        if constexpr (L.kind != TexelKind::Fixed) WriteConstantElements<G>(d);
    }
    (std::make_integer_sequence<MUINT32, kColorGroupLayouts[G].fieldCount>{});
}

// For the two-byte types into fixed-point groups likewise: the writer's code
// of every component value, per field width, filled on first use.
template <PlainType K, MUINT32 W>
inline const MUINT16* ShortFieldCodes() {
    static MUINT16 s_auiCode[65536];
    static const bool s_bFilled = [] {
        using T = typename ClientComponent<K>::T;
        for (MUINT32 c = 0; c < 65536; ++c)
            s_auiCode[c] = static_cast<MUINT16>(
                UnitToField(ClampUnitFloat(ClientComponentValue<K>(static_cast<T>(static_cast<MUINT16>(c)))), W) &
                FieldMask(W));
        return true;
    }();
    (void)s_bFilled;
    return s_auiCode;
}

template <PlainType K, MUINT32 F, MUINT32 G>
inline void ShortDirectTexel(const MUINT8* s, MUINT8* d) {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    static_assert(kComponentBytes<K> == 2 && L.kind == TexelKind::Fixed);
    MUINT32 uiWord = 0;
    [&]<MUINT32... f>(std::integer_sequence<MUINT32, f...>) {
        constexpr MINT32 aiPlace[] = {ClientPlaceOf<F>(L.fields[f].comp)...};
        auto field = [&]<MUINT32 k>() -> MUINT32 {
            constexpr TexelField T = L.fields[k];
            if constexpr (aiPlace[k] < 0)
                return (UnitToField(MissingComponent(T.comp), T.width) & FieldMask(T.width)) << T.shift;
            else
                return static_cast<MUINT32>(ShortFieldCodes<K, T.width>()[LoadUnaligned<MUINT16>(s + 2 * aiPlace[k])])
                       << T.shift;
        };
        ((uiWord |= field.template operator()<f>()), ...);
    }
    (std::make_integer_sequence<MUINT32, L.fieldCount>{});
    if constexpr (L.texelBytes == 1)
        d[0] = static_cast<MUINT8>(uiWord);
    else if constexpr (L.texelBytes == 2)
        StoreUnaligned(d, static_cast<MUINT16>(uiWord));
    else
        StoreUnaligned(d, uiWord);
}

// GL_FLOAT pixels of four components into float or half texels of four
// elements: the components moved into element order, + 0.0 (as the identity
// transfer adds), stored or converted to halves at once.
template <PlainType K, MUINT32 F, MUINT32 G>
constexpr bool IsFloatLaneUpload() {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    if (K != PlainType::Float || L.kind == TexelKind::Fixed || L.fieldCount != 4 || kClientFormatLayouts[F].comps != 4)
        return false;
    for (MUINT32 e = 0; e < 4; ++e)
        if (L.fields[e].shift != e || ClientPlaceOf<F>(L.fields[e].comp) < 0) return false;
    return true;
}

template <PlainType K, MUINT32 F, MUINT32 G>
inline void FloatLaneDirectTexel(const MUINT8* s, MUINT8* d) {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    constexpr int kOrder = ClientPlaceOf<F>(L.fields[0].comp) | ClientPlaceOf<F>(L.fields[1].comp) << 2 |
                           ClientPlaceOf<F>(L.fields[2].comp) << 4 | ClientPlaceOf<F>(L.fields[3].comp) << 6;
    __m128 v = _mm_loadu_ps(reinterpret_cast<const float*>(s));
    v = _mm_add_ps(_mm_shuffle_ps(v, v, kOrder), _mm_setzero_ps());
    if constexpr (L.kind == TexelKind::Float32)
        _mm_storeu_ps(reinterpret_cast<float*>(d), v);
    else
        StoreHalves4(d, FloatBitsToHalf4(_mm_castps_si128(v)));
}

template <PlainType K, MUINT32 F, MUINT32 G>
class DirectStage final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    static constexpr MUINT32 kPixelBytes = kClientPixelBytes<K, F>;
    static constexpr MUINT32 kTexelBytes = kColorGroupLayouts[G].texelBytes;
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        if constexpr (IsByteCopy<K, F, G>()) {
            if (!ucReverse) {
                if (count > 0) CopyPixelBytes(pvDest, pvSource, static_cast<MUINT64>(count) * kPixelBytes);
                return;
            }
            ConvertSpan<kPixelBytes, kTexelBytes>(pvSource, pvDest, count, ucReverse,
                                                  [](const MUINT8* s, MUINT8* d) { std::memcpy(d, s, kPixelBytes); });
        } else if constexpr (kComponentBytes<K> == 1) {
            ConvertSpan<kPixelBytes, kTexelBytes>(pvSource, pvDest, count, ucReverse, ByteDirectTexel<K, F, G>);
        } else if constexpr (IsFloatLaneUpload<K, F, G>()) {
            ConvertSpan<kPixelBytes, kTexelBytes>(pvSource, pvDest, count, ucReverse, FloatLaneDirectTexel<K, F, G>);
        } else if constexpr (kComponentBytes<K> == 2 && IsFixedGroup(G)) {
            ConvertSpan<kPixelBytes, kTexelBytes>(pvSource, pvDest, count, ucReverse, ShortDirectTexel<K, F, G>);
        } else {
            ConvertSpan<kPixelBytes, kTexelBytes>(pvSource, pvDest, count, ucReverse, [](const MUINT8* s, MUINT8* d) {
                FloatQuad q = UnpackClientPixel<K, F>(s);
                if constexpr (IsFixedGroup(G)) {
                    ClampUnitQuad(q);
                } else {
                    // The identity transfer's arithmetic: -0.0 becomes +0.0
                    // as on the quad path, so the route never shows in a texel.
                    for (GLfloat& c : q.c) c = c + 0.0f;
                }
                WriteTexel<G>(q, d);
            });
        }
    }
};
static_assert(IsByteCopy<PlainType::Ubyte, kFormatRgba, 9>() && IsByteCopy<PlainType::Ubyte, kFormatBgra, 8>() &&
              !IsByteCopy<PlainType::Byte, kFormatRgba, 9>() && !IsByteCopy<PlainType::Ubyte, kFormatRgb, 9>());

// ---------------------------------------------------------------------------
// Direct readback: texels of group G straight to client pixels of type K and
// format F, with the readback's clamp to [0, 1] (mode 3's identity transfer
// also turns -0.0 into +0.0, as the quad route's q + 0.0 does; set
// positiveZero for it) and, with Sum, ReadPixels' luminance sum: the reader,
// the transfer and the client writer without the quads.

// Fixed-point groups of fields up to 8 bits: every client component is a
// function of one field's code (or a constant).
template <PlainType K, MUINT32 F, MUINT32 G, bool Sum>
constexpr bool IsFieldTableReadback() {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    if (Sum || L.kind != TexelKind::Fixed) return false;
    for (MUINT32 f = 0; f < L.fieldCount; ++f)
        if (L.fields[f].width > 8) return false;
    return true;
}

// GL_UNSIGNED_BYTE pixels whose components are 8-bit fields at byte places of
// the texel (or constants): an 8-bit code c reads as c / 255 and writes back
// as c, so each client byte is a texel byte, moved by shifts.
template <PlainType K, MUINT32 F, MUINT32 G, bool Sum>
constexpr bool IsBytePermutationReadback() {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    constexpr ClientFormatLayout C = kClientFormatLayouts[F];
    if (Sum || K != PlainType::Ubyte || L.kind != TexelKind::Fixed) return false;
    for (MUINT32 v = 0; v < 256; ++v)
        if (UnitToField(ClampUnitFloat(kUnitTable.v[254 + v]), 8) != v) return false;
    for (MUINT32 j = 0; j < C.comps; ++j) {
        const MINT8 iFrom = L.readFrom[C.order[j]];
        if (iFrom >= 0 && (L.fields[iFrom].width != 8 || L.fields[iFrom].shift % 8 != 0)) return false;
    }
    return true;
}

// The client pixel's bytes (in their places of one word) from a texel word:
// shifts and masks only, so that the same code serves one 32-bit word or a
// vector of them.
template <PlainType K, MUINT32 F, MUINT32 G, class Word>
inline Word PermuteTexelBytes(Word uiWord) {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    constexpr ClientFormatLayout C = kClientFormatLayouts[F];
    Word uiOut = Word{};
    [&]<MUINT32... j>(std::integer_sequence<MUINT32, j...>) {
        auto component = [&]<MUINT32 k>() -> Word {
            constexpr MINT8 iFrom = L.readFrom[C.order[k]];
            if constexpr (iFrom == kFillZero)
                return Word{};
            else if constexpr (iFrom == kFillOne)
                return Word{} | (0xFFu << (8 * k));
            else if constexpr (L.fields[iFrom].shift >= 8 * k)
                return (uiWord >> (L.fields[iFrom].shift - 8 * k)) & (0xFFu << (8 * k));
            else
                return (uiWord << (8 * k - L.fields[iFrom].shift)) & (0xFFu << (8 * k));
        };
        ((uiOut |= component.template operator()<j>()), ...);
    }
    (std::make_integer_sequence<MUINT32, C.comps>{});
    return uiOut;
}

template <PlainType K, MUINT32 F, MUINT32 G>
inline void BytePermutationReadbackPixel(const MUINT8* t, MUINT8* d) {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    constexpr ClientFormatLayout C = kClientFormatLayouts[F];
    const MUINT32 uiWord = LoadTexelWord<L.texelBytes>(t);
    const MUINT32 uiOut = PermuteTexelBytes<K, F, G>(uiWord);
    if constexpr (C.comps == 4) {
        StoreUnaligned(d, uiOut);
    } else {
        if constexpr (C.comps >= 2)
            StoreUnaligned(d, static_cast<MUINT16>(uiOut));
        else
            d[0] = static_cast<MUINT8>(uiOut);
        if constexpr (C.comps == 3) d[2] = static_cast<MUINT8>(uiOut >> 16);
    }
}

// The moves of PermuteTexelBytes as a byte shuffle of four 4-byte pixels:
// for each client byte the byte of its texel it reads (0x80: none), and the
// bits a constant component sets.
struct TexelByteShuffle {
    MUINT8 control[16];
    MUINT32 set;
};
template <PlainType K, MUINT32 F, MUINT32 G>
constexpr TexelByteShuffle ShuffleOfTexelBytes() {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    constexpr ClientFormatLayout C = kClientFormatLayouts[F];
    TexelByteShuffle m{};
    for (MUINT32 p = 0; p < 4; ++p)
        for (MUINT32 k = 0; k < 4; ++k) {
            const MINT8 iFrom = k < C.comps ? L.readFrom[C.order[k]] : static_cast<MINT8>(kFillZero);
            m.control[4 * p + k] = iFrom >= 0 ? static_cast<MUINT8>(4 * p + L.fields[iFrom].shift / 8) : 0x80;
            if (p == 0 && iFrom == kFillOne) m.set |= 0xFFu << (8 * k);
        }
    return m;
}

// A span of 4-byte texels into 4-byte pixels in order: by the processor's
// byte shuffle where it has one, else eight at a time as vectors of words
// (the same shifts and masks in every lane), the rest one by one.
template <PlainType K, MUINT32 F, MUINT32 G>
inline void BytePermutationReadbackWords(const void* pvSource, void* pvDest, MINT32 iCount) {
    static constexpr TexelByteShuffle kShuffle = ShuffleOfTexelBytes<K, F, G>();
    if (iCount > 0 &&
        ShufflePixelBytes4(pvDest, pvSource, static_cast<MUINT64>(iCount), kShuffle.control, kShuffle.set))
        return;
    typedef MUINT32 Words __attribute__((vector_size(16)));
    const MUINT8* s = static_cast<const MUINT8*>(pvSource);
    MUINT8* d = static_cast<MUINT8*>(pvDest);
    MINT32 i = 0;
    for (; i + 8 <= iCount; i += 8) {
        Words a, b;
        std::memcpy(&a, s + MUINT64(i) * 4, sizeof a);
        std::memcpy(&b, s + MUINT64(i) * 4 + 16, sizeof b);
        a = PermuteTexelBytes<K, F, G>(a);
        b = PermuteTexelBytes<K, F, G>(b);
        std::memcpy(d + MUINT64(i) * 4, &a, sizeof a);
        std::memcpy(d + MUINT64(i) * 4 + 16, &b, sizeof b);
    }
    for (; i < iCount; ++i) BytePermutationReadbackPixel<K, F, G>(s + MUINT64(i) * 4, d + MUINT64(i) * 4);
}

// The client component of every code of an n-bit field (n = 1 .. 8),
// computed by the quad route's own reader quotient, clamp and client writer,
// so the table route equals it on every texel. Row n starts at 2^n - 2, as in
// kUnitTable.
template <PlainType K>
inline const auto kFieldClientComponents = [] {
    struct {
        typename ClientComponent<K>::T v[(1u << 9) - 2];
    } t{};
    for (MUINT32 w = 1; w <= 8; ++w)
        for (MUINT32 c = 0; c < (1u << w); ++c)
            PackClientComponent<K>(ClampUnitFloat(FieldToUnit(c, w)), &t.v[(1u << w) - 2 + c]);
    return t;
}();

template <PlainType K, MUINT32 F, MUINT32 G>
inline void FieldTableReadbackPixel(const MUINT8* t, MUINT8* d) {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    constexpr ClientFormatLayout C = kClientFormatLayouts[F];
    const MUINT32 uiWord = LoadTexelWord<L.texelBytes>(t);
    const auto& table = kFieldClientComponents<K>.v;
    [&]<MUINT32... k>(std::integer_sequence<MUINT32, k...>) {
        auto component = [&]<MUINT32 j>() {
            constexpr MINT8 iFrom = L.readFrom[C.order[j]];
            if constexpr (iFrom == kFillZero) {
                return table[0];  // the 1-bit row's code 0: 0.0
            } else if constexpr (iFrom == kFillOne) {
                return table[1];  // the 1-bit row's code 1: 1.0
            } else {
                constexpr TexelField T = L.fields[iFrom];
                return table[(1u << T.width) - 2 + ((uiWord >> T.shift) & FieldMask(T.width))];
            }
        };
        (StoreUnaligned(d + k * kComponentBytes<K>, component.template operator()<k>()), ...);
    }
    (std::make_integer_sequence<MUINT32, C.comps>{});
}

static_assert(IsBytePermutationReadback<PlainType::Ubyte, kFormatRgba, 8, false>() &&
              IsBytePermutationReadback<PlainType::Ubyte, kFormatLuminanceAlpha, 3, false>() &&
              !IsBytePermutationReadback<PlainType::Ubyte, kFormatRgba, 7, false>() &&
              !IsBytePermutationReadback<PlainType::Byte, kFormatRgba, 9, false>());

// ReadPixels' luminance sum into GL_UNSIGNED_BYTE from texels whose red,
// green and blue (and alpha, for GL_LUMINANCE_ALPHA) are 8-bit fields or
// constants. With codes r, g, b the sum (r/255 + g/255) + b/255 is within a
// few single-precision roundings of (r + g + b)/255, so the writer's
// trunc(L x 255 + 0.5) is r + g + b, and past 1.0 the clamp gives 255: the
// byte is min(r + g + b, 255).
template <PlainType K, MUINT32 F, MUINT32 G, bool Sum>
constexpr bool IsByteSumReadback() {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    if (!Sum || K != PlainType::Ubyte || L.kind != TexelKind::Fixed) return false;
    for (MUINT8 c : {kQuadR, kQuadG, kQuadB, kQuadA}) {
        const MINT8 iFrom = L.readFrom[c];
        if (iFrom >= 0 && L.fields[iFrom].width != 8) return false;
    }
    return true;
}

template <MUINT32 G>
inline MUINT32 ByteFieldCode(MUINT32 uiWord, MUINT8 c) {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    const MINT8 iFrom = L.readFrom[c];
    if (iFrom == kFillZero) return 0;
    if (iFrom == kFillOne) return 255;
    return (uiWord >> L.fields[iFrom].shift) & 0xFFu;
}

template <PlainType K, MUINT32 F, MUINT32 G>
inline void ByteSumReadbackPixel(const MUINT8* t, MUINT8* d) {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    const MUINT32 uiWord = LoadTexelWord<L.texelBytes>(t);
    const MUINT32 uiSum =
        ByteFieldCode<G>(uiWord, kQuadR) + ByteFieldCode<G>(uiWord, kQuadG) + ByteFieldCode<G>(uiWord, kQuadB);
    d[0] = static_cast<MUINT8>(uiSum < 255 ? uiSum : 255);
    if constexpr (F == kFormatLuminanceAlpha) d[1] = static_cast<MUINT8>(ByteFieldCode<G>(uiWord, kQuadA));
}

// GL_FLOAT pixels of four components from float or half texels of four
// elements holding them: the elements (converted at once from halves) moved
// into client order, clamped, stored.
template <PlainType K, MUINT32 F, MUINT32 G, bool Sum>
constexpr bool IsFloatLaneReadback() {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    constexpr ClientFormatLayout C = kClientFormatLayouts[F];
    if (Sum || K != PlainType::Float || L.kind == TexelKind::Fixed || L.fieldCount != 4 || C.comps != 4) return false;
    for (MUINT32 j = 0; j < 4; ++j)
        if (L.readFrom[C.order[j]] < 0) return false;
    return true;
}

template <PlainType K, MUINT32 F, MUINT32 G, bool PositiveZero>
inline void FloatLaneReadbackPixel(const MUINT8* t, MUINT8* d) {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    constexpr ClientFormatLayout C = kClientFormatLayouts[F];
    __m128 v;
    if constexpr (L.kind == TexelKind::Float32)
        v = _mm_loadu_ps(reinterpret_cast<const float*>(t));
    else
        v = _mm_castsi128_ps(HalfToFloat4(
            _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t)), _mm_setzero_si128())));
    // Client component j is the element of the field its quad component reads.
    constexpr int kOrder = L.fields[L.readFrom[C.order[0]]].shift | L.fields[L.readFrom[C.order[1]]].shift << 2 |
                           L.fields[L.readFrom[C.order[2]]].shift << 4 | L.fields[L.readFrom[C.order[3]]].shift << 6;
    v = _mm_shuffle_ps(v, v, kOrder);
    _mm_storeu_ps(reinterpret_cast<float*>(d), ClampUnitLanes<PositiveZero>(v));
}

class ReadbackDirectConverter : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    MUINT8 positiveZero = 1;
};

template <MUINT32 G, PlainType K, MUINT32 F, bool Sum = false>
class ReadbackDirectStage final : public ReadbackDirectConverter {
    static_assert(!Sum || F == kFormatLuminance || F == kFormatLuminanceAlpha);

public:
    using ReadbackDirectConverter::ReadbackDirectConverter;
    static constexpr MUINT32 kPixelBytes = kClientPixelBytes<K, F>;
    static constexpr MUINT32 kTexelBytes = kColorGroupLayouts[G].texelBytes;
    void processRows(const MUINT8* pbySource, MINT64 llSourceStep, MUINT8* pbyDest, MINT64 llDestStep, MINT32 iRows,
                     MUINT8 ucReverse) override {
        if constexpr (IsBytePermutationReadback<K, F, G, Sum>() && kTexelBytes == 4 && kPixelBytes == 4) {
            // Whole rows by the processor's byte shuffle, chosen once.
            static constexpr TexelByteShuffle kShuffle = ShuffleOfTexelBytes<K, F, G>();
            if (!ucReverse && count > 0 && iRows > 0 &&
                ShufflePixelRows4(pbyDest, llDestStep, pbySource, llSourceStep, static_cast<MUINT64>(count),
                                  static_cast<MUINT32>(iRows), kShuffle.control, kShuffle.set))
                return;
        }
        ReadbackDirectConverter::processRows(pbySource, llSourceStep, pbyDest, llDestStep, iRows, ucReverse);
    }
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        if constexpr (IsByteCopy<K, F, G>() && !Sum) {
            // The texel is the client pixel: 8-bit codes c read as c / 255
            // and written back as c.
            if (!ucReverse) {
                if (count > 0) CopyPixelBytes(pvDest, pvSource, static_cast<MUINT64>(count) * kPixelBytes);
                return;
            }
            ConvertSpan<kTexelBytes, kPixelBytes>(pvSource, pvDest, count, ucReverse,
                                                  [](const MUINT8* s, MUINT8* d) { std::memcpy(d, s, kPixelBytes); });
        } else if constexpr (IsBytePermutationReadback<K, F, G, Sum>()) {
            if constexpr (kTexelBytes == 4 && kPixelBytes == 4) {
                if (!ucReverse) {
                    BytePermutationReadbackWords<K, F, G>(pvSource, pvDest, count);
                    return;
                }
            }
            ConvertSpan<kTexelBytes, kPixelBytes>(pvSource, pvDest, count, ucReverse,
                                                  BytePermutationReadbackPixel<K, F, G>);
        } else if constexpr (IsByteSumReadback<K, F, G, Sum>()) {
            ConvertSpan<kTexelBytes, kPixelBytes>(pvSource, pvDest, count, ucReverse, ByteSumReadbackPixel<K, F, G>);
        } else if constexpr (IsFieldTableReadback<K, F, G, Sum>()) {
            ConvertSpan<kTexelBytes, kPixelBytes>(pvSource, pvDest, count, ucReverse, FieldTableReadbackPixel<K, F, G>);
        } else if constexpr (IsFloatLaneReadback<K, F, G, Sum>()) {
            if (positiveZero)
                ConvertSpan<kTexelBytes, kPixelBytes>(pvSource, pvDest, count, ucReverse,
                                                      FloatLaneReadbackPixel<K, F, G, true>);
            else
                ConvertSpan<kTexelBytes, kPixelBytes>(pvSource, pvDest, count, ucReverse,
                                                      FloatLaneReadbackPixel<K, F, G, false>);
        } else if (positiveZero) {
            ConvertSpan<kTexelBytes, kPixelBytes>(pvSource, pvDest, count, ucReverse, Pixel<true>);
        } else {
            ConvertSpan<kTexelBytes, kPixelBytes>(pvSource, pvDest, count, ucReverse, Pixel<false>);
        }
    }

private:
    template <bool PositiveZero>
    static void Pixel(const MUINT8* s, MUINT8* d) {
        FloatQuad q = ReadTexel<G>(s);
        ClampUnitQuad<PositiveZero>(q);
        if constexpr (Sum) {
            const GLfloat fRg = q.c[kQuadR] + q.c[kQuadG];
            q.c[kQuadR] = ClampUnitFloat(fRg + q.c[kQuadB]);
        }
        PackClientPixel<K, F>(q, d);
    }
};

// The GL_BYTE names.
#define R7V_BYTE_FORMAT_NAMES(X)                                                                             \
    X(kFormatRed, Red)                                                                                       \
    X(kFormatGreen, Green) X(kFormatBlue, Blue) X(kFormatAlpha, Alpha) X(kFormatRgb, Rgb) X(kFormatBgr, Bgr) \
        X(kFormatRgba, Rgba) X(kFormatBgra, Bgra) X(kFormatLuminance, Luminance)                             \
            X(kFormatLuminanceAlpha, LuminanceAlpha)
#define R7V_BYTE_CLIENT_ALIAS(F, Name)                                \
    using Byte##Name##ToQuad = ClientToQuadStage<PlainType::Byte, F>; \
    using QuadToByte##Name = QuadToClientStage<PlainType::Byte, F>;
R7V_BYTE_FORMAT_NAMES(R7V_BYTE_CLIENT_ALIAS)
#undef R7V_BYTE_CLIENT_ALIAS
using QuadToByteLuminanceSum = QuadToClientSumStage<PlainType::Byte, kFormatLuminance>;
using QuadToByteLuminanceAlphaSum = QuadToClientSumStage<PlainType::Byte, kFormatLuminanceAlpha>;
using ByteDepthToQuadsStage14 = ClientDepthToFloatStage<PlainType::Byte>;
using ByteDepthReadbackStage15 = FloatToClientDepthStage<PlainType::Byte>;
using ByteStencilUnpackStage14 = ClientStencilUnpackStage<PlainType::Byte>;
using ByteStencilReadbackStage15 = ClientStencilPackStage<PlainType::Byte>;
using ByteIndexStage14 = ClientIndexStage<PlainType::Byte>;
// One-byte components have no byte order: every GL_BYTE format's swap stage
// is the plain copy of its pixel size.
using ByteSwapCopy = SwapCopyStage<1, 1>;
using ByteGreenSwap = SwapCopyStage<1, 1>;
using ByteBlueSwap = SwapCopyStage<1, 1>;
using ByteAlphaSwap = SwapCopyStage<1, 1>;
using ByteLuminanceSwap = SwapCopyStage<1, 1>;
using ByteDepthSwap = SwapCopyStage<1, 1>;
using ByteStencilSwap = SwapCopyStage<1, 1>;
using ByteIndexSwap = SwapCopyStage<1, 1>;
using ByteRgbSwap = SwapCopyStage<1, 3>;
using ByteBgrSwap = SwapCopyStage<1, 3>;
using ByteRgbaSwap = SwapCopyStage<1, 4>;
using ByteBgraSwap = SwapCopyStage<1, 4>;
using ByteLuminanceAlphaSwap = SwapCopyStage<1, 2>;

#define R7V_COLOR_GROUP_CODES(X, F, Name)                                                                       \
    X(F, Name, 0, 28)                                                                                           \
    X(F, Name, 1, 50) X(F, Name, 2, 53) X(F, Name, 3, 51) X(F, Name, 4, 90) X(F, Name, 5, 26) X(F, Name, 6, 24) \
        X(F, Name, 7, 23) X(F, Name, 8, 20) X(F, Name, 9, 31) X(F, Name, 10, 40) X(F, Name, 11, 42)             \
            X(F, Name, 12, 103) X(F, Name, 13, 104) X(F, Name, 14, 108) X(F, Name, 15, 112) X(F, Name, 16, 110) \
                X(F, Name, 17, 114) X(F, Name, 18, 107) X(F, Name, 19, 111) X(F, Name, 20, 109) X(F, Name, 21, 113)
#define R7V_BYTE_DIRECT_ALIAS(F, Name, G, Code) using Byte##Name##ToDest##Code = DirectStage<PlainType::Byte, F, G>;
#define R7V_BYTE_DIRECT_FORMAT(F, Name) R7V_COLOR_GROUP_CODES(R7V_BYTE_DIRECT_ALIAS, F, Name)
R7V_BYTE_FORMAT_NAMES(R7V_BYTE_DIRECT_FORMAT)
#undef R7V_BYTE_DIRECT_FORMAT
#undef R7V_BYTE_DIRECT_ALIAS
