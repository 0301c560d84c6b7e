// The save stack every state group that glPushAttrib saves keeps: 16 copies
// of the group's attribute record in one allocation made at construction.
// The attribute-stack commands decide whether a push is accepted (their mask
// stack is as deep as these), so the group's own save and restore take the
// next entry without a depth check of their own; an entry outside the stack
// is still never written or read.
#pragma once

#include <new>
#include <type_traits>

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"
#include "core/runtime/MemOps.h"

constexpr MUINT32 kAttribStackDepth = 16;

// A saved record copied in or out. The compiler turns the copy of a large
// record, whose size it knows, into a string move whose start-up costs about
// as much again as the C library's vector loop takes for the whole copy; the
// empty asm hides the size, so the large ones go through the library. A
// record copied into a group (the group's base) must end with its last
// field, so that no member of the group lies in its tail padding: the
// large records assert that next to their definitions.
template <class Record>
inline void CopySavedRecord(Record& oTo, const Record& oFrom) {
    static_assert(std::is_trivially_copyable_v<Record>, "saved records are plain bytes");
    if constexpr (sizeof(Record) >= 256) {
        size_t uBytes = sizeof(Record);
        asm("" : "+r"(uBytes));
        MemCopy(&oTo, &oFrom, uBytes);
    } else {
        oTo = oFrom;
    }
}

template <class Record>
class GLSaveStack {
public:
    static_assert(std::is_trivially_destructible_v<Record>, "saved records own nothing");

    // Every entry starts as a copy of the initial record.
    explicit GLSaveStack(const Record& oInitial) {
        if (g_poAllocator == nullptr) return;
        void* pv = g_poAllocator->Alloc(static_cast<MUINT32>(sizeof(Record) * kAttribStackDepth));
        if (pv == nullptr) return;
        m_poEntries = static_cast<Record*>(pv);
        for (MUINT32 i = 0; i < kAttribStackDepth; ++i) ::new (&m_poEntries[i]) Record(oInitial);
    }
    ~GLSaveStack() {
        if (m_poEntries != nullptr) g_poAllocator->Free(m_poEntries);
    }
    GLSaveStack(const GLSaveStack&) = delete;
    GLSaveStack& operator=(const GLSaveStack&) = delete;

    bool Allocated() const { return m_poEntries != nullptr; }
    MUINT32 Depth() const { return m_uiDepth; }

    void Push(const Record& oRecord) {
        if (m_poEntries == nullptr || m_uiDepth >= kAttribStackDepth) return;
        CopySavedRecord(m_poEntries[m_uiDepth++], oRecord);
    }
    // False (and the record untouched) when nothing was saved.
    bool Pop(Record& oRecord) {
        if (m_poEntries == nullptr || m_uiDepth == 0) return false;
        CopySavedRecord(oRecord, m_poEntries[--m_uiDepth]);
        return true;
    }

    // The next entry taken as it stands, for a group that saves only part of
    // its record (null, and the depth unchanged, when nothing is taken).
    Record* PushEntry() {
        if (m_poEntries == nullptr || m_uiDepth >= kAttribStackDepth) return nullptr;
        return &m_poEntries[m_uiDepth++];
    }
    const Record* PopEntry() {
        if (m_poEntries == nullptr || m_uiDepth == 0) return nullptr;
        return &m_poEntries[--m_uiDepth];
    }

private:
    Record* m_poEntries = nullptr;
    MUINT32 m_uiDepth = 0;
};

// A state group whose attribute record is its base: the group's fields are
// the record's, a save copies the record and a restore copies it back.
template <class Record>
class SavedGroup : public Record {
public:
    explicit SavedGroup(const Record& oInitial) : Record(oInitial), m_oSaved(oInitial) {}

    bool Allocated() const { return m_oSaved.Allocated(); }
    MUINT32 SaveDepth() const { return m_oSaved.Depth(); }
    void Save() { m_oSaved.Push(AttributeRecord()); }
    bool Restore() { return m_oSaved.Pop(AttributeRecord()); }
    // The entries themselves, for a save and restore of part of the record.
    Record* SaveEntry() { return m_oSaved.PushEntry(); }
    const Record* RestoreEntry() { return m_oSaved.PopEntry(); }
    Record& AttributeRecord() { return *this; }
    const Record& AttributeRecord() const { return *this; }

private:
    GLSaveStack<Record> m_oSaved;
};
