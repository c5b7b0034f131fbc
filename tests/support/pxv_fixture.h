// The base of the viewer's end-to-end tests: a temporary directory, JPEGs
// written into it, and pxv run as a user runs it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

class PxvTest : public testing::Test {
 protected:
  std::string jpeg(const std::string& name, const Image& img, JpegOptions o = {}) {
    std::string path = dir.file(name);
    EXPECT_TRUE(write_jpeg(path, img, o));
    return path;
  }
  RunResult pxv(std::vector<std::string> args) {
    args.insert(args.begin(), pxv_path());
    return run_program(args);
  }
  TempDir dir;
};
