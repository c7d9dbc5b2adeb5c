/*
 * Builds and runs the wizard over a list of page models. siShowWizard repeats RunOnce until no
 * rebuild is requested. Each RunOnce creates a fresh wizard, attaches every model, chains the page
 * windows in list order and runs modally from the first page. It then detaches all models and
 * deletes the wizard. siInstallSetupWizard registers siCreateWizPage, which maps a model's type to
 * its page class, together with siShowWizard.
 */
#include "setup/wizard/wizardsequence.h"

#include <wx/sizer.h>

#include "setup/pages/options.h"
#include "setup/pages/programgroup.h"
#include "setup/pages/wizardrun.h"
#include "setup/program/runmode.h"
#include "setup/wizard/artwork.h"
#include "setup/wizard/copyprogresswizpage.h"
#include "setup/wizard/eulawizpage.h"
#include "setup/wizard/feedbackwizpage.h"
#include "setup/wizard/finishedwizpage.h"
#include "setup/wizard/messages.h"
#include "setup/wizard/optionswizpage.h"
#include "setup/wizard/programgroupwizpage.h"
#include "setup/wizard/testscript.h"
#include "setup/wizard/uninstallwizpage.h"
#include "setup/wizard/welcomewizpage.h"
#include "setup/wizard/wizard.h"

namespace {

// The attach step: prepares the model and gives it a page window in `wizard`.
void Attach(siPage& model, siWizard* wizard) {
  // Init runs for every model, even in a silent run, where no page window is created.
  model.Init();
  if (siGetRunOptions().silent) return;
  siWizPage* page = model.CreateWizPage();
  // Also called with a null page, so a model whose type has no page class is recorded as having
  // none.
  model.SetWizPage(page, wizard);
  if (!page) return;
  // The links are cleared here and set only by Chain, from the list order.
  page->SetPrev(nullptr);
  page->SetNext(nullptr);
  page->Attach(wizard);
}

// Pairs each page with the next one in the list, and a model without a page breaks the chain
// there. For example, with pages A, none and C, A is not linked to C.
void Chain(const siPageList& pages) {
  for (size_t i = 0; i + 1 < pages.size(); ++i) {
    siWizPage* page = pages[i]->GetWizPage();
    siWizPage* next = pages[i + 1]->GetWizPage();
    if (page && next) wxWizardPageSimple::Chain(page, next);
  }
}

// Runs one wizard over the models; true when it must be built again.
bool RunOnce(const siPageList& pages) {
  auto* wizard = new siWizard;
  siSetCurrentWizard(wizard);
  for (const auto& model : pages) Attach(*model, wizard);
  Chain(pages);

  // An empty list, or a first model without a page, runs no wizard; RunOnce still detaches the
  // models and reports the rebuild flag.
  siWizPage* first = pages.empty() ? nullptr : pages.front()->GetWizPage();
  if (first) {
    // The first page goes into the page area sizer so the wizard sizes itself to it.
    wizard->GetPageAreaSizer()->Add(first);
    wizard->RunWizard(first);
  }
  // The models drop their page pointers before the wizard and its child pages are destroyed.
  for (const auto& model : pages) model->SetWizPage(nullptr, nullptr);
  siSetCurrentWizard(nullptr);
  delete wizard;  // a modal dialog that has ended may be deleted at once
  // The flag is read after the run, so a request made during it makes siShowWizard build the
  // wizard again.
  return siIsWizardRebuild();
}

}  // namespace

siWizPage* siCreateWizPage(siPage& model) {
  switch (model.GetType()) {
    case ptWelcome: return new siWelcomeWizPage(model);
    case ptEula: return new siEulaWizPage(model);
    // The casts rely on a model of type ptOptions or ptProgramGroup being of the matching derived
    // class.
    case ptOptions: return new siOptionsWizPage(static_cast<siOptionsPage&>(model));
    case ptProgramGroup:
      return new siProgramGroupWizPage(static_cast<siProgramGroupPage&>(model));
    case ptCopyProgress: return new siCopyProgressWizPage(model);
    case ptInstallationFinished: return new siInstallationFinishedWizPage(model);
    case ptUninstall: return new siUninstallWizPage(model);
    case ptUninstallFeedback: return new siUninstallFeedbackWizPage(model);
  }
  return nullptr;
}

bool siShowWizard(const siPageList& pages) {
  siInstallMessagePresenter();
  {
    // The log scope spans every rebuild and ends before the test script is told that the wizard
    // closed.
    siWizardLogScope errors;
    // Decodes the side picture before the first wizard is built.
    siGetWizardBitmap();
    // The body is empty because RunOnce does all the work; the loop ends after a run with no
    // rebuild request.
    while (RunOnce(pages)) {
    }
  }
  siTestScript::WizardClosed();
  return true;
}

void siInstallSetupWizard() {
  siRegisterWizardWindows({siCreateWizPage, siShowWizard});
  // Every question of a run with windows, also those before and after the wizard.
  siInstallMessagePresenter();
  // Replaces the built-in BMP side picture with a PNG block.
  siSetWizardPicture(siWizardPicturePng, wxBITMAP_TYPE_PNG);
}
