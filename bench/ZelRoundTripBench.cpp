// The "XFree86-ZEL" extension in Debian's X server (the test build of the
// module on the simulated board, kernel-module requester): round trips of
// GetDrawableInfo (request 9) for a mapped window made a GL drawable, beside
// round trips of the extension's QueryVersion (request 0), over one raw
// protocol connection to the server's local socket.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef R7V_XORG_MODULE_DIR
namespace {

// One X server for the benchmarks of this file, ended at process exit.
class BenchServer {
public:
    static BenchServer& Get() {
        static BenchServer s;
        return s;
    }
    // The display (":N"), empty when no server came up.
    const std::string& Display() const { return display_; }

private:
    BenchServer() {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0) return;
        if (pipe(fromChild) != 0) {
            close(toChild[0]);
            close(toChild[1]);
            return;
        }
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
            execl("/bin/bash", "bash", R7V_BENCH_XORG_SCRIPT, R7V_XORG_MODULE_DIR, "kernel",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        keep_ = toChild[1];
        char line[64] = {};
        std::size_t n = 0;
        while (n + 1 < sizeof line) {
            const ssize_t got = read(fromChild[0], line + n, 1);
            if (got <= 0 || line[n] == '\n') break;
            ++n;
        }
        close(fromChild[0]);
        line[n] = 0;
        if (line[0] == ':') display_ = line;
    }
    ~BenchServer() {
        // Closing its input ends the script, whose exit ends the server.
        if (keep_ >= 0) close(keep_);
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    pid_t pid_ = -1;
    int keep_ = -1;
    std::string display_;
};

// A little-endian raw protocol connection.
class Connection {
public:
    explicit Connection(const std::string& display) {
        const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        const std::uint8_t setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        if (!Send(setup, sizeof setup)) return;
        std::uint8_t head[8];
        if (!Read(head, 8) || head[0] != 1) return;
        std::vector<std::uint8_t> body(std::size_t(U16(head + 6)) * 4);
        if (!Read(body.data(), body.size()) || body.size() < 40) return;
        idBase_ = U32(body.data() + 4);
        const std::size_t vendor = U16(body.data() + 16), formats = body[21];
        const std::size_t screen = 32 + ((vendor + 3) & ~std::size_t(3)) + 8 * formats;
        if (body.size() < screen + 4) return;
        root_ = U32(body.data() + screen);
        ok_ = true;
    }
    ~Connection() {
        if (fd_ >= 0) close(fd_);
    }
    bool Ok() const { return ok_; }
    std::uint32_t NewId() { return idBase_ + ++ids_; }
    std::uint32_t Root() const { return root_; }

    // Sends a request of `words` (the header word first, length filled in).
    bool Send(std::vector<std::uint32_t> words) {
        words[0] = (words[0] & 0xFFFFu) | std::uint32_t(words.size()) << 16;
        return Send(words.data(), words.size() * 4);
    }
    // A round trip: the request, then its reply (or error) read whole.
    // Answers the reply's first byte (1 reply, 0 error), -1 on a broken link.
    int RoundTrip(const std::vector<std::uint32_t>& words) {
        if (!Send(words)) return -1;
        std::uint8_t packet[32];
        if (!Read(packet, 32)) return -1;
        if (packet[0] == 1) {
            reply_.resize(std::size_t(U32(packet + 4)) * 4);
            if (!reply_.empty() && !Read(reply_.data(), reply_.size())) return -1;
        }
        std::memcpy(last_, packet, 32);
        return packet[0];
    }
    const std::uint8_t* Last() const { return last_; }

private:
    static std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
    static std::uint32_t U32(const std::uint8_t* p) {
        return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
    }
    bool Send(const void* p, std::size_t n) { return write(fd_, p, n) == static_cast<ssize_t>(n); }
    bool Read(void* p, std::size_t n) {
        auto* b = static_cast<std::uint8_t*>(p);
        while (n != 0) {
            const ssize_t got = read(fd_, b, n);
            if (got <= 0) return false;
            b += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }
    int fd_ = -1;
    bool ok_ = false;
    std::uint32_t idBase_ = 0, ids_ = 0, root_ = 0;
    std::vector<std::uint8_t> reply_;
    std::uint8_t last_[32] = {};
};

// The connection with the extension's major opcode and a mapped 256 x 256
// window made a GL drawable; null (and the reason in `why`) when the server
// or the extension is not there.
struct ZelClient {
    Connection c;
    std::uint32_t major = 0, window = 0;
    explicit ZelClient(const std::string& display) : c(display) {}
};

ZelClient* Client(const char** why) {
    static ZelClient* client = []() -> ZelClient* {
        const std::string& display = BenchServer::Get().Display();
        if (display.empty()) return nullptr;
        auto* z = new ZelClient(display);
        if (!z->c.Ok()) return z;
        // QueryExtension (core request 98) of "XFree86-ZEL".
        const char name[12] = "XFree86-ZEL";
        std::vector<std::uint32_t> q = {98u, 11u, 0, 0, 0};
        std::memcpy(&q[2], name, 11);
        if (z->c.RoundTrip(q) != 1 || z->c.Last()[8] != 1) return z;
        z->major = z->c.Last()[9];
        // CreateWindow (1) InputOutput, copying depth and visual; MapWindow (8).
        z->window = z->c.NewId();
        if (!z->c.Send({1u, z->window, z->c.Root(), 0u, 256u | 256u << 16, 1u << 16, 0u, 0u}) ||
            !z->c.Send({8u, z->window}))
            return z;
        // CreateDrawable (7) on screen 0.
        if (z->c.RoundTrip({z->major | 7u << 8, 0u, z->window}) != 1) z->window = 0;
        return z;
    }();
    *why = client == nullptr     ? "the X server did not start"
           : !client->c.Ok()     ? "no connection to the X server"
           : client->major == 0  ? "the server has no XFree86-ZEL extension"
           : client->window == 0 ? "CreateDrawable failed"
                                 : nullptr;
    return *why == nullptr ? client : nullptr;
}

void RoundTrips(benchmark::State& state, std::uint32_t minor, bool withDrawable) {
    const char* why = nullptr;
    ZelClient* z = Client(&why);
    if (z == nullptr) {
        state.SkipWithError(why);
        return;
    }
    const std::vector<std::uint32_t> request = withDrawable
                                                   ? std::vector<std::uint32_t>{z->major | minor << 8, 0u, z->window}
                                                   : std::vector<std::uint32_t>{z->major | minor << 8};
    for (auto _ : state) {
        if (z->c.RoundTrip(request) != 1) {
            state.SkipWithError("the request did not answer a reply");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void ZelGetDrawableInfoRoundTrip(benchmark::State& state) { RoundTrips(state, 9, true); }
BENCHMARK(ZelGetDrawableInfoRoundTrip)->Unit(benchmark::kMicrosecond);

void ZelQueryVersionRoundTrip(benchmark::State& state) { RoundTrips(state, 0, false); }
BENCHMARK(ZelQueryVersionRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
#endif
