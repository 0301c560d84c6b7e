// Register-use lists of copy propagation: for each register, the registers
// that currently hold a copy of one or both of its halves. A node's tagged
// value holds the identifier of the using register (its operand code) in
// bits 2 to 29, the halves of the listed register that are copied in bits 0
// and 1, and the use bits (the halves of the using register that hold them)
// in bits 30 and 31. Nodes come from a pool in the pass's working block.
#pragma once

#include "core/runtime/MTypes.h"

struct RegisterUseNode {
    RegisterUseNode* next;
    RegisterUseNode* prev;
    MUINT32 tagged;

    MUINT32 Code() const { return (tagged >> 2) & 0x0FFFFFFF; }
    MUINT32 SourceHalves() const { return tagged & 3; }
    MUINT32 Halves() const { return tagged >> 30; }
    static MUINT32 Tag(MUINT32 code, MUINT32 sourceHalves, MUINT32 halves) {
        return (sourceHalves & 3) | ((code & 0x0FFFFFFF) << 2) | ((halves & 3) << 30);
    }
};

struct RegisterUseNodePool {
    RegisterUseNode* free;
};

struct RegisterUseList {
    RegisterUseNode head;  // sentinel of the ring
    MUINT32 count;
    RegisterUseNodePool* pool;

    void Init(RegisterUseNodePool* p) {
        head.next = head.prev = &head;
        count = 0;
        pool = p;
    }
    // Appends a node; false when the pool is empty.
    bool Add(MUINT32 code, MUINT32 sourceHalves, MUINT32 halves);
    // For each node of the identifier: one whose use bits equal these goes;
    // otherwise the bits are taken from it, and it goes when none remain.
    static void RemoveUse(RegisterUseList* list, MUINT32 code, MUINT32 halves);
    // Unlinks and frees every node; the sentinel stays.
    static void Clear(RegisterUseList* list);
    // Unlinks a node and gives it back to the pool.
    void Remove(RegisterUseNode* node);
    // Moves every node to another (empty) list, re-tagging the code from to to.
    void MoveTo(RegisterUseList* other, MUINT32 from, MUINT32 to);
    // Re-tags the nodes of one code.
    void Retag(MUINT32 from, MUINT32 to);
};

// The 128 use lists of the copy-propagation working block.
struct RegisterUseLists {
    static constexpr MUINT32 kCount = 128;
    RegisterUseList lists[kCount];
    // Clears every list, from the last to the first, and resets its sentinel
    // and count.
    static void ClearAll(RegisterUseLists* block);
};
