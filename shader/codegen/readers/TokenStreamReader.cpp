// The reader of the GLSL back end's object-code token stream: declarations
// and literal constants are filed into the context, every instruction record
// is converted, freed of relative access the builders cannot take, and
// handed to its builder, which appends hardware nodes to the current block.

#include "shader/codegen/TextureUnits.h"
#include "shader/codegen/TokenReader.h"

using namespace TokenStream;

namespace {

constexpr MUINT32 kVertexVersion = 0xFFFC, kPixelVersion = 0xFFFD;
constexpr MUINT32 kDeclTableReset = 8;     // bits 0-5 of every declaration-table half at the start of a read
constexpr MUINT32 kMaxTableRegister = 32;  // the declaration table's entries
constexpr MUINT32 kFloatMax = 0x7F7FFFFF, kFloatLowest = 0xFF7FFFFF;

// The words of a token, its tag word included.
constexpr MUINT32 TokenLength(MUINT32 tag) {
    return tag == kSamplerDecl || tag == kInputDecl || tag == kOutputDecl || tag == kConstantDecl ? kDeclWords
           : tag == kConstant                                                                     ? kConstantWords
                                                                                                  : kInstrWords;
}

// The option byte of the reader options record.
MUINT32 OptionByte(const TextureUnitKeyTable* pKeys) { return pKeys != nullptr ? pKeys->m_uiFlags & 0xFF : 0; }

// Word 3 of a declaration entry.
constexpr MUINT32 DeclFields(MUINT32 uiLow2, MUINT32 uiMask, MUINT32 uiType, MUINT32 uiUsage, MUINT32 uiIndex) {
    return (uiLow2 & 3) | (uiMask & 0xF) << 2 | (uiType & 7) << 6 | (uiUsage & 31) << 9 | (uiIndex & 31) << 14;
}
constexpr MUINT32 FieldMask(MUINT32 f) { return (f >> 2) & 0xF; }
constexpr MUINT32 FieldUsage(MUINT32 f) { return (f >> 9) & 31; }
constexpr MUINT32 FieldIndex(MUINT32 f) { return (f >> 14) & 31; }

// A float of the stream clamped to the finite range; NaN stays.
constexpr MUINT32 ClampFloat(MUINT32 b) {
    if (b == 0x7F800000) return kFloatMax;
    if (b == 0xFF800000) return kFloatLowest;
    return b;
}
static_assert(ClampFloat(0x7F800000) == kFloatMax && ClampFloat(0x7FC00000) == 0x7FC00000);

MUINT32 IntToFloatBits(MUINT32 v) {
    const float f = static_cast<float>(static_cast<MINT32>(v));
    MUINT32 b;
    __builtin_memcpy(&b, &f, 4);
    return b;
}

// One read: the stream's words (behind the version token) and the state the
// dispatch shares.
struct Reader {
    CodeGenContext& ctx;
    const MUINT32* words;
    MUINT32 count;
    const PixelInputSettings* settings;
    const TextureUnitKeyTable* keys;
    MUINT32 sampler = 0;
    CodeGenInstr rec;
    CodeGenInstr saved;

    bool Declaration(MUINT32 i);
    bool Constant(MUINT32 i);
    bool Instruction(MUINT32 i);
    bool Dispatch(MUINT32 i);
    bool EndOfMain();
};

bool Reader::Declaration(MUINT32 i) {
    if (count - i <= kDeclWords) return false;
    const MUINT32 tag = words[i] & 0xFFFF;
    const MUINT32* d = words + i + 1;
    const MUINT32 n = d[2] & 0xFFFF;
    CgVector<CgDeclRecord>& list = tag == kSamplerDecl  ? ctx.m_vType10Decls
                                   : tag == kInputDecl  ? ctx.m_vType1Decls
                                   : tag == kOutputDecl ? ctx.m_vType6Decls
                                                        : ctx.m_vConstDecls;
    const MUINT32 limit = tag == kInputDecl    ? CodeGenContext::kMaxType1Decls
                          : tag == kOutputDecl ? CodeGenContext::kMaxType6Decls
                                               : CodeGenContext::kMaxConstDecls;
    MUINT32 type = (d[1] >> 18) & 7;
    if (tag == kSamplerDecl) {
        const MUINT32 v = (d[1] >> 18) & 0xF;
        type = v == 8 || v == 9 ? 4 : v & 7;
        if (type == 0) type = 4;
    }
    const MUINT32 mask = (d[1] >> 14) & 0xF, usage = (d[1] >> 22) & 31, first = (d[1] >> 27) & 31;
    const bool pixelInputs = tag == kInputDecl && ctx.m_iProgramKind == kCgPixelProgram;
    for (MUINT32 k = 0; k < n; ++k) {
        const MUINT32 reg = tag == kSamplerDecl ? sampler++ : list.Size();
        CgDeclRecord e{reg, {d[0], 0}, DeclFields(d[1], mask, type, usage, first + k)};
        if (list.PushBack(e) == 0) return false;
        // A list past its limit fails the read: stop at once rather than
        // grow it further.
        if (list.Size() > limit) return false;
        if (!pixelInputs) continue;
        const MUINT32 f = e.m_uiFields;
        // The table has 32 entries: a register number beyond it is refused.
        if (reg >= kMaxTableRegister) return false;
        MUINT32* t = ctx.m_auiDeclTable[reg];
        if (FieldUsage(f) == 10) {
            const MUINT32 b = OptionByte(keys);
            const MUINT32 m = settings->uiUseUsage10Mask != 0 ? FieldMask(f) : 0;
            for (MUINT32 h = 0; h < 2; ++h)
                t[h] = (t[h] & ~0x63C0u) | m << 6 | ((b >> 2) & 1) << 13 | ((b >> 4) & 1) << 14;
            if ((b & 0x10) != 0 && FieldIndex(f) < 2) {
                CgDeclRecord second = e;
                second.m_uiRegister = list.Size();
                second.m_uiFields = (f & ~(31u << 14)) | (FieldIndex(f) + 2) << 14;
                if (list.PushBack(second) == 0 || list.Size() > limit) return false;
            }
        } else if (FieldUsage(f) == 5) {
            const MUINT32 s = 4 * FieldIndex(f);
            const MUINT32 m = FieldMask(f) & static_cast<MUINT32>(settings->ulInputMask >> s) & 0xF;
            t[0] = (t[0] & ~0x6C00u) | (m & 3) << 10;
            t[1] = (t[1] & ~0x6C00u) | ((m >> 2) & 3) << 10;
        }
    }
    if (tag == kConstantDecl && ((d[1] >> 4) & 1) != 0 && n != 0) {
        // The constants of the declaration take its register numbers.
        const MUINT32 base = list.Size() - n;
        for (MUINT32 j = 0; j < ctx.m_vConstants.Size(); ++j) {
            if (ctx.m_vConstants[j].m_uiReaderWord != d[0]) continue;
            for (MUINT32 k = 0; k < n && j + k < ctx.m_vConstants.Size(); ++k)
                ctx.m_vConstants[j + k].m_uiRegister = base + k;
            break;
        }
    }
    return true;
}

bool Reader::Constant(MUINT32 i) {
    if (count - i <= kConstantWords) return false;
    const MUINT32 id = words[i + 1], type = (words[i + 2] >> 2) & 31;
    MUINT32 v[4];
    for (MUINT32 k = 0; k < 4; ++k) {
        const MUINT32 w = words[i + 3 + k];
        if (type == 2)
            v[k] = ClampFloat(w);
        else if (type == 7 || type == 14)
            v[k] = IntToFloatBits(w);
        else
            return false;
    }
    for (CgConstRecord& c : ctx.m_vConstants)
        if (c.m_uiRegister == id) {
            for (MUINT32 k = 0; k < 4; ++k) c.m_auiValues[k] = v[k];
            return true;
        }
    return ctx.m_vConstants.PushBack(CgConstRecord{id, id, {v[0], v[1], v[2], v[3]}}) != 0;
}

// The builders of the object code's opcodes.
enum class Act : MUINT8 {
    kNone,
    kMov,
    kAdd,
    kMad,
    kMul,
    kRcp,
    kRsq,
    kDp3,
    kDp4,
    kMinMax,
    kExp,
    kLog,
    kLit,
    kDst,
    kLrp,
    kFrc,
    kM4x4,
    kM4x3,
    kM3x4,
    kM3x3,
    kM3x2,
    kCall,
    kGroupEnd,
    kGroupBegin,
    kPow,
    kSgn,
    kAbs,
    kNrm,
    kSinCos,
    kLoop,
    kLoopEnd,
    kIf,
    kEndIf,
    kBreak,
    kKill,
    kSample,
    kCmp,
    kDerivative,
    kSetp,
    kSinOrCos,
    kRound,
    kSetCompare,
    kDp2,
    kM2x2,
    kFunctionBegin,
    kFunctionEnd,
};
struct OpcodeEntry {
    MUINT16 opcode;
    MUINT16 newOpcode;  // 0: unchanged
    Act act;
    MUINT8 flags;  // bit 0 replicate the scalar swizzle; bits 4-7 the sample variant
};
constexpr MUINT8 kScalar = 1;
constexpr MUINT8 Sample(MUINT32 bias, MUINT32 project, MUINT32 lod, MUINT32 grad) {
    return static_cast<MUINT8>((bias | project << 1 | lod << 2 | grad << 3) << 4);
}
constexpr OpcodeEntry kOpcodes[] = {
    {1, 1, Act::kMov, 0},
    {2, 2, Act::kAdd, 0},
    {3, 3, Act::kAdd, 0},
    {4, 4, Act::kMad, 0},
    {5, 5, Act::kMul, 0},
    {6, 6, Act::kRcp, kScalar},
    {7, 7, Act::kRsq, kScalar},
    {8, 8, Act::kDp3, 0},
    {9, 9, Act::kDp4, 0},
    {10, 10, Act::kMinMax, 0},
    {11, 11, Act::kMinMax, 0},
    {12, 14, Act::kExp, kScalar},
    {13, 15, Act::kLog, kScalar},
    {14, 16, Act::kLit, 0},
    {15, 17, Act::kDst, 0},
    {16, 18, Act::kLrp, 0},
    {17, 19, Act::kFrc, 0},
    {18, 20, Act::kM4x4, 0},
    {19, 21, Act::kM4x3, 0},
    {20, 22, Act::kM3x4, 0},
    {21, 23, Act::kM3x3, 0},
    {22, 24, Act::kM3x2, 0},
    {23, 0, Act::kCall, 0},
    {26, 0, Act::kGroupEnd, 0},
    {28, 0, Act::kGroupBegin, 0},
    {30, 32, Act::kPow, kScalar},
    {31, 34, Act::kSgn, 0},
    {32, 35, Act::kAbs, 0},
    {33, 36, Act::kNrm, 0},
    {34, 37, Act::kSinCos, 0},
    {35, 0, Act::kLoop, 0},
    {36, 0, Act::kLoopEnd, 0},
    {37, 0, Act::kIf, 0},
    {40, 0, Act::kEndIf, 0},
    {41, 0, Act::kBreak, 0},
    {45, 65, Act::kKill, 0},
    {46, 66, Act::kSample, Sample(0, 0, 0, 0)},
    {48, 88, Act::kCmp, 0},
    {49, 91, Act::kDerivative, 0},
    {50, 92, Act::kDerivative, 0},
    {51, 93, Act::kSample, Sample(0, 0, 0, 1)},
    {52, 94, Act::kSetp, 0},
    {53, 95, Act::kSample, Sample(0, 0, 1, 0)},
    {54, 66, Act::kSample, Sample(1, 0, 0, 0)},
    {55, 66, Act::kSample, Sample(0, 1, 0, 0)},
    {285, 285, Act::kSinOrCos, 0},
    {286, 286, Act::kSinOrCos, 0},
    {0x8000, 0x8000, Act::kRound, 0},
    {0x8001, 0x8001, Act::kRound, 0},
    {0x8002, 0x8002, Act::kRound, 0},
    {0x8003, 0x8003, Act::kSetCompare, 0},
    {0x8004, 90, Act::kDp2, 0},
    {0x8005, 0x8005, Act::kM2x2, 0},
    {0x8006, 0, Act::kFunctionBegin, 0},
    {0x8007, 0, Act::kFunctionEnd, 0},
};
static_assert(sizeof(kOpcodes) / sizeof(kOpcodes[0]) == 55);

// The table's row of every opcode below 64 (0xFF: none), so that the
// common opcodes are found without a scan.
constexpr MUINT32 kDirectOpcodes = 64;
struct OpcodeRows {
    MUINT8 row[kDirectOpcodes];
};
constexpr OpcodeRows MakeOpcodeRows() {
    OpcodeRows t = {};
    for (MUINT8& r : t.row) r = 0xFF;
    for (MUINT32 k = 0; k < sizeof(kOpcodes) / sizeof(kOpcodes[0]); ++k)
        if (kOpcodes[k].opcode < kDirectOpcodes && t.row[kOpcodes[k].opcode] == 0xFF)  // the first row, as the scan
            t.row[kOpcodes[k].opcode] = static_cast<MUINT8>(k);
    return t;
}
inline constexpr OpcodeRows kOpcodeRows = MakeOpcodeRows();
static_assert(kOpcodeRows.row[1] == 0 && kOpcodeRows.row[55] == 44 && kOpcodeRows.row[24] == 0xFF);

const OpcodeEntry* FindOpcode(MUINT32 op) {
    if (op < kDirectOpcodes) return kOpcodeRows.row[op] != 0xFF ? &kOpcodes[kOpcodeRows.row[op]] : nullptr;
    for (const OpcodeEntry& e : kOpcodes)
        if (e.opcode == op) return &e;
    return nullptr;
}

// The builders that run on a record (needing a block), by action.
using Builder = void (CodeGenContext::*)(CodeGenInstr&);
Builder BuilderOf(Act a) {
    switch (a) {
    case Act::kMov: return &CodeGenContext::EmitMov;
    case Act::kAdd: return &CodeGenContext::EmitAdd;
    case Act::kMad: return &CodeGenContext::EmitMad;
    case Act::kMul: return &CodeGenContext::EmitMul;
    case Act::kRcp: return &CodeGenContext::EmitRcpSequence;
    case Act::kRsq: return &CodeGenContext::EmitRsq;
    case Act::kDp3: return &CodeGenContext::EmitDp3;
    case Act::kDp4: return &CodeGenContext::EmitDp4;
    case Act::kMinMax: return &CodeGenContext::EmitReaderMinMax;
    case Act::kExp: return &CodeGenContext::EmitExp;
    case Act::kLog: return &CodeGenContext::EmitLog;
    case Act::kLit: return &CodeGenContext::EmitLit;
    case Act::kDst: return &CodeGenContext::EmitDst;
    case Act::kLrp: return &CodeGenContext::EmitLrp;
    case Act::kFrc: return &CodeGenContext::EmitFrc;
    case Act::kM4x4: return &CodeGenContext::EmitM4x4;
    case Act::kM4x3: return &CodeGenContext::EmitM4x3;
    case Act::kM3x4: return &CodeGenContext::EmitM3x4;
    case Act::kM3x3: return &CodeGenContext::EmitM3x3;
    case Act::kM3x2: return &CodeGenContext::EmitM3x2;
    case Act::kPow: return &CodeGenContext::EmitPow;
    case Act::kSgn: return &CodeGenContext::EmitSgn;
    case Act::kAbs: return &CodeGenContext::EmitAbs;
    case Act::kNrm: return &CodeGenContext::EmitNrm;
    case Act::kSinCos: return &CodeGenContext::EmitReaderSinCos;
    case Act::kCmp: return &CodeGenContext::EmitCmp;
    case Act::kDerivative: return &CodeGenContext::EmitDerivative;
    case Act::kSetp: return &CodeGenContext::EmitReaderBinary;
    case Act::kSinOrCos: return &CodeGenContext::EmitSinCosSequence;
    case Act::kRound: return &CodeGenContext::EmitRoundDown;
    case Act::kDp2: return &CodeGenContext::EmitDp2;
    case Act::kM2x2: return &CodeGenContext::EmitM2x2;
    default: return nullptr;
    }
}

bool Reader::EndOfMain() {
    if (ctx.SaturateMarkedOutputs() == 0 || ctx.ReaderEpilogue(keys) == 0) return false;
    return true;
}

bool Reader::Dispatch(MUINT32 i) {
    const OpcodeEntry* e = FindOpcode(rec.Opcode());
    if (e == nullptr) return true;  // converted and dropped
    if (Builder b = BuilderOf(e->act); b != nullptr) {
        if (ctx.BlockDepth() == 0) return false;
        rec.m_uiOpcode = e->newOpcode;
        if ((e->flags & kScalar) != 0) rec.ReplicateScalarSwizzle();
        if (e->act == Act::kDp2) rec.m_auiSrc[2] = kBuiltinNegatedZero;
        (ctx.*b)(rec);
        return true;
    }
    switch (e->act) {
    case Act::kKill:
        if (ctx.BlockDepth() == 0) return false;
        rec.m_uiOpcode = e->newOpcode;
        ctx.EmitTexKill(rec);
        return true;
    case Act::kSample: {
        if (ctx.BlockDepth() == 0) return false;
        rec.m_uiOpcode = e->newOpcode;
        const MUINT32 v = e->flags >> 4;
        ctx.EmitTextureSample(rec, v & 1, (v >> 1) & 1, (v >> 2) & 1, (v >> 3) & 1, keys);
        return true;
    }
    case Act::kSetCompare:
        if (ctx.BlockDepth() == 0) return false;
        ctx.EmitSetCompare(rec, 0);
        return true;
    case Act::kCall: return ctx.EmitCallObjectCode(rec) != 0;
    case Act::kLoop: ctx.m_uiLoopFlag = 1; return ctx.EmitLoopObjectCode(rec) != 0;
    case Act::kLoopEnd: return ctx.EmitEndLoopObjectCode() != 0;
    case Act::kIf: return ctx.EmitIfObjectCode(rec) != 0;
    case Act::kEndIf: return ctx.EmitEndIfObjectCode() != 0;
    case Act::kBreak: return ctx.EmitBreakObjectCode(rec) != 0;
    case Act::kGroupBegin:
        // A group (28 .. 26): a function block of its own inside the current
        // block, or a function of the program once the main one has ended.
        if (TokenFindConstructBreak(words, count, i + kInstrWords, 0xFF, &ctx.m_uiLoopFlag) == 0) return false;
        return ctx.EmitFunctionObjectCode(rec) != 0;
    case Act::kGroupEnd:
        // The main program ends only with its outermost plain block.
        if (ctx.BlockDepth() == 0 || ctx.CurrentBlock() == ctx.m_functions.Find(0)) return false;
        return ctx.EmitFunctionEndObjectCode() != 0;
    case Act::kFunctionBegin:
        // A plain block (0x8006 .. 0x8007); the outermost one is the main
        // program's body.
        if (TokenFindConstructBreak(words, count, i + kInstrWords, 0xFE, &ctx.m_uiLoopFlag) == 0) return false;
        return ctx.OpenPlainBlock() != 0;
    case Act::kFunctionEnd:
        if (ctx.BlockDepth() == 0 || ctx.CurrentBlock()->m_uiKind != kPlainBlock || ctx.ClosePlainBlock() == 0)
            return false;
        // The outermost block of the main program closed: its outputs are
        // saturated, the pixel end sequence appended, and the main program
        // must be the only block left.
        if (ctx.m_labels.m_iCurrent != 0 || ctx.m_functions.m_iCurrent != 0) return true;
        if (!EndOfMain()) return false;
        ctx.PopBlock();
        return ctx.BlockDepth() == 0;
    default: return true;
    }
}

bool Reader::Instruction(MUINT32 i) {
    if (count - i <= kInstrWords) return false;
    const MUINT32* w = words + i;
    if (ConvertTokenInstruction(ctx, w, w + 91, rec) == 0) return false;
    const CodeGenBlock* cur = ctx.CurrentBlock();
    rec.m_uiModeWord = cur != nullptr ? cur->m_uiModeWord : 0;
    // The record as converted, for the relative destination's last step
    // (a record without relative access needs no copy).
    const bool relative = rec.m_uiRelative != 0;
    if (relative) saved = rec;
    OperandWord redirected = rec.m_auiDest[0];
    if (relative) {
        if (ctx.ExpandRelativeSources(rec) == 0 || ctx.RedirectRelativeDestination(rec) == 0) return false;
        redirected = rec.m_auiDest[0];
        if (rec.m_uiRelative != 0) rec.PackIndexedOperand();
    }
    ctx.m_uiReaderFlags |= rec.m_uiRelative;
    if (IsGeneralRegister(rec.m_auiDest[0]) && OperandRegister(rec.m_auiDest[0]) == kDepthOutput)
        ++ctx.m_iDepthWriteCount;
    if (!Dispatch(i)) return false;
    if (relative && ctx.FinishRelativeDestination(saved, redirected) == 0) return false;
    return !ctx.HasFailed();
}

}  // namespace

MBOOL TokenFindConstructBreak(const MUINT32* pWords, MUINT32 uiCount, MUINT32 uiStart, MUINT32 uiKind,
                              MUINT32* puiFlag) {
    *puiFlag = 0;
    // The nesting of every construct finds the construct's end; a break
    // leaves the innermost construct of its own kind (a break_function its
    // group, a break_group its plain block), however deep in loops and
    // other constructs it stands, so only those count for its target.
    const MUINT32 opener = uiKind == 0xFF ? 28 : uiKind == 0xFE ? 0x8006 : 0;
    const MUINT32 closer = uiKind == 0xFF ? 26 : uiKind == 0xFE ? 0x8007 : 0;
    MUINT32 depth = 1, own = 1;
    for (MUINT32 s = uiStart; s < uiCount;) {
        const MUINT32 tag = pWords[s] & 0xFFFF;
        if (tag == kRefused || tag == kEnd) return MFALSE;
        // Each token is stepped over by its own length.
        const MUINT32 length = TokenLength(tag);
        if (uiCount - s <= length) return MFALSE;
        if (length == kInstrWords) {
            switch (tag) {
            case 25:
            case 28:
            case 35:
            case 0x8006:
                ++depth;
                if (tag == opener) ++own;
                break;
            case 26:
            case 27:
            case 36:
            case 0x8007:
                if (depth == 1) return MTRUE;
                --depth;
                if (tag == closer) --own;
                break;
            case 41:
            case 42:
                if (own == 1 && ((pWords[s] >> 16) & 0xFF) == uiKind) {
                    *puiFlag = 1;
                    return MTRUE;
                }
                break;
            default: break;
            }
        }
        s += length;
    }
    return MTRUE;
}

MBOOL CodeGenContext::ReadTokenStream(MUINT32 n, const MUINT32* puiStream, const void* pvSettings,
                                      const TextureUnitKeyTable* pKeys, const void* pvVectors, const void* pvScalars) {
    if (puiStream == nullptr || pvSettings == nullptr || n == 0) return MFALSE;
    m_uiVersion = 0x300;
    m_uiObjectCodeVersion = puiStream[0] & 0xFFFF;
    const MUINT32 kind = puiStream[0] >> 16;
    if (kind != kVertexVersion && kind != kPixelVersion) return MFALSE;
    m_iProgramKind = kind == kVertexVersion ? kCgVertexProgram : kCgPixelProgram;
    // The words behind the version token, read in place: nothing is written.
    Reader r{*this, puiStream + 1, n - 1, static_cast<const PixelInputSettings*>(pvSettings), pKeys, 0, {}, {}};
    // The conversion never fills source 4: its index word stays empty, so
    // that relative expansion finds nothing there.
    r.rec.m_auiSrcIndex[4] = kEmptyOperand;
    SetOption(kOptionRetry, 1);
    m_iKillTestCount = m_iDepthWriteCount = 0;
    m_auiOutputMasks[0] = m_auiOutputMasks[1] = 0;
    m_uiReaderFlags = 0;
    m_uiLoopFlag = 0;
    m_uiFlowOpen = 1;
    m_uiSampleFlag = 1;
    AppendFlowStateInit();
    EmitFixedMove();
    if (ReaderPrologue(pKeys) == 0) return MFALSE;
    for (auto& entry : m_auiDeclTable)
        for (MUINT32& half : entry) half = (half & 0xFFFF0000) | kDeclTableReset;
    for (MUINT32 i = 0; i < r.count;) {
        m_uiNextTemporary = kFirstTemporary;
        m_uiFlowNodeCounter = 0;
        m_uiReaderScratch = 0;
        const MUINT32 tag = r.words[i] & 0xFFFF;
        if (tag == kEnd) break;
        bool ok;
        MUINT32 length;
        switch (tag) {
        case kRefused: return MFALSE;
        case kSamplerDecl:
        case kInputDecl:
        case kOutputDecl:
        case kConstantDecl:
            ok = r.Declaration(i);
            length = kDeclWords;
            break;
        case kConstant:
            ok = r.Constant(i);
            length = kConstantWords;
            break;
        default:
            ok = r.Instruction(i);
            length = kInstrWords;
            break;
        }
        if (!ok || HasFailed()) return MFALSE;
        i += length;
    }
    // Every block the stream opened must have been closed; a stream that
    // stops before the main program's end leaves the main program alone.
    if (BlockDepth() > 1 || (BlockDepth() == 1 && CurrentBlock() != m_functions.Find(0))) return MFALSE;
    return AddConstantDefaults(pvVectors, pvScalars);
}

MBOOL CodeGenContext::AddConstantDefaults(const void* pvVectors, const void* pvScalars) {
    if (pvVectors != nullptr) {
        const MUINT32* v = static_cast<const MUINT32*>(pvVectors);
        for (MUINT32 reg = 0; reg < 16; ++reg) {
            if (FindVectorConst(reg) != nullptr) continue;
            CgVectorConst c{reg, reg, {}, 1, 0};
            for (MUINT32 k = 0; k < 4; ++k) c.m_aiValues[k] = static_cast<MINT32>(v[4 * reg + k]);
            if (m_vVectorConsts.PushBack(c) == 0) return MFALSE;
        }
    }
    if (pvScalars != nullptr) {
        const MUINT32* b = static_cast<const MUINT32*>(pvScalars);
        for (MUINT32 reg = 0; reg < 16; ++reg) {
            if (FindScalarConst(reg) != nullptr) continue;
            if (m_vScalarConsts.PushBack(CgScalarConst{reg, reg, b[reg], 1, 0}) == 0) return MFALSE;
        }
    }
    return MTRUE;
}

namespace {

// A sampler declaration entry of the start sequence: mask,
// register type, usage 13, usage index 0.
CgDeclRecord SpecialSampler(MUINT32 uiRegister, MUINT32 uiMask, MUINT32 uiType) {
    return CgDeclRecord{uiRegister, {0, 0}, DeclFields(0, uiMask, uiType, 13, 0)};
}

}  // namespace

MBOOL CodeGenContext::ReaderPrologue(const TextureUnitKeyTable* pKeys) {
    const MUINT32 type = m_uiVersion < 0x400 ? 1 : 2;
    // The constant store is a resource of its stage: its loads carry its
    // dimension (the position alone, or from version 4.0 the position and
    // the bank row), so that the pass form sees them read their address.
    const MUINT32 store = m_iProgramKind == kCgVertexProgram ? 16 : 31;
    if (m_iProgramKind == kCgVertexProgram) {
        if (m_vType10Decls.PushBack(SpecialSampler(16, 0xF, type)) == 0) return MFALSE;
    } else if (m_iProgramKind == kCgPixelProgram) {
        if (m_vType10Decls.PushBack(SpecialSampler(31, 0xF, type)) == 0 ||
            m_vType10Decls.PushBack(SpecialSampler(28, 0xF, 2)) == 0)
            return MFALSE;
    }
    // (A failed append marks the compile failed.)
    if (m_iProgramKind == kCgPixelProgram || m_iProgramKind == kCgVertexProgram)
        AddSamplerBinding(store, SpecialSampler(store, 0xF, type));
    if (pKeys == nullptr) return MTRUE;
    const MUINT32 b = OptionByte(pKeys);
    if ((b & 1) != 0) EmitDepthKillInit();
    // The sample-kill start sequence is not lowered by this code generator:
    // a read that asks for it fails rather than drop the kill.
    if ((b & 2) != 0) return MFALSE;
    return MTRUE;
}

MBOOL CodeGenContext::ReaderEpilogue(const TextureUnitKeyTable* pKeys) {
    if (pKeys == nullptr || m_iProgramKind != kCgPixelProgram || OptionByte(pKeys) < 32) return MTRUE;
    // Samplers 29 and 30 feed the pixel end sequence, which this code
    // generator does not lower: a read that asks for it fails rather than
    // produce a program without it.
    return MFALSE;
}

MBOOL CodeGenContext::SaturateMarkedOutputs() {
    if (m_iProgramKind != kCgVertexProgram) return MTRUE;
    for (const CgDeclRecord& d : m_vType6Decls) {
        if (((d.m_uiFields >> 19) & 1) == 0) continue;
        const MUINT32 mask = FieldMask(d.m_uiFields);
        const MUINT32 reg = kOutputBase + 2 * d.m_uiRegister;
        CodeGenInstr r;
        r.m_uiOpcode = 1;
        r.m_auiDest[0] = reg | mask << 16 | 0x100000;
        r.m_auiSrc[0] = reg | kMaskReplicateSwizzle[mask];
        r.m_uiPredicate = 0;
        EmitMov(r);
    }
    return MTRUE;
}
