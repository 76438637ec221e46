// veyrant-signlist: makes the release key and signs and checks update lists.
//
//   veyrant-signlist keygen <seed-file>
//       makes a new key pair: writes its 32-byte seed as 64 hex digits to a new file readable by
//       its owner only (an existing file is never replaced) and prints the public key
//   veyrant-signlist public <seed-file>
//       prints the public key of the key pair made from the seed, as 64 hex digits, then the
//       build setting that names it
//   veyrant-signlist sign <seed-file> <payload.json> [<list.json>]
//       writes the signed update list (to standard output when no file is given); a payload
//       the plug-in would refuse is not signed
//   veyrant-signlist check <list.json> [<public-key-hex>]
//       reads a list as the plug-in does and prints its verdict; the key is this build's
//       release key unless one is given
//
// Lists are read with the plug-in's own reader and limits. Keep a release seed off the
// repository; the exit status is 0 on success, 1 on a refusal or failure, 2 on a usage error.
#include "update/UpdateList.h"
#include "update/UpdateSettings.h"

#include <sodium.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using namespace talmsamples::update;

const char* const me = "veyrant-signlist: ";

int usage()
{
    std::cerr << "usage: veyrant-signlist keygen <seed-file>\n"
                 "       veyrant-signlist public <seed-file>\n"
                 "       veyrant-signlist sign <seed-file> <payload.json> [<list.json>]\n"
                 "       veyrant-signlist check <list.json> [<public-key-hex>]\n";
    return 2;
}

// At most `limit` bytes; false when the file cannot be read or is longer.
bool readFile (const std::string& path, std::string& out, size_t limit = (size_t) 64 << 20)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    std::vector<char> buffer (65536);
    out.clear();
    while (in.read (buffer.data(), (std::streamsize) buffer.size()) || in.gcount() > 0)
    {
        out.append (buffer.data(), (size_t) in.gcount());
        if (out.size() > limit)
            return false;
    }
    return ! in.bad();
}

std::string hexOf (const unsigned char* data, size_t size)
{
    std::vector<char> hex (2 * size + 1);
    sodium_bin2hex (hex.data(), hex.size(), data, size);
    return hex.data();
}

// 64 hex digits (white space around them ignored) into 32 bytes.
bool fromHex (const std::string& text, unsigned char out[32])
{
    std::string hex;
    for (char c : text)
        if (! std::isspace ((unsigned char) c))
            hex += c;
    size_t used = 0;
    return hex.size() == 64
           && sodium_hex2bin (out, 32, hex.data(), hex.size(), nullptr, &used, nullptr) == 0
           && used == 32;
}

bool readSeed (const std::string& path, unsigned char seed[crypto_sign_SEEDBYTES])
{
    std::string text;
    if (! readFile (path, text, 4096))
    {
        std::cerr << me << "cannot read " << path << "\n";
        return false;
    }
    const bool ok = fromHex (text, seed);
    sodium_memzero (text.data(), text.size());
    if (! ok)
    {
        std::cerr << me << path << " does not hold 64 hex digits\n";
        return false;
    }

    struct stat info {};
    if (::stat (path.c_str(), &info) == 0 && (info.st_mode & 077) != 0)
        std::cerr << me << "warning: " << path << " can be read by others than its owner\n";
    return true;
}

std::string base64 (const unsigned char* data, size_t size)
{
    std::vector<char> out (sodium_base64_ENCODED_LEN (size, sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64 (out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    return out.data();
}

void printPublicKey (const unsigned char publicKey[crypto_sign_PUBLICKEYBYTES])
{
    const auto hex = hexOf (publicKey, crypto_sign_PUBLICKEYBYTES);
    std::cout << hex << "\n"
              << "build with: -DSPCZ_RELEASE_PUBLIC_KEY=" << hex << "\n";
}

int keygen (const std::string& path)
{
    // A new file only, readable and writable by its owner alone, not through a link.
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        if (errno == EEXIST)
            std::cerr << me << path << " exists: a seed file is never replaced\n";
        else
            std::cerr << me << "cannot make " << path << ": " << std::strerror (errno) << "\n";
        return 1;
    }

    unsigned char seed[crypto_sign_SEEDBYTES];
    randombytes_buf (seed, sizeof (seed));
    auto text = hexOf (seed, sizeof (seed)) + "\n";
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair (publicKey, secretKey, seed);
    sodium_memzero (seed, sizeof (seed));
    sodium_memzero (secretKey, sizeof (secretKey));

    const bool written = ::fchmod (fd, 0600) == 0
                         && ::write (fd, text.data(), text.size()) == (ssize_t) text.size()
                         && ::fsync (fd) == 0;
    sodium_memzero (text.data(), text.size());
    if (::close (fd) != 0 || ! written)
    {
        std::cerr << me << "cannot write " << path << "\n";
        ::unlink (path.c_str());
        return 1;
    }
    printPublicKey (publicKey);
    return 0;
}

int sign (const std::string& seedPath, const std::string& payloadPath, const char* listPath)
{
    unsigned char seed[crypto_sign_SEEDBYTES];
    if (! readSeed (seedPath, seed))
        return 1;
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair (publicKey, secretKey, seed);
    sodium_memzero (seed, sizeof (seed));

    std::string payload;
    if (! readFile (payloadPath, payload, (size_t) maxListBytes) || payload.empty())
    {
        sodium_memzero (secretKey, sizeof (secretKey));
        std::cerr << me << "cannot read " << payloadPath << " (or it is longer than any list the plug-in reads)\n";
        return 1;
    }

    // The signed message: the format text, a line feed, the payload bytes.
    const std::string message = std::string (manifestFormat) + "\n" + payload;
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached (signature, nullptr, reinterpret_cast<const unsigned char*> (message.data()),
                          message.size(), secretKey);
    sodium_memzero (secretKey, sizeof (secretKey));

    std::ostringstream out;
    out << "{\n  \"format\": \"" << manifestFormat << "\",\n"
        << "  \"payload\": \"" << base64 (reinterpret_cast<const unsigned char*> (payload.data()), payload.size())
        << "\",\n"
        << "  \"signature\": \"" << base64 (signature, sizeof (signature)) << "\"\n}\n";
    const auto list = out.str();

    // The plug-in's reader and limits decide whether the list is worth publishing.
    if (list.size() > (size_t) maxListBytes)
    {
        std::cerr << me << "the signed list would be " << list.size() << " bytes; the plug-in reads at most "
                  << maxListBytes << ". Nothing was written.\n";
        return 1;
    }
    std::array<uint8_t, 32> key {};
    std::memcpy (key.data(), publicKey, key.size());
    const auto opened = openManifest (list.data(), list.size(), key);
    if (opened.refusal != none)
    {
        std::cerr << me << "the plug-in would refuse this list: " << opened.why << ". Nothing was written.\n";
        return 1;
    }

    if (listPath == nullptr)
    {
        std::cout << list;
        return std::cout.flush() ? 0 : 1;
    }
    std::ofstream file (listPath, std::ios::binary | std::ios::trunc);
    file << list;
    if (! file.flush())
    {
        std::cerr << me << "cannot write " << listPath << "\n";
        return 1;
    }
    return 0;
}

int check (const std::string& listPath, const char* keyHex)
{
    std::array<uint8_t, 32> key = kUpdatePublicKey;
    if (keyHex != nullptr && ! fromHex (keyHex, key.data()))
    {
        std::cerr << me << "the public key must be 64 hex digits\n";
        return 2;
    }

    std::string list;
    if (! readFile (listPath, list, (size_t) maxListBytes))
    {
        std::cout << "refused: " << listPath << " cannot be read or is longer than the "
                  << maxListBytes << " bytes the plug-in reads\n";
        return 1;
    }

    const auto opened = openManifest (list.data(), list.size(), key);
    if (opened.refusal != none)
    {
        std::cout << "refused: " << opened.why << "\n";
        return 1;
    }

    const auto& m = opened.manifest;
    std::cout << "accepted: issued " << m.issued << ", download hosts " << m.allowedHosts.joinIntoString (" ")
              << ", " << m.products.size() << (m.products.size() == 1 ? " product" : " products") << "\n";
    for (const auto& [productKey, release] : m.products)
    {
        juce::StringArray platforms;
        for (const auto& entry : release.platforms)
            platforms.add (entry.first);
        std::cout << "  " << productKey << " " << release.version.toString() << ": "
                  << (platforms.isEmpty() ? juce::String ("no installers") : platforms.joinIntoString (" ")) << "\n";
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (sodium_init() < 0)
        return 1;
    if (argc < 3)
        return usage();

    const std::string command = argv[1];
    if (command == "keygen" && argc == 3)
        return keygen (argv[2]);
    if (command == "sign" && (argc == 4 || argc == 5))
        return sign (argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    if (command == "check" && (argc == 3 || argc == 4))
        return check (argv[2], argc == 4 ? argv[3] : nullptr);

    if (command == "public" && argc == 3)
    {
        unsigned char seed[crypto_sign_SEEDBYTES];
        if (! readSeed (argv[2], seed))
            return 1;
        unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secretKey[crypto_sign_SECRETKEYBYTES];
        crypto_sign_seed_keypair (publicKey, secretKey, seed);
        sodium_memzero (seed, sizeof (seed));
        sodium_memzero (secretKey, sizeof (secretKey));
        printPublicKey (publicKey);
        return 0;
    }
    return usage();
}
