// qvn_limits: what this machine can do at best on each path of qvn, for
// bench/run.sh to hold qvn against. Each mode sets its input up first,
// untimed (files loaded into memory, an archive read in), then does the one
// thing timed and prints the seconds it took on standard output.
//
//   qvn_limits read DIR THREADS           open, read whole and close every file under DIR
//   qvn_limits write DIR DEST THREADS     write DIR's files, loaded first, under DEST
//   qvn_limits compress DIR THREADS       libdeflate level 6 on DIR's bytes in 1 MiB blocks, in memory
//   qvn_limits inflate ARCHIVE THREADS    ISA-L on a qvn archive in memory: with one thread the
//                                         whole deflate stream, with more its blocks, cut at the
//                                         empty stored blocks that end them, one a thread at a time
//
// The threads take the files (or blocks) in walk order from one counter.
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "qvn_limits: %s\n", what.c_str());
  std::exit(1);
}

// Runs `work(i)` for i in [0, count) on `threads` threads taking the next i from one counter.
void OnThreads(unsigned threads, std::size_t count, const std::function<void(std::size_t, unsigned)>& work) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (std::size_t i = next++; i < count; i = next++) work(i, t);
    });
  }
  for (std::thread& thread : pool) thread.join();
}

// Runs `timed` and prints its wall time in seconds.
void Time(const std::function<void()>& timed) {
  const auto start = std::chrono::steady_clock::now();
  timed();
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  std::printf("%.6f\n", spent.count());
}

struct Tree {
  std::vector<fs::path> folders;  // relative, parents first
  std::vector<fs::path> files;    // relative, in walk order
};

Tree Walk(const fs::path& root) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = it->path().lexically_relative(root.parent_path());
    if (it->is_directory()) {
      tree.folders.push_back(relative);
    } else if (it->is_regular_file()) {
      tree.files.push_back(relative);
    }
  }
  return tree;
}

std::string Load(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) Die("cannot open " + path.string());
  std::string bytes;
  char buffer[1 << 16];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return bytes;
}

void ReadAll(const fs::path& root, unsigned threads) {
  Time([&] {
    const Tree tree = Walk(root);
    std::vector<std::vector<char>> buffers(threads, std::vector<char>(1 << 20));
    OnThreads(threads, tree.files.size(), [&](std::size_t i, unsigned t) {
      const int fd = open((root.parent_path() / tree.files[i]).c_str(), O_RDONLY);
      if (fd < 0) Die("cannot open " + tree.files[i].string());
      while (read(fd, buffers[t].data(), buffers[t].size()) > 0) {
      }
      close(fd);
    });
  });
}

void WriteAll(const fs::path& root, const fs::path& dest, unsigned threads) {
  const Tree tree = Walk(root);
  std::vector<std::string> contents;
  contents.reserve(tree.files.size());
  for (const fs::path& file : tree.files) contents.push_back(Load(root.parent_path() / file));
  Time([&] {
    mkdir((dest / root.filename()).c_str(), 0755);
    for (const fs::path& folder : tree.folders) mkdir((dest / folder).c_str(), 0755);
    OnThreads(threads, tree.files.size(), [&](std::size_t i, unsigned) {
      const int fd = open((dest / tree.files[i]).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) Die("cannot create " + (dest / tree.files[i]).string());
      const std::string& bytes = contents[i];
      for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t put = write(fd, bytes.data() + at, bytes.size() - at);
        if (put <= 0) Die("cannot write " + tree.files[i].string());
        at += static_cast<std::size_t>(put);
      }
      close(fd);
    });
  });
}

void Compress(const fs::path& root, unsigned threads) {
  const Tree tree = Walk(root);
  std::string all;
  for (const fs::path& file : tree.files) all += Load(root.parent_path() / file);
  constexpr std::size_t kBlock = 1 << 20;
  const std::size_t blocks = (all.size() + kBlock - 1) / kBlock;
  Time([&] {
    std::vector<libdeflate_compressor*> compressors(threads);
    std::vector<std::vector<char>> outputs(threads);
    for (unsigned t = 0; t < threads; ++t) compressors[t] = libdeflate_alloc_compressor(6);
    OnThreads(threads, blocks, [&](std::size_t i, unsigned t) {
      const std::size_t size = std::min(kBlock, all.size() - i * kBlock);
      std::vector<char>& out = outputs[t];
      out.resize(libdeflate_deflate_compress_bound(compressors[t], size));
      if (libdeflate_deflate_compress(compressors[t], all.data() + i * kBlock, size, out.data(), out.size()) == 0) {
        Die("libdeflate failed");
      }
    });
    for (libdeflate_compressor* compressor : compressors) libdeflate_free_compressor(compressor);
  });
}

// Inflates `input` as one raw deflate stream into `out` (grown as needed); false on damage.
bool InflateRaw(const std::uint8_t* input, std::size_t size, std::vector<std::uint8_t>& out, inflate_state& state) {
  isal_inflate_init(&state);
  state.crc_flag = ISAL_GZIP_NO_HDR;
  state.hist_bits = 0;  // the full 32 KiB window
  state.next_in = const_cast<std::uint8_t*>(input);
  state.avail_in = static_cast<std::uint32_t>(size);
  for (;;) {
    state.next_out = out.data();
    state.avail_out = static_cast<std::uint32_t>(out.size());
    if (isal_inflate(&state) < 0) return false;
    if (state.block_state == ISAL_BLOCK_FINISH || (state.avail_in == 0 && state.avail_out > 0)) return true;
  }
}

void Inflate(const fs::path& archive, unsigned threads) {
  const std::string file = Load(archive);
  if (file.size() < 18 || file[0] != '\x1f' || file[3] != 0) Die("not a gzip member with a bare header");
  const auto* deflate = reinterpret_cast<const std::uint8_t*>(file.data()) + 10;
  const std::size_t size = file.size() - 18;
  // The blocks: each ends just after an empty stored block's 00 00 FF FF.
  std::vector<std::size_t> starts = {0};
  const std::string_view data(reinterpret_cast<const char*>(deflate), size);
  for (std::size_t at = data.find(std::string_view("\0\0\xFF\xFF", 4)); at != std::string_view::npos;
       at = data.find(std::string_view("\0\0\xFF\xFF", 4), at + 1)) {
    starts.push_back(at + 4);
  }
  starts.push_back(size);
  {
    // Untimed: a piece that does not inflate alone (its mark was only bytes
    // of compressed data, or its block reaches back) joins the one before.
    std::vector<std::uint8_t> out(2 << 20);
    inflate_state state{};
    for (std::size_t i = 0; i + 1 < starts.size();) {
      if (InflateRaw(deflate + starts[i], starts[i + 1] - starts[i], out, state)) {
        ++i;
      } else if (i > 0) {
        // Its start was no block's: it joins the piece before, tried again.
        starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(i));
        --i;
      } else {
        Die("the archive does not inflate");
      }
    }
  }
  Time([&] {
    if (threads == 1) {
      std::vector<std::uint8_t> out(1 << 20);
      inflate_state state{};
      if (!InflateRaw(deflate, size, out, state)) Die("damaged");
      return;
    }
    std::vector<std::vector<std::uint8_t>> outputs(threads, std::vector<std::uint8_t>(2 << 20));
    std::vector<inflate_state> states(threads, inflate_state{});
    OnThreads(threads, starts.size() - 1, [&](std::size_t i, unsigned t) {
      if (!InflateRaw(deflate + starts[i], starts[i + 1] - starts[i], outputs[t], states[t])) Die("damaged");
    });
  });
}

unsigned Threads(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  if (value < 1 || value > 1024) Die(std::string("bad thread count ") + text);
  return static_cast<unsigned>(value);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "read" && argc == 4) {
    ReadAll(argv[2], Threads(argv[3]));
  } else if (mode == "write" && argc == 5) {
    WriteAll(argv[2], argv[3], Threads(argv[4]));
  } else if (mode == "compress" && argc == 4) {
    Compress(argv[2], Threads(argv[3]));
  } else if (mode == "inflate" && argc == 4) {
    Inflate(argv[2], Threads(argv[3]));
  } else {
    Die("usage: qvn_limits read DIR N | write DIR DEST N | compress DIR N | inflate ARCHIVE N");
  }
  return 0;
}
