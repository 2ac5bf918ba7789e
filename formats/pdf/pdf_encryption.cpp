#include "formats/pdf/pdf_encryption.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "platform/classlib/number_format.h"
#include <velto/exceptions.h>

namespace velto {

namespace {

using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

[[noreturn]] void CryptoFailed(std::string_view What) {
  throw Exception("PDF encryption: " + std::string(What) + " failed");
}

std::string RandomBytes(std::size_t Count) {
  std::string bytes(Count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(Count)) != 1)
    CryptoFailed("the random generator");
  return bytes;
}

// Bytes through Cipher with Key and Iv (empty for ECB); Padding adds PKCS#7 padding, without it
// the bytes must fill whole blocks.
std::string Encrypt(const EVP_CIPHER* Cipher, std::string_view Key, std::string_view Iv,
                    std::string_view Bytes, bool Padding) {
  TCipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const auto* key = reinterpret_cast<const unsigned char*>(Key.data());
  const auto* iv = Iv.empty() ? nullptr : reinterpret_cast<const unsigned char*>(Iv.data());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), Cipher, nullptr, key, iv) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), Padding ? 1 : 0) != 1)
    CryptoFailed("the AES cipher");
  std::string out(Bytes.size() + 16, '\0');
  int written = 0;
  int last = 0;
  auto* dest = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_EncryptUpdate(ctx.get(), dest, &written, reinterpret_cast<const unsigned char*>(Bytes.data()),
                        static_cast<int>(Bytes.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), dest + written, &last) != 1)
    CryptoFailed("the AES cipher");
  out.resize(static_cast<std::size_t>(written + last));
  return out;
}

std::string Digest(const EVP_MD* Md, std::string_view Bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(Bytes.data(), Bytes.size(), out, &size, Md, nullptr) != 1) CryptoFailed("the hash");
  return std::string(reinterpret_cast<const char*>(out), size);
}

void AppendHexString(std::string& Out, std::string_view Bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  Out += '<';
  for (unsigned char c : Bytes) {
    Out += digits[c >> 4];
    Out += digits[c & 15];
  }
  Out += '>';
}

}  // namespace

std::int32_t PermissionBits(std::uint8_t Allowed) {
  // Bits counted from 1: 7, 8 and 13 to 32 are reserved and set; 10 is always granted.
  std::uint32_t bits = 0xFFFFF000u | (1u << 6) | (1u << 7) | (1u << 9);
  if (Allowed & ppPrint) bits |= (1u << 2) | (1u << 11);
  if (Allowed & ppChange) bits |= (1u << 3) | (1u << 10);
  if (Allowed & ppCopy) bits |= 1u << 4;
  if (Allowed & ppAnnotate) bits |= (1u << 5) | (1u << 8);
  return static_cast<std::int32_t>(bits);
}

std::string PasswordHash(std::string_view Password, std::string_view Salt, std::string_view UserKey) {
  std::string k = Digest(EVP_sha256(), std::string(Password) + std::string(Salt) + std::string(UserKey));
  for (unsigned round = 1;; ++round) {
    std::string block = std::string(Password) + k + std::string(UserKey);
    std::string k1;
    k1.reserve(block.size() * 64);
    for (int i = 0; i < 64; ++i) k1 += block;
    const std::string e = Encrypt(EVP_aes_128_cbc(), std::string_view(k).substr(0, 16),
                                  std::string_view(k).substr(16, 16), k1, false);
    // The first 16 bytes of E as a number modulo 3 equal the sum of those bytes modulo 3, as 256
    // leaves 1 modulo 3.
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i) sum += static_cast<unsigned char>(e[i]);
    static const EVP_MD* const hashes[] = {EVP_sha256(), EVP_sha384(), EVP_sha512()};
    k = Digest(hashes[sum % 3], e);
    if (round >= 64 && static_cast<unsigned char>(e.back()) <= round - 32) break;
  }
  k.resize(32);
  return k;
}

TPDFEncryption::TPDFEncryption(std::string_view UserPassword, std::string_view OwnerPassword,
                               std::uint8_t Allowed)
    : Key(RandomBytes(32)), FP(PermissionBits(Allowed)) {
  const std::string zeroIv(16, '\0');
  // Each password: 8 bytes of salt to check it, 8 to derive the key that wraps the file key.
  const std::string userSalts = RandomBytes(16);
  FU = PasswordHash(UserPassword, userSalts.substr(0, 8), {}) + userSalts;
  FUE =
      Encrypt(EVP_aes_256_cbc(), PasswordHash(UserPassword, userSalts.substr(8, 8), {}), zeroIv, Key, false);
  // Without an owner password, one nobody knows: an empty one would open the file with every
  // right for any reader that tries the empty password, as readers do first.
  std::string owner(OwnerPassword);
  if (owner.empty()) {
    static constexpr char digits[] = "0123456789abcdef";
    for (unsigned char c : RandomBytes(32)) owner += {digits[c >> 4], digits[c & 15]};
  }
  const std::string ownerSalts = RandomBytes(16);
  FO = PasswordHash(owner, ownerSalts.substr(0, 8), FU) + ownerSalts;
  FOE = Encrypt(EVP_aes_256_cbc(), PasswordHash(owner, ownerSalts.substr(8, 8), FU), zeroIv, Key, false);
  // /Perms: /P low byte first, four bytes FF, T (the metadata is encrypted too), "adb", 4 random.
  std::string perms;
  for (int i = 0; i < 4; ++i) perms += static_cast<char>((static_cast<std::uint32_t>(FP) >> (8 * i)) & 0xFF);
  perms += "\xFF\xFF\xFF\xFFTadb";
  perms += RandomBytes(4);
  FPerms = Encrypt(EVP_aes_256_ecb(), Key, {}, perms, false);
}

std::string TPDFEncryption::Dictionary() const {
  std::string d =
      "<< /Filter /Standard /V 5 /R 6 /Length 256 "
      "/CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /StmF /StdCF /StrF /StdCF /O ";
  AppendHexString(d, FO);
  d += " /U ";
  AppendHexString(d, FU);
  d += " /OE ";
  AppendHexString(d, FOE);
  d += " /UE ";
  AppendHexString(d, FUE);
  d += " /P " + IntToStr(FP) + " /Perms ";
  AppendHexString(d, FPerms);
  d += " >>";
  return d;
}

std::string TPDFEncryption::EncryptStream(std::string_view Plain) const {
  const std::string iv = RandomBytes(16);
  return iv + Encrypt(EVP_aes_256_cbc(), Key, iv, Plain, true);
}

}  // namespace velto
