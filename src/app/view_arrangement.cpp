// LoadSettings and the three views: what each user type shows, and how the end-user views
// re-arrange the 'User' group of 'Performance Config'.
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <array>
#include <optional>

#include "app/form1.h"
#include "app/pages/end_user_page.h"
#include "app/parameter_pages.h"
#include "settings/settings_file.h"

namespace touch {
namespace {

// Where an end-user view puts a control inside 'User' (GroupBox1), and the text it gets.
struct UserGroupPlace {
  std::string_view control;
  int top;
  int left;
  std::optional<std::string_view> text = std::nullopt;
};

constexpr std::array kUserGroupPlaces = std::to_array<UserGroupPlace>({
    {"Label173", 20, 8},
    {"Edit172", 20, 50},
    {"Label174", 20, 150},
    {"Edit173", 20, 192},
    {"Button11", 20, 300},
    {"Label3", 50, 8, QT_TRANSLATE_NOOP("Form1", "Switch")},
    {"RadioButton1", 70, 68},
    {"RadioButton2", 100, 68},
    {"CheckBox1", 80, 200, QT_TRANSLATE_NOOP("Form1", "Touch Mode")},
    {"Label8", 120, 8, QT_TRANSLATE_NOOP("Form1", "Sensitivity")},
    {"Edit8", 120, 200},
    {"Label1", 120, 325, QT_TRANSLATE_NOOP("Form1", "(Default : 20)")},
    {"Label32", 155, 8, QT_TRANSLATE_NOOP("Form1", "Assist Double Click (Pixel)")},
    {"Edit31", 155, 200},
    {"Label2", 155, 325, QT_TRANSLATE_NOOP("Form1", "(Default : 30)")},
    {"Label9", 190, 8, QT_TRANSLATE_NOOP("Form1", "Right Click delay")},
    {"Edit15", 190, 200},
    {"Label4", 190, 325, QT_TRANSLATE_NOOP("Form1", "(Default : 2)")},
    {"Label28", 225, 8, QT_TRANSLATE_NOOP("Form1", "Initial Error Counter")},
    {"Edit27", 225, 200},
    {"Button9", 280, 8},
    {"Edit171", 280, 45},
    {"Button8", 310, 8},
    {"Button10", 310, 98},
    {"Label169", 340, 8},
    {"Label170", 340, 128},
    {"Label175", 370, 8},
    {"Label177", 370, 128},
});

// Set on a control PlaceInUserGroup has placed.
constexpr const char* kPlacedProperty = "placedInUserGroup";

// End-user views hide the engineering rows of 'User'.
constexpr std::array<std::string_view, 22> kEndUserHidden = {
    "Label5", "Label6", "Label7", "Label12", "Label13", "Label14", "Label15", "Label16",
    "Edit1",  "Edit2",  "Edit3",  "Edit4",   "Edit5",   "Edit6",   "Edit7",   "Edit9",
    "Edit10", "Edit11", "Edit12", "Edit13",  "Edit14",  "Edit16"};

// The column inside 'User' in end-user views: "&Load" and "Save" go last and stay hidden.
constexpr std::array<std::string_view, 7> kEndUserColumn = {
    "ButRead", "ButSet", "ButDefault", "ButErase", "ButBurn", "ButLoad", "ButSave"};
constexpr int kEndUserColumnLeft = 430;
constexpr int kEndUserColumnTop = 20;

constexpr std::array<std::string_view, 5> kSpeedButtonCaptions = {
    QT_TRANSLATE_NOOP("Form1", "Main Display"), QT_TRANSLATE_NOOP("Form1", "Second Display\n(Up)"),
    QT_TRANSLATE_NOOP("Form1", "Second Display\n(Right)"),
    QT_TRANSLATE_NOOP("Form1", "Second Display\n(Down)"),
    QT_TRANSLATE_NOOP("Form1", "Second Display\n(Left)")};

struct ViewSize {
  int width;
  int height;
};
constexpr ViewSize kCompactSize{600, 430};
constexpr ViewSize kStandardSize{400, 640};

}  // namespace

void TForm1::LoadSettings() {
  settingsPath_ = SettingsPath(env_.startupDir);
  session_.settings = touch::LoadSettings(settingsPath_);
  session_.view = ViewForUserType(session_.settings.userType);
  chosenPort_ = LoadControllerPort(settingsPath_);
  session_.link.LinkVendorId = session_.settings.vendorId;
  session_.link.LinkProductId = session_.settings.productId;
  ArrangeView(session_.view);
}

void TForm1::ArrangeView(View view) {
  switch (view) {
    case View::kEngineering:
      for (const char* sheet : {"TabSheet1", "TabSheet2", "TabSheet3", "TabSheet4"}) {
        SetTabVisible(sheet, true);
      }
      for (const char* name :
           {"Label9", "Label10", "Label11", "Edit14", "Edit15", "Edit16", "GroupBox2"}) {
        SetVisible(name, true);
      }
      SetVisible("RadioButton1", false);
      SetVisible("RadioButton2", false);
      for (const char* sheet : {"TabSheet6", "TabSheet7", "TabSheet8"}) SetTabVisible(sheet, false);
      SizeClientArea();
      return;
    case View::kCompact:
      SetTabVisible("TabSheet1", true);
      SetTabVisible("TabSheet8", false);
      pageControl_->resize(kCompactSize.width, kCompactSize.height);
      ArrangeEndUserView();
      return;
    case View::kStandard:
      SetTabVisible("TabSheet1", false);
      SetTabVisible("TabSheet8", true);
      pageControl_->resize(kStandardSize.width, kStandardSize.height);
      // The end-user Read is the row's Read that also renews the verdict beside the version.
      OnClick("Button16", [this] { (void)endUser_->Button16Click(); });
      OnClick("Button17", [this] { (void)operations_.DefaultParameter(); });
      pageControl_->setCurrentIndex(1);
      ArrangeEndUserView();
      return;
  }
}

void TForm1::PlaceInUserGroup() {
  // A control of the groups made later is placed when it is made.
  QWidget* group = widgets_.RequireWidget("GroupBox1");
  for (const UserGroupPlace& place : kUserGroupPlaces) {
    QWidget* control = qobject_cast<QWidget*>(controls_.value(ToQString(place.control)));
    if (control == nullptr || control->property(kPlacedProperty).toBool()) continue;
    control->setProperty(kPlacedProperty, true);
    MoveInto(place.control, group, place.left, place.top);
    if (place.text) widgets_.SetText(place.control, *place.text);
    // The mode's check box: the end-user views choose the mode with their radio buttons.
    if (place.control == "CheckBox1") SetVisible(place.control, false);
  }
}

void TForm1::ArrangeEndUserView() {
  // 1.
  for (std::string_view name : kEndUserHidden) {
    SetVisible(name, false);
    // A hidden row takes its caption with it.
    if (name.starts_with("Edit")) SetVisible(CaptionLabelName(name), false);
  }

  // 2. The 'User' group becomes the compact view's one page of settings.
  QWidget* group = widgets_.RequireWidget("GroupBox1");
  PlaceInUserGroup();

  // 3.
  int top = kEndUserColumnTop;
  for (std::string_view name : kEndUserColumn) {
    MoveInto(name, group, kEndUserColumnLeft, top);
    top += widgets_.RequireWidget(name)->height() + 5;
  }
  SetVisible("ButLoad", false);
  SetVisible("ButSave", false);
  // The group holds just what the view shows, inside the page.
  group->move(4, 2);
  FitToContents(group);
  const int pageHeight = pageControl_->height() - pageControl_->tabBar()->sizeHint().height() - 6;
  group->resize(group->width(), std::min(group->height(), pageHeight));

  // 4. A fixed window around the page control and the status line.
  setWindowState(Qt::WindowNoState);
  SizeClientArea();
  FitEndUserWindow();

  // 5.
  for (size_t i = 0; i < kSpeedButtonCaptions.size(); ++i) {
    widgets_.SetText("SpeedButton" + std::to_string(i + 1), kSpeedButtonCaptions[i]);
  }

  // 6. Centred on the page control, halves truncated.
  for (const char* name : {"Button12", "Panel1"}) {
    QWidget* widget = widgets_.RequireWidget(name);
    widget->move(pageControl_->width() / 2 - widget->width() / 2, widget->y());
  }

  // 7.
  widgets_.SetText("Label178", kStatusNormal);
  session_.displayAssignment = 0;
}

}  // namespace touch
