// r7v-eglinfo: what glxinfo prints of an OpenGL implementation, through EGL
// on the surfaceless platform (a pbuffer surface and an OpenGL context) and
// glvnd's libOpenGL. Nothing in it knows the driver: with
// __EGL_VENDOR_LIBRARY_FILENAMES naming libEGL_r7v's JSON file it runs on
// the driver, without it on whichever vendor glvnd picks.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstring>

namespace {

int Fail(const char* what) {
    // eglGetError reports the calling thread's last EGL call and resets it, so it is read before
    // any other EGL call is made.
    std::fprintf(stderr, "r7v-eglinfo: %s failed (EGL error 0x%04X)\n", what, static_cast<unsigned>(eglGetError()));
    return 1;
}

const char* Text(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s != nullptr ? reinterpret_cast<const char*>(s) : "(none)";
}

// The extension string one name a line, as glxinfo -s does not.
void PrintList(const char* title, const char* list) {
    // The list must not be null. For "a  b " the loop prints a, skips both spaces, prints b, then
    // skips the last space and finds a name of length 0, which is not printed.
    std::printf("%s:\n", title);
    const char* p = list;
    while (*p != '\0') {
        while (*p == ' ') ++p;
        const char* e = std::strchr(p, ' ');
        const size_t n = e != nullptr ? size_t(e - p) : std::strlen(p);
        if (n != 0) std::printf("    %.*s\n", static_cast<int>(n), p);
        // Stops on the space or the terminator, not past it, so the outer test still sees the end
        // of the string.
        p += n;
    }
}

}  // namespace

int main() {
    // Without a display this asks for the client extensions, which can be read before any display
    // exists; null means the EGL library has no such list.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (client == nullptr || std::strstr(client, "EGL_MESA_platform_surfaceless") == nullptr)
        return Fail("the surfaceless platform (EGL_MESA_platform_surfaceless)");
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) return Fail("eglGetPlatformDisplayEXT");
    EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor)) return Fail("eglInitialize");
    std::printf("EGL API version: %d.%d\n", major, minor);
    std::printf("EGL vendor string: %s\n", eglQueryString(dpy, EGL_VENDOR));
    std::printf("EGL version string: %s\n", eglQueryString(dpy, EGL_VERSION));
    std::printf("EGL client APIs: %s\n", eglQueryString(dpy, EGL_CLIENT_APIS));
    PrintList("EGL extensions", eglQueryString(dpy, EGL_EXTENSIONS));

    // The bound API decides what kind of context eglCreateContext makes. EGL starts with OpenGL ES
    // bound, so this has to come before the context is created.
    if (!eglBindAPI(EGL_OPENGL_API)) return Fail("eglBindAPI(EGL_OPENGL_API)");
    // Pairs of attribute and value, closed by EGL_NONE. The colour sizes are minimums, so a config
    // with deeper channels also matches.
    const EGLint want[] = {EGL_SURFACE_TYPE,
                           EGL_PBUFFER_BIT,
                           EGL_RENDERABLE_TYPE,
                           EGL_OPENGL_BIT,
                           EGL_RED_SIZE,
                           8,
                           EGL_GREEN_SIZE,
                           8,
                           EGL_BLUE_SIZE,
                           8,
                           EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig succeeds even when nothing matches, so the count is tested too. Room for one
    // config is given, and the first in EGL's sort order is taken.
    if (!eglChooseConfig(dpy, want, &config, 1, &count) || count == 0) return Fail("eglChooseConfig");
    EGLint all = 0;
    // With a null array only the number of configs is written.
    eglGetConfigs(dpy, nullptr, 0, &all);
    std::printf("EGL configs: %d\n", all);
    const EGLint size[] = {EGL_WIDTH, 64, EGL_HEIGHT, 64, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(dpy, config, size);
    if (surface == EGL_NO_SURFACE) return Fail("eglCreatePbufferSurface");
    // With no attribute list the version is left to the implementation; the version string printed
    // below shows what it gave.
    EGLContext context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) return Fail("eglCreateContext");
    // glGetString needs a current context, so every GL query stands between this call and the
    // unbinding below.
    if (!eglMakeCurrent(dpy, surface, surface, context)) return Fail("eglMakeCurrent");

    std::printf("OpenGL vendor string: %s\n", Text(GL_VENDOR));
    std::printf("OpenGL renderer string: %s\n", Text(GL_RENDERER));
    std::printf("OpenGL version string: %s\n", Text(GL_VERSION));
    std::printf("OpenGL shading language version string: %s\n", Text(0x8B8C /* GL_SHADING_LANGUAGE_VERSION */));
    PrintList("OpenGL extensions", Text(GL_EXTENSIONS));
    // The results of the swap and of glGetError are kept here, while the context is still current,
    // and judged after the teardown, so a failure in either still gives everything back.
    const bool swapped = eglSwapBuffers(dpy, surface) == EGL_TRUE;
    const GLenum error = glGetError();
    // Unbound first: EGL puts off the destruction of a context or surface that is still current.
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(dpy, context);
    eglDestroySurface(dpy, surface);
    eglTerminate(dpy);
    eglReleaseThread();
    if (!swapped) return Fail("eglSwapBuffers");
    if (error != GL_NO_ERROR) {
        std::fprintf(stderr, "r7v-eglinfo: GL error 0x%04X\n", error);
        return 1;
    }
    return 0;
}
