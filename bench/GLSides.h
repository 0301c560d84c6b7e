// The two sides of a GL benchmark beside OSMesa: one of our contexts on the
// headless link, or a Mesa context, current on the calling thread for the
// benchmark's run, and the GL commands of each side in one table, so that
// one loop runs on both.
#pragma once

// Pairs two context holders of the same shape with two command tables of one type, so a loop
// templated on the side and handed a Procs runs unchanged on either. The holder has to be alive
// while the table's commands are called, since they act on the context current on the thread; the
// table itself can be filled earlier. A single macro list generates the table's fields and both
// functions that fill them, so they can't drift apart. The define has to precede the GL headers,
// because glext.h declares its function prototypes only when it is set.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "bench/GLBenchContext.h"

namespace bench {

struct OurSide {
    // A benchmark whose drawable size matters passes its own, as the 1 x 1 render benchmark does;
    // the others get 64 x 48 on both sides.
    explicit OurSide(MINT32 iWidth = 64, MINT32 iHeight = 48) {
        BenchHeadlessGL();
        context = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
        tb::ICDMakeCurrent(context, iWidth, iHeight);
    }
    // Detaches first, so the context is no longer current when it is deleted and the thread is
    // left without one for the next benchmark.
    ~OurSide() {
        tb::ICDMakeCurrent(nullptr, 0, 0);
        tb::ICDDeleteContext(context);
    }
    GLContext* context;
};

struct MesaSide {
    // Four bytes per pixel match the RGBA format and unsigned byte type given to Mesa below: 64 x
    // 48 needs 12288 bytes. Converting the width first makes the whole product a size_t, so it
    // isn't computed in 32-bit signed arithmetic.
    explicit MesaSide(MINT32 iWidth = 64, MINT32 iHeight = 48) : buffer(size_t(iWidth) * iHeight * 4) {
        context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
        OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, iWidth, iHeight);
    }
    // Members are destroyed after this body, so the buffer outlives Mesa's use of it.
    ~MesaSide() {
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(context);
    }
    // Mesa draws straight into this storage through the pointer given at make-current, so it must
    // not be resized while the context is current.
    std::vector<unsigned char> buffer;
    OSMesaContext context;
};

// The commands the benchmarks call: name, result, parameters.
#define R7V_BENCH_GL_PROCS(X)                                                                           \
    X(glBegin, void, (GLenum))                                                                          \
    X(glEnd, void, ())                                                                                  \
    X(glVertex3f, void, (GLfloat, GLfloat, GLfloat))                                                    \
    X(glNormal3f, void, (GLfloat, GLfloat, GLfloat))                                                    \
    X(glColor4f, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                            \
    X(glTexCoord2f, void, (GLfloat, GLfloat))                                                           \
    X(glEnable, void, (GLenum))                                                                         \
    X(glDisable, void, (GLenum))                                                                        \
    X(glFeedbackBuffer, void, (GLsizei, GLenum, GLfloat*))                                              \
    X(glSelectBuffer, void, (GLsizei, GLuint*))                                                         \
    X(glRenderMode, GLint, (GLenum))                                                                    \
    X(glInitNames, void, ())                                                                            \
    X(glPushName, void, (GLuint))                                                                       \
    X(glLightfv, void, (GLenum, GLenum, const GLfloat*))                                                \
    X(glLightf, void, (GLenum, GLenum, GLfloat))                                                        \
    X(glLightModeli, void, (GLenum, GLint))                                                             \
    X(glMaterialfv, void, (GLenum, GLenum, const GLfloat*))                                             \
    X(glMaterialf, void, (GLenum, GLenum, GLfloat))                                                     \
    X(glClipPlane, void, (GLenum, const GLdouble*))                                                     \
    X(glMatrixMode, void, (GLenum))                                                                     \
    X(glLoadIdentity, void, ())                                                                         \
    X(glFrustum, void, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))                    \
    X(glTranslatef, void, (GLfloat, GLfloat, GLfloat))                                                  \
    X(glScalef, void, (GLfloat, GLfloat, GLfloat))                                                      \
    X(glViewport, void, (GLint, GLint, GLsizei, GLsizei))                                               \
    X(glFinish, void, ())                                                                               \
    X(glBindTexture, void, (GLenum, GLuint))                                                            \
    X(glTexImage2D, void, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)) \
    X(glTexParameteri, void, (GLenum, GLenum, GLint))                                                   \
    X(glTexEnvi, void, (GLenum, GLenum, GLint))                                                         \
    X(glPushAttrib, void, (GLbitfield))                                                                 \
    X(glPopAttrib, void, ())                                                                            \
    X(glReadPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                      \
    X(glDrawPixels, void, (GLsizei, GLsizei, GLenum, GLenum, const void*))                              \
    X(glWindowPos2i, void, (GLint, GLint))

// One function pointer per row of the list, named after its command, so a call reads
// p.glBegin(...). A new command needs only a new row.
struct Procs {
// The row for glBegin becomes void(*glBegin) (GLenum); and the parentheses around the parameters
// come from the row itself.
#define R7V_BENCH_PROC_FIELD(name, result, params) result(*name) params;
    R7V_BENCH_GL_PROCS(R7V_BENCH_PROC_FIELD)
#undef R7V_BENCH_PROC_FIELD
};

inline Procs OurProcs() {
    // The fields start out uninitialised; expanding the full list below is what sets every one of
    // them.
    Procs p;
// A plain assignment without a cast, so the compiler checks each row's result and parameter types
// against our entry point.
#define R7V_BENCH_PROC_OURS(name, result, params) p.name = GLEntry::name;
    R7V_BENCH_GL_PROCS(R7V_BENCH_PROC_OURS)
#undef R7V_BENCH_PROC_OURS
    return p;
}

inline Procs MesaProcs() {
    Procs p;
// The command's name is turned into a string for the lookup, so glEnd is fetched as "glEnd" and
// cast to void(*) (). The cast accepts any signature, so on this side a row's types are taken on
// trust and have to match the GL command. The pointer is stored as returned, and each listed name
// has to be one OSMesa can find.
#define R7V_BENCH_PROC_MESA(name, result, params) \
    p.name = reinterpret_cast<result(*) params>(OSMesaGetProcAddress(#name));
    R7V_BENCH_GL_PROCS(R7V_BENCH_PROC_MESA)
#undef R7V_BENCH_PROC_MESA
    return p;
}

}  // namespace bench
