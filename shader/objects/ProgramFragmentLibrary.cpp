#include "shader/objects/ProgramFragmentLibrary.h"

#include "WDDM/Context/RsContextHolder.h"

namespace fragments {
const FragmentData kData = MakeFragmentData();
}  // namespace fragments

ProgramFragmentLibrary::ProgramFragmentLibrary() = default;

ProgramFragmentLibrary::~ProgramFragmentLibrary() {
    for (MUINT32 k = kPrograms; k-- > 0;) m_avFragments[k].FreeStorage();
}

MBOOL ProgramFragmentLibrary::Init(RsContextHolder* poHolder) {
    m_poHolder = poHolder;
    if (!BuildPrograms()) return MFALSE;
    return BuildAuxTable();
}

MBOOL ProgramFragmentLibrary::BuildPrograms() {
    const bool objectCode = m_poHolder != nullptr && m_poHolder->ConfigWord(RsDeviceConfig::kExtendedConstants) != 0;
    const bool flag15 = m_poHolder != nullptr && m_poHolder->ConfigWord(15) != 0;
    bool ok = true;
    m_auiProgramStart[0] = 0;
    for (MUINT32 k = 0; k < kPrograms; ++k) {
        MUINT8 f[fragments::kMaxProgramFragments] = {};
        const MUINT32 n = fragments::ProgramFragments(k, objectCode, flag15, f);
        MUINT32 bytes = 0;
        for (MUINT32 i = 0; i < n; ++i) {
            const MUINT32 size = fragments::kFragmentBytes[f[i]];
            ok = m_avFragments[k].Append(FragmentRef{fragments::FragmentCode(f[i]), size}) && ok;
            bytes += size;
        }
        if (k + 1 < kPrograms) m_auiProgramStart[k + 1] = m_auiProgramStart[k] + bytes;
    }
    m_uiTotalBytes = m_auiProgramStart[kPrograms - 1] + 32;
    return ok ? MTRUE : MFALSE;
}

MBOOL ProgramFragmentLibrary::BuildAuxTable() {
    for (MUINT32 i = 0; i < 4; ++i) m_aqwAuxWords[i] = fragments::kAuxWords[i];
    m_uiAuxCount = 4;
    return MTRUE;
}
