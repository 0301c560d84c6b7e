// The EXA options of the device section and the framebuffer-access switch:
// the options are read once per screen inside the EXA set-up and applied to
// the driver record and the screen private; while framebuffer access is off
// every offscreen pixmap lives in system memory.
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_priv.h"

void exaProcessOptions(ScreenPtr pScreen);

namespace {

enum ExaOptionToken : int {
    EXAOPT_MIGRATION_HEURISTIC = 0,
    EXAOPT_NO_COMPOSITE = 1,
    EXAOPT_NO_UTS = 2,
    EXAOPT_NO_DFS = 3,
    EXAOPT_OPTIMIZE_MIGRATION = 4,
    EXAOPT_COUNT = 5,
};

const OptionInfoRec kExaOptions[EXAOPT_COUNT + 1] = {
    {EXAOPT_MIGRATION_HEURISTIC, "MigrationHeuristic", OPTV_ANYSTR, {0}, FALSE},
    {EXAOPT_NO_COMPOSITE, "EXANoComposite", OPTV_BOOLEAN, {0}, FALSE},
    {EXAOPT_NO_UTS, "EXANoUploadToScreen", OPTV_BOOLEAN, {0}, FALSE},
    {EXAOPT_NO_DFS, "EXANoDownloadFromScreen", OPTV_BOOLEAN, {0}, FALSE},
    {EXAOPT_OPTIMIZE_MIGRATION, "EXAOptimizeMigration", OPTV_BOOLEAN, {0}, FALSE},
    {-1, nullptr, OPTV_NONE, {0}, FALSE},
};
static_assert(OPTV_ANYSTR == 3 && OPTV_BOOLEAN == 5);

// The option record of a screen.
struct ExaOptionRecord {
    CloseScreenProcPtr SavedCloseScreen;
    xf86EnableDisableFBAccessProc* SavedEnableDisableFBAccess;
    OptionInfoPtr pOptions;
};

DevPrivateKeyRec g_oExaOptionKey;

ExaOptionRecord* OptionRecord(ScreenPtr pScreen) {
    if (!dixPrivateKeyRegistered(&g_oExaOptionKey)) return nullptr;
    return static_cast<ExaOptionRecord*>(dixLookupPrivate(&pScreen->devPrivates, &g_oExaOptionKey));
}

void ExaOptionsFramebufferAccess(ScrnInfoPtr pScrn, Bool bEnable) {
    ScreenPtr pScreen = XdrvScreenOf(pScrn);
    ExaOptionRecord* pRecord = OptionRecord(pScreen);
    if (!bEnable) exaSetFramebufferAccessScreen(pScreen, FALSE);
    if (pRecord->SavedEnableDisableFBAccess != nullptr) pRecord->SavedEnableDisableFBAccess(pScrn, bEnable);
    if (bEnable) exaSetFramebufferAccessScreen(pScreen, TRUE);
}

Bool ExaOptionsCloseScreen(ScreenPtr pScreen) {
    ExaOptionRecord* pRecord = OptionRecord(pScreen);
    ScrnInfoPtr pScrn = XdrvScrnOf(pScreen);
    pScreen->CloseScreen = pRecord->SavedCloseScreen;
    pScrn->EnableDisableFBAccess = pRecord->SavedEnableDisableFBAccess;
    dixSetPrivate(&pScreen->devPrivates, &g_oExaOptionKey, nullptr);
    free(pRecord->pOptions);
    free(pRecord);
    return pScreen->CloseScreen(pScreen);
}

}  // namespace

void exaProcessOptions(ScreenPtr pScreen) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaDriverRec* pInfo = pExaScr->info;
    ScrnInfoPtr pScrn = XdrvScrnOf(pScreen);
    if (!dixRegisterPrivateKey(&g_oExaOptionKey, PRIVATE_SCREEN, 0)) return;
    ExaOptionRecord* pRecord = static_cast<ExaOptionRecord*>(calloc(1, sizeof(ExaOptionRecord)));
    if (pRecord == nullptr) return;
    pRecord->pOptions = static_cast<OptionInfoPtr>(malloc(sizeof kExaOptions));
    if (pRecord->pOptions == nullptr) {
        free(pRecord);
        return;
    }
    memcpy(pRecord->pOptions, kExaOptions, sizeof kExaOptions);
    OptionInfoPtr pOptions = pRecord->pOptions;
    xf86ProcessOptions(pScrn->scrnIndex, static_cast<XF86OptionPtr>(pScrn->options), pOptions);

    if ((pInfo->flags & EXA_OFFSCREEN_PIXMAPS) && pInfo->offScreenBase < pInfo->memorySize) {
        const char* pszHeuristic = xf86GetOptValString(pOptions, EXAOPT_MIGRATION_HEURISTIC);
        if (pszHeuristic != nullptr) {
            if (strcmp(pszHeuristic, "greedy") == 0)
                pExaScr->migrationHeuristic = EXA_HEURISTIC_GREEDY;
            else if (strcmp(pszHeuristic, "always") == 0)
                pExaScr->migrationHeuristic = EXA_HEURISTIC_ALWAYS;
            else if (strcmp(pszHeuristic, "smart") == 0)
                pExaScr->migrationHeuristic = EXA_HEURISTIC_SMART;
            else
                xf86DrvMsg(pScrn->scrnIndex, X_WARNING, "EXA: unknown migration heuristic %s\n", pszHeuristic);
        }
        pExaScr->optimizeMigration = xf86ReturnOptValBool(pOptions, EXAOPT_OPTIMIZE_MIGRATION, TRUE);
    }
    if (xf86ReturnOptValBool(pOptions, EXAOPT_NO_COMPOSITE, FALSE)) {
        xf86DrvMsg(pScrn->scrnIndex, X_CONFIG, "EXA: Disabling Composite operation (RENDER acceleration)\n");
        pInfo->CheckComposite = nullptr;
        pInfo->PrepareComposite = nullptr;
    }
    if (xf86ReturnOptValBool(pOptions, EXAOPT_NO_UTS, FALSE)) {
        xf86DrvMsg(pScrn->scrnIndex, X_CONFIG, "EXA: Disabling UploadToScreen\n");
        pInfo->UploadToScreen = nullptr;
    }
    if (xf86ReturnOptValBool(pOptions, EXAOPT_NO_DFS, FALSE)) {
        xf86DrvMsg(pScrn->scrnIndex, X_CONFIG, "EXA: Disabling DownloadFromScreen\n");
        pInfo->DownloadFromScreen = nullptr;
    }
    dixSetPrivate(&pScreen->devPrivates, &g_oExaOptionKey, pRecord);
    pRecord->SavedEnableDisableFBAccess = pScrn->EnableDisableFBAccess;
    pScrn->EnableDisableFBAccess = ExaOptionsFramebufferAccess;
    pRecord->SavedCloseScreen = pScreen->CloseScreen;
    pScreen->CloseScreen = ExaOptionsCloseScreen;
}
