// Why the install is not complete: which step failed and what kind of fault
// stopped it. The steps report these instead of a plain failure, so the one
// place that words the message for the user (and the tests) can tell a
// server that is gone from a disk that is full or a file another program
// holds.
#pragma once

#include <vector>

#include "runtime/text/text.h"

namespace install {

enum class InstallStep {
  DirectoryCheck,       // the install folder can be named in the program's paths
  RunningProgramCheck,  // the product runs from the install folder
  DigestList,           // a keyed program's signed list of the product's files
  HeadArchive,          // the fetches, in their order
  CurlLibrary,
  SocketLibrary,
  BeautyArchive,
  MainProgram,
  MarkerPrompt,  // the two entries of the marker INI file
  MarkerPath,
  UnpackHead,
  RefreshResources,  // emptying the resources of an earlier install
  UnpackBeauty,
};

enum class FailureKind {
  Network,         // the server could not be reached, or no answer came
  HttpStatus,      // the server answered with an error status (httpStatus), with
                   // a piece of the file it would not continue, or with an answer
                   // that cannot be the file (a 204, a 206 nobody asked for, a body
                   // over the size cap or whose length cannot be known)
  CutBody,         // the answer's body broke off, came short or stalled, on every try
  EmptyBody,       // the server answered in full, with nothing
  HeldFile,        // another program held a file of the step (name is that file)
  LocalDisk,       // a file or folder here could not be made, written or replaced
  RefusedArchive,  // the unpack refused the archive: not a ZIP, or a damaged,
                   // unsafe or unsupported entry
  ProgramRunning,  // the product runs: nothing was installed
  Unverified,      // a keyed program's file was not the one the signed list
                   // names (on every try), or the list itself could not be
                   // fetched or was refused: nothing was installed then
  UnnamablePath,   // the install folder has no GBK form, not even a short
                   // one (or is no full path): nothing was written
};

struct StepFailure {
  InstallStep step;
  FailureKind kind;
  Text name;           // what the user is told of (GBK): the step's file, or the held file
  int httpStatus = 0;  // HttpStatus only
};

// The names of the failures, each once, in the order they failed.
std::vector<Text> failedNames(const std::vector<StepFailure>& failures);

}  // namespace install
