// The scalar types of the OpenGL API and the enumerant values the GL core
// names. The types are those every GL header of the platform declares (the
// same typedefs may appear twice in one translation unit); the enumerants live
// in namespace glenum so that they never meet the headers' macros.
#pragma once

#include <stddef.h>

typedef unsigned int   GLenum;
typedef unsigned char  GLboolean;
typedef unsigned int   GLbitfield;
typedef void           GLvoid;
typedef signed char    GLbyte;
typedef short          GLshort;
typedef int            GLint;
typedef unsigned char  GLubyte;
typedef unsigned short GLushort;
typedef unsigned int   GLuint;
typedef int            GLsizei;
typedef float          GLfloat;
typedef float          GLclampf;
typedef double         GLdouble;
typedef double         GLclampd;
typedef char           GLchar;
typedef char           GLcharARB;
typedef unsigned int   GLhandleARB;
typedef long           GLintptr;
typedef long           GLsizeiptr;
typedef long           GLintptrARB;
typedef long           GLsizeiptrARB;

static_assert(sizeof(GLintptr) == sizeof(void*), "buffer offsets are pointer-sized");

namespace glenum {

// Errors.
constexpr GLenum NO_ERROR                       = 0;
constexpr GLenum INVALID_ENUM                   = 0x0500;
constexpr GLenum INVALID_VALUE                  = 0x0501;
constexpr GLenum INVALID_OPERATION              = 0x0502;
constexpr GLenum STACK_OVERFLOW                 = 0x0503;
constexpr GLenum OUT_OF_MEMORY                  = 0x0505;
constexpr GLenum INVALID_FRAMEBUFFER_OPERATION  = 0x0506;

// glGetString names.
constexpr GLenum VENDOR                     = 0x1F00;
constexpr GLenum RENDERER                   = 0x1F01;
constexpr GLenum VERSION                    = 0x1F02;
constexpr GLenum EXTENSIONS                 = 0x1F03;
constexpr GLenum PROGRAM_ERROR_STRING_ARB   = 0x8874;
constexpr GLenum SHADING_LANGUAGE_VERSION   = 0x8B8C;

// Colour buffers.
constexpr GLenum NONE               = 0;
constexpr GLenum FRONT_LEFT         = 0x0400;
constexpr GLenum FRONT_RIGHT        = 0x0401;
constexpr GLenum BACK_LEFT          = 0x0402;
constexpr GLenum BACK_RIGHT         = 0x0403;
constexpr GLenum FRONT              = 0x0404;
constexpr GLenum BACK               = 0x0405;
constexpr GLenum LEFT               = 0x0406;
constexpr GLenum RIGHT              = 0x0407;
constexpr GLenum FRONT_AND_BACK     = 0x0408;

// glAccum operations.
constexpr GLenum ACCUM  = 0x0100;
constexpr GLenum LOAD   = 0x0101;
constexpr GLenum RETURN = 0x0102;
constexpr GLenum MULT   = 0x0103;
constexpr GLenum ADD    = 0x0104;

// Render modes.
constexpr GLenum RENDER   = 0x1C00;
constexpr GLenum FEEDBACK = 0x1C01;
constexpr GLenum SELECT   = 0x1C02;

// Primitives.
constexpr GLenum POINTS    = 0x0000;
constexpr GLenum LINES     = 0x0001;
constexpr GLenum TRIANGLES = 0x0004;
constexpr GLenum QUADS     = 0x0007;

// Materials.
constexpr GLenum AMBIENT  = 0x1200;
constexpr GLenum DIFFUSE  = 0x1201;
constexpr GLenum SPECULAR = 0x1202;

// Component types, GL_BYTE to GL_DOUBLE in order.
constexpr GLenum BYTE           = 0x1400;
constexpr GLenum UNSIGNED_BYTE  = 0x1401;
constexpr GLenum SHORT          = 0x1402;
constexpr GLenum UNSIGNED_SHORT = 0x1403;
constexpr GLenum INT            = 0x1404;
constexpr GLenum UNSIGNED_INT   = 0x1405;
constexpr GLenum FLOAT          = 0x1406;
constexpr GLenum TWO_BYTES      = 0x1407;
constexpr GLenum THREE_BYTES    = 0x1408;
constexpr GLenum FOUR_BYTES     = 0x1409;
constexpr GLenum DOUBLE         = 0x140A;

// Capabilities and parameters the dispatch layer names.
constexpr GLenum LIGHTING                   = 0x0B50;
constexpr GLenum POINT_SIZE_MIN             = 0x8126;
constexpr GLenum POINT_SIZE_MAX             = 0x8127;
constexpr GLenum POINT_FADE_THRESHOLD_SIZE  = 0x8128;
constexpr GLenum POINT_DISTANCE_ATTENUATION = 0x8129;
constexpr GLenum TEXTURE0                   = 0x84C0;
constexpr GLenum TEXTURE0_SGIS              = 0x835E;  // first of the four SGIS texture targets
constexpr GLenum VERTEX_PROGRAM_ARB         = 0x8620;
constexpr GLenum FRAGMENT_PROGRAM_ARB       = 0x8804;
constexpr GLenum FRAMEBUFFER_EXT            = 0x8D40;
constexpr GLenum FRAMEBUFFER_COMPLETE_EXT   = 0x8CD5;

// The driver's own enumerants.
constexpr GLenum PIXEL_SCALE_OVERRIDE_QEL = 0x8A90;  // capability: halve window-space rectangles and positions
constexpr GLenum UNUSED_OPERAND_QEL       = 0x8AB2;  // fills the operands a short vendor form leaves out

}  // namespace glenum
