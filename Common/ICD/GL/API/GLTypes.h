// The scalar types of the OpenGL API and the enumerant values the GL core
// names. The types are those every GL header of the platform declares (the
// same typedefs may appear twice in one translation unit); the enumerants live
// in namespace glenum so that they never meet the headers' macros.
#pragma once

#include <stddef.h>

typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef void GLvoid;
typedef signed char GLbyte;
typedef short GLshort;
typedef int GLint;
typedef unsigned char GLubyte;
typedef unsigned short GLushort;
typedef unsigned int GLuint;
typedef int GLsizei;
typedef float GLfloat;
typedef float GLclampf;
typedef double GLdouble;
typedef double GLclampd;
typedef char GLchar;
typedef char GLcharARB;
typedef unsigned int GLhandleARB;
typedef long GLintptr;
typedef long GLsizeiptr;
typedef long GLintptrARB;
typedef long GLsizeiptrARB;

static_assert(sizeof(GLintptr) == sizeof(void*), "buffer offsets are pointer-sized");

namespace glenum {

// Errors.
constexpr GLenum NO_ERROR = 0;
constexpr GLenum INVALID_ENUM = 0x0500;
constexpr GLenum INVALID_VALUE = 0x0501;
constexpr GLenum INVALID_OPERATION = 0x0502;
constexpr GLenum STACK_OVERFLOW = 0x0503;
constexpr GLenum STACK_UNDERFLOW = 0x0504;
constexpr GLenum OUT_OF_MEMORY = 0x0505;
constexpr GLenum INVALID_FRAMEBUFFER_OPERATION = 0x0506;

// glGetString names.
constexpr GLenum VENDOR = 0x1F00;
constexpr GLenum RENDERER = 0x1F01;
constexpr GLenum VERSION = 0x1F02;
constexpr GLenum EXTENSIONS = 0x1F03;
constexpr GLenum PROGRAM_ERROR_STRING_ARB = 0x8874;
constexpr GLenum SHADING_LANGUAGE_VERSION = 0x8B8C;

// Colour buffers.
constexpr GLenum NONE = 0;
constexpr GLenum FRONT_LEFT = 0x0400;
constexpr GLenum FRONT_RIGHT = 0x0401;
constexpr GLenum BACK_LEFT = 0x0402;
constexpr GLenum BACK_RIGHT = 0x0403;
constexpr GLenum FRONT = 0x0404;
constexpr GLenum BACK = 0x0405;
constexpr GLenum LEFT = 0x0406;
constexpr GLenum RIGHT = 0x0407;
constexpr GLenum FRONT_AND_BACK = 0x0408;
constexpr GLenum AUX0 = 0x0409;
constexpr GLenum AUX3 = 0x040C;
constexpr GLenum COLOR = 0x1800;
constexpr GLenum DEPTH = 0x1801;
constexpr GLenum STENCIL = 0x1802;
constexpr GLenum STENCIL_INDEX = 0x1901;
constexpr GLenum DEPTH_COMPONENT = 0x1902;
constexpr GLenum ALPHA = 0x1906;
constexpr GLenum RGB = 0x1907;
constexpr GLenum RGBA = 0x1908;
constexpr GLenum LUMINANCE = 0x1909;
constexpr GLenum LUMINANCE_ALPHA = 0x190A;
constexpr GLenum BGR = 0x80E0;
constexpr GLenum BGRA = 0x80E1;
constexpr GLenum COLOR_INDEX = 0x1900;
constexpr GLenum BITMAP = 0x1A00;

// glAccum operations.
constexpr GLenum ACCUM = 0x0100;
constexpr GLenum LOAD = 0x0101;
constexpr GLenum RETURN = 0x0102;
constexpr GLenum MULT = 0x0103;
constexpr GLenum ADD = 0x0104;

// Render modes.
constexpr GLenum RENDER = 0x1C00;
constexpr GLenum FEEDBACK = 0x1C01;
constexpr GLenum SELECT = 0x1C02;

// Primitives.
constexpr GLenum POINTS = 0x0000;
constexpr GLenum LINES = 0x0001;
constexpr GLenum TRIANGLES = 0x0004;
constexpr GLenum QUADS = 0x0007;

// Lights and materials.
constexpr GLenum AMBIENT = 0x1200;
constexpr GLenum DIFFUSE = 0x1201;
constexpr GLenum SPECULAR = 0x1202;
constexpr GLenum POSITION = 0x1203;
constexpr GLenum SPOT_DIRECTION = 0x1204;
constexpr GLenum SPOT_EXPONENT = 0x1205;
constexpr GLenum SPOT_CUTOFF = 0x1206;
constexpr GLenum CONSTANT_ATTENUATION = 0x1207;
constexpr GLenum LINEAR_ATTENUATION = 0x1208;
constexpr GLenum QUADRATIC_ATTENUATION = 0x1209;
constexpr GLenum EMISSION = 0x1600;
constexpr GLenum SHININESS = 0x1601;
constexpr GLenum AMBIENT_AND_DIFFUSE = 0x1602;
constexpr GLenum COLOR_INDEXES = 0x1603;
constexpr GLenum LIGHT0 = 0x4000;
constexpr GLenum LIGHT_MODEL_LOCAL_VIEWER = 0x0B51;
constexpr GLenum LIGHT_MODEL_TWO_SIDE = 0x0B52;
constexpr GLenum LIGHT_MODEL_AMBIENT = 0x0B53;
constexpr GLenum LIGHT_MODEL_COLOR_CONTROL = 0x81F8;
constexpr GLenum SINGLE_COLOR = 0x81F9;
constexpr GLenum SEPARATE_SPECULAR_COLOR = 0x81FA;
constexpr GLenum FLAT = 0x1D00;
constexpr GLenum SMOOTH = 0x1D01;

// Matrices and clip planes.
constexpr GLenum MODELVIEW = 0x1700;
constexpr GLenum PROJECTION = 0x1701;
constexpr GLenum TEXTURE = 0x1702;
constexpr GLenum MATRIX0_ARB = 0x88C0;
constexpr GLenum MATRIX7_ARB = 0x88C7;
constexpr GLenum PRIVATE_MATRIX_QEL = 0x9999;  // the driver's own matrix stack, no GL name denotes it
constexpr GLenum CLIP_PLANE0 = 0x3000;

// Rasterization.
constexpr GLenum CW = 0x0900;
constexpr GLenum CCW = 0x0901;
constexpr GLenum POINT = 0x1B00;
constexpr GLenum LINE = 0x1B01;
constexpr GLenum FILL = 0x1B02;
constexpr GLenum POINT_SPRITE_COORD_ORIGIN = 0x8CA0;
constexpr GLenum LOWER_LEFT = 0x8CA1;
constexpr GLenum UPPER_LEFT = 0x8CA2;

// Per-fragment operations.
constexpr GLenum NEVER = 0x0200;
constexpr GLenum LESS = 0x0201;
constexpr GLenum ALWAYS = 0x0207;
constexpr GLenum ZERO = 0;
constexpr GLenum ONE = 1;
constexpr GLenum KEEP = 0x1E00;
constexpr GLenum COPY = 0x1503;
constexpr GLenum FUNC_ADD = 0x8006;

// Fog and hints.
constexpr GLenum FOG_INDEX = 0x0B61;
constexpr GLenum FOG_DENSITY = 0x0B62;
constexpr GLenum FOG_START = 0x0B63;
constexpr GLenum FOG_END = 0x0B64;
constexpr GLenum FOG_MODE = 0x0B65;
constexpr GLenum FOG_COLOR = 0x0B66;
constexpr GLenum EXP = 0x0800;
constexpr GLenum EXP2 = 0x0801;
constexpr GLenum LINEAR = 0x2601;
constexpr GLenum FOG_COORDINATE_SOURCE = 0x8450;
constexpr GLenum FOG_COORDINATE = 0x8451;
constexpr GLenum FRAGMENT_DEPTH = 0x8452;
constexpr GLenum DONT_CARE = 0x1100;

// Textures.
constexpr GLenum TEXTURE_1D = 0x0DE0;
constexpr GLenum TEXTURE_2D = 0x0DE1;
constexpr GLenum TEXTURE_3D = 0x806F;
constexpr GLenum TEXTURE_CUBE_MAP = 0x8513;
constexpr GLenum TEXTURE_CUBE_MAP_POSITIVE_X = 0x8515;
constexpr GLenum TEXTURE_RECTANGLE_ARB = 0x84F5;
constexpr GLenum S = 0x2000;

// Framebuffer objects.
constexpr GLenum RENDERBUFFER_EXT = 0x8D41;
constexpr GLenum COLOR_ATTACHMENT0_EXT = 0x8CE0;
constexpr GLenum COLOR_ATTACHMENT3_EXT = 0x8CE3;
constexpr GLenum DEPTH_ATTACHMENT_EXT = 0x8D00;
constexpr GLenum STENCIL_ATTACHMENT_EXT = 0x8D20;

// Queries.
constexpr GLenum SAMPLES_PASSED = 0x8914;
constexpr GLenum QUERY_COUNTER_BITS = 0x8864;
constexpr GLenum CURRENT_QUERY = 0x8865;
constexpr GLenum QUERY_RESULT = 0x8866;
constexpr GLenum QUERY_RESULT_AVAILABLE = 0x8867;

// Component types, GL_BYTE to GL_DOUBLE in order.
constexpr GLenum BYTE = 0x1400;
constexpr GLenum UNSIGNED_BYTE = 0x1401;
constexpr GLenum SHORT = 0x1402;
constexpr GLenum UNSIGNED_SHORT = 0x1403;
constexpr GLenum INT = 0x1404;
constexpr GLenum UNSIGNED_INT = 0x1405;
constexpr GLenum FLOAT = 0x1406;
constexpr GLenum TWO_BYTES = 0x1407;
constexpr GLenum THREE_BYTES = 0x1408;
constexpr GLenum FOUR_BYTES = 0x1409;
constexpr GLenum DOUBLE = 0x140A;

// Capabilities and parameters the dispatch layer names.
constexpr GLenum LIGHTING = 0x0B50;
constexpr GLenum POINT_SIZE_MIN = 0x8126;
constexpr GLenum POINT_SIZE_MAX = 0x8127;
constexpr GLenum POINT_FADE_THRESHOLD_SIZE = 0x8128;
constexpr GLenum POINT_DISTANCE_ATTENUATION = 0x8129;
constexpr GLenum TEXTURE0 = 0x84C0;
constexpr GLenum TEXTURE0_SGIS = 0x835E;  // first of the four SGIS texture targets
constexpr GLenum VERTEX_PROGRAM_ARB = 0x8620;
constexpr GLenum FRAGMENT_PROGRAM_ARB = 0x8804;
constexpr GLenum FRAMEBUFFER_EXT = 0x8D40;
constexpr GLenum FRAMEBUFFER_COMPLETE_EXT = 0x8CD5;

// The driver's own enumerants.
constexpr GLenum PIXEL_SCALE_OVERRIDE_QEL = 0x8A90;  // capability: halve window-space rectangles and positions
constexpr GLenum UNUSED_OPERAND_QEL = 0x8AB2;        // fills the operands a short vendor form leaves out

// Further names the GL core switches on, by value.
constexpr GLenum LINE_LOOP = 0x0002;
constexpr GLenum LINE_STRIP = 0x0003;
constexpr GLenum TRIANGLE_FAN = 0x0006;
constexpr GLenum POLYGON = 0x0009;
constexpr GLenum QUAD_STRIP = 0x0008;
constexpr GLenum SRC_ALPHA_SATURATE = 0x0308;
constexpr GLenum CURRENT_COLOR = 0x0B00;
constexpr GLenum CULL_FACE = 0x0B44;
constexpr GLenum PIXEL_MAP_I_TO_I = 0x0C70;
constexpr GLenum UNPACK_ROW_LENGTH = 0x0CF2;
constexpr GLenum UNPACK_SKIP_ROWS = 0x0CF3;
constexpr GLenum UNPACK_SKIP_PIXELS = 0x0CF4;
constexpr GLenum UNPACK_ALIGNMENT = 0x0CF5;
constexpr GLenum MAP_COLOR = 0x0D10;
constexpr GLenum MAP_STENCIL = 0x0D11;
constexpr GLenum INDEX_SHIFT = 0x0D12;
constexpr GLenum INDEX_OFFSET = 0x0D13;
constexpr GLenum RED_SCALE = 0x0D14;
constexpr GLenum RED_BIAS = 0x0D15;
constexpr GLenum GREEN_SCALE = 0x0D18;
constexpr GLenum GREEN_BIAS = 0x0D19;
constexpr GLenum BLUE_SCALE = 0x0D1A;
constexpr GLenum BLUE_BIAS = 0x0D1B;
constexpr GLenum ALPHA_SCALE = 0x0D1C;
constexpr GLenum ALPHA_BIAS = 0x0D1D;
constexpr GLenum DEPTH_SCALE = 0x0D1E;
constexpr GLenum DEPTH_BIAS = 0x0D1F;
constexpr GLenum MAP1_COLOR_4 = 0x0D90;
constexpr GLenum MAP1_INDEX = 0x0D91;
constexpr GLenum MAP1_NORMAL = 0x0D92;
constexpr GLenum MAP1_TEXTURE_COORD_1 = 0x0D93;
constexpr GLenum MAP1_TEXTURE_COORD_2 = 0x0D94;
constexpr GLenum MAP1_TEXTURE_COORD_3 = 0x0D95;
constexpr GLenum MAP1_TEXTURE_COORD_4 = 0x0D96;
constexpr GLenum MAP1_VERTEX_3 = 0x0D97;
constexpr GLenum MAP1_VERTEX_4 = 0x0D98;
constexpr GLenum MAP2_COLOR_4 = 0x0DB0;
constexpr GLenum MAP2_INDEX = 0x0DB1;
constexpr GLenum MAP2_NORMAL = 0x0DB2;
constexpr GLenum MAP2_TEXTURE_COORD_1 = 0x0DB3;
constexpr GLenum MAP2_TEXTURE_COORD_2 = 0x0DB4;
constexpr GLenum MAP2_TEXTURE_COORD_3 = 0x0DB5;
constexpr GLenum MAP2_TEXTURE_COORD_4 = 0x0DB6;
constexpr GLenum MAP2_VERTEX_3 = 0x0DB7;
constexpr GLenum MAP2_VERTEX_4 = 0x0DB8;
constexpr GLenum TEXTURE_WIDTH = 0x1000;
constexpr GLenum TEXTURE_HEIGHT = 0x1001;
constexpr GLenum TEXTURE_INTERNAL_FORMAT = 0x1003;
constexpr GLenum TEXTURE_BORDER_COLOR = 0x1004;
constexpr GLenum TEXTURE_BORDER = 0x1005;
constexpr GLenum NICEST = 0x1102;
constexpr GLenum RED = 0x1903;
constexpr GLenum GREEN = 0x1904;
constexpr GLenum BLUE = 0x1905;
constexpr GLenum TEXTURE_ENV = 0x2300;
constexpr GLenum EYE_LINEAR = 0x2400;
constexpr GLenum OBJECT_LINEAR = 0x2401;
constexpr GLenum SPHERE_MAP = 0x2402;
constexpr GLenum TEXTURE_MAG_FILTER = 0x2800;
constexpr GLenum TEXTURE_MIN_FILTER = 0x2801;
constexpr GLenum TEXTURE_WRAP_S = 0x2802;
constexpr GLenum TEXTURE_WRAP_T = 0x2803;
constexpr GLenum R3_G3_B2 = 0x2A10;
constexpr GLenum UNSIGNED_BYTE_3_3_2 = 0x8032;
constexpr GLenum UNSIGNED_SHORT_4_4_4_4 = 0x8033;
constexpr GLenum UNSIGNED_SHORT_5_5_5_1 = 0x8034;
constexpr GLenum UNSIGNED_INT_8_8_8_8 = 0x8035;
constexpr GLenum UNSIGNED_INT_10_10_10_2 = 0x8036;
constexpr GLenum LUMINANCE8 = 0x8040;
constexpr GLenum INTENSITY = 0x8049;
constexpr GLenum RGBA8 = 0x8058;
constexpr GLenum TEXTURE_RED_SIZE = 0x805C;
constexpr GLenum TEXTURE_GREEN_SIZE = 0x805D;
constexpr GLenum TEXTURE_BLUE_SIZE = 0x805E;
constexpr GLenum TEXTURE_ALPHA_SIZE = 0x805F;
constexpr GLenum TEXTURE_LUMINANCE_SIZE = 0x8060;
constexpr GLenum TEXTURE_INTENSITY_SIZE = 0x8061;
constexpr GLenum PROXY_TEXTURE_1D = 0x8063;
constexpr GLenum PROXY_TEXTURE_2D = 0x8064;
constexpr GLenum TEXTURE_PRIORITY = 0x8066;
constexpr GLenum TEXTURE_RESIDENT = 0x8067;
constexpr GLenum PROXY_TEXTURE_3D = 0x8070;
constexpr GLenum TEXTURE_DEPTH = 0x8071;
constexpr GLenum TEXTURE_WRAP_R = 0x8072;
constexpr GLenum VERTEX_ARRAY = 0x8074;
constexpr GLenum NORMAL_ARRAY = 0x8075;
constexpr GLenum COLOR_ARRAY = 0x8076;
constexpr GLenum INDEX_ARRAY = 0x8077;
constexpr GLenum TEXTURE_COORD_ARRAY = 0x8078;
constexpr GLenum EDGE_FLAG_ARRAY = 0x8079;
constexpr GLenum VERTEX_ARRAY_POINTER = 0x808E;
constexpr GLenum NORMAL_ARRAY_POINTER = 0x808F;
constexpr GLenum COLOR_ARRAY_POINTER = 0x8090;
constexpr GLenum INDEX_ARRAY_POINTER = 0x8091;
constexpr GLenum TEXTURE_COORD_ARRAY_POINTER = 0x8092;
constexpr GLenum EDGE_FLAG_ARRAY_POINTER = 0x8093;
constexpr GLenum TEXTURE_MIN_LOD = 0x813A;
constexpr GLenum TEXTURE_MAX_LOD = 0x813B;
constexpr GLenum TEXTURE_BASE_LEVEL = 0x813C;
constexpr GLenum TEXTURE_MAX_LEVEL = 0x813D;
constexpr GLenum GENERATE_MIPMAP = 0x8191;
constexpr GLenum DEPTH_COMPONENT16 = 0x81A5;
constexpr GLenum DEPTH_COMPONENT24 = 0x81A6;
constexpr GLenum DEPTH_COMPONENT32 = 0x81A7;
constexpr GLenum UNSIGNED_BYTE_2_3_3_REV = 0x8362;
constexpr GLenum UNSIGNED_SHORT_5_6_5 = 0x8363;
constexpr GLenum UNSIGNED_SHORT_5_6_5_REV = 0x8364;
constexpr GLenum UNSIGNED_SHORT_4_4_4_4_REV = 0x8365;
constexpr GLenum UNSIGNED_SHORT_1_5_5_5_REV = 0x8366;
constexpr GLenum UNSIGNED_INT_8_8_8_8_REV = 0x8367;
constexpr GLenum UNSIGNED_INT_2_10_10_10_REV = 0x8368;
constexpr GLenum COMPRESSED_RGB_S3TC_DXT1_EXT = 0x83F0;
constexpr GLenum COMPRESSED_RGBA_S3TC_DXT1_EXT = 0x83F1;
constexpr GLenum COMPRESSED_RGBA_S3TC_DXT3_EXT = 0x83F2;
constexpr GLenum COMPRESSED_RGBA_S3TC_DXT5_EXT = 0x83F3;
constexpr GLenum FOG_COORDINATE_ARRAY_POINTER = 0x8456;
constexpr GLenum FOG_COORDINATE_ARRAY = 0x8457;
constexpr GLenum CURRENT_SECONDARY_COLOR = 0x8459;
constexpr GLenum SECONDARY_COLOR_ARRAY_POINTER = 0x845D;
constexpr GLenum SECONDARY_COLOR_ARRAY = 0x845E;
constexpr GLenum TEXTURE_COMPRESSION_HINT = 0x84EF;
constexpr GLenum PROXY_TEXTURE_RECTANGLE_ARB = 0x84F7;
constexpr GLenum DEPTH_STENCIL_EXT = 0x84F9;
constexpr GLenum UNSIGNED_INT_24_8_EXT = 0x84FA;
constexpr GLenum TEXTURE_MAX_ANISOTROPY_EXT = 0x84FE;
constexpr GLenum TEXTURE_FILTER_CONTROL = 0x8500;
constexpr GLenum TEXTURE_LOD_BIAS = 0x8501;
constexpr GLenum NORMAL_MAP = 0x8511;
constexpr GLenum REFLECTION_MAP = 0x8512;
constexpr GLenum PROXY_TEXTURE_CUBE_MAP = 0x851B;
constexpr GLenum VERTEX_ATTRIB_ARRAY_ENABLED = 0x8622;
constexpr GLenum VERTEX_ATTRIB_ARRAY_SIZE = 0x8623;
constexpr GLenum VERTEX_ATTRIB_ARRAY_STRIDE = 0x8624;
constexpr GLenum VERTEX_ATTRIB_ARRAY_TYPE = 0x8625;
constexpr GLenum CURRENT_VERTEX_ATTRIB = 0x8626;
constexpr GLenum PROGRAM_STRING_ARB = 0x8628;
constexpr GLenum TEXTURE_COMPRESSED_IMAGE_SIZE = 0x86A0;
constexpr GLenum TEXTURE_COMPRESSED = 0x86A1;
constexpr GLenum RGBA32F_ARB = 0x8814;
constexpr GLenum RGB32F_ARB = 0x8815;
constexpr GLenum RGBA16F_ARB = 0x881A;
constexpr GLenum RGB16F_ARB = 0x881B;
constexpr GLenum TEXTURE_DEPTH_SIZE = 0x884A;
constexpr GLenum DEPTH_TEXTURE_MODE = 0x884B;
constexpr GLenum TEXTURE_COMPARE_MODE = 0x884C;
constexpr GLenum TEXTURE_COMPARE_FUNC = 0x884D;
constexpr GLenum POINT_SPRITE = 0x8861;
constexpr GLenum VERTEX_ATTRIB_ARRAY_NORMALIZED = 0x886A;
constexpr GLenum PROGRAM_FORMAT_ASCII_ARB = 0x8875;
constexpr GLenum VERTEX_ATTRIB_ARRAY_BUFFER_BINDING = 0x889F;
constexpr GLenum DEPTH24_STENCIL8_EXT = 0x88F0;
constexpr GLenum TEXTURE_STENCIL_SIZE_EXT = 0x88F1;
constexpr GLenum FRAGMENT_SHADER = 0x8B30;
constexpr GLenum VERTEX_SHADER = 0x8B31;
constexpr GLenum PROGRAM_OBJECT_ARB = 0x8B40;
constexpr GLenum SHADER_OBJECT_ARB = 0x8B48;
constexpr GLenum TEXTURE_RED_TYPE_ARB = 0x8C10;
constexpr GLenum TEXTURE_GREEN_TYPE_ARB = 0x8C11;
constexpr GLenum TEXTURE_BLUE_TYPE_ARB = 0x8C12;
constexpr GLenum TEXTURE_ALPHA_TYPE_ARB = 0x8C13;
constexpr GLenum TEXTURE_LUMINANCE_TYPE_ARB = 0x8C14;
constexpr GLenum TEXTURE_INTENSITY_TYPE_ARB = 0x8C15;
constexpr GLenum TEXTURE_DEPTH_TYPE_ARB = 0x8C16;
constexpr GLenum UNSIGNED_NORMALIZED_ARB = 0x8C17;
constexpr GLenum FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT = 0x8CD1;
constexpr GLenum FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL_EXT = 0x8CD2;
constexpr GLenum FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE_EXT = 0x8CD3;
constexpr GLenum FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT = 0x8CD6;
constexpr GLenum FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT = 0x8CD7;
constexpr GLenum FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT = 0x8CD9;
constexpr GLenum FRAMEBUFFER_INCOMPLETE_FORMATS_EXT = 0x8CDA;
constexpr GLenum FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT = 0x8CDB;
constexpr GLenum FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT = 0x8CDC;
constexpr GLenum FRAMEBUFFER_UNSUPPORTED_EXT = 0x8CDD;
constexpr GLenum RENDERBUFFER_WIDTH_EXT = 0x8D42;
constexpr GLenum RENDERBUFFER_HEIGHT_EXT = 0x8D43;
constexpr GLenum RENDERBUFFER_INTERNAL_FORMAT_EXT = 0x8D44;
constexpr GLenum STENCIL_INDEX1_EXT = 0x8D46;
constexpr GLenum STENCIL_INDEX4_EXT = 0x8D47;
constexpr GLenum STENCIL_INDEX8_EXT = 0x8D48;
constexpr GLenum STENCIL_INDEX16_EXT = 0x8D49;

// Attribute-stack bits of glPushAttrib and glPushClientAttrib.
constexpr GLbitfield CLIENT_PIXEL_STORE_BIT = 0x00000001;
constexpr GLbitfield PIXEL_MODE_BIT = 0x00000020;

}  // namespace glenum
