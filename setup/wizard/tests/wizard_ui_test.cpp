// Helpers of the wizard on real windows: mnemonics, path fitting, text-height fitting.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "sandbox.h"
#include "setup/wizard/mnemonics.h"
#include "setup/wizard/statuslabel.h"
#include "setup/wizard/textfit.h"
#include "shared/lang/lang.h"

namespace {

// A frame that goes away with the test.
struct FrameDeleter {
  // Deleting the frame also deletes the child windows made on it, so the raw pointers in the
  // fixture own nothing.
  void operator()(wxFrame* frame) const { delete frame; }
};
using Frame = std::unique_ptr<wxFrame, FrameDeleter>;
Frame NewFrame() { return Frame(new wxFrame(nullptr, wxID_ANY, "test")); }

class MnemonicWindows : public ::testing::Test {
 protected:
  // The language state is reset before the windows are made and again afterwards, so a language
  // set by one test never reaches the next.
  MnemonicWindows() : frame_(NewFrame()) {
    scTesting::ResetLanguageState();
    // Children in order: browse_, firstBox_, secondBox_ with icon_ inside it, cancel_, skipped_.
    browse_ = new wxButton(frame_.get(), wxID_ANY, "Browse...");
    firstBox_ = new wxStaticBox(frame_.get(), wxID_ANY, "Destination folder");
    secondBox_ = new wxStaticBox(frame_.get(), wxID_ANY, "Create icons");
    icon_ = new wxCheckBox(secondBox_, wxID_ANY, "Create desktop icon");
    cancel_ = new wxButton(frame_.get(), wxID_CANCEL, "Cancel");
    skipped_ = new wxButton(frame_.get(), wxID_ANY, "Back");
  }
  ~MnemonicWindows() override { scTesting::ResetLanguageState(); }

  plat::testing::Sandbox sandbox_;
  Frame frame_;
  wxButton* browse_;
  wxStaticBox* firstBox_;
  wxStaticBox* secondBox_;
  wxCheckBox* icon_;
  wxButton* cancel_;
  wxButton* skipped_;
};

TEST_F(MnemonicWindows, CandidatesGetLettersInChildOrder) {
  // With "B" already taken, Browse... takes its next letter, r; Create desktop icon takes C, so
  // Create icons gets i, and skipped_ is left out. The result is the letters given followed by
  // each new one in capitals: "B" + "RCI".
  const wxString taken = AssignMnemonics(frame_.get(), {skipped_}, true, "B");
  EXPECT_EQ(browse_->GetLabel(), "B&rowse...");
  // Of neighbouring group boxes only the last one is a candidate; its children come first.
  EXPECT_EQ(firstBox_->GetLabel(), "Destination folder");
  EXPECT_EQ(icon_->GetLabel(), "&Create desktop icon");
  EXPECT_EQ(secondBox_->GetLabel(), "Create &icons");
  EXPECT_EQ(cancel_->GetLabel(), "Cancel");
  EXPECT_EQ(skipped_->GetLabel(), "Back");
  EXPECT_EQ(taken, "BRCI");
}

TEST_F(MnemonicWindows, NotDescendingLeavesChildrenAlone) {
  // Without descending, the check box inside the group box is not reached; with nothing taken,
  // Browse... gets B, so Back falls to a.
  AssignMnemonics(frame_.get(), {}, false, "");
  EXPECT_EQ(icon_->GetLabel(), "Create desktop icon");
  EXPECT_EQ(skipped_->GetLabel(), "B&ack");
}

TEST_F(MnemonicWindows, ChineseGetsNone) {
  scSetLanguage(scFindLanguage("zh_CN", false));
  // Under Chinese no label changes, and the taken letters come back exactly as given.
  EXPECT_EQ(AssignMnemonics(frame_.get(), {}, true, "X"), "X");
  EXPECT_EQ(browse_->GetLabel(), "Browse...");
  EXPECT_EQ(icon_->GetLabel(), "Create desktop icon");
}

struct FitCase {
  const char* name;
  const char* fitsExactly;  // the label is made just wide enough for this text
  const char* expected;
};

class PathFitting : public ::testing::TestWithParam<FitCase> {};

TEST_P(PathFitting, ShortensLeadingFoldersToTheLabelWidth) {
  const FitCase& c = GetParam();
  Frame frame = NewFrame();
  auto* text = new wxStaticText(frame.get(), wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                wxST_NO_AUTORESIZE);
  // The label is one pixel wider than the text that should just fit.
  text->SetClientSize(text->GetTextExtent(c.fitsExactly).GetWidth() + 1, -1);
  siStatusLabel label(text);
  EXPECT_EQ(siFitPathToLabel("", "C:\\Program Files\\Ampliora Zovadiz 7\\example.jpg", &label),
            c.expected);
}

// With room only for C:\, the result is still the drive, ellipsis and file name.
const FitCase kFits[] = {
    {"Wide", "C:\\Program Files\\Ampliora Zovadiz 7\\example.jpg",
     "C:\\Program Files\\Ampliora Zovadiz 7\\example.jpg"},
    {"Narrow", "C:\\...\\Ampliora Zovadiz 7\\example.jpg", "C:\\...\\Ampliora Zovadiz 7\\example.jpg"},
    {"VeryNarrow", "C:\\...\\example.jpg", "C:\\...\\example.jpg"},
    {"NarrowerStill", "C:\\", "C:\\...\\example.jpg"},
};

INSTANTIATE_TEST_SUITE_P(Table, PathFitting, ::testing::ValuesIn(kFits),
                         [](const auto& tp) { return std::string(tp.param.name); });

// With no folders to drop, the name is shown whole inside the format even in a label only 5 pixels
// wide.
TEST(PathFittingName, NameWithoutFoldersStaysWhole) {
  Frame frame = NewFrame();
  auto* text = new wxStaticText(frame.get(), wxID_ANY, "");
  text->SetClientSize(5, -1);
  siStatusLabel label(text);
  EXPECT_EQ(siFitPathToLabel("Creating shortcut '%s'", "Ampliora Zovadiz 7", &label),
            "Creating shortcut 'Ampliora Zovadiz 7'");
}

TEST(TextHeight, LongTextWrapsAndGrowsToItsLines) {
  Frame frame = NewFrame();
  // Twenty average character widths, too narrow to fit the sentence on one line.
  const int width = 20 * frame->GetCharWidth();
  wxStaticText* text = siCreateLongText(
      frame.get(), "Setup will add program icons to the Program Folder listed below.", width);
  const wxString shown = text->GetLabelText();
  // Lines are counted from the newlines that wrapping put into the label.
  const int lines = int(shown.Freq('\n')) + 1;
  EXPECT_GE(lines, 3);
  for (const wxString& line : wxSplit(shown, '\n')) EXPECT_LE(text->GetTextExtent(line).GetWidth(), width);
  // The minimum height covers every line, and the minimum width is exactly the width given.
  EXPECT_GE(text->GetMinSize().GetHeight(), lines * text->GetCharHeight());
  EXPECT_EQ(text->GetMinSize().GetWidth(), width);
}

TEST(TextHeight, EmptyTextIsOneLineOfSixteenPixels) {
  Frame frame = NewFrame();
  // The label starts one pixel high; fitting the empty label sets its height to 16.
  auto* text = new wxStaticText(frame.get(), wxID_ANY, "", wxDefaultPosition, wxSize(100, 1));
  siFitTextHeight(text);
  EXPECT_EQ(text->GetSize().GetHeight(), 16);
}

}  // namespace
