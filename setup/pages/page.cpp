/*
 * Builds the ordered list of page models for a run mode; the returned list owns each model through
 * unique_ptr.
 */
#include "setup/pages/page.h"

#include "setup/pages/options.h"
#include "setup/pages/programgroup.h"
#include "setup/pages/simplepages.h"

siPage::~siPage() = default;

siPageList siCreatePageModels(siRunMode mode) {
  siPageList pages;
  switch (mode) {
    case rmInstall:
    case rmUpdate:
      pages.push_back(std::make_unique<siWelcomePage>());
      pages.push_back(std::make_unique<siEulaPage>());
      pages.push_back(std::make_unique<siOptionsPage>());
      pages.push_back(std::make_unique<siProgramGroupPage>());
      pages.push_back(std::make_unique<siCopyProgressPage>());
      pages.push_back(std::make_unique<siInstallationFinishedPage>());
      break;
    case rmUninstall:
      pages.push_back(std::make_unique<siUninstallPage>());
      pages.push_back(std::make_unique<siUninstallFeedbackPage>());
      break;
    // Update removal and no mode get an empty list.
    case rmUpdateRemoval:
    case rmNone:
      break;
  }
  return pages;
}
