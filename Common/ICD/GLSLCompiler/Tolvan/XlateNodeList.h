// The translation's operand stack: each node holds the operand an expression
// produced, or a label that marks where a construct began, with the records
// the node owns. Nodes come from the compiling thread's pool.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/PoolAlloc.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrOperand.h"

class TTreeNode;
class TType;

// A record owned by a node, destroyed when the node is popped. Records live
// in the pool: destroying one frees nothing.
class XlateNodeRecord {
public:
    GLSL_POOL_OBJECT
    virtual ~XlateNodeRecord() {}
    XlateNodeRecord* next = nullptr;
};

class XlateNodeList;

class XlateNode {
public:
    virtual ~XlateNode() {}

    // Pushes a new node with the default operand on top of the list (one
    // the list popped before, when it has one); false (nothing pushed) when
    // the pool fails.
    static bool create(XlateNodeList& list);

    // A label node: its operand is a label, whose index is the label number.
    bool isLabel() const { return operand.registerKind == IrRegLabel; }
    // Destroys the owned records and clears them with the producer and type.
    void clearRecords();

    XlateNode* next = nullptr;
    XlateNode* prev = nullptr;
    IrOperand operand;
    XlateNodeRecord* records = nullptr;
    TTreeNode* producer = nullptr;  // the tree node that produced the value, where recorded
    const TType* type = nullptr;    // the value's front-end type, or none
};

class XlateNodeList : public MObject {
public:
    XlateNodeList();
    // Removes every node as pop does.
    virtual ~XlateNodeList();
    XlateNodeList(const XlateNodeList&) = delete;
    XlateNodeList& operator=(const XlateNodeList&) = delete;

    // The newest node, or null.
    XlateNode* last() const { return count != 0 ? sentinel.prev : nullptr; }
    XlateNode* first() const { return count != 0 ? sentinel.next : nullptr; }
    MUINT32 size() const { return count; }
    // True for the end of a walk down (or up) the list: null or the list head.
    bool isEnd(const XlateNode* pNode) const { return pNode == nullptr || pNode == &sentinel; }

    // Removes up to n nodes from the top; true when exactly n were removed.
    bool pop(MUINT32 n);
    // Removes the newest label node and every node above it, when its label
    // number is uiLabel; false (nothing removed) otherwise.
    bool popToLabel(MUINT32 uiLabel);

private:
    friend class XlateNode;
    void pushBack(XlateNode* pNode);

    XlateNode sentinel;
    MUINT32 count = 0;
    // Popped nodes, chained through next, for the next pushes: every
    // expression pushes and pops a few nodes, and a long program would
    // otherwise leave millions of dead ones in the pool.
    XlateNode* spare = nullptr;
};
