// The main window's sizes as it was designed, in pixels, shared by the code
// that builds its controls, the code that places them and the start-up that
// gives the window its first size.
#pragma once

namespace orvine::main_window_design {

// The window's first size, also its narrowest: the search box does not
// shrink below the width it has at this size.
inline constexpr int kDesignWidth = 609;
inline constexpr int kDesignHeight = 453;
// The tool bar and the search box at the top, the status bar at the bottom;
// the result list and the engine panel take the height between them.
inline constexpr int kToolbarHeight = 33;
inline constexpr int kPanel1Height = 180;  // the search box
inline constexpr int kStatusBarHeight = 19;
inline constexpr int kBevel = 1;          // PanSearch's lowered bevel
inline constexpr int kPButtonWidth = 97;  // the buttons panel at the search box's right
// The three search pages in the search box; they grow with the window.
inline constexpr int kPanBoxLeft = 10;
inline constexpr int kPanBoxTop = 8;
inline constexpr int kPanBoxWidth = 493;
inline constexpr int kPanBoxHeight = 162;
inline constexpr int kPageMarginX = 8;  // left and right margin of the fields in a page

// The tool bar: seven square speed buttons in a row from its top left
// corner, a gap of 3 between two.
inline constexpr int kSpeedButtonSize = 25;
inline constexpr int kSpeedButtonInset = 4;
inline constexpr int kSpeedButtonPitch = 28;
inline constexpr int kSpeedButtonIconSize = 16;  // the size the tool bar icons are drawn at
// The filter box at the tool bar's right end: a quarter of the width,
// within these bounds.
inline constexpr int kFilterMinWidth = 160;
inline constexpr int kFilterMaxWidth = 360;

// The buttons panel: Start, Stop and New one below the other, the busy icon
// under them, the entry count at the bottom.
inline constexpr int kCommandButtonLeft = 13;
inline constexpr int kCommandButtonTop = 26;
inline constexpr int kCommandButtonPitch = 24;
inline constexpr int kCommandButtonWidth = 75;
inline constexpr int kCommandButtonHeight = 22;
// Around a caption: the button's frame and its margins, so a wider desktop
// font widens the button rather than clipping the caption.
inline constexpr int kCommandButtonTextRoom = 14;
// A widened button keeps this much of the panel free on either side.
inline constexpr int kCommandButtonSideGap = 3;
inline constexpr int kBusyIconLeft = 20;
inline constexpr int kBusyIconTop = 100;
inline constexpr int kBusyIconSize = 32;
// The entry count's line gets this much more than its font's height, and
// sits this far above the panel's bottom.
inline constexpr int kEntryCountPadding = 2;
inline constexpr int kEntryCountBottomGap = 2;

// The rows of the three search pages. A field starts at its designed left
// edge, or behind its label when the label is wider than the room before it.
inline constexpr int kPageTop = 6;           // the first row
inline constexpr int kFieldRowGap = 6;       // between two rows of fields
inline constexpr int kModeRowGap = 4;        // between the query and its modes
inline constexpr int kModeButtonGap = 12;    // between two query modes
inline constexpr int kLabelGap = 8;          // between a label and its field
inline constexpr int kListMinHeight = 22;    // the query and the two lists
inline constexpr int kEditMinHeight = 21;    // the two word lists
inline constexpr int kQueryFieldLeft = 72;   // the Find page
inline constexpr int kFilterFieldLeft = 80;  // the Filters page
inline constexpr int kWordFieldLeft = 100;   // the Advanced page
// The banner sits at the bottom of its page, this far above the edge.
inline constexpr int kBannerBottomGap = 2;

}  // namespace orvine::main_window_design
