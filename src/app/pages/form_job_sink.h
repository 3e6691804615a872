// The window's side of a job: its waits go to the progress dialog, its questions to a Yes/No
// box, and what a write reached and the backup it made are remembered.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "app/pages/form.h"
#include "app/pages/messages.h"
#include "ops/jobs.h"
#include "words/link_words.h"

namespace touch {

class FormJobSink final : public JobSink {
 public:
  explicit FormJobSink(Form& form) : form_(form) {}
  void Wait(std::chrono::milliseconds duration, std::string_view what) override {
    form_.Wait(duration, what);
  }
  bool Ask(const Question& question) override {
    return form_.Confirm(question.kind == QuestionKind::kWriteOverChanges ? StalePagesQuestion()
                                                                          : QuestionText(question));
  }
  void Reached(WriteStep step) override { reached = step; }
  void BackedUp(const std::string& path) override { backup = path; }

  std::optional<WriteStep> reached;
  std::string backup;

 private:
  Form& form_;
};

}  // namespace touch
