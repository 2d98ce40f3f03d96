// The built-in default picture: what the banner shows while no module paints.
// Here, where the built-in texts (store) and the decoder (banner) meet.
#include <QtTest/QtTest>

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "banner/gif.h"
#include "store/builtin_texts.h"

using namespace orvine;

class DefaultBannerTest : public QObject {
  Q_OBJECT
 private slots:
  void BuiltInPictureIsA468By60GifThatDecodesFully() {
    std::string_view text = BuiltInText(TextId::kDefaultBannerImage);
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    auto image = LoadGif(bytes);
    QVERIFY(image != nullptr);
    QCOMPARE(image->width, 468);
    QCOMPARE(image->height, 60);
    QCOMPARE(image->frames.size(), 1u);

    std::vector<uint8_t> pixels(468 * 60 * 4, 0);
    PixelSurface surface{pixels.data(), 468, 60, 468 * 4};
    DrawGif(surface, 0, 0, 468, 60, image.get());
    // A real picture: more than a couple of colours, and the last row drawn
    // (a cut or damaged picture leaves the lower rows in the background colour).
    std::set<uint32_t> colours, last_row;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 468; ++x) {
        const uint8_t* p = PixelAt(surface, x, y);
        uint32_t c = p[0] | p[1] << 8 | p[2] << 16;
        colours.insert(c);
        if (y == 59) last_row.insert(c);
      }
    QVERIFY(colours.size() >= 8u);
    QVERIFY(last_row.size() >= 2u);
    QCOMPARE(BuiltInText(TextId::kDefaultBannerAddress).substr(0, 8), std::string_view("https://"));
  }
};

QTEST_GUILESS_MAIN(DefaultBannerTest)
#include "default_banner_test.moc"
