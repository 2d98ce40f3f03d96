// The editing commands of the result list (Cut, Copy, Delete, Select All,
// Invert Selection, Find, Find Again), the list view's keys, and View Result.
// Every command relies on item i of the list view standing for result i.
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPointer>
#include <QTreeView>

#include <algorithm>
#include <string>
#include <vector>

#include "net/url.h"
#include "store/builtin_texts.h"
#include "ui/browser.h"
#include "ui/clipboard_text.h"
#include "ui/dialogs.h"
#include "ui/find_dialog.h"
#include "ui/main_window.h"
#include "ui/open_address.h"
#include "ui/widgets_util.h"

namespace orvine {

namespace {

std::string_view Title() {
  return BuiltInText(TextId::kApplicationTitle);
}

void PutOnClipboard(const std::string& text) {
  if (text.empty()) return;  // with nothing selected the clipboard keeps what it had
  QApplication::clipboard()->setText(ToQt(text));
}

void ScrollToItem(ResultListView& view, int item) {
  auto* shown = qobject_cast<QAbstractItemView*>(view.ActiveView());
  if (shown == nullptr || shown->model() == nullptr) return;
  shown->scrollTo(shown->model()->index(item, 0), QAbstractItemView::EnsureVisible);
}

// Removes the items in `rows` (ascending) from the list view, in as few
// model operations as the runs of neighbouring rows allow.
void RemoveItems(ResultListView& view, const std::vector<int>& rows) {
  QAbstractItemModel* model = view.DetailsView()->model();
  std::size_t end = rows.size();
  while (end > 0) {
    std::size_t begin = end - 1;
    while (begin > 0 && rows[begin - 1] == rows[begin] - 1) --begin;
    model->removeRows(rows[begin], rows[end - 1] - rows[begin] + 1);
    end = begin;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Cut, Copy, Delete

void TFMain::CopySelection() {
  const ResultList& results = state_.currentProject->results;
  std::string text;
  for (int item : LVResult->SelectedItems())
    if (item < results.Count()) AppendEntryText(text, *results[item]);
  PutOnClipboard(text);
}

void TFMain::CutSelection() {
  // During a search the rows must stand for the entries before any goes.
  FlushHitsToView();
  ResultList& results = state_.currentProject->results;
  std::string text;
  std::vector<int> rows = LVResult->SelectedItems();
  if (!rows.empty()) {
    for (int item : rows)
      if (item < results.Count()) AppendEntryText(text, *results[item]);
    RemoveItems(*LVResult, rows);
    KeepForUndo(std::move(rows));
  }
  PutOnClipboard(text);
  UpdateEntryCount();
  ShowEntryDescription(LVResult->FocusedItem());
}

void TFMain::DeleteEntries() {
  FlushHitsToView();
  SearchProject& project = *state_.currentProject;
  ResultList& results = project.results;
  std::vector<int> rows = LVResult->SelectedItems();
  if (rows.empty()) {
    int focused = LVResult->FocusedItem();
    if (focused >= 0) {
      project.current = static_cast<std::int16_t>(focused);
      int current = project.current;
      if (results.Count() > 0 && current < results.Count()) {
        LVResult->RemoveItem(current);
        KeepForUndo({current});
        int left = results.Count();
        project.current =
            static_cast<std::int16_t>(left == 0 ? 0 : std::clamp(current, 0, left - 1));
      }
    }
  } else {
    RemoveItems(*LVResult, rows);
    KeepForUndo(std::move(rows));
  }
  UpdateEntryCount();
  ShowEntryDescription(LVResult->FocusedItem());
}

void TFMain::KeepForUndo(std::vector<int> rows) {
  // rows ascending; taken from the back, so the indexes still to go keep
  // their meaning.
  ResultList& results = state_.currentProject->results;
  UndoStep step;
  step.modifiedBefore = state_.projectModified;
  step.writeGeneration = writeGeneration_;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (*it < results.Count()) step.entries.emplace_back(*it, results.TakeAt(*it));
  std::reverse(step.entries.begin(), step.entries.end());
  if (step.entries.empty()) return;
  // A search in progress credits a later duplicate to the entry that now
  // holds its key.
  if (search_) search_->ResultsChanged();
  undoSteps_.push_back(std::move(step));
  state_.projectModified = true;
  UndoItem->setEnabled(true);
}

void TFMain::ForgetUndo() {
  undoSteps_.clear();
  if (UndoItem != nullptr) UndoItem->setEnabled(false);
}

void TFMain::UndoClick() {
  if (searchBusy || undoSteps_.empty()) return;
  UndoStep step = std::move(undoSteps_.back());
  undoSteps_.pop_back();
  ResultList& results = state_.currentProject->results;
  std::vector<int> back;
  // Ascending, so each entry lands where it stood before the removal.
  for (auto& [index, entry] : step.entries) {
    int at = results.InsertAt(std::min(index, results.Count()), std::move(entry));
    if (at >= 0) back.push_back(at);
  }
  // Unchanged since the removal when nothing was written in between.
  state_.projectModified = step.writeGeneration == writeGeneration_ ? step.modifiedBefore : true;
  FillResultView();
  for (int item : back) LVResult->SetSelected(item, true);
  if (!back.empty()) {
    LVResult->SetFocusedItem(back.front());
    ScrollToItem(*LVResult, back.front());
  }
  EnableResultCommands();
}

void TFMain::CutClick() {
  CutSelection();
  EnableResultCommands();
}

void TFMain::CopyClick() {
  CopySelection();
}

void TFMain::DeleteClick() {
  DeleteEntries();
  EnableResultCommands();
}

void TFMain::LVResultKeyDown(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      ViewResult();
      return;
    case Qt::Key_Delete:
      // The key deletes without re-evaluating the menus (the menu's Delete
      // does that).
      event->accept();
      DeleteEntries();
      return;
    default:
      event->ignore();  // the list view's own keys
  }
}

// ---------------------------------------------------------------------------
// Selection

void TFMain::SelectAllClick() {
  LVResult->SelectAll();
}

void TFMain::InvertSelection() {
  int count = LVResult->Count();
  if (count == 0) return;
  QAbstractItemModel* model = LVResult->DetailsView()->model();
  QItemSelection all(model->index(0, 0), model->index(count - 1, model->columnCount() - 1));
  LVResult->DetailsView()->selectionModel()->select(all, QItemSelectionModel::Toggle);
}

void TFMain::InvertSelectionClick() {
  InvertSelection();
}

// ---------------------------------------------------------------------------
// Find

void TFMain::FindClick() {
  if (!RunFindDialog(findText, selectMatching) || findText.empty()) return;
  if (selectMatching)
    SelectMatching();
  else
    FindNext(false);
}

void TFMain::FindAgainClick() {
  FindNext(true);
}

void TFMain::FindNext(bool after) {
  LVResult->ActiveView()->setFocus();
  if (findText.empty()) return;
  int focused = LVResult->FocusedItem();
  int start = focused < 0 ? 0 : focused + (after ? 1 : 0);
  int i = FindNextMatch(*state_.currentProject, start, findText);
  if (i < 0 || i >= LVResult->Count()) {
    // No wrap-around: the user asked for what comes after.
    ShowMessageBox(kMbInformation, BuiltInText(TextId::kFindCaption),
                   BuiltInText(TextId::kFindNotFound), {findText});
    return;
  }
  std::vector<int> selected = LVResult->SelectedItems();
  if (!selected.empty()) LVResult->SetSelected(selected.front(), false);
  LVResult->SetSelected(i, true);
  LVResult->SetFocusedItem(i);
  ScrollToItem(*LVResult, i);
}

void TFMain::SelectMatching() {
  if (findText.empty()) return;
  std::vector<int> selected = LVResult->SelectedItems();
  int previous = selected.empty() ? -1 : selected.front();
  bool previousFocused = previous >= 0 && LVResult->FocusedItem() == previous;
  if (previous >= 0) {
    LVResult->SetSelected(previous, false);
    if (previousFocused) LVResult->SetFocusedItem(-1);
  }
  const ResultList& results = state_.currentProject->results;
  int matches = 0;
  int limit = std::min(results.Count(), LVResult->Count());
  for (int j = 0; j < limit; ++j) {
    if (!EntryMatchesExpression(*results[j], findText)) continue;
    LVResult->SetSelected(j, true);
    if (matches == 0) {
      LVResult->SetFocusedItem(j);
      ScrollToItem(*LVResult, j);
    }
    ++matches;
  }
  if (matches == 0) {
    if (previous >= 0) {
      LVResult->SetSelected(previous, true);
      LVResult->SetFocusedItem(previous);
    }
    ShowMessageBox(kMbInformation, Title(), BuiltInText(TextId::kFindNotFound), {findText});
  } else {
    ShowMessageBox(kMbInformation, Title(), BuiltInText(TextId::kFindCount),
                   {std::to_string(matches), findText});
  }
  LVResult->ActiveView()->setFocus();
}

// ---------------------------------------------------------------------------
// View Result

void TFMain::ViewResult() {
  int item = LVResult->FocusedItem();  // the focused item, not the selection
  if (item < 0) return;
  const ResultList& results = state_.currentProject->results;
  if (item >= results.Count()) return;
  const std::string address(results[item]->url());
  // A result's address comes from a page: javascript:, data: or file: would
  // run or read something here.
  if (!IsWebAddress(address)) {
    ShowMessageBox(kMbError, Title(), BuiltInText(TextId::kRefusedAddress), {address});
    return;
  }
  SettleBrowserCommand(true);
  const std::string command = state_.preferences.browserCommand;
  // Name the command that did not start, so the user knows what to mend.
  auto failed = [command] {
    if (command.empty())
      ShowMessageBox(kMbError, Title(), BuiltInText(TextId::kBrowserFailed));
    else
      ShowMessageBox(kMbError, Title(), BuiltInText(TextId::kBrowserCommandFailed), {command});
  };
  if (RunBrowserCommand(command, address)) {
    LVResult->SetImageIndex(item, 1);
    return;
  }
  // The desktop's opener is not waited for: the entry is marked as viewed
  // at once, and the mark goes back should nothing take the address after
  // all (unless the list changed meanwhile).
  const int mark = LVResult->ImageIndex(item);
  QPointer<TFMain> self(this);
  auto gaveUp = [self, failed, item, mark, address] {
    failed();
    if (!self) return;
    const ResultList& now = self->state_.currentProject->results;
    if (item < now.Count() && item < self->LVResult->Count() && now[item]->url() == address)
      self->LVResult->SetImageIndex(item, mark);
  };
  if (!OpenUrl(address, OnWindowThread(gaveUp))) {
    failed();
    return;
  }
  LVResult->SetImageIndex(item, 1);
}

}  // namespace orvine
