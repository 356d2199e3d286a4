// The window's calls that wait for a person (the choosers and the boxes)
// and the engine's jobs. They sit behind this one program-wide table so
// that tests can answer them instead of a person, and stand in for a job
// that runs as long as the test wants; the program fills it with Qt's own
// dialogs and the engine's jobs.
//
// Every chooser and box is called on the window's thread; the engine's
// jobs on a job's worker thread, with its cancel flag.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive_contents.h"
#include "engine_jobs.h"
#include "platform/file_system.h"
#include "replace_question.h"

class QWidget;

namespace qvn::qt_shell {

// The engine's jobs (engine_jobs.h) come first; the boxes and choosers follow.
// The property (true) of a box that a job's question opens, a child of the
// window: the window closes such a box, unanswered, when the job ends or
// is cancelled, so that no question outlives its job.
inline constexpr char kJobQuestionProperty[] = "qvn_job_question";

// Called once with a replace question's answer (see ask_replace_file).
using ReplaceAnswered = std::function<void(std::optional<ReplaceAnswer> answer)>;

struct WindowServices : EngineJobs {
  // The choosers give full paths, or nothing when cancelled; each starts
  // in `start`, a folder (the Save chooser: the name it proposes, in its
  // folder). The Save chooser asks before it accepts the name of an
  // existing file.
  std::function<QString(QWidget* owner, const QString& start)> choose_archive_to_open;
  std::function<QString(QWidget* owner, const QString& start)> choose_archive_to_save;
  std::function<QStringList(QWidget* owner, const QString& start)> choose_files_to_add;
  std::function<QString(QWidget* owner, const QString& start)> choose_folder_to_add;
  // A folder to extract into; one typed that does not exist yet is taken,
  // and made by the extraction.
  std::function<QString(QWidget* owner, const QString& start)> choose_folder_to_extract_to;

  // The box after a job that did not go entirely well: a warning with OK.
  std::function<void(QWidget* owner, const QString& text)> show_problems;
  // A question with Yes and No; true for Yes.
  std::function<bool(QWidget* owner, const QString& question)> ask_yes_no;
  std::function<void(QWidget* owner, const QString& text)> show_about;
  // Asks whether the existing file named in `question` is to be replaced,
  // and whether the answer holds for the rest of the job. Returns at once,
  // with no event loop of its own: `answered` is called later on the
  // window's thread with the answer, nothing to stop the whole extraction
  // (Cancel, or Escape). A box it shows is a window-modal child of `owner`
  // with kJobQuestionProperty, which the window may close unanswered.
  std::function<void(QWidget* owner, const QString& question, ReplaceAnswered answered)> ask_replace_file;

  // Whether something stands at the item list's `path`; called on a thread
  // of its own, since it may wait (a stalled network mount).
  std::function<bool(const std::string& path)> look_up_item = [](const std::string& path) {
    return SomethingStandsAt(HostFileSystem(), path);
  };
  // The window's own job: what an archive holds, for the contents view.
  std::function<ReadOutcome(ReadableFile& archive, const JobOptions& options, SharedIndex& index)> read_contents =
      ReadContents;
  // Opens a file extracted for it with the desktop's application for it; false when none could be started.
  std::function<bool(const QUrl& file)> open_with_desktop;
};

// The table in use; starts with Qt's dialogs.
WindowServices& Services();

}  // namespace qvn::qt_shell
