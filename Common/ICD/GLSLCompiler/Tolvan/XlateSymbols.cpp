// Variable references and literals become operands; every input, output,
// uniform and sampler is declared at its first reference with the binding of
// a shader declaration (usage, index, components, register count).
#include <stdio.h>
#include <string.h>

#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "Common/ICD/GLSLCompiler/Tolvan/XlateSupport.h"

using namespace XlateSupport;

namespace {

// Declaration usages.
enum : MUINT32 {
    UsagePosition = 0,
    UsageNormal = 3,
    UsagePointSize = 4,
    UsageTexCoord = 5,
    UsageColor = 10,
    UsageFog = 11,
    UsageDepth = 12,
    UsageGeneric = 15,
    UsageSampler = 28,
    UsageUniform = 30,
    UsageSpecial = 31,
};

// The largest index of an input and of an output, and the declarations each map may hold.
constexpr MUINT32 kInputIndexLimit = 31;
constexpr MUINT32 kOutputIndexLimit = 31;
constexpr MUINT32 kMaxDeclarations = 32;

// The qualifier is part of the key as well as the name: gl_Color is found both as an attribute and
// as an incoming varying, and gl_TexCoord both as an incoming and as an outgoing varying.
struct NamedBinding {
    MUINT32 qualifier;
    const char* name;
    MUINT32 usage;
    MUINT32 index;
};

// Built-in variables with fixed bindings; gl_MultiTexCoord<n> is matched apart.
constexpr NamedBinding kNamedBindings[] = {
    {QualAttribute, "gl_Vertex", UsagePosition, 0},
    {QualAttribute, "gl_Normal", UsageNormal, 0},
    {QualAttribute, "gl_Color", UsageColor, 0},
    {QualAttribute, "gl_SecondaryColor", UsageColor, 1},
    {QualAttribute, "gl_FogCoord", UsageFog, 0},
    {QualVaryingIn, "gl_Color", UsageColor, 0},
    {QualVaryingIn, "gl_SecondaryColor", UsageColor, 1},
    {QualVaryingIn, "gl_TexCoord", UsageTexCoord, 0},
    {QualVaryingIn, "gl_FogFragCoord", UsageFog, 0},
    {QualVaryingOut, "gl_FrontColor", UsageColor, 0},
    {QualVaryingOut, "gl_FrontSecondaryColor", UsageColor, 1},
    {QualVaryingOut, "gl_BackColor", UsageColor, 2},
    {QualVaryingOut, "gl_BackSecondaryColor", UsageColor, 3},
    {QualVaryingOut, "gl_TexCoord", UsageTexCoord, 0},
    {QualVaryingOut, "gl_FogFragCoord", UsageFog, 0},
};
// Changing the table means changing this count with it, so a row dropped or added by accident
// stops the build.
static_assert(sizeof(kNamedBindings) / sizeof(kNamedBindings[0]) == 15);

// Outputs bound by their qualifier alone.
struct QualifierBinding {
    MUINT32 qualifier;
    MUINT32 usage;
    MUINT32 index;
};
// gl_ClipVertex has no usage of its own: it shares the position usage and is told from gl_Position
// by index 1.
constexpr QualifierBinding kQualifierBindings[] = {
    {QualPosition, UsagePosition, 0}, {QualPointSize, UsagePointSize, 0}, {QualClipVertex, UsagePosition, 1},
    {QualFragColor, UsageColor, 0},   {QualFragDepth, UsageDepth, 0},
};

// The usage and index of a named variable; false when it is generic.
bool BindingByName(MUINT32 uiQualifier, const TString* pName, MUINT32* puiUsage, MUINT32* puiIndex) {
    // With no name the variable counts as generic. On every false return the two results stay
    // unwritten, so the caller keeps the generic usage and index 0 it started with.
    if (pName == nullptr) return false;
    for (const NamedBinding& b : kNamedBindings) {
        if (b.qualifier == uiQualifier && *pName == b.name) {
            *puiUsage = b.usage;
            *puiIndex = b.index;
            return true;
        }
    }
    static constexpr char kMultiTexCoord[] = "gl_MultiTexCoord";
    constexpr size_t kPrefix = sizeof(kMultiTexCoord) - 1;
    // Exactly one digit from 0 to 7 may follow the prefix. "gl_MultiTexCoord3" has 17 characters,
    // one more than the prefix's 16, and yields the texture coordinate usage with index 3;
    // "gl_MultiTexCoord12" fails the length test and "gl_MultiTexCoord8" the digit test.
    if (uiQualifier == QualAttribute && pName->size() == kPrefix + 1 &&
        pName->compare(0, kPrefix, kMultiTexCoord) == 0 && (*pName)[kPrefix] >= '0' && (*pName)[kPrefix] <= '7') {
        *puiUsage = UsageTexCoord;
        *puiIndex = static_cast<MUINT32>((*pName)[kPrefix] - '0');
        return true;
    }
    return false;
}

// The sampler type code of a declaration.
MUINT32 SamplerTypeOf(MUINT32 uiBasic) {
    // Rectangle samplers share the codes of their 2D counterparts, 2 and 9 for the shadow form. 0
    // marks a type that is no sampler, which mapVariable refuses.
    switch (uiBasic) {
    case BasicSampler1D: return 1;
    case BasicSampler2D: return 2;
    case BasicSampler3D: return 4;
    case BasicSamplerCube: return 3;
    case BasicSampler1DShadow: return 8;
    case BasicSampler2DShadow: return 9;
    case BasicSampler2DRect: return 2;
    case BasicSampler2DRectShadow: return 9;
    default: return 0;
    }
}

// The first index above every generic range of the map; false when c
// registers from there pass the last index.
bool GenericIndex(const IrSortedMap<MUINT32, IrRegisterDeclaration>& map, MUINT32 c, MUINT32* puiIndex) {
    // Keeps a running maximum of the range ends, so the map's order does not matter and gaps below
    // the highest range are not reused: ranges 0..1 and 5..5 give 6. An empty map gives 0 without
    // testing c, which leaves the range test to the caller.
    MUINT32 uiIndex = 0;
    for (const auto& e : map) {
        // Other usages number their indices separately, so a colour at index 1 does not take
        // generic index 1.
        if (e.value.usage != UsageGeneric) continue;
        const MUINT32 uiEnd = e.value.usageIndex + e.value.registerCount;
        if (uiIndex < uiEnd) {
            // The last register wanted is uiEnd + c - 1. With c = 4, a range ending at 28 leaves
            // 28..31 and passes; one ending at 29 would need 32 and fails.
            if ((c - 1) + uiEnd > 31) return false;
            uiIndex = uiEnd;
        }
    }
    *puiIndex = uiIndex;
    return true;
}

// A register number already in the map is a failure, so callers test for it first. With bLimited
// the size is tested after the insertion: the 33rd declaration returns false but stays in the map.
bool InsertDeclaration(IrSortedMap<MUINT32, IrRegisterDeclaration>& map, const IrRegisterDeclaration& decl,
                       bool bLimited) {
    bool bInserted = false;
    if (map.findOrInsert(decl.registerNumber, decl, &bInserted) == nullptr || !bInserted) return false;
    return !bLimited || map.size() <= kMaxDeclarations;
}

}  // namespace

MBOOL TreeToIrTranslator::mapSymbolStorage(const TType& type, const TString* pName, const IrOperand& operand) {
    return mapVariable(type, pName, operand);
}

// Picks the declaration map from the register kind, then works out usage and index from the
// qualifier and name. Returns 1 when the register is declared or needs no declaration, and 0 when
// the binding is invalid or does not fit. The side lists (attributes, varyings, names, samplers)
// are filled here too, so they follow the order of first references.
MBOOL TreeToIrTranslator::mapVariable(const TType& type, const TString* pName, const IrOperand& operand) {
    IrRegisterDeclaration decl{};
    decl.registerNumber = operand.registerNumber;
    decl.usage = UsageGeneric;
    decl.registerCount = 1;
    IrSortedMap<MUINT32, IrRegisterDeclaration>* pMap = nullptr;
    switch (operand.registerKind) {
    case IrRegInput:
    case IrRegMiscInput: pMap = &inputMap; break;
    case IrRegConst:
    case IrRegConstInt:
    case IrRegConstBool: pMap = &uniformMap; break;
    case IrRegOutput: pMap = &outputMap; break;
    case IrRegSampler: pMap = &samplerMap; break;
    default: return 1;  // temporaries, addresses and labels need no declaration
    }
    // Later references end here. This keeps the side lists free of second records for the same
    // register and the sampler counter from advancing again; it also means that the component mask
    // and register count of the first reference stand.
    if (pMap->contains(operand.registerNumber)) return 1;
    decl.componentMask = operand.readComponents();
    const MUINT32 uiQualifier = type.getStorage();
    const MUINT32 uiCount = operand.registerCount;
    MUINT32 uiUsage = UsageGeneric;
    MUINT32 uiIndex = 0;

    switch (operand.registerKind) {
    case IrRegInput: {
        if (uiQualifier != QualAttribute && uiQualifier != QualVaryingIn) return 0;
        // The generic search runs only when the name has no fixed binding, in which case uiUsage
        // is still generic.
        if (!BindingByName(uiQualifier, pName, &uiUsage, &uiIndex) && !GenericIndex(inputMap, uiCount, &uiIndex))
            return 0;
        if (uiIndex + uiCount > kInputIndexLimit) return 0;
        decl.usage = uiUsage;
        decl.usageIndex = uiIndex;
        decl.registerCount = uiCount;
        if (uiQualifier == QualAttribute) {
            // Attributes are recorded whether built in or generic, unlike varyings, of which only
            // the generic ones enter varyingList.
            if (!attributeList.pushBack(XlateAttributeRecord{pName, uiIndex, type.isVectorType(), type.isMatrixType(),
                                                             type.getVectorSize()}))
                return 0;
        } else if (uiUsage == UsageGeneric) {
            if (!varyingList.pushBack(XlateVaryingRecord{uiIndex, uiCount, pName, type.makeTypeKey()})) return 0;
        } else if (uiUsage == UsageTexCoord) {
            texCoordCount = uiCount;
        } else if (uiUsage == UsageFog) {
            fogCoordRead = 1;
        } else if (uiUsage == UsageColor && uiIndex == 1) {
            // Index 1 of the colour usage is gl_SecondaryColor; gl_Color has index 0 and sets no
            // flag.
            secondaryColorRead = 1;
        }
        return InsertDeclaration(inputMap, decl, true);
    }
    case IrRegOutput: {
        bool bFound = false;
        // The qualifier decides first, and the name is looked up only for an outgoing varying. The
        // qualifiers in the table are distinct, so running on without a break cannot overwrite a
        // match.
        for (const QualifierBinding& b : kQualifierBindings) {
            if (b.qualifier == uiQualifier) {
                uiUsage = b.usage;
                uiIndex = b.index;
                bFound = true;
            }
        }
        if (!bFound) {
            if (uiQualifier != QualVaryingOut) return 0;
            if (!BindingByName(uiQualifier, pName, &uiUsage, &uiIndex) && !GenericIndex(outputMap, uiCount, &uiIndex))
                return 0;
        }
        // The end of the range may be 32 at most: one register at index 31 passes, two at index 31
        // do not.
        if (uiIndex + uiCount > kOutputIndexLimit + 1) return 0;
        decl.usage = uiUsage;
        decl.usageIndex = uiIndex;
        decl.registerCount = uiCount;
        // Outputs with a fixed binding are left out of the list; only generic varyings need their
        // name and type key recorded.
        if (uiQualifier == QualVaryingOut && uiUsage == UsageGeneric &&
            !varyingList.pushBack(XlateVaryingRecord{uiIndex, uiCount, pName, type.makeTypeKey()}))
            return 0;
        return InsertDeclaration(outputMap, decl, true);
    }
    case IrRegMiscInput: {
        // The two special inputs share one usage and differ by index: 1 for the facing input, 0
        // for the fragment coordinate. They are kept in inputMap and so count toward its limit of
        // 32 declarations.
        if (uiQualifier == QualFace) {
            uiIndex = 1;
        } else if (uiQualifier != QualFragCoord) {
            return 0;
        }
        if (uiIndex + uiCount > kInputIndexLimit + 1) return 0;
        decl.usage = UsageSpecial;
        decl.usageIndex = uiIndex;
        decl.registerCount = uiCount;
        return InsertDeclaration(inputMap, decl, true);
    }
    case IrRegSampler: {
        decl.usage = UsageSampler;
        decl.samplerType = SamplerTypeOf(type.getBasic());
        if (decl.samplerType == 0) return 0;
        decl.registerCount = uiCount;
        decl.noSymbol = operand.immediate;
        // Samplers are exempt from the 32 declaration limit, but they must have a name, since the
        // name map entry below is built from it.
        if (!InsertDeclaration(samplerMap, decl, false) || pName == nullptr) return 0;
        bool bInserted = false;
        // The entry keeps pointers to the name and the type, so both must outlive the map. The
        // last value numbers samplers in order of declaration; plain uniforms store -1 there.
        const XlateVariableName entry{pName, &type, static_cast<MINT8>(samplerCounter)};
        // A sampler array advances the counter by one, whatever its register count.
        samplerCounter = static_cast<MUINT8>(samplerCounter + 1);
        return variableNameMap.findOrInsert(operand.registerNumber, entry, &bInserted) != nullptr && bInserted;
    }
    default: {  // uniforms and literal constants
        decl.usage = UsageUniform;
        decl.registerCount = uiCount;
        decl.noSymbol = operand.immediate;
        if (!InsertDeclaration(uniformMap, decl, false)) return 0;
        // A literal has no name and gets no entry in the name map. A uniform must have one,
        // because fieldSamplerOperand later finds the root name and type of a structure through
        // it.
        if (!operand.immediate) {
            if (pName == nullptr) return 0;
            bool bInserted = false;
            return variableNameMap.findOrInsert(operand.registerNumber, XlateVariableName{pName, &type, -1},
                                                &bInserted) != nullptr &&
                   bInserted;
        }
        // The literal's registers must already be in constantTable, which is why translateConstant
        // defines them before it maps the operand. A three-column matrix whose first register is
        // 40 marks 40, 41 and 42 as referenced.
        for (MUINT32 i = 0; i < uiCount; ++i) {
            ConstantRegister* pRegister = constantTable.find(operand.registerNumber + i);
            if (pRegister == nullptr) return 0;
            pRegister->flags |= IrConstantDescriptor::kReferenced;
        }
        return 1;
    }
    }
}

// Turns an operand that names a register inside a uniform structure into one that names a sampler.
// It walks the type while building the field's full name, declares a sampler under that name at
// the first use, and rewrites the operand in place. Example: u is an array whose elements hold a
// vec4 a and a two-element sampler array t, 3 registers each. Register 5 is element 1, then t,
// then its element 1, which gives the name "u[1].t", first register 4 and k = 1.
MBOOL TreeToIrTranslator::fieldSamplerOperand(IrOperand& operand) {
    // The structure must have been declared as a uniform before, since its name and type come from
    // that entry.
    const XlateVariableName* pRoot = variableNameMap.find(operand.registerNumber);
    if (pRoot == nullptr || pRoot->name == nullptr || pRoot->type == nullptr) return 0;
    if (operand.relative && operand.relativeMode != IrRelConstant) return 0;  // samplers are chosen by constants
    // Without an index the operand starts at the variable's first register.
    MUINT32 k = operand.relative ? operand.offset : 0;
    TString name = *pRoot->name;
    const TType* pType = pRoot->type;
    MUINT32 uiFirst = 0;
    // Down the structures to the sampler field holding register k.
    while (!IsSamplerCode(pType->getBasic())) {
        if (pType->getBasic() != BasicStruct) return 0;
        const MUINT32 uiElement = structRegisterCount(*pType);
        // Guards the division by the element size below.
        if (uiElement == 0) return 0;
        if (pType->isArrayType()) {
            // Splits k into an array element and a remainder within it: with 3 registers per
            // element, k = 5 gives element 1 and leaves 2, while uiFirst moves on by 3.
            const MUINT32 i = k / uiElement;
            char szIndex[16];
            snprintf(szIndex, sizeof szIndex, "[%u]", static_cast<unsigned>(i));
            name += szIndex;
            uiFirst += i * uiElement;
            k -= i * uiElement;
        }
        const TStructFieldList* pFields = pType->getStruct();
        const TType* pField = nullptr;
        for (size_t f = 0; f < pFields->size() && pField == nullptr; ++f) {
            const TType& field = *(*pFields)[f].type;
            // A field that is no array, or an array with no length, counts as one element.
            const MUINT32 uiLength =
                field.isArrayType() && field.getArrayLength() > 0 ? static_cast<MUINT32>(field.getArrayLength()) : 1;
            // A matrix field takes one register per unit of its vector size, a nested structure
            // its own total, and anything else one. These sizes must agree with
            // structRegisterCount and with the offsets already in the operand, or the walk stops
            // at the wrong field.
            const MUINT32 uiRegisters = uiLength * (field.getBasic() == BasicStruct ? structRegisterCount(field)
                                                    : field.isMatrixType() ? static_cast<MUINT32>(field.getVectorSize())
                                                                           : 1u);
            if (k < uiRegisters) {
                pField = &field;
            } else {
                k -= uiRegisters;
                uiFirst += uiRegisters;
            }
        }
        // Either k lies past the last field, or the field has no name to extend the path with.
        if (pField == nullptr || !pField->hasFieldName()) return 0;
        name += ".";
        name += pField->getFieldName();
        pType = pField;
    }
    // k is now the element of a sampler array field, or 0.
    MUINT32 uiSampler = 0;
    // The key is the uniform's register and the first register of the field, without k, so the
    // elements of one sampler array share a single declaration. 0 can stand for "not found"
    // because sampler registers are numbered by incrementing the counter first.
    for (const XlateFieldSampler& e : fieldSamplers)
        if (e.uniformRegister == operand.registerNumber && e.firstRegister == uiFirst) uiSampler = e.samplerRegister;
    if (uiSampler == 0) {
        IrOperand sampler;
        sampler.registerKind = IrRegSampler;
        sampler.variableFlag = 1;
        SetRegister(sampler, ++registerCounter);
        setOperandType(*pType, sampler);
        // The local string ends with this call while the name map keeps a pointer to it, so the
        // name is copied into the pool.
        const TString* pName = IrPoolNew<TString>(name);
        if (pName == nullptr || !mapVariable(*pType, pName, sampler) ||
            !fieldSamplers.pushBack(XlateFieldSampler{operand.registerNumber, uiFirst, sampler.registerNumber}))
            return 0;
        uiSampler = sampler.registerNumber;
    }
    const MUINT32 uiLength =
        pType->isArrayType() && pType->getArrayLength() > 0 ? static_cast<MUINT32>(pType->getArrayLength()) : 1;
    SetRegister(operand, uiSampler);
    operand.registerKind = IrRegSampler;
    // More than one register means that the array is passed on whole; a length of 1 leaves no
    // element to choose.
    if (operand.registerCount > 1 || uiLength == 1) {
        // The whole field: read as the sampler (or sampler array) itself.
        operand.relative = 0;
        operand.offset = 0;
        operand.rangeSize = 0;
    } else {
        // One element of a sampler array field.
        operand.relative = 1;
        operand.relativeMode = IrRelConstant;
        operand.offset = k;
        // The range is now that of the sampler array, not of the uniform it came from. In the
        // example above the operand ends with offset 1 and range 2.
        operand.rangeSize = uiLength;
    }
    return 1;
}

// ---- symbol references

MBOOL TreeToIrTranslator::recordWrittenOutput(const TType& type, MUINT32 uiWritten) {
    if (!uiWritten) return 1;
    // One bit per special output. The colour output has two, bit 4 when it is an array and bit 3
    // when it is a single variable. Bit 0, the position, is what finishFragCoordDepth tests in a
    // vertex shader. Ordinary varyings set nothing.
    switch (type.getStorage()) {
    case QualPosition: writtenOutputs |= 1u << 0; break;
    case QualPointSize: writtenOutputs |= 1u << 1; break;
    case QualClipVertex: writtenOutputs |= 1u << 2; break;
    case QualFragColor: writtenOutputs |= type.isArrayType() ? 1u << 4 : 1u << 3; break;
    case QualFragDepth: writtenOutputs |= 1u << 5; break;
    default: break;
    }
    return 1;
}

// Gives an operand for a built-in the shader's source need not mention, and declares it as though
// it had been referenced. *pOut is written only on success.
MBOOL TreeToIrTranslator::namedBuiltinOperand(const char* pszName, MUINT32 uiKind, IrOperand* pOut) {
    TSymbolTable* pTable = symbolTable();
    if (pTable == nullptr || pTable->isEmpty()) return 0;
    TSymbol* pSymbol = pTable->findBuiltinSymbol(TString(pszName));
    TVariable* pVariable = pSymbol != nullptr ? pSymbol->asVariable() : nullptr;
    if (pVariable == nullptr) return 0;
    IrOperand op;
    op.registerKind = uiKind;
    // The symbol's id serves as register number, as in translateSymbol, so both name the same
    // register.
    SetRegister(op, pVariable->getSymbolId());
    setOperandType(pVariable->getType(), op);
    if (!mapVariable(pVariable->getType(), &pVariable->getName(), op)) return 0;
    *pOut = op;
    return 1;
}

// Pushes an operand for the variable, records the access as a read or a write, and declares the
// storage at the first reference. gl_FrontFacing and gl_FragCoord take a separate path: they read
// as temporaries that instructions at the start of the program fill from the raw input.
MBOOL TreeToIrTranslator::translateSymbol(TTreeSymbolNode* pNode) {
    // In a copy of an unrolled loop's body, its counter reads as a literal.
    if (TTreeConstantNode* pValue = unrolledValue(pNode->getSymbolId())) return translateConstant(pValue);
    // The entry is filled in place on the stack, so it is already there when a later step fails.
    if (!XlateNode::create(operandStack)) return 0;
    XlateNode* pEntry = operandStack.last();
    pEntry->producer = pNode;
    pEntry->type = &static_cast<const TTreeTypedNode*>(pNode)->getNodeType();
    const TType& type = *pEntry->type;
    IrOperand& op = pEntry->operand;
    const MUINT32 uiQualifier = type.getStorage();
    const MUINT32 uiId = pNode->getSymbolId();
    MUINT32 uiKind = IrRegTemp;
    bool bVariable = true;
    switch (uiQualifier) {
    case QualTemporary: bVariable = false; break;
    case QualGlobal: break;
    case QualAttribute:
    case QualVaryingIn: uiKind = IrRegInput; break;
    case QualVaryingOut:
    case QualPosition:
    case QualPointSize:
    case QualClipVertex:
    case QualFragColor:
    case QualFragDepth: uiKind = IrRegOutput; break;
    case QualUniform: uiKind = IrRegConst; break;
    case QualIn:
    case QualOut:
    case QualInOut:
    case QualConstIn: op.parameterFlag = 1; break;
    case QualFace: uiKind = IrRegTempBool; break;
    case QualFragCoord: break;
    default: bVariable = false; break;
    }
    op.registerKind = uiKind;
    op.variableFlag = bVariable ? 1 : 0;
    // This test relies on the order of the qualifier enumeration: a qualifier placed after
    // QualFragDepth gets register 0 unless it is added here.
    const bool bNamed = uiQualifier <= QualFragDepth && uiQualifier != QualConst && uiQualifier != QualInput &&
                        uiQualifier != QualOutput;
    SetRegister(op, bNamed ? uiId : 0);
    setOperandType(type, op);

    if (uiQualifier == QualFace || uiQualifier == QualFragCoord) {
        if (!recordAccess(static_cast<MUINT32>(currentFunctionId), op, 0)) return 0;
        MUINT32& rDone = uiQualifier == QualFace ? frontFacingDone : fragCoordDone;
        // The temporary's register is the symbol's id, so later references find the value that the
        // first one set up.
        if (rDone) return 1;
        // The raw input, converted once at the start of the program.
        IrOperand raw;
        raw.registerKind = IrRegMiscInput;
        // The raw input needs a number of its own, as the symbol's id already names the converted
        // temporary.
        SetRegister(raw, ++registerCounter);
        raw.variableFlag = 1;
        raw.registerCount = 1;
        if (uiQualifier == QualFace) {
            raw.writeMask = IrMaskX;
            raw.shape = IrShapeScalar;
        } else {
            raw.writeMask = MaskOf(static_cast<MUINT32>(type.getVectorSize()));
            raw.shape = IrShapeVector;
        }
        if (!mapSymbolStorage(type, &pNode->getSymbolName(), raw)) return 0;
        IrOperand conversion;
        if (!namedBuiltinOperand(uiQualifier == QualFace ? "__Tolvan_FaceConversion" : "__Tolvan_FragCoordCorrection",
                                 IrRegConst, &conversion))
            return 0;
        // The facing value becomes raw.x * conversion.x + conversion.y. The coordinate is first
        // copied whole, and its y is then replaced by the second instruction.
        IrInstruction* pMad = newInstruction(uiQualifier == QualFace ? IrOpMad : IrOpMov, pNode);
        if (pMad == nullptr) return 0;
        pMad->dest = op;
        pMad->src[0] = raw;
        if (uiQualifier == QualFace) {
            pMad->src[1] = conversion;
            pMad->src[1].writeMask = IrMaskX;
            pMad->src[1].swizzle = 0x00;  // .xxxx
            pMad->src[2] = conversion;
            pMad->src[2].writeMask = IrMaskX;
            pMad->src[2].swizzle = 0x01;  // .yxxx
        } else {
            // The unit counts rows from the target's top row. A window's
            // rows run top-down and a framebuffer object's bottom-up, so
            // the draw gives the scale and offset that make GL's window y
            // of it: y = row x correction.x + correction.y (-1 and the
            // height in a window, 1 and 0 in an object). x stands as it is.
            IrInstruction* pY = newInstruction(IrOpMad, pNode);
            if (pY == nullptr) return 0;
            const auto pick = [](IrOperand o, MUINT32 uiSwizzle) {
                o.writeMask = IrMaskY;
                o.swizzle = uiSwizzle;
                return o;
            };
            // The mask keeps position 1 alone, so the selector that counts is the second: 0x55
            // picks y there and 0x00 picks x. In a window 600 rows high, row 10.5 becomes 10.5 x
            // -1 + 600 = 589.5.
            pY->dest = pick(op, 0xE4);
            pY->src[0] = pick(raw, 0x55);         // .yyyy
            pY->src[1] = pick(conversion, 0x00);  // .xxxx
            pY->src[2] = pick(conversion, 0x55);  // .yyyy
            // Inserted before the copy, which then goes in front of it. In the other order the
            // copy would overwrite the corrected y. The root group is used because the first
            // reference may lie inside a branch or a function, while the value has to be ready for
            // every later one.
            if (groupStack.empty() || !groupStack[0]->children.pushFront(pY)) return 0;
            ++emittedInstructions;
        }
        if (groupStack.empty() || !groupStack[0]->children.pushFront(pMad)) return 0;
        ++emittedInstructions;
        rDone = 1;
        if (uiQualifier == QualFragCoord) {
            // Kept for finishFragCoordDepth, which may narrow this copy to x and y.
            fragCoordOperand = op;
            fragCoordSetUp = pMad;
        }
        return 1;
    }

    // A write when the nearest operator below the index and swizzle markers writes.
    MUINT32 uiWritten = 0;
    // These kinds are read-only here, so their access stays a read without searching the stack.
    switch (op.registerKind) {
    case IrRegConst:
    case IrRegConstInt:
    case IrRegConstBool:
    case IrRegInput:
    case IrRegLabel:
    case IrRegSampler:
    case IrRegMiscInput: break;
    default:
        for (XlateNode* p = pEntry->prev; !operandStack.isEnd(p); p = p->prev) {
            // The range test depends on the index and swizzle operators being adjacent in the
            // enumeration. In a[2].x = b, the markers for the swizzle and the index are passed
            // over, and the assignment's marker decides that a is written.
            if (p->isLabel() && p->operand.index >= OpDirectIndex && p->operand.index <= OpVectorSwizzle) continue;
            uiWritten = isWriteMarker(p->operand);
            break;
        }
    }
    if (!recordAccess(static_cast<MUINT32>(currentFunctionId), op, uiWritten)) return 0;
    recordWrittenOutput(type, uiWritten);
    return mapSymbolStorage(type, &pNode->getSymbolName(), op);
}

void TreeToIrTranslator::visitSymbol(TTreeSymbolNode* pNode, TTreeTraverser* pTraverser) {
    TreeToIrTranslator* pTranslator = fromTraverser(pTraverser);
    traceNode(pTranslator->compilerView, pNode, pTranslator->depth);
    // A failure stays recorded whatever later nodes return, and the traversal itself is not
    // stopped here.
    pTranslator->success &= pTranslator->translateSymbol(pNode) ? 1u : 0u;
}

// ---- constants

MBOOL TreeToIrTranslator::translateConstant(TTreeConstantNode* pNode) {
    const TType& type = static_cast<const TTreeTypedNode*>(pNode)->getNodeType();
    const MUINT32 uiBasic = type.getBasic();
    if (uiBasic != BasicFloat && uiBasic != BasicInt && uiBasic != BasicBool && uiBasic != BasicStruct) return 0;
    // The node's values are read below as plain 32-bit words, which needs cells of exactly that
    // size.
    static_assert(sizeof(TConstantCell) == sizeof(MUINT32));
    const MUINT32* puiWords = reinterpret_cast<const MUINT32*>(pNode->getValues());
    if (puiWords == nullptr) return 0;
    MUINT32 uiWordIndex = 0;
    MUINT32 uiVectors = 0;
    // Register 0 means failure. uiVectors receives the number of vectors, needed below for a
    // structure, whose register count does not follow from a vector size.
    const MUINT32 uiFirst = defineTypedConstants(type, puiWords, &uiWordIndex, &uiVectors);
    if (uiFirst == 0) return 0;
    IrOperand op;
    // A structure goes to the float constant class whatever its fields are.
    op.registerKind = uiBasic == BasicInt ? IrRegConstInt : uiBasic == BasicBool ? IrRegConstBool : IrRegConst;
    op.immediate = 1;
    SetRegister(op, uiFirst);
    const MUINT32 n = static_cast<MUINT32>(type.getVectorSize());
    if (uiBasic == BasicStruct) {
        op.shape = IrShapeStruct;
        op.writeMask = IrMaskXYZW;
        op.registerCount = uiVectors;
    } else if (type.isMatrixType()) {
        op.shape = IrShapeMatrix;
        op.writeMask = MaskOf(n);
        op.registerCount = n;
    } else if (n >= 2) {
        op.shape = IrShapeVector;
        op.writeMask = MaskOf(n);
        op.registerCount = 1;
    } else {
        op.shape = IrShapeScalar;
        op.writeMask = IrMaskX;
        op.registerCount = 1;
        // Only a scalar carries its value in the operand, as the raw 32-bit word: a float is
        // stored as its bit pattern, not converted.
        op.valueKnown = 1;
        op.value = puiWords[0];
    }
    if (!pushResult(op, &type)) return 0;
    // The missing name is accepted because the operand is marked immediate.
    return mapSymbolStorage(type, nullptr, op);
}

void TreeToIrTranslator::visitConstant(TTreeConstantNode* pNode, TTreeTraverser* pTraverser) {
    TreeToIrTranslator* pTranslator = fromTraverser(pTraverser);
    const TType& type = static_cast<const TTreeTypedNode*>(pNode)->getNodeType();
    const MINT32 iComponents =
        type.getBasic() == BasicStruct ? type.getStructComponentCount() : type.getComponentCount();
    // One trace line per component; the constant is still translated once.
    for (MINT32 i = 0; i < iComponents; ++i) traceNode(pTranslator->compilerView, pNode, pTranslator->depth);
    pTranslator->success &= pTranslator->translateConstant(pNode) ? 1u : 0u;
}

namespace {

// Whether a statement reads component z or w of register n of kind r.
bool ReadsDepthOf(const IrStatement* p, MUINT32 n) {
    // Looks through nested groups for a source, predicate or selection condition that names
    // temporary n with z or w among the components it picks. Destinations do not count, so writing
    // z or w is no read.
    const auto reads = [n](const IrOperand& o) {
        return o.present() && o.registerKind == IrRegTemp && o.registerNumber == n &&
               (o.readComponents() & (IrMaskZ | IrMaskW)) != 0;
    };
    if (p->getKind() == IrKindInstruction) {
        const IrInstruction* i = static_cast<const IrInstruction*>(p);
        for (const IrOperand& o : i->src)
            if (reads(o)) return true;
        return reads(i->predicate());
    }
    // Whatever is not an instruction is taken to be a group, so a new kind of statement without
    // children would need its own case before this cast.
    const IrGroup* g = static_cast<const IrGroup*>(p);
    if (p->getKind() == IrKindSelection && reads(static_cast<const IrSelectionGroup*>(p)->condition)) return true;
    for (MUINT32 k = 0; k < g->children.size(); ++k)
        if (ReadsDepthOf(g->children.at(k), n)) return true;
    return false;
}

}  // namespace

// Carries the clip z and w from the vertex to the fragment shader in a generic varying, from which
// the fragment shader computes gl_FragCoord's z and w. It has to run after the stage is
// translated: the vertex part appends behind main, and the fragment part searches the finished
// statements for reads.
MBOOL TreeToIrTranslator::finishFragCoordDepth(bool bVertex) {
    if (groupStack.empty()) return 0;
    IrGroup* pRoot = groupStack[0];
    const TType varyingType(BasicFloat, bVertex ? QualVaryingOut : QualVaryingIn, 2);
    // Both stages use this name with the same two-component float type, so that the output and the
    // input match. The string is a member because its address is passed on to the varying's
    // record.
    fragCoordDepthName = kFragCoordDepthVarying;
    IrOperand carried;
    carried.registerKind = bVertex ? IrRegOutput : IrRegInput;
    SetRegister(carried, ++registerCounter);
    carried.variableFlag = 1;
    carried.registerCount = 1;
    carried.shape = IrShapeVector;
    carried.writeMask = IrMaskX | IrMaskY;
    // A stage whose generic registers are all taken does without: a
    // fragment shader that needs the value then fails to link ("not
    // written"), never reads garbage.
    const auto declare = [&]() -> bool {
        const IrSortedMap<MUINT32, IrRegisterDeclaration>& map = bVertex ? outputMap : inputMap;
        MUINT32 uiIndex = 0, uiRegisters = 0;
        for (const auto& e : map) uiRegisters += e.value.registerCount;
        // The limits are tested before mapVariable is called, because that call can fail after it
        // has already added a varying record or a declaration.
        if (!GenericIndex(map, 1, &uiIndex) || uiIndex + 1 > (bVertex ? kOutputIndexLimit + 1 : kInputIndexLimit) ||
            map.size() + 1 > kMaxDeclarations ||
            uiRegisters + 1 > (bVertex ? kVertexOutputRegisters : kFragmentInputRegisters))
            return false;
        return mapVariable(varyingType, &fragCoordDepthName, carried) != 0;
    };

    if (bVertex) {
        // Bit 0 is set by recordWrittenOutput when the position is written.
        if ((writtenOutputs & 1u) == 0) return 1;  // no gl_Position
        TSymbolTable* pTable = symbolTable();
        TSymbol* pSymbol =
            pTable != nullptr && !pTable->isEmpty() ? pTable->findBuiltinSymbol(TString("gl_Position")) : nullptr;
        TVariable* pPosition = pSymbol != nullptr ? pSymbol->asVariable() : nullptr;
        if (pPosition == nullptr) return 0;
        // Running out of registers is not an error of this stage, so the shader is left as it was.
        if (!declare()) return 1;
        IrOperand position;
        position.registerKind = IrRegOutput;
        position.variableFlag = 1;
        SetRegister(position, pPosition->getSymbolId());
        setOperandType(pPosition->getType(), position);
        position.writeMask = IrMaskX | IrMaskY;
        // With positions 0 and 1 enabled, the selectors pick z and w: the varying's x holds clip z
        // and its y holds clip w.
        position.swizzle = 0xEE;  // .zwzw
        // After main, so that it reads the position main leaves.
        IrInstruction* pMov = newInstruction(IrOpMov, nullptr);
        if (pMov == nullptr) return 0;
        pMov->dest = carried;
        pMov->src[0] = position;
        if (!pRoot->children.pushBack(pMov)) return 0;
        ++emittedInstructions;
        return 1;
    }

    // Nothing to do when gl_FragCoord was never set up or its temporary does not have all four
    // components.
    if (fragCoordSetUp == nullptr || fragCoordOperand.writeMask != IrMaskXYZW) return 1;
    bool bReads = false;
    for (MUINT32 k = 0; k < pRoot->children.size() && !bReads; ++k)
        bReads = ReadsDepthOf(pRoot->children.at(k), fragCoordOperand.registerNumber);
    // Function bodies are kept apart from the root group and can read the coordinate too. The
    // set-up does not count as a read, since its sources are the raw input and the correction, not
    // the temporary.
    for (MUINT32 k = 0; k < functionMap.size() && !bReads; ++k)
        bReads = ReadsDepthOf(functionMap.at(k).value, fragCoordOperand.registerNumber);
    if (!bReads) return 1;
    if (!declare()) return 1;
    IrOperand correction;
    if (!namedBuiltinOperand("__Tolvan_FragCoordCorrection", IrRegConst, &correction)) return 0;
    // The set-up keeps x and y; z and w come from the carried clip z and w:
    // w = 1 / clip w, z = clip z / clip w x correction.z + correction.w
    // (the depth range's half width and centre).
    IrInstruction* pMad = fragCoordSetUp;
    // The new instructions are placed ahead of this copy. If it still wrote four components, it
    // would overwrite the z and w they compute.
    pMad->dest.writeMask = IrMaskX | IrMaskY;
    for (IrOperand& o : pMad->src)
        if (o.present()) o.writeMask = IrMaskX | IrMaskY;
    IrOperand inverse;
    inverse.shape = IrShapeScalar;
    inverse.writeMask = IrMaskX;
    inverse.registerCount = 1;
    SetRegister(inverse, ++registerCounter);
    IrOperand ndc = inverse;
    SetRegister(ndc, ++registerCounter);
    IrInstruction* pRcp = newInstruction(IrOpRcp, nullptr);
    IrInstruction* pW = newInstruction(IrOpMov, nullptr);
    IrInstruction* pNdc = newInstruction(IrOpMul, nullptr);
    IrInstruction* pZ = newInstruction(IrOpMad, nullptr);
    if (pRcp == nullptr || pW == nullptr || pNdc == nullptr || pZ == nullptr) return 0;
    const auto pick = [](IrOperand o, MUINT32 uiMask, MUINT32 uiSwizzle) {
        o.writeMask = uiMask;
        o.swizzle = uiSwizzle;
        return o;
    };
    // Example with clip z = 3, clip w = 4 and a correction whose z and w are both 0.5: the inverse
    // is 0.25, which is also gl_FragCoord.w; the quotient is 3 x 0.25 = 0.75, and z becomes 0.75 x
    // 0.5 + 0.5 = 0.875.
    pRcp->dest = inverse;
    pRcp->src[0] = pick(carried, IrMaskX, 0x55);  // .yyyy
    pW->dest = pick(fragCoordOperand, IrMaskW, 0xE4);
    // The enabled position is the fourth, so the swizzle must bring x there; the inverse has no
    // other component.
    pW->src[0] = pick(inverse, IrMaskW, 0x00);
    pNdc->dest = ndc;
    pNdc->src[0] = pick(carried, IrMaskX, 0x00);
    pNdc->src[1] = pick(inverse, IrMaskX, 0x00);
    pZ->dest = pick(fragCoordOperand, IrMaskZ, 0xE4);
    pZ->src[0] = pick(ndc, IrMaskZ, 0x00);
    pZ->src[1] = pick(correction, IrMaskZ, 0xAA);  // .zzzz
    pZ->src[2] = pick(correction, IrMaskZ, 0xFF);  // .wwww
    // Each goes to the front: the last first.
    for (IrInstruction* p : {pZ, pNdc, pW, pRcp})
        if (!pRoot->children.pushFront(p)) return 0;
    emittedInstructions += 4;
    return 1;
}
