// The pipeline builders of the packed types 8_8_8_8 and 8_8_8_8_REV.
#define R7V_PACKED_BUILDERS_DEFINE
#include "Common/ICD/GL/Pixel/PackedBuilders.h"

R7V_PACKED_GROUP_BUILDERS(8)
R7V_PACKED_GROUP_BUILDERS(9)
R7V_PACKED_RGBA_BUILDER(8)
R7V_PACKED_RGBA_BUILDER(9)
