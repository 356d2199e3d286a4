#include "background_job.h"

#include <QMetaObject>

namespace qvn::qt_shell {

bool BackgroundJob::PostCall(std::function<void()> call) {
  return QMetaObject::invokeMethod(window_, std::move(call), Qt::QueuedConnection);
}

}  // namespace qvn::qt_shell
