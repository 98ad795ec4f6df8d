// The small streaming XML writer of the output index.
//
// Text goes straight into a C stream as the calls arrive; nothing of the
// document is kept but the names of the open elements and the attributes
// queued for the next start tag.  Tags are indented with one tab per level
// of nesting.  Queued attributes are written last-queued first, so a caller
// queues them in the reverse of the order in which they stand in the file.
//
// Layout, d being the depth when a tag is written:
//   declaration        <?xml version="V" encoding="E" ?>   (no line break)
//   start tag          "\n", d tabs, <name attr="value" ...>
//   empty element      the '>' of the start tag just written becomes " />",
//                      followed by d tabs
//   end tag            "\n", d tabs, </name>
// Attribute values are escaped (& < > " ' and the line-end and tab
// characters as character references); other control characters, which XML
// does not allow, become '?'.  Every other byte is written as it is, read as
// ISO-8859-1.
//
// A writer whose file could not be opened prints "Unable to open output
// file" once and does nothing afterwards.  close() tells whether every
// byte reached the system.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class XmlWriter {
 public:
  XmlWriter(std::string fileName, std::string version, std::string encoding);
  ~XmlWriter();
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  void queueAttribute(std::string name, std::string value);
  void startElement(std::string name);
  // Only directly after startElement.
  void endEmptyElement();
  void endElement();
  void endAllElements();
  void flush();
  // Closes the file; false when a write, the flush or the close failed
  // (error() then holds the system's text) or no file was open.
  bool close();

  bool isOpen() const { return file_ != nullptr; }
  const std::string& error() const { return error_; }
  int depth() const { return depth_; }
  std::size_t pendingCount() const { return pending_.size(); }
  const std::string& fileName() const { return fileName_; }

  // The escaped form of an attribute value, as the writer puts it in the file.
  static std::string escape(const std::string& value);

 private:
  void tabs(int count);
  void noteError();

  std::string fileName_;
  std::vector<std::string> pending_;  // value, name, value, name ...
  std::FILE* file_ = nullptr;
  int depth_ = 0;
  std::vector<std::string> open_;  // innermost last
  std::string version_;
  std::string encoding_;
  std::string error_;
};
