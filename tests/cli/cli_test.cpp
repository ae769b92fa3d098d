// kolvane-run's command line: --check, --write-rule, usage errors and the lock.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "cli_fixture.h"

namespace kolvane::test {
namespace {

TEST_F(CliTest, CheckJsonPrintsTheModel) {
    WriteRule({Local("a.txt", "Price=Cost:????end::2\r\nAll=?all?\r\n"),
               "HttpURL = http://web.test:8080/d/p.txt\r\nScanFile Name = b.txt\r\n"
               "ScanFile Path = data\r\nCell=r3c5????r4c10\r\n"},
              "ReSchedule Interval= 2 min\r\nOutputFile FtpURL= ftp://up.test\r\n");
    ASSERT_EQ(Run({"--check", "--json", "rule.rul"}), 0) << err;
    EXPECT_EQ(
        out,
        "{\"command\":{\"template_path\":\"data\",\"template_name\":\"t.htm\",\"output_path\":"
        "\"out\",\"output_name\":\"page.htm\",\"errorlog_path\":\"out\",\"errorlog_name\":"
        "\"err.log\",\"upload_url\":\"ftp://up.test\",\"upload_userid\":\"anonymous\","
        "\"upload_password\":\"\",\"upload_serverdir\":\"\",\"upload_serverfile\":\"page.htm\","
        "\"interval\":120},\"upload\":true,\"remote\":true,\"scanfiles\":[{\"number\":1,\"name\":"
        "\"a.txt\",\"path\":\"data\",\"ftp\":false,\"http\":false,\"url\":\"\",\"userid\":\"\","
        "\"userpw\":\"\",\"serverdir\":\"\",\"serverfile\":\"\",\"next_var_no\":3},{\"number\":2,"
        "\"name\":\"b.txt\",\"path\":\"data\",\"ftp\":false,\"http\":true,\"url\":"
        "\"http://web.test:8080\",\"userid\":\"\",\"userpw\":\"\",\"serverdir\":\"/d\","
        "\"serverfile\":\"p.txt\",\"next_var_no\":2}],\"vars\":[{\"scanfile\":1,\"varno\":1,"
        "\"name\":\"Price\",\"rule\":1,\"start_pattern\":\"Cost:\",\"end_pattern\":\"end\","
        "\"copy_count\":0,\"instance\":2,\"start_line\":-1,\"start_col\":-1,\"end_line\":-1,"
        "\"end_col\":-1},{\"scanfile\":1,\"varno\":2,\"name\":\"All\",\"rule\":5,\"start_pattern\":"
        "\"\",\"end_pattern\":\"\",\"copy_count\":0,\"instance\":1,\"start_line\":-1,"
        "\"start_col\":-1,\"end_line\":-1,\"end_col\":-1},{\"scanfile\":2,\"varno\":1,\"name\":"
        "\"Cell\",\"rule\":4,\"start_pattern\":\"\",\"end_pattern\":\"\",\"copy_count\":0,"
        "\"instance\":1,\"start_line\":3,\"start_col\":5,\"end_line\":4,\"end_col\":10}]}\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out/err.log"));  // check mode opens no log
}

TEST_F(CliTest, CheckJsonEscapesControlAndNonUtf8Bytes) {
    WriteRule({Local("\x01q\"\xE9\xC3\xA9.txt", "V=abc????de\r\n")});
    ASSERT_EQ(Run({"--check", "--json", "rule.rul"}), 0) << err;
    EXPECT_NE(out.find("\"name\":\"\\u0001q\\\"\\u00e9\xC3\xA9.txt\""), std::string::npos) << out;
}

TEST_F(CliTest, CheckRefusesWithTheReadersOwnText) {
    WriteRule({"ScanFile Path = data\r\n"});
    EXPECT_EQ(Run({"--check", "rule.rul"}), 2);
    EXPECT_EQ(err,
              "Empty or no scan file name specified in &scanfile1!\n***  Can't continue  ***\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(Run({"--check", "missing.rul"}), 2);
    EXPECT_EQ(err, "Couldn't Open rule file: missing.rul!\nKolvane aborted by application!\n");
}

TEST_F(CliTest, CheckSendsParseEntriesToStandardError) {
    WriteRule({Local("a.txt", "Bad=ab????cd\r\n")}, "ReSchedule Interval= 4\r\n");
    // The rule parses, but a variable line is refused: status 1 and the refused variable named.
    ASSERT_EQ(Run({"--check", "--date-style", "long", "rule.rul"}), 1);
    EXPECT_EQ(MaskStamps(err),
              "Your ReSchedule Interval of 4 seconds is less than the 10 second minimum "
              "interval!\r\n    Interval reset to 10 seconds by Kolvane!\r\n  *** <date> "
              "<time> ***\r\nScan Variable (Bad) in the scanfile1 Section:\r\nStart definition "
              "must be at least 3 char!  *** Can't continue! <date> <time> ***\r\n"
              "kolvane-run: refused variable Bad in &scanfile1\n"
              "kolvane-run: no variable of &scanfile1 gets a value\n");
    EXPECT_EQ(MaskStamps("Dec. 07, 2026 13:05:09"), "<date> <time>");  // the long style
    EXPECT_NE(out.find("(variable lines refused: nothing is extracted)"), std::string::npos);
}

TEST_F(CliTest, WriteRuleRewritesIntoTheCanonicalForm) {
    dir.Write("hand.rul",
              "&& my rule\n&command\ntemplatefile name=t.htm\ntemplatefile path=data\n"
              "outputfile name=page.htm\noutputfile path=out\nreschedule interval=1 hours\n"
              "errorlogfile name=err.log\nerrorlogfile path=out\n"
              "&scanfile1\nscanfile name=a.txt\nscanfile path=data\n&& a note\n"
              "Price = Cost: ???? end :: 2\nWhole=?ALL?\n");
    ASSERT_EQ(Run({"--write-rule", "canon.rul", "hand.rul"}), 0) << err;
    EXPECT_EQ(ReadFile(dir / "canon.rul"),
              "&& my rule\r\n&command:\r\nTemplateFile Name = t.htm\r\nTemplateFile Path = "
              "data\r\nOutputFile Name = page.htm\r\nOutputFile Path = out\r\nErrorLogFile Name = "
              "err.log\r\nErrorLogFile Path = out\r\nReSchedule Interval= 3600\r\n\r\n"
              "&ScanFile1:\r\nScanFile Name = a.txt\r\nScanFile Path = data\r\n&& a note\r\n"
              "Price=Cost:????end::2\r\nWhole=?All?\r\n\r\n");
    std::string original, rewritten;
    ASSERT_EQ(Run({"--check", "--json", "hand.rul"}), 0);
    original = out;
    ASSERT_EQ(Run({"--check", "--json", "canon.rul"}), 0);
    EXPECT_EQ(out, original);
    EXPECT_EQ(Run({"--write-rule", "no/such/dir/x.rul", "hand.rul"}), 2);
    EXPECT_NE(err.find("Couldn't Open Rule File: no/such/dir/x.rul!"), std::string::npos);
}

TEST_F(CliTest, UsageErrorsAndHelp) {
    EXPECT_EQ(Run({}), 64);
    EXPECT_EQ(Run({"--bogus", "rule.rul"}), 64);
    EXPECT_EQ(Run({"--json", "rule.rul"}), 64);
    EXPECT_EQ(Run({"--date-style", "iso", "rule.rul"}), 64);
    EXPECT_EQ(Run({"a.rul", "b.rul"}), 64);
    EXPECT_NE(err.find("Try 'kolvane-run --help'."), std::string::npos);
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out.find("Exit status:"), std::string::npos);
    EXPECT_EQ(Run({"--version"}), 0);
    EXPECT_EQ(out, "kolvane-run " KOLVANE_VERSION "\n");
}

}  // namespace
}  // namespace kolvane::test

namespace kolvane::test {
namespace {

// No password reaches a check's output (text, JSON, or the entries on standard error) unless
// asked for; a URL keeps its user name and loses its password.
TEST_F(CliTest, CheckMasksEveryPassword) {
    WriteRule({"FtpURL = ftp://ftp.test\r\nServerFile = a.txt\r\nUserID = fu\r\n"
               "UserPW = ftp-secret-1\r\n" +
                   Local("a.txt", "V=abc????de\r\n"),
               "HttpURL = http://web.test/d/b.txt\r\nUserID = hu\r\nUserPW = web-secret-2\r\n" +
                   Local("b.txt", "W=abc????de\r\n")},
              "OutputFile FtpURL= ftp://me:url-secret-3@up.test/x\r\n"
              "OutputFile PassWord= up-secret-4\r\n");
    const char* const secrets[] = {"ftp-secret-1", "web-secret-2", "url-secret-3", "up-secret-4"};
    for (bool json : {false, true}) {
        std::vector<std::string> args = {"--check", "rule.rul"};
        if (json) args.insert(args.begin() + 1, "--json");
        ASSERT_EQ(Run(args), 0) << err;
        for (const char* secret : secrets)
            EXPECT_EQ((out + err).find(secret), std::string::npos) << out;
        EXPECT_NE(out.find("me:********@up.test/x"), std::string::npos) << out;
        EXPECT_NE(out.find(json ? "\"userpw\":\"********\"" : "as hu password ********"),
                  std::string::npos)
            << out;
        args.insert(args.begin() + 1, "--show-passwords");
        ASSERT_EQ(Run(args), 0) << err;
        for (const char* secret : secrets) EXPECT_NE(out.find(secret), std::string::npos) << out;
    }
    EXPECT_EQ(Run({"--show-passwords", "rule.rul"}), 64);  // only with --check
}

}  // namespace
}  // namespace kolvane::test
