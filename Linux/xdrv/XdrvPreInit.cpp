// PreInit: checks the screen's depth, builds its private record and option
// copy, and for the first screen of a board finds the boot display, opens
// the board, chooses its requester, maps its apertures and initialises it;
// then creates the RandR outputs and CRTCs and lets the server choose the
// initial configuration. Nothing is drawn here.
#include <fcntl.h>
#include <sys/mman.h>

#include <cstring>

#include "Linux/lib/libqarn/Qarn.h"
#include "Linux/xdrv/XdrvDriver.h"
#include "Linux/xdrv/XdrvSystem.h"

namespace {

constexpr MUINT32 kShadowBiosBase = 0xC0000;
// The window reaches from 0xC0000 up to 0xE0000.
constexpr MUINT32 kShadowBiosBytes = 128 * 1024;
constexpr MUINT32 kPcirPointer = 0x18;
constexpr MUINT32 kPrimaryWord = 0x7FF6;
// Indexed by the display manager's output id; entry 0 also serves ids above 4. Users refer to
// these names in "Monitor-<output>" options, so changing one breaks existing configurations.
constexpr const char* kOutputNames[] = {"unknow", "mon0", "mon1", "mon2", "mon3"};

#define XDRV_MSG(type, ...) xf86DrvMsg(pScrn->scrnIndex, type, __VA_ARGS__)

// Finds the boot display from the shadow BIOS, once per process.
void ShadowBiosTest(ScrnInfoPtr pScrn) {
    // Both values still at -1 mean the test has not run. They become 0 before anything can fail,
    // so each early return below leaves 0:0 as the result and the test is not repeated for later
    // boards.
    if (g_oXdrv.iPrimaryBus != -1 || g_oXdrv.iPrimaryDevice != -1) return;
    g_oXdrv.iPrimaryBus = 0;
    g_oXdrv.iPrimaryDevice = 0;
    char szPath[512];
    snprintf(szPath, sizeof szPath, "%s/dev/mem", XdrvSystemRoot());
    const int iFd = open(szPath, O_RDONLY);
    if (iFd < 0) return;
    void* pvMap = mmap(nullptr, kShadowBiosBytes, PROT_READ, MAP_SHARED, iFd, kShadowBiosBase);
    if (pvMap == MAP_FAILED) {
        XDRV_MSG(X_ERROR, "Cannot map Shadow BIOS\n");
        close(iFd);
        return;
    }
    const MUINT8* pucImage = static_cast<const MUINT8*>(pvMap);
    // The offset is read as a signed 16-bit value, so anything from 0x8000 up turns negative and
    // is refused by the check below.
    MINT16 sPcir = 0;
    memcpy(&sPcir, pucImage + kPcirPointer, 2);
    // The structure's offset comes from the image: only offsets whose
    // signature and identifier lie inside the window are read.
    if (sPcir >= 0 && static_cast<MUINT32>(sPcir) <= kShadowBiosBytes - 8 && memcmp(pucImage + sPcir, "PCIR", 4) == 0) {
        // The four bytes after the signature hold the vendor id in the low half and the device id
        // in the high half. Vendor 0x1234 with device 0x5678, for example, reads as 0x56781234.
        MUINT32 uiIds = 0;
        memcpy(&uiIds, pucImage + sPcir + 4, 4);
        if (uiIds == (kXdrvVendorId + (static_cast<MUINT32>(kXdrvDeviceId) << 16))) {
            XDRV_MSG(X_INFO, "Vantrel Shadow BIOS detected\n");
            MINT16 sLocation = 0;
            memcpy(&sLocation, pucImage + kPrimaryWord, 2);
            // Zero is taken as a word that was not written, and the location then stays at 0:0.
            if (sLocation == 0) {
                XDRV_MSG(X_ERROR, "BIOS was not run?\n");
            } else {
                // The high byte is the bus and bits 3 to 7 the device: 0x0118 gives bus 1, device
                // 3. The function bits are dropped.
                g_oXdrv.iPrimaryBus = sLocation >> 8;
                g_oXdrv.iPrimaryDevice = (sLocation >> 3) & 0x1F;
                XDRV_MSG(X_INFO, "Assuming primary card is at %d:%d:0\n", g_oXdrv.iPrimaryBus, g_oXdrv.iPrimaryDevice);
            }
        }
    }
    munmap(pvMap, kShadowBiosBytes);
    close(iFd);
}

// The board's one-time work on the screen of instance 0.
Bool SetUpBoardEntity(ScrnInfoPtr pScrn, BoardEntity* poEntity, EntityInfoPtr pEntityInfo) {
    // The board record takes over the entity info here, before anything can fail, so the caller
    // must not free it even when FALSE comes back.
    poEntity->pEntityInfo = pEntityInfo;
    XdrvPlatform* poPlatform = XdrvGetPlatform();
    if (!poPlatform->LocateBoard(pScrn->entityList[0], &poEntity->oLocation)) return FALSE;
    const XdrvBoardLocation& l = poEntity->oLocation;
    poEntity->uiPciTag = XdrvPciTag(l.uiBus, l.uiDevice, l.uiFunction);
    poEntity->bIsPrimary = poPlatform->IsPrimary(l);
    // The server's answer and the shadow BIOS are combined: the test can add the primary mark to a
    // board but does not take it away.
    ShadowBiosTest(pScrn);
    // The server's own record of the primary bus is left as the server set it.
    if (static_cast<MINT32>(l.uiBus) == g_oXdrv.iPrimaryBus &&
        static_cast<MINT32>(l.uiDevice) == g_oXdrv.iPrimaryDevice)
        poEntity->bIsPrimary = 1;
    // The text console can only be on the boot display, so the int10 context is set up for that
    // board alone. Without a context uiConsoleMode stays 0, meaning unknown.
    if (poEntity->bIsPrimary) {
        poEntity->pInt10 = xf86InitInt10(pScrn->entityList[0]);
        if (poEntity->pInt10 != nullptr) {
            xf86Int10InfoPtr p = poEntity->pInt10;
            p->num = 0x10;
            // Asks the VBE BIOS for the current mode, returned in BX. BX is cleared first, so a
            // call that leaves it alone yields 0.
            p->ax = 0x4F03;
            p->bx = p->cx = p->dx = 0;
            xf86ExecX86int10(p);
            // The top two bits are flags and not part of the mode number: 0xC118 becomes 0x118.
            poEntity->uiConsoleMode = p->bx & 0x3FFF;
            XDRV_MSG(X_PROBED, "Console is VGA mode 0x%x\n", poEntity->uiConsoleMode);
        }
    }
    return TRUE;
}

// Maps the registers and the frame buffer by the route that fits the requester in use: through the
// platform for the direct one, through the board library for the others. It therefore has to
// follow QARNInitRequester. An aperture that already has an address is kept, so a repeated call
// maps only what is missing.
Bool MapApertures(ScrnInfoPtr pScrn, BoardEntity* poEntity) {
    PBoard* poBoard = poEntity->poBoard;
    const MUINT32 uiType = QARNGetRequesterType(poBoard);
    if (uiType == BRDG_REQUESTER_DIRECT) {
        XdrvPlatform* poPlatform = XdrvGetPlatform();
        if (poEntity->pvRegMap == nullptr)
            poEntity->pvRegMap = poPlatform->MapAperture(poEntity->oLocation, poEntity->ullRegBase,
                                                         static_cast<MUINT32>(poEntity->ullRegSize), MFALSE);
        if (poEntity->pvFbMap == nullptr)
            poEntity->pvFbMap = poPlatform->MapAperture(poEntity->oLocation, poEntity->ullFbBase,
                                                        static_cast<MUINT32>(poEntity->ullFbSize), MTRUE);
    } else {
        if (poEntity->pvRegMap == nullptr)
            poEntity->pvRegMap =
                QARNMapMemory(poBoard, poEntity->ullRegBase, static_cast<MUINT32>(poEntity->ullRegSize));
        if (poEntity->pvFbMap == nullptr)
            poEntity->pvFbMap = QARNMapMemory(poBoard, poEntity->ullFbBase, static_cast<MUINT32>(poEntity->ullFbSize));
    }
    QARNSetAttached(poBoard);
    if (poEntity->pvRegMap == nullptr || poEntity->pvFbMap == nullptr) {
        XDRV_MSG(X_ERROR, "Error during framebuffer or registry memory mapping\n");
        return FALSE;
    }
    XDRV_MSG(X_INFO, "Frame buffer mapped at 0x%lx\n", reinterpret_cast<unsigned long>(poEntity->pvFbMap));
    return TRUE;
}

// Brings the board up in a fixed order: open, check the addresses, choose the requester, map, then
// initialise. Later steps use what earlier ones stored in the board record. XdrvPreInit calls it
// while no screen of the board has been counted, so the board-wide options are read from that
// first screen's table.
Bool OpenBoard(ScrnInfoPtr pScrn, DriverScreenPriv* poPriv) {
    BoardEntity* poEntity = poPriv->poEntity;
    // The first three values tell the library which board to open; the board pointer and the
    // aperture bases and sizes start empty and are filled by the open call.
    QarnBoardConfig oConfig = {
        poEntity->oLocation.uiBus, poEntity->oLocation.uiDevice, poEntity->oLocation.uiFunction, nullptr, 0, 0, 0, 0};
    const MUINT32 uiOpen = QARNOpenCfg(&oConfig);
    if (uiOpen != QARN_OK) {
        XDRV_MSG(X_ERROR, "QARNOpenCfg failed with code %d\n", uiOpen);
        return FALSE;
    }
    // The board is stored before its addresses are checked, so the record still holds it when a
    // check below fails.
    poEntity->poBoard = oConfig.poBoard;
    poEntity->ullRegBase = oConfig.ullRegBase;
    poEntity->ullRegSize = oConfig.ullRegSize;
    poEntity->ullFbBase = oConfig.ullFbBase;
    poEntity->ullFbSize = oConfig.ullFbSize;
    if (poEntity->ullRegBase == 0) {
        XDRV_MSG(X_ERROR, "No valid IO register address in PCI config space\n");
        XDRV_MSG(X_ERROR, "QARNOpenCfg failed address validation\n");
        return FALSE;
    }
    XDRV_MSG(X_INFO, "IO registers at addr 0x%lx len 0x%lx\n", static_cast<unsigned long>(poEntity->ullRegBase),
             static_cast<unsigned long>(poEntity->ullRegSize));
    if (poEntity->ullFbBase == 0) {
        XDRV_MSG(X_ERROR, "No valid Fb address in PCI config space\n");
        XDRV_MSG(X_ERROR, "QARNOpenCfg failed address validation\n");
        return FALSE;
    }
    XDRV_MSG(X_INFO, "Frame buffer at addr 0x%lx len 0x%lx\n", static_cast<unsigned long>(poEntity->ullFbBase),
             static_cast<unsigned long>(poEntity->ullFbSize));
    // The group and mode come from the DRI section of the server's configuration.
    XdrvSetDeviceNodeAccess(xf86ConfigDRI.group, static_cast<MUINT32>(xf86ConfigDRI.mode));
    // The kernel module is used unless the option turns it off.
    const Bool bKernel = xf86ReturnOptValBool(poPriv->pOptions, XDRV_OPT_USE_KERNEL_MODULE, TRUE);
    if (QARNInitRequester(poEntity->poBoard, bKernel ? BRDG_REQUESTER_KERNEL : BRDG_REQUESTER_DIRECT) != QARN_OK) {
        XDRV_MSG(X_ERROR, "Problem initializing requester\n");
        return FALSE;
    }
    // The type is read back from the board instead of being taken from the request, and
    // MapApertures does the same.
    switch (QARNGetRequesterType(poEntity->poBoard)) {
    case BRDG_REQUESTER_KERNEL: XDRV_MSG(X_INFO, "Using kernel module\n"); break;
    case BRDG_REQUESTER_DIRECT: XDRV_MSG(X_INFO, "Not using kernel module\n"); break;
    default: XDRV_MSG(X_INFO, "Unknow requester \n"); break;
    }
    if (!MapApertures(pScrn, poEntity)) return FALSE;
    if (xf86ReturnOptValBool(poPriv->pOptions, XDRV_OPT_INDEPENDENT, FALSE)) {
        // Xinerama joins the screens into one desktop, while this option keeps them apart, so the
        // two are refused together.
        if (!noPanoramiXExtension) {
            XDRV_MSG(X_ERROR, "Xinerama is not compatible with the Independant option\n");
            return FALSE;
        }
        poEntity->bIndependent = 1;
    }
    // Head n uses the option n places after XDRV_OPT_MON0_FORCEDVI, so head 2 reads
    // "mon2_forcedvi". The four options must stay consecutive in the enum, and a DISP_MAX_HEADS
    // above 4 would run on into the ICDOP options.
    for (MUINT32 uiHead = 0; uiHead < DISP_MAX_HEADS; ++uiHead)
        if (xf86ReturnOptValBool(poPriv->pOptions, XDRV_OPT_MON0_FORCEDVI + static_cast<int>(uiHead), FALSE))
            QARNForceDvi(poEntity->poBoard, uiHead);
    const MUINT32 uiInit = QARNInit(poEntity->poBoard, poEntity->pvRegMap, poEntity->pvFbMap);
    if (uiInit != QARN_OK) {
        XDRV_MSG(X_ERROR, "QARNInit failed with code %d\n", uiInit);
        return FALSE;
    }
    // Starts at 0 so that the message has a defined value if the call stores nothing. The shift
    // turns bytes into megabytes: 268435456 prints as 256M.
    MUINT32 uiMemory = 0;
    QARNGetMemorySize(poEntity->poBoard, &uiMemory);
    XDRV_MSG(X_INFO, "Memory Size : %dM\n", static_cast<int>(uiMemory >> 20));
    return TRUE;
}

// Makes an X output for every output the display manager reports, and a CRTC for each that this
// screen may drive. At least one CRTC must result, or the screen is refused. Memory attached to
// driver_private stays with the server's objects, also when a later step fails.
Bool CreateOutputs(ScrnInfoPtr pScrn, DriverScreenPriv* poPriv) {
    BoardEntity* poEntity = poPriv->poEntity;
    MUINT32 uiCrtcs = 0, uiOutputs = 0;
    DispCrtc* apoCrtc[DISP_MAX_CRTCS] = {};
    DispOutputDesc aoOutputs[DISP_MAX_OUTPUTS] = {};
    QARNGetDisplayObjects(poEntity->poBoard, &uiCrtcs, apoCrtc, &uiOutputs, aoOutputs);
    // Counts the CRTCs made on this screen, which falls behind i as soon as an output is skipped.
    int iMade = 0;
    for (MUINT32 i = 0; i < uiOutputs; ++i) {
        const MUINT32 uiId = aoOutputs[i].uiId;
        xf86OutputPtr pOutput = xf86OutputCreate(pScrn, &g_oXdrvOutputFuncs, kOutputNames[uiId <= 4 ? uiId : 0]);
        if (pOutput == nullptr) {
            XDRV_MSG(X_ERROR, "Cannot create output objects\n");
            return FALSE;
        }
        // An output that is skipped below keeps these zero masks, so the server sees it but cannot
        // light it.
        pOutput->possible_crtcs = 0;
        pOutput->possible_clones = 0;
        pOutput->interlaceAllowed = TRUE;
        XdrvOutputPriv* poOutputPriv = static_cast<XdrvOutputPriv*>(XdrvCalloc(sizeof(XdrvOutputPriv)));
        if (poOutputPriv == nullptr) return FALSE;
        *poOutputPriv = XdrvOutputPriv{aoOutputs[i].poOutput, i};
        pOutput->driver_private = poOutputPriv;
        // On an independent board every screen gets the full list of outputs, and the configured
        // monitor decides which of them this screen drives.
        if (poEntity->bIndependent && pOutput->conf_monitor == nullptr) continue;
        xf86CrtcPtr pCrtc = xf86CrtcCreate(pScrn, &g_oXdrvCrtcFuncs);
        if (pCrtc == nullptr) {
            XDRV_MSG(X_ERROR, "Cannot create crtc objects\n");
            return FALSE;
        }
        XdrvCrtcPriv* poCrtcPriv = static_cast<XdrvCrtcPriv*>(XdrvCalloc(sizeof(XdrvCrtcPriv)));
        if (poCrtcPriv == nullptr) return FALSE;
        // CRTCs are paired with outputs by position; an output beyond the last display CRTC gets a
        // record with a null pointer.
        poCrtcPriv->poCrtc = i < uiCrtcs ? apoCrtc[i] : nullptr;
        pCrtc->driver_private = poCrtcPriv;
        // The mask names the CRTC just made by its number on this screen, not by the output's
        // index. If output 0 is skipped and outputs 1 and 2 are kept, their masks are 1 and 2.
        // Each output can thus use only its own CRTC.
        pOutput->possible_crtcs = 1u << iMade++;
        pOutput->possible_clones = aoOutputs[i].uiCloneMask;
    }
    // A screen without a CRTC cannot show anything (and the server's mode
    // setting takes the first CRTC for granted).
    if (iMade == 0) {
        XDRV_MSG(X_ERROR,
                 poEntity->bIndependent
                     ? "No output for this screen: with the Independent option a screen drives only the outputs "
                       "given a Monitor section (Option \"Monitor-<output>\")\n"
                     : "No output for this screen\n");
        return FALSE;
    }
    return TRUE;
}

}  // namespace

namespace {

// The server leaves out, without a word, the names of the Display
// subsection's Modes line that no output offers: each is logged here.
void WarnUnusedDisplayModes(ScrnInfoPtr pScrn) {
    // Call this after xf86InitialConfiguration, which fills the probed mode lists searched here.
    // Without a Modes line there is nothing to report.
    if (pScrn->display == nullptr || pScrn->display->modes == nullptr) return;
    xf86CrtcConfigPtr pConfig = XF86_CRTC_CONFIG_PTR(pScrn);
    for (const char** ppszName = pScrn->display->modes; *ppszName != nullptr; ++ppszName) {
        bool bOffered = false;
        for (int i = 0; i < pConfig->num_output && !bOffered; ++i)
            for (DisplayModePtr m = pConfig->output[i]->probed_modes; m != nullptr && !bOffered; m = m->next)
                bOffered = m->name != nullptr && std::strcmp(m->name, *ppszName) == 0;
        if (!bOffered)
            xf86DrvMsg(pScrn->scrnIndex, X_WARNING,
                       "Mode \"%s\" of the Display subsection is not used: no output offers it\n", *ppszName);
    }
}

}  // namespace

// The order of the steps matters: the private record and the board record come first, then depth
// and options, then the opening of the board, and only then outputs and modes, which need an
// initialised board. A failure returns FALSE at once and leaves what was built attached to the
// screen or the board record.
Bool XdrvPreInit(ScrnInfoPtr pScrn, int iFlags) {
    if (pScrn->numEntities != 1) return FALSE;
    if (xf86LoadSubModule(pScrn, "int10") == nullptr || xf86LoadSubModule(pScrn, "ddc") == nullptr) return FALSE;
    EntityInfoPtr pEntityInfo = xf86GetEntityInfo(pScrn->entityList[0]);
    // Detection only wants the monitor's EDID, so it leaves before any private record is made or
    // the board is opened. It reports success even when VBE is not available, since a missing
    // monitor description is no error here.
    if (iFlags & PROBE_DETECT) {
        free(pEntityInfo);
        if (xf86LoadSubModule(pScrn, kXdrvVbeModule) == nullptr) return TRUE;
        vbeInfoPtr pVbe = VBEInit(nullptr, pScrn->entityList[0]);
        if (pVbe != nullptr) {
            ConfiguredMonitor = vbeDoEDID(pVbe, nullptr);
            vbeFree(pVbe);
        }
        return TRUE;
    }
    // An existing record is kept, so its state survives a second call; a new one starts zeroed,
    // which the flags and pointers below count on.
    if (pScrn->driverPrivate == nullptr) pScrn->driverPrivate = XdrvCalloc(sizeof(DriverScreenPriv));
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    if (poPriv == nullptr) {
        free(pEntityInfo);
        return FALSE;
    }
    // XdrvClaimEntity made this record during the probe; null means the entity was never claimed.
    poPriv->poEntity = XdrvBoardEntity(pScrn->entityList[0]);
    BoardEntity* poEntity = poPriv->poEntity;
    if (poEntity == nullptr) {
        free(pEntityInfo);
        return FALSE;
    }
    // Instance 0 hands its entity info over to the board record; every other instance frees its
    // own copy.
    if (pScrn->entityInstanceList[0] == 0) {
        if (!SetUpBoardEntity(pScrn, poEntity, pEntityInfo)) return FALSE;
    } else {
        free(pEntityInfo);
    }
    // Tells the server that pixel clocks are programmable, so it does not look for a fixed list of
    // clocks.
    pScrn->progClock = TRUE;
    pScrn->rgbBits = 8;
    pScrn->monitor = pScrn->confScreen->monitor;
    // The flag says that depth 24 can be shown from a 32-bit frame buffer. Packed 24-bit pixels
    // can still be asked for in the configuration, which is why they are refused separately below.
    if (!xf86SetDepthBpp(pScrn, 0, 0, 0, Support32bppFb)) return FALSE;
    if (pScrn->depth != 8 && pScrn->depth != 16 && pScrn->depth != 24) {
        XDRV_MSG(X_ERROR, "Given depth (%d) is not supported by r7v driver\n", pScrn->depth);
        return FALSE;
    }
    if (pScrn->depth == 24 && pScrn->bitsPerPixel == 24) {
        XDRV_MSG(X_ERROR, "Given Bpp (%d) is not supported by r7v driver\n", pScrn->bitsPerPixel);
        return FALSE;
    }
    xf86PrintDepthBpp(pScrn);
    // Zero weights and a visual of -1 leave both choices to the server's configuration and
    // defaults.
    const rgb oZero = {0, 0, 0};
    if (!xf86SetWeight(pScrn, oZero, oZero)) return FALSE;
    if (!xf86SetDefaultVisual(pScrn, -1)) return FALSE;
    // Gathers the configuration's options into pScrn->options, which the processing step below
    // reads.
    xf86CollectOptions(pScrn, nullptr);
    // Processing writes the values it finds into the table, so each screen works on its own copy
    // and the shared constant table stays as it is. The extra row copied is the terminator.
    if (poPriv->pOptions == nullptr) {
        const OptionInfoRec* pTable = XdrvAvailableOptions(0, 0);
        poPriv->pOptions = static_cast<OptionInfoPtr>(malloc(sizeof(OptionInfoRec) * (XDRV_OPT_COUNT + 1)));
        if (poPriv->pOptions == nullptr) return FALSE;
        memcpy(poPriv->pOptions, pTable, sizeof(OptionInfoRec) * (XDRV_OPT_COUNT + 1));
    }
    xf86ProcessOptions(pScrn->scrnIndex, static_cast<XF86OptionPtr>(pScrn->options), poPriv->pOptions);
    // The test uses the count, not the instance number: the count rises only after a successful
    // open, so a later screen tries again if the first one failed.
    if (poEntity->uiScreenCount == 0 && !OpenBoard(pScrn, poPriv)) return FALSE;
    // The first screen gets index 0 and leaves the count at 1. bCounted records that this screen
    // is part of the count.
    poPriv->uiScreenIndex = poEntity->uiScreenCount++;
    poPriv->bCounted = 1;
    // Has to come before any output or CRTC is created, because they are added to the
    // configuration set up here.
    xf86CrtcConfigInit(pScrn, &g_oXdrvCrtcConfigFuncs);
    MUINT32 uiMinW = 0, uiMinH = 0, uiMaxW = 0, uiMaxH = 0;
    QARNGetSizeRange(poEntity->poBoard, &uiMinW, &uiMinH, &uiMaxW, &uiMaxH);
    xf86CrtcSetSizeRange(pScrn, static_cast<int>(uiMinW), static_cast<int>(uiMinH), static_cast<int>(uiMaxW),
                         static_cast<int>(uiMaxH));
    if (xf86ReturnOptValBool(poPriv->pOptions, XDRV_OPT_NOACCEL, FALSE)) poPriv->bNoAccel = 1;
    XDRV_MSG(X_INFO, poPriv->bNoAccel ? "Not using EXA acceleration.\n" : "Using TOLVAN EXA for acceleration\n");
    if (xf86ReturnOptValBool(poPriv->pOptions, XDRV_OPT_SWCURSOR, FALSE)) poPriv->bSwCursor = 1;
    if (!CreateOutputs(pScrn, poPriv)) return FALSE;
    // TRUE tells the server that the screen can grow later, so the first desktop need not be large
    // enough for every mode.
    if (!xf86InitialConfiguration(pScrn, TRUE)) {
        XDRV_MSG(X_ERROR, "No valid modes.\n");
        return FALSE;
    }
    WarnUnusedDisplayModes(pScrn);
    // Zeros mean that the driver has no preference, which leaves the gamma to the configuration or
    // the server's default.
    const Gamma oNoGamma = {0.0, 0.0, 0.0};
    if (!xf86SetGamma(pScrn, oNoGamma)) return FALSE;
    if (pScrn->modes == nullptr) {
        XDRV_MSG(X_ERROR, "No modes.\n");
        return FALSE;
    }
    // Starts on the first mode of the list, which the check above has shown to exist.
    pScrn->currentMode = pScrn->modes;
    xf86PrintModes(pScrn);
    // With zeros the server works out the resolution from its own settings and the monitor's size.
    xf86SetDpi(pScrn, 0, 0);
    if (xf86LoadSubModule(pScrn, "fb") == nullptr) return FALSE;
    // The ramdac module provides the hardware cursor support, so a screen with a software cursor
    // is finished here.
    if (poPriv->bSwCursor) return TRUE;
    return xf86LoadSubModule(pScrn, "ramdac") != nullptr ? TRUE : FALSE;
}
