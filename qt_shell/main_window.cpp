// Pack, Extract and reading an archive's contents run on a worker thread
// (BackgroundJob), so the window repaints and answers while they work.
// While a job runs, the commands that would start another are disabled;
// drops and Add... still add rows, for the next job; the selection walks
// the items as the packer reaches them; the hint line shows the job's
// progress, the bar its share and the label beside it the time left, all
// read from the job each time its timer says (BackgroundJob::progressed), and
// the hint gets its own text back, or a short line saying what was done,
// when the job ends. Cancel asks the job to stop and keeps the window;
// closing the window asks the same, and the window closes only once the
// worker has finished its cleanup, so nothing is left half-written.
//
// Two pages share the window: the item list, and the contents of one
// archive (ContentsPage: its filter, tree and model), whose name the title
// then holds. Rows of the list are not
// removed while a Pack runs, so a row's index stays the packer's item index.
#include "main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

#include "archive_jobs.h"
#include "command_line.h"
#include "contents_page.h"
#include "contents_view.h"
#include "contents_words.h"
#include "extract/extractor.h"
#include "select/selection.h"
#include "item_list.h"
#include "platform/file_system.h"
#include "printable.h"
#include "problem_text.h"
#include "progress_text.h"
#include "window_services.h"
#include "window_text.h"

namespace qvn::qt_shell {
namespace {

// The progress bar counts in thousandths.
constexpr int kBarSteps = 1000;

// Where the window remembers File > Keep Dates, Permissions and Links.
constexpr const char* kKeepAttributesKey = "pack/keep_attributes";

// A drag of more than this is extracted only once the person agrees; the
// drag then goes out once that extraction has ended.
constexpr std::uint64_t kDragAsksAbove = 64ull << 20;
constexpr std::size_t kDragAsksAboveRows = 1000;

QString Text(const std::string& text) { return QString::fromStdString(text); }

std::string PathOf(const QString& chosen) { return QFile::encodeName(chosen).toStdString(); }

// `name`, a stored name in host form, as a member that selects it alone:
// the pattern characters stand for themselves.
std::string ExactMember(const std::string& name) {
  std::string member;
  for (char c : name) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') member += '\\';
    member += c;
  }
  return member;
}

QPushButton* Button(const char* text, const char* name) {
  auto* button = new QPushButton(QObject::tr(text));
  button->setObjectName(name);
  return button;
}

}  // namespace

template <typename Command>
void MainWindow::Guarded(Command command) {
  try {
    command();
  } catch (const std::exception& error) {
    try {
      ShowProblems(DescribeStop(error));
    } catch (const std::exception&) {
      // Not even room for the box: the command just ends.
    }
  }
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("main_window");
  BuildWidgets();
  BuildMenus();
  setAcceptDrops(true);
  ShowItemsPage();
  resize(560, 400);
}

MainWindow::~MainWindow() {
  // A box still open answers no one once the window goes.
  CloseJobQuestions();
}

void MainWindow::BuildWidgets() {
  hint_ = new QLabel;
  hint_->setObjectName("hint");
  hint_->setTextFormat(Qt::PlainText);

  items_ = new ItemList;
  items_->setObjectName("items");
  contents_page_ = new ContentsPage;
  contents_page_->setObjectName("contents_page");
  contents_page_->view()->drag_requested = [this] { Guarded([this] { RequestDrag(); }); };
  pages_ = new QStackedWidget;
  pages_->addWidget(items_);
  pages_->addWidget(contents_page_);

  progress_bar_ = new QProgressBar;
  progress_bar_->setObjectName("progress");
  progress_bar_->setRange(0, kBarSteps);
  progress_bar_->setValue(0);
  progress_bar_->setTextVisible(false);
  time_left_ = new QLabel;
  time_left_->setObjectName("time_left");
  time_left_->hide();  // shown while it has something to say, so the bar spans the row otherwise
  auto* progress_row = new QHBoxLayout;
  progress_row->addWidget(progress_bar_, 1);
  progress_row->addWidget(time_left_);

  add_button_ = Button("&Add...", "add");
  back_button_ = Button("Back to the &List", "back");
  pack_button_ = Button("&Pack", "pack");
  extract_button_ = Button("&Extract", "extract");
  extract_to_button_ = Button("Extract All &To...", "extract_to");
  extract_selected_button_ = Button("Extract &Selected", "extract_selected");
  cancel_button_ = Button("&Cancel", "cancel");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add_button_);
  buttons->addWidget(back_button_);
  buttons->addStretch(1);
  for (QPushButton* button : {pack_button_, extract_button_, extract_to_button_, extract_selected_button_, cancel_button_}) {
    buttons->addWidget(button);
  }

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->addWidget(hint_);
  layout->addWidget(pages_, 1);
  layout->addLayout(progress_row);
  layout->addLayout(buttons);
  setCentralWidget(central);

  connect(back_button_, &QPushButton::clicked, this, [this] { Guarded([this] { ShowItemsPage(); }); });
  connect(pack_button_, &QPushButton::clicked, this, [this] { Guarded([this] { RunPackCommand(); }); });
  connect(extract_button_, &QPushButton::clicked, this, [this] {
    Guarded([this] { shown_archive_.empty() ? RunExtractCommand() : ExtractShownArchive(); });
  });
  connect(extract_to_button_, &QPushButton::clicked, this, [this] { Guarded([this] { ExtractShownArchiveTo(); }); });
  connect(extract_selected_button_, &QPushButton::clicked, this, [this] { Guarded([this] { ExtractSelected(); }); });
  connect(cancel_button_, &QPushButton::clicked, this, [this] { Guarded([this] { RunCancelCommand(); }); });
  connect(contents_page_, &ContentsPage::countsChanged, this, [this] {
    UpdateCommands();
    ShowCounts();
  });
  connect(contents_page_, &ContentsPage::openRequested, this,
          [this](ArchiveIndex::Id id) { Guarded([this, id] { OpenFile(id); }); });
}

void MainWindow::BuildMenus() {
  auto action = [this](const char* text, const char* name, auto command) {
    auto* made = new QAction(tr(text), this);
    made->setObjectName(name);
    connect(made, &QAction::triggered, this, [this, command] { Guarded([this, command] { (this->*command)(); }); });
    return made;
  };
  add_files_action_ = action("Add &Files...", "add_files", &MainWindow::AddChosenFiles);
  add_folder_action_ = action("Add Fol&der...", "add_folder", &MainWindow::AddChosenFolder);
  open_action_ = action("&Open Archive...", "open", &MainWindow::RunOpenCommand);
  open_action_->setShortcut(QKeySequence::Open);
  remove_action_ = new QAction(tr("&Remove"), this);
  remove_action_->setObjectName("remove");
  remove_action_->setShortcut(QKeySequence::Delete);
  remove_action_->setShortcutContext(Qt::WidgetShortcut);
  connect(remove_action_, &QAction::triggered, this, [this] {
    if (!(job_ && kind_ == JobKind::kPack)) items_->RemoveSelected();
  });
  clear_action_ = new QAction(tr("C&lear List"), this);
  clear_action_->setObjectName("clear");
  connect(clear_action_, &QAction::triggered, this, [this] {
    if (!(job_ && kind_ == JobKind::kPack)) items_->clear();
  });
  // Remembered between runs; off until chosen, so that an archive is by
  // default what every reader extracts whole.
  keep_attributes_action_ = new QAction(tr("&Keep Dates, Permissions and Links"), this);
  keep_attributes_action_->setObjectName("keep_attributes");
  keep_attributes_action_->setCheckable(true);
  keep_attributes_action_->setChecked(QSettings().value(kKeepAttributesKey, false).toBool());
  connect(keep_attributes_action_, &QAction::toggled, this,
          [](bool checked) { QSettings().setValue(kKeepAttributesKey, checked); });
  auto* quit = new QAction(tr("&Quit"), this);
  quit->setObjectName("quit");
  quit->setShortcut(QKeySequence::Quit);
  connect(quit, &QAction::triggered, this, &QWidget::close);

  auto* add_menu = new QMenu(this);
  add_menu->addAction(add_files_action_);
  add_menu->addAction(add_folder_action_);
  add_button_->setMenu(add_menu);

  // The list's own actions: its context menu and the Delete key.
  items_->addAction(remove_action_);
  items_->addAction(clear_action_);
  items_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* extract_selected = new QAction(tr("Extract &Selected"), this);
  connect(extract_selected, &QAction::triggered, extract_selected_button_, &QPushButton::click);
  // The rows' menu acts on the rows selected.
  auto* extract_selected_to = new QAction(tr("Extract Selected &To..."), this);
  extract_selected_to->setObjectName("extract_selected_to");
  connect(extract_selected_to, &QAction::triggered, this, [this] { Guarded([this] { ExtractSelectedTo(); }); });
  contents_page_->view()->addAction(extract_selected);
  contents_page_->view()->addAction(extract_selected_to);
  contents_page_->view()->setContextMenuPolicy(Qt::ActionsContextMenu);

  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->addAction(add_files_action_);
  file->addAction(add_folder_action_);
  file->addAction(open_action_);
  file->addSeparator();
  file->addAction(remove_action_);
  file->addAction(clear_action_);
  file->addSeparator();
  file->addAction(keep_attributes_action_);
  file->addSeparator();
  file->addAction(quit);
  QMenu* help = menuBar()->addMenu(tr("&Help"));
  QAction* about = help->addAction(tr("&About QVN Builder"));
  about->setObjectName("about");
  connect(about, &QAction::triggered, this, [this] { Services().show_about(this, Text(AboutText(kWindowCredit))); });
}

void MainWindow::AddItems(const std::vector<std::string>& paths) { items_->AddPaths(paths); }

void MainWindow::ShowArchiveContents(const std::string& path) {
  if (job_) return;
  drag_urls_.clear();  // the archive may have changed since its items were extracted
  auto index = std::make_shared<SharedIndex>();
  StartJob(JobKind::kContents, ContentsJob(path, index));
  // What was shown comes back if this turns out to be no archive.
  previous_archive_ = shown_archive_;
  previous_contents_ = shown_contents_;
  previous_read_ = shown_read_;
  ShowContents(index, path, true);
}

void MainWindow::ExtractHere(std::vector<std::string> archives) {
  close_after_extracts_ = true;
  extract_here_ = std::move(archives);
  std::reverse(extract_here_.begin(), extract_here_.end());
  NextExtractHere();
}

void MainWindow::NextExtractHere() {
  if (extract_here_.empty()) {
    close_after_extracts_ = false;
    if (extract_here_problems_.empty()) {
      close();
    } else {
      ShowProblems(extract_here_problems_);
      extract_here_problems_.clear();
    }
    return;
  }
  const std::string archive = std::move(extract_here_.back());
  extract_here_.pop_back();
  // The job reads the archive's first records to learn what its top holds, then extracts it.
  StartExtractBeside(archive, std::nullopt);
}

void MainWindow::PackThenClose(const std::vector<std::string>& items) {
  AddItems(items);
  close_after_pack_ = true;
  RunPackCommand();
  if (!job_) close();  // the chooser was cancelled, or nothing to pack
}

void MainWindow::AddChosenFiles() {
  std::vector<std::string> paths;
  for (const QString& chosen : Services().choose_files_to_add(this, QFile::decodeName(QByteArray::fromStdString(StartFolder())))) paths.push_back(PathOf(chosen));
  if (!paths.empty()) last_folder_ = HostParentFolder(paths.front());
  AddItems(paths);
  if (!paths.empty() && !shown_archive_.empty() && !job_) ShowItemsPage();
}

void MainWindow::AddChosenFolder() {
  const QString chosen = Services().choose_folder_to_add(this, QFile::decodeName(QByteArray::fromStdString(StartFolder())));
  if (chosen.isEmpty()) return;
  last_folder_ = HostParentFolder(PathOf(chosen));
  AddItems({PathOf(chosen)});
  if (!shown_archive_.empty() && !job_) ShowItemsPage();
}

void MainWindow::RunPackCommand() {
  if (job_ || items_->count() == 0) return;
  // The name proposed is the first item's with ".qvn", beside it: "docs" gives "docs.qvn".
  const std::string first = items_->Paths().front();
  const std::string proposed = ArchivePathForPack(first);
  const QString chosen = Services().choose_archive_to_save(this, QFile::decodeName(QByteArray::fromStdString(proposed)));
  if (chosen.isEmpty()) return;
  const std::string chosen_path = PathOf(chosen);
  last_folder_ = HostParentFolder(chosen_path);
  const std::string archive = ArchivePathForPack(chosen_path);
  // The chooser asked about the name as chosen; a different final name gets its own question.
  if (archive != chosen_path && SomethingStandsAt(HostFileSystem(), archive) && !Services().ask_yes_no(this, Text(AskReplaceArchive(archive)))) {
    return;
  }
  StartJob(JobKind::kPack, PackJob(items_->Paths(), archive, keep_attributes_action_->isChecked()));
}

void MainWindow::RunExtractCommand() {
  if (job_) return;
  const QString chosen = Services().choose_archive_to_open(this, QFile::decodeName(QByteArray::fromStdString(StartFolder())));
  if (chosen.isEmpty()) return;
  const std::string archive = PathOf(chosen);
  last_folder_ = HostParentFolder(archive);
  // Where it goes depends on what its top holds, which the job finds first.
  StartExtractBeside(archive, std::nullopt, true);
  contents_after_job_ = archive;  // once the job has started: one that could not start shows nothing
}

void MainWindow::RunOpenCommand() {
  if (job_) return;
  const QString chosen = Services().choose_archive_to_open(this, QFile::decodeName(QByteArray::fromStdString(StartFolder())));
  if (chosen.isEmpty()) return;
  last_folder_ = HostParentFolder(PathOf(chosen));
  ShowArchiveContents(PathOf(chosen));
}

void MainWindow::ExtractShownArchive() {
  if (job_ || shown_archive_.empty()) return;
  // Several items at the top would scatter beside the archive: they go into
  // a new folder named after it, as a desktop archiver does; one is
  // extracted as it is.
  const std::size_t top = shown_contents_ ? shown_contents_->Read([](const ArchiveIndex& index) {
    return index.Children(ArchiveIndex::kRoot).size();
  }) : 0;
  StartExtractBeside(shown_archive_, top > 1);
}

std::string MainWindow::ChooseFolderToExtractTo() {
  const QString chosen = Services().choose_folder_to_extract_to(this, QFile::decodeName(QByteArray::fromStdString(StartFolder())));
  if (chosen.isEmpty()) return {};
  const std::string folder = PathOf(chosen);
  last_folder_ = HostParentFolder(folder);
  return folder;
}

void MainWindow::ExtractShownArchiveTo() {
  if (job_ || shown_archive_.empty()) return;
  const std::string folder = ChooseFolderToExtractTo();
  if (!folder.empty()) StartExtract(shown_archive_, folder, true, {});
}

void MainWindow::ExtractSelectedTo() {
  if (job_ || shown_archive_.empty()) return;
  std::vector<std::string> members;
  for (const std::string& name : contents_page_->SelectedPaths()) members.push_back(ExactMember(name));
  if (members.empty()) return;
  const std::string folder = ChooseFolderToExtractTo();
  if (!folder.empty()) StartExtract(shown_archive_, folder, true, std::move(members));
}

std::string MainWindow::StartFolder() const {
  if (!shown_archive_.empty()) return HostParentFolder(shown_archive_);
  if (!last_folder_.empty()) return last_folder_;
  std::string current;
  HostFileSystem().CurrentFolder(current);
  return current;
}

void MainWindow::ExtractSelected() {
  if (job_ || shown_archive_.empty()) return;
  std::vector<std::string> members;
  for (const std::string& name : contents_page_->SelectedPaths()) members.push_back(ExactMember(name));
  if (members.empty()) return;
  StartExtract(shown_archive_, HostParentFolder(shown_archive_), false, std::move(members));
}

void MainWindow::StartExtract(const std::string& archive, const std::string& folder, bool create_folder,
                              std::vector<std::string> members, bool keep_index) {
  ExtractRequest request;
  request.archive = archive;
  request.folder = folder;
  request.create_folder = create_folder;
  request.options.members = std::move(members);
  StartJob(JobKind::kExtract, ExtractJob(std::move(request), keep_index, ReplaceAsker()));
}

void MainWindow::StartExtractBeside(const std::string& archive, std::optional<bool> several, bool keep_index) {
  StartJob(JobKind::kExtract, ExtractBesideJob(archive, several, keep_index, ReplaceAsker()));
}

PoseReplace MainWindow::ReplaceAsker() {
  // Posed on this window's thread; the job's runner drops it if the window goes first.
  return [this](const std::string& path, JobAnswer<ReplaceAnswer> answer) {
    bool asked = false;
    Guarded([this, &path, &answer, &asked] {
      AskReplace(path, answer);
      asked = true;
    });
    if (!asked) answer.Give(ReplaceAnswer::kKeep);  // no box could be shown: keep, rather than leave the job waiting
  };
}

void MainWindow::RunCancelCommand() {
  // Idle, the button is Close on the contents page (back to the list) and Cancel on the list (the program ends).
  if (!job_ && !shown_archive_.empty()) {
    ShowItemsPage();
    return;
  }
  if (!job_) {
    close();
    return;
  }
  job_->Cancel();
  CloseJobQuestions();
  ShowProgress();
}

void MainWindow::ShowItemsPage() {
  shown_archive_.clear();
  shown_contents_.reset();
  contents_page_->Clear();
  pages_->setCurrentIndex(0);
  hint_text_ = kHintText;
  SetHint(hint_text_);
  items_->setFocus();
  UpdateTitle();
  UpdateCommands();
}

void MainWindow::ShowContents(std::shared_ptr<const SharedIndex> contents, const std::string& archive, bool reading) {
  shown_archive_ = archive;
  shown_contents_ = contents;
  contents_page_->Show(std::move(contents), reading);
  hint_text_ = contents_page_->CountsLine();
  if (!job_) SetHint(hint_text_);
  pages_->setCurrentIndex(1);
  contents_page_->view()->setFocus();
  UpdateTitle();
  UpdateCommands();
}

void MainWindow::ShowCounts() {
  if (shown_archive_.empty()) return;
  hint_text_ = contents_page_->CountsLine();
  if (!job_) SetHint(hint_text_);
}

QTemporaryDir* MainWindow::Temporaries() {
  if (!temporaries_) {
    // QTemporaryDir makes its folder readable by its owner alone (0700).
    temporaries_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/qvn-builder-XXXXXX");
    if (!temporaries_->isValid()) {
      temporaries_.reset();
      return nullptr;
    }
  }
  return temporaries_.get();
}

void MainWindow::OpenFile(ArchiveIndex::Id id) {
  if (job_ || !shown_contents_) return;
  QTemporaryDir* temporaries = Temporaries();
  if (temporaries == nullptr) {
    ShowProblems(DescribeFolderNotMade(PathOf(QDir::tempPath()), "no private temporary folder"));
    return;
  }
  const std::string name = shown_contents_->Read([id](const ArchiveIndex& index) { return index.Path(id); });
  // A folder of its own for each file opened, so two files of one name never meet.
  const std::string folder = PathOf(temporaries->path()) + "/" + std::to_string(++temporary_count_);
  StartExtract(shown_archive_, folder, true, {ExactMember(name)});
  file_to_open_ = JoinHostPath(folder, name);
}

void MainWindow::RequestDrag() {
  if (job_ || !shown_contents_) return;
  const std::vector<std::string> names = contents_page_->SelectedPaths();
  if (names.empty()) return;
  if (!drag_urls_.isEmpty() && drag_archive_ == shown_archive_ && drag_names_ == names) {
    BeginPreparedDrag();
    return;
  }
  const std::uint64_t bytes = contents_page_->SelectedBytes();
  if ((bytes > kDragAsksAbove || names.size() > kDragAsksAboveRows) &&
      !Services().ask_yes_no(this, Text(AskExtractForDrag(names.size(), bytes)))) {
    return;
  }
  QTemporaryDir* temporaries = Temporaries();
  if (temporaries == nullptr) {
    ShowProblems(DescribeFolderNotMade(PathOf(QDir::tempPath()), "no private temporary folder"));
    return;
  }
  const std::string folder = PathOf(temporaries->path()) + "/" + std::to_string(++temporary_count_);
  std::vector<std::string> members;
  for (const std::string& name : names) members.push_back(ExactMember(name));
  // Only the rows dragged, not the folders above them or the files below a dragged folder.
  QList<QUrl> urls;
  for (const std::string& name : names) {
    const bool below_another = std::any_of(names.begin(), names.end(), [&name](const std::string& other) {
      return IsBelowFolder(name, other);
    });
    if (!below_another) urls.push_back(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(JoinHostPath(folder, name)))));
  }
  drag_urls_.clear();
  StartExtract(shown_archive_, folder, true, std::move(members));
  drag_archive_ = shown_archive_;
  drag_names_ = names;
  drag_urls_ = std::move(urls);
  drag_extracting_ = true;
}

void MainWindow::BeginPreparedDrag() {
  auto dragged = std::make_unique<QMimeData>();
  dragged->setUrls(drag_urls_);
  if (!contents_page_->view()->drag_out(std::move(dragged))) SetHint(DescribeDragReady(drag_urls_.size()));
}

void MainWindow::StartJob(JobKind kind, BackgroundJob::Work work) {
  auto job = std::make_unique<BackgroundJob>(std::move(work), this);
  connect(job.get(), &BackgroundJob::ended, this, [this] { Guarded([this] { OnJobEnded(); }); },
          Qt::QueuedConnection);
  connect(job.get(), &BackgroundJob::progressed, this, [this] { Guarded([this] { ShowProgress(); }); });
  job->Start();
  job_ = std::move(job);
  kind_ = kind;
  UpdateCommands();
  ShowProgress();
}

void MainWindow::AskReplace(const std::string& path, JobAnswer<ReplaceAnswer> answer) {
  if (!answer.awaited()) return;
  // The box answers later, from the window's own event loop; the window
  // closes it unanswered first if the job ends or is cancelled.
  Services().ask_replace_file(this, Text(AskReplaceFile(path)), [this, answer](std::optional<ReplaceAnswer> choice) {
    if (!answer.awaited()) return;  // a job that no longer waits: the answer goes nowhere
    Guarded([this, &answer, &choice] {
      if (!choice) {
        // Cancel stops the whole extraction; the file is kept.
        if (job_) job_->Cancel();
        answer.Give(ReplaceAnswer::kKeep);
        ShowProgress();
        return;
      }
      answer.Give(*choice);
    });
  });
}

void MainWindow::CloseJobQuestions() {
  for (QDialog* box : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
    if (!box->property(kJobQuestionProperty).toBool()) continue;
    QObject::disconnect(box, &QDialog::finished, nullptr, nullptr);  // closed unanswered: its answer goes nowhere
    box->hide();
    box->deleteLater();
  }
}

// The worker has returned: the window becomes as it was before the job,
// then shows the job's box and its findings, or closes if it was closed
// meanwhile.
void MainWindow::OnJobEnded() {
  if (!job_) return;
  // A question still open belongs to the job that has ended: it closes, and its answer goes nowhere.
  CloseJobQuestions();
  JobResult result = job_->Finish();
  if (kind_ == JobKind::kPack) SelectPackedItem();  // the selection rests on the last item begun
  const JobKind kind = kind_;
  const bool cancelled = job_->cancelling();
  job_.reset();
  const bool drag_extracted = std::exchange(drag_extracting_, false);
  progress_bar_->setRange(0, kBarSteps);
  progress_bar_->setValue(0);
  SetTimeLeft({});
  SetHint(hint_text_);
  UpdateCommands();
  if (close_when_done_) {
    close();
    return;
  }
  if (close_after_extracts_) {
    // --extract-here: the problems of all its archives make one box at the end.
    if (!result.problems.empty()) extract_here_problems_ += result.problems + "\n";
  } else {
    ShowProblems(result.problems);
  }
  if (kind == JobKind::kPack && close_after_pack_) {
    close_after_pack_ = false;
    if (result.problems.empty()) close();
    return;
  }
  if (kind == JobKind::kExtract && close_after_extracts_) {
    NextExtractHere();
    return;
  }
  if (kind == JobKind::kContents) {
    if (result.contents) {
      shown_read_ = result.read;
      contents_page_->Finish(result.read);
      ShowCounts();
    } else if (previous_contents_) {
      ShowContents(previous_contents_, previous_archive_, false);
      shown_read_ = previous_read_;
      contents_page_->Finish(previous_read_);
    } else {
      ShowItemsPage();
    }
    previous_contents_.reset();
    return;
  }
  if (drag_extracted) {
    // The hint keeps its text: the drag itself says the items are there.
    if (result.problems.empty() && !cancelled) {
      BeginPreparedDrag();
    } else {
      drag_urls_.clear();
    }
    return;
  }
  if (!result.done.empty()) SetHint(result.done);
  const std::string file = std::move(file_to_open_);
  file_to_open_.clear();
  if (!file.empty() && result.problems.empty()) {
    const QUrl url = QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(file)));
    if (!Services().open_with_desktop(url)) ShowProblems(DescribeNotOpened(file));
  }
  // An archive chosen for Extract is shown once it is extracted, from what the extraction read.
  const std::string archive = std::move(contents_after_job_);
  contents_after_job_.clear();
  if (kind == JobKind::kExtract && result.contents && !archive.empty()) {
    ShowContents(result.contents, archive, false);
    shown_read_ = result.read;
    contents_page_->Finish(result.read);
    if (!result.done.empty()) SetHint(result.done);
  }
}

void MainWindow::ShowProgress() {
  if (!job_) return;
  const JobProgress& progress = job_->progress();
  if (job_->cancelling()) {
    SetHint(kCancellingText);
    SetTimeLeft({});
    return;
  }
  const std::uint64_t done = progress.done(), total = progress.total();
  switch (kind_) {
    case JobKind::kPack: {
      // The selection walks the items as the packer reaches them.
      SelectPackedItem();
      const int item = static_cast<int>(progress.item());
      std::string row;
      if (item < items_->count()) row = items_->item(item)->data(ItemList::kPathRole).toByteArray().toStdString();
      SetHint(DescribePackProgress(row, done, total, progress.total_known()));
      break;
    }
    case JobKind::kExtract: SetHint(DescribeExtractProgress(done, total)); break;
    case JobKind::kContents: SetHint(DescribeReadProgress(done, total)); break;
  }
  if (!progress.total_known()) {
    progress_bar_->setRange(0, 0);  // busy, with no share to show
    return;
  }
  progress_bar_->setRange(0, kBarSteps);
  progress_bar_->setValue(total == 0 ? kBarSteps : static_cast<int>(std::min(done, total) * kBarSteps / total));
  const auto left = job_->TimeLeft();
  SetTimeLeft(left ? Text(DescribeTimeLeft(*left)) : QString());
}

void MainWindow::SelectPackedItem() {
  const JobProgress& progress = job_->progress();
  const int item = static_cast<int>(progress.item());
  if (!progress.item_begun() || item >= items_->count()) return;
  // The row is made current and the one selected, even if it was current already.
  if (items_->currentRow() != item || items_->selectedItems() != QList<QListWidgetItem*>{items_->item(item)}) {
    items_->setCurrentRow(item, QItemSelectionModel::ClearAndSelect);
  }
}

void MainWindow::SetHint(const std::string& text) {
  const QString shown = Text(text);
  if (hint_->text() != shown) hint_->setText(shown);
}

void MainWindow::SetTimeLeft(const QString& text) {
  if (time_left_->text() != text) time_left_->setText(text);
  time_left_->setVisible(!text.isEmpty());
}

void MainWindow::UpdateCommands() {
  const bool idle = !job_;
  const bool on_items = shown_archive_.empty();
  add_button_->setVisible(on_items);
  pack_button_->setVisible(on_items);
  back_button_->setVisible(!on_items);
  extract_to_button_->setVisible(!on_items);
  extract_selected_button_->setVisible(!on_items);
  // Idle on the contents, the button goes back to the list; elsewhere it cancels a job or ends the program.
  cancel_button_->setText(idle && !on_items ? tr("&Close") : tr("&Cancel"));
  // Keys sent to a disabled button go nowhere: the focus moves to the page first.
  QWidget* focus = focusWidget();
  const bool focus_on_command = focus != nullptr && focus != cancel_button_ && qobject_cast<QPushButton*>(focus);
  pack_button_->setEnabled(idle);
  extract_button_->setEnabled(idle);
  back_button_->setEnabled(idle);
  extract_to_button_->setEnabled(idle);
  const QItemSelectionModel* selection = contents_page_->view()->selectionModel();
  extract_selected_button_->setEnabled(idle && selection != nullptr && selection->hasSelection());
  open_action_->setEnabled(idle);
  const bool rows_fixed = job_ && kind_ == JobKind::kPack;
  remove_action_->setEnabled(!rows_fixed);
  clear_action_->setEnabled(!rows_fixed);
  if (focus_on_command && !focus->isEnabled()) (on_items ? static_cast<QWidget*>(items_) : contents_page_->view())->setFocus();
}

void MainWindow::UpdateTitle() {
  if (shown_archive_.empty()) {
    setWindowTitle(kAppTitle);
  } else {
    setWindowTitle(Text(Printable(HostBaseName(shown_archive_)) + " \u2014 " + kAppTitle));
  }
}

void MainWindow::ShowProblems(const std::string& text) {
  if (!text.empty()) Services().show_problems(this, Text(text));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!job_) {
    event->accept();
    return;
  }
  event->ignore();
  close_when_done_ = true;
  job_->Cancel();
  ShowProgress();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Every drag is taken, so that a drop of something else can be refused
  // with a word in the hint line; nothing dropped is ever moved.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void MainWindow::dropEvent(QDropEvent* event) {
  Guarded([this, event] {
    const DroppedItems dropped = ReadDrop(*event->mimeData());
    if (dropped.paths.empty()) {
      event->ignore();
    } else {
      event->setDropAction(Qt::CopyAction);
      event->accept();
      // One archive dropped on an empty list is opened; Add... packs one instead.
      if (dropped.paths.size() == 1 && items_->count() == 0 && shown_archive_.empty() && !job_ &&
          IsArchiveFile(dropped.paths[0])) {
        ShowArchiveContents(dropped.paths[0]);
        return;
      }
      AddItems(dropped.paths);
      if (!shown_archive_.empty() && !job_) ShowItemsPage();
    }
    if (!dropped.has_urls) {
      SetHint(kNotFilesDropped);
    } else if (dropped.refused > 0) {
      SetHint(DescribeRefusedDrop(dropped.refused, dropped.first_refused));
    }
  });
}

}  // namespace qvn::qt_shell
