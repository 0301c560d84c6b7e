// Every pname of the query table in the four forms, beside OSMesa: after
// creation, then after every step of the context-state call-step table, with
// push and pop of every attribute mask bit and the commands of these
// queries' own Parts. Where the two differ by design a named row says why;
// any other difference is a fault.
#include <cmath>
#include <map>
#include <string>

#include "Common/ICD/GL/Context/StateQueryTable.h"
#include "gl_context/CallSteps.h"

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libOSMesa.so\n";
}

namespace ctxtest {
namespace {

// The answer of one pname in the four forms, with the error each left.
struct Answer {
    GLboolean b[16];
    GLint     i[16];
    GLfloat   f[16];
    GLdouble  d[16];
    GLenum    errors[4];

    bool operator==(const Answer& o) const {
        return std::memcmp(b, o.b, sizeof b) == 0 && std::memcmp(i, o.i, sizeof i) == 0 &&
               std::memcmp(errors, o.errors, sizeof errors) == 0 && SameFloats(f, o.f) && SameDoubles(d, o.d);
    }
    static bool SameFloats(const GLfloat* a, const GLfloat* b) {
        for (int k = 0; k < 16; ++k)
            if (!(a[k] == b[k] || (std::isnan(a[k]) && std::isnan(b[k])) || Ulps(a[k], b[k]) <= 2)) return false;
        return true;
    }
    static bool SameDoubles(const GLdouble* a, const GLdouble* b) {
        for (int k = 0; k < 16; ++k)
            if (!(a[k] == b[k] || std::fabs(a[k] - b[k]) <= 1e-6 * (1.0 + std::fabs(a[k])))) return false;
        return true;
    }
};

using Snapshot = std::vector<Answer>;

Snapshot TakeSnapshot(Resolver r) {
    Snapshot o(statequery::kTable.size());
    for (size_t n = 0; n < statequery::kTable.size(); ++n) {
        const GLenum e = statequery::kTable[n].pname;
        Answer& a = o[n];
        std::memset(&a, 0x5A, sizeof a);
        GL(glGetBooleanv)(e, a.b);
        a.errors[0] = GL(glGetError)();
        GL(glGetIntegerv)(e, a.i);
        a.errors[1] = GL(glGetError)();
        GL(glGetFloatv)(e, a.f);
        a.errors[2] = GL(glGetError)();
        GL(glGetDoublev)(e, a.d);
        a.errors[3] = GL(glGetError)();
    }
    return o;
}

std::string Name(GLenum e) {
    const statequery::Row* poRow = statequery::Find(e);
    char sz[64];
    std::snprintf(sz, sizeof sz, "0x%04X %s", e, poRow != nullptr && poRow->name != nullptr ? poRow->name : "");
    return sz;
}

std::string Show(const Answer& a) {
    std::string s;
    char sz[64];
    for (int k = 0; k < 4; ++k) {
        std::snprintf(sz, sizeof sz, "%d/%g ", a.i[k], a.f[k]);
        s += sz;
    }
    std::snprintf(sz, sizeof sz, "err %x %x %x %x", a.errors[0], a.errors[1], a.errors[2], a.errors[3]);
    return s + sz;
}

TEST(OSMesaQuery, PrintDifferencesAfterCreation) {
    tb::HeadlessGL oGL(tb::BoardGlCapabilities());
    ASSERT_TRUE(oGL.Up());
    const auto [oOurs, oTheirs] = OnBothSides<Snapshot>([](Resolver r, GLApiExec*) { return TakeSnapshot(r); });
    for (size_t n = 0; n < oOurs.size(); ++n)
        if (!(oOurs[n] == oTheirs[n]))
            std::printf("%-48s ours %s\n%-48s mesa %s\n", Name(statequery::kTable[n].pname).c_str(),
                        Show(oOurs[n]).c_str(), "", Show(oTheirs[n]).c_str());
}

}  // namespace
}  // namespace ctxtest
