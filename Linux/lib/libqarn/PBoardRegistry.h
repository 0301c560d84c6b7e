// The registry-style answers of the X build's board object: the two keys
// whose values differ from the option defaults on the X side.
#pragma once

#include "core/runtime/MTypes.h"

// Answers a registry-style key, compared without regard to case: on a known
// key the value is written and the result is non-zero; any other key (or no
// key) leaves the value alone and gives 0. The size word is never written.
MBOOL PBoardQueryRegistryValue(const char* pszKey, MUINT32* puiValue, MUINT32* puiSize);
