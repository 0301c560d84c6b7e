/* An X client that draws one fixed scene with the core protocol and Render
 * into a window and into a pixmap, then writes both images (XGetImage,
 * ZPixmap, 32 bits per pixel, the low 24 bits of each pixel) to standard
 * output: solid fills under several raster operations and a plane mask,
 * tiled fills, overlapping copies, lines, PutImage, CopyPlane, composites
 * (Over with alpha, through an a8 mask, Add, a repeating source, a scaled
 * source) and a glyph run.
 * Usage: exa-xclient > images  (DISPLAY names the server; depth 24;
 * EXA_SCENE a mask of the parts drawn: 0x01 fills, 0x02 tiles, 0x04
 * PutImage, 0x08 copies, 0x10 lines, 0x20 CopyPlane, 0x40 composites, 0x80
 * glyphs, 0x100 a toolkit's panel: ARGB icons, some scaled, anti-aliased
 * text in solid and patterned ink, translucent overlays and a shadow). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { W = 256, H = 192 };

static unsigned Hash(unsigned x, unsigned y, unsigned seed) {
    unsigned h = x * 73856093u ^ y * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

/* A Render picture of depth 32 with premultiplied pixels from a hash. */
static Picture ArgbPicture(Display* d, Window root, XRenderPictFormat* f, int w, int h, unsigned seed, Pixmap* out) {
    Pixmap p = XCreatePixmap(d, root, w, h, 32);
    XImage* i = XCreateImage(d, NULL, 32, ZPixmap, 0, calloc((size_t)w * h, 4), w, h, 32, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned v = Hash(x, y, seed), a = v >> 24;
            unsigned r = ((v >> 16) & 255) * a / 255, g = ((v >> 8) & 255) * a / 255, b = (v & 255) * a / 255;
            XPutPixel(i, x, y, a << 24 | r << 16 | g << 8 | b);
        }
    GC gc = XCreateGC(d, p, 0, NULL);
    XPutImage(d, p, gc, i, 0, 0, 0, 0, w, h);
    XFreeGC(d, gc);
    XDestroyImage(i);
    *out = p;
    return XRenderCreatePicture(d, p, f, 0, NULL);
}

/* The parts of the scene EXA_SCENE picks (all by default). */
static unsigned Parts(void) {
    const char* s = getenv("EXA_SCENE");
    return s != NULL ? (unsigned)strtoul(s, NULL, 0) : ~0u;
}

static void Scene(Display* d, Drawable dst, Window root, Visual* visual) {
    GC gc = XCreateGC(d, dst, 0, NULL);
    const unsigned parts = Parts();
    if (parts & 0x01) {
        /* Solid fills. */
        XSetForeground(d, gc, 0x203040);
        XFillRectangle(d, dst, gc, 0, 0, W, H);
        const int rops[] = {GXcopy, GXxor, GXand, GXor, GXinvert, GXequiv, GXnand, GXset};
        for (int i = 0; i < 8; ++i) {
            XSetFunction(d, gc, rops[i]);
            XSetForeground(d, gc, Hash(i, 1, 7) & 0xFFFFFF);
            XSetPlaneMask(d, gc, i == 3 ? 0x00FF00FF : AllPlanes);
            XRectangle r[3] = {
                {(short)(4 + i * 30), 4, 20, 12}, {(short)(10 + i * 30), 10, 12, 20}, {(short)(2 + i * 30), 26, 26, 3}};
            XFillRectangles(d, dst, gc, r, 3);
        }
    }
    XSetFunction(d, gc, GXcopy);
    XSetPlaneMask(d, gc, AllPlanes);
    if (parts & 0x02) {
        /* Tiled fills with 1 x 1, 8 x 8 and 64 x 4 tiles. */
        const int sizes[3][2] = {{1, 1}, {8, 8}, {64, 4}};
        for (int t = 0; t < 3; ++t) {
            Pixmap tile = XCreatePixmap(d, root, sizes[t][0], sizes[t][1], 24);
            GC tg = XCreateGC(d, tile, 0, NULL);
            for (int y = 0; y < sizes[t][1]; ++y)
                for (int x = 0; x < sizes[t][0]; ++x) {
                    XSetForeground(d, tg, Hash(x, y, 11 + t) & 0xFFFFFF);
                    XDrawPoint(d, tile, tg, x, y);
                }
            XSetFillStyle(d, gc, FillTiled);
            XSetTile(d, gc, tile);
            XSetTSOrigin(d, gc, 3 * t, 5);
            XFillRectangle(d, dst, gc, 4 + 60 * t, 36, 50, 30);
            XSetFillStyle(d, gc, FillSolid);
            XFreeGC(d, tg);
            XFreePixmap(d, tile);
        }
    }
    if (parts & 0x04) {
        /* PutImage of a gradient. */
        XImage* img = XCreateImage(d, visual, 24, ZPixmap, 0, calloc(64 * 40, 4), 64, 40, 32, 0);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 64; ++x)
                XPutPixel(img, x, y, (unsigned)(x * 4) << 16 | (unsigned)(y * 6) << 8 | ((x ^ y) & 255));
        XPutImage(d, dst, gc, img, 0, 0, 190, 36, 64, 40);
        XDestroyImage(img);
    }
    if (parts & 0x08) {
        /* Overlapping copies in four directions. */
        XCopyArea(d, dst, dst, gc, 0, 0, 120, 60, 5, 3);
        XCopyArea(d, dst, dst, gc, 10, 10, 100, 50, 2, 1);
        XCopyArea(d, dst, dst, gc, 130, 36, 120, 40, 126, 40);
        XCopyArea(d, dst, dst, gc, 4, 36, 60, 30, 60, 70);
    }
    if (parts & 0x10) {
        /* Lines: horizontal, vertical, diagonal, wide, dashed. */
        XSetForeground(d, gc, 0xF0E010);
        XDrawLine(d, dst, gc, 0, 100, 255, 100);
        XDrawLine(d, dst, gc, 128, 80, 128, 191);
        XDrawLine(d, dst, gc, 0, 80, 200, 191);
        XSetLineAttributes(d, gc, 5, LineSolid, CapButt, JoinMiter);
        XDrawLine(d, dst, gc, 10, 180, 120, 120);
        XSetLineAttributes(d, gc, 0, LineOnOffDash, CapNotLast, JoinMiter);
        XDrawRectangle(d, dst, gc, 140, 110, 100, 60);
        XSetLineAttributes(d, gc, 0, LineSolid, CapButt, JoinMiter);
    }
    if (parts & 0x20) {
        /* CopyPlane of a bitmap. */
        Pixmap bits = XCreatePixmap(d, root, 32, 24, 1);
        GC bg = XCreateGC(d, bits, 0, NULL);
        XSetForeground(d, bg, 0);
        XFillRectangle(d, bits, bg, 0, 0, 32, 24);
        XSetForeground(d, bg, 1);
        for (int i = 0; i < 24; i += 3) XDrawLine(d, bits, bg, 0, i, 31, 23 - i);
        XSetForeground(d, gc, 0x10F040);
        XSetBackground(d, gc, 0x400010);
        XCopyPlane(d, bits, dst, gc, 0, 0, 32, 24, 200, 150, 1);
        XFreeGC(d, bg);
        XFreePixmap(d, bits);
    }
    /* Render. */
    XRenderPictFormat* argb = XRenderFindStandardFormat(d, PictStandardARGB32);
    XRenderPictFormat* a8 = XRenderFindStandardFormat(d, PictStandardA8);
    XRenderPictFormat* rgb = XRenderFindVisualFormat(d, visual);
    Picture target = XRenderCreatePicture(d, dst, rgb, 0, NULL);
    if (parts & 0x40) {
        Pixmap sp;
        Picture src = ArgbPicture(d, root, argb, 40, 30, 21, &sp);
        XRenderComposite(d, PictOpOver, src, None, target, 0, 0, 0, 0, 10, 120, 40, 30);
        XRenderComposite(d, PictOpAdd, src, None, target, 5, 5, 0, 0, 60, 120, 35, 25);
        Pixmap maskPixmap = XCreatePixmap(d, root, 40, 30, 8);
        Picture mask = XRenderCreatePicture(d, maskPixmap, a8, 0, NULL);
        XRenderColor clear = {0, 0, 0, 0}, half = {0, 0, 0, 0x8080};
        XRenderFillRectangle(d, PictOpSrc, mask, &clear, 0, 0, 40, 30);
        XRenderFillRectangle(d, PictOpSrc, mask, &half, 5, 5, 30, 20);
        XRenderComposite(d, PictOpOver, src, mask, target, 0, 0, 0, 0, 100, 125, 40, 30);
        XRenderPictureAttributes repeat = {.repeat = RepeatNormal};
        XRenderChangePicture(d, src, CPRepeat, &repeat);
        XRenderComposite(d, PictOpOver, src, None, target, 30, 20, 0, 0, 150, 80, 90, 28);
        repeat.repeat = RepeatNone;
        XRenderChangePicture(d, src, CPRepeat, &repeat);
        XTransform half2 = {{{XDoubleToFixed(0.5), 0, 0}, {0, XDoubleToFixed(0.5), 0}, {0, 0, XDoubleToFixed(1)}}};
        XRenderSetPictureTransform(d, src, &half2);
        XRenderComposite(d, PictOpOver, src, None, target, 0, 0, 0, 0, 180, 2, 60, 40);
        XRenderFreePicture(d, mask);
        XFreePixmap(d, maskPixmap);
        XRenderFreePicture(d, src);
        XFreePixmap(d, sp);
    }
    if (parts & 0x80) {
        /* A glyph run: twelve a8 glyphs of 9 x 11, drawn twice over. */
        GlyphSet gs = XRenderCreateGlyphSet(d, a8);
        char data[12][12 * 11];
        XGlyphInfo info[12];
        Glyph ids[12];
        for (int g = 0; g < 12; ++g) {
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < 12; ++x) data[g][y * 12 + x] = x < 9 ? (char)(Hash(x, y, 40 + g) & 255) : 0;
            info[g] = (XGlyphInfo){9, 11, 0, 11, 10, 0};
            ids[g] = 'a' + g;
        }
        XRenderAddGlyphs(d, gs, ids, info, 12, data[0], sizeof data);
        XRenderColor ink = {0xFFFF, 0x8000, 0x1000, 0xFFFF};
        Picture solid = XRenderCreateSolidFill(d, &ink);
        XRenderCompositeString8(d, PictOpOver, solid, target, a8, gs, 0, 0, 8, 170, "abcdefghijkl", 12);
        XRenderCompositeString8(d, PictOpOver, solid, target, a8, gs, 0, 0, 12, 186, "lkjihgfedcba", 12);
        XRenderFreePicture(d, solid);
        XRenderFreeGlyphSet(d, gs);
    }
    if (parts & 0x100) {
        /* What a toolkit draws: a panel, icons in ARGB (at their size and
         * scaled by 1.5, bilinear), a translucent selection band and a
         * shadow whose alpha falls off, anti-aliased text in solid and in
         * patterned ink, and a translucent tooltip over all of it. */
        XRenderColor panel = {0xE000, 0xE400, 0xE800, 0xFFFF};
        XRenderFillRectangle(d, PictOpSrc, target, &panel, 0, 96, W, 96);
        Pixmap ip[3];
        Picture icon[3];
        for (int k = 0; k < 3; ++k) icon[k] = ArgbPicture(d, root, argb, 16 + 8 * k, 16 + 8 * k, 60 + k, &ip[k]);
        for (int k = 0; k < 3; ++k)
            XRenderComposite(d, PictOpOver, icon[k], None, target, 0, 0, 0, 0, 6 + 40 * k, 100, 16 + 8 * k, 16 + 8 * k);
        XTransform grow = {
            {{XDoubleToFixed(2.0 / 3), 0, 0}, {0, XDoubleToFixed(2.0 / 3), 0}, {0, 0, XDoubleToFixed(1)}}};
        XRenderSetPictureTransform(d, icon[0], &grow);
        XRenderSetPictureFilter(d, icon[0], FilterBilinear, NULL, 0);
        XRenderComposite(d, PictOpOver, icon[0], None, target, 0, 0, 0, 0, 130, 100, 24, 24);
        /* The shadow: an ARGB pixmap of black whose alpha falls off downwards. */
        Pixmap shp = XCreatePixmap(d, root, 64, 8, 32);
        Picture shadow = XRenderCreatePicture(d, shp, argb, 0, NULL);
        for (int y = 0; y < 8; ++y) {
            XRenderColor c = {0, 0, 0, (unsigned short)(0x7000 - y * 0xE00)};
            XRenderFillRectangle(d, PictOpSrc, shadow, &c, 0, y, 64, 1);
        }
        XRenderComposite(d, PictOpOver, shadow, None, target, 0, 0, 0, 0, 160, 130, 64, 8);
        XRenderColor band = {0x1000, 0x3000, 0x8000, 0x6000};
        XRenderFillRectangle(d, PictOpOver, target, &band, 4, 128, 150, 14);
        /* Anti-aliased glyphs: a8 coverage with soft edges. */
        GlyphSet gs = XRenderCreateGlyphSet(d, a8);
        char data[6][8 * 10];
        XGlyphInfo info[6];
        Glyph ids[6];
        for (int g = 0; g < 6; ++g) {
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 8; ++x) {
                    int dx = 2 * x - 7, dy = 2 * y - 9, r = dx * dx + dy * dy, e = 40 + 8 * g - r;
                    data[g][y * 8 + x] = (char)(e <= 0 ? 0 : e >= 32 ? 255 : e * 8);
                }
            info[g] = (XGlyphInfo){7, 10, 0, 10, 8, 0};
            ids[g] = 'm' + g;
        }
        XRenderAddGlyphs(d, gs, ids, info, 6, data[0], sizeof data);
        XRenderColor ink = {0x2000, 0x2000, 0x2800, 0xFFFF};
        Picture solid = XRenderCreateSolidFill(d, &ink);
        XRenderCompositeString8(d, PictOpOver, solid, target, a8, gs, 0, 0, 8, 160, "mnopqrmnop", 10);
        XRenderPictureAttributes repeat = {.repeat = RepeatNormal};
        XRenderChangePicture(d, icon[1], CPRepeat, &repeat);
        XRenderCompositeString8(d, PictOpOver, icon[1], target, a8, gs, 0, 0, 100, 160, "rqponm", 6);
        /* The tooltip: a translucent ARGB box with a border, over text and icons. */
        Pixmap tp = XCreatePixmap(d, root, 70, 20, 32);
        Picture tip = XRenderCreatePicture(d, tp, argb, 0, NULL);
        XRenderColor edge = {0x3000, 0x3000, 0x3000, 0xC000}, fill = {0xD000, 0xD000, 0x9000, 0xD800};
        XRenderFillRectangle(d, PictOpSrc, tip, &edge, 0, 0, 70, 20);
        XRenderFillRectangle(d, PictOpSrc, tip, &fill, 1, 1, 68, 18);
        XRenderComposite(d, PictOpOver, tip, None, target, 0, 0, 0, 0, 30, 150, 70, 20);
        XRenderFreePicture(d, tip);
        XFreePixmap(d, tp);
        XRenderFreePicture(d, solid);
        XRenderFreeGlyphSet(d, gs);
        XRenderFreePicture(d, shadow);
        XFreePixmap(d, shp);
        for (int k = 0; k < 3; ++k) {
            XRenderFreePicture(d, icon[k]);
            XFreePixmap(d, ip[k]);
        }
    }
    XRenderFreePicture(d, target);
    XFreeGC(d, gc);
}

static void Dump(Display* d, Drawable what) {
    XImage* i = XGetImage(d, what, 0, 0, W, H, 0xFFFFFF, ZPixmap);
    if (i == NULL) {
        fprintf(stderr, "exa-xclient: GetImage failed\n");
        exit(1);
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            unsigned v = (unsigned)XGetPixel(i, x, y) & 0xFFFFFF;
            fwrite(&v, 4, 1, stdout);
        }
    XDestroyImage(i);
}

int main(void) {
    Display* d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "exa-xclient: no display\n");
        return 1;
    }
    int s = DefaultScreen(d);
    if (DefaultDepth(d, s) != 24) {
        fprintf(stderr, "exa-xclient: depth 24 wanted\n");
        return 1;
    }
    Window root = RootWindow(d, s);
    XSetWindowAttributes a = {.background_pixel = 0, .override_redirect = True, .event_mask = ExposureMask};
    Window win = XCreateWindow(d, root, 0, 0, W, H, 0, 24, InputOutput, DefaultVisual(d, s),
                               CWBackPixel | CWOverrideRedirect | CWEventMask, &a);
    XMapWindow(d, win);
    XEvent e;
    do XNextEvent(d, &e);
    while (e.type != Expose);
    /* A new pixmap's contents are undefined (the board's copy holds what
     * the memory held): it starts black, as the window's background. */
    Pixmap pix = XCreatePixmap(d, root, W, H, 24);
    GC clear = XCreateGC(d, pix, 0, NULL);
    XSetForeground(d, clear, 0);
    XFillRectangle(d, pix, clear, 0, 0, W, H);
    XFreeGC(d, clear);
    Scene(d, win, root, DefaultVisual(d, s));
    Scene(d, pix, root, DefaultVisual(d, s));
    /* The window again through a copy from the pixmap's corner. */
    GC gc = XCreateGC(d, win, 0, NULL);
    XCopyArea(d, pix, win, gc, 0, 0, 64, 48, W - 64, H - 48);
    XFreeGC(d, gc);
    XSync(d, False);
    Dump(d, win);
    Dump(d, pix);
    XFreePixmap(d, pix);
    XCloseDisplay(d);
    return 0;
}
