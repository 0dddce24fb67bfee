// File access with error reporting: every file the door opens goes through here,
// shared (deny none), as records of a given size. A failed open is shown on the
// local screen as "! ERROR nnn : ..." with a short beep; a read or write that
// fails after the open is a run-time error (100, 101).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace zyp {

// Open modes: 0 open an existing file, 1 create or empty, 2 open or create when
// missing, 3 open an existing file read only.
inline constexpr uint8_t kOpenExisting = 0;
inline constexpr uint8_t kOpenCreate = 1;
inline constexpr uint8_t kOpenOrCreate = 2;
inline constexpr uint8_t kOpenReadOnly = 3;

// Where a file lives. Files the door writes in the folders other nodes share
// (node files, message files, semaphores) are never opened through a symbolic
// link and are created exclusively; a refused link is reported as access
// denied (5) and written to the system log.
enum class Folder : uint8_t {
  kOwn,     // a file the sysop names or only this node uses
  kShared,  // a file in the semaphore folder or USERON.BBS
};

// An open record file; closed by Close() or when it goes out of scope.
class DosFile {
 public:
  DosFile() = default;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  ~DosFile() { Close(); }

  bool IsOpen() const { return handle_ >= 0; }
  // The platform handle, for locks (-1 when closed).
  int Handle() const { return handle_; }
  const std::string& Name() const { return name_; }
  uint16_t RecordSize() const { return recordSize_; }

  // Moves to a record, counted from 0.
  void Seek(int64_t record);
  void SeekEnd();
  // Size in whole records.
  int64_t FileSize();
  // Reads up to `count` records; returns the number of whole records read.
  // A failing read (not the end of the file) is run-time error 100.
  int64_t BlockRead(void* buffer, int64_t count);
  // Reads exactly one record; false (buffer untouched past what was read) at the end.
  bool ReadOne(void* buffer);
  // Writes `count` records; a failing write is run-time error 101.
  void BlockWrite(const void* buffer, int64_t count);
  // Writes raw bytes at the current position (record size 1 files).
  void WriteBytes(std::string_view bytes);
  // Cuts the file off at the current position.
  void Truncate();
  void Close();
  // Reads up to `count` records from record `record` on, leaving the file's
  // position alone (one read); returns the whole records read, and in *bytes
  // all the bytes read (a record cut off at the end too). A failing read is
  // run-time error 100.
  int64_t ReadRecordsAt(int64_t record, void* buffer, int64_t count, int64_t* bytes = nullptr);
  // True while the file's name still leads to the file this one has open.
  bool StillNamed();
  // Gives up the open handle without closing it (the caller has it closed, or
  // its file system is gone); the file is closed here.
  [[nodiscard]] int Release();

 private:
  friend bool OpenFile(DosFile& file, std::string_view name, uint16_t recordSize, uint8_t mode, Folder folder);
  int handle_ = -1;
  uint16_t recordSize_ = 1;
  std::string name_;
};

// A plain handle on the installed file system, opened under the folder's rule
// (nothing is reported but a refused link); -1 with the DOS error code.
int OpenHandle(std::string_view name, platform::FileOpen how, Folder folder, int* dosError);
// True when a file or directory matches the name (DOS wildcards allowed).
bool FileExists(std::string_view name);
// Opens a file; on failure the error is reported (errorlevel 0) and false returned.
bool OpenFile(DosFile& file, std::string_view name, uint16_t recordSize, uint8_t mode, Folder folder = Folder::kOwn);
// Reads record `recordNumber` of `size` bytes. On any failure (reported) the
// buffer is all zero and the result is false.
bool ReadRecord(std::string_view name, void* buffer, uint16_t size, uint16_t recordNumber);
bool ReadFirstRecord(std::string_view name, void* buffer, uint16_t size);
// Shows the message for a DOS error code on the local screen and beeps; with an
// errorlevel other than 0 the program then ends with it. Code 0 does nothing.
void ReportFileError(std::string_view name, int code, int errorlevel);
// The message ReportFileError shows, without the leading "! " (at most 80 characters).
std::string FileErrorMessage(std::string_view name, int code);

// Text files, opened with the ordinary text open (nothing is reported). Lines
// end with CR LF, LF or CR; a ^Z ends the file; each line is cut to 255 bytes.
bool ReadTextLines(std::string_view name, std::vector<std::string>* lines, int* dosError);
// Appends bytes to a text file; with createMissing a missing file is created.
bool AppendTextFile(std::string_view name, std::string_view bytes, bool createMissing, int* dosError,
                    Folder folder = Folder::kOwn);
// Creates (or empties) a text file and writes the bytes.
bool WriteTextFile(std::string_view name, std::string_view bytes, int* dosError, Folder folder = Folder::kOwn);
// Deletes a file; false with the DOS error code.
bool DeleteFile(std::string_view name, int* dosError = nullptr);

}  // namespace zyp
