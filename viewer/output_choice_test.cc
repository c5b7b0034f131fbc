/*
 * Pins down how letter and file name decide the output kind, and the exact wording of the
 * messages. The cases are tables run through the public functions, with an empty string expected
 * where no warning is due. A change of wording in the implementation has to be made here as well.
 */
#include "viewer/output_choice.h"

#include <gtest/gtest.h>

// The FAL rows cover unknown extensions, no extension, a dot that belongs to a directory, and a
// known extension followed by another one.
TEST(OutputChoice, TheNamePicksTheFormatWithoutALetter) {
  struct Case {
    const char* output;
    OutputKind kind;
  } cases[] = {
      {"out.png", OutputKind::PNG},   {"out.PNG", OutputKind::PNG},
      {"out.gif", OutputKind::GIF},   {"out.Gif", OutputKind::GIF},
      {"out.ppm", OutputKind::PPM},   {"out.pgm", OutputKind::PPM},
      {"out.pnm", OutputKind::PPM},   {"out.tga", OutputKind::Targa},
      {"out.mag", OutputKind::MAG},   {"dir.png/out", OutputKind::FAL},
      {"out.rgb", OutputKind::FAL},   {"out", OutputKind::FAL},
      {"out.png.rgb", OutputKind::FAL}, {"out.fal", OutputKind::FAL},
      {"out.jpg", OutputKind::FAL},   {"-", OutputKind::FAL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chosen_output_kind(std::nullopt, c.output), c.kind) << c.output;
  // A letter overrides a name that says otherwise, and a null output without a letter still gives
  // the default.
  EXPECT_EQ(chosen_output_kind(OutputKind::GIF, "out.png"), OutputKind::GIF);
  EXPECT_EQ(chosen_output_kind(std::nullopt, nullptr), OutputKind::FAL);
}

// The output name is quoted as typed (a/b.TGA keeps its capitals), while the format name comes
// from the table.
TEST(OutputChoice, ALetterThatTheNameDisagreesWithIsNamed) {
  struct Case {
    OutputKind letter;
    const char* output;
    const char* warning;
  } cases[] = {
      {OutputKind::GIF, "out.png", "out.png is written as GIF (-G), not as the PNG its name says"},
      {OutputKind::FAL, "a/b.TGA",
       "a/b.TGA is written as FAL (-F), not as the Targa its name says"},
      {OutputKind::PNG, "out.png", ""},
      {OutputKind::PPM, "out.pgm", ""},
      {OutputKind::Targa, "out.rgb", ""},  // the name stands for no format
  };
  for (const Case& c : cases)
    EXPECT_EQ(disagreeing_name_warning(c.letter, c.output), c.warning) << c.output;
}

// The same count gets a different reason depending on the letter: with one operand, -M asks for
// the output file, while no letter also offers the screens.
TEST(OutputChoice, OperandReasons) {
  struct Case {
    std::optional<OutputKind> letter;
    int operands;
    const char* reason;
  } cases[] = {
      {OutputKind::MAG, 1, "-M writes a file: name the output file"},
      {OutputKind::Rikiwaza, 2,
       "-W shows the picture and writes no file (PC98_SNAPSHOT saves the screen)"},
      {OutputKind::HPF, 0, "name the JPEG file to show"},
      {std::nullopt, 1,
       "name the output file, or a screen to show the picture on (-A, -W, -m, -H, -S, -Z)"},
      {std::nullopt, 0, "name the JPEG file and the output file"},
      {OutputKind::GIF, 3, "name one input file and one output file, not 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(operand_reason(c.letter, c.operands), c.reason);
}
