/*
 * Looks up the driver's major number, makes and opens its device nodes, and turns ioctl, mapping,
 * PCI configuration, delay and log requests into system calls. XdrvOpenDevice runs the node maker
 * first, which reads the major number afresh on each call and applies the group and mode kept in
 * file-level variables. Those variables and the root prefix have no lock, so they must be set
 * before the first node is opened. SystemSeam forwards the kernel requester's virtual calls to the
 * same free functions, so both routes behave alike.
 */
#include "Linux/xdrv/XdrvSystem.h"

#include "Linux/xdrv/XServerHeaders.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "kernel/KmProtocol.h"

namespace {

constexpr MUINT32 kPageBytes = 4096;
constexpr MUINT32 kRootBytes = 256;

char g_szRoot[kRootBytes] = "";
MINT32 g_iNodeGroup = -1;
MUINT32 g_uiNodeMode = 0;

MUINT32 PageRound(MUINT32 uiLength) {
    // 0 marks an overflow: 4097 gives 8192 and 0xFFFFF000 stays as it is, while 0xFFFFF001 would
    // wrap and gives 0. A length of 0 also gives 0.
    return uiLength > 0xFFFFFFFFu - (kPageBytes - 1) ? 0 : (uiLength + kPageBytes - 1) & ~(kPageBytes - 1);
}

// The system path below the root; false when it does not fit.
bool RootedPath(char* pszOut, size_t uiBytes, const char* pszPath) {
    const int n = snprintf(pszOut, uiBytes, "%s%s", g_szRoot, pszPath);
    // snprintf returns the length it wanted to write, so a value of uiBytes or more means the path
    // was cut and would name another file.
    return n > 0 && static_cast<size_t>(n) < uiBytes;
}

FILE* OpenRooted(const char* pszPath) {
    char szPath[512];
    return RootedPath(szPath, sizeof szPath, pszPath) ? fopen(szPath, "r") : nullptr;
}

// One transfer of `n` bytes at the offset of a device's configuration file.
MINT32 ConfigTransfer(MUINT32 uiTag, MUINT32 uiOffset, void* pvData, MUINT32 n, bool bWrite) {
    char szName[64];
    // Tag 0x100 gives 0000:01:00.0 and tag 0xFFF9 gives 0000:ff:1f.1.
    snprintf(szName, sizeof szName, "/sys/bus/pci/devices/%04x:%02x:%02x.%1u/config", 0u, (uiTag >> 8) & 0xFF,
             (uiTag >> 3) & 0x1F, uiTag & 7);
    char szPath[512];
    if (!RootedPath(szPath, sizeof szPath, szName)) return ENAMETOOLONG;
    const int iFd = open(szPath, bWrite ? O_WRONLY : O_RDONLY);
    if (iFd < 0) return errno;
    MINT32 iError = 0;
    MUINT8* puc = static_cast<MUINT8*>(pvData);
    // A short transfer continues where it stopped. A result of 0 becomes EIO, since it makes no
    // progress and the loop would otherwise never end. After an error part of the bytes may
    // already have been moved.
    for (MUINT32 uiDone = 0; uiDone < n && iError == 0;) {
        const off_t oAt = static_cast<off_t>(uiOffset) + uiDone;
        const ssize_t r =
            bWrite ? pwrite(iFd, puc + uiDone, n - uiDone, oAt) : pread(iFd, puc + uiDone, n - uiDone, oAt);
        if (r <= 0)
            iError = r < 0 ? errno : EIO;
        else
            uiDone += static_cast<MUINT32>(r);
    }
    close(iFd);
    return iError;
}

// The major number listed for the driver in /proc/devices, 0 when none.
MUINT32 FindMajor() {
    FILE* poFile = OpenRooted("/proc/devices");
    if (poFile == nullptr) {
        LogPrintf(LOG_LEVEL_ERROR, "Fail to open /proc/devices (errno: %i)\n", errno);
        LogPrintf(LOG_LEVEL_ERROR, "Failed to retrieve major device number for driver %s\n", KM_NODE_NAME);
        return 0;
    }
    char szLine[256];
    MUINT32 uiMajor = 0;
    bool bFound = false;
    while (!bFound && fgets(szLine, sizeof szLine, poFile) != nullptr) {
        // The first line containing the name decides: if no number can be read from it, the search
        // still ends and the result is 0.
        if (strstr(szLine, KM_NODE_NAME) == nullptr) continue;
        bFound = true;
        if (sscanf(szLine, "%u", &uiMajor) != 1) uiMajor = 0;
    }
    fclose(poFile);
    if (bFound && uiMajor != 0)
        LogPrintf(LOG_LEVEL_INFO, "Device driver uses %u as its major number\n", uiMajor);
    else
        LogPrintf(LOG_LEVEL_ERROR, "Failed to retrieve major device number for driver %s\n", KM_NODE_NAME);
    return bFound ? uiMajor : 0;
}

class SystemSeam final : public KmDeviceSeam {
public:
    MBOOL LoadKernelModule() override { return XdrvLoadKernelModule(); }
    MINT32 OpenDevice(MUINT32 uiNumber) override { return XdrvOpenDevice(uiNumber); }
    void CloseDevice(MINT32 iNode) override { XdrvCloseDevice(iNode); }
    MINT32 Ioctl(MINT32 iNode, MUINT32 uiRequest, void* pvArgument) override {
        // Callers of the seam see only 0 or -1, so a positive ioctl result also counts as a
        // failure.
        return XdrvIoctl(iNode, uiRequest, pvArgument) == 0 ? 0 : -1;
    }
    void* MapDevice(MINT32 iNode, MUINT32 uiLength, MUINT32 uiOffset) override {
        // The seam takes the length first, XdrvMapDevice the offset. Both have the same type, so
        // the compiler would not notice a swap.
        return XdrvMapDevice(iNode, uiOffset, uiLength);
    }
    void UnmapDevice(void* pvAddress, MUINT32 uiLength) override { XdrvUnmapDevice(pvAddress, uiLength); }
};

SystemSeam g_oSystemSeam;

}  // namespace

void XdrvSetSystemRoot(const char* pszRoot) {
    // A root of more than 255 characters is cut to fit the buffer.
    snprintf(g_szRoot, sizeof g_szRoot, "%s", pszRoot != nullptr ? pszRoot : "");
}
const char* XdrvSystemRoot() { return g_szRoot; }

void XdrvSetDeviceNodeAccess(MINT32 iGroup, MUINT32 uiMode) {
    g_iNodeGroup = iGroup;
    g_uiNodeMode = uiMode;
}

// A given 0777 becomes 0666; set-id and sticky bits pass through.
MUINT32 XdrvDeviceNodeMode() { return g_uiNodeMode != 0 ? (g_uiNodeMode & 07777 & ~0111u) : 0660; }

MBOOL XdrvIsKernelModuleLoaded() {
    FILE* poFile = OpenRooted("/proc/modules");
    if (poFile == nullptr) return MFALSE;
    char szLine[4096];
    MBOOL bFound = MFALSE;
    while (!bFound && fgets(szLine, sizeof szLine, poFile) != nullptr) {
        // Only the module's own name is searched. The rest of the line can name modules that
        // depend on it, which would give false matches.
        szLine[strcspn(szLine, " \t\n")] = '\0';
        bFound = strstr(szLine, KM_NODE_NAME) != nullptr ? MTRUE : MFALSE;
    }
    fclose(poFile);
    return bFound;
}

MBOOL XdrvLoadKernelModule() {
    if (XdrvIsKernelModuleLoaded()) return MTRUE;
    return xf86LoadKernelModule(KM_NODE_NAME) != 0 ? MTRUE : MFALSE;
}

MBOOL XdrvMakeDeviceNode(const char* pszPath, MUINT32 uiMinor) {
    const MUINT32 uiMajor = FindMajor();
    if (uiMajor == 0) return MFALSE;
    char szPath[512];
    if (!RootedPath(szPath, sizeof szPath, pszPath)) return MFALSE;
    const dev_t oDevice = makedev(uiMajor, uiMinor);
    const MUINT32 uiMode = XdrvDeviceNodeMode();
    // A successful stat leaves errno alone. A stale ENOENT would then skip the unlink below, and
    // mknod would fail on the existing file.
    errno = 0;
    struct stat oStat;
    const bool bExists = stat(szPath, &oStat) == 0;
    // A node that already has the right type and numbers is kept. Anything else at the path is
    // removed first, and a missing file goes straight to mknod.
    if (!(bExists && S_ISCHR(oStat.st_mode) && oStat.st_rdev == oDevice)) {
        if (errno != ENOENT && unlink(szPath) != 0) return MFALSE;
        if (mknod(szPath, S_IFCHR | uiMode, oDevice) != 0) return MFALSE;
    }
    const gid_t oGroup = g_iNodeGroup < 0 ? 0 : static_cast<gid_t>(g_iNodeGroup);
    // Runs for kept nodes too, so a changed group or mode takes effect. The chmod is needed after
    // mknod because the umask may have removed mode bits, and it follows chown because chown can
    // clear set-id bits.
    if (chown(szPath, 0, oGroup) != 0 || chmod(szPath, uiMode) != 0) return MFALSE;
    return MTRUE;
}

MINT32 XdrvOpenDevice(MUINT32 uiNumber) {
    char szName[16];
    const int n = snprintf(szName, sizeof szName, "%s/%s%u", KM_NODE_DIRECTORY, KM_NODE_NAME, uiNumber);
    // Names of more than 13 characters are refused, although the buffer could hold 15.
    if (n < 0 || n > 13) return -1;
    // The result is not tested: an existing node may still open when this process may not create
    // or change it, so open decides.
    XdrvMakeDeviceNode(szName, uiNumber);
    char szPath[512];
    if (!RootedPath(szPath, sizeof szPath, szName)) return -1;
    const int iNode = open(szPath, O_RDWR | O_NONBLOCK);
    if (iNode < 0) {
        LogPrintf(LOG_LEVEL_ERROR, "can't open %s\n", szName);
        return -1;
    }
    return iNode;
}

void XdrvCloseDevice(MINT32 iNode) {
    if (iNode >= 0) close(iNode);
}

MINT32 XdrvIoctl(MINT32 iNode, MUINT32 uiRequest, void* pvArgument) {
    return ioctl(iNode, static_cast<unsigned long>(uiRequest), pvArgument);
}

void* XdrvMapDevice(MINT32 iNode, MUINT32 uiOffset, MUINT32 uiSize) {
    const MUINT32 uiBytes = PageRound(uiSize);
    // Covers both a size of 0 and one too large to round.
    if (uiBytes == 0) return nullptr;
    void* pv = mmap(nullptr, uiBytes, PROT_READ | PROT_WRITE, MAP_SHARED, iNode, static_cast<off_t>(uiOffset));
    return pv != MAP_FAILED ? pv : nullptr;
}

void XdrvUnmapDevice(void* pvAddress, MUINT32 uiSize) {
    // The size must be the one given to XdrvMapDevice, so that the same rounding covers the whole
    // mapping.
    if (pvAddress != nullptr && PageRound(uiSize) != 0) munmap(pvAddress, PageRound(uiSize));
}

KmDeviceSeam* XdrvDeviceSeam() { return &g_oSystemSeam; }

// The configuration accessors differ only in width and direction. Bytes move as they lie in
// memory, without a swap.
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

void XdrvDelayUs(MUINT32 uiMicroseconds) {
    if (uiMicroseconds == 0) return;
    // Nanoseconds of the monotonic clock, so that at least n + 1 whole
    // microseconds pass (a microsecond clock could end a tick early).
    const MINT64 llWait = (static_cast<MINT64>(uiMicroseconds) + 1) * 1000;
    struct timespec oStart;
    clock_gettime(CLOCK_MONOTONIC, &oStart);
    for (;;) {
        struct timespec oNow;
        clock_gettime(CLOCK_MONOTONIC, &oNow);
        const MINT64 llElapsed =
            (static_cast<MINT64>(oNow.tv_sec) - oStart.tv_sec) * 1000000000 + (oNow.tv_nsec - oStart.tv_nsec);
        if (llElapsed < 0 || llElapsed >= llWait) return;
    }
}

MBOOL XdrvMemFence() {
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    return MTRUE;
}

MUINT32 XdrvGetPid() { return static_cast<MUINT32>(getpid()); }

void* QarnOsAlloc(MUINT32 uiSize) { return malloc(uiSize); }
void QarnOsFree(void* pvBlock) { free(pvBlock); }

void LogPrintfV(MUINT32 uiLevel, const char* pszFormat, va_list args) { LogVPrintf(uiLevel, pszFormat, args); }

void XdrvLog(MUINT32 uiLevel, const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    LogVPrintf(uiLevel, pszFormat, args);
    va_end(args);
}
