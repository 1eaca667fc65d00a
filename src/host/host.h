// The host layer: the one place that knows the platform.
//
// Every open, seek, read, write, flush and close of a board file or an output
// file goes through a Host, and so do the environment, directory listings and
// file deletion. The program uses the system host; tests wrap it to fail a
// chosen call, or replace it with a fake file system.
//
// Calls report failure by their return value and leave errno-style detail in
// last_error(); the layers above decide what a failure means for the run.

#ifndef KELPIE_HOST_HOST_H_
#define KELPIE_HOST_HOST_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelpie::host {

// How a file is opened, after the C library's modes.
enum class OpenMode {
  kRead,             // "rb": existing file, reading only
  kUpdate,           // "r+b": existing file, reading and writing, never created
  kCreate,           // "w": created or truncated, writing only
  kCreateExclusive,  // "w", but only when no entry of that name exists yet
};

// An open file. `pos` is the position of the next read or write; `sequential`
// files (standard streams, output files) ignore it and write in order.
struct File {
  std::intptr_t handle = -1;
  std::int64_t pos = 0;
  bool sequential = false;
  bool standard = false;  // standard output or standard error: never closed

  bool is_open() const { return handle != -1; }
};

class Host {
 public:
  virtual ~Host() = default;

  // Opens `path`. A folder never opens as a file, in any mode.
  virtual bool open(const std::string& path, OpenMode mode, File* file) = 0;
  // Sets the position; a negative position fails.
  virtual bool seek(File& file, std::int64_t pos) = 0;
  // Sets the position to the end of the file, that is to its size.
  virtual bool seek_end(File& file) = 0;
  // Reads up to n bytes at the position and advances it; returns the count
  // read, which is below n only at the end of the file or on an error.
  virtual std::size_t read(File& file, void* buf, std::size_t n) = 0;
  // Writes n bytes at the position (or in order) and advances it; returns the
  // count written, below n only on an error.
  virtual std::size_t write(File& file, const void* buf, std::size_t n) = 0;
  // Hands every byte written so far to the operating system.
  virtual bool flush(File& file) = 0;
  // Closes the file; the File is closed afterwards whatever the result.
  virtual bool close(File& file) = 0;

  virtual File std_output() = 0;
  virtual File std_error() = 0;

  // The value of an environment variable, or nullptr when it is not set.
  virtual const char* env(const char* name) = 0;
  // The entry names of a directory ("" is the current directory), without
  // "." and "..". False when it cannot be read.
  virtual bool list_dir(const std::string& dir,
                        std::vector<std::string>* names) = 0;
  virtual bool remove(const std::string& path) = 0;

  // The error number of the last failed call.
  virtual int last_error() const = 0;
};

// The host of the platform the program was built for.
Host& system_host();

// The platform's rules for the board's paths. They reach the file system
// only through the Host they are given.

// The folders searched for the board's configuration file, in order: the
// current directory first, then the entries of PATH. Each is a prefix that a
// file name is appended to: empty, or ending in a separator.
std::vector<std::string> config_search_dirs(Host& host);

// A data directory as the board writes it, mapped onto this host: `base` is
// taken exactly as it stands, the components of `rest` are matched without
// regard to case where needed (see open_ignoring_case).
struct DataDir {
  std::string base;
  std::string rest;
  std::string missing_variable;  // set when a drive has no folder here
};
DataDir map_data_dir(Host& host, const std::string& dos_dir);

// Joins a directory and a name with the platform's separator.
std::string join_path(const std::string& dir, const std::string& name);

enum class OpenResult {
  kOpened,
  kMissing,  // no entry of that name
  kFailed,   // the entry exists but cannot be opened in that mode
};

// Opens base + rest. Each component of `rest` is first taken exactly as
// written; where no such entry exists, the entry of the same directory whose
// name equals it ignoring ASCII case is used (the first in byte order of the
// names).
OpenResult open_ignoring_case(Host& host, const std::string& base,
                              const std::string& rest, OpenMode mode,
                              File* file);

// Creates a fresh temporary file "TMP<n>.$$$" in the current directory, n
// counting up from 1. Never reuses an existing entry or follows a link.
bool create_temp_file(Host& host, File* file, std::string* name);

}  // namespace kelpie::host

#endif  // KELPIE_HOST_HOST_H_
