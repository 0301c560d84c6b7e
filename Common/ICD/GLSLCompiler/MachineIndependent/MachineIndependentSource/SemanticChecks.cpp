// The small rule checks of the parse context: l-values, constants, names,
// qualifiers, samplers, swizzles, matrix fields and extensions.
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParseHelper.h"

namespace {

// Component index and letter set of one swizzle letter; false for any other character.
bool DecodeSwizzleLetter(char c, MINT32* pIndex, MINT32* pSet) {
    // Each row is one letter set and each column one component, so 'b' is found in set 1 at index
    // 2. The inner loop stops at four and never matches the terminating zero. Both outputs stay
    // untouched when no letter matches.
    static const char kSets[3][5] = {"xyzw", "rgba", "stpq"};
    for (MINT32 set = 0; set < 3; ++set) {
        for (MINT32 i = 0; i < 4; ++i) {
            if (kSets[set][i] == c) {
                *pIndex = i;
                *pSet = set;
                return true;
            }
        }
    }
    return false;
}

// The reason an l-value of this qualifier and basic type cannot be written, or null.
const char* UnwritableReason(MUINT32 uiQualifier, MUINT32 uiBasic) {
    // The qualifier is judged before the basic type, so a uniform sampler is reported as a
    // uniform. The type tests decide only for qualifiers that have no case here.
    switch (uiQualifier) {
    case QualConst:
    case QualConstIn: return "can't modify a const";
    case QualAttribute: return "can't modify an attribute";
    case QualVaryingIn: return "can't modify a varying";
    case QualUniform: return "can't modify a uniform";
    case QualInput: return "can't modify an input";
    case QualFace: return "can't modify gl_FrontFace";
    case QualFragCoord: return "can't modify gl_FragCoord";
    default: break;
    }
    if (uiBasic == BasicVoid) return "can't modify void";
    if (IsSamplerCode(uiBasic)) return "can't modify a sampler";
    return nullptr;
}

}  // namespace

// Answers MTRUE on success, the reverse of the check methods below, where MTRUE means refused.
// "bgr" on a four-component vector gives count 3 and offsets 2, 1, 0.
MBOOL TParseHelper::decodeVectorFields(const TString& fields, MINT32 iVectorSize, TVectorSelection& selection,
                                       MUINT32 uiLocation) {
    // The count is stored before the length is tested and can exceed four after a failure, so the
    // selection is meaningful only when the answer is MTRUE.
    selection.count = static_cast<MINT32>(fields.size());
    // This must come before the loop, which writes one entry of the four-element sets array per
    // letter.
    if (fields.size() > 4) {
        reportError(uiLocation, "illegal vector field selection", fields.c_str(), "%s", "");
        return MFALSE;
    }
    MINT32 sets[4] = {0, 0, 0, 0};
    for (MINT32 i = 0; i < selection.count; ++i) {
        if (!DecodeSwizzleLetter(fields[static_cast<size_t>(i)], &selection.offsets[i], &sets[i])) {
            reportError(uiLocation, "illegal vector field selection", fields.c_str(), "%s", "");
            return MFALSE;
        }
    }
    // For each letter the range is tested before the set, so "xb" on a two-component vector is
    // reported as out of range (2 >= 2), not as mixed sets. Comparing neighbours is enough: if
    // each letter shares the set of the one before it, all of them share one set.
    for (MINT32 i = 0; i < selection.count; ++i) {
        if (selection.offsets[i] >= iVectorSize) {
            reportError(uiLocation, "vector field selection out of range", fields.c_str(), "%s", "");
            return MFALSE;
        }
        if (i > 0 && sets[i] != sets[i - 1]) {
            reportError(uiLocation, "illegal - vector component fields not from the same set", fields.c_str(), "%s",
                        "");
            return MFALSE;
        }
    }
    return MTRUE;
}

// The first character is the row and the second the column, with '_' standing for all of them:
// "12" is row 1, column 2; "1_" is the whole row 1; "_2" is the whole column 2. As in
// decodeVectorFields, MTRUE means success.
MBOOL TParseHelper::decodeMatrixFields(const TString& fields, MINT32 iMatrixSize, TMatrixSelection& selection,
                                       MUINT32 uiLocation) {
    selection.wholeRow = 0;
    selection.wholeColumn = 0;
    selection.row = -1;
    selection.column = -1;
    if (fields.size() != 2) {
        reportError(uiLocation, "illegal length of matrix field selection", fields.c_str(), "%s", "");
        return MFALSE;
    }
    // Gives -1 for anything but '0' to '3', which the branches below test for. "__" takes the
    // first branch and fails there, because its second '_' is not a digit.
    auto digit = [](char c) -> MINT32 { return c >= '0' && c <= '3' ? c - '0' : -1; };
    const char c0 = fields[0], c1 = fields[1];
    if (c0 == '_') {
        selection.wholeColumn = 1;
        selection.column = digit(c1);
        if (selection.column < 0) {
            reportError(uiLocation, "illegal matrix field selection", fields.c_str(), "%s", "");
            return MFALSE;
        }
    } else if (c1 == '_') {
        selection.wholeRow = 1;
        selection.row = digit(c0);
        if (selection.row < 0) {
            reportError(uiLocation, "illegal matrix field selection", fields.c_str(), "%s", "");
            return MFALSE;
        }
    } else {
        selection.row = digit(c0);
        selection.column = digit(c1);
        if (selection.row < 0 || selection.column < 0) {
            reportError(uiLocation, "illegal matrix field selection", fields.c_str(), "%s", "");
            return MFALSE;
        }
    }
    // In a whole-row or whole-column selection the unused index is still -1 and passes this test.
    // "30" on a matrix of size 3 fails, as row 3 >= 3.
    if (selection.row >= iMatrixSize || selection.column >= iMatrixSize) {
        reportError(uiLocation, "matrix field selection out of range", fields.c_str(), "%s", "");
        return MFALSE;
    }
    return MTRUE;
}

void TParseHelper::reportConversionError(MUINT32 uiLocation, const char* pszOp, const char* pszLeft,
                                         const char* pszRight) {
    // The operands swap places in the message: the right one is the source of the conversion and
    // the left one its target.
    reportError(uiLocation, "", pszOp, "cannot convert from '%s' to '%s'", pszRight, pszLeft);
}

void TParseHelper::reportUnaryOperandError(MUINT32 uiLocation, const char* pszOp, const char* pszOperand) {
    reportError(uiLocation, " wrong operand type", pszOp,
                "no operation '%s' exists that takes an operand of type %s (or there is no "
                "acceptable conversion)",
                pszOp, pszOperand);
}

void TParseHelper::reportBinaryOperandError(MUINT32 uiLocation, const char* pszOp, const char* pszLeft,
                                            const char* pszRight) {
    reportError(uiLocation, " wrong operand types ", pszOp,
                "no operation '%s' exists that takes a left-hand operand of type '%s' and a right "
                "operand of type '%s' (or there is no acceptable conversion)",
                pszOp, pszLeft, pszRight);
}

// MTRUE means the node cannot be written. The reason has then been reported, except for a null
// node, which is refused without a message.
MBOOL TParseHelper::checkLValue(MUINT32 uiLocation, const char* pszOp, TTreeTypedNode* pNode) {
    if (pNode == nullptr) return MTRUE;
    TTreeBinaryNode* pBinary = pNode->asBinary();
    // Indexing and member access do not decide writability, the object underneath does: for s.a[2]
    // the walk ends at s, whose qualifier is judged below. A swizzle stops the walk because its
    // components need a check of their own.
    while (pBinary != nullptr &&
           (pBinary->getOperator() == OpDirectIndex || pBinary->getOperator() == OpIndirectIndex ||
            pBinary->getOperator() == OpDirectIndexForStructure)) {
        pNode = pBinary->getLeftOperand();
        if (pNode == nullptr) return MTRUE;
        pBinary = pNode->asBinary();
    }

    if (pBinary != nullptr && pBinary->getOperator() == OpVectorSwizzle) {
        // The swizzled operand must be writable itself. The recursive call has already reported
        // any refusal, so nothing is added here.
        if (checkLValue(uiLocation, pszOp, pBinary->getLeftOperand())) return MTRUE;
        bool seen[4] = {false, false, false, false};
        TTreeTypedNode* pRight = pBinary->getRightOperand();
        TIntermAggregate* pIndices = pRight != nullptr ? pRight->asAggregate() : nullptr;
        if (pIndices != nullptr) {
            for (TTreeNode* pChild : pIndices->getChildren()) {
                TTreeConstantNode* pConstant = pChild != nullptr ? pChild->asConstant() : nullptr;
                if (pConstant == nullptr || pConstant->getValues() == nullptr) continue;
                const MINT32 iIndex = pConstant->getValues()[0].getInt();
                // Keeps the index within the bounds of seen.
                if (iIndex < 0 || iIndex > 3) continue;
                // For v.xx the second index 0 finds seen[0] already set and is refused. Reading
                // such a swizzle is not affected, since this check concerns only written operands.
                if (seen[iIndex]) {
                    reportError(uiLocation, " l-value of swizzle cannot have duplicate components", pszOp, "%s", "");
                    return MTRUE;
                }
                seen[iIndex] = true;
            }
        }
        return MFALSE;
    }
    // Any other binary operator, such as the one in a + b, yields a value and not a place to store
    // to.
    if (pBinary != nullptr) {
        reportError(uiLocation, " l-value required", pszOp, "%s", "");
        return MTRUE;
    }

    const char* pszReason = UnwritableReason(pNode->getStorage(), pNode->getBasic());
    TTreeSymbolNode* pSymbol = pNode->asSymbol();
    if (pszReason != nullptr) {
        if (pSymbol != nullptr)
            reportError(uiLocation, " l-value required", pszOp, "\"%s\" (%s)", pSymbol->getSymbolName().c_str(),
                        pszReason);
        else
            reportError(uiLocation, " l-value required", pszOp, "(%s)", pszReason);
        return MTRUE;
    }
    // A symbol with no reason against it is writable. Whatever else arrives here, such as a
    // constant or a call result, names no variable and is refused even when its qualifier and type
    // raised no objection.
    if (pSymbol != nullptr) return MFALSE;
    reportError(uiLocation, " l-value required", pszOp, "%s", "");
    return MTRUE;
}

MBOOL TParseHelper::checkConstant(TTreeTypedNode* pNode) {
    // Only QualConst counts. A const parameter carries QualConstIn (see checkParameterQualifier):
    // it cannot be written, but its value is not a constant expression either.
    if (pNode->getStorage() == QualConst) return MFALSE;
    reportError(pNode->getLocation(), "constant expression required", "", "%s", "");
    return MTRUE;
}

MBOOL TParseHelper::checkInteger(TTreeTypedNode* pNode, const char* pszToken) {
    if (pNode->getBasic() == BasicInt && pNode->getVectorSize() == 1) return MFALSE;
    reportError(pNode->getLocation(), "integer expression required", pszToken, "%s", "");
    return MTRUE;
}

MBOOL TParseHelper::checkGlobalScope(MUINT32 uiLocation, MBOOL bGlobal, const char* pszToken) {
    if (bGlobal) return MFALSE;
    reportError(uiLocation, "only allowed at global scope", pszToken, "%s", "");
    return MTRUE;
}

MBOOL TParseHelper::checkReservedName(MUINT32 uiLocation, const TString& identifier) {
    // With one or two levels the built-in scopes themselves are being parsed, and these must be
    // able to declare gl_ names. The shader's globals are the third level, so the rule applies
    // from there on.
    const size_t levels = symbols.getLevelCount();
    if (levels == 1 || levels == 2) return MFALSE;
    // A name shorter than three characters compares unequal and passes.
    if (identifier.compare(0, 3, "gl_") != 0) return MFALSE;
    reportError(uiLocation, "reserved built-in name", "gl_", "%s", "");
    return MTRUE;
}

MBOOL TParseHelper::checkNotVoid(MUINT32 uiLocation, const TString& identifier, const TTypeSpec& spec) {
    if (spec.basicType != BasicVoid) return MFALSE;
    reportError(uiLocation, "illegal use of type 'void'", identifier.c_str(), "%s", "");
    return MTRUE;
}

MBOOL TParseHelper::checkBoolNode(MUINT32 uiLocation, TTreeTypedNode* pNode) {
    if (pNode->getBasic() == BasicBool && !pNode->isArrayType() && !pNode->isMatrixType() && !pNode->isVectorType())
        return MFALSE;
    reportError(uiLocation, "boolean expression expected", "", "%s", "");
    return MTRUE;
}

MBOOL TParseHelper::checkBoolType(MUINT32 uiLocation, const TTypeSpec& spec) {
    // The declared-type counterpart of checkBoolNode; a size below two counts as a scalar.
    if (spec.basicType == BasicBool && spec.array == 0 && spec.matrix == 0 && spec.size < 2) return MFALSE;
    reportError(uiLocation, "boolean expression expected", "", "%s", "");
    return MTRUE;
}

MBOOL TParseHelper::checkSamplerParameter(MUINT32 uiLocation, MUINT32 uiDirection, const TType& type) {
    if ((uiDirection != QualOut && uiDirection != QualInOut) || type.getBasic() == BasicStruct ||
        !IsSamplerCode(type.getBasic()))
        return MFALSE;
    reportError(uiLocation, "samplers cannot be output parameters", GetBasicTypeName(type.getBasic()), "%s", "");
    return MTRUE;
}

// Descends through nested structures, so a sampler at any depth is found. A structure without a
// field list counts as holding none.
MBOOL TParseHelper::typeHoldsSampler(const TType& type) {
    if (IsSamplerCode(type.getBasic())) return MTRUE;
    if (type.getBasic() == BasicStruct && type.getStruct() != nullptr) {
        for (const TStructField& field : *type.getStruct())
            if (typeHoldsSampler(*field.type)) return MTRUE;
    }
    return MFALSE;
}

// The caller supplies the reason text, so one test serves several rules; checkStructQualifier
// below uses it for "samplers must be uniform".
MBOOL TParseHelper::checkSampler(MUINT32 uiLocation, const TTypeSpec& spec, const char* pszReason) {
    if (IsSamplerCode(spec.basicType)) {
        reportError(uiLocation, pszReason, GetBasicTypeName(spec.basicType), "%s", "");
        return MTRUE;
    }
    if (spec.basicType == BasicStruct && spec.userType != nullptr && typeHoldsSampler(*spec.userType)) {
        reportError(uiLocation, pszReason, "structure", "(structure contains a sampler)");
        return MTRUE;
    }
    return MFALSE;
}

MBOOL TParseHelper::checkStructQualifier(MUINT32 uiLocation, const TTypeSpec& spec) {
    const MUINT32 q = spec.qualifier;
    if ((q == QualAttribute || q == QualVaryingIn || q == QualVaryingOut) && spec.basicType == BasicStruct) {
        reportError(uiLocation, "cannot be used with a structure", q == QualAttribute ? "attribute" : "varying", "%s",
                    "");
        return MTRUE;
    }
    // Uniform is the one qualifier under which a sampler, or a structure holding one, is accepted;
    // all others go through checkSampler.
    if (q == QualUniform) return MFALSE;
    return checkSampler(uiLocation, spec, "samplers must be uniform");
}

// On success the parameter's final storage is written into the type; on a refusal the type is left
// as it was.
MBOOL TParseHelper::checkParameterQualifier(MUINT32 uiLocation, MUINT32 uiDeclared, MUINT32 uiDirection, TType& type) {
    if (uiDeclared != QualTemporary && uiDeclared != QualConst) {
        reportError(uiLocation, "qualifier not allowed on function parameter", GetQualifierName(uiDeclared), "%s", "");
        return MTRUE;
    }
    if (uiDeclared == QualConst) {
        // Const combines only with the in direction. The resulting QualConstIn is what makes
        // checkLValue refuse a write to the parameter.
        if (uiDirection == QualIn) {
            type.setStorage(QualConstIn);
            return MFALSE;
        }
        reportError(uiLocation, "qualifier not allowed with ", "const", "%s", GetQualifierName(uiDirection));
        return MTRUE;
    }
    type.setStorage(uiDirection);
    return MFALSE;
}

MBOOL TParseHelper::checkExtension(MUINT32 uiLocation, const char* pszExtension) {
    const TString name(pszExtension);
    TMap<TString, MUINT32>::iterator it = extensionModes.find(name);
    // A name not yet in the map is entered as ExtensionRequire, so it passes without a message now
    // and in later checks, until its entry is changed.
    if (it == extensionModes.end()) it = extensionModes.insert({name, ExtensionRequire}).first;
    switch (it->second) {
    // A warning does not refuse the use: only a disabled extension answers MTRUE.
    case ExtensionWarn: {
        TString message("extension ");
        message += name;
        message += " is being used";
        reportWarning(uiLocation, message.c_str());
        return MFALSE;
    }
    case ExtensionDisable: reportError(uiLocation, "extension", pszExtension, "%s", "is disabled"); return MTRUE;
    default: return MFALSE;
    }
}
