/*
 * Walks each list to its end node or null, freeing child lists first and reading next before each
 * free.
 */
#include "Linux/lib/zel/ZelNodeTree.h"

#include "core/runtime/GlobalAllocator.h"

void ReleaseNodeTree(void* pvOwner, ZelTreeNode* poRoot) {
    for (ZelTreeNode* po = poRoot; po != nullptr && !po->isEnd;) {
        ReleaseNodeTree(pvOwner, po->child);
        ZelTreeNode* poNext = po->next;
        g_poAllocator->Free(po);
        po = poNext;
    }
}
