// The gradients of a gradient fetch, handed to the texture unit: three-
// dimensional textures take an explicit level from the gradients instead;
// cube textures first turn the direction and its gradients into face
// coordinates and face gradients; two-dimensional and cube fetches then
// move the x and y gradients into the unit through raw nodes, which the
// first gradient fetch of a compile prepares at the start of the program.
#include "shader/codegen/CodeGenHwInstr.h"
#include "shader/codegen/IntegerOps.h"

using namespace intops;

namespace {

// One raw node: unit and mode, opcode, secondary operation, the operand
// fields it writes, the implicit register and the lane code of its
// implicit source.
enum class Operand : MUINT8 { kNone, kFirst, kFirstLane0, kFirstLane1, kSecond, kSecondLane0, kSecondLane1, kW };
struct RawNode {
    MUINT8 unit, mode, opcode, secondary;
    OperandWord srcD, srcB;  // fixed words of S0 and S2 (0: none)
    Operand srcA, dest;      // S1 and S3 from the gradient registers
    OperandWord implicitSrc, implicitDst;
    MUINT8 laneCode;
};
inline constexpr OperandWord kSetupConst = builtin::k1040 | kBothLanes, kMoveConst = kBuiltinZero | kLane0;
// The fixed registers the set-up reads and the two gradient registers (kind
// 6) it fills, one per half.
constexpr OperandWord Fixed(MUINT32 r) { return MakeOperand(kKindMisc, r) | kLane0; }
constexpr OperandWord Gradient(MUINT32 half, OperandWord lanes) {
    return MakeOperand(kKindPredicate, 0xC8 + half) | lanes;
}
inline constexpr RawNode kSetup[2] = {
    {10, 0, 30, 0, kSetupConst, Fixed(4), Operand::kNone, Operand::kNone, 0, Gradient(0, kBothLanes), 0},
    {10, 0, 30, 0, kSetupConst, Fixed(5), Operand::kNone, Operand::kNone, 0, Gradient(1, kBothLanes), 0},
};
inline constexpr RawNode kHandOver[6] = {
    {10, 1, 20, 0, kMoveConst, 0, Operand::kNone, Operand::kFirst, Gradient(0, kLane0), 0, 16},
    {10, 1, 20, 0, kMoveConst, 0, Operand::kNone, Operand::kSecond, Gradient(0, kLane0), 0, 16},
    {8, 1, 0, 136, 0, 0, Operand::kFirstLane0, Operand::kW, Gradient(0, kLane0), 0, 16},
    {8, 1, 0, 136, 0, 0, Operand::kFirstLane1, Operand::kW, Gradient(0, kLane1), 0, 1},
    {8, 1, 0, 136, 0, 0, Operand::kSecondLane0, Operand::kW, Gradient(1, kLane0), 0, 18},
    {8, 1, 0, 136, 0, 0, Operand::kSecondLane1, Operand::kW, Gradient(1, kLane1), 0, 3},
};
static_assert(kHandOver[3].implicitSrc == 0x680000C8 && kHandOver[5].laneCode == 3 && kSetup[1].srcB == 0x44000005 &&
              kSetup[0].implicitDst == 0x6C0000C8 && kHandOver[4].implicitSrc == 0x640000C9);

}  // namespace

void CodeGenContext::EmitGradientSetup(const CodeGenInstr& rec, MUINT32 uiDim) {
    const CodeGenInstr A = Untagged(rec);
    const MUINT32 g = TakeTemporaries(4);
    const MUINT32 mask = uiDim == 3 || uiDim == 4 ? 0x70000 : 0x30000;
    // 1. The gradients into registers of their own.
    for (MUINT32 k = 0; k < 2; ++k) {
        CodeGenInstr mov = A;
        mov.m_uiOpcode = 1;
        mov.m_auiDest[0] = (g + 2 * k) | mask;
        mov.m_auiSrc[0] = rec.m_auiSrc[2 + k];
        mov.m_auiSrcIndex[0] = rec.m_auiSrcIndex[2 + k];
        EmitMov(mov);
    }
    const MUINT32 c = OperandRegister(rec.m_auiSrc[0]);
    // 2. Three-dimensional textures: the level from the gradients.
    if (uiDim == 4) {
        CodeGenInstr l = A;
        l.m_auiDest[0] = rec.m_auiDest[0];
        l.m_auiSrc[0] = rec.m_auiSrc[1];
        l.m_auiSrc[1] = rec.m_auiSrc[2];
        l.m_auiSrc[2] = rec.m_auiSrc[3];
        EmitLodFromGradients(l, 4);
        return;
    }
    if (uiDim != 2 && uiDim != 3) return;
    MUINT32 h = g + 2;
    // 3. Cube textures: face coordinates in c, the face gradients in g
    // (x gradient in x, y; y gradient in z, w).
    if (uiDim == 3) {
        CodeGenInstr k = A;
        k.m_auiDest[0] = c | 0x70000;
        k.m_auiDest[1] = g | 0xF0000;
        k.m_auiSrc[0] = Id(c);
        k.m_auiSrc[1] = Id(g);
        k.m_auiSrc[2] = Id(g + 2);
        EmitCubeCoordinates(k);
        h = g + 1;
    }
    // 4. The raw nodes.
    const auto make = [&](const RawNode& r) -> CodeGenHwInstr* {
        CodeGenHwInstr* n = NewHwInstr();
        if (n == nullptr) return nullptr;
        n->SetStatus(kStatusMade, 1);
        n->SetUnitAndMode(r.unit, r.mode);
        n->SetOpcode(r.opcode);
        if (r.secondary != 0) n->SetSecondaryOp(r.secondary);
        const auto word = [&](Operand o) -> OperandWord {
            switch (o) {
            case Operand::kFirst: return g | kBothLanes;
            case Operand::kFirstLane0: return g | kLane0;
            case Operand::kFirstLane1: return g | kLane1;
            case Operand::kSecond: return h | kBothLanes;
            case Operand::kSecondLane0: return h | kLane0;
            case Operand::kSecondLane1: return h | kLane1;
            case Operand::kW: return (c + 1) | kLane1;
            default: return kEmptyOperand;
            }
        };
        if (r.srcD != 0) n->m_uiSrcD = r.srcD, n->SetPlacement(kPlaceSrcD, 1);
        if (r.srcB != 0) n->m_uiSrcB = r.srcB, n->SetPlacement(kPlaceSrcB, 1);
        if (r.srcA != Operand::kNone) n->m_uiSrcA = word(r.srcA), n->SetPlacement(kPlaceSrcA, 1);
        if (r.dest != Operand::kNone) {
            n->m_uiDest = word(r.dest);
            n->SetPlacement(kPlaceDest, 1);
            n->SetStatus(kStatusDest, 1);
        }
        if (r.implicitSrc != 0) {
            n->m_uiImplicitSrcReg = r.implicitSrc;
            n->SetLaneCode(r.laneCode);
        }
        if (r.implicitDst != 0) {
            // Both lanes of the first half of p0 stand for the register.
            n->m_uiImplicitDstReg = r.implicitDst;
            n->m_ucDestMask = 3;
            n->SetStatus(kStatusDest, 1);
        }
        return n;
    };
    if (m_uiSampleFlag != 0) {
        // The first gradient fetch of the compile: the two set-up nodes,
        // in order, at the start of the entry block.
        for (MUINT32 i = 2; i-- > 0;) {
            if (CodeGenHwInstr* n = make(kSetup[i])) {
                PrependToFirstBlock(n);
                n->Release();
            }
        }
        m_uiSampleFlag = 0;
    }
    for (const RawNode& r : kHandOver) {
        if (CodeGenHwInstr* n = make(r)) {
            AppendNode(n);
            n->Release();
        }
    }
}
