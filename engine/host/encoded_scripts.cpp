// Encoded script files: nibble swapping (type 3) and the keyed, check-summed transformation of
// types 1 and 2.
#include "engine/host/encoded_scripts.h"

#include <algorithm>
#include <cstring>

namespace tav {
namespace {

// Keystreams restart every 1024 bytes of body, counted from the end of the header.
constexpr std::size_t kBlockSize = 1024;
constexpr std::uint32_t kCheckSeed = 0x5A17C0DEu;
// Fixed bytes that tell the two header layouts apart.
constexpr char kTagAtFour[4] = {'Q', 'L', 'C', '\x1A'};
constexpr char kTagAtEight[2] = {'Q', '\x1A'};
constexpr std::size_t kHeaderFour = 12;   // type, key, 0, 0, tag[4], check[4]
constexpr std::size_t kHeaderEight = 10;  // type, check[4], key, 0, 0, tag[2]

std::uint32_t read_le32(const char* p) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(p[3])) << 24);
}

void write_le32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t code_hash(std::string_view code) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (char c : code) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

std::uint32_t check_step(std::uint32_t sum, std::uint8_t b) {
  // Rotates the sum left by 3 bits and adds the byte: from sum 1 and byte 2 the next sum is 8 + 2
  // = 10.
  return ((sum << 3) | (sum >> 29)) + b;
}

// The keystream of one block: restarted per block from the key, the block number and the
// code, so that a damaged block does not garble the rest of the text.
class BlockStream {
 public:
  BlockStream(std::uint8_t key, std::size_t block, std::uint32_t code)
      : state_((key * 0x01000193u) ^ (static_cast<std::uint32_t>(block) * 0x9E3779B1u) ^ code),
        carry_(key) {}
  // carry_ holds the block's previous ciphertext byte, so each byte depends on the one before;
  // decode undoes encode because both draw one keystream byte per position in the same order.
  std::uint8_t decode(std::uint8_t c, std::size_t pos) {
    std::uint8_t p = static_cast<std::uint8_t>((c ^ next(pos)) - carry_);
    carry_ = c;
    return p;
  }
  std::uint8_t encode(std::uint8_t p, std::size_t pos) {
    std::uint8_t c = static_cast<std::uint8_t>((p + carry_) & 0xFF) ^ next(pos);
    carry_ = c;
    return c;
  }

 private:
  std::uint8_t next(std::size_t pos) {
    state_ = state_ * 1664525u + 1013904223u;
    // The byte's position in the whole body, not its offset within the block, is mixed into the
    // keystream byte.
    return static_cast<std::uint8_t>((state_ >> 24) ^ (pos & 0xFF));
  }
  std::uint32_t state_;
  std::uint8_t carry_;
};

bool decoded_text_ok(std::string_view s) {
  // A decode whose result starts with other bytes is treated as failed, just like a check value
  // mismatch.
  return s.size() >= 3 && s[0] == ';' && s[1] == '\x0C' && (s[2] == '@' || s[2] == 'A');
}

void swap_nibbles(std::string& s) {
  // The first byte, the type marker, is left for the caller; for example 0x3B becomes 0xB3.
  for (std::size_t i = 1; i < s.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    s[i] = static_cast<char>((b << 4) | (b >> 4));
  }
}

}  // namespace

bool is_encoded_script(std::string_view data) {
  return !data.empty() && (data[0] == 1 || data[0] == 2 || data[0] == 3);
}

int decode_script(std::string& data, const AuthorizationPrompt& ask,
                  const EmptyAnswerSignal& empty_answer) {
  if (data.empty()) return kErrUnknownFormat;
  // Type 3 needs no key: swapping again restores each byte, and the marker becomes a space.
  if (data[0] == 3) {
    swap_nibbles(data);
    data[0] = ' ';
    return 0;
  }
  if (data[0] != 1 && data[0] != 2) return kErrUnknownFormat;
  std::size_t header;
  std::uint32_t check;
  std::uint8_t key;
  // The four-byte tag is tried first; a file matching neither tag is an unknown format.
  if (data.size() >= kHeaderFour && std::memcmp(data.data() + 4, kTagAtFour, 4) == 0) {
    header = kHeaderFour;
    key = static_cast<std::uint8_t>(data[1]);
    check = read_le32(data.data() + 8);
  } else if (data.size() >= kHeaderEight && std::memcmp(data.data() + 8, kTagAtEight, 2) == 0) {
    header = kHeaderEight;
    check = read_le32(data.data() + 1);
    key = static_cast<std::uint8_t>(data[5]);
  } else {
    return kErrUnknownFormat;
  }
  std::uint32_t code = 0;
  if (data[0] == 2) {
    std::string answer;
    // A failed or missing prompt cancels with 212; an empty answer is signalled and asked again,
    // so only a non-empty code reaches the hash.
    for (;;) {
      if (!ask || !ask(answer)) return kErrVerifyCancelled;
      if (!answer.empty()) break;
      if (empty_answer) empty_answer();
    }
    // A wrong code is not rejected here; it only changes the keystream, and the result must then
    // pass the check value and the leading-byte test below.
    code = code_hash(answer);
  }
  std::string body = data.substr(header);
  std::uint32_t sum = kCheckSeed;
  for (std::size_t start = 0; start < body.size(); start += kBlockSize) {
    BlockStream stream(key, start / kBlockSize, code);
    std::size_t end = std::min(body.size(), start + kBlockSize);
    for (std::size_t i = start; i < end; ++i) {
      std::uint8_t p = stream.decode(static_cast<std::uint8_t>(body[i]), i);
      body[i] = static_cast<char>(p);
      // The check value is summed over the decoded bytes, matching encode_script, which sums each
      // byte before encoding it.
      sum = check_step(sum, p);
    }
  }
  if (sum != check || !decoded_text_ok(body)) {
    // On failure the decoded attempt is zeroed and `data` is left as it came, still encoded.
    std::fill(body.begin(), body.end(), '\0');
    return kErrVerifyFailed;
  }
  data.swap(body);
  return 0;
}

bool encode_type3(std::string& text) {
  // Text whose first byte is not a space is refused, since that byte is overwritten by the type
  // marker.
  if (text.empty() || text[0] != ' ') return false;
  text[0] = 3;
  swap_nibbles(text);
  return true;
}

std::string encode_script(std::string_view text, int type, std::uint8_t key,
                          std::string_view code, EncodedLayout layout) {
  // Type 1 uses hash 0, the same code decode_script uses when it asks for no code.
  std::uint32_t hash = type == 2 ? code_hash(code) : 0;
  std::string body(text);
  std::uint32_t sum = kCheckSeed;
  for (std::size_t start = 0; start < body.size(); start += kBlockSize) {
    BlockStream stream(key, start / kBlockSize, hash);
    std::size_t end = std::min(body.size(), start + kBlockSize);
    for (std::size_t i = start; i < end; ++i) {
      std::uint8_t p = static_cast<std::uint8_t>(body[i]);
      sum = check_step(sum, p);
      body[i] = static_cast<char>(stream.encode(p, i));
    }
  }
  std::string out;
  if (layout == EncodedLayout::kTagAtFour) {
    out.assign(kHeaderFour, '\0');
    out[0] = static_cast<char>(type);
    out[1] = static_cast<char>(key);
    std::memcpy(out.data() + 4, kTagAtFour, 4);
    // The check value is written little-endian, the order read_le32 reads it back in.
    write_le32(out.data() + 8, sum);
  } else {
    out.assign(kHeaderEight, '\0');
    out[0] = static_cast<char>(type);
    write_le32(out.data() + 1, sum);
    out[5] = static_cast<char>(key);
    std::memcpy(out.data() + 8, kTagAtEight, 2);
  }
  return out + body;
}

}  // namespace tav
