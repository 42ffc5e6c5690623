// Text formatting for messages a person reads. Everything returns a
// std::string, so no text can outgrow a buffer.
#pragma once

#include <cstdint>
#include <string>

std::string DecimalText(uint64_t value);
// With a '-' before it when it is negative.
std::string SignedDecimalText(int64_t value);
// At least `width` digits, with leading zeros: PaddedDecimal(7, 2) is "07".
// With a comma between each three digits: "325,903".
std::string GroupedDecimal(uint64_t value);
std::string PaddedDecimal(uint64_t value, size_t width);

// The text with its ASCII letters in upper case.
std::string UpperCase(std::string text);

// "<what>: <reason>." with the reason's trailing line break dropped and a
// full stop added unless it has one.
std::string WithReason(const std::string& what, const std::string& reason);

// A "display|pattern|..." file filter in the common dialogs' form: each '|'
// ends one string, and an empty string ends the list.
std::string DialogFilterList(const std::string& filter);

// A size for people, in decimal units: "512 bytes", "1.4 MB", "4.7 GB".
std::string SizeText(uint64_t bytes);

// Text from a file or a person as a message may show it: control bytes as
// \xNN, and a text longer than a few hundred characters cut in its middle,
// where "..." stands for what was left out.
std::string Shown(const std::string& text);
