// Result pages come in many encodings; everything after the receive works on
// UTF-8. PageDecoder finds a page's encoding and turns its bytes into UTF-8
// piece by piece, as they arrive. What the server says comes first, since a
// page's own declaration is often stale; a <meta charset=...> or
// <meta http-equiv=... content="...; charset=..."> within the first
// kCharsetScanLength bytes is next (those bytes are held back until they are
// all there); a page that declares nothing is taken as UTF-8 while its bytes
// are valid UTF-8, and as Windows-1252 from the first byte that is not, the
// way browsers read undeclared pages.
//
// Only the labels of the web's encodings count (the WHATWG Encoding
// Standard's list); a page naming anything else (UTF-7, UCS-4) is read as if
// it named nothing. The conversion is glibc's iconv, fed piece by piece
// (Windows-1252, the most common, by a table of our own: it also keeps the
// five bytes iconv refuses, as browsers do): a character cut by the end of
// one piece is held back and comes out whole with the next, so the text never
// depends on where the network cut the page. A unit that is no character of
// the encoding becomes U+FFFD, and what comes out is valid UTF-8 whatever
// came in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvine {

// How far into a page its <meta> declaration of the encoding is looked for.
inline constexpr std::size_t kCharsetScanLength = 1024;

// The charset parameter of a Content-Type value ("text/html; charset=gbk"
// gives "gbk"); empty when it has none.
std::string CharsetOfContentType(std::string_view contentType);

// The charset a <meta> tag in head declares; empty when none does.
std::string CharsetOfMeta(std::string_view head);

// The name iconv knows the encoding of a web encoding label by, with the
// labels pages use for a narrower encoding than they mean mapped onto the
// wider one, as browsers read them ("iso-8859-1" is Windows-1252, "gb2312" is
// GB18030); "UTF-8" for UTF-8, "REPLACEMENT" for the labels whose pages read
// as one U+FFFD; empty for anything that is no such label.
std::string EncodingForLabel(std::string_view label);

class PageDecoder {
 public:
  PageDecoder() = default;
  ~PageDecoder();
  PageDecoder(const PageDecoder&) = delete;
  PageDecoder& operator=(const PageDecoder&) = delete;

  // A new page. contentType is the response's Content-Type value, empty when
  // there is no response header (a stored page).
  void Start(std::string_view contentType = {});
  // The next bytes of the page, as received. Valid UTF-8 of a page read as
  // UTF-8 is not copied here: Take copies it straight from bytes, which must
  // stay as they are until Keep (or Finish, Start, the next Put).
  void Put(std::string_view bytes);
  // Whatever Take has not yet copied out of the bytes of the last Put is
  // copied in, so the caller may write over them.
  void Keep();
  // The page has ended: nothing is held back any more (a character cut off
  // at the very end becomes U+FFFD).
  void Finish();
  // Moves at most room bytes of the converted text to out, never part of a
  // character (0 when the next one does not fit); answers how many.
  std::size_t Take(char* out, std::size_t room);
  // The same without the copy, when nothing converted is pending ahead of
  // the bytes that passed through (valid UTF-8 of a page read as UTF-8):
  // a view of at most room of those bytes, never part of a character, taken
  // as Take takes them, which the caller reads before the next Put or Keep.
  // Empty otherwise (then Take says what there is).
  std::string_view TakeDirect(std::size_t room);
  // Bytes converted and not taken yet.
  std::size_t Pending() const { return out_.size() - taken_ + direct_.size(); }
  // The encoding the page is read in, once it is settled ("UTF-8", or the
  // name given to iconv); empty before.
  const std::string& Encoding() const { return encoding_; }

 private:
  enum class Mode {
    kUndecided,
    kUtf8,
    kUtf8Sniffing,
    kWindows1252,
    kIconv,
    kReplacement,  // the page becomes one U+FFFD
    kDiscard,      // that U+FFFD has gone out
  };

  void Settle();
  void Convert(std::string_view bytes, bool atEnd);
  std::size_t ConvertUtf8(std::string_view bytes, bool atEnd);
  bool PassThrough(std::string_view bytes);
  std::size_t ConvertWindows1252(std::string_view bytes);
  std::size_t ConvertIconv(std::string_view bytes, bool atEnd);
  void RepairUtf8(std::size_t from);
  bool OpenIconv(const std::string& encoding);
  void CloseIconv();

  Mode mode_ = Mode::kUndecided;
  std::string encoding_;
  std::string declared_;  // what the response header named, usable or not
  std::string held_;      // received, not converted yet
  std::string out_;       // converted, from taken_ on not taken yet
  std::size_t taken_ = 0;
  // Valid UTF-8 of the last Put's bytes, not taken yet; it follows out_.
  std::string_view direct_;
  std::size_t unitSize_ = 1;  // bytes of one code unit of the encoding
  void* iconv_ = nullptr;     // an iconv_t when open
};

// A whole page at once: its UTF-8 form.
std::string DecodePage(std::string_view bytes, std::string_view contentType = {});

}  // namespace orvine
