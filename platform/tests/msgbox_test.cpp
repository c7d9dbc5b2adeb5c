#include "plat/msgbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "sandbox.h"
#include "testfiles.h"

namespace {

using plat::MsgButtons;
using plat::MsgRequest;
using plat::MsgResult;

using plat::testing::ReadFile;

// Runs `body` in a child process; its result travels back as the exit code.
int InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

MsgRequest Question(MsgButtons buttons, MsgResult safe, const std::string& text = "Retry?") {
  MsgRequest request;
  request.caption = "Setup";
  request.text = text;
  request.buttons = buttons;
  request.safeAnswer = safe;
  return request;
}

class MsgBoxTest : public ::testing::Test {
 protected:
  MsgBoxTest() {
    for (const char* name : {"PLAT_MSGBOX_ANSWERS", "PLAT_MSGBOX_ANSWERS_FILE", "PLAT_MSGBOX_LOG"})
      unsetenv(name);
  }
  ~MsgBoxTest() override {
    for (const char* name : {"PLAT_MSGBOX_ANSWERS", "PLAT_MSGBOX_ANSWERS_FILE", "PLAT_MSGBOX_LOG"})
      unsetenv(name);
    plat::SetMessagePresenter(nullptr);
  }
  plat::testing::Sandbox sandbox;
};

TEST(ParseMsgResultTest, Words) {
  const struct {
    const char* word;
    std::optional<MsgResult> result;
  } cases[] = {
      {"ok", MsgResult::Ok},         {"Cancel", MsgResult::Cancel}, {"ABORT", MsgResult::Abort},
      {" retry ", MsgResult::Retry}, {"ignore", MsgResult::Ignore}, {"yes", MsgResult::Yes},
      {"No", MsgResult::No},         {"", std::nullopt},           {"maybe", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::ParseMsgResult(c.word), c.result) << c.word;
}

TEST_F(MsgBoxTest, ScriptAnswersInOrderThenTheSafeAnswer) {
  setenv("PLAT_MSGBOX_ANSWERS", "retry, Ignore,abort", 1);
  auto ask = Question(MsgButtons::AbortRetryIgnore, MsgResult::Abort);
  EXPECT_EQ(plat::ShowMessage(ask), MsgResult::Retry);
  EXPECT_EQ(plat::ShowMessage(ask), MsgResult::Ignore);
  EXPECT_EQ(plat::ShowMessage(ask), MsgResult::Abort);
  ask.safeAnswer = MsgResult::Ignore;
  EXPECT_EQ(plat::ShowMessage(ask), MsgResult::Ignore) << "script used up";

  setenv("PLAT_MSGBOX_ANSWERS", "yes", 1);
  EXPECT_EQ(plat::ShowMessage(Question(MsgButtons::YesNo, MsgResult::No)), MsgResult::Yes)
      << "a new script starts from its beginning";
}

TEST_F(MsgBoxTest, AnswersNotOnTheBoxGiveTheSafeAnswer) {
  setenv("PLAT_MSGBOX_ANSWERS", "yes,perhaps,retry", 1);
  auto ask = Question(MsgButtons::RetryCancel, MsgResult::Cancel);
  EXPECT_EQ(plat::ShowMessage(ask), MsgResult::Cancel);
  EXPECT_EQ(plat::ShowMessage(ask), MsgResult::Cancel);
  EXPECT_EQ(plat::ShowMessage(ask), MsgResult::Retry);
}

TEST_F(MsgBoxTest, EveryQuestionIsLogged) {
  std::string log = sandbox.path("questions.log");
  setenv("PLAT_MSGBOX_LOG", log.c_str(), 1);
  setenv("PLAT_MSGBOX_ANSWERS", "retry", 1);
  auto ask = Question(MsgButtons::RetryCancel, MsgResult::Cancel, "Copy failed.\nRetry?");
  plat::ShowMessage(ask);
  plat::ShowMessage(ask);
  EXPECT_EQ(ReadFile(log), "Setup | Copy failed.\\nRetry? | retry\n"
                           "Setup | Copy failed.\\nRetry? | cancel\n");
}

TEST_F(MsgBoxTest, AnswerFileIsSharedByAChainOfProcesses) {
  std::string script = sandbox.path("answers.txt");
  std::ofstream(script) << "no\n\nyes\n";
  setenv("PLAT_MSGBOX_ANSWERS_FILE", script.c_str(), 1);
  auto ask = Question(MsgButtons::YesNo, MsgResult::Cancel);
  EXPECT_EQ(InChild([&] { return static_cast<int>(plat::ShowMessage(ask)); }),
            static_cast<int>(MsgResult::No));
  EXPECT_EQ(plat::ShowMessage(ask), MsgResult::Yes);
  EXPECT_EQ(plat::ShowMessage(ask), MsgResult::Cancel) << "script used up";
  EXPECT_EQ(ReadFile(script), "");
}

TEST_F(MsgBoxTest, PresenterAnswersWhenThereIsNoScript) {
  MsgRequest seen;
  plat::SetMessagePresenter([&](const MsgRequest& request) -> std::optional<MsgResult> {
    seen = request;
    return MsgResult::Yes;
  });
  EXPECT_EQ(plat::ShowMessage(Question(MsgButtons::YesNoCancel, MsgResult::Cancel, "Sure?")),
            MsgResult::Yes);
  EXPECT_EQ(seen.text, "Sure?");

  setenv("PLAT_MSGBOX_ANSWERS", "no", 1);
  EXPECT_EQ(plat::ShowMessage(Question(MsgButtons::YesNo, MsgResult::Yes)), MsgResult::No)
      << "the script comes first";
}

TEST_F(MsgBoxTest, NobodyToAskGivesTheSafeAnswer) {
  plat::SetMessagePresenter([](const MsgRequest&) { return std::optional<MsgResult>(); });
  int answer = InChild([] {
    int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    return static_cast<int>(plat::ShowMessage(Question(MsgButtons::RetryCancel, MsgResult::Cancel)));
  });
  EXPECT_EQ(answer, static_cast<int>(MsgResult::Cancel));
}

TEST_F(MsgBoxTest, TerminalAsksUntilAnOfferedAnswerIsTyped) {
  const struct {
    const char* typed;
    MsgResult expected;
  } cases[] = {
      {"x\nyes\nr\n", MsgResult::Retry},  // unknown and not offered: asked again
      {"Cancel\n", MsgResult::Cancel},
      {"\n", MsgResult::Retry},  // Enter takes the first button
  };
  for (const auto& c : cases) {
    int terminal = -1;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      _exit(static_cast<int>(plat::ShowMessage(Question(MsgButtons::RetryCancel, MsgResult::Cancel))));
    }
    std::string typed = c.typed;
    ASSERT_EQ(write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    std::string shown;
    char buffer[256];
    ssize_t n;
    while ((n = read(terminal, buffer, sizeof buffer)) > 0) shown.append(buffer, n);
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(c.expected)) << c.typed;
    EXPECT_NE(shown.find("[R]etry/[C]ancel"), std::string::npos) << shown;
  }
}

}  // namespace
