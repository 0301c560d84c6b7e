// The late passes: the program cut into regions at its blocks, expression
// trees labelled from their roots, instructions grouped by tree, the groups
// linked, ranked, merged and scheduled, then flattened into the emission
// order; finally the kind-1 instructions numbered with their dependency rows.
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Passes.h"

using namespace pfw;

namespace {

using GroupList = CgList<InstrGroup*>;

// Adds an index the group does not hold yet: the region list is built in one
// forward walk that puts each instruction into one group, and the grouping
// steps take each index once, so neither needs a scan for an earlier copy.
bool AddNewMember(InstrGroup& g, MUINT32 x) { return g.m_vInstructions.PushBack(static_cast<MUINT16>(x)) != 0; }

// A new group at the end (or front) of the list, which holds its reference.
InstrGroup* AppendNewGroup(GroupList& l, bool bFront = false) {
    // The reference from Create passes to the list, so a caller's plain pointer lasts only until
    // the list gives the group up. When the push fails, that reference is dropped here.
    InstrGroup* g = InstrGroup::Create();
    if (g == nullptr) return nullptr;
    if (!(bFront ? l.PushFront(g) : l.PushBack(g))) {
        g->Release();
        return nullptr;
    }
    return g;
}

// Releases before erasing, because the node is the list's way to the group. A group that a
// GroupIndex also refers to survives this, which is how ScheduleGroups can empty the list and
// refill it.
void ClearGroups(GroupList& l) {
    while (GroupList::Node* n = l.Last()) {
        n->value->Release();
        l.Erase(n);
    }
}

// The defining instruction of an operand entry: its lane-0 link, else its
// lane-1 link (0xFFFF none).
MUINT16 Definer(const OperandEntry& e) { return e.m_usLink0 != 0xFFFF ? e.m_usLink0 : e.m_usLink1; }

// The rank rule shared by register needs and group ranks over the n
// distinct inputs whose ranks span lo to hi.
MUINT32 NeedOf(MUINT32 n, MUINT32 lo, MUINT32 hi) {
    if (n == 0) return 1;
    // Inputs of close ranks need one more for each further input. With n = 2 and ranks 1 and 1, v
    // is 1 + 2 - 1 = 2, not above n, so the result is 3; with ranks 1 and 4 the spread is wide
    // enough and hi = 4 stands.
    const MUINT32 v = hi - lo < n - 1 ? lo + n - 1 : hi;
    return v > n ? v : n + 1;
}

}  // namespace

// ---- regions

MUINT32 BuildRegionList(PassContext& P) {
    // A block that contains another is cut into several regions. For plain, loop open, plain, cond
    // open, cond close, plain, loop close, plain (records 0 to 7) the regions are {0}, {1,2},
    // {3,4}, {5,6}, {7}; the stack still holds {1,2} when record 6 arrives, so {1,2} and {5,6}
    // both end with opener 1 and closer 6.
    CgVector<InstrGroup*> stack;  // the region list holds the references
    if (AppendNewGroup(P.m_regionList) == nullptr) return 0;
    const MUINT32 n = P.m_passForm.Size();
    for (MUINT32 j = 0; j < n; ++j) {
        // Read before the switch appends anything, so a closing marker still joins the region it
        // ends and not the new one.
        InstrGroup* last = P.m_regionList.Last()->value;
        switch (P.m_passForm[j].m_uiKind) {
        case kIrLoopOpen:
        case kIrCondOpen: {
            InstrGroup* g = AppendNewGroup(P.m_regionList);
            if (g == nullptr || !stack.PushBack(g)) return 0;
            g->m_usOpener = static_cast<MUINT16>(j);
            if (!AddNewMember(*g, j)) return 0;
            break;
        }
        case kIrLoopClose:
        case kIrCondClose: {
            if (stack.IsEmpty()) return 0;  // unbalanced markers
            InstrGroup* s = stack.Back();
            if (!AddNewMember(*last, j)) return 0;
            last->m_usCloser = static_cast<MUINT16>(j);
            last->m_usOpener = s->m_usOpener;
            s->m_usCloser = static_cast<MUINT16>(j);
            if (AppendNewGroup(P.m_regionList) == nullptr) return 0;
            stack.PopBack();
            break;
        }
        case kIrInlineLoopOpen:
        case kIrRegionOpen: {
            InstrGroup* g = AppendNewGroup(P.m_regionList);
            if (g == nullptr || !stack.PushBack(g)) return 0;
            // These markers cut the program but join no region and record no opener; the push is
            // there so that the matching close finds an entry to pop.
            break;
        }
        case kIrInlineLoopClose:
        case kIrRegionClose:
            if (stack.IsEmpty() || AppendNewGroup(P.m_regionList) == nullptr) return 0;
            stack.PopBack();
            break;
        case kIrCondOpenRetry:
        case kIrCondCloseRetry:
        case kIrEmpty:
            // These kinds neither cut a region nor join one, so a grouping by regions passes them
            // over.
            break;
        default:
            if (!AddNewMember(*last, j)) return 0;
            break;
        }
    }
    return 1;
}

// ---- tree labels

namespace {

// The working state of one instruction: its depth below a root, how many of its labelled readers
// have been met, and its tree. m_uiSplit marks a tree id set by a second-predicate instruction,
// which an ordinary reader must not replace.
struct TreeLabel {
    MUINT16 m_usDepth;
    MUINT16 m_usSeen;
    MUINT16 m_usTreeId;
    MUINT32 m_uiVisited;
    MUINT32 m_uiSplit;
};

// A set of indices below a bound with the smallest member found through a
// summary word per 4096 indices.
class IndexSet {
public:
    bool Init(MUINT32 n) {
        // Both sizes round up: 100 indices take 2 words and 1 summary word.
        const MUINT32 words = (n + 63) / 64;
        return m_vWords.Assign(words, 0) && m_vSummary.Assign((words + 63) / 64, 0);
    }
    void Add(MUINT32 k) {
        // Index 4200 sets bit 40 of word 65, and bit 1 of summary word 1 to say that word 65 is
        // not zero. First() goes back the same way: 1 * 64 + 1 = 65, then 65 * 64 + 40 = 4200.
        m_vWords[k >> 6] |= MUINT64{1} << (k & 63);
        m_vSummary[k >> 12] |= MUINT64{1} << ((k >> 6) & 63);
    }
    void Remove(MUINT32 k) {
        MUINT64& w = m_vWords[k >> 6];
        w &= ~(MUINT64{1} << (k & 63));
        // The summary bit may go only with the word's last member. First() counts trailing zeros
        // in any word whose summary bit is set, and that count is undefined for zero.
        if (w == 0) m_vSummary[k >> 12] &= ~(MUINT64{1} << ((k >> 6) & 63));
    }
    // The smallest member, or all ones.
    MUINT32 First() const {
        for (MUINT32 s = 0; s < m_vSummary.Size(); ++s)
            if (m_vSummary[s] != 0) {
                const MUINT32 w = s * 64 + static_cast<MUINT32>(__builtin_ctzll(m_vSummary[s]));
                return w * 64 + static_cast<MUINT32>(__builtin_ctzll(m_vWords[w]));
            }
        return 0xFFFFFFFF;
    }

private:
    CgVector<MUINT64> m_vWords;
    CgVector<MUINT64> m_vSummary;
};

// The labels of the instructions waiting to be labelled, by index: the
// smallest waiting index, and the smallest whose label has seen as many
// readers as the instruction has, come from two index sets.
class LabelTable {
public:
    explicit LabelTable(const PassContext& P) : m_P(P) {}
    // The label storage gets its full size here and does not grow, so a pointer from Find stays
    // valid while other labels are put or erased.
    bool Init(MUINT32 n) { return m_vLabels.Assign(n, TreeLabel{}) && m_waiting.Init(n) && m_ready.Init(n); }
    bool IsEmpty() const { return m_uiCount == 0; }
    TreeLabel* Find(MUINT32 k) { return m_waiting.Has(k) ? &m_vLabels[k] : nullptr; }
    void Put(MUINT32 k, const TreeLabel& t) {
        // Putting an index that already waits replaces its label without counting it twice;
        // IsEmpty, and with it the labelling loop, relies on this count.
        if (!m_waiting.Has(k)) ++m_uiCount;
        m_waiting.Add(k);
        m_vLabels[k] = t;
        Update(k);
    }
    // After a change of the label's seen count.
    void Update(MUINT32 k) {
        // The match is exact. An instruction without readers is ready as soon as it is put with a
        // seen count of 0.
        if (m_vLabels[k].m_usSeen == static_cast<const IrInstrVector&>(m_P.m_passForm)[k].m_usReaderCount) m_ready.Add(k);
        else m_ready.Remove(k);
    }
    void Erase(MUINT32 k) {
        if (!m_waiting.Has(k)) return;
        --m_uiCount;
        m_waiting.Remove(k);
        m_ready.Remove(k);
    }
    // The smallest ready index; with none ready, the smallest index.
    MUINT32 Next() const {
        // The fallback keeps the loop moving when a reader is never reached from a root, since the
        // seen count of such an instruction would never match its reader count.
        const MUINT32 x = m_ready.First();
        return x != 0xFFFFFFFF ? x : m_waiting.First();
    }

private:
    class Members : public IndexSet {
    public:
        bool Init(MUINT32 n) { return IndexSet::Init(n) && m_vBits.Assign(n, 0); }
        // An index past the table counts as absent, so Find returns null for it and Erase does
        // nothing.
        bool Has(MUINT32 k) const { return k < m_vBits.Size() && m_vBits[k] != 0; }
        void Add(MUINT32 k) {
            m_vBits[k] = 1;
            IndexSet::Add(k);
        }
        void Remove(MUINT32 k) {
            m_vBits[k] = 0;
            IndexSet::Remove(k);
        }

    private:
        CgVector<MUINT8> m_vBits;
    };
    const PassContext& m_P;
    CgVector<TreeLabel> m_vLabels;
    Members m_waiting;
    IndexSet m_ready;
    MUINT32 m_uiCount = 0;
};

}  // namespace

// Works from the roots (outputs and block markers) back through the defining instructions. A
// definer takes the tree of its first reader and one more than the greatest depth among the
// readers met while it waits, then is labelled in its turn. A second, forward loop derives the
// register needs. Returns 0 when storage runs out.
MUINT32 ComputeTreeLabels(PassContext& P) {
    const MUINT32 n = P.m_passForm.Size();
    LabelTable labels(P);
    if (!labels.Init(n)) return 0;
    MUINT16 counter = 0;
    for (MINT32 start = static_cast<MINT32>(n) - 1, roots = 0;;) {
        const MINT32 j = IrSearchBackward(P, start, kOutputBothLanes, 0x231);
        if (j <= 0) break;
        // The increment comes first, so tree ids start at 1; MergeRootGroups uses 0 for its merged
        // group. At most 32 outputs become roots, the last one in the program first.
        labels.Put(static_cast<MUINT32>(j), {0, 0, ++counter, 0, 0});
        if (++roots == 32) break;
        start = j - 1;
    }
    // The regions of a cut block can name the same marker. Each visit uses up an id and replaces
    // the waiting label, so the last id put is the one that counts.
    for (GroupList::Node* r = P.m_regionList.Last(); r != nullptr; r = P.m_regionList.Prev(r))
        for (MUINT16 x : {r->value->m_usOpener, r->value->m_usCloser}) {
            if (x == 0xFFFF || x >= n) continue;
            const TreeLabel root = {0, 0, ++counter, 0, 0};
            labels.Put(x, root);
            P.m_passForm[x].m_usTreeId = root.m_usTreeId;
        }
    CgVector<MUINT16> scratch;
    while (!labels.IsEmpty()) {
        const MUINT32 x = labels.Next();
        // A copy, because the split below changes the tree id that this instruction writes to its
        // record, while the table entry is erased at the end.
        TreeLabel N = *labels.Find(x);
        IrInstr& X = P.m_passForm[x];
        scratch.Clear();
        const MUINT32 c = X.OperandCount();
        for (MUINT32 k = 0; k < c; ++k) {
            const MUINT16 d = Definer(X.m_operands.Entry(k));
            if (d == 0xFFFF || d >= n) continue;
            MUINT32 at = 0;
            while (at < scratch.Size() && scratch[at] < d) ++at;
            // A definer named by several operands of one instruction is kept once, so that this
            // instruction adds just one to its seen count.
            if (at < scratch.Size() && scratch[at] == d) continue;
            if (!scratch.InsertAt(at, d)) return 0;
        }
        if (N.m_uiVisited != 0) return 0;
        N.m_uiVisited = 1;
        const bool split = X.m_uiKind == kIrSecondPredicate;
        for (MUINT16 d : scratch) {
            TreeLabel* D = labels.Find(d);
            if (D == nullptr) {
                labels.Put(d, {static_cast<MUINT16>(N.m_usDepth + 1), 1, N.m_usTreeId, 0, 0});
                D = labels.Find(d);
            } else {
                // Depth follows the longest path: a definer first met at depth 1 and then read by
                // an instruction of depth 3 moves to 4.
                if (D->m_usDepth <= N.m_usDepth) D->m_usDepth = static_cast<MUINT16>(N.m_usDepth + 1);
                ++D->m_usSeen;
                labels.Update(d);
                // A value shared between trees gets a tree of its own. If tree 1 reached it first
                // and a reader in tree 2 follows while the counter is 5, it becomes tree 6; a
                // further reader already in tree 6 would leave it there.
                if (!split && D->m_usTreeId != N.m_usTreeId && D->m_uiSplit == 0) D->m_usTreeId = ++counter;
            }
            if (split) {
                ++counter;
                // Each definer gets a new tree, and the instruction itself ends in the tree of its
                // highest-numbered definer. With the counter at 4 and definers 3 and 7, record 3
                // gets tree 5, while record 7 and this instruction share tree 6.
                N.m_uiSplit = D->m_uiSplit = 1;
                N.m_usTreeId = D->m_usTreeId = counter;
            }
        }
        X.m_usTreeDepth = N.m_usDepth;
        X.m_usTreeId = N.m_usTreeId;
        labels.Erase(x);
    }
    // Runs forward so that the needs of definers with lower indices are final before their readers
    // use them. An instruction without definers gets 1.
    for (MUINT32 k = 0; k < n; ++k) {
        IrInstr& K = P.m_passForm[k];
        scratch.Clear();
        MUINT32 lo = 0xFFFFFFFF, hi = 0;
        const MUINT32 c = K.OperandCount();
        for (MUINT32 e = 0; e < c; ++e) {
            const MUINT16 d = Definer(K.m_operands.Entry(e));
            if (d == 0xFFFF || d >= n) continue;
            bool seen = false;
            for (MUINT16 y : scratch) seen = seen || y == d;
            if (seen) continue;
            if (!scratch.PushBack(d)) return 0;
            const MUINT32 need = P.m_passForm[d].m_usRegisterNeed;
            if (need < lo) lo = need;
            if (need > hi) hi = need;
        }
        K.m_usRegisterNeed = static_cast<MUINT16>(NeedOf(scratch.Size(), lo, hi));
    }
    return 1;
}

// ---- grouping and flattening

namespace {

using TreeMap = CgMap<MUINT16, InstrGroup*>;  // the group list holds the references

// The group of each tree id during the grouping: a table by tree id, with
// the ids given a group so far, so that emptying it costs only those.
class TreeGroups {
public:
    InstrGroup* Find(MUINT16 id) const { return id < m_vGroups.Size() ? m_vGroups[id] : nullptr; }
    // false when the storage cannot be had.
    bool Insert(MUINT16 id, InstrGroup* g) {
        // Growth fills the new slots with null, which Find reports as no group for that id.
        if (id >= m_vGroups.Size() && !m_vGroups.GrowTo(id + 1u, nullptr)) return false;
        // The id is noted before the slot is set. If the push fails the slot stays null, so Clear
        // can always reach every slot in use.
        if (!m_vIds.PushBack(id)) return false;
        m_vGroups[id] = g;
        return true;
    }
    void Clear() {
        for (MUINT16 id : m_vIds) m_vGroups[id] = nullptr;
        m_vIds.Clear();
    }

private:
    CgVector<InstrGroup*> m_vGroups;  // the group list holds the references
    CgVector<MUINT16> m_vIds;
};

// The grouping step over indices walked from the last to the first. The
// indices are distinct (every record, or a region's members), so a group
// never holds one twice.
bool GroupStep(PassContext& P, TreeGroups& trees, const MUINT16* pIndices, MUINT32 n) {
    // The backward walk leaves each group's newest instruction at index 0. LinkGroupDependencies
    // uses that entry as the group's key and ScheduleGroups uses it as a sort key, so this order
    // has to hold.
    for (MUINT32 at = n; at-- > 0;) {
        const MUINT32 x = pIndices[at];
        if (x >= P.m_passForm.Size()) continue;
        const IrInstr& I = P.m_passForm[x];
        if (I.m_uiKind == kIrEmpty || I.m_usTreeId == 0xFFFF) continue;
        if (I.m_uiKind == kIrSecondPredicate) {
            // Forgetting the groups so far makes this instruction open a new one, as its newest
            // member. Earlier instructions cannot join the groups behind it, even with an equal
            // tree id.
            P.m_uiRestart = 1;
            trees.Clear();
        }
        InstrGroup* g = trees.Find(I.m_usTreeId);
        if (g == nullptr) {
            // Pushed to the front during a backward walk, the groups end up ordered by their
            // newest instruction, lowest first.
            g = AppendNewGroup(P.m_groupList, true);
            if (g == nullptr || !trees.Insert(I.m_usTreeId, g)) return false;
            g->m_usTreeId = I.m_usTreeId;
            // The level is the depth of the newest member, the one that opened the group.
            g->m_usLevel = I.m_usTreeDepth;
        }
        if (!AddNewMember(*g, x)) return false;
        if (I.m_uiKind == kIrSample) g->m_usKindOne = 1;
    }
    return true;
}

}  // namespace

MUINT32 GroupByTree(PassContext& P) {
    // The flag is cleared first, so afterwards it tells whether this run met a second-predicate
    // instruction.
    P.m_uiRestart = 0;
    const MUINT32 n = P.m_passForm.Size();
    CgVector<MUINT16> all;
    if (!all.Reserve(n)) return 0;
    for (MUINT32 x = 0; x < n; ++x) all.PushBack(static_cast<MUINT16>(x));
    TreeGroups trees;
    return GroupStep(P, trees, all.begin(), all.Size()) ? 1 : 0;
}

MUINT32 GroupRegionsByTree(PassContext& P) {
    P.m_uiRestart = 0;
    MINT32 sums[6] = {};
    TreeGroups trees;
    // Each region is grouped and flattened by itself, so group ordinals start again at 0 in each
    // one. The list is emptied at the start of every round and therefore ends with the flattened
    // group of the first region only.
    for (GroupList::Node* r = P.m_regionList.Last(); r != nullptr; r = P.m_regionList.Prev(r)) {
        ClearGroups(P.m_groupList);
        trees.Clear();
        const InstrGroup& region = *r->value;
        if (!GroupStep(P, trees, region.m_vInstructions.begin(), region.m_vInstructions.Size())) return 0;
        // FlattenGroups releases the groups this table points to, so the entries must be gone
        // before it runs.
        trees.Clear();
        if (!FlattenGroups(P)) return 0;
        // The per-region means are added up and not divided again: means of 2 and 3 from two
        // regions give 5.
        for (MUINT32 k = 0; k < 6; ++k) sums[k] += static_cast<MINT32>(P.m_auiAverages[k]);
    }
    for (MUINT32 k = 0; k < 6; ++k) P.m_auiAverages[k] = static_cast<MUINT32>(sums[k]);
    return 1;
}

MUINT32 FlattenGroups(PassContext& P) {
    InstrGroup* F = InstrGroup::Create();
    if (F == nullptr) return 0;
    MINT32 ordinalSum = 0, ordinalCount = 0, groups = 0;
    MINT32 sums[5] = {};
    MUINT32 g = 0;
    // Members are stored newest first and the walk starts at the last group, so for a list fresh
    // from GroupStep the combined sequence begins with the newest instruction of the last group.
    for (GroupList::Node* node = P.m_groupList.Last(); node != nullptr; node = P.m_groupList.Prev(node), ++g) {
        InstrGroup& G = *node->value;
        for (MUINT16 x : G.m_vInstructions) {
            if (x < P.m_passForm.Size()) P.m_passForm[x].m_usGroupOrdinal = static_cast<MUINT16>(g);
            if (!F->m_vInstructions.PushBack(x)) {
                F->Release();
                return 0;
            }
            // Groups of 2, 3 and 1 members have ordinals 0, 1 and 2: the sum is 3 * 1 + 1 * 2 = 5
            // over 4 members, a mean of 1 after integer division. The mean size is 6 / 3 = 2.
            if (g != 0) {
                ordinalSum += static_cast<MINT32>(g);
                ++ordinalCount;
            }
        }
        sums[0] += static_cast<MINT32>(G.m_vInstructions.Size());
        sums[1] += static_cast<MINT32>(G.m_vDependencies.Size());
        sums[2] += G.m_usDependents;
        sums[3] += G.m_usKindOne;
        sums[4] += G.m_usRank;
        ++groups;
        G.m_vInstructions.Clear();
        G.m_vDependencies.Clear();
    }
    // Must follow the loop, which still reads the groups, and precede the push, so that F is not
    // released along with them.
    ClearGroups(P.m_groupList);
    if (!P.m_groupList.PushBack(F)) {
        F->Release();
        return 0;
    }
    F->m_usTreeId = F->m_usLevel = F->m_usRank = 0;
    P.m_auiAverages[0] = static_cast<MUINT32>(ordinalCount != 0 ? ordinalSum / ordinalCount : 0);
    for (MUINT32 k = 0; k < 5; ++k) P.m_auiAverages[k + 1] = static_cast<MUINT32>(groups != 0 ? sums[k] / groups : 0);
    return 1;
}

// ---- group dependencies, ranks and the root merge

MUINT32 LinkGroupDependencies(PassContext& P) {
    TreeMap keys;  // newest instruction of a group to the group
    for (GroupList::Node* node = P.m_groupList.First(); node != nullptr; node = P.m_groupList.Next(node)) {
        InstrGroup& G = *node->value;
        // Only the newest instruction is a key. An operand defined by any other member of a group
        // finds nothing below and makes no dependency.
        if (!G.m_vInstructions.IsEmpty() && keys.Find(G.m_vInstructions[0]) == nullptr &&
            !keys.Insert(G.m_vInstructions[0], &G))
            return 0;
        // Old links and counts go first, so the pass can run again after the groups change.
        G.m_vDependencies.Clear();
        G.m_usDependents = 0;
    }
    TreeMap deps;
    for (GroupList::Node* node = P.m_groupList.First(); node != nullptr; node = P.m_groupList.Next(node)) {
        InstrGroup& G = *node->value;
        deps.Clear();
        for (MUINT16 x : G.m_vInstructions) {
            if (x >= P.m_passForm.Size()) continue;
            const IrInstr& X = P.m_passForm[x];
            const MUINT32 c = X.OperandCount();
            for (MUINT32 k = 0; k < c; ++k) {
                const MUINT16 d = Definer(X.m_operands.Entry(k));
                if (d == 0xFFFF) continue;
                InstrGroup** H = keys.Find(d);
                // One dependency per tree id, however many operands lead to it, so m_usDependents
                // counts reading groups and not reads.
                if (H == nullptr || deps.Find((*H)->m_usTreeId) != nullptr) continue;
                if (!deps.Insert((*H)->m_usTreeId, *H)) return 0;
            }
        }
        bool ok = true;
        deps.ForEach([&](const MUINT16& id, InstrGroup*& H) {
            if (!G.m_vDependencies.PushBack(id)) ok = false;
            ++H->m_usDependents;
        });
        if (!ok) return 0;
    }
    return 1;
}

namespace {

// Tree id to group, each entry with a reference of its own.
class GroupIndex {
public:
    ~GroupIndex() {
        // Gives back the references taken in Add, on early returns as well, since the index is a
        // local of the passes that use it.
        m_map.Clear([](const MUINT16&, InstrGroup*& g) { g->Release(); });
    }
    // 0 for a tree id already present or a failed allocation.
    bool Add(InstrGroup* g) {
        // The reference is taken only after the insertion succeeds; the destructor then releases
        // exactly what was added.
        if (!m_map.Insert(g->m_usTreeId, g)) return false;
        g->AddRef();
        return true;
    }
    InstrGroup* Find(MUINT16 id) const {
        InstrGroup* const* p = m_map.Find(id);
        return p != nullptr ? *p : nullptr;
    }

private:
    CgMap<MUINT16, InstrGroup*> m_map;
};

// A group waiting for its level. It is ready when m_usSeen, the number of its dependents already
// handled, equals the group's m_usDependents.
struct LevelEntry {
    MUINT16 m_usTreeId;
    MUINT16 m_usLevel;
    MUINT16 m_usSeen;
};

MINT32 FindEntry(const CgVector<LevelEntry>& l, MUINT16 id) {
    for (MUINT32 k = 0; k < l.Size(); ++k)
        if (l[k].m_usTreeId == id) return static_cast<MINT32>(k);
    return -1;
}

}  // namespace

// Needs the links from LinkGroupDependencies and distinct tree ids, or it returns 0. Levels spread
// from the groups without dependents to their dependencies; ranks are then computed in list order.
MUINT32 RankGroups(PassContext& P) {
    GroupIndex index;
    CgVector<LevelEntry> work;
    for (GroupList::Node* node = P.m_groupList.Last(); node != nullptr; node = P.m_groupList.Prev(node)) {
        InstrGroup* G = node->value;
        if (!index.Add(G)) return 0;
        if (G->m_usDependents == 0 && !work.PushBack({G->m_usTreeId, 0, 0})) return 0;
    }
    for (MUINT32 done = 0; !work.IsEmpty(); ++done) {
        if (done == P.m_groupList.Size()) return 0;  // a group met twice: a dependency cycle
        MUINT32 w = 0;
        InstrGroup* G = nullptr;
        for (; w < work.Size(); ++w) {
            G = index.Find(work[w].m_usTreeId);
            if (G != nullptr && work[w].m_usSeen == G->m_usDependents) break;
        }
        if (w == work.Size()) return 0;  // nothing ready: a dependency cycle
        // Copied because the insertions below move the entries of the work list.
        const LevelEntry W = work[w];
        for (MUINT16 d : G->m_vDependencies) {
            const MINT32 e = FindEntry(work, d);
            if (e >= 0) {
                LevelEntry& E = work[static_cast<MUINT32>(e)];
                // The level is the longest path from a root. If A depends on B and C, and B on C,
                // then C enters at 1 and rises to 2 once B is handled; its m_usDependents of 2
                // holds it back until then.
                if (E.m_usLevel <= W.m_usLevel) E.m_usLevel = static_cast<MUINT16>(W.m_usLevel + 1);
                ++E.m_usSeen;
            } else {
                if (index.Find(d) == nullptr) return 0;
                // A new dependency goes in just before the current entry, so w moves along to keep
                // naming the entry erased below. The next search meets the new ones first.
                if (!work.InsertAt(w, {d, static_cast<MUINT16>(W.m_usLevel + 1), 1})) return 0;
                ++w;
            }
        }
        G->m_usLevel = W.m_usLevel;
        work.EraseAt(w);
    }
    for (GroupList::Node* node = P.m_groupList.First(); node != nullptr; node = P.m_groupList.Next(node)) {
        InstrGroup& G = *node->value;
        const MUINT32 n = G.m_vDependencies.Size();
        MUINT32 lo = 0xFFFFFFFF, hi = 0;
        for (MUINT16 d : G.m_vDependencies) {
            const InstrGroup* H = index.Find(d);
            // Read as it stands now: a dependency earlier in the list already has its new rank,
            // one further back still has its former one.
            const MUINT32 r = H != nullptr ? H->m_usRank : 0;
            if (r < lo) lo = r;
            if (r > hi) hi = r;
        }
        G.m_usRank = static_cast<MUINT16>(NeedOf(n, lo, hi));
    }
    return 1;
}

// Gathers every group without dependents into one new group at the end of the list. Dependencies
// are united without repeats, but their m_usDependents keep the old counts until
// LinkGroupDependencies runs again.
MUINT32 MergeRootGroups(PassContext& P) {
    InstrGroup* M = InstrGroup::Create();
    if (M == nullptr) return 0;
    bool ok = true;
    MUINT32 removed = 0, lo = 0xFFFF, hi = 0;
    for (GroupList::Node* node = P.m_groupList.First(); node != nullptr && ok;) {
        // Fetched first, because the node may be erased below.
        GroupList::Node* next = P.m_groupList.Next(node);
        InstrGroup* G = node->value;
        if (G->m_usDependents == 0) {
            for (MUINT16 x : G->m_vInstructions) {
                ok = ok && M->m_vInstructions.PushBack(x);
                if (x < P.m_passForm.Size() && P.m_passForm[x].m_uiKind == kIrSample) M->m_usKindOne = 1;
            }
            for (MUINT16 d : G->m_vDependencies) {
                bool present = false;
                for (MUINT16 y : M->m_vDependencies) present = present || y == d;
                if (!present) ok = ok && M->m_vDependencies.PushBack(d);
            }
            if (G->m_usRank < lo) lo = G->m_usRank;
            if (G->m_usRank > hi) hi = G->m_usRank;
            ++removed;
            G->Release();
            P.m_groupList.Erase(node);
        }
        node = next;
    }
    if (!ok) {
        M->Release();
        return 0;
    }
    // Like NeedOf, but the lower bound is the number of merged groups and not one more. Three
    // roots of ranks 2, 2 and 3 have a spread of 1, less than 2, so the rank is 2 + 3 - 1 = 4.
    const MUINT16 v = static_cast<MUINT16>(
        static_cast<MUINT16>(hi - lo) >= static_cast<MUINT16>(removed - 1) ? hi : lo + removed - 1);
    if (!P.m_groupList.PushBack(M)) {
        M->Release();
        return 0;
    }
    M->m_usTreeId = M->m_usLevel = 0;
    M->m_usRank = v < removed ? static_cast<MUINT16>(removed) : v;
    return 1;
}

// ---- scheduling

namespace {

// The sort keys are copied from the group when it enters the list; only m_usSeen changes
// afterwards.
struct ReadyEntry {
    MUINT16 m_usTreeId;
    MUINT16 m_usLevel;
    MUINT16 m_usRank;
    MUINT16 m_usSeen;
    MUINT16 m_usFirst;
    MUINT16 m_usKindOne;
};

ReadyEntry EntryFor(const InstrGroup& g, MUINT16 seen) {
    return {g.m_usTreeId, g.m_usLevel, g.m_usRank, seen, g.m_usFirstInstruction, g.m_usKindOne};
}

bool Outranks(const ReadyEntry& x, const ReadyEntry& r) {
    // The keys count strictly in this order: a kind-1 group whose newest instruction is 3 still
    // goes before a group without kind 1 whose newest is 90.
    if (x.m_usKindOne != r.m_usKindOne) return x.m_usKindOne > r.m_usKindOne;
    if (x.m_usFirst != r.m_usFirst) return x.m_usFirst > r.m_usFirst;
    return x.m_usRank > r.m_usRank;
}

}  // namespace

// Takes ready groups from the roots downward and pushes each to the front, so the groups taken
// first end up last in the list and dependencies stand ahead of the groups that read them.
MUINT32 ScheduleGroups(PassContext& P) {
    GroupIndex index;
    CgVector<ReadyEntry> ready, scratch;
    for (GroupList::Node* node = P.m_groupList.Last(); node != nullptr; node = P.m_groupList.Prev(node)) {
        InstrGroup* G = node->value;
        if (!index.Add(G)) return 0;
        // Refreshed for every group before dependencies are entered below, as EntryFor copies it.
        if (!G->m_vInstructions.IsEmpty()) G->m_usFirstInstruction = G->m_vInstructions[0];
        if (G->m_usDependents == 0 && !ready.PushBack(EntryFor(*G, 0))) return 0;
    }
    const MUINT32 groups = P.m_groupList.Size();
    // The index still holds a reference to each group, so they outlive this. After this point a
    // failure leaves just the groups taken so far in the list.
    ClearGroups(P.m_groupList);
    for (MUINT32 taken = 0; !ready.IsEmpty(); ++taken) {
        if (taken == groups) return 0;  // a group taken twice: a dependency cycle
        scratch.Clear();
        for (const ReadyEntry& e : ready)
            if (!scratch.PushBack(e)) return 0;
        ready.Clear();
        // Sorted afresh each round, as new dependencies are inserted without regard to rank. Equal
        // entries keep their order, because the search passes over everything that x does not
        // outrank.
        for (const ReadyEntry& x : scratch) {
            MUINT32 at = 0;
            while (at < ready.Size() && !Outranks(x, ready[at])) ++at;
            ready.InsertAt(at, x);  // within the capacity just emptied
        }
        MUINT32 e = 0;
        InstrGroup* G = nullptr;
        for (; e < ready.Size(); ++e) {
            G = index.Find(ready[e].m_usTreeId);
            if (G != nullptr && ready[e].m_usSeen == G->m_usDependents) break;
        }
        if (e == ready.Size()) return 0;  // nothing ready: a dependency cycle
        if (!P.m_groupList.PushFront(G)) return 0;
        // The list needs a reference of its own, as the one in the index is released on return.
        G->AddRef();
        for (MUINT16 d : G->m_vDependencies) {
            MUINT32 k = 0;
            while (k < ready.Size() && ready[k].m_usTreeId != d) ++k;
            if (k < ready.Size()) {
                ++ready[k].m_usSeen;
                continue;
            }
            InstrGroup* D = index.Find(d);
            // Enters with one dependent seen, namely G. It lands before G, so e is advanced to
            // keep naming G for the erase.
            if (D == nullptr || !ready.InsertAt(e, EntryFor(*D, 1))) return 0;
            ++e;
        }
        ready.EraseAt(e);
    }
    return 1;
}

// ---- kind-1 dependencies

MUINT32 ComputeKindOneDependencies(PassContext& P) {
    const MUINT32 n = P.m_passForm.Size();
    MUINT32 counter = 0;
    for (MUINT32 i = 0; i < n; ++i) {
        IrInstr& I = P.m_passForm[i];
        if (I.m_uiKind != kIrSample) continue;
        const MUINT32 j = I.m_usPartner;
        const OperandWord dj = j < n ? P.m_passForm[j].m_uiDest : kEmptyOperand;
        // An unpaired instruction whose partner writes real lanes is skipped here. Otherwise it
        // takes the next number and shares it with its partner; a partner index outside the
        // program reads as an empty operand.
        if (I.m_uiPairing != 0 || OperandKindOf(dj) == kKindNone || OperandLaneBits(dj) == 0) {
            I.m_uiKindOneNumber = counter;
            if (j < n) P.m_passForm[j].m_uiKindOneNumber = counter;
            ++counter;
        }
    }
    // One bit per number, rounded up to whole words: 40 numbers need rows of 2 words. Number 37 is
    // then bit 5 of word 1.
    const MUINT32 W = n == 0 ? 0 : (counter + 31) / 32;
    P.m_uiRowLength = W;
    P.m_vDependencyMatrix.Clear();
    if (!P.m_vDependencyMatrix.Assign(W * n, 0)) return 0;
    if (W == 0) return 1;
    MUINT32* m = P.m_vDependencyMatrix.begin();
    // Forward order matters: a row is copied from the rows of its definers, which are complete
    // when they have lower indices.
    for (MUINT32 i = 0; i < n; ++i) {
        const IrInstr& I = P.m_passForm[i];
        MUINT32* row = m + i * W;
        const MUINT32 c = I.OperandCount();
        for (MUINT32 k = 0; k < c; ++k) {
            const OperandEntry& e = I.m_operands.Entry(k);
            for (MUINT16 d : {e.m_usLink0, e.m_usLink1}) {
                if (d == 0xFFFF || d >= n) continue;  // (a lane-1 link equal to the lane-0 link adds nothing)
                const IrInstr& D = P.m_passForm[d];
                if (D.m_uiKind == kIrSample) {
                    // A number from outside this run lies past the rows: it names nothing here.
                    if (D.m_uiKindOneNumber < W * 32) row[D.m_uiKindOneNumber / 32] |= 1u << (D.m_uiKindOneNumber % 32);
                } else if (d != i) {
                    // Dependencies pass through other instructions by taking over their whole row.
                    // At a kind-1 definer the chain stops: its own bit is set, but what it depends
                    // on itself is not added.
                    const MUINT32* src = m + static_cast<MUINT32>(d) * W;
                    for (MUINT32 w = 0; w < W; ++w) row[w] |= src[w];
                }
            }
        }
    }
    return 1;
}
