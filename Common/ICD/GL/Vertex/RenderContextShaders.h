// The shader-store side of a render context as the GL device's program
// operations drive it: hardware shaders kept under a program object's handle.
#pragma once

#include "core/runtime/MTypes.h"

class RsContext;

// Compiles an object-code token stream into the handle's vertex (bVertex)
// or pixel shader of the context's store, replacing the handle's old one.
// Answers the store's result: 0 success, 1 a fallback stands in, 2 needs
// CPU execution, 3 failure (also without a store). A shader made under the
// handle the context has current is marked changed.
MUINT32 CreateRenderContextShader(RsContext* poContext, MUINT32 uiHandle, bool bVertex, const MUINT32* puiCode,
                                  MUINT32 uiBytes);
// Drops the handle's shader of the stage; a current one is cleared.
void DestroyRenderContextShader(RsContext* poContext, MUINT32 uiHandle, bool bVertex);
// Whether the context's store holds a shader of the stage under the handle.
bool RenderContextHasShader(const RsContext* poContext, MUINT32 uiHandle, bool bVertex);
