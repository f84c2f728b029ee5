<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ParamTable</name>
    <message>
        <source>no data</source>
        <translation>нет данных</translation>
    </message>
    <message>
        <source>%0d </source>
        <translation>%0д </translation>
    </message>
    <message>
        <source> (from %0)</source>
        <translation> (с %0)</translation>
    </message>
    <message>
        <source>reading not performed</source>
        <translation>чтение не выполнялось</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>Широта</translation>
    </message>
    <message>
        <source>, grad</source>
        <translation>, град</translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation>Долгота</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Parameter</source>
        <translation>Параметр</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>Course</source>
        <translation>Курс</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Скорость</translation>
    </message>
    <message>
        <source>, km/h</source>
        <translation>, км/ч</translation>
    </message>
</context>
<context>
    <name>ParkingRows</name>
    <message>
        <source>%0d </source>
        <translation>%0д </translation>
    </message>
</context>
<context>
    <name>Player</name>
    <message>
        <source>Building route...</source>
        <translation>Построение маршрута...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Choose a period...</source>
        <translation>Период...</translation>
    </message>
    <message>
        <source>from </source>
        <translation>с </translation>
    </message>
    <message>
        <source> to </source>
        <translation> по </translation>
    </message>
    <message>
        <source>Open &apos;BlackBox&apos; file. </source>
        <translation>Открыть файл «чёрного ящика». </translation>
    </message>
    <message>
        <source>View only</source>
        <translation>Только просмотр</translation>
    </message>
    <message>
        <source>Write to DB</source>
        <translation>Записать в БД</translation>
    </message>
    <message>
        <source>Open &apos;BlackBox&apos; file of MK. </source>
        <translation>Открыть файл «чёрного ящика» МК. </translation>
    </message>
    <message>
        <source>Step back</source>
        <translation>Шаг назад</translation>
    </message>
    <message>
        <source>Play back</source>
        <translation>Воспроизвести назад</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Воспроизвести</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>Шаг</translation>
    </message>
    <message>
        <source>Show park icons</source>
        <translation>Показывать значки стоянок</translation>
    </message>
    <message>
        <source>Route view</source>
        <translation>Вид маршрута</translation>
    </message>
    <message>
        <source>Vector</source>
        <translation>Линия</translation>
    </message>
    <message>
        <source>Vector with N</source>
        <translation>Линия с номерами</translation>
    </message>
    <message>
        <source>Vector with time</source>
        <translation>Линия со временем</translation>
    </message>
    <message>
        <source>Circle</source>
        <translation>Точки</translation>
    </message>
    <message>
        <source>Circle with N</source>
        <translation>Точки с номерами</translation>
    </message>
    <message>
        <source>Circle with time</source>
        <translation>Точки со временем</translation>
    </message>
    <message>
        <source>Colour of all routes</source>
        <translation>Цвет всех маршрутов</translation>
    </message>
    <message>
        <source>No peaks</source>
        <translation>Без выбросов</translation>
    </message>
    <message>
        <source>Route colour</source>
        <translation>Цвет маршрута</translation>
    </message>
    <message>
        <source>Objects</source>
        <translation>Объекты</translation>
    </message>
    <message>
        <source>Parameter</source>
        <translation>Параметр</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>Packets</source>
        <translation>Пакеты</translation>
    </message>
    <message>
        <source>Parking</source>
        <translation>Стоянки</translation>
    </message>
    <message>
        <source>Player</source>
        <translation>Проигрыватель</translation>
    </message>
    <message>
        <source>Include repeated nodes</source>
        <translation>Включать повторяющиеся точки</translation>
    </message>
    <message>
        <source>Min length parking, sec</source>
        <translation>Мин. длительность стоянки, с</translation>
    </message>
    <message>
        <source>Player time step</source>
        <translation>Шаг времени проигрывателя</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>A load is running: wait for it or cancel it</source>
        <translation>Идёт загрузка: дождитесь её окончания или отмените</translation>
    </message>
    <message>
        <source>No objects selected</source>
        <translation>Объекты не выбраны</translation>
    </message>
    <message>
        <source>Can not open Data base</source>
        <translation>Не удалось открыть базу данных</translation>
    </message>
    <message>
        <source>There are not data for this interval these objects</source>
        <translation>Нет данных по этим объектам за этот интервал</translation>
    </message>
    <message>
        <source>. Player</source>
        <translation>. Проигрыватель</translation>
    </message>
    <message>
        <source>Please wait...</source>
        <translation>Подождите...</translation>
    </message>
    <message>
        <source>Query route.Cancelled</source>
        <translation>Запрос маршрута. Отменён</translation>
    </message>
    <message>
        <source>Query route.Failed for %1 of %2 objects</source>
        <translation>Запрос маршрута. Ошибка для %1 из %2 объектов</translation>
    </message>
    <message>
        <source>Query route.Successfully</source>
        <translation>Запрос маршрута. Успешно</translation>
    </message>
    <message>
        <source>Velt Server</source>
        <translation>Сервер Velt</translation>
    </message>
    <message>
        <source>Unknown %1</source>
        <translation>Неизвестный %1</translation>
    </message>
    <message>
        <source>Object</source>
        <translation>Объект</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Длительность</translation>
    </message>
    <message>
        <source>Packet</source>
        <translation>Пакет</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Сообщение</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Пользователь</translation>
    </message>
    <message>
        <source>Request</source>
        <translation>Запрос</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Сервер</translation>
    </message>
    <message>
        <source>user %1</source>
        <translation>пользователь %1</translation>
    </message>
    <message>
        <source>Player request: Interval: %1..%2. Objects: %3. Login: &apos;%4&apos;. Result: %5</source>
        <translation>Запрос проигрывателя: Интервал: %1..%2. Объекты: %3. Логин: &apos;%4&apos;. Результат: %5</translation>
    </message>
    <message>
        <source>Images (*.txt)</source>
        <translation>Файлы (*.txt)</translation>
    </message>
    <message>
        <source>Repeated write same &apos;BlackBox&apos; file to DB may destroy report. Are you sure?</source>
        <translation>Повторная запись того же файла «чёрного ящика» в БД может испортить отчёты. Продолжить?</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Unknown, modem %1</source>
        <translation>Неизвестный, модем %1</translation>
    </message>
    <message>
        <source>Parking points not loaded: a load is running</source>
        <translation>Точки стоянки не загружены: идёт загрузка</translation>
    </message>
    <message>
        <source>Parking points not loaded: %1</source>
        <translation>Точки стоянки не загружены: %1</translation>
    </message>
    <message>
        <source>Select color for all routes</source>
        <translation>Выберите цвет всех маршрутов</translation>
    </message>
    <message>
        <source>Select color for one route</source>
        <translation>Выберите цвет маршрута</translation>
    </message>
    <message>
        <source>Lines skipped:</source>
        <translation>Пропущенные строки:</translation>
    </message>
    <message>
        <source>The archive could not be checked for these records, nothing was written: %1</source>
        <translation>Не удалось проверить записи по архиву, ничего не записано: %1</translation>
    </message>
    <message>
        <source>Records sent to the archive: %1.</source>
        <translation>Записей отправлено в архив: %1.</translation>
    </message>
    <message>
        <source>Records already in the archive, skipped: %1.</source>
        <translation>Записей уже в архиве, пропущено: %1.</translation>
    </message>
    <message>
        <source>Records of blocks that belong to no object, not sent: %1.</source>
        <translation>Записей блоков без объекта, не отправлено: %1.</translation>
    </message>
    <message>
        <source>Reading was cancelled: only the records read before were sent.</source>
        <translation>Чтение прервано: отправлены только прочитанные записи.</translation>
    </message>
</context>
<context>
    <name>ReadArcFile</name>
    <message>
        <source>. Player</source>
        <translation>. Проигрыватель</translation>
    </message>
    <message>
        <source>Please wait...</source>
        <translation>Подождите...</translation>
    </message>
    <message>
        <source>line %1: not a record</source>
        <translation>строка %1: не запись</translation>
    </message>
    <message>
        <source>line %1: impossible time or position</source>
        <translation>строка %1: невозможные время или координаты</translation>
    </message>
    <message>
        <source>line %1: damaged packet (%2)</source>
        <translation>строка %1: повреждённый пакет (%2)</translation>
    </message>
    <message numerus="yes">
        <source>and %n more line(s) that are not records</source>
        <translation>
            <numerusform>и ещё %n строка, не являющаяся записью</numerusform>
            <numerusform>и ещё %n строки, не являющиеся записями</numerusform>
            <numerusform>и ещё %n строк, не являющихся записями</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TraceViewer</name>
    <message>
        <source>View parking</source>
        <translation>Просмотр стоянки</translation>
    </message>
</context>
</TS>
