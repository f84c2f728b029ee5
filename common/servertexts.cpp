/*
 * Turns the fixed Russian and English texts that servers send into the language of the user
 * interface. Four constant tables pair each wire form with a source text, and the source text goes
 * through Qt's translator at the moment of showing. ServerTexts::show tries the whole text first,
 * then an entry or exit mark at its end, then event phrases anywhere inside it;
 * ServerTexts::mapName looks up classifier names in a table of their own. The lookup structures
 * are built on first use and hold pointers into the constant tables, never translated text. Text
 * that no table knows comes out unchanged, so names and numbers around a known phrase survive.
 */
#include "common/servertexts.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstddef>

namespace {

// One row of the tables below. It holds bare pointers to string literals, so a row costs nothing
// to build and its address stays valid for the whole run; the lookup hashes and the phrase list
// rely on that and keep pointers to rows.
struct Known
{
    // Doubles as the key of the translation, so editing it here detaches the text from its entry
    // in the translation files. In the tables matched by whole text or by ending it is also read
    // as Latin-1 for comparison and must stay plain ASCII there; the phrase table may hold a dash
    // because its sources are only handed to the translator.
    const char* source;       // the text to show, before translation
    // Compared character by character after decoding, so blanks, dashes and look-alike Latin
    // letters must stay exactly as the server writes them. A phrase must not be empty, since its
    // first character picks the list it is filed in.
    const char* russian;      // as a Russian server sends it (UTF-8)
    // Set where the wire word differs from the text to show: "Plan Perehvat" arrives,
    // "Interception plans" is shown. The phrase table's matching does not read this field, because
    // event phrases are recognised in their Russian form alone.
    const char* english;      // as an English server sends it; null: the source
};

// Whole texts: what Routewatch sends through its own translation (history headers and cells,
// root layers, the default plan) and the objects server's name field of a card.
const Known kWhole[] = {
    {QT_TRANSLATE_NOOP("ServerTexts", "Route - sector"), "Маршрут - участок", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Time in - time out"), "Время входа - время выхода", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Time event"), "Время события", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Event"), "Событие", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Comment"), "Комментарий", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Route (sectors)"), "Маршрут (участки)", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Num cycles"), "Число циклов", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Route"), "Маршрут", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Sectors"), "Участки", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "On route"), "На маршруте", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Time on route"), "Время на маршруте", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "yes"), "да", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "no"), "нет", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Disconnected"), "Нет связи", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Graph objects"), "Графические объекты", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Check rules"), "Правила контроля", nullptr},
    // The wire word of the interception plans' root layer is a transliteration, shown as words.
    {QT_TRANSLATE_NOOP("ServerTexts", "Interception plans"), "План перехват", "Plan Perehvat"},
    {QT_TRANSLATE_NOOP("ServerTexts", "Alarm zones"), "Тревожные зоны", nullptr},
    // Stored under a neutral name now; older databases hold the Russian one.
    {QT_TRANSLATE_NOOP("ServerTexts", "For general control"), "для общего контроля", "for gen control"},
    {QT_TRANSLATE_NOOP("ServerTexts", "Name"), "Имя", nullptr},
    // The rights the objects, check and metering servers offer an administrator, and their groups.
    {QT_TRANSLATE_NOOP("ServerTexts", "Equipment messages"), "Получение сообщений с информацией о работе оборудования", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Alarm messages"), "Получение тревожных сообщений", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Movement messages"), "Получение сообщений о перемещении объекта", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Permissions"), "Разрешения", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Showing the object on the map"), "Показ объекта на карте", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Observation"), "Наблюдение", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Command control"), "Управление", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Mode change"), "Смена режима", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Object setup"), "Настройка", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Hide automatically"), "Автоматическое скрытие", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Show automatically"), "Автоматический показ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Editing properties"), "Редактирование свойств", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Meter data"), "Данные", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Imbalance alarm"), "Тревога небаланс", nullptr},
    // Why the objects, metering and supervisor servers refused an administrator's change: they
    // send these in English.
    {QT_TRANSLATE_NOOP("ServerTexts", "the card was changed by someone else since it was loaded"), "карточку изменил кто-то другой после её загрузки", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the sensors were changed by someone else since they were loaded"), "датчики изменил кто-то другой после их загрузки", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the commands were changed by someone else since they were loaded"), "команды изменил кто-то другой после их загрузки", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the scheme was changed by someone else since it was loaded"), "схему изменил кто-то другой после её загрузки", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the tree was changed by someone else since it was loaded"), "дерево групп изменил кто-то другой после его загрузки", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "no such object (deleted?)"), "такого объекта нет (удалён?)", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the settings were changed by someone else since they were loaded"), "настройки изменил кто-то другой после их загрузки", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "no such server in the scheme"), "такого сервера нет в схеме", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the settings cannot be read"), "настройки не читаются", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the template was changed by someone else since it was loaded"), "шаблон изменил кто-то другой после его загрузки", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "an archive of that name was added by someone else since the list was loaded"), "архив с таким именем добавил кто-то другой после загрузки списка", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the archive was changed by someone else since the list was loaded"), "архив заменил кто-то другой после загрузки списка", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the archive was deleted by someone else since the list was loaded"), "архив удалил кто-то другой после загрузки списка", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "no such archive (deleted?)"), "такого архива нет (удалён?)", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the template list was changed by someone else since it was loaded"), "список шаблонов изменил кто-то другой после его загрузки", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "no such template (deleted?)"), "такого шаблона нет (удалён?)", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the object list was changed by someone else since it was loaded"), "список объектов изменил кто-то другой после его загрузки", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "a built-in template is never changed"), "встроенный шаблон не изменяется", nullptr},
    // Why Routewatch refused an operator's alarm change (sent in English).
    {QT_TRANSLATE_NOOP("ServerTexts", "the alarm was changed in another window since it was loaded"), "тревогу изменили в другом окне после её загрузки", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "no such alarm of this user"), "у пользователя нет такой тревоги", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the comment was changed by someone else since it was loaded"), "комментарий изменил кто-то другой после его загрузки", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the zone was changed by someone else since it was loaded"), "зону изменил кто-то другой после её загрузки", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "no such zone (deleted?)"), "такой зоны нет (удалена?)", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the user may not edit this zone"), "пользователю нельзя изменять эту зону", nullptr},
    // Why Routewatch refused a closing of a plan section or its patrol change (sent in English).
    {QT_TRANSLATE_NOOP("ServerTexts", "the section was closed by someone else meanwhile"), "участок тем временем закрыл кто-то другой", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the patrol was changed by someone else meanwhile"), "наряд тем временем изменил кто-то другой", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "no such closing (the run was restarted?)"), "такого закрытия нет (план запущен заново?)", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the user holds no right on the plan"), "у пользователя нет прав на этот план", nullptr},
    // Why Routewatch refused a layer's rename (sent in English).
    {QT_TRANSLATE_NOOP("ServerTexts", "the user may not edit this layer"), "пользователю нельзя изменять этот слой", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "another user changed the layer since it was loaded"), "слой изменил другой пользователь после его загрузки", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the layer no longer exists"), "слоя больше нет (удалён?)", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the request is cut"), "запрос пришёл не полностью", nullptr},
    // Why Routewatch refused a plan's text (sent in English).
    {QT_TRANSLATE_NOOP("ServerTexts", "another user changed the text since it was loaded"), "текст изменил другой пользователь после его загрузки", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the plan no longer exists"), "плана больше нет (удалён?)", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "no such text of a plan"), "у плана нет такого текста", nullptr},
    // Why Profilekeep did not store an entry of a profile (sent in English).
    {QT_TRANSLATE_NOOP("ServerTexts", "the entry is larger than the server keeps"), "запись больше, чем хранит сервер", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the profile would grow past the size the server keeps"), "профиль превысил бы размер, который хранит сервер", nullptr},
    // Why Objectkeep did not store all of a card field update (sent in English).
    {QT_TRANSLATE_NOOP("ServerTexts", "fields this user may not change were left unchanged"), "поля, которые пользователю менять нельзя, оставлены без изменений", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the user was changed by someone else since the list was loaded"), "пользователя изменил кто-то другой после загрузки списка", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "no such user (deleted?)"), "такого пользователя нет (удалён?)", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the database did not store it"), "база данных не сохранила изменения", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the database did not delete it"), "база данных не выполнила удаление", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the database could not be read"), "не удалось прочитать базу данных", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the name is empty"), "имя пустое", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the name holds a line break or a control character"), "имя содержит перевод строки или управляющий символ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "an administrator cannot delete his own account"), "администратор не может удалить свою учётную запись", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "an administrator cannot take the administrator right from his own account"), "администратор не может снять право администратора со своей учётной записи", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the last administrator cannot be deleted"), "последнего администратора удалить нельзя", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the last administrator cannot lose the administrator right"), "последний администратор не может лишиться права администратора", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "a user needs a login"), "у пользователя должен быть логин", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "a new user needs a password"), "новому пользователю нужен пароль", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the login holds a line break, a control or a zero-width character"), "логин содержит перевод строки, управляющий символ или символ нулевой ширины", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the password could not be hashed"), "не удалось вычислить хэш пароля", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the scheme file cannot be written"), "файл схемы недоступен для записи", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "the scheme file cannot be read"), "файл схемы недоступен для чтения", nullptr},
};

// Event phrases, trailing blanks included, as the monitoring, objects and check servers write them
// before the event code; "%1" is a number.
const Known kPhrases[] = {
    {QT_TRANSLATE_NOOP("ServerTexts", "Connection with the object lost. "), "Потеряна связь с объектом. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Connection with the object restored. "), "Связь с объектом восстановлена. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Monitoring message-> "), "Мониторинговое cообщение-> ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "The object stopped working. "), "Объект прекратил работу. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Active mode. "), "Активный режим. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Standby mode. "), "Ждущий режим. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Sleep mode. "), "Спящий режим. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Backup power normal. "), "Резервное электропитание в норме. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "External power restored. "), "Внешнее электропитание восстановлено. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Unit case closed. "), "Корпус блока закрыт. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", " – alarm cleared. "), " – отбой тревоги. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Alarm cleared. "), "Отбой тревоги. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "No navigation. "), "Нет навигации. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Satellite reception restored. "), "Прием сигналов спутников восстановлен. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Normal operation. "), "Нормальная работа. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Start after a hardware reset. "), "Старт после аппаратного сброса. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Unit switched on less than 2 minutes ago. "), "Блок включен менее 2-х минут назад. ", nullptr},
    // The "C" is Latin, as the servers write it.
    {QT_TRANSLATE_NOOP("ServerTexts", "Start after a timer reset. "), "Cтарт после сброса по таймеру. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Armed. "), "Взят под охрану. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Disarmed. "), "Снят с охраны. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Heating off. "), "Подогрев отключен. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Refuelling %1 l."), "Заправка %1 л.", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Firmware version: %1"), "Версия прошивки: %1", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Black box reading started. "), "Начато считывание „черного ящика“. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Black box reading finished. "), "Завершено считывание „черного ящика“. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "No internet connection with the VKB-1 units. "), "Нет интернет соединения с блоками ВКБ-1. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "The VHF data equipment is faulty. "), "Неисправно оборудование для приема данных по УКВ. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Command executed. "), "Команда выполнена. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "No data from MK-1 units over UDP. Check the internet connection. "),
     "Нет данных с блоков МК-1 по каналу UDP. Проверьте соединение с интернет. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "No data from Naviset trackers over UDP. Check the internet connection. "),
     "Нет данных с трекеров Naviset по каналу UDP. Проверьте соединение с интернет. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "The server's time was corrected by %1 s. "),
     "Произведена корректировка времени на сервере. Величина коррекции: %1 сек. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Time corrected by %1 s. "), "Корректировка времени. Величина коррекции: %1 сек. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Alarm. "), "Тревога. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Backup power critical. "), "Критическое состояние резервного электропитания. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Switched to backup power. "), "Переход на резервное электропитание. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Unauthorised opening. "), "Несанкционированное вскрытие. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Alarm – intrusion "), "Тревога – вторжение ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Alarm – attack. "), "Тревога – нападение. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Fuel drain %1 l."), "Слив топлива %1 л.", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "On schedule. "), "Движение по графику. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Entry into the watch zone. "), "Вход в зону наблюдения. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Exit from the watch zone. "), "Выход из зоны наблюдения. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Behind schedule. "), "Отставание от графика. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Ahead of schedule. "), "Опережение графика. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Entry into the check point. "), "Вход в контрольную точку. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Exit from the check point. "), "Выход из контрольной точки. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "No arrival at the check point. "), "Нет прибытия в контрольную точку. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "No departure from the check point. "), "Нет убытия из контрольной точки. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Undetermined. "), "Неопределенное. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Busy. "), "Занят. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Free. "), "Свободен. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Arrived on site. "), "Прибыл на место. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Started the task. "), "Приступил к исполнению. ", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "The object has not moved for more than %1 min."), "Объект неподвижен более %1 мин.", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "The object's speed is above %1 km/h."), "Скорость объекта выше %1 км/ч.", nullptr},
    // Routewatch's schedule deviation longer than a day.
    {QT_TRANSLATE_NOOP("ServerTexts", " %1 days"), " %1 сут.", nullptr},
};

// The entry and exit mark Routewatch appends to a history row's "route - section" cell. An
// English server names the exit by its source word "Output"; it is shown as an exit.
const Known kSuffixes[] = {
    {QT_TRANSLATE_NOOP("ServerTexts", " - Enter"), " - Вход", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", " - Exit"), " - Выход", " - Output"},
};

// The address classifier's template and field names.
const Known kMapNames[] = {
    {QT_TRANSLATE_NOOP("ServerTexts", "Root"), "Корень", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Region"), "Область", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Settlement"), "Населенный пункт", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Settlements"), "Населенные пункты", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Street"), "Улица", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Streets"), "Улицы", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "House"), "Дом", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Houses"), "Дома", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Name"), "Имя", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Number"), "Номер", nullptr},
    {QT_TRANSLATE_NOOP("ServerTexts", "Graphic links"), "Графические ссылки", nullptr},
};

// Each known text under its Russian and its English form.
template <std::size_t N>
QHash<QString, const Known*> byEitherForm(const Known (&table)[N])
{
    // Two keys lead to one row, so a lookup needs no knowledge of the language the server runs in.
    // Inserting a key twice keeps the later row, which matters when a new row repeats a wire form
    // already in the table.
    QHash<QString, const Known*> h;
    // The loop variable must stay a reference: the address taken below is then that of the table's
    // own element. With a copy per turn, the hash would be left with dangling pointers.
    for (const Known& k : table) {
        h.insert(QString::fromUtf8(k.russian), &k);
        // The English form replaces the source as a key and is not added to it. The row for
        // "Interception plans" is therefore found under "План перехват" and "Plan Perehvat", while
        // most rows, having no English form, are found under the source itself.
        h.insert(QString::fromLatin1(k.english ? k.english : k.source), &k);
    }
    return h;
}

// Translates at each call and caches nothing, so a translator installed later takes effect on the
// next text shown although the lookup hashes were built before it. Without a translation Qt
// returns the source text, which gives readable English as the fallback.
QString shown(const Known& k)
{
    // The context must equal the one in the QT_TRANSLATE_NOOP marks of the tables; under another
    // name the translator would find none of these texts. A "%1" in the source is still in the
    // result and is filled in by the caller.
    return QCoreApplication::translate("ServerTexts", k.source);
}

// A phrase ready for matching: the compiled expression for its Russian form and the row that gives
// the text to show. Compiling once and keeping the result spares a rebuild for every text shown.
struct Phrase
{
    QRegularExpression pattern; // anchored where it is tried
    const Known* known;
};

// By their first letter, so that a text is matched only where a phrase may start; longer
// phrases first, so that none is taken for a shorter one it starts with.
QHash<QChar, QList<Phrase>> phrases()
{
    // The constant table cannot be reordered, so pointers to its rows are sorted instead.
    QList<const Known*> sorted;
    for (const Known& k : kPhrases)
        sorted.append(&k);
    // Descending order of length; the stable sort leaves phrases of equal length in table order,
    // so which one is tried first does not vary between runs.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Known* a, const Known* b) {
        // Counts UTF-8 bytes, not letters: "Занят. " is 12 bytes for 7 characters. That is enough
        // here, because a phrase that another one starts with is shorter in bytes as well.
        return qstrlen(a->russian) > qstrlen(b->russian);
    });
    // Appending in sorted order keeps each letter's list sorted too, so the first match found in a
    // list is the longest candidate.
    QHash<QChar, QList<Phrase>> byFirst;
    for (const Known* k : qAsConst(sorted)) {
        const QString russian = QString::fromUtf8(k->russian);
        // Split before escaping, because the placeholder's percent sign would be escaped along
        // with the rest and no longer be found. "Заправка %1 л." gives "Заправка " and " л."; a
        // phrase without a number gives one part and so ends up with no capture group.
        QStringList parts = russian.split(QStringLiteral("%1"));
        // Phrases hold full stops, which unescaped would match any character and let a similar
        // text pass for the phrase.
        for (QString& part : parts)
            part = QRegularExpression::escape(part);
        // The number may carry a minus sign and a fraction after a point or a comma: "5", "-3" and
        // "12,5" match, while "12," followed by a blank does not. The inner group is
        // non-capturing, so the whole number is always capture 1. The key is the first character
        // as written: the phrase starting with a Latin "C" is filed apart from those starting with
        // the Cyrillic letter.
        byFirst[russian.at(0)].append({QRegularExpression(parts.join(QStringLiteral("(-?[0-9]+(?:[.,][0-9]+)?)"))), k});
    }
    return byFirst;
}

// Tells whether a phrase search can find anything at all. Each phrase in the table contains
// Cyrillic letters in its Russian form, so a text without them can skip the search.
bool hasCyrillic(const QString& text)
{
    // The range is the basic Cyrillic block, U+0400 to U+04FF, which includes "ё" (U+0451), a
    // letter outside the run from "а" to "я".
    for (const QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04ff)
            return true;
    return false;
}

// Walks the text from left to right, replacing each phrase that starts at the current position and
// copying other characters as they are. With no translation installed, "12: Занят. Заправка 5 л."
// becomes "12: Busy. Refuelling 5 l.". Replaced text goes straight to the output and is not
// searched again. The blank ending a phrase is part of it, so "Занят." at the very end of a text
// stays as it is.
QString translatePhrases(const QString& wire)
{
    // Built on the first call and shared by later ones, since compiling the expressions for every
    // message would be wasteful.
    static const QHash<QChar, QList<Phrase>> byFirst = phrases();
    QString out;
    int i = 0;
    while (i < wire.size()) {
        bool found = false;
        // A named empty list, so that both branches of the choice below are objects of the same
        // type and the loop refers to a list in place. A temporary here would make the expression
        // copy a list for every character.
        static const QList<Phrase> none;
        const auto at = byFirst.constFind(wire.at(i));
        for (const Phrase& p : at == byFirst.constEnd() ? none : *at) {
            // Anchoring ties the match to position i. Without it the expression would search
            // ahead, and since i then jumps to the end of the match, the characters in between
            // would be lost.
            const QRegularExpressionMatch m =
                p.pattern.match(wire, i, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
            if (!m.hasMatch())
                continue;
            QString text = shown(*p.known);
            // The index is 0 when the phrase has no number. Calling arg() on a text without a
            // placeholder would only make Qt print a warning. The number is inserted as the server
            // wrote it, so "12,5" keeps its comma in any language.
            if (m.lastCapturedIndex() >= 1)
                text = text.arg(m.captured(1));
            out += text;
            // The end is counted from the start of the whole text, not from i, so it is the next
            // position to read. Phrases are never empty, so the loop moves forward on a match as
            // well.
            i = m.capturedEnd();
            found = true;
            break;
        }
        // Advancing by one character and trying again lets a phrase be found after any prefix,
        // such as a time or an object's name.
        if (!found)
            out += wire.at(i++);
    }
    return out;
}

} // namespace

// Goes from the strictest comparison to the loosest. A text known as a whole is returned at once
// and never reaches the phrase search; otherwise a mark at the end is translated first and the
// rest is searched for phrases. An empty text passes through all steps and comes back empty.
QString ServerTexts::show(const QString& wire)
{
    static const QHash<QString, const Known*> whole = byEitherForm(kWhole);
    // The comparison is exact, including case and blanks. For a text not in the table, value()
    // gives a null pointer, which ends this branch.
    if (const Known* k = whole.value(wire))
        return shown(*k);
    QString text = wire;
    for (const Known& k : kSuffixes) {
        // Three endings are tried because a mark may arrive in Russian, in the server's English or
        // as the source text. For the exit these are " - Выход", " - Output" and " - Exit"; for
        // the entry the last two are the same.
        for (const QString& end : {QString::fromUtf8(k.russian), QString::fromLatin1(k.english ? k.english : k.source),
                                   QString::fromLatin1(k.source)}) {
            // The strict size comparison leaves a text alone that consists of nothing but the
            // mark, with no cell text before it.
            if (text.size() > end.size() && text.endsWith(end)) {
                // The part before the mark is kept as it is: "A - Output" becomes "A - Exit" when
                // no translation is installed.
                text = text.left(text.size() - end.size()) + shown(k);
                // Leaves the inner loop once a form has matched, so the freshly translated ending
                // is not compared with the other forms of the same mark. The outer loop still goes
                // on to the next mark.
                break;
            }
        }
    }
    // The test runs on the text after the mark was replaced, so a Russian mark turned into English
    // no longer forces a search, while Cyrillic left in the cell's own text still does.
    return hasCyrillic(text) ? translatePhrases(text) : text;
}

// Names are matched whole, with no search for marks or phrases, so a longer name that merely
// contains "Дом" is left as stored.
QString ServerTexts::mapName(const QString& stored)
{
    // A hash apart from the one in show(), so short words such as "Улица" or "Дом" are translated
    // as classifier names but left alone when they arrive as an ordinary server text.
    static const QHash<QString, const Known*> names = byEitherForm(kMapNames);
    const Known* k = names.value(stored);
    // A name the table does not know is returned as stored, so a caller can pass any name without
    // checking it first.
    return k ? shown(*k) : stored;
}
