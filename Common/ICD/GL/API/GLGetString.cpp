// glGetString: fixed texts, texts chosen by the primary adapter's
// capabilities, and strings owned by other parts of the driver. Every answer
// lives for the whole process and is never written while it can be read.
#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLDispatchBringUp.h"
#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {
const GLubyte* Text(const char* pszText) { return reinterpret_cast<const GLubyte*>(pszText); }

constexpr char kRenderer[] = "Tolvan ICD for Vantrel ";
constexpr char kVersion[] = "2.0 ";
constexpr char kEmpty[] = "";
}  // namespace

const char* VendorText(const AdapterCaps& oCaps) {
    return oCaps.valid && oCaps.vendorStyle ? "Tolvan Graphics Inc " : "Tolvan Graphics Inc. ";
}

const char* ShadingLanguageText(const AdapterCaps& oCaps) {
    return oCaps.valid && oCaps.featureLevel >= 6 ? "1.10 Tolvan GLSL compiler " : " ";
}

const GLubyte* GLContext::GetString(GLenum eName) {
    if (m_oExec.InBeginEnd()) {
        m_oExec.m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return Text(kEmpty);
    }
    const AdapterCaps& oCaps = WGLICDLink::Instance().PrimaryCaps();
    switch (eName) {
    case glenum::VENDOR: return Text(VendorText(oCaps));
    case glenum::RENDERER: return Text(kRenderer);
    case glenum::VERSION: return Text(kVersion);
    case glenum::EXTENSIONS: {
        ExtensionRegistry* poRegistry = ExtensionRegistry::Instance();
        return Text(poRegistry != nullptr ? poRegistry->GetExtensionString() : kEmpty);
    }
    case glenum::PROGRAM_ERROR_STRING_ARB: return reinterpret_cast<const GLubyte*>(m_oExec.ArbProgram().ErrorCString());
    case glenum::SHADING_LANGUAGE_VERSION: return Text(ShadingLanguageText(oCaps));
    default: return Text(kEmpty);
    }
}

namespace GLEntry {

const GLubyte* glGetString(GLenum name) {
    GLContext* poContext = ThreadCurrentRecord()->context;
    return poContext != nullptr ? poContext->GetString(name) : nullptr;
}

}  // namespace GLEntry
