// libEGL_r7v: a glvnd EGL vendor library over the driver's OpenGL on the
// simulated board. glvnd's libEGL loads it through its JSON file and calls
// __egl_Main; every EGL function reaches it through getProcAddress, and
// glvnd's GL dispatch (libOpenGL, libGL) takes the driver's entry points
// from the same lookup. Displays: the surfaceless platform and the default
// display, both over the one board of the process. Configs are the driver's
// double-buffered mono pixel formats; surfaces are pbuffers; contexts are
// OpenGL up to 2.1, sharing objects with another context when asked.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <glvnd/libeglabi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"
#include "Linux/lib/zel/ICDLinuxLib.h"
#include "testbed/egl/EglBoard.h"
#include "testbed/egl/GlProcs.h"

namespace tb::egl {
namespace {

constexpr char kClientExtensions[] = "EGL_EXT_platform_base EGL_MESA_platform_surfaceless";
constexpr char kDisplayExtensions[] = "EGL_KHR_create_context EGL_KHR_get_all_proc_addresses";
constexpr char kVendor[] = "Tolvan Graphics Inc.";
constexpr char kVersion[] = "1.4 r7v";
constexpr EGLint kMaxPbuffer = 4096;

// Set by __egl_Main; CreateContext asks it which client API is bound.
const __EGLapiExports* g_exports = nullptr;

// An EGLDisplay handle is the address of one of the two Display objects below. They live as long
// as the library, so DisplayOf can compare addresses and a handle stays usable after eglTerminate.
struct Display {
    EGLenum platform;
    bool initialized = false;
};
Display g_surfaceless{EGL_PLATFORM_SURFACELESS_MESA}, g_default{EGL_NONE};

// An EGLConfig handle is the address of an element of g_configs, and surfaces and contexts keep
// such addresses too. The vector must therefore not grow or be cleared while one of them exists:
// BuildConfigs fills it in one go, and StopWhenUnused clears it after both object sets are empty.
struct Config {
    EGLint format;  // the driver's pixel format (1-based)
    EGLint red, green, blue, alpha, buffer, depth, stencil, samples;
};

// Holds size and bookkeeping but no pixels; width and height reach the driver in MakeCurrent. A
// destroyed surface stays in g_surfaces until bound falls to 0.
struct Surface {
    Display* display;
    const Config* config;
    EGLint width, height;
    bool largest;
    bool destroyed = false;
    int bound = 0;  // contexts it is current with
};

// owner and draw are meaningful while current is true. MakeCurrent sets the three together with
// the surface's bound count and t_current, and ReleaseCurrent resets them, so the two must be
// changed in step. major and minor are the version asked for at creation.
struct Context {
    Display* display;
    const Config* config;
    GLContext* gl;
    EGLint major, minor;
    std::thread::id owner{};
    bool current = false;
    bool destroyed = false;
    Surface* draw = nullptr;
};

// Guards the displays, the configs, the two sets and the objects in them. Helpers such as
// ReleaseCurrent, DeleteContext and StopWhenUnused take no lock themselves and rely on the entry
// point holding it.
std::recursive_mutex g_lock;
std::vector<Config> g_configs;
std::set<Surface*> g_surfaces;
std::set<Context*> g_contexts;
// EGL keeps the last error and the current context per thread, so GetError needs no lock.
// t_current points at an object owned through g_contexts; it stays valid because a context marked
// current is not deleted by other threads.
thread_local EGLint t_error = EGL_SUCCESS;
thread_local Context* t_current = nullptr;

// Records the error for eglGetError and passes value through, so an entry point can report a
// failure in one return statement whatever its return type.
template <class T>
T Fail(EGLint error, T value, const char* what) {
    t_error = error;
    if (what != nullptr) std::fprintf(stderr, "libEGL_r7v: %s\n", what);
    return value;
}
EGLBoolean Bad(EGLint error, const char* what = nullptr) { return Fail<EGLBoolean>(error, EGL_FALSE, what); }
// Success resets the thread's error too, so eglGetError does not report a failure from before the
// latest successful call.
EGLBoolean Ok() {
    t_error = EGL_SUCCESS;
    return EGL_TRUE;
}

Display* DisplayOf(EGLDisplay d) {
    if (d == &g_surfaceless) return &g_surfaceless;
    if (d == &g_default) return &g_default;
    return nullptr;
}

// The display, or null with EGL_BAD_DISPLAY / EGL_NOT_INITIALIZED set.
Display* InitializedDisplay(EGLDisplay d) {
    Display* p = DisplayOf(d);
    if (p == nullptr) return Fail<Display*>(EGL_BAD_DISPLAY, nullptr, nullptr);
    if (!p->initialized) return Fail<Display*>(EGL_NOT_INITIALIZED, nullptr, nullptr);
    return p;
}

// Compares addresses without reading through the handle, so a foreign pointer simply finds no
// match.
const Config* ConfigOf(EGLConfig c) {
    for (const Config& k : g_configs)
        if (&k == c) return &k;
    return nullptr;
}
// The set lookup comes first: a stale or foreign handle is not in g_surfaces, and the && stops
// before p is read. A surface of the other display, or one destroyed but still bound, is refused
// as well.
Surface* SurfaceOf(Display* d, EGLSurface s) {
    auto* p = static_cast<Surface*>(s);
    return g_surfaces.count(p) != 0 && p->display == d && !p->destroyed ? p : nullptr;
}
// Uses the same order of tests as SurfaceOf. A context destroyed while current is refused here,
// although it stays current until its thread releases it.
Context* ContextOf(Display* d, EGLContext c) {
    auto* p = static_cast<Context*>(c);
    return g_contexts.count(p) != 0 && p->display == d && !p->destroyed ? p : nullptr;
}

// The configs: one per double-buffered, mono pixel format of the driver
// (an EGL pbuffer draws to its back buffer; EGL has no stereo).
void BuildConfigs() {
    g_configs.clear();
    const WGLPixelFormatMgr& f = WGLPixelFormatMgr::Instance();
    // The driver's format number becomes EGL_CONFIG_ID, so skipped formats leave gaps: if formats
    // 1 and 3 qualify and 2 is stereo, the ids are 1 and 3.
    for (MUINT32 i = 1; i <= f.Size(); ++i) {
        const WGLPixelFormat* p = f.Format(static_cast<MINT32>(i));
        if (p == nullptr) continue;
        const PIXELFORMATDESCRIPTOR& d = p->descriptor;
        if ((d.dwFlags & PFD_DOUBLEBUFFER) == 0 || (d.dwFlags & PFD_STEREO) != 0 ||
            (d.dwFlags & PFD_SUPPORT_OPENGL) == 0)
            continue;
        // The buffer size is the sum of the four channels; 8 bits in each give 32.
        g_configs.push_back(Config{static_cast<EGLint>(i), d.cRedBits, d.cGreenBits, d.cBlueBits, d.cAlphaBits,
                                   d.cRedBits + d.cGreenBits + d.cBlueBits + d.cAlphaBits, d.cDepthBits, d.cStencilBits,
                                   static_cast<EGLint>(p->multisample)});
    }
}

// The one table of config attributes behind eglGetConfigAttrib and eglChooseConfig. Properties
// that do not differ between configs are answered with constants. False means the attribute is
// unknown and leaves *value untouched, so callers initialise it.
bool ConfigValue(const Config& c, EGLint attribute, EGLint* value) {
    switch (attribute) {
    case EGL_BUFFER_SIZE: *value = c.buffer; return true;
    case EGL_RED_SIZE: *value = c.red; return true;
    case EGL_GREEN_SIZE: *value = c.green; return true;
    case EGL_BLUE_SIZE: *value = c.blue; return true;
    case EGL_ALPHA_SIZE: *value = c.alpha; return true;
    case EGL_DEPTH_SIZE: *value = c.depth; return true;
    case EGL_STENCIL_SIZE: *value = c.stencil; return true;
    case EGL_CONFIG_ID: *value = c.format; return true;
    case EGL_SAMPLES: *value = c.samples; return true;
    case EGL_SAMPLE_BUFFERS: *value = c.samples != 0 ? 1 : 0; return true;
    case EGL_SURFACE_TYPE: *value = EGL_PBUFFER_BIT; return true;
    case EGL_RENDERABLE_TYPE:
    case EGL_CONFORMANT: *value = EGL_OPENGL_BIT; return true;
    case EGL_COLOR_BUFFER_TYPE: *value = EGL_RGB_BUFFER; return true;
    case EGL_CONFIG_CAVEAT: *value = EGL_NONE; return true;
    case EGL_TRANSPARENT_TYPE: *value = EGL_NONE; return true;
    case EGL_MAX_PBUFFER_WIDTH:
    case EGL_MAX_PBUFFER_HEIGHT: *value = kMaxPbuffer; return true;
    // 4096 * 4096 is 16777216, which fits an EGLint; a larger kMaxPbuffer must keep this product
    // in range.
    case EGL_MAX_PBUFFER_PIXELS: *value = kMaxPbuffer * kMaxPbuffer; return true;
    case EGL_MIN_SWAP_INTERVAL:
    case EGL_MAX_SWAP_INTERVAL: *value = 1; return true;
    case EGL_NATIVE_RENDERABLE:
    case EGL_BIND_TO_TEXTURE_RGB:
    case EGL_BIND_TO_TEXTURE_RGBA: *value = EGL_FALSE; return true;
    case EGL_LEVEL:
    case EGL_NATIVE_VISUAL_ID:
    case EGL_NATIVE_VISUAL_TYPE:
    case EGL_LUMINANCE_SIZE:
    case EGL_ALPHA_MASK_SIZE:
    case EGL_TRANSPARENT_RED_VALUE:
    case EGL_TRANSPARENT_GREEN_VALUE:
    case EGL_TRANSPARENT_BLUE_VALUE: *value = 0; return true;
    default: return false;
    }
}

// ---- Displays ---------------------------------------------------------------------

EGLDisplay GetPlatformDisplay(EGLenum platform, void* native, const EGLAttrib* attribs) {
    // A null or empty attribute list is accepted. No lock is needed, since the function only hands
    // out addresses of globals and sets the thread's own error.
    if (attribs != nullptr && attribs[0] != EGL_NONE)
        return Fail<EGLDisplay>(EGL_BAD_ATTRIBUTE, EGL_NO_DISPLAY, "no display attributes are known");
    if (platform == EGL_PLATFORM_SURFACELESS_MESA && native == EGL_DEFAULT_DISPLAY) return &g_surfaceless;
    if (platform == EGL_NONE && native == EGL_DEFAULT_DISPLAY) return &g_default;
    // Another platform or a native display is some other vendor's.
    return EGL_NO_DISPLAY;
}

// Both displays share one board. The first call brings it up; while it is up, a later call for
// either display gets StartBoardGL's stored answer and keeps the configs already built. Rebuilding
// those would invalidate the EGLConfig handles given out before.
EGLBoolean Initialize(EGLDisplay dpy, EGLint* major, EGLint* minor) {
    std::lock_guard g(g_lock);
    Display* d = DisplayOf(dpy);
    if (d == nullptr) return Bad(EGL_BAD_DISPLAY);
    if (!StartBoardGL()) return Bad(EGL_NOT_INITIALIZED, "the simulated board and the GL side did not come up");
    if (g_configs.empty()) BuildConfigs();
    d->initialized = true;
    if (major != nullptr) *major = 1;
    if (minor != nullptr) *minor = 4;
    return Ok();
}

// Must not be given a context that is still current, because its thread's t_current would keep
// pointing at it. ReleaseCurrent therefore clears that pointer before calling this.
void DeleteContext(Context* c) {
    ICDDeleteContext(c->gl);
    g_contexts.erase(c);
    delete c;
}

// With no display initialised and nothing left over, the board and the GL
// side go; the next eglInitialize brings them up again.
void StopWhenUnused() {
    // Leftover objects hold the board up as well: a context still current after eglTerminate needs
    // the GL side, and its config pointer leads into g_configs. Terminate and ReleaseCurrent both
    // call this, since the last user can go in either.
    if (g_surfaceless.initialized || g_default.initialized || !g_contexts.empty() || !g_surfaces.empty()) return;
    g_configs.clear();
    StopBoardGL();
}

// Everything of the display that is not current goes; the rest when released.
EGLBoolean Terminate(EGLDisplay dpy) {
    std::lock_guard g(g_lock);
    Display* d = DisplayOf(dpy);
    if (d == nullptr) return Bad(EGL_BAD_DISPLAY);
    d->initialized = false;
    for (auto it = g_contexts.begin(); it != g_contexts.end();) {
        // The iterator moves on before the object is deleted, since erasing from a set invalidates
        // the iterator to the erased element.
        Context* c = *it++;
        if (c->display != d) continue;
        // Marked even when it stays current, so that ContextOf refuses the handle from now on and
        // ReleaseCurrent knows to delete the context when its thread lets go.
        c->destroyed = true;
        if (!c->current) DeleteContext(c);
    }
    for (auto it = g_surfaces.begin(); it != g_surfaces.end();) {
        Surface* s = *it++;
        if (s->display != d) continue;
        s->destroyed = true;
        // A surface that a current context draws to has a non-zero count and survives until that
        // context is released.
        if (s->bound == 0) {
            g_surfaces.erase(s);
            delete s;
        }
    }
    StopWhenUnused();
    return Ok();
}

const char* QueryString(EGLDisplay dpy, EGLint name) {
    std::lock_guard g(g_lock);
    // The client extensions can be asked for without a display, and so before eglInitialize. Other
    // names need an initialised display and fail here with EGL_BAD_DISPLAY.
    if (dpy == EGL_NO_DISPLAY) {
        if (name == EGL_EXTENSIONS) {
            t_error = EGL_SUCCESS;
            return kClientExtensions;
        }
        return Fail<const char*>(EGL_BAD_DISPLAY, nullptr, nullptr);
    }
    if (InitializedDisplay(dpy) == nullptr) return nullptr;
    t_error = EGL_SUCCESS;
    switch (name) {
    case EGL_VENDOR: return kVendor;
    case EGL_VERSION: return kVersion;
    case EGL_CLIENT_APIS: return "OpenGL";
    case EGL_EXTENSIONS: return kDisplayExtensions;
    default: return Fail<const char*>(EGL_BAD_PARAMETER, nullptr, nullptr);
    }
}

// ---- Configs ----------------------------------------------------------------------

EGLBoolean GetConfigs(EGLDisplay dpy, EGLConfig* configs, EGLint size, EGLint* count) {
    std::lock_guard g(g_lock);
    if (InitializedDisplay(dpy) == nullptr) return EGL_FALSE;
    if (count == nullptr) return Bad(EGL_BAD_PARAMETER);
    EGLint n = 0;
    for (Config& c : g_configs) {
        // A null configs asks for the total and ignores size; otherwise at most size handles are
        // stored. With 10 configs and a size of 4, count becomes 4.
        if (configs != nullptr && n >= size) break;
        if (configs != nullptr) configs[n] = &c;
        ++n;
    }
    *count = n;
    return Ok();
}

bool Matches(const Config& c, EGLint attribute, EGLint want) {
    EGLint have = 0;
    // The test depends on the kind of attribute: masks must contain all wanted bits, sizes are
    // minimums, and the default is equality. A wanted depth of 16 thus accepts a config with 24,
    // while EGL_LEVEL 1 rejects each config, as all report 0. An attribute without a value counts
    // as a match; after ChooseConfig's check that can only be EGL_MATCH_NATIVE_PIXMAP.
    if (want == EGL_DONT_CARE || !ConfigValue(c, attribute, &have)) return true;
    switch (attribute) {
    case EGL_SURFACE_TYPE:
    case EGL_RENDERABLE_TYPE:
    case EGL_CONFORMANT: return (have & want) == want;
    case EGL_BUFFER_SIZE:
    case EGL_RED_SIZE:
    case EGL_GREEN_SIZE:
    case EGL_BLUE_SIZE:
    case EGL_ALPHA_SIZE:
    case EGL_DEPTH_SIZE:
    case EGL_STENCIL_SIZE:
    case EGL_SAMPLES:
    case EGL_SAMPLE_BUFFERS:
    case EGL_LUMINANCE_SIZE:
    case EGL_ALPHA_MASK_SIZE: return have >= want;
    case EGL_MAX_PBUFFER_WIDTH:
    case EGL_MAX_PBUFFER_HEIGHT:
    case EGL_MAX_PBUFFER_PIXELS:
    case EGL_NATIVE_VISUAL_ID: return true;  // ignored by the selection
    case EGL_MIN_SWAP_INTERVAL:
    case EGL_MAX_SWAP_INTERVAL: return true;
    default: return have == want;
    }
}

// Callers have to override two of the defaults below. The configs offer pbuffers and OpenGL, so a
// surface type or renderable type left at its default fails the mask test for each config, unless
// EGL_CONFIG_ID is given. The result is then success with a count of 0, not an error.
EGLBoolean ChooseConfig(EGLDisplay dpy, const EGLint* attribs, EGLConfig* configs, EGLint size, EGLint* count) {
    std::lock_guard g(g_lock);
    if (InitializedDisplay(dpy) == nullptr) return EGL_FALSE;
    if (count == nullptr) return Bad(EGL_BAD_PARAMETER);
    // The defaults that are not "don't care": a window surface, an OpenGL ES renderable.
    std::vector<std::pair<EGLint, EGLint>> want = {{EGL_SURFACE_TYPE, EGL_WINDOW_BIT},
                                                   {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT},
                                                   {EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER}};
    EGLint configId = EGL_DONT_CARE;
    bool colorAsked[4] = {};
    for (const EGLint* a = attribs; a != nullptr && a[0] != EGL_NONE; a += 2) {
        EGLint probe = 0;
        // The probe only establishes that the attribute is known. Its value is not used, which is
        // why a zeroed Config serves when there are no configs.
        if (!ConfigValue(g_configs.empty() ? Config{} : g_configs[0], a[0], &probe) && a[0] != EGL_MATCH_NATIVE_PIXMAP)
            return Bad(EGL_BAD_ATTRIBUTE, "eglChooseConfig: an attribute EGL does not know");
        if (a[0] == EGL_CONFIG_ID) configId = a[1];
        // Notes which channels were asked for with a positive size, because the sort counts those
        // alone. Red 8 with alpha 0 ranks by red and leaves alpha out.
        if (a[0] == EGL_RED_SIZE) colorAsked[0] = a[1] > 0 && a[1] != EGL_DONT_CARE;
        if (a[0] == EGL_GREEN_SIZE) colorAsked[1] = a[1] > 0 && a[1] != EGL_DONT_CARE;
        if (a[0] == EGL_BLUE_SIZE) colorAsked[2] = a[1] > 0 && a[1] != EGL_DONT_CARE;
        if (a[0] == EGL_ALPHA_SIZE) colorAsked[3] = a[1] > 0 && a[1] != EGL_DONT_CARE;
        bool replaced = false;
        // A value from the caller replaces the default or an earlier value for the same attribute,
        // so want holds each attribute once and the last value given counts.
        for (auto& w : want)
            if (w.first == a[0]) {
                w.second = a[1];
                replaced = true;
            }
        if (!replaced) want.push_back({a[0], a[1]});
    }
    std::vector<const Config*> found;
    for (const Config& c : g_configs) {
        // An id settles the choice by itself: the other attributes are not tested, and as ids are
        // unique at most one config is found.
        if (configId != EGL_DONT_CARE) {
            if (c.format == configId) found.push_back(&c);
            continue;
        }
        bool ok = true;
        for (const auto& w : want) ok = ok && Matches(c, w.first, w.second);
        if (ok) found.push_back(&c);
    }
    // The sort order of EGL 1.4, 3.4.1: more of the colour bits asked for, a
    // smaller buffer, fewer samples, smaller depth and stencil, then the id.
    auto colour = [&colorAsked](const Config* c) {
        return (colorAsked[0] ? c->red : 0) + (colorAsked[1] ? c->green : 0) + (colorAsked[2] ? c->blue : 0) +
               (colorAsked[3] ? c->alpha : 0);
    };
    // With red, green and blue asked for, a config of 8-8-8-8 and one of 8-8-8-0 both score 24, so
    // the next key decides and the 24-bit buffer goes before the 32-bit one. The id comes last and
    // is unique, so the order does not depend on the driver's list.
    std::stable_sort(found.begin(), found.end(), [&colour](const Config* x, const Config* y) {
        if (colour(x) != colour(y)) return colour(x) > colour(y);
        if (x->buffer != y->buffer) return x->buffer < y->buffer;
        if (x->samples != y->samples) return x->samples < y->samples;
        if (x->depth != y->depth) return x->depth < y->depth;
        if (x->stencil != y->stencil) return x->stencil < y->stencil;
        return x->format < y->format;
    });
    EGLint n = 0;
    for (const Config* c : found) {
        // Cut off after the sort, so a short array receives the best matches. As in GetConfigs, a
        // null configs asks for the number of matches.
        if (configs != nullptr && n >= size) break;
        // EGLConfig is a pointer to non-const, hence the cast; ConfigOf turns the handle back into
        // a const Config.
        if (configs != nullptr) configs[n] = const_cast<Config*>(c);
        ++n;
    }
    *count = n;
    return Ok();
}

EGLBoolean GetConfigAttrib(EGLDisplay dpy, EGLConfig config, EGLint attribute, EGLint* value) {
    std::lock_guard g(g_lock);
    if (InitializedDisplay(dpy) == nullptr) return EGL_FALSE;
    const Config* c = ConfigOf(config);
    if (c == nullptr) return Bad(EGL_BAD_CONFIG);
    EGLint v = 0;
    if (!ConfigValue(*c, attribute, &v)) return Bad(EGL_BAD_ATTRIBUTE);
    if (value == nullptr) return Bad(EGL_BAD_PARAMETER);
    *value = v;
    return Ok();
}

// ---- Surfaces ---------------------------------------------------------------------

EGLSurface CreatePbufferSurface(EGLDisplay dpy, EGLConfig config, const EGLint* attribs) {
    std::lock_guard g(g_lock);
    Display* d = InitializedDisplay(dpy);
    if (d == nullptr) return EGL_NO_SURFACE;
    const Config* c = ConfigOf(config);
    if (c == nullptr) return Fail<EGLSurface>(EGL_BAD_CONFIG, EGL_NO_SURFACE, nullptr);
    // A side that the caller does not give stays 0, which is accepted; negative sides are refused
    // after the loop.
    EGLint width = 0, height = 0;
    bool largest = false;
    for (const EGLint* a = attribs; a != nullptr && a[0] != EGL_NONE; a += 2) {
        switch (a[0]) {
        case EGL_WIDTH: width = a[1]; break;
        case EGL_HEIGHT: height = a[1]; break;
        case EGL_LARGEST_PBUFFER: largest = a[1] != EGL_FALSE; break;
        case EGL_TEXTURE_FORMAT:
        case EGL_TEXTURE_TARGET:
            // The configs cannot be bound to textures.
            if (a[1] != EGL_NO_TEXTURE) return Fail<EGLSurface>(EGL_BAD_MATCH, EGL_NO_SURFACE, nullptr);
            break;
        case EGL_MIPMAP_TEXTURE:
        case EGL_VG_COLORSPACE:
        case EGL_VG_ALPHA_FORMAT: break;
        default:
            return Fail<EGLSurface>(EGL_BAD_ATTRIBUTE, EGL_NO_SURFACE, "eglCreatePbufferSurface: unknown attribute");
        }
    }
    if (width < 0 || height < 0) return Fail<EGLSurface>(EGL_BAD_PARAMETER, EGL_NO_SURFACE, nullptr);
    // With EGL_LARGEST_PBUFFER each side is clamped by itself, so 5000 by 100 becomes 4096 by 100,
    // and eglQuerySurface reports the clamped size. Without it an oversized request fails.
    if (width > kMaxPbuffer || height > kMaxPbuffer) {
        if (!largest) return Fail<EGLSurface>(EGL_BAD_ALLOC, EGL_NO_SURFACE, "eglCreatePbufferSurface: too large");
        width = std::min(width, kMaxPbuffer);
        height = std::min(height, kMaxPbuffer);
    }
    auto* s = new Surface{d, c, width, height, largest};
    g_surfaces.insert(s);
    t_error = EGL_SUCCESS;
    return s;
}

// The display is checked first, so a bad or uninitialised one gets its own error. The mismatch
// answer agrees with ConfigValue, which reports EGL_PBUFFER_BIT as the whole surface type.
EGLSurface NoWindows(EGLDisplay dpy) {
    std::lock_guard g(g_lock);
    if (InitializedDisplay(dpy) == nullptr) return EGL_NO_SURFACE;
    return Fail<EGLSurface>(EGL_BAD_MATCH, EGL_NO_SURFACE,
                            "only pbuffer surfaces: no config draws to windows or pixmaps");
}
EGLSurface CreateWindowSurface(EGLDisplay dpy, EGLConfig, EGLNativeWindowType, const EGLint*) { return NoWindows(dpy); }
EGLSurface CreatePixmapSurface(EGLDisplay dpy, EGLConfig, EGLNativePixmapType, const EGLint*) { return NoWindows(dpy); }
EGLSurface CreatePlatformWindowSurface(EGLDisplay dpy, EGLConfig, void*, const EGLAttrib*) { return NoWindows(dpy); }
EGLSurface CreatePlatformPixmapSurface(EGLDisplay dpy, EGLConfig, void*, const EGLAttrib*) { return NoWindows(dpy); }
EGLSurface CreatePbufferFromClientBuffer(EGLDisplay dpy, EGLenum, EGLClientBuffer, EGLConfig, const EGLint*) {
    std::lock_guard g(g_lock);
    if (InitializedDisplay(dpy) == nullptr) return EGL_NO_SURFACE;
    return Fail<EGLSurface>(EGL_BAD_PARAMETER, EGL_NO_SURFACE, "no client buffer types are known");
}

EGLBoolean DestroySurface(EGLDisplay dpy, EGLSurface surface) {
    std::lock_guard g(g_lock);
    Display* d = InitializedDisplay(dpy);
    if (d == nullptr) return EGL_FALSE;
    Surface* s = SurfaceOf(d, surface);
    if (s == nullptr) return Bad(EGL_BAD_SURFACE);
    // A bound surface is only marked: its handle is refused from now on, and the ReleaseCurrent
    // that takes bound to 0 frees it. StopWhenUnused need not run, because the display is
    // initialised here and would keep the board up anyway.
    s->destroyed = true;
    if (s->bound == 0) {
        g_surfaces.erase(s);
        delete s;
    }
    return Ok();
}

EGLBoolean QuerySurface(EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint* value) {
    std::lock_guard g(g_lock);
    Display* d = InitializedDisplay(dpy);
    if (d == nullptr) return EGL_FALSE;
    Surface* s = SurfaceOf(d, surface);
    if (s == nullptr) return Bad(EGL_BAD_SURFACE);
    if (value == nullptr) return Bad(EGL_BAD_PARAMETER);
    switch (attribute) {
    case EGL_WIDTH: *value = s->width; break;
    case EGL_HEIGHT: *value = s->height; break;
    case EGL_CONFIG_ID: *value = s->config->format; break;
    // Returns the flag given at creation, not whether the size was in fact clamped.
    case EGL_LARGEST_PBUFFER: *value = s->largest ? EGL_TRUE : EGL_FALSE; break;
    case EGL_TEXTURE_FORMAT:
    case EGL_TEXTURE_TARGET: *value = EGL_NO_TEXTURE; break;
    case EGL_MIPMAP_TEXTURE:
    case EGL_MIPMAP_LEVEL: *value = 0; break;
    case EGL_RENDER_BUFFER: *value = EGL_BACK_BUFFER; break;
    case EGL_SWAP_BEHAVIOR: *value = EGL_BUFFER_DESTROYED; break;
    case EGL_MULTISAMPLE_RESOLVE: *value = EGL_MULTISAMPLE_RESOLVE_DEFAULT; break;
    case EGL_HORIZONTAL_RESOLUTION:
    case EGL_VERTICAL_RESOLUTION:
    case EGL_PIXEL_ASPECT_RATIO: *value = EGL_UNKNOWN; break;
    case EGL_VG_ALPHA_FORMAT: *value = EGL_VG_ALPHA_FORMAT_NONPRE; break;
    case EGL_VG_COLORSPACE: *value = EGL_VG_COLORSPACE_sRGB; break;
    default: return Bad(EGL_BAD_ATTRIBUTE);
    }
    return Ok();
}

EGLBoolean SurfaceAttrib(EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint value) {
    std::lock_guard g(g_lock);
    Display* d = InitializedDisplay(dpy);
    if (d == nullptr) return EGL_FALSE;
    if (SurfaceOf(d, surface) == nullptr) return Bad(EGL_BAD_SURFACE);
    // Nothing is stored. The two behaviours are accepted with the value that QuerySurface reports
    // and refused with another; a mipmap level is accepted without effect.
    switch (attribute) {
    case EGL_MIPMAP_LEVEL: return Ok();
    case EGL_SWAP_BEHAVIOR: return value == EGL_BUFFER_DESTROYED ? Ok() : Bad(EGL_BAD_MATCH);
    case EGL_MULTISAMPLE_RESOLVE: return value == EGL_MULTISAMPLE_RESOLVE_DEFAULT ? Ok() : Bad(EGL_BAD_MATCH);
    default: return Bad(EGL_BAD_ATTRIBUTE);
    }
}

// Serves both eglBindTexImage and eglReleaseTexImage, which take the same parameters and fail here
// in the same way.
EGLBoolean TexImage(EGLDisplay dpy, EGLSurface surface, EGLint) {
    std::lock_guard g(g_lock);
    Display* d = InitializedDisplay(dpy);
    if (d == nullptr) return EGL_FALSE;
    if (SurfaceOf(d, surface) == nullptr) return Bad(EGL_BAD_SURFACE);
    return Bad(EGL_BAD_MATCH);  // EGL_TEXTURE_FORMAT is always EGL_NO_TEXTURE
}

// ---- Contexts ---------------------------------------------------------------------

EGLContext CreateContext(EGLDisplay dpy, EGLConfig config, EGLContext share, const EGLint* attribs) {
    std::lock_guard g(g_lock);
    Display* d = InitializedDisplay(dpy);
    if (d == nullptr) return EGL_NO_CONTEXT;
    // BindAPI stores nothing, because libglvnd keeps the bound API; it has to be asked through the
    // exports.
    if (g_exports != nullptr && g_exports->getCurrentApi() != EGL_OPENGL_API)
        return Fail<EGLContext>(EGL_BAD_MATCH, EGL_NO_CONTEXT, "eglCreateContext: only the OpenGL API (eglBindAPI)");
    const Config* c = ConfigOf(config);
    if (c == nullptr) return Fail<EGLContext>(EGL_BAD_CONFIG, EGL_NO_CONTEXT, nullptr);
    Context* shared = nullptr;
    // The share context is looked up on the same display, so contexts of the two displays cannot
    // share objects. shared stays null when no sharing is asked for.
    if (share != EGL_NO_CONTEXT && (shared = ContextOf(d, share)) == nullptr)
        return Fail<EGLContext>(EGL_BAD_CONTEXT, EGL_NO_CONTEXT, nullptr);
    EGLint major = 1, minor = 0;
    for (const EGLint* a = attribs; a != nullptr && a[0] != EGL_NONE; a += 2) {
        switch (a[0]) {
        case EGL_CONTEXT_MAJOR_VERSION: major = a[1]; break;
        case EGL_CONTEXT_MINOR_VERSION: minor = a[1]; break;
        // Core and compatibility bits, alone or together, pass and change nothing in the context;
        // an empty mask or another bit is refused.
        case EGL_CONTEXT_OPENGL_PROFILE_MASK:
            // Profiles are for 3.2 and above; the one bit a 2.1 context may carry.
            if ((a[1] & ~(EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT | EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT)) != 0 ||
                a[1] == 0)
                return Fail<EGLContext>(EGL_BAD_MATCH, EGL_NO_CONTEXT, "eglCreateContext: unknown profile");
            break;
        case EGL_CONTEXT_FLAGS_KHR:
            // The debug bit is let through and has no further effect here.
            if ((a[1] & ~EGL_CONTEXT_OPENGL_DEBUG_BIT_KHR) != 0)
                return Fail<EGLContext>(EGL_BAD_MATCH, EGL_NO_CONTEXT,
                                        "eglCreateContext: forward-compatible and robust contexts are not offered");
            break;
        case EGL_CONTEXT_OPENGL_ROBUST_ACCESS:
            if (a[1] != EGL_FALSE)
                return Fail<EGLContext>(EGL_BAD_MATCH, EGL_NO_CONTEXT, "eglCreateContext: no robust access");
            break;
        case EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY:
            if (a[1] != EGL_NO_RESET_NOTIFICATION)
                return Fail<EGLContext>(EGL_BAD_MATCH, EGL_NO_CONTEXT, "eglCreateContext: no reset notification");
            break;
        case EGL_CONTEXT_OPENGL_DEBUG: break;
        default: return Fail<EGLContext>(EGL_BAD_ATTRIBUTE, EGL_NO_CONTEXT, "eglCreateContext: unknown attribute");
        }
    }
    // Without version attributes 1.0 is asked for. 1.5 and 2.1 pass, while 1.6, 2.2 and 3.0 are
    // refused. The version is not handed to the driver; ICDCreateContextForFormat gets the pixel
    // format alone.
    const bool known = (major == 1 && minor >= 0 && minor <= 5) || (major == 2 && minor >= 0 && minor <= 1);
    if (!known)
        return Fail<EGLContext>(EGL_BAD_MATCH, EGL_NO_CONTEXT, "eglCreateContext: OpenGL versions up to 2.1 only");
    GLContext* gl = ICDCreateContextForFormat(c->format);
    if (gl == nullptr)
        return Fail<EGLContext>(EGL_BAD_ALLOC, EGL_NO_CONTEXT, "eglCreateContext: the driver made no context");
    // Sharing is settled before the context enters g_contexts, so on failure there is just the
    // driver's context to undo.
    if (shared != nullptr && !gl->ShareLists(shared->gl)) {
        ICDDeleteContext(gl);
        return Fail<EGLContext>(EGL_BAD_MATCH, EGL_NO_CONTEXT, "eglCreateContext: the objects cannot be shared");
    }
    auto* k = new Context{d, c, gl, major, minor};
    g_contexts.insert(k);
    t_error = EGL_SUCCESS;
    return k;
}

// Unbinds the calling thread's context; what was destroyed meanwhile goes.
bool ReleaseCurrent() {
    Context* c = t_current;
    if (c == nullptr) return true;
    // The driver lets go first. If it refuses, nothing here has changed and the context stays
    // current; freeing the surface or context earlier would pull them from under a binding still
    // in place.
    if (!ICDMakeCurrent(nullptr, 0, 0)) return false;
    t_current = nullptr;
    c->current = false;
    c->owner = {};
    Surface* s = c->draw;
    c->draw = nullptr;
    // The count drops on each release, but the surface is freed only if it was destroyed meanwhile
    // and this was its last context. With two threads drawing to one surface, bound is 2 and the
    // first release leaves it alone.
    if (s != nullptr && --s->bound == 0 && s->destroyed) {
        g_surfaces.erase(s);
        delete s;
    }
    if (c->destroyed) DeleteContext(c);
    // Comes after both deletions, because after eglTerminate these may have been the last objects
    // keeping the board up.
    StopWhenUnused();
    return true;
}

EGLBoolean DestroyContext(EGLDisplay dpy, EGLContext context) {
    std::lock_guard g(g_lock);
    Display* d = InitializedDisplay(dpy);
    if (d == nullptr) return EGL_FALSE;
    Context* c = ContextOf(d, context);
    if (c == nullptr) return Bad(EGL_BAD_CONTEXT);
    // A context current on some thread, this one included, is only marked; ReleaseCurrent on that
    // thread deletes it.
    c->destroyed = true;
    if (!c->current) DeleteContext(c);
    return Ok();
}

EGLBoolean MakeCurrent(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext context) {
    std::lock_guard g(g_lock);
    // Handled before dpy is looked at, so that a context whose display has been terminated can
    // still be released.
    if (context == EGL_NO_CONTEXT) {
        if (draw != EGL_NO_SURFACE || read != EGL_NO_SURFACE) return Bad(EGL_BAD_MATCH);
        return ReleaseCurrent() ? Ok() : Bad(EGL_BAD_ACCESS, "eglMakeCurrent: the context could not be released");
    }
    Display* d = InitializedDisplay(dpy);
    if (d == nullptr) return EGL_FALSE;
    Context* c = ContextOf(d, context);
    if (c == nullptr) return Bad(EGL_BAD_CONTEXT);
    if (draw == EGL_NO_SURFACE || read == EGL_NO_SURFACE)
        return Bad(EGL_BAD_MATCH, "eglMakeCurrent: a context needs a surface (no EGL_KHR_surfaceless_context)");
    Surface* s = SurfaceOf(d, draw);
    if (s == nullptr || SurfaceOf(d, read) == nullptr) return Bad(EGL_BAD_SURFACE);
    if (read != draw) return Bad(EGL_BAD_MATCH, "eglMakeCurrent: reading from another surface is not offered");
    if (s->config != c->config) return Bad(EGL_BAD_MATCH, "eglMakeCurrent: surface and context of different configs");
    // A context can be current on one thread at a time; its owner may bind it again, for instance
    // to another surface.
    if (c->current && c->owner != std::this_thread::get_id()) return Bad(EGL_BAD_ACCESS);
    // Binding the same pair again leaves the driver and the counts alone.
    if (t_current == c && c->draw == s) return Ok();
    // This cannot take away what is about to be bound: the display is initialised, so
    // StopWhenUnused leaves the board up, and ContextOf and SurfaceOf have already refused
    // destroyed objects. The context released here may be c itself, moving to another surface.
    if (!ReleaseCurrent()) return Bad(EGL_BAD_ACCESS, "eglMakeCurrent: the current context could not be released");
    if (!ICDMakeCurrent(c->gl, s->width, s->height))
        return Bad(EGL_BAD_ACCESS, "eglMakeCurrent: the driver did not make the context current");
    // Recorded once the driver has agreed, so that these fields describe a binding that exists.
    // ReleaseCurrent undoes them one by one.
    c->current = true;
    c->owner = std::this_thread::get_id();
    c->draw = s;
    s->bound += 1;
    t_current = c;
    return Ok();
}

EGLBoolean QueryContext(EGLDisplay dpy, EGLContext context, EGLint attribute, EGLint* value) {
    std::lock_guard g(g_lock);
    Display* d = InitializedDisplay(dpy);
    if (d == nullptr) return EGL_FALSE;
    Context* c = ContextOf(d, context);
    if (c == nullptr) return Bad(EGL_BAD_CONTEXT);
    if (value == nullptr) return Bad(EGL_BAD_PARAMETER);
    switch (attribute) {
    case EGL_CONFIG_ID: *value = c->config->format; break;
    case EGL_CONTEXT_CLIENT_TYPE: *value = EGL_OPENGL_API; break;
    // Answers the major version asked for in CreateContext, or 1 when none was given.
    case EGL_CONTEXT_CLIENT_VERSION: *value = c->major; break;
    case EGL_RENDER_BUFFER: *value = c->draw != nullptr ? EGL_BACK_BUFFER : EGL_NONE; break;
    default: return Bad(EGL_BAD_ATTRIBUTE);
    }
    return Ok();
}

EGLBoolean SwapBuffers(EGLDisplay dpy, EGLSurface surface) {
    std::lock_guard g(g_lock);
    Display* d = InitializedDisplay(dpy);
    if (d == nullptr) return EGL_FALSE;
    Surface* s = SurfaceOf(d, surface);
    // A valid surface is not enough; it must be the one the calling thread's context draws to,
    // since the flush goes to that context.
    if (s == nullptr || t_current == nullptr || t_current->draw != s) return Bad(EGL_BAD_SURFACE);
    // A pbuffer's swap has no effect beyond the context's flush.
    ICDFlush(t_current->gl);
    return Ok();
}

EGLBoolean CopyBuffers(EGLDisplay dpy, EGLSurface surface, EGLNativePixmapType) {
    std::lock_guard g(g_lock);
    Display* d = InitializedDisplay(dpy);
    if (d == nullptr) return EGL_FALSE;
    if (SurfaceOf(d, surface) == nullptr) return Bad(EGL_BAD_SURFACE);
    return Bad(EGL_BAD_NATIVE_PIXMAP);
}

// The interval itself is ignored, in keeping with the configs, whose minimum and maximum are both
// 1. A current context is still required.
EGLBoolean SwapInterval(EGLDisplay dpy, EGLint) {
    std::lock_guard g(g_lock);
    if (InitializedDisplay(dpy) == nullptr) return EGL_FALSE;
    if (t_current == nullptr) return Bad(EGL_BAD_CONTEXT);
    return Ok();
}

// Flushes the calling thread's context; with none current there is nothing to wait for and the
// call succeeds. eglWaitGL shares this code.
EGLBoolean WaitClient() {
    std::lock_guard g(g_lock);
    if (t_current != nullptr) ICDFlush(t_current->gl);
    return Ok();
}
EGLBoolean WaitGL() { return WaitClient(); }
EGLBoolean WaitNative(EGLint) { return Ok(); }
EGLBoolean BindAPI(EGLenum api) { return api == EGL_OPENGL_API ? Ok() : Bad(EGL_BAD_PARAMETER); }
EGLenum QueryAPI() { return EGL_OPENGL_API; }

EGLBoolean ReleaseThread() {
    std::lock_guard g(g_lock);
    // Beyond unbinding, this may free a context and surface destroyed while current and, if they
    // were the last users, stop the board.
    ReleaseCurrent();
    return Ok();
}

EGLint GetError() {
    // Reading the error clears it, so a second call in a row returns EGL_SUCCESS.
    const EGLint e = t_error;
    t_error = EGL_SUCCESS;
    return e;
}

// ---- The vendor interface ---------------------------------------------------------

struct Proc {
    const char* name;
    void* address;
};
// Functions of different types are stored as void*, the form in which getProcAddress hands them
// out. The cast hides a wrong signature from the compiler, so each function must match its EGL
// prototype exactly.
#define R7V_EGL_PROC(name, fn) \
    Proc { name, reinterpret_cast<void*>(&fn) }
const Proc kEglProcs[] = {
    R7V_EGL_PROC("eglBindAPI", BindAPI),
    R7V_EGL_PROC("eglBindTexImage", TexImage),
    R7V_EGL_PROC("eglChooseConfig", ChooseConfig),
    R7V_EGL_PROC("eglCopyBuffers", CopyBuffers),
    R7V_EGL_PROC("eglCreateContext", CreateContext),
    R7V_EGL_PROC("eglCreatePbufferFromClientBuffer", CreatePbufferFromClientBuffer),
    R7V_EGL_PROC("eglCreatePbufferSurface", CreatePbufferSurface),
    R7V_EGL_PROC("eglCreatePixmapSurface", CreatePixmapSurface),
    R7V_EGL_PROC("eglCreatePlatformPixmapSurface", CreatePlatformPixmapSurface),
    R7V_EGL_PROC("eglCreatePlatformWindowSurface", CreatePlatformWindowSurface),
    R7V_EGL_PROC("eglCreateWindowSurface", CreateWindowSurface),
    R7V_EGL_PROC("eglDestroyContext", DestroyContext),
    R7V_EGL_PROC("eglDestroySurface", DestroySurface),
    R7V_EGL_PROC("eglGetConfigAttrib", GetConfigAttrib),
    R7V_EGL_PROC("eglGetConfigs", GetConfigs),
    R7V_EGL_PROC("eglGetError", GetError),
    R7V_EGL_PROC("eglGetPlatformDisplay", GetPlatformDisplay),
    R7V_EGL_PROC("eglInitialize", Initialize),
    R7V_EGL_PROC("eglMakeCurrent", MakeCurrent),
    R7V_EGL_PROC("eglQueryAPI", QueryAPI),
    R7V_EGL_PROC("eglQueryContext", QueryContext),
    R7V_EGL_PROC("eglQueryString", QueryString),
    R7V_EGL_PROC("eglQuerySurface", QuerySurface),
    R7V_EGL_PROC("eglReleaseTexImage", TexImage),
    R7V_EGL_PROC("eglReleaseThread", ReleaseThread),
    R7V_EGL_PROC("eglSurfaceAttrib", SurfaceAttrib),
    R7V_EGL_PROC("eglSwapBuffers", SwapBuffers),
    R7V_EGL_PROC("eglSwapInterval", SwapInterval),
    R7V_EGL_PROC("eglTerminate", Terminate),
    R7V_EGL_PROC("eglWaitClient", WaitClient),
    R7V_EGL_PROC("eglWaitGL", WaitGL),
    R7V_EGL_PROC("eglWaitNative", WaitNative),
};
#undef R7V_EGL_PROC

// EGL names are tried first and compared in full; any other name goes to GlProcAddress. An EGL
// function missing from kEglProcs would therefore be looked up as a GL name.
void* VendorProcAddress(const char* name) {
    if (name == nullptr) return nullptr;
    for (const Proc& p : kEglProcs)
        if (std::strcmp(p.name, name) == 0) return p.address;
    return GlProcAddress(name);
}

// No EGL extension functions of our own are dispatched through glvnd.
void* DispatchAddress(const char*) { return nullptr; }
void SetDispatchIndex(const char*, int) {}

EGLBoolean SupportsApi(EGLenum api) { return api == EGL_OPENGL_API ? EGL_TRUE : EGL_FALSE; }

// Gives the same string as QueryString without a display, so the two answers cannot drift apart.
// Other string names get null.
const char* VendorString(int name) {
    return name == __EGL_VENDOR_STRING_PLATFORM_EXTENSIONS ? kClientExtensions : nullptr;
}

}  // namespace
}  // namespace tb::egl

extern "C" __attribute__((visibility("default"))) EGLBoolean __egl_Main(uint32_t version,
                                                                        const __EGLapiExports* exports,
                                                                        __EGLvendorInfo*, __EGLapiImports* imports) {
    using namespace tb::egl;
    // The major ABI version must be equal and the minor at least the one compiled against, so that
    // the imports table has the fields filled below. A refusal comes before g_exports is set and
    // leaves no state behind.
    if (EGL_VENDOR_ABI_GET_MAJOR_VERSION(version) != EGL_VENDOR_ABI_MAJOR_VERSION ||
        EGL_VENDOR_ABI_GET_MINOR_VERSION(version) < EGL_VENDOR_ABI_MINOR_VERSION || imports == nullptr)
        return EGL_FALSE;
    g_exports = exports;
    // From here on libglvnd reaches the vendor through these pointers. Nothing is started yet; the
    // board comes up with the first eglInitialize.
    imports->getPlatformDisplay = GetPlatformDisplay;
    imports->getSupportsAPI = SupportsApi;
    imports->getVendorString = VendorString;
    imports->getProcAddress = VendorProcAddress;
    imports->getDispatchAddress = DispatchAddress;
    imports->setDispatchIndex = SetDispatchIndex;
    return EGL_TRUE;
}
