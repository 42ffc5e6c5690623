/*
 * Runs a byte-at-a-time state machine over the start of the document, keeping its state across
 * Feed calls, so that a "<!DOCTYPE" or a "[" split between two reads is still matched.
 */
#include "platform/xml_reader.h"

const char XmlPrologWatch::kReason[] = "a DOCTYPE with declarations of its own, which is not read";

void XmlPrologWatch::Feed(const char* bytes, size_t count) {
  for (size_t i = 0; i < count && state_ != State::kDone; ++i) {
    const char c = bytes[i];
    // UTF-16's zero bytes, so that its ASCII reads as ASCII.
    if (c == '\0') continue;
    switch (state_) {
      case State::kProlog:
        if (c == '<') {
          state_ = State::kTag;
          // The DOCTYPE that turns out to hold a subset reports the line of this '<', not of its
          // '['.
          line_ = lines_;
        }
        break;
      case State::kTag:
        if (c == '?') {
          state_ = State::kInstruction;
        } else if (c == '!') {
          state_ = State::kMarkup;
          markup_.clear();
        } else {
          state_ = State::kDone;  // the root element
        }
        break;
      case State::kMarkup:
        markup_ += c;
        if (markup_ == "--") {
          state_ = State::kComment;
          // Cleared so that the dashes of "<!--" cannot close it: without this, "<!-->" would read
          // as a whole comment.
          last_ = before_last_ = 0;
        } else if (markup_ == "DOCTYPE") {
          state_ = State::kDoctype;
        } else if (std::string("--").compare(0, markup_.size(), markup_) != 0 &&
                   std::string("DOCTYPE").compare(0, markup_.size(), markup_) != 0) {
          state_ = State::kDone;
        }
        break;
      case State::kComment:
        if (c == '>' && last_ == '-' && before_last_ == '-') state_ = State::kProlog;
        break;
      case State::kInstruction:
        if (c == '>' && last_ == '?') state_ = State::kProlog;
        break;
      case State::kDoctype:
        // Within a quoted literal, a '[' or '>' belongs to the identifier and neither ends the
        // DOCTYPE nor counts as a subset.
        if (quote_ != 0) {
          if (c == quote_) quote_ = 0;
        } else if (c == '"' || c == '\'') {
          quote_ = c;
        } else if (c == '[') {
          found_ = true;
          state_ = State::kDone;
        } else if (c == '>') {
          state_ = State::kDone;  // only one DOCTYPE may stand before the root
        }
        break;
      case State::kDone:
        break;
    }
    if (c == '\n') ++lines_;
    before_last_ = last_;
    last_ = c;
  }
}
