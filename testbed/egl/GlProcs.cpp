/*
 * Looks up a GL entry point by name, asking the extension registry first and then a table of the
 * command list. The table is sorted once, on the first lookup that reaches it, and searched by
 * halves. Its rows hold indices into GLEntryProcs, so the pointer itself is read at each lookup.
 */
#include "testbed/egl/GlProcs.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLCommandList.h"
#include "Common/ICD/GL/API/GLExportTables.h"

namespace tb::egl {
namespace {

struct Named {
    const char* name;
    MUINT32 entry;
};

// Every row of the command list under its own name; the do-nothing rows of
// the server table are not GL commands, aliases are the registry's.
#define R7V_ROW(entry, name, ...) Named{#name, entry},
// These two expand to nothing, not even a comma, so their rows take no slot in kRows.
#define R7V_NOOP_ROW(entry, name, positions)
#define R7V_ALIAS_ROW(group, name, target)
constexpr Named kRows[] = {R7V_GL_COMMANDS(R7V_ROW, R7V_ROW, R7V_ROW, R7V_ROW, R7V_ROW, R7V_ROW, R7V_ROW, R7V_ROW,
                                           R7V_NOOP_ROW, R7V_ALIAS_ROW)};
#undef R7V_ROW
#undef R7V_NOOP_ROW
#undef R7V_ALIAS_ROW
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];
static_assert(kRowCount > 400);

const std::array<Named, kRowCount>& SortedRows() {
    // Sorted by strcmp, the same order the search in GlProcAddress compares by; the two must stay
    // alike.
    static const std::array<Named, kRowCount> rows = [] {
        std::array<Named, kRowCount> a{};
        std::copy(std::begin(kRows), std::end(kRows), a.begin());
        std::sort(a.begin(), a.end(), [](const Named& x, const Named& y) { return std::strcmp(x.name, y.name) < 0; });
        return a;
    }();
    return rows;
}

}  // namespace

void* GlProcAddress(const char* pszName) {
    if (pszName == nullptr || std::strncmp(pszName, "gl", 2) != 0) return nullptr;
    if (ExtensionRegistry* r = ExtensionRegistry::Instance())
        if (GLProc p = r->GetProcAddress(pszName)) return reinterpret_cast<void*>(p);
    const auto& rows = SortedRows();
    const auto it = std::lower_bound(rows.begin(), rows.end(), pszName,
                                     [](const Named& x, const char* n) { return std::strcmp(x.name, n) < 0; });
    // lower_bound gives the first name not less than the one asked for, which may be another name
    // or the end, so only an exact match counts.
    if (it == rows.end() || std::strcmp(it->name, pszName) != 0) return nullptr;
    return reinterpret_cast<void*>(GLEntryProcs[it->entry]);
}

}  // namespace tb::egl
