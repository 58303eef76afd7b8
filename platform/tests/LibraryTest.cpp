/*
 * Loads a shared object built for the tests through platform::Library and looks up its exports by
 * name. The path is a compile-time macro, and some tests copy the file or replace it with
 * something unloadable to check name mapping and refusal. A failed open still returns an object,
 * which has to report itself as not loaded, explain why and find nothing.
 */
#include "platform/Library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "testkit/TempDir.h"
#include "testkit/UnreadableFiles.h"

namespace {

using AddFn = int32_t (*)(int32_t, int32_t);

TEST(Library, BindsExportsByName) {
  auto lib = platform::Library::Open(TESTKIT_BOUNDLIB_PATH);
  ASSERT_TRUE(lib.IsLoaded()) << lib.Error();
  auto add = lib.FindAs<AddFn>("TestkitAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(40, 2), 42);
}

TEST(Library, MissingNameGivesNull) {
  auto lib = platform::Library::Open(TESTKIT_BOUNDLIB_PATH);
  ASSERT_TRUE(lib.IsLoaded());
  // The library did load, so a null here can only come from the lookup.
  EXPECT_EQ(lib.Find("NoSuchExport"), nullptr);
  EXPECT_EQ(lib.Find(nullptr), nullptr);
}

TEST(Library, MissingFileFails) {
  auto lib = platform::Library::Open("/nonexistent/folder/module64.dll");
  EXPECT_FALSE(lib.IsLoaded());
  EXPECT_FALSE(lib.Error().empty());
  EXPECT_EQ(lib.Find("TestkitAdd"), nullptr);
  EXPECT_FALSE(platform::Library::Open("").IsLoaded());
}

// The loader once waited for good on a FIFO in a module's place.
TEST(Library, WhatIsNoRegularFileIsRefusedBeforeTheLoaderSeesIt) {
  testkit::TempDir dir;
  for (const testkit::UnreadableFile& bad : testkit::UnopenableFiles(dir)) {
    auto lib = platform::Library::Open(bad.path);
    EXPECT_FALSE(lib.IsLoaded()) << bad.what;
    EXPECT_NE(lib.Error().find(bad.path), std::string::npos) << bad.what << ": " << lib.Error();
  }
}

TEST(Library, DllNameLoadsTheSharedObjectBesideIt) {
  testkit::TempDir dir;
  std::filesystem::copy_file(TESTKIT_BOUNDLIB_PATH, dir.File("module64.so"));
  // The folder holds only module64.so, so this name, with its backslash and upper-case extension,
  // can load only if it is mapped to that file.
  std::string windowsName = dir.Path() + "\\module64.DLL";
  EXPECT_EQ(platform::Library::ResolvePath(windowsName), dir.Path() + "/module64.so");
  auto lib = platform::Library::Open(windowsName);
  ASSERT_TRUE(lib.IsLoaded()) << lib.Error();
  EXPECT_NE(lib.Find("TestkitName"), nullptr);
}

TEST(Library, TwoLoadsShareOneImageUntilTheLastCloses) {
  auto first = platform::Library::Open(TESTKIT_BOUNDLIB_PATH);
  auto second = platform::Library::Open(TESTKIT_BOUNDLIB_PATH);
  ASSERT_TRUE(first.IsLoaded() && second.IsLoaded());
  // Equal addresses show that both objects refer to one mapped image.
  EXPECT_EQ(first.Find("TestkitAdd"), second.Find("TestkitAdd"));
  // Closing one object gives up only its own hold on the image; the lookup and the call through
  // the second must still work afterwards.
  first.Close();
  auto add = second.FindAs<AddFn>("TestkitAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(1, 2), 3);
}

} // namespace
