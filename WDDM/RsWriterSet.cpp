/*
 * Owns the command-stream writers handed over through Enter and forwards flush and present calls
 * to the writer the caller names. The engine count given at construction fixes one flag; when it
 * is set, flushing, joining, separating and presenting log and fail without touching a writer.
 * Enter makes the first writer current, and SetCurrentWriter flushes the current one before
 * replacing it.
 */
#include "WDDM/RsWriterSet.h"

#include "core/runtime/LogPrintf.h"

CommandWriterSet::CommandWriterSet(MUINT32 uiEngineCount, MUINT32 uiFlag)
    : m_bSeveralEngines(uiEngineCount > 1 ? 1 : 0), m_uiFlag(uiFlag) {}

CommandWriterSet::~CommandWriterSet() {
    for (MUINT32 i = 0; i < m_oWriters.Size(); ++i) {
        CommandStreamBase* w = Writer(i);
        w->Release();
        delete w;
    }
    m_oWriters.FreeStorage();
}

MBOOL CommandWriterSet::Enter(CommandStreamBase* poWriter) {
    // Ownership passes only on success: a writer that was not appended is not reached by the
    // destructor and stays with the caller.
    if (poWriter == nullptr || !m_oWriters.Append(poWriter)) return MFALSE;
    if (m_poCurrent == nullptr) m_poCurrent = poWriter;
    return MTRUE;
}

MBOOL CommandWriterSet::SeveralEngines(const char* pszOperation) const {
    LogPrintf(LOG_LEVEL_ERROR, "CommandWriterSet::%s: several engines are not offered\n", pszOperation);
    return MFALSE;
}

MBOOL CommandWriterSet::FlushWriter(StreamWriterSubclass* poWriter, MUINT32 bEnd, MUINT32 uiDwords, MUINT32 uiPatches,
                                    MUINT32 uiKept) {
    if (m_bSeveralEngines) return SeveralEngines("FlushWriter");
    return poWriter->Flush(bEnd, uiDwords, uiPatches, nullptr, 0, nullptr, uiKept);
}

MBOOL CommandWriterSet::SetCurrentWriter(CommandStreamBase* poWriter) {
    MBOOL bOk = MTRUE;
    if (m_poCurrent != nullptr) bOk = m_poCurrent->Flush(1, 0, 0, nullptr, 0, nullptr, 0);
    // The switch happens even when the flush failed, so MFALSE here does not mean that the old
    // writer is still current.
    m_poCurrent = poWriter;
    return bOk;
}

// Both branches fail; the flag only decides whether the failure is also logged.
MBOOL CommandWriterSet::Join() { return m_bSeveralEngines ? SeveralEngines("Join") : MFALSE; }
MBOOL CommandWriterSet::Separate() { return m_bSeveralEngines ? SeveralEngines("Separate") : MFALSE; }

MBOOL CommandWriterSet::PropagateTag(MUINT64, MUINT32) { return MFALSE; }

PRESENT_RESULT CommandWriterSet::PresentRects(CommandStreamBase* poWriter, MHANDLE hSource, MUINT32 uiFlags,
                                              MRECT32* poRects, MUINT32 uiCount, MUINT32 uiC, MHANDLE hDestination) {
    // A null writer takes the same logged failure path, so the call below never dereferences null.
    if (m_bSeveralEngines || poWriter == nullptr) return SeveralEngines("PresentRects");
    return poWriter->PresentRects(hSource, uiFlags, poRects, uiCount, uiC, 0, hDestination);
}

PRESENT_RESULT CommandWriterSet::Present(CommandStreamBase* poWriter, MHANDLE hSource, MUINT32 uiFlags,
                                         MUINT32 uiValue, MHANDLE hDestination) {
    if (m_bSeveralEngines || poWriter == nullptr) return SeveralEngines("Present");
    return poWriter->Present(hSource, uiFlags, uiValue, nullptr, hDestination);
}
