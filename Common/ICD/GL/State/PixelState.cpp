/*
 * Keeps the pixel store, pixel transfer and pixel map settings. Store and transfer commands look
 * their parameter name up in a constant table that says which field it sets, and a name with no
 * row is recorded as INVALID_ENUM. Each pixel map owns an allocated array of 32-bit words,
 * integers for the two index maps and float bit patterns for the others; SetMapFrom replaces the
 * array, GetMapValue and MapIndex read it. Transfer changes end by refreshing the identity flag.
 * The constructor can't report a failed allocation, so Allocated is there to be asked afterwards.
 */
#include <iterator>

#include "Common/ICD/GL/State/PixelState.h"

#include <cstring>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/State/GLStateConvert.h"

namespace {

// The order matters: ImageHeight to SkipPixels must stay together and in step with the pointer
// array in PixelStoreState::Set, which is indexed by the distance from ImageHeight.
enum class StoreField : MUINT8 {
    SwapBytes,
    LsbFirst,
    ImageHeight,
    SkipImages,
    RowLength,
    SkipRows,
    SkipPixels,
    Alignment
};

// Ties a parameter name to the half it belongs to (pack or unpack) and the field within it.
struct StoreRow {
    GLenum pname;
    bool pack;
    StoreField field;
};
constexpr StoreRow kStoreRows[] = {
    {0x0D00, true, StoreField::SwapBytes},    {0x0D01, true, StoreField::LsbFirst},
    {0x806C, true, StoreField::ImageHeight},  {0x806B, true, StoreField::SkipImages},
    {0x0D02, true, StoreField::RowLength},    {0x0D03, true, StoreField::SkipRows},
    {0x0D04, true, StoreField::SkipPixels},   {0x0D05, true, StoreField::Alignment},
    {0x0CF0, false, StoreField::SwapBytes},   {0x0CF1, false, StoreField::LsbFirst},
    {0x806E, false, StoreField::ImageHeight}, {0x806D, false, StoreField::SkipImages},
    {0x0CF2, false, StoreField::RowLength},   {0x0CF3, false, StoreField::SkipRows},
    {0x0CF4, false, StoreField::SkipPixels},  {0x0CF5, false, StoreField::Alignment},
};
static_assert(std::size(kStoreRows) == 16, "eight fields in each half");

}  // namespace

// Flags and the alignment are finished inside the switch; the five size fields leave it through
// default and share the check and store below. The error at the end is reached only when no row
// matched.
void PixelStoreState::Set(GLenum ePname, GLint iParam) {
    for (const StoreRow& oRow : kStoreRows) {
        if (oRow.pname != ePname) continue;
        PixelStoreHalf& oHalf = oRow.pack ? pack : unpack;
        switch (oRow.field) {
        case StoreField::SwapBytes: oHalf.swapBytes = iParam != 0; return;
        case StoreField::LsbFirst: oHalf.lsbFirst = iParam != 0; return;
        case StoreField::Alignment:
            if (iParam != 1 && iParam != 2 && iParam != 4 && iParam != 8) {
                m_poErrors->Record(glenum::INVALID_VALUE);
                return;
            }
            oHalf.alignment = iParam;
            return;
        default: break;
        }
        // Zero is accepted for the sizes and skips; a negative value leaves the field as it was.
        if (iParam < 0) {
            m_poErrors->Record(glenum::INVALID_VALUE);
            return;
        }
        // RowLength is enumerator 4 and ImageHeight 2, so the index is 2 and picks rowLength.
        MINT32* apiFields[] = {&oHalf.imageHeight, &oHalf.skipImages, &oHalf.rowLength, &oHalf.skipRows,
                               &oHalf.skipPixels};
        *apiFields[static_cast<MUINT8>(oRow.field) - static_cast<MUINT8>(StoreField::ImageHeight)] = iParam;
        return;
    }
    m_poErrors->Record(glenum::INVALID_ENUM);
}

// Puts another unpack half in place only if its bytes differ. The old half goes to poSave before
// it is overwritten; on false poSave is untouched, so a caller must not put it back then.
bool PixelStoreState::CompareUnpack(const PixelStoreHalf& oUnpack, PixelStoreHalf* poSave) {
    if (std::memcmp(&unpack, &oUnpack, sizeof unpack) == 0) return false;
    if (poSave != nullptr) *poSave = unpack;
    unpack = oUnpack;
    return true;
}

// Each map starts with one entry of 0, so a lookup with the mask size - 1 = 0 finds a valid entry
// before any map is set. A map whose allocation failed keeps a null array.
PixelModeState::PixelModeState(GLErrorRecord* poErrors, GLCurrentRecord** ppoRecord)
    : SavedGroup(PixelModeRecord{}), m_poErrors(poErrors), m_ppoRecord(ppoRecord) {
    for (PixelMap& oMap : m_aoMaps) {
        oMap.entries =
            g_poAllocator != nullptr ? static_cast<MUINT32*>(g_poAllocator->Alloc(sizeof(MUINT32))) : nullptr;
        if (oMap.entries == nullptr) continue;
        oMap.entries[0] = 0;
        oMap.size = 1;
    }
}

PixelModeState::~PixelModeState() {
    for (PixelMap& oMap : m_aoMaps)
        if (oMap.entries != nullptr) g_poAllocator->Free(oMap.entries);
}

// Hides the base version, which knows only the save stack, and so has to ask it as well once the
// maps are checked.
bool PixelModeState::Allocated() const {
    for (const PixelMap& oMap : m_aoMaps)
        if (oMap.entries == nullptr) return false;
    return SavedGroup::Allocated();
}

namespace {
// Where a transfer parameter goes: a float field, an integer or a flag.
enum class TransferKind : MUINT8 { Float, Integer, Flag };
// The index means something different for each kind, so it can be read only together with kind.
struct TransferRow {
    GLenum pname;
    TransferKind kind;
    MUINT32 index;  // into bias/scale (0-4, scale +5), index offset/shift, map colour/stencil
};
// Float indices 0-4 go to bias and 5-9 to scale with 5 taken off: the row with index 7 sets
// scale[2].
constexpr TransferRow kTransferRows[] = {
    {0x0D15, TransferKind::Float, 0}, {0x0D19, TransferKind::Float, 1},   {0x0D1B, TransferKind::Float, 2},
    {0x0D1D, TransferKind::Float, 3}, {0x0D1F, TransferKind::Float, 4},   {0x0D14, TransferKind::Float, 5},
    {0x0D18, TransferKind::Float, 6}, {0x0D1A, TransferKind::Float, 7},   {0x0D1C, TransferKind::Float, 8},
    {0x0D1E, TransferKind::Float, 9}, {0x0D13, TransferKind::Integer, 0}, {0x0D12, TransferKind::Integer, 1},
    {0x0D10, TransferKind::Flag, 0},  {0x0D11, TransferKind::Flag, 1},
};
static_assert(std::size(kTransferRows) == 14, "ten scales and biases, shift, offset, two map switches");
}  // namespace

// Float fields take an integer parameter directly, so 2 becomes 2.0 with no colour scaling;
// integer and flag fields cut a float toward zero, so 0.5 leaves a flag off.
template <class T>
void PixelModeState::SetTransferValue(GLenum ePname, T param) {
    const TransferRow* poRow = nullptr;
    for (const TransferRow& oRow : kTransferRows)
        if (oRow.pname == ePname) poRow = &oRow;
    if (poRow == nullptr) {
        m_poErrors->Record(glenum::INVALID_ENUM);
    } else if (poRow->kind == TransferKind::Float) {
        (poRow->index < 5 ? bias[poRow->index] : scale[poRow->index - 5]) = static_cast<GLfloat>(param);
    } else if (poRow->kind == TransferKind::Integer) {
        (poRow->index == 0 ? indexOffset : indexShift) = TruncateToInt(param);
    } else {
        (poRow->index == 0 ? mapColor : mapStencil) = TruncateToInt(param) != 0;
    }
    // Called for its side effect: it brings identity up to date with the value just stored.
    IsDefaultTransfer();
}

void PixelModeState::SetTransfer(GLenum ePname, GLfloat fParam) { SetTransferValue(ePname, fParam); }
void PixelModeState::SetTransfer(GLenum ePname, GLint iParam) { SetTransferValue(ePname, iParam); }

// Compares with a freshly built record, so the defaults are written down in one place only. The
// zoom factors count too: a changed zoom gives false even when scales, biases, shifts and map
// switches are at their defaults. As floats are compared by their bits, -0.0 differs from 0.0.
bool PixelModeState::IsDefaultTransfer() {
    PixelModeRecord oInitial;
    oInitial.readBuffer = readBuffer;
    oInitial.identity = identity;
    const PixelModeRecord& oCurrent = AttributeRecord();
    // Bit for bit, field by field (the record has padding).
    const bool bSame = std::memcmp(oInitial.bias, oCurrent.bias, sizeof oInitial.bias) == 0 &&
                       std::memcmp(oInitial.scale, oCurrent.scale, sizeof oInitial.scale) == 0 &&
                       oInitial.indexOffset == oCurrent.indexOffset && oInitial.indexShift == oCurrent.indexShift &&
                       oInitial.mapColor == oCurrent.mapColor && oInitial.mapStencil == oCurrent.mapStencil &&
                       std::memcmp(&oInitial.zoomX, &oCurrent.zoomX, sizeof(GLfloat)) == 0 &&
                       std::memcmp(&oInitial.zoomY, &oCurrent.zoomY, sizeof(GLfloat)) == 0;
    identity = bSame ? 1 : 0;
    return bSame;
}

// A bound framebuffer object carries its own read buffer, which then takes the place of the
// group's; with no m_poExec set the group's value is used.
GLenum PixelModeState::GetReadBuffer() const {
    if (m_poExec != nullptr && m_poExec->Framebuffer().IsObjectBound())
        return m_poExec->Framebuffer().BoundFramebuffer()->readBuffer;
    return readBuffer;
}

namespace {
// These two maps hold plain integers. Writers and readers must both ask this, since the stored
// word alone doesn't tell an integer from a float's bits.
bool IsIndexMap(GLenum eMap) { return eMap == 0x0C70 || eMap == 0x0C71; }
// Copying the bytes keeps the exact pattern and avoids reading a float through an integer pointer;
// BitsFloat is the way back.
MUINT32 FloatBits(GLfloat f) {
    MUINT32 ui;
    std::memcpy(&ui, &f, sizeof ui);
    return ui;
}
GLfloat BitsFloat(MUINT32 ui) {
    GLfloat f;
    std::memcpy(&f, &ui, sizeof f);
    return f;
}
// Toward zero in 64 bits, the low 32 bits kept (a NaN or a value past 64 bits gives 0).
MUINT32 LowWord(GLfloat f) {
    // The limits lie just inside the signed 64-bit range, about 9.22e18, because converting a
    // float outside it is undefined. A value of -1.5 becomes -1 and gives 0xFFFFFFFF.
    if (!(f == f) || f >= 9.2e18f || f <= -9.2e18f) return 0;
    return static_cast<MUINT32>(static_cast<MUINT64>(static_cast<MINT64>(f)));
}
// SetMapFrom picks one of three overloads by its value type. Floats are stored unclamped here;
// MapIndex clamps when it reads.
MUINT32 MapEntry(GLenum eMap, GLfloat f) { return IsIndexMap(eMap) ? LowWord(f) : FloatBits(f); }
// For the colour maps the full unsigned range becomes 0 to 1, so 4294967295 gives 1.0; the index
// maps keep the integer as it is.
MUINT32 MapEntry(GLenum eMap, GLuint ui) {
    return IsIndexMap(eMap) ? ui : FloatBits(static_cast<GLfloat>(ui / 4294967295.0));
}
// The same for 16 bits, where 65535 gives 1.0.
MUINT32 MapEntry(GLenum eMap, GLushort us) {
    return IsIndexMap(eMap) ? us : FloatBits(static_cast<GLfloat>(us / 65535.0));
}
}  // namespace

template <class T>
void PixelModeState::SetMapFrom(GLenum eMap, GLsizei iSize, const T* pValues) {
    if (iSize < 1 || iSize > static_cast<GLsizei>(kMaxPixelMapSize)) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    // MapIndex wraps its index with size - 1, which works only for a power of two: 8 & 7 is 0 and
    // passes, 6 & 5 is 4 and is refused. The test covers the six maps from 0x0C70 to 0x0C75; the
    // others may have any size within the limit.
    if ((iSize & (iSize - 1)) != 0 && eMap >= 0x0C70 && eMap <= 0x0C75) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    if (eMap < kFirstPixelMap || eMap >= kFirstPixelMap + kPixelMaps) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    // The new entries are made before the old ones go: a failure keeps the map.
    MUINT32* puiEntries = static_cast<MUINT32*>(g_poAllocator->Alloc(static_cast<MUINT32>(iSize) * sizeof(MUINT32)));
    if (puiEntries == nullptr) {
        m_poErrors->Record(glenum::OUT_OF_MEMORY);
        return;
    }
    for (GLsizei i = 0; i < iSize; ++i) puiEntries[i] = MapEntry(eMap, pValues[i]);
    // The subtraction is valid only after the range check above. From here nothing can fail, so
    // the old array is freed and the new one and its size go in together.
    PixelMap& oMap = m_aoMaps[eMap - kFirstPixelMap];
    if (oMap.entries != nullptr) g_poAllocator->Free(oMap.entries);
    oMap.entries = puiEntries;
    oMap.size = static_cast<MUINT32>(iSize);
}

void PixelModeState::SetMap(GLenum eMap, GLsizei iSize, const GLfloat* pfValues) { SetMapFrom(eMap, iSize, pfValues); }
void PixelModeState::SetMap(GLenum eMap, GLsizei iSize, const GLuint* puiValues) { SetMapFrom(eMap, iSize, puiValues); }
void PixelModeState::SetMap(GLenum eMap, GLsizei iSize, const GLushort* pusValues) {
    SetMapFrom(eMap, iSize, pusValues);
}

// A bad map name records an error, but an index past the end only returns false. In both cases
// pfOut is left alone, so a caller can preset it with a fallback.
bool PixelModeState::GetMapValue(GLenum eMap, MUINT32 uiIndex, GLfloat* pfOut) const {
    if (eMap < kFirstPixelMap || eMap >= kFirstPixelMap + kPixelMaps) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return false;
    }
    const PixelMap& oMap = Map(eMap);
    if (uiIndex >= oMap.size) return false;
    const MUINT32 uiEntry = oMap.entries[uiIndex];
    *pfOut = IsIndexMap(eMap) ? static_cast<GLfloat>(uiEntry) : BitsFloat(uiEntry);
    return true;
}

// Shifts the index, adds the offset, wraps the result to each map's size and looks up four colour
// components. Index 5 with shift 1 and offset 2 gives 10, then 12, and in a map of 8 entries 12 &
// 7 = entry 4.
void PixelModeState::MapIndex(MINT32 iIndex, GLfloat* pfOut) const {
    // Shifts on the unsigned index, counts taken modulo 32.
    const MUINT32 uiIndex = static_cast<MUINT32>(iIndex);
    // A negative shift goes right: -2 turns 12 into 3. The right shift is unsigned and brings in
    // zeros even for a negative index. The count is widened to 64 bits before it is negated, as
    // the smallest 32-bit integer has no positive counterpart.
    const MUINT32 uiShifted = indexShift >= 1
                                  ? uiIndex << (static_cast<MUINT32>(indexShift) & 31)
                                  : uiIndex >> (static_cast<MUINT32>(-static_cast<MINT64>(indexShift)) & 31);
    // Added as unsigned numbers, so a negative offset works by wrapping and overflow stays
    // defined.
    const MUINT32 uiMapped = uiShifted + static_cast<MUINT32>(indexOffset);
    for (MUINT32 c = 0; c < 4; ++c) {
        const GLenum eMap = 0x0C72 + c;  // I_TO_R, I_TO_G, I_TO_B, I_TO_A
        GLfloat f = 0.0f;
        // The four maps may differ in size, so the mask is worked out for each; if the lookup
        // fails, f stays 0.
        GetMapValue(eMap, uiMapped & (Map(eMap).size - 1), &f);
        pfOut[c] = ClampUnit(f);
    }
}
