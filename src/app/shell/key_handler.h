// The window's keyboard shortcuts, apart from any toolkit: the window turns a released key into
// a KeyEvent and hands it to KeyHandler, which acts through KeyEffects.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "settings/settings_file.h"

namespace touch {

struct KeyEvent {
  enum class Kind { kLetter, kMainDigit, kOther };
  Kind kind = Kind::kOther;
  char ch = 0;  // kLetter: 'a'..'z' or 'A'..'Z'; kMainDigit: '0'..'9' of the main keyboard

  static KeyEvent Letter(char c) { return {Kind::kLetter, c}; }
  static KeyEvent MainDigit(char c) { return {Kind::kMainDigit, c}; }
  // Keypad digits, function keys and everything else: never a shortcut.
  static KeyEvent Other() { return {Kind::kOther, 0}; }
};

// What the shortcuts do to the world.
class KeyEffects {
 public:
  virtual ~KeyEffects() = default;
  virtual bool deviceOpen() = 0;
  // Single-byte register write to the controller (K: register 0, value 2; Z: value 4).
  virtual void writeRegister(uint8_t reg, uint8_t value) = 0;
  virtual void updateIni(const ShellFlags& flags) = 0;
  virtual void writeIc(char digit) = 0;
  // Ends the process at once; in tests it may return, and the handler then stops.
  virtual void exitProcess(int code) = 0;
};

// The settings-file and process half of KeyEffects; the window supplies the device half.
class SettingsKeyEffects : public KeyEffects {
 public:
  explicit SettingsKeyEffects(std::string settingsPath) : settingsPath_(std::move(settingsPath)) {}
  void updateIni(const ShellFlags& flags) override { UpdateIni(settingsPath_, flags); }
  void writeIc(char digit) override { WriteIc(settingsPath_, digit); }
  // std::exit: static objects are destroyed, so the device is closed on the way out.
  [[noreturn]] void exitProcess(int code) override;
  const std::string& settingsPath() const { return settingsPath_; }

 private:
  std::string settingsPath_;
};

class KeyHandler {
 public:
  explicit KeyHandler(KeyEffects& effects) : effects_(effects) {}

  void HandleKey(const KeyEvent& key);
  void ClearPrefix() { keyPrefix_ = 0; }

  uint32_t keyPrefix() const { return keyPrefix_; }
  const ShellFlags& flags() const { return flags_; }
  ShellFlags& flags() { return flags_; }

  static constexpr int kExitCode = 1;

 private:
  KeyEffects& effects_;
  uint32_t keyPrefix_ = 0;  // 1 after T; the next key, whatever it is, clears it
  ShellFlags flags_;
};

}  // namespace touch
