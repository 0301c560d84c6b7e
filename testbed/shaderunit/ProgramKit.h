// Small helpers for building and comparing hardware programs in tests.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "shader/hw/HwProgram.h"
#include "shader/hw/HwProgramSet.h"

namespace shadertest {

struct ProgramDeleter {
    void operator()(HwProgram* p) const { HwProgram::Destroy(p); }
};
using ProgramPtr = std::unique_ptr<HwProgram, ProgramDeleter>;

inline ProgramPtr NewProgram() { return ProgramPtr(HwProgram::Create()); }

inline std::vector<uint64_t> WordsOf(const HwProgram& p) {
    std::vector<uint64_t> w;
    for (MUINT32 i = 0; i < p.m_uiWordCount; ++i) w.push_back(p.m_pWords[i].m_ullBits);
    return w;
}

inline std::vector<uint32_t> ConstantsOf(const HwProgram& p) {
    return std::vector<uint32_t>(p.ConstantEntries(), p.ConstantEntries() + p.m_ucConstEntryCount);
}

// A paired input record with the given registers, value and links; the
// other fields zero, link slots unassigned.
inline HwPairedInput Paired(MUINT32 first, MUINT32 second, MUINT32 value, MUINT32 firstLink = 0,
                            MUINT32 secondLink = 0) {
    HwPairedInput r = {};
    r.m_ucFirstReg = static_cast<MUINT8>(first);
    r.m_ucSecondReg = static_cast<MUINT8>(second);
    r.m_usValue = static_cast<MUINT16>(value);
    r.m_usFirstLink = static_cast<MUINT16>(firstLink);
    r.m_usSecondLink = static_cast<MUINT16>(secondLink);
    r.m_usFirstLinkSlot = r.m_usSecondLinkSlot = kHwUnassignedLinkSlot;
    return r;
}

// Everything a program holds apart from its storage, compared bytewise by
// record so that two programs can be checked field for field.
inline bool SameContent(const HwProgram& a, const HwProgram& b) {
    auto same = [](const void* x, const void* y, size_t n) { return std::memcmp(x, y, n) == 0; };
    return a.m_uiWordCount == b.m_uiWordCount && a.m_ullTempMask == b.m_ullTempMask &&
           a.m_ullInputMask == b.m_ullInputMask && a.m_ullUnitMask == b.m_ullUnitMask &&
           a.m_ullConstMask == b.m_ullConstMask && a.m_ullSpecialMask == b.m_ullSpecialMask &&
           a.m_ullOutputMask == b.m_ullOutputMask && same(a.m_aInputLinks, b.m_aInputLinks, sizeof a.m_aInputLinks) &&
           same(a.m_auiConstValues, b.m_auiConstValues, sizeof a.m_auiConstValues) &&
           a.m_ucPairedCount == b.m_ucPairedCount &&
           same(a.m_aPaired, b.m_aPaired, sizeof a.m_aPaired[0] * a.m_ucPairedCount) &&
           a.m_ucInputDeclCount == b.m_ucInputDeclCount &&
           same(a.m_aInputDecls, b.m_aInputDecls, sizeof a.m_aInputDecls[0] * a.m_ucInputDeclCount) &&
           a.m_ucExtraCount == b.m_ucExtraCount &&
           same(a.m_aExtra, b.m_aExtra, sizeof a.m_aExtra[0] * a.m_ucExtraCount) &&
           a.m_ucUnitCount == b.m_ucUnitCount && same(a.m_aUnits, b.m_aUnits, sizeof a.m_aUnits[0] * a.m_ucUnitCount) &&
           a.m_ucSpecialCount == b.m_ucSpecialCount &&
           same(a.m_aSpecials, b.m_aSpecials, sizeof a.m_aSpecials[0] * a.m_ucSpecialCount) &&
           a.m_usSlotMask == b.m_usSlotMask && a.m_ucConstEntryCount == b.m_ucConstEntryCount &&
           ConstantsOf(a) == ConstantsOf(b) && a.m_ucOutputPairCount == b.m_ucOutputPairCount &&
           same(a.m_aOutputPairs, b.m_aOutputPairs, sizeof a.m_aOutputPairs[0] * a.m_ucOutputPairCount) &&
           a.m_ucOutputDeclCount == b.m_ucOutputDeclCount &&
           same(a.m_aOutputDecls, b.m_aOutputDecls, sizeof a.m_aOutputDecls[0] * a.m_ucOutputDeclCount) &&
           a.m_uiSavedWordCount == b.m_uiSavedWordCount && a.m_usPairMask == b.m_usPairMask &&
           (a.m_ucFlags & 0x7F) == (b.m_ucFlags & 0x7F) && a.m_ucGroupLength == b.m_ucGroupLength &&
           a.m_ucMarkedIndex == b.m_ucMarkedIndex && WordsOf(a) == WordsOf(b);
}

// A set in its own storage, cleared at the end of the scope.
struct OwnedSet {
    HwProgramSet set = {};
    OwnedSet() { set.Init(nullptr, 0); }
    ~OwnedSet() { set.Clear(); }
    HwProgramSet* operator->() { return &set; }
};

}  // namespace shadertest

#include "testbed/shaderunit/WordFields.h"

namespace shadertest {

// A both-slot word of operation op over operand codes (class 10: SrcA is a
// register, SrcE a constant register).
inline uint64_t Op(uint32_t op, uint32_t dest, uint32_t b, uint32_t c = 0x7F, uint32_t a = 0x7F, uint32_t cls = 10,
                   uint32_t e = 0x7F) {
    Fields f;
    f.slot = 28;
    f.op = op;
    f.cls = cls;
    f.dest = dest;
    f.b = b;
    f.c = c;
    f.a = a;
    f.e = e;
    f.p38 = 3;
    return Encode(f);
}

inline Fields FieldsAt(const HwProgram& p, MUINT32 i) { return Decode(p.m_pWords[i].m_ullBits); }

}  // namespace shadertest
