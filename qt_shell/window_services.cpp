#include "window_services.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "window_text.h"

namespace qvn::qt_shell {
namespace {

QString Filter() { return QString(kArchiveFilter) + QObject::tr(";;All Files (*)"); }

// Replace, Replace All, Keep, Keep All; Escape keeps.
ReplaceAnswer AskReplaceFile(QWidget* owner, const QString& question) {
  QMessageBox box(QMessageBox::Warning, kAppTitle, question, QMessageBox::NoButton, owner);
  QPushButton* replace = box.addButton(QObject::tr("&Replace"), QMessageBox::AcceptRole);
  QPushButton* replace_all = box.addButton(QObject::tr("Replace &All"), QMessageBox::AcceptRole);
  QPushButton* keep = box.addButton(QObject::tr("&Keep"), QMessageBox::RejectRole);
  QPushButton* keep_all = box.addButton(QObject::tr("Keep A&ll"), QMessageBox::RejectRole);
  box.setDefaultButton(replace);
  box.setEscapeButton(keep);
  box.exec();
  if (box.clickedButton() == replace) return ReplaceAnswer::kReplace;
  if (box.clickedButton() == replace_all) return ReplaceAnswer::kReplaceAll;
  if (box.clickedButton() == keep_all) return ReplaceAnswer::kKeepAll;
  return ReplaceAnswer::kKeep;
}

WindowServices ToolkitServices() {
  WindowServices services;
  services.choose_archive_to_open = [](QWidget* owner) {
    return QFileDialog::getOpenFileName(owner, kAppTitle, QString(), Filter());
  };
  services.choose_archive_to_save = [](QWidget* owner) {
    return QFileDialog::getSaveFileName(owner, kAppTitle, QString(), Filter());
  };
  services.choose_files_to_add = [](QWidget* owner) {
    return QFileDialog::getOpenFileNames(owner, QObject::tr("Add Files"));
  };
  services.choose_folder_to_add = [](QWidget* owner) {
    return QFileDialog::getExistingDirectory(owner, QObject::tr("Add Folder"));
  };
  services.choose_folder_to_extract_to = [](QWidget* owner) {
    return QFileDialog::getExistingDirectory(owner, QObject::tr("Extract To"));
  };
  services.show_problems = [](QWidget* owner, const QString& text) { QMessageBox::warning(owner, kAppTitle, text); };
  services.ask_yes_no = [](QWidget* owner, const QString& question) {
    return QMessageBox::warning(owner, kAppTitle, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
  };
  services.show_about = [](QWidget* owner, const QString& text) {
    QMessageBox::about(owner, QObject::tr("About QVN Builder"), text);
  };
  services.ask_replace_file = AskReplaceFile;
  services.open_with_desktop = [](const QUrl& file) { return QDesktopServices::openUrl(file); };
  return services;
}

}  // namespace

WindowServices& Services() {
  static WindowServices services = ToolkitServices();
  return services;
}

}  // namespace qvn::qt_shell
