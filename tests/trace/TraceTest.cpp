// The call trace: filtering by base name, indented lines, the trace file and
// its safe creation, bounded lines, and the allocation logger.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Linux/lib/resmgr/LogManager.h"
#include "Linux/lib/resmgr/MmAllocLogger.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/xserver/XServerLog.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A private directory for trace files and the two variables, set per test.
class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        char dirTemplate[] = "/tmp/r7v-trace-XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        dir = dirTemplate;
        unsetenv("sorvane_trace");
        unsetenv("sorvane_filename");
        // A LogEntry closes its scope on the process's manager: made here,
        // without a filter or file, it stays out of these tests' traces.
        ASSERT_NE(LogManager::GetInstance(), nullptr);
        tb::XLogClear();
    }
    void TearDown() override {
        unsetenv("sorvane_trace");
        unsetenv("sorvane_filename");
        std::string cleanup = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cleanup.c_str()), 0);
        GlobalAllocator::Release();
    }
    std::string Path(const char* name) const { return dir + "/" + name; }
    void TraceTo(const std::string& path, const char* filter) {
        setenv("sorvane_filename", path.c_str(), 1);
        if (filter != nullptr) setenv("sorvane_trace", filter, 1);
    }

    std::string dir;
};

TEST_F(TraceTest, OnlyFilesWhoseBaseNameIsInTheFilterAreTraced) {
    {
        LogManager unset;  // no filter: only the allocation logger's own file
        EXPECT_FALSE(unset.IsTraced("/src/lib/Bar.cpp"));
        EXPECT_TRUE(unset.IsTraced("/src/Linux/lib/resmgr/MmAllocLogger.cpp"));
        EXPECT_FALSE(unset.IsTraced(static_cast<const char*>(nullptr)));
    }
    setenv("sorvane_trace", "Foo.cpp Bar.cpp", 1);
    LogManager manager;
    struct {
        const char* file;
        bool traced;
    } cases[] = {
        {"/src/lib/Bar.cpp", true},   {"/src/lib/Baz.cpp", false},  {"Bar.cpp", true},
        {"Baz.cpp", false},           {"lib/Foo.cpp", true},        {"/Foo.cpp/Other.cpp", false},
        {"/x/MmAllocLogger.h", true}, {"/src/Bar.cpp.orig", false},
    };
    for (const auto& c : cases) EXPECT_EQ(manager.IsTraced(c.file) != 0, c.traced) << c.file;
    // The filter was read at creation; a later change has no effect.
    setenv("sorvane_trace", "Baz.cpp", 1);
    EXPECT_TRUE(manager.IsTraced("/src/lib/Bar.cpp"));
}

TEST_F(TraceTest, NestedScopesWriteIndentedLinesAtOnce) {
    std::string path = Path("trace.txt");
    TraceTo(path, "A.cpp B.cpp");
    LogManager manager;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);  // created empty at first use
    EXPECT_EQ(info.st_size, 0);

    LogEntry a("FunctionA", "/src/A.cpp");
    manager.EnterFonction(&a);
    EXPECT_EQ(ReadFile(path), "| FunctionA\n");  // flushed as soon as written
    EXPECT_EQ(manager.GetIndent(), 4);
    {
        LogEntry hidden("Hidden", "/src/C.cpp");  // not traced: no lines, no indentation
        manager.EnterFonction(&hidden);
        LogEntry b("FunctionB", "/src/B.cpp");
        manager.EnterFonction(&b);
        EXPECT_EQ(manager.GetIndent(), 8);
        manager.ExitFonction(&b);
        manager.ExitFonction(&hidden);
    }
    manager.ExitFonction(&a);
    EXPECT_EQ(ReadFile(path), "| FunctionA\n    | FunctionB\n    /\n/\n");
    EXPECT_EQ(manager.GetIndent(), 0);
}

TEST_F(TraceTest, WithoutAFileLinesGoToStandardOutput) {
    setenv("sorvane_trace", "Solo.cpp", 1);
    LogManager manager;
    LogEntry solo("Solo", "Solo.cpp");
    ::testing::internal::CaptureStdout();
    manager.EnterFonction(&solo);
    manager.ExitFonction(&solo);
    // An unbalanced exit goes negative; lines then start in column 0.
    manager.ExitFonction(&solo);
    manager.Log("after", "Solo.cpp");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "| Solo\n/\n/\n| after\n");
    EXPECT_EQ(manager.GetIndent(), -4);
}

TEST_F(TraceTest, TheTraceFileIsPrivateAndTruncated) {
    std::string path = Path("existing.txt");
    { std::ofstream(path) << "old contents\n"; }
    TraceTo(path, "T.cpp");
    { LogManager truncating; }
    EXPECT_EQ(ReadFile(path), "");

    std::string fresh = Path("fresh.txt");
    mode_t saved = umask(0);
    TraceTo(fresh, "T.cpp");
    { LogManager creating; }
    umask(saved);
    struct stat info {};
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(TraceTest, ASymbolicLinkAtTheTracePathIsNotFollowed) {
    std::string target = Path("target.txt");
    { std::ofstream(target) << "precious\n"; }
    std::string link = Path("trace.lnk");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    TraceTo(link, "L.cpp");
    LogManager manager;
    ::testing::internal::CaptureStdout();
    manager.Log("line", "L.cpp");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "| line\n");  // standard output instead
    EXPECT_EQ(ReadFile(target), "precious\n");
}

TEST_F(TraceTest, OverlongTextsAreCutToTheLineBuffer) {
    std::string path = Path("long.txt");
    TraceTo(path, "Long.cpp");
    LogManager manager;
    std::string huge(5000, 'x');
    manager.Log(huge.c_str(), "Long.cpp");
    for (int i = 0; i < 300; ++i) manager.Indent();  // 1200 columns: deeper than allowed
    manager.Log("deep", "Long.cpp");
    std::string text = ReadFile(path);
    std::string first = text.substr(0, text.find('\n'));
    EXPECT_EQ(first.size(), 1023u);
    EXPECT_EQ(first.substr(0, 4), "| xx");
    std::string second = text.substr(first.size() + 1);
    EXPECT_EQ(second, std::string(1023, ' ') + "\n");
    ASSERT_FALSE(tb::XLogMessages().empty());  // the nesting error is reported
    EXPECT_NE(tb::XLogMessages().back().text.find("m_ioffset < 900"), std::string::npos);

    tb::XLogClear();
    LogEntry entry(huge.c_str(), "Long.cpp");
    EXPECT_EQ(std::string(entry.GetMessage()), std::string(1023, 'x'));
    ASSERT_EQ(tb::XLogMessages().size(), 1u);
    EXPECT_NE(tb::XLogMessages()[0].text.find("strlen(pszMsg) < 1024"), std::string::npos);
    EXPECT_STREQ(entry.GetFilename(), "Long.cpp");
}

// Opens the process's trace through the scope macro; its own file is traced.
void Inner() { R7V_TRACE_SCOPE("Inner"); }
void Outer() {
    R7V_TRACE_SCOPE("Outer");
    Inner();
}

// Runs in a process of its own, so that the process's manager is made here,
// from this test's environment.
TEST(TraceProcess, TheProcessManagerIsMadeOnceFromTheEnvironment) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    char dirTemplate[] = "/tmp/r7v-trace-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    std::string path = std::string(dirTemplate) + "/process.txt";
    EXPECT_EXIT(
        {
            GlobalAllocator::Acquire();
            setenv("sorvane_filename", path.c_str(), 1);
            setenv("sorvane_trace", "TraceTest.cpp", 1);
            LogManager* manager = LogManager::GetInstance();
            bool same = manager != nullptr && LogManager::GetInstance() == manager;
            Outer();
            _exit(same && ReadFile(path) == "| Outer\n    | Inner\n    /\n/\n" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    unlink(path.c_str());
    rmdir(dirTemplate);
}

TEST(AllocLogger, KeepsTheFirstRecordOfABlockInAddressOrder) {
    GlobalAllocator::Acquire();
    {
        MmAllocLogger logger;
        int blocks[3];
        logger.Record(&blocks[2]);
        logger.Record(&blocks[0]);
        logger.Record(&blocks[1]);
        ASSERT_EQ(logger.GetCount(), 3u);
        const MmAllocRecord* first = logger.Find(&blocks[0]);
        ASSERT_NE(first, nullptr);
        EXPECT_GT(first->uiFrames, 0u);
        EXPECT_LE(first->uiFrames, MmAllocLogger::kMaxFrames);
        char** symbols = first->ppszSymbols;
        logger.Record(&blocks[0]);  // again: the first record stays
        EXPECT_EQ(logger.GetCount(), 3u);
        EXPECT_EQ(logger.Find(&blocks[0])->ppszSymbols, symbols);

        static int unrecorded;
        logger.Remove(&unrecorded);  // never recorded: nothing changes
        logger.Dump();
        EXPECT_EQ(logger.GetCount(), 3u);

        std::vector<MUINT64> order;
        logger.Visit(
            [](void* context, const MmAllocRecord& record) {
                static_cast<std::vector<MUINT64>*>(context)->push_back(record.ullAddress);
            },
            &order);
        ASSERT_EQ(order.size(), 3u);
        EXPECT_LT(order[0], order[1]);
        EXPECT_LT(order[1], order[2]);

        logger.Remove(&blocks[1]);
        EXPECT_EQ(logger.GetCount(), 2u);
        EXPECT_EQ(logger.Find(&blocks[1]), nullptr);
        EXPECT_NE(logger.Find(&blocks[2]), nullptr);
        // Many records: the table grows and stays ordered.
        static char many[1000];
        for (int i = 999; i >= 0; --i) logger.Record(&many[i]);
        EXPECT_EQ(logger.GetCount(), 1002u);
        order.clear();
        logger.Visit(
            [](void* context, const MmAllocRecord& record) {
                static_cast<std::vector<MUINT64>*>(context)->push_back(record.ullAddress);
            },
            &order);
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    }  // destroying it frees every record (the sanitizers check)
    EXPECT_NE(MmAllocLogger::GetInstance(), nullptr);
    EXPECT_EQ(MmAllocLogger::GetInstance(), MmAllocLogger::GetInstance());
    GlobalAllocator::Release();
}

}  // namespace
