/*
 * Turns the line pairs of a drawing into finished entity records. readFile pairs and checks the
 * lines and passes each accepted pair to dispatchGroup, which files the value under its group code
 * unless a collector of the current kind takes it. A code 0 or 9 closes what was being read:
 * attributes go to the creation object first, then the matching finisher reads the value table,
 * and only then are table and collectors emptied and the next kind chosen. The kind, the table and
 * the line numbers are members shared by all these steps, so one reader works on one drawing at a
 * time.
 */
#include "DXF_Reader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <new>

namespace {

// The "C" locale, whatever the process locale is: DXF numbers always use a
// full stop.
locale_t cLocale() {
  // Built once, on first use, and kept until the process ends, so parsing a number costs no locale
  // set-up.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// The C library's integer conversion of the leading number (atoi), kept
// inside the range of int.
int toInt(const char* text) {
  // "12.7" gives 12 and a text without a leading number 0. strtol stops at the limits of long, so
  // where long is wider than int the two comparisons do the clamping: 3000000000 becomes INT_MAX.
  errno = 0;
  long v = std::strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

struct Keyword {
  const char* name;
  DXF_EntityKind kind;
};

// Searched in both directions: kindOf goes from name to kind, kindName from kind to name. Header
// variables have no row, since kindOf knows them by their leading '$'.
const Keyword kKeywords[] = {
    {"LAYER", DXF_KIND_LAYER},       {"BLOCK", DXF_KIND_BLOCK},         {"ENDBLK", DXF_KIND_ENDBLK},
    {"POINT", DXF_KIND_POINT},       {"LINE", DXF_KIND_LINE},           {"POLYLINE", DXF_KIND_POLYLINE},
    {"LWPOLYLINE", DXF_KIND_LWPOLYLINE}, {"VERTEX", DXF_KIND_VERTEX},   {"SPLINE", DXF_KIND_SPLINE},
    {"ARC", DXF_KIND_ARC},           {"CIRCLE", DXF_KIND_CIRCLE},       {"ELLIPSE", DXF_KIND_ELLIPSE},
    {"INSERT", DXF_KIND_INSERT},     {"TEXT", DXF_KIND_TEXT},           {"MTEXT", DXF_KIND_MTEXT},
    {"DIMENSION", DXF_KIND_DIMENSION}, {"LEADER", DXF_KIND_LEADER},     {"HATCH", DXF_KIND_HATCH},
    {"ATTRIB", DXF_KIND_ATTRIB},     {"IMAGE", DXF_KIND_IMAGE},         {"IMAGEDEF", DXF_KIND_IMAGEDEF},
    {"TRACE", DXF_KIND_TRACE},       {"SOLID", DXF_KIND_SOLID},         {"SEQEND", DXF_KIND_SEQEND},
    {"3DFACE", DXF_KIND_3DFACE}};

DXF_EntityKind kindOf(const std::string& value) {
  if (!value.empty() && value[0] == '$') return DXF_KIND_VARIABLE;
  for (const Keyword& k : kKeywords) {
    if (value == k.name) return k.kind;
  }
  return DXF_KIND_NONE;
}

// Digits and at most one full stop; an empty line is valid.
bool isGroupCode(const std::string& line) {
  // The line arrives trimmed, so a sign, a letter or a blank between digits is enough to refuse
  // it. An empty line passes and is converted to code 0 by toInt.
  int stops = 0;
  for (char c : line) {
    if (c == '.') {
      if (++stops > 1) return false;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

// value() returns a reference, so the answer for an absent group has to be an object that outlives
// the call.
const std::string kEmpty;

const char* kindName(DXF_EntityKind kind) {
  for (const Keyword& k : kKeywords)
    if (k.kind == kind) return k.name;
  return "entity";
}

// The kinds whose groups become geometry.
bool isGeometricKind(DXF_EntityKind kind) {
  switch (kind) {
    case DXF_KIND_LINE:
    case DXF_KIND_LWPOLYLINE:
    case DXF_KIND_SPLINE:
    case DXF_KIND_ARC:
    case DXF_KIND_CIRCLE:
    case DXF_KIND_ELLIPSE:
    case DXF_KIND_HATCH:
    case DXF_KIND_3DFACE: return true;
    default: return false;
  }
}

// Group codes whose values are reals.
bool isRealCode(int code) {
  return (code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239) ||
         (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059);
}

}  // namespace

// The limit counts bytes of the source, not of the result: a tab uses up one of them but is
// written as the four characters \x09.
std::string quotedText(const std::string& text, size_t most) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size() && i < most; ++i) {
    // Without the unsigned type a byte above 127 could be negative where char is signed, and %02X
    // would then print more than two digits.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  if (text.size() > most) out += "...";
  return out + "\"";
}

namespace {

// A value as the messages quote it: its first 40 characters.
std::string quoted(const std::string& text) { return quotedText(text, 40); }

}  // namespace

// Reads group 8 from the value table, so it has to be called before emptyValues; the layer is left
// out when its group has not been stored yet. An unknown line number (0) is left out too.
std::string DXF_Reader::entityPlace(const char* kind) const {
  std::string where = kind;
  if (entityLine_ > 0) where += " begun at line " + std::to_string(entityLine_);
  if (!value(8).empty()) where += " on layer " + quotedText(value(8));
  return where;
}

double parseDecimal(const char* text, char** end) { return strtod_l(text, end, cLocale()); }

double parseDouble(const char* text, double fallback) {
  if (text == nullptr || *text == '\0') return fallback;
  return strtod_l(text, nullptr, cLocale());
}

DXF_Reader::DXF_Reader() = default;

DXF_Reader::~DXF_Reader() {
  // readFile closes the file and sets the pointer to null itself, so a file is still open here
  // only when a read was left early, by an exception. The line buffer comes from getline, hence
  // free and not delete.
  if (file_ != nullptr) std::fclose(file_);
  std::free(lineBuffer_);
}

bool DXF_Reader::allocateValues() {
  try {
    values_.assign(kValueSlots, std::string());
    slotSet_.assign(kValueSlots, 0);
    setSlots_.clear();
    setSlots_.reserve(64);
  } catch (const std::bad_alloc&) {
    // An empty values_ is the sign for "no table" that the other methods test, so a half-made
    // table must not remain.
    values_.clear();
    slotSet_.clear();
    return false;
  }
  return true;
}

const std::string& DXF_Reader::value(int groupCode) const {
  // Also covers the missing table, whose size is 0. The reference that is returned shows the slot
  // itself, so its text is gone after emptyValues.
  if (groupCode < 0 || static_cast<size_t>(groupCode) >= values_.size()) return kEmpty;
  return values_[static_cast<size_t>(groupCode)];
}

double DXF_Reader::real(int groupCode, double fallback) const {
  return parseDouble(value(groupCode).c_str(), fallback);
}

int DXF_Reader::integer(int groupCode, int fallback) const {
  const std::string& v = value(groupCode);
  return v.empty() ? fallback : toInt(v.c_str());
}

DXF_Extrusion DXF_Reader::extrusionFromValues() const {
  // Absent groups give the direction (0, 0, 1).
  return DXF_Extrusion(DXF_Vector3(real(210, 0.0), real(220, 0.0), real(230, 1.0)), 0.0);
}

void DXF_Reader::emptyValues() {
  // Clears just the slots that were filled: an entity with ten different groups costs ten steps,
  // not a walk through all 1100 slots.
  for (int slot : setSlots_) {
    values_[static_cast<size_t>(slot)].clear();
    slotSet_[static_cast<size_t>(slot)] = 0;
  }
  setSlots_.clear();
}

void DXF_Reader::storeValue(int groupCode, const std::string& text) {
  // The code is not checked against the table size here; dispatchGroup lets through only 1 to
  // kValueSlots - 1. When a group comes again the later text replaces the earlier one, and the
  // slot is still listed once.
  if (values_.empty()) return;
  auto slot = static_cast<size_t>(groupCode);
  values_[slot] = text;
  if (!slotSet_[slot]) {
    slotSet_[slot] = 1;
    setSlots_.push_back(groupCode);
  }
}

bool DXF_Reader::trimLine(std::string& line) {
  size_t begin = 0;
  while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
  // Compacts in place: out never passes i, so no unread character is overwritten. CR and LF go
  // first, so that blanks standing before them count as trailing: "  10 \r\n" becomes "10".
  size_t out = 0;
  for (size_t i = begin; i < line.size(); ++i) {
    char c = line[i];
    if (c != '\r' && c != '\n') line[out++] = c;
  }
  while (out > 0 && (line[out - 1] == ' ' || line[out - 1] == '\t')) --out;
  line.resize(out);
  return true;
}

// One whole line of the stream, of any length.  A read that yields nothing
// (end of file) leaves the line as it was and returns false.
bool DXF_Reader::readLine(std::string& line, FILE* stream) {
  // getline enlarges the buffer as needed and it is reused for the next line; only the destructor
  // releases it.
  ssize_t n = getline(&lineBuffer_, &lineCapacity_, stream);
  if (n <= 0) return false;
  ++lineNumber_;
  // A NUL byte inside a line ends its text.
  line.assign(lineBuffer_, std::strlen(lineBuffer_));
  trimLine(line);
  return true;
}

bool DXF_Reader::skipLine(std::string& buffer, FILE* stream) {
  // False is returned only if the end was already known before the call. A read that then yields
  // nothing still returns true, with the buffer unchanged.
  if (std::feof(stream)) {
    buffer.clear();
    return false;
  }
  readLine(buffer, stream);
  return true;
}

bool DXF_Reader::readFile(const std::string& fileName, DXF_CreationClass& creation) {
  // Makes the first dispatched pair empty the table, so values left by an earlier read do not
  // reach the first entity.
  firstGroup_ = true;
  entityKind_ = DXF_KIND_NONE;
  if (values_.empty() && !allocateValues()) return false;
  file_ = std::fopen(fileName.c_str(), "r");
  if (file_ == nullptr) {
    creation.setReadStatus(1);
    return false;
  }
  bool releaseRefused = false;
  int badPairs = 0;
  lineNumber_ = 0;
  entityLine_ = 0;
  while (!std::feof(file_)) {
    // versionSeen_ is set when the pair after the $ACADVER value finishes that variable, so the
    // release is judged at the start of the next round, before another pair is read.
    if (versionSeen_ && !creation.isVersion2004()) {
      releaseRefused = true;
      break;
    }
    if (std::feof(file_)) {
      codeLine_.clear();
      break;
    }
    readLine(codeLine_, file_);
    if (std::feof(file_)) {
      // A code line without a value line is dropped.
      valueLine_.clear();
      break;
    }
    if (!readLine(valueLine_, file_)) {
      // The file ended right after the code line: the pair has no value
      // and is dropped (the value of the pair before is not reused).
      valueLine_.clear();
      break;
    }
    valueLineNumber_ = lineNumber_;
    creation.setLastLine(lineNumber_);
    if (isGroupCode(codeLine_)) {
      // Digits are counted before the full stop, leading zeros included: "10.0" has two and is
      // code 10, "00010" has five and is refused, "1072" is refused for its value. The value line
      // has already been read, so dropping the pair keeps codes and values in step.
      const size_t digits = codeLine_.find('.') == std::string::npos ? codeLine_.size() : codeLine_.find('.');
      groupCode_ = toInt(codeLine_.c_str());
      if (digits > 4 || groupCode_ > kMaxGroupCode) {
        // Not a DXF group code: the pair is dropped and the drawing is
        // incomplete.
        creation.addProblem("line " + std::to_string(lineNumber_ - 1) + ": the group code " + quoted(codeLine_) +
                            " is not a DXF group code (0 to " + std::to_string(kMaxGroupCode) + ")");
        continue;
      }
      dispatchGroup(creation, groupCode_, valueLine_);
    } else {
      // The value line is already consumed, so three lines go in all and pairing resumes one line
      // further on. Reading continues to the end, but a single such line makes the result status
      // 3.
      skipLine(codeLine_, file_);
      ++badPairs;
    }
  }
  // Nothing is finished after the loop: the last entity is handed over by the pair that follows
  // it, normally 0 / EOF.
  std::fclose(file_);
  file_ = nullptr;
  if (releaseRefused) {
    creation.setReadStatus(2);
    return false;
  }
  if (badPairs > 0) {
    creation.setReadStatus(3);
    return false;
  }
  return true;
}

void DXF_Reader::dispatchGroup(DXF_CreationInterface& creation, int groupCode, const std::string& valueLine) {
  if (values_.empty() && !allocateValues()) return;
  groupCode_ = groupCode;
  // readFile passes valueLine_ itself; other callers pass their own text, which must be copied
  // because the collectors and the code below read the member.
  if (&valueLine != &valueLine_) valueLine_ = valueLine;
  if (firstGroup_) {
    emptyValues();
    firstGroup_ = false;
  }
  if (groupCode == 999) return;
  if (groupCode != 0 && groupCode != 9) {
    // Keeps the index of storeValue within the table.
    if (groupCode < 1 || groupCode >= kValueSlots) return;
    bool taken = false;
    // The collectors take no arguments and read groupCode_ and valueLine_, so both must be set by
    // now.
    switch (entityKind_) {
      case DXF_KIND_LWPOLYLINE: taken = collectPolylineGroup(); break;
      case DXF_KIND_SPLINE: taken = collectSplineGroup(); break;
      case DXF_KIND_HATCH: taken = collectHatchGroup(); break;
      default: break;
    }
    // Checked whether or not a collector took the pair. A bad value is only reported; it is stored
    // or collected all the same.
    if (isGeometricKind(entityKind_) && isRealCode(groupCode)) checkRealValue(creation, groupCode, valueLine_);
    if (!taken) storeValue(groupCode, valueLine_);
    return;
  }

  // Codes 0 and 9 finish the entity or header variable being read.  A
  // code-0 value that is no name (a number, nothing: a line of the file
  // lost or changed) would end the entity early and drop what follows.
  {
    // "3DFACE" passes since digits may accompany a letter, "10" and an empty value do not. The
    // problem is only recorded, and the entity still ends here.
    bool name = !valueLine_.empty();
    bool letter = false;
    for (char c : valueLine_) {
      const bool isLetter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      letter = letter || isLetter;
      name = name && (isLetter || (c >= '0' && c <= '9') || c == '_');
    }
    if (groupCode == 0 && !(name && letter))
      creation.addProblem("line " + std::to_string(valueLineNumber_) + ": the group code 0 is followed by " +
                          quoted(valueLine_) + ", which names no entity or section");
  }
  // These references point into the table and are valid only until emptyValues below.
  const std::string& color = value(62);
  const std::string& lineType = value(6);
  int width = -1;
  // Group 370 goes before group 39; with neither the width stays -1.
  if (!value(370).empty()) {
    width = toInt(value(370).c_str());
  } else if (!value(39).empty()) {
    width = toInt(value(39).c_str());
  }
  attributes_ = DXF_Attributes(value(8), color.empty() ? 256 : toInt(color.c_str()), width,
                               lineType.empty() ? std::string("BYLAYER") : lineType);
  // Set before the finishers run, so that the creation object already holds the attributes, line
  // and handle of the entity whose record it receives.
  creation.setAttributes(attributes_);
  creation.setSourceLine(entityLine_);
  creation.setHandle(value(5));

  DXF_EntityKind previous = entityKind_;
  switch (entityKind_) {
    case DXF_KIND_VARIABLE: finishHeaderVariable(creation); break;
    case DXF_KIND_LAYER: finishLayer(creation); break;
    case DXF_KIND_LINE: finishLine(creation); break;
    case DXF_KIND_LWPOLYLINE: finishWidePolyline(creation); break;
    case DXF_KIND_SPLINE: finishSpline(creation); break;
    case DXF_KIND_ARC: finishArc(creation); break;
    case DXF_KIND_CIRCLE: finishCircle(creation); break;
    case DXF_KIND_ELLIPSE: finishEllipse(creation); break;
    case DXF_KIND_HATCH: finishHatch(creation); break;
    case DXF_KIND_3DFACE: finish3DFace(creation); break;
    case DXF_KIND_SEQEND: creation.onSequenceEnd(); break;
    default: break;
  }
  // Must follow the finishers, which read the table, and precede the next kind, whose groups would
  // otherwise mix with these.
  emptyValues();
  variableName_.clear();

  entityKind_ = kindOf(valueLine_);
  if (entityKind_ == DXF_KIND_VARIABLE) variableName_ = valueLine_;
  entityLine_ = valueLineNumber_ > 0 ? valueLineNumber_ - 1 : 0;
  if (groupCode == 0 && valueLine_ == "EOF") creation.setEndMarkerSeen(true);
  // Every entity starts from empty collector state: nothing of an earlier
  // entity's vertices, points or boundary paths carries over.
  resetCollectors();
  // Signals the end of a whole run of VERTEX entities, not of each one: VERTEX, VERTEX, SEQEND
  // gives one call, at the SEQEND pair.
  if (previous == DXF_KIND_VERTEX && entityKind_ != DXF_KIND_VERTEX) creation.onEntityEnd();
}

void DXF_Reader::checkRealValue(DXF_CreationInterface& creation, int groupCode, const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double v = parseDecimal(begin, &end);
  const char* why = nullptr;
  if (text.empty())
    return;  // an empty value counts as a missing group
  // strtod also accepts hexadecimal, "inf" and "nan": "0x1F" is caught here by its x, the other
  // two by the finiteness test. Text after a valid number is not reported, so "12abc" passes as
  // 12.
  if (end == begin || std::string(begin, static_cast<size_t>(end - begin)).find_first_of("xX") != std::string::npos)
    why = "is not a decimal number";
  else if (!std::isfinite(v))
    why = "is not a finite number";
  else if (std::fabs(v) > kMaxDrawingValue)
    why = "lies beyond the drawing bound of 1e8";
  if (!why) return;
  creation.addProblem("line " + std::to_string(valueLineNumber_) + ": " + entityPlace(kindName(entityKind_)) +
                      ": the value " + quoted(text) + " of group " + std::to_string(groupCode) + " " + why);
}

void DXF_Reader::finishHeaderVariable(DXF_CreationInterface& creation) {
  int code = -1;
  // The lowest code holding a value decides how the variable is reported. A point stored under 10,
  // 20 and 30 is therefore found at 10 and goes out once as a vector.
  for (int c = 0; c <= 380; ++c) {
    if (!values_[static_cast<size_t>(c)].empty()) {
      code = c;
      break;
    }
  }
  if (code < 0) return;
  const char* name = variableName_.c_str();
  const std::string& text = values_[static_cast<size_t>(code)];
  if (code < 10) {
    creation.onStringVariable(name, text.c_str(), code);
    // Set after the creation object has received the text, because readFile asks it about the
    // release as soon as this flag is up.
    if (variableName_ == "$ACADVER") versionSeen_ = true;
  } else if (code == 10) {
    // A point without group 20 or 30 gets 0 for that coordinate.
    creation.onVectorVariable(name, real(10), real(20), real(30), 10);
  } else if (code < 40) {
    // Not reported.
  } else if (code < 60) {
    creation.onDoubleVariable(name, parseDouble(text.c_str(), 0.0), code);
  } else if (code < 100) {
    creation.onIntVariable(name, toInt(text.c_str()), code);
  } else {
    creation.onStringVariable(name, text.c_str(), code);
  }
}
