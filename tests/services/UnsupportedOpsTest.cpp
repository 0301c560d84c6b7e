// The operations this platform does not offer: on either services class each
// one stops the process and names itself, with its class, in the assertion.
#include <string>
#include <vector>

#include "tests/services/ServicesFixture.h"

namespace svc_test {
namespace {

using ResidencyStatus = IServices::ResidencyStatus;

// Calls an operation with every argument value-initialised.
template <class R, class... A>
void CallWithZeros(IServices* poServices, R (IServices::*pfnOp)(A...)) {
    (poServices->*pfnOp)(A{}...);
}

class UnsupportedOps : public AllocatorScope {
protected:
    UnsupportedOps() {
        EXPECT_TRUE(b.services->AcquireDrawingBuffer());
        IServices* children[GlobalServices::kMaxDevices] = {b.services};
        g = MNew<GlobalServices>(children, 1u);
    }
    ~UnsupportedOps() override {
        delete g;
        b.services->ReleaseDrawingBuffer();
    }

    static std::string Expected(const std::string& source, const std::string& function) {
        return AssertionText("false", source, function);
    }

    Board b{0x40000000};
    GlobalServices* g = nullptr;
};

// One row per operation: how to call it, and the function text its assertion
// carries with the class name left out.
struct Op {
    void (*pfnCall)(IServices*);
    std::string ret, name;
};

#define R7V_OP_ROW(Class, Ret, Name, Params, Text)                                                            \
    Op{[](IServices* s) { CallWithZeros(s, static_cast<Ret(IServices::*) Params>(&IServices::Name)); }, #Ret, \
       #Name Text},
const std::vector<Op> kOps = {R7V_SERVICES_UNSUPPORTED(R7V_OP_ROW, unused)};
#undef R7V_OP_ROW

TEST_F(UnsupportedOps, EachStopsAndNamesItselfOnBothClasses) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Target {
        IServices* poServices;
        const char* pszClass;
    };
    for (const Target& t : {Target{b.services, "LinuxServices"}, Target{g, "GlobalServices"}}) {
        for (const Op& op : kOps) {
            SCOPED_TRACE(std::string(t.pszClass) + "::" + op.name);
            EXPECT_DEATH(
                {
                    EchoLogToStderr();
                    op.pfnCall(t.poServices);
                },
                Expected(t.pszClass, "virtual " + op.ret + " " + t.pszClass + "::" + op.name));
        }
    }
    // GlobalServices alone also leaves the single-handle release to the boards.
    EXPECT_DEATH(
        {
            EchoLogToStderr();
            g->Deallocate(MHANDLE{});
        },
        Expected("GlobalServices", "virtual MBOOL GlobalServices::Deallocate(MHANDLE)"));
}

}  // namespace
}  // namespace svc_test
