// Whole-file operations and directories. Failures are PathError values whose
// text reads "<op> <path>: <reason>", e.g.
// "open /home/u/.morvactl/.digestauth: no such file or directory".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace morva::platform {

class PathError final : public ErrorValue {
 public:
  PathError(std::string op, std::string path, int code, std::string reason, bool notExist)
      : op_(std::move(op)),
        path_(std::move(path)),
        code_(code),
        reason_(std::move(reason)),
        notExist_(notExist) {}
  std::string Error() const override { return op_ + " " + path_ + ": " + reason_; }
  const std::string& op() const { return op_; }
  const std::string& path() const { return path_; }
  // The system's error number.
  int code() const { return code_; }
  bool NotExist() const { return notExist_; }
  // The system's words, e.g. "no such file or directory".
  const std::string& reason() const { return reason_; }

 private:
  std::string op_, path_;
  int code_;
  std::string reason_;
  bool notExist_;
};

// True when err says that a file or folder does not exist.
bool IsNotExist(const Error& err);

// The failures of ReadRegularFile that the system has no words for;
// code is the system's nearest error number.
Error NotRegularFileError(const std::string& path, int code);
Error FileTooLargeError(const std::string& path, int code, size_t limit);

// Creates path and any missing parents with the given permission bits; an
// existing folder is no error.
Error MkdirAll(const std::string& path, unsigned mode);

Result<std::string> ReadFile(const std::string& path);

// The whole of the regular file at path (a link is followed), read only
// when it holds at most limit bytes. Anything else fails at once, without
// waiting for a writer or reading a byte: a folder ("read <path>: is a
// directory"), a FIFO or a device ("open <path>: not a regular file"), a
// larger file ("read <path>: file too large, over 64 KiB"); a socket does
// not even open.
Result<std::string> ReadRegularFile(const std::string& path, size_t limit);

// Creates or truncates path and writes data to it: a symbolic link is
// followed, an existing file stays the same file with its permissions and
// attributes, and a new file gets mode (less the process's umask).
Error WriteFile(const std::string& path, std::string_view data, unsigned mode);

// Replaces path with a file holding data and exactly the permission bits
// mode. The data goes to a temporary file in the same folder first, which
// is then renamed over path, so a crash or a full disk leaves either the
// old file or the new one, never a part of it.
Error WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode);

Error RemoveFile(const std::string& path);

// Whether a file or folder exists at path (one that cannot be looked at
// counts as absent).
bool PathExists(const std::string& path);

// Marks a file or folder hidden where the system has such an attribute.
Error SetHiddenFile(const std::string& path);

}  // namespace morva::platform
