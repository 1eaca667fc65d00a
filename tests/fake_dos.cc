#include "fake_dos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace kelpie::testing {
namespace {

using host::dos::Registers;

FakeDos* current_dos = nullptr;

constexpr int HANDLES = 20;  // DOS's handle table for a process
constexpr std::size_t FOUND_NAME = 30, FOUND_ATTRIBUTE = 21;

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
  }
  return text;
}

const char* text_at(void* address) {
  return address == nullptr ? "" : static_cast<const char*>(address);
}

void set_error(Registers& r, std::uint16_t error) {
  r.carry = true;
  r.ax = error;
}

void answer(Registers& r, std::uint16_t ax) {
  r.carry = false;
  r.ax = ax;
}

bool overlaps(std::uint32_t a, std::uint32_t an, std::uint32_t b,
              std::uint32_t bn) {
  return a < b + bn && b < a + an;
}

// IOCTL 4400h's answer for a device, as DOS gives it: a device (bit 7); CON
// is the console's input and output (bits 0 and 1), NUL the null device
// (bit 2), and the ports are neither.
std::uint16_t device_information(const std::string& device) {
  if (device == "CON") return 0x80D3;
  if (device == "NUL") return 0x8084;
  if (device == "PRN" || device == "LPT1") return 0xA0C0;
  return 0x80C0;
}

std::string last_part(const std::string& canonical) {
  return canonical.substr(canonical.rfind('\\') + 1);
}

}  // namespace

FakeDos::FakeDos() : handles_(HANDLES), previous_(current_dos) {
  current_dos = this;
  current_dirs_ = {{'C', ""}, {'D', ""}};
  const char* standard[] = {"CON", "CON", "CON", "AUX", "PRN"};
  for (int h = 0; h < 5; ++h) {
    handles_[h].used = true;
    handles_[h].device = true;
    handles_[h].name = standard[h];
    handles_[h].access = 2;
  }
  set_environment({});
}

FakeDos::~FakeDos() {
  current_dos = previous_;
}

void FakeDos::add_dir(const std::string& name, bool searchable) {
  std::string c = upper(name);
  for (std::size_t cut = c.find('\\', 3); cut != std::string::npos;
       cut = c.find('\\', cut + 1))
    dirs_.try_emplace(c.substr(0, cut), true);
  dirs_[c] = searchable;
}

void FakeDos::add_file(const std::string& name, const std::string& bytes) {
  std::string c = upper(name);
  std::size_t cut = c.rfind('\\');
  if (cut > 2) add_dir(c.substr(0, cut));
  files_[c].bytes = bytes;
}

void FakeDos::set_read_only(const std::string& name) {
  files_[upper(name)].read_only = true;
}

bool FakeDos::on_write_protected(const std::string& canonical) const {
  return write_protected_ != 0 && canonical[0] == write_protected_;
}

bool FakeDos::exists(const std::string& name) const {
  return files_.count(upper(name)) != 0;
}

std::string FakeDos::contents(const std::string& name) const {
  auto it = files_.find(upper(name));
  return it == files_.end() ? "" : it->second.bytes;
}

void FakeDos::set_current_dir(char letter, const std::string& dir) {
  current_dirs_[letter] = upper(dir);
}

void FakeDos::set_environment(const std::vector<std::string>& strings,
                              const std::string& path) {
  env_.clear();
  for (const std::string& s : strings) env_ += s + '\0';
  env_ += '\0';
  env_ += std::string("\1\0", 2) + path + '\0';
}

const char* FakeDos::environment(std::size_t* size) const {
  *size = env_.size();
  return env_.data();
}

void FakeDos::close_handle(int handle) {
  handles_[handle] = Open{};
}

void FakeDos::redirect(int handle, const std::string& name) {
  std::uint16_t error = 0;
  const std::string c = canonical(name, &error).value();
  if (!is_device(c)) files_[c].bytes.clear();
  handles_[handle] = Open{true, c, is_device(c), 0, 2, 0};
}

int FakeDos::open_handles() const {
  int count = 0;
  for (const Open& h : handles_) count += h.used ? 1 : 0;
  return count;
}

void FakeDos::hold(const std::string& name, std::uint8_t sharing,
                   std::uint8_t access) {
  holders_.push_back(Holder{upper(name), sharing, access});
}

void FakeDos::lock_by_other(const std::string& name, std::uint32_t pos,
                            std::uint32_t size, long release_after_ms) {
  long until = release_after_ms < 0 ? -1 : clock_ms_ + release_after_ms;
  regions_.push_back(Region{upper(name), pos, size, false, -1, until});
}

void FakeDos::fail(std::uint8_t function, std::uint16_t error,
                   const std::string& name, int times) {
  faults_.push_back(Fault{function, error, upper(name), times});
}

void FakeDos::break_at(std::uint8_t function, const std::string& name,
                       int nth) {
  break_at_ = function;
  break_name_ = upper(name);
  break_countdown_ = nth;
}

std::vector<FakeDos::Call> FakeDos::calls_of(std::uint8_t function) const {
  std::vector<Call> of;
  for (const Call& c : calls_)
    if (c.function == function) of.push_back(c);
  return of;
}

bool FakeDos::is_device(const std::string& canonical) {
  return canonical.find('\\') == std::string::npos;
}

bool FakeDos::is_dir(const std::string& canonical) const {
  return (canonical.size() == 3 && canonical[1] == ':') ||
         dirs_.count(canonical) != 0;
}

std::string FakeDos::parent_of(const std::string& canonical) const {
  std::size_t cut = canonical.rfind('\\');
  return canonical.substr(0, cut == 2 ? 3 : cut);
}

std::optional<std::string> FakeDos::canonical(const std::string& name,
                                              std::uint16_t* error) const {
  std::string n = upper(name);
  char drive = drive_;
  if (n.size() >= 2 && n[1] == ':') {
    drive = n[0];
    n = n.substr(2);
  }
  if (current_dirs_.count(drive) == 0 && drive != not_ready_) {
    *error = host::dos::PATH_NOT_FOUND;
    return std::nullopt;
  }
  if (n.empty() || n[0] != '\\') {
    auto dir = current_dirs_.find(drive);
    n = (dir == current_dirs_.end() ? "" : dir->second) + "\\" + n;
  }
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= n.size();) {
    std::size_t cut = n.find('\\', at);
    if (cut == std::string::npos) cut = n.size();
    std::string part = n.substr(at, cut - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = cut + 1;
  }
  if (!parts.empty()) {
    std::string base = parts.back().substr(0, parts.back().find('.'));
    for (const char* device : {"NUL", "CON", "PRN", "AUX", "LPT1", "COM1"})
      if (base == device) return base;
  }
  std::string built{drive, ':'};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    built += '\\' + parts[i];
    if (i + 1 < parts.size() && !is_dir(built) && drive != not_ready_) {
      *error = host::dos::PATH_NOT_FOUND;
      return std::nullopt;
    }
  }
  if (parts.empty()) built += '\\';
  return built;
}

int FakeDos::free_handle() const {
  for (int h = 0; h < HANDLES; ++h)
    if (!handles_[h].used) return h;
  return -1;
}

// SHARE's rule, as far as the tests need it: an open in compatibility mode
// (no sharing mode) meets any other program's open; one that denies nothing
// meets only an open that denies what it asks for.
bool FakeDos::conflicts(const std::string& name, std::uint8_t access,
                        std::uint8_t sharing) const {
  if (!share_) return false;
  for (const Holder& h : holders_) {
    if (h.name != name) continue;
    if (sharing == 0) return true;
    bool reads = access != 1, writes = access != 0;
    if (h.sharing == 1 || (h.sharing == 2 && writes) ||
        (h.sharing == 3 && reads))
      return true;
    if ((sharing == 2 && h.access != 0) || (sharing == 3 && h.access != 1) ||
        sharing == 1)
      return true;
  }
  return false;
}

bool FakeDos::region_locked(const std::string& name, std::uint32_t pos,
                            std::uint32_t size, int by_handle) const {
  for (const Region& r : regions_)
    if (r.name == name && overlaps(pos, size, r.pos, r.size) &&
        !(r.ours && (freedos_share_ || r.handle == by_handle)))
      return true;
  return false;
}

// A drive that is not ready is a critical error: int 24h decides.
bool FakeDos::check_drive(const std::string& name, Registers& r) {
  std::string n = upper(name);
  char drive = n.size() >= 2 && n[1] == ':' ? n[0] : drive_;
  if (drive != not_ready_) return true;
  if (!handlers_) throw AskedAbortRetryFail{};
  set_error(r, host::dos::FAIL_ON_INT24);
  return false;
}

void FakeDos::fill_found() {
  auto* dta = static_cast<char*>(dta_);
  const std::string& name = found_[next_found_++];
  std::memset(dta + FOUND_NAME, 0, 13);
  std::memcpy(dta + FOUND_NAME, name.c_str(),
              name.size() < 12 ? name.size() : 12);
  dta[FOUND_ATTRIBUTE] = static_cast<char>(is_dir(name) ? 0x10 : 0x20);
}

void FakeDos::find(Registers& r, const std::string& name_pattern) {
  if (dta_ == nullptr) {
    ADD_FAILURE() << "find-first into the default transfer area at PSP:80h";
    return set_error(r, host::dos::ACCESS_DENIED);
  }
  if (!check_drive(name_pattern, r)) return;
  std::uint16_t error = 0;
  std::optional<std::string> c = canonical(name_pattern, &error);
  if (!c) return set_error(r, error);
  std::string dir = parent_of(*c), pattern = last_part(*c);
  // A folder that the search does not see hides what is in it too.
  for (std::string d = dir; d.size() > 3; d = parent_of(d))
    if (dirs_.count(d) != 0 && !dirs_.at(d))
      return set_error(r, host::dos::PATH_NOT_FOUND);
  if (!is_dir(dir)) return set_error(r, host::dos::PATH_NOT_FOUND);
  bool all = pattern == "*.*" || pattern == "*";
  found_.clear();
  next_found_ = 0;
  if (all && dir.size() > 3) found_ = {".", ".."};
  for (const auto& [name, file] : files_)
    if (parent_of(name) == dir && (all || last_part(name) == pattern))
      found_.push_back(last_part(name));
  for (const auto& [name, searchable] : dirs_)
    if (searchable && parent_of(name) == dir &&
        (all || last_part(name) == pattern))
      found_.push_back(last_part(name));
  if (found_.empty())
    return set_error(
        r, all ? host::dos::NO_MORE_FILES : host::dos::FILE_NOT_FOUND);
  fill_found();
  answer(r, 0);
}

void FakeDos::end_process(int code) {
  ended_ = true;
  throw Ended{code};
}

void FakeDos::call(Registers& r) {
  // No process is left to make the call: it is the test's own unwinding.
  if (ended_) return set_error(r, 6);
  auto function = static_cast<std::uint8_t>(r.ax >> 8);
  auto al = static_cast<std::uint8_t>(r.ax & 0xFF);
  bool named = function == 0x3C || function == 0x3D || function == 0x41 ||
               function == 0x4E || function == 0x56 || function == 0x5B;
  std::string name = named              ? text_at(r.ds_dx)
                     : function == 0x60 ? text_at(r.ds_si)
                                        : "";
  calls_.push_back(
      Call{function, al, r.bx, name,
           named ? 0u : static_cast<std::uint32_t>(r.cx) << 16 | r.dx});
  std::erase_if(regions_, [&](const Region& g) {
    return g.until_ms >= 0 && clock_ms_ >= g.until_ms;
  });
  // The file that the call is about: the one it names, or its handle's.
  bool by_handle = function == 0x3E || function == 0x3F || function == 0x40 ||
                   function == 0x42 || function == 0x44 || function == 0x45 ||
                   function == 0x5C;
  const std::string file =
      by_handle && r.bx < HANDLES ? handles_[r.bx].name : upper(name);
  auto on_file = [&](const std::string& wanted) {
    return wanted.empty() || file.find(wanted) != std::string::npos;
  };
  bool pressed = break_next_;
  break_next_ = false;
  if (function == break_at_ && on_file(break_name_) &&
      --break_countdown_ == 0) {
    pressed = true;
    break_at_ = -1;
  }
  if (pressed) {
    if (!handlers_) end_process(0);  // DOS's own ending
    ++breaks_;  // the handler counts it and returns: DOS makes the call
  }
  if (function == break_after_) {
    break_after_ = -1;
    break_next_ = true;
  }
  for (Fault& f : faults_) {
    if (f.function != function || f.times == 0) continue;
    if (!on_file(f.name)) continue;
    if (f.times > 0) --f.times;
    return set_error(r, f.error);
  }

  auto handle_ok = [&](std::uint16_t h) {
    return h < HANDLES && handles_[h].used;
  };
  std::uint16_t error = 0;
  switch (function) {
    case 0x0D:  // disk reset: every buffer written
      ++disk_resets_;
      return;
    case 0x19:  // current drive
      r.ax = static_cast<std::uint16_t>((r.ax & 0xFF00) | (drive_ - 'A'));
      return;
    case 0x1A:  // set the transfer area
      dta_ = r.ds_dx;
      return;
    case 0x2C: {  // the time, in steps of the timer's 55 ms
      clock_ms_ += 1;
      long t = clock_ms_ % DAY_MS / 55 * 55;
      long cs = t / 10;
      r.cx = static_cast<std::uint16_t>((cs / 360000) << 8 | (cs / 6000) % 60);
      r.dx = static_cast<std::uint16_t>((cs / 100) % 60 << 8 | cs % 100);
      return;
    }
    case 0x3C:    // create or empty
    case 0x5B: {  // create new
      if (!check_drive(name, r)) return;
      std::optional<std::string> c = canonical(name, &error);
      if (!c) return set_error(r, error);
      int h = free_handle();
      if (!is_device(*c)) {
        if (is_dir(*c)) return set_error(r, host::dos::ACCESS_DENIED);
        if (on_write_protected(*c))
          return set_error(r, host::dos::WRITE_PROTECTED);
        auto it = files_.find(*c);
        if (it != files_.end()) {
          if (function == 0x5B) return set_error(r, host::dos::FILE_EXISTS);
          if (it->second.read_only || conflicts(*c, 2, 0))
            return set_error(r, host::dos::ACCESS_DENIED);
        }
        if (h < 0) return set_error(r, 4);
        files_[*c].bytes.clear();
      }
      if (h < 0) return set_error(r, 4);
      handles_[h] = Open{true, *c, is_device(*c), 0, 2, 0};
      return answer(r, static_cast<std::uint16_t>(h));
    }
    case 0x3D: {  // open
      if (!check_drive(name, r)) return;
      std::uint8_t access = al & 7, sharing = (al >> 4) & 7;
      if (access > 2) return set_error(r, 12);
      std::optional<std::string> c = canonical(name, &error);
      if (!c) return set_error(r, error);
      if (!is_device(*c)) {
        if (is_dir(*c)) return set_error(r, host::dos::ACCESS_DENIED);
        auto it = files_.find(*c);
        if (it == files_.end()) return set_error(r, host::dos::FILE_NOT_FOUND);
        if (it->second.read_only && access != 0)
          return set_error(r, host::dos::ACCESS_DENIED);
        if (on_write_protected(*c) && access != 0)
          return set_error(r, host::dos::WRITE_PROTECTED);
        if (conflicts(*c, access, sharing))
          return set_error(r, host::dos::SHARING_VIOLATION);
      }
      int h = free_handle();
      if (h < 0) return set_error(r, 4);
      handles_[h] = Open{true, *c, is_device(*c), 0, access, sharing};
      return answer(r, static_cast<std::uint16_t>(h));
    }
    case 0x3E:  // close
      if (!handle_ok(r.bx)) return set_error(r, 6);
      handles_[r.bx] = Open{};
      for (Region& g : regions_)
        if (g.ours && g.handle == r.bx) g.name.clear();  // its place is free
      return answer(r, 0);
    case 0x3F: {  // read
      if (!handle_ok(r.bx)) return set_error(r, 6);
      Open& h = handles_[r.bx];
      if (h.access == 1) return set_error(r, host::dos::ACCESS_DENIED);
      if (h.device) return answer(r, 0);
      if (region_locked(h.name, h.pos, r.cx, r.bx))
        return set_error(r, host::dos::LOCK_VIOLATION);
      const std::string& bytes = files_[h.name].bytes;
      std::size_t n = h.pos >= bytes.size() ? 0 : bytes.size() - h.pos;
      if (n > r.cx) n = r.cx;
      std::memcpy(r.ds_dx, bytes.data() + h.pos, n);
      h.pos += static_cast<std::uint32_t>(n);
      return answer(r, static_cast<std::uint16_t>(n));
    }
    case 0x40: {  // write; no bytes cut the file
      if (!handle_ok(r.bx)) return set_error(r, 6);
      Open& h = handles_[r.bx];
      if (h.access == 0) return set_error(r, host::dos::ACCESS_DENIED);
      std::string text(static_cast<const char*>(r.ds_dx), r.cx);
      if (h.device) {
        if (h.name == "CON") (r.bx == 2 ? err : out) += text;
        return answer(r, r.cx);
      }
      if (region_locked(h.name, h.pos, r.cx, r.bx))
        return set_error(r, host::dos::LOCK_VIOLATION);
      std::string& bytes = files_[h.name].bytes;
      if (r.cx == 0) {
        bytes.resize(h.pos);
        return answer(r, 0);
      }
      if (free_space_) {  // what does not fit is not written
        std::size_t end = bytes.size() + *free_space_;
        text.resize(
            h.pos >= end ? 0 : std::min<std::size_t>(text.size(), end - h.pos));
        if (h.pos + text.size() > bytes.size())
          *free_space_ -= h.pos + text.size() - bytes.size();
      }
      if (bytes.size() < h.pos + text.size()) bytes.resize(h.pos + text.size());
      bytes.replace(h.pos, text.size(), text);
      h.pos += static_cast<std::uint32_t>(text.size());
      return answer(r, static_cast<std::uint16_t>(text.size()));
    }
    case 0x41: {  // delete
      if (!check_drive(name, r)) return;
      std::optional<std::string> c = canonical(name, &error);
      if (!c) return set_error(r, error);
      if (is_device(*c) || is_dir(*c))
        return set_error(r, host::dos::ACCESS_DENIED);
      auto it = files_.find(*c);
      if (it == files_.end()) return set_error(r, host::dos::FILE_NOT_FOUND);
      if (it->second.read_only) return set_error(r, host::dos::ACCESS_DENIED);
      if (on_write_protected(*c))
        return set_error(r, host::dos::WRITE_PROTECTED);
      if (share_)
        for (const Open& h : handles_)
          if (h.used && h.name == *c)
            return set_error(r, host::dos::SHARING_VIOLATION);
      files_.erase(it);
      return answer(r, 0);
    }
    case 0x42: {  // seek
      if (!handle_ok(r.bx)) return set_error(r, 6);
      Open& h = handles_[r.bx];
      auto offset = static_cast<std::int32_t>(
          static_cast<std::uint32_t>(r.cx) << 16 | r.dx);
      std::int64_t base = al == 0   ? 0
                          : al == 1 ? h.pos
                                    : files_[h.name].bytes.size();
      if (al > 2) return set_error(r, 1);
      if (!h.device) h.pos = static_cast<std::uint32_t>(base + offset);
      r.dx = static_cast<std::uint16_t>(h.pos >> 16);
      return answer(r, static_cast<std::uint16_t>(h.pos));
    }
    case 0x44:  // IOCTL: only "get device information"
      if (al != 0) return set_error(r, 1);
      if (!handle_ok(r.bx)) return set_error(r, 6);
      r.dx = handles_[r.bx].device
                 ? device_information(handles_[r.bx].name)
                 : static_cast<std::uint16_t>(handles_[r.bx].name[0] - 'A');
      return answer(r, r.dx);
    case 0x45: {  // duplicate
      if (!handle_ok(r.bx)) return set_error(r, 6);
      int h = free_handle();
      if (h < 0) return set_error(r, 4);
      handles_[h] = handles_[r.bx];
      return answer(r, static_cast<std::uint16_t>(h));
    }
    case 0x47: {  // a drive's current directory
      char drive = (r.dx & 0xFF) == 0
                       ? drive_
                       : static_cast<char>('A' + (r.dx & 0xFF) - 1);
      auto it = current_dirs_.find(drive);
      if (it == current_dirs_.end()) return set_error(r, 15);
      std::string dir = it->second.empty() ? "" : it->second.substr(1);
      std::memcpy(r.ds_si, dir.c_str(), dir.size() + 1);
      return answer(r, 0x0100);
    }
    case 0x4E:  // find first
      return find(r, name);
    case 0x4F:  // find next
      if (next_found_ >= found_.size())
        return set_error(r, host::dos::NO_MORE_FILES);
      fill_found();
      return answer(r, 0);
    case 0x56: {  // rename, only to a free name in the same drive
      if (!check_drive(name, r)) return;
      std::optional<std::string> from = canonical(name, &error);
      if (!from) return set_error(r, error);
      std::optional<std::string> to = canonical(text_at(r.es_di), &error);
      if (!to) return set_error(r, error);
      auto it = files_.find(*from);
      if (it == files_.end()) return set_error(r, host::dos::FILE_NOT_FOUND);
      if ((*to)[0] != (*from)[0]) return set_error(r, 17);  // not same drive
      if (files_.count(*to) != 0 || is_dir(*to) || is_device(*to))
        return set_error(r, host::dos::ACCESS_DENIED);
      if (on_write_protected(*from))
        return set_error(r, host::dos::WRITE_PROTECTED);
      if (share_)
        for (const Open& h : handles_)
          if (h.used && h.name == *from)
            return set_error(r, host::dos::SHARING_VIOLATION);
      File moved = it->second;
      files_.erase(it);
      files_[*to] = moved;
      return answer(r, 0);
    }
    case 0x5C: {  // lock and unlock
      if (!share_) return set_error(r, host::dos::INVALID_FUNCTION);
      if (!handle_ok(r.bx)) return set_error(r, 6);
      std::uint32_t pos = static_cast<std::uint32_t>(r.cx) << 16 | r.dx;
      std::uint32_t size = static_cast<std::uint32_t>(r.si) << 16 | r.di;
      const std::string& file = handles_[r.bx].name;
      if (al == 1) {
        const std::size_t places = freedos_share_ ? 1 : regions_.size();
        for (std::size_t i = 0; i < places && i < regions_.size(); ++i) {
          Region& g = regions_[i];
          if (g.ours && g.name == file && g.handle == r.bx && g.pos == pos &&
              g.size == size) {
            g.name.clear();  // its place is free
            return answer(r, 0);
          }
        }
        return set_error(r, host::dos::LOCK_VIOLATION);
      }
      std::size_t held = 0;
      for (const Region& g : regions_) held += g.name.empty() ? 0 : 1;
      if (held >= share_room_)
        return set_error(r, host::dos::SHARING_BUFFER_EXCEEDED);
      for (const Region& g : regions_)
        if (g.name == file && overlaps(pos, size, g.pos, g.size))
          return set_error(r, host::dos::LOCK_VIOLATION);
      // The first free place of the table, as SHARE takes it.
      for (Region& g : regions_)
        if (g.name.empty()) {
          g = Region{file, pos, size, true, r.bx};
          return answer(r, 0);
        }
      regions_.push_back(Region{file, pos, size, true, r.bx});
      return answer(r, 0);
    }
    case 0x68:  // commit: the file's bytes reach the disk
      if (!handle_ok(r.bx)) return set_error(r, 6);
      ++commits_;
      return answer(r, 0);
    case 0x60: {  // TRUENAME
      std::optional<std::string> c = canonical(name, &error);
      if (!c) return set_error(r, error);
      std::string full =
          is_device(*c) ? std::string{drive_, ':', '/'} + *c : *c;
      std::memcpy(r.es_di, full.c_str(), full.size() + 1);
      return answer(r, 0);
    }
    default:
      return set_error(r, host::dos::INVALID_FUNCTION);
  }
}

}  // namespace kelpie::testing

// The seam, answered by the FakeDos made last.
namespace kelpie::host::dos {

void call(Registers& regs) {
  testing::current_dos->call(regs);
}

void install_handlers() {
  testing::current_dos->install();
}

unsigned breaks() {
  return testing::current_dos->breaks();
}

const char* environment_block(std::size_t* size) {
  return testing::current_dos->environment(size);
}

bool first_argument_quoted() {
  return testing::current_dos->first_argument_quoted();
}

void exit_process(int code) {
  testing::current_dos->end_process(code);
}

}  // namespace kelpie::host::dos
