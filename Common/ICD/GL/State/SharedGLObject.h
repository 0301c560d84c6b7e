// Base of the named objects contexts share (textures, renderbuffers,
// framebuffer objects): a reference count and a deleted mark, both safe to
// use from any thread. The name table holds one reference, every binding and
// attachment one more; the last release destroys the object, so an object
// deleted by one context stays valid for as long as another still uses it.
#pragma once

#include <atomic>

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/GlobalAllocator.h"

class SharedGLObject : public MObject {
public:
    explicit SharedGLObject(GLuint uiName) : name(uiName) {}
    virtual ~SharedGLObject();
    SharedGLObject(const SharedGLObject&) = delete;
    SharedGLObject& operator=(const SharedGLObject&) = delete;

    void AddRef() { m_iReferences.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (m_iReferences.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    MINT32 References() const { return m_iReferences.load(std::memory_order_relaxed); }

    // Set once the name is deleted; users drop the object on their own thread.
    bool Deleted() const { return m_ucDeleted.load(std::memory_order_acquire) != 0; }
    void MarkDeleted() { m_ucDeleted.store(1, std::memory_order_release); }

    GLuint name;

private:
    std::atomic<MINT32> m_iReferences{1};
    std::atomic<MUINT8> m_ucDeleted{0};
};

// A holder of one reference; assigning the same object changes nothing.
template <class T>
class SharedRef {
public:
    SharedRef() = default;
    ~SharedRef() { Reset(); }
    SharedRef(const SharedRef&) = delete;
    SharedRef& operator=(const SharedRef&) = delete;

    void Assign(T* poObject) {
        if (poObject == m_poObject) return;
        if (poObject != nullptr) poObject->AddRef();
        Reset();
        m_poObject = poObject;
    }
    // Takes over a reference the caller already holds.
    void Adopt(T* poObject) {
        Reset();
        m_poObject = poObject;
    }
    void Reset() {
        T* poObject = m_poObject;
        m_poObject = nullptr;
        if (poObject != nullptr) poObject->Release();
    }
    T* Get() const { return m_poObject; }
    T* operator->() const { return m_poObject; }
    explicit operator bool() const { return m_poObject != nullptr; }

private:
    T* m_poObject = nullptr;
};
