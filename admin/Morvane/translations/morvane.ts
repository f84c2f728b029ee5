<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>DiagramScene</name>
    <message numerus="yes">
        <source>Move %n servers</source>
        <translation>
            <numerusform>Перемещение %n сервера</numerusform>
            <numerusform>Перемещение %n серверов</numerusform>
            <numerusform>Перемещение %n серверов</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>fdPassword</name>
    <message><source>Login</source><translation>Вход</translation></message>
    <message><source>Login name</source><translation>Имя пользователя</translation></message>
    <message><source>Password</source><translation>Пароль</translation></message>
</context>
<context>
    <name>PluginSettingsDialog</name>
    <message>
        <source>Settings of a server</source>
        <translation>Настройки сервера</translation>
    </message>
</context>
<context>
    <name>SettingsTree</name>
    <message>
        <source>Setting</source>
        <translation>Параметр</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
</context>
<context>
    <name>VariantDelegate</name>
    <message>
        <source>true</source>
        <translation>да</translation>
    </message>
    <message>
        <source>false</source>
        <translation>нет</translation>
    </message>
</context>
<context>
    <name>ViewData</name>
    <message>
        <source>Font</source>
        <translation>Шрифт</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Enable scrolling</source>
        <translation>Прокрутка</translation>
    </message>
    <message>
        <source>Autoclear</source>
        <translation>Автоочистка</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Фильтр</translation>
    </message>
    <message>
        <source>Write to file</source>
        <translation>Запись в файл</translation>
    </message>
    <message>
        <source>Open file</source>
        <translation>Открыть файл</translation>
    </message>
    <message>
        <source>KeyNumber</source>
        <translation>KeyNumber</translation>
    </message>
    <message>
        <source>X, Y</source>
        <translation>X, Y</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Скорость</translation>
    </message>
    <message>
        <source>Course</source>
        <translation>Курс</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
</context>
<context>
    <name>ViewLogs</name>
    <message>
        <source>Select date</source>
        <translation>Выбрать дату</translation>
    </message>
    <message>
        <source> : Log, </source>
        <translation> : Журнал, </translation>
    </message>
</context>
<context>
    <name>mwMorvane</name>
    <message>
        <source>System Settings</source>
        <translation>Системные настройки</translation>
    </message>
    <message>
        <source>Plugin Settings</source>
        <translation>Настройки программ</translation>
    </message>
    <message>
        <source>Morvane</source>
        <translation>Morvane</translation>
    </message>
    <message>
        <source>disconnected</source>
        <translation>нет связи</translation>
    </message>
    <message>
        <source>Programms</source>
        <translation>Программа</translation>
    </message>
    <message>
        <source>&amp;Add item</source>
        <translation>&amp;Добавить</translation>
    </message>
    <message>
        <source>&amp;Operations</source>
        <translation>&amp;Операции</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Server settings</source>
        <translation>Настройки сервера</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Пользователь</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Адрес</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Версия</translation>
    </message>
    <message>
        <source>Disconnect user</source>
        <translation>Отключить пользователя</translation>
    </message>
    <message>
        <source>Send message to user</source>
        <translation>Отправить сообщение пользователю</translation>
    </message>
    <message>
        <source>Input Host</source>
        <translation>Адрес сервера</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>Адрес:</translation>
    </message>
    <message>
        <source>the supervisor closed the link (the same user logged in elsewhere: one session per user)</source>
        <translation>супервизор закрыл соединение (тот же пользователь вошёл в другом месте: один сеанс на пользователя)</translation>
    </message>
    <message>
        <source>the supervisor closed the link (restarted?): reconnecting with the same login</source>
        <translation>супервизор закрыл соединение (перезапущен?): повторное подключение с тем же логином</translation>
    </message>
    <message>
        <source>Connecting to %1...</source>
        <translation>Соединение с %1...</translation>
    </message>
    <message>
        <source>the supervisor closed the link (its commands need a login with the administrator&apos;s right)</source>
        <translation>супервизор закрыл соединение (его команды требуют входа с правами администратора)</translation>
    </message>
    <message>
        <source>the supervisor closed the link</source>
        <translation>супервизор закрыл соединение</translation>
    </message>
    <message>
        <source>the gateway did not finish the TLS handshake within %1 s</source>
        <translation>шлюз не завершил согласование TLS за %1 с</translation>
    </message>
    <message>
        <source>the gateway&apos;s certificate was refused: %1</source>
        <translation>сертификат шлюза отвергнут: %1</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Неизвестно</translation>
    </message>
    <message>
        <source>connected to %1</source>
        <translation>соединение с %1</translation>
    </message>
    <message>
        <source>the supervisor does not speak protocol %1</source>
        <translation>супервизор не поддерживает протокол %1</translation>
    </message>
    <message>
        <source>Check protocol version</source>
        <translation>Проверка версии протокола</translation>
    </message>
    <message>
        <source>Server does not support this version (%1)</source>
        <translation>Сервер не поддерживает эту версию (%1)</translation>
    </message>
    <message>
        <source>the supervisor did not answer the protocol check</source>
        <translation>супервизор не ответил на проверку протокола</translation>
    </message>
    <message>
        <source>Server does not answer</source>
        <translation>Сервер не отвечает</translation>
    </message>
    <message>
        <source>closed by the administrator</source>
        <translation>закрыто администратором</translation>
    </message>
    <message>
        <source>the link closed</source>
        <translation>соединение закрыто</translation>
    </message>
    <message>
        <source>Disconnected: %1</source>
        <translation>Отключено: %1</translation>
    </message>
    <message>
        <source>the supervisor announced a frame above %1 MB</source>
        <translation>супервизор объявил кадр больше %1 МБ</translation>
    </message>
    <message>
        <source>the supervisor refused the login</source>
        <translation>супервизор отклонил вход</translation>
    </message>
    <message>
        <source>the supervisor is busy with other logins: logging in again in a moment</source>
        <translation>супервизор занят другими входами: повторный вход через несколько секунд</translation>
    </message>
    <message>
        <source>the server is unavailable: its database does not answer (the password was not checked)</source>
        <translation>сервер недоступен: его база данных не отвечает (пароль не проверялся)</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Checking updates enabled</source>
        <translation>Проверять обновления</translation>
    </message>
    <message>
        <source>Enable ssl compression</source>
        <translation>Сжатие SSL</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Сервер</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Порт</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Прочее</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Connection settings</source>
        <translation>Настройки соединения</translation>
    </message>
    <message>
        <source>Name of server</source>
        <translation>Имя сервера</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Цвет</translation>
    </message>
    <message>
        <source>Rectangle</source>
        <translation>Прямоугольник</translation>
    </message>
    <message>
        <source>Circle</source>
        <translation>Круг</translation>
    </message>
    <message>
        <source>%1 is not answering on the bus</source>
        <translation>%1 не отвечает по шине</translation>
    </message>
    <message>
        <source>Stop Programm</source>
        <translation>Остановить программу</translation>
    </message>
    <message>
        <source>Start Programm</source>
        <translation>Запустить программу</translation>
    </message>
    <message>
        <source>The scheme of this connection has not arrived yet: nothing saved.</source>
        <translation>Схема этого соединения ещё не получена: ничего не сохранено.</translation>
    </message>
    <message>
        <source>The supervisor would refuse the whole scheme: %1.</source>
        <translation>Супервизор отверг бы всю схему: %1.</translation>
    </message>
    <message>
        <source>No link to the supervisor: the scheme was not sent and the edits stay.</source>
        <translation>Нет связи с супервизором: схема не отправлена, правки сохранены.</translation>
    </message>
    <message>
        <source>The supervisor did not save the scheme: %1. The edits stay; load the scheme again to see the stored one.</source>
        <translation>Супервизор не сохранил схему: %1. Правки сохранены в редакторе; загрузите схему заново, чтобы увидеть сохранённую.</translation>
    </message>
    <message>
        <source>The scheme was saved. It takes effect with &quot;Reread&quot;.</source>
        <translation>Схема сохранена. Она вступит в силу после «Перечитать».</translation>
    </message>
    <message>
        <source>Connected again; the unsaved scheme edits are kept.</source>
        <translation>Связь восстановлена; несохранённые правки схемы сохранены.</translation>
    </message>
    <message>
        <source>The supervisor sent its scheme again; your unsaved scheme edits are kept. Reread shows the stored scheme.</source>
        <translation>Супервизор снова прислал схему; ваши несохранённые правки схемы оставлены. «Перечитать» покажет сохранённую схему.</translation>
    </message>
    <message>
        <source>The scheme has unsaved edits: the scheme loaded again replaces them. Drop the edits?</source>
        <translation>В схеме есть несохранённые правки: заново загруженная схема заменит их. Отбросить правки?</translation>
    </message>
    <message>
        <source>the server kind &quot;%1&quot; of %2 is no longer known; Reread shows the stored scheme</source>
        <translation>тип сервера «%1» у %2 больше не известен; «Перечитать» покажет сохранённую схему</translation>
    </message>
    <message>
        <source>The scheme has unsaved edits: they are lost when the panel closes. Close anyway?</source>
        <translation>В схеме есть несохранённые правки: при закрытии панели они пропадут. Всё равно закрыть?</translation>
    </message>
    <message>
        <source>Closing once the servers have answered the changes sent...</source>
        <translation>Панель закроется, когда серверы ответят на отправленные изменения...</translation>
    </message>
    <message>
        <source>The servers have not answered the changes sent within %1 s: they may not be stored. Keep waiting for the answers? No closes the panel anyway.</source>
        <translation>Серверы не ответили на отправленные изменения за %1 с: они могут быть не сохранены. Ждать ответов дальше? «Нет» закроет панель без ожидания.</translation>
    </message>
    <message>
        <source>The server settings have unsaved edits: they are lost when the panel closes. Close anyway?</source>
        <translation>В настройках серверов есть несохранённые правки: при закрытии панели они пропадут. Всё равно закрыть?</translation>
    </message>
    <message>
        <source>Reread</source>
        <translation>Перечитать</translation>
    </message>
    <message>
        <source>Restart</source>
        <translation>Перезапуск</translation>
    </message>
    <message>
        <source>The name of a server kind must not hold blanks.</source>
        <translation>Имя вида сервера не должно содержать пробелов.</translation>
    </message>
    <message>
        <source>A server kind named %1 exists already.</source>
        <translation>Вид сервера %1 уже есть.</translation>
    </message>
    <message>
        <source>The program &quot;%1&quot; is no file of the supervisor&apos;s folder.</source>
        <translation>Программы «%1» нет в папке супервизора.</translation>
    </message>
    <message>
        <source>New server kind</source>
        <translation>Новый вид сервера</translation>
    </message>
    <message>
        <source>No link to the supervisor: the server kind was not sent.</source>
        <translation>Нет связи с супервизором: вид сервера не отправлен.</translation>
    </message>
    <message>
        <source>  : Input Data</source>
        <translation>  : Входные данные</translation>
    </message>
    <message>
        <source> : Watch Arrow From </source>
        <translation> : Поток от </translation>
    </message>
    <message>
        <source>Base name</source>
        <translation>Имя базы</translation>
    </message>
    <message>
        <source>Sql host name</source>
        <translation>Адрес SQL</translation>
    </message>
    <message>
        <source>Sql port</source>
        <translation>Порт SQL</translation>
    </message>
    <message>
        <source>Sql login</source>
        <translation>Логин SQL</translation>
    </message>
    <message>
        <source>Sql password</source>
        <translation>Пароль SQL</translation>
    </message>
    <message>
        <source>Main</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Admin port</source>
        <translation>Порт администратора</translation>
    </message>
    <message>
        <source>Admin server name</source>
        <translation>Имя сервера администратора</translation>
    </message>
    <message>
        <source>Count plugins</source>
        <translation>Число программ</translation>
    </message>
    <message>
        <source>Delayed start timeout</source>
        <translation>Задержка запуска</translation>
    </message>
    <message>
        <source>Plugin color</source>
        <translation>Цвет программы</translation>
    </message>
    <message>
        <source>Set color</source>
        <translation>Выбрать цвет</translation>
    </message>
    <message>
        <source>Send connection list interval</source>
        <translation>Интервал списка соединений</translation>
    </message>
    <message>
        <source>Sql config</source>
        <translation>Настройки SQL</translation>
    </message>
    <message>
        <source>Ext sql host name</source>
        <translation>Внешний адрес SQL</translation>
    </message>
    <message>
        <source>Ext sql host port</source>
        <translation>Внешний порт SQL</translation>
    </message>
    <message>
        <source>Plugin name</source>
        <translation>Имя программы</translation>
    </message>
    <message>
        <source>Plugin path</source>
        <translation>Путь программы</translation>
    </message>
    <message>
        <source>Plugin type</source>
        <translation>Тип программы</translation>
    </message>
    <message>
        <source>Max id</source>
        <translation>Наибольший номер</translation>
    </message>
    <message>
        <source>Settings not sent: there is no link to the supervisor; the edits are kept</source>
        <translation>Настройки не отправлены: нет связи с супервизором; правки сохранены</translation>
    </message>
    <message>
        <source>Not sent: there is no link to the supervisor. The edits are kept.</source>
        <translation>Не отправлено: нет связи с супервизором. Правки сохранены.</translation>
    </message>
    <message>
        <source>The settings were not saved: %1.</source>
        <translation>Настройки не сохранены: %1.</translation>
    </message>
    <message>
        <source>Saved, except the keys the supervisor keeps to itself: %1.</source>
        <translation>Сохранено, кроме ключей, которые супервизор оставляет себе: %1.</translation>
    </message>
    <message>
        <source>Settings of %1</source>
        <translation>Настройки %1</translation>
    </message>
    <message>
        <source>Enter the message to user</source>
        <translation>Введите сообщение пользователю</translation>
    </message>
    <message>
        <source>the kind name &quot;%1&quot; is empty or holds blanks</source>
        <translation>имя вида «%1» пусто или содержит пробелы</translation>
    </message>
    <message>
        <source>the server name &quot;%1&quot; is empty, holds blanks or names a path</source>
        <translation>имя сервера «%1» пусто, содержит пробелы или задаёт путь</translation>
    </message>
    <message>
        <source>the connection &quot;%1&quot; of %2 is empty or holds blanks</source>
        <translation>связь «%1» сервера %2 пуста или содержит пробелы</translation>
    </message>
    <message>
        <source>No link: %1</source>
        <translation>Нет связи: %1</translation>
    </message>
    <message><source>&lt;empty&gt;</source><translation>&lt;пусто&gt;</translation></message>
    <message><source>Enter the server name.</source><translation>Введите название сервера.</translation></message>
    <message><source>the server name &quot;%1&quot; is used twice</source><translation>имя сервера «%1» встречается дважды</translation></message>
</context>
<context>
    <name>mwMorvaneClass</name>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Открыть</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Закрыть</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Добавить</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Удалить</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Сохранить</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>&amp;Arrow</source>
        <translation>&amp;Связь</translation>
    </message>
    <message>
        <source>Arrow</source>
        <translation>Связь</translation>
    </message>
    <message>
        <source>&amp;Select</source>
        <translation>&amp;Выбор</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Выбор</translation>
    </message>
    <message>
        <source>&amp;Restart</source>
        <translation>&amp;Перезапуск</translation>
    </message>
    <message>
        <source>Restart</source>
        <translation>Перезапуск</translation>
    </message>
    <message>
        <source>View Data</source>
        <translation>Просмотр данных</translation>
    </message>
    <message>
        <source>View Logs</source>
        <translation>Просмотр журналов</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Run configure  plugin dialog</source>
        <translation>Настройка программы</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>&amp;AddNewPlugin</source>
        <translation>&amp;Новая программа</translation>
    </message>
    <message>
        <source>Add new plugin in settings</source>
        <translation>Добавить новую программу в настройки</translation>
    </message>
    <message>
        <source>&amp;Reread</source>
        <translation>&amp;Перечитать</translation>
    </message>
    <message>
        <source>Reread config</source>
        <translation>Перечитать настройки</translation>
    </message>
    <message>
        <source>mwMorvane</source>
        <translation>Morvane</translation>
    </message>
    <message>
        <source>Undo limit</source>
        <translation>Предел отмены</translation>
    </message>
    <message>
        <source>Active users</source>
        <translation>Активные пользователи</translation>
    </message>
</context>
</TS>
