/*
 * Turns the command list into two constant tables of function addresses, one by server dispatch
 * position and one by entry number. The rows are first inverted at compile time into a
 * position-to-entry map, which static assertions check. Pack expansions then look up each entry's
 * function through EntryFunction, and ServerPositionEntry answers from the same map, so it agrees
 * with the table.
 */
#include "Common/ICD/GL/API/GLExportTables.h"

#include <array>
#include <utility>

#include "Common/ICD/GL/API/GLCommandColumns.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {

// The function of each entry number, with its own type; -1 is the filler.
template <MINT32 Entry>
struct EntryFunction;
// The primary template has no definition, so an entry number without a row stops the build instead
// of leaving a null slot.
#define R7V_GL_COLUMN(Entry, Name, Reg, Pos)       \
    template <>                                    \
    struct EntryFunction<Entry> {                  \
        static constexpr auto fn = &GLEntry::Name; \
    };
R7V_GL_EACH_ENTRY
#undef R7V_GL_COLUMN
template <>
struct EntryFunction<-1> {
    static constexpr auto fn = &DispatchFiller;
};

// A row may name up to two positions; one left out stays -1 and is skipped.
struct Placement {
    MINT32 entry;
    MINT32 first = -1;
    MINT32 second = -1;
};

constexpr Placement kPlacements[] = {
#define R7V_GL_COLUMN(Entry, Name, Reg, Pos) {Entry, R7V_GL_UNPAREN Pos},
    R7V_GL_EACH_ENTRY
#undef R7V_GL_COLUMN
};

// Server position -> entry number.
constexpr std::array<MINT32, kServerDispatchPositions> BuildServerPositions() {
    // Zero is a valid entry number, so unnamed positions must be set to -1 before the rows are
    // placed.
    std::array<MINT32, kServerDispatchPositions> positions{};
    for (MINT32& iEntry : positions) iEntry = -1;
    for (const Placement& oPlacement : kPlacements)
        for (MINT32 iPosition : {oPlacement.first, oPlacement.second})
            if (iPosition >= 0) positions[iPosition] = oPlacement.entry;
    return positions;
}
constexpr std::array<MINT32, kServerDispatchPositions> kServerPositions = BuildServerPositions();

// Every position the rows name holds their entry: no two rows share one.
constexpr bool PositionsDistinct() {
    // When two rows name one position, the later overwrites the earlier, and the earlier row then
    // fails this comparison.
    for (const Placement& oPlacement : kPlacements)
        for (MINT32 iPosition : {oPlacement.first, oPlacement.second})
            if (iPosition >= 0 && kServerPositions[iPosition] != oPlacement.entry) return false;
    return true;
}
static_assert(PositionsDistinct());

// An entry placed twice counts twice, as glAttachShader does at 408 and 518; 773 - 636 leaves 137
// fillers.
constexpr MUINT32 CountPositions(bool bFiller) {
    MUINT32 uiCount = 0;
    for (MINT32 iEntry : kServerPositions) uiCount += (iEntry == -1) == bFiller;
    return uiCount;
}
static_assert(CountPositions(false) == 636, "636 positions hold entry points, the rest the filler");
static_assert(kServerPositions[336] == glentry::glBlendColor && kServerPositions[340] == -1 &&
              kServerPositions[408] == glentry::glAttachShader && kServerPositions[518] == glentry::glAttachShader &&
              kServerPositions[772] == -1);

// Every element is the address of a function, so the tables are initialised
// data: no code runs to fill them.
template <class Positions>
extern const GLDispatchTables kDispatchTables;
// Position 340 maps to -1 and so yields DispatchFiller. The cast drops the signature, so a caller
// must convert back to the function's real type.
template <MUINT32... Position>
const GLDispatchTables kDispatchTables<std::integer_sequence<MUINT32, Position...>> = {
    kGlProcTable11Count, {reinterpret_cast<GLProc>(EntryFunction<kServerPositions[Position]>::fn)...}};

template <class Entries>
extern const GLProc kEntryProcs[glentry::kEntryPoints];
template <MINT32... Entry>
const GLProc kEntryProcs<std::integer_sequence<MINT32, Entry...>>[glentry::kEntryPoints] = {
    reinterpret_cast<GLProc>(EntryFunction<Entry>::fn)...};

}  // namespace

const GLDispatchTables& GlProcTable11 = kDispatchTables<std::make_integer_sequence<MUINT32, kServerDispatchPositions>>;
const GLProc* const GLEntryProcs = kEntryProcs<std::make_integer_sequence<MINT32, glentry::kEntryPoints>>;

// Returns -1 for positions of 773 and above too, the same answer as for a filler.
MINT32 ServerPositionEntry(MUINT32 uiPosition) {
    return uiPosition < kServerDispatchPositions ? kServerPositions[uiPosition] : -1;
}
