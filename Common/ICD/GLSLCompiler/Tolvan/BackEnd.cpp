#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"

BackEndCompiler::BackEndCompiler(EShLanguage language, MUINT32 uiOptions)
    : m_eLanguage(language), m_uiOptions(uiOptions),
      m_uiFlags(language == LanguageVertex ? CompilerFlagVertex : 0u), m_bValidCode(MFALSE),
      m_oAttributes{0}, m_oSymbolMapB{0}, m_oVaryings{0}, m_uiOutputFlags(0),
      m_oResourceCounts{0, 0, 0, 0} {}

MBOOL BackEndCompiler::compile(TTreeNode*) {
    // No code generator yet: the tree is accepted and no object code is made.
    m_bValidCode = MTRUE;
    return MTRUE;
}

const MUINT32* BackEndCompiler::getObjectCode(MUINT32* pSizeBytes) const {
    if (pSizeBytes != nullptr) *pSizeBytes = 0;
    return nullptr;
}

LinkerHandle::LinkerHandle(MUINT32 uiValueA, MUINT32 uiValueB)
    : m_uiValueA(uiValueA), m_uiValueB(uiValueB), m_pvAttributeBindings(nullptr),
      m_pvFixedBindings(nullptr), m_piExcludedAttributes(nullptr), m_iExcludedCount(0),
      m_pvUniformBindings(nullptr) {}

MBOOL LinkerHandle::link(THandleList&) { return MFALSE; }
