// The X server's way into the module: the module record, the driver record
// that setup registers once, the option table and the probe that claims a
// board for one X screen.
#include "Linux/xdrv/XdrvDriver.h"
#include "Linux/xdrv/sorvane_exa.h"
#include "Linux/xdrv/sorvane_logo.h"
#include "Linux/xdrv/sorvane_xinerama.h"
#include "Linux/xdrv/sorvane_xv.h"
#include "Linux/xdrv/sorvane_zel.h"

// The -1 values mark what is not known yet: the entity-private index until the first claim, and
// the primary bus and device until PreInit's shadow-BIOS test. XdrvResetProcessState must keep the
// same values.
XdrvProcessState g_oXdrv = {0, -1, -1, -1, 1, 0, nullptr};

void XdrvResetProcessState() {
    g_oXdrv = XdrvProcessState{0, -1, -1, -1, 1, 0, nullptr};
    ZELResetProcessState();
    XdrvXineramaResetProcessState();
}

namespace {

XF86ModuleVersionInfo g_oVersion = {
    XDRV_DRIVER_NAME,
    "Tolvan Graphics Inc. - x86_32 - Release v1.4.0 - Nov 13 17:22:30 2012",
    MODINFOSTRING1,
    MODINFOSTRING2,
    XORG_VERSION_CURRENT,
    1,
    4,
    0,
    ABI_CLASS_VIDEODRV,
    ABI_VIDEODRV_VERSION,
    MOD_CLASS_VIDEODRV,
    {0, 0, 0, 0},
};

// The server walks this table up to the all-zero entry.
const struct pci_id_match kMatches[] = {
    {kXdrvVendorId, kXdrvDeviceId, PCI_MATCH_ANY, PCI_MATCH_ANY, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0},
};

SymTabRec g_aoChipsets[] = {
    {kXdrvDeviceId, "r7v A1"},
    {-1, nullptr},
};

PciChipsets g_aoPciChipsets[] = {
    {kXdrvDeviceId, kXdrvDeviceId, RES_UNDEFINED},
    {-1, -1, RES_UNDEFINED},
};

#define XDRV_BOOL_OPTION(index, name) \
    { index, name, OPTV_BOOLEAN, {0}, FALSE }
const OptionInfoRec kOptions[] = {
    XDRV_BOOL_OPTION(XDRV_OPT_NOACCEL, "NoAccel"),
    XDRV_BOOL_OPTION(XDRV_OPT_SWCURSOR, "SWcursor"),
    XDRV_BOOL_OPTION(XDRV_OPT_INDEPENDENT, "Independent"),
    XDRV_BOOL_OPTION(XDRV_OPT_USE_KERNEL_MODULE, "UseKernelModule"),
    XDRV_BOOL_OPTION(XDRV_OPT_MON0_FORCEDVI, "mon0_forcedvi"),
    XDRV_BOOL_OPTION(XDRV_OPT_MON1_FORCEDVI, "mon1_forcedvi"),
    XDRV_BOOL_OPTION(XDRV_OPT_MON2_FORCEDVI, "mon2_forcedvi"),
    XDRV_BOOL_OPTION(XDRV_OPT_MON3_FORCEDVI, "mon3_forcedvi"),
    XDRV_BOOL_OPTION(XDRV_OPT_ICDOP1, "ICDOP1"),
    XDRV_BOOL_OPTION(XDRV_OPT_ICDOP2, "ICDOP2"),
    {-1, nullptr, OPTV_NONE, {0}, FALSE},
};
#undef XDRV_BOOL_OPTION
// PreInit copies XDRV_OPT_COUNT + 1 rows out of this table, so a missing row would make it read
// past the end.
static_assert(sizeof(kOptions) / sizeof(kOptions[0]) == XDRV_OPT_COUNT + 1, "ten options and the terminator");

// The server's own "load once only" code (its numbering, not the old one's).
constexpr int kLoaderOnceOnly = LDR_ONCEONLY;

// The server's loader calls this when the module is loaded. Only the first call registers the
// driver; a repeated one returns null with the load-once code, so hooks and driver are not
// installed twice.
void* XdrvSetup(void* pvModule, void*, int* piErrorMajor, int*) {
    if (g_oXdrv.bRegistered) {
        if (piErrorMajor != nullptr) *piErrorMajor = kLoaderOnceOnly;
        return nullptr;
    }
    g_oXdrv.bRegistered = 1;
    SorvaneExaInstallHooks();
    SorvaneZelInstallHooks();
    XdrvXineramaInstallHooks();
    SorvaneLogoInstallHooks();
    SorvaneXvInstallHooks();
    // The legacy probe is asked for at run time because another platform may have been installed
    // before setup. The system platform gives null, which leaves only the PCI probe. It must be
    // set before xf86AddDriver, which copies the record.
    g_oXdrvDriver.Probe = reinterpret_cast<Bool (*)(DriverPtr, int)>(XdrvGetPlatform()->LegacyProbe());
    xf86AddDriver(&g_oXdrvDriver, pvModule, HaveDriverFuncs);
    // The loader only needs a non-null result as the sign of success; this is not a pointer to
    // anything.
    return reinterpret_cast<void*>(1);
}

}  // namespace

// The first null is the Probe entry, which XdrvSetup fills in; the match table and XdrvPciProbe
// serve the PCI path.
DriverRec g_oXdrvDriver = {
    kXdrvDriverVersion, XDRV_DRIVER_NAME, XdrvIdentify, nullptr, XdrvAvailableOptions, nullptr, 0, nullptr,
    kMatches,           XdrvPciProbe,     nullptr,
};

R7V_EXPORT XF86ModuleData r7vModuleData = {&g_oVersion, XdrvSetup, nullptr};

const OptionInfoRec* XdrvAvailableOptions(int, int) { return kOptions; }

void XdrvIdentify(int) { xf86PrintChipsets(XDRV_SCREEN_NAME, "Driver for Tolvan r7v Chipsets", g_aoChipsets); }

BoardEntity* XdrvBoardEntity(int iEntity) {
    // Before the first claim no private index exists, so no entity can have a record yet.
    if (g_oXdrv.iEntityPrivate < 0) return nullptr;
    DevUnion* pPrivate = xf86GetEntityPrivate(iEntity, g_oXdrv.iEntityPrivate);
    return pPrivate != nullptr ? static_cast<BoardEntity*>(pPrivate->ptr) : nullptr;
}

// Fills in the screen's hooks and ties the screen to its board's shared record. The first screen
// on an entity creates the record and gets instance 0; PreInit relies on that number to do the
// board's one-time work once.
Bool XdrvClaimEntity(ScrnInfoPtr pScrn, int iEntity) {
    pScrn->driverVersion = kXdrvDriverVersion;
    pScrn->driverName = const_cast<char*>(XDRV_DRIVER_NAME);
    pScrn->name = const_cast<char*>(XDRV_SCREEN_NAME);
    pScrn->Probe = nullptr;
    pScrn->PreInit = XdrvPreInit;
    pScrn->ScreenInit = XdrvScreenInit;
    pScrn->SwitchMode = XdrvSwitchMode;
    pScrn->AdjustFrame = XdrvAdjustFrame;
    pScrn->EnterVT = XdrvEnterVT;
    pScrn->LeaveVT = XdrvLeaveVT;
    pScrn->FreeScreen = XdrvFreeScreen;
    // Without this the server would not let a second screen use the same entity.
    xf86SetEntitySharable(iEntity);
    if (g_oXdrv.iEntityPrivate < 0) g_oXdrv.iEntityPrivate = xf86AllocateEntityPrivateIndex();
    const int iFirst = pScrn->entityList[0];
    DevUnion* pPrivate = xf86GetEntityPrivate(iFirst, g_oXdrv.iEntityPrivate);
    int iInstance = 0;
    if (pPrivate->ptr == nullptr) {
        // The XNF allocator ends the server when memory runs out, so the result needs no null
        // test; the record starts zeroed.
        BoardEntity* poEntity = static_cast<BoardEntity*>(XNFcallocarray(1, sizeof(BoardEntity)));
        poEntity->iInstanceCount = 0;
        // 0 would be a valid descriptor, so -1 stands for none.
        poEntity->iNotifyFd = -1;
        pPrivate->ptr = poEntity;
    } else {
        BoardEntity* poEntity = static_cast<BoardEntity*>(pPrivate->ptr);
        // With three screens on one board the instances are 0, 1 and 2, and the count ends at 2.
        iInstance = ++poEntity->iInstanceCount;
    }
    xf86SetEntityInstanceForScreen(pScrn, iFirst, iInstance);
    return TRUE;
}

Bool XdrvPciProbe(DriverPtr, int iEntity, struct pci_device*, intptr_t) {
    // A null screen makes the server allocate a new one for the entity; null comes back when it
    // cannot be configured.
    ScrnInfoPtr pScrn =
        xf86ConfigPciEntity(nullptr, 0, iEntity, g_aoPciChipsets, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (pScrn == nullptr) return FALSE;
    free(xf86GetEntityInfo(iEntity));
    return XdrvClaimEntity(pScrn, iEntity);
}

Bool XdrvSwitchMode(ScrnInfoPtr pScrn, DisplayModePtr pMode) { return xf86SetSingleMode(pScrn, pMode, RR_Rotate_0); }

void XdrvAdjustFrame(ScrnInfoPtr, int, int) {}
