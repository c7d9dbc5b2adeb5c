// Message boxes that a person, a terminal or a test can answer.
//
// Order of answering: the test script in PLAT_MSGBOX_ANSWERS (a comma-separated list of answers
// such as "retry,cancel", consumed in order; every question is appended to the file named by
// PLAT_MSGBOX_LOG), then the presenter that the GUI toolkit installed, then the terminal when
// standard input is one, and at last the request's safe answer.
//
// Script details: each process consumes PLAT_MSGBOX_ANSWERS from its start (children inherit
// the whole list). For a chain of processes that must share one script, PLAT_MSGBOX_ANSWERS_FILE
// names a file with one answer a line; every question takes (removes) its first line. Once a
// script is used up, or when an answer is unknown or not one of the box's buttons, the safe
// answer is taken; a script never falls through to a presenter or the terminal. The log line is
// "caption | text | answer" with line breaks written as \n.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace plat {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgIcon { None, Information, Warning, Error, Question };
// The Windows dialog results (IDOK = 1 ...).
enum class MsgResult { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MsgRequest {
  std::string text;
  std::string caption;
  MsgButtons buttons = MsgButtons::Ok;
  MsgIcon icon = MsgIcon::None;
  MsgResult safeAnswer = MsgResult::Cancel;  // taken when nobody can answer
};

// A presenter returns nullopt when it cannot show the box (no display).
using MsgPresenter = std::function<std::optional<MsgResult>(const MsgRequest&)>;
void SetMessagePresenter(MsgPresenter presenter);

MsgResult ShowMessage(const MsgRequest& request);

// "retry" → Retry and so on; for the test script and the terminal.
std::optional<MsgResult> ParseMsgResult(const std::string& word);

}  // namespace plat
