// Mending an engine whose markup changed, from the engine panel: "Repair
// definition..." learns a definition from the engine's last page (the one
// the search kept because it found nothing there, or the page a capture
// stored), shows the hits the new definition reads, and keeps it in the
// user's own definitions on OK; "Restore shipped definition" forgets it.
// The shipped catalogue is never written.
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/program_files.h"
#include "core/learn.h"
#include "core/markup_tree.h"
#include "search/harvest.h"
#include "search/stored_pages.h"
#include "store/builtin_texts.h"
#include "store/catalogue.h"
#include "store/program_data.h"
#include "store/user_definitions.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/widgets_util.h"

namespace orvine {

namespace {

// Swaps the reading rules of one engine inside the running engine list while the engine object
// itself stays where it is. The menu built here decides what is enabled from the kept page, the
// stored page and the user's definitions, and its two actions lead to the repair and the restore.
// A repair carries one definition text through parsing, a trial reading of the same page, the
// dialog and the user's file, and only then into the engine. A restore removes the user's
// definition first and then reads the catalogue again. Both refuse to start while a search is
// busy.
std::string_view Title() {
  return BuiltInText(TextId::kApplicationTitle);
}

// The match is exact. The pointer refers to an object the list owns, so it is good only while the
// list holds that engine; null means no engine has that name.
SearchEngine* FindEngine(EngineList& engines, std::string_view name) {
  for (const auto& engine : engines)
    if (engine->name == name) return engine.get();
  return nullptr;
}

// The page's own title, as a browser's tab shows it.
std::string PageTitle(std::string_view text) {
  const MarkupTree tree = ReadMarkupTree(text);
  // The first title element in the tree wins. A page without one gives an empty string, and the
  // dialog then shows the address instead.
  for (const MarkupElement& element : tree.elements)
    if (element.tag == "title") return VisibleText(text, element.tagEnd, element.innerEnd);
  return {};
}

bool ReadBytes(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Stream buffer iterators take every byte as it is, white space included, and the binary mode
  // keeps line ends unchanged, so the charset decoding later sees the stored bytes.
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Puts what `from` says of reading pages into `engine`, keeping the
// object (the run's accounts point at it) and the user's selection.
void TakeDefinition(SearchEngine& engine, SearchEngine&& from) {
  // The move assignment overwrites every member, the selection too, so it is set aside first: an
  // engine switched off (0) stays at 0 even when the incoming definition says 1.
  const std::uint8_t enabled = engine.enabled;
  engine = std::move(from);
  engine.enabled = enabled;
}

}  // namespace

QMenu* TFMain::EngineMenu(const QString& engine) {
  auto* menu = new QMenu(this);
  menu->setObjectName("PopupEngine");
  // The menu deletes itself once closed, so a caller shows it without freeing it and must not keep
  // the pointer afterwards.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  AddRepairActions(*menu, engine);
  return menu;
}

void TFMain::AddRepairActions(QMenu& menu, const QString& engine) {
  if (!menu.isEmpty()) menu.addSeparator();
  const std::string name = FromQt(engine);
  bool pageAtHand = false;
  for (const EngineAccount& account : searchAccounts_)
    if (account.name == name && !account.keptPage.empty()) pageAtHand = true;
  if (!pageAtHand && state_.captureMode) {
    if (SearchEngine* found = FindEngine(state_.engineCatalogue, name)) {
      std::string path;
      // The path is filled by the left side, so the file is looked for only after that succeeded.
      // This tests only that the file exists; its contents are read when the repair runs.
      pageAtHand = StoredPagePath(path, *found, 1) == kDone && std::filesystem::exists(path);
    }
  }
  QAction* repair = menu.addAction("Repair definition...");
  repair->setObjectName("RepairDefinitionItem");
  repair->setEnabled(pageAtHand && !searchBusy);
  // The engine name is captured by value because the action fires after this function has
  // returned, when the reference parameter may no longer be valid.
  connect(repair, &QAction::triggered, this, [this, engine] { RepairDefinition(engine); });
  QAction* restore = menu.addAction("Restore shipped definition");
  restore->setObjectName("RestoreDefinitionItem");
  restore->setEnabled(HasUserDefinition(name) && !searchBusy);
  connect(restore, &QAction::triggered, this, [this, engine] { RestoreShippedDefinition(engine); });
}

void TFMain::RepairDefinition(const QString& engineName) {
  // The menu's enabled state was settled when it was built, so the busy state is tested again at
  // the moment of the command.
  if (searchBusy) return;
  const std::string name = FromQt(engineName);
  SearchEngine* engine = FindEngine(state_.engineCatalogue, name);
  if (engine == nullptr) return;
  // The page: the one the search kept, else the one a capture stored.
  std::string page, address;
  // There is no break: should several accounts of this name hold a page, the last one is used.
  // Page and address are taken together so that they belong to the same answer.
  for (const EngineAccount& account : searchAccounts_) {
    if (account.name == name && !account.keptPage.empty()) {
      page = account.keptPage;
      address = account.keptPageAddress;
    }
  }
  if (page.empty() && state_.captureMode) {
    std::string path, bytes;
    if (StoredPagePath(path, *engine, 1) == kDone && ReadBytes(path, bytes)) {
      page = LearningText(bytes, ContentTypeWithCharset(ReadStoredCharset(path)));
      EngineRequest request;
      std::string query = state_.currentProject ? state_.currentProject->query : "";
      // The stored file supplies only the page, so its address is composed anew from the current
      // project's query, or from an empty query without a project. It becomes the base address for
      // learning.
      ComposeRequest(request, query, 0, *engine);
      address = request.address;
    }
  }
  if (page.empty()) {
    ShowMessageBox(kMbInformation, Title(),
                   "No page of " + name +
                       " is at hand to learn from. Search with it first: the search keeps the "
                       "page of an engine that found nothing.");
    return;
  }
  LearnOptions options;
  options.base = address;
  if (state_.currentProject) options.query = state_.currentProject->query;
  const LearnedDefinition learned = LearnDefinition(page, options);
  if (!learned.found) {
    ShowMessageBox(
        kMbInformation, Title(),
        "No result records were found on the last page of " + name + ": " + learned.why + ".");
    return;
  }
  // This one text is parsed for the trial, shown in the dialog and written on OK, so what the user
  // approves is exactly what is kept.
  const std::string section = LearnedSectionText(learned, name, engine);
  EngineList parsed(kEngineListCapacity, kEngineListGrowth);
  ParseEngineDefinitions(parsed, section);
  // The first parsed engine is used for the trial and for the final move, so an empty list must
  // end the repair here.
  if (parsed.Empty()) return;
  EngineRequest request;
  request.address = address.substr(0, EngineRequest::kAddressCapacity - 1);
  // The hits come from the parsed definition, not from the learner's records, so the two counts in
  // the heading may differ: 8 hits read from 10 records shows both numbers.
  const UnfilteredPage read = ReadPageUnfiltered(page, *parsed[0], request);

  QDialog dialog(this);
  dialog.setObjectName("TFRepair");
  dialog.setWindowTitle(ToQt("Repair definition: " + name));
  auto* layout = new QVBoxLayout(&dialog);
  const std::string title = PageTitle(page);
  auto* heading = new QLabel(
      ToQt("Page: " + (title.empty() ? address : title) + "\n" + std::to_string(read.hits.size()) +
           (read.hits.size() == 1 ? " hit" : " hits") + " the new definition reads from it (" +
           std::to_string(learned.records.size()) + " records of the kind " + learned.mark + "):"),
      &dialog);
  heading->setObjectName("LRepairPage");
  heading->setWordWrap(true);
  layout->addWidget(heading);
  auto* hits = new QTreeWidget(&dialog);
  hits->setObjectName("TVRepairHits");
  hits->setColumnCount(2);
  hits->setHeaderLabels({"Title", "URL"});
  hits->setRootIsDecorated(false);
  // The tree given as parent owns each item and deletes it with the dialog.
  for (const ResultEntry& hit : read.hits)
    new QTreeWidgetItem(hits, {ToQt(hit.title()), ToQt(hit.url())});
  hits->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  layout->addWidget(hits);
  auto* text = new QPlainTextEdit(ToQt(section), &dialog);
  text->setObjectName("MRepairSection");
  text->setReadOnly(true);
  text->setMaximumHeight(120);
  layout->addWidget(text);
  auto* note =
      new QLabel(ToQt("OK keeps this definition in your own definitions (" + UserDefinitionsPath() +
                      "); it stands in for the shipped one until you restore that or a newer "
                      "catalogue arrives."),
                 &dialog);
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.resize(640, 420);
  if (ExecDialog(dialog) != QDialog::Accepted) return;

  // The file is written before the running engine changes, so a failed write leaves the engine on
  // its previous definition.
  if (KeepUserDefinition(name, section, state_.catalogueVersion) != kDone) {
    ShowMessageBox(kMbError, Title(),
                   "The definition could not be kept in " + UserDefinitionsPath() + ".");
    return;
  }
  TakeDefinition(*engine, std::move(*parsed[0]));
}

void TFMain::RestoreShippedDefinition(const QString& engineName) {
  if (searchBusy) return;
  const std::string name = FromQt(engineName);
  SearchEngine* engine = FindEngine(state_.engineCatalogue, name);
  if (engine == nullptr) return;
  if (ForgetUserDefinition(name) == kFailed) {
    ShowMessageBox(
        kMbError, Title(),
        "Your definition of " + name + " could not be removed from " + UserDefinitionsPath() + ".");
    return;
  }
  // The running list may hold the mended definition in place of the shipped one, so the catalogue
  // is read again into a list of its own. Reading into the running list would disturb the engine
  // objects and the selection.
  EngineList catalogue(kEngineListCapacity, kEngineListGrowth);
  int32_t version = 0;
  if (ReadCatalogue(catalogue, version, CataloguePath()) != kDone) return;
  if (SearchEngine* shipped = FindEngine(catalogue, name))
    TakeDefinition(*engine, std::move(*shipped));
}

}  // namespace orvine
