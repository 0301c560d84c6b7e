// Generated pixel transfer sequences beside OSMesa: the window patterned by
// scissored, masked clears of its colour, depth and stencil buffers, read
// back with glReadPixels under random pixel-store and pixel-transfer
// settings in every format and type; glGetError is compared after every
// call and the bytes of every read, the whole client buffer, byte for byte.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "GeneratedDiffSupport.h"
#include "testbed/gldiff/PixelCallGenerator.h"

namespace ctxtest {
namespace {

#define GL(name) R7V_PROC(r, name)

using gldiff::PixelCall;
using gldiff::PixelOp;

constexpr int kPixelCallsPerSeed = 30;
constexpr int kDefaultPixelSeeds = 300;
// Room for the largest read: 11 rows (3 skipped) of 11 pixels of four
// floats, each row aligned to 8, and a margin.
constexpr std::size_t kReadBytes = 11 * (11 * 16 + 8) + 64;

std::string DescribePixels(const std::vector<PixelCall>& q, std::size_t n) {
    if (n >= q.size()) return "after the sequence";
    const PixelCall& c = q[n];
    std::ostringstream o;
    o << (c.op == PixelOp::Clear ? "clear" : "read pixels") << std::hex << " {";
    for (int k = 0; k < 16; ++k) o << (k ? "," : "") << c.i[k];
    o << "} f {";
    for (int k = 0; k < 10; ++k) o << (k ? "," : "") << c.f[k];
    o << '}';
    return o.str();
}

// The size in bytes of one element of a read of the given type.
std::size_t ElementBytes(GLenum eType) {
    switch (eType) {
    case 0x1400:
    case 0x1401:
    case 0x8032:
    case 0x8362: return 1;
    case 0x1402:
    case 0x1403:
    case 0x8033:
    case 0x8034:
    case 0x8363:
    case 0x8364:
    case 0x8365:
    case 0x8366: return 2;
    default: return 4;
    }
}

// Element k of a read, its bytes swapped back when the read swapped them.
std::uint32_t Element(const std::vector<std::uint8_t>& v, std::size_t k, std::size_t n, bool bSwapped) {
    std::uint32_t u = 0;
    for (std::size_t j = 0; j < n; ++j) u |= std::uint32_t(v[k + (bSwapped ? n - 1 - j : j)]) << (8 * j);
    return u;
}

// The widths of the fields of a packed type, from bit 0 up; none for the
// other types.
std::vector<int> PackedFields(GLenum eType) {
    switch (eType) {
    case 0x8032: return {2, 3, 3};
    case 0x8362: return {3, 3, 2};
    case 0x8363:
    case 0x8364: return {5, 6, 5};
    case 0x8033:
    case 0x8365: return {4, 4, 4, 4};
    case 0x8034: return {1, 5, 5, 5};
    case 0x8366: return {5, 5, 5, 1};
    case 0x8035:
    case 0x8367: return {8, 8, 8, 8};
    case 0x8036: return {2, 10, 10, 10};
    case 0x8368: return {10, 10, 10, 2};
    default: return {};
    }
}

// Two elements that differ, judged as the value they stand for (the
// client's fill 0xA5 was written by neither side, so the elements are
// equal there). Listed differences, each allowed by GL 2.0 section 2.1.1
// (one part in 10^5) and by table 4.7, which fixes no rounding:
// - GL_FLOAT within a unit in the last place, or 2^-22 after a scale,
//   bias or map or in a luminance sum (taken in another order by the peer): the
//   peer's conversion of a stored byte rounds once more than ours;
// - GL_INT and GL_UNSIGNED_INT within 2^-22 of the full range: ours
//   converts the single-precision colour, the peer the stored byte;
// - the signed types within one unit: ours takes table 4.7's
//   ((2^b - 1) c - 1) / 2, the peer c (2^(b-1) - 1);
// - the unsigned types and the fields of the packed types within one
//   unit after a scale, bias or map, where a product lands a rounding error
//   from half a unit;
// - 10-bit fields of the packed types within one unit: the peer widens a
//   byte by replicating its top bits, ours rounds 1023 c / 255;
// - depth within a unit of the 24-bit buffer (times the depth scale) and
//   one of the type: the peer truncates the clear depth into the buffer
//   and the depth read into the type, ours rounds both to the nearest.
// And three faults of the peer, taken into the comparison:
// - GL 2.0 section 4.3.2 clamps every colour component to [0, 1] before
//   the final conversion; after a scale or bias the peer leaves GL_FLOAT
//   unclamped and clamps the signed types to [-1, 1]: ours is compared
//   with the peer's value clamped to [0, 1];
// - after a scale, bias or map the peer's GL_INT of 1.0 overflows to
//   -2^31 (as -1.0 gives it) and its GL_UNSIGNED_INT of 1.0 to 0: those
//   values stand for either end;
// - the peer keeps a stencil index in 8 bits through the index shift and
//   offset (GL 2.0 masks it only in the final conversion, by the type):
//   after a shift or an offset only the low 8 bits are compared.
bool SameElement(const PixelCall& c, std::uint32_t a, std::uint32_t b) {
    const GLenum eFormat = GLenum(c.i[4]), eType = GLenum(c.i[5]);
    const bool bDepth = eFormat == 0x1902;
    const bool bLuminance = eFormat == 0x1909 || eFormat == 0x190A;
    const bool bScaled = (c.i[12] & (gldiff::kTransferScale | gldiff::kTransferColorMap)) != 0;
    if (eFormat == 0x1901) {
        if (!(c.i[12] & gldiff::kTransferIndex) || (c.i[13] == 0 && c.i[14] == 0)) return false;
        if (eType != 0x1406) return ((a ^ b) & 0xFF) == 0;
        float x, y;
        std::memcpy(&x, &a, 4), std::memcpy(&y, &b, 4);
        return ((std::int64_t(x) ^ std::int64_t(y)) & 0xFF) == 0;
    }
    const double dDepthScale = (c.i[12] & gldiff::kTransferDepth) ? std::max(1.0, std::fabs(double(c.f[8]))) : 1.0;
    const double dBuffer = bDepth ? dDepthScale / 16777215.0 : 0.0;
    const double dUnit = bScaled && !bDepth ? 1.0 : 0.0;  // one unit of an unsigned type after a scale
    auto near = [](double x, double y, double tolerance) { return std::fabs(x - y) <= tolerance * (1 + 1e-9); };
    // The peer's value of a signed type or GL_FLOAT clamped to [0, 1] (to
    // [0, max] in the type's units).
    auto clamped = [bDepth](double y, double max) { return bDepth ? y : std::clamp(y, 0.0, max); };
    if (const std::vector<int> fields = PackedFields(eType); !fields.empty()) {
        for (int f = 0, shift = 0; f < int(fields.size()); shift += fields[f], ++f) {
            const std::uint32_t m = (1u << fields[f]) - 1;
            const int x = int((a >> shift) & m), y = int((b >> shift) & m);
            if (std::abs(x - y) > (fields[f] == 10 || bScaled ? 1 : 0)) return false;
        }
        return true;
    }
    switch (eType) {
    case 0x1406: {
        float x, y;
        std::memcpy(&x, &a, 4), std::memcpy(&y, &b, 4);
        const double z = clamped(y, 1.0);
        const double ulp = std::fabs(double(std::nextafter(float(z), 2.0f)) - z) * 1.0001;
        return near(x, z, std::max(dBuffer + ulp, bScaled || bLuminance ? 1.0 / (1 << 22) : 0.0));
    }
    case 0x1404: {
        const double x = std::int32_t(a) / 2147483647.5, t = dBuffer + 1.0 / (1 << 22);
        if (b == 0x80000000u && bScaled && !bDepth) return near(x, 0.0, t) || near(x, 1.0, t);
        return near(x, clamped(std::int32_t(b), 2147483647.0) / 2147483647.5, t);
    }
    case 0x1405: {
        const double x = a / 4294967295.0, t = dBuffer + 1.0 / (1 << 22);
        if (b == 0 && bScaled && !bDepth) return near(x, 0.0, t) || near(x, 1.0, t);
        return near(x, b / 4294967295.0, t);
    }
    case 0x1400: return near(std::int8_t(a) / 127.5, clamped(std::int8_t(b), 127.0) / 127.5, dBuffer + 1.0 / 127.5);
    case 0x1401: return (bDepth || bScaled) && near(a / 255.0, b / 255.0, dBuffer + (bDepth ? 1.0 : dUnit) / 255.0);
    case 0x1402:
        return near(std::int16_t(a) / 32767.5, clamped(std::int16_t(b), 32767.0) / 32767.5, dBuffer + 1.0 / 32767.5);
    case 0x1403:
        return (bDepth || bScaled) && near(a / 65535.0, b / 65535.0, dBuffer + (bDepth ? 1.0 : dUnit) / 65535.0);
    default: return false;
    }
}

bool SamePixels(const std::vector<PixelCall>& q, std::size_t n, const std::vector<std::uint8_t>& a,
                const std::vector<std::uint8_t>& b) {
    if (n >= q.size() || a.size() != b.size()) return false;
    const PixelCall& c = q[n];
    const GLenum eType = GLenum(c.i[5]);
    const std::size_t e = ElementBytes(eType);
    for (std::size_t k = 0; k + e <= a.size(); k += e) {
        const std::uint32_t x = Element(a, k, e, c.i[10] != 0), y = Element(b, k, e, c.i[10] != 0);
        if (x != y && !SameElement(c, x, y)) return false;
    }
    return true;
}

// Pixel-store and pixel-transfer names.
constexpr GLenum kPackNames[6] = {0x0D05, 0x0D02, 0x0D04,
                                  0x0D03, 0x0D00, 0x0D01};  // alignment, row length, skips, swap, lsb
constexpr GLenum kScaleBias[8] = {0x0D14, 0x0D18, 0x0D1A, 0x0D1C, 0x0D15, 0x0D19, 0x0D1B, 0x0D1D};
constexpr GLenum kMaps[5] = {0x0C76, 0x0C77, 0x0C78, 0x0C79, 0x0C71};

void DefaultTransfer(Resolver r) {
    for (int k = 0; k < 8; ++k) GL(glPixelTransferf)(kScaleBias[k], k < 4 ? 1.0f : 0.0f);
    GL(glPixelTransferf)(0x0D1E, 1.0f);
    GL(glPixelTransferf)(0x0D1F, 0.0f);
    GL(glPixelTransferi)(0x0D12, 0);
    GL(glPixelTransferi)(0x0D13, 0);
    GL(glPixelTransferi)(0x0D10, 0);
    GL(glPixelTransferi)(0x0D11, 0);
    const GLint aiPack[6] = {4, 0, 0, 0, 0, 0};
    for (int k = 0; k < 6; ++k) GL(glPixelStorei)(kPackNames[k], aiPack[k]);
}

void ReplayPixels(Resolver r, const std::vector<PixelCall>& q, DiffOutcome& out) {
    DefaultTransfer(r);
    out.Error(GL(glGetError)());
    for (const PixelCall& c : q) {
        const auto* i = c.i;
        if (c.op == PixelOp::Clear) {
            ClearWindow(r, i, c.f);
            out.Error(GL(glGetError)());
            ++out.call;
            continue;
        }
        const GLint aiPack[6] = {i[6], i[7], i[8], i[9], i[10], i[11]};
        for (int k = 0; k < 6; ++k) GL(glPixelStorei)(kPackNames[k], aiPack[k]);
        if (i[12] & gldiff::kTransferScale)
            for (int k = 0; k < 8; ++k) GL(glPixelTransferf)(kScaleBias[k], c.f[k]);
        if (i[12] & gldiff::kTransferDepth) {
            GL(glPixelTransferf)(0x0D1E, c.f[8]);
            GL(glPixelTransferf)(0x0D1F, c.f[9]);
        }
        if (i[12] & gldiff::kTransferIndex) {
            GL(glPixelTransferi)(0x0D12, i[13]);
            GL(glPixelTransferi)(0x0D13, i[14]);
        }
        const float* pf = c.maps.data();
        for (int m = 0; m < 5; ++m) {
            GL(glPixelMapfv)(kMaps[m], c.mapSize[m], pf);
            pf += c.mapSize[m];
        }
        GL(glPixelTransferi)(0x0D10, (i[12] & gldiff::kTransferColorMap) ? 1 : 0);
        GL(glPixelTransferi)(0x0D11, (i[12] & gldiff::kTransferStencilMap) ? 1 : 0);
        out.Error(GL(glGetError)());
        std::vector<std::uint8_t> v(kReadBytes, 0xA5);
        GL(glReadPixels)(i[0], i[1], i[2], i[3], GLenum(i[4]), GLenum(i[5]), v.data());
        out.Error(GL(glGetError)());
        out.Blob(std::move(v));
        DefaultTransfer(r);
        ++out.call;
    }
}

TEST(GeneratedDiff, PixelReadsUnderEveryStoreAndTransferSettingAgreeWithMesa) {
    std::vector<std::vector<PixelCall>> sequences;
    const int iSeeds = DiffSeeds(kDefaultPixelSeeds);
    for (int s = 0; s < iSeeds; ++s)
        sequences.push_back(gldiff::PixelGenerator(DiffSeed(s)).Sequence(kPixelCallsPerSeed));
    std::vector<DiffOutcome> ours, theirs;
    ReplayOnBothSides<std::vector<PixelCall>>(sequences, ReplayPixels, ours, theirs);
    ASSERT_EQ(ours.size(), sequences.size());
    ASSERT_EQ(theirs.size(), sequences.size());
    EXPECT_EQ(CompareOutcomes<std::vector<PixelCall>>(sequences, ours, theirs, DescribePixels, SamePixels), 0);
}

}  // namespace
}  // namespace ctxtest
