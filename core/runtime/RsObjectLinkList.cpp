/*
 * Links sit in a circular doubly linked list closed by a sentinel inside the object, so insertion
 * and removal need no special case at the ends. Link drops a conflicting link of either object,
 * appends the new node, then notifies both objects. Unlink runs its callbacks while the node is
 * still in the list and calls Remove last. A null m_pHead marks a cleared list, on which Link and
 * the searches give up until Reinit.
 */
#include "core/runtime/RsObjectLinkList.h"

RsObjectLinkList::RsObjectLinkList() { Reinit(); }

void RsObjectLinkList::Reinit() {
    m_pHead = &m_oSentinel;
    m_oSentinel.next = m_oSentinel.prev = &m_oSentinel;
    m_oSentinel.source = nullptr;
    m_oSentinel.target = nullptr;
    m_uiCount = 0;
}

// pNode must not be the sentinel, which is a member and cannot be freed.
void RsObjectLinkList::Remove(Node* pNode) {
    pNode->prev->next = pNode->next;
    pNode->next->prev = pNode->prev;
    if (g_poAllocator != nullptr) g_poAllocator->Free(pNode);
    --m_uiCount;
}

// Goes straight to Remove, so no object gets an unlink callback here.
void RsObjectLinkList::Clear() {
    if (m_pHead == nullptr) return;
    while (m_oSentinel.next != &m_oSentinel) Remove(m_oSentinel.next);
    m_pHead = nullptr;
    m_uiCount = 0;
}

bool RsObjectLinkList::Append(RsLinkSource* pSource, RsLinkTarget* pTarget) {
    Node* n = g_poAllocator != nullptr ? static_cast<Node*>(g_poAllocator->Alloc(sizeof(Node))) : nullptr;
    if (n == nullptr) return false;
    n->source = pSource;
    n->target = pTarget;
    n->next = &m_oSentinel;
    n->prev = m_oSentinel.prev;
    m_oSentinel.prev->next = n;
    m_oSentinel.prev = n;
    ++m_uiCount;
    return true;
}

RsObjectLinkResult RsObjectLinkList::Link(RsLinkSource* pSource, RsLinkTarget* pTarget) {
    if (m_pHead == nullptr) return kRsLinkNoMemory;
    Node* found = m_oSentinel.next;
    while (found != &m_oSentinel && found->source != pSource && found->target != pTarget) found = found->next;
    RsObjectLinkResult result;
    // The walk stopped at the first node sharing either object, so a pair already linked is the
    // node found. With A-B and C-D stored, Link(A, D) stops at A-B and then drops both.
    if (found != &m_oSentinel && found->source == pSource && found->target == pTarget) {
        result = kRsLinkUnchanged;
    } else if (found != &m_oSentinel) {
        UnlinkTarget(pTarget);
        UnlinkSource(pSource);
        if (!Append(pSource, pTarget)) return kRsLinkNoMemory;
        result = kRsLinkReplaced;
    } else {
        if (!Append(pSource, pTarget)) return kRsLinkNoMemory;
        // The search skips nodes sharing either object, so the node just appended is not its own
        // equivalent.
        result = HasEquivalentPair(pSource, pTarget) ? kRsLinkReplaced : kRsLinkNew;
    }
    pTarget->OnLinkedAsTarget(pSource, pTarget, this);
    pSource->OnLinkedAsSource(pSource, pTarget, this);
    return result;
}

void RsObjectLinkList::Unlink(Node* pNode, bool bAsSource) {
    // Only the side chosen by bAsSource is told of the removal.
    const MUINT32 eq = HasEquivalentPair(pNode->source, pNode->target);
    if (bAsSource)
        pNode->source->OnUnlinkedAsSource(eq);
    else
        pNode->target->OnUnlinkedAsTarget(eq);
    if (eq != 0) {
        Node* e = FindEquivalentPair(pNode->source, pNode->target);
        if (e != &m_oSentinel) {
            e->source->OnLinkedAsSource(e->source, e->target, this);
            e->target->OnLinkedAsTarget(e->source, e->target, this);
        }
    }
    Remove(pNode);
}

// Compares plain addresses, so pObject must come from an RsLinkSource or RsLinkTarget pointer; a
// derived object's own address may differ.
RsObjectLinkList::Node* RsObjectLinkList::FindNode(const void* pObject, bool bAsSource) const {
    if (m_pHead == nullptr) return nullptr;
    for (Node* n = m_oSentinel.next; n != &m_oSentinel; n = n->next)
        if ((bAsSource ? static_cast<const void*>(n->source) : static_cast<const void*>(n->target)) == pObject)
            return n;
    return nullptr;
}

void RsObjectLinkList::UnlinkSource(RsLinkSource* pObject) {
    if (Node* n = FindNode(pObject, true)) Unlink(n, true);
}

void RsObjectLinkList::UnlinkTarget(RsLinkTarget* pObject) {
    if (Node* n = FindNode(pObject, false)) Unlink(n, false);
}

RsObjectLinkList::Node* RsObjectLinkList::FindEquivalentPair(RsLinkSource* pSource, RsLinkTarget* pTarget) {
    if (m_pHead == nullptr) return &m_oSentinel;
    for (Node* n = m_oSentinel.next; n != &m_oSentinel; n = n->next) {
        if (n->source->GetSourceLinkKey() != pSource->GetSourceLinkKey()) continue;
        if (n->target->GetTargetLinkKey() == pTarget->GetTargetLinkKey() && n->source != pSource &&
            n->target != pTarget)
            return n;
    }
    return &m_oSentinel;
}

MUINT32 RsObjectLinkList::HasEquivalentPair(RsLinkSource* pSource, RsLinkTarget* pTarget) {
    return FindEquivalentPair(pSource, pTarget) != &m_oSentinel ? 1 : 0;
}

MUINT32 RsObjectLinkList::HasSource(RsLinkSource* pObject) const { return FindNode(pObject, true) != nullptr ? 1 : 0; }
