/*
 * Two switches sort the output kinds and writes_one_file is derived from both, so a kind that
 * neither names, such as PNG, counts as a one-file writer.
 */
#include "viewer/core/viewer_settings.h"

bool is_display_kind(OutputKind kind) {
  switch (kind) {
    case OutputKind::HPF:
    case OutputKind::SPF:
    case OutputKind::Shazou:
    case OutputKind::Rikiwaza:
    case OutputKind::M386:
    case OutputKind::SixteenColour:
      return true;
    default:
      return false;
  }
}

const char* header_extension(OutputKind kind) {
  switch (kind) {
    case OutputKind::FAL: return ".fal";
    case OutputKind::IPR: return ".ipr";
    default: return nullptr;
  }
}

bool writes_one_file(OutputKind kind) {
  return !is_display_kind(kind) && header_extension(kind) == nullptr;
}
