#include "testbed/xserver/ClientService.h"

#include <vector>

namespace {
std::vector<void*> g_contexts[2];
}

namespace tb {

void ClientContextAdd(unsigned kind, void* context) {
    if (kind < 2) g_contexts[kind].push_back(context);
}

void ClientContextsClear() {
    for (auto& v : g_contexts) v.clear();
}

}  // namespace tb

// The service the display library looks up by name in the host process: 0
// and the index-th context of the kind, non-zero when there is none.
extern "C" __attribute__((visibility("default"))) int WyxClientService_EnumWyxContext(void*, unsigned kind,
                                                                                      unsigned index, void** context) {
    if (kind >= 2 || index >= g_contexts[kind].size() || context == nullptr) return 1;
    *context = g_contexts[kind][index];
    return 0;
}
