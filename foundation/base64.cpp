// Base64: encoding through OpenSSL's Base64 filter, decoding with our own table, lenient about
// white space and padding.
#include "foundation/base64.h"

#include <algorithm>
#include <cstdint>

#include "foundation/openssl_handles.h"

namespace {

// The six-bit value of an alphabet character, -1 for any other.
int DecodeDigit(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return c - L'A';
  if (c >= L'a' && c <= L'z') return c - L'a' + 26;
  if (c >= L'0' && c <= L'9') return c - L'0' + 52;
  if (c == L'+') return 62;
  if (c == L'/') return 63;
  return -1;
}

bool IsSkipped(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r' ||
         c == L'=';
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  BioPtr memoryBio(BIO_new(BIO_s_mem()));
  BioPtr filter(BIO_new(BIO_f_base64()));
  if (!memoryBio || !filter) return std::string();
  // The chain owns both from here; `memory` stays its readable end.
  BIO* const memory = memoryBio.get();
  const BioChainPtr chain(BIO_push(filter.release(), memoryBio.release()));
  BIO_set_flags(chain.get(), BIO_FLAGS_BASE64_NO_NL);
  // BIO_write takes an int count: write in pieces that fit.
  for (size_t done = 0; done < bytes.size();) {
    const int piece = static_cast<int>(std::min<size_t>(bytes.size() - done, 1 << 30));
    if (BIO_write(chain.get(), bytes.data() + done, piece) != piece) return std::string();
    done += static_cast<size_t>(piece);
  }
  if (BIO_flush(chain.get()) != 1) return std::string();
  char* text = nullptr;
  const long length = BIO_get_mem_data(memory, &text);
  return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

std::string Base64Decode(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int pending = 0;
  for (const wchar_t c : text) {
    if (IsSkipped(c)) continue;
    const int digit = DecodeDigit(c);
    if (digit < 0) return std::string();
    bits = (bits << 6) | static_cast<std::uint32_t>(digit);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      bytes.push_back(static_cast<char>((bits >> pending) & 0xFF));
    }
  }
  return bytes;
}
