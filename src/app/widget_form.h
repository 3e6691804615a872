// The Form interface over the window's widgets: the operations read and change the window's
// controls by their designed names through this, and ask their questions through its
// message boxes and file dialogs (or the hooks a test hands in instead).
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/designed_layout.h"
#include "app/pages/form.h"

class QWidget;

namespace touch {

class WidgetForm final : public Form {
 public:
  // Each hook, when set, answers instead of the dialog.
  struct Hooks {
    std::function<void(std::string_view text, QMessageBox::Icon icon)> showMessage;
    std::function<std::optional<std::string>(std::string_view filter)> pickFile;
    std::function<std::optional<std::string>(std::string_view filter, const std::string& suggested)>
        pickSaveFile;
    std::function<bool(std::string_view question, std::string_view first, std::string_view second)>
        ask;
  };

  // window: the main window (its title is the "Form1" text, dialogs are centred on it).
  WidgetForm(QWidget& window, const ControlRegistry& controls, Hooks hooks);
  void SetWaiter(Waiter* waiter) { waiter_ = waiter; }
  // Controls the window makes later (the pages no view shows at start-up): build runs, once,
  // before the first look for a name the registry does not hold yet, or by Complete().
  void SetPending(std::function<void()> build) { pending_ = std::move(build); }
  bool pending() const { return static_cast<bool>(pending_); }
  void Complete() const;

  // Controls by their designed names. An unknown name throws std::invalid_argument.
  std::string Text(std::string_view control) const override;
  void SetText(std::string_view control, std::string_view text) override;
  void SetColour(std::string_view control, Colour colour) override;
  bool Checked(std::string_view control) const override;
  void SetChecked(std::string_view control, bool checked) override;
  bool Enabled(std::string_view control) const override;
  void SetEnabled(std::string_view control, bool enabled) override;
  int Position(std::string_view control) const override;
  void SetPosition(std::string_view control, int position) override;
  std::string Cell(int column, int row) const override;
  void SetCell(int column, int row, std::string_view text) override;
  void AppendLine(std::string_view control, std::string_view line) override;
  void ShowMessage(std::string_view text) override;
  void ShowWarning(std::string_view text) override;
  void ShowInformation(std::string_view text) override;
  void ShowStatus(std::string_view text) override;
  // Brings the control's page to the front, scrolls it wholly into sight and focuses it.
  void ShowControl(std::string_view control) override;
  std::optional<std::string> PickFile(std::string_view filter) override;
  std::optional<std::string> PickSaveFile(std::string_view filter,
                                          const std::string& suggested) override;
  bool Ask(std::string_view question, std::string_view first, std::string_view second) override;
  void Wait(std::chrono::milliseconds duration, std::string_view what) override;

  // Every designed name the window has, in no particular order.
  std::vector<std::string> ControlNames() const;
  // The control of that designed name (widgets and the timers); nullptr when none.
  QObject* Control(std::string_view name) const;
  QObject* Require(std::string_view name) const;
  QWidget* RequireWidget(std::string_view name) const;
  template <class T>
  T* Find(std::string_view name) const {
    return qobject_cast<T*>(Control(name));
  }

  // Red and blue texts take their shade again against what is behind them now.
  void RefreshColours();

 private:
  void ShowBox(std::string_view text, QMessageBox::Icon icon);

  QWidget& window_;
  const ControlRegistry& controls_;
  Hooks hooks_;
  Waiter* waiter_ = nullptr;
  QString lastPickedFile_;
  mutable std::function<void()> pending_;
};

}  // namespace touch
