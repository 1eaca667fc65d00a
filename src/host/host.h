// The host layer: the one place that knows the platform's system calls.
//
// Every open, read, write and close of a board file or an output file goes
// through a Host, and so do the environment, directory listings and file
// deletion. Each call is one system service and answers with an outcome
// that this header documents: each host maps its own system's errors to
// these, so no error number of a system reaches the layers above. The
// program uses the system host; tests wrap it to fail a chosen call, or
// replace it with a fake file system.
//
// The DOS rules for the board's paths, built on these calls, are in paths.h.

#ifndef KELPIE_HOST_HOST_H_
#define KELPIE_HOST_HOST_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelpie::host {

// How a file is opened, after the C library's modes.
enum class OpenMode {
  READ,              // "rb": existing file, reading only
  UPDATE,            // "r+b": existing file, reading and writing, never created
  CREATE,            // "w" without emptying: created when missing, writing
                     // only; the caller empties it with truncate
  CREATE_EXCLUSIVE,  // "w", but only when no entry of that name exists yet;
                     // the file then leaves its folder by itself, so that
                     // no ending of the process, a kill included, leaves it
                     // behind: on POSIX at once (the handle writes on), on
                     // Windows when its handle closes, with the process at
                     // the latest
  CREATE_NEW_FILE,   // reading and writing, only when no entry of that name
                     // exists yet (never through a link); the file keeps
                     // its name, whatever ends the process
};

// What an open answers.
enum class Opened {
  OPENED,
  MISSING,  // no entry of that name: it, or a folder on the way, is missing,
            // or a name on the way is no folder
  REFUSED,  // the entry exists, or cannot be told apart from one, but cannot
            // be opened in that mode: permissions, a folder, a folder on the
            // way that cannot be searched, or any other error
  // UPDATE only: the file, or the medium it is on, is read-only (a CD-ROM,
  // a read-only mount or share, the read-only attribute, a mode that lets
  // this user only read it). It may still open for READ; a refusal that
  // the system tells no further apart from these (POSIX's EACCES, DOS's
  // error 5) counts as one, and the READ open then settles it.
  READ_ONLY,
  EXISTS,       // CREATE_EXCLUSIVE or CREATE_NEW_FILE met an entry of that name
  UNSUPPORTED,  // create_unnamed: the system, or the folder's file system,
                // makes no files without a name
};

// Whether an entry of a name exists, links followed.
enum class Entry {
  EXISTS,
  MISSING,  // no such entry (a name on the way is missing or not a folder)
  REFUSED,  // the system cannot tell: a folder on the way cannot be searched,
            // or another error
};

// What a read answers.
enum class Read {
  DONE,    // the bytes asked for, or fewer at the end of the file
  BUSY,    // another program's lock covers bytes asked for, and the system
           // lets no other program read them while it holds it (DOS under
           // SHARE, Windows; never POSIX, whose locks stop no read)
  FAILED,  // any other error
};

// What a try for a lock answers.
enum class Locked {
  LOCKED,
  BUSY,      // another program holds a lock there
  NO_LOCKS,  // the file system has no locks
  FAILED,    // any other error
};

// What giving up a lock answers.
enum class Unlocked {
  UNLOCKED,
  NO_LOCKS,  // the file system has no locks
  FAILED,    // any other error
};

// What a text of the caller's is in the board's code page.
enum class Encoded {
  AS_IS,      // its own bytes, as they stand
  CONVERTED,  // other bytes, which the call hands back
  LACKING,    // nothing: it holds a character that the code page lacks
};

// What a stream is to the person at the screen, for a line that is
// rewritten in place.
enum class Terminal {
  NONE,    // no terminal: a file, a pipe, NUL or another device
  APART,   // a terminal (a console) that the other stream does not write to
  SHARED,  // a terminal that the other stream writes to as well
};

// The system's name for an open file.
using Handle = std::intptr_t;
inline constexpr Handle NO_HANDLE = -1;

// What the system tells of an open file.
struct FileInfo {
  // A regular disk file: not a folder, FIFO, socket or device.
  bool regular = false;
  // The file's identity: device and inode on POSIX, volume serial and file
  // index on Windows. Two names of one file (links, "..") have the same.
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::int64_t size = 0;  // in bytes, when the file was asked

  bool same_file(const FileInfo& other) const {
    return volume == other.volume && file == other.file;
  }
};

class Host {
 public:
  virtual ~Host() = default;

  // Opens `path`. Opening for reading or update never waits for another
  // process (a FIFO opens at once), and the handle is never one of the
  // standard streams, even when they were closed at the start.
  virtual Opened open(const std::string& path, OpenMode mode,
                      Handle* handle) = 0;
  // Whether an entry of that name exists, links followed.
  virtual Entry entry(const std::string& path) = 0;
  // What the system tells of the entry of that name, links followed,
  // without opening it for reading or writing: for a board file that could
  // not be opened, or is not open yet, to be known by its identity. False
  // where the entry is missing or cannot be told, and on DOS, whose
  // standard streams are never compared.
  virtual bool identity(const std::string& path, FileInfo* info) = 0;
  // The last name of the file that opening `path` reaches, as the system
  // resolves it: DOS cuts it to 8.3 ("USERFILEX.DAT" opens USERFILE.DAT),
  // Windows drops trailing dots and blanks; on POSIX it is the name as
  // written. False where the name reaches a part of a file rather than a
  // file of that name (Windows: "FILE::$DATA", any stream after the drive
  // letter), where the last name holds a "?" or "*", which DOS and Windows
  // take as wildcards (DOSBox would create a file named "?"), or where the
  // system cannot resolve it: such an output is refused.
  virtual bool opened_name(const std::string& path, std::string* name) = 0;
  // The last name of the regular file that a handle is open on, where the
  // system names a handle's file (Linux, macOS, Windows); false elsewhere,
  // or when it cannot. Asked only of standard streams that are regular
  // files.
  virtual bool handle_name(Handle handle, std::string* name) = 0;
  // Creates a file for writing in the current directory that never has a
  // name (Linux: O_TMPFILE), so that nothing of it is left whatever ends the
  // process. UNSUPPORTED where the system or the file system refuses such
  // files themselves: the caller then creates a named one
  // (CREATE_EXCLUSIVE). Otherwise as an open with CREATE answers.
  virtual Opened create_unnamed(Handle* handle) = 0;
  // Reads up to n bytes at byte `pos` and sets *got to the number read:
  // below n on DONE only at the end of the file. On BUSY or FAILED, *got
  // counts what was read before the error.
  virtual Read read_at(Handle handle, std::int64_t pos, void* buf,
                       std::size_t n, std::size_t* got) = 0;

  // The calls below succeed or fail, and answer true on success.

  // For std_output() and std_error() it answers false where the platform
  // cannot tell a stream's identity (DOS): such a stream is never taken for
  // one of the board's files.
  virtual bool info(Handle handle, FileInfo* info) = 0;
  // Writes n bytes at byte `pos`; a failure may leave part of them written,
  // except that a write that would pass the process's file-size limit fails
  // before any byte is written.
  virtual bool write_at(Handle handle, std::int64_t pos, const void* buf,
                        std::size_t n) = 0;
  // Writes n bytes after those written before: for output files and the
  // standard streams.
  virtual bool append(Handle handle, const void* buf, std::size_t n) = 0;
  // Empties the file.
  virtual bool truncate(Handle handle) = 0;
  // Tries once to take an exclusive lock on n bytes from `pos`, held until
  // the handle is closed.
  virtual Locked try_lock(Handle handle, std::int64_t pos, std::int64_t n) = 0;
  // Gives up the lock that try_lock took on the same n bytes from `pos`.
  virtual Unlocked unlock(Handle handle, std::int64_t pos, std::int64_t n) = 0;
  // Hands the file's bytes and size, as written so far, past the system's
  // caches to the disk, so that a reset or a power cut keeps them (POSIX:
  // fsync, on macOS F_FULLFSYNC; Windows: FlushFileBuffers; DOS: function
  // 68h). A system that offers no such call answers true.
  virtual bool sync(Handle handle) = 0;
  // Waits that many milliseconds.
  virtual void pause(int milliseconds) = 0;
  // Closes the handle; it is closed afterwards whatever the result.
  virtual bool close(Handle handle) = 0;

  virtual Handle std_output() = 0;
  virtual Handle std_error() = 0;
  // Whether a standard stream (std_output() or std_error()) was open when
  // the process started. The run asks before its first open, while the
  // streams are as the caller left them (POSIX: fcntl F_GETFD; Windows: the
  // C runtime's handle of the stream; DOS: IOCTL 4400h, error 6). A write
  // to a stream that was closed fails, and loses nothing that the caller
  // wanted.
  virtual bool open_at_start(Handle stream) = 0;
  // Whether `stream` writes to a terminal, and whether `other` (another
  // stream, or an output file) writes to that same one. POSIX: isatty, and
  // the device numbers of the two (fstat); Windows: a console, which
  // GetFileType calls a character device and GetConsoleMode answers for, or
  // for a handle that may only write, WriteConsoleW of no characters (NUL
  // and the serial ports are character devices too), and a process has one
  // console; DOS: the console device, IOCTL 4400h's device bit with its
  // console output bit (never NUL's or a port's), of which there is one.
  virtual Terminal terminal(Handle stream, Handle other) = 0;

  // How many times the caller has asked the run to stop since the process
  // started: on DOS each Ctrl-C or Ctrl-Break, which the program's own
  // handler counts and returns from, so that the run stops where it
  // chooses. A count that is never cleared (on DOS it wraps past 65535),
  // not a flag: a step that keeps the count it saw tells whether a break
  // came since. 0 where an interrupt keeps the action the caller gave it
  // (POSIX and Windows: the process ends, or goes on when it is ignored).
  virtual unsigned breaks_asked() { return 0; }

  // The current drive's letter, "A" to "Z". False where the current
  // directory has no drive letter (a UNC path), or the platform no drives.
  virtual bool current_drive(char* letter) = 0;
  // A drive's current directory in full ("C:\" or "C:\BBS"). False where it
  // cannot be read, or the platform has no drives.
  virtual bool drive_directory(char letter, std::string* dir) = 0;

  // The value of an environment variable, or nullptr when it is not set.
  virtual const char* env(const char* name) = 0;
  // The entry names of a directory ("" is the current directory), without
  // "." and "..".
  virtual bool list_dir(const std::string& dir,
                        std::vector<std::string>* names) = 0;
  virtual bool remove(const std::string& path) = 0;
  // Renames the file `from` to `to`, replacing a file of that name; where
  // the system renames only to a free name (DOS), the file `to` is removed
  // first.
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  // Hands the entries of the folder `dir` (a path that ends in a separator,
  // or "" for the current one) to the disk, so that the creates, renames
  // and removes made in it last through a power cut (POSIX: fsync of the
  // folder; DOS: function 0Dh, which writes every buffer DOS holds). A
  // system or file system that offers no such call answers true (Windows,
  // whose file systems keep their own entries).
  virtual bool sync_folder(const std::string& dir) = 0;
  // Milliseconds from a moment of the system's own, never going back: to
  // tell how long a run has taken.
  virtual std::int64_t clock_ms() = 0;

  // The platform's conventions for texts and names, beside its calls. The
  // board's names and texts are in its DOS code page; the caller's texts
  // may be in another character set, which the host converts. A host whose
  // caller's texts are the board's bytes (DOS) keeps the conversions'
  // defaults, which pass every text as it stands. They are not system
  // calls, yet each answers from what only its platform's host holds: the
  // Windows host converts the command line from the system's wide form when
  // the process starts and alone knows which arguments lost a character,
  // and it names every file in the OEM code page already; only a host that
  // splits its own command line (DOS, Windows) sees how it was written;
  // network paths are a form of the system's own names, asked for by the
  // path rules beneath the driver. The conversions themselves are
  // code_page.h's pure functions; the POSIX host only chooses the page, and
  // the fakes keep the code-page defaults.
  //
  // Decides, once at the start of a run, how the caller's texts meet the
  // board's code page. False when a setting names a code page that is not
  // known here: the default one is then used.
  virtual bool choose_code_page() { return true; }
  // An argument of the command line (one of main's, as start_process left
  // them) in the board's code page; *text is set when CONVERTED.
  virtual Encoded to_board(const char* /*argument*/, std::string* /*text*/) {
    return Encoded::AS_IS;
  }
  // A text of the board's, converted in place for the caller to read.
  virtual void from_board(std::string* /*text*/) {}
  // Whether the first argument (main's argv[1]) stood on the command line
  // with no double quote in its text. Where the program splits its own
  // command line (DOS, Windows), the split drops the quotes: *, "*" and
  // ""*"" all give the argument *, and only the bare one asks for a set of
  // users. DOS's split records it; Windows looks at the raw line for this
  // alone. Where the caller hands the arguments over already split
  // (POSIX), each is as it was passed: the default answers true.
  virtual bool first_argument_bare() { return true; }
  // Whether a PATH entry is a network path ("\\server\share") that names its
  // folder in full, used as it stands: only where the system has them.
  virtual bool network_path(const std::string& /*entry*/) { return false; }
};

// The host of the platform the program was built for.
Host& system_host();

// Sets up the process for a run: a reader of standard output that has gone
// away, or the file-size limit, must not end the process (on POSIX, SIGPIPE
// and SIGXFSZ are blocked; the write that meets either fails instead).
// On Windows it also replaces main's arguments by the form DOS gave them:
// see host_win32.cc. On DOS it installs the Ctrl-C and critical-error
// handlers (breaks_asked tells what the first one counted).
void start_process(int* argc, char*** argv);

// An open file that closes itself. The destructor does not report a
// failure to close: a caller that must know closes the file itself.
class File {
 public:
  File() = default;
  File(Host& host, Handle handle) : host_(&host), handle_(handle) {}
  File(File&& other) noexcept : host_(other.host_), handle_(other.handle_) {
    other.handle_ = NO_HANDLE;
  }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      close();
      host_ = other.host_;
      handle_ = other.handle_;
      other.handle_ = NO_HANDLE;
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { close(); }

  bool is_open() const { return handle_ != NO_HANDLE; }
  Handle handle() const { return handle_; }
  Host& host() const { return *host_; }

  // Closes the file; false when the system reported a failure, which an
  // output file's caller may need to know.
  bool close() {
    bool closed = true;
    if (handle_ != NO_HANDLE) closed = host_->close(handle_);
    handle_ = NO_HANDLE;
    return closed;
  }

  // Reads exactly n bytes at `pos`: false on an error, a busy read or a
  // short read.
  bool read_exactly(std::int64_t pos, void* buf, std::size_t n) const {
    std::size_t got = 0;
    return host_->read_at(handle_, pos, buf, n, &got) == Read::DONE && got == n;
  }

 private:
  Host* host_ = nullptr;
  Handle handle_ = NO_HANDLE;
};

// Opens `path` as an owned file.
inline Opened open_file(Host& host, const std::string& path, OpenMode mode,
                        File* file) {
  Handle handle = NO_HANDLE;
  Opened opened = host.open(path, mode, &handle);
  if (opened == Opened::OPENED) *file = File(host, handle);
  return opened;
}

}  // namespace kelpie::host

#endif  // KELPIE_HOST_HOST_H_
