/*
 * Builds, binds and tears down an OpenGL rendering context and tells the rest of the driver which
 * surfaces it draws to and reads from. The order of calls matters: construction makes the parts
 * and the device, GLContextBinding::Attach makes the current record and registers the context, and
 * Initialise then needs that record to wire the parts together and form a share group. MakeCurrent
 * hands the record to one thread at a time. Surface lookups go to a bound framebuffer object
 * first, then to the drawable record, and otherwise to what WGLICDLink finds for the context. The
 * destructor copes with a context that stopped at any of these stages, so a failed step can simply
 * return false.
 */
#include "Common/ICD/GL/Context/GLContext.h"

#include <cstring>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"
#include "Common/ICD/OS/WDDM/GLShareGroup.h"

namespace {

// Set to 1 by Initialise and back to 0 by the destructor, in step with the shadow's m_ucSetUp
// flag.
constexpr MUINT32 kRenderStateShadowSetUp = 62;
constexpr MUINT32 kRenderStateContextScale = 166;
constexpr MUINT32 kTransformWorld = 2;

// Render states take a MUINT32, so a float is passed by its bit pattern and not by its value:
// 2048.0f goes out as 0x45000000. memcpy does this without breaking the aliasing rules.
MUINT32 FloatBits(GLfloat f) {
    MUINT32 ui;
    std::memcpy(&ui, &f, sizeof ui);
    return ui;
}

// Handle 0 stands for "no surface"; SwapSurfaceHandles relies on this to recognise a missing back
// buffer.
MUINT32 HandleOf(const GLSurface* poSurface) { return poSurface != nullptr ? poSurface->Id() : 0; }

const AdapterCaps& AdapterOrPrimary(const AdapterCaps* poAdapter) {
    return poAdapter != nullptr ? *poAdapter : WGLICDLink::Instance().PrimaryCaps();
}

}  // namespace

GLDrawableRecord::~GLDrawableRecord() = default;

// ---- Binding ------------------------------------------------------------------

bool GLContextBinding::Attach(GLContext* poContext, GlRenderContext* poRenderContext, MINT32 iPixelFormatIndex) {
    // On failure the record may already be allocated. It stays in m_poCurrentRecord, where Release
    // deletes it.
    if (!poContext->Constructed()) return false;
    WGLICDLink& oLink = WGLICDLink::Instance();
    oLink.PrepareRenderContext(poRenderContext);
    GLCurrentRecord* poRecord = MNew<GLCurrentRecord>();
    if (poRecord == nullptr) return false;
    poRecord->Init(nullptr, nullptr, nullptr);
    m_poCurrentRecord = poRecord;
    m_uiContextId = WGLContextManager::Instance().AddContext(poContext);
    // Id 0 means the manager did not take the context, which is also why Release tests for a
    // nonzero id before removing it.
    if (m_uiContextId == 0) return false;
    m_iPixelFormatIndex = iPixelFormatIndex;
    // An index without a format is not an error here: the context just keeps its stereo and
    // multisample flags as they were.
    if (const WGLPixelFormat* poFormat = WGLPixelFormatMgr::Instance().Format(iPixelFormatIndex)) {
        if (poFormat->descriptor.dwFlags & PFD_STEREO) poContext->m_ucStereo = 1;
        if (poFormat->multisample != 0) {
            poContext->m_oExec.Multisample().SetSampleBuffers(1);
            poContext->m_ucMultisample = 1;
        }
    }
    if (!oLink.CreateContextSurfaces(poContext, 0, 0)) {
        // What the reclaim list holds may make room for a second try.
        oLink.NotifyReclaim();
        if (!oLink.CreateContextSurfaces(poContext, 0, 0)) {
            // Release could not undo this registration, since m_poContext is still unset at this
            // point and Release skips the removal without it.
            WGLContextManager::Instance().RemoveContext(poContext);
            m_uiContextId = 0;
            return false;
        }
    }
    // Set after the last step that can fail, so a non-null m_poContext together with a nonzero id
    // means a registration that Release has to undo.
    m_poContext = poContext;
    m_ucAttached = 1;
    m_iLeft = m_iTop = 0;
    Mat4f oIdentity;
    poRenderContext->SetTransform(kTransformWorld, oIdentity.SetIdentity());
    poRenderContext->SetRenderState(kRenderStateContextScale, FloatBits(2048.0f));
    return true;
}

void GLContextBinding::Release() {
    if (m_uiContextId != 0 && m_poContext != nullptr) WGLContextManager::Instance().RemoveContext(m_poContext);
    // The ids are zeroed once dealt with, so a second Release does not remove the context or free
    // a hardware id again. Without a core link the hardware ids are just forgotten.
    m_uiContextId = 0;
    if (IGLCoreLink* poLink = WGLICDLink::Instance().Device()) {
        if (m_uiMainHardwareId != 0) poLink->FreeHardwareContextId(m_uiMainHardwareId);
        if (m_uiAuxHardwareId != 0) poLink->FreeHardwareContextId(m_uiAuxHardwareId);
    }
    m_uiMainHardwareId = m_uiAuxHardwareId = 0;
    MDelete(m_poCurrentRecord);
    m_poCurrentRecord = nullptr;
}

// ---- Construction and teardown --------------------------------------------------

GLContext::GLContext()
    : m_oExec(&m_oAttribSink),
      m_oAttribSink(&m_oExec),
      m_oWrapper(&m_oExec),
      m_oInvalidOperationSink(&m_oExec.m_oErrorRecord),
      m_oEmitter(&m_oExec),
      m_oListCompiler(&m_oExec),
      m_oPixelEngine(&m_oExec, &m_oAttribSink, &m_oBinding) {
    m_oDmaA.Init();
    m_oDmaB.Init();
    // The device keeps company with members of this object by pointer. The destructor deletes it
    // in its body, while those members still exist, because members are destroyed after the body
    // has run.
    m_poDevice = MNew<GlDeviceAggregate>(&m_oExec, &m_oAttribSink, &m_oEmitter, &m_oSelection);
    VertexPath::InitSelection(&m_oSelection, &m_oExec, &m_oAttribSink);
}

GLContext::~GLContext() {
    // Null unless Initialise got as far as forming the share group, so it tells the steps below
    // whether there is a shadow or an open list to clean up. The binding may hold a record even
    // when this is null.
    GLCurrentRecord* poRecord = m_poCurrentRecord;
    // A construction that could not allocate the state has no groups to tear down.
    const bool bState = m_oExec.m_poState != nullptr;
    // A context torn down while bound on this thread leaves the thread without one.
    if (m_oBinding.m_poCurrentRecord != nullptr && ThreadBoundRecord() == m_oBinding.m_poCurrentRecord)
        MakeCurrent(&m_oBinding, false);
    if (poRecord != nullptr) {
        HwStateShadow* poBound = poRecord->hwShadow;
        if (poBound != nullptr && poBound->m_ucSetUp) {
            // The flag and the render state are cleared as a pair, undoing what Initialise did;
            // the lock covers the write to the render context.
            poBound->m_ucSetUp = 0;
            DeviceLockGuard oLock(m_poDevice, 12);
            m_poDevice->RenderContext()->SetRenderState(kRenderStateShadowSetUp, 0);
        }
        m_oListCompiler.AbandonList();
    }
    // Asks whether this thread has some context current, not whether it is this one.
    // m_ucDeviceNoted is raised at the start of Initialise, so a context that never got there
    // sends no flush.
    if (ThreadCurrentRecord()->context != nullptr && m_ucDeviceNoted) m_poDevice->Flush();
    if (bState) m_oExec.Query().ReleaseAll();
    m_poCurrentRecord = nullptr;
    // Taken by reference so that the null lands in the array and not in a copy.
    for (HwStateShadow*& poShadow : m_apoShadows) {
        MDelete(poShadow);
        poShadow = nullptr;
    }
    if (m_poShareGroup != nullptr) {  // made only with the state
        m_oExec.Texture().DetachRegistry();
        // The count is read before RemoveContext, so it still includes this context. With two
        // members the count is 2 and the shaders stay for the other one; with one member they go
        // with the group's last user.
        if (m_poShareGroup->MemberCount() < 2) m_oExec.FragShader().DestroyAll();
        m_poShareGroup->RemoveContext(this);
    }
    m_poShareGroup = nullptr;
    m_poBufferSet = nullptr;
    WGLICDLink& oLink = WGLICDLink::Instance();
    oLink.ReleaseContextSurfaces(this);
    // Must come before the device is deleted, because the render context is fetched from it.
    if (m_ucDeviceNoted && m_poDevice != nullptr) oLink.ReleaseRenderContext(m_poDevice->RenderContext());
    // Drops this context's reference to the drawable record.
    SetDrawable(nullptr);
    m_oPixelEngine.Release();
    m_oEmitter.Release();
    if (bState) m_oExec.Framebuffer().ReleaseScratchSurface();
    MDelete(m_poDevice);
    m_poDevice = nullptr;
    // Deletes the current record, so the steps above that use poRecord have to stay ahead of it.
    m_oBinding.Release();
    m_oDmaB.Release();
    m_oDmaA.Release();
}

// ---- Initialisation ---------------------------------------------------------------

bool GLContext::Initialise() {
    GLCurrentRecord* poRecord = m_oBinding.m_poCurrentRecord;
    // The record comes from GLContextBinding::Attach, so Initialise fails if that has not run.
    if (poRecord == nullptr || !Constructed()) return false;
    m_ucDeviceNoted = 1;

    GLShareStores oStores;
    oStores.lists = m_oListCompiler.ListTable();
    oStores.textures = m_oExec.Texture().Registry();
    oStores.regions = m_oExec.m_poBufferRegions;
    oStores.fragmentShaders = m_oExec.FragShader().Table();
    oStores.programNames = m_oExec.GlslProgram().ObjectTable();
    oStores.declarations = m_oExec.GlslProgram().DeclarationCache();
    oStores.renderbuffers = m_oExec.Framebuffer().Renderbuffers();
    oStores.framebuffers = m_oExec.Framebuffer().Framebuffers();
    m_poShareGroup = GLShareGroup::Create(this, oStores);
    // Failing here leaves the tables with the parts that made them, as none has been given up yet.
    if (m_poShareGroup == nullptr) return false;
    // The group owns the tables from now on.
    m_oListCompiler.GiveUpListTable();
    m_oExec.Texture().GiveUpRegistry();
    m_oExec.m_bOwnsBufferRegions = false;
    m_oExec.FragShader().GiveUpTable();
    m_oExec.GlslProgram().GiveUpTables();
    m_oExec.Framebuffer().GiveUpTables();

    // The buffer store is not among those offered above, so it is taken from the group itself.
    m_oExec.VertexArrays().AttachSharedObjects(m_poShareGroup->Stores().buffers, m_poShareGroup);
    m_apoShadows[0] = MNew<HwStateShadow>(m_poDevice);
    m_apoShadows[1] = MNew<HwStateShadow>(m_poDevice);
    // From here on Flush, ReattachDevice and the destructor treat the context as attached to its
    // record.
    m_poCurrentRecord = poRecord;
    poRecord->AttachContext(this, &m_oExec, &m_oAttribSink, m_poDevice->GetVertexPath(), &m_oWrapper);
    // Checked after both allocations; if just one succeeded, the destructor deletes it through the
    // array.
    if (m_apoShadows[0] == nullptr || m_apoShadows[1] == nullptr) return false;
    // The shadows' defaults reach the device's render contexts on the board;
    // a context whose hardware context cannot be made is not created.
    if (!m_poDevice->ConnectCore()) return false;
    // Shadow 1 goes with the auxiliary hardware id and shadow 0 with the main one. ReattachDevice
    // repeats the same pairing and order, so change both together.
    m_apoShadows[1]->Initialize(poRecord, m_oBinding.m_uiAuxHardwareId);
    m_apoShadows[0]->Initialize(poRecord, m_oBinding.m_uiMainHardwareId);
    // The test keeps the render state from being sent again for a shadow that is already marked.
    if (!poRecord->hwShadow->m_ucSetUp) {
        poRecord->hwShadow->m_ucSetUp = 1;
        DeviceLockGuard oLock(m_poDevice, 12);
        m_poDevice->RenderContext()->SetRenderState(kRenderStateShadowSetUp, 1);
    }
    m_oDmaA.SetTag(this);
    m_oDmaB.SetTag(this);

    m_oExec.AttachContext(this, &m_oListCompiler, poRecord, nullptr, m_poDevice);
    m_oEmitter.AttachDevice(poRecord, m_poDevice);
    m_oListCompiler.SetContextRecord(poRecord);
    m_poDevice->Attach(this, poRecord);
    m_oPixelEngine.AttachDevice(m_poDevice);
    VertexPath::SelectForContext(&m_oSelection, &m_oListCompiler, poRecord, m_poDevice);
    // Immediate mode: the sink learns its device and record and installs its first modes.
    m_oAttribSink.Bind(&m_poDevice, poRecord);
    UpdateMonitorList();
    return true;
}

void GLContext::SelectInitialBuffers() {
    // Drawing and reading start on the same buffer: BACK_LEFT for a double-buffered pixel format,
    // FRONT_LEFT for a single-buffered one or when the index has no format.
    const WGLPixelFormat* poFormat = WGLPixelFormatMgr::Instance().Format(m_oBinding.m_iPixelFormatIndex);
    const GLenum eBuffer = poFormat != nullptr && (poFormat->descriptor.dwFlags & PFD_DOUBLEBUFFER)
                               ? glenum::BACK_LEFT
                               : glenum::FRONT_LEFT;
    m_oExec.DrawBuffer().windowDrawBuffers[0] = eBuffer;
    m_oExec.PixelMode().readBuffer = eBuffer;
}

// ---- Threads ----------------------------------------------------------------------

bool GLContext::MakeCurrent(GLContextBinding* poBinding, bool bBind) {
    // The flag belongs to the context and not to a thread, so a second bind fails even from the
    // thread that already holds it. Unbinding always returns true.
    GLCurrentRecord* poRecord = poBinding->m_poCurrentRecord;
    if (bBind) {
        MUINT8 ucFree = 0;
        // One compare-exchange: of two threads binding one context, one wins.
        if (!poBinding->m_ucCurrent.compare_exchange_strong(ucFree, 1, std::memory_order_acq_rel)) return false;
        BindCurrentContext(poRecord);
        return true;
    }
    if (ThreadBoundRecord() == poRecord) {
        // Everything the thread keeps in the record is saved before another thread may bind it.
        poRecord->ReleaseBufferSet();
        poRecord->SaveLiveDispatch();
        // The thread is given the default record instead of a null one, so ThreadCurrentRecord can
        // still be dereferenced, as the destructor does.
        BindCurrentContext(&DefaultCurrentRecord);
    }
    // The release store pairs with the acquire in the compare-exchange: a thread that sees 0 and
    // wins the bind also sees everything saved above. Clearing the flag earlier would let it in
    // while the record is still being written.
    poBinding->m_ucCurrent.store(0, std::memory_order_release);
    return true;
}

void GLContext::TakeDmaBuffers(GLBufferSet* poSet) {
    // The command buffer is always taken over, while the mirror is optional; without one m_oDmaB
    // is cleared so that it does not go on describing the previous set's mirror.
    m_oDmaA.Assign(poSet->m_oCommands);
    if (const GLDmaBuffer* m = poSet->CommandMirror())
        m_oDmaB.Assign(*m);
    else
        m_oDmaB.Clear();
}

// ---- Drawables and surfaces ---------------------------------------------------------

void GLContext::SetDrawable(GLDrawableRecord* poRecord) {
    // Passing the record already held leaves the reference count alone and just reads the handles
    // again, which ReattachDevice uses. Without this test, releasing first could destroy the very
    // record being set.
    if (poRecord != m_poDrawable) {
        if (m_poDrawable != nullptr) m_poDrawable->Release();
        m_poDrawable = poRecord;
        if (poRecord != nullptr) poRecord->AddRef();
    }
    // With no record the handles come from the link's own lookup for this context.
    if (poRecord == nullptr) {
        const DrawableSurfaces oSurfaces = WGLICDLink::Instance().FindDrawable(this);
        m_auiSurfaceHandles[kHandleFront] = HandleOf(oSurfaces.front);
        m_auiSurfaceHandles[kHandleBack] = HandleOf(oSurfaces.back);
        m_auiSurfaceHandles[kHandleDepth] = HandleOf(oSurfaces.depth);
        m_auiSurfaceHandles[kHandleAccumulation] = HandleOf(oSurfaces.accumulation);
        return;
    }
    m_auiSurfaceHandles[kHandleFront] = HandleOf(poRecord->front);
    // The three extra slots have no counterpart in the record, so they stay 0; the others are
    // filled in below.
    for (MUINT32 h : {kHandleBack, kHandleDepth, kHandleAccumulation, kHandleExtra0, kHandleExtra1, kHandleExtra2})
        m_auiSurfaceHandles[h] = 0;
    m_auiSurfaceHandles[kHandleBack] = HandleOf(poRecord->back);
    m_auiSurfaceHandles[kHandleDepth] = HandleOf(poRecord->depth);
    m_auiSurfaceHandles[kHandleAccumulation] = HandleOf(poRecord->accumulation);
}

void GLContext::SwapSurfaceHandles() {
    // Without a back buffer a swap would move 0 into the front slot and lose the front surface.
    // With front 5 and back 9 the slots end up as 9 and 5.
    if (m_auiSurfaceHandles[kHandleBack] == 0) return;
    const MUINT32 uiFront = m_auiSurfaceHandles[kHandleFront];
    m_auiSurfaceHandles[kHandleFront] = m_auiSurfaceHandles[kHandleBack];
    m_auiSurfaceHandles[kHandleBack] = uiFront;
}

GLSurface* GLContext::GetAdapterBackSurface() const {
    const AdapterCaps& oPrimary = WGLICDLink::Instance().PrimaryCaps();
    return m_ucBackSelector ? oPrimary.backSurface : oPrimary.alternateBackSurface;
}

bool GLContext::HasRightStereoAdapter() {
    const AdapterCaps* poSecond = WGLICDLink::Instance().SecondCaps();
    // A right buffer lives on the second adapter and is offered just to contexts that draw without
    // a drawable record.
    return poSecond != nullptr && m_poDrawable == nullptr && poSecond->frontRightSurface != nullptr;
}

// Needs both the hardware and the pixel format: Attach raises m_ucStereo when the format has
// PFD_STEREO.
bool GLContext::HasRightBuffers() { return HasRightStereoAdapter() && m_ucStereo; }

bool GLContext::HasBackBuffer() {
    // The drawable record decides if there is one. Otherwise PerDrawableBackBuffers chooses
    // between this context's own surfaces and the primary adapter's shared back surface.
    if (m_poDrawable != nullptr) return m_poDrawable->back != nullptr;
    if (PerDrawableBackBuffers) return WGLICDLink::Instance().FindDrawable(this).back != nullptr;
    return WGLICDLink::Instance().PrimaryCaps().backSurface != nullptr;
}

// Maps a GL buffer name to a surface, with null meaning that the name has none here. bRead matters
// because some names are valid for drawing but not for reading. A null poAdapter means the primary
// adapter.
GLSurface* GLContext::SurfaceOf(GLenum eBuffer, bool bRead, const AdapterCaps* poAdapter) {
    FramebufferState& oFramebuffer = m_oExec.Framebuffer();
    if (FramebufferObject* poObject = oFramebuffer.BoundFramebuffer()) {
        // A bound framebuffer object hides the window's buffers, so BACK yields null here, while
        // COLOR_ATTACHMENT2_EXT selects attachments[2].
        if (eBuffer < glenum::COLOR_ATTACHMENT0_EXT || eBuffer > glenum::COLOR_ATTACHMENT3_EXT) return nullptr;
        return poObject->attachments[eBuffer - glenum::COLOR_ATTACHMENT0_EXT].GetImage(nullptr, nullptr);
    }
    const AdapterCaps& oAdapter = AdapterOrPrimary(poAdapter);
    // Left empty when a drawable record exists, since the record then supplies the surfaces. The
    // stereo cases below are not reached with an empty lookup, because HasRightBuffers is false
    // with a record.
    const DrawableSurfaces oLookup =
        m_poDrawable == nullptr ? WGLICDLink::Instance().FindDrawable(this) : DrawableSurfaces{};
    GLSurface* poFront = m_poDrawable != nullptr ? m_poDrawable->front : oLookup.front;
    GLSurface* poBack = m_poDrawable != nullptr ? m_poDrawable->back : oLookup.back;
    // Replaces the record's back surface for reads when the adapter says that its own back surface
    // is the one to read.
    if (bRead && m_poDrawable != nullptr && oAdapter.valid && oAdapter.readsAdapterBack)
        poBack = GetAdapterBackSurface();
    const bool bStereo = HasRightBuffers();
    // The window buffer names run up to RIGHT (0x0407), so this turns away FRONT_AND_BACK (0x0408)
    // and higher values.
    if (bStereo && bRead && eBuffer > glenum::RIGHT) return nullptr;
    switch (eBuffer) {
    case glenum::FRONT_LEFT:
    case glenum::FRONT:
    case glenum::LEFT: return poFront;
    case glenum::FRONT_AND_BACK: return bRead ? nullptr : poFront;
    case glenum::BACK_LEFT:
    case glenum::BACK: return poBack;
    case glenum::NONE: return bRead ? nullptr : poBack;
    case glenum::FRONT_RIGHT:
    // SecondCaps needs no null test of its own: bStereo is true only if HasRightStereoAdapter
    // found a second adapter with this surface.
    case glenum::RIGHT: return bStereo ? WGLICDLink::Instance().SecondCaps()->frontRightSurface : nullptr;
    case glenum::BACK_RIGHT: return bStereo ? oLookup.backRight : nullptr;
    default: return nullptr;
    }
}

GLSurface* GLContext::GetDrawSurface(const AdapterCaps* poAdapter) {
    // Looks at draw buffer 0 alone, even if more draw buffers are set.
    return SurfaceOf(m_oExec.DrawBuffer().GetDrawBuffer(0), false, poAdapter);
}

GLSurface* GLContext::GetReadSurface(const AdapterCaps* poAdapter) {
    return SurfaceOf(m_oExec.PixelMode().GetReadBuffer(), true, poAdapter);
}

GLSurface* GLContext::GetDepthSurface(const AdapterCaps* poAdapter) {
    // As with colour, a bound framebuffer object takes precedence, and the result is its depth
    // attachment.
    if (FramebufferObject* poObject = m_oExec.Framebuffer().BoundFramebuffer())
        return poObject->attachments[kDepthSlot].GetImage(nullptr, nullptr);
    if (m_poDrawable == nullptr) return WGLICDLink::Instance().FindDrawable(this).depth;
    const AdapterCaps& oAdapter = AdapterOrPrimary(poAdapter);
    // The multisampled depth surface takes both a multisampled pixel format, noted by Attach, and
    // an adapter that has such a surface.
    if (m_ucMultisample && oAdapter.multisampleDepthSurface != nullptr) return m_poDrawable->multisampleDepth;
    return m_poDrawable->depth;
}

bool GLContext::IsBufferAvailable(GLenum eBuffer) {
    // Judges the name alone and looks up no surface: BACK passes even in a single-buffered
    // context. Use SurfaceOf or HasBackBuffer to learn whether the buffer exists.
    return eBuffer == glenum::NONE ||
           (eBuffer >= glenum::COLOR_ATTACHMENT0_EXT && eBuffer <= glenum::COLOR_ATTACHMENT3_EXT) ||
           eBuffer == glenum::DEPTH_ATTACHMENT_EXT || eBuffer == glenum::STENCIL_ATTACHMENT_EXT ||
           (eBuffer >= glenum::FRONT_LEFT && eBuffer <= glenum::FRONT_AND_BACK) || eBuffer == glenum::DEPTH ||
           eBuffer == glenum::STENCIL || eBuffer == glenum::STENCIL_INDEX || eBuffer == glenum::DEPTH_COMPONENT;
}

bool GLContext::GetScissoredDrawRect(const GLMonitorRecord& oMonitor) {
    // A drawable record counts as being on the primary adapter's monitor; the adapters are
    // compared by address.
    if (m_poDrawable != nullptr) return oMonitor.adapter == &WGLICDLink::Instance().PrimaryCaps();
    // The binding holds the top left corner, and the size is added to get the far edges: left 100
    // and width 640 give a right edge of 740.
    const Rect32 oDrawable{m_oBinding.m_iLeft, m_oBinding.m_iTop, m_oBinding.m_iLeft + m_oExec.GetDrawableWidth(),
                           m_oBinding.m_iTop + m_oExec.GetDrawableHeight()};
    Rect32 oOverlap;
    if (Rect32::Intersect(oDrawable, oMonitor.rect, oOverlap)) return true;
    // Without a monitor list every monitor counts.
    return m_uiMonitorCount == 0;
}

bool GLContext::UpdateMonitorList() { return false; }

// ---- Sharing and device changes -------------------------------------------------------

bool GLContext::ShareLists(GLContext* poOther) {
    GLShareGroup* poOwn = m_poShareGroup;
    GLShareGroup* poGroup = poOther->m_poShareGroup;
    // The context must be in a different group whose objects are still none, because moving to the
    // other group's tables would leave its own objects behind.
    if (poOwn == nullptr || poGroup == nullptr || poOwn == poGroup || poOwn->HasObjects()) return false;
    // Joining first: a failure leaves everything as it was.
    if (!poGroup->AddContext(this)) return false;
    // Done while the old table is still set, and only if no other member of the old group could be
    // using the shaders.
    if (poOwn->MemberCount() < 2) m_oExec.FragShader().DestroyAll();
    // Programs are unbound before the tables change, so that no binding is left pointing into the
    // old group's objects.
    m_oExec.GlslProgram().UseProgramObject(0, 0);
    m_oExec.ArbProgram().BindProgram(glenum::VERTEX_PROGRAM_ARB, 0);
    m_oExec.ArbProgram().BindProgram(glenum::FRAGMENT_PROGRAM_ARB, 0);
    m_oExec.GlslProgram().ClearBindings();
    m_oExec.Texture().DetachRegistry();
    // The old group is left after the detaching above, which still works on its tables.
    poOwn->RemoveContext(this);
    m_poShareGroup = poGroup;
    const GLShareStores& oStores = poGroup->Stores();
    // Each part that Initialise made give up its table is now pointed at the new group's one; a
    // store added to GLShareStores needs a line here as well as there.
    m_oListCompiler.SetNameTable(oStores.lists);
    m_oExec.Texture().SetRegistry(oStores.textures);
    m_oExec.SetBufferRegionObject(oStores.regions);
    m_oExec.VertexArrays().AttachSharedObjects(oStores.buffers, poGroup);
    m_oExec.FragShader().SetTable(oStores.fragmentShaders);
    m_oExec.GlslProgram().SetObjectTable(static_cast<SharedObjectNameTable*>(oStores.programNames),
                                         oStores.declarations);
    m_oExec.Framebuffer().ShareTables(oStores.renderbuffers, oStores.framebuffers);
    // Leaves fragment shading disabled with shader 0 bound, and the pending flag makes the binding
    // be sent again.
    m_oExec.FragShader().m_ucEnabled = 0;
    m_oExec.FragShader().m_ucRebindPending = 1;
    m_oExec.FragShader().BindFragShader(0);
    m_poDevice->ShareWith(poOther);
    return true;
}

void GLContext::ReattachDevice() {
    GLCurrentRecord* poRecord = m_poCurrentRecord;
    // Without a record Initialise has not attached anything that would need connecting again.
    if (poRecord == nullptr) return;
    // Follows the order used by Initialise: the device is reset and connected before the shadows
    // are initialised, and the emitter is attached after them.
    m_oExec.FragShader().InvalidateHardware();
    m_poDevice->Reset();
    m_oPixelEngine.AttachDevice(m_poDevice);
    m_poDevice->ConnectCore();
    m_apoShadows[1]->Initialize(poRecord, m_oBinding.m_uiAuxHardwareId);
    m_apoShadows[0]->Initialize(poRecord, m_oBinding.m_uiMainHardwareId);
    m_oEmitter.AttachDevice(poRecord, m_poDevice);
    // Same record, so no reference changes hands; the call is there to read the surface handles
    // again.
    SetDrawable(m_poDrawable);
}

// ---- Flushes and the OS layer's hooks ------------------------------------------------

void GLContext::Flush() {
    // Between Begin and End a flush is an error in GL: it is recorded and nothing is flushed.
    if (m_oExec.InBeginEnd()) {
        m_oExec.m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    if (m_poCurrentRecord == nullptr) return;
    // The draw table goes first, so that what it flushes is covered by the device flush that
    // follows.
    m_poCurrentRecord->drawTable->Flush();
    m_poDevice->Flush();
}

void GLContext::FlushIfDrawingToFront(bool bForce) {
    // Goes through Flush, so inside Begin/End this records INVALID_OPERATION too. Only draw buffer
    // 0 is tested; bForce flushes whatever it is.
    if (IsFrontBuffer(m_oExec.DrawBuffer().GetDrawBuffer(0)) || bForce) Flush();
}

MUINT32 GLContext::InvokeDrawableCallback() {
    // A result of 0 can mean either that no callback is set or that the callback returned 0.
    return m_pfnDrawableCallback != nullptr ? m_pfnDrawableCallback(m_pvDrawableCallbackArgument) : 0;
}

bool GLContext::HasAccumulationBuffer() const {
    // Answers from the pixel format and not from the surfaces; an index without a format counts as
    // having no accumulation buffer.
    const WGLPixelFormat* poFormat = WGLPixelFormatMgr::Instance().Format(m_oBinding.m_iPixelFormatIndex);
    return poFormat != nullptr && poFormat->descriptor.cAccumBits != 0;
}
