// The final emission of a compile attempt: a bottom-up schedule of the
// pass form that assigns registers as it places instructions, cut into
// sub-programs of at most 180 estimated words, each written into a
// program that goes to the front of the context's sub-program list.
#include <algorithm>

#include "shader/codegen/CodeGenBlock.h"
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Emission.h"
#include "shader/hw/HwProgram.h"

namespace {

constexpr MUINT32 kCloseWords = 180;
constexpr MINT32 kStartBudget = 16;
constexpr MUINT32 kOutputScanFlags = 0x231;
constexpr MUINT32 kOptionPlainOrder = 6;
constexpr MUINT32 kMaxRestarts = 4 * 17;  // a few full descents of the budget

MINT32 Window(MINT16 a, MINT16 b) { return a > b ? 0 : a == b ? b : b + 1; }

// The layout across sub-programs that a loop marker's node asks for; zeros
// for any other record or a marker without a node.
RefCounted::LoopLink LoopLinkOf(const IrInstr& I) {
    if ((I.m_uiKind != kIrLoopOpen && I.m_uiKind != kIrLoopClose) || I.m_pNode == nullptr) return {};
    I.m_pNode->AddRef();
    const RefCounted::LoopLink link = I.m_pNode->GetLoopLink();
    I.m_pNode->Release();
    return link;
}

// Block markers the walk has no word for (kinds 20 to 30: cases, inline
// loops, regions, plain and function blocks) and that carry no operand:
// nothing reads them and they write nothing, so no turn would ever reach
// them; they leave their region as it becomes current.
void DropInertMarkers(InstrGroup* g, const PassContext& P) {
    for (MUINT32 k = 0; k < g->m_vInstructions.Size();) {
        const MUINT16 i = g->m_vInstructions[k];
        const bool inert = i < P.m_passForm.Size() && P.m_passForm[i].m_uiKind >= kIrCondOpenRetry &&
                           P.m_passForm[i].m_uiKind <= kIrBlockClose && P.m_passForm[i].OperandCount() == 0;
        if (inert)
            g->m_vInstructions.EraseAt(k);
        else
            ++k;
    }
}

// The rank of an entry in the ready order (smaller first): key 3, then
// larger key 2, then larger index; the plain form, larger index alone.
MUINT64 ReadyRank(const EmissionEntry& e, bool bPlain) {
    return bPlain ? 0xFFFFu - e.m_usIndex
                  : static_cast<MUINT64>(e.m_ausKeys[3]) << 32 | static_cast<MUINT64>(0xFFFFu - e.m_ausKeys[2]) << 16 |
                        (0xFFFFu - e.m_usIndex);
}

MBOOL CopyList(EmissionList& to, const EmissionList& from) {
    to.Clear();
    return to.AppendAll(from);
}

// The state of the driver at the start of a turn, to come back to: a later
// placement that gives the same answers up to that turn resumes there. The
// pass form is kept by its checkpoint; the emission lists only grow within
// a sub-program, so their sizes stand for them.
struct TurnState {
    explicit TurnState(const CodeGenContext* pContext) : m_live(pContext) {}
    MUINT32 m_uiTurn = 0;
    MUINT32 m_uiSameAnswers = 0;  // the register state's budgets answering alike so far
    MUINT32 m_uiUndo = 0, m_uiFormSize = 0;
    MUINT32 m_uiEmit = 0, m_uiSecond = 0;
    MUINT32 m_uiTaken = 0;  // members taken out of the region so far
    MUINT32 m_uiMemberTotal = 0;
    MUINT32 m_uiRegionSteps = 0;
    bool m_bRegionStale = false;
    CgList<InstrGroup*>::Node* m_pCursor = nullptr;
    MINT32 m_iExtraWords = 0;
    MUINT32 m_uiFinished = 0, m_uiAppended = 0;
    bool m_bKeptForAnswers = false;  // the answers changed in its turn
    bool m_bKeptForBest = false;     // the best size grew in its turn
    RegisterState m_live;
    EmissionList m_ready;
    CgVector<MUINT32> m_avail;
};

class Driver {
public:
    Driver(CodeGenContext& ctx, PassContext& P, CgVector<HwProgram*>& programs, MUINT32 uiSizeMode,
           bool bEveryLoopWhole)
        : m_ctx(ctx), m_P(P), m_programs(programs), m_live(&ctx), m_snap(&ctx), m_bEveryLoopWhole(bEveryLoopWhole) {
        m_es.m_uiModeFlag = uiSizeMode;
    }
    ~Driver() {
        m_P.m_passForm.StopJournal();
        if (m_pRegion != nullptr) m_pRegion->Release();
        if (m_pSavedRegion != nullptr) m_pSavedRegion->Release();
        if (m_pProgram != nullptr) HwProgram::Destroy(m_pProgram);
        for (TurnState* t : m_turnStates) MDelete(t);
        for (TurnState* t : m_turnPool) MDelete(t);
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    MUINT32 Run();

private:
    CodeGenContext& m_ctx;
    PassContext& m_P;
    CgVector<HwProgram*>& m_programs;
    EmissionState m_es;
    EmissionList m_ready, m_next, m_placed, m_emit, m_second, m_savedReady, m_blockRecords;
    RecordList m_dests, m_sources;
    MUINT32 m_uiStartUndo = 0, m_uiStartFormSize = 0;  // the pass form's checkpoint at the start
    InstrGroup* m_pRegion = nullptr;
    // The region at the sub-program's start, saved before the first region
    // step changes it (only a step replaces the region within a
    // sub-program; the turns take members out through the counts alone).
    InstrGroup* m_pSavedRegion = nullptr;
    bool m_bRegionSaved = false;
    CgList<InstrGroup*>::Node* m_pCursor = nullptr;  // null: the sentinel
    CgList<InstrGroup*>::Node* m_pSavedCursor = nullptr;
    CgVector<MUINT32> m_avail, m_savedAvail;
    RegisterState m_live, m_snap;
    BlockWalkStack m_stack;
    HwProgram* m_pProgram = nullptr;
    CgVector<OperandWord> m_srcWords, m_regWords;
    // How often each instruction stands in the current region's list, and
    // their sum. Turns take members out through the counts alone; the list
    // itself is brought in line (SyncRegion) before anything reads it.
    CgVector<MUINT16> m_members;
    CgVector<MUINT16> m_drops;  // SyncRegion's work array
    MUINT32 m_uiMemberTotal = 0;
    bool m_bRegionStale = false;
    EmissionList m_others;  // OrderReadyList's work arrays: the list in its new order
    CgVector<MUINT64> m_order, m_rest, m_merged;
    // OrderReadyList's last call succeeded: the list is its place-first
    // entry (if any), the others in the order of their ranks, then its
    // place-last entry (if any).
    bool m_bInOrder = false;
    // The ready list is in that order but for the entries the last turn's
    // step joined to it (m_es.m_vJoined), and holds each instruction once.
    bool m_bJoinedOnly = false;
    MUINT32 m_uiAppended = 0;
    MUINT32 m_uiFinished = 0;
    MUINT16 m_usProgram = 0;
    MINT32 m_iBudget = kStartBudget;
    MUINT32 m_uiBestSize = 0;
    MINT32 m_iBestBudget = 0;
    MINT32 m_iTargetSize = -1;
    MINT32 m_iExtraWords = 0;
    MUINT32 m_uiStartCount = 0;
    MUINT32 m_uiRestarts = 0;  // of the sub-program being filled
    // The placement since the sub-program's start (or its last restart):
    // the target size it ran with, and whether it started as any later
    // restart starts (a ready list, the finished flag clear for good).
    MINT32 m_iRunTarget = -1;
    bool m_bPlainStart = false;
    bool m_bEveryLoopWhole;
    // The turn states of the placement since the start: the ones kept (in
    // turn order) and, last, the one of the current turn; the pool holds
    // the rest for reuse. A restart resumes at the latest kept state whose
    // prefix the new budget and target place the same way.
    CgVector<TurnState*> m_turnStates, m_turnPool;
    MUINT32 m_uiTurn = 0;             // turns since the start
    MUINT32 m_uiRegionSteps = 0;      // region steps since the start
    CgVector<MUINT16> m_taken;        // members taken out of the region since the start, in order
    CgVector<MUINT32> m_firstTurnAt;  // per size: 1 + the turn that first reached it (0: none)
    bool m_bTurnStates = true;        // false once working storage failed
    // Turn states are taken once the sub-program may start again: from the
    // first time the file did not fit or the first restart on. Before that
    // no placement since the start had to be undone.
    bool m_bTakeStates = false;

    // A record read only: reads through this do not go into the journal of
    // the pass form.
    const IrInstr& At(MUINT32 i) const { return static_cast<const IrInstrVector&>(m_P.m_passForm)[i]; }
    MUINT32 ModeWord() const { return m_P.m_regionList.Size(); }
    MINT32 LevelWord() const { return static_cast<MINT32>(m_P.m_auiAverages[0]); }
    MUINT32 GroupingFlag() const { return m_P.m_uiRestart; }
    MUINT32 Size() const { return m_emit.Size() + m_second.Size() + static_cast<MUINT32>(m_iExtraWords); }

    MUINT32 SetUp();
    // *pbKept: the placement made since the start stands, since the
    // restart would place the same way and reach the same state.
    MUINT32 Restart(bool* pbKept);
    void StartRun() {
        m_iRunTarget = m_iTargetSize;
        m_bPlainStart = !m_ready.IsEmpty() && m_uiFinished == 0 && m_uiAppended != 0;
    }
    MUINT32 SaveStart();
    // Placement from the start or from a kept turn state: the read range,
    // target and restart bookkeeping as Restart leaves them.
    void DropTurnStates(MUINT32 uiFromTurn);
    void NoteTurnStart();
    bool Resume();
    // The best size grew in the current turn.
    void KeepForBest() {
        if (!m_turnStates.IsEmpty() && m_turnStates.Back()->m_uiTurn == m_uiTurn)
            m_turnStates.Back()->m_bKeptForBest = true;
    }
    void NoteSize(MUINT32 uiTotal) {
        if (uiTotal < m_firstTurnAt.Size() && m_firstTurnAt[uiTotal] == 0) m_firstTurnAt[uiTotal] = m_uiTurn + 1;
    }
    // One turn of the placement: up to the turn's limit of ready entries
    // placed, or the sub-program closed. *pbDone: the emission is complete.
    MUINT32 Turn(bool* pbDone);
    // The state of one turn's scan of the ready list.
    struct TurnScan {
        MUINT32 turnLimit = 1;
        bool ordered = false;
        bool regions = false;  // the program is placed region by region
        bool high = false;     // level above 19: only entries of the first one's rank
        bool turnDeferred = false;
        MUINT32 placedInTurn = 0;
        MINT32 firstCandidate = -1;
        // The snapshot equals the register state: set when a try puts it
        // back, so that the next try need not take it again.
        bool snapCurrent = false;
    };
    enum class Admission { kTry, kNotNow, kRefused };
    MUINT32 CloseSpent(bool* pbDone);
    MUINT32 BeginTurn(TurnScan& s);
    bool TryEntry(TurnScan& s, MUINT32* pj, MUINT32* puiAnswer);
    Admission Admit(TurnScan& s, MUINT32 j);
    MUINT32 CloseAtLoopMarker(TurnScan& s, EmissionEntry& E);
    MUINT32 TrySecondPredicateRun(TurnScan& s, MUINT32* pj, bool* pbFailed);
    bool NoteSampleAvailability(MUINT16 i);
    MUINT32 MapSources(MUINT16 i, MUINT32 nsrc, bool bConflict, bool* pbDeferred);
    MUINT32 MapDest(MUINT16 i, MUINT32 nsrc, OperandWord* pDreg, bool* pbMapped, bool* pbDeferred);
    MUINT32 ShareSource(MUINT16 i, MUINT32 nsrc, OperandWord Dreg, bool bCrossing);
    void Defer(TurnScan& s, EmissionEntry& E);
    MUINT32 Place(TurnScan& s, EmissionEntry& E, MUINT32 kind, MUINT32 nsrc, OperandWord Dreg, bool* pbClose);
    MUINT32 EndTurn(const TurnScan& s);
    MUINT32 OrderReadyList();
    // OrderReadyList when only the joined entries are out of place.
    MUINT32 PlaceJoined(bool bPlain);
    MUINT32 CloseCheck(bool bBoundary, MUINT16 usCause);
    MUINT32 Close(bool bBoundary, MUINT16 usCause);
    MUINT32 FinalClose();
    MUINT32 WriteProgram(HwProgram& program);
    MUINT32 InsertProgram(HwProgram* p);
    // The next ready list becomes the current one, the next one empty.
    void TakeNextList() {
        m_ready.Swap(m_next);
        m_next.Clear();
        m_bJoinedOnly = false;
    }
    void ClearAvail() {
        for (MUINT32& w : m_avail) w = 0;
    }
    MUINT32 RegionStep();
    // The turns ask for membership at every entry: the member counts are
    // kept beside the current region's list, counted again whenever the
    // list is replaced.
    MUINT32 CountMembers();
    bool IsMember(MUINT16 i) const { return i < m_members.Size() && m_members[i] != 0; }
    // As taking the first occurrence out of the region's list.
    bool RemoveMember(MUINT16 i) {
        if (!IsMember(i)) return false;
        if (!m_taken.PushBack(i)) m_bTurnStates = false;
        --m_members[i];
        --m_uiMemberTotal;
        m_bRegionStale = true;
        return true;
    }
    MUINT32 SyncRegion();
    // The counts after the ready-list step took instructions out of the
    // region's list, which agreed with them before: as CountMembers.
    MUINT32 CountTakenMembers() {
        if (!m_es.m_bRegionTakenKept) return CountMembers();
        for (MUINT16 i : m_es.m_vRegionTaken) {
            if (i >= m_members.Size() || m_members[i] == 0) return CountMembers();
            --m_members[i];
        }
        m_uiMemberTotal = m_pRegion->m_vInstructions.Size();
        m_bRegionStale = false;
        return kCodeGenSuccess;
    }
    MUINT32 Collect(MUINT32 uiMode) {
        const MUINT32 r = m_es.CollectReady(&m_uiAppended, m_P, m_usProgram, m_ready, m_next, m_pRegion, uiMode);
        if (uiMode == 0) m_uiFinished = m_uiAppended == 0 ? 1 : 0;
        return r;
    }
    void Lower(MINT32 k) {
        const MINT32 by = k / 2 > 1 ? k / 2 : 1;
        m_iBudget = m_iBudget - by > 0 ? m_iBudget - by : 0;
    }
};

MUINT32 Driver::SetUp() {
    const MUINT32 room = 256;
    for (EmissionList* l : {&m_ready, &m_next, &m_placed, &m_emit, &m_second}) l->Reserve(room);
    m_dests.Reserve(room);
    m_sources.Reserve(room);
    m_live.Reset(0, 0);
    if (ChooseLoopLayouts(m_P, m_bEveryLoopWhole) < 0 || !m_es.NotePartlyCarried(m_P)) return kCodeGenFailure;
    m_pRegion = InstrGroup::Create();
    m_pSavedRegion = InstrGroup::Create();
    if (m_pRegion == nullptr || m_pSavedRegion == nullptr) return kCodeGenFailure;
    if (m_P.m_uiRowLength != 0) {
        if (!m_avail.Assign(m_P.m_uiRowLength, 0) || !m_savedAvail.Assign(m_P.m_uiRowLength, 0)) return kCodeGenFailure;
    }
    // The instructions writing outputs, the last found first.
    MINT32 outputs[32];
    for (MINT32& o : outputs) o = -1;
    MINT32 depthKill = -1;
    MUINT32 count = 0;
    for (MINT32 cursor = static_cast<MINT32>(m_P.m_passForm.Size()) - 1; cursor >= 0 && count < 32;) {
        const MINT32 i = IrSearchBackward(m_P, cursor, kOutputBothLanes, kOutputScanFlags);
        if (i < 0) break;
        const MUINT32 index = OperandRegister(At(static_cast<MUINT32>(i)).m_uiDest);
        if (index == 0xFFFE)
            depthKill = i;
        else if (index > 31)
            return kCodeGenFailure;
        else
            outputs[index] = i;
        ++count;
        if (i == 0) break;
        cursor = i - 1;
    }
    for (MUINT32 k = 0; k <= 32; ++k) {
        const MINT32 i = k < 32 ? outputs[k] : depthKill;
        if (i < 0) continue;
        EmissionEntry e;
        e.m_uiSpare = 0;
        e.Init(static_cast<MUINT16>(i), 0);
        e.CopyKeys(At(static_cast<MUINT32>(i)));
        if (!m_ready.PushBack(e)) return kCodeGenFailure;
    }
    if (CgList<InstrGroup*>::Node* last = m_P.m_regionList.Last()) {
        if (!m_pRegion->CopyFrom(*last->value)) return kCodeGenFailure;
        DropInertMarkers(m_pRegion, m_P);
    }
    if (CountMembers() != kCodeGenSuccess) return kCodeGenFailure;
    m_pCursor = nullptr;
    m_uiStartCount = count;
    m_live.Reset(kStartBudget, static_cast<MINT32>(count));
    return SaveStart();
}

// The start of a sub-program, to come back to.
MUINT32 Driver::SaveStart() {
    m_P.m_passForm.StartJournal();
    m_uiStartFormSize = m_P.m_passForm.Size();
    if (!CopyList(m_savedReady, m_ready) || !m_P.m_passForm.Checkpoint(&m_uiStartUndo)) return kCodeGenFailure;
    m_bRegionSaved = false;
    m_pSavedCursor = m_pCursor;
    DropTurnStates(0);
    m_bTakeStates = false;
    StartRun();
    return kCodeGenSuccess;
}

// The states of the turns from the one given on go back to the pool.
void Driver::DropTurnStates(MUINT32 uiFromTurn) {
    while (!m_turnStates.IsEmpty() && m_turnStates.Back()->m_uiTurn >= uiFromTurn) {
        if (!m_turnPool.PushBack(m_turnStates.Back())) MDelete(m_turnStates.Back());
        m_turnStates.PopBack();
    }
    if (uiFromTurn == 0) {
        m_uiTurn = 0;
        m_uiRegionSteps = 0;
        m_taken.Clear();
        m_firstTurnAt.Clear();
        if (!m_firstTurnAt.Assign(kCloseWords + 64, 0)) m_bTurnStates = false;
    } else {
        for (MUINT32& t : m_firstTurnAt)
            if (t > uiFromTurn) t = 0;
    }
}

// A turn begins: the state of the turn before is kept when its answers
// told budgets apart or it reached the best size, and this turn's state is
// taken.
void Driver::NoteTurnStart() {
    if (!m_bTurnStates || !m_bTakeStates) return;
    if (!m_turnStates.IsEmpty()) {
        TurnState* last = m_turnStates.Back();
        if (last->m_uiTurn + 1 == m_uiTurn) {
            last->m_bKeptForAnswers = last->m_uiSameAnswers != m_live.m_uiSameAnswerBudgets;
            if (!last->m_bKeptForAnswers && !last->m_bKeptForBest) {
                if (!m_turnPool.PushBack(last)) MDelete(last);
                m_turnStates.PopBack();
            }
        }
    }
    TurnState* t = nullptr;
    if (!m_turnPool.IsEmpty()) {
        t = m_turnPool.Back();
        m_turnPool.PopBack();
    } else {
        t = MNew<TurnState>(&m_ctx);
    }
    if (t == nullptr || !m_turnStates.PushBack(t)) {
        if (t != nullptr) MDelete(t);
        m_bTurnStates = false;
        return;
    }
    t->m_uiTurn = m_uiTurn;
    t->m_uiSameAnswers = m_live.m_uiSameAnswerBudgets;
    t->m_uiFormSize = m_P.m_passForm.Size();
    t->m_uiEmit = m_emit.Size();
    t->m_uiSecond = m_second.Size();
    t->m_uiTaken = m_taken.Size();
    t->m_uiMemberTotal = m_uiMemberTotal;
    t->m_uiRegionSteps = m_uiRegionSteps;
    t->m_bRegionStale = m_bRegionStale;
    t->m_pCursor = m_pCursor;
    t->m_iExtraWords = m_iExtraWords;
    t->m_uiFinished = m_uiFinished;
    t->m_uiAppended = m_uiAppended;
    t->m_bKeptForAnswers = t->m_bKeptForBest = false;
    m_live.CopyTo(t->m_live);
    const bool ok =
        m_P.m_passForm.Checkpoint(&t->m_uiUndo) && CopyList(t->m_ready, m_ready) &&
        t->m_avail.Assign(m_avail.Size(), 0) && t->m_live.m_vKind2.Size() == m_live.m_vKind2.Size() &&
        t->m_live.m_vKind1.Size() == m_live.m_vKind1.Size() && t->m_live.m_vKind9.Size() == m_live.m_vKind9.Size() &&
        t->m_live.m_vKind8.Size() == m_live.m_vKind8.Size() && t->m_live.m_vExtra.Size() == m_live.m_vExtra.Size();
    if (!ok) {
        m_bTurnStates = false;
        return;
    }
    for (MUINT32 w = 0; w < m_avail.Size(); ++w) t->m_avail[w] = m_avail[w];
}

// Placement from the latest kept turn state whose prefix the budget and
// target now in force place as the placement since the start did: every
// answer up to that turn the same under the new budget, and no size the
// new target stops at reached before it. False: from the start.
bool Driver::Resume() {
    if (!m_bTurnStates || !m_bPlainStart || m_uiFinished != 0) return false;
    MUINT32 bound = 0xFFFFFFFFu;  // the turn in which the new target would stop
    if (m_iTargetSize != m_iRunTarget && m_iTargetSize >= 0) {
        const MUINT32 t = static_cast<MUINT32>(m_iTargetSize);
        if (t >= m_firstTurnAt.Size()) return false;
        if (m_firstTurnAt[t] != 0) bound = m_firstTurnAt[t] - 1;
    }
    MUINT32 k = m_turnStates.Size();
    while (k > 0) {
        const TurnState* t = m_turnStates[k - 1];
        if (t->m_uiTurn != 0 && t->m_uiTurn <= bound && t->m_uiRegionSteps == m_uiRegionSteps &&
            t->m_uiSameAnswers >> m_iBudget & 1)
            break;
        --k;
    }
    if (k == 0) return false;
    TurnState* t = m_turnStates[k - 1];
    if (!m_P.m_passForm.RestoreCheckpoint(t->m_uiUndo, t->m_uiFormSize)) return false;
    m_bJoinedOnly = false;
    if (!CopyList(m_ready, t->m_ready)) return false;
    m_next.Clear();
    m_placed.Clear();
    m_dests.Clear();
    m_sources.Clear();
    while (m_emit.Size() > t->m_uiEmit) m_emit.PopBack();
    while (m_second.Size() > t->m_uiSecond) m_second.PopBack();
    while (m_taken.Size() > t->m_uiTaken) {
        ++m_members[m_taken.Back()];
        m_taken.PopBack();
    }
    m_uiMemberTotal = t->m_uiMemberTotal;
    m_bRegionStale = t->m_bRegionStale;
    m_pCursor = t->m_pCursor;
    m_iExtraWords = t->m_iExtraWords;
    m_uiFinished = t->m_uiFinished;
    m_uiAppended = t->m_uiAppended;
    t->m_live.CopyTo(m_live);
    m_live.m_uiSameAnswerBudgets = t->m_uiSameAnswers;
    m_live.MoveReadRange(m_iBudget);
    for (MUINT32 w = 0; w < m_avail.Size(); ++w) m_avail[w] = t->m_avail[w];
    m_uiTurn = t->m_uiTurn;
    DropTurnStates(m_uiTurn);  // this turn's state is taken again as it begins
    m_iRunTarget = m_iTargetSize;
    return true;
}

MUINT32 Driver::Restart(bool* pbKept) {
    *pbKept = false;
    // Budgets fall and the best one is tried once more: a sub-program that
    // restarts more often than that goes round in a circle.
    if (++m_uiRestarts > kMaxRestarts) return kCodeGenFailure;
    m_bTakeStates = true;
    ++m_P.m_uiEmissionRestarts;
    // A placement is a function of its start, the budget and the target
    // size (the best size and budget it only updates). When the register
    // state would have answered every question that read the budget the
    // same way under the new one, placing again from the start gives the
    // same instructions, registers and lists, and ends at the same point;
    // only the read range differs. (Its best-size updates do not happen
    // again: every size it reached with the pressure fitting is at most the
    // best size now.)
    if (m_bPlainStart && m_uiFinished == 0 && m_iTargetSize == m_iRunTarget && m_live.GivesSameAnswersAt(m_iBudget)) {
        m_live.MoveReadRange(m_iBudget);
        *pbKept = true;
        return kCodeGenSuccess;
    }
    if (Resume()) return kCodeGenSuccess;
    m_bJoinedOnly = false;
    if (!CopyList(m_ready, m_savedReady) || !m_P.m_passForm.RestoreCheckpoint(m_uiStartUndo, m_uiStartFormSize))
        return kCodeGenFailure;
    if ((m_bRegionSaved && !m_pRegion->CopyFrom(*m_pSavedRegion)) || CountMembers() != kCodeGenSuccess)
        return kCodeGenFailure;
    m_placed.Clear();
    m_dests.Clear();
    m_sources.Clear();
    m_emit.Clear();
    m_second.Clear();
    m_live.Reset(m_iBudget, static_cast<MINT32>(m_uiStartCount));
    ClearAvail();
    m_iExtraWords = 0;
    m_pCursor = m_pSavedCursor;
    DropTurnStates(0);
    StartRun();
    return kCodeGenSuccess;
}

MUINT32 Driver::OrderReadyList() {
    const bool plain = m_ctx.GetOption(kOptionPlainOrder) != 0;
    // The place-last entry, then the place-first one, leave the others (a
    // later such entry replaces an earlier one, which leaves the list).
    // Each of the others, in turn, goes before the first entry already
    // placed that it must follow: larger key 3 (plain form: smaller index);
    // among equal keys 3, smaller key 2; among equal keys 2, smaller index.
    // That keeps the placed entries sorted, so the result is the others
    // sorted by that order, entries of equal standing in their former order,
    // as 64-bit keys sort: key 3, key 2 and the index, then the place in the
    // list, which the 16 low bits hold. The list comes mostly sorted from the
    // turn before: the entries that continue the ascending run stay, the
    // rest are sorted on their own and merged in.
    const MUINT32 size = m_ready.Size();
    m_bInOrder = false;
    if (size > 0x10000 || !m_order.Reserve(size) || !m_rest.Reserve(size) || !m_merged.Reserve(size)) return 0;
    if (m_bJoinedOnly) return PlaceJoined(plain);
    MUINT32 last = size, first = size, flagged = 0;
    // The keys go straight into the reserved arrays; their sizes are set after.
    MUINT64* const order0 = m_order.Data();
    MUINT64* const rest0 = m_rest.Data();
    MUINT64* orderEnd = order0;
    MUINT64* restEnd = rest0;
    const EmissionEntry* const entries = m_ready.Data();
    for (MUINT32 k = 0; k < size; ++k) {
        const EmissionEntry& e = entries[k];
        if ((e.m_uiPlaceLast | e.m_uiPlaceFirst) != 0) {
            (e.m_uiPlaceLast != 0 ? last : first) = k;
            ++flagged;
            continue;
        }
        const MUINT64 key = ReadyRank(e, plain) << 16 | k;
        if (orderEnd == order0 || orderEnd[-1] < key)
            *orderEnd++ = key;
        else
            *restEnd++ = key;
    }
    m_order.SetWritten(static_cast<MUINT32>(orderEnd - order0));
    m_rest.SetWritten(static_cast<MUINT32>(restEnd - rest0));
    m_bInOrder = true;
    if (flagged == 0 && m_rest.IsEmpty()) return 1;  // in order already
    const CgVector<MUINT64>* order = &m_order;
    if (!m_rest.IsEmpty()) {
        std::sort(m_rest.begin(), m_rest.end());
        std::merge(m_order.begin(), m_order.end(), m_rest.begin(), m_rest.end(), m_merged.Data());
        m_merged.SetWritten(m_order.Size() + m_rest.Size());
        order = &m_merged;
    }
    EmissionList& to = m_others;
    to.Clear();
    if (!to.Reserve(size)) return 0;
    if (first < size) to.PushBack(m_ready[first]);
    // Runs of neighbours in the list go over together.
    for (MUINT32 a = 0; a < order->Size();) {
        const MUINT32 from = static_cast<MUINT32>((*order)[a] & 0xFFFF);
        MUINT32 b = a + 1;
        while (b < order->Size() && static_cast<MUINT32>((*order)[b] & 0xFFFF) == from + (b - a)) ++b;
        to.AppendRange(&m_ready[from], b - a);  // room reserved
        a = b;
    }
    if (last < size) to.PushBack(m_ready[last]);
    m_ready.Swap(to);
    return 1;
}

// The others keep their order, and each joined entry (it has no placement
// flag) goes before the first of them of larger rank: no two entries have
// one rank, since no instruction stands twice. The place-first and
// place-last entries stay at the ends. (The work arrays have room for the
// list.)
MUINT32 Driver::PlaceJoined(bool bPlain) {
    const CgVector<MUINT32>& joined = m_es.m_vJoined;
    const MUINT32 size = m_ready.Size();
    EmissionList& to = m_others;
    to.Clear();
    if (!to.Reserve(size)) return 0;
    m_rest.Clear();
    MUINT32 from = 0;
    for (MUINT32 p : joined) {
        if (p < from || p >= size) return 0;  // positions ascend within the list
        to.AppendRange(&m_ready[from], p - from);
        m_rest.PushBack(ReadyRank(m_ready[p], bPlain) << 16 | p);
        from = p + 1;
    }
    to.AppendRange(&m_ready[from], size - from);
    std::sort(m_rest.begin(), m_rest.end());
    const bool front = !to.IsEmpty() && to[0].m_uiPlaceFirst != 0 && to[0].m_uiPlaceLast == 0;
    const bool back = !to.IsEmpty() && to.Back().m_uiPlaceLast != 0;
    for (MUINT64 key : m_rest) {
        const MUINT64 rank = key >> 16;
        const EmissionEntry* at =
            std::upper_bound(to.begin() + (front ? 1 : 0), to.end() - (back ? 1 : 0), rank,
                             [bPlain](MUINT64 r, const EmissionEntry& e) { return r < ReadyRank(e, bPlain); });
        to.InsertAt(static_cast<MUINT32>(at - to.begin()), m_ready[static_cast<MUINT32>(key & 0xFFFF)]);
    }
    m_ready.Swap(to);
    m_bInOrder = true;
    return 1;
}

// The region before the cursor, once the current one is done.
MUINT32 Driver::RegionStep() {
    CgList<InstrGroup*>::Node* c = m_pCursor == nullptr ? m_P.m_regionList.Last() : m_P.m_regionList.Prev(m_pCursor);
    if (c == nullptr) return kCodeGenFailure;
    CgList<InstrGroup*>::Node* before = m_P.m_regionList.Prev(c);
    if (before == nullptr) return kCodeGenFailure;  // no region before the first
    if (!m_bRegionSaved) {
        if (!m_pSavedRegion->CopyFrom(*m_pRegion)) return kCodeGenFailure;
        m_bRegionSaved = true;
    }
    ++m_uiRegionSteps;
    m_pCursor = c;
    if (!m_pRegion->CopyFrom(*before->value)) return kCodeGenFailure;
    DropInertMarkers(m_pRegion, m_P);
    if (CountMembers() != kCodeGenSuccess) return kCodeGenFailure;
    const MUINT16 lastI = m_pRegion->m_usCloser, firstI = m_pRegion->m_usOpener;
    for (int pass = 0; pass < 2; ++pass) {
        const MUINT16 i = pass == 0 ? lastI : firstI;
        if (i == 0xFFFF || !IsMember(i) || i >= m_P.m_passForm.Size()) continue;
        EmissionEntry e;
        e.m_uiSpare = 0;
        e.Clear();
        e.m_usIndex = i;
        e.CopyKeys(At(i));
        e.m_uiAssign = 0;
        if (pass == 0)
            e.m_uiPlaceFirst = 1;
        else
            e.m_uiPlaceLast = 1;
        m_bJoinedOnly = false;
        if (!m_ready.InsertAt(0, e)) return kCodeGenFailure;
    }
    return kCodeGenSuccess;
}

MUINT32 Driver::CountMembers() {
    MUINT32 bound = 0;
    for (MUINT16 m : m_pRegion->m_vInstructions) bound = m + 1u > bound ? m + 1u : bound;
    if (!m_members.Assign(bound, 0)) return kCodeGenFailure;
    for (MUINT16 m : m_pRegion->m_vInstructions) ++m_members[m];
    m_uiMemberTotal = m_pRegion->m_vInstructions.Size();
    m_bRegionStale = false;
    return kCodeGenSuccess;
}

// The region's list as the members taken out one by one would have left
// it: of each instruction, as many first occurrences dropped as were taken,
// that is, its last occurrences kept, as many as its count. (The counts
// cover every instruction of the list.)
MUINT32 Driver::SyncRegion() {
    if (!m_bRegionStale) return kCodeGenSuccess;
    CgVector<MUINT16>& list = m_pRegion->m_vInstructions;
    // The occurrences kept so far, from the end; only those of the list's
    // instructions are read, so only those are cleared.
    if (!m_drops.GrowTo(m_members.Size(), 0)) return kCodeGenFailure;
    for (MUINT16 m : list) m_drops[m] = 0;
    const MUINT32 size = list.Size();
    MUINT32 kept = size;  // the kept ones gather at the tail, in order
    for (MUINT32 k = size; k-- > 0;) {
        const MUINT16 m = list[k];
        if (m_drops[m] < m_members[m]) {
            ++m_drops[m];
            list[--kept] = m;
        }
    }
    for (MUINT32 k = kept; k < size; ++k) list[k - kept] = list[k];
    list.SetWritten(size - kept);
    m_bRegionStale = false;
    return kCodeGenSuccess;
}

MUINT32 Driver::InsertProgram(HwProgram* p) {
    if (m_programs.Size() >= CodeGenContext::kMaxSubPrograms) return kCodeGenListFull;
    if (!m_programs.InsertAt(0, p)) return kCodeGenFailure;
    return kCodeGenSuccess;
}

MUINT32 Driver::WriteProgram(HwProgram& program) {
    // The placement stands: no restart comes back into it.
    m_P.m_passForm.EndCheckpoints();
    DropTurnStates(0);
    for (MUINT32 k = m_ready.Size(); k-- > 0;) {
        // The other half of a sample, ready here too, writes the record
        // both halves share.
        const MUINT16 i = m_ready[k].m_usIndex;
        bool partnerReady = false;
        if (i < m_P.m_passForm.Size() && At(i).m_uiKind == kIrSample)
            for (MUINT32 j = 0; j < m_ready.Size() && !partnerReady; ++j)
                partnerReady = j != k && m_ready[j].m_usIndex == At(i).m_usPartner;
        if (!m_es.EmitDeferredSample(m_P, i, m_live, program, partnerReady)) return kCodeGenFailure;
    }
    OperandWord y1, y2, y3;
    m_live.ReserveScratchTriple(&y1, &y2, &y3);
    if (!m_live.WriteToProgram(program)) return kCodeGenFailure;
    m_stack.Clear();
    if (!m_stack.Push(0xFFFF, 0, 0)) return kCodeGenFailure;
    m_live.EmitSecondLevelLoads(program);
    if (m_live.m_uiScratchOperand != kNoRegister) m_live.EmitScratchSequence(program, y1, y2, y3);
    m_es.m_uiLastWritten = m_es.m_uiPrevLastWritten = 1;
    m_es.m_uiFreeSlots = m_es.m_uiUsedSlots = 0;
    m_es.m_nesting.Clear();
    for (EmissionList* l : {&m_second, &m_emit})
        for (MUINT32 k = l->Size(); k-- > 0;)
            if (!m_es.WalkRecord(m_P, program, m_stack, (*l)[k].m_usIndex)) return kCodeGenFailure;
    return m_stack.Count() == 1 ? kCodeGenSuccess : kCodeGenFailure;
}

MUINT32 Driver::FinalClose() {
    HwProgram* p = HwProgram::Create();
    if (p == nullptr) return kCodeGenFailure;
    const MUINT32 r = InsertProgram(p);
    if (r != kCodeGenSuccess) {
        HwProgram::Destroy(p);
        return r;
    }
    const MUINT32 w = WriteProgram(*p);
    if (w != kCodeGenSuccess) return w;
    return m_blockRecords.IsEmpty() ? kCodeGenSuccess : kCodeGenFailure;
}

MUINT32 Driver::Close(bool bBoundary, MUINT16 usCause) {
    HwProgram* p = HwProgram::Create();
    if (p == nullptr) return kCodeGenFailure;
    if (!bBoundary) {
        const MUINT32 r = InsertProgram(p);
        if (r != kCodeGenSuccess) {
            HwProgram::Destroy(p);
            return r;
        }
    } else {
        m_pProgram = p;  // owned here until inserted
    }
    if (!m_placed.IsEmpty()) {
        if (!Collect(0)) return kCodeGenFailure;
        TakeNextList();
    }
    const MUINT32 w = WriteProgram(*p);
    if (w != kCodeGenSuccess) return w;
    if (SyncRegion() != kCodeGenSuccess || !Collect(1) || CountTakenMembers() != kCodeGenSuccess)
        return kCodeGenFailure;  // it may take samples out of the region
    m_ready.Clear();
    m_placed.Clear();
    m_dests.Clear();
    m_sources.Clear();
    m_emit.Clear();
    m_second.Clear();
    m_uiStartCount = m_next.Size();
    m_live.Reset(kStartBudget, static_cast<MINT32>(m_uiStartCount));
    MUINT16 nextNumber = static_cast<MUINT16>(m_usProgram + 1);
    if (bBoundary) {
        m_pProgram = nullptr;
        // A program of no words still stores the values it declares as
        // outputs (a definition that needs no word, such as a loop-carried
        // value no instruction computes): dropped, it would leave a later
        // program reading a link value that no program stored.
        if (p->m_uiWordCount != 0 || p->m_ucOutputDeclCount != 0) {
            const MUINT32 r = InsertProgram(p);
            if (r != kCodeGenSuccess) {
                HwProgram::Destroy(p);
                return r;
            }
        } else {
            HwProgram::Destroy(p);
            nextNumber = m_usProgram;
        }
        const IrInstr& I = At(usCause);
        if (I.m_uiKind == kIrLoopClose) {
            EmissionEntry rec;
            rec.m_uiSpare = 0;
            rec.Init(usCause, static_cast<MUINT16>(m_programs.Size()));
            if (!m_blockRecords.PushBack(rec)) return kCodeGenFailure;
        } else if (I.m_uiKind == kIrLoopOpen) {
            // The loop's open: the programs since its close are its body.
            if (m_blockRecords.IsEmpty()) return kCodeGenFailure;
            const EmissionEntry rec = m_blockRecords.Back();
            const RefCounted::LoopLink link = LoopLinkOf(I);
            const IrInstr& close = At(rec.m_usIndex);
            // A loop that opens before any sub-program exists has nothing
            // to repeat, and the last index of an empty list would wrap.
            if (m_programs.IsEmpty()) return kCodeGenFailure;
            const MUINT32 last = m_programs.Size() - 1;
            // Two loops whose bodies end in one program (nested loops with
            // nothing after the inner one) cannot both repeat it: the second
            // link would overwrite the first one's count and length.
            if (link.m_uiHardware != 0 && rec.m_usTag <= last && m_programs[last - rec.m_usTag]->m_usReserved != 0)
                return kCodeGenFailure;
            const MUINT32 r =
                link.m_uiHardware != 0
                    ? m_es.LinkLoopPairs(m_programs, I, close, last, rec.m_usTag, link.m_uiRepeat)
                    : m_es.UnrollLoop(m_P.m_usNewRegisters, m_programs, I, close, last, rec.m_usTag, link.m_usCopies);
            if (r != kCodeGenSuccess) return r;
            m_blockRecords.PopBack();
        }
    }
    TakeNextList();
    m_usProgram = nextNumber;
    m_uiRestarts = 0;
    m_iBudget = kStartBudget;
    m_iBestBudget = 0;
    m_iTargetSize = -1;
    m_uiBestSize = 0;
    m_iExtraWords = 0;
    return SaveStart();
}

MUINT32 Driver::CloseCheck(bool bBoundary, MUINT16 usCause) {
    if (m_placed.IsEmpty() && m_emit.IsEmpty()) return kCodeGenFailure;
    ClearAvail();
    for (;;) {
        MINT32 k = 0;
        if (m_live.CheckPressureToClose(&k)) {
            if (m_iBudget == m_iBestBudget) return Close(bBoundary, usCause);
            m_iBudget = m_iBestBudget;
            m_iTargetSize = static_cast<MINT32>(m_uiBestSize);
        } else {
            if (m_iBudget == 0) return kCodeGenFailure;  // it does not fit at budget 0: no restart can help
            Lower(k);
        }
        bool kept = false;
        const MUINT32 r = Restart(&kept);
        if (r != kCodeGenSuccess || !kept) return r;
        // The placement again would come back to this check.
    }
}

MUINT32 Driver::Run() {
    MUINT32 r = SetUp();
    if (r != kCodeGenSuccess) return r;
    for (;;) {
        bool done = false;
        r = Turn(&done);
        if (done || r != kCodeGenSuccess) return r;
    }
}

MUINT32 Driver::Turn(bool* pbDone) {
    if (m_ready.IsEmpty() || m_uiFinished != 0) {
        if (m_emit.IsEmpty()) {
            *pbDone = true;
            return kCodeGenSuccess;
        }
        const MUINT32 r = CloseSpent(pbDone);
        if (*pbDone || r != kCodeGenSuccess) return r;
    }
    TurnScan s;
    if (const MUINT32 r = BeginTurn(s); r != kCodeGenSuccess) return r;
    for (MUINT32 j = 0; j < m_ready.Size() && s.placedInTurn < s.turnLimit; ++j) {
        MUINT32 answer = kCodeGenSuccess;
        if (TryEntry(s, &j, &answer)) return answer;
    }
    return EndTurn(s);
}

// Nothing is ready (or the sub-program is finished): the sub-program closes
// once the register pressure lets it, the budget lowered and the placement
// restarted until it does. *pbDone: it closed, and the answer is the
// close's. Success without it: a restart placed anew, and the turn goes on.
MUINT32 Driver::CloseSpent(bool* pbDone) {
    for (bool kept = true; kept;) {
        MINT32 k = 0;
        if (m_live.CheckPressureToClose(&k)) {
            *pbDone = true;
            return FinalClose();
        }
        if (m_iBudget == 0) return kCodeGenFailure;
        Lower(k);
        // Kept: the placement again would come back to this test.
        if (Restart(&kept) != kCodeGenSuccess) return kCodeGenFailure;
    }
    return kCodeGenSuccess;
}

MUINT32 Driver::BeginTurn(TurnScan& s) {
    NoteTurnStart();
    m_dests.Clear();
    m_sources.Clear();
    s.turnLimit = LevelWord() <= 19 ? 2 : 1;
    if (ModeWord() > 1 && m_uiMemberTotal == 0 && RegionStep() != kCodeGenSuccess) return kCodeGenFailure;
    s.ordered = LevelWord() >= 1 || m_ctx.GetOption(kOptionPlainOrder) != 0;
    if (s.ordered && !OrderReadyList()) return kCodeGenFailure;
    s.regions = ModeWord() > 1;
    s.high = LevelWord() > 19;
    return kCodeGenSuccess;
}

// The entry goes to a later turn: the register state and the sample
// availability as they were before its try.
void Driver::Defer(TurnScan& s, EmissionEntry& E) {
    s.turnDeferred = true;
    E.m_uiDeferred = 1;
    m_live.RestoreFrom(m_snap);
    s.snapCurrent = true;
    for (MUINT32 w = 0; w < m_avail.Size(); ++w) m_avail[w] = m_savedAvail[w];
}

// One entry of the ready list tried: true when the turn ends with
// *puiAnswer. A run of kind-16 entries moves *pj to its last entry.
bool Driver::TryEntry(TurnScan& s, MUINT32* pj, MUINT32* puiAnswer) {
    const auto answer = [puiAnswer](MUINT32 r) {
        *puiAnswer = r;
        return true;
    };
    const MUINT32 j = *pj;
    EmissionEntry& E = m_ready[j];
    const MUINT16 i = E.m_usIndex;
    switch (Admit(s, j)) {
    case Admission::kRefused: return answer(kCodeGenFailure);
    case Admission::kNotNow: return false;
    case Admission::kTry: break;
    }
    const MUINT32 kind = At(i).m_uiKind;
    if ((kind == kIrLoopOpen || kind == kIrLoopClose) && LoopLinkOf(At(i)).m_uiSubPrograms != 0)
        return answer(CloseAtLoopMarker(s, E));
    if (!s.snapCurrent) m_live.SaveTo(m_snap);
    s.snapCurrent = false;
    const MUINT32 nsrc = At(i).OperandCount();
    if (!m_srcWords.Assign(nsrc, kNoRegister) || !m_regWords.Assign(nsrc, kNoRegister)) return answer(kCodeGenFailure);
    if (kind == kIrSecondPredicate) {
        bool failed = false;
        if (TrySecondPredicateRun(s, pj, &failed) != kCodeGenSuccess) return answer(kCodeGenFailure);
        if (failed) return false;
    }
    const bool conflict = NoteSampleAvailability(i);
    bool deferred = false;
    if (MapSources(i, nsrc, conflict, &deferred) != kCodeGenSuccess) return answer(kCodeGenFailure);
    if (deferred) {
        Defer(s, E);
        return false;
    }
    OperandWord Dreg = At(i).m_uiDest;
    bool destMapped = false;
    if (MapDest(i, nsrc, &Dreg, &destMapped, &deferred) != kCodeGenSuccess) return answer(kCodeGenFailure);
    if (deferred) {
        Defer(s, E);
        return false;
    }
    s.snapCurrent = false;
    bool close = false;
    const MUINT32 r = Place(s, E, kind, nsrc, destMapped ? Dreg : At(i).m_uiDest, &close);
    if (r != kCodeGenSuccess) return answer(r);
    if (close) return answer(CloseCheck(true, i));
    return false;
}

// Whether the entry may be tried in this turn: entries outside the region,
// the region's opener while others remain, entries tagged for a later
// sub-program, samples, read values and entries of another rank wait.
Driver::Admission Driver::Admit(TurnScan& s, MUINT32 j) {
    EmissionEntry& E = m_ready[j];
    const MUINT16 i = E.m_usIndex;
    if (i >= m_P.m_passForm.Size()) return Admission::kRefused;
    if (s.regions && !IsMember(i)) return Admission::kNotNow;
    if (s.regions && i == m_pRegion->m_usOpener && m_uiMemberTotal != 1) return Admission::kNotNow;
    if (s.regions && m_pRegion->m_usCloser != 0xFFFF && m_pRegion->m_usCloser != i && IsMember(m_pRegion->m_usCloser))
        return Admission::kRefused;
    const auto wait = [&]() {
        E.m_uiDeferred = 1;
        s.turnDeferred = true;
        return Admission::kNotNow;
    };
    if (m_usProgram < E.m_usTag) return wait();
    if (At(i).m_uiKind == kIrSample) {
        E.m_usTag = static_cast<MUINT16>(m_usProgram + 1);
        return wait();
    }
    if (s.firstCandidate < 0) s.firstCandidate = static_cast<MINT32>(j);
    if (At(i).m_usReaderCount != 0) return wait();
    const IrInstr& I = At(i);
    const bool grouped = I.m_uiMergeFlag != 0 || OperandKindOf(I.m_uiDest) == kKindSecondPredicate;
    // An entry of another group than the first candidate's waits, unless
    // the turn has placed nothing and deferred everything so far: then, at
    // a high level, an entry that is not held may go, and below it a held
    // one (a second-predicate write or the chain that feeds it). The first
    // candidate's group may be waiting for the second predicate register
    // (there is one), which the later group of that write holds until the
    // write is placed; were the write to wait as well, the sub-program
    // would close with nothing placed, cutting a loop's body in two (its
    // walk then fails, and the loop falls back to repeating whole
    // sub-programs, which the draw's passes run once each).
    if ((s.high || (grouped && GroupingFlag() != 0)) &&
        E.m_ausKeys[3] != m_ready[static_cast<MUINT32>(s.firstCandidate)].m_ausKeys[3] &&
        !(s.turnDeferred && m_placed.IsEmpty() && (s.high ? E.m_uiHold == 0 : E.m_uiHold != 0)))
        return wait();
    return Admission::kTry;
}

// A loop laid out as whole sub-programs: its marker ends the sub-program
// being filled.
MUINT32 Driver::CloseAtLoopMarker(TurnScan& s, EmissionEntry& E) {
    const MUINT16 i = E.m_usIndex;
    E.m_uiDeferred = 0;
    const MINT16 stamp = !m_emit.IsEmpty()  ? static_cast<MINT16>(m_usProgram)
                         : m_usProgram == 0 ? static_cast<MINT16>(-1)
                                            : static_cast<MINT16>(m_usProgram - 1);
    if (!m_es.RecordUses(m_P, i, stamp)) return kCodeGenFailure;
    if (s.regions && !RemoveMember(i)) return kCodeGenFailure;
    if (!m_placed.PushBack(E)) return kCodeGenFailure;
    return CloseCheck(true, i);
}

// A run of kind-16 entries and the one after it, tried together: *pbFailed
// when one of them cannot be mapped now (the run waits, *pj at its last
// entry); otherwise the turn may place the whole run.
MUINT32 Driver::TrySecondPredicateRun(TurnScan& s, MUINT32* pj, bool* pbFailed) {
    const MUINT32 j = *pj;
    MUINT32 end = j;
    while (end < m_ready.Size() && At(m_ready[end].m_usIndex).m_uiKind == kIrSecondPredicate) ++end;
    if (end < m_ready.Size()) ++end;  // a run at the list's end ends there
    bool failed = false;
    for (MUINT32 g = j; g < end; ++g) {
        const MUINT16 gi = m_ready[g].m_usIndex;
        const IrInstr& G = At(gi);
        if (G.m_usReaderCount > 1) failed = true;
        if (!failed) {
            for (MUINT32 k = 0; k < G.OperandCount() && !failed; ++k) {
                OperandWord y;
                if (!m_live.MapSource(gi, G.Operand(k), 0, 0, 0, &y)) return kCodeGenFailure;
                failed = y == kNoRegister;
            }
            if (!failed && OperandKindOf(G.m_uiDest) != kKindNone) {
                OperandWord y;
                if (!m_live.DefineGeneral(gi, G.m_uiDest, 0, 1, &y)) return kCodeGenFailure;
                m_P.m_passForm[gi].m_uiAssignedDest = y;
                if (!m_live.MapDestination(gi, G.m_uiDest, &y)) return kCodeGenFailure;
                failed = y == kNoRegister;
            }
        }
        m_ready[g].m_uiDeferred = 1;
    }
    m_live.RestoreFrom(m_snap);
    s.snapCurrent = true;
    *pbFailed = failed;
    if (failed) {
        s.turnDeferred = true;
        *pj = end - 1;
    } else {
        s.turnLimit = s.placedInTurn + (end - j);
    }
    return kCodeGenSuccess;
}

// Availability of the sample results the sources of i read (the former
// availability kept for a deferral): true when i depends on a sample that
// is not available yet.
bool Driver::NoteSampleAvailability(MUINT16 i) {
    for (MUINT32 w = 0; w < m_avail.Size(); ++w) m_savedAvail[w] = m_avail[w];
    bool conflict = false;
    const IrInstr& I = At(i);
    for (MUINT32 s = 0; s < I.OperandCount(); ++s)
        for (MUINT16 p : {I.m_operands.Entry(s).m_usLink0, I.m_operands.Entry(s).m_usLink1}) {
            if (p == 0xFFFF || p >= m_P.m_passForm.Size() || At(p).m_uiKind != kIrSample) continue;
            const MUINT32 bit = At(p).m_uiKindOneNumber;
            if (bit / 32 < m_avail.Size()) m_avail[bit / 32] |= 1u << (bit % 32);
        }
    const MUINT32 row = m_P.m_uiRowLength;
    if (row != 0 && (static_cast<MUINT64>(i) + 1) * row <= m_P.m_vDependencyMatrix.Size())
        for (MUINT32 w = 0; w < row; ++w)
            if ((m_P.m_vDependencyMatrix[i * row + w] & ~m_avail[w]) != 0) conflict = true;
    return conflict;
}

// The registers of i's sources, into m_srcWords and m_regWords; *pbDeferred
// when one has none now.
MUINT32 Driver::MapSources(MUINT16 i, MUINT32 nsrc, bool bConflict, bool* pbDeferred) {
    for (MUINT32 s = 0; s < nsrc; ++s) {
        const IrInstr& I = At(i);
        const OperandEntry& oe = I.m_operands.Entry(s);
        m_srcWords[s] = oe.m_uiWord;
        const MUINT16 A = oe.m_usLink0, B = oe.m_usLink1;
        const auto isSample = [&](MUINT16 p) {
            return p != 0xFFFF && p < m_P.m_passForm.Size() && At(p).m_uiKind == kIrSample;
        };
        MUINT32 feed = 0, feed2 = 0;
        if (isSample(A) || isSample(B)) {
            feed = 1;
            feed2 = (A != 0xFFFF && A < m_P.m_passForm.Size() && At(A).m_uiPairing != 0) ||
                            (B != 0xFFFF && B < m_P.m_passForm.Size() && At(B).m_uiPairing != 0)
                        ? 1
                        : 0;
        }
        OperandWord y;
        if (!m_live.MapSource(i, oe.m_uiWord, feed, feed2, bConflict ? 1 : 0, &y)) return kCodeGenFailure;
        m_regWords[s] = y;
        if (y == kNoRegister) {
            *pbDeferred = true;
            break;
        }
    }
    return kCodeGenSuccess;
}

// The register of i's destination (when it has lanes) into *pDreg, with
// *pbMapped; *pbDeferred when it has none now. The destination may share
// the register of its merge source.
MUINT32 Driver::MapDest(MUINT16 i, MUINT32 nsrc, OperandWord* pDreg, bool* pbMapped, bool* pbDeferred) {
    const OperandWord D = At(i).m_uiDest;
    if (OperandKindOf(D) == kKindNone || (D & kBothLanes) == 0) return kCodeGenSuccess;
    const MINT32 W = Window(At(i).m_sLiveFirst, At(i).m_sLiveLast);
    OperandWord y = D;
    const bool crossing = static_cast<MINT16>(m_usProgram) < W;
    if (crossing) {
        if (!m_live.DefineGeneral(i, D, 0, 1, &y)) return kCodeGenFailure;
        if (y == kNoRegister) {
            *pbDeferred = true;
            return kCodeGenSuccess;
        }
        m_P.m_passForm[i].m_uiAssignedDest = y;
    }
    if (!m_live.MapDestination(i, D, &y)) return kCodeGenFailure;
    if (y == kNoRegister) {
        *pbDeferred = true;
        return kCodeGenSuccess;
    }
    *pDreg = y;
    *pbMapped = true;
    return ShareSource(i, nsrc, y, crossing);
}

// A source the destination may share. A destination that lives on into a
// later sub-program moves to its define-range register when it is
// assigned: the source keeps its own register then, and the assignment's
// move brings the lanes the write keeps to it.
MUINT32 Driver::ShareSource(MUINT16 i, MUINT32 nsrc, OperandWord Dreg, bool bCrossing) {
    const MUINT32 slot = At(i).m_usMergeEntry;
    if (slot >= nsrc) return kCodeGenSuccess;
    const OperandEntry& xe = At(i).m_operands.Entry(slot);
    bool skip = bCrossing;
    for (MUINT16 p : {xe.m_usLink0, xe.m_usLink1}) {
        if (p == 0xFFFF || p >= m_P.m_passForm.Size()) continue;
        const MINT16 a = static_cast<MINT16>(m_usProgram) < At(p).m_sLiveFirst ? static_cast<MINT16>(m_usProgram)
                                                                               : At(p).m_sLiveFirst;
        const MINT16 b =
            static_cast<MINT16>(m_usProgram) > At(p).m_sLiveLast ? static_cast<MINT16>(m_usProgram) : At(p).m_sLiveLast;
        if (static_cast<MINT16>(m_usProgram) < Window(a, b)) skip = true;
    }
    // A source that an instruction placed before this one (one later in
    // the program) already reads keeps its register: that instruction's
    // word names it, and nothing would bring the value back there once the
    // definition wrote elsewhere.
    if (!skip && m_live.HeldForAnother(static_cast<MUINT16>(i), m_srcWords[slot], Dreg)) skip = true;
    if (skip) return kCodeGenSuccess;
    m_P.m_passForm[i].m_uiSharedSource = m_regWords[slot];
    OperandWord moved = Dreg;
    if (!m_live.Coalesce(m_srcWords[slot], &moved)) return kCodeGenFailure;
    if (moved != kNoRegister)
        for (MUINT32 s = 0; s < nsrc; ++s)
            if (SameRegister(m_srcWords[s], m_srcWords[slot]))
                m_regWords[s] = (m_regWords[s] & 0xFFFF0000) | (moved & 0xFFFF);
    return kCodeGenSuccess;
}

// The entry placed: its uses recorded, its assignment (or renaming) made,
// the sizes noted; *pbClose when the sub-program reached its target size.
MUINT32 Driver::Place(TurnScan& s, EmissionEntry& E, MUINT32 kind, MUINT32 nsrc, OperandWord Dreg, bool* pbClose) {
    const MUINT16 i = E.m_usIndex;
    const OperandWord D = At(i).m_uiDest;
    E.m_uiDeferred = 0;
    ++s.placedInTurn;
    if (!m_es.RecordUses(m_P, i, static_cast<MINT16>(m_usProgram))) return kCodeGenFailure;
    if (s.regions && !RemoveMember(i)) return kCodeGenFailure;
    if (!m_placed.PushBack(E)) return kCodeGenFailure;
    RegisterRecord rec = kDefaultRecord;
    if (E.m_uiAssign != 0) {
        const MUINT32 dk = OperandKindOf(D);
        if ((dk == kKindPredicate || dk == kKindSecondPredicate) && !m_live.FlushHeldSpecials(m_P, m_emit))
            return kCodeGenFailure;
        rec.m_uiOperand = D;
        rec.m_uiRegister = Dreg;
        if (!m_dests.PushBack(rec)) return kCodeGenFailure;
    }
    for (MUINT32 k = 0; k < nsrc; ++k) {
        rec.m_uiOperand = m_srcWords[k];
        rec.m_uiRegister = m_regWords[k];
        if (!m_sources.PushBack(rec)) return kCodeGenFailure;
    }
    if (E.m_uiAssign != 0) {
        if (!m_es.AssignEntry(m_P, E, m_dests, m_sources, m_emit, m_second, m_live)) return kCodeGenFailure;
        m_iExtraWords += kind == kIrLaneCombine   ? (m_es.m_uiModeFlag != 0 ? 1 : 0)
                         : kind == kIrExHead      ? -1
                         : kind == kIrExComponent ? 6
                                                  : (At(i).m_uiSecondaryOp != 0 ? 2 : 0);
    } else if (!m_es.RenameEntry(m_P, E, m_sources, m_emit)) {
        return kCodeGenFailure;
    }
    if (kind == kIrSecondPredicate) return kCodeGenSuccess;
    const MUINT32 total = m_emit.Size() + m_second.Size();
    NoteSize(total);
    if (total > m_uiBestSize) {
        if (m_live.CheckPressure()) {
            m_uiBestSize = total;
            m_iBestBudget = m_iBudget;
            KeepForBest();
        } else {
            m_bTakeStates = true;
        }
    }
    *pbClose = static_cast<MINT32>(total) == m_iTargetSize;
    return kCodeGenSuccess;
}

// The end of a turn: a sub-program closes when everything waits or it is
// full; otherwise the next ready list is collected for the next turn.
MUINT32 Driver::EndTurn(const TurnScan& s) {
    if (s.turnDeferred && m_placed.IsEmpty()) return CloseCheck(false, 0xFFFF);
    // Nothing placed and nothing waiting: no turn could change that, unless
    // the region is spent (a loop that runs no pass leaves regions without
    // members), when the next turn steps to the region before it.
    if (m_placed.IsEmpty() && !(s.regions && m_uiMemberTotal == 0)) return kCodeGenFailure;
    if (Size() >= kCloseWords) return CloseCheck(false, 0xFFFF);
    if (!Collect(0)) return kCodeGenFailure;
    const bool joinedOnly = s.ordered && m_bInOrder && m_es.m_bOnlyJoined;
    m_ready.Clear();
    m_placed.Clear();
    m_dests.Clear();
    m_sources.Clear();
    TakeNextList();
    m_bJoinedOnly = joinedOnly;
    ++m_uiTurn;
    return kCodeGenSuccess;
}

}  // namespace

namespace {

// Keeps a loop's entering registers live to its close: each carried value
// whose leaving value is another register becomes a tie operand of the
// close, linked and counted as the open's own operand is, so the emission
// gives no value in the body a register that a move at the body's end
// writes.
bool TieEnteringRegisters(IrInstrVector& form, MUINT16 usOpen, MUINT16 usClose) {
    if (usOpen >= form.Size() || usClose >= form.Size()) return false;
    const IrInstr& O = form[usOpen];
    IrInstr& Q = form[usClose];
    MUINT32 n = O.OperandCount();
    n = n < Q.OperandCount() ? n : Q.OperandCount();
    n = n < Q.m_usTieEntry ? n : Q.m_usTieEntry;
    for (MUINT32 j = 0; j < n; ++j) {
        const OperandEntry e = O.m_operands.Entry(j);
        const OperandWord B = Q.Operand(j);
        if (OperandKindOf(e.m_uiWord) == kKindNull || OperandKindOf(B) == kKindNull || SameRegister(e.m_uiWord, B))
            continue;
        bool tied = false;
        bool counted[2] = {false, false};
        for (MUINT32 k = 0; k < Q.OperandCount(); ++k) {
            const OperandEntry& q = Q.m_operands.Entry(k);
            if (Q.m_usTieEntry != 0xFFFF && k >= Q.m_usTieEntry && SameRegister(q.m_uiWord, e.m_uiWord)) tied = true;
            for (MUINT32 l = 0; l < 2; ++l) {
                const MUINT16 d = l == 0 ? e.m_usLink0 : e.m_usLink1;
                counted[l] = counted[l] || (d != 0xFFFF && (q.m_usLink0 == d || q.m_usLink1 == d));
            }
        }
        if (tied) continue;
        if (Q.m_usTieEntry == 0xFFFF) Q.m_usTieEntry = static_cast<MUINT16>(Q.EntryCount() - 1);
        Q.OpenEntry() = e;
        if (!Q.m_operands.Append(kDefaultEntry)) return false;
        if (e.m_usLink0 != 0xFFFF && e.m_usLink0 < form.Size()) ++form[e.m_usLink0].m_usLane0Uses;
        if (e.m_usLink1 != 0xFFFF && e.m_usLink1 < form.Size()) ++form[e.m_usLink1].m_usLane1Uses;
        for (MUINT32 l = 0; l < 2; ++l) {
            const MUINT16 d = l == 0 ? e.m_usLink0 : e.m_usLink1;
            if (d == 0xFFFF || d >= form.Size() || counted[l] || (l == 1 && d == e.m_usLink0)) continue;
            IrInstr& D = form[d];
            if (++D.m_usReaderCount > 1) D.m_uiMultipleReaders = 1;
        }
    }
    return true;
}

}  // namespace

MUINT32 EmitProgram(CodeGenContext& ctx, PassContext& P, CgVector<HwProgram*>& programs, MUINT32 uiSizeMode) {
    bool loops = false;
    for (MUINT32 i = 0; i < P.m_passForm.Size() && !loops; ++i) loops = P.m_passForm[i].m_uiKind == kIrLoopOpen;
    if (!loops) {
        Driver d(ctx, P, programs, uiSizeMode, false);
        return d.Run();
    }
    // The form as the passes left it, for a second attempt.
    IrInstrVector form;
    if (!form.Assign(P.m_passForm)) return kCodeGenFailure;
    const MUINT16 counter = P.m_usNewRegisters;
    const MUINT32 listed = programs.Size();  // new programs go to the front
    MUINT32 r;
    P.m_vCarryClashes.Clear();
    {
        Driver d(ctx, P, programs, uiSizeMode, false);
        r = d.Run();
    }
    if (r != kCodeGenFailure) return r;
    // A loop whose end-of-body moves would overwrite a leaving value (the
    // emission kept an entering register only to its last reader in the
    // body and gave the register to a leaving value): once more, with the
    // entering registers of those loops kept to their close.
    if (!P.m_vCarryClashes.IsEmpty()) {
        for (MUINT32 k = 0; k + 1 < P.m_vCarryClashes.Size(); k += 2)
            if (!TieEnteringRegisters(form, P.m_vCarryClashes[k], P.m_vCarryClashes[k + 1])) return kCodeGenFailure;
        P.m_vCarryClashes.Clear();
        while (programs.Size() > listed) {
            HwProgram::Destroy(programs[0]);
            programs.EraseAt(0);
        }
        if (!P.m_passForm.Assign(form)) return kCodeGenFailure;
        P.m_usNewRegisters = counter;
        {
            Driver d(ctx, P, programs, uiSizeMode, false);
            r = d.Run();
        }
        if (r != kCodeGenFailure) return r;
    }
    // A loop whose markers cannot be placed under the register pressure
    // around them (or whose body is cut for any other reason) still runs
    // when it repeats whole sub-programs: once more, with every loop so.
    while (programs.Size() > listed) {
        HwProgram::Destroy(programs[0]);
        programs.EraseAt(0);
    }
    if (!P.m_passForm.Assign(form)) return kCodeGenFailure;
    P.m_usNewRegisters = counter;
    if (ChooseLoopLayouts(P, true) <= 0) return kCodeGenFailure;
    Driver d(ctx, P, programs, uiSizeMode, true);
    return d.Run();
}
