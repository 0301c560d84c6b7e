// The translator's symbol table and the lists the grammar carries: value
// lists (names, initialisers, extended swizzles), the statement list of the
// program, and the element list of a PARAM array.
#pragma once

#include "Common/ICD/ArbTranslator/ArbOrderedMap.h"
#include "Common/ICD/ArbTranslator/ArbTypes.h"

enum ArbSymbolKind : MINT32 {
    SymbolDeclared = 0,  // established, not yet declared
    SymbolAttrib = 1,
    SymbolParam = 2,
    SymbolOutput = 3,
    SymbolAddress = 4,
    SymbolTemp = 5,
    SymbolAlias = 6,
    SymbolStateUniform = 7,
    SymbolLocalUniform = 8,
    SymbolEnvUniform = 9,
    SymbolConstant = 10,
    SymbolAttribBinding = 11,
    SymbolResultBinding = 12,
    SymbolSampler = 13,
};

// The bindings of a PARAM array, element by element: one atom each.
using ArbElementList = ArbArray<MINT32>;

// One entry of the symbol table. Its key is an atom of a GLSL name (a program
// identifier's "__ARB__" name, a constant name or a binding name).
struct ArbSymbol {
    MINT32 nameAtom;
    ArbSymbolKind kind;
    MINT32 size;               // vec4 elements: 1, or a PARAM array's count
    bool needsDeclaration;     // the assembly writes a declaration for it
    bool isArray;              // a PARAM declared with brackets
    MINT32 binding;            // atom of the bound text, alias target or constant text
    ArbElementList* elements;  // the element list of a PARAM array
    MINT32 relativeUse;        // a PARAM array addressed through a register
    MINT32 attribClass;        // attribute class / sampler unit
    MINT32 attribIndex;        // attribute index / sampler target
    MFLOAT32 value[4];         // a constant's x, y, z, w
};

using ArbSymbolTable = ArbOrderedMap<ArbSymbol>;

// A list of value copies in the pool, in insertion order.
struct ArbValueNode {
    ArbValueNode* next;
    ArbSemanticValue value;
};
struct ArbValueList {
    ArbValueNode* head;
    ArbValueNode* tail;
    MINT32 count;
};

// The program's statements in source order; a text may be null (declarations
// that produce no GLSL) and may hold embedded line ends.
struct ArbStatement {
    ArbStatement* next;
    ArbStatement* prev;
    ArbSourceLocation location;
    const char* text;
};
struct ArbStatementList {
    ArbPool* pool;
    ArbStatement head;  // the sentinel; points to itself when the list is empty
    MINT32 count;
};
