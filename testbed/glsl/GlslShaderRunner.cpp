/*
 * Compiles GLSL text and executes the resulting IR on given seed values, before and after
 * optimization, collecting results, instruction counts and loop data. compile() points the
 * Compiler at a batch of seed sets and an output, then calls ShCompileShader; the back end calls
 * inspectProgram with the program, which seeds a fresh walk context for each run, executes the
 * root group and copies out the watched variables. Names are resolved to registers once and cached
 * between runs, so the cache has to be dropped for a new compile. In quad mode four runs at a time
 * are repeated in rounds until their derivatives agree.
 */
#include "testbed/glsl/GlslShaderRunner.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrSimulator.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"

namespace tb {

// A variable of the program: its register and its registers per element.
struct VariableRegisters {
    // 0 means the name was not found; such a variable is neither seeded nor read back.
    MUINT32 id = 0;
    MUINT32 count = 1;        // registers of the whole variable
    MUINT32 elementSize = 0;  // of an array element; 0 for no array
};

// Seeds, watched names, textures and the quad flag last from compile to compile; runs, runCount
// and out are borrowed pointers and a count that compile() sets just around one ShCompileShader
// call.
class GlslShaderRunner::Compiler : public BackEndCompiler {
public:
    Compiler(EShLanguage language, MUINT32 uiOptions) : BackEndCompiler(language, uiOptions) {}

    GlslValues seeds;
    std::vector<std::string> watched;
    TextureLookup textures;
    // When set, each four consecutive runs are the fragments of one 2x2 quad, so runCount has to
    // be a multiple of 4.
    bool quads = false;
    // The runs of the compile under way.
    const GlslValues* runs = nullptr;
    size_t runCount = 0;
    // Null outside a call of compile(); inspectProgram then returns at once.
    GlslRun* out = nullptr;

protected:
    bool inspectProgram(TreeToIrTranslator& program, bool bOptimized) override;
    // The compile's own runs (Simulate) take the first run's seeds.
    bool seedSimulation(IrWalkContext& run) override;

private:
    bool seedRun(TreeToIrTranslator& program, IrWalkContext& ctx, const GlslValues& seedSet);
    bool runOnce(TreeToIrTranslator& program, IrGroup* pRoot, const GlslValues& seedSet, GlslRunResult& result,
                 IrWalkContext::Derivative derivative = nullptr, void* pDerivativeData = nullptr);
    bool runQuad(TreeToIrTranslator& program, IrGroup* pRoot, const GlslValues* pSeedSets, GlslRunResult* pResults);

    // Names resolved in this compile.
    std::map<std::string, VariableRegisters> resolved;
    const VariableRegisters& lookup(TreeToIrTranslator& program, const std::string& name);
    // Where a seed's quads go: the variable's register, its registers, and
    // the first one the seed fills (an element's, a field's); resolved once
    // a compile for every run.
    struct SeedTarget {
        MUINT32 id = 0;
        MUINT32 count = 1;
        MUINT32 first = 0;
    };
    std::map<std::string, SeedTarget> targets;
    const SeedTarget& target(TreeToIrTranslator& program, const std::string& name);
    // The watched variables' registers in this compile.
    std::vector<VariableRegisters> watchedRegisters;
    // The seeds of one run by register, kept from run to run.
    std::vector<std::pair<MUINT32, std::vector<GlslQuad>>> byRegister;
    // How many entries of byRegister belong to the current run. Entries past it are left over from
    // earlier runs and are kept only for their storage.
    size_t registersUsed = 0;
    void forgetNames() {
        resolved.clear();
        targets.clear();
        watchedRegisters.clear();
    }
};

namespace {

// "name" or "name[k]": the base name and k (-1 without an index).
std::string SplitIndex(const std::string& name, MINT32* piIndex) {
    *piIndex = -1;
    // Only a subscript at the very end counts: "a[2]" gives "a" and 2, while "a[2].f" comes back
    // whole with -1.
    const size_t uiOpen = name.find('[');
    if (uiOpen == std::string::npos || name.back() != ']') return name;
    *piIndex = atoi(name.c_str() + uiOpen + 1);
    return name.substr(0, uiOpen);
}

// "name.field" or "name[k].field" of a structure variable, down nested
// structures and elements of array fields ("s.t.f", "s.a[1].f"): the base
// with its index ("name" or "name[k]") and the register offset of the leaf
// within one structure; false for a name without a field, or a field the
// structure lacks.
bool SplitField(const std::string& name, std::string* pBase, MUINT32* puiOffset) {
    // Walks the name and the type together, adding up registers. Take a structure with a vec4 p,
    // then an array a whose elements hold the vec4s e and f: for "s.a[1].f", skipping p adds 1,
    // the subscript adds 1 * 2, and skipping e adds 1, so the offset is 4. On failure *pBase may
    // already have been cut, so the caller must set it again.
    const size_t uiDot = name.find('.');
    if (uiDot == std::string::npos) return false;
    *pBase = name.substr(0, uiDot);
    MINT32 iIndex = -1;
    TSymbolTable* pTable = TreeToIrTranslator::symbolTable();
    TSymbol* pSymbol = pTable != nullptr ? pTable->find(TString(SplitIndex(*pBase, &iIndex).c_str())) : nullptr;
    TVariable* pVariable = pSymbol != nullptr ? pSymbol->asVariable() : nullptr;
    if (pVariable == nullptr) return false;
    const TType* pType = &pVariable->getType();
    MUINT32 uiOffset = 0;
    size_t uiAt = uiDot;
    while (uiAt < name.size()) {
        if (name[uiAt] == '[') {
            // An element of an array field.
            const size_t uiClose = name.find(']', uiAt);
            if (uiClose == std::string::npos) return false;
            IrOperand shape;
            TreeToIrTranslator::setOperandType(*pType, shape);
            const MUINT32 uiElement = shape.shape == IrShapeArray && shape.elementSize != 0 ? shape.elementSize : 1;
            uiOffset += static_cast<MUINT32>(atoi(name.c_str() + uiAt + 1)) * uiElement;
            // The type is left as the array's: its getStruct supplies the element's fields when a
            // "." follows.
            uiAt = uiClose + 1;
            continue;
        }
        if (name[uiAt] != '.') return false;
        // The last field has no delimiter after it; min turns npos into the name's length, which
        // also ends the loop.
        const size_t uiEnd = std::min(name.find_first_of(".[", uiAt + 1), name.size());
        const TString field(name.substr(uiAt + 1, uiEnd - uiAt - 1).c_str());
        const TStructFieldList* pFields = pType->getStruct();
        if (pFields == nullptr) return false;
        const TType* pField = nullptr;
        for (const TStructField& f : *pFields) {
            if (f.type == nullptr) return false;
            if (f.type->getFieldName() == field) {
                pField = f.type;
                break;
            }
            // Fields ahead of the wanted one push it back by their whole size, and by at least one
            // register.
            IrOperand shape;
            TreeToIrTranslator::setOperandType(*f.type, shape);
            uiOffset += shape.registerCount != 0 ? shape.registerCount : 1;
        }
        if (pField == nullptr) return false;
        pType = pField;
        uiAt = uiEnd;
    }
    *puiOffset = uiOffset;
    return true;
}

// Resolves a name against the current program in one of three ways: the raw inputs by their usage
// in the input map, the depth varying through the varying list, and other names through the symbol
// table. The id stays 0 when nothing matches. It does not check that the program declares the
// variable, which lookup adds.
VariableRegisters Find(TreeToIrTranslator& program, const std::string& name) {
    VariableRegisters v;
    if (name == kGlslRawFragCoord || name == kGlslRawFace) {
        const MUINT32 uiIndex = name == kGlslRawFace ? 1 : 0;
        for (const auto& e : program.inputMap) {
            if (e.value.usage == 31 && e.value.usageIndex == uiIndex) v.id = e.key;
        }
        return v;
    }
    if (name == kFragCoordDepthVarying) {
        // No symbol: the varying's generic register, an output of a vertex
        // shader, an input of a fragment shader.
        constexpr MUINT32 kUsageGeneric = 15;
        for (const XlateVaryingRecord& r : program.varyingList) {
            if (r.name == nullptr || *r.name != TString(kFragCoordDepthVarying)) continue;
            // The output map goes first, and the test for id 0 keeps its match from being replaced
            // by one in the input map.
            for (const auto* pMap : {&program.outputMap, &program.inputMap}) {
                for (const auto& e : *pMap)
                    if (v.id == 0 && e.value.usage == kUsageGeneric && e.value.usageIndex == r.firstSlot) v.id = e.key;
            }
        }
        return v;
    }
    TSymbolTable* pTable = TreeToIrTranslator::symbolTable();
    TSymbol* pSymbol = pTable != nullptr ? pTable->find(TString(name.c_str())) : nullptr;
    TVariable* pVariable = pSymbol != nullptr ? pSymbol->asVariable() : nullptr;
    if (pVariable == nullptr) return v;
    IrOperand shape;
    TreeToIrTranslator::setOperandType(pVariable->getType(), shape);
    v.id = pVariable->getSymbolId();
    // At least one register, so that a seed always has a place to go.
    v.count = shape.registerCount != 0 ? shape.registerCount : 1;
    v.elementSize = shape.shape == IrShapeArray ? shape.elementSize : 0;
    return v;
}

}  // namespace

// Hands out a reference into a std::map, which stays valid while further names are added and ends
// only with forgetNames.
const VariableRegisters& GlslShaderRunner::Compiler::lookup(TreeToIrTranslator& program, const std::string& name) {
    auto found = resolved.find(name);
    if (found != resolved.end()) return found->second;
    VariableRegisters v = Find(program, name);
    // Only what the program declares can be given a value.
    if (v.id != 0 && !program.inputMap.contains(v.id) && !program.uniformMap.contains(v.id) &&
        !program.samplerMap.contains(v.id) && !program.outputMap.contains(v.id))
        v.id = 0;
    // A miss is cached as well, with id 0, so an unused seed costs one search per compile and not
    // one per run.
    return resolved[name] = v;
}

// Tries the name as a sampler first, then as a structure field, then as a plain variable or array
// element. The result is cached under the full name, so "a[0]" and "a[1]" have separate entries
// with the same id.
const GlslShaderRunner::Compiler::SeedTarget& GlslShaderRunner::Compiler::target(TreeToIrTranslator& program,
                                                                                 const std::string& name) {
    auto found = targets.find(name);
    if (found != targets.end()) return found->second;
    // A sampler field of a uniform structure ("s.tex", "s[1].t.tex", or an
    // element "s.tex[1]" of a sampler array field) is a sampler register of
    // its own, named by the field's whole name.
    MINT32 iElement = -1;
    const std::string field = SplitIndex(name, &iElement);
    // This search has to precede the structure path below, which would turn a sampler field into
    // an offset within the structure's own registers.
    for (const auto& e : program.variableNameMap) {
        if (e.value.name == nullptr || e.value.samplerNumber < 0 || *e.value.name != TString(field.c_str()) ||
            !program.samplerMap.contains(e.key))
            continue;
        SeedTarget t;
        t.id = e.key;
        t.count = program.samplerMap.find(e.key)->registerCount;
        t.first = iElement < 0 ? 0 : static_cast<MUINT32>(iElement);
        if (t.count == 0) t.count = 1;
        return targets[name] = t;
    }
    // A field of a structure (or of an element of an array of them)
    // starts at its offset within the structure.
    std::string base = name;
    MUINT32 uiField = 0;
    // SplitField can shorten base before it fails, so the full name is put back.
    if (!SplitField(name, &base, &uiField)) base = name;
    MINT32 iIndex = -1;
    const VariableRegisters& v = lookup(program, SplitIndex(base, &iIndex));
    SeedTarget t;
    t.id = v.id;
    t.count = v.count;
    // For elements of 3 registers, "s[2].f" with f at offset 1 starts at 2 * 3 + 1 = 7.
    t.first = (iIndex < 0 ? 0 : static_cast<MUINT32>(iIndex) * (v.elementSize ? v.elementSize : 1)) + uiField;
    return targets[name] = t;
}

// Several seeds may fill parts of one variable, such as "a[0]" and "a[2]". They are merged into
// one value per register first, so each register is stored once; where two overlap, the one
// visited later wins. False means that a value could not be created or stored.
bool GlslShaderRunner::Compiler::seedRun(TreeToIrTranslator& program, IrWalkContext& ctx, const GlslValues& seedSet) {
    // Gather the seeds by register: whole variables and array elements.
    registersUsed = 0;
    for (const auto& seed : seedSet) {
        const SeedTarget& t = target(program, seed.first);
        if (t.id == 0) continue;  // a variable the shader does not use
        size_t uiAt = 0;
        while (uiAt < registersUsed && byRegister[uiAt].first != t.id) ++uiAt;
        // First seed for this register in the run: an old entry is taken over if there is one, and
        // cleared so that no quads of the earlier run show through.
        if (uiAt == registersUsed) {
            if (registersUsed == byRegister.size()) byRegister.emplace_back();
            byRegister[uiAt].first = t.id;
            byRegister[uiAt].second.clear();
            ++registersUsed;
        }
        std::vector<GlslQuad>& quads = byRegister[uiAt].second;
        // Registers no seed reaches read as zero: seeding only "a[2]" of a four-element array
        // leaves elements 0, 1 and 3 at zero.
        if (quads.size() < t.count) quads.resize(t.count, GlslQuad{0, 0, 0, 0});
        const MUINT32 uiFirst = t.first;
        for (size_t r = 0; r < seed.second.size(); ++r) {
            // A seed longer than the declared variable widens the value instead of being cut off.
            if (uiFirst + r >= quads.size()) quads.resize(uiFirst + r + 1, GlslQuad{0, 0, 0, 0});
            quads[uiFirst + r] = seed.second[r];
        }
    }
    for (size_t uiAt = 0; uiAt < registersUsed; ++uiAt) {
        const auto& e = byRegister[uiAt];
        IrOperand shape;
        shape.registerCount = static_cast<MUINT32>(e.second.size());
        IrSimValue* pValue = nullptr;
        if (IrSimulator::newExecutorValue(pValue, shape) == nullptr) return false;
        for (MUINT32 r = 0; r < shape.registerCount; ++r) {
            for (MUINT32 c = 0; c < 4; ++c) pValue->element(r)->c[c] = IrWordOf(e.second[r][c]);
        }
        // All components were written just above, so nothing in the value counts as undefined.
        pValue->undefined = 0;
        IrSimStoreResult stored;
        const bool bStored = IrSimulator::storeValue(ctx.executionValues, e.first, pValue, &stored);
        // Released before the outcome is tested, so that the failing path gives up this reference
        // too.
        IrSimValueRef::release(pValue);
        if (!bStored) return false;
    }
    return true;
}

// The cache may still hold registers of an earlier compile at this point, so names are resolved
// afresh. Without runs the simulation goes ahead unseeded.
bool GlslShaderRunner::Compiler::seedSimulation(IrWalkContext& run) {
    if (runs == nullptr || runCount == 0 || program == nullptr) return true;
    forgetNames();
    return seedRun(*program, run, runs[0]);
}

// One execution in a context of its own, so no values carry over from run to run. False means only
// that seeding failed; a walk that fails is reported through result.executed and result.message,
// and the remaining runs still take place.
bool GlslShaderRunner::Compiler::runOnce(TreeToIrTranslator& program, IrGroup* pRoot, const GlslValues& seedSet,
                                         GlslRunResult& result, IrWalkContext::Derivative derivative,
                                         void* pDerivativeData) {
    IrWalkContext ctx(&getInfoSink());
    prepareWalk(ctx, IrWalkExecute);
    if (!seedRun(program, ctx, seedSet)) return false;
    ctx.derivative = derivative;
    ctx.derivativeData = pDerivativeData;
    if (textures) {
        ctx.textureData = &textures;
        // The lambda captures nothing and gets the lookup through textureData, which points at
        // this compiler's member and so outlives the walk.
        ctx.textureLookup = [](void* pData, MUINT32 uiOpcode, MUINT32 uiUnit, const MUINT32* puiCoords,
                               MUINT32* puiTexel) {
            const TextureLookup& lookup = *static_cast<const TextureLookup*>(pData);
            GlslQuad coords, texel{0, 0, 0, 0};
            for (MUINT32 c = 0; c < 4; ++c) coords[c] = IrFloatOf(puiCoords[c]);
            // Sampler uniforms are seeded with their unit as a float.
            const float fUnit = IrFloatOf(uiUnit);
            // Written as a negated range test so that a NaN is refused too. The cast then drops
            // the fraction: 0.5 reads unit 0.
            if (!(fUnit >= 0.0f && fUnit < 64.0f)) return false;
            if (!lookup(static_cast<int>(fUnit), uiOpcode, coords, &texel)) return false;
            for (MUINT32 c = 0; c < 4; ++c) puiTexel[c] = IrWordOf(texel[c]);
            return true;
        };
    }
    // The debug log is shared by all runs of the compile; remembering its length lets the message
    // hold only what this walk added.
    const size_t uiTextBefore = getInfoSink().debug.size();
    result.executed = pRoot->visit(ctx);
    result.simulable = !ctx.notSimulable;
    result.killed = ctx.killed;
    for (const IrLoopRun& r : ctx.loopRuns) result.loopRuns.emplace_back(r.loop, r.iterations);
    if (!result.executed) result.message = getInfoSink().debug.getText().substr(uiTextBefore);
    // Outputs and temporaries too.
    if (watchedRegisters.size() != watched.size()) {
        watchedRegisters.clear();
        for (const std::string& name : watched) watchedRegisters.push_back(Find(program, name));
    }
    for (size_t w = 0; w < watched.size(); ++w) {
        const std::string& name = watched[w];
        const VariableRegisters& v = watchedRegisters[w];
        IrSimValue** ppValue = v.id != 0 ? ctx.executionValues.find(v.id) : nullptr;
        // A watched name that was not found or holds no value gets no entry in result.values, so a
        // missing key differs from a zero.
        if (ppValue == nullptr) continue;
        std::vector<GlslQuad>& quads = result.values[name];
        for (MUINT32 r = 0; r < (*ppValue)->count(); ++r) {
            GlslQuad q;
            for (MUINT32 c = 0; c < 4; ++c) q[c] = IrFloatOf((*ppValue)->element(r)->c[c]);
            quads.push_back(q);
        }
    }
    return true;
}

namespace {

// The derivatives' sources of a quad's four fragments, in the order each
// fragment's run took them: those of the round before and of this one.
struct QuadRound {
    std::vector<GlslQuad> before[4];
    std::vector<GlslQuad> now[4];
};

// The callback data of one fragment's run. Bit 0 of corner is set for the right column and bit 1
// for the top row.
struct QuadCorner {
    QuadRound* round;
    int corner;
};

// dsx or dsy of one fragment: its own source against its neighbour's
// source of the same derivative in the round before (its own when the
// neighbour took none), so that each round carries one more level of
// derivatives of derivatives.
bool QuadDerivative(void* pData, MUINT32 uiOpcode, MUINT32 uiIndex, const MUINT32* puiSource, MUINT32* puiResult) {
    const QuadCorner& q = *static_cast<const QuadCorner*>(pData);
    GlslQuad own;
    for (MUINT32 c = 0; c < 4; ++c) own[c] = IrFloatOf(puiSource[c]);
    std::vector<GlslQuad>& taken = q.round->now[q.corner];
    // Sources are paired between fragments by their position in the run, so the simulator's index
    // has to equal the number taken so far.
    if (taken.size() != uiIndex) return false;
    taken.push_back(own);
    const int bit = uiOpcode == IrOpDsx ? 1 : 2;
    // Flipping one bit finds the neighbour: from corner 2 (left, top), dsx looks at 3 and dsy at
    // 0.
    const int neighbour = q.corner ^ bit;
    const std::vector<GlslQuad>& other = q.round->before[neighbour];
    // In the first round nothing has been recorded, so a fragment is compared with itself and a
    // finite source gives a derivative of 0.
    const GlslQuad theirs = uiIndex < other.size() ? other[uiIndex] : own;
    // Ordering by position and not by whose source it is gives both fragments the same sign: with
    // 3 on the left and 5 on the right, each gets 5 - 3 = 2.
    const GlslQuad& low = (q.corner & bit) ? theirs : own;
    const GlslQuad& high = (q.corner & bit) ? own : theirs;
    for (MUINT32 c = 0; c < 4; ++c) puiResult[c] = IrWordOf(high[c] - low[c]);
    return true;
}

// Whether two rounds took the same sources, bit for bit.
bool SameSources(const std::vector<GlslQuad>& a, const std::vector<GlslQuad>& b) {
    // Comparing bits lets equal NaNs match, where a float comparison would never settle; 0.0 and
    // -0.0 count as different.
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(GlslQuad)) == 0);
}

// Whether a break instruction lies anywhere below the group.
bool HasBreak(const IrGroup& group) {
    // Nested loops are searched as well, so a break that leaves only an inner loop also marks the
    // loops around it.
    for (MUINT32 i = 0; i < group.children.size(); ++i) {
        IrStatement* pChild = group.children.at(i);
        if (pChild->getKind() != IrKindInstruction) {
            if (HasBreak(*static_cast<IrGroup*>(pChild))) return true;
            continue;
        }
        const IrInstruction* pInsn = static_cast<const IrInstruction*>(pChild);
        if (pInsn->opcode == IrOpBreak || pInsn->opcode == IrOpBreakForm) return true;
    }
    return false;
}

// Enters every loop below the group, nested ones included, under the address of its group. The
// group passed in is not entered itself.
void CollectLoops(const IrGroup& group, std::map<const void*, GlslLoopInfo>& loops) {
    for (MUINT32 i = 0; i < group.children.size(); ++i) {
        IrStatement* pChild = group.children.at(i);
        if (pChild->getKind() == IrKindInstruction) continue;
        const IrGroup& inner = *static_cast<IrGroup*>(pChild);
        if (pChild->getKind() == IrKindLoop) {
            const IrLoopGroup& loop = static_cast<const IrLoopGroup&>(inner);
            GlslLoopInfo info;
            info.groupId = loop.groupId;
            // Register number 0 means the loop has no count operand, reported as -1 to tell it
            // from a count of zero.
            info.count = loop.countOperand.registerNumber != 0 ? static_cast<MINT32>(loop.countOperand.value) : -1;
            info.exact = loop.countExact != 0;
            info.hasBreak = HasBreak(loop);
            info.boundCompare = loop.boundCompare;
            info.boundStart = loop.boundStart;
            info.boundStep = loop.boundStep;
            info.boundScale = loop.boundScale;
            info.boundDivisor = loop.boundDivisor;
            info.boundAdded = loop.boundAdded;
            info.boundRegister = loop.boundOperand.registerNumber;
            loops[&loop] = info;
        }
        CollectLoops(inner, loops);
    }
}

// Groups add nothing of their own; only the instructions inside them count.
MUINT32 CountInstructions(const IrGroup& group) {
    MUINT32 n = 0;
    for (MUINT32 i = 0; i < group.children.size(); ++i) {
        IrStatement* pChild = group.children.at(i);
        n += pChild->getKind() == IrKindInstruction ? 1 : CountInstructions(*static_cast<IrGroup*>(pChild));
    }
    return n;
}

}  // namespace

// The hook the back end calls with the program. The unoptimized and the optimized form write to
// separate counts and result vectors, so one compile yields both for comparison; loops are
// recorded from the optimized form only.
bool GlslShaderRunner::Compiler::inspectProgram(TreeToIrTranslator& program, bool bOptimized) {
    if (out == nullptr) return true;
    IrGroup** ppRoot = program.blockMap.find(1);
    if (ppRoot == nullptr) return false;
    MUINT32 uiInstructions = CountInstructions(**ppRoot);
    if (bOptimized) CollectLoops(**ppRoot, out->loops);
    for (const auto& e : program.functionMap) {
        if (e.value->flags & (IrFunctionMain | IrFunctionDeclaredOnly | IrFunctionInline)) continue;
        uiInstructions += CountInstructions(*e.value);
        if (bOptimized) CollectLoops(*e.value, out->loops);
    }
    (bOptimized ? out->instructionsAfter : out->instructionsBefore) = uiInstructions;
    // A compile with no runs still delivers the counts and loops gathered above.
    if (runs == nullptr) return true;
    // Seed targets found for the unoptimized program are kept for the optimized one of the same
    // compile; dropping them here clears what the previous compile left.
    if (!bOptimized) forgetNames();
    watchedRegisters.clear();  // found again in each program
    std::vector<GlslRunResult>& results = bOptimized ? out->results : out->resultsBefore;
    results.resize(runCount);
    if (quads) {
        if (runCount % 4 != 0) return false;
        for (size_t i = 0; i < runCount; i += 4) {
            if (!runQuad(program, *ppRoot, runs + i, results.data() + i)) return false;
        }
        return true;
    }
    for (size_t i = 0; i < runCount; ++i) {
        if (!runOnce(program, *ppRoot, runs[i], results[i])) return false;
    }
    return true;
}

// All four fragments run again in each round. A shader without derivatives is stable after one
// round. With dsx of an input, the second round takes the same sources as the first and ends the
// loop. With a dsx of that dsx, the inner result changes in the second round, so a third is
// needed.
bool GlslShaderRunner::Compiler::runQuad(TreeToIrTranslator& program, IrGroup* pRoot, const GlslValues* pSeedSets,
                                         GlslRunResult* pResults) {
    // Rounds until the four fragments take the same sources as in the round
    // before: then every derivative saw its neighbour's final source.
    constexpr int kRounds = 8;
    QuadRound round;
    for (int r = 0; r < kRounds; ++r) {
        for (int k = 0; k < 4; ++k) {
            round.now[k].clear();
            // Watched values are appended to the result, so without the reset each round would add
            // its quads behind those of the last.
            pResults[k] = GlslRunResult{};
            QuadCorner corner{&round, k};
            if (!runOnce(program, pRoot, pSeedSets[k], pResults[k], QuadDerivative, &corner)) return false;
        }
        bool bStable = true;
        for (int k = 0; k < 4; ++k) bStable = bStable && SameSources(round.now[k], round.before[k]);
        if (bStable) return true;
        // This round's sources become the ones to compare with; the swapped-out vectors are
        // cleared at the start of the next round.
        for (int k = 0; k < 4; ++k) round.before[k].swap(round.now[k]);
    }
    // Out of rounds, the quad is marked as failed, but the return value stays true so that the
    // other quads of the compile still run.
    for (int k = 0; k < 4; ++k) {
        pResults[k].executed = false;
        pResults[k].simulable = false;
        pResults[k].message = "the quad's derivatives do not settle";
    }
    return true;
}

GlslShaderRunner::GlslShaderRunner(EShLanguage language, MUINT32 uiOptions)
    : compiler(MNew<Compiler>(language, uiOptions)) {}

GlslShaderRunner::~GlslShaderRunner() { ShDeleteHandle(compiler); }

ShHandle GlslShaderRunner::handle() const { return static_cast<CompilerHandleBase*>(compiler); }

// Replaces an earlier seed of the same name. These seeds serve only the compile overload without a
// run list; the others take theirs from the caller.
void GlslShaderRunner::seed(const std::string& name, std::vector<GlslQuad> quads) {
    compiler->seeds[name] = std::move(quads);
}
void GlslShaderRunner::clearSeeds() { compiler->seeds.clear(); }
// Watched names stay in force for later compiles, and clearSeeds does not remove them.
void GlslShaderRunner::watch(const std::string& name) { compiler->watched.push_back(name); }

void GlslShaderRunner::setTextures(TextureLookup lookup) { compiler->textures = std::move(lookup); }
void GlslShaderRunner::setQuads(bool bQuads) { compiler->quads = bQuads; }

// Always one run, even when no seed has been set.
GlslRun GlslShaderRunner::compile(const std::string& text) {
    return compile(std::vector<const char*>{text.c_str()}, std::vector<GlslValues>{compiler->seeds});
}

GlslRun GlslShaderRunner::compile(const std::string& text, const std::vector<GlslValues>& runs) {
    return compile(std::vector<const char*>{text.c_str()}, runs);
}

// Each batch compiles the same text again. The loop tests at its end, so an empty run list still
// gets one compile, and a compile that fails stops the batches after it.
GlslRun GlslShaderRunner::compile(const std::vector<const char*>& strings, const std::vector<GlslValues>& runs) {
    GlslRun out;
    if (compiler == nullptr) return out;
    // The runs of one compile keep their values in its pool: many runs go
    // in batches, one compile each.
    constexpr size_t kRunsPerCompile = 1024;
    size_t uiDone = 0;
    do {
        // The batch size is a multiple of 4, so a split never cuts a quad: 2500 runs go as 1024,
        // 1024 and 452.
        const size_t uiCount = std::min(kRunsPerCompile, runs.size() - uiDone);
        GlslRun part;
        compiler->runs = runs.data() + uiDone;
        compiler->runCount = uiCount;
        compiler->out = &part;
        out.answer = ShCompileShader(handle(), strings.data(), static_cast<MINT32>(strings.size()), 1,
                                     &kDefaultBuiltInResource, 0);
        // These point at the caller's runs and at the local part, so they must not outlive this
        // pass of the loop.
        compiler->runs = nullptr;
        compiler->runCount = 0;
        compiler->out = nullptr;
        // Batches are appended in order, so when all succeed results[i] belongs to runs[i].
        out.results.insert(out.results.end(), part.results.begin(), part.results.end());
        out.resultsBefore.insert(out.resultsBefore.end(), part.resultsBefore.begin(), part.resultsBefore.end());
        out.instructionsBefore = part.instructionsBefore;
        out.instructionsAfter = part.instructionsAfter;
        out.loops.insert(part.loops.begin(), part.loops.end());
        uiDone += uiCount;
    } while (out.answer == 1 && uiDone < runs.size());
    // The logs, object code, flags and resource counts are read after the loop and so describe the
    // last batch compiled.
    const char* pszInfo = ShGetInfoLogText(handle());
    const char* pszDebug = ShGetDebugLogText(handle());
    out.info = pszInfo != nullptr ? pszInfo : "";
    out.debug = pszDebug != nullptr ? pszDebug : "";
    MUINT32 uiBytes = 0;
    const MUINT32* puiCode = ShGetObjectCodeEntry(handle(), &uiBytes);
    // The size comes in bytes and the code is 32-bit words: 40 bytes make 10 words.
    if (puiCode != nullptr) out.code.assign(puiCode, puiCode + uiBytes / 4);
    const MUINT32* puiFlags = static_cast<const MUINT32*>(ShGetOutputFlags(handle()));
    for (int i = 0; i < 4 && puiFlags != nullptr; ++i) out.outputFlags[i] = puiFlags[i];
    if (const void* pv = ShGetResourceCounts(handle())) out.counts = *static_cast<const TResourceCounts*>(pv);
    return out;
}

}  // namespace tb
