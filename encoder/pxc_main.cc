/*
 * Prepares the standard streams, then the console, before pxc_main uses either.
 */
#include "common/standard_streams.h"
#include "encoder/pxc.h"
#include "platform/dos/console.h"

int main(int argc, char** argv) {
  open_closed_standard_streams();
  console_init();
  return pxc_main(argc, argv);
}
