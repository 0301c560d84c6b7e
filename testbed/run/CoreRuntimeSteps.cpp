// r7v-run step of the core runtime: the allocator, the 86 options with the
// answers of both builds, and the derived settings.
#include "testbed/run/CoreRuntimeSteps.h"

#include <cstdio>
#include <cstring>

#include "Linux/lib/libqarn/PBoardRegistry.h"
#include "core/mm/CoreSession.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/IOsServices.h"
#include "core/runtime/LogPrintf.h"
#include "core/runtime/RegOptionSet.h"
#include "core/runtime/RegSettings.h"
#include "testbed/board/InertOsServices.h"

namespace tb {
namespace {

enum class Answers { XBuild, Kernel, KernelVm };

// OS services whose only live operation is the registry query: the X
// build's board answers, or the kernel build's (keys compared by prefix and
// with regard to case; "MmFlags" depends on the virtual-machine switch).
class RegistryStandIn : public InertOsServices {
public:
    explicit RegistryStandIn(Answers eAnswers) : m_eAnswers(eAnswers) {}
    // Returns 1 with the value filled in, or 0 with the output untouched when the key has no
    // answer. The kernel answers compare only the first 12 or 7 characters, so a longer key that
    // begins with "MmFlags" matches too. They leave puiSize alone.
    MBOOL QueryRegistryValue(const char* pszKey, MUINT32* puiValue, MUINT32* puiSize) override {
        if (m_eAnswers == Answers::XBuild) return PBoardQueryRegistryValue(pszKey, puiValue, puiSize);
        if (std::strncmp(pszKey, "BmDebugFlags", 12) == 0) {
            *puiValue = 0;
            return 1;
        }
        if (std::strncmp(pszKey, "MmFlags", 7) == 0) {
            *puiValue = m_eAnswers == Answers::KernelVm ? 0x100E8 : 0x100A8;
            return 1;
        }
        return 0;
    }

private:
    Answers m_eAnswers;
};

// A board with one session over one registry and the shared option set.
struct Board {
    // Wires the chain a read follows: session to device, device to the OS services and the option
    // set. The pointers lead to this object's own members, so a Board must stay where it was
    // built; a copy would still point into the original. The option set is borrowed and shared
    // between boards.
    Board(Answers eAnswers, RegOptionSet* poOptions) : os(eAnswers) {
        device.m_poOs = &os;
        device.m_poOptionSet = poOptions;
        session.m_poDevice = &device;
    }
    RegistryStandIn os;
    CoreDevice device;
    CoreSession session;
};

const char* KindName(const RegOption* poOption) {
    return poOption->GetKind() == RegOptionKind::Boolean ? "bool" : "dword";
}

// "HwTransformLight" occurs twice: its group tells them apart.
void SettingName(const RegSetting* poSetting, char* pszName, size_t uSize) {
    const RegOption* poOption = poSetting->GetOption();
    // A setting need not be backed by an option, so the null case comes before any use of the key.
    if (poOption == nullptr) {
        std::snprintf(pszName, uSize, "(constant)");
    } else if (std::strcmp(poOption->GetKey(), "HwTransformLight") == 0) {
        std::snprintf(pszName, uSize, "%s (%s)", poOption->GetKey(), poOption->GetGroup());
    } else {
        std::snprintf(pszName, uSize, "%s", poOption->GetKey());
    }
}

// The further members of the field-splitting settings, or "".
void SettingFields(const RegSettings& roSettings, const RegSetting* poSetting, char* pszFields, size_t uSize) {
    // The empty string is the answer for settings without further members; the caller tests the
    // first character to decide whether to print a separator.
    pszFields[0] = '\0';
    // Settings are recognised by address, not by key, so poSetting must come from the list of this
    // same roSettings object. A setting of another board would match no branch and yield the empty
    // string.
    if (poSetting == roSettings.m_poBmBuffers) {
        std::snprintf(pszFields, uSize, "count %u, unit %u", roSettings.m_poBmBuffers->GetCount(),
                      roSettings.m_poBmBuffers->GetUnit());
    } else if (poSetting == roSettings.m_poBmCacheFifoSize) {
        const RegByteFieldsSetting* p = roSettings.m_poBmCacheFifoSize;
        std::snprintf(pszFields, uSize, "bytes %u %u %u %u", p->GetByte(0), p->GetByte(1), p->GetByte(2),
                      p->GetByte(3));
    } else if (poSetting == roSettings.m_poBmRequestSize) {
        const RegNibbleFieldsSetting* p = roSettings.m_poBmRequestSize;
        std::snprintf(pszFields, uSize, "nibbles %u %u %u", p->GetNibble(0), p->GetNibble(1), p->GetNibble(2));
    } else if (poSetting == roSettings.m_poSurfaceLocation) {
        std::snprintf(pszFields, uSize, "location 0x%08X", roSettings.m_poSurfaceLocation->GetLocation());
    } else if (poSetting == roSettings.m_poAGPSize) {
        std::snprintf(pszFields, uSize, "capped at %u", RegCappedSetting::kCap);
    } else if (poSetting == roSettings.m_poHwPureDevice) {
        std::snprintf(pszFields, uSize, "0 while HwTransformLight (DirectX) is 0");
    }
}

// Builds a board's settings and reads them all, as a board's first session does.
RegSettings* BuildSettings(Board& roBoard) {
    // Construction can fail in two ways: no memory, which gives null, or a constructor that leaves
    // bOk at 0, in which case the half-built object is deleted here. The caller sees null for both
    // and otherwise owns the result.
    MBOOL bOk = 0;
    RegSettings* poSettings = MNew<RegSettings>(&bOk, &roBoard.session);
    if (poSettings == nullptr) return nullptr;
    if (!bOk) {
        delete poSettings;
        return nullptr;
    }
    // The settings take their values from the board's registry in this pass, so it has to run
    // before anyone calls Get.
    poSettings->m_oList.RefreshByMask(&roBoard.session, REG_REFRESH_ALL);
    return poSettings;
}

bool PrintOptionsAndSettings() {
    RegOptionSet* poOptions = MNew<RegOptionSet>();
    if (poOptions == nullptr) return false;
    MBOOL bOk = 0;
    // Allocating the set does not fill it. Build does, and reports through bOk, so a set that
    // failed to build must still be given back before returning.
    poOptions->Build(&bOk);
    std::printf("   option set: %u options%s\n", poOptions->GetCount(), bOk ? "" : " (BUILD FAILED)");
    if (!bOk) {
        MDelete(poOptions);
        return false;
    }

    // All three boards use the one option set, so a difference between the printed columns can
    // come only from the registry answers.
    Board xBoard(Answers::XBuild, poOptions);
    Board kernelBoard(Answers::Kernel, poOptions);
    Board vmBoard(Answers::KernelVm, poOptions);

    std::printf("   %2s %-13s %-26s %-5s %-10s %-10s %s\n", "#", "group", "key", "kind", "default", "X build",
                "kernel build");
    for (MUINT32 i = 0; i < poOptions->GetCount(); ++i) {
        const RegOption* poOption = poOptions->GetOption(i);
        MUINT32 uiX = poOption->Read(&xBoard.session);
        MUINT32 uiKernel = poOption->Read(&kernelBoard.session);
        MUINT32 uiVm = poOption->Read(&vmBoard.session);
        char acKernel[48];
        if (uiVm != uiKernel) {
            std::snprintf(acKernel, sizeof acKernel, "0x%08X (virtual machine 0x%08X)", uiKernel, uiVm);
        } else {
            std::snprintf(acKernel, sizeof acKernel, "0x%08X", uiKernel);
        }
        std::printf("   %2u %-13s %-26s %-5s 0x%08X 0x%08X %s\n", i + 1, poOption->GetGroup(), poOption->GetKey(),
                    KindName(poOption), poOption->GetDefault(), uiX, acKernel);
    }

    RegSettings* poX = BuildSettings(xBoard);
    RegSettings* poKernel = BuildSettings(kernelBoard);
    // Both boards' settings are needed, since each table row pairs the two; one failure gives up
    // the whole table.
    bool bSettings = poX != nullptr && poKernel != nullptr;
    if (bSettings) {
        std::printf("   derived settings: %u\n", poX->m_oList.GetCount());
        std::printf("   %2s %-34s %4s %-10s %-10s %s\n", "#", "setting", "mask", "X build", "kernel",
                    "fields (X build)");
        for (MUINT32 i = 0; i < poX->m_oList.GetCount(); ++i) {
            // The same index is used in both lists further down, which relies on RegSettings
            // building them in the same order and length for every board.
            const RegSetting* poSetting = poX->m_oList.Get(i);
            char acName[64];
            char acFields[64];
            SettingName(poSetting, acName, sizeof acName);
            SettingFields(*poX, poSetting, acFields, sizeof acFields);
            std::printf("   %2u %-34s %4u 0x%08X 0x%08X%s%s\n", i + 1, acName, poSetting->GetMask(), poSetting->Get(),
                        poKernel->m_oList.Get(i)->Get(), acFields[0] ? " " : "", acFields);
        }
    } else {
        std::printf("   derived settings: BUILD FAILED\n");
    }
    // Four values decide the result, and the rest of the tables is for reading. The kernel pair,
    // 0x100A8 and 0, is what RegistryStandIn answers, so it must come through the settings
    // unchanged. bSettings stands first to keep a null pointer from being followed.
    bool bExpected = bSettings && poX->m_poMmFlags->Get() == 0x10028 && poX->m_poBmDebugFlags->Get() == 16 &&
                     poKernel->m_poMmFlags->Get() == 0x100A8 && poKernel->m_poBmDebugFlags->Get() == 0;
    // The settings point at options of the shared set, so they are deleted before the set itself.
    delete poX;
    delete poKernel;
    MDelete(poOptions);
    return bExpected;
}

}  // namespace

bool RunCoreRuntime() {
    // g_poAllocator is used directly below and by everything PrintOptionsAndSettings creates, so
    // the reference is taken first and released last.
    GlobalAllocator::Acquire();
    void* pv = g_poAllocator->Alloc(64);
    std::printf("   allocator live (count %u), 64-byte block %s\n", GlobalAllocator::ReferenceCount(),
                pv ? "obtained" : "NOT obtained");
    g_poAllocator->Free(pv);
    LogPrintf(LOG_LEVEL_INFO, "r7v: core runtime up\n");
    // The tables are printed only if the trial block was obtained. Everything they allocate is
    // returned before Release.
    bool bOk = pv != nullptr && PrintOptionsAndSettings();
    GlobalAllocator::Release();
    return bOk;
}

}  // namespace tb
