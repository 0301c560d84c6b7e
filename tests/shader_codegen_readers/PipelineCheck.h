// A watch over the compile's pass pipeline that checks, after every step,
// what must hold of the pass form, each property recounted here from the
// records themselves: markers balanced; definition links and use counts
// equal a recount; one definition per number after the renumbering; nothing
// unread after the dead-code removal; the final group holding each labelled
// instruction once (and, read backward, every value after its definition);
// the kind-1 rows equal a closure computed here. And an emission that
// accepts the pass form as it stands, for compiles run without the final
// emission.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Passes.h"

namespace pipelinecheck {

// Lets a compile run to its end under watch without a real emission, and gathers what went wrong
// as text. A test holds an EmissionScope, hangs a PipelineChecker on the context's m_pPassWatch
// and calls Compile; OnStep then gets each step's name, pass form and result, and picks the checks
// by that name. Findings go into failures and never stop the compile, so the test must read that
// list afterwards. Whether definitions are linked yet is remembered from step to step and never
// reset, so each compile needs a checker of its own.
inline MUINT32 AcceptingEmission(CodeGenContext&, PassContext&, CgVector<HwProgram*>&, MUINT32) { return 0; }

// Installs an emission for the life of the scope.
class EmissionScope {
public:
    // SetCodeGenEmission hands back the emission it replaces; the destructor puts that one back,
    // so nested scopes unwind in the right order.
    explicit EmissionScope(CodeGenEmission pfn) : m_old(SetCodeGenEmission(pfn)) {}
    ~EmissionScope() { SetCodeGenEmission(m_old); }

private:
    CodeGenEmission m_old;
};

// Check functions take the pass form as const and recompute each property by plain scans, sharing
// no code with the passes they judge.
class PipelineChecker : public CodeGenPassWatch {
public:
    std::vector<std::string> steps;
    std::vector<std::string> failures;
    // Live records at two fixed steps, for comparing the program's size across the passes; both
    // stay 0 if those steps are not reached.
    size_t instructionsBefore = 0, instructionsAfter = 0;

    // Names are compared as exact text: a step renamed in the pipeline loses its check without any
    // failure being reported.
    void OnStep(const char* pszStep, const PassContext& P, MUINT32 uiResult) override {
        const std::string step = pszStep;
        steps.push_back(step);
        // A result of 0 means failure for every step but EmitProgram, where it is the answer of an
        // accepting emission.
        if (uiResult == 0 && step != "EmitProgram") Fail(step, "the step failed");
        if (step == "EmitProgram") return;
        if (step == "walk of the output moves") instructionsBefore = Live(P);
        CheckBalance(step, P);
        if (step == "RenameRegisters") CheckOneDefinition(step, P);
        if (step == "LinkDefinitions") CheckLinks(step, P);
        // Runs before the flag is set below, so the counts are first compared at the step after
        // LinkDefinitions, and at every step from then on.
        if (m_bLinked) CheckCounts(step, P);
        if (step == "LinkDefinitions") m_bLinked = true;
        if (step == "RemoveDeadInstructions") CheckNothingUnread(step, P);
        if (step == "FlattenGroups") CheckFinalGroup(step, P);
        if (step == "ComputeKindOneDependencies") {
            CheckKindOneRows(step, P);
            instructionsAfter = Live(P);
        }
    }

private:
    bool m_bLinked = false;

    void Fail(const std::string& step, const std::string& what) {
        // One broken pass can upset thousands of records; the first 20 messages are enough to find
        // it.
        if (failures.size() < 20) failures.push_back(step + ": " + what);
    }
    // The top four bits of an operand word are its kind: 0x20E40020 is of kind 2.
    static MUINT32 Kind(OperandWord w) { return w >> 28; }
    static bool RegisterKind(MUINT32 k) { return k == 0 || k == 6 || k == 10 || k == 11 || k == 12 || k == 13; }
    // A removed record stays in its place with kind 0xFFFF, so Size() alone would count it too.
    static size_t Live(const PassContext& P) {
        size_t n = 0;
        for (MUINT32 i = 0; i < P.m_passForm.Size(); ++i) n += P.m_passForm[i].m_uiKind != 0xFFFF;
        return n;
    }

    void CheckBalance(const std::string& step, const PassContext& P) {
        // Opener kind to closer kind. No kind is both, and no closer serves two openers, so a
        // record's role follows from its kind alone.
        static const std::map<MUINT32, MUINT32> closerOf = {{7, 8},   {11, 13}, {20, 22}, {23, 24},
                                                            {25, 26}, {27, 28}, {29, 30}};
        std::vector<MUINT32> open;
        for (MUINT32 i = 0; i < P.m_passForm.Size(); ++i) {
            const MUINT32 k = P.m_passForm[i].m_uiKind;
            if (closerOf.count(k) != 0) {
                open.push_back(closerOf.at(k));
            } else {
                for (const auto& [o, c] : closerOf)
                    if (k == c) {
                        // Only the innermost opener may be closed: 7, 11, 13, 8 passes, while 7,
                        // 11, 8 fails at the 8 because 13 is due.
                        if (open.empty() || open.back() != c) {
                            Fail(step, "closer of kind " + std::to_string(k) + " at " + std::to_string(i) +
                                           " matches no opener");
                            return;
                        }
                        open.pop_back();
                    }
            }
        }
        if (!open.empty()) Fail(step, "an opener is never closed");
    }

    void CheckOneDefinition(const std::string& step, const PassContext& P) {
        std::set<OperandWord> seen;
        for (MUINT32 i = 0; i < P.m_passForm.Size(); ++i) {
            const OperandWord d = P.m_passForm[i].m_uiDest;
            // The rule is checked only up to the first destination of kind 3; that record and all
            // after it are left out.
            if (Kind(d) == 3) break;
            if (!RegisterKind(Kind(d))) continue;
            // Kind and low 16 bits name a register; the bits between are dropped, so 0x00070040
            // and 0x00080040 count as two definitions of 0x40.
            if (!seen.insert(d & 0xF000FFFF).second)
                Fail(step, "register " + std::to_string(d & 0xFFFF) + " defined twice (at " + std::to_string(i) + ")");
        }
    }

    void CheckLinks(const std::string& step, const PassContext& P) {
        for (MUINT32 i = 0; i < P.m_passForm.Size(); ++i) {
            const IrInstr& I = P.m_passForm[i];
            for (MUINT32 k = 0; k < I.OperandCount(); ++k) {
                const OperandEntry& e = I.m_operands.Entry(k);
                MUINT16 d = 0xFFFF;
                if (RegisterKind(Kind(e.m_uiWord)))
                    for (MUINT32 j = i; j-- > 0;) {
                        // The scan starts at i - 1, so an instruction that reads and writes one
                        // register must link to the earlier definition, not to itself.
                        const OperandWord dj = P.m_passForm[j].m_uiDest;
                        if ((dj & 0xF000FFFF) == (e.m_uiWord & 0xF000FFFF)) {
                            d = static_cast<MUINT16>(j);
                            break;
                        }
                    }
                // Bits 26 and 27 of the operand word tell which lanes are read. With the
                // definition at record 5, 0x04000040 must carry links 5 and 0xFFFF, and 0x0C000040
                // must carry 5 and 5.
                const MUINT16 l0 = (e.m_uiWord & 0x04000000) != 0 ? d : 0xFFFF;
                const MUINT16 l1 = (e.m_uiWord & 0x08000000) != 0 ? d : 0xFFFF;
                if (e.m_usLink0 != l0 || e.m_usLink1 != l1)
                    Fail(step, "links of operand " + std::to_string(k) + " of " + std::to_string(i));
            }
        }
    }

    void CheckCounts(const std::string& step, const PassContext& P) {
        const MUINT32 n = P.m_passForm.Size();
        std::vector<MUINT32> lane0(n), lane1(n), readers(n);
        for (MUINT32 i = 0; i < n; ++i) {
            const IrInstr& I = P.m_passForm[i];
            std::set<MUINT16> distinct;
            for (MUINT32 k = 0; k < I.OperandCount(); ++k) {
                const OperandEntry& e = I.m_operands.Entry(k);
                // Lane counts grow per operand, the reader count once per instruction: two
                // operands that each link both lanes to record 5 give 2/2/1. The test against n
                // passes over 0xFFFF. Removed records are not skipped, so links left in their
                // operands still count.
                if (e.m_usLink0 < n) ++lane0[e.m_usLink0], distinct.insert(e.m_usLink0);
                if (e.m_usLink1 < n) ++lane1[e.m_usLink1], distinct.insert(e.m_usLink1);
            }
            for (MUINT16 d : distinct) ++readers[d];
        }
        for (MUINT32 i = 0; i < n; ++i) {
            const IrInstr& I = P.m_passForm[i];
            if (I.m_usLane0Uses != lane0[i] || I.m_usLane1Uses != lane1[i] || I.m_usReaderCount != readers[i])
                Fail(step, "counts of " + std::to_string(i) + ": " + std::to_string(I.m_usLane0Uses) + "/" +
                               std::to_string(I.m_usLane1Uses) + "/" + std::to_string(I.m_usReaderCount) + " against " +
                               std::to_string(lane0[i]) + "/" + std::to_string(lane1[i]) + "/" +
                               std::to_string(readers[i]));
        }
    }

    void CheckNothingUnread(const std::string& step, const PassContext& P) {
        for (MUINT32 i = 0; i < P.m_passForm.Size(); ++i) {
            const IrInstr& I = P.m_passForm[i];
            if (I.m_uiKind == 0xFFFF) continue;
            const OperandWord d = I.m_uiDest;
            // A destination of kind 14 or 15, or one with neither lane bit set, defines nothing
            // that could be read, so having no readers is no failure there.
            const bool noLane = Kind(d) >= 14 || (d & 0x0C000000) == 0;
            if (I.m_usReaderCount == 0 && Kind(d) != 3 && !noLane)
                Fail(step, "instruction " + std::to_string(i) + " is read by nobody");
        }
    }

    void CheckFinalGroup(const std::string& step, const PassContext& P) {
        // Everything below looks at the first group alone, so any other number of groups ends the
        // check here.
        if (P.m_groupList.Size() != 1) {
            Fail(step, "the group list does not hold one group");
            return;
        }
        const InstrGroup& F = *P.m_groupList.First()->value;
        std::map<MUINT16, size_t> position;
        for (size_t k = 0; k < F.m_vInstructions.Size(); ++k)
            if (!position.emplace(F.m_vInstructions[static_cast<MUINT32>(k)], k).second)
                Fail(step, "instruction " + std::to_string(F.m_vInstructions[static_cast<MUINT32>(k)]) + " twice");
        for (MUINT32 i = 0; i < P.m_passForm.Size(); ++i) {
            const IrInstr& I = P.m_passForm[i];
            // Compared both ways: a labelled record missing from the group fails, and so does a
            // removed or unlabelled one found in it.
            const bool labelled = I.m_uiKind != 0xFFFF && I.m_usTreeId != 0xFFFF;
            if (labelled != (position.count(static_cast<MUINT16>(i)) != 0))
                Fail(step, "instruction " + std::to_string(i) + (labelled ? " labelled but not in" : " in") +
                               " the final group");
        }
        // Backward, every value comes after its definition.
        for (const auto& [x, at] : position) {
            const IrInstr& I = P.m_passForm[x];
            for (MUINT32 k = 0; k < I.OperandCount(); ++k)
                for (MUINT16 d : {I.m_operands.Entry(k).m_usLink0, I.m_operands.Entry(k).m_usLink1}) {
                    const auto it = position.find(d);
                    // The group lists instructions last to first: a reader at position 2 needs its
                    // definition at 3 or later. Definitions outside the group are not judged.
                    if (it != position.end() && it->second <= at)
                        Fail(step, "instruction " + std::to_string(x) + " comes before its definition " +
                                       std::to_string(d) + " read backward");
                }
        }
    }

    void CheckKindOneRows(const std::string& step, const PassContext& P) {
        const MUINT32 n = P.m_passForm.Size(), W = P.m_uiRowLength;
        std::vector<std::set<MUINT32>> closure(n);
        for (MUINT32 i = 0; i < n; ++i) {
            const IrInstr& I = P.m_passForm[i];
            for (MUINT32 k = 0; k < I.OperandCount(); ++k)
                for (MUINT16 d : {I.m_operands.Entry(k).m_usLink0, I.m_operands.Entry(k).m_usLink1}) {
                    // Passes over the 0xFFFF of an unlinked lane, and ensures closure[d] is
                    // already complete, so one forward pass is enough.
                    if (d >= i) continue;
                    // A kind-1 definition adds just its own number and hides what it depends on
                    // itself. If record 3 is number 0, record 8 is number 1 and reads 3, and
                    // record 9 reads only 8, then row 9 holds 1 but not 0.
                    if (P.m_passForm[d].m_uiKind == 1)
                        closure[i].insert(P.m_passForm[d].m_uiKindOneNumber);
                    else
                        closure[i].insert(closure[d].begin(), closure[d].end());
                }
        }
        for (MUINT32 i = 0; i < n; ++i)
            for (MUINT32 b = 0; b < 32 * W; ++b) {
                // Each row takes W words of 32 bits: with W = 2, bit 37 of row 3 is bit 5 of word
                // 7.
                const bool set = (P.m_vDependencyMatrix[i * W + b / 32] >> (b % 32) & 1) != 0;
                if (set != (closure[i].count(b) != 0))
                    Fail(step, "row " + std::to_string(i) + " bit " + std::to_string(b));
            }
    }
};

}  // namespace pipelinecheck
