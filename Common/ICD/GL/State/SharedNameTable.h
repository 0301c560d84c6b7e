// The names of one kind of shared object (textures, renderbuffers,
// framebuffer objects): 100 buckets of doubly linked lists, each operation
// under the table's critical section. The table holds one reference of every
// object it lists and counts the deletions, so that other contexts of the
// share group know when to look for bindings of deleted objects.
#pragma once

#include <atomic>
#include <utility>

#include "Common/ICD/GL/State/SharedGLObject.h"
#include "Common/ICD/OS/Vista/linux.h"
#include "core/runtime/GlobalAllocator.h"

template <class Object>
class SharedNameTable : public MObject {
public:
    static constexpr MUINT32 kBuckets = 100;

    SharedNameTable() { InitializeCriticalSection(&m_oLock); }
    ~SharedNameTable() {
        for (Node*& poHead : m_apoBuckets) {
            while (poHead != nullptr) {
                Node* poNode = poHead;
                poHead = poNode->next;
                poNode->object->MarkDeleted();
                poNode->object->Release();
                g_poAllocator->Free(poNode);
            }
        }
        DeleteCriticalSection(&m_oLock);
    }
    SharedNameTable(const SharedNameTable&) = delete;
    SharedNameTable& operator=(const SharedNameTable&) = delete;

    bool Contains(GLuint uiName) {
        CriticalSectionGuard oGuard(&m_oLock);
        return uiName != 0 && FindNode(uiName) != nullptr;
    }
    // The object of a name without a reference: only for the owner thread's
    // short look-ups while the object is bound or attached.
    Object* Find(GLuint uiName) {
        CriticalSectionGuard oGuard(&m_oLock);
        Node* poNode = uiName != 0 ? FindNode(uiName) : nullptr;
        return poNode != nullptr ? poNode->object : nullptr;
    }
    // The object with one more reference (the caller releases it), or null.
    Object* FindReferenced(GLuint uiName) {
        CriticalSectionGuard oGuard(&m_oLock);
        Node* poNode = uiName != 0 ? FindNode(uiName) : nullptr;
        if (poNode == nullptr) return nullptr;
        poNode->object->AddRef();
        return poNode->object;
    }
    // The object of a name, made as Object(name, args...) when the table does
    // not hold it yet, with one more reference for the caller; null when it
    // cannot be made.
    template <class... Args>
    Object* Create(GLuint uiName, Args&&... args) {
        CriticalSectionGuard oGuard(&m_oLock);
        // Another context may have made it meanwhile.
        if (Node* poNode = FindNode(uiName)) {
            poNode->object->AddRef();
            return poNode->object;
        }
        Object* poObject = MakeListed(uiName, std::forward<Args>(args)...);
        if (poObject != nullptr) poObject->AddRef();
        return poObject;
    }
    // Off the table and marked deleted; the table's reference goes to the
    // caller (null when the name is not held). Counts a deletion.
    Object* Remove(GLuint uiName) {
        CriticalSectionGuard oGuard(&m_oLock);
        Node* poNode = uiName != 0 ? FindNode(uiName) : nullptr;
        if (poNode == nullptr) return nullptr;
        if (poNode->prev != nullptr)
            poNode->prev->next = poNode->next;
        else
            m_apoBuckets[uiName % kBuckets] = poNode->next;
        if (poNode->next != nullptr) poNode->next->prev = poNode->prev;
        Object* poObject = poNode->object;
        g_poAllocator->Free(poNode);
        m_uiCount -= 1;
        poObject->MarkDeleted();
        m_uiDeletions.fetch_add(1, std::memory_order_release);
        return poObject;
    }
    // The n smallest names from 1 that the table does not hold, each with
    // its object; false (nothing kept) when an object cannot be made.
    bool Generate(GLsizei n, GLuint* puiNames) {
        CriticalSectionGuard oGuard(&m_oLock);
        GLuint uiCandidate = 1;
        for (GLsizei i = 0; i < n; ++i, ++uiCandidate) {
            while (FindNode(uiCandidate) != nullptr) uiCandidate += 1;
            if (MakeListed(uiCandidate) == nullptr) {
                for (GLsizei j = 0; j < i; ++j)
                    if (Object* poMade = Remove(puiNames[j])) poMade->Release();
                return false;
            }
            puiNames[i] = uiCandidate;
        }
        return true;
    }
    MUINT32 Deletions() const { return m_uiDeletions.load(std::memory_order_acquire); }
    MUINT32 Count() const { return m_uiCount; }

private:
    struct Node {
        Node* prev;
        Node* next;
        Object* object;
    };

    Node* FindNode(GLuint uiName) {
        for (Node* poNode = m_apoBuckets[uiName % kBuckets]; poNode != nullptr; poNode = poNode->next)
            if (poNode->object->name == uiName) return poNode;
        return nullptr;
    }
    // A new object at the end of its bucket, holding the table's reference.
    template <class... Args>
    Object* MakeListed(GLuint uiName, Args&&... args) {
        Node* poNode = static_cast<Node*>(g_poAllocator->Alloc(sizeof(Node)));
        if (poNode == nullptr) return nullptr;
        Object* poObject = MNew<Object>(uiName, std::forward<Args>(args)...);
        if (poObject == nullptr) {
            g_poAllocator->Free(poNode);
            return nullptr;
        }
        poNode->object = poObject;
        poNode->next = nullptr;
        Node** ppoLink = &m_apoBuckets[uiName % kBuckets];
        Node* poLast = nullptr;
        while (*ppoLink != nullptr) {
            poLast = *ppoLink;
            ppoLink = &poLast->next;
        }
        poNode->prev = poLast;
        *ppoLink = poNode;
        m_uiCount += 1;
        return poObject;
    }

    CRITICAL_SECTION m_oLock;
    MUINT32 m_uiCount = 0;
    Node* m_apoBuckets[kBuckets] = {};
    std::atomic<MUINT32> m_uiDeletions{0};
};
