/*
 * Keeps copies of the adaptor records a driver registers through xf86XVScreenInit and plays client
 * requests against their hooks. A request names a port, which is resolved to its record; the
 * driver then gets the screen's ScrnInfo and, for most hooks, the port's private pointer.
 * Attribute names travel as atoms from one table shared by all screens, so a name must be interned
 * before a request can use it. Each put-image records its window for the port, and the wrapped
 * DestroyWindow uses that record to stop video when the window goes.
 */
#include "testbed/xserver/XServerXv.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace tb {
namespace {

// The two vectors run in parallel: drawables has one row per adaptor and one entry per port, null
// when no window is recorded. xf86XVScreenInit rebuilds them together.
struct XvScreen {
    std::vector<XF86VideoAdaptorRec> adaptors;
    std::vector<std::vector<DrawablePtr>> drawables;  // by adaptor and port: the drawable of the last put-image
    DestroyWindowProcPtr destroyWindow = nullptr;
};

std::map<ScreenPtr, XvScreen>& Screens() {
    static std::map<ScreenPtr, XvScreen> s;
    return s;
}
int g_genericAdaptors = 0;

std::vector<std::string>& Atoms() {
    static std::vector<std::string> a;
    return a;
}

// Returns null for an unknown screen or an adaptor or port out of range. It uses find so that a
// bad request does not add an empty screen entry.
XF86VideoAdaptorRec* AdaptorOf(const XvPort& p) {
    auto it = Screens().find(p.screen);
    if (it == Screens().end() || p.adaptor < 0 || p.adaptor >= int(it->second.adaptors.size())) return nullptr;
    XF86VideoAdaptorRec* a = &it->second.adaptors[p.adaptor];
    return p.port >= 0 && p.port < a->nPorts ? a : nullptr;
}

// Does not check the port, so callers must pass one that AdaptorOf accepts.
void* DataOf(const XvPort& p) { return AdaptorOf(p)->pPortPrivates[p.port].ptr; }
ScrnInfoPtr ScrnOf(const XvPort& p) { return xf86ScreenToScrn(p.screen); }

// The server's Xv layer stops the video of a window that goes.
Bool XvDestroyWindow(WindowPtr window) {
    ScreenPtr screen = window->drawable.pScreen;
    XvScreen& s = Screens()[screen];
    for (size_t a = 0; a < s.adaptors.size(); ++a)
        for (int port = 0; port < s.adaptors[a].nPorts; ++port)
            if (s.drawables[a][port] == &window->drawable) {
                // Stops the port while the window is still valid. The loop goes on afterwards
                // because one window may be recorded on several ports.
                s.adaptors[a].StopVideo(xf86ScreenToScrn(screen), s.adaptors[a].pPortPrivates[port].ptr, TRUE);
                s.drawables[a][port] = nullptr;
            }
    // Unwraps, calls the next handler, then wraps again. The saved pointer is read back from the
    // screen in case the inner handler replaced itself.
    screen->DestroyWindow = s.destroyWindow;
    const Bool r = screen->DestroyWindow != nullptr ? screen->DestroyWindow(window) : TRUE;
    s.destroyWindow = screen->DestroyWindow;
    screen->DestroyWindow = XvDestroyWindow;
    return r;
}

}  // namespace

// The reference is to the live vector; registering adaptors again invalidates references to its
// elements.
const std::vector<XF86VideoAdaptorRec>& XvAdaptors(ScreenPtr screen) { return Screens()[screen].adaptors; }
void XvSetGenericAdaptorCount(int n) { g_genericAdaptors = n; }
bool XvWrapsDestroyWindow(ScreenPtr screen) { return screen->DestroyWindow == XvDestroyWindow; }

std::vector<XvAttributeInfo> XvQueryPortAttributes(const XvPort& p) {
    std::vector<XvAttributeInfo> out;
    if (XF86VideoAdaptorRec* a = AdaptorOf(p))
        for (int i = 0; i < a->nAttributes; ++i)
            out.push_back({a->pAttributes[i].name, a->pAttributes[i].flags, a->pAttributes[i].min_value,
                           a->pAttributes[i].max_value});
    return out;
}

int XvGetPortAttribute(const XvPort& p, const std::string& name, INT32* value) {
    if (AdaptorOf(p) == nullptr) return BadValue;
    // Looks the atom up without creating it, so a name nobody has interned ends in BadAtom and
    // never reaches the driver.
    const Atom atom = MakeAtom(name.c_str(), name.size(), FALSE);
    if (atom == None) return BadAtom;
    return AdaptorOf(p)->GetPortAttribute(ScrnOf(p), atom, value, DataOf(p));
}

int XvSetPortAttribute(const XvPort& p, const std::string& name, INT32 value) {
    if (AdaptorOf(p) == nullptr) return BadValue;
    const Atom atom = MakeAtom(name.c_str(), name.size(), FALSE);
    if (atom == None) return BadAtom;
    // The value is passed on without a check against the advertised range; the driver's answer
    // decides.
    return AdaptorOf(p)->SetPortAttribute(ScrnOf(p), atom, value, DataOf(p));
}

void XvQueryBestSize(const XvPort& p, bool motion, int vw, int vh, int dw, int dh, unsigned* w, unsigned* h) {
    AdaptorOf(p)->QueryBestSize(ScrnOf(p), motion, static_cast<short>(vw), static_cast<short>(vh),
                                static_cast<short>(dw), static_cast<short>(dh), w, h, DataOf(p));
}

int XvQueryImageAttributes(const XvPort& p, int id, unsigned short* w, unsigned short* h, int pitches[3],
                           int offsets[3]) {
    return AdaptorOf(p)->QueryImageAttributes(ScrnOf(p), id, w, h, pitches, offsets);
}

int XvPutImage(const XvPort& p, WindowPtr window, int id, const std::vector<std::uint8_t>& data, int width, int height,
               int srcX, int srcY, int srcW, int srcH, int drwX, int drwY, int drwW, int drwH) {
    XF86VideoAdaptorRec* a = AdaptorOf(p);
    if (a == nullptr) return BadValue;
    bool listed = false;
    for (int i = 0; i < a->nImages; ++i) listed |= a->pImages[i].id == id;
    if (!listed) return BadMatch;
    // The request's data must hold the image at its (clamped) size.
    unsigned short w = static_cast<unsigned short>(width), hh = static_cast<unsigned short>(height);
    // The hook may change both sizes. A width of 4096 cut to 2048 is refused below, while 35
    // rounded up to 36 passes, and the data must then hold the rounded size.
    const int size = a->QueryImageAttributes(ScrnOf(p), id, &w, &hh, nullptr, nullptr);
    if (w < width || hh < height) return BadValue;
    if (data.size() < static_cast<size_t>(size)) return BadLength;
    // The clip boxes: the destination rectangle on the screen within the window's visible part.
    BoxRec box = {static_cast<INT16>(window->drawable.x + drwX), static_cast<INT16>(window->drawable.y + drwY),
                  static_cast<INT16>(window->drawable.x + drwX + drwW),
                  static_cast<INT16>(window->drawable.y + drwY + drwH)};
    // The box is in screen coordinates, like the clip list, and its right and bottom edges are
    // exclusive. A window at 100,50 with a 320 by 240 target at 10,20 gives 110,70 to 430,310.
    RegionRec dest, clip;
    RegionInit(&dest, &box, 1);
    RegionNull(&clip);
    RegionIntersect(&clip, &dest, &window->clipList);
    std::vector<std::uint8_t> buffer(data);  // the request's bytes, which the driver may read
    // The driver is called even if the clip is empty. Clip and buffer end with this function, so a
    // driver must copy what it wants to keep.
    const int r = a->PutImage(ScrnOf(p), static_cast<short>(srcX), static_cast<short>(srcY), box.x1, box.y1,
                              static_cast<short>(srcW), static_cast<short>(srcH), static_cast<short>(drwW),
                              static_cast<short>(drwH), id, buffer.data(), static_cast<short>(width),
                              static_cast<short>(height), FALSE, &clip, DataOf(p), &window->drawable);
    // Recorded whatever the driver answered, so destroying the window also stops a port whose put
    // failed.
    Screens()[p.screen].drawables[p.adaptor][p.port] = &window->drawable;
    RegionUninit(&clip);
    RegionUninit(&dest);
    return r;
}

void XvStopVideo(const XvPort& p, bool exiting) {
    if (XF86VideoAdaptorRec* a = AdaptorOf(p)) a->StopVideo(ScrnOf(p), DataOf(p), exiting ? TRUE : FALSE);
    // A stop without exiting keeps the window recorded, so its destruction still sends the final
    // stop.
    if (exiting && AdaptorOf(p) != nullptr) Screens()[p.screen].drawables[p.adaptor][p.port] = nullptr;
}

}  // namespace tb

extern "C" {

Atom MakeAtom(const char* string, unsigned len, Bool makeit) {
    const std::string name(string, len);
    auto& a = tb::Atoms();
    // Atoms are positions plus one, which keeps 0 free for None: the first name interned is 1.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] == name) return static_cast<Atom>(i + 1);
    if (!makeit) return None;
    a.push_back(name);
    return static_cast<Atom>(a.size());
}

const char* NameForAtom(Atom atom) {
    auto& a = tb::Atoms();
    return atom >= 1 && atom <= a.size() ? a[atom - 1].c_str() : nullptr;
}

XF86VideoAdaptorPtr xf86XVAllocateVideoAdaptorRec(ScrnInfoPtr) {
    return static_cast<XF86VideoAdaptorPtr>(calloc(1, sizeof(XF86VideoAdaptorRec)));
}

// Frees the record alone, not the arrays it points to.
void xf86XVFreeVideoAdaptorRec(XF86VideoAdaptorPtr ptr) { free(ptr); }

int xf86XVListGenericAdaptors(ScrnInfoPtr, XF86VideoAdaptorPtr** adaptors) {
    // Generic adaptors: empty records the test asked for (each allocated once).
    static std::vector<XF86VideoAdaptorRec> generic(8);
    static XF86VideoAdaptorPtr list[8];
    // At most 8 are offered. The records are static and reset on each call, so the caller must not
    // free them.
    const int n = tb::g_genericAdaptors < 8 ? tb::g_genericAdaptors : 8;
    for (int i = 0; i < n; ++i) {
        generic[i] = XF86VideoAdaptorRec{};
        generic[i].name = "generic";
        list[i] = &generic[i];
    }
    *adaptors = n > 0 ? list : nullptr;
    return n;
}

Bool xf86XVScreenInit(ScreenPtr screen, XF86VideoAdaptorPtr* adaptors, int num) {
    tb::XvScreen& s = tb::Screens()[screen];
    s.adaptors.clear();
    s.drawables.clear();
    // The server copies what the driver hands it.
    for (int i = 0; i < num; ++i) {
        // The copy is shallow: the driver may free its record afterwards, but the attributes,
        // images and port privates it points to must stay alive.
        s.adaptors.push_back(*adaptors[i]);
        s.drawables.emplace_back(adaptors[i]->nPorts, nullptr);
    }
    // Wrapping twice would save XvDestroyWindow as its own next handler and make it call itself
    // without end.
    if (screen->DestroyWindow != tb::XvDestroyWindow) {
        s.destroyWindow = screen->DestroyWindow;
        screen->DestroyWindow = tb::XvDestroyWindow;
    }
    return TRUE;
}

}  // extern "C"
