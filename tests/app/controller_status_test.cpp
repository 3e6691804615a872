// The end-user page's "Controller:" line: plugged and unplugged controllers seen by listing
// only when a plug event comes (never on a timer), the permission hint, and no look at all
// while an operation holds the device.
#include "app/controller_status.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QLabel>
#include <QtTest/QTest>
#include <memory>
#include <string>

#include "device/plug_events.h"
#include "form_rig.h"
#include "model/general_settings.h"

namespace touch::test {
namespace {

TEST(ControllerStatus, TextForWhatIsListed) {
  const HidInterfaceInfo link{.path = "/dev/hidraw3", .vendorId = 8137, .productId = 3};
  const HidInterfaceInfo probed{.path = "/dev/hidraw4", .vendorId = 10147, .productId = 1};
  const HidInterfaceInfo other{.path = "/dev/hidraw5", .vendorId = 1234, .productId = 5};
  const auto allowed = [](const std::string&) { return true; };
  const auto denied = [](const std::string&) { return false; };
  struct Case {
    std::vector<HidInterfaceInfo> present;
    std::function<bool(const std::string&)> mayOpen;
    std::string text;
    std::optional<OutputPath> path = std::nullopt;  // the simulator names none
    std::string installedRule = "";
  };
  const Case cases[] = {
      {{}, allowed, "Controller: not attached"},
      {{other}, allowed, "Controller: not attached"},
      {{other, link}, allowed, "Controller: attached (8137:3)"},
      // Before Auto Detect the link still has its default ids: any probed pair counts.
      {{probed}, allowed, "Controller: attached (10147:1)"},
      {{probed, link}, allowed, "Controller: attached (8137:3)"},
      {{link},
       denied,
       "Controller: attached (8137:3), but this user may not open it: install the udev rule "
       "and re-plug"},
      // With the rule in place, what is left is the session or the group.
      {{link},
       denied,
       "Controller: attached (8137:3), but this user may not open it: re-plug, log in "
       "locally or join plugdev",
       std::nullopt,
       "/usr/lib/udev/rules.d/70-touch-utility.rules"},
      {{link},
       allowed,
       "Controller: attached (8137:3), output reports by SET_REPORT",
       OutputPath::kSetReport},
      {{probed},
       allowed,
       "Controller: attached (10147:1), output reports by interrupt OUT",
       OutputPath::kInterruptOut},
      {{}, allowed, "Controller: not attached", OutputPath::kSetReport},
  };
  for (const Case& c : cases) {
    // The path is asked for the controller found, not for another listed interface.
    const OutputPathLookup lookup = [&](const HidInterfaceInfo& info) -> std::optional<OutputPath> {
      if (info.vendorId == 1234) ADD_FAILURE() << "asked for " << info.path;
      return c.path;
    };
    EXPECT_EQ(ControllerStatusText(c.present, 8137, 3, c.mayOpen, lookup, c.installedRule), c.text);
  }
}

TEST(ControllerStatus, NamesThePortOfTheControllerItTalksTo) {
  const HidInterfaceInfo other{.path = "/dev/hidraw2", .vendorId = 1234, .productId = 5};
  const HidInterfaceInfo first{.path = "/dev/hidraw3", .vendorId = 8137, .productId = 3};
  const HidInterfaceInfo second{.path = "/dev/hidraw4", .vendorId = 8137, .productId = 3};
  const auto allowed = [](const std::string&) { return true; };
  const PortLookup ports = [](const HidInterfaceInfo& info) {
    return info.path == "/dev/hidraw3" ? std::string("1-2.3") : std::string("1-2.4");
  };
  EXPECT_EQ(ControllerStatusText({other, first, second}, 8137, 3, allowed, {}, std::nullopt, ports),
            "Controller: attached (8137:3) at port 1-2.3");
  // A device on no USB port (the simulator of one flash file) names none.
  const PortLookup none = [](const HidInterfaceInfo&) { return std::string(); };
  EXPECT_EQ(ControllerStatusText({first}, 8137, 3, allowed, {}, std::nullopt, none),
            "Controller: attached (8137:3)");
}

TEST(ControllerStatus, OnlyDeviceNodesAreCheckedForAccess) {
  EXPECT_TRUE(MayOpenNode("sim:0"));
  EXPECT_TRUE(MayOpenNode("/dev/null"));
  EXPECT_FALSE(MayOpenNode("/dev/no-such-hidraw#col02"));
}

// Runs what the event loop has to do now, without waiting for anything to come.
void ProcessPendingEvents() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

TEST(ControllerStatus, FollowsPlugEventsAndSleepsWhileIdle) {
  FormRig rig;
  TForm1& form = *rig.form;
  EXPECT_EQ(form.widgets().Text("LabelController"), "Controller: attached (8137:3)");
  EXPECT_EQ(rig.controller.enumerations, 1) << "one look at start-up";

  // Idle: however often the loop turns the controller is not listed again.
  for (int i = 0; i < 500; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(rig.controller.enumerations, 1);

  rig.controller.faults.absent = true;
  rig.plugEvents.Send();
  ProcessPendingEvents();
  EXPECT_EQ(form.widgets().Text("LabelController"), "Controller: not attached");
  EXPECT_EQ(rig.controller.enumerations, 2);

  // A plug brings several events (a node per interface): one look for all of them.
  rig.controller.faults.absent = false;
  rig.controller.Replug();
  for (int i = 0; i < 3; ++i) rig.plugEvents.Send();
  ProcessPendingEvents();
  EXPECT_EQ(form.widgets().Text("LabelController"), "Controller: attached (8137:3)");
  EXPECT_EQ(rig.controller.enumerations, 3);

  rig.mayOpen = false;
  rig.plugEvents.Send();
  ProcessPendingEvents();
  EXPECT_EQ(form.widgets().Text("LabelController"),
            "Controller: attached (8137:3), but this user may not open it: install the udev "
            "rule and re-plug");
  // The longest text wraps inside the label, none of it cut off, on the page.
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto* label = form.Find<QLabel>("LabelController");
  EXPECT_LE(label->heightForWidth(label->width()), label->height());
  EXPECT_LE(label->mapTo(&form, QPoint(0, label->height())).y(), form.height());
  EXPECT_TRUE(rig.controller.transcript.empty()) << "listing never talks to the device";
  EXPECT_EQ(rig.controller.OpenHandleCount(), 0u);
}

TEST(ControllerStatus, NoViewArmsATimerWhileIdle) {
  for (const int userType : {1, kCompactUserType, kEngineeringUserType}) {
    SCOPED_TRACE("user type " + std::to_string(userType));
    FormRig rig(UserType(userType));
    rig.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.form.get()));
    // Once the start-up's one-off work is done, nothing in the window wakes it up again.
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    QList<QObject*> objects = rig.form->findChildren<QObject*>();
    objects.append(rig.form.get());
    for (QObject* object : objects) {
      EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(object).isEmpty())
          << object->objectName().toStdString() << " (" << object->metaObject()->className()
          << ") has a timer armed";
    }
    EXPECT_EQ(rig.controller.enumerations, 1);
  }
}

TEST(ControllerStatus, LeavesTheDeviceAloneWhileItIsHeldOrAnOperationRuns) {
  FormRig rig;
  TForm1& form = *rig.form;
  ASSERT_EQ(form.widgets().Text("LabelController"), "Controller: attached (8137:3)");

  // The link is open: the status waits until it is closed.
  ASSERT_EQ(rig.link.ConnectDevice(), ConnectResult::kOpen);
  const int enumerations = rig.controller.enumerations;
  rig.controller.faults.absent = true;
  rig.plugEvents.Send();
  ProcessPendingEvents();
  EXPECT_EQ(form.widgets().Text("LabelController"), "Controller: attached (8137:3)");
  EXPECT_EQ(rig.controller.enumerations, enumerations);
  rig.link.DisconnectDevice();
  form.CheckControllerAttached();
  EXPECT_EQ(form.widgets().Text("LabelController"), "Controller: not attached");

  // An event inside a handler (its message box runs the event loop) changes nothing until
  // the handler returns.
  rig.controller.faults.absent = false;
  int messages = 0;
  std::string duringHandler;
  rig.duringMessage = [&] {
    ++messages;
    EXPECT_TRUE(form.busy());
    rig.plugEvents.Send();
    ProcessPendingEvents();
    duringHandler = form.widgets().Text("LabelController");
  };
  form.widgets().SetText("Edit172", "x");  // Link to ids that are no number: a message box
  form.Find<QAbstractButton>("Button11")->click();
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(duringHandler, "Controller: not attached");
  EXPECT_FALSE(form.busy());
  EXPECT_EQ(form.widgets().Text("LabelController"), "Controller: attached (8137:3)");
}

TEST(ControllerStatus, UdevMonitorTakesWithoutBlocking) {
  std::string why;
  const std::unique_ptr<UdevHidrawEvents> events = UdevHidrawEvents::Open(&why);
  ASSERT_NE(events, nullptr) << why;
  EXPECT_GE(events->Descriptor(), 0);
  // Nothing waits (or a real node came and went): either way the call returns at once.
  EXPECT_GE(events->Take(), 0);
}

// What was read of a controller dies with it: a plug event while the window does nothing
// forgets the image, the version and the checksum and locks the pages until the next Auto
// Detect, so no Apply or Set writes what was read before. The events the window's own job
// causes are its own.
TEST(ControllerStatus, APlugEventForgetsWhatWasReadOfTheController) {
  FormRig rig;
  TForm1& form = *rig.form;
  WidgetForm& widgets = form.widgets();
  const auto autoDetect = [&] { form.Find<QAbstractButton>("Button15")->click(); };
  autoDetect();
  ASSERT_TRUE(widgets.Enabled("Button18"));
  const std::string version = widgets.Text("Label180");
  ASSERT_FALSE(version.empty());
  ASSERT_NE(form.session().image, ParameterImage{});

  // The window's own handler: its plug events are taken when it returns.
  rig.plugEvents.Send();
  autoDetect();
  ProcessPendingEvents();
  EXPECT_TRUE(widgets.Enabled("Button18"));
  EXPECT_EQ(widgets.Text("Label180"), version);

  rig.controller.Replug();
  rig.plugEvents.Send();
  ProcessPendingEvents();
  EXPECT_EQ(form.session().image, ParameterImage{});
  for (const char* label : {"Label170", "Label180", "Label177", "Label181"}) {
    EXPECT_EQ(widgets.Text(label), "") << label;
  }
  for (const char* locked : {"Button16", "Button17", "Button18", "SpeedButton1", "ButSet",
                             "ButErase", "ButBurn", "ButDefault"}) {
    EXPECT_FALSE(widgets.Enabled(locked)) << locked;
  }
  EXPECT_TRUE(widgets.Enabled("ButRead"));

  autoDetect();
  EXPECT_TRUE(widgets.Enabled("Button18"));
  EXPECT_EQ(widgets.Text("Label180"), version);
}

}  // namespace
}  // namespace touch::test
