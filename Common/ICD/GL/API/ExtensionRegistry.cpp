/*
 * Turns adapter capabilities into an extension string and a set of enabled command groups, then
 * answers name lookups against both. The name table is built and sorted at compile time and stays
 * fixed; Populate only sets a mask saying which of its groups count, so a lookup is a binary
 * search followed by a mask test. HasExtension scans the built string and so agrees with what
 * GetExtensionString returns. Until Populate has run, the mask is zero and the string empty, so
 * lookups find nothing. The instance pointer is atomic but the string and mask are plain fields,
 * so Populate must not overlap readers.
 */
#include "Common/ICD/GL/API/ExtensionRegistry.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "Common/ICD/GL/API/GLCommandColumns.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {

// ---- The GetProcAddress names ---------------------------------------------

// Registry variants of a row: the name itself and the suffixed names.
enum : MUINT32 { Plain = 1, ARB = 2, EXT = 4, ATI = 8, SUN = 16 };

// One possible name of an entry point; it enters the table only when present is nonzero.
struct NameCandidate {
    const char* name;
    MUINT32 entry;
    ProcGroup group;
    MUINT32 present;
};

// The inner parentheses keep the comma from splitting the registry column into two macro
// arguments.
#define REG(Group, Variants) (ProcGroup::Group, Variants)
#define NOREG (ProcGroup::None, 0)
// The extra call expands the unwrapped pair first, so that Macro receives group and variants as
// separate arguments.
#define R7V_GL_CALL(Macro, ...) Macro(__VA_ARGS__)
// Each row yields five candidates, and the mask decides which count: Variants of Plain | ARB is 3,
// giving present values 1, 2, 0, 0, 0, so two names survive.
#define R7V_GL_NAME_CANDIDATES(Entry, Name, Group, Variants)                                      \
    {#Name, Entry, Group, (Variants)&Plain}, {#Name "ARB", Entry, Group, (Variants)&ARB},         \
        {#Name "EXT", Entry, Group, (Variants)&EXT}, {#Name "ATI", Entry, Group, (Variants)&ATI}, \
        {#Name "SUN", Entry, Group, (Variants)&SUN},
#define R7V_GL_COLUMN(Entry, Name, Reg, Pos) R7V_GL_CALL(R7V_GL_NAME_CANDIDATES, Entry, Name, R7V_GL_UNPAREN Reg)
// An alias is a complete name of its own: it gets no suffixed variants, and present is fixed at 1.
#define R7V_GL_ALIAS_NAME(Group, Name, Entry) {#Name, glentry::Entry, ProcGroup::Group, 1},

constexpr NameCandidate kCandidates[] = {
    R7V_GL_EACH_ENTRY R7V_GL_COMMANDS(R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP,
                                      R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_ALIAS_NAME)};

#undef REG
#undef NOREG
#undef R7V_GL_COLUMN

constexpr MUINT32 kProcNameCount = [] {
    MUINT32 uiCount = 0;
    // present holds the variant's bit, up to 16, so it is compared with zero rather than summed.
    for (const NameCandidate& oCandidate : kCandidates) uiCount += oCandidate.present != 0;
    return uiCount;
}();
static_assert(kProcNameCount == 534, "534 GetProcAddress names");

constexpr std::array<ProcName, kProcNameCount> kProcNames = [] {
    std::array<ProcName, kProcNameCount> names{};
    MUINT32 uiNext = 0;
    for (const NameCandidate& oCandidate : kCandidates)
        if (oCandidate.present != 0) names[uiNext++] = {oCandidate.name, oCandidate.entry, oCandidate.group};
    // GetProcAddress searches with this same string_view order; the two comparisons must stay
    // alike or the binary search misses names.
    std::sort(names.begin(), names.end(),
              [](const ProcName& a, const ProcName& b) { return std::string_view(a.name) < std::string_view(b.name); });
    return names;
}();

// Sorting puts equal names side by side, so comparing neighbours is enough. With a duplicate, the
// search would reach only one of the two rows.
constexpr bool NamesDistinct() {
    for (MUINT32 i = 1; i < kProcNameCount; ++i)
        if (std::string_view(kProcNames[i - 1].name) == std::string_view(kProcNames[i].name)) return false;
    return true;
}
static_assert(NamesDistinct());

constexpr MUINT32 GroupSize(ProcGroup eGroup) {
    MUINT32 uiCount = 0;
    for (const ProcName& oName : kProcNames) uiCount += oName.group == eGroup;
    return uiCount;
}
// The six sizes add up to 534, the whole table, so no name is left in group None, which Populate
// never enables.
static_assert(GroupSize(ProcGroup::Base) == 211 && GroupSize(ProcGroup::BufferObjects) == 22 &&
              GroupSize(ProcGroup::BackBufferHints) == 3 && GroupSize(ProcGroup::Base2) == 64 &&
              GroupSize(ProcGroup::Queries) == 16 && GroupSize(ProcGroup::Programmable) == 218);

constexpr MUINT32 DistinctEntries() {
    std::array<bool, glentry::kEntryPoints> seen{};
    MUINT32 uiCount = 0;
    for (const ProcName& oName : kProcNames) {
        // Names that share an entry point, such as a plain name and its ARB form, count once.
        if (!seen[oName.entry]) uiCount += 1;
        seen[oName.entry] = true;
    }
    return uiCount;
}
static_assert(DistinctEntries() == 328, "the 534 names lead to 328 entry points");

// ---- The extension string --------------------------------------------------

struct Extension {
    const char* name;
    ExtensionCondition condition;
};

constexpr Extension kExtensions[] = {
#define R7V_GL_EXTENSION(Name, Condition) {Name, ExtensionCondition::Condition},
    R7V_GL_EXTENSIONS(R7V_GL_EXTENSION)
#undef R7V_GL_EXTENSION
};

// Adds one byte per name for the blank that follows it; the terminating zero is not included.
constexpr MUINT32 StringBytes(bool bOnlyAlways) {
    MUINT32 uiBytes = 0;
    for (const Extension& oExtension : kExtensions)
        if (!bOnlyAlways || oExtension.condition == ExtensionCondition::Always)
            uiBytes += static_cast<MUINT32>(std::string_view(oExtension.name).size()) + 1;
    return uiBytes;
}
static_assert(std::size(kExtensions) == 72, "72 names: 71 GL extensions and WGL_EXT_swap_control");
static_assert(StringBytes(false) == 1685);

// Lives only for the duration of Populate; poCaps points at the caller's record.
struct Capabilities {
    MUINT32 uiLevel;  // 0 when the record is not valid
    const AdapterCaps* poCaps;
    MUINT8 ucAllAdaptersNonPowerOfTwo;
};

// The pure level conditions need no validity test because an invalid record has level 0.
// NonPowerOfTwo rests on the flag alone, so it can hold even when the primary record is invalid.
bool Offered(ExtensionCondition eCondition, const Capabilities& oCaps) {
    const MUINT32 uiLevel = oCaps.uiLevel;
    const bool bValid = oCaps.poCaps->valid != 0;
    switch (eCondition) {
    case ExtensionCondition::Always: return true;
    case ExtensionCondition::ValidLevel5: return bValid && uiLevel > 4;
    case ExtensionCondition::FloatTextures: return bValid && oCaps.poCaps->floatTextures != 0;
    case ExtensionCondition::NonPowerOfTwo: return oCaps.ucAllAdaptersNonPowerOfTwo != 0;
    case ExtensionCondition::Dxt: return bValid && (oCaps.poCaps->textureFormatBits & kTextureFormatDxt) != 0;
    case ExtensionCondition::VertexBufferObjects:
        return bValid && oCaps.poCaps->vertexBufferObjects != 0 && uiLevel > 4;
    case ExtensionCondition::Anisotropic:
        return bValid && (oCaps.poCaps->textureFormatBits & kTextureFormatAnisotropic) != 0;
    case ExtensionCondition::Level5: return uiLevel > 4;
    case ExtensionCondition::Level6: return uiLevel > 4 && uiLevel != 5;
    }
    return false;
}

// The group's enum value is its bit number: Base is 1 and gives 2, Base2 is 4 and gives 16.
constexpr MUINT32 GroupBit(ProcGroup eGroup) { return 1u << static_cast<MUINT32>(eGroup); }

// ---- The instance -----------------------------------------------------------

ExtensionRegistry* g_poRegistry = nullptr;
pthread_once_t g_oAtExitOnce = PTHREAD_ONCE_INIT;

void RegisterDestroyAtExit() { atexit(ExtensionRegistry::DestroyInstance); }

}  // namespace

// Covers the whole table, including names whose group is currently disabled; there is no end
// marker, so callers need ProcNameCount.
const ProcName* ProcNames() { return kProcNames.data(); }
MUINT32 ProcNameCount() { return kProcNameCount; }

// Runs for every registry built, including one that loses the race in Instance; the once control
// keeps the exit handler to a single registration.
ExtensionRegistryBase::ExtensionRegistryBase() { pthread_once(&g_oAtExitOnce, RegisterDestroyAtExit); }
ExtensionRegistryBase::~ExtensionRegistryBase() = default;

ExtensionRegistry::~ExtensionRegistry() {
    if (m_pszExtensions != nullptr) g_poAllocator->Free(m_pszExtensions);
}

ExtensionRegistry* ExtensionRegistry::Instance() {
    // Acquire pairs with the release in the exchange below, so a thread that sees the pointer also
    // sees the constructed object.
    ExtensionRegistry* poRegistry = __atomic_load_n(&g_poRegistry, __ATOMIC_ACQUIRE);
    if (poRegistry != nullptr) return poRegistry;
    ExtensionRegistry* poNew = MNew<ExtensionRegistry>();
    if (poNew == nullptr) return nullptr;
    // Two first users at once: the later one gives its copy back.
    if (!__atomic_compare_exchange_n(&g_poRegistry, &poRegistry, poNew, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        // The failed exchange has stored the winner's pointer in poRegistry, which is what gets
        // returned.
        delete poNew;
        return poRegistry;
    }
    return poNew;
}

void ExtensionRegistry::DestroyInstance() {
    // The pointer is taken out before the delete, so a repeated call deletes null, which does
    // nothing.
    ExtensionRegistry* poRegistry = __atomic_exchange_n(&g_poRegistry, nullptr, __ATOMIC_ACQ_REL);
    delete poRegistry;
}

void ExtensionRegistry::Populate(const AdapterCaps& oCaps, MUINT8 ucAllAdaptersNonPowerOfTwo,
                                 MUINT8 ucPerDrawableBackBuffers) {
    const Capabilities oWorking = {oCaps.valid != 0 ? oCaps.featureLevel : 0, &oCaps, ucAllAdaptersNonPowerOfTwo};

    // Sized for every extension at once, 1685 bytes plus the terminator, so the loop needs no
    // bounds checks.
    char* pszString = static_cast<char*>(g_poAllocator->Alloc(StringBytes(false) + 1));
    if (pszString != nullptr) {
        char* pcOut = pszString;
        for (const Extension& oExtension : kExtensions) {
            if (!Offered(oExtension.condition, oWorking)) continue;
            const size_t uiLength = strlen(oExtension.name);
            memcpy(pcOut, oExtension.name, uiLength);
            pcOut[uiLength] = ' ';
            pcOut += uiLength + 1;
        }
        *pcOut = '\0';
    }
    // The old string goes even when the allocation failed; GetExtensionString then returns an
    // empty string, while the groups are still updated.
    if (m_pszExtensions != nullptr) g_poAllocator->Free(m_pszExtensions);
    m_pszExtensions = pszString;

    const MUINT32 uiLevel = oWorking.uiLevel;
    // Level 5 without back-buffer hints gives 2 + 16 + 4 + 32 = 54; level 6 adds 64, making 118;
    // level 0 leaves 18.
    MUINT32 uiGroups = GroupBit(ProcGroup::Base) | GroupBit(ProcGroup::Base2);
    if (uiLevel > 4) uiGroups |= GroupBit(ProcGroup::BufferObjects) | GroupBit(ProcGroup::Queries);
    if (ucPerDrawableBackBuffers != 0) uiGroups |= GroupBit(ProcGroup::BackBufferHints);
    if (uiLevel > 4 && uiLevel != 5) uiGroups |= GroupBit(ProcGroup::Programmable);
    m_uiGroups = uiGroups;
}

// Compares whole blank-separated names, so the prefix "GL_EXT_texture" does not match
// "GL_EXT_texture3D".
bool ExtensionRegistry::HasExtension(const char* pszName) const {
    if (pszName == nullptr || pszName[0] == '\0') return false;
    const std::string_view name(pszName);
    std::string_view rest(GetExtensionString());
    while (!rest.empty()) {
        const size_t uiBlank = rest.find(' ');
        if (rest.substr(0, uiBlank) == name) return true;
        if (uiBlank == std::string_view::npos) break;
        rest.remove_prefix(uiBlank + 1);
    }
    return false;
}

namespace {
// GL_ATI_separate_stencil's glStencilFuncSeparateATI takes the front and the
// back function, then one reference and mask for both, where
// glStencilFuncSeparate takes a face and one function: the suffixed name
// cannot share the plain entry. An invalid function records GL_INVALID_ENUM
// through the face it names and changes neither face.
bool IsComparisonFunction(GLenum eFunc) { return eFunc >= glenum::NEVER && eFunc <= glenum::ALWAYS; }
void StencilFuncSeparateAti(GLenum eFront, GLenum eBack, GLint iRef, GLuint uiMask) {
    if (!IsComparisonFunction(eFront) || !IsComparisonFunction(eBack)) {
        // When both functions are invalid, the front one is passed on and the back one is not
        // reported separately.
        const bool bFront = !IsComparisonFunction(eFront);
        GLEntry::glStencilFuncSeparate(bFront ? glenum::FRONT : glenum::BACK, bFront ? eFront : eBack, iRef, uiMask);
        return;
    }
    GLEntry::glStencilFuncSeparate(glenum::FRONT, eFront, iRef, uiMask);
    GLEntry::glStencilFuncSeparate(glenum::BACK, eBack, iRef, uiMask);
}
}  // namespace

GLProc ExtensionRegistry::GetProcAddress(const char* pszName) const {
    if (pszName == nullptr) return nullptr;
    const std::string_view name(pszName);
    const ProcName* poFound = std::lower_bound(
        kProcNames.begin(), kProcNames.end(), name,
        [](const ProcName& oName, std::string_view key) { return std::string_view(oName.name) < key; });
    // lower_bound returns the first name not less than the key, so an unknown name lands on its
    // successor or the end and must be compared again.
    if (poFound == kProcNames.end() || std::string_view(poFound->name) != name) return nullptr;
    if ((m_uiGroups & GroupBit(poFound->group)) == 0) return nullptr;
    // Comes after the group test, so this replacement is withheld like any other Programmable name
    // when its group is off.
    if (name == "glStencilFuncSeparateATI") return reinterpret_cast<GLProc>(&StencilFuncSeparateAti);
    return GLEntryProcs[poFound->entry];
}

// At level 5 without back-buffer hints this is 211 + 64 + 22 + 16 = 313.
MUINT32 ExtensionRegistry::KeyCount() const {
    MUINT32 uiCount = 0;
    for (const ProcName& oName : kProcNames) uiCount += (m_uiGroups & GroupBit(oName.group)) != 0;
    return uiCount;
}

// The lookups the window-system side calls.
extern "C" R7V_EXPORT GLProc r7vGLGetProcAddress(const char* pszName) {
    // May create the registry; a lookup made before Populate therefore returns null.
    ExtensionRegistry* poRegistry = ExtensionRegistry::Instance();
    return poRegistry != nullptr ? poRegistry->GetProcAddress(pszName) : nullptr;
}

extern "C" R7V_EXPORT MUINT32 r7vGLHasExtension(const char* pszName) {
    ExtensionRegistry* poRegistry = ExtensionRegistry::Instance();
    return poRegistry != nullptr && poRegistry->HasExtension(pszName) ? 1 : 0;
}
