// The main window's sizes as it was designed, in pixels, shared by the code
// that builds its controls, the code that places them and the start-up that
// gives the window its first size.
#pragma once

namespace orvine::main_window_design {

inline constexpr int kDesignWidth = 609;
inline constexpr int kDesignHeight = 453;
inline constexpr int kToolbarHeight = 33;
inline constexpr int kPanel1Height = 180;
inline constexpr int kBevel = 1;  // Panel1's lowered bevel
inline constexpr int kPButtonWidth = 97;
inline constexpr int kStatusBarHeight = 19;
inline constexpr int kPanBoxLeft = 10;
inline constexpr int kPanBoxTop = 8;
inline constexpr int kPanBoxWidth = 493;
inline constexpr int kPanBoxHeight = 162;
inline constexpr int kPageMarginX = 8;  // left and right margin of the fields in a page
inline constexpr int kSpeedButtonSize = 25;

}  // namespace orvine::main_window_design
