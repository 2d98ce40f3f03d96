// The search, result and editing commands of the main window. Their
// handlers are wired to the controls and menus; the work itself comes with
// the search commands (this file is where it goes).
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include "net/socket_layer.h"
#include "ui/banner_ad.h"
#include "ui/main_window.h"
#include "ui/update_engines.h"

namespace orvine {

// The search, result, editing and export commands live in
// main_window_search.cpp, main_window_edit.cpp and main_window_export.cpp.

void TFMain::UpdateDatabase1Click() {
  UpdateEngines(*this);
}

void TFMain::PanBoxChange(int) {
  MoveBannerToPage(PanBox, bannerPanel);
}

}  // namespace orvine
