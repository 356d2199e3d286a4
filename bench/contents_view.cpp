// The Linux window's contents view on a large archive, offscreen: how soon
// the first rows show, when all of them are in, the longest time the
// window's thread went without answering meanwhile, and the resident
// memory; and Select All + Extract Selected against Extract of the whole.
// bench/contents_view.sh runs it.
//
//   qvn_contents_bench make ARCHIVE RECORDS    an archive of RECORDS files, 1,000 a folder
//   qvn_contents_bench open ARCHIVE            "first_rows_ms all_ms longest_stall_ms rss_mib peak_mib"
//   qvn_contents_bench extract ARCHIVE all|selected
//                                              "ms" of the window's Extract (beside the archive),
//                                              of the whole or of every row selected
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "contents_model.h"
#include "contents_page.h"
#include "contents_view.h"
#include "format/record_format.h"
#include "main_window.h"
#include "window_services.h"

namespace {

using qvn::qt_shell::ContentsPage;
using qvn::qt_shell::MainWindow;

int Make(const std::string& archive, long records) {
  gzFile out = gzopen(archive.c_str(), "wb6");
  if (out == nullptr) return 1;
  std::string chunk;
  for (long i = 0; i < records; ++i) {
    const std::string folder = "folder" + std::to_string(i / 1000);
    if (i % 1000 == 0) qvn::AppendFolderRecord(folder, chunk);
    qvn::AppendFileRecordHead(folder + "\\file" + std::to_string(i % 1000) + ".txt", 1, chunk);
    chunk += 'x';
    if (chunk.size() > (1 << 20)) {
      gzwrite(out, chunk.data(), static_cast<unsigned>(chunk.size()));
      chunk.clear();
    }
  }
  chunk += 'e';
  gzwrite(out, chunk.data(), static_cast<unsigned>(chunk.size()));
  return gzclose(out) == Z_OK ? 0 : 1;
}

// "VmRSS" or "VmHWM" of this process, in MiB.
double MemoryMib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
  }
  return 0;
}

// Runs the event loop until `done` holds, looking every millisecond.
template <typename Done>
void RunUntil(Done done) {
  while (!done()) QApplication::processEvents(QEventLoop::AllEvents, 1);
}

int Open(const std::string& archive) {
  MainWindow window;
  window.show();
  auto* page = window.findChild<ContentsPage*>("contents_page");
  QElapsedTimer clock;
  qint64 first_rows = -1, last_tick = 0, longest_stall = 0;
  // A tick every 10 ms: the longest gap between two is how long the window went without answering.
  QTimer ticks;
  ticks.setInterval(10);
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest_stall = std::max(longest_stall, now - last_tick);
    last_tick = now;
  });
  clock.start();
  ticks.start();
  window.ShowArchiveContents(archive);
  RunUntil([&] {
    if (first_rows < 0 && page->model() != nullptr && page->model()->rowCount() > 0) first_rows = clock.elapsed();
    return !window.job_running();
  });
  const qint64 all = clock.elapsed();
  std::printf("%lld %lld %lld %.1f %.1f\n", static_cast<long long>(first_rows), static_cast<long long>(all),
              static_cast<long long>(longest_stall), MemoryMib("VmRSS"), MemoryMib("VmHWM"));
  return 0;
}

int Extract(const std::string& archive, bool selected) {
  // Every existing file is replaced without a question.
  qvn::qt_shell::Services().ask_replace_file = [](QWidget*, const QString&, const qvn::qt_shell::ReplaceAnswered& answered) {
    answered(qvn::ReplaceAnswer::kReplaceAll);
  };
  MainWindow window;
  window.show();
  window.ShowArchiveContents(archive);
  RunUntil([&] { return !window.job_running(); });
  auto* page = window.findChild<ContentsPage*>("contents_page");
  QElapsedTimer clock;
  clock.start();
  if (selected) {
    page->view()->selectAll();
    window.findChild<QPushButton*>("extract_selected")->click();
  } else {
    window.findChild<QPushButton*>("extract")->click();
  }
  RunUntil([&] { return !window.job_running(); });
  std::printf("%lld\n", static_cast<long long>(clock.elapsed()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "make") return Make(argv[2], std::stol(argv[3]));
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "open") return Open(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "extract") return Extract(argv[2], std::string(argv[3]) == "selected");
  std::cerr << "usage: qvn_contents_bench make ARCHIVE RECORDS | open ARCHIVE | extract ARCHIVE all|selected\n";
  return 2;
}
