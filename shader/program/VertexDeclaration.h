// The vertex declaration and its builder belong to the bytecode front ends.
#pragma once

#include "shader/frontend/VertexDeclaration.h"
