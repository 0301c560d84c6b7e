/*
 * Turns a program's declared inputs into a flat list of copy records, pairing a source offset in
 * the current-attribute block with a destination offset in the vertex. BuildProgramVertexLayout
 * converts the program's attribute entries to groups and hands them to Build, which resolves each
 * covered element by its usage. The conventional pointers and the generics array point into the
 * record array, so they are valid only as long as that array. The position is kept in a record of
 * its own outside the list.
 */
#include "Common/ICD/GL/Vertex/ProgramVertexLayout.h"

#include <cstddef>
#include <cstring>

#include "Common/ICD/GL/swtnl/CurrentAttribState.h"
#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

constexpr MUINT32 kColourSource = offsetof(CurrentAttribRecord, color);
constexpr MUINT32 kSecondarySource = offsetof(CurrentAttribRecord, secondaryColor);
constexpr MUINT32 kNormalSource = offsetof(CurrentAttribRecord, normal);
constexpr MUINT32 kFogSource = offsetof(CurrentAttribRecord, fogCoord);
// Units lie 16 bytes apart, four floats each; unit 2 at 80 puts unit 0 at 48.
constexpr MUINT32 TexCoordSource(MUINT32 uiUnit) { return offsetof(CurrentAttribRecord, texCoords) + 16 * uiUnit; }
constexpr MUINT32 GenericSource(MUINT32 uiLocation) { return offsetof(CurrentAttribRecord, generic) + 16 * uiLocation; }
static_assert(kColourSource == 0 && kSecondarySource == 16 && TexCoordSource(2) == 80);
static_assert(GenericSource(4) == 248 && GenericSource(5) == 264 && GenericSource(6) == 280);

enum : MUINT8 { kPosition = 0, kNormal = 3, kTexCoord = 5, kColour = 10, kFog = 11, kGeneric = 15 };

void FreeBlock(void* pv) {
    if (pv != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(pv);
}

void* AllocBlock(MUINT64 uiBytes) {
    // The size arrives as 64 bits so that a large element count cannot wrap; zero bytes or more
    // than 32 bits can hold gives null, the same answer as a failed allocation.
    if (g_poAllocator == nullptr || uiBytes == 0 || uiBytes > 0xFFFFFFFFu) return nullptr;
    return g_poAllocator->Alloc(static_cast<MUINT32>(uiBytes));
}

}  // namespace

void ProgramVertexLayout::ClearPointers() {
    normal = position = colour = secondaryColour = fogCoord = nullptr;
    for (const ProgramCopyRecord*& p : texCoord) p = nullptr;
}

void ProgramVertexLayout::Init() {
    generics = nullptr;
    genericCount = 0;
    readsPosition = 0;
    copyCount = 0;
    copyRecords = nullptr;
}

// Nulling the arrays after freeing them makes a second call harmless, since FreeBlock skips null.
void ProgramVertexLayout::Release() {
    FreeBlock(generics);
    FreeBlock(copyRecords);
    generics = nullptr;
    copyRecords = nullptr;
    genericCount = 0;
    copyCount = 0;
}

void ProgramVertexLayout::Build(const void*, const ProgramInputGroup* poGroups, MINT32 iGroupCount,
                                const VertexInputElement* poElements, MUINT32 uiElementCount) {
    const MUINT32 n = poElements != nullptr ? uiElementCount : 0;
    // Nothing of the previous layout survives a rebuild, whatever fails below.
    FreeBlock(generics);
    FreeBlock(copyRecords);
    generics = nullptr;
    copyRecords = nullptr;
    genericCount = 0;
    copyCount = 0;
    readsPosition = 0;
    ClearPointers();

    // One entry per element is enough for both arrays, as k never passes n. With n = 0 both
    // allocations answer null and the layout stays empty.
    generics = static_cast<const ProgramCopyRecord**>(AllocBlock(MUINT64{n} * sizeof(*generics)));
    copyRecords = static_cast<ProgramCopyRecord*>(AllocBlock(MUINT64{n} * sizeof(*copyRecords)));
    // Either array missing leaves an empty layout: the walk then copies
    // nothing and nothing is stored through a null array.
    if (generics == nullptr || copyRecords == nullptr) return;
    std::memset(static_cast<void*>(generics), 0, n * sizeof(*generics));
    std::memset(static_cast<void*>(copyRecords), 0, n * sizeof(*copyRecords));
    if (iGroupCount < 1 || poGroups == nullptr) return;

    MUINT32 k = 0;
    for (MINT32 g = 0; g < iGroupCount; ++g) {
        const ProgramInputGroup& oGroup = poGroups[g];
        // An array group covers arraySize elements, none when the size is below 1; any other group
        // covers one. A three-column matrix at location 2 yields locations 2, 3 and 4.
        const MINT32 iCovered = oGroup.isArray ? (oGroup.arraySize < 1 ? 0 : oGroup.arraySize) : 1;
        for (MINT32 j = 0; j < iCovered; ++j) {
            const MINT64 iElement = MINT64{oGroup.firstElement} + j;
            // Groups may overlap or point outside the element list, so both the element index and
            // the record count are checked. The 64-bit sum keeps a large firstElement from
            // overflowing.
            if (iElement < 0 || iElement >= MINT64{n} || k >= n) continue;
            const VertexInputElement& e = poElements[iElement];
            ProgramCopyRecord& r = copyRecords[k];
            const MUINT32 uiDst = e.offset;
            switch (e.usage) {
            case kPosition:
                // The continue leaves k unchanged, so the position uses no list entry and is not
                // part of copyCount; a walker has to handle it through readsPosition or position.
                positionRecord = {3, 0, uiDst};
                readsPosition = 1;
                position = &positionRecord;
                continue;
            case kNormal:
                r = {2, kNormalSource, uiDst};
                normal = &r;
                break;
            case kTexCoord:
                if (e.usageIndex >= kTextureUnits) continue;
                r = {3, TexCoordSource(e.usageIndex), uiDst};
                texCoord[e.usageIndex] = &r;
                break;
            case kColour:
                // Usage index 0 is the primary colour; any other index is taken as the secondary
                // one.
                r = {3, e.usageIndex == 0 ? kColourSource : kSecondarySource, uiDst};
                (e.usageIndex == 0 ? colour : secondaryColour) = &r;
                break;
            case kFog:
                r = {0, kFogSource, uiDst};
                fogCoord = &r;
                break;
            case kGeneric: {
                const MINT64 iLocation = MINT64{oGroup.locationBase} + j;
                // GL index 0 (location -1) is the vertex, copied as gl_Vertex is.
                if (iLocation == -1) {
                    positionRecord = {3, 0, uiDst};
                    readsPosition = 1;
                    position = &positionRecord;
                    continue;
                }
                // A location outside the 15 generic values has no source to read.
                if (iLocation < 0 || iLocation >= kGenericAttributes) continue;
                // The low two bits of the element type serve as the word count less one: type 2
                // copies three words, type 3 four. Location 4 reads from offset 248.
                r = {static_cast<MUINT32>(e.type & 3), GenericSource(static_cast<MUINT32>(iLocation)), uiDst};
                generics[genericCount++] = &r;
                break;
            }
            default: continue;
            }
            // Reached only by inputs that filled a record; the ones skipped with continue leave
            // the entry to be used by the next input.
            ++k;
        }
    }
    copyCount = k;
}

void BuildProgramVertexLayout(GLSLProgramObject& oProgram) {
    ProgramInputGroup aoGroups[GLSLProgramObject::kAttributeEntries];
    MINT32 iGroups = oProgram.m_iAttributeCount;
    if (iGroups < 0) iGroups = 0;
    // The clamp keeps the group count within the local array, whatever count the program holds.
    if (iGroups > static_cast<MINT32>(GLSLProgramObject::kAttributeEntries))
        iGroups = GLSLProgramObject::kAttributeEntries;
    for (MINT32 i = 0; i < iGroups; ++i) {
        const GLSLAttributeEntry& a = oProgram.m_aoAttributes[i];
        aoGroups[i] = {a.internalLocation, a.matrix, a.matrix ? a.size : 1, a.firstElement};
    }
    const auto& aoElements = oProgram.Declaration();
    oProgram.VertexLayout().Build(nullptr, aoGroups, iGroups, aoElements.data(),
                                  static_cast<MUINT32>(aoElements.size()));
}
