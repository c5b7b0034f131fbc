// How a run's output is chosen: by the last output letter given, or where
// none is, by what the output file's name ends in (out.png is PNG, any
// name the table does not know is FAL, the default). And what is wrong with
// the operands for that output, said in one line before the usage.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "viewer/core/viewer_settings.h"

// The kind an option letter chooses ('G' GIF, 'W' 力技...); none for a
// letter that chooses no output.
std::optional<OutputKind> kind_of_letter(int letter);

// The file kind an output's name stands for, whatever the case of its
// letters: .png PNG, .gif GIF, .ppm .pgm .pnm PPM, .tga Targa, .mag MAG;
// none for any other name.
std::optional<OutputKind> kind_of_name(std::string_view name);

// The kind a run writes or shows: the letter's, else the name's, else FAL.
OutputKind chosen_output_kind(std::optional<OutputKind> letter, const char* output);

// The warning for a letter that disagrees with its output's name ("out.png
// is written as GIF (-G), not as the PNG its name says"); empty where they
// agree or the name stands for no format.
std::string disagreeing_name_warning(OutputKind letter, std::string_view output);

// Why operands operands do not suit the output ("-M writes a file: name
// the output file"); letter is the kind given by letter, if any.
std::string operand_reason(std::optional<OutputKind> letter, int operands);

// Why -c (a palette from a file) does not suit the output: empty for MAG
// and the 16-colour screen, which shows what MAG output writes.
std::string palette_file_refusal(OutputKind kind);
