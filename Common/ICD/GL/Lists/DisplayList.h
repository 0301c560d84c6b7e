// A display list: its nodes (ListNodes.h) appended into blocks taken from
// the process allocator, at least 32768 bytes each. A full block leads to
// the next through a NextBlock node at its used end; the last kNextBlockBytes
// of every block stay free for that node, so a node never straddles two
// blocks. Finish ends the list with an EndOfList node and cuts the last block
// to its used size. Besides its storage the list keeps the attribute-usage
// tracking of its geometry: one vertex format code per attribute slot.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/Lists/ListNodes.h"
#include "Common/ICD/OS/Lists/GLNameTable.h"
#include "core/runtime/GlobalAllocator.h"

struct DisplayListEntry;
struct GLCurrentRecord;

// An executor: given the address P of a node's word 2, it runs the node
// and returns the next node's address, or null at the end of the list.
using DisplayListExecutor = const MUINT32* (*)(const MUINT32* P);
// By opcode, then the executors of no opcode of their own; a node's word 1
// indexes it.
//
// The glBegin node that opens a recorded array draw (glDrawArrays,
// glDrawElements and their range, multi and element-array forms) keeps the
// Begin opcode and payload but takes its own executor: the draw is one
// command, and between glBegin and glEnd that command is refused with
// GL_INVALID_OPERATION and has no effect. Run as separate commands, its
// nested glBegin would be refused alone while its vertices joined the
// caller's primitive and its glEnd ended it.
constexpr MUINT32 kArrayDrawBeginExecutor = listnode::kOpcodes;
constexpr MUINT32 kExecutors = listnode::kOpcodes + 1;
extern const DisplayListExecutor DisplayListExecutorTable[kExecutors];
// Whether the node at puiNode opens a recorded array draw that the calling
// thread must refuse now (it is between glBegin and glEnd); if so, the error
// is recorded. The draw's nodes then run to its glEnd node.
bool RefusesArrayDraw(const MUINT32* puiNode);

class DisplayList;

// An object that depends on a list (a buffer or cache entry the geometry
// optimizer made for it): told when the list goes away, with the address of
// the list's attachment head.
class DisplayListAttachment {
public:
    virtual void ListReleased(void* pvHead) = 0;

protected:
    ~DisplayListAttachment() = default;
};

// The geometry optimizer's turn before the first walk of a list: true when
// it has run the list itself.
bool OptimizeAtFirstExecution(DisplayList* poList, DisplayListEntry* poEntry, GLCurrentRecord* poRecord);

// Attribute slots of the usage tracking and the geometry converter.
namespace attribslot {
constexpr MUINT32 kPosition = 0, kNormal = 1, kColor = 2, kSecondaryColor = 3, kTexCoord0 = 4, kFogCoord = 12,
                  kGeneric1 = 13, kCount = 29;
constexpr MUINT8 kAbsent = 255;
}  // namespace attribslot

// The display-list options of the GL configuration: bit 0 of the option
// byte leaves new lists untracked (never optimized), bit 1 keeps batches out
// of video memory, bit 2 indexes batches, bit 4 makes the video-memory
// threshold a vertex count instead of a byte count.
struct DisplayListOptions {
    MUINT8 optionByte = 1;
    MUINT16 batchThreshold = 0;
};
extern DisplayListOptions g_oDisplayListOptions;

// The gap flags of a primitive record: what was recorded between the
// previous primitive and this one.
namespace gapflag {
constexpr MUINT32 kLoadName = 1u << 0;  // one glLoadName
constexpr MUINT32 kNormal = 1u << 1;    // one glNormal
constexpr MUINT32 kStateShift = 30;     // 0 nothing else, 1 other commands (a group starts), 2 new formats
constexpr MUINT32 State(MUINT32 uiFlags) { return uiFlags >> kStateShift; }
constexpr MUINT32 WithState(MUINT32 uiFlags, MUINT32 uiState) {
    return (uiFlags & ~(3u << kStateShift)) | uiState << kStateShift;
}
}  // namespace gapflag

// One glBegin/glEnd primitive of a tracked list (and the open one).
struct PrimitiveRecord {
    GLenum mode;
    MUINT32 vertexCount;
    MUINT8 slotFormats[attribslot::kCount];
    bool convertible;
    MUINT32 gapFlags;
    MUINT32 groupPrimitives;  // the optimizer's work fields
    MUINT32 groupVertices;
    MUINT32 primitiveBytes;  // its nodes from glBegin to glEnd, NextBlock nodes not counted
    MUINT32 groupKeptBytes;
    MUINT32* beginNode;  // null for a glEnd without glBegin
    MUINT8* beginBlock;
};

class DisplayList : public DisplayListObject {
public:
    static constexpr MUINT32 kBlockBytes = 32768;
    // The largest node: its size and the next-block room fit a 32-bit capacity.
    static constexpr MUINT64 kMaxNodeBytes = 0x7FFFFFFF;

    DisplayList();
    ~DisplayList() override {
        NotifyObjects(true);
        Release();
    }
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;

    // Appends a node with the given header (opcode << 16 | F) and a variable
    // part of uiVariableBytes bytes (listnode::kFixedNode: none); returns
    // its first fixed payload word, for the caller to fill with the F words
    // and then the variable bytes. Null when no block can be had or the node
    // is too large; the list is then unchanged.
    MUINT32* AllocNode(MUINT32 uiHeader, MUINT32 uiVariableBytes = listnode::kFixedNode);
    // AllocNode, then the command note of the primitive tracking.
    MUINT32* AllocNodeNoteCommand(MUINT32 uiHeader, MUINT32 uiVariableBytes = listnode::kFixedNode);

    // The node after puiNode in list order: null after EndOfList and for a
    // null node; after NextBlock the next block's start, also stored
    // through ppuiNextBlock when given.
    static MUINT32* NextNode(const MUINT32* puiNode, MUINT32** ppuiNextBlock = nullptr);
    // The bytes a node occupies.
    static MUINT32 NodeBytes(const MUINT32* puiNode);
    bool IsInCurrentBlock(const void* pvAddress) const {
        const MUINT8* puc = static_cast<const MUINT8*>(pvAddress);
        return m_pucCurrent != nullptr && puc >= m_pucCurrent && puc < m_pucCurrent + m_uiCapacity;
    }

    // glEndList: the EndOfList node, then the last block cut to its used size.
    void Finish();
    // Frees the blocks after the one holding puiNode, and that block too
    // when bReleaseFirst is set.
    void ReleaseFrom(const MUINT32* puiNode, bool bReleaseFirst);
    // Frees every block; the list is empty again.
    void Release();
    // The name's entry lets the list go: its attached objects are told, the
    // attachments freed, the storage released.
    void ReleaseContents() override {
        NotifyObjects(true);
        Release();
    }

    // Objects that depend on the list, in the order attached. Attaching
    // fails (false) only when no record can be had.
    bool AttachObject(DisplayListAttachment* poObject);
    // Removes every attachment of the object.
    void DetachObject(DisplayListAttachment* poObject);
    // Tells every attached object, in order; with bFree the attachments go.
    void NotifyObjects(bool bFree);
    MUINT32 AttachedObjects() const;

    // Runs the list once on the calling thread; before the first walk of a
    // list marked for it, the geometry optimizer may rebuild (and run) it.
    void Execute(DisplayListEntry* poEntry, GLCurrentRecord* poRecord);
    // Set in a list made while the geometry optimizer is on (a tracked
    // list); cleared by the first execution.
    MUINT32 m_uiOptimizeAtFirstExecution = 0;

    // Primitive tracking (PrimitiveTracking.cpp): what each glBegin/glEnd
    // primitive of the list uses, for the geometry optimizer. Every note
    // does nothing when the list is not tracked.
    bool Tracked() const { return m_bTracking; }
    void NoteCommand();
    void NoteNormal();
    void NoteColor(MUINT32 uiComponents);  // 3: three floats; 4: four floats or four bytes
    void NoteColor4() { NoteColor(4); }
    void NoteSecondaryColor();
    void NoteTexCoord0(MUINT32 uiComponents) { NoteTexCoord(0, uiComponents); }
    void NoteTexCoord(MUINT32 uiUnit, MUINT32 uiComponents);  // 1-4 components
    void NoteGenericAttrib(MUINT32 uiIndex, MUINT8 ucCode);
    void NoteFogCoord();
    void NoteLoadName();
    void NotePixelRect();
    void NoteVertex();
    // The glBegin and glEnd nodes with their tracking; the payload address,
    // null when no node could be had.
    MUINT32* RecordBegin(GLenum eMode);
    MUINT32* RecordEnd();
    // Whether a primitive of the mode and *puiCount vertices can be drawn as
    // a batch; the vertices to keep in *puiCount.
    static bool PrimitiveVertexFit(GLenum eMode, MUINT32* puiCount);

    MUINT32 PrimitiveRecords() const { return m_uiRecords; }
    PrimitiveRecord* Record(MUINT32 uiIndex) { return uiIndex < m_uiRecords ? &m_poRecords[uiIndex] : nullptr; }
    const PrimitiveRecord& OpenRecord() const { return m_oOpen; }
    bool PrimitiveOpen() const { return m_bPrimitiveOpen; }
    bool HasCandidates() const { return m_bHasCandidates; }
    // Colour nodes noted so far, tracked or not.
    MUINT32 ColorNodes() const { return m_uiColorNodes; }

    // Calls fn(header, fixed payload) for each node in order, NextBlock and
    // EndOfList not included; a list under construction ends at its used end.
    template <class Fn>
    void ForEachNode(Fn fn) const {
        const MUINT32* puiUsedEnd = reinterpret_cast<const MUINT32*>(m_pucCurrent + m_uiUsed);
        for (const MUINT32* p = FirstNode(); p != nullptr && p != puiUsedEnd && p[0] != listnode::kEndOfList;) {
            if (p[0] != listnode::kNextBlock) fn(p[0], p + 2 + (listnode::kVariable[listnode::Opcode(p[0])] ? 1 : 0));
            p = NextNode(p);
        }
    }

    MUINT32* FirstNode() const { return reinterpret_cast<MUINT32*>(m_pucFirst); }
    MUINT8* FirstBlock() const { return m_pucFirst; }
    MUINT8* CurrentBlock() const { return m_pucCurrent; }
    MUINT32* LastNode() const { return m_puiLastNode; }
    MUINT32* LastNextBlockNode() const { return m_puiLastNextBlock; }
    MUINT32 Used() const { return m_uiUsed; }
    MUINT32 Capacity() const { return m_uiCapacity; }
    MUINT32 BytesBefore() const { return m_uiBytesBefore; }
    bool Finished() const { return m_bFinished; }

    // The slot codes of the open (or last) primitive.
    const MUINT8* Codes() const { return m_oOpen.slotFormats; }
    bool Convertible() const { return m_oOpen.convertible; }
    // A node could not be allocated since the list was last emptied.
    bool Incomplete() const { return m_bIncomplete; }
    MUINT32 Commands() const { return m_uiCommands; }
    MUINT32 Blocks() const;

    // The rebuilt list's single block (the optimizer's), in place of the old ones.
    void AdoptBlock(MUINT8* pucBlock, MUINT32 uiBytes);
    // Empties the primitive record map.
    void ClearPrimitiveRecords();
    // An empty list starts tracking as the option byte now says.
    void InitTracking();

private:
    void NoteCode(MUINT32 uiSlot, MUINT8 ucCode);
    void NoteGap(MUINT32 uiBit);
    void StoreOpenRecord();
    void CloseTracking();
    void CarryPrimitiveBytes();
    void TrimPrimitive(MUINT32 uiKeep);
    void FreeBlock(MUINT8* pucBlock);

    MUINT8* m_pucFirst = nullptr;
    MUINT8* m_pucCurrent = nullptr;
    MUINT32* m_puiLastNode = nullptr;
    MUINT32* m_puiLastNextBlock = nullptr;
    MUINT32 m_uiUsed = 0;
    MUINT32 m_uiCapacity = 0;
    MUINT32 m_uiBytesBefore = 0;
    bool m_bFinished = false;

    struct Attachment {
        Attachment* next;
        Attachment* previous;
        DisplayListAttachment* object;
    };
    Attachment* m_poFirstAttachment = nullptr;
    Attachment* m_poLastAttachment = nullptr;

    MUINT32 m_uiCommands = 0;
    bool m_bIncomplete = false;

    // Primitive tracking.
    MUINT32 m_uiUsedAtBegin = 0;
    PrimitiveRecord* m_poRecords = nullptr;  // the record map: index -> record, indices 0 to m_uiRecords - 1
    MUINT32 m_uiRecords = 0;
    MUINT32 m_uiRecordCapacity = 0;
    PrimitiveRecord m_oOpen;
    bool m_bPrimitiveOpen = false;
    MUINT32 m_uiNextPrimitive = 0;
    MUINT32 m_uiVerticesCounted = 0;
    MUINT8 m_aucFirstVertexFormats[attribslot::kCount];
    bool m_bHasCandidates = false;
    bool m_bTracking = false;
    MUINT32 m_uiColorNodes = 0;
};
