// Factory pipelines of every plain type, colour format and destination group
// against the GL 2.0 oracle, swap-bytes clear and set, under the identity,
// under scale and bias, and under the RGBA-to-RGBA maps: uploads (mode 1)
// store the oracle's texels, texture readbacks (mode 2: no transfer, L = R)
// and ReadPixels (mode 3: transfer, L = R + G + B clamped) give the oracle's
// client components.
//
// Named rows, counted and shown:
// - a 32-bit type's quotient c / (2^32 - 1) is a float: a fixed field may move
//   by one where the exact value lies within float rounding of a half;
// - float texels within one ulp of the oracle's (quotients in float), and
//   under scale and bias within the float rounding of the product and the sum
//   (c * scale + bias is formed in single precision);
// - 32-bit integer components read back are the single-precision product of
//   the component and 2^b - 1: within a float ulp of it;
// - the map index is the scaled component truncated where the GL rounds it to
//   nearest: a component whose two indices differ takes the lower entry.
#include <cstdio>
#include <vector>

#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Gl2Transfer.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

namespace {

// The sanitizer build, there for memory faults, runs shorter rows.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kW = 12;
#else
constexpr int kW = 48;
#endif
constexpr GLenum kTypeEnums[] = {0x1400, 0x1401, 0x1402, 0x1403, 0x1404, 0x1405, 0x1406};

// Outcome counts of the named rows.
struct Named {
    long nearHalf = 0;
    long floatUlp = 0;
    long truncatedIndex = 0;
    long floatProduct = 0;
};

// Whether the exact value v lies within float rounding (and slack) of a half.
bool NearHalf(long double v, long double slack = 0) {
    const long double d = std::fabs(v - std::floor(v) - 0.5L);
    return d <= std::fabs(v) * 0x1p-22L + slack + 0x1p-40L;
}

bool WithinUlp(float a, float b, long double slack = 0) {
    const long double ulp = std::nextafter(std::fabs(b), INFINITY) - std::fabs(b);
    return std::fabs(static_cast<long double>(a) - b) <= ulp + slack;
}

class OracleGroupsTest : public PixelTest {
protected:
    // Installs one of the three transfers in the driver's state and the oracle's.
    void Install(int which) {
        ResetTransfer();
        oracle = gl2::Transfer{};
        if (which == 1) {
            const float s[4] = {0.5f, 1.5f, 1.0f, 0.75f}, b[4] = {0.25f, -0.125f, 0.0f, 0.125f};
            for (int k = 0; k < 4; ++k) {
                mode->scale[k] = oracle.scale[k] = s[k];
                mode->bias[k] = oracle.bias[k] = b[k];
            }
        } else if (which == 2) {
            const int sizes[4] = {8, 16, 4, 2};
            mode->mapColor = 1;
            oracle.mapColor = true;
            for (int k = 0; k < 4; ++k) {
                std::vector<float>& m = oracle.maps[k];
                for (int i = 0; i < sizes[k]; ++i)
                    m.push_back(1.0f - static_cast<float>(i * i) / (sizes[k] * sizes[k]));
                mode->SetMap(0x0C76 + k, sizes[k], m.data());
            }
        }
        mode->IsDefaultTransfer();
    }

    PixelPipeline* Create(GLenum eFormat, GLenum eType, MUINT32 uiCode, MINT32 iMode) {
        request.init(&store, mode, nullptr);
        return CreatePixelPipeline(&request, kW, eFormat, eType, uiCode, iMode);
    }

    // Our texel against the oracle's (exact: the oracle's value before rounding).
    bool TexelMatches(const gl2::Texel& t, const uint8_t* ours, const uint8_t* want, const gl2::Rgba& exact,
                      const gl2::Rgba& slack) {
        for (int k = 0; k < t.count; ++k) {
            const gl2::Field& f = t.fields[k];
            if (t.kind == 'f') {
                float a, b;
                std::memcpy(&a, ours + 4 * f.shift, 4);
                std::memcpy(&b, want + 4 * f.shift, 4);
                if (a == b) continue;
                if (!WithinUlp(a, b, gl2::Component(slack, f.comp))) return false;
                ++named.floatUlp;
            } else if (t.kind == 'h') {
                uint16_t a, b;
                std::memcpy(&a, ours + 2 * f.shift, 2);
                std::memcpy(&b, want + 2 * f.shift, 2);
                if (a == b) continue;
                // Between the halves of the value's float neighbours, widened by the slack.
                const long double v = gl2::Component(exact, f.comp), e = gl2::Component(slack, f.comp);
                const float lo = std::nextafter(static_cast<float>(v - e), -INFINITY);
                const float hi = std::nextafter(static_cast<float>(v + e), INFINITY);
                const long double av = gl2::HalfValue(a);
                if (av < gl2::HalfValue(gl2::HalfTowardZero(lo)) || av > gl2::HalfValue(gl2::HalfTowardZero(hi)))
                    return false;
                ++named.floatUlp;
            } else {
                const long double a = gl2::ReadField(t, ours, k), b = gl2::ReadField(t, want, k);
                if (a == b) continue;
                const long double scale = std::ldexp(1.0L, f.bits) - 1.0L;
                if (std::fabs(a - b) * scale > 1.5L || !NearHalf(gl2::FieldValue(gl2::Component(exact, f.comp), f.bits),
                                                                 gl2::Component(slack, f.comp) * scale))
                    return false;
                ++named.nearHalf;
            }
        }
        return true;
    }

    // The float rounding of c * scale + bias in single precision, per component.
    gl2::Rgba Slack(const gl2::Rgba& c) const {
        const float v[4] = {c.r, c.g, c.b, c.a};
        float e[4];
        for (int k = 0; k < 4; ++k)
            e[k] = oracle.mapColor ? 0.0f
                                   : static_cast<float>((std::fabs(static_cast<long double>(v[k]) * oracle.scale[k]) +
                                                         std::fabs(oracle.bias[k])) *
                                                        0x1p-23L);
        return gl2::Rgba{e[0], e[1], e[2], e[3]};
    }

    PixelStoreHalf store;
    PixelRequest request;
    gl2::Transfer oracle;
    Named named;
};

void Unswap(std::vector<uint8_t>& row, int size) {
    for (size_t i = 0; i + size <= row.size(); i += size) std::reverse(&row[i], &row[i] + size);
}

TEST_F(OracleGroupsTest, EveryTypeFormatAndGroupUploadsAndReadsBackAsTheOracle) {
    long pipelines = 0;
    for (int transfer = 0; transfer < 3; ++transfer) {
        Install(transfer);
        for (int ti = 0; ti < 7; ++ti) {
            const gl2::Type t = gl2::kTypes[ti];
            const int size = gl2::Size(t);
            for (const gl2::Format& f : gl2::kFormats) {
                const int comps = gl2::Components(f);
                for (const gl2::Texel& tx : gl2::kTexels) {
                    for (MUINT8 swap : {0, 1}) {
                        store.swapBytes = swap;
                        const std::string what = std::string("type ") + std::to_string(ti) + " " + f.name + " code " +
                                                 std::to_string(tx.code) + " swap " + std::to_string(swap) +
                                                 " transfer " + std::to_string(transfer);
                        std::vector<uint8_t> client = gl2::ClientRow(t, kW * comps, 31 * ti + tx.code + f.gl, swap);
                        std::vector<uint8_t> host = client;
                        if (swap) Unswap(host, size);
                        // Upload.
                        PixelPipeline* up = Create(f.gl, kTypeEnums[ti], tx.code, 1);
                        ASSERT_NE(up, nullptr) << what;
                        std::vector<uint8_t> texels(static_cast<size_t>(kW) * tx.bytes, 0), want(texels.size());
                        up->run(client.data(), texels.data());
                        delete up;
                        for (int i = 0; i < kW; ++i) {
                            const gl2::Rgba c = gl2::UnpackPixel(t, f, &host[static_cast<size_t>(i) * comps * size]);
                            const gl2::Rgba x = gl2::ApplyTransfer(oracle, c);
                            const gl2::Rgba e = Slack(c);
                            gl2::StoreTexel(tx, x, &want[static_cast<size_t>(i) * tx.bytes]);
                            if (TexelMatches(tx, &texels[i * tx.bytes], &want[i * tx.bytes], x, e)) continue;
                            // The truncated map index, where it differs from the nearest.
                            if (oracle.mapColor) {
                                std::vector<uint8_t> alt(tx.bytes);
                                const gl2::Rgba y = gl2::ApplyTransfer(oracle, c, true);
                                gl2::StoreTexel(tx, y, alt.data());
                                if (TexelMatches(tx, &texels[i * tx.bytes], alt.data(), y, e)) {
                                    ++named.truncatedIndex;
                                    continue;
                                }
                            }
                            std::string bytes;
                            for (int b = 0; b < tx.bytes; ++b) {
                                char h[8];
                                std::snprintf(h, sizeof h, " %02x/%02x", texels[i * tx.bytes + b],
                                              want[i * tx.bytes + b]);
                                bytes += h;
                            }
                            ADD_FAILURE() << what << ": upload pixel " << i << ", ours/oracle" << bytes;
                            break;
                        }
                        // Readbacks of the oracle's texels: mode 2 and mode 3.
                        for (MINT32 iMode : {2, 3}) {
                            PixelPipeline* rd = Create(f.gl, kTypeEnums[ti], tx.code, iMode);
                            ASSERT_NE(rd, nullptr) << what << " mode " << iMode;
                            std::vector<uint8_t> out(client.size(), 0xEE), alt(client.size()), expect(client.size());
                            rd->run(out.data(), want.data());
                            delete rd;
                            if (swap) Unswap(out, size);
                            // Per client component: the exact value before the final
                            // rounding and the slack of the transfer's float steps.
                            std::vector<long double> pre(static_cast<size_t>(kW) * comps), slack(pre.size());
                            const long double s = std::ldexp(1.0L, gl2::Bits(t)) - 1.0L;
                            for (int i = 0; i < kW; ++i) {
                                const gl2::Rgba c = gl2::ReadTexel(tx, &want[static_cast<size_t>(i) * tx.bytes]);
                                for (bool bTrunc : {false, true}) {
                                    gl2::Rgba x = iMode == 3 ? gl2::ApplyTransfer(oracle, c, bTrunc) : c;
                                    x = {static_cast<float>(gl2::Clamp01(x.r)), static_cast<float>(gl2::Clamp01(x.g)),
                                         static_cast<float>(gl2::Clamp01(x.b)), static_cast<float>(gl2::Clamp01(x.a))};
                                    gl2::PackPixel(t, f, x,
                                                   &(bTrunc ? alt : expect)[static_cast<size_t>(i) * comps * size],
                                                   iMode == 3);
                                    if (bTrunc) continue;
                                    const gl2::Rgba e = iMode == 3 ? Slack(c) : gl2::Rgba{0, 0, 0, 0};
                                    for (int k = 0; k < comps; ++k) {
                                        const char l = f.comps[k];
                                        const long double v = l != 'L'     ? gl2::Component(x, l)
                                                              : iMode == 3 ? gl2::Clamp01((x.r + x.g) + x.b)
                                                                           : x.r;
                                        const long double d =
                                            l != 'L' ? gl2::Component(e, l) : static_cast<long double>(e.r) + e.g + e.b;
                                        const size_t j = static_cast<size_t>(i) * comps + k;
                                        pre[j] = gl2::Signed(t) ? (s * v - 1.0L) / 2.0L : s * v;
                                        slack[j] = t == gl2::Type::Float ? d : gl2::Signed(t) ? d * s / 2.0L : d * s;
                                    }
                                }
                            }
                            for (int i = 0; i < kW * comps; ++i) {
                                const long double a = gl2::Load(t, &out[i * size]), b = gl2::Load(t, &expect[i * size]);
                                if (a == b) continue;
                                if (t == gl2::Type::Float
                                        ? WithinUlp(static_cast<float>(a), static_cast<float>(b), slack[i])
                                        : std::fabs(a - b) <= 1 && NearHalf(pre[i], slack[i])) {
                                    ++(t == gl2::Type::Float ? named.floatUlp : named.nearHalf);
                                    continue;
                                }
                                if (gl2::Bits(t) == 32 &&
                                    std::fabs(a - b) <= 1.0L + std::fabs(pre[i]) * 0x1p-23L + slack[i]) {
                                    ++named.floatProduct;
                                    continue;
                                }
                                if (oracle.mapColor && a == gl2::Load(t, &alt[i * size])) {
                                    ++named.truncatedIndex;
                                    continue;
                                }
                                ADD_FAILURE() << what << ": mode " << iMode << " component " << i << " ours "
                                              << static_cast<double>(a) << ", oracle " << static_cast<double>(b);
                                break;
                            }
                        }
                        ++pipelines;
                        if (HasFailure()) return;
                    }
                }
            }
        }
    }
    EXPECT_EQ(pipelines, 3 * 7 * 10 * 22 * 2);
    std::printf(
        "named rows: %ld fields within float rounding of a half, %ld floats within an ulp, %ld truncated map "
        "indices, %ld 32-bit products\n",
        named.nearHalf, named.floatUlp, named.truncatedIndex, named.floatProduct);
}

// Depth (every depth group, under the identity and scale and bias), colour
// indices (shift, offset and the I_TO maps into every colour group the index
// builder serves) and stencil read back (shift, offset and the S_TO_S map)
// against the GL rules: depth unpacks as colour does, is scaled, biased and
// clamped, and fills its field rounded to nearest; an index is the integer
// part (taken from the value as a float, so a 32-bit integer index keeps its
// high 24 bits only: a named difference from the integer the GL keeps),
// shifted (logically), offset, masked by each map's size less one; a
// stencil index read into an integer type is masked to the type's positive
// range.
TEST_F(OracleGroupsTest, DepthIndexAndStencilAsTheOracle) {
    struct DepthGroup {
        MUINT32 code;
        int bytes, shift, width;
    };
    constexpr DepthGroup kDepth[] = {{80, 2, 0, 16}, {73, 4, 0, 32}, {74, 2, 1, 15},
                                     {75, 4, 8, 24}, {77, 4, 8, 24}, {79, 4, 0, 24}};
    const gl2::Format kOne{0x1902, "R", "DEPTH"};
    for (int ti = 0; ti < 7; ++ti) {
        const gl2::Type t = gl2::kTypes[ti];
        const int size = gl2::Size(t);
        for (int transfer = 0; transfer < 2; ++transfer) {
            ResetTransfer();
            mode->scale[4] = transfer ? 0.75f : 1.0f;
            mode->bias[4] = transfer ? 0.125f : 0.0f;
            mode->IsDefaultTransfer();
            for (const DepthGroup& g : kDepth) {
                for (MUINT8 swap : {0, 1}) {
                    store.swapBytes = swap;
                    const std::string what = std::string("depth type ") + std::to_string(ti) + " code " +
                                             std::to_string(g.code) + " swap " + std::to_string(swap);
                    std::vector<uint8_t> client = gl2::ClientRow(t, kW, 7 * ti + g.code, swap), host = client;
                    if (swap) Unswap(host, size);
                    PixelPipeline* up = Create(0x1902, kTypeEnums[ti], g.code, 1);
                    PixelPipeline* rd = Create(0x1902, kTypeEnums[ti], g.code, 2);
                    ASSERT_TRUE(up != nullptr && rd != nullptr) << what;
                    std::vector<uint8_t> texels(static_cast<size_t>(kW) * g.bytes, 0), out(client.size(), 0xEE);
                    up->run(client.data(), texels.data());
                    rd->run(out.data(), texels.data());
                    delete up;
                    delete rd;
                    if (swap) Unswap(out, size);
                    const long double full = std::ldexp(1.0L, g.width) - 1.0L;
                    for (int i = 0; i < kW; ++i) {
                        const long double z = gl2::Clamp01(
                            static_cast<long double>(gl2::Unpack(t, &host[static_cast<size_t>(i) * size])) *
                                mode->scale[4] +
                            mode->bias[4]);
                        uint64_t w = 0;
                        std::memcpy(&w, &texels[static_cast<size_t>(i) * g.bytes], g.bytes);
                        const long double field =
                            static_cast<long double>((w >> g.shift) & ((uint64_t{1} << g.width) - 1));
                        // Single-precision steps: within float rounding of the exact field.
                        const long double exact = z * full, slack = exact * 0x1p-22L + 0.5L + 0x1p-30L;
                        ASSERT_LE(std::fabs(field - exact), slack) << what << " pixel " << i;
                        // Read back: the field's depth, scaled, biased and clamped again.
                        const long double back = gl2::Clamp01(field / full * mode->scale[4] + mode->bias[4]);
                        uint8_t want[4];
                        gl2::PackPixel(t, kOne, gl2::Rgba{static_cast<float>(back), 0, 0, 1}, want);
                        const long double a = gl2::Load(t, &out[static_cast<size_t>(i) * size]), b = gl2::Load(t, want);
                        const long double pack = (std::ldexp(1.0L, gl2::Bits(t)) - 1.0L) * back;
                        const long double tolerance =
                            t == gl2::Type::Float ? std::fabs(b) * 0x1p-22L
                            : gl2::Bits(t) == 32  ? 1.0L + pack * 0x1p-22L
                            : NearHalf(gl2::Signed(t) ? (pack - 1) / 2 : pack, pack * 0x1p-22L) ? 1
                                                                                                : 0;
                        ASSERT_LE(std::fabs(a - b), tolerance) << what << " read back pixel " << i;
                    }
                }
            }
        }
        // Colour indices into every group the index builder serves.
        ResetTransfer();
        mode->indexShift = 1;
        mode->indexOffset = 3;
        const int sizes[4] = {4, 8, 16, 2};
        std::vector<float> maps[4];
        for (int k = 0; k < 4; ++k) {
            for (int i = 0; i < sizes[k]; ++i) maps[k].push_back(static_cast<float>(i + 1) / (sizes[k] + 1));
            mode->SetMap(0x0C72 + k, sizes[k], maps[k].data());
        }
        mode->IsDefaultTransfer();
        int served = 0;
        for (const gl2::Texel& tx : gl2::kTexels) {
            store.swapBytes = 0;
            PixelPipeline* p = Create(0x1900, kTypeEnums[ti], tx.code, 1);
            if (p == nullptr) continue;
            ++served;
            std::vector<uint8_t> client = gl2::ClientRow(t, kW, 3 * ti + tx.code, false);
            std::vector<uint8_t> texels(static_cast<size_t>(kW) * tx.bytes), want(texels.size());
            p->run(client.data(), texels.data());
            delete p;
            for (int i = 0; i < kW; ++i) {
                const long double c = gl2::Load(t, &client[static_cast<size_t>(i) * size]);
                // Indices pass through a float: a 32-bit integer keeps its 24 high bits.
                const long double cf = static_cast<float>(c);
                const uint32_t index = (static_cast<uint32_t>(static_cast<int64_t>(std::trunc(cf))) << 1) + 3;
                const gl2::Rgba q{maps[0][index & 3], maps[1][index & 7], maps[2][index & 15], maps[3][index & 1]};
                gl2::StoreTexel(tx, q, &want[static_cast<size_t>(i) * tx.bytes]);
                ASSERT_TRUE(TexelMatches(tx, &texels[i * tx.bytes], &want[i * tx.bytes], q, gl2::Rgba{0, 0, 0, 0}))
                    << "index type " << ti << " code " << tx.code << " pixel " << i;
            }
        }
        EXPECT_GE(served, 1) << "index type " << ti;
        // Stencil bytes read back through shift, offset and S_TO_S.
        for (bool bMap : {false, true}) {
            ResetTransfer();
            mode->indexShift = bMap ? 0 : 1;
            mode->indexOffset = bMap ? 0 : 3;
            const GLuint sMap[8] = {200, 1, 129, 255, 0, 77, 128, 254};
            mode->mapStencil = bMap;
            mode->SetMap(0x0C71, 8, sMap);
            mode->IsDefaultTransfer();
            for (MUINT8 swap : {0, 1}) {
                store.swapBytes = swap;
                std::vector<uint8_t> texels(kW), out(static_cast<size_t>(kW) * size, 0xEE);
                for (int i = 0; i < kW; ++i) texels[i] = static_cast<uint8_t>(i * 37 + 250);
                PixelPipeline* rd = Create(0x1901, kTypeEnums[ti], 50, 3);
                ASSERT_NE(rd, nullptr);
                rd->run(out.data(), texels.data());
                delete rd;
                if (swap) Unswap(out, size);
                for (int i = 0; i < kW; ++i) {
                    uint32_t v = (static_cast<uint32_t>(texels[i]) << mode->indexShift) + 3 * !bMap;
                    if (bMap) v = sMap[v & 7];
                    const long double mask =
                        gl2::Signed(t) ? std::ldexp(1.0L, gl2::Bits(t) - 1) - 1 : std::ldexp(1.0L, gl2::Bits(t)) - 1;
                    const long double want =
                        t == gl2::Type::Float ? v : static_cast<long double>(v & static_cast<uint32_t>(mask));
                    ASSERT_EQ(gl2::Load(t, &out[static_cast<size_t>(i) * size]), want)
                        << "stencil type " << ti << " map " << bMap << " swap " << int(swap) << " pixel " << i;
                }
            }
        }
    }
}

}  // namespace
