// The Xv adaptor and its video back end on the stand-in server and the
// simulated board: the adaptor's record, attributes and image sizes as a
// client queries them, put-images of every listed image format read back
// from the board's memory against a conversion written from the colour
// formulas, the two surface pairs, recreation, clipping and the window
// wrappers.
// The render core's headers go before the X server's, whose macros clash with them.
#include "Linux/lib/libqarn/LinuxDevice.h"

#include <gtest/gtest.h>

#include "Linux/xdrv/XServerHeaders.h"

#include <X11/extensions/Xv.h>
#include <fourcc.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/lib/libqarn/QarnVideo.h"
#include "Linux/xdrv/sorvane_xv.h"
#include "WDDM/RsDevice.h"
#include "WDDM/RsDeviceConfig.h"
#include "testbed/xserver/XServerResources.h"
#include "testbed/xserver/XServerXv.h"
#include "testbed/xboard/XdrvRig.h"

namespace {

PixmapPtr WindowPixmap(WindowPtr w) { return w->drawable.pScreen->GetScreenPixmap(w->drawable.pScreen); }

// Colour of one pixel, from the conversion the board applies: Y, Cb, Cr on
// the unit scale; Y less 1/16 times the contrast plus the brightness; the
// chroma less 1/2 turned by the hue and scaled by the saturation; then the
// standard table (1.164, 1.596; 1.164, -0.392, -0.813; 1.164, 2.017).
struct Controls {
    int brightness = 0, contrast = 0, hue = 0, saturation = 0;  // attribute values
};
CARD32 Reference(int Y, int Cb, int Cr, const Controls& c) {
    const double b = c.brightness / 256.0, k = 1 + c.contrast / 128.0, h = 3.1415 * c.hue / 128.0,
                 s = 1 + c.saturation / 128.0;
    const double y = (Y / 255.0 - 1.0 / 16) * k + b;
    const double u0 = Cb / 255.0 - 0.5, v0 = Cr / 255.0 - 0.5;
    const double u = s * (u0 * std::cos(h) + v0 * std::sin(h)), v = s * (v0 * std::cos(h) - u0 * std::sin(h));
    auto ch = [](double x) { return static_cast<CARD32>(std::lround(std::fmin(1.0, std::fmax(0.0, x)) * 255.0)); };
    return ch(1.164 * y + 1.596 * v) << 16 | ch(1.164 * y - 0.392 * u - 0.813 * v) << 8 | ch(1.164 * y + 2.017 * u);
}

// A frame in a client's layout: planar images as Y, then the two chroma
// blocks at the offsets the adaptor reports; packed as pixel pairs.
struct Frame {
    int id, w, h;
    std::vector<std::uint8_t> bytes;
    int offsets[3] = {0, 0, 0};
    int pitches[3] = {0, 0, 0};
    bool Planar() const { return id == FOURCC_YV12 || id == FOURCC_I420; }
    // The Y, Cb and Cr of pixel (x, y).
    void Sample(int x, int y, int* Y, int* Cb, int* Cr) const {
        if (Planar()) {
            *Y = bytes[offsets[0] + y * pitches[0] + x];
            // An odd image's last column and row take the chroma before them.
            const int cx = x / 2 < w / 2 ? x / 2 : w / 2 - 1, cy = y / 2 < h / 2 ? y / 2 : h / 2 - 1;
            const int c = cy * pitches[1] + cx;
            const int uBlock = id == FOURCC_YV12 ? 2 : 1, vBlock = 3 - uBlock;
            *Cb = bytes[offsets[uBlock] + c], *Cr = bytes[offsets[vBlock] + c];
            return;
        }
        const std::uint8_t* pair = &bytes[y * pitches[0] + (x & ~1) * 2];
        const bool uyvy = id == FOURCC_UYVY;
        *Y = pair[(x & 1) * 2 + (uyvy ? 1 : 0)];
        *Cb = pair[uyvy ? 0 : 1], *Cr = pair[uyvy ? 2 : 3];
    }
};

class XvRig : public xt::Rig {
public:
    explicit XvRig(bool kernel) : xt::Rig(kernel ? xt::Kernel() : tb::SimXBoardOptions()) {}
    bool Start() {
        if (!Up()) return false;
        screen = server.Screen(0);
        screen->GetWindowPixmap = WindowPixmap;
        // The simulated board has no pixel unit to run the colour program:
        // the converting copy takes the render core's CPU conversion, in
        // board memory through the surfaces' locks.
        Board()->m_po2D->poConfig->Word(kOptWordEngineVeto) |= 8;
        return tb::XvAdaptors(screen).size() == 1;
    }
    tb::XvPort Port(int i = 0) const { return tb::XvPort{screen, 0, i}; }
    SorvaneXvPort* Record(int i = 0) const {
        return static_cast<SorvaneXvPort*>(tb::XvAdaptors(screen)[0].pPortPrivates[i].ptr);
    }
    QarnVideoPort* Video(int i = 0) const { return Record(i)->poVideo; }
    LinuxTexture* Desktop() const { return g_oXdrvHooks.pfnExaGetPixmapSurface(screen->GetScreenPixmap(screen)); }
    CARD32 Pixel(int x, int y) {
        LinuxTexture* t = Desktop();
        CARD32 v;
        std::memcpy(&v, board.Memory(t->GetAddress() + y * t->GetPitchBytes() + x * 4), 4);
        return v & 0xFFFFFF;
    }
    void Fill(int x0, int y0, int w, int h, CARD32 v) {
        LinuxTexture* t = Desktop();
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                std::memcpy(board.Memory(t->GetAddress() + y * t->GetPitchBytes() + x * 4), &v, 4);
    }
    void Finish() { Qarn2DFlushAndWait(Board()->m_po2D); }
    Frame MakeFrame(int id, int w, int h, unsigned seed) {
        Frame f{id, w, h, {}};
        unsigned short cw = static_cast<unsigned short>(w), chh = static_cast<unsigned short>(h);
        const int size = tb::XvQueryImageAttributes(Port(), id, &cw, &chh, f.pitches, f.offsets);
        f.bytes.resize(size);
        for (auto& b : f.bytes) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
        return f;
    }
    int Put(const Frame& f, WindowPtr w, int dw, int dh, int port = 0) {
        return tb::XvPutImage(Port(port), w, f.id, f.bytes, f.w, f.h, 0, 0, f.w, f.h, 0, 0, dw, dh);
    }

    ScreenPtr screen = nullptr;
};

TEST(XvAdaptor, TheAdaptorAsClientsSeeIt) {
    XvRig r(false);
    ASSERT_TRUE(r.Start());
    const XF86VideoAdaptorRec& a = tb::XvAdaptors(r.screen)[0];
    EXPECT_STREQ(a.name, "Tolvan R7V Blitter");
    EXPECT_EQ(a.type, 0x00020011u);
    EXPECT_EQ(a.flags, 0);
    EXPECT_EQ(a.nPorts, 32);
    ASSERT_EQ(a.nEncodings, 1);
    EXPECT_EQ(a.pEncodings[0].id, 0);
    EXPECT_STREQ(a.pEncodings[0].name, "XV_IMAGE");
    EXPECT_EQ(a.pEncodings[0].width, 2048);
    EXPECT_EQ(a.pEncodings[0].height, 2048);
    EXPECT_EQ(a.pEncodings[0].rate.numerator, 1);
    EXPECT_EQ(a.pEncodings[0].rate.denominator, 1);
    const int formats[4][2] = {{16, TrueColor}, {24, TrueColor}, {16, DirectColor}, {24, DirectColor}};
    ASSERT_EQ(a.nFormats, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.pFormats[i].depth, formats[i][0]);
        EXPECT_EQ(a.pFormats[i].x_class, formats[i][1]);
    }
    const int images[4] = {FOURCC_YUY2, FOURCC_YV12, FOURCC_I420, FOURCC_UYVY};
    ASSERT_EQ(a.nImages, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.pImages[i].id, images[i]);
    EXPECT_EQ(a.pImages[1].num_planes, 3);
    EXPECT_EQ(a.pImages[0].format, XvPacked);
    EXPECT_EQ(a.PutVideo, nullptr);
    EXPECT_EQ(a.PutStill, nullptr);
    EXPECT_EQ(a.GetVideo, nullptr);
    EXPECT_EQ(a.GetStill, nullptr);
    EXPECT_EQ(a.ReputImage, nullptr);
    // Four attributes advertised, each settable and gettable over -128..127.
    const std::vector<tb::XvAttributeInfo> attrs = tb::XvQueryPortAttributes(r.Port(31));
    const char* names[4] = {"XV_BRIGHTNESS", "XV_CONTRAST", "XV_HUE", "XV_SATURATION"};
    ASSERT_EQ(attrs.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(attrs[i].name, names[i]);
        EXPECT_EQ(attrs[i].flags, XvSettable | XvGettable);
        EXPECT_EQ(attrs[i].min, -128);
        EXPECT_EQ(attrs[i].max, 127);
    }
    // Every port has its own record and video port.
    for (int i = 0; i < 32; ++i) {
        ASSERT_NE(r.Video(i), nullptr);
        EXPECT_EQ(r.Video(i)->iDestinationFormat, -1);
        EXPECT_EQ(r.Record(i)->pDrawable, nullptr);
        if (i > 0) {
            EXPECT_NE(r.Video(i), r.Video(i - 1));
        }
    }
    // The window functions are wrapped.
    EXPECT_EQ(r.screen->PositionWindow, XvPositionWindow);
    EXPECT_EQ(r.screen->WindowExposures, XvWindowExposures);
    // The screen's close stops the ports and frees them with their surfaces
    // (the sanitizers' leak check sees any left).
    EXPECT_TRUE(r.server.CloseScreen(0));
}

TEST(XvAdaptor, GenericAdaptorsComeFirst) {
    tb::XvSetGenericAdaptorCount(2);
    XvRig r(false);
    const bool up = r.Up();
    tb::XvSetGenericAdaptorCount(0);
    ASSERT_TRUE(up);
    const auto& list = tb::XvAdaptors(r.server.Screen(0));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_STREQ(list[0].name, "generic");
    EXPECT_STREQ(list[2].name, "Tolvan R7V Blitter");
}

TEST(XvAdaptor, AttributesAndTheColourControlsTheyGive) {
    XvRig r(false);
    ASSERT_TRUE(r.Start());
    const tb::XvPort p = r.Port(3);
    INT32 v = -1;
    for (const char* name : {"XV_BRIGHTNESS", "XV_CONTRAST", "XV_HUE", "XV_SATURATION", "XV_COLORKEY"}) {
        EXPECT_EQ(tb::XvGetPortAttribute(p, name, &v), Success) << name;
        EXPECT_EQ(v, 0) << name;
    }
    EXPECT_EQ(tb::XvGetPortAttribute(p, "XV_AUTOPAINT_COLORKEY", &v), Success);
    EXPECT_EQ(v, 1);
    QarnVideoPort* video = r.Video(3);
    EXPECT_EQ(video->fContrast, 1.0f);
    EXPECT_EQ(video->fSaturation, 1.0f);
    struct Row {
        const char* name;
        INT32 value;
        int status;
        float QarnVideoPort::*field;
        float expect;
    } rows[] = {
        {"XV_HUE", 128, BadValue, nullptr, 0},
        {"XV_HUE", -129, BadValue, nullptr, 0},
        {"XV_HUE", -128, Success, &QarnVideoPort::fHue, -3.1415f},
        {"XV_HUE", 64, Success, &QarnVideoPort::fHue, 3.1415f / 2},
        {"XV_BRIGHTNESS", 64, Success, &QarnVideoPort::fBrightness, 0.25f},
        {"XV_BRIGHTNESS", -128, Success, &QarnVideoPort::fBrightness, -0.5f},
        {"XV_CONTRAST", -64, Success, &QarnVideoPort::fContrast, 0.5f},
        {"XV_SATURATION", 127, Success, &QarnVideoPort::fSaturation, 1.0f + 127.0f / 128},
        {"XV_COLORKEY", 5, BadMatch, nullptr, 0},
        {"XV_AUTOPAINT_COLORKEY", 0, BadMatch, nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.name << " " << row.value);
        EXPECT_EQ(tb::XvSetPortAttribute(p, row.name, row.value), row.status);
        if (row.field != nullptr) {
            EXPECT_FLOAT_EQ(video->*row.field, row.expect);
            EXPECT_EQ(tb::XvGetPortAttribute(p, row.name, &v), Success);
            EXPECT_EQ(v, row.value);
        }
    }
    // A refused value leaves the stored one.
    EXPECT_EQ(tb::XvGetPortAttribute(p, "XV_HUE", &v), Success);
    EXPECT_EQ(v, 64);
    // An atom the adaptor does not know.
    MakeAtom("XV_DOUBLE_BUFFER", 16, TRUE);
    EXPECT_EQ(tb::XvGetPortAttribute(p, "XV_DOUBLE_BUFFER", &v), BadMatch);
    EXPECT_EQ(tb::XvSetPortAttribute(p, "XV_DOUBLE_BUFFER", 1), BadMatch);
    // Ports keep their own values.
    EXPECT_EQ(tb::XvGetPortAttribute(r.Port(4), "XV_HUE", &v), Success);
    EXPECT_EQ(v, 0);
}

TEST(XvAdaptor, BestSizeAndImageAttributes) {
    XvRig r(false);
    ASSERT_TRUE(r.Start());
    unsigned w = 0, h = 0;
    tb::XvQueryBestSize(r.Port(), true, 320, 240, 1000, 700, &w, &h);
    EXPECT_EQ(w, 1000u);
    EXPECT_EQ(h, 700u);
    struct Row {
        int id;
        int w, h;
        int cw, ch;
        int pitches[3], offsets[3];
        int size;
    } rows[] = {
        {FOURCC_YV12, 3000, 1000, 2048, 1000, {2048, 1024, 1024}, {0, 2048000, 2560000}, 3072000},
        {FOURCC_YV12, 7, 5, 7, 5, {7, 3, 3}, {0, 35, 43}, 51},
        {FOURCC_I420, 640, 480, 640, 480, {640, 320, 320}, {0, 307200, 384000}, 460800},
        {FOURCC_YUY2, 7, 5, 7, 5, {14, 0, 0}, {0, 0, 0}, 70},
        {FOURCC_UYVY, 3000, 3000, 2048, 2048, {4096, 0, 0}, {0, 0, 0}, 2 * 2048 * 2048},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.id << std::dec << " " << row.w << "x" << row.h);
        unsigned short cw = static_cast<unsigned short>(row.w), ch = static_cast<unsigned short>(row.h);
        int pitches[3] = {0, 0, 0}, offsets[3] = {0, 0, 0};
        EXPECT_EQ(tb::XvQueryImageAttributes(r.Port(), row.id, &cw, &ch, pitches, offsets), row.size);
        EXPECT_EQ(cw, row.cw);
        EXPECT_EQ(ch, row.ch);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pitches[i], row.pitches[i]) << i;
            EXPECT_EQ(offsets[i], row.offsets[i]) << i;
        }
    }
}

// Every image format, unscaled and scaled, with and without colour
// controls, with both requesters: the window's pixels in board memory against
// the formulas.
TEST(XvPutImage, EveryFormatReadBackFromBoardMemory) {
    for (bool kernel : {false, true}) {
        SCOPED_TRACE(kernel ? "kernel module" : "direct");
        XvRig r(kernel);
        ASSERT_TRUE(r.Start());
        WindowPtr win = tb::NewWindow(r.screen, 0x400001, 100, 50, 48, 24);
        int port = 0;
        for (int id : {FOURCC_YV12, FOURCC_I420, FOURCC_YUY2, FOURCC_UYVY}) {
            for (const Controls& c : {Controls{}, Controls{20, -30, 40, 25}}) {
                for (int scale : {1, 2}) {
                    SCOPED_TRACE(testing::Message()
                                 << std::hex << id << std::dec << " scale " << scale << " hue " << c.hue);
                    const tb::XvPort p = r.Port(port);
                    tb::XvSetPortAttribute(p, "XV_BRIGHTNESS", c.brightness);
                    tb::XvSetPortAttribute(p, "XV_CONTRAST", c.contrast);
                    tb::XvSetPortAttribute(p, "XV_HUE", c.hue);
                    tb::XvSetPortAttribute(p, "XV_SATURATION", c.saturation);
                    const Frame f = r.MakeFrame(id, 24, 12, static_cast<unsigned>(id + scale + c.hue));
                    r.Fill(100, 50, 48, 24, 0x123456);
                    ASSERT_EQ(r.Put(f, win, 24 * scale, 12 * scale, port), Success);
                    r.Finish();
                    int bad = 0;
                    for (int y = 0; y < 12 * scale; ++y)
                        for (int x = 0; x < 24 * scale; ++x) {
                            int Y, Cb, Cr;
                            f.Sample(x / scale, y / scale, &Y, &Cb, &Cr);
                            const CARD32 want = Reference(Y, Cb, Cr, c), got = r.Pixel(100 + x, 50 + y);
                            for (int k = 0; k < 24; k += 8)
                                if (std::abs(int((want >> k) & 0xFF) - int((got >> k) & 0xFF)) > 1 && ++bad < 4)
                                    ADD_FAILURE()
                                        << "pixel " << x << "," << y << " got " << std::hex << got << " want " << want;
                        }
                    EXPECT_EQ(bad, 0);
                    // Outside the destination rectangle nothing changed.
                    if (scale == 1) {
                        EXPECT_EQ(r.Pixel(100 + 24, 50), 0x123456u);
                    }
                    ++port;
                }
            }
        }
    }
}

TEST(XvPutImage, OnlyTheVisibleBoxesReachTheWindow) {
    XvRig r(false);
    ASSERT_TRUE(r.Start());
    WindowPtr win = tb::NewWindow(r.screen, 0x400002, 200, 100, 32, 16);
    // Two visible pieces: the left 8 columns, and the lower right quarter.
    tb::SetClip(win, {BoxRec{200, 100, 208, 116}, BoxRec{216, 108, 232, 116}});
    r.Fill(200, 100, 32, 16, 0xABCDEF);
    const Frame f = r.MakeFrame(FOURCC_YUY2, 32, 16, 7);
    ASSERT_EQ(r.Put(f, win, 32, 16), Success);
    r.Finish();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool visible = x < 8 || (x >= 16 && y >= 8);
            int Y, Cb, Cr;
            f.Sample(x, y, &Y, &Cb, &Cr);
            const CARD32 got = r.Pixel(200 + x, 100 + y);
            if (!visible) {
                ASSERT_EQ(got, 0xABCDEFu) << x << "," << y;
            } else {
                const CARD32 want = Reference(Y, Cb, Cr, Controls{});
                for (int k = 0; k < 24; k += 8)
                    ASSERT_LE(std::abs(int((want >> k) & 0xFF) - int((got >> k) & 0xFF)), 1);
            }
        }
    EXPECT_EQ(r.Record()->iBoxCount, 3);  // the region's bands: one box above, two below
}

// A frame with no visible box is still submitted, but nothing of it is
// converted: the destination texture keeps the frame it held.
TEST(XvPutImage, NoClipBoxesSubmitsWithoutConverting) {
    XvRig r(false);
    ASSERT_TRUE(r.Start());
    WindowPtr win = tb::NewWindow(r.screen, 0x400003, 10, 10, 16, 8);
    const Frame a = r.MakeFrame(FOURCC_UYVY, 16, 8, 3), b = r.MakeFrame(FOURCC_UYVY, 16, 8, 4),
                c = r.MakeFrame(FOURCC_UYVY, 16, 8, 5);
    ASSERT_EQ(r.Put(a, win, 16, 8), Success);  // into the textures of pair 0
    ASSERT_EQ(r.Put(b, win, 16, 8), Success);  // pair 1
    tb::SetClip(win, {});
    r.Fill(10, 10, 16, 8, 0x010203);
    ASSERT_EQ(r.Put(c, win, 16, 8), Success);  // pair 0 again
    r.Finish();
    QarnVideoPort* v = r.Video();
    EXPECT_NE(v->aullFence[0], 0u);
    EXPECT_EQ(v->uiCurrent, 1u);
    EXPECT_EQ(r.Record()->iBoxCount, 0);
    EXPECT_EQ(r.Pixel(10, 10), 0x010203u);
    void* pv = nullptr;
    MUINT32 pitch = 0;
    ASSERT_TRUE(v->apoDestination[0]->Lock(&pv, &pitch));
    int bad = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            int Y, Cb, Cr;
            a.Sample(x, y, &Y, &Cb, &Cr);
            CARD32 got;
            std::memcpy(&got, static_cast<std::uint8_t*>(pv) + y * pitch + x * 4, 4);
            const CARD32 want = Reference(Y, Cb, Cr, Controls{});
            for (int k = 0; k < 24; k += 8)
                if (std::abs(int((want >> k) & 0xFF) - int((got >> k) & 0xFF)) > 1 && ++bad < 4)
                    ADD_FAILURE() << "pixel " << x << "," << y << " got " << std::hex << got << " want " << want;
        }
    v->apoDestination[0]->Unlock();
    EXPECT_EQ(bad, 0);
}

// Planar frames lock their planes together for the conversion: every one
// of those locks ends, so the board's mappings never run out and a frame
// long after the first still shows.
TEST(XvPutImage, PlanarFramesKeepComingThrough) {
    XvRig r(false);
    ASSERT_TRUE(r.Start());
    constexpr int kW = 1024, kH = 512;
    WindowPtr win = tb::NewWindow(r.screen, 0x400009, 0, 0, kW, kH);
    tb::SetClip(win, {BoxRec{0, 0, 64, 32}});
    const Frame f = r.MakeFrame(FOURCC_YV12, kW, kH, 11);
    for (int i = 0; i < 400; ++i) {
        if (i == 399) r.Fill(0, 0, 64, 32, 0x0A0B0C);
        ASSERT_EQ(r.Put(f, win, kW, kH), Success) << "frame " << i;
    }
    r.Finish();
    int bad = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            int Y, Cb, Cr;
            f.Sample(x, y, &Y, &Cb, &Cr);
            const CARD32 want = Reference(Y, Cb, Cr, Controls{}), got = r.Pixel(x, y);
            for (int k = 0; k < 24; k += 8)
                if (std::abs(int((want >> k) & 0xFF) - int((got >> k) & 0xFF)) > 1 && ++bad < 4)
                    ADD_FAILURE() << "pixel " << x << "," << y << " got " << std::hex << got << " want " << want;
        }
    EXPECT_EQ(bad, 0);
}

TEST(XvPutImage, PairsAlternateAndSizeChangesRecreate) {
    for (bool kernel : {false, true}) {
        SCOPED_TRACE(kernel ? "kernel module" : "direct");
        XvRig r(kernel);
        ASSERT_TRUE(r.Start());
        // The kernel road moves every frame through the device node: an eighth of the sizes keeps it quick.
        const int k = kernel ? 8 : 1;
        WindowPtr win = tb::NewWindow(r.screen, 0x400004, 0, 0, 800, 600);
        QarnVideoPort* v = r.Video();
        const Frame small = r.MakeFrame(FOURCC_YV12, 640 / k, 480 / k, 1);
        ASSERT_EQ(r.Put(small, win, 640 / k, 480 / k), Success);
        EXPECT_EQ(v->uiCurrent, 1u);
        ASSERT_NE(v->apoUpload[0], nullptr);
        ASSERT_NE(v->apoUpload[1], nullptr);
        EXPECT_NE(v->apoUpload[0], v->apoUpload[1]);
        EXPECT_EQ(v->apoUpload[0]->GetFormat(), 60u);
        EXPECT_EQ(v->iDestinationFormat, static_cast<MINT32>(r.Desktop()->GetFormat()));
        const MUINT64 first = v->aullFence[0];
        EXPECT_NE(first, 0u);
        EXPECT_EQ(v->aullFence[1], 0u);
        ASSERT_EQ(r.Put(small, win, 640 / k, 480 / k), Success);
        EXPECT_EQ(v->uiCurrent, 0u);
        const MUINT64 second = v->aullFence[1];
        EXPECT_GT(second, first);
        // The third takes pair 0 again, after its fence.
        ASSERT_EQ(r.Put(small, win, 640 / k, 480 / k), Success);
        EXPECT_EQ(v->uiCurrent, 1u);
        EXPECT_GT(v->aullFence[0], second);
        EXPECT_EQ(v->aullFence[1], second);
        // A new image size: both fences waited for, the uploads made anew at the new size, pair 0 first.
        const Frame large = r.MakeFrame(FOURCC_YV12, 720 / k, 576 / k, 2);
        ASSERT_EQ(r.Put(large, win, 640 / k, 480 / k), Success);
        EXPECT_EQ(v->apoUpload[0]->GetWidth(), 720u / k);
        EXPECT_EQ(v->apoUpload[1]->GetHeight(), 576u / k);
        EXPECT_EQ(v->usSourceWidth, 720 / k);
        EXPECT_EQ(v->uiCurrent, 1u);
        EXPECT_EQ(v->aullFence[1], 0u);
        // A new drawable size: the destinations are made anew.
        ASSERT_EQ(r.Put(large, win, 800 / k, 600 / k), Success);
        EXPECT_EQ(v->apoDestination[0]->GetWidth(), 800u / k);
        EXPECT_EQ(v->apoDestination[1]->GetHeight(), 600u / k);
        EXPECT_EQ(v->uiCurrent, 1u);
        // Another format at the same size also recreates.
        const Frame packed = r.MakeFrame(FOURCC_YUY2, 720 / k, 576 / k, 3);
        ASSERT_EQ(r.Put(packed, win, 800 / k, 600 / k), Success);
        EXPECT_EQ(v->apoUpload[0]->GetFormat(), 69u);
    }
}

TEST(XvPutImage, I420AndYV12PlanesInTheUploadSurface) {
    for (bool kernel : {false, true}) {
        SCOPED_TRACE(kernel ? "kernel module" : "direct");
        XvRig r(kernel);
        ASSERT_TRUE(r.Start());
        WindowPtr win = tb::NewWindow(r.screen, 0x400005, 0, 0, 64, 32);
        for (int id : {FOURCC_I420, FOURCC_YV12}) {
            const Frame f = r.MakeFrame(id, 16, 8, static_cast<unsigned>(id));
            ASSERT_EQ(r.Put(f, win, 16, 8), Success);
            r.Finish();
            // The pair just used: the one before the next.
            LinuxTexture* up = r.Video()->apoUpload[1 - r.Video()->uiCurrent];
            RsSurface* level = up->GetLevelSurfacePart(0);
            // Plane 1 holds V, plane 2 holds U: I420's first chroma block is U, YV12's is V.
            const int firstPlane = id == FOURCC_I420 ? 2 : 1;
            for (int plane = 0; plane < 3; ++plane) {
                RsSurface* s = level->GetPlane(plane);
                ASSERT_NE(s, nullptr);
                RsLockRequest q{};
                q.uiFlags = kLockReadOnly;
                ASSERT_EQ(s->Lock(&q), kLockDone);
                const int block = plane == 0 ? 0 : plane == firstPlane ? 1 : 2;
                const int w = plane == 0 ? 16 : 8, h = plane == 0 ? 8 : 4;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(static_cast<const std::uint8_t*>(q.pvData)[y * q.uiPitch + x],
                                  f.bytes[f.offsets[block] + y * f.pitches[block] + x])
                            << "plane " << plane << " at " << x << "," << y;
                s->Unlock(&q);
            }
        }
    }
}

TEST(XvPutImage, RefusedRequests) {
    XvRig r(false);
    ASSERT_TRUE(r.Start());
    WindowPtr win = tb::NewWindow(r.screen, 0x400006, 0, 0, 64, 32);
    Frame f = r.MakeFrame(FOURCC_YV12, 16, 8, 5);
    // Too little data for the image (the server's length check).
    std::vector<std::uint8_t> shortData(f.bytes.begin(), f.bytes.end() - 1);
    EXPECT_EQ(tb::XvPutImage(r.Port(), win, f.id, shortData, 16, 8, 0, 0, 16, 8, 0, 0, 16, 8), BadLength);
    // An image wider than the adaptor's limit.
    std::vector<std::uint8_t> wide(2 * 2100 * 2, 0);
    EXPECT_EQ(tb::XvPutImage(r.Port(), win, FOURCC_YUY2, wide, 2100, 2, 0, 0, 16, 2, 0, 0, 16, 2), BadValue);
    // An empty drawable.
    EXPECT_EQ(tb::XvPutImage(r.Port(), win, f.id, f.bytes, 16, 8, 0, 0, 16, 8, 0, 0, 0, 8), BadValue);
    EXPECT_EQ(r.Video()->apoUpload[0], nullptr);
    // A source rectangle past the image is clipped to it.
    r.Fill(0, 0, 16, 8, 0x555555);
    EXPECT_EQ(tb::XvPutImage(r.Port(), win, f.id, f.bytes, 16, 8, 8, 4, 100, 100, 0, 0, 8, 4), Success);
    r.Finish();
    int Y, Cb, Cr;
    f.Sample(8 + 3, 4 + 2, &Y, &Cb, &Cr);
    const CARD32 want = Reference(Y, Cb, Cr, Controls{}), got = r.Pixel(3, 2);
    for (int k = 0; k < 24; k += 8) EXPECT_LE(std::abs(int((want >> k) & 0xFF) - int((got >> k) & 0xFF)), 1);
    // Odd sizes: the chroma blocks are read at the offsets the client was given.
    const Frame odd = r.MakeFrame(FOURCC_YV12, 7, 5, 11);
    r.Fill(0, 0, 16, 8, 0x555555);
    ASSERT_EQ(tb::XvPutImage(r.Port(1), win, odd.id, odd.bytes, 7, 5, 0, 0, 7, 5, 0, 0, 7, 5), Success);
    r.Finish();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            odd.Sample(x, y, &Y, &Cb, &Cr);
            const CARD32 w = Reference(Y, Cb, Cr, Controls{}), g = r.Pixel(x, y);
            for (int k = 0; k < 24; k += 8)
                ASSERT_LE(std::abs(int((w >> k) & 0xFF) - int((g >> k) & 0xFF)), 1) << x << "," << y;
        }
    // A source rectangle wholly outside the image draws nothing.
    r.Fill(0, 0, 16, 8, 0x555555);
    EXPECT_EQ(tb::XvPutImage(r.Port(), win, f.id, f.bytes, 16, 8, 20, 0, 8, 8, 0, 0, 8, 8), Success);
    r.Finish();
    EXPECT_EQ(r.Pixel(0, 0), 0x555555u);
}

TEST(XvWindows, MovesOverAVideoAndExposuresStopIt) {
    XvRig r(false);
    ASSERT_TRUE(r.Start());
    WindowPtr video = tb::NewWindow(r.screen, 0x400007, 100, 100, 64, 32);
    WindowPtr other = tb::NewWindow(r.screen, 0x400008, 300, 300, 20, 20);
    const Frame f = r.MakeFrame(FOURCC_YUY2, 16, 8, 9);
    ASSERT_EQ(r.Put(f, video, 64, 32), Success);
    QarnVideoPort* v = r.Video();
    ASSERT_EQ(r.Record()->pDrawable, &video->drawable);
    // Moving the video window itself does not stop it.
    EXPECT_TRUE(r.screen->PositionWindow(video, 100, 100));
    EXPECT_EQ(v->uiPauses, 0u);
    // A window clear of it neither.
    EXPECT_TRUE(r.screen->PositionWindow(other, 300, 300));
    EXPECT_EQ(v->uiPauses, 0u);
    // Another window (20 x 20) moved over it stops it: its right and bottom
    // edges reaching the video's left and top edges count, its left and top
    // edges on the video's right and bottom edges do not.
    struct Move {
        int x, y;
        unsigned pauses;
    } moves[] = {{150, 120, 1}, {80, 80, 2}, {164, 100, 2}, {79, 100, 2}, {80, 100, 3}, {100, 132, 3}, {100, 131, 4}};
    for (const Move& m : moves) {
        other->drawable.x = static_cast<INT16>(m.x);
        other->drawable.y = static_cast<INT16>(m.y);
        EXPECT_TRUE(r.screen->PositionWindow(other, m.x, m.y));
        EXPECT_EQ(v->uiPauses, m.pauses) << m.x << "," << m.y;
    }
    // Exposures stop the window's video only while it is validated and shows nothing.
    const unsigned before = v->uiPauses;
    r.screen->WindowExposures(video, nullptr);
    EXPECT_EQ(v->uiPauses, before);
    // Validation data (only its presence counts).
    alignas(8) unsigned char validate[64] = {};
    video->valdata = reinterpret_cast<ValidatePtr>(validate);
    RegionRec some;
    BoxRec box = {100, 100, 110, 110};
    RegionInit(&some, &box, 1);
    r.screen->WindowExposures(video, &some);
    EXPECT_EQ(v->uiPauses, before);
    r.screen->WindowExposures(video, nullptr);
    EXPECT_EQ(v->uiPauses, before + 1);
    RegionRec none;
    RegionNull(&none);
    r.screen->WindowExposures(video, &none);
    EXPECT_EQ(v->uiPauses, before + 2);
    RegionUninit(&some);
    video->valdata = nullptr;
    // The window goes: the server shuts its port down; a later move reads nothing of it.
    tb::DestroyWindow(video);
    EXPECT_EQ(r.Record()->pDrawable, nullptr);
    EXPECT_EQ(v->apoUpload[0], nullptr);
    EXPECT_EQ(v->apoDestination[0], nullptr);
    EXPECT_TRUE(r.screen->PositionWindow(other, 100, 100));
    tb::DestroyWindow(other);
    EXPECT_TRUE(r.server.CloseScreen(0));
}

}  // namespace

namespace {

// Refuses every allocation while armed.
class RefusingAllocator : public IAllocator {
public:
    explicit RefusingAllocator(IAllocator* real) : real_(real) {}
    void* Alloc(MUINT32 size) override { return armed ? nullptr : real_->Alloc(size); }
    void Free(void* p) override { real_->Free(p); }
    IAllocator* real_;
    bool armed = false;
};

TEST(XvPutImage, SurfacesThatCannotBeMadeAnswerBadAllocAndTouchNothing) {
    XvRig r(false);
    ASSERT_TRUE(r.Start());
    WindowPtr win = tb::NewWindow(r.screen, 0x400009, 0, 0, 64, 32);
    const Frame f = r.MakeFrame(FOURCC_I420, 16, 8, 13);
    IAllocator* real = g_poAllocator;
    RefusingAllocator refusing(real);
    g_poAllocator = &refusing;
    refusing.armed = true;
    const int status = r.Put(f, win, 16, 8);
    refusing.armed = false;
    g_poAllocator = real;
    EXPECT_EQ(status, BadAlloc);
    QarnVideoPort* v = r.Video();
    EXPECT_EQ(v->apoUpload[0], nullptr);
    EXPECT_EQ(v->apoUpload[1], nullptr);
    EXPECT_EQ(v->apoDestination[0], nullptr);
    EXPECT_EQ(v->uiCurrent, 0u);
    EXPECT_EQ(v->aullFence[0], 0u);
    // Memory back: the next frame goes through.
    r.Fill(0, 0, 16, 8, 0x222222);
    ASSERT_EQ(r.Put(f, win, 16, 8), Success);
    r.Finish();
    EXPECT_NE(r.Pixel(0, 0), 0x222222u);
    EXPECT_EQ(v->uiCurrent, 1u);
}

}  // namespace
