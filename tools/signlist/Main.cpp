// veyrant-signlist: signs update lists.
//
//   veyrant-signlist public <seed-file>
//       prints the public key of the key pair made from the seed (hex, then as C++ bytes)
//   veyrant-signlist sign <seed-file> <payload.json> [<list.json>]
//       writes the signed update list (to standard output when no file is given)
//
// The seed file holds the 32-byte Ed25519 seed as 64 hex digits. Keep a release seed off the
// repository and readable by its owner only.
#include <sodium.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// This text is both the first line of the signed message and the "format" field of the list, so
// changing it changes the signature of an otherwise identical payload.
const std::string format = "talm-update-manifest/1";

// Exit code 2 marks a wrong command line; failures while running return 1.
int usage()
{
    std::cerr << "usage: veyrant-signlist public <seed-file>\n"
                 "       veyrant-signlist sign <seed-file> <payload.json> [<list.json>]\n";
    return 2;
}

// Replaces `out` with the raw bytes of the file. An empty file still returns true, so callers
// check the content themselves.
bool readFile (const std::string& path, std::string& out)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    out.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return true;
}

// Drops all whitespace before decoding, so a trailing line feed or digits split into groups are
// accepted. Anything else that is not a hex digit makes it fail.
bool readSeed (const std::string& path, unsigned char seed[crypto_sign_SEEDBYTES])
{
    std::string text;
    if (! readFile (path, text))
    {
        std::cerr << "veyrant-signlist: cannot read " << path << "\n";
        return false;
    }
    std::string hex;
    for (char c : text)
        if (! std::isspace ((unsigned char) c))
            hex += c;
    size_t used = 0;
    // The length is tested first: 2 * 32 = 64 digits must remain. `used` then confirms that all 32
    // seed bytes were really written.
    if (hex.size() != 2 * crypto_sign_SEEDBYTES
        || sodium_hex2bin (seed, crypto_sign_SEEDBYTES, hex.data(), hex.size(), nullptr, &used, nullptr) != 0
        || used != crypto_sign_SEEDBYTES)
    {
        std::cerr << "veyrant-signlist: " << path << " does not hold 64 hex digits\n";
        return false;
    }
    return true;
}

std::string base64 (const unsigned char* data, size_t size)
{
    // The encoded length includes the terminating zero, which lets the buffer be returned as a C
    // string. A 64-byte signature takes 88 characters, so 89 bytes here.
    std::vector<char> out (sodium_base64_ENCODED_LEN (size, sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64 (out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    return out.data();
}
} // namespace

int main (int argc, char** argv)
{
    // Only a negative result is a failure; libsodium returns 1 when it was already initialised.
    if (sodium_init() < 0)
        return 1;
    if (argc < 3)
        return usage();

    const std::string command = argv[1];
    unsigned char seed[crypto_sign_SEEDBYTES];
    // The seed is read before the command is looked at, so an unreadable seed file ends with 1
    // even when the command is unknown.
    if (! readSeed (argv[2], seed))
        return 1;
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair (publicKey, secretKey, seed);
    // Only the key pair is needed from here on, so the seed does not stay in memory.
    sodium_memzero (seed, sizeof (seed));

    if (command == "public" && argc == 3)
    {
        char hex[2 * crypto_sign_PUBLICKEYBYTES + 1];
        sodium_bin2hex (hex, sizeof (hex), publicKey, sizeof (publicKey));
        std::cout << hex << "\n";
        for (size_t i = 0; i < sizeof (publicKey); ++i)
        {
            char byte[8];
            // Two digits with zero padding keep the bytes even in width: 10 prints as 0x0a.
            std::snprintf (byte, sizeof (byte), "0x%02x", publicKey[i]);
            std::cout << byte << (i + 1 < sizeof (publicKey) ? ", " : "\n");
        }
        sodium_memzero (secretKey, sizeof (secretKey));
        return 0;
    }

    if (command == "sign" && (argc == 4 || argc == 5))
    {
        std::string payload;
        // An empty payload is refused with the same message as an unreadable one.
        if (! readFile (argv[3], payload) || payload.empty())
        {
            std::cerr << "veyrant-signlist: cannot read " << argv[3] << "\n";
            return 1;
        }
        // The signed message: the format text, a line feed, the payload bytes.
        const std::string message = format + "\n" + payload;
        unsigned char signature[crypto_sign_BYTES];
        // The payload is signed byte for byte, without parsing it, so even a changed space needs a
        // new signature. The list carries the same bytes in base64, from which the message can be
        // rebuilt exactly.
        crypto_sign_detached (signature, nullptr, reinterpret_cast<const unsigned char*> (message.data()),
                              message.size(), secretKey);
        sodium_memzero (secretKey, sizeof (secretKey));

        std::ostringstream list;
        list << "{\n  \"format\": \"" << format << "\",\n"
             << "  \"payload\": \"" << base64 (reinterpret_cast<const unsigned char*> (payload.data()), payload.size())
             << "\",\n"
             << "  \"signature\": \"" << base64 (signature, sizeof (signature)) << "\"\n}\n";

        if (argc == 5)
        {
            std::ofstream out (argv[4], std::ios::binary | std::ios::trunc);
            out << list.str();
            // Flushing here brings out errors that buffering would hide until the destructor. A
            // file that did not open also ends up in this branch.
            if (! out.flush())
            {
                std::cerr << "veyrant-signlist: cannot write " << argv[4] << "\n";
                return 1;
            }
        }
        else
            std::cout << list.str();
        return 0;
    }

    // Reached for an unknown command or a wrong argument count. The key pair already exists by
    // then, so it is wiped before the usage text.
    sodium_memzero (secretKey, sizeof (secretKey));
    return usage();
}
