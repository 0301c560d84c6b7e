/*
 * Turns decoded shader instructions into assembly text by appending pieces to a string. Program
 * calls Instruction for each entry, which builds the opcode with its suffixes first and then the
 * operand list through Operand. Operand in turn joins the register name, relative address, and
 * mask or swizzle. The instruction's shader kind and version travel down with it, since the same
 * opcode or register type is spelled differently at different levels. Codes without a name are
 * printed with their number, so unknown input still gives a readable line.
 */
#include "testbed/shaderir/IrPrinter.h"

#include <cstdio>
#include <cstring>

namespace irprint {
namespace {

// Answers null for a code without a name; Instruction then prints "op" and the number.
const char* OpcodeName(MUINT32 op, MUINT32 version) {
    // The position in the table is the opcode, so the null entries must stay to keep the names
    // behind them in place.
    static const char* const kNames[97] = {
        "nop",          "mov",        "add",        "sub",        "mad",        "mul",        "rcp",
        "rsq",          "dp3",        "dp4",        "min",        "max",        "slt",        "sge",
        "exp",          "log",        "lit",        "dst",        "lrp",        "frc",        "m4x4",
        "m4x3",         "m3x4",       "m3x3",       "m3x2",       "call",       "callnz",     "loop",
        "ret",          "endloop",    "label",      "dcl",        "pow",        "crs",        "sgn",
        "abs",          "nrm",        "sincos",     "rep",        "endrep",     "if",         "ifc",
        "else",         "endif",      "break",      "breakc",     "mova",       "defb",       "defi",
        nullptr,        nullptr,      nullptr,      nullptr,      nullptr,      nullptr,      nullptr,
        nullptr,        nullptr,      nullptr,      nullptr,      nullptr,      nullptr,      nullptr,
        nullptr,        "texcoord",   "texkill",    "tex",        "texbem",     "texbeml",    "texreg2ar",
        "texreg2gb",    "texm3x2pad", "texm3x2tex", "texm3x3pad", "texm3x3tex", nullptr,      "texm3x3spec",
        "texm3x3vspec", "expp",       "logp",       "cnd",        "def",        "texreg2rgb", "texdp3tex",
        "texm3x2depth", "texdp3",     "texm3x3",    "texdepth",   "cmp",        "bem",        "dp2add",
        "dsx",          "dsy",        "texldd",     "setp",       "texldl",     "breakp"};
    // These two spellings depend on the version and must be tested before the table, which holds
    // the older names tex and texcoord.
    if (op == 66 && version >= 0x104) return "texld";
    if (op == 64 && version == 0x104) return "texcrd";
    // The bound comes first because codes such as 0xFFFE lie far beyond the table.
    if (op < 97 && kNames[op] != nullptr) return kNames[op];
    if (op == 0xFFFD) return "phase";
    if (op == 0xFFFE) return "comment";
    return nullptr;
}

// Types 3 and 6 need the shader kind, and type 6 the version as well: type 3 is "a" in a vertex
// shader and "t" in a pixel shader. Registers with names of their own return early, without the
// number.
std::string RegisterName(const ShaderIrInstruction& in, MUINT32 type, MUINT32 n) {
    const bool vertex = in.m_uiShaderKind == 1;
    const bool v3 = in.m_uiIrVersion >= 0x300;
    char buf[32];
    const char* p = nullptr;
    switch (type) {
    case 0: p = "r"; break;
    case 1: p = "v"; break;
    case 2: p = "c"; break;
    case 3: p = vertex ? "a" : "t"; break;
    case 4: return n == 0 ? "oPos" : n == 1 ? "oFog" : n == 2 ? "oPts" : "oRast" + std::to_string(n);
    case 5: p = "oD"; break;
    case 6: p = vertex && v3 ? "o" : "oT"; break;
    case 7: p = "i"; break;
    case 8: p = "oC"; break;
    case 9: return n == 0 ? "oDepth" : "oDepth" + std::to_string(n);
    case 10: p = "s"; break;
    case 14: p = "b"; break;
    case 15: return n == 0 ? "aL" : "aL" + std::to_string(n);
    case 17: return n == 0 ? "vPos" : n == 1 ? "vFace" : "misc" + std::to_string(n);
    case 18: p = "l"; break;
    case 19: p = "p"; break;
    default:
        // The underscore keeps type and number apart: type 11, number 2 gives "reg11_2".
        std::snprintf(buf, sizeof buf, "reg%u_", type);
        p = buf;
        break;
    }
    return std::string(p) + std::to_string(n);
}

// A full mask is left out, as the notation implies it; 5 gives ".xz".
std::string Mask(MUINT32 m) {
    if (m == 15) return "";
    std::string s = ".";
    for (MUINT32 c = 0; c < 4; ++c)
        if (m >> c & 1) s += "xyzw"[c];
    return s;
}

std::string Swizzle(MUINT32 sw) {
    // 0xE4 selects x, y, z, w in order, which is the same as no swizzle.
    if (sw == 0xE4) return "";
    const MUINT32 c0 = sw & 3;
    // Multiplying by 0x55 repeats the two-bit code in all four places. For 0xAA c0 is 2 and 2 *
    // 0x55 is 0xAA, so ".z" is enough; 0x1B fails the test and prints ".wzyx".
    if (sw == c0 * 0x55) return std::string(".") + "xyzw"[c0];
    std::string s = ".";
    for (MUINT32 c = 0; c < 4; ++c) s += "xyzw"[(sw >> (2 * c)) & 3];
    return s;
}

// Shift 15 means -1 and prints as a halving, 13 as a division by 8. The modifier bits are
// independent and can add several suffixes, as in "_x2_sat_pp".
std::string ResultSuffix(const ShaderIrOperand& d) {
    std::string s;
    switch (d.Shift()) {
    case 0: break;
    case 1: s += "_x2"; break;
    case 2: s += "_x4"; break;
    case 3: s += "_x8"; break;
    case 15: s += "_d2"; break;
    case 14: s += "_d4"; break;
    case 13: s += "_d8"; break;
    default: s += "_shift" + std::to_string(d.Shift()); break;
    }
    const MUINT32 m = d.ResultMod();
    if (m & 1) s += "_sat";
    if (m & 2) s += "_pp";
    if (m & 4) s += "_centroid";
    if (m & 8) s += "_rm8";
    return s;
}

const char* UsageName(MUINT32 u) {
    static const char* const k[] = {"position", "blendweight", "blendindices", "normal", "psize", "texcoord", "tangent",
                                    "binormal", "tessfactor",  "positiont",    "color",  "fog",   "depth",    "sample"};
    return u < 14 ? k[u] : nullptr;
}

std::string FloatText(MUINT32 bits) {
    float f;
    // Reinterprets the bits instead of converting the number: 0x3F000000 prints as 0.5. With %g
    // six significant digits remain, so constants that differ beyond them look alike.
    std::memcpy(&f, &bits, 4);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
    return buf;
}

}  // namespace

// A destination ends with its mask, and its result modifiers are left to Instruction, which puts
// them on the opcode. A source shows the component of its address register, as in "c5[a0.x]". A
// relative operand without an address operand prints as a plain register.
std::string Operand(const ShaderIrInstruction& in, const ShaderIrOperand& o, const ShaderIrOperand* pAddress) {
    std::string r = RegisterName(in, o.Type(), o.Register());
    if (o.IsDestination()) {
        if (o.IsRelative() && pAddress != nullptr)
            r += "[" + RegisterName(in, pAddress->Type(), pAddress->Register()) + "]";
        return r + Mask(o.Mask());
    }
    if (o.IsRelative() && pAddress != nullptr)
        r += "[" + RegisterName(in, pAddress->Type(), pAddress->Register()) + "." +
             "xyzw"[pAddress->SwizzleBits() & 3] + "]";
    r += Swizzle(o.SwizzleBits());
    // The modifier wraps the finished text, swizzle included: code 5 on r0.x gives "-r0.x_bx2".
    switch (o.SourceMod()) {
    case 0: return r;
    case 1: return "-" + r;
    case 2: return r + "_bias";
    case 3: return "-" + r + "_bias";
    case 4: return r + "_bx2";
    case 5: return "-" + r + "_bx2";
    case 6: return "1-" + r;
    case 7: return r + "_x2";
    case 8: return "-" + r + "_x2";
    case 9: return r + "_dz";
    case 10: return r + "_dw";
    case 11: return r + "_abs";
    case 12: return "-" + r + "_abs";
    case 13: return "!" + r;
    default: return r + "_mod" + std::to_string(o.SourceMod());
    }
}

std::string Instruction(const ShaderIrInstruction& in) {
    const MUINT32 op = in.m_uiOpcode;
    const char* name = OpcodeName(op, in.m_uiIrVersion);
    std::string s = name != nullptr ? name : "op" + std::to_string(op);
    if (in.m_uiCoIssue) s = "+" + s;
    // These opcodes print without operands and return before any operand pointer is followed.
    if (op == 0xFFFE || op == 0xFFFD || op == 0) return s;
    if (op == 31) {
        const ShaderIrOperand& d = *in.m_pDest;
        // Below version 3.0 the pixel registers of types 1 and 3 are declared without a usage, as
        // in "dcl t0".
        const bool pixelLow = in.m_uiShaderKind == 0 && in.m_uiIrVersion < 0x300;
        if (d.Type() == 10) {
            static const char* const kTypes[] = {"t0", "t1", "2d", "cube", "volume"};
            s += "_";
            // The temporary string lives to the end of the full expression, so its c_str() is
            // still valid when it is appended.
            s += in.m_uiDeclValue < 5 ? kTypes[in.m_uiDeclValue] : ("t" + std::to_string(in.m_uiDeclValue)).c_str();
            if (in.m_uiUsage != 0 && in.m_uiUsage != 13) s += "_u" + std::to_string(in.m_uiUsage);
        } else if (!(pixelLow && (d.Type() == 1 || d.Type() == 3))) {
            const char* u = UsageName(in.m_uiUsage);
            s += "_";
            s += u != nullptr ? u : ("usage" + std::to_string(in.m_uiUsage)).c_str();
            // Index 0 is dropped except for texcoord and color: "dcl_normal" but "dcl_texcoord0".
            if (in.m_uiUsageIndex != 0 || in.m_uiUsage == 5 || in.m_uiUsage == 10)
                s += std::to_string(in.m_uiUsageIndex);
        }
        s += ResultSuffix(d);
        return s + " " + Operand(in, d, nullptr);
    }
    if (op == 81 || op == 48 || op == 47) {
        s += " " + Operand(in, *in.m_pDest, nullptr);
        // A defb carries one literal, the other two four. Integers go through a signed type, so
        // 0xFFFFFFFF prints as -1.
        const MUINT32 n = op == 47 ? 1 : 4;
        for (MUINT32 i = 0; i < n; ++i)
            s += ", " +
                 (op == 81 ? FloatText(in.m_auiLiterals[i]) : std::to_string(static_cast<MINT32>(in.m_auiLiterals[i])));
        return s;
    }
    if (op == 66 && in.m_uiControl == 1)
        s += "p";
    else if (op == 66 && in.m_uiControl == 2)
        s += "b";
    else if (op == 41 || op == 45 || op == 94) {
        static const char* const kCmp[] = {"", "_gt", "_eq", "_ge", "_lt", "_ne", "_le", ""};
        // The & 7 keeps the index inside the eight entries; control 1 on opcode 41 gives "ifc_gt".
        s += kCmp[in.m_uiControl & 7];
    } else if (in.m_uiControl != 0 && op != 66) {
        s += "_c" + std::to_string(in.m_uiControl);
    }
    // The suffix has to be added before the operands follow, as in "mul_x2_sat r0, r1, r2". The
    // count is tested first because not every instruction has a destination.
    if (in.m_uiDestCount != 0) s += ResultSuffix(*in.m_pDest);
    std::string operands;
    // The predicate stands in front of the operand list and leaves first untouched, so no comma
    // follows it: "mov (p0) r0, r1".
    if (in.m_uiPredicated) operands += "(" + Operand(in, *in.m_pPredicate, nullptr) + ") ";
    bool first = true;
    if (in.m_uiDestCount != 0) {
        operands += Operand(in, *in.m_pDest, in.m_pDestAddress);
        first = false;
    }
    // The second bound keeps the index inside the source arrays even when the count is larger.
    for (MUINT32 i = 0; i < in.m_uiSourceCount && i < ShaderIrInstruction::kSources; ++i) {
        if (!first) operands += ", ";
        operands += Operand(in, *in.m_apSource[i], in.m_apSourceAddress[i]);
        first = false;
    }
    // Without operands the name stands alone, with no trailing space.
    return operands.empty() ? s : s + " " + operands;
}

// Null entries are skipped and leave no blank line, so line numbers can differ from instruction
// indices.
std::string Program(const ShaderIrProgram& p) {
    std::string s;
    for (MUINT32 i = 0; i < p.m_uiCount; ++i)
        if (p.m_apInstructions[i] != nullptr) s += Instruction(*p.m_apInstructions[i]) + "\n";
    return s;
}

}  // namespace irprint
