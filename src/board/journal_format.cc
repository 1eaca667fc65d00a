#include "board/journal_format.h"

#include <cstring>

namespace kelpie::journal {
namespace {

// CRC-32's table for four bits at a time: 64 bytes, where the usual table
// of a byte at a time takes 1 KiB of the DOS build's one segment.
constexpr std::uint32_t nibble_crc(std::uint32_t n) {
  std::uint32_t crc = n;
  for (int bit = 0; bit < 4; ++bit)
    crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  return crc;
}

constexpr std::uint32_t NIBBLE_TABLE[16] = {
    nibble_crc(0),  nibble_crc(1),  nibble_crc(2),  nibble_crc(3),
    nibble_crc(4),  nibble_crc(5),  nibble_crc(6),  nibble_crc(7),
    nibble_crc(8),  nibble_crc(9),  nibble_crc(10), nibble_crc(11),
    nibble_crc(12), nibble_crc(13), nibble_crc(14), nibble_crc(15)};

void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) |
         static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

bool is_width(int width) {
  return width >= 1 && width <= WIDEST_FIELD;
}

}  // namespace

void Check::add(const void* bytes, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::uint32_t crc = crc_;
  for (std::size_t i = 0; i < n; ++i) {
    crc = (crc >> 4) ^ NIBBLE_TABLE[(crc ^ p[i]) & 0x0F];
    crc = (crc >> 4) ^ NIBBLE_TABLE[(crc ^ (p[i] >> 4)) & 0x0F];
  }
  crc_ = crc;
}

void encode_header(std::int64_t data_size, unsigned char out[HEADER_SIZE]) {
  std::memcpy(out, MARK, sizeof MARK);
  auto size = static_cast<std::uint64_t>(data_size);
  put32(out + 8, static_cast<std::uint32_t>(size));
  put32(out + 12, static_cast<std::uint32_t>(size >> 32));
}

bool has_mark(const unsigned char* bytes, std::size_t n) {
  return n >= sizeof MARK && std::memcmp(bytes, MARK, sizeof MARK) == 0;
}

std::int64_t recorded_size(const unsigned char header[HEADER_SIZE]) {
  return static_cast<std::int64_t>(
      static_cast<std::uint64_t>(get32(header + 8)) |
      static_cast<std::uint64_t>(get32(header + 12)) << 32);
}

void encode_entry(const Entry& entry, unsigned char* out) {
  auto width = static_cast<std::size_t>(entry.width);
  put32(out, entry.pos);
  out[4] = static_cast<unsigned char>(width);
  out[5] = entry.first_write ? FIRST_WRITE : 0;
  std::memcpy(out + 6, entry.before, width);
  std::memcpy(out + 6 + width, entry.after, width);
  out[6 + 2 * width] = static_cast<unsigned char>(width);
}

int width_before(unsigned char last) {
  return is_width(last) ? last : 0;
}

int width_after(const unsigned char* bytes) {
  return is_width(bytes[4]) ? bytes[4] : 0;
}

bool decode_entry(const unsigned char* bytes, std::size_t n, Entry* entry) {
  int width = width_after(bytes);
  if (width == 0 || n != entry_size(width) || bytes[n - 1] != bytes[4] ||
      (bytes[5] & ~FIRST_WRITE) != 0)
    return false;
  entry->pos = get32(bytes);
  entry->width = width;
  entry->first_write = (bytes[5] & FIRST_WRITE) != 0;
  entry->before = bytes + 6;
  entry->after = bytes + 6 + width;
  return true;
}

void encode_footer(const Footer& footer, unsigned char out[FOOTER_SIZE]) {
  put32(out, footer.entries);
  put32(out + 4, footer.users);
  put32(out + CHECK_IN_FOOTER, footer.check);
}

Footer decode_footer(const unsigned char in[FOOTER_SIZE]) {
  return Footer{get32(in), get32(in + 4), get32(in + CHECK_IN_FOOTER)};
}

void encode_check(std::uint32_t check, unsigned char out[4]) {
  put32(out, check);
}

}  // namespace kelpie::journal
