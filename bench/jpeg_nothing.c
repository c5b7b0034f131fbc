/* The start-up floor: a libjpeg program that does nothing but make and
 * destroy a decompressor. What pxv -? and pxc -? take beyond it is their
 * own loading and start.
 *
 *   jpeg_nothing
 */
#include <stdio.h>

#include <jpeglib.h>

int main(void) {
  struct jpeg_decompress_struct cinfo;
  struct jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}
