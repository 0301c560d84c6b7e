// The vertex layout of a shading-language program's inputs: for every input
// the program reads, where its value lies in the current-attribute block and
// where it goes in the generic path's vertex, as a list of word-copy records,
// with direct pointers to the records of the conventional attributes. The
// generic path's vertex entries walk the list for every vertex.
#pragma once

#include "core/runtime/MTypes.h"

struct VertexInputElement;
class GLSLProgramObject;

// Copies kind + 1 32-bit words from a byte offset of the current-attribute
// block to a byte offset of the vertex.
struct ProgramCopyRecord {
    MUINT32 kind;         // 0 to 3
    MUINT32 source;       // byte offset in CurrentAttribRecord
    MUINT32 destination;  // byte offset in the vertex
};

// One declared input of a program: a single element, or a run of elements
// (the columns of a matrix) at consecutive generic locations.
struct ProgramInputGroup {
    MINT32 locationBase;  // generic location of the first element (GL index - 1); -1 for a conventional input
    MUINT8 isArray;
    MINT32 arraySize;
    MINT32 firstElement;  // index of the group's first input element
};

class ProgramVertexLayout {
public:
    static constexpr MUINT32 kTextureUnits = 8;

    ProgramVertexLayout() { Init(); }
    ~ProgramVertexLayout() { Release(); }
    ProgramVertexLayout(const ProgramVertexLayout&) = delete;
    ProgramVertexLayout& operator=(const ProgramVertexLayout&) = delete;

    // Clears the two arrays and the counts without freeing.
    void Init();
    // Frees the two arrays through the global allocator.
    void Release();
    // Rebuilds the layout from the program's input groups and elements;
    // pvExtra is ignored. A failed allocation leaves a layout with no records.
    void Build(const void* pvExtra, const ProgramInputGroup* poGroups, MINT32 iGroupCount,
               const VertexInputElement* poElements, MUINT32 uiElementCount);

    const ProgramCopyRecord* normal = nullptr;
    const ProgramCopyRecord* position = nullptr;
    const ProgramCopyRecord* colour = nullptr;
    const ProgramCopyRecord* secondaryColour = nullptr;
    const ProgramCopyRecord* fogCoord = nullptr;
    const ProgramCopyRecord* texCoord[kTextureUnits] = {};
    const ProgramCopyRecord** generics = nullptr;  // in the order the inputs were met
    MUINT32 genericCount = 0;
    MUINT8 readsPosition = 0;
    MUINT32 copyCount = 0;
    ProgramCopyRecord* copyRecords = nullptr;
    ProgramCopyRecord positionRecord = {3, 0, 0};

private:
    void ClearPointers();
};

// Rebuilds the program's layout from its attribute entries and input
// declaration, as the link establishes them.
void BuildProgramVertexLayout(GLSLProgramObject& oProgram);
