// The emit links of the display-list geometry optimizer: each hands one
// attribute of a vertex record to an entry of the optimizer's attribute sink
// (by pointer into the record; the fog coordinate by value), then calls the
// next link with the index past its words. 164 links: the normal, two
// colours, the secondary colour and the fog coordinate, three texture forms
// for each of eight units, and nine generic forms for each of attributes 1-15.
#include <string.h>

#include <array>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Common/ICD/GL/Lists/GeometryOptimizer.h"

namespace {

template <class F>
struct LastParam;
template <class... A>
struct LastParam<void (AttributeSinkTable::*)(A...)> {
    using type = std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>;
};

}  // namespace

template <MUINT32 Entry, MUINT32 Words, MUINT32 Attribute>
uintptr_t GeometryOptimizer::Emit(MUINT32* puiRecord, MUINT32 uiIndex, const Link* poNext) {
    AttributeSinkTable* poSink = m_poSink;
    using EntryFn = std::remove_reference_t<decltype(poSink->*kSinkMember<Entry>)>;
    const auto p = reinterpret_cast<typename LastParam<EntryFn>::type>(puiRecord + uiIndex);
    if constexpr (Attribute == 0) {
        CallSinkEntry<Entry>(poSink, p);
    } else {
        CallSinkEntry<Entry>(poSink, static_cast<GLuint>(Attribute), p);
    }
    return CallNext(puiRecord, uiIndex + Words, poNext);
}

template <MUINT32 Unit, MUINT32 Components>
uintptr_t GeometryOptimizer::EmitMultiTexCoord(MUINT32* puiRecord, MUINT32 uiIndex, const Link* poNext) {
    constexpr MUINT32 uiForm = 8 * (Components - 1) + texform::TexCoord1fv;  // the fv form
    AttributeSinkTable* s = m_poSink;
    (s->*(s->multiTexCoord[Unit].*kTexFormMember<uiForm>))(reinterpret_cast<const GLfloat*>(puiRecord + uiIndex));
    return CallNext(puiRecord, uiIndex + Components, poNext);
}

uintptr_t GeometryOptimizer::EmitFogCoordf(MUINT32* puiRecord, MUINT32 uiIndex, const Link* poNext) {
    GLfloat fCoord;
    memcpy(&fCoord, puiRecord + uiIndex, sizeof fCoord);
    CallSinkEntry<sinkentry::FogCoord>(m_poSink, fCoord);
    return CallNext(puiRecord, uiIndex + 1, poNext);
}

namespace {

using LinkFn = GeometryOptimizer::LinkFn;

template <MUINT32 U>
constexpr std::array<LinkFn, 4> UnitGroup() {
    return {nullptr, &GeometryOptimizer::EmitMultiTexCoord<U, 2>, &GeometryOptimizer::EmitMultiTexCoord<U, 3>,
            &GeometryOptimizer::EmitMultiTexCoord<U, 4>};
}
template <MUINT32... U>
constexpr std::array<LinkFn, 32> UnitGroups(std::integer_sequence<MUINT32, U...>) {
    const std::array<LinkFn, 4> aGroups[] = {UnitGroup<U>()...};
    std::array<LinkFn, 32> a{};
    for (MUINT32 i = 0; i < 32; ++i) a[i] = aGroups[i / 4][i % 4];
    return a;
}
constexpr std::array<LinkFn, 32> kTableA = UnitGroups(std::make_integer_sequence<MUINT32, 8>{});

// The generic forms: format code, the sink entry that takes it, its words.
struct GenericForm {
    MUINT8 code;
    MUINT32 entry;
    MUINT32 words;
};
constexpr GenericForm kGenericForms[] = {
    {attribcode::kFloat4, sinkentry::VertexAttrib4fv, 4},     {attribcode::kShort4, sinkentry::VertexAttrib4sv, 2},
    {attribcode::kByte4, sinkentry::VertexAttrib4bv, 1},      {attribcode::kUShort4, sinkentry::VertexAttrib4usv, 2},
    {attribcode::kUByte4, sinkentry::VertexAttrib4ubv, 1},    {attribcode::kByte4N, sinkentry::VertexAttrib4Nbv, 1},
    {attribcode::kShort4N, sinkentry::VertexAttrib4Nsv, 2},   {attribcode::kUByte4N, sinkentry::VertexAttrib4Nubv, 1},
    {attribcode::kUShort4N, sinkentry::VertexAttrib4Nusv, 2},
};
constexpr MUINT32 kGenericFormCount = std::size(kGenericForms);

template <MUINT32 Attribute, MUINT32... G>
constexpr std::array<LinkFn, kGenericFormCount> GenericRow(std::integer_sequence<MUINT32, G...>) {
    return {&GeometryOptimizer::Emit<kGenericForms[G].entry, kGenericForms[G].words, Attribute>...};
}
template <MUINT32... I>
constexpr std::array<std::array<LinkFn, kGenericFormCount>, 15> GenericRows(std::integer_sequence<MUINT32, I...>) {
    return {GenericRow<I + 1>(std::make_integer_sequence<MUINT32, kGenericFormCount>{})...};
}
constexpr auto kGenericLinks = GenericRows(std::make_integer_sequence<MUINT32, 15>{});

constexpr SingleAttributeLinks<LinkFn> kSingles = {
    &GeometryOptimizer::Emit<sinkentry::Normal3fv, 3, 0>, &GeometryOptimizer::Emit<sinkentry::Color3fv, 3, 0>,
    &GeometryOptimizer::Emit<sinkentry::Color4fv, 4, 0>, &GeometryOptimizer::Emit<sinkentry::SecondaryColor3fv, 3, 0>,
    &GeometryOptimizer::EmitFogCoordf};

// Five single links, three texture forms per unit, nine generic forms per attribute.
static_assert(5 + kTableA.size() / 4 * 3 + kGenericLinks.size() * kGenericFormCount == 164);
static_assert(MultiTexCoordEntry(0, texform::TexCoord2fv) == 119 &&
                  MultiTexCoordEntry(0, texform::TexCoord3fv) == 127 &&
                  MultiTexCoordEntry(0, texform::TexCoord4fv) == 135,
              "the units' glMultiTexCoord2fv, 3fv and 4fv entries");

}  // namespace

constinit const GeometryOptimizer::LinkFn GeometryOptimizer::EmitStageLinkTableA[32] = {
    kTableA[0],  kTableA[1],  kTableA[2],  kTableA[3],  kTableA[4],  kTableA[5],  kTableA[6],  kTableA[7],
    kTableA[8],  kTableA[9],  kTableA[10], kTableA[11], kTableA[12], kTableA[13], kTableA[14], kTableA[15],
    kTableA[16], kTableA[17], kTableA[18], kTableA[19], kTableA[20], kTableA[21], kTableA[22], kTableA[23],
    kTableA[24], kTableA[25], kTableA[26], kTableA[27], kTableA[28], kTableA[29], kTableA[30], kTableA[31]};

GeometryOptimizer::LinkFn GeometryOptimizer::AttributeEmitLink(MUINT32 uiSlot, MUINT8 ucCode) {
    return kSingles.For(uiSlot, ucCode);
}

GeometryOptimizer::LinkFn GeometryOptimizer::GenericEmitLink(MUINT32 uiAttribute, MUINT8 ucCode) {
    if (uiAttribute < 1 || uiAttribute > 15) return nullptr;
    for (MUINT32 g = 0; g < kGenericFormCount; ++g)
        if (kGenericForms[g].code == ucCode) return kGenericLinks[uiAttribute - 1][g];
    return nullptr;
}
