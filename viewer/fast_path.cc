#include "viewer/fast_path.h"

void install_decoding_hooks(jpeg_decompress_struct*) {}
