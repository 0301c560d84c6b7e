/*
 * Reads the shader programs and constants back from board memory and counts the instruction words
 * that equal the driver's own copy. ReadProgramsFromBoard finds the instruction buffer's address,
 * walks the pixel and then the vertex programs, and finally collects the constants of each program
 * record.
 */
#include <cstring>

#include "WDDM/Context/RsPipeline.h"
#include "shader/hw/HwProgramSet.h"
#include "testbed/run/RenderBoards.h"

namespace tb {

namespace {

// The board address of a placed resource's first byte (0 when it is not placed).
MUINT32 BoardAddress(RsDrawResource* r) {
    SurfaceAddress a = kDefaultSurfaceAddress;
    return r != nullptr && r->GetAddress(0, &a) && r->GetTagRecord() != nullptr
               ? r->GetTagRecord()->m_uiBaseAddress + a.Field()
               : 0;
}

// Gives a zeroed value when the memory callback has no bytes for the address. T must be trivially
// copyable, as it is filled by memcpy.
template <class T>
T Read(const render::RenderRoad::Memory& memory, MUINT32 uiAddress) {
    T v{};
    if (const std::uint8_t* at = memory(uiAddress, sizeof v)) std::memcpy(&v, at, sizeof v);
    return v;
}

}  // namespace

BoardPrograms ReadProgramsFromBoard(const RsPipeline& p, const render::RenderRoad::Memory& memory) {
    BoardPrograms o;
    const PipelineShaderState& s = p.oShader;
    o.base = BoardAddress(s.m_oProgramTable.m_poInstructionBuffer);
    // o.words runs on across both sets, so this order must match the layout in the buffer. If the
    // first program has 3 words, the second starts at base + 24.
    for (const HwProgramSet* set : {&s.m_oPixelPrograms, &s.m_oVertexPrograms}) {
        auto& out = set == &s.m_oPixelPrograms ? o.pixel : o.vertex;
        for (MUINT32 i = 0; i < set->m_usCount; ++i) {
            const HwProgram& prog = set->m_pPrograms[i];
            std::vector<MUINT64>& w = out.emplace_back();
            for (MUINT32 k = 0; k < prog.m_uiWordCount; ++k, ++o.words) {
                w.push_back(o.base != 0 ? Read<MUINT64>(memory, o.base + 8 * o.words) : 0);
                // Full agreement means `matched` equals `words`; with no base address nothing
                // counts as matched.
                o.matched += o.base != 0 && w.back() == prog.m_pWords[k].m_ullBits ? 1 : 0;
            }
        }
    }
    // Each record's constants lie at its own offset in the constant buffer.
    RsDrawResource* cb = s.m_oProgramTable.m_poConstantBuffer;
    // Without a placed constant buffer the programs are still returned, with `records` empty.
    if (BoardAddress(cb) == 0) return o;
    for (MUINT32 i = 0; i < s.m_oProgramTable.m_uiRecordCount; ++i) {
        const HwStateGroup4& g = s.m_oProgramTable.m_poProgramRecords[i].oProgram;
        BoardPrograms::Constants& c = o.records.emplace_back();
        c.address = cb->GetTagRecord()->m_uiBaseAddress + g.oReg8DSurface.Field();
        // A constant here is a pair of floats, 8 bytes, so pair 2 lies 16 bytes past the record's
        // address.
        for (MUINT32 k = 0; k < g.uiVectorConstantCount; ++k)
            c.pairs.push_back(Read<std::array<float, 2>>(memory, c.address + 8 * k));
    }
    return o;
}

}  // namespace tb
