// The page's download methods through the method table, as the bridge calls them.
#include <filesystem>

#include "jobfixture.h"
#include "servers.h"
#include "stub/jobs/downloadmethods.h"
#include "stub/jobs/jobrunner.h"

namespace stubframework::jobs::testing {
namespace {

namespace fs = std::filesystem;
using downloader::testing::Nginx;
using htmlui::DispParams;
using htmlui::FromScriptOrder;
using htmlui::Variant;
using plat::testing::ReadFile;
using plat::testing::WriteFile;

// The download methods are registered into the table before the base SetUp attaches the bridge, so
// the bridge sees them.
class DownloadMethodsTest : public JobTest {
 protected:
  void SetUp() override {
    RegisterDownloadMethods(table_);
    JobTest::SetUp();  // attaches the bridge to the table, methods included
  }
  htmlui::HResult Call(const std::string& name, int kind, std::vector<Variant> scriptArgs) {
    // at() throws on a method name the table does not hold. The arguments are given in script
    // order and converted by FromScriptOrder, and the last argument is passed as null.
    return table_.methods().at(name).function(table_, kind, FromScriptOrder(std::move(scriptArgs)), nullptr);
  }
};

// Each call is refused for a wrong call kind (3), a wrong argument type or a wrong count. The
// entry record is still logged, but no params line appears, no job starts and the stop flag stays
// clear.
TEST_F(DownloadMethodsTest, RefusedCallsDoNothingButTheirEntryRecord) {
  const auto function = Variant::Function(page_);
  struct Case {
    const char* method;
    int kind;
    std::vector<Variant> args;
    htmlui::HResult expected;
    const char* entry;
  } cases[] = {
      {"download", 3, {}, htmlui::DISP_E_MEMBERNOTFOUND, "EMDownload"},
      {"download", 1,
       {Variant::String("u"), Variant::String("p"), Variant::Int(1), Variant::Bool(false),
        Variant::Bool(false), function},
       htmlui::DISP_E_TYPEMISMATCH, "EMDownload"},
      {"download", 1, {Variant::String("u")}, htmlui::DISP_E_BADPARAMCOUNT, "EMDownload"},
      {"stopDownload", 3, {}, htmlui::DISP_E_MEMBERNOTFOUND, "EMStopDownload"},
      {"stopDownload", 1, {Variant::Int(1)}, htmlui::DISP_E_BADPARAMCOUNT, "EMStopDownload"},
      {"initDownloadSize", 1, {Variant::String("u"), Variant::String("p")},
       htmlui::DISP_E_BADPARAMCOUNT, "EMInitDownloadSize"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call(c.method, c.kind, c.args), c.expected) << c.method;
    EXPECT_NE(LogText().find(c.entry), std::string::npos) << c.method;
  }
  EXPECT_EQ(LogText().find("EMDownload params"), std::string::npos);
  EXPECT_EQ(ProgramJobs().Running(), 0u);
  EXPECT_FALSE(bridge_.stop());
}

TEST_F(DownloadMethodsTest, DownloadStartsTheJobAndReturnsAtOnce) {
  if (!Nginx::Available()) GTEST_SKIP() << "nginx is not installed";
  fs::create_directories(Path("www"));
  Nginx nginx(Path("www"), Path("nginx"));
  ASSERT_TRUE(nginx.running());
  const std::string target = Path("missing.bin");
  // Script order: URL, target, expected CRC, use token, verified, callback.
  ASSERT_EQ(Call("download", 1,
                 {Variant::String(nginx.Url("/missing.bin")), Variant::String(target),
                  Variant::String(""), Variant::Bool(false), Variant::Bool(false),
                  Variant::Function(page_)}),
            htmlui::S_OK);
  // The call returned S_OK before the job ended. WaitForFinal waits for the final call, which
  // comes from the running job.
  ASSERT_TRUE(page_->WaitForFinal());
  ProgramJobs().Running();  // joins the ended job
  EXPECT_EQ(page_->calls().back().status, kJobNotFound);
  const std::string log = LogText();
  // The two bools are logged as 0, followed by the empty CRC, the target and then the URL.
  EXPECT_NE(log.find("EMDownload params 0, 0, , " + target + ", " + nginx.Url("/missing.bin")),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("EMDownload -- Finish"), std::string::npos);
}

TEST_F(DownloadMethodsTest, StopDownloadSetsTheStopFlag) {
  ASSERT_EQ(Call("stopDownload", 1, {}), htmlui::S_OK);
  EXPECT_TRUE(bridge_.stop());
}

TEST_F(DownloadMethodsTest, InitDownloadSizeLeavesTheSizeAndNoFile) {
  if (!Nginx::Available()) GTEST_SKIP() << "nginx is not installed";
  fs::create_directories(Path("www"));
  // 123,457 bytes of 'x', so the size the server reports can be checked exactly.
  WriteFile(Path("www/pkg.bin"), std::string(123457, 'x'));
  Nginx nginx(Path("www"), Path("nginx"));
  ASSERT_TRUE(nginx.running());
  fs::create_directories(Path("target"));
  // A file with the same name plus .temp already sits in the target folder, and the size call must
  // leave it as it is.
  WriteFile(Path("target/pkg.bin.temp"), "the user's own file");
  ASSERT_EQ(Call("initDownloadSize", 1,
                 {Variant::String(nginx.Url("/pkg.bin")), Variant::String(Path("target/pkg.bin")),
                  Variant::Bool(false)}),
            htmlui::S_OK);
  // Only the size is stored, under downloadTotal, and the probe flag is clear again afterwards.
  EXPECT_EQ(product_.properties().Get("downloadTotal"), "123457");
  EXPECT_FALSE(bridge_.sizeProbe());
  EXPECT_EQ(ReadFile(Path("target/pkg.bin.temp")), "the user's own file");
  // The target folder still holds only the user's own file: no download file was made.
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("target")), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace stubframework::jobs::testing
