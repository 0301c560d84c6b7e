// The capture links of the display-list geometry converter: each copies one
// current attribute of the capture object, word for word, into the vertex
// record at the running index and calls the next link; CaptureEnd returns
// the index, the record's length in words. 63 links: the normal, two
// colours, the secondary colour and the fog coordinate, three texture forms
// for each of units 0-3, float, byte and short forms for each of attributes
// 1-15, and the end.
#include <string.h>

#include <array>
#include <utility>

#include "Common/ICD/GL/Lists/GeometryOptimizer.h"

template <size_t Offset, MUINT32 Words>
uintptr_t GeometryCapture::Capture(MUINT32* puiRecord, MUINT32 uiIndex, const Link* poNext) {
    memcpy(puiRecord + uiIndex, reinterpret_cast<const MUINT8*>(&m_oCurrent) + Offset, Words * 4);
    return (this->*poNext->function)(puiRecord, uiIndex + Words, poNext->next);
}

namespace {

using Block = GeometryCapture::CurrentBlock;
using LinkFn = GeometryCapture::LinkFn;

template <MUINT32 U>
constexpr std::array<LinkFn, 4> UnitGroup() {
    constexpr size_t uiAt = offsetof(Block, texCoords) + 16 * U;
    return {nullptr, &GeometryCapture::Capture<uiAt, 2>, &GeometryCapture::Capture<uiAt, 3>,
            &GeometryCapture::Capture<uiAt, 4>};
}

// Per attribute: the float, byte and short forms.
template <MUINT32 I>
constexpr std::array<LinkFn, 3> GenericGroup() {
    return {&GeometryCapture::Capture<offsetof(Block, genericFloat) + 16 * I, 4>,
            &GeometryCapture::Capture<offsetof(Block, genericByte) + 4 * I, 1>,
            &GeometryCapture::Capture<offsetof(Block, genericShort) + 8 * I, 2>};
}
template <MUINT32... I>
constexpr std::array<std::array<LinkFn, 3>, 15> GenericGroups(std::integer_sequence<MUINT32, I...>) {
    return {GenericGroup<I>()...};
}
constexpr auto kGenericLinks = GenericGroups(std::make_integer_sequence<MUINT32, 15>{});

constexpr SingleAttributeLinks<LinkFn> kSingles = {
    &GeometryCapture::Capture<offsetof(Block, normal), 3>, &GeometryCapture::Capture<offsetof(Block, color), 3>,
    &GeometryCapture::Capture<offsetof(Block, color), 4>, &GeometryCapture::Capture<offsetof(Block, secondaryColor), 3>,
    &GeometryCapture::Capture<offsetof(Block, fogCoord), 1>};

// The storage group of a generic format code: 0 floats, 1 bytes, 2 shorts (-1: none).
constexpr MINT32 GenericGroupOf(MUINT8 ucCode) {
    switch (ucCode) {
    case attribcode::kFloat4: return 0;
    case attribcode::kUByte4:
    case attribcode::kUByte4N:
    case attribcode::kByte4:
    case attribcode::kByte4N: return 1;
    case attribcode::kShort4:
    case attribcode::kShort4N:
    case attribcode::kUShort4N:
    case attribcode::kUShort4: return 2;
    default: return -1;
    }
}

}  // namespace

constinit const GeometryCapture::LinkFn GeometryCapture::EmitStageLinkTableB[16] = {
    UnitGroup<0>()[0], UnitGroup<0>()[1], UnitGroup<0>()[2], UnitGroup<0>()[3], UnitGroup<1>()[0], UnitGroup<1>()[1],
    UnitGroup<1>()[2], UnitGroup<1>()[3], UnitGroup<2>()[0], UnitGroup<2>()[1], UnitGroup<2>()[2], UnitGroup<2>()[3],
    UnitGroup<3>()[0], UnitGroup<3>()[1], UnitGroup<3>()[2], UnitGroup<3>()[3]};

GeometryCapture::LinkFn GeometryCapture::AttributeCaptureLink(MUINT32 uiSlot, MUINT8 ucCode) {
    return kSingles.For(uiSlot, ucCode);
}

GeometryCapture::LinkFn GeometryCapture::GenericCaptureLink(MUINT32 uiAttribute, MUINT8 ucCode) {
    const MINT32 iGroup = GenericGroupOf(ucCode);
    if (uiAttribute < 1 || uiAttribute > 15 || iGroup < 0) return nullptr;
    return kGenericLinks[uiAttribute - 1][iGroup];
}
