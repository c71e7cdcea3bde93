/*
 * Checks which folder may hold the files behind named objects. Each test prepares a folder, points
 * the environment variable at it, creates a mutex there and looks at the handle, the folder's mode
 * and the message on standard error. A folder of the user's own is created or tightened to mode
 * 0700; a link, a plain file or anything owned by another user is refused.
 */
#include "platform/win32/named_objects.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/win32/synchronization.h"
#include "tests/platform/win32/win32_test_env.h"

namespace {

namespace fs = std::filesystem;

// A uid other than root's, which the refusal message is expected to name as 65534.
constexpr uid_t kNobody = 65534;

class NamedObjectsFolder : public ::testing::Test {
 protected:
  // Points the objects at folder; the mutex made there (null when it cannot be) and what was
  // said on the standard error meanwhile.
  HANDLE MakeMutexIn(const fs::path& folder, std::string& said) {
    // Set before each creation, since one test uses several folders in turn and the choice must
    // follow the variable.
    setenv("KTW_NAMED_OBJECTS_DIR", folder.c_str(), 1);
    ::testing::internal::CaptureStderr();
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"IsRuning_ZK");
    said = ::testing::internal::GetCapturedStderr();
    return mutex;
  }
  static fs::perms Mode(const fs::path& path) {
    // symlink_status does not follow links, so the mode is that of the path itself and not of a
    // link's target.
    return fs::symlink_status(path).permissions() & fs::perms::mask;
  }

  Win32TestFolder folder_;
  // Initialised from folder_, so it has to be declared after it.
  fs::path root_ = folder_.path();
};

TEST_F(NamedObjectsFolder, AMissingOrOpenFolderOfTheUserIsMadePrivate) {
  std::string said;
  const fs::path missing = root_ / "missing";
  HANDLE made = MakeMutexIn(missing, said);
  ASSERT_NE(made, nullptr) << said;
  EXPECT_EQ(Mode(missing), fs::perms(0700));
  CloseHandle(made);

  const fs::path open = root_ / "open";
  fs::create_directory(open);
  // Set in a separate step because the umask would narrow the mode given at creation.
  fs::permissions(open, fs::perms(0777));
  made = MakeMutexIn(open, said);
  ASSERT_NE(made, nullptr) << said;
  EXPECT_EQ(Mode(open), fs::perms(0700));
  CloseHandle(made);
}

TEST_F(NamedObjectsFolder, ALinkOrAFileInTheFoldersPlaceIsRefusedWithAMessage) {
  const fs::path target = root_ / "target";
  fs::create_directory(target);
  // The target would be accepted if named directly, so the refusal below is due to the link.
  fs::permissions(target, fs::perms(0700));
  fs::create_directory_symlink(target, root_ / "link");
  std::ofstream(root_ / "file") << "x";
  for (const char* name : {"link", "file"}) {
    SCOPED_TRACE(name);
    std::string said;
    EXPECT_EQ(MakeMutexIn(root_ / name, said), nullptr);
    EXPECT_NE(said.find((root_ / name).string() + " is not used: it is not a folder"), std::string::npos)
        << said;
  }
}

TEST_F(NamedObjectsFolder, AnotherUsersFolderOrObjectIsRefused) {
  // Only root can give files away with chown.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a folder to another user";
  // Another user made the folder first, as anyone can in /tmp.
  const fs::path foreign = root_ / "ktw-objects-0";
  fs::create_directory(foreign);
  fs::permissions(foreign, fs::perms(0777));
  ASSERT_EQ(::chown(foreign.c_str(), kNobody, kNobody), 0);
  std::string said;
  EXPECT_EQ(MakeMutexIn(foreign, said), nullptr);
  EXPECT_NE(said.find(foreign.string() + " is not used: it belongs to uid 65534, not to this user"),
            std::string::npos)
      << said;
  EXPECT_EQ(Mode(foreign), fs::perms(0777)) << "another user's folder is left as it is";

  // A file another user left in the user's folder while it was open is not the object.
  const fs::path own = root_ / "own";
  fs::create_directory(own);
  fs::permissions(own, fs::perms(0700));
  // The object's file is named after the mutex with obj- in front, so this file sits exactly where
  // the mutex would be made.
  const fs::path planted = own / "obj-IsRuning_ZK";
  std::ofstream(planted) << std::string(4096, '\0');
  fs::permissions(planted, fs::perms(0666));
  ASSERT_EQ(::chown(planted.c_str(), kNobody, kNobody), 0);
  // The folder is the user's own and private, so here the refusal comes from the owner of the file
  // inside it.
  EXPECT_EQ(MakeMutexIn(own, said), nullptr);
}

}  // namespace
