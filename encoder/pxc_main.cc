#include "encoder/pxc.h"
#include "platform/dos/console.h"

int main(int argc, char** argv) {
  console_init();
  return pxc_main(argc, argv);
}
