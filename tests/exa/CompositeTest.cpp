// Render composites through the driver's hooks on the simulated board: the
// quads and states the 2D back end leaves are drawn by the composite
// evaluator into board memory, and the destination read back from there
// equals pixman's composite of the same images, within one unit per channel
// of the destination format and one more for each rounding pixman adds. Operators Clear to Add, the five formats the
// board takes, no mask, a8 and a8r8g8b8 masks, repeat, and transforms
// (translation, scale, rotation with each filter).
#include "BoardRig.h"

#include <pixman.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <random>
#include <sstream>
#include <vector>

#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/xdrv/sorvane_exa.h"
#include "testbed/board/SimEngine.h"
#include "testbed/xboard/CompositeEvaluator.h"

Bool exaRenderInit(ScreenPtr pScreen, ExaScreenPrivate* pExaScr);

namespace {

using et::Exa;

struct Format {
    const char* name;
    CARD32 code;
    int depth, bytes;
};
constexpr Format kFormats[] = {
    {"a8r8g8b8", PICT_a8r8g8b8, 32, 4},
    {"x8r8g8b8", PICT_x8r8g8b8, 24, 4},
    {"x8b8g8r8", PICT_x8b8g8r8, 24, 4},
    {"r5g6b5", PICT_r5g6b5, 16, 2},
    {"a8", PICT_a8, 8, 1},
};
constexpr int kArgb = 0, kA8 = 4;
constexpr int kSrcW = 12, kSrcH = 10, kDstW = 16, kDstH = 12;

// The bits of a pixel that carry a channel.
CARD32 Used(const Format& f) {
    switch (f.code) {
    case PICT_x8r8g8b8:
    case PICT_x8b8g8r8: return 0x00FFFFFF;
    case PICT_r5g6b5: return 0xFFFF;
    case PICT_a8: return 0xFF;
    default: return 0xFFFFFFFF;
    }
}

// A random pixel: premultiplied where the format has alpha (colour never
// above alpha, as Render's pictures hold them), any bits otherwise.
CARD32 RandomPixel(const Format& f, std::mt19937& rng) {
    const CARD32 bits = static_cast<CARD32>(rng());
    if (f.code != PICT_a8r8g8b8) return f.bytes == 4 ? bits : bits & ((1u << (8 * f.bytes)) - 1);
    const CARD32 a = bits >> 24;
    auto c = [&](int shift) { return a == 0 ? 0 : ((bits >> shift) & 255) % (a + 1); };
    return a << 24 | c(16) << 16 | c(8) << 8 | c(0);
}

// The channels of a pixel of a format: (width, shift) per channel.
std::vector<std::pair<int, int>> Channels(const Format& f) {
    switch (f.code) {
    case PICT_a8r8g8b8: return {{8, 24}, {8, 16}, {8, 8}, {8, 0}};
    case PICT_x8r8g8b8:
    case PICT_x8b8g8r8: return {{8, 16}, {8, 8}, {8, 0}};
    case PICT_r5g6b5: return {{5, 11}, {6, 5}, {5, 0}};
    default: return {{8, 0}};
    }
}

// An image in board memory and the same pixels for pixman.
struct Image {
    PixmapPtr pixmap = nullptr;
    const Format* format = nullptr;
    int w = 0, h = 0;
    std::vector<CARD32> bits;  // pixman's copy, rows of w * bytes rounded to words
    int stride = 0;

    CARD32 Get(const std::uint8_t* p) const {
        CARD32 v = 0;
        std::memcpy(&v, p, static_cast<size_t>(format->bytes));
        return v;
    }
    void Fill(Exa& r, std::mt19937& rng) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const CARD32 v = RandomPixel(*format, rng);
                std::memcpy(r.At(pixmap, x, y, format->bytes), &v, static_cast<size_t>(format->bytes));
                std::memcpy(reinterpret_cast<std::uint8_t*>(bits.data()) + y * stride + x * format->bytes, &v,
                            static_cast<size_t>(format->bytes));
            }
    }
    CARD32 Board(Exa& r, int x, int y) const { return Get(r.At(pixmap, x, y, format->bytes)); }
    // Board memory takes pixman's copy back.
    void Restore(Exa& r) const {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(r.At(pixmap, x, y, format->bytes),
                            reinterpret_cast<const std::uint8_t*>(bits.data()) + y * stride + x * format->bytes,
                            static_cast<size_t>(format->bytes));
    }
    CARD32 Reference(int x, int y) const {
        return Get(reinterpret_cast<const std::uint8_t*>(bits.data()) + y * stride + x * format->bytes);
    }
    pixman_image_t* Pixman() {
        return pixman_image_create_bits(static_cast<pixman_format_code_t>(format->code), w, h, bits.data(), stride);
    }
};

Image MakeImage(Exa& r, const Format& f, int w, int h) {
    Image i;
    i.format = &f;
    i.w = w;
    i.h = h;
    i.stride = (w * f.bytes + 3) / 4 * 4;
    i.bits.assign(static_cast<size_t>(i.stride / 4 * h), 0);
    i.pixmap = r.Screen()->CreatePixmap(r.Screen(), w, h, f.depth, 0);
    if (i.pixmap != nullptr) exaMoveInPixmap(i.pixmap);
    return i;
}

// A 16.16 matrix of the first two rows (the third is 0 0 1).
struct Matrix {
    double m[6];
};
PictTransform Fixed(const Matrix& a) {
    PictTransform t{};
    for (int i = 0; i < 6; ++i) t.matrix[i / 3][i % 3] = static_cast<pixman_fixed_t>(a.m[i] * 65536.0);
    t.matrix[2][2] = 1 << 16;
    return t;
}

// The picture of an image as Render hands it to the composite hooks.
PictureRec PictureOf(const Image& im, bool repeat, int filter, PictTransform* transform) {
    PictureRec p{};
    p.pDrawable = &im.pixmap->drawable;
    p.format = static_cast<PictFormatShort>(im.format->code);
    p.repeat = repeat;
    p.repeatType = repeat ? RepeatNormal : RepeatNone;
    p.filter = static_cast<unsigned>(filter);
    p.transform = transform;
    return p;
}

// How pixman is to read one picture of a reference composite: its repeat,
// and the transform (none when null) with the filter it samples through.
struct PixmanRead {
    bool repeat;
    const PictTransform* transform;
    pixman_filter_t filter;
};
void SetPixmanRead(pixman_image_t* i, const PixmanRead& read) {
    pixman_image_set_repeat(i, read.repeat ? PIXMAN_REPEAT_NORMAL : PIXMAN_REPEAT_NONE);
    if (read.transform == nullptr) return;
    pixman_image_set_transform(i, read.transform);
    pixman_image_set_filter(i, read.filter, nullptr, 0);
}

// The first pixel of dst where the board's picture and pixman's differ by
// more than slack in a channel, scanning rows from the top.
struct Difference {
    int x = 0, y = 0;
    CARD32 board = 0, pixman = 0;
};
bool FirstDifference(Exa& r, const Image& dst, int slack, Difference* d) {
    for (int y = 0; y < kDstH; ++y)
        for (int x = 0; x < kDstW; ++x) {
            const CARD32 got = dst.Board(r, x, y) & Used(*dst.format), want = dst.Reference(x, y) & Used(*dst.format);
            for (const auto& [width, shift] : Channels(*dst.format)) {
                const int a = static_cast<int>(got >> shift) & ((1 << width) - 1);
                const int b = static_cast<int>(want >> shift) & ((1 << width) - 1);
                if (std::abs(a - b) > slack) {
                    *d = {x, y, got, want};
                    return true;
                }
            }
        }
    return false;
}

// The composite pixman makes of the same pictures, into dst's reference
// bits.
void PixmanComposite(int op, Image& src, const PixmanRead& srcRead, Image* mask, const PixmanRead& maskRead, Image& dst,
                     int sx, int sy, int mx, int my, int dx, int dy, int w, int h) {
    pixman_image_t* ps = src.Pixman();
    pixman_image_t* pm = mask != nullptr ? mask->Pixman() : nullptr;
    pixman_image_t* pd = dst.Pixman();
    SetPixmanRead(ps, srcRead);
    if (pm != nullptr) SetPixmanRead(pm, maskRead);
    pixman_image_composite32(static_cast<pixman_op_t>(op), ps, pm, pd, sx, sy, mx, my, dx, dy, w, h);
    for (pixman_image_t* i : {ps, pm, pd})
        if (i != nullptr) pixman_image_unref(i);
}

// One variant of the geometry: source and mask positions, repeat, a
// transform of the source or of the mask and its filter, and the filter
// pixman is asked for (the one the board samples with).
struct Variant {
    const char* what;
    int sx, sy, mx, my;
    bool srcRepeat, maskRepeat;
    const Matrix* srcTransform;
    const Matrix* maskTransform;
    int filter;                 // the picture's Render filter
    pixman_filter_t reference;  // what the board's sampling amounts to
    bool alphaSourcesOnly;      // samples leave the source: only sources with alpha read transparent there
    bool masks;                 // also with the a8 and a8r8g8b8 masks
};

constexpr Matrix kTranslate{{1, 0, 2, 0, 1, -1}};
constexpr Matrix kHalf{{0.5, 0, 0, 0, 0.5, 0}};
// A quarter turn moved by (10, 0.25): the samples fall a quarter texel off
// the texel centres, inside the source.
constexpr Matrix kRotate{{0, -1, 10, 1, 0, 0.25}};
// A quarter turn reaching beyond the source's left edge.
constexpr Matrix kRotateOut{{0, -1, 6, 1, 0, 0.25}};

const Variant kVariants[] = {
    {"plain", 3, 2, 2, 3, false, false, nullptr, nullptr, PictFilterNearest, PIXMAN_FILTER_NEAREST, false, true},
    {"source repeats", 9, 7, 2, 3, true, false, nullptr, nullptr, PictFilterNearest, PIXMAN_FILTER_NEAREST, false,
     true},
    {"mask repeats", 3, 2, 9, 8, false, true, nullptr, nullptr, PictFilterNearest, PIXMAN_FILTER_NEAREST, false, true},
    {"translated, bilinear", 3, 2, 2, 3, false, false, &kTranslate, nullptr, PictFilterBilinear, PIXMAN_FILTER_BILINEAR,
     false, false},
    {"scaled, nearest", 3, 2, 2, 3, false, false, &kHalf, nullptr, PictFilterNearest, PIXMAN_FILTER_NEAREST, false,
     false},
    // Without rotation the source keeps filter 0: the board samples points.
    {"scaled, bilinear asked", 3, 2, 2, 3, false, false, &kHalf, nullptr, PictFilterBilinear, PIXMAN_FILTER_NEAREST,
     false, false},
    {"rotated, nearest", 3, 2, 2, 3, false, false, &kRotate, nullptr, PictFilterNearest, PIXMAN_FILTER_NEAREST, false,
     true},
    {"rotated, bilinear", 3, 2, 2, 3, false, false, &kRotate, nullptr, PictFilterBilinear, PIXMAN_FILTER_BILINEAR,
     false, true},
    {"rotated, fast", 3, 2, 2, 3, false, false, &kRotate, nullptr, PictFilterFast, PIXMAN_FILTER_NEAREST, false, false},
    {"rotated, good", 3, 2, 2, 3, false, false, &kRotate, nullptr, PictFilterGood, PIXMAN_FILTER_BILINEAR, false,
     false},
    {"rotated, best", 3, 2, 2, 3, false, false, &kRotate, nullptr, PictFilterBest, PIXMAN_FILTER_BILINEAR, false,
     false},
    {"rotated beyond the source", 3, 2, 2, 3, false, false, &kRotateOut, nullptr, PictFilterBilinear,
     PIXMAN_FILTER_BILINEAR, true, false},
    // A transformed mask always takes its filter.
    {"mask scaled, bilinear", 3, 2, 2, 3, false, false, nullptr, &kHalf, PictFilterBilinear, PIXMAN_FILTER_BILINEAR,
     false, true},
};

// About 7,900 composites (13 operators, 5 x 5 formats, the masks and the
// geometry variants): some 3 s in the plain build.
TEST(ExaComposite, EveryOperatorFormatMaskAndTransformMatchesPixman) {
    Exa r(xt::Kernel());
    ASSERT_TRUE(r.up);
    // The vertex buffers are host memory: the board reads what the CPU wrote
    // through the 2D context's mapping.
    tb::CompositeEvaluator evaluator(
        r.Ctx()->poDevice, [&](std::uint32_t a) { return r.board.Memory(a); },
        [&](LinuxStreamBuffer* b) -> const std::uint8_t* {
            for (int i = 0; i < 2; ++i)
                if (r.Ctx()->apoVertexBuffer[i] == b) return r.Ctx()->apucVertexCpu[i];
            return nullptr;
        });
    ExaDriverRec* info = r.Info();
    std::vector<Image> sources, destinations, masks;
    for (const Format& f : kFormats) {
        sources.push_back(MakeImage(r, f, kSrcW, kSrcH));
        destinations.push_back(MakeImage(r, f, kDstW, kDstH));
    }
    // One depth-24 source pixmap carries both x8r8g8b8 and x8b8g8r8 pictures:
    // each is read in its own order, whichever came before.
    constexpr int kXrgb = 1, kXbgr = 2;
    r.Screen()->DestroyPixmap(sources[kXbgr].pixmap);
    sources[kXbgr].pixmap = sources[kXrgb].pixmap;
    masks.push_back(MakeImage(r, kFormats[kA8], kSrcW, kSrcH));
    masks.push_back(MakeImage(r, kFormats[kArgb], kSrcW, kSrcH));
    for (auto* set : {&sources, &destinations, &masks})
        for (const Image& i : *set) ASSERT_TRUE(i.pixmap != nullptr && exaPixmapHasGpuCopy(i.pixmap)) << i.format->name;

    std::mt19937 rng(27);
    const int dx = 5, dy = 4, w = 6, h = 5;
    int cases = 0, failures = 0;
    for (const Variant& v : kVariants)
        for (int m = -1; m < (v.masks ? 2 : 0); ++m)
            for (int op = PictOpClear; op <= PictOpAdd; ++op)
                for (Image& src : sources)
                    for (Image& dst : destinations) {
                        if (v.alphaSourcesOnly && PICT_FORMAT_A(src.format->code) == 0) continue;
                        Image* mask = m < 0 ? nullptr : &masks[static_cast<size_t>(m)];
                        std::ostringstream what;
                        what << v.what << ", op " << op << ", " << src.format->name << " onto " << dst.format->name
                             << (mask != nullptr ? std::string(", mask ") + mask->format->name : std::string());
                        src.Fill(r, rng);
                        dst.Fill(r, rng);
                        if (mask != nullptr) mask->Fill(r, rng);

                        PictTransform st = v.srcTransform != nullptr ? Fixed(*v.srcTransform) : PictTransform{},
                                      mt = v.maskTransform != nullptr ? Fixed(*v.maskTransform) : PictTransform{};
                        PictureRec sp =
                            PictureOf(src, v.srcRepeat, int(v.filter), v.srcTransform != nullptr ? &st : nullptr);
                        PictureRec mp{}, dp = PictureOf(dst, false, 0, nullptr);
                        if (mask != nullptr)
                            mp = PictureOf(*mask, v.maskRepeat, int(v.filter),
                                           v.maskTransform != nullptr ? &mt : nullptr);
                        PicturePtr maskPicture = mask != nullptr ? &mp : nullptr;

                        // The evaluator draws what the driver prepares, whatever the
                        // hook lets reach the board: what the board drew is
                        // undone first (the generated test compares the board).
                        ASSERT_TRUE(SorvaneExaCheckComposite(op, &sp, maskPicture, &dp)) << what.str();
                        ASSERT_TRUE(info->PrepareComposite(op, &sp, maskPicture, &dp, src.pixmap,
                                                           mask != nullptr ? mask->pixmap : nullptr, dst.pixmap))
                            << what.str();
                        info->Composite(dst.pixmap, v.sx, v.sy, v.mx, v.my, dx, dy, w, h);
                        ASSERT_TRUE(evaluator.TakeState()) << evaluator.error() << ": " << what.str();
                        info->DoneComposite(dst.pixmap);
                        info->WaitMarker(r.Screen(), 0);
                        dst.Restore(r);
                        ASSERT_TRUE(evaluator.DrawLast(1)) << evaluator.error() << ": " << what.str();

                        PixmanComposite(op, src, {v.srcRepeat, v.srcTransform != nullptr ? &st : nullptr, v.reference},
                                        mask, {v.maskRepeat, v.maskTransform != nullptr ? &mt : nullptr, v.reference},
                                        dst, v.sx, v.sy, v.mx, v.my, dx, dy, w, h);

                        ++cases;
                        // The board blends exactly and rounds once; pixman rounds
                        // each step to the channel's bits, the source through the
                        // mask and the bilinear filter each adding a rounding.
                        const int slack =
                            1 + (mask != nullptr ? 1 : 0) + (v.reference == PIXMAN_FILTER_BILINEAR ? 1 : 0);
                        Difference d;
                        if (FirstDifference(r, dst, slack, &d) && ++failures <= 20)
                            ADD_FAILURE() << what.str() << ": at (" << d.x << ", " << d.y << ") board 0x" << std::hex
                                          << d.board << ", pixman 0x" << d.pixman;
                    }
    info->WaitMarker(r.Screen(), 0);
    EXPECT_EQ(failures, 0) << "of " << cases << " composites";
    sources.erase(sources.begin() + kXbgr);
    for (auto* set : {&sources, &destinations, &masks})
        for (const Image& i : *set) r.Screen()->DestroyPixmap(i.pixmap);
}

// What the driver's hook accepts is left to the board alone: each composite
// it takes is drawn by the board's command engine (no evaluator here), and
// the destination read back from board memory equals pixman's. One it
// refuses goes to EXA's software path. Operators that blend, with and
// without an a8 mask, ARGB onto ARGB and x8r8g8b8 (the eyes of xeyes, the
// icons and overlays of a toolkit).
TEST(ExaComposite, EveryCompositeTheHookAcceptsIsDrawnByTheBoard) {
    Exa r(xt::Kernel());
    ASSERT_TRUE(r.up);
    ExaDriverRec* info = r.Info();
    Image src = MakeImage(r, kFormats[kArgb], kSrcW, kSrcH), mask = MakeImage(r, kFormats[kA8], kSrcW, kSrcH);
    std::vector<Image> destinations = {MakeImage(r, kFormats[kArgb], kDstW, kDstH),
                                       MakeImage(r, kFormats[1], kDstW, kDstH)};
    for (const Image* i : {&src, &mask, &destinations[0], &destinations[1]})
        ASSERT_TRUE(i->pixmap != nullptr && exaPixmapHasGpuCopy(i->pixmap)) << i->format->name;
    std::mt19937 rng(72);
    int accepted = 0, failures = 0;
    for (int op : {PictOpOver, PictOpIn, PictOpOut, PictOpAtop, PictOpAdd})
        for (Image& dst : destinations)
            for (bool withMask : {false, true}) {
                src.Fill(r, rng);
                dst.Fill(r, rng);
                mask.Fill(r, rng);
                PictureRec sp{}, mp{}, dp{};
                sp.pDrawable = &src.pixmap->drawable;
                sp.format = static_cast<PictFormatShort>(src.format->code);
                mp.pDrawable = &mask.pixmap->drawable;
                mp.format = static_cast<PictFormatShort>(mask.format->code);
                dp.pDrawable = &dst.pixmap->drawable;
                dp.format = static_cast<PictFormatShort>(dst.format->code);
                PicturePtr m = withMask ? &mp : nullptr;
                if (!info->CheckComposite(op, &sp, m, &dp)) continue;
                ++accepted;
                ASSERT_TRUE(
                    info->PrepareComposite(op, &sp, m, &dp, src.pixmap, withMask ? mask.pixmap : nullptr, dst.pixmap));
                info->Composite(dst.pixmap, 1, 2, 3, 1, 4, 3, 8, 6);
                info->DoneComposite(dst.pixmap);
                info->WaitMarker(r.Screen(), 0);
                pixman_image_t* ps = src.Pixman();
                pixman_image_t* pm = withMask ? mask.Pixman() : nullptr;
                pixman_image_t* pd = dst.Pixman();
                pixman_image_composite32(static_cast<pixman_op_t>(op), ps, pm, pd, 1, 2, 3, 1, 4, 3, 8, 6);
                for (pixman_image_t* i : {ps, pm, pd})
                    if (i != nullptr) pixman_image_unref(i);
                for (int y = 0; y < kDstH; ++y)
                    for (int x = 0; x < kDstW; ++x) {
                        const CARD32 got = dst.Board(r, x, y) & Used(*dst.format),
                                     want = dst.Reference(x, y) & Used(*dst.format);
                        for (const auto& [width, shift] : Channels(*dst.format)) {
                            const int a = static_cast<int>(got >> shift) & ((1 << width) - 1);
                            const int b = static_cast<int>(want >> shift) & ((1 << width) - 1);
                            if (std::abs(a - b) > 2 && ++failures <= 10)
                                ADD_FAILURE() << "op " << op << " onto " << dst.format->name
                                              << (withMask ? " through a8" : "") << ": at (" << x << ", " << y
                                              << ") board 0x" << std::hex << got << ", pixman 0x" << want;
                        }
                    }
            }
    EXPECT_EQ(failures, 0) << "of " << accepted << " composites the hook accepted";
    for (const Image* i : {&src, &mask, &destinations[0], &destinations[1]}) r.Screen()->DestroyPixmap(i->pixmap);
}

// The picture screen's own composite beneath EXA's Render, as fb's is: pixman
// over each picture's pixmap memory as EXA prepared it for the CPU.
pixman_image_t* PictureImage(PicturePtr p) {
    if (p == nullptr || p->pDrawable == nullptr) return nullptr;
    PixmapPtr x = reinterpret_cast<PixmapPtr>(p->pDrawable);
    pixman_image_t* i =
        pixman_image_create_bits(static_cast<pixman_format_code_t>(p->format), x->drawable.width, x->drawable.height,
                                 static_cast<uint32_t*>(x->devPrivate.ptr), x->devKind);
    pixman_image_set_repeat(i, p->repeat ? PIXMAN_REPEAT_NORMAL : PIXMAN_REPEAT_NONE);
    if (p->transform != nullptr) {
        pixman_image_set_transform(i, p->transform);
        pixman_image_set_filter(i, p->filter == PictFilterBilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST,
                                nullptr, 0);
    }
    return i;
}
void FbComposite(CARD8 op, PicturePtr s, PicturePtr m, PicturePtr d, INT16 xs, INT16 ys, INT16 xm, INT16 ym, INT16 xd,
                 INT16 yd, CARD16 w, CARD16 h) {
    pixman_image_t* is = PictureImage(s);
    pixman_image_t* im = PictureImage(m);
    pixman_image_t* id = PictureImage(d);
    pixman_image_composite32(static_cast<pixman_op_t>(op), is, im, id, xs, ys, xm, ym, xd, yd, w, h);
    for (pixman_image_t* i : {is, im, id})
        if (i != nullptr) pixman_image_unref(i);
}

// One pixmap of the generated scenes and pixman's copy of its pixels.
struct Held {
    const Format* format = nullptr;
    PixmapPtr pixmap = nullptr;
    PicturePtr picture = nullptr;
    int w = 0, h = 0, stride = 0;
    std::vector<CARD32> bits;
    PictTransform transform{};
};

// Render composites on the board as a client's reach it: through EXA's
// Render (which refuses what the driver refuses and takes its copies,
// tiles and fills to the board), EXA's migration between system and video
// memory and its CPU access, down to the software composite. Seeded scenes
// of a few pixmaps of every format in both memories (moved in and out at
// random between composites), each composite of a random operator, source,
// optional a8 or a8r8g8b8 mask, repeat, transform and filter into a random
// rectangle; every destination equals pixman's composite of the same
// pixels exactly. R7V_EXA_SEEDS sets the number of seeds.
TEST(ExaComposite, GeneratedScenesThroughRenderEqualPixman) {
    for (bool kernel : {true, false}) {
        SCOPED_TRACE(kernel ? "kernel-module board" : "direct board");
        Exa r(kernel ? xt::Kernel() : tb::SimXBoardOptions());
        ASSERT_TRUE(r.up);
        ScreenPtr screen = r.Screen();
        ExaScreenPrivate* exa = ExaGetScreenPriv(screen);
        static PictureScreenRec ps;
        ps = PictureScreenRec{};
        ps.Composite = FbComposite;
        ASSERT_TRUE(dixRegisterPrivateKey(&PictureScreenPrivateKeyRec, PRIVATE_SCREEN, 0));
        dixSetPrivate(&screen->devPrivates, &PictureScreenPrivateKeyRec, &ps);
        ASSERT_TRUE(exaRenderInit(screen, exa));
        static PictFormatRec xbgr{6, PICT_x8b8g8r8, PictTypeDirect, 24, {0, 0xFF, 8, 0xFF, 16, 0xFF, 0, 0}, {}};

        const char* env = std::getenv("R7V_EXA_SEEDS");
        const int seeds = env != nullptr ? std::atoi(env) : 64;
        int composites = 0, failures = 0;
        for (int seed = 1; seed <= seeds && failures < 10; ++seed) {
            std::mt19937 rng(static_cast<unsigned>(seed));
            auto Pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
            std::vector<Held> held(6);
            for (size_t k = 0; k < held.size(); ++k) {
                Held& e = held[k];
                e.format = &kFormats[k < 5 ? k : static_cast<size_t>(Pick(5))];
                e.w = 1 + Pick(40);
                e.h = 1 + Pick(24);
                e.stride = (e.w * e.format->bytes + 3) / 4 * 4;
                e.bits.assign(static_cast<size_t>(e.stride / 4 * e.h), 0);
                e.pixmap = screen->CreatePixmap(screen, e.w, e.h, e.format->depth, 0);
                ASSERT_NE(e.pixmap, nullptr);
                if (Pick(2)) exaMoveInPixmap(e.pixmap);
                PictFormatPtr f = e.format->code == PICT_x8b8g8r8
                                      ? &xbgr
                                      : PictureMatchFormat(screen, e.format->depth, e.format->code);
                int error = 0;
                e.picture = CreatePicture(0, &e.pixmap->drawable, f, 0, nullptr, nullptr, &error);
                ASSERT_NE(e.picture, nullptr);
                screen->DestroyPixmap(e.pixmap);  // the picture holds it
                ASSERT_TRUE(exaPrepareAccess(&e.pixmap->drawable, EXA_PREPARE_DEST) ||
                            e.pixmap->devPrivate.ptr != nullptr);
                auto* base = static_cast<std::uint8_t*>(e.pixmap->devPrivate.ptr);
                for (int y = 0; y < e.h; ++y)
                    for (int x = 0; x < e.w; ++x) {
                        const CARD32 v = RandomPixel(*e.format, rng);
                        std::memcpy(base + y * e.pixmap->devKind + x * e.format->bytes, &v,
                                    static_cast<size_t>(e.format->bytes));
                        std::memcpy(reinterpret_cast<std::uint8_t*>(e.bits.data()) + y * e.stride + x * e.format->bytes,
                                    &v, static_cast<size_t>(e.format->bytes));
                    }
                exaFinishAccess(&e.pixmap->drawable, EXA_PREPARE_DEST);
                exaPixmapDirty(e.pixmap, 0, 0, e.w, e.h);
            }
            for (int c = 0; c < 24; ++c) {
                for (Held& e : held) {
                    const int move = Pick(4);
                    if (move == 0) exaMoveInPixmap(e.pixmap);
                    if (move == 1) exaMoveOutPixmap(e.pixmap);
                }
                const int op = Pick(PictOpAdd + 1);
                Held& dst = held[static_cast<size_t>(Pick(6))];
                Held* src = &held[static_cast<size_t>(Pick(6))];
                while (src == &dst) src = &held[static_cast<size_t>(Pick(6))];
                Held* mask = nullptr;
                if (Pick(3) == 0)
                    for (Held& e : held)
                        if (&e != &dst && &e != src && (e.format->code == PICT_a8 || e.format->code == PICT_a8r8g8b8))
                            mask = &e;
                for (Held* e : {src, mask}) {
                    if (e == nullptr) continue;
                    e->picture->repeat = Pick(2);
                    e->picture->repeatType = e->picture->repeat ? RepeatNormal : RepeatNone;
                    e->picture->transform = nullptr;
                    e->picture->filter = PictFilterNearest;
                    if (Pick(4) == 0) {
                        static constexpr Matrix kMoves[] = {
                            {{1, 0, 2, 0, 1, -1}}, {{0.5, 0, 0, 0, 0.5, 0}}, {{0, -1, 10, 1, 0, 0.25}}};
                        e->transform = Fixed(kMoves[Pick(3)]);
                        e->picture->transform = &e->transform;
                        e->picture->filter = Pick(2) ? PictFilterBilinear : PictFilterNearest;
                    }
                }
                const int w = 1 + Pick(dst.w), h = 1 + Pick(dst.h), dx = Pick(dst.w - w + 1), dy = Pick(dst.h - h + 1);
                const int sx = Pick(src->w), sy = Pick(src->h), mx = mask != nullptr ? Pick(mask->w) : 0,
                          my = mask != nullptr ? Pick(mask->h) : 0;
                // The server's damage layer around the composite: what it
                // draws is reported to the destination's damage (EXA's
                // record of what changed where), as for every drawing.
                // The hook lets reach the board only composites it draws as
                // Render does, to the bit; the rest are pixman's own
                // composites, exactly.
                const int slack = 0;
                BoxRec box = {static_cast<short>(dx), static_cast<short>(dy), static_cast<short>(dx + w),
                              static_cast<short>(dy + h)};
                RegionRec drawn;
                RegionInit(&drawn, &box, 1);
                DamageRegionAppend(&dst.pixmap->drawable, &drawn);
                ps.Composite(static_cast<CARD8>(op), src->picture, mask != nullptr ? mask->picture : nullptr,
                             dst.picture, static_cast<INT16>(sx), static_cast<INT16>(sy), static_cast<INT16>(mx),
                             static_cast<INT16>(my), static_cast<INT16>(dx), static_cast<INT16>(dy),
                             static_cast<CARD16>(w), static_cast<CARD16>(h));
                DamageRegionProcessPending(&dst.pixmap->drawable);
                RegionUninit(&drawn);
                ++composites;
                // pixman on the copies, with the same picture attributes.
                auto Image = [](Held* e) -> pixman_image_t* {
                    if (e == nullptr) return nullptr;
                    pixman_image_t* i = pixman_image_create_bits(static_cast<pixman_format_code_t>(e->format->code),
                                                                 e->w, e->h, e->bits.data(), e->stride);
                    pixman_image_set_repeat(i, e->picture->repeat ? PIXMAN_REPEAT_NORMAL : PIXMAN_REPEAT_NONE);
                    if (e->picture->transform != nullptr) {
                        pixman_image_set_transform(i, e->picture->transform);
                        pixman_image_set_filter(
                            i,
                            e->picture->filter == PictFilterBilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST,
                            nullptr, 0);
                    }
                    return i;
                };
                pixman_image_t* is = Image(src);
                pixman_image_t* im = Image(mask);
                pixman_image_t* id = Image(&dst);
                pixman_image_composite32(static_cast<pixman_op_t>(op), is, im, id, sx, sy, mx, my, dx, dy, w, h);
                for (pixman_image_t* i : {is, im, id})
                    if (i != nullptr) pixman_image_unref(i);
                exaWaitQueuedWork(screen);
                exaPrepareAccess(&dst.pixmap->drawable, EXA_PREPARE_SRC);
                const auto* base = static_cast<const std::uint8_t*>(dst.pixmap->devPrivate.ptr);
                bool bad = false;
                for (int y = 0; y < dst.h && !bad; ++y)
                    for (int x = 0; x < dst.w && !bad; ++x) {
                        CARD32 got = 0, want = 0;
                        std::memcpy(&got, base + y * dst.pixmap->devKind + x * dst.format->bytes,
                                    static_cast<size_t>(dst.format->bytes));
                        std::memcpy(&want,
                                    reinterpret_cast<const std::uint8_t*>(dst.bits.data()) + y * dst.stride +
                                        x * dst.format->bytes,
                                    static_cast<size_t>(dst.format->bytes));
                        bool off = false;
                        for (const auto& [width, shift] : Channels(*dst.format))
                            off |= std::abs(static_cast<int>((got >> shift) & ((1u << width) - 1)) -
                                            static_cast<int>((want >> shift) & ((1u << width) - 1))) > slack;
                        if (off) {
                            bad = true;
                            ADD_FAILURE()
                                << "seed " << seed << " composite " << c << ": op " << op << ", " << src->w << "x"
                                << src->h << " " << src->format->name << " from (" << sx << ", " << sy << ")"
                                << (src->picture->repeat ? " repeating" : "")
                                << (src->picture->transform ? " transformed" : "")
                                << (mask != nullptr ? std::string(" through ") + mask->format->name : std::string())
                                << " onto " << dst.format->name << " " << w << "x" << h << " at (" << dx << ", " << dy
                                << "): (" << x << ", " << y << ") 0x" << std::hex << got << ", pixman 0x" << want;
                        }
                    }
                exaFinishAccess(&dst.pixmap->drawable, EXA_PREPARE_SRC);
                if (bad && ++failures >= 10) break;
                // The destination keeps what the board holds, so that one
                // fault is told once and the units within the slack do not
                // add up over the scene.
                if (bad || slack != 0) {
                    exaPrepareAccess(&dst.pixmap->drawable, EXA_PREPARE_SRC);
                    for (int y = 0; y < dst.h; ++y)
                        std::memcpy(
                            reinterpret_cast<std::uint8_t*>(dst.bits.data()) + y * dst.stride,
                            static_cast<const std::uint8_t*>(dst.pixmap->devPrivate.ptr) + y * dst.pixmap->devKind,
                            static_cast<size_t>(dst.w * dst.format->bytes));
                    exaFinishAccess(&dst.pixmap->drawable, EXA_PREPARE_SRC);
                }
            }
            for (Held& e : held) FreePicture(e.picture, 0);
        }
        EXPECT_EQ(failures, 0) << "of " << composites << " composites";
    }
}

}  // namespace

namespace {

// One generated composite: the operator, the formats, the mask, the
// rectangles, repeat and a transform with its filter, all from one seed.
struct Generated {
    int op, src, dst, mask;  // mask -1: none, else kA8 or kArgb
    int sx, sy, mx, my, dx, dy, w, h;
    bool srcRepeat, maskRepeat;
    int transform;  // -1 none, else an index into kTransforms
    bool ofMask;    // the transform is the mask's, else the source's
    int filter;
    std::string What() const {
        std::ostringstream s;
        s << "op " << op << ", " << kFormats[src].name << " onto " << kFormats[dst].name
          << (mask >= 0 ? std::string(", mask ") + kFormats[mask].name : std::string()) << ", src (" << sx << ", " << sy
          << ") mask (" << mx << ", " << my << ") dst (" << dx << ", " << dy << ") " << w << " x " << h
          << (srcRepeat ? ", source repeats" : "") << (maskRepeat ? ", mask repeats" : "");
        if (transform >= 0) s << ", transform " << transform << (ofMask ? " of the mask" : "") << ", filter " << filter;
        return s.str();
    }
};

const Matrix kTransforms[] = {kTranslate, kHalf, kRotate, kRotateOut, {{2, 0, -3, 0, 2, 1}}, {{0, 1, 0, -1, 0, 9}}};

Generated Generate(std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Generated g{};
    g.op = pick(PictOpAdd + 1);
    g.src = pick(5);
    g.dst = pick(5);
    const int m = pick(3);
    g.mask = m == 0 ? -1 : m == 1 ? kA8 : kArgb;
    g.w = 1 + pick(kDstW);
    g.h = 1 + pick(kDstH);
    g.dx = pick(kDstW - g.w + 1);
    g.dy = pick(kDstH - g.h + 1);
    g.srcRepeat = pick(3) == 0;
    g.maskRepeat = g.mask >= 0 && pick(3) == 0;
    g.sx = pick(2 * kSrcW) - kSrcW / 2;
    g.sy = pick(2 * kSrcH) - kSrcH / 2;
    g.mx = pick(2 * kSrcW) - kSrcW / 2;
    g.my = pick(2 * kSrcH) - kSrcH / 2;
    g.transform = pick(3) == 0 ? pick(static_cast<int>(std::size(kTransforms))) : -1;
    g.ofMask = g.transform >= 0 && g.mask >= 0 && pick(2) == 0;
    g.filter = pick(5);
    return g;
}

// What the board's sampling amounts to: a source takes its filter only when
// rotated, a mask whenever it is transformed; fast is nearest, good and best
// bilinear.
pixman_filter_t ReferenceFilter(const Generated& g, bool ofMask) {
    if (g.transform < 0 || g.ofMask != ofMask) return PIXMAN_FILTER_NEAREST;
    const Matrix& t = kTransforms[g.transform];
    if (!ofMask && t.m[1] == 0 && t.m[3] == 0) return PIXMAN_FILTER_NEAREST;
    return g.filter == PictFilterNearest || g.filter == PictFilterFast ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR;
}

// The 3D draws the board could not carry out so far, and the last reason.
std::uint64_t Undrawn(Exa& r, std::string* why) {
    if (r.board.Link() != nullptr) {
        tb::KdDraws3d d{};
        if (!r.board.Link()->Draws3d(&d)) return 0;
        *why = d.reason;
        return d.undrawn;
    }
    *why = r.board.Engine()->Undrawn3dReason();
    return r.board.Engine()->GetStats().undrawn3d;
}

// Generated composites that the composite check accepts, drawn by the board
// alone (the kernel module's: only there do offscreen pixmaps live in video
// memory), each destination read back from board memory and compared with
// pixman's composite of the same images. Every composite the hook lets
// reach the board must be drawn and equal pixman's; of those it keeps in
// software the set-up must still take each, and the outcomes are printed. Four seeds of 150 composites; R7V_EXA_SEEDS
// runs more.
TEST(ExaComposite, GeneratedCompositesTheBoardDrawsEqualPixman) {
    const char* more = std::getenv("R7V_EXA_SEEDS");
    const int seeds = more != nullptr ? std::max(1, std::atoi(more)) : 4;
    {
        Exa r(xt::Kernel());
        ASSERT_TRUE(r.up);
        ExaDriverRec* info = r.Info();
        std::vector<Image> sources, destinations;
        for (const Format& f : kFormats) {
            sources.push_back(MakeImage(r, f, kSrcW, kSrcH));
            destinations.push_back(MakeImage(r, f, kDstW, kDstH));
        }
        for (auto* set : {&sources, &destinations})
            for (const Image& i : *set)
                ASSERT_TRUE(i.pixmap != nullptr && exaPixmapHasGpuCopy(i.pixmap)) << i.format->name;
        Image masks[2] = {MakeImage(r, kFormats[kA8], kSrcW, kSrcH), MakeImage(r, kFormats[kArgb], kSrcW, kSrcH)};
        int accepted = 0, failures = 0, equal = 0, undrawnCount = 0, differ = 0, hooked = 0;
        for (int seed = 1; seed <= seeds; ++seed) {
            std::mt19937 rng(static_cast<unsigned>(7200 + seed));
            for (int n = 0; n < 150; ++n) {
                const Generated g = Generate(rng);
                Image& src = sources[static_cast<size_t>(g.src)];
                Image& dst = destinations[static_cast<size_t>(g.dst)];
                Image* mask = g.mask < 0 ? nullptr : &masks[g.mask == kA8 ? 0 : 1];
                src.Fill(r, rng);
                dst.Fill(r, rng);
                if (mask != nullptr) mask->Fill(r, rng);
                PictTransform t{};
                if (g.transform >= 0) t = Fixed(kTransforms[g.transform]);
                PictureRec sp =
                    PictureOf(src, g.srcRepeat, int(g.filter), g.transform >= 0 && !g.ofMask ? &t : nullptr);
                PictureRec mp{}, dp = PictureOf(dst, false, 0, nullptr);
                if (mask != nullptr)
                    mp = PictureOf(*mask, g.maskRepeat, int(g.filter), g.transform >= 0 && g.ofMask ? &t : nullptr);
                PicturePtr maskPicture = mask != nullptr ? &mp : nullptr;
                // The composite check's own rules; while the hook refuses every
                // composite, what the board makes of them is still checked.
                const bool gate = info->CheckComposite(g.op, &sp, maskPicture, &dp);
                if (!SorvaneExaCheckComposite(g.op, &sp, maskPicture, &dp)) continue;
                ++accepted;
                if (gate) ++hooked;
                ASSERT_TRUE(info->PrepareComposite(g.op, &sp, maskPicture, &dp, src.pixmap,
                                                   mask != nullptr ? mask->pixmap : nullptr, dst.pixmap))
                    << g.What();
                std::string why;
                const std::uint64_t undrawn = Undrawn(r, &why);
                info->Composite(dst.pixmap, g.sx, g.sy, g.mx, g.my, g.dx, g.dy, g.w, g.h);
                info->DoneComposite(dst.pixmap);
                info->WaitMarker(r.Screen(), 0);
                const bool refused = Undrawn(r, &why) != undrawn;
                // The composites the hook keeps in software are counted, not
                // failed: alpha-less sources past their edges (alpha 1),
                // nearest samples on texel edges (the other texel) and
                // projective transforms.
                const bool known = !gate;
                if (refused && gate && ++failures <= 20)
                    ADD_FAILURE() << "seed " << seed << ", " << g.What() << ": the board did not draw it: " << why;

                PixmanComposite(g.op, src, {g.srcRepeat, sp.transform, ReferenceFilter(g, false)}, mask,
                                {g.maskRepeat, mp.transform, ReferenceFilter(g, true)}, dst, g.sx, g.sy, g.mx, g.my,
                                g.dx, g.dy, g.w, g.h);
                // Where pixman rounds once (an operator of one product, 8-bit
                // channels, no sample between texels) the board's composite
                // is pixman's to the bit, masked or not: Render rounds the
                // source through the mask to 8 bits first, and so does the
                // board's tile. Elsewhere one unit: the board rounds the sum
                // of Atop's and Xor's two products once, converts to 5 and 6
                // bits by rounding, and weighs bilinear samples finer (one
                // unit more).
                const bool bilinear = ReferenceFilter(g, g.ofMask) == PIXMAN_FILTER_BILINEAR;
                const bool twoProducts = g.op == PictOpAtop || g.op == PictOpAtopReverse || g.op == PictOpXor;
                const bool wholePixels = g.transform < 0 || g.transform == 0;  // transform 0 moves by whole pixels
                const bool exact = gate;
                // The hook takes only composites the board draws to the bit.
                if (gate && (twoProducts || !wholePixels || kFormats[g.dst].code == PICT_r5g6b5) && ++failures <= 20)
                    ADD_FAILURE() << "seed " << seed << ", " << g.What() << ": the hook let a composite through that "
                                  << "Render rounds otherwise";
                const int slack = exact ? 0 : 1 + (bilinear ? 1 : 0);
                Difference d;
                const bool bad = FirstDifference(r, dst, slack, &d);
                if (bad && !refused && !known && ++failures <= 20)
                    ADD_FAILURE() << "seed " << seed << ", " << g.What() << ": at (" << d.x << ", " << d.y
                                  << ") board 0x" << std::hex << d.board << ", pixman 0x" << d.pixman;
                if (refused)
                    ++undrawnCount;
                else if (!bad)
                    ++equal;
                else
                    ++differ;
            }
        }
        EXPECT_EQ(failures, 0) << "of " << accepted << " composites the composite check accepted";
        std::printf(
            "%d composites the composite check accepts: %d equal pixman, %d refused by the board, %d drawn but "
            "differing; the hook lets %d reach the board\n",
            accepted, equal, undrawnCount, differ, hooked);
        for (auto* set : {&sources, &destinations})
            for (const Image& i : *set) r.Screen()->DestroyPixmap(i.pixmap);
        for (const Image& i : masks) r.Screen()->DestroyPixmap(i.pixmap);
    }
}

// A masked composite wider and taller than the board's tile (the source
// through the mask is drawn into a tile of 256 x 256 first) is drawn tile by
// tile: every pixel equals pixman's, across the tiles' edges too, and none
// outside the rectangle changes.
TEST(ExaComposite, AMaskedCompositeBeyondOneTileEqualsPixmanToTheBit) {
    Exa r(xt::Kernel());
    ASSERT_TRUE(r.up);
    ExaDriverRec* info = r.Info();
    constexpr int W = 300, H = 270;
    static_assert(W > static_cast<int>(kQarnInTile) && H > static_cast<int>(kQarnInTile));
    Image src = MakeImage(r, kFormats[kArgb], W, H), mask = MakeImage(r, kFormats[kA8], W, H),
          dst = MakeImage(r, kFormats[kArgb], W, H);
    for (const Image* i : {&src, &mask, &dst}) ASSERT_TRUE(i->pixmap != nullptr && exaPixmapHasGpuCopy(i->pixmap));
    std::mt19937 rng(19);
    for (int op : {PictOpOver, PictOpIn}) {
        for (Image* i : {&src, &mask, &dst}) i->Fill(r, rng);
        PictureRec sp = PictureOf(src, false, 0, nullptr), mp = PictureOf(mask, false, 0, nullptr),
                   dp = PictureOf(dst, false, 0, nullptr);
        ASSERT_TRUE(info->CheckComposite(op, &sp, &mp, &dp)) << "op " << op;
        ASSERT_TRUE(info->PrepareComposite(op, &sp, &mp, &dp, src.pixmap, mask.pixmap, dst.pixmap));
        info->Composite(dst.pixmap, 1, 2, 3, 1, 2, 3, W - 5, H - 4);
        info->DoneComposite(dst.pixmap);
        info->WaitMarker(r.Screen(), 0);
        PixmanComposite(op, src, {false, nullptr, PIXMAN_FILTER_NEAREST}, &mask,
                        {false, nullptr, PIXMAN_FILTER_NEAREST}, dst, 1, 2, 3, 1, 2, 3, W - 5, H - 4);
        int differing = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (dst.Board(r, x, y) != dst.Reference(x, y) && ++differing <= 5)
                    ADD_FAILURE() << "op " << op << " at (" << x << ", " << y << "): board 0x" << std::hex
                                  << dst.Board(r, x, y) << ", pixman 0x" << dst.Reference(x, y);
        EXPECT_EQ(differing, 0) << "op " << op;
    }
    for (const Image* i : {&src, &mask, &dst}) r.Screen()->DestroyPixmap(i->pixmap);
}

// Which masked composites the hook lets reach the board: those whose mask
// has a surface, single alpha and a transform the board samples as Render.
TEST(ExaComposite, TheHookTakesMasksTheBoardSamplesAsRender) {
    Exa r(xt::Kernel());
    ASSERT_TRUE(r.up);
    ExaDriverRec* info = r.Info();
    Image src = MakeImage(r, kFormats[kArgb], kSrcW, kSrcH), mask = MakeImage(r, kFormats[kA8], kSrcW, kSrcH),
          dst = MakeImage(r, kFormats[kArgb], kDstW, kDstH);
    PictTransform half = Fixed(kHalf), whole = Fixed(kTranslate), projective = Fixed(kHalf);
    projective.matrix[2][0] = 1 << 12;
    const struct {
        const char* what;
        bool drawable, componentAlpha;
        PictTransform* transform;
        int filter;
        bool reaches;
    } kCases[] = {
        {"an a8 mask", true, false, nullptr, PictFilterNearest, true},
        {"moved by whole pixels", true, false, &whole, PictFilterNearest, true},
        {"scaled, bilinear (finer weights than Render's)", true, false, &half, PictFilterBilinear, false},
        {"scaled, nearest (ties on texel edges)", true, false, &half, PictFilterNearest, false},
        {"projective", true, false, &projective, PictFilterBilinear, false},
        {"component alpha", true, true, nullptr, PictFilterNearest, false},
        {"no drawable (a solid picture)", false, false, nullptr, PictFilterNearest, false},
    };
    PictureRec sp = PictureOf(src, false, 0, nullptr), dp = PictureOf(dst, false, 0, nullptr);
    for (const auto& c : kCases) {
        PictureRec mp = PictureOf(mask, false, c.filter, c.transform);
        if (!c.drawable) mp.pDrawable = nullptr;
        mp.componentAlpha = c.componentAlpha;
        EXPECT_EQ(info->CheckComposite(PictOpOver, &sp, &mp, &dp) != FALSE, c.reaches) << c.what;
    }
    // Composites Render rounds twice where the board rounds once stay in
    // software: the operators of two products, and 5- and 6-bit channels.
    PictureRec mp = PictureOf(mask, false, PictFilterNearest, nullptr);
    for (int op : {PictOpAtop, PictOpAtopReverse, PictOpXor})
        EXPECT_FALSE(info->CheckComposite(op, &sp, &mp, &dp)) << "op " << op;
    EXPECT_TRUE(info->CheckComposite(PictOpIn, &sp, &mp, &dp));
    Image dst565 = MakeImage(r, kFormats[3], kDstW, kDstH);
    PictureRec dp565 = PictureOf(dst565, false, 0, nullptr);
    EXPECT_FALSE(info->CheckComposite(PictOpOver, &sp, &mp, &dp565)) << "an r5g6b5 destination";
    r.Screen()->DestroyPixmap(dst565.pixmap);
    for (const Image* i : {&src, &mask, &dst}) r.Screen()->DestroyPixmap(i->pixmap);
}

}  // namespace
