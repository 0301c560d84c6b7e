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
constexpr GLenum STACK_UNDERFLOW                = 0x0504;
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
constexpr GLenum AUX0               = 0x0409;
constexpr GLenum AUX3               = 0x040C;
constexpr GLenum COLOR              = 0x1800;
constexpr GLenum DEPTH              = 0x1801;
constexpr GLenum STENCIL            = 0x1802;
constexpr GLenum STENCIL_INDEX      = 0x1901;
constexpr GLenum DEPTH_COMPONENT    = 0x1902;
constexpr GLenum ALPHA              = 0x1906;
constexpr GLenum RGB                = 0x1907;
constexpr GLenum RGBA               = 0x1908;
constexpr GLenum LUMINANCE          = 0x1909;
constexpr GLenum LUMINANCE_ALPHA    = 0x190A;
constexpr GLenum BGR                = 0x80E0;
constexpr GLenum BGRA               = 0x80E1;
constexpr GLenum COLOR_INDEX        = 0x1900;
constexpr GLenum BITMAP             = 0x1A00;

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

// Lights and materials.
constexpr GLenum AMBIENT                 = 0x1200;
constexpr GLenum DIFFUSE                 = 0x1201;
constexpr GLenum SPECULAR                = 0x1202;
constexpr GLenum POSITION                = 0x1203;
constexpr GLenum SPOT_DIRECTION          = 0x1204;
constexpr GLenum SPOT_EXPONENT           = 0x1205;
constexpr GLenum SPOT_CUTOFF             = 0x1206;
constexpr GLenum CONSTANT_ATTENUATION    = 0x1207;
constexpr GLenum LINEAR_ATTENUATION      = 0x1208;
constexpr GLenum QUADRATIC_ATTENUATION   = 0x1209;
constexpr GLenum EMISSION                = 0x1600;
constexpr GLenum SHININESS               = 0x1601;
constexpr GLenum AMBIENT_AND_DIFFUSE     = 0x1602;
constexpr GLenum COLOR_INDEXES           = 0x1603;
constexpr GLenum LIGHT0                  = 0x4000;
constexpr GLenum LIGHT_MODEL_LOCAL_VIEWER  = 0x0B51;
constexpr GLenum LIGHT_MODEL_TWO_SIDE      = 0x0B52;
constexpr GLenum LIGHT_MODEL_AMBIENT       = 0x0B53;
constexpr GLenum LIGHT_MODEL_COLOR_CONTROL = 0x81F8;
constexpr GLenum SINGLE_COLOR              = 0x81F9;
constexpr GLenum SEPARATE_SPECULAR_COLOR   = 0x81FA;
constexpr GLenum FLAT                    = 0x1D00;
constexpr GLenum SMOOTH                  = 0x1D01;

// Matrices and clip planes.
constexpr GLenum MODELVIEW        = 0x1700;
constexpr GLenum PROJECTION       = 0x1701;
constexpr GLenum TEXTURE          = 0x1702;
constexpr GLenum MATRIX0_ARB      = 0x88C0;
constexpr GLenum MATRIX7_ARB      = 0x88C7;
constexpr GLenum PRIVATE_MATRIX_QEL = 0x9999;  // the driver's own matrix stack, no GL name denotes it
constexpr GLenum CLIP_PLANE0      = 0x3000;

// Rasterization.
constexpr GLenum CW               = 0x0900;
constexpr GLenum CCW              = 0x0901;
constexpr GLenum POINT            = 0x1B00;
constexpr GLenum LINE             = 0x1B01;
constexpr GLenum FILL             = 0x1B02;
constexpr GLenum POINT_SPRITE_COORD_ORIGIN = 0x8CA0;
constexpr GLenum LOWER_LEFT       = 0x8CA1;
constexpr GLenum UPPER_LEFT       = 0x8CA2;

// Per-fragment operations.
constexpr GLenum NEVER            = 0x0200;
constexpr GLenum LESS             = 0x0201;
constexpr GLenum ALWAYS           = 0x0207;
constexpr GLenum ZERO             = 0;
constexpr GLenum ONE              = 1;
constexpr GLenum KEEP             = 0x1E00;
constexpr GLenum COPY             = 0x1503;
constexpr GLenum FUNC_ADD         = 0x8006;

// Fog and hints.
constexpr GLenum FOG_INDEX        = 0x0B61;
constexpr GLenum FOG_DENSITY      = 0x0B62;
constexpr GLenum FOG_START        = 0x0B63;
constexpr GLenum FOG_END          = 0x0B64;
constexpr GLenum FOG_MODE         = 0x0B65;
constexpr GLenum FOG_COLOR        = 0x0B66;
constexpr GLenum EXP              = 0x0800;
constexpr GLenum EXP2             = 0x0801;
constexpr GLenum LINEAR           = 0x2601;
constexpr GLenum FOG_COORDINATE_SOURCE = 0x8450;
constexpr GLenum FOG_COORDINATE   = 0x8451;
constexpr GLenum FRAGMENT_DEPTH   = 0x8452;
constexpr GLenum DONT_CARE        = 0x1100;

// Textures.
constexpr GLenum TEXTURE_1D       = 0x0DE0;
constexpr GLenum TEXTURE_2D       = 0x0DE1;
constexpr GLenum TEXTURE_3D       = 0x806F;
constexpr GLenum TEXTURE_CUBE_MAP = 0x8513;
constexpr GLenum TEXTURE_CUBE_MAP_POSITIVE_X = 0x8515;
constexpr GLenum TEXTURE_RECTANGLE_ARB = 0x84F5;
constexpr GLenum S                = 0x2000;

// Framebuffer objects.
constexpr GLenum RENDERBUFFER_EXT = 0x8D41;
constexpr GLenum COLOR_ATTACHMENT0_EXT = 0x8CE0;
constexpr GLenum COLOR_ATTACHMENT3_EXT = 0x8CE3;
constexpr GLenum DEPTH_ATTACHMENT_EXT  = 0x8D00;
constexpr GLenum STENCIL_ATTACHMENT_EXT = 0x8D20;

// Queries.
constexpr GLenum SAMPLES_PASSED           = 0x8914;
constexpr GLenum QUERY_COUNTER_BITS       = 0x8864;
constexpr GLenum CURRENT_QUERY            = 0x8865;
constexpr GLenum QUERY_RESULT             = 0x8866;
constexpr GLenum QUERY_RESULT_AVAILABLE   = 0x8867;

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
