#pragma once

// Stored form of user passwords ("Connections"."Password"): a salted Argon2id string.
// Nothing here ever writes a password, plain or hashed, to a log.

#include <QString>

#include <cstddef>

// The work of one Argon2id hash: passes over memory and the memory in bytes (parallelism is 1).
struct PasswordCost
{
    unsigned long long passes = 0;
    std::size_t memoryBytes = 0;

    // Today's password-storage guidance for Argon2id: 19 MiB, 2 passes, parallelism 1.
    static PasswordCost current() { return PasswordCost{2, std::size_t(19) << 20}; }
    // What this system used before (libsodium's "interactive" limits: 64 MiB, 2 passes).
    static PasswordCost previous() { return PasswordCost{2, std::size_t(64) << 20}; }

    bool operator==(const PasswordCost& o) const { return passes == o.passes && memoryBytes == o.memoryBytes; }
    bool operator!=(const PasswordCost& o) const { return !(*this == o); }
};

// The cost new hashes are made with, and below or above which a stored hash is renewed. Starts at
// PasswordCost::current(); a benchmark may set another to measure an older build beside this one.
PasswordCost passwordCost();
void setPasswordCost(const PasswordCost& cost);

// Argon2id string (libsodium's "$argon2id$..." form, passwordCost()) of plain, salted afresh on
// every call. Empty only when hashing is impossible (library not initialised, out of memory).
QString hashPassword(const QString& plain);
QString hashPassword(const QString& plain, const PasswordCost& cost);

// An Argon2id hash of a random secret at passwordCost(), made once: a login whose name is unknown
// verifies against it, so it takes as long as one whose name is known.
QString dummyPasswordHash();
// The same at the given cost (made once per cost), for a check that must last as long as the
// check of a stored hash of that cost.
QString dummyPasswordHash(const PasswordCost& cost);

// The cost a stored Argon2 string ("$argon2id$v=19$m=<KiB>,t=<passes>,p=1...") was made with;
// false for anything else.
bool storedPasswordCost(const QString& stored, PasswordCost* cost);

// Whether plain is the password that stored stands for.
// An Argon2 string ("$argon2...") is checked against its hash. Anything else is older data that
// holds the password itself: it is compared in constant time and, on a match, *needsRehash is set
// so that the caller replaces it with hashPassword(plain). *needsRehash is also set for a hash
// made with weaker limits than today's. A null stored value (no password) never matches.
bool verifyPassword(const QString& plain, const QString& stored, bool* needsRehash = nullptr);
