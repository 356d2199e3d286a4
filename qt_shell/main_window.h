// The main window: the item list fed by drops, Add... and the command
// line, Pack, Extract and Cancel, and the contents view of an archive with
// Extract, Extract to... and Extract selected. About is in the Help menu.
#pragma once

#include <QMainWindow>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QList>
#include <QTemporaryDir>
#include <QUrl>

#include "background_job.h"
#include "index/shared_index.h"
#include "replace_question.h"

class QLabel;
class QMenu;
class QMimeData;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace qvn::qt_shell {

class ContentsPage;
class ItemList;

class MainWindow final : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  // A running job is cancelled and waited for.
  ~MainWindow() override;

  // Adds rows for `paths` (full paths), as if dropped.
  void AddItems(const std::vector<std::string>& paths);
  // Reads the archive at `path` (a full path) and shows what it holds.
  void ShowArchiveContents(const std::string& path);
  // Extracts each of `archives` (full paths) beside itself, one after the
  // other (several top items into a new folder named after it, as Extract
  // on its contents does), then closes the window when
  // all went well; otherwise shows the one box of their problems first.
  void ExtractHere(std::vector<std::string> archives);
  // Lists `items` (full paths) and packs them as Pack does, proposing a name
  // made from the first; closes the window once the pack went well, or
  // when the chooser is cancelled.
  void PackThenClose(const std::vector<std::string>& items);

  bool job_running() const { return job_ != nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  enum class JobKind { kPack, kExtract, kContents };

  void BuildMenus();
  void BuildWidgets();

  // The commands, each run by Guarded.
  void RunPackCommand();
  void RunExtractCommand();
  void RunCancelCommand();
  void RunOpenCommand();
  void AddChosenFiles();
  void AddChosenFolder();
  void ExtractShownArchive();
  void ExtractShownArchiveTo();
  void ExtractSelected();
  void ExtractSelectedTo();
  // The next archive of ExtractHere; the end of them closes the window or shows the box.
  void NextExtractHere();
  // The folder chooser for an extraction; "" when cancelled.
  std::string ChooseFolderToExtractTo();
  // Where a chooser starts: the shown archive's folder, else the last one
  // used, else the current folder.
  std::string StartFolder() const;
  void ShowItemsPage();

  // Starts `work` as the window's one job.
  void StartJob(JobKind kind, BackgroundJob::Work work);
  // Extracts `archive` into `folder` (made first when `create_folder`),
  // only `members` unless empty, asking before an existing file is replaced.
  // With `keep_index`, the result keeps what the extraction read, to show.
  void StartExtract(const std::string& archive, const std::string& folder, bool create_folder,
                    std::vector<std::string> members, bool keep_index = false);
  // Extracts `archive` beside itself, or into a new folder named after it
  // when its top holds `several` items (found first by the job when not
  // known), asking before an existing file is replaced (ExtractBesideJob).
  void StartExtractBeside(const std::string& archive, std::optional<bool> several, bool keep_index = false);
  // The replace question of an extraction started now.
  PoseReplace ReplaceAsker();
  void OnJobEnded();
  // Asks the person whether to replace the existing file `path`, for the
  // running extraction, unless it no longer waits.
  void AskReplace(const std::string& path, JobAnswer<ReplaceAnswer> answer);
  // Closes the boxes of the job's questions still open, unanswered.
  void CloseJobQuestions();
  void ShowProgress();
  // Selects the row of the item the packer has begun, if any.
  void SelectPackedItem();
  // Shows `contents` of `archive` on the contents page; while `reading`,
  // rows come as the job reads them.
  void ShowContents(std::shared_ptr<const SharedIndex> contents, const std::string& archive, bool reading);
  // The hint's line for the contents page: counts, matches, selection.
  void ShowCounts();
  // Extracts the file `id` of the shown archive alone to a private
  // temporary folder, then opens it with the desktop's application.
  void OpenFile(ArchiveIndex::Id id);
  // The private folder of this window's temporaries, made at first use; null when it cannot be made.
  QTemporaryDir* Temporaries();
  // A drag of the selected rows: they are extracted to a private temporary
  // folder by a job, and the drag of their paths there goes out once it
  // ends (BeginPreparedDrag). A selection already extracted goes at once.
  void RequestDrag();
  // Drags the items extracted for the last drag; the hint says they are
  // ready when the button was let go before they were.
  void BeginPreparedDrag();
  void SetHint(const std::string& text);
  // The label beside the bar; hidden while `text` is empty.
  void SetTimeLeft(const QString& text);
  // Enables what may run now, on the page shown.
  void UpdateCommands();
  void UpdateTitle();
  void ShowProblems(const std::string& text);

  // Runs `command`; an exception it throws (out of memory, no thread for a
  // job) ends it with a box instead of reaching the event loop.
  template <typename Command>
  void Guarded(Command command);

  ItemList* items_ = nullptr;
  ContentsPage* contents_page_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QLabel* hint_ = nullptr;
  QProgressBar* progress_bar_ = nullptr;
  QLabel* time_left_ = nullptr;
  QPushButton* add_button_ = nullptr;
  QPushButton* back_button_ = nullptr;
  QPushButton* pack_button_ = nullptr;
  QPushButton* extract_button_ = nullptr;
  QPushButton* extract_to_button_ = nullptr;
  QPushButton* extract_selected_button_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  QAction* remove_action_ = nullptr;
  QAction* clear_action_ = nullptr;
  QAction* add_files_action_ = nullptr;
  QAction* add_folder_action_ = nullptr;
  QAction* open_action_ = nullptr;
  QAction* keep_attributes_action_ = nullptr;  // pack with times, permissions and links

  std::unique_ptr<BackgroundJob> job_;
  JobKind kind_ = JobKind::kPack;
  bool close_when_done_ = false;       // the window was closed while the job ran
  std::string contents_after_job_;     // an archive to show once the extraction ends
  std::string done_after_contents_;    // the extraction's hint line, shown with those contents

  // The archive the contents view shows, "" while the item list is shown,
  // and what it showed before a read that may turn out to be of no archive.
  std::string shown_archive_;
  std::shared_ptr<const SharedIndex> shown_contents_;
  std::string previous_archive_;
  std::shared_ptr<const SharedIndex> previous_contents_;
  ReadOutcome previous_read_;
  ReadOutcome shown_read_;
  // A file extracted to open, opened once its extraction ends.
  std::string file_to_open_;
  std::unique_ptr<QTemporaryDir> temporaries_;
  // The last drag's rows, of which archive, and the paths it carries;
  // whether their extraction is the job running.
  std::string drag_archive_;
  std::vector<std::string> drag_names_;
  QList<QUrl> drag_urls_;
  bool drag_extracting_ = false;
  std::string last_folder_;  // the folder of the last path chosen
  // --extract-here: the archives still to extract and the problems so far.
  // --pack: the window closes after its pack.
  std::vector<std::string> extract_here_;
  std::string extract_here_problems_;
  bool close_after_pack_ = false;
  bool close_after_extracts_ = false;
  int temporary_count_ = 0;
  std::string hint_text_;  // the hint line's own text for the page shown
};

}  // namespace qvn::qt_shell
