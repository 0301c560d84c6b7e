/*
 * Puts up a simulated board with a core link on it, installs that link and its link device into
 * the process-wide WGLICDLink, and takes them out again on destruction. Construction stops at the
 * first step that fails, and the flags and pointers kept in Parts tell the destructor how far it
 * got. Up() is true only once Init has succeeded as well.
 */
#include "bench/GLBoardLink.h"

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/WGLLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "core/mm/MmTagCounter.h"
#include "testbed/render/DirectRenderBoard.h"

namespace bench {

struct BoardLink::Parts {
    // First member, so the global allocator is acquired before the board is built and released
    // after it is destroyed.
    struct Allocator {
        Allocator() { GlobalAllocator::Acquire(); }
        ~Allocator() { GlobalAllocator::Release(); }
    } allocator;
    std::unique_ptr<tb::render::DirectRenderBoard<>> board = std::make_unique<tb::render::DirectRenderBoard<>>();
    GLCoreLink* core = nullptr;
    RsContext context;
    std::unique_ptr<WGLLinkDevice> device;
    IGLCoreLink* savedDevice = nullptr;
    MUINT32 savedPasses = 0;
    bool drawingBuffer = false, linkUp = false;
};

BoardLink::BoardLink() : m(std::make_unique<Parts>()) {
    WGLICDLink& l = WGLICDLink::Instance();
    // Read before the first early return, because the destructor puts this device back in every
    // case.
    m->savedDevice = l.Device();
    // Surfaces made and locked on the board may wait for the engine longer than host memory.
    m->savedPasses = g_uiMmMaxWaitPasses;
    g_uiMmMaxWaitPasses = 20000;
    LinuxServices* s = m->board->Services();
    m->drawingBuffer = s != nullptr && s->AcquireDrawingBuffer();
    if (!m->drawingBuffer) return;
    m->core = MNew<GLCoreLink>();
    m->core->SetServices(s);
    {
        DeviceLockScope lock;
        if (!m->core->InitDevice(&m->context)) return;
    }
    m->device = std::make_unique<WGLLinkDevice>(m->core);
    l.SetCoreLink(m->core);
    l.SetDevice(m->device.get());
    m->linkUp = l.Init() != 0;
}

BoardLink::~BoardLink() {
    WGLICDLink& l = WGLICDLink::Instance();
    // The contexts' buffer sets live on the board: they go with it.
    l.DropAllBuffers();
    if (m->linkUp) l.Teardown();
    l.SetDevice(m->savedDevice);
    l.SetCoreLink(nullptr);
    // The link device was built on the core link, so it goes before that is deleted.
    m->device.reset();
    if (m->core != nullptr) {
        m->core->RemoveContext(&m->context);
        delete m->core;
    }
    if (m->drawingBuffer) m->board->Services()->ReleaseDrawingBuffer();
    g_uiMmMaxWaitPasses = m->savedPasses;
}

bool BoardLink::Up() const { return m->linkUp; }

}  // namespace bench
