// The stage templates: destination readers and writers against the texel
// layouts, depth and stencil fields, client stages against the GL 2.0 rules,
// byte order, and the span rules (reverse, counts of 0 or less) of them all.
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "PixelTestSupport.h"

using namespace pixeltest;

namespace {

// Arguments come in R, G, B, A order but are stored alpha first, so tests read components back
// through the kQuadR to kQuadA indices and not by position.
FloatQuad Quad(float r, float g, float b, float a) { return FloatQuad{{a, b, g, r}}; }

// Runs one stage over iCount elements and returns the destination bytes. A non-empty out is used
// as it stands, which lets a test preload the destination and see which bits a writer keeps or
// clears; uiOutBytes is then ignored, so the preloaded vector must itself hold iCount elements.
template <class Stage>
std::vector<uint8_t> Convert(const void* pvIn, size_t uiOutBytes, MINT32 iCount, MUINT8 ucReverse = 0,
                             std::vector<uint8_t> out = {}) {
    if (out.empty()) out.assign(uiOutBytes, 0);
    Stage s(iCount);
    s.process(pvIn, out.data(), ucReverse);
    return out;
}
// Reads the i-th T of a byte vector, counting in elements of T and not in bytes. The memcpy avoids
// alignment and aliasing trouble; there is no bounds check, so i must lie inside the vector.
template <class T>
T As(const std::vector<uint8_t>& v, size_t i = 0) {
    T t;
    std::memcpy(&t, v.data() + i * sizeof(T), sizeof t);
    return t;
}

// ---------------------------------------------------------------------------
// Colour writers: the worked examples.
TEST(DestStages, WriterRows) {
    FloatQuad q = Quad(1.0f, 0.5f, 0.0f, 0.0f);
    // Red fills five bits, 31 << 11 = 0xF800, and green's 32 << 5 = 0x0400 completes the expected
    // 0xFC00.
    EXPECT_EQ(As<uint16_t>(Convert<QuadToDest23>(&q, 2, 1)), 0xFC00);  // G: 31.5 + 0.5 = 32
    q = Quad(0.2f, 0.9f, 0.9f, 1.0f);
    // Only red reaches this one-byte texel: 0.2 * 255 = 51, while the 0.9 in green and blue must
    // leave no trace.
    EXPECT_EQ(Convert<QuadToDest50>(&q, 1, 1)[0], 51);
    q = Quad(0, 0, 0, 0.5f);
    // A one-bit alpha turns on at one half: 0.5 + 0.5 reaches 1, while 0.49 + 0.5 stays below it
    // and gives 0. The mask leaves the colour bits out of the check.
    EXPECT_EQ(As<uint16_t>(Convert<QuadToDest24>(&q, 2, 1)) & 0x8000, 0x8000);
    q = Quad(0, 0, 0, 0.49f);
    EXPECT_EQ(As<uint16_t>(Convert<QuadToDest24>(&q, 2, 1)) & 0x8000, 0);
    // Red is 1 and alpha is 0, so the two 255 bytes and the alpha of 1.0 read back show that this
    // group takes its value from red and repeats it for alpha.
    q = Quad(1.0f, 0, 0, 0.0f);
    const std::vector<uint8_t> t90 = Convert<QuadToDest90>(&q, 2, 1);
    EXPECT_EQ(t90[0], 255);
    EXPECT_EQ(t90[1], 255);
    FloatQuad back;
    Dest90ToQuad(1).process(t90.data(), &back, 0);
    EXPECT_EQ(back.c[kQuadA], 1.0f);
    // Group 20 stores B, G, R, A in memory; group 31 R, G, B, A; 42 R low.
    q = Quad(1.0f, 0.0f, 0.2f, 0.6f);
    // Read as a little-endian word, the first byte in memory is the lowest: blue 0.2 * 255 = 0x33,
    // green 0, red 0xFF, alpha 0.6 * 255 = 0x99.
    EXPECT_EQ(As<uint32_t>(Convert<QuadToDest20>(&q, 4, 1)), 0x99FF0033u);
    EXPECT_EQ(As<uint32_t>(Convert<QuadToDest31>(&q, 4, 1)), 0x993300FFu);
    // Alpha has two bits, 0.6 * 3 + 0.5 = 2.3 giving 2; blue has ten, 0.2 * 1023 + 0.5 = 205.1
    // giving 205.
    EXPECT_EQ(As<uint32_t>(Convert<QuadToDest42>(&q, 4, 1)), (2u << 30) | (205u << 20) | 1023u);
    // Float groups keep the float bits, even out of range.
    q = Quad(-3.5f, 2.0f, 0.25f, 7.0f);
    const std::vector<uint8_t> t104 = Convert<QuadToDest104>(&q, 16, 1);
    EXPECT_EQ(As<float>(t104, 0), -3.5f);
    EXPECT_EQ(As<float>(t104, 3), 7.0f);
    // An alpha texel is (0, 0, 0, A): its colour elements are written zero.
    const std::vector<uint8_t> t108 = Convert<QuadToDest108>(&q, 16, 1, {}, std::vector<uint8_t>(16, 0xEE));
    // The destination was preloaded with 0xEE, so a zero here was written by the stage; with the
    // default zeroed buffer an element that was skipped would pass as well.
    EXPECT_EQ(As<float>(t108, 0), 0.0f);
    EXPECT_EQ(As<float>(t108, 2), 0.0f);
    EXPECT_EQ(As<float>(t108, 3), 7.0f);
    const std::vector<uint8_t> t107 = Convert<QuadToDest107>(&q, 8, 1, {}, std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(As<uint16_t>(t107, 0), 0x0000);
    // 7.0 is 1.75 * 2^2: exponent 2 + 15 = 17 gives 0x4400 and the fraction 0.75 * 1024 gives
    // 0x300.
    EXPECT_EQ(As<uint16_t>(t107, 3), 0x4700);  // 7.0 as a half
    // A NaN component gives a zero field.
    q = Quad(NAN, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(As<uint32_t>(Convert<QuadToDest31>(&q, 4, 1)), 0xFFFFFF00u);
}

TEST(DestStages, ReaderFills) {
    const uint8_t ab = 0x80;
    FloatQuad q;
    Dest28ToQuad(1).process(&ab, &q, 0);
    EXPECT_EQ(q.c[kQuadR], 0.0f);
    EXPECT_EQ(q.c[kQuadG], 0.0f);
    EXPECT_EQ(q.c[kQuadB], 0.0f);
    // The quotient is formed in double and rounded to float once, and the reader must match that
    // value exactly, not just closely.
    EXPECT_EQ(q.c[kQuadA], static_cast<float>(128.0 / 255.0));
    const float f = 0.75f;
    Dest110ToQuad(1).process(&f, &q, 0);  // the intensity in all four
    for (float c : q.c) EXPECT_EQ(c, 0.75f);
    const uint16_t h = 0x3800;  // 0.5
    Dest109ToQuad(1).process(&h, &q, 0);
    for (float c : q.c) EXPECT_EQ(c, 0.5f);
}

// Every field value of every fixed-point group: the reader gives v / (2^n - 1)
// with the fills of the layout, and the writer of that quad gives the texel back.
TEST(DestStages, ReaderAfterWriterKeepsEveryFieldValue) {
    // The lambda runs once for each colour group. A failed ASSERT returns from the lambda alone,
    // so the remaining groups are still checked.
    ForEach<kColorGroups>([](auto G) {
        const gl2::Texel& t = gl2::kTexels[G];
        // Both tables are indexed by G, so this guards the row order: if they drifted apart, every
        // expectation below would describe another group's texel.
        ASSERT_EQ(t.code, kColorGroupLayouts[G].code);
        if (t.kind != 'u') return;
        int iMaxBits = 0;
        // The loop runs over the range of the widest field and narrower fields mask v, so each
        // field meets all its values, though not all combinations. With 5- and 6-bit fields, v =
        // 33 puts 1 in the narrow field and 33 in the wide one.
        for (int f = 0; f < t.count; ++f) iMaxBits = std::max(iMaxBits, t.fields[f].bits);
        for (uint32_t v = 0; v < (1u << iMaxBits); ++v) {
            uint32_t word = 0;
            float afField[4];
            for (int f = 0; f < t.count; ++f) {
                const uint32_t fv = v & ((1u << t.fields[f].bits) - 1);
                word |= fv << t.fields[f].shift;
                // The division is done in long double, so the only rounding to float is the final
                // one.
                afField[f] = static_cast<float>(fv / (std::ldexp(1.0L, t.fields[f].bits) - 1));
            }
            FloatQuad q;
            DestToQuadStage<G>(1).process(&word, &q, 0);
            const MUINT32 aPos[4] = {kQuadR, kQuadG, kQuadB, kQuadA};
            for (int c = 0; c < 4; ++c) {
                const char r = t.reads[c];
                // The layout names the source of each component: 'z' is a constant 0, 'o' a
                // constant 1, and a digit the index of the field to read.
                const float fWant = r == 'z' ? 0.0f : r == 'o' ? 1.0f : afField[r - '0'];
                ASSERT_EQ(q.c[aPos[c]], fWant) << "group " << t.code << " value " << v << " component " << c;
            }
            uint32_t back = 0;
            QuadToDestStage<G>(1).process(&q, &back, 0);
            // Texels shorter than a word fill only the low bytes of back: two bytes give the mask
            // 0xFFFF, one byte gives 0xFF.
            const uint32_t uiTexelMask = t.bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * (t.bytes & 3))) - 1;
            // Only the low byte is kept and doubled, so 0x34 is expected back as 0x3434.
            if (t.code == 90) word = (word & 0xFF) * 0x101;  // the intensity goes to both bytes
            ASSERT_EQ(back & uiTexelMask, word) << "group " << t.code << " value " << v;
        }
    });
}

// Float and half groups carry any value through reader and writer; halves
// are checked on every pattern but NaNs.
TEST(DestStages, FloatAndHalfGroupsCarryValues) {
    for (uint32_t h = 0; h < 65536; ++h) {
        // An all-ones exponent with a non-zero fraction is a NaN, which compares unequal even to
        // itself and would fail the check below. The infinities 0x7C00 and 0xFC00 are not skipped
        // and must come back unchanged.
        if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0) continue;
        // The second element carries the opposite sign of the first, and the memcmp below compares
        // bits, so a zero that lost its sign would be caught.
        const uint16_t in[4] = {static_cast<uint16_t>(h), static_cast<uint16_t>(h ^ 0x8000), 0x3C00,
                                static_cast<uint16_t>(h)};
        FloatQuad q;
        Dest103ToQuad(1).process(in, &q, 0);
        ASSERT_EQ(static_cast<long double>(q.c[kQuadR]), gl2::HalfValue(in[0]));
        uint16_t out[4];
        QuadToDest103(1).process(&q, out, 0);
        ASSERT_EQ(0, std::memcmp(in, out, 8)) << h;
    }
    const float in[4] = {-2.5f, -2.5f, -2.5f, 1.0e20f};
    FloatQuad q;
    Dest114ToQuad(1).process(in, &q, 0);
    EXPECT_EQ(q.c[kQuadR], -2.5f);
    EXPECT_EQ(q.c[kQuadB], -2.5f);
    EXPECT_EQ(q.c[kQuadA], 1.0e20f);
}

// ---------------------------------------------------------------------------
TEST(DepthStencilStages, DepthRows) {
    float d = 0.5f;
    // 0.5 * 16777215 = 8388607.5 rounds up to 0x800000, which sits in the upper 24 bits of the
    // word.
    EXPECT_EQ(As<uint32_t>(Convert<DepthReadbackStage15Dest75>(&d, 4, 1)), 0x80000000u);
    d = 1.0f;
    // The low byte was preloaded with 0xAA and must end as 0: this group writes the whole word,
    // unlike groups 79 and 77 below, which share it with a stencil byte.
    EXPECT_EQ(As<uint32_t>(Convert<DepthReadbackStage15Dest75>(&d, 4, 1, 0, {0xAA, 0xAA, 0xAA, 0xAA})), 0xFFFFFF00u);
    d = 0.0f;
    // Depth takes the low 24 bits here, so the preloaded top byte 0xAB must survive. In group 77
    // on the next line the depth is in the upper 24 bits and the low byte 0x5A survives.
    EXPECT_EQ(As<uint32_t>(Convert<DepthReadbackStage15Dest79>(&d, 4, 1, 0, {0xFF, 0xFF, 0xFF, 0xAB})), 0xAB000000u);
    EXPECT_EQ(As<uint32_t>(Convert<DepthUploadStage15Dest77>(&d, 4, 1, 0, {0x5A, 0xFF, 0xFF, 0xFF})), 0x0000005Au);
    d = 1.0f;
    // Fifteen depth bits lie above one stencil bit: depth 1.0 gives 0x7FFF << 1 = 0xFFFE, and the
    // bit already in the texel is kept, which makes 0xFFFF or 0xFFFE.
    EXPECT_EQ(As<uint16_t>(Convert<DepthUploadStage15Dest74>(&d, 2, 1, 0, {0x01, 0x00})), 0xFFFFu);
    EXPECT_EQ(As<uint16_t>(Convert<DepthUploadStage15Dest74>(&d, 2, 1, 0, {0x00, 0x00})), 0xFFFEu);
    EXPECT_EQ(As<uint32_t>(Convert<DepthReadbackStage15Dest73>(&d, 4, 1)), 0xFFFFFFFFu);
    EXPECT_EQ(As<uint16_t>(Convert<DepthReadbackStage15Dest80>(&d, 2, 1)), 0xFFFFu);
    const uint32_t w73[2] = {0xFFFFFFFFu, 0x80000000u};
    const std::vector<uint8_t> r73 = Convert<DepthReadbackStage14Dest73>(w73, 8, 2);
    EXPECT_EQ(As<float>(r73, 0), 1.0f);
    // 0x80000000 / 0xFFFFFFFF lies about 1.2e-10 above one half, hence the tolerance.
    EXPECT_NEAR(As<float>(r73, 1), 0.5f, 1e-7);
    const uint32_t w79 = 0xAB800000u;  // depth 0x800000 under a stencil byte
    EXPECT_EQ(As<float>(Convert<DepthReadbackStage14Dest79>(&w79, 4, 1)), static_cast<float>(8388608.0 / 16777215.0));
    const uint32_t w77 = 0xFFFFFF12u;
    // The low byte 0x12 is not part of the depth; the upper 24 bits are all ones and must give
    // exactly 1.0.
    EXPECT_EQ(As<float>(Convert<DepthReadbackStage14Dest77>(&w77, 4, 1)), 1.0f);
    const uint16_t w74 = 0x0003;  // depth 1, stencil bit set
    EXPECT_EQ(As<float>(Convert<DepthReadbackStage14Dest74>(&w74, 4, 1)), static_cast<float>(1.0 / 32767.0));
}

TEST(DepthStencilStages, StencilRows) {
    uint32_t v = 3;
    // Only bit 0 of the value goes into bit 0 of the texel: 3 turns 0xABF0 into 0xABF1, and 2,
    // whose low bit is clear, leaves it alone. The other fifteen bits belong to the depth and must
    // be kept.
    EXPECT_EQ(As<uint16_t>(Convert<StencilUnpackStage15Dest73>(&v, 2, 1, 0, {0xF0, 0xAB})), 0xABF1);
    v = 2;
    EXPECT_EQ(As<uint16_t>(Convert<StencilUnpackStage15Dest73>(&v, 2, 1, 0, {0xF0, 0xAB})), 0xABF0);
    v = 0x1C5;
    // 0x1C5 is cut to its low eight bits, 0xC5. Group 75 clears the other three bytes; group 79 on
    // the next line stores the value in the top byte and keeps the three below it.
    EXPECT_EQ(As<uint32_t>(Convert<StencilUnpackStage15Dest75>(&v, 4, 1, 0, {0x00, 0xFF, 0xFF, 0xFF})), 0xC5u);
    EXPECT_EQ(As<uint32_t>(Convert<StencilUnpackStage15Dest79>(&v, 4, 1, 0, {0x11, 0x22, 0x33, 0xFF})), 0xC5332211u);
    const uint8_t bytes[3] = {1, 2, 3};
    // The last argument asks for reversed output, so the bytes 1, 2, 3 arrive as the words 3, 2,
    // 1.
    const std::vector<uint8_t> r = Convert<StencilReadbackStage14Dest50>(bytes, 12, 3, 1);
    EXPECT_EQ(As<uint32_t>(r, 0), 3u);
    EXPECT_EQ(As<uint32_t>(r, 1), 2u);
    EXPECT_EQ(As<uint32_t>(r, 2), 1u);
    const uint32_t w79 = 0xFF123456u;
    EXPECT_EQ(As<uint32_t>(Convert<StencilReadbackStage14Dest79>(&w79, 4, 1)), 0x7Fu);
    const uint16_t w73 = 0xFFFE;
    // All bits but the lowest are set, so a result of 0 shows that the fifteen depth bits are
    // masked off.
    EXPECT_EQ(As<uint32_t>(Convert<StencilReadbackStage14Dest73>(&w73, 4, 1)), 0u);
    const uint32_t w75 = 0xFFFFFF9Au;
    EXPECT_EQ(As<uint32_t>(Convert<StencilReadbackStage14Dest75>(&w75, 4, 1)), 0x9Au);
}

// ---------------------------------------------------------------------------
// Client stages of every plain type and format against the GL 2.0 oracle.
template <PlainType K>
std::vector<uint32_t> SampleCodes() {
    std::vector<uint32_t> v;
    constexpr MUINT32 kBits = ClientComponent<K>::kBits;
    if constexpr (K == PlainType::Float) {
        // The values include negative zero, a denormal, and numbers below 0 and above 1, so a
        // stage that clamped or flushed while unpacking would differ from the oracle.
        for (float f : {0.0f, -0.0f, 1.0f, 0.5f, 0.25f, -1.0f, 2.0f, 1.0e-40f, 0.999f, 65504.0f})
            v.push_back(F2Bits(f));
    } else if constexpr (kBits <= 16) {
        for (uint32_t c = 0; c < (1u << kBits); ++c) v.push_back(c);
    } else {
        // 0xFFFFFFFF is 65535 * 0x10001, so the steps give 65536 codes and end exactly on the
        // largest one. The counter has 64 bits because a 32-bit one could never exceed the limit
        // and the loop would not end.
        for (uint64_t c = 0; c <= 0xFFFFFFFFull; c += 0x10001) v.push_back(static_cast<uint32_t>(c));
        // Adds the codes around the sign change, which the steps miss; the repeats of 0 and
        // 0xFFFFFFFF do no harm.
        for (uint32_t c : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x80000001u}) v.push_back(c);
    }
    return v;
}

// Checks one component type in both directions for each client format: sample codes are unpacked
// and compared with the oracle's colours, then unit quads are packed and compared with the
// oracle's pixels. Strides are the format's component count times the component size.
template <PlainType K>
void CheckClientType() {
    constexpr MUINT32 kSize = kComponentBytes<K>;
    const gl2::Type t = OracleType(K);
    const std::vector<uint32_t> codes = SampleCodes<K>();
    ForEach<kClientFormats>([&](auto F) {
        const gl2::Format& f = gl2::kFormats[F];
        const int n = gl2::Components(f);
        // Guards that index F means the same GL format in the oracle's table and in the stages'
        // own.
        ASSERT_EQ(f.gl, kClientFormatLayouts[F].format);
        const MINT32 iCount = static_cast<MINT32>(codes.size());
        std::vector<uint8_t> client(codes.size() * n * kSize);
        // Component k starts 97 * k codes further on and wraps around, so the components of a
        // pixel differ and a swapped pair shows. With 256 byte codes the offsets are 0, 97, 194
        // and 35, and each component still runs through the whole list.
        for (size_t i = 0; i < codes.size(); ++i)
            for (int k = 0; k < n; ++k)
                std::memcpy(&client[(i * n + k) * kSize], &codes[(i + 97 * k) % codes.size()], kSize);
        std::vector<FloatQuad> quads(codes.size());
        ClientToQuadStage<K, F>(iCount).process(client.data(), quads.data(), 0);
        for (size_t i = 0; i < codes.size(); ++i) {
            const gl2::Rgba want = gl2::UnpackPixel(t, f, &client[i * n * kSize]);
            const float got[4] = {quads[i].c[kQuadR], quads[i].c[kQuadG], quads[i].c[kQuadB], quads[i].c[kQuadA]};
            const float exp[4] = {want.r, want.g, want.b, want.a};
            for (int c = 0; c < 4; ++c) {
                // The tolerance is relative, about one float step (2^-23), so an expected 0 must
                // still be met exactly.
                if (kSize == 4 && K != PlainType::Float)  // one rounding in the oracle, two here
                    ASSERT_NEAR(got[c], exp[c], std::fabs(exp[c]) * 1.2e-7f) << f.name << " " << i;
                else
                    ASSERT_EQ(got[c], exp[c]) << f.name << " pixel " << i << " component " << c;
            }
        }
        // Pack: unit values (as the pipelines deliver them) to client pixels.
        std::vector<FloatQuad> in;
        // Each component follows its own curve, so that a wrong source shows: k = 250 gives red
        // 0.25, green 0.75, blue 0.0625 and alpha 0.125.
        for (int k = 0; k <= 1000; ++k) {
            const float x = k / 1000.0f;
            in.push_back(Quad(x, 1.0f - x, x * x, 0.5f * x));
        }
        std::vector<uint8_t> packed(in.size() * n * kSize), want(packed.size());
        QuadToClientStage<K, F>(static_cast<MINT32>(in.size())).process(in.data(), packed.data(), 0);
        for (size_t i = 0; i < in.size(); ++i)
            gl2::PackPixel(t, f, {in[i].c[kQuadR], in[i].c[kQuadG], in[i].c[kQuadB], in[i].c[kQuadA]},
                           &want[i * n * kSize]);
        for (size_t i = 0; i < in.size() * n; ++i) {
            // Components are loaded and compared as numbers, because the 32-bit integer types are
            // allowed to differ by one code, which a byte comparison could not express.
            const long double g = gl2::Load(t, &packed[i * kSize]), w = gl2::Load(t, &want[i * kSize]);
            if (kSize == 4 && K != PlainType::Float)
                ASSERT_LE(std::fabs(g - w), 1.0L) << f.name << " " << i;  // the product rounds to double here
            else
                ASSERT_EQ(g, w) << f.name << " component " << i;
        }
    });
}

// A fatal failure inside the helper ends only the lambda of that format, so the other formats and
// the later types still run and report.
TEST(ClientStages, EveryTypeAndFormatEqualsGl2) {
    CheckClientType<PlainType::Byte>();
    CheckClientType<PlainType::Ubyte>();
    CheckClientType<PlainType::Short>();
    CheckClientType<PlainType::Ushort>();
    CheckClientType<PlainType::Int>();
    CheckClientType<PlainType::Uint>();
    CheckClientType<PlainType::Float>();
}

TEST(ClientStages, ByteRows) {
    // GL 2.0 maps a signed byte c to (2c + 1) / 255, so no code reads as exactly 0: code 0 gives
    // 1/255, -1 gives -1/255, and the two ends give 1 and -1.
    const int8_t c[4] = {0, -1, 127, -128};
    std::vector<FloatQuad> q(4);
    ByteRedToQuad(4).process(c, q.data(), 0);
    EXPECT_EQ(q[0].c[kQuadR], static_cast<float>(1.0 / 255.0));
    EXPECT_EQ(q[1].c[kQuadR], static_cast<float>(-1.0 / 255.0));
    EXPECT_EQ(q[2].c[kQuadR], 1.0f);
    EXPECT_EQ(q[2].c[kQuadA], 1.0f);
    EXPECT_EQ(q[2].c[kQuadG], 0.0f);
    EXPECT_EQ(q[3].c[kQuadR], -1.0f);
    const FloatQuad p[4] = {Quad(1.0f, 0, 0, 0), Quad(0.0f, 0, 0, 0), Quad(0.5f, 0, 0, 0), Quad(-1.0f, 0, 0, 0)};
    const std::vector<uint8_t> b = Convert<QuadToByteRed>(p, 4, 4);
    EXPECT_EQ(static_cast<int8_t>(b[0]), 127);
    EXPECT_EQ(static_cast<int8_t>(b[1]), 0);
    EXPECT_EQ(static_cast<int8_t>(b[2]), 63);
    // -1.0 is expected as -127 and not -128. Together with the unpack check above, this means that
    // -128 reads as -1.0 and returns as -127.
    EXPECT_EQ(static_cast<int8_t>(b[3]), -127);
    // Unpack then pack: c for c >= 0, one step toward zero below.
    for (int v : {-2, -1, 0, 5, 127}) {
        const int8_t in = static_cast<int8_t>(v);
        FloatQuad t;
        ByteAlphaToQuad(1).process(&in, &t, 0);
        EXPECT_EQ(static_cast<int8_t>(Convert<QuadToByteAlpha>(&t, 1, 1)[0]), v >= 0 ? v : v + 1) << v;
    }
    const FloatQuad lum = Quad(0.2f, 0.9f, 0.9f, 0.5f);
    // Plain luminance comes from red alone, 0.2 giving 25. The sum stage adds red, green and blue
    // to 2.0, which is limited to 1.0 and gives 127.
    EXPECT_EQ(Convert<QuadToByteLuminance>(&lum, 1, 1)[0], 25);
    EXPECT_EQ(Convert<QuadToByteLuminanceSum>(&lum, 1, 1)[0], 127);
    const std::vector<uint8_t> la = Convert<QuadToByteLuminanceAlphaSum>(&lum, 2, 1);
    EXPECT_EQ(la[0], 127);
    // Alpha stays out of the sum: 0.5 is packed by itself to 63.
    EXPECT_EQ(la[1], 63);
    const FloatQuad bgr = Quad(1.0f, 0.5f, 0.0f, 1.0f);
    const std::vector<uint8_t> o = Convert<QuadToByteBgr>(&bgr, 3, 1);
    EXPECT_EQ(o[0], 0);
    EXPECT_EQ(o[1], 63);
    EXPECT_EQ(o[2], 127);
    const int8_t s = static_cast<int8_t>(0x80);
    // The stencil byte 0x80 is sign-extended to 32 bits, while packing 0x1234 below simply keeps
    // its low byte.
    EXPECT_EQ(As<uint32_t>(Convert<ByteStencilUnpackStage14>(&s, 4, 1)), 0xFFFFFF80u);
    const uint32_t sv = 0x1234;
    EXPECT_EQ(Convert<ByteStencilReadbackStage15>(&sv, 1, 1)[0], 0x34);
    // An index is a plain number and not a fraction of the type's range, so -128 stays -128.0.
    EXPECT_EQ(As<float>(Convert<ByteIndexStage14>(&s, 4, 1)), -128.0f);
    const FloatQuad one = Quad(1.0f, 1.0f, 1.0f, 1.0f);
    // A float cannot hold 4294967295 and would round it to 2^32, which is out of range for the
    // type, so the scaling needs more precision than float. The GL_INT maximum on the next line
    // has the same problem at 2^31.
    EXPECT_EQ(As<uint32_t>(Convert<QuadToClientStage<PlainType::Uint, kFormatRed>>(&one, 4, 1)), 4294967295u);
    EXPECT_EQ(As<int32_t>(Convert<QuadToClientStage<PlainType::Int, kFormatRed>>(&one, 4, 1)), 2147483647);
    const float fs = -3.7f;
    // The fraction is dropped toward zero, -3.7 to -3, and the result is stored as a two's
    // complement word.
    EXPECT_EQ(As<uint32_t>(Convert<ClientStencilUnpackStage<PlainType::Float>>(&fs, 4, 1)), 0xFFFFFFFDu);
}

// ---------------------------------------------------------------------------
TEST_F(PixelTest, ByteOrderRows) {
    // GL_SHORT: bytes 0x12 0x34 read as 0x1234; each of three components alone.
    const uint8_t rgb[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    // The span buffer holds one pixel of three 2-byte components. Bytes change places inside a
    // component, and the components keep their order.
    ClientSwapStage<PlainType::Short, 3> s(1, AllocPixelSpan(1, 6));
    const uint8_t* p = static_cast<const uint8_t*>(s.get(rgb));
    // The result must lie in the stage's own buffer, since the client's memory is input and may
    // not be changed.
    EXPECT_NE(static_cast<const void*>(p), static_cast<const void*>(rgb));
    const uint8_t want[6] = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};
    EXPECT_EQ(0, std::memcmp(p, want, 6));
    uint16_t first;
    std::memcpy(&first, p, 2);
    EXPECT_EQ(first, 0x1234);
    // GL_UNSIGNED_INT readback: 44 33 22 11 ends as 11 22 33 44.
    uint8_t u[4] = {0x44, 0x33, 0x22, 0x11};
    // Swapping in place works on the caller's row, so this stage can do without a buffer.
    ClientSwapStage<PlainType::Uint, 1>(1, nullptr).swapInPlace(u);
    EXPECT_EQ(u[0], 0x11);
    EXPECT_EQ(u[3], 0x44);
    // GL_BYTE: a copy with the same bytes; swapInPlace leaves the row.
    const int8_t b[3] = {1, -2, 3};
    ByteRgbSwap bs(1, AllocPixelSpan(1, 3));
    const void* pb = bs.get(b);
    EXPECT_NE(pb, static_cast<const void*>(b));
    EXPECT_EQ(0, std::memcmp(pb, b, 3));
    int8_t row[3] = {1, -2, 3};
    bs.swapInPlace(row);
    EXPECT_EQ(0, std::memcmp(row, b, 3));
    // count 0: the buffer is returned, nothing copied or touched.
    ClientSwapStage<PlainType::Int, 4> z(0, nullptr);
    EXPECT_EQ(z.get(rgb), nullptr);
    uint8_t keep[4] = {1, 2, 3, 4};
    z.swapInPlace(keep);
    EXPECT_EQ(keep[0], 1);
    NoByteSwap none(5);
    // With no swap to do, get hands back the caller's own pointer and no copy is made, unlike the
    // GL_BYTE swap above.
    EXPECT_EQ(none.get(rgb), static_cast<const void*>(rgb));
    none.swapInPlace(keep);
    EXPECT_EQ(keep[3], 4);
}

// The row copy (both of its forms, the AVX one where the processor has it)
// and the component byte reversal against byte-by-byte forms: every source
// and destination offset within thirty-two bytes, every length up to 200 and
// a long row; the bytes around the destination stay as they were.
// glDrawPixels' widening of 3-byte pixels: every length up to 100 and a
// long row, each source in a block of exactly its bytes (so a read past it
// is the sanitizers' to see), at every destination offset within sixteen
// bytes; the bytes around the destination stay as they were.
TEST(RowRoutines, ThreeBytePixelsWidenToFourWithAlpha255) {
    std::vector<size_t> counts;
    for (size_t n = 0; n <= 100; ++n) counts.push_back(n);
    counts.push_back(1024 + 7);
    for (size_t n : counts) {
        std::unique_ptr<uint8_t[]> src(new uint8_t[n * 3 + 1]);
        uint8_t* s = src.get() + 1;  // unaligned, and the block's last byte is the last pixel's
        // 13 is odd, so any 256 consecutive bytes of the pattern differ and a byte taken from a
        // nearby wrong place shows.
        for (size_t i = 0; i < n * 3; ++i) s[i] = static_cast<uint8_t>(i * 13 + 5);
        for (size_t d0 = 0; d0 < 16; ++d0) {
            // want starts as a copy of the filled buffer, so one comparison covers both the pixels
            // and the guard bytes: at least 16 before them and 17 after.
            std::vector<uint8_t> out(n * 4 + 48, 0xA5), want = out;
            for (size_t p = 0; p < n; ++p) {
                for (size_t b = 0; b < 3; ++b) want[16 + d0 + 4 * p + b] = s[3 * p + b];
                want[16 + d0 + 4 * p + 3] = 255;
            }
            WidenThreeBytePixels(&out[16 + d0], s, n);
            ASSERT_EQ(out, want) << n << " pixels at destination offset " << d0;
        }
    }
}

TEST(RowRoutines, CopyAndReversalAtEveryOffsetAndLength) {
    // The sizes must cover the longest row of 4109 bytes: the source is read up to 31 + 4109 =
    // 4140, and 4109 + 96 = 4205 bytes of the destination are filled and checked. A longer row
    // needs larger vectors.
    std::vector<uint8_t> src(4200), dst(4300);
    // i * 7 alone would repeat every 256 bytes; the i >> 8 term makes a block copied from 256
    // bytes away visible.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    lengths.push_back(4096 + 13);
    __builtin_cpu_init();
    using Copy = void (*)(void*, const void*, MUINT64);
    // The number beside each routine is the shortest length the test gives it. The two block forms
    // are called only from 64 bytes up, while CopyPixelBytes is tried from 0.
    std::vector<std::pair<Copy, size_t>> forms = {{&CopyPixelBytes, 0}, {&CopyPixelBytes16, 64}};
    // The 32-byte form is called directly, so without this check the test would stop on an illegal
    // instruction where AVX is absent.
    if (__builtin_cpu_supports("avx")) forms.push_back({&CopyPixelBytes32, 64});
    for (const auto& [copy, least] : forms)
        for (size_t so = 0; so < 32; ++so)
            for (size_t d0 = 0; d0 < 32; ++d0)
                for (size_t n : lengths) {
                    if (n < least) continue;
                    // Only the part that is examined is refilled before each copy; it leaves at
                    // least 32 guard bytes before the row and 33 after it.
                    std::fill(dst.begin(), dst.begin() + static_cast<long>(n + 96), 0xA5);
                    copy(&dst[32 + d0], &src[so], n);
                    for (size_t i = 0; i < n + 96; ++i) {
                        const bool in = i >= 32 + d0 && i < 32 + d0 + n;
                        ASSERT_EQ(dst[i], in ? src[so + i - 32 - d0] : 0xA5)
                            << "copy: source offset " << so << " destination offset " << d0 << " length " << n;
                    }
                }
    auto reversal = [&]<MUINT32 N>() {
        for (size_t so = 0; so < 16; ++so)
            for (size_t n = 0; n <= 80; ++n) {
                std::vector<uint8_t> out(n * N + 2, 0xA5), want = out;
                // Byte b of an element comes from its mirror place N - 1 - b, so in a 4-byte
                // element byte 0 is taken from byte 3. The data starts at offset 1, which leaves
                // one guard byte at each end.
                for (size_t e = 0; e < n; ++e)
                    for (MUINT32 b = 0; b < N; ++b) want[1 + e * N + b] = src[so + e * N + N - 1 - b];
                ReverseElementBytes<N>(&src[so], &out[1], n);
                ASSERT_EQ(out, want) << N << "-byte elements, offset " << so << " count " << n;
                // In place, as after a pack.
                std::vector<uint8_t> inPlace(out.size(), 0xA5);
                // Source and destination are the same here, so the routine must load a block in
                // full before it stores over it.
                std::copy(src.begin() + so, src.begin() + so + n * N, inPlace.begin() + 1);
                ReverseElementBytes<N>(&inPlace[1], &inPlace[1], n);
                ASSERT_EQ(inPlace, want) << N << "-byte elements in place, offset " << so << " count " << n;
            }
    };
    // N appears in no parameter and cannot be deduced, so the call operator has to be named with
    // its template argument.
    reversal.template operator()<2>();
    reversal.template operator()<4>();
}

// ---------------------------------------------------------------------------
// Every stage: counts of 0 or less write nothing; reverse mirrors the output.
struct StageCase {
    const char* name;
    // Builds the stage for a given count. The caller owns the result and must delete it.
    std::function<PixelConverter*(MINT32)> make;
    // Bytes taken and given for one element. 16 is the size of a FloatQuad, and the reverse test
    // relies on that value to pick its input.
    size_t in, out;
};
template <class S>
StageCase Case(const char* name, size_t in, size_t out) {
    // The lambda captures nothing; the stage type S is fixed by the template, so stages of
    // unrelated types fit in one list.
    return {name, [](MINT32 n) -> PixelConverter* { return MNew<S>(n); }, in, out};
}

// Lists the stage instantiations with their element sizes. A new stage template is covered by the
// reverse and empty-count test only once it is added here, and a wrong size would make that test
// compare the wrong bytes.
std::vector<StageCase> AllStages() {
    std::vector<StageCase> v;
    ForEach<kColorGroups>([&](auto G) {
        v.push_back(Case<DestToQuadStage<G>>("reader", kColorGroupLayouts[G].texelBytes, 16));
        v.push_back(Case<QuadToDestStage<G>>("writer", 16, kColorGroupLayouts[G].texelBytes));
        ForEach<kClientFormats>([&](auto F) {
            v.push_back(Case<DirectStage<PlainType::Byte, F, G>>("byte direct", kClientPixelBytes<PlainType::Byte, F>,
                                                                 kColorGroupLayouts[G].texelBytes));
        });
    });
    ForEach<kDepthGroups>([&](auto G) {
        v.push_back(Case<DepthTexelReader<G>>("depth reader", kDepthLayouts[G].wordBytes, 4));
        v.push_back(Case<DepthTexelWriter<G>>("depth writer", 4, kDepthLayouts[G].wordBytes));
    });
    ForEach<kStencilGroups>([&](auto G) {
        v.push_back(Case<StencilTexelReader<G>>("stencil reader", kStencilLayouts[G].wordBytes, 4));
        v.push_back(Case<StencilTexelWriter<G>>("stencil writer", 4, kStencilLayouts[G].wordBytes));
    });
    // The type arrives as an integral_constant, so that its value can be used as a template
    // argument inside a generic lambda.
    auto perType = [&](auto K) {
        constexpr PlainType T = decltype(K)::value;
        ForEach<kClientFormats>([&](auto F) {
            v.push_back(Case<ClientToQuadStage<T, F>>("unpack", kClientPixelBytes<T, F>, 16));
            v.push_back(Case<QuadToClientStage<T, F>>("pack", 16, kClientPixelBytes<T, F>));
        });
        v.push_back(Case<QuadToClientSumStage<T, kFormatLuminance>>("sum", 16, kComponentBytes<T>));
        // The summed luminance is followed by alpha, so this format gives two components and the
        // one above gives one.
        v.push_back(Case<QuadToClientSumStage<T, kFormatLuminanceAlpha>>("sum", 16, 2 * kComponentBytes<T>));
        v.push_back(Case<ClientDepthToFloatStage<T>>("depth", kComponentBytes<T>, 4));
        v.push_back(Case<FloatToClientDepthStage<T>>("depth", 4, kComponentBytes<T>));
        v.push_back(Case<ClientStencilUnpackStage<T>>("stencil", kComponentBytes<T>, 4));
        v.push_back(Case<ClientStencilPackStage<T>>("stencil", 4, kComponentBytes<T>));
        v.push_back(Case<ClientIndexStage<T>>("index", kComponentBytes<T>, 4));
    };
    perType(std::integral_constant<PlainType, PlainType::Byte>{});
    perType(std::integral_constant<PlainType, PlainType::Ubyte>{});
    perType(std::integral_constant<PlainType, PlainType::Short>{});
    perType(std::integral_constant<PlainType, PlainType::Ushort>{});
    perType(std::integral_constant<PlainType, PlainType::Int>{});
    perType(std::integral_constant<PlainType, PlainType::Uint>{});
    perType(std::integral_constant<PlainType, PlainType::Float>{});
    return v;
}

TEST_F(PixelTest, EveryStageHonoursReverseAndEmptyCounts) {
    constexpr MINT32 n = 5;
    // 64 bytes for each element is more than any stage listed here reads.
    std::vector<uint8_t> in(64 * n);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 37 + 11);
    // Inputs that are quads hold unit values so that every writer sees what a pipeline gives it.
    std::vector<FloatQuad> quads(n);
    for (MINT32 i = 0; i < n; ++i) quads[i] = Quad(0.1f * i, 1.0f - 0.2f * i, 0.5f, 0.25f * i);
    const std::vector<StageCase> stages = AllStages();
    for (const StageCase& c : stages) {
        // Some 16-byte inputs are not quads, such as four-component float texels. They read the
        // quads' bytes all the same, which is enough because the test compares a stage's output
        // only with its own.
        const void* pvIn = c.in == 16 ? static_cast<const void*>(quads.data()) : in.data();
        // Both directions are run on empty counts, since a reversed walk that starts from the last
        // element could step outside the buffer.
        for (MINT32 iEmpty : {0, -1}) {
            PixelConverter* s = c.make(iEmpty);
            ASSERT_NE(s, nullptr);
            std::vector<uint8_t> out(c.out * n, 0xCD);
            s->process(pvIn, out.data(), 0);
            s->process(pvIn, out.data(), 1);
            for (uint8_t b : out) ASSERT_EQ(b, 0xCD) << c.name;
            delete s;
        }
        PixelConverter* s = c.make(n);
        // Both buffers start at zero, because some depth and stencil writers keep the bits they do
        // not own and would otherwise carry different leftovers into the comparison.
        std::vector<uint8_t> fwd(c.out * n, 0), rev(c.out * n, 0);
        s->process(pvIn, fwd.data(), 0);
        s->process(pvIn, rev.data(), 1);
        // Element 0 of the forward run must equal element 4 of the reversed one, and so on.
        // Comparing bytes keeps NaN results from failing.
        for (MINT32 i = 0; i < n; ++i)
            ASSERT_EQ(0, std::memcmp(&fwd[i * c.out], &rev[(n - 1 - i) * c.out], c.out)) << c.name << " element " << i;
        delete s;
    }
    // Guards against a list that has shrunk or come out empty, with which the loop above would
    // pass without testing much.
    EXPECT_GT(stages.size(), 400u);
}

}  // namespace

namespace {

// Half-float writers, readers and the GL_BYTE direct stages into them.
TEST(HalfStages, WriterReaderAndDirectRows) {
    const FloatQuad q = Quad(0.5f, 0.25f, 1.0f, 0.0f);
    const std::vector<uint8_t> t103 = Convert<QuadToDest103>(&q, 8, 1);
    // The four components differ, so this also fixes the element order: 0.5, 0.25, 1.0 and 0.0 for
    // red, green, blue and alpha.
    EXPECT_EQ(As<uint16_t>(t103, 0), 0x3800);
    EXPECT_EQ(As<uint16_t>(t103, 1), 0x3400);
    EXPECT_EQ(As<uint16_t>(t103, 2), 0x3C00);
    EXPECT_EQ(As<uint16_t>(t103, 3), 0x0000);
    // The one- and two-channel halves as their base formats expand:
    // luminance-alpha (L, L, L, A), intensity (I, I, I, I), luminance
    // (L, L, L, 1), alpha (0, 0, 0, A); every element written.
    const struct {
        std::vector<uint8_t> texel;
        uint16_t want[4];
    } expansions[] = {
        {Convert<QuadToDest113>(&q, 8, 1, {}, std::vector<uint8_t>(8, 0xEE)), {0x3800, 0x3800, 0x3800, 0x0000}},
        {Convert<QuadToDest109>(&q, 8, 1, {}, std::vector<uint8_t>(8, 0xEE)), {0x3800, 0x3800, 0x3800, 0x3800}},
        {Convert<QuadToDest111>(&q, 8, 1, {}, std::vector<uint8_t>(8, 0xEE)), {0x3800, 0x3800, 0x3800, 0x3C00}},
        {Convert<QuadToDest107>(&q, 8, 1, {}, std::vector<uint8_t>(8, 0xEE)), {0x0000, 0x0000, 0x0000, 0x0000}},
    };
    // Luminance and intensity come from red (0x3800); green's 0x3400 must not appear. Group 109
    // repeats red in the last element although the quad's alpha is 0, and group 111 puts 1.0
    // there.
    for (const auto& e : expansions)
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(As<uint16_t>(e.texel, k), e.want[k]) << &e - expansions << " " << k;
    const FloatQuad big = Quad(70000.0f, NAN, 0, 0);
    const std::vector<uint8_t> tb = Convert<QuadToDest103>(&big, 8, 1);
    // 70000 is beyond the largest half, 65504, and is held at that value (0x7BFF) instead of
    // becoming infinity.
    EXPECT_EQ(As<uint16_t>(tb, 0), 0x7BFF);
    // A NaN must stay a NaN: exponent all ones and a fraction that is not 0. Which fraction bits
    // are set is left open.
    EXPECT_EQ(As<uint16_t>(tb, 1) & 0x7C00, 0x7C00);
    EXPECT_NE(As<uint16_t>(tb, 1) & 0x3FF, 0);
    const uint16_t la[4] = {0x3C00, 0x3C00, 0x3C00, 0x3800};
    FloatQuad r;
    Dest113ToQuad(1).process(la, &r, 0);
    EXPECT_EQ(r.c[kQuadR], 1.0f);
    EXPECT_EQ(r.c[kQuadB], 1.0f);
    EXPECT_EQ(r.c[kQuadA], 0.5f);
    // 0xBC00 is -1.0, so alpha may be negative. 0x0001 is the smallest subnormal half, 2^-24,
    // which must be read exactly and not flushed to zero.
    const uint16_t a[4] = {0, 0, 0, 0xBC00}, tiny[4] = {0x0001, 0x0001, 0x0001, 0x3C00};
    Dest107ToQuad(1).process(a, &r, 0);
    EXPECT_EQ(r.c[kQuadA], -1.0f);
    EXPECT_EQ(r.c[kQuadR], 0.0f);
    Dest111ToQuad(1).process(tiny, &r, 0);
    EXPECT_EQ(r.c[kQuadG], std::ldexp(1.0f, -24));
    EXPECT_EQ(r.c[kQuadA], 1.0f);

    // Byte codes to halves through the direct stage of GL_RED into group 111.
    const struct {
        // Each code becomes (2c + 1) / 255 with the surplus fraction bits cut off, not rounded.
        // Code 63 gives 127/255 = 1.99216 * 2^-2; the fraction 0.99216 * 1024 = 1015.97 is cut to
        // 1015 = 0x3F7, and with the exponent 0x3400 that makes 0x37F7.
        int code;
        uint16_t half;
    } codes[] = {{-128, 0xBC00}, {-127, 0xBBEF}, {-1, 0x9C04},  {0, 0x1C04},  {1, 0x2206},
                 {63, 0x37F7},   {64, 0x380C},   {126, 0x3BEF}, {127, 0x3C00}};
    for (const auto& c : codes) {
        const int8_t b = static_cast<int8_t>(c.code);
        const std::vector<uint8_t> t = Convert<ByteRedToDest111>(&b, 8, 1);
        EXPECT_EQ(As<uint16_t>(t, 0), c.half) << c.code;
        EXPECT_EQ(As<uint16_t>(t, 2), c.half) << c.code;
        EXPECT_EQ(As<uint16_t>(t, 3), 0x3C00) << c.code;
    }
    const int8_t lumA[2] = {127, -128};
    const std::vector<uint8_t> d103 = Convert<ByteLuminanceAlphaToDest103>(lumA, 8, 1);
    EXPECT_EQ(As<uint16_t>(d103, 0), 0x3C00);
    EXPECT_EQ(As<uint16_t>(d103, 2), 0x3C00);
    EXPECT_EQ(As<uint16_t>(d103, 3), 0xBC00);
    // Read as BGR the third byte is red, so -1 supplies the luminance (0x9C04), and 5 and 6 are
    // dropped. The format has no alpha, which is filled with 1.0.
    const int8_t bgr[3] = {5, 6, -1};
    const std::vector<uint8_t> d113 = Convert<ByteBgrToDest113>(bgr, 8, 1);
    EXPECT_EQ(As<uint16_t>(d113, 0), 0x9C04);
    EXPECT_EQ(As<uint16_t>(d113, 2), 0x9C04);
    EXPECT_EQ(As<uint16_t>(d113, 3), 0x3C00);
    // The same bytes taken as RGB go to an alpha group: the colours are written as zero and the
    // missing alpha becomes 1.0.
    const std::vector<uint8_t> d107 = Convert<ByteRgbToDest107>(bgr, 8, 1);
    EXPECT_EQ(As<uint16_t>(d107, 0), 0x0000);
    EXPECT_EQ(As<uint16_t>(d107, 3), 0x3C00);
    // GL_GREEN leaves red at 0, and red feeds the luminance. A missing component is an exact
    // 0x0000, while a byte code of 0 would give 0x1C04.
    const std::vector<uint8_t> d111 = Convert<ByteGreenToDest111>(bgr, 8, 1);
    EXPECT_EQ(As<uint16_t>(d111, 1), 0x0000);
    EXPECT_EQ(As<uint16_t>(d111, 3), 0x3C00);
}

}  // namespace
