// Encoded script files. First byte 3: nibble-swapped text. First bytes 1 and 2: a header with a
// check value and a key, and a keyed byte transformation (2 also mixes in an authorization code
// the user types). The format is described in docs/encoded-scripts.md.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tav {

inline constexpr int kErrVerifyFailed = 211;
inline constexpr int kErrVerifyCancelled = 212;
inline constexpr int kMsgAuthorizationPrompt = 213;
inline constexpr int kErrUnknownFormat = 219;

enum class EncodedLayout { kTagAtFour, kTagAtEight };

// Asks for the authorization code; false when the user cancels.
using AuthorizationPrompt = std::function<bool(std::string& code)>;
// Called when the user answers with an empty code, before asking again.
using EmptyAnswerSignal = std::function<void()>;

bool is_encoded_script(std::string_view data);

// Restores an encoded script in place. Returns 0, or the number of the error that stopped it
// (219, 211, 212).
int decode_script(std::string& data, const AuthorizationPrompt& ask,
                  const EmptyAnswerSignal& empty_answer);

// Type 3: swaps the nibbles of every byte after the first, which must be a space and becomes 3.
bool encode_type3(std::string& text);

// Types 1 and 2. `text` must begin with ';', 0x0C and '@' or 'A'; `code` is used for type 2.
std::string encode_script(std::string_view text, int type, std::uint8_t key,
                          std::string_view code, EncodedLayout layout);

}  // namespace tav
