// How interrupt handlers reach the record of the display that installed
// them.
//
// A handler is a bare function (platform/dos/interrupts.h), as on the
// machine, where it finds its data in the program's own segment; here one
// pointer stands for that segment, and it names a run's record only while
// the record lives. A display claims it for its record before it puts its
// handlers into the vectors. A handler can outlive the record (the board
// displays' Ctrl-Break handler stays installed once the display has ended,
// and the run's record goes with the run) or meet the record of another
// display that has just begun; it then finds none, and does without.
#pragma once

#include "viewer/core/decode_context.h"

// A member of a display's record.
class HandlerRecord {
 public:
  HandlerRecord() = default;
  HandlerRecord(const HandlerRecord&) = delete;
  HandlerRecord& operator=(const HandlerRecord&) = delete;
  // Gives the claim up if it still holds it.
  ~HandlerRecord();

  // From now on the handlers find record, the record this member is part of.
  void claim(OutputModule& record);

 private:
  OutputModule* record_ = nullptr;
};

// The claimed record, when it is one of the module whose close_output
// operation is close_output (the handler's own display); else null.
OutputModule* claimed_module(void (*close_output)(DecodeContext&));

template <typename Record>
Record* claimed_record(void (*close_output)(DecodeContext&)) {
  return static_cast<Record*>(claimed_module(close_output));
}
