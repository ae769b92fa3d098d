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
    CScanFile& f = AddScanFile(true, Server().BaseUrl() + "/ignored/path", c.serverDir,
                               c.serverFile, "local.txt");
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
        SFetchCase{"AnonymousInCapitals", "ANONYMOUS", "mail@x", "pub", "data.txt", 1, "pub data\n",
                   nullptr},
        SFetchCase{"User", CFtpServer::kUser, CFtpServer::kPassword, "", "mine.txt", 1,
                   "user data\n", nullptr},
        SFetchCase{"WrongPassword", CFtpServer::kUser, "nope", "", "mine.txt", 0, "old copy",
                   "Network failure for: mine.txt: "},
        // The server reports "/pub": the check writes its entry, and the file is still fetched.
        SFetchCase{
            "DirectoryReportedOtherwise", "", "", "pub/", "data.txt", 1, "pub data\n",
            "Download Server Directory: 'pub/' does not exist!\r\nPath reset to '/pub'  ***"},
        SFetchCase{"MissingDirectoryFetchesFromInitial", "", "", "nodir", "data.txt", 1, kRootData,
                   "Download Server Directory: 'nodir' does not exist!\r\nPath reset to '/'  ***"},
        SFetchCase{"MissingFile", "", "", "pub", "nothere.txt", 0, "old copy",
                   "Failed to retrieve ftp file: nothere.txt  ***"}),
    CaseName());

TEST_F(FtpTest, StatusShowsProgressWithoutThePassword) {
    WriteFileBytes(Server().UserRoot() + "/mine.txt", "user data\n");
    CScanFile& f =
        AddScanFile(true, "ftp://ftpuser:hidden@127.0.0.1:" + std::to_string(Server().Port()), "",
                    "mine.txt", "local.txt");
    f.m_strUserId = CFtpServer::kUser;
    f.m_strUserPw = CFtpServer::kPassword;
    ASSERT_EQ(Fetch(), 1);
    std::vector<std::pair<int, std::string>> expected = {
        {0, "Connecting to ftp://ftpuser:********@127.0.0.1:" + std::to_string(Server().Port())},
        {1, " "},
        {0, "Getting via ftp: mine.txt"},
        {1, " "}};
    EXPECT_EQ(host.paneHistory, expected);
    EXPECT_GE(host.pumps, 2);
}

// The fault matrix of an FTP fetch. After each, the next scan file of the pass is still
// fetched and the old local copy of the failed one stays as it was.
enum class EFtpPeer {
    Good,         // the suite's server
    ClosedPort,   // nothing listens
    NoName,       // a host name the resolver refuses without asking anyone
    Mute,         // greets, then never answers
    RefusesRetr,  // logs in, refuses RETR with 550
};

// A server of the kind `peer` for one case; its URL and the home of its anonymous account.
class CFtpPeer {
  public:
    CFtpPeer(EFtpPeer peer, const std::string& refuse, const CFtpServer& good) {
        switch (peer) {
            case EFtpPeer::Good:
                m_url = good.BaseUrl(), m_home = good.Root();
                break;
            case EFtpPeer::ClosedPort:
                m_url = "ftp://127.0.0.1:" + std::to_string(FreePort());
                break;
            case EFtpPeer::NoName:
                m_url = "ftp://no-such-host..invalid";
                break;
            case EFtpPeer::Mute:
                m_raw = std::make_unique<CRawResponder>(
                    [](const std::string&, int) {
                        return SRawReply{"220 ready\r\n", ERawThen::Stall};
                    },
                    /*speakFirst=*/true);
                m_url = m_raw->FtpBaseUrl();
                break;
            case EFtpPeer::RefusesRetr:
                m_server = std::make_unique<CFtpServer>(true, refuse);
                m_url = m_server->BaseUrl(), m_home = m_server->Root();
                break;
        }
    }
    const std::string& Url() const { return m_url; }
    const std::string& Home() const { return m_home; }  // empty: no files to look at

  private:
    std::unique_ptr<CRawResponder> m_raw;
    std::unique_ptr<CFtpServer> m_server;
    std::string m_url, m_home;
};

struct SFtpFaultCase {
    const char* name;
    EFtpPeer peer;
    const char* refuse;  // the commands a RefusesRetr peer refuses
    const char* entry;   // the one entry's start
    friend void PrintTo(const SFtpFaultCase& c, std::ostream* os) { *os << c.name; }
};

class FtpFetchFault : public FtpTest, public ::testing::WithParamInterface<SFtpFaultCase> {};

TEST_P(FtpFetchFault, IsOneEntryAndThePassGoesOn) {
    const SFtpFaultCase& c = GetParam();
    CurlGlobalInit();  // its descriptors, if any, are not the fetch's
    const int fds = OpenFds();
    auto owned = std::make_unique<CFtpPeer>(c.peer, c.refuse, Server());
    CFtpPeer& peer = *owned;
    WriteFileBytes(Server().Root() + "/first.txt", std::string(5000, 'b'));  // over the bound
    if (c.peer != EFtpPeer::Good) WriteFileBytes(peer.Home() + "/first.txt", "new first\n");
    WriteFileBytes(Server().Root() + "/data.txt", "second\n");
    STransferLimits limits = Transfer().Limits();
    limits.stallTimeoutSec = 1;
    if (c.peer == EFtpPeer::Good) limits.maxBodyBytes = 1000;
    Transfer().SetLimits(limits);
    AddScanFile(true, peer.Url(), "", "first.txt", "first.txt");
    AddScanFile(true, Server().BaseUrl(), "", "data.txt", "second.txt");
    dir.Write("first.txt", "old first");

    EXPECT_EQ(Fetch(), 1);  // the last FTP fetch succeeded
    EXPECT_EQ(EntryCount(), 1) << ErrorLog();
    EXPECT_EQ(ErrorLog().rfind(c.entry, 0), 0u) << ErrorLog();
    EXPECT_EQ(Local("first.txt"), "old first");
    EXPECT_EQ(Local("second.txt"), "second\n");
    EXPECT_EQ(host.cursorDepth, 0);
    EXPECT_EQ(host.panes[0], "Getting via ftp: data.txt");
    EXPECT_EQ(FilesInTempDir(), 3) << "a temporary file was left";
    owned.reset();
    EXPECT_EQ(OpenFds(), fds) << "a socket or file was left open";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpFetchFault,
    ::testing::Values(
        SFtpFaultCase{"ConnectionRefused", EFtpPeer::ClosedPort, "",
                      "Network failure for: first.txt: Failed to connect to 127.0.0.1 port "},
        SFtpFaultCase{"NameNotFound", EFtpPeer::NoName, "",
                      "Network failure for: first.txt: Could not resolve host: "
                      "no-such-host..invalid  ***"},
        SFtpFaultCase{"NoAnswerAfterGreeting", EFtpPeer::Mute, "",
                      "Network failure for: first.txt: server response timeout  ***"},
        SFtpFaultCase{"RetrRefused", EFtpPeer::RefusesRetr, "RETR,STOR,RNFR",
                      "Failed to retrieve ftp file: first.txt  ***"},
        SFtpFaultCase{"FileOverTheBound", EFtpPeer::Good, "",
                      "Network failure for: first.txt: Maximum file size exceeded  ***"}),
    CaseName());

// The fault matrix of an FTP upload: one entry, the page already on the server stays as it was
// with no temporary file beside it, and the next upload goes through.
class FtpUploadFault : public FtpTest, public ::testing::WithParamInterface<SFtpFaultCase> {};

TEST_P(FtpUploadFault, KeepsTheOldPage) {
    const SFtpFaultCase& c = GetParam();
    CFtpPeer peer(c.peer, c.refuse, Server());
    if (!peer.Home().empty()) WriteFileBytes(peer.Home() + "/www/page.html", "old page");
    SetUpload(peer.Url(), "www", "page.html", "new page\r\n");

    EXPECT_EQ(Upload(), 0);
    EXPECT_EQ(EntryCount(), 1) << ErrorLog();
    EXPECT_EQ(ErrorLog().rfind(c.entry, 0), 0u) << ErrorLog();
    if (!peer.Home().empty()) {
        EXPECT_EQ(ReadFile(peer.Home() + "/www/page.html"), "old page");
        int files = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(peer.Home() + "/www"))
            ++files;
        EXPECT_EQ(files, 1) << "a temporary file was left on the server";
    }
    EXPECT_EQ(host.cursorDepth, 0);
    EXPECT_FALSE(Transfer().m_pFtp || Transfer().m_pSession);

    SetUpload(Server().BaseUrl(), "", "page.html", "next page\r\n");
    EXPECT_EQ(Upload(), 1);
    EXPECT_EQ(ReadFile(Server().Root() + "/page.html"), "next page\r\n");
    EXPECT_EQ(EntryCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpUploadFault,
    ::testing::Values(
        SFtpFaultCase{"ConnectionRefused", EFtpPeer::ClosedPort, "",
                      "Network failure for: page.html: Failed to connect to 127.0.0.1 port "},
        SFtpFaultCase{"NameNotFound", EFtpPeer::NoName, "",
                      "Network failure for: page.html: Could not resolve host: "
                      "no-such-host..invalid  ***"},
        SFtpFaultCase{"NoAnswerAfterGreeting", EFtpPeer::Mute, "",
                      "Network failure for: page.html: server response timeout  ***"},
        SFtpFaultCase{"StorRefused", EFtpPeer::RefusesRetr, "RETR,STOR,RNFR",
                      "Failed to upload file: page.html  ***"},
        // Stored under the temporary name, but the rename is refused: the temporary goes.
        SFtpFaultCase{"RnfrRefused", EFtpPeer::RefusesRetr, "RNFR",
                      "Failed to upload file: page.html  ***"}),
    CaseName());

// Servers that cannot make active data connections (as behind NAT): PORT and EPRT refused, or
// taken but the server cannot connect back (425). Each transfer is tried once more in passive
// mode, in the directory it was meant for, with one entry saying so.
TEST_F(FtpTest, ActiveModeFailureFallsBackToPassive) {
    for (bool portRefused : {true, false}) {
        SCOPED_TRACE(portRefused ? "PORT refused" : "no connection back");
        CFtpServer server(true, portRefused ? "PORT,EPRT" : "", /*connectBack=*/false);
        WriteFileBytes(server.Root() + "/pub/data.txt", "pub data\n");
        WriteFileBytes(server.Root() + "/data.txt", "root data\n");
        std::filesystem::create_directories(server.Root() + "/www");
        doc.m_scanFiles.RemoveAllScanFiles();
        AddScanFile(true, server.BaseUrl(), "pub", "data.txt", "local.txt");
        EXPECT_EQ(Fetch(), 1);
        EXPECT_EQ(Local("local.txt"), "pub data\n");
        SetUpload(server.BaseUrl(), "www", "page.html", "new page\r\n");
        EXPECT_EQ(Upload(), 1);
        EXPECT_EQ(ReadFile(server.Root() + "/www/page.html"), "new page\r\n");
        EXPECT_EQ(ErrorLog(),
                  Entry("Active FTP failed for: data.txt; retrying in passive mode") +
                      Entry("Active FTP failed for: page.html; retrying in passive mode"));
        dir.Write("err.log", "");
    }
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
    SetUpload("127.0.0.1:" + std::to_string(server.Port()), c.serverDir, "page.html",
              "new page\r\n");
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

TEST_F(FtpTest, PageNamesAsLongAsAFolderHoldsAreStored) {
    for (std::size_t length : {242u, 255u}) {
        SetUpload(Server().BaseUrl(), "", std::string(length, 'p'), "long");
        EXPECT_EQ(Upload(), 1) << length << ErrorLog();
    }
}

}  // namespace
}  // namespace kolvane::test
