// Message boxes and error reports while the wizard runs.
#pragma once

#include <memory>

// Shows the platform's message boxes as toolkit dialogs, centred on the wizard when one is
// shown, with translated buttons.
void siInstallMessagePresenter();

// For its lifetime, errors and warnings that the toolkit's log collects are shown together in
// one message box (through the platform's message boxes, so that tests can answer them) each
// time the log is flushed.
class siWizardLogScope {
 public:
  siWizardLogScope();
  ~siWizardLogScope();
  siWizardLogScope(const siWizardLogScope&) = delete;
  siWizardLogScope& operator=(const siWizardLogScope&) = delete;

 private:
  struct Target;
  std::unique_ptr<Target> target_;
  class wxLog* previous_ = nullptr;
};
