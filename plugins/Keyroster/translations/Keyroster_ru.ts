<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Keyroster</name>
    <message>
        <source>Key</source>
        <translation>Ключ</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Название</translation>
    </message>
    <message>
        <source>Owner</source>
        <translation>Владелец</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Дата</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Подключиться</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Отключиться</translation>
    </message>
    <message>
        <source>Socket Error</source>
        <translation>Ошибка соединения</translation>
    </message>
    <message>
        <source>Socket connected</source>
        <translation>Соединение установлено</translation>
    </message>
    <message>
        <source>Socket Disconnected!!!!</source>
        <translation>Соединение разорвано!!!!</translation>
    </message>
    <message>
        <source>Malformed answer</source>
        <translation>Неверный ответ сервера</translation>
    </message>
    <message>
        <source>Error base!!!</source>
        <translation>Ошибка базы!!!</translation>
    </message>
    <message>
        <source>Touch key</source>
        <translation>Ключи касания</translation>
    </message>
</context>
</TS>
