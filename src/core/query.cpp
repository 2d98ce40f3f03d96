#include "core/query.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "base/text.h"
#include "core/engine.h"
#include "net/url.h"

namespace orvine {

namespace {

int AsCapacity(std::size_t capacity) {
  return static_cast<int>(std::min<std::size_t>(capacity, INT_MAX));
}

// Longest prefix of text of at most maxChars characters that does not end
// inside a "%XX" escape. Encoded text is cut here rather than anywhere, so a
// request never carries half an escape; the server sees a shorter query, not
// a broken one.
std::string_view EscapeSafePrefix(std::string_view text, std::size_t maxChars) {
  if (text.size() <= maxChars) return text;
  std::size_t n = maxChars;
  if (n >= 1 && text[n - 1] == '%')
    n -= 1;
  else if (n >= 2 && text[n - 2] == '%')
    n -= 2;
  return text.substr(0, n);
}

// Cuts text in place the same way.
void CutEscapeSafe(std::string& text, std::size_t maxChars) {
  text.resize(EscapeSafePrefix(text, maxChars).size());
}

std::string ComposeWords(std::string& query, std::size_t capacity, bool allWords) {
  Trim(query);
  const int cap = AsCapacity(capacity);
  std::string out;
  int words = 0;
  Tokenizer tokenizer(query);
  while (std::optional<std::string_view> word = tokenizer.Next(kQueryWordDelimiters)) {
    ++words;
    if (allWords) {
      AppendBounded(out, " +", cap);
      AppendBounded(out, *word, cap);
    } else {
      AppendBounded(out, *word, cap);
      AppendBounded(out, " ", cap);
    }
  }
  // A single word goes out bare: "+cats" would ask some engines for a
  // mandatory-term search of one word.
  if (allWords && words == 1 && out.size() >= 2) out[1] = ' ';
  Trim(out);
  return out;
}

// All words for an engine whose AND is a blank: the words go out as typed,
// side by side. A "+" or "-" inside or after a word is part of it ("C++",
// "x-ray", "e-mail"), since such an engine reads "+" and "-" only at a word's
// start; one at a word's start is stripped, so no word turns into an
// exclusion ("cats -dogs" still asks for both).
std::string ComposeBlankAndWords(std::string& query, std::size_t capacity) {
  Trim(query);
  const int cap = AsCapacity(capacity);
  std::string out;
  Tokenizer tokenizer(query);
  while (std::optional<std::string_view> word = tokenizer.Next(",; ")) {
    std::string_view text = *word;
    while (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    if (text.empty()) continue;
    if (!out.empty()) AppendBounded(out, " ", cap);
    AppendBounded(out, text, cap);
  }
  Trim(out);
  return out;
}

constexpr bool IsBooleanDelimiter(char c) {
  return kBooleanDelimiters.find(c) != std::string_view::npos;
}

// One raw token without classifying it; phrase tells whether it was quoted.
void ScanBooleanToken(std::string_view query, std::size_t& position, std::string& token,
                      bool& phrase, bool& end) {
  token.clear();
  phrase = false;
  end = false;
  const std::size_t size = query.size();
  while (position < size && IsWhiteSpace(query[position])) ++position;
  if (position >= size) {
    end = true;
    return;
  }
  const char c = query[position];
  if (c == '"') {
    phrase = true;
    std::size_t close = query.find('"', position + 1);
    std::size_t stop = close == std::string_view::npos ? size : close;
    std::size_t length = std::min(stop - (position + 1), kBooleanTokenCapacity);
    token.assign(query.substr(position + 1, length));
    position = close == std::string_view::npos ? size : close + 1;
    return;
  }
  if (c == '(' || c == ')' || c == '+' || c == '-') {
    token.assign(1, c);
    ++position;
    return;
  }
  // A word longer than a token holds goes on as the next token, so nothing
  // of it is lost when it is composed.
  while (position < size && !IsBooleanDelimiter(query[position]) &&
         token.size() < kBooleanTokenCapacity)
    token.push_back(query[position++]);
}

// The Boolean evaluator: the current token is the one token of look-ahead.
class BooleanEvaluator {
 public:
  BooleanEvaluator(std::string_view text, std::string_view query) : text_(text), query_(query) {
    Advance();
  }

  // Groups nest through an explicit stack, so a query of thousands of "("
  // cannot run the call stack out.
  bool Evaluate() {
    struct Frame {
      bool value = false;
      int pendingOperator = kTokenEnd;  // kTokenEnd: the first term
    };
    std::vector<Frame> frames(1);
    for (;;) {
      // A term is wanted for the innermost expression.
      if (code_ == kTokenOpen) {
        Advance();
        frames.emplace_back();
        continue;
      }
      bool term = Primary();
      for (;;) {
        Frame& top = frames.back();
        switch (top.pendingOperator) {
          case kTokenAnd:
            top.value = top.value && term;
            break;
          case kTokenOr:
            top.value = top.value || term;
            break;
          case kTokenNot:
            top.value = top.value && !term;
            break;
          default:
            top.value = term;
            break;
        }
        if (code_ == kTokenAnd || code_ == kTokenOr || code_ == kTokenNot) {
          top.pendingOperator = code_;
          Advance();
          if (!token_.empty()) break;  // read the next term
          // A trailing operator: the expression keeps its value so far.
        }
        // This expression is over.
        term = top.value;
        frames.pop_back();
        if (frames.empty()) return term;
        // It was a group: the close group is expected but not required, and
        // the token in its place is passed over either way.
        Advance();
      }
    }
  }

 private:
  // The token's code is not looked at: an operator where a term belongs is
  // searched for as a word.
  bool Primary() {
    bool found = !token_.empty() && FindTextIgnoreCase(text_, token_, false) >= 0;
    Advance();
    return found;
  }

  void Advance() { code_ = NextBooleanToken(query_, position_, token_); }

  std::string_view text_;
  std::string_view query_;
  std::size_t position_ = 0;
  std::string token_;
  int code_ = kTokenEnd;
};

}  // namespace

// --- composition ------------------------------------------------------------

std::string ComposeAllWords(std::string& query, std::size_t capacity) {
  return ComposeWords(query, capacity, true);
}

std::string ComposeAnyWord(std::string& query, std::size_t capacity) {
  return ComposeWords(query, capacity, false);
}

std::string ComposePhrase(std::string_view query, std::size_t capacity) {
  const int cap = AsCapacity(capacity);
  std::string out;
  AppendBounded(out, "\"", cap);
  AppendBounded(out, query, cap);
  AppendBounded(out, "\"", cap);
  return out;
}

std::string ComposeBoolean(std::string_view query, const SearchEngine& engine,
                           std::size_t capacity) {
  const int cap = AsCapacity(capacity);
  std::string fields[5];
  for (int i = 0; i < 5; ++i) fields[i] = TokenListField(engine.operators, i);
  const std::string& andWord = fields[0];
  const std::string& orWord = fields[1];
  const std::string& notWord = fields[2];
  const std::string& openWord = fields[3];
  const std::string& closeWord = fields[4];

  std::string out;
  std::string token;
  std::size_t position = 0;
  // Whether the token before ended a term (a word, a phrase, a closing
  // group): a term that follows it with no operator between, after white
  // space, is the engine's implicit AND and keeps its blank ("New York",
  // "linux kernel"); a word too long for one token goes on without one.
  bool afterTerm = false;
  for (;;) {
    const std::size_t before = position;
    int code = NextBooleanToken(query, position, token);
    if (code == kTokenEnd) break;
    const bool startsTerm = code == kTokenWord || code == kTokenPhrase || code == kTokenOpen;
    const bool gap = before < query.size() && IsWhiteSpace(query[before]);
    if (afterTerm && startsTerm && gap) AppendBounded(out, " ", cap);
    afterTerm = code == kTokenWord || code == kTokenPhrase || code == kTokenClose;
    switch (code) {
      case kTokenAnd:
        AppendBounded(out, andWord.empty() ? " +" : andWord, cap);
        break;
      case kTokenOr:
        AppendBounded(out, orWord.empty() ? " " : orWord, cap);
        break;
      case kTokenNot:
        AppendBounded(out, notWord.empty() ? " -" : notWord, cap);
        break;
      case kTokenOpen:
        AppendBounded(out, openWord, cap);
        break;
      case kTokenClose:
        AppendBounded(out, closeWord, cap);
        break;
      case kTokenPhrase:
        AppendBounded(out, "\"", cap);
        AppendBounded(out, token, cap);
        AppendBounded(out, "\"", cap);
        break;
      default:
        AppendBounded(out, token, cap);
        break;
    }
  }
  return out;
}

bool HasBlankAnd(const SearchEngine& engine) {
  const std::string andWord = TokenListField(engine.operators, 0);
  return !andWord.empty() && andWord.find_first_not_of(' ') == std::string::npos;
}

std::string ComposeQuery(std::string& query, int mode, const SearchEngine& engine,
                         std::size_t capacity) {
  switch (mode) {
    case kQueryAllWords:
      // An engine whose AND is a blank finds every word without a "+".
      return HasBlankAnd(engine) ? ComposeBlankAndWords(query, capacity)
                                 : ComposeAllWords(query, capacity);
    case kQueryAnyWord:
      return ComposeAnyWord(query, capacity);
    case kQueryPhrase:
      return ComposePhrase(query, capacity);
    case kQueryBoolean:
      return ComposeBoolean(query, engine, capacity);
    default:
      return ComposeAllWords(query, capacity);
  }
}

int NextBooleanToken(std::string_view query, std::size_t& position, std::string& token) {
  bool phrase = false;
  bool end = false;
  ScanBooleanToken(query, position, token, phrase, end);
  if (end) return kTokenEnd;
  if (EqualsIgnoreCase(token, "AND")) {
    std::size_t ahead = position;
    std::string next;
    bool nextPhrase = false;
    bool nextEnd = false;
    ScanBooleanToken(query, ahead, next, nextPhrase, nextEnd);
    if (!nextEnd && EqualsIgnoreCase(next, "NOT")) {
      position = ahead;
      return kTokenNot;
    }
    return kTokenAnd;
  }
  if (EqualsIgnoreCase(token, "OR")) return kTokenOr;
  if (EqualsIgnoreCase(token, "NOT")) return kTokenNot;
  if (token == "(") return kTokenOpen;
  if (token == ")") return kTokenClose;
  if (token == "+") return kTokenAnd;
  if (token == "-") return kTokenNot;
  return phrase ? kTokenPhrase : kTokenWord;
}

std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) {
    if (c == ' ') {
      out.push_back('+');
    } else if (c == '.' || c == '@' || IsAsciiAlnum(c)) {
      out.push_back(c);
    } else {
      const unsigned char b = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
  return out;
}

bool SplitAction(std::string_view text, std::string& address, std::string& parameters,
                 std::size_t addressCapacity, std::size_t parameterCapacity) {
  const std::size_t question = text.find('?');
  const std::size_t addressMax = addressCapacity > 0 ? addressCapacity - 1 : 0;
  address.assign(text.substr(0, std::min({question, text.size(), addressMax})));
  bool isPost = false;
  if (address.size() >= 6 && EqualsIgnoreCase(std::string_view(address).substr(0, 4), "post")) {
    address.replace(0, 4, "http");
    isPost = true;
  }
  parameters.clear();
  if (question != std::string_view::npos) {
    std::string_view rest = text.substr(question + 1);
    rest = rest.substr(0, rest.find('#'));
    const std::size_t parameterMax = parameterCapacity > 0 ? parameterCapacity - 1 : 0;
    parameters.assign(rest.substr(0, parameterMax));
  }
  return isPost;
}

void ComposeRequest(EngineRequest& request, std::string& query, int mode,
                    const SearchEngine& engine) {
  std::string address;
  std::string parameterTemplate;
  request.isPost = SplitAction(engine.action, address, parameterTemplate,
                               EngineRequest::kAddressCapacity, kActionTemplateCapacity);
  request.address = address;

  std::string parameters;
  std::string piece;
  int position = 0;
  for (;;) {
    const int kind =
        NextTemplateToken(parameterTemplate, position, piece, kActionPieceCapacity, "__");
    if (kind == kTemplateEnd) break;
    if (kind == kTemplateLiteral) {
      parameters += piece;
    } else if (EqualsIgnoreCase(piece, "__QUERY__")) {
      std::string encoded = UrlEncode(ComposeQuery(query, mode, engine, kComposedQueryCapacity));
      CutEscapeSafe(encoded, kEncodedQueryCapacity - 1);
      parameters += encoded;
    } else if (EqualsIgnoreCase(piece, "__HITS__")) {
      parameters += UrlEncode(kHitsPerPage);
    }
    // Any other marker stands for nothing in a first request.
  }
  CutEscapeSafe(parameters, EngineRequest::kParametersCapacity - 1);
  request.parameters = std::move(parameters);
}

int FindPageVariable(const SearchEngine& engine, std::string_view marker) {
  std::string piece;
  for (int i = 0; i < engine.variables.Count(); ++i) {
    const PageVariable* variable = engine.variables.At(i);
    if (!variable) continue;
    int position = 0;
    for (;;) {
      const int kind =
          NextTemplateToken(variable->pattern, position, piece, kVariableMarkerCapacity, "__");
      if (kind == kTemplateEnd) break;
      if (kind == kTemplateMarker) {
        if (EqualsIgnoreCase(piece, marker)) return i;
        break;  // only the first marker names the variable
      }
    }
  }
  return -1;
}

Status ComposeNextPageRequest(EngineRequest& request, const SearchEngine& engine,
                              const CapturedVariables& values) {
  std::string text;
  std::string piece;
  std::string decoded;
  bool allFound = true;
  int position = 0;
  for (;;) {
    const int kind = NextTemplateToken(engine.more, position, piece, kMorePieceCapacity, "__");
    if (kind == kTemplateEnd) break;
    if (kind == kTemplateLiteral) {
      text += piece;
      continue;
    }
    const int index = FindPageVariable(engine, piece);
    if (index < 0) {
      allFound = false;
      continue;
    }
    const std::size_t at = static_cast<std::size_t>(index);
    if (at >= values.size() || !values[at]) continue;
    // A value comes from the page's HTML: its references are decoded either
    // way ("&amp;" in a hidden input's value is a "&"), and %-encoded too
    // when the engine asks for it.
    DecodeEntities(decoded, kVariableDecodeCapacity, *values[at]);
    if (engine.escapeVariables != 0) {
      text += UrlEncode(decoded);
    } else {
      text += decoded;
    }
  }
  CutEscapeSafe(text, kNextPageTextCapacity);

  const std::string resolved = ResolveUrl(text, request.address);
  request.isPost = SplitAction(resolved, request.address, request.parameters,
                               EngineRequest::kAddressCapacity, EngineRequest::kParametersCapacity);
  return DoneIf(allFound);
}

// --- matching ---------------------------------------------------------------

namespace {
bool Occurs(std::string_view text, std::string_view word) {
  return FindTextIgnoreCase(text, word, false) >= 0;
}
}  // namespace

bool MatchAllWords(std::string_view text, std::string_view query) {
  Tokenizer tokenizer(TrimView(query));
  while (std::optional<std::string_view> word = tokenizer.Next(kQueryWordDelimiters))
    if (!Occurs(text, *word)) return false;
  return true;
}

bool MatchAnyWord(std::string_view text, std::string_view query) {
  Tokenizer tokenizer(TrimView(query));
  while (std::optional<std::string_view> word = tokenizer.Next(kQueryWordDelimiters))
    if (Occurs(text, *word)) return true;
  return false;
}

bool MatchPhrase(std::string_view text, std::string_view query) {
  return Occurs(text, TrimView(query));
}

bool MatchBoolean(std::string_view text, std::string_view query) {
  return BooleanEvaluator(text, query).Evaluate();
}

bool MatchQuery(std::string_view text, std::string_view query, int mode) {
  switch (mode) {
    case kQueryAnyWord:
      return MatchAnyWord(text, query);
    case kQueryPhrase:
      return MatchPhrase(text, query);
    case kQueryBoolean:
      return MatchBoolean(text, query);
    default:
      return MatchAllWords(text, query);
  }
}

}  // namespace orvine
