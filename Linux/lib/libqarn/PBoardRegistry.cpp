#include "Linux/lib/libqarn/PBoardRegistry.h"

namespace {

struct RegistryAnswer {
    const char* pszKey;
    MUINT32 uiValue;
};

// "MmFlags" keeps the page pool and the system-memory aperture pool off: the
// X side's board supports neither locked pages nor scatter allocations.
constexpr RegistryAnswer kAnswers[] = {
    {"BmDebugFlags", 16},
    {"MmFlags", 0x10028},
};
static_assert(sizeof(kAnswers) / sizeof(kAnswers[0]) == 2, "the X build answers two keys");

// ASCII comparison without regard to case, independent of the locale.
constexpr char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool EqualNoCase(const char* pszA, const char* pszB) {
    for (;; ++pszA, ++pszB) {
        if (FoldCase(*pszA) != FoldCase(*pszB)) return false;
        if (*pszA == '\0') return true;
    }
}
static_assert(EqualNoCase("mmflags", "MmFlags") && !EqualNoCase("MmFlagsX", "MmFlags") &&
              !EqualNoCase("MmFlag", "MmFlags"));

}  // namespace

MBOOL PBoardQueryRegistryValue(const char* pszKey, MUINT32* puiValue, MUINT32* /*puiSize*/) {
    if (pszKey == nullptr || puiValue == nullptr) return 0;
    for (const RegistryAnswer& roAnswer : kAnswers) {
        if (EqualNoCase(pszKey, roAnswer.pszKey)) {
            *puiValue = roAnswer.uiValue;
            return 1;
        }
    }
    return 0;
}
