/*
 * Works as a circular doubly linked list around a sentinel, so pushing and popping at the top need
 * no case for an empty list. Popping destroys a node's records and chains the node onto spare,
 * from which create takes nodes before it asks the pool. A pointer to a popped node therefore goes
 * stale: a later create rebuilds the same memory.
 */
#include "Common/ICD/GLSLCompiler/Tolvan/XlateNodeList.h"

#include "Common/ICD/GLSLCompiler/Tolvan/IrPool.h"

bool XlateNode::create(XlateNodeList& list) {
    XlateNode* pNode = list.spare;
    if (pNode != nullptr) {
        // Must be read before the node is rebuilt, since the constructor resets next to null.
        list.spare = pNode->next;
        pNode->~XlateNode();
        ::new (pNode) XlateNode();
    } else {
        pNode = IrPoolNew<XlateNode>();
        if (pNode == nullptr) return false;
    }
    list.pushBack(pNode);
    return true;
}

void XlateNode::clearRecords() {
    while (records != nullptr) {
        XlateNodeRecord* pRecord = records;
        records = pRecord->next;
        delete pRecord;
    }
    producer = nullptr;
    type = nullptr;
}

XlateNodeList::XlateNodeList() {
    sentinel.next = &sentinel;
    sentinel.prev = &sentinel;
}

XlateNodeList::~XlateNodeList() {
    pop(count);
    spare = nullptr;  // pool memory: nothing to free
    sentinel.next = nullptr;
    sentinel.prev = nullptr;
}

void XlateNodeList::pushBack(XlateNode* pNode) {
    pNode->prev = sentinel.prev;
    pNode->next = &sentinel;
    sentinel.prev->next = pNode;
    sentinel.prev = pNode;
    ++count;
}

bool XlateNodeList::pop(MUINT32 n) {
    MUINT32 uiRemoved = 0;
    while (uiRemoved < n && count != 0) {
        XlateNode* pNode = sentinel.prev;
        pNode->prev->next = &sentinel;
        sentinel.prev = pNode->prev;
        pNode->prev = nullptr;
        pNode->clearRecords();
        pNode->next = spare;
        spare = pNode;
        --count;
        ++uiRemoved;
    }
    return uiRemoved == n;
}

bool XlateNodeList::popToLabel(MUINT32 uiLabel) {
    MUINT32 uiAbove = 0;
    for (XlateNode* pNode = last(); pNode != nullptr && pNode != &sentinel; pNode = pNode->prev, ++uiAbove) {
        // The newest label decides. With two nodes above it uiAbove is 2, and pop(3) takes the
        // label as well.
        if (pNode->isLabel()) return pNode->operand.index == uiLabel && pop(uiAbove + 1);
    }
    return false;
}
