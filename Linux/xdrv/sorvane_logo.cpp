// The start-up picture on every active head of a screen.
#include "Linux/xdrv/sorvane_logo.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Linux/lib/libqarn/Qarn.h"
#include "Linux/xdrv/XdrvDriver.h"

// Paints a centred start-up picture on the enabled heads of a screen, in one of two colourings
// picked by the board's requester type. The screen-level function describes each head's pixels as
// a target, either its rotation surface or its part of the desktop mapping, and the painter parses
// the colour table, fills the background and plots the picture through a clipping write. At depth
// 8 the pixels are indices into the colour table, so gamma tables built from the same order are
// loaded before painting and the heads' own are put back after it. Waiting is a separate hook, so
// painting returns without a pause.
const char* const kSorvaneLogoBlue[1 + kSorvaneLogoColours] = {
    "440 127 17 1", "   c #0C2D83", ".  c #C2CAE0", "+  c #FFFFFF", "@  c #8696C1", "#  c #4962A2",
    "$  c #1B3A8B", "%  c #586FAA", "&  c #B3BDD8", "*  c #677CB2", "=  c #2A4793", "-  c #7789B9",
    ";  c #F0F2F7", ">  c #A4B0D0", ",  c #E1E5EF", "'  c #3A559A", ")  c #94A3C9", "!  c #D1D7E8",
};
// Has the same keys in the same order as the blue table: one set of rows serves both, and a
// depth-8 index names the matching shade in either.
const char* const kSorvaneLogoPurple[1 + kSorvaneLogoColours] = {
    "440 127 17 1", "   c #660C84", ".  c #D8C2E0", "+  c #FFFFFF", "@  c #B387C1", "#  c #8D49A3",
    "$  c #6F1B8B", "%  c #9658AA", "&  c #D1B4D8", "*  c #A068B2", "=  c #7A2A94", "-  c #A977B9",
    ";  c #F5F1F7", ">  c #C5A4D0", ",  c #EBE1EF", "'  c #823A9A", ")  c #BC95C9", "!  c #E3D2E8",
};

// The system sleeps; an installed platform (a simulated board) keeps its own
// time, so its delay stands for the pause.
void (*g_pfnSorvaneLogoSleep)(MUINT32 uiSeconds) = [](MUINT32 uiSeconds) {
    XdrvPlatform* poPlatform = XdrvGetPlatform();
    // Reading the platform back after setting null tells whether the one in use was installed: the
    // same pointer means it was not. The old one must be set again before returning, since the
    // setting outlives this call.
    XdrvSetPlatform(nullptr);
    const bool bSystem = XdrvGetPlatform() == poPlatform;
    XdrvSetPlatform(poPlatform);
    if (bSystem)
        sleep(uiSeconds);
    else
        poPlatform->DelayUs(uiSeconds * 1000000u);
};

namespace {

// The picture's colours: by character, and in line order.
struct Palette {
    // Indexed by the character as an unsigned value; an entry means something only where abKnown
    // is true, because 0 is also a valid colour (black).
    MUINT32 auiByChar[256];
    bool abKnown[256];
    // The position here is also the depth-8 pixel value and the gamma table index.
    MUINT32 auiOrdered[256];
    int iCount;
};

// Checks the header before touching the palette, so the colour count is bounded before the lines
// after it are read. A malformed colour line returns false with the palette partly filled.
bool ReadPalette(const char* const* ppszColours, Palette* poPalette) {
    int iWidth = 0, iHeight = 0, iCount = 0, iChars = 0;
    if (std::sscanf(ppszColours[0], "%d %d %d %d", &iWidth, &iHeight, &iCount, &iChars) != 4 ||
        iWidth != kSorvaneLogoWidth || iHeight != kSorvaneLogoHeight || iCount < 1 || iCount > kSorvaneLogoColours ||
        iChars != 1)
        return false;
    *poPalette = Palette{};
    for (int i = 0; i < iCount; ++i) {
        const char* psz = ppszColours[1 + i];
        unsigned uiColour = 0;
        char cKey = 0;
        // Twelve characters are the key, two blanks, "c", a blank, "#" and six hex digits.
        // Scanning starts after the key because the key may itself be a blank; ".  c #C2CAE0"
        // yields 0xC2CAE0.
        if (std::strlen(psz) < 12 || std::sscanf(psz + 1, " %c #%6x", &cKey, &uiColour) != 2 || cKey != 'c')
            return false;
        const auto uc = static_cast<unsigned char>(psz[0]);
        poPalette->auiByChar[uc] = uiColour;
        poPalette->abKnown[uc] = true;
        poPalette->auiOrdered[i] = uiColour;
    }
    poPalette->iCount = iCount;
    return true;
}

// The depth-8 pixel of a colour: 0 for the first colour, else the first
// matching index from 1 to count - 2, else count - 1.
MUINT32 PaletteIndex(const Palette& oPalette, MUINT32 uiColour) {
    if (uiColour == oPalette.auiOrdered[0]) return 0;
    for (int i = 1; i <= oPalette.iCount - 2; ++i)
        if (oPalette.auiOrdered[i] == uiColour) return static_cast<MUINT32>(i);
    // With 17 colours the loop tries 1 to 15, so 16 is both the last colour's index and the answer
    // for a colour not in the table.
    return static_cast<MUINT32>(oPalette.iCount - 1);
}

// Drops pixels outside the target, which lets the painter centre a picture larger than the head.
// Pitch counts pixels, not bytes: at pitch 2048 and 4 bytes, x 10, y 1 lands at byte (2048 + 10) *
// 4 = 8232.
void Put(const LogoTarget& t, int iBytes, int x, int y, MUINT32 uiPixel) {
    if (x < 0 || y < 0 || x >= t.iWidth || y >= t.iHeight) return;
    auto* p = static_cast<MUINT8*>(t.pvOrigin) + (static_cast<size_t>(y) * t.uiPitch + static_cast<size_t>(x)) * iBytes;
    std::memcpy(p, &uiPixel, static_cast<size_t>(iBytes));
}

}  // namespace

// Depth 8 hands the colour back unchanged, so the painter uses the palette index there instead.
// Callers also pass colour 0 just to learn the pixel size.
MUINT32 SorvaneLogoPixel(int iDepth, MUINT32 uiColour, int* piBytes) {
    const MUINT32 r = (uiColour >> 16) & 0xFF, g = (uiColour >> 8) & 0xFF, b = uiColour & 0xFF;
    switch (iDepth) {
    case 8: *piBytes = 1; return uiColour;
    // Keeps the top 5, 6 and 5 bits: 0x0C2D83 gives 1, 11 and 16, packed as 0x0970.
    case 16: *piBytes = 2; return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case 24: *piBytes = 4; return uiColour & 0xFFFFFF;
    case 30: *piBytes = 4; return (r << 22) | (g << 12) | (b << 2);
    // A size of 0 marks a depth that cannot be painted; callers test it before computing
    // addresses.
    default: *piBytes = 0; return 0;
    }
}

// False means only that the colour table is malformed. An unsupported depth, an absent target or
// an empty mode returns true with nothing drawn.
bool SorvaneLogoPaint(const char* const* ppszColours, int iDepth, const LogoTarget& t) {
    Palette oPalette;
    if (!ReadPalette(ppszColours, &oPalette)) return false;
    int iBytes = 0;
    SorvaneLogoPixel(iDepth, 0, &iBytes);
    if (iBytes == 0 || t.pvOrigin == nullptr || t.iModeWidth <= 0 || t.iModeHeight <= 0) return true;
    auto pixelOf = [&](MUINT32 uiColour) {
        int iIgnored = 0;
        return iDepth == 8 ? PaletteIndex(oPalette, uiColour) : SorvaneLogoPixel(iDepth, uiColour, &iIgnored);
    };
    const MUINT32 uiBackground = pixelOf(oPalette.auiByChar[static_cast<unsigned char>(kSorvaneLogoRows[0][0])]);
    const int iFillW = t.iModeWidth < t.iWidth ? t.iModeWidth : t.iWidth;
    const int iFillH = t.iModeHeight < t.iHeight ? t.iModeHeight : t.iHeight;
    // The width test keeps a negative width from becoming a huge size in the memset below.
    for (int y = 0; iFillW > 0 && y < iFillH; ++y) {
        MUINT8* pucRow = static_cast<MUINT8*>(t.pvOrigin) + static_cast<size_t>(y) * t.uiPitch * iBytes;
        if (iBytes == 4)
            std::fill_n(reinterpret_cast<MUINT32*>(pucRow), iFillW, uiBackground);
        else if (iBytes == 2)
            std::fill_n(reinterpret_cast<MUINT16*>(pucRow), iFillW, static_cast<MUINT16>(uiBackground));
        else
            std::memset(pucRow, static_cast<int>(uiBackground), static_cast<size_t>(iFillW));
    }
    // Negative when the mode is smaller than the picture: a 400-pixel mode gives -20, and the
    // first 20 columns are clipped.
    const int x0 = (t.iModeWidth - kSorvaneLogoWidth) / 2;
    const int y0 = (t.iModeHeight - kSorvaneLogoHeight) / 2;
    // Keeps the four rotation bits and drops the reflection bits, so a reflected head gets an
    // unreflected picture.
    const MUINT32 uiRotation = t.uiRotation & 0xF;
    for (int r = 0; r < kSorvaneLogoHeight; ++r) {
        const char* pszRow = kSorvaneLogoRows[r];
        for (int c = 0; c < kSorvaneLogoWidth; ++c) {
            const auto uc = static_cast<unsigned char>(pszRow[c]);
            const MUINT32 uiPixel = pixelOf(oPalette.abKnown[uc] ? oPalette.auiByChar[uc] : oPalette.auiOrdered[0]);
            int x = 0, y = 0;
            switch (uiRotation) {
            case RR_Rotate_0:
                x = x0 + c;
                y = y0 + r;
                break;
            case RR_Rotate_180:
                x = x0 + kSorvaneLogoWidth - 1 - c;
                y = y0 + kSorvaneLogoHeight - 1 - r;
                break;
            case RR_Rotate_270:
                x = (t.iModeWidth + kSorvaneLogoHeight) / 2 - r;
                y = (t.iModeHeight - kSorvaneLogoWidth) / 2 + c;
                break;
            case RR_Rotate_90:
                // Picture rows run rightwards and columns upwards: in a 1920x1080 mode the
                // picture's top left corner lands at x 896, y 759.
                x = (t.iModeWidth - kSorvaneLogoHeight) / 2 + r;
                y = (t.iModeHeight + kSorvaneLogoWidth) / 2 - 1 - c;
                break;
            // No single rotation bit is set: the background stays and no picture is drawn.
            default: return true;
            }
            Put(t, iBytes, x, y, uiPixel);
        }
    }
    return true;
}

void SORVANELogo(ScrnInfoPtr pScrn) {
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    const char* const* ppszColours = QARNGetRequesterType(poPriv->poEntity->poBoard) == BRDG_REQUESTER_KERNEL
                                         ? kSorvaneLogoBlue
                                         : kSorvaneLogoPurple;
    const int iDepth = pScrn->depth;
    int iBytes = 0;
    SorvaneLogoPixel(iDepth, 0, &iBytes);
    if (iBytes == 0 || poPriv->pvDesktopMap == nullptr) return;
    xf86CrtcConfigPtr pConfig = XF86_CRTC_CONFIG_PTR(pScrn);
    // Depth 8: the picture's colours become each head's gamma while it shows;
    // the heads' own come back afterwards.
    Palette oPalette;
    CARD16* pusTables = nullptr;
    // One block holds 768 entries (red, green, blue) for the picture, then 768 for each head's
    // saved gamma. If it cannot be had, painting goes on with the gamma untouched.
    if (iDepth == 8 && ReadPalette(ppszColours, &oPalette))
        pusTables =
            static_cast<CARD16*>(calloc(static_cast<size_t>(3 * 256) * (1 + pConfig->num_crtc), sizeof(CARD16)));
    if (pusTables != nullptr) {
        for (int i = 0; i < oPalette.iCount; ++i) {
            // Gamma entries are 16 bits with the colour in the high byte: 0x0C2D83 becomes 0x0C00,
            // 0x2D00 and 0x8300. Green already sits in that byte and needs only the mask.
            pusTables[i] = static_cast<CARD16>((oPalette.auiOrdered[i] >> 16) << 8);
            pusTables[256 + i] = static_cast<CARD16>(oPalette.auiOrdered[i] & 0xFF00);
            pusTables[512 + i] = static_cast<CARD16>((oPalette.auiOrdered[i] & 0xFF) << 8);
        }
        for (int c = 0; c < pConfig->num_crtc; ++c) {
            auto* poCrtc = static_cast<XdrvCrtcPriv*>(pConfig->crtc[c]->driver_private);
            CARD16* pusKept = pusTables + 768 * (1 + c);
            for (int i = 0; poCrtc != nullptr && i < 256; ++i) {
                pusKept[i] = static_cast<CARD16>(poCrtc->aucRed[i] << 8);
                pusKept[256 + i] = static_cast<CARD16>(poCrtc->aucGreen[i] << 8);
                pusKept[512 + i] = static_cast<CARD16>(poCrtc->aucBlue[i] << 8);
            }
        }
    }
    for (int c = 0; c < pConfig->num_crtc; ++c) {
        xf86CrtcPtr pCrtc = pConfig->crtc[c];
        // Comes before the enabled test, so disabled heads get the picture's gamma too; the
        // closing loop likewise goes over all heads.
        if (pusTables != nullptr && pCrtc->funcs->gamma_set != nullptr)
            pCrtc->funcs->gamma_set(pCrtc, pusTables, pusTables + 256, pusTables + 512, 256);
        if (!pCrtc->enabled || pCrtc->mode.HDisplay == 0 || pCrtc->mode.VDisplay == 0) continue;
        LogoTarget t = {};
        t.iModeWidth = pCrtc->mode.HDisplay;
        t.iModeHeight = pCrtc->mode.VDisplay;
        t.uiRotation = pCrtc->rotation;
        auto* poCrtc = static_cast<XdrvCrtcPriv*>(pCrtc->driver_private);
        if ((pCrtc->rotation & 0xF) != RR_Rotate_0) {
            // The head scans out its rotation surface: the picture goes there.
            if (poCrtc == nullptr || poCrtc->pvShadowMap == nullptr) continue;
            t.pvOrigin = poCrtc->pvShadowMap;
            t.uiPitch = poCrtc->uiShadowPitch;
            t.iWidth = static_cast<int>(poCrtc->uiShadowWidth);
            t.iHeight = static_cast<int>(poCrtc->uiShadowHeight);
        } else {
            // A head starting beyond the virtual desktop would leave no width or height to paint.
            if (pCrtc->x >= pScrn->virtualX || pCrtc->y >= pScrn->virtualY) continue;
            t.pvOrigin = static_cast<MUINT8*>(poPriv->pvDesktopMap) +
                         (static_cast<size_t>(pScrn->displayWidth) * pCrtc->y + pCrtc->x) * iBytes;
            t.uiPitch = static_cast<MUINT32>(pScrn->displayWidth);
            // Measured from the head's own corner, so clipping stops at the desktop's edge: at x
            // 1920 of a 3840-wide desktop, 1920 pixels remain.
            t.iWidth = pScrn->virtualX - pCrtc->x;
            t.iHeight = pScrn->virtualY - pCrtc->y;
        }
        SorvaneLogoPaint(ppszColours, iDepth, t);
    }
    if (pusTables != nullptr) {
        bool bCleared = false;
        for (int c = 0; c < pConfig->num_crtc; ++c) {
            xf86CrtcPtr pCrtc = pConfig->crtc[c];
            if (!bCleared && (pCrtc->rotation & 0xF) == RR_Rotate_0 && pCrtc->enabled && pCrtc->x < pScrn->virtualX &&
                pCrtc->y < pScrn->virtualY) {
                // The first unrotated head's visible area, whose picture would
                // show in the wrong colours once its gamma is back.
                const int w = pCrtc->mode.HDisplay < pScrn->virtualX - pCrtc->x ? pCrtc->mode.HDisplay
                                                                                : pScrn->virtualX - pCrtc->x;
                const int h = pCrtc->mode.VDisplay < pScrn->virtualY - pCrtc->y ? pCrtc->mode.VDisplay
                                                                                : pScrn->virtualY - pCrtc->y;
                // No pixel size factor is needed: the tables exist only at depth 8, one byte a
                // pixel.
                auto* p = static_cast<MUINT8*>(poPriv->pvDesktopMap) +
                          static_cast<size_t>(pScrn->displayWidth) * pCrtc->y + pCrtc->x;
                for (int y = 0; y < h; ++y)
                    std::memset(p + static_cast<size_t>(y) * pScrn->displayWidth, 0, static_cast<size_t>(w));
                bCleared = true;
            }
            CARD16* pusKept = pusTables + 768 * (1 + c);
            if (pCrtc->funcs->gamma_set != nullptr)
                pCrtc->funcs->gamma_set(pCrtc, pusKept, pusKept + 256, pusKept + 512, 256);
        }
        free(pusTables);
    }
}

void XdrvLogoPause(ScrnInfoPtr pScrn) {
    // Only the last screen waits, so three screens pause for 2 seconds once, not three times.
    if (pScrn->scrnIndex == xf86NumScreens - 1) g_pfnSorvaneLogoSleep(2);
}

void SorvaneLogoInstallHooks() {
    g_oXdrvHooks.pfnLogoShow = SORVANELogo;
    g_oXdrvHooks.pfnLogoPause = XdrvLogoPause;
}
