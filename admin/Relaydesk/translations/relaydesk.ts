<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QObject</name>
    <message><source>Setup navdata retranslation</source><translation>Настройка ретрансляции навигационных данных</translation></message>
    <message><source>Setup cards retranslation</source><translation>Настройка ретрансляции карточек</translation></message>
    <message><source>Reload</source><translation>Обновить</translation></message>
    <message><source>Save</source><translation>Сохранить</translation></message>
    <message><source>Add new</source><translation>Добавить</translation></message>
    <message><source>Delete</source><translation>Удалить</translation></message>
    <message><source>Server</source><translation>Сервер</translation></message>
    <message><source>Host</source><translation>Хост</translation></message>
    <message><source>Port</source><translation>Порт</translation></message>
    <message><source>Objects</source><translation>Объекты</translation></message>
</context>
<context>
    <name>Relaydesk</name>
    <message><source>Force send card</source><translation>Отправить карточку</translation></message>
    <message><source>Force send all new cards</source><translation>Отправить все новые карточки</translation></message>
</context>
<context>
    <name>SchemaRetrans</name>
    <message><source>Row %1: %2. The scheme was not saved.</source><translation>Строка %1: %2. Схема не сохранена.</translation></message>
    <message><source>The retranslation scheme was changed. Save the changes?</source><translation>Схема ретрансляции изменена. Сохранить изменения?</translation></message>
    <message><source>The retranslator did not save the scheme: %1. The edits stay; reload the scheme to see the stored one.</source><translation>Ретранслятор не сохранил схему: %1. Изменения остались; обновите схему, чтобы увидеть сохранённую.</translation></message>
    <message><source>The retranslation scheme was changed by someone else while you edit it: your save would be refused. Your edits stay; reload the scheme to see what is stored.</source><translation>Схему ретрансляции изменил кто-то другой, пока вы её правили: ваше сохранение будет отклонено. Изменения остались; обновите схему, чтобы увидеть сохранённую.</translation></message>
    <message><source>The retranslator did not save the scheme: %1.</source><translation>Ретранслятор не сохранил схему: %1.</translation></message>
    <message><source>the scheme was changed by someone else since it was loaded</source><translation>схему изменил кто-то другой после её загрузки</translation></message>
    <message><source>The scheme has not come from the retranslator yet. Nothing was saved.</source><translation>Схема от ретранслятора ещё не пришла. Ничего не сохранено.</translation></message>
    <message><source>Not sent: there is no link to the server. The changes are kept.</source><translation>Не отправлено: нет связи с сервером. Изменения сохранены в редакторе.</translation></message>
    <message><source>Not saved: the server %1 is not running. The changes are kept.</source><translation>Не сохранено: сервер %1 не запущен. Изменения сохранены в редакторе.</translation></message>
    <message><source>the settings file cannot be written</source><translation>файл настроек не удаётся записать</translation></message>
</context>
<context>
    <name>SchemeGrouping</name>
    <message><source>the server name is empty</source><translation>имя сервера пустое</translation></message>
    <message><source>the server name &quot;%1&quot; holds a slash</source><translation>имя сервера «%1» содержит косую черту</translation></message>
    <message><source>&quot;%1&quot; is a group of the retranslator&apos;s own settings</source><translation>«%1» — группа собственных настроек ретранслятора</translation></message>
    <message><source>the server name &quot;%1&quot; is used twice</source><translation>имя сервера «%1» повторяется</translation></message>
</context>
<context>
    <name>Dialog</name>
    <message><source>Выбор номера объекта</source><translation>Выбор номера объекта</translation></message>
    <message><source>Введине ключевой номер объекта:</source><translation>Введите ключевой номер объекта:</translation></message>
    <message><source>OK</source><translation>OK</translation></message>
</context>
<context>
    <name>SaveNotSent</name>
    <message><source>No answer from the server %1: the link to the supervisor was lost before the save was answered. The changes are kept: save them again.</source><translation>Нет ответа от сервера %1: связь с супервизором прервалась до ответа на сохранение. Изменения сохранены в редакторе: сохраните их снова.</translation></message>
</context>
</TS>
