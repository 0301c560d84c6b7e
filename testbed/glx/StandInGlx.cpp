#include "testbed/glx/StandInGlx.h"

#include <cstdlib>

namespace tbglx {
namespace {

std::vector<ScreenConfigs>& Store() {
    static std::vector<ScreenConfigs> s_oScreens;
    return s_oScreens;
}

// Slot 0: the screen's visual configurations, the module's to free.
void ScreenVisuals(void* pScreen, int iCount, void* pvConfigs, void* pvPointers) {
    Store().push_back({pScreen, iCount, static_cast<ZelVisualConfig*>(pvConfigs), static_cast<MUINT32**>(pvPointers)});
}

}  // namespace

const std::vector<ScreenConfigs>& Screens() { return Store(); }

void Reset() {
    for (ScreenConfigs& s : Store()) {
        if (s.pointers != nullptr) std::free(s.pointers[0]);
        std::free(s.pointers);
        std::free(s.configs);
    }
    Store().clear();
}

}  // namespace tbglx

// Slots 1 and 2 (the context record and the dispatch table) are not filled yet.
__attribute__((visibility("default"))) void* zorglx_intf[3] = {
    reinterpret_cast<void*>(&tbglx::ScreenVisuals), nullptr, nullptr};
