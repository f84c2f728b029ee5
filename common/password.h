#pragma once

// Stored form of user passwords ("Connections"."Password"): a salted Argon2id string.
// Nothing here ever writes a password, plain or hashed, to a log.

#include <QString>

// Argon2id string (libsodium's "$argon2id$..." form, interactive limits) of plain, salted afresh
// on every call. Empty only when hashing is impossible (library not initialised, out of memory).
QString hashPassword(const QString& plain);

// Whether plain is the password that stored stands for.
// An Argon2 string ("$argon2...") is checked against its hash. Anything else is older data that
// holds the password itself: it is compared in constant time and, on a match, *needsRehash is set
// so that the caller replaces it with hashPassword(plain). *needsRehash is also set for a hash
// made with weaker limits than today's. A null stored value (no password) never matches.
bool verifyPassword(const QString& plain, const QString& stored, bool* needsRehash = nullptr);
