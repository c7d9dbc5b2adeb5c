// The product's own installer program: its payload, names and licence text.
#pragma once

#include <cstddef>
#include <span>

#include "setup/program/programbase.h"

class MyProgramSetup : public InstallerProgramBase {
 public:
  // `payloadBlob` is the embedded payload; it must outlive the program.
  explicit MyProgramSetup(std::span<const unsigned char> payloadBlob);

  bool InitProduct() override;
  bool AddProductSteps() override;
  wxString GetLicenceText() override;

  // The payload folder of the language files for `code` ("pt_BR" → "pt_BR\Files\App", else
  // "pt\Files\App", else "en\Files\App"); empty when none exists.
  wxString FindLanguageFolder(const wxString& code) const;

 private:
  std::span<const unsigned char> blob_;
};
