// The DOS error codes the file services report, and the run-time error numbers
// of file operations that fail after the open: one list for the platform that
// produces them and the door that reports them.
#pragma once

namespace zyp {

enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosNotEnoughMemory = 8,
  kDosBadFormat = 11,
  kDosInvalidAccessCode = 12,
  kDosNotSameDevice = 17,
  kDosGeneralFailure = 31,
  kDosReadError = 100,
  kDosWriteError = 101,
  kDosFileNotOpen = 103,
};

// True for the codes of a file or directory that is not there.
constexpr bool IsNotFound(int code) { return code == kDosFileNotFound || code == kDosPathNotFound; }

}  // namespace zyp
