<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Linkgate</name>
    <message>
        <source>Connect</source>
        <translation>Подключиться</translation>
    </message>
    <message>
        <source>Open base</source>
        <translation>Открыть базу</translation>
    </message>
    <message>
        <source>Input Host</source>
        <translation>Адрес сервера</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>Сервер:</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Неизвестно</translation>
    </message>
    <message>
        <source>System message</source>
        <translation>Системное сообщение</translation>
    </message>
    <message>
        <source>Message from admin</source>
        <translation>Сообщение администратора</translation>
    </message>
    <message>
        <source>The server is unavailable: its database does not answer. The login is tried again.</source>
        <translation>Сервер недоступен: его база данных не отвечает. Вход будет повторён.</translation>
    </message>
    <message>
        <source>No link to the server - %1</source>
        <translation>Нет связи с Вельт сервером - %1</translation>
    </message>
    <message>
        <source>Clock corrected by %1 s. </source>
        <translation>Корректировка времени. Величина коррекции: %1 сек. </translation>
    </message>
    <message>
        <source>Link to the server restored</source>
        <translation>Связь с сервером восстановлена</translation>
    </message>
    <message>
        <source>The clock could not be corrected by %1 s: %2</source>
        <translation>Не удалось поправить часы на %1 с: %2</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Название</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Скорость</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Группа</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Сервер</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Прокси</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Прочее</translation>
    </message>
    <message>
        <source>Using porxy</source>
        <translation>Через прокси</translation>
    </message>
    <message>
        <source>Ext connection</source>
        <translation>Внешнее подключение</translation>
    </message>
    <message>
        <source>Autorization at startup</source>
        <translation>Входить при запуске</translation>
    </message>
    <message>
        <source>Checking updates enabled</source>
        <translation>Проверять обновления</translation>
    </message>
    <message>
        <source>Silent update</source>
        <translation>Обновлять без вопросов</translation>
    </message>
    <message>
        <source>Enable ssl compression</source>
        <translation>Сжатие SSL</translation>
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
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Сервер</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Порт</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Пользователь</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Reconnection time, sec</source>
        <translation>Повтор подключения, с</translation>
    </message>
    <message>
        <source>Connection settings</source>
        <translation>Настройки подключения</translation>
    </message>
    <message>
        <source>Linkgate</source>
        <translation>Связь</translation>
    </message>
</context>
</TS>
