#include "common/standard_streams.h"
#include "platform/dos/console.h"
#include "viewer/pxv.h"

int main(int argc, char** argv) {
  open_closed_standard_streams();
  console_init();
  return pxv_main(argc, argv);
}
