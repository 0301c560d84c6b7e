/*
 * Defines the destructor out of line, giving the vtable one home.
 */
#include "Common/ICD/GL/API/GLApi.h"

GLApi::~GLApi() = default;
