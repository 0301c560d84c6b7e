/*
 * Fills a table of GL attribute entry points with handlers that compile calls into a display list.
 * The constructor installs one instance of Record for each table index, and that index decides at
 * compile time how arguments are read, converted and stored. A handler passes the call to the
 * executing sink when m_ucExecute is set, then appends a node to m_poList, if there is one, and
 * notes it for primitive tracking. Colours first go through a cache that drops a repeat of the
 * last recorded colour, for execution as well as recording.
 */
#include "Common/ICD/GL/Lists/DisplayListCompileSink.h"

#include <string.h>

#include <array>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Common/ICD/GL/API/GLCurrentRecord.h"

using namespace listnode;

namespace {

// Integers to floats by the GL rule, in double precision: signed c to
// (2c + 1) / (2^b - 1), unsigned c to c / (2^b - 1); doubles rounded to
// single precision; floats unchanged.
template <class T>
GLfloat Normalised(T c) {
    // For signed bytes dMax is 255, so 127 gives 255/255 = 1, -128 gives -255/255 = -1, and 0
    // gives 1/255 rather than 0. Double precision holds 2c + 1 exactly for 32-bit integers, so
    // rounding to float comes last.
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<GLfloat>(c);
    } else {
        constexpr double dMax = static_cast<double>(std::numeric_limits<std::make_unsigned_t<T>>::max());
        if constexpr (std::is_signed_v<T>)
            return static_cast<GLfloat>((2.0 * static_cast<double>(c) + 1.0) / dMax);
        else
            return static_cast<GLfloat>(static_cast<double>(c) / dMax);
    }
}

// Texture coordinates convert by value.
template <class T>
GLfloat ByValue(T c) {
    // A short 3 becomes 3.0, with no scaling to the type's range.
    return static_cast<GLfloat>(c);
}

// The N components of a call: its arguments, or what its one pointer
// argument points at.
template <class... A>
struct Source {
    using First = std::tuple_element_t<0, std::tuple<A...>>;
    // A lone scalar, as in a one-component texture coordinate, must not be taken for a vector,
    // hence the pointer test besides the count.
    static constexpr bool kPointer = sizeof...(A) == 1 && std::is_pointer_v<First>;
    using Type = std::remove_cv_t<std::remove_pointer_t<First>>;
};

// A pointer must address at least N readable components; the scalar form must not pass more than N
// arguments, as the index is not checked.
template <MUINT32 N, class... A>
std::array<typename Source<A...>::Type, N> Components(A... args) {
    using T = typename Source<A...>::Type;
    std::array<T, N> a{};
    if constexpr (Source<A...>::kPointer) {
        // With a single argument the comma fold is just that argument, the caller's pointer.
        const T* p = (args, ...);
        for (MUINT32 i = 0; i < N; ++i) a[i] = p[i];
    } else {
        MUINT32 i = 0;
        ((a[i++] = args), ...);
    }
    return a;
}

// The generic-attribute entries 62-72: node opcode and the format code of
// the tracking note; the normalised integer forms record four floats.
struct GenericForm {
    DisplayListOpcode opcode;
    MUINT8 code;
};
// Record indexes this with Index - VertexAttrib4fv, so the rows must stay in the order of the
// table entries.
constexpr GenericForm kGenericForms[11] = {
    {DlOpVertexAttrib4fv, 3},   {DlOpVertexAttrib4sv, 7},   {DlOpVertexAttrib4bv, 18},   {DlOpVertexAttrib4usv, 21},
    {DlOpVertexAttrib4ubv, 5},  {DlOpVertexAttrib4Nbv, 19}, {DlOpVertexAttrib4fv, 3},    {DlOpVertexAttrib4Nsv, 10},
    {DlOpVertexAttrib4Nubv, 8}, {DlOpVertexAttrib4fv, 3},   {DlOpVertexAttrib4Nusv, 12},
};
// One word holds the attribute index, the rest the four values: floats take 1 + 4 = 5 words,
// shorts 1 + 2 = 3, bytes 1 + 1 = 2. Record copies that many bytes without checking the node's
// size.
static_assert(kFixedWords[DlOpVertexAttrib4fv] == 5 && kFixedWords[DlOpVertexAttrib4sv] == 3 &&
              kFixedWords[DlOpVertexAttrib4bv] == 2);

// The texture-coordinate node of a size: 1 and 2 record two components.
constexpr DisplayListOpcode TexNode(MUINT32 n, bool bUnit) {
    if (bUnit) return n <= 2 ? DlOpMultiTexCoord2fv : n == 3 ? DlOpMultiTexCoord3fv : DlOpMultiTexCoord4fv;
    return n <= 2 ? DlOpTexCoord2fv : n == 3 ? DlOpTexCoord3fv : DlOpTexCoord4fv;
}

}  // namespace

AttributeSinkTable* DisplayListCompileSink::ExecutingSink() const {
    return m_poRecord != nullptr ? m_poRecord->baseSink : m_poExecuting;
}

// Returns true when the colour repeats the cached one and the call can be dropped. On a miss it
// stores the new colour and marks it valid in advance; ColorNoted must follow to confirm or
// withdraw that.
template <MUINT32 N, class T>
bool DisplayListCompileSink::CacheHit(bool& rbValid, T* ptCached, const T* ptColor) {
    // The node count detects colour nodes added to the list by other code since the last one
    // recorded here; after such a node the cached value is no longer the list's latest colour.
    bool bEqual = rbValid && m_poList != nullptr && m_poList->ColorNodes() == m_uiColorNodes;
    for (MUINT32 i = 0; i < N && bEqual; ++i) bEqual = ptCached[i] == ptColor[i];  // NaN never equal, -0 == +0
    // At most one form stays valid. The caches share one node count, so after a red Color3f, a
    // blue Color4f and red Color3f again, only this clearing keeps the last call from looking like
    // a repeat. Equality was worked out above, before rbValid is cleared with the others.
    m_bColor4fValid = m_bColor4ubValid = m_bColor3fValid = false;
    rbValid = true;
    if (bEqual) return true;
    for (MUINT32 i = 0; i < N; ++i) ptCached[i] = ptColor[i];
    return false;
}

// Must run after the NoteColor call, so that the saved count includes the new node. If nothing was
// recorded, for want of a list or of memory, the cache is dropped and the same colour is tried
// again next time.
void DisplayListCompileSink::ColorNoted(bool& rbValid, bool bRecorded) {
    if (bRecorded)
        m_uiColorNodes = m_poList->ColorNodes();
    else
        rbValid = false;
}

// pfColor is compared and stored, pfForward is what the executing sink receives; they differ when
// the caller's own float pointer is passed on. Forwarding comes before the allocation, so a failed
// node does not stop execution.
void DisplayListCompileSink::RecordColor3(const GLfloat* pfColor, const GLfloat* pfForward) {
    if (CacheHit<3>(m_bColor3fValid, m_afColor3f, pfColor)) return;
    if (m_ucExecute) CallSinkEntry<sinkentry::Color3fv>(ExecutingSink(), pfForward);
    MUINT32* p = m_poList != nullptr ? m_poList->AllocNode(kColor3f) : nullptr;
    if (p != nullptr) {
        memcpy(p, pfColor, 12);
        m_poList->NoteColor(3);
    }
    ColorNoted(m_bColor3fValid, p != nullptr);
}

void DisplayListCompileSink::RecordColor4(const GLfloat* pfColor, const GLfloat* pfForward) {
    if (CacheHit<4>(m_bColor4fValid, m_afColor4f, pfColor)) return;
    if (m_ucExecute) CallSinkEntry<sinkentry::Color4fv>(ExecutingSink(), pfForward);
    MUINT32* p = m_poList != nullptr ? m_poList->AllocNode(kColor4f) : nullptr;
    if (p != nullptr) {
        memcpy(p, pfColor, 16);
        m_poList->NoteColor4();
    }
    ColorNoted(m_bColor4fValid, p != nullptr);
}

// Compared and stored as bytes, so the four components fill a single payload word.
void DisplayListCompileSink::RecordColor4ub(const GLubyte* pucColor, const GLubyte* pucForward) {
    if (CacheHit<4>(m_bColor4ubValid, m_aucColor4ub, pucColor)) return;
    if (m_ucExecute) CallSinkEntry<sinkentry::Color4ubv>(ExecutingSink(), pucForward);
    MUINT32* p = m_poList != nullptr ? m_poList->AllocNode(kColor4ub) : nullptr;
    if (p != nullptr) {
        memcpy(p, pucColor, 4);
        m_poList->NoteColor4();
    }
    ColorNoted(m_bColor4ubValid, p != nullptr);
}

// Normals have no cache: each call is forwarded and recorded even when it repeats the last.
void DisplayListCompileSink::RecordNormal3(const GLfloat* pfNormal) {
    if (m_ucExecute) CallSinkEntry<sinkentry::Normal3fv>(ExecutingSink(), pfNormal);
    MUINT32* p = m_poList != nullptr ? m_poList->AllocNode(kNormal3f) : nullptr;
    if (p == nullptr) return;
    memcpy(p, pfNormal, 12);
    m_poList->NoteNormal();
}

void RecordNormal3f(DisplayListCompileSink* poSink, const GLfloat* pfNormal) { poSink->RecordNormal3(pfNormal); }

// The branches test Index in ascending order, and each relies on the earlier ones having taken the
// lower entries, so moving a branch or renumbering entries changes which code an entry gets.
// Branches not chosen are discarded at compile time, which lets each use argument types the others
// could not.
template <MUINT32 Index, class... A>
void DisplayListCompileSink::Record(A... args) {
    AttributeSinkTable* const poExec = m_ucExecute ? ExecutingSink() : nullptr;
    if constexpr (Index < kSinkColorEntryCount) {
        // Colours: b, ub, s, us, i, ui, f, d, then the vector forms.
        constexpr MUINT32 n = ColorFormComponents(Index);
        // The eight types repeat in the order above, so entries 1 and 9 are both unsigned-byte
        // forms.
        constexpr bool bBytes = Index % 8 == 1;
        const auto c = Components<n>(args...);
        if constexpr (bBytes) {
            GLubyte aucColor[4] = {c[0], c[1], c[2], 255};  // three bytes: alpha 255
            if constexpr (n == 4) aucColor[3] = c[3];
            const GLubyte* pucForward = aucColor;
            // Only the four-component vector form passes the caller's pointer on. A three-byte
            // array has no fourth byte for Color4ubv to read, so that form sends the local copy
            // with its alpha filled in.
            if constexpr (n == 4 && Source<A...>::kPointer) pucForward = (args, ...);
            RecordColor4ub(aucColor, pucForward);
        } else {
            GLfloat afColor[n];
            for (MUINT32 i = 0; i < n; ++i) afColor[i] = Normalised(c[i]);
            const GLfloat* pfForward = afColor;
            // Only a float vector already has the layout the sink reads; other types forward the
            // converted local array.
            if constexpr (Source<A...>::kPointer && std::is_same_v<typename Source<A...>::Type, GLfloat>)
                pfForward = (args, ...);
            if constexpr (n == 3)
                RecordColor3(afColor, pfForward);
            else
                RecordColor4(afColor, pfForward);
        }
    } else if constexpr (Index < sinkentry::EdgeFlag) {
        const auto c = Components<3>(args...);
        const GLfloat afColor[3] = {Normalised(c[0]), Normalised(c[1]), Normalised(c[2])};
        if (poExec != nullptr)
            CallSinkEntry<sinkentry::SecondaryColor3fv>(poExec, static_cast<const GLfloat*>(afColor));
        MUINT32* p = m_poList != nullptr ? m_poList->AllocNode(kSecondaryColor3f) : nullptr;
        if (p == nullptr) return;
        memcpy(p, afColor, 12);
        m_poList->NoteSecondaryColor();
    } else if constexpr (Index == sinkentry::EdgeFlag || Index == sinkentry::EdgeFlagv) {
        // The scalar and pointer forms both end up as one flag value, forwarded through the scalar
        // entry.
        const GLboolean ucFlag = Components<1>(args...)[0];
        if (poExec != nullptr) CallSinkEntry<sinkentry::EdgeFlag>(poExec, ucFlag);
        MUINT32* p = m_poList != nullptr ? m_poList->AllocNodeNoteCommand(kEdgeFlag) : nullptr;
        if (p != nullptr) p[0] = ucFlag;  // the flag in the word's first byte
    } else if constexpr (Index == sinkentry::Index) {
        if (poExec != nullptr) CallSinkEntry<sinkentry::Index>(poExec, args...);
        MUINT32* p = m_poList != nullptr ? m_poList->AllocNodeNoteCommand(HeaderOf(DlOpIndexi)) : nullptr;
        // The argument's four bytes are copied as they are, without conversion.
        if (p != nullptr) memcpy(p, &args..., 4);
    } else if constexpr (Index == sinkentry::FogCoord) {
        if (poExec != nullptr) CallSinkEntry<sinkentry::FogCoord>(poExec, args...);
        MUINT32* p = m_poList != nullptr ? m_poList->AllocNodeNoteCommand(kFogCoord) : nullptr;
        if (p != nullptr) memcpy(p, &args..., 4);
    } else if constexpr (Index < sinkentry::VertexAttrib4fv) {
        // The entries left in this range are the normals: bytes (127, 0, -128) become (1, 1/255,
        // -1). RecordNormal3 does the forwarding, so poExec is not used here.
        const auto c = Components<3>(args...);
        const GLfloat afNormal[3] = {Normalised(c[0]), Normalised(c[1]), Normalised(c[2])};
        RecordNormal3(afNormal);
    } else if constexpr (Index < kSinkFirstTexCoord) {
        // Generic attributes: the caller's index and pointer forwarded as given.
        const auto [uiIndex, pv] = std::tuple<A...>(args...);
        if (poExec != nullptr) CallSinkEntry<Index>(poExec, uiIndex, pv);
        constexpr GenericForm oForm = kGenericForms[Index - sinkentry::VertexAttrib4fv];
        MUINT32* p = m_poList != nullptr ? m_poList->AllocNode(HeaderOf(oForm.opcode)) : nullptr;
        if (p == nullptr) return;
        p[0] = uiIndex;
        // These two forms share the float node, so their integers are converted before storing.
        // The others keep the caller's type, and the opcode tells how to read it.
        if constexpr (Index == sinkentry::VertexAttrib4Niv || Index == sinkentry::VertexAttrib4Nuiv) {
            GLfloat af[4];
            for (MUINT32 i = 0; i < 4; ++i) af[i] = Normalised(pv[i]);
            memcpy(p + 1, af, 16);
        } else {
            memcpy(p + 1, pv, 4 * sizeof *pv);
        }
        m_poList->NoteGenericAttrib(uiIndex, oForm.code);
    } else {
        // Texture coordinates: entries 73-104 for unit 0's glTexCoord, then
        // 32 per unit for glMultiTexCoord.
        constexpr bool bUnit = Index >= kSinkFirstMultiTexCoord;
        // Entry kSinkFirstMultiTexCoord + 70 is unit 70 / 32 = 2, form 70 % 32 = 6.
        constexpr MUINT32 uiUnit = bUnit ? (Index - kSinkFirstMultiTexCoord) / 32 : 0;
        constexpr MUINT32 uiForm = bUnit ? (Index - kSinkFirstMultiTexCoord) % 32 : Index - kSinkFirstTexCoord;
        constexpr MUINT32 n = TexFormComponents(uiForm);
        constexpr MUINT32 uiWords = n < 2 ? 2 : n;
        const auto c = Components<n>(args...);
        // The zero fill supplies the second coordinate of a one-component call: glTexCoord1f(5) is
        // stored, forwarded and noted as (5, 0).
        GLfloat af[uiWords] = {};
        for (MUINT32 i = 0; i < n; ++i) af[i] = ByValue(c[i]);
        // The forward: the unit's fv form of the recorded size.
        constexpr MUINT32 uiForward = 8 * (uiWords - 1) + texform::TexCoord1fv;
        // Forms come in groups of eight per size, so for three words uiForward is 16 +
        // TexCoord1fv, the three-component float vector form.
        if (poExec != nullptr) {
            TexCoordForms& forms = bUnit ? poExec->multiTexCoord[uiUnit] : poExec->texCoord;
            (poExec->*(forms.*kTexFormMember<uiForward>))(static_cast<const GLfloat*>(af));
        }
        MUINT32* p = m_poList != nullptr ? m_poList->AllocNode(HeaderOf(TexNode(n, bUnit))) : nullptr;
        if (p == nullptr) return;
        // Only the multitexture node names its unit, for unit 2 as 0x84C2. Stepping p past that
        // word lets the copy below serve both node kinds.
        if constexpr (bUnit) *p++ = 0x84C0 + uiUnit;
        memcpy(p, af, 4 * uiWords);
        m_poList->NoteTexCoord(uiUnit, uiWords);
    }
}

namespace {

// The parameter is used only for its type: the table entry's own signature supplies A, so each
// handler matches its slot. The cast to a base-class member pointer means a handler may be called
// only on a table that really is a DisplayListCompileSink.
template <MUINT32 Index, class... A>
auto HandlerFor(void (AttributeSinkTable::*)(A...)) {
    return static_cast<void (AttributeSinkTable::*)(A...)>(&DisplayListCompileSink::Record<Index, A...>);
}

template <MUINT32 First>
void InstallForms(TexCoordForms& forms) {
#define R7V_DL_FILL_FORM(Form, Entry, Params) forms.Entry = HandlerFor<First + Form>(forms.Entry);
    R7V_GL_TEXCOORD_FORMS(R7V_DL_FILL_FORM)
#undef R7V_DL_FILL_FORM
}

// Unit U starts kSinkTexCoordFormCount * U entries after the first; Record reverses this with its
// division by 32, so the two must agree.
template <MUINT32... U>
void InstallUnitEntries(AttributeSinkTable& t, std::integer_sequence<MUINT32, U...>) {
    (InstallForms<kSinkFirstMultiTexCoord + kSinkTexCoordFormCount * U>(t.multiTexCoord[U]), ...);
}

}  // namespace

DisplayListCompileSink::DisplayListCompileSink(GLNameTable* poNameTable) : m_poNameTable(poNameTable) {
    Clear();
#define R7V_DL_FILL_ENTRY(Index, Entry, Params) Entry = HandlerFor<Index>(Entry);
    R7V_GL_SINK_ENTRIES(R7V_DL_FILL_ENTRY)
#undef R7V_DL_FILL_ENTRY
    InstallForms<kSinkFirstTexCoord>(texCoord);
    // The sequence yields 0 to kSinkTextureUnitCount - 1 as compile-time constants, needed because
    // the entry index is a template argument.
    InstallUnitEntries(*this, std::make_integer_sequence<MUINT32, kSinkTextureUnitCount>{});
}
