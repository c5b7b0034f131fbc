/*
 * Settles a run's output kind from two tables, one keyed by option letter and one by file
 * extension, and words the messages about it. A given letter wins over the name, and FAL stands in
 * when neither decides. The messages take their format names and letters from the letter table, so
 * they follow a change made there.
 */
#include "viewer/output_choice.h"

#include "platform/dos/dos_path.h"

namespace {

struct KindName {
  char letter;
  OutputKind kind;
  const char* format;  // as messages name it
};

// Letters are matched by exact case: 'M' is MAG but 'm' is 386M. FAL must stay first, because
// name_of falls back to the first entry.
constexpr KindName kind_names[] = {
    {'F', OutputKind::FAL, "FAL"},     {'i', OutputKind::IPR, "IPR"},
    {'G', OutputKind::GIF, "GIF"},     {'P', OutputKind::PPM, "PPM"},
    {'T', OutputKind::Targa, "Targa"}, {'N', OutputKind::PNG, "PNG"},
    {'M', OutputKind::MAG, "MAG"},     {'H', OutputKind::HPF, "HPF"},
    {'S', OutputKind::SPF, "SPF"},     {'Z', OutputKind::Shazou, "写像"},
    {'W', OutputKind::Rikiwaza, "力技"}, {'m', OutputKind::M386, "386M"},
    {'A', OutputKind::SixteenColour, "16色"},
};

struct NamedFormat {
  const char* ext;
  OutputKind kind;
};

// Several extensions may share a kind. The dot is part of each entry, as it is compared with the
// extension that split_dos_path returns.
constexpr NamedFormat named_formats[] = {
    {".png", OutputKind::PNG}, {".gif", OutputKind::GIF},   {".ppm", OutputKind::PPM},
    {".pgm", OutputKind::PPM}, {".pnm", OutputKind::PPM},   {".tga", OutputKind::Targa},
    {".mag", OutputKind::MAG},
};

const KindName& name_of(OutputKind kind) {
  for (const KindName& k : kind_names)
    if (k.kind == kind) return k;
  return kind_names[0];
}

std::string option_of(OutputKind kind) { return std::string("-") + name_of(kind).letter; }

}  // namespace

std::optional<OutputKind> kind_of_letter(int letter) {
  for (const KindName& k : kind_names)
    if (k.letter == letter) return k.kind;
  return std::nullopt;
}

std::optional<OutputKind> kind_of_name(std::string_view name) {
  // Only the last extension of the file name counts: out.png.rgb and dir.png/out both name no
  // format here.
  const std::string ext = split_dos_path(name).ext;
  for (const NamedFormat& f : named_formats)
    if (same_extension(ext, f.ext)) return f.kind;
  return std::nullopt;
}

OutputKind chosen_output_kind(std::optional<OutputKind> letter, const char* output) {
  if (letter) return *letter;
  if (output == nullptr) return OutputKind::FAL;
  return kind_of_name(output).value_or(OutputKind::FAL);
}

std::string disagreeing_name_warning(OutputKind letter, std::string_view output) {
  const std::optional<OutputKind> named = kind_of_name(output);
  // Kinds are compared, not extensions, so PPM output to out.pgm draws no warning.
  if (!named || *named == letter) return "";
  return std::string(output) + " is written as " + name_of(letter).format + " (" +
         option_of(letter) + "), not as the " + name_of(*named).format + " its name says";
}

// Takes the count as already found unsuitable and does not check it: two operands for a file kind
// would reach the last return too. Display kinds are answered first because they need only the
// input file.
std::string operand_reason(std::optional<OutputKind> letter, int operands) {
  if (letter && is_display_kind(*letter))
    return operands == 0 ? "name the JPEG file to show"
                         : option_of(*letter) +
                               " shows the picture and writes no file (PC98_SNAPSHOT saves "
                               "the screen)";
  if (operands == 0) return "name the JPEG file and the output file";
  if (operands == 1)
    return letter ? option_of(*letter) + " writes a file: name the output file"
                  : "name the output file, or a screen to show the picture on (-A, -W, -m, -H, "
                    "-S, -Z)";
  return "name one input file and one output file, not " + std::to_string(operands);
}

std::string palette_file_refusal(OutputKind kind) {
  if (kind == OutputKind::MAG || kind == OutputKind::SixteenColour) return "";
  return std::string("-c gives MAG output (-M) and the 16色 screen (-A) their palette; ") +
         name_of(kind).format + " (" + option_of(kind) + ") takes none";
}
