/*
 * Defines process-wide settings, with both sizes zero and the name empty.
 */
#include "encoder/core/encoder_settings.h"

ForcedFormat forced_format;
int32_t x_size = 0;
int32_t y_size = 0;
std::string input_name;
