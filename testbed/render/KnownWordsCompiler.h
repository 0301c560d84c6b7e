// A stand-in for the shader code generator on the draw roads: a translated
// program compiles to one hardware program of known words, so that a road
// can find them in board memory; other stream kinds are refused. Install it
// with ShaderStore::SetCompileHooks.
#pragma once

#include <vector>

#include "shader/hw/HwProgram.h"
#include "shader/ir/ShaderIr.h"
#include "shader/objects/ShaderCreation.h"
#include "shader/program/ShaderCompile.h"

namespace tb::render {

// The pixel program's first word reads registers 0 and 1, loaded with c0 as
// two constant pairs; a link answers a copy of its source. Word fields: destination bits 8-14, sources A and B
// bits 15-21 and 22-28 (operand code 2r for register r, 0x7F none), sources
// C and E bits 29-35 and 46-52, operation bits 53-57.
constexpr MUINT64 kPixelWords[3] = {0x003FC00FE0800400ull, 0x005FC00FFFC20600ull, 0x007FC00FE1030800ull};
// The vertex program's words name no register: the output programs merged
// after them rename none of their fields.
constexpr MUINT64 kVertexWords[2] = {0x009FC00FFFFFFF00ull, 0x00BFC00FFFFFFF01ull};

inline MUINT32 KnownWordsObject(const HwProgram* const* programs, MUINT32 n, MUINT32 version,
                                const HwProgramSet* bindings, NotifierC** out) {
    MUINT32 bytes = sizeof(HwProgramSet);
    for (MUINT32 i = 0; i < n; ++i) bytes += sizeof(HwProgram) + programs[i]->GetBlockSize(1);
    MUINT8* cursor = nullptr;
    NotifierC* o = NewProgramObject(bytes, n, &cursor);
    if (o == nullptr) return kCompileFailed;
    o->poSet->m_uiVersion = version;
    for (MUINT32 i = 0; i < n; ++i)
        if (o->poSet->AddProgram(o->poSet->m_usCount, programs[i], &cursor) != 0) {
            delete o;
            return kCompileFailed;
        }
    o->uiVersion = version;
    for (MUINT32 i = 0; bindings != nullptr && i < bindings->m_ucBindingCount; ++i) {
        const HwBinding& b = bindings->m_aBindings[i];
        o->poSet->InsertBinding(b.m_ucType, b.m_usValue, b.m_ucGroup, b.m_ucKind, b.m_ucSlot, b.m_ucFlag, 0xFFFFFFFFu);
    }
    *out = o;
    return kCompileOk;
}

inline MUINT32 CompileKnownWords(const ShaderIrProgram* ir, const ProgramDesc*, NotifierC** out, const void*, const void*) {
    *out = nullptr;
    const bool pixel = ir->m_uiShaderKind == 0;
    HwProgram* p = HwProgram::Create();
    if (p == nullptr) return kCompileFailed;
    bool ok = true;
    if (pixel) {
        for (MUINT64 w : kPixelWords) ok &= p->AppendInstruction(w) != 0;
        ok &= p->MapConstant(0, 0 << 1 | 0) && p->MapConstant(1, 0 << 1 | 1);
    } else {
        for (MUINT64 w : kVertexWords) ok &= p->AppendInstruction(w) != 0;
    }
    const HwProgram* list[1] = {p};
    // The vertex program writes the position: an output record of kind 0, slot 0.
    HwProgramSet outputs{};
    outputs.Init(nullptr, 0);
    if (!pixel) outputs.InsertBinding(6, 16, 0xF, 0, 0, 0, 0xFFFFFFFFu);
    const MUINT32 r = ok ? KnownWordsObject(list, 1, 0x300, &outputs, out) : kCompileFailed;
    outputs.Release();
    HwProgram::Destroy(p);
    return r;
}

inline MUINT32 LinkCopy(NotifierC* source, NotifierC** out, const void*) {
    *out = nullptr;
    if (source == nullptr || source->poSet == nullptr) return kCompileFailed;
    std::vector<const HwProgram*> list;
    for (MUINT32 i = 0; i < source->poSet->m_usCount; ++i) list.push_back(&source->poSet->m_pPrograms[i]);
    return KnownWordsObject(list.data(), MUINT32(list.size()), source->poSet->m_uiVersion, source->poSet, out);
}

inline MUINT32 Refuse(MUINT32, const MUINT32*, const ShaderVariantKey*, const ProgramDesc*, NotifierC** out, const void*,
               const void*) {
    *out = nullptr;
    return kCompileFailed;
}

inline MUINT32 RefuseSm4(const MUINT32*, MUINT32*, Sm4BindingInfo*, const ProgramDesc*, NotifierC** out,
                  const Sm4ExecutionMemory*) {
    *out = nullptr;
    return kCompileFailed;
}

inline const ShaderCompileHooks kKnownWords = {&Refuse, &CompileKnownWords, &RefuseSm4, &LinkCopy};

}  // namespace tb::render
