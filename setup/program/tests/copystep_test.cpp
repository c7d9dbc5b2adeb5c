// File copy steps: payload and disk copies, the executable bit, the Retry/Cancel questions of a
// failed payload copy and the abort that ends the setup.
#include <deque>
#include <functional>

#include <plat/diskfile.h>
#include <plat/msgbox.h>
#include <wx/log.h>

#include "enginefixture.h"
#include "setup/program/copystepbase.h"

namespace engine::testing {
namespace {

using plat::MsgResult;

// Each test gets a program over the product files and a message presenter that records every
// question and answers from the answers queue in order.
class CopyStepTest : public EngineTest {
 protected:
  CopyStepTest() {
    unsetenv("PLAT_MSGBOX_ANSWERS");
    unsetenv("PLAT_MSGBOX_ANSWERS_FILE");
    program = MakeProgram(ProductFiles());
    plat::SetMessagePresenter([this](const plat::MsgRequest& request) -> std::optional<MsgResult> {
      questions.push_back(request);
      if (answers.empty()) return std::nullopt;  // nobody there: the safe answer
      auto [answer, action] = answers.front();
      answers.pop_front();
      // The action runs before the answer is returned, so a Retry can remove the obstacle before
      // the copy is tried again.
      if (action) action();
      return answer;
    });
  }
  // The presenter captures this, so it is removed before the fixture goes away.
  ~CopyStepTest() override { plat::SetMessagePresenter(nullptr); }

  // Adds a payload copy to the program and returns it, so that the test can run it directly.
  siDataFileCopyStep* AddCopy(const char* source, const std::string& target) {
    auto* step = new siDataFileCopyStep(source, wxFileName(wxString::FromUTF8(target)));
    program->AddStep(step);
    return step;
  }

  std::unique_ptr<TestProgram> program;
  // Each answer may do something first (unblock the target).
  std::deque<std::pair<MsgResult, std::function<void()>>> answers;
  std::vector<plat::MsgRequest> questions;
};

TEST_F(CopyStepTest, PayloadFileArrivesWithItsSizeAsWeight) {
  auto* picture = AddCopy("Files\\App\\example.jpg", installDir + "/example.jpg");
  auto* program64 = AddCopy("Files\\App64\\Ampliora Zovadiz 7.exe", installDir + "/Ampliora Zovadiz 7.exe");
  program->GetSteps()[0]->DoInstall();  // the folder
  ASSERT_TRUE(picture->DoInstall());
  ASSERT_TRUE(program64->DoInstall());
  EXPECT_EQ(ReadFile(installDir + "/example.jpg"), "JPEG");
  // The weight is the payload size: "JPEG" is 4 bytes.
  EXPECT_EQ(picture->GetWeight(), 4);
  EXPECT_FALSE(IsExecutable(installDir + "/example.jpg"));
  // The .exe target gets the executable bit and the picture does not.
  EXPECT_TRUE(IsExecutable(installDir + "/Ampliora Zovadiz 7.exe"));
  EXPECT_TRUE(questions.empty());
}

TEST_F(CopyStepTest, EmptyFileGivesEmptyTarget) {
  auto emptyProgram = MakeProgram({{"Files\\App\\empty.txt", {}}});
  // An empty payload entry still creates the target, with zero bytes.
  auto* step = new siDataFileCopyStep("Files\\App\\empty.txt", wxFileName(wxString::FromUTF8(sandbox.path("empty.txt"))));
  emptyProgram->AddStep(step);
  ASSERT_TRUE(step->DoInstall());
  EXPECT_TRUE(Exists(sandbox.path("empty.txt")));
  EXPECT_EQ(ReadFile(sandbox.path("empty.txt")), "");
}

// A source that is absent from the payload fails at once: no Retry/Cancel question is asked and no
// target is left behind.
TEST_F(CopyStepTest, MissingPayloadFileFailsWithoutAQuestion) {
  wxLogNull quiet;
  auto* step = AddCopy("Files\\App\\missing.txt", sandbox.path("missing.txt"));
  EXPECT_FALSE(step->DoInstall());
  EXPECT_FALSE(Exists(sandbox.path("missing.txt")));
  EXPECT_TRUE(questions.empty());
}

TEST_F(CopyStepTest, RetryAfterTheBlockIsGoneSucceeds) {
  const std::string target = sandbox.path("example.jpg");
  ::mkdir(target.c_str(), 0755);  // a folder in the way: the file cannot be created
  // The Retry answer first removes the blocking folder, so the second attempt succeeds.
  answers.push_back({MsgResult::Retry, [&] { ::rmdir(target.c_str()); }});
  auto* step = AddCopy("Files\\App\\example.jpg", target);
  ASSERT_TRUE(step->DoInstall());
  EXPECT_EQ(ReadFile(target), "JPEG");
  ASSERT_EQ(questions.size(), 1u);
  // The hint names what is in the way rather than a full disk.
  EXPECT_EQ(questions[0].text,
            "An error occured while creating '" + target + "'\nA folder of that name stands in its place.");
  // The caption is the wizard title of an install run.
  EXPECT_EQ(questions[0].caption, "Quillmark Ampliora Zovadiz 7.1 Setup");
  EXPECT_EQ(questions[0].buttons, plat::MsgButtons::RetryCancel);
  EXPECT_EQ(questions[0].icon, plat::MsgIcon::Error);
  // A Retry never reaches the abort action.
  EXPECT_TRUE(abortCodes.empty());
}

TEST_F(CopyStepTest, HintTellsAProgramInUseFromAFileInUse) {
  struct Case {
    const char* source;
    const char* target;
    const char* hint;
  };
  // An open file gives a different hint for the program build than for the picture.
  for (const Case& c : {Case{"Files\\App64\\Ampliora Zovadiz 7.exe", "running.exe",
                             "Perhaps a previous version of the software is still running?"},
                        Case{"Files\\App\\example.jpg", "busy.jpg",
                             "Perhaps the file is still in use by another application?"}}) {
    const std::string target = sandbox.path(c.target);
    WriteFile(target, "old");
    // Another writer holds the file: nobody else may open it.
    auto holder = std::make_shared<plat::DiskFile>(plat::DiskFile::Open(target, plat::DiskOpen::OpenAlways));
    ASSERT_TRUE(holder->valid());
    // The holder is shared so that the answer's action can close it after the first attempt fails;
    // the Retry then succeeds.
    answers.push_back({MsgResult::Retry, [holder] { holder->Close(); }});
    // Cleared each round, so that questions[0] is this case's question.
    questions.clear();
    auto* step = AddCopy(c.source, target);
    ASSERT_TRUE(step->DoInstall()) << c.target;
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "An error occured while creating '" + target + "'\n" + c.hint);
  }
}

TEST_F(CopyStepTest, CancelAsksAgainAndOnlyYesAborts) {
  const std::string target = sandbox.path("blocked.jpg");
  ::mkdir(target.c_str(), 0755);
  // Cancel asks for confirmation. No returns to the Retry/Cancel question, and the second Cancel
  // asks again. Yes aborts, which makes four questions in all.
  answers = {{MsgResult::Cancel, nullptr}, {MsgResult::No, nullptr},   // tried again
             {MsgResult::Cancel, nullptr}, {MsgResult::Yes, nullptr}};  // abort
  auto* step = AddCopy("Files\\App\\example.jpg", target);
  EXPECT_FALSE(step->DoInstall());
  ASSERT_EQ(questions.size(), 4u);
  EXPECT_EQ(questions[1].text, "Are you sure you want to abort?");
  EXPECT_EQ(questions[1].buttons, plat::MsgButtons::YesNo);
  EXPECT_EQ(questions[1].icon, plat::MsgIcon::Question);
  EXPECT_EQ(questions[2].buttons, plat::MsgButtons::RetryCancel);
  // The fixture's abort action only records the code; here it gets 3, once.
  EXPECT_EQ(abortCodes, std::vector<int>{3});
}

// With no answers queued, the presenter returns nullopt to both questions. The step takes the
// first as Cancel and the second as a confirmed abort.
TEST_F(CopyStepTest, NobodyToAskMeansAbort) {
  const std::string target = sandbox.path("blocked.jpg");
  ::mkdir(target.c_str(), 0755);
  auto* step = AddCopy("Files\\App\\example.jpg", target);
  EXPECT_FALSE(step->DoInstall());
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_EQ(abortCodes, std::vector<int>{3});
}

// No fixture sets an abort action here, so Abort ends the process. EXPECT_EXIT runs it in a child
// process.
TEST(CopyAbortTest, ConfirmedAbortEndsTheProcessWithCode3) {
  EXPECT_EXIT(InstallerProgramBase::Abort(3), ::testing::ExitedWithCode(3), "");
}

// The disk copy keeps the source's executable bit, and its weight is the source's size in bytes.
TEST_F(CopyStepTest, DiskCopyKeepsProgramsRunnable) {
  const std::string target = sandbox.path("copy/Uninstall.exe");
  auto* step = new siLocalFileCopyStep(wxFileName(wxString::FromUTF8(setupPath)),
                                       wxFileName(wxString::FromUTF8(target)));
  program->AddStep(step);
  program->GetSteps()[0]->DoInstall();
  ASSERT_TRUE(step->DoInstall());
  EXPECT_EQ(ReadFile(target), ReadFile(setupPath));
  EXPECT_TRUE(IsExecutable(target));
  EXPECT_EQ(step->GetWeight(), static_cast<std::int64_t>(ReadFile(setupPath).size()));
}

// Disk copies report a missing source or a folder in the target's place, and fail without asking
// Retry/Cancel, unlike payload copies.
TEST_F(CopyStepTest, DiskCopyFailuresAreReportedNotAsked) {
  wxLogNull quiet;
  auto* missing = new siLocalFileCopyStep(wxFileName(wxString::FromUTF8(sandbox.path("none"))),
                                          wxFileName(wxString::FromUTF8(sandbox.path("t1"))));
  program->AddStep(missing);
  EXPECT_FALSE(missing->DoInstall());
  ::mkdir(sandbox.path("t2").c_str(), 0755);
  auto* blocked = new siLocalFileCopyStep(wxFileName(wxString::FromUTF8(setupPath)),
                                          wxFileName(wxString::FromUTF8(sandbox.path("t2"))));
  program->AddStep(blocked);
  EXPECT_FALSE(blocked->DoInstall());
  EXPECT_TRUE(questions.empty());
}

// Uninstall succeeds only while the target exists, so a second call fails.
TEST_F(CopyStepTest, UninstallDeletesTheTargetAndFailsWhenItIsGone) {
  const std::string target = sandbox.path("example.jpg");
  auto* step = AddCopy("Files\\App\\example.jpg", target);
  ASSERT_TRUE(step->DoInstall());
  EXPECT_TRUE(step->Uninstall());
  EXPECT_FALSE(Exists(target));
  EXPECT_FALSE(step->Uninstall());
}

}  // namespace
}  // namespace engine::testing
