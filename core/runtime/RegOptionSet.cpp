#include "core/runtime/RegOptionSet.h"

#include "core/mm/CoreSession.h"
#include "core/runtime/IOsServices.h"

namespace {

// Length of a NUL-terminated string (no libc in the kernel build).
MUINT32 StringLength(const char* psz) {
    MUINT32 uiLength = 0;
    while (psz[uiLength] != '\0') ++uiLength;
    return uiLength;
}

// A private copy of a string from the global allocator; null when the string
// is null or no memory is obtained.
char* CopyString(const char* pszSource) {
    if (pszSource == nullptr || g_poAllocator == nullptr) return nullptr;
    MUINT32 uiLength = StringLength(pszSource);
    char* pszCopy = static_cast<char*>(g_poAllocator->Alloc(uiLength + 1));
    if (pszCopy == nullptr) return nullptr;
    for (MUINT32 i = 0; i <= uiLength; ++i) pszCopy[i] = pszSource[i];
    return pszCopy;
}

void FreeString(char*& rpsz) {
    if (rpsz != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(rpsz);
    rpsz = nullptr;
}

// Named members are numbered in declaration order; the creation table's
// positions must agree with it.
enum : MUINT32 {
    kOptionMemberNone = 0,
#define R7V_REG_OPTION_POSITION(Class, Member) kOptionPosition_##Member,
    R7V_REG_OPTION_MEMBERS(R7V_REG_OPTION_POSITION)
#undef R7V_REG_OPTION_POSITION
        kOptionMemberEnd
};
static_assert(kOptionMemberEnd - 1 == RegOptionSet::kOptionCount, "one named member per option");

#define R7V_REG_OPTION_CHECK(Member, Group, Key, Default, Flag, Position)             \
    static_assert(kOptionPosition_##Member == (Position), "member position of " Key); \
    static_assert((Flag) == 0 || (Flag) == 1, "flag of " Key);
R7V_REG_OPTIONS(R7V_REG_OPTION_CHECK)
#undef R7V_REG_OPTION_CHECK

#define R7V_REG_OPTION_ONE(...) +1
static_assert(0 R7V_REG_OPTIONS(R7V_REG_OPTION_ONE) == RegOptionSet::kOptionCount, "86 options");
#undef R7V_REG_OPTION_ONE
static_assert(RegOptionSet::kOptionCount <= RegOptionSet::kMaxOptions, "the array holds them");

// Makes one option of the member's class into the member. When no memory is
// obtained or the names could not be copied, the half-built option is
// destroyed, the member is left null and the result is false.
template <class T>
MBOOL MakeOption(T*& rpoMember, const char* pszGroup, const char* pszKey, MUINT32 uiDefault, MUINT32 uiFlag) {
    MBOOL bOk = 0;
    rpoMember = MNew<T>(&bOk, pszGroup, pszKey, uiDefault, uiFlag);
    if (rpoMember != nullptr && !bOk) {
        delete rpoMember;
        rpoMember = nullptr;
    }
    return rpoMember != nullptr;
}

}  // namespace

RegOption::RegOption(MBOOL* pbOk, const char* pszGroup, const char* pszKey, MUINT32 uiDefault, MUINT32 uiFlag)
    : m_pszGroup(CopyString(pszGroup)), m_pszKey(CopyString(pszKey)), m_uiFlag(uiFlag), m_uiDefault(uiDefault) {
    *pbOk = (m_pszGroup != nullptr && m_pszKey != nullptr) ? 1 : 0;
}

RegOption::~RegOption() {
    FreeString(m_pszGroup);
    FreeString(m_pszKey);
}

MUINT32 RegOption::Read(const CoreSession* poSession) const {
    // A session without a board (or a board without services) has no
    // registry to ask: the default stands, as for an unanswered key.
    if (poSession == nullptr || poSession->m_poDevice == nullptr || poSession->m_poDevice->m_poOs == nullptr ||
        m_pszKey == nullptr) {
        return m_uiDefault;
    }
    MUINT32 uiValue = 0;
    MUINT32 uiSize = sizeof(uiValue);
    if (poSession->m_poDevice->m_poOs->QueryRegistryValue(m_pszKey, &uiValue, &uiSize)) {
        return uiValue;
    }
    return m_uiDefault;
}

MUINT32 RegOption::Reserved() const { return 0; }

MUINT32 RegOption::GetDefault() const { return m_uiDefault; }

void RegOptionSet::Build(MBOOL* pbOk) {
    *pbOk = 0;
    Clear();
#define R7V_REG_OPTION_BUILD(Member, Group, Key, Default, Flag, Position) \
    if (!MakeOption(m_po##Member, Group, Key, Default, Flag)) {           \
        Clear();                                                          \
        return;                                                           \
    }                                                                     \
    if (!Append(m_po##Member)) {                                          \
        delete m_po##Member;                                              \
        Clear();                                                          \
        return;                                                           \
    }
    R7V_REG_OPTIONS(R7V_REG_OPTION_BUILD)
#undef R7V_REG_OPTION_BUILD
    *pbOk = 1;
}

MBOOL RegOptionSet::Append(RegOption* poOption) {
    if (m_uiCount >= kMaxOptions) return 0;
    m_apoOptions[m_uiCount++] = poOption;
    return 1;
}

void RegOptionSet::Clear() {
    for (MUINT32 i = 0; i < m_uiCount; ++i) {
        delete m_apoOptions[i];
        m_apoOptions[i] = nullptr;
    }
    m_uiCount = 0;
    // The named pointers would dangle: they go with the options.
#define R7V_REG_OPTION_FORGET(Class, Member) m_po##Member = nullptr;
    R7V_REG_OPTION_MEMBERS(R7V_REG_OPTION_FORGET)
#undef R7V_REG_OPTION_FORGET
}

RegOption* RegOptionSet::GetMember(MUINT32 uiPosition) const {
    switch (uiPosition) {
#define R7V_REG_OPTION_CASE(Class, Member) \
    case kOptionPosition_##Member: return m_po##Member;
        R7V_REG_OPTION_MEMBERS(R7V_REG_OPTION_CASE)
#undef R7V_REG_OPTION_CASE
    default: return nullptr;
    }
}
