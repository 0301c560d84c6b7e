/*
 * Finds or loads the kernel module, opens its device nodes, and carries ioctls and memory maps to
 * them through plain system calls. A stateless seam object forwards each of its virtual calls to
 * the matching free function, so callers through the seam and direct callers share one path. Map
 * and unmap round the length with the same helper, so an unmap must be given the length used for
 * the map.
 */
#include "Linux/xdrv/XdrvDevice.h"

#include "Linux/xdrv/XServerHeaders.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "core/runtime/LogPrintf.h"
#include "kernel/KmProtocol.h"

// The server's kernel-module loader (its OS-support layer, outside the
// headers the driver includes).
extern "C" int xf86LoadKernelModule(const char* pszName);

namespace {

constexpr MUINT32 kPageBytes = 4096;

MUINT32 PageRound(MUINT32 uiLength) {
    // 1 gives 4096, 4096 stays and 4097 gives 8192. A length above 0xFFFFF000 would wrap round, so
    // it gives 0, which the map call turns into null.
    return uiLength > 0xFFFFFFFFu - (kPageBytes - 1) ? 0 : (uiLength + kPageBytes - 1) & ~(kPageBytes - 1);
}

// The major number of the module's character devices, -1 when not listed.
int FindMajor() {
    FILE* poFile = fopen("/proc/devices", "r");
    if (poFile == nullptr) return -1;
    char szLine[128];
    int iMajor = -1;
    while (iMajor < 0 && fgets(szLine, sizeof szLine, poFile) != nullptr) {
        int iNumber = 0;
        char szName[64];
        // Heading lines do not start with a number and fail the two-field scan, so they are passed
        // over.
        if (sscanf(szLine, "%d %63s", &iNumber, szName) == 2 && strcmp(szName, KM_NODE_NAME) == 0) iMajor = iNumber;
    }
    fclose(poFile);
    return iMajor;
}

class SystemSeam final : public KmDeviceSeam {
public:
    MBOOL LoadKernelModule() override { return XdrvLoadKernelModule(); }
    MINT32 OpenDevice(MUINT32 uiNumber) override { return XdrvOpenDevice(uiNumber); }
    void CloseDevice(MINT32 iNode) override { XdrvCloseDevice(iNode); }
    MINT32 Ioctl(MINT32 iNode, MUINT32 uiRequest, void* pvArgument) override {
        return XdrvIoctl(iNode, uiRequest, pvArgument);
    }
    void* MapDevice(MINT32 iNode, MUINT32 uiLength, MUINT32 uiOffset) override {
        return XdrvMapDevice(iNode, uiLength, uiOffset);
    }
    void UnmapDevice(void* pvAddress, MUINT32 uiLength) override { XdrvUnmapDevice(pvAddress, uiLength); }
};

SystemSeam g_oSystemSeam;

}  // namespace

MBOOL XdrvLoadKernelModule() {
    FILE* poFile = fopen("/proc/modules", "r");
    if (poFile != nullptr) {
        char szLine[256];
        MBOOL bFound = MFALSE;
        // The blank after the name is checked too, so a module whose name merely begins with this
        // one does not count.
        const size_t uiName = strlen(KM_NODE_NAME);
        while (!bFound && fgets(szLine, sizeof szLine, poFile) != nullptr)
            bFound = strncmp(szLine, KM_NODE_NAME, uiName) == 0 && szLine[uiName] == ' ';
        fclose(poFile);
        if (bFound) return MTRUE;
    }
    return xf86LoadKernelModule(KM_NODE_NAME) != 0 ? MTRUE : MFALSE;
}

MINT32 XdrvOpenDevice(MUINT32 uiNumber) {
    char szName[64];
    snprintf(szName, sizeof szName, "%s/%s%u", KM_NODE_DIRECTORY, KM_NODE_NAME, uiNumber);
    struct stat oStat;
    if (stat(szName, &oStat) != 0) {
        const int iMajor = FindMajor();
        // mknod applies the process umask to the mode, so chmod sets it again. A failure here is
        // not reported; the open below then fails and logs it.
        if (iMajor >= 0 && mknod(szName, S_IFCHR | 0666, makedev(static_cast<unsigned>(iMajor), uiNumber)) == 0)
            chmod(szName, 0666);
    }
    const int iNode = open(szName, O_RDWR | O_NONBLOCK);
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
    // Any result other than 0, a positive one included, becomes -1.
    return ioctl(iNode, static_cast<unsigned long>(uiRequest), pvArgument) == 0 ? 0 : -1;
}

void* XdrvMapDevice(MINT32 iNode, MUINT32 uiLength, MUINT32 uiOffset) {
    const MUINT32 uiBytes = PageRound(uiLength);
    if (uiBytes == 0) return nullptr;
    void* pv = mmap(nullptr, uiBytes, PROT_READ | PROT_WRITE, MAP_SHARED, iNode, static_cast<off_t>(uiOffset));
    // mmap reports failure as MAP_FAILED, which is not null, so it is translated for callers that
    // test for null.
    return pv != MAP_FAILED ? pv : nullptr;
}

void XdrvUnmapDevice(void* pvAddress, MUINT32 uiLength) {
    if (pvAddress != nullptr) munmap(pvAddress, PageRound(uiLength));
}

KmDeviceSeam* XdrvDeviceSeam() { return &g_oSystemSeam; }
