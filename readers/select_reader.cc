#include "readers/select_reader.h"

#include "readers/gif_reader.h"
#include "readers/mag_reader.h"
#include "readers/png_reader.h"
#include "readers/ppm_reader.h"
#include "readers/targa_reader.h"

bool install_reader_for(ReadContext& ctx, int first_byte) {
  switch (first_byte) {
    // A Targa file starts with the length of its identification field,
    // which is 0 in most files; others need pxc's -T.
    case 0x00:
      install_targa_reader(ctx);
      return true;
    case 'G':
      install_gif_reader(ctx);
      return true;
    case 'P':
      install_ppm_reader(ctx);
      return true;
    case 'M':
      install_mag_reader(ctx);
      return true;  // "MAKI02"
    // The first byte of the PNG signature, which the reader checks whole.
    case 0x89:
      install_png_reader(ctx);
      return true;
    default:
      return false;
  }
}
