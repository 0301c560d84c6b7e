// The pipeline builders of the packed types 5_6_5 and 5_6_5_REV.
#define R7V_PACKED_BUILDERS_DEFINE
#include "Common/ICD/GL/Pixel/PackedBuilders.h"

R7V_PACKED_GROUP_BUILDERS(2)
R7V_PACKED_GROUP_BUILDERS(3)
