// The holder's program library: 57 segment lists of (address, size) pairs,
// a second list of 8-byte entries, and the total size of the segment lists,
// which the holder copies into its program data and table buffers. The
// library here holds no programs.
#pragma once

#include "WDDM/Context/RecordArray.h"

class RsContextHolder;

class ProgramLibrary : public MObject {
public:
    static constexpr MUINT32 kLists = 57;
    struct Segment {
        const void* pvAddress;
        MUINT32 uiSize;
    };

    MBOOL Init(RsContextHolder* poHolder) { return poHolder != nullptr ? MTRUE : MFALSE; }
    RecordArray<Segment> aoLists[kLists];
    RecordArray<MUINT64> oTable;
    MUINT32 uiTotalSize = 0;
};
