#include "platform/xml_reader.h"

#include <expat.h>

#include <cstring>
#include <deque>

// expat pushes what it finds to handlers; the reader pulls. Each handler
// queues its step and suspends the parser, which Next() resumes when the
// queue is empty. An empty element's end follows its start before the
// parser stops, so the queue holds two steps at most.
struct XmlReader::Parser {
  struct Queued {
    Step step;
    std::string name;
    std::vector<XmlAttribute> attributes;
    uint64_t line;
    uint64_t text_length;
  };

  XML_Parser expat = nullptr;
  File* file = nullptr;
  std::deque<Queued> queue;
  // Bytes given to expat, and where the last piece that it reported ends:
  // what lies between is a tag or comment that it keeps whole until its
  // end, and must not grow without bound.
  uint64_t fed = 0;
  uint64_t reported = 0;
  // Of the text since the last tag.
  uint64_t text_length = 0;
  XmlPrologWatch prolog;
  bool element_too_large = false;
  bool text_too_large = false;
  // Set once the reading has ended, with the step that it ended with.
  bool ended = false;
  Step ended_with = Step::kDone;

  ~Parser() {
    if (expat != nullptr) XML_ParserFree(expat);
  }

  void Reported() {
    const XML_Index start = XML_GetCurrentByteIndex(expat);
    if (start < 0) return;
    const uint64_t end = static_cast<uint64_t>(start) + XML_GetCurrentByteCount(expat);
    if (end > reported) reported = end;
  }

  void Suspend() {
    XML_ParsingStatus status;
    XML_GetParsingStatus(expat, &status);
    if (status.parsing == XML_PARSING) XML_StopParser(expat, XML_TRUE);
  }

  static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    Parser& parser = *static_cast<Parser*>(self);
    parser.Reported();
    size_t size = std::strlen(name);
    for (const XML_Char** at = attributes; at[0] != nullptr; at += 2) {
      size += std::strlen(at[0]) + std::strlen(at[1]);
    }
    if (size > kLargestElement) {
      parser.element_too_large = true;
      XML_StopParser(parser.expat, XML_FALSE);
      return;
    }
    Queued start{Step::kStart, name, {}, XML_GetCurrentLineNumber(parser.expat), 0};
    parser.text_length = 0;
    for (const XML_Char** at = attributes; at[0] != nullptr; at += 2) {
      start.attributes.push_back({at[0], at[1]});
    }
    parser.queue.push_back(std::move(start));
    parser.Suspend();
  }

  static void XMLCALL OnEnd(void* self, const XML_Char* name) {
    Parser& parser = *static_cast<Parser*>(self);
    parser.Reported();
    parser.queue.push_back(
        {Step::kEnd, name, {}, XML_GetCurrentLineNumber(parser.expat), parser.text_length});
    parser.text_length = 0;
    parser.Suspend();
  }

  // Text comes in pieces; only their length is kept.
  static void XMLCALL OnText(void* self, const XML_Char*, int length) {
    Parser& parser = *static_cast<Parser*>(self);
    parser.Reported();
    parser.text_length += static_cast<uint64_t>(length);
    if (parser.text_length > kLargestElement) {
      parser.text_too_large = true;
      XML_StopParser(parser.expat, XML_FALSE);
    }
  }

  // With the default handler everything else (comments, the DOCTYPE,
  // processing instructions): only where it ends matters.
  static void XMLCALL OnOther(void* self, const XML_Char*, int) {
    static_cast<Parser*>(self)->Reported();
  }
};

XmlReader::XmlReader() = default;

XmlReader::~XmlReader() = default;

bool XmlReader::Start(File& file, std::string* error) {
  auto parser = std::make_unique<Parser>();
  parser->expat = XML_ParserCreate(nullptr);
  if (parser->expat == nullptr) {
    *error = "expat cannot start a parser: out of memory.";
    return false;
  }
  parser->file = &file;
  XML_SetUserData(parser->expat, parser.get());
  XML_SetElementHandler(parser->expat, &Parser::OnStart, &Parser::OnEnd);
  XML_SetCharacterDataHandler(parser->expat, &Parser::OnText);
  // The expanding form, so that entities in text are still expanded.
  XML_SetDefaultHandlerExpand(parser->expat, &Parser::OnOther);
  parser_ = std::move(parser);
  line_ = 0;
  error_.clear();
  return true;
}

XmlReader::Step XmlReader::Next() {
  if (!parser_) {
    error_ = "the XML reader was never started";
    return Step::kFailed;
  }
  Parser& parser = *parser_;
  if (parser.ended) return parser.ended_with;
  // Ends the reading: this step, and the same again on every later call.
  auto end = [&](Step step, uint64_t line, const std::string& reason) {
    parser.ended = true;
    parser.ended_with = step;
    line_ = line;
    text_length_ = 0;
    error_ = reason;
    return step;
  };
  const size_t kStep = 65536;
  for (;;) {
    if (!parser.queue.empty()) {
      Parser::Queued& next = parser.queue.front();
      name_ = std::move(next.name);
      attributes_ = std::move(next.attributes);
      line_ = next.line;
      text_length_ = next.text_length;
      const Step step = next.step;
      parser.queue.pop_front();
      return step;
    }
    XML_ParsingStatus status;
    XML_GetParsingStatus(parser.expat, &status);
    XML_Status parsed;
    if (status.parsing == XML_FINISHED) {
      return end(Step::kDone, 0, "");
    } else if (status.parsing == XML_SUSPENDED) {
      parsed = XML_ResumeParser(parser.expat);
    } else {
      if (parser.fed - parser.reported > kLargestElement) {
        return end(Step::kFailed, XML_GetCurrentLineNumber(parser.expat),
                   "a tag or comment longer than 1 MiB");
      }
      void* buffer = XML_GetBuffer(parser.expat, static_cast<int>(kStep));
      if (buffer == nullptr) return end(Step::kFailed, 0, "out of memory");
      size_t got = 0;
      if (!parser.file->Read(buffer, kStep, &got)) return end(Step::kFailed, 0, SystemErrorText());
      parser.fed += got;
      parser.prolog.Feed(static_cast<const char*>(buffer), got);
      if (parser.prolog.found()) {
        return end(Step::kFailed, parser.prolog.line(), XmlPrologWatch::kReason);
      }
      parsed = XML_ParseBuffer(parser.expat, static_cast<int>(got), got == 0);
    }
    if (parsed == XML_STATUS_ERROR) {
      const uint64_t line = XML_GetCurrentLineNumber(parser.expat);
      if (parser.text_too_large) return end(Step::kFailed, line, "a text longer than 1 MiB");
      if (parser.element_too_large) {
        return end(Step::kFailed, line,
                   "an element whose name and attributes take more than 1 MiB");
      }
      const XML_Error code = XML_GetErrorCode(parser.expat);
      if (code == XML_ERROR_NO_MEMORY) return end(Step::kFailed, 0, "out of memory");
      return end(Step::kNotWellFormed, line, XML_ErrorString(code));
    }
  }
}
