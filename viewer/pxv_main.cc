#include "common/standard_streams.h"
#include "platform/dos/console.h"
#include "platform/pc98/power_up.h"
#include "viewer/pxv.h"

int main(int argc, char** argv) {
  // Before the program's first step, as the machine's BIOS would have it.
  pc98::power_up();
  open_closed_standard_streams();
  console_init();
  return pxv_main(argc, argv);
}
