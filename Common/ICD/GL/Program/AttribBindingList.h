// The attribute bindings of one program (glBindAttribLocation: a name and
// its GL index - 1), in storage from the global allocator. A binding that
// finds no memory is refused on its own and the others stay; names come
// from the application, so no standard container (which ends the process
// when it cannot grow) holds them.
#pragma once

#include "core/runtime/MTypes.h"
#include "core/runtime/TextBuffer.h"

class AttribBindingList {
public:
    AttribBindingList() = default;
    ~AttribBindingList() { Clear(); }
    AttribBindingList(const AttribBindingList&) = delete;
    AttribBindingList& operator=(const AttribBindingList&) = delete;

    // Binds pszName to iValue, replacing an earlier binding of the name;
    // false, the bindings as they were, when there is no memory for it.
    bool Set(const char* pszName, MINT32 iValue);
    // The value bound to pszName, or null.
    const MINT32* Find(const char* pszName) const;
    bool IsEmpty() const { return m_poHead == nullptr; }
    void Clear();

private:
    struct Node {
        TextBuffer name;
        MINT32 value = 0;
        Node* next = nullptr;
    };
    Node* m_poHead = nullptr;
};
