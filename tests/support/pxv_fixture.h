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
  // Runs pxv with the options, in and the file out of the directory, and
  // returns that file's path; the run must succeed.
  std::string convert(std::vector<std::string> args, const std::string& in,
                      const std::string& out) {
    args.push_back(in);
    args.push_back(dir.file(out));
    RunResult r = pxv(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return dir.file(out);
  }
  TempDir dir;
};
