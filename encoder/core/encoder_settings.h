// The encoder's settings: written while the options are read, then read by
// the front end. The run's context holds them (EncodeContext::settings),
// so a second run in the same process starts from the defaults; what the
// readers take from the command line (the input's name, -X and -Y) is in
// the reading's own settings (ReadContext::settings).
#pragma once

struct ForcedFormat {
  bool targa = false;  // -T; wins over FAL and IPR
  bool fal = false;    // -F; wins over IPR
  bool ipr = false;    // -i
};

struct EncoderSettings {
  ForcedFormat forced_format;
  // Off when the picture goes to standard output (common/progress_stream.h).
  bool progress_shown = true;
};
