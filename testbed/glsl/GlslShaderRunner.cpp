#include "testbed/glsl/GlslShaderRunner.h"

#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrSimulator.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"

namespace tb {

class GlslShaderRunner::Compiler : public BackEndCompiler {
public:
    Compiler(EShLanguage language, MUINT32 uiOptions) : BackEndCompiler(language, uiOptions) {}

    std::map<std::string, std::vector<GlslQuad>> seeds;
    std::vector<std::string> watched;
    bool execute = true;
    GlslRun* run = nullptr;

protected:
    bool inspectProgram(TreeToIrTranslator& program) override;

private:
    // The register id of a variable, or 0.
    static MUINT32 RegisterOf(TreeToIrTranslator& program, const std::string& name);
};

MUINT32 GlslShaderRunner::Compiler::RegisterOf(TreeToIrTranslator& program, const std::string& name) {
    if (name == kGlslRawFragCoord || name == kGlslRawFace) {
        const MUINT32 uiIndex = name == kGlslRawFace ? 1 : 0;
        for (const auto& e : program.inputMap) {
            if (e.value.usage == 31 && e.value.usageIndex == uiIndex) return e.key;
        }
        return 0;
    }
    TSymbolTable* pTable = TreeToIrTranslator::symbolTable();
    if (pTable == nullptr) return 0;
    TSymbol* pSymbol = pTable->find(TString(name.c_str()));
    return pSymbol != nullptr && pSymbol->asVariable() != nullptr ? pSymbol->getSymbolId() : 0;
}

bool GlslShaderRunner::Compiler::inspectProgram(TreeToIrTranslator& program) {
    if (!execute || run == nullptr) return true;
    IrGroup** ppRoot = program.blockMap.find(1);
    if (ppRoot == nullptr) return false;
    IrWalkContext ctx(&getInfoSink());
    prepareWalk(ctx, IrWalkExecute);
    for (const auto& seed : seeds) {
        const MUINT32 uiId = RegisterOf(program, seed.first);
        if (uiId == 0) continue;  // a variable the shader does not use
        IrOperand shape;
        shape.registerCount = static_cast<MUINT32>(seed.second.size());
        IrSimValue* pValue = nullptr;
        if (IrSimulator::newExecutorValue(pValue, shape) == nullptr) return false;
        for (MUINT32 r = 0; r < shape.registerCount; ++r) {
            for (MUINT32 c = 0; c < 4; ++c) pValue->element(r)->c[c] = IrWordOf(seed.second[r][c]);
        }
        pValue->undefined = 0;
        IrSimStoreResult stored;
        const bool bStored = IrSimulator::storeValue(ctx.executionValues, uiId, pValue, &stored);
        IrSimValueRef::release(pValue);
        if (!bStored) return false;
    }
    run->executed = (*ppRoot)->visit(ctx);
    run->simulable = !ctx.notSimulable;
    run->killed = ctx.killed;
    if (!run->executed) run->runMessage = getInfoSink().debug.getText();
    for (const std::string& name : watched) {
        const MUINT32 uiId = RegisterOf(program, name);
        IrSimValue** ppValue = uiId != 0 ? ctx.executionValues.find(uiId) : nullptr;
        if (ppValue == nullptr) continue;
        std::vector<GlslQuad>& quads = run->values[name];
        for (MUINT32 r = 0; r < (*ppValue)->count(); ++r) {
            GlslQuad q;
            for (MUINT32 c = 0; c < 4; ++c) q[c] = IrFloatOf((*ppValue)->element(r)->c[c]);
            quads.push_back(q);
        }
    }
    return true;
}

GlslShaderRunner::GlslShaderRunner(EShLanguage language, MUINT32 uiOptions)
    : compiler(MNew<Compiler>(language, uiOptions)) {}

GlslShaderRunner::~GlslShaderRunner() { ShDeleteHandle(compiler); }

ShHandle GlslShaderRunner::handle() const { return static_cast<CompilerHandleBase*>(compiler); }

void GlslShaderRunner::seed(const std::string& name, std::vector<GlslQuad> quads) {
    compiler->seeds[name] = std::move(quads);
}
void GlslShaderRunner::clearSeeds() { compiler->seeds.clear(); }
void GlslShaderRunner::watch(const std::string& name) { compiler->watched.push_back(name); }
void GlslShaderRunner::setExecute(bool bExecute) { compiler->execute = bExecute; }

GlslRun GlslShaderRunner::compile(const std::string& text) { return compile(std::vector<const char*>{text.c_str()}); }

GlslRun GlslShaderRunner::compile(const std::vector<const char*>& strings) {
    GlslRun out;
    if (compiler == nullptr) return out;
    compiler->run = &out;
    out.answer = ShCompileShader(handle(), strings.data(), static_cast<MINT32>(strings.size()), 1,
                                 &kDefaultBuiltInResource, 0);
    compiler->run = nullptr;
    const char* pszInfo = ShGetInfoLogText(handle());
    const char* pszDebug = ShGetDebugLogText(handle());
    out.info = pszInfo != nullptr ? pszInfo : "";
    out.debug = pszDebug != nullptr ? pszDebug : "";
    MUINT32 uiBytes = 0;
    const MUINT32* puiCode = ShGetObjectCodeEntry(handle(), &uiBytes);
    if (puiCode != nullptr) out.code.assign(puiCode, puiCode + uiBytes / 4);
    const MUINT32* puiFlags = static_cast<const MUINT32*>(ShGetOutputFlags(handle()));
    for (int i = 0; i < 4 && puiFlags != nullptr; ++i) out.outputFlags[i] = puiFlags[i];
    if (const void* pv = ShGetResourceCounts(handle())) out.counts = *static_cast<const TResourceCounts*>(pv);
    return out;
}

}  // namespace tb
