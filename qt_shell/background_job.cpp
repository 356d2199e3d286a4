#include "background_job.h"

#include <exception>

#include "problem_text.h"

namespace qvn::qt_shell {

void BackgroundJob::Start() { thread_ = std::thread([this] { Run(); }); }

BackgroundJob::~BackgroundJob() {
  Cancel();
  if (thread_.joinable()) thread_.join();
}

JobResult BackgroundJob::Finish() {
  if (thread_.joinable()) thread_.join();
  return std::move(result_);
}

void BackgroundJob::Run() {
  // Nothing may leave the thread's function: that would end the process.
  try {
    result_ = work_(cancel_, progress_);
  } catch (const std::exception& error) {
    try {
      result_ = JobResult{};
      result_.problems = DescribeStop(error);
    } catch (const std::exception&) {
      result_.problems.clear();  // not even room for the text: no box
    }
  }
  emit ended();
}

}  // namespace qvn::qt_shell
