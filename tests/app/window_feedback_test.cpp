// What the window tells the user and where it takes them: a display button that finds no
// controller, a text that is not a number, Load, Save and Generate with their dialogs, empty
// path fields, a failed Apply, the status line, the message icons and the tab order.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest/QTest>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/pages/end_user_page.h"
#include "app/pages/firmware_page.h"
#include "app/pages/messages.h"
#include "firmware/image_builder.h"
#include "form_rig.h"
#include "words/file_words.h"

namespace touch::test {
namespace {

namespace fs = std::filesystem;

void Click(TForm1& form, std::string_view name) { form.Find<QAbstractButton>(name)->click(); }

std::string CurrentPage(TForm1& form) {
  return form.Find<QTabWidget>("PageControl1")->currentWidget()->objectName().toStdString();
}

std::string WriteBytes(const QTemporaryDir& dir, const char* name, size_t size, char fill) {
  const QString path = QDir(dir.path()).filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(static_cast<qsizetype>(size), fill));
  return path.toStdString();
}

// Runs the test in a directory of its own: Save and Generate offer names in the current one.
class InDirectory {
 public:
  explicit InDirectory(const QTemporaryDir& dir) : previous_(fs::current_path()) {
    fs::current_path(dir.path().toStdString());
  }
  ~InDirectory() { fs::current_path(previous_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path previous_;
};

// Engineering view with the row unlocked by Link and a Read.
void ReadInEngineeringView(FormRig& rig) {
  TForm1& form = *rig.form;
  form.widgets().SetText("Edit172", "8137");
  form.widgets().SetText("Edit173", "3");
  Click(form, "Button11");
  Click(form, "ButRead");
  rig.messages.clear();
  rig.icons.clear();
}

// Auto Detect found 8137:3; "Second Display (Down)" finds nothing at the display vendor id
// and names the controller that is there as one without a second display.
TEST(WindowFeedback, DisplayButtonWithoutAControllerPutsTheLinkBack) {
  FormRig rig;
  TForm1& form = *rig.form;
  Click(form, "Button15");
  ASSERT_TRUE(form.widgets().Enabled("SpeedButton4"));
  rig.messages.clear();
  rig.icons.clear();

  Click(form, "SpeedButton4");

  EXPECT_EQ(
      rig.messages,
      std::vector<std::string>{
          "The touch controller attached (8137:3) does not drive a second display, so it cannot "
          "be assigned to one; the display buttons need a controller that does (10147:1, "
          "10147:2 or 10147:3). Nothing was changed."});
  EXPECT_EQ(rig.icons, std::vector<QMessageBox::Icon>{QMessageBox::Critical});
  EXPECT_EQ(rig.link.LinkVendorId, 8137u);
  EXPECT_EQ(rig.link.LinkProductId, 3u);
  EXPECT_EQ(rig.controller.erases, 0);
  form.CheckControllerAttached();
  EXPECT_EQ(form.widgets().Text("LabelController"), "Controller: attached (8137:3)");

  // Read and Apply still reach the controller.
  rig.messages.clear();
  rig.controller.ClearTranscript();
  Click(form, "Button16");
  EXPECT_FALSE(rig.controller.transcript.empty());
  form.widgets().SetPosition("TrackBar1", 55);  // a setting it does not hold yet
  Click(form, "Button18");
  EXPECT_EQ(rig.controller.burns, 1);
  EXPECT_EQ(rig.messages, std::vector<std::string>{std::string(kApplyFinished)});
  EXPECT_EQ(rig.icons.back(), QMessageBox::Information);
}

// After Auto Detect the display buttons mark the display the controller holds (byte 472:
// mouse mode in bit 0, the display code in the high nibble), and follow each write.
TEST(WindowFeedback, DisplayButtonsMarkTheDisplayTheControllerHolds) {
  FormRig rig(std::nullopt, {sim::SimDevice{.vendorId = 10147, .productId = 1}});
  TForm1& form = *rig.form;
  auto flash = rig.controller.flash();
  flash[sim::kSimParameterArea + 472] = 0x30;  // touch mode, second display below
  rig.controller.LoadFlash(flash);
  const auto marked = [&form] {
    std::vector<int> checked;
    for (int index = 1; index <= 5; ++index) {
      if (form.Find<QAbstractButton>("SpeedButton" + std::to_string(index))->isChecked())
        checked.push_back(index);
    }
    return checked;
  };
  EXPECT_EQ(marked(), std::vector<int>{}) << "nothing is known before Auto Detect";

  Click(form, "Button15");
  EXPECT_EQ(marked(), std::vector<int>{4});
  EXPECT_TRUE(form.Find<QAbstractButton>("SpeedButton4")->isCheckable());

  Click(form, "SpeedButton3");  // right
  EXPECT_EQ(rig.controller.flash()[sim::kSimParameterArea + 472] >> 4, 2);
  EXPECT_EQ(marked(), std::vector<int>{3});
  Click(form, "SpeedButton1");  // main display: mouse mode
  EXPECT_EQ(marked(), std::vector<int>{1});

  // A choice that does not reach the controller leaves the mark where it was.
  rig.controller.faults.absent = true;
  rig.messages.clear();
  Click(form, "SpeedButton5");
  EXPECT_FALSE(rig.messages.empty());
  EXPECT_EQ(marked(), std::vector<int>{1});
}

// The engineering view starts with Vid 10147; a new user's first Link against an 8137:3
// controller is asked once whether to take the ids that answer: no failure comes first.
TEST(WindowFeedback, FailedLinkOffersTheIdsOfTheAttachedController) {
  FormRig rig(UserType(5829));
  TForm1& form = *rig.form;
  ASSERT_EQ(form.widgets().Text("Edit172"), "10147");
  Click(form, "Button11");
  EXPECT_EQ(rig.questions, std::vector<std::string>{OtherIdsQuestion(10147, 3, 8137, 3)});
  EXPECT_TRUE(rig.messages.empty()) << rig.messages.front();
  EXPECT_FALSE(form.widgets().Enabled("ButRead")) << "declined: nothing changed";
  EXPECT_EQ(form.widgets().Text("Edit172"), "10147");

  rig.answer = true;
  rig.messages.clear();
  Click(form, "Button11");
  EXPECT_EQ(form.widgets().Text("Edit172"), "8137");
  EXPECT_EQ(form.widgets().Text("Edit173"), "3");
  EXPECT_TRUE(form.widgets().Enabled("ButRead"));
  EXPECT_EQ(rig.messages.back(), kLinkOk);

  // Nothing listed at all: no question.
  rig.questions.clear();
  rig.controller.faults.absent = true;
  form.widgets().SetText("Edit172", "10147");
  Click(form, "Button11");
  EXPECT_TRUE(rig.questions.empty());
}

// The sentence stays; the field's caption and page follow, and the user is taken there.
TEST(WindowFeedback, InputErrorNamesTheFieldAndTakesTheUserThere) {
  FormRig rig(UserType(5829));
  TForm1& form = *rig.form;
  form.show();
  ReadInEngineeringView(rig);
  ASSERT_EQ(CurrentPage(form), "TabSheet1");
  form.widgets().SetText("Edit70", "1z");  // X_location_C[5]
  rig.controller.ClearTranscript();

  Click(form, "ButSet");

  EXPECT_EQ(rig.messages, std::vector<std::string>{"'1z' is not a valid integer value for "
                                                   "X_location_C[5] on the page 'Sensor Config / "
                                                   "X location'."});
  EXPECT_EQ(rig.icons, std::vector<QMessageBox::Icon>{QMessageBox::Warning});
  EXPECT_EQ(CurrentPage(form), "TabSheet3");
  auto* field = form.Find<QLineEdit>("Edit70");
  EXPECT_EQ(form.focusWidget(), field);
  EXPECT_EQ(field->selectedText(), "1z");
  EXPECT_TRUE(rig.controller.transcript.empty()) << "nothing is sent";
}

TEST(WindowFeedback, LoadNamesTheFileAndWhatBecameOfItsLength) {
  FormRig rig(UserType(5829));
  TForm1& form = *rig.form;
  ReadInEngineeringView(rig);
  struct Case {
    const char* name;
    size_t size;
    std::string note;
  };
  for (const Case& c :
       {Case{"whole.par", 1536, ""},
        Case{"short.par", 1000,
             "\nThe file holds 1000 bytes, not 1536: the other 536 bytes were taken as zero."}}) {
    rig.messages.clear();
    rig.nextPick = WriteBytes(rig.dir, c.name, c.size, 9);
    Click(form, "ButLoad");
    EXPECT_EQ(rig.messages, std::vector<std::string>{*rig.nextPick + " load!" + c.note});
    EXPECT_EQ(rig.icons.back(), QMessageBox::Information);
    EXPECT_EQ(form.widgets().Text("Edit1"), "9");
  }
}

TEST(WindowFeedback, SaveOffersTheFixedNameAndSaysWhereItWrote) {
  FormRig rig(UserType(5829));
  TForm1& form = *rig.form;
  ReadInEngineeringView(rig);
  QTemporaryDir work;
  InDirectory cwd(work);
  const std::string offered = (fs::current_path() / "zantor_touch_para.par").string();

  // Cancelled: nothing written, nothing said.
  rig.nextSave = std::nullopt;
  Click(form, "ButSave");
  EXPECT_EQ(rig.offeredSave, offered);
  EXPECT_TRUE(rig.messages.empty());
  EXPECT_TRUE(fs::is_empty(work.path().toStdString()));
  EXPECT_TRUE(form.widgets().Enabled("ButSave"));

  // Accepted as offered: where Save has always written.
  rig.nextSave = offered;
  Click(form, "ButSave");
  EXPECT_EQ(fs::file_size(offered), 1536u);
  EXPECT_EQ(rig.messages, std::vector<std::string>{offered + " generated!"});

  // Another name.
  const std::string chosen = QDir(rig.dir.path()).filePath("mine.par").toStdString();
  rig.nextSave = chosen;
  Click(form, "ButSave");
  EXPECT_EQ(fs::file_size(chosen), 1536u);
  EXPECT_EQ(rig.messages.back(), chosen + " generated!");
  EXPECT_EQ(rig.icons.back(), QMessageBox::Information);
  EXPECT_EQ(rig.saveDialogs, 3);
}

TEST(WindowFeedback, GenerateAsksForEmptyPathsThenOffersFirmwareBin) {
  FormRig rig(UserType(5829));
  TForm1& form = *rig.form;
  QTemporaryDir work;
  InDirectory cwd(work);

  // The path fields start empty (their instructions are placeholders).
  Click(form, "Button7");
  EXPECT_EQ(rig.messages, std::vector<std::string>{kChooseProgramFile});
  EXPECT_EQ(rig.icons, std::vector<QMessageBox::Icon>{QMessageBox::Warning});
  form.widgets().SetText("Edit169", WriteBytes(rig.dir, "app.FW", 1000, 1));
  Click(form, "Button7");
  EXPECT_EQ(rig.messages.back(), kChooseParameterFile);
  EXPECT_EQ(rig.saveDialogs, 0);
  EXPECT_TRUE(fs::is_empty(work.path().toStdString()));

  // A parameter file that is not there is named before the save dialog asks anything.
  const std::string missing = QDir(rig.dir.path()).filePath("missing.par").toStdString();
  form.widgets().SetText("Edit170", missing);
  Click(form, "Button7");
  EXPECT_NE(rig.messages.back().find("'" + missing + "'"), std::string::npos)
      << rig.messages.back();
  EXPECT_EQ(rig.saveDialogs, 0);

  form.widgets().SetText("Edit170", WriteBytes(rig.dir, "t.par", 1536, 2));
  const std::string chosen = QDir(rig.dir.path()).filePath("out.bin").toStdString();
  rig.nextSave = chosen;
  Click(form, "Button7");
  EXPECT_EQ(rig.offeredSave, (fs::current_path() / "firmware.bin").string());
  EXPECT_EQ(fs::file_size(chosen), 32768u);
  EXPECT_EQ(rig.messages.back(), chosen + " generated!");
  EXPECT_EQ(rig.icons.back(), QMessageBox::Information);
}

TEST(WindowFeedback, EmptyFirmwarePathAsksForTheFile) {
  FormRig rig;
  TForm1& form = *rig.form;
  form.widgets().SetText("Button14", "Update Firmware");
  Click(form, "Button14");
  EXPECT_EQ(rig.messages, std::vector<std::string>{kChooseImageFile});
  EXPECT_EQ(rig.icons, std::vector<QMessageBox::Icon>{QMessageBox::Warning});
}

// Erase fails: the user hears it once, not once from Erase and once from Apply.
TEST(WindowFeedback, FailedApplyShowsOneMessage) {
  constexpr uint8_t kEraseCommand = 0x95;
  int erase = -1;  // where Apply's Erase goes out, counted from Apply's first transfer
  {
    FormRig dry;
    Click(*dry.form, "Button15");
    dry.form->widgets().SetPosition("TrackBar1", 55);  // a setting it does not hold yet
    dry.controller.ClearTranscript();
    Click(*dry.form, "Button18");
    const auto& sent = dry.controller.transcript;
    const auto at = std::find_if(sent.begin(), sent.end(), [](const sim::TranscriptEntry& e) {
      return e.out && e.bytes.size() > 2 && e.bytes[2] == kEraseCommand;
    });
    ASSERT_NE(at, sent.end());
    erase = static_cast<int>(at - sent.begin());
  }
  FormRig rig;
  TForm1& form = *rig.form;
  Click(form, "Button15");
  form.widgets().SetPosition("TrackBar1", 55);
  rig.messages.clear();
  rig.icons.clear();
  rig.controller.faults.failFromReport = rig.controller.transfers + erase;

  Click(form, "Button18");

  ASSERT_EQ(rig.messages.size(), 1u);
  EXPECT_NE(rig.messages[0].find("The parameters were not written"), std::string::npos);
  EXPECT_EQ(rig.icons, std::vector<QMessageBox::Icon>{QMessageBox::Critical});
  EXPECT_EQ(rig.controller.burns, 0);
}

// Apply with the controller gone (here into its boot loader) sends the standard view's user
// to the cable and Auto Detect, not to Vid and Pid fields the view does not have; the
// engineering view, which has them, still names them.
TEST(WindowFeedback, ApplyWithoutTheControllerNamesOnlyWhatTheViewShows) {
  FormRig rig;
  TForm1& form = *rig.form;
  Click(form, "Button15");
  rig.messages.clear();
  rig.controller.inBootLoader = true;
  Click(form, "Button18");
  ASSERT_FALSE(rig.messages.empty());
  for (const std::string& message : rig.messages) {
    EXPECT_EQ(message.find("VID/PID"), std::string::npos) << message;
  }
  EXPECT_NE(rig.messages.back().find("Auto Detect"), std::string::npos) << rig.messages.back();
}

// Whatever the view and whatever page is in front, the controller's line is on screen.
TEST(WindowFeedback, StatusLineShowsInEveryViewOnEveryPage) {
  for (const std::optional<std::string>& settings :
       {std::optional<std::string>{}, std::optional<std::string>{UserType(61834207)},
        std::optional<std::string>{UserType(5829)}}) {
    FormRig rig(settings);
    TForm1& form = *rig.form;
    SCOPED_TRACE(static_cast<int>(form.session().view));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* pages = form.Find<QTabWidget>("PageControl1");
    auto* line = form.Find<QLabel>("LabelController");
    for (int i = 0; i < pages->count(); ++i) {
      if (!pages->isTabVisible(i)) continue;
      pages->setCurrentIndex(i);
      EXPECT_TRUE(line->isVisible()) << pages->tabText(i).toStdString();
      const QRect shown(line->mapTo(&form, QPoint(0, 0)), line->size());
      EXPECT_TRUE(form.rect().contains(shown)) << pages->tabText(i).toStdString();
    }
    EXPECT_EQ(form.widgets().Text("LabelController"), "Controller: attached (8137:3)");
  }
}

TEST(WindowFeedback, WindowCarriesTheProjectsIcon) {
  FormRig rig;
  rig.form->StartAfterShown();  // as the first show does
  const QIcon icon = rig.form->windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_FALSE(icon.pixmap(32, 32).isNull()) << "the SVG image plugin draws it";
}

// Tab goes through 'Performance Config' as it reads: row by row, left to right.
TEST(WindowFeedback, StandardViewTabOrderFollowsTheVisualOrder) {
  FormRig rig;
  TForm1& form = *rig.form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QWidget* page = form.Find<QWidget>("TabSheet8");
  for (const char* name : {"Button16", "Button17", "Button18"})
    form.widgets().SetEnabled(name, true);

  // The page's controls that take Tab, in the focus chain's order.
  std::vector<QWidget*> chain;
  QWidget* first = form.Find<QWidget>("Button15");
  QWidget* widget = first;
  do {
    if ((widget->focusPolicy() & Qt::TabFocus) && page->isAncestorOf(widget) &&
        widget->isVisibleTo(page)) {
      chain.push_back(widget);
    }
    widget = widget->nextInFocusChain();
  } while (widget != first && chain.size() < 200);
  ASSERT_GT(chain.size(), 20u);

  // The same controls in reading order: rows by their centre line (a few pixels apart still
  // make one row), then left to right.
  const auto centre = [page](QWidget* w) { return w->mapTo(page, w->rect().center()); };
  std::vector<QWidget*> reading = chain;
  std::stable_sort(reading.begin(), reading.end(), [&](QWidget* a, QWidget* b) {
    const QPoint ca = centre(a);
    const QPoint cb = centre(b);
    if (std::abs(ca.y() - cb.y()) > 6) return ca.y() < cb.y();
    return ca.x() < cb.x();
  });
  const auto names = [](const std::vector<QWidget*>& widgets) {
    std::vector<std::string> out;
    for (QWidget* w : widgets) out.push_back(w->objectName().toStdString());
    return out;
  };
  EXPECT_EQ(names(chain), names(reading));
}

}  // namespace
}  // namespace touch::test
