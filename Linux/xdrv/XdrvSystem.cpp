#include "Linux/xdrv/XdrvSystem.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

constexpr MUINT32 kRootBytes = 256;

char g_szRoot[kRootBytes] = "";

// The system path below the root; false when it does not fit.
bool RootedPath(char* pszOut, size_t uiBytes, const char* pszPath) {
    const int n = snprintf(pszOut, uiBytes, "%s%s", g_szRoot, pszPath);
    return n > 0 && static_cast<size_t>(n) < uiBytes;
}

// One transfer of `n` bytes at the offset of a device's configuration file.
MINT32 ConfigTransfer(MUINT32 uiTag, MUINT32 uiOffset, void* pvData, MUINT32 n, bool bWrite) {
    char szName[64];
    snprintf(szName, sizeof szName, "/sys/bus/pci/devices/%04x:%02x:%02x.%1u/config", 0u, (uiTag >> 8) & 0xFF,
             (uiTag >> 3) & 0x1F, uiTag & 7);
    char szPath[512];
    if (!RootedPath(szPath, sizeof szPath, szName)) return ENAMETOOLONG;
    const int iFd = open(szPath, bWrite ? O_WRONLY : O_RDONLY);
    if (iFd < 0) return errno;
    MINT32 iError = 0;
    MUINT8* puc = static_cast<MUINT8*>(pvData);
    for (MUINT32 uiDone = 0; uiDone < n && iError == 0;) {
        const off_t oAt = static_cast<off_t>(uiOffset) + uiDone;
        const ssize_t r = bWrite ? pwrite(iFd, puc + uiDone, n - uiDone, oAt) : pread(iFd, puc + uiDone, n - uiDone, oAt);
        if (r <= 0) iError = r < 0 ? errno : EIO;
        else uiDone += static_cast<MUINT32>(r);
    }
    close(iFd);
    return iError;
}

}  // namespace

void XdrvSetSystemRoot(const char* pszRoot) {
    snprintf(g_szRoot, sizeof g_szRoot, "%s", pszRoot != nullptr ? pszRoot : "");
}
const char* XdrvSystemRoot() { return g_szRoot; }

MINT32 XdrvPciConfigRead8(MUINT32 uiTag, MUINT32 uiOffset, MUINT8* puc) {
    return ConfigTransfer(uiTag, uiOffset, puc, 1, false);
}
MINT32 XdrvPciConfigRead16(MUINT32 uiTag, MUINT32 uiOffset, MUINT16* pus) {
    return ConfigTransfer(uiTag, uiOffset, pus, 2, false);
}
MINT32 XdrvPciConfigRead32(MUINT32 uiTag, MUINT32 uiOffset, MUINT32* pui) {
    return ConfigTransfer(uiTag, uiOffset, pui, 4, false);
}
MINT32 XdrvPciConfigWrite8(MUINT32 uiTag, MUINT32 uiOffset, MUINT8 uc) {
    return ConfigTransfer(uiTag, uiOffset, &uc, 1, true);
}
MINT32 XdrvPciConfigWrite16(MUINT32 uiTag, MUINT32 uiOffset, MUINT16 us) {
    return ConfigTransfer(uiTag, uiOffset, &us, 2, true);
}
MINT32 XdrvPciConfigWrite32(MUINT32 uiTag, MUINT32 uiOffset, MUINT32 ui) {
    return ConfigTransfer(uiTag, uiOffset, &ui, 4, true);
}
