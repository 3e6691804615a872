// Released keys: what reaches the shortcut handler, and what stays with a text field.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "app/help_dialog.h"
#include "app/key_translation.h"
#include "form_rig.h"

namespace touch::test {
namespace {

// Each row gives TranslateKey a Qt key code and modifiers. It expects a letter, a digit from the
// main row, or kOther with ch 0. In these rows Shift still counts, but the keypad, Control and Alt
// all make the key kOther. So Ctrl+X and Alt+L stay with editing and menus, and F5 and Space do
// nothing.
TEST(KeyTranslation, LettersAndMainDigitsOnly) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    KeyEvent::Kind kind;
    char ch;
  };
  const Case cases[] = {
      {Qt::Key_H, Qt::NoModifier, KeyEvent::Kind::kLetter, 'H'},
      {Qt::Key_X, Qt::ShiftModifier, KeyEvent::Kind::kLetter, 'X'},
      {Qt::Key_5, Qt::NoModifier, KeyEvent::Kind::kMainDigit, '5'},
      {Qt::Key_3, Qt::KeypadModifier, KeyEvent::Kind::kOther, 0},  // keypad digits never act
      {Qt::Key_8, Qt::KeypadModifier, KeyEvent::Kind::kOther, 0},
      {Qt::Key_F5, Qt::NoModifier, KeyEvent::Kind::kOther, 0},
      {Qt::Key_X, Qt::ControlModifier, KeyEvent::Kind::kOther, 0},  // cut, not exit
      {Qt::Key_L, Qt::AltModifier, KeyEvent::Kind::kOther, 0},      // the "&Load" mnemonic
      {Qt::Key_Space, Qt::NoModifier, KeyEvent::Kind::kOther, 0},
  };
  // Each failure prints the key code, so the failing row can be found in the table.
  for (const Case& c : cases) {
    const KeyEvent event = TranslateKey(c.key, c.modifiers);
    EXPECT_EQ(event.kind, c.kind) << c.key;
    EXPECT_EQ(event.ch, c.ch) << c.key;
  }
}

// Digits are the keys themselves: the platform's key code says which, whatever they type.
TEST(KeyTranslation, DigitKeysCountWhateverLayoutAndShiftMakeThemType) {
  // Each row carries both the X11/Wayland keycode and the Windows virtual key. The expected char
  // follows those codes, not key: Key_Percent with scan code 14 and virtual key 0x35 must still
  // give '5'.
  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode;    // X11/Wayland keycode
    quint32 virtualKey;  // Windows virtual key
    KeyEvent::Kind kind;
    char ch;
  };
  const Case cases[] = {
      {"Shift+5 on a US layout types %", Qt::Key_Percent, Qt::ShiftModifier, 14, 0x35,
       KeyEvent::Kind::kMainDigit, '5'},
      {"AZERTY 5 types (", Qt::Key_ParenLeft, Qt::NoModifier, 14, 0x35, KeyEvent::Kind::kMainDigit,
       '5'},
      {"AZERTY 7 types è", Qt::Key_Egrave, Qt::NoModifier, 16, 0x37, KeyEvent::Kind::kMainDigit,
       '7'},
      {"AZERTY 3 with Shift types 3", Qt::Key_3, Qt::ShiftModifier, 12, 0x33,
       KeyEvent::Kind::kMainDigit, '3'},
      {"keypad 5 stays a keypad key", Qt::Key_5, Qt::KeypadModifier, 84, 0x65,
       KeyEvent::Kind::kOther, 0},
      {"a letter key typing a digit on some layout is still no digit key", Qt::Key_5,
       Qt::NoModifier, 24, 0x51, KeyEvent::Kind::kOther, 0},
  };
  for (const Case& c : cases) {
    // A real KeyRelease event is built so TranslateKey can read the native scan code and virtual
    // key; the last argument sets the native modifiers to 0.
    const QKeyEvent event(QEvent::KeyRelease, c.key, c.modifiers, c.scanCode, c.virtualKey, 0);
    const KeyEvent translated = TranslateKey(event);
    EXPECT_EQ(translated.kind, c.kind) << c.what;
    EXPECT_EQ(translated.ch, c.ch) << c.what;
  }
}

// Each test gets a fresh FormRig with its own temporary settings directory. SetUp shows and
// activates the window and fails the test if it never becomes active, because key events would not
// reach it.
class WindowKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.form->show();
    rig.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.form.get()));
  }
  // Returns an empty string when the settings file cannot be opened, so a contains() check fails
  // instead of crashing.
  QString SettingsText() {
    QFile file(QString::fromStdString(rig.form->settingsPath()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  FormRig rig;
};

// With no line edit focused, releasing H goes to the shortcut handler. flipX becomes 1, and
// FLIP_X=1 is written to the settings file at once.
TEST_F(WindowKeys, ShortcutsWorkAtOnceWithoutClickingAnywhere) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(qobject_cast<QLineEdit*>(focus), nullptr);
  QTest::keyRelease(focus, Qt::Key_H);
  EXPECT_EQ(rig.form->keys().flags().flipX, 1);
  EXPECT_TRUE(SettingsText().contains("FLIP_X=1"));
}

// keyClick sends a press and a release to the focused line edit. H and T are typed as "ht", and
// neither flips X nor starts the T prefix.
TEST_F(WindowKeys, KeysTypedIntoATextFieldStayThere) {
  auto* path = rig.form->Find<QLineEdit>("Edit174");
  path->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), path);
  QTest::keyClick(path, Qt::Key_H);
  QTest::keyClick(path, Qt::Key_T);
  EXPECT_EQ(rig.form->keys().flags().flipX, 0);
  EXPECT_EQ(rig.form->keys().keyPrefix(), 0u);
  EXPECT_TRUE(path->text().endsWith("ht"));
}

// T sets keyPrefix to 1. Keypad 5 then clears the prefix without acting, so nothing writes IC= to
// the settings file.
TEST_F(WindowKeys, KeypadDigitAfterTDoesNothing) {
  QWidget* focus = QApplication::focusWidget();
  QTest::keyRelease(focus, Qt::Key_T);
  EXPECT_EQ(rig.form->keys().keyPrefix(), 1u);
  QTest::keyRelease(focus, Qt::Key_5,
                    Qt::KeypadModifier);  // would end the program from the main keys
  EXPECT_EQ(rig.form->keys().keyPrefix(), 0u);
  EXPECT_FALSE(SettingsText().contains("IC="));
}

// F1 (and the window's context menu) opens Help and About: the version, every key, the
// settings file and the backups folder, the licence and the manual page.
TEST(Keys, F1OpensHelpAndAbout) {
  // Each USER_TYPE value gets a fresh rig whose settings file holds only that line, so opening
  // Help is checked under each of them.
  for (const int userType : {1, 61834207, 5829}) {
    SCOPED_TRACE(userType);
    FormRig rig(UserType(userType));
    TForm1& form = *rig.form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* help = form.findChild<QAction*>("ActionHelp");
    ASSERT_NE(help, nullptr);
    // The action must sit in the window's own actions and the policy must be ActionsContextMenu;
    // only then does it show in the right-click menu.
    EXPECT_TRUE(form.actions().contains(help)) << "offered in the window's context menu";
    EXPECT_EQ(form.contextMenuPolicy(), Qt::ActionsContextMenu);
    QTest::keyClick(&form, Qt::Key_F1);
    auto* dialog = form.findChild<QDialog*>("HelpDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // The label holds rich text, so keys are looked for in their bold form, such as <b>X</b>.
    const QString text = dialog->findChild<QLabel*>("HelpText")->text();
    for (const QString& part :
         {QString(TOUCH_VERSION), QString::fromStdString(form.settingsPath()), QString("MIT"),
          QString("man:touch-utility(1)"), QString("backups"), QString("<b>X</b>"),
          QString("<b>P</b>"), QString("<b>H</b>"), QString("<b>V</b>")}) {
      EXPECT_TRUE(text.contains(part)) << part.toStdString();
    }
    // The settings file must still match what the rig wrote, byte for byte. This shows F1 was not
    // taken as a letter shortcut that rewrites it.
    QFile settings(QString::fromStdString(form.settingsPath()));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll().toStdString(), UserType(userType))
        << "F1 is no shortcut of the settings file";
  }
}

// The manual's links show the page in the dialog itself, through man, on a desktop with no
// handler for man: links; without man the dialog says how to read it in a terminal.
TEST(Keys, HelpShowsTheManualPageItself) {
  // PATH is replaced by a temporary directory that holds a fake man. The scope guard restores PATH
  // however the test leaves, including an early return from a failed QVERIFY.
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const QByteArray path = qgetenv("PATH");
  const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
  HelpDialog dialog(HelpFacts{}, nullptr);
  const auto shown = [&]() -> QString {
    auto* manual = dialog.findChild<QPlainTextEdit*>("ManualText");
    return manual == nullptr ? QString() : manual->toPlainText();
  };

  QFile man(bin.filePath("man"));
  ASSERT_TRUE(man.open(QIODevice::WriteOnly));
  // The fake man echoes its first argument and MANPAGER. The expected "PAGE touchctl pager=cat"
  // shows the dialog passes the bare page name and sets MANPAGER to cat.
  man.write("#!/bin/sh\necho \"PAGE $1 pager=$MANPAGER\"\n");
  man.close();
  // Only owner read and execute bits are set, which is enough for the shell to run the script.
  man.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  qputenv("PATH", bin.path().toLocal8Bit());
  dialog.OpenLink("man:touchctl(1)");
  // QTRY_COMPARE keeps the event loop running until the text matches or the wait times out, so
  // output that arrives after OpenLink returns is still seen.
  QTRY_COMPARE(shown(), QString("PAGE touchctl pager=cat\n"));

  // With man gone from the only PATH entry, the dialog must fall back to a hint naming "man
  // touch-utility", and no text from the earlier run may remain.
  QVERIFY(man.remove());
  dialog.OpenLink("man:touch-utility(1)");
  QTRY_VERIFY(shown().contains("man touch-utility"));
  EXPECT_FALSE(shown().contains("PAGE"));
}

}  // namespace
}  // namespace touch::test
