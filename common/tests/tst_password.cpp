/*
 * Exercises hashPassword and verifyPassword, together with the helpers that read the cost out of a
 * hash and supply a dummy hash. A stored value takes one of three paths: an Argon2 string is
 * verified with the limits written in it, a value without that prefix is compared as plain text,
 * and a damaged Argon2 string is refused. verifyPassword also reports through an optional flag
 * whether the stored value should be hashed again, and most cases check that flag next to the
 * verdict. Within the file the slots share only two constant hashes, so none depends on another
 * having run.
 */
#include "common/password.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Made once with libsodium for the password "old-secret", with limits far below today's.
const char kArgon2iOld[] = "$argon2i$v=19$m=32,t=3,p=1$/2ALxPeexL6QE8+xcXqciw$Y5eaU5FXTDVOlyXQgqRT5d/u4sAiZhtzbWlQHwYbrv0";
// An Argon2 string names its variant, version, memory in KiB (m), passes (t) and lanes (p),
// followed by the salt and the hash. This one has today's variant with small limits, while the one
// above differs in its variant as well.
const char kArgon2idWeak[] = "$argon2id$v=19$m=8,t=1,p=1$x1i9OET/pt7N54OtAyGySQ$01HZghARqYgSc3BgZSgkDZO0vcV5x9Rx60F2gCutZsM";

} // namespace

class TestPassword : public QObject
{
    Q_OBJECT

private slots:
    void hashVerifies_data();
    void hashVerifies();
    void hashIsSaltedArgon2id();
    void legacyStoredValue_data();
    void legacyStoredValue();
    void legacyValueReplaced();
    void olderHashesNeedRehash_data();
    void olderHashesNeedRehash();
    void malformedHashNeverMatches_data();
    void malformedHashNeverMatches();
    void concurrentHashing();
    void currentCost();
    void previousCostVerifiedAndRenewed();
    void dummyHash();
    void dummyHashOfEachCost();
    void storedCost_data();
    void storedCost();
};

void TestPassword::hashVerifies_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("wrong");

    // Each wrong password is one character away from the right one, so a comparison that stops
    // early or trims its input would be caught.
    QTest::newRow("ascii") << QStringLiteral("s3cret") << QStringLiteral("s3cre");
    QTest::newRow("empty") << QString(QLatin1String("")) << QStringLiteral(" ");
    QTest::newRow("cyrillic") << QStringLiteral("пароль") << QStringLiteral("парол");
    QTest::newRow("quote and percent") << QStringLiteral("a'b%_\\") << QStringLiteral("a'b%_");
    QTest::newRow("long") << QString(1000, QLatin1Char('x')) << QString(999, QLatin1Char('x'));
    QTest::newRow("looks like a hash") << QStringLiteral("$argon2id$") << QStringLiteral("$argon2id");
}

void TestPassword::hashVerifies()
{
    QFETCH(QString, password);
    QFETCH(QString, wrong);

    const QString stored = hashPassword(password);
    QVERIFY(!stored.isEmpty());

    // The flag starts at the opposite of the expected value, so a verifyPassword that leaves it
    // untouched fails the check.
    bool rehash = true;
    QVERIFY(verifyPassword(password, stored, &rehash));
    QCOMPARE(rehash, false);

    rehash = true;
    QVERIFY(!verifyPassword(wrong, stored, &rehash));
    QCOMPARE(rehash, false);
}

void TestPassword::hashIsSaltedArgon2id()
{
    const QString a = hashPassword(QStringLiteral("same"));
    const QString b = hashPassword(QStringLiteral("same"));
    QVERIFY(a.startsWith(QLatin1String("$argon2id$v=19$")));
    QVERIFY(b.startsWith(QLatin1String("$argon2id$v=19$")));
    QVERIFY2(a != b, "two hashes of one password must differ by their salt");
    QVERIFY(verifyPassword(QStringLiteral("same"), a));
    QVERIFY(verifyPassword(QStringLiteral("same"), b));
}

void TestPassword::legacyStoredValue_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("ok");

    QTest::newRow("equal") << QStringLiteral("secret") << QStringLiteral("secret") << true;
    QTest::newRow("differs in case") << QStringLiteral("secret") << QStringLiteral("Secret") << false;
    QTest::newRow("prefix of stored") << QStringLiteral("secr") << QStringLiteral("secret") << false;
    QTest::newRow("stored is prefix") << QStringLiteral("secret1") << QStringLiteral("secret") << false;
    QTest::newRow("trailing blank") << QStringLiteral("secret ") << QStringLiteral("secret") << false;
    QTest::newRow("cyrillic equal") << QStringLiteral("пароль") << QStringLiteral("пароль") << true;
    // The stored word looks the same but has Latin letters mixed in, so this row shows that the
    // comparison goes by character codes and not by appearance.
    QTest::newRow("cyrillic differs") << QStringLiteral("пароль") << QStringLiteral("пapoль") << false;
    QTest::newRow("empty both") << QString(QLatin1String("")) << QString(QLatin1String("")) << true;
    QTest::newRow("empty plain") << QString(QLatin1String("")) << QStringLiteral("x") << false;
    // A null stored value matches neither an empty nor a null password, whereas the empty stored
    // value two rows up matches an empty one.
    QTest::newRow("null stored") << QString(QLatin1String("")) << QString() << false;
    QTest::newRow("null stored, null plain") << QString() << QString() << false;
}

void TestPassword::legacyStoredValue()
{
    QFETCH(QString, plain);
    QFETCH(QString, stored);
    QFETCH(bool, ok);

    bool rehash = !ok; // must be overwritten either way
    // One column serves both checks: a plain stored value that matches is due for hashing, and one
    // that does not match never asks for it.
    QCOMPARE(verifyPassword(plain, stored, &rehash), ok);
    QCOMPARE(rehash, ok);
}

void TestPassword::legacyValueReplaced()
{
    // The caller's step after a good login on older data: the replacement verifies, needs
    // nothing more, and no longer holds the password.
    const QString plain = QStringLiteral("пароль");
    bool rehash = false;
    QVERIFY(verifyPassword(plain, plain, &rehash));
    QVERIFY(rehash);
    const QString replacement = hashPassword(plain);
    QVERIFY(!replacement.contains(plain));
    QVERIFY(verifyPassword(plain, replacement, &rehash));
    QCOMPARE(rehash, false);
}

void TestPassword::olderHashesNeedRehash_data()
{
    QTest::addColumn<QString>("stored");
    // Both hashes are verified with the limits in their own strings, 32 KiB and 3 passes here, 8
    // KiB and 1 pass below, and not with the current ones.
    QTest::newRow("argon2i") << QString::fromLatin1(kArgon2iOld);
    QTest::newRow("argon2id weak limits") << QString::fromLatin1(kArgon2idWeak);
}

void TestPassword::olderHashesNeedRehash()
{
    QFETCH(QString, stored);

    bool rehash = false;
    QVERIFY(verifyPassword(QStringLiteral("old-secret"), stored, &rehash));
    QCOMPARE(rehash, true);

    // A failed login must not ask for a rehash: a caller acting on the flag would replace the
    // stored hash with one of the mistyped password.
    rehash = true;
    QVERIFY(!verifyPassword(QStringLiteral("old-secreT"), stored, &rehash));
    QCOMPARE(rehash, false);
}

void TestPassword::malformedHashNeverMatches_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("stored");

    // A value that claims to be a hash is never compared as a plain password.
    QTest::newRow("prefix only") << QStringLiteral("$argon2id$") << QStringLiteral("$argon2id$");
    // The first 27 characters are the variant and the parameters, so 40 keep 13 of the salt's 22
    // and nothing of the hash.
    QTest::newRow("truncated hash") << QStringLiteral("old-secret") << QString::fromLatin1(kArgon2idWeak).left(40);
    // The two strings are equal, so a plain comparison would accept the stored hash as its own
    // password.
    QTest::newRow("hash as password") << QString::fromLatin1(kArgon2idWeak) << QString::fromLatin1(kArgon2idWeak);
    QTest::newRow("overlong") << QStringLiteral("x") << QStringLiteral("$argon2id$") + QString(300, QLatin1Char('a'));
    QTest::newRow("non latin") << QStringLiteral("x") << QStringLiteral("$argon2id$v=19$m=8,t=1,p=1$пароль$пароль");
}

void TestPassword::malformedHashNeverMatches()
{
    QFETCH(QString, plain);
    QFETCH(QString, stored);

    bool rehash = true;
    QVERIFY(!verifyPassword(plain, stored, &rehash));
    QCOMPARE(rehash, false);
}

void TestPassword::concurrentHashing()
{
    // The library initialises itself on first use, whichever thread gets there first.
    constexpr int kThreads = 3;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // i is copied because the loop variable changes while the threads run; good is shared and
        // therefore atomic. A thread that fails simply does not count, and the verdict is left to
        // the main thread, since a QtTest macro would only return from the lambda.
        threads.emplace_back([i, &good] {
            const QString pw = QStringLiteral("pw-%1").arg(i);
            const QString h = hashPassword(pw);
            if (!h.isEmpty() && verifyPassword(pw, h) && !verifyPassword(pw + QLatin1Char('!'), h))
                ++good;
        });
    }
    // All threads must be joined before good is read and before the vector is destroyed, as
    // destroying a joinable std::thread ends the program.
    for (std::thread& t : threads)
        t.join();
    QCOMPARE(good.load(), kThreads);
}


void TestPassword::currentCost()
{
    // 19 MiB (19456 KiB), 2 passes, one lane: the parameters stand in the string itself.
    QVERIFY(hashPassword(QStringLiteral("x")).startsWith(QLatin1String("$argon2id$v=19$m=19456,t=2,p=1$")));
}

void TestPassword::previousCostVerifiedAndRenewed()
{
    // A hash of the earlier build is checked with its own limits and renewed on a good login.
    const QString old = hashPassword(QStringLiteral("pw"), PasswordCost::previous());
    // 65536 KiB is 64 MiB, more than today's 19 MiB, yet the hash is reported for renewal: a
    // costlier hash is renewed too, not only a weaker one.
    QVERIFY(old.startsWith(QLatin1String("$argon2id$v=19$m=65536,t=2,p=1$")));
    bool rehash = false;
    QVERIFY(verifyPassword(QStringLiteral("pw"), old, &rehash));
    QVERIFY(rehash);
    rehash = true;
    QVERIFY(!verifyPassword(QStringLiteral("pW"), old, &rehash));
    QVERIFY(!rehash);
}

void TestPassword::dummyHash()
{
    const QString dummy = dummyPasswordHash();
    QVERIFY(dummy.startsWith(QLatin1String("$argon2id$v=19$m=19456,t=2,p=1$")));
    // Each new hash gets a fresh salt, so two equal results can only come from one kept value.
    QCOMPARE(dummyPasswordHash(), dummy); // made once
    for (const QString& guess : {QString(), QStringLiteral(""), QStringLiteral("admin"), dummy})
        QVERIFY(!verifyPassword(guess, dummy));
}

void TestPassword::dummyHashOfEachCost()
{
    const QString earlier = dummyPasswordHash(PasswordCost::previous());
    QVERIFY(earlier.startsWith(QLatin1String("$argon2id$v=19$m=65536,t=2,p=1$")));
    // One dummy is kept per cost, and a call without an argument means the current cost.
    QCOMPARE(dummyPasswordHash(PasswordCost::previous()), earlier);
    QCOMPARE(dummyPasswordHash(PasswordCost::current()), dummyPasswordHash());
}

void TestPassword::storedCost_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("argon2");
    QTest::addColumn<qulonglong>("passes");
    QTest::addColumn<qulonglong>("kib");
    // The numbers carry ULL because QtTest asserts that a value has exactly the type of its
    // column.
    QTest::newRow("today's") << hashPassword(QStringLiteral("x"), PasswordCost::current()) << true << 2ULL << 19456ULL;
    QTest::newRow("earlier") << hashPassword(QStringLiteral("x"), PasswordCost::previous()) << true << 2ULL << 65536ULL;
    QTest::newRow("argon2i") << QStringLiteral("$argon2i$v=19$m=32768,t=4,p=1$c2FsdA$aGFzaA") << true << 4ULL << 32768ULL;
    QTest::newRow("parameters only") << QStringLiteral("$argon2id$v=19$m=8,t=1,p=1") << true << 1ULL << 8ULL;
    QTest::newRow("plain password") << QStringLiteral("m=1,t=1") << false << 0ULL << 0ULL;
    // The memory is there but the passes are missing, and half a cost is refused as a whole.
    QTest::newRow("cut short") << QStringLiteral("$argon2id$v=19$m=19456") << false << 0ULL << 0ULL;
    QTest::newRow("null") << QString() << false << 0ULL << 0ULL;
}

void TestPassword::storedCost()
{
    QFETCH(QString, stored);
    QFETCH(bool, argon2);
    QFETCH(qulonglong, passes);
    QFETCH(qulonglong, kib);
    PasswordCost cost;
    QCOMPARE(storedPasswordCost(stored, &cost), argon2);
    if (argon2) {
        QCOMPARE(qulonglong(cost.passes), passes);
        // m counts KiB while memoryBytes counts bytes: 19456 becomes 19922944.
        QCOMPARE(qulonglong(cost.memoryBytes), kib * 1024);
    }
}

QTEST_GUILESS_MAIN(TestPassword)
#include "tst_password.moc"
