// The zoomed stencil writer against a texel-by-texel model of the drawing
// rule: every source pixel covers the output columns trunc(i x |zx| + 0.499)
// to trunc((i + 1) x |zx| + 0.499) - 1 from the raster position, every
// source row the output rows likewise; a negative zoom mirrors its axis
// about the raster position (GL 2.0 section 3.6.4: the columns -e(i + 1) to
// -e(i) - 1, e(i) being the edges above); a texel is written when it lies in
// the destination and (unless no-clip is set) in the scissor box or else the
// clamped viewport, with the stencil transfer and the write mask applied and
// the group's other bits kept. Random rasters, zooms, boxes, masks, transfers,
// pitches and stencil groups; the surfaces must agree byte for byte.
#include <cmath>
#include <random>
#include <vector>

#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/Pixel/StencilBitmapPipelines.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

namespace {

constexpr GLenum kStencil = 0x1901, kUint = 0x1405;

// A stencil group as its texels hold it: bytes, field, and what stays.
struct StencilTexel {
    MUINT32 code;
    int bytes;
    int shift;
    int width;
    uint32_t keep;
};
constexpr StencilTexel kTexels[] = {
    {50, 1, 0, 8, 0},
    {73, 2, 0, 1, 0xFFFE},
    {75, 4, 0, 8, 0},
    {79, 4, 24, 7, 0x80FFFFFFu},
};

int64_t Trunc(float f) {
    if (!(f == f)) return 0;
    if (f >= 9.0e18f) return INT64_MAX / 2;
    if (f <= -9.0e18f) return INT64_MIN / 2;
    return static_cast<int64_t>(f);
}

struct Case {
    int W, H, count, rows;
    float rx, ry, zx, zy;
    bool scissorOn;
    int sx, sy, sw, sh;
    int vx, vy, vw, vh;
    bool noClip;
    uint32_t mask;
    int shift, offset;
    bool mapStencil;
    bool upward;  // rows run upwards in memory (a negative pitch)
    const StencilTexel* texel;
};

// The drawing rule, texel by texel, into surface bytes laid out with a margin
// of M texels around the W x H destination.
class Model {
public:
    static constexpr int M = 4;
    Model(const Case& c, const std::vector<uint32_t>& map) : c_(c), map_(map) {}

    int Pitch() const { return (c_.W + 2 * M) * c_.texel->bytes; }
    size_t Bytes() const { return static_cast<size_t>(Pitch()) * (c_.H + 2 * M); }
    // The byte of window texel (x, y) of the destination, x and y from the
    // raster's truncated position.
    int64_t Origin() const {
        const int64_t x0 = M + Trunc(c_.rx), y0 = Trunc(c_.ry);
        const int64_t row = c_.upward ? (c_.H + M - 1 - y0) : (M + y0);
        return row * Pitch() + x0 * c_.texel->bytes;
    }
    int64_t RowStep() const { return c_.upward ? -Pitch() : Pitch(); }

    uint32_t Transfer(uint32_t s) const {
        s = c_.shift >= 0 ? s << c_.shift : s >> -c_.shift;
        s += static_cast<uint32_t>(c_.offset);
        if (c_.mapStencil) s = map_[s & (map_.size() - 1)];
        return s;
    }
    bool Passes(int64_t col, int64_t row) const {
        const float fx = c_.rx + static_cast<float>(col), fy = c_.ry + static_cast<float>(row);
        if (!(fx >= 0.0f && fy >= 0.0f && fx < static_cast<float>(c_.W) && fy < static_cast<float>(c_.H))) return false;
        if (c_.noClip) return true;
        if (c_.scissorOn) {
            const float sx = static_cast<float>(c_.sx), sy = static_cast<float>(c_.sy);
            return sx <= fx && sy <= fy && fx < sx + static_cast<float>(c_.sw) && fy < sy + static_cast<float>(c_.sh);
        }
        return static_cast<float>(c_.vx) <= fx && static_cast<float>(c_.vy) <= fy &&
               fx < static_cast<float>(static_cast<int64_t>(c_.vx) + c_.vw) &&
               fy < static_cast<float>(static_cast<int64_t>(c_.vy) + c_.vh);
    }
    void Write(std::vector<uint8_t>& s, int64_t at, uint32_t t) const {
        const StencilTexel& T = *c_.texel;
        uint32_t old = 0;
        std::memcpy(&old, &s[at], T.bytes);
        const uint32_t w = ((t & ((1u << T.width) - 1)) << T.shift) | (old & T.keep);
        std::memcpy(&s[at], &w, T.bytes);
    }

    void Draw(std::vector<uint8_t>& s, const std::vector<std::vector<uint32_t>>& rows) const {
        if (c_.zx == 0.0f || c_.zy == 0.0f || !(c_.rx == c_.rx) || !(c_.ry == c_.ry)) return;
        const bool mirrored = c_.zx < 0.0f, mirroredRows = c_.zy < 0.0f;
        const float zx = std::fabs(c_.zx), zy = std::fabs(c_.zy);
        // Only offsets within two of raster + offset in [0, bound) can pass
        // the bounds test (the rasters are small enough for exact sums).
        const int64_t colLow = static_cast<int64_t>(std::floor(-c_.rx)) - 2;
        const int64_t colHigh = static_cast<int64_t>(std::ceil(c_.W - c_.rx)) + 2;
        const int64_t rowLow = static_cast<int64_t>(std::floor(-c_.ry)) - 2;
        const int64_t rowHigh = static_cast<int64_t>(std::ceil(c_.H - c_.ry)) + 2;
        int64_t outRow = 0;
        for (int r = 0; r < c_.rows; ++r) {
            const int64_t n =
                Trunc(static_cast<float>(r + 1) * zy + 0.499f) - Trunc(static_cast<float>(r) * zy + 0.499f);
            // Output row yy lies at row offset yy, or -yy - 1 when mirrored.
            const int64_t yLo = mirroredRows ? -rowHigh - 1 : rowLow, yHi = mirroredRows ? -rowLow - 1 : rowHigh;
            for (int64_t yy = std::max(outRow, yLo); yy < outRow + n && yy <= yHi; ++yy) {
                const int64_t y = mirroredRows ? -yy - 1 : yy;
                int64_t xo = 0;
                for (int i = 0; i < c_.count; ++i) {
                    const int64_t w =
                        Trunc(static_cast<float>(i + 1) * zx + 0.499f) - Trunc(static_cast<float>(i) * zx + 0.499f);
                    const int64_t lo = mirrored ? -colHigh - 1 : colLow, hi = mirrored ? -colLow - 1 : colHigh;
                    for (int64_t x = std::max(xo, lo); x < xo + w && x <= hi; ++x) {
                        const int64_t col = mirrored ? -x - 1 : x;
                        if (c_.mask == 0 || !Passes(col, y)) continue;
                        Write(s, Origin() + y * RowStep() + col * c_.texel->bytes, Transfer(rows[r][i]) & c_.mask);
                    }
                    xo += w;
                }
            }
            outRow += n;
        }
    }

private:
    const Case& c_;
    const std::vector<uint32_t>& map_;
};

class StencilSpanTest : public PixelTest {};

TEST_F(StencilSpanTest, DrawsEveryTexelTheDrawingRuleDraws) {
    std::mt19937 rng(1234);
    auto pick = [&](std::initializer_list<float> v) { return v.begin()[rng() % v.size()]; };
    auto range = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)); };
    const float nan = std::nanf("");
    std::vector<uint32_t> map(16);
    long drawn = 0;
    // First a whole zoom past the range where i x zoom + 0.499 is exact in
    // single precision: pixel 9 of zoom 2^21 + 1 starts at column 18874376
    // (the float product rounded to even), not at 9 x 2097153 = 18874377.
    constexpr int kFixed = 2;
    for (int n = 0; n < 3000 + kFixed; ++n) {
        Case c{};
        c.W = range(1, 24);
        c.H = range(1, 16);
        c.count = range(1, 30);
        c.rows = range(2, 6);
        c.rx = pick({0.0f, 1.0f, 3.0f, -2.0f, -7.0f, 2.5f, -0.25f, 17.0f, 30.0f, 1.0e6f, -1.0e6f, nan});
        c.ry = pick({0.0f, 2.0f, -3.0f, 5.0f, 0.75f, -1.5f, 14.0f, -1.0e6f, nan});
        if (rng() % 4 != 0) c.rx = static_cast<float>(range(-4, c.W)), c.ry = static_cast<float>(range(-4, c.H));
        c.zx = pick({1.0f, 1.0f, 2.0f, 3.0f, -1.0f, -2.0f, 0.5f, 2.5f, -0.7f, 1.5f, 0.3f, 7.0f, 1.0000001f, 1.0e9f,
                     -3.0e9f, 1.0e-4f, std::ldexp(1.0f, 20)});
        c.zy = pick({1.0f, 1.0f, 2.0f, -1.0f, 0.5f, 2.5f, 0.3f, 3.0e9f, -1.5f});
        if (c.zx < 0.0f && rng() % 2) c.rx = static_cast<float>(range(0, c.W + 4));  // room to draw leftwards
        if (c.zy < 0.0f) c.ry = static_cast<float>(range(1, c.H + 4));               // and downwards
        c.scissorOn = rng() % 2;
        // Boxes anywhere, or (every other case) over most of the destination.
        const bool wide = rng() % 2;
        c.sx = range(-4, wide ? c.W / 2 : c.W), c.sy = range(-4, wide ? c.H / 2 : c.H);
        c.sw = range(wide ? c.W / 2 : -1, c.W + 4), c.sh = range(wide ? c.H / 2 : -1, c.H + 4);
        c.vx = range(-4, wide ? c.W / 2 : c.W), c.vy = range(-4, wide ? c.H / 2 : c.H);
        c.vw = range(wide ? c.W / 2 : 0, c.W + 4), c.vh = range(wide ? c.H / 2 : 0, c.H + 4);
        c.noClip = rng() % 4 == 0;
        const uint32_t masks[] = {0xFF, 0xFF, 0xFFFFFFFFu, 0x0F, 0, 1, static_cast<uint32_t>(rng())};
        c.mask = masks[rng() % 7];
        const bool transfer = rng() % 3 == 0;
        c.shift = transfer ? range(-3, 3) : 0;
        c.offset = transfer ? range(-5, 5) : 0;
        c.mapStencil = transfer && rng() % 2;
        c.upward = rng() % 2;
        c.texel = &kTexels[rng() % 4];
        if (n < kFixed) {
            c = Case{};
            c.W = 16, c.H = 4, c.count = 12, c.rows = 2;
            c.rx = -18874372.0f, c.ry = 0.0f, c.zx = 2097153.0f, c.zy = 1.0f;
            c.vw = 16, c.vh = 4;
            c.noClip = n == 1;
            c.mask = 0xFF;
            c.texel = &kTexels[n];
        }

        for (uint32_t& e : map) e = rng();
        ResetTransfer();
        mode->SetTransfer(0x0D12, c.shift);                                  // GL_INDEX_SHIFT
        mode->SetTransfer(0x0D13, c.offset);                                 // GL_INDEX_OFFSET
        mode->SetMap(0x0C71, static_cast<GLsizei>(map.size()), map.data());  // S_TO_S
        mode->SetTransfer(0x0D11, c.mapStencil ? 1 : 0);                     // GL_MAP_STENCIL
        mode->SetZoom(c.zx, c.zy);

        std::vector<std::vector<uint32_t>> rows(c.rows, std::vector<uint32_t>(c.count));
        for (auto& row : rows)
            for (uint32_t& v : row) v = rng() % 3 == 0 ? rng() : rng() % 256;
        Model model(c, map);
        std::vector<uint8_t> before(model.Bytes());
        for (uint8_t& b : before) b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> want = before, got = before;
        model.Draw(want, rows);
        drawn += want != before;

        PixelStoreHalf store;
        PixelScissor scissor{static_cast<MUINT8>(c.scissorOn), c.sx, c.sy, c.sw, c.sh};
        const MINT32 viewport[4] = {c.vx, c.vy, c.vw, c.vh};
        const GLfloat raster[4] = {c.rx, c.ry, 0.0f, 1.0f};
        MUINT32 mask = c.mask;
        PixelDrawTarget target;
        PixelRequest request;
        request.initFull(&store, mode, &mask, &scissor, viewport, static_cast<MINT32>(model.RowStep()), raster, c.W,
                         c.H, &target, c.noClip);
        PixelPipeline* p =
            CreatePixelPipeline(&request, static_cast<MUINT32>(c.count), kStencil, kUint, c.texel->code, 4);
        ASSERT_NE(p, nullptr);
        for (int r = 0; r < c.rows; ++r) p->run(rows[r].data(), got.data() + model.Origin() + r * model.RowStep());
        delete p;
        ASSERT_EQ(got, want) << "case " << n << ": group " << c.texel->code << " raster " << c.rx << "," << c.ry
                             << " zoom " << c.zx << "," << c.zy << " count " << c.count << " rows " << c.rows
                             << " scissor " << c.scissorOn << " noClip " << c.noClip << " upward " << c.upward;
    }
    // The cases are not vacuous: most of them write texels.
    EXPECT_GT(drawn, 900);
}

}  // namespace
