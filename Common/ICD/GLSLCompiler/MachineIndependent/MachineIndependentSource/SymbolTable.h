// The symbol table of the GLSL front end: a stack of scopes that maps names to
// the variables and functions declared by the shader and the built-ins.
//
// Level 0 of a compilation's table is the language's shared built-in scope,
// level 1 the built-ins made from the resource record, level 2 the shader's
// global scope and 3 and up its nested scopes. Lookups walk from the innermost
// scope outwards. Functions are filed under their filing name ("name(" plus
// the mangled text of each parameter type and ";"), so overloads and a
// variable of the same plain name never collide.
#pragma once

#include <vector>
#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/Common.h"
#include "Common/ICD/GLSLCompiler/Include/InfoSink.h"
#include "Common/ICD/GLSLCompiler/Include/Types.h"
#include "Common/ICD/GLSLCompiler/Include/intermediate.h"

class TVariable;
class TFunctionSymbol;

class TSymbol {
public:
    GLSL_POOL_OBJECT

    // The name string is kept, not copied.
    explicit TSymbol(const TString* pName) : name(pName), symbolId(0) {}
    virtual ~TSymbol() {}

    virtual const TString& getFilingName() const { return *name; }
    virtual bool isFunctionSymbol() const { return false; }
    virtual bool isVariableSymbol() const { return false; }
    virtual TVariable* asVariable() { return nullptr; }
    virtual TFunctionSymbol* asFunction() { return nullptr; }
    // One line into the sink's debug stream.
    virtual void writeDump(TInfoSink& sink) const = 0;
    // A new pooled symbol of the same class with all names, types and lists
    // copied into the calling thread's current pool.
    virtual TSymbol* deepCopy(TStructureMap& remapper) const = 0;

    const TString& getName() const { return *name; }
    MUINT32 getSymbolId() const { return symbolId; }
    void setSymbolId(MUINT32 uiId) { symbolId = uiId; }

protected:
    // Copy into the current pool: the name's text is copied, the id kept.
    TSymbol(const TSymbol& copyOf);
    TSymbol& operator=(const TSymbol&) = delete;

    const TString* name;
    MUINT32 symbolId;
};

class TVariable : public TSymbol {
public:
    TVariable(const TString* pName, const TType& t, MBOOL bNamesType = 0)
        : TSymbol(pName), type(t), namesType(bNamesType), constantValues(nullptr), arrayInformationType(nullptr) {}
    TVariable(const TVariable& copyOf, TStructureMap& remapper);
    ~TVariable() override {}

    bool isVariableSymbol() const override { return true; }
    TVariable* asVariable() override { return this; }
    void writeDump(TInfoSink& sink) const override;
    TSymbol* deepCopy(TStructureMap& remapper) const override;

    TType& getType() { return type; }
    const TType& getType() const { return type; }
    MBOOL isUserType() const { return namesType; }

    // The constant values, allocated (uncleared) from the calling thread's
    // pool on first use: one cell per component of one instance.
    TConstantCell* getConstantValues();
    TConstantCell* peekConstantValues() const { return constantValues; }
    void shareConstantValues(TConstantCell* pValues) { constantValues = pValues; }

    TType* getArrayInformationType() const { return arrayInformationType; }
    void setArrayInformationType(TType* pType) { arrayInformationType = pType; }

private:
    TType type;
    MBOOL namesType;
    TConstantCell* constantValues;
    TType* arrayInformationType;
};

// One parameter of a function: name (null when unnamed), type, and the unique
// id of its variable once a definition gave it one.
struct TFunctionParam {
    const TString* name;
    TType* type;
    MUINT32 symbolId;
};
typedef TVector<TFunctionParam> TFunctionParamList;

class TFunctionSymbol : public TSymbol {
public:
    // The name string is kept; the filing name starts as the name and "(".
    TFunctionSymbol(const TString* pName, const TType& retType, MUINT32 uiOp = EOpNull)
        : TSymbol(pName), returnType(retType), filingName(*pName + '('), operatorCode(uiOp), isDefined(0) {}
    TFunctionSymbol(const TFunctionSymbol& copyOf, TStructureMap& remapper);
    ~TFunctionSymbol() override {}

    const TString& getFilingName() const override { return filingName; }
    bool isFunctionSymbol() const override { return true; }
    TFunctionSymbol* asFunction() override { return this; }
    void writeDump(TInfoSink& sink) const override;
    TSymbol* deepCopy(TStructureMap& remapper) const override;

    // Appends the parameter and its type's mangled text plus ";" to the filing name.
    void addParameter(const TFunctionParam& param);

    size_t getParamCount() const { return params.size(); }
    const TFunctionParam& getParam(size_t i) const { return params[i]; }
    TFunctionParam& getParam(size_t i) { return params[i]; }
    const TType& getReturnType() const { return returnType; }
    MUINT32 getOperatorCode() const { return operatorCode; }
    void setOperatorCode(MUINT32 uiOp) { operatorCode = uiOp; }
    MBOOL getDefined() const { return isDefined; }
    void setDefined() { isDefined = 1; }

private:
    TFunctionParamList params;
    TType returnType;
    TString filingName;
    MUINT32 operatorCode;
    MBOOL isDefined;
};

class TSymbolTableLevel {
public:
    GLSL_POOL_OBJECT

    typedef TMap<TString, TSymbol*> TEntryMap;

    TSymbolTableLevel() {}
    ~TSymbolTableLevel() {}

    // Files the symbol under a copy of the key; false when the key is taken.
    bool insert(const TString& key, TSymbol* pSymbol) {
        return entries.insert(TEntryMap::value_type(key, pSymbol)).second;
    }
    TSymbol* find(const TString& key) const {
        TEntryMap::const_iterator it = entries.find(key);
        return it == entries.end() ? nullptr : it->second;
    }
    size_t size() const { return entries.size(); }
    const TEntryMap& getEntries() const { return entries; }

    // Runs every symbol's destructor (in key order) and drops every entry.
    void clear();
    // Gives every function whose plain name is exactly pszName the operator code.
    void bindOperator(const char* pszName, MUINT32 uiOp);
    TSymbolTableLevel* deepCopy(TStructureMap& remapper) const;
    void writeDump(TInfoSink& sink) const;

private:
    TSymbolTableLevel(const TSymbolTableLevel&) = delete;
    TSymbolTableLevel& operator=(const TSymbolTableLevel&) = delete;

    TEntryMap entries;
};

class TSymbolTable {
public:
    TSymbolTable() : lastSymbolId(0) {}
    ~TSymbolTable() {}

    TSymbolTable(const TSymbolTable&) = delete;
    TSymbolTable& operator=(const TSymbolTable&) = delete;

    bool isEmpty() const { return table.empty(); }
    bool atSharedBuiltInLevel() const { return table.size() == 1; }
    size_t getLevelCount() const { return table.size(); }
    TSymbolTableLevel* getLevel(size_t i) const { return table[i]; }

    // A new empty innermost level from the current pool.
    void push();
    // Puts an existing level (a shared built-in scope) on top without copying it.
    void pushLevel(TSymbolTableLevel* pLevel) { table.push_back(pLevel); }
    // Clears the innermost level and removes it.
    void pop();

    // Gives the symbol the next id (also when the insertion then fails) and
    // files it in the innermost level; false when the key is taken there.
    bool insert(TSymbol* pSymbol);

    // Innermost level first. builtIn: the search ended in level 0 (also when
    // nothing was found); sameScope: it ended in the innermost level.
    TSymbol* find(const TString& name, MBOOL* pBuiltIn = nullptr, MBOOL* pSameScope = nullptr) const;
    // Level 1 (when there is one), then level 0.
    TSymbol* findBuiltinSymbol(const TString& name) const;
    TSymbolTableLevel* getGlobalLevel() const;

    void bindOperator(const char* pszName, MUINT32 uiOp);
    // Appends deep copies of all the source's levels and takes its last id.
    void copyFrom(const TSymbolTable& source);
    void writeDump(TInfoSink& sink) const;

    MUINT32 getLastSymbolId() const { return lastSymbolId; }
    // The next insertion takes id + 1: a compilation's table continues after
    // the ids of the shared built-in tables.
    void setLastSymbolId(MUINT32 id) { lastSymbolId = id; }

private:
    std::vector<TSymbolTableLevel*> table;  // outermost first; global heap
    MUINT32 lastSymbolId;
};
