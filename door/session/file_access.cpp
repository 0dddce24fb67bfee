// File access with error reporting, on the installed file system: record files
// opened shared, the "! ERROR nnn : ..." reporter, and whole text files.
#include "door/session/file_access.h"

#include <algorithm>
#include <cstring>

#include "common/dos_names.h"
#include "common/text.h"
#include "door/session/local_text.h"
#include "door/session/node_files.h"
#include "platform/dos_errors.h"
#include "platform/platform.h"

namespace zyp {
namespace {

// Names longer than this are cut before a file is opened.
constexpr size_t kMaxFileName = 79;
// Longest error message after the "! ".
constexpr size_t kMaxErrorMessage = 80;
constexpr uint8_t kErrorColor = 12;  // light red
constexpr int kBeepUnits = 10;
// Text files: ^Z ends the text, lines are cut to this length.
constexpr char kEndOfText = 0x1A;
// The rest of a longer line is dropped, not carried over into a further line.
constexpr size_t kMaxLine = 255;
constexpr size_t kReadChunk = 4096;

std::string_view Cut(std::string_view name, size_t max) { return name.substr(0, std::min(name.size(), max)); }

// For an unknown mode *how stays unset and the result is false; OpenFile then reports its preset
// invalid access code without trying to open anything.
bool ToFileOpen(uint8_t mode, platform::FileOpen* how) {
  switch (mode) {
    case kOpenExisting: *how = platform::FileOpen::kReadWrite; return true;
    case kOpenCreate: *how = platform::FileOpen::kCreate; return true;
    case kOpenOrCreate: *how = platform::FileOpen::kReadWriteOrNew; return true;
    case kOpenReadOnly: *how = platform::FileOpen::kReadOnly; return true;
    default: return false;
  }
}

// Reads up to `size` bytes at the current position; false on a failing read.
bool ReadBytes(int handle, void* buffer, size_t size, size_t* got) {
  // Reaching the end of the file is not a failure: the result stays true and *got is smaller than
  // asked, or 0. The system's own error code is dropped, since the callers raise the general read
  // error.
  int error = 0;
  return platform::Files().Read(handle, buffer, size, got, &error);
}

}  // namespace

void DosFile::Seek(int64_t record) {
  if (!IsOpen()) platform::RunErrorHere(kDosFileNotOpen);
  int error = 0;
  // The byte position is the record number times the record size: record 3 of 200-byte records
  // starts at byte 600. A negative record counts as a read error.
  if (record < 0 || !platform::Files().Seek(handle_, record * recordSize_, &error)) platform::RunErrorHere(kDosReadError);
}

void DosFile::SeekEnd() {
  if (!IsOpen()) platform::RunErrorHere(kDosFileNotOpen);
  int error = 0;
  if (!platform::Files().SeekEnd(handle_, &error)) platform::RunErrorHere(kDosReadError);
}

int64_t DosFile::FileSize() {
  if (!IsOpen()) platform::RunErrorHere(kDosFileNotOpen);
  int64_t bytes = platform::Files().Size(handle_);
  if (bytes < 0) platform::RunErrorHere(kDosReadError);
  // Rounds down: 1000 bytes in records of 300 count as 3, and the last 100 bytes are left out. The
  // divisor can't be 0, because OpenFile raises a record size of 0 to 1.
  return bytes / recordSize_;
}

// The buffer must have room for count times the record size. A record cut off by the end of the
// file is not counted, though its bytes have been put in the buffer.
int64_t DosFile::BlockRead(void* buffer, int64_t count) {
  if (!IsOpen()) platform::RunErrorHere(kDosFileNotOpen);
  if (count <= 0) return 0;
  size_t got = 0;
  if (!ReadBytes(handle_, buffer, static_cast<size_t>(count) * recordSize_, &got)) platform::RunErrorHere(kDosReadError);
  return static_cast<int64_t>(got / recordSize_);
}

bool DosFile::ReadOne(void* buffer) { return BlockRead(buffer, 1) == 1; }

void DosFile::BlockWrite(const void* buffer, int64_t count) {
  if (!IsOpen()) platform::RunErrorHere(kDosFileNotOpen);
  if (count <= 0) return;
  int error = 0;
  if (!platform::Files().Write(handle_, buffer, static_cast<size_t>(count) * recordSize_, &error)) {
    platform::RunErrorHere(kDosWriteError);
  }
}

// Ignores the record size. Empty input makes no write call, but the file must still be open.
void DosFile::WriteBytes(std::string_view bytes) {
  if (!IsOpen()) platform::RunErrorHere(kDosFileNotOpen);
  int error = 0;
  if (!bytes.empty() && !platform::Files().Write(handle_, bytes.data(), bytes.size(), &error)) {
    platform::RunErrorHere(kDosWriteError);
  }
}

void DosFile::Truncate() {
  if (!IsOpen()) platform::RunErrorHere(kDosFileNotOpen);
  int error = 0;
  if (!platform::Files().Truncate(handle_, &error)) platform::RunErrorHere(kDosWriteError);
}

int64_t DosFile::ReadRecordsAt(int64_t record, void* buffer, int64_t count, int64_t* bytes) {
  if (!IsOpen()) platform::RunErrorHere(kDosFileNotOpen);
  // Set before the early return, so the caller gets a defined value even for a count of 0.
  if (bytes != nullptr) *bytes = 0;
  if (count <= 0) return 0;
  size_t got = 0;
  int error = 0;
  if (record < 0 || !platform::Files().ReadAt(handle_, record * recordSize_, buffer,
                                              static_cast<size_t>(count) * recordSize_, &got, &error)) {
    platform::RunErrorHere(kDosReadError);
  }
  // With 100-byte records and a file of 450 bytes, asking for 5 records from record 2 reads 250
  // bytes: *bytes is 250 and the result is 2.
  if (bytes != nullptr) *bytes = static_cast<int64_t>(got);
  return static_cast<int64_t>(got / recordSize_);
}

bool DosFile::StillNamed() { return IsOpen() && platform::Files().StillNamed(handle_, name_); }

// Clearing the handle keeps the destructor from closing it; from here on the caller owns it.
int DosFile::Release() {
  const int handle = handle_;
  handle_ = -1;
  return handle;
}

// May be called repeatedly: the handle is -1 after the first call, so the destructor does nothing
// more after an explicit close.
void DosFile::Close() {
  if (handle_ >= 0) platform::Files().Close(handle_);
  handle_ = -1;
}

// Only the shared folder rule can refuse a link, and that refusal is logged here, so every caller
// using kShared gets the log line without its own code.
int OpenHandle(std::string_view name, platform::FileOpen how, Folder folder, int* dosError) {
  if (folder == Folder::kOwn) return platform::Files().Open(name, how, dosError);
  bool refusedLink = false;
  int handle = platform::Files().OpenShared(name, how, dosError, &refusedLink);
  if (refusedLink) WriteLogLine("Symbolic link refused: " + std::string(name));
  return handle;
}

bool FileExists(std::string_view name) { return platform::Files().Exists(name); }

bool OpenFile(DosFile& file, std::string_view name, uint16_t recordSize, uint8_t mode, Folder folder) {
  // A file object can be used again: whatever it still had open is closed before the new name is
  // taken, even if the new open then fails.
  file.Close();
  const std::string_view cut = Cut(name, kMaxFileName);
  file.name_ = std::string(cut);
  file.recordSize_ = std::max<uint16_t>(recordSize, 1);
  platform::FileOpen how{};
  // Stands for a mode that ToFileOpen rejects; in that case no open call is made that could set
  // the code.
  int error = kDosInvalidAccessCode;
  int handle = ToFileOpen(mode, &how) ? OpenHandle(cut, how, folder, &error) : -1;
  if (handle < 0) {
    ReportFileError(cut, error, 0);
    return false;
  }
  file.handle_ = handle;
  return true;
}

// Works on a plain handle and not on a DosFile, because there a failing seek or read would be a
// run-time error. Here each failure is only reported, and the caller gets false.
bool ReadRecord(std::string_view name, void* buffer, uint16_t size, uint16_t recordNumber) {
  const std::string_view cut = Cut(name, kMaxFileName);
  platform::FileSystem& files = platform::Files();
  int error = 0;
  int handle = files.Open(cut, platform::FileOpen::kReadOnly, &error);
  bool ok = handle >= 0;
  if (!ok) {
    ReportFileError(cut, error, 0);
  } else {
    size_t got = 0;
    // Widened before multiplying, since the product of two 16-bit values can exceed an int.
    if (!files.Seek(handle, static_cast<int64_t>(recordNumber) * size, &error)) {
      ReportFileError(cut, error, 0);
      ok = false;
    } else if (!files.Read(handle, buffer, size, &got, &error) || got < size) {
      ReportFileError(cut, kDosReadError, 0);  // a short record is reading past the end
      ok = false;
    }
    files.Close(handle);
  }
  // Also wipes the bytes of a partial read, so a caller that ignores the result, as FindNextEvent
  // does, sees zeros and not half a record.
  if (!ok && size > 0) std::memset(buffer, 0, size);
  return ok;
}

bool ReadFirstRecord(std::string_view name, void* buffer, uint16_t size) { return ReadRecord(name, buffer, size, 0); }

std::string FileErrorMessage(std::string_view name, int code) {
  if (code == 0) return std::string();
  const std::string upper = AsciiUpper(name);
  std::string digits = std::to_string(code);
  // Pads to three digits: 5 becomes "005". Longer codes are left as they are.
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  std::string message = "ERROR " + digits + " : ";
  switch (code) {
    case kDosFileNotFound: message += upper + " NOT FOUND"; break;
    case kDosPathNotFound: message += "PATH " + SplitDosPath(upper).dir + " NOT FOUND"; break;
    case kDosTooManyOpenFiles: message += "TOO MANY OPEN FILES"; break;
    case kDosAccessDenied: message += "ACCESS TO " + upper + " DENIED"; break;
    case kDosReadError: message += "READING " + upper; break;
    case kDosWriteError: message += "WRITING " + upper; break;
    default: message += "I/O ERROR ON " + upper; break;
  }
  // "ERROR 002 : " takes 12 characters, which leaves 68 for the rest; a longer file name pushes
  // out the "NOT FOUND" after it.
  if (message.size() > kMaxErrorMessage) message.resize(kMaxErrorMessage);
  return message;
}

void ReportFileError(std::string_view name, int code, int errorlevel) {
  if (code == 0) return;
  LocalColor(kErrorColor);
  LocalWriteLine("! " + FileErrorMessage(name, code));
  platform::Beep(platform::kBeepHertz, platform::Retraces(kBeepUnits), platform::Retraces(kBeepUnits));
  // Comes last, so the message and the beep are out before the program ends.
  if (errorlevel != 0) platform::EndProgram(errorlevel);
}

bool ReadTextLines(std::string_view name, std::vector<std::string>* lines, int* dosError) {
  // Cleared before the open, so a failure leaves an empty list and not the lines of an earlier
  // file.
  lines->clear();
  platform::FileSystem& files = platform::Files();
  int error = 0;
  int handle = files.Open(name, platform::FileOpen::kReadOnly, &error);
  if (handle < 0) {
    if (dosError != nullptr) *dosError = error;
    return false;
  }
  std::string text;
  char chunk[kReadChunk];
  size_t got = 0;
  bool ok = true;
  // The assignment keeps two ends of the loop apart: a failed read leaves ok false, while the end
  // of the file leaves it true with got at 0.
  while ((ok = files.Read(handle, chunk, sizeof chunk, &got, &error)) && got > 0) {
    text.append(chunk, got);
    if (std::memchr(chunk, kEndOfText, got) != nullptr) break;
  }
  files.Close(handle);
  if (!ok) {
    if (dosError != nullptr) *dosError = kDosReadError;
    return false;
  }
  // Without a ^Z, find returns npos, the largest size_t, and the minimum keeps the whole text.
  text.resize(std::min(text.size(), text.find(kEndOfText)));
  size_t pos = 0;
  // "a\r\n\r\nb" gives "a", "" and "b". A line end at the very end of the text adds no empty line
  // after it.
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines->push_back(text.substr(pos, std::min(end - pos, kMaxLine)));
    if (end == text.size()) break;
    // CR LF is skipped as a pair; otherwise it would count as two line ends and add an empty line
    // after each line.
    pos = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
  }
  if (dosError != nullptr) *dosError = 0;
  return true;
}

bool AppendTextFile(std::string_view name, std::string_view bytes, bool createMissing, int* dosError, Folder folder) {
  platform::FileSystem& files = platform::Files();
  int error = 0;
  int handle = OpenHandle(name, createMissing ? platform::FileOpen::kAppendOrNew : platform::FileOpen::kAppend,
                             folder, &error);
  bool ok = handle >= 0;
  // One write call at the end of the file, so that lines of other nodes
  // appending at the same time are not mixed into this one.
  if (ok && !bytes.empty()) ok = files.Write(handle, bytes.data(), bytes.size(), &error);
  // Also closes after a failed write; the error code for the caller was stored before that.
  if (handle >= 0) files.Close(handle);
  if (dosError != nullptr) *dosError = ok ? 0 : error;
  return ok;
}

// The open already empties an existing file, so after a failed write the former content is gone.
bool WriteTextFile(std::string_view name, std::string_view bytes, int* dosError, Folder folder) {
  platform::FileSystem& files = platform::Files();
  int error = 0;
  int handle = OpenHandle(name, platform::FileOpen::kCreate, folder, &error);
  bool ok = handle >= 0;
  if (ok && !bytes.empty()) ok = files.Write(handle, bytes.data(), bytes.size(), &error);
  if (handle >= 0) files.Close(handle);
  if (dosError != nullptr) *dosError = ok ? 0 : error;
  return ok;
}

bool DeleteFile(std::string_view name, int* dosError) {
  int error = 0;
  bool ok = platform::Files().Delete(name, &error);
  if (dosError != nullptr) *dosError = ok ? 0 : error;
  return ok;
}

}  // namespace zyp
