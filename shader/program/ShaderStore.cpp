/*
 * Keeps compiled programs, vertex declarations, value lists and shader objects under handles, and
 * sends a program's own constants to the render context. Programs are shared and counted: one map
 * leads from a handle to the object, a second from the token byte count to a ring of the objects
 * of that size, where LookupEntry finds an existing program by its tokens. DropReference ends a
 * program's life by taking it out of the second map and then deleting it. Declarations, value
 * lists and shader objects are not counted: their map owns them, and replacing or removing the
 * entry deletes the value.
 */
#include "shader/program/ShaderStore.h"

#include <string.h>

#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsShaderSubstitution.h"
#include "shader/ir/ShaderIr.h"
#include "shader/program/CompileSeams.h"
#include "shader/program/VertexDeclaration.h"

// ---------------------------------------------------------------------------
// Program objects

NotifierC::~NotifierC() {
    ReleaseContents();
    // ReleaseContents leaves the constant key in place, so the destructor has to give it back
    // itself.
    oConstKey.Release();
}

void NotifierC::ReleaseContents() {
    // The set placed by NewProgramObject lies in the object's own allocation, so it is released
    // without a Free; the link tables and tokens are separate allocations and need one.
    if (poSet != nullptr) poSet->Release();
    if (poLinkTables != nullptr) {
        poLinkTables->Release();
        g_poAllocator->Free(poLinkTables);
    }
    if (puiTokens != nullptr) g_poAllocator->Free(puiTokens);
    poSet = nullptr;
    poLinkTables = nullptr;
    puiTokens = nullptr;
    poConstantRanges = nullptr;
    uiConstantRangeCount = 0;
    pvBindingInfo = nullptr;
    poDeclaration = nullptr;
    uiSubstituted = uiDeclaredInputs = 0;
    // The byte count is the object's key in the size map. An object still in the index must be
    // taken out before this runs, or RemoveFromSizeMap would search under size 0 and miss it.
    uiTokenBytes = 0;
    uiOutputFlagA = uiOutputFlagB = 0;
}

// Builds the header, the set and the program records in one block, so deleting the object ends all
// of them together. The object starts with a reference count of 1, which belongs to the caller.
NotifierC* NewProgramObject(MUINT32 uiOutputBytes, MUINT32 uiPrograms, MUINT8** ppCursor) {
    *ppCursor = nullptr;
    if (g_poAllocator == nullptr || uiPrograms > HwProgramSet::kMaxPrograms) return nullptr;
    // Room for the header, the output, and the 8-byte alignment of the set,
    // its records and each block.
    const MUINT64 size =
        MUINT64{kProgramObjectHeaderBytes} + sizeof(HwProgramSet) + uiOutputBytes + 8 * (MUINT64{uiPrograms} + 2);
    if (size > 0xFFFFFFFFu) return nullptr;
    void* block = g_poAllocator->Alloc(static_cast<MUINT32>(size));
    if (block == nullptr) return nullptr;
    NotifierC* o = ::new (block) NotifierC();
    MUINT8* cursor = o->Storage();
    HwProgramSet* set = ::new (cursor) HwProgramSet{};
    cursor += sizeof(HwProgramSet);
    set->Init(&cursor, uiPrograms);
    o->poSet = set;
    *ppCursor = cursor;
    return o;
}

// ---------------------------------------------------------------------------
// Store

namespace {

// Links the object in at the tail of the ring, before the list's own sentinel, so a walk from
// oRing.pNext meets the oldest object first. The reference count is left alone: the index holds no
// reference.
MBOOL AttachNode(ShaderStore::SizeList* l, NotifierC* o) {
    auto* n = static_cast<ShaderStore::SizeNode*>(g_poAllocator->Alloc(sizeof(ShaderStore::SizeNode)));
    if (n == nullptr) return MFALSE;
    n->poObject = o;
    n->pNext = &l->oRing;
    n->pPrev = l->oRing.pPrev;
    l->oRing.pPrev->pNext = n;
    l->oRing.pPrev = n;
    ++l->uiCount;
    return MTRUE;
}

// Frees the nodes and the list header but not the objects, which live by their reference counts.
// The next pointer is read before its node is freed.
void FreeList(ShaderStore::SizeList* l) {
    for (ShaderStore::SizeNode* n = l->oRing.pNext; n != &l->oRing;) {
        ShaderStore::SizeNode* next = n->pNext;
        g_poAllocator->Free(n);
        n = next;
    }
    g_poAllocator->Free(l);
}

}  // namespace

// Drops one reference of a program object; the last takes it out of its
// size list and deletes it.
void ShaderStore::DropReference(SizeMap& s, NotifierC* o) {
    if (o == nullptr) return;
    if (o->uiRefCount <= 1) {
        // Must come before the delete: the removal finds the list through the object's token byte
        // count, and a node left behind would point at freed memory.
        RemoveFromSizeMap(s, o);
        delete o;
        return;
    }
    --o->uiRefCount;
}

MBOOL ShaderStore::Init(RsContextHolder* poOwner) {
    if (poOwner == nullptr) return MFALSE;
    m_poOwner = poOwner;
    m_uiMaxVertexPrograms = m_uiMaxPixelPrograms = 0;
    return MTRUE;
}

// Finds a program compiled from the same tokens. A hit adds a reference, which the caller has to
// hand to a handle or drop again.
NotifierC* ShaderStore::LookupEntry(SizeMap& m, const void* pvTokens, MUINT32 uiBytes) {
    SizeMap::Node* n = m.Find(uiBytes);
    if (n == nullptr || pvTokens == nullptr) return nullptr;
    const SizeList* l = n->oValue;
    for (const SizeNode* x = l->oRing.pNext; x != &l->oRing; x = x->pNext) {
        NotifierC* o = x->poObject;
        // Objects in this list have exactly uiBytes bytes of tokens, so the compare stays inside
        // the stored copy. An object without saved tokens is never matched.
        if (o->puiTokens != nullptr && memcmp(o->puiTokens, pvTokens, uiBytes) == 0) {
            ++o->uiRefCount;
            return o;
        }
    }
    return nullptr;
}

// Enters the object under its token byte count, creating the list for the first object of that
// size. A node must never stay behind without a list or with an empty one, since the lookups
// follow its list pointer unchecked; both failure paths therefore undo what they created.
MBOOL ShaderStore::AddToSizeMap(SizeMap& m, NotifierC* o) {
    bool inserted = false;
    SizeMap::Node* n = m.Insert(o->uiTokenBytes, nullptr, &inserted);
    if (n == nullptr) return MFALSE;
    if (n->oValue == nullptr) {
        auto* l = static_cast<SizeList*>(g_poAllocator->Alloc(sizeof(SizeList)));
        if (l == nullptr) {
            m.Erase(n);
            return MFALSE;
        }
        // An empty ring is a sentinel that points at itself both ways, so linking and unlinking
        // need no null checks.
        l->oRing = SizeNode{&l->oRing, &l->oRing, nullptr};
        l->uiCount = 0;
        n->oValue = l;
    }
    if (AttachNode(n->oValue, o)) return MTRUE;
    if (n->oValue->uiCount == 0) {
        FreeList(n->oValue);
        m.Erase(n);
    }
    return MFALSE;
}

// Compares by identity, not by tokens: a different object with equal content does not count, and
// no reference is taken.
MBOOL ShaderStore::InContentIndex(const SizeMap& m, const NotifierC* o) {
    const SizeMap::Node* n = m.Find(o->uiTokenBytes);
    if (n == nullptr) return MFALSE;
    const SizeList* l = n->oValue;
    for (const SizeNode* x = l->oRing.pNext; x != &l->oRing; x = x->pNext)
        if (x->poObject == o) return MTRUE;
    return MFALSE;
}

void ShaderStore::RemoveFromSizeMap(SizeMap& m, NotifierC* o) {
    SizeMap::Node* n = m.Find(o->uiTokenBytes);
    if (n == nullptr) return;
    SizeList* l = n->oValue;
    for (SizeNode* x = l->oRing.pNext; x != &l->oRing;) {
        // Saved first because the node may be freed below. The walk runs on to the end of the ring
        // after a match.
        SizeNode* next = x->pNext;
        if (x->poObject == o) {
            x->pPrev->pNext = x->pNext;
            x->pNext->pPrev = x->pPrev;
            g_poAllocator->Free(x);
            --l->uiCount;
        }
        x = next;
    }
    // The last object of a size takes the list and the map node with it, which keeps every
    // remaining node's list non-empty.
    if (l->uiCount == 0) {
        FreeList(l);
        m.Erase(n);
    }
}

// Every object a handle names lives in the content index, through which the
// teardown destroys it; one entered here for the first time joins it.
MBOOL ShaderStore::AddProgram(ProgramMap& m, SizeMap& s, MUINT32 uiHandle, NotifierC* o) {
    // A null object may be entered too: it gets a handle but no index entry, and DropReference
    // later ignores it.
    if (o != nullptr && !InContentIndex(s, o) && !AddToSizeMap(s, o)) return MFALSE;
    bool inserted = false;
    ProgramMap::Node* n = m.Insert(uiHandle, o, &inserted);
    if (n == nullptr) return MFALSE;
    // Moving a handle from one object to another costs the old one a reference. Entering the same
    // object again must not, because a count of 1 would free it while the handle still names it.
    if (!inserted && n->oValue != o) {
        DropReference(s, n->oValue);
        n->oValue = o;
    }
    return MTRUE;
}

// The handle's node always goes, so no handle is left naming an object that
// a later destruction frees; the object lives while other handles hold it.
MBOOL ShaderStore::DestroyProgram(ProgramMap& m, SizeMap& s, MUINT32 uiHandle) {
    ProgramMap::Node* n = m.Find(uiHandle);
    if (n == nullptr) return MTRUE;
    NotifierC* o = n->oValue;
    m.Erase(n);
    DropReference(s, o);
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Declarations and value lists

namespace {
// Enters an owned value under the handle (a zero handle takes a fresh one),
// deleting what the handle held before; on failure the value is deleted.
template <class T, class Fresh>
MBOOL EnterOwned(RbMap<T*>& m, MUINT32* puiHandle, T* v, Fresh fresh) {
    if (*puiHandle == 0) *puiHandle = fresh();
    bool inserted = false;
    typename RbMap<T*>::Node* n = m.Insert(*puiHandle, v, &inserted);
    if (n == nullptr) {
        delete v;
        return MFALSE;
    }
    if (!inserted) {
        delete n->oValue;
        n->oValue = v;
    }
    return MTRUE;
}

// An unknown handle is ignored, so destroying a declaration or value list twice still succeeds.
template <class T>
void RemoveOwned(RbMap<T*>& m, MUINT32 uiHandle) {
    typename RbMap<T*>::Node* n = m.Find(uiHandle);
    if (n == nullptr) return;
    delete n->oValue;
    m.Erase(n);
}
}  // namespace

MBOOL ShaderStore::DestroyVertexDeclaration(MUINT32 uiHandle) {
    const NotifierB* d = FindVertexDeclaration(uiHandle);
    if (d == nullptr) return MTRUE;
    // No vertex object keeps pointing at the declaration.
    for (SizeMap::Node* n = m_oVertexSizes.First(); n != nullptr; n = m_oVertexSizes.Next(n)) {
        const SizeList* l = n->oValue;
        for (const SizeNode* x = l->oRing.pNext; x != &l->oRing; x = x->pNext)
            if (x->poObject->poDeclaration == d) x->poObject->poDeclaration = nullptr;
    }
    RemoveOwned(m_oDeclarations, uiHandle);
    return MTRUE;
}

NotifierB* ShaderStore::FindVertexDeclaration(MUINT32 uiHandle) const {
    return Lookup(m_oDeclarations, uiHandle, nullptr);
}

MBOOL ShaderStore::CreateValueList(MUINT32* puiHandle, const MUINT32* puiValues, MUINT32 uiCount) {
    if (puiHandle == nullptr) return MFALSE;
    // The old list goes before the arguments are checked, so a rejected call leaves the handle
    // without a list.
    if (*puiHandle != 0) RemoveOwned(m_oValueLists, *puiHandle);
    // Up to 15 values fit the fixed array; a count of 0 makes a valid empty list and needs no
    // source pointer.
    if (uiCount > NotifierD::kMaxValues || (uiCount != 0 && puiValues == nullptr)) return MFALSE;
    NotifierD* l = MNew<NotifierD>();
    if (l == nullptr) return MFALSE;
    if (uiCount != 0) memcpy(l->auiValues, puiValues, uiCount * 4);
    l->uiCount = uiCount;
    // The map owns the list: no pipeline detaching from it deletes it.
    l->m_uiKeepAlive = 1;
    return EnterOwned(m_oValueLists, puiHandle, l, [this] { return FreshHandle(m_oValueLists); });
}

MBOOL ShaderStore::DestroyValueList(MUINT32 uiHandle) {
    RemoveOwned(m_oValueLists, uiHandle);
    return MTRUE;
}

NotifierD* ShaderStore::FindValueList(MUINT32 uiHandle) const { return Lookup(m_oValueLists, uiHandle, nullptr); }

// ---------------------------------------------------------------------------
// Constants and units

namespace {
// The context's float, boolean and integer setters of one stage.
struct StageSetters {
    void (RsContext::*pfnFloat)(MUINT32, MUINT32, const void*, MUINT32);
    void (RsContext::*pfnBool)(MUINT32, MUINT32, const MUINT32*);
    void (RsContext::*pfnInt)(MUINT32, MUINT32, const MINT32*);
};
constexpr StageSetters kPixelSetters{&RsContext::SetPixelShaderConstants, &RsContext::SetPixelShaderBoolConstants,
                                     &RsContext::SetPixelShaderIntConstants};
constexpr StageSetters kVertexSetters{&RsContext::SetVertexShaderConstants, &RsContext::SetVertexShaderBoolConstants,
                                      &RsContext::SetVertexShaderIntConstants};

// The object's own constants to the context: floats, booleans, integers.
const NotifierC* ApplyLinkTables(RsContextHolder* h, const NotifierC* o, const StageSetters& s) {
    RsContext* c = h != nullptr ? h->Context() : nullptr;
    // Null tells ApplyVertexShaderConstants that there is no object or no context, which lets it
    // use the context afterwards without a check of its own.
    if (c == nullptr || o == nullptr) return nullptr;
    if (const ProgramLinkTables* t = o->poLinkTables) {
        for (MUINT32 i = 0; i < t->uiFloatCount; ++i)
            (c->*s.pfnFloat)(t->pFloats[i].uiRegister, 1, t->pFloats[i].auiValue, 0);
        for (MUINT32 i = 0; i < t->uiBoolCount; ++i) (c->*s.pfnBool)(t->pBools[i].uiRegister, 1, &t->pBools[i].uiValue);
        for (MUINT32 i = 0; i < t->uiIntCount; ++i) (c->*s.pfnInt)(t->pInts[i].uiRegister, 1, t->pInts[i].aiValue);
    }
    return o;
}
}  // namespace

void ShaderStore::ApplyPixelShaderConstants(MUINT32 uiHandle) {
    if (uiHandle != 0) ApplyLinkTables(m_poOwner, FindPixelShader(uiHandle, nullptr), kPixelSetters);
}

void ShaderStore::ApplyVertexShaderConstants(MUINT32 uiHandle) {
    if (uiHandle == 0) return;
    const NotifierC* o = ApplyLinkTables(m_poOwner, FindVertexProgram(uiHandle, nullptr), kVertexSetters);
    if (o == nullptr) return;
    // The ranges follow the link tables, so where both set the same float register the range's
    // value is the one set last.
    for (MUINT32 i = 0; i < o->uiConstantRangeCount; ++i) {
        const StoreConstantRange& r = o->poConstantRanges[i];
        m_poOwner->Context()->SetVertexShaderConstants(r.uiStart, r.uiCount, r.pvValues, 0);
    }
}

// Answers 2 without an owner and the caller's fixed-function answer without a shader. Otherwise it
// is 1 as soon as one of the first eight units is bound with a value below 2, else 0: a bound unit
// with value 1 gives 1, while one with value 2 is passed over. A null unit array also gives 0.
MUINT32 ShaderStore::TestBoundUnits(MUINT32 bHasShader, MUINT32 uiFixedFunctionAnswer, const BoundUnitState* poUnits,
                                    MUINT32 uiUnitCount) const {
    if (m_poOwner == nullptr) return 2;
    if (!bHasShader) return uiFixedFunctionAnswer;
    for (MUINT32 i = 0; i < uiUnitCount && i < 8 && poUnits != nullptr; ++i)
        if (poUnits[i].bBound && poUnits[i].uiUnitValue < 2) return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Shader objects

MBOOL ShaderStore::Add(ObjectMap& m, MUINT32 uiHandle, ShaderObject* poObject) {
    bool inserted = false;
    ObjectMap::Node* n = m.Insert(uiHandle, poObject, &inserted);
    if (n == nullptr) return MFALSE;
    if (!inserted) {
        delete n->oValue;
        n->oValue = poObject;
    }
    return MTRUE;
}

// Reports an unknown handle as MFALSE, where DestroyProgram and the other destroy calls return
// MTRUE.
MBOOL ShaderStore::Remove(ObjectMap& m, MUINT32 uiHandle) {
    ObjectMap::Node* n = m.Find(uiHandle);
    if (n == nullptr) return MFALSE;
    delete n->oValue;
    m.Erase(n);
    return MTRUE;
}

MBOOL ShaderStore::CreateShaderObject(MUINT32* puiHandle, const ShaderDescriptor* d, const void* pvElements) {
    if (d == nullptr) return MFALSE;
    ShaderObject* o = MNew<ShaderObject>();
    if (o == nullptr) return MFALSE;
    o->uiHandle = d->uiHandle;
    if (d->uiElementCount != 0 && pvElements != nullptr) {
        // Computed in 64 bits because the allocator takes a 32-bit size: 0x20000000 elements need
        // 0x100000000 bytes, which would be cut to 0. Such a count fails like a missing
        // allocation.
        const MUINT64 ullBytes = MUINT64(d->uiElementCount) * sizeof(MUINT64);
        o->pullElements = ullBytes <= 0xFFFFFFFFu
                              ? static_cast<MUINT64*>(g_poAllocator->Alloc(static_cast<MUINT32>(ullBytes)))
                              : nullptr;
        if (o->pullElements == nullptr) {
            delete o;
            return MFALSE;
        }
        memcpy(o->pullElements, pvElements, static_cast<size_t>(ullBytes));
        o->uiElementCount = d->uiElementCount;
    }
    if (!AddShaderObject(d->uiHandle, o)) {
        delete o;
        return MFALSE;
    }
    *puiHandle = d->uiHandle;
    return MTRUE;
}
