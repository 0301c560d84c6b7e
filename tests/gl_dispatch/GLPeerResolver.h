// The GL functions of both sides of a peer comparison: ours, looked up by
// name the way a loader finds the exported entry points, and OSMesa's.
#pragma once

#include <GL/osmesa.h>

#include <cstring>
#include <iterator>

#include "Common/ICD/GL/API/GLCommandColumns.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/API/GLExportTables.h"

namespace glpeer {

inline void* OurProc(const char* pszName) {
    static const char* const kNames[] = {
#define R7V_GL_COLUMN(Entry, Name, Reg, Pos) #Name,
        R7V_GL_EACH_ENTRY
#undef R7V_GL_COLUMN
    };
    for (MUINT32 i = 0; i < std::size(kNames); ++i)
        if (std::strcmp(kNames[i], pszName) == 0) return reinterpret_cast<void*>(GLEntryProcs[i]);
    return nullptr;
}

inline void* PeerProc(const char* pszName) { return reinterpret_cast<void*>(OSMesaGetProcAddress(pszName)); }

using Resolver = void* (*)(const char*);

template <auto Ours>
auto Resolve(Resolver pfnResolve, const char* pszName) {
    return reinterpret_cast<decltype(Ours)>(pfnResolve(pszName));
}

}  // namespace glpeer

// One GL function of a side, typed as our entry point of that name.
#define R7V_PROC(resolve, name) ::glpeer::Resolve<&GLEntry::name>(resolve, #name)
