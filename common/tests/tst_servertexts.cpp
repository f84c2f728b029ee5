// The servers' fixed texts as the client shows them, in English and in Russian: whole texts in
// either language, event phrases anywhere in a text with their numbers and codes kept, and texts
// the table does not know left as they came.

#include <QtTest>

#include "common/servertexts.h"
#include "testsupport/scopedtranslation.h"

// Qt Test pairs a slot with the one of the same name plus _data: the _data slot fills a table,
// then the test slot runs once per row and fetches the columns by name. show and mapName load a
// translation for each row, while englishHasNoCyrillic loads none itself.
class TestServerTexts : public QObject
{
    Q_OBJECT

private slots:
    void show_data();
    void show();
    void englishHasNoCyrillic_data();
    void englishHasNoCyrillic();
    void mapName_data();
    void mapName();
};

void TestServerTexts::show_data()
{
    QTest::addColumn<QString>("qm");
    QTest::addColumn<QString>("wire");
    QTest::addColumn<QString>("shown");
    // QStringLiteral works at compile time, so COMMON_QM has to be a macro that expands to a
    // string literal. Rows that stream en instead expect English.
    const QString ru = QStringLiteral(COMMON_QM), en;

    QTest::newRow("an administrator's change refused, Russian")
        << ru << QStringLiteral("the last administrator cannot lose the administrator right")
        << QStringLiteral("последний администратор не может лишиться права администратора");
    QTest::newRow("an administrator's change refused, English")
        << en << QStringLiteral("the last administrator cannot lose the administrator right")
        << QStringLiteral("the last administrator cannot lose the administrator right");
    QTest::newRow("stale rows refused, Russian") << ru << QStringLiteral("the sensors were changed by someone else since they were loaded")
                                                 << QStringLiteral("датчики изменил кто-то другой после их загрузки");
    // The phrase is replaced inside the text while the code stays: "Тревога – нападение. {39}"
    // becomes "Alarm – attack. {39}". The dash is an en dash, and a plain hyphen typed here would
    // make a different input.
    QTest::newRow("attack alarm with its code, English")
        << en << QStringLiteral("Тревога – нападение. {39}") << QStringLiteral("Alarm – attack. {39}");
    QTest::newRow("attack alarm with its code, Russian")
        << ru << QStringLiteral("Тревога – нападение. {39}") << QStringLiteral("Тревога – нападение. {39}");
    // The trailing space belongs to the text on both sides; the comparison is exact, so trimming
    // the result would fail the row.
    QTest::newRow("attack alarm without its code, English")
        << en << QStringLiteral("Тревога – нападение. ") << QStringLiteral("Alarm – attack. ");
    QTest::newRow("intrusion with the sensor's name, English")
        << en << QStringLiteral("Тревога – вторжение {29}(Door). ") << QStringLiteral("Alarm – intrusion {29}(Door). ");
    // Here the phrase starts after a name, so a match tied to the beginning of the text would miss
    // it.
    QTest::newRow("phrase after a sensor name, English")
        << en << QStringLiteral("Door – отбой тревоги. {30}") << QStringLiteral("Door – alarm cleared. {30}");
    QTest::newRow("two phrases in one text, English")
        << en << QStringLiteral("Нет навигации. Тревога. ") << QStringLiteral("No navigation. Alarm. ");
    // The number sits in the middle of the phrase, so swapping one fixed string for another is not
    // enough: the words on both sides change and 12.5 between them does not.
    QTest::newRow("number kept, English")
        << en << QStringLiteral("Слив топлива 12.5 л.") << QStringLiteral("Fuel drain 12.5 l.");
    QTest::newRow("number kept, Russian")
        << ru << QStringLiteral("Слив топлива 12.5 л.") << QStringLiteral("Слив топлива 12.5 л.");
    // The first letter is a Latin C that looks like the Cyrillic one. Retyping the word on a
    // Russian keyboard would change the input and lose the case.
    QTest::newRow("Latin C of the timer reset, English")
        << en << QStringLiteral("Cтарт после сброса по таймеру. {52}") << QStringLiteral("Start after a timer reset. {52}");
    QTest::newRow("verdict with a deviation over a day, English")
        << en << QStringLiteral("Опережение графика.  2 сут. 00:05:00. ")
        << QStringLiteral("Ahead of schedule.  2 days 00:05:00. ");
    QTest::newRow("history header from a Russian server, English")
        << en << QStringLiteral("Маршрут - участок") << QStringLiteral("Route - sector");
    // Lookup also runs from English to Russian, since the incoming text may be in either language
    // whatever the client shows.
    QTest::newRow("history header from an English server, Russian")
        << ru << QStringLiteral("Route - sector") << QStringLiteral("Маршрут - участок");
    QTest::newRow("entry mark of a history row, English")
        << en << QStringLiteral("Route 1 - Gate - Вход") << QStringLiteral("Route 1 - Gate - Enter");
    QTest::newRow("exit mark from an English server, Russian")
        << ru << QStringLiteral("Route 1 - Gate - Output") << QStringLiteral("Route 1 - Gate - Выход");
    // English input is not passed through untouched in English: Output turns into Exit, so marks
    // from both server languages end as one word. A shortcut that skips the lookup for English
    // would break this row.
    QTest::newRow("exit mark from an English server, English")
        << en << QStringLiteral("Route 1 - Gate - Output") << QStringLiteral("Route 1 - Gate - Exit");
    QTest::newRow("exit mark from a Russian server, English")
        << en << QStringLiteral("Route 1 - Gate - Выход") << QStringLiteral("Route 1 - Gate - Exit");
    QTest::newRow("default plan stored neutrally, English")
        << en << QStringLiteral("for gen control") << QStringLiteral("For general control");
    QTest::newRow("default plan stored neutrally, Russian")
        << ru << QStringLiteral("for gen control") << QStringLiteral("для общего контроля");
    QTest::newRow("default plan of an older database, English")
        << en << QStringLiteral("для общего контроля") << QStringLiteral("For general control");
    QTest::newRow("root layer, English") << en << QStringLiteral("Тревожные зоны") << QStringLiteral("Alarm zones");
    QTest::newRow("interception root layer, English")
        << en << QStringLiteral("Plan Perehvat") << QStringLiteral("Interception plans");
    QTest::newRow("interception root layer, Russian")
        << ru << QStringLiteral("Plan Perehvat") << QStringLiteral("Планы перехвата");
    QTest::newRow("interception root layer from a Russian server, English")
        << en << QStringLiteral("План перехват") << QStringLiteral("Interception plans");
    QTest::newRow("card name field, English") << en << QStringLiteral("Имя") << QStringLiteral("Name");
    QTest::newRow("right of the objects server, English") << en << QStringLiteral("Наблюдение") << QStringLiteral("Observation");
    QTest::newRow("right of the objects server, Russian") << ru << QStringLiteral("Наблюдение") << QStringLiteral("Наблюдение");
    QTest::newRow("right group, English") << en << QStringLiteral("Разрешения") << QStringLiteral("Permissions");
    QTest::newRow("right group, Russian") << ru << QStringLiteral("Разрешения") << QStringLiteral("Разрешения");
    QTest::newRow("card name field, Russian") << ru << QStringLiteral("Name") << QStringLiteral("Имя");
    // Only whole texts are whole-text matches; user data passes unchanged.
    QTest::newRow("word of a whole text inside another, English")
        << en << QStringLiteral("Маршрут 5") << QStringLiteral("Маршрут 5");
    QTest::newRow("user's own text, Russian") << ru << QStringLiteral("Driver") << QStringLiteral("Driver");
    // QString comparison treats null and empty as equal, so the row accepts either as the result.
    QTest::newRow("empty") << en << QString() << QString();
}

// The translation is a local object, so it is set up before the call to ServerTexts::show and
// lives until the slot returns. QVERIFY leaves the slot on failure, so a translation that did not
// load stops the row before the texts are compared.
void TestServerTexts::show()
{
    QFETCH(QString, qm);
    QFETCH(QString, wire);
    QFETCH(QString, shown);
    ScopedTranslation translation(qm);
    QVERIFY(translation.ok(qm));
    QCOMPARE(ServerTexts::show(wire), shown);
}

// Every event text a server raises and every right and right group the objects, check and metering
// servers offer an administrator, as it arrives, shows no Russian letter in English.
void TestServerTexts::englishHasNoCyrillic_data()
{
    QTest::addColumn<QString>("wire");
    // Each text serves as its own row name, so a failure names the text at once. The literals are
    // decoded with fromUtf8, which means the file must stay in UTF-8. A text added to the list
    // becomes a row without further code.
    for (const char* t :
         {"Нет навигации. {47}", "Прием сигналов спутников восстановлен. {48}", "Взят под охрану. {53}",
          "Снят с охраны. {54}", "Переход на резервное электропитание. {25}", "Внешнее электропитание восстановлено. {26}",
          "Критическое состояние резервного электропитания. {21}", "Резервное электропитание в норме. {22}",
          "Несанкционированное вскрытие. {27}", "Корпус блока закрыт. {28}", "Мониторинговое cообщение-> {8}Door - open",
          "Потеряна связь с объектом. {1}", "Занят. {13}", "Свободен. {14}", "Прибыл на место. {15}",
          "Приступил к исполнению. {16}", "Вход в зону наблюдения. {58}", "Выход из зоны наблюдения. {59}",
          "Вход в контрольную точку. {64}", "Выход из контрольной точки. {65}", "Нет прибытия в контрольную точку. {66}",
          "Нет убытия из контрольной точки. {67}", "Движение по графику. ", "Отставание от графика.  00:10:00. ",
          "Неопределенное. ", "Нет связи", "Время входа - время выхода", "Время события", "Событие", "Комментарий",
          "Маршрут (участки)", "Число циклов", "Участки", "На маршруте", "Время на маршруте", "да", "нет",
          "Заправка 40 л.", "Объект неподвижен более 15 мин.", "Скорость объекта выше 90 км/ч.",
          "Получение сообщений с информацией о работе оборудования", "Получение тревожных сообщений",
          "Получение сообщений о перемещении объекта", "Разрешения", "Показ объекта на карте", "Наблюдение",
          "Управление", "Смена режима", "Настройка", "Автоматическое скрытие", "Автоматический показ",
          "Редактирование свойств", "Данные", "Тревога небаланс", "Тревога. "})
        QTest::newRow(t) << QString::fromUtf8(t);
}

void TestServerTexts::englishHasNoCyrillic()
{
    QFETCH(QString, wire);
    // The range is the Unicode block U+0400 to U+04FF, and one leftover letter is enough to fail:
    // "40 л." with its unit untranslated would match. The object is static so that the pattern is
    // built once and reused for the later rows.
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    const QString shown = ServerTexts::show(wire);
    // The result is printed on failure because the row name shows just the input. The exact
    // wording is not checked here; show() does that for the texts in its own table.
    QVERIFY2(!shown.contains(cyrillic), qPrintable(shown));
}

// A map's template and field names: the classifier's names in the client's language whichever
// language the map stores them in, a map maker's own name as stored.
void TestServerTexts::mapName_data()
{
    QTest::addColumn<QString>("qm");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    const QString ru = QStringLiteral(COMMON_QM), en;
    const struct
    {
        const char* english;
        const char* russian;
    } names[] = {{"Region", "Область"},   {"Settlement", "Населенный пункт"}, {"Street", "Улица"},
                 {"House", "Дом"},        {"Number", "Номер"},                 {"Name", "Имя"},
                 {"Streets", "Улицы"},    {"Graphic links", "Графические ссылки"}};
    // Four rows per name, from two stored spellings times two client languages; eight names give
    // 32 rows. For House, both House and Дом must show as Дом in Russian and as House in English.
    for (const auto& n : names) {
        const QString english = QString::fromLatin1(n.english), russian = QString::fromUtf8(n.russian);
        QTest::addRow("%s in Russian", n.english) << ru << english << russian;
        QTest::addRow("%s in English", n.english) << en << english << english;
        QTest::addRow("%s stored Russian, in Russian", n.english) << ru << russian << russian;
        QTest::addRow("%s stored Russian, in English", n.english) << en << russian << english;
    }
    QTest::newRow("own name, Russian") << ru << QStringLiteral("Hydrant") << QStringLiteral("Hydrant");
    // Unlike the event texts above, a Russian name may remain in English here, since it is the map
    // maker's own.
    QTest::newRow("own Russian name, English") << en << QStringLiteral("Гидрант") << QStringLiteral("Гидрант");
    // Names match as a whole: Street is known, but inside Street lamp it stays as it is.
    QTest::newRow("a known name in a longer one") << ru << QStringLiteral("Street lamp") << QStringLiteral("Street lamp");
    // Matching is case-sensitive: Street would become Улица, while street stays.
    QTest::newRow("case differs") << ru << QStringLiteral("street") << QStringLiteral("street");
    QTest::newRow("empty") << ru << QString() << QString();
}

void TestServerTexts::mapName()
{
    QFETCH(QString, qm);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    ScopedTranslation translation(qm);
    QVERIFY(translation.ok(qm));
    QCOMPARE(ServerTexts::mapName(stored), shown);
}

// Supplies a main with a QCoreApplication, so the test needs no display. The moc include after it
// is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestServerTexts)
#include "tst_servertexts.moc"
