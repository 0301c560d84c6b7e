/*
 * Builds type descriptors from a parsed specification or from a structure's field list, counts the
 * scalar cells of structures, and turns types into readable text. Both constructors clear the
 * packed bit word before filling it, and where there is a field list they run computeStructSize,
 * which stores its result in the object. Field lists are shared by pointer, not duplicated. The
 * text comes from describe, which joins names taken from two tables indexed directly by the type
 * and qualifier codes.
 */
#include "Common/ICD/GLSLCompiler/Include/Types.h"

#include <stdio.h>

namespace {

// Indexed by basic type code, so the order must follow the enumeration. The null slots are codes
// without a name, which GetBasicTypeName reports as "unknown type".
constexpr const char* kBasicTypeNames[] = {
    "void",
    "float",
    "int",
    "bool",
    nullptr,
    "sampler1D",
    "sampler2D",
    "sampler3D",
    "samplerCube",
    "sampler1DShadow",
    "sampler2DShadow",
    "sampler2DRect",
    "sampler2DRectShadow",
    nullptr,
    "structure",
};
// Catches an entry added or lost, but not two entries swapped.
static_assert(sizeof(kBasicTypeNames) / sizeof(kBasicTypeNames[0]) == BasicStruct + 1);

constexpr const char* kQualifierNames[] = {
    "Temporary", "Global",     "const", "attribute", "varying",   "varying",   "uniform",
    "input",     "output",     "in",    "out",       "inout",     "const",     "Position",
    "PointSize", "ClipVertex", "Face",  "FragCoord", "FragColor", "FragDepth",
};
static_assert(sizeof(kQualifierNames) / sizeof(kQualifierNames[0]) == QualFragDepth + 1);

}  // namespace

const TString& NoTypeName() {
    // An empty string never allocates, so its pool is never used.
    static TMemoryPool s_unusedPool(MFALSE, 4096, 4);
    // Declared after the pool it refers to, so it is built later and destroyed earlier than that
    // pool.
    static const TString s_empty{TPoolAdapter<char>(s_unusedPool)};
    return s_empty;
}

const char* GetBasicTypeName(MUINT32 uiBasic) {
    if (uiBasic <= BasicStruct && kBasicTypeNames[uiBasic] != nullptr) return kBasicTypeNames[uiBasic];
    return "unknown type";
}

const char* GetQualifierName(MUINT32 uiQualifier) {
    if (uiQualifier <= QualFragDepth) return kQualifierNames[uiQualifier];
    return "unknown qualifier";
}

TType::TType(const TTypeSpec& spec)
    : arrayLength(0),
      fieldList(nullptr),
      structComponentCount(0),
      maxArrayLength(0),
      arrayInformationType(nullptr),
      fieldName(nullptr),
      typeName(nullptr) {
    bits.word = 0;
    bits.f.basic = spec.basicType;
    bits.f.storage = spec.qualifier;
    bits.f.vectorSize = static_cast<MINT8>(spec.size);
    bits.f.isMatrix = spec.matrix & 1;
    bits.f.isArray = spec.array & 1;
    // Only the field list is taken over from the user type; the cell count is worked out again for
    // this object.
    if (spec.userType != nullptr) {
        fieldList = spec.userType->fieldList;
        computeStructSize(fieldList);
        typeName = NewPoolString(spec.userType->getTypeName());
    }
}

TType::TType(TStructFieldList* pFields, const TString& name)
    : arrayLength(0),
      fieldList(pFields),
      structComponentCount(0),
      maxArrayLength(0),
      arrayInformationType(nullptr),
      fieldName(nullptr),
      typeName(nullptr) {
    bits.word = 0;
    bits.f.basic = BasicStruct;
    bits.f.storage = QualTemporary;
    bits.f.vectorSize = 1;
    computeStructSize(fieldList);
    typeName = NewPoolString(name);
}

// Returns the cell count and also stores it in this object. A structure with a vec3 and a float[4]
// counts 3 + 1 * 4 = 7; a null list counts 0.
MINT32 TType::computeStructSize(const TStructFieldList* pFields) {
    // Counted in 64 bits and held at the largest 32-bit count: a declared
    // array length may itself be the largest int, and a structure that
    // large is refused later by the limits on uniforms and registers.
    constexpr MINT64 kMost = 0x7FFFFFFF;
    MINT64 iTotal = 0;
    if (pFields != nullptr) {
        for (const TStructField& field : *pFields) {
            TType* t = field.type;
            if (t->isArrayType()) {
                // An array of structures counts through this object, as the
                // fields of its element type carry no stored count of their own.
                const MINT64 iElement =
                    t->fieldList != nullptr ? computeStructSize(t->fieldList) : t->getComponentCount();
                // Both factors fit in 31 bits, so the product stays below 2^62 and cannot
                // overflow. Holding the total down after each field keeps the next addition in
                // range too.
                iTotal += iElement * t->arrayLength;
            } else if (t->isMatrixType() || t->isVectorType()) {
                iTotal += t->getComponentCount();
            } else if (t->fieldList != nullptr) {
                iTotal += t->computeStructSize(t->fieldList);
            } else {
                iTotal += 1;
            }
            if (iTotal > kMost) iTotal = kMost;
        }
    }
    // The recursive call for an array of structures has written the element's count into this same
    // member, so the total is kept in a local and stored last.
    structComponentCount = static_cast<MINT32>(iTotal);
    return structComponentCount;
}

TString TType::describe() const {
    // Longest text: "varying array of 127-component vector of sampler2DRectShadow",
    // well inside the buffer; every write is bounded all the same.
    char achBuffer[100];
    size_t cchUsed = 0;
    // snprintf returns the length it wanted, which may exceed the space left. With 95 used and 10
    // wanted, the sum of 105 is held at 99, so the next size argument is still 1 and cannot wrap
    // around.
    auto append = [&](int iWritten) {
        if (iWritten > 0) cchUsed += static_cast<size_t>(iWritten);
        if (cchUsed >= sizeof achBuffer) cchUsed = sizeof achBuffer - 1;
    };
    achBuffer[0] = 0;
    const MUINT32 uiStorage = bits.f.storage;
    if (uiStorage != QualTemporary && uiStorage != QualGlobal) {
        append(snprintf(achBuffer, sizeof achBuffer, "%s ", GetQualifierName(uiStorage)));
    }
    if (bits.f.isArray) {
        append(snprintf(achBuffer + cchUsed, sizeof achBuffer - cchUsed, "array of "));
    }
    const int iSize = bits.f.vectorSize;
    // Tested before the vector size, since a matrix has a size above 1 as well: size 3 gives "3X3
    // matrix of float", not a 3-component vector.
    if (bits.f.isMatrix) {
        append(snprintf(achBuffer + cchUsed, sizeof achBuffer - cchUsed, "%dX%d matrix of ", iSize, iSize));
    } else if (iSize > 1) {
        append(snprintf(achBuffer + cchUsed, sizeof achBuffer - cchUsed, "%d-component vector of ", iSize));
    }
    snprintf(achBuffer + cchUsed, sizeof achBuffer - cchUsed, "%s", GetBasicTypeName(bits.f.basic));
    return TString(achBuffer);
}
