#include "viewer/core/viewer_settings.h"

OutputKind output_kind = OutputKind::FAL;
int16_t fast_path = 1;
int16_t start_column = 0;
bool no_key_wait = false;
bool no_page_flip = false;
std::string output_name;

bool is_display_kind(OutputKind kind) {
  switch (kind) {
    case OutputKind::HPF:
    case OutputKind::SPF:
    case OutputKind::Shazou:
    case OutputKind::Rikiwaza:
    case OutputKind::M386:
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
