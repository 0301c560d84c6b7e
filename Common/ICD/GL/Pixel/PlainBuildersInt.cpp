// The pipeline builders of the plain client type Int.
#define R7V_PLAIN_BUILDERS_DEFINE
#include "Common/ICD/GL/Pixel/PlainBuilders.h"

R7V_PLAIN_BUILDERS(PlainType::Int)
