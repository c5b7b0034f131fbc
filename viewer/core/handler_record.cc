#include "viewer/core/handler_record.h"

namespace {

// The one process-wide pointer of the modules: the interrupt vectors it
// serves are process-wide too.
OutputModule* claimed = nullptr;

}  // namespace

HandlerRecord::~HandlerRecord() {
  if (record_ != nullptr && claimed == record_) claimed = nullptr;
}

void HandlerRecord::claim(OutputModule& record) {
  record_ = &record;
  claimed = &record;
}

OutputModule* claimed_module(void (*close_output)(DecodeContext&)) {
  return claimed != nullptr && claimed->close_output == close_output ? claimed : nullptr;
}
