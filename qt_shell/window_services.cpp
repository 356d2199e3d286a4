/*
 * Fills the program-wide table of window services with Qt's dialogs, and hands it out by
 * reference. Most entries block in a modal dialog and return its result; the replace question
 * instead returns at once and reports through a callback. A chooser that is cancelled gives an
 * empty string or list, so callers need no separate flag for it.
 */
#include "window_services.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "window_text.h"

namespace qvn::qt_shell {
namespace {

// Two filters joined by ";;", the separator Qt's file dialogs use: archives are offered first, and
// a file with another ending can still be picked.
QString Filter() { return QString(kArchiveFilter) + QObject::tr(";;All Files (*)"); }

// Replace, Replace All, Keep, Keep All, Cancel; Escape (or closing the
// box) cancels. The name in the question is shown as it is, never as
// markup. The box is opened window-modal and deletes itself once answered.
void AskReplaceFile(QWidget* owner, const QString& question, ReplaceAnswered answered) {
  // On the heap because the box outlives this call: open() below returns while the question is
  // still on screen.
  auto* box = new QMessageBox(QMessageBox::Warning, kAppTitle, question, QMessageBox::NoButton, owner);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setProperty(kJobQuestionProperty, true);
  box->setTextFormat(Qt::PlainText);
  QPushButton* replace = box->addButton(QObject::tr("&Replace"), QMessageBox::AcceptRole);
  QPushButton* replace_all = box->addButton(QObject::tr("Replace &All"), QMessageBox::AcceptRole);
  QPushButton* keep = box->addButton(QObject::tr("&Keep"), QMessageBox::RejectRole);
  QPushButton* keep_all = box->addButton(QObject::tr("Keep A&ll"), QMessageBox::RejectRole);
  QPushButton* cancel = box->addButton(QMessageBox::Cancel);
  box->setDefaultButton(replace);
  // Keep and Keep All carry the reject role as Cancel does, so the role alone does not say which
  // button Escape stands for; it is named outright.
  box->setEscapeButton(cancel);
  // The box is also the context object, so the connection goes when the box does and the captured
  // pointers are not used after it. The buttons are its children and live as long.
  QObject::connect(box, &QMessageBox::finished, box,
                   [box, replace, replace_all, keep, keep_all, answered = std::move(answered)] {
                     const QAbstractButton* clicked = box->clickedButton();
                     // Stays empty when none of the four buttons was clicked, as after Cancel; the
                     // receiver takes that as the wish to stop the whole extraction.
                     std::optional<ReplaceAnswer> answer;
                     if (clicked == replace) answer = ReplaceAnswer::kReplace;
                     if (clicked == replace_all) answer = ReplaceAnswer::kReplaceAll;
                     if (clicked == keep) answer = ReplaceAnswer::kKeep;
                     if (clicked == keep_all) answer = ReplaceAnswer::kKeepAll;
                     answered(answer);
                   });
  box->open();
}

// Qt's folder chooser refuses a folder typed that does not exist: this one
// takes any name typed, folders only shown, and the extraction makes it.
QString ChooseFolderToExtractTo(QWidget* owner, const QString& start) {
  QFileDialog dialog(owner, QObject::tr("Extract To"), start);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setLabelText(QFileDialog::Accept, QObject::tr("&Extract Here"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

// Sets only what needs a toolkit dialog or the desktop; look_up_item and read_contents keep the
// defaults they are given in the struct.
WindowServices ToolkitServices() {
  WindowServices services;
  services.choose_archive_to_open = [](QWidget* owner, const QString& start) {
    return QFileDialog::getOpenFileName(owner, kAppTitle, start, Filter());
  };
  services.choose_archive_to_save = [](QWidget* owner, const QString& start) {
    return QFileDialog::getSaveFileName(owner, kAppTitle, start, Filter());
  };
  services.choose_files_to_add = [](QWidget* owner, const QString& start) {
    return QFileDialog::getOpenFileNames(owner, QObject::tr("Add Files"), start);
  };
  services.choose_folder_to_add = [](QWidget* owner, const QString& start) {
    return QFileDialog::getExistingDirectory(owner, QObject::tr("Add Folder"), start);
  };
  services.choose_folder_to_extract_to = ChooseFolderToExtractTo;
  // Names in the text are shown as they are, never as markup.
  services.show_problems = [](QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Warning, kAppTitle, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  services.ask_yes_no = [](QWidget* owner, const QString& question) {
    QMessageBox box(QMessageBox::Warning, kAppTitle, question, QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::PlainText);
    // Enter pressed without a choice gives No, and a result other than Yes counts as false.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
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
  // Built on the first call and kept until the program ends. Callers get the table itself, not a
  // copy, so an entry replaced through the reference is what later calls find.
  static WindowServices services = ToolkitServices();
  return services;
}

}  // namespace qvn::qt_shell
