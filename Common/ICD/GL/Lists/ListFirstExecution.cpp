#include "Common/ICD/GL/Lists/DisplayList.h"

// Without the geometry optimizer a list is walked as recorded.
bool OptimizeAtFirstExecution(DisplayList*, DisplayListEntry*, GLCurrentRecord*) { return false; }
