/*
 * Keeps what the driver hands over through zorglx_intf: slot 0 appends a record per call, while
 * slots 1 and 2 overwrite the last context and table. The accessors expose that file-wide state
 * until Reset clears it.
 */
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

void* g_pvContext = nullptr;
void* const* g_ppvDispatch = nullptr;

// Slots 1 and 2: the bound context's record and the dispatch table to call GL through.
void TakeContext(void* pvRecord) { g_pvContext = pvRecord; }
void TakeDispatch(const void* pvTable) { g_ppvDispatch = static_cast<void* const*>(pvTable); }

}  // namespace

void* BoundContext() { return g_pvContext; }
void* const* DispatchTable() { return g_ppvDispatch; }

// Refers to the live list: a later slot 0 call may move its elements, and Reset empties it.
const std::vector<ScreenConfigs>& Screens() { return Store(); }

void Reset() {
    for (ScreenConfigs& s : Store()) {
        // The first entry is freed as the start of one heap block, before the array that holds it.
        if (s.pointers != nullptr) std::free(s.pointers[0]);
        std::free(s.pointers);
        std::free(s.configs);
    }
    // Dropping the freed pointers keeps a second Reset from freeing them again.
    Store().clear();
    g_pvContext = nullptr;
    g_ppvDispatch = nullptr;
}

}  // namespace tbglx

__attribute__((visibility("default"))) void* zorglx_intf[3] = {reinterpret_cast<void*>(&tbglx::ScreenVisuals),
                                                               reinterpret_cast<void*>(&tbglx::TakeContext),
                                                               reinterpret_cast<void*>(&tbglx::TakeDispatch)};
