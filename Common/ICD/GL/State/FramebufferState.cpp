/*
 * Keeps a context's framebuffer and renderbuffer bindings, the images attached to the bound
 * object, and the verdict on whether it can be drawn into. Changing a binding, an attachment or
 * storage marks the state changed and raises the dirty bits that depend on the draw target;
 * CheckComplete evaluates the object again only then. The object tables can be shared between
 * contexts, so binding, attaching and the parameter queries run SyncDeletions before they use a
 * binding. The completeness check also creates what is not there yet: it validates attached
 * textures, fetches renderbuffer surfaces and may allocate a scratch colour surface.
 */
#include "Common/ICD/GL/State/FramebufferState.h"

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"

namespace {

constexpr GLsizei kMaxRenderbufferSize = 16320;

// The first three ranges hold on any adapter. Codes 103 to 106 count only when the primary
// adapter's caps are valid and report float textures.
bool IsColorRenderable(MUINT32 uiCode) {
    if ((uiCode >= 20 && uiCode <= 27) || (uiCode >= 29 && uiCode <= 32) || (uiCode >= 40 && uiCode <= 43)) return true;
    const AdapterCaps& oCaps = WGLICDLink::Instance().PrimaryCaps();
    return uiCode >= 103 && uiCode <= 106 && oCaps.valid && oCaps.floatTextures;
}

bool IsDepthRenderable(MUINT32 uiCode) { return (uiCode >= 73 && uiCode <= 77) || (uiCode >= 79 && uiCode <= 81); }

bool IsColorAttachmentEnum(GLenum e) {
    return e >= glenum::COLOR_ATTACHMENT0_EXT && e <= glenum::COLOR_ATTACHMENT3_EXT;
}

// Renderbuffer internal formats: depth (and stencil, kept as 24-bit depth),
// colour of base RGB or RGBA, or refused.
enum class StorageClass : MUINT8 { Refused, Depth, Color };
// peChosen receives the format to ask the format chooser for. It differs from the request only for
// the stencil and depth-stencil enums, which become a depth format.
StorageClass ClassifyStorage(GLenum eFormat, GLenum* peChosen) {
    *peChosen = eFormat;
    switch (eFormat) {
    case glenum::DEPTH_COMPONENT:
    case glenum::DEPTH_COMPONENT16:
    case glenum::DEPTH_COMPONENT24:
    case glenum::DEPTH_COMPONENT32: return StorageClass::Depth;
    case glenum::DEPTH24_STENCIL8_EXT:
    case glenum::STENCIL_INDEX1_EXT:
    case glenum::STENCIL_INDEX4_EXT:
    case glenum::STENCIL_INDEX8_EXT:
    case glenum::STENCIL_INDEX16_EXT: *peChosen = 0x81A6; return StorageClass::Depth;
    case glenum::RGB:
    case glenum::RGBA:
    case glenum::R3_G3_B2: return StorageClass::Color;
    case glenum::RGBA32F_ARB:
    case glenum::RGB32F_ARB:
    case glenum::RGBA16F_ARB:
    case glenum::RGB16F_ARB: {
        // Without float texture support the float formats are refused, which RenderbufferStorage
        // reports as GL_INVALID_ENUM.
        const AdapterCaps& oCaps = WGLICDLink::Instance().PrimaryCaps();
        return oCaps.valid && oCaps.floatTextures ? StorageClass::Color : StorageClass::Refused;
    }
    default: return eFormat >= 0x804F && eFormat <= 0x805B ? StorageClass::Color : StorageClass::Refused;
    }
}

// Size and format of what an attachment holds; 0, or the incomplete status.
GLenum AttachmentSizeFormat(FramebufferAttachment& oAttachment, MUINT32* puiWidth, MUINT32* puiHeight,
                            MUINT32* puiFormat) {
    // The caller has already skipped empty attachments, so anything that is not a texture is a
    // renderbuffer from here on.
    if (oAttachment.type == glenum::TEXTURE) {
        TextureObject* poTexture = oAttachment.texture.Get();
        if (!poTexture->IsBaseLevelComplete()) return glenum::FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT;
        // Validate gets one chance to make the hardware image; the second test catches its
        // failure. The format reported below is that of the hardware image, so the image has to
        // exist first.
        if (poTexture->HardwareImage() == nullptr) poTexture->Validate();
        if (poTexture->HardwareImage() == nullptr) return glenum::FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT;
        // The size is read from face 0 of the attached level, whatever face is attached.
        const TextureImage* poImage = poTexture->Image(oAttachment.level, 0);
        // A slice past the 3D level's depth is no image at all.
        if (poTexture->target == glenum::TEXTURE_3D &&
            (poImage == nullptr || oAttachment.zOffset >= static_cast<MUINT32>(poImage->depth)))
            return glenum::FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT;
        *puiWidth = poImage != nullptr ? static_cast<MUINT32>(poImage->width) : 0;
        *puiHeight = poImage != nullptr ? static_cast<MUINT32>(poImage->height) : 0;
        *puiFormat = poTexture->HardwareImage()->Format();
        return 0;
    }
    RenderbufferObject* poRenderbuffer = oAttachment.renderbuffer.Get();
    // A renderbuffer that was bound but never given storage has no size or format to report.
    if (!poRenderbuffer->defined) return glenum::FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT;
    GLSurface* poSurface = poRenderbuffer->GetSurface(true);
    if (poSurface == nullptr) return glenum::FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT;
    *puiWidth = poSurface->Width();
    *puiHeight = poSurface->Height();
    *puiFormat = poSurface->Format();
    return 0;
}

}  // namespace

// Colour attachment i maps to slot i; depth and stencil have slots of their own. For another enum
// the result is false and the slot is not written, so callers preset it.
bool AttachmentSlot(GLenum eAttachment, MUINT32* puiSlot) {
    if (IsColorAttachmentEnum(eAttachment))
        *puiSlot = eAttachment - glenum::COLOR_ATTACHMENT0_EXT;
    else if (eAttachment == glenum::DEPTH_ATTACHMENT_EXT)
        *puiSlot = kDepthSlot;
    else if (eAttachment == glenum::STENCIL_ATTACHMENT_EXT)
        *puiSlot = kStencilSlot;
    else
        return false;
    return true;
}

SharedGLObject::~SharedGLObject() = default;

RenderbufferObject::~RenderbufferObject() = default;

// With bCreate false it only reports the surface that is held, which RenderbufferStorage uses to
// compare old and new storage. With true it makes a missing one from the stored description,
// provided storage was defined.
GLSurface* RenderbufferObject::GetSurface(bool bCreate) {
    if (m_oSurface.Get() == nullptr && bCreate && defined) m_oSurface.Assign(CreateGLSurface(desc));
    return m_oSurface.Get();
}

// One texture surface holds many images, so level and face come back beside it when the caller
// passes pointers. For a renderbuffer or an empty attachment they are left unwritten. The level is
// the GL level, not yet relative to the storage; StorageImage does that step.
GLSurface* FramebufferAttachment::GetImage(GLint* piLevel, MUINT32* puiFace) {
    if (type == glenum::TEXTURE) {
        if (piLevel != nullptr) *piLevel = level;
        if (puiFace != nullptr) *puiFace = face;
        if (texture->HardwareImage() == nullptr) texture->Validate();
        return texture->HardwareImage();
    }
    if (type == glenum::RENDERBUFFER_EXT) return renderbuffer->GetSurface(true);
    return nullptr;
}

// An id of 0 means that there is no surface.
MUINT32 FramebufferAttachment::GetSurface() {
    GLSurface* poSurface = GetImage(nullptr, nullptr);
    return poSurface != nullptr ? poSurface->Id() : 0;
}

bool FramebufferAttachment::StorageImage(MUINT32* puiLevel, MUINT32* puiFace) const {
    *puiLevel = 0;
    *puiFace = 0;
    // A renderbuffer has a single image, level 0 and face 0, which is already set.
    if (type != glenum::TEXTURE) return true;
    GLint iBase = 0, iTop = 0;
    texture->LevelRange(&iBase, &iTop);
    // The storage starts at the texture's base level, so the result is relative to it: with levels
    // 2 to 5 stored, level 3 becomes 1, while level 1 is refused. For a 3D texture the face output
    // carries the slice.
    if (level < iBase || level > iTop) {
        *puiLevel = kNoStorageLevel;
        return false;
    }
    *puiLevel = static_cast<MUINT32>(level - iBase);
    *puiFace = texture->target == glenum::TEXTURE_3D ? zOffset : face;
    return true;
}

// Tells whether the surface behind a buffer is attached at an image other than its first. False
// also covers the window, an empty or renderbuffer attachment, and a surface that is not the
// attached texture's; level and face are 0 in those cases.
bool FramebufferState::BoundImage(GLenum eBuffer, const GLSurface* poSurface, MUINT32* puiLevel,
                                  MUINT32* puiFace) const {
    *puiLevel = 0;
    *puiFace = 0;
    const FramebufferObject* poFbo = BoundFramebuffer();
    const FramebufferAttachment* a = poFbo != nullptr ? poFbo->AttachmentOf(eBuffer) : nullptr;
    if (a == nullptr || a->type != glenum::TEXTURE || a->texture->HardwareImage() != poSurface) return false;
    a->StorageImage(puiLevel, puiFace);
    return *puiLevel != 0 || *puiFace != 0;
}

// Compares the objects only, not level, face or slice. Two attachments that are neither texture
// nor renderbuffer do not count as the same.
bool FramebufferAttachment::SameObject(const FramebufferAttachment& a, const FramebufferAttachment& b) {
    if (a.type != b.type) return false;
    if (a.type == glenum::RENDERBUFFER_EXT) return a.renderbuffer.Get() == b.renderbuffer.Get();
    return a.type == glenum::TEXTURE && a.texture.Get() == b.texture.Get();
}

// A new object draws into its first colour attachment, so one that has only depth needs its draw
// buffer set to GL_NONE before it can be complete.
FramebufferObject::FramebufferObject(GLuint uiName) : SharedGLObject(uiName) {
    drawBuffers[0] = glenum::COLOR_ATTACHMENT0_EXT;
    for (MUINT32 i = 1; i < kMaxDrawBuffers; ++i) drawBuffers[i] = glenum::NONE;
}

FramebufferObject::~FramebufferObject() = default;

// Takes both the plain depth and stencil enums and the attachment ones. Null means that the enum
// names no slot, as for a window buffer; a slot that exists but is empty is still returned.
const FramebufferAttachment* FramebufferObject::AttachmentOf(GLenum eBuffer) const {
    if (eBuffer == glenum::DEPTH) eBuffer = glenum::DEPTH_ATTACHMENT_EXT;
    if (eBuffer == glenum::STENCIL) eBuffer = glenum::STENCIL_ATTACHMENT_EXT;
    MUINT32 uiSlot = 0;
    return AttachmentSlot(eBuffer, &uiSlot) ? &attachments[uiSlot] : nullptr;
}

// ---- The state ---------------------------------------------------------------

FramebufferState::FramebufferState(GLErrorRecord* poErrors) : m_poErrors(poErrors) {
    // While m_bOwnsTables holds, the destructor or ShareTables deletes these tables.
    m_poRenderbuffers = MNew<RenderbufferTable>();
    m_poFramebuffers = MNew<FramebufferTable>();
}

FramebufferState::~FramebufferState() {
    // The references go before the tables their objects came from. Shared tables are left to their
    // owner.
    m_oBoundRenderbuffer.Reset();
    m_oBoundFramebuffer.Reset();
    m_oScratch.Release();
    if (!m_bOwnsTables) return;
    MDelete(m_poRenderbuffers);
    MDelete(m_poFramebuffers);
}

void FramebufferState::ShareTables(RenderbufferTable* poRenderbuffers, FramebufferTable* poFramebuffers) {
    // The objects of the old tables are gone with their group.
    if (IsObjectBound()) BindWindow(true);
    // This binding still refers to an object of the old table, so it goes before the tables are
    // deleted below.
    m_oBoundRenderbuffer.Reset();
    if (m_bOwnsTables) {
        MDelete(m_poRenderbuffers);
        MDelete(m_poFramebuffers);
    }
    m_bOwnsTables = false;
    m_poRenderbuffers = poRenderbuffers;
    m_poFramebuffers = poFramebuffers;
    // Starts from the new tables' present counts. Nothing is bound from them yet, so earlier
    // deletions there need no scan.
    m_uiSeenRenderbufferDeletions = poRenderbuffers->Deletions();
    m_uiSeenFramebufferDeletions = poFramebuffers->Deletions();
    SetChanged();
}

// The draw target's height and orientation feed the fragment programs'
// window-position constants, which follow the viewport's counter.
void FramebufferState::MarkAttachmentsChanged() {
    // Sets no viewport or polygon dirty area, unlike a switch between window and object: the
    // target is still an object and only its images differ.
    SetChanged();
    m_poExec->DrawBuffer().m_uiDirty |= kColorDirtyTargets;
    m_poExec->CountChange(ChangeCounter::Viewport);
    m_poExec->ResetDrawEntry();
}

// The flag is true when drawing moves between the window and an object, false from one object to
// another. Only the first kind changes the orientation, so only it marks viewport, polygon state
// and, while the scissor test is on, the scissor.
void FramebufferState::MarkBindingSwitch(bool bWindowObjectSwitch) {
    SetChanged();
    m_poExec->DrawBuffer().m_uiDirty |= kColorDirtyTargets;
    m_poExec->CountChange(ChangeCounter::Viewport);
    if (bWindowObjectSwitch) {
        // The orientation feeds the programs' gl_FrontFacing constant too.
        m_poExec->CountChange(ChangeCounter::FrontFace);
        MUINT32 uiAreas = kDirtyViewport | kDirtyPolygon;
        if (m_poExec->Scissor().enabled) uiAreas |= kDirtyScissor;
        m_poExec->m_uiDirtyA |= uiAreas;
    }
    m_poExec->ResetDrawEntry();
}

void FramebufferState::BindWindow(bool bFromObject) {
    MarkBindingSwitch(bFromObject);
    m_oBoundFramebuffer.Reset();
    // The window counts as having depth and stencil. The flags are set here because
    // EvaluateCompleteness, which sets them otherwise, does not run for the window.
    m_ucDepthPresent = 1;
    m_ucStencilPresent = 1;
}

// Clears each slot of the bound framebuffer object that holds the renderbuffer; the loop goes on
// after a match because the same one can serve depth and stencil. Objects that are not bound keep
// their attachment.
void FramebufferState::DetachRenderbuffer(RenderbufferObject* poRenderbuffer) {
    if (m_oBoundRenderbuffer.Get() == poRenderbuffer) m_oBoundRenderbuffer.Reset();
    FramebufferObject* poFramebuffer = BoundFramebuffer();
    if (poFramebuffer == nullptr) return;
    for (FramebufferAttachment& oAttachment : poFramebuffer->attachments) {
        if (oAttachment.type != glenum::RENDERBUFFER_EXT || oAttachment.renderbuffer.Get() != poRenderbuffer) continue;
        MarkAttachmentsChanged();
        oAttachment.Clear();
    }
}

// Follows deletions made by other contexts that share the tables. The deletion counters make the
// usual case two comparisons; bindings and attachments are examined only when a counter has moved.
// Only the bound framebuffer object's attachments are looked at.
void FramebufferState::SyncDeletions() {
    const MUINT32 uiRenderbufferDeletions = m_poRenderbuffers->Deletions();
    if (uiRenderbufferDeletions != m_uiSeenRenderbufferDeletions) {
        m_uiSeenRenderbufferDeletions = uiRenderbufferDeletions;
        if (m_oBoundRenderbuffer && m_oBoundRenderbuffer->Deleted()) m_oBoundRenderbuffer.Reset();
        if (FramebufferObject* poFramebuffer = BoundFramebuffer()) {
            for (FramebufferAttachment& oAttachment : poFramebuffer->attachments)
                if (oAttachment.type == glenum::RENDERBUFFER_EXT && oAttachment.renderbuffer->Deleted())
                    DetachRenderbuffer(oAttachment.renderbuffer.Get());
        }
    }
    const MUINT32 uiFramebufferDeletions = m_poFramebuffers->Deletions();
    if (uiFramebufferDeletions != m_uiSeenFramebufferDeletions) {
        m_uiSeenFramebufferDeletions = uiFramebufferDeletions;
        // A bound object that was deleted elsewhere falls back to the window, just as
        // DeleteFramebuffers does in its own context.
        if (m_oBoundFramebuffer && m_oBoundFramebuffer->Deleted()) BindWindow(true);
    }
}

// The window always passes. An object is evaluated only when marked changed, otherwise the last
// verdict in m_ucComplete stands; an incomplete one therefore costs no new check on each call but
// still records the error each time.
bool FramebufferState::CheckComplete() {
    if (!IsObjectBound()) return true;
    SyncDeletions();
    // Tested again because SyncDeletions may have just unbound a deleted object, and the
    // evaluation needs a bound one.
    if (!IsObjectBound()) return true;
    if (Changed()) FramebufferStatus(glenum::FRAMEBUFFER_EXT);
    if (m_ucComplete) return true;
    m_poErrors->Record(glenum::INVALID_FRAMEBUFFER_OPERATION);
    return false;
}

// Unlike CheckComplete, evaluates the bound object on each call, changed or not. The result is 0
// for a wrong target, with the error recorded.
GLenum FramebufferState::FramebufferStatus(GLenum eTarget) {
    if (eTarget != glenum::FRAMEBUFFER_EXT) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return 0;
    }
    SyncDeletions();
    if (!IsObjectBound()) return glenum::FRAMEBUFFER_COMPLETE_EXT;
    return CheckCompleteness();
}

bool FramebufferState::IsDrawableImage(const FramebufferAttachment& roAttachment) {
    if (roAttachment.type != glenum::TEXTURE) return true;
    // The level must lie in the storage, and the device must be able to
    // draw into that image of it (a colour level packed beside others in one
    // tile block is drawn through a stand-in; a depth one cannot be):
    // otherwise draws and clears could not reach it, and the object is
    // refused, not drawn into some other image.
    MUINT32 uiLevel = 0, uiFace = 0;
    if (!roAttachment.StorageImage(&uiLevel, &uiFace)) return false;
    GLSurface* poStorage = roAttachment.texture->HardwareImage();
    GlDeviceAggregate* poDevice = m_poContext != nullptr ? m_poContext->m_poDevice : nullptr;
    // Without a context or device there is nobody to ask about the image, so an existing surface
    // is enough.
    return poStorage != nullptr && (poDevice == nullptr || poDevice->IsTargetImage(poStorage->Id(), uiLevel, uiFace));
}

// Compares each attached texture's change counter with the value CheckCompleteness noted, which
// shows whether a texture was altered since the last check while it stayed attached. Slots without
// a texture are passed over.
bool FramebufferState::AttachedTexturesChanged() const {
    const FramebufferObject* poObject = BoundFramebuffer();
    if (poObject == nullptr) return false;
    for (MUINT32 i = 0; i < kAttachmentSlots; ++i) {
        const FramebufferAttachment& oAttachment = poObject->attachments[i];
        if (oAttachment.type == glenum::TEXTURE && oAttachment.texture->changeCount != m_auiSeenTextureChanges[i])
            return true;
    }
    return false;
}

GLenum FramebufferState::CheckCompleteness() {
    const GLenum eStatus = EvaluateCompleteness();
    // After the check: validating an attachment there may count changes.
    const FramebufferObject& oObject = *BoundFramebuffer();
    // The counters are noted for an incomplete verdict too, so a later change to the faulty
    // texture also shows up.
    for (MUINT32 i = 0; i < kAttachmentSlots; ++i) {
        const FramebufferAttachment& oAttachment = oObject.attachments[i];
        m_auiSeenTextureChanges[i] = oAttachment.type == glenum::TEXTURE ? oAttachment.texture->changeCount : 0;
    }
    return eStatus;
}

GLenum FramebufferState::EvaluateCompleteness() {
    FramebufferObject& oObject = *BoundFramebuffer();
    // The results are cleared first, so an early return below leaves the object incomplete with
    // size 0. The changed mark goes as well: a failed verdict stands until something marks the
    // state again.
    m_uiFlags &= ~kChanged;
    m_ucComplete = 0;
    m_ucColorFound = 0;
    m_uiFirstColorIndex = 0;
    oObject.width = oObject.height = 0;
    oObject.depthStencil = nullptr;

    MUINT32 uiWidth = 0, uiHeight = 0, uiFormat = 0;
    for (MUINT32 i = 0; i < kColorAttachments; ++i) {
        FramebufferAttachment& oAttachment = oObject.attachments[i];
        if (oAttachment.Empty()) continue;
        MUINT32 w, h, f;
        if (GLenum eStatus = AttachmentSizeFormat(oAttachment, &w, &h, &f)) return eStatus;
        if (!IsDrawableImage(oAttachment)) return glenum::FRAMEBUFFER_UNSUPPORTED_EXT;
        // The first filled colour slot sets the size and format that later ones have to match.
        // With 256x256 in slot 0 and 256x128 in slot 2 the result is the dimensions status. Only
        // the first format is tested for rendering, as the others have to equal it.
        if (!m_ucColorFound) {
            m_ucColorFound = 1;
            m_uiFirstColorIndex = i;
            if (!IsColorRenderable(f)) return glenum::FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT;
            uiWidth = w;
            uiHeight = h;
            uiFormat = f;
        } else if (w != uiWidth || h != uiHeight) {
            return glenum::FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT;
        } else if (f != uiFormat) {
            return glenum::FRAMEBUFFER_INCOMPLETE_FORMATS_EXT;
        }
    }

    FramebufferAttachment& oDepth = oObject.attachments[kDepthSlot];
    FramebufferAttachment& oStencil = oObject.attachments[kStencilSlot];
    // There is one depthStencil pointer for both, so depth and stencil have to come from the same
    // object. If both are filled, the depth attachment supplies the level and face.
    if (!oDepth.Empty() && !oStencil.Empty() && !FramebufferAttachment::SameObject(oDepth, oStencil))
        return glenum::FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT;
    FramebufferAttachment* poDepthStencil = !oDepth.Empty() ? &oDepth : !oStencil.Empty() ? &oStencil : nullptr;
    oObject.depthStencil = poDepthStencil;
    if (poDepthStencil != nullptr) {
        MUINT32 w, h, f;
        if (GLenum eStatus = AttachmentSizeFormat(*poDepthStencil, &w, &h, &f)) return eStatus;
        if (!IsDrawableImage(*poDepthStencil)) return glenum::FRAMEBUFFER_UNSUPPORTED_EXT;
        // The depth image has to match the colour size if there is colour; otherwise its size
        // becomes the object's.
        if (m_ucColorFound && (w != uiWidth || h != uiHeight)) return glenum::FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT;
        uiWidth = w;
        uiHeight = h;
        if (!IsDepthRenderable(f)) return glenum::FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT;
    }
    // An object with no image at all has no size to draw with.
    if (!m_ucColorFound && poDepthStencil == nullptr) return glenum::FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT;

    DrawBufferState& oDrawBuffers = m_poExec->DrawBuffer();
    const MUINT32 uiCount = oDrawBuffers.GetDrawBufferCount();
    // Each draw buffer has to name a filled slot or be GL_NONE. An object with depth alone and the
    // default first colour attachment as draw buffer is refused here.
    for (MUINT32 i = 0; i < uiCount && i < kMaxDrawBuffers; ++i) {
        const GLenum eBuffer = oDrawBuffers.GetDrawBuffer(i);
        if (eBuffer == glenum::NONE) continue;
        MUINT32 uiSlot = 0;
        if (!AttachmentSlot(eBuffer, &uiSlot) || oObject.attachments[uiSlot].Empty())
            return glenum::FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT;
    }
    // Only a read buffer that names a colour attachment is tested, so GL_NONE passes with no
    // colour image.
    const GLenum eRead = m_poExec->PixelMode().GetReadBuffer();
    if (IsColorAttachmentEnum(eRead) && oObject.attachments[eRead - glenum::COLOR_ATTACHMENT0_EXT].Empty())
        return glenum::FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT;
    // A depth-only object still gets a colour surface, at least as large as the object; if it
    // cannot be allocated, the object is refused.
    if (uiCount == 1 && oDrawBuffers.GetDrawBuffer(0) == glenum::NONE && !m_ucColorFound &&
        !EnsureScratchSurface(uiWidth, uiHeight))
        return glenum::FRAMEBUFFER_UNSUPPORTED_EXT;

    // Reached only when all the checks passed. Depth and stencil state is marked dirty only if the
    // presence of its buffer differs from the flag held so far.
    const MUINT8 ucDepth = oDepth.Empty() ? 0 : 1;
    const MUINT8 ucStencil = oStencil.Empty() ? 0 : 1;
    if (ucDepth != m_ucDepthPresent) m_poExec->m_uiDirtyA |= kDirtyDepth;
    if (ucStencil != m_ucStencilPresent) m_poExec->m_uiDirtyA |= kDirtyStencil;
    m_ucDepthPresent = ucDepth;
    m_ucStencilPresent = ucStencil;
    // The verdict and the size are set together at the end, so a complete object has a valid size.
    m_ucComplete = 1;
    oObject.width = uiWidth;
    oObject.height = uiHeight;
    return glenum::FRAMEBUFFER_COMPLETE_EXT;
}

GLboolean FramebufferState::IsRenderbuffer(GLuint uiName) { return m_poRenderbuffers->Contains(uiName) ? 1 : 0; }

GLboolean FramebufferState::IsFramebuffer(GLuint uiName) { return m_poFramebuffers->Contains(uiName) ? 1 : 0; }

void FramebufferState::BindRenderbuffer(GLenum eTarget, GLuint uiName) {
    if (eTarget != glenum::RENDERBUFFER_EXT) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    SyncDeletions();
    if (uiName == 0) {
        m_oBoundRenderbuffer.Reset();
        return;
    }
    // FindReferenced hands over a counted reference, and Adopt takes it without adding another. A
    // name with no object yet gets one at its first bind. If that fails, the old binding stays.
    RenderbufferObject* poObject = m_poRenderbuffers->FindReferenced(uiName);
    if (poObject == nullptr) poObject = m_poRenderbuffers->Create(uiName);
    if (poObject == nullptr) {
        m_poErrors->Record(glenum::OUT_OF_MEMORY);
        return;
    }
    m_oBoundRenderbuffer.Adopt(poObject);
}

void FramebufferState::BindFramebuffer(GLenum eTarget, GLuint uiName) {
    if (eTarget != glenum::FRAMEBUFFER_EXT) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    SyncDeletions();
    FramebufferObject* poBound = BoundFramebuffer();
    // Binding what is already bound, or 0 with the window current, returns before anything is
    // marked, so it forces no new evaluation.
    if ((poBound != nullptr && poBound->name == uiName) || (uiName == 0 && poBound == nullptr)) return;
    if (uiName == 0) {
        BindWindow(true);
        return;
    }
    // The object first: a failure changes nothing.
    FramebufferObject* poObject = m_poFramebuffers->FindReferenced(uiName);
    if (poObject == nullptr) poObject = m_poFramebuffers->Create(uiName);
    if (poObject == nullptr) {
        m_poErrors->Record(glenum::OUT_OF_MEMORY);
        return;
    }
    // True only when coming from the window; from one object to another the orientation stays the
    // same.
    MarkBindingSwitch(poBound == nullptr);
    m_oBoundFramebuffer.Adopt(poObject);
    // Depth and stencil count as absent until the next completeness check finds them.
    m_ucDepthPresent = 0;
    m_ucStencilPresent = 0;
}

// Runs under the shared lock, since other contexts may use the same table. Names without an object
// are skipped.
void FramebufferState::DeleteRenderbuffers(GLsizei n, const GLuint* puiNames) {
    CriticalSectionGuard oShared(SharedObjectLock());
    for (GLsizei i = 0; i < n; ++i) {
        RenderbufferObject* poObject = m_poRenderbuffers->Remove(puiNames[i]);
        if (poObject == nullptr) continue;
        // Other contexts let it go on their own threads (SyncDeletions).
        DetachRenderbuffer(poObject);
        // The reference taken out of the table goes last, so the object outlives its own
        // detaching. A framebuffer object that is not bound here still holds its own reference.
        poObject->Release();
    }
}

void FramebufferState::DeleteFramebuffers(GLsizei n, const GLuint* puiNames) {
    CriticalSectionGuard oShared(SharedObjectLock());
    for (GLsizei i = 0; i < n; ++i) {
        FramebufferObject* poObject = m_poFramebuffers->Remove(puiNames[i]);
        if (poObject == nullptr) continue;
        // Drawing returns to the window before the table's reference is released.
        if (BoundFramebuffer() == poObject) BindWindow(true);
        poObject->Release();
    }
}

void FramebufferState::GenRenderbuffers(GLsizei n, GLuint* puiNames) {
    if (n >= 1 && !m_poRenderbuffers->Generate(n, puiNames)) m_poErrors->Record(glenum::OUT_OF_MEMORY);
}

void FramebufferState::GenFramebuffers(GLsizei n, GLuint* puiNames) {
    if (n >= 1 && !m_poFramebuffers->Generate(n, puiNames)) m_poErrors->Record(glenum::OUT_OF_MEMORY);
}

void FramebufferState::RenderbufferStorage(GLenum eTarget, GLenum eInternalFormat, GLsizei iWidth, GLsizei iHeight) {
    if (eTarget != glenum::RENDERBUFFER_EXT) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    SyncDeletions();
    RenderbufferObject* poObject = BoundRenderbuffer();
    if (poObject == nullptr) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
        return;
    }
    if (iWidth == 0 || iHeight == 0) return;
    // Sizes up to 16320 in each direction are accepted; 16321 is an error.
    if (iWidth < 0 || iHeight < 0 || iWidth > kMaxRenderbufferSize || iHeight > kMaxRenderbufferSize) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    GLenum eChosen;
    const StorageClass eClass = ClassifyStorage(eInternalFormat, &eChosen);
    if (eClass == StorageClass::Refused) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    GLenum eError;
    // The chooser sees the replaced format for stencil requests, while internalFormat below keeps
    // the enum the application passed, which is what the query returns.
    const TextureFormatRecord* poFormat =
        ChooseTextureFormat(m_poContext, &eChosen, glenum::TEXTURE_2D, &eError, glenum::RGB);
    if (poFormat == nullptr) return;
    const GLSurfaceDesc oDesc{SurfaceFlags(eClass == StorageClass::Depth ? kSurfaceKindDepth : kSurfaceKindColour),
                              1,
                              1,
                              poFormat->destFormat,
                              static_cast<MUINT32>(iWidth),
                              static_cast<MUINT32>(iHeight),
                              0,
                              0};
    GLSurface* poHeld = poObject->GetSurface(false);
    // The same size and hardware format keep the surface and only update the description of the
    // format. Nothing is marked changed, as the image behind an attachment is still the same one.
    if (poHeld != nullptr && poHeld->Width() == oDesc.width && poHeld->Height() == oDesc.height &&
        poHeld->Format() == oDesc.destFormat) {
        poObject->format = poFormat;
        poObject->internalFormat = eInternalFormat;
        return;
    }
    // The new storage first: a failure keeps the old one.
    GLSurface* poSurface = CreateGLSurface(oDesc);
    if (poSurface == nullptr) {
        m_poErrors->Record(glenum::OUT_OF_MEMORY);
        return;
    }
    // Marked only now that the new surface exists, so a failed call changes nothing. It is marked
    // whether or not the renderbuffer is attached to the bound object.
    MarkAttachmentsChanged();
    poObject->m_oSurface.Assign(poSurface);
    poObject->format = poFormat;
    poObject->internalFormat = eInternalFormat;
    poObject->desc = oDesc;
    poObject->defined = 1;
}

void FramebufferState::GetRenderbufferParameteriv(GLenum eTarget, GLenum ePname, GLint* piParams) {
    SyncDeletions();
    RenderbufferObject* poObject = BoundRenderbuffer();
    if (poObject == nullptr) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
        return;
    }
    if (eTarget != glenum::RENDERBUFFER_EXT) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    const TextureFormatRecord* poFormat = poObject->format;
    switch (ePname) {
    case glenum::RENDERBUFFER_WIDTH_EXT:
    case glenum::RENDERBUFFER_HEIGHT_EXT: {
        // The size comes from the surface, made here if it is missing; without one the answer is
        // 0.
        GLSurface* poSurface = poObject->GetSurface(true);
        *piParams =
            poSurface == nullptr ? 0 : static_cast<GLint>(ePname == 0x8D42 ? poSurface->Width() : poSurface->Height());
        return;
    }
    case glenum::RENDERBUFFER_INTERNAL_FORMAT_EXT: *piParams = static_cast<GLint>(poObject->internalFormat); return;
    default: break;
    }
    // The six bit-size queries are consecutive enums that index auiBits below, so its order has to
    // stay red, green, blue, alpha, depth, stencil: 0x8D54 gives index 4, the depth bits.
    if (ePname < 0x8D50 || ePname > 0x8D55) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    // A renderbuffer without storage has no format record yet, so each size is 0.
    if (poFormat == nullptr) {
        *piParams = 0;
        return;
    }
    const MUINT32 auiBits[] = {poFormat->redBits,   poFormat->greenBits, poFormat->blueBits,
                               poFormat->alphaBits, poFormat->depthBits, poFormat->stencilBits};
    *piParams = static_cast<GLint>(auiBits[ePname - 0x8D50]);
}

void FramebufferState::FramebufferTexture(GLenum eTarget, GLenum eAttachment, GLenum eTexTarget, GLuint uiTexture,
                                          GLint iLevel, GLint iZOffset) {
    SyncDeletions();
    FramebufferObject* poObject = BoundFramebuffer();
    if (poObject == nullptr) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
        return;
    }
    if (eTarget != glenum::FRAMEBUFFER_EXT) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    // Marked before the arguments are checked, so a refused call also causes a new evaluation,
    // though the attachments stay the same.
    MarkAttachmentsChanged();
    MUINT32 uiSlot = 0;
    const bool bSlot = AttachmentSlot(eAttachment, &uiSlot);
    // Texture 0 detaches whatever the slot holds, so the texture target, level and offset are not
    // looked at.
    if (uiTexture == 0) {
        if (!bSlot)
            m_poErrors->Record(glenum::INVALID_ENUM);
        else
            poObject->attachments[uiSlot].Clear();
        return;
    }
    TextureObject* poTexture = m_poExec->Texture().Registry()->FindReferenced(uiTexture);
    if (poTexture == nullptr) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    // Takes over the reference from FindReferenced, so each return below gives it back. The
    // attachment later takes a reference of its own through Assign.
    SharedRef<TextureObject> oTexture;
    oTexture.Adopt(poTexture);
    const bool bCube = poTexture->target == glenum::TEXTURE_CUBE_MAP;
    const bool bFace =
        eTexTarget >= glenum::TEXTURE_CUBE_MAP_POSITIVE_X && eTexTarget < glenum::TEXTURE_CUBE_MAP_POSITIVE_X + 6;
    // A cube map has to be attached by one of its six face enums, another texture by its own
    // target. A 2D texture passed with a cube face is refused.
    if (bCube ? !bFace : eTexTarget != poTexture->target) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
        return;
    }
    if (iLevel < 0 || static_cast<GLfloat>(iLevel) > poTexture->maxLevel) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    // A z offset lies below the largest 3D texture's depth
    // (EXT_framebuffer_object 4.4.2.3).
    if (iZOffset < 0 || iZOffset >= kMaxRenderbufferSize) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    if (!bSlot) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    // Clear comes first, so a slot that held a renderbuffer or another image keeps nothing of it
    // beside the new texture.
    FramebufferAttachment& oAttachment = poObject->attachments[uiSlot];
    oAttachment.Clear();
    oAttachment.type = glenum::TEXTURE;
    oAttachment.texture.Assign(poTexture);
    oAttachment.level = iLevel;
    oAttachment.face = uiSlot < kColorAttachments && bCube ? eTexTarget - glenum::TEXTURE_CUBE_MAP_POSITIVE_X : 0;
    // A slice has a meaning for 3D textures only; for other targets the offset is dropped.
    oAttachment.zOffset = eTexTarget == glenum::TEXTURE_3D ? static_cast<MUINT32>(iZOffset) : 0;
}

void FramebufferState::FramebufferRenderbuffer(GLenum eTarget, GLenum eAttachment, GLenum eRenderbufferTarget,
                                               GLuint uiRenderbuffer) {
    if (eTarget != glenum::FRAMEBUFFER_EXT) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    SyncDeletions();
    FramebufferObject* poObject = BoundFramebuffer();
    if (poObject == nullptr) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
        return;
    }
    if (eRenderbufferTarget != glenum::RENDERBUFFER_EXT) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    MarkAttachmentsChanged();
    MUINT32 uiSlot = 0;
    const bool bSlot = AttachmentSlot(eAttachment, &uiSlot);
    if (uiRenderbuffer == 0) {
        if (!bSlot)
            m_poErrors->Record(glenum::INVALID_ENUM);
        else
            poObject->attachments[uiSlot].Clear();
        return;
    }
    RenderbufferObject* poRenderbuffer = m_poRenderbuffers->FindReferenced(uiRenderbuffer);
    if (poRenderbuffer == nullptr) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    if (!bSlot) {
        // No holder owns the reference from FindReferenced here, so this path has to give it back
        // by hand; the normal path passes it to the attachment with Adopt.
        poRenderbuffer->Release();
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    FramebufferAttachment& oAttachment = poObject->attachments[uiSlot];
    oAttachment.Clear();
    oAttachment.type = glenum::RENDERBUFFER_EXT;
    oAttachment.renderbuffer.Adopt(poRenderbuffer);
}

void FramebufferState::GetAttachmentParameteriv(GLenum eTarget, GLenum eAttachment, GLenum ePname, GLint* piParams) {
    SyncDeletions();
    FramebufferObject* poObject = BoundFramebuffer();
    if (poObject == nullptr) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
        return;
    }
    MUINT32 uiSlot = 0;
    if (eTarget != glenum::FRAMEBUFFER_EXT || !AttachmentSlot(eAttachment, &uiSlot)) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    const FramebufferAttachment& oAttachment = poObject->attachments[uiSlot];
    // The type is the one query answered before the attachment is examined further, so it works
    // for an empty slot too.
    if (ePname == 0x8CD0) {
        *piParams = static_cast<GLint>(oAttachment.type);
        return;
    }
    const bool bTexture = oAttachment.type == glenum::TEXTURE;
    // A texture answers name, level, face and z offset, a renderbuffer its name only. An empty
    // slot accepts the whole range and answers 0.
    const MUINT32 uiLast = bTexture || oAttachment.Empty() ? 0x8CD4 : 0x8CD1;
    if (ePname < 0x8CD1 || ePname > uiLast) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    if (oAttachment.Empty()) {
        *piParams = 0;
        return;
    }
    switch (ePname) {
    case glenum::FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT:
        *piParams = static_cast<GLint>(bTexture ? oAttachment.texture->name : oAttachment.renderbuffer->name);
        return;
    case glenum::FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL_EXT: *piParams = oAttachment.level; return;
    // The stored face is an index, so the enum is built from it again: face 1 returns the positive
    // X enum plus 1. Textures that are not cube maps answer 0.
    case glenum::FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE_EXT:
        *piParams = oAttachment.texture->target == glenum::TEXTURE_CUBE_MAP
                        ? static_cast<GLint>(glenum::TEXTURE_CUBE_MAP_POSITIVE_X + oAttachment.face)
                        : 0;
        return;
    // The range check above leaves only the z offset query for this case.
    default: *piParams = static_cast<GLint>(oAttachment.zOffset); return;
    }
}

void FramebufferState::GenerateMipmap(GLenum eTarget) {
    // Works on the texture bound to the active unit; the framebuffer binding plays no part.
    TextureState& oTexture = m_poExec->Texture();
    const MUINT32 uiUnit = oTexture.ActiveUnit();
    TextureTarget eSlot;
    if (eTarget == glenum::TEXTURE_CUBE_MAP) {
        if (!oTexture.Bound(uiUnit, TextureTarget::Cube)->IsBaseLevelComplete())
            m_poErrors->Record(glenum::INVALID_OPERATION);
        return;
    }
    const bool bFace =
        eTarget >= glenum::TEXTURE_CUBE_MAP_POSITIVE_X && eTarget < glenum::TEXTURE_CUBE_MAP_POSITIVE_X + 6;
    const bool bProxy =
        (eTarget >= 0x8063 && eTarget <= 0x8064) || eTarget == 0x8070 || eTarget == 0x851B || eTarget == 0x84F7;
    // Cube maps, and so their faces, have no generation path; a proxy has no levels to build.
    if (bProxy || bFace) return;
    // The slot is needed to look up the bound texture, so a target without one is an error and
    // nothing is generated.
    if (!TextureTargetSlot(eTarget, &eSlot)) return m_poErrors->Record(glenum::INVALID_ENUM);
    oTexture.GenerateMipmapsOf(oTexture.Bound(uiUnit, eSlot));
}

// Clears each slot of the bound object that holds the texture, since one texture can be attached
// at several. An object that is not bound is not touched.
void FramebufferState::OnTextureDeleted(TextureObject* poTexture) {
    FramebufferObject* poObject = BoundFramebuffer();
    if (poObject == nullptr) return;
    for (FramebufferAttachment& oAttachment : poObject->attachments) {
        if (oAttachment.type != glenum::TEXTURE || oAttachment.texture.Get() != poTexture) continue;
        MarkAttachmentsChanged();
        oAttachment.Clear();
    }
}

// A surface that is large enough both ways is used again, so smaller objects share it. A 512x256
// surface does not serve a 256x512 request and is replaced by one of exactly that size, not by one
// that covers both.
bool FramebufferState::EnsureScratchSurface(MUINT32 uiWidth, MUINT32 uiHeight) {
    GLSurface* poScratch = m_oScratch.Get();
    if (poScratch != nullptr && poScratch->Width() >= uiWidth && poScratch->Height() >= uiHeight) return true;
    // The old surface goes before the new one is made, so the two never exist together. If the
    // creation fails there is none, and the next call tries again.
    m_oScratch.Release();
    const GLSurfaceDesc oDesc{SurfaceFlags(kSurfaceKindColour), 0, 1, 28, uiWidth, uiHeight, 0, 0};
    m_oScratch.Assign(CreateGLSurface(oDesc));
    return m_oScratch.Get() != nullptr;
}
