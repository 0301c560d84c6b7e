// The client-array state through the GL entry points: a pointer command that
// repeats an array's format in client memory changes only the pointer; an
// array in a buffer object is recorded by the object's internal id and the
// offset the pointer gives (generic attributes too), with the two fetch
// flags the device's stream rules give its format.
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Vertex/VertexArrayState.h"
#include "gl_immediate/ImmediateSupport.h"

namespace gltest {
namespace {

constexpr GLenum kArrayBuffer = 0x8892, kStaticDraw = 0x88E4, kVertexArrayEnum = 0x8074, kAttribPointer = 0x8645;

class VertexArrayStateTest : public ImmediateTest {
protected:
    VertexArrayState& A() { return Exec().VertexArrays(); }
    const ClientArrayRecord& R() { return A(); }
    GLuint Buffer(GLsizeiptr n) {
        GLuint ui = 0;
        GLEntry::glGenBuffers(1, &ui);
        GLEntry::glBindBuffer(kArrayBuffer, ui);
        GLEntry::glBufferData(kArrayBuffer, n, nullptr, kStaticDraw);
        return ui;
    }
    // Without a board the object has no device copy; tests that need one
    // mark it present (or lost again).
    void SetDeviceCopy(MUINT8 ucPresent) {
        GLObjectBuffer* po = A().SharedObjects()->RetainId(A().BoundBufferId(kArrayBuffer));
        ASSERT_NE(po, nullptr);
        po->m_ucDeviceLost = ucPresent ? 0 : 1;
        po->Release();
    }
    static const void* At(uintptr_t u) { return reinterpret_cast<const void*>(u); }
};

TEST_F(VertexArrayStateTest, RepeatingAFormatInClientMemoryStoresOnlyThePointer) {
    static const GLfloat a[16] = {}, b[16] = {};
    struct Row {
        const char* name;
        void (*set)(const void*);
        MUINT32 index;
    } rows[] = {
        {"glVertexPointer", [](const void* p) { GLEntry::glVertexPointer(3, glenum::FLOAT, 0, p); }, kArrayVertex},
        {"glColorPointer", [](const void* p) { GLEntry::glColorPointer(4, glenum::UNSIGNED_BYTE, 8, p); }, kArrayColor},
        {"glTexCoordPointer", [](const void* p) { GLEntry::glTexCoordPointer(2, glenum::FLOAT, 0, p); },
         kArrayTexCoord0},
        {"glNormalPointer", [](const void* p) { GLEntry::glNormalPointer(glenum::SHORT, 0, p); }, kArrayNormal},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.set(a);
        A().m_ucChanged = 0;
        r.set(b);
        EXPECT_EQ(R().formats[r.index].pointer, b);
        EXPECT_EQ(A().m_ucChanged, 0) << "nothing to validate";
    }
    // Another stride is a new format.
    GLEntry::glVertexPointer(3, glenum::FLOAT, 16, a);
    EXPECT_EQ(A().m_ucChanged, 1);
    // The same format from a buffer object is a new source.
    A().m_ucChanged = 0;
    const GLuint ui = Buffer(256);
    GLEntry::glVertexPointer(3, glenum::FLOAT, 16, At(32));
    EXPECT_EQ(A().m_ucChanged, 1);
    EXPECT_NE(R().formats[kArrayVertex].objectId, 0u);
    EXPECT_EQ(R().formats[kArrayVertex].offset, 32u);
    GLEntry::glBindBuffer(kArrayBuffer, 0);
    GLEntry::glDeleteBuffers(1, &ui);
}

// Fetch flags of arrays in a buffer object: direct for the formats the
// streams read as they are, generic for those a generic element reads, both
// only with offset and stride multiples of 4 and strides up to 255 bytes.
TEST_F(VertexArrayStateTest, FetchFlagsFollowTheFormatAndTheAlignment) {
    const GLuint ui = Buffer(4096);
    SetDeviceCopy(1);
    struct Row {
        const char* name;
        void (*set)();
        MUINT32 index;
        MUINT8 direct, generic;
    } rows[] = {
        {"vertex 3 floats", [] { GLEntry::glVertexPointer(3, glenum::FLOAT, 12, At(0)); }, kArrayVertex, 1, 1},
        {"vertex 4 shorts", [] { GLEntry::glVertexPointer(4, glenum::SHORT, 8, At(8)); }, kArrayVertex, 1, 1},
        {"vertex 2 shorts: generic only", [] { GLEntry::glVertexPointer(2, glenum::SHORT, 4, At(0)); }, kArrayVertex, 0,
         1},
        {"vertex 3 ints: neither", [] { GLEntry::glVertexPointer(3, glenum::INT, 12, At(0)); }, kArrayVertex, 0, 0},
        {"vertex at offset 2: neither", [] { GLEntry::glVertexPointer(3, glenum::FLOAT, 12, At(2)); }, kArrayVertex, 0,
         0},
        {"vertex stride 14: neither", [] { GLEntry::glVertexPointer(3, glenum::FLOAT, 14, At(0)); }, kArrayVertex, 0,
         0},
        {"vertex stride 256: neither", [] { GLEntry::glVertexPointer(3, glenum::FLOAT, 256, At(0)); }, kArrayVertex, 0,
         0},
        {"colour 4 bytes", [] { GLEntry::glColorPointer(4, glenum::UNSIGNED_BYTE, 4, At(0)); }, kArrayColor, 1, 1},
        {"colour 3 bytes: neither", [] { GLEntry::glColorPointer(3, glenum::UNSIGNED_BYTE, 4, At(0)); }, kArrayColor, 0,
         0},
        {"normal 3 shorts: neither", [] { GLEntry::glNormalPointer(glenum::SHORT, 8, At(0)); }, kArrayNormal, 0, 0},
        {"normal 3 floats", [] { GLEntry::glNormalPointer(glenum::FLOAT, 0, At(0)); }, kArrayNormal, 1, 1},
        {"secondary colour 3 floats", [] { GLEntry::glSecondaryColorPointer(3, glenum::FLOAT, 0, At(0)); },
         kArraySecondaryColor, 1, 1},
        {"edge flags: never", [] { GLEntry::glEdgeFlagPointer(4, At(0)); }, kArrayEdgeFlag, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.set();
        EXPECT_EQ(R().formats[r.index].directFetch, r.direct);
        EXPECT_EQ(R().formats[r.index].genericFetch, r.generic);
    }
    // An object whose device copy is lost is read by the CPU.
    SetDeviceCopy(0);
    GLEntry::glVertexPointer(3, glenum::FLOAT, 12, At(0));
    EXPECT_EQ(R().formats[kArrayVertex].directFetch, 0);
    EXPECT_EQ(R().formats[kArrayVertex].genericFetch, 0);
    // Client memory has no fetch flags.
    GLEntry::glBindBuffer(kArrayBuffer, 0);
    static const GLfloat v[12] = {};
    GLEntry::glVertexPointer(3, glenum::FLOAT, 12, v);
    EXPECT_EQ(R().formats[kArrayVertex].directFetch, 0);
    EXPECT_EQ(R().formats[kArrayVertex].genericFetch, 0);
    GLEntry::glDeleteBuffers(1, &ui);
}

// A generic attribute array in a buffer object names the object by its
// internal id.
TEST_F(VertexArrayStateTest, AGenericArrayNamesItsObjectByItsInternalId) {
    const GLuint ui = Buffer(256);
    SetDeviceCopy(1);
    GLEntry::glVertexAttribPointer(3, 4, glenum::UNSIGNED_BYTE, 1, 0, At(64));
    const ClientArrayFormat& f = R().generic[3];
    EXPECT_EQ(f.objectId, A().BoundBufferId(kArrayBuffer));
    EXPECT_NE(f.objectId, 0u);
    EXPECT_EQ(f.offset, 64u);
    EXPECT_EQ(f.normalized, 1);
    EXPECT_EQ(f.genericFetch, 1) << "four bytes at an aligned offset";
    EXPECT_EQ(f.directFetch, 0) << "generic attributes are never read directly";
    GLEntry::glBindBuffer(kArrayBuffer, 0);
    GLEntry::glDeleteBuffers(1, &ui);
}

// Deleting a buffer object resets every array buffer binding that names it
// to 0 (GL 2.0 section 2.9), conventional and generic arrays alike, whether
// or not the object is still bound to GL_ARRAY_BUFFER: the binding queries
// answer 0, the pointer queries the old offset, and a new object that reuses
// the name is not read by the arrays. Arrays in other objects keep theirs.
TEST_F(VertexArrayStateTest, DeletingABufferResetsTheArrayBindingsThatNameIt) {
    const GLuint uiKept = Buffer(256);
    GLEntry::glColorPointer(4, glenum::UNSIGNED_BYTE, 0, At(0));
    GLEntry::glVertexAttribPointer(5, 2, glenum::FLOAT, 0, 8, At(16));
    const MUINT32 uiKeptId = A().BoundBufferId(kArrayBuffer);
    const GLuint ui = Buffer(256);
    SetDeviceCopy(1);
    GLEntry::glVertexPointer(3, glenum::FLOAT, 12, At(24));
    GLEntry::glVertexAttribPointer(2, 4, glenum::FLOAT, 0, 0, At(32));
    GLEntry::glEnableClientState(kVertexArrayEnum);
    GLEntry::glEnableVertexAttribArray(2);
    GLint iBinding = -1;
    GLEntry::glGetVertexAttribiv(2, glenum::VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &iBinding);
    EXPECT_EQ(GLuint(iBinding), ui);
    A().m_ucChanged = 0;
    GLEntry::glDeleteBuffers(1, &ui);  // still bound to GL_ARRAY_BUFFER
    EXPECT_EQ(A().m_ucChanged, 1) << "the draws validate the arrays again";
    EXPECT_EQ(A().BoundBufferId(kArrayBuffer), 0u);
    for (const ClientArrayFormat* f : {&R().formats[kArrayVertex], &R().generic[2]}) {
        EXPECT_EQ(f->buffer, 0u);
        EXPECT_EQ(f->objectId, 0u);
        EXPECT_EQ(f->directFetch | f->genericFetch, 0);
        EXPECT_EQ(f->orphaned, 1);
    }
    EXPECT_EQ(R().formats[kArrayVertex].pointer, At(24)) << "the pointer is the offset";
    void* pv = nullptr;
    GLEntry::glGetVertexAttribPointerv(2, kAttribPointer, &pv);
    EXPECT_EQ(pv, At(32));
    // The name comes back for a new object; the arrays still name none.
    GLuint again = 0;
    GLEntry::glGenBuffers(1, &again);
    ASSERT_EQ(again, ui);
    GLEntry::glBindBuffer(kArrayBuffer, again);
    GLEntry::glBufferData(kArrayBuffer, 256, nullptr, kStaticDraw);
    GLEntry::glGetVertexAttribiv(2, glenum::VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &iBinding);
    EXPECT_EQ(iBinding, 0);
    EXPECT_EQ(R().formats[kArrayVertex].objectId, 0u);
    EXPECT_TRUE(A().ReadsArrayWithoutStorage(false)) << "the enabled vertex array has no memory behind it";
    // The other object's arrays are untouched.
    EXPECT_EQ(R().formats[kArrayColor].objectId, uiKeptId);
    EXPECT_EQ(R().generic[5].objectId, uiKeptId);
    GLEntry::glGetVertexAttribiv(5, glenum::VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &iBinding);
    EXPECT_EQ(GLuint(iBinding), uiKept);
    // Pointing the arrays again, into the new object, makes them whole.
    GLEntry::glVertexPointer(3, glenum::FLOAT, 12, At(0));
    EXPECT_EQ(R().formats[kArrayVertex].orphaned, 0);
    EXPECT_EQ(R().formats[kArrayVertex].objectId, A().BoundBufferId(kArrayBuffer));
    EXPECT_TRUE(A().ReadsArrayWithoutStorage(true)) << "generic array 2 is enabled and still has no memory";
    EXPECT_FALSE(A().ReadsArrayWithoutStorage(false)) << "generic arrays count only under a vertex program";
    GLEntry::glVertexAttribPointer(2, 4, glenum::FLOAT, 0, 0, At(0));
    EXPECT_FALSE(A().ReadsArrayWithoutStorage(true));
    // A client pointer in the same format as an orphaned array is a new source, not a fast-path pointer.
    GLEntry::glBindBuffer(kArrayBuffer, 0);
    GLEntry::glDeleteBuffers(1, &again);
    static const GLfloat v[12] = {};
    GLEntry::glVertexPointer(3, glenum::FLOAT, 12, v);
    EXPECT_EQ(R().formats[kArrayVertex].orphaned, 0);
    EXPECT_FALSE(A().ReadsArrayWithoutStorage(false));
    GLEntry::glDisableClientState(kVertexArrayEnum);
    GLEntry::glDisableVertexAttribArray(2);
    GLEntry::glDeleteBuffers(1, &uiKept);
    EXPECT_EQ(GLEntry::glGetError(), 0u);
}

// Generic arrays are GL indices 1 to 15, and index 16 is refused with
// GL_INVALID_VALUE and changes nothing. Index 0 is the vertex: its array is
// the vertex array (the next test).
TEST_F(VertexArrayStateTest, GenericArrayCommandsRefuseIndexSixteen) {
    static const GLfloat a[4] = {};
    struct Row {
        const char* name;
        void (*call)(GLuint);
    } rows[] = {
        {"glVertexAttribPointer", [](GLuint i) { GLEntry::glVertexAttribPointer(i, 4, glenum::FLOAT, 0, 0, a); }},
        {"glEnableVertexAttribArray", [](GLuint i) { GLEntry::glEnableVertexAttribArray(i); }},
        {"glDisableVertexAttribArray", [](GLuint i) { GLEntry::glDisableVertexAttribArray(i); }},
    };
    while (GLEntry::glGetError() != 0) {
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        A().m_ucChanged = 0;
        r.call(16);
        EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_VALUE);
        EXPECT_EQ(R().generic[0].pointer, nullptr);
        EXPECT_EQ(R().genericEnabled[0], 0);
        EXPECT_EQ(A().m_ucChanged, 0) << "nothing recorded";
        r.call(1);
        EXPECT_EQ(GLEntry::glGetError(), 0u) << "index 1 is the first generic array";
    }
    EXPECT_EQ(R().generic[1].pointer, a);
}

// GL_MAX_VERTEX_ATTRIBS is 16, so generic attribute 0 has an array too: it
// is the vertex array, which draws read (a program feeding its positions
// through attribute 0 draws). A form the vertex array cannot carry is
// refused with GL_INVALID_VALUE and changes nothing.
TEST_F(VertexArrayStateTest, GenericAttributeZeroIsTheVertexArray) {
    static const GLfloat a[12] = {};
    static const GLshort s[8] = {};
    while (GLEntry::glGetError() != 0) {
    }
    GLEntry::glVertexAttribPointer(0, 3, glenum::FLOAT, 0, 12, a);
    EXPECT_EQ(GLEntry::glGetError(), 0u);
    EXPECT_EQ(R().formats[kArrayVertex].pointer, a);
    EXPECT_EQ(R().formats[kArrayVertex].size, 3);
    EXPECT_EQ(R().formats[kArrayVertex].stride, 12);
    GLEntry::glEnableVertexAttribArray(0);
    EXPECT_EQ(GLEntry::glGetError(), 0u);
    EXPECT_EQ(R().enabled[kArrayVertex], 1);
    void* pv = nullptr;
    GLEntry::glGetVertexAttribPointerv(0, 0x8645, &pv);
    EXPECT_EQ(pv, a);
    const struct {
        const char* form;
        GLint size;
        GLenum type;
        GLboolean normalized;
    } refused[] = {{"one component", 1, glenum::FLOAT, 0},
                   {"unsigned bytes", 4, glenum::UNSIGNED_BYTE, 1},
                   {"normalised shorts", 2, glenum::SHORT, 1}};
    for (const auto& r : refused) {
        GLEntry::glVertexAttribPointer(0, r.size, r.type, r.normalized, 0, s);
        EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_VALUE) << r.form;
        EXPECT_EQ(R().formats[kArrayVertex].pointer, a) << r.form;
    }
    GLEntry::glVertexAttribPointer(0, 2, glenum::SHORT, 0, 0, s);
    EXPECT_EQ(GLEntry::glGetError(), 0u);
    EXPECT_EQ(R().formats[kArrayVertex].pointer, s);
    GLEntry::glDisableVertexAttribArray(0);
    EXPECT_EQ(R().enabled[kArrayVertex], 0);
    EXPECT_EQ(R().genericEnabled[0], 0) << "no generic record of its own";
}

}  // namespace
}  // namespace gltest
