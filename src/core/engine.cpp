#include "core/engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/text.h"

namespace orvine {

namespace {

// The separators of a token list; every one of them is also white space, so
// runs of them never produce empty tokens.
constexpr std::string_view kTokenListDelimiters = " \n\r\t";

// Blank and tab separate the words of a "#begin" line; other white space
// belongs to the word.
constexpr bool IsWordSeparator(char c) {
  return c == ' ' || c == '\t';
}

std::string_view FirstWord(std::string_view line, std::size_t& end) {
  std::size_t n = 0;
  while (n < line.size() && !IsWordSeparator(line[n])) ++n;
  end = n;
  return line.substr(0, n);
}

std::string_view SecondWord(std::string_view line, std::size_t firstEnd) {
  std::size_t start = firstEnd;
  while (start < line.size() && IsWordSeparator(line[start])) ++start;
  std::size_t n = start;
  while (n < line.size() && !IsWordSeparator(line[n])) ++n;
  return line.substr(start, n - start);
}

// Reads the rest of the stream; false when the stream reported an error.
bool ReadWholeStream(std::FILE* file, std::string& out) {
  char buffer[16384];
  for (;;) {
    std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    out.append(buffer, n);
    if (n < sizeof buffer) break;
  }
  return std::ferror(file) == 0;
}

void StoreKey(SearchEngine& engine, const std::string& key, const std::string& value,
              bool& formatSeen) {
  if (EqualsIgnoreCase(key, "URL")) {
    engine.url = value;
  } else if (EqualsIgnoreCase(key, "FILE")) {
    engine.file = value;
  } else if (EqualsIgnoreCase(key, "ACTION")) {
    engine.action = value;
  } else if (EqualsIgnoreCase(key, "MORE")) {
    engine.more = value;
  } else if (EqualsIgnoreCase(key, "FORMAT")) {
    // The first FORMAT is the engine's pattern; every further one is another
    // markup of the same engine, tried when those before it find nothing.
    if (formatSeen)
      engine.alternateFormats.push_back(value);
    else
      engine.format = value;
    formatSeen = true;
  } else if (EqualsIgnoreCase(key, "UNWRAP")) {
    engine.unwraps.push_back(value);
  } else if (EqualsIgnoreCase(key, "HEADER")) {
    engine.headers.push_back(value);
  } else if (EqualsIgnoreCase(key, "SKIPLINK")) {
    engine.skipLinks.push_back(value);
  } else if (EqualsIgnoreCase(key, "CONFINE")) {
    engine.confine = ReadDecimalInteger(value) != 0 ? 1 : 0;
  } else if (EqualsIgnoreCase(key, "REQUIRE")) {
    engine.required = value;
  } else if (EqualsIgnoreCase(key, "PAGE")) {
    engine.pageKind = EqualsIgnoreCase(TrimView(value), kPageKindJson) ? kPageJson : kPageHtml;
  } else if (EqualsIgnoreCase(key, "OPERATORS")) {
    engine.operators = NormaliseTokenList(value);
  } else if (EqualsIgnoreCase(key, "CLOSENESS")) {
    engine.closeness = NormaliseTokenList(value);
  } else if (EqualsIgnoreCase(key, "VAESCAPE")) {
    // Only the low eight bits are kept, so 256 reads as "off" and -1 as "on".
    engine.escapeVariables =
        static_cast<std::uint8_t>(static_cast<unsigned long>(ReadDecimalInteger(value)) & 0xFFu);
  } else if (EqualsIgnoreCase(key, "VA")) {
    auto variable = std::make_unique<PageVariable>();
    variable->pattern = value;
    engine.variables.Append(std::move(variable));  // a full list takes no more
  }
}

void Hand(EngineList& engines, std::unique_ptr<SearchEngine>& current) {
  if (!current) return;
  engines.Append(std::move(current));  // a full list drops the engine
  current.reset();
}

}  // namespace

bool ReadDefinitionLine(std::string_view text, std::size_t& position, std::string& line) {
  line.clear();
  if (position >= text.size()) return false;
  while (line.size() < kDefinitionLineLength && position < text.size()) {
    char c = text[position];
    if (c == '\n') {
      ++position;
      break;
    }
    if (c == '\r' && position + 1 < text.size() && text[position + 1] == '\n') {
      position += 2;
      break;
    }
    line.push_back(c);
    ++position;
  }
  // The lines are zero-terminated texts to everything behind the reader.
  std::size_t nul = line.find('\0');
  if (nul != std::string::npos) line.resize(nul);
  return true;
}

int ClassifyDefinitionLine(std::string& line, std::string& key, int keyCapacity, std::string& value,
                           int valueCapacity) {
  key.clear();
  value.clear();
  Trim(line);
  if (!line.empty() && line.front() == ';') return kDefinitionComment;
  if (line.empty()) return kDefinitionBlank;

  std::size_t equals = line.find('=');
  if (equals != std::string::npos && equals > 0) {
    std::string_view view(line);
    CopyMax(key, view.substr(0, equals), keyCapacity);
    CopyMax(value, view.substr(equals + 1), valueCapacity);
    return kDefinitionKey;
  }
  if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
    CopyMax(key, std::string_view(line).substr(1, line.size() - 2), keyCapacity);
    return kDefinitionSection;
  }
  std::size_t firstEnd = 0;
  std::string_view first = FirstWord(line, firstEnd);
  if (EqualsIgnoreCase(first, "#begin")) {
    std::string_view name = SecondWord(line, firstEnd);
    if (!name.empty()) {
      CopyMax(key, name, std::max(keyCapacity - kBlockNameReserve, 0));
      return kDefinitionBlockStart;
    }
  }
  if (EqualsIgnoreCase(first, "#end")) return kDefinitionBlockEnd;
  return kDefinitionOther;
}

std::string NormaliseTokenList(std::string_view value) {
  // A tokenizer of our own, so that a split the caller has running through
  // the shared one is left alone.
  Tokenizer tokenizer(TrimView(value));
  std::string joined;
  bool first = true;
  bool blankFirst = false;
  while (std::optional<std::string_view> token = tokenizer.Next(kTokenListDelimiters)) {
    std::size_t length = joined.size() + (first ? 0 : 1) + token->size();
    if (length > kTokenListLength) continue;
    if (first)
      blankFirst = !token->empty() && token->find_first_not_of(' ') == std::string_view::npos;
    if (!first) joined.push_back('@');
    joined.append(*token);
    first = false;
  }
  Trim(joined);
  // A first token of blanks only is the engine's AND written as a blank
  // (words next to each other): trimmed away it would read as no AND at all
  // and fall back to " +". It is kept as one blank; a catalogue written
  // before keeps its empty field and composes as it always did.
  if (blankFirst && joined.size() < kTokenListLength) joined.insert(joined.begin(), ' ');
  return joined;
}

std::string TokenListField(std::string_view list, int index) {
  if (index < 0) return {};
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    std::size_t at = list.find('@', start);
    if (at == std::string_view::npos) return {};
    start = at + 1;
  }
  std::size_t end = list.find('@', start);
  std::string_view field =
      list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  return std::string(field.substr(0, kTokenListFieldLength));
}

std::vector<std::string_view> EngineFormats(const SearchEngine& engine) {
  std::vector<std::string_view> formats;
  formats.reserve(1 + engine.alternateFormats.size());
  formats.emplace_back(engine.format);
  for (const std::string& format : engine.alternateFormats) formats.emplace_back(format);
  return formats;
}

std::unique_ptr<SearchEngine> CreateEngine() {
  return std::make_unique<SearchEngine>();
}

void ParseEngineDefinitions(EngineList& engines, std::string_view text) {
  std::unique_ptr<SearchEngine> current;
  bool formatSeen = false;
  std::string line;
  std::string key;
  std::string value;
  std::size_t position = 0;
  // Editors that save UTF-8 with a byte-order mark put it in front of the
  // first section line, which then no longer begins with "[".
  if (text.starts_with(kUtf8ByteOrderMark)) position = kUtf8ByteOrderMark.size();
  while (ReadDefinitionLine(text, position, line)) {
    int kind =
        ClassifyDefinitionLine(line, key, kDefinitionKeyCapacity, value, kDefinitionValueCapacity);
    if (kind == kDefinitionSection) {
      Hand(engines, current);
      current = CreateEngine();
      current->name = key;
      formatSeen = false;
    } else if (kind == kDefinitionKey && current) {
      StoreKey(*current, key, value, formatSeen);
    }
  }
  Hand(engines, current);
}

void ParseEngineDefinitions(EngineList& engines, std::FILE* text) {
  std::string bytes;
  ReadWholeStream(text, bytes);
  ParseEngineDefinitions(engines, bytes);
}

Status ReadEngineDefinitions(EngineList& engines, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return kFailed;
  // A directory opens for reading here but is not a text anyone can read.
  struct stat info {};
  if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(file);
    errno = EISDIR;
    return kFailed;
  }
  std::string bytes;
  bool read = ReadWholeStream(file, bytes);
  int readError = errno;
  std::fclose(file);
  if (!read) {
    errno = readError != 0 ? readError : EIO;
    return kFailed;
  }
  ParseEngineDefinitions(engines, bytes);
  return kDone;
}

}  // namespace orvine
