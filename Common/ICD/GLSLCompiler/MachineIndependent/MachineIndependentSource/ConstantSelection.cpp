// Selections out of compile-time constants: the components of a swizzle, one
// column of a matrix and one field of a structure become new constant nodes.
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParseHelper.h"

// Gives the cells behind a constant operand, or null on failure. A constant node hands out its own
// array, so callers must treat the result as read-only; a constructor is gathered into new pool
// memory. iCount must cover the node's whole type, because gathering is limited by that type and
// not by iCount.
TConstantCell* TParseHelper::constantCellsOf(TTreeTypedNode* pNode, MINT32 iCount, MUINT32 uiLocation,
                                             const char* pszMissing) {
    if (TTreeConstantNode* pConstant = pNode->asConstant()) return pConstant->getValues();
    if (TIntermAggregate* pAggregate = pNode->asAggregate()) {
        // At least one cell is requested, so the pool is never asked for zero bytes.
        void* pv = PoolNew(sizeof(TConstantCell) * static_cast<size_t>(iCount > 0 ? iCount : 1));
        if (pv == nullptr) PoolExhausted();
        TConstantCell* pCells = static_cast<TConstantCell*>(pv);
        const TNodeSequence& children = pAggregate->getChildren();
        const MBOOL bSingle = children.size() == 1 && children[0] != nullptr && children[0]->asConstant() != nullptr;
        const TType target(pNode->getNodeType());
        // A true result means failure, hence the null.
        if (builder.gatherConstants(uiLocation, pAggregate, pCells, pAggregate->getOperator(), symbols, target,
                                    bSingle))
            return nullptr;
        return pCells;
    }
    reportError(uiLocation, pszMissing, "Internal Error", "%s", "");
    markErrorRecovered();
    return nullptr;
}

TTreeTypedNode* TParseHelper::addConstVectorNode(TVectorSelection& selection, TTreeTypedNode* pNode,
                                                 MUINT32 uiLocation) {
    TTreeConstantNode* pConstant = pNode->asConstant();
    // Checked before the cells are fetched, so this case reports its own message and gives back
    // the operand instead of null.
    if (pConstant != nullptr && pConstant->getValues() == nullptr) {
        sink.info.writeMessage(SeverityInternalError, "constUnion not initialized in addConstVectorNode function",
                               uiLocation);
        markErrorRecovered();
        return pNode;
    }
    const MINT32 iComponents = pNode->getComponentCount();
    TConstantCell* pSource =
        constantCellsOf(pNode, iComponents, uiLocation, "No aggregate or constant union node available");
    if (pSource == nullptr) return nullptr;

    // Limits the selection to 0 to 4 components, which bounds both the allocation and the reads of
    // offsets.
    const MINT32 iCount = selection.count < 0 ? 0 : selection.count > 4 ? 4 : selection.count;
    void* pv = PoolNew(sizeof(TConstantCell) * static_cast<size_t>(iCount > 0 ? iCount : 1));
    if (pv == nullptr) PoolExhausted();
    TConstantCell* pCells = static_cast<TConstantCell*>(pv);
    for (MINT32 i = 0; i < iCount; ++i) {
        // After the report the offset is replaced by 0, also in the caller's selection, so that
        // folding can go on with a readable cell.
        if (selection.offsets[i] < 0 || selection.offsets[i] >= iComponents) {
            reportError(uiLocation, "", "[", "vector field selection out of range '%d'", selection.offsets[i]);
            markErrorRecovered();
            selection.offsets[i] = 0;
        }
        // Order and repeats follow the offsets: from (1, 2, 3), offsets 2, 0, 0 give 3, 1, 1.
        pCells[i] = pSource[selection.offsets[i]];
    }
    return builder.makeConstant(pCells, pNode->getNodeType(), uiLocation);
}

TTreeTypedNode* TParseHelper::foldConstMatrixColumn(MINT32 iIndex, TTreeTypedNode* pNode, MUINT32 uiLocation) {
    const MINT32 iSize = pNode->getVectorSize();
    // A bad index is reported and then treated as column 0, which keeps the pointer arithmetic
    // below inside the matrix.
    if (iIndex < 0 || iIndex >= iSize) {
        reportError(uiLocation, "", "[", "matrix field selection out of range '%d'", iIndex);
        markErrorRecovered();
        iIndex = 0;
    }
    TConstantCell* pSource =
        constantCellsOf(pNode, pNode->getComponentCount(), uiLocation, "No Aggregate or Constant Union node available");
    if (pSource == nullptr) return nullptr;
    // Columns lie one after another, so column 1 of a mat3 starts at cell 3 * 1 = 3 and covers
    // cells 3 to 5. The pointer goes straight into the source array; no cells are copied here.
    return builder.makeConstant(pSource + iSize * iIndex, pNode->getNodeType(), uiLocation);
}

TTreeTypedNode* TParseHelper::foldConstStructField(const TString& field, TTreeTypedNode* pNode, MUINT32 uiLocation) {
    TType& type = pNode->getNodeType();
    const TStructFieldList* pFields = type.getStruct();
    if (pFields == nullptr) return nullptr;
    // Becomes the number of cells in front of the wanted field: with a float, a vec3 and then a
    // mat2, the mat2 starts at 1 + 3 = 4.
    MINT32 iOffset = 0;
    bool bFound = false;
    for (const TStructField& entry : *pFields) {
        TType& fieldType = *entry.type;
        if (fieldType.hasFieldName() && fieldType.getFieldName() == field) {
            bFound = true;
            break;
        }
        // A nested structure counts with the cells of all its fields, which the plain component
        // count is not used for.
        iOffset += fieldType.getStruct() != nullptr ? fieldType.computeStructSize(fieldType.getStruct())
                                                    : fieldType.getComponentCount();
    }
    // The grammar asks only for fields that exist; any other name would
    // point past the value.
    if (!bFound) return nullptr;
    // The whole structure is fetched, not just the field, because iOffset counts from its first
    // cell.
    TConstantCell* pSource = constantCellsOf(pNode, type.computeStructSize(pFields), uiLocation,
                                             "No Aggregate or Constant Union node available");
    if (pSource == nullptr) return nullptr;
    return builder.makeConstant(pSource + iOffset, type, uiLocation);
}
