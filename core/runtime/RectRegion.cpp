// The rectangle region: an eight-way tree of disjoint rectangles.
#include "core/runtime/RectRegion.h"

namespace {

// Where an area lies along one axis relative to the splitting rectangle.
enum Band : MUINT8 { BEFORE, WITHIN, AFTER };

struct AreaBands {
    Band x;
    Band y;
};

// The eight areas around a rectangle, clockwise from the top left.
constexpr AreaBands kAreaBands[] = {
    {BEFORE, BEFORE},  // 0 above-left
    {WITHIN, BEFORE},  // 1 above
    {AFTER, BEFORE},   // 2 above-right
    {AFTER, WITHIN},   // 3 right
    {AFTER, AFTER},    // 4 below-right
    {WITHIN, AFTER},   // 5 below
    {BEFORE, AFTER},   // 6 below-left
    {BEFORE, WITHIN},  // 7 left
};
static_assert(sizeof(kAreaBands) / sizeof(kAreaBands[0]) == RECT_AREA_COUNT);
static_assert(kAreaBands[1].x == WITHIN && kAreaBands[5].x == WITHIN, "1 and 5 span the columns");
static_assert(kAreaBands[3].y == WITHIN && kAreaBands[7].y == WITHIN, "3 and 7 span the rows");

inline MINT32 Min(MINT32 a, MINT32 b) { return a < b ? a : b; }
inline MINT32 Max(MINT32 a, MINT32 b) { return a > b ? a : b; }

// Clips the span [lo, hi) of a to one band of the span [blo, bhi) of b.
inline void ClipToBand(Band band, MINT32 lo, MINT32 hi, MINT32 blo, MINT32 bhi, MINT32& outLo, MINT32& outHi) {
    switch (band) {
    case BEFORE:
        outLo = lo;
        outHi = Min(blo, hi);
        break;
    case WITHIN:
        outLo = Max(lo, blo);
        outHi = Min(hi, bhi);
        break;
    case AFTER:
        outLo = Max(lo, bhi);
        outHi = hi;
        break;
    }
}

}  // namespace

MBOOL SplitAround(const Rect32& a, const Rect32& b, Rect32 pieces[RECT_AREA_COUNT], MINT32 code) {
    if (code < -1 || code >= static_cast<MINT32>(RECT_AREA_COUNT)) return MFALSE;
    const MUINT32 first = code < 0 ? 0 : static_cast<MUINT32>(code);
    const MUINT32 last = code < 0 ? RECT_AREA_COUNT - 1 : first;
    for (MUINT32 k = first; k <= last; ++k) {
        Rect32& p = pieces[k];
        ClipToBand(kAreaBands[k].x, a.left, a.right, b.left, b.right, p.left, p.right);
        ClipToBand(kAreaBands[k].y, a.top, a.bottom, b.top, b.bottom, p.top, p.bottom);
    }
    for (MUINT32 k = 0; k < RECT_AREA_COUNT; ++k) {
        if (pieces[k].IsAreaEmpty()) pieces[k] = Rect32{0, 0, 0, 0};
    }
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Nodes

RectRegionNode::RectRegionNode(const Rect32& rect, RectRegionNode* parent, MINT32 index)
    : m_rect(rect), m_apoChildren{}, m_poParent(parent), m_iIndex(index), m_uiRebuild(0) {}

RectRegionNode::~RectRegionNode() {
    // Trees can be deep (a staircase of rectangles is a chain), so the
    // subtree goes leaf by leaf instead of by recursion: each deleted node
    // has no children left and its own destructor finds nothing to do.
    RectRegionNode* node = this;
    for (;;) {
        RectRegionNode* child = node->FirstChild();
        if (child != nullptr) {
            node = child;
            continue;
        }
        if (node == this) break;
        RectRegionNode* parent = node->m_poParent;
        parent->m_apoChildren[node->m_iIndex] = nullptr;
        delete node;
        node = parent;
    }
}

RectRegionNode* RectRegionNode::FirstChild() const {
    for (RectRegionNode* child : m_apoChildren) {
        if (child != nullptr) return child;
    }
    return nullptr;
}

void RectRegionNode::Detach(MUINT32 code) {
    RectRegionNode* child = m_apoChildren[code];
    m_apoChildren[code] = nullptr;
    child->m_poParent = nullptr;
}

RectRegionNode* RectRegionNode::NextSibling() const {
    if (m_poParent == nullptr) return nullptr;
    for (MUINT32 k = static_cast<MUINT32>(m_iIndex) + 1; k < RECT_AREA_COUNT; ++k) {
        if (m_poParent->m_apoChildren[k] != nullptr) return m_poParent->m_apoChildren[k];
    }
    return nullptr;
}

MBOOL RectRegionNode::Walk(RectRegionNode* start, RectVisitor& visitor) {
    RectRegionNode* node = start;
    while (node != nullptr) {
        if (!visitor.Visit(*node)) return MFALSE;
        RectRegionNode* next = node->FirstChild();
        // Without children: the next sibling of the node or of its nearest
        // ancestor that has one, never leaving the subtree of start.
        while (next == nullptr && node != start) {
            next = node->NextSibling();
            if (next == nullptr) node = node->m_poParent;
        }
        node = next;
    }
    return MTRUE;
}

MBOOL RectRegionNode::ReinsertSubtree(RectRegionNode* subtree, RectRegionNode* target, RectNodeFactory& factory) {
    RectReinsertVisitor reinsert(target, &factory);
    Walk(subtree, reinsert);
    delete subtree;
    return reinsert.Succeeded();
}

MBOOL RectRegionNode::Insert(RectNodeFactory& factory, const Rect32& x) {
    Rect32 pieces[RECT_AREA_COUNT] = {};
    MBOOL ok = MTRUE;
    for (MUINT32 k = 0; k < RECT_AREA_COUNT; ++k) {
        // Split against the current rectangle: an edge merge may have grown it.
        SplitAround(x, m_rect, pieces, static_cast<MINT32>(k));
        if (!InsertPiece(factory, k, pieces[k])) ok = MFALSE;
    }
    if (m_uiRebuild && !ReinsertChildren(factory)) ok = MFALSE;
    return ok;
}

MBOOL RectRegionNode::InsertPiece(RectNodeFactory& factory, MUINT32 code, Rect32& p) {
    if (p.IsAreaEmpty()) {
        p = Rect32{0, 0, 0, 0};
        return MTRUE;
    }
    const bool sameColumns = p.left == m_rect.left && p.right == m_rect.right;
    const bool sameRows = p.top == m_rect.top && p.bottom == m_rect.bottom;
    const bool continuesEdge =
        (code == 1 && sameColumns && p.bottom == m_rect.top) || (code == 5 && sameColumns && p.top == m_rect.bottom) ||
        (code == 3 && sameRows && p.left == m_rect.right) || (code == 7 && sameRows && p.right == m_rect.left);
    if (continuesEdge) {
        // The node grows over p. Its children, placed around the old
        // rectangle, are re-placed: by the parent after its own insertion
        // (which re-inserts this whole subtree), or here at the root.
        m_rect.UnionWith(p);
        if (m_poParent != nullptr) {
            m_poParent->m_uiRebuild = 1;
            return MTRUE;
        }
        return ReinsertChildren(factory);
    }
    if (m_apoChildren[code] == nullptr) {
        m_apoChildren[code] = factory.CreateNode(this, static_cast<MINT32>(code), p);
        return m_apoChildren[code] != nullptr ? MTRUE : MFALSE;
    }
    return m_apoChildren[code]->Insert(factory, p);
}

MBOOL RectRegionNode::ReinsertChildren(RectNodeFactory& factory) {
    m_uiRebuild = 0;
    MBOOL ok = MTRUE;
    for (MUINT32 k = 0; k < RECT_AREA_COUNT; ++k) {
        RectRegionNode* child = m_apoChildren[k];
        if (child == nullptr) continue;
        Detach(k);
        if (!ReinsertSubtree(child, this, factory)) ok = MFALSE;
    }
    return ok;
}

MBOOL RectRegionNode::RemoveOwnRect(RectNodeFactory& factory) {
    MINT32 heirCode = -1;
    for (MUINT32 k = 0; k < RECT_AREA_COUNT; ++k) {
        if (m_apoChildren[k] != nullptr) heirCode = static_cast<MINT32>(k);
    }
    if (heirCode < 0) {
        m_rect = Rect32{0, 0, 0, 0};
        return MTRUE;
    }
    // Every child subtree was placed around the rectangle that goes away, so
    // all of them are taken out and inserted again around the new one.
    RectRegionNode* subtrees[RECT_AREA_COUNT];
    for (MUINT32 k = 0; k < RECT_AREA_COUNT; ++k) {
        subtrees[k] = m_apoChildren[k];
        if (subtrees[k] != nullptr) Detach(k);
    }
    RectRegionNode* heir = subtrees[heirCode];
    subtrees[heirCode] = nullptr;
    m_rect = heir->m_rect;
    m_uiRebuild = 0;

    MBOOL ok = MTRUE;
    for (MUINT32 k = 0; k < RECT_AREA_COUNT; ++k) {
        RectRegionNode* grandchild = heir->m_apoChildren[k];
        if (grandchild == nullptr) continue;
        heir->Detach(k);
        if (!ReinsertSubtree(grandchild, this, factory)) ok = MFALSE;
    }
    delete heir;
    for (RectRegionNode* subtree : subtrees) {
        if (subtree != nullptr && !ReinsertSubtree(subtree, this, factory)) ok = MFALSE;
    }
    return ok;
}

// ---------------------------------------------------------------------------
// Factories and visitors

RectNodeFactory::~RectNodeFactory() = default;
DefaultRectNodeFactory::~DefaultRectNodeFactory() = default;

RectRegionNode* DefaultRectNodeFactory::CreateNode(RectRegionNode* parent, MINT32 index, const Rect32& rect) {
    return MNew<RectRegionNode>(rect, parent, index);
}

RectVisitor::~RectVisitor() = default;
RectBoundsVisitor::~RectBoundsVisitor() = default;
RectCountVisitor::~RectCountVisitor() = default;
RectReinsertVisitor::~RectReinsertVisitor() = default;

MBOOL RectBoundsVisitor::Visit(RectRegionNode& node) {
    m_prcAccumulator->UnionWith(node.Rect());
    return MTRUE;
}

MBOOL RectCountVisitor::Visit(RectRegionNode&) {
    ++m_uiCount;
    return MTRUE;
}

MBOOL RectReinsertVisitor::Visit(RectRegionNode& node) {
    if (!m_poTarget->Insert(*m_poFactory, node.Rect())) m_uiOk = MFALSE;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// The region

RectRegion::RectRegion(RectNodeFactory* factory) : m_poRoot(nullptr), m_poFactory(factory), m_uiNodeCount(0) {
    if (m_poFactory == nullptr) m_poFactory = &m_oDefaultFactory;
}

RectRegion::~RectRegion() { Clear(); }

void RectRegion::Clear() {
    delete m_poRoot;
    m_poRoot = nullptr;
    m_uiNodeCount = 0;
}

void RectRegion::RefreshNodeCount() {
    RectCountVisitor count;
    Traverse(count);
    m_uiNodeCount = count.Count();
}

MBOOL RectRegion::Traverse(RectVisitor& visitor) {
    if (m_poRoot == nullptr) return MTRUE;
    return RectRegionNode::Walk(m_poRoot, visitor);
}

MBOOL RectRegion::Bounds(Rect32& out) {
    out = Rect32{0, 0, 0, 0};
    RectBoundsVisitor bounds(&out);
    return Traverse(bounds);
}

MBOOL RectRegion::Add(const Rect32& r) {
    // A rectangle without pixels adds nothing (and must not become a node:
    // an inverted or zero-width node would distort the bounds).
    if (r.IsAreaEmpty()) return MTRUE;
    if (m_poRoot == nullptr) {
        m_poRoot = m_poFactory->CreateNode(nullptr, -1, r);
        if (m_poRoot == nullptr) return MFALSE;
    } else if (!m_poRoot->Insert(*m_poFactory, r)) {
        return MFALSE;
    }
    RefreshNodeCount();
    return MTRUE;
}

MBOOL RectRegion::RemoveNode(RectRegionNode* node) {
    if (node == nullptr) return MFALSE;
    RectRegionNode* top = node;
    while (top->Parent() != nullptr) top = top->Parent();
    if (top != m_poRoot) return MFALSE;  // not a node of this region

    MBOOL ok;
    if (node != m_poRoot && node->FirstChild() == nullptr) {
        // A leaf goes away whole rather than stay behind as an empty node.
        node->Parent()->m_apoChildren[node->Index()] = nullptr;
        delete node;
        ok = MTRUE;
    } else {
        ok = node->RemoveOwnRect(*m_poFactory);
    }
    if (m_poRoot->Rect().IsPointEmpty()) {
        Clear();
        return ok;
    }
    if (ok) RefreshNodeCount();
    return ok;
}

MBOOL RectRegion::Subtract(const Rect32& r) {
    if (m_poRoot == nullptr) {
        RefreshNodeCount();
        return MTRUE;
    }
    if (r.IsAreaEmpty()) return MTRUE;  // removes no pixel

    if (!m_poRoot->Rect().Contains(r)) {
        // Rebuild the tree under a root of r: every old rectangle loses what
        // lies inside r on the way in. On failure the old tree stays whole.
        RectRegionNode* newRoot = m_poFactory->CreateNode(nullptr, -1, r);
        if (newRoot == nullptr) return MFALSE;
        RectReinsertVisitor reinsert(newRoot, m_poFactory);
        RectRegionNode::Walk(m_poRoot, reinsert);
        if (!reinsert.Succeeded()) {
            delete newRoot;
            return MFALSE;
        }
        delete m_poRoot;
        m_poRoot = newRoot;
    }

    // r now lies inside the root's rectangle, which no other node overlaps:
    // take that rectangle out and put back what lies around r.
    const Rect32 s = m_poRoot->Rect();
    MBOOL ok = RemoveNode(m_poRoot);
    Rect32 pieces[RECT_AREA_COUNT] = {};
    SplitAround(s, r, pieces, -1);
    for (const Rect32& piece : pieces) {
        if (!piece.IsPointEmpty() && !Add(piece)) ok = MFALSE;
    }
    if (!ok) return MFALSE;
    RefreshNodeCount();
    return MTRUE;
}
