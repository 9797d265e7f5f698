// Loads the crypto library by the name of the major version the build was compiled against, so
// the entries match the headers their types come from.
#include "platform/posix/digest_library.h"

#include <dlfcn.h>

#ifndef TAV_CRYPTO_LIBRARY
#error "TAV_CRYPTO_LIBRARY names the crypto library to load"
#endif

namespace tav::platform {
namespace {

// Resolves `name` into `entry`; false when the library lacks it.
template <typename Entry>
bool bind(void* library, const char* name, Entry& entry) {
  entry = reinterpret_cast<Entry>(dlsym(library, name));
  return entry != nullptr;
}

bool bind_all(void* library, DigestLibrary& l) {
  return bind(library, "EVP_Digest", l.digest) && bind(library, "EVP_md5", l.md5) &&
         bind(library, "EVP_sha1", l.sha1) &&
         bind(library, "EVP_get_digestbyname", l.digest_by_name) &&
         bind(library, "EVP_MD_get0_name", l.digest_name) &&
         bind(library, "EVP_MD_CTX_new", l.md_ctx_new) &&
         bind(library, "EVP_MD_CTX_free", l.md_ctx_free) &&
         bind(library, "EVP_DigestInit_ex", l.digest_init) &&
         bind(library, "EVP_DigestUpdate", l.digest_update) &&
         bind(library, "EVP_DigestFinal_ex", l.digest_final) &&
         bind(library, "EVP_MAC_fetch", l.mac_fetch) && bind(library, "EVP_MAC_free", l.mac_free) &&
         bind(library, "EVP_MAC_CTX_new", l.mac_ctx_new) &&
         bind(library, "EVP_MAC_CTX_free", l.mac_ctx_free) &&
         bind(library, "EVP_MAC_init", l.mac_init) && bind(library, "EVP_MAC_update", l.mac_update) &&
         bind(library, "EVP_MAC_final", l.mac_final) &&
         bind(library, "OSSL_PARAM_construct_utf8_string", l.utf8_parameter);
}

// The library stays loaded to the end of the process: it registers its own clean-up at exit.
const DigestLibrary* load() {
  void* library = dlopen(TAV_CRYPTO_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
  if (!library) return nullptr;
  static DigestLibrary entries;
  if (!bind_all(library, entries)) {
    dlclose(library);
    return nullptr;
  }
  return &entries;
}

}  // namespace

const DigestLibrary* digest_library() {
  static const DigestLibrary* const loaded = load();
  return loaded;
}

}  // namespace tav::platform
