/*
 * Brings the simulated board up from the bottom, rig, core link, then link device, and points the
 * process-wide link at them. A failed step returns at once and leaves what was built in the state
 * record. The destructor takes it down from there in reverse order.
 */
#include "gl_pixelengine/BoardGL.h"

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/WGLLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "tests/services_e2e/E2eFixture.h"

struct BoardGL::State {
    std::unique_ptr<e2e::Rig> rig;
    // Owned by a raw pointer: the destructor deletes it after the link device built on it and
    // before the rig whose services it uses.
    GLCoreLink* core = nullptr;
    std::unique_ptr<WGLLinkDevice> device;
    IGLCoreLink* savedDevice = nullptr;
    RsContext context;
    MUINT32 savedPasses = 0;
    bool linkUp = false;
};

BoardGL::BoardGL() : m(std::make_unique<State>()) {}

bool BoardGL::Start() {
    tb::SimClock::Instance().Reset();
    m->savedPasses = g_uiMmMaxWaitPasses;
    g_uiMmMaxWaitPasses = 20000;
    m->rig = std::make_unique<e2e::Rig>();
    // The pixel unit runs the render core's program draws (filtered and
    // converting copies, mipmap generation) as the board does.
    m->rig->engine->EnablePixelUnit(true);
    if (!m->rig->opened || !m->rig->services->AcquireDrawingBuffer()) return false;
    m->core = MNew<GLCoreLink>();
    if (m->core == nullptr) return false;
    m->core->SetServices(m->rig->services);
    {
        DeviceLockScope oLock;
        if (!m->core->InitDevice(&m->context)) return false;
    }
    m->device = std::make_unique<WGLLinkDevice>(m->core);
    WGLICDLink& oLink = WGLICDLink::Instance();
    // Read before SetDevice replaces it, so the destructor can reinstall it.
    m->savedDevice = oLink.Device();
    oLink.SetCoreLink(m->core);
    oLink.SetDevice(m->device.get());
    m->linkUp = oLink.Init() != 0;
    return m->linkUp;
}

BoardGL::~BoardGL() {
    WGLICDLink& oLink = WGLICDLink::Instance();
    // The contexts' buffer sets live on the board: they go with it.
    oLink.DropAllBuffers();
    if (m->linkUp) oLink.Teardown();
    // A non-null device means Start got as far as installing it; after an earlier failure the
    // link's pointers stay untouched.
    if (m->device != nullptr) {
        oLink.SetDevice(m->savedDevice);
        oLink.SetCoreLink(nullptr);
    }
    m->device.reset();
    delete m->core;
    m->rig.reset();
    g_uiMmMaxWaitPasses = m->savedPasses;
    tb::SimClock::Instance().Reset();
}
