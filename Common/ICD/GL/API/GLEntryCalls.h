// The bodies the entry points share, one template per shape and conversion.
// Every call reads the calling thread's record (or sink) once, takes one
// word of it and calls through it.
#pragma once

#include <limits.h>

#include "Common/ICD/GL/API/GLApi.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"

namespace GLEntry {

// ---- Command interface ---------------------------------------------------

inline GLApi* ThreadCommands() { return ThreadCurrentRecord()->commands; }

template <auto Slot, class... A>
inline auto CallSlot(A... args) {
    return (ThreadCommands()->*Slot)(args...);
}

// Window-space values while the capability PIXEL_SCALE_OVERRIDE_QEL is on:
// floating values times 0.5 in their own precision, integers divided by 2
// rounding toward zero.
template <class T>
constexpr T Halved(T value) {
    if constexpr (static_cast<T>(0.5) == 0) {
        return static_cast<T>(value / 2);
    } else {
        return value * static_cast<T>(0.5);
    }
}

inline bool PixelScaleOverride(GLApi* poCommands) {
    return poCommands->glIsEnabled(glenum::PIXEL_SCALE_OVERRIDE_QEL) != 0;
}

// glViewport, glScissor: all four values.
template <auto Slot>
inline void CallHalvedRect(GLint x, GLint y, GLsizei width, GLsizei height) {
    GLApi* poCommands = ThreadCommands();
    if (PixelScaleOverride(poCommands)) {
        x = Halved(x);
        y = Halved(y);
        width = Halved(width);
        height = Halved(height);
    }
    (poCommands->*Slot)(x, y, width, height);
}

// glWindowPos: x and y; z is never changed.
template <auto Slot, class T, class... Z>
inline void CallHalvedPosition(T x, T y, Z... z) {
    GLApi* poCommands = ThreadCommands();
    if (PixelScaleOverride(poCommands)) {
        x = Halved(x);
        y = Halved(y);
    }
    (poCommands->*Slot)(x, y, z...);
}

template <auto Slot, int N, class T>
inline void CallHalvedPositionVector(const T* v) {
    GLApi* poCommands = ThreadCommands();
    if (!PixelScaleOverride(poCommands)) {
        (poCommands->*Slot)(v);
        return;
    }
    T halved[N];
    for (int i = 0; i < N; ++i) halved[i] = i < 2 ? Halved(v[i]) : v[i];
    (poCommands->*Slot)(halved);
}

template <auto Slot, class T>
inline void CallHalvedPosition2v(const T* v) {
    CallHalvedPositionVector<Slot, 2>(v);
}

template <auto Slot, class T>
inline void CallHalvedPosition3v(const T* v) {
    CallHalvedPositionVector<Slot, 3>(v);
}

// The scalar glUniform forms: count 1 and the address of their own values.
template <auto Slot, class T, class... V>
inline void CallUniformScalar(GLint location, T v0, V... rest) {
    const T values[] = {v0, rest...};
    CallSlot<Slot>(location, 1, values);
}

// glPointParameteri: the value as a float.
template <auto Slot>
inline void CallWithFloat(GLenum pname, GLint param) {
    CallSlot<Slot>(pname, static_cast<GLfloat>(param));
}

// glPointParameteriv: one value as a float, three for GL_POINT_DISTANCE_ATTENUATION.
template <auto Slot>
inline void CallWithFloatVector(GLenum pname, const GLint* params) {
    GLfloat values[3] = {0, 0, 0};
    const int count = pname == glenum::POINT_DISTANCE_ATTENUATION ? 3 : 1;
    for (int i = 0; i < count; ++i) values[i] = static_cast<GLfloat>(params[i]);
    CallSlot<Slot>(pname, values);
}

// glGetQueryObjectuiv shares the signed query's slot.
template <auto Slot>
inline void CallWithSignedResult(GLuint id, GLenum pname, GLuint* params) {
    CallSlot<Slot>(id, pname, reinterpret_cast<GLint*>(params));
}

// The short vendor forms: their operands, then UNUSED_OPERAND_QEL up to five.
template <auto Slot, class... O>
inline void CallPadded(O... operands) {
    static_assert(sizeof...(O) < 5);
    GLuint o[5] = {static_cast<GLuint>(operands)...};
    for (MUINT32 i = sizeof...(O); i < 5; ++i) o[i] = glenum::UNUSED_OPERAND_QEL;
    CallSlot<Slot>(o[0], o[1], o[2], o[3], o[4]);
}

// ---- Draw table ----------------------------------------------------------

template <auto Member, class... A>
inline void CallDraw(A... args) {
    CallDrawEntry<Member>(ThreadCurrentRecord()->drawTable, args...);
}

// glEvalCoord: the coordinates as the nearest floats.
template <auto Member, class... A>
inline void CallDrawFloats(A... args) {
    CallDraw<Member>(static_cast<GLfloat>(args)...);
}

// glVertex3f reaches Vertex3fv with the address of its three values.
template <auto Member>
inline void CallDrawVector(GLfloat x, GLfloat y, GLfloat z) {
    const GLfloat v[3] = {x, y, z};
    CallDraw<Member>(v);
}

// ---- Attribute sink ------------------------------------------------------

template <auto Member, class... A>
inline void CallSink(A... args) {
    AttributeSinkTable* poSink = ThreadAttribSink();
    (poSink->*(poSink->*Member))(args...);
}

// A colour index as a 32-bit integer: floating values truncated toward zero
// (NaN and values outside the integers: INT_MIN), smaller integers widened.
constexpr GLint IndexValue(GLdouble value) {
    return value > -2147483649.0 && value < 2147483648.0 ? static_cast<GLint>(value) : INT_MIN;
}
constexpr GLint IndexValue(GLint value) { return value; }

template <auto Member, class T>
inline void CallSinkIndex(T value) {
    if constexpr (static_cast<T>(0.5) == 0) {
        CallSink<Member>(static_cast<GLint>(value));
    } else {
        CallSink<Member>(IndexValue(static_cast<GLdouble>(value)));
    }
}

template <auto Member, class T>
inline void CallSinkFloat(T value) {
    CallSink<Member>(static_cast<GLfloat>(value));
}

template <auto Form, class... A>
inline void CallTexCoord(A... args) {
    AttributeSinkTable* poSink = ThreadAttribSink();
    (poSink->*(poSink->texCoord.*Form))(args...);
}

// The unit of a multitexture target: GL_TEXTURE0-7, then the four SGIS
// targets; anything else is unit 0.
constexpr MUINT32 TextureUnitOf(GLenum target) {
    MUINT32 uiUnit = target - glenum::TEXTURE0;
    if (uiUnit < kSinkTextureUnitCount) return uiUnit;
    uiUnit = target - glenum::TEXTURE0_SGIS;
    if (uiUnit < 4) return uiUnit;
    return 0;
}

template <auto Form, class... A>
inline void CallMultiTexCoord(GLenum target, A... args) {
    AttributeSinkTable* poSink = ThreadAttribSink();
    (poSink->*(poSink->multiTexCoord[TextureUnitOf(target)].*Form))(args...);
}

// ---- Generic vertex attributes -------------------------------------------

constexpr GLuint kGenericAttributes = 16;

// Entry 62 (four floats) or 63 (four shorts): missing y and z are 0, a
// missing w is 1.
template <class T, class... C>
inline void SinkComponents(void (AttributeSinkTable::*AttributeSinkTable::*poMember)(GLuint, const T*), GLuint index,
                           C... components) {
    T v[4] = {0, 0, 0, 1};
    const T given[] = {static_cast<T>(components)...};
    for (MUINT32 i = 0; i < sizeof...(C); ++i) v[i] = given[i];
    AttributeSinkTable* poSink = ThreadAttribSink();
    (poSink->*(poSink->*poMember))(index, v);
}

template <class... C>
inline void SinkFloats(GLuint index, C... components) {
    SinkComponents<GLfloat>(&AttributeSinkTable::VertexAttrib4fv, index, components...);
}

template <class... C>
inline void SinkShorts(GLuint index, C... components) {
    SinkComponents<GLshort>(&AttributeSinkTable::VertexAttrib4sv, index, components...);
}

template <class T>
inline void SinkPointer(GLuint index, void (AttributeSinkTable::*AttributeSinkTable::*poMember)(GLuint, const T*),
                        const T* v) {
    AttributeSinkTable* poSink = ThreadAttribSink();
    (poSink->*(poSink->*poMember))(index, v);
}

struct Float4 {
    GLfloat data[4];
};
struct UByte4 {
    GLubyte data[4];
};

inline UByte4 Packed4(GLubyte x, GLubyte y, GLubyte z, GLubyte w) { return {{x, y, z, w}}; }

template <class T>
inline Float4 Widened4(const T* v) {
    return {{static_cast<GLfloat>(v[0]), static_cast<GLfloat>(v[1]), static_cast<GLfloat>(v[2]),
             static_cast<GLfloat>(v[3])}};
}

// Normalised fixed point: an unsigned b-bit c becomes c / (2^b - 1), a signed
// one (2c + 1) / (2^b - 1).
template <class T>
constexpr GLfloat Normalized(T c) {
    constexpr double dMax = static_cast<double>(sizeof(T) == 4 ? 4294967295.0 : (1u << (8 * sizeof(T))) - 1);
    if constexpr (static_cast<T>(-1) < 0) {
        return static_cast<GLfloat>((2.0 * c + 1.0) / dMax);
    } else {
        return static_cast<GLfloat>(c / dMax);
    }
}

template <class T>
inline Float4 Normalized4(const T* v) {
    return {{Normalized(v[0]), Normalized(v[1]), Normalized(v[2]), Normalized(v[3])}};
}

inline void Vertex4fFrom(const Float4& f) { glVertex4f(f.data[0], f.data[1], f.data[2], f.data[3]); }

}  // namespace GLEntry
