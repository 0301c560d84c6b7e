// Runs a fuzz target's entry once over each input of the files and folders
// (searched recursively) named on the command line: the suite's regression
// run over the corpora kept in the tree, built without libFuzzer. Each input
// lies in a block of exactly its length, as libFuzzer gives it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// The leak checker's entry, present when the program is linked with the
// sanitizers' runtime (this file itself may be compiled without them, as in
// the sanitized twins of the plain build).
extern "C" void __lsan_do_leak_check() __attribute__((weak));

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path p(argv[i]);
        if (fs::is_directory(p)) {
            for (const auto& e : fs::recursive_directory_iterator(p))
                if (e.is_regular_file()) inputs.push_back(e.path());
        } else if (fs::is_regular_file(p)) {
            inputs.push_back(p);
        } else {
            std::fprintf(stderr, "%s: no such input\n", argv[i]);
            return 1;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs\n");
        return 1;
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), block.get());
        LLVMFuzzerTestOneInput(block.get(), bytes.size());
    }
    std::printf("%zu inputs\n", inputs.size());
    // Leaks are looked for now, while a target's set-up kept for the whole
    // process (a server, a board) is still reachable: what the inputs left
    // behind is reported, the set-up is not, and the check at exit, after
    // the static objects went, does not run again.
    if (__lsan_do_leak_check != nullptr) __lsan_do_leak_check();
    return 0;
}
