// libjpeg's data source for the viewer: the JPEG file read in blocks with
// DOS read calls, so that a Ctrl-Break is served while the image decodes.
#pragma once

#include <cstdio>

struct jpeg_decompress_struct;

void attach_jpeg_source(jpeg_decompress_struct* cinfo, std::FILE* file);
