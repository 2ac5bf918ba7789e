// Encryption of a PDF file with passwords: AES-256 under the standard security handler, revision
// 6 (/V 5 /R 6), which readers open with the user password (or none, when it is empty) and with
// the owner password, and which carries the permissions the user password grants.
//
// Each job makes a new random file key; the dictionary's /U /UE /O /OE /Perms let a reader find
// that key again from either password. Only streams are encrypted here, each as its final bytes
// go to the file: the object writer keeps every other object inside object streams, so no string
// needs a cipher of its own. OpenSSL's libcrypto gives the random bytes, the cipher and the
// hashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <velto/pdf_options.h>

namespace velto {

// The /P value of Allowed: each flag sets its pair of bits (print: 3 and 12, change: 4 and 11,
// copy: 5, annotate: 6 and 9); the reserved bits and bit 10 (extraction for accessibility, which
// readers no longer restrict) are always set, bits 1 and 2 never.
std::int32_t PermissionBits(std::uint8_t Allowed);

// The revision 6 hash of a password: 32 bytes from SHA-256 over Password, Salt and UserKey, then
// at least 64 rounds of AES-128-CBC and SHA-256, -384 or -512 chosen by each round's output.
// UserKey is the 48 bytes of /U for the owner password's values and empty for the user's.
std::string PasswordHash(std::string_view Password, std::string_view Salt, std::string_view UserKey);

// The security handler of one file: its random key, and the dictionary values made from the
// passwords. Raises Exception when the random generator or the cipher fails.
class TPDFEncryption {
 public:
  // Passwords: UTF-8, at most MaxPasswordBytes (checked where they enter). An empty UserPassword
  // lets anyone open the file with Allowed; an empty OwnerPassword is replaced by a random one, so
  // that nobody gets more than Allowed.
  TPDFEncryption(std::string_view UserPassword, std::string_view OwnerPassword, std::uint8_t Allowed);

  // The encryption dictionary as one line: "<< /Filter /Standard /V 5 /R 6 ... >>".
  std::string Dictionary() const;
  // A stream's final bytes encrypted: 16 random bytes of initialisation vector, then Plain under
  // AES-256-CBC with the file key, padded to whole blocks with PKCS#7 padding.
  std::string EncryptStream(std::string_view Plain) const;

  // The dictionary's values as bytes: /U and /O are 48 bytes each, /UE and /OE 32, /Perms 16.
  const std::string& U() const { return FU; }
  const std::string& UE() const { return FUE; }
  const std::string& O() const { return FO; }
  const std::string& OE() const { return FOE; }
  const std::string& Perms() const { return FPerms; }
  std::int32_t P() const { return FP; }

 private:
  std::string Key;  // the file key, 32 bytes
  std::string FU, FUE, FO, FOE, FPerms;
  std::int32_t FP;
};

}  // namespace velto
