#include "cli/exporter/gzip_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace tarvel::cli {
namespace {

// 15 bits of window, +16: a gzip header and trailer around the deflate stream.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;
// The output grows in steps below glibc's mmap threshold: no pages mapped anew for each answer.
constexpr std::size_t kOutStep = 16 * 1024;
// What Write gathers before it calls deflate.
constexpr std::size_t kGatherBytes = 32 * 1024;
// Room that deflate is always given: it writes a little at a time at the least.
constexpr std::size_t kMinRoom = 256;

std::string_view Trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && space(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && space(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A q parameter of 0 (0, 0., 0.0, 0.000): the coding refused.
bool RefusedByQuality(std::string_view parameters) {
  while (!parameters.empty()) {
    const std::size_t semicolon = parameters.find(';');
    const std::string_view parameter = Trim(parameters.substr(0, semicolon));
    parameters =
        semicolon == std::string_view::npos ? std::string_view() : parameters.substr(semicolon + 1);
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos ||
        !EqualsIgnoringCase(Trim(parameter.substr(0, equals)), "q")) {
      continue;
    }
    const std::string_view value = Trim(parameter.substr(equals + 1));
    return !value.empty() && value.front() == '0' &&
           value.find_first_not_of("0.") == std::string_view::npos;
  }
  return false;
}

}  // namespace

bool AcceptsGzip(std::string_view accept_encoding) {
  while (!accept_encoding.empty()) {
    const std::size_t comma = accept_encoding.find(',');
    const std::string_view item = accept_encoding.substr(0, comma);
    accept_encoding =
        comma == std::string_view::npos ? std::string_view() : accept_encoding.substr(comma + 1);
    const std::size_t semicolon = item.find(';');
    const std::string_view coding = Trim(item.substr(0, semicolon));
    if (EqualsIgnoringCase(coding, "gzip") || coding == "*") {
      return semicolon == std::string_view::npos || !RefusedByQuality(item.substr(semicolon + 1));
    }
  }
  return false;
}

GzipWriter::GzipWriter() {
  gathered_.reserve(kGatherBytes);
  ok_ = deflateInit2(&stream_, Z_BEST_SPEED, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) == Z_OK;
}

GzipWriter::~GzipWriter() {
  if (ok_) {
    deflateEnd(&stream_);
  }
}

void GzipWriter::Deflate(std::string_view text, int flush) {
  // zlib does not write through next_in.
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream_.avail_in = static_cast<uInt>(text.size());
  for (;;) {
    if (out_.size() - used_ < kMinRoom) {
      out_.resize(out_.size() + kOutStep);
    }
    stream_.next_out = reinterpret_cast<Bytef*>(out_.data() + used_);
    stream_.avail_out = static_cast<uInt>(out_.size() - used_);
    const int result = deflate(&stream_, flush);
    used_ = out_.size() - stream_.avail_out;
    if (result == Z_STREAM_ERROR || (result == Z_BUF_ERROR && stream_.avail_out != 0)) {
      failed_ = true;  // a state zlib does not know, or no progress with room to write
      return;
    }
    if (flush == Z_FINISH ? result == Z_STREAM_END : stream_.avail_in == 0) {
      return;
    }
  }
}

void GzipWriter::Write(std::string_view text) {
  if (!ok_ || failed_) {
    return;
  }
  // Pieces go to deflate by the gathered 32 kB rather than one by one: an answer of 64 repeaters
  // comes in some 650 pieces, and written piece by piece it took the exporter 0.9 ms, gathered
  // 0.75 to 0.8 ms (two runs of 30 scrapes each).
  if (gathered_.size() + text.size() > kGatherBytes && !gathered_.empty()) {
    Deflate(gathered_, Z_NO_FLUSH);
    gathered_.clear();
  }
  if (text.size() >= kGatherBytes) {
    Deflate(text, Z_NO_FLUSH);
  } else {
    gathered_ += text;
  }
}

std::optional<std::string> GzipWriter::Finish() {
  if (!ok_) {
    return std::nullopt;
  }
  if (!failed_) {
    Deflate(gathered_, Z_FINISH);
  }
  gathered_.clear();
  const bool written = !failed_;
  out_.resize(used_);
  std::string done = std::move(out_);
  out_ = std::string();
  used_ = 0;
  failed_ = deflateReset(&stream_) != Z_OK;
  if (!written) {
    return std::nullopt;
  }
  return done;
}

std::unique_ptr<GzipWriter> GzipWriters::Take() {
  {
    const std::lock_guard lock(mutex_);
    if (kept_) {
      return std::move(kept_);
    }
  }
  return std::make_unique<GzipWriter>();
}

void GzipWriters::GiveBack(std::unique_ptr<GzipWriter> writer) {
  const std::lock_guard lock(mutex_);
  if (!kept_ && writer->ok()) {
    kept_ = std::move(writer);
  }
}

}  // namespace tarvel::cli
