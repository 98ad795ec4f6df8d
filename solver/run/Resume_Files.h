// What the halves of the checkpoint frame share: the resume folders of the
// runs and the names of the files in them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QFile;

// Resume folder of run (c, g), [c][g].
extern std::vector<std::vector<std::string>> Resume_Dirs;

// Worker w's file of set 0 (A) or 1 (B) in the folder of run (c, g).
std::string Resume_WorkerFile(int c, int g, int set, int w);
// Process 0's file of a set.
std::string Resume_MasterFile(int c, int g, int set);
// Creates a process's own temporary file anew (mode 0600, refusing links)
// and opens it for writing; false when it cannot.
bool Resume_CreateOwnFile(const std::string& path, QFile& file);

// Transfer unit of the shipping, and its tags: towards process 0 the block
// count, the remainder and the data; towards a worker the existence flag,
// the block count, the remainder and the data.
constexpr int Resume_ShipBytes = 1 << 20;
constexpr int Resume_TagUpCount = 0, Resume_TagUpRest = 1, Resume_TagUpData = 2;
constexpr int Resume_TagDownExists = 0, Resume_TagDownCount = 1, Resume_TagDownRest = 2,
              Resume_TagDownData = 3;

// Every checkpoint data file ends with a trailer of this many bytes,
// written last: a mark, the step the file holds (64-bit little-endian) and
// a 64-bit hash of the data and that step.
constexpr int Resume_ChecksumBytes = 24;
// Appends the trailer, recording step, to a file that has been written and
// closed; false when it cannot.
bool Resume_AppendChecksum(const std::string& path, std::int64_t step);
// True when path is a regular file whose trailer matches its data (*step,
// when given, receives the step it holds); *why says why not.
// dropTrailer: the trailer is then cut off the file (a shipped copy, read
// once), so that its data end where the file ends.
bool Resume_CheckFile(const std::string& path, bool dropTrailer, std::string* why,
                      std::int64_t* step = nullptr);
// The step recorded in the trailer of path, read without checking the
// hash: 1 when read; otherwise *why says why: -1 for a file of the earlier
// format, whose trailer holds no step, 0 for any other fault (which the
// full check at the restore reports).
int Resume_FileStep(const std::string& path, std::int64_t* step, std::string* why);

// True when the last shipping back lost data on this process.
bool Resume_ShipBackFailed();
