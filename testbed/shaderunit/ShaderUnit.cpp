#include "testbed/shaderunit/ShaderUnit.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "shader/codegen/CodeGenHwInstr.h"
#include "testbed/board/DepthCompare.h"

namespace shaderunit {

namespace {

float FromBits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// A lane's page (kind and register / 128) and its place in the page.
size_t PageOf(MUINT32 kind, MUINT32 half) { return (size_t{kind & 15} << 9) | ((half & 0xFFFF) >> 7); }
unsigned SlotOf(MUINT32 half, MUINT32 lane) { return ((half & 127) << 1) | (lane & 1); }
constexpr size_t kRegisterPages = size_t{16} << 9;

// The class of a node, told by its table of virtual operations.
template <class T>
bool IsA(const RefCounted* p) {
    static const T probe;
    return *reinterpret_cast<void* const*>(p) == *reinterpret_cast<void* const*>(&probe);
}

constexpr MUINT32 Selector(OperandWord w, MUINT32 c) { return (w >> (16 + 2 * c)) & 3; }

// Comparison of a record's code: 1 GT, 2 EQ, 3 GE, 4 LT, 5 NE, 6 LE.
bool Compare(MUINT32 code, float a, float b) {
    switch (code) {
    case 1: return a > b;
    case 2: return a == b;
    case 3: return a >= b;
    case 4: return a < b;
    case 5: return a != b;
    case 6: return a <= b;
    default: return false;
    }
}

// The result modifier of a destination: saturate, or a scale.
float ResultModifier(OperandWord dest, float v) {
    if (((dest >> 20) & 1) != 0) return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // NaN saturates to 0
    switch ((dest >> 24) & 15) {
    case 1: return v * 2.0f;
    case 2: return v * 4.0f;
    case 3: return v * 8.0f;
    case 13: return v / 8.0f;
    case 14: return v / 4.0f;
    case 15: return v / 2.0f;
    default: return v;
    }
}

struct BuiltinRow {
    MUINT32 code;
    uint32_t bits[4];
};
inline constexpr BuiltinRow kBuiltins[] = {
    {31969, {0x00000000, 0x3F800000, 0x3F800000, 0x3F000000}},
    {31970, {0x40000000, 0x40400000, 0x40800000, 0x40A00000}},
    {31971, {0x3EAAAAAB, 0x00000000, 0x00000000, 0x00000000}},
    {31972, {0x00000000, 0x3F800000, 0x00000000, 0x40400000}},
    {31973, {0x00000000, 0x40000000, 0x00000000, 0x00000000}},
    {31974, {0x7F800000, 0xFF800000, 0x7FC00000, 0x80000000}},
    {31975, {0x3AF71C15, 0x3C130514, 0x3D64B436, 0x3E75EA9E}},
    {31976, {0x3F317271, 0x3F800000, 0x00000000, 0x00000000}},
    {31977, {0xBC188576, 0x3D553BD2, 0xBE0CD266, 0x3E77AB67}},
    {31978, {0xBEB1D173, 0x3EF51608, 0xBF389E52, 0x3FB8AA10}},
    {31979, {0xB5C08E8A, 0x35902424, 0x39881741, 0xB8CA0212}},
    {31980, {0xBCAAA5D9, 0x3B882268, 0x3EFFFFC7, 0xBDAA9F95}},
    {31981, {0x00000000, 0x3F7FFEA6, 0x00000000, 0x00000000}},
    {31982, {0x40490FDB, 0x40C90FDB, 0x3E22F983, 0x3F000000}},
    {31983, {0xBF000000, 0xBD810625, 0xBF000000, 0x00000000}},
    {31984, {0x00000000, 0x3F94FDF4, 0x3FCC49BA, 0x00000000}},
    {31985, {0xBEC8B439, 0x3F94FDF4, 0xBF5020C5, 0x00000000}},
    {31986, {0x40011687, 0x3F94FDF4, 0x00000000, 0x00000000}},
    {31987, {0x42FFFE01, 0xC2FFFE01, 0x44820000, 0x44860000}},
    {31988, {0x00002000, 0x00002000, 0x40000001, 0x3F800000}},
    {31989, {0x3A000000, 0x39800000, 0x3A000000, 0x39800000}},
    {31990, {0x3D000000, 0xBD000000, 0xC2040000, 0x42040000}},
    {31991, {0x44800000, 0x00000000, 0x44800000, 0x00000000}},
    {31992, {0x00800000, 0x3F3C0000, 0x7F7FFFFF, 0xBF800000}},
    {31993, {0x3F7FFF00, 0x3F7FFE00, 0x3F800080, 0x3F800100}},
    {31994, {0x3F7F0000, 0x3F808081, 0x3F7F0000, 0x3F808081}},
    {31995, {0x00002000, 0x39000000, 0x41000000, 0x00000000}},
    {31996, {0x43800000, 0x3B800000, 0x47800000, 0x37800000}},
    {31997, {0x41800000, 0x42000000, 0x3D000000, 0x47000000}},
    {31998, {0x47FFFF80, 0x477FFF00, 0x4F800000, 0x34000000}},
    {31999, {0x43000000, 0x3C000000, 0x42FE0000, 0x437F0000}},
    {32000, {0x46FFFE00, 0x2F800000, 0x37800080, 0x3B808081}},
    {32001, {0x44800000, 0x447FC000, 0x3A800000, 0xC7000000}},
    {32002, {0x00000000, 0x4F800000, 0xCF000000, 0x4F000000}},
    {32003, {0x477F8000, 0x477F0000, 0x45000000, 0x00000000}},
};
static_assert(sizeof(kBuiltins) / sizeof(kBuiltins[0]) == 32003 - 31969 + 1);
static_assert(kBuiltins[0].code == 31969 && kBuiltins[0].bits[3] == 0x3F000000);  // c[0xF9C2].w = 0.5

// What each appender and sequence promises of a record, by form and opcode.
// A row: how many sources it reads, which source modifiers its nodes apply
// (the others are the builders' business), whether two constant sources are
// refused, whether the destination's saturation and scale apply, and the
// value of one component.
struct Operands {
    float a, b, c;
    MUINT32 control;
};
using ComponentFn = float (*)(const Operands&);

struct OpRow {
    MUINT32 form;
    MUINT32 opcode;  // kAny: every opcode of the form
    MUINT32 sources;
    MUINT32 negates;      // bit i: a negate modifier of source i is applied
    bool absolute;        // modifiers 0xB, 0xC are applied (MOV only)
    MUINT8 constantPort;  // n x 16 + k: at most k constants among the first n sources
    bool inputPort;       // in vertex programs, at most one input among those sources
    bool resultFlags;     // saturation and scale apply
    ComponentFn fn;
    const char* name;
};

float Sign(float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : x; }

inline constexpr MUINT32 kAny = 0xFFFFFFFF;
inline constexpr OpRow kOps[] = {
    // AppendUnary: MOV applies every modifier; SGN a negate; the others none.
    {kTraceUnary, 1, 1, 1, true, 0x00, false, true, [](const Operands& o) { return o.a; }, "MOV"},
    {kTraceUnary, 19, 1, 0, false, 0x00, false, true, [](const Operands& o) { return o.a - std::floor(o.a); }, "FRC"},
    {kTraceUnary, 34, 1, 1, false, 0x00, false, true, [](const Operands& o) { return Sign(o.a); }, "SGN"},
    {kTraceUnary, 35, 1, 0, false, 0x00, false, true, [](const Operands& o) { return std::fabs(o.a); }, "ABS"},
    {kTraceUnary, 46, 1, 0, false, 0x00, false, true, [](const Operands& o) { return std::floor(o.a); }, "MOVA"},
    {kTraceUnary, 0x8000, 1, 0, false, 0x00, false, true, [](const Operands& o) { return std::floor(o.a); }, "FLOOR"},
    {kTraceUnary, 0x8001, 1, 0, false, 0x00, false, true, [](const Operands& o) { return std::ceil(o.a); }, "CEIL"},
    {kTraceUnary, 0x8002, 1, 0, false, 0x00, false, true, [](const Operands& o) { return std::trunc(o.a); }, "TRUNC"},
    // DSX, DSY: a node of unit 8 that takes no constant. Without a
    // derivative hook one pixel has no neighbours, so its derivatives are 0;
    // with one, the hook gives the difference across the quad.
    {kTraceUnary, 91, 1, 0, false, 0x10, false, true, [](const Operands&) { return 0.0f; }, "DSX"},
    {kTraceUnary, 92, 1, 0, false, 0x10, false, true, [](const Operands&) { return 0.0f; }, "DSY"},
    // AppendBinary: the negates of both sources choose the signs.
    {kTraceBinary, 2, 2, 3, false, 0x00, false, true, [](const Operands& o) { return o.a + o.b; }, "ADD"},
    {kTraceBinary, 3, 2, 3, false, 0x00, false, true, [](const Operands& o) { return o.a - o.b; }, "SUB"},
    // AppendTernary: MIN and MAX are selects on GE and LT, and the selects
    // take no result flags. Of these forms only MIN and MAX (and MAD below)
    // are legalised to read at most one vertex input before they append:
    // MUL, the set on comparison and SETP take two.
    {kTraceMulMinMax, 5, 2, 3, false, 0x21, false, true, [](const Operands& o) { return o.a * o.b; }, "MUL"},
    {kTraceMulMinMax, 10, 2, 0, false, 0x21, true, false, [](const Operands& o) { return o.a >= o.b ? o.b : o.a; }, "MIN"},
    {kTraceMulMinMax, 11, 2, 0, false, 0x21, true, false, [](const Operands& o) { return o.a < o.b ? o.b : o.a; }, "MAX"},
    {kTraceMulMinMax, 0x8003, 2, 0, false, 0x21, false, false,
     [](const Operands& o) { return Compare((o.control >> 16) & 7, o.a, o.b) ? 1.0f : 0.0f; }, "SETCMP"},
    // AppendSetPredicate: the comparison into a predicate register, 1 true.
    {kTraceSetPredicate, 94, 2, 0, false, 0x21, false, false,
     [](const Operands& o) { return Compare((o.control >> 16) & 7, o.a, o.b) ? 1.0f : 0.0f; }, "SETP"},
    // AppendTernaryB.
    {kTraceTernaryB, 4, 3, 7, false, 0x21, true, true, [](const Operands& o) { return o.a * o.b + o.c; }, "MAD"},
    {kTraceTernaryB, 88, 3, 0, false, 0x32, false, false,
     [](const Operands& o) {
         const MUINT32 k = (o.control >> 16) & 7;
         return Compare(k == 0 ? 3 : k, o.a, 0.0f) ? o.b : o.c;
     },
     "CMP"},
    {kTraceTernaryB, 0x800B, 3, 0, false, 0x32, false, false,
     [](const Operands& o) { return Compare((o.control >> 16) & 7, o.a, o.b) ? o.b : o.c; }, "SELCMP"},
    // The scalar sequences: the named function of source x, exactly.
    {kTraceReciprocal, kAny, 1, 0, false, 0x00, false, true, [](const Operands& o) { return 1.0f / o.a; }, "RCP"},
    {kTraceRsq, kAny, 1, 0, false, 0x00, false, true, [](const Operands& o) { return 1.0f / std::sqrt(o.a); }, "RSQ"},
    {kTraceExp, kAny, 1, 0, false, 0x00, false, true, [](const Operands& o) { return std::exp2(o.a); }, "EXP"},
    {kTraceLog, kAny, 1, 0, false, 0x00, false, true, [](const Operands& o) { return std::log2(o.a); }, "LOG"},
    {kTraceLogPartial, kAny, 1, 0, false, 0x00, false, true, [](const Operands& o) { return std::log2(o.a); }, "LOGP"},
    // The sine and cosine halves: per component, of an angle in [-pi, pi].
    {kTraceSinCosHalves, 285, 1, 0, false, 0x00, false, true, [](const Operands& o) { return std::sin(o.a); }, "SIN"},
    {kTraceSinCosHalves, 286, 1, 0, false, 0x00, false, true, [](const Operands& o) { return std::cos(o.a); }, "COS"},
};

const OpRow* FindOp(MUINT32 form, MUINT32 opcode) {
    for (const OpRow& r : kOps)
        if (r.form == form && (r.opcode == kAny || r.opcode == opcode)) return &r;
    return nullptr;
}

}  // namespace

bool IsBlock(const RefCounted* p) {
    return !IsA<CodeGenHwInstr>(p) && !IsA<CodeGenHwInstrEx>(p) && !IsA<CodeGenSampleInstr>(p) &&
           !IsA<CodeGenFlowInstr>(p);
}

bool IsHwNode(const RefCounted* p) { return IsA<CodeGenHwInstr>(p); }
bool IsSampleNode(const RefCounted* p) { return IsA<CodeGenSampleInstr>(p); }

Machine::Machine() { LoadBuiltinConstants(*this); }

Machine::~Machine() { DropEvents(); }

void Machine::DropEvents() {
    for (Event& e : m_events)
        if (e.node != nullptr) e.node->Release();
    m_events.clear();
    m_tree.clear();
    m_treeEvents = 0;
}

namespace {
const CodeGenBlock* CurrentOf(CodeGenContext* ctx) { return ctx != nullptr ? ctx->CurrentBlock() : nullptr; }
}  // namespace

void Machine::OnRecord(MUINT32 uiForm, const CodeGenInstr& rec) {
    m_events.push_back({uiForm, rec, nullptr, CurrentOf(m_ctx)});
}

void Machine::OnNode(RefCounted* pNode) {
    pNode->AddRef();
    m_events.push_back({kNodeEvent, CodeGenInstr(), pNode, CurrentOf(m_ctx)});
}

void Machine::OnFlow(MUINT32 uiForm, OperandWord operand, MINT32 iLevel, MUINT32 uiCrossing, const CodeGenInstr* pRec) {
    m_events.push_back(
        {uiForm, pRec != nullptr ? *pRec : CodeGenInstr(), nullptr, CurrentOf(m_ctx), operand, iLevel, uiCrossing});
}

void Machine::Error(const char* fmt, ...) {
    // A run that goes wrong in a long loop keeps its first errors only.
    if (errors.size() >= kMaxErrors) return;
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    errors.emplace_back(buf);
}

std::string Machine::Errors() const {
    std::string s;
    for (const std::string& e : errors) s += e + "\n";
    return s;
}

void Machine::Set(MUINT32 uiKind, MUINT32 n, Vec4 v) {
    for (MUINT32 c = 0; c < 4; ++c) SetLane(uiKind, 2 * n + (c >> 1), c & 1, v.v[c]);
}

Vec4 Machine::Get(MUINT32 uiKind, MUINT32 n) {
    Vec4 v;
    for (MUINT32 c = 0; c < 4; ++c) v.v[c] = Lane(uiKind, 2 * n + (c >> 1), c & 1);
    return v;
}

void Machine::Registers::Set(MUINT32 uiKind, MUINT32 uiHalf, MUINT32 uiLane, float f) {
    if (m_pages.empty()) m_pages.resize(kRegisterPages);
    const size_t uiPage = PageOf(uiKind, uiHalf);
    std::unique_ptr<Page>& page = m_pages[uiPage];
    if (page == nullptr) page = std::make_unique<Page>();
    if ((page->written[0] | page->written[1] | page->written[2] | page->written[3]) == 0) m_touched.push_back(uiPage);
    const unsigned uiSlot = SlotOf(uiHalf, uiLane);
    page->lanes[uiSlot] = f;
    page->written[uiSlot >> 6] |= uint64_t{1} << (uiSlot & 63);
}

const float* Machine::Registers::Find(MUINT32 uiKind, MUINT32 uiHalf, MUINT32 uiLane) const {
    if (m_pages.empty()) return nullptr;
    const Page* pPage = m_pages[PageOf(uiKind, uiHalf)].get();
    const unsigned uiSlot = SlotOf(uiHalf, uiLane);
    if (pPage == nullptr || (pPage->written[uiSlot >> 6] & (uint64_t{1} << (uiSlot & 63))) == 0) return nullptr;
    return &pPage->lanes[uiSlot];
}

void Machine::Registers::Clear() {
    for (size_t uiPage : m_touched)
        for (uint64_t& w : m_pages[uiPage]->written) w = 0;
    m_touched.clear();
}

void Machine::SetLane(MUINT32 uiKind, MUINT32 uiHalf, MUINT32 uiLane, float f) {
    m_regs.Set(uiKind, uiHalf, uiLane, f);
}

bool Machine::Written(MUINT32 uiKind, MUINT32 uiHalf, MUINT32 uiLane) const {
    return m_regs.Find(uiKind, uiHalf, uiLane) != nullptr;
}

float Machine::Lane(MUINT32 uiKind, MUINT32 uiHalf, MUINT32 uiLane) {
    if (const float* pf = m_regs.Find(uiKind, uiHalf, uiLane)) return *pf;
    // A sampler register holds no value: a program that copies a structure
    // with a sampler field moves it along with the other fields, and only
    // the lookups use it (as their unit).
    if (strictReads || (uiKind != kKindGeneral && uiKind != kKindSampler))
        Error("read of unwritten register kind %u 0x%04X lane %u", uiKind, uiHalf, uiLane);
    return std::nanf("");
}

void Machine::LoadConstantBases(MUINT32 n, float unit) {
    addressUnit = unit;
    for (MUINT32 r = 0; r < n; ++r)
        SetLane(kKindConstant, 0xFA08 + 2 * (r >> 2) + ((r & 3) >> 1), r & 1, static_cast<float>(r) * unit);
    for (MUINT32 b = 0; b < 16; ++b)
        SetLane(kKindConstant, 0xFE08 + 2 * (b >> 2) + ((b & 3) >> 1), b & 1, static_cast<float>(b));
}

bool BuiltinConstantBits(uint32_t code, uint32_t out[4]) {
    if (code < kBuiltins[0].code || code - kBuiltins[0].code >= sizeof(kBuiltins) / sizeof(kBuiltins[0])) return false;
    for (MUINT32 c = 0; c < 4; ++c) out[c] = kBuiltins[code - kBuiltins[0].code].bits[c];
    return true;
}

void LoadBuiltinConstants(Machine& m) {
    for (const BuiltinRow& r : kBuiltins)
        for (MUINT32 c = 0; c < 4; ++c) m.SetLane(kKindConstant, 2 * r.code + (c >> 1), c & 1, FromBits(r.bits[c]));
}

void Machine::Run() {
    std::vector<Event> events;
    events.swap(m_events);
    m_tree.clear();
    m_treeEvents = 0;
    for (Event& e : events) {
        if (e.form == kNodeEvent) {
            RunNode(e.node);
            e.node->Release();
        } else if (e.form < kTraceFlowNodes) {
            RunRecord(e.form, e.rec);
        }
    }
}

// ---- records

void Machine::RunRecord(MUINT32 uiForm, const CodeGenInstr& rec) {
    if (uiForm == kTraceLogic || uiForm == kTraceWithTemp) {
        RunPairRecord(uiForm, rec);
        return;
    }
    if (uiForm == kTraceDot || uiForm == kTraceSinCos || uiForm == kTraceCross) {
        RunVectorRecord(uiForm, rec);
        return;
    }
    const MUINT32 op = rec.Opcode();
    const OpRow* row = FindOp(uiForm, op);
    if (row == nullptr) {
        Error("no operation for form %u opcode 0x%X", uiForm, op);
        return;
    }
    const OperandWord dest = rec.m_auiDest[0];
    const MUINT32 M = OperandWriteMask(dest);
    if (M == 0) return;
    for (MUINT32 i = 0; i < row->sources; ++i) {
        const MUINT32 mod = OperandModifier(rec.m_auiSrc[i]);
        const bool applied =
            mod == 0 || (mod == 1 && ((row->negates >> i) & 1) != 0) || ((mod == 0xB || mod == 0xC) && row->absolute);
        if (!applied) Error("%s: modifier 0x%X of source %u is not applied by its nodes", row->name, mod, i);
    }
    if (row->constantPort != 0) {
        const MUINT32 n = row->constantPort >> 4, k = row->constantPort & 15;
        MUINT32 constants = 0, inputs = 0;
        for (MUINT32 i = 0; i < n; ++i) {
            constants += IsConstantOperand(rec.m_auiSrc[i]) ? 1 : 0;
            inputs += OperandKindOf(rec.m_auiSrc[i]) == kKindInput ? 1 : 0;
        }
        if (constants > k) Error("%s reads %u constants", row->name, constants);
        if (row->inputPort && m_vertexInputs && inputs > 1) Error("%s reads two inputs in a vertex program", row->name);
    }

    const auto read = [&](MUINT32 i, MUINT32 c) {
        const OperandWord s = rec.m_auiSrc[i];
        const MUINT32 sel = Selector(s, c);
        float v = Lane(OperandKindOf(s), OperandRegister(s) + (sel >> 1), sel & 1);
        switch (OperandModifier(s)) {
        case 1: v = -v; break;
        case 0xB: v = std::fabs(v); break;
        case 0xC: v = -std::fabs(v); break;
        default: break;
        }
        return v;
    };
    const auto write = [&](MUINT32 c, float v) {
        // A predicated record writes the components whose predicate
        // component (through the predicate's swizzle) holds.
        if (rec.m_uiPredicated != 0) {
            const OperandWord p = rec.m_uiPredicate;
            const MUINT32 sel = Selector(p, c);
            const bool on = Lane(kKindPredicate, OperandRegister(p) + (sel >> 1), sel & 1) != 0.0f;
            if (on == (OperandModifier(p) == 0xD)) return;
        }
        if (row->resultFlags) v = ResultModifier(dest, v);
        SetLane(OperandKindOf(dest), OperandRegister(dest) + (c >> 1), c & 1, v);
    };
    if (uiForm == kTraceSinCosHalves)
        for (MUINT32 c = 0; c < 4; ++c)
            if (((M >> c) & 1) != 0 && !(std::fabs(read(0, c)) <= 3.14159274f))
                Error("%s of %g: the angle is not reduced", row->name, static_cast<double>(read(0, c)));
    if (uiForm >= kTraceReciprocal && uiForm != kTraceSinCosHalves) {
        // A scalar function of source x into every written component.
        const float v = row->fn({read(0, 0), 0.0f, 0.0f, rec.m_uiControl});
        for (MUINT32 c = 0; c < 4; ++c)
            if (((M >> c) & 1) != 0) write(c, v);
        return;
    }
    // The appenders make one node per written half, or one per component
    // where the half's two components read different halves of a source; a
    // node reads its sources before it writes, later nodes see its result.
    for (MUINT32 p = 0; p < 2; ++p) {
        const MUINT32 pm = (M >> (2 * p)) & 3;
        if (pm == 0) continue;
        bool joint = pm == 3;
        for (MUINT32 i = 0; i < row->sources && joint; ++i)
            joint = (Selector(rec.m_auiSrc[i], 2 * p) >> 1) == (Selector(rec.m_auiSrc[i], 2 * p + 1) >> 1);
        float r[2] = {0.0f, 0.0f};
        for (MUINT32 k = 0; k < 2; ++k) {
            const MUINT32 c = 2 * p + k;
            if (((pm >> k) & 1) == 0) continue;
            if (uiForm == kTraceUnary && (op == 91 || op == 92) && derivative) {
                if (!derivative(op, read(0, c), &r[k])) {
                    Error("%s: the derivative has no neighbours", row->name);
                    return;
                }
            } else {
                r[k] = row->fn({read(0, c), row->sources > 1 ? read(1, c) : 0.0f, row->sources > 2 ? read(2, c) : 0.0f,
                                rec.m_uiControl});
            }
            if (!joint) write(c, r[k]);
        }
        if (joint) {
            write(2 * p, r[0]);
            write(2 * p + 1, r[1]);
        }
    }
}

// The appenders that read their sources' halves as they stand (no swizzle):
// the bitwise combination of two biased halves, and the two powers of two.
void Machine::RunPairRecord(MUINT32 uiForm, const CodeGenInstr& rec) {
    const auto at = [](OperandWord w, MUINT32 c) { return OperandRegister(w) + (c >> 1); };
    if (uiForm == kTraceLogic) {
        // 65536 + p and 65536 + q give 65536 + r, bit k of r being bit
        // (2 x bit k of p + bit k of q) of the truth table.
        const OperandWord a = rec.m_auiSrc[0], b = rec.m_auiSrc[1], d = rec.m_auiDest[0];
        const MUINT32 table = rec.m_uiControl & 15;
        for (MUINT32 c = 0; c < 4; ++c) {
            if (((OperandWriteMask(d) >> c) & 1) == 0) continue;
            const float fa = Lane(OperandKindOf(a), at(a, c), c & 1);
            const float fb = IsConstantOperand(b) ? Lane(kKindConstant, at(b, Selector(b, 0)), Selector(b, 0) & 1)
                                                  : Lane(OperandKindOf(b), at(b, c), c & 1);
            if (fa < 65536 || fa > 131071 || fa != std::floor(fa) || fb < 65536 || fb > 131071 ||
                fb != std::floor(fb)) {
                Error("logic operands %g, %g outside 65536 + a 16-bit value", fa, fb);
                continue;
            }
            const MUINT32 p = static_cast<MUINT32>(fa) - 65536, q = static_cast<MUINT32>(fb) - 65536;
            MUINT32 r = 0;
            for (MUINT32 k = 0; k < 16; ++k) r |= ((table >> (2 * ((p >> k) & 1) + ((q >> k) & 1))) & 1) << k;
            SetLane(OperandKindOf(d), at(d, c), c & 1, static_cast<float>(65536 + r));
        }
        return;
    }
    // Word 5 receives 2 to the power of source 0, word 6 2 to the power of
    // minus it, component by component.
    const OperandWord s = rec.m_auiSrc[0];
    for (MUINT32 w = 0; w < 2; ++w) {
        const OperandWord d = rec.m_auiDest[w];
        if (IsEmptyOperand(d)) continue;
        for (MUINT32 c = 0; c < 4; ++c) {
            if (((OperandWriteMask(d) >> c) & 1) == 0) continue;
            const float x = Lane(OperandKindOf(s), at(s, c), c & 1);
            SetLane(OperandKindOf(d), at(d, c), c & 1, std::exp2(w == 0 ? x : -x));
        }
    }
}

// The operations that read several components of a source: the two-lane
// dot product (plus source 2's x for DP2ADD), SINCOS (x the cosine, y the
// sine of source x) and the cross product.
void Machine::RunVectorRecord(MUINT32 uiForm, const CodeGenInstr& rec) {
    const OperandWord d = rec.m_auiDest[0];
    const MUINT32 M = OperandWriteMask(d);
    const auto read = [&](MUINT32 i, MUINT32 c, bool negates) {
        const OperandWord s = rec.m_auiSrc[i];
        const MUINT32 sel = Selector(s, c);
        float v = Lane(OperandKindOf(s), OperandRegister(s) + (sel >> 1), sel & 1);
        const MUINT32 mod = OperandModifier(s);
        if (mod == 1 && negates)
            v = -v;
        else if (mod != 0)
            Error("form %u: modifier 0x%X of source %u is not applied", uiForm, mod, i);
        return v;
    };
    const auto write = [&](MUINT32 c, float v) {
        SetLane(OperandKindOf(d), OperandRegister(d) + (c >> 1), c & 1, ResultModifier(d, v));
    };
    float r[4] = {0, 0, 0, 0};
    if (uiForm == kTraceDot) {
        const bool dp2add = rec.Opcode() == 90;
        for (MUINT32 i = 0; i < 2; ++i)
            if ((Selector(rec.m_auiSrc[i], 0) >> 1) != (Selector(rec.m_auiSrc[i], 1) >> 1))
                Error("dot product source %u does not read one register half", i);
        if (IsConstantOperand(rec.m_auiSrc[0]) && IsConstantOperand(rec.m_auiSrc[1]))
            Error("dot product of two constants");
        const float v = read(0, 0, dp2add) * read(1, 0, dp2add) + read(0, 1, dp2add) * read(1, 1, dp2add) +
                        (dp2add ? read(2, 0, true) : 0.0f);
        r[0] = r[1] = r[2] = r[3] = v;
    } else if (uiForm == kTraceSinCos) {
        const float x = read(0, 0, false);
        r[0] = std::cos(x);
        r[1] = std::sin(x);
        if ((M & 0xC) != 0) Error("SINCOS writes x and y only");
    } else {
        float a[3], b[3];
        for (MUINT32 c = 0; c < 3; ++c) a[c] = read(0, c, false), b[c] = read(1, c, false);
        r[0] = a[1] * b[2] - a[2] * b[1];
        r[1] = a[2] * b[0] - a[0] * b[2];
        r[2] = a[0] * b[1] - a[1] * b[0];
        if ((M & 8) != 0) Error("CRS writes x, y and z only");
    }
    for (MUINT32 c = 0; c < 4; ++c)
        if (((M >> c) & 1) != 0) write(c, r[c]);
}

// ---- block trees

namespace {
constexpr int kNormal = -1000000;
constexpr int kEndProgram = 1000000;  // a jump without a target leaves everything
constexpr int kMaxDepth = 64;
}  // namespace

float Machine::ReadSource(OperandWord s, MUINT32 c) {
    const MUINT32 sel = Selector(s, c);
    float v = Lane(OperandKindOf(s), OperandRegister(s) + (sel >> 1), sel & 1);
    switch (OperandModifier(s)) {
    case 1: return -v;
    case 0xB: return std::fabs(v);
    case 0xC: return -std::fabs(v);
    default: return v;
    }
}

// The comparison of a condition or conditional jump: component x of each
// source as its selector reads it.
bool Machine::CompareRecord(const CodeGenInstr& rec) {
    const MUINT32 code = rec.CompareCode();
    if (code == 0 || code > 6) Error("comparison without a code");
    return Compare(code, ReadSource(rec.m_auiSrc[0], 0), ReadSource(rec.m_auiSrc[1], 0));
}

// A predicate component (the operand's x selector), inverted by NOT.
bool Machine::PredicateHolds(OperandWord p) {
    const MUINT32 sel = Selector(p, 0);
    const bool v = Lane(kKindPredicate, OperandRegister(p) + (sel >> 1), sel & 1) != 0.0f;
    return OperandModifier(p) == 0xD ? !v : v;
}

void Machine::ClearRegisters() {
    m_regs.Clear();
    errors.clear();
    LoadBuiltinConstants(*this);
}

void Machine::RunTree(const CodeGenBlock* root, bool keepEvents) {
    m_steps = 0;
    if (m_tree.empty() || m_treeEvents != m_events.size()) {
        m_tree.clear();
        for (size_t i = 0; i < m_events.size(); ++i) {
            if (m_events[i].block == nullptr) Error("event %zu appended outside any block", i);
            m_tree[m_events[i].block].push_back(i);
        }
        m_treeEvents = m_events.size();
    }
    RunBody(root, 0);
    if (!keepEvents) DropEvents();
}

int Machine::RunChild(const CodeGenBlock* b, bool run, int depth) {
    if (!run) return kNormal;
    if (depth >= kMaxDepth) {
        Error("blocks nested deeper than %d (a function calling itself?)", kMaxDepth);
        return kEndProgram;
    }
    // e: what the body's jump asks; 0 and kNormal end the pass.
    const auto left = [](int e) { return e == kNormal || e == 0 ? kNormal : e - 1; };
    if (b->m_uiKind == kLoopBlock || b->m_uiKind == kRegionBlock) {
        const MUINT32 reg = b->m_uiKind == kLoopBlock ? static_cast<const CodeGenLoopBlock*>(b)->m_uiRegister
                                                      : static_cast<const CodeGenRegionBlock*>(b)->m_uiRegister;
        int32_t count = 0;
        const auto it = intConstants.find(reg);
        if (it != intConstants.end()) {
            count = it->second[0];
        } else if (const CgVectorConst* c = m_ctx != nullptr ? m_ctx->FindVectorConst(reg) : nullptr) {
            count = c->m_aiValues[0];
        } else {
            Error("loop on integer constant %u, which no record holds", reg);
            return kNormal;
        }
        if (count < 0 || count > 255) Error("loop count %d outside the board's 0 to 255", count);
        for (int32_t k = 0; k < count && k < 256; ++k) {
            const int e = RunBody(b, depth + 1);
            if (e != kNormal && e != 0) return e - 1;
        }
        return kNormal;
    }
    return left(RunBody(b, depth + 1));
}

int Machine::RunBody(const CodeGenBlock* b, int depth) {
    const auto it = m_tree.find(b);
    if (it == m_tree.end()) return kNormal;  // an empty block
    m_steps += it->second.size();
    if (m_steps > stepLimit) {
        if (m_steps - it->second.size() <= stepLimit)
            Error("more than %llu events run", static_cast<unsigned long long>(stepLimit));
        return kEndProgram;
    }
    bool cond = false, lastTaken = false, elsePending = false;
    for (const size_t i : it->second) {
        const Event& e = m_events[i];
        switch (e.form) {
        case kNodeEvent: {
            if (!IsBlock(e.node)) {
                RunNode(e.node);
                break;
            }
            const auto* child = static_cast<const CodeGenBlock*>(e.node);
            bool run = true;
            if (child->m_uiKind == kCondBlock) {
                run = elsePending ? !lastTaken : cond == (static_cast<const CodeGenCondBlock*>(child)->m_uiSense != 0);
                elsePending = false;
                lastTaken = run;
            }
            const int r = RunChild(child, run, depth);
            if (r != kNormal && r != 0) return r;
            break;
        }
        case kTraceCompare: cond = CompareRecord(e.rec); break;
        case kTraceBoolCondition: cond = ((boolConstants >> (OperandRegister(e.operand) & 31)) & 1) != 0; break;
        case kTracePredicateCondition: cond = PredicateHolds(e.operand & ~0x0F000000u); break;
        case kTraceElse: elsePending = true; break;
        case kTraceFlowNodes: break;
        case kTraceJump: return e.level == -2 ? kEndProgram : e.level + 1;
        case kTracePredicateJump:
            if (PredicateHolds(e.operand)) return e.level == -2 ? kEndProgram : e.level + 1;
            break;
        case kTraceCondJump:
            if (CompareRecord(e.rec)) return e.level == -2 ? kEndProgram : e.level + 1;
            break;
        default: RunRecord(e.form, e.rec); break;
        }
    }
    return kNormal;
}

// ---- nodes made outside a record

Vec4 Machine::Texel(const Texture& t, const std::vector<Vec4>& image, uint32_t w, uint32_t h, float u, float v) {
    if (t.addressing == kBorder && (u < 0 || u >= 1 || v < 0 || v >= 1)) return t.border;
    const auto index = [&](float a, uint32_t n) {
        const long i = static_cast<long>(std::floor(a * static_cast<float>(n)));
        if (t.addressing == kWrap) return static_cast<uint32_t>(((i % static_cast<long>(n)) + n) % n);
        return static_cast<uint32_t>(std::clamp(i, 0L, static_cast<long>(n) - 1));
    };
    const size_t k = static_cast<size_t>(index(v, h)) * w + index(u, w);
    if (k >= image.size()) {
        Error("texel %zu of an image of %zu", k, image.size());
        return {};
    }
    return image[k];
}

void Machine::RunNode(RefCounted* pNode) {
    if (IsBlock(pNode)) return;  // straight-line code only: a block's structure is not run
    if (IsA<CodeGenSampleInstr>(pNode)) {
        const CodeGenSampleInstr& s = *static_cast<const CodeGenSampleInstr*>(pNode);
        const MUINT32 unit = s.m_uiResource & 0xFFFF;
        const auto tex = textures.find(unit);
        if (OperandKindOf(s.m_uiResource) == kKindSampler && tex != textures.end()) {
            const MUINT32 flags = s.m_usSampleFlags;
            const MUINT32 kind = OperandKindOf(s.m_uiCoord0), a = OperandRegister(s.m_uiCoord0);
            const Texture& t = tex->second;
            // The record's coordinates: as many as its unit's dimension
            // names, all four for a projected, biased or explicit-level one;
            // r is read for a volume only.
            static constexpr MUINT32 kTexCoordinates[8] = {2, 1, 2, 3, 3, 2, 2, 2};
            const MUINT32 count = (flags & 0xB) != 0 ? 4 : kTexCoordinates[s.Dimension()];
            // As the board, a unit compares plain images only.
            if (t.compare && (t.volumeSlices > 1 || !t.slices.empty())) {
                Error("a compared volume or array of unit %u: not modelled", unit);
                return;
            }
            const bool readsR = t.volumeSlices > 1 || t.compare;
            if (readsR && count < 3) {
                Error("%s of unit %u read by a fetch of %u coordinates: no r",
                      t.compare ? "a compared depth texture" : "a volume", unit, count);
                return;
            }
            float c[4];
            for (MUINT32 i = 0; i < 4; ++i)
                c[i] = i < 2 || (i == 3 && (flags & 0xB) != 0) || (i == 2 && readsR) ? Lane(kind, a + (i >> 1), i & 1)
                                                                                     : 0.0f;
            // A projected fetch divides the coordinates by w.
            if ((flags & 1) != 0)
                for (MUINT32 i = 0; i < 3; ++i) c[i] /= c[3];
            float lod = (flags & 8) != 0 ? c[3] : (flags & 2) != 0 ? std::fmax(c[3], 0.0f) : 0.0f;
            if ((flags & 0x14) != 0) Error("sample node flags 0x%X: no gradients or second fetch in the model", flags);
            const MUINT32 slice = (flags >> 5) & 0x3FF;
            Vec4 v{};
            if (!t.slices.empty() || slice != 0) {
                if (slice < t.slices.size()) v = Texel(t, t.slices[slice], t.width, t.height, c[0], c[1]);
            } else if (t.volumeSlices > 1) {
                // The slice at r, addressed as s and t are.
                const long n = t.volumeSlices;
                const float f = std::floor(c[2] * static_cast<float>(n));
                const long i = f == f ? static_cast<long>(std::clamp(f, -1e9f, 1e9f)) : 0;
                const long k = t.addressing == kWrap ? ((i % n) + n) % n : std::clamp(i, 0L, n - 1);
                const size_t area = static_cast<size_t>(t.width) * t.height;
                const std::vector<Vec4>& all = t.levels[0];
                if (static_cast<size_t>(k + 1) * area > all.size()) {
                    Error("slice %ld of a volume of %zu texels", k, all.size());
                    return;
                }
                const std::vector<Vec4> image(all.begin() + static_cast<long>(static_cast<size_t>(k) * area),
                                              all.begin() + static_cast<long>(static_cast<size_t>(k + 1) * area));
                v = t.addressing == kBorder && (c[2] < 0 || c[2] >= 1) ? t.border
                                                                       : Texel(t, image, t.width, t.height, c[0], c[1]);
            } else {
                int level = static_cast<int>(std::floor(std::fmax(lod, 0.0f)));
                if (level >= static_cast<int>(t.levels.size())) level = static_cast<int>(t.levels.size()) - 1;
                const uint32_t w = std::max(t.width >> level, 1u), h = std::max(t.height >> level, 1u);
                v = Texel(t, t.levels[level], w, h, c[0], c[1]);
            }
            if (t.compare) tb::DepthCompare::Texel(t.comparison, tb::DepthCompare::Reference(c[2]), v.v[0], v.v);
            const MUINT32 d = OperandRegister(s.m_uiDest);
            for (MUINT32 i = 0; i < 4; ++i) SetLane(kKindGeneral, d + (i >> 1), i & 1, v.v[i]);
            return;
        }
        if (OperandKindOf(s.m_uiResource) != kKindSampler || (unit != 0x10 && unit != 0x1F)) {
            Error("sample node of unit 0x%X: no texture in the model", unit);
            return;
        }
        // A constant-store load: lane x of the address is the position; lane
        // y is the bank row only where the load carries two coordinates (the
        // store's dimension from version 4.0, as its record gives the unit
        // the count), else it is whatever the register held before and the
        // row is 0.
        static constexpr MUINT32 kCoordinates[8] = {0, 1, 2, 3, 3, 0, 0, 0};
        const MUINT32 a = OperandRegister(s.m_uiCoord0);
        const MUINT32 kind = OperandKindOf(s.m_uiCoord0);
        const float position = Lane(kind, a, 0);
        const bool banked = kCoordinates[s.Dimension()] + s.Flag(0) >= 2;
        const float bank = banked ? Lane(kind, a, 1) : 0.0f;
        if (!(bank >= 0.0f && bank < 16.0f)) {
            Error("load of a constant from bank row %g", static_cast<double>(bank));
            return;
        }
        const long r = std::lround(position / addressUnit);
        const uint32_t key = (static_cast<uint32_t>(bank) << 16) | static_cast<uint32_t>(r & 0xFFFF);
        const auto it = constantStore.find(key);
        if (r < 0 || it == constantStore.end()) {
            Error("load of constant %ld (bank %g) outside the store", r, static_cast<double>(bank));
            return;
        }
        const MUINT32 d = OperandRegister(s.m_uiDest);
        for (MUINT32 c = 0; c < 4; ++c) SetLane(kKindGeneral, d + (c >> 1), c & 1, it->second.v[c]);
        return;
    }
    if (IsA<CodeGenHwInstrEx>(pNode)) {
        const CodeGenHwInstrEx& n = *static_cast<const CodeGenHwInstrEx*>(pNode);
        const MUINT32 lane = OperandLanes(n.m_uiDest) == 2 ? 1 : 0;
        const MUINT32 kind = OperandKindOf(n.m_uiDest), d = OperandRegister(n.m_uiDest);
        if (n.m_uiExMode != 0) {
            // The scale load: 65536 into its lane.
            SetLane(kind, d, lane, 65536.0f);
            return;
        }
        // The join: high x scale + low, the halves in the lanes of one
        // register, the scale in lane 0 of another; one rounding.
        const OperandWord h = n.m_uiSrcC, sc = n.m_uiSrcB;
        const double low = Lane(OperandKindOf(h), OperandRegister(h), 0);
        const double high = Lane(OperandKindOf(h), OperandRegister(h), 1);
        const double scale = Lane(OperandKindOf(sc), OperandRegister(sc), 0);
        SetLane(kind, d, lane, static_cast<float>(high * scale + low));
        return;
    }
    if (IsA<CodeGenHwInstr>(pNode)) {
        const CodeGenHwInstr& n = *static_cast<const CodeGenHwInstr*>(pNode);
        if (n.Unit() == 10 && n.GetOpcode() == 273) {
            // The unit's own reciprocal square root of a register half.
            for (MUINT32 lane = 0; lane < 2; ++lane) {
                if (((OperandLanes(n.m_uiDest) >> lane) & 1) == 0) continue;
                const float a = Lane(OperandKindOf(n.m_uiSrcA), OperandRegister(n.m_uiSrcA), lane);
                SetLane(OperandKindOf(n.m_uiDest), OperandRegister(n.m_uiDest), lane, 1.0f / std::sqrt(a));
            }
            return;
        }
        if (n.Unit() == 10 && n.GetOpcode() == 30) {
            // A compare of two register halves into the predicate's lanes
            // (hardware comparison codes: GT, LE, GE, LT, EQ, NE).
            static constexpr MUINT32 kCodes[6] = {1, 6, 3, 4, 2, 5};
            const MUINT32 hw = n.m_ucSelector >> 5;
            for (MUINT32 lane = 0; lane < 2; ++lane) {
                if (((n.m_ucDestMask >> lane) & 1) == 0) continue;
                const float a = Lane(OperandKindOf(n.m_uiSrcA), OperandRegister(n.m_uiSrcA), lane);
                const float b = Lane(OperandKindOf(n.m_uiSrcB), OperandRegister(n.m_uiSrcB), lane);
                SetLane(kKindPredicate, 0, lane, hw < 6 && Compare(kCodes[hw], a, b) ? 1.0f : 0.0f);
            }
            return;
        }
        if (n.Unit() == 10 && n.GetOpcode() == 20 && (n.m_ucStatus & kStatusConditional) != 0 &&
            OperandKindOf(n.m_uiImplicitSrcReg) == kKindPredicate) {
            // The predicated move of the compare: 1.0 into each lane whose
            // predicate lane holds.
            for (MUINT32 lane = 0; lane < 2; ++lane) {
                if (((OperandLanes(n.m_uiDest) >> lane) & 1) == 0) continue;
                if (Lane(kKindPredicate, 0, lane) != 0.0f)
                    SetLane(OperandKindOf(n.m_uiDest), OperandRegister(n.m_uiDest), lane, 1.0f);
            }
            return;
        }
        if (n.Unit() == 10 && n.GetOpcode() == 20 && OperandLanes(n.m_uiDest) == 3) {
            // The split of a float view: a whole number v into low = v mod
            // 65536 (lane 0) and high = floor(v / 65536) (lane 1).
            const OperandWord o = (n.m_ucPlacement & kPlaceSrcD) != 0 ? n.m_uiSrcD : n.m_uiSrcC;
            const double v = Lane(OperandKindOf(o), OperandRegister(o), OperandLanes(o) == 2 ? 1 : 0);
            if (v != std::floor(v)) Error("split of %g: not a whole number", v);
            const double high = std::floor(v / 65536.0);
            SetLane(OperandKindOf(n.m_uiDest), OperandRegister(n.m_uiDest), 0, static_cast<float>(v - high * 65536.0));
            SetLane(OperandKindOf(n.m_uiDest), OperandRegister(n.m_uiDest), 1, static_cast<float>(high));
            return;
        }
    }
    Error("node outside a record that the model does not know");
}

}  // namespace shaderunit
