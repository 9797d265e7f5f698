#include "engine/run/cancel_poll.h"

#include "engine/errors/error_reporting.h"
#include "engine/errors/errors.h"
#include "platform/system.h"

namespace tav {

bool CancelPoll::requested() {
  if (!st_.cancel_requested && !platform::take_cancel_request()) return false;
  st_.cancel_requested = false;
  set_error(st_, kErrCancel);
  return true;
}

}  // namespace tav
