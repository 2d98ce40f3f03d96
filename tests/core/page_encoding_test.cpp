#include "core/page_encoding.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace orvine {
namespace {

// A file that cannot be opened gives an empty string and no error, so a caller has to check for
// that itself.
std::string ReadData(const std::string& name) {
  std::ifstream in(std::string(ORVINE_TEST_DATA_DIR) + "/encoding/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The decoder fed with bytes cut into pieces at `cuts`, its text taken out
// in portions of at most `room` bytes between the pieces.
std::string DecodeInPieces(std::string_view bytes, std::string_view contentType,
                           std::initializer_list<std::size_t> cuts, std::size_t room = 10000) {
  PageDecoder decoder;
  decoder.Start(contentType);
  std::string out;
  std::string portion(room, '\0');
  // Take gives 0 when nothing is ready, but also when room is too small for the next whole
  // character. So room must hold the longest character of the text, or the loop stops early and
  // the Pending check below fails.
  auto drain = [&] {
    while (std::size_t n = decoder.Take(portion.data(), room)) out.append(portion, 0, n);
  };
  std::size_t from = 0;
  // Cuts must rise and stay within bytes: a smaller cut after a larger one makes cut - from wrap
  // around, and a last cut past the end makes substr throw. A cut at bytes.size() is allowed and
  // leaves the last Put empty.
  for (std::size_t cut : cuts) {
    decoder.Put(bytes.substr(from, cut - from));
    drain();
    from = cut;
  }
  decoder.Put(bytes.substr(from));
  drain();
  // Only now is it known that a half character at the end stays half, so there can be new text to
  // take after Finish.
  decoder.Finish();
  drain();
  EXPECT_EQ(decoder.Pending(), 0u);
  return out;
}

TEST(PageEncoding, WhereTheEncodingComesFrom) {
  struct Case {
    std::string_view contentType;
    std::string_view page;
    std::string_view encoding;
  };
  static constexpr std::array kCases{
      // The header wins over the page.
      Case{"text/html; charset=windows-1251", "<meta charset=\"gbk\">", "WINDOWS-1251"},
      Case{"text/html;charset=\"GB2312\"", "", "GB18030"},
      Case{"text/html; Charset = utf-8", "<meta charset=gbk>", "UTF-8"},
      // A header without a usable charset leaves it to the page.
      Case{"text/html", "<META CHARSET='Shift_JIS'>", "CP932"},
      Case{"text/html; charset=x-no-such-thing", "<meta charset=\"koi8-r\">", "KOI8-R"},
      Case{"", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">",
           "WINDOWS-1252"},
      Case{"",
           "<html><head><meta name=viewport content=\"width=device-width\">"
           "<meta\tcharset=euc-kr></head>",
           "CP949"},
      Case{"", "<meta charset=\"utf-16\">", "UTF-8"},  // a page that says so is not
      Case{"", "<meta charset=\"iso-8859-2\">", "ISO-8859-2"},
      // No declaration (or none that is a tag): UTF-8 while the bytes are.
      Case{"", "<metadata charset=gbk>caf\xc3\xa9", "UTF-8"},
      Case{"", "<p>charset=gbk</p>", "UTF-8"},
      Case{"", "caf\xe9", "WINDOWS-1252"},
      Case{"", "", "UTF-8"},
  };
  // Finish has to come before Encoding: the 0xE9 that ends "caf\xe9" could still begin a longer
  // UTF-8 character until no more bytes can follow. Only then is the page known not to be UTF-8.
  for (const Case& c : kCases) {
    PageDecoder decoder;
    decoder.Start(c.contentType);
    decoder.Put(c.page);
    decoder.Finish();
    EXPECT_EQ(decoder.Encoding(), c.encoding) << c.contentType << " / " << c.page;
  }
}

// The blanks push the declaration out of the scanned part, so it must not count. The bytes C4 E3,
// one character in GBK, are then read as Windows-1252 and give two: U+00C4 (C3 84) and U+00E3 (C3
// A3).
TEST(PageEncoding, DeclarationOnlyNearTheTop) {
  std::string page = "<html>" + std::string(kCharsetScanLength, ' ') + "<meta charset=gbk>\xc4\xe3";
  EXPECT_EQ(DecodePage(page),
            "<html>" + std::string(kCharsetScanLength, ' ') + "<meta charset=gbk>\xc3\x84\xc3\xa3");
}

TEST(PageEncoding, ConvertsToUtf8) {
  struct Case {
    std::string_view contentType;
    std::string_view bytes;
    std::string_view text;
  };
  // Some literals are split after a hexadecimal escape because the next letter is a hexadecimal
  // digit too: written in one piece, "\xff" and "b" would form a single escape.
  static constexpr std::array kCases{
      Case{"text/html; charset=gbk", "\xc4\xe3\xba\xc3 GBK", "\u4f60\u597d GBK"},
      Case{"text/html; charset=gb2312", "\xac\x8e", "\u7464"},  // GBK beyond GB2312
      Case{"text/html; charset=windows-1251", "\xcc\xee\xf1\xea\xe2\xe0 \xb8",
           "\u041c\u043e\u0441\u043a\u0432\u0430 \u0451"},
      Case{"text/html; charset=shift_jis", "\x93\xfa\x96\x7b\x8c\xea\xb1",
           "\u65e5\u672c\u8a9e\uff71"},
      Case{"text/html; charset=iso-8859-1", "caf\xe9 \x80 \x81", "caf\u00e9 \u20ac \u0081"},
      Case{"text/html; charset=iso-8859-15", "\xa4", "\u20ac"},
      // Declared UTF-8: what is no UTF-8 becomes U+FFFD.
      Case{"text/html; charset=utf-8", "a\xe9z \xe4\xbd z \xed\xa0\x80",
           "a\ufffdz \ufffd z \ufffd\ufffd\ufffd"},
      // A byte that is no character of the encoding becomes U+FFFD.
      Case{"text/html; charset=gbk",
           "a\xff"
           "b",
           "a\ufffd"
           "b"},
      // Cut off at the very end.
      Case{"text/html; charset=gbk", "a\xc4", "a\ufffd"},
      Case{"text/html; charset=utf-8", "a\xe4\xbd", "a\ufffd"},
      // Undeclared: UTF-8 as far as it is, then Windows-1252.
      Case{"", "caf\xc3\xa9 \x93quoted\x94 \xc3\xa9", "caf\u00e9 \u201cquoted\u201d \u00c3\u00a9"},
  };
  // How many U+FFFD come out depends on the bad bytes: the cut-off pair E4 BD gives one, but ED A0
  // 80, a surrogate written as UTF-8, gives three. In the undeclared case 0x93 ends the UTF-8 part
  // for good, so the later C3 A9 comes out as two characters although the same pair was one
  // before.
  for (const Case& c : kCases) EXPECT_EQ(DecodePage(c.bytes, c.contentType), c.text) << c.bytes;
}

TEST(PageEncoding, ACharacterCutBetweenTwoPiecesComesOutWhole) {
  struct Case {
    std::string_view contentType;
    std::string_view bytes;
    std::string_view text;
  };
  static constexpr std::array kCases{
      Case{"text/html; charset=gbk", "x\xc4\xe3\xba\xc3y\xac\x8ez", "x\u4f60\u597dy\u7464z"},
      Case{"text/html; charset=shift_jis",
           "\x93\xfa\x96\x7b"
           "a\x8c\xea",
           "\u65e5\u672c"
           "a\u8a9e"},
      Case{"text/html; charset=utf-8", "\xf0\x9f\x90\x88\xe4\xbd\xa0", "\U0001F408\u4f60"},
      Case{"", "\xf0\x9f\x90\x88\xe4\xbd\xa0 \xe9", "\U0001F408\u4f60 \u00e9"},
  };
  // A head long enough that the decoder no longer waits for a declaration.
  const std::string head(kCharsetScanLength, ' ');
  for (const Case& c : kCases) {
    const std::string bytes = head + std::string(c.bytes);
    const std::string text = head + std::string(c.text);
    // Both ends are included, so the cut also falls just before the first byte of the case and
    // just behind its last one.
    for (std::size_t cut = head.size(); cut <= bytes.size(); ++cut) {
      EXPECT_EQ(DecodeInPieces(bytes, c.contentType, {cut}), text) << c.bytes << " cut " << cut;
      // Here one byte travels as a piece of its own, so a character of three or four bytes can be
      // spread over three pieces.
      EXPECT_EQ(DecodeInPieces(bytes, c.contentType, {cut - 1, cut}), text) << c.bytes;
    }
  }
}

TEST(PageEncoding, TextIsTakenOutInWholeCharacters) {
  PageDecoder decoder;
  decoder.Start("text/html; charset=gbk");
  decoder.Put("\xc4\xe3\xba\xc3");  // two characters of three bytes each in UTF-8
  char out[8];
  // Room for 2 bytes gives nothing and loses nothing; room for 5 gives one character of 3 bytes,
  // not part of the second. The charset is declared, so text is ready before Finish.
  EXPECT_EQ(decoder.Take(out, 2), 0u);
  EXPECT_EQ(decoder.Take(out, 5), 3u);
  EXPECT_EQ(std::string_view(out, 3), "\u4f60");
  EXPECT_EQ(decoder.Pending(), 3u);
  EXPECT_EQ(decoder.Take(out, 8), 3u);
  EXPECT_EQ(std::string_view(out, 3), "\u597d");
}

TEST(PageEncoding, RealPagesInGbkAndWindows1251) {
  // Whatever the cut, the text is that of the page.
  struct Case {
    const char* file;
    const char* contentType;
    const char* codec;
  };
  for (const Case& c : {Case{"wiki_zh_gbk.htm", "", "GB18030"},
                        Case{"ru_cp1251.htm", "text/html; charset=windows-1251", "WINDOWS-1251"}}) {
    const std::string bytes = ReadData(c.file);
    // Without this check a missing file would pass the loop below, which makes no round for an
    // empty page.
    ASSERT_FALSE(bytes.empty()) << c.file;
    const std::string whole = DecodePage(bytes, c.contentType);
    // Steps of 7 from 1 give odd and even offsets in turn (1, 8, 15), so cuts can fall between the
    // two bytes of a character as well as between characters. Portions of 97 bytes make Take stop
    // in the middle of the text many times.
    for (std::size_t cut = 1; cut < bytes.size(); cut += 7)
      ASSERT_EQ(DecodeInPieces(bytes, c.contentType, {cut}, 97), whole) << c.file << " " << cut;
    PageDecoder decoder;
    decoder.Start(c.contentType);
    decoder.Put(bytes);
    decoder.Finish();
    EXPECT_EQ(decoder.Encoding(), c.codec);
    EXPECT_EQ(whole.find("\ufffd"), std::string::npos);
  }
  EXPECT_NE(DecodePage(ReadData("wiki_zh_gbk.htm")).find("<title>\u641c\u7d22\u7ed3\u679c</title>"),
            std::string::npos);
  EXPECT_NE(DecodePage(ReadData("ru_cp1251.htm"), "text/html; charset=cp1251")
                .find("\u041c\u043e\u0441\u043a\u0432\u0430 \u2014 "),
            std::string::npos);
}

// Only the web's own encoding labels count. Names iconv knows besides them
// (stateful UTF-7, UCS-4 with code points past Unicode, the machine's own
// wide characters) make a page read differently from a browser, or not as
// UTF-8 at all: such a page is read as if it named nothing.
TEST(PageEncoding, OnlyTheWebsEncodingLabelsCount) {
  struct Case {
    std::string_view label;
    std::string_view encoding;
  };
  static constexpr std::array kCases{
      Case{"utf-7", ""},
      Case{"UCS-4", ""},
      Case{"UCS-4LE", ""},
      Case{"WCHAR_T", ""},
      Case{"ISO-10646", ""},
      Case{"ISO-10646/UCS4", ""},
      Case{"ISO-IR-193", ""},
      Case{"utf-32", ""},
      Case{"cp936", ""},
      Case{"ebcdic-us", ""},
      Case{"UTF-16", "UTF-16LE"},
      Case{"unicodeFFFE", "UTF-16BE"},
      Case{"iso-10646-ucs-2", "UTF-16LE"},
      Case{" Latin2 ", "ISO-8859-2"},
      Case{"x-mac-ukrainian", "MAC-CYRILLIC"},
      Case{"iso-8859-8-i", "ISO-8859-8"},
      Case{"koi8-ru", "KOI8-U"},
      Case{"x-user-defined", "WINDOWS-1252"},
      Case{"iso-2022-kr", "REPLACEMENT"},
      Case{"hz-gb-2312", "REPLACEMENT"},
  };
  for (const Case& c : kCases) EXPECT_EQ(EncodingForLabel(c.label), c.encoding) << c.label;

  // Declared in the header or in the page, such a name leaves the page to
  // detection.
  for (std::string_view label : {"utf-7", "UCS-4", "WCHAR_T", "ISO-IR-193"}) {
    const std::string header = "text/html; charset=" + std::string(label);
    EXPECT_EQ(DecodePage("+AGEAYgBj- caf\xc3\xa9", header), "+AGEAYgBj- caf\u00e9") << label;
    EXPECT_EQ(DecodePage("<meta charset=" + std::string(label) + "> caf\xe9"),
              "<meta charset=" + std::string(label) + "> caf\u00e9")
        << label;
  }
}

TEST(PageEncoding, ABadUnitIsSkippedByTheUnitSizeOfTheEncoding) {
  struct Case {
    std::string_view contentType;
    std::string_view bytes;
    std::string_view text;
  };
  static constexpr std::array kCases{
      // A lone surrogate in UTF-16 is one bad unit of two bytes; what follows
      // stays aligned.
      Case{"text/html; charset=utf-16le",
           std::string_view("a\0\x00\xdc"
                            "b\0c\0",
                            8),
           "a\ufffd"
           "bc"},
      Case{"text/html; charset=utf-16le",
           std::string_view("a\0\x00\xd8"
                            "b\0c\0",
                            8),
           "a\ufffd"
           "bc"},
      Case{"text/html; charset=utf-16be", std::string_view("\0a\xdc\x00\0b\0c", 8),
           "a\ufffd"
           "bc"},
      // An odd byte at the very end is a unit cut short.
      Case{"text/html; charset=utf-16le", std::string_view("a\0b", 3), "a\ufffd"},
      // The labels whose escapes could hide markup: the page is one U+FFFD.
      Case{"text/html; charset=iso-2022-kr", "\x1b$)C<a href=x>\x0e!!\x0f", "\ufffd"},
      Case{"text/html; charset=iso-2022-kr", "", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(DecodePage(c.bytes, c.contentType), c.text) << c.contentType;
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut)
      EXPECT_EQ(DecodeInPieces(c.bytes, c.contentType, {cut}), c.text) << c.contentType << cut;
  }
}

// Wherever the network cuts a page, its text is the same: a page in a
// stateful encoding or with broken characters across the cut included.
TEST(PageEncoding, TheTextDoesNotDependOnTheCut) {
  struct Case {
    std::string_view contentType;
    std::string_view bytes;
  };
  static constexpr std::array kCases{
      Case{"text/html; charset=utf-7", "<a href=\"+AGEAYgBj-\">+ZeVnLIqe-</a>+-+AGE"},
      Case{"text/html; charset=utf-7", "+L/LeIA-Ae"},
      Case{"", "<meta charset=utf-7><a>+ZeVnLIqe-</a>+AGE-\xe9"},
      Case{"text/html; charset=iso-2022-jp", "a\x1b$B<G\x1b(Bb\x1b$B\xff!\x1b(Bc\x1b$"},
      Case{"text/html; charset=ucs-4", std::string_view("\0\0\0a\x7f\xff\xff\xff\0\0\0b", 12)},
      Case{"text/html; charset=utf-16", std::string_view("a\0\x00\xd8\x00\xdc\x00\xd8z", 9)},
      Case{"text/html; charset=gbk", "\x81\x30\x81\x30\x81\x30\xff\x81\x81z"},
      Case{"text/html; charset=shift_jis", "\x81\x20\x93\xfa\xa0\x82"},
  };
  for (const Case& c : kCases) {
    const std::string whole = DecodePage(c.bytes, c.contentType);
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut)
      for (std::size_t second = cut; second <= c.bytes.size(); ++second)
        EXPECT_EQ(DecodeInPieces(c.bytes, c.contentType, {cut, second}, 5), whole)
            << c.contentType << " " << c.bytes << " cut " << cut << "," << second;
  }
}

// As the page reader uses it: every piece written into one buffer, reused,
// the text taken out only in part before the next piece overwrites the
// buffer (after Keep). UTF-8 passes through without a copy of its own, so
// what was not taken yet must survive the overwrite, whatever the cut.
TEST(PageEncoding, PiecesInOneReusedBufferAfterKeep) {
  struct Case {
    std::string_view contentType;
    std::string_view bytes;
  };
  static constexpr std::array kCases{
      Case{"text/html; charset=utf-8",
           "ab\xf0\x9f\x90\x88"
           "cd\xe4\xbd\xa0"
           "ef\xc3\xa9"
           "gh"},
      // Bytes that are no UTF-8, in a page declared as UTF-8.
      Case{"text/html; charset=utf-8",
           "ab\xe4\xbd\xa0"
           "c\xff\xe4\xbd"
           "d\xc3"
           "e"},
      // Undeclared: UTF-8 until a byte that is not, Windows-1252 from there.
      Case{"",
           "abc\xe4\xbd\xa0"
           "def\xe9"
           "ghi\xe4\xbd\xa0"},
      Case{"text/html; charset=windows-1252",
           "ab\xe9"
           "cd\x80"
           "ef"},
  };
  const std::string head(kCharsetScanLength + 3, 'h');
  for (const Case& c : kCases) {
    const std::string bytes = head + std::string(c.bytes);
    const std::string whole = DecodePage(bytes, c.contentType);
    for (std::size_t piece = 1; piece <= 9; ++piece) {
      // Four bytes at least: a room that no character fits ends the taking.
      for (std::size_t room : {std::size_t{4}, std::size_t{7}, std::size_t{4096}}) {
        PageDecoder decoder;
        decoder.Start(c.contentType);
        std::string buffer(bytes.size(), '\0');
        std::string out;
        char portion[4096];
        std::size_t from = 0;
        while (from < bytes.size()) {
          // Later pieces are short, so the cuts fall everywhere in the text.
          const std::size_t n = std::min(from == 0 ? head.size() : piece, bytes.size() - from);
          bytes.copy(buffer.data(), n, from);
          decoder.Put(std::string_view(buffer.data(), n));
          out.append(portion, decoder.Take(portion, room));  // only a part
          decoder.Keep();
          buffer.assign(buffer.size(), '#');  // the next piece's bytes go here
          from += n;
        }
        decoder.Finish();
        while (std::size_t n = decoder.Take(portion, room)) out.append(portion, n);
        EXPECT_EQ(out, whole) << c.bytes << " piece " << piece << " room " << room;
      }
    }
  }
}

}  // namespace
}  // namespace orvine
