// Colour spaces of image data, shared by both programs.
#pragma once

enum class ColorSpace { Unknown, Grayscale, RGB, YCbCr, CMYK };
