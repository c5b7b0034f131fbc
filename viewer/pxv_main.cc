#include "platform/dos/console.h"
#include "viewer/pxv.h"

int main(int argc, char** argv) {
  console_init();
  return pxv_main(argc, argv);
}
