// The rule-file reader: file limits (files of no size read to their end), the &command keys, the
// interval, the scan-file sections, the four definition forms with their refusals, the HTTP URL
// split and the editor's tolerant mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/file_io.h"
#include "engine_fixture.h"

namespace kolvane::test {
namespace {

std::string Section(int n, std::string_view body) {
    return "&ScanFile" + std::to_string(n) + ":\r\n" + std::string(body) + "\r\n";
}
std::string LocalSection(int n, std::string_view vars) {
    return Section(n, "ScanFile Name = s" + std::to_string(n) +
                          ".txt\r\nScanFile Path = /data\r\n" + std::string(vars));
}

using ReadRuleFileTest = EngineTest;

TEST_F(ReadRuleFileTest, SizeLimitIsInclusive) {
    std::string rule = "&command:\r\n";
    rule.resize(480000, 'x');
    EXPECT_EQ(Parse(rule), 0);  // read, then refused for lack of sections
    EXPECT_EQ(host.messages.back(),
              "No &scanfile sections specified in Rule File!\n***  Can't continue  ***");
    rule.push_back('x');
    EXPECT_EQ(Parse(rule), 0);
    EXPECT_EQ(host.messages.back(),
              "Max allowed Rule file size is 480000!\nKolvane aborted by application!");
}

TEST_F(ReadRuleFileTest, FirstLineMustEndWithinTheLimit) {
    doc.m_strRulePath = dir.Write("rule.rul", std::string(1024, 'a') + "\r\nrest");
    EXPECT_EQ(engine.ReadRuleFile(), 1);
    const std::string tooLong =
        "Rule File contains lines longer than 1024 characters\nwhich is this application's "
        "max!\r\nMust abort the Kolvane";
    doc.m_strRulePath = dir.Write("rule.rul", std::string(1025, 'a') + "\r\nrest");
    EXPECT_EQ(engine.ReadRuleFile(), 0);
    EXPECT_EQ(host.messages.back(), tooLong);
    doc.m_strRulePath = dir.Write("rule.rul", "&command no line feed at all");
    EXPECT_EQ(engine.ReadRuleFile(), 0);
    EXPECT_EQ(host.messages.back(), tooLong);
}

TEST_F(ReadRuleFileTest, UnreadableFilesAreRefusedByName) {
    doc.m_strRulePath = dir / "missing.rul";
    EXPECT_EQ(engine.ReadRuleFile(), 0);
    EXPECT_EQ(host.messages.back(),
              "Couldn't Open rule file: missing.rul!\nKolvane aborted by application!");
    doc.m_strRulePath = dir.Write("empty.rul", "");
    EXPECT_EQ(engine.ReadRuleFile(), 0);
    EXPECT_EQ(host.messages.back(),
              "Rule file empty.rul is Empty!\nKolvane aborted by application!");
    doc.m_strRulePath = dir.Path();  // a directory
    EXPECT_EQ(engine.ReadRuleFile(), 0);
    EXPECT_EQ(host.messages.size(), 3u);
    EXPECT_EQ(host.panes[0], "Reading " + std::string(FileNameOf(dir.Path())));
}

// Files that report no size are read to their end: the kernel's, and a FIFO fed by the test.
TEST(KernelFileTest, ReadToTheEndWithinTheLimit) {
    std::string data;
    std::size_t length = 0;
    EXPECT_EQ(ReadWholeFile("/proc/loadavg", kMaxFileSize, data, &length), EReadResult::Ok);
    EXPECT_EQ(length, data.size() - 2);  // though it reports a size of 0
    CTempDir dir;
    const std::string fifo = dir / "fifo";
    // The bytes the writer sends, in two halves; 0: it stalls; -1: there is no writer.
    for (const auto& c : {std::pair{-1L, EReadResult::Empty},
                          {480000L, EReadResult::Ok},
                          {480001L, EReadResult::TooBig},
                          {0L, EReadResult::ReadFailed}}) {
        std::filesystem::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int writer = c.first >= 0 ? ::open(fifo.c_str(), O_RDWR) : -1;  // never blocks
        std::thread feeder([&] {
            const std::string bytes(std::size_t(std::max(c.first, 0L)), '\n');
            for (std::size_t at = 0, half = bytes.size() / 2; at < bytes.size();) {
                const ssize_t w =
                    ::write(writer, &bytes[at], (at < half ? half : bytes.size()) - at);
                if (w <= 0) break;
                at += std::size_t(w);
                if (at == half) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (c.first > 0) ::close(writer);
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadWholeFile(fifo, kMaxFileSize, data, &length), c.second) << c.first;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        feeder.join();
        if (c.first == 0) ::close(writer);
        if (c.second == EReadResult::Ok) {
            EXPECT_EQ(length, std::size_t(c.first));
        }
    }
}

struct MissingKeyCase {
    const char* key;  // the writer's key line to drop
    const char* message;
};

class MissingCommandKeyTest : public EngineTest,
                              public ::testing::WithParamInterface<MissingKeyCase> {};

TEST_P(MissingCommandKeyTest, RefusesWithItsMessage) {
    std::string rule = Command() + LocalSection(1, "V=abc????de\r\n");
    std::string key = GetParam().key;
    auto at = rule.find(key);
    ASSERT_NE(at, std::string::npos);
    rule.erase(at, rule.find("\r\n", at) + 2 - at);
    EXPECT_EQ(Parse(rule), 0);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back(),
              std::string("Empty or no ") + GetParam().message +
                  " specified in &command section!\n***  Can't continue  ***");
}

INSTANTIATE_TEST_SUITE_P(
    Table, MissingCommandKeyTest,
    ::testing::Values(MissingKeyCase{"TemplateFile Name", "template file name"},
                      MissingKeyCase{"TemplateFile Path", "template file path"},
                      MissingKeyCase{"OutputFile Name", "output file name"},
                      MissingKeyCase{"OutputFile Path", "output file path"},
                      MissingKeyCase{"ErrorLogFile Name", "error log file name"},
                      MissingKeyCase{"ErrorLogFile Path", "error log file path"}));

TEST_F(EngineTest, SectionsMustBothBePresent) {
    EXPECT_EQ(Parse("just text\r\n&scanfile1\r\n"), 0);
    EXPECT_EQ(host.messages.back(),
              "No &command section specified in Rule File!\n***  Can't continue  ***");
    EXPECT_EQ(Parse("&command\r\n"), 0);
    EXPECT_EQ(host.messages.back(),
              "No &scanfile sections specified in Rule File!\n***  Can't continue  ***");
}

struct IntervalCase {
    const char* value;
    int seconds;
    int entrySeconds;  // -1: no short-interval entry
};

class IntervalTest : public EngineTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(IntervalTest, ConvertsUnitsAndEnforcesTheMinimum) {
    const auto& c = GetParam();
    std::string extra = std::string("ReSchedule Interval= ") + c.value + "\r\n";
    ASSERT_EQ(Parse(Command(extra) + LocalSection(1, "V=abc????de\r\n")), 1);
    EXPECT_EQ(doc.m_cmd.m_nInterval, c.seconds);
    if (c.entrySeconds < 0) {
        EXPECT_EQ(ErrorLog(), "");
    } else {
        EXPECT_EQ(ErrorLog(), "Your ReSchedule Interval of " + std::to_string(c.entrySeconds) +
                                  " seconds is less than the 10 second minimum interval!\r\n    "
                                  "Interval reset to 10 seconds by Kolvane!\r\n  *** " +
                                  std::string(kStamp));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, IntervalTest,
                         ::testing::Values(IntervalCase{"2 hours", 7200, -1},
                                           IntervalCase{"90", 90, -1}, IntervalCase{"5", 10, 5},
                                           IntervalCase{"9.9 seconds", 10, 9},
                                           IntervalCase{"0.1 min", 6, -1},
                                           IntervalCase{"0 H", 0, -1}, IntervalCase{"-30", 30, -1},
                                           IntervalCase{"soon", 10, 0},
                                           IntervalCase{"1e30 h", 2147483647, -1}));

TEST_F(EngineTest, UploadKeysTakeTheirDefaults) {
    ASSERT_EQ(Parse(Command("OutputFile FtpURL= ftp://example.test\r\n") +
                    LocalSection(1, "V=abc????de\r\n")),
              1);
    EXPECT_TRUE(engine.m_bUpload);
    EXPECT_FALSE(engine.m_bRemote);
    EXPECT_EQ(doc.m_cmd.m_strUploadUserId, "anonymous");
    EXPECT_EQ(doc.m_cmd.m_strUploadServerFile, "out.htm");
    EXPECT_EQ(doc.m_cmd.m_strUploadPassword, "");
}

TEST_F(EngineTest, ScanFileSectionKeys) {
    std::string rule =
        Command() +
        Section(1,
                "FtpURL = ftp://files.test\r\nHttpURL = http://web.test/a/b.txt\r\n"
                "ServerFile = prices.txt\r\nScanFile Name = s1.txt\r\n"
                "ScanFile Path = /data\r\nV=abc????de\r\n") +
        Section(2,
                "HttpURL = web.test:8080/data/prices.txt\r\nUserID = u\r\n"
                "ScanFile Name = s2.txt\r\nScanFile Path = /data\r\nV=abc????de\r\n");
    ASSERT_EQ(Parse(rule), 1);
    const CScanFile* ftp = doc.m_scanFiles.FindScanFile(1);
    ASSERT_NE(ftp, nullptr);
    EXPECT_TRUE(ftp->m_bFtp);
    EXPECT_FALSE(ftp->m_bHttp);  // ftpurl wins
    EXPECT_EQ(ftp->m_strUrl, "ftp://files.test");
    EXPECT_EQ(ftp->m_strUserId, "anonymous");
    EXPECT_EQ(ftp->m_strServerFile, "prices.txt");
    const CScanFile* http = doc.m_scanFiles.FindScanFile(2);
    ASSERT_NE(http, nullptr);
    EXPECT_TRUE(http->m_bHttp);
    EXPECT_EQ(http->m_strUrl, "http://web.test:8080");  // scheme and port kept
    EXPECT_EQ(http->m_strServerDir, "/data");
    EXPECT_EQ(http->m_strServerFile, "prices.txt");
    EXPECT_EQ(http->m_strUserId, "u");
    EXPECT_TRUE(engine.m_bRemote);
}

TEST_F(EngineTest, TwelveSectionsEachFindTheirOwnNumberNotALongerOne) {
    std::string rule = Command();
    for (int n = 1; n <= 12; ++n) rule += LocalSection(n, "V=a????b\r\n");
    ASSERT_EQ(Parse(rule), 1);
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(doc.m_scanFiles.FindScanFile(n)->m_strName, "s" + std::to_string(n) + ".txt");
}

TEST_F(EngineTest, ScanFileRefusalsNameTheirSection) {
    EXPECT_EQ(Parse(Command() + Section(1, "ScanFile Path = /data\r\n")), 0);
    EXPECT_EQ(host.messages.back(),
              "Empty or no scan file name specified in &scanfile1!\n***  Can't continue  ***");
    EXPECT_EQ(Parse(Command() + LocalSection(1, "V=abc????de\r\n") +
                    Section(2, "FtpURL = ftp://h\r\nScanFile Name = s\r\nScanFile Path = p\r\n")),
              0);
    EXPECT_EQ(host.messages.back(),
              "Empty or no server file name to fetch via ftp in &scanfile2!\n***  Must specify the "
              "file on the server if define server URL  ***\n***  Can't continue  ***");
}

struct UrlCase {
    const char* url;
    bool valid;
    const char* base;
    const char* dir;
    const char* file;
};

class CheckHttpUrlTest : public EngineTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(CheckHttpUrlTest, SplitsIntoServerDirectoryAndFile) {
    const auto& c = GetParam();
    CScanFile entry;
    entry.m_strUrl = c.url;
    EXPECT_EQ(engine.CheckHttpUrl(entry), c.valid ? 1 : 0);
    if (!c.valid) return;
    EXPECT_EQ(entry.m_strUrl, c.base);
    EXPECT_EQ(entry.m_strServerDir, c.dir);
    EXPECT_EQ(entry.m_strServerFile, c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckHttpUrlTest,
    ::testing::Values(
        UrlCase{"http://host/data/prices.txt", true, "http://host", "/data", "prices.txt"},
        UrlCase{"host/data/prices.txt", true, "http://host", "/data", "prices.txt"},
        UrlCase{"http://host:8080/data/x.txt", true, "http://host:8080", "/data", "x.txt"},
        UrlCase{"https://host/x.txt", true, "https://host", "", "x.txt"},
        UrlCase{"http://host/data/sub", true, "http://host", "/data/sub", ""},
        UrlCase{"http://host/", true, "http://host", "", ""},
        UrlCase{"http://host", true, "http://host", "", ""},
        UrlCase{"http://host/a.b/c", true, "http://host", "/a.b", "c"},
        UrlCase{"http://a b/", false, "", "", ""}, UrlCase{"a b", false, "", "", ""}));

// A refused URL refuses the rule with its password masked: one that does not split as written
// (a scheme put in front again would make "http" the host), or of a scheme every run refuses.
TEST_F(EngineTest, InvalidUrlsRefuseTheRule) {
    const std::string cases[][3] = {
        // the key, the URL shown, the run's entry
        {"HttpURL = http://a b/x.txt", "http URL for: http://a b/x.txt", "Invalid HTTP URL for: "},
        {"HttpURL = http://al:S3cretPW@127.0.0.1:1:bad",
         "http URL for: http://al:********@127.0.0.1:1:bad", "Invalid HTTP URL for: "},
        {"FtpURL = ftp://bob:S3cretPW@127.0.0.1:21:x",
         "ftp URL for: ftp://bob:********@127.0.0.1:21:x", ""},
        {"HttpURL = gopher://u:S3cretPW@127.0.0.1/d/x.txt",
         "http URL for: gopher://u:********@127.0.0.1/d/x.txt",
         "Invalid HTTP URL for file: x.txt"}};
    for (const auto& c : cases) {
        std::filesystem::remove(dir / "err.log");
        EXPECT_EQ(
            Parse(Command() + Section(1, c[0] + "\r\nScanFile Name = s\r\nScanFile Path = p")), 0);
        EXPECT_EQ(host.messages.back(), "Invalid " + c[1] + "!\n***  Can't continue  ***");
        EXPECT_EQ(ErrorLog(), c[2].empty() ? "" : c[2] + "  *** " + std::string(kStamp));
    }
}

// One variable line, parsed: the model or the refusal written to the error log.
struct DefinitionCase {
    const char* name;
    const char* line;
    int rule;           // -1: refused
    const char* start;  // start pattern, or the refusal text
    const char* end;
    int copyCount, instance, startLine, startCol, endLine, endCol;
};

class DefinitionTest : public EngineTest, public ::testing::WithParamInterface<DefinitionCase> {};

TEST_P(DefinitionTest, ParsesOrRefuses) {
    const auto& c = GetParam();
    ASSERT_EQ(Parse(Command() + LocalSection(1, std::string(c.line) + "\r\n")), 1);
    const CScanVar* v = doc.m_scanVars.FindVar(1, 1);
    ASSERT_NE(v, nullptr);
    const CScanFile* f = doc.m_scanFiles.FindScanFile(1);
    if (c.rule < 0) {
        EXPECT_EQ(f->m_nNextVarNo, 0);
        EXPECT_EQ(ErrorLog(), "Scan Variable (" + v->m_szName + ") in the scanfile1 Section:\r\n" +
                                  c.start + "  *** Can't continue! " + std::string(kStamp));
        return;
    }
    EXPECT_EQ(ErrorLog(), "");
    EXPECT_EQ(f->m_nNextVarNo, 2);
    EXPECT_EQ(v->m_nRule, c.rule);
    EXPECT_EQ(v->m_szStartPattern, c.start);
    EXPECT_EQ(v->m_szEndPattern, c.end);
    EXPECT_EQ(v->m_nCopyCount, c.copyCount);
    EXPECT_EQ(v->m_nInstance, c.instance);
    EXPECT_EQ(v->m_nStartLine, c.startLine);
    EXPECT_EQ(v->m_nStartCol, c.startCol);
    EXPECT_EQ(v->m_nEndLine, c.endLine);
    EXPECT_EQ(v->m_nEndCol, c.endCol);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DefinitionTest,
    ::testing::Values(
        DefinitionCase{"ExtractWithInstanceAndComment", "Price=Cost:????end::2 && note", 1,
                       "Cost:", "end", 0, 2, -1, -1, -1, -1},
        DefinitionCase{"ExtractTrimsPatterns", " Price = Cost: ????  end ", 1, "Cost:", "end", 0, 1,
                       -1, -1, -1, -1},
        DefinitionCase{"ThreeAndTwoAccepted", "V=abc????de", 1, "abc", "de", 0, 1, -1, -1, -1, -1},
        DefinitionCase{"CopyWithTextAndInstance", "V=Code ??6??ignored::3", 2, "Code", "", 6, 3, -1,
                       -1, -1, -1},
        DefinitionCase{"WholeFileAnyCase", "V=x?ALL?y", 5, "", "", 0, 1, -1, -1, -1, -1},
        DefinitionCase{"LineColumnWriterForm", "V=r3c5????r4c10", 4, "", "", 0, 1, 3, 5, 4, 10},
        DefinitionCase{"PatternWithRowAndColumnIsLineColumn", "V=R2D2 C3PO????R1C1", 4, "", "", 0,
                       1, 2, 3, 1, 1},
        DefinitionCase{"ColumnBeforeRowIsAPattern", "V=C1 R2 x????end", 1, "C1 R2 x", "end", 0, 1,
                       -1, -1, -1, -1},
        DefinitionCase{"InstanceDigitsAfterText", "V=abc????de::x7", 1, "abc", "de", 0, 7, -1, -1,
                       -1, -1},
        DefinitionCase{"NoSeparator", "V=abcde", -1,
                       "Must contain extract or copy definition (???? or ??nnn]!", "", 0, 0, 0, 0,
                       0, 0},
        DefinitionCase{"ShortStart", "V=ab????cd", -1, "Start definition must be at least 3 char!",
                       "", 0, 0, 0, 0, 0, 0},
        DefinitionCase{"ShortEnd", "V=abc????d", -1, "End definition must be at least 2 char!", "",
                       0, 0, 0, 0, 0, 0},
        DefinitionCase{"BrokenExtractSeparator", "V=abc??x?de", -1,
                       "Extract definition must be  ??|", "", 0, 0, 0, 0, 0, 0},
        DefinitionCase{"BrokenCopySeparator", "V=abc??12x", -1, "Copy definition must be ??digits|",
                       "", 0, 0, 0, 0, 0, 0},
        DefinitionCase{"BrokenLineColumnEnd", "V=r3c5????end", -1,
                       "Ending RowColumn is miss defined!", "", 0, 0, 0, 0, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(EngineTest, PatternLengthLimitsAreInclusive) {
    std::string ok(260, 'a'), tooLong(261, 'a');
    ASSERT_EQ(Parse(Command() +
                    LocalSection(1, "A=" + ok + "????" + ok + "\r\nB=" + tooLong + "????de\r\n")),
              1);
    EXPECT_EQ(doc.m_scanVars.FindVar(1, 1)->m_szStartPattern, ok);
    EXPECT_NE(ErrorLog().find("Start definition > 260 characters which is the limit!"),
              std::string::npos);
}

TEST_F(EngineTest, RefusedThirdLineKeepsVariablesButExtractsNone) {
    ASSERT_EQ(Parse(Command() +
                    LocalSection(1,
                                 "A=abc????de\r\nB=abc????de\r\nC=ab????de\r\n"
                                 "D=abc????de\r\n") +
                    LocalSection(2, "E=abc????de\r\n")),
              1);
    EXPECT_EQ(doc.m_scanVars.CountVars(1), 3);
    EXPECT_EQ(doc.m_scanFiles.FindScanFile(1)->m_nNextVarNo, 0);
    EXPECT_EQ(doc.m_scanFiles.FindScanFile(2)->m_nNextVarNo, 2);
}

TEST_F(EngineTest, VariableLinesStopAtBlankLineCommentsUseNoNumber) {
    ASSERT_EQ(Parse(Command() + LocalSection(1,
                                             "&& note\r\nA=abc????de\r\n  && x\r\n"
                                             "B=?all?\r\nC=abc????de\r\n")),
              1);
    EXPECT_EQ(doc.m_scanVars.FindVar(1, 1)->m_szName, "A");
    EXPECT_EQ(doc.m_scanVars.FindVar(1, 2)->m_szName, "B");
    EXPECT_EQ(doc.m_scanVars.FindVar(1, 3), nullptr);  // the whole-file line ends the section
    EXPECT_EQ(doc.m_scanFiles.FindScanFile(1)->m_nNextVarNo, 3);

    ASSERT_EQ(Parse(Command() + Section(1,
                                        "ScanFile Name = s\r\nScanFile Path = p\r\n\r\n"
                                        "A=abc????de\r\n")),
              1);
    EXPECT_EQ(doc.m_scanFiles.FindScanFile(1)->m_nNextVarNo, 1);
}

TEST_F(EngineTest, OverlongVariableLineIsRefused) {
    ASSERT_EQ(Parse(Command() + LocalSection(1, "A=abc????" + std::string(1100, 'd') + "\r\n")), 1);
    EXPECT_EQ(doc.m_scanFiles.FindScanFile(1)->m_nNextVarNo, 0);
    EXPECT_EQ(ErrorLog(),
              "Scan Variable line length > 1024!  *** Can't continue! " + std::string(kStamp));
}

TEST_F(EngineTest, ValuesThatDoNotFitTheModelAreRefusedNotCut) {
    EXPECT_EQ(Parse(Command("OutputFile FtpURL= ftp://" + std::string(300, 'h') + "\r\n") +
                    LocalSection(1, "")),
              0);
    EXPECT_EQ(host.messages.back(),
              "Value of outputfile ftpurl in &command section is longer than 259 characters which "
              "is this application's max!\n***  Can't continue  ***");
    EXPECT_EQ(Parse(Command() + LocalSection(1, std::string(256, 'n') + "=abc????de\r\n")), 0);
    EXPECT_EQ(host.messages.back(),
              "Scan Variable name in &scanfile1 is longer than 255 characters which is this "
              "application's max!\n***  Can't continue  ***");
}

TEST_F(EngineTest, OutputThatIsAnInputIsRefused) {
    // out.htm in the fixture's output directory, reached once as a scan file and once through
    // a "." in the template path.
    std::string asScan = Command() +
                         "&ScanFile1:\r\nScanFile Name = out.htm\r\nScanFile Path = " + dir.Path() +
                         "\r\nV=abc????de\r\n";
    EXPECT_EQ(Parse(asScan), 0);
    EXPECT_EQ(host.messages.back(), "Output file " + (dir / "out.htm") +
                                        " is also the template or a scan file of this rule!\n"
                                        "Kolvane will not overwrite its own input!\n***  Can't "
                                        "continue  ***");
    std::string asTemplate = Command() + LocalSection(1, "V=abc????de\r\n");
    asTemplate.replace(asTemplate.find("t.htm"), 5, "out.htm");
    asTemplate.replace(asTemplate.find("TemplateFile Path = ") + 20, dir.Path().size(),
                       dir.Path() + "/.");
    EXPECT_EQ(Parse(asTemplate), 0);
    // Reached through a linked folder, and as a link of its own.
    std::ofstream(dir / "out.htm") << "x";
    std::filesystem::create_directory_symlink(dir.Path(), dir / "via");
    std::filesystem::create_symlink(dir / "out.htm", dir / "link.txt");
    const std::string at = "out.htm\r\nScanFile Path = " + dir.Path();
    for (const std::string& other : {"out.htm\r\nScanFile Path = " + (dir / "via"),
                                     "link.txt\r\nScanFile Path = " + dir.Path()})
        EXPECT_EQ(Parse(std::string(asScan).replace(asScan.find(at), at.size(), other)), 0);
    engine.m_bEditing = true;  // the editor may hold such a rule; a run refuses it
    EXPECT_EQ(Parse(asScan), 1);
}

TEST_F(EngineTest, EditingModeIsTolerant) {
    engine.m_bEditing = true;
    std::string rule = "&command:\r\nOutputFile Name = o.htm\r\nReSchedule Interval= 3\r\n\r\n" +
                       LocalSection(1, "A=abc????de\r\nB=ab????de\r\nC=abc????de\r\n") +
                       Section(2, "HttpURL = http://\r\nScanFile Name = s2\r\n");
    ASSERT_EQ(Parse(rule), 1);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(engine.ErrorLogOpen());
    EXPECT_EQ(doc.m_cmd.m_strTemplateName, "");
    EXPECT_EQ(doc.m_cmd.m_strOutputName, "o.htm");
    EXPECT_EQ(doc.m_cmd.m_nInterval, 10);
    EXPECT_EQ(doc.m_scanVars.CountVars(1), 2);  // the refused line ends the section's lines
    const CScanFile* second = doc.m_scanFiles.FindScanFile(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_strPath, "");
}

TEST_F(EngineTest, ErrorLogThatCannotBeOpenedIsReportedAndTheParseGoesOn) {
    std::string rule = Command() + LocalSection(1, "A=abc????de\r\n");
    rule.replace(rule.find("ErrorLogFile Path = ") + 20, dir.Path().size(), dir / "no/such/dir");
    ASSERT_EQ(Parse(rule), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Couldn't Open Error Log File: " + (dir / "no/such/dir/err.log") +
                                    "!\n*** No Errors will be logged! ***");
    EXPECT_EQ(host.icons[0], EMessageIcon::Stop);
}

}  // namespace
}  // namespace kolvane::test
