#include "shader/pipeline/ShaderLinkObject.h"

#include <string.h>

#include "shader/pipeline/ProgramBinders.h"

void ShaderLinkObject::Clear() { memset(static_cast<void*>(this), 0, sizeof *this); }

void ShaderLinkObject::FillAreas(ConstantAreas* a) const {
    a->puiLeading = auiLeading;
    a->paPixelBlock = aPixelBlock;
    a->puiAfterPixel[0] = aauiAfterPixel[0];
    a->puiAfterPixel[1] = aauiAfterPixel[1];
    for (MUINT32 i = 0; i < kVectors; ++i) a->apVector[i] = aVectors[i];
    for (MUINT32 i = 0; i < kPairs; ++i) a->apPair[i] = aauiPairs[i];
    a->paBlock6 = aBlock6;
    a->paBlock4 = aBlock4;
    a->paParameters = aParameters;
    a->paExtra = aExtra;
    a->paRecords = aRecords;
    a->paMatricesA = aMatricesA;
    a->paMatricesB = aMatricesB;
}

void ShaderLinkObject::FillBinderState(BinderState* s) const {
    s->poLink = this;
    s->poDeclaration = poDeclaration;
    s->bLinkFixedFunction = bFixedFunction;
    s->uiVertexShaderHandle = uiVertexShaderHandle;
    s->auiExtraFetch[0] = auiExtraFetch[0];
    s->auiExtraFetch[1] = auiExtraFetch[1];
    s->bExtraFetch = bExtraFetch;
    s->bPointSprites = bPointSprites;
    s->bPointSize = bPointSize;
    s->bSpriteCoordinates = bSpriteCoordinates;
}
