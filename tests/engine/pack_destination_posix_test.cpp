// Where PackItems puts the archive on a real POSIX file system, by what
// stands at the archive's path; and the temporary files of killed runs,
// which a later run removes unless a live one holds them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>

#include "pack/packer.h"
#include "test_support.h"

namespace qvn {
namespace {

using test::ReadWholeFile;
using test::ScratchFolder;
using test::WriteWholeFile;

// The record stream of an archive of the one file "f" that holds "new".
std::string PackedStream() { return test::FileRecord("f", "new") + "e"; }

// Every name in `folder`, hidden ones too, sorted, with its kind as lstat
// sees it: "name/" for a folder, "name -> target" for a link, "name (socket)".
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names, entries;
  EXPECT_TRUE(HostFileSystem().ListFolder(folder, names).ok());
  for (const std::string& name : names) {
    if (name == "." || name == "..") continue;
    const std::string path = JoinHostPath(folder, name);
    struct stat st;
    // lstat looks at the link itself, so a link that leads nowhere or back to itself is listed
    // like the rest instead of failing here.
    EXPECT_EQ(lstat(path.c_str(), &st), 0);
    std::string entry = name;
    if (S_ISLNK(st.st_mode)) {
      // readlink writes no terminating zero; the zeroed array and the byte held back from its size
      // supply one. A target longer than 511 bytes would be cut short.
      char target[512] = {};
      EXPECT_GT(readlink(path.c_str(), target, sizeof target - 1), 0);
      entry += std::string(" -> ") + target;
    } else if (S_ISDIR(st.st_mode)) {
      entry += "/";
    } else if (S_ISSOCK(st.st_mode)) {
      entry += " (socket)";
    }
    entries.push_back(entry);
  }
  // Callers compare with literal lists, so the order is that of the finished entries' bytes. A dot
  // sorts before letters, which puts a temporary such as ".a.qvn.0123456789ab.part" ahead of
  // "a.qvn".
  std::sort(entries.begin(), entries.end());
  return entries;
}

// `target` goes into the link as it stands, so a relative one is resolved from the folder that
// holds the link, not from the working folder.
void Link(const std::string& target, const std::string& at) { ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0); }

// A socket file at `path`; it stays when its descriptor is closed.
void MakeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly shorter, so that at least one zero of the cleared address remains after the copied
  // bytes to end the path.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

// Notes what stands in the archive's folder while the run is under way.
class FolderWatcher final : public JobObserver {
 public:
  explicit FolderWatcher(std::string folder) : folder_(std::move(folder)) {}
  // Each call replaces the last listing, so `during` shows the folder as of the latest call, and
  // stays empty if the run never makes one.
  void OnPackItem(std::uint32_t) override { during = Entries(folder_); }
  std::vector<std::string> during;

 private:
  std::string folder_;
};

// One row of the table below. With `archive_at` set, the run must write an archive that can be
// read back there; with null it must fail with `refusal` and name the path it was given. Either
// way `after` must match the whole folder.
struct DestinationCase {
  const char* name;
  std::function<void(const ScratchFolder&)> make;  // puts something at scratch/dest, or nothing
  const char* archive_at;  // where the archive lands, relative to scratch; null: refused
  IoErrorKind refusal;     // why, when refused
  // Entries(scratch) afterwards, "f" aside; "$" stands for the scratch folder.
  std::vector<std::string> after;
};

// Fills in the scratch folder's path, which is known only once a case runs: with scratch at
// /tmp/x, "middle -> $/real.qvn" becomes "middle -> /tmp/x/real.qvn". Only the first "$" of an
// entry is replaced. The list is taken by value, so the table stays as written.
std::vector<std::string> WithScratch(std::vector<std::string> entries, const std::string& scratch) {
  for (std::string& entry : entries) {
    if (const std::size_t at = entry.find('$'); at != std::string::npos) entry.replace(at, 1, scratch);
  }
  return entries;
}

TEST(PackDestinationPosix, EachKindOfDestination) {
  const DestinationCase cases[] = {
      {"nothing there", [](const ScratchFolder&) {}, "dest", IoErrorKind::kNone, {"dest"}},
      {"a file", [](const ScratchFolder& s) { WriteWholeFile(s / "dest", "old"); }, "dest", IoErrorKind::kNone,
       {"dest"}},
      {"a link to a file: the file is replaced, the link stays",
       [](const ScratchFolder& s) {
         WriteWholeFile(s / "real.qvn", "old");
         Link("real.qvn", s / "dest");
       },
       "real.qvn", IoErrorKind::kNone, {"dest -> real.qvn", "real.qvn"}},
      {"a chain of links, one of them absolute",
       [](const ScratchFolder& s) {
         // An absolute target here and a relative one below, so that following the chain has to
         // handle both kinds.
         Link(s / "real.qvn", s / "middle");
         Link("middle", s / "dest");
       },
       "real.qvn", IoErrorKind::kNone, {"dest -> middle", "middle -> $/real.qvn", "real.qvn"}},
      {"a link that leads nowhere: the file it names is made",
       [](const ScratchFolder& s) { Link("new.qvn", s / "dest"); }, "new.qvn", IoErrorKind::kNone,
       {"dest -> new.qvn", "new.qvn"}},
      {"a folder", [](const ScratchFolder& s) { test::MakeFolder(s / "dest"); }, nullptr, IoErrorKind::kIsAFolder,
       {"dest/"}},
      {"a link to a folder",
       [](const ScratchFolder& s) {
         test::MakeFolder(s / "sub");
         Link("sub", s / "dest");
       },
       nullptr, IoErrorKind::kIsAFolder, {"dest -> sub", "sub/"}},
      {"a loop of links", [](const ScratchFolder& s) { Link("dest", s / "dest"); }, nullptr, IoErrorKind::kIsALink,
       {"dest -> dest"}},
      {"a socket", [](const ScratchFolder& s) { MakeSocket(s / "dest"); }, nullptr, IoErrorKind::kOther,
       {"dest (socket)"}},
  };
  for (const DestinationCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so that nothing one row leaves behind shows up in the listing
    // of the next.
    ScratchFolder scratch;
    WriteWholeFile(scratch / "f", "new");
    c.make(scratch);
    const PackReport report = PackItems({scratch / "f"}, scratch / "dest");
    EXPECT_EQ(report.written, c.archive_at != nullptr) << report.failure.reason;
    EXPECT_EQ(report.failure.kind, c.refusal) << report.failure.reason;
    if (c.archive_at != nullptr) {
      // Read where the row says the archive lands, not through "dest". The whole stream is
      // compared, so leftovers of "old" would show.
      EXPECT_EQ(test::GunzipWithZlib(ReadWholeFile(scratch / c.archive_at)), PackedStream());
    } else {
      // The report names the path as the caller gave it, even where the trouble lies at the far
      // end of a link.
      EXPECT_EQ(report.failure_path, scratch / "dest");
    }
    std::vector<std::string> expected = WithScratch(c.after, scratch.path());
    expected.push_back("f");
    std::sort(expected.begin(), expected.end());
    // The full listing, hidden names included, also proves that no temporary is left after a
    // success or a refusal.
    EXPECT_EQ(Entries(scratch.path()), expected);
  }
}

TEST(PackDestinationPosix, LinkIntoAnotherFolderGetsItsTemporaryThere) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "f", "new");
  test::MakeFolder(scratch / "sub");
  Link("sub/real.qvn", scratch / "dest");
  FolderWatcher sub(scratch / "sub");
  PackOptions options;
  options.observer = &sub;
  ASSERT_TRUE(PackItems({scratch / "f"}, scratch / "dest", options).written);
  // Seen from inside the run, the folder holds the temporary alone: real.qvn appears only once the
  // archive is complete.
  ASSERT_EQ(sub.during.size(), 1u);
  // Ten characters, the length of ".real.qvn.": the temporary is named after the file the link
  // leads to, not after "dest". Being in that file's own folder, it can take its place by a rename
  // within one file system.
  EXPECT_EQ(sub.during[0].substr(0, 10), ".real.qvn.");
  EXPECT_EQ(Entries(scratch / "sub"), std::vector<std::string>{"real.qvn"});
  EXPECT_EQ(test::GunzipWithZlib(ReadWholeFile(scratch / "sub/real.qvn")), PackedStream());
}

TEST(PackDestinationPosix, CharacterDeviceIsWrittenIntoAndStays) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "f", "new");
  Link("/dev/null", scratch / "dest");
  // /dev itself cannot take a temporary file (but for root), nor may /dev/null be replaced.
  for (const std::string& archive : {std::string("/dev/null"), scratch / "dest"}) {
    SCOPED_TRACE(archive);
    const PackReport report = PackItems({scratch / "f"}, archive);
    EXPECT_TRUE(report.written) << report.failure.reason;
    struct stat st;
    // Run as root, a packer that renamed a temporary over the device would succeed and leave a
    // regular file; the type check catches that.
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  EXPECT_EQ(Entries(scratch.path()), (std::vector<std::string>{"dest -> /dev/null", "f"}));
}

TEST(PackDestinationPosix, NamedPipeIsWrittenIntoAndStays) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "f", "new");
  ASSERT_EQ(mkfifo((scratch / "dest").c_str(), 0600), 0);
  std::string received;
  // Opening a pipe for writing waits until someone opens it for reading, so the reader must be
  // running before PackItems starts. It reads until the packer closes its end, and `received` may
  // be looked at only after the join.
  std::thread reader([&] { received = ReadWholeFile(scratch / "dest"); });
  const PackReport report = PackItems({scratch / "f"}, scratch / "dest");
  reader.join();
  EXPECT_TRUE(report.written) << report.failure.reason;
  EXPECT_EQ(test::GunzipWithZlib(received), PackedStream());
  struct stat st;
  ASSERT_EQ(lstat((scratch / "dest").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(Entries(scratch.path()), (std::vector<std::string>{"dest", "f"}));
}

TEST(PackDestinationPosix, StaleTemporariesGoAndLiveOnesStay) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "f", "new");
  // The form swept is a dot, the archive's name, a dot, twelve lowercase hex digits and ".part".
  // The names kept below each miss it in one point, such as capitals, eleven digits or no leading
  // dot, except the last, which fits but is locked.
  const std::vector<std::string> stale = {".a.qvn.0123456789ab.part", ".a.qvn.ffffffffffff.part"};
  // Names of the user's, another archive's temporary, and one a live run holds.
  const std::vector<std::string> kept = {".a.qvn.0123456789AB.part", ".a.qvn.0123456789a.part", ".a.qvn.part",
                                         "a.qvn.0123456789ab.part",  ".b.qvn.0123456789ab.part",
                                         ".a.qvn.abcdefabcdef.part"};
  for (const std::string& name : stale) WriteWholeFile(scratch / name, "partial");
  for (const std::string& name : kept) WriteWholeFile(scratch / name, "partial");
  const int held = open((scratch / ".a.qvn.abcdefabcdef.part").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // A flock lock belongs to the open file, not to the process, so another open of this name within
  // the same process runs into it just as it would into a live run's.
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  ASSERT_TRUE(PackItems({scratch / "f"}, scratch / "a.qvn").written);
  // Closing gives up the lock, so it must come after the run; the file itself stays and is
  // expected below.
  close(held);
  std::vector<std::string> expected = kept;
  expected.insert(expected.end(), {"a.qvn", "f"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(scratch.path()), expected);
}

TEST(PackDestinationPosix, RunHoldsItsTemporaryAgainstAnotherRun) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "f", "new");
  // While the first run is under way, a second run for the same archive starts and ends.
  class SecondRun final : public JobObserver {
   public:
    explicit SecondRun(const ScratchFolder& s) : scratch_(s) {}
    void OnPackItem(std::uint32_t) override {
      // Runs from start to end inside the first run's callback, when the first temporary exists
      // and is held. It is given no options and so no observer, which keeps it from calling back
      // into itself.
      second = PackItems({scratch_ / "f"}, scratch_ / "a.qvn");
      during = Entries(scratch_.path());
    }
    PackReport second;
    std::vector<std::string> during;

   private:
    const ScratchFolder& scratch_;
  } observer(scratch);
  PackOptions options;
  options.observer = &observer;
  const PackReport first = PackItems({scratch / "f"}, scratch / "a.qvn", options);
  EXPECT_TRUE(observer.second.written);
  EXPECT_TRUE(first.written) << first.failure.reason;
  // Had the second run swept the first one's temporary, only two names would be left here.
  ASSERT_EQ(observer.during.size(), 3u);  // the first run's temporary, a.qvn, f
  EXPECT_EQ(observer.during[0].substr(0, 7), ".a.qvn.");
  // Both runs wrote the same path, the first one finishing last, so a single archive remains and
  // neither temporary does.
  EXPECT_EQ(Entries(scratch.path()), (std::vector<std::string>{"a.qvn", "f"}));
}

}  // namespace
}  // namespace qvn

namespace qvn {
namespace {

// The mode bits and owner of `path`.
struct Access {
  mode_t mode;
  uid_t owner;
  gid_t group;
  bool operator==(const Access&) const = default;
};
// Lets a failed comparison print readable values: mode 0640 of user 0 and group 1 comes out as
// "640 0:1". The stream is set back to decimal for whatever is printed next.
std::ostream& operator<<(std::ostream& out, const Access& a) {
  return out << std::oct << a.mode << std::dec << " " << a.owner << ":" << a.group;
}
Access AccessOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  // The mask drops the file type but keeps the set-id and sticky bits, so a test can tell whether
  // they were carried over.
  return {st.st_mode & 07777, st.st_uid, st.st_gid};
}

// Notes the mode of the temporary archive while the run is under way.
class TemporaryModeWatcher final : public JobObserver {
 public:
  explicit TemporaryModeWatcher(std::string folder) : folder_(std::move(folder)) {}
  void OnPackItem(std::uint32_t) override {
    for (const std::string& entry : Entries(folder_)) {
      // The modes pile up over the calls, so comparing them with a single 0600 also demands that a
      // temporary was seen exactly once.
      if (entry.ends_with(".part")) modes.push_back(AccessOf(JoinHostPath(folder_, entry)).mode);
    }
  }
  std::vector<mode_t> modes;

 private:
  std::string folder_;
};

TEST(PackDestinationPosix, ReplacedArchiveKeepsItsModeAndOwnerANewOneTakesTheUmask) {
  const gid_t daemon_group = 1;
  // The umask of each row is picked so that a wrong rule shows: 0664 under 077 would shrink to
  // 0600 if the umask were applied to a replaced archive. For a new one, 0666 under 027 gives
  // 0640.
  const struct {
    const char* name;
    mode_t umask;
    std::optional<Access> before;  // none: no archive there
    Access after;                  // the owner -1: this process's
  } cases[] = {
      {"a private archive stays private", 022, Access{0600, 0, 0}, {0600, 0, 0}},
      {"a read-only one stays read-only", 022, Access{0444, 0, 0}, {0444, 0, 0}},
      {"a shared one stays shared", 077, Access{0664, 0, 0}, {0664, 0, 0}},
      {"set-id and sticky bits are not carried over", 022, Access{06755 | 01000, 0, 0}, {0755, 0, 0}},
      {"another group stays, where the process may set it", 022, Access{0640, 0, daemon_group},
       {0640, 0, daemon_group}},
      {"a new archive: 0666 less the umask", 027, std::nullopt, {0640, 0, 0}},
      {"a new archive under umask 0", 0, std::nullopt, {0666, 0, 0}},
  };
  const bool root = getuid() == 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!root && (c.before ? c.before->group : 0) != 0) continue;  // only root gives a file to another group
    ScratchFolder scratch;
    WriteWholeFile(scratch / "f", "new");
    const std::string archive = scratch / "a.qvn";
    if (c.before) {
      WriteWholeFile(archive, "old");
      if (root) {
        ASSERT_EQ(chown(archive.c_str(), c.before->owner, c.before->group), 0);
      }
      // After the chown, since changing the owner may clear the set-id bits that one of the rows
      // needs.
      ASSERT_EQ(chmod(archive.c_str(), c.before->mode), 0);
    }
    TemporaryModeWatcher watcher(scratch.path());
    PackOptions options;
    options.observer = &watcher;
    // The umask belongs to the whole process, so it is changed for this one call and put back
    // before an ASSERT can leave the test.
    const mode_t old_umask = umask(c.umask);
    const PackReport report = PackItems({scratch / "f"}, archive, options);
    umask(old_umask);
    ASSERT_TRUE(report.written) << report.failure.reason;
    EXPECT_EQ(test::GunzipWithZlib(ReadWholeFile(archive)), PackedStream());
    Access expected = c.after;
    // The rows are written for root; any other user owns what it makes, so its own ids stand in
    // for 0 and 0.
    if (!root) expected.owner = getuid(), expected.group = getgid();
    EXPECT_EQ(AccessOf(archive), expected);
    // While it is written, the data is the user's alone.
    EXPECT_EQ(watcher.modes, std::vector<mode_t>{0600});
  }
}

// A user who may replace an archive but not give a file its group: the
// new archive is the user's, and the group's bits go with the group.
// What getfacl says of `path`, its header left out; "" when it cannot say.
std::string AclOf(const std::string& path) {
  std::string text;
  // The path goes to a shell between single quotes, so it must not hold one. Without getfacl the
  // shell still starts, prints nothing to the pipe, and the result is "".
  if (FILE* out = popen(("getfacl --omit-header --absolute-names '" + path + "' 2>/dev/null").c_str(), "r")) {
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, out) != nullptr) text += chunk;
    pclose(out);
  }
  return text;
}

TEST(PackDestinationPosix, ReplacedArchiveKeepsItsAccessControlList) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "f", "new");
  const std::string archive = scratch / "a.qvn";
  WriteWholeFile(archive, "old");
  ASSERT_EQ(chmod(archive.c_str(), 0600), 0);
  if (std::system(("setfacl -m u:nobody:r,g:daemon:rw '" + archive + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "setfacl is missing, or this file system keeps no ACLs";
  }
  const std::string before = AclOf(archive);
  // Makes sure the entry took hold and that getfacl works; otherwise the last check could pass by
  // comparing two empty strings.
  ASSERT_NE(before.find("user:nobody:r--"), std::string::npos) << before;
  const PackReport report = PackItems({scratch / "f"}, archive);
  ASSERT_TRUE(report.written) << report.failure.reason;
  EXPECT_EQ(test::GunzipWithZlib(ReadWholeFile(archive)), PackedStream());
  EXPECT_EQ(AclOf(archive), before);
}

TEST(PackDestinationPosix, AGroupThatCannotBeKeptTakesItsBitsAlong) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ScratchFolder scratch;
  // Replacing a file by rename takes write permission on its folder, not on the file, so this is
  // what lets the other user do it.
  ASSERT_EQ(chmod(scratch.path().c_str(), 0777), 0);
  WriteWholeFile(scratch / "f", "new");
  ASSERT_EQ(chmod((scratch / "f").c_str(), 0644), 0);
  const std::string archive = scratch / "a.qvn";
  WriteWholeFile(archive, "old");
  ASSERT_EQ(chown(archive.c_str(), 0, 1), 0);
  ASSERT_EQ(chmod(archive.c_str(), 0664), 0);
  const uid_t nobody = 65534;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The groups go first and the user last, since after setuid the process may no longer change
    // its groups. None of this can be undone, hence the child process.
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(3);
    // _exit runs no destructors, so the child's copy of `scratch` cannot remove the folder the
    // parent still examines. Status 3 means the switch of user failed, 4 that the archive was not
    // written.
    _exit(PackItems({scratch / "f"}, archive).written ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // 0664 less the group's bits is 0604: kept, the rw meant for group 1 would have passed to the
  // new group 65534.
  EXPECT_EQ(AccessOf(archive), (Access{0604, nobody, nobody}));
  EXPECT_EQ(test::GunzipWithZlib(ReadWholeFile(archive)), PackedStream());
}

}  // namespace
}  // namespace qvn
