// The ARB program translator: turns the text of an ARB vertex or fragment
// program into GLSL 1.10 source lines plus the tables with which the program
// state binds the compiled program (parameter arrays, samplers, generic
// attributes, literal constants, resource counts).
//
// One translator serves one program text: make it with the factory of its
// target, call Translate once, read the results, delete it. The parsers'
// actions call the operations below; each returns an ArbStatus.
#pragma once

#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>

#include "Common/ICD/ArbTranslator/ArbAtomTable.h"
#include "Common/ICD/ArbTranslator/ArbSymbols.h"

// A PARAM array addressed relatively: its uniform array name and the binding
// name of every element in order.
struct ParamArrayBinding {
    const char* name;
    ArbArray<const char*>* elements;
};

// A texture image unit that the program samples.
struct TextureUnitUse {
    const char* samplerName;
    MINT32 unit;
    ArbTextureTarget target;
};
using ArbTextureUnitMap = ArbOrderedMap<TextureUnitUse>;

// A vertex attribute the GLSL text declares; class 3 is a generic attribute
// bound to location index.
struct AttribBinding {
    const char* name;
    MINT32 attribClass;
    MINT32 index;
};

// A literal constant uniform and its four values.
struct ArbConstant {
    const char* name;
    MFLOAT32 value[4];
};

// An info or auxiliary log: every line appended to one growing text.
struct ArbMessageLog {
    MUINT32 mode;  // bit 4: keep the line in text; bit 2: also print it
    ArbArray<char> text;
};

class ArbTranslator;
// The scanners' fatal conditions end the translation in progress: Translate
// then returns 2. Never returns.
[[noreturn]] void ArbScannerFatal(ArbTranslator* translator, const char* message);

// What the program state sees of a translator.
class IArbTranslator : public MObject {
public:
    virtual ~IArbTranslator();
    virtual bool Init() = 0;
    virtual ArbTranslateResult TranslateStream(FILE* stream) = 0;
    // A length of 0 or less means a NUL-terminated text.
    virtual ArbTranslateResult Translate(const char* text, MINT32 length) = 0;
    virtual const ArbArray<const char*>& GetSourceStrings() const = 0;
    virtual const ArbArray<ParamArrayBinding>& GetParamArrays() const = 0;
    virtual const ArbTextureUnitMap& GetTextureUnits() const = 0;
    virtual const ArbArray<AttribBinding>& GetAttribBindings() const = 0;
    virtual const ArbArray<ArbConstant>& GetConstants() const = 0;
    virtual const ArbResourceCounts& GetResourceCounts() const = 0;
    virtual const char* GetInfoLog() const = 0;
    virtual const char* GetAuxLog() const = 0;
    virtual MINT32 GetInfoLogLength() const = 0;
    virtual MINT32 GetAuxLogLength() const = 0;
    virtual MINT32 GetErrorPosition() const = 0;
    virtual void SetTokenEcho(MINT32 on) = 0;
    virtual bool DumpFinalProgram() = 0;
};

IArbTranslator* CreateArbVertexTranslator(const ArbProgramLimits* limits, const MUINT32* extensionFlags);
IArbTranslator* CreateArbFragmentTranslator(const ArbProgramLimits* limits, const MUINT32* extensionFlags);

class ArbTranslator : public IArbTranslator {
public:
    ArbTranslator(const ArbProgramLimits* limits, const MUINT32* extensionFlags);
    ~ArbTranslator() override;

    // ---- accessors of the program state
    const ArbArray<const char*>& GetSourceStrings() const override { return sourceStrings; }
    const ArbArray<ParamArrayBinding>& GetParamArrays() const override { return paramArrays; }
    const ArbTextureUnitMap& GetTextureUnits() const override { return textureUnits; }
    const ArbArray<AttribBinding>& GetAttribBindings() const override { return attribBindings; }
    const ArbArray<ArbConstant>& GetConstants() const override { return constants; }
    const ArbResourceCounts& GetResourceCounts() const override { return counts; }
    const char* GetInfoLog() const override;
    const char* GetAuxLog() const override;
    MINT32 GetInfoLogLength() const override;
    MINT32 GetAuxLogLength() const override;
    MINT32 GetErrorPosition() const override;
    void SetTokenEcho(MINT32 on) override { tokenEcho = on; }
    bool DumpFinalProgram() override;

    // ---- messages
    void ReportError(const ArbSourceLocation* at, const char* reason, const char* token, const char* format, ...)
        R7V_PRINTF(5, 6);
    void ReportWarning(const ArbSourceLocation* at, const char* reason, const char* token, const char* format, ...)
        R7V_PRINTF(5, 6);
    // Records at as the first error location unless one is recorded.
    void RecordActionError(const ArbSourceLocation* at);

    // One OPTION statement; the language's own options first, then the base.
    virtual ArbStatus HandleOption(ArbSemanticValue* result, const ArbSemanticValue* keyword,
                                   const ArbSemanticValue* name);
    virtual bool IsFragmentProgram() const = 0;
    virtual bool IsVertexProgram() const = 0;
    // The scanner's services to the parser.
    virtual const char* ScannerText() = 0;
    virtual int SkipToSemicolon() = 0;

    // Interns a text for the scanner; reports "atom table" and gives null
    // when the table cannot take it.
    const char* InternIdentifier(const ArbSourceLocation* at, const char* text);
    void ReportAtomTableFull(const ArbSourceLocation* at, const char* text);
    // "__ARB__" + name, each '$' written "__dollar__"; null when the pool is exhausted.
    static const char* MangleName(const char* name, ArbPool* pool);
    // Enters key with a copy of symbol unless present; false when no node could be had.
    bool InsertSymbol(MINT32 key, const ArbSymbol& symbol, ArbSymbol** entry, bool* inserted);

    // ---- statement list and program assembly
    ArbStatus NewStatementList(ArbSemanticValue* result);
    ArbStatus AppendStatement(ArbSemanticValue* result, const ArbSemanticValue* list, const ArbSemanticValue* item);
    ArbStatus AssembleProgram(ArbSemanticValue* result, const ArbSemanticValue* options,
                              const ArbSemanticValue* statementSequence);

    // ---- identifiers, declarations and constants
    ArbStatus EstablishName(ArbSemanticValue* result, const ArbSemanticValue* id);
    ArbStatus LookUpName(ArbSemanticValue* result, const ArbSemanticValue* id);
    ArbStatus DeclareAttrib(ArbSemanticValue* result, const ArbSemanticValue* name, const ArbSemanticValue* binding);
    ArbStatus DeclareParam(ArbSemanticValue* result, const ArbSemanticValue* name, const ArbSemanticValue* binding);
    ArbStatus DeclareParamArray(ArbSemanticValue* result, const ArbSemanticValue* name, MINT32 declaredSize,
                                const ArbSemanticValue* list);
    ArbStatus DeclareTemps(ArbSemanticValue* result, const ArbSemanticValue* list);
    ArbStatus DeclareAddresses(ArbSemanticValue* result, const ArbSemanticValue* list);
    ArbStatus DeclareOutput(ArbSemanticValue* result, const ArbSemanticValue* name, const ArbSemanticValue* binding);
    ArbStatus DeclareAlias(ArbSemanticValue* result, const ArbSemanticValue* name, const ArbSemanticValue* target);
    ArbStatus StartNameList(ArbSemanticValue* result, const ArbSemanticValue* value);
    ArbStatus MakeParamItem(ArbSemanticValue* result, const ArbSemanticValue* value) {
        return StartNameList(result, value);
    }
    ArbStatus AppendName(ArbSemanticValue* result, const ArbSemanticValue* list, const ArbSemanticValue* value);
    ArbStatus StartParamList(ArbSemanticValue* result, const ArbSemanticValue* list);
    ArbStatus AppendParamItem(ArbSemanticValue* result, const ArbSemanticValue* list, const ArbSemanticValue* more);
    ArbStatus ApplySign(ArbSemanticValue* result, const ArbSemanticValue* sign, const ArbSemanticValue* constant);
    ArbStatus MakeConstant(ArbSemanticValue* result, MFLOAT32 x, MFLOAT32 y, MFLOAT32 z, MFLOAT32 w);
    ArbStatus SetNameFormatted(ArbSemanticValue* result, const char* format, ...) R7V_PRINTF(3, 4);
    ArbStatus SetNameFormattedV(ArbSemanticValue* result, const char* format, va_list args);
    ArbStatus SetAttribName(ArbSemanticValue* result, MINT32 attribClass, MINT32 index, const char* format, ...)
        R7V_PRINTF(5, 6);
    ArbStatus SetNameWithIndex(ArbSemanticValue* result, MINT32 index, const char* format, ...) R7V_PRINTF(4, 5);
    ArbStatus SetSamplerName(ArbSemanticValue* result, MINT32 unit, const MINT32* target, const char* format, ...)
        R7V_PRINTF(5, 6);
    ArbStatus CheckArrayIndex(const ArbSemanticValue* at, MINT32 index, MINT32 limit);

    // ---- operands
    ArbStatus UseNameAsSource(ArbSemanticValue* result, const ArbSemanticValue* name);
    ArbStatus UseNameAsDest(ArbSemanticValue* result, const ArbSemanticValue* name);
    ArbStatus UseNameAsAddress(ArbSemanticValue* result, const ArbSemanticValue* name);
    ArbStatus UseArrayElement(ArbSemanticValue* result, const ArbSemanticValue* name, const ArbSemanticValue* index,
                              MINT32 isConstant);
    ArbStatus MakeRelativeIndex(ArbSemanticValue* result, const ArbSemanticValue* address,
                                const ArbSemanticValue* component);
    ArbStatus MakeRelativeIndexOffset(ArbSemanticValue* result, const ArbSemanticValue* address,
                                      const ArbSemanticValue* component, const char* sign,
                                      const ArbSemanticValue* offset);
    ArbStatus MakeScalarSource(ArbSemanticValue* result, const ArbSemanticValue* sign, const ArbSemanticValue* reg,
                               const ArbSemanticValue* suffix);
    ArbStatus MakeSwizzleSource(ArbSemanticValue* result, const ArbSemanticValue* sign, const ArbSemanticValue* reg,
                                const ArbSemanticValue* suffix) {
        return MakeScalarSource(result, sign, reg, suffix);
    }
    ArbStatus MakeMaskedDest(ArbSemanticValue* result, const ArbSemanticValue* reg, const ArbSemanticValue* mask);
    ArbStatus MakeMaskedAddress(ArbSemanticValue* result, const ArbSemanticValue* reg, const ArbSemanticValue* mask);
    ArbStatus CheckAddressComponent(ArbSemanticValue* result, const ArbSemanticValue* token);
    ArbStatus CheckScalarSuffix(ArbSemanticValue* result, const ArbSemanticValue* token);
    ArbStatus CheckSwizzleSuffix(ArbSemanticValue* result, const ArbSemanticValue* token);
    ArbStatus CheckAddressWriteMask(ArbSemanticValue* result, const ArbSemanticValue* token);
    ArbStatus CheckWriteMask(ArbSemanticValue* result, const ArbSemanticValue* token);
    ArbStatus MakeExtSwizzleComponent(ArbSemanticValue* result, const ArbSemanticValue* sign,
                                      const ArbSemanticValue* id, const char* allowed);
    ArbStatus MakeExtSwizzleConstant(ArbSemanticValue* result, const ArbSemanticValue* sign,
                                     const ArbSemanticValue* constant);
    ArbStatus MakeExtendedSwizzle(ArbSemanticValue* result, const ArbSemanticValue* c1, const ArbSemanticValue* c2,
                                  const ArbSemanticValue* c3, const ArbSemanticValue* c4);

    // ---- instructions
    ArbStatus EmitVectorOp(ArbSemanticValue* result, const ArbSemanticValue* op, const ArbSemanticValue* dest,
                           const ArbSemanticValue* a);
    ArbStatus EmitScalarOp(ArbSemanticValue* result, const ArbSemanticValue* op, const ArbSemanticValue* dest,
                           const ArbSemanticValue* a);
    ArbStatus EmitBinScalarOp(ArbSemanticValue* result, const ArbSemanticValue* op, const ArbSemanticValue* dest,
                              const ArbSemanticValue* a, const ArbSemanticValue* b);
    ArbStatus EmitBinOp(ArbSemanticValue* result, const ArbSemanticValue* op, const ArbSemanticValue* dest,
                        const ArbSemanticValue* a, const ArbSemanticValue* b);
    ArbStatus EmitTriOp(ArbSemanticValue* result, const ArbSemanticValue* op, const ArbSemanticValue* dest,
                        const ArbSemanticValue* a, const ArbSemanticValue* b, const ArbSemanticValue* c);
    ArbStatus EmitSwizzle(ArbSemanticValue* result, const ArbSemanticValue* op, const ArbSemanticValue* dest,
                          const ArbSemanticValue* source, const ArbSemanticValue* swizzle);
    ArbStatus EmitArl(ArbSemanticValue* result, const ArbSemanticValue* op, const ArbSemanticValue* dest,
                      const ArbSemanticValue* a);
    ArbStatus EmitKill(ArbSemanticValue* result, const ArbSemanticValue* op, const ArbSemanticValue* a);
    ArbStatus EmitSample(ArbSemanticValue* result, const ArbSemanticValue* op, const ArbSemanticValue* dest,
                         const ArbSemanticValue* a, const ArbSemanticValue* texture);

    // ---- bindings
    ArbStatus DeclareEnvRange(ArbSemanticValue* result, const ArbSemanticValue* first, const ArbSemanticValue* last,
                              MINT32 limit, const char* format, ...) R7V_PRINTF(6, 7);
    ArbStatus DeclareLocalRange(ArbSemanticValue* result, const ArbSemanticValue* first, const ArbSemanticValue* last,
                                MINT32 limit, const char* format, ...) R7V_PRINTF(6, 7);
    ArbStatus DeclareMatrixRows(ArbSemanticValue* result, const ArbSemanticValue* first, const ArbSemanticValue* last,
                                MINT32 limit, const char* format, ...) R7V_PRINTF(6, 7);
    ArbStatus DeclareResultBinding(const ArbSemanticValue* value, MINT32 builtIn);
    ArbStatus DeclareSampler(const ArbSemanticValue* value, MINT32 builtIn);
    ArbStatus DeclareFragmentAttrib(const ArbSemanticValue* value, MINT32 builtIn);
    ArbStatus DeclareVertexAttrib(const ArbSemanticValue* value, MINT32 builtIn);
    // Enters a state binding name as a uniform to declare; once per name.
    ArbStatus RegisterStateBinding(const ArbSemanticValue* value);
    // Enters a program.env or program.local name as a uniform; once per name.
    ArbStatus RegisterUniform(const ArbSemanticValue* value, ArbSymbolKind kind);

    // ---- fields the parser actions read and write
    MINT32 line = 1;
    MINT32 column = 0;
    MINT32 characterNumber = 0;
    MINT32 tokenEcho = 0;
    bool positionInvariant = false;
    bool fogExp = false;
    bool fogExp2 = false;
    bool fogLinear = false;
    bool precisionHintFastest = false;
    bool precisionHintNicest = false;
    bool fragmentProgramShadow = false;
    ArbProgramLimits limits;
    MUINT32 extensionFlags;
    ArbResourceCounts counts{};

protected:
    ArbTranslateResult RunTranslation(int parseResult);
    void ResetForTranslation();
    // Where a scanner's fatal condition unwinds to during a translation.
    friend void ArbScannerFatal(ArbTranslator* translator, const char* message);
    jmp_buf* fatalJump = nullptr;

public:
    ArbPool pool;
    ArbAtomTable atoms;
    ArbSymbolTable symbols;
    ArbSourceLocation programLocation{};
    ArbStatementList* statements = nullptr;

    // The blocks the scanner holds (freed with the translator).
    void* scannerBlocks = nullptr;
    // An allocation of the process allocator failed during the translation.
    bool allocationFailed = false;
    MINT32 errorCount = 0;
    MINT32 warningCount = 0;
    bool firstErrorRecorded = false;
    ArbSourceLocation firstErrorLocation{0, 0, -1, 0, 0, -1};

private:
    ArbStatus NameAtom(ArbSemanticValue* result, const ArbSemanticValue* id, MINT32* atom);
    ArbStatus ResolveName(const ArbSemanticValue* name, ArbSymbol** symbol);
    ArbStatus ResolveAlias(const ArbSemanticValue* at, const char* quoted, ArbSymbol** symbol);
    ArbStatus InternText(const ArbSourceLocation* at, const char* text, MINT32* atom);
    ArbStatus CopyValueList(ArbValueList* into, const ArbValueList* from, int words);
    ArbValueList* NewValueList();
    ArbStatus DeclareNamed(ArbSemanticValue* result, const ArbSemanticValue* name, ArbSymbolKind kind, MINT32 binding);
    ArbStatus DeclareList(ArbSemanticValue* result, const ArbSemanticValue* list, ArbSymbolKind kind);
    ArbStatus DeclareRange(ArbSemanticValue* result, const ArbSemanticValue* first, const ArbSemanticValue* last,
                           MINT32 limit, ArbSymbolKind kind, const char* format, va_list args);
    ArbStatus DeclareBinding(const ArbSemanticValue* value, ArbSymbolKind kind, MINT32 builtIn, MINT32 extraA,
                             MINT32 extraB);
    ArbStatus EnterSymbol(MINT32 atom, ArbSymbolKind kind, bool needsDeclaration, MINT32 extraA, MINT32 extraB);
    ArbStatus AppendValue(ArbValueList* into, const ArbSemanticValue& value, int words);
    ArbStatus CheckSuffix(ArbSemanticValue* result, const ArbSemanticValue* token, int rule);
    ArbStatus EmitStatement(ArbSemanticValue* result, const ArbSemanticValue* op, const ArbSemanticValue* dest,
                            const ArbSemanticValue* const* sources, int sourceCount, const char* const* swizzle);
    ArbStatus DeclareSymbol(ArbStatementList* list, const ArbSymbol& symbol);
    bool Front(ArbStatementList* list, const char* text);
    bool Back(ArbStatementList* list, const char* text);
    void AppendLog(ArbMessageLog* log, const char* kind, const ArbSourceLocation* at, const char* reason,
                   const char* token, const char* format, va_list args);

    ArbArray<const char*> sourceStrings;
    ArbArray<ParamArrayBinding> paramArrays;
    ArbTextureUnitMap textureUnits;
    ArbArray<AttribBinding> attribBindings;
    ArbArray<ArbConstant> constants;
    ArbMessageLog infoLog{4, {}};
    ArbMessageLog auxLog{4, {}};
};

// The GLSL sampler type of a texture target, null for none.
const char* ArbSamplerType(ArbTextureTarget target);
