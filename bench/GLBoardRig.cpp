/*
 * Brings up a board and a core link, makes that link the process's, and creates one surface on it
 * for contexts to draw into. A benchmark checks Ready(), binds the target to a context's record,
 * then alternates draws with Submit. The rig has to outlive the contexts made on it, since its
 * destructor drops their buffer sets and deletes the link.
 */
#include "bench/GLBoardRig.h"

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "testbed/render/DirectRenderBoard.h"

namespace {
constexpr MUINT32 kTarget = 31;
}

struct GLBoardRig::State {
    struct Allocator {
        Allocator() { GlobalAllocator::Acquire(); }
        ~Allocator() { GlobalAllocator::Release(); }
    } alloc;
    std::unique_ptr<tb::render::DirectRenderBoard<>> board = std::make_unique<tb::render::DirectRenderBoard<>>();
    GLCoreLink* link = nullptr;
    RsContext context;
    bool drawing = false, ready = false;
};

GLBoardRig::GLBoardRig() : m(std::make_unique<State>()) {
    LinuxServices* s = m->board->Services();
    if (s == nullptr || !(m->drawing = s->AcquireDrawingBuffer())) return;
    m->link = MNew<GLCoreLink>();
    m->link->SetServices(s);
    {
        DeviceLockScope lock;
        if (!m->link->InitDevice(&m->context)) return;
    }
    WGLICDLink::Instance().SetCoreLink(m->link);
    if (!WGLICDLink::Instance().Init()) return;
    const MUINT32 words[8] = {0, 0, 2, 21, 64, 64, 1, 0};
    // The only place ready becomes true, so a failure in any earlier step leaves Ready() false.
    m->ready = m->link->CreateSurfaceResource(words, kTarget) == kGlStatusOk;
}

GLBoardRig::~GLBoardRig() {
    if (m->link != nullptr) {
        // The contexts' buffer sets are mapped on this board: they go with it,
        // so that the next rig's contexts map theirs on the next board.
        WGLICDLink::Instance().DropAllBuffers();
        m->link->ReleaseSurfaceResource(kTarget);
        WGLICDLink::Instance().Teardown();
        WGLICDLink::Instance().SetCoreLink(nullptr);
        m->link->RemoveContext(&m->context);
        delete m->link;
    }
    // The services belong to the board, which is still alive here because m is destroyed after
    // this body.
    if (m->drawing) m->board->Services()->ReleaseDrawingBuffer();
}

bool GLBoardRig::Ready() const { return m->ready; }

bool GLBoardRig::BindTarget(GlDeviceRecord* poRecord) {
    if (poRecord == nullptr || !m->ready) return false;
    DeviceLockScope lock;
    poRecord->Context()->SetDrawInstance(1, 0);
    const DrawPass one{kTarget, 0, 0, 0, 0, 0};
    return poRecord->SetFramebufferTargets(1, &one) == 1;
}

// The wait is capped at 1000000 ticks, so an engine that stays busy cannot hang the benchmark; the
// caller is not told when the cap is reached.
void GLBoardRig::Submit(GlDeviceRecord* poRecord) {
    if (poRecord == nullptr || m->link == nullptr) return;
    m->link->Submit(poRecord->Context());
    // The engine catches up, so that the DMA buffers wrap onto memory it is done with.
    for (MUINT32 i = 0; i < 1000000 && !m->board->Engine().Idle(); ++i) tb::render::DirectRenderBoard<>::Tick();
}
