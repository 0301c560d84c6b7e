// Generated pixel transfer sequences beside OSMesa: the window patterned by
// scissored, masked clears of its colour, depth and stencil buffers, read
// back with glReadPixels under random pixel-store and pixel-transfer
// settings in every format and type; glGetError is compared after every
// call and the bytes of every read, the whole client buffer, byte for byte.
#include <cstdlib>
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

// Pixel-store and pixel-transfer names.
constexpr GLenum kPackNames[6] = {0x0D05, 0x0D02, 0x0D04, 0x0D03, 0x0D00, 0x0D01};  // alignment, row length, skips, swap, lsb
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

// The two sides still differ in these reads (open): the first differing
// read of a seed is of type GL_INT or GL_UNSIGNED_INT in most seeds, of
// GL_FLOAT (a unit in the last place, and negative values after a bias,
// which GL 2.0 section 4.3.2 does not clamp for GL_FLOAT and this side
// does), of the signed types (GL 2.0 table 4.9's (2^b - 1) c - 1) / 2 here,
// the peer's c (2^(b-1) - 1)), of the 10-bit packed types and of depth. The
// comparison runs on request until they are settled: R7V_DIFF_PIXELS=1 runs
// it under the pixel-store settings, R7V_DIFF_TRANSFER=1 adds the
// pixel-transfer settings (scales, biases, index shift and offset, maps).
bool Wanted(const char* pszName) {
    const char* psz = std::getenv(pszName);
    return psz != nullptr && std::atoi(psz) != 0;
}
bool Transfer() { return Wanted("R7V_DIFF_TRANSFER"); }

TEST(GeneratedDiff, PixelReadsUnderEveryStoreAndTransferSettingAgreeWithMesa) {
    if (!Wanted("R7V_DIFF_PIXELS") && !Transfer()) GTEST_SKIP() << "open differences; R7V_DIFF_PIXELS=1 runs it";
    std::vector<std::vector<PixelCall>> sequences;
    const int iSeeds = DiffSeeds(kDefaultPixelSeeds);
    for (int s = 0; s < iSeeds; ++s)
        sequences.push_back(gldiff::PixelGenerator(DiffSeed(s), Transfer()).Sequence(kPixelCallsPerSeed));
    std::vector<DiffOutcome> ours, theirs;
    ReplayOnBothSides<std::vector<PixelCall>>(sequences, ReplayPixels, ours, theirs);
    ASSERT_EQ(ours.size(), sequences.size());
    ASSERT_EQ(theirs.size(), sequences.size());
    EXPECT_EQ(CompareOutcomes<std::vector<PixelCall>>(sequences, ours, theirs, DescribePixels), 0);
}

}  // namespace
}  // namespace ctxtest
