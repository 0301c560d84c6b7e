// The copy routines of copy-mode array draws. The fast routines are straight
// word moves for the common layouts whose attributes are all 32-bit floats
// (a position may be read from doubles), chosen when the copy layout matches
// their row; any other layout is copied by its emitter of table 0. A few
// fast rows have an indexed twin that copies the vertices a 32-bit index
// list names. All write the same bytes for the same layout.
#pragma once

#include "Common/ICD/GL/Vertex/ArrayDraw.h"

class AttributeConverterSet;

// The process-wide converters of array attributes (stateless, built once).
AttributeConverterSet& ArrayConverters();

// One fast layout: component counts of the slots it writes (position is
// always three), whether its position is read from doubles, and whether it
// has an indexed twin (kTwinWithoutColorArray: only while the colour comes
// from the current value).
enum : MUINT8 { kNoTwin = 0, kTwin = 1, kTwinWithoutColorArray = 2 };
struct FastCopyRow {
    MUINT8 positionDouble;
    MUINT8 normal, color, fog, tex0, tex1, tex2;
    MUINT8 twin;
};

inline constexpr FastCopyRow kFastCopyRows[] = {
    // P3f, P3d (twins)
    {0, 0, 0, 0, 0, 0, 0, kTwin},
    {1, 0, 0, 0, 0, 0, 0, kTwin},
    // P3fC3f, P3dC3f
    {0, 0, 3, 0, 0, 0, 0, kNoTwin},
    {1, 0, 3, 0, 0, 0, 0, kTwinWithoutColorArray},
    // P3fN3f (twin), P3fN3fC3f, P3fN3fC4f, P3fN3fC4fT0
    {0, 3, 0, 0, 0, 0, 0, kTwin},
    {0, 3, 3, 0, 0, 0, 0, kNoTwin},
    {0, 3, 4, 0, 0, 0, 0, kNoTwin},
    {0, 3, 4, 0, 2, 0, 0, kNoTwin},
    // P3fN3fT0, P3fC4fT0, P3fC3fT0, P3fC4fT0T1, P3fC4f
    {0, 3, 0, 0, 2, 0, 0, kNoTwin},
    {0, 0, 4, 0, 2, 0, 0, kNoTwin},
    {0, 0, 3, 0, 2, 0, 0, kNoTwin},
    {0, 0, 4, 0, 2, 2, 0, kNoTwin},
    {0, 0, 4, 0, 0, 0, 0, kNoTwin},
    // P3fN3fT0T1, P3fC4fF1fT0T1, P3fN3fT0T2, P3fT0, P3fT0T1
    {0, 3, 0, 0, 2, 2, 0, kNoTwin},
    {0, 0, 4, 1, 2, 2, 0, kNoTwin},
    {0, 3, 0, 0, 2, 0, 2, kNoTwin},
    {0, 0, 0, 0, 2, 0, 0, kNoTwin},
    {0, 0, 0, 0, 2, 2, 0, kNoTwin},
};
inline constexpr MUINT32 kFastCopyRowCount = sizeof(kFastCopyRows) / sizeof(kFastCopyRows[0]);
static_assert(kFastCopyRowCount == 18, "the all-float fast layouts");

// The fast row (1-based) of a copy layout, 0 when none applies.
MUINT32 FindFastCopyRow(const ArrayDrawState& oState);
// The routine of a fast row (1-based) and its indexed twin (null without).
ArrayCopyRoutine FastCopyRoutine(MUINT32 uiRow);
ArrayCopyRoutine FastCopyTwin(MUINT32 uiRow);

// The elements every array of the resolved copy layout can supply.
MUINT64 ReadableElements(const ArrayDrawState& oState);
