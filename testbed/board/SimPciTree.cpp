/*
 * Builds 256-byte configuration images and keeps each as a file in a directory tree. The files are
 * the only copy of the bytes: reads and writes load the image from disk again, so changes made
 * through the files by others are seen. The in-memory list only records what Add placed, in order,
 * for the dump.
 */
#include "testbed/board/SimPciTree.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tb {
namespace {

// Stores low byte first, as configuration space does. The caller keeps the offset in range, since
// the vector is indexed unchecked.
void Put16(std::vector<std::uint8_t>& c, unsigned at, std::uint16_t v) {
    c[at] = std::uint8_t(v);
    c[at + 1] = std::uint8_t(v >> 8);
}
void Put32(std::vector<std::uint8_t>& c, unsigned at, std::uint32_t v) {
    for (unsigned i = 0; i < 4; ++i) c[at + i] = std::uint8_t(v >> (8 * i));
}

// Status: capability list; power management at 0x40, then PCI Express.
void PutExpress(std::vector<std::uint8_t>& c, const SimPciFunction& f) {
    c[0x06] |= 0x10;
    c[0x34] = SimPciTree::kPmOffset;
    const unsigned pm = SimPciTree::kPmOffset, pe = SimPciTree::kExpressOffset;
    c[pm] = 0x01;
    // The chain runs from the pointer at 0x34 to 0x40, then 0x60, where a next pointer of 0 ends
    // it.
    c[pm + 1] = std::uint8_t(pe);
    Put16(c, pm + 2, 0x0003);
    c[pe] = 0x10;
    c[pe + 1] = 0;
    // Version 2 sits in the low four bits and the type above it, so a root port (4) gives 0x0042.
    Put16(c, pe + 2, std::uint16_t(0x0002 | (f.expressType & 0xF) << 4));
    Put32(c, pe + 4, f.payloadCapability & 7u);
    // Payload control 1 with read request 2 gives 0x2020.
    Put16(c, pe + 8, std::uint16_t((f.payloadControl & 7u) << 5 | (f.readRequest & 7u) << 12));
}

std::vector<std::uint8_t> Image(const SimPciFunction& f) {
    std::vector<std::uint8_t> c(SimPciTree::kSize, 0);
    Put16(c, 0x00, f.vendor);
    Put16(c, 0x02, f.deviceId);
    // The shift leaves the revision byte at 0x08 zero and puts the base class in 0x0B.
    Put32(c, 0x08, f.classCode << 8);
    c[0x0E] = f.headerType;
    // Bit 7 is masked off so that a multi-function bridge, 0x81, still gets its bus numbers.
    if ((f.headerType & 0x7F) == 1) {
        c[0x18] = f.bus;
        c[0x19] = f.secondary;
        c[0x1A] = f.subordinate;
    }
    if (f.expressType >= 0) PutExpress(c, f);
    return c;
}

}  // namespace

SimPciTree::SimPciTree() {
    // On a memory file system when there is one, as sysfs is.
    const std::filesystem::path parent =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (parent / "r7v-pci-XXXXXX").string();
    // mkdtemp replaces the X's inside the string's own buffer, so pattern then holds the name
    // really created.
    if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
    std::filesystem::create_directories(root_ + "/sys/bus/pci/devices");
}

SimPciTree::SimPciTree(const std::string& root) : root_(root), owned_(false) {
    std::filesystem::create_directories(root_ + "/sys/bus/pci/devices");
}

SimPciTree::~SimPciTree() {
    std::error_code ec;
    // A tree given an existing root leaves it in place. The error code keeps a failed removal from
    // throwing out of the destructor.
    if (owned_ && !root_.empty()) std::filesystem::remove_all(root_, ec);
}

std::string SimPciTree::Path(unsigned bus, unsigned device, unsigned function) const {
    char name[64];
    std::snprintf(name, sizeof name, "/sys/bus/pci/devices/0000:%02x:%02x.%u", bus, device, function);
    return root_ + name;
}

// Adding the same address twice overwrites the file but lists the function twice in the dump.
void SimPciTree::Add(const SimPciFunction& f) {
    const std::string dir = Path(f.bus, f.device, f.function);
    std::filesystem::create_directories(dir);
    const std::vector<std::uint8_t> c = Image(f);
    std::ofstream(dir + "/config", std::ios::binary).write(reinterpret_cast<const char*>(c.data()), c.size());
    functions_.push_back(f);
}

void SimPciTree::AddExpress(const SimPciFunction& f) {
    // Starting from the stored image keeps the identity and header fields; only the capability
    // bytes change. The function's directory must exist, because opening the file does not create
    // it.
    std::vector<std::uint8_t> c = Config(f.bus, f.device, f.function);
    PutExpress(c, f);
    std::ofstream(Path(f.bus, f.device, f.function) + "/config", std::ios::binary)
        .write(reinterpret_cast<const char*>(c.data()), c.size());
}

std::vector<std::uint8_t> SimPciTree::Config(unsigned bus, unsigned device, unsigned function) const {
    // Prefilled with ones, so an absent function reads as all 0xFF, like an empty slot, and a
    // short file keeps 0xFF in its tail.
    std::vector<std::uint8_t> c(kSize, 0xFF);
    std::ifstream(Path(bus, device, function) + "/config", std::ios::binary)
        .read(reinterpret_cast<char*>(c.data()), c.size());
    return c;
}

std::uint32_t SimPciTree::Read32(unsigned bus, unsigned device, unsigned function, unsigned offset) const {
    const std::vector<std::uint8_t> c = Config(bus, device, function);
    std::uint32_t v = 0;
    // Bytes past the end contribute zero: offset 254 yields just two bytes, in the low half.
    for (unsigned i = 0; i < 4 && offset + i < c.size(); ++i) v |= std::uint32_t(c[offset + i]) << (8 * i);
    return v;
}

void SimPciTree::Write32(unsigned bus, unsigned device, unsigned function, unsigned offset, std::uint32_t value) {
    std::vector<std::uint8_t> c = Config(bus, device, function);
    // A write that would cross the end is dropped whole. Others store all four bytes plainly, with
    // no read-only bits.
    if (offset + 4 > c.size()) return;
    Put32(c, offset, value);
    std::ofstream(Path(bus, device, function) + "/config", std::ios::binary)
        .write(reinterpret_cast<const char*>(c.data()), c.size());
}

std::string SimPciTree::LspciDump() const {
    std::string out;
    char line[80];
    for (const SimPciFunction& f : functions_) {
        std::snprintf(line, sizeof line, "%02x:%02x.%u device\n", f.bus, f.device, f.function);
        out += line;
        const std::vector<std::uint8_t> c = Config(f.bus, f.device, f.function);
        for (unsigned row = 0; row < kSize; row += 16) {
            int n = std::snprintf(line, sizeof line, "%02x:", row);
            // n is the append position; a full row takes 51 characters. With the capabilities
            // present, row 40 begins "40: 01 60 03 00".
            for (unsigned i = 0; i < 16; ++i) n += std::snprintf(line + n, sizeof line - n, " %02x", c[row + i]);
            out += line;
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

}  // namespace tb
