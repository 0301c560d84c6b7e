/*
 * Connects the X side to the render core: Init builds the listener list, the render context, the
 * object links, the device base and the holder, in that order, and Shutdown takes them down.
 * Resources the holder asks for come through LinuxDrawSide, which calls the device's create
 * methods and wraps the results in owning views. State setters check their arguments, pass the
 * value to the one render context and may tell the listeners; DrawPrimitive then draws from that
 * context's state. Flush submits the work and yields the tag that BeginCrtcSync hands to the
 * services. Bound textures and buffers are remembered as plain pointers, which the device doesn't
 * own.
 */
#include "Linux/lib/libqarn/LinuxDevice.h"

#include <cstring>

#include "Linux/lib/services/IServices.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/Resources/RsBuffer.h"
#include "WDDM/RsStateEmitter.h"
#include "shader/program/ShaderStore.h"

// LoadBuiltinConstants copies exactly this many bytes out of the program's words, so the two sizes
// must agree: 640 bytes are 80 words of 8 bytes.
static_assert(LinuxDevice::kConstantBlockBytes == BuiltinBlitProgram::kWords * sizeof(MUINT64));

// ---------------------------------------------------------------------------
// The state listeners

LinuxListenerList::~LinuxListenerList() {
    // The list owns its listeners at this point: each is deleted with its node, so a listener that
    // has to outlive the device must be taken out with Remove first.
    while (m_oHead.poNext != &m_oHead) {
        Node* n = m_oHead.poNext;
        n->poPrev->poNext = n->poNext;
        n->poNext->poPrev = n->poPrev;
        delete n->poListener;
        g_poAllocator->Free(n);
    }
    m_uiCount = 0;
}

MBOOL LinuxListenerList::Add(LinuxStateListener* poListener) {
    Node* n = static_cast<Node*>(g_poAllocator->Alloc(sizeof(Node)));
    if (n == nullptr) return MFALSE;
    *n = Node{&m_oHead, m_oHead.poPrev, poListener};
    // The old tail is reached through the head's poPrev, so it must be linked to the new node
    // before poPrev is moved on. In an empty list the old tail is the head itself, and the same
    // two lines work unchanged.
    m_oHead.poPrev->poNext = n;
    m_oHead.poPrev = n;
    ++m_uiCount;
    return MTRUE;
}

// Unlinks every node that holds the listener, so one added twice goes entirely. The listener
// itself isn't deleted; it belongs to the caller again.
void LinuxListenerList::Remove(LinuxStateListener* poListener) {
    for (Node* n = m_oHead.poNext; n != &m_oHead;) {
        // Read before the node can be freed below.
        Node* next = n->poNext;
        if (n->poListener == poListener) {
            n->poPrev->poNext = n->poNext;
            n->poNext->poPrev = n->poPrev;
            g_poAllocator->Free(n);
            --m_uiCount;
        }
        n = next;
    }
}

void LinuxListenerList::Notify(MUINT32 uiKind, MUINT32 a, MUINT32 b) {
    // The next link is read after the listener returns, so a listener must stay in the list while
    // it is being notified.
    for (Node* n = m_oHead.poNext; n != &m_oHead; n = n->poNext)
        if (n->poListener != nullptr && n->poListener->IsEnabled()) n->poListener->Notify(uiKind, a, b);
}

// ---------------------------------------------------------------------------
// The device as the holder reaches it

RsDrawResource* LinuxDrawSide::Own(RsObject* poObject, LinuxDrawView::Shape eShape) {
    // A failed create arrives as null and leaves as null, so the create methods below need no test
    // of their own.
    if (poObject == nullptr) return nullptr;
    LinuxDrawView* v = MNew<LinuxDrawView>(poObject, eShape, true);
    // Without a view nothing would own the object, so it is destroyed here. Once the view exists,
    // the object goes with it.
    if (v == nullptr) LinuxDevice::DestroyResource(poObject);
    return v;
}

StreamWriterSubclass* LinuxDrawSide::GetMainEngine() { return m_poDevice->Writer(); }

RsDrawResource* LinuxDrawSide::CreateTexture(MUINT32 w, MUINT32 h, MUINT32 d, MUINT32 levels, MUINT32 fmt,
                                             MUINT32 pool) {
    return Own(m_poDevice->CreateTexture(w, h, d, levels, fmt, pool), LinuxDrawView::kTexture);
}
// Pools 5 and 6 are turned into 3 and other pools pass unchanged: 4096 bytes of pool 6 become a
// 4096-byte stream buffer in pool 3.
RsDrawResource* LinuxDrawSide::CreateBuffer(MUINT32 uiBytes, MUINT32 uiPool) {
    // The holder's buffers are filled through locks: stream buffers serve it best.
    return Own(m_poDevice->CreateStreamBuffer(uiBytes, uiPool == 5 || uiPool == 6 ? 3 : uiPool),
               LinuxDrawView::kStream);
}
RsDrawResource* LinuxDrawSide::CreateEngineBuffer(MUINT32 uiBytes, MUINT32 uiPool) {
    return Own(m_poDevice->CreateEngineBuffer(uiBytes, uiPool), LinuxDrawView::kBuffer);
}
RsDrawResource* LinuxDrawSide::CreateStreamBuffer(MUINT32 uiBytes, MUINT32 uiPool) {
    return Own(m_poDevice->CreateStreamBuffer(uiBytes, uiPool), LinuxDrawView::kStream);
}
RsDrawResource* LinuxDrawSide::CreateVec4Store(MUINT32 uiBytes, MUINT32 uiPool) {
    // The shape has to match the class the device picks for the pool: a memory space resource for
    // pool 6, a stream buffer otherwise.
    return Own(m_poDevice->CreateVec4Store(uiBytes, uiPool),
               uiPool == 6 ? LinuxDrawView::kSpace : LinuxDrawView::kStream);
}
RsDrawResource* LinuxDrawSide::CreateSpace4Resource(MUINT32 uiBytes, MUINT32 uiPool) {
    return Own(m_poDevice->CreateSpace4Resource(uiBytes, uiPool), LinuxDrawView::kSpace);
}
RsDrawResource* LinuxDrawSide::CreateSpace5Resource(MUINT32 uiBytes, MUINT32 uiPool) {
    return Own(m_poDevice->CreateSpace5Resource(uiBytes, uiPool), LinuxDrawView::kSpace);
}
RsDrawResource* LinuxDrawSide::CreateSpace6Resource(MUINT32 uiBytes, MUINT32 uiPool) {
    return Own(m_poDevice->CreateSpace6Resource(uiBytes, uiPool), LinuxDrawView::kSpace);
}
RsDrawResource* LinuxDrawSide::CreateRawBuffer(MUINT32 uiA, MUINT32 uiB) {
    return Own(m_poDevice->CreateRawBuffer(uiA, uiB), LinuxDrawView::kBuffer);
}
RsObjectLinkList* LinuxDrawSide::GetDeviceValue() {
    return static_cast<RsObjectLinkList*>(m_poDevice->GetDeviceValue());
}

// ---------------------------------------------------------------------------
// Life

LinuxDevice::LinuxDevice() = default;

// Harmless after an explicit Shutdown, which leaves the pointers it releases null.
LinuxDevice::~LinuxDevice() { Shutdown(); }

// Call it only on a fresh device or after Shutdown, since the pointers are overwritten without a
// release. A failure part of the way leaves what was already built in the members, for Shutdown to
// free.
MBOOL LinuxDevice::Init(IServices* poServices, RsDeviceConfig* poConfig) {
    m_poHolder = nullptr;
    m_poListeners = nullptr;
    m_poRenderContext = nullptr;
    m_poObjectLinks = nullptr;
    if (poServices == nullptr || poConfig == nullptr) return MFALSE;
    m_poServices = poServices;
    m_poConfig = poConfig;
    m_bCrtcSyncActive = MFALSE;
    if ((m_poListeners = MNew<LinuxListenerList>()) == nullptr || (m_poRenderContext = MNew<RsContext>()) == nullptr ||
        (m_poObjectLinks = MNew<RsObjectLinkList>()) == nullptr)
        return MFALSE;
    if (!RsDeviceBase::Init(poServices, poConfig, 1, 0, poServices->GetMemConfig(), 0)) return MFALSE;
    // Must follow the base's Init: the holder reaches the main engine through m_oDrawSide, and
    // Writer() answers null until the base is initialised.
    m_poHolder = RsContextHolder::Create(&m_oDrawSide, poConfig, Emitter(),
                                         &poConfig->Word(RsDeviceConfig::kHolderWord), m_poRenderContext);
    if (m_poHolder == nullptr) return MFALSE;
    if ((m_poDrawEngine = m_poHolder->GetDrawEngine()) == nullptr) return MFALSE;
    m_poListeners->Attach(m_poRenderContext);
    m_poDrawEngine->Enable();
    m_poRenderContext->SetVertexGroupFlag(0);
    m_poRenderContext->SetPixelFlagA(0);
    // The result is dropped on purpose of control flow: Init succeeds even when the program's
    // words could not be placed in a buffer.
    LoadBuiltinConstants();
    return MTRUE;
}

// Returns the low bit of the holder's own shutdown result, or MTRUE when there was no holder. The
// constants and the holder are shut down while the base is still initialised; the context, the
// listeners and the holder object are deleted after it.
MBOOL LinuxDevice::Shutdown() {
    ReleaseBuiltinConstants();
    delete m_poRetained;
    m_poRetained = nullptr;
    MBOOL r = MTRUE;
    if (m_poHolder != nullptr) r = m_poHolder->Shutdown() & 1;
    if (IsInitialised()) RsDeviceBase::Shutdown();
    if (m_poObjectLinks != nullptr) {
        m_poObjectLinks->Clear();
        delete m_poObjectLinks;
        m_poObjectLinks = nullptr;
    }
    delete m_poRenderContext;
    m_poRenderContext = nullptr;
    delete m_poListeners;
    m_poListeners = nullptr;
    delete m_poHolder;
    m_poHolder = nullptr;
    m_poServices = nullptr;
    m_poDrawEngine = nullptr;
    // These arrays hold borrowed pointers, so they are cleared without releasing anything; the
    // resources stay with their creators.
    std::memset(m_apoStreams, 0, sizeof m_apoStreams);
    std::memset(m_apoTargets, 0, sizeof m_apoTargets);
    std::memset(m_apoPixelTextures, 0, sizeof m_apoPixelTextures);
    std::memset(m_apoVertexTextures, 0, sizeof m_apoVertexTextures);
    return r;
}

// The first built-in program's 640 bytes of instruction words, copied to
// video memory once: its state then points the engine there rather than
// carrying the words inline.
MBOOL LinuxDevice::LoadBuiltinConstants() {
    RsObject* o = CreateBuffer(kConstantBlockBytes, 3);
    RsBuffer* b = static_cast<RsBuffer*>(o);
    // Stored before the checks, so that ReleaseBuiltinConstants also finds the buffer when a later
    // step fails.
    m_poConstantBuffer = o;
    if (b == nullptr) return MFALSE;
    void* p = b->Lock();
    SurfaceAddress a = kDefaultSurfaceAddress;
    if (p == nullptr) {
        b->Unlock();
        return MFALSE;
    }
    std::memcpy(p, Program(0).ProgramWords(), kConstantBlockBytes);
    b->Unlock();
    if (!b->GetLocation(5, &a, nullptr, nullptr)) return MFALSE;
    // Set last, once the words are copied and the location is known, so the program state never
    // points at a buffer that wasn't filled.
    Program(0).State().g4.oProgramSurface = a;
    return MTRUE;
}

void LinuxDevice::ReleaseBuiltinConstants() {
    if (m_poConstantBuffer == nullptr) return;
    static_cast<RsBuffer*>(m_poConstantBuffer)->DropRef();
    m_poConstantBuffer = nullptr;
    // No address: the program's words go inline again.
    Program(0).State().g4.oProgramSurface = kDefaultSurfaceAddress;
}

void LinuxDevice::DestroyResource(RsObject* poResource) {
    if (poResource == nullptr) return;
    poResource->Release();
    delete poResource;
}

// The pointer is cast unchecked and must be an RsContext. Without a holder the answer is 0.
MUINT32 LinuxDevice::SetCurrentContext(void* pvContext) {
    return m_poHolder != nullptr ? m_poHolder->Bind(static_cast<RsContext*>(pvContext)) : 0;
}

MBOOL LinuxDevice::IsBacklogged() const { return UploadRing() != nullptr && UploadRing()->IsBacklogged(); }

// ---------------------------------------------------------------------------
// Textures

namespace {
constexpr MUINT32 kLinearKind = 17;
}  // namespace

LinuxTexture* LinuxDevice::CreateTextureEx(MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiDepth, MUINT32 uiLevels,
                                           MUINT32 uiFormat, MUINT32 uiPool, MUINT32 uiPlacement,
                                           MUINT32 uiPlacementValue, LinuxTexture* poReuse) {
    if (uiPool == 6) return nullptr;
    const MUINT32 levels = uiLevels != 0 ? uiLevels : 1;
    // Keeps the shift by n below at 31 or less, the largest that is defined for a 32-bit value.
    if (levels > 32) return nullptr;
    RsSurfaceMemory* sizes = static_cast<RsSurfaceMemory*>(g_poAllocator->Alloc(levels * sizeof(RsSurfaceMemory)));
    if (sizes == nullptr) return nullptr;
    // Each level halves the extents, rounding down: 256 x 64 gives 32 x 8 at level 3. No lower
    // bound is applied here, so a depth of 1 is passed as 0 from level 1 on.
    for (MUINT32 n = 0; n < levels; ++n) sizes[n] = RsSurfaceMemory::Of(uiWidth >> n, uiHeight >> n, uiDepth >> n);
    RsResourceDesc d = RsResourceDesc::Make(uiFormat, uiPool == 5 ? 3 : uiPool, 16, sizes, levels, levels);
    d.uiFlags1 |= kDesc1Levels;
    // The linear bit is masked out so that it combines with any placement: 0x105 is handled as
    // kPlaceScanout here and as linear further down.
    switch (uiPlacement & ~kPlaceLinear) {
    case kPlaceDefault:
    case kPlaceDefaultB:
        if (uiFormat == 60) d.uiFlags2 |= 1u << 5;
        if (uiPlacement == kPlaceDefaultB) d.uiNoWaitOnFree = 1;
        break;
    case kPlaceAtOffset:
        d.uiWord19 = d.uiWord20 = 1;
        d.uiWord22 = uiPlacementValue;
        break;
    case kPlaceAtOffsetB:
        d.uiWord19 = 1;
        d.uiWord22 = uiPlacementValue;
        break;
    case kPlaceFlagged: d.uiWord21 = 1; break;
    case kPlaceScanout:
        d.uiFlags1 = (d.uiFlags1 & ~kDesc1Levels) | kDesc1Mirrored;
        d.uiKind = 8;
        break;
    default: break;
    }
    // Rows the CPU and the display read in order: the render core's linear
    // two-dimensional kind.
    if (uiPlacement & kPlaceLinear) {
        // Runs after the switch because it replaces the kind: a linear scanout texture ends with
        // the linear kind instead of 8, but keeps the flags the scanout case set.
        d.uiFlags2 |= kDesc2Linear;
        d.uiKind = kLinearKind;
    }
    LinuxTexture* t = poReuse;
    if (t != nullptr) {
        // From here on the reused texture's old contents are gone, even if Init then fails. The
        // earlier returns leave it untouched.
        t->ReleaseAll();
    } else if ((t = MNew<LinuxTexture>()) == nullptr) {
        g_poAllocator->Free(sizes);
        return nullptr;
    }
    MUINT32 r = 0;
    // Init answers 0 for success, the reverse of an MBOOL. With a zero width or height it is
    // skipped and r stays 0, so the empty texture takes the success path.
    if (uiWidth != 0 && uiHeight != 0) r = t->Init(this, &d);
    g_poAllocator->Free(sizes);
    if (r == 0) return t;
    // Only a texture made in this call is deleted; a reused one is still its owner's.
    if (poReuse == nullptr) {
        t->ReleaseAll();
        delete t;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// State

MBOOL LinuxDevice::SetTexture(MUINT32 uiSampler, LinuxTexture* poTexture) {
    if (m_poRenderContext == nullptr) return MFALSE;
    RsDrawResource* v = poTexture != nullptr ? poTexture->View() : nullptr;
    if (uiSampler >= kVertexSamplerBase && uiSampler < kVertexSamplerBase + kVertexSamplers) {
        const MUINT32 n = uiSampler - kVertexSamplerBase;
        m_apoVertexTextures[n] = poTexture;
        m_poRenderContext->SetVertexTexture(n, v);
        Notify(kListenVertexSampler, 0, n);
        return MTRUE;
    }
    if (uiSampler < kPixelSamplers) {
        m_apoPixelTextures[uiSampler] = poTexture;
        m_poRenderContext->SetSamplerTexture(uiSampler, v);
        Notify(kListenPixelSampler, 0, uiSampler);
        return MTRUE;
    }
    return MFALSE;
}

MBOOL LinuxDevice::SetSamplerState(MUINT32 uiSampler, MUINT32 uiType, MUINT32 uiValue) {
    if (m_poRenderContext == nullptr || uiType > 34) return MFALSE;
    if (uiSampler >= kVertexSamplerBase && uiSampler < kVertexSamplerBase + kVertexSamplers) {
        // The context takes the full sampler number here, while the listeners get the zero-based
        // one; SetVertexTexture above takes the zero-based one too.
        m_poRenderContext->SetSamplerState(uiSampler, uiType, uiValue);
        Notify(kListenVertexSampler, uiType, uiSampler - kVertexSamplerBase);
        return MTRUE;
    }
    if (uiSampler < kPixelSamplers) {
        m_poRenderContext->SetSamplerState(uiSampler, uiType, uiValue);
        Notify(kListenPixelSampler, uiType, uiSampler);
        return MTRUE;
    }
    return MFALSE;
}

MBOOL LinuxDevice::SetRenderState(MUINT32 uiState, MUINT32 uiValue) {
    // States from 256 up reach the context without a notification.
    if (uiState < 256) Notify(kListenRenderState, uiState, 0);
    if (m_poRenderContext != nullptr) m_poRenderContext->SetRenderState(uiState, uiValue);
    return MTRUE;
}

MBOOL LinuxDevice::SetTransform(MUINT32 uiIndex, const float* pfMatrix) {
    // Unusable input is ignored and still answered with MTRUE, so the result doesn't show whether
    // the matrix was set. Index 287 itself is accepted.
    if (uiIndex > kMaxTransform || pfMatrix == nullptr || m_poRenderContext == nullptr) return MTRUE;
    Notify(kListenTransform, uiIndex, 0);
    m_poRenderContext->SetTransform(uiIndex, pfMatrix);
    return MTRUE;
}

// Also overwrites the scissor rectangle, so a narrower SetScissorBox has to come after this call.
MBOOL LinuxDevice::SetViewport(MINT32 x, MINT32 y, MINT32 w, MINT32 h) {
    if (w == 0 || h == 0 || m_poRenderContext == nullptr) return MFALSE;
    Notify(kListenViewport, 0, 0);
    m_poRenderContext->SetScissorRect(x, y, w, h);
    m_poRenderContext->SetWindowRect(x, y, w, h);
    m_poRenderContext->SetWindowClipRect(x, y, w, h);
    return MTRUE;
}

MBOOL LinuxDevice::SetScissorBox(const MINT32* b) {
    if (b == nullptr || m_poRenderContext == nullptr) return MFALSE;
    Notify(kListenScissor, 0, 0);
    // The box holds corners while the context wants a size: {10, 20, 0, 110, 70, 1} becomes 100 x
    // 50 at (10, 20). Front and back are not used.
    m_poRenderContext->SetScissorRect(b[0], b[1], b[3] - b[0], b[4] - b[1]);
    return MTRUE;
}

// A null buffer is refused, so a stream can't be unbound this way, unlike a render target.
MBOOL LinuxDevice::SetStreamSource(MUINT32 uiStream, LinuxStreamBuffer* poBuffer, MUINT32 uiStride) {
    if (uiStream >= kStreams || poBuffer == nullptr || m_poRenderContext == nullptr) return MFALSE;
    Notify(kListenStream, uiStream, 0);
    m_poRenderContext->SetStreamOffset(uiStream, 0, 0);
    m_poRenderContext->SetStreamStride(uiStream, uiStride, 0);
    if (!m_poRenderContext->SetStreamBuffer(uiStream, poBuffer->View())) return MFALSE;
    // Recorded only once the context has accepted the buffer.
    m_apoStreams[uiStream] = poBuffer;
    return MTRUE;
}

MBOOL LinuxDevice::SetRenderTarget(LinuxTexture* poTexture, MUINT32 uiIndex) {
    if (uiIndex >= kTargets || m_poRenderContext == nullptr) return MFALSE;
    // A texture with no level 0 surface is refused before the context sees it. Null skips this
    // test and unbinds the target.
    if (poTexture != nullptr && poTexture->GetLevelSurface(0) == nullptr) return MFALSE;
    if (!m_poRenderContext->SetRenderTarget(uiIndex, poTexture != nullptr ? poTexture->View() : nullptr)) return MFALSE;
    m_apoTargets[uiIndex] = poTexture;
    return MTRUE;
}

MBOOL LinuxDevice::CreateVertexShader(MUINT32* puiHandle, MUINT32, const void* pvElements) {
    if (pvElements == nullptr || m_poRenderContext == nullptr) return MFALSE;
    // Each declaration gets the next number, starting at 1; a failed creation uses one up as well.
    const ShaderDescriptor d{m_uiNextDeclaration++};
    return m_poRenderContext->CreateVertexShader(puiHandle, &d, pvElements) ? MTRUE : MFALSE;
}

MBOOL LinuxDevice::DeleteVertexShader(MUINT32 uiHandle) {
    return m_poRenderContext != nullptr && m_poRenderContext->DeleteVertexShader(uiHandle) ? MTRUE : MFALSE;
}

MBOOL LinuxDevice::SetVertexShader(MUINT32 uiHandle) {
    if (uiHandle == 0 || m_poRenderContext == nullptr) return MFALSE;
    // Sent before the context has answered, so a notification doesn't mean that the shader was
    // accepted.
    Notify(kListenVertexShader, 0, 0);
    return m_poRenderContext->SetVertexShader(uiHandle) ? MTRUE : MFALSE;
}

// The draw engine is given no arguments that describe the primitives, so type, start and count
// must all be in the context before DrawB.
MBOOL LinuxDevice::DrawPrimitive(MUINT32 uiType, MUINT32 uiStart, MUINT32 uiCount) {
    if (m_poRenderContext == nullptr || m_poDrawEngine == nullptr) return MFALSE;
    m_poRenderContext->SetPrimitiveType(uiType);
    m_poRenderContext->SetDrawBounds(uiStart, 0, 0, 0, 0);
    m_poRenderContext->SetPrimitiveCount(uiCount, uiType);
    return m_poDrawEngine->DrawB(nullptr, 0) ? MTRUE : MFALSE;
}

MUINT64 LinuxDevice::Flush() {
    StreamWriterSubclass* w = Writer();
    if (w == nullptr || Emitter() == nullptr) return 0;
    // The tag the submission ends with (the writer opens its next buffer
    // with a further one, which the engine passes only with that buffer).
    const MUINT64 ullTag = w->GetNextTag();
    // On failure LastSubmittedTag keeps the tag of the previous successful submission.
    if (!Emitter()->Flush(1)) return 0;
    m_ullLastSubmitted = ullTag;
    return ullTag;
}

MBOOL LinuxDevice::BeginCrtcSync(MINT32 iCrtc, MUINT32 uiSyncHandle) {
    if (iCrtc < 0 || m_poServices == nullptr) return MFALSE;
    // Flushing first submits the pending drawing, so that the tag given to the services covers it.
    // Only the tag's low 32 bits and the handle's low 8 bits are passed on.
    const MUINT64 fence = Flush();
    if (!m_poServices->SetDrawOnSync(iCrtc, static_cast<MUINT8>(uiSyncHandle), static_cast<MUINT32>(fence)))
        return MFALSE;
    m_bCrtcSyncActive = MTRUE;
    return MTRUE;
}

// Clears the device's own flag only; the services are not called.
void LinuxDevice::EndCrtcSync() { m_bCrtcSyncActive = MFALSE; }

MUINT32 LinuxDevice::SignalCrtcSync(MUINT32 uiValue) {
    return m_poServices != nullptr ? m_poServices->FlushDOSBuffers(uiValue) : 0;
}
