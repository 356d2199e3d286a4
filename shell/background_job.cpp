#include "background_job.h"

#include <exception>

#include "problem_text.h"

namespace qvn::shell {

BackgroundJob::BackgroundJob(HWND window, Work work)
    : window_(window), thread_([this, body = std::move(work)] { Run(body); }) {}

BackgroundJob::~BackgroundJob() {
  Cancel();
  if (thread_.joinable()) thread_.join();
}

std::string BackgroundJob::Finish() {
  if (thread_.joinable()) thread_.join();
  return std::move(result_);
}

void BackgroundJob::Run(const Work& work) {
  // Nothing may leave the thread's function: that would end the process.
  try {
    result_ = work(cancel_, progress_);
  } catch (const std::exception& error) {
    try {
      result_ = DescribeStop(error);
    } catch (const std::exception&) {
      result_.clear();  // not even room for the text: no box
    }
  }
  ended_.store(true, std::memory_order_release);
  // The quick path; a message lost to a full queue is made up by the timer.
  PostMessageA(window_, kJobEndedMessage, 0, 0);
}

}  // namespace qvn::shell
