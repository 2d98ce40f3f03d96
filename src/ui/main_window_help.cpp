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
  // The address is shown when no program takes it, now or once the
  // desktop's opener has given up.
  auto show = [address = std::string(address)] {
    ShowMessageBox(kMbInformation, BuiltInText(TextId::kApplicationTitle),
                   BuiltInText(TextId::kShowAddress), {address});
  };
  if (!OpenInBrowser(address, show)) show();
}

void TFMain::HelpIndexClick() {
  ShowHelp(this, kHelpIndex);
}

void TFMain::HelpOnHelpClick() {
  ShowHelp(this, kHelpOnHelp);
}

void TFMain::OnlineHelpClick() {
  OpenWebLink(BuiltInText(TextId::kOnlineHelpPage));
}

void TFMain::OpenProgramHomePage() {
  OpenWebLink(BuiltInText(TextId::kProgramHomePage));
}

void TFMain::OpenCompanyHomePage() {
  OpenWebLink(BuiltInText(TextId::kAuthorHomePage));
}

void TFMain::AboutClick() {
  ShowAboutBox(State().catalogueVersion);
}

}  // namespace orvine
