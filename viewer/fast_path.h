// The viewer's own steps inside libjpeg's decoding: its inverse DCT for
// every component, and its fast YCbCr->RGB conversion while fast_path is 1.
#pragma once

struct jpeg_decompress_struct;

// Called after jpeg_start_decompress, once the library has chosen its steps.
void install_decoding_hooks(jpeg_decompress_struct* cinfo);
