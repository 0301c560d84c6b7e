// The semantic value that the lexer hands the grammar with every token and
// that the grammar actions pass up with every reduced nonterminal. The parser
// moves it by plain copy and the driver starts each reduction's result as a
// copy of the first right-hand value, so it owns nothing: the strings, types,
// symbols and nodes it points to live in the compiling thread's pool.
#pragma once

#include <type_traits>

#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/Types.h"
#include "Common/ICD/GLSLCompiler/Include/intermediate.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.h"

struct TParserValue {
    // Location word: source-string number in the high 16 bits, line in the low 16.
    MUINT32 line;

    // ---- token view (filled by the lexer)
    union {
        const TString* text;  // IDENTIFIER, TYPE_NAME, FIELD_SELECTION
        MFLOAT32 floatValue;  // FLOATCONSTANT
        MINT32 intValue;      // INTCONSTANT
        MBOOL boolValue;      // BOOLCONSTANT
    };
    TSymbol* symbol;  // what the lexer's look-up found for IDENTIFIER and TYPE_NAME

    // ---- node view (filled by the actions)
    MUINT32 op;        // unary_operator, assignment_operator, constructor_identifier
    TTreeNode* node;   // the construct's subtree
    TTreeNode* node2;  // else part of an if; terminal expression of a for header
    // Which member is live follows from the nonterminal.
    union {
        TTypeSpec typeSpec;           // types, qualified types, declarator lists
        MUINT32 qualifier;            // parameter_qualifier
        TFunctionSymbol* function;    // the function being declared or called
        TFunctionParam param;         // a parameter being declared
        TStructField field;           // a structure field being declared
        TStructFieldList* fieldList;  // the fields of a structure being declared
    };
};

static_assert(std::is_trivially_copyable<TParserValue>::value,
              "parser values move by plain copy on the parser's stacks");
