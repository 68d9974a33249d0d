#pragma once

// Public keys in PEM for the tests of the seal's key reader and of the kit
// checker's --key.

#include <string_view>

// Public keys made with openssl on the machine the tests were written on
// (`ecparam -genkey`, `genrsa 1024`, then `ec -pubout` or `rsa -pubout`);
// the private halves were thrown away.
inline constexpr std::string_view P256Pem =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEQUjUXtVLIrcpnklMvHO3mloLbjWf\n"
    "bz0MbDipZEUwtuMcXP/JVHrbsX5QOeZ/tGEe9A0FJ5VWXaieu3O2zkrfQQ==\n"
    "-----END PUBLIC KEY-----\n";
// The same key with its point compressed (`-conv_form compressed`).
inline constexpr std::string_view P256CompressedPem =
    "-----BEGIN PUBLIC KEY-----\n"
    "MDkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDIgADQUjUXtVLIrcpnklMvHO3mloLbjWf\n"
    "bz0MbDipZEUwtuM=\n"
    "-----END PUBLIC KEY-----\n";
inline constexpr std::string_view P384Pem =
    "-----BEGIN PUBLIC KEY-----\n"
    "MHYwEAYHKoZIzj0CAQYFK4EEACIDYgAEwvXXqS/8IQeavPD5tsL9OZawNdIvbDkj\n"
    "9aS7e1xVbZv04OEZh+Awlaq8yljLeX4zCeRT+ACX6sX7Mb5ud7NmywMxtQx2IKJf\n"
    "T4ySsFFB/KPmTmT+gkUEbCuy26QaztNd\n"
    "-----END PUBLIC KEY-----\n";
inline constexpr std::string_view Secp256k1Pem =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFYwEAYHKoZIzj0CAQYFK4EEAAoDQgAEvwrmTtAp4f8ogJMrBL7iGjOEH7rQZ0G6\n"
    "PIa5bPsJKiYW7rlP7RhtQyIiRRdgqedaTGjrL0yJ650sn7wUNT1mjQ==\n"
    "-----END PUBLIC KEY-----\n";
inline constexpr std::string_view RsaPem =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQC1N1we0Tm8IxycpKm7Ez0WKKx9\n"
    "isU1Virxvso9FNgwwjNsmPfHNEVi1yYNzT6mRdVgKSqXQUdYtyDbZFUbMamNArty\n"
    "lcfEFGyh7E3XXZMCci4Bx05UyJWMKXgZSXTthRXcRQGJdjKxw1362H8VfLSeO5io\n"
    "x2D/fTYAKAWLKTrkBwIDAQAB\n"
    "-----END PUBLIC KEY-----\n";
