// The share group's cache of vertex input declarations: every distinct
// declaration gets one entry with a number, so programs with identical
// inputs share it. Entries live until the share group ends.
#pragma once

#include <span>

#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "Common/ICD/OS/Vista/linux.h"
#include "core/runtime/RecordArray.h"

struct DeclarationEntry {
    // The longest declaration: a program's (a matrix attribute one element
    // per column); a stored vertex's is shorter.
    static constexpr MUINT32 kMaxElements = GLSLProgramObject::kMaxDeclarationElements;

    MUINT8 specialElement = 0;  // an element with usage 16 and usage index 0
    MUINT32 number = 0;         // 1, 2, 3, ... in creation order
    VertexInputElement elements[kMaxElements];
    MUINT32 count = 0;

    std::span<const VertexInputElement> Declaration() const {
        return std::span<const VertexInputElement>(elements, count);
    }
    // False (the entry unchanged) for more than kMaxElements elements.
    bool Assign(const VertexInputElement* poElements, MUINT32 uiCount) {
        if (uiCount > kMaxElements) return false;
        for (MUINT32 i = 0; i < uiCount; ++i) elements[i] = poElements[i];
        count = uiCount;
        return true;
    }
};

class VertexProgramCache : public MObject {
public:
    VertexProgramCache();
    virtual ~VertexProgramCache();
    VertexProgramCache(const VertexProgramCache&) = delete;
    VertexProgramCache& operator=(const VertexProgramCache&) = delete;

    // CRC-32 of the elements' bytes in order; 0 for an empty declaration.
    static MUINT32 ComputeKey(const VertexInputElement* poElements, MUINT32 uiCount);
    // The entry of the declaration (made when new); null only when no
    // memory is left for a new one (or the declaration is longer than an
    // entry holds).
    const DeclarationEntry* Lookup(const VertexInputElement* poElements, MUINT32 uiCount, MUINT32 uiKey);
    MUINT32 NextNumber() const { return m_uiNextNumber; }

private:
    CRITICAL_SECTION m_oLock;
    struct Keyed {
        MUINT32 key;
        DeclarationEntry* entry;
    };
    // Sorted by key; entries of one key in creation order.
    RecordArray<Keyed> m_oEntries;
    MUINT32 m_uiNextNumber = 1;
};
