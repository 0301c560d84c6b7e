// The parse context: the state of one compilation while the lexer, the
// preprocessor callbacks, the grammar actions and the semantic checks run,
// with the error line that every part of the front end writes.
//
// Conventions of the checks: an operation whose name begins with check
// returns true when it found and reported an error. The two decoders return
// true when the selection is valid. No check marks the error recovered; the
// caller decides.
#pragma once

#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/Common.h"
#include "Common/ICD/GLSLCompiler/Include/InfoSink.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "Common/ICD/GLSLCompiler/Include/Types.h"
#include "Common/ICD/GLSLCompiler/Include/intermediate.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/Intermediate.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.h"

// Behaviour of an extension, from the words of the extension directive.
enum TExtensionBehavior : MUINT32 {
    ExtensionRequire = 0,
    ExtensionEnable = 1,
    ExtensionWarn = 2,
    ExtensionDisable = 3,
};

class TParseHelper {
public:
    TParseHelper(TTreeBuilder& rBuilder, TSymbolTable& rSymbols, TInfoSink& rSink, EShLanguage language);

    TParseHelper(const TParseHelper&) = delete;
    TParseHelper& operator=(const TParseHelper&) = delete;

    // ---- diagnostics
    // "ERROR: " location ": '" token "' : " reason " " extra "\n"; counts the
    // error. The extra format is always the program's own: shader text goes
    // in as the token or as an argument.
    void reportError(MUINT32 uiLocation, const char* pszReason, const char* pszToken, const char* pszExtraFormat, ...)
        R7V_PRINTF(5, 6);
    // "WARNING: " location ": " message "\n"; counts nothing.
    void reportWarning(MUINT32 uiLocation, const char* pszMessage);
    void markErrorRecovered() { errorRecovered = 1; }
    // GL_ARB_texture_rectangle starts as required.
    void initExtensionBehavior();

    // ---- semantic checks
    MBOOL decodeVectorFields(const TString& fields, MINT32 iVectorSize, TVectorSelection& selection,
                             MUINT32 uiLocation);
    MBOOL decodeMatrixFields(const TString& fields, MINT32 iMatrixSize, TMatrixSelection& selection,
                             MUINT32 uiLocation);
    void reportConversionError(MUINT32 uiLocation, const char* pszOp, const char* pszLeft, const char* pszRight);
    void reportUnaryOperandError(MUINT32 uiLocation, const char* pszOp, const char* pszOperand);
    void reportBinaryOperandError(MUINT32 uiLocation, const char* pszOp, const char* pszLeft, const char* pszRight);
    MBOOL checkLValue(MUINT32 uiLocation, const char* pszOp, TTreeTypedNode* pNode);
    MBOOL checkConstant(TTreeTypedNode* pNode);
    MBOOL checkInteger(TTreeTypedNode* pNode, const char* pszToken);
    MBOOL checkGlobalScope(MUINT32 uiLocation, MBOOL bGlobal, const char* pszToken);
    MBOOL checkReservedName(MUINT32 uiLocation, const TString& identifier);
    MBOOL checkNotVoid(MUINT32 uiLocation, const TString& identifier, const TTypeSpec& spec);
    MBOOL checkBoolNode(MUINT32 uiLocation, TTreeTypedNode* pNode);
    MBOOL checkBoolType(MUINT32 uiLocation, const TTypeSpec& spec);
    MBOOL checkSamplerParameter(MUINT32 uiLocation, MUINT32 uiDirection, const TType& type);
    MBOOL typeHoldsSampler(const TType& type);
    MBOOL checkSampler(MUINT32 uiLocation, const TTypeSpec& spec, const char* pszReason);
    MBOOL checkStructQualifier(MUINT32 uiLocation, const TTypeSpec& spec);
    MBOOL checkParameterQualifier(MUINT32 uiLocation, MUINT32 uiDeclared, MUINT32 uiDirection, TType& type);
    MBOOL checkExtension(MUINT32 uiLocation, const char* pszExtension);

    // ---- declarations
    MBOOL addVariableDeclaration(MUINT32 uiLocation, const TString& identifier, TTypeSpec spec, TTreeTypedNode* pSize);
    MBOOL declareUninitialized(MUINT32 uiLocation, const TString& identifier, TTypeSpec& spec);
    // pResult receives the assignment for a variable, null for a constant.
    MBOOL applyInitializer(MUINT32 uiLocation, const TString& identifier, const TTypeSpec& spec,
                           TTreeTypedNode* pInitializer, TTreeNode*& pResult);
    MBOOL noteArrayIndex(TTreeSymbolNode* pNode, TType& nodeType, MINT32 iIndex, MBOOL bUpdate, MUINT32 uiLocation);
    MBOOL resizeTexCoordArray();

    // ---- calls and constructors
    TFunctionSymbol* resolveFunctionCall(MUINT32 uiLocation, TFunctionSymbol* pCall, MBOOL* pBuiltIn);
    MBOOL checkConstructorArgs(MUINT32 uiLocation, TTreeNode* pArguments, TFunctionSymbol& call, MUINT32 uiOp,
                               TType* pType);
    TTreeNode* buildConstructor(TTreeNode* pArguments, const TType* pType, MUINT32 uiOp, TFunctionSymbol* pCall,
                                MUINT32 uiLocation);
    TTreeTypedNode* convertConstructorArg(const TType* pType, MUINT32 uiOp, TTreeNode* pNode, MUINT32 uiLocation,
                                          MBOOL bSubset);
    TTreeTypedNode* checkStructConstructorArg(TTreeNode* pNode, const TType& fieldType, MINT32 iArgument,
                                              MUINT32 uiLocation, MBOOL bSubset);
    MBOOL allChildrenConstant(TTreeNode* pNode);

    // ---- selections out of constants
    TTreeTypedNode* addConstVectorNode(TVectorSelection& selection, TTreeTypedNode* pNode, MUINT32 uiLocation);
    TTreeTypedNode* foldConstMatrixColumn(MINT32 iIndex, TTreeTypedNode* pNode, MUINT32 uiLocation);
    TTreeTypedNode* foldConstStructField(const TString& field, TTreeTypedNode* pNode, MUINT32 uiLocation);

    TTreeBuilder& builder;
    TSymbolTable& symbols;
    TInfoSink& sink;
    EShLanguage stage;
    TTreeNode* root;
    MBOOL errorRecovered;
    MINT32 errorCount;
    MBOOL afterTypeName;
    MINT32 loopDepth;
    MBOOL inTypeParens;
    TType* functionReturnType;
    MBOOL returnSeen;
    TMap<TString, MUINT32> extensionModes;
    MBOOL pragmaOptimize;
    MBOOL pragmaDebug;
    TPragmaTable pragmas;
    TString directiveText;
    MBOOL afterEndOfInput;

private:
    // A new variable of the declared type, given the next id and inserted in
    // the innermost level; null when the level already holds the name.
    TVariable* insertVariable(const TString& identifier, const TType& type);
    // The cells of a constant node, or of a constructor of constants gathered
    // into a fresh array of iCount cells; null after an error.
    TConstantCell* constantCellsOf(TTreeTypedNode* pNode, MINT32 iCount, MUINT32 uiLocation, const char* pszMissing);
};

// The thread's parse-context cell: the parse context of the compilation now
// running on the thread, or null.
struct TParseContextSlot {
    TParseHelper* context;
};

MBOOL InitializeParseContextIndex();   // process set-up
MBOOL FreeParseContextIndex();         // process teardown
MBOOL InitializeGlobalParseContext();  // thread set-up: the thread's cell
MBOOL FreeParseContext();              // thread teardown
TParseContextSlot* GetThreadParseContext();
