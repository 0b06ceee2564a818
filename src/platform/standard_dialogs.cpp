// The standard dialogs over Qt's own file, print, page set-up and colour dialogs.
#include "platform/standard_dialogs.h"

#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QSortFilterProxyModel>
#include <algorithm>

#include "platform/page_format.h"
#include "platform/window.h"

namespace {

// Runs the standard dialogs modally and gives back the answer as an SStdDialogReply. RunStdDialog
// is the way in: an installed script answers in place of the user, otherwise the dialog's kind
// picks one of the Run functions, which fill a Qt dialog from the SStdDialog, execute it and copy
// the choice back. Each path that shows a dialog holds a StDesktopDeactivator meanwhile. The
// script is shared state for the whole program, kept in a function-local static so that it exists
// before its first use.
StdDialogScript& Script() {
  static StdDialogScript script;
  return script;
}

// The layer's windows are inactive while a dialog runs; the front one is active again
// afterwards.
class StDesktopDeactivator {
 public:
  StDesktopDeactivator() {
    // Windows are numbered from 1, and the loop ends at the first number without a window.
    for (int n = 1; LWindow* w = LWindow::FindNthWindow(n); ++n)
      if (w->IsActive()) w->Deactivate();
  }
  ~StDesktopDeactivator() {
    // The front window is looked up again now rather than remembered, since the order may have
    // changed while the dialog ran. With no window left nothing is selected.
    if (LWindow* front = LWindow::FrontWindow()) front->Select();
  }
  StDesktopDeactivator(const StDesktopDeactivator&) = delete;
  StDesktopDeactivator& operator=(const StDesktopDeactivator&) = delete;
};

// Paths cross between Qt and std::string in the file system's encoding, unlike titles and pop-up
// items, which are converted as UTF-8.
std::string PathOf(const QString& s) { return QFile::encodeName(s).toStdString(); }
QString QPathOf(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }

// Folders are always shown; files as the dialog's owner decides.
class ShownFilesProxy : public QSortFilterProxyModel {
 public:
  explicit ShownFilesProxy(const SStdDialog& dialog) : mDialog(dialog) {}
  // The proxy caches which rows it accepts, so it must be told when the owner's answer may have
  // changed.
  void Refilter() { invalidateFilter(); }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (files == nullptr) return true;
    QModelIndex index = files->index(row, 0, parent);
    if (files->isDir(index)) return true;
    return mDialog.Shows(PathOf(files->filePath(index)));
  }

 private:
  // A reference, not a copy: the filter sees each change of the pop-up choice, and the SStdDialog
  // must outlive the proxy.
  const SStdDialog& mDialog;
};

SStdDialogReply RunFileDialog(SStdDialog& d) {
  SStdDialogReply reply;
  QFileDialog dialog(nullptr, QString::fromStdString(d.title));
  // Qt's own dialog is needed here, because a native one would not use the proxy model and would
  // show files the owner hides.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  auto* proxy = new ShownFilesProxy(d);
  dialog.setProxyModel(proxy);  // the dialog owns it
  const bool save = d.kind == EStdDialog::SaveFile;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile
                          : d.multipleFiles ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (!d.popupItems.empty()) {
    // Every file matches the pop-up's patterns: which files show is the proxy's choice.
    QStringList filters;
    for (const std::string& item : d.popupItems) filters << QString::fromStdString(item) + " (*)";
    dialog.setNameFilters(filters);
    // An index out of range falls to the nearest item: with three items, 7 selects the last (2)
    // and -1 the first (0).
    int first = std::clamp(d.popupItem, 0, int(filters.size()) - 1);
    dialog.selectNameFilter(filters[first]);
    // Connected after the first filter is selected, so that selection does not call
    // ChoosePopupItem. The owner must learn of the choice before Refilter, as the proxy asks it
    // again about each file.
    QObject::connect(&dialog, &QFileDialog::filterSelected, [&, filters, proxy](const QString& f) {
      int n = int(filters.indexOf(f));
      if (n < 0) return;
      d.ChoosePopupItem(n);
      proxy->Refilter();
    });
  }
  if (!d.folder.empty()) dialog.setDirectory(QPathOf(d.folder));
  if (!d.fileName.empty()) dialog.selectFile(QPathOf(d.fileName));
  StDesktopDeactivator deactivator;
  if (dialog.exec() != QDialog::Accepted) return reply;
  for (const QString& f : dialog.selectedFiles()) reply.files.push_back(PathOf(f));
  // An accepted dialog without a file is reported as cancelled, so a result of 0 guarantees at
  // least one path.
  reply.result = reply.files.empty() ? userCanceledErr : 0;
  return reply;
}

SStdDialogReply RunPrintDialog(SStdDialog& d) {
  SStdDialogReply reply;
  // The spec is both the source of the settings and the place they return to; without one no
  // dialog is shown.
  if (d.spec == nullptr) return reply;
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(PrintPageLayout(*d.spec));
  std::string name;
  int copies = 1;
  // Saved settings are applied before the dialog opens so that it starts from them; with an empty
  // name the printer keeps its default.
  if (d.spec->GetPrintSettings(name, copies)) {
    if (!name.empty()) printer.setPrinterName(QString::fromStdString(name));
    printer.setCopyCount(copies);
  }
  StDesktopDeactivator deactivator;
  int answer;
  if (d.kind == EStdDialog::Print) {
    QPrintDialog dialog(&printer);
    if (!d.title.empty()) dialog.setWindowTitle(QString::fromStdString(d.title));
    answer = dialog.exec();
  } else {
    QPageSetupDialog dialog(&printer);
    if (!d.title.empty()) dialog.setWindowTitle(QString::fromStdString(d.title));
    answer = dialog.exec();
  }
  if (answer != QDialog::Accepted) return reply;
  // Reached only on acceptance, so cancelling leaves the spec as it was. Page set-up stores the
  // layout alone and keeps the saved printer and copies.
  d.spec->SetPageLayout(printer.pageLayout());
  if (d.kind == EStdDialog::Print) d.spec->SetPrintSettings(printer.printerName().toStdString(), printer.copyCount());
  reply.result = 0;
  return reply;
}

QColor ToQColour(const RGBColor& c) { return QColor::fromRgb(c.red >> 8, c.green >> 8, c.blue >> 8); }

SStdDialogReply RunColourDialog(SStdDialog& d) {
  SStdDialogReply reply;
  // Set at the start so that a cancelled dialog returns the colour it was given, with its full 16
  // bits per channel.
  reply.colour = d.colour;
  QColorDialog dialog(ToQColour(d.colour));
  dialog.setOption(QColorDialog::DontUseNativeDialog, true);
  dialog.setWindowTitle(QString::fromStdString(d.title));
  dialog.move(d.where.h, d.where.v);
  StDesktopDeactivator deactivator;
  if (dialog.exec() != QDialog::Accepted) return reply;
  QColor c = dialog.selectedColor();
  // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 128 becomes
  // 32896; a shift by 8 would leave white at 65280. The low byte of the original colour is not
  // kept: 0x80FF comes back as 0x8080.
  auto spread = [](int v) { return uint16_t(v * 257); };
  reply.colour = RGBColor{spread(c.red()), spread(c.green()), spread(c.blue())};
  reply.result = 0;
  return reply;
}

constexpr size_t kMaxFolderTitle = 255;

SStdDialogReply RunFolderDialog(SStdDialog& d) {
  SStdDialogReply reply;
  QFileDialog dialog(nullptr, QString::fromStdString(d.title));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // Files are left out by this option, so no ShownFilesProxy is needed here.
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
  if (!d.folder.empty()) dialog.setDirectory(QPathOf(d.folder));
  StDesktopDeactivator deactivator;
  if (dialog.exec() != QDialog::Accepted) return reply;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return reply;
  reply.files.push_back(PathOf(chosen.front()));
  reply.result = 0;
  return reply;
}

}  // namespace

void SetStdDialogScript(StdDialogScript script) { Script() = std::move(script); }
bool HasStdDialogScript() { return bool(Script()); }

SStdDialogReply RunStdDialog(SStdDialog& dialog) {
  // Done before the script is called, so script and user get the same title; the caller's own
  // dialog is changed.
  if (dialog.kind == EStdDialog::Folder && dialog.title.size() > kMaxFolderTitle)
    dialog.title.resize(kMaxFolderTitle);
  if (Script()) {
    // The script sees the dialog as the user would: the windows behind it are inactive.
    StDesktopDeactivator deactivator;
    // The copy keeps the running script alive if it calls SetStdDialogScript, which overwrites the
    // shared one.
    StdDialogScript script = Script();  // it may replace itself
    return script(dialog);
  }
  switch (dialog.kind) {
    case EStdDialog::OpenFile:
    case EStdDialog::SaveFile: return RunFileDialog(dialog);
    case EStdDialog::Print:
    case EStdDialog::PageSetup: return RunPrintDialog(dialog);
    case EStdDialog::Colour: return RunColourDialog(dialog);
    case EStdDialog::Folder: return RunFolderDialog(dialog);
  }
  // Reached only for a kind outside the enumerators above; no dialog is shown.
  return {};
}
