/*
 * Anchors the draw tables' virtual destructors and holds the shared no-context instance.
 */
#include "Common/ICD/GL/API/GLDrawTable.h"

GLDrawTable::~GLDrawTable() = default;
NoContextDrawTable::~NoContextDrawTable() = default;
DeviceNullDrawTable::~DeviceNullDrawTable() = default;

constinit NoContextDrawTable NoContextDrawTable::s_oInstance;
