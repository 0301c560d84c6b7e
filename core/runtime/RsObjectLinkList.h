// Registry of links between pairs of render-core objects: a source and a
// target. At most one link per source and one per target; both objects are
// told when they are linked, an object is told when its link is removed,
// and two links whose sources carry the same source key and whose targets
// carry the same target key are equivalent: when one goes, the surviving
// equivalent pair is announced again to its objects.
//
// A render device owns one list. It depends only on the core runtime, so
// the render core and the shader pipeline both include it from here.
#pragma once

#include "core/runtime/GlobalAllocator.h"

class RsObjectLinkList;
class RsLinkTarget;

// The operations a linked source object provides, in this order.
class RsLinkSource {
public:
    virtual MUINT32 GetSourceLinkKey() = 0;
    virtual void OnLinkedAsSource(RsLinkSource* pSource, RsLinkTarget* pTarget, RsObjectLinkList* pList) = 0;
    virtual void OnUnlinkedAsSource(MUINT32 uiEquivalentRemains) = 0;

protected:
    ~RsLinkSource() = default;
};

// The operations a linked target object provides, in this order.
class RsLinkTarget {
public:
    virtual MUINT32 GetTargetLinkKey() = 0;
    virtual void OnLinkedAsTarget(RsLinkSource* pSource, RsLinkTarget* pTarget, RsObjectLinkList* pList) = 0;
    virtual void OnUnlinkedAsTarget(MUINT32 uiEquivalentRemains) = 0;

protected:
    ~RsLinkTarget() = default;
};

enum RsObjectLinkResult : MUINT32 {
    kRsLinkNew = 0,        // linked; no equivalent pair exists
    kRsLinkUnchanged = 1,  // the pair was linked already
    kRsLinkReplaced = 2,   // linked, replacing a link of either object, or with an equivalent pair present
    kRsLinkNoMemory = 3,
};

class RsObjectLinkList : public MObject {
public:
    struct Node {
        Node* next;
        Node* prev;
        RsLinkSource* source;
        RsLinkTarget* target;
    };

    RsObjectLinkList();
    ~RsObjectLinkList() { Clear(); }
    RsObjectLinkList(const RsObjectLinkList&) = delete;
    RsObjectLinkList& operator=(const RsObjectLinkList&) = delete;

    // Unlinks and frees every node; the list must be initialised again
    // (Reinit) before further use.
    void Clear();
    void Reinit();

    RsObjectLinkResult Link(RsLinkSource* pSource, RsLinkTarget* pTarget);
    void UnlinkSource(RsLinkSource* pObject);
    void UnlinkTarget(RsLinkTarget* pObject);
    MUINT32 HasEquivalentPair(RsLinkSource* pSource, RsLinkTarget* pTarget);
    // The first node equivalent to the pair, or the sentinel.
    Node* FindEquivalentPair(RsLinkSource* pSource, RsLinkTarget* pTarget);
    MUINT32 HasSource(RsLinkSource* pObject) const;

    MUINT32 Count() const { return m_uiCount; }
    Node* Sentinel() { return &m_oSentinel; }
    const Node* Head() const { return m_pHead; }

private:
    void Remove(Node* pNode);
    bool Append(RsLinkSource* pSource, RsLinkTarget* pTarget);
    void Unlink(Node* pNode, bool bAsSource);
    // The first node holding the object as its source (or target).
    Node* FindNode(const void* pObject, bool bAsSource) const;

    Node* m_pHead;
    Node m_oSentinel;
    MUINT32 m_uiCount;
};
