// The tray's parts that need no desktop: drawing the image, its colours,
// the choice of protocol and dbusmenu labels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "icon_render.hpp"
#include "tray_colors.hpp"
#include "tray_menu.hpp"
#include "tray_protocol.hpp"

namespace shell::gtk {
namespace {

// width * height copies of one RGBA pixel, four bytes each, in row order.
Image filled(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba) {
  Image image{width, height, {}};
  for (std::uint32_t i = 0; i < width * height; ++i) {
    image.rgba.insert(image.rgba.end(), rgba.begin(), rgba.end());
  }
  return image;
}

// Flushes first so any pending drawing is in memory. An ARGB32 pixel read as a native 32-bit word
// holds alpha in the top byte, then red, green and blue.
std::uint32_t pixel(cairo_surface_t *surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char *row =
      cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  return reinterpret_cast<const std::uint32_t *>(row)[x];
}

TEST(SourceSurface, TemplateKeepsOnlyTheAlphaInTheGivenColour) {
  const Image image = filled(2, 2, {10, 20, 30, 128});
  const CairoSurfacePtr surface = source_surface(image, Rgb{1, 0.5, 0});
  ASSERT_TRUE(surface);
  // Premultiplied: 255 * 128 / 255 = 128, 128 * 128 / 255 = 64.
  EXPECT_EQ(pixel(surface.get(), 1, 1), 0x80804000U);
}

TEST(SourceSurface, ColourImagesArePremultiplied) {
  const CairoSurfacePtr surface = source_surface(filled(1, 1, {200, 100, 0, 51}), std::nullopt);
  ASSERT_TRUE(surface);
  // Alpha 51 is 0x33, 200 * 51 / 255 = 40 is 0x28, 100 * 51 / 255 = 20 is 0x14, and blue stays 0.
  EXPECT_EQ(pixel(surface.get(), 0, 0), 0x33281400U);
}

TEST(SourceSurface, RejectsPixelsThatDoNotMatchTheSize) {
  Image short_image = filled(4, 4, {0, 0, 0, 255});
  short_image.rgba.pop_back();
  // One byte short, no pixels at all, and zero width with a nonzero height are each rejected.
  EXPECT_FALSE(source_surface(short_image, std::nullopt));
  EXPECT_FALSE(source_surface(Image{}, std::nullopt));
  EXPECT_FALSE(source_surface(Image{0, 5, {}}, std::nullopt));
}

TEST(RenderSquare, FillsTheSquareEdgeToEdgeAtAnySize) {
  const CairoSurfacePtr source = source_surface(filled(36, 36, {0, 0, 0, 255}), std::nullopt);
  for (const int size : {16, 22, 24, 36, 44, 72}) {
    const CairoSurfacePtr square = render_square(source.get(), size);
    ASSERT_EQ(cairo_image_surface_get_width(square.get()), size);
    // The corners and the middle of the top row must be fully opaque at every size, so scaling
    // leaves no transparent border.
    for (const auto &[x, y] : {std::pair{0, 0}, {size - 1, size - 1}, {size / 2, 0}}) {
      EXPECT_EQ(pixel(square.get(), x, y) >> 24, 255U) << size << " at " << x << "," << y;
    }
  }
}

TEST(RenderSquare, CentresAWideImageOnWholePixels) {
  // (22 - 11) / 2 = 5.5 is rounded down to 5, so no half-covered row appears at either edge of the
  // image.
  const CairoSurfacePtr source = source_surface(filled(36, 18, {0, 0, 0, 255}), std::nullopt);
  const CairoSurfacePtr square = render_square(source.get(), 22);
  // 22 x 11, from row 5 (an integer offset) to row 15.
  EXPECT_EQ(pixel(square.get(), 10, 4) >> 24, 0U);
  EXPECT_EQ(pixel(square.get(), 10, 5) >> 24, 255U);
  EXPECT_EQ(pixel(square.get(), 10, 15) >> 24, 255U);
  EXPECT_EQ(pixel(square.get(), 10, 16) >> 24, 0U);
}

TEST(IconPixmap, IsStraightArgbInNetworkOrder) {
  const CairoSurfacePtr surface = source_surface(filled(1, 2, {255, 0, 40, 128}), std::nullopt);
  const IconPixmap pixmap = to_icon_pixmap(surface.get());
  EXPECT_EQ(pixmap.width, 1);
  EXPECT_EQ(pixmap.height, 2);
  // Cairo stores premultiplied values, and the pixmap gives them back straight as alpha, red,
  // green, blue bytes. So 255, 0, 40 at alpha 128 comes back unchanged for both pixels.
  const std::vector<std::uint8_t> expected{128, 255, 0, 40, 128, 255, 0, 40};
  EXPECT_EQ(pixmap.argb, expected);
}

TEST(IconPixmap, TransparentPixelsAreZero) {
  const CairoSurfacePtr surface = source_surface(filled(1, 1, {255, 255, 255, 0}), std::nullopt);
  // A fully transparent pixel loses its colour when premultiplied and comes out as four zero
  // bytes.
  EXPECT_EQ(to_icon_pixmap(surface.get()).argb, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

// WCAG's relative luminance and contrast ratio.
double luminance(Rgb colour) {
  const auto linear = [](double c) {
    // The sRGB transfer curve, turning a channel into linear light before weighting.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

double contrast(Rgb a, Rgb b) {
  // The list form: the two-argument one returns references to the temporaries.
  const auto [dark, light] = std::minmax({luminance(a), luminance(b)});
  return (light + 0.05) / (dark + 0.05);
}

// A ring like the tray glyph: opaque where it is drawn, clear elsewhere.
Image ring(int side) {
  Image image{static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side), {}};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double distance = std::hypot(x + 0.5 - side / 2.0, y + 0.5 - side / 2.0);
      // A ring of width 2 * side / 9 at radius side / 3, measured from pixel centres; for side 36,
      // pixels between radius 8 and 16 are on.
      const bool on = std::abs(distance - side / 3.0) < side / 9.0;
      image.rgba.insert(image.rgba.end(), {0, 0, 0, static_cast<std::uint8_t>(on ? 255 : 0)});
    }
  }
  return image;
}

// A panel colour and the name its test case goes by.
struct Panel {
  const char *name;
  Rgb colour;
};

// gtest uses PrintTo to show a parameter in failure messages; the name replaces a raw byte dump of
// the struct.
void PrintTo(const Panel &panel, std::ostream *out) {
  *out << panel.name;
}

class RimmedGlyphOnAPanel : public testing::TestWithParam<Panel> {};

TEST_P(RimmedGlyphOnAPanel, AQuarterOfItsPixelsStandOutByThreeToOne) {
  const Rgb panel = GetParam().colour;
  const Rgb fill{46 / 255.0, 52 / 255.0, 54 / 255.0};
  const auto source = source_surface(ring(36), std::nullopt);
  const auto glyph = render_square(source.get(), 22);
  const auto icon = with_rim(glyph.get(), fill, Rgb{1, 1, 1});
  int drawn = 0;
  int standing_out = 0;
  for (int y = 0; y < 22; ++y) {
    for (int x = 0; x < 22; ++x) {
      // The pixel as the panel shows it: premultiplied colour over the panel.
      const std::uint32_t argb = pixel(icon.get(), x, y);
      const double alpha = (argb >> 24) / 255.0;
      // Pixels under half coverage are skipped, so only clearly drawn ones count.
      if (alpha < 0.5) {
        continue;
      }
      // The colour byte already carries the pixel's alpha, so over the panel only the panel's
      // share, 1 - alpha, is added.
      const auto over = [&](int shift, double under) {
        return ((argb >> shift) & 0xff) / 255.0 + (1 - alpha) * under;
      };
      const Rgb shown{over(16, panel.red), over(8, panel.green), over(0, panel.blue)};
      ++drawn;
      standing_out += contrast(shown, panel) >= 3 ? 1 : 0;
    }
  }
  ASSERT_GT(drawn, 0);
  // Passes when at least a quarter of the drawn pixels reach 3:1, for example 25 of 100.
  EXPECT_GE(4 * standing_out, drawn) << standing_out << " of " << drawn << " pixels";
}

// Light and dark panels of the common themes, and the extremes.
INSTANTIATE_TEST_SUITE_P(
    Panels, RimmedGlyphOnAPanel,
    testing::Values(Panel{"White", {1, 1, 1}},
                    Panel{"LightGrey", {0xed / 255.0, 0xec / 255.0, 0xeb / 255.0}},
                    Panel{"Silver", {0.75, 0.75, 0.75}}, Panel{"MidGrey", {0.5, 0.5, 0.5}},
                    Panel{"DarkGrey", {0x3c / 255.0, 0x3c / 255.0, 0x3c / 255.0}},
                    Panel{"TheFillColour", {0x2e / 255.0, 0x34 / 255.0, 0x36 / 255.0}},
                    Panel{"Black", {0, 0, 0}}),
    [](const testing::TestParamInfo<Panel> &info) { return info.param.name; });

TEST(TrayColors, ForegroundIsTheFirstOfTheFourColours) {
  // Twelve values are four colours of three 16-bit channels each. The first gives 0xffff to 1.0,
  // 0x8000 to about 0.5 and 0 to 0.0. Two values are too few for even one colour.
  const unsigned long values[] = {0xffff, 0x8000, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const auto colour = tray_colors_foreground(values);
  ASSERT_TRUE(colour);
  EXPECT_DOUBLE_EQ(colour->red, 1.0);
  EXPECT_NEAR(colour->green, 0.5, 0.001);
  EXPECT_DOUBLE_EQ(colour->blue, 0.0);
  EXPECT_FALSE(tray_colors_foreground(std::span(values, 2)));
}

TEST(TrayColors, ContrastingForeground) {
  const struct {
    Rgb background;
    Rgb expected;
  } cases[] = {
      {{1, 1, 1}, {0, 0, 0}},        {{0.9, 0.9, 0.85}, {0, 0, 0}}, {{0, 0, 0}, {1, 1, 1}},
      {{0.2, 0.25, 0.3}, {1, 1, 1}}, {{0, 0, 1}, {1, 1, 1}},        {{1, 1, 0}, {0, 0, 0}},
  };
  for (const auto &c : cases) {
    // Light backgrounds get black and dark ones white; pure blue counts as dark and yellow as
    // light.
    EXPECT_EQ(contrasting_foreground(c.background), c.expected) << c.background.red;
  }
}

TEST(ChooseProtocol, XTrayFirstUnlessItIsTheProxy) {
  using enum TrayProtocol;
  const struct {
    TrayAvailability available;
    TrayProtocol expected;
  } cases[] = {
      {{false, false, false}, Waiting},
      {{true, false, false}, XEmbed},
      {{true, false, true}, XEmbed},
      {{false, false, true}, StatusNotifierItem},
      {{true, true, true}, StatusNotifierItem},
      {{true, true, false}, Waiting},
  };
  // A real X tray manager wins whenever one is present. A manager that is only a proxy defers to a
  // StatusNotifier host, and with no usable host the result is Waiting.
  for (const auto &c : cases) {
    EXPECT_EQ(choose_protocol(c.available), c.expected)
        << c.available.x_manager << c.available.x_manager_is_proxy << c.available.sni_host;
  }
}

TEST(DbusmenuLabel, ShowsUnderscoresAsThemselves) {
  EXPECT_EQ(dbusmenu_label("Pokaż okno"), "Pokaż okno");
  // Each underscore is doubled, since dbusmenu reads a single underscore as a mnemonic marker.
  EXPECT_EQ(dbusmenu_label("a_b__c"), "a__b____c");
  EXPECT_EQ(dbusmenu_label(""), "");
}

} // namespace
} // namespace shell::gtk
