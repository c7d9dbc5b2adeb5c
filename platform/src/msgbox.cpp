#include "plat/msgbox.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string_view>
#include <vector>

#include "plat/ascii.h"

namespace plat {

namespace {

struct WordOf {
  MsgResult result;
  std::string_view word;
};
constexpr WordOf kWords[] = {
    {MsgResult::Ok, "ok"},       {MsgResult::Cancel, "cancel"}, {MsgResult::Abort, "abort"},
    {MsgResult::Retry, "retry"}, {MsgResult::Ignore, "ignore"}, {MsgResult::Yes, "yes"},
    {MsgResult::No, "no"},
};

std::string_view WordFor(MsgResult result) {
  for (const auto& w : kWords)
    if (w.result == result) return w.word;
  return "?";
}

std::vector<MsgResult> Offered(MsgButtons buttons) {
  using R = MsgResult;
  switch (buttons) {
    case MsgButtons::Ok: return {R::Ok};
    case MsgButtons::OkCancel: return {R::Ok, R::Cancel};
    case MsgButtons::YesNo: return {R::Yes, R::No};
    case MsgButtons::YesNoCancel: return {R::Yes, R::No, R::Cancel};
    case MsgButtons::RetryCancel: return {R::Retry, R::Cancel};
    case MsgButtons::AbortRetryIgnore: return {R::Abort, R::Retry, R::Ignore};
  }
  return {R::Ok};
}

bool IsOffered(MsgButtons buttons, MsgResult result) {
  auto offered = Offered(buttons);
  return std::find(offered.begin(), offered.end(), result) != offered.end();
}

struct State {
  std::mutex mutex;
  MsgPresenter presenter;
  std::string script;               // the PLAT_MSGBOX_ANSWERS being consumed
  std::size_t scriptPosition = 0;  // its answers already used
};

State& GlobalState() {
  static State state;
  return state;
}

// The next answer of PLAT_MSGBOX_ANSWERS. Each process reads the list from its start.
// nullopt: no script; "" once the script is used up.
std::optional<std::string> NextInlineAnswer() {
  const char* script = std::getenv("PLAT_MSGBOX_ANSWERS");
  if (!script) return std::nullopt;
  std::string_view rest(script);
  State& state = GlobalState();
  std::lock_guard lock(state.mutex);
  // A new script starts again from its first answer.
  if (state.script != script) {
    state.script = script;
    state.scriptPosition = 0;
  }
  for (std::size_t i = 0; i < state.scriptPosition && !rest.empty(); ++i) {
    auto comma = rest.find(',');
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  if (rest.empty()) return std::string();
  ++state.scriptPosition;
  return ascii::Trim(rest.substr(0, rest.find(',')));
}

// The first line of PLAT_MSGBOX_ANSWERS_FILE, removed from the file under a lock so that a
// chain of processes shares one script. nullopt: no script; "" once it is used up.
std::optional<std::string> NextFileAnswer() {
  const char* file = std::getenv("PLAT_MSGBOX_ANSWERS_FILE");
  if (!file || !*file) return std::nullopt;
  int fd = open(file, O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::string();
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  if (flock(fd, LOCK_EX) != 0) return std::string();
  std::string content;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(n));
  // Blank lines are skipped so that a trailing newline does not count as an answer.
  std::size_t pos = 0;
  std::string answer;
  while (pos < content.size() && answer.empty()) {
    std::size_t end = content.find('\n', pos);
    if (end == std::string::npos) end = content.size();
    answer = ascii::Trim(std::string_view(content).substr(pos, end - pos));
    pos = std::min(end + 1, content.size());
  }
  std::string remaining = content.substr(pos);
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return std::string();
  for (std::size_t written = 0; written < remaining.size();) {
    ssize_t w = write(fd, remaining.data() + written, remaining.size() - written);
    if (w <= 0) break;
    written += static_cast<std::size_t>(w);
  }
  return answer;
}

std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c != '\r') out += c;
  }
  return out;
}

void LogQuestion(const MsgRequest& request, MsgResult answer) {
  const char* log = std::getenv("PLAT_MSGBOX_LOG");
  if (!log || !*log) return;
  std::string line = OneLine(request.caption) + " | " + OneLine(request.text) + " | " +
                     std::string(WordFor(answer)) + "\n";
  int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // One write per line, so that lines of several processes do not interleave.
  [[maybe_unused]] ssize_t written = write(fd, line.data(), line.size());
  close(fd);
}

// An answer is taken only when its button is on the box; anything else is the safe answer.
MsgResult Accept(const MsgRequest& request, std::optional<MsgResult> answer) {
  return (answer && IsOffered(request.buttons, *answer)) ? *answer : request.safeAnswer;
}

std::string ChoicesText(MsgButtons buttons) {
  std::string text;
  for (MsgResult result : Offered(buttons)) {
    std::string word(WordFor(result));
    if (!text.empty()) text += '/';
    text += "[" + std::string(1, ascii::ToUpper(word[0])) + "]" + word.substr(1);
  }
  return text;
}

// A typed word or its first letter; an empty line takes the first button, the box's default.
std::optional<MsgResult> ParseTyped(MsgButtons buttons, const std::string& typed) {
  auto offered = Offered(buttons);
  if (typed.empty()) return offered.front();
  if (auto word = ParseMsgResult(typed)) return IsOffered(buttons, *word) ? word : std::nullopt;
  if (typed.size() == 1) {
    for (MsgResult result : offered)
      if (WordFor(result)[0] == ascii::ToLower(typed[0])) return result;
  }
  return std::nullopt;
}

std::optional<MsgResult> AskTerminal(const MsgRequest& request) {
  if (!isatty(STDIN_FILENO)) return std::nullopt;
  if (!request.caption.empty()) std::cerr << request.caption << "\n";
  std::cerr << request.text << "\n";
  std::string typed;
  for (;;) {
    std::cerr << ChoicesText(request.buttons) << "? " << std::flush;
    if (!std::getline(std::cin, typed)) return std::nullopt;
    if (auto result = ParseTyped(request.buttons, ascii::Trim(typed))) return result;
  }
}

MsgResult Answer(const MsgRequest& request) {
  for (auto next : {NextInlineAnswer, NextFileAnswer}) {
    if (auto word = next()) return Accept(request, ParseMsgResult(*word));
  }
  MsgPresenter presenter;
  {
    State& state = GlobalState();
    std::lock_guard lock(state.mutex);
    presenter = state.presenter;
  }
  if (presenter) {
    if (auto shown = presenter(request)) return Accept(request, shown);
  }
  if (auto typed = AskTerminal(request)) return *typed;
  return request.safeAnswer;
}

}  // namespace

void SetMessagePresenter(MsgPresenter presenter) {
  State& state = GlobalState();
  std::lock_guard lock(state.mutex);
  state.presenter = std::move(presenter);
}

MsgResult ShowMessage(const MsgRequest& request) {
  MsgResult answer = Answer(request);
  LogQuestion(request, answer);
  return answer;
}

std::optional<MsgResult> ParseMsgResult(const std::string& word) {
  const std::string lower = ascii::Lower(ascii::Trim(word));
  for (const auto& w : kWords)
    if (w.word == lower) return w.result;
  return std::nullopt;
}

}  // namespace plat
