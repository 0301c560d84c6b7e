// The pipeline builders of the packed types 3_3_2 and 2_3_3_REV.
#define R7V_PACKED_BUILDERS_DEFINE
#include "Common/ICD/GL/Pixel/PackedBuilders.h"

R7V_PACKED_GROUP_BUILDERS(0)
R7V_PACKED_GROUP_BUILDERS(1)
