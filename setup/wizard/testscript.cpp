/*
 * Drives the wizard from a script read once from the WIZSETUP_TEST_SCRIPT environment variable,
 * turning each command into the same events that a user's clicks and typing cause. The wizard
 * calls PageShown after every page change, which raises a page counter and queues Continue.
 * Continue runs commands in order until one returns false, which means it waits for a page change
 * or for a screenshot request file to disappear. The Script value holds all shared state: the
 * command list, the index of the next command, the scheduling flag, the pending shot and the
 * folder for the next chooser. Any failure prints a reason and ends the process with exit code 70,
 * and so does WizardClosed while commands remain.
 */
#include "setup/wizard/testscript.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/evtloop.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include "setup/pages/page.h"
#include "setup/wizard/welcomewizpage.h"
#include "setup/wizard/wizard.h"
#include "setup/wizard/wizpage.h"
#include "shared/lang/lang.h"

namespace siTestScript {
namespace {

// Indexed by the page model's type, so the order must match those type values; PageName maps types
// 0 to 7 here and any other type to "unknown".
const char* const kPageNames[] = {"welcome",  "eula",     "options",   "programgroup",
                                  "progress", "finished", "uninstall", "feedback"};

// The whole run's state, kept in the static optional of TheScript for the rest of the process.
struct Script {
  std::vector<wxString> commands;
  // Index of the next command to run. Continue increments it before running a command, so during a
  // handler commands[next - 1] is the current command, and handlers that wait decrement it so the
  // same command runs again.
  size_t next = 0;
  // Raised by PageShown; PressButton compares it before and after a press to learn whether the
  // page changed.
  unsigned pageSerial = 0;
  // Set while a Continue call is queued, by CallAfter or by the timer, so at most one is pending;
  // Continue clears it first.
  bool scheduled = false;
  // Handed out once by TakeFolderChoice; empty means the chooser is cancelled.
  wxString folderChoice;
  wxString pendingShot;  // request file being waited for
  std::unique_ptr<wxTimer> timer;
};

std::optional<Script>& TheScript() {
  // Parsed on first use and kept. It is empty when the variable is unset, which makes IsActive
  // false. Commands are split at line breaks and at ';', so no argument can contain either. Blanks
  // around each command are trimmed, and empty lines and lines starting with '#' are dropped.
  static std::optional<Script> script = [] {
    std::optional<Script> s;
    wxString text;
    if (!wxGetEnv("WIZSETUP_TEST_SCRIPT", &text)) return s;
    s.emplace();
    wxStringTokenizer lines(text, "\n;");
    while (lines.HasMoreTokens()) {
      const wxString line = lines.GetNextToken().Trim().Trim(false);
      if (!line.empty() && !line.StartsWith("#")) s->commands.push_back(line);
    }
    return s;
  }();
  return script;
}

[[noreturn]] void Fail(const wxString& why) {
  Script& s = *TheScript();
  // The command being run is commands[next - 1]; before the first command, or past the end,
  // "(end)" is shown.
  const wxString where =
      s.next > 0 && s.next <= s.commands.size() ? s.commands[s.next - 1] : wxString("(end)");
  std::fprintf(stderr, "wizard test script: %s (at \"%s\")\n", why.utf8_str().data(),
               where.utf8_str().data());
  // std::_Exit skips destructors and exit handlers and need not flush stdio buffers, so stderr is
  // flushed first to make sure the message appears.
  std::fflush(stderr);
  std::_Exit(70);
}

wxString PageName(const siWizard& wizard) {
  // A page that is not a siWizPage, or no page at all, reads as "none".
  auto* page = dynamic_cast<siWizPage*>(wizard.GetCurrentPage());
  if (!page) return "none";
  const int type = page->GetModel().GetType();
  return type >= 0 && type < 8 ? kPageNames[type] : "unknown";
}

// Depth first, each window before its own children, so the numbering used by FindControl follows
// the GetChildren order at each level.
void CollectControls(wxWindow* parent, std::vector<wxWindow*>& out) {
  for (wxWindow* child : parent->GetChildren()) {
    out.push_back(child);
    CollectControls(child, out);
  }
}

// dynamic_cast, not wxDynamicCast: the macro static_casts to the class before it checks.
wxString KindOf(const wxWindow* w) {
  // Tested in this order so that a combo box is reported as "combo" even on a toolkit where it
  // also derives from a class tested later. Any other window gets an empty kind, which Dump skips.
  if (dynamic_cast<const wxComboBox*>(w)) return "combo";
  if (dynamic_cast<const wxTextCtrl*>(w)) return "text";
  if (dynamic_cast<const wxCheckBox*>(w)) return "check";
  if (dynamic_cast<const wxChoice*>(w)) return "choice";
  if (dynamic_cast<const wxRadioBox*>(w)) return "radio";
  if (dynamic_cast<const wxListBox*>(w)) return "list";
  if (dynamic_cast<const wxButton*>(w)) return "button";
  if (dynamic_cast<const wxStaticText*>(w)) return "label";
  if (dynamic_cast<const wxGauge*>(w)) return "gauge";
  if (dynamic_cast<const wxStaticBox*>(w)) return "box";
  return "";
}

// The N-th control of a kind on the current page (1-based).
wxWindow* FindControl(siWizard& wizard, const wxString& kind, long n) {
  std::vector<wxWindow*> controls;
  CollectControls(wizard.GetCurrentPage(), controls);
  // Counts only windows of the wanted kind. n is 1-based, so n = 2 returns the second match;
  // ParseArguments has already rejected n below 1.
  long seen = 0;
  for (wxWindow* w : controls) {
    if (KindOf(w) == kind && ++seen == n) return w;
  }
  Fail(wxString::Format("no %s number %ld on page %s", kind, n, PageName(wizard)));
}

template <typename T>
T* Control(siWizard& wizard, const wxString& kind, long n) {
  T* control = dynamic_cast<T*>(FindControl(wizard, kind, n));
  // Hidden or disabled controls are refused, as a user could not use them either.
  if (!control->IsShown() || !control->IsEnabled())
    Fail(wxString::Format("%s %ld cannot be used now", kind, n));
  return control;
}

void Send(wxWindow* control, wxEventType type, int selection, const wxString& text) {
  wxCommandEvent event(type, control->GetId());
  event.SetEventObject(control);
  event.SetInt(selection);
  event.SetString(text);
  // Processed at once through the control's own handler chain, so whatever the page does in
  // response has happened before the next command runs.
  control->GetEventHandler()->ProcessEvent(event);
}

void Press(siWizard& wizard, wxWindowID id) {
  wxButton* button = wizard.FindButton(id);
  // The same check a user faces: a missing, hidden or disabled button ends the run.
  if (!button || !button->IsShown() || !button->IsEnabled())
    Fail(wxString::Format("button %d cannot be pressed now", int(id)));
  Send(button, wxEVT_BUTTON, 0, wxEmptyString);
}

wxString Quote(const wxString& text) {
  wxString quoted = text;
  quoted.Replace("\\", "\\\\");
  quoted.Replace("\n", "\\n");
  quoted.Replace("\"", "\\\"");
  return "\"" + quoted + "\"";
}

void Dump(siWizard& wizard, const wxString& file) {
  wxString out;
  // One line per item: the page, the title, each of the three wizard buttons that exists, then
  // every control with a known kind, with its value, selection and item list as far as the control
  // supports them.
  out << "page " << PageName(wizard) << "\n";
  out << "title " << Quote(wizard.GetTitle()) << "\n";
  const std::pair<const char*, wxWindowID> buttons[] = {
      {"back", wxID_BACKWARD}, {"next", wxID_FORWARD}, {"cancel", wxID_CANCEL}};
  for (const auto& [name, id] : buttons) {
    if (wxButton* b = wizard.FindButton(id)) {
      out << "button " << name << " " << Quote(b->GetLabel()) << " enabled=" << b->IsEnabled()
          << " shown=" << b->IsShown() << " default=" << (wizard.GetDefaultItem() == b) << "\n";
    }
  }
  std::vector<wxWindow*> controls;
  CollectControls(wizard.GetCurrentPage(), controls);
  for (wxWindow* w : controls) {
    const wxString kind = KindOf(w);
    if (kind.empty()) continue;
    out << "control " << kind << " " << Quote(w->GetLabel());
    if (auto* entry = dynamic_cast<wxTextEntry*>(w)) out << " value=" << Quote(entry->GetValue());
    if (auto* check = dynamic_cast<wxCheckBox*>(w)) out << " value=" << check->GetValue();
    // Matches anything with a fixed item list, combo boxes included; items are joined with '|'
    // without escaping.
    if (auto* items = dynamic_cast<wxItemContainerImmutable*>(w)) {
      out << " selection=" << items->GetSelection() << " items=";
      for (unsigned i = 0; i < items->GetCount(); ++i) out << (i ? "|" : "") << items->GetString(i);
    }
    if (auto* gauge = dynamic_cast<wxGauge*>(w))
      out << " value=" << gauge->GetValue() << " range=" << gauge->GetRange();
    out << " enabled=" << w->IsEnabled() << " shown=" << w->IsShown() << "\n";
  }
  // Opened for appending, so repeated dumps to one file build up a log of pages.
  wxFFile f(file, "a");
  if (!f.IsOpened() || !f.Write(out, wxConvUTF8)) Fail("cannot write " + file);
}

void Schedule();
void ScheduleLater();

// --- the commands ---
//
// Each handler runs one command with its arguments checked against the command's shape, and
// returns false when the script must wait for the wizard (a page change, a picture).

// What follows a command's name.
enum class Shape {
  None,             // next
  Text,             // page NAME (the rest of the line, not empty)
  OptionalText,     // browse [FOLDER] (the rest of the line, may be empty)
  NumberAndText,    // text N VALUE (VALUE may be empty)
  NumberAndIndex,   // radio N INDEX
  NumberAndSwitch,  // check N on|off
};

struct Arguments {
  wxString text;  // the rest of the line, or what follows the number (NumberAndText)
  long number = 0;
  long index = 0;
  bool on = false;
};

using Handler = bool (*)(siWizard& wizard, const Arguments& args);

// On a mismatch only the uninstall page is waited for, since it moves on by itself; any other page
// ends the run.
bool Page(siWizard& wizard, const Arguments& args) {
  const wxString current = PageName(wizard);
  if (current == args.text) return true;
  if (current == "uninstall") {
    --TheScript()->next;  // the page moves on by itself; look again then
    return false;
  }
  Fail("the page is " + current);
}

// Unlike page, this waits on any mismatch, so a wrong page holds the script until the next page
// change instead of failing.
bool WaitPage(siWizard& wizard, const Arguments& args) {
  if (PageName(wizard) == args.text) return true;
  --TheScript()->next;  // look again at the next page change
  return false;
}

bool CloseWindow(siWizard& wizard, const Arguments&) {
  // As the window's close box does.
  wizard.Close();
  // True only if the wizard is still modal afterwards; once the close ends the modal run, the
  // script stops here.
  return wizard.IsModal();
}

// A press that changes the page waits for the page's turn.
bool PressButton(siWizard& wizard, wxWindowID id) {
  // If the press changes the page, PageShown runs during Press and raises the serial. Returning
  // false then leaves the rest of the script to the Continue that PageShown queued, instead of
  // this loop going on at once.
  const unsigned serial = TheScript()->pageSerial;
  Press(wizard, id);
  return serial == TheScript()->pageSerial && wizard.IsModal();
}

bool Next(siWizard& wizard, const Arguments&) { return PressButton(wizard, wxID_FORWARD); }
bool Back(siWizard& wizard, const Arguments&) { return PressButton(wizard, wxID_BACKWARD); }
bool Cancel(siWizard& wizard, const Arguments&) { return PressButton(wizard, wxID_CANCEL); }

bool TypeText(siWizard& wizard, const Arguments& args) {
  // wxTextCtrl::SetValue, unlike ChangeValue, emits the text-changed event, so the page reacts as
  // it would to typing.
  Control<wxTextCtrl>(wizard, "text", args.number)->SetValue(args.text);
  return true;
}

bool TypeCombo(siWizard& wizard, const Arguments& args) {
  Control<wxComboBox>(wizard, "combo", args.number)->SetValue(args.text);
  return true;
}

bool Check(siWizard& wizard, const Arguments& args) {
  auto* box = Control<wxCheckBox>(wizard, "check", args.number);
  // The event is sent only on a real change, so setting a box to the state it already has does
  // nothing.
  if (box->GetValue() != args.on) {
    box->SetValue(args.on);
    Send(box, wxEVT_CHECKBOX, args.on, wxEmptyString);
  }
  return true;
}

bool Choose(siWizard& wizard, const Arguments& args) {
  auto* choice = Control<wxChoice>(wizard, "choice", args.number);
  // wxChoice::SetSelection sends no event, so the event a user's pick would cause is sent by hand
  // with the index and the entry's text.
  choice->SetSelection(args.index);
  Send(choice, wxEVT_CHOICE, args.index, choice->GetStringSelection());
  // The handler may end the wizard's modal run, as the welcome page's language choice does; the
  // script then stops.
  return wizard.IsModal();
}

bool Radio(siWizard& wizard, const Arguments& args) {
  auto* radio = Control<wxRadioBox>(wizard, "radio", args.number);
  radio->SetSelection(args.index);
  Send(radio, wxEVT_RADIOBOX, args.index, radio->GetStringSelection());
  return wizard.IsModal();
}

bool Language(siWizard& wizard, const Arguments& args) {
  auto* choice = Control<wxChoice>(wizard, "choice", 1);
  // The code is looked up as a language index, turned into its display name and found by that name
  // in the page's first choice. An unknown code and a language that is not listed both fail.
  const int index = scFindLanguage(args.text, false);
  const int entry = index < 0 ? wxNOT_FOUND : choice->FindString(scLanguageName(index));
  if (entry == wxNOT_FOUND) Fail("language not offered");
  choice->SetSelection(entry);
  Send(choice, wxEVT_CHOICE, entry, choice->GetStringSelection());
  return wizard.IsModal();
}

bool SelectListEntry(siWizard& wizard, const Arguments& args) {
  auto* list = Control<wxListBox>(wizard, "list", args.number);
  // Matched case-sensitively against the whole entry text.
  const int entry = list->FindString(args.text, true);
  if (entry == wxNOT_FOUND) Fail("no such entry");
  list->SetSelection(entry);
  Send(list, wxEVT_LISTBOX, entry, args.text);
  return true;
}

bool Browse(siWizard& wizard, const Arguments& args) {
  // Stored before the press so that the chooser the button opens can take it through
  // TakeFolderChoice; the page's first button is the one pressed.
  TheScript()->folderChoice = args.text;
  Send(Control<wxButton>(wizard, "button", 1), wxEVT_BUTTON, 0, wxEmptyString);
  return true;
}

bool DumpPage(siWizard& wizard, const Arguments& args) {
  Dump(wizard, args.text);
  return true;
}

bool Shot(siWizard& wizard, const Arguments& args) {
  // The screen rectangle is multiplied by the content scale factor to give pixels: a window 500
  // wide at scale 1.5 is written as 750.
  const wxRect rect = wizard.GetScreenRect();
  const double scale = wizard.GetContentScaleFactor();
  const wxString request = args.text + ".request";
  wxFFile f(request, "w");
  if (!f.IsOpened() ||
      !f.Write(wxString::Format("%d %d %d %d\n", int(rect.x * scale), int(rect.y * scale),
                                int(rect.width * scale), int(rect.height * scale))))
    Fail("cannot write " + request);
  f.Close();
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (loop && loop->IsYielding()) {
    // The page is at work (a step loop lets events through): hold it here, still painting,
    // until the picture is taken.
    while (wxFileName::FileExists(request)) {
      while (loop->Pending()) loop->Dispatch();
      wxMilliSleep(10);
    }
    return true;
  }
  // Outside a yielding loop the wait is left to Continue, which finds this file name and checks it
  // every 50 ms until the file is gone.
  TheScript()->pendingShot = request;
  return false;
}

struct Command {
  const char* name;
  Shape shape;
  Handler handler;
};

// RunCommand searches this table in order, so only the first entry with a given name is ever used.
constexpr Command kCommands[] = {
    {"page", Shape::Text, Page},
    {"wait-page", Shape::Text, WaitPage},
    {"next", Shape::None, Next},
    {"back", Shape::None, Back},
    {"cancel", Shape::None, Cancel},
    {"close", Shape::None, CloseWindow},
    {"text", Shape::NumberAndText, TypeText},
    {"combo", Shape::NumberAndText, TypeCombo},
    {"check", Shape::NumberAndSwitch, Check},
    {"choose", Shape::NumberAndIndex, Choose},
    {"radio", Shape::NumberAndIndex, Radio},
    {"language", Shape::Text, Language},
    {"list", Shape::NumberAndText, SelectListEntry},
    {"browse", Shape::OptionalText, Browse},
    {"dump", Shape::Text, DumpPage},
    {"shot", Shape::Text, Shot},
};

// The arguments in `rest` as `shape` wants them; a script that does not fit ends the run.
Arguments ParseArguments(Shape shape, const wxString& rest) {
  Arguments args;
  switch (shape) {
    case Shape::None:
      if (!rest.empty()) Fail("the command takes no argument");
      return args;
    case Shape::Text:
      if (rest.empty()) Fail("the command needs an argument");
      args.text = rest;
      return args;
    case Shape::OptionalText:
      args.text = rest;
      return args;
    case Shape::NumberAndText:
    case Shape::NumberAndIndex:
    case Shape::NumberAndSwitch: break;
  }
  // Reached only by the three number shapes. The number is the text before the first blank and
  // must be 1 or more; the argument is everything after that blank, and empty if there is none.
  // "check 2 on" gives number 2 and argument "on", while "radio 1" fails with "bad index" because
  // the empty argument is no number.
  if (!rest.BeforeFirst(' ').ToLong(&args.number) || args.number < 1) Fail("bad control number");
  const wxString argument = rest.AfterFirst(' ');
  if (shape == Shape::NumberAndText) {
    args.text = argument;
  } else if (shape == Shape::NumberAndIndex) {
    if (!argument.ToLong(&args.index)) Fail("bad index");
  } else {
    if (argument != "on" && argument != "off") Fail("give on or off");
    args.on = argument == "on";
  }
  return args;
}

// Runs one command; false when the script must wait for the wizard.
bool RunCommand(siWizard& wizard, const wxString& command) {
  // A command without a blank is all name and gets an empty argument text, so "next" parses with
  // Shape::None.
  const wxString name = command.BeforeFirst(' ');
  for (const Command& known : kCommands) {
    if (name == known.name)
      return known.handler(wizard, ParseArguments(known.shape, command.AfterFirst(' ')));
  }
  Fail("unknown command");
}

void Continue() {
  Script& s = *TheScript();
  // Cleared first so that a page change caused by a command run here can queue the next Continue.
  s.scheduled = false;
  siWizard* wizard = siGetCurrentWizard();
  // Nothing runs without a modal wizard; the next PageShown queues Continue again.
  if (!wizard || !wizard->IsModal()) return;
  if (!s.pendingShot.empty()) {
    // While the request file exists the shot is still being taken, so the check is repeated in 50
    // ms without running anything.
    if (wxFileName::FileExists(s.pendingShot)) {
      ScheduleLater();
      return;
    }
    s.pendingShot.clear();
  }
  while (s.next < s.commands.size()) {
    if (!RunCommand(*wizard, s.commands[s.next++])) {
      // A picture is polled for; anything else goes on at the next page change.
      if (!s.pendingShot.empty()) ScheduleLater();
      return;
    }
  }
}

void Schedule() {
  Script& s = *TheScript();
  // CallAfter runs Continue after the current event has been handled, so commands do not run
  // inside the call to PageShown.
  if (s.scheduled || !wxTheApp) return;
  s.scheduled = true;
  wxTheApp->CallAfter([] { Continue(); });
}

// Looks again a little later, leaving the window time to paint meanwhile.
void ScheduleLater() {
  Script& s = *TheScript();
  if (s.scheduled) return;
  s.scheduled = true;
  // The timer is made once and reused; WizardClosed destroys it so that no Continue fires after
  // the wizard is gone.
  if (!s.timer) {
    s.timer = std::make_unique<wxTimer>();
    s.timer->Bind(wxEVT_TIMER, [](wxTimerEvent&) { Continue(); });
  }
  s.timer->StartOnce(50);
}

}  // namespace

bool IsActive() { return TheScript().has_value(); }

void PageShown(siWizard&) {
  if (!IsActive()) return;
  // Raised on every page change, even before the first command, so PressButton can see that its
  // press changed the page.
  ++TheScript()->pageSerial;
  Schedule();
}

wxString TakeFolderChoice() {
  if (!IsActive()) return wxString();
  wxString choice;
  // Swapped out, so the folder serves one chooser only; the next chooser gets an empty string
  // unless the script sets a folder again.
  choice.swap(TheScript()->folderChoice);
  return choice;
}

void WizardClosed() {
  if (!IsActive()) return;
  Script& s = *TheScript();
  s.timer.reset();
  if (s.next < s.commands.size()) {
    // Moved past the command that was due, so Fail names the first command the wizard did not
    // reach: with next at 3, commands[3], the fourth command, is reported.
    ++s.next;
    Fail("the wizard closed before the script ended");
  }
}

}  // namespace siTestScript
