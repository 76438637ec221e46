#include "processor/FileReplace.h"

#include <cerrno>
#include <cstring>
#include <limits>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace spcz::files
{

bool isDiskFull (int error)
{
   #if JUCE_WINDOWS
    return error == ENOSPC;
   #else
    return error == ENOSPC || error == EDQUOT;
   #endif
}

Cause causeOf (int error)
{
    if (isDiskFull (error))
        return Cause::diskFull;
    if (error == EROFS || error == EACCES || error == EPERM)
        return Cause::readOnly;
    if (error == ENAMETOOLONG)
        return Cause::nameTooLong;
    if (error == ENOENT || error == ENOTDIR)
        return Cause::folderMissing;
    if (error == EISDIR || error == ENOTEMPTY || error == EEXIST)
        return Cause::folderInTheWay;
    return Cause::other;
}

juce::String describe (int error)
{
    if (isDiskFull (error))
        return "the disk is full";
    if (error == EROFS)
        return "the disk is read-only";
    if (error == EACCES || error == EPERM)
        return "permission was denied";
    return juce::String (std::strerror (error)).toLowerCase();
}

#if JUCE_WINDOWS

Read readRegularFile (const juce::File& file, size_t maxBytes, const std::function<void()>& afterSizeCheck)
{
    Read r;

    if (! file.exists())
        return { Read::Status::missing, {} };
    if (! file.existsAsFile())
        return { Read::Status::notAFile, {} };

    const auto size = file.getSize();
    if (size <= 0)
        return { Read::Status::empty, {} };
    if ((juce::uint64) size > maxBytes)
        return { Read::Status::tooLarge, {} };

    if (afterSizeCheck)
        afterSizeCheck();

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return r;

    r.data.setSize (maxBytes + 1);
    const auto got = in.read (r.data.getData(), (int) juce::jmin (r.data.getSize(), (size_t) std::numeric_limits<int>::max()));
    r.data.setSize ((size_t) juce::jmax (0, got));
    r.status = r.data.getSize() == 0 ? Read::Status::empty
             : r.data.getSize() > maxBytes ? Read::Status::tooLarge
                                           : Read::Status::ok;
    if (r.status != Read::Status::ok)
        r.data.reset();
    return r;
}

Written replaceContents (const juce::File& target, const void* data, size_t numBytes)
{
    juce::TemporaryFile temp (target);
    {
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk())
            return { false, EACCES };

        const bool written = out.write (data, numBytes);
        out.flush();

        if (! written || out.getStatus().failed())
            return { false, EIO };
    }

    // The block above has closed the stream by now; Windows would not normally replace the target
    // with a file still open for writing.
    return temp.overwriteTargetFileWithTemporary() ? Written { true, 0 } : Written { false, EACCES };
}

#else

namespace
{
    long writeSome (int fd, const void* data, size_t n)
    {
        return testIo.write ? testIo.write (fd, data, n) : (long) ::write (fd, data, n);
    }

    int syncFile (int fd)
    {
        return testIo.sync ? testIo.sync (fd) : ::fsync (fd);
    }

    // A new file beside target that nobody else has opened: ".veyrant-<16 hex digits>.tmp",
    // 30 bytes whatever target is called, so that any name the folder takes for target it
    // takes for the temporary file too.
    int createTemporary (const juce::File& target, juce::String& path)
    {
        auto& random = juce::Random::getSystemRandom();

        for (int attempt = 0; attempt < 100; ++attempt)
        {
            path = target.getSiblingFile (".veyrant-" + juce::String::toHexString (random.nextInt64()).paddedLeft ('0', 16)
                                          + ".tmp")
                       .getFullPathName();
            const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

            if (fd >= 0 || errno != EEXIST)
                return fd;
        }

        errno = EEXIST;
        return -1;
    }
}

Read readRegularFile (const juce::File& file, size_t maxBytes, const std::function<void()>& afterSizeCheck)
{
    Read r;
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
    {
        r.status = errno == ENOENT || errno == ENOTDIR ? Read::Status::missing : Read::Status::unreadable;
        return r;
    }

    struct Closer
    {
        int fd;
        ~Closer() { ::close (fd); }
    } closer { fd };

    struct stat st {};

    if (::fstat (fd, &st) != 0)
        return r;

    if (! S_ISREG (st.st_mode))
        return { Read::Status::notAFile, {} };

    if (st.st_size <= 0)
        return { Read::Status::empty, {} };

    if ((juce::uint64) st.st_size > maxBytes)
        return { Read::Status::tooLarge, {} };

    if (afterSizeCheck)
        afterSizeCheck();

    // A regular file's reads wait for the disk only; they may block from here on.
    if (const int flags = ::fcntl (fd, F_GETFL); flags >= 0)
        ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK);

    // Room for what the size said and one byte more, growing to the bound should the file
    // have grown since.
    r.data.setSize ((size_t) st.st_size + 1);
    size_t got = 0;

    for (;;)
    {
        if (got == r.data.getSize())
        {
            if (got > maxBytes)
                break;
            r.data.setSize (maxBytes + 1);
        }

        const auto n = ::read (fd, juce::addBytesToPointer (r.data.getData(), got), r.data.getSize() - got);

        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            r.data.reset();
            return r;
        }

        if (n == 0)
            break;

        got += (size_t) n;
    }

    r.data.setSize (got);
    r.status = got == 0 ? Read::Status::empty : got > maxBytes ? Read::Status::tooLarge : Read::Status::ok;

    if (r.status != Read::Status::ok)
        r.data.reset();

    return r;
}

Written replaceContents (const juce::File& target, const void* data, size_t numBytes)
{
    juce::String tempPath;
    int fd = createTemporary (target, tempPath);

    if (fd < 0)
        return { false, errno };

    // The error comes in as an argument, so errno is read before close and unlink can change it.
    const auto fail = [&] (int error)
    {
        if (fd >= 0)
            ::close (fd);
        ::unlink (tempPath.toRawUTF8());
        return Written { false, error };
    };

    struct stat existing {};
    if (::stat (target.getFullPathName().toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode))
        ::fchmod (fd, existing.st_mode & 07777);  // best effort: the bytes matter more

    auto* p = static_cast<const char*> (data);
    auto left = numBytes;

    // A write may take less than asked: of 10000 bytes, 4096 taken move p on by 4096 and leave
    // 5904. With numBytes 0 the loop is skipped and the target ends up empty.
    while (left > 0)
    {
        const auto n = writeSome (fd, p, left);

        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return fail (errno);
        }

        if (n == 0)
            return fail (ENOSPC);  // nothing taken and no reason given: the disk took no more

        p += n;
        left -= (size_t) n;
    }

    // Synced before the rename, or a power cut could leave the target's name on a file whose bytes
    // never reached the disk.
    if (syncFile (fd) != 0)
        return fail (errno);

    const int closed = ::close (fd);
    // Cleared even when close failed, so fail does not close a number that another thread may have
    // been given since.
    fd = -1;

    if (closed != 0)
        return fail (errno);

    // Both names are in one folder, so the rename is a single step: a reader opening the target
    // gets the old file or the new one, not a mix.
    if (::rename (tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return fail (errno);

    // The rename itself reaches the disk with the folder; a failure here loses nothing.
    const int dir = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0)
    {
        ::fsync (dir);
        ::close (dir);
    }

    return { true, 0 };
}

#endif

} // namespace spcz::files
