/*
 * Loads libcrypto on first use and hands out one shared table of its functions.
 */
#include "platform/crypto/crypto_library.h"

#include <openssl/opensslv.h>

namespace platform::crypto {

namespace {

#define TWK_CRYPTO_STR2(x) #x
// The second level lets the version macro expand before it is quoted: 3 gives "libcrypto.so.3".
#define TWK_CRYPTO_STR(x) TWK_CRYPTO_STR2(x)
constexpr const char* kSoname = "libcrypto.so." TWK_CRYPTO_STR(OPENSSL_VERSION_MAJOR);

}  // namespace

const CryptoLibrary* Crypto()
{
    // Initialised once; a null result is kept too, so a failed load is not tried again.
    static const CryptoLibrary* const library =
        image_plugin::KeptTable<CryptoLibrary>(kSoname, [](const image_plugin::SharedObject& so, CryptoLibrary& t) {
            bool all = true;
            TWK_CRYPTO_FUNCTIONS(TWK_LIBRARY_BIND)
            return all;
        });
    return library;
}

}  // namespace platform::crypto
