// The development dumps of a compile (global symbols, the functions' side
// effects, the values a run left in the program's variables) and the
// comparison of a program's outputs before and after optimisation. All go to
// the debug part of the compiler's sink; none changes the compile.
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.h"
#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "Common/ICD/GLSLCompiler/Tolvan/FinalCodePrinter.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrWalkContext.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"

namespace {

// The basic code itself is the index, so the order of kWords must follow the order of the codes:
// code 0 prints "void" and code 14, BasicStruct, prints "structure".
const char* ParameterWord(MUINT32 uiBasic) {
    static constexpr const char* kWords[] = {
        "void",
        "float",
        "int",
        "bool",
        "unknown type",
        "sampler1D",
        "sampler2D",
        "sampler3D",
        "samplerCube",
        "sampler1DShadow",
        "sampler2DShadow",
        "sampler2DRect",
        "sampler2DRectShadow",
        "unknown type",
        "structure",
    };
    // This checks the length alone. A code added before BasicStruct breaks the build until kWords
    // gets a word for it, but two swapped words would pass.
    static_assert(sizeof(kWords) / sizeof(kWords[0]) == BasicStruct + 1);
    return uiBasic <= BasicStruct ? kWords[uiBasic] : "unknown type";
}

// Storage codes are folded into five words. Built-ins count by direction: QualFragCoord and
// QualFace print as input, QualPosition and QualFragDepth as output. A code without a case here
// prints as "variable".
const char* QualifierWord(MUINT32 uiQualifier) {
    switch (uiQualifier) {
    case QualConst: return "constant";
    case QualAttribute:
    case QualVaryingIn:
    case QualFace:
    case QualFragCoord: return "input";
    case QualVaryingOut:
    case QualPosition:
    case QualPointSize:
    case QualClipVertex:
    case QualFragColor:
    case QualFragDepth: return "output";
    case QualUniform: return "uniform";
    default: return "variable";
    }
}

// A missing key becomes an empty text, because callers pass the result straight to %s or to write.
// The pointer refers into the key string, so it must be used while that string is alive.
const char* TypeKeyText(const TType& type) {
    const TString* pKey = type.makeTypeKey();
    return pKey != nullptr ? pKey->c_str() : "";
}

// The built-in variables a run may leave values in, after the globals.
constexpr const char* kBuiltinVariableNames[] = {
    "gl_Position",
    "gl_PointSize",
    "gl_ClipVertex",
    "gl_FrontFacing",
    "gl_FragCoord",
    "gl_FragColor",
    "gl_FragData",
    "gl_FragDepth",
    "gl_Color",
    "gl_SecondaryColor",
    "gl_FrontColor",
    "gl_BackColor",
    "gl_FrontSecondaryColor",
    "gl_BackSecondaryColor",
    "gl_FogFragCoord",
    "gl_Normal",
    "gl_Vertex",
    "gl_MultiTexCoord0",
    "gl_MultiTexCoord1",
    "gl_MultiTexCoord2",
    "gl_MultiTexCoord3",
    "gl_MultiTexCoord4",
    "gl_MultiTexCoord5",
    "gl_MultiTexCoord6",
    "gl_MultiTexCoord7",
    "gl_FogCoord",
};
static_assert(sizeof(kBuiltinVariableNames) / sizeof(kBuiltinVariableNames[0]) == 26);

// Gives null when there is no symbol table or it has fewer than three levels, so callers test this
// one pointer before touching the table.
TSymbolTableLevel* GlobalLevel() {
    TSymbolTable* pTable = TreeToIrTranslator::symbolTable();
    return pTable != nullptr && pTable->getLevelCount() >= 3 ? pTable->getGlobalLevel() : nullptr;
}

// Calls visit(variable) for every watched variable in order; false on a
// broken symbol table.
template <class Visit>
bool ForEachWatchedVariable(Visit visit) {
    // A non-null level also proves that the symbol table exists, which is why pTable is used below
    // without a test.
    TSymbolTableLevel* pGlobals = GlobalLevel();
    if (pGlobals == nullptr) return false;
    for (const auto& e : pGlobals->getEntries()) {
        // visit may already have run for earlier entries when a null entry stops the walk, so a
        // false result can follow partial output.
        if (e.second == nullptr) return false;
        if (TVariable* pVariable = e.second->asVariable()) visit(*pVariable);
    }
    TSymbolTable* pTable = TreeToIrTranslator::symbolTable();
    for (const char* pszName : kBuiltinVariableNames) {
        TSymbol* pSymbol = pTable->find(TString(pszName));
        // A name the table lacks, or one that is not a variable, is skipped without failing, so
        // one list can serve both shader languages.
        TVariable* pVariable = pSymbol != nullptr ? pSymbol->asVariable() : nullptr;
        if (pVariable != nullptr) visit(*pVariable);
    }
    return true;
}

// Writes the common start of a line and leaves it open. pszAfterType supplies either the separator
// before a value or the whole rest of the line.
void WriteVariableStart(TInfoSink& sink, const TVariable& variable, const char* pszAfterType) {
    sink.debug.writeFormatted("variable: %s, id: %u, type: %s%s", variable.getName().c_str(), variable.getSymbolId(),
                              TypeKeyText(variable.getType()), pszAfterType);
}

}  // namespace

// Writes one line for each entry of the global level. The heading goes out before the checks, so a
// return of 0 can leave a heading and some lines in the sink.
MBOOL BackEndCompiler::dumpGlobalSymbols() {
    TInfoSink& sink = ownInfoSink;
    sink.debug.write("GLOBAL SYMBOLS\n\n");
    TSymbolTableLevel* pGlobals = GlobalLevel();
    if (pGlobals == nullptr) return 0;
    for (const auto& e : pGlobals->getEntries()) {
        if (e.second == nullptr) return 0;
        if (TFunctionSymbol* pFunction = e.second->asFunction()) {
            const TType& result = pFunction->getReturnType();
            sink.debug.writeFormatted("function: %s, id: %u, type: %s, %sparameters: ", pFunction->getName().c_str(),
                                      pFunction->getSymbolId(),
                                      result.getBasic() == BasicVoid ? "void" : TypeKeyText(result),
                                      pFunction->getDefined() ? "" : "extern, ");
            // Parameters are listed twice: first as a plain type word with the symbol id, then as
            // type keys run together to form the signature.
            for (size_t i = 0; i < pFunction->getParamCount(); ++i) {
                const TFunctionParam& param = pFunction->getParam(i);
                sink.debug.writeFormatted("%s id: %u, ", ParameterWord(param.type->getBasic()), param.symbolId);
            }
            sink.debug.write("signature: ");
            for (size_t i = 0; i < pFunction->getParamCount(); ++i) {
                sink.debug.write(TypeKeyText(*pFunction->getParam(i).type));
            }
            sink.debug.write("\n");
        } else if (TVariable* pVariable = e.second->asVariable()) {
            sink.debug.writeFormatted("%s: %s, id: %u, type: %s\n", QualifierWord(pVariable->getType().getStorage()),
                                      pVariable->getName().c_str(), pVariable->getSymbolId(),
                                      TypeKeyText(pVariable->getType()));
        } else {
            return 0;
        }
    }
    return 1;
}

MBOOL BackEndCompiler::dumpSideEffects() {
    if (program == nullptr) return 0;
    // With no functions the dump succeeds and writes nothing, not even the heading.
    if (program->functionMap.empty()) return 1;
    TInfoSink& sink = ownInfoSink;
    sink.debug.write("\nSIDE-EFFECTS\n\n");
    for (const auto& f : program->functionMap) {
        IrFunctionGroup* pFunction = f.value;
        const IrOperandTable& effects = pFunction->getSideEffects();
        // The presence of key 0 in the table is what makes this line say "finalized".
        sink.debug.writeFormatted("FUNC_%u %s", pFunction->groupId, effects.contains(0) ? "finalized\n" : "\n");
        const char* pszSeparator = "";
        for (const auto& e : effects) {
            sink.debug.write(pszSeparator);
            pszSeparator = ", ";
            FinalCodePrinter::formatOperand(e.value.operand, sink, IrModNone, IrPrintListing);
            const bool bWritten = (e.value.flags & IrSideEffectWritten) != 0;
            const bool bExpand = (e.value.flags & IrSideEffectExpand) != 0;
            const bool bInterface = e.value.operand.parameterFlag != 0;
            // An operand without a mark gets no braces. One that is written and has its
            // parameterFlag set prints as "{ WIOR }", since the marks follow each other without
            // separators.
            if (bWritten || bExpand || bInterface) {
                sink.debug.writeFormatted(" { %s%s%s }", bWritten ? "W" : "", bExpand ? "E" : "",
                                          bInterface ? "IOR" : "");
            }
        }
        sink.debug.write("\n\n");
    }
    return 1;
}

// Looks up each watched variable by symbol id among the values the run left behind. A variable
// without an entry is listed as undefined rather than left out; 0 comes back for a broken symbol
// table.
MBOOL BackEndCompiler::dumpGlobalOutputs(IrWalkContext& run) {
    TInfoSink& sink = ownInfoSink;
    sink.debug.write("\nGLOBAL OUTPUTS\n\n");
    return ForEachWatchedVariable([&](const TVariable& variable) {
        IrSimValue* const* ppValue = run.executionValues.find(variable.getSymbolId());
        if (ppValue == nullptr) {
            WriteVariableStart(sink, variable, ",    undefined\n");
            return;
        }
        WriteVariableStart(sink, variable, ",    ");
        (*ppValue)->dump(sink, true);
        sink.debug.write("\n");
    })
               ? 1
               : 0;
}

// Reports differences as text and does not fail on them: a mismatch still returns 1, and 0 means
// the symbol table was broken. Values are paired by symbol id, so both runs must use the same ids.
MBOOL BackEndCompiler::compareGlobalOutputs(IrWalkContext& before, IrWalkContext& after) {
    TInfoSink& sink = ownInfoSink;
    sink.debug.write("\nCOMPARING GLOBAL OUTPUTS\n\n");
    if (before.notSimulable || after.notSimulable) {
        // A run that could not be finished proves nothing either way.
        sink.debug.write("NOT SIMULABLE: nothing compared\n\n");
        return 1;
    }
    const bool bSound = ForEachWatchedVariable([&](const TVariable& variable) {
        IrSimValue* const* ppBefore = before.executionValues.find(variable.getSymbolId());
        IrSimValue* const* ppAfter = after.executionValues.find(variable.getSymbolId());
        if (ppBefore != nullptr && ppAfter != nullptr) {
            WriteVariableStart(sink, variable, "    ");
            sink.debug.write(IrSimValue::equals(*ppBefore, *ppAfter) ? ">> ok\n" : ">> ### MISMATCH ###\n");
        } else if (ppBefore != nullptr || ppAfter != nullptr) {
            // Written in one run only.
            const IrSimValue* pOnly = ppBefore != nullptr ? *ppBefore : *ppAfter;
            // A lone value counts as a mismatch unless it is flagged undefined; then nothing is
            // printed. A variable missing from both runs is passed over in silence too.
            if (!pOnly->undefined) {
                WriteVariableStart(sink, variable, "    ");
                sink.debug.write(">> ### MISMATCH ###\n");
            }
        }
    });
    if (!bSound) return 0;
    sink.debug.write("\n");
    return 1;
}
