// The share group's names of programmable-pipeline objects. An
// ObjectNameTable maps GL names to objects and hands out free names from a
// counter; a name may be reserved (entered without an object). The
// SharedObjectNameTable holds three of them under one recursive lock: the
// handle table (handles unique across every object; 1 to 3 are reserved),
// the names of GLSL programs and shaders, and the names of assembly programs.
// The map is an open-addressing table whose memory comes from the global
// allocator: an entry that finds no memory is refused, and the table stays
// as it was.
#pragma once

#include "Common/ICD/GL/Program/GLSLObject.h"
#include "Common/ICD/OS/Vista/linux.h"

class ObjectNameTable : public MObject {
public:
    // Names are searched from the first name on (1 unless given).
    explicit ObjectNameTable(MUINT32 uiFirstName = 1);
    virtual ~ObjectNameTable();
    ObjectNameTable(const ObjectNameTable&) = delete;
    ObjectNameTable& operator=(const ObjectNameTable&) = delete;

    // Enters the name with the object when it is free or fills a reserved
    // name; 0 (nothing changed) when the name already holds an object, is 0,
    // or a free name finds no memory.
    MUINT32 SetIfFree(GLSLObject* poObject, MUINT32 uiName);
    // Reserves n free names into puiNames; 0 when there is no memory for n
    // names (nothing reserved or written) or when the names ran out first
    // (the names written so far stay reserved).
    MUINT32 GenerateNames(MUINT32 uiCount, MUINT32* puiNames);
    // A free name entered with the object, or 0 when none is left or there
    // is no memory for it (nothing entered).
    MUINT32 GenerateName(GLSLObject* poObject);
    // Frees the name; the next search starts no later than it. Takes no memory.
    void Release(MUINT32 uiName);
    // A bound name reserved again, without its object. Takes no memory.
    void Unbind(MUINT32 uiName);
    // The object of a bound name; null for a free or reserved name.
    GLSLObject* Find(MUINT32 uiName) const {
        const Slot* p = Lookup(uiName);
        return p != nullptr ? p->poObject : nullptr;
    }
    // Reserved or bound.
    bool IsUsed(MUINT32 uiName) const { return Lookup(uiName) != nullptr; }
    MUINT32 NextName() const { return m_uiNextName; }
    MUINT32 Size() const { return m_uiSize; }

    template <class F>
    void ForEachObject(F f) const {
        for (MUINT32 i = 0; m_poSlots != nullptr && i <= m_uiMask; ++i)
            if (m_poSlots[i].uiName != 0 && m_poSlots[i].poObject != nullptr) f(m_poSlots[i].poObject);
    }

private:
    // Name 0 is never entered: it marks an empty slot.
    struct Slot {
        MUINT32 uiName;
        GLSLObject* poObject;
    };
    // Slots stay at most half full, so a probe run is short.
    static constexpr MUINT32 kMinSlots = 16;
    static constexpr MUINT32 kMaxSlotBits = 26;

    // The counter moved to a free name; false when the names are exhausted.
    bool SeekFreeName();
    MUINT32 Home(MUINT32 uiName) const { return (uiName * 0x9E3779B1u) >> (32 - m_uiBits); }
    // The slot holding the name, or null.
    Slot* Lookup(MUINT32 uiName) const {
        if (m_poSlots == nullptr || uiName == 0) return nullptr;
        for (MUINT32 i = Home(uiName);; i = (i + 1) & m_uiMask) {
            if (m_poSlots[i].uiName == uiName) return &m_poSlots[i];
            if (m_poSlots[i].uiName == 0) return nullptr;
        }
    }
    // Room for n more names without growing; false, the table as it was,
    // when the memory for it cannot be had.
    bool MakeRoom(MUINT64 ullCount);
    // Enters a name that is not in the table, with room made for it.
    void Enter(MUINT32 uiName, GLSLObject* poObject);

    Slot* m_poSlots = nullptr;
    MUINT32 m_uiBits = 0;
    MUINT32 m_uiMask = 0;
    MUINT32 m_uiSize = 0;
    MUINT32 m_uiNextName = 1;
};

class GLSLProgramState;

// Only the destructor pair: what the share group deletes the tables through.
class SharedObjectNameTableBase : public MObject {
public:
    virtual ~SharedObjectNameTableBase() = default;
};

class SharedObjectNameTable final : public SharedObjectNameTableBase {
public:
    // Handles 1 and 2 are every context's default assembly programs, 3 its
    // fixed-function vertex program; the tables hand out the others.
    static constexpr MUINT32 kFixedFunctionVertexHandle = 3;
    static constexpr MUINT32 kFirstHandle = 4;

    SharedObjectNameTable();
    // Drops the tables' reference of every object that still has a handle.
    ~SharedObjectNameTable() override;
    SharedObjectNameTable(const SharedObjectNameTable&) = delete;
    SharedObjectNameTable& operator=(const SharedObjectNameTable&) = delete;

    // The object of a name of that kind, or null (free, reserved, kind > 1).
    // Without a reference: only for callers that hold the lock or another
    // reference of the object.
    GLSLObject* Find(MUINT32 uiKind, MUINT32 uiName);
    // The object with one more reference, taken under the lock.
    GLSLObjectRef Acquire(MUINT32 uiKind, MUINT32 uiName);
    // The object of a handle with one more reference.
    GLSLObjectRef AcquireHandle(MUINT32 uiHandle);
    // Enters a new object under a fresh name of its kind, then a fresh
    // handle, and stores handle, name and kind in it. The tables take over
    // the creator's reference. Answers the name, or 0 (kind > 1 or names
    // exhausted: nothing entered, the object is still the caller's).
    MUINT32 Register(GLSLObject* poObject, MUINT32 uiKind);
    // Enters a new object under a name the application chose (filling a
    // reserved one), then a fresh handle. 0 when the name holds an object or
    // no handle is left (nothing entered, the object is still the caller's).
    MUINT32 RegisterName(GLSLObject* poObject, MUINT32 uiKind, MUINT32 uiName);
    // Releases the object's name and handle and drops the tables'
    // reference: the object goes with its last holder. Kind > 1: left alone.
    void Unregister(GLSLObject* poObject);

    // The program states of the contexts that use these tables, so that one
    // context can see what the others have current and bound. The list
    // changes and is walked under the lock.
    void AttachState(GLSLProgramState* poState);
    void DetachState(GLSLProgramState* poState);
    template <class F>
    void ForEachState(F f) {
        CriticalSectionGuard oGuard(&m_oLock);
        for (GLSLProgramState* po = m_poStates; po != nullptr; po = NextState(po)) f(po);
    }

    ObjectNameTable& Handles() { return m_oHandles; }
    ObjectNameTable& Names(MUINT32 uiKind) { return m_aoNames[uiKind]; }
    CRITICAL_SECTION* Lock() { return &m_oLock; }

private:
    static GLSLProgramState* NextState(GLSLProgramState* poState);

    ObjectNameTable m_oHandles;
    ObjectNameTable m_aoNames[kObjectKindCount];
    CRITICAL_SECTION m_oLock;
    GLSLProgramState* m_poStates = nullptr;
};
