// The share group's cache of vertex input declarations: every distinct
// declaration gets one entry with a number, so programs with identical
// inputs share it. Entries live until the share group ends.
#pragma once

#include <map>
#include <vector>

#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "Common/ICD/OS/Vista/linux.h"

struct DeclarationEntry {
    MUINT8 specialElement = 0;  // an element with usage 16 and usage index 0
    MUINT32 number = 0;         // 1, 2, 3, ... in creation order
    std::vector<VertexInputElement> declaration;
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
    // memory is left for a new one.
    const DeclarationEntry* Lookup(const VertexInputElement* poElements, MUINT32 uiCount, MUINT32 uiKey);
    MUINT32 NextNumber() const { return m_uiNextNumber; }

private:
    CRITICAL_SECTION m_oLock;
    std::multimap<MUINT32, DeclarationEntry*> m_oEntries;
    MUINT32 m_uiNextNumber = 1;
};
