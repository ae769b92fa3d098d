// The reader refuses a URL that names a scheme and does not split as written (a scheme put in
// front again would make "http" the host), and an HttpURL of a scheme every run refuses, with
// the run's entry; the refusal shows the URL with its password masked.
#include "engine_fixture.h"

namespace kolvane::test {
namespace {

struct SRuleUrlCase {
    std::string command, scan, message, entry;
};
class RuleUrl : public EngineTest, public ::testing::WithParamInterface<SRuleUrlCase> {};

TEST_P(RuleUrl, IsRefusedWithItsPasswordMasked) {
    const SRuleUrlCase& c = GetParam();
    EXPECT_EQ(Parse(Command(c.command) + "&ScanFile1:\r\n" + c.scan +
                    "\r\nScanFile Name = s\r\nScanFile Path = p\r\nV=?All?\r\n"),
              0);
    EXPECT_EQ(host.messages.back(), c.message + "!\n***  Can't continue  ***");
    EXPECT_EQ(ErrorLog(), c.entry.empty() ? "" : c.entry + "  *** " + std::string(kStamp));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuleUrl,
    ::testing::Values(
        SRuleUrlCase{"", "HttpURL = http://alice:S3cretPW@127.0.0.1:18080:bad",
                     "Invalid http URL for: http://alice:********@127.0.0.1:18080:bad",
                     "Invalid HTTP URL for: "},
        SRuleUrlCase{"", "FtpURL = ftp://bob:S3cretPW@127.0.0.1:21:x",
                     "Invalid ftp URL for: ftp://bob:********@127.0.0.1:21:x", ""},
        SRuleUrlCase{"", "HttpURL = gopher://u:S3cretPW@127.0.0.1/d/x.txt",
                     "Invalid http URL for: gopher://u:********@127.0.0.1/d/x.txt",
                     "Invalid HTTP URL for file: x.txt"}));

}  // namespace
}  // namespace kolvane::test
