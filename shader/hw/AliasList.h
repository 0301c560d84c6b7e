// Alias lists of copy propagation: for each register, the registers that
// currently hold a copy of one or both of its halves. A node's tagged value
// holds the aliasing operand code in bits 2 to 29, the halves of the listed
// register that are copied in bits 0 and 1, and the halves of the aliasing
// register that hold them in bits 30 and 31. Nodes come from a pool in the
// pass's working block.
#pragma once

#include "core/runtime/MTypes.h"

struct AliasNode {
    AliasNode* next;
    AliasNode* prev;
    MUINT32 tagged;

    MUINT32 Code() const { return (tagged >> 2) & 0x0FFFFFFF; }
    MUINT32 SourceHalves() const { return tagged & 3; }
    MUINT32 Halves() const { return tagged >> 30; }
    static MUINT32 Tag(MUINT32 code, MUINT32 sourceHalves, MUINT32 halves) {
        return (sourceHalves & 3) | ((code & 0x0FFFFFFF) << 2) | ((halves & 3) << 30);
    }
};

struct AliasNodePool {
    AliasNode* free;
};

struct AliasList {
    AliasNode head;  // sentinel of the ring
    MUINT32 count;
    AliasNodePool* pool;

    void Init(AliasNodePool* p) {
        head.next = head.prev = &head;
        count = 0;
        pool = p;
    }
    // Appends a node; false when the pool is empty.
    bool Add(MUINT32 code, MUINT32 sourceHalves, MUINT32 halves);
    // For each node of the code: one holding exactly these halves goes;
    // otherwise the halves are taken from it, and it goes when none remain.
    static void RemoveHalves(AliasList* list, MUINT32 code, MUINT32 halves);
    static void Clear(AliasList* list);
    // Unlinks a node and gives it back to the pool.
    void Remove(AliasNode* node);
    // Moves every node to another (empty) list, re-tagging the code from to to.
    void MoveTo(AliasList* other, MUINT32 from, MUINT32 to);
    // Re-tags the nodes of one code.
    void Retag(MUINT32 from, MUINT32 to);
};

// The 128 alias lists of the copy-propagation working block.
struct AliasLists {
    static constexpr MUINT32 kCount = 128;
    AliasList lists[kCount];
    // Frees the nodes of every list, from the last list to the first.
    static void FreeAll(AliasLists* block);
};
