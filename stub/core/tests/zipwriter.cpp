#include "zipwriter.h"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace stubtest {

namespace {

void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::string RawDeflate(const std::string& data) {
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace

std::string BuildZip(const std::vector<ZipEntry>& entries, std::uint64_t offsetBias) {
  std::string local;
  std::string central;
  for (const auto& e : entries) {
    const std::string stored = e.deflate ? RawDeflate(e.data) : e.data;
    const std::uint32_t crc =
        e.crc.value_or(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                             static_cast<uInt>(e.data.size())));
    const std::uint32_t method = e.deflate ? 8 : 0;
    const auto offset = static_cast<std::uint32_t>(local.size() + offsetBias);

    Put32(local, 0x04034b50);
    Put16(local, 20);
    Put16(local, 0);
    Put16(local, method);
    Put16(local, 0);       // time
    Put16(local, 0x4A21);  // date
    Put32(local, crc);
    Put32(local, static_cast<std::uint32_t>(stored.size()));
    Put32(local, static_cast<std::uint32_t>(e.data.size()));
    Put16(local, static_cast<std::uint32_t>(e.name.size()));
    Put16(local, 0);
    local += e.name;
    local += stored;

    Put32(central, 0x02014b50);
    Put16(central, e.unixMode ? (3u << 8 | 20) : 20);
    Put16(central, 20);
    Put16(central, 0);
    Put16(central, method);
    Put16(central, 0);
    Put16(central, 0x4A21);
    Put32(central, crc);
    Put32(central, static_cast<std::uint32_t>(stored.size()));
    Put32(central, static_cast<std::uint32_t>(e.data.size()));
    Put16(central, static_cast<std::uint32_t>(e.name.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, e.unixMode ? *e.unixMode << 16 : 0);
    Put32(central, offset);
    central += e.name;
  }
  std::string zip = local + central;
  Put32(zip, 0x06054b50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, static_cast<std::uint32_t>(entries.size()));
  Put16(zip, static_cast<std::uint32_t>(entries.size()));
  Put32(zip, static_cast<std::uint32_t>(central.size()));
  Put32(zip, static_cast<std::uint32_t>(local.size() + offsetBias));
  Put16(zip, 0);
  return zip;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace stubtest
