// The text routines the whole program is defined in terms of. Texts are
// single-byte; comparisons that ignore letter case fold only a-z onto A-Z.
// White space is exactly blank, TAB, LF, VT, FF and CR.
//
// Where a routine works on a bounded field the bound is passed as a capacity
// that counts the terminator of the stored form (a field of capacity 100
// holds 99 characters), so cuts happen where the stored records expect them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvine {

// --- characters -------------------------------------------------------------

constexpr bool IsWhiteSpace(char c) {
  return c == ' ' || (c >= 9 && c <= 13);
}
constexpr bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool IsAsciiAlnum(char c) {
  return IsAsciiDigit(c) || IsAsciiLetter(c);
}
// a-z to A-Z; every other byte unchanged.
constexpr char FoldCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Equality and ordering with a-z folded onto A-Z (bytes compare unsigned).
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
int CompareIgnoreCase(std::string_view a, std::string_view b);
// A copy with a-z folded onto A-Z.
std::string UpperCaseAscii(std::string_view text);

// A decimal integer read from the front of text: leading white space, an
// optional sign, digits; anything else ends the number; no digits give 0.
// Saturates at the limits of long instead of overflowing.
long ReadDecimalInteger(std::string_view text);

// --- copying and appending --------------------------------------------------

// out = at most n characters of text; answers the characters copied.
int CopyMax(std::string& out, std::string_view text, int n);

// out = at most capacity - 1 characters of text (none when capacity <= 1);
// answers the characters copied.
int CopyBounded(std::string& out, std::string_view text, int capacity);

// Appends the whole text when out.size() + text.size() <= capacity - 2 (one
// place less than the field would hold) and answers true; otherwise leaves
// out unchanged and answers false.
bool AppendBounded(std::string& out, std::string_view text, int capacity);

// Removes n bytes at position from a buffer holding length bytes by moving
// the rest down; answers the new length, or -1 (nothing changes) when
// position >= length. No terminator is written. n is cut at the end.
int DeleteChars(char* buffer, int position, int n, int length);
// The same on a string: answers the new length or -1.
int DeleteChars(std::string& text, int position, int n);

// Compares n bytes as unsigned values: 0, 1 (a greater) or -1.
int CompareBytes(const void* a, const void* b, std::size_t n);

// --- trimming -----------------------------------------------------------------

// Without white space at both ends / at the end.
std::string_view TrimView(std::string_view text);
std::string_view TrimEndView(std::string_view text);
std::string Trim(std::string_view text);
std::string TrimEnd(std::string_view text);
// In place.
void Trim(std::string& text);
void TrimEnd(std::string& text);

// --- searching ----------------------------------------------------------------
// The length-bounded searches look only at the given bytes (never at a
// terminator) and find the same first occurrence as the plain scan.

// Index of the first c in text, or -1; '\0' is never found.
int IndexOfChar(std::string_view text, char c);

// Index of the first needle in text, byte for byte; -1 when absent or when
// the needle is empty.
int FindExact(std::string_view text, std::string_view needle);

// Offset of the first needle in haystack, byte for byte, or -1; an empty
// needle is found at 0.
int FindBytes(const char* haystack, int haystackLength, const char* needle, int needleLength);
int FindBytes(std::string_view haystack, std::string_view needle);

// Offset just behind the first needle, or 0 when there is none (an empty
// needle also gives 0).
int FindBytesEnd(const char* haystack, int haystackLength, const char* needle, int needleLength);
int FindBytesEnd(std::string_view haystack, std::string_view needle);

// Offset of the first needle ignoring letter case (byte for byte when
// exactCase), or -1; an empty needle is found at 0.
int FindTextIgnoreCase(const char* haystack, int haystackLength, const char* needle,
                       int needleLength, bool exactCase);
int FindTextIgnoreCase(std::string_view haystack, std::string_view needle, bool exactCase);

// The first occurrence ignoring a-z/A-Z case, or npos; an empty needle is
// found at 0. The same answer as FindTextIgnoreCase, found by looking at two
// of the needle's bytes at 16 places at once: for a literal looked for
// through a long stretch whose every byte is new, where the next occurrence
// of even the rarest of its bytes is seldom more than a few dozen bytes on.
std::size_t ScanFolded(std::string_view haystack, std::string_view needle);

// Offset just behind that occurrence, or -1.
int FindTextEndIgnoreCase(const char* haystack, int haystackLength, const char* needle,
                          int needleLength, bool exactCase);
int FindTextEndIgnoreCase(std::string_view haystack, std::string_view needle, bool exactCase);

// --- the word tokenizer ---------------------------------------------------------

// Splits a text into tokens. The tokenizer keeps a copy of at most
// kMaxText characters of its text (a longer text is cut, as is a text at an
// embedded '\0'):
//   - white space in front of a token is skipped;
//   - ' or " starts a quoted token running to the same quote character
//     (doubled inside stands for one); the closing quote is consumed, the
//     character after it is not;
//   - a digit starts a number token, the run of digits; the character ending
//     the run is consumed only when it is a delimiter;
//   - anything else starts a word running to the next delimiter, which is
//     consumed.
// So two delimiters in a row give an empty word unless the second is white
// space, and trailing white space after a delimiter gives one empty word.
class Tokenizer {
 public:
  static constexpr int kMaxText = 255;

  Tokenizer() = default;
  explicit Tokenizer(std::string_view text) { Start(text); }
  // A tokenizer that keeps up to maxText characters of its texts (and of a
  // token) instead: for fields longer than the common limit.
  Tokenizer(std::string_view text, std::size_t maxText) : maxText_(maxText) { Start(text); }

  // Starts over on text.
  void Start(std::string_view text);
  // The next token, or nullopt at the end. The view stays valid until the
  // next call; an empty view is an empty word, not the end.
  std::optional<std::string_view> Next(std::string_view delimiters);

 private:
  std::string text_;
  std::string token_;
  std::size_t position_ = 0;
  std::size_t maxText_ = kMaxText;
};

// --- templates with "__NAME__" markers ----------------------------------------

enum TemplatePiece : int {
  kTemplateEnd = 0,
  kTemplateMarker = 1,   // marker, name of letters and digits (maybe empty), marker
  kTemplateLiteral = 2,  // text to copy as it is
};

// The next piece of tmpl from position: copies at most pieceCapacity - 1
// characters into piece, advances position by the piece's length and
// answers what the piece is. An unclosed marker, or a pair around anything
// but letters and digits, is literal text; the literal pieces put together
// give back the template's text. A pieceCapacity below 2 answers kTemplateEnd.
int NextTemplateToken(std::string_view tmpl, int& position, std::string& piece, int pieceCapacity,
                      std::string_view marker = "__");

// --- patterns -------------------------------------------------------------------

// Whether pattern consumes the whole text: '?' is any one character, "*run"
// takes the first occurrence of run (exact case) with no backtracking, a
// final '*' takes any rest, "**" and "*?" never match, other characters
// compare ignoring letter case. An empty pattern matches nothing.
bool WildcardMatch(std::string_view text, std::string_view pattern);

// Whether text matches one of the blank-separated patterns of list (split with
// the tokenizer's rules, so a quoted pattern may hold blanks). The list is
// read up to maxList characters.
bool MatchesAnyPattern(std::string_view text, std::string_view patternList,
                       std::size_t maxList = Tokenizer::kMaxText);

// --- UTF-8 ----------------------------------------------------------------------

// The longest front of text of at most maxBytes bytes that does not end inside
// a UTF-8 sequence (bytes that begin no valid sequence count one by one).
std::size_t Utf8CutLength(std::string_view text, std::size_t maxBytes);

// Appends the UTF-8 bytes of the code point cp.
void AppendUtf8(std::string& out, char32_t cp);

// The character a byte stands for in Windows-1252; the five bytes it leaves
// undefined stand for the code of the same value, as browsers read them.
char32_t Windows1252Character(unsigned char byte);

// --- HTML character references ------------------------------------------------

// Copies text into out, replacing the character references of HTML with the
// UTF-8 bytes of what they stand for:
//   - "&#" decimal digits ";" and "&#x" hexadecimal digits ";" give that code
//     point; NUL, surrogates and values past U+10FFFF give U+FFFD, and 128 to
//     159 the Windows-1252 character of that byte (&#150; is an en dash);
//   - "&" name ";" with a name of HTML's table (exact case) gives its
//     character, except &nbsp;, which gives a plain blank.
// Anything else (an unknown name, no ';') stays as it is. At most capacity
// bytes are written (out is replaced); a character that does not fit whole
// is dropped whole, and an '&' that stays goes together with the character
// after it only when a place is left behind them. Answers the bytes written.
int DecodeEntities(std::string& out, int capacity, std::string_view text);

// --- JSON strings ---------------------------------------------------------------

// The text of a JSON string's contents (what stands between its quotation
// marks) with its escapes decoded into UTF-8: \" \\ \/ \b \f \n \r \t, and
// \uXXXX, a high and a low surrogate together giving one code point. A lone
// surrogate gives U+FFFD; an escape that is not one of these stays as it is.
// NUL (\u0000) gives U+FFFD too, since the program's texts end there.
std::string DecodeJsonString(std::string_view text);

// --- %-encoding -------------------------------------------------------------------

// "%XX" (either letter case) replaced by the byte it names; "+" stays, as it
// does in a path (a query's "+" is a blank only to the form's reader).
std::string PercentDecode(std::string_view text);

// --- indexes ------------------------------------------------------------------

// how 0: index = 0; how 1: index = count - 1; otherwise index (first brought
// into 0..count-1) plus step; the result is brought into 0..count-1, and 0
// when count <= 0. Answers whether the index changed.
bool ClampIndex(int& index, int count, int how, int step);

// --- tab-separated lines ----------------------------------------------------------

// The fields of a line between its tabs: n tabs give n + 1 fields, empty
// ones included (an empty line is one empty field).
std::vector<std::string> SplitTabs(std::string_view line);
// A text made fit for one such field: tabs, line feeds and carriage
// returns become blanks.
std::string TabField(std::string_view text);

}  // namespace orvine
