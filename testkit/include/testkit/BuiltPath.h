#pragma once
// The absolute path of a built file, given relative to the running test program's folder.
// trov_built_paths (cmake/ModuleTargets.cmake) defines each path macro as a call of this, and
// includes this header in every source of the program: the compile commands then hold only
// relative paths, and a build of one clone serves another from the compiler cache.
const char* TrovBuiltPath(const char* relativeToProgram);
