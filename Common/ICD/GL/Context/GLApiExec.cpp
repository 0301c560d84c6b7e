/*
 * Builds and frees a context's command state, hands the state groups their owners, and keeps the
 * bookkeeping that decides whether the next draw must validate. General changes arrive through
 * Mark; capability switches go through NoteCapabilityChange, whose result is what MarkCapability
 * expects. Both routes set bits in dirty word A and choose the record's live draw table. After
 * validation ClearDirtyState and ResetCapabilityJournal are both needed, as neither does the
 * other's work. AttachContext has to follow construction, since the record, device and context
 * pointers are null until then.
 */
#include "Common/ICD/GL/Context/GLApiExec.h"

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"

GLApiExec::GLApiExec(GLAttribSink* poSink) : m_poAttribSink(poSink) {
    // The state gets the address of the record pointer, which is still null here, so it can see
    // the record once AttachContext stores it.
    m_poState = MNew<GLState>(&m_oErrorRecord, poSink, &m_poCurrentRecord);
    m_poBufferRegions = MNew<BufferRegionList>();
    if (g_poAllocator != nullptr)
        m_poEnableRecords = static_cast<EnableRecord*>(g_poAllocator->Alloc(kAttribStackDepth * sizeof(EnableRecord)));
    ResetCapabilityJournal();
}

GLApiExec::~GLApiExec() {
    if (m_pvScratch != nullptr) g_poAllocator->Free(m_pvScratch);
    m_pvScratch = nullptr;
    m_uiScratchCapacity = 0;
    MDelete(m_poState);
    m_poState = nullptr;
    if (m_poEnableRecords != nullptr) g_poAllocator->Free(m_poEnableRecords);
    if (m_bOwnsBufferRegions) MDelete(m_poBufferRegions);
}

bool GLApiExec::HasState() const {
    return m_poState != nullptr && m_poState->Allocated() && m_poEnableRecords != nullptr &&
           m_poBufferRegions != nullptr;
}

void GLApiExec::AttachContext(GLContext* poContext, GLDisplayListCompiler* poCompiler, GLCurrentRecord* poRecord,
                              void* pvSharedArea, GlDeviceAggregate* poDevice) {
    m_poContext = poContext;
    m_poListCompiler = poCompiler;
    m_poCurrentRecord = poRecord;
    m_poDevice = poDevice;
    PixelMode().SetExec(this);
    DrawBuffer().SetContext(poContext);
    FragShader().SetOwners(poRecord, poDevice, poDevice != nullptr ? poDevice->GetInvalidOperationDrawTable() : nullptr,
                           poContext != nullptr ? &poContext->m_oInvalidOperationSink : nullptr);
    Texture().SetOwner(poContext);
    Fog().SetContext(this);
    VertexArrays().SetOwners(this, pvSharedArea);
    Scissor().SetDrawableInfo(this);
    Query().SetContext(poContext);
    GlslProgram().SetOwners(this, poContext, poDevice);
    if (poDevice != nullptr) poDevice->AttachProgramState(&GlslProgram());
    ArbProgram().SetOwners(this, poContext);
    Framebuffer().SetOwners(poContext, this);
}

void GLApiExec::ClearDirtyState() {
    m_uiDirtyA = 0;
    m_uiDirtyB = 0;
    Transform().m_uiDirty = 0;
    Lighting().m_uiDirty = 0;
    VertexArrays().m_ucChanged = 0;
    DrawBuffer().m_uiDirty = 0;
    Texture().ClearDirty();
    FragShader().ClearDirty();
    Framebuffer().m_uiFlags = 0;
    if (m_poContext != nullptr) m_poContext->m_oPixelEngine.InvalidateCache();
}

void GLApiExec::ResetCapabilityJournal() {
    m_ucJournalValid = 1;
    m_uiJournalCount = 0;
    // -1 stands for no change noted. It cannot collide with a saved old value, which comes from a
    // MUINT8 and lies in 0 to 255.
    for (MINT32& iEntry : m_aiJournal) iEntry = -1;
}

namespace {
// The journal entries of the per-unit texture capabilities.
constexpr MUINT32 kFirstUnitJournalEntry = 82;
}  // namespace

// An entry keeps the value from before the first change. Capability 5 going 0 to 1 stores 0,
// raises the count to 1 and returns true; going back to 0 matches the stored value, clears the
// entry and returns false, because the count is 0 again. Had capability 6 changed in between, the
// count would drop from 2 to 1 and the result stay true. Once the journal is invalid, the answer
// is true until it is reset.
bool GLApiExec::NoteCapabilityChange(MUINT32 uiIndex, MUINT8 ucOld, MUINT8 ucNew, MUINT32 uiUnit) {
    if (m_ucJournalValid != 1) return true;
    MINT32& iEntry = m_aiJournal[uiIndex];
    const bool bPerUnit = uiIndex >= kFirstUnitJournalEntry;
    if (iEntry != -1) {
        // A change on another unit than the one noted leaves the journal
        // unable to say when everything is back: every change counts.
        if (bPerUnit && m_aucJournalUnit[uiIndex] != uiUnit) {
            m_ucJournalValid = 0;
            return true;
        }
        if (iEntry != ucNew) return true;
        iEntry = -1;
        m_uiJournalCount -= 1;
        return m_uiJournalCount != 0;
    }
    if (ucOld == ucNew) return m_uiJournalCount != 0;
    iEntry = ucOld;
    m_aucJournalUnit[uiIndex] = static_cast<MUINT8>(uiUnit);
    m_uiJournalCount += 1;
    return true;
}

void GLApiExec::MarkAllDirty() {
    m_uiDirtyA = ~0u;
    Transform().m_uiDirty = kTransformAll;
    Lighting().m_uiDirty = ~0u;
    VertexArrays().m_ucChanged = 1;
    DrawBuffer().m_uiDirty = ~0u;
    Texture().MarkDirty(~0u, true);
    FragShader().m_ucRebindPending = 1;
    GlslProgram().CommitConstants();
}

bool GLApiExec::InBeginEnd() const {
    return m_poCurrentRecord != nullptr && m_poCurrentRecord->directDrawTable != nullptr &&
           m_poCurrentRecord->directDrawTable->InBeginEnd();
}

void GLApiExec::SetDirtyModeFlag(MUINT8 ucFlag) {
    if (m_ucMaterialPending == ucFlag) return;
    m_uiDirtyA |= kDirtyLighting;
    m_ucMaterialPending = ucFlag;
    // The flag held the software path for a split primitive: once it is
    // clear, the next draw chooses the path again.
    if (ucFlag == 0 && m_poCurrentRecord != nullptr)
        m_poCurrentRecord->drawTable = m_poCurrentRecord->checkingDrawTable;
}

void GLApiExec::SetSinkIdleFlag(MUINT8 ucFlag) {
    m_ucSinkActive = ucFlag;
    if (ucFlag != 0 || m_ucSinkIdleHandled != 0) return;
    // Raised before End goes out, so a nested call with 0 returns at the check above instead of
    // ending the primitive twice.
    m_ucSinkIdleHandled = 1;
    GLDrawTable* poLive = m_poCurrentRecord != nullptr ? m_poCurrentRecord->drawTable : nullptr;
    if (poLive != nullptr && poLive->InBeginEnd()) CallDrawEntry<&GLDrawEntries::End>(poLive);
}

bool GLApiExec::IsSoftwareVertexPathActive() const {
    // The base table is compared, not the live one, because the live one may be the checking table
    // while validation is pending.
    return m_poCurrentRecord != nullptr && m_poDevice != nullptr &&
           m_poCurrentRecord->baseDrawTable == m_poDevice->GetSoftwareVertexPath();
}

bool GLApiExec::IsGenericVertexPathActive() const {
    return m_poCurrentRecord != nullptr && m_poDevice != nullptr &&
           m_poCurrentRecord->baseDrawTable == m_poDevice->GetGenericVertexPath();
}

void GLApiExec::SetWindowSize(MINT32 iWidth, MINT32 iHeight) {
    // Drawable pixels per window pixel: a 1600 by 1200 drawable behind an 800 by 600 window gives
    // 2.0 on both axes. The viewport needs the new values before Reapply.
    m_fScaleX = static_cast<GLfloat>(m_iDrawableWidth) / static_cast<GLfloat>(iWidth);
    m_fScaleY = static_cast<GLfloat>(m_iDrawableHeight) / static_cast<GLfloat>(iHeight);
    ViewportState& oViewport = Viewport();
    oViewport.drawableWidth = m_iDrawableWidth;
    oViewport.drawableHeight = m_iDrawableHeight;
    oViewport.m_fScaleX = m_fScaleX;
    oViewport.m_fScaleY = m_fScaleY;
    oViewport.Reapply();
    DrawBuffer().m_uiDirty |= kColorDirtyTargets;
    m_uiDirtyA |= kDirtyColorBuffer | kDirtyViewport | kDirtyScissor;
    if (m_poCurrentRecord != nullptr) m_poCurrentRecord->ResetDrawEntry();
    CountChange(ChangeCounter::Viewport);
}

void GLApiExec::SetWindowOrigin(MINT32 iX, MINT32 iY) {
    Viewport().originX = iX;
    Viewport().originY = iY;
    CountChange(ChangeCounter::Viewport);
    if (m_poCurrentRecord != nullptr) m_poCurrentRecord->ResetDrawEntry();
}

MINT32 GLApiExec::GetDrawableWidth() const {
    const FramebufferObject* poObject = Framebuffer().BoundFramebuffer();
    return poObject != nullptr ? static_cast<MINT32>(poObject->width) : m_iDrawableWidth;
}

MINT32 GLApiExec::GetDrawableHeight() const {
    const FramebufferObject* poObject = Framebuffer().BoundFramebuffer();
    return poObject != nullptr ? static_cast<MINT32>(poObject->height) : m_iDrawableHeight;
}

void GLApiExec::SetEdgeFlag(MUINT8 ucFlag) {
    m_ucEdgeFlag = ucFlag;
    if (ucFlag != 0 || m_ucEdgeFlagUsed != 0) return;
    m_ucEdgeFlagUsed = 1;
    // The vertex-path choice looks at edge flags from now on (polygons drawn
    // as outlines leave the hardware path).
    m_uiDirtyA |= kDirtyPolygon;
    GLDrawTable* poLive = m_poCurrentRecord != nullptr ? m_poCurrentRecord->drawTable : nullptr;
    // An open primitive keeps its draw table and only has its emitters chosen again; outside one,
    // the next draw can go through the checking table and pick its path anew.
    if (poLive != nullptr && poLive->InBeginEnd())
        poLive->ReselectEmitters();
    else
        ResetDrawEntry();
}

void GLApiExec::ResetDrawEntry() {
    if (m_poCurrentRecord != nullptr) m_poCurrentRecord->ResetDrawEntry();
}

void GLApiExec::Mark(MUINT32 uiAreas) {
    m_uiDirtyA |= uiAreas;
    // The journal knows capabilities only. Were it left valid, a capability switched on and off
    // again after this call would bring the direct table back, and the areas marked here would
    // miss their validation.
    m_ucJournalValid = 0;
    ResetDrawEntry();
}

void GLApiExec::MarkCapability(MUINT32 uiArea, bool bChangesRemain) {
    m_uiDirtyA |= uiArea;
    GLCurrentRecord* poRecord = m_poCurrentRecord;
    // The area bit set above stays even when no changes remain; only the table goes back. The
    // direct table replaces the checking table alone, so any other table that is live is left in
    // place.
    if (poRecord == nullptr) return;
    if (bChangesRemain)
        poRecord->drawTable = poRecord->checkingDrawTable;
    else if (poRecord->drawTable == poRecord->checkingDrawTable)
        poRecord->drawTable = poRecord->directDrawTable;
}

GLenum GLApiExec::glGetError() { return m_oErrorRecord.Take(); }
