// FTP fetch and upload against pyftpdlib on 127.0.0.1 (on a port of its own, so every test
// also shows that the URL's port is used).
#include <filesystem>
#include <memory>
#include <ostream>

#include "test_servers.h"
#include "transfer_fixture.h"

namespace kolvane::test {
namespace {

using namespace std::string_literals;

const std::string kRootData = "root data\r\n\0binary\xff"s;

class FtpTest : public TransferTest {
protected:
    static void SetUpTestSuite() { s_server = std::make_unique<CFtpServer>(); }
    static void TearDownTestSuite() { s_server.reset(); }
    static CFtpServer& Server() { return *s_server; }
    static inline std::unique_ptr<CFtpServer> s_server;

    int FilesInTempDir() const {
        int files = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path())) ++files;
        return files;
    }
};

struct SFetchCase {
    const char* name;
    const char* user;
    const char* password;
    const char* serverDir;
    const char* serverFile;
    int outcome;
    std::string stored;  // expected local contents ("old copy" when the fetch failed)
    const char* entry;   // the start of the one expected error-log entry; nullptr: none
    friend void PrintTo(const SFetchCase& c, std::ostream* os) { *os << c.name; }
};

class FtpFetch : public FtpTest, public ::testing::WithParamInterface<SFetchCase> {};

TEST_P(FtpFetch, FetchesOrReports) {
    const SFetchCase& c = GetParam();
    WriteFileBytes(Server().Root() + "/data.txt", kRootData);
    WriteFileBytes(Server().Root() + "/pub/data.txt", "pub data\n");
    WriteFileBytes(Server().UserRoot() + "/mine.txt", "user data\n");
    CScanFile& f = AddScanFile(true, Server().BaseUrl() + "/ignored/path", c.serverDir, c.serverFile,
                               "local.txt");
    f.m_strUserId = c.user;
    f.m_strUserPw = c.password;
    dir.Write("local.txt", "old copy");

    EXPECT_EQ(Fetch(), c.outcome);
    EXPECT_EQ(Transfer().m_nLastFtp, c.outcome);
    EXPECT_EQ(Local("local.txt"), c.stored);
    if (c.entry) {
        EXPECT_EQ(EntryCount(), 1) << ErrorLog();
        EXPECT_EQ(ErrorLog().rfind(c.entry, 0), 0u) << ErrorLog();
    } else {
        EXPECT_EQ(ErrorLog(), "");
    }
    EXPECT_EQ(host.cursorDepth, 0);
    EXPECT_FALSE(Transfer().m_pSession);
    EXPECT_EQ(FilesInTempDir(), 2) << "a temporary file was left";  // local.txt and err.log
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpFetch,
    ::testing::Values(
        SFetchCase{"AnonymousRoot", "", "", "", "data.txt", 1, kRootData, nullptr},
        SFetchCase{"AnonymousInCapitals", "ANONYMOUS", "mail@x", "pub", "data.txt", 1, "pub data\n", nullptr},
        SFetchCase{"User", CFtpServer::kUser, CFtpServer::kPassword, "", "mine.txt", 1, "user data\n", nullptr},
        SFetchCase{"WrongPassword", CFtpServer::kUser, "nope", "", "mine.txt", 0, "old copy",
                   "Network failure for: mine.txt: "},
        // The server reports "/pub": the check writes its entry, and the file is still fetched.
        SFetchCase{"DirectoryReportedOtherwise", "", "", "pub/", "data.txt", 1, "pub data\n",
                   "Download Server Directory: 'pub/' does not exist!\r\nPath reset to '/pub'  ***"},
        SFetchCase{"MissingDirectoryFetchesFromInitial", "", "", "nodir", "data.txt", 1, kRootData,
                   "Download Server Directory: 'nodir' does not exist!\r\nPath reset to '/'  ***"},
        SFetchCase{"MissingFile", "", "", "pub", "nothere.txt", 0, "old copy",
                   "Failed to retrieve ftp file: nothere.txt  ***"}),
    CaseName());

TEST_F(FtpTest, StatusShowsProgressWithoutThePassword) {
    WriteFileBytes(Server().UserRoot() + "/mine.txt", "user data\n");
    CScanFile& f = AddScanFile(true, "ftp://ftpuser:hidden@127.0.0.1:" + std::to_string(Server().Port()), "",
                               "mine.txt", "local.txt");
    f.m_strUserId = CFtpServer::kUser;
    f.m_strUserPw = CFtpServer::kPassword;
    ASSERT_EQ(Fetch(), 1);
    std::vector<std::pair<int, std::string>> expected = {
        {0, "Connecting to ftp://127.0.0.1:" + std::to_string(Server().Port())}, {1, " "},
        {0, "Getting via ftp: mine.txt"}, {1, " "}};
    EXPECT_EQ(host.paneHistory, expected);
    EXPECT_GE(host.pumps, 2);
}

TEST_F(FtpTest, RefusedConnectionIsOneEntryAndThePassGoesOn) {
    WriteFileBytes(Server().Root() + "/data.txt", "second\n");
    AddScanFile(true, "ftp://127.0.0.1:" + std::to_string(FreePort()), "", "first.txt", "first.txt");
    AddScanFile(true, Server().BaseUrl(), "", "data.txt", "second.txt");
    dir.Write("first.txt", "old first");
    EXPECT_EQ(Fetch(), 1);  // the last FTP fetch succeeded
    EXPECT_EQ(EntryCount(), 1);
    EXPECT_EQ(ErrorLog().rfind("Network failure for: first.txt: ", 0), 0u) << ErrorLog();
    EXPECT_EQ(Local("first.txt"), "old first");
    EXPECT_EQ(Local("second.txt"), "second\n");
    EXPECT_EQ(host.cursorDepth, 0);
}

TEST_F(FtpTest, FileOverTheBoundFailsAndKeepsTheOldCopy) {
    WriteFileBytes(Server().Root() + "/big.txt", std::string(5000, 'b'));
    STransferLimits limits = Transfer().Limits();
    limits.maxBodyBytes = 1000;
    Transfer().SetLimits(limits);
    AddScanFile(true, Server().BaseUrl(), "", "big.txt", "big.txt");
    dir.Write("big.txt", "old big");
    EXPECT_EQ(Fetch(), 0);
    EXPECT_EQ(Local("big.txt"), "old big");
    EXPECT_EQ(EntryCount(), 1);
    EXPECT_EQ(ErrorLog().rfind("Network failure for: big.txt: ", 0), 0u) << ErrorLog();
}

TEST_F(FtpTest, InvalidUrlsAreReported) {
    AddScanFile(true, "http://127.0.0.1/", "", "a.txt", "a.txt");
    AddScanFile(true, "", "", "skipped.txt", "skipped.txt");
    EXPECT_EQ(Fetch(), 0);
    EXPECT_EQ(ErrorLog(), Entry("Invalid FTP URL for file: a.txt"));
}

struct SUploadCase {
    const char* name;
    bool renameOverExisting;
    const char* serverDir;
    const char* user;
    int result;
    const char* remote;  // where the file must arrive, below the account's home; nullptr: nowhere
    const char* entry;
    friend void PrintTo(const SUploadCase& c, std::ostream* os) { *os << c.name; }
};

class FtpUpload : public FtpTest, public ::testing::WithParamInterface<SUploadCase> {
protected:
    static void SetUpTestSuite() {}  // each case starts the server it needs
};

TEST_P(FtpUpload, StoresWholeOrReports) {
    const SUploadCase& c = GetParam();
    CFtpServer server(c.renameOverExisting);
    std::string home = *c.user ? server.UserRoot() : server.Root();
    std::filesystem::create_directories(home + "/www");
    WriteFileBytes(home + "/www/page.html", "old page");
    WriteFileBytes(home + "/page.html", "old page");
    // Without a scheme the URL is taken as FTP.
    SetUpload("127.0.0.1:" + std::to_string(server.Port()), c.serverDir, "page.html", "new page\r\n");
    if (*c.user) {
        doc.m_cmd.m_strUploadUserId = c.user;
        doc.m_cmd.m_strUploadPassword = CFtpServer::kPassword;
    }
    EXPECT_EQ(Upload(), c.result);
    if (c.remote) {
        EXPECT_EQ(ReadFile(home + "/" + c.remote), "new page\r\n");
    }
    EXPECT_EQ(ErrorLog(), c.entry ? Entry(c.entry) : "");
    // Nothing but the two pages and the directory stays on the server.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::recursive_directory_iterator(home)) ++entries;
    EXPECT_EQ(entries, 3);
    EXPECT_EQ(host.cursorDepth, 0);
    EXPECT_FALSE(Transfer().m_pSession);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpUpload,
    ::testing::Values(
        SUploadCase{"ExistingDirectory", true, "www", "", 1, "www/page.html", nullptr},
        SUploadCase{"User", true, "www", CFtpServer::kUser, 1, "www/page.html", nullptr},
        SUploadCase{"RenameOverExistingRefused", false, "www", "", 1, "www/page.html", nullptr},
        SUploadCase{"NoDirectory", true, "", "", 1, "page.html", nullptr},
        SUploadCase{"MissingDirectoryUploadsNothing", true, "nodir", "", 0, nullptr,
                    "Upload Server Directory: 'nodir' does not exist!\r\nPath reset to '/'"},
        // A "~" directory is never checked: the file goes where the server stays.
        SUploadCase{"TildeDirectoryNotChecked", true, "~ftp/www", "", 1, "page.html", nullptr}),
    CaseName());

TEST_F(FtpTest, UploadOfMissingLocalFileFails) {
    SetUpload(Server().BaseUrl(), "", "page.html", "x");
    doc.m_cmd.m_strOutputName = "absent.html";
    EXPECT_EQ(Upload(), 0);
    EXPECT_EQ(ErrorLog(), Entry("Failed to upload file: page.html"));
    EXPECT_FALSE(std::filesystem::exists(Server().Root() + "/page.html"));
}

}  // namespace
}  // namespace kolvane::test
