/*
 * Runs the output calls against real files in a scratch folder and checks what the disk holds
 * before and after a commit or a discard. The fixture makes a new folder for each test and removes
 * it afterwards. The tests build their names inside it and compare whole folder listings, so a
 * temporary left behind fails them as surely as wrong bytes do. The outputs opened are state of
 * the process, not of the fixture, so teardown discards them before the folder goes.
 */
#include "common/output_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class OutputFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "outputs-XXXXXX").string();
    // mkdtemp fills in the X's within the buffer it is given, so pattern holds the real name only
    // after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT may leave outputs open; forgetting them here keeps them
    // out of the next test's commit.
    discard_run_outputs();
    fs::remove_all(dir);
  }
  std::string file(const std::string& name) const { return dir + "/" + name; }
  static void write(const std::string& path, const std::string& bytes) {
    // The unnamed stream closes at the end of the statement, so the bytes are in the file when
    // write returns.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::set<std::string> names(const std::string& folder) const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename());
    return found;
  }
  // Keeps the permission, set-ID and sticky bits and drops the file type. A file that is not there
  // gives 0, which no expected mode here equals.
  static mode_t mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  std::string dir;
};

}  // namespace

// Until the commit the earlier file is as it was, and the new bytes sit in
// one temporary beside it; the commit puts them in place, mode kept.
TEST_F(OutputFiles, ReplacedOnlyByTheCommit) {
  write(file("out"), "old");
  chmod(file("out").c_str(), 0640);
  std::FILE* f = open_run_output(file("out").c_str());
  ASSERT_NE(f, nullptr);
  std::fputs("new bytes", f);
  // Opening the name itself for writing would have emptied it already, so this check holds even
  // while the new bytes wait in the stream's buffer.
  EXPECT_EQ(read(file("out")), "old");
  const std::set<std::string> during = names(dir);
  ASSERT_EQ(during.size(), 2u);
  EXPECT_TRUE(std::any_of(during.begin(), during.end(),
                          [](const std::string& n) { return n.starts_with("out.pxtmp-"); }));
  ASSERT_TRUE(commit_run_outputs());
  EXPECT_EQ(read(file("out")), "new bytes");
  EXPECT_EQ(mode_of(file("out")), 0640u);
  EXPECT_EQ(names(dir), std::set<std::string>{"out"});
}

TEST_F(OutputFiles, DiscardedRunLeavesTheEarlierFile) {
  write(file("out"), "old");
  std::FILE* data = open_run_output(file("out").c_str());
  std::FILE* header = open_run_output(file("new.fal").c_str());
  ASSERT_TRUE(data && header);
  std::fputs("partial", data);
  std::fputs("header", header);
  discard_run_outputs();
  EXPECT_EQ(read(file("out")), "old");
  EXPECT_EQ(names(dir), std::set<std::string>{"out"});
}

// A new file gets the mode a plain create would give it.
TEST_F(OutputFiles, NewFileGetsTheUsualMode) {
  // The umask belongs to the process, so it is put back once the commit is done. Here 0666 less
  // 027 gives 0640.
  const mode_t mask = umask(027);
  std::FILE* f = open_run_output(file("fresh").c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(commit_run_outputs());
  umask(mask);
  EXPECT_EQ(mode_of(file("fresh")), 0640u);
}

// A link stays a link: the file it points at is replaced, in its folder.
TEST_F(OutputFiles, LinkIsFollowedToItsFile) {
  fs::create_directory(file("elsewhere"));
  write(file("elsewhere/target"), "old");
  ASSERT_EQ(symlink("elsewhere/target", file("link").c_str()), 0);
  // The scratch folder may itself be reached through a link, hence the canonical path.
  EXPECT_EQ(run_output_destination(file("link").c_str()), fs::canonical(file("elsewhere/target")));
  std::FILE* f = open_run_output(file("link").c_str());
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  EXPECT_EQ(names(dir), (std::set<std::string>{"elsewhere", "link"}));
  ASSERT_TRUE(commit_run_outputs());
  EXPECT_TRUE(fs::is_symlink(file("link")));
  EXPECT_EQ(read(file("elsewhere/target")), "new");
  EXPECT_EQ(names(file("elsewhere")), std::set<std::string>{"target"});
}

// Devices, FIFOs and names of open descriptors are written in place.
TEST_F(OutputFiles, WhatIsNoFileIsWrittenInPlace) {
  ASSERT_EQ(mkfifo(file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", file("null-link").c_str()), 0);
  // The FIFO is only asked about, not opened: opening it for writing would wait for a reader.
  for (const std::string& name :
       {std::string("/dev/null"), std::string("/dev/stdout"), std::string("/dev/fd/1"),
        file("fifo"), file("null-link")})
    EXPECT_EQ(run_output_destination(name.c_str()), "") << name;
  std::FILE* f = open_run_output("/dev/null");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(commit_run_outputs());
}

TEST_F(OutputFiles, WhatCannotBeCreated) {
  fs::create_directory(file("folder"));
  write(file("locked"), "old");
  chmod(file("locked").c_str(), 0444);
  struct Case {
    std::string name;
    int error;
  } cases[] = {{file("missing/out"), ENOENT}, {file("folder"), EISDIR}, {file("folder/"), EISDIR}};
  for (const Case& c : cases) {
    // Cleared so that an error left by the case before cannot pass for this one's.
    errno = 0;
    EXPECT_EQ(open_run_output(c.name.c_str()), nullptr) << c.name;
    EXPECT_EQ(errno, c.error) << c.name;
  }
  if (geteuid() != 0) {  // root may write any file, and so replace it
    // The folder is writable, so a rename over the file would succeed; the refusal has to come
    // from the file's own mode.
    EXPECT_EQ(open_run_output(file("locked").c_str()), nullptr);
    EXPECT_EQ(read(file("locked")), "old");
  }
}

TEST_F(OutputFiles, SameDestination) {
  write(file("a.rgb"), "data");
  fs::create_directory(file("sub"));
  // a.fal is never created, so this link dangles and its cases must be settled by folder and name.
  ASSERT_EQ(symlink("a.fal", file("to-header").c_str()), 0);
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {file("a.rgb"), dir + "/./a.rgb", true},          // there, spelt two ways
      {file("a.fal"), dir + "/sub/../a.fal", true},     // not there yet
      {file("to-header"), file("a.fal"), true},         // a link to a name not there yet
      {file("a.fal"), file("a.ipr"), false},
      {file("a.rgb"), file("a.fal"), false},
      {"-", "-", false},
  };
  for (const Case& c : cases) EXPECT_EQ(same_destination(c.a.c_str(), c.b.c_str()), c.same) << c.a;
}
