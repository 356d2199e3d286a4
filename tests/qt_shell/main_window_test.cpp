// The Linux window, driven offscreen through Qt Test: the real MainWindow
// with its real widgets, the choosers and boxes answered by the test
// through Services(), and jobs on the window's worker thread with the real
// engine or with a stand-in that blocks until the test lets it go.
#include <unistd.h>

#include <QAction>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <set>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "blocking_engine.h"
#include "command_line.h"
#include "contents_model.h"
#include "contents_view.h"
#include "extract/extractor.h"
#include "index/shared_index.h"
#include "read/archive_reader.h"
#include "item_list.h"
#include "main_window.h"
#include "pack/packer.h"
#include "platform/file_system.h"
#include "progress_text.h"
#include "qvn_version.h"
#include "test_support.h"
#include "window_services.h"
#include "window_text.h"

// Failure messages show the strings compared.
namespace QTest {
template <>
inline char* toString(const std::string& text) {
  return qstrdup(text.c_str());
}
template <>
inline char* toString(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += "\n  " + line;
  return qstrdup(joined.c_str());
}
}  // namespace QTest

namespace qvn::qt_shell {
namespace {

using test::BlockingEngine;
using test::ListTree;
using test::ReadWholeFile;
using test::ScratchFolder;
using test::WriteWholeFile;

constexpr int kWaitMs = 20000;

QString Q(const std::string& text) { return QString::fromStdString(text); }

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // A fresh window, shown, with every chooser and box answered by the test.
  void OpenWindow() {
    window = std::make_unique<MainWindow>();
    items = window->findChild<ItemList*>("items");
    contents = window->findChild<ContentsView*>("contents");
    hint = window->findChild<QLabel*>("hint");
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
  }

  QPushButton* Button(const char* name) { return window->findChild<QPushButton*>(name); }
  QAction* Action(const char* name) { return window->findChild<QAction*>(name); }
  std::string Hint() { return hint->text().toStdString(); }
  bool Running() { return window->job_running(); }
  bool WaitForJobEnd() { return QTest::qWaitFor([this] { return !Running(); }, kWaitMs); }

  void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
  void ClickAndWait(const char* name) {
    Click(name);
    QVERIFY(WaitForJobEnd());
  }
  // Presses Alt+`key` where the focus is and waits until the button `name`
  // has been clicked by it: a mnemonic clicks a moment after the key, as a
  // press shows. The command the button runs has begun by then.
  bool PressMnemonic(Qt::Key key, const char* name) {
    QSignalSpy clicked(Button(name), &QPushButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
    return clicked.wait(kWaitMs);
  }

  // Drops `data` on the window's middle as a drag and drop would; returns
  // whether the drop was accepted.
  bool Drop(QMimeData* data) {
    const QPoint at = window->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    const bool accepted = drop.isAccepted();
    // Nothing dropped is ever moved away from where it came from.
    if (accepted) drop_actions.push_back(drop.dropAction());
    delete data;
    return accepted;
  }

  bool DropPaths(const std::vector<std::string>& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& path : paths) urls.push_back(QUrl::fromLocalFile(Q(path)));
    data->setUrls(urls);
    return Drop(data);
  }

  std::vector<std::string> Rows() { return items->Paths(); }
  std::vector<std::string> ShownRows() {
    std::vector<std::string> rows;
    for (int i = 0; i < items->count(); ++i) rows.push_back(items->item(i)->text().toStdString());
    return rows;
  }
  QAbstractItemModel* Model() { return contents->model(); }
  // Every row of the contents, depth first in the rows' order, as "path |
  // kind | size" with the names on its way joined by '/'.
  std::vector<std::string> ContentsRows() {
    std::vector<std::string> rows;
    WalkRows({}, "", [&](const QModelIndex& row, const std::string& path) {
      const QString kind = Model()->index(row.row(), ContentsModel::kKindColumn, row.parent()).data().toString();
      const QString size = Model()->index(row.row(), ContentsModel::kSizeColumn, row.parent()).data().toString();
      rows.push_back(path + " | " + kind.toStdString() + " | " + size.toStdString());
    });
    return rows;
  }
  template <typename Visit>
  void WalkRows(const QModelIndex& parent, const std::string& above, Visit&& visit) {
    if (Model() == nullptr) return;
    for (int i = 0; i < Model()->rowCount(parent); ++i) {
      const QModelIndex row = Model()->index(i, 0, parent);
      const std::string path = (above.empty() ? "" : above + "/") + row.data().toString().toStdString();
      visit(row, path);
      WalkRows(row, path, visit);
    }
  }
  int RowsShown() {
    int rows = 0;
    WalkRows({}, "", [&](const QModelIndex&, const std::string&) { ++rows; });
    return rows;
  }
  // Selects the rows whose paths (as ContentsRows gives them) are among `paths`, and no other.
  void SelectRows(const std::set<std::string>& paths) {
    contents->selectionModel()->clearSelection();
    WalkRows({}, "", [&](const QModelIndex& row, const std::string& path) {
      if (paths.count(path) != 0) {
        contents->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
      }
    });
  }

  // scratch/src holds docs/a.txt ("abc"), docs/img/ and note.txt ("n").
  void MakeTree() {
    test::MakeFolder(scratch->path() + "/src/docs/img");
    WriteWholeFile(*scratch / "src/docs/a.txt", "abc");
    WriteWholeFile(*scratch / "src/note.txt", "n");
  }

  std::unique_ptr<ScratchFolder> scratch;
  std::unique_ptr<MainWindow> window;
  ItemList* items = nullptr;
  ContentsView* contents = nullptr;
  QLabel* hint = nullptr;

  std::string save_answer, open_answer, folder_answer;
  std::vector<std::string> files_answer;
  bool yes_answer = false;
  int save_calls = 0, open_calls = 0, questions = 0;
  std::vector<std::string> boxes;
  std::vector<std::string> replace_questions;
  std::vector<std::string> chooser_starts;  // where each chooser started
  std::function<std::optional<ReplaceAnswer>(const std::string&)> replace_answer = [](const std::string&) {
    return ReplaceAnswer::kReplace;
  };
  WindowServices saved;
  std::unique_ptr<BlockingEngine> engine;
  std::vector<Qt::DropAction> drop_actions;

 private slots:
  void init() {
    saved = Services();
    scratch = std::make_unique<ScratchFolder>();
    save_answer = open_answer = folder_answer = {};
    files_answer.clear();
    yes_answer = false;
    save_calls = open_calls = questions = 0;
    boxes.clear();
    replace_questions.clear();
    chooser_starts.clear();
    drop_actions.clear();
    replace_answer = [](const std::string&) -> std::optional<ReplaceAnswer> { return ReplaceAnswer::kReplace; };
    QSettings().remove("pack/keep_attributes");  // the choice starts unmade in every case
    Services().choose_archive_to_save = [this](QWidget*, const QString& start) {
      chooser_starts.push_back(start.toStdString());
      ++save_calls;
      return Q(save_answer);
    };
    Services().choose_archive_to_open = [this](QWidget*, const QString& start) {
      chooser_starts.push_back(start.toStdString());
      ++open_calls;
      return Q(open_answer);
    };
    Services().choose_files_to_add = [this](QWidget*, const QString& start) {
      chooser_starts.push_back(start.toStdString());
      QStringList chosen;
      for (const std::string& file : files_answer) chosen.push_back(Q(file));
      return chosen;
    };
    Services().choose_folder_to_add = [this](QWidget*, const QString& start) {
      chooser_starts.push_back(start.toStdString()); return Q(folder_answer); };
    Services().choose_folder_to_extract_to = [this](QWidget*, const QString& start) {
      chooser_starts.push_back(start.toStdString()); return Q(folder_answer); };
    Services().show_problems = [this](QWidget*, const QString& text) { boxes.push_back(text.toStdString()); };
    Services().ask_yes_no = [this](QWidget*, const QString& text) {
      ++questions;
      boxes.push_back(text.toStdString());
      return yes_answer;
    };
    Services().show_about = [this](QWidget*, const QString& text) { boxes.push_back(text.toStdString()); };
    Services().ask_replace_file = [this](QWidget*, const QString& text, const ReplaceAnswered& answered) {
      replace_questions.push_back(text.toStdString());
      answered(replace_answer(text.toStdString()));
    };
    OpenWindow();
  }

  void cleanup() {
    if (engine) engine->Release();
    window.reset();
    engine.reset();
    Services() = saved;
    scratch.reset();
  }

  void StartsWithTheListFocusedAndTheCommandsNamed() {
    QCOMPARE(window->windowTitle(), QString("QVN Builder"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(items));
    QCOMPARE(Hint(), std::string(kHintText));
    QCOMPARE(Button("pack")->text(), QString("&Pack"));
    QCOMPARE(Button("extract")->text(), QString("&Extract"));
    QCOMPARE(Button("cancel")->text(), QString("&Cancel"));
    QVERIFY(Button("add")->isVisible());
    QVERIFY(!Button("extract_selected")->isVisible());
    QStringList menus;
    for (QAction* menu : window->menuBar()->actions()) menus.push_back(menu->text());
    QCOMPARE(menus, QStringList({"&File", "&Help"}));
    // Every command of either page has its Alt key, and no two share one.
    QStringList keys;
    for (QAction* menu : window->menuBar()->actions()) keys.push_back(QKeySequence::mnemonic(menu->text()).toString());
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
      keys.push_back(QKeySequence::mnemonic(button->text()).toString());
      QVERIFY2(!keys.back().isEmpty(), qPrintable(button->text()));
    }
    QCOMPARE(keys.size(), 9);
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    // And so has every item of each menu, within its menu.
    for (QAction* menu : window->menuBar()->actions()) {
      QStringList letters;
      for (QAction* item : menu->menu()->actions()) {
        if (item->isSeparator()) continue;
        letters.push_back(QKeySequence::mnemonic(item->text()).toString());
        QVERIFY2(!letters.back().isEmpty(), qPrintable(item->text()));
      }
      QVERIFY2(QSet<QString>(letters.begin(), letters.end()).size() == letters.size(), qPrintable(letters.join(' ')));
    }
    Action("about")->trigger();
    QCOMPARE(boxes.size(), std::size_t{1});
    QVERIFY(boxes[0].rfind("QVN Builder " QVN_VERSION "\n", 0) == 0);
    QVERIFY(boxes[0].find("MIT License") != std::string::npos);
  }

  void DropsOfLocalFilesAndFoldersAreListedAndOthersRefused() {
    MakeTree();
    QVERIFY(DropPaths({*scratch / "src/docs", *scratch / "src/note.txt", *scratch / "src/gone"}));
    QCOMPARE(Rows(), (std::vector<std::string>{*scratch / "src/docs", *scratch / "src/note.txt", *scratch / "src/gone"}));
    // Looked up off the window's thread: the mark comes once the answer does.
    QTRY_COMPARE(ShownRows()[2], *scratch / "src/gone" + "  (not found)");
    QCOMPARE(items->item(0)->data(ItemList::kMissingRole).toBool(), false);
    QCOMPARE(items->item(2)->data(ItemList::kMissingRole).toBool(), true);
    QCOMPARE(Hint(), std::string(kHintText));

    // A folder's URL may end in a separator; a name's bytes need not be UTF-8.
    auto* mixed = new QMimeData;
    mixed->setUrls({QUrl("file://" + Q(*scratch / "src/docs/")), QUrl("https://example.org/f.txt"),
                    QUrl::fromEncoded("file://" + QByteArray::fromStdString(scratch->path()) + "/caf%E9")});
    QVERIFY(Drop(mixed));
    QCOMPARE(Rows().size(), std::size_t{5});
    QCOMPARE(Rows()[3], *scratch / "src/docs");
    QCOMPARE(Rows()[4], scratch->path() + "/caf\xE9");
    QTRY_COMPARE(ShownRows()[4], scratch->path() + "/caf\\xe9  (not found)");
    QCOMPARE(Hint(), std::string("Not added: https://example.org/f.txt is not a local file or folder"));

    auto* remote = new QMimeData;
    remote->setUrls({QUrl("sftp://host/a"), QUrl("file://otherhost/b")});
    QVERIFY(!Drop(remote));
    QCOMPARE(Hint(), std::string("Not added: 2 dropped items are not local files or folders"));

    auto* text = new QMimeData;
    text->setText("just some words");
    QVERIFY(!Drop(text));
    QCOMPARE(Hint(), std::string(kNotFilesDropped));
    QCOMPARE(Rows().size(), std::size_t{5});
    QCOMPARE(drop_actions, (std::vector<Qt::DropAction>{Qt::CopyAction, Qt::CopyAction}));
  }


  void ARowIsShownAtOnceAndMarkedWhenItsLookUpAnswers() {
    // Look-ups that wait until let go, as on a stalled network mount (at
    // most 10 s, so that a look-up made on the window's thread fails the
    // case instead of hanging it).
    struct Gate {
      std::mutex mutex;
      std::condition_variable changed;
      bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    Services().look_up_item = [gate](const std::string& path) {
      std::unique_lock lock(gate->mutex);
      gate->changed.wait_for(lock, std::chrono::seconds(10), [&gate] { return gate->open; });
      return path.find("gone") == std::string::npos;
    };
    window->AddItems({"/stalled/there", "/stalled/gone", "/stalled/removed-gone", "/stalled/last-gone"});
    QCOMPARE(ShownRows(), (std::vector<std::string>{"/stalled/there", "/stalled/gone", "/stalled/removed-gone",
                                                    "/stalled/last-gone"}));
    // A row removed before its answer comes: the answer goes nowhere.
    items->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
    items->RemoveSelected();
    {
      const std::lock_guard lock(gate->mutex);
      gate->open = true;
    }
    gate->changed.notify_all();
    // The answers come in order: the last one marked, all have come.
    QTRY_COMPARE(ShownRows()[2], std::string("/stalled/last-gone  (not found)"));
    QCOMPARE(ShownRows(), (std::vector<std::string>{"/stalled/there", "/stalled/gone  (not found)",
                                                    "/stalled/last-gone  (not found)"}));
  }
  void CommandLineWordsBecomeRowsOrOpenALoneArchive() {
    const struct {
      std::vector<const char*> argv;
      std::vector<std::string> words;
      bool help, version;
      std::string unknown;
    } lines[] = {
        {{"qvn-builder"}, {}, false, false, ""},
        {{"qvn-builder", "a", "", "-", "b c"}, {"a", "-", "b c"}, false, false, ""},
        {{"qvn-builder", "--help", "x"}, {"x"}, true, false, ""},
        {{"qvn-builder", "--version"}, {}, false, true, ""},
        {{"qvn-builder", "-k", "--nope", "x"}, {"x"}, false, false, "-k"},
        {{"qvn-builder", "--", "--help", "-k"}, {"--help", "-k"}, false, false, ""},
    };
    for (const auto& line : lines) {
      const CommandLine read = ReadCommandLine(static_cast<int>(line.argv.size()), line.argv.data());
      QCOMPARE(read.words, line.words);
      QCOMPARE(read.help, line.help);
      QCOMPARE(read.version, line.version);
      QCOMPARE(read.unknown, line.unknown);
    }

    MakeTree();
    QVERIFY(PackItems({*scratch / "src/note.txt"}, *scratch / "a.QVN").written);
    // Items, relative ones against the current folder, an archive among them an item too.
    OpenFromCommandLine(*window, {"src/docs", *scratch / "src/note.txt", "a.QVN"}, scratch->path());
    QCOMPARE(Rows(), (std::vector<std::string>{*scratch / "src/docs", *scratch / "src/note.txt", *scratch / "a.QVN"}));
    QCOMPARE(window->windowTitle(), QString("QVN Builder"));
    // A lone name ending in .qvn that is no file stays an item.
    items->clear();
    OpenFromCommandLine(*window, {"gone.qvn"}, scratch->path());
    QCOMPARE(Rows(), std::vector<std::string>{*scratch / "gone.qvn"});
    // A lone archive is shown.
    items->clear();
    OpenFromCommandLine(*window, {"a.QVN"}, scratch->path());
    QVERIFY(WaitForJobEnd());
    QVERIFY(Rows().empty());
    QCOMPARE(window->windowTitle(), QString("a.QVN \u2014 QVN Builder"));
    QCOMPARE(ContentsRows(), std::vector<std::string>{"note.txt | File | 1 B"});
  }

  void AddAppendsChosenFilesAndFolders() {
    MakeTree();
    files_answer = {*scratch / "src/note.txt", *scratch / "src/docs/a.txt"};
    Action("add_files")->trigger();
    folder_answer = *scratch / "src/docs";
    Action("add_folder")->trigger();
    folder_answer = "";
    Action("add_folder")->trigger();
    QCOMPARE(Rows(), (std::vector<std::string>{*scratch / "src/note.txt", *scratch / "src/docs/a.txt",
                                                *scratch / "src/docs"}));
  }

  void RowsAreRemovedByDeleteAndTheListCleared() {
    window->AddItems({"/a", "/b", "/c", "/d"});
    items->setCurrentRow(1);
    items->item(2)->setSelected(true);
    items->setFocus();
    QTest::keyClick(items, Qt::Key_Delete);
    QCOMPARE(Rows(), (std::vector<std::string>{"/a", "/d"}));
    QCOMPARE(items->contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(items->actions().contains(Action("remove")));
    Action("clear")->trigger();
    QVERIFY(Rows().empty());
  }

  void PackWritesTheArchiveAndAsksBeforeReplacingTheFinalName() {
    MakeTree();
    QVERIFY(DropPaths({*scratch / "src/docs", *scratch / "src/note.txt"}));
    Click("pack");
    QCOMPARE(save_calls, 1);
    QVERIFY(!Running());  // cancelled chooser: nothing starts
    QCOMPARE(ListTree(scratch->path()).size(), std::size_t{5});

    save_answer = *scratch / "backup";
    ClickAndWait("pack");
    QVERIFY(boxes.empty());
    QCOMPARE(items->currentRow(), 1);
    QCOMPARE(Hint(), "Packed 2 files and 2 folders (4 B) into " + *scratch / "backup.qvn");
    test::MakeFolder(*scratch / "x");
    QVERIFY(ExtractArchiveInto(*scratch / "backup.qvn", *scratch / "x").complete());
    QCOMPARE(ListTree(*scratch / "x"), (std::vector<std::string>{"docs/", "docs/a.txt", "docs/img/", "note.txt"}));

    // The final name exists and the chooser did not ask about it: the window does.
    WriteWholeFile(*scratch / "backup.qvn", "old");
    ClickAndWait("pack");
    QCOMPARE(questions, 1);
    QVERIFY(boxes[0].find(*scratch / "backup.qvn") != std::string::npos);
    QCOMPARE(ReadWholeFile(*scratch / "backup.qvn"), std::string("old"));
    yes_answer = true;
    ClickAndWait("pack");
    QCOMPARE(questions, 2);
    QVERIFY(ReadWholeFile(*scratch / "backup.qvn") != "old");
    // A name chosen with the suffix, in any case, was the chooser's to ask about.
    save_answer = *scratch / "backup.QVN";
    ClickAndWait("pack");
    QCOMPARE(questions, 2);
    QVERIFY(test::PathExists(*scratch / "backup.QVN"));
  }

  void KeepDatesPermissionsAndLinksIsRememberedAndPacksThem() {
    MakeTree();
    QVERIFY(::symlink("a.txt", (*scratch / "src/docs/link").c_str()) == 0);
    QAction* keep = Action("keep_attributes");
    QVERIFY(keep && keep->isCheckable());
    QVERIFY(!keep->isChecked());
    keep->trigger();
    window.reset();
    OpenWindow();  // the next run remembers it
    QVERIFY(Action("keep_attributes")->isChecked());
    QVERIFY(DropPaths({*scratch / "src/docs"}));
    save_answer = *scratch / "kept";
    ClickAndWait("pack");
    QVERIFY(boxes.empty());
    test::MakeFolder(*scratch / "x");
    QVERIFY(ExtractArchiveInto(*scratch / "kept.qvn", *scratch / "x").complete());
    PathInfo info;
    QVERIFY(HostFileSystem().LookUpNotFollowing(*scratch / "x/docs/link", info).ok());
    QCOMPARE(info.kind, EntryKind::kLink);
    // Extracted in the window, its contents show when each item was modified.
    open_answer = *scratch / "kept.qvn";
    Click("extract");
    QVERIFY(QTest::qWaitFor([this] { return window->windowTitle() == "kept.qvn \u2014 QVN Builder"; }, kWaitMs));
    QVERIFY(WaitForJobEnd());
    // The column comes with the first record read that carries a time.
    QVERIFY(QTest::qWaitFor([this] { return !contents->isColumnHidden(ContentsModel::kModifiedColumn); }, kWaitMs));
    const QString modified = Model()->index(0, ContentsModel::kModifiedColumn).data().toString();
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$").match(modified).hasMatch(),
             qPrintable(modified));
    Action("keep_attributes")->trigger();
    QVERIFY(!QSettings().value("pack/keep_attributes").toBool());
  }

  void PackWithAnEmptyListOpensNoChooser() {
    Click("pack");
    QCOMPARE(save_calls, 0);
  }

  void PackProblemsShowOneBox() {
    WriteWholeFile(*scratch / "f", "x");
    window->AddItems({*scratch / "missing", *scratch / "f"});
    save_answer = *scratch / "a";
    ClickAndWait("pack");
    QCOMPARE(boxes.size(), std::size_t{1});
    QVERIFY(boxes[0].rfind("The archive was written, but not everything is in it as it was:\n\n", 0) == 0);
    QVERIFY(boxes[0].find(*scratch / "missing") != std::string::npos);
    QCOMPARE(Hint(), std::string(kHintText));
  }

  void WhileAPackRunsTheWindowShowsProgressAndTakesDrops() {
    engine = std::make_unique<BlockingEngine>();
    engine->Install(Services());
    engine->pack_bytes = 400;
    test::MakeFolder(*scratch / "d\u00f6cs");
    WriteWholeFile(*scratch / "d\u00f6cs/a", std::string(600, 'a'));
    WriteWholeFile(*scratch / "note", std::string(400, 'n'));
    window->AddItems({*scratch / "d\u00f6cs", *scratch / "note"});
    save_answer = *scratch / "out";
    Click("pack");
    QVERIFY(engine->WaitUntilBlocked());
    QVERIFY(QTest::qWaitFor([this] { return Hint() == "Packing d\u00f6cs: 400 B of 1000 B (40 %)"; }, kWaitMs));
    QVERIFY(QTest::qWaitFor([this] { return items->currentRow() == 0; }, kWaitMs));
    QCOMPARE(items->selectedItems(), QList<QListWidgetItem*>{items->item(0)});
    QCOMPARE(window->findChild<QProgressBar*>("progress")->value(), 400);
    QVERIFY(!Button("pack")->isEnabled());
    QVERIFY(!Button("extract")->isEnabled());
    QVERIFY(Button("cancel")->isEnabled());

    // Rows for the next job are still taken; none is removed while the packer counts them.
    QVERIFY(DropPaths({*scratch / "later"}));
    items->setFocus();
    QTest::keyClick(items, Qt::Key_Delete);
    Action("clear")->trigger();
    QCOMPARE(Rows().size(), std::size_t{3});
    Click("pack");
    Click("extract");
    QCOMPARE(save_calls, 1);
    QCOMPARE(open_calls, 0);

    engine->Release();
    QVERIFY(WaitForJobEnd());
    QCOMPARE(engine->packed_items, (std::vector<std::string>{*scratch / "d\u00f6cs", *scratch / "note"}));
    QVERIFY(Button("pack")->isEnabled());
    QVERIFY(boxes.empty());
    QCOMPARE(window->findChild<QLabel*>("time_left")->text(), QString());
  }

  void CancelStopsThePackAndLeavesNoArchiveNorTemporary() {
    // The real packer, started only once Cancel is pressed, so that it stops at its first check.
    Services().pack_items = [](const std::vector<std::string>& paths, const std::string& archive,
                               const PackOptions& options) {
      while (!options.cancel->requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return PackItems(paths, archive, options);
    };
    MakeTree();
    WriteWholeFile(*scratch / "out.qvn", "older archive");
    window->AddItems({*scratch / "src"});
    save_answer = *scratch / "out.qvn";
    Click("pack");
    QVERIFY(Running());
    QVERIFY(PressMnemonic(Qt::Key_C, "cancel"));
    QCOMPARE(Hint(), std::string(kCancellingText));
    QVERIFY(WaitForJobEnd());
    QVERIFY(window->isVisible());
    QCOMPARE(boxes, std::vector<std::string>{"The archive was not written.\n\n" + *scratch / "out.qvn" +
                                             ": packing was cancelled"});
    QCOMPARE(ListTree(scratch->path()),
             (std::vector<std::string>{"out.qvn", "src/", "src/docs/", "src/docs/a.txt", "src/docs/img/",
                                       "src/note.txt"}));
    QCOMPARE(ReadWholeFile(*scratch / "out.qvn"), std::string("older archive"));
    // With no job running, Cancel ends the program.
    Click("cancel");
    QVERIFY(!window->isVisible());
  }

  void ClosingDuringAJobCancelsItAndClosesOnceItHasStopped() {
    engine = std::make_unique<BlockingEngine>();
    engine->Install(Services());
    window->AddItems({*scratch / "x"});
    save_answer = *scratch / "out";
    Click("pack");
    QVERIFY(engine->WaitUntilBlocked());
    window->close();
    QVERIFY(window->isVisible());  // only once the worker has stopped
    QVERIFY(QTest::qWaitFor([this] { return !window->isVisible(); }, kWaitMs));
    QVERIFY(!Running());
    QVERIFY(boxes.empty());
  }

  void ExtractShowsTheShareReadAndACancelSaysWhatStays() {
    engine = std::make_unique<BlockingEngine>();
    engine->Install(Services());
    engine->extract_reads = 450;
    WriteWholeFile(*scratch / "a.qvn", std::string(1000, 'x'));
    open_answer = *scratch / "a.qvn";
    QVERIFY(PressMnemonic(Qt::Key_E, "extract"));
    QVERIFY(engine->WaitUntilBlocked());
    QVERIFY(QTest::qWaitFor([this] { return Hint() == "Extracting: 45 % of the archive read"; }, kWaitMs));
    Click("cancel");
    QVERIFY(WaitForJobEnd());
    QCOMPARE(engine->extract_folder, scratch->path());
    QCOMPARE(boxes, std::vector<std::string>{"Extraction cancelled after 312 files.\nWhat was extracted stays in " +
                                             scratch->path() + ".\n"});
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QString("QVN Builder"));  // a cancelled extraction shows no contents
  }

  void ExtractRecreatesTheTreeBesideTheArchiveThenShowsItsContents() {
    MakeTree();
    test::MakeFolder(*scratch / "there");
    QVERIFY(PackItems({*scratch / "src/docs", *scratch / "src/note.txt"}, *scratch / "there/a.qvn").written);
    open_answer = *scratch / "there/a.qvn";
    Click("extract");
    QCOMPARE(open_calls, 1);
    QVERIFY(QTest::qWaitFor([this] { return window->windowTitle() == "a.qvn \u2014 QVN Builder"; }, kWaitMs));
    QVERIFY(WaitForJobEnd());
    QVERIFY(boxes.empty());
    // Two items at its top: they go into a new folder named after the archive.
    QCOMPARE(ReadWholeFile(*scratch / "there/a/docs/a.txt"), std::string("abc"));
    // The rows come in the archive's order, which is the packer's to choose.
    std::vector<std::string> rows = ContentsRows();
    std::sort(rows.begin(), rows.end());
    QCOMPARE(rows, (std::vector<std::string>{"docs | Folder | 3 B", "docs/a.txt | File | 3 B",
                                             "docs/img | Folder | 0 B", "note.txt | File | 1 B"}));
    QCOMPARE(Hint(), "Extracted 2 files and 2 folders into " + *scratch / "there/a");
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(contents));
    QVERIFY(contents->isColumnHidden(ContentsModel::kModifiedColumn));  // the archive keeps no times
    QVERIFY(Button("extract_selected")->isVisible());
    QVERIFY(!Button("extract_selected")->isEnabled());  // nothing selected yet
    QVERIFY(!Button("pack")->isVisible());
    // Back to the list, which kept its rows.
    Click("back");
    QCOMPARE(window->windowTitle(), QString("QVN Builder"));
    QCOMPARE(Hint(), std::string(kHintText));
    // Again: the folder of that name stands, so the next one is made.
    Click("extract");
    QVERIFY(WaitForJobEnd());
    QVERIFY(boxes.empty());
    QCOMPARE(ReadWholeFile(*scratch / "there/a (2)/note.txt"), std::string("n"));
  }

  void TheContentsViewExtractsTheSelectionOrAllIntoAChosenFolder() {
    MakeTree();
    WriteWholeFile(*scratch / "src/docs/[b]*.txt", "wild");
    QVERIFY(PackItems({*scratch / "src/docs", *scratch / "src/note.txt"}, *scratch / "a.qvn").written);
    window->ShowArchiveContents(*scratch / "a.qvn");
    QVERIFY(QTest::qWaitFor([this] { return RowsShown() == 5; }, kWaitMs));
    QVERIFY(WaitForJobEnd());
    QCOMPARE(Hint(), std::string("3 files and 2 folders, 8 B in all"));
    QVERIFY(window->findChild<QLabel*>("ends")->isHidden());
    // A name with pattern characters selects itself alone.
    SelectRows({"docs/[b]*.txt", "note.txt"});
    QCOMPARE(Hint(), std::string("3 files and 2 folders, 8 B in all; 2 selected (5 B)"));
    QVERIFY(Button("extract_selected")->isEnabled());
    QVERIFY(PressMnemonic(Qt::Key_S, "extract_selected"));
    QVERIFY(WaitForJobEnd());
    QVERIFY(boxes.empty());
    QCOMPARE(ListTree(scratch->path()), (std::vector<std::string>{"a.qvn", "docs/", "docs/[b]*.txt", "note.txt", "src/",
                                                                  "src/docs/", "src/docs/[b]*.txt", "src/docs/a.txt",
                                                                  "src/docs/img/", "src/note.txt"}));

    // Extract to... makes the folder chosen, and the ones above it.
    folder_answer = *scratch / "new/deeper";
    Click("extract_to");
    QVERIFY(WaitForJobEnd());
    QVERIFY(boxes.empty());
    QCOMPARE(ListTree(*scratch / "new"), (std::vector<std::string>{"deeper/", "deeper/docs/", "deeper/docs/[b]*.txt",
                                                                    "deeper/docs/a.txt", "deeper/docs/img/",
                                                                    "deeper/note.txt"}));
    QCOMPARE(Hint(), "Extracted 3 files and 2 folders into " + *scratch / "new/deeper");

    WriteWholeFile(*scratch / "file", "");
    folder_answer = *scratch / "file/below";
    Click("extract_to");
    QVERIFY(WaitForJobEnd());
    QCOMPARE(boxes.size(), std::size_t{1});
    QVERIFY(boxes[0].rfind("Nothing was extracted.\n\n" + *scratch / "file/below" + ": cannot create folder: ", 0) == 0);
  }

  void ADamagedArchiveShowsWhatCouldBeReadAndWhereItEnds() {
    const std::string stream = test::FolderRecord("d") + test::FileRecord("d\\a", "aaaa") +
                               test::FileRecord("d\\b", std::string(100, 'b'));
    // The record stream cut inside b's data, in a whole gzip member.
    WriteWholeFile(*scratch / "cut.qvn", test::GzipWithZlib(stream.substr(0, stream.size() - 50)));
    window->ShowArchiveContents(*scratch / "cut.qvn");
    QVERIFY(WaitForJobEnd());
    QVERIFY(boxes.empty());
    QCOMPARE(ContentsRows(), (std::vector<std::string>{"d | Folder | 104 B", "d/a | File | 4 B",
                                                        "d/b | File, cut short | 100 B"}));
    const QLabel* ends = window->findChild<QLabel*>("ends");
    QVERIFY(!ends->isHidden());
    QVERIFY2(ends->text().startsWith("The archive is not whole (shown up to record 3): "), qPrintable(ends->text()));
    QVERIFY(ends->text().contains("d/b") || ends->text().contains("d\\b"));

    // No archive at all: a box, and the list stays.
    WriteWholeFile(*scratch / "bad.qvn", "not an archive");
    window->ShowArchiveContents(*scratch / "bad.qvn");
    QVERIFY(WaitForJobEnd());
    QCOMPARE(boxes.size(), std::size_t{1});
    QVERIFY(boxes[0].find("not a qvn archive") != std::string::npos);
    QCOMPARE(window->windowTitle(), QString("cut.qvn \u2014 QVN Builder"));
  }

  void AnExistingFileIsReplacedOnlyWithThePersonsWord() {
    test::MakeFolder(*scratch / "src");
    for (const char* name : {"a", "b", "c"}) WriteWholeFile(*scratch / ("src/" + std::string(name)), "new");
    QVERIFY(PackItems({*scratch / "src"}, *scratch / "x.qvn").written);
    window->ShowArchiveContents(*scratch / "x.qvn");
    QVERIFY(WaitForJobEnd());
    for (const char* name : {"a", "b", "c"}) WriteWholeFile(*scratch / ("src/" + std::string(name)), "old");

    // One answer for all asks once.
    replace_answer = [](const std::string&) { return ReplaceAnswer::kKeepAll; };
    Click("extract");
    QVERIFY(WaitForJobEnd());
    QCOMPARE(replace_questions.size(), std::size_t{1});
    QVERIFY(replace_questions[0].rfind(scratch->path() + "/src/", 0) == 0);
    QVERIFY(replace_questions[0].find("already exists") != std::string::npos);
    QVERIFY(boxes.empty());  // keeping is no problem
    // The folder src was found in place, and counts as extracted.
    QCOMPARE(Hint(), "Extracted 1 folder into " + scratch->path() + "; 3 existing files kept");
    for (const char* name : {"a", "b", "c"}) QCOMPARE(ReadWholeFile(*scratch / ("src/" + std::string(name))), std::string("old"));

    // One answer per file.
    replace_questions.clear();
    replace_answer = [this](const std::string& question) {
      return question.rfind(*scratch / "src/b", 0) == 0 ? ReplaceAnswer::kReplace : ReplaceAnswer::kKeep;
    };
    Click("extract");
    QVERIFY(WaitForJobEnd());
    QCOMPARE(replace_questions.size(), std::size_t{3});
    QCOMPARE(ReadWholeFile(*scratch / "src/a"), std::string("old"));
    QCOMPARE(ReadWholeFile(*scratch / "src/b"), std::string("new"));
    QCOMPARE(ReadWholeFile(*scratch / "src/c"), std::string("old"));

    replace_questions.clear();
    replace_answer = [](const std::string&) { return ReplaceAnswer::kReplaceAll; };
    Click("extract");
    QVERIFY(WaitForJobEnd());
    QCOMPARE(replace_questions.size(), std::size_t{1});
    for (const char* name : {"a", "b", "c"}) QCOMPARE(ReadWholeFile(*scratch / ("src/" + std::string(name))), std::string("new"));
  }

  void AMillionRecordsShowWhileTheyAreReadAndTheWindowAnswers() {
    // 1,000 folders of 1,000 files; the reader waits at half way until the
    // test has seen rows, so the rows are seen before the read ends.
    std::string stream;
    for (int folder = 0; folder < 1000; ++folder) {
      const std::string name = "f" + std::to_string(folder);
      stream += test::FolderRecord(name);
      for (int file = 0; file < 1000; ++file) stream += test::FileRecord(name + "\\" + std::to_string(file), "");
    }
    WriteWholeFile(*scratch / "million.qvn", test::GzipWithZlib(stream + "e"));
    std::mutex mutex;
    std::condition_variable changed;
    bool halfway = false, released = false;
    Services().read_contents = [&](ReadableFile& archive, const JobOptions& options, SharedIndex& index) {
      // The real reader, held once half of the records are in.
      class Holding final : public RecordVisitor {
       public:
        Holding(SharedIndex& into, std::function<void()> hold) : next_(into), hold_(std::move(hold)) {}
        void OnFolder(const RecordEvent& record) override {
          if (++folders_ == 501) hold_();
          next_.OnFolder(record);
        }
        void OnFileHead(const RecordEvent& record) override { next_.OnFileHead(record); }
        void OnFileData(std::span<const std::uint8_t>) override {}
        void OnFileEnd() override {}
        void OnFileCut() override {}

       private:
        SharedIndexingVisitor next_;
        std::function<void()> hold_;
        int folders_ = 0;
      } holding(index, [&] {
        std::unique_lock lock(mutex);
        halfway = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
      });
      return ReadArchive(archive, holding, options);
    };
    const auto release = [&] {
      const std::lock_guard lock(mutex);
      released = true;
      changed.notify_all();
    };
    // Released whatever happens, so that a failed check does not leave the reader waiting.
    const std::unique_ptr<void, std::function<void(void*)>> released_at_end(&released, [&](void*) { release(); });
    window->ShowArchiveContents(*scratch / "million.qvn");
    QVERIFY(QTest::qWaitFor([&] { return Model() != nullptr && Model()->rowCount() == 500; }, kWaitMs));
    QVERIFY(Running());
    {
      const std::lock_guard lock(mutex);
      QVERIFY(halfway);
    }
    QCOMPARE(Model()->rowCount(Model()->index(0, 0)), 1000);
    release();
    // While the other half is read, calls queued to the window run soon:
    // the median of several waits, so that one slow moment of a busy
    // machine does not decide.
    std::vector<qint64> waits;
    while (Running() && waits.size() < 15) {
      QElapsedTimer clock;
      clock.start();
      bool ran = false;
      QMetaObject::invokeMethod(window.get(), [&ran] { ran = true; }, Qt::QueuedConnection);
      QVERIFY(QTest::qWaitFor([&] { return ran; }, kWaitMs));
      waits.push_back(clock.elapsed());
    }
    QVERIFY(WaitForJobEnd());
    if (!waits.empty()) {
      std::sort(waits.begin(), waits.end());
      QVERIFY2(waits[waits.size() / 2] < 100, qPrintable(QString::number(waits[waits.size() / 2])));
    }
    QCOMPARE(Model()->rowCount(), 1000);
    QCOMPARE(Hint(), std::string("1000000 files and 1000 folders, 0 B in all"));
  }

  void SelectAllThenExtractSelectedOnAHundredThousandRecords() {
    std::string stream;
    for (int folder = 0; folder < 100; ++folder) {
      const std::string name = "f" + std::to_string(folder);
      stream += test::FolderRecord(name);
      for (int file = 0; file < 1000; ++file) stream += test::FileRecord(name + "\\" + std::to_string(file), "x");
    }
    WriteWholeFile(*scratch / "many.qvn", test::GzipWithZlib(stream + "e"));
    window->ShowArchiveContents(*scratch / "many.qvn");
    QVERIFY(WaitForJobEnd());
    QCOMPARE(Model()->rowCount(), 100);
    contents->setFocus();
    QTest::keyClick(contents, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(Hint(), std::string("100000 files and 100 folders, 97.7 KiB in all; 100 selected (97.7 KiB)"));
    QVERIFY(Button("extract_selected")->isEnabled());
    Click("extract_selected");
    QVERIFY(WaitForJobEnd());
    QCOMPARE(boxes, std::vector<std::string>{});
    std::size_t files = 0;
    for (int folder = 0; folder < 100; ++folder) {
      files += ListTree(*scratch / ("f" + std::to_string(folder))).size();
    }
    QCOMPARE(files, std::size_t{100000});
  }

  void FoldersSortAndFilter() {
    // Records from elsewhere: a file before its folder's record, one with no folder record at all.
    const std::string stream = test::FileRecord("b\\deep\\z.txt", "zzzzz") + test::FolderRecord("b") +
                               test::FileRecord("a.txt", "aa") + test::FileRecord("b\\Y.md", "y") +
                               test::FolderRecord("c") + test::FileRecord("<i>x.txt", "s");
    WriteWholeFile(*scratch / "mixed.qvn", test::GzipWithZlib(stream + "e"));
    window->ShowArchiveContents(*scratch / "mixed.qvn");
    QVERIFY(WaitForJobEnd());
    // Stream order until a column is clicked; folders show their items and total size.
    QCOMPARE(ContentsRows(), (std::vector<std::string>{"b | Folder | 6 B", "b/deep | Folder | 5 B",
                                                        "b/deep/z.txt | File | 5 B", "b/Y.md | File | 1 B",
                                                        "a.txt | File | 2 B", "c | Folder | 0 B",
                                                        "<i>x.txt | File | 1 B"}));
    QCOMPARE(Model()->index(0, ContentsModel::kItemsColumn).data().toString(), QString("3"));
    QCOMPARE(Hint(), std::string("4 files and 3 folders, 9 B in all"));

    QHeaderView* header = contents->header();
    const auto click_column = [&](int column) {
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    click_column(ContentsModel::kNameColumn);  // by name, folders first
    QCOMPARE(ContentsRows(), (std::vector<std::string>{"b | Folder | 6 B", "b/deep | Folder | 5 B",
                                                        "b/deep/z.txt | File | 5 B", "b/Y.md | File | 1 B",
                                                        "c | Folder | 0 B", "<i>x.txt | File | 1 B",
                                                        "a.txt | File | 2 B"}));
    click_column(ContentsModel::kSizeColumn);
    click_column(ContentsModel::kSizeColumn);  // by size, largest first
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(ContentsRows(), (std::vector<std::string>{"b | Folder | 6 B", "b/deep | Folder | 5 B",
                                                        "b/deep/z.txt | File | 5 B", "b/Y.md | File | 1 B",
                                                        "c | Folder | 0 B", "a.txt | File | 2 B",
                                                        "<i>x.txt | File | 1 B"}));

    // Ctrl+F: the filter, matching anywhere in the path, letters in either case.
    contents->setFocus();
    QTest::keyClick(contents, Qt::Key_F, Qt::ControlModifier);
    auto* filter = window->findChild<QLineEdit*>("filter");
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(filter));
    QTest::keyClicks(filter, "DEEP");
    QTest::keyClick(filter, Qt::Key_Return);
    std::vector<std::string> rows;
    for (int i = 0; i < Model()->rowCount(); ++i) rows.push_back(Model()->index(i, 0).data().toString().toStdString());
    QCOMPARE(rows, (std::vector<std::string>{"b/deep", "b/deep/z.txt"}));
    QCOMPARE(Hint(), std::string("4 files and 3 folders, 9 B in all; 2 match"));
    filter->clear();
    QTest::keyClicks(filter, "*.txt");
    QTest::keyClick(filter, Qt::Key_Return);
    QCOMPARE(Model()->rowCount(), 3);
    contents->selectionModel()->select(Model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(Hint(), std::string("4 files and 3 folders, 9 B in all; 3 match; 1 selected (5 B)"));
    filter->clear();
    QTest::keyClick(filter, Qt::Key_Return);
    QCOMPARE(Model()->rowCount(), 4);  // the tree again
  }

  void ADragCarriesTheRowsExtractedToAPrivateFolderAndEnterOpensAFile() {
    MakeTree();
    WriteWholeFile(*scratch / "src/docs/img/logo.png", "png");
    QVERIFY(PackItems({*scratch / "src/docs", *scratch / "src/note.txt"}, *scratch / "a.qvn").written);
    window->ShowArchiveContents(*scratch / "a.qvn");
    QVERIFY(WaitForJobEnd());
    SelectRows({"docs/img", "docs/img/logo.png", "note.txt"});
    // The drag goes out once the worker has extracted its rows.
    std::unique_ptr<QMimeData> data;
    bool button_held = true;
    int drags = 0;
    contents->drag_out = [&](std::unique_ptr<QMimeData> given) {
      ++drags;
      if (!button_held) return false;
      data = std::move(given);
      return true;
    };
    contents->drag_requested();
    QVERIFY(Running());
    QVERIFY(WaitForJobEnd());
    QCOMPARE(drags, 1);
    QVERIFY(data != nullptr);
    std::vector<std::string> dragged;
    for (const QUrl& url : data->urls()) dragged.push_back(url.toLocalFile().toStdString());
    // The folder and the file, not the file inside the folder a second time.
    QCOMPARE(dragged.size(), std::size_t{2});
    const std::string private_folder = HostParentFolder(HostParentFolder(HostParentFolder(dragged[0])));
    QCOMPARE(ListTree(HostParentFolder(dragged[0])), (std::vector<std::string>{"img/", "img/logo.png"}));
    QCOMPARE(ReadWholeFile(dragged[1]), std::string("n"));
    QCOMPARE(std::filesystem::status(private_folder).permissions(), std::filesystem::perms::owner_all);
    QVERIFY(boxes.empty());

    // Let go before the rows were ready: nothing is dragged, the hint says
    // so, and the next drag of the same rows goes at once, with no new job.
    data.reset();
    button_held = false;
    SelectRows({"note.txt"});
    contents->drag_requested();
    QVERIFY(WaitForJobEnd());
    QCOMPARE(drags, 2);
    QCOMPARE(Hint(), std::string("1 item ready to drag: drag the selection again to drop it."));
    button_held = true;
    contents->drag_requested();
    QVERIFY(!Running());
    QCOMPARE(drags, 3);
    QCOMPARE(data->urls().size(), 1);
    QCOMPARE(ReadWholeFile(data->urls()[0].toLocalFile().toStdString()), std::string("n"));

    // Enter on a file: it alone is extracted to a private folder and opened.
    std::vector<QUrl> opened;
    Services().open_with_desktop = [&](const QUrl& url) {
      opened.push_back(url);
      return true;
    };
    contents->expandAll();
    QModelIndex note;
    WalkRows({}, "", [&](const QModelIndex& row, const std::string& path) {
      if (path == "note.txt") note = row;
    });
    contents->setCurrentIndex(note);
    QTest::keyClick(contents, Qt::Key_Return);
    QVERIFY(WaitForJobEnd());
    QCOMPARE(opened.size(), std::size_t{1});
    const std::string file = opened[0].toLocalFile().toStdString();
    QCOMPARE(ReadWholeFile(file), std::string("n"));
    QVERIFY(file.rfind(private_folder, 0) == 0);
    QCOMPARE(ListTree(HostParentFolder(file)), std::vector<std::string>{"note.txt"});
    // Closed, the window takes its temporaries with it.
    window.reset();
    QVERIFY(!QFileInfo::exists(QString::fromStdString(private_folder)));
  }

  void ACancelledReadSaysSo() {
    engine = std::make_unique<BlockingEngine>();
    Services().read_contents = [this](ReadableFile&, const JobOptions& options, SharedIndex& index) {
      index.Write([](ArchiveIndex& into) { into.AddFile("first.txt", 1, 0, NameRefusal::kNone); });
      ReadOutcome read;
      if (engine->BlockFor(*options.cancel)) read.kind = ReadOutcome::Kind::kCancelled;
      return read;
    };
    WriteWholeFile(*scratch / "a.qvn", "x");
    window->ShowArchiveContents(*scratch / "a.qvn");
    QVERIFY(engine->WaitUntilBlocked());
    QVERIFY(QTest::qWaitFor([this] { return Model()->rowCount() == 1; }, kWaitMs));
    Click("cancel");
    QVERIFY(WaitForJobEnd());
    const QLabel* ends = window->findChild<QLabel*>("ends");
    QCOMPARE(ends->text(), QString("Reading was cancelled (shown up to record 1)."));
    QVERIFY(boxes.empty());
  }

  void WhatANewUserTrippedOver() {
    MakeTree();
    test::MakeFolder(*scratch / "there");
    QVERIFY(PackItems({*scratch / "src/docs", *scratch / "src/note.txt"}, *scratch / "there/two.qvn").written);
    // A lone archive dropped on the empty list is opened.
    QVERIFY(DropPaths({*scratch / "there/two.qvn"}));
    QVERIFY(WaitForJobEnd());
    QCOMPARE(window->windowTitle(), QString("two.qvn \u2014 QVN Builder"));
    QVERIFY(items->count() == 0);
    // Idle on the contents, the last button closes them, back to the list.
    QCOMPARE(Button("cancel")->text(), QString("&Close"));
    QCOMPARE(Button("extract_to")->text(), QString("Extract All &To..."));
    // Two items at the top: Extract makes a folder named after the archive, a new one each time.
    Click("extract");
    QVERIFY(WaitForJobEnd());
    Click("extract");
    QVERIFY(WaitForJobEnd());
    QCOMPARE(boxes, std::vector<std::string>{});
    QCOMPARE(ListTree(*scratch / "there"), (std::vector<std::string>{
                                               "two (2)/", "two (2)/docs/", "two (2)/docs/a.txt", "two (2)/docs/img/",
                                               "two (2)/note.txt", "two.qvn", "two/", "two/docs/", "two/docs/a.txt",
                                               "two/docs/img/", "two/note.txt"}));
    // The rows' menu extracts the selection where the chooser says, starting in the archive's folder;
    // a folder typed that does not exist is made.
    SelectRows({"note.txt"});
    folder_answer = *scratch / "new/folder";
    QAction* extract_selected_to = Action("extract_selected_to");
    QVERIFY(contents->actions().contains(extract_selected_to));
    extract_selected_to->trigger();
    QVERIFY(WaitForJobEnd());
    QCOMPARE(chooser_starts.back(), *scratch / "there");
    QCOMPARE(ListTree(*scratch / "new"), (std::vector<std::string>{"folder/", "folder/note.txt"}));
    Click("cancel");
    QCOMPARE(window->windowTitle(), QString("QVN Builder"));
    QVERIFY(window->isVisible());

    // Pack proposes the first item's name beside it.
    window->AddItems({*scratch / "src/docs", *scratch / "src/note.txt"});
    save_answer = "";
    Click("pack");
    QCOMPARE(chooser_starts.back(), *scratch / "src/docs.qvn");
    // Later choosers start in the last folder used.
    open_answer = "";
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(chooser_starts.back(), *scratch / "new");

    // A name is shown as it is in the replace question, and its Cancel stops the whole extraction.
    test::MakeFolder(*scratch / "r");
    WriteWholeFile(*scratch / "r/<b>a.txt", "new");
    WriteWholeFile(*scratch / "r/b", "new");
    QVERIFY(PackItems({*scratch / "r"}, *scratch / "r.qvn").written);
    window->ShowArchiveContents(*scratch / "r.qvn");
    QVERIFY(WaitForJobEnd());
    WriteWholeFile(*scratch / "r/<b>a.txt", "old");
    WriteWholeFile(*scratch / "r/b", "old");
    replace_answer = [](const std::string&) -> std::optional<ReplaceAnswer> { return std::nullopt; };
    Click("extract");
    QVERIFY(WaitForJobEnd());
    // No second question: the other file is kept too, whether the read had ended or not.
    QCOMPARE(replace_questions.size(), std::size_t{1});
    QCOMPARE(ReadWholeFile(*scratch / "r/<b>a.txt"), std::string("old"));
    QCOMPARE(ReadWholeFile(*scratch / "r/b"), std::string("old"));
  }

  void ExtractHereAndPackFromTheFileManager() {
    MakeTree();
    QVERIFY(PackItems({*scratch / "src/docs"}, *scratch / "one.qvn").written);
    QVERIFY(PackItems({*scratch / "src/docs", *scratch / "src/note.txt"}, *scratch / "two.qvn").written);
    const std::vector<const char*> argv = {"qvn-builder", "--extract-here", "one.qvn", "two.qvn"};
    const CommandLine line = ReadCommandLine(static_cast<int>(argv.size()), argv.data());
    QCOMPARE(line.mode, CommandLine::Mode::kExtractHere);
    StartFromCommandLine(*window, line, scratch->path());
    // All went well: the window closes by itself.
    QVERIFY(QTest::qWaitFor([this] { return !window->isVisible(); }, kWaitMs));
    QCOMPARE(boxes, std::vector<std::string>{});
    QCOMPARE(ListTree(*scratch / "docs"), (std::vector<std::string>{"a.txt", "img/"}));
    QCOMPARE(ListTree(*scratch / "two"), (std::vector<std::string>{"docs/", "docs/a.txt", "docs/img/", "note.txt"}));

    // One that is no archive: the one box, and the window stays.
    OpenWindow();
    WriteWholeFile(*scratch / "bad.qvn", "no archive");
    StartFromCommandLine(*window, ReadCommandLine(3, std::vector<const char*>{"qvn-builder", "--extract-here", "bad.qvn"}.data()),
                         scratch->path());
    QVERIFY(QTest::qWaitFor([this] { return !Running() && !boxes.empty(); }, kWaitMs));
    QCOMPARE(boxes.size(), std::size_t{1});
    QVERIFY(window->isVisible());

    // --pack: the Save chooser proposes docs.qvn beside docs, then the pack, then the window closes.
    boxes.clear();
    OpenWindow();
    save_answer = *scratch / "packed.qvn";
    StartFromCommandLine(*window,
                         ReadCommandLine(4, std::vector<const char*>{"qvn-builder", "--pack", "src/docs", "src/note.txt"}.data()),
                         scratch->path());
    QCOMPARE(chooser_starts.back(), *scratch / "src/docs.qvn");
    QVERIFY(QTest::qWaitFor([this] { return !window->isVisible(); }, kWaitMs));
    QCOMPARE(boxes, std::vector<std::string>{});
    QVERIFY(QFileInfo::exists(Q(*scratch / "packed.qvn")));
  }

  void ACancelWhileTheReplaceQuestionIsOpenStopsTheExtractionAndKeepsTheFile() {
    test::MakeFolder(*scratch / "r");
    for (const char* name : {"a", "b"}) WriteWholeFile(*scratch / ("r/" + std::string(name)), "new");
    QVERIFY(PackItems({*scratch / "r"}, *scratch / "r.qvn").written);
    window->ShowArchiveContents(*scratch / "r.qvn");
    QVERIFY(WaitForJobEnd());
    for (const char* name : {"a", "b"}) WriteWholeFile(*scratch / ("r/" + std::string(name)), "old");
    // The person presses Cancel while the question is on the screen, then answers it.
    replace_answer = [this](const std::string&) -> std::optional<ReplaceAnswer> {
      Click("cancel");
      return ReplaceAnswer::kReplaceAll;
    };
    Click("extract");
    QVERIFY(WaitForJobEnd());
    QCOMPARE(replace_questions.size(), std::size_t{1});
    // The answer came after the cancel: it went nowhere.
    for (const char* name : {"a", "b"}) QCOMPARE(ReadWholeFile(*scratch / ("r/" + std::string(name))), std::string("old"));
    QVERIFY(window->isVisible());
  }

  // The window's own replace box: opened window-modal without a loop of
  // its own (this test's wait runs while it is open), answered by its
  // buttons or Escape, and closed unanswered when the job is cancelled.
  void TheReplaceBoxAnswersLaterAndClosesWithItsJob() {
    test::MakeFolder(*scratch / "r");
    for (const char* name : {"a", "b"}) WriteWholeFile(*scratch / ("r/" + std::string(name)), "new");
    QVERIFY(PackItems({*scratch / "r"}, *scratch / "r.qvn").written);
    window->ShowArchiveContents(*scratch / "r.qvn");
    QVERIFY(WaitForJobEnd());
    Services().ask_replace_file = [this](QWidget* owner, const QString& text, ReplaceAnswered answered) {
      replace_questions.push_back(text.toStdString());
      saved.ask_replace_file(owner, text, std::move(answered));
    };
    const auto open_box = [this]() -> QMessageBox* {
      for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
        if (box->property(kJobQuestionProperty).toBool() && box->isVisible()) return box;
      }
      return nullptr;
    };
    struct Case {
      const char* act;
      const char* files;  // what a and b hold afterwards
    };
    for (const Case& c : {Case{"Replace All", "new"}, Case{"Escape", "old"}, Case{"window Cancel", "old"}}) {
      for (const char* name : {"a", "b"}) WriteWholeFile(*scratch / ("r/" + std::string(name)), "old");
      replace_questions.clear();
      Click("extract");
      QMessageBox* box = nullptr;
      QVERIFY2(QTest::qWaitFor([&] { return (box = open_box()) != nullptr; }, kWaitMs), c.act);
      QCOMPARE(box->windowModality(), Qt::WindowModal);
      QCOMPARE(box->textFormat(), Qt::PlainText);
      QVERIFY(Running());  // the job waits for the answer
      const std::string act = c.act;
      if (act == "Replace All") {
        for (QAbstractButton* button : box->buttons()) {
          if (button->text() == "Replace &All") button->click();
        }
      } else if (act == "Escape") {
        QTest::keyClick(box, Qt::Key_Escape);
      } else {
        Button("cancel")->click();  // the window's Cancel, by a shortcut the modal box does not hold back
        QVERIFY2(open_box() == nullptr, c.act);  // closed with its job's cancel, unanswered
      }
      QVERIFY2(WaitForJobEnd(), c.act);
      QVERIFY2(open_box() == nullptr, c.act);
      QCOMPARE(replace_questions.size(), std::size_t{1});
      for (const char* name : {"a", "b"}) QCOMPARE(ReadWholeFile(*scratch / ("r/" + std::string(name))), std::string(c.files));
      QVERIFY(window->isVisible());
    }
  }

  void AJobThatThrowsEndsWithABox() {
    Services().pack_items = [](const std::vector<std::string>&, const std::string&, const PackOptions&) -> PackReport {
      throw std::bad_alloc();
    };
    window->AddItems({*scratch / "x"});
    save_answer = *scratch / "out";
    ClickAndWait("pack");
    QCOMPARE(boxes.size(), std::size_t{1});
    QVERIFY(boxes[0].rfind("The command stopped: ", 0) == 0);
    QVERIFY(Button("pack")->isEnabled());
    QVERIFY(window->isVisible());
  }
};

}  // namespace
}  // namespace qvn::qt_shell

QTEST_MAIN(qvn::qt_shell::MainWindowTest)
#include "main_window_test.moc"
