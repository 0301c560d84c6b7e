/*
 * Zeroes sink tables and defines the process-wide sink that ignores attributes.
 */
#include "Common/ICD/GL/Immediate/AttributeSinkTable.h"

#include <string.h>

void AttributeSinkTable::Clear() { memset(static_cast<void*>(this), 0, sizeof(*this)); }

constinit NullAttributeSink NullAttribSink;
