/*
 * Streams an XML document to a file: the constructor opens it and writes the declaration, tags
 * follow in call order, and close() reports whether the writing succeeded. queueAttribute fills
 * pending_, which the next startElement drains. open_ and depth_ grow and shrink together, giving
 * an end tag its name and indentation. While file_ is null the writing calls return without
 * effect, and error_ keeps the first failure.
 */
#include "XmlWriter.h"

#include <cerrno>
#include <cstring>
#include <utility>

XmlWriter::XmlWriter(std::string fileName, std::string version, std::string encoding)
    : fileName_(std::move(fileName)), version_(std::move(version)), encoding_(std::move(encoding)) {
  file_ = std::fopen(fileName_.c_str(), "w");
  if (!file_) {
    std::printf("Unable to open output file\n");
    return;
  }
  std::fprintf(file_, "<?xml version=\"%s\" encoding=\"%s\" ?>", escape(version_).c_str(),
               escape(encoding_).c_str());
}

XmlWriter::~XmlWriter() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

std::string XmlWriter::escape(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (const char ch : value) {
    // Where char is signed, a byte such as 0xE9 would be negative and fall under the 0x20 test
    // below; as unsigned it is 233 and is kept.
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += (c < 0x20) ? '?' : ch; break;
    }
  }
  return out;
}

// Has no null test of its own: callers must have checked file_.
void XmlWriter::tabs(int count) {
  for (int i = 0; i < count; ++i) std::fputc('\t', file_);
}

void XmlWriter::queueAttribute(std::string name, std::string value) {
  if (!file_) return;
  // Value before name, since startElement pops from the back and needs the name first.
  pending_.push_back(std::move(value));
  pending_.push_back(std::move(name));
}

void XmlWriter::startElement(std::string name) {
  if (!file_) return;
  std::fputc('\n', file_);
  tabs(depth_);
  std::fprintf(file_, "<%s", name.c_str());
  while (pending_.size() >= 2) {
    const std::string attrName = std::move(pending_.back());
    pending_.pop_back();
    const std::string attrValue = std::move(pending_.back());
    pending_.pop_back();
    std::fprintf(file_, " %s=\"%s\"", attrName.c_str(), escape(attrValue).c_str());
  }
  pending_.clear();
  std::fputc('>', file_);
  open_.push_back(std::move(name));
  ++depth_;
  noteError();
}

void XmlWriter::endEmptyElement() {
  if (!file_ || open_.empty()) return;
  // The character stepped over is always the '>' of the start tag.
  std::fseek(file_, -1, SEEK_CUR);
  std::fputs(" />", file_);
  --depth_;
  open_.pop_back();
  tabs(depth_);
  noteError();
}

void XmlWriter::endElement() {
  if (!file_ || open_.empty()) return;
  // Lowered before indenting, so a tag opened at depth 2 also closes with two tabs.
  --depth_;
  std::fputc('\n', file_);
  tabs(depth_);
  std::fprintf(file_, "</%s>", open_.back().c_str());
  open_.pop_back();
  noteError();
}

void XmlWriter::endAllElements() {
  while (file_ && !open_.empty()) endElement();
}

void XmlWriter::flush() {
  if (!file_) return;
  std::fflush(file_);
  noteError();
}

// The system's text of the first failed write, while errno still holds it.
void XmlWriter::noteError() {
  if (error_.empty() && std::ferror(file_)) error_ = std::strerror(errno != 0 ? errno : EIO);
}

bool XmlWriter::close() {
  if (!file_) return false;
  flush();
  // Read before fclose, after which the stream must not be touched; fclose can still fail by
  // itself, so both results count.
  bool ok = !std::ferror(file_);
  if (std::fclose(file_) != 0) {
    ok = false;
    if (error_.empty()) error_ = std::strerror(errno != 0 ? errno : EIO);
  }
  file_ = nullptr;
  if (!ok && error_.empty()) error_ = "not every byte was written";
  return ok;
}
