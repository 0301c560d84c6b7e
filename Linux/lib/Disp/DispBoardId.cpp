/*
 * Identifies the graphics board from PCI configuration space, brings its chip up, and answers
 * questions about outputs, connectors and pins. LL_ReadPciIdentification fills the shared board
 * information; LL_InitHardware then runs the start-up sequence and sets the init flag. The step
 * functions between them pick the primary or the secondary chip family's routine. Errors collect
 * in the context's status, so a step can fail without returning anything. Identification has to
 * come first, because it zeroes the board information, where the extended flag also lives.
 */
#include "Linux/lib/Disp/DispBoardId.h"

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispBoardInit.h"
#include "Linux/lib/Disp/DispCrtcProgram.h"
#include "Linux/lib/Disp/DispFamily.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispHmc.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispDp.h"
#include "Linux/lib/Disp/DispEncoder.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispSecondary.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// Upper bound on the memory bring-up loop in LL_InitHardware, so that memory that never comes up
// ends in an error and not a hang.
enum : MUINT32 { kInitRounds = 2000 };

bool Lettered(MUINT32 c) { return c >= 'A' && c <= 'D'; }

// Starts from 0, so a property the getter does not fill in reads as off.
MUINT32 Property(DispContext* ctx, MUINT32 p) {
    MUINT32 v = 0;
    LL_GetProperty(ctx, p, &v);
    return v;
}

// The "extended" flag of the initialisation, kept with the board information.
MUINT32& Extended(DispContext* ctx) { return ctx->poShared->oBoardInfo.auiSpare[0]; }

// Runs exactly one of the two callables, or neither for another family, which records a
// bad-argument error. Callers that return a value therefore preset it to 0.
template <class Primary, class Secondary>
void Dispatch(DispContext* ctx, Primary p, Secondary s) {
    switch (LL_GetFamily(ctx)) {
    case DISP_FAMILY_PRIMARY: p(); break;
    case DISP_FAMILY_SECONDARY: s(); break;
    default: LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT); break;
    }
}

}  // namespace

MUINT32 LL_ReadPciIdentification(DispContext* ctx) {
    DispBoardInfo& bi = ctx->poShared->oBoardInfo;
    // On an earlier error the caller gets 0 and a fully zeroed record, never the identification of
    // a previous run.
    LL_MemSet(&bi, 0, sizeof(bi));
    if (!LL_NoError(ctx)) return 0;
    MUINT32 id = 0, sub = 0, rev = 0;
    LL_ReadConfig32(ctx, 0, &id);
    LL_ReadConfig32(ctx, 44, &sub);
    LL_ReadConfig32(ctx, 8, &rev);
    bi.usVendorId = MUINT16(id);
    bi.usDeviceId = MUINT16(id >> 16);
    bi.uiSubsystem = sub;
    bi.uiRevision = rev & 0xFF;
    // Word 8 holds the revision in its low byte and the PCI subclass in bits 16-23; subclass 0 of
    // a display controller is VGA compatible.
    bi.uiVgaDevice = ((rev >> 16) & 0xFF) == 0 ? 1 : 0;

    MUINT8 cmd = 0;
    LL_ReadConfig8(ctx, 4, &cmd);
    if (!bi.uiVgaDevice) {
        bi.uiMemoryEnabled = 0;
    } else if (!(cmd & 1)) {
        MUINT32 w64 = 0;
        LL_ReadConfig32(ctx, 64, &w64);
        // Only bit 8 changes. The other bits go back as read, since the low two give the aperture
        // size further down.
        LL_WriteConfig32(ctx, 64, w64 & ~(1u << 8));
        cmd = MUINT8(cmd | 2);
        LL_WriteConfig8(ctx, 4, cmd);
        LL_ReadConfig8(ctx, 4, &cmd);
        bi.uiMemoryEnabled = (cmd & 1) ? 1 : 0;
    } else {
        bi.uiMemoryEnabled = 1;
    }
    // Bit 1 of the PCI command register enables memory decoding. When it is clear the error is
    // recorded, but the addresses below are still gathered.
    if (!(cmd & 2)) LL_Fail(ctx, DISP_ERR_NO_OS_SERVICE);

    MUINT32 uiFbMask = 0xFF000000u, uiRegMask = 0xFFFFFF00u;
    // Without a known family both masks become 0, so all four base fields are stored as 0.
    if (LL_GetFamily(ctx) == DISP_FAMILY_NONE) {
        LL_Fail(ctx, DISP_ERR_NOT_PERMITTED);
        uiFbMask = uiRegMask = 0;
    }
    MUINT32 w64 = 0, b16 = 0;
    LL_ReadConfig32(ctx, 64, &w64);
    // The low two bits scale 32 MB: 0 gives 32 MB, 2 gives 128 MB and 3 gives 256 MB.
    bi.uiApertureSize = 0x2000000u << (w64 & 3);
    LL_ReadConfig32(ctx, 16, &b16);
    MUINT32 fb = b16, fbHigh = 0, reg = 0, regHigh = 0;
    // Type 2 in bits 1-2 marks a 64-bit base address, which takes two configuration words. The
    // register base then moves from offset 20 to 24, with its high half at 28.
    if (((b16 >> 1) & 3) == 2) {
        LL_ReadConfig32(ctx, 20, &fbHigh);
        LL_ReadConfig32(ctx, 24, &reg);
        LL_ReadConfig32(ctx, 28, &regHigh);
    } else {
        LL_ReadConfig32(ctx, 20, &reg);
    }
    bi.uiFrameBufferBase = fb & uiFbMask;
    bi.uiFrameBufferBaseHigh = uiFbMask ? fbHigh : 0;
    bi.uiRegisterBase = reg & uiRegMask;
    bi.uiRegisterBaseHigh = uiRegMask ? regHigh : 0;
    bi.uiBoardProbe = LL_FamilyBoardProbe(ctx);
    return bi.uiBoardProbe;
}

// Must run before LL_SetInitFlag, which silently does nothing while the record does not exist;
// LL_GetInitFlag then reports 0.
void LL_CreateInitFlag(DispContext* ctx) { LL_AllocRecord(ctx, DISP_KIND_BOARD_INIT, 0, 4); }

MUINT32 LL_GetInitFlag(DispContext* ctx) {
    if (LL_GetTableCount(ctx, DISP_KIND_BOARD_INIT) == 0) return 0;
    return *static_cast<MUINT32*>(LL_GetRecord(ctx, DISP_KIND_BOARD_INIT, 0, 4));
}

void LL_SetInitFlag(DispContext* ctx, MUINT32 v) {
    if (LL_GetTableCount(ctx, DISP_KIND_BOARD_INIT) == 0) return;
    *static_cast<MUINT32*>(LL_GetRecord(ctx, DISP_KIND_BOARD_INIT, 0, 4)) = v;
}

void LL_InitHardware(DispContext* ctx) {
    // Only ever raises the flag; a property of 0 leaves the earlier value standing.
    if (Property(ctx, 17)) Extended(ctx) = 1;
    LL_SetHmcDdcOwnership(ctx, 0);
    const DispConnector* k = LL_GetConnector(ctx, 0);
    const DispLinkRecord* l = (k != nullptr && k->ucLink != DISP_NONE8) ? LL_GetLink(ctx, k->ucLink) : nullptr;
    if (l != nullptr && l->uiLinkKind == DISP_LINK_DP && LL_LinkPreTest(ctx)) {
        LL_SetOutputLinkPower(ctx, 0, 0);
        // A failed I2C transfer is tolerated here. Left in the status, it would end the loop below
        // after its first round.
        if ((LL_GetStatus(ctx) & DISP_STATUS_CODE_MASK) == DISP_ERR_I2C_TRANSFER) LL_ClearStatus(ctx);
    }
    bool bMemory = false;
    // Repeats the whole sequence until the memory test succeeds, an error is recorded or the
    // rounds run out. Step 4 follows the test even in the successful round.
    for (MUINT32 i = 0; i < kInitRounds && !bMemory; ++i) {
        LL_MemoryClockStep(ctx);
        LL_ResetOutputRoutes(ctx, 4);
        LL_MemoryStep2(ctx);
        LL_MemoryStep3(ctx);
        bMemory = LL_MemoryTestStep(ctx) != 0;
        LL_MemoryStep4(ctx);
        if (!LL_NoError(ctx)) break;
    }
    LL_FinalStep(ctx, Extended(ctx));
    LL_PrimaryOnlySteps(ctx);
    LL_InitAllBuses(ctx);
    if (!bMemory) LL_Fail(ctx, DISP_ERR_MEMORY_INIT);
    // Set after a memory failure too, so the flag tells that the sequence has run, not that it
    // succeeded; success is read from the status.
    LL_SetInitFlag(ctx, 1);
}

// Tells whether the chip's clock source is already running. LL_MemoryClockStep resets the chip
// only when it is not, so later rounds do not reset a running chip again.
MUINT32 LL_LinkPreTest(DispContext* ctx) {
    switch (LL_GetFamily(ctx)) {
    case DISP_FAMILY_PRIMARY: return LL_IsClockMuxConfigured(ctx);
    case DISP_FAMILY_SECONDARY: return LL_IsOscillatorRunning(ctx);
    default: return 1;
    }
}

void LL_MemoryClockStep(DispContext* ctx) {
    Dispatch(
        ctx,
        [ctx] {
            if (!LL_LinkPreTest(ctx)) LL_ResetBoardKeepConfig(ctx);
        },
        [ctx] {
            if (!LL_LinkPreTest(ctx)) LL_ResetSecondaryChip(ctx);
        });
}
void LL_MemoryStep2(DispContext* ctx) {
    Dispatch(
        ctx, [ctx] { LL_InitBoardRegisters(ctx); }, [ctx] { LL_SecondaryMemoryStep2(ctx); });
}
void LL_MemoryStep3(DispContext* ctx) {
    Dispatch(
        ctx, [ctx] { LL_InitMiscRegisters(ctx); }, [ctx] { LL_SecondaryMemoryStep3(ctx); });
}
void LL_ResetOutputRoutes(DispContext* ctx, MUINT32 uiKind) {
    Dispatch(
        ctx, [ctx, uiKind] { LL_ResetClockGenerator(ctx, uiKind); },
        [ctx, uiKind] { LL_SecondaryRouteReset(ctx, uiKind); });
}
// The primary family has no work here and just reads the device id; LL_InitHardware ignores the
// result.
MUINT32 LL_MemoryStep4(DispContext* ctx) {
    MUINT32 r = 0;
    Dispatch(
        ctx, [&] { r = LL_GetDeviceId(ctx); }, [&] { r = LL_SecondaryMemoryStep4(ctx); });
    return r;
}
void LL_PowerDownOutputs(DispContext* ctx) {
    Dispatch(
        ctx, [] {}, [ctx] { LL_SecondaryPowerDown(ctx); });
}
// The secondary family always reports success, so its bring-up loop ends after one round. Only the
// primary family can need more.
MUINT32 LL_MemoryTestStep(DispContext* ctx) {
    MUINT32 r = 0;
    Dispatch(
        ctx, [&] { r = LL_InitMemory(ctx); },
        [&] {
            LL_SecondaryMemoryProgram(ctx);
            r = 1;
        });
    return r;
}
void LL_PrimaryOnlySteps(DispContext* ctx) {
    if (!LL_IsPrimaryFamily(ctx)) return;
    LL_EnableGpioFunctions(ctx);
    LL_SetOutputPairGpio(ctx);
}
// Writes the extended flag to the chip; on the primary family this is the same register bit that
// LL_FamilyBoardProbe reads back.
void LL_FinalStep(DispContext* ctx, MUINT32 uiExtended) {
    switch (LL_GetFamily(ctx)) {
    case DISP_FAMILY_PRIMARY: LL_SetReg318Bit31(ctx, uiExtended); break;
    case DISP_FAMILY_SECONDARY: LL_SecondaryFinalStep(ctx, uiExtended); break;
    default: LL_Fail(ctx, DISP_ERR_NOT_PERMITTED); break;
    }
}
MUINT32 LL_FamilyBoardProbe(DispContext* ctx) {
    switch (LL_GetFamily(ctx)) {
    case DISP_FAMILY_PRIMARY: return LL_GetReg318Bit31(ctx);
    case DISP_FAMILY_SECONDARY: return LL_SecondaryBoardProbe(ctx);
    default: LL_Fail(ctx, DISP_ERR_NOT_PERMITTED); return 0;
    }
}

// ---------------------------------------------------------------------------

MUINT32 LL_OutputHasDualLink(DispContext* ctx, MUINT32 n) {
    const MUINT8* bios = LL_GetBiosData(ctx);
    if (n > 3 || !LL_HasCurrentLayout(bios) || !Lettered(LL_GetConnectorKind(bios, n))) return 0;
    const DispConnector* k = LL_GetConnector(ctx, n);
    return (k != nullptr && k->ucLink != DISP_NONE8 && k->ucSecondLink != DISP_NONE8) ? 1 : 0;
}

// Needs all four connectors to be lettered A to D and able to carry analog, through a DAC or
// through a second encoder with an analog link. Even then the answer is 1 only if a monitor is
// present on output 2 or 3.
MUINT32 LL_CheckLetteredOutputs(DispContext* ctx) {
    const MUINT8* bios = LL_GetBiosData(ctx);
    if (!LL_HasCurrentLayout(bios)) return 0;
    for (MUINT32 n = 0; n < 4; ++n) {
        const DispConnector* k = LL_GetConnector(ctx, n);
        if (!Lettered(LL_GetConnectorKind(bios, n)) || k == nullptr) return 0;
        if (k->ucDac == DISP_NONE8 && !(k->ucSecondEncoder != DISP_NONE8 && k->ucAnalogLink != DISP_NONE8)) return 0;
    }
    const DispMonitorState* m2 = LL_GetMonitorState(ctx, 2);
    const DispMonitorState* m3 = LL_GetMonitorState(ctx, 3);
    return ((m2 != nullptr && m2->uiPresent) || (m3 != nullptr && m3->uiPresent)) ? 1 : 0;
}

// Output 0 is never forced; outputs 1, 2 and 3 use properties 15, 16 and 14. Beyond the property,
// the analog link must be an encoder of index 2 and bit 27 of the connector descriptor must be
// set.
MUINT32 LL_IsForcedEncoderDisplay(DispContext* ctx, MUINT32 n) {
    static constexpr MUINT32 kProperty[4] = {0, 15, 16, 14};
    if (n < 1 || n > 3) return 0;
    const MUINT32 p = Property(ctx, kProperty[n]);
    if (p == 0) return 0;
    const DispConnector* k = LL_GetConnector(ctx, n);
    const DispLinkRecord* l =
        (k != nullptr && k->ucAnalogLink != DISP_NONE8) ? LL_GetLink(ctx, k->ucAnalogLink) : nullptr;
    const MUINT32 flags = LL_GetConnectorDescriptor(LL_GetBiosData(ctx), n) >> 24;
    if (l != nullptr && l->uiLinkKind == DISP_LINK_ENCODER && l->uiKindIndex == 2 && (flags & 8)) return 1;
    LL_SetProperty(ctx, kProperty[n], p);
    return 0;
}

MUINT32 LL_IsConnectorKindC(DispContext* ctx, MUINT32 n) {
    const MUINT8* bios = LL_GetBiosData(ctx);
    const MUINT32 c = LL_GetConnectorKind(bios, n);
    // The range is the letters A to D with bit 7 added: 0x41 + 0x80 = 0xC1.
    return (LL_HasCurrentLayout(bios) && c >= 0xC1 && c <= 0xC4) ? 1 : 0;
}

void LL_SenseOutputLoad(DispContext* ctx, MUINT32 n, MUINT32* puiOut) {
    if (puiOut == nullptr) return;
    const DispConnector* k = LL_GetConnector(ctx, n);
    if (k == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return;
    }
    MUINT32 a = 0;
    // A DAC takes precedence: if one exists the analog link is not tried, and outside the primary
    // family the result is then 0.
    if (k->ucDac != DISP_NONE8) {
        if (LL_IsPrimaryFamily(ctx)) LL_SenseDacLoad(ctx, n, DISP_SENSE_LEVEL, &a);
    } else if (k->ucAnalogLink != DISP_NONE8) {
        const DispLinkRecord* l = LL_GetLink(ctx, k->ucAnalogLink);
        if (l != nullptr && l->uiLinkKind == DISP_LINK_ENCODER) LLCHR_SenseLoad(ctx, l->uiBus, &a);
    }
    *puiOut = a != 0 ? 1 : 0;
}

void LL_IsDacActive(DispContext* ctx, MUINT32 n, MUINT32* puiOut) {
    if (puiOut == nullptr) return;
    const DispConnector* k = LL_GetConnector(ctx, n);
    *puiOut = 0;
    if (k != nullptr && k->ucDac != DISP_NONE8 && LL_IsPrimaryFamily(ctx)) LL_IsDac0Driven(ctx, puiOut);
}

// The secondary family leaves the output value untouched, so the caller has to preset it.
void LL_IsConsoleActive(DispContext* ctx, MUINT32* puiOut) {
    switch (LL_GetFamily(ctx)) {
    case DISP_FAMILY_PRIMARY: LL_IsVgaMode(ctx, puiOut); break;
    case DISP_FAMILY_SECONDARY: break;
    default: LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT); break;
    }
}

MUINT32 LL_GetOutputDdcBus(DispContext* ctx, MUINT32 n, MUINT32* puiOut) {
    const DispMonitorState* m = n < 4 ? LL_GetMonitorState(ctx, n) : nullptr;
    if (m == nullptr) return 0;
    // The bus number is signed, so a negative one arrives as a large unsigned value: -1 becomes
    // 0xFFFFFFFF.
    if (puiOut != nullptr) *puiOut = MUINT32(m->iDdcBus);
    return 1;
}

namespace {
MUINT32 StoreRegister(MUINT32* p, MUINT32 v) {
    if (p == nullptr) return 0;
    *p = v;
    return 1;
}
}  // namespace

MUINT32 LL_GetSecondaryGpioRegisterA(MUINT32* p) { return StoreRegister(p, 0x1C4C); }
MUINT32 LL_GetSecondaryGpioRegisterC(MUINT32* p) { return StoreRegister(p, 0x308); }
MUINT32 LL_GetSecondaryGpioRegisterB(MUINT32* p) { return StoreRegister(p, 0x1C48); }

MUINT32 LL_ReadRegValue(DispContext* ctx, MUINT32 uiRegister) {
    MUINT32 v = 0;
    LL_ReadReg32(ctx, uiRegister, &v);
    return v;
}

// Compares codes after masking with 0x1E, which drops bit 0 and everything above bit 4. For head
// 1, code 21 becomes 20 and matches, as does 52 (0x34).
MUINT32 LL_IsPairedPin(MUINT32 uiBase, MUINT32 uiCode, MUINT32 uiOther, MUINT32 uiHead) {
    if (uiHead > 3) return 0;
    // Per head: {the two codes of the pair, the third code}.
    static constexpr MUINT32 kPairs[4][3] = {{16, 2, 18}, {20, 4, 22}, {24, 6, 26}, {28, 8, 30}};
    const MUINT32* p = kPairs[uiHead];
    auto in = [p](MUINT32 c) { return c == p[0] || c == p[1] || c == p[2]; };
    const MUINT32 c = uiCode & 0x1E, o = uiOther & 0x1E, b = uiBase & 0x1E;
    if (in(c) || in(o)) return 1;
    // The base code counts for head 0 only; the other heads are decided by the two codes above.
    return (uiHead == 0 && in(b)) ? 1 : 0;
}
