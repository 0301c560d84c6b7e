// The pipeline builders of the packed types 5_5_5_1 and 1_5_5_5_REV.
#define R7V_PACKED_BUILDERS_DEFINE
#include "Common/ICD/GL/Pixel/PackedBuilders.h"

R7V_PACKED_GROUP_BUILDERS(6)
R7V_PACKED_GROUP_BUILDERS(7)
R7V_PACKED_RGBA_BUILDER(6)
R7V_PACKED_RGBA_BUILDER(7)
