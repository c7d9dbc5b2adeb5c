// The self-update and installer-list jobs and the self-update check against nginx on 127.0.0.1.
#include <filesystem>

#include "jobfixture.h"
#include "plat/diskfile.h"
#include "servers.h"
#include "stub/core/registry.h"
#include "stub/jobs/installmethods.h"
#include "stub/jobs/selfupdatejob.h"

namespace stubframework::jobs::testing {
namespace {

namespace fs = std::filesystem;
using downloader::testing::Nginx;
using plat::testing::ReadFile;
using plat::testing::WriteFile;

// The file name at the end of the URL's path is used unless it equals the stub's own name,
// ignoring case. In that case "_update.exe" replaces the extension or is added when there is none,
// keeping the URL's case. The query and fragment are dropped. An empty name, a URL with no path,
// or ".." gives "".
TEST(UpdateStubName, TheUrlsFileOrTheOwnNameMarkedAsUpdate) {
  const struct {
    const char* url;
    const char* own;
    const char* expected;
  } cases[] = {
      {"http://h/stubs/new.exe", "webstub.exe", "new.exe"},
      {"http://h/stubs/WebStub.EXE?v=2#x", "webstub.exe", "WebStub_update.exe"},
      {"http://h/stubs/webstub", "webstub", "webstub_update.exe"},
      {"http://h/stubs/", "webstub.exe", ""},
      {"http://h", "webstub.exe", ""},
      {"http://h/..", "webstub.exe", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UpdateStubName(c.url, c.own), c.expected) << c.url;
}

// The marker goes before the last dot of the file name only. A dot in a folder name ("b.d") is
// ignored, and a name with no dot gets the marker at its end.
TEST(InstallerListDownloadPath, MarkedBeforeTheFileNamesExtension) {
  EXPECT_EQ(InstallerListDownloadPath("/a/b/list.xml"), "/a/b/list__NEW_FILE__.xml");
  EXPECT_EQ(InstallerListDownloadPath("/a/b.d/list"), "/a/b.d/list__NEW_FILE__");
  EXPECT_EQ(InstallerListDownloadPath("list.v2.xml"), "list.v2__NEW_FILE__.xml");
}

class SelfUpdateTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    // Skips the test when nginx is not installed, after the base SetUp has run.
    if (!Nginx::Available()) GTEST_SKIP() << "nginx is not installed";
    fs::create_directories(Path("www"));
    fs::create_directories(Path("run"));
    nginx_ = std::make_unique<Nginx>(Path("www"), Path("nginx"));
    ASSERT_TRUE(nginx_->running());
    // A token service that refuses at once: every address stays as it is.
    ASSERT_TRUE(utils::WriteRegValue(product_.baseKey(), "token_url",
                                     "http://127.0.0.1:" + std::to_string(downloader::testing::UnusedPort()) + "/v1/token",
                                     false));
    // IsStubUpToDate compares against this content, and the content must survive every self-update
    // unchanged.
    WriteFile(ownPath_, "the running stub");
  }

  // An empty signedContent publishes no .sig. Otherwise the signature covers signedContent, which
  // may differ from content so that a mismatching signature can be published.
  void Publish(const std::string& name, const std::string& content, bool meta, const std::string& signedContent) {
    WriteFile(Path("www/" + name), content);
    if (meta) WriteFile(Path("www/" + name + ".meta"), MetaOf(content));
    if (!signedContent.empty()) WriteFile(Path("www/" + name + ".sig"), SignatureOf(signedContent));
  }

  template <class Params>
  Params Quick(Params params) {
    params.callback = page_;
    params.transfer.verifiedAttempts = 2;
    params.transfer.plainAttempts = 2;
    params.transfer.retryPause = std::chrono::milliseconds(10);
    params.transfer.connectionCheckTimeout = std::chrono::seconds(2);
    params.reportPace = std::chrono::milliseconds(1);
    return params;
  }

  std::optional<std::string> StubName() {
    return utils::ReadRegValue(product_.baseKey(), kUpdateStubNameValue);
  }

  const std::string ownPath_ = Path("run/webstub.exe");
  std::unique_ptr<Nginx> nginx_;
};

TEST_F(SelfUpdateTest, HandOverIsArmedOnlyForACompleteSignedStub) {
  const std::string stub(300000, 'n');
  const struct {
    const char* name;
    const char* file;
    bool publish;
    std::string signedContent;
    int status;
  } cases[] = {
      {"not published", "a.exe", false, "", -1},
      {"no signature", "b.exe", true, "", kJobCrcMismatch},
      {"signature of other content", "c.exe", true, "other", kJobCrcMismatch},
      {"signed, named like the running stub", "webstub.exe", true, stub, kJobSuccess},
  };
  // An earlier self-update's name must not survive a failed one.
  ASSERT_TRUE(utils::WriteRegValue(product_.baseKey(), kUpdateStubNameValue, "a.exe", false));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.publish) Publish(c.file, stub, true, c.signedContent);
    page_ = std::make_shared<RecordingFunction>();
    SelfUpdateJobParams params;
    params.url = nginx_->Url(std::string("/") + c.file);
    params.ownPath = ownPath_;
    params.signingKey = publicKey_;
    SelfUpdateJob(context_, Quick(std::move(params)));
    const auto finals = FinalCalls(page_->calls());
    ASSERT_EQ(finals.size(), 1u);
    // -1 marks the unpublished file: any failing status is accepted, as long as it is not success.
    if (c.status >= 0) {
      EXPECT_EQ(finals[0].status, c.status);
    }
    // Every failing case must leave no stub name, no self-update code and no downloaded file. The
    // first case must therefore clear the "a.exe" written before the loop.
    if (c.status != kJobSuccess) {
      EXPECT_NE(finals[0].status, kJobSuccess);
      EXPECT_EQ(StubName(), std::nullopt);
      EXPECT_NE(product_.selfUpdateCode(), core::kSelfUpdateExitCode);
      EXPECT_FALSE(fs::exists(Path(std::string("run/") + c.file))) << "no unsigned stub is kept";
    }
  }
  EXPECT_NE(LogText().find("Package signature check failed: "), std::string::npos);
  // A stub named like the running one is saved as webstub_update.exe beside it and made
  // executable. The hand-over name and code are recorded, and the running stub's own file is
  // untouched.
  EXPECT_EQ(StubName(), "webstub_update.exe");
  EXPECT_EQ(product_.selfUpdateCode(), core::kSelfUpdateExitCode);
  EXPECT_EQ(utils::ReadRegValue(product_.baseKey(), "selfupdate_code"), "956436");
  EXPECT_EQ(ReadFile(Path("run/webstub_update.exe")), stub);
  EXPECT_TRUE(plat::IsExecutable(Path("run/webstub_update.exe"))) << "the launcher must be able to start it";
  EXPECT_EQ(ReadFile(ownPath_), "the running stub");
  EXPECT_NE(LogText().find("Download " + nginx_->Url("/webstub.exe") + " finished."), std::string::npos);
}

TEST_F(SelfUpdateTest, InstallerListReplacesTheTargetOnlyWhenComplete) {
  // list.xml is published with a meta but without a signature.
  Publish("list.xml", "<list>new</list>", true, "");
  const struct {
    const char* uri;
    bool verified;
    int status;
    const char* content;
  } cases[] = {
      {"/missing.xml", false, kJobNotFound, "<list>old</list>"},
      {"/list.xml", true, kJobSuccess, "<list>new</list>"},
  };
  const std::string target = Path("lists/list.xml");
  fs::create_directories(Path("lists"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    // The target is reset to the old content before each case, so a failed download must leave it
    // as it was.
    WriteFile(target, "<list>old</list>");
    page_ = std::make_shared<RecordingFunction>();
    InstallerListJobParams params;
    params.url = nginx_->Url(c.uri);
    params.path = target;
    params.verified = c.verified;
    InstallerListJob(context_, Quick(std::move(params)));
    const auto finals = FinalCalls(page_->calls());
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].status, c.status);
    EXPECT_EQ(ReadFile(target), c.content);
  }
  // After the successful case, the temporary __NEW_FILE__ download is gone.
  EXPECT_FALSE(fs::exists(Path("lists/list__NEW_FILE__.xml")));
  EXPECT_NE(LogText().find("Update installerlist " + nginx_->Url("/list.xml") + " finished to " + target),
            std::string::npos);
}

// A URL with no published meta counts as up to date, and so does a meta whose blocks all match the
// running stub. A meta that differs or cannot be parsed means an update is needed.
TEST_F(SelfUpdateTest, StubIsUpToDateWhenNoMetaIsPublishedOrEveryBlockMatches) {
  WriteFile(Path("www/same.exe.meta"), MetaOf("the running stub"));
  WriteFile(Path("www/other.exe.meta"), MetaOf("a newer stub"));
  WriteFile(Path("www/broken.exe.meta"), "not a meta");
  const struct {
    const char* uri;
    bool upToDate;
  } cases[] = {
      {"/missing.exe", true},
      {"/same.exe", true},
      {"/other.exe", false},
      {"/broken.exe", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsStubUpToDate(context_, nginx_->Url(c.uri), ownPath_), c.upToDate) << c.uri;
}

TEST_F(SelfUpdateTest, MethodsRecordWhatTheyDo) {
  RegisterInstallMethods(table_);
  bridge_.Attach(table_);
  htmlui::Variant result;
  // Called as a method-or-get with a URL that has no meta, the method must answer a VT_BOOL false
  // and log "not need update".
  ASSERT_EQ(table_.methods().at("isNeedSelfUpdate").function(
                table_, htmlui::kMethodOrGetCall,
                htmlui::FromScriptOrder({htmlui::Variant::String(nginx_->Url("/none.exe"))}), &result),
            htmlui::S_OK);
  EXPECT_EQ(result.type, htmlui::VT_BOOL);
  EXPECT_FALSE(result.boolean);
  EXPECT_NE(LogText().find("EMIsNeedSelfUpdate Result: not need update"), std::string::npos);

  // One argument is too few. The method logs its entry but never reaches "-- Finish" before
  // refusing the call.
  const auto refused = table_.methods().at("updateInstallerList").function(
      table_, 1, htmlui::FromScriptOrder({htmlui::Variant::String("u")}), nullptr);
  EXPECT_EQ(refused, htmlui::DISP_E_BADPARAMCOUNT);
  EXPECT_NE(LogText().find("EMUpdateInstallerList"), std::string::npos);
  EXPECT_EQ(LogText().find("EMUpdateInstallerList -- Finish"), std::string::npos);
  // Invoked with call kind 3 and no arguments, selfUpdate answers DISP_E_MEMBERNOTFOUND instead of
  // starting anything.
  EXPECT_EQ(table_.methods().at("selfUpdate").function(
                table_, 3, htmlui::FromScriptOrder({}), nullptr),
            htmlui::DISP_E_MEMBERNOTFOUND);
}

}  // namespace
}  // namespace stubframework::jobs::testing
