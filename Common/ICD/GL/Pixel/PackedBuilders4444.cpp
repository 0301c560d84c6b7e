// The pipeline builders of the packed types 4_4_4_4 and 4_4_4_4_REV.
#define R7V_PACKED_BUILDERS_DEFINE
#include "Common/ICD/GL/Pixel/PackedBuilders.h"

R7V_PACKED_GROUP_BUILDERS(4)
R7V_PACKED_GROUP_BUILDERS(5)
R7V_PACKED_RGBA_BUILDER(4)
R7V_PACKED_RGBA_BUILDER(5)
