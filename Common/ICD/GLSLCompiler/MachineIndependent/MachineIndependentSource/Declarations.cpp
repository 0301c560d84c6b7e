// Declarators into symbols: arrays and their redeclaration, plain variables,
// initialisers (a const initialiser becomes the symbol's value and adds no
// code), constant indexing of arrays declared without a size, and the
// compilation's own gl_TexCoord.
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParseHelper.h"

// The one place where these declarations enter a variable into the symbol table. Null means the
// table refused the symbol, which is then deleted here. On success the table has the symbol and
// the returned pointer is for further changes, such as setting constant values.
TVariable* TParseHelper::insertVariable(const TString& identifier, const TType& type) {
    TVariable* pVariable = new TVariable(NewPoolString(identifier), type);
    if (pVariable == nullptr) PoolExhausted();
    if (!symbols.insert(pVariable)) {
        delete pVariable;
        return nullptr;
    }
    return pVariable;
}

// Handles both the first declaration of an array and a later one that supplies its size. MTRUE
// means an error was found. spec is a copy, so turning on its array flag does not reach the
// caller.
MBOOL TParseHelper::addVariableDeclaration(MUINT32 uiLocation, const TString& identifier, TTypeSpec spec,
                                           TTreeTypedNode* pSize) {
    if (spec.array || spec.qualifier == QualAttribute || spec.qualifier == QualConst) {
        reportError(uiLocation, "cannot declare arrays of this type", TType(spec).describe().c_str(), "%s", "");
        return MTRUE;
    }
    // Set before any TType is built from spec, so that the new symbol is an array and the type
    // comparison further down compares array with array.
    spec.array = 1;
    MINT32 iSize = 0;
    if (pSize != nullptr) {
        TTreeConstantNode* pConstant = pSize->asConstant();
        // The value is read last, after the tests for a constant node, the int type and present
        // cells; float arr[2.0] stops at the type test and float arr[0] at the value.
        if (pConstant == nullptr || pConstant->getBasic() != BasicInt || pConstant->getValues() == nullptr ||
            pConstant->getValues()[0].getInt() <= 0) {
            reportError(uiLocation, "array size must be a positive integer", identifier.c_str(), "%s", "");
            return MTRUE;
        }
        iSize = pConstant->getValues()[0].getInt();
    }

    MBOOL bSameScope = 0;
    TSymbol* pSymbol = symbols.find(identifier, nullptr, &bSameScope);
    // A name found only in an outer scope is hidden by a new variable, not redeclared. The
    // reserved name check belongs to this branch alone, so a reserved name that already has a
    // symbol in the current scope can go on to be redeclared.
    if (pSymbol == nullptr || !bSameScope) {
        if (checkReservedName(uiLocation, identifier)) return MTRUE;
        TType type(spec);
        if (pSize != nullptr) type.setArrayLength(iSize);
        if (insertVariable(identifier, type) == nullptr) {
            reportError(uiLocation, "INTERNAL ERROR inserting new symbol", identifier.c_str(), "%s", "");
            return MTRUE;
        }
        return checkNotVoid(uiLocation, identifier, spec);
    }

    TVariable* pVariable = pSymbol->asVariable();
    if (pVariable == nullptr) {
        reportError(uiLocation, "variable expected", identifier.c_str(), "%s", "");
        return MTRUE;
    }
    TType& variableType = pVariable->getType();
    if (!variableType.isArrayType()) {
        reportError(uiLocation, "redeclaring non-array as array", identifier.c_str(), "%s", "");
        return MTRUE;
    }
    // A length of 0 marks an array declared without a size. Once a size is known, a second
    // declaration is refused even if it repeats the same number.
    if (variableType.getArrayLength() > 0) {
        reportError(uiLocation, "redeclaration of array with size", identifier.c_str(), "%s", "");
        return MTRUE;
    }
    if (variableType != TType(spec)) {
        reportError(uiLocation, "redeclaration of array with a different type", identifier.c_str(), "%s", "");
        return MTRUE;
    }
    if (pSize != nullptr) {
        // Each type noted by noteArrayIndex is checked and given the size. The noted maximum is
        // the index plus one: after a use of arr[4] it is 5, so a new size of 4 is refused and 5
        // is accepted.
        for (TType* pLink = pVariable->getArrayInformationType(); pLink != nullptr;
             pLink = pLink->getArrayInformationType()) {
            if (pLink->getMaxArrayLength() > iSize) {
                reportError(uiLocation, "higher index value already used for the array", identifier.c_str(), "%s", "");
                return MTRUE;
            }
            pLink->setArrayLength(iSize);
        }
        variableType.setArrayLength(iSize);
    }
    return checkNotVoid(uiLocation, identifier, spec);
}

// Declares a variable that has no initialiser. A reserved name is reported and marked as
// recovered, yet the variable is still entered, so that later uses of the name find a symbol.
MBOOL TParseHelper::declareUninitialized(MUINT32 uiLocation, const TString& identifier, TTypeSpec& spec) {
    if (checkReservedName(uiLocation, identifier)) markErrorRecovered();
    const bool bWasConst = spec.qualifier == QualConst;
    // A const without a value is entered as a temporary before the error is reported, so it is not
    // taken for a constant later. spec is a reference, so the caller sees the changed qualifier
    // too.
    if (bWasConst) spec.qualifier = QualTemporary;
    if (insertVariable(identifier, TType(spec)) == nullptr) {
        reportError(uiLocation, "redefinition", identifier.c_str(), "%s", "");
        return MTRUE;
    }
    if (bWasConst) {
        reportError(uiLocation, "variables with qualifier 'const' must be initialized", identifier.c_str(), "%s", "");
        return MTRUE;
    }
    return checkNotVoid(uiLocation, identifier, spec);
}

// Enters the variable and applies its initialiser. MTRUE means failure. pResult is set only for
// temporaries and globals, where an assignment node has to be run; a successful const leaves it
// null because the value is in the symbol.
MBOOL TParseHelper::applyInitializer(MUINT32 uiLocation, const TString& identifier, const TTypeSpec& spec,
                                     TTreeTypedNode* pInitializer, TTreeNode*& pResult) {
    pResult = nullptr;
    if (checkReservedName(uiLocation, identifier)) return MTRUE;
    if (checkNotVoid(uiLocation, identifier, spec)) return MTRUE;
    if (pInitializer == nullptr) return MTRUE;

    // Inserted before the initialiser is checked, so the name stays declared after a failed
    // initialisation and does not cause further errors for being unknown.
    TVariable* pVariable = insertVariable(identifier, TType(spec));
    if (pVariable == nullptr) {
        reportError(uiLocation, "redefinition", identifier.c_str(), "%s", "");
        return MTRUE;
    }
    TType& variableType = pVariable->getType();
    const MUINT32 uiQualifier = variableType.getStorage();

    if (uiQualifier == QualTemporary || uiQualifier == QualGlobal) {
        TTreeSymbolNode* pSymbolNode =
            builder.makeSymbol(pVariable->getSymbolId(), identifier, variableType, uiLocation);
        TTreeTypedNode* pAssign = builder.makeAssign(OpAssign, pSymbolNode, pInitializer, uiLocation);
        if (pAssign == nullptr) {
            reportConversionError(uiLocation, "=", pSymbolNode->getNodeType().describe().c_str(),
                                  pInitializer->getNodeType().describe().c_str());
            return MTRUE;
        }
        pResult = pAssign;
        return MFALSE;
    }
    if (uiQualifier != QualConst) {
        reportError(uiLocation, " cannot initialize this type of qualifier ", GetQualifierName(uiQualifier), "%s", "");
        return MTRUE;
    }

    // A constant: its values live in the symbol.
    auto nonConstant = [&]() -> MBOOL {
        reportError(uiLocation, " assigning non-constant to", "=", "'%s'", variableType.describe().c_str());
        variableType.setStorage(QualTemporary);
        return MTRUE;
    };
    if (pInitializer->getStorage() != QualConst) return nonConstant();
    // A const gets no implicit conversion: const float f = 1; is refused here because the
    // initialiser is an int, while the assignment path above leaves that decision to makeAssign.
    if (pInitializer->getNodeType() != variableType) {
        reportError(uiLocation, " non-matching types for const initializer ",
                    GetQualifierName(variableType.getStorage()), "%s", "");
        variableType.setStorage(QualTemporary);
        return MTRUE;
    }

    if (TTreeConstantNode* pConstant = pInitializer->asConstant()) {
        TConstantCell* pCells = pVariable->getConstantValues();
        // A scalar's single cell is copied into the variable's own cells. Vectors, matrices and
        // structs pass the initialiser's whole cell pointer to the symbol instead.
        if (spec.size == 1 && variableType.getStruct() == nullptr) {
            const MUINT32 uiBasic = variableType.getBasic();
            if (uiBasic != BasicFloat && uiBasic != BasicInt && uiBasic != BasicBool) {
                reportError(uiLocation, " cannot initialize constant of this type", "", "%s", "");
                return MTRUE;
            }
            if (pConstant->getValues() != nullptr) pCells[0] = pConstant->getValues()[0];
        } else if (pConstant->getValues() != nullptr) {
            pVariable->shareConstantValues(pConstant->getValues());
        }
        return MFALSE;
    }
    if (TIntermAggregate* pAggregate = pInitializer->asAggregate()) {
        const TNodeSequence& children = pAggregate->getChildren();
        // True for a constructor with a single constant argument, such as vec3(1.0), where one
        // child has to fill several components; gatherConstants is told so.
        const MBOOL bSingle = children.size() == 1 && children[0] != nullptr && children[0]->asConstant() != nullptr;
        const TType target(variableType);
        if (builder.gatherConstants(uiLocation, pAggregate, pVariable->getConstantValues(), pAggregate->getOperator(),
                                    symbols, target, bSingle)) {
            variableType.setStorage(QualTemporary);
            return MTRUE;
        }
        return MFALSE;
    }
    // Initialising from another variable, as in const float b = a;. The storage test above has
    // already let only const nodes through, so the source's cells are taken over from its symbol.
    if (TTreeSymbolNode* pSymbolNode = pInitializer->asSymbol()) {
        TSymbol* pSource = symbols.find(pSymbolNode->getSymbolName());
        TVariable* pSourceVariable = pSource != nullptr ? pSource->asVariable() : nullptr;
        if (pSourceVariable != nullptr) {
            pVariable->shareConstantValues(pSourceVariable->peekConstantValues());
            return MFALSE;
        }
    }
    return nonConstant();
}

// Records a constant index into an array so that a later declaration can be checked against it.
// The address of nodeType is kept in the variable's chain, so that type has to live as long as the
// chain is used.
MBOOL TParseHelper::noteArrayIndex(TTreeSymbolNode* pNode, TType& nodeType, MINT32 iIndex, MBOOL bUpdate,
                                   MUINT32 uiLocation) {
    const TString& name = pNode->getSymbolName();
    TSymbol* pSymbol = symbols.find(name);
    TVariable* pVariable = pSymbol != nullptr ? pSymbol->asVariable() : nullptr;
    if (pVariable == nullptr) {
        reportError(uiLocation, " undeclared identifier", name.c_str(), "%s", "");
        return MTRUE;
    }

    // Put the node's type at the front of the chain, once: linking a type that
    // is already on it would close the chain into a loop.
    bool bLinked = false;
    for (TType* pLink = pVariable->getArrayInformationType(); pLink != nullptr && !bLinked;
         pLink = pLink->getArrayInformationType())
        bLinked = pLink == &nodeType;
    // The variable's own type is not linked either, since it is the head that the chain is reached
    // from. The older chain is attached to nodeType first; in the reverse order it would be lost.
    if (!bLinked && &nodeType != &pVariable->getType()) {
        nodeType.setArrayInformationType(pVariable->getArrayInformationType());
        pVariable->setArrayInformationType(&nodeType);
    }

    if (name == "gl_TexCoord") {
        TSymbol* pMax = symbols.find(TString("gl_MaxTextureCoords"));
        TVariable* pMaxVariable = pMax != nullptr ? pMax->asVariable() : nullptr;
        if (pMaxVariable == nullptr) {
            sink.info.writeMessage(SeverityInternalError, "gl_MaxTextureCoords not defined", uiLocation);
            return MTRUE;
        }
        // Indices start at 0, so with a gl_MaxTextureCoords of 8 the last index accepted is 7.
        // This runs before the bUpdate test, so the limit holds even when no length is recorded.
        if (iIndex >= pMaxVariable->getConstantValues()[0].getInt()) {
            reportError(uiLocation, "", "[", "%s",
                        "gl_TexCoord can only have a max array size of up to gl_MaxTextureCoords");
            return MTRUE;
        }
    }
    if (!bUpdate) return MFALSE;

    // An index of 3 needs at least 4 elements, so 4 is stored in the variable's type and in each
    // type on the chain. addVariableDeclaration compares a later size with these numbers.
    const MINT32 n = iIndex + 1;
    pVariable->getType().setMaxArrayLength(n);
    for (TType* pLink = &nodeType; pLink != nullptr; pLink = pLink->getArrayInformationType())
        pLink->setMaxArrayLength(n);
    return MFALSE;
}

// Enters a second gl_TexCoord, with the type of the one found, into the current scope. While that
// scope is current, addVariableDeclaration finds it there and takes the redeclaration path, past
// the reserved name check. A second call in the same scope fails, as the name is already taken.
// Errors carry location 0 because no source position belongs to them.
MBOOL TParseHelper::resizeTexCoordArray() {
    const TString name("gl_TexCoord");
    TSymbol* pSymbol = symbols.find(name);
    TVariable* pBuiltIn = pSymbol != nullptr ? pSymbol->asVariable() : nullptr;
    if (pBuiltIn == nullptr) {
        reportError(0, "INTERNAL ERROR finding symbol", "gl_TexCoord", "%s", "");
        return MTRUE;
    }
    if (insertVariable(name, pBuiltIn->getType()) == nullptr) {
        reportError(0, "INTERNAL ERROR inserting new symbol", "gl_TexCoord", "%s", "");
        return MTRUE;
    }
    return MFALSE;
}
