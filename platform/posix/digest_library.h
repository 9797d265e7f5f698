// The crypto library's digest entries, loaded the first time a digest is asked for: most runs
// compute none, and linking the library would make every start-up map it and bind its symbols.
#pragma once

#include <openssl/evp.h>
#include <openssl/params.h>

namespace tav::platform {

struct DigestLibrary {
  decltype(&EVP_Digest) digest;
  decltype(&EVP_md5) md5;
  decltype(&EVP_sha1) sha1;
  decltype(&EVP_get_digestbyname) digest_by_name;
  decltype(&EVP_MD_get0_name) digest_name;
  decltype(&EVP_MD_CTX_new) md_ctx_new;
  decltype(&EVP_MD_CTX_free) md_ctx_free;
  decltype(&EVP_DigestInit_ex) digest_init;
  decltype(&EVP_DigestUpdate) digest_update;
  decltype(&EVP_DigestFinal_ex) digest_final;
  decltype(&EVP_MAC_fetch) mac_fetch;
  decltype(&EVP_MAC_free) mac_free;
  decltype(&EVP_MAC_CTX_new) mac_ctx_new;
  decltype(&EVP_MAC_CTX_free) mac_ctx_free;
  decltype(&EVP_MAC_init) mac_init;
  decltype(&EVP_MAC_update) mac_update;
  decltype(&EVP_MAC_final) mac_final;
  decltype(&OSSL_PARAM_construct_utf8_string) utf8_parameter;
};

// The entries, loaded once; null when the library cannot be loaded or lacks one of them (then
// every later call gives null too, without trying again).
const DigestLibrary* digest_library();

}  // namespace tav::platform
