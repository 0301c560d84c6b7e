// The common base of every object in the programmable pipeline's name
// tables: GLSL program objects, GLSL shader objects and assembly programs.
// The base carries the handle (unique in the share group), the GL name, the
// kind (which name table holds the name) and the object type, plus the
// reference count that keeps a found object alive while an entry point works
// on it after the table lock is gone.
#pragma once

#include <atomic>
#include <cstring>

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/GlobalAllocator.h"

class TInfoSink;

// The name table an object's GL name lives in.
enum GLSLObjectKind : MUINT32 {
    kGlslObjectKind = 0,  // GLSL program and shader objects
    kArbProgramKind = 1,  // assembly programs
    kObjectKindCount = 2,
};

class GLSLObject : public MObject {
public:
    static constexpr GLenum kProgramObjectType = glenum::PROGRAM_OBJECT_ARB;
    static constexpr GLenum kShaderObjectType = glenum::SHADER_OBJECT_ARB;

    virtual ~GLSLObject();
    virtual void SetHandle(MUINT32 uiHandle) { m_uiHandle = uiHandle; }
    virtual void SetName(MUINT32 uiName) { m_uiName = uiName; }
    virtual void SetKind(MUINT32 uiKind) { m_uiKind = uiKind; }

    MUINT32 Handle() const { return m_uiHandle; }
    MUINT32 Name() const { return m_uiName; }
    MUINT32 Kind() const { return m_uiKind; }
    GLenum Type() const { return m_eType; }

    // One more holder. A new object has one reference: its creator's, which
    // registration hands to the name tables.
    void AddReference() { m_uiReferences.fetch_add(1, std::memory_order_relaxed); }
    // One holder fewer; the last one destroys the object.
    void DropReference() {
        if (m_uiReferences.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    MUINT32 References() const { return m_uiReferences.load(std::memory_order_relaxed); }

    GLSLObject(const GLSLObject&) = delete;
    GLSLObject& operator=(const GLSLObject&) = delete;

protected:
    explicit GLSLObject(GLenum eType) : m_eType(eType) {}

private:
    MUINT32 m_uiHandle = 0;
    MUINT32 m_uiName = 0;
    MUINT32 m_uiKind = 0;
    GLenum m_eType;
    std::atomic<MUINT32> m_uiReferences{1};
};

// Holds one reference of an object for its scope.
class GLSLObjectRef {
public:
    GLSLObjectRef() = default;
    // Takes over a reference the caller already holds.
    explicit GLSLObjectRef(GLSLObject* poObject) : m_poObject(poObject) {}
    ~GLSLObjectRef() { Reset(); }
    GLSLObjectRef(GLSLObjectRef&& o) noexcept : m_poObject(o.m_poObject) { o.m_poObject = nullptr; }
    GLSLObjectRef& operator=(GLSLObjectRef&& o) noexcept {
        if (this != &o) {
            Reset();
            m_poObject = o.m_poObject;
            o.m_poObject = nullptr;
        }
        return *this;
    }
    GLSLObjectRef(const GLSLObjectRef&) = delete;
    GLSLObjectRef& operator=(const GLSLObjectRef&) = delete;

    void Reset() {
        if (m_poObject != nullptr) m_poObject->DropReference();
        m_poObject = nullptr;
    }
    GLSLObject* Get() const { return m_poObject; }
    GLSLObject* operator->() const { return m_poObject; }
    explicit operator bool() const { return m_poObject != nullptr; }

private:
    GLSLObject* m_poObject = nullptr;
};

// The severity prefix of one info-log message ("WARNING: ", "ERROR: ", ...;
// nothing for severity 0), written to the sink's info stream.
void AppendInfoLogPrefix(TInfoSink& oSink, MUINT32 uiSeverity);

// A stored uniform or attribute name against a NUL-terminated one.
inline bool GLSLNameEquals(const char* pszStored, const char* pszName) { return std::strcmp(pszStored, pszName) == 0; }
