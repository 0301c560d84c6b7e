// The driver's GL entry points by GL name, for the EGL vendor's
// getProcAddress (glvnd's GL dispatch fills its table from it).
#pragma once

namespace tb::egl {

// The entry point of a GL name: the GetProcAddress table's names (with
// their extension suffixes) first, then every command the module exports;
// null for a name the driver does not carry out.
void* GlProcAddress(const char* pszName);

}  // namespace tb::egl
