#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace spcz::files
{

struct Written
{
    bool ok = false;
    int error = 0;  // the errno of the step that failed; 0 when ok
};

// Replaces target's contents with the bytes, or leaves target exactly as it was. The bytes go
// to a new temporary file in target's folder; every write and the flush to the disk are
// checked, and only then is the temporary file renamed over target (an existing target keeps
// its permissions). On any failure the temporary file is removed.
Written replaceContents (const juce::File& target, const void* data, size_t numBytes);

// The failure in a few words for a message: "the disk is full", "the disk is read-only",
// "permission was denied", or the system's text for the error.
juce::String describe (int error);

bool isDiskFull (int error);

// The cause of a failed write, for the advice a message gives.
enum class Cause
{
    diskFull,
    readOnly,       // the file system, or the folder's permissions, refuse the write
    nameTooLong,    // the name (or the whole path) is longer than the file system takes
    folderMissing,  // the folder, or one above it, is not there (or is not a folder)
    folderInTheWay, // a folder already has the file's name
    other
};

Cause causeOf (int error);

// Test seams: when set, they stand in for the system's write(2) and fsync(2) on the temporary
// file, so a test can make a write come up short or fail.
struct Io
{
    std::function<long (int fd, const void* data, size_t numBytes)> write;
    std::function<int (int fd)> sync;
};

inline Io testIo;

} // namespace spcz::files
