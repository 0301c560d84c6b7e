// A sysfs-like PCI tree: one configuration file of 256 bytes per function at
// <root>/sys/bus/pci/devices/0000:BB:DD.F/config, as the X side's
// configuration functions read and write it with the system root set to
// <root>. Functions carry a power-management capability followed by a PCI
// Express capability (version 2) when they have one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tb {

struct SimPciFunction {
    std::uint8_t bus = 0, device = 0, function = 0;
    std::uint16_t vendor = 0x1D5A, deviceId = 0x0001;
    std::uint32_t classCode = 0x030000;  // base, sub-class, interface
    std::uint8_t headerType = 0;         // 1 a bridge; bit 7 a multi-function device
    std::uint8_t secondary = 0, subordinate = 0;
    // Device/port type of the PCI Express capability (0 endpoint, 4 root
    // port, 5 switch upstream, 6 switch downstream); negative: none.
    int expressType = -1;
    std::uint8_t payloadCapability = 0, payloadControl = 0;
    std::uint8_t readRequest = 2;  // the device control's maximum read request code
};

class SimPciTree {
public:
    static constexpr std::uint32_t kPmOffset = 0x40, kExpressOffset = 0x60, kSize = 256;

    // Makes a fresh tree below a new directory in /dev/shm (else the
    // temporary folder).
    SimPciTree();
    // A tree below an existing root, which stays when the tree goes.
    explicit SimPciTree(const std::string& root);
    ~SimPciTree();
    SimPciTree(const SimPciTree&) = delete;
    SimPciTree& operator=(const SimPciTree&) = delete;

    const std::string& Root() const { return root_; }
    void Add(const SimPciFunction& f);
    // Gives a function already in the tree the capabilities of `f`.
    void AddExpress(const SimPciFunction& f);

    std::vector<std::uint8_t> Config(unsigned bus, unsigned device, unsigned function) const;
    std::uint32_t Read32(unsigned bus, unsigned device, unsigned function, unsigned offset) const;
    void Write32(unsigned bus, unsigned device, unsigned function, unsigned offset, std::uint32_t value);

    // Every function's configuration image as `lspci -x` prints it, the form
    // `lspci -F` reads back.
    std::string LspciDump() const;

private:
    std::string Path(unsigned bus, unsigned device, unsigned function) const;

    std::string root_;
    bool owned_ = true;
    std::vector<SimPciFunction> functions_;
};

}  // namespace tb
