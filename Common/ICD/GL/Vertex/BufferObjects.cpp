/*
 * Keeps buffer objects as a system copy plus a device copy and files them under names. Creation
 * enters an object in the ARB or ATI map and in m_oIds; deletion takes it out of both and then
 * drops the table's reference, so storage lasts until the final Release. Data goes into the system
 * copy first and is sent from there to the device through WGLICDLink. The maps do no locking
 * themselves: the table's operations take m_oOuter first, then m_oInner around map access.
 */
#include "Common/ICD/GL/Vertex/BufferObjects.h"

#include <string.h>

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"

using namespace glbuffer;

// ---- GLObjectBuffer ------------------------------------------------------------

void GLObjectBuffer::InitObjectBuffer() {
    // Must not run on an object with storage: the system pointer and device id would be wiped
    // without being freed.
    memset(static_cast<void*>(this), 0, sizeof(*this));
    m_eUsage = STATIC_DRAW;
    m_eAccess = READ_WRITE;
    // This reference belongs to the creator. It becomes the table's once the maps hold the object,
    // and failure paths give it back with Release.
    m_iRefs = 1;
}

MUINT32 GLObjectBuffer::PlacementOf(GLenum eUsage) {
    // Usages 0x88E0 to 0x88E2 count as static along with 0x88E4 to 0x88E6. GL_DYNAMIC_DRAW,
    // 0x88E8, lies outside both ranges and so sets the flag and yields placement 2.
    const bool bStatic =
        (eUsage >= 0x88E0 && eUsage <= 0x88E2) || (eUsage >= 0x88E4 && eUsage <= 0x88E6) || eUsage == STATIC_ATI;
    m_ucDynamic = bStatic ? 0 : 1;
    // The target decides before the usage, so it must be set before CreateStorage. Objects from
    // CreateObjectBuffer still have target 0 there and get a vertex placement.
    if (m_eTarget == ELEMENT_ARRAY_BUFFER) return kPlacementIndices;
    return bStatic ? kPlacementStaticVertices : kPlacementDynamicVertices;
}

// Returns 1 as soon as the system copy exists, even when the device allocation failed;
// m_uiAllocStatus and m_ucDeviceLost tell the two cases apart.
MUINT32 GLObjectBuffer::CreateStorage(MUINT32 uiSize, const void* pvData, GLenum eUsage) {
    // The old storage goes first, so a later failure leaves the object with none, and pvData must
    // not point into the old system copy.
    ReleaseStorage();
    // A zero-byte store still gets a block, so that every object with storage
    // has a system copy. The block holds whole 32-bit words: the device copy
    // of an index buffer lives in it and is made of such words.
    const MUINT64 ullBlock = uiSize == 0 ? 4 : (MUINT64(uiSize) + 3) & ~MUINT64(3);
    // A size of 5 rounds to 8. A size of 0xFFFFFFFE rounds to 0x100000000, which the cast to 32
    // bits would turn into 0, so it is refused.
    if (ullBlock > 0xFFFFFFFFull) return 0;
    MUINT8* pucSystem =
        static_cast<MUINT8*>(g_poAllocator != nullptr ? g_poAllocator->Alloc(MUINT32(ullBlock)) : nullptr);
    if (pucSystem == nullptr) return 0;
    m_pucSystem = pucSystem;
    m_uiSize = uiSize;
    if (pvData != nullptr)
        memcpy(m_pucSystem, pvData, uiSize);
    else
        memset(m_pucSystem, 0, uiSize);
    // Clears the rounding bytes, for example bytes 5 to 7 of a 5-byte store, or all four of an
    // empty one.
    memset(m_pucSystem + uiSize, 0, size_t(ullBlock - uiSize));
    m_eUsage = eUsage;
    WGLICDLink& roLink = WGLICDLink::Instance();
    m_uiDeviceId = roLink.AllocateId(kBufferIdPool);
    CQelOglEscBufferAlloc oAlloc;
    oAlloc.uiSize = uiSize;
    oAlloc.pvData = m_pucSystem;
    oAlloc.uiUsage = PlacementOf(eUsage);
    m_ucIndexPlacement = oAlloc.uiUsage == kPlacementIndices ? 1 : 0;
    oAlloc.uiHandle = m_uiDeviceId;
    // Without an id there is no device copy; the object works from its system copy.
    if (m_uiDeviceId == 0 || roLink.CallDriver(oAlloc) != 0) {
        // A nonzero id stays with the object although the device has no copy under it;
        // ReleaseStorage then skips the release escape but still returns the id to the pool.
        m_uiAllocStatus = kAllocationFailed;
        m_ucDeviceLost = 1;
    } else {
        m_uiAllocStatus = 0;
        m_ucDeviceLost = 0;
    }
    return 1;
}

// A null system pointer means no storage, so this may run on a fresh object or twice in a row.
void GLObjectBuffer::ReleaseStorage() {
    if (m_pucSystem != nullptr) {
        WGLICDLink& roLink = WGLICDLink::Instance();
        if (m_uiDeviceId != 0) {
            if (!m_ucDeviceLost) {
                // The device copy is released before its id returns to the pool, since the id may
                // then be given to another buffer.
                CQelOglEscBufferRelease oRelease(m_uiDeviceId);
                roLink.CallDriver(oRelease);
            }
            roLink.FreeId(kBufferIdPool, m_uiDeviceId);
        }
        g_poAllocator->Free(m_pucSystem);
    }
    m_uiDeviceId = 0;
    m_ucDeviceLost = 0;
    m_uiSize = 0;
    m_pucSystem = nullptr;
    m_ucMapped = 0;
    m_ucIndexPlacement = 0;
}

// An object without a device copy still succeeds here, because its system copy has been updated.
bool GLObjectBuffer::Upload(const void* pvData, MUINT32 uiCount, MUINT32 uiOffset, bool bDiscard) {
    if (m_pucSystem == nullptr) return false;
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus count 0x20 would wrap to 0x10 in 32 bits
    // and pass the test.
    if (static_cast<MUINT64>(uiOffset) + uiCount > m_uiSize) return false;
    // Null data means the system copy already holds the bytes and the range just has to be sent.
    // memmove allows a source that overlaps the system copy.
    if (pvData != nullptr) memmove(m_pucSystem + uiOffset, pvData, uiCount);
    if (m_ucDeviceLost || m_uiAllocStatus == kAllocationFailed) return true;
    CQelOglEscBufferData oData;
    oData.uiHandle = m_uiDeviceId;
    oData.uiOffset = uiOffset;
    oData.uiSize = uiCount;
    // The device may drop the old contents only of a dynamic object and only
    // when the whole store is rewritten.
    oData.bDiscard = bDiscard && m_ucDynamic && uiOffset == 0 && uiCount == m_uiSize ? 1 : 0;
    oData.pvData = m_pucSystem + uiOffset;
    return WGLICDLink::Instance().CallDriver(oData) == 0;
}

void GLObjectBuffer::AddRef() { __atomic_add_fetch(&m_iRefs, 1, __ATOMIC_ACQ_REL); }

// The one caller that brings the count to 0 frees the object, so nobody may touch it after giving
// up their own reference. A count that has reached 0 cannot be revived by AddRef.
void GLObjectBuffer::Release() {
    if (__atomic_sub_fetch(&m_iRefs, 1, __ATOMIC_ACQ_REL) != 0) return;
    ReleaseStorage();
    g_poAllocator->Free(this);
}

namespace {

// No constructor runs on the allocated memory; InitObjectBuffer supplies the whole starting state.
GLObjectBuffer* NewObject() {
    GLObjectBuffer* po =
        static_cast<GLObjectBuffer*>(g_poAllocator != nullptr ? g_poAllocator->Alloc(sizeof(GLObjectBuffer)) : nullptr);
    if (po != nullptr) po->InitObjectBuffer();
    return po;
}

}  // namespace

// ---- ObjectBufferNameMap -----------------------------------------------------

ObjectBufferNameMap::~ObjectBufferNameMap() {
    // Frees the nodes but not the objects, whose references the owner of the map must drop
    // beforehand.
    for (MUINT32 b = 0; b < m_uiBuckets; ++b) {
        for (Node* po = m_ppoBuckets[b]; po != nullptr;) {
            Node* poNext = po->next;
            g_poAllocator->Free(po);
            po = poNext;
        }
    }
    if (m_ppoBuckets != nullptr) g_poAllocator->Free(m_ppoBuckets);
}

// Finds reserved names too, which is how Contains differs from Lookup. The bucket test avoids a
// modulo by zero before the first insertion.
ObjectBufferNameMap::Node* ObjectBufferNameMap::Find(GLuint uiName) const {
    if (m_uiBuckets == 0) return nullptr;
    for (Node* po = m_ppoBuckets[uiName % m_uiBuckets]; po != nullptr; po = po->next)
        if (po->name == uiName) return po;
    return nullptr;
}

GLObjectBuffer* ObjectBufferNameMap::Lookup(GLuint uiName) const {
    const Node* po = Find(uiName);
    return po != nullptr ? po->object : nullptr;
}

// The result says whether there is a table to insert into, not whether it grew. Sizes run 11, 23,
// 47 and so on.
bool ObjectBufferNameMap::Grow() {
    // 11 buckets at the start; past load factor 1.0 about twice as many.
    const MUINT32 uiBuckets = m_uiBuckets == 0 ? 11 : m_uiBuckets * 2 + 1;
    if (uiBuckets > (1u << 26)) return m_uiBuckets != 0;  // keep chaining past this size
    Node** ppo =
        static_cast<Node**>(g_poAllocator != nullptr ? g_poAllocator->Alloc(uiBuckets * sizeof(Node*)) : nullptr);
    if (ppo == nullptr) return m_uiBuckets != 0;  // a full table still works, only slower
    memset(ppo, 0, uiBuckets * sizeof(Node*));
    for (MUINT32 b = 0; b < m_uiBuckets; ++b) {
        for (Node* po = m_ppoBuckets[b]; po != nullptr;) {
            Node* poNext = po->next;
            // The existing nodes are relinked, so nothing can fail halfway. Name 12 moves from
            // bucket 1 of 11 to bucket 12 of 23.
            po->next = ppo[po->name % uiBuckets];
            ppo[po->name % uiBuckets] = po;
            po = poNext;
        }
    }
    if (m_ppoBuckets != nullptr) g_poAllocator->Free(m_ppoBuckets);
    m_ppoBuckets = ppo;
    m_uiBuckets = uiBuckets;
    return true;
}

bool ObjectBufferNameMap::Insert(GLuint uiName, GLObjectBuffer* poObject) {
    if (Node* po = Find(uiName)) {
        // A name with an object is refused; a reservation is filled in place and leaves the count
        // alone.
        if (po->object != nullptr) return false;
        po->object = poObject;
        return true;
    }
    // The first name creates the 11 buckets and the twelfth makes them 23. Growth must come before
    // the bucket index is computed below.
    if (m_uiCount + 1 > m_uiBuckets && !Grow()) return false;
    Node* po = static_cast<Node*>(g_poAllocator->Alloc(sizeof(Node)));
    if (po == nullptr) return false;
    po->name = uiName;
    po->object = poObject;
    po->next = m_ppoBuckets[uiName % m_uiBuckets];
    m_ppoBuckets[uiName % m_uiBuckets] = po;
    m_uiCount += 1;
    return true;
}

// Moves the hint past each name it tries. With hint 3 and names 3 and 4 taken, it returns 5 and
// leaves the hint at 6. The name is not yet entered in the map.
GLuint ObjectBufferNameMap::NextFree() {
    while (!m_bExhausted) {
        const GLuint uiName = m_uiHint;
        if (uiName == 0xFFFFFFFFu)
            m_bExhausted = true;  // the counter would wrap to 0
        else
            m_uiHint = uiName + 1;
        if (!Contains(uiName)) return uiName;
    }
    return 0;
}

GLuint ObjectBufferNameMap::InsertNew(GLObjectBuffer* poObject) {
    const GLuint uiHint = m_uiHint;
    const bool bExhausted = m_bExhausted;
    const GLuint uiName = NextFree();
    if (uiName == 0) return 0;
    // The name is known to be free, so this fails for want of memory; restoring the hint keeps the
    // name available.
    if (!Insert(uiName, poObject)) {
        m_uiHint = uiHint;
        m_bExhausted = bExhausted;
        return 0;
    }
    return uiName;
}

MUINT32 ObjectBufferNameMap::Reserve(MUINT32 n, GLuint* puiNames) {
    for (MUINT32 i = 0; i < n; ++i) {
        const GLuint uiName = InsertNew(nullptr);
        // Names reserved so far stay reserved, and the rest of puiNames is left unwritten.
        if (uiName == 0) return i;
        puiNames[i] = uiName;
    }
    return n;
}

void ObjectBufferNameMap::Erase(GLuint uiName) {
    if (m_uiBuckets == 0) return;
    // Walking the links rather than the nodes lets the first node of a chain be removed like any
    // other. The object's reference is left to the caller.
    for (Node** ppo = &m_ppoBuckets[uiName % m_uiBuckets]; *ppo != nullptr; ppo = &(*ppo)->next) {
        if ((*ppo)->name != uiName) continue;
        Node* po = *ppo;
        *ppo = po->next;
        g_poAllocator->Free(po);
        m_uiCount -= 1;
        // Client names are given again lowest first; internal ids never.
        if (m_bReuse && (m_bExhausted || uiName < m_uiHint)) {
            // With hint 8, erasing 3 makes 3 the next name tried. The exhausted test above is
            // needed for name 0xFFFFFFFF, which is not below a hint that stopped there.
            m_uiHint = uiName;
            m_bExhausted = false;
        }
        return;
    }
}

// ---- BufferObjectTable -------------------------------------------------------

BufferObjectTable::BufferObjectTable() {
    InitializeCriticalSection(&m_oInner);
    InitializeCriticalSection(&m_oOuter);
}

// m_oIds has one entry for each object of either kind, so walking it releases each object once;
// reserved ARB names do not appear in it.
BufferObjectTable::~BufferObjectTable() {
    // The table's reference of every object still named; bindings that
    // outlive the table keep theirs.
    m_oIds.ForEach([](GLObjectBuffer* po) { po->Release(); });
    DeleteCriticalSection(&m_oInner);
    DeleteCriticalSection(&m_oOuter);
}

// The returned pointer carries no reference of its own; the one it was created with now belongs to
// the table.
GLObjectBuffer* BufferObjectTable::CreateArbBuffer(GLuint uiName) {
    CriticalSectionGuard oOuter(&m_oOuter);
    GLObjectBuffer* po = NewObject();
    if (po == nullptr) return nullptr;
    {
        CriticalSectionGuard oInner(&m_oInner);
        // Must be read before Insert, which turns a reservation into an ordinary entry.
        const bool bReserved = m_oArb.Contains(uiName);
        if (m_oArb.Insert(uiName, po)) {
            const GLuint uiId = m_oIds.InsertNew(po);
            if (uiId != 0) {
                po->m_uiId = uiId;
                po->m_uiKind = 1;
                po->m_uiName = uiName;
                return po;
            }
            // The name goes back to what it was: free, or reserved by glGenBuffers.
            m_oArb.Erase(uiName);
            if (bReserved) m_oArb.Insert(uiName, nullptr);
        }
    }
    // The object is in no map here, so this drops its last reference and frees it.
    po->Release();
    return nullptr;
}

GLuint BufferObjectTable::CreateObjectBuffer(MUINT32 uiSize, const void* pvData, GLenum eUsage) {
    CriticalSectionGuard oOuter(&m_oOuter);
    GLObjectBuffer* po = NewObject();
    if (po == nullptr) return 0;
    // Storage is made before m_oInner is taken, so the driver call does not hold up the map lock.
    if (!po->CreateStorage(uiSize, pvData, eUsage)) {
        po->Release();
        return 0;
    }
    CriticalSectionGuard oInner(&m_oInner);
    const GLuint uiName = m_oAti.InsertNew(po);
    const GLuint uiId = uiName != 0 ? m_oIds.InsertNew(po) : 0;
    // An id of 0 covers both failures: no name, or a name without an id, which is then given back.
    if (uiId == 0) {
        if (uiName != 0) m_oAti.Erase(uiName);
        po->Release();
        return 0;
    }
    po->m_uiKind = 0;
    po->m_uiId = uiId;
    po->m_uiName = uiName;
    return uiName;
}

bool BufferObjectTable::DeleteArbBuffer(GLuint uiName) {
    CriticalSectionGuard oOuter(&m_oOuter);
    GLObjectBuffer* po;
    {
        CriticalSectionGuard oInner(&m_oInner);
        po = m_oArb.Lookup(uiName);
        // A name that is merely reserved also ends here and stays reserved.
        if (po == nullptr) return false;
        m_oArb.Erase(uiName);
        m_oIds.Erase(po->m_uiId);
    }
    // With both entries gone, no lookup can reach the object any more. Bindings that still hold
    // references keep its storage alive.
    po->Release();
    return true;
}

bool BufferObjectTable::FreeObjectBuffer(GLuint uiName) {
    CriticalSectionGuard oOuter(&m_oOuter);
    GLObjectBuffer* po;
    {
        CriticalSectionGuard oInner(&m_oInner);
        po = m_oAti.Lookup(uiName);
        if (po == nullptr) return false;
        m_oAti.Erase(uiName);
        // The name may be given out again, but the id is not, so an old id finds nothing instead
        // of a newer buffer.
        m_oIds.Erase(po->m_uiId);
    }
    po->Release();
    return true;
}

MUINT32 BufferObjectTable::GenArbNames(MUINT32 n, GLuint* puiNames) {
    CriticalSectionGuard oOuter(&m_oOuter);
    CriticalSectionGuard oInner(&m_oInner);
    return m_oArb.Reserve(n, puiNames);
}

bool BufferObjectTable::IsArbBuffer(GLuint uiName) {
    CriticalSectionGuard oOuter(&m_oOuter);
    CriticalSectionGuard oInner(&m_oInner);
    return m_oArb.Lookup(uiName) != nullptr;
}

bool BufferObjectTable::IsObjectBuffer(GLuint uiName) {
    CriticalSectionGuard oOuter(&m_oOuter);
    CriticalSectionGuard oInner(&m_oInner);
    return m_oAti.Lookup(uiName) != nullptr;
}

namespace {
// Call with the table's locks held, so that the reference is added before a deletion can drop the
// last one.
GLObjectBuffer* Retained(GLObjectBuffer* po) {
    if (po != nullptr) po->AddRef();
    return po;
}
}  // namespace

GLObjectBuffer* BufferObjectTable::RetainArb(GLuint uiName) {
    CriticalSectionGuard oOuter(&m_oOuter);
    CriticalSectionGuard oInner(&m_oInner);
    return Retained(m_oArb.Lookup(uiName));
}

GLObjectBuffer* BufferObjectTable::RetainObjectBuffer(GLuint uiName) {
    CriticalSectionGuard oOuter(&m_oOuter);
    CriticalSectionGuard oInner(&m_oInner);
    return Retained(m_oAti.Lookup(uiName));
}

GLObjectBuffer* BufferObjectTable::RetainId(MUINT32 uiId) {
    CriticalSectionGuard oOuter(&m_oOuter);
    CriticalSectionGuard oInner(&m_oInner);
    return Retained(m_oIds.Lookup(uiId));
}

// No reference is handed out: the pointer holds only while the object and its present storage
// last. A zero-byte store gives size 0 with a pointer that is not null.
const MUINT8* BufferObjectTable::StorageOf(MUINT32 uiId, MUINT32* puiSize) {
    CriticalSectionGuard oOuter(&m_oOuter);
    GLObjectBuffer* po;
    {
        CriticalSectionGuard oInner(&m_oInner);
        po = m_oIds.Lookup(uiId);
    }
    if (puiSize != nullptr) *puiSize = po != nullptr ? po->m_uiSize : 0;
    return po != nullptr ? po->m_pucSystem : nullptr;
}

const MUINT8* BufferObjectTable::ArbStorage(GLuint uiName, MUINT32* puiSize) {
    CriticalSectionGuard oOuter(&m_oOuter);
    GLObjectBuffer* po;
    {
        CriticalSectionGuard oInner(&m_oInner);
        po = m_oArb.Lookup(uiName);
    }
    if (puiSize != nullptr) *puiSize = po != nullptr ? po->m_uiSize : 0;
    return po != nullptr ? po->m_pucSystem : nullptr;
}

bool BufferObjectTable::UpdateObjectBuffer(GLuint uiName, MUINT32 uiOffset, MUINT32 uiCount, const void* pvData,
                                           GLenum ePreserve) {
    CriticalSectionGuard oOuter(&m_oOuter);
    GLObjectBuffer* po;
    {
        CriticalSectionGuard oInner(&m_oInner);
        po = m_oAti.Lookup(uiName);
    }
    // Null data is refused here although Upload accepts it.
    if (po == nullptr || pvData == nullptr || static_cast<MUINT64>(uiOffset) + uiCount > po->m_uiSize) return false;
    // If the device refuses the range, the result is false with the system copy already changed.
    return po->Upload(pvData, uiCount, uiOffset, ePreserve == DISCARD_ATI);
}
