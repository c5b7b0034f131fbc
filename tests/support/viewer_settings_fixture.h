// The base of the unit tests that change the viewer's process-wide
// settings: every setting is saved before the test and put back after it,
// so no test leaves one changed for the next.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "viewer/core/viewer_settings.h"

class ViewerSettingsTest : public testing::Test {
 protected:
  ~ViewerSettingsTest() override {
    output_kind = kind_;
    fast_path = fast_path_;
    start_column = start_column_;
    no_key_wait = no_key_wait_;
    no_page_flip = no_page_flip_;
    output_name = output_name_;
  }

 private:
  OutputKind kind_ = output_kind;
  int16_t fast_path_ = fast_path;
  int16_t start_column_ = start_column;
  bool no_key_wait_ = no_key_wait;
  bool no_page_flip_ = no_page_flip;
  std::string output_name_ = output_name;
};
