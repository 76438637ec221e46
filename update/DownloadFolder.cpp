/*
 * Manages the folders that installers are downloaded into and checks the files put there. A
 * download gets a fresh folder below a per-user base, and a lock file in it tells other instances
 * that it is in use. The clean-up probes that lock before deleting older folders of the same
 * product. Hashing and size checks then decide whether a file is the expected one, and small
 * helpers read the system version and pace progress reports.
 */
#include "update/DownloadFolder.h"

#include <sodium.h>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace talmsamples::update
{

const char* const LiveDownload::lockName = ".download-lock";

juce::File defaultDownloadBase()
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
   #if JUCE_LINUX || JUCE_BSD
    // The temporary folder is shared by every user here: one private folder per user.
    return temp.getChildFile ("Talm Samples Updates-" + juce::String ((int) ::getuid()));
   #else
    return temp.getChildFile ("Talm Samples Updates");
   #endif
}

juce::Result prepareDownloadBase (const juce::File& base)
{
   #if JUCE_LINUX || JUCE_BSD
    // Only one level is created by `mkdir`, so the parent has to exist already.
    const auto path = base.getFullPathName();
    if (! base.getParentDirectory().isDirectory())
        return juce::Result::fail ("could not write to " + path);
    ::mkdir (path.toRawUTF8(), 0700);  // fails harmlessly when it exists; checked below

    // `lstat` looks at the entry itself, so a symlink is seen as one and not as its target. The
    // mask 077 covers all group and other bits: mode 0750 leaves 050 and is refused, 0700 leaves 0
    // and passes.
    struct stat info {};
    if (::lstat (path.toRawUTF8(), &info) != 0 || S_ISLNK (info.st_mode) || ! S_ISDIR (info.st_mode)
        || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return juce::Result::fail ("the download folder " + path + " is not private to this user");
    return juce::Result::ok();
   #else
    if (! base.isDirectory() && ! base.createDirectory())
        return juce::Result::fail ("could not write to " + base.getFullPathName());
    return juce::Result::ok();
   #endif
}

juce::File makeDownloadFolder (const juce::File& base, const juce::String& productKey)
{
    if (prepareDownloadBase (base).failed())
        return {};
    // The random part keeps downloads of the same product apart; the product key in front lets the
    // clean-up find them.
    juce::Random random;
    const auto folder = base.getNonexistentChildFile (productKey + "-" + juce::String::toHexString (random.nextInt64()),
                                                      "", false);
   #if ! JUCE_WINDOWS
    // `mkdir` fails if the name has come into existence since it was chosen, so a folder made by
    // someone else is never taken over.
    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0)
        return {};
   #else
    if (! folder.createDirectory())
        return {};
   #endif
    return folder;
}

void removeEarlierDownloads (const juce::File& base, const juce::String& productKey)
{
    // A missing base means nothing to delete, and a base that is a symlink is left alone so the
    // deletion cannot go elsewhere.
    if (! base.isDirectory() || base.isSymbolicLink())
        return;
    // Links are skipped here too, and passing false to the recursive delete keeps it from
    // following links inside a folder.
    for (const auto& folder : base.findChildFiles (juce::File::findDirectories, false, productKey + "-*"))
        if (! folder.isSymbolicLink() && ! LiveDownload::isHeld (folder))
            folder.deleteRecursively (false);
}

//==============================================================================
LiveDownload::LiveDownload (const juce::File& folder)
{
   #if ! JUCE_WINDOWS
    // `O_NOFOLLOW` refuses a symlink in place of the lock file. `O_CLOEXEC` keeps a started
    // program from inheriting the descriptor, which would keep the lock alive after this object is
    // gone.
    fd = ::open (folder.getChildFile (lockName).getFullPathName().toRawUTF8(),
                 O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Does not wait: if another descriptor has the lock, `fd` returns to -1 and `held` is false.
    if (fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (fd);
        fd = -1;
    }
   #else
    juce::ignoreUnused (folder);  // an open file cannot be deleted there anyway
   #endif
}

LiveDownload::~LiveDownload()
{
   #if ! JUCE_WINDOWS
    // Closing the descriptor releases the lock, as does the end of the process, so a crash leaves
    // no folder marked as in use. The lock file itself stays.
    if (fd >= 0)
        ::close (fd);
   #endif
}

bool LiveDownload::isHeld (const juce::File& folder)
{
   #if ! JUCE_WINDOWS
    // Opened without `O_CREAT`, so probing a folder that has no lock file creates none and reports
    // it as not held.
    const int probe = ::open (folder.getChildFile (lockName).getFullPathName().toRawUTF8(),
                              O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (probe < 0)
        return false;
    // `flock` belongs to the open file, not to the process, so this separate open also conflicts
    // with a lock held in this same process. If the probe gets the lock, closing it gives the lock
    // back.
    const bool held = ::flock (probe, LOCK_EX | LOCK_NB) != 0;
    ::close (probe);
    return held;
   #else
    juce::ignoreUnused (folder);
    return false;
   #endif
}

//==============================================================================
juce::String installerFileName (const juce::String& productKey, const Version& version,
                                const Platform& platform)
{
    return productKey + "-" + version.toString() + platform.installerSuffix;
}

juce::String sha256Of (const juce::File& file, const std::function<bool()>& shouldStop)
{
    juce::FileInputStream in (file);
    // The stream is checked before libsodium is started; either failure gives the empty string.
    if (! in.openedOk() || sodium_init() < 0)
        return {};

    crypto_hash_sha256_state state;
    crypto_hash_sha256_init (&state);
    juce::HeapBlock<unsigned char> buffer (65536);
    for (;;)
    {
        if (shouldStop && shouldStop())
            return {};
        const int n = in.read (buffer.get(), 65536);
        if (n <= 0)
            break;
        crypto_hash_sha256_update (&state, buffer.get(), (unsigned long long) n);
    }
    // A read error also ends the loop, so it is told apart from the end of the file here.
    // Otherwise the hash of a partial file would be returned.
    if (in.getStatus().failed())
        return {};

    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final (&state, digest);
    return juce::String::toHexString (digest, (int) sizeof (digest), 0).toLowerCase();
}

bool fileMatches (const juce::File& file, juce::int64 size, const juce::String& sha256,
                  const std::function<bool()>& shouldStop)
{
    // The size is compared first, which spares hashing a file that cannot match.
    if (! file.existsAsFile() || file.getSize() != size)
        return false;
    const auto hash = sha256Of (file, shouldStop);
    // An empty hash means failure or a stop, and must not match even when the expected text is
    // empty.
    return hash.isNotEmpty() && hash == sha256.toLowerCase();
}

std::optional<Version> versionFromSystemName (const juce::String& systemName)
{
    const auto words = juce::StringArray::fromTokens (systemName, " ", "");
    // Searches from the end and parses only the first word found that starts with a digit: "macOS
    // 14.2" gives "14.2". If that word does not parse, earlier words are not tried.
    for (int i = words.size(); --i >= 0;)
        if (juce::CharacterFunctions::isDigit (words[i][0]))
            return Version::parse (words[i]);
    return std::nullopt;
}

std::optional<Version> thisOsVersion()
{
    return versionFromSystemName (juce::SystemStats::getOperatingSystemName());
}

bool progressReportDue (juce::uint32 nowMs, juce::uint32 lastMs, juce::int64 bytes, juce::int64 size)
{
    // Unsigned subtraction survives the wrap of the counter: from 4294967290 to 84 gives 90 ms, so
    // a report is due. The final count is reported whatever the time.
    return (juce::uint32) (nowMs - lastMs) >= 80u || bytes == size;
}

} // namespace talmsamples::update
