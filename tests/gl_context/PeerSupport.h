// Both sides of a comparison with OSMesa: a Mesa context current on the
// calling thread, or one of ours on the headless link.
#pragma once

#include <GL/osmesa.h>

#include <vector>

#include "ContextTestSupport.h"
#include "gl_dispatch/GLPeerResolver.h"
#include "tests/OSMesaContext.h"

namespace ctxtest {

using glpeer::OurProc;
using glpeer::PeerProc;
using glpeer::Resolver;

// An OSMesa context (RGBA, 24-bit depth, 8-bit stencil) of 64 x 48, current while it lives.
class MesaThreadContext {
public:
    MesaThreadContext() : m_aucBuffer(64 * 48 * 4) {
        m_oContext.Create(OSMESA_RGBA, 24, 8);
        m_oContext.MakeCurrent(m_aucBuffer.data(), 0x1401, 64, 48);
    }

private:
    std::vector<unsigned char> m_aucBuffer;
    mesapeer::MesaContext m_oContext;
};

// One of our contexts, current on the calling thread while it lives.
class OurThreadContext {
public:
    explicit OurThreadContext(MINT32 iFormat = tb::kFormatDoubleD24S8) {
        m_poContext = tb::ICDCreateContext(iFormat);
        if (m_poContext != nullptr) tb::ICDMakeCurrent(m_poContext, 64, 48);
    }
    ~OurThreadContext() {
        tb::ICDMakeCurrent(nullptr, 0, 0);
        tb::ICDDeleteContext(m_poContext);
    }
    GLApiExec& Exec() { return m_poContext->m_oExec; }

private:
    GLContext* m_poContext;
};

// Runs f(resolver) with a Mesa context on one thread and with one of ours on
// another; f's results of both sides.
template <class R, class F>
std::pair<R, R> OnBothSides(F f) {
    R oOurResult{}, oTheirResult{};
    OnNewThread([&] {
        MesaThreadContext oMesa;
        oTheirResult = f(PeerProc, nullptr);
    });
    OnNewThread([&] {
        OurThreadContext oContext;
        oOurResult = f(OurProc, &oContext.Exec());
    });
    return {oOurResult, oTheirResult};
}

// The same with our context single-buffered, as Mesa's one colour buffer is,
// and f taking only the resolver.
template <class R, class F>
std::pair<R, R> OnBothSingleBuffered(F f) {
    R oOurs{}, oTheirs{};
    OnNewThread([&] {
        MesaThreadContext oMesa;
        oTheirs = f(PeerProc);
    });
    OnNewThread([&] {
        OurThreadContext oContext(tb::kFormatSingle);
        oOurs = f(OurProc);
    });
    return {oOurs, oTheirs};
}

}  // namespace ctxtest

