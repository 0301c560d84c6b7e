// GLSL types of the front end: basic-type and storage-qualifier codes and the
// TType class that every variable, parameter, field and tree node carries.
#pragma once

#include <map>
#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/Common.h"

// Basic-type codes (6 bits). 4 and 13 only bound the sampler range.
enum TBasicType : MUINT32 {
    BasicVoid = 0,
    BasicFloat = 1,
    BasicInt = 2,
    BasicBool = 3,
    BasicSamplerRangeBegin = 4,
    BasicSampler1D = 5,
    BasicSampler2D = 6,
    BasicSampler3D = 7,
    BasicSamplerCube = 8,
    BasicSampler1DShadow = 9,
    BasicSampler2DShadow = 10,
    BasicSampler2DRect = 11,
    BasicSampler2DRectShadow = 12,
    BasicSamplerRangeEnd = 13,
    BasicStruct = 14,
};

// A basic code is a sampler exactly when it lies in 5..12.
constexpr bool IsSamplerCode(MUINT32 uiBasic) { return uiBasic - BasicSampler1D < 8u; }

// Storage-qualifier codes (7 bits).
enum TQualifier : MUINT32 {
    QualTemporary = 0,
    QualGlobal = 1,
    QualConst = 2,
    QualAttribute = 3,
    QualVaryingIn = 4,
    QualVaryingOut = 5,
    QualUniform = 6,
    QualInput = 7,
    QualOutput = 8,
    QualIn = 9,
    QualOut = 10,
    QualInOut = 11,
    QualConstIn = 12,
    QualPosition = 13,
    QualPointSize = 14,
    QualClipVertex = 15,
    QualFace = 16,
    QualFragCoord = 17,
    QualFragColor = 18,
    QualFragDepth = 19,
};

const char* GetBasicTypeName(MUINT32 uiBasic);      // "unknown type" outside the table
const char* GetQualifierName(MUINT32 uiQualifier);  // "unknown qualifier" above 19

class TType;

// The empty name that a type without a type or field name answers after the
// failed check (an internal fault).
const TString& NoTypeName();

// One field of a structure: its type (which carries the field name) and the
// location of its declarator.
struct TStructField {
    TType* type;
    MUINT32 line;
};
typedef TVector<TStructField> TStructFieldList;

// Field lists of the source and their copies, for one whole deep copy.
typedef std::map<const TStructFieldList*, TStructFieldList*> TStructureMap;

// A parsed type description, as the declaration grammar builds it.
struct TTypeSpec {
    MUINT32 basicType;  // TBasicType
    MUINT32 qualifier;  // TQualifier
    MINT32 size;        // vector size or matrix dimension; 1 for scalars and structures
    MUINT32 matrix;     // 0 or 1
    MUINT32 array;      // 0 or 1
    TType* userType;    // the structure's type for a structure, else null
    MUINT32 line;       // location of the type's token

    void setBasic(MUINT32 uiBasic, MUINT32 uiQualifier, MUINT32 uiLine) {
        basicType = uiBasic;
        qualifier = uiQualifier;
        size = 1;
        matrix = 0;
        array = 0;
        userType = nullptr;
        line = uiLine;
    }
};

class TType {
public:
    GLSL_POOL_OBJECT

    explicit TType(MUINT32 uiBasic, MUINT32 uiStorage = QualTemporary, MINT32 iSize = 1, bool bMatrix = false,
                   bool bArray = false)
        : arrayLength(0),
          fieldList(nullptr),
          structComponentCount(0),
          maxArrayLength(0),
          arrayInformationType(nullptr),
          fieldName(nullptr),
          typeName(nullptr) {
        bits.word = 0;
        bits.f.basic = uiBasic;
        bits.f.storage = uiStorage;
        bits.f.vectorSize = static_cast<MINT8>(iSize);
        bits.f.isMatrix = bMatrix ? 1 : 0;
        bits.f.isArray = bArray ? 1 : 0;
    }
    // From a parsed description; a structure takes the user type's field list
    // and name and has its component count computed. arrayLength stays 0.
    explicit TType(const TTypeSpec& spec);
    // A structure type from its fields and name (empty for an anonymous one).
    TType(TStructFieldList* pFields, const TString& name);

    TType(const TType&) = default;
    TType& operator=(const TType&) = default;

    virtual ~TType() {}

    // Sets basic, vector size, matrix and array flags and the array length.
    virtual void setShape(MUINT32 uiBasic, MINT32 iSize, MUINT32 uiMatrix, MUINT32 uiArray, MINT32 iArrayLength) {
        bits.f.basic = uiBasic;
        bits.f.vectorSize = static_cast<MINT8>(iSize);
        bits.f.isMatrix = uiMatrix & 1;
        bits.f.isArray = uiArray & 1;
        arrayLength = iArrayLength;
    }
    // Sets basic, vector size and matrix flag; a given user type lends its field list.
    virtual void setShapeFrom(MUINT32 uiBasic, MINT32 iSize, MUINT32 uiMatrix, const TType* pUserType) {
        bits.f.basic = uiBasic;
        bits.f.vectorSize = static_cast<MINT8>(iSize);
        bits.f.isMatrix = uiMatrix & 1;
        if (pUserType != nullptr) fieldList = pUserType->fieldList;
    }
    virtual void storeTypeName(const TString& name) { typeName = NewPoolString(name); }
    virtual void storeFieldName(const TString& name) { fieldName = NewPoolString(name); }
    virtual const TString& getTypeName() const {
        if (!GLSL_ASSERT(typeName)) return NoTypeName();
        return *typeName;
    }
    virtual const TString& getFieldName() const {
        if (!GLSL_ASSERT(fieldName)) return NoTypeName();
        return *fieldName;
    }
    virtual MUINT32 getBasic() const { return bits.f.basic; }
    virtual MUINT32 getStorage() const { return bits.f.storage; }
    virtual void setStorage(MUINT32 uiStorage) { bits.f.storage = uiStorage; }
    virtual MINT32 getVectorSize() const { return bits.f.vectorSize; }
    // Components of one instance: n*n for a matrix; the array length is not counted.
    virtual MINT32 getComponentCount() const {
        MINT32 n = bits.f.vectorSize;
        return bits.f.isMatrix ? n * n : n;
    }
    virtual MUINT32 isMatrixType() const { return bits.f.isMatrix; }
    virtual MUINT32 isArrayType() const { return bits.f.isArray; }
    virtual MUINT32 isVectorType() const { return (bits.f.vectorSize > 1 && !bits.f.isMatrix) ? 1u : 0u; }

    // Plain accessors of the remaining state.
    void setBasic(MUINT32 uiBasic) { bits.f.basic = uiBasic; }
    void setVectorSize(MINT32 iSize) { bits.f.vectorSize = static_cast<MINT8>(iSize); }
    void setMatrix(MUINT32 uiMatrix) { bits.f.isMatrix = uiMatrix & 1; }
    // Sets isArray and arrayLength together.
    void setArrayLength(MINT32 iLength) {
        bits.f.isArray = 1;
        arrayLength = iLength;
    }
    void clearArrayness() {
        bits.f.isArray = 0;
        arrayLength = 0;
    }
    MINT32 getArrayLength() const { return arrayLength; }
    MINT32 getMaxArrayLength() const { return maxArrayLength; }
    void setMaxArrayLength(MINT32 iLength) { maxArrayLength = iLength; }
    TType* getArrayInformationType() const { return arrayInformationType; }
    void setArrayInformationType(TType* pType) { arrayInformationType = pType; }
    TStructFieldList* getStruct() const { return fieldList; }
    void setStruct(TStructFieldList* pFields) { fieldList = pFields; }
    MINT32 getStructComponentCount() const { return structComponentCount; }
    bool isStructure() const { return fieldList != nullptr; }
    bool isSampler() const { return IsSamplerCode(bits.f.basic); }
    bool hasTypeName() const { return typeName != nullptr; }
    bool hasFieldName() const { return fieldName != nullptr; }
    // Components of one instance, counting a structure's fields.
    MINT32 getInstanceSize() const { return bits.f.basic == BasicStruct ? structComponentCount : getComponentCount(); }

    // Total scalar components of the given field list; stored in this type's
    // structComponentCount. Always walks the fields again.
    MINT32 computeStructSize(const TStructFieldList* pFields);

    // Text form for messages and the tree printer, e.g. "uniform 4X4 matrix of float".
    TString describe() const;

    // Equality of the parser, builder and checks: basic type, vector size,
    // matrix and array flags and the field list pointer. The qualifier and
    // the array length are not compared.
    bool operator==(const TType& r) const {
        return bits.f.basic == r.bits.f.basic && bits.f.vectorSize == r.bits.f.vectorSize &&
               bits.f.isMatrix == r.bits.f.isMatrix && bits.f.isArray == r.bits.f.isArray && fieldList == r.fieldList;
    }
    bool operator!=(const TType& r) const { return !(*this == r); }

    // Defined with the symbol table: deep copy into the calling thread's pool,
    // and the type's part of a function's filing name.
    void copyType(const TType& copyOf, TStructureMap& remapper);
    void makeMangledName(TString& mangledName) const;
    // The type key of the link and the dumps: the mangled name and ";", a new
    // string in the calling thread's pool (null when the pool fails).
    const TString* makeTypeKey() const;

private:
    // The five fields of the packed word; the remaining 9 bits carry nothing
    // and are left alone by every copy of the fields.
    struct PackedFields {
        MUINT32 basic : 6;
        MUINT32 storage : 7;
        MINT32 vectorSize : 8;
        MUINT32 isMatrix : 1;
        MUINT32 isArray : 1;
        MUINT32 unused : 9;
    };
    union PackedWord {
        MUINT32 word;
        PackedFields f;
    };
    static_assert(sizeof(PackedFields) == 4, "the packed word is 32 bits");

    PackedWord bits;
    MINT32 arrayLength;
    TStructFieldList* fieldList;
    MINT32 structComponentCount;
    MINT32 maxArrayLength;
    TType* arrayInformationType;
    TString* fieldName;
    TString* typeName;
};
