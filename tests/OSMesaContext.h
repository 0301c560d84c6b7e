// An OSMesa context that a test owns: made on request, and released (made no
// longer current first) when it is made again, reset or goes out of scope.
#pragma once

#include <GL/osmesa.h>

namespace mesapeer {

class MesaContext {
public:
    MesaContext() = default;
    MesaContext(GLenum eFormat, GLint iDepthBits, GLint iStencilBits = 0, GLint iAccumBits = 0) {
        Create(eFormat, iDepthBits, iStencilBits, iAccumBits);
    }
    ~MesaContext() { Reset(); }
    MesaContext(const MesaContext&) = delete;
    MesaContext& operator=(const MesaContext&) = delete;

    // A new context in place of the one held; false when Mesa makes none.
    bool Create(GLenum eFormat, GLint iDepthBits, GLint iStencilBits = 0, GLint iAccumBits = 0) {
        Reset();
        m_oContext = OSMesaCreateContextExt(eFormat, iDepthBits, iStencilBits, iAccumBits, nullptr);
        return m_oContext != nullptr;
    }
    // Likewise from an attribute list (OSMESA_* pairs, 0 at the end).
    bool Create(const int* piAttributes) {
        Reset();
        m_oContext = OSMesaCreateContextAttribs(piAttributes, nullptr);
        return m_oContext != nullptr;
    }
    // The context current on the calling thread, drawing into w x h pixels
    // of the given type at pvBuffer; false without a context or when Mesa refuses.
    bool MakeCurrent(void* pvBuffer, GLenum eType, GLsizei iWidth, GLsizei iHeight) {
        return m_oContext != nullptr && OSMesaMakeCurrent(m_oContext, pvBuffer, eType, iWidth, iHeight);
    }
    void Reset() {
        if (m_oContext == nullptr) return;
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(m_oContext);
        m_oContext = nullptr;
    }
    OSMesaContext Get() const { return m_oContext; }

private:
    OSMesaContext m_oContext = nullptr;
};

}  // namespace mesapeer
