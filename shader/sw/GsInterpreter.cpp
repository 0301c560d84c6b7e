// The geometry-shader interpreter: one module's instructions run on the CPU
// once per input primitive, with flush-to-zero float arithmetic and flow
// control resolved at run time over the module's flow table.
#include <string.h>

#include "shader/sw/GsEmulator.h"
#include "shader/sw/ShaderMath.h"

namespace FF = FlushedFloat;
namespace SI = ShaderInt;

namespace {

// The component an operand's selection reads for lane c.
MUINT32 Lane(const Sm4Operand& o, MUINT32 c) {
    // An operand with at most one component reads the same register component for each lane, so a
    // scalar is spread over the whole vector.
    if (o.m_ucComponents <= 1) return o.m_ucSwizzle & 3;
    // A swizzle packs two bits per lane, lane 0 lowest. With 0x1B, lanes 0 to 3 read components 3,
    // 2, 1 and 0. Under another selection kind the lane reads its own component.
    return o.m_ucSelection == kSm4SelectSwizzle ? (o.m_ucSwizzle >> (2 * c)) & 3 : c;
}

// The condition looks at lane 0 alone. Word A equal to 1 means the branch is taken on a nonzero
// value; with another word A it is taken on zero.
bool Test(const Sm4Instruction& in, const GsVec4& s0) { return (s0.v[0] != 0) == (in.m_uiWordA == 1); }

}  // namespace

// Recurses with ResolveIndex: the operand that supplies an index may itself be indexed by a
// register. The lane is taken as a raw integer, and the operand's modifier is not applied here.
MBOOL GsEmulator::ReadRelativeIndex(const Sm4Operand& o, MUINT32* out) {
    MUINT32 i0 = 0, i1 = 0;
    if (o.m_ucDimension >= 2 && !ResolveIndex(o, 1, &i1)) return MFALSE;
    if (o.m_ucDimension >= 1 && !ResolveIndex(o, 0, &i0)) return MFALSE;
    bool ok = true;
    const GsVec4* r = ReadRegister(o, i0, i1, &ok);
    if (!ok || r == nullptr) return MFALSE;
    *out = r->v[Lane(o, 0)];
    return MTRUE;
}

// Turns one index of an operand into a number without a range check. ReadRegister and StoreResult
// do the checking, each with its own policy, so a new caller has to check the result too.
MBOOL GsEmulator::ResolveIndex(const Sm4Operand& o, MUINT32 i, MUINT32* out) {
    // An index the operand does not use still succeeds, giving its stored value, or 0 past the
    // third.
    if (i >= o.m_ucDimension || i >= 3) {
        *out = i < 3 ? o.m_aIndex[i].m_uiValue : 0;
        return MTRUE;
    }
    MUINT32 rel = 0;
    if (o.m_aIndex[i].m_poRelative != nullptr && !ReadRelativeIndex(*o.m_aIndex[i].m_poRelative, &rel)) return MFALSE;
    *out = o.m_aIndex[i].m_uiValue + rel;
    // The sum above wraps at 32 bits, so a relative value of 0xFFFFFFFF acts as minus one: 5 +
    // 0xFFFFFFFF gives 4.
    return MTRUE;
}

// The register an operand reads; null fails the fetch.
const GsVec4* GsEmulator::ReadRegister(const Sm4Operand& o, MUINT32 idx0, MUINT32 idx1, bool* ok) {
    // The result may point into m_oImmediateValue, which the next immediate, sampler, resource or
    // primitive id operand overwrites. Callers therefore copy the lanes out before they read
    // another operand. Out-of-range indices are handled by type: temps fail, geometry inputs fall
    // back to index 0, and constants and indexable temps read as zero.
    GsRegisters& R = *m_poRegisters;
    switch (o.m_ucType) {
    case kSm4Temp: return idx0 < GsRegisters::kTemps ? &R.aTemps[idx0] : nullptr;
    case kSm4Input: {
        // A vertex program's inputs are one-dimensional: v[register].
        if (m_poVertexRun != nullptr) return idx0 < GsRegisters::kInputs ? &m_aVertexInputs[idx0] : &m_oZero;
        // A bad vertex or register number selects entry 0 rather than failing. The pointer found
        // there can still be null, because SetUpFirstWindow leaves it so for inputs without data,
        // and then the fetch fails.
        const MUINT32 vertex = idx0 < m_poCurrent->InputVertices() ? idx0 : 0;
        const MUINT32 reg = idx1 < GsRegisters::kInputs ? idx1 : 0;
        return R.apInputVertex[vertex][reg];
    }
    case kSm4IndexableTemp: {
        const GsModule& m = *m_poCurrent;
        if (idx0 >= m.aIndexableBases.Size()) return &m_oZero;
        // The base and index are added in 64 bits, so a huge index cannot wrap round to a small
        // register number and pass the limit below.
        const MUINT64 r = MUINT64(m.aIndexableBases[idx0]) + idx1;
        return r < GsRegisters::kIndexable ? &R.aIndexable[r] : &m_oZero;
    }
    case kSm4Immediate32: {
        GsVec4& s = m_oImmediateValue;
        memcpy(s.v, o.m_auiValue, sizeof s.v);
        return &s;
    }
    case kSm4SamplerType:
    case kSm4ResourceType: {
        GsVec4& s = m_oImmediateValue;
        // A sampler or resource operand evaluates to its slot number in all four lanes, so the
        // operand's swizzle cannot change which slot the texture code sees.
        s.v[0] = s.v[1] = s.v[2] = s.v[3] = idx0;
        return &s;
    }
    case kSm4ConstantBuffer:
        if (m_poVertexRun != nullptr) {
            const CpuVertexRun& r = *m_poVertexRun;
            // The slot is tested first, since it indexes both the count table and the pointer
            // table. The && order keeps a bad slot from reading either.
            return idx0 < CpuVertexRun::kConstantBuffers && idx1 < r.auiConstantCount[idx0] &&
                           r.apConstants[idx0] != nullptr
                       ? &r.apConstants[idx0][idx1]
                       : &m_oZero;
        }
        if (idx0 < kConstantBuffers && idx1 < m_aConstants[idx0].Size()) return &m_aConstants[idx0][idx1];
        return &m_oZero;
    case kSm4ImmediateConstantBuffer: return idx0 < m_aImmediate.Size() ? &m_aImmediate[idx0] : &m_oZero;
    case kSm4InputPrimitiveId: {
        GsVec4& s = m_oImmediateValue;
        // Run raises this id after each finished primitive, so it keeps its value while an
        // invocation is suspended.
        s.v[0] = s.v[1] = s.v[2] = s.v[3] = R.uiPrimitiveId;
        return &s;
    }
    default: *ok = false; return nullptr;
    }
}

// Fetches count operands into scratch[0] onward, with swizzle and modifier already applied. It
// stops at the first operand that fails, and the entries before that one have then been
// overwritten.
MBOOL GsEmulator::LoadSources(GsVec4* scratch, const Sm4Instruction& in, MUINT32 first, MUINT32 count) {
    for (MUINT32 k = 0; k < count; ++k) {
        const Sm4Operand& o = in.m_aSrc[first + k];
        // An index the operand lacks stays at 65535 here, whereas ReadRelativeIndex starts from 0.
        // A geometry input with one dimension thus goes through the out-of-range fallback for its
        // register number.
        MUINT32 idx0 = 65535, idx1 = 65535;
        if (o.m_ucDimension >= 2 && !ResolveIndex(o, 1, &idx1)) return MFALSE;
        if (o.m_ucDimension >= 1 && !ResolveIndex(o, 0, &idx0)) return MFALSE;
        bool ok = true;
        const GsVec4* r = ReadRegister(o, idx0, idx1, &ok);
        if (r == nullptr) return MFALSE;
        if (o.m_ucComponents != 0 && o.m_ucComponents != 1 && o.m_ucComponents != 4) return MFALSE;
        GsVec4 v;
        // The lanes are copied before the modifiers run, because r may point at a live register or
        // a constant that must not change.
        for (MUINT32 c = 0; c < 4; ++c) v.v[c] = r->v[Lane(o, c)];
        const MUINT32 mod = o.m_ucModifier;
        if (mod > kSm4ModAbsNeg) return MFALSE;
        // Integer sources can be negated, but an absolute value on them is rejected.
        if (in.m_ucIntegerSources && (mod & kSm4ModAbs)) return MFALSE;
        for (MUINT32 c = 0; c < 4; ++c) {
            // The absolute value comes before the negation, so both together give -|x|: -2 becomes
            // 2 and then -2. Flushing happens only where a float modifier applies, so an
            // unmodified operand keeps its exact bits and a plain move can carry integers.
            if (mod & kSm4ModAbs) v.v[c] = FF::Flush(FF::Abs(FF::Flush(v.v[c])));
            if (mod & kSm4ModNeg)
                v.v[c] = in.m_ucIntegerSources ? SI::Neg(v.v[c]) : FF::Flush(FF::Neg(FF::Flush(v.v[c])));
        }
        scratch[k] = v;
    }
    return MTRUE;
}

// Writes count results to the destinations in order. A failure at the second leaves the first
// already stored.
MBOOL GsEmulator::StoreResult(GsVec4* scratch, const Sm4Instruction& in, MUINT32 first, MUINT32 count) {
    GsRegisters& R = *m_poRegisters;
    for (MUINT32 k = 0; k < count; ++k) {
        const Sm4Operand& d = in.m_aDest[first + k];
        GsVec4& v = scratch[k];
        MUINT32* target = nullptr;
        MUINT32 idx0 = 0, idx1 = 0;
        if (d.m_ucDimension >= 2 && !ResolveIndex(d, 1, &idx1)) return MFALSE;
        if (d.m_ucDimension >= 1 && !ResolveIndex(d, 0, &idx0)) return MFALSE;
        switch (d.m_ucType) {
        case kSm4Temp:
            // An out-of-range write fails the instruction, while many out-of-range reads quietly
            // give zero.
            if (idx0 >= GsRegisters::kTemps) return MFALSE;
            target = R.aTemps[idx0].v;
            break;
        case kSm4Output:
            // Registers 32 and 33 are accepted, but when the module has a position output
            // SendPrimitive overwrites them in the vertex slots with the screen position and the
            // clip code.
            if (idx0 > 33) return MFALSE;
            target = R.aOutput[idx0].v;
            break;
        case kSm4IndexableTemp: {
            const GsModule& m = *m_poCurrent;
            if (idx0 >= m.aIndexableBases.Size()) return MFALSE;
            const MUINT64 r = MUINT64(m.aIndexableBases[idx0]) + idx1;
            if (r >= GsRegisters::kIndexable) return MFALSE;
            target = R.aIndexable[r].v;
            break;
        }
        // Depth is a single value taken from lane 0. The continue skips the write mask and the
        // store below.
        case kSm4OutputDepth: R.uiOutputDepth = in.m_ucSaturate ? FF::Saturate(v.v[0]) : v.v[0]; continue;
        // A null destination gets a real scratch target, so an instruction with two results can
        // drop one without a special case in the loop below.
        case kSm4NullType: target = R.oNull.v; break;
        default: return MFALSE;
        }
        const MUINT32 mask = d.WriteMask();
        for (MUINT32 c = 0; c < 4; ++c) {
            // Lanes outside the mask keep what the register held before; they are not cleared.
            if ((mask & (1u << c)) == 0) continue;
            if (in.m_ucSaturate) v.v[c] = FF::Saturate(v.v[c]);
            target[c] = v.v[c];
        }
    }
    return MTRUE;
}

// Runs from m_uiPc, which is 0 for a new invocation and lies just past the emitting instruction
// for a suspended one. A true result means either finished or suspended, and the caller tells them
// apart by m_bSuspended.
MBOOL GsEmulator::ExecuteProgram() {
    if (m_poCurrent == nullptr || m_poRegisters == nullptr) return MFALSE;
    const Sm4Program& p = m_poCurrent->Program();
    m_bSuspended = 0;
    m_uiCallDepth = 0;
    // The step budget starts afresh with each call, so a resumed invocation gets the full
    // allowance again.
    m_uiSteps = 0;
    while (m_uiPc < p.Count()) {
        // Tested before the next fetch. The instruction that suspended has completed and the
        // counter is already past it, so nothing runs twice.
        if (m_bSuspended) return MTRUE;
        // An invocation that runs too long ends without more output.
        if (++m_uiSteps > kMaxSteps) {
            // Running out of steps counts as a normal end: the frames are dropped, the counter
            // returns to 0 below and the vertices already sent stay sent.
            m_uiPc = p.Count();
            m_poCurrent->oFrames.Clear();
            break;
        }
        if (!ExecuteInstruction(*p.At(m_uiPc), &m_uiPc)) return MFALSE;
    }
    // If the last instruction suspended, the counter stays at the end. The next call then runs no
    // instruction and only resets it.
    if (!m_bSuspended) m_uiPc = 0;
    return MTRUE;
}

// The texture instructions: sources into the operand block, the texel
// offsets after the last source, the result in the resource operand's
// component order.
MBOOL GsEmulator::ExecuteTexture(const Sm4Instruction& in) {
    const MUINT32 op = in.m_ucOpcode;
    // n is both the number of sources to load and the index of the block entry that takes the
    // texel offsets.
    const MUINT32 n = op == kSm4SampleD ? 5 : (op == kSm4SampleL || op == kSm4SampleCLz) ? 4 : 2;
    if (in.m_ucSourceCount < n || in.m_ucDestCount == 0 || !LoadSources(m_aScratch, in, 0, n)) return MFALSE;
    CpuOperandBlock b;
    memcpy(b.a, m_aScratch, sizeof b.a);
    if (op != kSm4ResInfo)
        for (MUINT32 i = 0; i < 3; ++i) {
            // Each offset is a signed four-bit field: 7 stays 7, 8 becomes -8 and 15 becomes -1,
            // stored as a wrapped unsigned value. ResInfo is left out because it gets the whole of
            // word A as its own argument.
            const MUINT32 field = (in.m_uiWordA >> (4 * i)) & 0xF;
            b.a[n].v[i] = field >= 8 ? field - 16 : field;
        }
    switch (op) {
    case kSm4ResInfo: m_oTextures.ResInfo(b, in.m_uiWordA); break;
    case kSm4SampleL: m_oTextures.SampleL(b); break;
    case kSm4SampleD: m_oTextures.SampleD(b); break;
    case kSm4SampleCLz: m_oTextures.SampleCLz(b); break;
    default: m_oTextures.Load(b); break;
    }
    const Sm4Operand& resource = in.m_aSrc[1];
    GsVec4& r = m_aScratch[8];
    // Source 1 is the resource, and its swizzle reorders the result here. It had no effect when
    // the sources were loaded, as all four lanes held the same slot number.
    for (MUINT32 c = 0; c < 4; ++c) r.v[c] = b.a[CpuOperandBlock::kResult].v[Lane(resource, c)];
    return StoreResult(&m_aScratch[8], in, 0, 1);
}

// Flow control, emission and declarations return from the first switch. What falls out of it is an
// ignored declaration or per-lane arithmetic. A false result ends the whole run.
MBOOL GsEmulator::ExecuteInstruction(const Sm4Instruction& in, MUINT32* pc) {
    GsModule& m = *m_poCurrent;
    const Sm4Program& p = m.Program();
    FlowStack& frames = m.oFrames;
    // The counter moves on before the work is done, so jumps simply overwrite it. The old value is
    // kept as the key into the flow table and as the return point of a call.
    const MUINT32 here = (*pc)++;
    const MUINT32 op = in.m_ucOpcode;
    if (op >= kSm4OpcodeCount) return MFALSE;
    GsVec4* s = m_aScratch;
    GsVec4* d = &m_aScratch[8];
    auto load = [&](MUINT32 n) { return LoadSources(s, in, 0, n); };

    // Scans forward to the matching Else or EndIf, counting nested Ifs. With If at 10, Else at 14
    // and EndIf at 18, a false test continues at 15, and reaching the Else after a true test
    // continues at 19.
    auto skipIf = [&](bool toElse) {
        MUINT32 depth = 0;
        for (MUINT32 i = *pc; i < p.Count(); ++i) {
            const MUINT32 o = p.At(i)->m_ucOpcode;
            if (o == kSm4If)
                ++depth;
            else if (o == kSm4EndIf && depth > 0)
                --depth;
            else if (depth == 0 && (o == kSm4EndIf || (toElse && o == kSm4Else))) {
                *pc = i + 1;
                return;
            }
        }
        *pc = p.Count();
    };
    auto call = [&](MUINT32 label) {
        // With 32 calls active, a further call is skipped and execution goes on after it, without
        // an error.
        if (m_uiCallDepth > 31) return MTRUE;
        const MUINT32 at = m.oFlow.FindLabel(label);
        if (at == FlowTable::kNotFound) return MFALSE;
        FlowEntry e = m.oFlow[at];
        // The entry is a copy, so its end can be replaced by the call site without touching the
        // flow table. ret then resumes one past that site.
        e.uiEnd = here;
        if (!frames.Push(e)) return MFALSE;
        *pc = e.uiStart + 1;
        ++m_uiCallDepth;
        return MTRUE;
    };
    auto ret = [&] {
        // Unwinds loops and switches left open inside the subroutine. With no call frame to return
        // to, the program ends.
        if (frames.PopFramesToKind(kFlowLabel)) {
            *pc = frames.Top()->oEntry.uiEnd + 1;
            frames.Pop();
            if (m_uiCallDepth > 0) --m_uiCallDepth;
        } else {
            *pc = p.Count();
        }
    };
    auto brk = [&] {
        if (frames.Empty()) return MFALSE;
        *pc = frames.Top()->oEntry.uiEnd + 1;
        // The jump goes past the closing instruction, which therefore cannot pop this frame
        // itself.
        frames.Pop();
        return MTRUE;
    };
    auto cont = [&] {
        // Discards switch frames opened inside the loop, so a continue within a switch reaches the
        // loop around it.
        if (!frames.PopFramesToKind(kFlowLoop)) return MFALSE;
        *pc = frames.Top()->oEntry.uiStart;
        frames.Pop();
        return MTRUE;
    };

    // Flow control, emission and declarations.
    switch (op) {
    case kSm4If:
        if (!load(1)) return MFALSE;
        if (!Test(in, s[0])) skipIf(true);
        return MTRUE;
    // A false test jumps past the Else, so arriving here means the first branch has run and the
    // second must be skipped.
    case kSm4Else: skipIf(false); return MTRUE;
    case kSm4EndIf:
    case kSm4Case:
    case kSm4Default:
    case kSm4Label:
    case kSm4Nop: return MTRUE;
    case kSm4Loop: {
        const MUINT32 at = m.oFlow.FindFlowEntry(here);
        if (at == FlowTable::kNotFound) return MFALSE;
        return frames.Push(m.oFlow[at]);
    }
    case kSm4EndLoop:
        if (frames.Empty()) return MFALSE;
        *pc = frames.Top()->oEntry.uiStart;
        // The frame is popped because the jump back to the loop's start makes the Loop push it
        // again. Otherwise the stack would grow with each pass.
        frames.Pop();
        return MTRUE;
    case kSm4BreakC:
        if (!load(1)) return MFALSE;
        if (!Test(in, s[0])) return MTRUE;
        [[fallthrough]];
    case kSm4Break: return brk();
    case kSm4ContinueC:
        if (!load(1)) return MFALSE;
        if (!Test(in, s[0])) return MTRUE;
        [[fallthrough]];
    case kSm4Continue: return cont();
    case kSm4Switch: {
        if (!load(1)) return MFALSE;
        const MUINT32 at = m.oFlow.FindFlowEntry(here);
        if (at == FlowTable::kNotFound) return MFALSE;
        const MUINT32 sel = s[0].v[0];
        MUINT32 depth = 0, target = FlowTable::kNotFound, i = *pc;
        for (; i < p.Count(); ++i) {
            const Sm4Instruction& c = *p.At(i);
            if (c.m_ucOpcode == kSm4Switch) {
                ++depth;
            } else if (c.m_ucOpcode == kSm4EndSwitch) {
                if (depth == 0) break;
                --depth;
            } else if (depth == 0 && c.m_ucOpcode == kSm4Default) {
                // A default is only remembered and the scan goes on, since a matching case further
                // down takes precedence. With Default at 6 and Case 2 at 9, selector 2 continues
                // at 10 and selector 7 at 7.
                target = i + 1;
            } else if (depth == 0 && c.m_ucOpcode == kSm4Case && c.m_aSrc[0].m_auiValue[0] == sel) {
                target = i + 1;
                break;
            }
        }
        // No case matched and there is no default. The jump goes past the EndSwitch, so no frame
        // may be pushed: nothing would pop it.
        if (target == FlowTable::kNotFound) {
            *pc = i + 1;
            return MTRUE;
        }
        if (!frames.Push(m.oFlow[at])) return MFALSE;
        *pc = target;
        return MTRUE;
    }
    case kSm4EndSwitch:
        if (frames.Empty()) return MFALSE;
        frames.Pop();
        return MTRUE;
    case kSm4Call: return call(in.m_aSrc[0].m_aIndex[0].m_uiValue);
    case kSm4CallC:
        if (!load(1)) return MFALSE;
        // Only the condition is loaded as a value. The label number is read straight from the
        // second operand's index.
        return Test(in, s[0]) ? call(in.m_aSrc[1].m_aIndex[0].m_uiValue) : MTRUE;
    case kSm4RetC:
        if (!load(1)) return MFALSE;
        if (!Test(in, s[0])) return MTRUE;
        [[fallthrough]];
    case kSm4Ret: ret(); return MTRUE;
    // A vertex program emits nothing and has no texture bindings here.
    case kSm4Cut:
        if (m_poVertexRun != nullptr) return MFALSE;
        ResetAssembly();
        return MTRUE;
    case kSm4Emit:
        if (m_poVertexRun != nullptr) return MFALSE;
        EmitVertex();
        return MTRUE;
    case kSm4EmitThenCut:
        if (m_poVertexRun != nullptr) return MFALSE;
        EmitVertex();
        // If the emit suspended, SendPrimitive has already saved the vertex count in m_uiHeldBack,
        // so this reset does not lose the primitive.
        ResetAssembly();
        return MTRUE;
    case kSm4CustomData:
        if (in.m_uiWordA == 3) {
            // The data block is part of the program and is met again in each invocation, so the
            // table is emptied first to keep it from growing.
            m_aImmediate.Clear();
            const Sm4Operand& o = in.m_aSrc[0];
            // Words are taken in groups of four and a shorter rest is dropped: 10 words give two
            // vectors.
            if (o.m_ucDataArray && o.m_puiData != nullptr)
                for (MUINT32 k = 0; k + 4 <= o.m_uiDataCount; k += 4) {
                    GsVec4 v;
                    memcpy(v.v, o.m_puiData + k, 16);
                    if (!m_aImmediate.Append(v)) return MFALSE;
                }
        }
        return MTRUE;
    case kSm4DclResource:
        if (m_poVertexRun != nullptr) return MTRUE;
        m_oTextures.DeclareResource(in.m_aSrc[0].m_aIndex[0].m_uiValue, in.m_uiWordA);
        return MTRUE;
    case kSm4DclSampler:
        if (m_poVertexRun != nullptr) return MTRUE;
        m_oTextures.DeclareSampler(in.m_aSrc[0].m_aIndex[0].m_uiValue, in.m_uiWordA);
        return MTRUE;
    case kSm4DclGsOutputTopology:
    case kSm4DclGsInputPrimitive:
    case kSm4DclMaxOutputVertexCount:
    case kSm4DclTemps:
    case kSm4DclGlobalFlags: return m.ApplyDeclaration(in);
    case kSm4Ld:
    case kSm4LdMs:
    case kSm4ResInfo:
    case kSm4SampleCLz:
    case kSm4SampleL:
    case kSm4SampleD: return m_poVertexRun == nullptr ? ExecuteTexture(in) : MFALSE;
    // Derivatives, discard and the implicit-level samples have no meaning in
    // this stage.
    case kSm4DerivRtx:
    case kSm4DerivRty:
    case kSm4Discard:
    case kSm4Sample:
    case kSm4SampleC:
    case kSm4SampleB: return MFALSE;
    default: break;
    }
    // Declarations without a handler above do nothing. This has to come before the arithmetic,
    // whose default case would fail them.
    if (in.IsDeclaration()) return MTRUE;

    // Arithmetic.
    if (!load(in.m_ucSourceCount)) return MFALSE;
    MUINT32 dests = 1;
    // Results collect in d and reach the registers after all lanes are done, so an instruction may
    // write a register it also reads.
    for (MUINT32 c = 0; c < 4; ++c) {
        const MUINT32 a = s[0].v[c], b = s[1].v[c], e = s[2].v[c];
        MUINT32& r0 = d[0].v[c];
        MUINT32& r1 = d[1].v[c];
        switch (op) {
        case kSm4Add: r0 = FF::Add(a, b); break;
        case kSm4Div: r0 = FF::Div(a, b); break;
        case kSm4Mul: r0 = FF::Mul(a, b); break;
        case kSm4Mad: r0 = FF::Mad(a, b, e); break;
        case kSm4Min: r0 = FF::Flush(FF::Min(a, b)); break;
        case kSm4Max: r0 = FF::Flush(FF::Max(a, b)); break;
        // A dot product uses the same inputs in each pass, so its result appears in all lanes and
        // the write mask picks where it lands.
        case kSm4Dp2: r0 = FF::Dot2(s[0].v[0], s[0].v[1], s[1].v[0], s[1].v[1]); break;
        case kSm4Dp3: r0 = FF::Dot3(s[0].v[0], s[0].v[1], s[0].v[2], s[1].v[0], s[1].v[1], s[1].v[2]); break;
        case kSm4Dp4:
            r0 = FF::Dot4(s[0].v[0], s[0].v[1], s[0].v[2], s[0].v[3], s[1].v[0], s[1].v[1], s[1].v[2], s[1].v[3]);
            break;
        case kSm4Eq: r0 = FF::Equal(a, b); break;
        case kSm4Ge: r0 = FF::GreaterEqual(a, b); break;
        case kSm4Lt: r0 = FF::Less(a, b); break;
        case kSm4Ne: r0 = FF::NotEqual(a, b); break;
        case kSm4Exp: r0 = FF::Exp2(a); break;
        case kSm4Log: r0 = FF::Log2(a); break;
        case kSm4Frc: r0 = FF::Frac(a); break;
        case kSm4Rsq: r0 = FF::Rsq(a); break;
        case kSm4Sqrt: r0 = FF::Sqrt(a); break;
        case kSm4RoundNe: r0 = FF::RoundNearestEven(a); break;
        case kSm4RoundNi: r0 = FF::Floor(a); break;
        case kSm4RoundPi: r0 = FF::Ceil(a); break;
        case kSm4RoundZ: r0 = FF::Trunc(a); break;
        case kSm4SinCos:
            r0 = FF::Sin(a);
            r1 = FF::Cos(a);
            dests = 2;
            break;
        case kSm4FtoI: r0 = FF::ToInt(a); break;
        case kSm4FtoU: r0 = FF::ToUint(a); break;
        case kSm4ItoF: r0 = FF::FromInt(a); break;
        case kSm4UtoF: r0 = FF::FromUint(a); break;
        case kSm4IAdd: r0 = SI::Add(a, b); break;
        case kSm4IMad: r0 = SI::Mad(a, b, e); break;
        case kSm4IMax: r0 = SI::Max(a, b); break;
        case kSm4IMin: r0 = SI::Min(a, b); break;
        case kSm4INeg: r0 = SI::Neg(a); break;
        case kSm4IShl: r0 = SI::ShiftLeft(a, b); break;
        case kSm4IShr: r0 = SI::ShiftRight(a, b); break;
        case kSm4IMul:
            // The returned value goes to the second destination and the out parameter to the
            // first, the reverse of UDiv below.
            r1 = SI::Mul(a, b, &r0);
            dests = 2;
            break;
        case kSm4UMul:
            r1 = SI::UMul(a, b, &r0);
            dests = 2;
            break;
        case kSm4IEq: r0 = SI::Equal(a, b); break;
        case kSm4IGe: r0 = SI::GreaterEqual(a, b); break;
        case kSm4ILt: r0 = SI::Less(a, b); break;
        case kSm4INe: r0 = SI::NotEqual(a, b); break;
        case kSm4ULt: r0 = SI::ULess(a, b); break;
        case kSm4UGe: r0 = SI::UGreaterEqual(a, b); break;
        case kSm4UDiv:
            r0 = SI::UDiv(a, b, &r1);
            dests = 2;
            break;
        case kSm4UMad: r0 = SI::UMad(a, b, e); break;
        case kSm4UMax: r0 = SI::UMax(a, b); break;
        case kSm4UMin: r0 = SI::UMin(a, b); break;
        case kSm4UShr: r0 = SI::UShiftRight(a, b); break;
        case kSm4And: r0 = a & b; break;
        case kSm4Or: r0 = a | b; break;
        case kSm4Xor: r0 = a ^ b; break;
        case kSm4Not: r0 = ~a; break;
        case kSm4Mov: r0 = a; break;
        // Selects per lane on raw bits, so a float negative zero, 0x80000000, counts as true.
        case kSm4Movc: r0 = a != 0 ? b : e; break;
        default: return MFALSE;
        }
    }
    // A two-result operation on an instruction with one destination stores just the first result.
    if (dests > in.m_ucDestCount) dests = in.m_ucDestCount;
    return StoreResult(d, in, 0, dests);
}
