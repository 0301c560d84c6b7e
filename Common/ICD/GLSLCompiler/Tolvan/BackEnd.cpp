#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrGroupNode.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrPasses.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrSimulator.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrWalkContext.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"

// ---- the compiler object

BackEndCompiler::BackEndCompiler(EShLanguage eLanguage, MUINT32 uiOptions)
    : CompilerHandle(&ownInfoSink, eLanguage),
      options(uiOptions),
      state(eLanguage == LanguageVertex ? CompilerStateVertexShader : 0u) {}

BackEndCompiler::~BackEndCompiler() {
    releaseAttributes();
    releaseVaryings();
    releaseUniforms();
    objectCode.release();
}

const MUINT32* BackEndCompiler::getObjectCode(MUINT32* pSizeBytes) const {
    if (pSizeBytes != nullptr) *pSizeBytes = objectCode.size() * 4;
    return objectCode.size() != 0 ? objectCode.data() : nullptr;
}

void BackEndCompiler::releaseAttributes() {
    if (attributes != nullptr && g_poAllocator != nullptr) {
        for (MUINT32 i = 0; i < attributeList.count; ++i) g_poAllocator->Free(attributes[i].name);
        g_poAllocator->Free(attributes);
    }
    attributes = nullptr;
    attributeList = {0, nullptr};
}

// ---- pragmas and function selection

namespace {

TParseHelper* ParseContext() {
    TParseContextSlot* pSlot = GetThreadParseContext();
    return pSlot != nullptr ? pSlot->context : nullptr;
}

// -1 without the pragma, else whether its value is exactly "true".
int PragmaSwitch(const char* pszName) {
    TParseHelper* pContext = ParseContext();
    if (pContext == nullptr) return -1;
    const auto it = pContext->pragmas.find(TString(pszName));
    if (it == pContext->pragmas.end()) return -1;
    return it->second == "true" ? 1 : 0;
}

}  // namespace

MBOOL BackEndCompiler::readExportPragma() {
    const int iSwitch = PragmaSwitch("tolvan_compile_do_not_export_functions");
    if (iSwitch == 1) state |= CompilerStateDoNotExportFunctions;
    if (iSwitch == 0) state &= ~CompilerStateDoNotExportFunctions;
    return 1;
}

MBOOL BackEndCompiler::readInlinePragma() {
    if (program == nullptr) return 0;
    TParseHelper* pContext = ParseContext();
    program->readInlinePragma(pContext != nullptr ? &pContext->pragmas : nullptr);
    return 1;
}

MBOOL BackEndCompiler::isReachableFromMain(IrFunctionGroup* pCandidate, MUINT32* puiAnswer) {
    TSymbolTable* pTable = TreeToIrTranslator::symbolTable();
    if (pTable == nullptr || pTable->getLevelCount() < 3 || pTable->getGlobalLevel() == nullptr) return 0;
    TSymbol* pSymbol = pTable->find(TString("main("));
    if (pSymbol == nullptr || pSymbol->asFunction() == nullptr) return 0;
    IrFunctionGroup** ppMain = program->functionMap.find(pSymbol->getSymbolId());
    if (ppMain == nullptr) return 0;
    *puiAnswer = (*ppMain)->getSideEffects().contains(pCandidate->groupId) ? 1 : 0;
    return 1;
}

// ---- the compile

void BackEndCompiler::prepareWalk(IrWalkContext& ctx, MUINT32 uiMode) const {
    ctx.mode = uiMode;
    ctx.program = program;
    ctx.groupPredicateNumber = groupPredicateNumber;
    ctx.valueMode = valueMode;
}

bool BackEndCompiler::printProgram(const char* pszTitle, IrFunctionGroup* pFunction) {
    IrWalkContext ctx(&ownInfoSink);
    prepareWalk(ctx, IrWalkPrint);
    ownInfoSink.debug.write(pszTitle);
    IrStatement* pStatement = pFunction;
    if (pStatement == nullptr) {
        IrGroup** ppRoot = program->blockMap.find(1);
        if (ppRoot == nullptr) return false;
        pStatement = *ppRoot;
    }
    if (!pStatement->visit(ctx)) return false;
    ownInfoSink.debug.write("\n");
    return true;
}

MBOOL BackEndCompiler::compile(TTreeNode* pRoot) {
    if (pRoot == nullptr) {
        validObjectCode = 0;
        return 0;
    }
    // The target holds for this compile's dumps only; the front end's own
    // debug text of the next compile goes where it went before.
    const MUINT32 uiSavedTarget = ownInfoSink.debug.outputFlags;
    ownInfoSink.debug.outputFlags = (options & BackEndDebugToStdout)     ? InfoOutputStdout
                                    : (options & BackEndDebugToDebugger) ? InfoOutputText
                                                                         : 0u;
    ownInfoSink.debug.write("\nTOLVAN GRAPHICS INC. GLSL COMPILER\n\n");
    // The declarations go before the code once every unit is written; the
    // code of a long program keeps room for them in front (64 KiB: a
    // thousand and more registers and constants) instead of moving up.
    IrWordVector code;
    code.keepFrontRoom(16384);
    const bool bOk = readExportPragma() && compileProgram(pRoot, code);
    if (program != nullptr) {
        program->~TreeToIrTranslator();  // pool memory: nothing is freed
        program = nullptr;
    }
    releasePassState();
    validObjectCode = bOk ? 1u : 0u;
    ownInfoSink.debug.outputFlags = uiSavedTarget;
    fflush(stdout);
    fflush(stderr);
    return validObjectCode;
}

bool BackEndCompiler::executeProgram(IrWalkContext& run, const char* pszTitle) {
    if (options & BackEndTraceExecution) IrSimulator::executorTrace = 1;
    prepareWalk(run, IrWalkExecute);
    if (!seedSimulation(run)) return false;
    ownInfoSink.debug.write(pszTitle);
    IrGroup** ppRoot = program->blockMap.find(1);
    if (ppRoot == nullptr) return false;
    // A run the executor cannot finish is reported and left out of the
    // comparison; it never changes the compile's result.
    if (!(*ppRoot)->visit(run) && !run.notSimulable) run.stopNotSimulable(-1, -1, "the execution failed");
    if (!dumpGlobalOutputs(run)) return false;
    ownInfoSink.debug.write("\n");
    return true;
}

void BackEndCompiler::dumpGroupNodes(const char* pszTitle) {
    ownInfoSink.debug.write(pszTitle);
    for (IrGroupNode* p = groupNodeHead; p != nullptr; p = p->next) p->dump(ownInfoSink);
}

namespace {

// The group nodes of one unit live in the thread's node pool, installed for
// the walk that builds them and the passes. No record of the unit points
// into them once the passes have run, so their memory is free then: its
// whole chunks, present and not cleared, become the object code's room
// (adoptPage), which then takes no fresh pages from the kernel, and come back
// to the node pool when the object code goes. The node pool counts against
// the compile's memory limit together with the thread's pool.
class UnitNodePool {
public:
    UnitNodePool() : pPool(GetThreadNodePool()) {
        if (pPool == nullptr) return;  // the nodes come from the thread's pool
        TMemoryPool* pOuter = GetThreadMemoryPool();
        if (pOuter != nullptr) pPool->shareLimitWith(pOuter);
        pSaved = t_pIrNodePool;
        t_pIrNodePool = pPool;
    }
    ~UnitNodePool() { end(); }
    UnitNodePool(const UnitNodePool&) = delete;
    UnitNodePool& operator=(const UnitNodePool&) = delete;

    // Every node is dead: their chunks fill the room of code past its words
    // as far as they go; the rest stays for the next unit's nodes.
    void handOver(IrWordVector& code) {
        if (!end()) return;
        for (MUINT32 n = code.adoptableRoom(); n != 0; --n) {
            void* pv = pPool->takeChunk();
            if (pv == nullptr) break;
            if (!code.adoptPage(pv)) {
                pPool->returnChunk(pv);
                break;
            }
        }
    }

private:
    // Ends the unit's use of the pool and frees its nodes; false without a pool.
    bool end() {
        if (pPool == nullptr) return false;
        if (t_pIrNodePool == pPool) {
            t_pIrNodePool = pSaved;
            // A refusal in the node pool already shows in the thread's pool.
            pPool->shareLimitWith(nullptr);
            pPool->releaseAll();
        }
        return true;
    }

    TMemoryPool* const pPool;
    TMemoryPool* pSaved = nullptr;
};

}  // namespace

bool BackEndCompiler::compileUnit(IrGroup* pUnit, IrFunctionGroup* pFunction, IrWordVector& code) {
    UnitNodePool nodePool;
    IrWalkContext nodes(&ownInfoSink);
    prepareWalk(nodes, IrWalkBuildGroupNodes);
    if (!pUnit->visit(nodes)) return false;
    groupNodeHead = nodes.nodeHead;
    groupNodeTail = nodes.nodeTail;
    currentFunction = pFunction;
    if (options & BackEndDumpPasses) dumpGroupNodes("\nTRACE\n\n");
    // Room for one record per node the passes start from, taken before they
    // free the nodes: the records of a long program then go into the array
    // without its doublings copying them again and again (a hint only: the
    // array still grows should the unit write more). A program of many
    // units grows the array by at least its size, so that each unit's room
    // does not copy the units before it again. The walk counted its nodes:
    // a walk over the list for the count would read every node once more.
    const MUINT64 ullRecords = nodes.nodeCount;
    if (!runPassPipeline()) return false;
    if (!(options & BackEndEmitObjectCode)) return true;
    const MUINT64 ullWanted = code.size() + (ullRecords + 16) * IrTokenRecord::kWords;
    if (ullWanted > code.room()) code.reserve(ullWanted > 2ull * code.room() ? ullWanted : 2ull * code.room());
    nodePool.handOver(code);
    return pUnit->writeTokens(code);
}

bool BackEndCompiler::compileProgram(TTreeNode* pRoot, IrWordVector& code) {
    TParseHelper* pContext = ParseContext();
    if (pContext == nullptr) return false;
    program = IrPoolNew<TreeToIrTranslator>(this);
    if (program == nullptr) return false;
    program->infoSink = &ownInfoSink;
    program->registerCounter = pContext->symbols.getLastSymbolId();
    if (!readInlinePragma() || !program->openRootBlock()) return false;
    pRoot->traverse(program);
    if (program->success == 1 && !program->finishFragCoordDepth((state & CompilerStateVertexShader) != 0))
        program->success = 0;
    if (!program->closeRootBlock()) return false;
    bool bHasMain = false;
    if (!program->functionMap.empty() &&
        (!program->expandSamplerCalls(&ownInfoSink) || !program->propagateAllCallAccesses(&bHasMain)))
        return false;
    if (options & BackEndDumpProgram) {
        if (!printProgram("PROGRAM\n", nullptr)) return false;
        bool bFirst = true;
        for (const auto& e : program->functionMap) {
            IrFunctionGroup* pFunction = e.value;
            if (pFunction->flags & (IrFunctionMain | IrFunctionDeclaredOnly)) continue;
            MUINT32 uiReachable = 1;
            if ((state & CompilerStateDoNotExportFunctions) && !isReachableFromMain(pFunction, &uiReachable))
                return false;
            if (!uiReachable) continue;
            if (bFirst) ownInfoSink.debug.write("FUNCTIONS\n");
            bFirst = false;
            if (!printProgram("", pFunction)) return false;
        }
    }
    if (options & BackEndDumpGlobalSymbols) dumpGlobalSymbols();
    if (options & BackEndDumpPasses) dumpSideEffects();
    if (program->success != 1) return false;
    groupPredicateNumber = ++program->registerCounter;
    outputUsage[0] = program->writtenOutputs;
    outputUsage[1] = program->texCoordCount;
    outputUsage[2] = program->fogCoordRead;
    outputUsage[3] = program->secondaryColorRead;

    IrGroup** ppRoot = program->blockMap.find(1);
    if (ppRoot == nullptr) return false;
    IrGroup* pRootGroup = *ppRoot;
    IrWalkContext before(&ownInfoSink);
    if ((options & BackEndSimulate) && !executeProgram(before, "\nEXECUTION OF PROGRAM\n\n")) return false;
    if (!inspectProgram(*program, false)) return false;

    if (!compileUnit(pRootGroup, nullptr, code)) return false;
    if ((options & BackEndDumpProgram) && !printProgram("\nFINAL PROGRAM\n", nullptr)) return false;
    if (!compileFunctions(code)) return false;
    if (!inspectProgram(*program, true)) return false;
    if (options & BackEndSimulate) {
        IrWalkContext after(&ownInfoSink);
        if (!executeProgram(after, "\nEXECUTION OF FINAL PROGRAM\n\n") || !compareGlobalOutputs(before, after))
            return false;
    }
    if (!exportAttributes() || !exportVaryings() || !exportUniforms()) return false;
    if (options & BackEndEmitObjectCode) {
        if (!writeObjectCode(code)) return false;
        if ((options & BackEndWriteDebugObject) && !writeDebugObjectFile()) return false;
    }
    // Register use: samplers, and the registers of the inputs, outputs and
    // constants (with those the writer declared).
    auto registers = [](const IrSortedMap<MUINT32, IrRegisterDeclaration>& map) {
        MUINT32 n = 0;
        for (const auto& e : map) n += e.value.registerCount;
        return n;
    };
    registerCounts = {program->samplerMap.size(), registers(program->inputMap), registers(program->outputMap),
                      registers(program->uniformMap)};
    return true;
}

bool BackEndCompiler::compileFunctions(IrWordVector& code) {
    for (const auto& e : program->functionMap) {
        IrFunctionGroup* pFunction = e.value;
        if (pFunction->flags & (IrFunctionMain | IrFunctionDeclaredOnly | IrFunctionInline)) continue;
        MUINT32 uiReachable = 1;
        if ((state & CompilerStateDoNotExportFunctions) && !isReachableFromMain(pFunction, &uiReachable)) return false;
        if (!uiReachable) continue;
        if (!compileUnit(pFunction, pFunction, code)) return false;
        if ((options & BackEndDumpProgram) && !printProgram("\nFINAL CODE\n", pFunction)) return false;
    }
    return true;
}

MBOOL BackEndCompiler::exportAttributes() {
    if (!(state & CompilerStateVertexShader)) return 1;
    releaseAttributes();
    const IrPoolVector<XlateAttributeRecord>& list = program->attributeList;
    if (list.empty()) return 1;
    attributes = static_cast<AttributeRecord*>(g_poAllocator->Alloc(list.size() * sizeof(AttributeRecord)));
    if (attributes == nullptr) return 0;
    for (MUINT32 i = 0; i < list.size(); ++i) {
        const XlateAttributeRecord& r = list[i];
        const size_t cch = r.name != nullptr ? r.name->size() : 0;
        char* pszName = static_cast<char*>(g_poAllocator->Alloc(static_cast<MUINT32>(cch + 1)));
        if (pszName == nullptr) {
            releaseAttributes();
            return 0;
        }
        if (cch != 0) memcpy(pszName, r.name->data(), cch);
        pszName[cch] = 0;
        attributes[i] = AttributeRecord{pszName, r.usageIndex, r.isVector, r.isMatrix, r.size};
        attributeList = {i + 1, attributes};
    }
    return 1;
}

// ---- the object-code token stream

namespace {

bool AppendWords(IrWordVector& to, const MUINT32* puiWords, MUINT32 uiCount) { return to.append(puiWords, uiCount); }

bool AppendDeclarations(IrWordVector& to, MUINT32 uiTag, const IrSortedMap<MUINT32, IrRegisterDeclaration>& map) {
    for (const auto& e : map) {
        static_assert(sizeof(IrRegisterDeclaration) == 5 * sizeof(MUINT32));
        MUINT32 auiWords[5];
        memcpy(auiWords, &e.value, sizeof auiWords);
        if (!to.append(uiTag) || !AppendWords(to, auiWords, 5)) return false;
    }
    return true;
}

bool AppendEntry(IrWordVector& to, const IrOperandEntry& entry) {
    MUINT32 auiWords[IrOperand::kWords];
    entry.operand.toWords(auiWords);
    return AppendWords(to, auiWords, IrOperand::kWords) && to.append(entry.flags);
}

}  // namespace

MBOOL BackEndCompiler::writeFunctionTrailer(IrWordVector& words) {
    if (!words.append(IrTokenFunctionTrailer)) return 0;
    for (const auto& e : program->functionMap) {
        IrFunctionGroup* pFunction = e.value;
        const MUINT32 p = words.size();
        const IrPoolVector<MUINT32>& keys = pFunction->parameterKeys;
        if (!words.append(IrTokenFunctionBlock) || !words.append(pFunction->groupId) ||
            !words.append(pFunction->flags & 0xFu) || !words.append(keys.size()) ||
            !AppendWords(words, keys.data(), keys.size()) || !words.append(keys.size() + 1))
            return 0;
        for (MUINT32 i = 0; i <= keys.size(); ++i) {
            const MUINT32 uiKey = i == 0 ? pFunction->groupId : keys[i - 1];
            IrOperandEntry* pEntry = IrFunctionGroup::findOrInsert(pFunction->signature, uiKey);
            if (pEntry == nullptr || !AppendEntry(words, *pEntry)) return 0;
        }
        if (!words.append(pFunction->sideEffects.size())) return 0;
        for (const auto& s : pFunction->sideEffects) {
            if (!AppendEntry(words, s.value)) return 0;
        }
        // The block's length must fit the header's 16 bits.
        const MUINT32 uiLength = words.size() - p - 1;
        if (uiLength > 0xFFFFu) return 0;
        words.data()[p] |= uiLength << 16;
    }
    return words.append(IrTokenEnd);
}

MBOOL BackEndCompiler::writeObjectCode(IrWordVector& code) {
    objectCode.clear();
    // The version word and the declarations, which go before the code.
    IrWordVector scratch;
    bool bOk = scratch.append(state & CompilerStateVertexShader ? IrTokenVertexVersion : IrTokenFragmentVersion);
    for (const auto& e : program->constantTable) {
        if (!bOk) break;
        const ConstantRegister& c = e.value;
        bOk = scratch.append(IrTokenLiteralConstant) && scratch.append(e.key) && scratch.append(c.flags) &&
              AppendWords(scratch, c.values, 4);
        if (bOk && !(c.flags & IrConstantDescriptor::kReferenced) && !program->uniformMap.contains(e.key)) {
            IrRegisterDeclaration decl{};
            decl.registerNumber = e.key;
            decl.noSymbol = 1;
            decl.componentMask = (1u << IrConstantDescriptor::Components(c.flags)) - 1u;
            decl.usage = 30;
            decl.registerCount = 1;
            bOk = program->uniformMap.findOrInsert(e.key, decl) != nullptr;
        }
    }
    bOk = bOk && AppendDeclarations(scratch, IrTokenInputDecl, program->inputMap) &&
          AppendDeclarations(scratch, IrTokenOutputDecl, program->outputMap) &&
          AppendDeclarations(scratch, IrTokenUniformDecl, program->uniformMap) &&
          AppendDeclarations(scratch, IrTokenSamplerDecl, program->samplerMap);
    // The object code is the code's own array, grown at most once for the
    // version word and the declarations before it and the end tag and the
    // function trailer after it: the code of a long program is tens of
    // megabytes, and a copy would take as much fresh memory again. The
    // trailer is written apart first for that. The declarations go into the
    // room the code kept in front when they fit; only a short (heap) code
    // or one with more declarations than that room moves up for them.
    IrWordVector trailer;
    bOk = bOk && writeFunctionTrailer(trailer) &&
          code.reserve(static_cast<MUINT64>(scratch.size()) + code.size() + trailer.size() + 1) &&
          code.insertFront(scratch.data(), scratch.size()) && code.append(IrTokenEnd) &&
          AppendWords(code, trailer.data(), trailer.size());
    if (bOk) objectCode.swap(code);
    return bOk ? 1 : 0;
}

MBOOL BackEndCompiler::writeDebugObjectFile() {
    // A development aid: never follows a link planted under the name.
    const int fd = open("vesk.o", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    FILE* pFile = fdopen(fd, "wb");
    if (pFile == nullptr) {
        close(fd);
        return 0;
    }
    const size_t uiWritten = fwrite(objectCode.data(), 4, objectCode.size(), pFile);
    const bool bClosed = fclose(pFile) == 0;
    return uiWritten == objectCode.size() && bClosed ? 1 : 0;
}

// ---- linker

LinkerHandle::LinkerHandle(MUINT32 uiKind, MUINT32 uiOptions)
    : LinkerHandleBase(&ownInfoSink, uiKind), linkOptions(uiOptions) {}

MBOOL LinkerHandle::link(THandleList&) { return MFALSE; }
