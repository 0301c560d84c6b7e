/*
 * Brings the GL link up on a simulated board, reached either directly through a rig or through a
 * kernel session, and lets tests see what the GL side sent and drew. Start builds upwards:
 * services, a capture around them, the core device, then the WGL link; the destructor takes these
 * down in the opposite direction. The core works through the capture, so recorded submissions,
 * allocation counts and the limits set by tests all live in that one object. Start sets either the
 * rig or the kernel, and later methods pick their source by which one is there.
 */
#include "testbed/glboard/BoardGL.h"

#include <algorithm>
#include <iterator>

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/WGLLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/RsDrawLink.h"
#include "WDDM/Resources/RsTexture.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/render/StreamDecoder.h"
#include "testbed/shaderunit/BoardUnits.h"
#include "testbed/gl/SecondAdapter.h"
#include "testbed/board/E2eFixture.h"
#include "testbed/kdevice/KernelDeviceLink.h"
#include "testbed/kdevice/KernelSession.h"
#include "core/mm/KernelRequester.h"

struct BoardGL::State {
    std::unique_ptr<e2e::Rig> rig;
    std::uint32_t memoryBytes = 512 * e2e::MiB;
    // The kernel module's road: the stand-in kernel process, the X side's
    // board object over it, its requester, client and services.
    struct Kernel {
        tb::KernelSession session;
        tb::KernelDeviceLink& link = session.link;
        LinuxServices* services = nullptr;
        // The services were made on the session's client, so they are deleted while the session is
        // still open.
        ~Kernel() {
            delete services;
            EXPECT_EQ(session.Close(), 0) << "the kernel core kept blocks after the last close";
        }
    };
    std::unique_ptr<Kernel> kernel;
    LinuxServices* services = nullptr;
    // What the kernel process's board counted, fetched when asked.
    tb::KdDraws3d Counts() const {
        // Zeroed first, and a failed fetch puts its explanation in the reason text, so a caller
        // printing the reason sees why there are no counts.
        tb::KdDraws3d d{};
        if (!kernel->link.Draws3d(&d)) std::snprintf(d.reason, sizeof d.reason, "the kernel process did not answer");
        return d;
    }
    // The link's services: the board's, with every submission captured.
    std::unique_ptr<tb::render::CountingCapture> capture;
    GLCoreLink* core = nullptr;
    std::unique_ptr<WGLLinkDevice> device;
    IGLCoreLink* savedDevice = nullptr;
    RsContext context;
    MUINT32 savedPasses = 0;
    bool linkUp = false;
    bool targetMade = false;
    bool drawingBuffer = false;
};

namespace {
// The handle under which BindTarget creates its surface and the destructor releases it.
constexpr MUINT32 kTarget = 21;
}

BoardGL::BoardGL() : m(std::make_unique<State>()) {}

// May return false at several points. What was made by then stays in the state, and the flags set
// along the way tell the destructor which steps to undo.
bool BoardGL::Start(Requester eRequester) {
    tb::SimClock::Instance().Reset();
    // The wait limit is a global, so the old value is kept here and put back by the destructor.
    m->savedPasses = g_uiMmMaxWaitPasses;
    g_uiMmMaxWaitPasses = 20000;
    if (eRequester == Requester::Direct) {
        m->rig = std::make_unique<e2e::Rig>(m->memoryBytes);
        // The pixel unit runs the render core's program draws (filtered and
        // converting copies, mipmap generation) as the board does; the 3D
        // path's passes run their sub-programs on the word simulator (the
        // kernel process attaches the same units to its board).
        m->rig->engine->EnablePixelUnit(true);
        wordsim::AttachBoardUnits(*m->rig->engine);
        if (!m->rig->opened) return false;
        m->services = m->rig->services;
    } else {
        m->kernel = std::make_unique<State::Kernel>();
        State::Kernel& k = *m->kernel;
        // Open reports success with null; any other pointer ends the start.
        if (k.session.Open() != nullptr) return false;
        k.services = MNew<LinuxServices>(k.session.client);
        m->services = k.services;
    }
    if (m->services == nullptr || !m->services->AcquireDrawingBuffer()) return false;
    m->drawingBuffer = true;
    m->capture.reset(MNew<tb::render::CountingCapture>(m->services));
    m->core = MNew<GLCoreLink>();
    if (m->core == nullptr || m->capture == nullptr) return false;
    // The core gets the capture and not the plain services, otherwise its submissions would go
    // unrecorded and the test limits would have no effect.
    m->core->SetServices(m->capture.get());
    {
        DeviceLockScope oLock;
        if (!m->core->InitDevice(&m->context)) return false;
    }
    m->device = std::make_unique<WGLLinkDevice>(m->core);
    WGLICDLink& oLink = WGLICDLink::Instance();
    // Init comes after both the core link and the device are installed. The device found here is
    // remembered so that the destructor can reinstall it.
    m->savedDevice = oLink.Device();
    oLink.SetCoreLink(m->core);
    oLink.SetDevice(m->device.get());
    m->linkUp = oLink.Init() != 0;
    // A fresh link: surfaces may be asked for.
    oLink.m_ucSurfaceCreationAllowed = 1;
    return m->linkUp;
}

BoardGL::~BoardGL() {
    WGLICDLink& oLink = WGLICDLink::Instance();
    // The contexts' buffer sets live on the board: they go with it.
    oLink.DropAllBuffers();
    if (m->targetMade) m->core->ReleaseSurfaceResource(kTarget);
    // Teardown runs while the core and the device are still installed in the link; the pointers
    // are replaced before the objects behind them are destroyed.
    if (m->linkUp) oLink.Teardown();
    if (m->device != nullptr) {
        oLink.SetDevice(m->savedDevice);
        oLink.SetCoreLink(nullptr);
    }
    // Users go before what they use: the WGL device was built on the core, the core works through
    // the capture, and the capture wraps the services that the kernel or the rig holds.
    m->device.reset();
    delete m->core;
    m->capture.reset();
    // The direct rig gives its drawing buffer back itself.
    if (m->drawingBuffer && m->kernel != nullptr) m->services->ReleaseDrawingBuffer();
    m->kernel.reset();
    m->rig.reset();
    g_uiMmMaxWaitPasses = m->savedPasses;
    tb::SimClock::Instance().Reset();
}

std::size_t BoardGL::Submissions() const { return m->capture->submitted.size(); }

// An index past the end or a buffer that does not decode counts as carrying work, so a false
// result is a firm statement that the buffer decoded and held framing at most.
bool BoardGL::SubmissionCarriesWork(std::size_t i) const {
    tb::render::StreamDecoder d;
    if (i >= m->capture->submitted.size() || !d.Decode(m->capture->submitted[i])) return true;
    if (!d.Draws().empty()) return true;
    // The heading's and the end sequence's registers: status address, end
    // of buffer, tag wait, tag value and the tag packet's command words.
    constexpr std::uint8_t kFraming[] = {0x44, 0x1B, 0x43, 0xE3, 0xE6};
    // A buffer that writes just 0x44 and 0x1B falls through to false, while one further write to a
    // register outside the list, or a rectangle event, gives true.
    for (const tb::render::Event& e : d.Events()) {
        if (e.kind == tb::render::Event::Rects) return true;
        if (e.kind == tb::render::Event::Write &&
            std::find(std::begin(kFraming), std::end(kFraming), e.reg) == std::end(kFraming))
            return true;
    }
    return false;
}

bool BoardGL::SubmitAndDecode(tb::render::StreamDecoder* d) {
    // Marks where this call's own submissions begin. With 3 captured before and 2 sent now, buffer
    // 3 is decoded on its own and buffer 4 goes into d. With none sent, last is 2, the loop does
    // not run and buffer 2 is decoded again.
    const size_t before = m->capture->submitted.size();
    if (m->core->Submit(m->core->CurrentContext()) != 1) return false;
    // A context whose buffer holds nothing new submits nothing: its work
    // went out with the last submission, which is decoded then.
    if (m->capture->submitted.empty()) return false;
    // Board memory as the engine reads it, wherever the board lives.
    std::uint8_t* board = m->kernel != nullptr ? m->kernel->link.BoardMemory() : m->rig->window.Board();
    const std::uint64_t bytes = m->kernel != nullptr ? m->kernel->link.BoardBytes() : m->rig->window.BoardBytes();
    const auto memory = [board, bytes](std::uint32_t gpu, std::uint32_t n) -> std::uint8_t* {
        // The sum is widened to 64 bits so that it cannot wrap: 0xFFFFFF00 plus 0x200 would be
        // 0x100 in 32 bits and pass the check for a range outside the board.
        return std::uint64_t{gpu} + n <= bytes ? board + gpu : nullptr;
    };
    const auto decode = [&](std::size_t i, tb::render::StreamDecoder* into) {
        tb::render::CapturedBuffer read;
        // The words are read back from board memory at decoding time, so the board must still hold
        // them when this runs.
        return tb::render::ReadBackFromBoard(m->capture->submitted[i], memory, &read) && into->Decode(read);
    };
    // A submit that flushed for room on the way sends several buffers: each
    // is decoded, the earlier ones on their own, the last into `d`.
    const std::size_t last = m->capture->submitted.size() - 1;
    for (std::size_t i = before; i < last; ++i) {
        tb::render::StreamDecoder earlier;
        // On failure the decoder that failed is moved into d, so the caller can inspect the buffer
        // that went wrong and not an untouched d.
        if (!decode(i, &earlier)) {
            *d = std::move(earlier);
            return false;
        }
    }
    return decode(last, d);
}

// On the kernel road this and the getters below each fetch the counts anew, so two calls can
// reflect different moments; the direct road reads the engine in place.
std::uint64_t BoardGL::Draws3d() const {
    return m->kernel != nullptr ? m->Counts().draws : m->rig->engine->GetStats().draws3d;
}
std::uint64_t BoardGL::Undrawn3d() const {
    return m->kernel != nullptr ? m->Counts().undrawn : m->rig->engine->GetStats().undrawn3d;
}
std::string BoardGL::Undrawn3dReason() const {
    return m->kernel != nullptr ? std::string(m->Counts().reason) : m->rig->engine->Undrawn3dReason();
}
std::uint64_t BoardGL::Unrun() const {
    return m->kernel != nullptr ? m->Counts().unrun : m->rig->engine->GetStats().unrun;
}
std::string BoardGL::UnrunReason() const {
    return m->kernel != nullptr ? std::string(m->Counts().unrunReason) : m->rig->engine->UnrunReason();
}
std::uint64_t BoardGL::VerticesRun3d() const {
    return m->kernel != nullptr ? m->Counts().vertices : m->rig->engine->VerticesRun3d();
}
std::uint64_t BoardGL::FragmentsRun3d() const {
    return m->kernel != nullptr ? m->Counts().fragments : m->rig->engine->FragmentsRun3d();
}
void BoardGL::SetPixelShaderUnit(std::function<bool(tb::Sim3dPixelRun& run)> unit) {
    // ASSERT_NE returns from the function on failure, which keeps the null rig from being used
    // below. It needs a void function, so these setters cannot report a result.
    ASSERT_NE(m->rig, nullptr) << "only the direct board takes another pixel unit";
    m->rig->engine->SetPixelShaderUnit(std::move(unit));
}
void BoardGL::SetShaderUnit(std::function<bool(tb::Sim3dRun& run)> unit) {
    ASSERT_NE(m->rig, nullptr) << "only the direct board takes another shader unit";
    m->rig->engine->SetShaderUnit(std::move(unit));
}

GLCoreLink* BoardGL::Core() const { return m->core; }

bool BoardGL::AddSecondAdapter(SecondAdapter* poAdapter) {
    // The second session needs the rig's OS services and requester, so a board started on the
    // kernel road answers false.
    return m->rig != nullptr && poAdapter->Add(m->rig->os, m->rig->requester);
}

// Takes effect when called before a direct Start, which hands the size to the rig; the kernel road
// does not read it.
void BoardGL::SetBoardMemory(std::uint32_t uiBytes) { m->memoryBytes = uiBytes; }

// This and the capture accessors below need a Start that got as far as making the capture.
void BoardGL::SetMemoryFull(bool bFull) { m->capture->memoryFull = bFull; }

void BoardGL::SetLargestCommandBuffer(unsigned uiBytes) { m->capture->largestCommandBuffer = uiBytes; }

int BoardGL::LiveAllocations() const { return m->capture->live; }

unsigned BoardGL::AllocateCalls() const { return m->capture->allocateCalls; }

bool BoardGL::HoldsSurface(unsigned uiHandle) {
    DeviceLockScope oLock;
    return m->core->FindSurfaceByHandle(uiHandle) != nullptr;
}

bool BoardGL::BindTarget(GlDeviceRecord* r) {
    const MUINT32 words[8] = {0, 0, 2, 21, 64, 64, 1, 0};
    if (r == nullptr || m->core->CreateSurfaceResource(words, kTarget) != kGlStatusOk) return false;
    // Set as soon as the surface exists, so the destructor releases it even when binding it fails
    // afterwards.
    m->targetMade = true;
    r->Context()->SetDrawInstance(1, 0);
    const DrawPass one{kTarget, 0, 0, 0, 0, 0};
    return r->SetFramebufferTargets(1, &one) == 1;
}

// Goes from the handle to the texture, to the surface of its subresource 0 and to that surface's
// location. The address is the record's base plus the field: base 0x200000 and field 0x100 give
// 0x200100. A result of 0 means that a step was missing.
unsigned BoardGL::TextureAddress(unsigned uiHandle) {
    RsDrawObject* po = m->core->FindSurfaceByHandle(uiHandle);
    RsTexture* t = po != nullptr ? po->Texture() : nullptr;
    RsSurface* s = t != nullptr ? t->GetSubresourceSurface(0) : nullptr;
    SurfaceAddress a = kDefaultSurfaceAddress;
    if (s == nullptr || !s->GetLocation(0, &a, nullptr, nullptr) || a.Record() == nullptr) return 0;
    return a.Record()->m_uiBaseAddress + a.Field();
}

void BoardGL::WriteAsEngine(
    const std::function<void(std::uint8_t* memory, std::uint64_t bytes, std::uint32_t memConfig)>& fnWrite) {
    ASSERT_NE(m->rig, nullptr) << "only the direct board's memory is written as the engine's";
    e2e::Rig& r = *m->rig;
    const std::vector<std::uint32_t> all{~0u};
    // The write must stay between the two AroundEngine calls, which take the same list and differ
    // in the flag. The callback also receives the current value of register 0xF04 as its
    // memConfig.
    r.window.AroundEngine(false, all);
    fnWrite(r.window.Board(), r.window.BoardBytes(), r.board.Registers().Peek(0xF04));
    r.window.AroundEngine(true, all);
}

bool BoardGL::ProgramWords(GlDeviceRecord* poRecord, std::vector<std::vector<std::uint64_t>>* poOut) {
    DeviceLockScope oLock;
    RsContext* c = poRecord != nullptr ? poRecord->Context() : nullptr;
    RsContextHolder* h = c != nullptr ? c->Holder() : nullptr;
    RsDrawEngine* e = h != nullptr ? h->GetDrawEngine() : nullptr;
    RsPipeline* p = e != nullptr ? e->CurrentPipeline() : nullptr;
    // Nothing is written to poOut before this point, so a false result leaves the caller's old
    // contents in place.
    if (p == nullptr || !p->DrawsLinkedPrograms()) return false;
    poOut->clear();
    // Pixel programs come first, then vertex programs: with 2 and 1 of them, entries 0 and 1 are
    // pixel and entry 2 is vertex.
    for (const HwProgramSet* set : {&p->oShader.m_oPixelPrograms, &p->oShader.m_oVertexPrograms})
        for (MUINT32 i = 0; i < set->m_usCount; ++i) {
            const HwProgram& q = set->m_pPrograms[i];
            std::vector<std::uint64_t> words(q.m_uiWordCount);
            // A program without a word array still yields an entry, filled with zeros to its word
            // count, so the positions of later programs do not shift.
            for (MUINT32 k = 0; k < q.m_uiWordCount && q.m_pWords != nullptr; ++k) words[k] = q.m_pWords[k].m_ullBits;
            poOut->push_back(words);
        }
    return true;
}

bool BoardGL::FirstPixelRecord(GlDeviceRecord* poRecord, PixelRecordFacts* poOut) {
    DeviceLockScope oLock;
    RsContext* c = poRecord != nullptr ? poRecord->Context() : nullptr;
    RsContextHolder* h = c != nullptr ? c->Holder() : nullptr;
    RsDrawEngine* e = h != nullptr ? h->GetDrawEngine() : nullptr;
    RsPipeline* p = e != nullptr ? e->CurrentPipeline() : nullptr;
    if (p == nullptr || !p->DrawsLinkedPrograms() || h->Library() == nullptr) return false;
    const PipelineShaderState& s = p->oShader;
    // Record 0 is read below, so both a pixel program and the record table must exist.
    if (s.m_oPixelPrograms.m_usCount == 0 || s.m_oProgramTable.m_poProgramRecords == nullptr) return false;
    const ProgramStatePart& r = s.m_oProgramTable.m_poProgramRecords[0];
    *poOut = PixelRecordFacts{};
    // The count is capped at the size of the arrays. The two output lists grow together, so entry
    // k of each describes the same fetch.
    for (MUINT32 k = 0; k < r.uiFetchCount && k < ProgramStatePart::kMaxFetch; ++k) {
        poOut->kinds.push_back(r.aucFetchKind[k]);
        poOut->registers.push_back(r.aFetch[k].uiStream);
    }
    RsDrawResource* code = p->pRaster != nullptr ? p->pRaster->poSlot6 : nullptr;
    SurfaceAddress a = kDefaultSurfaceAddress;
    // Without a raster part, a code resource or its tag record, codeBuffer keeps its default and
    // the call still succeeds.
    if (code != nullptr && code->GetAddress(0, &a) && code->GetTagRecord() != nullptr)
        poOut->codeBuffer = code->GetTagRecord()->m_uiBaseAddress + a.Field();
    // These come from the library and not from the record, which is why a missing library was
    // refused above.
    for (MUINT32 n = 0; n < 57; ++n) poOut->programStart.push_back(h->Library()->m_auiProgramStart[n]);
    return true;
}
