/*
 * Reads a named ARB buffer's system copy, with null and size 0 when none.
 */
#include "Common/ICD/GL/Vertex/ClientArraySet.h"

const MUINT8* ResolveArrayPointer(const ClientArraySet* poArrays, GLuint uiName, MUINT32* puiSize) {
    *puiSize = 0;
    if (poArrays->buffers == nullptr) return nullptr;
    return poArrays->buffers->ArbStorage(uiName, puiSize);
}
