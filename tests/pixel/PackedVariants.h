// The client type and format of each packed layout, in the order of the
// driver's layouts: the inputs the packed-pixel tests and the Mesa peer
// tests both draw from.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include "Common/ICD/GL/Pixel/PackedStages.h"

struct PackedVariant {
    GLenum type;
    GLenum format;
};
inline constexpr PackedVariant kPackedVariants[kPackedLayouts] = {
    {GL_UNSIGNED_BYTE_3_3_2, GL_RGB},          {GL_UNSIGNED_BYTE_2_3_3_REV, GL_RGB},
    {GL_UNSIGNED_SHORT_5_6_5, GL_RGB},         {GL_UNSIGNED_SHORT_5_6_5_REV, GL_RGB},
    {GL_UNSIGNED_SHORT_4_4_4_4, GL_BGRA},      {GL_UNSIGNED_SHORT_4_4_4_4, GL_RGBA},
    {GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_BGRA},  {GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_RGBA},
    {GL_UNSIGNED_SHORT_5_5_5_1, GL_BGRA},      {GL_UNSIGNED_SHORT_5_5_5_1, GL_RGBA},
    {GL_UNSIGNED_SHORT_1_5_5_5_REV, GL_BGRA},  {GL_UNSIGNED_SHORT_1_5_5_5_REV, GL_RGBA},
    {GL_UNSIGNED_INT_8_8_8_8, GL_BGRA},        {GL_UNSIGNED_INT_8_8_8_8, GL_RGBA},
    {GL_UNSIGNED_INT_8_8_8_8_REV, GL_BGRA},    {GL_UNSIGNED_INT_8_8_8_8_REV, GL_RGBA},
    {GL_UNSIGNED_INT_10_10_10_2, GL_BGRA},     {GL_UNSIGNED_INT_10_10_10_2, GL_RGBA},
    {GL_UNSIGNED_INT_2_10_10_10_REV, GL_BGRA}, {GL_UNSIGNED_INT_2_10_10_10_REV, GL_RGBA},
};
