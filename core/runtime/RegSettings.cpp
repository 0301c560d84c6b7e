/*
 * Builds the derived settings of a board and of a session over the board's option set, and turns
 * raw option answers into the values consumers get. Construction fetches the option set, creates
 * each setting through MakeSetting and leaves it invalid; no option is read yet. RefreshByMask
 * then has to run before values are of use: it invalidates the matching settings and reads them in
 * list order. The list owns the setting objects, and the named members point to the same objects,
 * so both are cleared together.
 */
#include "core/runtime/RegSettings.h"

#include <type_traits>

#include "core/mm/CoreSession.h"

namespace {

// Named members are numbered in declaration order; the creation table's
// positions and classes must agree with it.
enum : MUINT32 {
    // Position 0 stands for no member, so the first named member gets 1 and the end marker is one
    // past the last.
    kSettingMemberNone = 0,
#define R7V_REG_SETTING_POSITION(Class, Member) kSettingPosition_##Member,
    R7V_REG_SETTING_MEMBERS(R7V_REG_SETTING_POSITION)
#undef R7V_REG_SETTING_POSITION
        kSettingMemberEnd
};
static_assert(kSettingMemberEnd - 1 == RegSettings::kSettingCount, "one named member per setting");

#define R7V_REG_SETTING_CHECK(Member, Class, Mask, Position, Source)                                 \
    static_assert(kSettingPosition_##Member == (Position), "member position of " #Member);           \
    static_assert(std::is_same_v<decltype(RegSettings::m_po##Member), Class*>, "class of " #Member); \
    static_assert((Mask) == 1 || (Mask) == 3, "mask of " #Member);
// A row whose position, class or mask disagrees stops the build. FragSize, for example, must carry
// 2 because it is second in the member list, although it is created much later.
R7V_REG_SETTINGS(R7V_REG_SETTING_CHECK)
#undef R7V_REG_SETTING_CHECK

#define R7V_REG_SETTING_ONE(...) +1
static_assert(0 R7V_REG_SETTINGS(R7V_REG_SETTING_ONE) == RegSettings::kSettingCount, "81 settings");
#undef R7V_REG_SETTING_ONE
// Without this bound, Append would refuse the surplus setting and construction would fail at run
// time.
static_assert(RegSettings::kSettingCount <= RegSettingList::kMaxSettings, "the list holds them");

// The derivation examples given with the defaults and the edge cases.
static_assert(RegLocationSetting::LocationOf(0x80) == 0x80);
static_assert(RegLocationSetting::LocationOf(0x99) == 0);
// The nibbles from the lowest are 8, 7, 9, F, 0, A: 8 and 7 stay, 9, F and A become 0, which
// leaves 0x78.
static_assert(RegLocationSetting::LocationOf(0x00A0F978) == 0x78);
static_assert(RegLocationSetting::LocationOf(0xFFFFFFFF) == 0xFF000000);

// Makes one setting into its named member and appends it to the list. On
// failure the member is left null and nothing is appended.
template <class T, class... Args>
MBOOL MakeSetting(RegSettingList& roList, T*& rpoMember, Args... args) {
    rpoMember = MNew<T>(args...);
    if (rpoMember == nullptr) return 0;
    // A refused setting is not in the list, so DestroyAll would never reach it; it has to be
    // deleted here.
    if (!roList.Append(rpoMember)) {
        delete rpoMember;
        rpoMember = nullptr;
        return 0;
    }
    return 1;
}

// The option set of the session's board, or null.
const RegOptionSet* OptionSetOf(const CoreSession* poSession) {
    if (poSession == nullptr || poSession->m_poDevice == nullptr) return nullptr;
    const RegOptionSet* poSet = poSession->m_poDevice->m_poOptionSet;
    // A set that is not completely built has null named members.
    if (poSet == nullptr || poSet->GetCount() != RegOptionSet::kOptionCount) return nullptr;
    return poSet;
}

}  // namespace

// ---- RegSetting and the plain bodies

RegSetting::RegSetting(const RegOption* poOption, MUINT32 uiMask)
    : m_uiMask(uiMask), m_uiRaw(poOption != nullptr ? poOption->GetDefault() : 0), m_poOption(poOption) {}

RegSetting::RegSetting(MUINT32 uiConstant, MUINT32 uiMask)
    : m_uiMask(uiMask), m_uiRaw(uiConstant), m_poOption(nullptr) {}

RegSetting::~RegSetting() = default;

void RegSetting::Read(const CoreSession* poSession) {
    // A constant has no option and keeps the raw value from its constructor.
    if (m_poOption != nullptr) m_uiRaw = m_poOption->Read(poSession);
    // Restarting from the raw value keeps an earlier cap or forced zero from carrying over into
    // this read.
    m_uiValue = m_uiRaw;
    m_bValid = 1;
}

void RegSetting::Invalidate() { m_bValid = 0; }

// Before the first read this is 0, even for a constant or an option with another default.
MUINT32 RegSetting::Get() const { return m_uiValue; }

// ---- derivations

void RegCappedSetting::Read(const CoreSession* poSession) {
    RegNumberSetting::Read(poSession);
    // A raw 256 yields 128, while GetRaw still reports 256.
    if (m_uiRaw != 0xFFFFFFFFu && m_uiRaw > kCap) m_uiValue = kCap;
}

void RegDependentSetting::Read(const CoreSession* poSession) {
    RegBoolSetting::Read(poSession);
    // Uses the other setting's last derived value, so that one must have been read first in the
    // same refresh.
    if (m_poDependsOn != nullptr && m_poDependsOn->Get() == 0) m_uiValue = 0;
}

void RegBufferSplitSetting::Read(const CoreSession* poSession) {
    RegNumberSetting::Read(poSession);
    m_uiUnit = m_uiValue & 0xFFFu;
    // Also keeps the division below from dividing by zero.
    if (m_uiUnit == 0) m_uiUnit = 8;
    MUINT32 uiTotal = (m_uiValue >> 24) * 1024u;
    if (uiTotal == 0) uiTotal = 1024;
    // 0x02000040 gives unit 64, total 2048 and count 32; a value of 0 gives 8, 1024 and 128. A
    // unit larger than the total gives count 0.
    m_uiCount = uiTotal / m_uiUnit;
}

void RegByteFieldsSetting::Read(const CoreSession* poSession) {
    RegNumberSetting::Read(poSession);
    // 0x04030201 is stored as 1, 2, 3, 4.
    for (MUINT32 i = 0; i < 4; ++i) m_auiBytes[i] = (m_uiValue >> (8 * i)) & 0xFFu;
}

void RegNibbleFieldsSetting::Read(const CoreSession* poSession) {
    RegNumberSetting::Read(poSession);
    for (MUINT32 i = 0; i < 3; ++i) m_auiNibbles[i] = (m_uiValue >> (4 * i)) & 0xFu;
}

void RegLocationSetting::Read(const CoreSession* poSession) {
    RegNumberSetting::Read(poSession);
    m_uiLocation = LocationOf(m_uiValue);
}

void RegMirroredSetting::Read(const CoreSession* poSession) {
    RegNumberSetting::Read(poSession);
    m_uiCopy = Get();
}

// ---- RegSettingList

MBOOL RegSettingList::Append(RegSetting* poSetting) {
    // When full, ownership stays with the caller.
    if (m_uiCount >= kMaxSettings) return 0;
    m_apoSettings[m_uiCount++] = poSetting;
    return 1;
}

void RegSettingList::InvalidateByMask(MUINT32 uiMask) {
    for (MUINT32 i = 0; i < m_uiCount; ++i) {
        if (m_apoSettings[i]->GetMask() & uiMask) m_apoSettings[i]->Invalidate();
    }
}

void RegSettingList::RefreshByMask(const CoreSession* poSession, MUINT32 uiMask) {
    // Invalidating in a separate pass first means no matching setting still counts as valid from
    // an earlier refresh while the reads run.
    InvalidateByMask(uiMask);
    // List order: a dependent setting stands after the one it depends on.
    for (MUINT32 i = 0; i < m_uiCount; ++i) {
        // Any shared bit is enough: mask 2 picks settings with mask 3 and leaves those with mask 1
        // at their earlier value.
        if (m_apoSettings[i]->GetMask() & uiMask) m_apoSettings[i]->Read(poSession);
    }
}

void RegSettingList::DestroyAll() {
    InvalidateByMask(REG_REFRESH_ALL);
    for (MUINT32 i = 0; i < m_uiCount; ++i) {
        delete m_apoSettings[i];
        m_apoSettings[i] = nullptr;
    }
    // With the count at 0 a second call does nothing, so the destructor can run after a failed
    // constructor has already cleaned up.
    m_uiCount = 0;
}

// ---- RegSettings

RegSettings::RegSettings(MBOOL* pbOk, const CoreSession* poSession) {
    *pbOk = 0;
    const RegOptionSet* poSet = OptionSetOf(poSession);
    if (poSet == nullptr) return;

#define R7V_REG_SOURCE_OPT(Option) poSet->m_po##Option
// The member pointer is copied at this moment, so the setting depended on must stand earlier in
// the table. Otherwise null would be stored and the dependency ignored.
#define R7V_REG_SOURCE_DEP(Option, Setting) poSet->m_po##Option, m_po##Setting
#define R7V_REG_SOURCE_CONST(Constant) MUINT32(Constant)
#define R7V_REG_SETTING_BUILD(Member, Class, Mask, Position, Source)                   \
    if (!MakeSetting(m_oList, m_po##Member, R7V_REG_SOURCE_##Source, MUINT32(Mask))) { \
        m_oList.DestroyAll();                                                          \
        ForgetMembers();                                                               \
        return;                                                                        \
    }
    // Each row expands to one creation step with its own cleanup and return, so the first failure
    // ends construction.
    R7V_REG_SETTINGS(R7V_REG_SETTING_BUILD)
#undef R7V_REG_SETTING_BUILD
#undef R7V_REG_SOURCE_CONST
#undef R7V_REG_SOURCE_DEP
#undef R7V_REG_SOURCE_OPT

    m_oList.InvalidateByMask(REG_REFRESH_ALL);
    *pbOk = 1;
}

RegSettings::~RegSettings() {
    m_oList.DestroyAll();
    ForgetMembers();
}

// Deletes nothing; it drops pointers that would dangle once the list has destroyed the objects.
void RegSettings::ForgetMembers() {
#define R7V_REG_SETTING_FORGET(Class, Member) m_po##Member = nullptr;
    R7V_REG_SETTING_MEMBERS(R7V_REG_SETTING_FORGET)
#undef R7V_REG_SETTING_FORGET
}

RegSetting* RegSettings::GetMember(MUINT32 uiPosition) const {
    // Positions follow member order, not creation order: 2 returns FragSize, while the second list
    // entry is BmDebugFlags.
    switch (uiPosition) {
#define R7V_REG_SETTING_CASE(Class, Member) \
    case kSettingPosition_##Member: return m_po##Member;
        R7V_REG_SETTING_MEMBERS(R7V_REG_SETTING_CASE)
#undef R7V_REG_SETTING_CASE
    default: return nullptr;
    }
}

// ---- RegSessionSettings

RegSessionSettings::RegSessionSettings(MBOOL* pbOk, const CoreSession* poSession) {
    *pbOk = 0;
    const RegOptionSet* poSet = OptionSetOf(poSession);
    if (poSet == nullptr) return;
    // The chain stops at the first failure, and members not reached keep their initial null.
    if (!MakeSetting(m_oList, m_poPuntAll2d, poSet->m_poPuntAll2d, MUINT32(3)) ||
        !MakeSetting(m_oList, m_poSimulate2d, poSet->m_poSimulate2d, MUINT32(3)) ||
        !MakeSetting(m_oList, m_poStretchBlt, poSet->m_poStretchBlt, MUINT32(3))) {
        m_oList.DestroyAll();
        m_poPuntAll2d = m_poSimulate2d = m_poStretchBlt = nullptr;
        return;
    }
    m_oList.InvalidateByMask(REG_REFRESH_ALL);
    *pbOk = 1;
}

RegSessionSettings::~RegSessionSettings() {
    m_oList.DestroyAll();
    m_poPuntAll2d = m_poSimulate2d = m_poStretchBlt = nullptr;
}
