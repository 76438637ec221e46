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

// What readRegularFile found.
struct Read
{
    enum class Status
    {
        ok,
        missing,     // nothing there (or a folder above it is missing)
        notAFile,    // a folder, a FIFO, a device, a socket: anything but a regular file
        empty,
        tooLarge,    // above the bound: never read into memory
        unreadable   // there, but it could not be opened or read
    };

    Status status = Status::unreadable;
    juce::MemoryBlock data;  // the whole file when ok
};

// Reads a whole regular file of 1 to maxBytes bytes, and nothing else. The file is opened
// without waiting (so a FIFO never blocks the caller), the open file is checked to be a regular
// file of a size within the bound, and only then is it read, at most maxBytes + 1 bytes: a file
// that grew meanwhile is too large, not read whole. afterSizeCheck, when given, runs between
// the check and the read (a test seam).
Read readRegularFile (const juce::File& file, size_t maxBytes, const std::function<void()>& afterSizeCheck = {});

// Test seams: when set, they stand in for the system's write(2) and fsync(2) on the temporary
// file, so a test can make a write come up short or fail.
struct Io
{
    std::function<long (int fd, const void* data, size_t numBytes)> write;
    std::function<int (int fd)> sync;
};

inline Io testIo;

} // namespace spcz::files
