/*
 * Carries out the shader and program object commands of one context and keeps which program drives
 * each stage. A command finds its object by name in the share group's table, and the object does
 * the work while this class records the errors. Binding goes through BindProgram, which obtains
 * the context's ProgramBinding record, switches the current program under the tables' lock, works
 * out the effective program of each stage, then queues constants and marks the state the next draw
 * must look at. Uniform commands check shape and type against the record of the current program
 * before the setter stores into its images and the constant pool. A program deleted while current
 * in some context of the group stays in the table until BindProgram sees it leave its place.
 */
#include "Common/ICD/GL/Program/GLSLProgramState.h"

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Context/GLContext.h"

// ---- construction, tables ----------------------------------------------------------

GLSLProgramState::GLSLProgramState(GLAttribSink* poSink, GLErrorRecord* poErrors)
    : m_poErrors(poErrors), m_poSink(poSink), m_oPool(poErrors) {
    // Either allocation may give null, which is why later code tests m_poTables before locking or
    // looking up; a state without tables answers commands with empty results.
    m_poTables = MNew<SharedObjectNameTable>();
    m_poCache = MNew<VertexProgramCache>();
    if (m_poTables != nullptr) m_poTables->AttachState(this);
    // The first block is taken now, so that the first draw allocates nothing.
    if (Allocated() && m_oPool.AllocConstants(0) == nullptr) m_poErrors->Take();
}

// ClearBindings comes first because it takes the lock inside m_poTables, and DetachState comes
// before the delete so that the group no longer walks this state. The tables themselves go only
// while this state owns them.
GLSLProgramState::~GLSLProgramState() {
    ClearBindings();
    if (m_poTables != nullptr) m_poTables->DetachState(this);
    if (m_bOwnsTables) {
        delete static_cast<SharedObjectNameTableBase*>(m_poTables);
        delete m_poCache;
    }
}

// Replaces the state's own tables with the ones given, which stay the property of the caller:
// after this call m_bOwnsTables is false and the destructor deletes neither. A null table is
// accepted and leaves the state attached to no group. The old table is detached before it can be
// deleted, and the binding records are carried over unchanged.
void GLSLProgramState::SetObjectTable(SharedObjectNameTable* poTables, VertexProgramCache* poCache) {
    if (m_poTables != nullptr) m_poTables->DetachState(this);
    if (m_bOwnsTables) {
        delete static_cast<SharedObjectNameTableBase*>(m_poTables);
        delete m_poCache;
    }
    m_bOwnsTables = false;
    m_poTables = poTables;
    m_poCache = poCache;
    if (m_poTables != nullptr) m_poTables->AttachState(this);
}

// ---- current and effective programs -----------------------------------------------

GLSLProgramObject* GLSLProgramState::ProgramForTarget(GLenum eTarget) const {
    // The three targets are independent places, so a program object and both assembly programs can
    // be current together. An unknown target gives null, which LookupUniform turns into
    // GL_INVALID_OPERATION.
    switch (eTarget) {
    case kProgramObject: return m_poCurrent;
    case kVertexProgram: return m_poCurrentVertex;
    case kFragmentProgram: return m_poCurrentFragment;
    default: return nullptr;
    }
}

// Decides each stage on its own: the current program object wins if its link has that stage,
// otherwise the assembly program of the stage is taken, or null for none. With a program object
// holding only a fragment shader and a vertex program bound, the vertex stage comes from
// m_poCurrentVertex and the fragment stage from m_poCurrent. The slot pointers name the place the
// program came from, so that GetVertexBinding and GetFragmentBinding fill the right slot.
void GLSLProgramState::SelectEffectivePrograms() {
    GLSLProgramObject* p = m_poCurrent;
    if (p != nullptr && p->m_ucHasVertex) {
        m_poEffectiveVertex = p;
        m_ppoEffectiveVertexSlot = &m_poProgramSlot;
    } else {
        m_poEffectiveVertex = m_poCurrentVertex;
        m_ppoEffectiveVertexSlot = m_poCurrentVertex != nullptr ? &m_poVertexSlot : nullptr;
    }
    if (p != nullptr && p->m_ucHasFragment) {
        m_poEffectiveFragment = p;
        m_ppoEffectiveFragmentSlot = &m_poProgramSlot;
    } else {
        m_poEffectiveFragment = m_poCurrentFragment;
        m_ppoEffectiveFragmentSlot = m_poCurrentFragment != nullptr ? &m_poFragmentSlot : nullptr;
    }
}

// Asks every context of the share group, as a program may be deleted in one while another draws
// with it. The comparison is by handle within the program's own target; without tables this state
// alone is asked.
bool GLSLProgramState::IsProgramCurrent(const GLSLProgramObject* poProgram) const {
    const GLenum eTarget = poProgram->Target();
    const MUINT32 uiHandle = poProgram->Handle();
    const auto Holds = [&](const GLSLProgramState* po) {
        const GLSLProgramObject* poCurrent = po->ProgramForTarget(eTarget);
        return poCurrent != nullptr && poCurrent->Handle() == uiHandle;
    };
    if (m_poTables == nullptr) return Holds(this);
    bool bCurrent = false;
    m_poTables->ForEachState([&](GLSLProgramState* po) { bCurrent = bCurrent || Holds(po); });
    return bCurrent;
}

void GLSLProgramState::MarkClipPlanes() {
    if (m_poExec != nullptr) m_poExec->Transform().MarkBoth(kTransformClipPlanes);
}

// Tells the draw path that the programs are no longer what it last saw. bBind is true for a change
// of binding and adds the second texture mark; a relink of a program that stays bound passes
// false. Without m_poExec there is nobody to tell.
void GLSLProgramState::MarkProgramsChanged(bool bBind) {
    if (m_poExec == nullptr) return;
    m_poExec->Mark(kDirtyPrograms | kDirtyTexture);
    m_poExec->Texture().MarkDirty(256, true);
    if (bBind) m_poExec->Texture().MarkDirty(512, true);
    m_poExec->ResetDrawEntry();
}

// Makes a program, or null for none, current at one target. Everything that can fail is done
// before the switch, so a refused bind leaves the old program in place. After the switch come the
// cleanup of the programs that lost a stage, their deferred deletion, and the preparation of the
// new one. An unknown target is ignored without an error.
void GLSLProgramState::BindProgram(GLenum eTarget, GLSLProgramObject* poProgram) {
    GLSLProgramObject** ppoCurrent;
    ProgramBinding** ppoSlot;
    switch (eTarget) {
    case kVertexProgram:
        ppoCurrent = &m_poCurrentVertex;
        ppoSlot = &m_poVertexSlot;
        break;
    case kProgramObject:
        ppoCurrent = &m_poCurrent;
        ppoSlot = &m_poProgramSlot;
        break;
    case kFragmentProgram:
        ppoCurrent = &m_poCurrentFragment;
        ppoSlot = &m_poFragmentSlot;
        break;
    default: return;
    }
    // The test covers program objects alone; an assembly program whose link status is 0 may still
    // become current, and the upload near the end of this method then passes it by.
    if (eTarget == kProgramObject && poProgram != nullptr && poProgram->m_ucLinkStatus == 0) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
        return;
    }
    // Kept for the comparison after the switch, since SelectEffectivePrograms overwrites both.
    GLSLProgramObject* poV0 = m_poEffectiveVertex;
    GLSLProgramObject* poF0 = m_poEffectiveFragment;
    ProgramBinding* poBinding = nullptr;
    if (poProgram != nullptr) {
        const MUINT32 uiCreated = FindOrCreateBinding(poProgram, &poBinding);
        if (poBinding == nullptr) return;  // no memory: nothing changed, 0x505 recorded
        // A return of 1 means a record that starts empty, whether newly made or taken over from a
        // destroyed program, so its element array needs the length of this program's declaration.
        // A record found again keeps the array it has.
        if (uiCreated && !poBinding->ResizeElements(static_cast<MUINT32>(poProgram->Declaration().size()))) {
            // A new record without its element array goes again: the bind
            // changes nothing.
            DropBinding(poProgram->Handle(), poBinding);
            m_poErrors->Record(glenum::OUT_OF_MEMORY);
            return;
        }
    }
    {
        // Other contexts read the current programs under the tables' lock.
        std::optional<CriticalSectionGuard> oGuard;
        // The current program, its slot and the effective pair change in one locked step, so that
        // another context asking IsProgramCurrent does not meet half of the change.
        if (m_poTables != nullptr) oGuard.emplace(m_poTables->Lock());
        *ppoCurrent = poProgram;
        *ppoSlot = poBinding;
        SelectEffectivePrograms();
    }
    // What counts is the effective program, not the place written. A vertex program bound while
    // the program object already supplies the vertex stage changes m_poCurrentVertex but no
    // drawing state, and the call ends at the test below.
    const bool bVertexChanged = m_poEffectiveVertex != poV0;
    const bool bFragmentChanged = m_poEffectiveFragment != poF0;
    if (!bVertexChanged && !bFragmentChanged) return;
    if (bVertexChanged && poV0 != nullptr) {
        // The queued runs point into this context's constant pool, and ResetConstantPool looks at
        // the effective programs alone before rewinding it. A list left behind here would name
        // pool memory that is handed out again. No value is lost, because the constant images keep
        // them and a later bind queues the images whole.
        poV0->VertexUpdates().Clear();
        const MUINT32 uiOldClip = poV0->m_uiOutputFlags & kProgramVertexClipFlag;
        if (m_poEffectiveVertex != nullptr) {
            // Between two vertex programs the clip planes need another look only if the flag
            // differs: from set to clear or from clear to set marks them, equal flags do not.
            if (uiOldClip != (m_poEffectiveVertex->m_uiOutputFlags & kProgramVertexClipFlag)) MarkClipPlanes();
        } else if (uiOldClip == 0 && m_poExec != nullptr) {
            const TransformState& oTransform = m_poExec->Transform();
            for (MUINT8 uc : oTransform.clipPlaneEnabled)
                if (uc) {
                    MarkClipPlanes();
                    break;
                }
        }
    }
    // The fragment list is emptied for the same reason as the vertex list: its runs would outlive
    // the pool memory they point to.
    if (bFragmentChanged && poF0 != nullptr) poF0->FragmentUpdates().Clear();
    // Deferred deletions, once both lists are empty: a program that left
    // its place and is current in no context of the group goes now.
    const bool bDestroyVertex =
        bVertexChanged && poV0 != nullptr && poV0->m_ucDeleteStatus == 1 && !IsProgramCurrent(poV0);
    // One program object may have supplied both stages. The test against poV0 leaves its
    // destruction to the vertex case, so that it is destroyed once.
    const bool bDestroyFragment =
        bFragmentChanged && poF0 != nullptr && poF0 != poV0 && poF0->m_ucDeleteStatus == 1 && !IsProgramCurrent(poF0);
    if (bDestroyVertex) DestroyProgramObject(poV0);
    if (bDestroyFragment) DestroyProgramObject(poF0);
    if (poProgram != nullptr && poProgram->m_ucLinkStatus == 1) {
        poProgram->PrepareForBind(m_poContext, &m_oPool);
        // The generic vertex path's mode is given again by the vertex path
        // itself when it next selects its routines for this binding.
    }
    // Reached only when an effective program changed, including a change to none.
    MarkProgramsChanged(true);
}

// Gives the first position whose handle is not below uiHandle, which relies on m_oBindings staying
// sorted by handle. With handles 3, 7 and 9, looking for 7 gives 1, for 8 gives 2 and for 10 gives
// 3, the size. Callers therefore test the bound and the handle before using the entry, and an
// insertion at this position keeps the order.
MUINT32 GLSLProgramState::BindingPosition(MUINT32 uiHandle) const {
    return m_oBindings.PartitionPoint([uiHandle](const auto& b) { return b.handle < uiHandle; });
}

// Returns 1 when the record handed out is empty and still needs its element array, and 0 when an
// existing one was found. Without memory it also returns 0, but with a null record and
// GL_OUT_OF_MEMORY recorded, so callers must look at the pointer and not just at the return.
MUINT32 GLSLProgramState::FindOrCreateBinding(GLSLProgramObject* poProgram, ProgramBinding** ppoBinding) {
    std::optional<CriticalSectionGuard> oGuard;
    if (m_poTables != nullptr) oGuard.emplace(m_poTables->Lock());
    const MUINT32 uiHandle = poProgram->Handle();
    const MUINT32 uiAt = BindingPosition(uiHandle);
    const bool bFound = uiAt < m_oBindings.Size() && m_oBindings[uiAt].handle == uiHandle;
    // The handle alone is not enough, as handles are given out again; the identity tells whether
    // the record was made for this very object.
    if (bFound && m_oBindings[uiAt].binding->owner == poProgram->Identity()) {
        *ppoBinding = m_oBindings[uiAt].binding;
        return 0;
    }
    if (bFound) {
        // The record of a destroyed program whose handle this one was given
        // (an assembly program deleted while this context still knew it):
        // its hardware objects under the handle go, and the record starts
        // afresh for the new program.
        ProgramBinding* poStale = m_oBindings[uiAt].binding;
        // The former owner no longer exists, so the new program is asked to release what the
        // record lists. This must precede the reset below, which forgets those hardware objects.
        if (m_poLink != nullptr) poProgram->ReleaseHardwareObjects(poStale, m_poLink);
        // A slot still naming the record belonged to the former program; it is emptied so that the
        // recycled record is not taken for that place's binding.
        for (ProgramBinding** ppo : {&m_poProgramSlot, &m_poVertexSlot, &m_poFragmentSlot})
            if (*ppo == poStale) *ppo = nullptr;
        // Destroying and constructing in place keeps the address, so the entry in m_oBindings
        // stays valid without a removal and a new insertion.
        poStale->~ProgramBinding();
        new (poStale) ProgramBinding();
        poStale->owner = poProgram->Identity();
        *ppoBinding = poStale;
        return 1;
    }
    auto* po = MNew<ProgramBinding>();
    // Covers both failures in one branch: no record, or a record that the list had no room for,
    // which is given back at once.
    if (po == nullptr || !m_oBindings.Insert(uiAt, 1, HandleBinding{uiHandle, po})) {
        MDelete(po);
        m_poErrors->Record(glenum::OUT_OF_MEMORY);
        *ppoBinding = nullptr;
        return 0;
    }
    po->owner = poProgram->Identity();
    *ppoBinding = po;
    return 1;
}

// Takes back a record that has just been made and has no hardware objects yet, which is why the
// link is not involved. The entry is erased only if it still holds this very record, and slots
// naming it are cleared before it is freed. The caller's pointer is dead afterwards.
void GLSLProgramState::DropBinding(MUINT32 uiHandle, ProgramBinding* poBinding) {
    std::optional<CriticalSectionGuard> oGuard;
    if (m_poTables != nullptr) oGuard.emplace(m_poTables->Lock());
    const MUINT32 uiAt = BindingPosition(uiHandle);
    if (uiAt < m_oBindings.Size() && m_oBindings[uiAt].binding == poBinding) m_oBindings.Erase(uiAt);
    for (ProgramBinding** ppo : {&m_poProgramSlot, &m_poVertexSlot, &m_poFragmentSlot})
        if (*ppo == poBinding) *ppo = nullptr;
    MDelete(poBinding);
}

// A pure lookup: a context that has not met the program gets null and no record is made. The lock
// covers the search, not the later use of the pointer.
ProgramBinding* GLSLProgramState::FindBinding(MUINT32 uiHandle) {
    std::optional<CriticalSectionGuard> oGuard;
    if (m_poTables != nullptr) oGuard.emplace(m_poTables->Lock());
    const MUINT32 uiAt = BindingPosition(uiHandle);
    return uiAt < m_oBindings.Size() && m_oBindings[uiAt].handle == uiHandle ? m_oBindings[uiAt].binding : nullptr;
}

namespace {
// Gives the record behind a stage's slot and fills the slot on first need, for instance after the
// slot was emptied when its record was recycled or dropped. If no record can be made the slot
// stays null, and the next call tries again.
ProgramBinding* StageBinding(GLSLProgramState& o, GLSLProgramObject* poProgram, ProgramBinding** ppoSlot) {
    if (poProgram == nullptr || ppoSlot == nullptr) return nullptr;
    if (*ppoSlot != nullptr) return *ppoSlot;
    ProgramBinding* po = nullptr;
    if (o.FindOrCreateBinding(poProgram, &po) && po != nullptr)
        po->ResizeElements(static_cast<MUINT32>(poProgram->Declaration().size()));
    *ppoSlot = po;
    return po;
}
}  // namespace

// When one program object supplies both stages, this and GetFragmentBinding go through the same
// slot and give the same record.
ProgramBinding* GLSLProgramState::GetVertexBinding() {
    return StageBinding(*this, m_poEffectiveVertex, m_ppoEffectiveVertexSlot);
}

ProgramBinding* GLSLProgramState::GetFragmentBinding() {
    return StageBinding(*this, m_poEffectiveFragment, m_ppoEffectiveFragmentSlot);
}

void GLSLProgramState::ClearBindings() {
    std::optional<CriticalSectionGuard> oGuard;
    // Other contexts of the group walk this list when they destroy a program, so it is emptied
    // under the lock. The slots point at the freed records and are cleared with them.
    if (m_poTables != nullptr) oGuard.emplace(m_poTables->Lock());
    for (const HandleBinding& o : m_oBindings) MDelete(o.binding);
    m_oBindings.FreeStorage();
    m_poProgramSlot = m_poVertexSlot = m_poFragmentSlot = nullptr;
}

// Rewinding lets the pool hand out its memory again, so it must wait until neither effective
// program has a run queued: each run holds a pointer to its values in the pool. One non-empty list
// is enough to keep everything.
void GLSLProgramState::ResetConstantPool() {
    const bool bVertex = m_poEffectiveVertex != nullptr && !m_poEffectiveVertex->VertexUpdates().IsEmpty();
    const bool bFragment = m_poEffectiveFragment != nullptr && !m_poEffectiveFragment->FragmentUpdates().IsEmpty();
    if (!bVertex && !bFragment) m_oPool.Rewind();
}

// Removes the program from each context of the group, then lets go of its shaders, then takes it
// out of the table. The program must no longer be current anywhere, as the current and effective
// pointers are not cleared here; BindProgram and DeleteProgram ask IsProgramCurrent first.
void GLSLProgramState::DestroyProgramObject(GLSLProgramObject* poProgram) {
    const MUINT32 uiHandle = poProgram->Handle();
    const auto Unbind = [&](GLSLProgramState* po) {
        const MUINT32 uiAt = po->BindingPosition(uiHandle);
        // A context that has no record of the program has nothing to release and is left without a
        // flush.
        if (uiAt >= po->m_oBindings.Size() || po->m_oBindings[uiAt].handle != uiHandle) return;
        ProgramBinding* poBinding = po->m_oBindings[uiAt].binding;
        if (po->m_poLink != nullptr) {
            // The hardware objects were made through that context's own link, so its link releases
            // them. Pending work is flushed first because it may still refer to them, and the
            // device is flushed once more after the release.
            po->m_poLink->FlushPending();
            po->m_poLink->FlushDevice();
            poProgram->ReleaseHardwareObjects(poBinding, po->m_poLink);
            po->m_poLink->FlushDevice();
        }
        // The slots are emptied before the record is freed below, so that no stage lookup returns
        // it.
        for (ProgramBinding** ppo : {&po->m_poProgramSlot, &po->m_poVertexSlot, &po->m_poFragmentSlot})
            if (*ppo == poBinding) *ppo = nullptr;
        // The flushes above may have entered records: the position again.
        const MUINT32 uiNow = po->BindingPosition(uiHandle);
        if (uiNow < po->m_oBindings.Size() && po->m_oBindings[uiNow].binding == poBinding) po->m_oBindings.Erase(uiNow);
        MDelete(poBinding);
    };
    if (m_poTables != nullptr)
        m_poTables->ForEachState(Unbind);
    else
        Unbind(this);
    // Detaching may destroy shaders whose deletion was waiting for their last attachment, and it
    // needs the table for that. Unregister comes last, and the program is not read after it.
    poProgram->DetachAllShaders(m_poTables);
    if (m_poTables != nullptr) m_poTables->Unregister(poProgram);
}

// ---- object commands --------------------------------------------------------------

GLSLObjectRef GLSLProgramState::FindTyped(MUINT32 uiKind, GLuint uiName, GLenum eType) {
    if (m_poTables == nullptr || uiName == 0) return GLSLObjectRef();
    GLSLObjectRef o = m_poTables->Acquire(uiKind, uiName);
    if (o && o->Type() != eType) o.Reset();
    return o;
}

// The lookup for commands that must report a bad name: 0 or an unknown name records
// GL_INVALID_VALUE, an object of the wrong type GL_INVALID_OPERATION. An eType of 0 accepts
// shaders and programs alike, and the caller then looks at Type itself.
GLSLObjectRef GLSLProgramState::FindStrict(MUINT32 uiKind, GLuint uiName, GLenum eType) {
    GLSLObjectRef o = m_poTables != nullptr && uiName != 0 ? m_poTables->Acquire(uiKind, uiName) : GLSLObjectRef();
    if (!o) {
        m_poErrors->Record(glenum::INVALID_VALUE);
    } else if (eType != 0 && o->Type() != eType) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
        o.Reset();
    }
    return o;
}

namespace {
// An unchecked cast, valid only after the type has been established by a typed lookup or by a test
// of Type. The same holds for AsShader.
GLSLProgramObject* AsProgram(const GLSLObjectRef& o) { return static_cast<GLSLProgramObject*>(o.Get()); }
GLSLShaderObject* AsShader(const GLSLObjectRef& o) { return static_cast<GLSLShaderObject*>(o.Get()); }
}  // namespace

GLuint GLSLProgramState::CreateProgramObject(MUINT32 uiKind) {
    if (m_poTables == nullptr) return 0;
    // Without memory for the object or its names nothing is made.
    auto* po = MNew<GLSLProgramObject>();
    if (po == nullptr) {
        m_poErrors->Record(glenum::OUT_OF_MEMORY);
        return 0;
    }
    const MUINT32 uiName = m_poTables->Register(po, uiKind);
    if (uiName == 0) {
        // The object is counted, so the failed creation gives up its reference instead of deleting
        // it.
        po->DropReference();
        m_poErrors->Record(glenum::OUT_OF_MEMORY);
        return 0;
    }
    // A state without a context creates the program with a null share group.
    po->InitForShareGroup(m_poContext != nullptr ? m_poContext->m_poShareGroup : nullptr);
    return uiName;
}

// Follows the steps of CreateProgramObject: a name of 0 tells the caller that nothing was made,
// and GL_OUT_OF_MEMORY is recorded unless the table itself is absent.
GLuint GLSLProgramState::CreateShaderObject(MUINT32 uiKind, GLenum eType) {
    if (m_poTables == nullptr) return 0;
    auto* po = MNew<GLSLShaderObject>();
    if (po == nullptr) {
        m_poErrors->Record(glenum::OUT_OF_MEMORY);
        return 0;
    }
    const MUINT32 uiName = m_poTables->Register(po, uiKind);
    if (uiName == 0) {
        po->DropReference();
        m_poErrors->Record(glenum::OUT_OF_MEMORY);
        return 0;
    }
    po->SetShaderType(eType);
    return uiName;
}

// Shaders and programs share one name space here, so the type is read first and the typed deletion
// looks the name up again. Unknown names are ignored.
void GLSLProgramState::DeleteObject(MUINT32 uiKind, GLuint uiName) {
    if (uiName == 0 || m_poTables == nullptr) return;
    GLSLObjectRef o = m_poTables->Acquire(uiKind, uiName);
    if (!o) return;
    if (o->Type() == kShaderObject)
        DeleteShader(uiKind, uiName);
    else
        DeleteProgram(uiKind, uiName);
}

// A program current in any context of the group is merely marked. It stays in the table, usable by
// name, until BindProgram replaces it in the last context and destroys it.
void GLSLProgramState::DeleteProgram(MUINT32 uiKind, GLuint uiName) {
    GLSLObjectRef o = FindTyped(uiKind, uiName, kProgramObject);
    if (!o) return;
    GLSLProgramObject* po = AsProgram(o);
    if (IsProgramCurrent(po))
        po->m_ucDeleteStatus = 1;
    else
        DestroyProgramObject(po);
}

void GLSLProgramState::DeleteShader(MUINT32 uiKind, GLuint uiName) {
    GLSLObjectRef o = FindTyped(uiKind, uiName, kShaderObject);
    if (o) AsShader(o)->Delete(m_poTables);
}

// Both names must resolve, or the call does nothing and records nothing. Attaching a shader twice
// is GL_INVALID_OPERATION; a refusal by AttachShader itself can only mean missing memory.
void GLSLProgramState::AttachObject(MUINT32 uiKind, GLuint uiProgram, GLuint uiShader) {
    GLSLObjectRef oProgram = FindTyped(uiKind, uiProgram, kProgramObject);
    GLSLObjectRef oShader = FindTyped(uiKind, uiShader, kShaderObject);
    if (!oProgram || !oShader) return;
    if (AsProgram(oProgram)->IsAttached(AsShader(oShader)))
        m_poErrors->Record(glenum::INVALID_OPERATION);
    else if (!AsProgram(oProgram)->AttachShader(AsShader(oShader)))
        m_poErrors->Record(glenum::OUT_OF_MEMORY);
}

void GLSLProgramState::DetachObject(MUINT32 uiKind, GLuint uiProgram, GLuint uiShader) {
    GLSLObjectRef oProgram = FindTyped(uiKind, uiProgram, kProgramObject);
    GLSLObjectRef oShader = FindTyped(uiKind, uiShader, kShaderObject);
    if (!oProgram || !oShader) return;
    // The attachment is tested first so that a shader that is not attached is reported;
    // DetachShader has no result to tell it by.
    if (!AsProgram(oProgram)->IsAttached(AsShader(oShader)))
        m_poErrors->Record(glenum::INVALID_OPERATION);
    else
        AsProgram(oProgram)->DetachShader(AsShader(oShader), m_poTables);
}

void GLSLProgramState::ShaderSource(MUINT32 uiKind, GLuint uiShader, GLsizei iCount, const GLchar* const* ppsz,
                                    const GLint* piLengths) {
    GLSLObjectRef o = FindTyped(uiKind, uiShader, kShaderObject);
    if (o && !AsShader(o)->SetSource(iCount, ppsz, piLengths)) m_poErrors->Record(glenum::OUT_OF_MEMORY);
}

void GLSLProgramState::CompileShader(MUINT32 uiKind, GLuint uiShader) {
    GLSLObjectRef o = FindTyped(uiKind, uiShader, kShaderObject);
    if (o) AsShader(o)->Compile();
}

// Packs what the link needs from this context, with plain function pointers instead of the class
// itself. It holds borrowed pointers and is built afresh for each link.
GLSLLinkContext GLSLProgramState::LinkContext() {
    GLSLLinkContext o;
    o.context = m_poContext;
    o.state = this;
    o.link = m_poLink;
    o.errors = m_poErrors;
    // The lambdas capture nothing and get the state back from pv, so pv must be this
    // GLSLProgramState.
    o.findBinding = [](void* pv, MUINT32 uiHandle) {
        return static_cast<GLSLProgramState*>(pv)->FindBinding(uiHandle);
    };
    // The flag for an empty record is not passed on; the link receives the record, or null when
    // there was no memory.
    o.createBinding = [](void* pv, GLSLProgramObject* po) {
        ProgramBinding* poBinding = nullptr;
        static_cast<GLSLProgramState*>(pv)->FindOrCreateBinding(po, &poBinding);
        return poBinding;
    };
    o.buildInputLayout = [](void*, GLSLProgramObject* po) { BuildProgramVertexLayout(*po); };
    return o;
}

void GLSLProgramState::LinkProgramObject(MUINT32 uiKind, GLuint uiName) {
    GLSLObjectRef o = FindStrict(uiKind, uiName, kProgramObject);
    if (!o) return;
    GLSLProgramObject* po = AsProgram(o);
    LinkProgram(*po, LinkContext());
    const MUINT32 uiHandle = po->Handle();
    // A program that supplies no stage at the moment needs nothing more: its images are queued
    // when it is bound.
    if ((m_poEffectiveVertex != nullptr && m_poEffectiveVertex->Handle() == uiHandle) ||
        (m_poEffectiveFragment != nullptr && m_poEffectiveFragment->Handle() == uiHandle)) {
        // The link filled its built-ins into the constant images without
        // queueing them, over registers it laid out afresh: the whole images
        // go with the next draw, as at a bind.
        po->CommitConstants(&m_oPool);
        MarkProgramsChanged(false);
    }
}

void GLSLProgramState::ValidateProgram(MUINT32 uiKind, GLuint uiName) {
    GLSLObjectRef o = FindStrict(uiKind, uiName, kProgramObject);
    if (o) AsProgram(o)->Validate();
}

void GLSLProgramState::UseProgramObject(MUINT32 uiKind, GLuint uiName) {
    // Zero means unbind and must be caught here, since FindStrict would record GL_INVALID_VALUE
    // for it.
    if (uiName == 0) {
        BindProgram(kProgramObject, nullptr);
        return;
    }
    GLSLObjectRef o = FindStrict(uiKind, uiName, kProgramObject);
    if (o) BindProgram(kProgramObject, AsProgram(o));
}

// Serves the current program object alone; assembly programs are not committed here.
void GLSLProgramState::CommitConstants() {
    if (m_poCurrent != nullptr) m_poCurrent->CommitConstants(&m_oPool);
}

// Answers for shaders and programs alike. The object type is answered here, the rest by the
// object. False means that the error is already recorded and *piResult holds no answer.
bool GLSLProgramState::ObjectParameter(MUINT32 uiKind, GLuint uiName, GLenum ePname, GLint* piResult) {
    GLSLObjectRef o = FindStrict(uiKind, uiName, 0);
    if (!o) return false;
    if (ePname == glsl_pname::OBJECT_TYPE) {
        *piResult = static_cast<GLint>(o->Type());
        return true;
    }
    if (o->Type() == kShaderObject) return AsShader(o)->GetParameter(ePname, piResult, m_poErrors);
    return AsProgram(o)->GetParameter(ePname, piResult, m_poErrors);
}

// A refused query writes nothing.
void GLSLProgramState::GetObjectParameteriv(MUINT32 uiKind, GLuint uiName, GLenum ePname, GLint* piResult) {
    // The local value keeps the caller's memory untouched when the query is refused, and lets a
    // query with a null result pointer still record its errors.
    GLint iValue = 0;
    if (ObjectParameter(uiKind, uiName, ePname, &iValue) && piResult != nullptr) *piResult = iValue;
}

// The integer answer, stored as one float.
void GLSLProgramState::GetObjectParameterfv(MUINT32 uiKind, GLuint uiName, GLenum ePname, GLfloat* pfResult) {
    GLint iValue = 0;
    if (ObjectParameter(uiKind, uiName, ePname, &iValue) && pfResult != nullptr)
        *pfResult = static_cast<GLfloat>(iValue);
}

void GLSLProgramState::GetInfoLog(MUINT32 uiKind, GLuint uiName, GLsizei iMax, GLsizei* piLength, GLchar* pszText) {
    GLSLObjectRef o = FindStrict(uiKind, uiName, 0);
    if (!o) return;
    if (o->Type() == kShaderObject)
        AsShader(o)->GetInfoLog(iMax, piLength, pszText, m_poErrors);
    else
        AsProgram(o)->GetInfoLog(iMax, piLength, pszText, m_poErrors);
}

void GLSLProgramState::GetProgramParameter(MUINT32 uiKind, GLuint uiName, GLenum ePname, GLint* piResult) {
    GLSLObjectRef o = FindStrict(uiKind, uiName, kProgramObject);
    // The caller's pointer goes straight to the object, which writes nothing for a pname it
    // refuses.
    if (o && piResult != nullptr) AsProgram(o)->GetParameter(ePname, piResult, m_poErrors);
}

void GLSLProgramState::GetShaderParameter(MUINT32 uiKind, GLuint uiName, GLenum ePname, GLint* piResult) {
    GLSLObjectRef o = FindStrict(uiKind, uiName, kShaderObject);
    if (o && piResult != nullptr) AsShader(o)->GetParameter(ePname, piResult, m_poErrors);
}

void GLSLProgramState::GetProgramInfoLog(MUINT32 uiKind, GLuint uiName, GLsizei iMax, GLsizei* piLength,
                                         GLchar* pszText) {
    GLSLObjectRef o = FindStrict(uiKind, uiName, kProgramObject);
    if (o) AsProgram(o)->GetInfoLog(iMax, piLength, pszText, m_poErrors);
}

void GLSLProgramState::GetShaderInfoLog(MUINT32 uiKind, GLuint uiName, GLsizei iMax, GLsizei* piLength,
                                        GLchar* pszText) {
    GLSLObjectRef o = FindStrict(uiKind, uiName, kShaderObject);
    if (o) AsShader(o)->GetInfoLog(iMax, piLength, pszText, m_poErrors);
}

void GLSLProgramState::GetShaderSource(MUINT32 uiKind, GLuint uiName, GLsizei iSize, GLsizei* piLength,
                                       GLchar* pszText) {
    GLSLObjectRef o = FindStrict(uiKind, uiName, kShaderObject);
    if (o) AsShader(o)->GetSource(iSize, piLength, pszText, m_poErrors);
}

void GLSLProgramState::GetAttachedObjects(MUINT32 uiKind, GLuint uiName, GLsizei iMax, GLsizei* piCount,
                                          GLuint* puiObjects) {
    GLSLObjectRef o = FindStrict(uiKind, uiName, kProgramObject);
    if (!o) return;
    // Refused here because GetAttachedShaders has no error for it and would hand the negative
    // value back as the count.
    if (iMax < 0) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    AsProgram(o)->GetAttachedShaders(iMax, piCount, puiObjects);
}

GLint GLSLProgramState::GetUniformLocation(MUINT32 uiKind, GLuint uiName, const GLchar* pszUniform) {
    GLSLObjectRef o = FindStrict(uiKind, uiName, kProgramObject);
    if (!o) return -1;
    if (AsProgram(o)->m_ucLinkStatus == 0) m_poErrors->Record(glenum::INVALID_OPERATION);
    if (pszUniform == nullptr) return -1;
    // Separates the two meanings of -1: a name the program does not have is no error, while a name
    // that could not be read for lack of memory records GL_OUT_OF_MEMORY.
    bool bNoMemory = false;
    const GLint iLocation = AsProgram(o)->GetUniformLocation(pszUniform, &bNoMemory);
    if (bNoMemory) m_poErrors->Record(glenum::OUT_OF_MEMORY);
    return iLocation;
}

void GLSLProgramState::GetActiveUniform(MUINT32 uiKind, GLuint uiName, GLuint uiIndex, GLsizei iSize, GLsizei* piLength,
                                        GLint* piCount, GLenum* peType, GLchar* pszText) {
    GLSLObjectRef o = FindStrict(uiKind, uiName, kProgramObject);
    if (o) AsProgram(o)->GetActiveUniform(uiIndex, iSize, piLength, piCount, peType, pszText, m_poErrors);
}

void GLSLProgramState::GetUniformfv(MUINT32 uiKind, GLuint uiName, GLint iLocation, GLfloat* pfResult) {
    GLSLObjectRef o = FindStrict(uiKind, uiName, kProgramObject);
    if (o) AsProgram(o)->GetUniformfv(iLocation, pfResult, m_poErrors);
}

void GLSLProgramState::GetUniformiv(MUINT32 uiKind, GLuint uiName, GLint iLocation, GLint* piResult) {
    GLSLObjectRef o = FindStrict(uiKind, uiName, kProgramObject);
    if (o) AsProgram(o)->GetUniformiv(iLocation, piResult, m_poErrors);
}

void GLSLProgramState::BindAttribLocation(MUINT32 uiKind, GLuint uiName, GLuint uiIndex, const GLchar* pszAttribute) {
    GLSLObjectRef o = FindStrict(uiKind, uiName, kProgramObject);
    if (o) AsProgram(o)->BindAttribLocation(uiIndex, pszAttribute, m_poErrors);
}

void GLSLProgramState::GetActiveAttrib(MUINT32 uiKind, GLuint uiName, GLuint uiIndex, GLsizei iSize, GLsizei* piLength,
                                       GLint* piCount, GLenum* peType, GLchar* pszText) {
    GLSLObjectRef o = FindStrict(uiKind, uiName, kProgramObject);
    if (o) AsProgram(o)->GetActiveAttrib(uiIndex, iSize, piLength, piCount, peType, pszText, m_poErrors);
}

GLint GLSLProgramState::GetAttribLocation(MUINT32 uiKind, GLuint uiName, const GLchar* pszAttribute) {
    GLSLObjectRef o = FindStrict(uiKind, uiName, kProgramObject);
    return o ? AsProgram(o)->GetAttribLocation(pszAttribute, m_poErrors) : -1;
}

// Uses the quiet lookup, as asking about a wrong name is not an error. A program whose deletion is
// deferred is still in the table and still answers true.
bool GLSLProgramState::IsProgram(MUINT32 uiKind, GLuint uiName) {
    return static_cast<bool>(FindTyped(uiKind, uiName, kProgramObject));
}

bool GLSLProgramState::IsShader(MUINT32 uiKind, GLuint uiName) {
    return static_cast<bool>(FindTyped(uiKind, uiName, kShaderObject));
}

// ---- uniform commands -------------------------------------------------------------

const GLSLUniformRecord* GLSLProgramState::LookupUniform(GLenum eTarget, GLint iLocation) {
    // Location -1 is what GetUniformLocation gives for an unknown name, and setting it is ignored
    // silently. Any other location without a record, or a target without a current program, is
    // GL_INVALID_OPERATION.
    if (iLocation == -1) return nullptr;
    GLSLProgramObject* po = ProgramForTarget(eTarget);
    const GLSLUniformRecord* poRecord = po != nullptr ? po->GetUniform(iLocation) : nullptr;
    if (poRecord == nullptr) m_poErrors->Record(glenum::INVALID_OPERATION);
    return poRecord;
}

namespace {
// The shape test: a flag written 0 passes when it is not 1, one written 1
// when it is not 0.
bool ShapeFits(const GLSLUniformRecord& r, MUINT32 uiVector, MUINT32 uiMatrix, MUINT32 uiDimension) {
    // For a three-component command the call is (1, 0, 3): a record with vector 1, matrix 0 and
    // dimension 3 fits, while a 3x3 matrix has the same dimension but fails on its matrix flag. A
    // scalar command passes (0, 0, 1).
    return (uiVector ? r.vector != 0 : r.vector != 1) && (uiMatrix ? r.matrix != 0 : r.matrix != 1) &&
           r.dimension == uiDimension;
}
}  // namespace

// Null tells the setter to stop, either because an error was recorded or because the location was
// -1. The count is tested first, so a negative count is an error even at location -1.
GLSLProgramObject* GLSLProgramState::UniformTarget(GLenum eTarget, GLint iLocation, GLsizei iCount,
                                                   const GLSLUniformRecord** ppoRecord) {
    if (iCount < 0) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return nullptr;
    }
    *ppoRecord = LookupUniform(eTarget, iLocation);
    GLSLProgramObject* po = ProgramForTarget(eTarget);
    return *ppoRecord != nullptr ? po : nullptr;
}

void GLSLProgramState::UniformFloats(GLenum eTarget, MUINT32 uiComponents, GLint iLocation, GLsizei iCount,
                                     const GLfloat* pfValues) {
    const GLSLUniformRecord* poRecord = nullptr;
    GLSLProgramObject* po = UniformTarget(eTarget, iLocation, iCount, &poRecord);
    if (po == nullptr) return;
    // The whole command is refused before anything is stored. A count of 4 on a uniform that is
    // not an array fails, a count of 0 or 1 passes. Basic type 3 is accepted by the float and the
    // integer commands, 1 by this one alone.
    if (!ShapeFits(*poRecord, uiComponents > 1, 0, uiComponents) || (iCount > 1 && !poRecord->array) ||
        !(poRecord->basicType == 1 || poRecord->basicType == 3)) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
        return;
    }
    // The setter stands left of the &&, so the values are stored even without m_poExec. The draw
    // entry is reset only when a value really changed, which spares repeated equal settings the
    // cost.
    if (po->SetUniformFloats(&m_oPool, poRecord, po->UniformRegisters(poRecord, iCount), uiComponents, pfValues) &&
        m_poExec != nullptr)
        m_poExec->ResetDrawEntry();
}

void GLSLProgramState::UniformInts(GLenum eTarget, MUINT32 uiComponents, GLint iLocation, GLsizei iCount,
                                   const GLint* piValues) {
    const GLSLUniformRecord* poRecord = nullptr;
    GLSLProgramObject* po = UniformTarget(eTarget, iLocation, iCount, &poRecord);
    if (po == nullptr) return;
    // A sampler takes a single integer, its texture unit; a command with two or more components
    // does not count as one and fails the type test below.
    const bool bSampler = uiComponents == 1 && poRecord->IsSampler();
    if (!ShapeFits(*poRecord, uiComponents > 1, 0, uiComponents) || (iCount > 1 && !poRecord->array) ||
        !(poRecord->basicType == 2 || poRecord->basicType == 3 || bSampler)) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
        return;
    }
    if (bSampler) {
        // A new unit changes which textures are used, not the constants, so the texture state is
        // marked and the constant pool is left out.
        if (m_poExec != nullptr) {
            m_poExec->Mark(kDirtyTexture);
            m_poExec->Texture().MarkDirty(256, true);
        }
        po->SetSamplerUnits(poRecord, iCount, piValues);
        return;
    }
    // UniformRegisters turns the command's count into registers before the store, as for the float
    // commands.
    if (po->SetUniformInts(&m_oPool, poRecord, po->UniformRegisters(poRecord, iCount), uiComponents, piValues) &&
        m_poExec != nullptr)
        m_poExec->ResetDrawEntry();
}

void GLSLProgramState::UniformMatrix(GLenum eTarget, MUINT32 uiN, GLint iLocation, GLsizei iCount, GLboolean bTranspose,
                                     const GLfloat* pfValues) {
    const GLSLUniformRecord* poRecord = nullptr;
    GLSLProgramObject* po = UniformTarget(eTarget, iLocation, iCount, &poRecord);
    if (po == nullptr) return;
    // The matrix flag and the dimension identify the uniform, so no basic type is tested. A 3x3
    // command on a 4x4 uniform fails because 3 differs from 4.
    if (!ShapeFits(*poRecord, 0, 1, uiN) || (iCount > 1 && !poRecord->array)) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
        return;
    }
    // Unlike the vector setters, this one takes the location and the plain count. Each matrix
    // fills as many registers as its dimension, so two 3x3 matrices take six.
    if (po->SetUniformMatrix(&m_oPool, uiN, iLocation, iCount, bTranspose, pfValues) && m_poExec != nullptr)
        m_poExec->ResetDrawEntry();
}
