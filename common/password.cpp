#include "common/password.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QRegularExpression>

#include <sodium.h>

#include <atomic>

namespace {

// libsodium must be initialised once before use; a function-local static makes that thread-safe.
bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Holds the UTF-8 bytes of a secret and wipes them when it goes.
class SecretBytes
{
public:
    explicit SecretBytes(const QString& text)
        : bytes(text.toUtf8())
    {
    }
    ~SecretBytes()
    {
        if (!bytes.isEmpty())
            sodium_memzero(bytes.data(), size_t(bytes.size()));
    }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    const char* data() const { return bytes.constData(); }
    unsigned long long size() const { return static_cast<unsigned long long>(bytes.size()); }

private:
    QByteArray bytes;
};

const char kArgon2Prefix[] = "$argon2";

std::atomic<unsigned long long> g_passes{PasswordCost::current().passes};
std::atomic<std::size_t> g_memory{PasswordCost::current().memoryBytes};

} // namespace

PasswordCost passwordCost()
{
    return PasswordCost{g_passes.load(), g_memory.load()};
}

void setPasswordCost(const PasswordCost& cost)
{
    g_passes = cost.passes;
    g_memory = cost.memoryBytes;
}

QString hashPassword(const QString& plain)
{
    return hashPassword(plain, passwordCost());
}

QString hashPassword(const QString& plain, const PasswordCost& cost)
{
    if (!sodiumReady())
        return QString();
    SecretBytes secret(plain);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, secret.data(), secret.size(), cost.passes, cost.memoryBytes,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return QString();
    return QString::fromLatin1(out);
}

QString dummyPasswordHash()
{
    // Follows the cost, so its check always costs what a real one does.
    return dummyPasswordHash(passwordCost());
}

QString dummyPasswordHash(const PasswordCost& cost)
{
    static QMutex mutex;
    static QList<QPair<PasswordCost, QString>> made;
    QMutexLocker lock(&mutex);
    for (const auto& m : qAsConst(made)) {
        if (m.first == cost)
            return m.second;
    }
    unsigned char random[24];
    randombytes_buf(random, sizeof random);
    const QString hash =
        hashPassword(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toBase64()), cost);
    sodium_memzero(random, sizeof random);
    if (!hash.isEmpty())
        made.append(qMakePair(cost, hash));
    return hash;
}

bool storedPasswordCost(const QString& stored, PasswordCost* cost)
{
    static const QRegularExpression form(QStringLiteral("^\\$argon2(?:id|i)\\$v=\\d+\\$m=(\\d{1,10}),t=(\\d{1,10}),p=\\d+"));
    const QRegularExpressionMatch m = form.match(stored);
    if (!m.hasMatch())
        return false;
    cost->memoryBytes = std::size_t(m.captured(1).toULongLong()) << 10;
    cost->passes = m.captured(2).toULongLong();
    return true;
}

bool verifyPassword(const QString& plain, const QString& stored, bool* needsRehash)
{
    if (needsRehash)
        *needsRehash = false;
    if (stored.isNull() || !sodiumReady())
        return false;

    SecretBytes secret(plain);
    if (stored.startsWith(QLatin1String(kArgon2Prefix))) {
        const QByteArray hash = stored.toLatin1();
        // crypto_pwhash_str_verify reads a NUL-terminated string of at most STRBYTES bytes.
        if (hash.size() >= int(crypto_pwhash_STRBYTES))
            return false;
        if (crypto_pwhash_str_verify(hash.constData(), secret.data(), secret.size()) != 0)
            return false;
        // An Argon2i hash, or one made with other limits, is renewed on the next good login.
        if (needsRehash) {
            const PasswordCost cost = passwordCost();
            *needsRehash = !hash.startsWith(crypto_pwhash_argon2id_STRPREFIX)
                || crypto_pwhash_str_needs_rehash(hash.constData(), cost.passes, cost.memoryBytes) != 0;
        }
        return true;
    }

    // Older data: the password itself. Digests of equal length keep the comparison's time
    // independent of where, or whether, the texts differ.
    SecretBytes old(stored);
    unsigned char a[crypto_hash_sha256_BYTES];
    unsigned char b[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(a, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    crypto_hash_sha256(b, reinterpret_cast<const unsigned char*>(old.data()), old.size());
    const bool same = sodium_memcmp(a, b, sizeof a) == 0;
    sodium_memzero(a, sizeof a);
    sodium_memzero(b, sizeof b);
    if (same && needsRehash)
        *needsRehash = true;
    return same;
}
