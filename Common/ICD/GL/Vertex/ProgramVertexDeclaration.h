// The vertex declaration that feeds a program's inputs from a stored vertex
// (display-list geometry): attributes the vertex holds are read from stream 0
// in place, attributes the program reads but the vertex lacks come from the
// constant stream 1.
#pragma once

#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "Common/ICD/GL/Vertex/ListGeometry.h"
#include "core/runtime/MTypes.h"

// Attribute slots of a vertex map and a program's input map: 0 position,
// 1 normal, 2 colour, 3 secondary colour, 4 to 11 texture units, 12 fog
// coordinate, 13 to 27 generic locations 0 to 14.
constexpr MUINT32 kDeclarationSlots = 28;
constexpr MUINT8 kSlotAbsent = 255;

// Bytes of an element type code (0 for the codes without a format).
constexpr MUINT32 ElementTypeBytes(MUINT32 uiType) { return uiType < 23 ? kElementTypeBytes[uiType] : 0; }

// A declaration built from a stored vertex: at most one element per slot.
struct StoredVertexDeclaration {
    VertexInputElement elements[kDeclarationSlots];
    MUINT32 count = 0;
};

// vertexMap: per slot the element type of the stored vertex, or 255;
// inputMap: per slot the program's element index, or 255 when it does not
// read the slot. Appends the elements, writes the index of each appended
// element to elementIndex[slot] (28 entries) and returns the size in bytes
// of the constant stream; needsConstantStream is set when it is used.
MUINT32 BuildProgramVertexDeclaration(const MUINT8* pucVertexMap, const MUINT8* pucInputMap,
                                      StoredVertexDeclaration& oElements, MUINT32* puiConstantSize,
                                      MUINT32* puiNeedsConstantStream, MUINT8* pucElementIndex);
