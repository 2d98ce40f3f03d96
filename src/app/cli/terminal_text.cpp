#include "cli/terminal_text.h"

namespace orvine::cli {

namespace {

bool IsC0OrDel(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

// The C1 control a UTF-8 sequence of length 2 stands for (U+0080..U+009F).
bool IsUtf8C1(std::string_view sequence) {
  // Only the upper bound is tested, because callers pass a well-formed sequence, whose second byte
  // is at least 0x80. C2 85 stands for U+0085 and matches; C2 A0 does not.
  return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xc2 &&
         static_cast<unsigned char>(sequence[1]) <= 0x9f;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // range of the second byte
  if (c >= 0xc2 && c <= 0xdf) {
    length = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    length = 3;
    // Four lead bytes narrow the second byte: E0 and F0 to exclude overlong forms, ED to exclude
    // surrogates, F4 to stay within U+10FFFF.
    if (c == 0xe0) low = 0xa0;
    if (c == 0xed) high = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    length = 4;
    if (c == 0xf0) low = 0x90;
    if (c == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  // The length is tested first, so a sequence cut off at the end of the text is refused before its
  // missing bytes are read.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if ((byte(k) & 0xc0) != 0x80) return 0;
  return length;
}

namespace {

// TerminalText appended to out; with blankBreaks, TAB, CR and LF become
// blanks first. Printable ASCII, nearly all of every field, goes in runs.
void AppendTerminalText(std::string& out, std::string_view text, std::string_view keep,
                        bool blankBreaks) {
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    std::size_t run = i;
    while (run < size && static_cast<unsigned char>(text[run]) >= 0x20 &&
           static_cast<unsigned char>(text[run]) < 0x7f)
      ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i >= size) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (blankBreaks && (c == '\t' || c == '\r' || c == '\n')) {
        out += ' ';
      } else {
        bool kept = !IsC0OrDel(c) || keep.find(static_cast<char>(c)) != std::string_view::npos;
        out += kept ? static_cast<char>(c) : '?';
      }
      ++i;
      continue;
    }
    std::size_t length = Utf8SequenceLength(text.substr(i));
    if (length == 0) {
      // A lone byte: in Latin-1, 0x80 to 0x9F are the C1 controls.
      out += c <= 0x9f ? '?' : static_cast<char>(c);
      ++i;
      continue;
    }
    std::string_view sequence = text.substr(i, length);
    if (IsUtf8C1(sequence)) {
      out += '?';
    } else {
      out.append(sequence);
    }
    i += length;
  }
}

}  // namespace

std::string TerminalText(std::string_view text, std::string_view keep) {
  std::string out;
  out.reserve(text.size());
  AppendTerminalText(out, text, keep, false);
  return out;
}

std::string FieldText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendFieldText(out, text);
  return out;
}

void AppendFieldText(std::string& out, std::string_view text) {
  AppendTerminalText(out, text, {}, true);
}

void AppendJsonString(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  auto escape = [&out](unsigned char c) {
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (IsC0OrDel(c)) {
      escape(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Pages come in any single-byte encoding: a well-formed UTF-8 sequence
      // passes as it is, any other byte is taken as Latin-1.
      std::size_t length = Utf8SequenceLength(text.substr(i));
      if (length == 0) {
        escape(c);
      } else if (IsUtf8C1(text.substr(i, length))) {
        escape(static_cast<unsigned char>(text[i + 1]));
        i += length - 1;
      } else {
        out.append(text.substr(i, length));
        i += length - 1;
      }
    }
  }
  out += '"';
}

}  // namespace orvine::cli
