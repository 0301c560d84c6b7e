#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.h"

#include <stdio.h>

namespace {

// The letters of a basic type in a mangled name; null for void and unknown codes.
const char* MangledBasicLetters(MUINT32 uiBasic) {
    switch (uiBasic) {
    case BasicFloat: return "f";
    case BasicInt: return "i";
    case BasicBool: return "b";
    case BasicSampler1D: return "s1";
    case BasicSampler2D: return "s2";
    case BasicSampler3D: return "s3";
    case BasicSamplerCube: return "sC";
    case BasicSampler1DShadow: return "sS1";
    case BasicSampler2DShadow: return "sS2";
    case BasicSampler2DRect: return "sR2";
    case BasicSampler2DRectShadow: return "sSR2";
    default: return nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Types: deep copy and mangled text

void TType::copyType(const TType& copyOf, TStructureMap& remapper) {
    bits.f.basic = copyOf.bits.f.basic;
    bits.f.storage = copyOf.bits.f.storage;
    bits.f.vectorSize = copyOf.bits.f.vectorSize;
    bits.f.isMatrix = copyOf.bits.f.isMatrix;
    bits.f.isArray = copyOf.bits.f.isArray;
    arrayLength = copyOf.arrayLength;

    // One copy per source field list for the whole deep copy, so that types
    // that share a structure before the copy (a built-in struct and the
    // uniforms declared with it) still share it, and compare equal, after it.
    if (copyOf.fieldList == nullptr) {
        fieldList = nullptr;
    } else {
        TStructureMap::const_iterator it = remapper.find(copyOf.fieldList);
        if (it != remapper.end()) {
            fieldList = it->second;
        } else {
            void* pv = PoolNew(sizeof(TStructFieldList));
            if (pv == nullptr) PoolExhausted();
            fieldList = ::new (pv) TStructFieldList(TPoolAdapter<TStructField>());
            remapper[copyOf.fieldList] = fieldList;
            fieldList->reserve(copyOf.fieldList->size());
            for (const TStructField& field : *copyOf.fieldList) {
                TType* pFieldType = new TType(BasicVoid);
                if (pFieldType == nullptr) PoolExhausted();
                pFieldType->copyType(*field.type, remapper);
                fieldList->push_back(TStructField{pFieldType, field.line});
            }
        }
    }

    fieldName = copyOf.fieldName ? NewPoolString(*copyOf.fieldName) : nullptr;
    typeName = copyOf.typeName ? NewPoolString(*copyOf.typeName) : nullptr;
    structComponentCount = copyOf.structComponentCount;
    maxArrayLength = copyOf.maxArrayLength;
    GLSL_ASSERT(copyOf.arrayInformationType == 0);
    arrayInformationType = nullptr;
}

void TType::makeMangledName(TString& mangledName) const {
    if (isMatrixType())
        mangledName += 'm';
    else if (isVectorType())
        mangledName += 'v';

    if (getBasic() == BasicStruct) {
        mangledName += "struct-";
        if (typeName != nullptr && !typeName->empty()) mangledName += *typeName;
        if (fieldList != nullptr) {
            for (const TStructField& field : *fieldList) {
                mangledName += '-';
                field.type->makeMangledName(mangledName);
            }
        }
    } else if (const char* pszLetters = MangledBasicLetters(getBasic())) {
        mangledName += pszLetters;
    }

    mangledName += static_cast<char>('0' + getVectorSize());

    if (isArrayType()) {
        char buf[16];
        snprintf(buf, sizeof(buf), "%d", static_cast<int>(arrayLength));
        mangledName += '[';
        mangledName += buf;
        mangledName += ']';
    }
}

const TString* TType::makeTypeKey() const {
    TString* pKey = NewPoolString(TString());
    if (pKey == nullptr) return nullptr;
    makeMangledName(*pKey);
    *pKey += ';';
    return pKey;
}

// ---------------------------------------------------------------------------
// Symbols

TSymbol::TSymbol(const TSymbol& copyOf) : name(NewPoolString(*copyOf.name)), symbolId(copyOf.symbolId) {}

TVariable::TVariable(const TVariable& copyOf, TStructureMap& remapper)
    : TSymbol(copyOf),
      type(BasicVoid),
      namesType(copyOf.namesType),
      constantValues(nullptr),
      arrayInformationType(nullptr) {
    type.copyType(copyOf.type, remapper);
    GLSL_ASSERT(copyOf.arrayInformationType == 0);
    if (copyOf.constantValues != nullptr) {
        // Built-in constants are scalars (the resource limits).
        GLSL_ASSERT(!copyOf.type.getStruct());
        GLSL_ASSERT(copyOf.type.getInstanceSize() == 1);
        switch (copyOf.type.getBasic()) {
        case BasicFloat:
        case BasicInt:
        case BasicBool: {
            void* pv = PoolNew(sizeof(TConstantCell));
            if (pv == nullptr) PoolExhausted();
            constantValues = static_cast<TConstantCell*>(pv);
            constantValues[0] = copyOf.constantValues[0];
            break;
        }
        default: GLSL_ASSERT(0 && "Unknown type");
        }
    }
}

TConstantCell* TVariable::getConstantValues() {
    if (constantValues == nullptr) {
        MINT32 iCount = type.getBasic() == BasicStruct ? type.getStructComponentCount() : type.getComponentCount();
        if (iCount < 1) iCount = 1;
        void* pv = PoolNew(sizeof(TConstantCell) * static_cast<size_t>(iCount));
        if (pv == nullptr) PoolExhausted();
        constantValues = static_cast<TConstantCell*>(pv);
    }
    return constantValues;
}

void TVariable::writeDump(TInfoSink& sink) const {
    sink.debug.writeString(getName());
    sink.debug.write(": ");
    sink.debug.write(GetQualifierName(type.getStorage()));
    sink.debug.write(" ");
    sink.debug.write(GetBasicTypeName(type.getBasic()));
    if (type.isArrayType()) sink.debug.write("[0]");
    sink.debug.write("\n");
}

TSymbol* TVariable::deepCopy(TStructureMap& remapper) const {
    TVariable* pCopy = new TVariable(*this, remapper);
    if (pCopy == nullptr) PoolExhausted();
    return pCopy;
}

TFunctionSymbol::TFunctionSymbol(const TFunctionSymbol& copyOf, TStructureMap& remapper)
    : TSymbol(copyOf),
      returnType(BasicVoid),
      filingName(copyOf.filingName.data(), copyOf.filingName.size(), TPoolAdapter<char>()),
      operatorCode(copyOf.operatorCode),
      isDefined(copyOf.isDefined) {
    params.reserve(copyOf.params.size());
    for (const TFunctionParam& src : copyOf.params) {
        TFunctionParam p;
        p.name = src.name ? NewPoolString(*src.name) : nullptr;
        p.type = new TType(BasicVoid);
        if (p.type == nullptr) PoolExhausted();
        p.type->copyType(*src.type, remapper);
        p.symbolId = src.symbolId;
        params.push_back(p);
    }
    returnType.copyType(copyOf.returnType, remapper);
}

void TFunctionSymbol::addParameter(const TFunctionParam& param) {
    params.push_back(param);
    param.type->makeMangledName(filingName);
    filingName += ';';
}

void TFunctionSymbol::writeDump(TInfoSink& sink) const {
    sink.debug.writeString(getName());
    sink.debug.write(": ");
    sink.debug.write(GetBasicTypeName(returnType.getBasic()));
    sink.debug.write(" ");
    sink.debug.writeString(filingName);
    sink.debug.write("\n");
}

TSymbol* TFunctionSymbol::deepCopy(TStructureMap& remapper) const {
    TFunctionSymbol* pCopy = new TFunctionSymbol(*this, remapper);
    if (pCopy == nullptr) PoolExhausted();
    return pCopy;
}

// ---------------------------------------------------------------------------
// Levels

void TSymbolTableLevel::clear() {
    for (TEntryMap::value_type& entry : entries) delete entry.second;
    entries.clear();
}

void TSymbolTableLevel::bindOperator(const char* pszName, MUINT32 uiOp) {
    for (TEntryMap::value_type& entry : entries) {
        TFunctionSymbol* pFunction = entry.second->asFunction();
        if (pFunction != nullptr && pFunction->getName() == pszName) pFunction->setOperatorCode(uiOp);
    }
}

TSymbolTableLevel* TSymbolTableLevel::deepCopy(TStructureMap& remapper) const {
    TSymbolTableLevel* pLevel = new TSymbolTableLevel;
    if (pLevel == nullptr) PoolExhausted();
    for (const TEntryMap::value_type& entry : entries) {
        TSymbol* pCopy = entry.second->deepCopy(remapper);
        pLevel->insert(pCopy->getFilingName(), pCopy);
    }
    return pLevel;
}

void TSymbolTableLevel::writeDump(TInfoSink& sink) const {
    for (const TEntryMap::value_type& entry : entries) entry.second->writeDump(sink);
}

// ---------------------------------------------------------------------------
// Table

void TSymbolTable::push() {
    TSymbolTableLevel* pLevel = new TSymbolTableLevel;
    if (pLevel == nullptr) PoolExhausted();
    table.push_back(pLevel);
}

void TSymbolTable::pop() {
    if (table.empty()) return;
    table.back()->clear();
    table.pop_back();
}

bool TSymbolTable::insert(TSymbol* pSymbol) {
    pSymbol->setSymbolId(++lastSymbolId);
    return table.back()->insert(pSymbol->getFilingName(), pSymbol);
}

TSymbol* TSymbolTable::find(const TString& name, MBOOL* pBuiltIn, MBOOL* pSameScope) const {
    if (!GLSL_ASSERT(table.size() != 0)) return nullptr;
    size_t level = table.size();
    TSymbol* pSymbol = nullptr;
    do {
        --level;
        pSymbol = table[level]->find(name);
    } while (pSymbol == nullptr && level > 0);
    if (pBuiltIn != nullptr) *pBuiltIn = level == 0 ? 1 : 0;
    if (pSameScope != nullptr) *pSameScope = level == table.size() - 1 ? 1 : 0;
    return pSymbol;
}

TSymbol* TSymbolTable::findBuiltinSymbol(const TString& name) const {
    if (!GLSL_ASSERT(table.size() != 0)) return nullptr;
    size_t level = table.size() > 1 ? 2 : 1;
    while (level > 0) {
        --level;
        if (TSymbol* pSymbol = table[level]->find(name)) return pSymbol;
    }
    return nullptr;
}

TSymbolTableLevel* TSymbolTable::getGlobalLevel() const {
    if (!GLSL_ASSERT(table.size() >= 3)) return nullptr;
    return table[2];
}

void TSymbolTable::bindOperator(const char* pszName, MUINT32 uiOp) {
    if (!GLSL_ASSERT(table.size() != 0)) return;
    table[0]->bindOperator(pszName, uiOp);
}

void TSymbolTable::copyFrom(const TSymbolTable& source) {
    lastSymbolId = source.lastSymbolId;
    TStructureMap remapper;
    for (const TSymbolTableLevel* pLevel : source.table) table.push_back(pLevel->deepCopy(remapper));
}

void TSymbolTable::writeDump(TInfoSink& sink) const {
    for (size_t level = table.size(); level > 0;) {
        --level;
        sink.debug.writeFormatted("LEVEL %d\n", static_cast<int>(level));
        table[level]->writeDump(sink);
    }
}
