#include "Common/ICD/GL/API/InvalidOperationDrawTable.h"

InvalidOperationDrawTable::~InvalidOperationDrawTable() = default;
