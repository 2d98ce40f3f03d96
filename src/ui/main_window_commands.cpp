// The search, result and editing commands of the main window. Their
// handlers are wired to the controls and menus; the work itself comes with
// the search commands (this file is where it goes).
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include "net/socket_layer.h"
#include "ui/banner_ad.h"
#include "ui/main_window.h"

namespace orvine {

void TFMain::StartSearch() {}

void TFMain::StopSearch() {
  SetNetStop(true);
  state_.searchRunning = 0;
}

void TFMain::NewSearch() {}

void TFMain::SetSearchBusy(bool) {}

void TFMain::AddHitToView(const ResultEntry& entry, int index) {
  int item = LVResult->AddItem();
  AddResultItem(entry, item, index);
  UpdateEntryCount();
}

void TFMain::ShowEntryDescription(int) {}

void TFMain::StartAnimation() {}

void TFMain::StopAnimation() {
  Timer1->stop();
  Image1->move(iconHomeLeft, iconHomeTop);
}

void TFMain::Timer1Timer() {}

void TFMain::LVResultColumnClick(int) {}

void TFMain::LVResultKeyDown(QKeyEvent*) {}

void TFMain::ByName1Click() {}
void TFMain::ByAddress1Click() {}
void TFMain::ByEngine1Click() {}
void TFMain::ByPosition1Click() {}

void TFMain::ViewResult() {}

void TFMain::Cut1Click() {}
void TFMain::Copy1Click() {}
void TFMain::DeleteEntry1Click() {}
void TFMain::Find1Click() {}
void TFMain::FindAgain1Click() {}
void TFMain::SelectAll1Click() {}
void TFMain::InvertSelection1Click() {}

void TFMain::HTML1Click() {}
void TFMain::TXTNormal1Click() {}
void TFMain::TXT1Click() {}

void TFMain::UpdateDatabase1Click() {}

void TFMain::PanBoxChange(int) {
  MoveBannerToPage(PanBox, bannerPanel);
}

}  // namespace orvine
