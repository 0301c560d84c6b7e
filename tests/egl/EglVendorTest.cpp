// libEGL_r7v through glvnd's libEGL and libOpenGL, as an unmodified program
// reaches it: the displays, configs, pbuffers, contexts (versions, sharing,
// threads), the GL entry points, and EGL errors for what it does not offer.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// glvnd reads the vendor list at its first EGL call: set before main's tests run.
const bool kVendorSet = [] {
    setenv("__EGL_VENDOR_LIBRARY_FILENAMES", R7V_EGL_VENDOR_JSON, 1);
    return true;
}();

EGLDisplay Surfaceless() {
    auto get = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    return get != nullptr ? get(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
}

class Egl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kVendorSet);
        dpy = Surfaceless();
        ASSERT_NE(dpy, EGL_NO_DISPLAY);
        ASSERT_TRUE(eglInitialize(dpy, nullptr, nullptr));
        ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
        const EGLint want[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint n = 0;
        ASSERT_TRUE(eglChooseConfig(dpy, want, &config, 1, &n));
        ASSERT_EQ(n, 1);
        const EGLint size[] = {EGL_WIDTH, 32, EGL_HEIGHT, 16, EGL_NONE};
        surface = eglCreatePbufferSurface(dpy, config, size);
        ASSERT_NE(surface, EGL_NO_SURFACE);
    }
    void TearDown() override {
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (dpy != EGL_NO_DISPLAY) eglTerminate(dpy);
        eglReleaseThread();
    }
    EGLContext Context(const EGLint* attribs = nullptr, EGLContext share = EGL_NO_CONTEXT) {
        return eglCreateContext(dpy, config, share, attribs);
    }
    EGLDisplay dpy = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
};

TEST(EglInfo, NamesTheDriversRendererVersionAndExtensions) {
    std::string command = "__EGL_VENDOR_LIBRARY_FILENAMES=";
    for (const char* part : {R7V_EGL_VENDOR_JSON, " ", R7V_EGLINFO_PATH, " 2>&1"}) command += part;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) != 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(p), 0) << out;
    EXPECT_NE(out.find("OpenGL renderer string: Tolvan ICD for Vantrel \n"), std::string::npos) << out;
    EXPECT_NE(out.find("OpenGL version string: 2.0 \n"), std::string::npos) << out;
    EXPECT_NE(out.find("OpenGL shading language version string: 1.10"), std::string::npos) << out;
    EXPECT_NE(out.find("    GL_ARB_multitexture\n"), std::string::npos) << out;
}

// The default display is the board's as well; another platform's is not.
TEST(EglDisplays, DefaultDisplayAndNoOtherPlatform) {
    ASSERT_TRUE(kVendorSet);
    EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    ASSERT_NE(d, EGL_NO_DISPLAY);
    EXPECT_NE(d, Surfaceless());
    ASSERT_TRUE(eglInitialize(d, nullptr, nullptr));
    EXPECT_STREQ(eglQueryString(d, EGL_CLIENT_APIS), "OpenGL");
    EXPECT_TRUE(eglTerminate(d));
    auto get = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get(EGL_PLATFORM_GBM_MESA, EGL_DEFAULT_DISPLAY, nullptr), EGL_NO_DISPLAY);
    eglReleaseThread();
}

// Every config is an OpenGL pbuffer config whose attributes EGL can query.
TEST_F(Egl, ConfigsComeFromThePixelFormats) {
    EGLint n = 0;
    ASSERT_TRUE(eglGetConfigs(dpy, nullptr, 0, &n));
    ASSERT_GT(n, 0);
    EGLConfig configs[64];
    ASSERT_TRUE(eglGetConfigs(dpy, configs, 64, &n));
    for (EGLint i = 0; i < n; ++i) {
        EGLint v = 0;
        EXPECT_TRUE(eglGetConfigAttrib(dpy, configs[i], EGL_RENDERABLE_TYPE, &v));
        EXPECT_EQ(v, EGL_OPENGL_BIT);
        EXPECT_TRUE(eglGetConfigAttrib(dpy, configs[i], EGL_RED_SIZE, &v));
        EXPECT_EQ(v, 8);
        EXPECT_TRUE(eglGetConfigAttrib(dpy, configs[i], EGL_DEPTH_SIZE, &v));
        EXPECT_EQ(v, 24);
    }
    // Nothing renders OpenGL ES or draws to windows.
    const EGLint es[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EXPECT_TRUE(eglChooseConfig(dpy, es, configs, 64, &n));
    EXPECT_EQ(n, 0);
    const EGLint window[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EXPECT_TRUE(eglChooseConfig(dpy, window, configs, 64, &n));
    EXPECT_EQ(n, 0);
    const EGLint unknown[] = {0x7777, 1, EGL_NONE};
    EXPECT_FALSE(eglChooseConfig(dpy, unknown, configs, 64, &n));
    EXPECT_EQ(eglGetError(), EGL_BAD_ATTRIBUTE);
}

// The GL side reaches the compiler as ScreenInit left it: a shader compiles
// and a program links through glvnd's libOpenGL.
TEST_F(Egl, ShadersCompileAndLinkThroughGlvnd) {
    EGLContext c = Context();
    ASSERT_NE(c, EGL_NO_CONTEXT);
    ASSERT_TRUE(eglMakeCurrent(dpy, surface, surface, c));
    EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_RENDERER)), "Tolvan ICD for Vantrel ");
    const char* source = "void main() { gl_FragColor = vec4(0.25, 0.5, 0.75, 1.0); }";
    GLuint s = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint status = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &status);
    EXPECT_EQ(status, GL_TRUE);
    GLuint p = glCreateProgram();
    glAttachShader(p, s);
    glLinkProgram(p);
    glGetProgramiv(p, GL_LINK_STATUS, &status);
    EXPECT_EQ(status, GL_TRUE);
    glDeleteProgram(p);
    glDeleteShader(s);
    // A GL error is the GL's, not EGL's.
    glEnable(0x7777);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 32);
    EXPECT_EQ(viewport[3], 16);
    EXPECT_TRUE(eglSwapBuffers(dpy, surface));
    EXPECT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    EXPECT_TRUE(eglDestroyContext(dpy, c));
}

TEST_F(Egl, ContextsShareObjectsWhenAsked) {
    EGLContext a = Context();
    ASSERT_NE(a, EGL_NO_CONTEXT);
    EGLContext b = Context(nullptr, a), alone = Context();
    ASSERT_NE(b, EGL_NO_CONTEXT);
    ASSERT_TRUE(eglMakeCurrent(dpy, surface, surface, a));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    ASSERT_TRUE(eglMakeCurrent(dpy, surface, surface, b));
    EXPECT_TRUE(glIsTexture(texture));
    ASSERT_TRUE(eglMakeCurrent(dpy, surface, surface, alone));
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
}

// What is not offered is an EGL error, never a context or a crash.
TEST_F(Egl, RefusesWhatItDoesNotOffer) {
    struct Case {
        EGLint attribs[5];
        EGLint error;
    };
    const Case cases[] = {
        {{EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE}, EGL_BAD_MATCH},
        {{EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 2, EGL_NONE}, EGL_BAD_MATCH},
        {{EGL_CONTEXT_MAJOR_VERSION, 0, EGL_NONE}, EGL_BAD_MATCH},
        {{EGL_CONTEXT_FLAGS_KHR, EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE_BIT_KHR, EGL_NONE}, EGL_BAD_MATCH},
        {{EGL_CONTEXT_OPENGL_ROBUST_ACCESS, EGL_TRUE, EGL_NONE}, EGL_BAD_MATCH},
        {{0x7777, 0, EGL_NONE}, EGL_BAD_ATTRIBUTE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Context(c.attribs), EGL_NO_CONTEXT) << c.attribs[0] << " " << c.attribs[1];
        EXPECT_EQ(eglGetError(), c.error) << c.attribs[0] << " " << c.attribs[1];
    }
    const EGLint v21[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};
    EGLContext ok = Context(v21);
    EXPECT_NE(ok, EGL_NO_CONTEXT);
    // No surfaceless make-current, no windows, no second vendor's display.
    EXPECT_FALSE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ok));
    EXPECT_EQ(eglGetError(), EGL_BAD_MATCH);
    EXPECT_EQ(eglCreateWindowSurface(dpy, config, 0, nullptr), EGL_NO_SURFACE);
    EXPECT_EQ(eglGetError(), EGL_BAD_MATCH);
    const EGLint huge[] = {EGL_WIDTH, 1 << 20, EGL_HEIGHT, 4, EGL_NONE};
    EXPECT_EQ(eglCreatePbufferSurface(dpy, config, huge), EGL_NO_SURFACE);
    EXPECT_EQ(eglGetError(), EGL_BAD_ALLOC);
    const EGLint negative[] = {EGL_WIDTH, -1, EGL_NONE};
    EXPECT_EQ(eglCreatePbufferSurface(dpy, config, negative), EGL_NO_SURFACE);
    EXPECT_EQ(eglGetError(), EGL_BAD_PARAMETER);
    EXPECT_FALSE(eglMakeCurrent(dpy, surface, surface, reinterpret_cast<EGLContext>(const_cast<EGLint*>(huge))));
    EXPECT_EQ(eglGetError(), EGL_BAD_CONTEXT);
    // OpenGL ES contexts are not offered.
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_ES_API) == EGL_FALSE || Context() == EGL_NO_CONTEXT);
    eglBindAPI(EGL_OPENGL_API);
}

// A context current on one thread cannot be made current on another.
TEST_F(Egl, AContextIsCurrentOnOneThreadOnly) {
    EGLContext c = Context();
    ASSERT_TRUE(eglMakeCurrent(dpy, surface, surface, c));
    EGLBoolean other = EGL_TRUE;
    EGLint error = 0;
    std::thread([&] {
        eglBindAPI(EGL_OPENGL_API);
        other = eglMakeCurrent(dpy, surface, surface, c);
        error = eglGetError();
        eglReleaseThread();
    }).join();
    EXPECT_FALSE(other);
    EXPECT_EQ(error, EGL_BAD_ACCESS);
    // A destroyed current context lives on until released.
    EXPECT_TRUE(eglDestroyContext(dpy, c));
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
    EXPECT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
}

// A GL draw into a pbuffer is carried out by the board's 3D path, whichever
// requester reaches the board: a flat quad over the left half of the
// 32 x 16 surface lights exactly the pixels whose centres it covers (GL 2.0
// 3.5.1), in its colour, the rest keeping the clear colour.
TEST_F(Egl, AQuadIsDrawnByTheBoardThroughEitherRequester) {
    for (const char* requester : {"kernel", "direct"}) {
        SCOPED_TRACE(requester);
        eglTerminate(dpy);
        setenv("R7V_EGL_REQUESTER", requester, 1);
        SetUp();
        unsetenv("R7V_EGL_REQUESTER");
        if (HasFatalFailure()) return;
        EGLContext c = Context();
        ASSERT_NE(c, EGL_NO_CONTEXT);
        ASSERT_TRUE(eglMakeCurrent(dpy, surface, surface, c));
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 0, 1, 1);
        glBegin(GL_QUADS);
        glVertex2f(-1, -1), glVertex2f(0, -1), glVertex2f(0, 1), glVertex2f(-1, 1);
        glEnd();
        GLubyte pixels[16][32][4] = {};
        glReadPixels(0, 0, 32, 16, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        int wrong = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                const GLubyte want[4] = {GLubyte(x < 16 ? 255 : 0), GLubyte(x < 16 ? 0 : 255),
                                         GLubyte(x < 16 ? 255 : 0), 255};
                for (int k = 0; k < 4; ++k) wrong += pixels[y][x][k] != want[k];
            }
        EXPECT_EQ(wrong, 0) << "pixel (0, 0) " << int(pixels[0][0][0]) << "," << int(pixels[0][0][1]) << ","
                            << int(pixels[0][0][2]) << "," << int(pixels[0][0][3]);
        EXPECT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
        EXPECT_TRUE(eglDestroyContext(dpy, c));
    }
}

// eglTerminate takes board and GL side down; eglInitialize brings them up again.
TEST_F(Egl, TerminateAndInitializeAgain) {
    EXPECT_TRUE(eglTerminate(dpy));
    EXPECT_EQ(eglQueryString(dpy, EGL_VENDOR), nullptr);
    EXPECT_EQ(eglGetError(), EGL_NOT_INITIALIZED);
    SetUp();
    EGLContext c = Context();
    ASSERT_NE(c, EGL_NO_CONTEXT);
    ASSERT_TRUE(eglMakeCurrent(dpy, surface, surface, c));
    EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "2.0 ");
}

}  // namespace
