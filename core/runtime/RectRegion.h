// An arbitrary set of pixels kept as disjoint rectangles in an eight-way
// spatial tree.
//
// Every node holds one rectangle; its eight children hold what lies in the
// eight areas around that rectangle, numbered clockwise from the top left:
//   0 above-left  1 above  2 above-right
//   7 left               3 right
//   6 below-left  5 below  4 below-right
// "Above" is the rows before rect.top, "below" the rows from rect.bottom on,
// "left" the columns before rect.left, "right" the columns from rect.right on;
// areas 1 and 5 span the rectangle's columns, 3 and 7 its rows. Inserting a
// rectangle drops what the nodes on its path already cover and passes the
// rest down by area, so the node rectangles stay disjoint.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/Rect32.h"

enum : MUINT32 { RECT_AREA_COUNT = 8 };

// Writes into pieces the parts of a lying in the areas of b around which it is
// split: all eight for code -1, only pieces[code] for code 0..7. Afterwards
// every area-empty entry of the array is (0, 0, 0, 0), so callers clear the
// array before the first call. False for any other code.
MBOOL SplitAround(const Rect32& a, const Rect32& b, Rect32 pieces[RECT_AREA_COUNT], MINT32 code);

class RectNodeFactory;
class RectVisitor;

class RectRegionNode : public MObject {
public:
    RectRegionNode(const Rect32& rect, RectRegionNode* parent, MINT32 index);
    // Destroys the whole subtree, every node through its deleting destructor.
    virtual ~RectRegionNode();

    // Places piece p, the part of an inserted rectangle in area `code` of this
    // node: drops it when empty, grows this node when p continues it along a
    // full edge, else hands it to child `code` (created when absent). False
    // only when a node could not be created.
    virtual MBOOL InsertPiece(RectNodeFactory& factory, MUINT32 code, Rect32& p);

    // Inserts x into this subtree; the part inside this node is dropped.
    MBOOL Insert(RectNodeFactory& factory, const Rect32& x);
    // Detaches every child subtree and inserts its rectangles again, so that
    // they are clipped and placed against this node's current rectangle.
    MBOOL ReinsertChildren(RectNodeFactory& factory);
    // Removes this node's own rectangle from the set: the node takes the
    // rectangle of its highest-coded child and every rectangle below it is
    // inserted again. A node without children gets (0, 0, 0, 0).
    MBOOL RemoveOwnRect(RectNodeFactory& factory);
    // The next existing child of the parent after this node's own code.
    RectRegionNode* NextSibling() const;

    // Pre-order walk of exactly the subtree of start; stops as soon as the
    // visitor answers 0, and then returns false.
    static MBOOL Walk(RectRegionNode* start, RectVisitor& visitor);

    const Rect32& Rect() const { return m_rect; }
    RectRegionNode* Parent() const { return m_poParent; }
    RectRegionNode* Child(MUINT32 code) const { return m_apoChildren[code]; }
    MINT32 Index() const { return m_iIndex; }
    MBOOL NeedsRebuild() const { return m_uiRebuild; }

    RectRegionNode(const RectRegionNode&) = delete;
    RectRegionNode& operator=(const RectRegionNode&) = delete;

private:
    friend class RectRegion;

    RectRegionNode* FirstChild() const;
    void Detach(MUINT32 code);
    static MBOOL ReinsertSubtree(RectRegionNode* subtree, RectRegionNode* target, RectNodeFactory& factory);

    Rect32 m_rect;
    RectRegionNode* m_apoChildren[RECT_AREA_COUNT];
    RectRegionNode* m_poParent;  // null for the root and for a detached subtree
    MINT32 m_iIndex;             // code in the parent, -1 for the root
    MUINT32 m_uiRebuild;         // set when a child grew by a merge
};

class RectNodeFactory : public MObject {
public:
    RectNodeFactory() = default;
    virtual ~RectNodeFactory();
    // A new node, or null when it cannot be made.
    virtual RectRegionNode* CreateNode(RectRegionNode* parent, MINT32 index, const Rect32& rect) = 0;
};

// Makes nodes from the global allocator.
class DefaultRectNodeFactory : public RectNodeFactory {
public:
    ~DefaultRectNodeFactory() override;
    RectRegionNode* CreateNode(RectRegionNode* parent, MINT32 index, const Rect32& rect) override;
};

class RectVisitor : public MObject {
public:
    RectVisitor() = default;
    virtual ~RectVisitor();
    // Nonzero to continue the walk.
    virtual MBOOL Visit(RectRegionNode& node) = 0;
};

// Accumulates the bounding box of the visited rectangles.
class RectBoundsVisitor : public RectVisitor {
public:
    explicit RectBoundsVisitor(Rect32* prcAccumulator) : m_prcAccumulator(prcAccumulator) {}
    ~RectBoundsVisitor() override;
    MBOOL Visit(RectRegionNode& node) override;

private:
    Rect32* m_prcAccumulator;
};

// Counts the visited nodes.
class RectCountVisitor : public RectVisitor {
public:
    ~RectCountVisitor() override;
    MBOOL Visit(RectRegionNode& node) override;
    MUINT32 Count() const { return m_uiCount; }

private:
    MUINT32 m_uiCount = 0;
};

// Inserts every visited rectangle into a target node. The walk always goes
// on; Succeeded tells whether every insertion got the nodes it needed.
class RectReinsertVisitor : public RectVisitor {
public:
    RectReinsertVisitor(RectRegionNode* target, RectNodeFactory* factory) : m_poTarget(target), m_poFactory(factory) {}
    ~RectReinsertVisitor() override;
    MBOOL Visit(RectRegionNode& node) override;
    MBOOL Succeeded() const { return m_uiOk; }

private:
    RectRegionNode* m_poTarget;
    RectNodeFactory* m_poFactory;
    MUINT32 m_uiOk = MTRUE;
};

class RectRegion : public MObject {
public:
    // A null factory selects the embedded default one.
    explicit RectRegion(RectNodeFactory* factory = nullptr);
    virtual ~RectRegion();

    // Adds the pixels of r. False when a node could not be created; the
    // pieces placed before that stay in the region.
    virtual MBOOL Add(const Rect32& r);
    // Walks every node in pre-order; false when the visitor stopped the walk.
    virtual MBOOL Traverse(RectVisitor& visitor);
    // Destroys every node.
    virtual void Clear();
    // Removes the node's own rectangle from the region (used on the root).
    virtual MBOOL RemoveNode(RectRegionNode* node);
    // Removes the pixels of r.
    virtual MBOOL Subtract(const Rect32& r);

    // out = bounding box of every node rectangle, (0, 0, 0, 0) when empty.
    MBOOL Bounds(Rect32& out);

    // The number of nodes as of the last successful Add, Subtract,
    // RemoveNode or Clear.
    MUINT32 NodeCount() const { return m_uiNodeCount; }
    RectRegionNode* Root() const { return m_poRoot; }

    RectRegion(const RectRegion&) = delete;
    RectRegion& operator=(const RectRegion&) = delete;

private:
    void RefreshNodeCount();

    RectRegionNode* m_poRoot;
    RectNodeFactory* m_poFactory;
    DefaultRectNodeFactory m_oDefaultFactory;
    MUINT32 m_uiNodeCount;
};
