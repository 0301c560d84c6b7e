// A compiled shader: one allocation holding the program object's header,
// the key it was compiled for, the constants folded into it and, behind
// the header, its program set with the program records and their blocks.
// And the shader value list: up to 15 values under a handle.
#pragma once

#include "core/runtime/ListenerList.h"
#include "shader/hw/HwProgramSet.h"
#include "shader/program/ShaderVariantKey.h"

struct StoreConstantRange;
class NotifierB;

class NotifierC : public ListenerList {
public:
    NotifierC() = default;
    ~NotifierC() override;

    // Gives back the set, the link tables and the saved tokens, and clears
    // every field the compile filled; the keys stay.
    void ReleaseContents();

    // The storage behind the header, where the set and its programs lie.
    MUINT8* Storage();

    MUINT32 uiRefCount = 1;
    MUINT32 uiExclusive = 1;
    MUINT32 uiSubstituted = 0;  // the fallback program stands in for the shader
    MUINT32 uiTokenBytes = 0;
    MUINT32* puiTokens = nullptr;  // owned copy of the source tokens
    MUINT32 uiVersion = 0;
    MUINT32 uiOutputFlagA = 0;  // a program outputs link value 0xFFE2 or 0xFFE8
    MUINT32 uiOutputFlagB = 0;  // a program outputs link value 0xFFE4 or 0xFFE8
    MUINT32 uiDeclaredInputs = 0;
    ShaderVariantKey oKey;
    ConstantDependencyKey oConstKey;
    HwProgramSet* poSet = nullptr;
    ProgramLinkTables* poLinkTables = nullptr;  // owned
    void* pvBindingInfo = nullptr;
    const NotifierB* poDeclaration = nullptr;              // vertex objects: the declaration of their handle, not owned
    const StoreConstantRange* poConstantRanges = nullptr;  // not owned
    MUINT32 uiConstantRangeCount = 0;
    // The integer (first) and boolean (second) constants the programs
    // depend on, as the program key feeds them: for the binding-record form
    // (primary) and the usage form (alternate).
    MUINT32 auiPrimaryMasks[2] = {0, 0};
    MUINT32 auiAlternateMasks[2] = {0, 0};
};
inline constexpr MUINT32 kProgramObjectHeaderBytes = (sizeof(NotifierC) + 15) & ~15u;
inline MUINT8* NotifierC::Storage() { return reinterpret_cast<MUINT8*>(this) + kProgramObjectHeaderBytes; }

// A start register, a count and that many 16-byte values, applied to the
// vertex float constants when the shader is made current.
struct StoreConstantRange {
    MUINT32 uiStart;
    MUINT32 uiCount;
    const void* pvValues;
};

class NotifierD : public ListenerList {
public:
    static constexpr MUINT32 kMaxValues = 15;
    NotifierD() = default;
    ~NotifierD() override = default;

    MUINT32 uiOne = 1;
    MUINT32 auiValues[kMaxValues] = {};
    MUINT32 uiCount = 0;
};
