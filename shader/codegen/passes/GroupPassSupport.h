// What the grouping passes share: the group lists with their references,
// the members of a group, and the group of each tree id during the
// grouping.
#pragma once

#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Passes.h"

namespace grouppass {

using GroupList = CgList<InstrGroup*>;

// Adds an index the group does not hold yet: the region list is built in one
// forward walk that puts each instruction into one group, and the grouping
// steps take each index once, so neither needs a scan for an earlier copy.
inline bool AddNewMember(InstrGroup& g, MUINT32 x) { return g.m_vInstructions.PushBack(static_cast<MUINT16>(x)) != 0; }

// A new group at the end (or front) of the list, which holds its reference.
inline InstrGroup* AppendNewGroup(GroupList& l, bool bFront = false) {
    InstrGroup* g = InstrGroup::Create();
    if (g == nullptr) return nullptr;
    if (!(bFront ? l.PushFront(g) : l.PushBack(g))) {
        g->Release();
        return nullptr;
    }
    return g;
}

inline void ClearGroups(GroupList& l) {
    while (GroupList::Node* n = l.Last()) {
        n->value->Release();
        l.Erase(n);
    }
}

// The defining instruction of an operand entry: its lane-0 link, else its
// lane-1 link (0xFFFF none).
inline MUINT16 Definer(const OperandEntry& e) { return e.m_usLink0 != 0xFFFF ? e.m_usLink0 : e.m_usLink1; }

// The rank rule shared by register needs and group ranks over the n
// distinct inputs whose ranks span lo to hi.
inline MUINT32 NeedOf(MUINT32 n, MUINT32 lo, MUINT32 hi) {
    if (n == 0) return 1;
    const MUINT32 v = hi - lo < n - 1 ? lo + n - 1 : hi;
    return v > n ? v : n + 1;
}

using TreeMap = CgMap<MUINT16, InstrGroup*>;  // the group list holds the references

// The group of each tree id during the grouping: a table by tree id, with
// the ids given a group so far, so that emptying it costs only those.
class TreeGroups {
public:
    InstrGroup* Find(MUINT16 id) const { return id < m_vGroups.Size() ? m_vGroups[id] : nullptr; }
    // false when the storage cannot be had.
    bool Insert(MUINT16 id, InstrGroup* g) {
        if (id >= m_vGroups.Size() && !m_vGroups.GrowTo(id + 1u, nullptr)) return false;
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
inline bool GroupStep(PassContext& P, TreeGroups& trees, const MUINT16* pIndices, MUINT32 n) {
    for (MUINT32 at = n; at-- > 0;) {
        const MUINT32 x = pIndices[at];
        if (x >= P.m_passForm.Size()) continue;
        const IrInstr& I = P.m_passForm[x];
        if (I.m_uiKind == kIrEmpty || I.m_usTreeId == 0xFFFF) continue;
        if (I.m_uiKind == kIrSecondPredicate) {
            P.m_uiRestart = 1;
            trees.Clear();
        }
        InstrGroup* g = trees.Find(I.m_usTreeId);
        if (g == nullptr) {
            g = AppendNewGroup(P.m_groupList, true);
            if (g == nullptr || !trees.Insert(I.m_usTreeId, g)) return false;
            g->m_usTreeId = I.m_usTreeId;
            g->m_usLevel = I.m_usTreeDepth;
        }
        if (!AddNewMember(*g, x)) return false;
        if (I.m_uiKind == kIrSample) g->m_usKindOne = 1;
    }
    return true;
}

// Tree id to group, each entry with a reference of its own.
class GroupIndex {
public:
    ~GroupIndex() {
        m_map.Clear([](const MUINT16&, InstrGroup*& g) { g->Release(); });
    }
    // 0 for a tree id already present or a failed allocation.
    bool Add(InstrGroup* g) {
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

}  // namespace grouppass
