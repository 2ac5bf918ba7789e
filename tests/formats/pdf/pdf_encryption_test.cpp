#include "formats/pdf/pdf_encryption.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "formats/pdf/pdf_filter.h"
#include "support/test_support.h"

namespace velto {
namespace {

std::string FromHex(std::string_view Hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < Hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(std::string(Hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

std::string ToHex(std::string_view Bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : Bytes) hex += {digits[c >> 4], digits[c & 15]};
  return hex;
}

// Bytes through AES-256 decryption (CBC with Iv, or ECB when Iv is empty); Padding strips PKCS#7
// padding. nullopt when the padding is wrong.
std::optional<std::string> Decrypt(std::string_view Key, std::string_view Iv, std::string_view Bytes,
                                   bool Padding) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_DecryptInit_ex(ctx, Iv.empty() ? EVP_aes_256_ecb() : EVP_aes_256_cbc(), nullptr,
                     reinterpret_cast<const unsigned char*>(Key.data()),
                     Iv.empty() ? nullptr : reinterpret_cast<const unsigned char*>(Iv.data()));
  EVP_CIPHER_CTX_set_padding(ctx, Padding ? 1 : 0);
  std::string out(Bytes.size() + 16, '\0');
  int n = 0, last = 0;
  auto* dest = reinterpret_cast<unsigned char*>(out.data());
  EVP_DecryptUpdate(ctx, dest, &n, reinterpret_cast<const unsigned char*>(Bytes.data()),
                    static_cast<int>(Bytes.size()));
  const bool ok = EVP_DecryptFinal_ex(ctx, dest + n, &last) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  out.resize(static_cast<std::size_t>(n + last));
  return out;
}

// The dictionary values a reader has.
struct THandlerValues {
  std::string U, UE, O, OE, Perms;
};

// The file key as a reader finds it from Password: tried as the owner password first, then as the
// user password; nullopt when it is neither.
std::optional<std::string> KeyFrom(const THandlerValues& V, std::string_view Password) {
  const std::string zeroIv(16, '\0');
  if (PasswordHash(Password, V.O.substr(32, 8), V.U) == V.O.substr(0, 32))
    return Decrypt(PasswordHash(Password, V.O.substr(40, 8), V.U), zeroIv, V.OE, false);
  if (PasswordHash(Password, V.U.substr(32, 8), {}) == V.U.substr(0, 32))
    return Decrypt(PasswordHash(Password, V.U.substr(40, 8), {}), zeroIv, V.UE, false);
  return std::nullopt;
}

// /Perms as a reader checks it: /P, low byte first, four bytes FF, T and "adb".
void ExpectPerms(const THandlerValues& V, std::string_view Key, std::int32_t P) {
  const std::optional<std::string> perms = Decrypt(Key, {}, V.Perms, false);
  ASSERT_TRUE(perms);
  const auto p = static_cast<std::uint32_t>(P);
  const std::string head{static_cast<char>(p & 0xFF), static_cast<char>((p >> 8) & 0xFF),
                         static_cast<char>((p >> 16) & 0xFF), static_cast<char>(p >> 24)};
  EXPECT_EQ(ToHex(perms->substr(0, 12)), ToHex(head + "\xFF\xFF\xFF\xFFTadb"));
}

// Files qpdf encrypted (qpdf --empty --encrypt USER OWNER 256 [--print=none --modify=none
// --extract=n] -- out.pdf) with the key qpdf --show-encryption-key printed: our hash finds that key
// from either password, and refuses a wrong one.
TEST(PDFEncryption, HashFindsTheKeyOfFilesQpdfEncrypted) {
  struct TCase {
    const char* User;
    const char* Owner;
    THandlerValues Values;
    const char* Key;
    std::int32_t P;
  };
  const TCase cases[] = {
      {"usr",
       "own",
       {FromHex("bb4e3db967c7070f3c78e8dad8e888c363c7b9ddfd932aa1c42980bb7293b4e067e91501cba1181f929b36a38b05"
                "a687"),
        FromHex("e865e57f2cdb64ba70342e099c3b5943e3d8932ad7ec5d027a8ae38b13f6b997"),
        FromHex("c498a331f69e83f92f4b2cb7d77e08d06b0b398c93c089859b82969e7918ce7130e0b60cefae3f3d68f4181881bb"
                "57ae"),
        FromHex("5b9094c0d309275746e735c140928fe1588b625dc87e507f5846135ab57ba121"),
        FromHex("a35886884cd47e7518c8679497865abf")},
       "77edf0ff36c26ee1b1157e19d8bb7d12930f25d48352365d520a02c1e936a01c",
       -4},
      // A user password beyond ASCII and an owner password of 46 bytes; nothing allowed.
      {"Gr\xC3\xBC\xC3\x9F"
       "e, 2027!",
       "a much longer owner password of forty-six bytes",
       {FromHex("c653233843e48df1090f4fdeca7b0dfb7254e806c97f4fe347a6b731242ae9f526cee65c00e2f8fc470c3785c65c"
                "bef7"),
        FromHex("d201e3dc2dfc757ba2184c477c0c290e453901ee7ef1323233c694cb8b50320b"),
        FromHex("37352e185a94de4ba303b9d3d1ea45cca94137667c9b9feefbdcccdaee3916a7efd80780f0c2337f4fb62f39184a"
                "3c10"),
        FromHex("661f010d7242ce2432f0186b5a60552036a20077ba6184f7a0c91eea6ad9f367"),
        FromHex("bd381508cf71331e3a324d785f57630a")},
       "79e982b906313d455ce99d4a89f2d6a00fd7342ff9037a37bb0cbb2bc6474253",
       -3392},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.User);
    for (const char* password : {c.User, c.Owner}) {
      const std::optional<std::string> key = KeyFrom(c.Values, password);
      ASSERT_TRUE(key) << password;
      EXPECT_EQ(ToHex(*key), c.Key);
      ExpectPerms(c.Values, *key, c.P);
    }
    EXPECT_FALSE(KeyFrom(c.Values, "wrong"));
    EXPECT_FALSE(KeyFrom(c.Values, ""));
  }
}

// What each permission sets in /P; qpdf gives -4 for everything and -3392 for nothing.
TEST(PDFEncryption, PermissionBits) {
  struct TCase {
    std::uint8_t Allowed;
    std::int32_t P;
  };
  const TCase cases[] = {
      {ppAll, -4}, {ppNone, -3392}, {ppPrint, -1340}, {ppCopy, -3376}, {ppChange, -2360}, {ppAnnotate, -3104},
  };
  for (const TCase& c : cases) EXPECT_EQ(PermissionBits(c.Allowed), c.P) << int(c.Allowed);
}

// Our values open with each password as qpdf's do, and only with them; an empty user password
// opens the file for anyone, and an empty owner password opens nothing (one nobody knows stands in
// for it).
TEST(PDFEncryption, ValuesOpenWithEachPassword) {
  struct TCase {
    const char* User;
    const char* Owner;
    std::uint8_t Allowed;
  };
  const std::string longest(MaxPasswordBytes, 'x');
  const TCase cases[] = {
      {"user", "owner", ppAll},
      {"", "owner", ppPrint | ppCopy},
      {"user", "", ppNone},
      {longest.c_str(), "\xE2\x82\xAC uro", ppAnnotate},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.User);
    const TPDFEncryption handler(c.User, c.Owner, c.Allowed);
    const THandlerValues values{handler.U(), handler.UE(), handler.O(), handler.OE(), handler.Perms()};
    EXPECT_EQ(values.U.size(), 48u);
    EXPECT_EQ(values.O.size(), 48u);
    EXPECT_EQ(values.UE.size(), 32u);
    EXPECT_EQ(values.OE.size(), 32u);
    EXPECT_EQ(values.Perms.size(), 16u);
    EXPECT_EQ(handler.P(), PermissionBits(c.Allowed));
    const std::optional<std::string> byUser = KeyFrom(values, c.User);
    ASSERT_TRUE(byUser);
    if (*c.Owner == '\0') {
      // The empty password is the user password's check, not the owner's.
      EXPECT_NE(PasswordHash("", values.O.substr(32, 8), values.U), values.O.substr(0, 32));
    } else {
      const std::optional<std::string> byOwner = KeyFrom(values, c.Owner);
      ASSERT_TRUE(byOwner);
      EXPECT_EQ(*byUser, *byOwner);
    }
    ExpectPerms(values, *byUser, handler.P());
    EXPECT_FALSE(KeyFrom(values, "wrong"));
  }
}

// A stream decrypts with the key that the passwords find, whatever its length against the block
// size; each encryption has its own initialisation vector, so the same bytes never encrypt alike.
TEST(PDFEncryption, StreamsDecryptWithTheFileKey) {
  const TPDFEncryption handler("u", "o", ppAll);
  const std::optional<std::string> key =
      KeyFrom({handler.U(), handler.UE(), handler.O(), handler.OE(), handler.Perms()}, "u");
  ASSERT_TRUE(key);
  for (const std::string& plain : {std::string(), std::string("BT ET"), std::string(15, 'a'),
                                   std::string(16, 'b'), std::string(1000, 'c')}) {
    const std::string sealed = handler.EncryptStream(plain);
    EXPECT_EQ(sealed.size(), 16 + (plain.size() / 16 + 1) * 16) << plain.size();
    EXPECT_EQ(Decrypt(*key, sealed.substr(0, 16), sealed.substr(16), true), plain);
    EXPECT_NE(handler.EncryptStream(plain), sealed);
  }
}

// The dictionary as qpdf writes it for AES-256, its values as hexadecimal strings.
TEST(PDFEncryption, DictionaryNamesTheHandlerAndItsValues) {
  const TPDFEncryption handler("u", "o", ppPrint);
  auto hex = [](std::string_view Bytes) {
    std::string h = ToHex(Bytes);
    for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "<" + h + ">";
  };
  EXPECT_EQ(handler.Dictionary(),
            "<< /Filter /Standard /V 5 /R 6 /Length 256 /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 "
            "/Length 32 >> "
            ">> /StmF /StdCF /StrF /StdCF /O " +
                hex(handler.O()) + " /U " + hex(handler.U()) + " /OE " + hex(handler.OE()) + " /UE " +
                hex(handler.UE()) + " /P -1340 /Perms " + hex(handler.Perms()) + " >>");
}

// What the options cannot give is refused as the job starts, before its file exists: a password
// set beyond the option setter (which refuses it itself) too long to be taken whole, and
// permissions that no password holds.
TEST(PDFEncryption, JobRefusesWhatWouldNotGiveTheFileAskedFor) {
  struct TCase {
    std::string User, Owner;
    std::uint8_t Allowed;
    const char* Why;
  };
  const TCase cases[] = {
      {std::string(128, 'u'), "o", ppAll, "pdf.userpassword: the password is longer than 127 bytes of UTF-8"},
      {"", std::string(200, 'o'), ppAll, "pdf.ownerpassword: the password is longer than 127 bytes of UTF-8"},
      {"", "", ppPrint,
       "pdf.permissions restricts what a reader may do, which only an encrypted file can: set "
       "pdf.ownerpassword (or pdf.userpassword) too"},
  };
  TPDFFilterOptions& options = PDFFilterOptions();
  const TPDFFilterOptions saved = options;
  for (const TCase& c : cases) {
    test::TTempDir dir;
    options.UserPassword = c.User;
    options.OwnerPassword = c.Owner;
    options.Permissions = c.Allowed;
    const std::string path = dir.File("out.pdf");
    TPDFFilter filter(path);
    try {
      test::RunJob(filter, {{test::MakeRun(100, 100, "text")}});
      ADD_FAILURE() << c.Why << ": accepted";
    } catch (const EPrinter& e) {
      EXPECT_EQ(std::string(e.what()), "File Error: " + path + ": " + c.Why);
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << c.Why;
  }
  options.UserPassword = saved.UserPassword;
  options.OwnerPassword = saved.OwnerPassword;
  options.Permissions = saved.Permissions;
}

}  // namespace
}  // namespace velto
