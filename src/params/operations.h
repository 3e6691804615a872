// The parameter button row and the register tools: what moves parameters between the
// pages, the controller and parameter files. The window's click handlers call these.
#pragma once

#include <string>

#include "params/form.h"
#include "params/session.h"

namespace touch {

struct OpResult {
  uint8_t code = 0;     // 0 ok; else the device result code, or kBadArgument for bad input
  std::string message;  // empty, or one sentence for a person (already shown on the form)
  bool ok() const { return code == 0; }
};

// Names of the parameter button row, in column order.
inline constexpr const char* kRowButtons[] = {"ButRead", "ButSet",     "ButLoad", "ButSave",
                                              "ButDefault", "ButErase", "ButBurn"};

class ParameterOperations {
 public:
  ParameterOperations(Session& session, Form& form) : s_(session), form_(form) {}

  OpResult ButReadClick();          // Read
  OpResult SetParameter();          // Set: Set Pointer 0x7000, 16 Write Data, wait 2000 ms
  OpResult BurnParameter();
  OpResult EraseParameter();
  OpResult DefaultParameter();
  OpResult LoadDefaultParameters();
  OpResult SaveParameter();         // to <cwd>/zantor_touch_para.par
  OpResult SaveParameterTo(const std::string& path);
  OpResult LoadParameter();         // through the open dialog
  OpResult LoadParameterFrom(const std::string& path);
  OpResult Button1Click();          // Read All Bank
  OpResult Button3Click();          // register Read (EditReg -> EditDat)
  OpResult Button4Click();          // register Write (EditReg, EditDat)
  void RefreshUserControls();       // end-user sliders from Edit8/31/15/178/179

  void SetRowEnabled(bool enabled);

 private:
  Session& s_;
  Form& form_;
};

}  // namespace touch
