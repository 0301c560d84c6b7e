// Both sides of a comparison with OSMesa: a Mesa context current on the
// calling thread, or one of ours on the headless link.
#pragma once

#include <GL/osmesa.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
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

// A call script's answers by name, on either side.
using Record = std::map<std::string, long>;

// Both sides' answers the same, name by name (a name one side lacks counts
// as -999), but for the named differences, which are printed where they differ.
inline void ExpectSameAnswers(const Record& oOurs, const Record& oTheirs, const std::set<std::string>& oNamed) {
    std::set<std::string> oKeys;
    for (const auto& x : oOurs) oKeys.insert(x.first);
    for (const auto& x : oTheirs) oKeys.insert(x.first);
    for (const std::string& k : oKeys) {
        const auto itOurs = oOurs.find(k);
        const auto itTheirs = oTheirs.find(k);
        const long lOurs = itOurs != oOurs.end() ? itOurs->second : -999;
        const long lTheirs = itTheirs != oTheirs.end() ? itTheirs->second : -999;
        if (oNamed.count(k) != 0) {
            if (lOurs != lTheirs) std::printf("named: %s: ours %ld, Mesa %ld\n", k.c_str(), lOurs, lTheirs);
            continue;
        }
        EXPECT_EQ(lOurs, lTheirs) << k;
    }
}

}  // namespace ctxtest
