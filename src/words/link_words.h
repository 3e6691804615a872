// The sentences for the link to a controller and the controller jobs' other faults (none
// answered, a register outside bank 0, no controller for a second display), and the questions
// a job asks, the same in the window and in touchctl.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace touch {

struct Question;

// What a display button says when no controller that drives a second display answers.
inline constexpr std::string_view kNoSecondDisplayController =
    "No touch controller that supports a second display answered. Check that the touch "
    "screen's USB cable is plugged in and try again; nothing was changed.";

// The sentence for a link that did not open (LinkError's facts) or another fault of the
// controller jobs; "" for any other error.
[[nodiscard]] std::string LinkText(const Error& error);

// "No controller with vendor id V (0xVVVV) and product id P was found: <remedy>" for the ids
// a link looked for (kFind); each front end names its own remedy.
[[nodiscard]] std::string NoControllerText(const Error& error, std::string_view remedy);

// "Register 0x<typed> is not in register bank 0: use 0 to 17F.", for a number the register
// tools' RegisterAddress refused.
[[nodiscard]] std::string OutsideRegisterBankText(std::string_view typed);

// The question's words, a yes/no question with No the safe answer.
[[nodiscard]] std::string QuestionText(const Question& question);

}  // namespace touch
