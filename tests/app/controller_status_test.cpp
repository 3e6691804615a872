// The end-user page's "Controller:" line: plugged and unplugged controllers seen by listing
// only, the permission hint, and no look at all while an operation holds the device.
#include "app/controller_status.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>
#include <QtTest/QTest>

#include "form_rig.h"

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
    std::optional<OutputTransfer> transfer = std::nullopt;  // the simulator names none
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
       "Controller: attached (8137:3), control transfers",
       OutputTransfer::kControl},
      {{probed},
       allowed,
       "Controller: attached (10147:1), interrupt transfers",
       OutputTransfer::kInterrupt},
      {{}, allowed, "Controller: not attached", OutputTransfer::kControl},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ControllerStatusText(c.present, 8137, 3, c.mayOpen, c.transfer, c.installedRule),
              c.text);
  }
}

TEST(ControllerStatus, OnlyDeviceNodesAreCheckedForAccess) {
  EXPECT_TRUE(MayOpenNode("sim:0"));
  EXPECT_TRUE(MayOpenNode("/dev/null"));
  EXPECT_FALSE(MayOpenNode("/dev/no-such-hidraw#col02"));
}

TEST(ControllerStatus, FollowsPlugAndUnplugWhileIdle) {
  FormRig rig;
  TForm1& form = *rig.form;
  auto* timer = form.Find<QTimer>("TimerPlug");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_GE(timer->interval(), 1000) << "at most once a second";
  EXPECT_EQ(form.Text("LabelController"), "Controller: attached (8137:3)");

  rig.controller.faults.absent = true;
  form.CheckControllerAttached();
  EXPECT_EQ(form.Text("LabelController"), "Controller: not attached");

  rig.controller.faults.absent = false;
  rig.controller.Replug();
  form.CheckControllerAttached();
  EXPECT_EQ(form.Text("LabelController"), "Controller: attached (8137:3)");

  rig.mayOpen = false;
  form.CheckControllerAttached();
  EXPECT_EQ(form.Text("LabelController"),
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

TEST(ControllerStatus, LeavesTheDeviceAloneWhileItIsHeldOrAnOperationRuns) {
  FormRig rig;
  TForm1& form = *rig.form;
  ASSERT_EQ(form.Text("LabelController"), "Controller: attached (8137:3)");

  // The link is open: the status waits until it is closed.
  ASSERT_EQ(rig.link.ConnectDevice(), ConnectResult::kOpen);
  rig.controller.faults.absent = true;
  form.CheckControllerAttached();
  EXPECT_EQ(form.Text("LabelController"), "Controller: attached (8137:3)");
  rig.link.DisconnectDevice();
  form.CheckControllerAttached();
  EXPECT_EQ(form.Text("LabelController"), "Controller: not attached");

  // A tick inside a handler (its message box runs the event loop) changes nothing.
  rig.controller.faults.absent = false;
  int ticks = 0;
  rig.duringMessage = [&] {
    ++ticks;
    EXPECT_TRUE(form.busy());
    form.CheckControllerAttached();
  };
  form.SetText("Edit172", "1");  // Link to ids nobody has: a message box
  form.Find<QAbstractButton>("Button11")->click();
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(form.Text("LabelController"), "Controller: not attached");
  EXPECT_FALSE(form.busy());
  form.CheckControllerAttached();
  EXPECT_EQ(form.Text("LabelController"), "Controller: attached (8137:3)");
}

}  // namespace
}  // namespace touch::test
