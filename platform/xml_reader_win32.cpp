#include "platform/xml_reader.h"

#include <windows.h>
#include <xmllite.h>

#include <climits>
#include <cstring>

#include "common/text.h"
#include "platform/system_library.h"

namespace {

// XmlLite reads the file through this stream, in the steps it chooses. The
// stream belongs to the reader's Parser, which releases XmlLite first: the
// count of references is kept as COM wants it but never frees the stream.
class FileStream : public ISequentialStream {
 public:
  explicit FileStream(File& file) : file_(file) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (id == __uuidof(IUnknown) || id == __uuidof(ISequentialStream)) {
      *object = static_cast<ISequentialStream*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }

  HRESULT STDMETHODCALLTYPE Read(void* bytes, ULONG count, ULONG* delivered) override {
    ULONG total = 0;
    while (total < count) {
      size_t got = 0;
      if (!file_.Read(static_cast<char*>(bytes) + total, count - total, &got)) {
        const DWORD error = GetLastError();
        failure_ = SystemErrorText();
        if (delivered != nullptr) *delivered = total;
        return HRESULT_FROM_WIN32(error != 0 ? error : ERROR_READ_FAULT);
      }
      if (got == 0) {
        ended_ = true;
        break;
      }
      const char* const at = static_cast<const char*>(bytes) + total;
      prolog_.Feed(at, got);
      for (size_t i = 0; i < got; ++i) {
        if (at[i] == '\n') ++newlines_;
        if (at[i] == '<') {
          since_tag_ = 0;
          in_tag_ = true;
        } else if (++since_tag_ > XmlReader::kLargestElement && too_long_line_ == 0) {
          too_long_line_ = newlines_ + 1;
        } else if (at[i] == '>') {
          in_tag_ = false;
        }
      }
      total += static_cast<ULONG>(got);
      // XmlLite keeps a node whole until it ends: no more is given it.
      if (too_long_line_ != 0) {
        if (delivered != nullptr) *delivered = total;
        return E_FAIL;
      }
    }
    if (delivered != nullptr) *delivered = total;
    return total == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override {
    return STG_E_ACCESSDENIED;
  }

  // The reason of a failed read, empty while none failed.
  const std::string& failure() const { return failure_; }
  const XmlPrologWatch& prolog() const { return prolog_; }
  // The line on which the file holds more than XmlReader::kLargestElement
  // bytes without a '<', which the stream then refuses to read on; 0 while
  // it holds none. What the bytes are, as far as the stream can tell.
  uint64_t too_long_line() const { return too_long_line_; }
  const char* too_long() const {
    return in_tag_ ? "a tag or comment longer than 1 MiB" : "a text longer than 1 MiB";
  }
  // Whether the file has been read to its end.
  bool ended() const { return ended_; }
  // The number of the file's last line read so far (of UTF-8 or another
  // encoding that writes '\n' as one byte).
  uint64_t last_line() const { return newlines_ + 1; }

 private:
  File& file_;
  ULONG references_ = 1;
  std::string failure_;
  bool ended_ = false;
  uint64_t newlines_ = 0;
  XmlPrologWatch prolog_;
  uint64_t since_tag_ = 0;  // bytes since the last '<'
  bool in_tag_ = false;     // whether a '<' came after the last '>'
  uint64_t too_long_line_ = 0;
};

// XmlLite's reasons, which Windows keeps no text for, in a few words each.
const char* XmlLiteReason(HRESULT result) {
  switch (static_cast<unsigned long>(result)) {
    case 0xC00CEE01:
      return "unexpected end of the file";
    case 0xC00CEE02:
      return "unknown encoding";
    case 0xC00CEE03:
      return "the encoding cannot be switched";
    case 0xC00CEE04:
      return "unknown byte-order mark";
    case 0xC00CEE21:
      return "white space expected";
    case 0xC00CEE22:
      return "';' expected";
    case 0xC00CEE23:
      return "'>' expected";
    case 0xC00CEE24:
      return "quote expected";
    case 0xC00CEE25:
      return "'=' expected";
    case 0xC00CEE26:
      return "'<' in an attribute value";
    case 0xC00CEE27:
      return "hexadecimal digit expected";
    case 0xC00CEE28:
      return "decimal digit expected";
    case 0xC00CEE2B:
      return "a character that XML does not allow";
    case 0xC00CEE2C:
      return "a character that a name may not hold";
    case 0xC00CEE2D:
      return "syntax error";
    case 0xC00CEE2E:
      return "bad CDATA section";
    case 0xC00CEE2F:
      return "bad comment";
    case 0xC00CEE32:
      return "bad DOCTYPE";
    case 0xC00CEE39:
      return "name expected";
    case 0xC00CEE3A:
      return "more than one root element";
    case 0xC00CEE3B:
      return "mismatched tag";
    case 0xC00CEE3C:
      return "duplicate attribute";
    case 0xC00CEE3D:
      return "XML declaration not at the start of the file";
    case 0xC00CEE40:
      return "bad XML declaration";
    case 0xC00CEE41:
      return "bad encoding name";
    case 0xC00CEE45:
      return "recursive entity reference";
    case 0xC00CEE47:
      return "undefined entity";
    case 0xC00CEE4A:
      return "bad processing instruction";
    case 0xC00CEE4D:
      return "']]>' in text";
    case 0xC00CEE65:
      return "undeclared namespace prefix";
    case 0xC00CEE81:
      return "elements nested too deeply";
    case 0xC00CEE82:
      return "too many entity expansions";
    default:
      return nullptr;
  }
}

// Whether XmlLite failed because the document is not well-formed: its
// codes of that kind all lie in one range.
bool IsXmlError(HRESULT result) {
  const auto code = static_cast<unsigned long>(result);
  return code >= 0xC00CEE00 && code <= 0xC00CEEFF;
}

std::string HexCode(HRESULT result) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string code = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) {
    code += kDigits[(static_cast<unsigned long>(result) >> shift) & 0xF];
  }
  return code;
}

std::string SystemReason(HRESULT result) {
  char* text = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  if (length == 0) return "error " + HexCode(result);
  std::string reason(text, length);
  LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason + " (" + HexCode(result) + ")";
}

// XmlLite's UTF-16 as UTF-8.
bool AppendUtf8(const WCHAR* text, UINT length, std::string* utf8) {
  if (length == 0) return true;
  if (length > INT_MAX / 3) return false;
  const size_t start = utf8->size();
  utf8->resize(start + 3 * static_cast<size_t>(length));
  const int written =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &(*utf8)[start],
                          static_cast<int>(3 * length), nullptr, nullptr);
  utf8->resize(start + (written > 0 ? static_cast<size_t>(written) : 0));
  return written > 0;
}

}  // namespace

struct XmlReader::Parser {
  explicit Parser(File& file) : stream(file) {}
  ~Parser() {
    if (reader != nullptr) reader->Release();
  }

  // Declared before the reader, so that it outlives it.
  SystemLibrary xmllite;
  FileStream stream;
  IXmlReader* reader = nullptr;
  // How deep the reader is in elements; whether the root element was seen.
  uint64_t depth = 0;
  bool seen_root = false;
  // An empty element's end, which XmlLite does not report on its own.
  bool pending_end = false;
  // Of the text since the last tag, in UTF-8 bytes.
  uint64_t text_length = 0;
  // Where the node before this one was: Wine's XmlLite, at the end of a
  // file whose elements are not all closed, reports the same node again and
  // again rather than failing.
  XmlNodeType last_type = XmlNodeType_None;
  UINT last_line = 0;
  UINT last_position = 0;
  bool ended = false;
  Step ended_with = Step::kDone;
};

XmlReader::XmlReader() = default;

XmlReader::~XmlReader() = default;

bool XmlReader::Start(File& file, std::string* error) {
  auto parser = std::make_unique<Parser>(file);
  using CreateReader = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);
  CreateReader create = nullptr;
  if (!parser->xmllite.Load("xmllite.dll", "Windows XP SP3 and later have", error) ||
      !parser->xmllite.Find("CreateXmlReader", &create, error)) {
    return false;
  }
  HRESULT result = create(__uuidof(IXmlReader), reinterpret_cast<void**>(&parser->reader), nullptr);
  if (FAILED(result)) {
    parser->reader = nullptr;
    *error = WithReason("XmlLite cannot start a reader", SystemReason(result));
    return false;
  }
  // DATs start with a DOCTYPE, which XmlLite refuses unless told. Its
  // external DTD is not fetched: the reader has no resolver.
  result = parser->reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Parse);
  if (SUCCEEDED(result)) result = parser->reader->SetInput(&parser->stream);
  if (FAILED(result)) {
    *error = WithReason("XmlLite cannot read the file", SystemReason(result));
    return false;
  }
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
  auto end = [&](Step step, uint64_t line, const std::string& reason) {
    parser.ended = true;
    parser.ended_with = step;
    line_ = line;
    text_length_ = 0;
    error_ = reason;
    return step;
  };
  if (parser.pending_end) {
    parser.pending_end = false;
    attributes_.clear();
    text_length_ = 0;
    return Step::kEnd;
  }
  IXmlReader& reader = *parser.reader;
  for (;;) {
    XmlNodeType type = XmlNodeType_None;
    const HRESULT result = reader.Read(&type);
    if (!parser.stream.failure().empty()) return end(Step::kFailed, 0, parser.stream.failure());
    if (parser.stream.too_long_line() != 0) {
      return end(Step::kFailed, parser.stream.too_long_line(), parser.stream.too_long());
    }
    // Before XmlLite's own answer: in Wine it fails on an internal subset
    // with "Not implemented", which says nothing of the file.
    if (parser.stream.prolog().found()) {
      return end(Step::kFailed, parser.stream.prolog().line(), XmlPrologWatch::kReason);
    }
    if (result == S_FALSE) {
      if (parser.depth != 0 || !parser.seen_root) {
        return end(Step::kNotWellFormed, parser.stream.last_line(), XmlLiteReason(0xC00CEE01));
      }
      return end(Step::kDone, 0, "");
    }
    if (FAILED(result)) {
      if (result == E_OUTOFMEMORY) return end(Step::kFailed, 0, "out of memory");
      if (!IsXmlError(result))
        return end(Step::kFailed, 0, "XmlLite failed: " + SystemReason(result));
      UINT line = 0;
      reader.GetLineNumber(&line);
      if (result == static_cast<HRESULT>(0xC00CEE01) || line == 0) line = parser.stream.last_line();
      const char* reason = XmlLiteReason(result);
      return end(Step::kNotWellFormed, line,
                 reason != nullptr ? reason : "error " + HexCode(result));
    }
    UINT line = 0;
    UINT position = 0;
    reader.GetLineNumber(&line);
    reader.GetLinePosition(&position);
    if (parser.stream.ended() && type == parser.last_type && line == parser.last_line &&
        position == parser.last_position) {
      return end(Step::kNotWellFormed, parser.stream.last_line(), XmlLiteReason(0xC00CEE01));
    }
    parser.last_type = type;
    parser.last_line = line;
    parser.last_position = position;
    const WCHAR* text = nullptr;
    UINT length = 0;
    if (type == XmlNodeType_Text || type == XmlNodeType_CDATA || type == XmlNodeType_Whitespace) {
      if (SUCCEEDED(reader.GetValue(&text, &length)) && length != 0) {
        // A text too long to measure is at least as long as its characters.
        const int bytes = length > INT_MAX / 3
                              ? 0
                              : WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length),
                                                    nullptr, 0, nullptr, nullptr);
        parser.text_length += bytes > 0 ? static_cast<uint64_t>(bytes) : length;
      }
      continue;
    }
    if (type != XmlNodeType_Element && type != XmlNodeType_EndElement) continue;

    name_.clear();
    attributes_.clear();
    if (FAILED(reader.GetQualifiedName(&text, &length)) || !AppendUtf8(text, length, &name_)) {
      return end(Step::kFailed, line, "a name that cannot be read");
    }
    line_ = line;
    text_length_ = parser.text_length;
    parser.text_length = 0;
    if (type == XmlNodeType_EndElement) {
      if (parser.depth != 0) --parser.depth;
      return Step::kEnd;
    }
    text_length_ = 0;
    parser.seen_root = true;
    // Asked before the attributes: moving to them changes the answer.
    if (reader.IsEmptyElement()) {
      parser.pending_end = true;
    } else {
      ++parser.depth;
    }
    size_t size = name_.size();
    for (HRESULT at = reader.MoveToFirstAttribute(); at == S_OK;
         at = reader.MoveToNextAttribute()) {
      XmlAttribute attribute;
      if (FAILED(reader.GetQualifiedName(&text, &length)) ||
          !AppendUtf8(text, length, &attribute.name) || FAILED(reader.GetValue(&text, &length)) ||
          !AppendUtf8(text, length, &attribute.value)) {
        return end(Step::kFailed, line, "an attribute that cannot be read");
      }
      size += attribute.name.size() + attribute.value.size();
      if (size > kLargestElement) {
        return end(Step::kFailed, line,
                   "an element whose name and attributes take more than 1 MiB");
      }
      attributes_.push_back(std::move(attribute));
    }
    reader.MoveToElement();
    return Step::kStart;
  }
}
