// The node trees of the zel library's teardown: each level is a list of
// nodes ended by an end node (a sentinel the list's owner keeps), and every
// node may hold a child list of the same shape.
#pragma once

#include "core/runtime/MTypes.h"

struct ZelTreeNode {
    ZelTreeNode* next;
    ZelTreeNode* child;
    MUINT8 isEnd;  // the end node of its list
};

// Frees, through the global allocator, every node of the list at root and of
// their child lists, but no end node.
void ReleaseNodeTree(void* pvOwner, ZelTreeNode* poRoot);
