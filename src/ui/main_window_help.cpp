// The Help menu: the manual in the help window, the three web pages of the
// program and the about box.
#include "store/builtin_texts.h"
#include "ui/about_box.h"
#include "ui/browser.h"
#include "ui/dialogs.h"
#include "ui/help.h"
#include "ui/main_window.h"
#include "ui/open_address.h"

namespace orvine {

void TFMain::OpenWebLink(std::string_view address) {
  if (OpenInBrowser(address)) return;
  ShowMessageBox(kMbInformation, BuiltInText(TextId::kApplicationTitle),
                 BuiltInText(TextId::kShowAddress), {address});
}

void TFMain::Index1Click() {
  ShowHelp(this, kHelpIndex);
}

void TFMain::HelponHelp1Click() {
  ShowHelp(this, kHelpOnHelp);
}

void TFMain::OnlineHelp1Click() {
  OpenWebLink(BuiltInText(TextId::kOnlineHelpPage));
}

void TFMain::Programhomepage1Click() {
  OpenWebLink(BuiltInText(TextId::kProgramHomePage));
}

void TFMain::Companyhomepage1Click() {
  OpenWebLink(BuiltInText(TextId::kAuthorHomePage));
}

void TFMain::About1Click() {
  ShowAboutBox(State().catalogueVersion);
}

}  // namespace orvine
