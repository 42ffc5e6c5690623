// A Reporter for tests: keeps what the conversion said.
#pragma once

#include <string>
#include <vector>

#include "convert/reporter.h"

struct RecordingReporter : Reporter {
  void Error(const std::string& text) override { errors.push_back(text); }
  void Warning(const std::string& text) override { warnings.push_back(text); }
  void Note(const std::string& text) override { notes.push_back(text); }
  void Progress(const std::string& output, int percent) override {
    if (percent == 100) done.push_back(output);
    if (percent != 100) percents.push_back(percent);
  }
  bool ShowsProgress() const override { return shows_progress; }
  void Line(const std::string& text) override { lines.push_back(text); }
  // Everything said, a line each, for the messages of failed assertions.
  std::string Said() const {
    std::string said;
    for (const std::string& error : errors) said += "\nerror: " + error;
    for (const std::string& warning : warnings) said += "\nwarning: " + warning;
    return said.empty() ? "nothing said" : said;
  }
  std::vector<std::string> errors, warnings, notes, done, lines;
  std::vector<int> percents;  // below 100, as they were said
  bool shows_progress = true;
};
