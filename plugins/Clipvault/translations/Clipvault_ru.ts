<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>FileStore</name>
    <message><source>Load</source><translation>Загрузить</translation></message>
    <message><source>Show</source><translation>Показать</translation></message>
    <message><source>Object / Start datetime</source><translation>Объект / Время начала</translation></message>
    <message><source>File</source><translation>Файл</translation></message>
    <message><source>Check exists repository</source><translation>Проверка хранилища</translation></message>
    <message><source>Can not create repository on </source><translation>Не удалось создать хранилище в </translation></message>
    <message><source>Load files to repository</source><translation>Загрузка файлов в хранилище</translation></message>
    <message><source>Open Directory with video</source><translation>Открыть папку с видео</translation></message>
    <message><source>Can not open file </source><translation>Не удалось открыть файл </translation></message>
    <message><source>Id objects is either not exist or uncorrect</source><translation>Идентификатор объекта отсутствует или неверен</translation></message>
    <message><source>File %1 exists. Do you want rewrite it?</source><translation>Файл %1 существует. Перезаписать?</translation></message>
    <message><source>Files with control characters in their names are skipped: %1</source><translation>Пропущены файлы с управляющими символами в именах: %1</translation></message>
    <message><source>Load %1 files</source><translation>Загружено файлов: %1</translation></message>
    <message><source>Can&apos;t open reposit info file (%1) for write</source><translation>Не удалось открыть файл хранилища (%1) для записи</translation></message>
    <message><source>Files too large to send to the server, kept only here: %1</source><translation>Файлы слишком велики для отправки на сервер и сохранены только здесь: %1</translation></message>
    <message><source>Lines of the repository index that cannot be read: %1. They are kept in it unchanged (%2).</source><translation>Строк указателя хранилища, которые не удалось прочитать: %1. Они сохранены в нём без изменений (%2).</translation></message>
    <message><source>Read repository</source><translation>Чтение хранилища</translation></message>
    <message><source>Can not open file %1. %2</source><translation>Не удалось открыть файл %1. %2</translation></message>
    <message><source>Reposit info file (%1) is not exists.</source><translation>Файл хранилища (%1) не существует.</translation></message>
    <message><source>No objects selected</source><translation>Объекты не выбраны</translation></message>
    <message><source>There are not data for this interval these objects</source><translation>Нет данных за этот интервал для этих объектов</translation></message>
    <message><source>pIKernel-&gt;GetModelVehicle() == NULL</source><translation>pIKernel-&gt;GetModelVehicle() == NULL</translation></message>
    <message><source>View file</source><translation>Просмотр файла</translation></message>
    <message><source>Can not load file %1 from server</source><translation>Не удалось загрузить файл %1 с сервера</translation></message>
    <message><source>Viewer for suffix %1 is not define in %2</source><translation>Программа просмотра для расширения %1 не задана в %2</translation></message>
    <message><source>Can not start viewer %1</source><translation>Не удалось запустить программу просмотра %1</translation></message>
</context>
</TS>
