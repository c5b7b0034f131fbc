// pxv's decoding onto a screen of the emulated machine (FUZZ_OUTPUT_KIND
// names it: the HPF board, or the 16-colour screen, -A) with -n (no key
// wait, no live view) on any bytes; see decode_driver.h for the options
// byte. One process shows image after image, as one machine runs pxv again
// and again; each image gets a fresh record of the module.
//
// A board display returns from close_output. The 16-colour screen ends the
// program there, through DOS's exit (INT 21h AH=4Ch): here the exit unwinds
// to the driver instead, as a failure does, once the screen is restored.
#include "fuzz/decode_driver.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos/machine_hooks.h"
#include "platform/pc98/power_up.h"

namespace {

void (*machine_dos_call)(const Registers* call) = nullptr;

void dos_call_without_exit(const Registers* call) {
  if (machine_dos_call != nullptr) machine_dos_call(call);
  if (call != nullptr && call->ah == 0x4C) throw FuzzStop{};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  pc98::power_up();  // as pxv's main does
  MachineHooks hooks = machine_hooks();
  machine_dos_call = hooks.dos_call;
  hooks.dos_call = dos_call_without_exit;
  install_machine_hooks(hooks);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_decode(OutputKind::FUZZ_OUTPUT_KIND, data, size);
  return 0;
}
