<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QObject</name>
    <message><source>Table of counters editor</source><translation>Редактор таблицы счётчиков</translation></message>
    <message><source>Reload</source><translation>Обновить</translation></message>
    <message><source>Save</source><translation>Сохранить</translation></message>
    <message><source>Add new</source><translation>Добавить</translation></message>
    <message><source>Delete</source><translation>Удалить</translation></message>
    <message><source>Load from file</source><translation>Загрузить из файла</translation></message>
</context>
<context>
    <name>CountersEditor</name>
    <message><source>The meter list was changed by someone else while you edit it: your save would be refused. Your edits stay; reload the list to see what is stored.</source><translation>Список счётчиков изменил кто-то другой, пока вы его правите: ваше сохранение будет отклонено. Правки остаются; обновите список, чтобы увидеть сохранённое.</translation></message>
    <message><source>Counter Number</source><translation>Номер счётчика</translation></message>
    <message><source>Type</source><translation>Тип</translation></message>
    <message><source>Model</source><translation>Модель</translation></message>
    <message><source>Modem Number</source><translation>Номер модема</translation></message>
    <message><source>Description</source><translation>Описание</translation></message>
    <message><source>ID</source><translation>ID</translation></message>
    <message><source>KI Number</source><translation>Номер КИ</translation></message>
    <message><source>The meter list from %1 came incomplete and was dropped: %2</source><translation>Список счётчиков от %1 пришёл не полностью и отброшен: %2</translation></message>
    <message><source>&quot;Type&quot; must be a whole number from 0 to 255, not &quot;%1&quot;.</source><translation>«Тип» должен быть целым числом от 0 до 255, а не «%1».</translation></message>
    <message><source>&quot;ID&quot; must be a whole number from 0 to 2147483647, not &quot;%1&quot;.</source><translation>«ID» должен быть целым числом от 0 до 2147483647, а не «%1».</translation></message>
    <message><source>The meter list of %1 has not been read yet; nothing was saved. Reload it first.</source><translation>Список счётчиков %1 ещё не прочитан; ничего не сохранено. Сначала обновите его.</translation></message>
    <message><source>Row %1: %2 Nothing was saved.</source><translation>Строка %1: %2 Ничего не сохранено.</translation></message>
    <message><source>The meter table was changed. Save the changes?</source><translation>Таблица счётчиков изменена. Сохранить изменения?</translation></message>
    <message><source>The meter file was not loaded: %1</source><translation>Файл счётчиков не загружен: %1</translation></message>
    <message><source>Not sent: there is no link to the server. The changes are kept.</source><translation>Не отправлено: нет связи с сервером. Изменения сохранены в редакторе.</translation></message>
    <message><source>Not saved: the server %1 is not running. The changes are kept.</source><translation>Не сохранено: сервер %1 не запущен. Изменения сохранены в редакторе.</translation></message>
    <message><source>the answer of the server could not be read</source><translation>ответ сервера не удалось прочитать</translation></message>
    <message><source>Not saved: %1. The changes are kept; reload the list to see what is stored.</source><translation>Не сохранено: %1. Изменения сохранены в редакторе; перечитайте список, чтобы увидеть сохранённое на сервере.</translation></message>
</context>
<context>
    <name>MeterFile</name>
    <message><source>Cannot write %1: %2</source><translation>Не удалось записать %1: %2</translation></message>
    <message><source>Cannot read %1: %2</source><translation>Не удалось прочитать %1: %2</translation></message>
    <message><source>The data hold no meter count.</source><translation>В данных нет числа счётчиков.</translation></message>
    <message><source>%1 meters announced, only %2 whole records present.</source><translation>Заявлено счётчиков: %1, целых записей: %2.</translation></message>
</context>
<context>
    <name>SaveNotSent</name>
    <message><source>No answer from the server %1: the link to the supervisor was lost before the save was answered. The changes are kept: save them again.</source><translation>Нет ответа от сервера %1: связь с супервизором прервалась до ответа на сохранение. Изменения сохранены в редакторе: сохраните их снова.</translation></message>
</context>
</TS>
